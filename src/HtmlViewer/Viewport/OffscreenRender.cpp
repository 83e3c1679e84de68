#include "HtmlViewer/Viewport/OffscreenRender.h"

#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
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

}
