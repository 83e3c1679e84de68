#pragma once

// Box arithmetic of layout blocks and cells, and the CSS text-transform of a run's
// text. Sums and products are formed in double precision and stored as float.

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

struct THtmlLayoutBlock;
struct THtmlLayoutCell;

// Both paddings and the border twice (left and right), each at least 0.
float ComputeHorizontalChromeWidth(float APaddingLeft, float APaddingRight, float ABorderWidth);
// For content-box sizing, adds the horizontal chrome to every positive width, so the
// widths become border-box.
void AddChromeToContentWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, float APaddingLeft,
    float APaddingRight, float ABorderWidth, THtmlBoxSizingKind ABoxSizing);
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
