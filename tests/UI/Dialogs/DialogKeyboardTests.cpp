// The keyboard of the delegate and automation dialogs on a temporary profile: Tab reaches
// every control of the first page, Enter presses the default button where there is one,
// and Escape closes with each dialog's result (the automation dialog's items are saved one
// by one, so it closes with OK). The automatic-reply dialog's keyboard is tested with its
// server (AutomaticReplyDialogTests.cpp).

#include "../Shell/ShellStoreFixture.h"

#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <functional>
#include <memory>
#include <set>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

class SettingsDialogKeyboard : public TShellStoreTest {
protected:
    // Presses Tab from AStart until it comes back (or forty times) and answers which of
    // AControls were never reached.
    static std::string UnreachedByTab(QWidget* AStart, const std::vector<QWidget*>& AControls)
    {
        std::set<QWidget*> reached;
        AStart->setFocus();
        for (int i = 0; i < 40; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr)
                break;
            reached.insert(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        std::string missing;
        for (QWidget* control : AControls)
            if (!reached.count(control))
                missing += control->objectName().toStdString() + " ";
        return missing;
    }
};

TEST_F(SettingsDialogKeyboard, TabReachesEveryControlAndEnterAndEscapeCloseAsEachDialogSays)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<QDialog>()> Make;
        std::function<std::vector<QWidget*>(QDialog*)> Controls;
        // Enter on the first control: the result it closes with, or 0 when it stays open.
        int EnterResult;
        int EscapeResult;
    };
    const TCase cases[] = {
        { "delegates",
            [this] {
                auto dialog = std::make_unique<TVelDelegateDialog>();
                dialog->Bind(FContext.get());
                dialog->BeginEdit(GAccount);
                return std::unique_ptr<QDialog>(std::move(dialog));
            },
            [](QDialog* ADialog) {
                auto* d = static_cast<TVelDelegateDialog*>(ADialog);
                return std::vector<QWidget*> { d->DelegateList(), d->AddButton(), d->RefreshButton(), d->DeliveryCombo(),
                    d->SaveButton(), d->CancelButton() };
            },
            QDialog::Accepted, QDialog::Rejected },
        { "automation",
            [this] {
                auto dialog = std::make_unique<TVelAutomationDialog>();
                dialog->Bind(FContext.get());
                return std::unique_ptr<QDialog>(std::move(dialog));
            },
            [](QDialog* ADialog) {
                auto* d = static_cast<TVelAutomationDialog*>(ADialog);
                return std::vector<QWidget*> { d->RuleNameEdit(), d->RuleEnabledCheck(), d->RuleConditionCombo(),
                    d->RuleActionCombo(), d->RuleFolderCombo(), d->RuleStopCheck(), d->CloseButton() };
            },
            0, QDialog::Accepted },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        std::unique_ptr<QDialog> dialog = each.Make();
        dialog->show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(dialog.get()));
        // Focus goes only to an active window; a window of a test before may still be.
        dialog->activateWindow();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(dialog.get()));
        const std::vector<QWidget*> controls = each.Controls(dialog.get());
        EXPECT_EQ(UnreachedByTab(controls.front(), controls), "");

        // Enter on a control that is not a button presses the default button.
        dialog->setResult(0);
        QWidget* start = controls.front();
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(dialog->result(), each.EnterResult);

        dialog->setResult(0);
        dialog->show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(dialog.get()));
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(dialog->result(), each.EscapeResult);
        EXPECT_FALSE(dialog->isVisible());
    }
}

}
