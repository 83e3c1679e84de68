/*
 * Rewrites flexbox containers and elements displayed as tables into HTML strings of presentation
 * tables. BuildChildrenHtmlWithFlexTables tries each visible flex child with
 * BuildFlexContainerTableHtml, which resolves the item styles, estimates whether the row fits,
 * serialises the items and joins them with spacer and filler cells. BuildCssTableFallbackHtml does
 * the like for CSS tables, and gives up as soon as a child does not suit. In both, an empty string
 * means "not converted", so a result has to be tested before it is used. Declarations are appended
 * in a deliberate order, because a later one overrides an earlier one for the same property.
 */
#include "HtmlViewer/Layout/FlexTables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/MailTables.h"
#include "HtmlViewer/Layout/MarkupNumbers.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Asks for the full width, so the table gives it whatever the other cells leave over; placed
    // before, between or after the items it acts as the free space that justify-content
    // distributes.
    const char* const FillerCell = "<td style=\"width:100%;font-size:0;line-height:0;\">&nbsp;</td>";
    // Has no width of its own: it takes up what remains of a 100% wide table when the item cells
    // all have px widths, which would otherwise be stretched.
    const char* const RestSpacerCell = "<td style=\"font-size:0;line-height:0;\">&nbsp;</td>";

    // At most APlaces decimals, trailing zeros and point dropped, a full stop always.
    std::string Fraction(double AValue, int APlaces)
    {
        // A number too long for the buffer makes to_chars fail, and "0" is returned instead of a
        // cut-off number.
        char buffer[64];
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::fixed, APlaces);
        if (error != std::errc())
            return "0";
        std::string text(buffer, end);
        // Zeros are stripped only behind a point, so "100" written with no decimals stays "100".
        // With two places 33.333 gives "33.33", 12.5 gives "12.5" and 50 gives "50".
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        // A tiny negative such as -0.001 is written "-0.00" and stripped to "-0", hence the last
        // check.
        return text == "-0" ? "0" : text;
    }

    // The alpha byte is masked off, so 0xFF336699 becomes "#336699"; callers test for transparency
    // themselves before they ask for a colour.
    std::string Colour(TAlphaColor AColor)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "#%.6X", static_cast<unsigned>(AColor & 0xFFFFFFu));
        return buffer;
    }

    std::string WidthSpacer(double AWidth)
    {
        return "<td style=\"width:" + FormatIntegerNumber(AWidth) + "px;font-size:0;line-height:0;\">&nbsp;</td>";
    }

    std::string HeightSpacerRow(double AHeight)
    {
        return "<tr><td style=\"height:" + FormatIntegerNumber(AHeight) + "px;font-size:0;line-height:0;\">&nbsp;</td></tr>";
    }

    // Text placed directly in the container does not become an item; only elements do, in document
    // order, and the caller's limit on the number of items counts these.
    std::vector<const THtmlNode*> FlexItems(const THtmlNode* AContainer)
    {
        std::vector<const THtmlNode*> items;
        for (int i = 0; i < AContainer->Children.Count(); ++i) {
            const THtmlNode* child = AContainer->Children[i];
            if (child->Kind == hnElement && !child->IsTag("style") && !child->IsTag("script"))
                items.push_back(child);
        }
        return items;
    }

    // An item that may shrink and hides its overflow on a single line. One of these in a row
    // changes the whole table: the row counts as fitting, the layout becomes fixed and the other
    // items get explicit widths.
    bool IsEllipsisItem(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.FlexShrink > 0 && AStyle.OverflowHidden && AStyle.NoWrapText;
    }

    // Works on the text before the first '>' only, so align attributes of nested tags stay as they
    // are. An align already there is replaced, since a second attribute of the same name would be
    // ignored by an HTML parser.
    std::string SetFirstTagAlign(const std::string& AHtml, const std::string& AValue)
    {
        size_t end = AHtml.find('>');
        if (Trim(AHtml).empty() || end == std::string::npos)
            return AHtml;
        std::string head = AHtml.substr(0, end);
        std::string replacement = " align=\"" + AValue + "\"";
        const char* pattern = R"((?i)\salign\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))";
        if (CachedRegExIsMatch(head, pattern))
            head = CachedRegExReplace(head, pattern, replacement);
        else
            head += replacement;
        return head + AHtml.substr(end);
    }

    // Writes the resolved size of an image onto its own tag, so that it survives the move into a
    // cell. A px width is preferred to a percentage, and the same holds for the maximum width;
    // other elements pass through unchanged.
    std::string ApplyFlexImageSizing(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle, const std::string& AHtml)
    {
        if (!AItem->IsTag("img"))
            return AHtml;
        std::string css = "vertical-align:middle;";
        if (AStyle.WidthPx > 0)
            css += "width:" + FormatIntegerNumber(AStyle.WidthPx) + "px;";
        else if (AStyle.WidthPercent > 0)
            css += "width:" + Fraction(AStyle.WidthPercent, 2) + "%;";
        if (AStyle.HeightPx > 0)
            css += "height:" + FormatIntegerNumber(AStyle.HeightPx) + "px;";
        if (AStyle.MaxWidthPx > 0)
            css += "max-width:" + FormatIntegerNumber(AStyle.MaxWidthPx) + "px;";
        else if (AStyle.MaxWidthPercent > 0)
            css += "max-width:" + Fraction(AStyle.MaxWidthPercent, 2) + "%;";
        return InsertStyleIntoFirstTag(AHtml, css);
    }

    // A table as wide as the image can be centred by its align attribute as well as by auto
    // margins. Without a px width there is nothing to size it by, and the image is returned as it
    // came.
    std::string WrapImageInCenteredTable(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle, const std::string& AHtml)
    {
        if (!AItem->IsTag("img") || AStyle.WidthPx <= 0 || Trim(AHtml).empty())
            return AHtml;
        std::string width = FormatIntegerNumber(std::max(1.0, static_cast<double>(std::nearbyint(AStyle.WidthPx))));
        return "<table role=\"presentation\" align=\"center\" width=\"" + width + "\" style=\"width:" + width
            + "px;margin-left:auto;margin-right:auto;border-collapse:collapse;border-spacing:0;\"><tr><td align=\"center\" "
              "style=\"padding:0;text-align:center;\">"
            + AHtml + "</td></tr></table>";
    }

    // With a single item, space around and space evenly look the same as centring. Space between
    // is left out, as a lone item then stays at the start.
    bool IsCentringJustify(THtmlFlexJustifyKind AJustify)
    {
        return AJustify == mfjCenter || AJustify == mfjSpaceAround || AJustify == mfjSpaceEvenly;
    }

}

// Appends after the declarations already in the tag, so the new ones win over earlier ones of the
// same property: style="width:10px" with "margin-left:0;" becomes
// style="width:10px;margin-left:0;". The missing semicolon is supplied, since the two declarations
// would otherwise run together and both be lost.
std::string InsertStyleIntoFirstTag(const std::string& AHtml, const std::string& ACss)
{
    size_t end = AHtml.find('>');
    if (Trim(AHtml).empty() || Trim(ACss).empty() || end == std::string::npos)
        return AHtml;
    // Lower-casing ASCII letters keeps the length, so a position found in the copy is also valid
    // in the original.
    std::string lower = AsciiLowerCase(std::string_view(AHtml).substr(0, end + 1));
    size_t opening = lower.find(" style=\"");
    if (opening == std::string::npos)
        return AHtml.substr(0, end) + " style=\"" + ACss + "\"" + AHtml.substr(end);
    // 8 is the length of the searched text, from the leading space to the opening quote.
    size_t valueStart = opening + 8;
    size_t close = AHtml.find('"', valueStart);
    if (close == std::string::npos)
        return AHtml;
    std::string_view value = Trim(std::string_view(AHtml).substr(valueStart, close - valueStart));
    std::string insert = (!value.empty() && value.back() != ';') ? ";" + ACss : ACss;
    return AHtml.substr(0, close) + insert + AHtml.substr(close);
}

// A margin above 0 yields at least 1 px, so 0.3 still leaves a visible gap, while a negative
// margin yields no cell, as a cell cannot have a negative width.
std::string BuildMarginSpacerCell(float AWidth)
{
    if (AWidth <= 0)
        return {};
    return WidthSpacer(std::max(1.0, static_cast<double>(std::nearbyint(AWidth))));
}

// Alignment on the cross axis turns into vertical-align in a row and into text-align in a column;
// kinds other than centre and end become top or left. The caller may append further declarations
// to the result, so the string always ends with a semicolon.
std::string BuildFlexCellStyle(const THtmlResolvedStyle& S, bool ARow, THtmlFlexAlignItemsKind AAlign)
{
    std::string css;
    if (ARow)
        css = std::string("vertical-align:") + (AAlign == mfaCenter ? "middle" : AAlign == mfaEnd ? "bottom" : "top") + ";";
    else
        css = std::string("text-align:") + (AAlign == mfaCenter ? "center" : AAlign == mfaEnd ? "right" : "left")
            + ";vertical-align:top;";
    if (S.WidthPx > 0) {
        // The cell has to hold the item's whole box. A content-box width of 100 with 10 px padding
        // on each side therefore becomes 120 plus the borders, while a border-box width already
        // includes them.
        double width = S.BoxSizingKind == mbxBorderBox
            ? S.WidthPx
            : static_cast<double>(S.WidthPx) + S.PaddingLeft + S.PaddingRight + HorizontalBorderOf(S);
        css += "width:" + FormatIntegerNumber(width) + "px;";
    } else if (S.WidthPercent > 0)
        css += "width:" + Fraction(S.WidthPercent, 2) + "%;";
    // Comes after the column's text-align on purpose: the item's own centre or right alignment
    // overrides the one derived from the container.
    if (S.TextAlign == mtaCenter)
        css += "text-align:center;";
    else if (S.TextAlign == mtaRight)
        css += "text-align:right;";
    if (S.HeightPx > 0)
        css += "height:" + FormatIntegerNumber(S.HeightPx) + "px;";
    if (S.BackgroundColor != 0)
        css += "background-color:" + Colour(S.BackgroundColor) + ";";
    // A border whose colour has an alpha of 0 is invisible and is left out, because Colour drops
    // the alpha and would make it opaque.
    if (S.BorderWidth > 0 && (S.BorderColor >> 24) != 0)
        css += "border:" + Fraction(S.BorderWidth, 3) + "px solid " + Colour(S.BorderColor) + ";";
    if (S.BorderRadius > 0)
        css += "border-radius:" + FormatIntegerNumber(S.BorderRadius) + "px;";
    if (S.OverflowHidden)
        css += "overflow:hidden;";
    if (S.NoWrapText)
        css += "white-space:nowrap;overflow:hidden;text-overflow:ellipsis;";
    return css;
}

// An explicit px width settles the estimate. Otherwise an image goes by its attributes, and
// anything else by the larger of its text on one line and its children, found by recursion.
// Margins are part of the result, so a caller that gives them cells of their own must subtract
// them again.
float EstimateFlexItemWidth(const THtmlNode* AElement, const THtmlResolvedStyle& S, THtmlCssStylesheet* AStylesheet)
{
    if (AElement == nullptr || AElement->Kind != hnElement)
        return 0;
    if (S.WidthPx > 0) {
        double width = static_cast<double>(S.WidthPx) + S.MarginLeft + S.MarginRight;
        // A content-box width of 200 with padding of 10 and margins of 5 on each side gives 230
        // plus borders; with border-box it is 210.
        if (S.BoxSizingKind != mbxBorderBox)
            width += static_cast<double>(S.PaddingLeft) + S.PaddingRight + HorizontalBorderOf(S);
        return static_cast<float>(width);
    }
    if (AElement->IsTag("img")) {
        float width = Layout::ParseCssLengthPx(AElement->Attr("width"), 0);
        // A width attribute that gives nothing usable leaves the maximum width as the best hint;
        // without either, only the margins count.
        if (width <= 0)
            width = S.MaxWidthPx;
        return std::max(0.0f, width) + S.MarginLeft + S.MarginRight;
    }
    std::string text = GetNodeText(AElement);
    // Whitespace is collapsed as a browser would do before measuring. A blank is written only when
    // another character follows and something precedes it, so "  a \n b " is measured as "a b".
    std::string collapsed;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            blank = true;
            continue;
        }
        if (blank && !collapsed.empty())
            collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    float textWidth = 0;
    if (!collapsed.empty()) {
        THtmlFontStyles styles = (S.Bold ? hfsBold : 0) | (S.Italic ? hfsItalic : 0);
        textWidth = MeasureTextWidth(nullptr, collapsed, S.FontSize, styles, S.FontFamily, S.LetterSpacing);
    }
    // The parser caps the nesting, so the estimate's recursion is bounded.
    double children = 0;
    // Only a flex row puts its children side by side; in every other container the widest child
    // decides. Children of 100 and 50 with a gap of 10 make 160 in a row, but 100 otherwise.
    bool rowFlex = S.IsFlexContainer && S.FlexDirection == mfdRow;
    for (int i = 0; i < AElement->Children.Count(); ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind != hnElement)
            continue;
        std::optional<THtmlResolvedStyle> childStyleStorage;
        const THtmlResolvedStyle& childStyle = ResolveElementStyleRef(child, S, AStylesheet, childStyleStorage);
        if (childStyle.Display == mdHidden)
            continue;
        double estimate = EstimateFlexItemWidth(child, childStyle, AStylesheet);
        if (rowFlex) {
            // No gap is added until something with a width has been counted, so leading children
            // estimated at 0 do not widen the row.
            if (children > 0)
                children += std::max(0.0f, S.FlexGap);
            children += estimate;
        } else
            children = std::max(children, estimate);
    }
    return static_cast<float>(std::max(static_cast<double>(textWidth), children) + S.PaddingLeft + S.PaddingRight
        + S.MarginLeft + S.MarginRight);
}

// Returns an empty string when the node is no flex container, has no items or has more than six.
// AContentWidth is the width the container may use; at 0 or less the row is not tested for
// fitting.
std::string BuildFlexContainerTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth)
{
    if (ANode == nullptr || !AStyle.IsFlexContainer)
        return {};
    std::vector<const THtmlNode*> items = FlexItems(ANode);
    if (items.empty() || items.size() > 6)
        return {};
    const bool row = AStyle.FlexDirection == mfdRow;
    // Rounded to whole px first, so a gap of 0.4 becomes 0 and produces no spacer at all.
    const double gap = std::max(0.0, static_cast<double>(std::nearbyint(AStyle.FlexGap)));
    std::vector<THtmlResolvedStyle> styles;
    for (const THtmlNode* item : items)
        styles.push_back(ResolveElementStyle(item, AStyle, AStylesheet));
    // The estimate is made only for a row that may not wrap. With a content width of 600, padding
    // of 20 and a border of 1 on each side, 558 px are available; three items of 180 with two gaps
    // of 10 need 560 and do not fit, even with the half pixel of tolerance. An ellipsis item makes
    // any sum fit, as it can be shortened.
    bool fits = false, fitsWithPx = false, ellipsis = false;
    if (row && AStyle.FlexWrap == mfwNoWrap && AContentWidth > 0) {
        double sum = static_cast<double>(items.size() - 1) * gap;
        for (size_t i = 0; i < items.size(); ++i) {
            sum += EstimateFlexItemWidth(items[i], styles[i], AStylesheet);
            ellipsis = ellipsis || IsEllipsisItem(styles[i]);
        }
        double available = std::max(1.0,
            static_cast<double>(AContentWidth) - AStyle.PaddingLeft - AStyle.PaddingRight - 2.0 * AStyle.BorderWidth);
        fits = available + 0.5 >= sum || ellipsis;
        fitsWithPx = fits;
        for (const THtmlResolvedStyle& style : styles)
            fitsWithPx = fitsWithPx && style.WidthPx > 0;
    }
    // Which fillers the justification needs. Space around and space evenly are treated alike:
    // table cells that share the free space do not reproduce the difference between them.
    bool leading = false, between = false, trailing = false;
    switch (AStyle.FlexJustify) {
    case mfjCenter:
        leading = trailing = true;
        break;
    case mfjEnd:
        leading = true;
        break;
    case mfjSpaceBetween:
        between = true;
        break;
    case mfjSpaceAround:
    case mfjSpaceEvenly:
        leading = between = trailing = true;
        break;
    default:
        break;
    }
    std::string trailingCell = trailing ? FillerCell : "";
    // With px widths throughout and no filler, nothing else could absorb the rest of the 100%
    // table, and the items would grow beyond their widths.
    if (fitsWithPx && items.size() > 1 && !leading && !between && !trailing)
        trailingCell = RestSpacerCell;
    std::string gapCell = gap > 0 ? WidthSpacer(gap) : std::string();
    std::string gapRow = gap > 0 ? HeightSpacerRow(gap) : std::string();
    // Runs parallel to items and styles: the same index means the same item in all three, so an
    // empty string stays in its place and is passed over later.
    std::vector<std::string> html;
    for (size_t i = 0; i < items.size(); ++i)
        html.push_back(ApplyFlexImageSizing(items[i], styles[i],
            SerializeNodeWithInlineBlockFallback(items[i], AStyle, AStylesheet, AContentWidth)));

    std::string out;
    if (row) {
        out = "<table role=\"presentation\" style=\"width:100%;";
        // Under fixed layout the widths come from the cells' declarations and not from their
        // content, so a long text cannot push its column wider and is cut with an ellipsis
        // instead.
        if (ellipsis)
            out += "table-layout:fixed;";
        out += "border-collapse:collapse;border-spacing:0;\"><tr>";
        // A lone item needs no filler cells: the text-align of its cell expresses the
        // justification, and only its margins add cells.
        if (items.size() == 1) {
            const THtmlResolvedStyle& s = styles[0];
            std::string item = html[0];
            if (Trim(item).empty())
                return {};
            // The margins turn into spacer cells beside the item's cell; left on the item as well,
            // they would count twice.
            if (s.MarginLeft > 0 || s.MarginRight > 0)
                item = InsertStyleIntoFirstTag(item, "margin-left:0;margin-right:0;");
            std::string css = BuildFlexCellStyle(s, true, AStyle.FlexAlignItems);
            // Appended last, so the container's justification overrides the text-align that
            // BuildFlexCellStyle took from the item.
            if (IsCentringJustify(AStyle.FlexJustify))
                css += "text-align:center;";
            else if (AStyle.FlexJustify == mfjEnd)
                css += "text-align:right;";
            else
                css += "text-align:left;";
            // Must follow the zeroing of the margins above: the auto margins land later in the
            // same style attribute and therefore win. Images are also wrapped in a table and
            // tables get an align attribute, while other elements rely on the cell's text-align.
            if (IsCentringJustify(AStyle.FlexJustify)) {
                if (items[0]->IsTag("img"))
                    item = WrapImageInCenteredTable(items[0], s, InsertStyleIntoFirstTag(item, "margin-left:auto;margin-right:auto;"));
                else if (items[0]->IsTag("table"))
                    item = SetFirstTagAlign(InsertStyleIntoFirstTag(item, "margin-left:auto;margin-right:auto;"), "center");
            }
            return out + BuildMarginSpacerCell(s.MarginLeft) + "<td style=\"" + css + "\">" + item + "</td>"
                + BuildMarginSpacerCell(s.MarginRight) + "</tr></table>";
        }
        if (leading)
            out += FillerCell;
        for (size_t i = 0; i < items.size(); ++i) {
            const THtmlResolvedStyle& s = styles[i];
            std::string item = html[i];
            // An item that serialises to nothing gets neither a cell nor margins, and the gap
            // after it is skipped too.
            if (!Trim(item).empty()) {
                if (s.MarginLeft > 0 || s.MarginRight > 0)
                    item = InsertStyleIntoFirstTag(item, "margin-left:0;margin-right:0;");
                std::string css = BuildFlexCellStyle(s, true, AStyle.FlexAlignItems);
                // The estimate says the items fit side by side, so their text is kept from
                // wrapping when the table hands out the widths.
                if (fits)
                    css += "white-space:nowrap;";
                // In the fixed layout the items that must stay whole need a stated width, which
                // leaves the remainder to the ellipsis item. The margins come off because they
                // have their own cells: an estimate of 130.4 with margins of 10 on both sides
                // gives 110.4, rounded up to 111 so the text is not clipped.
                if (ellipsis && !IsEllipsisItem(s)) {
                    double width = std::ceil(static_cast<double>(EstimateFlexItemWidth(items[i], s, AStylesheet))
                        - std::max(0.0f, s.MarginLeft) - std::max(0.0f, s.MarginRight));
                    css += "width:" + FormatIntegerNumber(std::max(1.0, width)) + "px;";
                }
                out += BuildMarginSpacerCell(s.MarginLeft) + "<td style=\"" + css + "\">" + item + "</td>"
                    + BuildMarginSpacerCell(s.MarginRight);
            } else
                continue;
            if (i + 1 < items.size()) {
                out += gapCell;
                if (between)
                    out += FillerCell;
            }
        }
        return out + trailingCell + "</tr></table>";
    }
    // A column puts each item in a row of its own, with gaps and fillers as rows between them.
    // Margins stay on the items here, as there are no spacer cells at their sides.
    out = "<table role=\"presentation\" style=\"width:100%;border-collapse:collapse;border-spacing:0;\">";
    if (leading)
        out += std::string("<tr>") + FillerCell + "</tr>";
    for (size_t i = 0; i < items.size(); ++i) {
        if (Trim(html[i]).empty())
            continue;
        out += "<tr><td style=\"" + BuildFlexCellStyle(styles[i], false, AStyle.FlexAlignItems) + "\">" + html[i]
            + "</td></tr>";
        if (i + 1 < items.size()) {
            out += gapRow;
            if (between)
                out += std::string("<tr>") + FillerCell + "</tr>";
        }
    }
    if (trailing)
        out += std::string("<tr>") + FillerCell + "</tr>";
    return out + "</table>";
}

// Converts only when the visible children are nothing but cells. Blank text, comments and hidden
// elements are skipped; any other child ends the attempt with an empty string, so no content is
// dropped silently.
std::string BuildCssTableFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr || ANode->Kind != hnElement || AStyle.Display != mdTable || ANode->IsTag("table"))
        return {};
    struct TCell {
        const THtmlNode* Node;
        THtmlResolvedStyle Style;
    };
    std::vector<TCell> cells;
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind == hnText) {
            // Works on a copy in which non-breaking spaces, two bytes each in UTF-8, become plain
            // ones; text made of these alone then counts as blank.
            std::string text = child->Text;
            size_t at = 0;
            while ((at = text.find("\xC2\xA0", at)) != std::string::npos)
                text.replace(at, 2, " ");
            if (!Trim(text).empty())
                return {};
            continue;
        }
        if (child->Kind != hnElement)
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage);
        if (style.Display == mdHidden)
            continue;
        // The cell limit is tested before the cell is added, so the 33rd cell ends the conversion.
        if (style.Display != mdTableCell || cells.size() >= 32)
            return {};
        cells.push_back({ child, std::move(style) });
    }
    if (cells.size() < 2)
        return {};
    // The table is 100% wide, so the limits of the wrappers around it are copied onto it. The
    // narrowest one counts, 600 out of 640 and 600, and one ancestor with auto margins on both
    // sides is enough to centre it. The search ends with the body or html element, whose own style
    // is still considered.
    float maxWidth = 0;
    bool centred = false;
    for (const THtmlNode* node = ANode->Parent; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        // Each ancestor is resolved against the default style and not its real parent, so what is
        // read comes from the element itself and not by inheritance.
        const THtmlResolvedStyle& style
            = ResolveElementStyleRef(node, DefaultResolvedStyle(), AStylesheet, styleStorage);
        if (style.MaxWidthPx > 0 && (maxWidth <= 0 || style.MaxWidthPx < maxWidth))
            maxWidth = style.MaxWidthPx;
        centred = centred || (style.MarginLeftAuto && style.MarginRightAuto);
        if (node->IsTag("body") || node->IsTag("html"))
            break;
    }
    std::string out = "<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"width:100%;border-spacing:0;";
    if (maxWidth > 0)
        out += "max-width:" + Fraction(maxWidth, 2) + "px;";
    if (centred)
        out += "margin-left:auto;margin-right:auto;";
    if (AStyle.TableLayoutFixed)
        out += "table-layout:fixed;";
    out += AStyle.BorderCollapse ? "border-collapse:collapse;" : "border-collapse:separate;";
    out += "\"><tbody><tr>";
    for (const TCell& cell : cells) {
        out += "<td";
        // The td takes the place of the original element and so inherits its attributes. The style
        // is held back because it is extended and written once below; an HTML parser would ignore
        // a second style attribute.
        for (const THtmlAttribute& attribute : cell.Node->Attributes) {
            if (Velmora::Core::AsciiEqualsIgnoreCase(attribute.Name, "style"))
                continue;
            out += " " + attribute.Name + "=\"" + EscapeHtmlAttributeValue(attribute.Value) + "\"";
        }
        std::string css = cell.Node->Attr("style");
        if (!css.empty() && css.back() != ';')
            css += ';';
        // Follows the cell's own declarations, so that the resolved width and vertical alignment
        // win over them. Unlike in BuildFlexCellStyle, a percentage is preferred to a px width
        // here.
        css += "display:table-cell;";
        if (cell.Style.WidthPercent > 0)
            css += "width:" + Fraction(cell.Style.WidthPercent, 2) + "%;";
        else if (cell.Style.WidthPx > 0)
            css += "width:" + Fraction(cell.Style.WidthPx, 2) + "px;";
        css += cell.Style.VerticalAlign == mvaMiddle ? "vertical-align:middle;"
            : cell.Style.VerticalAlign == mvaBottom  ? "vertical-align:bottom;"
                                                     : "vertical-align:top;";
        // Only the children are serialised, as the td already stands for the cell element; its
        // style is passed along as their parent style.
        out += " style=\"" + EscapeHtmlAttributeValue(css) + "\">"
            + SerializeChildrenMergingEmptyLinks(cell.Node, cell.Style, AStylesheet) + "</td>";
    }
    return out + "</tr></tbody></table>";
}

// Returns the content of the node and not its own tag. An empty result means that no direct child
// could be converted, and flex containers deeper down are not searched for here.
std::string BuildChildrenHtmlWithFlexTables(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth)
{
    if (ANode == nullptr)
        return {};
    // The flex children first: without one that converts there is no result, and the
    // other children need not be serialised.
    const int count = ANode->Children.Count();
    // Both lists are indexed by child position, which lets the second pass restore the document
    // order.
    std::vector<std::string> tables(static_cast<size_t>(count));
    std::vector<bool> hidden(static_cast<size_t>(count), false);
    bool converted = false;
    for (int i = 0; i < count; ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement)
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage);
        if (style.Display == mdHidden)
            hidden[i] = true;
        else if (style.IsFlexContainer) {
            tables[i] = BuildFlexContainerTableHtml(child, style, AStylesheet, AContentWidth);
            converted = converted || !tables[i].empty();
        }
    }
    if (!converted)
        return {};
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (hidden[i])
            continue;
        // An empty entry stands for text, ordinary elements and flex containers that could not be
        // converted alike; all of them are serialised the usual way.
        out += !tables[i].empty()
            ? tables[i]
            : SerializeNodeWithInlineBlockFallback(ANode->Children[i], AStyle, AStylesheet, AContentWidth);
    }
    return TrimCopy(out);
}

}
