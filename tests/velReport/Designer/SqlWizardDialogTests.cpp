// The SQL wizard's window driven with Qt Test offscreen over the tests' SQLite connection:
// the lists shown, ticks taken from the field list, the query built and tested from the
// buttons, accepting and the case without a connection.

#include "../Painting/ReportGuiSupport.h"
#include "SqliteTestConnection.h"

#include "velReport/Designer/SqlWizardForm.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Document/Report.h"

#include "Core/Localization.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// These tests run the SQL wizard against a small SQLite table and check what the user sees and
// what ends up in the report. Open starts the dialog for the fixture's report and records the
// closing callback in this structure: how often it came and whether the dialog was accepted. A
// test registers the connection itself before calling Open, because one of them needs a report
// without any. From there the path goes from the ticked fields to the SQL text, to a test run, and
// on accepting to an SQL source stored in the report.
struct TSqlWizardOutcome {
    int Calls = 0;
    bool Accepted = false;
};

// Holds the report, the connection and the outcome as members, because the dialog works on the
// report by pointer and its callback writes into the fixture. They have to outlive the dialog,
// which TearDown sees to.
class SqlWizardDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        Shop = std::make_shared<SqlWizardTesting::TSqliteTestConnection>("Laden");
        // Filled but not registered. Only one of the two rows has Ort = 'Bonn', which is the row
        // count the test query later has to report.
        Shop->Run("CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Ort TEXT);"
                  "INSERT INTO Kunden VALUES (1, 'Anna', 'Bonn'), (2, 'Bert', 'Köln');");
    }
    void TearDown() override
    {
        // Ends any dialog still open for this report while Report and Outcome exist; the deferred
        // deletion is then delivered before the members are destroyed.
        TvrDialogForm::CancelFor(&Report);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // An empty name starts a new source, while the name of a stored one opens it. The ASSERT at
    // the end leaves only this helper, so the calling test continues even if the window did not
    // become active.
    void Open(const std::string& AName = "")
    {
        Form = TvrSqlWizardForm::Execute(&Report, AName, [this](bool AAccepted) {
            ++Outcome.Calls;
            Outcome.Accepted = AAccepted;
        });
        Form->activateWindow();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Form));
    }
    // Finds a button by its exact caption in the current language, for buttons the form has no
    // accessor for. Gives null if there is none.
    QPushButton* ButtonNamed(const QString& AText) const
    {
        for (QPushButton* button : Form->findChildren<QPushButton*>())
            if (button->text() == AText)
                return button;
        return nullptr;
    }

    TvrReport Report;
    std::shared_ptr<SqlWizardTesting::TSqliteTestConnection> Shop;
    TSqlWizardOutcome Outcome;
    // Set anew by each Open. The dialog is deleted through a deferred deletion, so the pointer
    // must not be used after the dialog has been cancelled and the events delivered.
    TvrSqlWizardForm* Form = nullptr;
};

} // namespace

TEST_F(SqlWizardDialog, TicksFromTheListBuildTheQueryAndTheTestRunsIt)
{
    Report.RegisterConnection(Shop);
    Open();
    EXPECT_EQ(Form->windowTitle().toStdString(), "SQL-Assistent");
    EXPECT_EQ(Form->NameEdit()->text().toStdString(), "Abfrage1");
    EXPECT_EQ(Form->ConnectionBox()->currentText().toStdString(), "Laden");
    ASSERT_EQ(Form->TableList()->count(), 1);
    Form->TableList()->setCurrentRow(0);
    ASSERT_EQ(Form->FieldList()->count(), 3);
    EXPECT_EQ(Form->FieldList()->item(0)->checkState(), Qt::Checked);
    // Choosing the table ticked its fields. Taking Nr and Ort away leaves Name as the only column;
    // the condition can still use Ort.
    Form->FieldList()->item(0)->setCheckState(Qt::Unchecked);
    Form->FieldList()->item(2)->setCheckState(Qt::Unchecked);
    Form->WhereEdit()->setText("Ort = 'Bonn'");
    QPushButton* build = ButtonNamed(QStringLiteral("SQL erzeugen ↓"));
    ASSERT_NE(build, nullptr);
    QTest::mouseClick(build, Qt::LeftButton);
    EXPECT_EQ(Form->SqlMemo()->toPlainText().toStdString(), "SELECT Kunden.Name\nFROM Kunden\nWHERE Ort = 'Bonn'");
    QTest::mouseClick(ButtonNamed(QStringLiteral("Testen")), Qt::LeftButton);
    // Only Anna lives in Bonn, hence one record, and the field list shows the single ticked
    // column.
    EXPECT_EQ(Form->ResultText(), "In Ordnung: 1 Datensätze; Felder: Name");

    // The join table chosen without its fields: building refuses in the message line.
    Form->JoinTableBox()->setCurrentIndex(1);
    QTest::mouseClick(build, Qt::LeftButton);
    EXPECT_EQ(Form->MessageText(), "Verknüpfung: bitte beide Felder wählen.");
    // Dropping the join refills the list, every field of the table ticked again.
    Form->JoinTableBox()->setCurrentIndex(0);
    ASSERT_EQ(Form->FieldList()->count(), 3);
    EXPECT_EQ(Form->FieldList()->item(2)->checkState(), Qt::Checked);
    // The refilled list has lost the earlier choice, so the two ticks are removed again; otherwise
    // the query built on accepting would name all three fields.
    Form->FieldList()->item(0)->setCheckState(Qt::Unchecked);
    Form->FieldList()->item(2)->setCheckState(Qt::Unchecked);

    // With the SQL box empty, accepting builds the query from the ticks by itself, without the
    // build button.
    Form->SqlMemo()->clear();
    QTest::mouseClick(Form->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    TvrSqlSource stored;
    ASSERT_TRUE(Report.FindSqlSource("Abfrage1", stored));
    // The stored text has CRLF between its lines, although the box showed the same query with LF.
    EXPECT_EQ(stored.Sql, "SELECT Kunden.Name\r\nFROM Kunden\r\nWHERE Ort = 'Bonn'");
}

// Each field's type shows in the interface language, named as the data panel and the
// formula editor name it.
TEST_F(SqlWizardDialog, TheFieldsTypesAreInTheInterfaceLanguage)
{
    // One column for each kind of type the cases name, in the same order as their lists.
    Shop->Run("CREATE TABLE Preise (Nr INTEGER, Betrag REAL, Bezeichnung TEXT);");
    Report.RegisterConnection(Shop);
    const struct {
        const char* Language;
        std::vector<std::string> Types;
    } cases[] = {
        {"de", {"Ganzzahl", "Zahl", "Text"}},
        {"fr", {"Entier", "Nombre", "Texte"}},
        {"en", {"Integer", "Number", "Text"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Language);
        Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", each.Language, std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
        catalog.SetCurrentTag(each.Language);
        // Has to come before Open so that the dialog is built with this language's texts.
        TvrDialogForm::SetLocalizationCatalog(&catalog);
        Open();
        QListWidget* tables = Form->TableList();
        // The table is looked up by name because Kunden from SetUp is in the list as well.
        const QList<QListWidgetItem*> prices = tables->findItems(QStringLiteral("Preise"), Qt::MatchExactly);
        ASSERT_EQ(prices.size(), 1);
        tables->setCurrentItem(prices[0]);
        std::vector<std::string> types;
        // The type is carried by the item's tooltip, not by its text.
        for (int i = 0; i < Form->FieldList()->count(); ++i)
            types.push_back(Form->FieldList()->item(i)->toolTip().toStdString());
        EXPECT_EQ(types, each.Types);
        // The catalogue lives only for this pass of the loop. The dialog is cancelled and deleted
        // first, then the pointer is cleared, so nothing refers to the catalogue when it is
        // destroyed.
        TvrDialogForm::CancelFor(&Report);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TvrDialogForm::SetLocalizationCatalog(nullptr);
    }
}

TEST_F(SqlWizardDialog, WithoutAConnectionItSaysSoAndRefuses)
{
    Open();
    EXPECT_EQ(Form->MessageText(), "Keine Datenbankverbindung angemeldet.");
    EXPECT_EQ(Form->ConnectionBox()->count(), 0);
    // A refused accept keeps the dialog open: the message changes and the callback is not called.
    // Only Esc below ends it, with exactly one call that says not accepted.
    Form->Accept();
    EXPECT_EQ(Form->MessageText(), "Bitte eine Verbindung wählen.");
    EXPECT_EQ(Outcome.Calls, 0);
    QTest::keyClick(Form, Qt::Key_Escape);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
}

TEST_F(SqlWizardDialog, AnExistingSourceOpensWithItsNameConnectionAndQuery)
{
    Report.RegisterConnection(Shop);
    Report.AddSqlSource("Kundenliste", "Laden", "SELECT * FROM Kunden");
    // The source is found although the case differs, and the name box shows the stored spelling,
    // not the one passed in.
    Open("kundenliste");
    EXPECT_EQ(Form->NameEdit()->text().toStdString(), "Kundenliste");
    EXPECT_EQ(Form->SqlMemo()->toPlainText().toStdString(), "SELECT * FROM Kunden");
    // The query is taken over as text. No table is selected for it, so the lists do not claim to
    // describe it.
    EXPECT_EQ(Form->TableList()->currentRow(), -1);
    Form->NameEdit()->setText("Kunden-Liste");
    // Enter in the name box tries to accept. The hyphen is not allowed in a name, so the dialog
    // refuses, and the check after it shows that the old source is still the only one.
    QTest::keyClick(Form->NameEdit(), Qt::Key_Return);
    EXPECT_NE(Form->MessageText().find("nur Buchstaben, Ziffern und _"), std::string::npos) << Form->MessageText();
    EXPECT_EQ(Report.SqlSourceNames(), std::vector<std::string>({"Kundenliste"}));
}
