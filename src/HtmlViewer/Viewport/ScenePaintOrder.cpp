/*
 * Sorts a scene's paint items into z-order, measures how far down and right they reach, and builds
 * a document's scene into the cache ahead of display. The order check and the sort both compare
 * through ItemKey and After, so they agree on what is out of order. Height measuring follows
 * containers into their nested HTML, whose scenes come from BuildNestedHtmlScene, and stops at a
 * fixed depth. The warm-up takes the image generation before the build, makes it part of the cache
 * key and compares it again after the build. Cancellation is asked between the stages and is also
 * handed to the build through its context.
 */
#include "HtmlViewer/Viewport/ScenePaintOrder.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Images/PersistentImageWarmup.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace HtmlViewer {

namespace {

// What two items are compared by, the most significant value first: the z-order layer, the z-index
// within it, then the paint order as tie-breaker.
struct TZKey {
    int32_t Layer = 0;
    int32_t Z = 0;
    int32_t Order = 0;
};

// With ZIndex 0 and an escaping z-index of 5 the item is ranked as a relative item at 5. With
// ZIndex 7 and the same escaping value its own position and z-index stand.
TZKey ItemKey(const THtmlPaintItem& AItem)
{
    THtmlPositionKind position = AItem.PositionKind;
    int32_t z = AItem.ZIndex;
    // An escaping positive z-index sorts the item with positioned items of that z-index.
    if (AItem.HasEscapingPositiveZIndex && AItem.EscapingPositiveZIndex > AItem.ZIndex) {
        // Both values change together, because ComputeZOrderLayer derives the layer from the
        // position kind as well as from z.
        z = AItem.EscapingPositiveZIndex;
        position = mpRelative;
    }
    return { ComputeZOrderLayer(position, z), z, AItem.PaintOrder };
}

bool After(const TZKey& A, const TZKey& B) { return PaintsAfterInZOrder(A.Layer, A.Z, A.Order, B.Layer, B.Z, B.Order); }

// Sorts the half-open range from AFrom to ATo. ABuffer is indexed with the same positions as
// AItems, so it must be at least as long; what it held is overwritten. Five items split at 2 into
// the ranges 0 to 2 and 2 to 5.
template <typename T, typename Key>
void MergeSort(std::vector<T>& AItems, std::vector<T>& ABuffer, size_t AFrom, size_t ATo, Key AKey)
{
    if (ATo - AFrom < 2)
        return;
    const size_t middle = AFrom + (ATo - AFrom) / 2;
    MergeSort(AItems, ABuffer, AFrom, middle, AKey);
    MergeSort(AItems, ABuffer, middle, ATo, AKey);
    // Already ordered halves need no merge.
    if (!After(AKey(AItems[middle - 1]), AKey(AItems[middle])))
        return;
    size_t left = AFrom;
    size_t right = middle;
    size_t out = AFrom;
    while (left < middle && right < ATo) {
        // Take from the right only when it paints strictly before the left: stable.
        if (After(AKey(AItems[left]), AKey(AItems[right])))
            ABuffer[out++] = std::move(AItems[right++]);
        else
            ABuffer[out++] = std::move(AItems[left++]);
    }
    // At most one of these two loops has anything to do, since the merge ended when one half was
    // used up.
    while (left < middle)
        ABuffer[out++] = std::move(AItems[left++]);
    while (right < ATo)
        ABuffer[out++] = std::move(AItems[right++]);
    // The merged range goes back into AItems, where the calling level expects both of its halves.
    for (size_t i = AFrom; i < ATo; ++i)
        AItems[i] = std::move(ABuffer[i]);
}

// The largest bottom edge of the visible items after moving them by AOffset, never below 0. Nested
// scenes have their own origin, so the recursion passes the container's content corner as their
// offset.
float MeasureItemsBottom(const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, THtmlViewerViewport* AViewport,
    int32_t ADepth)
{
    // The top list has depth 0, so depths 0 to 40 are measured. Anything deeper yields 0, which
    // the caller's maximum ignores.
    if (ADepth > 40)
        return 0;
    float bottom = 0;
    for (const auto& original : AItems) {
        // A hidden item counts for nothing, and its nested HTML is not looked at either.
        if (original.VisibilityHidden)
            continue;
        // Only a container with nested HTML needs more than its moved rectangle: the others
        // (a text item may hold a whole paragraph's tokens) are not copied.
        if (original.Kind != mpiContainer || original.OverflowHidden || Velmora::Core::Trim(original.NestedHtml).empty()) {
            bottom = std::max(bottom, PaintItemRectWithOffset(original, AOffset.X, AOffset.Y).Bottom);
            continue;
        }
        const THtmlPaintItem item = CopyPaintItemWithOffset(original, AOffset.X, AOffset.Y);
        bottom = std::max(bottom, item.Rect.Bottom);
        // A known nested height spares building the nested scene. With the top at 100, paddings of
        // 10 and 10 and a nested height of 200 the bottom is 320; a negative padding counts as 0.
        if (item.NestedVisualHeight > 0) {
            bottom = std::max(bottom, item.Rect.Top + std::max(0.0f, item.PaddingTop) + item.NestedVisualHeight
                    + std::max(0.0f, item.PaddingBottom));
            continue;
        }
        const TRectF content = GetPaintItemContentRect(item);
        if (content.Width() > 0) {
            // When no nested scene comes back, the container's own bottom, already counted above,
            // stands.
            const THtmlSharedSceneEntry nested = BuildNestedHtmlScene(item.NestedHtml, content.Width(), AViewport);
            if (nested)
                bottom = std::max(bottom,
                    MeasureItemsBottom(nested->Items, { content.Left, content.Top }, AViewport, ADepth + 1));
        }
    }
    return bottom;
}

}

// One pass over neighbouring items is enough, and nothing is copied. An empty list or a single
// item counts as ordered.
bool ItemsInPaintOrder(const std::vector<THtmlPaintItem>& AItems)
{
    const auto outOfOrder = [](const THtmlPaintItem& A, const THtmlPaintItem& B) { return After(ItemKey(A), ItemKey(B)); };
    return std::adjacent_find(AItems.begin(), AItems.end(), outOfOrder) == AItems.end();
}

// The items are moved only when some neighbours are out of order, but the row and cell orders of
// table items are rebuilt on every call.
void SortItemsIntoPaintOrder(std::vector<THtmlPaintItem>& AItems)
{
    // Items mostly come in paint order already: a long mail's thousands of paragraphs
    // would otherwise make a buffer of as many empty items first.
    const auto outOfOrder = [](const THtmlPaintItem& A, const THtmlPaintItem& B) { return After(ItemKey(A), ItemKey(B)); };
    if (AItems.size() > 1 && std::adjacent_find(AItems.begin(), AItems.end(), outOfOrder) != AItems.end()) {
        std::vector<THtmlPaintItem> buffer(AItems.size());
        MergeSort(AItems, buffer, 0, AItems.size(), [](const THtmlPaintItem& AItem) { return ItemKey(AItem); });
    }
    for (auto& item : AItems) {
        if (item.Kind != mpiTableRow && item.Kind != mpiTableGroup)
            continue;
        // The order is a list of row indices that starts again from 0, 1, 2 and so on, so what an
        // earlier sort left in it has no influence. The cell order below is made the same way.
        item.MutableTable().TableRowPaintOrder.resize(item.Table().TableRows.size());
        for (size_t i = 0; i < item.Table().TableRowPaintOrder.size(); ++i)
            item.MutableTable().TableRowPaintOrder[i] = static_cast<int32_t>(i);
        SortTableRowPaintOrder(item.Table().TableRows, item.MutableTable().TableRowPaintOrder);
        item.MutableTable().CellPaintOrder.resize(item.Table().CellItems.size());
        for (size_t i = 0; i < item.Table().CellPaintOrder.size(); ++i)
            item.MutableTable().CellPaintOrder[i] = static_cast<int32_t>(i);
        SortTableCellPaintOrder(item.Table().CellItems, item.MutableTable().CellPaintOrder);
    }
}

// The result is never less than AHeight. With a height of 500 and a margin of 8, a bottom of 620
// gives 628, and a bottom of 495 still gives 503, because the margin is added before comparing.
float ExtendContentHeightToItems(float AHeight, const std::vector<THtmlPaintItem>& AItems, THtmlViewerViewport* AViewport,
    float ABottomMargin)
{
    const float bottom = MeasureItemsBottom(AItems, { 0, 0 }, AViewport, 0);
    if (!(bottom > 0))
        return AHeight;
    return std::max(AHeight, bottom + std::max(0.0f, ABottomMargin));
}

float SceneContentWidth(const std::vector<THtmlPaintItem>& AItems, float AWidth)
{
    float right = AWidth;
    // An infinite right edge would win every comparison, so only finite ones count.
    for (const THtmlPaintItem& item : AItems)
        if (item.PositionKind != mpAbsolute && std::isfinite(item.Rect.Right))
            right = std::max(right, item.Rect.Right);
    return right;
}

// Finding the scene already cached gives true without calling AOnBuilt. False means there was
// nothing to lay out, the work was cancelled, the build failed or the image state changed
// meanwhile.
bool WarmSceneCache(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks,
    const std::vector<THtmlBrowserPreloadHint>& AHints, float AWidth, bool ARemoteImages,
    const THtmlSceneCancelQuery& ACancel, const THtmlWarmedSceneVisitor& AOnBuilt, float ABlocksLayoutWidth)
{
    const auto cancelled = [&] { return ACancel && ACancel(); };
    // 1.
    if (Velmora::Core::Trim(AHtml).empty() || ABlocks.empty() || AWidth <= 1 || cancelled())
        return false;
    // 2. Hinted images the persistent image cache holds.
    WarmPersistentHtmlImagesForScene(AHints, ARemoteImages);
    if (cancelled())
        return false;
    // 3. Natural sizes known now.
    int64_t generation = 0;
    // Taken after the image warm-up, so that images it brought in can already count in the sizes
    // and the generation.
    const auto snapshot = SnapshotImageNaturalSizes(AHints, ARemoteImages, generation);
    if (cancelled())
        return false;
    // 4-5. The key; nothing to do when it is cached.
    const float width = std::max(120.0f, AWidth);
    const THtmlDocumentMode mode = LayoutDocumentMode(AHtml);
    const std::string key = BuildSceneCacheKey(AHtml, width, ARemoteImages, generation, false, mode);
    if (HasDocumentScene(key))
        return true;
    // 6-9. The build, in a context of its own.
    auto entry = std::make_shared<THtmlSceneCacheEntry>();
    entry->BlocksLayoutWidth = ABlocksLayoutWidth > 0 ? ABlocksLayoutWidth : 0;
    bool built = false;
    {
        // The build context is current only inside this block and ends before the scene is handed
        // out or stored.
        TSceneBuildContextScope scope;
        THtmlSceneBuildContext& context = scope.Context();
        context.EmbeddedStylesText = ExtractEmbeddedStyleElements(AHtml);
        context.HasDocumentMode = true;
        context.DocumentMode = mode;
        context.EmbeddedStylesDigest.clear();
        context.ActiveViewport = nullptr;
        context.CssViewportWidth = width;
        context.NaturalSizeSnapshot = snapshot;
        context.BuildImageGeneration = generation;
        context.HasBuildImageGeneration = true;
        context.CancelQuery = ACancel;
        // The memos of one document layout (text widths, word facts, cell keys), as the
        // window thread's layout phase has them: without them every cell of a long table
        // is measured, shaped and keyed anew each time the solver asks for it.
        context.TextWidths = CreateTextWidthMemo();
        try {
            entry->LayoutKernel = BuildLayoutKernel(ABlocks, width);
            const float height = BuildSceneItems(ABlocks, width, true, nullptr, entry->LayoutKernel, entry->Items);
            entry->Height = ExtendContentHeightToItems(height, entry->Items, nullptr, 8);
            built = true;
        } catch (const Velmora::Core::EAbort&) {
            // An abort that follows a cancel request ends quietly with false below; one nobody
            // asked for goes on to the caller.
            if (!cancelled())
                throw;
        } catch (const std::exception& error) {
            WriteComponentLog(MailHtmlLogChannel,
                std::string("background scene warmup failed: ") + typeid(error).name() + ": " + error.what());
        }
    }
    // A cancel that arrives after a successful build still drops the scene.
    if (!built || cancelled())
        return false;
    // 10. Images that arrived meanwhile make the scene stale.
    int64_t after = 0;
    // Only the generation is wanted from this second snapshot; its sizes are ignored.
    SnapshotImageNaturalSizes(AHints, ARemoteImages, after);
    if (after != generation)
        return false;
    if (AOnBuilt)
        AOnBuilt(key, *entry);
    // 11. The first store wins.
    StoreDocumentScene(key, entry);
    return true;
}

}
