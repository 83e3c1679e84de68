#pragma once

// Selectable tokens made from the laid-out tokens of a paint item: text tokens as they
// are, images, form controls and line breaks as one U+FFFC object token of length 1; a
// zero-width line break gets 8 px; tokens without area, empty text and objects without a
// node are left out.

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Selection.h"

namespace HtmlViewer {

bool TryMakeSelectableToken(const THtmlTextLayoutToken& AToken, THtmlSelectableTextToken& AResult);
// The item's first token that is kept starts a text block.
void AppendItemSelectableTokens(const THtmlPaintItem& AItem, THtmlSelectableTextTokens& ATokens);

}
