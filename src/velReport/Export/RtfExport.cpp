/*
 * The RTF is assembled in memory from the draw items, each placed by its page coordinates: shapes
 * become drawing objects, texts and images paragraph frames. The body is built first, because
 * fonts and colours get their numbers as items use them, while RTF wants both tables ahead of the
 * text. Lengths are converted from micrometres to twips on the way out. The paper size comes from
 * the first page and is set once for the whole document.
 */
#include "velReport/Export/RtfExport.h"
#include "velReport/Rendering/TextLayout.h"

#include "velReport/Data/Values.h"
#include "velReport/Objects/Types.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velReport {

namespace {

// AFormat must hold exactly three %u, filled in the order red, green, blue; the alpha in the top
// byte is ignored. With "\\red%u\\green%u\\blue%u;" the colour 0xFFFF8000 gives 255, 128 and 0.
std::string RtfColorParts(const char* AFormat, TvrColor AColor)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, AFormat, (AColor >> 16) & 0xFF, (AColor >> 8) & 0xFF, AColor & 0xFF);
    return buffer;
}

std::string RtfTw(TvrLength ALength)
{
    return std::to_string(VrLengthToTwips(ALength));
}

// For sizes that must not vanish: 5 micrometres round to 0 twips and are written as 1. In a frame,
// a height of 0 would mean automatic height.
std::string RtfTwAtLeastOne(TvrLength ALength)
{
    return std::to_string(std::max<int64_t>(1, VrLengthToTwips(ALength)));
}

// Numbers fonts and colours in order of first use. Entries must not be moved or removed, since
// numbers already written into the body refer to their positions.
class TRtfTables {
public:
    int FontNumber(const std::string& AFamily)
    {
        // Families are compared in lower case, while the table keeps the first spelling: "Arial"
        // and then "ARIAL" both give number 0.
        const std::string key = VrLowerText(AFamily);
        for (size_t i = 0; i < FKeys.size(); ++i)
            if (FKeys[i] == key)
                return static_cast<int>(i);
        FKeys.push_back(key);
        Fonts.push_back(AFamily);
        return static_cast<int>(Fonts.size()) - 1;
    }
    int ColorNumber(TvrColor AColor)
    {
        // The RTF colour table has no alpha, so a translucent and an opaque red share one entry.
        const TvrColor rgb = AColor & 0xFFFFFFu;
        // Colours count from 1, because the written table opens with an empty entry 0, the
        // automatic colour. Fonts count from 0.
        for (size_t i = 0; i < Colors.size(); ++i)
            if (Colors[i] == rgb)
                return static_cast<int>(i) + 1;
        Colors.push_back(rgb);
        return static_cast<int>(Colors.size());
    }
    std::vector<std::string> Fonts;
    std::vector<TvrColor> Colors;

private:
    // Lower-case names, index for index with Fonts while FontNumber fills both.
    std::vector<std::string> FKeys;
};

void RtfWriteItem(const TvrDrawItem& AItem, TRtfTables& ATables, std::string& AOut)
{
    switch (AItem.Kind) {
    case vdkRect:
        AOut += VrRtfDrawingObject("\\dprect", AItem.Left, AItem.Top, AItem.Width, AItem.Height, AItem.FillColor, AItem.StrokeColor,
                    AItem.StrokeWidth)
            + "\r\n";
        break;
    case vdkEllipse:
        AOut += VrRtfDrawingObject("\\dpellipse", AItem.Left, AItem.Top, AItem.Width, AItem.Height, AItem.FillColor,
                    AItem.StrokeColor, AItem.StrokeWidth)
            + "\r\n";
        break;
    case vdkLine:
        // Both end points hold page coordinates, so the object's own origin and size are written
        // as 0.
        AOut += "{\\*\\do\\dobxpage\\dobypage\\dodhgt0\\dpline\\dpptx" + RtfTw(AItem.Left) + "\\dppty" + RtfTw(AItem.Top) + "\\dpptx"
            + RtfTw(AItem.Left + AItem.Width) + "\\dppty" + RtfTw(AItem.Top + AItem.Height) + "\\dpx0\\dpy0\\dpxsize0\\dpysize0\\dplinew"
            + RtfTwAtLeastOne(AItem.StrokeWidth) + RtfColorParts("\\dplinecor%u\\dplinecog%u\\dplinecob%u", AItem.StrokeColor)
            + "\\dplinesolid}\r\n";
        break;
    case vdkText: {
        // Leaving here also keeps the font and colour of an empty text out of the tables.
        if (AItem.Text.empty())
            break;
        // \\fs counts half-points: 10.5 points become 21. The minimum of 2 is one point.
        const long halfPoints = std::max(2L, std::lround(AItem.FontSize * 2));
        // \\pvpg and \\phpg measure the position from the page's edges. The minus after \\absh
        // makes the height exact, so the frame does not grow with its text.
        AOut += "{\\pard\\pvpg\\phpg\\posx" + RtfTw(AItem.Left) + "\\posy" + RtfTw(AItem.Top) + "\\absw" + RtfTwAtLeastOne(AItem.Width)
            + "\\absh-" + RtfTwAtLeastOne(AItem.Height) + "\\nowrap\\f" + std::to_string(ATables.FontNumber(AItem.FontFamily)) + "\\fs"
            + std::to_string(halfPoints) + "\\cf" + std::to_string(ATables.ColorNumber(AItem.TextColor));
        switch (AItem.Align) {
        case haCenter: AOut += "\\qc"; break;
        case haRight: AOut += "\\qr"; break;
        case haJustify: AOut += "\\qj"; break;
        // \\pard has already reset the paragraph to left alignment.
        case haLeft: break;
        }
        if (AItem.Bold)
            AOut += "\\b";
        if (AItem.Italic)
            AOut += "\\i";
        if (AItem.Underline)
            AOut += "\\ul";
        // A rich text goes as what it reads as; its markup is no RTF.
        AOut += " " + VrRtfEscape(AItem.RichText ? VrRichTextPlainText(AItem.Text) : AItem.Text) + "\\par}\r\n";
        break;
    }
    case vdkImage: {
        // The format is taken from the bytes themselves; only PNG and JPEG are written as pictures
        // here, and other data leaves no frame behind.
        const std::string format = VrDetectImageFormat(AItem.ImageData);
        if (format != "png" && format != "jpeg")
            break;
        // The goal sizes scale the picture to the item's box, whatever its pixel size is.
        AOut += "{\\pard\\pvpg\\phpg\\posx" + RtfTw(AItem.Left) + "\\posy" + RtfTw(AItem.Top) + "\\absw" + RtfTwAtLeastOne(AItem.Width)
            + "\\absh-" + RtfTwAtLeastOne(AItem.Height) + "{\\pict" + (format == "png" ? "\\pngblip" : "\\jpegblip") + "\\picwgoal"
            + RtfTwAtLeastOne(AItem.Width) + "\\pichgoal" + RtfTwAtLeastOne(AItem.Height) + "\r\n" + VrRtfHexBytes(AItem.ImageData)
            + "}\\par}\r\n";
        break;
    }
    case vdkPolygon:
        break;
    }
}

} // namespace

int64_t VrLengthToTwips(TvrLength ALength)
{
    // An inch is 1440 twips or 25400 micrometres: a width of 210000 gives 11905.5 and is written
    // as 11906.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(ALength) * 1440.0 / 25400.0));
}

std::string VrRtfEscape(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char16_t unit : Velmora::Core::Utf8ToUtf16(AText)) {
        switch (unit) {
        // The space ends the control word and is swallowed by the reader; without it a following
        // letter would be taken as part of the word.
        case u'\t': out += "\\tab "; break;
        // Dropped so that CR LF gives a single line break.
        case u'\r': break;
        case u'\n': out += "\\line "; break;
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        default:
            if (unit < 128)
                out += static_cast<char>(unit);
            else
                out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
            break;
        }
    }
    return out;
}

std::string VrRtfHexBytes(std::string_view ABytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Two digits per byte plus two characters per full 64 bytes: 130 bytes need 260 + 4 = 264.
    out.reserve(ABytes.size() * 2 + ABytes.size() / 32);
    for (size_t i = 0; i < ABytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(ABytes[i]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
        if ((i + 1) % 64 == 0)
            out += "\r\n";
    }
    return out;
}

std::string VrRtfDrawingObject(const std::string& AKeyword, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight,
    TvrColor AFillColor, TvrColor AStrokeColor, TvrLength AStrokeWidth)
{
    // Only a fully transparent fill is left out; any other alpha paints solid. Foreground and
    // background get the same colour.
    const std::string fill = (AFillColor >> 24) == 0
        ? std::string("\\dpfillpat0")
        : RtfColorParts("\\dpfillfgcr%u\\dpfillfgcg%u\\dpfillfgcb%u", AFillColor)
            + RtfColorParts("\\dpfillbgcr%u\\dpfillbgcg%u\\dpfillbgcb%u", AFillColor) + "\\dpfillpat1";
    // A missing or fully transparent stroke must be stated as hollow.
    const std::string line = AStrokeWidth <= 0 || (AStrokeColor >> 24) == 0
        ? std::string("\\dplinehollow")
        : "\\dplinew" + RtfTwAtLeastOne(AStrokeWidth) + RtfColorParts("\\dplinecor%u\\dplinecog%u\\dplinecob%u", AStrokeColor)
            + "\\dplinesolid";
    return "{\\*\\do\\dobxpage\\dobypage\\dodhgt0" + AKeyword + "\\dpx" + RtfTw(ALeft) + "\\dpy" + RtfTw(ATop) + "\\dpxsize" + RtfTw(AWidth)
        + "\\dpysize" + RtfTw(AHeight) + fill + line + "}";
}

std::string VrExportRtfText(const TvrRenderedReport& AReport)
{
    TRtfTables tables;
    std::string body;
    for (int p = 0; p < AReport.Count(); ++p) {
        // The break is a paragraph of its own outside the frames: a bare "\page" between
        // frame paragraphs is lost by LibreOffice, which then stacks the pages onto one and
        // moves the frames next to the break to the page's corner.
        if (p > 0)
            body += "{\\pard\\plain\\page\\par}\r\n";
        for (const TvrDrawItem& item : AReport.GetPage(p).Items)
            RtfWriteItem(item, tables, body);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
    // A report without texts registers no font, yet \\deff0 refers to font 0. Adding one directly
    // is possible only now, after the last call of FontNumber, because FKeys does not get the
    // name.
    if (tables.Fonts.empty())
        tables.Fonts.push_back("Roboto");
    for (size_t i = 0; i < tables.Fonts.size(); ++i)
        out += "{\\f" + std::to_string(i) + "\\fswiss " + VrRtfEscape(tables.Fonts[i]) + ";}";
    out += "}\r\n{\\colortbl ;";
    for (TvrColor color : tables.Colors)
        out += RtfColorParts("\\red%u\\green%u\\blue%u;", color);
    out += "}\r\n{\\info{\\title " + VrRtfEscape(AReport.Title) + "}}\r\n";
    if (AReport.Count() > 0) {
        const TvrRenderedPage& first = AReport.GetPage(0);
        // Zero margins let the text area cover the whole page, as the items bring their own
        // positions.
        out += "\\paperw" + RtfTw(first.Width) + "\\paperh" + RtfTw(first.Height) + "\\margl0\\margr0\\margt0\\margb0\r\n";
    }
    // The last brace closes the group opened by \\rtf1.
    out += body + "}\r\n";
    return out;
}

} // namespace velReport
