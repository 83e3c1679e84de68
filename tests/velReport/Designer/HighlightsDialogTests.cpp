// The conditional formatting dialog: its logic without a window (rules, selection,
// commands, storing, the check before accepting) and the window over it driven with Qt
// Test offscreen (the shared dialog frame's accepting, cancelling, Escape, Enter, the title
// bar, several dialogs at once and cancelling the dialogs of one report).

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/HighlightsForm.h"
#include "velReport/Document/Report.h"

#include "Core/Localization.h"

#include <gtest/gtest.h>

#include <deque>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// Uses the same writer as the editor's result, so a case can compare whole strings. The conditions
// keep their order, an empty string gives a rule with a blank condition, and the rest stays as
// VrNewHighlight sets it.
std::string HighlightRulesJson(const std::vector<std::string>& AConditions)
{
    std::vector<TvrHighlight> rules;
    for (const std::string& condition : AConditions)
        rules.push_back(VrNewHighlight(condition));
    return VrHighlightsToJson(rules);
}

// Calls is a count rather than a flag, so a case can tell a dialog that has not reported (0) from
// one that reported once (1) or twice (2).
struct THighlightsOutcome {
    int Calls = 0;
    bool Accepted = false;
    std::string Rules;
};

class HighlightsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void TearDown() override
    {
        // Nothing stays open for the next case.
        TvrFormulaForm::CancelFor(&Report);
        TvrDialogForm::CancelFor(&Report);
        // Closed forms wait for a deferred delete, and no event loop runs between the cases to
        // carry it out. Sending it here frees them while Report still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Outcomes live as long as the case, so a dialog cancelled in TearDown reports safely.
    THighlightsOutcome& NewOutcome() { return Outcomes.emplace_back(); }
    // The callback keeps a reference to AOutcome, so the outcome must outlive the form. Pass one
    // from NewOutcome and not a local of the case, because a dialog left open reports as late as
    // TearDown.
    TvrHighlightsForm* Open(const std::string& AJson, THighlightsOutcome& AOutcome, const std::string& ATitle = "text_1")
    {
        return TvrHighlightsForm::Edit(&Report, ATitle, AJson, [&AOutcome](bool AAccepted, const std::string& ARules) {
            ++AOutcome.Calls;
            AOutcome.Accepted = AAccepted;
            AOutcome.Rules = ARules;
        });
    }

    TvrReport Report;
    // A deque, because emplace_back leaves references to its elements valid. In a vector the
    // second NewOutcome could move the first outcome away while a callback still refers to it.
    std::deque<THighlightsOutcome> Outcomes;
};

} // namespace

TEST(HighlightsEditorLogic, RuleCommandsKeepTheSelectionInReach)
{
    TvrHighlightsEditor editor(HighlightRulesJson({"A > 1", "B > 2", "C > 3"}));
    EXPECT_EQ(editor.Selected(), 0);
    editor.MoveUp();
    EXPECT_EQ(editor.Rules()[0].Condition, "A > 1");
    EXPECT_EQ(editor.Selected(), 0);
    editor.SelectRule(2);
    editor.MoveDown();
    EXPECT_EQ(editor.Rules()[2].Condition, "C > 3");
    // "C > 3" goes from index 2 to 1 and the selection goes with it, so Selected is 1 and the same
    // rule stays under the editors.
    editor.MoveUp();
    EXPECT_EQ(editor.ListEntries(), (std::vector<std::string> {"A > 1", "C > 3", "B > 2"}));
    EXPECT_EQ(editor.Selected(), 1);
    editor.SelectRule(2);
    // With index 2 gone the selection falls back to 1, the new last rule. Deleting index 0 later
    // keeps 0, because the next rule moves up into it, and the empty list gives -1.
    editor.DeleteRule();
    EXPECT_EQ(editor.Selected(), 1);
    editor.SelectRule(0);
    editor.DeleteRule();
    EXPECT_EQ(editor.Selected(), 0);
    editor.DeleteRule();
    EXPECT_EQ(editor.Selected(), -1);
    EXPECT_FALSE(editor.EditorsEnabled());
    EXPECT_EQ(editor.ResultJson(), "");
    editor.AddRule("  ");
    EXPECT_EQ(editor.ListEntries(), (std::vector<std::string> {"(ohne Bedingung)"}));
    EXPECT_EQ(editor.Selected(), 0);
}

TEST(HighlightsEditorLogic, StoringTrimsTheConditionAndAFontStyleSetsTheFont)
{
    TvrHighlightsEditor editor(HighlightRulesJson({"A > 1"}));
    TvrHighlightEditors values = editor.Editors();
    values.Condition = "  Betrag < 0 ";
    values.Italic = true;
    // The second argument tells which editor changed. Italic just ticked switches SetFont on, and
    // the returned values carry that correction back, so the caller can bring its own check box in
    // line.
    const TvrHighlightEditors stored = editor.Store(values, heItalic);
    EXPECT_TRUE(stored.SetFont);
    EXPECT_EQ(editor.Rules()[0].Condition, "Betrag < 0");
    EXPECT_TRUE(editor.Rules()[0].SetFont);
    EXPECT_TRUE(editor.Rules()[0].Italic);
    // Unticking the font itself stays unticked.
    values = editor.Editors();
    values.SetFont = false;
    // Italic is still true in these values, yet SetFont stays false: the changed editor decides,
    // not the state of the styles. Otherwise the font could not be unticked while a style is set.
    EXPECT_FALSE(editor.Store(values, heFont).SetFont);
    // Without a selection nothing is stored.
    editor.SelectRule(-1);
    values.Condition = "X";
    editor.Store(values, heCondition);
    EXPECT_EQ(editor.Rules()[0].Condition, "Betrag < 0");
}

TEST(HighlightsEditorLogic, TheFirstBlankConditionIsSelectedAndNamed)
{
    // A single space counts as blank just like the empty string. Indices 1 and 2 both fail, the
    // first of them is selected, and the message counts from one, so index 1 reads "Regel 2".
    TvrHighlightsEditor editor(HighlightRulesJson({"A > 1", " ", ""}));
    EXPECT_FALSE(editor.Validate());
    EXPECT_EQ(editor.Selected(), 1);
    EXPECT_EQ(editor.Message(), "Regel 2: bitte eine Bedingung angeben.");
    // The empty string is valid input and means no rules. It passes the check and comes back as
    // the empty string, not as an empty JSON array.
    TvrHighlightsEditor none("");
    EXPECT_TRUE(none.Validate());
    EXPECT_EQ(none.ResultJson(), "");
}

TEST(HighlightsEditorLogic, RulesRoundTripThroughTheirJson)
{
    TvrHighlight rule = VrNewHighlight("Kunden.Umsatz < 0");
    rule.SetColor = true;
    rule.Color = 0xFFC62828u;
    rule.SetFill = true;
    // The colours are ARGB. An alpha of 0x80 proves that transparency survives the JSON, which an
    // opaque colour would not show if alpha were lost and filled in as FF.
    rule.FillColor = 0x80FFEEEEu;
    rule.SetFont = true;
    rule.Bold = true;
    rule.Underline = true;
    rule.Hide = true;
    TvrHighlight plain = VrNewHighlight("Menge = 0");
    const std::string json = VrHighlightsToJson({rule, plain});
    TvrHighlightsEditor editor(json);
    EXPECT_EQ(editor.ResultJson(), json);
    ASSERT_EQ(editor.RuleCount(), 2);
    const TvrHighlightEditors values = editor.Editors();
    EXPECT_EQ(values.Color, 0xFFC62828u);
    EXPECT_EQ(values.FillColor, 0x80FFEEEEu);
    EXPECT_TRUE(values.Bold && values.Underline && values.Hide && !values.Italic);
    EXPECT_THROW(TvrHighlightsEditor("{kein json"), EvrError);
}

TEST_F(HighlightsDialog, ABlankSecondOfThreeRulesKeepsTheDialogOpenWithTheMessage)
{
    THighlightsOutcome& outcome = NewOutcome();
    // A QPointer becomes null when the form is destroyed. The case can thus check that a refused
    // OK keeps the form and that an accepted one ends in its deletion.
    QPointer<TvrHighlightsForm> form = Open(HighlightRulesJson({"A > 1", "", "C > 3"}), outcome);
    EXPECT_EQ(form->windowTitle().toStdString(), "Bedingte Formatierung – text_1");
    EXPECT_EQ(form->List()->count(), 3);
    EXPECT_EQ(form->List()->item(1)->text().toStdString(), "(ohne Bedingung)");
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->List()->currentRow(), 1);
    EXPECT_EQ(form->MessageText(), "Regel 2: bitte eine Bedingung angeben.");
    EXPECT_EQ(outcome.Calls, 0);
    // Typing a condition clears the message and retitles the entry; then it accepts.
    QTest::keyClicks(form->ConditionEdit(), "B > 2");
    EXPECT_EQ(form->MessageText(), "");
    EXPECT_EQ(form->List()->item(1)->text().toStdString(), "B > 2");
    QTest::keyClick(form->ConditionEdit(), Qt::Key_Return);
    EXPECT_EQ(outcome.Calls, 1);
    EXPECT_TRUE(outcome.Accepted);
    EXPECT_EQ(outcome.Rules, HighlightRulesJson({"A > 1", "B > 2", "C > 3"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST_F(HighlightsDialog, ItalicTicksSetFontAndDeletingTheOnlyRuleDisablesTheEditors)
{
    THighlightsOutcome& outcome = NewOutcome();
    TvrHighlightsForm* form = Open(HighlightRulesJson({"A > 1"}), outcome);
    EXPECT_FALSE(form->UseFont()->isChecked());
    form->ItalicBox()->click();
    EXPECT_TRUE(form->UseFont()->isChecked());
    EXPECT_TRUE(form->Editor().Rules()[0].SetFont);
    EXPECT_TRUE(form->Editor().Rules()[0].Italic);
    // Up on the first and down on the last change nothing.
    form->UpButton()->click();
    form->DownButton()->click();
    EXPECT_EQ(form->Editor().Rules()[0].Condition, "A > 1");
    form->DeleteButton()->click();
    EXPECT_EQ(form->RuleCount(), 0);
    EXPECT_EQ(form->List()->count(), 0);
    for (QWidget* editor : std::initializer_list<QWidget*> {form->ConditionEdit(), form->UseColor(), form->ColorBox(), form->UseFill(),
             form->FillBox(), form->UseFont(), form->BoldBox(), form->ItalicBox(), form->UnderlineBox(), form->HideBox()})
        EXPECT_FALSE(editor->isEnabled());
    // The new rule has an empty condition. It is the one the callback hands over on Cancel below,
    // in place of the deleted "A > 1".
    form->NewButton()->click();
    EXPECT_EQ(form->RuleCount(), 1);
    EXPECT_TRUE(form->ConditionEdit()->isEnabled());
    form->Cancel();
    EXPECT_EQ(outcome.Calls, 1);
    EXPECT_FALSE(outcome.Accepted);
    // Cancelled, the callback still hears the edited rules.
    EXPECT_EQ(outcome.Rules, HighlightRulesJson({""}));
}

TEST_F(HighlightsDialog, TheTitleBarAndEscapeReportNotAcceptedOnce)
{
    THighlightsOutcome& first = NewOutcome();
    TvrHighlightsForm* form = Open(HighlightRulesJson({"A > 1"}), first);
    form->close();
    // The pointer is still valid here, because the deferred delete has not been sent. The second
    // close meets a finished dialog and must not report again.
    form->close();
    EXPECT_EQ(first.Calls, 1);
    EXPECT_FALSE(first.Accepted);

    THighlightsOutcome& second = NewOutcome();
    TvrHighlightsForm* escaped = Open("", second);
    QTest::keyClick(escaped->List(), Qt::Key_Escape);
    EXPECT_EQ(second.Calls, 1);
    EXPECT_FALSE(second.Accepted);
    EXPECT_EQ(second.Rules, "");
}

TEST_F(HighlightsDialog, DialogsOfTwoObjectsRunSideBySideAndCancelForClosesOnlyOneReport)
{
    // This local dies before TearDown, which cancels for the fixture's Report alone. Its dialog
    // therefore has to be closed within the case, as the last CancelFor does.
    TvrReport other;
    THighlightsOutcome& a = NewOutcome();
    THighlightsOutcome& b = NewOutcome();
    THighlightsOutcome& c = NewOutcome();
    TvrHighlightsForm* first = Open(HighlightRulesJson({"A > 1"}), a, "text_1");
    Open(HighlightRulesJson({"B > 2"}), b, "text_2");
    TvrHighlightsForm::Edit(&other, "", "", [&c](bool AAccepted, const std::string&) {
        ++c.Calls;
        c.Accepted = AAccepted;
    });
    // The count spans both reports: 3 now, 2 once the first accepts, 1 after Report's remaining
    // dialog is cancelled, and 0 after the one of the other report.
    EXPECT_EQ(TvrDialogForm::OpenCount(), 3);
    first->Accept();
    EXPECT_EQ(a.Calls, 1);
    EXPECT_TRUE(a.Accepted);
    EXPECT_EQ(a.Rules, HighlightRulesJson({"A > 1"}));
    TvrDialogForm::CancelFor(&Report);
    EXPECT_EQ(b.Calls, 1);
    EXPECT_FALSE(b.Accepted);
    EXPECT_EQ(b.Rules, HighlightRulesJson({"B > 2"}));
    EXPECT_EQ(c.Calls, 0);
    EXPECT_EQ(TvrDialogForm::OpenCount(), 1);
    TvrDialogForm::CancelFor(&other);
    EXPECT_EQ(c.Calls, 1);
    EXPECT_EQ(TvrDialogForm::OpenCount(), 0);
}

TEST_F(HighlightsDialog, RefusedJsonRaisesBeforeAnyWindowExists)
{
    THighlightsOutcome& outcome = NewOutcome();
    // The colour "rot" is refused while the text is read, before a form is made. The caller gets
    // the exception, and the callback is not run.
    EXPECT_THROW(Open("[{\"condition\":\"A\",\"color\":\"rot\"}]", outcome), EvrError);
    EXPECT_EQ(TvrDialogForm::OpenCount(), 0);
    EXPECT_EQ(outcome.Calls, 0);
}

TEST_F(HighlightsDialog, TabGoesThroughTheControlsInTheirOrder)
{
    THighlightsOutcome& outcome = NewOutcome();
    TvrHighlightsForm* form = Open(HighlightRulesJson({"A > 1"}), outcome);
    form->activateWindow();
    // A widget gets the keyboard focus only in the active window, and activation can lag behind
    // the request. Without the wait focusWidget could be null in the loop.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(form));
    form->List()->setFocus();
    std::vector<QWidget*> seen;
    // 17 is the length of the expected list, and the two must change together. The widget is
    // recorded before Tab is sent, so the list itself is the first entry.
    for (int i = 0; i < 17; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << i;
        seen.push_back(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    const std::vector<QWidget*> expected {static_cast<QWidget*>(form->List()), form->NewButton(), form->DeleteButton(), form->UpButton(), form->DownButton(),
        form->ConditionEdit(), form->UseColor(), form->ColorBox()->Button(), form->UseFill(), form->FillBox()->Button(), form->UseFont(),
        form->BoldBox(), form->ItalicBox(), form->UnderlineBox(), form->HideBox(), form->OkButton(), form->CancelButton()};
    EXPECT_EQ(seen, expected);
}

TEST_F(HighlightsDialog, TextsFollowTheLanguageOfTheCatalogue)
{
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    // The dialogs share this pointer, and it refers to a local. It is set before Open so that the
    // form is built with English texts, and must be reset before the catalogue goes out of scope.
    TvrDialogForm::SetLocalizationCatalog(&catalog);
    THighlightsOutcome& outcome = NewOutcome();
    TvrHighlightsForm* form = Open(HighlightRulesJson({"A > 1", ""}), outcome);
    EXPECT_EQ(form->windowTitle().toStdString(), "Conditional formatting – text_1");
    EXPECT_EQ(form->OkButton()->text().toStdString(), "Apply");
    EXPECT_EQ(form->UseColor()->text().toStdString(), "Text color");
    EXPECT_EQ(form->List()->item(1)->text().toStdString(), "(no condition)");
    form->Accept();
    EXPECT_EQ(form->MessageText(), "Rule 2: please enter a condition.");
    form->Cancel();
    TvrDialogForm::SetLocalizationCatalog(nullptr);
}

namespace {

// The open formula window (the newest when there are several).
TvrFormulaForm* OpenFormulaWindow()
{
    TvrFormulaForm* found = nullptr;
    // An accepted window can stay among the top-level widgets until its deferred delete runs, so
    // the visibility check is what passes over it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TvrFormulaForm*>(widget); form != nullptr && form->isVisible())
            found = form;
    return found;
}

} // namespace

TEST_F(HighlightsDialog, TheFormulaButtonEditsTheSelectedCondition)
{
    TvrHighlightsForm* form = Open(HighlightRulesJson({"A > 1", "B > 2"}), NewOutcome());
    form->SelectRule(1);
    ASSERT_TRUE(form->FormulaButton()->isEnabled());
    QTest::mouseClick(form->FormulaButton(), Qt::LeftButton);
    TvrFormulaForm* formula = OpenFormulaWindow();
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->windowTitle().toStdString(), "Formel-Assistent – Bedingung");
    EXPECT_EQ(formula->ExpressionMemo()->toPlainText().toStdString(), "B > 2");
    formula->ExpressionMemo()->setPlainText("B > 3");
    formula->Accept();
    EXPECT_EQ(form->Editor().Rules()[1].Condition, "B > 3");
    EXPECT_EQ(form->Editor().Rules()[0].Condition, "A > 1");

    // Another rule selected meanwhile: the expression goes nowhere.
    QTest::mouseClick(form->FormulaButton(), Qt::LeftButton);
    formula = OpenFormulaWindow();
    ASSERT_NE(formula, nullptr);
    // The formula window was opened for rule index 1. After this change its result may go neither
    // to the newly selected rule nor, unseen, to the old one, and both conditions are checked.
    form->SelectRule(0);
    formula->ExpressionMemo()->setPlainText("C > 4");
    formula->Accept();
    EXPECT_EQ(form->Editor().Rules()[0].Condition, "A > 1");
    EXPECT_EQ(form->Editor().Rules()[1].Condition, "B > 3");

    // The dialog closed first: accepting the formula later changes nothing and is safe.
    QTest::mouseClick(form->FormulaButton(), Qt::LeftButton);
    formula = OpenFormulaWindow();
    ASSERT_NE(formula, nullptr);
    form->Cancel();
    // Destroys the dialog while the formula window is still open, so the Accept below runs with
    // its opener really gone and not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    formula->Accept();
    EXPECT_EQ(TvrFormulaForm::OpenCount(), 0);
}
