// The appointment dialog's scheduling assistant, room finder and response tracking over a
// real profile against the scripted EWS server: availability for a week reaches the
// timeline in local time, suggestions are listed and applied, rooms fill the room choice
// (a name with a comma stays one attendee), responses fill the tracking list, and every
// server error is shown with the starting command enabled again.

#undef VELMORA_TEST_DATA_DIR
// Set before the includes below, so a header that expands the macro picks up the infrastructure
// tests' data folder. Moved below them, it would come too late for code already expanded.
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Ews/FakeEws.h"
#include "Application/Appointments/AppointmentService.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "UI/Dialogs/Appointment/AppointmentEditor.h"

#include <cstdlib>
#include <ctime>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using Core::TDateTime;

namespace {

// Runs during static initialization, before any test body, and sets the zone for the whole
// process. tzset makes the C library read TZ again. The expected values need it: Berlin is two
// hours ahead of UTC in July, so 14:45 in the dialog is 12:45 on the wire.
[[maybe_unused]] const bool SchedulingBerlinTime = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// Each test gets a freshly reset server script, an Exchange account with one default calendar, and
// an editor bound to that context. Tests then describe server data with Mailbox, open a meeting
// with BeginMeeting and drive the editor's commands directly.
class SchedulingAssistantEws : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FEws = &Infrastructure::SharedFakeEws();
        // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, so
        // Unbind is then called on an editor that was never bound.
        ASSERT_TRUE(FEws->Started);
        Infrastructure::SetTlsProgramFolder(FEws->Folder.Path());
        // The server object is shared between tests, so what an earlier test scripted is cleared
        // before the login and the mailbox are set.
        FEws->Control("/__reset");
        // The same user and password that AddExchangeAccount stores; the two places have to change
        // together.
        FEws->Control("/__config", { { "auth", "basic" }, { "user", "kim" }, { "password", "geheim" } });
        Mailbox({});
        // Replaces FContext, so it has to come before the calendar is saved and before Bind hands
        // out the context's services. It also sets FAccount, which the calendar needs.
        AddExchangeAccount();
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = FAccount;
        // Matches the folder id that Mailbox scripts and the "folder" of the calendar items in the
        // tracking test.
        calendar.ServerId = "calendar-id";
        calendar.DisplayName = "Kalender";
        calendar.IsDefault = true;
        FContext->FCalendarRepository->SaveCalendar(calendar);
        FCalendarId = calendar.Id;
        FEditor.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
            FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
        // Counts how often the editor asks for an invitation to be sent from the client, which
        // lets a test show that this did not happen.
        FEditor.OnMeetingInvitation = [this](const Domain::TAppointment&) { ++FInvitations; };
    }
    void TearDown() override
    {
        // The editor lets go of the context's services before the base class's teardown runs.
        FEditor.Unbind();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // Sends the server a mailbox with one calendar folder and no messages, plus the top-level keys
    // of AMore. A key that is already there is replaced as a whole, not merged, and an empty
    // argument adds nothing.
    void Mailbox(const nlohmann::json& AMore)
    {
        nlohmann::json mailbox = { { "folders",
                                       nlohmann::json::array({ { { "id", "calendar-id" }, { "distinguished", "calendar" }, { "name", "calendar" } } }) },
            { "messages", nlohmann::json::array() } };
        for (const auto& [key, value] : AMore.items())
            mailbox[key] = value;
        FEws->Control("/__mailbox", mailbox);
    }
    void AddExchangeAccount()
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Exchange";
        account.EmailAddress = "kim@example.test";
        account.Provider = "Exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = FEws->Url();
        settings.IncomingUser = "kim";
        settings.CredentialKey = "ews-" + account.Id;
        // The fixture's context is closed before another one opens the same database file.
        // Pointers taken from it earlier are invalid from here on.
        FContext.reset();
        {
            // A short-lived context writes the account, its folders and its password. The block
            // closes it before the lasting context opens the file, so that one starts with the
            // account already stored.
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
    }
    // A meeting on Wednesday, 1 July 2026, from 14:45 (local) for ten minutes.
    void BeginMeeting(const std::string& ARequired)
    {
        // Ten minutes is deliberately shorter than the thirty that suggestions are planned with,
        // so the raised length can be told from the entered one. The end is set afterwards because
        // BeginMeeting is given only a start.
        FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 1, 14, 45), ARequired, FCalendarId);
        FEditor.Fields().EndLocal = TDateTime::Encode(2026, 7, 1, 14, 55);
    }

    Infrastructure::TFakeEws* FEws = nullptr;
    // Both ids are created anew in SetUp; FCalendarId is the calendar a new meeting is opened in.
    Core::TEntityId FAccount;
    Core::TEntityId FCalendarId;
    TVelAppointmentEditor FEditor;
    int FInvitations = 0;
};

}

// Each list is trimmed and a blank one is dropped before joining, so "; " stands only between
// lists that have content: " ", " opt@x " and "" give just "opt@x".
TEST(SchedulingAttendees, TheListsJoinWithoutALeadingSeparator)
{
    EXPECT_EQ(SchedulingAttendeeText(" ", " opt@x ", ""), "opt@x");
    EXPECT_EQ(SchedulingAttendeeText("", "", " raum@x "), "raum@x");
    EXPECT_EQ(SchedulingAttendeeText("a@x", "", "raum@x"), "a@x; raum@x");
    EXPECT_EQ(SchedulingAttendeeText("a@x", "b@x", "raum@x"), "a@x; b@x; raum@x");
    EXPECT_EQ(SchedulingAttendeeText(" ", "", ""), "");
}

// Comma, semicolon, angle brackets and quotes have a meaning in an attendee list, so a name
// containing one is put in quotes. Quotes inside the name are doubled: Raum "Blau" becomes "Raum
// ""Blau""". A plain name such as Raum 4 stays unquoted.
TEST(SchedulingAttendees, ARoomNameWithASeparatorAngleOrQuoteIsQuotedAndStaysOneAttendee)
{
    const struct {
        const char* Name;
        const char* Text;
    } cases[] = {
        { "Raum 4", "Raum 4 <r@x.test>" },
        { "Raum 3, Haus A", "\"Raum 3, Haus A\" <r@x.test>" },
        { "Raum 3; Haus A", "\"Raum 3; Haus A\" <r@x.test>" },
        { "Raum <Nord>", "\"Raum <Nord>\" <r@x.test>" },
        { "Raum > 20", "\"Raum > 20\" <r@x.test>" },
        { "Raum \"Blau\"", "\"Raum \"\"Blau\"\"\" <r@x.test>" },
    };
    for (const auto& each : cases) {
        // The address is passed with blanks around it and is expected trimmed inside the angle
        // brackets.
        const std::string text = AppointmentAttendeeText(each.Name, " r@x.test ");
        EXPECT_EQ(text, each.Text) << each.Name;
        // In a list with another attendee: two addresses.
        EXPECT_EQ(Infrastructure::SplitAvailabilityAddresses("a@x.test; " + text + "; b@x.test"),
            (std::vector<std::string> { "a@x.test", "r@x.test", "b@x.test" }))
            << each.Name;
    }
}

TEST_F(SchedulingAssistantEws, AWeekOfAvailabilityReachesTheTimelineInLocalTimeAndSuggestionsApply)
{
    // The scripted times carry no zone and are read as UTC: 13:00 to 14:00 shows as 15:00 to
    // 16:00, and 07:00 to 08:30 as 09:00 to 10:30. The second entry has no subject, so its text
    // must end after the times without a trailing separator.
    Mailbox({ { "availability",
        { { "bob@example.test",
            { { { "start", "2026-07-01T13:00:00" }, { "end", "2026-07-01T14:00:00" }, { "busy", "Busy" }, { "subject", "Review" } },
                { { "start", "2026-07-02T07:00:00" }, { "end", "2026-07-02T08:30:00" }, { "busy", "Tentative" } } } } } } });
    BeginMeeting("bob@example.test");
    FEditor.SchedulingAssistant();
    EXPECT_EQ(FEditor.StatusText(), "Verfügbarkeit ist aktuell.") << FEws->Log().dump();
    EXPECT_TRUE(FEditor.SchedulingPanelVisible());
    EXPECT_TRUE(FEditor.AssistantEnabled());
    // The week from the start asked of the server, in UTC.
    const std::vector<std::string> bodies = FEws->Bodies("GetUserAvailabilityRequest");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("bob@example.test"), std::string::npos);
    // 14:45 local less two hours is 12:45 UTC, and the window ends exactly seven days later at the
    // same time.
    EXPECT_NE(bodies[0].find("2026-07-01T12:45:00"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find("2026-07-08T12:45:00"), std::string::npos) << bodies[0];
    // The timeline: from the full hour of the local start for 24 hours, the slots in local time.
    const TSchedulingTimelineState& timeline = FEditor.Timeline();
    // The timeline's fields end in Utc but hold local values here: the start 14:45 is cut to
    // 14:00, where real UTC would give 12:00. The second slot, 2 July at 09:00 local, still lies
    // before the end at 14:00.
    EXPECT_EQ(timeline.FromUtc, TDateTime::Encode(2026, 7, 1, 14, 0));
    EXPECT_EQ(timeline.ToUtc, TDateTime::Encode(2026, 7, 2, 14, 0));
    EXPECT_EQ(timeline.SelectedStartUtc, TDateTime::Encode(2026, 7, 1, 14, 45));
    EXPECT_EQ(timeline.SelectedEndUtc, TDateTime::Encode(2026, 7, 1, 14, 55));
    ASSERT_EQ(timeline.Slots.size(), 2u);
    EXPECT_EQ(timeline.Slots[0].StartUtc, TDateTime::Encode(2026, 7, 1, 15, 0));
    EXPECT_EQ(timeline.Participants, (std::vector<std::string> { "bob@example.test" }));
    EXPECT_EQ(FEditor.AvailabilityText(),
        "bob@example.test · Gebucht · 01.07.2026 15:00–16:00 · Review\nbob@example.test · Mit Vorbehalt · 02.07.2026 09:00–10:30");
    // Ten minutes are planned as thirty; at most twenty rows, the first selected.
    ASSERT_GE(FEditor.MeetingSuggestions().size(), 35u);
    // Suggestions, unlike the timeline, hold real UTC, which is why they are converted before
    // being compared with the fields below.
    for (const Domain::TMeetingSuggestion& suggestion : FEditor.MeetingSuggestions())
        EXPECT_EQ(suggestion.EndUtc.MillisecondsSince(suggestion.StartUtc), 30 * 60'000);
    // The rows are capped, while MeetingSuggestions keeps the longer list. Both share the same
    // order, so a row's index also picks its suggestion. The fatal check guards the access to
    // index 5.
    ASSERT_EQ(FEditor.SuggestionRows().size(), 20u);
    EXPECT_EQ(FEditor.SelectedSuggestionRow(), 0);
    // A copy, so the comparisons do not depend on what UseSuggestion does to the editor's list.
    // The index counts from zero, making this the sixth row.
    const Domain::TMeetingSuggestion fifth = FEditor.MeetingSuggestions()[5];
    FEditor.UseSuggestion(5);
    EXPECT_EQ(FEditor.Fields().StartLocal, Domain::UtcToLocalTime(fifth.StartUtc));
    EXPECT_EQ(FEditor.Fields().EndLocal, Domain::UtcToLocalTime(fifth.EndUtc));
    EXPECT_EQ(FEditor.StatusText(), "Der vorgeschlagene Zeitraum wurde übernommen.");
    // A row's text: local start and end, quality and required conflicts.
    const std::string& row = FEditor.SuggestionRows()[5];
    EXPECT_NE(row.find(" · " + std::to_string(fifth.Quality) + " % · "), std::string::npos) << row;
    // The timeline's selection goes into the start and end.
    FEditor.TimelineSelectionChanged(TDateTime::Encode(2026, 7, 1, 17, 30), TDateTime::Encode(2026, 7, 1, 18, 0));
    EXPECT_EQ(FEditor.Fields().StartLocal, TDateTime::Encode(2026, 7, 1, 17, 30));
    EXPECT_EQ(FEditor.StatusText(), "Der Zeitraum aus der grafischen Terminplanung wurde übernommen.");

    // Saved to the Exchange calendar: the server sends the invitations.
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(FInvitations, 0);
}

TEST_F(SchedulingAssistantEws, NoSuggestionNoAttendeesAndServerErrors)
{
    // Longer than a day: no suggestion; its row applies nothing.
    BeginMeeting("bob@example.test");
    // From 14:45 to 15:00 the next day is 24 hours and 15 minutes, just over the limit of a day.
    FEditor.Fields().EndLocal = TDateTime::Encode(2026, 7, 2, 15, 0);
    FEditor.SchedulingAssistant();
    ASSERT_EQ(FEditor.SuggestionRows(), (std::vector<std::string> { "Kein konfliktarmer Termin gefunden." }));
    EXPECT_EQ(FEditor.AvailabilityText(), "Im ausgewählten Zeitraum wurden keine Konflikte gemeldet.");
    const TAppointmentFields before = FEditor.Fields();
    // Row 0 is only the message text and has no suggestion behind it, so choosing it must leave
    // start and end alone.
    FEditor.UseSuggestion(0);
    EXPECT_EQ(FEditor.Fields().StartLocal, before.StartLocal);
    EXPECT_EQ(FEditor.Fields().EndLocal, before.EndLocal);

    // No attendees: nothing is asked.
    const size_t asked = FEws->Requests("GetUserAvailabilityRequest").size();
    BeginMeeting(" ");
    FEditor.SchedulingAssistant();
    EXPECT_EQ(FEditor.StatusText(), "Bitte zuerst Teilnehmer eintragen.");
    EXPECT_EQ(FEws->Requests("GetUserAvailabilityRequest").size(), asked);

    // The server fails: its words in the text area and the status, the command enabled.
    FEws->Control("/__queue", { { "operation", "GetUserAvailabilityRequest" }, { "status", 500 }, { "body", "kaputt" } });
    // The previous meeting had blank attendees and would stop before any request, so a meeting
    // with an attendee is needed to reach the scripted failure.
    BeginMeeting("bob@example.test");
    FEditor.SchedulingAssistant();
    EXPECT_TRUE(FEditor.StatusIsError());
    EXPECT_FALSE(FEditor.StatusText().empty());
    EXPECT_EQ(FEditor.AvailabilityText(), FEditor.StatusText());
    EXPECT_TRUE(FEditor.AssistantEnabled());

    FEws->Control("/__queue", { { "operation", "GetRoomLists" }, { "status", 500 }, { "body", "kaputt" } });
    FEditor.FindRoom();
    EXPECT_TRUE(FEditor.StatusIsError());
    EXPECT_TRUE(FEditor.FindRoomEnabled());
}

TEST_F(SchedulingAssistantEws, RoomsFillTheChoiceAndANameWithACommaStaysOneAttendee)
{
    Mailbox({ { "roomLists",
        { { { "name", "Haus A" }, { "email", "haus-a@example.test" },
            { "rooms", { { { "name", "Raum 3, Haus A" }, { "email", "r3@example.test" } }, { { "name", "Raum 4" }, { "email", "r4@example.test" } } } } } } } });
    BeginMeeting("bob@example.test");
    // A search also selects and applies its first room: the location takes the plain name, while
    // the resource attendees take the quoted form with the address.
    FEditor.FindRoom();
    ASSERT_EQ(FEditor.RoomRows(), (std::vector<std::string> { "Raum 3, Haus A", "Raum 4" })) << FEws->Log().dump();
    EXPECT_EQ(FEditor.SelectedRoom(), 0);
    EXPECT_EQ(FEditor.Fields().Location, "Raum 3, Haus A");
    EXPECT_EQ(FEditor.Fields().ResourceAttendees, "\"Raum 3, Haus A\" <r3@example.test>");
    EXPECT_EQ(FEditor.StatusText(), "Raum 3, Haus A");
    EXPECT_EQ(Infrastructure::SplitAvailabilityAddresses(FEditor.Fields().ResourceAttendees),
        (std::vector<std::string> { "r3@example.test" }));
    // Chosen again: not added twice; another room is added and takes the location.
    FEditor.Fields().Location = "anderswo";
    FEditor.RoomChosen(0);
    EXPECT_EQ(FEditor.Fields().Location, "Raum 3, Haus A");
    EXPECT_EQ(FEditor.Fields().ResourceAttendees, "\"Raum 3, Haus A\" <r3@example.test>");
    // Choosing another room appends it; the earlier one stays in the resource attendees, and only
    // the location is replaced.
    FEditor.RoomChosen(1);
    EXPECT_EQ(FEditor.Fields().ResourceAttendees, "\"Raum 3, Haus A\" <r3@example.test>; Raum 4 <r4@example.test>");
    EXPECT_EQ(Infrastructure::SplitAvailabilityAddresses(FEditor.Fields().ResourceAttendees),
        (std::vector<std::string> { "r3@example.test", "r4@example.test" }));
    // A second search replaces the choice and applies its first room.
    Mailbox({ { "roomLists",
        { { { "name", "Haus B" }, { "email", "haus-b@example.test" }, { "rooms", { { { "name", "Saal" }, { "email", "saal@example.test" } } } } } } } });
    FEditor.FindRoom();
    EXPECT_EQ(FEditor.RoomRows(), (std::vector<std::string> { "Saal" }));
    EXPECT_EQ(FEditor.Fields().Location, "Saal");
    // No room at all.
    Mailbox({ { "roomLists", nlohmann::json::array() } });
    FEditor.FindRoom();
    EXPECT_EQ(FEditor.StatusText(), "Der Server hat keine Räume gemeldet.");
}

TEST_F(SchedulingAssistantEws, ResponsesFillTheTrackingList)
{
    // One item with an accepted and an unanswered attendee, and one with no attendees at all, so
    // both the filled and the empty answer of the server are covered.
    Mailbox({ { "pim",
        { { { "id", "meet-1" }, { "folder", "calendar-id" }, { "kind", "CalendarItem" },
              { "xml", "<t:Subject>Planung</t:Subject><t:RequiredAttendees><t:Attendee><t:Mailbox><t:Name>Bob</t:Name>"
                       "<t:EmailAddress>bob@example.test</t:EmailAddress></t:Mailbox><t:ResponseType>Accept</t:ResponseType>"
                       "</t:Attendee><t:Attendee><t:Mailbox><t:Name>Eva</t:Name><t:EmailAddress>eva@example.test</t:EmailAddress>"
                       "</t:Mailbox><t:ResponseType>NoResponseReceived</t:ResponseType></t:Attendee></t:RequiredAttendees>" } },
            { { "id", "meet-2" }, { "folder", "calendar-id" }, { "kind", "CalendarItem" }, { "xml", "<t:Subject>Leer</t:Subject>" } } } } });
    BeginMeeting("bob@example.test");
    FEditor.RefreshTracking();
    // A new meeting has no server identifier yet, so the list shows a hint. This differs from the
    // text for an item the server knows but has no responses for.
    EXPECT_EQ(FEditor.TrackingRows(), (std::vector<std::string> { "Antwortstatus ist nach dem ersten Senden verfügbar." }));
    // Sent: stored with the server's identifier.
    Domain::TAppointment sent = FEditor.Appointment();
    sent.ServerId = "meet-1";
    sent.Subject = "Planung";
    FContext->FCalendarRepository->SaveSynchronizedAppointment(sent);
    FEditor.BeginEdit(sent);
    FEditor.RefreshTracking();
    EXPECT_EQ(FEditor.TrackingRows(),
        (std::vector<std::string> { "Bob <bob@example.test> — Zugesagt", "Eva <eva@example.test> — Keine Antwort" })) << FEws->Log().dump();
    EXPECT_EQ(FEditor.StatusText(), "Teilnehmerantworten wurden aktualisiert.");
    // Only this copy changes; the store still holds meet-1. The result therefore shows that
    // tracking follows the appointment given to BeginEdit.
    sent.ServerId = "meet-2";
    FEditor.BeginEdit(sent);
    FEditor.RefreshTracking();
    EXPECT_EQ(FEditor.TrackingRows(), (std::vector<std::string> { "Der Server meldet noch keine Antworten." }));
    // An unknown item: the server's error as a row and in the status.
    sent.ServerId = "meet-unbekannt";
    FEditor.BeginEdit(sent);
    FEditor.RefreshTracking();
    ASSERT_EQ(FEditor.TrackingRows().size(), 1u);
    EXPECT_EQ(FEditor.TrackingRows()[0], FEditor.StatusText());
    EXPECT_TRUE(FEditor.StatusIsError());
}
