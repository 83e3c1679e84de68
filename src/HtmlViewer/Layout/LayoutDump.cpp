#include "HtmlViewer/Layout/LayoutDump.h"

#include <charconv>
#include <cstdio>

namespace HtmlViewer {

namespace {

    const char* KindName(THtmlLayoutBlockKind AKind)
    {
        static constexpr const char* Names[] = { "paragraph", "heading", "quote", "preformatted", "list-item",
            "table-row", "image", "rule", "button", "container" };
        return Names[AKind];
    }

    std::string Number(float AValue)
    {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::general, 6);
        return std::string(buffer, result.ptr);
    }

    std::string Hex(uint32_t AValue)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08x", AValue);
        return buffer;
    }

    // Quoted, with control characters and backslashes escaped.
    std::string Quoted(const std::string& AText)
    {
        std::string result = "\"";
        for (char c : AText) {
            if (c == '\r')
                result += "\\r";
            else if (c == '\n')
                result += "\\n";
            else if (c == '\t')
                result += "\\t";
            else if (c == '"' || c == '\\') {
                result += '\\';
                result += c;
            } else
                result += c;
        }
        return result + "\"";
    }

    void Field(std::string& AOut, const char* AName, float AValue)
    {
        if (AValue != 0)
            AOut += std::string(" ") + AName + "=" + Number(AValue);
    }

    void Flag(std::string& AOut, const char* AName, bool AValue)
    {
        if (AValue)
            AOut += std::string(" ") + AName;
    }

    void Sides(std::string& AOut, const char* AName, float ATop, float ARight, float ABottom, float ALeft)
    {
        if (ATop != 0 || ARight != 0 || ABottom != 0 || ALeft != 0)
            AOut += std::string(" ") + AName + "=" + Number(ATop) + "," + Number(ARight) + "," + Number(ABottom) + ","
                + Number(ALeft);
    }

    std::string RunLine(const THtmlLayoutRun& ARun)
    {
        static constexpr const char* Kinds[] = { "text", "image", "control" };
        std::string line = std::string("    ") + Kinds[ARun.Kind] + " " + Quoted(ARun.Kind == mlrImage ? ARun.ImageUrl : ARun.Text);
        if (ARun.SourceNodeId != 0)
            line += " src=" + std::to_string(ARun.SourceNodeId) + "@" + std::to_string(ARun.SourceTextOffset) + "+"
                + std::to_string(ARun.SourceTextLength);
        Field(line, "size", ARun.FontSize);
        Flag(line, "bold", ARun.Bold);
        Flag(line, "italic", ARun.Italic);
        Flag(line, "underline", ARun.Underline);
        Flag(line, "strike", ARun.StrikeThrough);
        Flag(line, "pre", ARun.PreserveWhitespace);
        Flag(line, "break", ARun.IsStructuralBreak);
        if (ARun.FontColor != 0xFF000000)
            line += " color=" + Hex(ARun.FontColor);
        if (!ARun.LinkHref.empty())
            line += " link=" + Quoted(ARun.LinkHref);
        if (!ARun.ImageAlt.empty())
            line += " alt=" + Quoted(ARun.ImageAlt);
        Field(line, "w", ARun.Kind == mlrFormControl ? ARun.FormControlWidth : ARun.ImageWidth);
        Field(line, "h", ARun.Kind == mlrFormControl ? ARun.FormControlHeight : ARun.ImageHeight);
        return line + "\n";
    }

}

std::string DumpLayoutBlocks(const THtmlLayoutBlocks& ABlocks)
{
    std::string out;
    for (size_t i = 0; i < ABlocks.size(); ++i) {
        const THtmlLayoutBlock& block = ABlocks[i];
        out += "[" + std::to_string(i) + "] " + KindName(block.Kind);
        if (block.Level != 0)
            out += " level=" + std::to_string(block.Level);
        out += " path=" + block.SourceNodePath;
        if (block.SourceNodeId != 0)
            out += " id=" + std::to_string(block.SourceNodeId);
        if (block.EstablishesFormattingContext)
            out += " fc";
        out += "\n  ";
        std::string box;
        Sides(box, "margin", block.MarginTop, block.MarginRight, block.MarginBottom, block.MarginLeft);
        Flag(box, "auto-left", block.MarginLeftAuto);
        Flag(box, "auto-right", block.MarginRightAuto);
        Sides(box, "padding", block.PaddingTop, block.PaddingRight, block.PaddingBottom, block.PaddingLeft);
        Field(box, "border", block.BorderWidth);
        Field(box, "width", block.WidthPx);
        Field(box, "width%", block.WidthPercent);
        Field(box, "max-width", block.MaxWidthPx);
        Field(box, "height", block.HeightPx);
        Field(box, "inset", block.ListContentInset);
        if (!block.ListMarkerText.empty())
            box += " marker=" + Quoted(block.ListMarkerText);
        Field(box, "font", block.FontSize);
        if (!block.FontFamily.empty())
            box += " family=" + Quoted(block.FontFamily);
        Flag(box, "bold", block.Bold);
        Flag(box, "italic", block.Italic);
        Flag(box, "pre", block.PreserveWhitespace);
        if (block.TextAlign != mtaAuto)
            box += " align=" + std::to_string(block.TextAlign);
        if (block.FontColor != 0xFF000000)
            box += " color=" + Hex(block.FontColor);
        if (block.BackgroundColor != 0)
            box += " bg=" + Hex(block.BackgroundColor);
        Flag(box, "collapse", block.AllowAdjacentParagraphMarginCollapse);
        if (!block.MetaText.empty())
            box += " text=" + Quoted(block.MetaText);
        if (!block.MetaUrl.empty())
            box += " url=" + Quoted(block.MetaUrl);
        Field(box, "meta-w", block.MetaWidth);
        Field(box, "meta-h", block.MetaHeight);
        if (!block.NestedHtml.empty())
            box += " nested=" + std::to_string(block.NestedHtml.size());
        out += (box.empty() ? std::string() : box.substr(1)) + "\n";
        for (const THtmlLayoutRun& run : block.Runs)
            out += RunLine(run);
        for (const THtmlLayoutCell& cell : block.CellItems) {
            out += "    cell col=" + std::to_string(cell.ColumnIndex) + " span=" + std::to_string(cell.ColSpan) + "x"
                + std::to_string(cell.RowSpan) + " " + Quoted(cell.Text) + "\n";
            for (const THtmlLayoutRun& run : cell.Runs)
                out += "  " + RunLine(run);
        }
    }
    return out;
}

}
