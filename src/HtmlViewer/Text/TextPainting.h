#pragma once

// Text painting: the text of one layout token on a canvas, whole or by shaping runs in
// visual order; letter-spaced text cluster by cluster; emoji as images between text
// pieces; the strike-through line. Also two token services outside painting: the
// tokens of a table cell's runs, and the coalescing of neighbouring tokens into longer
// ones for the export text of table cells. Texts are UTF-8.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/LayoutRuns.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/TextMeasurement.h"

#include <string_view>
#include <vector>

namespace HtmlViewer {

void DrawLayoutTokenText(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken);
// The token's text as if its rectangle were ARect (the token painted at another place
// without a moved copy of it).
void DrawLayoutTokenText(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken, const TRectF& ARect);
void DrawStyledText(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
    bool AStrikeThrough, THtmlTextDirectionKind ADirection);
// True when the text held an emoji and has been drawn.
bool DrawTextWithEmoji(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText, float AFontSize,
    THtmlFontStyles AStyles, const std::string& AFontFamily, float ALetterSpacing, TAlphaColor AColor,
    THtmlTextDirectionKind ADirection);
void DrawStrikeThroughLine(IHtmlCanvas& ACanvas, const TRectF& ARect, TAlphaColor AColor, float AFontSize);
TRectF ComputeTokenTextBounds(const THtmlTextLayoutToken& AToken);
TRectF ComputeTokenTextBounds(const THtmlTextLayoutToken& AToken, const TRectF& ARect);
// Indexes of the runs in visual order (UAX #9 rule L2 over run levels).
std::vector<int> ShapingRunVisualOrder(const std::vector<THtmlTextShapingRun>& ARuns,
    THtmlTextDirectionKind ABaseDirection);

std::vector<THtmlTextLayoutToken> BuildTableCellParagraphTokens(IHtmlTextLayoutMetrics* AMetrics,
    const THtmlLayoutCell& ACell, const TRectF& ARect, float& AContentHeight);
float GetCellOverflowClipHeight(const THtmlLayoutCell& ACell, float AHeight);

// Empty or only spaces, tabs and line breaks: a font family or image key that names nothing.
bool IsBlankName(std::string_view AText);

// The measurement cache painting uses: one per thread, bounded (emptied when full), so
// a repaint of the same text measures nothing again.
IHtmlTextMeasureCache* PaintingMeasureCache();

bool CanCoalesceTextTokens(const THtmlTextLayoutToken& APrevious, const THtmlTextLayoutToken& ANext);
std::vector<THtmlTextLayoutToken> CoalesceTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens);

}
