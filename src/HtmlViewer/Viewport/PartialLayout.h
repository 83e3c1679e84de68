#pragma once

// The partial layout update: when the layout phase runs because some fragments owe
// layout (an edit flagged the root fragment of the edited item), only the paint items of
// those fragments are rebuilt from their blocks, checked against the shape the scene
// model was built for, the items below a grown or shrunk item are moved when the layout
// kernel shows one uniform shift, and the scene model is refreshed in place instead of
// rebuilt. Typing at the end of a single-run paragraph lays out only its last line.
//
// Every operation that may decline returns false and leaves a short reason in
// FLastPartialLayoutRejectReason; the caller then runs the full scene build. The
// viewport's items, blocks and kernel are its own copies (a cached scene is copied when
// taken), so nothing here writes into a scene another viewer or the cache holds.
//
// Main thread only.

#include "HtmlViewer/Viewport/ViewportState.h"

#include <cstdint>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

// The whole layout work done in place: true. AFastLayout is the layout phase's flag.
bool TryPartialLayoutUpdate(THtmlViewerViewport& AViewport, bool AFastLayout);
// The candidate items of an update (items whose fragments owe layout), or false with a
// reason.
bool CollectPartialLayoutItems(THtmlViewerViewportState& AState, std::vector<int32_t>& AItems);

// Scene model refresh after items were replaced or moved: fragment contents of the
// replaced items, bounds of the moved items' fragments, then the bounds of every
// container of a touched fragment, bottom-up.
void SyncLayoutFragmentsFromItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems);
void OffsetFragmentsOfItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems,
    const std::vector<TPointF>& AOffsets);
// The number of containers recomputed is returned for inspection; the full refresh
// reports -1.
int32_t RefreshSceneGeometryForItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems);

// Editing steps (PartialLayoutEditing.cpp).
bool TryRelayoutTailLine(const THtmlViewerViewportState& AState, const THtmlLayoutBlock& ABlock,
    const THtmlPaintItem& AOld, const TRectF& AOuter, THtmlPaintItem& ANew);
void MergeContiguousTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew);
bool KeepsEditedBox(const THtmlViewerViewportState& AState, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);
bool KeepsFixedBox(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);
// Grows the paragraph fragment of ABlockIndex by ADelta (0.5 < ADelta <= 64) in AKernel
// and moves its later siblings; false when the kernel's shape does not allow it.
bool TryGrowKernelLine(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, int32_t ABlockIndex, float ADelta);
bool ToSelectableTextToken(const THtmlTextLayoutToken& AToken, bool AStartsTextBlock, THtmlSelectableTextToken& AResult);
// The tokens of AOld in ATokens give way to those of ANew. AHint: where AOld's tokens are
// known to start (the kept span of their first node; SIZE_MAX when unknown), looked at
// before the list is searched. APatch, when given, gets where the tokens went and which.
struct THtmlSelectionTokenPatch {
    size_t At = 0;
    std::vector<THtmlSelectableTextToken> Replaced;
    std::vector<THtmlSelectableTextToken> Added;
};
bool PatchSelectionTokens(THtmlSelectableTextTokens& ATokens, const THtmlPaintItem& AOld,
    const THtmlPaintItem& ANew, size_t AHint = SIZE_MAX, THtmlSelectionTokenPatch* APatch = nullptr);
// The same with the two items' tokens given (an item laid out from nested HTML has them in
// its nested scene, which the viewer collects).
bool PatchSelectionTokenRun(THtmlSelectableTextTokens& ATokens, const std::vector<THtmlSelectableTextToken>& AOldRun,
    std::vector<THtmlSelectableTextToken> ANewRun, size_t AHint, THtmlSelectionTokenPatch* APatch);
// The node of AItem's first selectable token; 0 for none.
uint64_t FirstSelectableTokenNode(const THtmlPaintItem& AItem);

// The working state of one update that the shift step fills.
struct THtmlPartialLayoutWork {
    std::vector<int32_t> Candidates;
    std::vector<int32_t> ShiftedItems;
    std::vector<TPointF> ShiftedOffsets;
    bool KeepSelectionTokens = false;
    THtmlSelectableTextTokens SelectionTokens;
    bool HeightChanged = false;
    bool Fast = false;
    // Whether the last shift patched the kernel instead of rebuilding it.
    bool KernelPatched = false;
    // Whether a shift built the kernel again from the blocks.
    bool KernelRebuilt = false;
    // Whether every item behind the edited one moved with the flow, and by how much.
    bool FlowShifted = false;
    float FlowShift = 0;
};
bool TryShiftFollowingItems(THtmlViewerViewport& AViewport, THtmlPartialLayoutWork& AWork, int32_t AItem,
    int32_t ABlockIndex, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew);

}
