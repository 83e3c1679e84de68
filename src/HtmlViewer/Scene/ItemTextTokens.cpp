#include "HtmlViewer/Scene/ItemTextTokens.h"

namespace HtmlViewer {

void THtmlItemTextTokens::ApplyMoves() const
{
    // Token by token, each move in its turn: the same additions in the same order as moving
    // the tokens one move at a time.
    const size_t count = FMoveCount;
    FMoveCount = 0;
    for (THtmlTextLayoutToken& token : FTokens) {
        TRectF& rect = token.Rect;
        for (size_t m = 0; m < count; ++m) {
            const TMove& move = FMoves[m];
            if (move.Dx != 0) {
                rect.Left += move.Dx;
                rect.Right += move.Dx;
            }
            rect.Top += move.Dy;
            rect.Bottom += move.Dy;
        }
    }
}

}
