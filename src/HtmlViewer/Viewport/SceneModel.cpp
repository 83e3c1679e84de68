#include "HtmlViewer/Viewport/SceneModel.h"

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Viewport/BackgroundRelease.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SpareCapacity.h"

#include <algorithm>
#include <array>

namespace HtmlViewer {

namespace {

TRectF ToRect(const THtmlRectF& ARect) { return { ARect.Left, ARect.Top, ARect.Right, ARect.Bottom }; }

// The effect and transform values that blocks, items and cells share by name. The clip
// rectangle, link and break token are left as they were.
template <typename TSource>
void CopyEffectAndTransform(THtmlLayoutFragment& AFragment, const TSource& ASource)
{
    AFragment.OverflowHidden = ASource.OverflowHidden;
    AFragment.Opacity = ASource.Opacity;
    AFragment.IsolationIsolate = ASource.IsolationIsolate;
    AFragment.HasTransform = EffectsOf(ASource).HasTransform;
    AFragment.HasFilter = EffectsOf(ASource).HasFilter;
    AFragment.TransformOriginX = ASource.TransformOriginX;
    AFragment.TransformOriginY = ASource.TransformOriginY;
    AFragment.TransformOriginXIsPercent = ASource.TransformOriginXIsPercent;
    AFragment.TransformOriginYIsPercent = ASource.TransformOriginYIsPercent;
    // Most boxes are neither moved nor filtered: a fragment without a side record keeps
    // none, without the copy of the record (its link and break token) to find that out.
    if (!AFragment.HasExtras() && EffectsOf(ASource).TransformTranslateX == 0 && EffectsOf(ASource).TransformTranslateY == 0
        && EffectsOf(ASource).TransformScaleX == 1 && EffectsOf(ASource).TransformScaleY == 1 && EffectsOf(ASource).TransformRotationDeg == 0
        && EffectsOf(ASource).TransformSkewXDeg == 0 && EffectsOf(ASource).TransformSkewYDeg == 0 && EffectsOf(ASource).FilterBlurPx == 0
        && EffectsOf(ASource).FilterBrightness == 1 && EffectsOf(ASource).FilterGrayscale == 0)
        return;
    THtmlLayoutFragmentExtras e = AFragment.Extras();
    e.TransformTranslateX = EffectsOf(ASource).TransformTranslateX;
    e.TransformTranslateY = EffectsOf(ASource).TransformTranslateY;
    e.TransformScaleX = EffectsOf(ASource).TransformScaleX;
    e.TransformScaleY = EffectsOf(ASource).TransformScaleY;
    e.TransformRotationDeg = EffectsOf(ASource).TransformRotationDeg;
    e.TransformSkewXDeg = EffectsOf(ASource).TransformSkewXDeg;
    e.TransformSkewYDeg = EffectsOf(ASource).TransformSkewYDeg;
    e.FilterBlurPx = EffectsOf(ASource).FilterBlurPx;
    e.FilterBrightness = EffectsOf(ASource).FilterBrightness;
    e.FilterGrayscale = EffectsOf(ASource).FilterGrayscale;
    AFragment.SetExtras(e);
}

// The filter and scale values into their ranges, scales that are almost zero taken as 1.
void NormaliseExtras(THtmlLayoutFragment& AFragment)
{
    if (!AFragment.HasExtras())
        return;
    THtmlLayoutFragmentExtras e = AFragment.Extras();
    e.FilterBlurPx = std::max(0.0f, e.FilterBlurPx);
    e.TransformScaleX = NormalizeScaleFactor(e.TransformScaleX);
    e.TransformScaleY = NormalizeScaleFactor(e.TransformScaleY);
    e.FilterBrightness = std::clamp(e.FilterBrightness, 0.0f, 8.0f);
    e.FilterGrayscale = std::clamp(e.FilterGrayscale, 0.0f, 1.0f);
    if (!(e == AFragment.Extras()))
        AFragment.SetExtras(e);
}

template <typename TSource>
bool ClipPathInsetOn(const TSource& ASource, const TRectF& ARect, TRectF& AClip)
{
    return TryGetClipPathInsetRect(ARect, ASource.HasClipPathInset, ASource.ClipPathInsetTop, ASource.ClipPathInsetRight,
        ASource.ClipPathInsetBottom, ASource.ClipPathInsetLeft, ASource.ClipPathInsetTopIsPercent,
        ASource.ClipPathInsetRightIsPercent, ASource.ClipPathInsetBottomIsPercent, ASource.ClipPathInsetLeftIsPercent,
        AClip);
}

// Whether an array's memory suits a build of ACount records: room for all of them, and
// not more spare room than a sixteenth of them (a list that fits is written over; one
// that does not goes to the releasing thread).
template <typename T> bool FitsRebuild(const std::vector<T>& AArray, size_t ACount)
{
    return AArray.capacity() >= ACount && AArray.capacity() - ACount <= ACount / 16;
}

// An editor's array for a build of ACount records that its own memory does not suit: the
// room made after the load when that suits it, else a new one with a little room for the
// next edits. What it replaces goes to ADropped, or to the releasing thread.
template <typename T>
void TakeRoomForRebuild(std::vector<T>& AArray, std::vector<T>& ARoom, size_t ACount, bool AEditable,
    TBackgroundReleaseBatch* ADropped)
{
    if (ADropped != nullptr)
        ADropped->Add(AArray);
    else
        ReleaseStorageInBackground(AArray, SceneReleaser());
    if (AEditable && FitsRebuild(ARoom, ACount)) {
        AArray.swap(ARoom);
        AArray.clear();
        return;
    }
    AArray.reserve(AEditable ? ACount + ACount / 64 : ACount);
}

// Room for one fragment more: the list doubles, from 16 on.
void ReserveOneMoreFragment(std::vector<THtmlLayoutFragment>& AFragments)
{
    if (AFragments.size() == AFragments.capacity())
        AFragments.reserve(std::max({ AFragments.size() * 2, size_t { 16 }, AFragments.size() + 1 }));
}

// Every fragment enters through here: effect values into their ranges, scales that are
// almost zero taken as 1, no resume signature (set afterwards where it applies).
int32_t AppendFragment(std::vector<THtmlLayoutFragment>& AFragments, THtmlLayoutFragment&& AFragment)
{
    AFragment.Opacity = std::clamp(AFragment.Opacity, 0.0f, 1.0f);
    AFragment.CornerRadius = std::max(0.0f, AFragment.CornerRadius);
    NormaliseExtras(AFragment);
    AFragment.ResumeSignature.clear();
    ReserveOneMoreFragment(AFragments);
    AFragments.push_back(std::move(AFragment));
    return static_cast<int32_t>(AFragments.size()) - 1;
}

void ApplyBlockToFragment(THtmlLayoutFragment& AFragment, const THtmlLayoutBlock& ABlock, int32_t ABlockIndex)
{
    AFragment.PaintOrder = ABlockIndex;
    AFragment.ZIndex = ABlock.ZIndex;
    AFragment.PositionKind = ABlock.PositionKind;
    CopyEffectAndTransform(AFragment, ABlock);
    AFragment.Opacity = std::clamp(AFragment.Opacity, 0.0f, 1.0f);
    AFragment.CornerRadius = std::max(0.0f, ABlock.BorderRadius);
    NormaliseExtras(AFragment);
    AFragment.TextSource = mftBlock;
    AFragment.TextSourceIndex = ABlockIndex;
    AFragment.SetUrl(ABlock.MetaUrl);
    TRectF clip = AFragment.Extras().LocalClipRect;
    const bool clips = ClipPathInsetOn(ABlock, AFragment.Bounds, clip);
    AFragment.SetLocalClip(clips, clip);
}

// The item's own values over a fragment; the local clip only when the item has one, so
// that a block's clip-path stays otherwise.
void ApplyPaintItemToFragment(THtmlLayoutFragment& AFragment, const THtmlPaintItem& AItem, int32_t AItemIndex)
{
    AFragment.Kind = PaintItemFragmentKind(AItem);
    AFragment.ItemIndex = AItemIndex;
    AFragment.PaintOrder = AItem.PaintOrder;
    AFragment.ZIndex = AItem.ZIndex;
    AFragment.PositionKind = AItem.PositionKind;
    CopyEffectAndTransform(AFragment, AItem);
    AFragment.CornerRadius = AItem.CornerRadius;
    if (AItem.HasLocalClipRect)
        AFragment.SetLocalClip(true, AItem.LocalClipRect);
    AFragment.SetTextBreakToken(AItem.HasTextBreakToken, AItem.TextBreakToken);
    AFragment.TextSource = mftItem;
    AFragment.TextSourceIndex = AItemIndex;
    AFragment.SetUrl(AItem.Url);
}

constexpr THtmlLayoutFragmentKind FragmentKindOfBoxKind(THtmlNgFragmentKind AKind)
{
    switch (AKind) {
    case mnfViewport:
    case mnfContainer:
    case mnfFlexContainer:
    case mnfFlexLine:
    case mnfFlexItem:
    case mnfGridContainer:
    case mnfGridItem:
    case mnfTableWrapper:
    case mnfTableSection:
        return mlfContainer;
    case mnfImage:
        return mlfImage;
    case mnfTableRow:
        return mlfTableRow;
    default:
        return mlfBlock;
    }
}

// The fragment kind of every box kind, looked up in the fragment build's loop over the
// kernel's boxes (a call per line box, or its switch, showed there).
constexpr std::array<THtmlLayoutFragmentKind, 256> FragmentKindsOfBoxes = [] {
    std::array<THtmlLayoutFragmentKind, 256> kinds {};
    for (size_t k = 0; k < kinds.size(); ++k)
        kinds[k] = FragmentKindOfBoxKind(static_cast<THtmlNgFragmentKind>(k));
    return kinds;
}();

inline THtmlLayoutFragmentKind FragmentKindOfBox(THtmlNgFragmentKind AKind)
{
    static_assert(sizeof(THtmlNgFragmentKind) == 1);
    return FragmentKindsOfBoxes[static_cast<uint8_t>(AKind)];
}

// Normalises in place what AppendFragment normalises, for a fragment already stored.
void NormaliseStoredFragment(THtmlLayoutFragment& AFragment)
{
    AFragment.Opacity = std::clamp(AFragment.Opacity, 0.0f, 1.0f);
    AFragment.CornerRadius = std::max(0.0f, AFragment.CornerRadius);
    NormaliseExtras(AFragment);
}

}

THtmlLayoutFragmentKind MapNgFragmentKind(THtmlNgFragmentKind AKind) { return FragmentKindOfBox(AKind); }

THtmlLayoutObjectKind LayoutObjectKindOfItem(const THtmlPaintItem& AItem)
{
    switch (AItem.Kind) {
    case mpiImage:
        return mloImage;
    case mpiTableRow:
    case mpiTableGroup:
        return mloTableRow;
    case mpiContainer:
        return mloContainer;
    default:
        return mloBlock;
    }
}

void RebuildLayoutKernel(THtmlViewerViewportState& AState, float AWidth)
{
    if (!AState.FBlocks.empty()) {
        AState.FLayoutKernel = BuildLayoutKernel(AState.FBlocks, AWidth);
        AState.FLayoutKernel.BlocksRevision = AState.FBlocks.Revision();
    } else {
        AState.FLayoutKernel = {};
        AState.FLayoutKernel.ViewportWidth = 0;
    }
}

void ClearSceneModel(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped)
{
    for (THtmlPaintLayer& layer : AState.FPaintLayers) {
        layer.Bitmap = {};
        layer.ViewportBitmap = {};
    }
    if (ADropped != nullptr) {
        ADropped->Add(AState.FPaintLayers);
        ADropped->Add(AState.FStackingContexts);
        ADropped->Add(AState.FClipNodes);
        ADropped->Add(AState.FEffectNodes);
        ADropped->Add(AState.FTransformNodes);
        ADropped->Add(AState.FPaintChunks);
        ADropped->Add(AState.FItemRootFragmentIndexes);
        ADropped->Add(AState.FPendingResumeSignatures);
        ADropped->Add(AState.FLayoutFragments);
        ADropped->Add(AState.FFragmentTreeNodes);
        ADropped->Add(AState.FLayoutObjects);
    }
    AState.FPaintLayers.clear();
    AState.FStackingContexts.clear();
    AState.FClipNodes.clear();
    AState.FEffectNodes.clear();
    AState.FTransformNodes.clear();
    AState.FPaintChunks.clear();
    AState.FItemRootFragmentIndexes.clear();
    AState.FPendingResumeSignatures.clear();
    // A viewer gives the old arrays back before the new ones are built (a long mail's arrays
    // would be held twice at the peak); an editor keeps the fragment list's memory for the
    // rebuild after its next edit, which writes into it.
    if (AState.FEditable) {
        AState.FLayoutFragments.clear();
        AState.FFragmentTreeNodes.clear();
    } else {
        ReleaseStorage(AState.FLayoutFragments);
        ReleaseStorage(AState.FFragmentTreeNodes);
    }
    ReleaseStorage(AState.FLayoutObjects);
    AState.FDirtyFragmentFlags.clear();
    AState.FDirtyLayoutObjectFlags.clear();
    AState.FDirtyFragmentTreeNodeFlags.clear();
    AState.FDirtyPaintChunkFlags.clear();
    AState.FDirtyContextFlags.clear();
    AState.FDirtyPaintLayerFlags.clear();
}

void BuildLayoutFragments(THtmlViewerViewportState& AState, bool AStructuralFragment,
    std::vector<TRectF>* AItemVisualBounds, TBackgroundReleaseBatch* ADropped)
{
    const std::vector<THtmlPaintItem>& items = AState.FItems;
    const std::vector<THtmlNgFragment>& kernel = AState.FLayoutKernel.Fragments;
    const THtmlLayoutBlocks& blocks = AState.FBlocks.Get();
    const int32_t itemCount = static_cast<int32_t>(items.size());
    const int32_t blockCount = static_cast<int32_t>(blocks.size());
    const int32_t kernelCount = static_cast<int32_t>(kernel.size());
    const auto tokensFor = [&](const THtmlPaintItem& AItem) {
        return !AStructuralFragment || AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup;
    };

    // 1. Maps. Kernel box j becomes fragment j (step 3): no map from boxes to fragments.
    AState.FItemRootFragmentIndexes.assign(items.size(), -1);
    std::vector<int32_t> blockToItem(blocks.size(), -1);
    for (int32_t i = 0; i < itemCount; ++i) {
        const int32_t block = items[i].SourceBlockIndex;
        if (ValidIndex(blockToItem, block) && blockToItem[block] < 0)
            blockToItem[block] = i;
    }
    // Each item's visual bounds, found once: the union over a long paragraph's tokens.
    std::vector<TRectF> ownVisualBounds;
    std::vector<TRectF>& visualBounds = AItemVisualBounds != nullptr ? *AItemVisualBounds : ownVisualBounds;
    // An edit that moved or built every item hands their bounds over.
    if (AState.FPreparedItemVisualBounds.size() == items.size()) {
        visualBounds = std::move(AState.FPreparedItemVisualBounds);
    } else {
        visualBounds.clear();
        visualBounds.reserve(items.size());
        for (const THtmlPaintItem& item : items)
            visualBounds.push_back(ComputePaintItemVisualBounds(item));
    }
    AState.FPreparedItemVisualBounds.clear();

    // 2. The exact capacity: a kernel box each, a root for each item no box takes (step
    // 4) and the items' children. A trimmed copy of a long mail's fragments afterwards
    // would cost as much as building them.
    std::vector<uint8_t> boxedItems(items.size(), 0);
    size_t boxed = 0;
    for (const THtmlNgFragment& box : kernel) {
        const int32_t block = box.BlockIndex;
        if (block < 0 || block >= blockCount)
            continue;
        const int32_t item = blockToItem[static_cast<size_t>(block)];
        if (item >= 0 && boxedItems[static_cast<size_t>(item)] == 0) {
            boxedItems[static_cast<size_t>(item)] = 1;
            ++boxed;
        }
    }
    size_t capacity = kernel.size() + items.size() - boxed;
    for (const THtmlPaintItem& item : items)
        capacity += (tokensFor(item) ? item.TextTokens.size() : 0) + item.Table().TableRowRects.size() + item.Table().CellRects.size();
    // A rebuild of about the same scene (after an edit) writes into the memory of the list
    // it replaces, which the cleared scene model left allocated: a new one of a long mail's
    // size costs a page fault per few fragments. An editor's list gets a little room for the
    // next edits.
    // A list that does not fit (the first structural build after a load, whose list has a
    // fragment per word) goes whole to the releasing thread: the edit does not wait for it.
    std::vector<THtmlLayoutFragment> fragments = std::move(AState.FLayoutFragments);
    // An editor's first structural build after a load takes the room made with the load.
    if (!FitsRebuild(fragments, capacity))
        TakeRoomForRebuild(fragments, AState.FEditFragmentRoom, capacity, AState.FEditable, ADropped);
    else
        fragments.clear();

    // The resume signatures of a full build are owed (EnsureItemResumeSignatures); a
    // structural build gives its items none, only the token fragments of table rows and
    // groups theirs.
    AState.FPendingResumeSignatures.assign(items.size(), AStructuralFragment ? 0 : 1);

    // 3. Kernel boxes, with their block's and item's values. Most boxes are line boxes of
    // no block: a fragment with the defaults, its kind, parent and box. A parent comes
    // before its children in the kernel; one that does not has no fragment yet.
    for (int32_t j = 0; j < kernelCount; ++j) {
        const THtmlNgFragment& box = kernel[static_cast<size_t>(j)];
        // Made in place, in the room reserved above. The block's and the item's values are
        // normalised where they are applied.
        THtmlLayoutFragment& stored = fragments.emplace_back();
        stored.Kind = FragmentKindOfBox(box.Kind);
        stored.ParentIndex = box.ParentIndex >= 0 && box.ParentIndex < j ? box.ParentIndex : -1;
        stored.Bounds = ToRect(box.Bounds);
        const int32_t block = box.BlockIndex;
        if (block < 0 || block >= blockCount)
            continue;
        ApplyBlockToFragment(stored, blocks[static_cast<size_t>(block)], block);
        const int32_t item = blockToItem[static_cast<size_t>(block)];
        if (item < 0)
            continue;
        ApplyPaintItemToFragment(stored, items[item], item);
        stored.Bounds = UnionRect(stored.Bounds, visualBounds[static_cast<size_t>(item)]);
        NormaliseStoredFragment(stored);
        AState.FItemRootFragmentIndexes[item] = j;
    }

    // 4. Items without a kernel box: under the box of their block.
    const std::vector<int32_t>& blockToKernel = AState.FLayoutKernel.BlockToFragmentIndexes;
    for (int32_t i = 0; i < itemCount; ++i) {
        if (AState.FItemRootFragmentIndexes[i] >= 0)
            continue;
        const THtmlPaintItem& item = items[i];
        int32_t parent = -1;
        if (ValidIndex(blockToKernel, item.SourceBlockIndex)) {
            const int32_t box = blockToKernel[item.SourceBlockIndex];
            if (box >= 0 && box < kernelCount)
                parent = box;
        }
        THtmlLayoutFragment fragment;
        fragment.ParentIndex = parent;
        ApplyPaintItemToFragment(fragment, item, i);
        fragment.Bounds = visualBounds[static_cast<size_t>(i)];
        AState.FItemRootFragmentIndexes[i] = AppendFragment(fragments, std::move(fragment));
    }

    // 5. Token, row and cell fragments below each item's root.
    for (int32_t i = 0; i < itemCount; ++i) {
        const int32_t root = AState.FItemRootFragmentIndexes[i];
        if (!ValidIndex(fragments, root))
            continue;
        const THtmlPaintItem& item = items[i];
        const auto child = [&](THtmlLayoutFragmentKind AKind, const TRectF& ABounds) {
            THtmlLayoutFragment fragment;
            fragment.Kind = AKind;
            fragment.ParentIndex = root;
            fragment.ItemIndex = i;
            fragment.Bounds = ABounds;
            fragment.PaintOrder = item.PaintOrder;
            fragment.ZIndex = item.ZIndex;
            fragment.PositionKind = item.PositionKind;
            return fragment;
        };
        if (tokensFor(item)) {
            // The words of one link share the record that holds it.
            int32_t linkFragment = -1;
            for (size_t k = 0; k < item.TextTokens.size(); ++k) {
                const THtmlTextLayoutToken& token = item.TextTokens[k];
                THtmlLayoutFragment fragment = child(mlfTextToken, token.Rect);
                fragment.TextSource = mftToken;
                fragment.TextSourceIndex = static_cast<int32_t>(k);
                if (linkFragment >= 0 && fragments[linkFragment].Extras().Url == token.LinkHref)
                    fragment.ShareExtras(fragments[linkFragment]);
                else
                    fragment.SetUrl(token.LinkHref);
                const bool link = fragment.HasExtras();
                const int32_t index = AppendFragment(fragments, std::move(fragment));
                linkFragment = link ? index : -1;
                if (AStructuralFragment)
                    fragments[index].ResumeSignature = BuildTextTokenSignature(token);
            }
        }
        for (const TRectF& row : item.Table().TableRowRects)
            AppendFragment(fragments, child(mlfTableRow, row));
        for (size_t k = 0; k < item.Table().CellRects.size(); ++k) {
            THtmlLayoutFragment fragment = child(mlfTableCell, item.Table().CellRects[k]);
            if (k < item.Table().CellItems.size()) {
                const THtmlLayoutCell& cell = item.Table().CellItems[k];
                CopyEffectAndTransform(fragment, cell);
                TRectF clip = fragment.Extras().LocalClipRect;
                const bool clips = ClipPathInsetOn(cell, item.Table().CellRects[k], clip);
                fragment.SetLocalClip(clips, clip);
            }
            if (k < item.Table().TableCells.size() && item.Table().TableCells[k].HasTextBreakToken) {
                fragment.SetTextBreakToken(true, item.Table().TableCells[k].TextBreakToken);
            }
            const int32_t index = AppendFragment(fragments, std::move(fragment));
            if (k < item.Table().TableCells.size())
                fragments[index].ResumeSignature = item.Table().TableCells[k].ContentResumeSignature;
        }
    }

    // 6. Trimmed only when the spare room is worth the copy (an editor's room for the next
    // edits is not), with fresh dirty sets.
    TrimLargeSpareCapacity(fragments);
    AState.FLayoutFragments = std::move(fragments);
    EnsureFragmentDirtyFlags(AState);
    ClearFragmentDirtyFlags(AState);
    EnsureSceneDirtyFlags(AState);
    ClearSceneDirtyFlags(AState);
}

namespace {

void FillItemResumeSignatures(
    THtmlViewerViewportState& AState, int32_t AItem, int32_t ARoot, const std::vector<int32_t>& ATokenFragments)
{
    const THtmlPaintItem& item = AState.FItems[AItem];
    std::vector<std::string> tokens;
    tokens.reserve(item.TextTokens.size());
    for (const THtmlTextLayoutToken& token : item.TextTokens)
        tokens.push_back(BuildTextTokenSignature(token));
    if (ATokenFragments.size() == tokens.size()) {
        for (size_t k = 0; k < tokens.size(); ++k)
            AState.FLayoutFragments[ATokenFragments[k]].ResumeSignature = tokens[k];
    }
    AState.FLayoutFragments[ARoot].ResumeSignature = BuildPaintItemSignature(item, tokens);
}

bool IsTokenFragmentOf(const THtmlViewerViewportState& AState, int32_t AFragment, int32_t AItem, int32_t ARoot)
{
    if (!ValidIndex(AState.FLayoutFragments, AFragment))
        return false;
    const THtmlLayoutFragment& f = AState.FLayoutFragments[AFragment];
    return f.Kind == mlfTextToken && f.ItemIndex == AItem && f.ParentIndex == ARoot;
}

}

void EnsureItemResumeSignatures(THtmlViewerViewportState& AState, int32_t AItem)
{
    if (!ValidIndex(AState.FPendingResumeSignatures, AItem) || AState.FPendingResumeSignatures[AItem] == 0)
        return;
    AState.FPendingResumeSignatures[AItem] = 0;
    const int32_t root = ValidIndex(AState.FItemRootFragmentIndexes, AItem) ? AState.FItemRootFragmentIndexes[AItem] : -1;
    if (!ValidIndex(AState.FItems, AItem) || !ValidIndex(AState.FLayoutFragments, root))
        return;
    std::vector<int32_t> tokens;
    const int32_t node = FragmentTreeNodeOf(AState, root);
    if (ValidIndex(AState.FFragmentTreeNodes, node)) {
        for (const int32_t child : FragmentTreeChildren(AState.FFragmentTreeNodes, node)) {
            // Node i is fragment i.
            if (ValidIndex(AState.FFragmentTreeNodes, child) && IsTokenFragmentOf(AState, child, AItem, root))
                tokens.push_back(child);
        }
    } else {
        for (int32_t f = 0; f < static_cast<int32_t>(AState.FLayoutFragments.size()); ++f) {
            if (IsTokenFragmentOf(AState, f, AItem, root))
                tokens.push_back(f);
        }
    }
    FillItemResumeSignatures(AState, AItem, root, tokens);
}

void EnsureResumeSignatures(THtmlViewerViewportState& AState)
{
    const int32_t itemCount = static_cast<int32_t>(AState.FPendingResumeSignatures.size());
    if (std::find(AState.FPendingResumeSignatures.begin(), AState.FPendingResumeSignatures.end(), 1)
        == AState.FPendingResumeSignatures.end())
        return;
    // One pass over the fragments finds every item's token fragments.
    std::vector<std::vector<int32_t>> tokens(AState.FPendingResumeSignatures.size());
    for (int32_t f = 0; f < static_cast<int32_t>(AState.FLayoutFragments.size()); ++f) {
        const int32_t item = AState.FLayoutFragments[f].ItemIndex;
        if (ValidIndex(tokens, item) && AState.FPendingResumeSignatures[item] != 0
            && ValidIndex(AState.FItemRootFragmentIndexes, item)
            && IsTokenFragmentOf(AState, f, item, AState.FItemRootFragmentIndexes[item]))
            tokens[item].push_back(f);
    }
    for (int32_t i = 0; i < itemCount; ++i) {
        if (AState.FPendingResumeSignatures[i] == 0)
            continue;
        AState.FPendingResumeSignatures[i] = 0;
        const int32_t root = ValidIndex(AState.FItemRootFragmentIndexes, i) ? AState.FItemRootFragmentIndexes[i] : -1;
        if (ValidIndex(AState.FItems, i) && ValidIndex(AState.FLayoutFragments, root))
            FillItemResumeSignatures(AState, i, root, tokens[i]);
    }
}

void BuildLayoutObjects(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped)
{
    const std::vector<THtmlLayoutFragment>& fragments = AState.FLayoutFragments;
    const int32_t fragmentCount = static_cast<int32_t>(fragments.size());
    const int32_t itemCount = static_cast<int32_t>(AState.FItems.size());

    // 1. Arrays and maps. An editor's tree is written into the memory of the one it
    // replaces (a node per line of a long mail), as its fragment list is; a tree that does
    // not fit (the load's, with a node per word) goes to the releasing thread.
    std::vector<THtmlLayoutObject> objects;
    objects.reserve(AState.FItems.size());
    // Node i is fragment i and holds its object: no map from fragments to either.
    std::vector<THtmlFragmentTreeNode>& nodes = AState.FFragmentTreeNodes;
    const size_t nodeCount = fragments.size();
    if (!FitsRebuild(nodes, nodeCount))
        TakeRoomForRebuild(nodes, AState.FEditTreeNodeRoom, nodeCount, AState.FEditable, ADropped);
    nodes.assign(nodeCount, {});
    std::vector<int32_t> itemToObject(AState.FItems.size(), -1);

    // 2. One object per item with a root fragment.
    for (int32_t i = 0; i < itemCount; ++i) {
        const int32_t root = ValidIndex(AState.FItemRootFragmentIndexes, i) ? AState.FItemRootFragmentIndexes[i] : -1;
        if (!ValidIndex(fragments, root))
            continue;
        const THtmlLayoutFragment& f = fragments[root];
        THtmlLayoutObject object;
        object.Kind = LayoutObjectKindOfItem(AState.FItems[i]);
        object.ItemIndex = i;
        object.RootFragmentIndex = root;
        object.Bounds = f.Bounds;
        object.PaintOrder = f.PaintOrder;
        object.ZIndex = f.ZIndex;
        object.PositionKind = f.PositionKind;
        object.OverflowHidden = f.OverflowHidden;
        object.Opacity = f.Opacity;
        object.CornerRadius = f.CornerRadius;
        object.HasLocalClipRect = f.HasLocalClipRect;
        const THtmlLayoutFragmentExtras& extras = f.Extras();
        object.LocalClipRect = extras.LocalClipRect;
        object.IsolationIsolate = f.IsolationIsolate;
        object.HasTransform = f.HasTransform;
        object.TransformTranslateX = extras.TransformTranslateX;
        object.TransformTranslateY = extras.TransformTranslateY;
        object.TransformScaleX = extras.TransformScaleX;
        object.TransformScaleY = extras.TransformScaleY;
        object.TransformRotationDeg = extras.TransformRotationDeg;
        object.TransformOriginX = f.TransformOriginX;
        object.TransformOriginY = f.TransformOriginY;
        object.TransformOriginXIsPercent = f.TransformOriginXIsPercent;
        object.TransformOriginYIsPercent = f.TransformOriginYIsPercent;
        object.TransformSkewXDeg = extras.TransformSkewXDeg;
        object.TransformSkewYDeg = extras.TransformSkewYDeg;
        object.HasFilter = f.HasFilter;
        object.FilterBlurPx = extras.FilterBlurPx;
        object.FilterBrightness = extras.FilterBrightness;
        object.FilterGrayscale = extras.FilterGrayscale;
        objects.push_back(std::move(object));
        itemToObject[i] = static_cast<int32_t>(objects.size()) - 1;
    }
    TrimLargeSpareCapacity(objects);

    // 3. One pass from the last fragment back: token, row and cell fragments share their
    // item's object; node i is fragment i, and linked in this order each parent's children
    // come in order (a node's next sibling is its parent's first child so far).
    const int32_t objectCount = static_cast<int32_t>(objects.size());
    for (int32_t i = fragmentCount - 1; i >= 0; --i) {
        const THtmlLayoutFragment& fragment = fragments[static_cast<size_t>(i)];
        THtmlFragmentTreeNode& node = nodes[static_cast<size_t>(i)];
        const int32_t item = fragment.ItemIndex;
        const int32_t object = item >= 0 && item < itemCount ? itemToObject[static_cast<size_t>(item)] : -1;
        node.LayoutObjectIndex = object;
        const int32_t parent = fragment.ParentIndex;
        node.ParentIndex = parent >= 0 && parent < fragmentCount ? parent : -1;
        node.Bounds = fragment.Bounds;
        node.Kind = fragment.Kind;
        node.IsLayoutObjectRoot = object >= 0 && object < objectCount
            && objects[static_cast<size_t>(object)].RootFragmentIndex == i;
        if (node.IsLayoutObjectRoot)
            objects[static_cast<size_t>(object)].FragmentTreeNodeIndex = i;
        if (node.ParentIndex >= 0) {
            THtmlFragmentTreeNode& above = nodes[static_cast<size_t>(node.ParentIndex)];
            node.NextSiblingIndex = above.FirstChildIndex;
            above.FirstChildIndex = i;
        }
    }

    // 4. Parents: the nearest fragment above the root that maps to an object.
    for (THtmlLayoutObject& object : objects) {
        int32_t f = fragments[object.RootFragmentIndex].ParentIndex;
        int32_t guard = fragmentCount;
        while (ValidIndex(fragments, f) && guard-- > 0) {
            if (nodes[f].LayoutObjectIndex >= 0) {
                object.ParentIndex = nodes[f].LayoutObjectIndex;
                break;
            }
            f = fragments[f].ParentIndex;
        }
    }
    for (int32_t o = 0; o < static_cast<int32_t>(objects.size()); ++o) {
        if (ValidIndex(objects, objects[o].ParentIndex))
            objects[objects[o].ParentIndex].ChildObjectIndexes.push_back(o);
    }
    AState.FLayoutObjects = std::move(objects);
}

void BuildPaintChunks(THtmlViewerViewportState& AState, const std::vector<TRectF>* AItemVisualBounds)
{
    const std::vector<THtmlLayoutFragment>& fragments = AState.FLayoutFragments;
    std::vector<THtmlPaintChunk> chunks;
    chunks.reserve(std::min<size_t>(AState.FLayoutObjects.size(), 16));

    bool open = false;
    THtmlPaintChunk chunk;
    int32_t chunkLayer = 0;
    int32_t chunkParent = -1;
    const auto close = [&] {
        if (!open)
            return;
        chunk.ItemIndexes.shrink_to_fit();
        chunk.FragmentIndexes.shrink_to_fit();
        if (chunks.size() == chunks.capacity())
            chunks.reserve(std::max<size_t>(chunks.size() * 2, 16));
        chunks.push_back(std::move(chunk));
        chunk = {};
        open = false;
    };

    // 2. Objects in the order of their root fragments. They are made in item order, which
    // is that order unless items without a kernel box come before boxed ones: then by a
    // map over the fragments.
    const int32_t objectCount = static_cast<int32_t>(AState.FLayoutObjects.size());
    bool ordered = true;
    for (int32_t o = 0, last = -1; ordered && o < objectCount; ++o) {
        const int32_t root = AState.FLayoutObjects[o].RootFragmentIndex;
        ordered = ValidIndex(fragments, root) && root > last;
        last = root;
    }
    std::vector<int32_t> objectOfRoot;
    if (ordered) {
        objectOfRoot.resize(AState.FLayoutObjects.size());
        for (int32_t o = 0; o < objectCount; ++o)
            objectOfRoot[static_cast<size_t>(o)] = o;
    } else {
        objectOfRoot.assign(fragments.size(), -1);
        for (int32_t o = 0; o < objectCount; ++o) {
            const int32_t root = AState.FLayoutObjects[o].RootFragmentIndex;
            if (ValidIndex(objectOfRoot, root))
                objectOfRoot[root] = o;
        }
    }
    for (int32_t objectIndex : objectOfRoot) {
        if (objectIndex < 0)
            continue;
        const THtmlLayoutObject& object = AState.FLayoutObjects[objectIndex];
        if (!ValidIndex(AState.FItems, object.ItemIndex))
            continue;
        const THtmlPaintItem& item = AState.FItems[object.ItemIndex];
        const int32_t r = object.RootFragmentIndex;
        const int32_t p = ValidIndex(fragments, r) ? fragments[r].ParentIndex : -1;
        const bool ownObject = PaintItemFormsLayoutObject(item);
        const bool stacking = PaintItemNeedsStackingContext(item);
        const int32_t layer = ComputeZOrderLayer(object.PositionKind, object.ZIndex);
        const THtmlPaintChunkKind kind = GetPaintItemChunkKind(item);
        const TRectF visual = AItemVisualBounds != nullptr && AItemVisualBounds->size() == AState.FItems.size()
            ? (*AItemVisualBounds)[static_cast<size_t>(object.ItemIndex)]
            : ComputePaintItemVisualBounds(item);
        // 3. A new chunk when anything that keeps items apart differs.
        if (!open || ownObject || stacking != chunk.IsStackingContext || layer != chunkLayer
            || object.ZIndex != chunk.ZIndex || kind != chunk.Kind || p != chunkParent) {
            // 4. Close the open chunk, start this one.
            close();
            open = true;
            chunk.Kind = kind;
            chunk.PaintOrder = object.PaintOrder;
            chunk.ZIndex = object.ZIndex;
            chunk.PositionKind = object.PositionKind;
            chunk.OverflowHidden = object.OverflowHidden;
            chunk.IsStackingContext = stacking;
            chunk.ContextIndex = -1;
            chunk.Bounds = visual;
            chunk.ItemIndexes = { object.ItemIndex };
            if (r >= 0)
                chunk.FragmentIndexes = { r };
            chunkLayer = layer;
            chunkParent = p;
            if (ownObject)
                close();
        } else {
            // 5. Joins the open chunk.
            chunk.ItemIndexes.push_back(object.ItemIndex);
            if (r >= 0)
                chunk.FragmentIndexes.push_back(r);
            chunk.Bounds = UnionRect(chunk.Bounds, visual);
        }
    }
    close();
    chunks.shrink_to_fit();
    AState.FPaintChunks = std::move(chunks);
}

// ARoom as the room for a build of ACount records, unless it suits one already: its pages
// are touched here, by making the records and letting them go. What it held goes to
// ADropped, or to the releasing thread.
template <typename T> void MakeRoomForRebuild(std::vector<T>& ARoom, size_t ACount, TBackgroundReleaseBatch* ADropped)
{
    if (FitsRebuild(ARoom, ACount))
        return;
    if (ADropped != nullptr)
        ADropped->Add(ARoom);
    else
        ReleaseStorageInBackground(ARoom, SceneReleaser());
    ARoom.resize(ACount + ACount / 64);
    ARoom.clear();
}

void PrepareEditFragmentRoom(THtmlViewerViewportState& AState, TBackgroundReleaseBatch* ADropped)
{
    // The structural build keeps every fragment of this one but the words of items other
    // than table rows and groups, and gives each kept fragment a tree node; it reserves a
    // little room for the next edits, as it would for a list of its own.
    size_t words = 0;
    for (const THtmlPaintItem& item : AState.FItems) {
        if (item.Kind != mpiTableRow && item.Kind != mpiTableGroup)
            words += item.TextTokens.size();
    }
    if (!AState.FEditable || words > AState.FLayoutFragments.size()) {
        ReleaseStorage(AState.FEditFragmentRoom);
        ReleaseStorage(AState.FEditTreeNodeRoom);
        return;
    }
    const size_t count = AState.FLayoutFragments.size() - words;
    MakeRoomForRebuild(AState.FEditFragmentRoom, count, ADropped);
    MakeRoomForRebuild(AState.FEditTreeNodeRoom, count, ADropped);
}

const THtmlTextLayoutToken* LayoutFragmentToken(const THtmlViewerViewportState& AState, const THtmlLayoutFragment& AFragment)
{
    const int32_t at = AFragment.TextSourceIndex;
    if (AFragment.TextSource != mftToken || !ValidIndex(AState.FItems, AFragment.ItemIndex) || at < 0
        || static_cast<size_t>(at) >= AState.FItems[AFragment.ItemIndex].TextTokens.size())
        return nullptr;
    // The text and source fields alone: the tokens' pending moves can wait.
    return &AState.FItems[AFragment.ItemIndex].TextTokens.SourceAt(static_cast<size_t>(at));
}

std::string_view LayoutFragmentText(const THtmlViewerViewportState& AState, const THtmlLayoutFragment& AFragment)
{
    const int32_t at = AFragment.TextSourceIndex;
    switch (AFragment.TextSource) {
    case mftToken: {
        const THtmlTextLayoutToken* token = LayoutFragmentToken(AState, AFragment);
        return token ? std::string_view(token->Text) : std::string_view();
    }
    case mftItem:
        return ValidIndex(AState.FItems, at) ? std::string_view(AState.FItems[at].Text) : std::string_view();
    case mftBlock:
        return ValidIndex(AState.FBlocks.Get(), at) ? std::string_view(AState.FBlocks[at].MetaText) : std::string_view();
    case mftNone:
        break;
    }
    return {};
}

// Node i of the fragment tree is fragment i (BuildLayoutObjects).
int32_t FragmentTreeNodeOf(const THtmlViewerViewportState& AState, int32_t AFragment)
{
    return ValidIndex(AState.FFragmentTreeNodes, AFragment) ? AFragment : -1;
}

int32_t FragmentLayoutObjectOf(const THtmlViewerViewportState& AState, int32_t AFragment)
{
    return ValidIndex(AState.FFragmentTreeNodes, AFragment) ? AState.FFragmentTreeNodes[AFragment].LayoutObjectIndex : -1;
}

int32_t GetChunkOwnerFragment(const THtmlViewerViewportState& AState, int32_t AChunk)
{
    if (!ValidIndex(AState.FPaintChunks, AChunk))
        return -1;
    const THtmlPaintChunk& chunk = AState.FPaintChunks[AChunk];
    if (!chunk.FragmentIndexes.empty())
        return chunk.FragmentIndexes.front();
    if (!chunk.ItemIndexes.empty() && ValidIndex(AState.FItemRootFragmentIndexes, chunk.ItemIndexes.front()))
        return AState.FItemRootFragmentIndexes[chunk.ItemIndexes.front()];
    return -1;
}

}
