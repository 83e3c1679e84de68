#pragma once

// The selectable tokens of a scene and the plain-text clipboard of the viewer. The
// selection operations themselves are members of the viewport (ViewerViewport.h).

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Selection.h"

#include <string>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

// Nested HTML and table cells deeper than this add no tokens.
inline constexpr int MaxSelectionNestingDepth = 40;
inline constexpr TAlphaColor CaretColor = 0xFF1B1B1B;
inline constexpr TAlphaColor SelectionHighlightColor = 0x663A86FF;
// Lists of text node ids this long or longer are kept until the document changes.
inline constexpr size_t LogicalTextNodeIdCacheThreshold = 128;

// The tokens of AItems in walk order: each item's own tokens, then those of its table
// cells, then those of its nested HTML, at the place where the container stands.
THtmlSelectableTextTokens CollectSelectableTokens(THtmlViewerViewport& AViewport,
    const std::vector<THtmlPaintItem>& AItems);

// Replaces the clipboard's content with AText; nothing for an empty text.
void CopyPlainTextToClipboard(const std::string& AText);

}
