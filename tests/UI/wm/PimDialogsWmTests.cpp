// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): the main
// window on the private X display with openbox (wm/main.cpp of the dock tests), over a
// local profile, with each dialog of the PIM modules opened by its command, in German and
// English. The whole screen is taken, the window manager's frames included.

#include "../Shell/ShellStoreFixture.h"

#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/UiLocalization.h"

#include "WmSession.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <cstdlib>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Runs the real main form over the fixture's store. The application's dialogs are created once per
// test and outlive each form, so one test can start and close several forms in turn.
class PimDialogsWm : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        CreateApplicationDialogs();
    }
    // The form goes first, while the dialogs and the store still exist. CloseForm does nothing
    // when the test has already closed its form or was skipped before starting one.
    void TearDown() override
    {
        CloseForm();
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    void StartPimForm()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // Both hooks become empty functions before FormCreate, so a call made during creation or
        // later has no effect on the test process.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // Cleared and stopped before the first events are processed, so the timer cannot fire
        // while pictures are taken.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->resize(1240, 900);
        FForm->show();
        FForm->FWorkOffline = true;
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    }
    void CloseForm()
    {
        if (FForm) {
            // Set before the form is destroyed; the null check lets the test and TearDown both
            // call this.
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
    }
    void ActivatePimModule(TVelmoraModule AModule)
    {
        // A switch still in progress has to finish first: its timer, its load and its pending data
        // must all be clear before the next module is requested.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(AModule);
        // The presenter's state must name the new module before the caller asks whether a button
        // is enabled. Two contact entries in a row pass here at once.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MainRibbon()->Presenter().StateInput().Module == AModule; }));
    }
    // The screen once the window manager has mapped the window and made it active.
    static void ShootScreen(QWidget* AWindow, const std::string& AFile)
    {
        ASSERT_TRUE(ProcessUntil([&] {
            return AWindow->windowHandle() != nullptr && AWindow->windowHandle()->isExposed() && AWindow->isActiveWindow();
        })) << AFile;
        // The grab reads the screen, not the widget, so the painting must be done and the pending
        // events handled beforehand.
        AWindow->repaint();
        QCoreApplication::processEvents();
        // A picture that cannot be saved is recorded as a failure without leaving the caller's
        // sequence, so a modal dialog still gets its reject.
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(AFile)));
    }

    std::unique_ptr<TVelmoraMainForm> FForm;
};

}

TEST_F(PimDialogsWm, ScreenshotsOfThePimDialogs)
{
    if (!WmSession::Available())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const struct {
        TVelmoraModule Module;
        const char* Button;
        const char* Dialog;
        const char* Name;
    } shots[] = {
        { vmmMail, "NewSearchFolderButton", "TVelSearchFolderDialog", "searchfolder" },
        { vmmTasks, "TasksNewTaskButton", "TVelTaskDialog", "task" },
        { vmmContacts, "ContactsNewContactButton", "TVelContactDialog", "contact" },
        { vmmContacts, "ContactsNewGroupButton", "TVelDistributionListDialog", "contactgroup" },
    };
    {
        // The profile holds an account: without this the first start shows what is new.
        TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
        preferences.Load();
        preferences.FLastWhatsNewVersion = TVelmoraMainForm::ApplicationVersion();
        preferences.Save();
    }
    for (const char* language : { "de", "en" }) {
        PreferProgramLanguage(language);
        StartPimForm();
        TMainCommandPresenter& commands = FForm->MainRibbon()->Presenter();
        for (const auto& shot : shots) {
            ActivatePimModule(shot.Module);
            ASSERT_TRUE(commands.ButtonEnabled(shot.Button)) << shot.Button;
            const std::string file = std::string(folder) + "/pim-" + shot.Name + "-" + language + ".png";
            bool shown = false;
            // Queued before the click because ButtonClicked does not return while a modal dialog
            // is open: the dialog's own event loop runs this function. The captured locals are
            // still alive then, and shown proves that it ran.
            QTimer::singleShot(0, qApp, [&] {
                QDialog* dialog = SharedDialog(shot.Dialog);
                ASSERT_TRUE(dialog != nullptr && dialog->isVisible()) << shot.Dialog;
                shown = true;
                ShootScreen(dialog, file);
                // Ends the modal loop, which lets ButtonClicked below return.
                dialog->reject();
            });
            commands.ButtonClicked(shot.Button);
            EXPECT_TRUE(shown) << shot.Dialog;
        }
        // The reminder window is modeless: it opens beside the main window, here with a task
        // that came due since the start.
        Domain::TMailTask due;
        due.Id = Core::NewEntityId();
        due.Subject = "Angebot nachfassen";
        due.DueUtc = Core::TDateTime::Now().AddDays(1);
        // The reminder time decides, not the due date: this task is due tomorrow, yet its reminder
        // passed five minutes ago.
        due.ReminderUtc = Core::TDateTime::Now().AddMinutes(-5);
        FContext->FTaskRepository->SaveTask(due);
        // A second entry without a due date, so the picture shows both kinds.
        Domain::TMailTask undated;
        undated.Id = Core::NewEntityId();
        undated.Subject = "Rückruf Lena";
        undated.ReminderUtc = Core::TDateTime::Now().AddMinutes(-2);
        FContext->FTaskRepository->SaveTask(undated);
        commands.ButtonClicked("ReminderWindowButton");
        QDialog* reminders = SharedDialog("TVelReminderDialog");
        ASSERT_TRUE(reminders != nullptr && reminders->isVisible());
        ShootScreen(reminders, std::string(folder) + "/pim-reminder-" + language + ".png");
        // The store is kept for the next language; reminders left undismissed would appear again
        // beside that pass's two new ones.
        for (const Domain::TReminderItem& item : FContext->FReminderRepository->GetDueReminders(Core::TDateTime::Now()))
            FContext->FReminderRepository->Dismiss(item.EntityId, item.Kind);
        // Being modeless and shared, the window is only hidden here and serves the next pass.
        reminders->hide();
        CloseForm();
    }
    // The last pass leaves English preferred, so German is set again for whatever runs afterwards.
    PreferGermanProgram();
}
