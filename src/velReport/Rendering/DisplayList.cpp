/*
 * Holds rendered pages and warnings and writes the pages out as text. AddPage creates a page owned
 * by the report and hands back a reference for the caller to fill with items. The report's dump
 * joins the page dumps in page order, without title or warnings. Colours, stroke widths and links
 * are not written, so pages that differ only there dump alike.
 */
#include "velReport/Rendering/DisplayList.h"

#include "velReport/Data/Values.h"

#include <charconv>
#include <stdexcept>

namespace velReport {

std::string VrDrawKindKey(TvrDrawKind AKind)
{
    switch (AKind) {
    case vdkRect: return "rect";
    case vdkLine: return "line";
    case vdkText: return "text";
    case vdkImage: return "image";
    case vdkEllipse: return "ellipse";
    case vdkPolygon: return "polygon";
    }
    // Reached only by a value outside the enumeration, since the switch handles each named kind.
    return "rect";
}

namespace {

// One decimal with a point, whatever the locale.
std::string DumpFontSizeText(double ASize)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built up to result.ptr. 10.46 gives
    // "10.5" and 9 gives "9.0".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, ASize, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string TvrRenderedPage::Dump() const
{
    std::string out = "page " + std::to_string(Number) + " " + std::to_string(Width) + " x " + std::to_string(Height) + "\r\n";
    for (const TvrDrawItem& item : Items) {
        out += "  " + VrDrawKindKey(item.Kind) + " " + item.Source + " " + std::to_string(item.Left) + "," + std::to_string(item.Top)
            + " " + std::to_string(item.Width) + "x" + std::to_string(item.Height);
        // Kind decides which extra fields matter: a closed polygon of four corners adds " 4 points
        // closed". Rectangles, lines and ellipses share the default branch, which mentions the
        // line style only when it is not solid.
        switch (item.Kind) {
        case vdkText:
            out += " \"" + item.Text + "\" " + item.FontFamily + " " + DumpFontSizeText(item.FontSize) + (item.Bold ? " bold" : "")
                + (item.Italic ? " italic" : "") + (item.Underline ? " underline" : "") + " " + VrHAlignKey(item.Align);
            break;
        case vdkPolygon:
            out += " " + std::to_string(item.Points.size()) + " points" + (item.Closed ? " closed" : "");
            break;
        case vdkImage:
            out += " " + std::to_string(item.ImageData.size()) + " bytes " + VrImageModeKey(item.ImageMode);
            break;
        default:
            if (item.LineStyle != lsSolid)
                out += " " + VrLineStyleKey(item.LineStyle);
            break;
        }
        out += "\r\n";
    }
    return out;
}

TvrRenderedPage& TvrRenderedReport::AddPage(TvrLength AWidth, TvrLength AHeight)
{
    // Count() is read before the page is added, so numbering starts at 1 while GetPage counts from
    // 0. The vector holds pointers, so the returned reference survives later AddPage calls.
    Pages.push_back(std::make_unique<TvrRenderedPage>(AWidth, AHeight, Count() + 1));
    return *Pages.back();
}

TvrRenderedPage& TvrRenderedReport::GetPage(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("Listenindex (" + std::to_string(AIndex) + ") außerhalb des zulässigen Bereichs");
    return *Pages[static_cast<size_t>(AIndex)];
}

std::string TvrRenderedReport::Dump() const
{
    std::string out;
    for (const auto& page : Pages)
        out += page->Dump();
    return out;
}

void TvrRenderedReport::AddWarning(const std::string& AText)
{
    // Both sides are lowered for the comparison only; the list keeps the spelling that came first.
    const std::string key = VrLowerText(AText);
    for (const std::string& warning : Warnings)
        if (VrLowerText(warning) == key)
            return;
    Warnings.push_back(AText);
}

} // namespace velReport
