// The main window's road to the reminder window on a local profile: the store it binds,
// the check after start-up, the minute timer's tick and the ribbon's "Erinnerungsfenster".

#include "ShellStoreFixture.h"

#include "UI/Dialogs/Reminder/ReminderDialog.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Drives the real main form against the suite's local profile and watches the shared reminder
// dialog it works with. SetUp creates the shared dialogs before a form exists and dismisses what
// is already due. StartReminderForm then builds the form, and the tests store an appointment
// before that call to reach the start-up check, or after it to reach the timer tick. The dialog is
// looked up by name among the shared dialogs, while the ribbon's presenter is reached through the
// form, so Commands() needs a started form.
class ReminderWindowRoad : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        CreateApplicationDialogs();
        FCalendar.Id = Core::NewEntityId();
        FCalendar.AccountId = GAccount;
        FCalendar.DisplayName = "Erinnerungsprobe";
        FContext->FCalendarRepository->SaveCalendar(FCalendar);
        // The profile lives for the whole suite: what an earlier test left due is done.
        for (const Domain::TReminderItem& item : FContext->FReminderRepository->GetDueReminders(Core::TDateTime::Now()))
            FContext->FReminderRepository->Dismiss(item.EntityId, item.Kind);
    }
    void TearDown() override
    {
        // FForm is still null when a test stops before StartReminderForm has created it. The form
        // goes before the dialogs and the localization, which were there before it.
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    void StartReminderForm()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // Both hooks are emptied before FormCreate, so whatever start-up triggers already meets
        // the empty versions.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        // Pumps events until the mail frame has applied its first list result, so a test goes on
        // with a filled window.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    }
    Domain::TAppointment StoreReminderAppointment(const std::string& ASubject, Core::TDateTime AStartUtc)
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = FCalendar.Id;
        a.Subject = ASubject;
        a.Location = "Raum 3";
        a.StartUtc = AStartUtc;
        a.EndUtc = AStartUtc.AddMinutes(30);
        // The tests start their appointments less than 15 minutes ahead, so the reminder is due at
        // once: a start in 10 minutes makes it due 5 minutes ago.
        a.ReminderMinutes = 15;
        a.StartTimeZone = "UTC";
        FContext->FCalendarRepository->SaveAppointment(a);
        return a;
    }
    TVelReminderDialog* Window() { return SharedDialogAs<TVelReminderDialog>("TVelReminderDialog"); }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    Domain::TMailCalendar FCalendar;
};

}

TEST_F(ReminderWindowRoad, DueAtStartUpShowsTheWindowAfterTheFirstCheck)
{
    StoreReminderAppointment("Projektrunde", Core::TDateTime::Now().AddMinutes(10));
    StartReminderForm();
    ASSERT_NE(Window(), nullptr);
    ASSERT_TRUE(ProcessUntil([&] { return Window()->isVisible(); }));
    ASSERT_EQ(Window()->ReminderList()->count(), 1);
    EXPECT_TRUE(Window()->ReminderList()->item(0)->text().endsWith(QStringLiteral("   Projektrunde")));
    EXPECT_EQ(Window()->DetailsLabel()->text(), QStringLiteral("Raum 3"));
}

TEST_F(ReminderWindowRoad, TheNextTickShowsAReminderStoredSinceAndTheRibbonOpensTheWindow)
{
    StartReminderForm();
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Commands().ButtonEnabled("ReminderWindowButton"));
    EXPECT_TRUE(FForm->ReminderTimer->isActive());
    EXPECT_EQ(FForm->ReminderTimer->interval(), 60000);
    // The first check found nothing: the window stays hidden.
    ASSERT_TRUE(ProcessUntil([&] { return Window()->Presenter().IsBound(); }));
    // One more round of events after binding gives a wrongly queued show the chance to happen
    // before the window is found hidden.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Window()->isVisible());

    StoreReminderAppointment("Abstimmung", Core::TDateTime::Now().AddMinutes(5));
    // Emits the timer's signal by hand instead of waiting a minute. The window must be visible
    // when the call returns, as no events are pumped in between.
    QMetaObject::invokeMethod(FForm->ReminderTimer, "timeout");
    ASSERT_TRUE(Window()->isVisible());
    ASSERT_EQ(Window()->Presenter().Items().size(), 1u);
    EXPECT_EQ(Window()->SubjectLabel()->text(), QStringLiteral("Abstimmung"));

    // Dismissed and closed, the ribbon command still opens it with the empty state.
    Window()->DismissAllButton()->click();
    // Hidden by hand, so that the visibility checked below can come from the ribbon command only.
    Window()->hide();
    Commands().ButtonClicked("ReminderWindowButton");
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Window()->SubjectLabel()->text(), QStringLiteral("Keine Erinnerungen"));
}
