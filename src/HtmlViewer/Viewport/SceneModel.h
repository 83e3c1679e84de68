#pragma once

// Building the retained scene model of a viewport from its paint items (in paint order)
// and its layout kernel, in the stages the paint-layer build runs: layout fragments,
// layout objects with the fragment tree, paint chunks. Stacking contexts and property
// trees follow in PropertyTrees.h, the layers in PaintLayers.h. Dirty tracking and the
// partial relayout address these arrays by index, so their order is part of the contract.

#include "HtmlViewer/Viewport/ViewportState.h"

namespace HtmlViewer {

class TBackgroundReleaseBatch;

THtmlLayoutFragmentKind MapNgFragmentKind(THtmlNgFragmentKind AKind);
THtmlLayoutObjectKind LayoutObjectKindOfItem(const THtmlPaintItem& AItem);

// The kernel of the state's blocks at AWidth; an all-zero kernel without blocks.
void RebuildLayoutKernel(THtmlViewerViewportState& AState, float AWidth);
// Frees every layer bitmap and empties every scene-model and dirty array.
// ADropped, when given, takes every array (its records and storage) for the releasing
// thread; the layers' bitmaps are dropped here.
void ClearSceneModel(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped = nullptr);
// AStructuralFragment: an edited HTML fragment is applied; text-token fragments only for
// table rows and groups, no resume signatures.
// AItemVisualBounds, when given, receives each item's visual bounds (by item index) for
// the chunks built next from the same items. ADropped, when given, takes the old fragment
// list when it does not fit the new one (else it goes to the releasing thread alone).
void BuildLayoutFragments(THtmlViewerViewportState& AState, bool AStructuralFragment,
    std::vector<TRectF>* AItemVisualBounds = nullptr, TBackgroundReleaseBatch* ADropped = nullptr);
// The resume signatures of an item's root and token fragments. A full build leaves them
// owed, since only a partial update outside an edit (and the scene dump) reads them and
// most scenes never see one: digesting every token would cost more than the rest of the
// fragment build. They are built from the item as it is when first asked for; nothing
// but a partial update (which writes its items' signatures itself) replaces an item
// without a new build, and moving an item does not change its signatures.
void EnsureItemResumeSignatures(THtmlViewerViewportState& AState, int32_t AItem);
// The same for every item that still owes them.
void EnsureResumeSignatures(THtmlViewerViewportState& AState);
// ADropped, when given, takes the old fragment tree when it does not fit the new one.
void BuildLayoutObjects(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped = nullptr);
// AItemVisualBounds: what BuildLayoutFragments found for the same items, or null.
void BuildPaintChunks(THtmlViewerViewportState& AState, const std::vector<TRectF>* AItemVisualBounds = nullptr);
// After an editor's full build (a fragment per word): the room for the structural build
// of its first edit, the size that build will ask for, with its pages touched. ADropped,
// when given, takes a room that does not fit.
void PrepareEditFragmentRoom(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped = nullptr);

// The token of a text-token fragment (its text and source fields; its box may still lack
// its item's pending moves); null for any other fragment or when the token is gone.
const THtmlTextLayoutToken* LayoutFragmentToken(const THtmlViewerViewportState& AState, const THtmlLayoutFragment& AFragment);
// The fragment's text, read from its token, item or block: empty when that is gone.
std::string_view LayoutFragmentText(const THtmlViewerViewportState& AState, const THtmlLayoutFragment& AFragment);

int32_t FragmentTreeNodeOf(const THtmlViewerViewportState& AState, int32_t AFragment);
int32_t FragmentLayoutObjectOf(const THtmlViewerViewportState& AState, int32_t AFragment);
// The chunk's first fragment; else the root fragment of its first item; else -1.
int32_t GetChunkOwnerFragment(const THtmlViewerViewportState& AState, int32_t AChunk);

template <typename T>
inline bool ValidIndex(const std::vector<T>& AArray, int32_t AIndex)
{
    return AIndex >= 0 && static_cast<size_t>(AIndex) < AArray.size();
}

}
