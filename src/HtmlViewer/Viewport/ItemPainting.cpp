/*
 * Puts scene items on a canvas, with their images, tables and nested documents. PaintSceneItem
 * takes an item of the viewport's scene, marks for the thread whether it stands on estimates, and
 * goes on to PaintItemByKind, which picks the painter. A container with nested HTML leads into
 * DrawNestedHtml, which builds a scene for that text and sends its items back through
 * PaintItemByKind, so painting is recursive and a draw depth in the current build context bounds
 * it. Images are looked up in the cache at paint time; a miss requests a load or, for a blocked
 * remote image, shows a placeholder or nothing, and painting goes on.
 */
#include "HtmlViewer/Viewport/ItemPainting.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/BitmapGeometry.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImagePlaceholders.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TokenDrawing.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/LoadingSkeleton.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <numeric>
#include <typeinfo>

namespace HtmlViewer {

namespace {

std::string Trimmed(const std::string& AText) { return std::string(Velmora::Core::Trim(AText)); }

float Width(const TRectF& ARect) { return ARect.Right - ARect.Left; }
float Height(const TRectF& ARect) { return ARect.Bottom - ARect.Top; }

// Restores the canvas state on every way out of a scope.
class TCanvasStateScope {
public:
    // The scope has to be opened before the clip it is meant to undo: a clip set earlier is part
    // of the saved state and survives the restore.
    explicit TCanvasStateScope(IHtmlCanvas& ACanvas)
        : FCanvas(ACanvas)
    {
        FCanvas.SaveState();
    }
    ~TCanvasStateScope() { FCanvas.RestoreState(); }
    // A copy would restore twice for one save and take away a state that belongs to an outer
    // scope.
    TCanvasStateScope(const TCanvasStateScope&) = delete;
    TCanvasStateScope& operator=(const TCanvasStateScope&) = delete;

private:
    // Held by reference, so the canvas has to outlive the scope.
    IHtmlCanvas& FCanvas;
};

// Brings the item's object-position into the form ComputeObjectFitRect takes. The Has flags travel
// beside the numbers, so a position of 0 stays distinct from one that was not given.
THtmlBitmapPosition ObjectPositionOf(const THtmlPaintItem& AItem)
{
    THtmlBitmapPosition position;
    position.PositionX = AItem.Effects().ObjectPositionX;
    position.PositionY = AItem.Effects().ObjectPositionY;
    position.HasXPercent = AItem.Effects().HasObjectPositionXPercent;
    position.HasYPercent = AItem.Effects().HasObjectPositionYPercent;
    position.HasXPx = AItem.Effects().HasObjectPositionXPx;
    position.HasYPx = AItem.Effects().HasObjectPositionYPx;
    position.XPercent = AItem.Effects().ObjectPositionXPercent;
    position.YPercent = AItem.Effects().ObjectPositionYPercent;
    position.XPx = AItem.Effects().ObjectPositionXPx;
    position.YPx = AItem.Effects().ObjectPositionYPx;
    return position;
}

// The counterpart of ObjectPositionOf for a background layer; both fill the same structure, so a
// field added to it has to be set in both.
THtmlBitmapPosition BackgroundPositionOf(const THtmlBackgroundLayer& ALayer)
{
    THtmlBitmapPosition position;
    position.PositionX = ALayer.PositionX;
    position.PositionY = ALayer.PositionY;
    position.HasXPercent = ALayer.HasPositionXPercent;
    position.HasYPercent = ALayer.HasPositionYPercent;
    position.HasXPx = ALayer.HasPositionXPx;
    position.HasYPx = ALayer.HasPositionYPx;
    position.XPercent = ALayer.PositionXPercent;
    position.YPercent = ALayer.PositionYPercent;
    position.XPx = ALayer.PositionXPx;
    position.YPx = ALayer.PositionYPx;
    return position;
}



// Frame of an image item: the box filled by its fill or gradient and outlined.
void DrawImageFrame(IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, const TRectF& ARect)
{
    FillRectColorOrGradient(&ACanvas, ARect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
        AItem.LinearGradientStops, ImageFrameCornerRadius);
    // The outline is at least 1 wide even for a thickness of 0, so an image framed just because it
    // has a caption still gets a visible edge.
    ACanvas.StrokeRect(ARect, ImageFrameCornerRadius, AItem.StrokeColor, std::max(1.0f, AItem.StrokeThickness), false);
}

// Places the nested document inside the container's padding and border, aligned by its measured
// height and shifted by the content offset, then hands it to DrawNestedHtml. Exceptions end here,
// so the container's siblings still paint.
void PaintNestedContent(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    const TRectF& ARect)
{
    // 6.1 The content box; 6.2 the nested document placed in it.
    const TRectF content = GetPaintItemContentRect(AItem, ARect);
    // Padding and border can exceed the box, which turns the width negative. The height is not
    // tested yet: with visible overflow, content may paint from a content box that has none.
    if (Width(content) <= 0)
        return;
    const TRectF place = OffsetRectBy(AlignRectVertically(content, AItem.NestedVisualHeight, AItem.VerticalAlign),
        { 0, AItem.NestedContentOffsetY });
    if (Height(place) <= 0)
        return;
    try {
        if (!AItem.OverflowHidden) {
            DrawNestedHtml(AViewport, ACanvas, place, AItem.NestedHtml);
        } else if (Height(content) > 0) {
            // The state scope lies inside the try block, so when the nested drawing throws, the
            // clip is gone before the handler runs and later items are not cut by it.
            TCanvasStateScope state(ACanvas);
            ACanvas.IntersectClipRect(content);
            DrawNestedHtml(AViewport, ACanvas, place, AItem.NestedHtml);
        }
    } catch (const std::exception& error) {
        // One broken nested document must not end the painting of the scene.
        char line[160];
        // The rounded size and the first 12 characters of a hash identify the document, so the log
        // line stays short however long the HTML is.
        std::snprintf(line, sizeof line, "draw-container nested-html failed rect=%.0fx%.0f html=", Width(place), Height(place));
        WriteComponentLog(MailHtmlLogChannel, std::string(line) + Md5Hex(AItem.NestedHtml).substr(0, 12) + " err="
                + typeid(error).name() + ": " + error.what());
    }
}

}

// A radius of 30 on a 100 x 20 box gives min(30, 10) = 10. The inner maximum covers an inverted
// box, whose half side is negative: the result is then 0 instead of a negative radius.
float ClampBoxCornerRadius(float ARadius, const TRectF& ARect)
{
    return std::min(std::max(0.0f, ARadius), std::max(0.0f, 0.5f * std::min(Width(ARect), Height(ARect))));
}

// The tests run from a prefix comparison over path resolution to the cache lookup, and the first
// that succeeds decides.
bool IsPermittedLocalPaintImageUrl(const std::string& AUrl)
{
    const std::string url = Trimmed(AUrl);
    if (url.empty())
        return false;
    if (Velmora::Core::AsciiStartsWithIgnoreCase(url, "data:"))
        return true;
    // Filled by the resolver but not used further: what counts here is whether the URL resolves at
    // all.
    std::string path;
    if (ResolveAllowedLocalImagePath(url, path))
        return true;
    // A cache entry that holds a null bitmap does not count as an image.
    THtmlBitmap bitmap;
    return TryGetCachedImageBitmap(url, bitmap) && !bitmap.IsNull();
}

void PaintTextItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    // Form controls are drawn from their current state, not from the scene's copy. Their
    // items hold no text tokens, so a moved copy of one costs little.
    if (AItem.FormControlKind != hfckNone) {
        // PaintFormControl takes no offset, so a moved control needs a moved copy; without an
        // offset the item itself is passed and the copy is saved.
        if (AOffset.X == 0 && AOffset.Y == 0)
            PaintFormControl(AViewport, ACanvas, AItem);
        else
            PaintFormControl(AViewport, ACanvas, CopyPaintItemWithOffset(AItem, AOffset.X, AOffset.Y));
        return;
    }
    // The shared pointer has to stay alive through the draw call, which gets the bare pointer.
    const std::shared_ptr<IHtmlTextPaintItemDrawContext> context = CreateTextPaintItemDrawContext(&AViewport);
    DrawTextPaintItem(context.get(), ACanvas, AItem, AOffset);
}

void PaintRuleItem(IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    // Only the top edge: a rule is a line, whatever height its box has.
    const TRectF rect = MovedPaintRect(AItem.Rect, AOffset);
    // A thickness below 1 is raised to 1, so that a rule given without a thickness still shows.
    ACanvas.DrawLine({ rect.Left, rect.Top }, { rect.Right, rect.Top }, AItem.StrokeColor,
        std::max(1.0f, AItem.StrokeThickness), false, 1);
}

// Takes one of three ways: a cached bitmap is drawn, a remote image without consent gets a
// placeholder, and anything else is requested and gets a fallback. The cache is asked first, so
// withdrawing the consent does not hide what is already loaded. The caption is painted after all
// three, on top of them.
void PaintImageItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    const TRectF rect = MovedPaintRect(AItem.Rect, AOffset);
    // 1.
    const bool remote = IsRemoteUrl(AItem.ImageKey);
    const std::string alt = Trimmed(AItem.ImageAlt);
    const bool hasCaption = !Trimmed(AItem.ImageCaption).empty();
    // One of these is enough for a frame. A framed image gives up ImageFrameInset on each side,
    // while an unframed one fills the whole rect.
    const bool framed = hasCaption || AItem.FillColor != 0 || AItem.HasLinearGradient || AItem.StrokeThickness > 0;
    THtmlBitmap bitmap;
    if (TryGetCachedImageBitmap(AItem.ImageKey, bitmap) && !bitmap.IsNull()) {
        // 2. Loaded (also a remote image cached earlier: painting it costs no traffic).
        TRectF box = rect;
        if (framed) {
            DrawImageFrame(ACanvas, AItem, rect);
            box = { rect.Left + ImageFrameInset, rect.Top + ImageFrameInset, rect.Right - ImageFrameInset,
                rect.Bottom - ImageFrameInset };
            // Leaves a strip for the caption. For a rect from 0,0 to 200,150 the box is 8,8 to
            // 192,142 and its bottom rises to 150 - 34 = 116, while the caption runs from 122 to
            // 144. At a height of 40 the strip would leave nothing (40 - 34 = 6), so the bottom
            // stays at 8 + 16 = 24.
            if (hasCaption)
                box.Bottom = std::max(box.Top + 16, rect.Bottom - 34);
        }
        const float width = static_cast<float>(bitmap.Width());
        const float height = static_cast<float>(bitmap.Height());
        const TRectF dest = ComputeObjectFitRect(width, height, box, AItem.ImageWidthHint, AItem.ImageHeightHint,
            AItem.Effects().ObjectFit, ObjectPositionOf(AItem));
        TCanvasStateScope state(ACanvas);
        // The fitted rectangle may be larger than the box, as when an image covers it; the clip
        // cuts off what would run over the frame or the caption.
        ACanvas.IntersectClipRect(box);
        ACanvas.DrawBitmap(bitmap, { 0, 0, width, height }, dest, 1, true);
    } else if (remote && !AViewport.FAllowRemoteImages) {
        // 3. Blocked: no request.
        DrawImageFrame(ACanvas, AItem, rect);
        // The alternative text, where there is one, takes the place of the standard message about
        // blocking.
        DrawImagePlaceholder(ACanvas, rect, alt.empty() ? BlockedImageText() : alt);
    } else {
        // 4. Loading.
        RequestImageLoad(AViewport, AItem.ImageKey, false);
        // A local image without alternative text has nothing to tell the reader, so it gets the
        // icon instead of a message.
        if (remote || !alt.empty())
            DrawBrowserImageFallback(ACanvas, rect, alt.empty() ? LoadingImageMessage : alt, AItem.FontColor,
                AItem.FontSize, AItem.FontFamily);
        else
            DrawMissingImageIcon(ACanvas, rect);
    }
    // 5. Caption.
    if (hasCaption) {
        ACanvas.SetFillColor(ImageCaptionColor);
        ACanvas.SetFont(CanvasFontSize(12), ACanvas.FontStyles(), std::string());
        ACanvas.FillText({ rect.Left + 10, rect.Bottom - 28, rect.Right - 10, rect.Bottom - 6 },
            AItem.ImageCaption, hctaLeading, hctaLeading, mtdLtr, 1);
    }
}

// Paints from the back to the front: shadow, fill, background image, border, nested document. The
// order matters, since each step may cover the one before it. The clamped radius is computed once
// and shared by shadow, fill and border, so that their corners agree.
void PaintContainerItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset)
{
    const TRectF rect = MovedPaintRect(AItem.Rect, AOffset);
    // 1-3.
    const float radius = ClampBoxCornerRadius(AItem.CornerRadius, rect);
    if (AItem.HasShadow)
        DrawSoftShadow(ACanvas, rect, radius);
    FillRectColorOrGradient(&ACanvas, rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
        AItem.LinearGradientStops, radius);
    // 4. Background image: the consent is asked before the cache.
    const std::string background = Trimmed(AItem.BackgroundImageKey);
    // A blocked remote background is neither looked up nor requested, and no placeholder replaces
    // it: the fill painted before it remains.
    if (!background.empty() && (!IsRemoteUrl(background) || AViewport.FAllowRemoteImages)) {
        THtmlBitmap bitmap;
        if (TryGetCachedImageBitmap(AItem.BackgroundImageKey, bitmap) && !bitmap.IsNull()) {
            const THtmlBackgroundLayer layer = BackgroundLayerOf(AItem);
            // The size of one tile follows from the bitmap's own size, the box and the layer's
            // size and position; how the tile repeats is decided in the clipped drawing below.
            const TRectF tile = FitBitmapRect(static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height()),
                rect, layer.Size, layer.HasSizeWidthPercent, layer.HasSizeHeightPercent, layer.SizeWidthPercent,
                layer.SizeHeightPercent, layer.SizeWidthPx, layer.SizeHeightPx, BackgroundPositionOf(layer));
            DrawBackgroundBitmapClipped(ACanvas, bitmap, rect, tile, AItem.Effects().BackgroundRepeat);
        } else {
            // The box goes without its picture in this paint; border and nested content do not
            // wait for it.
            RequestImageLoad(AViewport, AItem.BackgroundImageKey, false);
        }
    }
    // 5. Border.
    if (AItem.StrokeThickness > 0)
        DrawBoxBorderSides(&ACanvas, rect, AItem.StrokeColor, AItem.StrokeThickness, radius, AItem.StrokeEdges,
            AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);
    // 6. Nested document.
    if (!Trimmed(AItem.NestedHtml).empty())
        PaintNestedContent(AViewport, ACanvas, AItem, rect);
}

// A row item keeps its content in the same table structure as a group, so one painter serves both.
void PaintTableRowItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset)
{
    PaintTableGroupItem(AViewport, ACanvas, AItem, AOffset);
}

// Works in two passes, the chrome of the rows and then the cells, so that no row background can
// cover a cell painted earlier. Both passes compare moved rectangles with the visible area, which
// is in the same coordinates.
void PaintTableGroupItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset)
{
    const bool moved = AOffset.X != 0 || AOffset.Y != 0;
    const TRectF rect = MovedPaintRect(AItem.Rect, AOffset);
    // 1-2.
    const TRectF visible = GetVisiblePaintRect(AViewport, TablePaintVisibleMargin);
    // While a layer bitmap is painted nothing is culled, so the bitmap also receives the rows and
    // cells that lie outside the visible area at this moment.
    const bool cull = !AViewport.FPaintingLayerBitmap;
    if (AItem.FillColor != 0)
        FillRectColorOrGradient(&ACanvas, rect, AItem.FillColor, false, 0, {},
            ClampBoxCornerRadius(AItem.CornerRadius, rect));
    // 3-5. Row chrome, all of it before any cell.
    std::vector<int32_t> rowOrder;
    // A stored order is used when it has one entry for each row; otherwise the order is sorted
    // anew from 0, 1, 2 and so on. The test compares sizes alone, which is why the loop below
    // still checks each index.
    if (AItem.Table().TableRowPaintOrder.size() == AItem.Table().TableRows.size()) {
        rowOrder = AItem.Table().TableRowPaintOrder;
    } else {
        rowOrder.resize(AItem.Table().TableRows.size());
        std::iota(rowOrder.begin(), rowOrder.end(), 0);
        SortTableRowPaintOrder(AItem.Table().TableRows, rowOrder);
    }
    const std::shared_ptr<IHtmlTableRowPaintContext> rowContext = CreateTableRowPaintContext(&AViewport);
    // Rows and their rectangles are separate lists; the shorter one bounds the search for rows
    // that share a background.
    const size_t spanRows = std::min(AItem.Table().TableRows.size(), AItem.Table().TableRowRects.size());
    for (const int32_t index : rowOrder) {
        if (index < 0 || static_cast<size_t>(index) >= AItem.Table().TableRowRects.size()
            || static_cast<size_t>(index) >= AItem.Table().TableRows.size())
            continue;
        const TRectF rowRect = MovedPaintRect(AItem.Table().TableRowRects[index], AOffset);
        if (cull && !RectsOverlap(rowRect, visible))
            continue;
        const THtmlPaintTableRow& row = AItem.Table().TableRows[index];
        // A row with a background of its own fits it to its own rectangle.
        TRectF layer = rowRect;
        // Rows sharing one table-wide background image fit it to their union, so that
        // the image lines up across them.
        if (row.BackgroundLayerSpansTable && !Trimmed(row.BackgroundImageKey).empty()) {
            // The search covers the rows outside the visible area too, so the image does not shift
            // while scrolling. Two rows from 0 to 30 and 30 to 60 with the same image both get the
            // layer 0 to 60, and each shows its own part of it.
            for (size_t other = 0; other < spanRows; ++other) {
                const THtmlPaintTableRow& candidate = AItem.Table().TableRows[other];
                if (candidate.BackgroundLayerSpansTable
                    && Velmora::Core::AsciiEqualsIgnoreCase(candidate.BackgroundImageKey, row.BackgroundImageKey))
                    layer = UnionRect(layer, MovedPaintRect(AItem.Table().TableRowRects[other], AOffset));
            }
        }
        // Opened anew for each row, so that what the chrome does to the canvas state ends before
        // the next row.
        TCanvasStateScope state(ACanvas);
        PaintTableRowChrome(rowContext.get(), ACanvas, rowRect, row, layer);
    }
    // The table's own border around its rows.
    if (AItem.StrokeThickness > 0 && AItem.StrokeEdges != 0)
        DrawBoxBorderSides(&ACanvas, rect, AItem.StrokeColor, AItem.StrokeThickness,
            ClampBoxCornerRadius(AItem.CornerRadius, rect), AItem.StrokeEdges, AItem.StrokeSideWidths,
            AItem.StrokeSideColors, AItem.StrokeDashed);
    // 6-8. Cells.
    const std::shared_ptr<IHtmlTableCellRenderContext> cellContext = CreateTableCellRenderContext(&AViewport);
    // Without a context the cells are left out; the chrome and the border painted so far remain.
    if (!cellContext)
        return;
    std::vector<int32_t> cellOrder;
    // The same rule as for the rows: a stored order of the wrong length is replaced, not repaired.
    if (AItem.Table().CellPaintOrder.size() == AItem.Table().CellItems.size()) {
        cellOrder = AItem.Table().CellPaintOrder;
    } else {
        cellOrder.resize(AItem.Table().CellItems.size());
        std::iota(cellOrder.begin(), cellOrder.end(), 0);
        SortTableCellPaintOrder(AItem.Table().CellItems, cellOrder);
    }
    // A cell's painter reads its neighbours' rectangles (collapsed borders): moved, they
    // are a list of rectangles, a small part of the item.
    std::vector<TRectF> movedCellRects;
    // The moved list keeps the order and length of the original, so a cell's index fits both.
    if (moved) {
        movedCellRects.reserve(AItem.Table().CellRects.size());
        for (const TRectF& cell : AItem.Table().CellRects)
            movedCellRects.push_back(MovedPaintRect(cell, AOffset));
    }
    const std::vector<TRectF>& cellRects = moved ? movedCellRects : AItem.Table().CellRects;
    // Texts and metadata may be shorter lists than the cell items. A cell beyond their end is
    // painted with these empty values rather than skipped.
    static const std::string noText;
    static const THtmlPaintTableCellMeta noMeta;
    for (const int32_t index : cellOrder) {
        // A cell needs both a rectangle and an item: with 4 rectangles, index 5 is passed over
        // even if CellItems has an entry for it.
        if (index < 0 || static_cast<size_t>(index) >= cellRects.size()
            || static_cast<size_t>(index) >= AItem.Table().CellItems.size())
            continue;
        const TRectF& cellRect = cellRects[index];
        if (cull && !RectsOverlap(cellRect, visible))
            continue;
        const size_t at = static_cast<size_t>(index);
        // The cell receives its index and the complete lists besides its own data, since its
        // borders depend on its neighbours.
        PaintTableCell(cellContext.get(), ACanvas, cellRect, at < AItem.Table().Cells.size() ? AItem.Table().Cells[at] : noText,
            AItem.Table().CellItems[at], AItem.TableBorderCollapse, at < AItem.Table().TableCells.size() ? AItem.Table().TableCells[at] : noMeta,
            index, cellRects, AItem.Table().TableCells, AItem.Table().CellItems);
    }
}

// The single way to the painters for scene items and nested items alike. A kind without a case
// here paints nothing.
void PaintItemByKind(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    // An offset too small to move the item paints it where it is, as a moved copy would.
    const TPointF offset = PaintItemMoveOffset(AOffset.X, AOffset.Y);
    switch (AItem.Kind) {
    case mpiText:
        PaintTextItem(AViewport, ACanvas, AItem, offset);
        break;
    case mpiRule:
        PaintRuleItem(ACanvas, AItem, offset);
        break;
    case mpiImage:
        PaintImageItem(AViewport, ACanvas, AItem, offset);
        break;
    case mpiTableRow:
        PaintTableRowItem(AViewport, ACanvas, AItem, offset);
        break;
    case mpiTableGroup:
        PaintTableGroupItem(AViewport, ACanvas, AItem, offset);
        break;
    case mpiContainer:
        PaintContainerItem(AViewport, ACanvas, AItem, offset);
        break;
    }
}

namespace {

// While a root item of a fast-pass scene paints: whether it was placed on estimates (1)
// or built as the exact pass builds it (0); -1 outside such a paint.
thread_local int PaintingEstimatedItem = -1;

}

bool PaintsDeferredContentPlaceholders(const THtmlViewerViewport& AViewport)
{
    // Inside a marked item the mark decides alone, 0 as well as 1; the viewport's flags count
    // while it is -1.
    if (PaintingEstimatedItem >= 0)
        return PaintingEstimatedItem == 1;
    return AViewport.FSceneUsesDeferredContentPlaceholders && !AViewport.FCaptureSnapshotMode;
}

void PaintSceneItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    // A root item of a fast-pass scene shows its nested content only when it was built
    // exactly; the items inside it follow it.
    struct TEstimateScope {
        // The destructor puts the earlier value back when the painter throws too; a mark left
        // behind would decide for items painted later on this thread.
        int Saved = PaintingEstimatedItem;
        ~TEstimateScope() { PaintingEstimatedItem = Saved; }
    } scope;
    // The mark is set by the outermost item: one that is already set, or a nested draw in
    // progress, leaves it alone. Snapshot capture sets none, so its nested documents are drawn in
    // full.
    if (PaintingEstimatedItem < 0 && CurrentSceneBuildContext().NestedDrawDepth == 0
        && AViewport.FSceneUsesDeferredContentPlaceholders && !AViewport.FCaptureSnapshotMode)
        PaintingEstimatedItem = AItem.SourceBlockIndex >= AViewport.FFastSceneExactBlocks ? 1 : 0;
    PaintItemByKind(AViewport, ACanvas, AItem, AOffset);
}

// Settles first whether there is anything to draw, then the layout width and visibility, and
// builds the scene last because that is the costly step. Items are laid out from 0,0 and moved to
// the rectangle while painting.
void DrawNestedHtml(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AHtml)
{
    // 1.
    if (Trimmed(AHtml).empty())
        return;
    // Tested before the scene is built, so an item placed on estimates costs no nested layout.
    if (PaintsDeferredContentPlaceholders(AViewport)) {
        PaintDeferredContentPlaceholder(ACanvas, ARect);
        return;
    }
    // 2. The draw depth bounds nesting that layout could not cut short.
    THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    const int32_t depth = context.NestedDrawDepth;
    // The depth is read before this call raises it, so the outermost document sees 0. Depths 0 to
    // 43 draw normally, 44 draws the fallback, and a document nested inside that fallback arrives
    // with 45 and ends here.
    if (depth >= 45) {
        WriteComponentLog(MailHtmlLogChannel, "nested-scene draw depth limit hit depth=" + std::to_string(depth)
                + " html=" + Md5Hex(AHtml).substr(0, 12));
        return;
    }
    std::string html = AHtml;
    if (depth == 44) {
        WriteComponentLog(MailHtmlLogChannel,
            "nested-scene draw fallback depth=" + std::to_string(depth) + " html=" + Md5Hex(AHtml).substr(0, 12));
        html = BuildFallbackHtmlDocument(AHtml);
    }
    // 3.
    struct TDepth {
        // Counts on the context found at entry and gives the level back on each way out, by the
        // early returns below or by an exception. A level not given back would make later
        // documents reach the limit too soon.
        THtmlSceneBuildContext& Context;
        explicit TDepth(THtmlSceneBuildContext& AContext)
            : Context(AContext)
        {
            ++Context.NestedDrawDepth;
        }
        ~TDepth() { --Context.NestedDrawDepth; }
    } depthScope(context);
    if (Width(ARect) <= 0)
        return;
    TRectF rect = ARect;
    // A flat rectangle becomes 1 high, so that the visibility test has an area to compare. The
    // layout takes just the width.
    if (Height(rect) <= 0)
        rect.Bottom = rect.Top + 1;
    // Very narrow boxes would break text almost letter by letter. A box 10 wide is laid out at 24,
    // or at 40 when the HTML exceeds 2048 bytes; the rectangle itself is not widened, so the
    // content may run past its right edge.
    float width = std::max(24.0f, Width(rect));
    if (html.size() > 2048 && width < 40)
        width = 40;
    // 4.
    const bool cull = !AViewport.FPaintingLayerBitmap;
    const TRectF visible = GetVisiblePaintRect(AViewport, TablePaintVisibleMargin);
    if (cull && !RectsOverlap(rect, visible))
        return;
    // 5. The viewport's embedded styles apply inside the nested document.
    THtmlSharedSceneEntry entry;
    {
        // Covers the build alone and closes before the items are painted, so the painting below
        // works with the context that carries the draw depth.
        TSceneBuildContextScope scope;
        scope.Context().EmbeddedStylesText = AViewport.FEmbeddedStylesText;
        scope.Context().ActiveViewport = &AViewport;
        entry = BuildNestedHtmlScene(html, width, &AViewport);
    }
    if (!entry)
        return;
    // 6.
    const bool haveBounds = entry->ItemVisualBounds.size() == entry->Items.size();
    // An item at 5,10 in a document placed at 100,200 is painted at 105,210.
    const TPointF origin { rect.Left, rect.Top };
    for (size_t index = 0; index < entry->Items.size(); ++index) {
        const THtmlPaintItem& item = entry->Items[index];
        if (cull) {
            const TRectF bounds = haveBounds ? entry->ItemVisualBounds[index] : ComputePaintItemVisualBounds(item);
            if (!RectsOverlap(OffsetRectBy(bounds, origin), visible))
                continue;
        }
        // The handler sits inside the loop, so one failing item is logged and the next ones still
        // paint.
        try {
            // Goes past PaintSceneItem on purpose of the mark: nested items keep the one set for
            // the root item around them.
            PaintItemByKind(AViewport, ACanvas, item, origin);
        } catch (const std::exception& error) {
            WriteComponentLog(MailHtmlLogChannel, "nested scene draw failed idx=" + std::to_string(index) + " kind="
                    + std::to_string(static_cast<int>(item.Kind)) + " err=" + typeid(error).name() + ": " + error.what());
        }
    }
}

}
