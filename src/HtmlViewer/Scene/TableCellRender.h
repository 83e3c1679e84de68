#pragma once

// Painting one table cell and collecting its scene probes: its box (shadow, background,
// background image, border), then its content as the cell content layout placed it:
// text paragraphs, its image with placeholders for blocked or not yet loaded images,
// and nested markup. Compact button cells are painted as a box around one line of text.
// Everything that needs the viewer's state is asked of an IHtmlTableCellRenderContext,
// which scene building implements; the same object answers as the cell flow, cell
// chrome and text-token drawing contexts.
//
// Images load only with consent: a remote URL while remote images are not allowed is
// neither drawn nor queued, and a local URL only when the context permits it (a data:
// URL or an attachment file the viewer put in place), so that markup cannot make the
// viewer open arbitrary local files, devices or pipes.

#include <functional>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/TableCellContentLayout.h"
#include "HtmlViewer/Scene/BlockedImageText.h"
#include "HtmlViewer/Scene/SceneProbes.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/TokenDrawing.h"

namespace HtmlViewer {

// The background-image geometry both cell and row painting hand to the context.
struct THtmlBackgroundLayer {
    THtmlBackgroundSizeKind Size = mbsAuto;
    bool HasSizeWidthPercent = false;
    bool HasSizeHeightPercent = false;
    float SizeWidthPercent = 0;
    float SizeHeightPercent = 0;
    float SizeWidthPx = 0;
    float SizeHeightPx = 0;
    THtmlBackgroundPositionKind PositionX = mbpAuto;
    THtmlBackgroundPositionKind PositionY = mbpAuto;
    bool HasPositionXPercent = false;
    bool HasPositionYPercent = false;
    bool HasPositionXPx = false;
    bool HasPositionYPx = false;
    float PositionXPercent = 0;
    float PositionYPercent = 0;
    float PositionXPx = 0;
    float PositionYPx = 0;
};

template <typename TSource>
THtmlBackgroundLayer BackgroundLayerOf(const TSource& ASource)
{
    THtmlBackgroundLayer layer;
    layer.Size = EffectsOf(ASource).BackgroundSize;
    layer.HasSizeWidthPercent = EffectsOf(ASource).HasBackgroundWidthPercent;
    layer.HasSizeHeightPercent = EffectsOf(ASource).HasBackgroundHeightPercent;
    layer.SizeWidthPercent = EffectsOf(ASource).BackgroundWidthPercent;
    layer.SizeHeightPercent = EffectsOf(ASource).BackgroundHeightPercent;
    layer.SizeWidthPx = EffectsOf(ASource).BackgroundWidthPx;
    layer.SizeHeightPx = EffectsOf(ASource).BackgroundHeightPx;
    layer.PositionX = EffectsOf(ASource).BackgroundPositionX;
    layer.PositionY = EffectsOf(ASource).BackgroundPositionY;
    layer.HasPositionXPercent = EffectsOf(ASource).HasBackgroundPositionXPercent;
    layer.HasPositionYPercent = EffectsOf(ASource).HasBackgroundPositionYPercent;
    layer.HasPositionXPx = EffectsOf(ASource).HasBackgroundPositionXPx;
    layer.HasPositionYPx = EffectsOf(ASource).HasBackgroundPositionYPx;
    layer.PositionXPercent = EffectsOf(ASource).BackgroundPositionXPercent;
    layer.PositionYPercent = EffectsOf(ASource).BackgroundPositionYPercent;
    layer.PositionXPx = EffectsOf(ASource).BackgroundPositionXPx;
    layer.PositionYPx = EffectsOf(ASource).BackgroundPositionYPx;
    return layer;
}

// What cell and row painting ask of the viewer about images and boxes.
class IHtmlTableImagePaintContext {
public:
    virtual ~IHtmlTableImagePaintContext() = default;
    virtual bool AllowRemoteImages() = 0;
    virtual bool IsRemoteUrl(const std::string& AUrl) = 0;
    // A URL that is not remote may be loaded: a data: URL or a file the viewer itself
    // put in place (an inline attachment's copy). Anything else is not opened.
    virtual bool IsPermittedLocalImageUrl(const std::string& AUrl) = 0;
    virtual bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) = 0;
    virtual void QueueImageLoad(const std::string& AUrl) = 0;
    virtual TRectF FitBitmapRect(int ABitmapWidth, int ABitmapHeight, const TRectF& ATargetRect,
        const THtmlBackgroundLayer& ALayer)
        = 0;
    virtual void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
        const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat)
        = 0;
    virtual void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ACornerRadius) = 0;
};

class IHtmlTableCellRenderContext : public IHtmlTableCellFlowContext,
                                    public IHtmlTableCellChromeContext,
                                    public IHtmlTextTokenDrawContext,
                                    public IHtmlTableImagePaintContext {
public:
    // One answer for every interface that asks.
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override = 0;
    bool AllowRemoteImages() override = 0;
    bool IsRemoteUrl(const std::string& AUrl) override = 0;
    bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) override = 0;
    void QueueImageLoad(const std::string& AUrl) override = 0;

    virtual void DrawImagePlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AMessage) = 0;
    virtual void DrawBrowserImageFallback(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AAltText,
        TAlphaColor AFontColor, float AFontSize, const std::string& AFontFamily)
        = 0;
    virtual void DrawMissingImageIcon(IHtmlCanvas& ACanvas, const TRectF& ARect) = 0;
    virtual void DrawNestedHtml(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AHtml) = 0;
    virtual void CollectNestedSceneProbes(const std::string& AHtml, const TRectF& ARect, THtmlSceneProbes& ATextProbes,
        THtmlSceneProbes& AImageProbes, int ADepth)
        = 0;
    virtual void ComputeRenderedImageDimensions(const THtmlBitmap* ABitmap, float AKnownWidth, float AKnownHeight,
        float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
        = 0;
    virtual std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const TRectF& ARect,
        float& ATotalHeight)
        = 0;
    virtual std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) = 0;
};

inline constexpr const char* LoadingImageMessage = "[Bild wird geladen]";

// The cells of one table paint item as painting and probing read them.
struct THtmlTableCellPaintInput {
    const std::vector<std::string>* Cells = nullptr; // display texts
    const std::vector<THtmlLayoutCell>* CellItems = nullptr;
    const std::vector<TRectF>* CellRects = nullptr;
    const std::vector<THtmlPaintTableCellMeta>* TableCells = nullptr;
    bool TableBorderCollapse = false;
};

void PaintTableCell(IHtmlTableCellRenderContext* AContext, IHtmlCanvas& ACanvas, const TRectF& ACellRect,
    const std::string& AText, const THtmlLayoutCell& ACell, bool ABorderCollapse, const THtmlPaintTableCellMeta& AMeta,
    int32_t AIndex, const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells);
void CollectTableCellSceneProbes(IHtmlTableCellRenderContext* AContext, const THtmlTableCellPaintInput& AItem,
    THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes, int ADepth);

std::string TrimCellTextLineBreaks(const std::string& AText);
void ScaleToMaxHeight(float AMaxHeight, float& AWidth, float& AHeight);
THtmlCanvasTextAlign MapCellTextAlign(THtmlTextAlign AAlign);
bool HasBorderMatchingBackground(const THtmlLayoutCell& ACell);
TAlphaColor ResolveCellTextColor(const THtmlLayoutCell& ACell);
// Whether an image URL may be drawn or loaded at all: remote ones with consent, local
// ones when the context permits them.
bool MayLoadImageUrl(IHtmlTableImagePaintContext& AContext, const std::string& AUrl);

}
