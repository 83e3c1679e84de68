#pragma once

// What the viewer canvas does with its input and in which order it paints, apart from
// the widget that receives the events (ViewerCanvas.h). The canvas keeps almost no state
// of its own: selection, caret, form controls, links, image editing and the scene belong
// to the viewport. THtmlViewerCanvasInput decides which viewport operation an event
// becomes (a press, a 6 px drag, a release over the same link, the key rules, typed
// surrogates, IME composition) and answers the input method's questions about the text
// around the caret in linear UTF-16 offsets over the selectable tokens.
//
// The viewport operations it calls go through THtmlViewerCanvasOperations, whose default
// bodies (CanvasOperations.cpp) call the viewport where the operation exists and are
// stand-ins where it does not yet; tests record the calls instead.

#include "HtmlViewer/Images/ImageNaturalSize.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Viewport/ViewerEvents.h"
#include "HtmlViewer/Viewport/ViewerKeys.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HtmlViewer {

struct THtmlViewerViewportState;
class THtmlViewerViewport;

// Caret movement kinds of MoveCaret.
enum THtmlCaretMoveKind : uint8_t {
    hcmkLeft = 0,
    hcmkRight = 1,
    hcmkWordLeft = 2,
    hcmkWordRight = 3,
    hcmkLineStart = 4,
    hcmkLineEnd = 5,
    hcmkUp = 6,
    hcmkDown = 7,
    hcmkPageUp = 8,
    hcmkPageDown = 9,
    hcmkDocumentStart = 10,
    hcmkDocumentEnd = 11,
};

// The viewport operations the canvas and the select pop-up surface call.
class THtmlViewerCanvasOperations {
public:
    explicit THtmlViewerCanvasOperations(THtmlViewerViewport* AViewport);
    virtual ~THtmlViewerCanvasOperations() = default;
    THtmlViewerViewport* Viewport() const { return FViewport; }

    // Painting.
    virtual void PaintLayers(IHtmlCanvas& ACanvas, const TRectF& AClip);
    virtual void PaintDocumentSkeleton(IHtmlCanvas& ACanvas);
    virtual void PaintSelectionAndCaret(IHtmlCanvas& ACanvas);
    virtual void PaintFormFieldCaret(IHtmlCanvas& ACanvas);
    virtual void PaintFormValidationBubble(IHtmlCanvas& ACanvas);
    virtual void PaintSelectPopup(IHtmlCanvas& ACanvas);
    // After every canvas paint; ticks of std::chrono::steady_clock.
    virtual void RecordLivePaint(int64_t AElapsedTicks);
    virtual void RepaintCanvas();

    // Caret and selection.
    virtual void RestartCaretBlink();
    virtual void StopCaretBlink();
    virtual void EnsureSelectionTokens();
    virtual void BeginSelectionAt(TPointF APoint, bool AExtend);
    virtual void ExtendSelectionTo(TPointF APoint);
    virtual void EndSelectionAt(TPointF APoint);
    virtual void ClearSelection();
    virtual void DoSelectionChanged();
    virtual std::string GetSelectedText();
    // The owner's select-all when the viewport sits in a viewer control, else the viewport's.
    virtual void SelectAll();
    virtual void CopySelectionToClipboard();

    // Editable objects.
    virtual bool TryBeginImageResize(TPointF APoint);
    virtual bool TryBeginImageMove(TPointF APoint);
    virtual bool TrySelectObjectAt(TPointF APoint, bool ACtrl);
    virtual void UpdateImageResize(TPointF APoint);
    virtual void UpdateImageMove(TPointF APoint);
    virtual void EndImageResize(TPointF APoint);
    virtual void EndImageMove(TPointF APoint);
    virtual bool NudgeSelectedImage(float ADx, float ADy);

    // Editing.
    virtual bool MoveCaret(int AKind, bool AExtend);
    virtual bool Paste();
    virtual bool DeleteAtCaret(bool ABackward);
    virtual bool DeleteWordAtCaret(bool ABackward);
    virtual bool TryDispatchEnterKey(bool AShift);
    virtual bool TryDispatchTabKey(bool AShift);
    virtual bool TryDispatchUndoRedo(THtmlViewerEditAction AAction);
    virtual bool TryDispatchFormatToggle(THtmlViewerEditAction AAction);
    virtual bool InsertText(const std::string& AText);

    // Forms and the select pop-up.
    virtual bool TryGetFormControlNodeAt(TPointF APoint, uint64_t& ANodeId);
    virtual void SetActiveFormControl(uint64_t ANodeId);
    virtual void HandleFieldMouseDown(TPointF APoint, THtmlShiftState AShift);
    virtual void HandleFieldMouseMove(TPointF APoint);
    virtual void HandleFormControlClick(TPointF APoint, THtmlShiftState AShift);
    virtual bool HandleFormControlKeyDown(uint16_t& AKey, char16_t& AChar, THtmlShiftState AShift);
    virtual void CloseSelectPopup();
    virtual void SelectPopupOptionAt(TPointF APoint);

    // Links and hover.
    virtual std::string GetLinkUrlAt(TPointF APoint);
    virtual void ActivateLinkAt(TPointF APoint);
    virtual void UpdateHoverCursor(TPointF APoint);
    virtual void ClearHoveredLink();

    // The owning viewer control's context menu goes with the canvas.
    virtual void AdoptOwnerPopupMenu();

private:
    THtmlViewerViewport* FViewport;
};

// What the canvas needs of the widget it lives in.
class IHtmlViewerCanvasSurface {
public:
    virtual ~IHtmlViewerCanvasSurface() = default;
    virtual bool HasFocus() const = 0;
    virtual void TakeFocus() = 0;
    // Runs the composition flush on the main thread after the current event.
    virtual void QueueCompositionFlush() = 0;
    virtual void CancelQueuedCompositionFlush() = 0;
    // Tells the platform input method that text or caret changed.
    virtual void InputMethodStateChanged() = 0;
};

// The input method's marked (composing) text.
struct THtmlCanvasTextService {
    std::u16string MarkedText;
};

// Where the scroll box shows the canvas, for the paint clip.
struct THtmlCanvasPaintFrame {
    float CanvasWidth = 0;
    float CanvasHeight = 0;
    float ViewportWidth = 0;
    float ViewportHeight = 0;
    float ScrollY = 0;
};

class THtmlViewerCanvasInput {
public:
    THtmlViewerCanvasInput(THtmlViewerViewportState* AState, THtmlViewerCanvasOperations* AOperations,
        IHtmlViewerCanvasSurface* ASurface);

    void SetOperations(THtmlViewerCanvasOperations* AOperations) { FOps = AOperations; }
    THtmlViewerCanvasOperations* Operations() const { return FOps; }

    // Paint passes.
    void Paint(IHtmlCanvas& ACanvas, const THtmlCanvasPaintFrame& AFrame);
    void PaintComposition(IHtmlCanvas& ACanvas);

    // Pointer. AShift carries the held buttons (ssLeft while the left button is down).
    void MouseDown(THtmlMouseButton AButton, THtmlShiftState AShift, TPointF APoint);
    void MouseMove(THtmlShiftState AShift, TPointF APoint);
    void MouseUp(THtmlMouseButton AButton, THtmlShiftState AShift, TPointF APoint);
    void FocusReceived();
    void FocusLost();
    void PointerLeft();

    // Keys: true when consumed (AKey and AChar are then 0).
    bool KeyDown(uint16_t& AKey, char16_t& AChar, THtmlShiftState AShift);
    bool InsertTypedChar(char16_t AUnit);
    // Text an input method committed outside a composition, inserted as typed keys are,
    // in one step.
    bool InsertCommittedText(const std::u16string& AText);

    // Input method.
    void StartIMEInput();
    void EndIMEInput();
    void IMEStateUpdated();
    void FlushPendingCompositionText();
    // Tells the input method that text or caret changed; it asks for what it needs then.
    void SyncTextService();
    // Selects in the surrounding text (offsets relative to its start, as the input method
    // names them).
    void SelectTextRange(int32_t AStart, int32_t ALength);
    // Text an input method replaces around the caret with its commit: ALength units from
    // AStart units after the caret (before it when negative) in the surrounding text. The
    // stretch is selected, then typed over by ACommit, or deleted when ACommit is empty
    // (ibus's "delete surrounding text", by which input methods for Vietnamese or Thai
    // retype a word).
    bool ReplaceAroundCaret(int32_t AStart, int32_t ALength, const std::u16string& ACommit);
    std::string GetSelection();
    TRectF GetSelectionRect();
    // Left = the smaller, Right = the larger linear offset of the selection's ends.
    void GetSelectionBounds(int32_t& ALeft, int32_t& ARight);
    TSizeF GetSelectionPointSize();
    bool HasText();
    // The linear text: every selectable token's text in token order, a pass over the
    // whole document (counted by LinearTextBuilds).
    std::u16string LinearText();
    int64_t LinearTextBuilds() const { return FLinearTextBuilds; }
    int32_t SelectionPointToTextOffset(const THtmlTextSelectionPoint& APoint) const;
    THtmlTextSelectionPoint TextOffsetToSelectionPoint(int32_t AOffset, bool APreferNext) const;
    // What the input method is given as the text around the input (Qt's surrounding text):
    // the caret's paragraph, cut at token bounds once it reaches SurroundingTextReach units
    // on either side of the caret, so that a key in a long document costs no pass over it.
    static constexpr int32_t SurroundingTextReach = 2048;
    std::u16string SurroundingText();
    // APoint's offset in the surrounding text (0 or its length where APoint lies outside).
    int32_t SurroundingPosition(const THtmlTextSelectionPoint& APoint);

    THtmlCanvasTextService& TextService() { return FTextService; }
    bool CompositionActive() const { return FCompositionActive; }
    const std::string& CompositionText() const { return FCompositionText; }
    bool CompositionFlushQueued() const { return FCompositionFlushQueued; }
    const std::string& MouseDownLink() const { return FMouseDownLink; }
    bool SelectionMoved() const { return FSelectionMoved; }

private:
    // Tokens First up to End (excluded) of the selection tokens.
    struct TTokenRange {
        size_t First = 0;
        size_t End = 0;
    };
    TTokenRange SurroundingTokens() const;
    int32_t OffsetInRange(const TTokenRange& ARange, const THtmlTextSelectionPoint& APoint) const;
    THtmlTextSelectionPoint PointInRange(const TTokenRange& ARange, int32_t AOffset, bool APreferNext) const;
    void QueueFlush();
    void InsertComposed(const std::string& AText);

    THtmlViewerViewportState* FState;
    THtmlViewerCanvasOperations* FOps;
    IHtmlViewerCanvasSurface* FSurface;
    std::string FMouseDownLink;
    uint64_t FMouseDownFormControlNodeId = 0;
    TPointF FMouseDownPoint;
    bool FSelectionMoved = false;
    THtmlCanvasTextService FTextService;
    int64_t FLinearTextBuilds = 0;
    bool FCompositionActive = false;
    std::string FCompositionText;
    std::string FCompositionCommitText;
    bool FCompositionAwaitingPostEndText = false;
    bool FCompositionFlushQueued = false;
    char16_t FPendingHighSurrogate = 0;
};

// AText broken into the lines that fit AWidth with the canvas's font: at line feeds, and at
// spaces, a word wider than AWidth taking a line of its own. ASkipEmptyWords drops the
// empty words between runs of spaces instead of keeping their spaces.
std::vector<std::string> WrapCanvasText(IHtmlCanvas& ACanvas, std::string_view AText, float AWidth, bool ASkipEmptyWords);
// Draws AText word-wrapped into ARect with the canvas's font and fill colour, lines
// starting at the rect's top left; a word wider than the rect takes a line of its own.
void FillWrappedText(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText);

}
