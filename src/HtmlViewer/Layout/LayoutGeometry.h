#pragma once

// Box arithmetic of layout blocks and cells, and the CSS text-transform of a run's
// text. Sums and products are formed in double precision and stored as float.

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

struct THtmlLayoutBlock;
struct THtmlLayoutCell;

// The width of one side of a border: the side's own width where its edge is on (the
// common width where the side has none of its own), 0 where the edge is off. A border
// on the top or bottom alone takes no room across the box.
float BorderSideWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth,
    THtmlBorderEdge ASide);
// The left and the right side together.
float HorizontalBorderWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth);
// The top and the bottom side together.
float VerticalBorderWidth(THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths, float ABorderWidth);

// The same for any record with the border fields of a style (a style, a block, a cell).
template <typename TBox>
float BorderSideOf(const TBox& ABox, THtmlBorderEdge ASide)
{
    return BorderSideWidth(ABox.BorderEdges, ABox.BorderSideWidths, ABox.BorderWidth, ASide);
}
template <typename TBox>
float HorizontalBorderOf(const TBox& ABox)
{
    return HorizontalBorderWidth(ABox.BorderEdges, ABox.BorderSideWidths, ABox.BorderWidth);
}
template <typename TBox>
float VerticalBorderOf(const TBox& ABox)
{
    return VerticalBorderWidth(ABox.BorderEdges, ABox.BorderSideWidths, ABox.BorderWidth);
}

// Both paddings and the left and right borders together, each at least 0.
float ComputeHorizontalChromeWidth(float APaddingLeft, float APaddingRight, float AHorizontalBorder);
// The horizontal chrome of a record with paddings and border fields.
template <typename TBox>
float HorizontalChromeOf(const TBox& ABox)
{
    return ComputeHorizontalChromeWidth(ABox.PaddingLeft, ABox.PaddingRight, HorizontalBorderOf(ABox));
}
// For content-box sizing, adds the horizontal chrome to every positive width, so the
// widths become border-box.
void AddChromeToContentWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, float APaddingLeft,
    float APaddingRight, float AHorizontalBorder, THtmlBoxSizingKind ABoxSizing);
// max(0, px) + max(0, base) * max(0, percent) / 100.
float ResolvePercentPadding(float APaddingPx, float APaddingPercent, float ABaseWidth);
// All four paddings against the containing width (vertical ones too, as in CSS); the
// percentages are cleared, so resolving again adds nothing.
void ResolveCellPercentPadding(THtmlLayoutCell& ACell, float ABaseWidth);
void ResolveBlockPercentPadding(THtmlLayoutBlock& ABlock, float ABaseWidth);
// Whether resolving the block's paddings would change it (a percent set, or a padding
// that is negative or not a number, which resolving clamps to 0).
bool BlockPaddingNeedsResolving(const THtmlLayoutBlock& ABlock);

// ASCII case mapping only. Capitalize upper-cases an ASCII letter that starts a word;
// a word starts after tab, line feed, carriage return, blank, "(", "-", "/" or "[" (and
// at the start), and any letter or digit, ASCII or not, ends the chance.
std::string ApplyTextTransform(std::string_view AText, THtmlTextTransformKind AKind);

}
