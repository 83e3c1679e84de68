// The viewport operations behind the canvas's input and paint passes. Each body calls the
// viewport where the operation exists; the others are stand-ins that do nothing (or
// answer False or empty), marked as such, until the selection model, form controls,
// the select pop-up, link queries, hover feedback and the caret blink are in place.

#include "HtmlViewer/Viewport/CanvasInput.h"

#include "HtmlViewer/Viewport/LoadingSkeleton.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

namespace HtmlViewer {

THtmlViewerCanvasOperations::THtmlViewerCanvasOperations(THtmlViewerViewport* AViewport)
    : FViewport(AViewport)
{
}

void THtmlViewerCanvasOperations::PaintLayers(IHtmlCanvas& ACanvas, const TRectF& AClip)
{
    if (FViewport)
        PaintLayersToCanvas(*FViewport, ACanvas, AClip, { 0, 0 });
}

void THtmlViewerCanvasOperations::PaintDocumentSkeleton(IHtmlCanvas& ACanvas)
{
    if (FViewport)
        HtmlViewer::PaintDocumentSkeleton(
            ACanvas, static_cast<float>(FViewport->width()), FViewport->FSkeletonImagePlaceholderCount);
}

void THtmlViewerCanvasOperations::RepaintCanvas()
{
    if (FViewport)
        FViewport->RepaintCanvas();
}

void THtmlViewerCanvasOperations::RecordLivePaint(int64_t AElapsedTicks)
{
    if (FViewport)
        FViewport->RecordLivePaint(AElapsedTicks);
}

// Stand-ins: selection highlights and caret (only a selected object's frame is painted),
// form carets and bubbles, the pop-up list.
void THtmlViewerCanvasOperations::PaintSelectionAndCaret(IHtmlCanvas& ACanvas)
{
    if (FViewport)
        PaintSelectedObjectFrame(*FViewport, ACanvas);
}
void THtmlViewerCanvasOperations::PaintFormFieldCaret(IHtmlCanvas&) {}
void THtmlViewerCanvasOperations::PaintFormValidationBubble(IHtmlCanvas&) {}
void THtmlViewerCanvasOperations::PaintSelectPopup(IHtmlCanvas&) {}

// Stand-ins: caret blink and the selection model.
void THtmlViewerCanvasOperations::RestartCaretBlink() {}
void THtmlViewerCanvasOperations::StopCaretBlink() {}
void THtmlViewerCanvasOperations::EnsureSelectionTokens() {}
void THtmlViewerCanvasOperations::BeginSelectionAt(TPointF, bool) {}
void THtmlViewerCanvasOperations::ExtendSelectionTo(TPointF) {}
void THtmlViewerCanvasOperations::EndSelectionAt(TPointF) {}
void THtmlViewerCanvasOperations::ClearSelection() {}
void THtmlViewerCanvasOperations::DoSelectionChanged() {}
std::string THtmlViewerCanvasOperations::GetSelectedText() { return {}; }
void THtmlViewerCanvasOperations::SelectAll() {}
void THtmlViewerCanvasOperations::CopySelectionToClipboard() {}

// Editable objects.
bool THtmlViewerCanvasOperations::TryBeginImageResize(TPointF APoint)
{
    return FViewport && HtmlViewer::TryBeginImageResize(*FViewport, APoint);
}
bool THtmlViewerCanvasOperations::TryBeginImageMove(TPointF APoint)
{
    return FViewport && HtmlViewer::TryBeginImageMove(*FViewport, APoint);
}
bool THtmlViewerCanvasOperations::TrySelectObjectAt(TPointF APoint, bool ACtrl)
{
    return FViewport && HtmlViewer::TrySelectObjectAt(*FViewport, APoint, ACtrl);
}
void THtmlViewerCanvasOperations::UpdateImageResize(TPointF APoint)
{
    if (FViewport)
        HtmlViewer::UpdateImageResize(*FViewport, APoint);
}
void THtmlViewerCanvasOperations::UpdateImageMove(TPointF APoint)
{
    if (FViewport)
        HtmlViewer::UpdateImageMove(*FViewport, APoint);
}
void THtmlViewerCanvasOperations::EndImageResize(TPointF APoint)
{
    if (FViewport)
        HtmlViewer::EndImageResize(*FViewport, APoint);
}
void THtmlViewerCanvasOperations::EndImageMove(TPointF APoint)
{
    if (FViewport)
        HtmlViewer::EndImageMove(*FViewport, APoint);
}
bool THtmlViewerCanvasOperations::NudgeSelectedImage(float ADx, float ADy)
{
    return FViewport && HtmlViewer::NudgeSelectedImage(*FViewport, ADx, ADy);
}

// Editing and text input.
bool THtmlViewerCanvasOperations::MoveCaret(int AKind, bool AExtend)
{
    return FViewport && HtmlViewer::MoveCaret(*FViewport, AKind, AExtend);
}
bool THtmlViewerCanvasOperations::Paste()
{
    return FViewport && HtmlViewer::Paste(*FViewport);
}
bool THtmlViewerCanvasOperations::DeleteAtCaret(bool ABackward)
{
    return FViewport && HtmlViewer::DeleteAtCaret(*FViewport, ABackward);
}
bool THtmlViewerCanvasOperations::DeleteWordAtCaret(bool ABackward)
{
    return FViewport && HtmlViewer::DeleteWordAtCaret(*FViewport, ABackward);
}
bool THtmlViewerCanvasOperations::TryDispatchEnterKey(bool AShift)
{
    return FViewport && HtmlViewer::TryDispatchEnterKey(*FViewport, AShift);
}
bool THtmlViewerCanvasOperations::TryDispatchTabKey(bool AShift)
{
    return FViewport && HtmlViewer::TryDispatchTabKey(*FViewport, AShift);
}
bool THtmlViewerCanvasOperations::TryDispatchUndoRedo(THtmlViewerEditAction AAction)
{
    return FViewport && HtmlViewer::TryDispatchUndoRedo(*FViewport, AAction);
}
bool THtmlViewerCanvasOperations::TryDispatchFormatToggle(THtmlViewerEditAction AAction)
{
    return FViewport && HtmlViewer::TryDispatchFormatToggle(*FViewport, AAction);
}
bool THtmlViewerCanvasOperations::InsertText(const std::string& AText)
{
    return FViewport && HtmlViewer::InsertText(*FViewport, AText);
}

// Stand-ins: form controls and the select pop-up.
bool THtmlViewerCanvasOperations::TryGetFormControlNodeAt(TPointF, uint64_t& ANodeId)
{
    ANodeId = 0;
    return false;
}
void THtmlViewerCanvasOperations::SetActiveFormControl(uint64_t ANodeId)
{
    if (FViewport)
        FViewport->FActiveFormControlNodeId = ANodeId;
}
void THtmlViewerCanvasOperations::HandleFieldMouseDown(TPointF, THtmlShiftState) {}
void THtmlViewerCanvasOperations::HandleFieldMouseMove(TPointF) {}
void THtmlViewerCanvasOperations::HandleFormControlClick(TPointF, THtmlShiftState) {}
bool THtmlViewerCanvasOperations::HandleFormControlKeyDown(uint16_t&, char16_t&, THtmlShiftState) { return false; }
void THtmlViewerCanvasOperations::CloseSelectPopup() {}
void THtmlViewerCanvasOperations::SelectPopupOptionAt(TPointF) {}

// Stand-ins: link queries, hover feedback and the owner's context menu.
std::string THtmlViewerCanvasOperations::GetLinkUrlAt(TPointF) { return {}; }
void THtmlViewerCanvasOperations::ActivateLinkAt(TPointF) {}
void THtmlViewerCanvasOperations::UpdateHoverCursor(TPointF) {}
void THtmlViewerCanvasOperations::ClearHoveredLink() {}
void THtmlViewerCanvasOperations::AdoptOwnerPopupMenu() {}

}
