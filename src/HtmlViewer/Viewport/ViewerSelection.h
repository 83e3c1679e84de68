#pragma once

// The selectable tokens of a scene and the plain-text clipboard of the viewer. The
// selection operations themselves are members of the viewport (ViewerViewport.h).

#include "HtmlViewer/Editing/LogicalText.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Viewport/ViewportState.h"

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

// Whether a selection token names a node of the logical text order: a mapped token of text
// or the editor's placeholder.
inline bool IsLogicalTextToken(const THtmlSelectableTextToken& AToken)
{
    return AToken.SourceNodeId != 0 && (!AToken.IsObject || AToken.IsEditorPlaceholder);
}

// Whether a token of the logical text order puts its node in that order's count: text
// besides collapsible white space, or the editor's placeholder.
inline bool ShowsLogicalText(const THtmlSelectableTextToken& AToken)
{
    return AToken.IsObject || HoldsLogicalText(AToken.Text);
}

// The kept list of logical text nodes, for the selection tokens [AFrom, ATo) giving way to
// AAdded (called before the token list changes): the nodes of the stretch give way to those
// of AAdded and the later spans move. False, and the list dropped, where that is not the
// list a walk of the new tokens gives: a node of the stretch with tokens outside it, a node
// of AAdded that stands elsewhere too, or no kept list with spans.
bool PatchLogicalTextNodeIds(
    THtmlViewerViewport& AViewport, size_t AFrom, size_t ATo, const THtmlSelectableTextTokens& AAdded);
// The same for a list of ACount tokens (before the change) whose stretch from AFrom held
// AReplaced: for a list that is not the viewport's at the time.
bool PatchLogicalTextNodeIds(THtmlViewerViewport& AViewport, size_t AFrom, size_t ACount,
    const std::vector<THtmlSelectableTextToken>& AReplaced, const std::vector<THtmlSelectableTextToken>& AAdded);

// The kept token span of text node ANodeId (its first and last selection token), from the
// list of logical text nodes when that list and its spans are kept; false when they are not
// or do not name the node. ATokens: the token list the span is to index, whose tokens at
// both ends must belong to the node.
bool TryGetKeptNodeTokenSpan(const THtmlViewerViewport& AViewport, uint64_t ANodeId,
    const THtmlSelectableTextTokens& ATokens, THtmlViewerViewportState::TTokenSpan& ASpan);

// The tokens of AItems in walk order: each item's own tokens, then those of its table
// cells, then those of its nested HTML, at the place where the container stands.
THtmlSelectableTextTokens CollectSelectableTokens(THtmlViewerViewport& AViewport,
    const std::vector<THtmlPaintItem>& AItems);

// The same for a scene without table cells and nested HTML, on any thread (no viewer is
// asked); false, and no tokens, for a scene with them.
bool TryCollectSelectableTokensApart(const std::vector<THtmlPaintItem>& AItems, THtmlSelectableTextTokens& ATokens);

// Replaces the clipboard's content with AText; nothing for an empty text.
void CopyPlainTextToClipboard(const std::string& AText);

}
