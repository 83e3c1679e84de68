/*
 * Replaces the viewport operations with ones that do no work and append a line of text to one
 * shared, ordered list. Tests compare that list with the expected sequence, or count entries by
 * their beginning. Operations that may decline look up their result by name in a table the test
 * fills beforehand, and anything not listed declines. A few overrides leave no entry, so a missing
 * entry does not always mean that the operation was not called.
 */
#pragma once

// Viewport operations for canvas tests: every call is written down as a short text, and
// the answers of the operations that may decline are set by the test.

#include "HtmlViewer/Viewport/CanvasInput.h"

#include <map>
#include <string>
#include <vector>

namespace HtmlViewerTests {

// No override reaches the base implementation or changes the viewport state. A test that needs the
// effect of an operation, such as a running mouse selection, must set that state itself.
class TRecordingCanvasOperations : public HtmlViewer::THtmlViewerCanvasOperations {
public:
    using TPointF = HtmlViewer::TPointF;
    // Holds calls in the order made, declined ones included.
    std::vector<std::string> Calls;
    // Answers by operation name; absent means False.
    std::map<std::string, bool> Answers;
    // The link under each point's x (links are vertical stripes in these tests).
    std::map<int, std::string> LinksByX;
    // Filled even when InsertText is set to decline, so an entry here proves an attempt, not an
    // accepted insertion.
    std::vector<std::string> Inserted;
    // Tick values differ from run to run, so they are kept apart from Calls, which tests compare
    // exactly.
    std::vector<int64_t> PaintTicks;

    TRecordingCanvasOperations()
        : THtmlViewerCanvasOperations(nullptr)
    {
    }

    // Fractions are cut off, so 10.9 is written as 10.
    static std::string At(TPointF APoint)
    {
        return "(" + std::to_string(static_cast<int>(APoint.X)) + "," + std::to_string(static_cast<int>(APoint.Y)) + ")";
    }
    // Records first and answers second, which makes declined attempts visible to the test. The
    // lookup with [] creates a missing entry as false, and this is what makes an absent name
    // decline. AName carries no arguments, so one answer holds for all of them.
    bool Answer(const std::string& AName, const std::string& ACall)
    {
        Calls.push_back(ACall);
        return Answers[AName];
    }
    // rfind with position 0 matches only at the start of the text. Count("ActivateLinkAt")
    // therefore finds the call at any point, but a short prefix such as "PaintSelect" would count
    // two different operations.
    size_t Count(const std::string& APrefix) const
    {
        size_t n = 0;
        for (const std::string& call : Calls)
            n += call.rfind(APrefix, 0) == 0;
        return n;
    }

    // Writes only the top and bottom of the clip; a wrong left or right edge would not show here.
    void PaintLayers(HtmlViewer::IHtmlCanvas&, const HtmlViewer::TRectF& AClip) override
    {
        Calls.push_back("PaintLayers " + std::to_string(static_cast<int>(AClip.Top)) + ".."
            + std::to_string(static_cast<int>(AClip.Bottom)));
    }
    void PaintDocumentSkeleton(HtmlViewer::IHtmlCanvas&) override { Calls.push_back("PaintDocumentSkeleton"); }
    void PaintSelectionAndCaret(HtmlViewer::IHtmlCanvas&) override { Calls.push_back("PaintSelectionAndCaret"); }
    void PaintFormFieldCaret(HtmlViewer::IHtmlCanvas&) override { Calls.push_back("PaintFormFieldCaret"); }
    void PaintFormValidationBubble(HtmlViewer::IHtmlCanvas&) override { Calls.push_back("PaintFormValidationBubble"); }
    void PaintSelectPopup(HtmlViewer::IHtmlCanvas&) override { Calls.push_back("PaintSelectPopup"); }
    void RecordLivePaint(int64_t ATicks) override
    {
        PaintTicks.push_back(ATicks);
        Calls.push_back("RecordLivePaint");
    }
    void RepaintCanvas() override { Calls.push_back("RepaintCanvas"); }
    // Leaves no entry, so expected call lists need not mention it. The same holds for
    // EnsureSelectionTokens and UpdateHoverCursor.
    void RestartCaretBlink() override {}
    void StopCaretBlink() override { Calls.push_back("StopCaretBlink"); }
    void EnsureSelectionTokens() override {}
    void BeginSelectionAt(TPointF APoint, bool AExtend) override
    {
        Calls.push_back("BeginSelectionAt " + At(APoint) + (AExtend ? " extend" : ""));
    }
    void ExtendSelectionTo(TPointF APoint) override { Calls.push_back("ExtendSelectionTo " + At(APoint)); }
    void EndSelectionAt(TPointF APoint) override { Calls.push_back("EndSelectionAt " + At(APoint)); }
    void ClearSelection() override { Calls.push_back("ClearSelection"); }
    void DoSelectionChanged() override { Calls.push_back("DoSelectionChanged"); }
    std::string GetSelectedText() override { return "selected"; }
    void SelectAll() override { Calls.push_back("SelectAll"); }
    void CopySelectionToClipboard() override { Calls.push_back("CopySelectionToClipboard"); }
    // This and the next two answer without an entry, so a press that falls through them shows only
    // what it finally did.
    bool TryBeginImageResize(TPointF) override { return Answers["TryBeginImageResize"]; }
    bool TryBeginImageMove(TPointF) override { return Answers["TryBeginImageMove"]; }
    bool TrySelectObjectAt(TPointF, bool) override { return Answers["TrySelectObjectAt"]; }
    bool NudgeSelectedImage(float ADx, float ADy) override
    {
        return Answer("NudgeSelectedImage",
            "NudgeSelectedImage " + std::to_string(static_cast<int>(ADx)) + "," + std::to_string(static_cast<int>(ADy)));
    }
    bool MoveCaret(int AKind, bool AExtend) override
    {
        return Answer("MoveCaret", "MoveCaret " + std::to_string(AKind) + (AExtend ? " extend" : ""));
    }
    bool Paste() override { return Answer("Paste", "Paste"); }
    bool DeleteAtCaret(bool ABackward) override
    {
        return Answer("DeleteAtCaret", std::string("DeleteAtCaret ") + (ABackward ? "back" : "forward"));
    }
    bool DeleteWordAtCaret(bool ABackward) override
    {
        return Answer("DeleteWordAtCaret", std::string("DeleteWordAtCaret ") + (ABackward ? "back" : "forward"));
    }
    bool TryDispatchEnterKey(bool AShift) override
    {
        return Answer("TryDispatchEnterKey", std::string("TryDispatchEnterKey") + (AShift ? " shift" : ""));
    }
    bool TryDispatchTabKey(bool AShift) override
    {
        return Answer("TryDispatchTabKey", std::string("TryDispatchTabKey") + (AShift ? " shift" : ""));
    }
    // The action is written as its number, so expected texts are built with std::to_string from
    // the same constant.
    bool TryDispatchUndoRedo(HtmlViewer::THtmlViewerEditAction AAction) override
    {
        return Answer("TryDispatchUndoRedo", "TryDispatchUndoRedo " + std::to_string(AAction));
    }
    bool TryDispatchFormatToggle(HtmlViewer::THtmlViewerEditAction AAction) override
    {
        return Answer("TryDispatchFormatToggle", "TryDispatchFormatToggle " + std::to_string(AAction));
    }
    bool InsertText(const std::string& AText) override
    {
        Inserted.push_back(AText);
        return Answer("InsertText", "InsertText " + AText);
    }
    // Reports no form control at any point, so presses in these tests always go on to the
    // document.
    bool TryGetFormControlNodeAt(TPointF, uint64_t& ANodeId) override
    {
        ANodeId = 0;
        return false;
    }
    void SetActiveFormControl(uint64_t ANodeId) override
    {
        Calls.push_back("SetActiveFormControl " + std::to_string(ANodeId));
    }
    // Leaves key and character untouched even when it accepts, so clearing them is up to the
    // caller.
    bool HandleFormControlKeyDown(uint16_t&, char16_t&, HtmlViewer::THtmlShiftState) override
    {
        return Answers["HandleFormControlKeyDown"];
    }
    void SelectPopupOptionAt(TPointF APoint) override { Calls.push_back("SelectPopupOptionAt " + At(APoint)); }
    std::string GetLinkUrlAt(TPointF APoint) override
    {
        // Each stripe is 100 px wide: x = 310 gives key 3. A stripe without an entry yields an
        // empty text, meaning no link.
        const auto found = LinksByX.find(static_cast<int>(APoint.X) / 100);
        return found == LinksByX.end() ? std::string() : found->second;
    }
    void ActivateLinkAt(TPointF APoint) override { Calls.push_back("ActivateLinkAt " + At(APoint)); }
    void UpdateHoverCursor(TPointF) override {}
    void ClearHoveredLink() override { Calls.push_back("ClearHoveredLink"); }
};

}
