// The table cells dialog's window driven with Qt Test offscreen: the grid of edits, the
// panel of the entered cell, sizes stored on leaving their edits, formats, row and column
// commands, and the callback when cancelled.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/HighlightsForm.h"
#include "velReport/Designer/TableCellsForm.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <deque>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// What the dialog's callback last delivered. Calls tells a callback that never came from one that
// came twice.
struct TTableCellsOutcome {
    int Calls = 0;
    bool Accepted = false;
    std::string Cells;
};

class TableCellsDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        // Set before the form opens, as the tests expect decimal commas such as "12,5" in its
        // edits.
        VrSetNumberSettings(VrGermanNumberSettings());
        TvrTableObject table;
        table.SetRowCount(2);
        table.SetColCount(3);
        table.RowHeights = {6000, 9000};
        table.ColWidths = {20000, 30000, 40000};
        table.SetCell(0, 0, TvrTableCell::Create("Artikel"));
        table.SetCell(1, 0, TvrTableCell::Create("[Artikel.Name]"));
        // The form gets the cells as text, not this local table, so changes are read from
        // Form->Editor() or from the callback. The callback writes into the fixture, which must
        // therefore outlive the form.
        Form = TvrTableCellsForm::Edit(&Report, "tabelle_1", table.CellsToText(), [this](bool AAccepted, const std::string& ACells) {
            ++Outcome.Calls;
            Outcome.Accepted = AAccepted;
            Outcome.Cells = ACells;
        });
        Form->activateWindow();
        // Most checks here rest on edits gaining and losing the focus, and Qt gives a widget the
        // focus only in an active window.
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Form));
    }
    void TearDown() override
    {
        // Both cancels run while Report still exists. No event loop runs between tests, so the
        // deferred deletions are delivered by hand.
        TvrFormulaForm::CancelFor(&Report);
        TvrDialogForm::CancelFor(&Report);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Types into an edit and leaves it for the first cell.
    void TypeAndLeave(QLineEdit* AEdit, const QString& AText)
    {
        AEdit->setFocus();
        AEdit->selectAll();
        QTest::keyClicks(AEdit, AText);
        Form->CellEdit(0, 0)->setFocus();
    }

    TvrReport Report;
    TTableCellsOutcome Outcome;
    TvrTableCellsForm* Form = nullptr;
};

} // namespace

TEST_F(TableCellsDialog, TheGridShowsTheCellsAndEnteringACellShowsItsSettings)
{
    EXPECT_EQ(Form->windowTitle().toStdString(), "Tabelle – Zellen (tabelle_1)");
    EXPECT_EQ(Form->CellEdit(1, 0)->text().toStdString(), "[Artikel.Name]");
    EXPECT_EQ(Form->InfoText().toStdString(), "Zelle Zeile 1, Spalte 1");
    // Cells are addressed from 0 but shown from 1: (1, 2) reads "Zeile 2, Spalte 3". The panel
    // shows its sizes in millimetres, 40000 as "40" and 9000 as "9".
    Form->CellEdit(1, 2)->setFocus();
    EXPECT_EQ(Form->InfoText().toStdString(), "Zelle Zeile 2, Spalte 3");
    EXPECT_EQ(Form->WidthEdit()->text().toStdString(), "40");
    EXPECT_EQ(Form->HeightEdit()->text().toStdString(), "9");
    QTest::keyClicks(Form->CellEdit(1, 2), "[Artikel.Preis]");
    // The typed text is in the model while the focus is still in the cell; unlike the sizes, it
    // needs no leaving.
    EXPECT_EQ(Form->Editor().Table().GetCell(1, 2).Text, "[Artikel.Preis]");
}

TEST_F(TableCellsDialog, WidthsAreStoredOnLeavingAndRefusedOnesRevert)
{
    Form->CellEdit(0, 1)->setFocus();
    TypeAndLeave(Form->WidthEdit(), "12,5");
    EXPECT_EQ(Form->Editor().Table().ColWidths[1], 12500);
    // TypeAndLeave ended in column 0, so column 1 has to be entered again for the panel to show
    // its width.
    Form->CellEdit(0, 1)->setFocus();
    EXPECT_EQ(Form->WidthEdit()->text().toStdString(), "12,5");
    Form->WidthEdit()->setFocus();
    Form->WidthEdit()->selectAll();
    QTest::keyClicks(Form->WidthEdit(), "600");
    // 600 mm is over the limit. Leaving for the height edit instead of a cell keeps the panel on
    // column 1, where the width shown must fall back to "12,5".
    Form->HeightEdit()->setFocus();
    EXPECT_EQ(Form->Editor().Table().ColWidths[1], 12500);
    EXPECT_EQ(Form->WidthEdit()->text().toStdString(), "12,5");
}

TEST_F(TableCellsDialog, RowsInsertedKeepTheHeightsOfTheRowsBelow)
{
    Form->CellEdit(0, 0)->setFocus();
    Form->AddRowButton()->click();
    // The reference is read again after the later commands, so the editor has to keep changing
    // this same table object.
    const TvrTableObject& table = Form->Editor().Table();
    ASSERT_EQ(table.RowCount(), 3);
    // The new row copies the 6000 of the selected row 0, and the 9000 moves down with its row.
    EXPECT_EQ(table.RowHeights, (std::vector<TvrLength> {6000, 6000, 9000}));
    EXPECT_EQ(Form->CellEdit(2, 0)->text().toStdString(), "[Artikel.Name]");
    EXPECT_EQ(Form->CellEdit(1, 0)->text().toStdString(), "");
    EXPECT_EQ(Form->InfoText().toStdString(), "Zelle Zeile 2, Spalte 1");
    Form->CellEdit(0, 2)->setFocus();
    Form->AddColumnButton()->click();
    // Inserting at the last column appends one with the same width, 40000.
    EXPECT_EQ(table.ColWidths, (std::vector<TvrLength> {20000, 30000, 40000, 40000}));
    Form->DeleteColumnButton()->click();
    Form->DeleteRowButton()->click();
    EXPECT_EQ(table.ColCount(), 3);
    EXPECT_EQ(table.RowCount(), 2);
}

TEST_F(TableCellsDialog, FormatsAndTheFillAreStoredAndCancellingReportsTheEditedCells)
{
    Form->CellEdit(1, 1)->setFocus();
    EXPECT_FALSE(Form->UseFillBox()->isChecked());
    // The swatch offers the light grey even while the box is unticked; ticking it stores that
    // colour in the cell.
    EXPECT_EQ(Form->FillBox()->Color(), 0xFFE8ECF1u);
    Form->UseFillBox()->click();
    Form->BoldBox()->click();
    Form->AlignBox()->setCurrentIndex(2);
    // A copy of the cell as it is now, so the span stored below has to be read from the table
    // again.
    const TvrTableCell cell = Form->Editor().Table().GetCell(1, 1);
    EXPECT_EQ(cell.FillColor, 0xFFE8ECF1u);
    EXPECT_TRUE(cell.Bold);
    EXPECT_EQ(cell.Align, haRight);
    TypeAndLeave(Form->SpanEdit(), "99");
    // From column 1 of three there are 3 - 1 = 2 columns left to cover, so 99 is cut to 2.
    EXPECT_EQ(Form->Editor().Table().GetCell(1, 1).ColSpan, 2);
    // Taken before Escape closes the dialog. Cancelling still passes on the edited cells, so only
    // Accepted tells the receiver whether to use them.
    const std::string edited = Form->Editor().ResultJson();
    QTest::keyClick(Form->CellEdit(0, 0), Qt::Key_Escape);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
    EXPECT_EQ(Outcome.Cells, edited);
}

TEST_F(TableCellsDialog, EnterInAnEditStoresItAndAccepts)
{
    Form->CellEdit(0, 0)->setFocus();
    Form->HeightEdit()->setFocus();
    Form->HeightEdit()->selectAll();
    QTest::keyClicks(Form->HeightEdit(), "7,5");
    // The focus never leaves the height edit, so Return itself has to store "7,5" as 7500 before
    // the dialog accepts.
    QTest::keyClick(Form->HeightEdit(), Qt::Key_Return);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    TvrTableObject back;
    back.CellsFromText(Outcome.Cells);
    EXPECT_EQ(back.RowHeights[0], 7500);
}

TEST(TableCellsDialogOpening, RefusedCellsRaiseBeforeAnyWindowExists)
{
    // This case runs without the fixture and has to set up the GUI itself.
    PaintTesting::EnsureReportGui();
    const int open = TvrDialogForm::OpenCount();
    // The column count is a word instead of a number; the cells are refused by an exception, and
    // the number of open dialogs must not change.
    EXPECT_THROW(TvrTableCellsForm::Edit(nullptr, "", "{\"cols\":\"breit\"}", nullptr), EvrError);
    EXPECT_EQ(TvrDialogForm::OpenCount(), open);
}

TEST_F(TableCellsDialog, TheFormulaButtonAppendsTheExpressionToTheRememberedCell)
{
    Form->CellEdit(1, 2)->setFocus();
    ASSERT_TRUE(Form->FormulaButton()->isEnabled());
    QTest::mouseClick(Form->FormulaButton(), Qt::LeftButton);
    TvrFormulaForm* formula = nullptr;
    // The formula window is found among the application's top-level widgets. The visibility test
    // passes over one that is closed but not yet deleted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<TvrFormulaForm*>(widget); found != nullptr && found->isVisible())
            formula = found;
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->windowTitle().toStdString(), "Formel-Assistent – Zelle 2/3");
    EXPECT_EQ(formula->ExpressionMemo()->toPlainText().toStdString(), "");
    // The selection moves on; the expression still goes to the cell it was opened for.
    Form->CellEdit(0, 0)->setFocus();
    // The blanks around the expression are dropped and brackets put around it. As the cell was
    // empty, the result is just "[Artikel.Preis]".
    formula->ExpressionMemo()->setPlainText(" Artikel.Preis ");
    formula->Accept();
    EXPECT_EQ(Form->CellEdit(1, 2)->text().toStdString(), "[Artikel.Preis]");
    EXPECT_EQ(Form->Editor().Table().GetCell(1, 2).Text, "[Artikel.Preis]");
    EXPECT_EQ(Form->Editor().Table().GetCell(0, 0).Text, "Artikel");
}
