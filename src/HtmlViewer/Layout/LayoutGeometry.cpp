/*
 * Pure arithmetic and text mapping that keeps no state between calls. Border widths build up from
 * one side: the horizontal and vertical sums add two sides, and the chrome sum takes the finished
 * border width as an argument. Percentage paddings are turned into pixels in place on a block or
 * cell, so chrome or content boxes computed from its paddings are complete only after that step.
 * The text transform stands apart and returns a new string.
 */
#include "HtmlViewer/Layout/LayoutGeometry.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

namespace {

    template <typename TBox>
    void ResolvePaddings(TBox& ABox, float ABaseWidth)
    {
        ABox.PaddingLeft = ResolvePercentPadding(ABox.PaddingLeft, ABox.PaddingLeftPercent, ABaseWidth);
        ABox.PaddingTop = ResolvePercentPadding(ABox.PaddingTop, ABox.PaddingTopPercent, ABaseWidth);
        ABox.PaddingRight = ResolvePercentPadding(ABox.PaddingRight, ABox.PaddingRightPercent, ABaseWidth);
        ABox.PaddingBottom = ResolvePercentPadding(ABox.PaddingBottom, ABox.PaddingBottomPercent, ABaseWidth);
        // Cleared only after all four sides are computed, because the pixel fields now include the
        // share: 4 px plus 10% of 200 gives 24, and a second pass gives 24 again.
        ABox.PaddingLeftPercent = ABox.PaddingTopPercent = ABox.PaddingRightPercent = ABox.PaddingBottomPercent = 0;
    }

    bool IsCapitalizeBoundary(char c)
    {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '(' || c == '-' || c == '/' || c == '[';
    }

}

float BorderSideWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth,
    THtmlBorderEdge ASide)
{
    // ASide is used both as a bit in the edge set and as an index into the widths, so a width
    // stored for a switched-off side has no effect.
    if ((AEdges & BorderEdgeBit(ASide)) == 0)
        return 0;
    const float own = ASideWidths[static_cast<size_t>(ASide)];
    return std::max(0.0f, own > 0 ? own : ABorderWidth);
}

float HorizontalBorderWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth)
{
    return static_cast<float>(double(BorderSideWidth(AEdges, ASideWidths, ABorderWidth, hbeLeft))
        + BorderSideWidth(AEdges, ASideWidths, ABorderWidth, hbeRight));
}

float VerticalBorderWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth)
{
    return static_cast<float>(double(BorderSideWidth(AEdges, ASideWidths, ABorderWidth, hbeTop))
        + BorderSideWidth(AEdges, ASideWidths, ABorderWidth, hbeBottom));
}

float ComputeHorizontalChromeWidth(float APaddingLeft, float APaddingRight, float AHorizontalBorder)
{
    double chrome = std::max(0.0, double(APaddingLeft)) + std::max(0.0, double(APaddingRight))
        + std::max(0.0, double(AHorizontalBorder));
    return static_cast<float>(chrome);
}

void AddChromeToContentWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, float APaddingLeft,
    float APaddingRight, float AHorizontalBorder, THtmlBoxSizingKind ABoxSizing)
{
    // Border-box widths already include the chrome. The sizing kind is not changed here, so a
    // second call for the same content-box widths would add it twice.
    if (ABoxSizing == mbxBorderBox)
        return;
    double chrome = ComputeHorizontalChromeWidth(APaddingLeft, APaddingRight, AHorizontalBorder);
    if (chrome <= 0)
        return;
    // A width of 0 or less stays as it is and does not become a constraint: with chrome 22, a
    // width of 100 becomes 122 while a maximum of 0 stays 0.
    for (float* width : { &AMinWidthPx, &AWidthPx, &AMaxWidthPx })
        if (*width > 0)
            *width = static_cast<float>(*width + chrome);
}

float ResolvePercentPadding(float APaddingPx, float APaddingPercent, float ABaseWidth)
{
    // With 0 as the first argument, std::max also returns 0 for a value that is not a number.
    return static_cast<float>(std::max(0.0, double(APaddingPx))
        + std::max(0.0, double(ABaseWidth)) * std::max(0.0, double(APaddingPercent)) * 0.01);
}

void ResolveCellPercentPadding(THtmlLayoutCell& ACell, float ABaseWidth)
{
    ResolvePaddings(ACell, ABaseWidth);
}

void ResolveBlockPercentPadding(THtmlLayoutBlock& ABlock, float ABaseWidth)
{
    ResolvePaddings(ABlock, ABaseWidth);
}

bool BlockPaddingNeedsResolving(const THtmlLayoutBlock& ABlock)
{
    // The negated comparisons are also true for a value that is not a number, which a plain "< 0"
    // would miss.
    return ABlock.PaddingLeftPercent != 0 || ABlock.PaddingTopPercent != 0 || ABlock.PaddingRightPercent != 0
        || ABlock.PaddingBottomPercent != 0 || !(ABlock.PaddingLeft >= 0) || !(ABlock.PaddingTop >= 0)
        || !(ABlock.PaddingRight >= 0) || !(ABlock.PaddingBottom >= 0);
}

std::string ApplyTextTransform(std::string_view AText, THtmlTextTransformKind AKind)
{
    std::string text(AText);
    switch (AKind) {
    case mttUppercase:
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 32);
        break;
    case mttLowercase:
        text = Velmora::Core::AsciiLowerCase(text);
        break;
    case mttCapitalize: {
        // Lower-cased first, so capitals inside a word are lost: "hELLO wORLD" becomes "Hello
        // World".
        text = Velmora::Core::AsciiLowerCase(text);
        bool atBoundary = true;
        for (char& c : text) {
            // Plain char may be signed, and then no byte would compare as 0x80 or more.
            unsigned char byte = static_cast<unsigned char>(c);
            if (byte >= 0x80) {
                // Any character beyond ASCII ends the chance of the word: letters and
                // digits consume the boundary, the Latin-1 signs are no boundary and
                // nothing above U+00FF is one. Continuation bytes change nothing more.
                atBoundary = false;
                continue;
            }
            // A digit uses up the word start, so "3d" stays "3d", and other punctuation clears it,
            // so "a.b" becomes "A.b".
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                if (atBoundary && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 32);
                atBoundary = false;
            } else
                atBoundary = IsCapitalizeBoundary(c);
        }
        break;
    }
    default:
        break;
    }
    return text;
}

}
