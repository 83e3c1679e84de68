// The automation dialog on a temporary profile: new items on an empty store, what a rule,
// a quick step and a category store, the category combos after a rename, a colour outside
// the six, the categories page opened once; and the main window's "Regeln" and
// "Alle Kategorien..." roads.

#include "../../Shell/ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Pure lookups between combo position, folder kind, stored text and colour, run without a store or
// a dialog. Both directions matter because the dialog shows a stored value as a position and
// stores a position as a value.
TEST(AutomationTables, FolderKindsAndColoursReadBackAsTheirEntries)
{
    // Positions 0 to 6 belong to inbox through outbox. A custom or a search folder has no entry of
    // its own and reads as 5, the archive entry, so the step from kind to position cannot be
    // reversed for those two.
    const std::vector<std::pair<Domain::TMailFolderKind, int>> folders { { Domain::mfkInbox, 0 }, { Domain::mfkDrafts, 1 },
        { Domain::mfkSent, 2 }, { Domain::mfkDeleted, 3 }, { Domain::mfkJunk, 4 }, { Domain::mfkArchive, 5 },
        { Domain::mfkOutbox, 6 }, { Domain::mfkCustom, 5 }, { Domain::mfkSearch, 5 } };
    for (const auto& [kind, index] : folders)
        EXPECT_EQ(AutomationFolderIndexOf(kind), index) << kind;
    // A combo without a selection reports -1, and 7 is one past the last entry. Both read as the
    // archive instead of indexing outside the table.
    EXPECT_EQ(AutomationFolderKindAt(6), Domain::mfkOutbox);
    EXPECT_EQ(AutomationFolderKindAt(-1), Domain::mfkArchive);
    EXPECT_EQ(AutomationFolderKindAt(7), Domain::mfkArchive);
    // The stored text is the number of the folder kind and not the combo position: the outbox is
    // "7" in the store but stands at position 6. The whole text has to be a known number, so "7a"
    // is not read as 7. Empty, unknown and negative values end at the archive.
    for (const auto& [value, kind] : std::vector<std::pair<std::string, Domain::TMailFolderKind>> { { "7", Domain::mfkOutbox },
             { "1", Domain::mfkInbox }, { "", Domain::mfkArchive }, { "x", Domain::mfkArchive }, { "7a", Domain::mfkArchive },
             { "99", Domain::mfkArchive }, { "-1", Domain::mfkArchive } })
        EXPECT_EQ(AutomationFolderKindOfValue(value), kind) << value;
    // An unlisted colour gives -1, and position -1 gives the blue of position 4. Sent through both
    // functions, 0xFF123456 would therefore come back as 0xFF2B78D4, so an editor that must keep
    // such a colour has to hold the colour itself and not just the position.
    EXPECT_EQ(AutomationColorIndexOf(0xFF2B78D4), 4);
    EXPECT_EQ(AutomationColorIndexOf(0xFF123456), -1);
    EXPECT_EQ(AutomationColorAt(0), 0xFFE74856u);
    EXPECT_EQ(AutomationColorAt(-1), 0xFF2B78D4u);
}

// For cases that build their own dialog and decide themselves whether the language catalogue is
// loaded before it.
class AutomationDialogEmpty : public TShellStoreTest {
protected:
    void TearDown() override
    {
        // The catalogue is shared by the whole process, so it is dropped here and the next case
        // does not inherit the language of this one.
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
};

// The dialog's German texts are the same with and without the language catalogue (an
// earlier case of the process may have loaded it, and the program always has).
TEST_F(AutomationDialogEmpty, TheConditionsReadTheSameWithAndWithoutTheGermanCatalogue)
{
    // Whatever an earlier case loaded is dropped first; otherwise both dialogs could be reading
    // from the catalogue and the comparison would show nothing.
    FinalizeLocalization();
    std::vector<std::string> designed;
    {
        // The inner scope ends this dialog before the catalogue is loaded, so the collected texts
        // come from a dialog that has not seen it.
        TVelAutomationDialog dialog;
        for (int i = 0; i < dialog.RuleConditionCombo()->count(); ++i)
            designed.push_back(dialog.RuleConditionCombo()->itemText(i).toStdString());
    }
    // Two empty lists would compare equal, and the next line reads the first element, so an empty
    // combo has to end the test here.
    ASSERT_FALSE(designed.empty());
    EXPECT_EQ(designed[0], "Immer");
    InitializeLocalization("Languages", "de");
    TVelAutomationDialog dialog;
    std::vector<std::string> localized;
    for (int i = 0; i < dialog.RuleConditionCombo()->count(); ++i)
        localized.push_back(dialog.RuleConditionCombo()->itemText(i).toStdString());
    // The lists are compared position by position, not as sets: callers select a condition by
    // using its kind as the combo index, so a changed order would be as wrong as a changed text.
    EXPECT_EQ(localized, designed);
}

// Checks what the three editors hold when there is nothing to select, and that a rule without a
// name does not reach the store.
TEST_F(AutomationDialogEmpty, AnEmptyStoreStartsThreeNewItems)
{
    // The program runs with its catalogue; the expected texts are the German ones.
    InitializeLocalization("Languages", "de");
    // A new profile holds a few quick steps and categories of its own.
    for (const Domain::TQuickStep& step : FContext->FQuickStepRepository->GetQuickSteps())
        FContext->FQuickStepRepository->DeleteQuickStep(step.Id);
    // The seeded entries have to be gone before PrepareShow reads the store, since the checks
    // below describe editors with nothing stored behind them.
    for (const Domain::TCategory& category : FContext->FCategoryRepository->GetCategories())
        FContext->FCategoryRepository->DeleteCategory(category.Id);
    TVelAutomationDialog dialog;
    // Bind hands over the context and PrepareShow then fills lists and editors from it, so the
    // order of the two calls matters.
    dialog.Bind(FContext.get());
    dialog.PrepareShow();
    EXPECT_EQ(dialog.StatusLabel()->text().toStdString(), "Regeln, QuickSteps und Kategorien sind aktuell.");
    EXPECT_EQ(dialog.RuleList()->count(), 0);
    // The new rule has its id before it is saved, although the list is still empty. The same holds
    // for the quick step and the category further down.
    EXPECT_TRUE(Core::IsEntityId(dialog.RuleId()));
    EXPECT_TRUE(dialog.RuleNameEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.RuleEnabledCheck()->isChecked());
    EXPECT_TRUE(dialog.RuleStopCheck()->isChecked());
    EXPECT_EQ(dialog.RuleConditionCombo()->currentText().toStdString(), "Immer");
    // The inputs follow the chosen kinds: "Immer" compares with nothing, so its value field is
    // off, and a move needs a folder but no category.
    EXPECT_FALSE(dialog.RuleConditionValueEdit()->isEnabled());
    EXPECT_EQ(dialog.RuleActionCombo()->currentText().toStdString(), "In Ordner verschieben");
    EXPECT_EQ(dialog.RuleFolderCombo()->currentText().toStdString(), "Archiv");
    EXPECT_TRUE(dialog.RuleFolderCombo()->isEnabled());
    EXPECT_FALSE(dialog.RuleCategoryCombo()->isEnabled());
    // Without categories there is nothing to select, and the combo stays at -1.
    EXPECT_EQ(dialog.RuleCategoryCombo()->currentIndex(), -1);
    // Deleting is offered for stored items, and a freshly started one is not stored yet.
    EXPECT_FALSE(dialog.DeleteRuleButton()->isEnabled());
    EXPECT_TRUE(Core::IsEntityId(dialog.QuickStepId()));
    EXPECT_EQ(dialog.QuickActionCombo()->currentText().toStdString(), "Verschieben");
    EXPECT_EQ(dialog.QuickFolderCombo()->currentText().toStdString(), "Archiv");
    EXPECT_FALSE(dialog.DeleteQuickStepButton()->isEnabled());
    EXPECT_TRUE(Core::IsEntityId(dialog.CategoryId()));
    EXPECT_EQ(dialog.CategoryColorCombo()->currentText().toStdString(), "Blau");
    // The starting colour is the same blue that AutomationColorAt returns for a position outside
    // its table.
    EXPECT_EQ(dialog.CategoryEditorColor(), 0xFF2B78D4u);
    EXPECT_FALSE(dialog.DeleteCategoryButton()->isEnabled());

    // The name is still empty, so saving stops with a request in the status line and the
    // repository keeps its zero rules.
    dialog.SaveRuleButtonClick();
    EXPECT_EQ(dialog.StatusLabel()->text().toStdString(), "Bitte einen Namen für die Regel eingeben.");
    EXPECT_TRUE(FContext->FRuleRepository->GetRules().empty());
}

// Holds one dialog, bound to the temporary store and filled from it, for cases that edit and then
// look into the repositories. The seeded quick steps and categories stay in place here, so the
// cases find their own items by name or id and not by a fixed row.
class AutomationDialogStore : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FDialog = std::make_unique<TVelAutomationDialog>();
        FDialog->Bind(FContext.get());
        FDialog->PrepareShow();
    }
    void TearDown() override
    {
        // The dialog was bound to a raw pointer of the context, so it is destroyed before the base
        // fixture is torn down.
        FDialog.reset();
        TShellStoreTest::TearDown();
    }
    // Reads from the repository and not from the dialog, so it shows what was really written. An
    // unknown name records a failure and returns a default rule, and the caller runs on with that.
    Domain::TMailRule StoredRule(const std::string& AName)
    {
        for (const Domain::TMailRule& rule : FContext->FRuleRepository->GetRules())
            if (rule.Name == AName)
                return rule;
        ADD_FAILURE() << AName;
        return {};
    }
    // Creates the category through the editor, as a user would, then returns the stored record so
    // that callers can compare its id. It is found by name and the first match wins, so the name
    // has to differ from those already stored.
    Domain::TCategory NewCategory(const std::string& AName)
    {
        FDialog->StartNewCategory();
        FDialog->CategoryNameEdit()->setText(QString::fromStdString(AName));
        FDialog->SaveCategoryButtonClick();
        for (const Domain::TCategory& category : FContext->FCategoryRepository->GetCategories())
            if (category.Name == AName)
                return category;
        ADD_FAILURE() << AName;
        return {};
    }
    std::unique_ptr<TVelAutomationDialog> FDialog;
};

// Follows two rules from the inputs to the store: one that moves to a folder and one that assigns
// a category without having chosen one. The first is then read back and deleted.
TEST_F(AutomationDialogStore, RulesStoreTheirFolderAsANumberAndAMissingCategoryAsNothing)
{
    FDialog->StartNewRule();
    // The blanks around the name and around the condition value below are there to be cut off: the
    // rule is looked up as "Ausgang", and its value is expected as "Rechnung".
    FDialog->RuleNameEdit()->setText(QStringLiteral("  Ausgang "));
    // The enum value serves directly as the combo index, so the entries have to stand in the order
    // of the condition kinds.
    FDialog->RuleConditionCombo()->setCurrentIndex(Domain::rckSubjectContains);
    EXPECT_TRUE(FDialog->RuleConditionValueEdit()->isEnabled());
    FDialog->RuleConditionValueEdit()->setText(QStringLiteral(" Rechnung "));
    // Position 6 is "Postausgang". It is stored as the number of its kind, which is why "7" is
    // expected below.
    FDialog->RuleFolderCombo()->setCurrentIndex(6);
    FDialog->RuleStopCheck()->setChecked(false);
    FDialog->SaveRuleButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Regel gespeichert. Sie wird bei neu empfangenen Nachrichten angewendet.");
    Domain::TMailRule outbox = StoredRule("Ausgang");
    EXPECT_EQ(outbox.ActionKind, Domain::rakMoveToFolder);
    EXPECT_EQ(outbox.ActionValue, "7");
    EXPECT_EQ(outbox.ConditionKind, Domain::rckSubjectContains);
    EXPECT_EQ(outbox.ConditionValue, "Rechnung");
    EXPECT_EQ(outbox.SortOrder, 0);
    EXPECT_FALSE(outbox.StopProcessing);
    EXPECT_TRUE(FDialog->DeleteRuleButton()->isEnabled());

    // Starting a new rule gives the editor a new id; without it the next save would go to the rule
    // just stored.
    FDialog->StartNewRule();
    FDialog->RuleNameEdit()->setText(QStringLiteral("Kategorie"));
    FDialog->RuleEnabledCheck()->setChecked(false);
    FDialog->RuleActionCombo()->setCurrentIndex(Domain::rakAssignCategory);
    EXPECT_FALSE(FDialog->RuleFolderCombo()->isEnabled());
    EXPECT_TRUE(FDialog->RuleCategoryCombo()->isEnabled());
    // The category combo was enabled but left alone. Saving still succeeds and stores an empty
    // action value in place of a category id.
    FDialog->SaveRuleButtonClick();
    const Domain::TMailRule category = StoredRule("Kategorie");
    EXPECT_EQ(category.ActionKind, Domain::rakAssignCategory);
    EXPECT_EQ(category.ActionValue, "");
    EXPECT_FALSE(category.IsEnabled);

    // Read back: the disabled rule says so, and the move rule shows "Postausgang".
    FDialog->PrepareShow();
    std::vector<std::string> texts;
    for (int i = 0; i < FDialog->RuleList()->count(); ++i)
        texts.push_back(FDialog->RuleList()->item(i)->text().toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Kategorie (deaktiviert)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Ausgang"), texts.end());
    // Row i of the list shows element i of Rules(), so the row is found by id and does not depend
    // on the displayed text or the sort order. Selecting it loads the rule into the editor.
    for (int i = 0; i < FDialog->RuleList()->count(); ++i)
        if (FDialog->Rules()[static_cast<size_t>(i)].Id == outbox.Id)
            FDialog->RuleList()->setCurrentRow(i);
    // Selection has moved the editor from the rule saved last to this one, and its stored "7" is
    // shown as position 6 again.
    EXPECT_EQ(FDialog->RuleId(), outbox.Id);
    EXPECT_EQ(FDialog->RuleFolderCombo()->currentText().toStdString(), "Postausgang");

    FDialog->DeleteRuleButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Regel gelöscht.");
    for (const Domain::TMailRule& rule : FContext->FRuleRepository->GetRules())
        EXPECT_NE(rule.Id, outbox.Id);
}

// Shows that quick steps and rules point to a category by id, so a rename reaches them without
// saving them again.
TEST_F(AutomationDialogStore, ARenamedCategoryShowsInBothCombosAndAQuickStepKeepsAllItsInputs)
{
    const Domain::TCategory category = NewCategory("Projekt");
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Kategorie gespeichert.");
    FDialog->StartNewQuickStep();
    FDialog->QuickNameEdit()->setText(QStringLiteral("Ablage"));
    FDialog->QuickActionCombo()->setCurrentIndex(Domain::qsaMoveAndCategorize);
    // Moving and categorising needs both combos, while the forwarding field is off. Its text is
    // set by code all the same, which works on a disabled field, and has to be stored, trimmed,
    // with the rest.
    EXPECT_TRUE(FDialog->QuickFolderCombo()->isEnabled());
    EXPECT_TRUE(FDialog->QuickCategoryCombo()->isEnabled());
    EXPECT_FALSE(FDialog->QuickForwardEdit()->isEnabled());
    FDialog->QuickFolderCombo()->setCurrentIndex(0);
    FDialog->QuickCategoryCombo()->setCurrentText(QStringLiteral("Projekt"));
    FDialog->QuickForwardEdit()->setText(QStringLiteral(" chef@example.test "));
    FDialog->SaveQuickStepButtonClick();
    Domain::TQuickStep step;
    for (const Domain::TQuickStep& each : FContext->FQuickStepRepository->GetQuickSteps())
        if (each.Name == "Ablage")
            step = each;
    // The id stays empty if the loop found no step of that name, so this line stands for "was
    // found" and stops the test before the fields are compared.
    ASSERT_FALSE(step.Id.empty());
    EXPECT_EQ(step.TargetFolderKind, Domain::mfkInbox);
    EXPECT_EQ(step.CategoryId, category.Id);
    EXPECT_EQ(step.ForwardTo, "chef@example.test");
    EXPECT_EQ(FDialog->QuickStepId(), step.Id);

    // A rule that assigns the category, then the category renamed.
    FDialog->StartNewRule();
    FDialog->RuleNameEdit()->setText(QStringLiteral("Projektpost"));
    FDialog->RuleActionCombo()->setCurrentIndex(Domain::rakAssignCategory);
    FDialog->RuleCategoryCombo()->setCurrentText(QStringLiteral("Projekt"));
    FDialog->SaveRuleButtonClick();
    EXPECT_EQ(StoredRule("Projektpost").ActionValue, category.Id);
    // Puts the stored category into the category editor, so the save below changes that record
    // instead of adding another.
    for (int i = 0; i < FDialog->CategoryList()->count(); ++i)
        if (FDialog->Categories()[static_cast<size_t>(i)].Id == category.Id)
            FDialog->CategoryList()->setCurrentRow(i);
    FDialog->CategoryNameEdit()->setText(QStringLiteral("Projekt Nord"));
    FDialog->SaveCategoryButtonClick();
    // The name "Projekt" no longer exists at this point. The combos can show the new name just
    // because their selection is restored by id after the category list changed.
    EXPECT_EQ(FDialog->RuleCategoryCombo()->currentText().toStdString(), "Projekt Nord");
    EXPECT_EQ(FDialog->QuickCategoryCombo()->currentText().toStdString(), "Projekt Nord");
    EXPECT_EQ(FDialog->CategoryId(), category.Id);
}

// The combo has no entry for such a colour, so the dialog has to carry the real value beside it.
TEST_F(AutomationDialogStore, AColourOutsideTheSixStaysUntilTheUserPicksOne)
{
    Domain::TCategory odd;
    odd.Id = Core::NewEntityId();
    odd.Name = "Sonderfarbe";
    odd.Color = 0xFF123456;
    // Written through the repository because the combo does not offer this colour; PrepareShow
    // then makes the dialog read it.
    FContext->FCategoryRepository->SaveCategory(odd);
    FDialog->PrepareShow();
    for (int i = 0; i < FDialog->CategoryList()->count(); ++i)
        if (FDialog->Categories()[static_cast<size_t>(i)].Id == odd.Id)
            FDialog->CategoryList()->setCurrentRow(i);
    ASSERT_EQ(FDialog->CategoryId(), odd.Id);
    // The combo falls back to the blue entry while the swatch shows the real colour. Saving has to
    // take the colour from the swatch's side, or editing the shortcut would turn 0xFF123456 into
    // 0xFF2B78D4.
    EXPECT_EQ(FDialog->CategoryColorCombo()->currentText().toStdString(), "Blau");
    EXPECT_EQ(FDialog->CategorySwatchColor(), 0xFF123456u);
    FDialog->CategoryShortcutEdit()->setText(QStringLiteral("Strg+F3"));
    FDialog->SaveCategoryButtonClick();
    // Reads the store anew at each call, so the checks below see the state after the save that
    // precedes them.
    auto stored = [&] {
        for (const Domain::TCategory& each : FContext->FCategoryRepository->GetCategories())
            if (each.Id == odd.Id)
                return each;
        return Domain::TCategory {};
    };
    EXPECT_EQ(stored().Color, 0xFF123456u);
    EXPECT_EQ(stored().Shortcut, "Strg+F3");
    // An explicit choice replaces the odd colour: position 0 gives 0xFFE74856, which the next save
    // writes.
    FDialog->ChooseCategoryColor(0);
    EXPECT_EQ(FDialog->CategorySwatchColor(), 0xFFE74856u);
    FDialog->SaveCategoryButtonClick();
    EXPECT_EQ(stored().Color, 0xFFE74856u);
}

// The request is good for one opening. The first PrepareShow uses it up and the second starts on
// the rules again, so a shared dialog does not stay on the page of an earlier caller.
TEST_F(AutomationDialogStore, TheCategoriesPageOpensOnceWhenAsked)
{
    FDialog->PrepareCategories();
    FDialog->PrepareShow();
    EXPECT_EQ(FDialog->CurrentPage(), vapCategories);
    FDialog->PrepareShow();
    EXPECT_EQ(FDialog->CurrentPage(), vapRules);
}

// The ribbon's "Regeln" (also the File view's "Regeln und Benachrichtigungen") and the
// categorise menu's "Alle Kategorien..." open the shared dialog on its rules and
// categories page, and the window takes the changes however the
// dialog was closed.
TEST_F(AutomationDialogStore, TheMainWindowOpensItForRulesAndForAllCategories)
{
    // The shared dialog is a separate instance from the fixture's FDialog. It exists before the
    // window and outlives it.
    CreateApplicationDialogs();
    auto* dialog = SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog");
    ASSERT_NE(dialog, nullptr);
    {
        TVelmoraMainForm form;
        // Replaces the forced exit with an empty function, so that the window cannot end the test
        // process.
        form.FForceExit = [](int) {};
        form.FormCreate();
        // Both timers are stopped so that neither a synchronisation nor the account setup runs
        // into the checks; the second one is stopped after the window is shown.
        form.SyncTimer->stop();
        form.show();
        form.AccountSetupTimer->stop();
        std::vector<TVelAutomationPage> pages;
        // Takes the place of the modal loop, which would wait for a user. It prepares the dialog
        // itself, notes the page, closes it and returns the result, so control comes back to the
        // window at once. The first opening ends by the button, the later two by reject().
        form.FOpenModal = [&](QDialog* AShown) {
            EXPECT_EQ(AShown, dialog);
            dialog->PrepareShow();
            pages.push_back(dialog->CurrentPage());
            EXPECT_TRUE(dialog->IsBound());
            // Saved items stay saved however the dialog closes: the close box and Escape
            // count as its close button.
            if (pages.size() == 1)
                dialog->CloseButton()->click();
            else
                static_cast<QDialog*>(dialog)->reject();
            return dialog->result();
        };
        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("RulesButtonClick"));
        EXPECT_EQ(form.StatusText().toStdString(), "Regeln, QuickSteps und Kategorien wurden aktualisiert.");
        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("AllCategoriesMenuButtonClick"));
        EXPECT_EQ(form.StatusText().toStdString(), "Kategorien wurden aktualisiert.");
        // The File view's "Regeln und Benachrichtigungen" is the ribbon's "Regeln".
        auto* backstageRules = form.findChild<QPushButton*>(QStringLiteral("BackstageRulesButton"));
        ASSERT_NE(backstageRules, nullptr);
        backstageRules->click();
        EXPECT_EQ(form.StatusText().toStdString(), "Regeln, QuickSteps und Kategorien wurden aktualisiert.");
        // The third opening is on the rules again, so the categories request of the second one did
        // not linger in the shared dialog.
        EXPECT_EQ(pages, (std::vector<TVelAutomationPage> { vapRules, vapCategories, vapRules }));
        form.FShutdownReadyToClose = true;
    }
    // The window has gone out of scope and has released the dialog, which would otherwise stay
    // bound to the context of a window that no longer exists.
    EXPECT_FALSE(dialog->IsBound());
    DestroyApplicationDialogs();
    // The window chose the machine's language and the file of its placements (in this
    // suite's data root); the next tests read German texts and set their own file.
    FinalizeLocalization();
    FinalizeWindowSettings();
}

}
