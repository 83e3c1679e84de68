// The viewport operations behind the canvas's input and paint passes. Each body calls the
// viewport where the operation exists; the others are stand-ins that do nothing (or
// answer False or empty), marked as such, until the selection model, text input and
// editing, editable objects, form controls, the select pop-up, link queries, hover
// feedback and the caret blink are in place.

#include "HtmlViewer/Viewport/CanvasInput.h"

#include "HtmlViewer/Viewport/LoadingSkeleton.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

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

// Stand-ins: selection highlights and caret, form carets and bubbles, the pop-up list.
void THtmlViewerCanvasOperations::PaintSelectionAndCaret(IHtmlCanvas&) {}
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

// Stand-ins: editable objects.
bool THtmlViewerCanvasOperations::TryBeginImageResize(TPointF) { return false; }
bool THtmlViewerCanvasOperations::TryBeginImageMove(TPointF) { return false; }
bool THtmlViewerCanvasOperations::TrySelectObjectAt(TPointF, bool) { return false; }
void THtmlViewerCanvasOperations::UpdateImageResize(TPointF) {}
void THtmlViewerCanvasOperations::UpdateImageMove(TPointF) {}
void THtmlViewerCanvasOperations::EndImageResize(TPointF) {}
void THtmlViewerCanvasOperations::EndImageMove(TPointF) {}
bool THtmlViewerCanvasOperations::NudgeSelectedImage(float, float) { return false; }

// Stand-ins: editing and text input.
bool THtmlViewerCanvasOperations::MoveCaret(int, bool) { return false; }
bool THtmlViewerCanvasOperations::Paste() { return false; }
bool THtmlViewerCanvasOperations::DeleteAtCaret(bool) { return false; }
bool THtmlViewerCanvasOperations::DeleteWordAtCaret(bool) { return false; }
bool THtmlViewerCanvasOperations::TryDispatchEnterKey(bool) { return false; }
bool THtmlViewerCanvasOperations::TryDispatchTabKey(bool) { return false; }
bool THtmlViewerCanvasOperations::TryDispatchUndoRedo(THtmlViewerEditAction) { return false; }
bool THtmlViewerCanvasOperations::TryDispatchFormatToggle(THtmlViewerEditAction) { return false; }
bool THtmlViewerCanvasOperations::InsertText(const std::string&) { return false; }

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
