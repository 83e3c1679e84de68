// Editable objects: an image selected as text (one object token from offset 0 to 1) or an
// object the owner resolves from a paint item's node, taken hold of as a whole. The
// viewport draws the frame, eight handles and a live preview, and reports a resize or a
// move through OnImageResize and OnImageMove; it never changes the document.

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "Core/Base64.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

constexpr TAlphaColor FrameColor = 0xFF2B72D6;
constexpr TAlphaColor DropCaretColor = 0xFF1A9B52;

bool RectContains(const TRectF& ARect, TPointF APoint)
{
    // All four edges count as inside, so a point on the border shared by two rectangles lies in
    // both.
    return APoint.X >= ARect.Left && APoint.X <= ARect.Right && APoint.Y >= ARect.Top && APoint.Y <= ARect.Bottom;
}

TRectF UnionRects(const TRectF& A, const TRectF& B)
{
    return { std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom) };
}

// Whole pixels, halves to the even neighbour, within 1..32767.
int32_t WholePixels(float AValue)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4, while 0.3 rounds to 0 and is
    // raised to 1. The clamp comes before the cast, so a huge value cannot overflow the integer.
    return static_cast<int32_t>(std::clamp(std::nearbyint(static_cast<double>(AValue)), 1.0, 32767.0));
}

bool TryGetImageSelectedAsText(THtmlViewerViewport& AViewport, uint64_t& ANodeId, TRectF& ABounds)
{
    // The lookup below reads FSelectionTokens, so they have to be ensured first.
    // TryGetSelectedImage is the variant that skips this and fails while the tokens are not valid.
    EnsureEditingSelectionTokens(AViewport);
    return TryGetSelectedImageToken(AViewport.FSelectionTokens, AViewport.FSelection, ANodeId, ABounds);
}

}

bool ResolveEditableObject(THtmlViewerViewport& AViewport, uint64_t ASourceNodeId, uint64_t& AObjectNodeId)
{
    // Zero means "no object". Setting it first gives that answer when no handler is set or the
    // handler leaves the value alone.
    AObjectNodeId = 0;
    if (ASourceNodeId != 0 && AViewport.FOnResolveEditableObject)
        AViewport.FOnResolveEditableObject(&AViewport, ASourceNodeId, AObjectNodeId);
    return AObjectNodeId != 0;
}

bool TryGetSelectedObject(THtmlViewerViewport& AViewport, uint64_t& ANodeId, TRectF& ABounds)
{
    ANodeId = AViewport.FSelectedObjectNodeId;
    ABounds = {};
    // 1.
    if (AViewport.FSelectedObjectNodeId == 0)
        return TryGetImageSelectedAsText(AViewport, ANodeId, ABounds);
    // 2. The union of the items that show the object.
    bool found = false;
    // The owner's handler is called from inside this loop, so it must not change FItems.
    for (const THtmlPaintItem& item : AViewport.FItems) {
        uint64_t object = 0;
        if (!ResolveEditableObject(AViewport, item.SourceNodeId, object) || object != AViewport.FSelectedObjectNodeId)
            continue;
        // The first match replaces the empty rectangle, since a union with it would stretch the
        // bounds to the origin. Items spanning 10..50 and 50..90 across give 10..90.
        ABounds = found ? UnionRects(ABounds, item.Rect) : item.Rect;
        found = true;
    }
    if (!found) {
        // No item shows the object any more, so the selection is dropped. This query can therefore
        // change state, even when painting asks.
        AViewport.FSelectedObjectNodeId = 0;
        ANodeId = 0;
    }
    return found;
}

bool TrySelectObjectAt(THtmlViewerViewport& AViewport, TPointF APoint, bool AForce)
{
    // 1. Topmost item first.
    uint64_t object = 0;
    for (auto it = AViewport.FItems.rbegin(); it != AViewport.FItems.rend() && object == 0; ++it) {
        // An item that resolves to no object is passed over, so it does not hide an object lying
        // beneath it.
        if (!RectContains(it->Rect, APoint) || !ResolveEditableObject(AViewport, it->SourceNodeId, object))
            object = 0;
    }
    if (object == 0)
        return false;
    // 2.
    AViewport.FSelectedObjectNodeId = object;
    // The object is selected provisionally before this call, because TryGetSelectedObject measures
    // whatever FSelectedObjectNodeId names.
    uint64_t node = 0;
    TRectF bounds;
    if (!TryGetSelectedObject(AViewport, node, bounds))
        return false;
    // 3. Without Ctrl only the 6 px band along the edges takes the object; a press
    // further inside places the caret in the object's text.
    const TRectF inner { bounds.Left + 6, bounds.Top + 6, bounds.Right - 6, bounds.Bottom - 6 };
    // An object spanning 100..140 both ways has an inner area of 106..134, so a press at its
    // centre, 120, is left to the text and also clears any earlier object selection. At 12 px or
    // less in either direction there is no inner area, and the whole object takes the press.
    if (!AForce && inner.Right > inner.Left && inner.Bottom > inner.Top && RectContains(inner, APoint)) {
        AViewport.FSelectedObjectNodeId = 0;
        return false;
    }
    // 4.
    AViewport.FSelection = { NoTextSelectionPoint(), NoTextSelectionPoint() };
    AViewport.FSelectionActive = false;
    // Sent last, so a listener sees the object selected and the text selection already cleared.
    NotifyEditingSelectionChanged(AViewport);
    return true;
}

bool TryBeginImageResize(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FEditable)
        return false;
    uint64_t node = 0;
    TRectF bounds;
    THtmlImageResizeHandle handle = hirhNone;
    // Nothing in the viewport's resize state is touched until a handle is hit, so a failed attempt
    // leaves it as it was.
    if (!TryGetSelectedObject(AViewport, node, bounds) || !HitTestResizeHandle(bounds, APoint, handle))
        return false;
    AViewport.FSelectionActive = false;
    AViewport.FImageResizeActive = true;
    AViewport.FImageResizeHandle = handle;
    AViewport.FImageResizeNodeId = node;
    // The start bounds stay fixed during the drag. Updates are computed from them and not from the
    // previous preview, so errors do not add up.
    AViewport.FImageResizeStartBounds = bounds;
    AViewport.FImageResizePreviewBounds = bounds;
    AViewport.RepaintCanvas();
    return true;
}

void UpdateImageResize(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FImageResizeActive)
        return;
    TRectF preview;
    // When no rectangle results for this point, the last good preview stays.
    if (ResizeRectByHandle(AViewport.FImageResizeStartBounds, AViewport.FImageResizeHandle, APoint, preview))
        AViewport.FImageResizePreviewBounds = preview;
    AViewport.RepaintCanvas();
}

void EndImageResize(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FImageResizeActive)
        return;
    // 1-3.
    UpdateImageResize(AViewport, APoint);
    const TRectF& preview = AViewport.FImageResizePreviewBounds;
    const TRectF& start = AViewport.FImageResizeStartBounds;
    // preview and start refer to fields of the viewport, so the sizes and the comparison must be
    // worked out before ResetImageEditState clears them.
    const int32_t width = WholePixels(preview.Right - preview.Left);
    const int32_t height = WholePixels(preview.Bottom - preview.Top);
    const uint64_t node = AViewport.FImageResizeNodeId;
    // Compared in whole pixels: a width going from 100 to 100.3 is still 100 and is not reported.
    const bool changed
        = WholePixels(start.Right - start.Left) != width || WholePixels(start.Bottom - start.Top) != height;
    // 4-5.
    ResetImageEditState(AViewport);
    AViewport.RepaintCanvas();
    // The drag state is already cleared here, so the handler runs with no resize active.
    if (changed && AViewport.FOnImageResize)
        AViewport.FOnImageResize(&AViewport, node, width, height);
}

bool TryBeginImageMove(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FEditable)
        return false;
    uint64_t node = 0;
    TRectF bounds;
    // Takes any point within the bounds, edges included. Where the point may also hit a handle,
    // TryBeginImageResize has to be tried first.
    if (!TryGetSelectedObject(AViewport, node, bounds) || !RectContains(bounds, APoint))
        return false;
    AViewport.FSelectionActive = false;
    AViewport.FImageMoveActive = true;
    AViewport.FImageMoveMoved = false;
    AViewport.FImageMoveNodeId = node;
    AViewport.FImageMoveStartPoint = APoint;
    AViewport.FImageMoveStartBounds = bounds;
    AViewport.FImageMovePreviewBounds = bounds;
    AViewport.FImageMoveTargetRange = {};
    AViewport.FImageMoveTargetValid = false;
    AViewport.RepaintCanvas();
    return true;
}

void UpdateImageMove(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FImageMoveActive)
        return;
    // 1.
    const float dx = APoint.X - AViewport.FImageMoveStartPoint.X;
    const float dy = APoint.Y - AViewport.FImageMoveStartPoint.Y;
    if (!AViewport.FImageMoveMoved) {
        // A shift of 0.6 by 0.6 is about 0.85 px and still counts as a click. Once passed, the
        // threshold is not checked again, so dragging back to the start remains a move.
        if (std::hypot(dx, dy) < 1)
            return;
        AViewport.FImageMoveMoved = true;
    }
    // 2.
    const TRectF& start = AViewport.FImageMoveStartBounds;
    AViewport.FImageMovePreviewBounds = { start.Left + dx, start.Top + dy, start.Right + dx, start.Bottom + dy };
    // 3. The drop position: a caret on the line under the pointer, outside the object.
    AViewport.FImageMoveTargetRange = {};
    // Cleared before the hit test, so a pointer that leaves the text loses its earlier drop
    // position.
    AViewport.FImageMoveTargetValid = false;
    THtmlTextSelectionPoint point;
    if (TryHitTestTextPointOnLine(AViewport.FSelectionTokens, APoint, point)) {
        THtmlTextSourceRange range;
        // The same point at both ends makes an empty selection, that is a caret. A caret whose
        // source node is the moved object itself is refused as a target.
        if (TryGetSelectionSourceRange(AViewport.FSelectionTokens, { point, point }, range)
            && range.StartNodeId != AViewport.FImageMoveNodeId) {
            AViewport.FImageMoveTargetRange = range;
            AViewport.FImageMoveTargetValid = true;
        }
    }
    // 4.
    AViewport.RepaintCanvas();
}

void EndImageMove(THtmlViewerViewport& AViewport, TPointF APoint)
{
    if (!AViewport.FImageMoveActive)
        return;
    // Takes in the release point, which may differ from the last one seen during the drag.
    UpdateImageMove(AViewport, APoint);
    const float dx = APoint.X - AViewport.FImageMoveStartPoint.X;
    const float dy = APoint.Y - AViewport.FImageMoveStartPoint.Y;
    const bool moved = AViewport.FImageMoveMoved;
    const uint64_t node = AViewport.FImageMoveNodeId;
    // A copy, not a reference, because the reset below empties the field before the handler gets
    // the range.
    const THtmlTextSourceRange target = AViewport.FImageMoveTargetRange;
    const bool valid = AViewport.FImageMoveTargetValid;
    ResetImageMoveState(AViewport);
    AViewport.RepaintCanvas();
    // Also reported without a valid drop position: the handler then gets an empty range, the
    // offset and false. A plain click reports nothing.
    if (moved && AViewport.FOnImageMove)
        AViewport.FOnImageMove(&AViewport, node, target, dx, dy, valid);
}

bool NudgeSelectedImage(THtmlViewerViewport& AViewport, float ADeltaX, float ADeltaY)
{
    // True means that a move was reported to the handler; with no handler or a zero offset there
    // is nothing to report.
    if (!AViewport.FEditable || !AViewport.FOnImageMove || (ADeltaX == 0 && ADeltaY == 0))
        return false;
    uint64_t node = 0;
    TRectF bounds;
    if (!TryGetSelectedObject(AViewport, node, bounds))
        return false;
    // Has the same form as a drag that ends without a drop position, so the offset alone describes
    // the move.
    AViewport.FOnImageMove(&AViewport, node, {}, ADeltaX, ADeltaY, false);
    return true;
}

void ResetImageMoveState(THtmlViewerViewport& AViewport)
{
    // Drops a move without reporting it. FSelectedObjectNodeId is left alone, so the object stays
    // selected.
    AViewport.FImageMoveActive = false;
    AViewport.FImageMoveMoved = false;
    AViewport.FImageMoveNodeId = 0;
    AViewport.FImageMoveStartPoint = {};
    AViewport.FImageMoveStartBounds = {};
    AViewport.FImageMovePreviewBounds = {};
    AViewport.FImageMoveTargetRange = {};
    AViewport.FImageMoveTargetValid = false;
}

void ResetImageEditState(THtmlViewerViewport& AViewport)
{
    AViewport.FImageResizeActive = false;
    AViewport.FImageResizeHandle = hirhNone;
    AViewport.FImageResizeNodeId = 0;
    AViewport.FImageResizeStartBounds = {};
    AViewport.FImageResizePreviewBounds = {};
    // Resize and move are cleared together, so neither drag survives this call.
    ResetImageMoveState(AViewport);
}

bool TryGetSelectedImage(THtmlViewerViewport& AViewport, uint64_t& ANodeId, TRectF& ABounds)
{
    ANodeId = 0;
    ABounds = {};
    // Looks at the text selection alone; an object held through FSelectedObjectNodeId is not found
    // here.
    if (!AViewport.FSelectionTokensValid)
        return false;
    return TryGetSelectedImageToken(AViewport.FSelectionTokens, AViewport.FSelection, ANodeId, ABounds);
}

std::string PngDataUrl(std::string_view APngData)
{
    const std::string encoded = Velmora::Core::Base64Encode(APngData);
    std::string result = "data:image/png;base64,";
    // Room for the prefix, the text and two characters per line break. When the length is an exact
    // multiple of 76 this is one break more than needed.
    result.reserve(result.size() + encoded.size() + encoded.size() / 76 * 2);
    // 150 bytes of PNG encode to 200 characters, written as lines of 76, 76 and 48 with two breaks
    // and none at the end.
    for (size_t i = 0; i < encoded.size(); i += 76) {
        if (i > 0)
            result += "\r\n";
        result.append(encoded, i, 76);
    }
    return result;
}

bool TryGetSelectedImageClipboardData(THtmlViewerViewport& AViewport, std::string& ADataUrl, std::string& APngData)
{
    // 1.
    ADataUrl.clear();
    APngData.clear();
    uint64_t node = 0;
    TRectF bounds;
    // Serves an image selected as text, not an object held through FSelectedObjectNodeId. Both
    // outputs were cleared above, so they are empty on any failure.
    if (!TryGetImageSelectedAsText(AViewport, node, bounds))
        return false;
    // 2.
    std::string url;
    for (const THtmlSelectableTextToken& token : AViewport.FSelectionTokens) {
        // The selection yields a node id, while the image cache is asked by address; the token
        // links the two.
        if (token.IsImage && token.SourceNodeId == node) {
            url = token.ImageUrl;
            break;
        }
    }
    // 3. The cache hands out a bitmap that shares its pixels, so an eviction by a loader
    // thread meanwhile cannot free them under the encoder.
    THtmlBitmap bitmap;
    if (url.empty() || !TryGetCachedImageBitmap(url, bitmap) || bitmap.IsNull())
        return false;
    // 4.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const auto* image = static_cast<const QImage*>(bitmap.NativeImage());
    // The size limit is checked on the finished PNG, before it is copied and encoded into the
    // outputs.
    if (!image || !image->save(&buffer, "PNG") || png.isEmpty() || png.size() > MaxSelectedImagePngBytes)
        return false;
    // 5.
    APngData.assign(png.constData(), static_cast<size_t>(png.size()));
    ADataUrl = PngDataUrl(APngData);
    return true;
}

bool PaintSelectedObjectFrame(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas)
{
    if (!AViewport.FEditable)
        return false;
    uint64_t node = 0;
    TRectF frame;
    // During a drag the preview replaces these bounds, provided the dragged node is still the
    // selected one.
    if (!TryGetSelectedObject(AViewport, node, frame))
        return false;
    // 1.
    if (AViewport.FImageResizeActive && AViewport.FImageResizeNodeId == node)
        frame = AViewport.FImageResizePreviewBounds;
    else if (AViewport.FImageMoveActive && AViewport.FImageMoveNodeId == node)
        frame = AViewport.FImageMovePreviewBounds;
    // 2-3.
    ACanvas.StrokeRect(frame, 0, FrameColor, 1, false);
    // Relies on the handle values running without gaps from hirhTopLeft to hirhLeft.
    for (int handle = hirhTopLeft; handle <= hirhLeft; ++handle) {
        const TPointF point = GetResizeHandlePoint(frame, static_cast<THtmlImageResizeHandle>(handle));
        // A handle at (100, 50) covers 96..104 by 46..54. It is filled before it is outlined, so
        // the frame line does not show through.
        const TRectF box { point.X - 4, point.Y - 4, point.X + 4, point.Y + 4 };
        ACanvas.FillRect(box, 0, 0xFFFFFFFF, 1);
        ACanvas.StrokeRect(box, 0, FrameColor, 1, false);
    }
    // 4. The drop caret of a move.
    if (AViewport.FImageMoveActive && AViewport.FImageMoveTargetValid) {
        THtmlTextSelection drop;
        TRectF caret;
        // The target is kept as a source range and has to be mapped back to the tokens to find its
        // caret. If that fails, just the drop caret is left out.
        if (TrySelectionFromSourceRange(AViewport.FSelectionTokens, AViewport.FImageMoveTargetRange, drop)
            && TryGetCaretRect(AViewport.FSelectionTokens, drop, caret)) {
            // Widened to stand out: a caret from 200 to 201 is painted from 198.5 to 202.5.
            ACanvas.FillRect({ caret.Left - 1.5f, caret.Top - 1, caret.Right + 1.5f, caret.Bottom + 1 }, 0,
                DropCaretColor, 1);
        }
    }
    return true;
}

}
