#pragma once

// Wrappers that newsletter templates put around almost every piece of content: one-cell
// tables, one-column tables and plain div or center elements that only hold a table.
// Laid out literally each costs a nested box; these tests tell when the wrapper can be
// dropped and its content laid out directly, and how the wrapper's style then carries
// over to the content it wrapped. (TryCollapseSingleCellTable, IsTransparentWrapper and
// HasColumnLayoutMarker are declared with the walk's rules in WalkRules.h.)

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

// The inner (cell) style completed from the outer (wrapper) style: backgrounds, borders,
// paddings and widths the inner one lacks, margins and transforms summed, opacities
// multiplied.
THtmlResolvedStyle MergeWrapperStyle(const THtmlResolvedStyle& AOuter, const THtmlResolvedStyle& AInner);
// A one-cell template wrapper table, the cell and its style.
bool IsSingleCellWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& ACellStyle);
// A one-column presentation table that wraps a section.
bool IsSingleColumnWrapperTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet);
// A framed, centred column of articles (rows with boxes, paragraphs, a background),
// which stays a table.
bool IsFramedArticleColumn(const THtmlNode* ATable);
// A centred, sized block around pictures or a few links.
bool IsCenteredMediaBlockTable(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet);
// Only thin wrappers (at most four center or single-child div steps) separate the table
// from body.
bool IsNearBodyTable(const THtmlNode* ATable);
bool HasSingleTableChild(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet);
bool HasBoxChromeMarkup(const THtmlNode* AElement);
// 0, 1 or 2 (more than one) meaningful children.
int CountMeaningfulChildren(const THtmlNode* AElement);
// A text child that is not blank.
bool HasNonBlankTextChild(const THtmlNode* AElement);

}
