// Every field of the task, appointment and contact windows, edited alone through the
// window's model and saved, on Radicale and Xandikos: the server's text, unfolded, differs
// from before in the lines of that field and in DTSTAMP, LAST-MODIFIED and SEQUENCE (REV
// for a card) alone. Each item was written by another client, with properties of its own
// and values in forms this program does not write, so what the window cannot show has to
// stay as the server has it. The appointments are a single one in a zone, an all-day event,
// a series and one occurrence of it.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "UI/Dialogs/Appointment/AppointmentEditor.h"
#include "UI/Dialogs/Contact/ContactEditor.h"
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
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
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

// The account on the server, its store and its synchronizer.
class RoundTripBase : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        Peer = &DavTesting::SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        for (const char* collection : { "work", "people" })
            Peer->Clear(DavSyncUserName, DavSyncPassword, collection);
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Max";
        Account.EmailAddress = "max@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        Vault->StoreSecret("dav-key", DavSyncPassword);
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            for (const char* collection : { "work", "people" })
                Peer->Clear(DavSyncUserName, DavSyncPassword, collection);
    }
    // A fresh store and synchronizer for each round.
    void FreshStore()
    {
        Store = std::make_unique<PimTesting::TPimTestStore>();
        Accounts = TSqliteAccountRepository::Create(Store->ConnectionPtr());
        Domain::TMailAccountSettings settings;
        settings.AccountId = Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(DavSyncUserName);
        settings.CardDavUrl = settings.CalDavUrl;
        settings.DavUser = DavSyncUserName;
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Operations = TSqlitePimOperationRepository::Create(Store->ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store->ConnectionPtr(), Operations);
        Contacts = TSqliteContactRepository::Create(Store->ConnectionPtr(), Operations);
        Tasks = TSqliteTaskRepository::Create(Store->ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar, Contacts, Tasks, Operations);
    }
    std::string Put(const std::string& ACollection, const std::string& AName, const std::string& AText, const std::string& AType)
    {
        const std::string path = Peer->CollectionPath(DavSyncUserName, ACollection) + AName;
        const THttpResponse put = Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", path, AText, AType);
        EXPECT_TRUE(put.IsSuccess()) << put.StatusCode << " " << put.Body;
        return path;
    }
    std::string ServerText(const std::string& APath) const
    {
        const THttpResponse response = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", APath);
        EXPECT_EQ(response.StatusCode, 200);
        return response.Body;
    }
    void RunSync()
    {
        Sync->SynchronizeAccount(Account.Id);
        ASSERT_EQ(Sync->LastError(), "");
        for (const std::string& text : Sync->LastConflictTexts())
            ADD_FAILURE() << text;
    }

    std::unique_ptr<PimTesting::TPimTestStore> Store = std::make_unique<PimTesting::TPimTestStore>();
    DavTesting::TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    Domain::TMailAccount Account;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::unique_ptr<TDavSynchronizer> Sync;
    int Round = 0;
};

class TaskFieldRoundTrip : public RoundTripBase {
protected:
    void SetUp() override
    {
        RoundTripBase::SetUp();
        if (HasFatalFailure())
            return;
        Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
        FreshStore();
        const THttpResponse put = Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", Path(), ForeignTodoText, "text/calendar");
        ASSERT_TRUE(put.IsSuccess()) << put.StatusCode << " " << put.Body;
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
        RoundTripBase::TearDown();
    }
    std::string Path() const
    {
        return Peer->CollectionPath(DavSyncUserName, "plain") + "round-trip-task-" + std::to_string(Round) + ".ics";
    }
    std::string ServerText() const { return RoundTripBase::ServerText(Path()); }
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


// The unfolded lines of the text without those of the given properties of the item's
// component (AComponent, its alarms counted as the property "VALARM") and of the ones every
// write may change.
std::multiset<std::string> ItemLinesBut(const std::string& AText, const std::string& AComponent,
    const std::set<std::string>& AProperties, const std::set<std::string>& AStamps)
{
    std::multiset<std::string> lines;
    bool inItem = false;
    bool inAlarm = false;
    for (const std::string& line : UnfoldICalLines(AText)) {
        std::string name = ICalPropertyName(line);
        // A card's grouped property ("item1.URL") goes by its name.
        if (const size_t dot = name.find('.'); dot != std::string::npos)
            name = name.substr(dot + 1);
        if (line == "BEGIN:" + AComponent) {
            inItem = true;
        } else if (line == "END:" + AComponent) {
            inItem = false;
        } else if (inItem && line == "BEGIN:VALARM") {
            inAlarm = true;
        }
        const bool alarm = inAlarm;
        if (inItem && line == "END:VALARM")
            inAlarm = false;
        if (inItem && ((alarm && AProperties.contains("VALARM")) || (!alarm && (AStamps.contains(name) || AProperties.contains(name)))))
            continue;
        lines.insert(line);
    }
    return lines;
}


// The lines one side has more of than the other ("-" before, "+" after); empty when equal.
std::string LineDifference(const std::multiset<std::string>& ABefore, const std::multiset<std::string>& AAfter)
{
    std::vector<std::string> gone;
    std::vector<std::string> come;
    std::set_difference(ABefore.begin(), ABefore.end(), AAfter.begin(), AAfter.end(), std::back_inserter(gone));
    std::set_difference(AAfter.begin(), AAfter.end(), ABefore.begin(), ABefore.end(), std::back_inserter(come));
    std::string out;
    for (const std::string& line : gone)
        out += "-" + line + "\n";
    for (const std::string& line : come)
        out += "+" + line + "\n";
    return out;
}

const std::set<std::string> EventStamps = { "DTSTAMP", "LAST-MODIFIED", "SEQUENCE" };
const std::set<std::string> CardStamps = { "REV" };

const std::string BerlinZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                               "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                               "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
                               "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                               "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

std::string ForeignEvent(const std::string& ATimes, const std::string& AMore = {})
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\n" + BerlinZone
        + "BEGIN:VEVENT\r\nUID:round-trip-event-1\r\nDTSTAMP:20270101T000000Z\r\n" + ATimes
        + "SUMMARY:Planung\r\nLOCATION:Raum 1\r\nDESCRIPTION:Erste Fassung\r\nTRANSP:OPAQUE\r\n" + AMore
        + "X-OTHER-CLIENT-FLAG:kept\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The kinds of appointment the round trip goes over.
enum TEventKind { ekSingle, ekAllDay, ekSeries, ekOccurrence, ekMeeting };

struct TEventCase {
    TEventKind Kind;
    const char* Name;
    std::string Text;
};

const std::vector<TEventCase>& EventCases()
{
    static const std::vector<TEventCase> cases = {
        { ekSingle, "single", ForeignEvent("DTSTART;TZID=Europe/Berlin:20270315T100000\r\nDTEND;TZID=Europe/Berlin:20270315T110000\r\n") },
        { ekAllDay, "all-day", ForeignEvent("DTSTART;VALUE=DATE:20270315\r\nDTEND;VALUE=DATE:20270316\r\n") },
        { ekSeries, "series",
            ForeignEvent("DTSTART;TZID=Europe/Berlin:20270315T100000\r\nDTEND;TZID=Europe/Berlin:20270315T110000\r\n",
                "RRULE:FREQ=WEEKLY;COUNT=5\r\n") },
        // A meeting the account organises, with one attendee.
        { ekMeeting, "meeting",
            ForeignEvent("DTSTART;TZID=Europe/Berlin:20270315T100000\r\nDTEND;TZID=Europe/Berlin:20270315T110000\r\n",
                "ORGANIZER;CN=Max:mailto:max@example.test\r\n"
                "ATTENDEE;CN=Erika;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:erika@example.org\r\n") },
        // The series' occurrence of 22 March, moved to the afternoon by the other client:
        // the window edits its own component.
        { ekOccurrence, "occurrence",
            [] {
                std::string text = ForeignEvent(
                    "DTSTART;TZID=Europe/Berlin:20270315T100000\r\nDTEND;TZID=Europe/Berlin:20270315T110000\r\n",
                    "RRULE:FREQ=WEEKLY;COUNT=5\r\n");
                const std::string occurrence = "BEGIN:VEVENT\r\nUID:round-trip-event-1\r\nDTSTAMP:20270101T000000Z\r\n"
                                               "RECURRENCE-ID;TZID=Europe/Berlin:20270322T100000\r\n"
                                               "DTSTART;TZID=Europe/Berlin:20270322T140000\r\nDTEND;TZID=Europe/Berlin:20270322T150000\r\n"
                                               "SUMMARY:Planung spaet\r\nLOCATION:Raum 1\r\nDESCRIPTION:Erste Fassung\r\n"
                                               "TRANSP:OPAQUE\r\nX-OTHER-CLIENT-FLAG:kept\r\nEND:VEVENT\r\n";
                text.insert(text.find("END:VCALENDAR"), occurrence);
                return text;
            }() },
    };
    return cases;
}

using TFieldsChange = std::function<void(TAppointmentFields&, const TVelAppointmentEditor&)>;

struct TEventFieldEdit {
    // None for a field whose change is no edit of the resource (checked elsewhere).
    TFieldsChange Change;
    std::set<std::string> Properties;
};

int ChoiceIndex(const std::vector<TAppointmentChoice>& AChoices, int AValue)
{
    for (size_t i = 0; i < AChoices.size(); ++i)
        if (AChoices[i].Value == AValue)
            return static_cast<int>(i);
    ADD_FAILURE() << "no choice " << AValue;
    return 0;
}

// Each field's edit for one kind of appointment.
std::map<std::string, TEventFieldEdit> EventFieldEdits(TEventKind AKind)
{
    const bool allDay = AKind == ekAllDay;
    const std::set<std::string> meeting = AKind == ekMeeting ? std::set<std::string> { "ATTENDEE" } : std::set<std::string> {};
    const Core::TDateTime day = Core::TDateTime::Encode(2027, 3, AKind == ekOccurrence ? 22 : 15);
    std::map<std::string, TEventFieldEdit> edits = {
        { "Subject", { [](TAppointmentFields& F, const auto&) { F.Subject = "Planung neu"; }, { "SUMMARY" } } },
        { "Location", { [](TAppointmentFields& F, const auto&) { F.Location = "Raum 2"; }, { "LOCATION" } } },
        { "StartLocal", { [=](TAppointmentFields& F, const auto&) { F.StartLocal = allDay ? day.AddDays(-1) : day.AddHours(9); },
                            { "DTSTART" } } },
        { "EndLocal", { [=](TAppointmentFields& F, const auto&) { F.EndLocal = allDay ? day.AddDays(2) : day.AddHours(16); },
                          { "DTEND" } } },
        { "AllDay", { [=](TAppointmentFields& F, const auto&) { F.AllDay = !allDay; }, { "DTSTART", "DTEND", "X-MICROSOFT-CDO-ALLDAYEVENT" } } },
        { "ShowAsIndex", { [](TAppointmentFields& F, const TVelAppointmentEditor& E) {
                              F.ShowAsIndex = ChoiceIndex(E.ShowAsChoices(), Domain::csaFree);
                          },
                             { "TRANSP", "X-MICROSOFT-CDO-BUSYSTATUS" } } },
        { "ReminderIndex", { [](TAppointmentFields& F, const TVelAppointmentEditor& E) {
                                F.ReminderIndex = ChoiceIndex(E.ReminderChoices(), 30);
                            },
                               { "VALARM" } } },
        // A changed occurrence repeats with its series: the field changes nothing there.
        { "RecurrenceIndex", { [=](TAppointmentFields& F, const auto&) {
                                  F.RecurrenceIndex = AKind == ekSeries ? Domain::rkNone : Domain::rkDaily;
                              },
                                 AKind == ekOccurrence ? std::set<std::string> {} : std::set<std::string> { "RRULE" } } },
        // A change of calendar moves the item to another collection (the move tests).
        { "CalendarIndex", { {}, {} } },
        { "Body", { [](TAppointmentFields& F, const auto&) { F.Body = "Zweite Fassung"; }, { "DESCRIPTION" } } },
        // The attendee fields and the proposal switch belong to a meeting: in an appointment
        // that is none they are not written (the window shows them only for a meeting,
        // whose invitations the meeting tests follow), and they change nothing else.
        { "RequiredAttendees", { [](TAppointmentFields& F, const auto&) {
                                    F.RequiredAttendees = Core::TrimCopy(F.RequiredAttendees + "; anna@example.org");
                                },
                                   meeting } },
        { "OptionalAttendees", { [](TAppointmentFields& F, const auto&) { F.OptionalAttendees = "bernd@example.org"; }, meeting } },
        { "ResourceAttendees", { [](TAppointmentFields& F, const auto&) { F.ResourceAttendees = "raum@example.org"; }, meeting } },
        { "AllowNewTimeProposal", { [](TAppointmentFields& F, const auto&) { F.AllowNewTimeProposal = false; }, {} } },
        { "OnlineMeeting", { [](TAppointmentFields& F, const auto&) { F.OnlineMeeting = true; }, {} } },
    };
    return edits;
}

// One resource per field: the item's text with a UID of its own.
std::string WithUid(std::string AText, const std::string& AUid, const std::string& AOwnUid)
{
    for (size_t at = AText.find(AUid); at != std::string::npos; at = AText.find(AUid, at + AOwnUid.size()))
        AText.replace(at, AUid.size(), AOwnUid);
    return AText;
}

// One field's round: its resource and the server's text before the edit.
struct TRound {
    std::string Field;
    std::string Path;
    std::string Before;
    const TEventCase* Kind = nullptr;
};

class AppointmentFieldRoundTrip : public RoundTripBase {
protected:
    // The appointment of a resource as the window opens it: the series for a series, the
    // changed occurrence for an occurrence.
    std::optional<Domain::TAppointment> ItemOf(
        const std::vector<Domain::TAppointment>& AAppointments, TEventKind AKind, const std::string& APath)
    {
        for (const Domain::TAppointment& each : AAppointments) {
            if (AKind == ekOccurrence) {
                if (each.ServerId.find(APath + "#") != std::string::npos && !each.IsOccurrence)
                    return each;
                continue;
            }
            Domain::TAppointment stored;
            if (each.ServerId.ends_with(APath) && Calendar->TryGetAppointment(each.SeriesMasterId.empty() ? each.Id : each.SeriesMasterId, stored))
                return stored;
        }
        return std::nullopt;
    }
    // Each round's item opened in the window's model, changed by its edit (none for an
    // unchanged save) and saved; then one run takes every change to the server.
    void EditAndSave(const std::vector<TRound>& ARounds)
    {
        RunSync();
        auto outlook = TSqliteOutlookFeatureRepository::Create(Store->ConnectionPtr());
        const std::vector<Domain::TAppointment> read
            = Calendar->GetAppointments(Core::TDateTime::Encode(2027, 3, 1), Core::TDateTime::Encode(2027, 5, 1));
        for (const TRound& round : ARounds) {
            SCOPED_TRACE(std::string(round.Kind->Name) + " " + round.Field);
            const std::optional<Domain::TAppointment> item = ItemOf(read, round.Kind->Kind, round.Path);
            ASSERT_TRUE(item) << round.Path;
            TVelAppointmentEditor editor;
            editor.Bind(Calendar, nullptr, Accounts, nullptr, outlook);
            editor.BeginEdit(*item);
            editor.MarkUnchanged();
            if (!round.Field.empty())
                EventFieldEdits(round.Kind->Kind).at(round.Field).Change(editor.Fields(), editor);
            ASSERT_TRUE(editor.Save()) << editor.StatusText();
            editor.Unbind();
        }
        RunSync();
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, AppointmentFieldRoundTrip, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

// Each field of the window's own list, for each kind of appointment, each on a copy of the
// foreign item of its own: only its lines change; a field the list names and the table
// lacks fails. A save without a change leaves the server's text as it was.
TEST_P(AppointmentFieldRoundTrip, EachFieldChangesOnlyItsOwnLines)
{
    FreshStore();
    Peer->Clear(DavSyncUserName, DavSyncPassword, "work");
    std::vector<TRound> rounds;
    for (const TEventCase& kind : EventCases()) {
        const std::map<std::string, TEventFieldEdit> edits = EventFieldEdits(kind.Kind);
        std::vector<std::string> fields = { "" };
        for (const std::string& field : AppointmentFieldNames()) {
            const auto edit = edits.find(field);
            ASSERT_NE(edit, edits.end()) << "no edit for the window's field " << field;
            if (edit->second.Change)
                fields.push_back(field);
        }
        for (const std::string& field : fields) {
            const std::string uid = "round-trip-event-" + std::to_string(++Round);
            const std::string path = Put("work", uid + ".ics", WithUid(kind.Text, "round-trip-event-1", uid), "text/calendar");
            rounds.push_back({ field, path, ServerText(path), &kind });
        }
    }
    EditAndSave(rounds);
    for (const TRound& round : rounds) {
        SCOPED_TRACE(std::string(round.Kind->Name) + " " + (round.Field.empty() ? std::string("unchanged") : round.Field));
        const std::set<std::string> properties
            = round.Field.empty() ? std::set<std::string> {} : EventFieldEdits(round.Kind->Kind).at(round.Field).Properties;
        const std::string after = ServerText(round.Path);
        EXPECT_EQ(LineDifference(ItemLinesBut(round.Before, "VEVENT", properties, EventStamps),
                      ItemLinesBut(after, "VEVENT", properties, EventStamps)),
            "");
        // A field the server keeps reaches it.
        if (!properties.empty()) {
            EXPECT_NE(Joined(ItemLinesBut(after, "VEVENT", {}, EventStamps)), Joined(ItemLinesBut(round.Before, "VEVENT", {}, EventStamps)))
                << after;
        }
    }
}

const char* const ForeignCardText = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Other//Client//EN\r\nUID:round-trip-card-1\r\n"
                                    "FN:Erika Mustermann\r\nN:Mustermann;Erika;;;\r\nORG:Alt AG\r\nTITLE:Leitung\r\n"
                                    "EMAIL;TYPE=INTERNET:erika@example.org\r\nTEL;TYPE=WORK:+49 30 2\r\n"
                                    "TEL;TYPE=CELL:+49 170 1\r\nBDAY:1980-05-17\r\nNOTE:Erste Notiz\r\n"
                                    "ADR;TYPE=WORK:;;Hauptstr. 1;Berlin;;10115;Deutschland\r\n"
                                    "X-OTHER-CLIENT-FLAG:kept\r\nEND:VCARD\r\n";

// The card properties each edit of the contact window may change. The card this program
// writes over CardDAV carries the names, organisation, title, three addresses of mail, the
// business, mobile and other numbers, birthday, web page, notes, categories, postal
// addresses and picture; the window's other fields stay in this program (none: they must
// change nothing on the server).
const std::map<std::string, std::pair<std::string, std::set<std::string>>>& ContactFieldEdits()
{
    static const std::map<std::string, std::pair<std::string, std::set<std::string>>> edits = {
        { "DisplayNameEdit", { "Erika M.", { "FN" } } },
        { "FirstNameEdit", { "Erika Maria", { "N" } } },
        { "SurnameEdit", { "Musterfrau", { "N" } } },
        { "CompanyEdit", { "Neu AG", { "ORG" } } },
        { "JobEdit", { "Vorstand", { "TITLE" } } },
        { "EmailEdit", { "erika@neu.example", { "EMAIL" } } },
        { "Email2Edit", { "erika2@example.org", { "EMAIL" } } },
        { "Email3Edit", { "erika3@example.org", { "EMAIL" } } },
        { "PhoneEdit", { "+49 30 3", { "TEL" } } },
        { "MobileEdit", { "+49 170 2", { "TEL" } } },
        { "MiddleNameEdit", { "Maria", { "N" } } },
        { "NickNameEdit", { "Eri", {} } },
        { "FileAsEdit", { "Mustermann, Erika", {} } },
        { "DepartmentEdit", { "Einkauf", { "ORG" } } },
        { "OfficeEdit", { "Raum 4", {} } },
        { "Phone2Edit", { "+49 30 4", {} } },
        { "HomePhoneEdit", { "+49 30 5", {} } },
        { "OtherPhoneEdit", { "+49 30 6", { "TEL" } } },
        { "FaxEdit", { "+49 30 7", {} } },
        { "PagerEdit", { "+49 30 8", {} } },
        { "BirthdayEdit", { ContactDateText(Core::TDateTime::Encode(1981, 6, 18)), { "BDAY" } } },
        { "AnniversaryEdit", { ContactDateText(Core::TDateTime::Encode(2005, 7, 9)), {} } },
        { "SpouseEdit", { "Max", {} } },
        { "ManagerEdit", { "Chefin", {} } },
        { "AssistantEdit", { "Hilfe", {} } },
        { "WebEdit", { "https://erika.example", { "URL" } } },
        { "ImEdit", { "xmpp:erika@example.org", {} } },
        { "PhotoPathEdit", { "", {} } },
        { "AddressMemo", { "Nebenstr. 2\n10117 Berlin", { "ADR", "LABEL" } } },
        { "NotesMemo", { "Zweite Notiz", { "NOTE" } } },
        { "HomeAddressMemo", { "Zuhause 3\n10119 Berlin", { "ADR", "LABEL" } } },
        { "OtherAddressMemo", { "Woanders 4\n10120 Berlin", { "ADR", "LABEL" } } },
    };
    return edits;
}

class ContactFieldRoundTrip : public RoundTripBase {};

INSTANTIATE_TEST_SUITE_P(Servers, ContactFieldRoundTrip, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

// Each edit of the contact window (the model's own list of its text fields and the two
// dates), each on a copy of the foreign card of its own: only its properties change (the
// picture's path stays in this program: its upload is checked by the dialog tests). A save
// without a change leaves the card as it was.
TEST_P(ContactFieldRoundTrip, EachFieldChangesOnlyItsOwnLines)
{
    std::vector<std::string> controls = { "" };
    for (const TContactFieldSpec& spec : ContactFieldSpecs())
        controls.push_back(spec.Control);
    controls.push_back("BirthdayEdit");
    controls.push_back("AnniversaryEdit");
    FreshStore();
    std::vector<TRound> rounds;
    for (const std::string& control : controls) {
        ASSERT_TRUE(control.empty() || ContactFieldEdits().contains(control)) << "no edit for the window's field " << control;
        const std::string uid = "round-trip-card-" + std::to_string(++Round);
        const std::string path = Put("people", uid + ".vcf", WithUid(ForeignCardText, "round-trip-card-1", uid), "text/vcard");
        rounds.push_back({ control, path, ServerText(path) });
    }
    RunSync();
    for (const TRound& round : rounds) {
        SCOPED_TRACE(round.Field);
        std::optional<Domain::TContact> contact;
        for (const Domain::TContact& each : Contacts->GetContacts(""))
            if (each.ServerId.ends_with(round.Path))
                contact = each;
        ASSERT_TRUE(contact) << round.Path;
        TVelContactEditor editor;
        editor.Bind(Contacts);
        editor.BeginEdit(*contact);
        editor.MarkUnchanged();
        if (!round.Field.empty()) {
            const std::string& value = ContactFieldEdits().at(round.Field).first;
            editor.Text(round.Field) = value.empty() ? "/tmp/nowhere.png" : value;
        }
        editor.Save();
        editor.Unbind();
    }
    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    for (const TRound& round : rounds) {
        SCOPED_TRACE(round.Field.empty() ? std::string("unchanged") : round.Field);
        const std::set<std::string> properties = round.Field.empty() ? std::set<std::string> {} : ContactFieldEdits().at(round.Field).second;
        const std::string after = ServerText(round.Path);
        EXPECT_EQ(LineDifference(ItemLinesBut(round.Before, "VCARD", properties, CardStamps), ItemLinesBut(after, "VCARD", properties, CardStamps)),
            "");
        if (!properties.empty()) {
            EXPECT_NE(Joined(ItemLinesBut(after, "VCARD", {}, CardStamps)), Joined(ItemLinesBut(round.Before, "VCARD", {}, CardStamps)))
                << after;
        }
    }
}

}
}
