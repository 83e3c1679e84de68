// The Exchange road of the appointment, automatic-reply, directory and meeting-response
// services against the scripted EWS server, through this layer's provider clients with a
// password account (Basic sign-in); and the meeting answer of the Exchange client.

#include "../Ews/FakeEws.h"

#include "ProviderTestAccount.h"
#include "../../Application/Mocks/MockCalendarRepository.h"
#include "../../Application/Mocks/MockMailRepository.h"
#include "Application/Appointments/AppointmentService.h"
#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Directory/DirectoryService.h"
#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using ::testing::_;
using ::testing::HasSubstr;
using ::testing::NiceMock;
using ::testing::Not;
using ::testing::Return;

// These ids link the parts of a test: the fixture's account carries AccountId, the calendar mock
// maps CalendarId to it, and MessageId is the mail that must be marked as read after an answer.
const std::string AccountId = "6d1f3a9e-0000-4000-8000-0000000000e1";
const std::string CalendarId = "6d1f3a9e-0000-4000-8000-0000000000c2";
const std::string MessageId = "6d1f3a9e-0000-4000-8000-0000000000b2";

const char* const M = "http://schemas.microsoft.com/exchange/services/2006/messages";
const char* const T = "http://schemas.microsoft.com/exchange/services/2006/types";

// ABody is inserted unescaped and the envelope declares just the prefix s, so the caller passes
// well-formed XML that declares its own m and t prefixes.
std::string Envelope(const std::string& ABody)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + ABody
        + "</s:Body></s:Envelope>";
}

// The request item with the response objects its organizer allows.
std::string RequestItem(const std::string& AResponseObjects)
{
    // The explicit std::string is needed because a literal and the pointer M cannot be added.
    // AResponseObjects lands inside an element that already declares t, so callers can pass bare
    // elements such as <t:AcceptItem />.
    return Envelope(std::string("<m:GetItemResponse xmlns:m=\"") + M + "\" xmlns:t=\"" + T
        + "\"><m:ResponseMessages><m:GetItemResponseMessage ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
          "<m:Items><t:MeetingRequest><t:ItemId Id=\"req-1\" ChangeKey=\"ck\" /><t:ResponseObjects>"
        + AResponseObjects + "</t:ResponseObjects></t:MeetingRequest></m:Items></m:GetItemResponseMessage></m:ResponseMessages></m:GetItemResponse>");
}

std::string CreatedAnswer()
{
    return Envelope(std::string("<m:CreateItemResponse xmlns:m=\"") + M + "\"><m:ResponseMessages><m:CreateItemResponseMessage "
                                                                      "ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode>"
                                                                      "</m:CreateItemResponseMessage></m:ResponseMessages></m:CreateItemResponse>");
}

// A fresh store file with the current schema (the peer helpers bring their own folder
// class, so the repository tests' store helper is not used here).
struct TStore {
    TStore()
    {
        TSqliteOpenOptions options;
        options.Create = true;
        Connection.Open(Folder.File("store.db"), options);
        Connection.Execute("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;");
        UpgradeSchema(Connection);
    }
    // Folder must stay declared before Connection: members are destroyed in reverse order, so the
    // connection goes before the folder that holds its database file.
    Testing::TTempFolder Folder;
    TSqliteConnection Connection;
};

// Accounts, Vault, Clients, Account and Settings come from the inherited test account. The EWS
// server is shared between tests, so SetUp must bring it back to a known state before anything is
// scripted.
class ProviderExchangeTest : public ::testing::Test, protected Testing::TProviderTestAccount {
protected:
    ProviderExchangeTest()
        : TProviderTestAccount(AccountId, "exchange", "anna@example.test")
    {
    }
    void SetUp() override
    {
        Fake = &SharedFakeEws();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(Fake->Started);
        SetTlsProgramFolder(Fake->Folder.Path());
        // The reset comes before the configuration so that the sign-in data is applied to a clean
        // server and nothing from an earlier test counts in this one's log.
        Fake->Control("/__reset");
        Fake->Control("/__config", {{"auth", "basic"}, {"user", "anna@example.test"}, {"password", "ews-geheim"}});
        Settings.IncomingHost = Fake->Url();
        // The key ties the settings to the vault entry stored next. That entry must equal the
        // password given to the server above, or Basic sign-in is refused.
        Settings.CredentialKey = "ews-key";
        Vault->StoreSecret("ews-key", "ews-geheim");
    }
    void TearDown() override
    {
        // Both settings are made through free functions and outlive the fixture object. Clearing
        // them here keeps the redirect of the autodiscover test from reaching later tests.
        SetTlsProgramFolder({});
        SetHttpConnectTo({});
    }
    // The reply is stored under an operation name, so it has to be queued before the call that
    // triggers that operation.
    void Queue(const std::string& AOperation, const std::string& ABody)
    {
        Fake->Control("/__queue", {{"operation", AOperation}, {"body", ABody}});
    }
    // Returns copies of the logged requests whose operation name matches exactly, in log order.
    // The counts are cumulative within a test: a later check still sees the requests of earlier
    // calls.
    std::vector<json> Requests(const std::string& AOperation)
    {
        std::vector<json> found;
        for (const json& entry : Fake->Log())
            if (entry["operation"] == AOperation)
                found.push_back(entry);
        return found;
    }
    // The item id req-1 matches the one in RequestItem and must come back as ReferenceItemId in
    // the answer.
    Domain::TMailMessage Request() const { return MeetingRequest(MessageId, "req-1"); }

    TFakeEws* Fake = nullptr;
    const Core::TDateTime Start = Core::TDateTime::Encode(2024, 9, 2, 14);
};

TEST_F(ProviderExchangeTest, ProposalIsCheckedAgainstTheRequestThenSentInSchemaOrder)
{
    Queue("GetItem", RequestItem("<t:AcceptItem /><t:TentativelyAcceptItem /><t:DeclineItem /><t:ProposeNewTime />"));
    Queue("CreateItem", CreatedAnswer());
    // A strict mock fails on any call without an expectation, so marking the mail as read is the
    // one repository call the service may make here.
    auto mails = std::make_shared<::testing::StrictMock<Application::Testing::MockMailRepository>>();
    EXPECT_CALL(*mails, SetReadState(MessageId, true));
    Application::TMeetingResponseService service(Accounts, Vault, mails, Clients);
    // The blanks around the comment and its ampersand are deliberate: the request must carry the
    // trimmed text with & written as &amp;.
    service.Respond(Request(), Domain::mrkTentative, Start, Start.AddHours(1), " Lieber später & kürzer ");

    std::vector<json> lookups = Requests("GetItem");
    ASSERT_EQ(lookups.size(), 1u);
    // The look-up has to ask for the response objects explicitly, because they show whether the
    // organizer accepts a new time.
    EXPECT_THAT(std::string(lookups[0]["body"]), HasSubstr("<t:FieldURI FieldURI=\"item:ResponseObjects\" />"));
    std::vector<json> created = Requests("CreateItem");
    ASSERT_EQ(created.size(), 1u);
    const std::string body = created[0]["body"];
    // One unbroken substring pins the order as well as the content: body, reference, start, end.
    // The 14:00 start appears as 14:00Z, without an offset, and one hour later gives 15:00Z.
    EXPECT_THAT(body, HasSubstr("<m:CreateItem MessageDisposition=\"SendAndSaveCopy\"><m:Items><t:TentativelyAcceptItem>"
                                "<t:Body BodyType=\"Text\">Lieber später &amp; kürzer</t:Body><t:ReferenceItemId Id=\"req-1\" />"
                                "<t:ProposedStart>2024-09-02T14:00:00.000Z</t:ProposedStart>"
                                "<t:ProposedEnd>2024-09-02T15:00:00.000Z</t:ProposedEnd></t:TentativelyAcceptItem></m:Items>"));
}

TEST_F(ProviderExchangeTest, OrganizerWithoutProposalsGetsNoAnswerAndTheRequestStaysUnread)
{
    // Accepting is allowed here but ProposeNewTime is absent, so it is the proposed time that
    // causes the refusal, not the kind of answer.
    Queue("GetItem", RequestItem("<t:AcceptItem /><t:DeclineItem />"));
    auto mails = std::make_shared<::testing::StrictMock<Application::Testing::MockMailRepository>>();
    Application::TMeetingResponseService service(Accounts, Vault, mails, Clients);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { service.Respond(Request(), Domain::mrkAccept, Start, Start.AddHours(1), ""); }),
        "Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
    // The refusal has to come between the look-up and the sending: one GetItem is logged, but no
    // CreateItem.
    EXPECT_TRUE(Requests("CreateItem").empty());

    // Without a proposal there is no look-up, and no body without a comment.
    Queue("CreateItem", CreatedAnswer());
    // Set only after the refused answer, so that marking the mail as read during that first call
    // would have failed the strict mock.
    EXPECT_CALL(*mails, SetReadState(MessageId, true));
    // Empty times mean no proposal, and a comment of blanks counts as none after trimming.
    service.Respond(Request(), Domain::mrkDecline, {}, {}, "  ");
    std::vector<json> created = Requests("CreateItem");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_THAT(std::string(created[0]["body"]), HasSubstr("<m:Items><t:DeclineItem><t:ReferenceItemId Id=\"req-1\" /></t:DeclineItem></m:Items>"));
    // The single look-up is the one from the refused proposal above; declining added none.
    EXPECT_EQ(Requests("GetItem").size(), 1u);
}

TEST_F(ProviderExchangeTest, MeetingAnswerChecksOfTheExchangeClient)
{
    // The client is used directly, without service or vault, so its own argument checks are what
    // is tested.
    TExchangeEwsClient client("anna@example.test", "anna@example.test", "ews-geheim");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>(
                  [&] { client.RespondToMeeting(Fake->Url(), " ", Domain::mrkAccept, {}, {}, ""); }),
        "Die Exchange-Besprechungskennung fehlt.");
    // The value 9 is cast in to get past the type system; the client must reject an unknown kind
    // and name the parameter.
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] {
        client.RespondToMeeting(Fake->Url(), "req-1", static_cast<Domain::TMeetingResponseKind>(9), {}, {}, "");
    }),
        "AResponse");
    // Start equals end, so a period of zero length is already invalid.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>(
                  [&] { client.RespondToMeeting(Fake->Url(), "req-1", Domain::mrkAccept, Start, Start, ""); }),
        "Der vorgeschlagene Zeitraum ist ungültig.");
    // An empty log shows that all three checks fail before any request leaves the client.
    EXPECT_TRUE(Fake->Log().empty());
    // A refusal of the server names the operation.
    Queue("CreateItem",
        Envelope(std::string("<m:CreateItemResponse xmlns:m=\"") + M + "\"><m:ResponseMessages><m:CreateItemResponseMessage "
                                                                       "ResponseClass=\"Error\"><m:MessageText>Nicht gefunden</m:MessageText>"
                                                                       "<m:ResponseCode>ErrorItemNotFound</m:ResponseCode>"
                                                                       "</m:CreateItemResponseMessage></m:ResponseMessages></m:CreateItemResponse>"));
    const std::string error = ErrorOf<Core::EInvalidOperation>(
        [&] { client.RespondToMeeting(Fake->Url(), "req-1", Domain::mrkAccept, {}, {}, ""); });
    EXPECT_THAT(error, HasSubstr("Auf Besprechung antworten"));
    EXPECT_THAT(error, HasSubstr("ErrorItemNotFound"));
}

TEST_F(ProviderExchangeTest, AutomaticRepliesRoundTripWithTheVaultsPassword)
{
    Fake->Control("/__mailbox", {{"folders", json::array()}, {"messages", json::array()},
                                    {"oof", "<t:OofState>Disabled</t:OofState><t:ExternalAudience>All</t:ExternalAudience>"}});
    Application::TAutomaticReplyService service(Accounts, Vault, Clients);
    // The server's All arrives as the lower-case all in the settings.
    Domain::TAutomaticReplySettings settings = service.Load(AccountId);
    EXPECT_FALSE(settings.Enabled);
    EXPECT_EQ(settings.ExternalAudience, "all");
    settings.Enabled = true;
    settings.InternalMessage = "Bin im Urlaub";
    service.Save(AccountId, settings);
    // The whole structure is compared, so the fields left untouched, such as the external
    // audience, must survive the save too.
    EXPECT_EQ(service.Load(AccountId), settings);
    EXPECT_EQ(Requests("SetUserOofSettingsRequest").size(), 1u);

    // A wrong password is the server's refusal.
    Vault->StoreSecret("ews-key", "falsch");
    // The same service object is used again, so the failure also shows that the password is read
    // from the vault anew instead of being kept from the first load.
    EXPECT_THROW(service.Load(AccountId), Core::Exception);
}

TEST_F(ProviderExchangeTest, AvailabilityAndRoomsWithAnAutodiscoveredAddress)
{
    // The first Protocol entry has no EwsUrl, so the client must go on to the second to find the
    // address.
    Fake->Control("/__mailbox",
        {{"folders", json::array()}, {"messages", json::array()},
            {"autodiscover", "<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>"
                             "<Response><Account><Protocol><Type>EXCH</Type></Protocol><Protocol><EwsUrl>"
                    + Fake->Url() + "</EwsUrl></Protocol></Account></Response></Autodiscover>"},
            {"availability", {{"bob@example.test", {{{"start", "2024-09-02T08:00:00"}, {"end", "2024-09-02T09:00:00"}, {"busy", "Tentative"}}}}}},
            {"roomLists", {{{"name", "Haus A"}, {"email", "haus-a@example.test"}, {"rooms", {{{"name", "Raum 1"}, {"email", "raum1@example.test"}}}}}}}});
    // The entry has the form host:port:target host:target port. It sends connections for the
    // autodiscover host of the mail domain, port 443, to the local server's port.
    SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
    // Replaces the direct server address from SetUp with a plain host name, so that the address
    // has to come from autodiscovery.
    Settings.IncomingHost = "exchange.example.test";
    auto calendar = std::make_shared<NiceMock<Application::Testing::MockCalendarRepository>>();
    ON_CALL(*calendar, GetAccountIdForCalendar(CalendarId)).WillByDefault(Return(AccountId));
    Application::TAppointmentService service(Accounts, Vault, calendar, Clients);

    // The range runs from midnight to midnight of the next day and holds the one scripted slot
    // from 08:00 to 09:00.
    auto slots = service.GetAvailability(CalendarId, "bob@example.test", Core::TDateTime::Encode(2024, 9, 2),
        Core::TDateTime::Encode(2024, 9, 3));
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].State, Domain::avsTentative);
    auto rooms = service.GetRooms(CalendarId);
    // The result is the room inside the list, not the list Haus A itself.
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].EmailAddress, "raum1@example.test");
    EXPECT_EQ(Requests("Autodiscover").size(), 2u); // once per call
}

TEST_F(ProviderExchangeTest, DirectorySearchIsCachedAndARefreshWithoutOutlookKeepsTheCache)
{
    Fake->Control("/__mailbox", {{"folders", json::array()}, {"messages", json::array()},
                                    {"directory", {{{"name", "Bernd Beispiel"}, {"email", "bernd@example.test"}, {"jobTitle", "Vertrieb"}}}}});
    // Declared first and so destroyed last: both repositories work on a pointer to its connection.
    TStore store;
    auto accounts = TSqliteAccountRepository::Create(&store.Connection);
    // This test uses a real account repository in place of the fixture's, so the account must be
    // saved before the service can find it.
    accounts->SaveAccount(Account, Settings);
    auto features = TSqliteOutlookFeatureRepository::Create(&store.Connection);
    Application::TDirectoryService service(accounts, Vault, features, Clients, CreateOutlookDirectoryBridge());

    // This search goes to the server and also fills the cache that the steps below rely on.
    std::vector<Domain::TContact> found = service.Search("bernd");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].JobTitle, "Vertrieb");
    EXPECT_EQ(service.LastSearchErrorCount(), 0);

    Domain::TDirectoryRefreshResult result = service.RefreshOfflineDirectory();
    EXPECT_EQ(result.AccountCount, 1);
    // The one account is counted both as processed and as failed, since the provider gives no full
    // snapshot. The contact cached by the search must remain all the same.
    EXPECT_EQ(result.ErrorCount, 1);
    EXPECT_FALSE(result.OutlookOabUsed);
    EXPECT_EQ(result.FirstError, "The provider returned no complete directory snapshot.");
    std::vector<Domain::TContact> cached = service.BrowseOfflineDirectory();
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].Email1, "bernd@example.test");

    // The server failing: counted, and the cache still answers.
    Fake->Control("/__config", {{"auth", "reject"}});
    found = service.Search("bernd");
    // The count belongs to the latest search: it was 0 after the first one and is 1 now that the
    // server rejects the sign-in.
    EXPECT_EQ(service.LastSearchErrorCount(), 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(service.LastSearchUsedOfflineCache());
}

}
}
