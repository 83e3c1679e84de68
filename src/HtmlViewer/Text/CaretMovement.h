#pragma once

// Keyboard caret movement over the selectable tokens of the selection model: by
// grapheme, by word, to the ends of a line, by line and by page keeping a goal x, and
// to the start and end of the document. Stateless: the viewer keeps the goal x across
// consecutive vertical moves and passes -1 otherwise.

#include "HtmlViewer/Text/Selection.h"

#include <string_view>

namespace HtmlViewer {

// Movement kinds.
enum THtmlCaretMovement : int {
    hcmGraphemeLeft = 0,
    hcmGraphemeRight = 1,
    hcmWordLeft = 2,
    hcmWordRight = 3,
    hcmLineStart = 4, // leftmost position of the line
    hcmLineEnd = 5, // rightmost position of the line
    hcmLineUp = 6,
    hcmLineDown = 7,
    hcmPageUp = 8,
    hcmPageDown = 9,
    hcmDocumentStart = 10,
    hcmDocumentEnd = 11
};

bool MoveTextSelection(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelection& ASelection, int AKind,
    bool AExtend, float AGoalX, float APageHeight, THtmlTextSelection& AResult);

// Building blocks.
bool TokensShareLine(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B);
int32_t TokenVisualEdgeOffset(const THtmlSelectableTextToken& AToken, bool ALeftEdge);
// 0 white space, 1 word (letters, marks, numbers, connector punctuation), 2 other.
int ClassifyWordCluster(std::string_view ACluster);
int32_t NextWordOffset(std::string_view AText, int32_t AOffset);
int32_t PreviousWordOffset(std::string_view AText, int32_t AOffset);
std::string JoinTokenTexts(const THtmlSelectableTextTokens& ATokens);
int32_t SelectionPointToFlatOffset(const THtmlSelectableTextTokens& ATokens, const THtmlTextSelectionPoint& APoint);
THtmlTextSelectionPoint FlatOffsetToSelectionPoint(const THtmlSelectableTextTokens& ATokens, int32_t AFlatOffset,
    bool APreferNext);

}
