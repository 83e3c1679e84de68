/*
 * Paints the viewer's scene layer by layer. A top-level layer reaches the canvas from a cached
 * bitmap of the whole layer, from a bitmap of a band around the visible part, or straight from its
 * items, and PaintLayersToCanvas tries these in that order, so a layer too large for a bitmap or
 * over the pixel budget still shows. A group draws its children into its own bitmap. Bitmaps live
 * in the layer records of the viewport state, where Dirty and the painted row range tell what must
 * be painted again. Layer and item rects are in scene coordinates, and an offset moves them onto
 * the canvas or bitmap being painted.
 */
#include "HtmlViewer/Viewport/LayerPainting.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Images/BitmapFilters.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/PropertyTrees.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace HtmlViewer {

namespace {

// The comparisons are negated so that a NaN side counts as empty too, as do zero and negative
// sides.
bool IsEmptyRect(const TRectF& ARect) { return !(ARect.Width() > 0) || !(ARect.Height() > 0); }

int CeilSide(float ALength) { return std::max(1, static_cast<int>(std::ceil(ALength))); }

// Drops the third column, which is 0, 0, 1 for an affine matrix. With row vectors the translation
// sits in m31 and m32, the last two values.
THtmlCanvasMatrix ToCanvasMatrix(const TMatrix& M) { return { M.m11, M.m12, M.m21, M.m22, M.m31, M.m32 }; }

// The class name of the error's dynamic type without its namespaces. When demangling fails, the
// mangled name is used instead, so a log line still names something.
std::string ExceptionClassName(const std::exception& AError)
{
    const char* mangled = typeid(AError).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, so the pointer must be released with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    std::string text = status == 0 && name ? name.get() : mangled;
    const size_t colon = text.rfind("::");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

// Writes one line for a paint step that threw. The callers catch the error and go on with the next
// item or layer, so this line is what remains of the failure.
void LogFailure(const char* AWhat, int32_t AIndex, const char* AKey, int32_t AValue, const std::exception& AError)
{
    // Tested first, so that no text is built while logging is off.
    if (!IsComponentLogEnabled())
        return;
    // snprintf cuts the head off at the buffer's size; the class name and message are added as
    // strings and are not limited by it.
    char head[160];
    std::snprintf(head, sizeof head, "%s idx=%d %s=%d err=", AWhat, AIndex, AKey, AValue);
    WriteComponentLog(MailHtmlLogChannel, head + ExceptionClassName(AError) + ": " + AError.what());
}

// The larger of (viewport height + 400) and 1024: a layer taller than this is tall.
float TallLimit(const THtmlLayerPaintHost& AHost, bool ARounded)
{
    // ARounded is for comparing with a height that was itself rounded up. With a viewport of 700.4
    // the plain limit is 1100.4 and the rounded one 1101, so a layer of 1100.4, rounded to 1101,
    // is not tall by either test. A viewport of 500 gives 1024 both ways.
    const float height = ARounded ? std::ceil(AHost.ViewportHeight) : AHost.ViewportHeight;
    return std::max(height + 400, 1024.0f);
}

// Where a layer may leave pixels, in scene coordinates: its plain bounds joined with its
// transformed and blurred ones. Used for culling, so it may be too large but should not be too
// small.
TRectF LayerExtent(const THtmlPaintLayer& ALayer)
{
    return UnionRect(ALayer.Bounds,
        ComputeTransformedVisualBounds({ ALayer.Bounds.Left, ALayer.Bounds.Top }, ALayer.Bounds,
            ALayer.RelativeTransformMatrix, ALayer.LocalBlurPx));
}

// An item's visual bounds for a paint: those kept from the last paint-layer build while
// they hold for the item (every road that changes an item drops them or marks them stale,
// see TKeptItemVisualBounds), else found again and kept for the next paint. Without them
// each paint of a long document would walk every token of every item.
TRectF PaintItemVisualBounds(THtmlViewerViewportState& AState, int32_t AItem)
{
    const THtmlPaintItem& item = AState.FItems[static_cast<size_t>(AItem)];
    // The kept list runs parallel to the items. When the sizes differ, its entries cannot be
    // matched by index, so the bounds are computed for this call and not stored.
    if (AState.FKeptItemVisualBounds.size() != AState.FItems.size()) {
        ++AState.FPaintBoundsWalkCount;
        return ComputePaintItemVisualBounds(item);
    }
    THtmlViewerViewportState::TKeptItemVisualBounds& kept = AState.FKeptItemVisualBounds[static_cast<size_t>(AItem)];
    // An entry holds for one rect and one token count. The new entry records both, so a later move
    // of the item or change in its number of tokens is noticed here.
    if (!kept.HoldsFor(item.Rect, item.TextTokens.size())) {
        ++AState.FPaintBoundsWalkCount;
        kept = { ComputePaintItemVisualBounds(item), item.Rect, item.TextTokens.size() };
    }
    return kept.Bounds;
}

// The layer's combined clip when it cuts into its bounds.
bool LayerClip(const THtmlViewerViewportState& AState, const THtmlPaintLayer& ALayer, TRectF& AClip)
{
    // False means either that there is no combined clip or that it contains the bounds to within
    // half a pixel, where clipping would change nothing visible. Callers must use AClip only after
    // a true result.
    return TryGetCombinedClipRect(AState, ALayer.ClipNodeIndex, AClip)
        && !RectContainsWithTolerance(AClip, ALayer.Bounds, 0.5f);
}

// Saves the thread's scene context and the viewport's bitmap-painting fields, makes the
// host's viewport the thread's, and puts everything back on every way out.
class TLayerBitmapPaintScope {
public:
    // The old values are copied in the initialiser list, before a painter using this scope changes
    // any of them. Scopes therefore nest: a child's repaint inside its group's gives the group
    // back its own settings.
    explicit TLayerBitmapPaintScope(THtmlLayerPaintHost& AHost)
        : FState(AHost.State)
        , FPainting(AHost.State.FPaintingLayerBitmap)
        , FHasOverride(AHost.State.FHasPaintVisibleRectOverride)
        , FOverride(AHost.State.FPaintVisibleRectOverride)
    {
        FScope.Context().ActiveViewport = AHost.Viewport;
        FScope.Context().EmbeddedStylesText = AHost.State.FEmbeddedStylesText;
    }
    ~TLayerBitmapPaintScope()
    {
        // Runs when painting throws as well. Without it, a visible rect meant for one bitmap would
        // go on culling items in later paints.
        FState.FPaintingLayerBitmap = FPainting;
        FState.FHasPaintVisibleRectOverride = FHasOverride;
        FState.FPaintVisibleRectOverride = FOverride;
    }
    TLayerBitmapPaintScope(const TLayerBitmapPaintScope&) = delete;
    TLayerBitmapPaintScope& operator=(const TLayerBitmapPaintScope&) = delete;

private:
    TSceneBuildContextScope FScope;
    THtmlViewerViewportState& FState;
    bool FPainting;
    bool FHasOverride;
    TRectF FOverride;
};

// Pairs SaveState with RestoreState, so clips, matrices and opacity set within a block end with
// it, even on an early return or an exception.
class TLayerCanvasStateScope {
public:
    explicit TLayerCanvasStateScope(IHtmlCanvas& ACanvas)
        : FCanvas(ACanvas)
    {
        FCanvas.SaveState();
    }
    ~TLayerCanvasStateScope() { FCanvas.RestoreState(); }
    TLayerCanvasStateScope(const TLayerCanvasStateScope&) = delete;
    TLayerCanvasStateScope& operator=(const TLayerCanvasStateScope&) = delete;

private:
    IHtmlCanvas& FCanvas;
};

// A top-level layer's cached bitmap onto the canvas: only the visible part of a tall
// untransformed layer, else the whole bitmap under the layer's transform.
void CompositeLayerBitmap(const THtmlLayerPaintHost& AHost, IHtmlCanvas& ACanvas, const THtmlPaintLayer& ALayer,
    const TRectF& AClip, TPointF AOffset)
{
    TRectF clip;
    const bool hasClip = LayerClip(AHost.State, ALayer, clip);
    // A clip that cuts everything away leaves nothing to draw.
    if (hasClip && IsEmptyRect(clip))
        return;
    const bool tall = ALayer.Bounds.Height() > TallLimit(AHost, false);
    if (!AHost.State.FCaptureSnapshotMode && IsIdentityMatrix(ALayer.RelativeTransformMatrix) && tall) {
        // This call takes scene rects and adds the offset itself, whereas DrawBitmapWithTransform
        // below expects rects already moved by the offset.
        DrawVisibleBitmapPortion(
            ACanvas, ALayer.Bitmap, ALayer.Bounds, AClip, AOffset, ALayer.CompositeOpacity, hasClip, clip);
        return;
    }
    DrawBitmapWithTransform(ACanvas, ALayer.Bitmap, { ALayer.Bounds.Left, ALayer.Bounds.Top },
        OffsetRectBy(ALayer.Bounds, AOffset), ALayer.CompositeOpacity, hasClip, OffsetRectBy(clip, AOffset),
        ALayer.RelativeTransformMatrix);
}

int64_t PixelsOf(const THtmlBitmap& ABitmap)
{
    // Widened before multiplying, so large sides do not overflow int.
    return ABitmap.IsNull() ? 0 : static_cast<int64_t>(ABitmap.Width()) * ABitmap.Height();
}

// A negative count means that the layers have not been summed yet. The first call adds up all
// layer and band bitmaps; after that, FreeBitmap and AllocateBitmap keep the sum current, so
// bitmaps in layer records must be replaced through them.
int64_t& CountedPixels(THtmlLayerPaintHost& AHost)
{
    if (AHost.BitmapPixels < 0) {
        AHost.BitmapPixels = 0;
        for (const THtmlPaintLayer& layer : AHost.State.FPaintLayers)
            AHost.BitmapPixels += PixelsOf(layer.Bitmap) + PixelsOf(layer.ViewportBitmap);
    }
    return AHost.BitmapPixels;
}

void FreeBitmap(THtmlLayerPaintHost& AHost, THtmlBitmap& ABitmap)
{
    if (ABitmap.IsNull())
        return;
    // Must come before the bitmap is dropped: its size is needed here, and a first count made at
    // this point has to include the pixels about to be subtracted.
    CountedPixels(AHost) -= PixelsOf(ABitmap);
    ABitmap = {};
}

// Replaces ABitmap by a transparent surface of AWidth x AHeight when the budget allows;
// else frees it. True when the bitmap exists afterwards.
bool AllocateBitmap(THtmlLayerPaintHost& AHost, THtmlBitmap& ABitmap, int AWidth, int AHeight)
{
    // Freed first, so the old bitmap does not count against its replacement. With a budget of 10
    // million pixels, 9 million in use and 4 million of them in the old bitmap, a new one of 5
    // million just fits: 5 + 5.
    FreeBitmap(AHost, ABitmap);
    const int64_t pixels = static_cast<int64_t>(AWidth) * AHeight;
    if (CountedPixels(AHost) + pixels > AHost.BitmapPixelBudget)
        return false;
    ABitmap = THtmlBitmap::CreateSurface(AWidth, AHeight);
    // The budget test above has already made the count, so the new bitmap is added once here and
    // not also by a first sum.
    CountedPixels(AHost) += PixelsOf(ABitmap);
    return !ABitmap.IsNull();
}

// A capture paints the bitmap of a plain top-level layer row band by row band, as
// compositing first needs the rows, instead of all of it up front: a first screen of a
// long mail then paints only its own rows. Each row's pixels come out as a whole-layer
// paint gives them, so only layers whose bitmap is drawn 1:1 (no transform) and left as
// painted (no filter, no rounded mask) qualify.
bool PaintsBitmapByRows(const THtmlLayerPaintHost& AHost, const THtmlPaintLayer& ALayer)
{
    // Child layers are left out because a group draws a child's whole bitmap without asking for
    // rows. The blur, brightness, greyscale and corner tests use the tolerances below which those
    // effects are ignored.
    return AHost.State.FCaptureSnapshotMode && ALayer.ParentLayerIndex < 0 && !ALayer.IsGroupLayer
        && IsIdentityMatrix(ALayer.RelativeTransformMatrix) && !(ALayer.LocalBlurPx > 0.01f)
        && !(std::fabs(ALayer.LocalBrightness - 1) > 0.001f) && !(ALayer.LocalGrayscale > 0.001f)
        && !(ALayer.HasRoundedClip && ALayer.CornerRadius > 0.01f);
}

// Rows painted beyond those a composite shows, for the bitmap's scale to its bounds.
constexpr int BitmapRowSlack = 8;

// Paints the rows [ATop, ABottom) of the layer's bitmap: its items clipped to the rows,
// with the item painters culling against the rows widened by the table margin.
void PaintLayerBitmapRows(THtmlLayerPaintHost& AHost, int32_t ALayer, int ATop, int ABottom)
{
    // Does not clear the rows first. Callers pass rows not painted since the bitmap was cleared,
    // since translucent content painted twice would come out denser.
    THtmlViewerViewportState& state = AHost.State;
    TLayerBitmapPaintScope scope(AHost);
    // The handle is copied and nothing is written back to the layer, so painting relies on copies
    // of a bitmap sharing their pixels.
    THtmlBitmap bitmap = state.FPaintLayers[ALayer].Bitmap;
    std::unique_ptr<IHtmlCanvas> canvas = bitmap.IsNull() ? nullptr : CreateBitmapCanvas(bitmap);
    if (!canvas)
        return;
    const TRectF bounds = state.FPaintLayers[ALayer].Bounds;
    // Moves the layer's top left corner to the bitmap's origin: bounds starting at (20, 3000) give
    // a shift of (-20, -3000).
    const TPointF shift { -bounds.Left, -bounds.Top };
    const TRectF rows { 0, static_cast<float>(ATop), static_cast<float>(bitmap.Width()), static_cast<float>(ABottom) };
    // The hard limit: an item that reaches beyond the rows is painted in part now and continued
    // when the neighbouring rows are painted.
    canvas->IntersectClipRect(rows);
    state.FPaintingLayerBitmap = false;
    state.FHasPaintVisibleRectOverride = true;
    // In bitmap coordinates, as the item painters see them. The wide left and right leave culling
    // to the vertical range alone.
    state.FPaintVisibleRectOverride
        = { -100000, rows.Top - TablePaintVisibleMargin, 100000, rows.Bottom + TablePaintVisibleMargin };
    // The same range moved back to scene coordinates, in which the items' visual bounds are kept.
    const TRectF reach = OffsetRectBy(state.FPaintVisibleRectOverride, { bounds.Left, bounds.Top });
    // A copy, so the loop does not depend on the layer record staying as it is while items paint.
    const std::vector<int32_t> items = state.FPaintLayers[ALayer].ItemIndexes;
    for (int32_t item : items) {
        if (ValidIndex(state.FItems, item) && RectsOverlap(PaintItemVisualBounds(state, item), reach))
            AHost.PaintItem(*canvas, state.FItems[item], shift);
    }
}

// Paints the rows of a layer's bitmap that a composite under AClip shows and that are not
// painted yet; the painted rows stay one run.
void EnsureLayerBitmapRows(THtmlLayerPaintHost& AHost, int32_t ALayer, const TRectF& AClip)
{
    THtmlPaintLayer& layer = AHost.State.FPaintLayers[ALayer];
    const int height = layer.Bitmap.Height();
    // The run already covers the bitmap. This is the usual way out for layers painted whole, since
    // EnsureLayerBitmap records their full height.
    if (layer.BitmapPaintedTop <= 0 && layer.BitmapPaintedBottom >= height)
        return;
    // Rows count from the top of the layer, rounded outwards and widened by the slack. For a layer
    // at 1000 and a clip from 1500.5 to 2100.2 this gives 500 - 8 = 492, and below 1101 + 8 =
    // 1109, both held within the bitmap.
    const int top = std::clamp(static_cast<int>(std::floor(AClip.Top - layer.Bounds.Top)) - BitmapRowSlack, 0, height);
    const int bottom
        = std::clamp(static_cast<int>(std::ceil(AClip.Bottom - layer.Bounds.Top)) + BitmapRowSlack, 0, height);
    // The clip lies wholly above or below the layer.
    if (top >= bottom)
        return;
    const int paintedTop = layer.BitmapPaintedTop;
    const int paintedBottom = layer.BitmapPaintedBottom;
    if (paintedTop >= paintedBottom) {
        PaintLayerBitmapRows(AHost, ALayer, top, bottom);
    } else {
        // The run grows over any gap between it and the rows asked for.
        if (top < paintedTop)
            PaintLayerBitmapRows(AHost, ALayer, top, paintedTop);
        // With rows 0 to 608 painted and 992 to 1608 asked for, 608 to 1608 are painted, gap
        // included. One pair of numbers can then describe what is done, and no row is painted
        // twice.
        if (bottom > paintedBottom)
            PaintLayerBitmapRows(AHost, ALayer, paintedBottom, bottom);
    }
    // Recorded only after painting has returned, on a freshly looked up record.
    THtmlPaintLayer& painted = AHost.State.FPaintLayers[ALayer];
    painted.BitmapPaintedTop = paintedTop >= paintedBottom ? top : std::min(top, paintedTop);
    painted.BitmapPaintedBottom = paintedTop >= paintedBottom ? bottom : std::max(bottom, paintedBottom);
}

// A child of a group that cannot have a bitmap of its own is painted straight into the
// group's bitmap, at its opacity, so that the group still holds everything it contains.
void PaintChildWithoutBitmap(THtmlLayerPaintHost& AHost, int32_t AChild, IHtmlCanvas& ACanvas, TPointF AOffset)
{
    // PaintLayerDirect tests the opacity only for zero, so it is multiplied into the canvas here.
    // The child's own extent is passed as the clip, so the child itself is not culled.
    const THtmlPaintLayer& child = AHost.State.FPaintLayers[AChild];
    const float opacity = std::clamp(child.CompositeOpacity, 0.0f, 1.0f);
    {
        TLayerCanvasStateScope state(ACanvas);
        ACanvas.MultiplyOpacity(opacity);
        PaintLayerDirect(AHost, AChild, ACanvas, LayerExtent(child), AOffset);
    }
    // Its content now lives in the group's bitmap: clean until something marks it again,
    // so that the group is not repainted on every paint.
    std::vector<int32_t> pending { AChild };
    // Bounds the walk by the number of layers. Together with the rule that a child's index is
    // greater than its parent's, this ends the loop even if the links repeat.
    size_t guard = AHost.State.FPaintLayers.size();
    while (!pending.empty() && guard-- > 0) {
        const int32_t index = pending.back();
        pending.pop_back();
        THtmlPaintLayer& layer = AHost.State.FPaintLayers[index];
        layer.Dirty = false;
        for (int32_t grandchild : layer.ChildLayerIndexes) {
            if (grandchild > index && ValidIndex(AHost.State.FPaintLayers, grandchild))
                pending.push_back(grandchild);
        }
    }
}

}

THtmlLayerPaintHost MakeLayerPaintHost(THtmlViewerViewport& AViewport)
{
    THtmlLayerPaintHost host { ViewportState(AViewport), static_cast<float>(AViewport.height()), {}, &AViewport };
    // The painter holds a reference to the viewport, so the host must not outlive it.
    host.PaintItem = [&AViewport](IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset) {
        PaintSceneItem(AViewport, ACanvas, AItem, AOffset);
    };
    return host;
}

// Whether the layer may have a bitmap of its whole area, judged by mode, content and size. The
// pixel budget is not looked at here; AllocateBitmap may still refuse later.
bool LayerUsesBitmap(const THtmlLayerPaintHost& AHost, int32_t ALayer)
{
    const THtmlViewerViewportState& state = AHost.State;
    if (!ValidIndex(state.FPaintLayers, ALayer) || (state.FEditable && !state.FCaptureSnapshotMode))
        return false;
    const THtmlPaintLayer& layer = state.FPaintLayers[ALayer];
    const int64_t w = CeilSide(layer.Bounds.Width());
    const int64_t h = CeilSide(layer.Bounds.Height());
    // Outside captures, a tall layer holding just one container with nested HTML gets no full
    // bitmap. PaintLayersToCanvas then goes on to the band bitmap or direct painting for it.
    if (!state.FCaptureSnapshotMode && static_cast<float>(h) > TallLimit(AHost, true) && layer.ItemIndexes.size() == 1
        && ValidIndex(state.FItems, layer.ItemIndexes[0])) {
        const THtmlPaintItem& item = state.FItems[layer.ItemIndexes[0]];
        if (item.Kind == mpiContainer && !Velmora::Core::Trim(item.NestedHtml).empty())
            return false;
    }
    // The sides are 64-bit, so the product cannot wrap round before it is compared with the area
    // limit.
    return w <= MaxLayerBitmapSide && h <= MaxLayerBitmapSide && w * h <= MaxLayerBitmapArea;
}

// Brings a layer's full bitmap up to date, repainting child layers first where it is a group.
// Afterwards the bitmap is null when size, mode or budget rule it out, and callers must test for
// that. For a layer painted by rows it is only cleared, and EnsureLayerBitmapRows has to follow
// before it is drawn.
void EnsureLayerBitmap(THtmlLayerPaintHost& AHost, int32_t ALayer)
{
    THtmlViewerViewportState& state = AHost.State;
    if (!ValidIndex(state.FPaintLayers, ALayer))
        return;
    // 1.
    if (!LayerUsesBitmap(AHost, ALayer)) {
        FreeBitmap(AHost, state.FPaintLayers[ALayer].Bitmap);
        return;
    }
    // A surface made just now is transparent already and needs no clearing.
    bool fresh = false;
    {
        THtmlPaintLayer& layer = state.FPaintLayers[ALayer];
        // 2. A full bitmap replaces any band.
        FreeBitmap(AHost, layer.ViewportBitmap);
        layer.ViewportBitmapBounds = {};
        // 3.
        const int w = CeilSide(layer.Bounds.Width());
        const int h = CeilSide(layer.Bounds.Height());
        if (layer.Bitmap.IsNull() || layer.Bitmap.Width() != w || layer.Bitmap.Height() != h) {
            // Set before allocating, so a layer refused for the budget stays dirty and is tried
            // again later.
            layer.Dirty = true;
            // Over the budget the layer has no bitmap and is painted directly.
            if (!AllocateBitmap(AHost, layer.Bitmap, w, h))
                return;
            fresh = true;
        }
        // 4.
        if (layer.IsGroupLayer) {
            // Only direct children are looked at, so a change deeper down reaches this group only
            // if the layers between are marked dirty too.
            for (int32_t child : layer.ChildLayerIndexes) {
                if (ValidIndex(state.FPaintLayers, child) && child != ALayer && state.FPaintLayers[child].Dirty)
                    layer.Dirty = true;
            }
        }
        if (!layer.Dirty)
            return;
    }
    // 5. Repaint. The layer record is looked up again after each nested repaint.
    {
        TLayerBitmapPaintScope scope(AHost);
        state.FPaintingLayerBitmap = true;
        THtmlBitmap bitmap = state.FPaintLayers[ALayer].Bitmap;
        if (PaintsBitmapByRows(AHost, state.FPaintLayers[ALayer])) {
            // Cleared now, its rows painted as compositing needs them.
            if (!bitmap.IsNull() && !fresh)
                bitmap.Fill(0);
            // An empty run: the layer counts as clean from here on, and the run, not Dirty, tells
            // which rows hold content.
            state.FPaintLayers[ALayer].BitmapPaintedTop = 0;
            state.FPaintLayers[ALayer].BitmapPaintedBottom = 0;
            state.FPaintLayers[ALayer].Dirty = false;
            return;
        }
        std::unique_ptr<IHtmlCanvas> canvas = bitmap.IsNull() ? nullptr : CreateBitmapCanvas(bitmap);
        if (canvas) {
            // A reused surface still holds the last paint, which would show through wherever the
            // new content is translucent or gone.
            if (!fresh)
                bitmap.Fill(0);
            const TRectF bounds = state.FPaintLayers[ALayer].Bounds;
            const TPointF shift { -bounds.Left, -bounds.Top };
            if (state.FPaintLayers[ALayer].IsGroupLayer) {
                const std::vector<int32_t> children = state.FPaintLayers[ALayer].ChildLayerIndexes;
                for (int32_t childIndex : children) {
                    // A child must have a greater index than its group. This skips bad links and
                    // keeps the recursion from returning to a layer already being painted.
                    if (!ValidIndex(state.FPaintLayers, childIndex) || childIndex <= ALayer)
                        continue;
                    // The child's bitmap must be current before it is drawn below. The child is
                    // looked up after this call because the repaint may change its record.
                    EnsureLayerBitmap(AHost, childIndex);
                    const THtmlPaintLayer& child = state.FPaintLayers[childIndex];
                    const float opacity = std::clamp(child.CompositeOpacity, 0.0f, 1.0f);
                    if (opacity <= 0)
                        continue;
                    if (child.Bitmap.IsNull()) {
                        PaintChildWithoutBitmap(AHost, childIndex, *canvas, shift);
                        continue;
                    }
                    const TRectF dest = OffsetRectBy(child.Bounds, shift);
                    TRectF clip;
                    // The clip comes in scene coordinates and is moved by the same shift as the
                    // child's bounds, so both are relative to the group's bitmap.
                    const bool hasClip = LayerClip(state, child, clip);
                    if (hasClip) {
                        clip = OffsetRectBy(clip, shift);
                        if (IsEmptyRect(clip))
                            continue;
                    } else if (IsEmptyRect(ComputeTransformedVisualBounds(
                                   { child.Bounds.Left, child.Bounds.Top }, dest, child.RelativeTransformMatrix, 0))) {
                        continue;
                    }
                    DrawBitmapWithTransform(*canvas, child.Bitmap, { child.Bounds.Left, child.Bounds.Top }, dest, opacity,
                        hasClip, clip, child.RelativeTransformMatrix);
                }
            } else {
                // Items are painted without culling, because this bitmap is kept and must also
                // hold the parts not visible now.
                const std::vector<int32_t> items = state.FPaintLayers[ALayer].ItemIndexes;
                for (int32_t item : items) {
                    if (ValidIndex(state.FItems, item))
                        AHost.PaintItem(*canvas, state.FItems[item], shift);
                }
            }
            // Ends drawing on the bitmap before the mask and the filters change its pixels.
            canvas.reset();
            const THtmlPaintLayer& layer = state.FPaintLayers[ALayer];
            if (layer.HasRoundedClip && layer.CornerRadius > 0.01f) {
                // Either the layer's own clip rect, moved into the bitmap, or the whole bitmap.
                const TRectF mask = layer.HasClipRect ? OffsetRectBy(layer.ClipRect, shift)
                                                      : TRectF { 0, 0, static_cast<float>(bitmap.Width()),
                                                            static_cast<float>(bitmap.Height()) };
                MaskBitmapToRoundedRect(bitmap, mask, layer.CornerRadius);
            }
            // Comes after the mask, so that a blur also softens the rounded edge instead of being
            // cut off by it.
            ApplyBitmapFilters(bitmap, layer.LocalBlurPx, layer.LocalBrightness, layer.LocalGrayscale);
        }
    }
    // 6.
    THtmlPaintLayer& painted = state.FPaintLayers[ALayer];
    // Records every row as painted, so that EnsureLayerBitmapRows has nothing to add.
    painted.BitmapPaintedTop = 0;
    painted.BitmapPaintedBottom = painted.Bitmap.IsNull() ? 0 : painted.Bitmap.Height();
    painted.Dirty = false;
}

// Makes a bitmap of a horizontal band of a tall layer, larger than the visible part, so that short
// scrolls can reuse it. False means that the caller has to paint the layer directly.
bool EnsureLayerViewportBitmap(THtmlLayerPaintHost& AHost, int32_t ALayer, const TRectF& AVisibleRect)
{
    THtmlViewerViewportState& state = AHost.State;
    // 1.
    if (!ValidIndex(state.FPaintLayers, ALayer) || state.FEditable || state.FCaptureSnapshotMode)
        return false;
    THtmlPaintLayer& layer = state.FPaintLayers[ALayer];
    // 2. Only untransformed, unfiltered tall layers.
    if (IsEmptyRect(layer.Bounds) || layer.Bounds.Width() > MaxLayerBitmapSide
        || !(layer.Bounds.Height() > TallLimit(AHost, false)) || !IsIdentityMatrix(layer.RelativeTransformMatrix)
        || layer.LocalBlurPx > 0.01f || std::fabs(layer.LocalBrightness - 1) > 0.001f || layer.LocalGrayscale > 0.001f
        || layer.HasRoundedClip)
        return false;
    // 3.
    const TRectF visible = IntersectRectOrEmpty(layer.Bounds, AVisibleRect);
    // Nothing of the layer shows, so no band is worth painting.
    if (IsEmptyRect(visible))
        return false;
    // 4. Reuse while the visible part stays inside the band.
    if (!layer.ViewportBitmap.IsNull() && !layer.Dirty
        && RectContainsWithTolerance(layer.ViewportBitmapBounds, visible, 0.5f))
        return true;
    // 5. The band.
    const float margin = std::max(256.0f, AHost.ViewportHeight);
    // About three viewports high, but at least 1536 and no higher than the layer: a viewport of
    // 800 gives a margin of 800 and a height of 2400.
    const float height = std::min(layer.Bounds.Height(), std::max(1536.0f, 3 * margin));
    // Starts one margin above the visible part, held within the layer. For a layer from 0 to 10000
    // and that height of 2400, a visible top of 5000 gives 4200, one of 100 gives 0, and one of
    // 9200 gives 7600, so the band ends with the layer.
    const float top = std::max(layer.Bounds.Top, std::min(AVisibleRect.Top - margin, layer.Bounds.Bottom - height));
    const TRectF band { layer.Bounds.Left, top, layer.Bounds.Right, top + height };
    // 6.
    const int w = CeilSide(band.Width());
    const int h = CeilSide(band.Height());
    if (w > MaxLayerBitmapSide || h > MaxLayerBitmapSide || static_cast<int64_t>(w) * h > MaxLayerBitmapArea)
        return false;
    // A band of the same pixel size is painted over in place; another size needs a new surface and
    // room in the budget.
    if ((layer.ViewportBitmap.IsNull() || layer.ViewportBitmap.Width() != w || layer.ViewportBitmap.Height() != h)
        && !AllocateBitmap(AHost, layer.ViewportBitmap, w, h))
        return false;
    // 7-8.
    {
        TLayerBitmapPaintScope scope(AHost);
        state.FHasPaintVisibleRectOverride = true;
        // In the band's own coordinates, which start at 0, because the painters draw with the
        // offset given below.
        state.FPaintVisibleRectOverride = { 0, 0, band.Width(), band.Height() };
        THtmlBitmap bitmap = state.FPaintLayers[ALayer].ViewportBitmap;
        if (std::unique_ptr<IHtmlCanvas> canvas = bitmap.IsNull() ? nullptr : CreateBitmapCanvas(bitmap)) {
            // The surface may still hold an earlier band.
            bitmap.Fill(0);
            // The band serves as the clip, so items outside it are skipped. The layer's opacity is
            // left to the moment the band is drawn.
            PaintLayerDirect(AHost, ALayer, *canvas, band, { -band.Left, -band.Top });
        }
    }
    // 9.
    state.FPaintLayers[ALayer].ViewportBitmapBounds = band;
    // Lets the reuse test above succeed on the next paint.
    state.FPaintLayers[ALayer].Dirty = false;
    return true;
}

// Paints a layer, and a group's children recursively, without bitmaps of their own. AClip is in
// scene coordinates and serves to skip layers and items; AOffset moves what is drawn onto the
// canvas.
void PaintLayerDirect(THtmlLayerPaintHost& AHost, int32_t ALayer, IHtmlCanvas& ACanvas, const TRectF& AClip,
    TPointF AOffset)
{
    THtmlViewerViewportState& state = AHost.State;
    if (!ValidIndex(state.FPaintLayers, ALayer) || state.FPaintLayers[ALayer].CompositeOpacity <= 0)
        return;
    // A copy, so its lists and bounds stay fixed while painting changes the state.
    const THtmlPaintLayer layer = state.FPaintLayers[ALayer];
    // 1.
    if (!RectsOverlap(LayerExtent(layer), AClip))
        return;
    // 2.
    TLayerCanvasStateScope canvasState(ACanvas);
    // 3.
    TRectF clip;
    // Set before the matrix is multiplied in, so the clip itself is not transformed.
    if (LayerClip(state, layer, clip)) {
        clip = OffsetRectBy(clip, AOffset);
        if (IsEmptyRect(clip))
            return;
        ACanvas.IntersectClipRect(clip);
    }
    // 4.
    const TMatrix matrix = MatrixAboutOrigin(
        layer.RelativeTransformMatrix, { layer.Bounds.Left, layer.Bounds.Top }, OffsetRectBy(layer.Bounds, AOffset));
    // The canvas state is still this layer's when its children are painted, so its clip and
    // transform apply to them too.
    if (!IsIdentityMatrix(matrix))
        ACanvas.MultiplyMatrix(ToCanvasMatrix(matrix));
    // 5.
    if (layer.IsGroupLayer) {
        for (int32_t child : layer.ChildLayerIndexes) {
            // The greater index ends the recursion; an index past the end is turned away by the
            // call itself.
            if (child > ALayer)
                PaintLayerDirect(AHost, child, ACanvas, AClip, AOffset);
        }
        return;
    }
    for (int32_t item : layer.ItemIndexes) {
        if (ValidIndex(state.FItems, item) && RectsOverlap(PaintItemVisualBounds(state, item), AClip))
            AHost.PaintItem(ACanvas, state.FItems[item], AOffset);
    }
}

// Paints what AClip shows of the scene, top-level layers in index order. An error in one layer is
// logged and the loop goes on, so one bad layer does not blank the rest.
void PaintLayersToCanvas(THtmlLayerPaintHost& AHost, IHtmlCanvas& ACanvas, const TRectF& AClip, TPointF AOffset)
{
    THtmlViewerViewportState& state = AHost.State;
    // Without layers, the items are painted directly in list order, each with its own catch.
    if (state.FPaintLayers.empty()) {
        for (int32_t i = 0; i < static_cast<int32_t>(state.FItems.size()); ++i) {
            const THtmlPaintItem& item = state.FItems[i];
            if (!RectsOverlap(ComputePaintItemVisualBounds(item), AClip))
                continue;
            try {
                AHost.PaintItem(ACanvas, item, AOffset);
            } catch (const Velmora::Core::Exception& error) {
                LogFailure("paint fallback item failed", i, "kind", static_cast<int32_t>(item.Kind), error);
            }
        }
        return;
    }
    for (int32_t index = 0; index < static_cast<int32_t>(state.FPaintLayers.size()); ++index) {
        // Child layers are painted by their group; painting them here too would show them twice.
        if (state.FPaintLayers[index].ParentLayerIndex >= 0)
            continue;
        // 1. A chunk layer grows to items that moved or grew since the build.
        {
            THtmlPaintLayer& layer = state.FPaintLayers[index];
            if (!layer.IsGroupLayer) {
                for (int32_t item : layer.ItemIndexes) {
                    if (!ValidIndex(state.FItems, item))
                        continue;
                    const TRectF visual = PaintItemVisualBounds(state, item);
                    // Bounds only grow here. The layer is marked dirty because its bitmap was
                    // painted for the old bounds, and a new size makes EnsureLayerBitmap allocate
                    // again.
                    if (!RectContainsWithTolerance(layer.Bounds, visual, 0.5f)) {
                        layer.Bounds = UnionRect(layer.Bounds, visual);
                        layer.Dirty = true;
                    }
                }
            }
        }
        // 2.
        const THtmlPaintLayer& layer = state.FPaintLayers[index];
        // Kept by value for the log lines below, which may run after painting has changed the
        // record.
        const int32_t chunk = layer.ChunkIndex;
        if (!RectsOverlap(LayerExtent(layer), AClip))
            continue;
        // 3. Whole-layer bitmap, when the bitmap budget leaves room for one.
        if (LayerUsesBitmap(AHost, index)) {
            // Stays true when an exception is caught, so a layer that failed halfway is not
            // painted again by the steps below. A null bitmap is what sends the layer on to them.
            bool handled = true;
            try {
                EnsureLayerBitmap(AHost, index);
                // Comes before compositing: a layer painted by rows would otherwise show
                // transparent where its rows are missing.
                if (!state.FPaintLayers[index].Bitmap.IsNull())
                    EnsureLayerBitmapRows(AHost, index, AClip);
                const THtmlPaintLayer& painted = state.FPaintLayers[index];
                if (painted.Bitmap.IsNull())
                    handled = false;
                else if (painted.CompositeOpacity > 0)
                    CompositeLayerBitmap(AHost, ACanvas, painted, AClip, AOffset);
            } catch (const Velmora::Core::Exception& error) {
                LogFailure("paint layer composite failed", index, "chunk", chunk, error);
            }
            if (handled)
                continue;
        }
        // 4. Band bitmap of a tall layer.
        bool banded = false;
        try {
            banded = EnsureLayerViewportBitmap(AHost, index, AClip);
        } catch (const Velmora::Core::Exception& error) {
            LogFailure("direct paint layer failed", index, "chunk", chunk, error);
            continue;
        }
        // The band is drawn with an identity matrix, since only untransformed layers get one. Its
        // own bounds, not the layer's, give the place.
        if (banded && !state.FPaintLayers[index].ViewportBitmap.IsNull()) {
            const THtmlPaintLayer& painted = state.FPaintLayers[index];
            TRectF clip;
            const bool hasClip = LayerClip(state, painted, clip);
            DrawBitmapWithTransform(ACanvas, painted.ViewportBitmap,
                { painted.ViewportBitmapBounds.Left, painted.ViewportBitmapBounds.Top },
                OffsetRectBy(painted.ViewportBitmapBounds, AOffset), painted.CompositeOpacity, hasClip,
                OffsetRectBy(clip, AOffset), TMatrix::Identity());
            continue;
        }
        // 5. Straight onto the canvas.
        try {
            PaintLayerDirect(AHost, index, ACanvas, AClip, AOffset);
        } catch (const Velmora::Core::Exception& error) {
            LogFailure("direct paint layer failed", index, "chunk", chunk, error);
        }
    }
}

namespace {

// Repaints a dirty top-level layer's bitmap, or frees it when the layer is painted
// without one.
void RefreshLayerBitmap(THtmlLayerPaintHost& AHost, int32_t AIndex)
{
    if (!LayerUsesBitmap(AHost, AIndex)) {
        FreeBitmap(AHost, AHost.State.FPaintLayers[AIndex].Bitmap);
        return;
    }
    // Caught for each layer, so a failure does not stop the refresh of those after it.
    try {
        EnsureLayerBitmap(AHost, AIndex);
    } catch (const Velmora::Core::Exception& error) {
        LogFailure("paint layer composite failed", AIndex, "chunk", AHost.State.FPaintLayers[AIndex].ChunkIndex, error);
    }
}

}

void RefreshDirtyLayerBitmaps(THtmlLayerPaintHost& AHost)
{
    THtmlViewerViewportState& state = AHost.State;
    // Only the layers within a screen of what is shown, so that a long mail does not make
    // (and clear) bitmaps for all its layers before its first screen shows. The others get
    // theirs when a paint reaches them, or from RefreshFarLayerBitmaps while the viewer is
    // idle.
    const bool nearOnly = AHost.Viewport != nullptr && !state.FCaptureSnapshotMode;
    // The visible rect widened by one viewport height, and by at least 1. Without a viewport, or
    // in a capture, this rect is not used and all dirty top-level layers are refreshed.
    const TRectF near = nearOnly ? GetVisiblePaintRect(*AHost.Viewport, std::max(1.0f, AHost.ViewportHeight)) : TRectF {};
    for (int32_t index = 0; index < static_cast<int32_t>(state.FPaintLayers.size()); ++index) {
        const THtmlPaintLayer& layer = state.FPaintLayers[index];
        // A layer counts as dirty by its own field or by the state's flag list, which may be
        // shorter than the layer list.
        const bool flagged = ValidIndex(state.FDirtyPaintLayerFlags, index) && state.FDirtyPaintLayerFlags[index] != 0;
        if (layer.ParentLayerIndex >= 0 || !(layer.Dirty || flagged))
            continue;
        if (nearOnly && !RectsOverlap(LayerExtent(layer), near))
            continue;
        RefreshLayerBitmap(AHost, index);
    }
}

void RefreshDirtyLayerBitmaps(THtmlViewerViewport& AViewport)
{
    THtmlLayerPaintHost host = MakeLayerPaintHost(AViewport);
    RefreshDirtyLayerBitmaps(host);
}

// Works through the dirty top-level layers from AFrom until the time is used up. Returns the index
// to continue from, or -1 when the end is reached.
int32_t RefreshFarLayerBitmaps(THtmlViewerViewport& AViewport, int32_t AFrom, double ABudgetMs)
{
    THtmlLayerPaintHost host = MakeLayerPaintHost(AViewport);
    THtmlViewerViewportState& state = host.State;
    const auto started = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    for (int32_t index = std::max(0, AFrom); index < static_cast<int32_t>(state.FPaintLayers.size()); ++index) {
        // The first layer is taken without asking the clock, so each call moves on. A layer is not
        // interrupted: with AFrom 5 and a budget of 8 ms, a repaint of layer 5 that takes 12 ms
        // still finishes, and the call returns 6.
        if (index > AFrom && spent() >= ABudgetMs)
            return index;
        const THtmlPaintLayer& layer = state.FPaintLayers[index];
        // Layers already refreshed by a paint are clean and cost nothing here.
        if (layer.ParentLayerIndex >= 0 || !layer.Dirty)
            continue;
        RefreshLayerBitmap(host, index);
    }
    return -1;
}

void PaintLayersToCanvas(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const TRectF& AClip, TPointF AOffset)
{
    THtmlLayerPaintHost host = MakeLayerPaintHost(AViewport);
    PaintLayersToCanvas(host, ACanvas, AClip, AOffset);
}

// Draws the whole bitmap into ADest under a transform. ADest and AClip are in canvas coordinates,
// while AOrigin is the layer's corner before the offset.
void DrawBitmapWithTransform(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, TPointF AOrigin, const TRectF& ADest,
    float AOpacity, bool AHasClip, const TRectF& AClip, const TMatrix& AMatrix)
{
    if (ABitmap.IsNull() || IsEmptyRect(ADest))
        return;
    TLayerCanvasStateScope state(ACanvas);
    // Applied before the matrix, so the clip stays where the page has it while the bitmap is
    // transformed.
    if (AHasClip)
        ACanvas.IntersectClipRect(AClip);
    const TMatrix matrix = MatrixAboutOrigin(AMatrix, AOrigin, ADest);
    if (!IsIdentityMatrix(matrix))
        ACanvas.MultiplyMatrix(ToCanvasMatrix(matrix));
    // Bitmap sides were rounded up, so a bitmap 301 pixels wide may be scaled slightly to fit a
    // width of 300.4.
    ACanvas.DrawBitmap(ABitmap, { 0, 0, static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height()) },
        ADest, AOpacity, true);
}

// Draws only the part of an untransformed bitmap that is visible. All rects come in scene
// coordinates and are moved by AOffset last, after they have been intersected with each other.
void DrawVisibleBitmapPortion(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& ADest,
    const TRectF& AVisible, TPointF AOffset, float AOpacity, bool AHasClip, const TRectF& AClip)
{
    if (ABitmap.IsNull() || IsEmptyRect(ADest))
        return;
    TRectF part = IntersectRectOrEmpty(ADest, AVisible);
    if (AHasClip)
        part = IntersectRectOrEmpty(part, AClip);
    if (IsEmptyRect(part))
        return;
    // Bitmap pixels per scene unit, slightly above 1 after rounding up. For a height of 2000.5 and
    // 2001 bitmap rows, a part starting 500 below the top reads from row 500.12.
    const float sx = static_cast<float>(ABitmap.Width()) / ADest.Width();
    const float sy = static_cast<float>(ABitmap.Height()) / ADest.Height();
    const TRectF source { (part.Left - ADest.Left) * sx, (part.Top - ADest.Top) * sy, (part.Right - ADest.Left) * sx,
        (part.Bottom - ADest.Top) * sy };
    TLayerCanvasStateScope state(ACanvas);
    if (AHasClip)
        ACanvas.IntersectClipRect(OffsetRectBy(AClip, AOffset));
    ACanvas.DrawBitmap(ABitmap, source, OffsetRectBy(part, AOffset), AOpacity, true);
}

}
