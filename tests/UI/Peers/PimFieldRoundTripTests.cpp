// Every field of the task window, edited alone through the window's model and saved, on
// Radicale and Xandikos: the server's text, unfolded, differs from before in the lines of
// that field and in DTSTAMP, LAST-MODIFIED and SEQUENCE alone. The task was written by
// another client, with a due time in a zone, no start and a property of its own, so what
// the window cannot show has to stay as the server has it.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "UI/Dialogs/Task/TaskEditor.h"

#include "../../Infrastructure/Dav/DavPeers.h"
#include "../../Infrastructure/Net/MemoryVault.h"
#include "../../Infrastructure/Pim/PimTestStore.h"
#include "../ViewsTestSupport.h"

#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace Velmora::UI::FieldRoundTrip {
namespace {

using namespace Velmora::Infrastructure;
using DavTesting::DavSyncPassword;
using DavTesting::DavSyncUserName;

const char* const ForeignTodoText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n"
                                    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                                    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                                    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                                    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
                                    "BEGIN:VTODO\r\nUID:round-trip-task-1\r\nDTSTAMP:20270101T000000Z\r\n"
                                    "SUMMARY:Bericht abgeben\r\nDESCRIPTION:Erste Fassung\r\n"
                                    "DUE;TZID=Europe/Berlin:20270315T120000\r\nPRIORITY:5\r\nSTATUS:NEEDS-ACTION\r\n"
                                    "X-OTHER-CLIENT-FLAG:kept\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";

// One field of the window: how the test changes it, and the properties that may change on
// the server with it (none for a field that stays in this program).
struct TFieldEdit {
    std::function<void(TTaskDialogFields&)> Change;
    std::set<std::string> Properties;
};

const std::map<std::string, TFieldEdit>& FieldEdits()
{
    static const std::map<std::string, TFieldEdit> edits = {
        { "Subject", { [](TTaskDialogFields& F) { F.Subject = "Bericht neu"; }, { "SUMMARY" } } },
        { "StartDate", { [](TTaskDialogFields& F) { F.StartDate = Core::TDateTime::Encode(2027, 3, 10); }, { "DTSTART" } } },
        { "DueChecked", { [](TTaskDialogFields& F) { F.DueChecked = false; }, { "DUE" } } },
        { "DueDate", { [](TTaskDialogFields& F) { F.DueDate = Core::TDateTime::Encode(2027, 3, 20); }, { "DUE" } } },
        { "StatusIndex", { [](TTaskDialogFields& F) { F.StatusIndex = Domain::tsCompleted; },
                             { "STATUS", "COMPLETED", "PERCENT-COMPLETE" } } },
        { "PriorityIndex", { [](TTaskDialogFields& F) { F.PriorityIndex = Domain::mpHigh; }, { "PRIORITY" } } },
        { "PercentText", { [](TTaskDialogFields& F) { F.PercentText = "50"; }, { "PERCENT-COMPLETE" } } },
        { "ReminderChecked", { [](TTaskDialogFields& F) { F.ReminderChecked = true; }, {} } },
        { "ReminderDate", { [](TTaskDialogFields& F) {
                                F.ReminderChecked = true;
                                F.ReminderDate = Core::TDateTime::Encode(2027, 3, 14);
                            },
                              {} } },
        { "ReminderMinuteOfDay", { [](TTaskDialogFields& F) {
                                       F.ReminderChecked = true;
                                       F.ReminderMinuteOfDay = 7 * 60 + 30;
                                   },
                                     {} } },
        { "TotalWorkText", { [](TTaskDialogFields& F) { F.TotalWorkText = "90"; }, {} } },
        { "ActualWorkText", { [](TTaskDialogFields& F) { F.ActualWorkText = "45"; }, {} } },
        { "Billing", { [](TTaskDialogFields& F) { F.Billing = "Projekt 7"; }, {} } },
        { "Mileage", { [](TTaskDialogFields& F) { F.Mileage = "12 km"; }, {} } },
        { "Companies", { [](TTaskDialogFields& F) { F.Companies = "Alt AG"; }, {} } },
        { "Body", { [](TTaskDialogFields& F) { F.Body = "Zweite Fassung"; }, { "DESCRIPTION" } } },
    };
    return edits;
}

// The unfolded lines of the text without those of the task's given properties and of the
// ones every write may change (the time zone's own lines are compared whole).
std::multiset<std::string> LinesBut(const std::string& AText, const std::set<std::string>& AProperties)
{
    std::multiset<std::string> lines;
    bool inTask = false;
    for (const std::string& line : UnfoldICalLines(AText)) {
        const std::string name = ICalPropertyName(line);
        if (line == "BEGIN:VTODO")
            inTask = true;
        else if (line == "END:VTODO")
            inTask = false;
        else if (inTask && (name == "DTSTAMP" || name == "LAST-MODIFIED" || name == "SEQUENCE" || AProperties.contains(name)))
            continue;
        lines.insert(line);
    }
    return lines;
}

std::string Joined(const std::multiset<std::string>& ALines)
{
    std::string out;
    for (const std::string& line : ALines)
        out += line + "\n";
    return out;
}

class TaskFieldRoundTrip : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        Peer = &DavTesting::SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
        Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Max";
        Account.EmailAddress = "max@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(DavSyncUserName);
        settings.DavUser = DavSyncUserName;
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Vault->StoreSecret("dav-key", DavSyncPassword);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar,
            TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations), Tasks, Operations);
        const THttpResponse put = Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", Path(), ForeignTodoText, "text/calendar");
        ASSERT_TRUE(put.IsSuccess()) << put.StatusCode << " " << put.Body;
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
    }
    std::string Path() const
    {
        return Peer->CollectionPath(DavSyncUserName, "plain") + "round-trip-task-" + std::to_string(Round) + ".ics";
    }
    std::string ServerText() const
    {
        const THttpResponse response = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", Path());
        EXPECT_EQ(response.StatusCode, 200);
        return response.Body;
    }
    void RunSync()
    {
        Sync->SynchronizeAccount(Account.Id);
        ASSERT_EQ(Sync->LastError(), "");
        EXPECT_TRUE(Sync->LastConflictTexts().empty());
    }
    // The server's task opened in the window's model, changed by AChange, saved and
    // synchronised; the server's text afterwards.
    std::string EditAndSave(const std::function<void(TTaskDialogFields&)>& AChange)
    {
        RunSync();
        std::vector<Domain::TMailTask> tasks = Tasks->GetTasks(true);
        EXPECT_EQ(tasks.size(), 1u);
        if (tasks.size() != 1)
            return {};
        TVelTaskEditor editor;
        editor.Bind(Tasks, nullptr, nullptr);
        editor.BeginEdit(tasks[0]);
        if (AChange)
            AChange(editor.Fields());
        editor.Save();
        RunSync();
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        return ServerText();
    }

    PimTesting::TPimTestStore Store;
    DavTesting::TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    Domain::TMailAccount Account;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteTaskRepository> Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
    std::unique_ptr<TDavSynchronizer> Sync;
    // Each field's round goes on a resource of its own.
    int Round = 0;
};

INSTANTIATE_TEST_SUITE_P(Servers, TaskFieldRoundTrip, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

// Each field of the window's own list, one after the other on a fresh copy of the
// foreign task; a field the list names and the table lacks fails.
TEST_P(TaskFieldRoundTrip, EachFieldChangesOnlyItsOwnLines)
{
    for (const std::string& field : TaskDialogFieldNames()) {
        SCOPED_TRACE(field);
        const auto edit = FieldEdits().find(field);
        ASSERT_NE(edit, FieldEdits().end()) << "no edit for the window's field " << field;
        Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
        ++Round;
        ASSERT_TRUE(Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", Path(), ForeignTodoText, "text/calendar").IsSuccess());
        const std::string before = ServerText();
        const std::string after = EditAndSave(edit->second.Change);
        EXPECT_EQ(Joined(LinesBut(after, edit->second.Properties)), Joined(LinesBut(before, edit->second.Properties)))
            << after;
        // A field the server keeps reaches it.
        if (!edit->second.Properties.empty()) {
            EXPECT_NE(Joined(LinesBut(after, {})), Joined(LinesBut(before, {}))) << after;
        }
        // The task is read back with the change and nothing else lost: no start after the due.
        for (const Domain::TMailTask& task : Tasks->GetTasks(true)) {
            if (task.StartUtc && task.DueUtc) {
                EXPECT_LE(task.StartUtc.DateOnly(), task.DueUtc.DateOnly());
            }
        }
    }
}

// A save without a change leaves the server's text as it was.
TEST_P(TaskFieldRoundTrip, AnUnchangedSaveChangesNothing)
{
    const std::string before = ServerText();
    const std::string after = EditAndSave({});
    EXPECT_EQ(Joined(LinesBut(after, {})), Joined(LinesBut(before, {}))) << after;
    EXPECT_NE(after.find("DUE;TZID=Europe/Berlin:20270315T120000"), std::string::npos) << after;
    EXPECT_EQ(after.find("DTSTART;VALUE=DATE"), std::string::npos) << after;
}

}
}
