#include "HtmlViewer/Viewport/OffscreenRender.h"

#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Viewport/LayerPainting.h"
#include "HtmlViewer/Viewport/SceneDump.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <nlohmann/json.hpp>

namespace HtmlViewer {

namespace {

// Prepares the mail and shows it in AViewport at document width AWidth with remote
// content blocked; the scene is built on the spot, not after a placeholder on a later turn
// of an event loop that an offscreen run never turns.
void LoadMailOffscreen(THtmlViewerViewport& AViewport, const std::string& AHtml, int AWidth, int AHeight)
{
    const THtmlPreparedDocument prepared
        = PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(static_cast<float>(AWidth)));
    // The document width is the viewport's width less its padding on both sides.
    const int viewportWidth = AWidth + static_cast<int>(2 * ViewportPadding);
    AViewport.resize(viewportWidth, std::max(AHeight, 200));
    AViewport.FAllowRemoteImages = false;
    AViewport.SetSuspendAsyncRefresh(true);
    AViewport.LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks);
}

}

THtmlBitmap RenderMailOffscreen(const std::string& AHtml, int AWidth, int AHeight)
{
    const int width = std::max(static_cast<int>(MinDocumentViewportWidth), AWidth);
    THtmlViewerViewport viewport;
    LoadMailOffscreen(viewport, AHtml, width, AHeight);
    const int height = AHeight > 0 ? AHeight : std::max(1, viewport.Canvas() ? viewport.Canvas()->height() : 1);
    THtmlBitmap image = THtmlBitmap::CreateSurface(width, height);
    image.Fill(0xFFFFFFFF);
    // Every part of the document counts as visible, so that nothing is culled.
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { 0, 0, static_cast<float>(width), static_cast<float>(height) };
    {
        const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
        viewport.PaintSceneToCanvas(
            canvas.get(), { 0, 0, static_cast<float>(width), static_cast<float>(height) });
    }
    return image;
}

std::string DumpMailSceneOffscreen(const std::string& AHtml, int AWidth)
{
    THtmlViewerViewport viewport;
    LoadMailOffscreen(viewport, AHtml, std::max(static_cast<int>(MinDocumentViewportWidth), AWidth), 0);
    return BuildSceneDumpJson(viewport).dump(2) + "\n";
}

namespace {

// A canvas that paints on another and keeps every text drawn, in the order drawn.
class TTextRecordingCanvas final : public IHtmlCanvas {
public:
    explicit TTextRecordingCanvas(IHtmlCanvas& ATarget)
        : FTarget(ATarget)
    {
    }

    std::vector<std::string> Texts;

    void SaveState() override { FTarget.SaveState(); }
    void RestoreState() override { FTarget.RestoreState(); }
    void IntersectClipRect(const TRectF& ARect) override { FTarget.IntersectClipRect(ARect); }
    void MultiplyMatrix(const THtmlCanvasMatrix& AMatrix) override { FTarget.MultiplyMatrix(AMatrix); }
    void MultiplyOpacity(float AOpacity) override { FTarget.MultiplyOpacity(AOpacity); }
    void SetFont(float ASize, THtmlFontStyles AStyles, const std::string& AFamily) override
    {
        FTarget.SetFont(ASize, AStyles, AFamily);
    }
    void SetFillColor(TAlphaColor AColor) override { FTarget.SetFillColor(AColor); }
    float FontSize() const override { return FTarget.FontSize(); }
    THtmlFontStyles FontStyles() const override { return FTarget.FontStyles(); }
    std::string FontFamily() const override { return FTarget.FontFamily(); }
    TAlphaColor FillColor() const override { return FTarget.FillColor(); }
    void FillText(const TRectF& ARect, std::string_view AText, THtmlCanvasTextAlign AHorizontal,
        THtmlCanvasTextAlign AVertical, THtmlTextDirectionKind ADirection, float AOpacity) override
    {
        Texts.emplace_back(AText);
        FTarget.FillText(ARect, AText, AHorizontal, AVertical, ADirection, AOpacity);
    }
    float TextWidth(std::string_view AText) override { return FTarget.TextWidth(AText); }
    void FillRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AOpacity) override
    {
        FTarget.FillRect(ARect, ARadius, AColor, AOpacity);
    }
    void FillRectLinearGradient(const TRectF& ARect, float ARadius, const std::vector<THtmlLinearGradientStop>& AStops,
        TPointF AStart, TPointF AEnd) override
    {
        FTarget.FillRectLinearGradient(ARect, ARadius, AStops, AStart, AEnd);
    }
    void StrokeRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AThickness, bool ADashed) override
    {
        FTarget.StrokeRect(ARect, ARadius, AColor, AThickness, ADashed);
    }
    void DrawLine(TPointF AFrom, TPointF ATo, TAlphaColor AColor, float AThickness, bool ADashed,
        float AOpacity) override
    {
        FTarget.DrawLine(AFrom, ATo, AColor, AThickness, ADashed, AOpacity);
    }
    void FillPolygon(const std::vector<TPointF>& APoints, TAlphaColor AColor) override
    {
        FTarget.FillPolygon(APoints, AColor);
    }
    void DrawBitmap(const THtmlBitmap& ABitmap, const TRectF& ASource, const TRectF& ADest, float AOpacity,
        bool AHighSpeed) override
    {
        FTarget.DrawBitmap(ABitmap, ASource, ADest, AOpacity, AHighSpeed);
    }

private:
    IHtmlCanvas& FTarget;
};

}

std::vector<std::string> MailSceneTextsOffscreen(const std::string& AHtml, int AWidth)
{
    const int width = std::max(static_cast<int>(MinDocumentViewportWidth), AWidth);
    THtmlViewerViewport viewport;
    LoadMailOffscreen(viewport, AHtml, width, 0);
    // A long mail is shown by a fast pass first, and its exact scene comes on a later turn
    // of the event loop; a capture takes the exact scene at once.
    viewport.SetCaptureSnapshotMode(true);
    // Every part of the document counts as visible, past its right edge too, so that
    // nothing is culled.
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { -1.0e7f, -1.0e7f, 1.0e7f, 1.0e9f };
    // Each paint item is painted straight on the canvas, in the scene's order: the paint
    // layers would paint them into bitmaps of their own first, out of the recording's sight.
    // What is painted is recorded, not the pixels, so the image is a single pixel.
    THtmlBitmap image = THtmlBitmap::CreateSurface(1, 1);
    const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
    TTextRecordingCanvas recording(*canvas);
    const THtmlLayerPaintHost host = MakeLayerPaintHost(viewport);
    for (const THtmlPaintItem& item : viewport.FItems)
        host.PaintItem(recording, item, { 0, 0 });
    return std::move(recording.Texts);
}

}
