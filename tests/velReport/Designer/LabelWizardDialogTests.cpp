// The label wizard's window driven with Qt Test offscreen: the first sheet shown, sheets
// chosen, the sources offered, refusals in the message line with the dialog left open, and
// the page set up on accepting.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/LabelWizardForm.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// Records what the wizard's callback delivers. Calls is counted, not just flagged, so a test can
// tell a refusal (0) from one report and from a report made twice.
struct TLabelWizardOutcome {
    int Calls = 0;
    bool Accepted = false;
};

// Fixture with a report of two sources and one page. Each test calls Open itself, so that it can
// first change the page or the sources the wizard will see.
class LabelWizardDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        // The expected field texts use a decimal comma, such as "0,5", so the number settings must
        // be in place before a form fills its fields.
        VrSetNumberSettings(VrGermanNumberSettings());
        auto articles = std::make_shared<TvrMemoryDataSource>("artikel");
        articles->AddField("Name", nftText);
        // Registered before "artikel", and a capital K also sorts before a small a by character
        // code. Only a sort that ignores case puts "artikel" first.
        Report.RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Kunden"));
        Report.RegisterDataSource(articles);
        Page = Report.AddPage();
    }
    void Open()
    {
        Form = TvrLabelWizardForm::Execute(&Report, Page, [this](bool AAccepted) {
            ++Outcome.Calls;
            Outcome.Accepted = AAccepted;
        });
        Form->activateWindow();
        // The focus and key tests need an active window, so Open waits for it before any key is
        // sent.
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Form));
    }
    void TearDown() override
    {
        // Runs while Report and Outcome still exist, because the callback given in Open writes
        // into this fixture.
        TvrDialogForm::CancelFor(&Report);
        // No event loop runs between tests, so pending deferred deletions have to be delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::vector<std::string> FieldTexts() const
    {
        std::vector<std::string> texts;
        for (QLineEdit* edit : {Form->WidthEdit(), Form->HeightEdit(), Form->ColumnsEdit(), Form->RowsEdit(), Form->LeftEdit(),
                 Form->TopEdit(), Form->GapXEdit(), Form->GapYEdit()})
            texts.push_back(edit->text().toStdString());
        return texts;
    }
    static void Retype(QLineEdit* AEdit, const QString& AText)
    {
        AEdit->setFocus();
        // keyClicks types at the cursor. With the old text selected, the first key replaces it;
        // otherwise "21" would be added to the "3" already there.
        AEdit->selectAll();
        QTest::keyClicks(AEdit, AText);
    }

    TvrReport Report;
    TvrPage* Page = nullptr;
    TLabelWizardOutcome Outcome;
    TvrLabelWizardForm* Form = nullptr;
};

} // namespace

TEST_F(LabelWizardDialog, OpensOnTheFirstSheetAndChoosingASheetFillsTheFields)
{
    Open();
    EXPECT_EQ(Form->windowTitle().toStdString(), "Etiketten einrichten");
    EXPECT_EQ(Form->PresetBox()->count(), 7);
    EXPECT_EQ(FieldTexts(), std::vector<std::string>({"70", "37", "3", "8", "0", "0,5", "0", "0"}));
    // The sources sorted without regard to case, the first chosen.
    ASSERT_EQ(Form->SourceBox()->count(), 2);
    EXPECT_EQ(Form->SourceBox()->currentText().toStdString(), "artikel");

    Form->PresetBox()->setCurrentIndex(4);
    EXPECT_EQ(FieldTexts(), std::vector<std::string>({"63,5", "38,1", "3", "7", "7,2", "15,1", "2,5", "0"}));
    EXPECT_TRUE(Form->SelectPreset("Avery L7163"));
    EXPECT_EQ(Form->WidthEdit()->text().toStdString(), "99,1");
    // Choosing the chosen sheet again brings its measures back.
    Retype(Form->WidthEdit(), "50");
    // The sheet is already the current one, so the box's index does not change and the fields must
    // be refilled without an index change to trigger it.
    EXPECT_TRUE(Form->SelectPreset("Avery L7163"));
    EXPECT_EQ(Form->WidthEdit()->text().toStdString(), "99,1");
    // Part of a name is enough, as with "Avery L7163", but the small "avery" finds nothing and
    // leaves the choice at index 5.
    EXPECT_FALSE(Form->SelectPreset("avery"));
    EXPECT_EQ(Form->PresetBox()->currentIndex(), 5);
}

TEST_F(LabelWizardDialog, RefusalsStayInTheOpenDialogAndLeaveThePageAlone)
{
    // Landscape differs from the portrait an accepted layout sets, so the orientation check at the
    // end shows whether a refused one touched the page.
    Page->SetPaperSize("a4", orLandscape);
    Open();
    Retype(Form->ColumnsEdit(), "21");
    QTest::mouseClick(Form->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Form->MessageText(), "Spalten: bitte einen Wert von 1 bis 20 angeben.");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Outcome.Calls, 0);

    // Four labels of 70 mm fit the landscape page but not the A4 portrait sheet it becomes.
    Retype(Form->ColumnsEdit(), "4");
    // Return in a field accepts just as the OK button does. The labels need 4 x 70 = 280 mm, which
    // is under the 297 mm of landscape but over the 210 mm of portrait.
    QTest::keyClick(Form->ColumnsEdit(), Qt::Key_Return);
    EXPECT_EQ(Form->MessageText(), "Die Etiketten sind breiter als das Blatt.");
    EXPECT_EQ(Outcome.Calls, 0);
    EXPECT_EQ(Page->Orientation(), orLandscape);
    EXPECT_EQ(Page->Count(), 0);
}

TEST_F(LabelWizardDialog, AReportWithoutSourcesCannotBeAccepted)
{
    Report.UnregisterDataSource("Kunden");
    Report.UnregisterDataSource("artikel");
    Open();
    EXPECT_EQ(Form->SourceBox()->count(), 0);
    // The fields still hold the first sheet's valid measures, so the check gets past them and
    // stops at the missing source.
    Form->Accept();
    EXPECT_EQ(Form->MessageText(), "Bitte eine Datenquelle wählen (Fenster „Daten“).");
    EXPECT_EQ(Outcome.Calls, 0);
}

TEST_F(LabelWizardDialog, AcceptingSetsUpThePageAndReportsOnce)
{
    Page->SetPaperSize("a5", orPortrait);  // 148 mm: narrower than the sheet the labels need
    Open();
    // Index 1 is "Kunden", because the sorted list starts with "artikel".
    Form->SourceBox()->setCurrentIndex(1);
    QTest::mouseClick(Form->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    // Lengths in the page are thousandths of a millimetre: 210 mm is 210000.
    EXPECT_EQ(Page->Width(), 210000);
    ASSERT_EQ(Page->Count(), 1);
    EXPECT_EQ(Page->GetBand(0)->Kind(), bkMasterData);
    EXPECT_EQ(Page->GetBand(0)->DataSource, "Kunden");
    EXPECT_EQ(Page->GetBand(0)->Columns, 3);
}

TEST_F(LabelWizardDialog, CancellingReportsFalseAndAPageGoneIsNotTouched)
{
    Open();
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
    // Delivers any pending deletion of the first dialog before a second one is opened for the same
    // report.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Outcome = {};
    Open();
    // The form was opened with this page, so Accept has to find out from the report that the page
    // is gone before it uses it.
    Report.RemovePage(Page);
    Page = nullptr;
    Form->Accept();
    EXPECT_EQ(Form->MessageText(), "Die Seite gehört nicht mehr zum Bericht.");
    EXPECT_EQ(Outcome.Calls, 0);
}

TEST_F(LabelWizardDialog, TabGoesThroughTheControlsInTheOrderTheyStand)
{
    Open();
    // The list below ends with this box, so the loop checks one full round of twelve stops.
    Form->PresetBox()->setFocus();
    const std::vector<QWidget*> order {Form->WidthEdit(), Form->HeightEdit(), Form->ColumnsEdit(), Form->RowsEdit(), Form->LeftEdit(),
        Form->TopEdit(), Form->GapXEdit(), Form->GapYEdit(), Form->SourceBox(), Form->OkButton(), Form->CancelButton(), Form->PresetBox()};
    for (QWidget* expected : order) {
        // The key goes to whatever has the focus, so each step continues from where the last one
        // really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->metaObject()->className();
    }
}
