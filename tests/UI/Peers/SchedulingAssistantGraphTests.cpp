// The appointment dialog's scheduling assistant, room finder and response tracking over a
// real profile against the scripted Microsoft Graph: the schedules asked are the bare
// addresses (a room whose name holds a comma is one of them), a week of availability
// reaches the timeline in local time, rooms fill the room choice, responses fill the
// tracking list, every server error is shown with its command enabled again, and a saved
// meeting leaves the invitations to the server.

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Graph/FakeGraph.h"
#include "Application/Appointments/AppointmentService.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Net/OAuth2.h"
#include "UI/Dialogs/Appointment/AppointmentEditor.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using Core::TDateTime;
using nlohmann::json;
namespace GraphPeer = Velmora::Infrastructure::Testing;

namespace {

// Drives the appointment editor through its meeting commands: a test scripts the HTTP answers,
// runs a command and then reads the editor's texts, rows and fields. The fixture stores an OAuth
// account and a default calendar in the profile and binds the editor to that profile's
// repositories and services, so a command travels through them to the fake server, whose recorded
// requests can be checked as well. Order matters: the account is stored and the context reopened
// before the editor is bound, and the editor is unbound before the base fixture tears down. The
// expected times hold for Berlin, two hours ahead of UTC in July.
[[maybe_unused]] const bool SchedulingGraphBerlinTime = [] {
    // Runs during static initialisation, so the zone is in place before main begins and holds for
    // the whole test program. With another zone the literal times below, such as 14:45 local
    // against 12:45 UTC, would not match.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

class SchedulingAssistantGraph : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the account is written to the database file it supplies,
        // and its context is replaced on the way.
        TShellStoreTest::SetUp();
        FGraph = GraphPeer::TFakeGraph::Instance();
        // The skip returns from SetUp at once, yet TearDown still runs, so it has to work with an
        // editor that was not bound.
        if (FGraph == nullptr)
            GTEST_SKIP() << "python3 is not installed";
        FGraph->Reset();
        Infrastructure::TMicrosoftGraphHosts hosts;
        hosts.ApiHost = "graph.test";
        hosts.OutlookHost = "outlook.test";
        hosts.ExchangeOnlineHost = "exchange.test";
        // The hosts are set by a free function and not per context, so they outlive this test
        // unless TearDown sets them back.
        Infrastructure::SetMicrosoftGraphHosts(hosts);
        AddGraphAccount();
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = FAccount;
        calendar.ServerId = "cal-1";
        calendar.DisplayName = "Kalender";
        calendar.IsDefault = true;
        FContext->FCalendarRepository->SaveCalendar(calendar);
        FCalendarId = calendar.Id;
        // Bound after AddGraphAccount, because that method replaces FContext. An editor bound
        // earlier would be left with repositories and services of the context that was closed.
        FEditor.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
            FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
        // Counts the calls of the invitation hook, so a test can show that saving did not ask the
        // program to send anything.
        FEditor.OnMeetingInvitation = [this](const Domain::TAppointment&) { ++FInvitations; };
    }
    void TearDown() override
    {
        // The editor lets go of the repositories and services before the base fixture takes down
        // the profile that owns them.
        FEditor.Unbind();
        Infrastructure::SetMicrosoftGraphHosts({});
        TShellStoreTest::TearDown();
    }
    // A Microsoft 365 account whose token lies in the profile's vault.
    void AddGraphAccount()
    {
        Domain::TMailAccountSettings settings;
        settings.CredentialKey = "graph-" + Core::NewEntityId();
        settings.AuthMode = "oauth2";
        settings.OAuthProvider = "microsoft";
        settings.OAuthClientId = "client";
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Büro";
        account.EmailAddress = "kim@contoso.test";
        account.Provider = "office365";
        account.IsEnabled = true;
        // The settings refer to the account by id, so this has to follow the line that creates the
        // id.
        settings.AccountId = account.Id;
        // The open context is closed before a second one is opened on the same database file. The
        // inner scope then ends the second one before FContext is opened again, so the two are not
        // open together.
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            Infrastructure::TOAuth2Token token;
            token.AccessToken = "tok-termin";
            token.RefreshToken = "refresh";
            // Valid for another day, so the stored access token is still current during the test
            // and is the one expected in the authorization header.
            token.ExpiresUtc = TDateTime::Now().AddDays(1);
            // Stored under the settings used for the account, through the vault of the context
            // that is about to close; the reopened context has to find it there.
            Infrastructure::TOAuth2TokenService(init.FCredentialVault).SaveToken(settings, token);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
    }
    // A meeting on Wednesday, 1 July 2026, from 14:45 (local) for ten minutes.
    void BeginMeeting(const std::string& ARequired)
    {
        FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 1, 14, 45), ARequired, FCalendarId);
        FEditor.Fields().EndLocal = TDateTime::Encode(2026, 7, 1, 14, 55);
    }
    // The requests of one method and path the fake recorded.
    std::vector<json> Requests(const std::string& AMethod, const std::string& APath)
    {
        // Keeps the recorded order. A record without a method or path counts as having an empty
        // one and so does not match.
        std::vector<json> result;
        for (const json& request : FGraph->Requests())
            if (request.value("method", "") == AMethod && request.value("path", "") == APath)
                result.push_back(request);
        return result;
    }

    // Comes from Instance() and is not deleted here; null when the fake cannot run, in which case
    // SetUp skips the test.
    GraphPeer::TFakeGraph* FGraph = nullptr;
    Core::TEntityId FAccount;
    Core::TEntityId FCalendarId;
    TVelAppointmentEditor FEditor;
    // Raised by the hook set in SetUp. It starts at zero because each test gets a new fixture
    // object.
    int FInvitations = 0;
};

}

TEST_F(SchedulingAssistantGraph, TheBareAddressesAreAskedAndAWeekOfAvailabilityReachesTheTimelineInLocalTime)
{
    // The scripted times name no zone and are read as UTC: 13:00 on 1 July becomes 15:00 in the
    // timeline, and 07:00 to 08:30 on 2 July becomes 09:00 to 10:30. The second item has no
    // subject, which tests the shorter line in the availability text.
    const json answer = { { "value",
        json::array({ { { "scheduleId", "bob@contoso.test" },
                          { "scheduleItems",
                              json::array({ { { "status", "busy" }, { "subject", "Review" }, { "start", { { "dateTime", "2026-07-01T13:00:00" } } },
                                  { "end", { { "dateTime", "2026-07-01T14:00:00" } } } } }) } },
            { { "scheduleId", "r3@contoso.test" },
                { "scheduleItems",
                    json::array({ { { "status", "tentative" }, { "start", { { "dateTime", "2026-07-02T07:00:00" } } },
                        { "end", { { "dateTime", "2026-07-02T08:30:00" } } } } }) } } }) } };
    FGraph->Script(json::array({ { { "method", "POST" }, { "path", "/v1.0/me/calendar/getSchedule" }, { "json", answer } } }));
    BeginMeeting("Bob Berg <bob@contoso.test>");
    // The quotes keep the comma inside the name. Splitting at every comma would break this one
    // room into two entries, neither of them a proper address.
    FEditor.Fields().ResourceAttendees = "\"Raum 3, Haus A\" <r3@contoso.test>";
    FEditor.SchedulingAssistant();
    // Read straight after the call with no event loop run in between, so the test relies on the
    // command having its result when it returns.
    EXPECT_EQ(FEditor.StatusText(), "Verfügbarkeit ist aktuell.") << FGraph->Requests().dump();
    EXPECT_TRUE(FEditor.AssistantEnabled());

    // Asked for the week from the start in UTC, with the account's token, for exactly the
    // two addresses: the room's name is no schedule of its own.
    const std::vector<json> asked = Requests("POST", "/v1.0/me/calendar/getSchedule");
    // An assertion that stops the test, since the lines below index the first record.
    ASSERT_EQ(asked.size(), 1u);
    const json body = json::parse(asked[0]["body"].get<std::string>());
    // JSON arrays compare in order, so the required attendee has to come before the room.
    EXPECT_EQ(body["schedules"], json::array({ "bob@contoso.test", "r3@contoso.test" })) << body.dump();
    // The start of 14:45 local less two hours; the end is the same time of day seven days later.
    EXPECT_EQ(body["startTime"]["dateTime"], "2026-07-01T12:45:00");
    EXPECT_EQ(body["endTime"]["dateTime"], "2026-07-08T12:45:00");
    EXPECT_EQ(asked[0]["headers"].value("authorization", ""), "Bearer tok-termin") << asked[0].dump();

    const TSchedulingTimelineState& timeline = FEditor.Timeline();
    // The window begins at the full hour before the 14:45 start and spans 24 hours. The values
    // compared here are local times, despite the field names. The room's slot on 2 July at 09:00
    // still lies inside the window.
    EXPECT_EQ(timeline.FromUtc, TDateTime::Encode(2026, 7, 1, 14, 0));
    EXPECT_EQ(timeline.ToUtc, TDateTime::Encode(2026, 7, 2, 14, 0));
    ASSERT_EQ(timeline.Slots.size(), 2u);
    EXPECT_EQ(timeline.Slots[0].StartUtc, TDateTime::Encode(2026, 7, 1, 15, 0));
    EXPECT_EQ(timeline.Participants, (std::vector<std::string> { "bob@contoso.test", "r3@contoso.test" }));
    EXPECT_EQ(FEditor.AvailabilityText(),
        "bob@contoso.test · Gebucht · 01.07.2026 15:00–16:00 · Review\nr3@contoso.test · Mit Vorbehalt · 02.07.2026 09:00–10:30");
    ASSERT_EQ(FEditor.SuggestionRows().size(), 20u);
    // Copied before UseSuggestion runs, so the expected start does not depend on what that call
    // changes. Unlike the timeline, a suggestion holds its start in UTC and the form's field is
    // local, hence the conversion.
    const Domain::TMeetingSuggestion fifth = FEditor.MeetingSuggestions()[5];
    FEditor.UseSuggestion(5);
    EXPECT_EQ(FEditor.Fields().StartLocal, Domain::UtcToLocalTime(fifth.StartUtc));

    // Saved to the Microsoft 365 calendar: the server sends the invitations (after the
    // synchronisation sends the change), so none is asked of the program.
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(FInvitations, 0);
    // Read back from the repository by id, so the check covers what was stored and not what the
    // form still shows. The quoted room name has to survive the round trip.
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(FEditor.Appointment().Id, stored));
    EXPECT_TRUE(stored.IsMeeting);
    EXPECT_EQ(stored.ResourceAttendees, "\"Raum 3, Haus A\" <r3@contoso.test>");
}

TEST_F(SchedulingAssistantGraph, RoomsFillTheChoiceResponsesTheTrackingListAndEveryServerErrorIsShown)
{
    // The second room has no capacity, so its row is expected without a number in brackets.
    FGraph->Script(json::array({ { { "path", "/v1.0/places/microsoft.graph.room" },
        { "json",
            { { "value",
                json::array({ { { "id", "r3" }, { "displayName", "Raum 3, Haus A" }, { "emailAddress", "r3@contoso.test" }, { "capacity", 8 } },
                    { { "id", "r4" }, { "displayName", "Raum 4" }, { "emailAddress", "r4@contoso.test" } } }) } } } } }));
    BeginMeeting("bob@contoso.test");
    FEditor.FindRoom();
    ASSERT_EQ(FEditor.RoomRows(), (std::vector<std::string> { "Raum 3, Haus A (8)", "Raum 4" })) << FGraph->Requests().dump();
    // Finding rooms already takes the first one: location and resource are filled before
    // RoomChosen is called.
    EXPECT_EQ(FEditor.Fields().Location, "Raum 3, Haus A");
    EXPECT_EQ(FEditor.Fields().ResourceAttendees, "\"Raum 3, Haus A\" <r3@contoso.test>");
    // Choosing another room adds it after a semicolon and keeps the first. A name without a comma
    // is written without quotes.
    FEditor.RoomChosen(1);
    EXPECT_EQ(FEditor.Fields().ResourceAttendees, "\"Raum 3, Haus A\" <r3@contoso.test>; Raum 4 <r4@contoso.test>");
    EXPECT_TRUE(FEditor.FindRoomEnabled());

    // Responses of the sent meeting.
    FGraph->Script(json::array({ { { "path", "/v1.0/me/events/evt-1" },
        { "json",
            { { "attendees",
                json::array({ { { "type", "required" }, { "emailAddress", { { "name", "Bob" }, { "address", "bob@contoso.test" } } },
                                  { "status", { { "response", "accepted" } } } },
                    { { "type", "resource" }, { "emailAddress", { { "name", "Raum 3, Haus A" }, { "address", "r3@contoso.test" } } },
                        { "status", { { "response", "none" } } } } }) } } } } }));
    Domain::TAppointment sent = FEditor.Appointment();
    // This id forms the path of the scripted answer, /v1.0/me/events/evt-1, so the tracking
    // request matches it.
    sent.ServerId = "evt-1";
    sent.Subject = "Planung";
    FContext->FCalendarRepository->SaveSynchronizedAppointment(sent);
    FEditor.BeginEdit(sent);
    FEditor.RefreshTracking();
    EXPECT_EQ(FEditor.TrackingRows(),
        (std::vector<std::string> { "Bob <bob@contoso.test> — Zugesagt", "Raum 3, Haus A <r3@contoso.test> — Keine Antwort" }))
        << FGraph->Requests().dump();
    EXPECT_EQ(FEditor.StatusText(), "Teilnehmerantworten wurden aktualisiert.");

    // The server fails each: its words shown, the command enabled again.
    FGraph->Script(json::array({ { { "method", "POST" }, { "path", "/v1.0/me/calendar/getSchedule" }, { "status", 500 },
                                     { "json", { { "error", { { "code", "InternalServerError" }, { "message", "Planung kaputt" } } } } } },
        { { "path", "/v1.0/places/microsoft.graph.room" }, { "status", 403 },
            { "json", { { "error", { { "code", "ErrorAccessDenied" }, { "message", "Keine Räume für Sie" } } } } } },
        { { "path", "/v1.0/me/events/evt-1" }, { "status", 404 },
            { "json", { { "error", { { "code", "ErrorItemNotFound" }, { "message", "Termin fehlt" } } } } } } }));
    FEditor.SchedulingAssistant();
    EXPECT_TRUE(FEditor.StatusIsError());
    EXPECT_NE(FEditor.StatusText().find("Planung kaputt"), std::string::npos) << FEditor.StatusText();
    // The error also replaces the availability text, so the result of an earlier query does not
    // stay beside it.
    EXPECT_EQ(FEditor.AvailabilityText(), FEditor.StatusText());
    EXPECT_TRUE(FEditor.AssistantEnabled());
    FEditor.FindRoom();
    EXPECT_TRUE(FEditor.StatusIsError());
    EXPECT_NE(FEditor.StatusText().find("Keine Räume für Sie"), std::string::npos) << FEditor.StatusText();
    EXPECT_TRUE(FEditor.FindRoomEnabled());
    FEditor.RefreshTracking();
    EXPECT_TRUE(FEditor.StatusIsError());
    // The two attendee rows from the successful refresh give way to a single row with the error.
    ASSERT_EQ(FEditor.TrackingRows().size(), 1u);
    EXPECT_EQ(FEditor.TrackingRows()[0], FEditor.StatusText());
    EXPECT_NE(FEditor.StatusText().find("Termin fehlt"), std::string::npos) << FEditor.StatusText();
}
