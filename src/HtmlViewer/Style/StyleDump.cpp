/*
 * Turns the fields of a resolved style into CSS text, one property per call, without changing the
 * style. StyleDumpProperties supplies the names, and ComputedCssValue finds the branch for a name
 * by string comparison. Both build the names of the box sides through SideName, so the two
 * spellings agree. A name added to the list also needs a branch in ComputedCssValue, or its value
 * comes out empty. Lengths, percentages and alpha values all pass through Number, which gives them
 * one format.
 */
#include "HtmlViewer/Style/StyleDump.h"

#include <cmath>
#include <cstdio>

namespace HtmlViewer {

namespace {

    std::string Number(double AValue)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.3f", AValue);
        std::string text = buffer;
        // The zeros go before the point, and the point ends the loop, so 100 becomes "100.000",
        // "100." and then "100" with its own zeros intact; 12.5 stays "12.5".
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        // A tiny negative such as -0.0004 rounds to "-0.000" and is stripped to "-0".
        return text == "-0" ? "0" : text;
    }

    std::string Px(float AValue)
    {
        return Number(AValue) + "px";
    }

    // ASide must be 0 to 3, as it is not checked. The order also fixes the meaning of the
    // BorderEdges bits and of the per-side array indexes in ComputedCssValue.
    const char* SideName(int ASide)
    {
        static const char* Names[] = { "top", "right", "bottom", "left" };
        return Names[ASide];
    }

    std::string DisplayText(const THtmlResolvedStyle& s)
    {
        switch (s.Display) {
        case mdInline:
            return "inline";
        case mdBlock:
            // The flex and grid flags count only for mdBlock, and flex wins when both are set.
            if (s.IsFlexContainer)
                return s.IsInlineBlock ? "inline-flex" : "flex";
            if (s.IsGridContainer)
                return s.IsInlineBlock ? "inline-grid" : "grid";
            return s.IsInlineBlock ? "inline-block" : "block";
        case mdListItem:
            return "list-item";
        case mdTable:
            return "table";
        case mdTableRow:
            return "table-row";
        case mdTableCell:
            return "table-cell";
        case mdImage:
            return s.ReplacedIsBlock ? "block" : "inline";
        case mdButton:
            return "inline-block";
        case mdRule:
            return "block";
        case mdHidden:
            return "none";
        }
        return "inline";
    }

    // A positive percentage wins over pixels. A null AAuto marks a property without an automatic
    // value: with both numbers 0, width gives "auto" but padding gives "0px".
    std::string LengthOrPercent(float APx, float APercent, const char* AAuto)
    {
        if (APercent > 0)
            return Number(APercent) + "%";
        if (APx > 0 || AAuto == nullptr)
            return Px(APx);
        return AAuto;
    }

}

// Reads the colour as alpha, red, green, blue from the high byte down. Alpha is rounded to two
// decimals: 0x80FF0000 has alpha 128, 128 / 255 is about 0.502, and the result is "rgba(255, 0, 0,
// 0.5)".
std::string CssColorText(TAlphaColor AColor)
{
    unsigned a = AColor >> 24;
    unsigned r = (AColor >> 16) & 0xFF;
    unsigned g = (AColor >> 8) & 0xFF;
    unsigned b = AColor & 0xFF;
    char buffer[64];
    if (a == 255)
        std::snprintf(buffer, sizeof buffer, "rgb(%u, %u, %u)", r, g, b);
    else
        std::snprintf(buffer, sizeof buffer, "rgba(%u, %u, %u, %s)", r, g, b,
            Number(std::round(a / 255.0 * 100) / 100).c_str());
    return buffer;
}

const std::vector<std::string>& StyleDumpProperties()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::string> properties = [] {
        std::vector<std::string> list = { "display", "color", "background-color", "font-family", "font-size",
            "font-weight", "font-style", "line-height", "text-align", "text-decoration-line", "width", "height" };
        for (const char* box : { "margin", "padding" })
            for (int side = 0; side < 4; ++side)
                list.push_back(std::string(box) + "-" + SideName(side));
        for (const char* part : { "width", "style", "color" })
            for (int side = 0; side < 4; ++side)
                list.push_back(std::string("border-") + SideName(side) + "-" + part);
        list.insert(list.end(), { "vertical-align", "white-space", "visibility" });
        return list;
    }();
    return properties;
}

std::string ComputedCssValue(const THtmlResolvedStyle& AStyle, std::string_view AProperty)
{
    const THtmlResolvedStyle& s = AStyle;
    std::string p(AProperty);
    if (p == "display")
        return DisplayText(s);
    if (p == "color")
        return CssColorText(s.FontColor);
    if (p == "background-color")
        return CssColorText(s.BackgroundColor);
    if (p == "font-family")
        return s.FontFamily;
    if (p == "font-size")
        return Px(s.FontSize);
    if (p == "font-weight")
        return s.Bold ? "700" : "400";
    if (p == "font-style")
        return s.Italic ? "italic" : "normal";
    if (p == "line-height")
        return s.LineHeight > 0 ? Px(s.LineHeight) : "normal";
    if (p == "text-align") {
        // Indexed by the enum value, so this order must follow the enum's; the same holds for
        // vertical-align below.
        static const char* Names[] = { "start", "left", "center", "right", "justify" };
        return Names[s.TextAlign];
    }
    if (p == "text-decoration-line") {
        if (s.Underline && s.StrikeThrough)
            return "underline line-through";
        return s.Underline ? "underline" : s.StrikeThrough ? "line-through" : "none";
    }
    if (p == "width")
        return LengthOrPercent(s.WidthPx, s.WidthPercent, "auto");
    if (p == "height")
        return s.HeightPx > 0 ? Px(s.HeightPx) : "auto";
    if (p == "vertical-align") {
        static const char* Names[] = { "top", "middle", "bottom" };
        return Names[s.VerticalAlign];
    }
    if (p == "white-space") {
        // The combination is tested first, since either flag alone gives a different keyword.
        if (s.PreserveWhitespace && s.NoWrapText)
            return "pre";
        if (s.PreserveWhitespace)
            return "pre-wrap";
        if (s.PreserveLineBreaks)
            return "pre-line";
        return s.NoWrapText ? "nowrap" : "normal";
    }
    if (p == "visibility")
        return s.VisibilityHidden ? "hidden" : "visible";
    for (int side = 0; side < 4; ++side) {
        std::string name = SideName(side);
        if (p == "margin-" + name) {
            // Listed in SideName order, which differs from the order in which the style declares
            // its margins.
            const float margins[] = { s.MarginTop, s.MarginRight, s.MarginBottom, s.MarginLeft };
            if ((side == 1 && s.MarginRightAuto) || (side == 3 && s.MarginLeftAuto))
                return "auto";
            return Px(margins[side]);
        }
        if (p == "padding-" + name) {
            const float px[] = { s.PaddingTop, s.PaddingRight, s.PaddingBottom, s.PaddingLeft };
            const float percent[] = { s.PaddingTopPercent, s.PaddingRightPercent, s.PaddingBottomPercent,
                s.PaddingLeftPercent };
            return LengthOrPercent(px[side], percent[side], nullptr);
        }
        // Bit 0 is top and bit 3 is left, so a BorderEdges of 5 means top and bottom.
        bool present = (s.BorderEdges & (1u << side)) != 0;
        if (p == "border-" + name + "-width")
            {
            float width = s.BorderSideWidths[static_cast<size_t>(side)];
            // A side without its own width takes the shared BorderWidth; an absent edge reports
            // 0px whatever widths are stored.
            return Px(present ? (width > 0 ? width : s.BorderWidth) : 0);
        }
        if (p == "border-" + name + "-style")
            return present ? (s.BorderDashed ? "dashed" : "solid") : "none";
        // Unlike width and style, the colour is reported even when the edge is absent.
        if (p == "border-" + name + "-color")
            return CssColorText(s.BorderSideColors[static_cast<size_t>(side)]);
    }
    return {};
}

}
