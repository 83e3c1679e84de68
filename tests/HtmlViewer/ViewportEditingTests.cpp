// Editing in a real viewport, offscreen: keys pressed in the canvas become edit actions
// with their ranges; typed text goes to the form field that has the keyboard; caret keys
// move the selection; a fake editor answers the edit actions with incremental text
// replacements the way the HTML editor does, and the viewer shows the typed text.

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <cstdlib>

using namespace HtmlViewer;

namespace {

struct TSentAction {
    THtmlViewerEditAction Action;
    THtmlTextSourceRange Range;
    std::string Replacement;
};

THtmlSelectableTextToken Token(std::string AText, uint64_t ANode, int32_t AOffset, TRectF ARect)
{
    THtmlSelectableTextToken token;
    token.Text = AText;
    token.SourceNodeId = ANode;
    token.SourceTextOffset = AOffset;
    token.SourceTextLength = static_cast<int32_t>(AText.size());
    token.Rect = ARect;
    return token;
}

// Line 1: "hello " (node 11) "world" (node 12); line 2: "again" (node 13); line 3, short:
// "ab" (node 14); line 4: "last line" (node 15). 10 px per character, lines 20 px apart.
THtmlSelectableTextTokens Tokens()
{
    return { Token("hello ", 11, 0, { 0, 0, 60, 16 }), Token("world", 12, 0, { 60, 0, 110, 16 }),
        Token("again", 13, 0, { 0, 20, 50, 36 }), Token("ab", 14, 0, { 0, 40, 20, 56 }),
        Token("last line", 15, 0, { 0, 60, 90, 76 }) };
}

THtmlTextSelection Sel(int32_t AAnchorToken, int32_t AAnchorOffset, int32_t AActiveToken, int32_t AActiveOffset)
{
    return { { AAnchorToken, AAnchorOffset }, { AActiveToken, AActiveOffset } };
}

THtmlTextSourceRange Range(uint64_t AStart, int32_t AStartOffset, uint64_t AEnd, int32_t AEndOffset)
{
    return { AStart, AStartOffset, AEnd, AEndOffset };
}

class TFakeControl : public IHtmlViewerControlHooks {
public:
    std::vector<TSentAction> Commands;
    bool PasteHandled = false;
    int PasteCalls = 0;
    void DoCopySelection(const THtmlTextSourceRange&, const std::string&, bool& AHandled) override { AHandled = false; }
    void DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
        const std::string& AReplacement, bool& AAccepted) override
    {
        Commands.push_back({ AAction, ARange, AReplacement });
        AAccepted = true;
    }
    void DoPaste(bool& AHandled) override
    {
        ++PasteCalls;
        AHandled = PasteHandled;
    }
    void DoTextEdit(const THtmlTextSourceRange&, const std::string&, bool& AAccepted) override { AAccepted = false; }
    void SelectAll() override {}
};

class TFakeFormFields : public IHtmlViewerFormTextInput {
public:
    THtmlFormTextControl Control;
    std::vector<std::string> Inserted;
    std::vector<std::string> Appended;
    bool TryGetControl(uint64_t, THtmlFormTextControl& AControl) override
    {
        AControl = Control;
        return true;
    }
    bool AppendControlText(uint64_t, std::string_view AText) override
    {
        Appended.emplace_back(AText);
        return true;
    }
    bool InsertTextIntoActiveField(std::string_view AText) override
    {
        Inserted.emplace_back(AText);
        return true;
    }
};

class ViewportEditingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
    }
    void TearDown() override { SetTextBackend(nullptr); }

    // An editable viewport whose selection runs over the token fixture.
    static void UseTokens(THtmlViewerViewport& AViewport, THtmlTextSelection ASelection)
    {
        AViewport.SetEditable(true);
        AViewport.FSelectionTokens = Tokens();
        AViewport.FSelectionTokensValid = true;
        AViewport.FSelection = ASelection;
    }
    static bool Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText = {})
    {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers, AText);
        event.setAccepted(false);
        QCoreApplication::sendEvent(ATarget, &event);
        return event.isAccepted();
    }
    // AViewport editable, 600 x 400, with ACount paragraphs "Absatz i" and ATail each.
    static void LoadEditableParagraphs(THtmlViewerViewport& AViewport, int ACount, const std::string& ATail = {})
    {
        AViewport.resize(600, 400);
        AViewport.SetEditable(true);
        std::string html = "<html><body>";
        for (int i = 0; i < ACount; ++i)
            html += "<p>Absatz " + std::to_string(i) + ATail + "</p>";
        Load(AViewport, html + "</body></html>");
    }
    static void Load(THtmlViewerViewport& AViewport, const std::string& AHtml)
    {
        AViewport.LoadPreparedHtml(AHtml, BuildHtmlLayout(AHtml, AViewport.GetDocumentViewportWidth()));
    }
    static std::string ItemText(const THtmlViewerViewport& AViewport)
    {
        std::string text;
        for (const THtmlPaintItem& item : AViewport.FItems) {
            for (const THtmlTextLayoutToken& token : item.TextTokens)
                text += token.Text;
        }
        return text;
    }
};

TEST_F(ViewportEditingTest, EveryKeyOfTheKeyTableSendsItsActionAndRange)
{
    struct Case {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
        THtmlTextSelection Selection;
        bool Sent;
        THtmlViewerEditAction Action;
        THtmlTextSourceRange Range;
        std::string Replacement;
        bool Consumed;
    };
    const THtmlTextSelection caret = Sel(0, 3, 0, 3);
    const THtmlTextSourceRange caretRange = Range(11, 3, 11, 3);
    // "llo " of node 11 and "wor" of node 12.
    const THtmlTextSelection across = Sel(0, 2, 1, 3);
    const Case cases[] = {
        { "typed", Qt::Key_A, Qt::NoModifier, "a", caret, true, heaReplaceText, caretRange, "a", true },
        { "typed over a selection", Qt::Key_Z, Qt::NoModifier, "z", across, true, heaReplaceText,
            Range(11, 2, 12, 3), "z", true },
        { "space", Qt::Key_Space, Qt::NoModifier, " ", caret, true, heaReplaceText, caretRange, " ", true },
        { "enter", Qt::Key_Return, Qt::NoModifier, "\r", caret, true, heaInsertParagraph, caretRange, "", true },
        { "shift+enter", Qt::Key_Return, Qt::ShiftModifier, "\r", across, true, heaInsertLineBreak,
            Range(11, 2, 12, 3), "", true },
        { "backspace", Qt::Key_Backspace, Qt::NoModifier, "", caret, true, heaDeleteBackward, caretRange, "", true },
        { "delete", Qt::Key_Delete, Qt::NoModifier, "", caret, true, heaDeleteForward, caretRange, "", true },
        { "backspace over two nodes", Qt::Key_Backspace, Qt::NoModifier, "", across, true, heaReplaceText,
            Range(11, 2, 12, 3), "", true },
        { "ctrl+z", Qt::Key_Z, Qt::ControlModifier, "", across, true, heaUndo, {}, "", true },
        { "ctrl+shift+z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "", caret, true, heaUndo, {}, "", true },
        { "ctrl+y", Qt::Key_Y, Qt::ControlModifier, "", caret, true, heaRedo, {}, "", true },
        { "tab", Qt::Key_Tab, Qt::NoModifier, "\t", caret, true, heaTabForward, caretRange, "", true },
        { "shift+tab", Qt::Key_Backtab, Qt::ShiftModifier, "", caret, true, heaTabBackward, caretRange, "", true },
        { "ctrl+b", Qt::Key_B, Qt::ControlModifier, "", across, true, heaToggleBold, Range(11, 2, 12, 3), "", true },
        { "ctrl+i", Qt::Key_I, Qt::ControlModifier, "", caret, true, heaToggleItalic, caretRange, "", true },
        { "ctrl+u", Qt::Key_U, Qt::ControlModifier, "", caret, true, heaToggleUnderline, caretRange, "", true },
        { "ctrl+shift+x", Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "", caret, true,
            heaToggleStrikeThrough, caretRange, "", true },
        // Ctrl+Backspace deletes the word before the caret: "hel" of node 11.
        { "ctrl+backspace", Qt::Key_Backspace, Qt::ControlModifier, "", caret, true, heaReplaceText,
            Range(11, 0, 11, 3), "", true },
        // Ctrl+Delete deletes the rest of the word and the space after it.
        { "ctrl+delete", Qt::Key_Delete, Qt::ControlModifier, "", Sel(0, 1, 0, 1), true, heaReplaceText,
            Range(11, 1, 12, 0), "", true },
        // At the very start nothing is deleted, and the key is still taken.
        { "ctrl+backspace at the start", Qt::Key_Backspace, Qt::ControlModifier, "", Sel(0, 0, 0, 0), false,
            heaReplaceText, {}, "", true },
        { "ctrl+x", Qt::Key_X, Qt::ControlModifier, "", across, false, heaReplaceText, {}, "", false },
    };
    for (const Case& c : cases) {
        THtmlViewerViewport viewport;
        viewport.resize(600, 400);
        UseTokens(viewport, c.Selection);
        std::vector<TSentAction> sent;
        viewport.FOnEditCommand = [&](QObject* ASender, THtmlViewerEditAction AAction,
                                      const THtmlTextSourceRange& ARange, const std::string& AReplacement,
                                      bool& AAccepted) {
            EXPECT_EQ(ASender, &viewport);
            sent.push_back({ AAction, ARange, AReplacement });
            AAccepted = true;
        };
        const bool consumed = Key(viewport.Canvas(), c.Key, c.Modifiers, QString::fromUtf8(c.Text));
        EXPECT_EQ(consumed, c.Consumed) << c.Name;
        ASSERT_EQ(sent.size(), c.Sent ? 1u : 0u) << c.Name;
        if (c.Sent) {
            EXPECT_EQ(sent[0].Action, c.Action) << c.Name;
            EXPECT_EQ(sent[0].Range, c.Range) << c.Name;
            EXPECT_EQ(sent[0].Replacement, c.Replacement) << c.Name;
        }
    }
}

TEST_F(ViewportEditingTest, ActionsGoToTheControlFirstAndOnlyReplacementsReachOnTextEdit)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    UseTokens(viewport, Sel(0, 3, 0, 3));
    // Nobody listens: nothing is sent and the key passes on.
    EXPECT_FALSE(Key(viewport.Canvas(), Qt::Key_Return, Qt::NoModifier, "\r"));
    // Only OnTextEdit: typed text reaches it, Enter and Backspace are not accepted.
    std::vector<std::string> edits;
    viewport.FOnTextEdit = [&](QObject*, const THtmlTextSourceRange& ARange, const std::string& AText, bool& AAccepted) {
        EXPECT_EQ(ARange, Range(11, 3, 11, 3));
        edits.push_back(AText);
        AAccepted = true;
    };
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_X, Qt::NoModifier, "x"));
    EXPECT_FALSE(Key(viewport.Canvas(), Qt::Key_Return, Qt::NoModifier, "\r"));
    EXPECT_FALSE(Key(viewport.Canvas(), Qt::Key_B, Qt::ControlModifier));
    EXPECT_FALSE(DeleteAtCaret(viewport, true));
    EXPECT_EQ(edits, std::vector<std::string> { "x" });
    // A control that shows the viewport takes every action, before the viewport's events.
    TFakeControl control;
    bool eventFired = false;
    viewport.FOnEditCommand = [&](QObject*, THtmlViewerEditAction, const THtmlTextSourceRange&, const std::string&,
                                  bool&) { eventFired = true; };
    viewport.SetControlHooks(&control);
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Return, Qt::NoModifier, "\r"));
    ASSERT_EQ(control.Commands.size(), 1u);
    EXPECT_EQ(control.Commands[0].Action, heaInsertParagraph);
    EXPECT_FALSE(eventFired);
    // Paste asks the control first; unhandled, the clipboard's text is typed.
    QGuiApplication::clipboard()->setText("pasted\r\ntext");
    control.PasteHandled = true;
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(control.Commands.size(), 1u);
    control.PasteHandled = false;
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(control.PasteCalls, 2);
    ASSERT_EQ(control.Commands.size(), 2u);
    EXPECT_EQ(control.Commands[1].Action, heaReplaceText);
    EXPECT_EQ(control.Commands[1].Replacement, "pasted\r\ntext");
    // A read-only viewer sends nothing.
    viewport.SetEditable(false);
    EXPECT_FALSE(InsertText(viewport, "y"));
    EXPECT_FALSE(TryDispatchUndoRedo(viewport, heaUndo));
    EXPECT_EQ(control.Commands.size(), 2u);
    viewport.SetControlHooks(nullptr);
}

TEST_F(ViewportEditingTest, TypedTextGoesToTheFormFieldWithTheKeyboardAndNeverToTheDocument)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    UseTokens(viewport, Sel(0, 3, 0, 3));
    int documentEdits = 0;
    viewport.FOnEditCommand = [&](QObject*, THtmlViewerEditAction, const THtmlTextSourceRange&, const std::string&,
                                  bool& AAccepted) {
        ++documentEdits;
        AAccepted = true;
    };
    TFakeFormFields fields;
    viewport.FFormTextInput = &fields;
    viewport.FActiveFormControlNodeId = 77;
    // A single-line field: every line end becomes one space.
    fields.Control = { hftkText, false, false };
    EXPECT_TRUE(InsertText(viewport, "one\r\ntwo\rthree\nfour"));
    fields.Control = { hftkPassword, false, false };
    EXPECT_TRUE(InsertText(viewport, "p\r\n"));
    EXPECT_EQ(fields.Inserted, (std::vector<std::string> { "one two three four", "p " }));
    // A textarea appends the text as it is.
    fields.Control = { hftkTextarea, false, false };
    EXPECT_TRUE(InsertText(viewport, "line\r\nnext"));
    EXPECT_EQ(fields.Appended, std::vector<std::string> { "line\r\nnext" });
    // Read-only, disabled and other controls take nothing, and the document gets nothing.
    for (const THtmlFormTextControl control : { THtmlFormTextControl { hftkText, false, true },
             THtmlFormTextControl { hftkTextarea, true, false }, THtmlFormTextControl { hftkOther, false, false } }) {
        fields.Control = control;
        EXPECT_FALSE(InsertText(viewport, "dropped"));
    }
    EXPECT_EQ(fields.Inserted.size(), 2u);
    EXPECT_EQ(fields.Appended.size(), 1u);
    EXPECT_EQ(documentEdits, 0);
    // Without the keyboard in a field the text goes to the document again.
    viewport.FActiveFormControlNodeId = 0;
    EXPECT_TRUE(InsertText(viewport, "doc"));
    EXPECT_EQ(documentEdits, 1);
    viewport.FFormTextInput = nullptr;
}

TEST_F(ViewportEditingTest, CaretKeysMoveTheSelectionAndUpDownKeepTheirColumn)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    // From x = 45 on line 2 ("again", offset 4 is at x 40..50; the caret at offset 4 + a
    // half is taken from the caret rectangle), Down onto the short line and Down again.
    UseTokens(viewport, Sel(2, 4, 2, 4));
    int changes = 0;
    viewport.FOnSelectionChanged = [&](QObject*) { ++changes; };
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 3, 2 }));
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 4, 4 }));
    EXPECT_EQ(viewport.FSelection.Anchor, viewport.FSelection.Active);
    EXPECT_EQ(changes, 2);
    // A horizontal move forgets the column.
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Left, Qt::NoModifier));
    EXPECT_FALSE(viewport.FNavigationGoalXValid);
    // Right at the end of the last token changes nothing and still takes the key.
    viewport.FSelection = Sel(4, 9, 4, 9);
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(viewport.FSelection, Sel(4, 9, 4, 9));
    EXPECT_EQ(changes, 3);
    // Shift extends; Left without Shift collapses a selection to its start.
    viewport.FSelection = Sel(0, 2, 0, 2);
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(viewport.FSelection, Sel(0, 2, 0, 3));
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Left, Qt::NoModifier));
    EXPECT_EQ(viewport.FSelection, Sel(0, 2, 0, 2));
    // Ctrl+End goes to the end of the last token.
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(viewport.FSelection, Sel(4, 9, 4, 9));
}

TEST_F(ViewportEditingTest, AFakeEditorShowsTypedTextIncrementallyWithADeferredSnapshot)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    const std::string html = "<html><body><p>Hello</p><p>Second paragraph</p></body></html>";
    Load(viewport, html);
    ASSERT_FALSE(viewport.FBlocks.empty());
    ASSERT_FALSE(viewport.FBlocks[0].Runs.empty());
    const uint64_t node = viewport.FBlocks[0].Runs[0].SourceNodeId;
    ASSERT_NE(node, 0u);
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(node, 5, node, 5)));
    // The editor: its model is the text of the one node; every replacement is shown at
    // once without serialising the document, and the caret goes after the typed text.
    std::string model = "Hello";
    viewport.FOnEditCommand = [&](QObject*, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                  const std::string& AText, bool& AAccepted) {
        ASSERT_EQ(AAction, heaReplaceText);
        model.replace(static_cast<size_t>(ARange.StartTextOffset),
            static_cast<size_t>(ARange.EndTextOffset - ARange.StartTextOffset), AText);
        AAccepted = TryApplyEditableTextReplacement(viewport, ARange, AText, {}, false);
        const int32_t caret = ARange.StartTextOffset + static_cast<int32_t>(AText.size());
        SetEditingSelectionSourceRange(viewport, Range(node, caret, node, caret));
    };
    for (const char* key : { "!", "?" })
        EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Exclam, Qt::NoModifier, key)) << key;
    EXPECT_EQ(model, "Hello!?");
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].Text, "Hello!?");
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].SourceTextLength, 7);
    EXPECT_EQ(viewport.FHtml, html);
    EXPECT_EQ(viewport.FEditableTextCachedNodeId, node);
    EXPECT_EQ(viewport.FLastLoadTrace.rfind("editable-text scan=", 0), 0u) << viewport.FLastLoadTrace;
    // Typing at the end of the paragraph's only run lays out its last line in place.
    EXPECT_NE(viewport.FLastLoadTrace.find(
                  " partial=True snapshot=deferred editable-partial candidates=1 changed=1 shifted=0 fast=True probe="),
        std::string::npos)
        << viewport.FLastLoadTrace;
    EXPECT_NE(viewport.FLastLoadTrace.find(" phases(layout="), std::string::npos) << viewport.FLastLoadTrace;
    // The scene shows the typed text: the scene of the unchanged HTML in the cache is not
    // the edited one.
    EXPECT_NE(ItemText(viewport).find("Hello!?"), std::string::npos) << ItemText(viewport);
    // The update window is closed again.
    EXPECT_FALSE(viewport.FEditableTextUpdateActive);
    EXPECT_EQ(viewport.FEditableTextRange, THtmlTextSourceRange {});
}

TEST_F(ViewportEditingTest, TextReplacementPatchesRunsOrRefusesWithoutChangingAnything)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    const std::string html = "<html><body><p>Hello <b>bold</b> world</p><table><tr><td>cell</td><td>x</td></tr></table>"
                             "</body></html>";
    Load(viewport, html);
    ASSERT_GE(viewport.FBlocks.size(), 2u);
    const std::vector<THtmlLayoutRun>& runs = viewport.FBlocks[0].Runs;
    ASSERT_EQ(runs.size(), 3u);
    const uint64_t hello = runs[0].SourceNodeId, world = runs[2].SourceNodeId;
    int32_t tableBlock = -1;
    for (size_t b = 0; b < viewport.FBlocks.size(); ++b) {
        if (viewport.FBlocks[b].Kind == mlbTableRow)
            tableBlock = static_cast<int32_t>(b);
    }
    ASSERT_GE(tableBlock, 0);
    const uint64_t cell = viewport.FBlocks[static_cast<size_t>(tableBlock)].Table().CellItems.at(0).Runs.at(0).SourceNodeId;
    const int32_t generation = viewport.FDocumentGeneration;
    // Refusals: a line break in the text, an offset beyond the run, a range over two blocks.
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(hello, 1, hello, 1), "a\nb", {}, false));
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(hello, 9, hello, 9), "x", {}, false));
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(hello, 1, cell, 1), "x", {}, false));
    // Deleting all of a run's text needs the edited document.
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(cell, 0, cell, 4), "", {}, false));
    EXPECT_EQ(viewport.FDocumentGeneration, generation);
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].Text, "Hello ");
    // A deletion from the first run into the last: the run between is emptied.
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(hello, 2, world, 3), "y", {}, false));
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].Text, "Hey");
    EXPECT_EQ(viewport.FBlocks[0].Runs[1].Text, "");
    EXPECT_EQ(viewport.FBlocks[0].Runs[1].SourceTextLength, 0);
    EXPECT_EQ(viewport.FBlocks[0].Runs[2].Text, "rld");
    EXPECT_EQ(viewport.FDocumentGeneration, generation + 1);
    // In a cell the cell's text follows its runs.
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(cell, 4, cell, 4), "s", "<p>edited</p>", false));
    const THtmlLayoutBlock& row = viewport.FBlocks[static_cast<size_t>(tableBlock)];
    EXPECT_EQ(row.Table().CellItems[0].Text, "cells");
    EXPECT_EQ(row.Table().Cells.at(0), "cells");
    EXPECT_EQ(viewport.FHtml, "<p>edited</p>");
    EXPECT_NE(viewport.FLastLoadTrace.find("snapshot=current"), std::string::npos);
}

TEST_F(ViewportEditingTest, TextTypedAfterALineBreakInsideARunLandsAfterTheBreak)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>abcd</p></body></html>");
    ASSERT_EQ(viewport.FBlocks.at(0).Runs.size(), 1u);
    // The run shows "ab", a line break, "cd": source offsets do not count the break.
    THtmlLayoutRun& run = viewport.FBlocks.Mutable()[0].Runs[0];
    run.Text = "ab\xE2\x80\xA9" "cd";
    const uint64_t node = run.SourceNodeId;
    ASSERT_EQ(RunSourceLength(run), 4);
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(node, 3, node, 3), "X", {}, false));
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].Text, "ab\xE2\x80\xA9" "cXd");
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].SourceTextLength, 5);
    // Offset 2 is both the end of the first line and the start of the second: refused,
    // the editor reloads instead of guessing.
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(node, 2, node, 2), "Y", {}, false));
    // So is a deletion across the break.
    EXPECT_FALSE(TryApplyEditableTextReplacement(viewport, Range(node, 1, node, 3), "", {}, false));
    EXPECT_EQ(viewport.FBlocks[0].Runs[0].Text, "ab\xE2\x80\xA9" "cXd");
}

TEST_F(ViewportEditingTest, TypingIntoAPlaceholderReplacesItAndALeadingSplitSpaceBecomesPlain)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p style=\"color:#102030\">x</p><p>y</p></body></html>");
    ASSERT_EQ(viewport.FBlocks.at(0).Runs.size(), 1u);
    THtmlLayoutRun& run = viewport.FBlocks.Mutable()[0].Runs[0];
    run.Text = "\xC2\xA0";
    run.IsEditorPlaceholder = true;
    run.FontColor = 0;
    const uint64_t node = run.SourceNodeId;
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(node, 0, node, 0), "Hi", {}, false));
    const THtmlLayoutRun& typed = viewport.FBlocks[0].Runs[0];
    EXPECT_EQ(typed.Text, "Hi");
    EXPECT_FALSE(typed.IsEditorPlaceholder);
    EXPECT_EQ(typed.FontColor, viewport.FBlocks[0].FontColor);
    // A split that left a no-break space at the start of the run.
    const uint64_t second = viewport.FBlocks.at(1).Runs.at(0).SourceNodeId;
    viewport.FBlocks.Mutable()[1].Runs[0].Text = "\xC2\xA0y";
    viewport.FBlocks.Mutable()[1].Runs[0].SourceTextLength = 2;
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(second, 0, second, 0), "a", {}, true));
    EXPECT_EQ(viewport.FBlocks[1].Runs[0].Text, "a y");
    viewport.FBlocks.Mutable()[1].Runs[0].Text = "\xC2\xA0y";
    viewport.FBlocks.Mutable()[1].Runs[0].SourceTextLength = 2;
    EXPECT_TRUE(TryApplyEditableTextReplacement(viewport, Range(second, 0, second, 0), "a", {}, false));
    EXPECT_EQ(viewport.FBlocks[1].Runs[0].Text, "a\xC2\xA0y");
}

}

namespace {

std::string Marked(uint64_t ANode, const std::string& AText)
{
    return "<!--velmora-layout-text-source-id=" + std::to_string(ANode) + "-->" + AText;
}

// The blocks and items as a refused edit must leave them: as they were before it.
void ExpectBlocksAndItemsAsBefore(const THtmlViewerViewport& AViewport, const THtmlLayoutBlocks& ABlocks,
    const std::vector<THtmlPaintItem>& AItems, const char* ACase)
{
    ASSERT_EQ(AViewport.FBlocks.size(), ABlocks.size()) << ACase;
    for (size_t b = 0; b < ABlocks.size(); ++b) {
        const THtmlLayoutBlock& now = AViewport.FBlocks[b];
        EXPECT_EQ(now.Kind, ABlocks[b].Kind) << ACase << ": block " << b;
        EXPECT_EQ(std::string(now.SourceNodePath), std::string(ABlocks[b].SourceNodePath)) << ACase << ": block " << b;
        EXPECT_EQ(now.MarginTop, ABlocks[b].MarginTop) << ACase << ": block " << b;
        EXPECT_EQ(now.MarginBottom, ABlocks[b].MarginBottom) << ACase << ": block " << b;
        ASSERT_EQ(now.Runs.size(), ABlocks[b].Runs.size()) << ACase << ": block " << b;
        for (size_t r = 0; r < now.Runs.size(); ++r) {
            EXPECT_EQ(now.Runs[r].Text, ABlocks[b].Runs[r].Text) << ACase << ": block " << b;
            EXPECT_EQ(now.Runs[r].SourceNodeId, ABlocks[b].Runs[r].SourceNodeId) << ACase << ": block " << b;
        }
    }
    ASSERT_EQ(AViewport.FItems.size(), AItems.size()) << ACase;
    for (size_t i = 0; i < AItems.size(); ++i) {
        const THtmlPaintItem& now = AViewport.FItems[i];
        EXPECT_EQ(now.SourceBlockIndex, AItems[i].SourceBlockIndex) << ACase << ": item " << i;
        EXPECT_EQ(now.Rect.Top, AItems[i].Rect.Top) << ACase << ": item " << i;
        ASSERT_EQ(now.TextTokens.size(), AItems[i].TextTokens.size()) << ACase << ": item " << i;
        for (size_t k = 0; k < now.TextTokens.size(); ++k)
            EXPECT_EQ(now.TextTokens[k].Text, AItems[i].TextTokens[k].Text) << ACase << ": item " << i;
    }
}

}

TEST_F(ViewportEditingTest, EnterAtTheEndOfAParagraphAddsOneBlockAndExtendsTheTokens)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>First</p><p>Second</p><p>Third</p></body></html>");
    ASSERT_EQ(viewport.FBlocks.size(), 3u);
    const uint64_t first = viewport.FBlocks[0].Runs.at(0).SourceNodeId;
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(first, 5, first, 5)));
    const THtmlSelectableTextTokens before = viewport.FSelectionTokens;
    const float secondTop = viewport.FItems[1].Rect.Top;
    const int32_t generation = viewport.FDocumentGeneration;
    // Refused, with nothing changed: three blocks, and a caret that is not collapsed.
    const std::string three = "<p>" + Marked(first, "First") + "</p><p>a</p><p>b</p>";
    EXPECT_FALSE(TryApplyEditableStructuralFragment(viewport, Range(first, 5, first, 5), Range(901, 0, 901, 0), {}, three));
    EXPECT_FALSE(TryApplyEditableStructuralFragment(
        viewport, Range(first, 4, first, 5), Range(901, 0, 901, 0), {}, "<p>x</p><p>y</p>"));
    EXPECT_EQ(viewport.FBlocks.size(), 3u);
    EXPECT_EQ(viewport.FDocumentGeneration, generation);
    // The editor split "First|" into "First" and a new paragraph of node 901.
    const std::string fragment = "<p>" + Marked(first, "First") + "</p><p>" + Marked(901, "New") + "</p>";
    EXPECT_TRUE(TryApplyEditableStructuralFragment(viewport, Range(first, 5, first, 5), Range(901, 0, 901, 0), {}, fragment));
    ASSERT_EQ(viewport.FBlocks.size(), 4u);
    EXPECT_EQ(viewport.FLastLoadTrace.rfind("editable-structure blocks=4 delta=1 fragment=True snapshot=deferred items=", 0),
        0u) << viewport.FLastLoadTrace;
    EXPECT_EQ(viewport.FDocumentGeneration, generation + 1);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpComplete);
    // The tokens were extended, not collected again: "New" went in after "First", the
    // later paragraphs' tokens moved down by one shift.
    EXPECT_TRUE(viewport.FSelectionTokensValid);
    ASSERT_EQ(viewport.FSelectionTokens.size(), before.size() + 1);
    EXPECT_EQ(viewport.FSelectionTokens[1].Text, "New");
    EXPECT_EQ(viewport.FSelectionTokens[1].SourceNodeId, 901u);
    const float shift = viewport.FSelectionTokens[2].Rect.Top - before[1].Rect.Top;
    EXPECT_GT(shift, 0);
    EXPECT_FLOAT_EQ(viewport.FSelectionTokens[3].Rect.Top - before[2].Rect.Top, shift);
    EXPECT_FLOAT_EQ(viewport.FItems[2].Rect.Top - secondTop, shift);
    // The caret is in the new paragraph.
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 1, 0 }));
    EXPECT_EQ(viewport.FSelection.Anchor, viewport.FSelection.Active);
}

// Enter changes the viewer's item list in place: the items stay in the memory the load
// gave them (an editor's list has room for the first new paragraphs), each behind the new
// one a slot further on, and the new one shows the caret's paragraph.
TEST_F(ViewportEditingTest, AnEnterAfterALoadKeepsTheItemsInTheirMemory)
{
    THtmlViewerViewport viewport;
    LoadEditableParagraphs(viewport, 40);
    ASSERT_EQ(viewport.FItems.size(), 40u);
    const uint64_t second = viewport.FBlocks[1].Runs.at(0).SourceNodeId;
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(second, 8, second, 8)));
    const THtmlPaintItem* memory = viewport.FItems.data();
    const std::string fragment = "<p>" + Marked(second, "Absatz 1") + "</p><p>" + Marked(904, "Neu") + "</p>";
    ASSERT_TRUE(TryApplyEditableStructuralFragment(viewport, Range(second, 8, second, 8), Range(904, 0, 904, 0), {}, fragment));
    EXPECT_EQ(viewport.FItems.data(), memory);
    ASSERT_EQ(viewport.FItems.size(), 41u);
    for (size_t i = 0; i < viewport.FItems.size(); ++i) {
        const std::string expected = i < 2 ? "Absatz" : i == 2 ? "Neu" : "Absatz";
        ASSERT_FALSE(viewport.FItems[i].TextTokens.empty()) << i;
        EXPECT_EQ(viewport.FItems[i].TextTokens[0].Text, expected) << i;
        EXPECT_EQ(viewport.FItems[i].SourceBlockIndex, static_cast<int32_t>(i)) << i;
        if (i > 2) {
            EXPECT_EQ(viewport.FItems[i].TextTokens.back().Text, std::to_string(i - 1)) << i;
        }
    }
}

// An editor's load leaves room for the scene of its first structural edit, with its pages
// touched: that edit writes its fragment list and tree into it instead of fresh memory
// (the load's own list, with a fragment per word, goes to the releasing thread).
TEST_F(ViewportEditingTest, AnEnterAfterALoadWritesItsSceneIntoTheRoomTheLoadMade)
{
    THtmlViewerViewport viewport;
    LoadEditableParagraphs(viewport, 400, " mit ein paar Worten mehr");
    ASSERT_EQ(viewport.FItems.size(), 400u);
    ASSERT_GT(viewport.FEditFragmentRoom.capacity(), 0u);
    ASSERT_GT(viewport.FEditTreeNodeRoom.capacity(), 0u);
    EXPECT_TRUE(viewport.FEditFragmentRoom.empty());
    const THtmlLayoutFragment* fragmentRoom = viewport.FEditFragmentRoom.data();
    const THtmlFragmentTreeNode* treeRoom = viewport.FEditTreeNodeRoom.data();
    const uint64_t second = viewport.FBlocks[1].Runs.at(0).SourceNodeId;
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(second, 8, second, 8)));
    const std::string fragment = "<p>" + Marked(second, "Absatz 1") + "</p><p>" + Marked(904, "Neu") + "</p>";
    ASSERT_TRUE(TryApplyEditableStructuralFragment(viewport, Range(second, 8, second, 8), Range(904, 0, 904, 0), {}, fragment));
    EXPECT_EQ(viewport.FLayoutFragments.data(), fragmentRoom);
    EXPECT_EQ(viewport.FFragmentTreeNodes.data(), treeRoom);
    ASSERT_EQ(viewport.FItems.size(), 401u);
    EXPECT_EQ(viewport.FFragmentTreeNodes.size(), viewport.FLayoutFragments.size());
}

// An Enter refused after the fragment's blocks went into the viewer's list (here: the new
// paragraph shows nothing, so it has no item to take the caret) puts the edited block back
// and leaves the item list as it was: the whole layout that follows a refusal starts from
// the document before the edit.
TEST_F(ViewportEditingTest, AnEnterRefusedAfterItsBlocksWentInLeavesTheBlocksAndItemsAsTheyWere)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>Above</p><p>First</p><p>Second</p><p>Below</p></body></html>");
    ASSERT_EQ(viewport.FBlocks.size(), 4u);
    const uint64_t first = viewport.FBlocks[1].Runs.at(0).SourceNodeId;
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(first, 5, first, 5)));
    const THtmlLayoutBlocks blocksBefore = viewport.FBlocks;
    const std::vector<THtmlPaintItem> itemsBefore = viewport.FItems;
    const int32_t generation = viewport.FDocumentGeneration;
    const std::string fragment = "<p>" + Marked(first, "First") + "</p><p>" + Marked(903, "<span></span>") + "</p>";
    EXPECT_FALSE(TryApplyEditableStructuralFragment(viewport, Range(first, 5, first, 5), Range(903, 0, 903, 0), {}, fragment));
    EXPECT_EQ(viewport.FDocumentGeneration, generation);
    ExpectBlocksAndItemsAsBefore(viewport, blocksBefore, itemsBefore, "the refused Enter");
    // The Enter that follows is taken, from the blocks as they were.
    const std::string taken = "<p>" + Marked(first, "First") + "</p><p>" + Marked(903, "New") + "</p>";
    EXPECT_TRUE(TryApplyEditableStructuralFragment(viewport, Range(first, 5, first, 5), Range(903, 0, 903, 0), {}, taken));
    ASSERT_EQ(viewport.FBlocks.size(), 5u);
    EXPECT_EQ(viewport.FBlocks[2].Runs.at(0).Text, "New");
    EXPECT_EQ(viewport.FBlocks[3].Runs.at(0).Text, "Second");
    ASSERT_EQ(viewport.FItems.size(), 5u);
    for (size_t i = 0; i < viewport.FItems.size(); ++i)
        EXPECT_EQ(viewport.FItems[i].SourceBlockIndex, static_cast<int32_t>(i));
    EXPECT_GT(viewport.FItems[3].Rect.Top, itemsBefore[2].Rect.Top);
}

// The paragraphs road splices its blocks and items into the viewer's lists in place, more
// of them or fewer than it replaces; refused after the splice (the last new paragraph shows
// nothing), it puts the replaced blocks back.
TEST_F(ViewportEditingTest, ReplacedParagraphsGoInPlaceAndARefusalPutsTheReplacedOnesBack)
{
    struct TCase {
        const char* Name;
        int32_t First;
        int32_t Last;
        std::vector<std::string> Paragraphs;
        bool Taken;
    };
    const std::vector<TCase> cases = {
        { "two paragraphs become three", 1, 2, { "One", "Neu", "Two" }, true },
        { "three paragraphs become one", 1, 3, { "Eins" }, true },
        { "two paragraphs become three, the last empty", 1, 2, { "One", "Two", "" }, false },
        { "three paragraphs become one that is empty", 1, 3, { "" }, false },
    };
    const std::string html = "<html><body><p>Above</p><p>One</p><p>Two</p><p>Three</p><p>Below</p></body></html>";
    for (const TCase& c : cases) {
        THtmlViewerViewport viewport;
        viewport.resize(600, 400);
        viewport.SetEditable(true);
        Load(viewport, html);
        ASSERT_EQ(viewport.FBlocks.size(), 5u) << c.Name;
        const uint64_t firstNode = viewport.FBlocks[static_cast<size_t>(c.First)].Runs.at(0).SourceNodeId;
        const uint64_t lastNode = viewport.FBlocks[static_cast<size_t>(c.Last)].Runs.at(0).SourceNodeId;
        const THtmlLayoutBlocks blocksBefore = viewport.FBlocks;
        const std::vector<THtmlPaintItem> itemsBefore = viewport.FItems;
        std::string fragment;
        for (size_t i = 0; i < c.Paragraphs.size(); ++i) {
            const uint64_t node = i == 0 ? firstNode : 910 + i;
            fragment += "<p>" + Marked(node, c.Paragraphs[i].empty() ? "<span></span>" : c.Paragraphs[i]) + "</p>";
        }
        const bool taken = TryApplyEditableBlocksFragment(
            viewport, firstNode, lastNode, Range(firstNode, 0, firstNode, 0), fragment, 0, 0);
        ASSERT_EQ(taken, c.Taken) << c.Name << ": " << viewport.FLastPartialLayoutRejectReason;
        if (!taken) {
            ExpectBlocksAndItemsAsBefore(viewport, blocksBefore, itemsBefore, c.Name);
            continue;
        }
        // The paragraphs in front, the new ones, then those behind, moved by what the new
        // paragraphs take more or less than the replaced ones.
        const size_t replaced = static_cast<size_t>(c.Last - c.First + 1);
        const size_t count = blocksBefore.size() - replaced + c.Paragraphs.size();
        ASSERT_EQ(viewport.FBlocks.size(), count) << c.Name;
        ASSERT_EQ(viewport.FItems.size(), count) << c.Name;
        std::vector<std::string> texts, expected;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(viewport.FItems[i].SourceBlockIndex, static_cast<int32_t>(i)) << c.Name;
            EXPECT_EQ(viewport.FItems[i].PaintOrder, static_cast<int32_t>(i)) << c.Name;
            texts.push_back(viewport.FBlocks[i].Runs.at(0).Text);
            ASSERT_FALSE(viewport.FItems[i].TextTokens.empty()) << c.Name;
            EXPECT_EQ(viewport.FItems[i].TextTokens[0].Text, texts.back()) << c.Name;
        }
        for (int32_t i = 0; i < c.First; ++i)
            expected.push_back(blocksBefore[static_cast<size_t>(i)].Runs.at(0).Text);
        expected.insert(expected.end(), c.Paragraphs.begin(), c.Paragraphs.end());
        for (size_t i = static_cast<size_t>(c.Last) + 1; i < blocksBefore.size(); ++i)
            expected.push_back(blocksBefore[i].Runs.at(0).Text);
        EXPECT_EQ(texts, expected) << c.Name;
        EXPECT_EQ(viewport.FItems[0].Rect.Top, itemsBefore[0].Rect.Top) << c.Name;
        const size_t behind = static_cast<size_t>(c.First) + c.Paragraphs.size();
        const float grew = viewport.FItems[behind - 1].Rect.Bottom - itemsBefore[static_cast<size_t>(c.Last)].Rect.Bottom;
        for (size_t i = behind; i < count; ++i)
            EXPECT_FLOAT_EQ(viewport.FItems[i].Rect.Top - itemsBefore[i - behind + static_cast<size_t>(c.Last) + 1].Rect.Top, grew)
                << c.Name;
        EXPECT_EQ(grew > 0, c.Paragraphs.size() > replaced) << c.Name;
    }
}

TEST_F(ViewportEditingTest, AWholeDocumentUpdateThatMergesParagraphsIsRefused)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>One</p><p>Two</p></body></html>");
    const uint64_t one = viewport.FBlocks.at(0).Runs.at(0).SourceNodeId;
    EXPECT_FALSE(TryApplyEditableStructuralUpdate(
        viewport, Range(one, 3, one, 3), Range(one, 3, one, 3), "<html><body><p>OneTwo</p></body></html>"));
    EXPECT_EQ(viewport.FBlocks.size(), 2u);
}

TEST_F(ViewportEditingTest, EnterInATableCellBindsPrefixAndSuffixOrNamesWhyItCannot)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    const std::string html = "<html><body><table><tr><td>abcdef</td><td>x</td></tr></table></body></html>";
    Load(viewport, html);
    int32_t row = -1;
    for (size_t b = 0; b < viewport.FBlocks.size(); ++b) {
        if (viewport.FBlocks[b].Kind == mlbTableRow)
            row = static_cast<int32_t>(b);
    }
    ASSERT_GE(row, 0);
    const THtmlLayoutBlock& block = viewport.FBlocks[static_cast<size_t>(row)];
    ASSERT_EQ(block.Table().CellItems.size(), 2u);
    const uint64_t cell = block.Table().CellItems[0].Runs.at(0).SourceNodeId;
    const uint64_t other = block.Table().CellItems[1].Runs.at(0).SourceNodeId;
    const THtmlTextSourceRange caret = Range(cell, 3, cell, 3);
    const THtmlTextSourceRange after = Range(777, 0, 777, 0);
    const auto table = [&](const std::string& ACells) { return "<table>" + ACells + "</table>"; };
    const std::string split = "<td>" + Marked(cell, "abc") + "<br>" + Marked(777, "def") + "</td>";
    const std::string x = "<td>" + Marked(other, "x") + "</td>";
    struct Refusal {
        std::string Updated;
        std::string Fragment;
        std::string Reason;
    };
    const Refusal refusals[] = {
        { "", table("<tr>" + split + x + "</tr>"), "table-structure-state" },
        { "<p>u</p>", table("<tr>" + split + x + "</tr><tr><td>more</td><td>rows</td></tr>"),
            "table-structure-fragment-count-2-1" },
        { "<p>u</p>", table("<tr>" + split + x + "<td>third</td></tr>"), "table-structure-row-shape-0" },
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(TryApplyEditableTableStructure(viewport, caret, after, r.Updated, r.Fragment)) << r.Reason;
        EXPECT_EQ(viewport.FLastPartialLayoutRejectReason, r.Reason);
    }
    // Another cell whose runs changed: its row and cell, then the edited cell's detail.
    EXPECT_FALSE(TryApplyEditableTableStructure(
        viewport, caret, after, "<p>u</p>", table("<tr>" + split + "<td>x<b>y</b></td></tr>")));
    EXPECT_EQ(viewport.FLastPartialLayoutRejectReason.rfind(
                  "table-structure-run-rebind-0-1-prefix=abc suffix=def old=1 new=", 0),
        0u) << viewport.FLastPartialLayoutRejectReason;
    EXPECT_EQ(viewport.FHtml, html);
    // The split: "abc" stays with the cell's node at its old offset, "def" goes to the caret's.
    TryApplyEditableTableStructure(viewport, caret, after, "<p>updated</p>", table("<tr>" + split + x + "</tr>"));
    EXPECT_EQ(viewport.FLastLoadTrace.rfind("editable-table-structure blocks=1 build=", 0), 0u) << viewport.FLastLoadTrace;
    EXPECT_EQ(viewport.FHtml, "<p>updated</p>");
    const THtmlLayoutCell& edited = viewport.FBlocks[static_cast<size_t>(row)].Table().CellItems.at(0);
    bool prefixBound = false, suffixBound = false;
    for (const THtmlLayoutRun& run : edited.Runs) {
        if (run.Text.find("abc") != std::string::npos)
            prefixBound = run.SourceNodeId == cell && run.SourceTextOffset == 0 && run.SourceTextLength == 3;
        if (run.Text.find("def") != std::string::npos)
            suffixBound = run.SourceNodeId == 777 && run.SourceTextOffset == 0 && run.SourceTextLength == 3;
    }
    EXPECT_TRUE(prefixBound);
    EXPECT_TRUE(suffixBound);
    EXPECT_EQ(viewport.FBlocks[static_cast<size_t>(row)].Table().CellItems.at(1).Runs.at(0).SourceNodeId, other);
    // The same node in two runs.
    viewport.FBlocks.Mutable()[static_cast<size_t>(row)].MutableTable().CellItems[1].Runs[0].SourceNodeId = 777;
    EXPECT_FALSE(TryApplyEditableTableStructure(viewport, after, Range(778, 0, 778, 0), "<p>u</p>", table("<tr>" + x + "</tr>")));
    EXPECT_EQ(viewport.FLastPartialLayoutRejectReason, "table-structure-match-2");
}

namespace {

// An image (node 50) at 10,10 of 100 x 50 after the text "before " (node 40) on one line,
// and the line "after" (node 41) below.
THtmlSelectableTextTokens ImageLine()
{
    THtmlSelectableTextToken image = Token("\xEF\xBF\xBC", 50, 0, { 80, 10, 180, 60 });
    image.SourceTextLength = 1;
    image.IsObject = image.IsImage = true;
    image.ImageUrl = "https://img.example/a.png";
    return { Token("before ", 40, 0, { 10, 30, 80, 46 }), image, Token("after", 41, 0, { 10, 70, 60, 86 }) };
}

struct TResize {
    uint64_t Node;
    int32_t Width, Height;
};
struct TMove {
    uint64_t Node;
    THtmlTextSourceRange Target;
    float Dx, Dy;
    bool Valid;
};

}

TEST_F(ViewportEditingTest, HandlesResizeAnImageProportionallyAndMovesReportTheDropPosition)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    viewport.FSelectionTokens = ImageLine();
    viewport.FSelectionTokensValid = true;
    std::vector<TResize> resizes;
    std::vector<TMove> moves;
    viewport.FOnImageResize = [&](QObject*, uint64_t ANode, int32_t AWidth, int32_t AHeight) {
        resizes.push_back({ ANode, AWidth, AHeight });
    };
    viewport.FOnImageMove = [&](QObject*, uint64_t ANode, const THtmlTextSourceRange& ATarget, float ADx, float ADy,
                                bool AValid) { moves.push_back({ ANode, ATarget, ADx, ADy, AValid }); };
    const auto selectImage = [&] { viewport.FSelection = Sel(1, 0, 1, 1); };
    // The bottom-right handle at 180,60, dragged 50 right and 10 down: 144 x 72.
    selectImage();
    EXPECT_FALSE(TryBeginImageResize(viewport, { 185.5f, 60 }));
    ASSERT_TRUE(TryBeginImageResize(viewport, { 185, 55 }));
    EXPECT_EQ(viewport.FImageResizeHandle, hirhBottomRight);
    EndImageResize(viewport, { 230, 70 });
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0].Node, 50u);
    EXPECT_EQ(resizes[0].Width, 144);
    EXPECT_EQ(resizes[0].Height, 72);
    EXPECT_FALSE(viewport.FImageResizeActive);
    // Shrinking stops at 32 x 16 (the shorter side at 16 px).
    selectImage();
    ASSERT_TRUE(TryBeginImageResize(viewport, { 180, 60 }));
    EndImageResize(viewport, { 0, 0 });
    ASSERT_EQ(resizes.size(), 2u);
    EXPECT_EQ(resizes[1].Width, 32);
    EXPECT_EQ(resizes[1].Height, 16);
    // A release at the start size in whole pixels reports nothing.
    selectImage();
    ASSERT_TRUE(TryBeginImageResize(viewport, { 180, 60 }));
    EndImageResize(viewport, { 180.2f, 60.1f });
    EXPECT_EQ(resizes.size(), 2u);
    // A drag onto the line below reports the drop range there, with the offset.
    selectImage();
    ASSERT_TRUE(TryBeginImageMove(viewport, { 100, 20 }));
    UpdateImageMove(viewport, { 37, 75 });
    EXPECT_TRUE(viewport.FImageMoveTargetValid);
    EndImageMove(viewport, { 37, 75 });
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].Node, 50u);
    EXPECT_TRUE(moves[0].Valid);
    EXPECT_EQ(moves[0].Target, Range(41, 3, 41, 3)) << moves[0].Target.StartNodeId << " " << moves[0].Target.StartTextOffset;
    EXPECT_FLOAT_EQ(moves[0].Dx, -63);
    EXPECT_FLOAT_EQ(moves[0].Dy, 55);
    EXPECT_FALSE(viewport.FImageMoveActive);
    // Over the image itself the drop is not valid; a press without a 1 px move reports nothing.
    selectImage();
    ASSERT_TRUE(TryBeginImageMove(viewport, { 100, 20 }));
    EndImageMove(viewport, { 130, 40 });
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FALSE(moves[1].Valid);
    selectImage();
    ASSERT_TRUE(TryBeginImageMove(viewport, { 100, 20 }));
    EndImageMove(viewport, { 100.5f, 20.5f });
    EXPECT_EQ(moves.size(), 2u);
    // Arrow keys nudge the selected image by 1 px, 10 px with Shift; without a move
    // handler they move the caret.
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Left, Qt::ShiftModifier));
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[2].Dx, -10);
    EXPECT_EQ(moves[2].Target, THtmlTextSourceRange {});
    viewport.FOnImageMove = nullptr;
    EXPECT_TRUE(Key(viewport.Canvas(), Qt::Key_Right, Qt::NoModifier));
    EXPECT_TRUE(IsTextSelectionCollapsed(viewport.FSelection));
}

TEST_F(ViewportEditingTest, AnObjectIsTakenByItsEdgeBandOrAnywhereWithCtrl)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    THtmlPaintItem box;
    box.Kind = mpiContainer;
    box.SourceNodeId = 60;
    box.Rect = { 100, 100, 300, 200 };
    viewport.FItems = { box };
    viewport.FOnResolveEditableObject = [](QObject*, uint64_t ASource, uint64_t& AObject) {
        AObject = ASource == 60 ? 600 : 0;
    };
    EXPECT_FALSE(TrySelectObjectAt(viewport, { 107, 150 }, false));
    EXPECT_EQ(viewport.FSelectedObjectNodeId, 0u);
    EXPECT_TRUE(TrySelectObjectAt(viewport, { 105, 150 }, false));
    EXPECT_EQ(viewport.FSelectedObjectNodeId, 600u);
    EXPECT_TRUE(TrySelectObjectAt(viewport, { 200, 150 }, true));
    uint64_t node = 0;
    TRectF bounds;
    ASSERT_TRUE(TryGetSelectedObject(viewport, node, bounds));
    EXPECT_EQ(node, 600u);
    EXPECT_EQ(bounds, box.Rect);
    // An object no paint item resolves to any more is dropped when asked for.
    viewport.FItems.clear();
    EXPECT_FALSE(TryGetSelectedObject(viewport, node, bounds));
    EXPECT_EQ(viewport.FSelectedObjectNodeId, 0u);
}

TEST_F(ViewportEditingTest, ASelectedImageGoesToTheClipboardAsPngOnlyUpTo16MiB)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    viewport.FSelectionTokens = ImageLine();
    viewport.FSelectionTokensValid = true;
    viewport.FSelection = Sel(1, 0, 1, 1);
    const std::string url = "https://img.example/a.png";
    std::string dataUrl, png;
    // Not decoded yet: nothing.
    EXPECT_FALSE(TryGetSelectedImageClipboardData(viewport, dataUrl, png));
    // A small image: PNG bytes and a data URL in 76-column lines.
    THtmlBitmap small = THtmlBitmap::Create(40, 30);
    small.Fill(0xFFCC2244);
    ASSERT_TRUE(AdmitImageBitmap(url, small, { 40, 30 }, true));
    ASSERT_TRUE(TryGetSelectedImageClipboardData(viewport, dataUrl, png));
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(dataUrl.rfind("data:image/png;base64,", 0), 0u);
    EXPECT_EQ(THtmlBitmap::Decode(png).Pixel(5, 5), 0xFFCC2244u);
    // Noise does not compress: an opaque 2400 x 2400 PNG of it (3 bytes a pixel) is
    // larger than 16 MiB.
    THtmlBitmap noise = THtmlBitmap::Create(2400, 2400);
    auto* image = static_cast<QImage*>(noise.NativeImage());
    uint32_t state = 12345;
    for (int y = 0; y < image->height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = state | 0xFF000000u;
        }
    }
    ASSERT_TRUE(AdmitImageBitmap(url, noise, { 2400, 2400 }, true));
    EXPECT_FALSE(TryGetSelectedImageClipboardData(viewport, dataUrl, png));
    EXPECT_TRUE(dataUrl.empty());
    EXPECT_TRUE(png.empty());
}

TEST(ViewportEditing, APngDataUrlBreaksItsBase64IntoLinesOf76)
{
    const std::string bytes(200, '\x7f');
    const std::string url = PngDataUrl(bytes);
    const std::string body = url.substr(std::string("data:image/png;base64,").size());
    // 200 bytes are 268 Base64 characters: lines of 76, 76, 76 and 40, with padding.
    ASSERT_EQ(body.size(), 268u + 3 * 2);
    EXPECT_EQ(body.substr(76, 2), "\r\n");
    EXPECT_EQ(body.substr(154, 2), "\r\n");
    EXPECT_EQ(body.substr(232, 2), "\r\n");
    EXPECT_EQ(body.back(), '=');
}

TEST_F(ViewportEditingTest, AHostRoutesKeysIntoTheViewerOnlyInEditableMode)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    UseTokens(viewport, Sel(0, 3, 0, 3));
    int sent = 0;
    viewport.FOnEditCommand = [&](QObject*, THtmlViewerEditAction AAction, const THtmlTextSourceRange&,
                                  const std::string&, bool& AAccepted) {
        EXPECT_EQ(AAction, heaInsertParagraph);
        ++sent;
        AAccepted = true;
    };
    uint16_t key = vkReturn;
    char16_t keyChar = 13;
    EXPECT_TRUE(DispatchTextInput(viewport, key, keyChar, 0));
    EXPECT_EQ(key, 0);
    EXPECT_EQ(sent, 1);
    THtmlViewerCanvasInput* input = nullptr;
    EXPECT_TRUE(TryGetTextInput(viewport, input));
    EXPECT_EQ(input, &viewport.Canvas()->Input());
    viewport.SetEditable(false);
    key = vkReturn;
    keyChar = 13;
    EXPECT_FALSE(DispatchTextInput(viewport, key, keyChar, 0));
    EXPECT_EQ(key, vkReturn);
    EXPECT_FALSE(ActivateTextInput(viewport));
    EXPECT_EQ(sent, 1);
}

TEST_F(ViewportEditingTest, EnterInsideAParagraphBuildsBothItemsAndPatchesTheTokens)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>First</p><p>Second</p></body></html>");
    const uint64_t first = viewport.FBlocks.at(0).Runs.at(0).SourceNodeId;
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, Range(first, 3, first, 3)));
    const uint64_t builds = viewport.FSelectionTokenBuildCount;
    const std::string fragment = "<html><body><p>" + Marked(first, "Fir") + "</p><p>" + Marked(902, "st")
        + "</p></body></html>";
    EXPECT_TRUE(TryApplyEditableStructuralFragment(
        viewport, Range(first, 3, first, 3), Range(902, 0, 902, 0), "<html><body><p>Fir</p><p>st</p><p>Second</p>"
        "</body></html>", fragment));
    ASSERT_EQ(viewport.FBlocks.size(), 3u);
    EXPECT_NE(viewport.FLastLoadTrace.find("delta=1 fragment=True snapshot=current"), std::string::npos);
    // The two halves' tokens take the paragraph's place; none is collected again.
    EXPECT_EQ(viewport.FSelectionTokenBuildCount, builds);
    ASSERT_EQ(viewport.FSelectionTokens.size(), 3u);
    EXPECT_EQ(viewport.FSelectionTokens[0].Text, "Fir");
    EXPECT_EQ(viewport.FSelectionTokens[1].Text, "st");
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 1, 0 }));
    // The whole-document variant is refused for a document with embedded styles.
    viewport.FEmbeddedStylesText = "<style data-htmlviewer-embedded-styles=\"1\">p{}</style>";
    const uint64_t st = viewport.FBlocks[1].Runs.at(0).SourceNodeId;
    EXPECT_FALSE(TryApplyEditableStructuralUpdate(
        viewport, Range(st, 2, st, 2), Range(st, 2, st, 2), "<html><body><p>Fir</p><p>st!</p><p>Second</p></body></html>"));
}

TEST_F(ViewportEditingTest, EnterAtTheEndOfACellsTextAddsAPlaceholderForTheCaretsNode)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><table><tr><td>abcdef</td><td>x</td></tr></table></body></html>");
    int32_t row = -1;
    for (size_t b = 0; b < viewport.FBlocks.size(); ++b) {
        if (viewport.FBlocks[b].Kind == mlbTableRow)
            row = static_cast<int32_t>(b);
    }
    ASSERT_GE(row, 0);
    const uint64_t cell = viewport.FBlocks[static_cast<size_t>(row)].Table().CellItems.at(0).Runs.at(0).SourceNodeId;
    // The editor's new layout of the cell does not show the empty line yet.
    TryApplyEditableTableStructure(viewport, Range(cell, 6, cell, 6), Range(778, 0, 778, 0), "<p>updated</p>",
        "<table><tr><td>" + Marked(cell, "abcdef") + "</td><td>x</td></tr></table>");
    // The new rows keep the table's margins (laid out alone they took the body's): the
    // grown row is laid out in place, where the table stood.
    EXPECT_TRUE(viewport.FLastLayoutUsedPartialUpdate) << viewport.FLastPartialLayoutRejectReason;
    for (const THtmlPaintItem& item : viewport.FItems) {
        if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
            EXPECT_FLOAT_EQ(item.Rect.Top, 8);
        }
    }
    const std::vector<THtmlLayoutRun>& runs = viewport.FBlocks[static_cast<size_t>(row)].Table().CellItems.at(0).Runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Text, "abcdef\xE2\x80\xA9");
    EXPECT_EQ(runs[0].SourceNodeId, cell);
    EXPECT_EQ(runs[0].SourceTextLength, 6);
    EXPECT_TRUE(runs[0].PreserveLineBreaks);
    EXPECT_EQ(runs[1].Text, "\xC2\xA0");
    EXPECT_TRUE(runs[1].IsEditorPlaceholder);
    EXPECT_EQ(runs[1].SourceNodeId, 778u);
    EXPECT_EQ(runs[1].SourceTextLength, 1);
}
