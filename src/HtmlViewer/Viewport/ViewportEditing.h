#pragma once

// Editing in the viewport. The viewport never edits a document itself: typed text, keys
// and paste requests leave it as edit actions (a source range and a replacement) for the
// control that shows it or for its own events, and the receiver (the HTML editor) edits
// its document model and hands the viewport the change to show:
//
// - TryApplyEditableTextReplacement for an edit inside the text of one block or table
//   cell: the text of the affected layout runs is patched in private copies of the
//   blocks and the edited item's root fragment is laid out again (inside a block laid out
//   from nested HTML, such as a quote with paragraphs, the text in that HTML);
// - TryApplyEditableStructuralFragment / TryApplyEditableStructuralUpdate when the blocks
//   around the caret change (Enter splits a paragraph, Shift+Enter breaks a line): only
//   the edited block or blocks are laid out again, every other item is kept and moved;
//   Enter inside a table cell goes through TryApplyEditableTableStructure first;
// - TryApplyEditableBlocksFragment when a format or a paste changed whole paragraphs: the
//   changed ones are laid out again from their HTML, the others are kept and moved.
//
// A false answer leaves the viewer as it was; the caller then reloads the edited HTML.
// Images and other editable objects are selected, resized, moved and nudged as a whole
// and reported through OnImageResize and OnImageMove (EditableObjects.cpp).
//
// Main thread only.

#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Viewport/ViewerEvents.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlLayoutRun;

// What typed text needs of the document's form controls.
enum THtmlFormTextControlKind : uint8_t { hftkOther, hftkText, hftkPassword, hftkTextarea };
struct THtmlFormTextControl {
    THtmlFormTextControlKind Kind = hftkOther;
    bool Disabled = false;
    bool ReadOnly = false;
};
class IHtmlViewerFormTextInput {
public:
    virtual ~IHtmlViewerFormTextInput() = default;
    virtual bool TryGetControl(uint64_t ANodeId, THtmlFormTextControl& AControl) = 0;
    // A textarea takes text at the end of its value.
    virtual bool AppendControlText(uint64_t ANodeId, std::string_view AText) = 0;
    // The active text or password field replaces its caret selection with AText (already
    // one line) within its maximum length, the caret after it.
    virtual bool InsertTextIntoActiveField(std::string_view AText) = 0;
};
// CR LF, CR and LF each become one space: a single-line field holds one line.
std::string SingleLineFieldText(std::string_view AText);

// Edit actions.
bool DispatchEditAction(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction,
    const THtmlTextSourceRange& ARange, const std::string& AReplacement);
bool ReplaceSourceRange(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange, const std::string& AText);
bool InsertText(THtmlViewerViewport& AViewport, const std::string& AText);
bool TryDispatchEnterKey(THtmlViewerViewport& AViewport, bool AShift);
bool TryDispatchTabKey(THtmlViewerViewport& AViewport, bool AShift);
bool TryDispatchUndoRedo(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction);
bool TryDispatchFormatToggle(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction);
bool DeleteAtCaret(THtmlViewerViewport& AViewport, bool ABackward);
bool DeleteWordAtCaret(THtmlViewerViewport& AViewport, bool ABackward);
// AKind 0..11 (THtmlCaretMoveKind); true also when the key found nothing to do.
bool MoveCaret(THtmlViewerViewport& AViewport, int AKind, bool AExtend);
bool Paste(THtmlViewerViewport& AViewport);
bool PastePlainText(THtmlViewerViewport& AViewport);

// Host entry points: focus, keys and the input method routed into the viewer.
bool ActivateTextInput(THtmlViewerViewport& AViewport);
bool DispatchTextInput(THtmlViewerViewport& AViewport, uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift);
// The canvas's input-method side, for a host's input method editor; editable mode is not
// required.
class THtmlViewerCanvasInput;
bool TryGetTextInput(THtmlViewerViewport& AViewport, THtmlViewerCanvasInput*& ATextInput);

// The selection's source range over the current tokens.
bool TryGetCurrentSelectionSourceRange(THtmlViewerViewport& AViewport, THtmlTextSourceRange& ARange);

// Incremental updates from the editor.
int32_t RunSourceLength(const THtmlLayoutRun& ARun);
bool TryApplyEditableTextReplacement(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const std::string& AReplacement, const std::string& AUpdatedHtml, bool ANormalizeLeadingSplitSpace);
bool TryApplyEditableStructuralUpdate(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml);
bool TryApplyEditableStructuralFragment(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& AFragmentHtml);
// A format or a paste inside paragraphs: the paragraphs from the one that holds
// AFirstNodeId to the one that holds ALastNodeId make room for the blocks of
// AFragmentHtml (their HTML inside their ancestors' tags, source-id marked). Unchanged
// paragraphs may stand around them in the fragment for their container's sake: the
// blocks up to the one that holds AContextBeforeNodeId and from the one that holds
// AContextAfterNodeId on are left out (0: none on that side).
bool TryApplyEditableBlocksFragment(THtmlViewerViewport& AViewport, uint64_t AFirstNodeId, uint64_t ALastNodeId,
    const THtmlTextSourceRange& ASelectionRange, const std::string& AFragmentHtml, uint64_t AContextBeforeNodeId = 0,
    uint64_t AContextAfterNodeId = 0);
bool ApplyEditableStructure(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& ALayoutHtml,
    bool AFragment);
bool TryApplyEditableTableStructure(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& AFragmentHtml);

// Editable objects (EditableObjects.cpp).
bool ResolveEditableObject(THtmlViewerViewport& AViewport, uint64_t ASourceNodeId, uint64_t& AObjectNodeId);
bool TryGetSelectedObject(THtmlViewerViewport& AViewport, uint64_t& ANodeId, TRectF& ABounds);
bool TrySelectObjectAt(THtmlViewerViewport& AViewport, TPointF APoint, bool AForce);
bool TryBeginImageResize(THtmlViewerViewport& AViewport, TPointF APoint);
void UpdateImageResize(THtmlViewerViewport& AViewport, TPointF APoint);
void EndImageResize(THtmlViewerViewport& AViewport, TPointF APoint);
bool TryBeginImageMove(THtmlViewerViewport& AViewport, TPointF APoint);
void UpdateImageMove(THtmlViewerViewport& AViewport, TPointF APoint);
void EndImageMove(THtmlViewerViewport& AViewport, TPointF APoint);
bool NudgeSelectedImage(THtmlViewerViewport& AViewport, float ADeltaX, float ADeltaY);
void ResetImageEditState(THtmlViewerViewport& AViewport);
void ResetImageMoveState(THtmlViewerViewport& AViewport);
bool TryGetSelectedImage(THtmlViewerViewport& AViewport, uint64_t& ANodeId, TRectF& ABounds);
// The largest PNG handed to the clipboard (16 MiB).
inline constexpr int64_t MaxSelectedImagePngBytes = 16777216;
bool TryGetSelectedImageClipboardData(THtmlViewerViewport& AViewport, std::string& ADataUrl, std::string& APngData);
// The PNG bytes as a data URL, Base64 in lines of 76 characters joined by CR LF.
std::string PngDataUrl(std::string_view APngData);
// The object frame, its handles and the drop caret of a move, when an object is selected
// in editable mode; false when there is none (the caller paints caret and highlight).
class IHtmlCanvas;
bool PaintSelectedObjectFrame(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas);

// What editing needs of the viewport's selection model and lifecycle, in one place.
void EnsureEditingSelectionTokens(THtmlViewerViewport& AViewport);
void NotifyEditingSelectionChanged(THtmlViewerViewport& AViewport);
bool SetEditingSelectionSourceRange(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange);
void RunEditingDocumentLifecycle(THtmlViewerViewport& AViewport);

}
