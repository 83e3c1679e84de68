/*
 * Writes layout blocks as plain text that can be compared line by line. The entry point walks the
 * blocks in order and appends to one string: a head line, a line of box fields, the table line of
 * a row, then the runs and the cells, each cell followed by its own runs. Small helpers add pieces
 * of the form " name=value", mostly leaving out a value that equals its default, so a missing name
 * tells the reader the default holds. The blocks are only read, and nothing is kept from one call
 * to the next.
 */
#include "HtmlViewer/Layout/LayoutDump.h"

#include <charconv>
#include <cstdio>

namespace HtmlViewer {

namespace {

    // The enum's value is the index, so the names must stand in the enum's order and a kind added
    // there needs its name at the same place here.
    const char* KindName(THtmlLayoutBlockKind AKind)
    {
        static constexpr const char* Names[] = { "paragraph", "heading", "quote", "preformatted", "list-item",
            "table-row", "image", "rule", "button", "container" };
        return Names[AKind];
    }

    // Six significant digits, without trailing zeros and independent of the locale: 33.333332
    // gives "33.3333", 100 gives "100", 1234567 gives "1.23457e+06".
    std::string Number(float AValue)
    {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::general, 6);
        // to_chars writes no terminating zero, so the end pointer it returns bounds the string.
        return std::string(buffer, result.ptr);
    }

    // Padded to eight digits so that colours line up and compare as text: 0x80 gives "00000080".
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
        for (size_t i = 0; i < AText.size(); ++i) {
            // The loop goes byte by byte; the bytes of other multi-byte characters fall through to
            // the last branch and are copied unchanged.
            char c = AText[i];
            // The line and paragraph separators of cell runs, visible in a review.
            if (AText.compare(i, 3, "\u2028") == 0 || AText.compare(i, 3, "\u2029") == 0) {
                // Both separators take three bytes in UTF-8 and differ only in the last, A8 or A9.
                // Reading AText[i + 2] is within the text because compare matched all three bytes;
                // near the end it compares a shorter piece and fails.
                result += AText[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
                // Together with the loop's own step this passes the three bytes.
                i += 2;
            } else if (c == '\r')
                result += "\\r";
            else if (c == '\n')
                result += "\\n";
            else if (c == '\t')
                result += "\\t";
            else if (c == '"' || c == '\\') {
                // Escaped so that a bare quote can only be the end of the text.
                result += '\\';
                result += c;
            } else
                result += c;
        }
        return result + "\"";
    }

    void Field(std::string& AOut, const char* AName, float AValue)
    {
        // Zero is not written, so an unset field and one explicitly set to 0 look the same in the
        // dump.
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
        // One nonzero side writes all four, in the CSS order top, right, bottom, left: a left and
        // right padding of 8 gives "padding=0,8,0,8".
        if (ATop != 0 || ARight != 0 || ABottom != 0 || ALeft != 0)
            AOut += std::string(" ") + AName + "=" + Number(ATop) + "," + Number(ARight) + "," + Number(ABottom) + ","
                + Number(ALeft);
    }

    std::string Numbers(const std::vector<float>& AValues)
    {
        // Zeros are kept here, since a value's position is its column: 120, 0, 80 gives
        // "120,0,80".
        std::string text;
        for (float value : AValues)
            text += (text.empty() ? "" : ",") + Number(value);
        return text;
    }

    // False for an empty list as well as for one of zeros, which keeps column hints that say
    // nothing out of the table line.
    bool AnySet(const std::vector<float>& AValues)
    {
        for (float value : AValues)
            if (value != 0)
                return true;
        return false;
    }

    // The table fields of a row block and its slot grid ("o" origin, "s" covered by a
    // span, "." empty), one letter per column.
    std::string TableLine(const THtmlLayoutBlock& ABlock)
    {
        // Indexed by the section kind's value, so the order must follow that enum.
        static constexpr const char* Sections[] = { "body", "head", "foot" };
        std::string line = "  table=" + ABlock.TableKey + " section=" + Sections[ABlock.Table().TableSectionKind] + " row="
            + std::to_string(ABlock.Table().TableRowIndex) + "/" + std::to_string(ABlock.Table().TableRowCount)
            + " columns=" + std::to_string(ABlock.Table().TableColumnCount);
        Field(line, "spacing", ABlock.TableCellSpacing);
        if (AnySet(ABlock.Table().TableColumnHints))
            line += " col-widths=" + Numbers(ABlock.Table().TableColumnHints);
        if (AnySet(ABlock.Table().TableColumnPercentHints))
            line += " col-percents=" + Numbers(ABlock.Table().TableColumnPercentHints);
        if (AnySet(ABlock.Table().TableColumnMinHints))
            line += " col-min=" + Numbers(ABlock.Table().TableColumnMinHints);
        Sides(line, "table-padding", ABlock.Table().TablePaddingTop, ABlock.Table().TablePaddingRight, ABlock.Table().TablePaddingBottom,
            ABlock.Table().TablePaddingLeft);
        if (ABlock.Table().TableBackgroundColor != 0)
            line += " table-bg=" + Hex(ABlock.Table().TableBackgroundColor);
        Flag(line, "fixed", ABlock.TableLayoutFixed);
        Flag(line, "presentation", ABlock.TableIsPresentation);
        Flag(line, "bg-spans-table", ABlock.BackgroundLayerSpansTable);
        if (ABlock.FloatKind != mfNone)
            line += ABlock.FloatKind == mfLeft ? " float=left" : " float=right";
        if (!ABlock.Table().TableGridSlots.empty()) {
            line += " slots=";
            // Occupied is tested first, so an empty slot gives "." whatever its origin flag says.
            // A cell over two columns followed by a plain one gives "oso".
            for (const THtmlLayoutTableGridSlot& slot : ABlock.Table().TableGridSlots)
                line += !slot.Occupied ? '.' : slot.IsOrigin ? 'o' : 's';
        }
        return line + "\n";
    }

    std::string CellLine(const THtmlLayoutCell& ACell)
    {
        // The span reads columns by rows: "span=2x1" is two columns wide and one row high.
        std::string line = "    cell col=" + std::to_string(ACell.ColumnIndex) + " span=" + std::to_string(ACell.ColSpan)
            + "x" + std::to_string(ACell.RowSpan) + " " + Quoted(ACell.Text);
        Flag(line, "continuation", ACell.IsSpanContinuation);
        // Alignments appear as the enum's number, so reordering that enum changes the dump though
        // the layout is the same.
        if (ACell.Align != mtaAuto)
            line += " align=" + std::to_string(ACell.Align);
        if (ACell.VerticalAlign != mvaTop)
            line += " valign=" + std::to_string(ACell.VerticalAlign);
        if (ACell.BackgroundColor != 0)
            line += " bg=" + Hex(ACell.BackgroundColor);
        Field(line, "width", ACell.WidthPx);
        Field(line, "width%", ACell.WidthPercent);
        Field(line, "height", ACell.HeightPx);
        Sides(line, "padding", ACell.PaddingTop, ACell.PaddingRight, ACell.PaddingBottom, ACell.PaddingLeft);
        Flag(line, "bold", ACell.Bold);
        if (!ACell.ImageUrl.empty())
            line += " image=" + Quoted(ACell.ImageUrl);
        if (!ACell.LinkHref.empty())
            line += " link=" + Quoted(ACell.LinkHref);
        // Only the length of the markup in bytes is written; a change that keeps the length does
        // not show here.
        if (!ACell.ContentHtml.empty())
            line += " content=" + std::to_string(ACell.ContentHtml.size());
        if (!ACell.NestedHtml.empty())
            line += " nested=" + std::to_string(ACell.NestedHtml.size());
        return line + "\n";
    }

    std::string RunLine(const THtmlLayoutRun& ARun)
    {
        static constexpr const char* Kinds[] = { "text", "image", "control" };
        // An image run shows its address in place of text; the other kinds show their text.
        std::string line = std::string("    ") + Kinds[ARun.Kind] + " "
            + Quoted(ARun.Kind == mlrImage ? ARun.Object().ImageUrl : ARun.Text);
        // Node, offset and length in the source: "src=12@3+5" is five units from offset 3 of node
        // 12. Node id 0 leaves the piece out.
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
        // Opaque black is the colour left out here, so a text colour of 0 is written as
        // "00000000"; for backgrounds it is 0 that is left out.
        if (ARun.FontColor != 0xFF000000)
            line += " color=" + Hex(ARun.FontColor);
        if (!ARun.LinkHref.empty())
            line += " link=" + Quoted(ARun.LinkHref);
        if (!ARun.Object().ImageAlt.empty())
            line += " alt=" + Quoted(ARun.Object().ImageAlt);
        // A form control has its own size fields; every other kind reads the image's, which are
        // left out while 0.
        Field(line, "w", ARun.Kind == mlrFormControl ? ARun.Object().FormControlWidth : ARun.Object().ImageWidth);
        Field(line, "h", ARun.Kind == mlrFormControl ? ARun.Object().FormControlHeight : ARun.Object().ImageHeight);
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
        // Gathered apart from the output because each piece starts with a space, and the line's
        // indent is already written.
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
        // Drops the first piece's leading space. The empty case is handled separately because
        // substr(1) throws on an empty string; a line with just the indent remains then.
        out += (box.empty() ? std::string() : box.substr(1)) + "\n";
        if (block.Kind == mlbTableRow)
            out += TableLine(block);
        for (const THtmlLayoutRun& run : block.Runs)
            out += RunLine(run);
        // Runs for every kind of block, not just table rows; a block without cells adds nothing.
        for (const THtmlLayoutCell& cell : block.Table().CellItems) {
            out += CellLine(cell);
            // Two more spaces than a block's own runs get, which shows that the run belongs to the
            // cell above it.
            for (const THtmlLayoutRun& run : cell.Runs)
                out += "  " + RunLine(run);
        }
    }
    return out;
}

}
