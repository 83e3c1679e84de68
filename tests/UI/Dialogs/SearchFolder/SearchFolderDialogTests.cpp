// The search folder dialog: when the roaming check can be used, what "Speichern" writes
// back (and what it leaves), blank names and queries, Cancel, the keys, and the texts in
// German and English.

#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"

#include "../../ViewsTestSupport.h"

#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <functional>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Supplies a complete record with recognisable values, including fields that no test edits, such
// as SortOrder 950 and LastError, so a save that drops or resets one of them shows up when whole
// records are compared. ServerId and IsRoaming keep their defaults here; a test that needs them
// sets them on the returned copy.
Domain::TOutlookSearchFolder PreparedSearchFolder(const std::string& AProvider)
{
    Domain::TOutlookSearchFolder definition;
    definition.Id = "5d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    definition.AccountId = "0a1b2c3d-4e5f-4061-8728-394a5b6c7d8e";
    definition.Name = "Neuer Suchordner";
    definition.QueryText = "from:anna";
    definition.Scope = Domain::sfsCurrentMailbox;
    definition.RootFolderId = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
    definition.IncludeAttachments = true;
    definition.IncludeProperties = true;
    // Starts disabled on purpose: the save test expects true afterwards, which it could not tell
    // apart from an untouched field otherwise.
    definition.IsEnabled = false;
    definition.SortOrder = 950;
    definition.Provider = AProvider;
    definition.LastError = "pending-update";
    return definition;
}

// Runs AStep inside the dialog's modal loop, then Execute's result is returned.
bool ExecuteSearchFolderWith(TVelSearchFolderDialog& ADialog, Domain::TOutlookSearchFolder& ADefinition,
    std::function<void(TVelSearchFolderDialog&)> AStep)
{
    // The step has to be queued before Execute is called, because Execute does not return until
    // the dialog closes. The zero timer fires once the modal loop processes events. AStep is
    // captured by value, while the dialog is captured by reference and outlives the loop.
    QTimer::singleShot(0, qApp, [&ADialog, AStep] {
        EXPECT_TRUE(ADialog.isVisible());
        // A failed ASSERT inside the step leaves only the step, so control still comes back here
        // and the fallback below can close the dialog.
        AStep(ADialog);
        // A step that leaves the dialog open is followed by Cancel, so the loop ends.
        if (ADialog.isVisible())
            ADialog.reject();
    });
    return ADialog.Execute(ADefinition);
}

// Each test gets its own dialog, but the loops inside a test reuse it for all their cases. Those
// cases therefore also check that loading a record replaces what the previous one left in the
// controls.
class SearchFolderDialogTest : public ::testing::Test {
protected:
    SearchFolderDialogTest() { ViewsTest::EnsureWidgetApplication(); }
    TVelSearchFolderDialog Dialog;
};

}

TEST_F(SearchFolderDialogTest, RoamingCheckFollowsProviderAndServerCopy)
{
    // The first three members are input for the record; Enabled and Checked are the state expected
    // of the roaming check after loading.
    struct TRoamingCase {
        const char* Provider;
        const char* ServerId;
        bool IsRoaming;
        bool Enabled;
        bool Checked;
    };
    // The check can be changed only for the two Exchange provider names, compared without regard
    // to case, and only while the server id is blank. "EXCHANGE-EWS" with an empty id is enabled,
    // the same provider with a real id is not, and "graph" does not count as Exchange.
    const TRoamingCase cases[] = {
        { "imap", "", false, false, false },
        // An IMAP definition never shows roaming, even when the record says so.
        { "imap", "", true, false, false },
        { "local", "", false, false, false },
        { "Exchange", "", false, true, false },
        { "EXCHANGE-EWS", "", true, true, true },
        // Already on the server: ticked but no longer changeable.
        { "exchange-ews", "AAMkAD-search-1", true, false, true },
        // A server id of blanks counts as none.
        { "exchange", "   ", true, true, true },
        { "graph", "", false, false, false },
    };
    // The order matters a little: the "graph" case follows one that ends ticked and enabled, so it
    // also proves that both states are taken back.
    for (const TRoamingCase& each : cases) {
        Domain::TOutlookSearchFolder definition = PreparedSearchFolder(each.Provider);
        definition.ServerId = each.ServerId;
        definition.IsRoaming = each.IsRoaming;
        // Load alone fills the controls, so this test needs no modal loop.
        Dialog.Load(definition);
        EXPECT_EQ(Dialog.RoamingCheck()->isEnabled(), each.Enabled) << each.Provider << " '" << each.ServerId << "'";
        EXPECT_EQ(Dialog.RoamingCheck()->isChecked(), each.Checked) << each.Provider << " '" << each.ServerId << "'";
    }
}

TEST_F(SearchFolderDialogTest, SaveWritesTheTrimmedFieldsAndPassesTheRestThrough)
{
    Domain::TOutlookSearchFolder definition = PreparedSearchFolder("imap");
    // Copied before Execute, which writes into the caller's record when the dialog is saved.
    const Domain::TOutlookSearchFolder before = definition;
    const bool saved = ExecuteSearchFolderWith(Dialog, definition, [](TVelSearchFolderDialog& ADialog) {
        EXPECT_EQ(ADialog.NameEdit()->text(), QStringLiteral("Neuer Suchordner"));
        EXPECT_EQ(ADialog.QueryEdit()->text(), QStringLiteral("from:anna"));
        // The combo index equals the numeric value of the scope: 2 is sfsCurrentMailbox here, and
        // index 1 chosen below comes back as sfsCurrentFolderTree.
        EXPECT_EQ(ADialog.ScopeCombo()->currentIndex(), 2);
        ADialog.NameEdit()->setText(QStringLiteral("  Angebote  "));
        ADialog.QueryEdit()->setText(QStringLiteral(" subject:angebot has:attachment "));
        ADialog.ScopeCombo()->setCurrentIndex(1);
        ADialog.IncludeAttachmentsCheck()->setChecked(false);
        ADialog.SaveButton()->click();
    });
    ASSERT_TRUE(saved);
    // Built from the untouched copy with just the intended changes applied, so the single
    // comparison at the end also covers the fields that must pass through, for example the ids,
    // the sort order and LastError.
    Domain::TOutlookSearchFolder expected = before;
    expected.Name = "Angebote";
    // Only the outer blanks go; the one between the two search terms has to stay.
    expected.QueryText = "subject:angebot has:attachment";
    expected.Scope = Domain::sfsCurrentFolderTree;
    expected.IncludeAttachments = false;
    // The step never touches this field. Saving itself switches the search folder on, from false
    // in the prepared record to true.
    expected.IsEnabled = true;
    EXPECT_EQ(definition, expected);
}

// A scope the combo does not know leaves it without a selection; saving then takes the
// current mailbox.
TEST_F(SearchFolderDialogTest, WithoutAScopeTheCurrentMailboxIsSaved)
{
    Domain::TOutlookSearchFolder definition = PreparedSearchFolder("imap");
    // The combo's entries have the indexes 0 to 3, so 7 matches none of them.
    definition.Scope = static_cast<Domain::TSearchFolderScope>(7);
    ASSERT_TRUE(ExecuteSearchFolderWith(Dialog, definition, [](TVelSearchFolderDialog& ADialog) {
        EXPECT_EQ(ADialog.ScopeCombo()->currentIndex(), -1);
        ADialog.SaveButton()->click();
        // Saving also moves the combo to the fallback entry, so the control and the saved record
        // agree.
        EXPECT_EQ(ADialog.ScopeCombo()->currentIndex(), 2);
    }));
    EXPECT_EQ(definition.Scope, Domain::sfsCurrentMailbox);
}

TEST_F(SearchFolderDialogTest, RoamingIsSavedOnlyForAScopeBelowAllMailboxes)
{
    // ScopeIndex is the entry to choose, Roams whether a ticked roaming check survives the save
    // with it.
    struct TScopeCase {
        int ScopeIndex;
        bool Roams;
    };
    for (const TScopeCase& each : { TScopeCase { 3, false }, TScopeCase { 2, true }, TScopeCase { 0, true } }) {
        // The capitalised spelling makes the provider check below meaningful: without roaming
        // "Exchange" must come back exactly as it was, with roaming it is replaced by
        // "exchange-ews".
        Domain::TOutlookSearchFolder definition = PreparedSearchFolder("Exchange");
        ASSERT_TRUE(ExecuteSearchFolderWith(Dialog, definition, [&](TVelSearchFolderDialog& ADialog) {
            ASSERT_TRUE(ADialog.RoamingCheck()->isEnabled());
            ADialog.RoamingCheck()->setChecked(true);
            // The scope is chosen after the tick is set, so index 3 must drop a roaming wish that
            // was already there.
            ADialog.ScopeCombo()->setCurrentIndex(each.ScopeIndex);
            ADialog.SaveButton()->click();
        }));
        EXPECT_EQ(definition.Scope, static_cast<Domain::TSearchFolderScope>(each.ScopeIndex));
        EXPECT_EQ(definition.IsRoaming, each.Roams) << each.ScopeIndex;
        // A roaming definition is provided through Exchange Web Services.
        EXPECT_EQ(definition.Provider, each.Roams ? "exchange-ews" : "Exchange") << each.ScopeIndex;
    }
}

TEST_F(SearchFolderDialogTest, BlankNameOrQueryKeepsTheDialogOpenWithTheFocusThere)
{
    // Focused holds the object name of the field that must receive the focus when saving is
    // refused.
    struct TBlankCase {
        const char* Name;
        const char* Query;
        const char* Focused;
    };
    // With both fields blank the name wins, so it is checked before the query. The last case has a
    // valid name and a query of blanks and a tab, which counts as blank too.
    for (const TBlankCase& each : { TBlankCase { "   ", "from:anna", "NameEdit" }, TBlankCase { "", "", "NameEdit" },
             TBlankCase { "Angebote", " \t ", "QueryEdit" } }) {
        Domain::TOutlookSearchFolder definition = PreparedSearchFolder("imap");
        const Domain::TOutlookSearchFolder before = definition;
        const bool saved = ExecuteSearchFolderWith(Dialog, definition, [&](TVelSearchFolderDialog& ADialog) {
            ADialog.NameEdit()->setText(QString::fromUtf8(each.Name));
            ADialog.QueryEdit()->setText(QString::fromUtf8(each.Query));
            // Parks the focus on a control that is never the expected one, so the result can only
            // come from the refused save.
            ADialog.ScopeCombo()->setFocus();
            ADialog.SaveButton()->click();
            EXPECT_TRUE(ADialog.isVisible()) << each.Focused;
            ASSERT_NE(ADialog.focusWidget(), nullptr);
            EXPECT_EQ(ADialog.focusWidget()->objectName().toStdString(), each.Focused);
            // Nothing of the input reached the dialog's copy either.
            EXPECT_EQ(ADialog.Definition(), before);
        });
        // The dialog is still open after the step, so the helper cancels it and Execute reports
        // false.
        EXPECT_FALSE(saved);
        EXPECT_EQ(definition, before);
    }
}

TEST_F(SearchFolderDialogTest, CancelAndEscapeLeaveTheRecordAsItWasEnterSaves)
{
    // Abbrechen after edits, then Escape after edits: the caller's record stays as it was.
    for (const bool escape : { false, true }) {
        // An Exchange record without a server id keeps the roaming check enabled, so that edit
        // belongs to those that must be discarded.
        Domain::TOutlookSearchFolder definition = PreparedSearchFolder("exchange");
        const Domain::TOutlookSearchFolder before = definition;
        const bool saved = ExecuteSearchFolderWith(Dialog, definition, [&](TVelSearchFolderDialog& ADialog) {
            ADialog.NameEdit()->setText(QStringLiteral("Geändert"));
            ADialog.QueryEdit()->setText(QStringLiteral("is:unread"));
            ADialog.ScopeCombo()->setCurrentIndex(0);
            ADialog.RoamingCheck()->setChecked(true);
            ADialog.IncludePropertiesCheck()->setChecked(false);
            if (escape)
                QTest::keyClick(ADialog.QueryEdit(), Qt::Key_Escape);
            else
                ADialog.CancelButton()->click();
            // Checked inside the step, before the helper's own fallback could close the dialog and
            // hide a key or button that does nothing.
            EXPECT_FALSE(ADialog.isVisible());
        });
        EXPECT_FALSE(saved);
        EXPECT_EQ(definition, before) << escape;
    }
    // Enter in a field saves.
    Domain::TOutlookSearchFolder definition = PreparedSearchFolder("imap");
    const bool saved = ExecuteSearchFolderWith(Dialog, definition, [](TVelSearchFolderDialog& ADialog) {
        ADialog.QueryEdit()->setText(QStringLiteral("is:flagged"));
        // The key goes to the line edit, not to the dialog, as it would when a user finishes
        // typing the query.
        QTest::keyClick(ADialog.QueryEdit(), Qt::Key_Return);
        EXPECT_FALSE(ADialog.isVisible());
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(definition.QueryText, "is:flagged");
}

TEST_F(SearchFolderDialogTest, ShownWithTheFocusOnTheNameAndEveryFieldOnTheTabChain)
{
    Domain::TOutlookSearchFolder definition = PreparedSearchFolder("exchange");
    // The result is not looked at: the step leaves the dialog open, so it ends with Cancel.
    ExecuteSearchFolderWith(Dialog, definition, [](TVelSearchFolderDialog& ADialog) {
        EXPECT_EQ(ADialog.focusWidget(), ADialog.NameEdit());
        std::vector<std::string> chain;
        QWidget* each = ADialog.NameEdit();
        // The focus chain is a ring, so the walk ends when it is back at the name field. The limit
        // of 40 stops it if the ring never returns there.
        do {
            chain.push_back(each->objectName().toStdString());
            each = each->nextInFocusChain();
        } while (each != ADialog.NameEdit() && chain.size() < 40);
        std::vector<std::string> focusable;
        for (const std::string& name : chain) {
            QWidget* widget = ADialog.findChild<QWidget*>(QString::fromStdString(name));
            // The chain also holds widgets that Tab skips, such as labels, so only those whose
            // policy has the Tab bit are kept. What remains is the order a keyboard user meets.
            if (widget != nullptr && widget->focusPolicy() & Qt::TabFocus)
                focusable.push_back(name);
        }
        EXPECT_EQ(focusable,
            (std::vector<std::string> { "NameEdit", "QueryEdit", "ScopeCombo", "IncludeAttachmentsCheck", "IncludePropertiesCheck",
                "RoamingCheck", "SaveButton", "CancelButton" }));
    });
}

// Does without the fixture, because the dialog must be created after the language has been set.
TEST(SearchFolderDialogLanguages, GermanAsWrittenAndEnglishThroughout)
{
    ViewsTest::EnsureWidgetApplication();
    // Starts one language, collects the visible texts of a new dialog by object name, and shuts
    // the localization down again so that the next call starts afresh.
    auto texts = [](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<std::string, QString> result;
        {
            // The inner block destroys the dialog before FinalizeLocalization runs.
            TVelSearchFolderDialog dialog;
            result["title"] = dialog.windowTitle();
            result["prompt"] = dialog.QueryEdit()->placeholderText();
            for (int i = 0; i < dialog.ScopeCombo()->count(); ++i)
                result["scope" + std::to_string(i)] = dialog.ScopeCombo()->itemText(i);
            // The search is recursive and picks up every button and every label with text, so a
            // control added to the dialog also needs an entry in the expected map.
            for (QWidget* each : dialog.findChildren<QWidget*>())
                if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                    result[each->objectName().toStdString()] = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(each))
                    result[each->objectName().toStdString()] = button->text();
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    const std::map<std::string, QString> expectedGerman {
        { "title", QStringLiteral("Neuer Suchordner") },
        { "HeaderTitle", QStringLiteral("Neuer Suchordner") },
        { "HeaderSubtitle", QStringLiteral("Dauerhafte Suche über Ordner, Postfächer, Anlagen und Eigenschaften") },
        { "NameLabel", QStringLiteral("Name") },
        { "QueryLabel", QStringLiteral("Suchausdruck") },
        { "prompt", QStringLiteral("z. B. from:microsoft has:attachment") },
        { "QueryHintLabel", QStringLiteral("Felder: from:, to:, subject:, body:, category:, has:attachment, is:unread") },
        { "ScopeLabel", QStringLiteral("Suchbereich") },
        { "scope0", QStringLiteral("Nur aktueller Ordner") },
        { "scope1", QStringLiteral("Aktueller Ordner mit Unterordnern") },
        { "scope2", QStringLiteral("Aktuelles Postfach") },
        { "scope3", QStringLiteral("Alle Postfächer") },
        { "IncludeAttachmentsCheck", QStringLiteral("Anlagennamen durchsuchen") },
        { "IncludePropertiesCheck", QStringLiteral("Kategorien und Nachrichtenfelder durchsuchen") },
        { "RoamingCheck", QStringLiteral("Auf Exchange serverweit bereitstellen") },
        { "SaveButton", QStringLiteral("Speichern") },
        { "CancelButton", QStringLiteral("Abbrechen") },
    };
    EXPECT_EQ(german, expectedGerman);
    // Must hold before the loop, since at() throws for a name that the German map does not have.
    ASSERT_EQ(english.size(), german.size());
    for (const auto& [name, text] : english) {
        // "Name" is the same word in both languages, so the test for a difference cannot apply to
        // it.
        if (name == "NameLabel")
            continue;
        EXPECT_NE(text, german.at(name)) << name << ": " << text.toStdString();
    }
    EXPECT_EQ(english.at("title"), QStringLiteral("New Search Folder"));
    EXPECT_EQ(english.at("scope3"), QStringLiteral("All mailboxes"));
}
