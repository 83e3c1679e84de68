#pragma once

// Two painters for content that is not ready yet. The loading skeleton is all the canvas
// shows while the viewer waits for a message to be prepared: a neutral column of grey
// bars and image boxes in the shape of a mail. The deferred content placeholder stands
// in for nested HTML content (a cell's or a container's own document) while the scene
// is a fast first pass that leaves such content out.

#include "HtmlViewer/Text/Canvas.h"

#include <cstdint>

namespace HtmlViewer {

inline constexpr TAlphaColor SkeletonBarColor = 0xFFE3E8EE;
inline constexpr TAlphaColor SkeletonImageFillColor = 0xFFF1F4F7;
inline constexpr TAlphaColor SkeletonImageBorderColor = 0xFFD8DEE6;
inline constexpr int32_t MaxSkeletonImagePlaceholders = 4;

// The skeleton for a viewport AWidth wide with AImagePlaceholderCount image boxes
// (clamped to 0..4: one large box, then one or two tiles).
void PaintDocumentSkeleton(IHtmlCanvas& ACanvas, float AWidth, int32_t AImagePlaceholderCount);
// Up to three translucent bars inside ARect, as many as fit.
void PaintDeferredContentPlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect);

}
