/*
 * Turns points on screen into token and UTF-16 offsets, and selections into text, highlight
 * rectangles, formatting answers and source ranges, for a list of laid-out HTML text tokens. A hit
 * test yields a selection point, and the selection functions first check the token indices, then
 * put anchor and active point in order and walk the tokens between them. Source ranges carry a
 * selection across a relayout, since token indices change while node ids and source offsets can be
 * looked up again. Nothing is kept between calls: the one piece of running state, a pending high
 * surrogate, belongs to the caller. The image functions at the end work on plain rectangles and
 * take no tokens.
 */
#include "HtmlViewer/Text/Selection.h"

#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace HtmlViewer {

namespace {

constexpr std::string_view CrLf = "\r\n";

// 0 and the end of every grapheme cluster, in UTF-16 units.
std::vector<int32_t> GraphemeBoundaries(std::string_view text)
{
    // The leading 0 gives even an empty text one boundary, so the offset searches below have a
    // start position to fall back on.
    std::vector<int32_t> boundaries { 0 };
    for (const TGraphemeSpan& span : SplitGraphemeSpans(text))
        boundaries.push_back(span.End);
    return boundaries;
}

// Lets GetSelectionText ask for a line break for several reasons at the same place and still write
// one.
bool EndsWithCrLf(const std::string& text)
{
    return text.size() >= 2 && std::string_view(text).substr(text.size() - 2) == CrLf;
}

// Selection offsets count UTF-16 units while the text is UTF-8, so both ends are converted before
// slicing. In "a€b" the units 1 to 2 are the bytes 1 to 4. Testing end > begin first also keeps
// the unsigned subtraction from wrapping.
std::string_view UnitSlice(std::string_view text, int32_t from, int32_t to)
{
    const size_t begin = Utf16UnitsToBytes(text, static_cast<size_t>(from));
    const size_t end = Utf16UnitsToBytes(text, static_cast<size_t>(to));
    return end > begin ? text.substr(begin, end - begin) : std::string_view();
}

float AxisDistance(float value, float low, float high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the edge
// shared by two adjacent tokens hits just one of them.
bool Contains(const TRectF& rect, TPointF point)
{
    return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top && point.Y < rect.Bottom;
}

// From and to of a token inside the ordered selection; AClamp clamps to the text.
void TokenSpan(const THtmlSelectableTextToken& token, int32_t index, const THtmlTextSelectionPoint& start,
    const THtmlTextSelectionPoint& end, bool clamp, int32_t& from, int32_t& to)
{
    const int32_t length = TextUnitLength(token.Text);
    // Only the first and last token are cut by the selection; those between count in full. From
    // token 2 offset 3 to token 4 offset 1, token 2 gives 3 to its length, token 3 gives 0 to its
    // length and token 4 gives 0 to 1.
    from = index == start.TokenIndex ? start.TextOffset : 0;
    to = index == end.TokenIndex ? end.TextOffset : length;
    if (clamp) {
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
    }
}

// A node id of 0 means the token has no place in the source. In that case source is left
// untouched, so callers may read it only after a true result.
bool PointMaps(const THtmlSelectableTextToken& token, int32_t offset, int32_t& source)
{
    return token.SourceNodeId != 0 && TryMapTokenOffsetToSource(token, offset, source);
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the tokens covered by a valid selection with the given visitor.
template <typename TVisit>
bool VisitCovered(const THtmlSelectableTextTokens& tokens, const THtmlTextSelection& selection, TVisit visit)
{
    if (!IsTextSelectionValid(selection, static_cast<int32_t>(tokens.size())))
        return false;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(selection, start, end);
    // Doubles as the "first token" flag for the visitor and as the result: false means that the
    // selection was invalid or that no token in it was covered.
    bool any = false;
    for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
        if (!IsTokenCoveredBySelection(tokens, selection, i, start, end))
            continue;
        visit(tokens[static_cast<size_t>(i)], !any);
        any = true;
    }
    return any;
}

template <typename TValue, typename TGet, typename TDiffers>
bool QueryValue(const THtmlSelectableTextTokens& tokens, const THtmlTextSelection& selection, TValue& value,
    bool& mixed, TGet get, TDiffers differs)
{
    // Reset before the walk, so a false result leaves a default value and mixed false. Later
    // tokens are compared with the first covered one, not with their neighbour, so small steps
    // within a tolerance cannot add up unnoticed.
    value = TValue {};
    mixed = false;
    return VisitCovered(tokens, selection, [&](const THtmlSelectableTextToken& token, bool first) {
        if (first)
            value = get(token);
        else if (differs(value, get(token)))
            mixed = true;
    });
}

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text has to leave here, because substr throws when it starts at npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}

// Start and end are running UTF-16 totals, so each span begins where the one before ended. An "a",
// an emoji of two units and a "b" give 0-1, 1-3 and 3-4. The loop relies on ReadGraphemeCluster to
// advance index; an empty cluster ends it.
std::vector<TGraphemeSpan> SplitGraphemeSpans(std::string_view AText)
{
    std::vector<TGraphemeSpan> spans;
    size_t index = 0;
    int32_t units = 0;
    while (index < AText.size()) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            break;
        const int32_t length = static_cast<int32_t>(Utf16Length(cluster));
        spans.push_back(TGraphemeSpan { cluster, units, units + length });
        units += length;
    }
    return spans;
}

int32_t TextUnitLength(std::string_view AText)
{
    return static_cast<int32_t>(Utf16Length(AText));
}

// Finds the last boundary strictly before the offset. With boundaries 0, 1, 3 and 4, offset 3
// gives 1, offset 2 inside the cluster also gives 1, and offset 0 stays 0.
int32_t PreviousGraphemeOffset(std::string_view AText, int32_t AOffset)
{
    int32_t result = 0;
    for (int32_t boundary : GraphemeBoundaries(AText)) {
        if (boundary >= AOffset)
            break;
        result = boundary;
    }
    return result;
}

// Finds the first boundary strictly after the offset, so offset 1 gives 3 with boundaries 0, 1, 3
// and 4. At or past the last boundary the result is the text length.
int32_t NextGraphemeOffset(std::string_view AText, int32_t AOffset)
{
    for (int32_t boundary : GraphemeBoundaries(AText))
        if (boundary > AOffset)
            return boundary;
    return TextUnitLength(AText);
}

// Keeps a caret from landing inside a cluster. An offset that is already a boundary is returned as
// it is; otherwise the nearer neighbour wins, and a tie goes to the lower one: offset 2 between 1
// and 3 gives 1.
int32_t NearestGraphemeOffset(std::string_view AText, int32_t AOffset)
{
    const std::vector<int32_t> boundaries = GraphemeBoundaries(AText);
    int32_t below = -1;
    int32_t above = -1;
    for (int32_t boundary : boundaries) {
        if (boundary == AOffset)
            return AOffset;
        if (boundary < AOffset)
            below = boundary;
        else if (above < 0)
            above = boundary;
    }
    if (above < 0)
        above = TextUnitLength(AText);
    // Reached only for a negative offset, since 0 is always in the list; above is then 0.
    if (below < 0)
        return above;
    return AOffset - below <= above - AOffset ? below : above;
}

// Index -1 fails IsTextSelectionValid, so a selection holding this point is refused by the
// functions that check validity.
THtmlTextSelectionPoint NoTextSelectionPoint()
{
    return THtmlTextSelectionPoint { -1, 0 };
}

// Checks token indices only. Text offsets may still lie outside the token, for instance after its
// text got shorter, which is why the readers below clamp them.
bool IsTextSelectionValid(const THtmlTextSelection& ASelection, int32_t ATokenCount)
{
    return ATokenCount > 0 && ASelection.Anchor.TokenIndex >= 0 && ASelection.Anchor.TokenIndex < ATokenCount
        && ASelection.Active.TokenIndex >= 0 && ASelection.Active.TokenIndex < ATokenCount;
}

bool IsTextSelectionCollapsed(const THtmlTextSelection& ASelection)
{
    return ASelection.Anchor == ASelection.Active;
}

// The token index decides before the offset, so the end of token 2 sorts before the start of token
// 3 even where both stand at the same spot on screen.
int CompareSelectionPoints(const THtmlTextSelectionPoint& A, const THtmlTextSelectionPoint& B)
{
    if (A.TokenIndex != B.TokenIndex)
        return A.TokenIndex < B.TokenIndex ? -1 : 1;
    if (A.TextOffset != B.TextOffset)
        return A.TextOffset < B.TextOffset ? -1 : 1;
    return 0;
}

// AStart is written before the second point is read, so neither output may refer to a point inside
// ASelection.
void OrderSelectionPoints(const THtmlTextSelection& ASelection, THtmlTextSelectionPoint& AStart,
    THtmlTextSelectionPoint& AEnd)
{
    const bool forward = CompareSelectionPoints(ASelection.Anchor, ASelection.Active) <= 0;
    AStart = forward ? ASelection.Anchor : ASelection.Active;
    AEnd = forward ? ASelection.Active : ASelection.Anchor;
}

int32_t TokenOffsetAtX(const THtmlSelectableTextToken& AToken, float AX)
{
    const int32_t length = TextUnitLength(AToken.Text);
    const float width = AToken.Rect.Width();
    // Written as !(width > 0) so that a NaN width is caught along with zero and negative ones
    // before the division.
    if (length == 0 || !(width > 0))
        return 0;
    // Treats the units as equally wide across the token. With left 100, width 50 and 5 units, X
    // 127 gives 0.54, then 2.7 and offset 3. In a right-to-left token the ratio becomes 0.46, then
    // 2.3 and offset 2.
    float ratio = std::clamp((AX - AToken.Rect.Left) / width, 0.0f, 1.0f);
    if (AToken.Direction == mtdRtl)
        ratio = 1 - ratio;
    // Halves round to even (the default rounding mode).
    const int32_t offset = std::clamp(static_cast<int32_t>(std::nearbyint(ratio * static_cast<float>(length))), 0, length);
    return NearestGraphemeOffset(AToken.Text, offset);
}

// The inverse of TokenOffsetAtX, with the same even spread of units. With left 100 and width 50,
// offset 2 of 5 lies at 120, or at 130 in a right-to-left token, where offsets count from the
// right edge. An index outside the list gives 0.
float SelectionPointCaretX(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint)
{
    if (APoint.TokenIndex < 0 || APoint.TokenIndex >= static_cast<int32_t>(ATokens.size()))
        return 0;
    const THtmlSelectableTextToken& token = ATokens[static_cast<size_t>(APoint.TokenIndex)];
    const int32_t length = TextUnitLength(token.Text);
    if (length == 0)
        return token.Rect.Left;
    const float f = static_cast<float>(std::clamp(APoint.TextOffset, 0, length)) / static_cast<float>(length);
    return token.Direction == mtdRtl ? token.Rect.Right - token.Rect.Width() * f
                                     : token.Rect.Left + token.Rect.Width() * f;
}

bool TokenStartsNewLine(const THtmlSelectableTextToken& AToken, const THtmlSelectableTextToken& ANext)
{
    // Allows the next line to overlap this one by up to one unit. With a bottom of 20, a next
    // token at top 19 starts a new line, and one at 18.5 does not.
    return ANext.Rect.Top >= AToken.Rect.Bottom - 1;
}

bool TryHitTestTextPoint(const THtmlSelectableTextTokens& ATokens, TPointF APoint, THtmlTextSelectionPoint& AResult)
{
    AResult = NoTextSelectionPoint();
    int32_t best = -1;
    float bestVertical = std::numeric_limits<float>::max();
    float bestHorizontal = std::numeric_limits<float>::max();
    for (size_t i = 0; i < ATokens.size(); ++i) {
        const THtmlSelectableTextToken& token = ATokens[i];
        if (token.Text.empty())
            continue;
        // A direct hit ends the search, whatever distances were recorded before it.
        if (Contains(token.Rect, APoint)) {
            best = static_cast<int32_t>(i);
            break;
        }
        const float vertical = AxisDistance(APoint.Y, token.Rect.Top, token.Rect.Bottom);
        const float horizontal = AxisDistance(APoint.X, token.Rect.Left, token.Rect.Right);
        // Vertical distance comes first and horizontal distance decides between tokens at nearly
        // the same height. A click to the right of a short line thus picks that line's last token,
        // even if a token on another line is nearer in X; TokenOffsetAtX then clamps to the
        // token's edge.
        if (vertical < bestVertical || (std::fabs(vertical - bestVertical) <= 0.01f && horizontal < bestHorizontal)) {
            best = static_cast<int32_t>(i);
            bestVertical = vertical;
            bestHorizontal = horizontal;
        }
    }
    if (best < 0)
        return false;
    AResult = THtmlTextSelectionPoint { best, TokenOffsetAtX(ATokens[static_cast<size_t>(best)], APoint.X) };
    return true;
}

// Unlike TryHitTestTextPoint this never moves to another line: a height that no token with text
// spans gives false. Top and bottom both count as inside, so on a shared edge two lines compete by
// horizontal distance, and the earlier token keeps a tie.
bool TryHitTestTextPointOnLine(const THtmlSelectableTextTokens& ATokens, TPointF APoint,
    THtmlTextSelectionPoint& AResult)
{
    AResult = NoTextSelectionPoint();
    int32_t best = -1;
    float bestHorizontal = std::numeric_limits<float>::max();
    for (size_t i = 0; i < ATokens.size(); ++i) {
        const THtmlSelectableTextToken& token = ATokens[i];
        if (token.Text.empty() || APoint.Y < token.Rect.Top || APoint.Y > token.Rect.Bottom)
            continue;
        const float horizontal = AxisDistance(APoint.X, token.Rect.Left, token.Rect.Right);
        if (horizontal < bestHorizontal) {
            best = static_cast<int32_t>(i);
            bestHorizontal = horizontal;
        }
    }
    if (best < 0)
        return false;
    AResult = THtmlTextSelectionPoint { best, TokenOffsetAtX(ATokens[static_cast<size_t>(best)], APoint.X) };
    return true;
}

std::string GetSelectionText(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection)
{
    std::string text;
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())) || IsTextSelectionCollapsed(ASelection))
        return text;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(ASelection, start, end);
    for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
        const THtmlSelectableTextToken& token = ATokens[static_cast<size_t>(i)];
        // Needed for a block that sits beside the previous token instead of below it. For a block
        // below, the check at the end of the previous round has already added the break, so "a"
        // over "b" gives "a\r\nb" with one break.
        if (i > start.TokenIndex && token.StartsTextBlock && !EndsWithCrLf(text))
            text += CrLf;
        int32_t from = 0;
        int32_t to = 0;
        TokenSpan(token, i, start, end, true, from, to);
        if (from < to) {
            // A line break token adds its break without looking at what precedes it, so two in a
            // row leave an empty line in the result.
            if (token.IsLineBreak)
                text += CrLf;
            else if (!token.IsEditorPlaceholder)
                text += UnitSlice(token.Text, from, to);
        }
        // Wrapped lines have no token of their own for the break, so it is taken from the
        // positions of the two tokens.
        if (i < end.TokenIndex && TokenStartsNewLine(token, ATokens[static_cast<size_t>(i) + 1]) && !EndsWithCrLf(text))
            text += CrLf;
    }
    return text;
}

std::vector<TRectF> GetTextSelectionRects(const THtmlSelectableTextTokens& ATokens,
    const THtmlTextSelection& ASelection)
{
    std::vector<TRectF> rects;
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())))
        return rects;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(ASelection, start, end);
    for (int32_t i = start.TokenIndex; i <= end.TokenIndex; ++i) {
        const THtmlSelectableTextToken& token = ATokens[static_cast<size_t>(i)];
        const int32_t length = TextUnitLength(token.Text);
        if (length == 0)
            continue;
        int32_t from = 0;
        int32_t to = 0;
        TokenSpan(token, i, start, end, true, from, to);
        // Skips tokens the selection merely touches, and makes a collapsed selection return no
        // rectangles.
        if (from >= to)
            continue;
        const float width = token.Rect.Width();
        const float f0 = static_cast<float>(from) / static_cast<float>(length);
        const float f1 = static_cast<float>(to) / static_cast<float>(length);
        TRectF rect = token.Rect;
        // Offsets run from the right edge here, so the later offset gives the left side. Units 1
        // to 3 of 5, with left 100 and width 50, cover 120 to 140, against 110 to 130 from left to
        // right.
        if (token.Direction == mtdRtl) {
            rect.Left = token.Rect.Left + width * (1 - f1);
            rect.Right = token.Rect.Left + width * (1 - f0);
        } else {
            rect.Left = token.Rect.Left + width * f0;
            rect.Right = token.Rect.Left + width * f1;
        }
        rects.push_back(rect);
    }
    return rects;
}

// Tests the highlighted rectangles, not the area between them: a point in a gap between two tokens
// is outside, and a collapsed selection contains no point.
bool SelectionContainsPoint(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TPointF APoint)
{
    const std::vector<TRectF> rects = GetTextSelectionRects(ATokens, ASelection);
    return std::any_of(rects.begin(), rects.end(), [&](const TRectF& rect) { return Contains(rect, APoint); });
}

bool TryGetCaretRect(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, TRectF& ARect)
{
    ARect = {};
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())) || !IsTextSelectionCollapsed(ASelection))
        return false;
    const THtmlSelectableTextToken& token = ATokens[static_cast<size_t>(ASelection.Active.TokenIndex)];
    if (token.Text.empty() || !(token.Rect.Height() > 0))
        return false;
    // The clamped offset places the caret, while the test below uses the raw offset, so the shift
    // applies only to a caret exactly at the end of the text.
    float x = SelectionPointCaretX(ATokens, ASelection.Active);
    const int32_t length = TextUnitLength(token.Text);
    // A caret after a line's last token stands after the spaces that collapsed there.
    if (ASelection.Active.TextOffset == length && length < token.SourceTextLength && token.CollapsedTrailingWidth > 0)
        x += token.Direction == mtdRtl ? -token.CollapsedTrailingWidth : token.CollapsedTrailingWidth;
    // The caret is 1.5 units wide and centred on its position, so x 120 gives 119.25 to 120.75.
    ARect = TRectF { x - 0.75f, token.Rect.Top, x + 0.75f, token.Rect.Bottom };
    return true;
}

bool TryMapTokenOffsetToSource(const THtmlSelectableTextToken& AToken, int32_t AOffset, int32_t& ASourceOffset)
{
    ASourceOffset = 0;
    const int32_t length = TextUnitLength(AToken.Text);
    if (AOffset < 0 || AOffset > length)
        return false;
    // Equal lengths are taken as a one-to-one match: with a source offset of 10, token offset 3
    // maps to 13.
    if (length == AToken.SourceTextLength) {
        ASourceOffset = AToken.SourceTextOffset + AOffset;
        return true;
    }
    // Collapsed white space: only the two ends map.
    if (AToken.SourceTextLength != 0 && AOffset != 0) {
        if (AOffset != length)
            return false;
        // One space standing for four source spaces at 10 maps 0 to 10 and 1 to 14. In a longer
        // token whose length differs from its source, an offset between the ends has no single
        // source position and fails.
        ASourceOffset = AToken.SourceTextOffset + AToken.SourceTextLength;
        return true;
    }
    // Reached for offset 0, and for any offset in a token with no source length, which maps as a
    // whole to one position.
    ASourceOffset = AToken.SourceTextOffset;
    return true;
}

bool TryGetSelectionSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    THtmlTextSourceRange& ARange)
{
    ARange = {};
    const int32_t count = static_cast<int32_t>(ATokens.size());
    if (!IsTextSelectionValid(ASelection, count))
        return false;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(ASelection, start, end);
    int32_t startSource = 0;
    int32_t endSource = 0;
    // An end that has no source position moves inwards: the start to the beginning of the next
    // token, the end to the close of the previous one. A collapsed selection is not moved, so a
    // caret that does not map fails below.
    if (!IsTextSelectionCollapsed(ASelection)) {
        while (start.TokenIndex < count && !PointMaps(ATokens[static_cast<size_t>(start.TokenIndex)], start.TextOffset, startSource))
            start = THtmlTextSelectionPoint { start.TokenIndex + 1, 0 };
        while (end.TokenIndex >= 0 && !PointMaps(ATokens[static_cast<size_t>(end.TokenIndex)], end.TextOffset, endSource)) {
            --end.TokenIndex;
            if (end.TokenIndex >= 0)
                end.TextOffset = TextUnitLength(ATokens[static_cast<size_t>(end.TokenIndex)].Text);
        }
        // The two ends can pass each other when nothing between them maps; such a selection has no
        // source range.
        if (start.TokenIndex >= count || end.TokenIndex < 0 || CompareSelectionPoints(end, start) < 0)
            return false;
    }
    const THtmlSelectableTextToken& first = ATokens[static_cast<size_t>(start.TokenIndex)];
    const THtmlSelectableTextToken& last = ATokens[static_cast<size_t>(end.TokenIndex)];
    // For a collapsed selection this is the first mapping. For others it repeats the two that
    // ended the loops.
    if (!PointMaps(first, start.TextOffset, startSource) || !PointMaps(last, end.TextOffset, endSource))
        return false;
    ARange = THtmlTextSourceRange { first.SourceNodeId, startSource, last.SourceNodeId, endSource };
    return true;
}

// The reverse of TryMapTokenOffsetToSource. AFromToken only sets where the search begins; the
// index in APoint still counts from the start of the list. On failure APoint is
// NoTextSelectionPoint.
bool TryFindSelectionPointForSource(const THtmlSelectableTextTokens& ATokens, uint64_t ANodeId, int32_t ASourceOffset,
    bool APreferNext, THtmlTextSelectionPoint& APoint, size_t AFromToken)
{
    APoint = NoTextSelectionPoint();
    if (ANodeId == 0 || ASourceOffset < 0)
        return false;
    // Source fields only: the walk leaves pending shifts pending.
    for (size_t i = AFromToken; i < ATokens.size(); ++i) {
        const THtmlSelectableTextToken& token = ATokens.SourceAt(i);
        const int32_t sourceEnd = token.SourceTextOffset + token.SourceTextLength;
        if (token.SourceNodeId != ANodeId || ASourceOffset < token.SourceTextOffset || ASourceOffset > sourceEnd)
            continue;
        // An offset on the seam of two tokens fits both, as sourceEnd is inclusive. With tokens
        // for 0 to 5 and 5 to 9 of one node, offset 5 gives the end of the first, or with
        // APreferNext the start of the second. Only the directly following token is considered.
        if (APreferNext && ASourceOffset == sourceEnd && i + 1 < ATokens.size()
            && ATokens.SourceAt(i + 1).SourceNodeId == ANodeId && ATokens.SourceAt(i + 1).SourceTextOffset == ASourceOffset)
            continue;
        const int32_t length = TextUnitLength(token.Text);
        if (length == token.SourceTextLength) {
            APoint = THtmlTextSelectionPoint { static_cast<int32_t>(i), ASourceOffset - token.SourceTextOffset };
            return true;
        }
        if (ASourceOffset == token.SourceTextOffset) {
            APoint = THtmlTextSelectionPoint { static_cast<int32_t>(i), 0 };
            return true;
        }
        // Where the text and source lengths differ, an offset between the two ends matches neither
        // test, and the search goes on to later tokens.
        if (ASourceOffset == sourceEnd) {
            APoint = THtmlTextSelectionPoint { static_cast<int32_t>(i), length };
            return true;
        }
    }
    return false;
}

bool TrySelectionFromSourceRange(const THtmlSelectableTextTokens& ATokens, const THtmlTextSourceRange& ARange,
    THtmlTextSelection& ASelection)
{
    ASelection = THtmlTextSelection { NoTextSelectionPoint(), NoTextSelectionPoint() };
    // The start prefers the following token and the end the preceding one, so the restored
    // selection does not include empty pieces of its neighbours. If only the end is not found,
    // Active stays at index -1 and the selection is invalid.
    if (!TryFindSelectionPointForSource(ATokens, ARange.StartNodeId, ARange.StartTextOffset, true, ASelection.Anchor))
        return false;
    if (ARange.EndNodeId != ARange.StartNodeId || ARange.EndTextOffset != ARange.StartTextOffset)
        return TryFindSelectionPointForSource(ATokens, ARange.EndNodeId, ARange.EndTextOffset, false, ASelection.Active);
    // Copied, not looked up again: on a seam the end lookup would choose the other token, and a
    // caret would come back as two different points.
    ASelection.Active = ASelection.Anchor;
    return true;
}

// AStart and AEnd must be the ordered points of ASelection. A caret covers the token it stands in,
// although its span is empty, so that formatting can be queried at a caret.
bool IsTokenCoveredBySelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    int32_t AIndex, const THtmlTextSelectionPoint& AStart, const THtmlTextSelectionPoint& AEnd)
{
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(ATokens.size()))
        return false;
    if (IsTextSelectionCollapsed(ASelection))
        return AIndex == AStart.TokenIndex;
    int32_t from = 0;
    int32_t to = 0;
    TokenSpan(ATokens[static_cast<size_t>(AIndex)], AIndex, AStart, AEnd, false, from, to);
    // A token touched only at its edge is left out: a selection that starts at offset 5 of a
    // 5-unit token gives 5 < 5, and that token does not influence the formatting answers. Empty
    // tokens between the ends drop out the same way.
    return from < to;
}

// AAny true with AAll false means that the selection is mixed. The result tells whether a token
// was examined at all, not whether the format is set; an unknown AFormat counts as not set.
bool QuerySelectionInlineFormat(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    int AFormat, bool& AAny, bool& AAll)
{
    AAny = false;
    AAll = false;
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())))
        return false;
    const auto has = [AFormat](const THtmlSelectableTextToken& token) {
        switch (AFormat) {
        case 0: return (token.FontStyles & hfsBold) != 0;
        case 1: return (token.FontStyles & hfsItalic) != 0;
        case 2: return (token.FontStyles & hfsUnderline) != 0;
        case 3: return token.StrikeThrough;
        default: return false;
        }
    };
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(ASelection, start, end);
    if (IsTextSelectionCollapsed(ASelection)) {
        AAny = AAll = has(ATokens[static_cast<size_t>(start.TokenIndex)]);
        return true;
    }
    // Has to begin as true for the chain of ANDs, and is taken back below if no token was covered,
    // so an empty walk does not report the format as present throughout.
    AAll = true;
    const bool any = VisitCovered(ATokens, ASelection, [&](const THtmlSelectableTextToken& token, bool) {
        const bool value = has(token);
        AAny = AAny || value;
        AAll = AAll && value;
    });
    if (!any)
        AAll = false;
    return any;
}

// Blanks around the names are ignored in the comparison, but AFamily returns the first covered
// token's name untrimmed.
bool QuerySelectionFontFamily(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    std::string& AFamily, bool& AMixed)
{
    return QueryValue(ATokens, ASelection, AFamily, AMixed,
        [](const THtmlSelectableTextToken& token) { return token.FontFamily; },
        [](const std::string& a, const std::string& b) { return !FastSameText(Trimmed(a), Trimmed(b)); });
}

bool QuerySelectionFontSize(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    float& ASize, bool& AMixed)
{
    // Sizes up to 0.01 apart count as equal, so 12 and 12.005 are not reported as mixed.
    return QueryValue(ATokens, ASelection, ASize, AMixed,
        [](const THtmlSelectableTextToken& token) { return token.FontSize; },
        [](float a, float b) { return std::fabs(a - b) > 0.01f; });
}

bool QuerySelectionFontColor(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TAlphaColor& AColor, bool& AMixed)
{
    return QueryValue(ATokens, ASelection, AColor, AMixed,
        [](const THtmlSelectableTextToken& token) { return token.FontColor; },
        [](TAlphaColor a, TAlphaColor b) { return a != b; });
}

bool QuerySelectionBackgroundColor(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    TAlphaColor& AColor, bool& AMixed)
{
    return QueryValue(ATokens, ASelection, AColor, AMixed,
        [](const THtmlSelectableTextToken& token) { return token.BackgroundColor; },
        [](TAlphaColor a, TAlphaColor b) { return a != b; });
}

bool TryGetSelectedImageToken(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection,
    uint64_t& ANodeId, TRectF& ARect)
{
    ANodeId = 0;
    ARect = {};
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())))
        return false;
    THtmlTextSelectionPoint start;
    THtmlTextSelectionPoint end;
    OrderSelectionPoints(ASelection, start, end);
    // The selection must span exactly the one unit of the image, in either direction. One that
    // begins at the end of the token before looks the same on screen but is refused.
    if (start.TokenIndex != end.TokenIndex || start.TextOffset != 0 || end.TextOffset != 1)
        return false;
    const THtmlSelectableTextToken& token = ATokens[static_cast<size_t>(start.TokenIndex)];
    if (!token.IsObject || !token.IsImage || token.SourceNodeId == 0 || token.SourceTextOffset != 0
        || token.SourceTextLength != 1)
        return false;
    ANodeId = token.SourceNodeId;
    ARect = token.Rect;
    return true;
}

TPointF GetResizeHandlePoint(const TRectF& ARect, THtmlImageResizeHandle AHandle)
{
    const float cx = (ARect.Left + ARect.Right) / 2;
    const float cy = (ARect.Top + ARect.Bottom) / 2;
    switch (AHandle) {
    case hirhTopLeft: return { ARect.Left, ARect.Top };
    case hirhTop: return { cx, ARect.Top };
    case hirhTopRight: return { ARect.Right, ARect.Top };
    case hirhRight: return { ARect.Right, cy };
    case hirhBottomRight: return { ARect.Right, ARect.Bottom };
    case hirhBottom: return { cx, ARect.Bottom };
    case hirhBottomLeft: return { ARect.Left, ARect.Bottom };
    case hirhLeft: return { ARect.Left, cy };
    // Values without a place on the border, hirhNone among them, give the centre.
    default: return { cx, cy };
    }
}

bool HitTestResizeHandle(const TRectF& ARect, TPointF APoint, THtmlImageResizeHandle& AHandle)
{
    AHandle = hirhNone;
    if (!(ARect.Width() > 0) || !(ARect.Height() > 0))
        return false;
    // Relies on the handle values from hirhTopLeft to hirhLeft being consecutive. The first match
    // wins where handles overlap: at the centre of an 8 by 8 image the top left handle is 4 away
    // on both axes and is taken.
    for (int handle = hirhTopLeft; handle <= hirhLeft; ++handle) {
        const TPointF point = GetResizeHandlePoint(ARect, static_cast<THtmlImageResizeHandle>(handle));
        if (std::fabs(point.X - APoint.X) <= 5 && std::fabs(point.Y - APoint.Y) <= 5) {
            AHandle = static_cast<THtmlImageResizeHandle>(handle);
            return true;
        }
    }
    return false;
}

bool ResizeRectByHandle(const TRectF& ARect, THtmlImageResizeHandle AHandle, TPointF APoint, TRectF& AResult)
{
    // Set first, so that a false result still hands back the unchanged rectangle.
    AResult = ARect;
    const float w = ARect.Width();
    const float h = ARect.Height();
    if (AHandle == hirhNone || !(w > 0) || !(h > 0))
        return false;
    const float x = APoint.X;
    const float y = APoint.Y;
    float dx = 0;
    float dy = 0;
    // dx and dy are the new width and height the pointer asks for, measured from the opposite
    // edge, which stays in place. They turn negative when the pointer crosses that edge; the lower
    // limit on the scale then takes over.
    switch (AHandle) {
    case hirhTopLeft: dx = ARect.Right - x; dy = ARect.Bottom - y; break;
    case hirhTopRight: dx = x - ARect.Left; dy = ARect.Bottom - y; break;
    case hirhBottomRight: dx = x - ARect.Left; dy = y - ARect.Top; break;
    case hirhBottomLeft: dx = ARect.Right - x; dy = y - ARect.Top; break;
    case hirhTop: dy = ARect.Bottom - y; break;
    case hirhBottom: dy = y - ARect.Top; break;
    case hirhRight: dx = x - ARect.Left; break;
    default: dx = ARect.Right - x; break;
    }
    // An edge handle scales by its own axis. A corner uses both: dragging the bottom right of a
    // 200 by 100 image at the origin to (300, 100) gives (300 * 200 + 100 * 100) / 50000 = 1.4, so
    // 280 by 140.
    double scale = 0;
    if (AHandle == hirhTop || AHandle == hirhBottom)
        scale = dy / h;
    else if (AHandle == hirhLeft || AHandle == hirhRight)
        scale = dx / w;
    else // the projection of the drag on the diagonal keeps the aspect ratio
        scale = (static_cast<double>(dx) * w + static_cast<double>(dy) * h) / (static_cast<double>(w) * w + static_cast<double>(h) * h);
    // The limits apply to the common scale, so the proportions survive them: the shorter side
    // stays at least 16 and the longer at most 32767. A 200 by 100 image stops shrinking at 0.16,
    // which is 32 by 16.
    const double minimum = std::max(16.0 / w, 16.0 / h);
    const double maximum = std::min(32767.0 / w, 32767.0 / h);
    if (scale < minimum)
        scale = minimum;
    else if (scale > maximum)
        scale = maximum;
    const float nw = static_cast<float>(w * scale);
    const float nh = static_cast<float>(h * scale);
    const float cx = (ARect.Left + ARect.Right) / 2;
    const float cy = (ARect.Top + ARect.Bottom) / 2;
    // A corner drag keeps the opposite corner fixed. An edge drag keeps the opposite edge and
    // grows evenly to both sides on the other axis: a 200 by 100 image at the origin, pulled right
    // to 300, becomes 300 by 150 and reaches from -25 to 125 vertically.
    switch (AHandle) {
    case hirhTopLeft: AResult = { ARect.Right - nw, ARect.Bottom - nh, ARect.Right, ARect.Bottom }; break;
    case hirhTopRight: AResult = { ARect.Left, ARect.Bottom - nh, ARect.Left + nw, ARect.Bottom }; break;
    case hirhBottomRight: AResult = { ARect.Left, ARect.Top, ARect.Left + nw, ARect.Top + nh }; break;
    case hirhBottomLeft: AResult = { ARect.Right - nw, ARect.Top, ARect.Right, ARect.Top + nh }; break;
    case hirhTop: AResult = { cx - nw / 2, ARect.Bottom - nh, cx + nw / 2, ARect.Bottom }; break;
    case hirhBottom: AResult = { cx - nw / 2, ARect.Top, cx + nw / 2, ARect.Top + nh }; break;
    case hirhRight: AResult = { ARect.Left, cy - nh / 2, ARect.Left + nw, cy + nh / 2 }; break;
    default: AResult = { ARect.Right - nw, cy - nh / 2, ARect.Right, cy + nh / 2 }; break;
    }
    return true;
}

// The caller must keep APendingHigh between calls, with 0 for none. False means that the unit was
// a high half now waiting for its partner and that AText is empty.
bool CombineUtf16InputChar(char16_t AUnit, char16_t& APendingHigh, std::string& AText)
{
    AText.clear();
    if (APendingHigh != 0) {
        const char16_t high = APendingHigh;
        APendingHigh = 0;
        if (IsLowSurrogate(AUnit)) {
            // The units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            Velmora::Core::AppendUtf8(AText, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (AUnit - 0xDC00));
            return true;
        }
        // The waiting half never got its partner and becomes U+FFFD, but the new unit is not lost:
        // D83D followed by "a" returns both U+FFFD and "a" in one call.
        Velmora::Core::AppendUtf8(AText, 0xFFFD);
        if (IsHighSurrogate(AUnit))
            APendingHigh = AUnit; // waits for its own low half
        else
            Velmora::Core::AppendUtf8(AText, AUnit);
        return true;
    }
    if (IsHighSurrogate(AUnit)) {
        APendingHigh = AUnit;
        return false;
    }
    // A low half with nothing before it is replaced as well, since UTF-8 cannot encode a lone
    // surrogate.
    Velmora::Core::AppendUtf8(AText, IsLowSurrogate(AUnit) ? 0xFFFD : AUnit);
    return true;
}

}
