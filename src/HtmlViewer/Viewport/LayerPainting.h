#pragma once

// Painting the paint layer tree onto a canvas. Each top-level layer is drawn from a
// cached bitmap of the whole layer, from a cached bitmap of a band around the visible
// part of a tall layer, or item by item straight onto the canvas. Cached bitmaps are
// repainted only when their layer is dirty, so scrolling recomposites cached pixels. A
// scene without layers paints its items directly. A failure while painting one layer or
// item is logged on "MAILHTML" and painting goes on with the next.
//
// The functions work on the engine state with a host that paints single items (the
// viewport's item painters; tests give their own) and knows the viewport height.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <functional>

namespace HtmlViewer {

class THtmlViewerViewport;

inline constexpr int MaxLayerBitmapSide = 8192;
inline constexpr int64_t MaxLayerBitmapArea = 8388608;
// All cached layer bitmaps of one viewport together (4 bytes a pixel: 256 MiB). A mail
// of many large or nested boxes would otherwise keep a bitmap for each; layers beyond
// the budget are painted directly.
inline constexpr int64_t DefaultLayerBitmapPixelBudget = 67108864;

// Paints an item moved by the offset onto the canvas.
using THtmlLayerItemPainter = std::function<void(IHtmlCanvas&, const THtmlPaintItem&, TPointF)>;

struct THtmlLayerPaintHost {
    THtmlViewerViewportState& State;
    // The height of the viewport control.
    float ViewportHeight = 0;
    THtmlLayerItemPainter PaintItem;
    // Made the thread's scene-build viewport while a bitmap is painted; may be none.
    THtmlViewerViewport* Viewport = nullptr;
    int64_t BitmapPixelBudget = DefaultLayerBitmapPixelBudget;
    // The pixels of the layers' bitmaps now; counted on first use.
    int64_t BitmapPixels = -1;
};

THtmlLayerPaintHost MakeLayerPaintHost(THtmlViewerViewport& AViewport);

bool LayerUsesBitmap(const THtmlLayerPaintHost& AHost, int32_t ALayer);
void EnsureLayerBitmap(THtmlLayerPaintHost& AHost, int32_t ALayer);
bool EnsureLayerViewportBitmap(THtmlLayerPaintHost& AHost, int32_t ALayer, const TRectF& AVisibleRect);
void PaintLayerDirect(THtmlLayerPaintHost& AHost, int32_t ALayer, IHtmlCanvas& ACanvas, const TRectF& AClip,
    TPointF AOffset);
void PaintLayersToCanvas(THtmlLayerPaintHost& AHost, IHtmlCanvas& ACanvas, const TRectF& AClip, TPointF AOffset);
// Repaints the cached bitmaps of dirty top-level layers ahead of compositing.
void RefreshDirtyLayerBitmaps(THtmlLayerPaintHost& AHost);
void RefreshDirtyLayerBitmaps(THtmlViewerViewport& AViewport);
// Makes the bitmaps of the dirty top-level layers from AFrom on that the refresh above
// left (those far from the screen), for about ABudgetMs; returns the layer to go on
// from, or -1 when none is left.
int32_t RefreshFarLayerBitmaps(THtmlViewerViewport& AViewport, int32_t AFrom, double ABudgetMs);

// The whole bitmap into ADest, under AMatrix taken about AOrigin, unsmoothed.
void DrawBitmapWithTransform(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, TPointF AOrigin, const TRectF& ADest,
    float AOpacity, bool AHasClip, const TRectF& AClip, const TMatrix& AMatrix);
// The part of a bitmap shown in ADest that lies inside AVisible (and AClip), moved by
// AOffset; ADest, AVisible and AClip in document coordinates.
void DrawVisibleBitmapPortion(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& ADest,
    const TRectF& AVisible, TPointF AOffset, float AOpacity, bool AHasClip, const TRectF& AClip);

}
