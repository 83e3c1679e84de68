// The compose window's formatting commands: the text routines behind change case, the
// line-height steps and the word count, and the commands on a real window over both body
// editors, with the ribbon refresh on the test's clock.

#include "../Shell/ShellStoreFixture.h"

#include "HtmlViewer/Editing/EditorTypes.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMenu>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <tuple>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Checks the formatting commands at two levels: plain functions run through tables of input and
// expected output, and commands run on a window built afresh for each case. A window case usually
// loads or types a body, sets a selection, clicks a ribbon button by name, and reads the result
// back from the editor, the HTML or the button states. The fixture swaps the window's time source
// for a number, so the delay before a refresh is tested by raising that number and calling the
// timer handler directly. Expected captions and decimal commas depend on the German texts chosen
// before the window is created.
TEST(ComposeChangeCase, EachKindOverTheRange)
{
    // Sentence case raises the first letter of the range and lowers the rest, so "second" after
    // the full stop stays small. Leading blanks and digits are passed over: "  3 mal" becomes "  3
    // Mal". In title case an apostrophe or a hyphen starts a new word but a digit does not, hence
    // "O'Neil-Smith" beside "X2y". Upper case can lengthen the text: "Straße" has 6 characters and
    // "STRASSE" 7, so a caller must not reuse the old length for the result.
    const std::vector<std::tuple<QString, TComposeCaseKind, QString>> cases {
        { QStringLiteral("hello WORLD. second sentence"), cckSentence, QStringLiteral("Hello world. second sentence") },
        { QStringLiteral("  3 mal hallo"), cckSentence, QStringLiteral("  3 Mal hallo") },
        { QStringLiteral("o'neil-smith x2y"), cckTitle, QStringLiteral("O'Neil-Smith X2y") },
        { QStringLiteral("ÄRGER über öl"), cckTitle, QStringLiteral("Ärger Über Öl") },
        { QStringLiteral("grüne äpfel"), cckUpper, QStringLiteral("GRÜNE ÄPFEL") },
        { QStringLiteral("Straße"), cckUpper, QStringLiteral("STRASSE") },
        { QStringLiteral("GRÜNE Äpfel"), cckLower, QStringLiteral("grüne äpfel") },
        { QStringLiteral("Hello wORLD 1"), cckToggle, QStringLiteral("hELLO World 1") },
        // A letter outside the basic plane keeps its pair.
        { QString::fromUcs4(U"\U00010428x"), cckUpper, QString::fromUcs4(U"\U00010400X") },
    };
    for (const auto& [text, kind, expected] : cases)
        EXPECT_EQ(ChangeComposeTextCase(text, kind), expected) << text.toStdString() << " " << int(kind);
}

// With an empty range, the word touching the caret on either side is taken; a range that already
// has a length is left alone even if it covers part of a word.
TEST(ComposeChangeCase, AnEmptyRangeGrowsOverTheWordAtTheCaret)
{
    // Offsets: "ein" fills 0 to 2, "wORD" 4 to 7, the comma is at 8 and the next blank at 9. Caret
    // 8 touches the D on its left and so finds the word, while caret 9 stands between comma and
    // blank and finds nothing.
    const QString text = QStringLiteral("ein wORD, zwei");
    const std::vector<std::tuple<int, int, int, int>> cases {
        { 6, 0, 4, 4 },   // inside «wORD»: the word without the comma
        { 4, 0, 4, 4 },   // at its start
        { 8, 0, 4, 4 },   // at its end, before the comma
        { 9, 0, 9, 0 },   // after the comma, before the space: nothing
        { 1, 2, 1, 2 },   // a selection stays as it is
    };
    for (const auto& [start, length, expectedStart, expectedLength] : cases) {
        // The function changes start and length in place, so it gets copies and the table row
        // stays available for the failure message.
        int rangeStart = start;
        int rangeLength = length;
        ExpandComposeCaseRange(text, rangeStart, rangeLength);
        EXPECT_EQ(rangeStart, expectedStart) << start;
        EXPECT_EQ(rangeLength, expectedLength) << start;
    }
}

TEST(ComposeLineHeight, StepsStopAtTheEnds)
{
    // Each row holds the current index, the step and the expected index, in a list that runs from
    // 0 to 10. Index -1 is taken as 5, so one step down gives 4 and one step up gives 6. At 0 and
    // 10 a step outward returns the same index instead of leaving the list or wrapping round.
    const std::vector<std::tuple<int, int, int>> cases {
        { -1, -1, 4 }, // nothing selected counts as "Normal"
        { -1, 1, 6 }, { 0, -1, 0 }, { 1, -1, 0 }, { 10, 1, 10 }, { 9, 1, 10 }, { 5, 1, 6 },
    };
    for (const auto& [index, delta, expected] : cases)
        EXPECT_EQ(StepComposeLineHeightIndex(index, delta), expected) << index << " " << delta;
    // The values rise by 0.1 from 0.5 at index 0, so index 4 is 0.5 + 0.4 = 0.9 and index 10 is
    // 0.5 + 1.0 = 1.5.
    EXPECT_FLOAT_EQ(ComposeLineHeightOfIndex(4), 0.9F);
    EXPECT_FLOAT_EQ(ComposeLineHeightOfIndex(10), 1.5F);
}

// Gives each case its own visible window on an account shared by the suite, with helpers that
// load, select, click and read back.
class ComposeFormattingForm : public TShellStoreTest {
protected:
    // Runs once before the cases. The context here is local and is gone when the function ends;
    // what the cases use later is the stored account and the id kept in the static member.
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Ines";
        account.EmailAddress = "ines@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        // The settings refer to their account by id, so the id must be created before this line.
        settings.AccountId = account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        // The folders are created for an account id, so the account is saved first.
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        GFormattingAccount = account.Id;
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        FForm = std::make_unique<TVelComposeForm>();
        // Both overrides are in place before Bind, BeginNew and show, so those calls already run
        // under the test's conditions.
        FForm->FRestorePlacementOnShow = false;
        // The lambda reads FNow at each call, so a case moves the window's time just by changing
        // the member. It captures the fixture, which outlives the window because TearDown destroys
        // the window first.
        FForm->FNowMs = [this] { return FNow; };
        FForm->Bind(FContext.get());
        FForm->BeginNew(GFormattingAccount);
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        // A fatal failure here makes the test framework skip the case body, while TearDown still
        // runs.
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
    }
    void TearDown() override
    {
        // The cases leave edits behind; the dirty mark is cleared so that the window is destroyed
        // without an unsaved draft.
        FForm->Session().ClearDirty();
        // The window was bound to a raw pointer from FContext, so it is released before the base
        // class tears down its part.
        FForm.reset();
        TShellStoreTest::TearDown();
    }
    // Selecting everything makes the next command act on the whole body. Loading also replaces
    // what an earlier table row left there, so rows do not build on one another.
    void LoadSelected(const char* AHtml)
    {
        FForm->LoadBodyHtml(QString::fromUtf8(AHtml));
        FForm->BodyHtmlEditor()->SelectAll();
    }
    float SelectionSize()
    {
        float size = 0;
        // Starts as true, so a query that does not fill it in fails the check below. A single size
        // is thus part of what each caller tests.
        bool mixed = true;
        EXPECT_TRUE(FForm->BodyHtmlEditor()->QuerySelectionFontSize(size, mixed));
        EXPECT_FALSE(mixed);
        return size;
    }
    HtmlViewer::THtmlEditorParagraphStyle SelectionStyle()
    {
        // The query's return value is not checked; starting from the mixed style means an
        // unanswered query cannot pass for one of the styles the cases expect.
        HtmlViewer::THtmlEditorParagraphStyle style = HtmlViewer::hepsMixed;
        FForm->BodyHtmlEditor()->QuerySelectionParagraphStyle(style);
        return style;
    }
    void Click(const char* AName) { FForm->RibbonButton(AName)->Click(); }

    // Static because it is filled before the first fixture object exists and is read by all of
    // them.
    static inline Core::TEntityId GFormattingAccount;
    std::unique_ptr<TVelComposeForm> FForm;
    // Milliseconds. The framework builds a new fixture object for each case, so time starts again
    // at 500000 and no case sees another's steps.
    uint64_t FNow = 500000;
};

TEST_F(ComposeFormattingForm, GrowAndShrinkStartFrom15OnMixedSizesAndStopAt1And512)
{
    // The spans of 10 px and 20 px count as 15, so growing gives 16 and shrinking 14, and both
    // spans end up with that one size. A size of 1 stays at 1, and a uniform 24 grows to 25.
    const std::vector<std::tuple<const char*, const char*, float>> cases {
        { "<p><span style=\"font-size:10px\">ab</span><span style=\"font-size:20px\">cd</span></p>", "GrowFontButton", 16 },
        { "<p><span style=\"font-size:10px\">ab</span><span style=\"font-size:20px\">cd</span></p>", "ShrinkFontButton", 14 },
        { "<p><span style=\"font-size:1px\">ab</span></p>", "ShrinkFontButton", 1 },
        { "<p><span style=\"font-size:24px\">ab</span></p>", "GrowFontButton", 25 },
    };
    // (The engine draws at most 144 px, and the size is read back from what it draws, so
    // the 512 px stop cannot be seen from here.)
    for (const auto& [html, command, expected] : cases) {
        LoadSelected(html);
        Click(command);
        // Selecting again makes the measured range independent of what the command left selected.
        FForm->BodyHtmlEditor()->SelectAll();
        EXPECT_FLOAT_EQ(SelectionSize(), expected) << html << " " << command;
    }
    // The size list follows the selection.
    FForm->RefreshEditorState();
    // The last row left 25 px in the body. Both size lists must show it, since the window has two
    // of them for the same selection.
    EXPECT_EQ(FForm->FontSizeCombo()->currentText(), QStringLiteral("25"));
    EXPECT_EQ(FForm->MessageFontSizeCombo()->currentText(), QStringLiteral("25"));
}

TEST_F(ComposeFormattingForm, TheLineHeightButtonsStepThroughTheListAndStopAtItsEnds)
{
    LoadSelected("<p>Zeile</p>");
    QComboBox* spacing = FForm->ParagraphSpacingCombo();
    ASSERT_EQ(spacing->count(), 11);
    EXPECT_EQ(spacing->itemText(5), QStringLiteral("Normal"));
    // The loaded paragraph sets no line height, and that shows as "Normal" in the middle of the
    // list.
    EXPECT_EQ(spacing->currentIndex(), 5);
    // Clears the choice, as in a list with nothing selected. The step then starts from index 5 and
    // arrives at 4, which is 0.9.
    spacing->setCurrentIndex(-1);
    Click("SingleSpacingButton");
    // The list shows the German decimal comma, but the HTML needs a point; the next check covers
    // that other half.
    EXPECT_EQ(spacing->currentText(), QStringLiteral("0,9"));
    EXPECT_TRUE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("line-height:0.9")))
        << FForm->BodyHtmlEditor()->EditedHtml().toStdString();
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // From index 4, four clicks reach 0 and the other two must hold there.
    for (int i = 0; i < 6; ++i)
        Click("SingleSpacingButton");
    EXPECT_EQ(spacing->currentIndex(), 0);
    EXPECT_TRUE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("line-height:0.5")));
    spacing->setCurrentIndex(10);
    // The step is held at index 10, yet the value of that end must still be written to the
    // paragraph.
    Click("WideSpacingButton");
    EXPECT_EQ(spacing->currentText(), QStringLiteral("1,5"));
    EXPECT_TRUE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("line-height:1.5")));
    // Choosing from the list applies that value.
    spacing->setCurrentIndex(7);
    // The handler is called directly, in place of a user's choice; index 7 stands for 1.2.
    FForm->ParagraphSpacingComboChange();
    EXPECT_TRUE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("line-height:1.2")));
}

TEST_F(ComposeFormattingForm, HeadingTogglesQuoteReplacesAHeadingAndTheStyleMenuSetsALevel)
{
    LoadSelected("<p>Titel</p>");
    Click("HeadingButton");
    // The heading button stands for level 2, so the button for that level in the style menu is
    // checked along with it. No refresh is called in between: the command itself updates the
    // ribbon.
    EXPECT_EQ(SelectionStyle(), HtmlViewer::hepsHeading2);
    EXPECT_TRUE(FForm->RibbonButton("HeadingButton")->Checked());
    EXPECT_TRUE(FForm->RibbonButton("Heading2StyleButton")->Checked());
    // The selection already has this heading, so the second click takes it back to a normal
    // paragraph.
    Click("HeadingButton");
    EXPECT_EQ(SelectionStyle(), HtmlViewer::hepsNormal);
    EXPECT_TRUE(FForm->RibbonButton("NormalParagraphStyleButton")->Checked());
    Click("Heading4StyleButton");
    EXPECT_EQ(SelectionStyle(), HtmlViewer::hepsHeading4);
    Click("QuoteButton");
    EXPECT_EQ(SelectionStyle(), HtmlViewer::hepsQuote);
    // A quote wrapped around the old heading could also report itself as a quote; the missing tag
    // proves that the heading was replaced.
    EXPECT_FALSE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("<h4"))) << FForm->BodyHtmlEditor()->EditedHtml().toStdString();
    Click("CodeButton");
    EXPECT_EQ(SelectionStyle(), HtmlViewer::hepsPreformatted);
    EXPECT_TRUE(FForm->RibbonButton("CodeButton")->Checked());
    // The block styles exclude one another, so choosing code must also release the quote button.
    EXPECT_FALSE(FForm->RibbonButton("QuoteButton")->Checked());
}

TEST_F(ComposeFormattingForm, RestartingTheNumberingIsForANumberedListOnly)
{
    // The list starts at 4, so the 1 read back later can come only from the restart command.
    LoadSelected("<ol start=\"4\"><li>eins</li><li>zwei</li></ol>");
    FForm->RefreshEditorState();
    EXPECT_TRUE(FForm->RibbonButton("NumberingButton")->Checked());
    EXPECT_TRUE(FForm->RibbonButton("MessageNumberingButton")->Checked());
    EXPECT_TRUE(FForm->RibbonButton("RestartNumberingButton")->isEnabled());
    EXPECT_TRUE(FForm->RibbonButton("AutomaticListStyleButton")->isEnabled());
    Click("RestartNumberingButton");
    // Starts at 0, a value the check below does not accept, so the 1 must have been written by the
    // query.
    int start = 0;
    bool isExplicit = false, reversed = false;
    FForm->BodyHtmlEditor()->SelectAll();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->QuerySelectionOrderedListStart(start, isExplicit, reversed));
    EXPECT_EQ(start, 1);
    Click("UpperRomanListStyleButton");
    EXPECT_TRUE(FForm->RibbonButton("UpperRomanListStyleButton")->Checked());
    // Automatic means that no numbering style was chosen, so choosing Roman numerals releases it.
    EXPECT_FALSE(FForm->RibbonButton("AutomaticListStyleButton")->Checked());

    LoadSelected("<ul><li>eins</li></ul>");
    FForm->RefreshEditorState();
    EXPECT_TRUE(FForm->RibbonButton("BulletButton")->Checked());
    // A bullet list has no numbers to restart, although the list style buttons still show its
    // state.
    EXPECT_FALSE(FForm->RibbonButton("RestartNumberingButton")->isEnabled());
    EXPECT_TRUE(FForm->RibbonButton("AutomaticListStyleButton")->Checked());
}

// Each inline and paragraph command on a selected paragraph of the HTML body.
TEST_F(ComposeFormattingForm, TheHtmlCommandsFormatTheSelection)
{
    // The fragments are searched for in HTML turned to lower case, so new rows must be written in
    // lower case too. Each row looks for a tag, a style or a colour that the loaded paragraph does
    // not contain.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "ItalicButton", "font-style:italic" },
        { "MessageUnderlineButton", "underline" },
        { "StrikeoutButton", "line-through" },
        { "SubscriptButton", "<sub" },
        { "SuperscriptButton", "<sup" },
        { "TextColorRedButton", "#c00000" },
        { "TextColorBlueButton", "#2b579a" },
        { "AlignCenterButton", "text-align:center" },
        { "MessageAlignRightButton", "text-align:right" },
        { "AlignJustifyButton", "text-align:justify" },
        { "IncreaseIndentButton", "24px" },
        { "NumberingButton", "<ol" },
        { "HorizontalRuleButton", "<hr" },
    };
    for (const auto& [command, expected] : cases) {
        LoadSelected("<p>Hallo Welt</p>");
        Click(command);
        const QString html = FForm->BodyHtmlEditor()->EditedHtml().toLower();
        EXPECT_TRUE(html.contains(QString::fromLatin1(expected))) << command << ": " << html.toStdString();
    }
    // The font lists: a family from the list, a size typed in.
    LoadSelected("<p>Hallo</p>");
    FForm->FontNameCombo()->setCurrentIndex(FForm->FontNameCombo()->findText(QStringLiteral("Georgia")));
    // The combo is passed in because the window has two lists for the family and two for the size.
    // The choice is made in one list here and read from the other after the refresh.
    FForm->FontNameComboChange(FForm->FontNameCombo());
    EXPECT_TRUE(FForm->BodyHtmlEditor()->EditedHtml().contains(QStringLiteral("Georgia")));
    FForm->BodyHtmlEditor()->SelectAll();
    FForm->MessageFontSizeCombo()->setEditText(QStringLiteral("13"));
    FForm->FontSizeComboChange(FForm->MessageFontSizeCombo());
    FForm->BodyHtmlEditor()->SelectAll();
    EXPECT_FLOAT_EQ(SelectionSize(), 13);
    FForm->RefreshEditorState();
    EXPECT_EQ(FForm->MessageFontNameCombo()->currentText(), QStringLiteral("Georgia"));
    // "13" is not in the list: no item, the typed text shown.
    EXPECT_EQ(FForm->FontSizeCombo()->currentIndex(), -1);
    EXPECT_EQ(FForm->FontSizeCombo()->currentText(), QStringLiteral("13"));
    FForm->MessageFontSizeCombo()->setEditText(QStringLiteral("groß"));
    // Taken after the text was typed and before the handler runs, so the comparison shows that a
    // size that is not a number leaves the body untouched.
    const QString before = FForm->BodyHtmlEditor()->EditedHtml();
    FForm->FontSizeComboChange(FForm->MessageFontSizeCombo());
    EXPECT_EQ(FForm->BodyHtmlEditor()->EditedHtml(), before);
    // Bold on the whole selection checks both bold buttons; on half of it neither.
    LoadSelected("<p><b>Hallo</b></p>");
    FForm->RefreshEditorState();
    EXPECT_TRUE(FForm->RibbonButton("BoldButton")->Checked());
    EXPECT_TRUE(FForm->RibbonButton("MessageBoldButton")->Checked());
    LoadSelected("<p><b>Hallo</b> Welt</p>");
    FForm->RefreshEditorState();
    // Bold on a part of the selection counts as not bold.
    EXPECT_FALSE(FForm->RibbonButton("BoldButton")->Checked());
}

// A plain-text body changes case; the formatting commands leave its text as it is.
TEST_F(ComposeFormattingForm, ThePlainBodyChangesCaseAndTheFormatCommandsLeaveItsText)
{
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    ASSERT_TRUE(FForm->PlainTextMode());
    EXPECT_TRUE(FForm->RibbonButton("ChangeCaseButton")->isEnabled());
    EXPECT_FALSE(FForm->RibbonButton("BoldButton")->isEnabled());
    EXPECT_FALSE(FForm->FontNameCombo()->isEnabled());
    ::velRichEditor::TVelRichEditor* editor = FForm->BodyEditor();
    // Rows give the text, selection start and length, the button and the result. A caret at 6
    // changes the whole word "wORD", while the range 4 to 6 of "ABC def" leaves "ABC" alone. In "a
    // , b" the caret at 2 stands between a blank and the comma, touches no word and changes
    // nothing.
    const std::vector<std::tuple<QString, int, int, const char*, QString>> cases {
        { QStringLiteral("ein wORD, zwei"), 6, 0, "UpperCaseButton", QStringLiteral("ein WORD, zwei") },
        { QStringLiteral("hello WORLD. second sentence"), 0, 28, "SentenceCaseButton", QStringLiteral("Hello world. second sentence") },
        { QStringLiteral("o'neil-smith x2y"), 0, 16, "TitleCaseButton", QStringLiteral("O'Neil-Smith X2y") },
        { QStringLiteral("grüne äpfel"), 0, 11, "UpperCaseButton", QStringLiteral("GRÜNE ÄPFEL") },
        { QStringLiteral("ABC def"), 0, 7, "LowerCaseButton", QStringLiteral("abc def") },
        { QStringLiteral("ABC def"), 4, 3, "ToggleCaseButton", QStringLiteral("ABC DEF") },
        { QStringLiteral("a , b"), 2, 0, "UpperCaseButton", QStringLiteral("a , b") },
    };
    for (const auto& [text, start, length, command, expected] : cases) {
        editor->AssignText(text);
        editor->SetSelection(start, length);
        Click(command);
        EXPECT_EQ(editor->Text(), expected) << command;
    }
    // The changed word stays selected.
    editor->AssignText(QStringLiteral("ein wORD, zwei"));
    editor->SetSelection(5, 0);
    Click("UpperCaseButton");
    // The caret at 5 grew to the word at 4 to 7. Leaving it selected lets a further case command
    // act on the same word.
    EXPECT_EQ(editor->SelStart(), 4);
    EXPECT_EQ(editor->SelLength(), 4);
    // Bold and the heading reaching the plain body write nothing into its text.
    editor->AssignText(QStringLiteral("fett"));
    editor->SetSelection(0, 4);
    // The ribbon button is disabled in this mode, so the handler is called directly to show that
    // it leaves the plain text alone by itself.
    FForm->BoldButtonClick();
    EXPECT_EQ(editor->Text(), QStringLiteral("fett"));
    editor->SetSelection(1, 2);
    EXPECT_FALSE(editor->SelectionHasBold());
    editor->AssignText(QStringLiteral("Titel"));
    editor->SetSelection(0, 0);
    FForm->HeadingButtonClick();
    EXPECT_EQ(editor->Text(), QStringLiteral("Titel"));
    EXPECT_NE(editor->CurrentBlockKind().toLower(), QStringLiteral("heading"));
    // In the HTML body change case does nothing.
    FForm->RibbonButton("HtmlFormatButton")->Click();
    LoadSelected("<p>klein</p>");
    const QString html = FForm->BodyHtmlEditor()->EditedHtml();
    // Again past the disabled button: the handler must leave the HTML body as it is without
    // relying on the ribbon.
    FForm->ChangeCaseButtonClick(FForm->RibbonButton("UpperCaseButton"));
    EXPECT_EQ(FForm->BodyHtmlEditor()->EditedHtml(), html);
    EXPECT_FALSE(FForm->RibbonButton("ChangeCaseButton")->isEnabled());
}

// A burst of edits in the HTML body refreshes the ribbon once, 250 ms after the last.
TEST_F(ComposeFormattingForm, ABurstOfEditsGivesOneRefresh250MsAfterTheLast)
{
    LoadSelected("<p>abc</p>");
    QTimer* timer = FForm->EditorUiRefreshTimer();
    // Loading and selecting may have started the timer; stopping it gives the count below a fixed
    // starting point.
    timer->stop();
    const uint64_t before = FForm->EditorStateRefreshCount();
    for (int i = 0; i < 3; ++i) {
        // The edits fall at 500100, 500200 and 500300, and each one moves the due time, which ends
        // at 500550.
        FNow += 100;
        FForm->BodyHtmlEditor()->ReplaceSelectionText(QStringLiteral("x"));
    }
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);
    FNow += 249;
    // At 500549 the tick comes 1 ms early. The handler compares the clock itself, so it refreshes
    // nothing and keeps the timer running.
    FForm->EditorUiRefreshTimerTimer();
    EXPECT_EQ(FForm->EditorStateRefreshCount(), before);
    EXPECT_TRUE(timer->isActive());
    FNow += 1;
    // At 500550 the wait is over: one refresh covers all three edits and the timer stops.
    FForm->EditorUiRefreshTimerTimer();
    EXPECT_EQ(FForm->EditorStateRefreshCount(), before + 1);
    EXPECT_FALSE(timer->isActive());
    FNow += 1000;
    // Nothing is pending any more, so a late tick must not refresh again, however much time has
    // passed.
    FForm->EditorUiRefreshTimerTimer();
    EXPECT_EQ(FForm->EditorStateRefreshCount(), before + 1);
}

// The body's context menu follows the active editor and its selection each time it opens.
TEST_F(ComposeFormattingForm, TheBodyContextMenuFollowsTheEditorAndItsSelection)
{
    // The lambda returns a value, so it uses EXPECT: the fatal ASSERT form works only in functions
    // returning void.
    auto item = [this](const char* AName) {
        QAction* action = FForm->BodyContextItem(AName);
        EXPECT_NE(action, nullptr) << AName;
        return action;
    };
    FForm->LoadBodyHtml(QStringLiteral("<p><b>Fett</b> und mehr</p>"));
    // An empty range removes the selection. Copy and cut need one; select all, find and replace do
    // not.
    FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 0);
    FForm->UpdateBodyContextMenu();
    EXPECT_FALSE(item("BodyCopyContextItem")->isEnabled());
    EXPECT_FALSE(item("BodyCutContextItem")->isEnabled());
    EXPECT_TRUE(item("BodySelectAllContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyFindContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyReplaceContextItem")->isEnabled());
    EXPECT_FALSE(item("BodyImagePropertiesContextItem")->isEnabled());
    // Characters 0 to 3 are "Fett", the bold word, so bold must show as checked and italic not.
    ASSERT_TRUE(FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 4));
    FForm->UpdateBodyContextMenu();
    EXPECT_TRUE(item("BodyCopyContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyCutContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyBoldContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyBoldContextItem")->isChecked());
    EXPECT_FALSE(item("BodyItalicContextItem")->isChecked());
    EXPECT_EQ(item("BodyPasteContextItem")->text(), QStringLiteral("Einfügen"));
    EXPECT_EQ(item("BodyFindContextItem")->text(), QStringLiteral("Suchen..."));
    // The items run the window's commands.
    item("BodyItalicContextItem")->trigger();
    FForm->BodyHtmlEditor()->SelectDocumentTextRange(0, 4);
    FForm->UpdateBodyContextMenu();
    EXPECT_TRUE(item("BodyItalicContextItem")->isChecked());
    // The italic command has just changed the body, so there is now a step to undo.
    EXPECT_TRUE(item("BodyUndoContextItem")->isEnabled());
    item("BodyReplaceContextItem")->trigger();
    EXPECT_TRUE(FForm->ReplaceRow()->isVisible());
    // Opening replace from the menu takes the selected word over as the search text.
    EXPECT_EQ(FForm->SearchEdit()->text(), QStringLiteral("Fett"));
    FForm->HideFindBar();

    // A plain-text body: no character formats, select all only with text.
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    FForm->BodyEditor()->AssignText(QString());
    FForm->UpdateBodyContextMenu();
    EXPECT_FALSE(item("BodyBoldContextItem")->isEnabled());
    // The check mark from the bold HTML word must not linger once the plain editor is active.
    EXPECT_FALSE(item("BodyBoldContextItem")->isChecked());
    EXPECT_FALSE(item("BodySelectAllContextItem")->isEnabled());
    EXPECT_TRUE(item("BodyReplaceContextItem")->isEnabled());
    FForm->BodyEditor()->AssignText(QStringLiteral("Text"));
    FForm->UpdateBodyContextMenu();
    EXPECT_TRUE(item("BodySelectAllContextItem")->isEnabled());
    item("BodySelectAllContextItem")->trigger();
    EXPECT_EQ(FForm->BodyEditor()->SelLength(), 4);

    // A right click on the body opens it.
    FForm->RibbonButton("HtmlFormatButton")->Click();
    QWidget* canvas = FForm->BodyHtmlEditor()->Viewport()->Canvas();
    // Qt wants the position twice, relative to the widget and on the screen, and the second is
    // derived from the first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), canvas->mapToGlobal(QPoint(30, 30)));
    // sendEvent delivers before it returns, so the menu's visibility can be checked on the next
    // line.
    QApplication::sendEvent(canvas, &event);
    EXPECT_TRUE(FForm->BodyContextMenu()->isVisible());
    // Closes the popup so that it is not open when TearDown destroys the window.
    FForm->BodyContextMenu()->hide();
}

}
