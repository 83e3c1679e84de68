// The Microsoft 365 road of the appointment, automatic-reply, directory and
// meeting-response services against the fake Graph, through this layer's provider
// clients, with the access token from the vault; and the meeting answer of the Graph
// client on its own.

#include "../Graph/GraphTestSupport.h"

#include "../Pim/PimTestStore.h"
#include "ProviderTestAccount.h"
#include "../../Application/Mocks/MockCalendarRepository.h"
#include "../../Application/Mocks/MockMailRepository.h"
#include "Application/Appointments/AppointmentService.h"
#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Directory/DirectoryService.h"
#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Graph/GraphMeetingResponses.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

const std::string GraphAccountId = "6d1f3a9e-0000-4000-8000-0000000000a1";
const std::string GraphCalendarId = "6d1f3a9e-0000-4000-8000-0000000000c1";
// The repository knows the request by this local id, while Graph knows it as "msg-1". The read
// mark is therefore expected under this id, and the look-up path below carries the server's one.
const std::string GraphMessageId = "6d1f3a9e-0000-4000-8000-0000000000b1";

const char* const MessagePath = "/v1.0/me/messages/msg-1";

// Scripts the GET that leads from a request message to its calendar event. A null AEvent leaves
// the "event" key out altogether, which plays a message with no linked event. The query holds just
// the start of the expand clause, so the selected fields are not pinned here; the first test
// checks the full target.
json EventLookup(const json& AEvent)
{
    json answer = {{"id", "msg-1"}, {"meetingMessageType", "meetingRequest"}};
    if (!AEvent.is_null())
        answer["event"] = AEvent;
    // json::array forces an array around the single step; a bare brace list could be read as an
    // object when its elements look like key/value pairs.
    return json::array({{{"path", MessagePath}, {"query", "$expand=microsoft.graph.eventMessage/event"}, {"json", answer}}});
}

// One Microsoft 365 account whose token "tok-365" lies in the vault.
class ProviderGraphTest : public Testing::GraphFakeTest, protected Testing::TProviderTestAccount {
protected:
    // The account mock reads Account and Settings at the time of each call, through a captured
    // this, so SetUp can still replace Settings after this constructor has run.
    ProviderGraphTest()
        : TProviderTestAccount(GraphAccountId, "office365", "anna@contoso.test")
    {
    }
    void SetUp() override
    {
        // The base SetUp can skip the test, but its return ends just that function. The flag has
        // to be asked here, or the vault would be filled for a test that does not run.
        Testing::GraphFakeTest::SetUp();
        if (IsSkipped())
            return;
        // The returned record replaces the constructor's Settings as a whole, its AccountId
        // included, so the id is set again on the next line.
        Settings = Testing::StoreGraphToken(Vault, "anna-token", "tok-365");
        Settings.AccountId = GraphAccountId;
    }

    Domain::TMailMessage Request() const { return MeetingRequest(GraphMessageId, "msg-1"); }

    const Core::TDateTime Start = Core::TDateTime::Encode(2024, 9, 2, 14);
};

// Follows one answer down to the wire: the account's settings lead to the token, the GET finds the
// event behind the message, and the POST goes to that event's accept action, not to the message.
// The 202 with its empty body has to count as success, since the read mark is expected as well.
TEST_F(ProviderGraphTest, AnswerGoesToTheLinkedEventAndTheRequestIsRead)
{
    Script(EventLookup({{"id", "evt-1"}, {"allowNewTimeProposals", true}}));
    Script(R"([{"method": "POST", "path": "/v1.0/me/events/evt-1/accept", "status": 202, "body": ""}])");
    // StrictMock makes every call without an expectation a failure, so the answer may touch
    // nothing in the mail store but the read state, and that once.
    auto mails = std::make_shared<::testing::StrictMock<Application::Testing::MockMailRepository>>();
    EXPECT_CALL(*mails, SetReadState(GraphMessageId, true));
    Application::TMeetingResponseService service(Accounts, Vault, mails, Clients);
    // The proposal runs from 14:00 for 90 minutes and so ends at 15:30 in the body below. The
    // blanks around the comment are cut off: " Passt " is sent as "Passt".
    service.Respond(Request(), Domain::mrkAccept, Start, Start.AddMinutes(90), " Passt ");

    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["target"], "/v1.0/me/messages/msg-1?$select=id,meetingMessageType&$expand=microsoft.graph.eventMessage/"
                                 "event($select=id,allowNewTimeProposals)");
    EXPECT_EQ(sent[1]["headers"]["authorization"], "Bearer tok-365");
    // The proposal travels with whichever action was chosen.
    EXPECT_EQ(sent[1]["body"], R"({"comment":"Passt","sendResponse":true,"proposedNewTime":{"start":{"dateTime":"2024-09-02T14:00:00",)"
                               R"("timeZone":"UTC"},"end":{"dateTime":"2024-09-02T15:30:00","timeZone":"UTC"}}})");
}

// A false allowNewTimeProposals blocks the proposed time, not the answer itself: the tentative
// answer with a time fails, and the decline without one goes through.
TEST_F(ProviderGraphTest, ProposalRefusedByTheOrganizerSendsNoAnswer)
{
    Script(EventLookup({{"id", "evt-1"}, {"allowNewTimeProposals", false}}));
    Script(R"([{"method": "POST", "path": "/v1.0/me/events/evt-1/decline", "status": 202, "body": ""}])");
    // No expectation is set during the first half, so marking the message as read after the
    // refusal would fail the test too.
    auto mails = std::make_shared<::testing::StrictMock<Application::Testing::MockMailRepository>>();
    Application::TMeetingResponseService service(Accounts, Vault, mails, Clients);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>(
                  [&] { service.Respond(Request(), Domain::mrkTentative, Start, Start.AddHours(1), ""); }),
        "Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
    // The one request is the GET. The refusal depends on the event's flag, so it cannot come
    // earlier, and it must come before the POST.
    EXPECT_EQ(Requests().size(), 1u);

    // Without a proposal the same meeting is answered; a blank comment is sent empty.
    EXPECT_CALL(*mails, SetReadState(GraphMessageId, true));
    // Clears the request log; otherwise the GET of the first half would still stand in front and
    // index 1 below would be the second GET instead of the POST.
    FGraph->Reset();
    Script(EventLookup({{"id", "evt-1"}, {"allowNewTimeProposals", false}}));
    Script(R"([{"method": "POST", "path": "/v1.0/me/events/evt-1/decline", "status": 202, "body": ""}])");
    // Two empty times stand for "no proposal". The body then lacks the "proposedNewTime" key
    // altogether.
    service.Respond(Request(), Domain::mrkDecline, {}, {}, "   ");
    EXPECT_EQ(Requests()[1]["body"], R"({"comment":"","sendResponse":true})");
}

// Calls RespondToMeetingRequest directly, so account, vault and read mark play no part. Each
// failing case after the first scripts a look-up but no POST, and the last case shows that the
// same client still answers after all those errors.
TEST_F(ProviderGraphTest, MeetingAnswerChecksOfTheGraphClient)
{
    TMicrosoftGraphClient client("tok", "");
    // Two blanks count as a missing id, and the check comes before any request.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { RespondToMeetingRequest(client, "  ", Domain::mrkAccept, {}, {}, ""); }),
        "Die Microsoft-365-Besprechungskennung fehlt.");
    EXPECT_TRUE(Requests().empty());

    // A message without an event; without "allowNewTimeProposals" proposals are allowed.
    Script(EventLookup(nullptr));
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { RespondToMeetingRequest(client, "msg-1", Domain::mrkAccept, {}, {}, ""); }),
        "Die Besprechungsanfrage enthält keinen zugeordneten Kalendertermin.");
    // Valid JSON of the wrong shape: an array in place of the message object is a conversion
    // error, kept apart from the missing event above.
    Script(json::array({{{"path", MessagePath}, {"body", "[]"}}}));
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { RespondToMeetingRequest(client, "msg-1", Domain::mrkAccept, {}, {}, ""); }),
        "Microsoft Graph lieferte keine Besprechungsdaten.");
    // Start and end are equal, so the proposed period has no length; that is refused, not sent as
    // an empty meeting time.
    Script(EventLookup({{"id", "evt-1"}}));
    EXPECT_EQ(ErrorOf<Core::EArgumentException>(
                  [&] { RespondToMeetingRequest(client, "msg-1", Domain::mrkAccept, Start, Start, ""); }),
        "Der vorgeschlagene Zeitraum ist ungültig.");
    // The cast makes a kind outside the enumeration. It must end in an error and not fall through
    // to one of the three actions.
    Script(EventLookup({{"id", "evt-1"}}));
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>(
                  [&] { RespondToMeetingRequest(client, "msg-1", static_cast<Domain::TMeetingResponseKind>(7), {}, {}, ""); }),
        "AResponse");
    Script(EventLookup({{"id", "evt-1"}}));
    Script(R"([{"method": "POST", "path": "/v1.0/me/events/evt-1/tentativelyAccept", "status": 202, "body": ""}])");
    RespondToMeetingRequest(client, "msg-1", Domain::mrkTentative, Start, Start.AddHours(1), "");
    json sent = Requests();
    EXPECT_EQ(sent.back()["path"], "/v1.0/me/events/evt-1/tentativelyAccept");
    // i + 1 < size() leaves out the last request, the POST, and does not wrap round on an empty
    // list as size() - 1 would. With every scripted look-up used, five GETs stand before it.
    for (size_t i = 0; i + 1 < sent.size(); ++i)
        EXPECT_EQ(sent[i]["method"], "GET") << "nothing but the look-up before a failed check";
}

TEST_F(ProviderGraphTest, AvailabilityAndRoomsOfAMicrosoft365Calendar)
{
    // nlohmann reads a brace list as an object when each element is a pair led by a string, and as
    // an array otherwise. The extra braces after "value" and "scheduleItems" thus make arrays
    // holding one object each.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/calendar/getSchedule"},
                            {"json", {{"value", {{{"scheduleId", "bob@contoso.test"},
                                                    {"scheduleItems", {{{"status", "busy"},
                                                                          {"start", {{"dateTime", "2024-09-02T09:00:00"}, {"timeZone", "UTC"}}},
                                                                          {"end", {{"dateTime", "2024-09-02T10:00:00"}, {"timeZone", "UTC"}}}}}}}}}}}},
        {{"path", "/v1.0/places/microsoft.graph.room"},
            {"json", {{"value", {{{"id", "r1"}, {"displayName", "Raum 1"}, {"emailAddress", "raum1@contoso.test"}, {"capacity", 8}}}}}}}}));
    auto calendar = std::make_shared<NiceMock<Application::Testing::MockCalendarRepository>>();
    // The service is given a calendar, not an account; this mapping leads it to the account and
    // from there to the provider and token.
    ON_CALL(*calendar, GetAccountIdForCalendar(GraphCalendarId)).WillByDefault(Return(GraphAccountId));
    Application::TAppointmentService service(Accounts, Vault, calendar, Clients);

    // The attendee is passed as a mail header would show it. Just the part in angle brackets may
    // reach Graph, as the check of "schedules" below proves.
    auto slots = service.GetAvailability(GraphCalendarId, "Bob <bob@contoso.test>", Core::TDateTime::Encode(2024, 9, 2),
        Core::TDateTime::Encode(2024, 9, 3));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].Address, "bob@contoso.test");
    EXPECT_EQ(slots[0].StartUtc, Core::TDateTime::Encode(2024, 9, 2, 9));
    EXPECT_EQ(slots[0].State, Domain::avsBusy);
    auto rooms = service.GetRooms(GraphCalendarId);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].EmailAddress, "raum1@contoso.test");
    EXPECT_EQ(rooms[0].Capacity, 8);
    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(std::string(sent[0]["body"]))["schedules"], json::array({"bob@contoso.test"}));
    EXPECT_EQ(sent[1]["headers"]["authorization"], "Bearer tok-365");
}

// Reading and writing use different paths: the GET asks for the setting itself, while the PATCH
// goes to the parent mailboxSettings and wraps the setting in its own key.
TEST_F(ProviderGraphTest, AutomaticRepliesRoundTrip)
{
    Script(R"([{"path": "/v1.0/me/mailboxSettings/automaticRepliesSetting",
                "body": "{\"status\":\"alwaysEnabled\",\"externalAudience\":\"all\",\"internalReplyMessage\":\"Bin weg\"}"},
               {"method": "PATCH", "path": "/v1.0/me/mailboxSettings", "body": "{}"}])");
    Application::TAutomaticReplyService service(Accounts, Vault, Clients);
    Domain::TAutomaticReplySettings settings = service.Load(GraphAccountId);
    EXPECT_TRUE(settings.Enabled);
    EXPECT_EQ(settings.InternalMessage, "Bin weg");
    // Enabled is still true from the load. Adding the schedule turns the status from
    // "alwaysEnabled" into "scheduled", and the end date goes out as midnight,
    // 2025-01-06T00:00:00.
    settings.Scheduled = true;
    settings.StartUtc = Core::TDateTime::Encode(2024, 12, 23);
    settings.EndUtc = Core::TDateTime::Encode(2025, 1, 6);
    service.Save(GraphAccountId, settings);
    json body = json::parse(std::string(Requests()[1]["body"]));
    EXPECT_EQ(body["automaticRepliesSetting"]["status"], "scheduled");
    EXPECT_EQ(body["automaticRepliesSetting"]["scheduledEndDateTime"]["dateTime"], "2025-01-06T00:00:00");
}

// Uses SQLite repositories in place of the account mock, because the cache has to survive from one
// search to the next. The store is declared first, so it outlives the repositories that share its
// connection.
TEST_F(ProviderGraphTest, DirectorySearchFillsTheOfflineCacheAndARefreshReplacesIt)
{
    PimTesting::TPimTestStore store;
    auto accounts = TSqliteAccountRepository::Create(store.ConnectionPtr());
    accounts->SaveAccount(Account, Settings);
    auto features = TSqliteOutlookFeatureRepository::Create(store.ConnectionPtr());
    Application::TDirectoryService service(accounts, Vault, features, Clients, CreateOutlookDirectoryBridge());

    // %27 is the URL-encoded apostrophe around the search text. The second user has no "mail",
    // just a userPrincipalName, and must still count as a hit.
    Script(json::array({{{"path", "/v1.0/users"}, {"query", "startswith(displayName,%27ann%27)"},
        {"json", {{"value", {{{"id", "u1"}, {"displayName", "Anna Berg"}, {"mail", "anna.berg@contoso.test"}},
                                {{"id", "u2"}, {"displayName", "Annika"}, {"userPrincipalName", "annika@contoso.test"}}}}}}}}));
    std::vector<Domain::TContact> found = service.Search("ann");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(service.LastSearchOnlineCount(), 2);
    EXPECT_FALSE(service.LastSearchUsedOfflineCache());

    // Working offline the cache answers alone.
    features->SetWorkOffline(true);
    // "anna" matches "Anna Berg" but not "Annika", so one of the two earlier hits comes back. The
    // request count stays at 1, which shows that the cache answered.
    found = service.Search("anna");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Email1, "anna.berg@contoso.test");
    EXPECT_TRUE(found[0].IsReadOnly);
    EXPECT_TRUE(service.LastSearchUsedOfflineCache());
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { service.RefreshOfflineDirectory(); }),
        "Work Offline is active. The directory snapshot cannot be refreshed.");

    features->SetWorkOffline(false);
    // The refresh reads a page of the directory without a search text. Its answer holds neither of
    // the users cached before, so the single entry browsed below proves that the snapshot was
    // replaced and not merged.
    Script(json::array({{{"path", "/v1.0/users"}, {"query", "$top=999"},
        {"json", {{"value", {{{"id", "u3"}, {"displayName", "Carla"}, {"mail", "carla@contoso.test"}, {"jobTitle", "Einkauf"}}}}}}}}));
    Domain::TDirectoryRefreshResult result = service.RefreshOfflineDirectory();
    EXPECT_EQ(result.AccountCount, 1);
    EXPECT_EQ(result.EntryCount, 1);
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.GraphUsed);
    std::vector<Domain::TContact> cached = service.BrowseOfflineDirectory();
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].Email1, "carla@contoso.test");
    EXPECT_EQ(cached[0].JobTitle, "Einkauf");
}

}
}
