/*
 * Connects the layout and painting interfaces to the viewer's own measuring, caching, image and
 * drawing functions. The measuring contexts hold no state and exist once; they learn which
 * viewport they serve from the current scene build context. The painting contexts are made per
 * viewport, keep a plain pointer to it, and take their image answers from one shared helper. Cell
 * painting forwards its measuring questions to the same shared contexts that layout uses, so both
 * get the same sizes. Nested HTML loops back through here: a cell draws a scene whose items may
 * hold further cells, which is why depth is counted. The functions at the end build cache key
 * suffixes and decide what is visible.
 */
#include "HtmlViewer/Viewport/ViewerAdapters.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/BitmapGeometry.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImagePlaceholders.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Viewport/CellHtml.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/InheritedStyle.h"
#include "HtmlViewer/Viewport/IntrinsicWidths.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/LoadingSkeleton.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"
#include "HtmlViewer/Viewport/TableWidthRules.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QScrollBar>

#include <algorithm>

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

// Packs the flat position arguments into one struct, for the text path, which gets them singly,
// and for the layer path. Neighbouring arguments share a type, so a swapped pair still compiles;
// keep the order X before Y, percent before pixels, flags before values.
THtmlBitmapPosition PositionOf(THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY, bool AHasPosXPct,
    bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx, float APosYPx)
{
    THtmlBitmapPosition position;
    position.PositionX = APosX;
    position.PositionY = APosY;
    position.HasXPercent = AHasPosXPct;
    position.HasYPercent = AHasPosYPct;
    position.HasXPx = AHasPosXPx;
    position.HasYPx = AHasPosYPx;
    position.XPercent = APosXPct;
    position.YPercent = APosYPct;
    position.XPx = APosXPx;
    position.YPx = APosYPx;
    return position;
}

// Heights measured during a fast layout pass are estimates and are cached apart.
std::string WithFastPassSuffix(std::string AKey)
{
    // The viewport comes from the current build context. Without an active one the suffix is
    // empty, so the key is that of an exact height.
    return AKey + FastPassKeySuffix(CurrentSceneBuildContext().ActiveViewport);
}

// The text, chrome and intrinsic contexts all take their widths from here, so a column width
// worked out by one agrees with the text laid out by another.
float ViewerTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles, const std::string& AFontFamily,
    float ALetterSpacing)
{
    return MeasureViewerTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
}

class TViewerTextLayoutMetrics final : public IHtmlTextLayoutMetrics {
public:
    THtmlTokenLayoutMemo* TokenLayoutMemo() override { return ViewerTokenLayoutMemo(); }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return ViewerTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
    float MeasureTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily) override
    {
        return MeasureViewerTextHeight(AText, AWidth, AFontSize, AStyles, AFontFamily);
    }
    float GetDocumentViewportWidth() override
    {
        // The active viewport's document width wins if it is positive, then the context's CSS
        // width, and 0 means unknown. With a viewport still at width 0 and a CSS width of 600, the
        // answer is 600.
        const THtmlSceneBuildContext& context = CurrentSceneBuildContext();
        if (context.ActiveViewport && ViewportDocumentWidth(*context.ActiveViewport) > 0)
            return ViewportDocumentWidth(*context.ActiveViewport);
        return context.CssViewportWidth > 0 ? context.CssViewportWidth : 0;
    }
    void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
        float& AHeight) override
    {
        HtmlViewer::ResolveInlineImageDimensions(AImageKey, AWidthHint, AHeightHint, AWidth, AHeight);
    }
};

// Answers the questions of cell height measuring. Most methods share their name with a free
// function, which the method hides inside the class; the HtmlViewer:: prefix is what reaches the
// free function, and without it the method would call itself without end.
class TViewerTableCellFlowContext final : public IHtmlTableCellFlowContext {
public:
    std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override
    {
        // During a fast pass a key K becomes K|deferred=1, so an estimate is not found later by an
        // exact pass that asks for K.
        return WithFastPassSuffix(HtmlViewer::MakeCellHeightKey(ACell, AWidth));
    }
    std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap) override
    {
        return WithFastPassSuffix(HtmlViewer::MakeCellHeightWithBitmapKey(ACell, AWidth, ABitmap));
    }
    // The key is used as given. The suffix is already part of what the two key methods return, so
    // a key built elsewhere and passed in here would not keep estimates apart.
    bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue) override
    {
        return HtmlViewer::TryGetMeasureCacheValue(AKey, AValue);
    }
    void StoreMeasureCacheValue(const std::string& AKey, float AValue) override
    {
        HtmlViewer::StoreMeasureCacheValue(AKey, AValue);
    }
    bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override { return HtmlViewer::IsExplicitSpacerCell(ACell); }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return ResolveCellStructuredHtml(ACell); }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        return HtmlViewer::ShouldPreferStructuredCellOnly(ACell, AStructuredHtml);
    }
    int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStopAfter) override
    {
        return HtmlViewer::CountHtmlMarker(AHtml, AMarker, AStopAfter);
    }
    float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) override
    {
        return HtmlViewer::ResolveCellImageWidthHint(ACell, AContentWidth);
    }
    float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth) override
    {
        return HtmlViewer::ResolveCellImageContentWidth(ACell, AContentWidth);
    }
    float ComputeRenderedImageHeight(const std::string& AImageKey, const THtmlBitmap* ABitmap, float AKnownWidth,
        float AKnownHeight, float AContentWidth, bool AConstrainToContent) override
    {
        // The free function takes a reference, so a missing bitmap is passed as an empty one; the
        // temporary lives until the call returns.
        return ComputeRenderedImageHeightForKey(AImageKey, ABitmap ? *ABitmap : THtmlBitmap(), AKnownWidth, AKnownHeight,
            AContentWidth, AConstrainToContent);
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        return HtmlViewer::HasMeaningfulWhitespaceNormalizedText(AText);
    }
    bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override
    {
        return HtmlViewer::HasMeaningfulCellRuns(ARuns);
    }
    float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override
    {
        return HtmlViewer::MeasureCellParagraphsHeight(ACell, AWidth);
    }
    THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText) override
    {
        return HtmlViewer::BuildPlainCellTextRun(ACell, AText);
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml) override
    {
        return HtmlViewer::BuildCellInheritedNestedHtml(ACell, AHtml);
    }
    float MeasureNestedHtmlLayoutHeight(const std::string& AHtml, float AWidth) override
    {
        // With a viewport its fast pass estimates; otherwise the nested scene's height.
        return MeasureNestedHtmlHeight(AHtml, AWidth, CurrentSceneBuildContext().ActiveViewport);
    }
};

// Answers questions about a cell's plain text, its compact action look and its text widths. It
// holds no state, so one instance can serve every viewport.
class TViewerTableCellChromeContext final : public IHtmlTableCellChromeContext {
public:
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return HtmlViewer::BuildCellPlainText(ACell); }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        return HtmlViewer::HasMeaningfulWhitespaceNormalizedText(AText);
    }
    bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return HtmlViewer::IsCompactActionCell(ACell); }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override
    {
        return HtmlViewer::HasCompactActionLinkChrome(ACell);
    }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return ViewerTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
};

// Answers what a table needs to find the narrowest and the preferred width of its columns.
// Structured HTML is resolved by the same function as in the flow context, so the widths and the
// heights are worked out from the same cell content.
class TViewerTableIntrinsicContext final : public IHtmlTableIntrinsicContext {
public:
    void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint,
        float& AResolvedWidth, float& AResolvedHeight) override
    {
        HtmlViewer::ResolveInlineImageDimensions(AImageKey, AWidthHint, AHeightHint, AResolvedWidth, AResolvedHeight);
    }
    float MeasureLongestTokenWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return HtmlViewer::MeasureLongestTokenWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return ViewerTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return ResolveCellStructuredHtml(ACell); }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        return HtmlViewer::ShouldPreferStructuredCellOnly(ACell, AStructuredHtml);
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml) override
    {
        return HtmlViewer::BuildCellInheritedNestedHtml(ACell, AHtml);
    }
    std::string PrepareNestedHtmlWithEmbeddedStyles(const std::string& AHtml) override
    {
        // The only preparation done here is to take the embedded style elements out, which keeps
        // their text from being handled as content when widths are measured.
        return StripEmbeddedStyleElements(AHtml);
    }
    void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinWidth, float& APreferredWidth) override
    {
        HtmlViewer::ExtractNestedHtmlIntrinsicWidths(AHtml, AMinWidth, APreferredWidth);
    }
    bool HtmlHasComplexIntrinsicLayoutStructure(const std::string& AHtml) override
    {
        return HtmlViewer::HtmlHasComplexIntrinsicLayoutStructure(AHtml);
    }
    void ExtractIntrinsicInlineHtmlMetrics(const std::string& AHtml, std::string& AText, float& AMinWidth,
        float& APreferredWidth) override
    {
        HtmlViewer::ExtractIntrinsicInlineHtmlMetrics(AHtml, AText, AMinWidth, APreferredWidth);
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        return HtmlViewer::HasMeaningfulWhitespaceNormalizedText(AText);
    }
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return HtmlViewer::BuildCellPlainText(ACell); }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override
    {
        return HtmlViewer::HasCompactActionLinkChrome(ACell);
    }
    bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        return HtmlViewer::ShouldPreserveCompactPreferredWidth(ACell, AStructuredHtml);
    }
    bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return HtmlViewer::IsCompactActionCell(ACell); }
};

// What the text, cell and row painters ask of a viewport about images and boxes.
class TViewerImageAnswers {
public:
    // The viewport is borrowed and may be null. Without one, remote images are not allowed, no
    // bitmap is found and nothing is queued, while each rectangle counts as visible. With one, it
    // must outlive this object.
    explicit TViewerImageAnswers(THtmlViewerViewport* AViewport)
        : FViewer(AViewport)
    {
    }
    // The setting is read from the viewport at each call, so a change takes effect on the next
    // paint without building the context again.
    bool AllowRemoteImages() const { return FViewer && ViewportState(*FViewer).FAllowRemoteImages; }
    static bool IsRemote(const std::string& AUrl) { return IsRemoteUrl(AUrl); }
    // Among the local ones only data: URLs and images the program registered (cid:
    // attachments): markup never makes the viewer open a file.
    static bool IsPermittedLocal(const std::string& AUrl) { return IsPermittedLocalPaintImageUrl(AUrl); }
    bool TryGetBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) const
    {
        // The output is emptied first, so a caller that reuses a bitmap variable does not keep the
        // previous image when there is no viewport to ask for.
        ABitmap = THtmlBitmap();
        return FViewer && TryGetCachedImageBitmap(AUrl, ABitmap);
    }
    // Asks for the image and returns without a result; the painter has to find the bitmap with
    // TryGetBitmap on a later paint.
    void Queue(const std::string& AUrl) const
    {
        if (FViewer)
            RequestImageLoad(*FViewer, AUrl);
    }
    bool IsVisible(const TRectF& ARect) const { return IsRectVisibleInViewport(FViewer, ARect); }
    // Unpacks a background layer into the arguments of the general fitting function. The cell and
    // row painters come in here, while the text painter passes the same values singly; both end in
    // the same function, so a background is placed alike in each.
    static TRectF Fit(int AWidth, int AHeight, const TRectF& ARect, const THtmlBackgroundLayer& ALayer)
    {
        return HtmlViewer::FitBitmapRect(static_cast<float>(AWidth), static_cast<float>(AHeight), ARect, ALayer.Size,
            ALayer.HasSizeWidthPercent, ALayer.HasSizeHeightPercent, ALayer.SizeWidthPercent, ALayer.SizeHeightPercent,
            ALayer.SizeWidthPx, ALayer.SizeHeightPx,
            PositionOf(ALayer.PositionX, ALayer.PositionY, ALayer.HasPositionXPercent, ALayer.HasPositionYPercent,
                ALayer.HasPositionXPx, ALayer.HasPositionYPx, ALayer.PositionXPercent, ALayer.PositionYPercent,
                ALayer.PositionXPx, ALayer.PositionYPx));
    }
    THtmlViewerViewport* Viewer() const { return FViewer; }

private:
    THtmlViewerViewport* FViewer;
};

// Serves the painting of text items for one viewport. The methods about images go to the shared
// helper, the drawing ones to free functions, so the object itself holds nothing but the borrowed
// viewport.
class TViewerTextPaintItemDrawContext final : public IHtmlTextPaintItemDrawContext {
public:
    explicit TViewerTextPaintItemDrawContext(THtmlViewerViewport* AViewport)
        : FImages(AViewport)
    {
    }
    bool IsRectVisible(const TRectF& ARect) override { return FImages.IsVisible(ARect); }
    bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) override { return FImages.TryGetBitmap(AUrl, ABitmap); }
    void QueueImageLoad(const std::string& AUrl) override { FImages.Queue(AUrl); }
    bool AllowRemoteImages() override { return FImages.AllowRemoteImages(); }
    bool IsRemoteUrl(const std::string& AUrl) override { return TViewerImageAnswers::IsRemote(AUrl); }
    TRectF FitBitmapRect(int ABitmapWidth, int ABitmapHeight, const TRectF& ATargetRect, THtmlBackgroundSizeKind ASize,
        bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct, float ASizeWPx, float ASizeHPx,
        THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY, bool AHasPosXPct, bool AHasPosYPct,
        bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct, float APosXPx, float APosYPx) override
    {
        // The size arguments pass through in the order received, and only the position ones are
        // gathered into a struct. The pixel counts become floats because the fitting works in
        // fractions.
        return HtmlViewer::FitBitmapRect(static_cast<float>(ABitmapWidth), static_cast<float>(ABitmapHeight), ATargetRect,
            ASize, AHasSizeWPct, AHasSizeHPct, ASizeWPct, ASizeHPct, ASizeWPx, ASizeHPx,
            PositionOf(APosX, APosY, AHasPosXPct, AHasPosYPct, AHasPosXPx, AHasPosYPx, APosXPct, APosYPct, APosXPx, APosYPx));
    }
    void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
        const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) override
    {
        HtmlViewer::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClipRect, ABaseRect, ARepeat);
    }
    void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ACornerRadius) override
    {
        HtmlViewer::DrawSoftShadow(ACanvas, ARect, ACornerRadius);
    }

private:
    TViewerImageAnswers FImages;
};

// The answers about images and boxes that cell and row painting ask of the viewer, for
// any painting interface that asks them.
template <typename TContext>
class TViewerImagePaintContext : public TContext {
public:
    // The base is a template parameter so that one set of overrides can implement two unrelated
    // interfaces. Both must declare these methods with the same signatures, or the override
    // keyword stops the build.
    explicit TViewerImagePaintContext(THtmlViewerViewport* AViewport)
        : FImages(AViewport)
    {
    }
    bool AllowRemoteImages() override { return FImages.AllowRemoteImages(); }
    bool IsRemoteUrl(const std::string& AUrl) override { return TViewerImageAnswers::IsRemote(AUrl); }
    // A painter has to ask this apart from IsRemoteUrl: that an address is not remote does not yet
    // mean it may be painted.
    bool IsPermittedLocalImageUrl(const std::string& AUrl) override { return TViewerImageAnswers::IsPermittedLocal(AUrl); }
    bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) override { return FImages.TryGetBitmap(AUrl, ABitmap); }
    void QueueImageLoad(const std::string& AUrl) override { FImages.Queue(AUrl); }
    TRectF FitBitmapRect(int ABitmapWidth, int ABitmapHeight, const TRectF& ATargetRect,
        const THtmlBackgroundLayer& ALayer) override
    {
        return TViewerImageAnswers::Fit(ABitmapWidth, ABitmapHeight, ATargetRect, ALayer);
    }
    void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
        const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat) override
    {
        HtmlViewer::DrawBackgroundBitmapClipped(ACanvas, ABitmap, AClipRect, ABaseRect, ARepeat);
    }
    void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ACornerRadius) override
    {
        HtmlViewer::DrawSoftShadow(ACanvas, ARect, ACornerRadius);
    }

protected:
    // Protected, not private, because the cell context also needs the viewport itself and the
    // visibility test.
    TViewerImageAnswers FImages;
};

// Row painting asks for nothing beyond the shared image answers, so only the constructor is taken
// over. Final, as nothing is meant to build on it.
class TViewerTableRowPaintContext final : public TViewerImagePaintContext<IHtmlTableRowPaintContext> {
public:
    using TViewerImagePaintContext::TViewerImagePaintContext;
};

// The nested scene's text and image items as probes at AOffset; tables inside it give
// the probes of their cells.
void CollectItemProbes(IHtmlTableCellRenderContext* AContext, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
    THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes, int ADepth)
{
    // Shifts a rectangle from the nested scene's coordinates to those of the caller. With an
    // offset of 40, 100 the rectangle 5, 10, 25, 30 becomes 45, 110, 65, 130; width and height
    // stay the same.
    const auto moved = [&](TRectF ARect) {
        return TRectF { ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y };
    };
    for (const THtmlPaintItem& item : AItems) {
        // A hidden item gives no probes, and for a table this leaves out its cells too, since they
        // are reached only through the item.
        if (item.VisibilityHidden)
            continue;
        if (item.Kind == mpiText) {
            // Works on a copy: the scene is shared and will be painted again, so moving its own
            // tokens would shift them further at each collection.
            std::vector<THtmlTextLayoutToken> tokens = item.TextTokens;
            for (THtmlTextLayoutToken& token : tokens)
                token.Rect = moved(token.Rect);
            CollectTextTokenSceneProbes(item.Text, item.Url, moved(item.Rect), tokens, ATextProbes, AImageProbes);
        } else if (item.Kind == mpiImage) {
            AddImageSceneProbe(AImageProbes, item.ImageAlt, item.ImageCaption, item.ImageKey, item.Url, moved(item.Rect));
        } else if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
            // The rectangles are copied for the same reason. The input below keeps only a pointer
            // to this vector, so it has to stay alive until the collecting call returns. The cells
            // themselves are not moved and are pointed to directly in the item.
            std::vector<TRectF> rects = item.Table().CellRects;
            for (TRectF& rect : rects)
                rect = moved(rect);
            THtmlTableCellPaintInput input;
            input.Cells = &item.Table().Cells;
            input.CellItems = &item.Table().CellItems;
            input.CellRects = &rects;
            input.TableCells = &item.Table().TableCells;
            input.TableBorderCollapse = item.TableBorderCollapse;
            // Each table level raises the depth by one, and CollectNestedSceneProbes gives up once
            // the depth is above its limit. Passing ADepth unchanged would take away that bound
            // for tables within tables.
            CollectTableCellSceneProbes(AContext, input, ATextProbes, AImageProbes, ADepth + 1);
        }
    }
}

// One object answers everything a cell's painting asks. Image questions go to the viewport through
// the base class, and measuring goes to the two shared contexts, so a painted cell follows the
// rules by which its height was found. It also draws and searches HTML nested in a cell.
class TViewerTableCellRenderContext final : public TViewerImagePaintContext<IHtmlTableCellRenderContext> {
public:
    // The two contexts are looked up once and kept. They are static objects that are not replaced,
    // so the pointers stay good as long as the program runs normally.
    explicit TViewerTableCellRenderContext(THtmlViewerViewport* AViewport)
        : TViewerImagePaintContext(AViewport)
        , FFlowContext(GetViewerTableCellFlowContext())
        , FChromeContext(GetViewerTableCellChromeContext())
    {
    }

    // The cell flow, through the shared flow context.
    std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override
    {
        // A paint with no active build viewport gets a key without the fast pass suffix, so it
        // looks up exact heights and not estimates.
        return FFlowContext->MakeCellHeightKey(ACell, AWidth);
    }
    std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap) override
    {
        return FFlowContext->MakeCellHeightWithBitmapKey(ACell, AWidth, ABitmap);
    }
    bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue) override
    {
        return FFlowContext->TryGetMeasureCacheValue(AKey, AValue);
    }
    void StoreMeasureCacheValue(const std::string& AKey, float AValue) override
    {
        FFlowContext->StoreMeasureCacheValue(AKey, AValue);
    }
    bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override { return FFlowContext->IsExplicitSpacerCell(ACell); }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return FFlowContext->GetCellStructuredHtml(ACell); }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        return FFlowContext->ShouldPreferStructuredCellOnly(ACell, AStructuredHtml);
    }
    int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStopAfter) override
    {
        return FFlowContext->CountHtmlMarker(AHtml, AMarker, AStopAfter);
    }
    float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) override
    {
        return FFlowContext->ResolveCellImageWidthHint(ACell, AContentWidth);
    }
    float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AContentWidth) override
    {
        return FFlowContext->ResolveCellImageContentWidth(ACell, AContentWidth);
    }
    float ComputeRenderedImageHeight(const std::string& AImageKey, const THtmlBitmap* ABitmap, float AKnownWidth,
        float AKnownHeight, float AContentWidth, bool AConstrainToContent) override
    {
        return FFlowContext->ComputeRenderedImageHeight(AImageKey, ABitmap, AKnownWidth, AKnownHeight, AContentWidth,
            AConstrainToContent);
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        return FFlowContext->HasMeaningfulWhitespaceNormalizedText(AText);
    }
    bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override
    {
        return FFlowContext->HasMeaningfulCellRuns(ARuns);
    }
    float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override
    {
        return FFlowContext->MeasureCellParagraphsHeight(ACell, AWidth);
    }
    THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText) override
    {
        return FFlowContext->BuildPlainCellTextRun(ACell, AText);
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell& ACell, const std::string& AHtml) override
    {
        return FFlowContext->BuildCellInheritedNestedHtml(ACell, AHtml);
    }
    float MeasureNestedHtmlLayoutHeight(const std::string& AHtml, float AWidth) override
    {
        // A paint runs outside the layout's build scope: the nested HTML is measured for
        // the viewport it is painted in, with its styles and CSS width, as the layout
        // measured it, so the scene the layout built is found again (without the viewport
        // it was built anew under the cell's width as CSS width and without the styles).
        if (CurrentSceneBuildContext().ActiveViewport == nullptr && FImages.Viewer() != nullptr)
            return MeasureNestedHtmlHeight(AHtml, AWidth, FImages.Viewer());
        // Reached when a build is under way, whose own viewport then decides, or when this context
        // has no viewport at all.
        return FFlowContext->MeasureNestedHtmlLayoutHeight(AHtml, AWidth);
    }

    // The cell chrome, through the shared chrome context.
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return FChromeContext->BuildCellPlainText(ACell); }
    bool IsCompactActionCell(const THtmlLayoutCell& ACell) override { return FChromeContext->IsCompactActionCell(ACell); }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) override
    {
        return FChromeContext->HasCompactActionLinkChrome(ACell);
    }
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return FChromeContext->MeasureTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }

    // Tokens, images and boxes, from the viewport.
    bool IsRectVisible(const TRectF& ARect) override { return FImages.IsVisible(ARect); }
    // Inside the class the plain name means this method, so the drawing function of the same name
    // needs its namespace here and in the two methods below.
    void DrawImagePlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& ACaption) override
    {
        HtmlViewer::DrawImagePlaceholder(ACanvas, ARect, ACaption);
    }
    void DrawBrowserImageFallback(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AAltText,
        TAlphaColor AFontColor, float AFontSize, const std::string& AFontFamily) override
    {
        HtmlViewer::DrawBrowserImageFallback(ACanvas, ARect, AAltText, AFontColor, AFontSize, AFontFamily);
    }
    void DrawMissingImageIcon(IHtmlCanvas& ACanvas, const TRectF& ARect) override
    {
        HtmlViewer::DrawMissingImageIcon(ACanvas, ARect);
    }
    void DrawNestedHtml(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AHtml) override
    {
        THtmlViewerViewport* viewport = FImages.Viewer();
        // Blank HTML and boxes without width draw nothing. Writing the test as a negated
        // comparison also turns away a width that is not a number, which a plain test for 0 or
        // less would let through.
        if (!viewport || Trim(AHtml).empty() || !(ARect.Width() > 0))
            return;
        THtmlSceneBuildContext& context = CurrentSceneBuildContext();
        // Counts the draws already under way, not the tables in the HTML. With a limit of N, draws
        // begin at depths 0 to N - 1 and the next one returns, so HTML that nests very deeply
        // cannot use up the stack.
        if (context.NestedDrawDepth >= MaxNestedSceneDepth)
            return;
        // A cell of a table the fast pass placed on estimates waits for the exact scene.
        if (PaintsDeferredContentPlaceholders(*viewport)) {
            PaintDeferredContentPlaceholder(ACanvas, ARect);
            return;
        }
        const THtmlSharedSceneEntry scene = BuildNestedHtmlScene(AHtml, ARect.Width(), viewport);
        // No scene means nothing is drawn and the depth stays as it was, which is why the counter
        // is raised only after this test.
        if (!scene)
            return;
        ++context.NestedDrawDepth;
        // Lowers the depth again when the function is left, also when painting throws. The counter
        // lives in the shared build context, so a missed step down would stay there and after a
        // few paints block nested drawing altogether.
        struct TLeave {
            int32_t& Depth;
            ~TLeave() { --Depth; }
        } leave { context.NestedDrawDepth };
        // The scene starts at its own origin, so the cell's left top corner is given as the
        // offset. Painting an item may lead back into DrawNestedHtml for a table's cells, one
        // level deeper.
        for (const THtmlPaintItem& item : scene->Items)
            PaintSceneItem(*viewport, ACanvas, item, { ARect.Left, ARect.Top });
    }
    void CollectNestedSceneProbes(const std::string& AHtml, const TRectF& ARect, THtmlSceneProbes& ATextProbes,
        THtmlSceneProbes& AImageProbes, int ADepth) override
    {
        THtmlViewerViewport* viewport = FImages.Viewer();
        // The same tests for viewport, text and width as in drawing, but the depth comes in as an
        // argument, because collecting runs apart from the draw counter.
        if (!viewport || Trim(AHtml).empty() || !(ARect.Width() > 0) || ADepth > MaxNestedSceneDepth)
            return;
        // Built with the same HTML, width and viewport as in DrawNestedHtml, so the probes lie
        // where the items are painted. A different width would wrap the lines differently and put
        // them beside the text.
        const THtmlSharedSceneEntry scene = BuildNestedHtmlScene(AHtml, ARect.Width(), viewport);
        if (scene)
            CollectItemProbes(this, scene->Items, { ARect.Left, ARect.Top }, ATextProbes, AImageProbes, ADepth);
    }
    void ComputeRenderedImageDimensions(const THtmlBitmap* ABitmap, float AKnownWidth, float AKnownHeight,
        float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight) override
    {
        // As in the height calculation, a null bitmap turns into an empty one, and the known width
        // and height are passed along to settle the size.
        ComputeRenderedImageSizeForBitmap(ABitmap ? *ABitmap : THtmlBitmap(), AKnownWidth, AKnownHeight, AContentWidth,
            AConstrainToContent, AWidth, AHeight);
    }
    std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const TRectF& ARect,
        float& ATotalHeight) override
    {
        // Takes the shared text metrics, the same widths that layout uses, so that lines break in
        // painting where they broke in measuring. The total height comes back through the last
        // argument.
        return BuildTableCellParagraphTokens(GetViewerTextLayoutMetrics(), ACell, ARect, ATotalHeight);
    }
    std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) override
    {
        return CoalesceTextTokens(ATokens);
    }

private:
    // Both are borrowed from the getters below and are not deleted here.
    IHtmlTableCellFlowContext* FFlowContext;
    IHtmlTableCellChromeContext* FChromeContext;
};

}

// The four getters return shared objects that belong to the program: callers keep the pointer but
// never delete it. Each object is created at the first call.
IHtmlTextLayoutMetrics* GetViewerTextLayoutMetrics()
{
    // Function-local statics: their initialisation is safe under concurrent first calls.
    static TViewerTextLayoutMetrics instance;
    return &instance;
}

// The one instance is used by layout, by the cell painters and by both height measures below, so
// all of them build the same cache keys.
IHtmlTableCellFlowContext* GetViewerTableCellFlowContext()
{
    static TViewerTableCellFlowContext instance;
    return &instance;
}

// Also called from the constructor of the cell painting context, which may be what creates the
// object.
IHtmlTableCellChromeContext* GetViewerTableCellChromeContext()
{
    static TViewerTableCellChromeContext instance;
    return &instance;
}

// Unlike the flow and chrome contexts, this one is not kept by a painting context; in this file
// nothing but the getter refers to the object.
IHtmlTableIntrinsicContext* GetViewerTableIntrinsicContext()
{
    static TViewerTableIntrinsicContext instance;
    return &instance;
}

// Shared ownership covers the context only. It holds a plain pointer to the viewport, so whoever
// keeps the context must drop it before the viewport is destroyed. The same is true of the two
// functions below.
std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(THtmlViewerViewport* AViewport)
{
    return std::make_shared<TViewerTextPaintItemDrawContext>(AViewport);
}

// A null viewport is accepted: nested HTML is then neither drawn nor searched, and images are
// neither found nor requested.
std::shared_ptr<IHtmlTableCellRenderContext> CreateTableCellRenderContext(THtmlViewerViewport* AViewport)
{
    return std::make_shared<TViewerTableCellRenderContext>(AViewport);
}

// Rows get an object of their own, separate from the cell context of the same viewport; what both
// see of images still agrees, as it is read from the viewport and the image cache.
std::shared_ptr<IHtmlTableRowPaintContext> CreateTableRowPaintContext(THtmlViewerViewport* AViewport)
{
    return std::make_shared<TViewerTableRowPaintContext>(AViewport);
}

// The real bitmap is used only if a viewer is set, the cell has a non-blank image address and a
// non-null bitmap is already cached. Otherwise the height is measured without it, so the same cell
// can give another height once its image has arrived.
float TViewerTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
    THtmlBitmap bitmap;
    if (FViewer && !Trim(ACell.ImageUrl).empty() && TryGetCachedImageBitmap(ACell.ImageUrl, bitmap) && !bitmap.IsNull())
        return HtmlViewer::MeasureCellHeight(ACell, ASpanWidth, &bitmap);
    return MeasureTableCellHeight(*GetViewerTableCellFlowContext(), ACell, ASpanWidth);
}

// Leaves the image cache out on purpose of the signature: the height comes from the flow context
// alone, even if the cell's bitmap is already loaded.
float TMeasuredTableCellHeightMeasure::MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth)
{
    return MeasureTableCellHeight(*GetViewerTableCellFlowContext(), ACell, ASpanWidth);
}

std::string FastPassKeySuffix(const THtmlViewerViewport* AViewport)
{
    // Without a viewport, or outside its fast pass, the suffix is empty. Keys are thus only marked
    // while the flag is set, and lookups have to be made under the same flag as the store to
    // match.
    return AViewport && ViewportState(*AViewport).FFastLayoutPassActive ? "|deferred=1" : "";
}

TRectF GetVisiblePaintRect(const THtmlViewerViewport& AViewport, float AMargin)
{
    const THtmlViewerViewportState& state = ViewportState(AViewport);
    // An override is returned exactly as set; AMargin is not added to it, so whoever sets it must
    // include any margin wanted.
    if (state.FHasPaintVisibleRectOverride)
        return state.FPaintVisibleRectOverride;
    // The cast serves only to read the scroll bars and the widget size; nothing is changed through
    // it.
    auto& widget = const_cast<THtmlViewerViewport&>(AViewport);
    const float top = static_cast<float>(widget.verticalScrollBar()->value());
    const float left = static_cast<float>(widget.horizontalScrollBar()->value());
    const QWidget* area = widget.viewport();
    // The result is in document coordinates, widened on all sides. Scrolled down by 500 with an
    // area of 800 by 600 and a margin of 100, it is left -100, top 400, right 900, bottom 1200.
    return { left - AMargin, top - AMargin, left + static_cast<float>(area->width()) + AMargin,
        top + static_cast<float>(area->height()) + AMargin };
}

bool IsRectVisibleInViewport(const THtmlViewerViewport* AViewport, const TRectF& ARect)
{
    // Without a viewport there is nothing to test against, and while a layer bitmap is painted the
    // scroll position must not decide: content skipped now would be missing from the bitmap. Both
    // cases therefore paint everything.
    if (!AViewport || ViewportState(*AViewport).FPaintingLayerBitmap)
        return true;
    const TRectF visible = GetVisiblePaintRect(*AViewport, VisiblePaintMargin);
    // The comparisons are strict, so a rectangle that merely touches the edge is out: with the
    // visible bottom at 700, one starting at 700 is skipped and one at 699 is painted. A rectangle
    // of zero height inside the area still counts as visible.
    return ARect.Right > visible.Left && visible.Right > ARect.Left && ARect.Bottom > visible.Top && visible.Bottom > ARect.Top;
}

}
