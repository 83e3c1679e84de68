// The appointment dialog's meetings in a CalDAV calendar over a real profile against
// Radicale (the test peers' DAV set-up): a saved meeting is on the server and stored under
// the identifier the synchronisation gives it, the program itself is asked for the
// invitation mail (Radicale sends none), a room whose name holds a separator stays one
// attendee, and a meeting changed on the server meanwhile is refused with nothing changed.

#undef VELMORA_TEST_DATA_DIR
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Dav/DavPeers.h"
#include "Application/Appointments/AppointmentService.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/Appointment/AppointmentEditor.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using Core::TDateTime;
using Infrastructure::DavTesting::DavPassword;
using Infrastructure::DavTesting::DavUserName;
using ::testing::HasSubstr;

namespace {

[[maybe_unused]] const bool RadicaleBerlinTime = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// The lines of an iCalendar text (unfolded) that start with AName and hold every one of
// AParts.
std::vector<std::string> ICalLines(const std::string& AText, const std::string& AName, const std::vector<std::string>& AParts = {})
{
    std::string unfolded;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText.compare(i, 3, "\r\n ") == 0 || AText.compare(i, 3, "\r\n\t") == 0) {
            i += 2;
            continue;
        }
        unfolded += AText[i];
    }
    std::vector<std::string> lines;
    std::istringstream in(unfolded);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.starts_with(AName) || (line.size() > AName.size() && line[AName.size()] != ':' && line[AName.size()] != ';'))
            continue;
        bool all = true;
        for (const std::string& part : AParts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            lines.push_back(line);
    }
    return lines;
}

class AppointmentRadicaleMeeting : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FPeer = &Infrastructure::DavTesting::SharedDavPeer(Infrastructure::DavTesting::dsRadicale);
        ASSERT_TRUE(FPeer->Started) << FPeer->Log();
        FPeer->Clear(DavUserName, DavPassword, "plain");
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Erika Muster";
        account.EmailAddress = "erika@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.CalDavUrl = FPeer->Base() + FPeer->RootPath(DavUserName);
        settings.DavUser = DavUserName;
        settings.CredentialKey = "dav-" + account.Id;
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, DavPassword);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
        // The calendar as the program gets it: from a synchronisation.
        FSync = std::make_unique<Infrastructure::TDavSynchronizer>(FContext->FAccountRepository, FContext->FCredentialVault,
            FContext->FCalendarRepository, FContext->FContactRepository, FContext->FTaskRepository,
            FContext->FPimOperationRepository);
        Synchronize();
        // The profile outlives a test: the calendar of this test's account.
        for (const Domain::TMailCalendar& calendar : FContext->FCalendarRepository->GetCalendars())
            if (calendar.ServerId == Collection() && calendar.AccountId == FAccount)
                FCalendarId = calendar.Id;
        ASSERT_FALSE(FCalendarId.empty()) << "the synchronisation did not list " << Collection();
        FEditor.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
            FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
        FEditor.OnMeetingInvitation = [this](const Domain::TAppointment& AItem) { FInvited.push_back(AItem); };
    }
    void TearDown() override
    {
        FEditor.Unbind();
        FSync.reset();
        if (FPeer != nullptr && FPeer->Started)
            FPeer->Clear(DavUserName, DavPassword, "plain");
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    void Synchronize()
    {
        FSync->SynchronizeAccount(FAccount);
        ASSERT_EQ(FSync->LastError(), "");
    }
    std::string Collection() const { return FPeer->Base() + FPeer->CollectionPath(DavUserName, "plain"); }
    Infrastructure::THttpResponse Get(const std::string& AUrl) const
    {
        return FPeer->Send(DavUserName, DavPassword, "GET", AUrl.substr(FPeer->Base().size()));
    }
    std::vector<Domain::TAppointment> Stored() const
    {
        return FContext->FCalendarRepository->GetAppointmentsForCalendar(
            FCalendarId, TDateTime::Encode(2026, 1, 1), TDateTime::Encode(2027, 1, 1));
    }
    // A meeting on Wednesday, 1 July 2026, from 10:00 (local) for an hour, saved.
    Domain::TAppointment SaveMeeting()
    {
        FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 1, 10, 0), "anna@example.org; \"Berg, Bob\" <bob@example.org>", FCalendarId);
        FEditor.Fields().Subject = "Projektstart";
        FEditor.Fields().ResourceAttendees = "\"Raum 3; Haus A\" <r3@example.org>";
        FEditor.Fields().Location = "Raum 3; Haus A";
        FNewId = FEditor.Appointment().Id;
        EXPECT_TRUE(FEditor.Save()) << FEditor.StatusText();
        return FEditor.Appointment();
    }

    Infrastructure::DavTesting::TDavPeer* FPeer = nullptr;
    std::unique_ptr<Infrastructure::TDavSynchronizer> FSync;
    Core::TEntityId FAccount;
    Core::TEntityId FCalendarId;
    Core::TEntityId FNewId;
    TVelAppointmentEditor FEditor;
    std::vector<Domain::TAppointment> FInvited;
};

}

TEST_F(AppointmentRadicaleMeeting, ASavedMeetingIsOnTheServerAndStoredUnderTheServersIdentifier)
{
    const Domain::TAppointment saved = SaveMeeting();
    const std::string url = Collection() + FNewId + ".ics";
    EXPECT_EQ(saved.ServerId, url);
    EXPECT_EQ(saved.Id, Core::StableEntityId("caldav-event:" + FAccount, url));
    EXPECT_FALSE(saved.ChangeKey.empty());
    EXPECT_TRUE(saved.IsMeeting);
    EXPECT_EQ(saved.OrganizerAddress, "erika@example.test");

    const Infrastructure::THttpResponse onServer = Get(url);
    ASSERT_EQ(onServer.StatusCode, 200);
    const std::string& ics = onServer.Body;
    EXPECT_EQ(ICalLines(ics, "SUMMARY", { "Projektstart" }).size(), 1u) << ics;
    EXPECT_EQ(ICalLines(ics, "DTSTART", { "TZID=Europe/Berlin:20260701T100000" }).size(), 1u) << ics;
    EXPECT_EQ(ICalLines(ics, "ORGANIZER", { "mailto:erika@example.test" }).size(), 1u) << ics;
    // Two people and the room, each once; the names with a separator whole.
    EXPECT_EQ(ICalLines(ics, "ATTENDEE").size(), 3u) << ics;
    EXPECT_EQ(ICalLines(ics, "ATTENDEE", { "ROLE=REQ-PARTICIPANT", "mailto:anna@example.org" }).size(), 1u) << ics;
    EXPECT_EQ(ICalLines(ics, "ATTENDEE", { "CN=\"Berg, Bob\"", "mailto:bob@example.org" }).size(), 1u) << ics;
    EXPECT_EQ(ICalLines(ics, "ATTENDEE", { "CN=\"Raum 3; Haus A\"", "CUTYPE=RESOURCE", "mailto:r3@example.org" }).size(), 1u)
        << ics;

    // Stored once, under the server's identifier; the dialog's own identifier is gone.
    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, saved.Id);
    EXPECT_EQ(stored[0].ServerId, url);
    EXPECT_TRUE(stored[0].IsMeeting);
    Domain::TAppointment old;
    EXPECT_FALSE(FContext->FCalendarRepository->TryGetAppointment(FNewId, old));
    // Radicale schedules nothing: the program is asked for the invitation mail, once.
    ASSERT_EQ(FInvited.size(), 1u);
    EXPECT_EQ(FInvited[0].Id, saved.Id);

    // The next synchronisation finds the same row.
    Synchronize();
    stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, saved.Id);
    EXPECT_EQ(stored[0].Subject, "Projektstart");
}

TEST_F(AppointmentRadicaleMeeting, AMeetingChangedOnTheServerMeanwhileIsRefusedWithNothingChanged)
{
    const Domain::TAppointment saved = SaveMeeting();
    ASSERT_EQ(FInvited.size(), 1u);
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(saved.Id, stored));

    // The dialog opens the stored meeting; another client changes it on the server.
    FEditor.BeginEdit(stored);
    FEditor.Fields().Subject = "Projektstart verschoben";
    FEditor.Fields().StartLocal = TDateTime::Encode(2026, 7, 1, 11, 0);
    FEditor.Fields().EndLocal = TDateTime::Encode(2026, 7, 1, 12, 0);
    std::string theirs = Get(saved.ServerId).Body;
    const size_t summary = theirs.find("SUMMARY:Projektstart");
    ASSERT_NE(summary, std::string::npos) << theirs;
    theirs.replace(summary, 20, "SUMMARY:Ihr Projektstart");
    ASSERT_TRUE(FPeer->Send(DavUserName, DavPassword, "PUT", saved.ServerId.substr(FPeer->Base().size()), theirs, "text/calendar")
                    .IsSuccess());

    EXPECT_FALSE(FEditor.Save());
    EXPECT_TRUE(FEditor.StatusIsError());
    EXPECT_THAT(FEditor.StatusText(), HasSubstr("Konflikt"));
    // Both changed the title: the other client's version stays on the server and is stored
    // as what the next save begins from, the user's edits stay in the dialog, and no
    // invitation goes out.
    const std::string onServer = Get(saved.ServerId).Body;
    EXPECT_EQ(ICalLines(onServer, "SUMMARY", { "Ihr Projektstart" }).size(), 1u) << onServer;
    EXPECT_EQ(ICalLines(onServer, "DTSTART", { "TZID=Europe/Berlin:20260701T100000" }).size(), 1u) << onServer;
    Domain::TAppointment after;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(saved.Id, after));
    EXPECT_EQ(after.Subject, "Ihr Projektstart");
    EXPECT_EQ(after.StartUtc, stored.StartUtc);
    EXPECT_NE(after.ChangeKey, stored.ChangeKey);
    EXPECT_EQ(Stored().size(), 1u) << [&] {
        std::string rows;
        for (const Domain::TAppointment& each : Stored())
            rows += each.Id + " " + each.ServerId + " " + each.Subject + " " + each.StartUtc.ToIso8601() + "\n";
        return rows;
    }();
    EXPECT_EQ(FEditor.Fields().Subject, "Projektstart verschoben");
    EXPECT_EQ(FEditor.Appointment().ChangeKey, stored.ChangeKey);
    EXPECT_EQ(FInvited.size(), 1u);

    // Saved again, knowing the other version: the user's title and time go up.
    EXPECT_TRUE(FEditor.Save()) << FEditor.StatusText();
    const std::string second = Get(saved.ServerId).Body;
    EXPECT_EQ(ICalLines(second, "SUMMARY", { "Projektstart verschoben" }).size(), 1u) << second;
    EXPECT_EQ(ICalLines(second, "DTSTART", { "20260701T110000" }).size(), 1u) << second;
}

#include "Infrastructure/Http/HttpClient.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Window/StatusBar.h"

#include "../../include/QtTestWait.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server that takes connections and never answers: the kernel completes the handshake
// into the backlog, nobody reads or writes.
class TSilentServer {
public:
    TSilentServer()
    {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FSocket >= 0 && bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && listen(FSocket, 16) == 0 && getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            FPort = ntohs(address.sin_port);
    }
    ~TSilentServer()
    {
        if (FSocket >= 0)
            close(FSocket);
    }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;
    uint16_t Port() const { return FPort; }

private:
    int FSocket = -1;
    uint16_t FPort = 0;
};

}

// Saving while the server does not answer: the write runs on a worker, the window keeps
// handling events with its busy state, and its close command cancels the write, which
// stores nothing and keeps what the user typed. Once the server answers again the same
// save reaches it and the window closes with OK.
TEST_F(AppointmentRadicaleMeeting, SavingWhileTheServerDoesNotAnswerKeepsTheWindowResponsiveAndCanBeCancelled)
{
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BackgroundWrite = ProfileAppointmentWrite(DatabaseFile());
    dialog.BeginNew(TDateTime::Encode(2026, 7, 2, 10, 0), FCalendarId);
    dialog.SubjectEdit()->setText(QStringLiteral("Ohne Antwort"));

    TSilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string port = std::to_string(FPeer->Port);
    Infrastructure::SetHttpConnectTo({ "127.0.0.1:" + port + ":127.0.0.1:" + std::to_string(silent.Port()) });
    dialog.ClickButton("SaveButton");
    // The click returned while the server has not answered: the window waits on nothing.
    ASSERT_TRUE(dialog.SaveRunning());
    EXPECT_TRUE(dialog.Editor().Saving());
    EXPECT_FALSE(dialog.Button("SaveButton")->isEnabled());
    EXPECT_FALSE(dialog.FieldPanel()->isEnabled());
    EXPECT_EQ(dialog.StatusBar()->LeftText().toStdString(), "Termin wird gespeichert ...");
    EXPECT_EQ(dialog.Button("CancelButton")->Caption().toStdString(), "Speichern abbrechen");
    bool timerRan = false;
    QTimer::singleShot(0, &dialog, [&] { timerRan = true; });
    ASSERT_TRUE(TestWait::ProcessEventsUntil("a timer of the window's thread", [&] { return timerRan; }));
    EXPECT_TRUE(dialog.SaveRunning());

    dialog.ClickButton("CancelButton");
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the cancelled save", [&] { return !dialog.SaveRunning(); }));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Editor().Saving());
    EXPECT_EQ(dialog.StatusBar()->LeftText().toStdString(), "Das Speichern wurde abgebrochen.");
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Ohne Antwort");
    EXPECT_TRUE(dialog.Button("SaveButton")->isEnabled());
    EXPECT_EQ(dialog.Button("CancelButton")->Caption().toStdString(), "Schließen");
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(FContext->FPimOperationRepository->GetPending(FAccount).empty());

    // The server answers again: the same window saves the appointment to it.
    Infrastructure::DavTesting::SharedDavPeer(Infrastructure::DavTesting::dsRadicale);
    dialog.ClickButton("SaveButton");
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the second save", [&] { return !dialog.SaveRunning(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Editor().StatusText();
    const std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Subject, "Ohne Antwort");
    const Infrastructure::THttpResponse onServer = Get(stored[0].ServerId);
    ASSERT_EQ(onServer.StatusCode, 200);
    EXPECT_EQ(ICalLines(onServer.Body, "SUMMARY", { "Ohne Antwort" }).size(), 1u) << onServer.Body;
}

// A meeting changed on the server meanwhile, saved in the program's window: the server's
// version holds, the window names the changes it did not take (which stay in its fields to
// be copied), and closing it asks before they go.
TEST_F(AppointmentRadicaleMeeting, AConflictNamesTheChangesNotTakenAndClosingAsksBeforeTheyGo)
{
    const Domain::TAppointment saved = SaveMeeting();
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(saved.Id, stored));
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BackgroundWrite = ProfileAppointmentWrite(DatabaseFile());
    std::vector<std::string> errors;
    dialog.Editor().FPromptError = [&](const std::string& ATitle, const std::string& AText) { errors.push_back(ATitle + "|" + AText); };
    std::vector<std::string> questions;
    bool answer = false;
    dialog.Confirm = [&](const std::string&, const std::string& AQuestion) {
        questions.push_back(AQuestion);
        return answer;
    };
    dialog.BeginEdit(stored);
    dialog.SubjectEdit()->setText(QStringLiteral("Projektstart verschoben"));
    dialog.LocationEdit()->setText(QStringLiteral("Raum 5"));
    std::string theirs = Get(saved.ServerId).Body;
    const size_t summary = theirs.find("SUMMARY:Projektstart");
    ASSERT_NE(summary, std::string::npos) << theirs;
    theirs.replace(summary, 20, "SUMMARY:Ihr Projektstart");
    ASSERT_TRUE(FPeer->Send(DavUserName, DavPassword, "PUT", saved.ServerId.substr(FPeer->Base().size()), theirs, "text/calendar")
                    .IsSuccess());

    dialog.show();
    dialog.ClickButton("SaveButton");
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the refused save", [&] { return !dialog.SaveRunning(); }));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(errors.size(), 1u);
    const std::string& text = errors[0];
    EXPECT_THAT(text, HasSubstr("„Projektstart“ wurde inzwischen auf dem Server geändert")) << text;
    EXPECT_THAT(text, HasSubstr("Nicht übernommen: Titel „Projektstart verschoben“; Ort „Raum 5“.")) << text;
    EXPECT_EQ(dialog.StatusBar()->LeftText().toStdString(), text.substr(text.find('|') + 1));
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Projektstart verschoben");
    const std::string onServer = Get(saved.ServerId).Body;
    EXPECT_EQ(ICalLines(onServer, "SUMMARY", { "Ihr Projektstart" }).size(), 1u) << onServer;
    EXPECT_EQ(ICalLines(onServer, "LOCATION", { "Raum 5" }).size(), 0u) << onServer;

    // Close asks; "no" keeps the window and what was typed, "yes" closes it.
    dialog.ClickButton("CancelButton");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Projektstart verschoben");
    answer = true;
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A meeting someone else organised, edited here: saved to the server, and no invitation
// goes out from this program in the organizer's stead.
TEST_F(AppointmentRadicaleMeeting, AMeetingOrganisedByAnotherSendsNoInvitationFromHere)
{
    const std::string path = FPeer->CollectionPath(DavUserName, "plain") + "olga.ics";
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:olga-1\r\n"
                             "DTSTAMP:20260101T000000Z\r\nDTSTART:20260703T080000Z\r\nDTEND:20260703T090000Z\r\n"
                             "SUMMARY:Olgas Runde\r\nORGANIZER;CN=Olga:mailto:olga@example.test\r\n"
                             "ATTENDEE;CN=Erika Muster;ROLE=REQ-PARTICIPANT:mailto:erika@example.test\r\n"
                             "ATTENDEE;CN=Bob;ROLE=REQ-PARTICIPANT:mailto:bob@example.test\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(FPeer->Send(DavUserName, DavPassword, "PUT", path, text, "text/calendar").IsSuccess());
    Synchronize();
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(
        Core::StableEntityId("caldav-event:" + FAccount, FPeer->Base() + path), stored));
    ASSERT_TRUE(stored.IsMeeting);
    FEditor.BeginEdit(stored);
    FEditor.Fields().Location = "Raum 7";
    ASSERT_TRUE(FEditor.Save()) << FEditor.StatusText();
    EXPECT_TRUE(FInvited.empty());
    const std::string onServer = Get(FPeer->Base() + path).Body;
    EXPECT_EQ(ICalLines(onServer, "LOCATION", { "Raum 7" }).size(), 1u) << onServer;
    EXPECT_EQ(ICalLines(onServer, "ORGANIZER", { "olga@example.test" }).size(), 1u) << onServer;
    EXPECT_EQ(ICalLines(onServer, "ATTENDEE").size(), 2u) << onServer;
}

// A reminder changed in the dialog reaches the server in the alarm it was read from; the
// event's other alarm and the alarm's own lines stay. "Keine" removes that alarm alone,
// and a reminder set again adds one.
TEST_F(AppointmentRadicaleMeeting, AReminderChangedInTheDialogReachesTheServersAlarm)
{
    const std::string path = FPeer->CollectionPath(DavUserName, "plain") + "alarm.ics";
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:alarm-1\r\n"
                             "DTSTAMP:20260101T000000Z\r\nDTSTART:20260706T080000Z\r\nDTEND:20260706T090000Z\r\n"
                             "SUMMARY:Zahnarzt\r\n"
                             "BEGIN:VALARM\r\nACTION:EMAIL\r\nSUMMARY:Morgen\r\nDESCRIPTION:Morgen Zahnarzt\r\n"
                             "ATTENDEE:mailto:erika@example.test\r\nTRIGGER;RELATED=END:PT1H\r\nEND:VALARM\r\n"
                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Gleich\r\nTRIGGER;RELATED=START:-PT15M\r\n"
                             "X-APPLE-DEFAULT-ALARM:FALSE\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(FPeer->Send(DavUserName, DavPassword, "PUT", path, text, "text/calendar").IsSuccess());
    Synchronize();
    const Core::TEntityId id = Core::StableEntityId("caldav-event:" + FAccount, FPeer->Base() + path);
    auto edit = [&](int32_t AMinutes) {
        Domain::TAppointment stored;
        ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(id, stored));
        FEditor.BeginEdit(stored);
        const auto& choices = FEditor.ReminderChoices();
        const auto choice = std::find_if(choices.begin(), choices.end(), [&](const auto& C) { return C.Value == AMinutes; });
        ASSERT_NE(choice, choices.end()) << AMinutes;
        FEditor.Fields().ReminderIndex = static_cast<int>(choice - choices.begin());
        ASSERT_TRUE(FEditor.Save()) << FEditor.StatusText();
    };
    const struct {
        int32_t Minutes;
        std::vector<std::string> Triggers;
        size_t Alarms;
        int32_t ReadBack;
    } steps[] = {
        { 30, { "TRIGGER;RELATED=END:PT1H", "TRIGGER;RELATED=START:-PT30M" }, 2, 30 },
        { 0, { "TRIGGER;RELATED=END:PT1H" }, 1, -1 },
        // Radicale writes the duration back in its shortest form.
        { 60, { "TRIGGER;RELATED=END:PT1H", "TRIGGER:-PT1H" }, 2, 60 },
    };
    for (const auto& step : steps) {
        edit(step.Minutes);
        const std::string onServer = Get(FPeer->Base() + path).Body;
        EXPECT_EQ(ICalLines(onServer, "TRIGGER"), step.Triggers) << step.Minutes << onServer;
        EXPECT_EQ(ICalLines(onServer, "BEGIN", { "VALARM" }).size(), step.Alarms) << onServer;
        // The e-mail alarm is as the server had it.
        EXPECT_EQ(ICalLines(onServer, "DESCRIPTION", { "Morgen Zahnarzt" }).size(), 1u) << onServer;
        EXPECT_EQ(ICalLines(onServer, "ATTENDEE", { "mailto:erika@example.test" }).size(), 1u) << onServer;
        EXPECT_EQ(ICalLines(onServer, "X-APPLE-DEFAULT-ALARM").size(), step.Minutes == 30 ? 1u : 0u) << onServer;
        Synchronize();
        Domain::TAppointment stored;
        ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(id, stored));
        EXPECT_EQ(stored.ReminderMinutes, step.ReadBack);
    }
}

// A new appointment whose resource the server already holds (an earlier save reached the
// server, its answer never came back, and another client changed it since): the server's
// "412 Precondition Failed" is a conflict, not a bare HTTP failure. Nothing is overwritten,
// what the user typed stays in the window, and closing asks before it goes.
TEST_F(AppointmentRadicaleMeeting, ANewAppointmentTheServerAlreadyHoldsIsAConflictThatKeepsTheText)
{
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    std::vector<std::string> errors;
    dialog.Editor().FPromptError = [&](const std::string& ATitle, const std::string& AText) { errors.push_back(ATitle + "|" + AText); };
    std::vector<std::string> questions;
    dialog.Confirm = [&](const std::string&, const std::string& AQuestion) {
        questions.push_back(AQuestion);
        return false;
    };
    dialog.BeginNew(TDateTime::Encode(2026, 7, 8, 10, 0), FCalendarId);
    dialog.SubjectEdit()->setText(QStringLiteral("Mein Entwurf"));
    const std::string path = FPeer->CollectionPath(DavUserName, "plain") + dialog.Editor().Appointment().Id + ".ics";
    const std::string theirs = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:"
        + dialog.Editor().Appointment().Id + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20260708T080000Z\r\n"
                                             "DTEND:20260708T090000Z\r\nSUMMARY:Ihre Fassung\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(FPeer->Send(DavUserName, DavPassword, "PUT", path, theirs, "text/calendar").IsSuccess());

    dialog.show();
    dialog.ClickButton("SaveButton");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Konflikt beim Speichern|")) << errors[0];
    EXPECT_THAT(errors[0], HasSubstr("auf dem Server geändert")) << errors[0];
    EXPECT_THAT(errors[0], ::testing::Not(HasSubstr("412"))) << errors[0];
    EXPECT_TRUE(dialog.Editor().UnsavedConflict());
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Mein Entwurf");
    const std::string onServer = Get(FPeer->Base() + path).Body;
    EXPECT_EQ(ICalLines(onServer, "SUMMARY", { "Ihre Fassung" }).size(), 1u) << onServer;
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Mein Entwurf");
}

// Closing the window: an unchanged item closes at once; a typed one asks (save, discard,
// keep editing), also right after a hanging save was cancelled. "Save" stores the item on
// the server and closes; "keep editing" leaves the window and what was typed.
TEST_F(AppointmentRadicaleMeeting, ClosingATypedItemAsksFirstAndAnUnchangedOneClosesAtOnce)
{
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BackgroundWrite = ProfileAppointmentWrite(DatabaseFile());
    int questions = 0;
    TVelmoraSaveDraftChoice answer = sdcCancel;
    dialog.AskSaveChanges = [&](const std::string&, const std::string&) {
        ++questions;
        return answer;
    };
    auto subjects = [&] {
        std::vector<std::string> result;
        for (const Domain::TAppointment& each : Stored())
            result.push_back(each.Subject);
        return result;
    };

    dialog.BeginNew(TDateTime::Encode(2026, 7, 2, 10, 0), FCalendarId);
    dialog.show();
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(dialog.isVisible());

    dialog.BeginNew(TDateTime::Encode(2026, 7, 2, 10, 0), FCalendarId);
    dialog.show();
    dialog.SubjectEdit()->setText(QStringLiteral("Zahnarzt"));
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Zahnarzt");
    answer = sdcSave;
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions, 2);
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the save on close", [&] { return !dialog.SaveRunning(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Editor().StatusText();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(subjects(), (std::vector<std::string> {"Zahnarzt"}));

    // A save that hangs, cancelled: the typed item is still nowhere stored.
    dialog.BeginNew(TDateTime::Encode(2026, 7, 3, 10, 0), FCalendarId);
    dialog.show();
    dialog.SubjectEdit()->setText(QStringLiteral("Hängt"));
    TSilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    Infrastructure::SetHttpConnectTo(
        { "127.0.0.1:" + std::to_string(FPeer->Port) + ":127.0.0.1:" + std::to_string(silent.Port()) });
    dialog.ClickButton("SaveButton");
    ASSERT_TRUE(dialog.SaveRunning());
    dialog.ClickButton("CancelButton");
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the cancelled save", [&] { return !dialog.SaveRunning(); }));
    Infrastructure::DavTesting::SharedDavPeer(Infrastructure::DavTesting::dsRadicale);
    EXPECT_TRUE(dialog.isVisible());
    answer = sdcCancel;
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions, 3);
    EXPECT_TRUE(dialog.isVisible());
    answer = sdcDiscard;
    dialog.ClickButton("CancelButton");
    EXPECT_EQ(questions, 4);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(subjects(), (std::vector<std::string> {"Zahnarzt"}));
}
