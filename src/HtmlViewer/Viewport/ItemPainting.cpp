// Stand-in for the item painters: a container's fill and a rule's line, so that the
// layer painting and the canvas have something to draw until the painters of every
// item kind are in place.

#include "HtmlViewer/Viewport/ScenePainting.h"

#include "HtmlViewer/Scene/PaintItem.h"

namespace HtmlViewer {

void PaintSceneItem(THtmlViewerViewport&, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset)
{
    const TRectF rect { AItem.Rect.Left + AOffset.X, AItem.Rect.Top + AOffset.Y, AItem.Rect.Right + AOffset.X,
        AItem.Rect.Bottom + AOffset.Y };
    if (AItem.Kind == mpiContainer && (AItem.FillColor >> 24) != 0)
        ACanvas.FillRect(rect, AItem.CornerRadius, AItem.FillColor, 1);
    else if (AItem.Kind == mpiRule)
        ACanvas.DrawLine({ rect.Left, rect.Top }, { rect.Right, rect.Top }, AItem.StrokeColor,
            AItem.StrokeThickness > 0 ? AItem.StrokeThickness : 1, false, 1);
}

}
