#pragma once

// The painters of the scene's item kinds and what they share: rule, image (with its
// frame, caption and the placeholders of blocked and loading images), container
// (shadow, background, background image, border, nested HTML), table (row chrome, then
// cells, both culled to the visible area) and text. Every painter takes the item in
// canvas coordinates once moved by the offset it is given. Images come only from the shared bitmap cache; a painter that finds
// none requests the image and paints a placeholder, and never asks for a remote image
// while the viewport does not allow remote images.

#include "HtmlViewer/Scene/TableCellRender.h"
#include "HtmlViewer/Scene/TableRowChrome.h"
#include "HtmlViewer/Text/Canvas.h"

#include <memory>
#include <string>

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlPaintItem;

inline constexpr float ImageFrameCornerRadius = 6;
inline constexpr float ImageFrameInset = 8;
inline constexpr TAlphaColor ImageCaptionColor = 0xFF39424E;
inline constexpr float TablePaintVisibleMargin = 200;

// The item with the painter of its kind, moved by AOffset: every rectangle the painters
// read from the item (its box, tokens, rows and cells, and so the culling) is moved by
// the same additions a copy moved by CopyPaintItemWithOffset would hold, so the pixels
// are that copy's, while nothing of the item is copied (a text item carries all its
// paragraph's tokens). The painters below take an offset that PaintItemByKind has
// already reduced with PaintItemMoveOffset.
void PaintItemByKind(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void PaintTextItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void PaintRuleItem(IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset = {});
void PaintImageItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void PaintContainerItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void PaintTableRowItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void PaintTableGroupItem(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});

// The corner radius of a box: at least 0, at most half its shorter side.
float ClampBoxCornerRadius(float ARadius, const TRectF& ARect);


// The scene of a nested HTML text laid out at the rectangle's width and painted at its
// top left, item by item through the painters above. Deeper than 44 draws its plain
// fallback, deeper than 45 nothing.
// Where the fast pass placed the item on estimates (PaintsDeferredContentPlaceholders),
// the placeholder bars stand in for the nested HTML.
void DrawNestedHtml(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AHtml);
// Whether nested content painted now shows the fast pass's placeholder: inside a root
// item the fast pass placed on estimates, or, outside a scene item's paint, whenever
// the viewport's scene is the fast one.
bool PaintsDeferredContentPlaceholders(const THtmlViewerViewport& AViewport);


// Whether painting may load a URL that is not remote: a data: URL, a file under the
// folders the program registered for its own files, or a key already in the cache (an
// image the program registered, such as a cid: attachment).
bool IsPermittedLocalPaintImageUrl(const std::string& AUrl);


}
