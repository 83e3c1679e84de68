// The viewport operations behind the canvas's input and paint passes. Each body calls the
// viewport where the operation exists; the owner's context menu is a stand-in that does
// nothing until it is in place.

#include "HtmlViewer/Viewport/CanvasInput.h"

#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/LoadingSkeleton.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

namespace HtmlViewer {

// Accepts a null viewport. The bodies below test the pointer before they use it, so with none set
// the void operations do nothing, the queries answer false and the text getters return an empty
// string.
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
    // The namespace qualifier is needed here and wherever a free function shares its name with a
    // member: an unqualified call would find the member first, and its parameter list does not
    // fit. The width and the placeholder count are read at each call, so a resized viewport gets a
    // skeleton of the new width.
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

// The selection with its caret, and a selected object's frame and handles over it.
void THtmlViewerCanvasOperations::PaintSelectionAndCaret(IHtmlCanvas& ACanvas)
{
    if (!FViewport)
        return;
    // The call order is the stacking order. With the two swapped, the selection and caret would be
    // drawn on top of the object's frame and handles.
    FViewport->PaintSelectionAndCaret(ACanvas);
    PaintSelectedObjectFrame(*FViewport, ACanvas);
}

// Form carets and bubbles, the pop-up list (drawn at the pop-up's size).
void THtmlViewerCanvasOperations::PaintFormFieldCaret(IHtmlCanvas& ACanvas)
{
    if (FViewport)
        HtmlViewer::PaintFormFieldCaret(*FViewport, ACanvas);
}
void THtmlViewerCanvasOperations::PaintFormValidationBubble(IHtmlCanvas& ACanvas)
{
    if (FViewport)
        HtmlViewer::PaintFormValidationBubble(*FViewport, ACanvas);
}
void THtmlViewerCanvasOperations::PaintSelectPopup(IHtmlCanvas& ACanvas)
{
    float width = 0;
    float height = 0;
    // The size query fills width and height and its result gates the drawing: when it reports no
    // size, nothing is painted. The null test has to stand first, because the query dereferences
    // the viewport.
    if (FViewport && TryGetSelectPopupSize(*FViewport, width, height))
        HtmlViewer::PaintSelectPopup(*FViewport, ACanvas, width, height);
}

// Caret blink and the selection model.
void THtmlViewerCanvasOperations::RestartCaretBlink()
{
    if (FViewport)
        FViewport->RestartCaretBlink();
}
void THtmlViewerCanvasOperations::StopCaretBlink()
{
    if (FViewport)
        FViewport->StopCaretBlink();
}
void THtmlViewerCanvasOperations::EnsureSelectionTokens()
{
    if (FViewport)
        FViewport->EnsureSelectionTokens();
}
void THtmlViewerCanvasOperations::BeginSelectionAt(TPointF APoint, bool AExtend)
{
    // Begin, extend and end are forwarded as they come. No record is kept here of a selection in
    // progress, so calling them in that order is up to the input code.
    if (FViewport)
        FViewport->BeginSelectionAt(APoint, AExtend);
}
void THtmlViewerCanvasOperations::ExtendSelectionTo(TPointF APoint)
{
    if (FViewport)
        FViewport->ExtendSelectionTo(APoint);
}
void THtmlViewerCanvasOperations::EndSelectionAt(TPointF APoint)
{
    if (FViewport)
        FViewport->EndSelectionAt(APoint);
}
void THtmlViewerCanvasOperations::ClearSelection()
{
    if (FViewport)
        FViewport->ClearSelection();
}
void THtmlViewerCanvasOperations::DoSelectionChanged()
{
    if (FViewport)
        FViewport->DoSelectionChanged();
}
std::string THtmlViewerCanvasOperations::GetSelectedText() { return FViewport ? FViewport->GetSelectedText() : std::string(); }
void THtmlViewerCanvasOperations::SelectAll()
{
    if (!FViewport)
        return;
    // Control hooks, when present, replace the viewport's own SelectAll instead of adding to it:
    // exactly one of the two runs. The hooks are asked for again on each call, so installing or
    // removing them takes effect at the next one.
    if (IHtmlViewerControlHooks* hooks = FViewport->ControlHooks())
        hooks->SelectAll();
    else
        FViewport->SelectAll();
}
void THtmlViewerCanvasOperations::CopySelectionToClipboard()
{
    if (FViewport)
        FViewport->CopySelectionToClipboard();
}

// Editable objects.
bool THtmlViewerCanvasOperations::TryBeginImageResize(TPointF APoint)
{
    // The && stops before the dereference when there is no viewport. A false result therefore
    // means either that no resize began or that there is no viewport, and the caller cannot tell
    // which.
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
    // Updates and ends are passed on whether or not the matching Begin call returned true. The
    // caller has to remember which gesture it started and send only that one's updates and end.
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
    // AKind goes through unchecked as a plain int, so its valid values are those the free
    // MoveCaret understands. The bool results in this group come straight from the editing
    // functions.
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
    // The action is not filtered here: undo, redo and the format toggles share one enum, and
    // picking the dispatcher that fits the action is left to the caller.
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

// Form controls and the select pop-up.
bool THtmlViewerCanvasOperations::TryGetFormControlNodeAt(TPointF APoint, uint64_t& ANodeId)
{
    // Cleared before the null test, so that without a viewport the caller reads 0 and not whatever
    // its variable held before.
    ANodeId = 0;
    return FViewport && HtmlViewer::TryGetFormControlNodeAt(APoint, FViewport->FItems, ANodeId);
}
void THtmlViewerCanvasOperations::SetActiveFormControl(uint64_t ANodeId)
{
    if (FViewport)
        HtmlViewer::SetActiveFormControl(*FViewport, ANodeId);
}
void THtmlViewerCanvasOperations::HandleFieldMouseDown(TPointF APoint, THtmlShiftState AShift)
{
    if (FViewport)
        HtmlViewer::HandleFieldMouseDown(*FViewport, APoint, AShift);
}
void THtmlViewerCanvasOperations::HandleFieldMouseMove(TPointF APoint)
{
    if (FViewport)
        HtmlViewer::HandleFieldMouseMove(*FViewport, APoint);
}
void THtmlViewerCanvasOperations::HandleFormControlClick(TPointF APoint, THtmlShiftState AShift)
{
    if (FViewport)
        HtmlViewer::HandleFormControlClick(*FViewport, APoint, AShift);
}
bool THtmlViewerCanvasOperations::HandleFormControlKeyDown(uint16_t& AKey, char16_t& AChar, THtmlShiftState AShift)
{
    // AKey and AChar are passed on by reference, so a change the dispatcher makes to them reaches
    // the caller. Without a viewport both stay as they were and the result is false.
    return FViewport && HtmlViewer::DispatchFormControlKeyInput(*FViewport, AKey, AChar, AShift);
}
void THtmlViewerCanvasOperations::CloseSelectPopup()
{
    // The flag is fixed to false, so a close with true cannot be asked for through this class.
    if (FViewport)
        HtmlViewer::CloseSelectPopup(*FViewport, false);
}
void THtmlViewerCanvasOperations::SelectPopupOptionAt(TPointF APoint)
{
    float width = 0;
    float height = 0;
    // Takes the size from the same query as PaintSelectPopup, so a click is resolved against the
    // width the list was drawn with. Height is fetched only because the query returns both; when
    // the query fails, the click is dropped.
    if (FViewport && TryGetSelectPopupSize(*FViewport, width, height))
        HtmlViewer::SelectPopupOptionAt(*FViewport, APoint, width);
}

// Link queries and hover feedback.
std::string THtmlViewerCanvasOperations::GetLinkUrlAt(TPointF APoint)
{
    // The viewport's own item list is handed back to it as the list to search, so the answer
    // follows the items it holds at the moment of the call.
    return FViewport ? FViewport->GetLinkUrlAt(APoint, FViewport->FItems) : std::string();
}
void THtmlViewerCanvasOperations::ActivateLinkAt(TPointF APoint)
{
    if (FViewport)
        FViewport->ActivateLinkAt(APoint);
}
void THtmlViewerCanvasOperations::UpdateHoverCursor(TPointF APoint)
{
    if (FViewport)
        FViewport->UpdateHoverCursor(APoint);
}
void THtmlViewerCanvasOperations::ClearHoveredLink()
{
    if (FViewport)
        FViewport->ClearHoveredLink();
}

// Stand-in: the owner's context menu.
void THtmlViewerCanvasOperations::AdoptOwnerPopupMenu() {}

}
