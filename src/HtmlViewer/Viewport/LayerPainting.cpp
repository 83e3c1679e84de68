// Stand-in for the layer painting: the scene's items in paint order, those that meet
// the clip, straight onto the canvas, until the paint layer tree and its compositing
// are in place.

#include "HtmlViewer/Viewport/ScenePainting.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"

namespace HtmlViewer {

void PaintLayersToCanvas(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const TRectF& AClip, TPointF AOffset)
{
    for (const THtmlPaintItem& item : ViewportState(AViewport).FItems) {
        if (item.Rect.Bottom < AClip.Top || item.Rect.Top > AClip.Bottom || item.Rect.Right < AClip.Left
            || item.Rect.Left > AClip.Right)
            continue;
        PaintSceneItem(AViewport, ACanvas, item, AOffset);
    }
}

}
