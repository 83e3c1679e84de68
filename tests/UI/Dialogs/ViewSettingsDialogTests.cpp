// The advanced view settings dialog: its lists and texts, Configure and the getters as a
// table (the delay rounding up to the next entry, the clamps, the column mask with the
// subject always in), the reset that leaves it open, the keys OK and cancel answer, and
// the tab order.

#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Shell/SharedDialogs.h"

#include "../Shell/ProgramRun.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>
#include "QtWindowWait.h"

using namespace Velmora::UI;

namespace {

// Returns the entries in index order, so comparing the result with a literal list checks wording,
// order and number of entries at once.
QStringList ViewSettingsItems(const QComboBox* ACombo)
{
    QStringList items;
    for (int i = 0; i < ACombo->count(); ++i)
        items << ACombo->itemText(i);
    return items;
}

// GoogleTest builds a new fixture object for each case, so FDialog starts fresh every time. It is
// a widget member and needs a QApplication before its constructor runs; SetUpTestSuite supplies
// that, as it runs before the first fixture object is made.
class ViewSettingsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ShellTesting::EnsureApplication(); }
    // Everything at a non-default value but the ones a case sets.
    void ConfigureWith(int32_t APreviewLines, TVelmoraMessageColumns AColumns, int32_t ADelay)
    {
        // The arguments are positional with several bools side by side. In order: sort field,
        // descending, grouped, conversations, tight spacing, preview lines, columns, view mode,
        // reading pane, folder pane, mark read in the reading pane, delay, mark read on selection
        // change. Each bool is the opposite of what the reset gives.
        FDialog.Configure(msfSubject, false, false, true, false, APreviewLines, AColumns, mvmPreview, mrpBottom, mfpmMinimized,
            false, ADelay, true);
    }
    TVelViewSettingsDialog FDialog;
};

}

TEST_F(ViewSettingsDialog, ListsAndTextsAreThoseOfTheForm)
{
    EXPECT_EQ(FDialog.windowTitle(), QStringLiteral("Erweiterte Ansichtseinstellungen"));
    EXPECT_EQ(FDialog.minimumSize(), QSize(820, 660));
    // The position of an entry matters as much as its text: the first one is also what an empty
    // selection reads as, here Datum for msfReceived.
    EXPECT_EQ(ViewSettingsItems(FDialog.SortFieldCombo),
        QStringList({ "Datum", "Von", "An", "Betreff", "Größe", "Kategorien", "Typ", "Anlagen", "Konto", "Priorität" }));
    EXPECT_EQ(ViewSettingsItems(FDialog.PreviewLinesCombo), QStringList({ "Aus", "1 Zeile", "2 Zeilen", "3 Zeilen" }));
    EXPECT_EQ(ViewSettingsItems(FDialog.ViewModeCombo), QStringList({ "Kompakt", "Einzeln", "Vorschau" }));
    EXPECT_EQ(ViewSettingsItems(FDialog.ReadingPaneCombo), QStringList({ "Rechts", "Unten", "Aus" }));
    EXPECT_EQ(ViewSettingsItems(FDialog.FolderPaneCombo), QStringList({ "Normal", "Minimiert", "Aus" }));
    EXPECT_EQ(ViewSettingsItems(FDialog.MarkReadDelayCombo),
        QStringList({ "Sofort", "1 Sekunde", "2 Sekunden", "3 Sekunden", "5 Sekunden", "10 Sekunden", "30 Sekunden" }));
    EXPECT_EQ(FDialog.ResetButton->text(), QStringLiteral("Ansicht zurücksetzen"));
    EXPECT_EQ(FDialog.CancelButton->text(), QStringLiteral("Abbrechen"));
    // The subject box can't be toggled because the subject is always part of the mask. The folder
    // pane list is filled but hidden, so it only carries a value through the dialog.
    EXPECT_FALSE(FDialog.SubjectColumnCheck->isEnabled());
    EXPECT_TRUE(FDialog.FolderPaneCombo->isHidden());
    EXPECT_TRUE(FDialog.FolderPaneLabel->isHidden());
}

TEST_F(ViewSettingsDialog, ConfigureAndTheGettersAsATable)
{
    // One row holds what goes into Configure and what must come back, both as the visible entry
    // and as the getter's value.
    struct TCase {
        int32_t Delay;
        const char* DelayEntry;
        int32_t DelayBack;
        int32_t Lines;
        const char* LinesEntry;
        TVelmoraMessageColumns Columns;
        TVelmoraMessageColumns ColumnsBack;
    };
    // A delay between two entries takes the higher one: 1500 gives 2000 and 4000 gives 5000.
    // Outside the list it is held at the ends, so -5 gives 0 and 60000 gives 30000. Preview lines
    // are held to 0 to 3. The subject is bit 0x02 and is added to any mask: 0x28 becomes 0x2A, and
    // 0 becomes 2.
    const TCase cases[] = {
        { 1500, "2 Sekunden", 2000, 2, "2 Zeilen", 0x3F, 0x3F },
        { 7000, "10 Sekunden", 10000, 7, "3 Zeilen", 0, 2 },
        { -5, "Sofort", 0, -1, "Aus", 0x01, 0x03 },
        { 60000, "30 Sekunden", 30000, 0, "Aus", 0x3D, 0x3F },
        { 1000, "1 Sekunde", 1000, 1, "1 Zeile", 0x28, 0x2A },
        { 4000, "5 Sekunden", 5000, 3, "3 Zeilen", 0x14, 0x16 },
    };
    for (const TCase& item : cases) {
        // The delay differs in each row, so it is enough to tell which row failed.
        SCOPED_TRACE(item.Delay);
        // The same dialog is configured again for each row, so Configure must also clear what the
        // row before had set: the full mask 0x3F is followed by 0, which has to read back as 2
        // alone.
        ConfigureWith(item.Lines, item.Columns, item.Delay);
        EXPECT_EQ(FDialog.MarkReadDelayCombo->currentText(), QString::fromUtf8(item.DelayEntry));
        EXPECT_EQ(FDialog.MarkReadDelayMs(), item.DelayBack);
        EXPECT_EQ(FDialog.PreviewLinesCombo->currentText(), QString::fromUtf8(item.LinesEntry));
        EXPECT_TRUE(FDialog.SubjectColumnCheck->isChecked());
        EXPECT_EQ(FDialog.SelectedColumns(), item.ColumnsBack);
    }
    // The rest comes back as it went in.
    EXPECT_EQ(FDialog.SelectedSortField(), msfSubject);
    // These values are the same for every row, so one look after the loop covers them.
    EXPECT_FALSE(FDialog.SortDescending());
    EXPECT_FALSE(FDialog.MessagesGrouped());
    EXPECT_TRUE(FDialog.ConversationsShown());
    EXPECT_FALSE(FDialog.TightSpacing());
    EXPECT_EQ(FDialog.SelectedViewMode(), mvmPreview);
    EXPECT_EQ(FDialog.SelectedReadingPanePosition(), mrpBottom);
    // The user has no visible control for this mode, so the getter must hand back what Configure
    // was given.
    EXPECT_EQ(FDialog.SelectedFolderPaneMode(), mfpmMinimized) << "confirming keeps the folder pane as it was";
    EXPECT_FALSE(FDialog.MarkReadInReadingPane());
    EXPECT_TRUE(FDialog.MarkReadOnSelectionChange());
}

TEST_F(ViewSettingsDialog, AnEmptySelectionReadsAsTheFirstEntry)
{
    // Starts away from the first entries, so a getter that kept its configured value instead of
    // falling back would be noticed.
    ConfigureWith(2, 0x3F, 3000);
    // In Qt an index of -1 means no current entry. A getter that used it directly as a position in
    // a value table would read before its start.
    for (QComboBox* combo : { FDialog.SortFieldCombo, FDialog.PreviewLinesCombo, FDialog.ViewModeCombo, FDialog.ReadingPaneCombo,
             FDialog.FolderPaneCombo, FDialog.MarkReadDelayCombo })
        combo->setCurrentIndex(-1);
    EXPECT_EQ(FDialog.SelectedSortField(), msfReceived);
    EXPECT_EQ(FDialog.SelectedPreviewLines(), 0);
    EXPECT_EQ(FDialog.SelectedViewMode(), mvmCompact);
    EXPECT_EQ(FDialog.SelectedReadingPanePosition(), mrpRight);
    EXPECT_EQ(FDialog.SelectedFolderPaneMode(), mfpmNormal);
    EXPECT_EQ(FDialog.MarkReadDelayMs(), 0);
}

TEST_F(ViewSettingsDialog, ResetGivesTheStandardViewAndStaysOpen)
{
    // The delay, the line count and the mask (0 reads back as 2) all differ from the standard
    // view, so each check below needs the reset to have done its work.
    ConfigureWith(0, 0, 30000);
    // The dialog has to be visible before the click, otherwise isVisible could not show whether
    // the reset closed it.
    FDialog.show();
    QTest::mouseClick(FDialog.ResetButton, Qt::LeftButton);
    EXPECT_TRUE(FDialog.isVisible());
    // 63 is 0x3F, all six column bits set.
    EXPECT_EQ(FDialog.SelectedColumns(), 63);
    EXPECT_EQ(FDialog.MarkReadDelayMs(), 2000);
    EXPECT_EQ(FDialog.SelectedSortField(), msfReceived);
    EXPECT_TRUE(FDialog.SortDescending());
    EXPECT_TRUE(FDialog.MessagesGrouped());
    EXPECT_FALSE(FDialog.ConversationsShown());
    EXPECT_TRUE(FDialog.TightSpacing());
    EXPECT_EQ(FDialog.SelectedPreviewLines(), 3);
    EXPECT_EQ(FDialog.SelectedViewMode(), mvmCompact);
    EXPECT_EQ(FDialog.SelectedReadingPanePosition(), mrpRight);
    EXPECT_EQ(FDialog.SelectedFolderPaneMode(), mfpmNormal);
    EXPECT_TRUE(FDialog.MarkReadInReadingPane());
    EXPECT_FALSE(FDialog.MarkReadOnSelectionChange());
    FDialog.hide();
}

TEST_F(ViewSettingsDialog, EnterConfirmsEscapeCancels)
{
    // Each key gets its own dialog, since the first one is already closed and keeps its result.
    for (const auto& [key, result] : { std::pair { Qt::Key_Return, int(QDialog::Accepted) }, std::pair { Qt::Key_Escape, int(QDialog::Rejected) } }) {
        TVelViewSettingsDialog dialog;
        dialog.show();
        // Focus rests on a list and not on a button: a focused auto-default button would become
        // the default one and could decide what Return does.
        dialog.SortFieldCombo->setFocus();
        QTest::keyClick(&dialog, key);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), result);
    }
}

// Tab walks every control a user can change, as they stand from top to bottom, and comes
// round to the first; the subject column (always on) and the hidden folder pane list are
// passed over; Shift+Tab walks back.
TEST_F(ViewSettingsDialog, TabWalksTheControlsInTheirOrderAndComesRound)
{
    TVelViewSettingsDialog dialog;
    dialog.show();
    dialog.activateWindow();
    // Qt reports a focus widget only for the active window, so without this wait the walk could
    // record nothing but (none).
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&dialog));
    dialog.SortFieldCombo->setFocus(Qt::TabFocusReason);
    const QStringList expected { "SortFieldCombo", "SortDescendingCheck", "GroupMessagesCheck", "ConversationsCheck",
        "TightSpacingCheck", "PreviewLinesCombo", "SenderColumnCheck", "ReceivedColumnCheck", "SizeColumnCheck",
        "CategoriesColumnCheck", "FlagColumnCheck", "ViewModeCombo", "ReadingPaneCombo", "MarkReadInReadingPaneCheck",
        "MarkReadDelayCombo", "MarkReadOnSelectionChangeCheck", "ResetButton", "OkButton", "CancelButton" };
    QStringList forward;
    // Runs one step more than there are names: 19 controls give 20 records, and the last must be
    // the first control again.
    for (int i = 0; i <= expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        forward << (focus != nullptr ? focus->objectName() : QStringLiteral("(none)"));
        // Tab goes to the widget that has the focus, as a real key press would. It is also pressed
        // in the last round, which leaves the focus on the second control.
        QTest::keyClick(focus != nullptr ? focus : &dialog, Qt::Key_Tab);
    }
    EXPECT_EQ(forward, expected + QStringList { expected.front() });
    // From the first control (focus is on the second now) back round to the last.
    QStringList backward;
    // Three steps back from the second control: to the first, then across the start to Cancel,
    // then to OK.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(backward, QStringList({ "SortFieldCombo", "CancelButton", "OkButton" }));
    // The element type is spelled out because a check box pointer and a combo box pointer have no
    // common type to deduce.
    for (QWidget* skipped : std::initializer_list<QWidget*> { dialog.SubjectColumnCheck, dialog.FolderPaneCombo })
        EXPECT_FALSE(forward.contains(skipped->objectName()));
    dialog.hide();
}

TEST_F(ViewSettingsDialog, TheSharedDialogsHoldTheRealDialog)
{
    // Clears whatever an earlier case of the process may have left, so the dialog found below
    // comes from this registration. Registering has to precede creating.
    DestroyApplicationDialogs();
    RegisterViewSettingsDialog();
    CreateApplicationDialogs();
    EXPECT_NE(SharedDialogAs<TVelViewSettingsDialog>("TVelViewSettingsDialog"), nullptr);
    DestroyApplicationDialogs();
}
