#include "HtmlViewer/Viewport/OffscreenRender.h"

#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace HtmlViewer {

THtmlBitmap RenderMailOffscreen(const std::string& AHtml, int AWidth, int AHeight)
{
    const int width = std::max(static_cast<int>(MinDocumentViewportWidth), AWidth);
    const THtmlPreparedDocument prepared
        = PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(static_cast<float>(width)));
    THtmlViewerViewport viewport;
    // The document width is the viewport's width less its padding on both sides.
    const int viewportWidth = width + static_cast<int>(2 * ViewportPadding);
    viewport.resize(viewportWidth, std::max(AHeight, 200));
    viewport.FAllowRemoteImages = false;
    // One picture, taken at once: the scene is built on the spot, not after a placeholder
    // on a later turn of an event loop that an offscreen render never runs.
    viewport.SetSuspendAsyncRefresh(true);
    viewport.LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks);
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

}
