/*
 * Works out where the caret goes for a movement key over a list of text tokens placed on screen.
 * MoveTextSelection checks the selection, hands its active end to one helper per kind of move, and
 * then either drags the anchor along or leaves it to extend the range. Grapheme, line and vertical
 * moves go by the token rectangles, while word moves go through one flat offset into the joined
 * token texts and back. No state is kept here: the goal x for vertical moves comes from the caller
 * on each call.
 */
#include "HtmlViewer/Text/CaretMovement.h"

#include "HtmlViewer/Text/Graphemes.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HtmlViewer {

namespace {

float CentreY(const THtmlSelectableTextToken& token)
{
    return (token.Rect.Top + token.Rect.Bottom) / 2;
}

// One grapheme cluster with its offsets in the text and its ClassifyWordCluster class; End is the
// offset just past it.
struct TCluster {
    int32_t Start = 0;
    int32_t End = 0;
    int Class = 2;
};

std::vector<TCluster> WordClusters(std::string_view text)
{
    std::vector<TCluster> clusters;
    for (const TGraphemeSpan& span : SplitGraphemeSpans(text))
        clusters.push_back(TCluster { span.Start, span.End, ClassifyWordCluster(span.Text) });
    return clusters;
}

// The tokens whose centre lies within 1 px of ALineY: the one nearest AGoalX
// horizontally (0 inside it), the first on a tie; or the one with the smallest Left /
// greatest Right.
enum class TPick { NearestX, Leftmost, Rightmost };
int32_t PickOnLine(const THtmlSelectableTextTokens& tokens, float lineY, TPick pick, float goalX)
{
    int32_t best = -1;
    float bestValue = std::numeric_limits<float>::max();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TRectF& rect = tokens[i].Rect;
        // Centres, not overlap, decide here, because the caller passes a line's centre y and not a
        // token.
        if (std::fabs(CentreY(tokens[i]) - lineY) > 1)
            continue;
        float value = 0;
        switch (pick) {
        case TPick::NearestX: value = goalX < rect.Left ? rect.Left - goalX : goalX > rect.Right ? goalX - rect.Right : 0; break;
        case TPick::Leftmost: value = rect.Left; break;
        // Negated so that the smallest value wins in each mode: right edges 120 and 300 give -120
        // and -300, and the token ending at 300 is picked.
        case TPick::Rightmost: value = -rect.Right; break;
        }
        if (value < bestValue) {
            bestValue = value;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// The centre y of the nearest line above (AUp) or below the current centre.
bool NeighbourLineY(const THtmlSelectableTextTokens& tokens, float currentY, bool up, float& lineY)
{
    bool found = false;
    for (const THtmlSelectableTextToken& token : tokens) {
        const float y = CentreY(token);
        // The 1 px margin keeps tokens of the current line from counting as a line of their own.
        // With centres 10, 30 and 50 and the caret at 50, up gives 30. lineY is left untouched
        // when nothing is found.
        if (up ? y < currentY - 1 && (!found || y > lineY) : y > currentY + 1 && (!found || y < lineY)) {
            lineY = y;
            found = true;
        }
    }
    return found;
}

// Steps inside the token's text first, then to the next token on the line, then to the line above
// or below. Returns false only when there is no token left on that side, with the result unset.
bool MoveCaretByGrapheme(const THtmlSelectableTextTokens& tokens, const THtmlTextSelectionPoint& point, bool right,
    THtmlTextSelectionPoint& result)
{
    const THtmlSelectableTextToken& token = tokens[static_cast<size_t>(point.TokenIndex)];
    const bool rtl = token.Direction == mtdRtl;
    // Left and right are visual, offsets are logical: right in a right-to-left token and left in a
    // left-to-right one both go to the previous grapheme. An unchanged offset means that the caret
    // stands at the token's edge.
    const int32_t offset = (right == rtl) ? PreviousGraphemeOffset(token.Text, point.TextOffset)
                                          : NextGraphemeOffset(token.Text, point.TextOffset);
    if (offset != point.TextOffset) {
        result = THtmlTextSelectionPoint { point.TokenIndex, offset };
        return true;
    }
    // At the token's edge: first to the neighbouring token at the same x on this line.
    const float x = SelectionPointCaretX(tokens, point);
    // Of the tokens beyond the caret the nearest one is taken. Half a pixel of slack still accepts
    // a token that slightly overlaps the caret: with the caret at 100, one starting at 99.7 counts
    // as lying to the right.
    int32_t best = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (static_cast<int32_t>(i) == point.TokenIndex || !TokensShareLine(token, tokens[i]))
            continue;
        const TRectF& rect = tokens[i].Rect;
        if (right ? rect.Left >= x - 0.5f && (best < 0 || rect.Left < tokens[static_cast<size_t>(best)].Rect.Left)
                  : rect.Right <= x + 0.5f && (best < 0 || rect.Right > tokens[static_cast<size_t>(best)].Rect.Right))
            best = static_cast<int32_t>(i);
    }
    if (best < 0) {
        float lineY = 0;
        // Right goes on at the left end of the line below, left at the right end of the line
        // above, whatever the direction of the text.
        if (!NeighbourLineY(tokens, CentreY(token), !right, lineY))
            return false;
        best = PickOnLine(tokens, lineY, right ? TPick::Leftmost : TPick::Rightmost, 0);
        if (best < 0)
            return false;
    }
    // The new token is entered at the edge facing the caret, so moving right lands on its left
    // edge. No grapheme of it is skipped.
    result = THtmlTextSelectionPoint { best, TokenVisualEdgeOffset(tokens[static_cast<size_t>(best)], right) };
    return true;
}

bool MoveCaretByWord(const THtmlSelectableTextTokens& tokens, const THtmlTextSelectionPoint& point, bool right,
    THtmlTextSelectionPoint& result)
{
    // The direction of the token holding the caret decides for the whole jump, even when the jump
    // ends in a token of the other direction.
    const bool forward = right != (tokens[static_cast<size_t>(point.TokenIndex)].Direction == mtdRtl);
    const std::string joined = JoinTokenTexts(tokens);
    const int32_t flat = SelectionPointToFlatOffset(tokens, point);
    const int32_t moved = forward ? NextWordOffset(joined, flat) : PreviousWordOffset(joined, flat);
    if (moved == flat)
        return false;
    // A boundary between tokens belongs to both. With "foo " and "bar", flat offset 4 becomes the
    // start of "bar" when going forward and the end of "foo " when going back.
    result = FlatOffsetToSelectionPoint(tokens, moved, forward);
    return true;
}

bool MoveCaretToLineEdge(const THtmlSelectableTextTokens& tokens, const THtmlTextSelectionPoint& point, bool leftmost,
    THtmlTextSelectionPoint& result)
{
    const THtmlSelectableTextToken& current = tokens[static_cast<size_t>(point.TokenIndex)];
    int32_t best = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The current token is let through without the line test, which a token no more than 1 px
        // high would fail even against itself. So best is always set when the loop ends.
        if (static_cast<int32_t>(i) != point.TokenIndex && !TokensShareLine(current, tokens[i]))
            continue;
        const TRectF& rect = tokens[i].Rect;
        if (best < 0 || (leftmost ? rect.Left < tokens[static_cast<size_t>(best)].Rect.Left
                                  : rect.Right > tokens[static_cast<size_t>(best)].Rect.Right))
            best = static_cast<int32_t>(i);
    }
    result = THtmlTextSelectionPoint { best, TokenVisualEdgeOffset(tokens[static_cast<size_t>(best)], leftmost) };
    // False when the caret is already at the edge; MoveTextSelection then still collapses a range.
    return !(result == point);
}

bool MoveCaretVertically(const THtmlSelectableTextTokens& tokens, const THtmlTextSelectionPoint& point, bool up,
    bool page, float goalX, float pageHeight, THtmlTextSelectionPoint& result)
{
    // A negative goal x means that none is remembered, and the caret's own x is used.
    const float goal = goalX >= 0 ? goalX : SelectionPointCaretX(tokens, point);
    const float currentY = CentreY(tokens[static_cast<size_t>(point.TokenIndex)]);
    float lineY = 0;
    if (!page) {
        if (!NeighbourLineY(tokens, currentY, up, lineY))
            return false;
    } else {
        // A page move aims one page height away and takes the line whose centre is nearest. From
        // 500 with a page of 300, down aims at 800, and of the centres 780 and 830 it picks 780.
        // Near the end of the text this gives the last line. The minimum of 1 covers a zero or
        // negative height.
        const float target = currentY + (up ? -1 : 1) * std::max(1.0f, pageHeight);
        bool found = false;
        float bestDistance = 0;
        for (const THtmlSelectableTextToken& token : tokens) {
            const float y = CentreY(token);
            // Lines on the wrong side, and the current one, are left out, so a page move can't
            // stay put or turn back.
            if (up ? !(y < currentY - 1) : !(y > currentY + 1))
                continue;
            const float distance = std::fabs(y - target);
            if (!found || distance < bestDistance) {
                found = true;
                bestDistance = distance;
                lineY = y;
            }
        }
        if (!found)
            return false;
    }
    const int32_t best = PickOnLine(tokens, lineY, TPick::NearestX, goal);
    if (best < 0)
        return false;
    // The offset is taken at the goal and not at the token's nearest edge, so a caller that keeps
    // passing the same goal x returns to its column after a short line.
    result = THtmlTextSelectionPoint { best, TokenOffsetAtX(tokens[static_cast<size_t>(best)], goal) };
    return true;
}

}

bool TokensShareLine(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B)
{
    // Vertical overlap of more than 1 px: 0-20 and 15-30 share a line, 0-20 and 20-40 only touch
    // and don't. Tokens of different heights can thus share a line though their centres differ.
    return std::min(A.Rect.Bottom, B.Rect.Bottom) - std::max(A.Rect.Top, B.Rect.Top) > 1;
}

int32_t TokenVisualEdgeOffset(const THtmlSelectableTextToken& AToken, bool ALeftEdge)
{
    const int32_t length = TextUnitLength(AToken.Text);
    const bool rtl = AToken.Direction == mtdRtl;
    // In a left-to-right token the left edge is offset 0 and the right edge the length; in a
    // right-to-left token the two are swapped.
    return ALeftEdge != rtl ? 0 : length;
}

// Gives 0 for white space, 1 for word characters and 2 for the rest. The first code point decides
// for the whole cluster, so a letter with combining marks stays a letter. Text that can't be read
// counts as 2.
int ClassifyWordCluster(std::string_view ACluster)
{
    char32_t cp = 0;
    size_t length = 0;
    if (!TryReadCodePoint(ACluster, 0, cp, length))
        return 2;
    switch (cp) {
    // ICU puts tab, the line breaks and U+0085 among the control characters, which would fall into
    // class 2 below.
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0xA0: return 0;
    default: break;
    }
    const int8_t category = u_charType(static_cast<UChar32>(cp));
    switch (category) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR: return 0;
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    // Connector punctuation includes the underscore, so "a_b" is one word.
    case U_CONNECTOR_PUNCTUATION: return 1;
    default: return 2;
    }
}

// Leaves the word at the offset, then skips to the start of the next one: in "foo, bar" offset 1
// gives 5. Without a further word the result is the end of the text.
int32_t NextWordOffset(std::string_view AText, int32_t AOffset)
{
    const std::vector<TCluster> clusters = WordClusters(AText);
    size_t i = 0;
    // An offset inside a cluster starts with that cluster, as its end lies beyond the offset.
    while (i < clusters.size() && clusters[i].End <= AOffset)
        ++i;
    if (i < clusters.size() && clusters[i].Class == 1)
        while (i < clusters.size() && clusters[i].Class == 1)
            ++i;
    while (i < clusters.size() && clusters[i].Class != 1)
        ++i;
    return i < clusters.size() ? clusters[i].Start : TextUnitLength(AText);
}

// Goes back over the gap before the offset and then to the start of the word found: in "foo, bar"
// offset 6 gives 5, and offset 5 gives 0. Without a word before the offset the result is 0.
int32_t PreviousWordOffset(std::string_view AText, int32_t AOffset)
{
    const std::vector<TCluster> clusters = WordClusters(AText);
    ptrdiff_t i = static_cast<ptrdiff_t>(clusters.size()) - 1;
    while (i >= 0 && clusters[static_cast<size_t>(i)].Start >= AOffset)
        --i;
    while (i >= 0 && clusters[static_cast<size_t>(i)].Class != 1)
        --i;
    int32_t start = 0;
    while (i >= 0 && clusters[static_cast<size_t>(i)].Class == 1) {
        start = clusters[static_cast<size_t>(i)].Start;
        --i;
    }
    return start;
}

// Nothing is put between the texts, because the flat offsets are plain sums of the token lengths.
// A word cut into several tokens is therefore crossed in one jump.
std::string JoinTokenTexts(const THtmlSelectableTextTokens& ATokens)
{
    std::string text;
    for (const THtmlSelectableTextToken& token : ATokens)
        text += token.Text;
    return text;
}

// With "foo " and "bar", token 1 at offset 2 gives 6. A token index past the end gives the total
// length, a negative one 0.
int32_t SelectionPointToFlatOffset(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint)
{
    int32_t flat = 0;
    for (int32_t i = 0; i < APoint.TokenIndex && i < static_cast<int32_t>(ATokens.size()); ++i)
        flat += TextUnitLength(ATokens[static_cast<size_t>(i)].Text);
    if (APoint.TokenIndex >= 0 && APoint.TokenIndex < static_cast<int32_t>(ATokens.size()))
        flat += std::clamp(APoint.TextOffset, 0, TextUnitLength(ATokens[static_cast<size_t>(APoint.TokenIndex)].Text));
    return flat;
}

THtmlTextSelectionPoint FlatOffsetToSelectionPoint(const THtmlSelectableTextTokens& ATokens, int32_t AFlatOffset,
    bool APreferNext)
{
    if (ATokens.empty())
        return NoTextSelectionPoint();
    int32_t total = 0;
    for (const THtmlSelectableTextToken& token : ATokens)
        total += TextUnitLength(token.Text);
    // Offsets outside the text are pulled to its start or end before the tokens are walked.
    int32_t rest = std::clamp(AFlatOffset, 0, total);
    for (size_t i = 0; i < ATokens.size(); ++i) {
        const int32_t length = TextUnitLength(ATokens[i].Text);
        if (rest < length)
            return THtmlTextSelectionPoint { static_cast<int32_t>(i), rest };
        if (rest == length) {
            if (APreferNext && i + 1 < ATokens.size())
                return THtmlTextSelectionPoint { static_cast<int32_t>(i) + 1, 0 };
            return THtmlTextSelectionPoint { static_cast<int32_t>(i), length };
        }
        rest -= length;
    }
    return THtmlTextSelectionPoint { static_cast<int32_t>(ATokens.size()) - 1, TextUnitLength(ATokens.back().Text) };
}

bool MoveTextSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, int AKind,
    bool AExtend, float AGoalX, float APageHeight, THtmlTextSelection& AResult)
{
    // Set first, so that a false return leaves the caller with the unchanged selection.
    AResult = ASelection;
    // The helpers index the tokens with the active point without checking it, so this test must
    // come before them.
    if (!IsTextSelectionValid(ASelection, static_cast<int32_t>(ATokens.size())))
        return false;
    // The range test relies on the grapheme and word kinds standing together in the enumeration.
    // Line, page and document moves skip this step and start from the active end even when a range
    // is selected.
    if (!AExtend && !IsTextSelectionCollapsed(ASelection) && AKind >= hcmGraphemeLeft && AKind <= hcmWordRight) {
        THtmlTextSelectionPoint start;
        THtmlTextSelectionPoint end;
        OrderSelectionPoints(ASelection, start, end);
        // Word left collapses to the end too.
        AResult.Anchor = AResult.Active = AKind == hcmGraphemeLeft ? start : end;
        return true;
    }
    const THtmlTextSelectionPoint& active = ASelection.Active;
    THtmlTextSelectionPoint moved = active;
    bool ok = false;
    switch (AKind) {
    case hcmGraphemeLeft:
    case hcmGraphemeRight: ok = MoveCaretByGrapheme(ATokens, active, AKind == hcmGraphemeRight, moved); break;
    case hcmWordLeft:
    case hcmWordRight: ok = MoveCaretByWord(ATokens, active, AKind == hcmWordRight, moved); break;
    case hcmLineStart:
    case hcmLineEnd: ok = MoveCaretToLineEdge(ATokens, active, AKind == hcmLineStart, moved); break;
    case hcmLineUp:
    case hcmLineDown: ok = MoveCaretVertically(ATokens, active, AKind == hcmLineUp, false, AGoalX, APageHeight, moved); break;
    case hcmPageUp:
    case hcmPageDown: ok = MoveCaretVertically(ATokens, active, AKind == hcmPageUp, true, AGoalX, APageHeight, moved); break;
    case hcmDocumentStart:
        moved = THtmlTextSelectionPoint { 0, 0 };
        // Already being there counts as no move, so that the collapse below is reached.
        ok = !(moved == active);
        break;
    case hcmDocumentEnd:
        moved = THtmlTextSelectionPoint { static_cast<int32_t>(ATokens.size()) - 1, TextUnitLength(ATokens.back().Text) };
        ok = !(moved == active);
        break;
    default: break;
    }
    if (!ok) {
        // A range still collapses where the caret would have gone from (End at the end of
        // a line selected with Shift+End, Down on the last line): a move without Shift
        // never leaves a range behind for the next key to replace.
        if (AExtend || IsTextSelectionCollapsed(ASelection))
            return false;
        // Collapses to the active end, where the caret is, and not to the later end in the text.
        AResult.Anchor = AResult.Active = active;
        return true;
    }
    AResult.Active = moved;
    if (!AExtend)
        AResult.Anchor = moved;
    return true;
}

}
