// The parameter dialogs' windows driven with Qt Test offscreen: the declarations editor's
// list and fields with new, delete, typing and its callback; the prompt's editors by type,
// its height, and values stored while validating.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/ParametersForm.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

// Shared by both dialogs. Parameters is filled by the declarations editor only; the prompt stores
// its values in the report and reports just accepted or not.
struct TParametersOutcome {
    int Calls = 0;
    bool Accepted = false;
    std::string Parameters;
};

// Fixture for the two parameter dialogs. The prompt is tied to Report, while the editor works on a
// text alone, so the two are cleaned up in different ways.
class ParametersDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void TearDown() override
    {
        // The editor was opened without a report, so it has to be closed here and not through
        // CancelFor. Tests that finish it set the pointer to null, as it must not be used after
        // that.
        if (Editor != nullptr)
            Editor->close();
        TvrDialogForm::CancelFor(&Report);
        // Delivers pending deletions while the fixture the callbacks write into still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void OpenEditor(const std::string& AValue)
    {
        Editor = TvrParametersForm::Edit(AValue, [this](bool AAccepted, const std::string& AParameters) {
            ++Outcome.Calls;
            Outcome.Accepted = AAccepted;
            Outcome.Parameters = AParameters;
        });
        Editor->activateWindow();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Editor));
    }
    void OpenPrompt()
    {
        Prompt = TvrParameterPromptForm::Execute(&Report, [this](bool AAccepted) {
            ++Outcome.Calls;
            Outcome.Accepted = AAccepted;
        });
        Prompt->activateWindow();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Prompt));
    }
    // Builds a declaration without a caption. ADefault is in the stored form, such as 2024-03-01
    // or 1234.5, not in the form the user sees.
    static TvrReportParameter PromptParameter(const char* AName, TvrParameterType AType, const char* ADefault, bool ARequired = false)
    {
        TvrReportParameter param;
        param.Name = AName;
        param.ParamType = AType;
        param.DefaultValue = ADefault;
        param.Required = ARequired;
        return param;
    }
    QStringList PromptLabels() const
    {
        QStringList texts;
        // The captions of the editors end with a colon, which tells them from the dialog's other
        // labels, whatever order findChildren returns.
        for (QLabel* label : Prompt->findChildren<QLabel*>())
            if (label->text().endsWith(':'))
                texts << label->text();
        return texts;
    }

    TvrReport Report;
    TParametersOutcome Outcome;
    TvrParametersForm* Editor = nullptr;
    TvrParameterPromptForm* Prompt = nullptr;
};

} // namespace

TEST_F(ParametersDialog, NewFillsAnEmptyEditorAndTypingRenamesTheEntry)
{
    // An empty text means no parameters. With no entry selected there is nothing to store into, so
    // the fields are disabled.
    OpenEditor("");
    EXPECT_EQ(Editor->windowTitle().toStdString(), "Berichtsparameter");
    EXPECT_EQ(Editor->List()->count(), 0);
    EXPECT_FALSE(Editor->NameEdit()->isEnabled());
    EXPECT_FALSE(Editor->OptionsEdit()->isEnabled());

    QTest::mouseClick(Editor->NewButton(), Qt::LeftButton);
    QTest::mouseClick(Editor->NewButton(), Qt::LeftButton);
    ASSERT_EQ(Editor->List()->count(), 2);
    // A new entry is selected at once and its name field gets the focus, so the user can type over
    // the proposed name straight away.
    EXPECT_EQ(Editor->List()->currentRow(), 1);
    EXPECT_EQ(Editor->NameEdit()->text().toStdString(), "Parameter2");
    EXPECT_TRUE(Editor->NameEdit()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Editor->NameEdit());

    Editor->NameEdit()->selectAll();
    QTest::keyClicks(Editor->NameEdit(), "Ort");
    // The list follows the typing; no accepting is needed.
    EXPECT_EQ(Editor->List()->item(1)->text().toStdString(), "Ort");
    Editor->TypeBox()->setCurrentIndex(3);
    // The type is stored in the editor as soon as the box changes: index 3 is ptDate.
    EXPECT_EQ(Editor->Editor().Params()[1].ParamType, ptDate);
    // Selecting in the list shows that parameter.
    Editor->List()->setCurrentRow(0);
    // The first entry still has its own name and type, so neither the edits to the second nor the
    // refilling of the fields was written into it.
    EXPECT_EQ(Editor->NameEdit()->text().toStdString(), "Parameter1");
    EXPECT_EQ(Editor->TypeBox()->currentIndex(), 0);
}

TEST_F(ParametersDialog, RefusalsStayOpenAndCancellingReportsTheEditedText)
{
    OpenEditor("");
    Editor->AddParameter();
    Editor->NameEdit()->selectAll();
    QTest::keyClicks(Editor->NameEdit(), "Mein Ort");
    // Return tries to accept. The space makes the name invalid, so the dialog stays open and the
    // callback is not called.
    QTest::keyClick(Editor->NameEdit(), Qt::Key_Return);
    EXPECT_EQ(Editor->MessageText(), "Parameter: \"Mein Ort\" ist kein gültiger Name (Buchstaben, Ziffern, _).");
    EXPECT_EQ(Outcome.Calls, 0);
    // Typing clears the message.
    QTest::keyClick(Editor->NameEdit(), Qt::Key_Backspace);
    EXPECT_EQ(Editor->MessageText(), "");

    Editor->DeleteParameter();
    // The only entry is gone, so the editor is back in its empty state.
    EXPECT_FALSE(Editor->NameEdit()->isEnabled());
    Editor->AddParameter("Region");
    // Text set by code is stored like typed text. The spaces around the names are cut and the
    // empty line gives no option.
    Editor->OptionsEdit()->setPlainText(" Nord \n\n Süd ");
    // Cancelling still hands over the edited text, so a caller has to look at AAccepted before
    // using it.
    QTest::keyClick(Editor, Qt::Key_Escape);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_FALSE(Outcome.Accepted);
    const std::vector<TvrReportParameter> params = VrParametersFromJson(Outcome.Parameters);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].Name, "Region");
    EXPECT_EQ(params[0].Options, std::vector<std::string>({"Nord", "Süd"}));
    Editor = nullptr;
}

TEST_F(ParametersDialog, AcceptingReportsTheDeclarations)
{
    OpenEditor(VrParametersToJson({PromptParameter("Anzahl", ptInteger, "3")}));
    // Opening with declarations selects the first one, so its fields are filled without a click.
    EXPECT_EQ(Editor->List()->currentRow(), 0);
    EXPECT_EQ(Editor->DefaultEdit()->text().toStdString(), "3");
    Editor->DefaultEdit()->selectAll();
    QTest::keyClicks(Editor->DefaultEdit(), "drei");
    Editor->Accept();
    // The message starts with the parameter's name, because the faulty entry need not be the
    // selected one.
    EXPECT_EQ(Editor->MessageText(), "Anzahl: \"drei\" ist keine Ganzzahl.");
    Editor->DefaultEdit()->clear();
    QTest::keyClicks(Editor->DefaultEdit(), "4");
    Editor->Accept();
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    EXPECT_EQ(VrParametersFromJson(Outcome.Parameters)[0].DefaultValue, "4");
    Editor = nullptr;
}

TEST_F(ParametersDialog, ThePromptShowsAnEditorByTypeAndStoresTheValues)
{
    Report.SetTitle("Umsatz");
    // Defaults in stored form, written differently from what the editors show: the date year
    // first, the number with a point, the truth value in capitals.
    Report.Parameters = {PromptParameter("Stichtag", ptDate, "2024-03-01", true), PromptParameter("Betrag", ptNumber, "1234.5"),
        PromptParameter("Alle", ptBoolean, "TRUE")};
    Report.Parameters[0].Caption = "Stichtag";
    OpenPrompt();
    EXPECT_EQ(Prompt->windowTitle().toStdString(), "Parameter für Umsatz");
    EXPECT_EQ(Prompt->height(), 256);
    EXPECT_TRUE(PromptLabels().contains("Stichtag *:"));
    EXPECT_TRUE(PromptLabels().contains("Betrag:"));
    // EditorOf ignores case in names and gives null for an unknown one. qobject_cast also gives
    // null for another kind of widget, so the assertion below checks the editor kinds too.
    auto* date = qobject_cast<QLineEdit*>(Prompt->EditorOf("stichtag"));
    auto* amount = qobject_cast<QLineEdit*>(Prompt->EditorOf("Betrag"));
    auto* all = qobject_cast<QCheckBox*>(Prompt->EditorOf("ALLE"));
    ASSERT_TRUE(date != nullptr && amount != nullptr && all != nullptr);
    EXPECT_EQ(Prompt->EditorOf("Fehlt"), nullptr);
    EXPECT_EQ(date->text().toStdString(), "01.03.2024");
    EXPECT_EQ(date->placeholderText().toStdString(), "TT.MM.JJJJ");
    EXPECT_EQ(amount->text().toStdString(), "1234,5");
    EXPECT_TRUE(all->isChecked());

    // A bad second value: the first stays stored, the dialog open.
    date->setText("02.04.2024");
    amount->setText("viel");
    QTest::mouseClick(Prompt->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Outcome.Calls, 0);
    EXPECT_TRUE(Prompt->isVisible());
    EXPECT_FALSE(Prompt->MessageText().empty());
    // Values are stored one by one in the order of the parameters, and a later refusal does not
    // take back the earlier ones. The typed 02.04.2024 is stored year first.
    EXPECT_EQ(Report.ParameterText("Stichtag"), "2024-04-02");

    amount->setText("12,5");
    QTest::mouseClick(Prompt->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Outcome.Calls, 1);
    EXPECT_TRUE(Outcome.Accepted);
    // The comma the user typed is stored as a point.
    EXPECT_EQ(Report.ParameterText("Betrag"), "12.5");
    // The untouched check box is stored too, and the default "TRUE" becomes "true".
    EXPECT_EQ(Report.ParameterText("Alle"), "true");
}

TEST_F(ParametersDialog, APromptChoiceSelectsTheCurrentOption)
{
    TvrReportParameter region = PromptParameter("Region", ptText, "Süd", true);
    region.Options = {"Nord", "Süd"};
    // "Ost" is not among the options, so nothing is selected; the prompt does not fall back to the
    // first option.
    TvrReportParameter other = PromptParameter("Andere", ptText, "Ost");
    other.Options = {"Nord", "Süd"};
    Report.Parameters = {region, other};
    OpenPrompt();
    auto* choice = qobject_cast<QComboBox*>(Prompt->EditorOf("Region"));
    auto* none = qobject_cast<QComboBox*>(Prompt->EditorOf("Andere"));
    ASSERT_TRUE(choice != nullptr && none != nullptr);
    EXPECT_EQ(choice->currentText().toStdString(), "Süd");
    EXPECT_EQ(none->currentIndex(), -1);
    // Tab goes down the editors to the buttons.
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), none);
    QTest::keyClick(none, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Prompt->OkButton());
}
