#pragma once

// Painting a viewport's scene onto a canvas, in two steps that live apart: the item
// painters draw one paint item with the painter of its kind (text, rule, image, table
// row, table group, container), and the layer painting walks the scene's paint layers
// in order, sets up their clip, transform and opacity and hands each item of a layer to
// the item painters. The canvas widget, snapshots and previews paint through
// PaintLayersToCanvas only.
//
// Coordinates: items are in document coordinates; AOffset moves the document onto the
// canvas (canvas point = document point + AOffset). AClip is in document coordinates.

#include "HtmlViewer/Text/Canvas.h"

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlPaintItem;

// Paints AItem, moved by AOffset, with the painter of its kind.
void PaintSceneItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset);

// Paints every part of the viewport's scene that meets AClip.
void PaintLayersToCanvas(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const TRectF& AClip,
    TPointF AOffset);

}
