#pragma once

// The viewer's text selection over the list of selectable tokens (one per painted
// text or object piece, in paint order): validity, hit testing, the selected plain
// text, highlight rectangles, the caret rectangle, token positions to document
// positions (node id plus text offset) and back, the inline-format state of a
// selection, the resize handles of a selected image, and the joining of typed UTF-16
// units. Every operation is a free function over the tokens and the selection the
// caller owns. Token texts are UTF-8; every offset counts UTF-16 units and moves by
// grapheme clusters.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/SelectableTokenList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct THtmlTextSelectionPoint {
    int32_t TokenIndex = -1; // -1 = no point
    int32_t TextOffset = 0;
    bool operator==(const THtmlTextSelectionPoint&) const = default;
};

struct THtmlTextSelection {
    THtmlTextSelectionPoint Anchor; // where the selection began
    THtmlTextSelectionPoint Active; // the moving end, where the caret is
    bool operator==(const THtmlTextSelection&) const = default;
};

struct THtmlTextSourceRange {
    uint64_t StartNodeId = 0;
    int32_t StartTextOffset = 0;
    uint64_t EndNodeId = 0;
    int32_t EndTextOffset = 0;
    bool operator==(const THtmlTextSourceRange&) const = default;
};

enum THtmlImageResizeHandle : uint8_t {
    hirhNone,
    hirhTopLeft,
    hirhTop,
    hirhTopRight,
    hirhRight,
    hirhBottomRight,
    hirhBottom,
    hirhBottomLeft,
    hirhLeft
};

using THtmlSelectableTextTokens = THtmlSelectableTextTokenList;

THtmlTextSelectionPoint NoTextSelectionPoint();
bool IsTextSelectionValid(const THtmlTextSelection& ASelection, int32_t ATokenCount);
bool IsTextSelectionCollapsed(const THtmlTextSelection& ASelection);
int CompareSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B);
void OrderSelectionPoints(const THtmlTextSelection& ASelection, THtmlTextSelectionPoint& AStart,
    THtmlTextSelectionPoint& AEnd);

bool TryHitTestTextPoint(const THtmlSelectableTextTokens& ATokens, TPointF APoint, THtmlTextSelectionPoint& AResult);
bool TryHitTestTextPointOnLine(const THtmlSelectableTextTokens& ATokens, TPointF APoint,
    THtmlTextSelectionPoint& AResult);

// CR LF between lines and blocks; editor placeholders are left out.
std::string GetSelectionText(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection);
std::vector<TRectF> GetTextSelectionRects(const THtmlSelectableTextTokens& ATokens,
    const THtmlTextSelection& ASelection);
bool SelectionContainsPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TPointF APoint);
bool TryGetCaretRect(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, TRectF& ARect);

bool TryGetSelectionSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    THtmlTextSourceRange& ARange);
bool TrySelectionFromSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSourceRange& ARange,
    THtmlTextSelection& ASelection);

// AFormat: 0 bold, 1 italic, 2 underline, 3 strike-through.
bool QuerySelectionInlineFormat(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    int AFormat, bool& AAny, bool& AAll);
bool QuerySelectionFontFamily(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    std::string& AFamily, bool& AMixed);
bool QuerySelectionFontSize(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    float& ASize, bool& AMixed);
bool QuerySelectionFontColor(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TAlphaColor& AColor, bool& AMixed);
bool QuerySelectionBackgroundColor(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TAlphaColor& AColor, bool& AMixed);

bool TryGetSelectedImageToken(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    uint64_t& ANodeId, TRectF& ARect);
TPointF GetResizeHandlePoint(const TRectF& ARect, THtmlImageResizeHandle AHandle);
bool HitTestResizeHandle(const TRectF& ARect, TPointF APoint, THtmlImageResizeHandle& AHandle);
bool ResizeRectByHandle(const TRectF& ARect, THtmlImageResizeHandle AHandle, TPointF APoint, TRectF& AResult);

// Joins typed UTF-16 units: a high surrogate waits in APendingHigh for its low half
// (false, empty text); AText is UTF-8. A unit that cannot pair gives U+FFFD; a second
// high surrogate becomes the new pending unit, so no lone surrogate reaches the text.
bool CombineUtf16InputChar(char16_t AUnit, char16_t& APendingHigh, std::string& AText);

// Building blocks shared with caret movement. Offsets are UTF-16 units.
int32_t TextUnitLength(std::string_view AText);
struct TGraphemeSpan {
    std::string_view Text;
    int32_t Start = 0;
    int32_t End = 0;
};
std::vector<TGraphemeSpan> SplitGraphemeSpans(std::string_view AText);
int32_t PreviousGraphemeOffset(std::string_view AText, int32_t AOffset);
int32_t NextGraphemeOffset(std::string_view AText, int32_t AOffset);
int32_t NearestGraphemeOffset(std::string_view AText, int32_t AOffset);
int32_t TokenOffsetAtX(const THtmlSelectableTextToken& AToken, float AX);
float SelectionPointCaretX(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint);
bool TokenStartsNewLine(const THtmlSelectableTextToken& AToken, const THtmlSelectableTextToken& ANext);
bool TryMapTokenOffsetToSource(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset);
// AFromToken: no token of ANodeId stands before it (a node's first token, when known).
bool TryFindSelectionPointForSource(const THtmlSelectableTextTokens& ATokens, uint64_t ANodeId, int32_t ASourceOffset,
    bool APreferNext, THtmlTextSelectionPoint& APoint, size_t AFromToken = 0);
bool IsTokenCoveredBySelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    int32_t AIndex, const THtmlTextSelectionPoint& AStart, const THtmlTextSelectionPoint& AEnd);

}
