/*
 * Carries the text style of a layout block or table cell over to its nested HTML, by wrapping that
 * HTML in a div with inline CSS. The two builders copy the fields into a THtmlInheritedTextStyle,
 * and WrapHtmlWithInheritedStyle turns it into declarations through the small formatting
 * functions. A marker attribute on the div keeps content from being wrapped twice. The output also
 * depends on the current scene build context, which decides whether embedded style elements are
 * removed. Two separate functions parse CSS colours and report whether the text really named one.
 */
#include "HtmlViewer/Viewport/InheritedStyle.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace HtmlViewer {

namespace {

// Makes the wrapper a plain full-width block without spacing or background, so it passes on text
// style without adding to the layout.
constexpr const char* BoxReset = "display:block;margin:0;padding:0;width:100%;height:auto;min-width:0;min-height:0;"
                                 "max-width:100%;max-height:none;box-sizing:border-box;position:relative;left:0;top:0;"
                                 "vertical-align:top;background:transparent;overflow:visible;";

// Embedded style elements leave nested HTML only while a build carries them.
std::string StripWhenStylesActive(const std::string& AHtml)
{
    if (Velmora::Core::Trim(CurrentSceneBuildContext().EmbeddedStylesText).empty())
        return AHtml;
    return StripEmbeddedStyleElements(AHtml);
}

}

std::string FormatCssColor(TAlphaColor AColor)
{
    char buffer[48];
    // The alpha value sits in the top byte, followed by red, green and blue.
    const unsigned alpha = AColor >> 24;
    const unsigned red = (AColor >> 16) & 0xFF;
    const unsigned green = (AColor >> 8) & 0xFF;
    const unsigned blue = AColor & 0xFF;
    if (alpha < 255) {
        // Written by hand: the C library's %f follows the locale, CSS does not.
        const long long thousandths = std::llround(alpha / 255.0 * 1000);
        // Alpha 128 gives 502 thousandths, so 0x80FF0000 becomes "rgba(255,0,0,0.502)". The
        // largest alpha in this branch, 254, gives 0.996, so the whole part is 0.
        std::snprintf(buffer, sizeof buffer, "rgba(%u,%u,%u,%lld.%03lld)", red, green, blue, thousandths / 1000,
            thousandths % 1000);
    } else {
        std::snprintf(buffer, sizeof buffer, "#%.2X%.2X%.2X", red, green, blue);
    }
    return buffer;
}

// Writes two decimals by integer arithmetic, which keeps the decimal point independent of the
// locale.
std::string FormatCssNumber(float AValue)
{
    const long long hundredths = std::llround(static_cast<double>(AValue) * 100);
    const long long whole = std::llabs(hundredths) / 100;
    const long long part = std::llabs(hundredths) % 100;
    char buffer[48];
    // The sign is written separately, because a whole part of 0 would lose it: -0.5 is -50
    // hundredths and becomes "-0.50". A value that rounds to 0 gets no sign.
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", hundredths < 0 ? "-" : "", whole, part);
    return buffer;
}

// Values without a case of their own, mtaAuto among them, give "left".
const char* TextAlignCssName(THtmlTextAlign AAlign)
{
    switch (AAlign) {
    case mtaCenter:
        return "center";
    case mtaRight:
        return "right";
    case mtaJustify:
        return "justify";
    default:
        return "left";
    }
}

const char* WordBreakCssName(THtmlWordBreakKind AKind)
{
    return AKind == mwbBreakAll ? "break-all" : (AKind == mwbKeepAll ? "keep-all" : "normal");
}

const char* OverflowWrapCssName(THtmlOverflowWrapKind AKind)
{
    return AKind == mowBreakWord ? "break-word" : (AKind == mowAnywhere ? "anywhere" : "normal");
}

// The order of the tests decides. Preserved whitespace with no wrapping is "pre" whatever the line
// break flag says, so it is tested before "pre-wrap".
const char* WhiteSpaceCssName(bool APreserveWhitespace, bool APreserveLineBreaks, bool ANoWrap)
{
    if (APreserveWhitespace && ANoWrap)
        return "pre";
    if (APreserveWhitespace && APreserveLineBreaks)
        return "pre-wrap";
    if (APreserveLineBreaks)
        return "pre-line";
    if (ANoWrap)
        return "nowrap";
    return "normal";
}

std::string WrapHtmlWithInheritedStyle(const std::string& AHtml, const THtmlInheritedTextStyle& AStyle)
{
    // 1-2.
    const std::string html(Velmora::Core::Trim(AHtml));
    // Blank content gives an empty string rather than an empty styled div.
    if (html.empty())
        return html;
    // Already wrapped content keeps the style of its first wrapping. The searched text has to
    // match the attribute written into the start tag below, or nested content would be wrapped
    // again.
    if (Velmora::Core::AsciiFindIgnoreCase(html, "data-htmlviewer-inherit=\"1\"") != std::string::npos)
        return StripWhenStylesActive(html);
    // 3.
    std::string family(Velmora::Core::Trim(AStyle.FontFamily));
    // The declarations go into a style attribute in double quotes, which a double quote in a
    // family name would end early. "Segoe UI" in double quotes therefore gets single ones.
    for (char& c : family)
        if (c == '"')
            c = '\'';
    // 4. Declarations.
    std::string d = BoxReset;
    if (!family.empty())
        d += "font-family:" + family + ";";
    if (AStyle.FontSize > 0)
        d += "font-size:" + FormatCssNumber(AStyle.FontSize) + "px;";
    d += "color:" + FormatCssColor(AStyle.FontColor) + ";";
    // Always written, unlike the font size, which is left out when it is not positive.
    d += AStyle.LineHeight > 0 ? "line-height:" + FormatCssNumber(AStyle.LineHeight) + "px;" : std::string("line-height:normal;");
    if (AStyle.LetterSpacing != 0)
        d += "letter-spacing:" + FormatCssNumber(AStyle.LetterSpacing) + "px;";
    d += std::string("text-align:") + TextAlignCssName(AStyle.TextAlign) + ";";
    d += std::string("white-space:") + WhiteSpaceCssName(AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks, AStyle.NoWrap)
        + ";";
    d += std::string("word-break:") + WordBreakCssName(AStyle.WordBreak) + ";";
    d += std::string("overflow-wrap:") + OverflowWrapCssName(AStyle.OverflowWrap) + ";";
    if (AStyle.Bold)
        d += "font-weight:bold;";
    if (AStyle.Italic)
        d += "font-style:italic;";
    // Both lines go into one declaration, since in CSS a second text-decoration would replace the
    // first. With both flags the value is "underline line-through".
    if (AStyle.Underline || AStyle.StrikeThrough) {
        d += "text-decoration:";
        d += AStyle.Underline ? "underline" : "";
        d += AStyle.Underline && AStyle.StrikeThrough ? " " : "";
        d += AStyle.StrikeThrough ? "line-through" : "";
        d += ";";
    }
    if (AStyle.TextTransform == mttUppercase)
        d += "text-transform:uppercase;";
    else if (AStyle.TextTransform == mttLowercase)
        d += "text-transform:lowercase;";
    else if (AStyle.TextTransform == mttCapitalize)
        d += "text-transform:capitalize;";
    // 5-6.
    std::string start = "<div data-htmlviewer-inherit=\"1\"";
    // Box alignment travels as an attribute apart from text-align, so a cell can centre a table
    // while its text starts at the left.
    if (AStyle.BoxAlign != mtaAuto)
        start += std::string(" data-htmlviewer-box-align=\"") + TextAlignCssName(AStyle.BoxAlign) + "\"";
    if (AStyle.CellContent)
        start += " data-htmlviewer-cell=\"1\"";
    start += " style=\"" + d + "\">";
    // Stripping comes last and covers the early return too, so wrapped and already wrapped content
    // are treated alike.
    return StripWhenStylesActive(start + html + "</div>");
}

// Sets neither BoxAlign nor CellContent, which keep their defaults; these two are for table cells.
std::string BuildBlockNestedHtml(const THtmlLayoutBlock& ABlock)
{
    THtmlInheritedTextStyle style;
    style.FontFamily = ABlock.FontFamily;
    style.FontSize = ABlock.FontSize;
    style.FontColor = ABlock.FontColor;
    style.LineHeight = ABlock.LineHeight;
    style.LetterSpacing = ABlock.LetterSpacing;
    style.TextAlign = ABlock.TextAlign;
    style.Bold = ABlock.Bold;
    style.Italic = ABlock.Italic;
    style.Underline = ABlock.Underline;
    style.NoWrap = ABlock.NoWrapText;
    style.PreserveWhitespace = ABlock.PreserveWhitespace;
    style.PreserveLineBreaks = ABlock.PreserveLineBreaks;
    style.WordBreak = ABlock.WordBreakKind;
    style.OverflowWrap = ABlock.OverflowWrapKind;
    style.StrikeThrough = ABlock.StrikeThrough;
    style.TextTransform = ABlock.TextTransform;
    return WrapHtmlWithInheritedStyle(ABlock.NestedHtml, style);
}

// The HTML is a parameter of its own, so the caller chooses which markup gets the cell's style.
std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml)
{
    THtmlInheritedTextStyle style;
    style.FontFamily = ACell.FontFamily;
    style.FontSize = ACell.FontSize;
    style.FontColor = ACell.FontColor;
    style.LineHeight = ACell.LineHeight;
    style.LetterSpacing = ACell.LetterSpacing;
    style.TextAlign = ACell.Align;
    style.Bold = ACell.Bold;
    style.Italic = ACell.Italic;
    style.Underline = ACell.Underline;
    style.NoWrap = ACell.NoWrapText;
    style.PreserveWhitespace = ACell.PreserveWhitespace;
    style.PreserveLineBreaks = ACell.PreserveLineBreaks;
    style.WordBreak = ACell.WordBreakKind;
    style.OverflowWrap = ACell.OverflowWrapKind;
    style.StrikeThrough = ACell.StrikeThrough;
    style.TextTransform = ACell.TextTransform;
    style.CellContent = true;
    // A table in a centred or right-aligned cell is aligned as a box; its text starts left.
    if ((ACell.Align == mtaCenter || ACell.Align == mtaRight)
        && Velmora::Core::AsciiFindIgnoreCase(AHtml, "<table") != std::string::npos) {
        // A centred cell with a table gives the box alignment "center" and "text-align:left".
        // Without the second assignment the text inside the table would inherit the centring.
        style.BoxAlign = ACell.Align;
        style.TextAlign = mtaLeft;
    }
    return WrapHtmlWithInheritedStyle(AHtml, style);
}

// Parses twice with different fallback colours. Text that cannot be read yields the fallback each
// time, so the results differ; a real colour gives the same result twice. This rests on
// ParseCssColorDef returning its second argument on failure. After false, AColor holds no usable
// colour.
bool TryParseCssColorExact(const std::string& AText, TAlphaColor& AColor)
{
    const TAlphaColor a = ParseCssColorDef(AText, 0x01234567);
    const TAlphaColor b = ParseCssColorDef(AText, 0x89ABCDEF);
    AColor = a;
    return a == b;
}

bool TryParseCssBackgroundColorExact(const std::string& AText, TAlphaColor& AColor)
{
    // The middle argument is the same in both calls, so a difference can come only from the
    // fallback.
    const TAlphaColor a = ParseCssBackgroundColorDef(AText, 0xFF000000, 0x01234567);
    const TAlphaColor b = ParseCssBackgroundColorDef(AText, 0xFF000000, 0x89ABCDEF);
    AColor = a;
    return a == b;
}

}
