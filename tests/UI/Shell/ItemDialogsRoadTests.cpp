// The main window's roads to the item dialogs on a local profile: "Neue Aufgabe" to the
// task listed in the tasks frame, a task opened from the frame, and a task command's mail
// opened in the compose window, and "Neuer Suchordner" to the search folder stored.

#include "ShellStoreFixture.h"

#include "Application/SearchFolders/SearchFolderService.h"

#include "UI/Compose/ComposeForm.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/Contact/ContactDialog.h"
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"
#include "UI/Dialogs/Task/TaskDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Puts a real main form and the shared dialogs on the suite's store. The tests press commands on
// the ribbon or call the frames' open handlers, act inside the dialog that comes up, and then look
// at the frame or the store for the effect.
class ItemDialogsRoad : public TShellStoreTest {
protected:
    // This hides the base class's function of the same name, so that one has to be called here,
    // and first: the account is written into the database file it provides.
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        // The compose window writes from accounts that can send.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount sender;
        sender.Id = Core::NewEntityId();
        sender.DisplayName = "Kim";
        sender.EmailAddress = "kim@example.test";
        sender.Provider = "imap";
        sender.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        // The settings belong to the account through this id, and the standard folders are asked
        // for after the account itself is stored.
        settings.AccountId = sender.Id;
        context.FAccountRepository->SaveAccount(sender, settings);
        context.FAccountRepository->EnsureStandardFolders(sender.Id);
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The shared dialogs come after the base set-up and before any form, because the form's
        // commands reach them through SharedDialogAs.
        CreateApplicationDialogs();
    }
    void TearDown() override
    {
        // A test that stopped before StartItemForm has no form. Otherwise the form goes first,
        // while the dialogs it is wired to still exist; then the dialogs, the localization and at
        // last the store, the reverse of how they came up.
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    void StartItemForm()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // Both hooks are replaced by empty functions before FormCreate, so whatever that call
        // starts already finds the replacements and neither ends the test process nor sends or
        // receives mail.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // The pending first sync is dropped, the timer stopped and the form set offline, so no
        // sync run changes the lists while a test is waiting on them.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        // The form counts as started once the mail frame has applied a first list; the tests build
        // on that state.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    }
    void ActivateItemModule(TVelmoraModule AModule)
    {
        // A switch is asked for only when the previous one is entirely over: its timer stopped, no
        // module loading and no data outstanding. Otherwise the late end of the earlier switch
        // could mix with the new one.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(AModule);
        // Waits on the ribbon's own state and not on the frame, because the tests go on to ask the
        // ribbon whether the module's buttons are enabled.
        ASSERT_TRUE(ProcessUntil([&] { return Commands().StateInput().Module == AModule; }));
    }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }
    TVelTaskDialog* TaskWindow() { return SharedDialogAs<TVelTaskDialog>("TVelTaskDialog"); }
    TVelTasksFrame* TasksFrame() { return dynamic_cast<TVelTasksFrame*>(FForm->ModuleFrame(vmmTasks)); }
    // Gives the index in the frame's task list, which SelectRow takes, or -1 when the subject is
    // not there. The whole subject is compared, so "Quartalsbericht" does not find
    // "Quartalsbericht Q4". Callers wait for a value of 0 or more before they use it.
    int TaskRow(const std::string& ASubject)
    {
        for (size_t i = 0; i < TasksFrame()->Tasks().size(); ++i)
            if (TasksFrame()->Tasks()[i].Subject == ASubject)
                return static_cast<int>(i);
        return -1;
    }
    // Runs AStep once the modal dialog's own event loop runs.
    static void WhenTaskWindowRuns(std::function<void(TVelTaskDialog&)> AStep)
    {
        // Has to be called before the action that opens the dialog, because that action returns
        // only when the dialog has closed. The zero timer fires inside the dialog's loop. AStep is
        // captured by value, since this function has long returned by then.
        QTimer::singleShot(0, qApp, [AStep] {
            auto* dialog = SharedDialogAs<TVelTaskDialog>("TVelTaskDialog");
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            AStep(*dialog);
        });
    }

    std::unique_ptr<TVelmoraMainForm> FForm;
};

}

TEST_F(ItemDialogsRoad, NewTaskIsSavedAndListedInTheTasksFrame)
{
    StartItemForm();
    ActivateItemModule(vmmTasks);
    ASSERT_TRUE(Commands().ButtonEnabled("TasksNewTaskButton"));
    // The step both fills in and saves, and it must end by closing the dialog; a step that leaves
    // it open would keep the click below from returning.
    WhenTaskWindowRuns([](TVelTaskDialog& ADialog) {
        ADialog.SubjectEdit()->setText(QStringLiteral("Quartalsbericht"));
        ADialog.Button("SaveButton")->OnClick(ADialog.Button("SaveButton"));
    });
    // Blocks while the dialog runs. When it returns, the step has been carried out and the window
    // is hidden again, but the frame may still have to reload, hence the wait for the row.
    Commands().ButtonClicked("TasksNewTaskButton");
    EXPECT_FALSE(TaskWindow()->isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return TaskRow("Quartalsbericht") >= 0; }));

    // Opened again from the frame, changed and saved.
    TasksFrame()->SelectRow(TaskRow("Quartalsbericht"));
    WhenTaskWindowRuns([](TVelTaskDialog& ADialog) {
        EXPECT_EQ(ADialog.SubjectEdit()->text(), QStringLiteral("Quartalsbericht"));
        ADialog.SubjectEdit()->setText(QStringLiteral("Quartalsbericht Q4"));
        ADialog.Button("SaveButton")->OnClick(ADialog.Button("SaveButton"));
    });
    // The main form sets this handler. It is checked first, since the next line calls it directly
    // in place of a double click.
    ASSERT_TRUE(TasksFrame()->OnOpenItem);
    TasksFrame()->OnOpenItem(TasksFrame());
    // The new subject can't be matched by the old row, so finding it proves that the change was
    // stored and the list read again.
    ASSERT_TRUE(ProcessUntil([&] { return TaskRow("Quartalsbericht Q4") >= 0; }));
}

TEST_F(ItemDialogsRoad, AStatusReportOpensItsMailInTheComposeWindow)
{
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Umzug planen";
    task.Delegator = "chefin@example.org";
    task.PercentComplete = 40;
    // Stored before the form starts, so the task is already there when the tasks frame loads its
    // list for the first time.
    FContext->FTaskRepository->SaveTask(task);
    StartItemForm();
    ActivateItemModule(vmmTasks);
    ASSERT_TRUE(ProcessUntil([&] { return TaskRow("Umzug planen") >= 0; }));
    TasksFrame()->SelectRow(TaskRow("Umzug planen"));
    WhenTaskWindowRuns([](TVelTaskDialog& ADialog) {
        // The button starts a mail from within the modal task dialog. The open handler has to
        // return from that dialog before the test can look at the compose window.
        ADialog.Button("StatusReportButton")->OnClick(ADialog.Button("StatusReportButton"));
    });
    TasksFrame()->OnOpenItem(TasksFrame());
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    // The compose window may come up after the handler has returned, so its appearance is waited
    // for and not checked at once.
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Statusbericht: Umzug planen"));
    // The window is shared, so it is put away here and not left showing when the fixture destroys
    // it.
    compose->hide();
}

// Needs no form or store: the body is made from the task alone. Lines are joined by CR LF with
// none at the end.
TEST(TaskMail, BodyLinesOfATask)
{
    Domain::TMailTask task;
    task.Subject = "Umzug";
    task.State = Domain::tsInProgress;
    task.Priority = Domain::mpHigh;
    task.PercentComplete = 40;
    // Neither due date nor body is set yet, and both parts are left out completely, with no empty
    // label and no trailing blank line.
    EXPECT_EQ(TaskMailBody(task), "Aufgabe: Umzug\r\nStatus: In Bearbeitung\r\nPriorität: Hoch\r\nFortschritt: 40 %");
    task.DueUtc = Core::TDateTime::Encode(2026, 12, 24);
    task.Body = "Kisten packen";
    // The expected date is made by the same formatter the interface uses, so the test holds under
    // any date format. The due line follows the progress line, and one empty line separates the
    // task's own text.
    const std::string due = InterfaceDateText(task.DueUtc, idsNumericDate);
    EXPECT_EQ(TaskMailBody(task),
        "Aufgabe: Umzug\r\nStatus: In Bearbeitung\r\nPriorität: Hoch\r\nFortschritt: 40 %\r\nFällig: " + due
            + "\r\n\r\nKisten packen");
}

TEST_F(ItemDialogsRoad, NewContactIsSavedAndListedInTheContactsFrameAndWritesAMail)
{
    // A calendar for the meeting at the end.
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = GAccount;
    calendar.DisplayName = "Termine";
    calendar.IsDefault = true;
    FContext->FCalendarRepository->SaveCalendar(calendar);
    StartItemForm();
    ActivateItemModule(vmmContacts);
    ASSERT_TRUE(Commands().ButtonEnabled("ContactsNewContactButton"));
    auto* frame = dynamic_cast<TVelContactsFrame*>(FForm->ModuleFrame(vmmContacts));
    ASSERT_NE(frame, nullptr);
    // The same pattern as for the task window, queued before the click that blocks, but for the
    // contact dialog, which the task helper can't return.
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = SharedDialogAs<TVelContactDialog>("TVelContactDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        qobject_cast<QLineEdit*>(dialog->Field("FirstNameEdit"))->setText(QStringLiteral("Lena"));
        qobject_cast<QLineEdit*>(dialog->Field("SurnameEdit"))->setText(QStringLiteral("Berger"));
        qobject_cast<QLineEdit*>(dialog->Field("EmailEdit"))->setText(QStringLiteral("lena@example.org"));
        dialog->Button("SaveButton")->OnClick(dialog->Button("SaveButton"));
    });
    Commands().ButtonClicked("ContactsNewContactButton");
    // Only first name and surname were typed, so a match on "Lena Berger" also shows that the
    // display name was put together from them. The search is a lambda because the row is asked for
    // again after each reload.
    const auto row = [&] {
        for (size_t i = 0; i < frame->Contacts().size(); ++i)
            if (frame->Contacts()[i].DisplayName == "Lena Berger")
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return row() >= 0; }));

    // Opened from the frame, "E-Mail" saves and opens the compose window to the address.
    frame->SelectRow(row());
    // Set up before the open handler runs. This time the step leaves through the mail button,
    // which must close the dialog as saving does.
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = SharedDialogAs<TVelContactDialog>("TVelContactDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        EXPECT_EQ(qobject_cast<QLineEdit*>(dialog->Field("DisplayNameEdit"))->text(), QStringLiteral("Lena Berger"));
        dialog->Button("EmailButton")->OnClick(dialog->Button("EmailButton"));
    });
    ASSERT_TRUE(frame->OnOpenItem);
    frame->OnOpenItem(frame);
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    // Looks for the address within the field's text, so a recipient shown with a name in front of
    // the address passes too.
    EXPECT_TRUE(QString::fromStdString(compose->ToEdit()->Text()).contains(QStringLiteral("lena@example.org")));
    compose->hide();

    // "Besprechung" opens the appointment dialog as a meeting with the contact.
    TVelAppointmentDialog* meeting = nullptr;
    // Takes the place of the form's modal call. It records the dialog and answers as if it was
    // cancelled, so no second modal loop starts and the meeting's fields can be read afterwards.
    // Another kind of dialog leaves the pointer null, and the wait below then fails with the
    // status text.
    FForm->FOpenModal = [&meeting](QDialog* ADialog) {
        meeting = dynamic_cast<TVelAppointmentDialog*>(ADialog);
        return static_cast<int>(QDialog::Rejected);
    };
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = SharedDialogAs<TVelContactDialog>("TVelContactDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        // A click handler called directly would run even on a disabled button, so the enabled
        // state is checked on its own.
        ASSERT_TRUE(dialog->Button("MeetingButton")->isEnabled());
        dialog->Button("MeetingButton")->OnClick(dialog->Button("MeetingButton"));
    });
    frame->OnOpenItem(frame);
    ASSERT_TRUE(ProcessUntil([&] { return meeting != nullptr; })) << FForm->StatusText().toStdString();
    EXPECT_EQ(meeting->SubjectEdit()->text(), QStringLiteral("Besprechung mit Lena Berger"));
    // The subject alone could belong to a plain appointment; the mode shows that the editor really
    // opened as a meeting.
    EXPECT_TRUE(meeting->Editor().MeetingMode());
}

// With an account's address book selected, a new contact goes into it with a pending
// upload for the account's next run, not into a local address book of no account.
TEST_F(ItemDialogsRoad, ANewContactGoesIntoTheSelectedAccountsAddressBook)
{
    // An IMAP account with an address book on a CardDAV server (the local accounts of the
    // profile are listed under no account).
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Konto mit Adressbuch";
    account.EmailAddress = "kai@example.test";
    account.Provider = "imap";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    settings.CardDavUrl = "https://dav.example.test/dav/";
    // The fixture's context is released before another one opens the same file to write the
    // account, and it is opened anew afterwards because the base class and the checks below go on
    // using it.
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        init.FAccountRepository->SaveAccount(account, settings);
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    // Removes the account again when the test body ends, also when an ASSERT leaves it early, so
    // later tests on the same database do not find it. It holds a reference to the context, so
    // FContext must not be replaced after this point.
    struct TRemove {
        Infrastructure::TVelmoraContext& Context;
        Core::TEntityId Id;
        ~TRemove() { Context.FAccountRepository->DeleteAccount(Id); }
    } remove { *FContext, account.Id };
    StartItemForm();
    ActivateItemModule(vmmContacts);
    auto* frame = dynamic_cast<TVelContactsFrame*>(FForm->ModuleFrame(vmmContacts));
    ASSERT_NE(frame, nullptr);
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    int accountRow = -1;
    // The sidebar fills in its own time. Keys and rows run in parallel, so the index of the key
    // "account:" plus the id is also the row to select.
    ASSERT_TRUE(ProcessUntil([&] {
        for (size_t i = 0; i < frame->Sidebar()->Keys(mlkOwn).size(); ++i)
            if (frame->Sidebar()->Keys(mlkOwn)[i] == "account:" + account.Id)
                accountRow = static_cast<int>(i);
        return accountRow >= 0;
    })) << "the account is not listed";
    // This selection is the point of the test: it has to be in place before the new contact is
    // asked for, as it decides which address book the contact goes to.
    own->setCurrentRow(accountRow);
    // Counted before the click, so the check at the end measures what this one contact added,
    // whatever was pending already.
    const size_t pendingBefore = FContext->FPimOperationRepository->GetPending(account.Id).size();
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = SharedDialogAs<TVelContactDialog>("TVelContactDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        qobject_cast<QLineEdit*>(dialog->Field("FirstNameEdit"))->setText(QStringLiteral("Kai"));
        qobject_cast<QLineEdit*>(dialog->Field("SurnameEdit"))->setText(QStringLiteral("Konto"));
        dialog->Button("SaveButton")->OnClick(dialog->Button("SaveButton"));
    });
    Commands().ButtonClicked("ContactsNewContactButton");
    // Looks in the store and not in the frame, because the frame shows the name but not the
    // account the contact was filed under.
    std::optional<Domain::TContact> made;
    ASSERT_TRUE(ProcessUntil([&] {
        for (const Domain::TContact& each : FContext->FContactRepository->GetContacts(""))
            if (each.DisplayName == "Kai Konto")
                made = each;
        return made.has_value();
    }));
    EXPECT_EQ(made->AccountId, account.Id);
    // Exactly one more operation: none would mean that the contact never reaches the server, two
    // that it is uploaded twice.
    EXPECT_EQ(FContext->FPimOperationRepository->GetPending(account.Id).size(), pendingBefore + 1);
}

TEST_F(ItemDialogsRoad, NewContactGroupIsListedAndOpensInTheGroupDialog)
{
    Domain::TContact member;
    member.Id = Core::NewEntityId();
    member.DisplayName = "Mara Sommer";
    member.Email1 = "mara@example.org";
    // The member must be stored before the group dialog opens, since the dialog offers the stored
    // contacts to choose from.
    FContext->FContactRepository->SaveContact(member);
    StartItemForm();
    ActivateItemModule(vmmContacts);
    ASSERT_TRUE(Commands().ButtonEnabled("ContactsNewGroupButton"));
    auto* frame = dynamic_cast<TVelContactsFrame*>(FForm->ModuleFrame(vmmContacts));
    QTimer::singleShot(0, qApp, [] {
        auto* dialog = SharedDialogAs<TVelDistributionListDialog>("TVelDistributionListDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        dialog->NameEdit()->setText(QStringLiteral("Lauftreff"));
        // Compares the start of the row's text, so whatever the list shows after the name does not
        // matter. The row has to be current before the add step, which moves the chosen entry into
        // the group, and saving comes last.
        for (int i = 0; i < dialog->AvailableList()->count(); ++i)
            if (dialog->AvailableList()->item(i)->text().startsWith(QStringLiteral("Mara Sommer")))
                dialog->AvailableList()->setCurrentRow(i);
        dialog->AddButtonClick();
        dialog->SaveButtonClick();
    });
    Commands().ButtonClicked("ContactsNewGroupButton");
    const auto row = [&] {
        for (size_t i = 0; i < frame->Contacts().size(); ++i)
            if (frame->Contacts()[i].DisplayName == "Lauftreff")
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return row() >= 0; }));
    // People and groups share one list, so the kind is what tells that a group was stored and not
    // a contact of that name.
    EXPECT_EQ(frame->Contacts()[static_cast<size_t>(row())].Kind, Domain::ckDistributionList);

    frame->SelectRow(row());
    // The checks on the reopened dialog run inside the timer. If another dialog or none came up,
    // they would not be reached, and the flag makes that visible.
    bool opened = false;
    QTimer::singleShot(0, qApp, [&opened] {
        auto* dialog = SharedDialogAs<TVelDistributionListDialog>("TVelDistributionListDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        opened = true;
        // One member after reopening shows that the membership was stored along with the name.
        EXPECT_EQ(dialog->MemberList()->count(), 1);
        // Ends the dialog's loop without saving; without it the open handler below would not
        // return.
        dialog->reject();
    });
    frame->OnOpenItem(frame);
    EXPECT_TRUE(opened);
}

// "Neuer Suchordner" on the ribbon: the dialog starts from the mail view (the default name,
// the search box's text), and what it saves becomes a search folder of the account shown.
TEST_F(ItemDialogsRoad, NewSearchFolderIsStoredForTheAccountShown)
{
    StartItemForm();
    ASSERT_TRUE(Commands().ButtonEnabled("NewSearchFolderButton"));
    // With the folder dialog among the shared dialogs its commands are available too.
    ASSERT_TRUE(FForm->MailFrame()->FolderCommandAvailable);
    EXPECT_TRUE(FForm->MailFrame()->FolderCommandAvailable(mfcRename));
    EXPECT_TRUE(FForm->MailFrame()->FolderCommandAvailable(mfcDelete));
    // The account is noted before the dialog opens, and both the folder and its definition are
    // looked up under it later.
    const Core::TEntityId account = FForm->MailFrame()->AccountId();
    ASSERT_FALSE(account.empty());
    // The blanks around the query are there to be removed: the dialog must offer "from:kim".
    FForm->MailFrame()->SearchEdit()->setText(QStringLiteral("  from:kim  "));
    bool shown = false;
    QTimer::singleShot(0, qApp, [&shown] {
        auto* dialog = SharedDialogAs<TVelSearchFolderDialog>("TVelSearchFolderDialog");
        ASSERT_TRUE(dialog != nullptr && dialog->isVisible());
        shown = true;
        EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("Neuer Suchordner"));
        EXPECT_EQ(dialog->QueryEdit()->text(), QStringLiteral("from:kim"));
        EXPECT_EQ(dialog->ScopeCombo()->currentIndex(), 2);
        EXPECT_FALSE(dialog->RoamingCheck()->isEnabled());
        dialog->NameEdit()->setText(QStringLiteral("Von Kim"));
        // Changed in the dialog so the stored definition can be checked for the user's choice: the
        // value has to travel from the check box to the definition, where it is expected to be
        // false.
        dialog->IncludeAttachmentsCheck()->setChecked(false);
        dialog->SaveButton()->click();
    });
    Commands().ButtonClicked("NewSearchFolderButton");
    // Stops here if the dialog never ran, since then none of the checks inside the timer took
    // place and nothing was saved.
    ASSERT_TRUE(shown);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Suchordner „Von Kim“ wurde gespeichert."));
    std::optional<Domain::TMailFolder> folder;
    // Both kind and name must match, so an ordinary folder with the same name is not taken for the
    // search folder.
    for (const Domain::TMailFolder& each : FContext->FMailRepository->GetFolders(account))
        if (each.Kind == Domain::mfkSearch && each.DisplayName == "Von Kim")
            folder = each;
    ASSERT_TRUE(folder);
    // The folder carries its query in the sync token, behind the prefix "saved-search:". With the
    // query "from:kim" that gives "saved-search:from:kim".
    EXPECT_EQ(folder->SyncToken, "saved-search:from:kim");
    const auto definitions = FContext->FSearchFolderService->Definitions(account);
    // A search folder is stored twice over, as a mail folder and as a definition with the full
    // settings. The two share one id, and that is how the definition is found here.
    const auto definition
        = std::find_if(definitions.begin(), definitions.end(), [&](const Domain::TOutlookSearchFolder& A) { return A.Id == folder->Id; });
    ASSERT_NE(definition, definitions.end());
    EXPECT_EQ(definition->QueryText, "from:kim");
    EXPECT_FALSE(definition->IncludeAttachments);
    EXPECT_TRUE(definition->IsEnabled);
    EXPECT_FALSE(definition->IsRoaming);

    // Cancelled, nothing more is stored.
    QTimer::singleShot(0, qApp, [] { SharedDialogAs<TVelSearchFolderDialog>("TVelSearchFolderDialog")->reject(); });
    Commands().ButtonClicked("NewSearchFolderButton");
    // The earlier list is a copy taken before the second click, so equal sizes mean that
    // cancelling stored nothing.
    EXPECT_EQ(FContext->FSearchFolderService->Definitions(account).size(), definitions.size());
}

namespace {

// A meeting organised here by Kim with one required and one optional attendee.
Domain::TAppointment PlanningMeeting()
{
    // Each call makes a new id, so a test that sends the same meeting twice has to keep the one it
    // got. One address per attendee kind lets the tests tell To from Cc by plain comparison.
    Domain::TAppointment meeting;
    meeting.Id = Core::NewEntityId();
    meeting.Subject = "Planung";
    meeting.StartUtc = Core::TDateTime::Encode(2026, 7, 1, 8, 0);
    meeting.EndUtc = Core::TDateTime::Encode(2026, 7, 1, 9, 0);
    meeting.IsMeeting = true;
    meeting.OrganizerName = "Kim";
    meeting.OrganizerAddress = "kim@example.test";
    meeting.RequiredAttendees = "anna@example.org";
    meeting.OptionalAttendees = "bob@example.org";
    return meeting;
}

}

// An invitation asked for while the compose window holds a changed new message: the window
// asks first; kept editing, its message takes neither the invitation's Cc nor its calendar
// part (they went into the message the user was writing); saved, the invitation opens with
// both.
TEST_F(ItemDialogsRoad, AMeetingInvitationWhileTheComposeWindowHoldsTypedTextLeavesThatMessageAlone)
{
    StartItemForm();
    auto* dialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(dialog->OnMeetingInvitation);
    Core::TEntityId account;
    // A new message needs an account to write from; the sender stored for the suite makes sure
    // there is one.
    ASSERT_TRUE(compose->TryGetDefaultAccountId(account));
    compose->BeginNew(account);
    compose->show();
    // Typed after the message has begun, so the window holds a changed message and has a reason to
    // ask before it takes another one.
    compose->SubjectEdit()->setText(QStringLiteral("Angebot"));
    const Core::TEntityId typedId = compose->Session().Message().Id;
    int answer = sdcCancel;
    int asked = 0;
    // Replaces the question to the user. It counts the calls and returns the current answer, so
    // the two invitations can be answered differently. It refers to local variables, so it must
    // not be called after the test body ends.
    compose->FAskSaveDraft = [&](const std::string&, const std::string&) {
        ++asked;
        return answer;
    };
    const Domain::TAppointment meeting = PlanningMeeting();
    dialog->OnMeetingInvitation(meeting);
    ASSERT_TRUE(ProcessUntil([&] { return asked == 1; }));
    // Gives work queued behind the question a chance to run. Without it the checks that nothing
    // changed could pass just because the invitation had not arrived yet.
    QCoreApplication::processEvents();
    // The id shows that it is still the same message, the subject that its text is untouched, and
    // the empty Cc and attachment list that no part of the invitation got in.
    EXPECT_EQ(compose->Session().Message().Id, typedId);
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Angebot"));
    EXPECT_EQ(compose->CcEdit()->Text(), "");
    EXPECT_TRUE(compose->Session().Attachments().empty());

    // With this answer the typed message is given up, so the same invitation may now take over the
    // window.
    answer = sdcDiscard;
    dialog->OnMeetingInvitation(meeting);
    ASSERT_TRUE(ProcessUntil([&] { return asked == 2; }));
    // The window was visible all along, so visibility alone says nothing; the attachment is the
    // sign that the invitation has arrived.
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible() && !compose->Session().Attachments().empty(); }));
    // A different id means that the invitation opened as a message of its own and did not reuse
    // the typed one.
    EXPECT_NE(compose->Session().Message().Id, typedId);
    EXPECT_EQ(compose->CcEdit()->Text(), "bob@example.org");
    EXPECT_EQ(compose->Session().Attachments().size(), 1u);
    // The dirty mark is cleared before the window is hidden, so there is no changed message left
    // to ask about during the tear-down, when the variables behind the question hook are gone.
    compose->Session().ClearDirty();
    compose->hide();
}

// A meeting organised here goes out as an invitation the recipients' calendars take for
// one: the iCalendar request as a text/calendar part with its method, the required
// attendees in To and the optional ones in Cc.
TEST_F(ItemDialogsRoad, AMeetingInvitationIsAnICalendarRequestWithOptionalAttendeesInCc)
{
    StartItemForm();
    auto* dialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->OnMeetingInvitation);
    const Domain::TAppointment meeting = PlanningMeeting();
    dialog->OnMeetingInvitation(meeting);
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    // Waits for both the window and the attachment, as the window may be visible before the
    // calendar part is added.
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible() && !compose->Session().Attachments().empty(); }));
    EXPECT_EQ(compose->ToEdit()->Text(), "anna@example.org");
    EXPECT_EQ(compose->CcEdit()->Text(), "bob@example.org");
    const std::vector<Domain::TMailAttachment>& attachments = compose->Session().Attachments();
    // Exactly one part, checked with ASSERT because the next lines read the first element.
    ASSERT_EQ(attachments.size(), 1u);
    // The method in the content type has to agree with the METHOD line in the file itself, which
    // is checked below; calendar programs read both.
    EXPECT_EQ(attachments[0].ContentType, "text/calendar; method=REQUEST; charset=UTF-8");
    // Opened as binary so that the CR LF line ends arrive unchanged; the search below depends on
    // them.
    std::ifstream in(attachments[0].LocalPath, std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function and not a string.
    const std::string ics((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The line ends on both sides make sure that METHOD stands on a line of its own, with no other
    // text before or after it.
    EXPECT_NE(ics.find("\r\nMETHOD:REQUEST\r\n"), std::string::npos) << ics;
    compose->hide();
}
