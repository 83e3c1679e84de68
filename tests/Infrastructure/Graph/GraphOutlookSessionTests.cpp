// The Graph Outlook provider session against the fake Graph: the fixed capability list and
// refusals (no request), inbox rules with the order of deletes, changes and additions,
// meeting tracking, mail tips, OneNote pages, compliance labels, calendar renaming and the
// Focused Inbox classification.

#include "GraphTestSupport.h"

#include "Infrastructure/Graph/GraphOutlookSession.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Domain;
using nlohmann::json;

// The account id is part of the expected stable ids, as in "graph-inbox-rule:" plus this value, so
// changing how the session builds its id prefix changes the identity of rules and labels. It
// differs from Appointment, so an id built from the wrong one fails the comparison.
const std::string SessionAccount = "6d1f3a9e-0000-4000-8000-000000000031";
const std::string Appointment = "6d1f3a9e-0000-4000-8000-0000000000e1";

// Each test gets its own session, built with the token "tok". A test scripts the answers first,
// then calls the session, then compares the recorded requests, because the session can only be
// judged by what it returned and what it sent.
class GraphOutlookSessionTest : public Testing::GraphFakeTest {
protected:
    void SetUp() override
    {
        Testing::GraphFakeTest::SetUp();
        Session = std::make_shared<TGraphOutlookProviderSession>(SessionAccount, "tok");
    }
    // The records whose method is not a control request, as (method, target) texts.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> result;
        // The target holds path and query together, so one entry reads "GET
        // /v1.0/me/mailFolders/inbox/messageRules?$top=100". Tests compare the whole vector, which
        // makes an extra, missing or reordered request fail.
        for (const json& record : Requests())
            result.push_back(record["method"].get<std::string>() + " " + record["target"].get<std::string>());
        return result;
    }
    std::shared_ptr<TGraphOutlookProviderSession> Session;
};

TEST_F(GraphOutlookSessionTest, CapabilitiesAreTheFixedListWithoutARequest)
{
    // The two clock readings bracket the call, so CheckedUtc must be taken during it. Both bounds
    // are inclusive because a coarse clock may return the same value for all three readings.
    const Core::TDateTime before = Core::TDateTime::Now();
    const std::vector<TOutlookCapability> rows = Session->Capabilities();
    const Core::TDateTime after = Core::TDateTime::Now();
    // An ASSERT, since the checks further down index rows by enum value and would read past the
    // end of a shorter list. A new feature needs this count raised as well.
    ASSERT_EQ(rows.size(), 38u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Row i must describe the feature with the enum value i. This is the rule that makes
        // lookups such as rows[ofDelegates] valid, so rows may not be sorted, skipped or inserted
        // out of enum order.
        EXPECT_EQ(rows[i].Feature, static_cast<TOutlookFeature>(i));
        EXPECT_EQ(rows[i].AccountId, SessionAccount);
        EXPECT_EQ(rows[i].Provider, "microsoft-graph");
        EXPECT_GE(rows[i].CheckedUtc, before);
        EXPECT_LE(rows[i].CheckedUtc, after);
        EXPECT_NE(rows[i].Availability, fvaUnknown);
        EXPECT_NE(rows[i].Availability, fvaAccessDenied);
        EXPECT_NE(rows[i].Availability, fvaAuthenticationFailed);
    }
    EXPECT_EQ(rows[ofDelegates].Availability, fvaUnavailable);
    EXPECT_EQ(rows[ofDelegates].Detail, "No stable Microsoft Graph v1.0 operation is advertised.");
    EXPECT_EQ(rows[ofSharedResources].Availability, fvaReadOnly);
    EXPECT_EQ(rows[ofServerRules].Availability, fvaAvailable);
    EXPECT_EQ(rows[ofServerRules].Detail, "");
    EXPECT_EQ(rows[ofSnooze].Detail, "Client-side snooze with persistent local scheduling");
    EXPECT_EQ(rows[ofDataLossPrevention].Detail, "No stable Microsoft Graph v1.0 end-user operation is implemented.");
    EXPECT_EQ(rows[ofComplianceAdministration].Availability, fvaReadOnly);
    EXPECT_EQ(rows[ofRoamingPreferences].Availability, fvaUnavailable);
    EXPECT_EQ(rows[ofOneNoteExport].Availability, fvaAvailable);
    EXPECT_EQ(rows[ofOneNoteExport].Detail,
        "Selected mail can be exported to the user's default OneNote section through Microsoft Graph v1.0.");

    EXPECT_TRUE(Session->DiscoverSpecialResources().empty());
    // The text starts non-empty to show that a failed read clears the output argument; with an
    // empty start, a call that left it untouched would pass too.
    std::string payload = "old";
    EXPECT_FALSE(Session->TryGetRoamingSettings(payload));
    EXPECT_EQ(payload, "");
    EXPECT_TRUE(Requests().empty());
}

TEST_F(GraphOutlookSessionTest, OperationsGraphLacksAreRefusedWithoutARequest)
{
    // The message bytes are UTF-8, written as hex escapes so that the test does not depend on the
    // source file's encoding. The escape may be followed directly by "t" because that is not a hex
    // digit.
    const std::string delegates = "Dieser Kontotyp unterst\xC3\xBCtzt die Verwaltung von Stellvertretungen nicht.";
    const std::string permissions = "Dieser Kontotyp unterst\xC3\xBCtzt die Verwaltung von Ordnerberechtigungen nicht.";
    // Wrapping each call in a std::function lets one loop check calls with different signatures
    // and return types. SetDelegates gets a list with one entry, so its refusal cannot be mistaken
    // for a shortcut on empty input.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        { [&] { Session->GetDelegates(); }, delegates },
        { [&] { Session->SetDelegates({ TOutlookDelegate {} }); }, delegates },
        { [&] { Session->GetFolderPermissions({}); }, permissions },
        { [&] { Session->SetFolderPermissions({}, {}); }, permissions },
        { [&] { Session->GetVotingInformation("AAMk"); }, "Microsoft Graph mail v1.0 does not expose Outlook voting information." },
        { [&] { Session->SetRoamingSettings("{}"); }, "Microsoft Graph v1.0 does not expose a stable mailbox roaming-settings store." },
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(ErrorOf<Core::ENotSupportedException>(call), message);
    // The factory takes a raw client pointer and refuses null at once. The message is just the
    // parameter name, so renaming that parameter's text in the exception breaks this check.
    EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([] { TGraphOutlookProviderSession::CreateWithClient(SessionAccount, nullptr, false); }),
        "AClient");
    EXPECT_TRUE(Requests().empty());
}

TEST_F(GraphOutlookSessionTest, ReadsOnlyTheFirstPageOfInboxRules)
{
    // Five elements give three rules: the plain text and the object without an id are dropped, but
    // they still count as positions. The remaining elements cover a complete rule, a missing
    // sequence and members of the wrong JSON type.
    json rules = json::array({
        {{"id", "r1"}, {"displayName", "Chef"}, {"sequence", 7}, {"isEnabled", true}, {"isStopProcessingRules", true},
            {"conditions", {{"fromAddresses", json::array({{{"emailAddress", {{"address", "chef@contoso.test"}}}}})}}},
            {"actions", {{"moveToFolder", "AAMkChef"}}}},
        "not an object",
        {{"displayName", "no id"}},
        {{"id", "r4"}, {"displayName", "Ohne Reihenfolge"}, {"isEnabled", "1"}, {"conditions", json::array()}},
        {{"id", "r5"}, {"displayName", "Text-Reihenfolge"}, {"sequence", "x"}, {"isEnabled", "TRUE"}},
    });
    // The answer advertises a next page that the session must not follow. Only the first request
    // is scripted, and the later check on Sent() demands exactly one GET.
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messageRules"}, {"query", "$top=100"},
        {"json", {{"value", rules}, {"@odata.nextLink", "https://graph.test/v1.0/me/mailFolders/inbox/messageRules?$skip=100"}}}}}));
    const std::vector<TOutlookServerRule> read = Session->GetServerRules();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Id, Core::StableEntityId("graph-inbox-rule:" + SessionAccount, "r1"));
    EXPECT_EQ(read[0].AccountId, SessionAccount);
    EXPECT_EQ(read[0].Name, "Chef");
    EXPECT_EQ(read[0].Priority, 7);
    EXPECT_TRUE(read[0].IsEnabled);
    EXPECT_TRUE(read[0].StopProcessing);
    // Conditions and actions are kept as compact JSON text without spaces, so the comparison is on
    // exact characters. A different serialisation of the same data would fail here.
    EXPECT_EQ(read[0].ConditionsJson, R"({"fromAddresses":[{"emailAddress":{"address":"chef@contoso.test"}}]})");
    EXPECT_EQ(read[0].ActionsJson, R"({"moveToFolder":"AAMkChef"})");
    EXPECT_EQ(read[0].ExceptionsJson, "{}");
    // Position 3 of the page (counting every element) without a sequence: priority 4.
    EXPECT_EQ(read[1].ServerId, "r4");
    EXPECT_EQ(read[1].Priority, 4);
    EXPECT_FALSE(read[1].IsEnabled); // "1" is not "true"
    EXPECT_EQ(read[1].ConditionsJson, "{}");
    // The sequence "x" is not a number, so the position decides again: index 4 gives priority 5.
    // The text "TRUE" in isEnabled does count as true, whatever its letter case.
    EXPECT_EQ(read[2].Priority, 5);
    EXPECT_TRUE(read[2].IsEnabled);
    EXPECT_EQ(Sent(), std::vector<std::string>({ "GET /v1.0/me/mailFolders/inbox/messageRules?$top=100" }));

    // Reset drops the recorded requests and makes room for a new script on the same path. The two
    // answers after it differ in outcome: a top-level array is an error, while an object whose
    // "value" is not an array reads as no rules.
    FGraph->Reset();
    Script(R"([{"path": "/v1.0/me/mailFolders/inbox/messageRules", "body": "[]"}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetServerRules(); }), "Microsoft Graph returned invalid rule data.");
    FGraph->Reset();
    Script(R"([{"path": "/v1.0/me/mailFolders/inbox/messageRules", "body": "{\"value\": 5}"}])");
    EXPECT_TRUE(Session->GetServerRules().empty());
}

TEST_F(GraphOutlookSessionTest, SetServerRulesDeletesThenChangesAndAddsInListOrder)
{
    // The server holds three rules and the caller will pass only one of them back, so the other
    // two must be deleted. No DELETE is scripted for "KEEP", and the PATCH is expected under the
    // caller's spelling "keep".
    Script(json::array({
        {{"path", "/v1.0/me/mailFolders/inbox/messageRules"},
            {"json", {{"value", json::array({{{"id", "gone"}}, {{"id", "KEEP"}}, {{"id", "also-gone"}}})}}}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules/gone"}, {"status", 204}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules/also-gone"}, {"status", 204}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules/keep"}, {"json", json::object()}},
        {{"method", "POST"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules"}, {"status", 201}, {"json", json::object()}},
    }));
    TOutlookServerRule kept;
    kept.ServerId = "keep"; // the server's "KEEP" in other letter case
    kept.Name = "Gel\xC3\xB6scht \"alt\"";
    kept.Priority = 2;
    kept.IsEnabled = false;
    kept.StopProcessing = true;
    // Valid JSON of the wrong kind, the broken text in ExceptionsJson and the empty ActionsJson of
    // the second rule are all sent as {}. Bad rule text therefore does not stop the update, but
    // the server receives an empty member in its place.
    kept.ConditionsJson = "[1,2]"; // not an object
    kept.ActionsJson = R"({"markAsRead":true})";
    kept.ExceptionsJson = "{kaputt";
    TOutlookServerRule added;
    // A server id of blanks counts as none, which selects POST for a new rule instead of PATCH.
    added.ServerId = "  ";
    added.Name = "Neu";
    added.Priority = 3;
    added.ConditionsJson = R"({"subjectContains":["Rechnung"]})";
    added.ActionsJson = "";
    Session->SetServerRules({ kept, added });

    const json sent = Requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0]["method"], "GET");
    EXPECT_EQ(sent[1]["target"], "/v1.0/me/mailFolders/inbox/messageRules/gone");
    EXPECT_EQ(sent[2]["target"], "/v1.0/me/mailFolders/inbox/messageRules/also-gone");
    EXPECT_EQ(sent[3]["method"], "PATCH");
    EXPECT_EQ(sent[3]["body"], R"({"displayName":"Gel\u00F6scht \"alt\"","sequence":2,"isEnabled":false,)"
                               R"("isStopProcessingRules":true,"conditions":{},"actions":{"markAsRead":true},"exceptions":{}})");
    EXPECT_EQ(sent[4]["method"], "POST");
    EXPECT_EQ(sent[4]["body"], R"({"displayName":"Neu","sequence":3,"isEnabled":true,"isStopProcessingRules":false,)"
                               R"("conditions":{"subjectContains":["Rechnung"]},"actions":{},"exceptions":{}})");
}

TEST_F(GraphOutlookSessionTest, SetServerRulesStopsAtTheFirstFailureWithTheDeletionsMade)
{
    // Neither "a" nor "b" is in the new list, so both are deleted before any rule is changed. No
    // answer is scripted for the PATCH of "vanished", and the fake's reply to it surfaces as HTTP
    // 404.
    Script(json::array({
        {{"path", "/v1.0/me/mailFolders/inbox/messageRules"}, {"json", {{"value", json::array({{{"id", "a"}}, {{"id", "b"}}})}}}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules/a"}, {"status", 204}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/mailFolders/inbox/messageRules/b"}, {"status", 204}},
    }));
    TOutlookServerRule stale;
    stale.ServerId = "vanished";
    stale.Name = "Alt";
    TOutlookServerRule later;
    later.Name = "Nie gesendet";
    const std::string error = ErrorOf<EMicrosoftGraphError>([&] { Session->SetServerRules({ stale, later }); });
    EXPECT_NE(error.find("HTTP 404"), std::string::npos) << error;
    // The list ends with the failed PATCH: the rule after it is not sent, and nothing restores the
    // two deleted rules. A caller that catches the error must expect a partly updated server and
    // read the rules again.
    EXPECT_EQ(Sent(), std::vector<std::string>({ "GET /v1.0/me/mailFolders/inbox/messageRules?$top=100",
                          "DELETE /v1.0/me/mailFolders/inbox/messageRules/a", "DELETE /v1.0/me/mailFolders/inbox/messageRules/b",
                          "PATCH /v1.0/me/mailFolders/inbox/messageRules/vanished" }));

    // An unreadable rule page changes nothing.
    FGraph->Reset();
    Script(R"([{"path": "/v1.0/me/mailFolders/inbox/messageRules", "body": "nein"}])");
    // An empty list would normally delete each rule found on the server. Here the page cannot be
    // read, so the call throws before the first DELETE, and the one recorded request is the GET.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->SetServerRules({}); }), "Microsoft Graph returned invalid rule data.");
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(GraphOutlookSessionTest, MeetingTrackingMapsEveryAttendee)
{
    EXPECT_TRUE(Session->GetMeetingTracking("  ", Appointment).empty());
    EXPECT_TRUE(Requests().empty());

    // Builds one attendee as Graph would send it. The response time is the same for each, which
    // lets the loop below check ResponseUtc against a single value.
    auto attendee = [](const char* AAddress, const char* AType, const char* AResponse) {
        return json { { "emailAddress", { { "name", std::string("N ") + AAddress }, { "address", AAddress } } }, { "type", AType },
            { "status", { { "response", AResponse }, { "time", "2024-03-01T09:30:00Z" } } } };
    };
    // Ten elements, of which the plain text at index 6 is dropped, leave nine entries. Types and
    // responses come in mixed letter case, and the last ones cover "none", an empty response and
    // an unknown word.
    json attendees = json::array({ attendee("Org@Contoso.test", "required", "organizer"), attendee("a@contoso.test", "Optional", "tentative"),
        attendee("b@contoso.test", "resource", "TentativelyAccepted"), attendee("c@contoso.test", "", "accepted"),
        attendee("d@contoso.test", "required", "declined"), attendee("e@contoso.test", "required", "notResponded"),
        "skipped", attendee("f@contoso.test", "required", "none"), attendee("f@contoso.test", "required", ""),
        attendee("g@contoso.test", "required", "maybe") });
    const json event = { { "attendees", attendees }, { "organizer", { { "emailAddress", { { "address", "org@contoso.test" } } } } } };
    // The slash in the event id must be sent as %2F, otherwise it would split the path into
    // another segment. Two answers are scripted because the same event is read again at the end.
    Script(json::array({ { { "path", "/v1.0/me/events/AAMk%2F1" }, { "query", "$select=attendees,organizer" }, { "json", event }, { "times", 2 } } }));
    const std::vector<TMeetingTrackingEntry> entries = Session->GetMeetingTracking("AAMk/1", Appointment);
    ASSERT_EQ(entries.size(), 9u);
    // An empty type falls back to required. The response "none" means not responded, whereas an
    // empty response and the unknown "maybe" both map to mtsNone, so these cases must not be
    // merged.
    const std::vector<std::pair<TMeetingAttendeeRole, TMeetingTrackingStatus>> expected = { { marRequired, mtsOrganizer },
        { marOptional, mtsTentative }, { marResource, mtsTentative }, { marRequired, mtsAccepted }, { marRequired, mtsDeclined },
        { marRequired, mtsNotResponded }, { marRequired, mtsNotResponded }, { marRequired, mtsNone }, { marRequired, mtsNone } };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].Role, expected[i].first);
        EXPECT_EQ(entries[i].Status, expected[i].second);
        EXPECT_EQ(entries[i].AppointmentId, Appointment);
        EXPECT_EQ(entries[i].ResponseUtc, Core::TDateTime::Encode(2024, 3, 1, 9, 30));
    }
    EXPECT_EQ(entries[0].Address, "Org@Contoso.test");
    EXPECT_EQ(entries[0].DisplayName, "N Org@Contoso.test");
    EXPECT_EQ(entries[0].Id, Core::StableEntityId("graph-meeting-attendee:" + Appointment, "org@contoso.test:0"));
    // The same address twice: the positions (7 and 8, the skipped element counted) differ.
    EXPECT_EQ(entries[6].Id, Core::StableEntityId("graph-meeting-attendee:" + Appointment, "f@contoso.test:7"));
    EXPECT_EQ(entries[7].Id, Core::StableEntityId("graph-meeting-attendee:" + Appointment, "f@contoso.test:8"));
    // A second read must give equal entries, ids included. This holds because ids are derived from
    // appointment, address and position and not generated per call.
    EXPECT_EQ(Session->GetMeetingTracking("AAMk/1", Appointment), entries);

    FGraph->Reset();
    // Unlike the inbox rules, an answer of the wrong shape is no error here: both a top-level
    // array and an "attendees" member that is an object yield an empty list.
    Script(R"([{"path": "/v1.0/me/events/x", "body": "[]"}, {"path": "/v1.0/me/events/y", "body": "{\"attendees\": {}}"}])");
    EXPECT_TRUE(Session->GetMeetingTracking("x", Appointment).empty());
    EXPECT_TRUE(Session->GetMeetingTracking("y", Appointment).empty());
}

TEST_F(GraphOutlookSessionTest, MailTipsSendTheTrimmedAddressesAndMapTheAnswer)
{
    // Only separators and blanks leave no address after splitting, so the call returns before any
    // request is made.
    EXPECT_TRUE(Session->GetMailTips(" ;, ; ").empty());
    EXPECT_TRUE(Requests().empty());

    // The number 7 stands where an object belongs and is skipped. IsExternal is derived from
    // externalMemberCount: 0 gives false and 3 gives true. The second entry has no mailboxFull
    // member, which reads as false.
    json tips = json::array({
        {{"emailAddress", {{"address", "a@contoso.test"}}}, {"externalMemberCount", 0}, {"deliveryRestricted", false},
            {"mailboxFull", true}, {"automaticReplies", {{"message", "<p>Im Urlaub</p>"}}}, {"customMailTip", "Bitte kurz"},
            {"totalMemberCount", 12}},
        7,
        {{"emailAddress", {{"address", "b@contoso.test"}}}, {"externalMemberCount", 3}, {"deliveryRestricted", true}},
    });
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/getMailTips"}, {"json", {{"value", tips}}}}}));
    const std::vector<TMailTip> read = Session->GetMailTips(" a@contoso.test ; , b@contoso.test");
    const json sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"], R"({"EmailAddresses":["a@contoso.test","b@contoso.test"],"MailTipsOptions":)"
                               R"("automaticReplies,customMailTip,deliveryRestriction,externalMemberCount,mailboxFullStatus,totalMemberCount"})");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Address, "a@contoso.test");
    EXPECT_FALSE(read[0].IsExternal);
    EXPECT_FALSE(read[0].IsRestricted);
    EXPECT_TRUE(read[0].IsMailboxFull);
    EXPECT_EQ(read[0].AutomaticReply, "<p>Im Urlaub</p>");
    EXPECT_EQ(read[0].CustomTip, "Bitte kurz");
    EXPECT_EQ(read[0].TotalMemberCount, 12);
    EXPECT_TRUE(read[1].IsExternal);
    EXPECT_TRUE(read[1].IsRestricted);
    EXPECT_FALSE(read[1].IsMailboxFull);

    FGraph->Reset();
    // An answer that is not JSON gives no tips instead of an exception, in contrast to the rules
    // and label reads, which throw on unusable data.
    Script(R"([{"method": "POST", "path": "/v1.0/me/getMailTips", "body": "kein JSON"}])");
    EXPECT_TRUE(Session->GetMailTips("a@contoso.test").empty());
}

TEST_F(GraphOutlookSessionTest, OneNotePagePostsTheHtmlAndReadsTheLinks)
{
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->CreateOneNotePage(" ", "<html></html>"); }), "The OneNote page title is empty.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->CreateOneNotePage("T", "\n "); }), "The OneNote page content is empty.");
    EXPECT_TRUE(Requests().empty());

    // The literal is split before "e" because a hex escape takes in all hex digits that follow;
    // joined, \x9F and "e" would form one oversized escape.
    const std::string html = "<html><head><title>Gr\xC3\xBC\xC3\x9F" "e</title></head><body>x</body></html>";
    // Four answers share one path and are used up in script order, one per call. They stand for a
    // full result, a title set by the server, an array instead of an object, and a page without an
    // id.
    Script(json::array({
        {{"method", "POST"}, {"path", "/v1.0/me/onenote/pages"}, {"status", 201},
            {"json", {{"id", "1-abc"}, {"links", {{"oneNoteWebUrl", {{"href", "https://onenote.test/web"}}},
                                                     {"oneNoteClientUrl", {{"href", "onenote:https://onenote.test/client"}}}}}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/onenote/pages"}, {"json", {{"id", "2"}, {"title", "Vom Server"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/onenote/pages"}, {"body", "[]"}},
        {{"method", "POST"}, {"path", "/v1.0/me/onenote/pages"}, {"json", {{"title", "ohne id"}}}},
    }));
    const TOneNotePageResult page = Session->CreateOneNotePage("  Gr\xC3\xBC\xC3\x9F" "e ", html);
    EXPECT_EQ(page.ServerId, "1-abc");
    // The first answer has no title, so the trimmed title of the caller is used. When the server
    // sends one, as in the second call, it replaces the caller's "T".
    EXPECT_EQ(page.Title, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(page.WebUrl, "https://onenote.test/web");
    EXPECT_EQ(page.ClientUrl, "onenote:https://onenote.test/client");
    const json sent = Requests();
    EXPECT_EQ(sent[0]["headers"]["content-type"], "text/html; charset=utf-8");
    // The HTML goes out byte for byte, with its UTF-8 characters unescaped, which is why the
    // content type has to name the charset.
    EXPECT_EQ(sent[0]["body"], html);
    EXPECT_EQ(Session->CreateOneNotePage("T", html).Title, "Vom Server");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->CreateOneNotePage("T", html); }),
        "Microsoft Graph returned invalid OneNote page data.");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->CreateOneNotePage("T", html); }),
        "Microsoft Graph returned no OneNote page identifier.");
}

TEST_F(GraphOutlookSessionTest, SensitivityLabelsAreReadOverEveryPage)
{
    // The first page has three elements, one with an empty id that is dropped, and the second has
    // three more, so five labels are expected. The second route answers only if the session
    // follows the next link with its $skiptoken query.
    Script(json::array({
        {{"path", "/v1.0/security/dataSecurityAndGovernance/sensitivityLabels"}, {"query", "$top=100"},
            {"json", {{"value", json::array({
                {{"id", "s1"}, {"name", "Vertraulich"}, {"displayName", " "}, {"description", "Nur intern"}, {"color", "#FF0000"},
                    {"priority", 3}, {"isDefault", true}, {"tooltip", "Tipp"}, {"parent", {{"id", "p0"}}},
                    {"applicableTo", json::array({"email", "file", json::object()})}, {"applicationMode", "recommended"}},
                {{"id", ""}, {"name", "ohne id"}},
                {{"id", "s2"}, {"displayName", "Aktiv"}, {"isActive", false}, {"isEnabled", true}, {"parentLabelId", "p1"},
                    {"contentFormats", json::array({"email", 5})}, {"isDefault", "yes"}},
            })}, {"@odata.nextLink", "https://graph.test/v1.0/security/dataSecurityAndGovernance/sensitivityLabels?$skiptoken=2"}}}},
        {{"path", "/v1.0/security/dataSecurityAndGovernance/sensitivityLabels"}, {"query", "$skiptoken=2"},
            {"json", {{"value", json::array({{{"id", "s3"}, {"displayName", "Default"}}, {{"id", "s4"}, {"isEnabled", false}, {"isActive", true}},
                                                {{"id", "s5"}, {"applicationMode", {{"mode", 1}}}}})}}}},
    }));
    const std::vector<TComplianceLabel> labels = Session->GetComplianceLabels(clkSensitivity);
    ASSERT_EQ(labels.size(), 5u);
    // The number before the server id is the label kind: 1 here, 0 for retention labels. It keeps
    // labels of both kinds apart when they share a server id, and renumbering the enum would
    // change stored ids.
    EXPECT_EQ(labels[0].Id, Core::StableEntityId("graph-compliance-label:" + SessionAccount + ":1", "s1"));
    EXPECT_EQ(labels[0].AccountId, SessionAccount);
    EXPECT_EQ(labels[0].Kind, clkSensitivity);
    // A displayName of blanks counts as missing, so the plain name is taken.
    EXPECT_EQ(labels[0].Name, "Vertraulich");
    EXPECT_EQ(labels[0].Description, "Nur intern");
    EXPECT_EQ(labels[0].Color, "#FF0000");
    EXPECT_EQ(labels[0].Priority, 3);
    EXPECT_TRUE(labels[0].IsDefault);
    EXPECT_TRUE(labels[0].IsActive); // neither isEnabled nor isActive
    EXPECT_EQ(labels[0].ParentServerId, "p0");
    // Array elements are joined with ", ". The object in third place contributes an empty text but
    // keeps its separator, hence the trailing ", ".
    EXPECT_EQ(labels[0].Scope, "email, file, ");
    EXPECT_EQ(labels[0].Behavior, "recommended");
    EXPECT_EQ(labels[1].ParentServerId, "p1");
    EXPECT_TRUE(labels[1].IsActive); // isEnabled wins over isActive
    EXPECT_FALSE(labels[1].IsDefault);
    // Without an applicationMode the behaviour comes from contentFormats, where the number 5 is
    // written as text. The isDefault value "yes" of the same label does not count as true.
    EXPECT_EQ(labels[1].Behavior, "email, 5");
    EXPECT_TRUE(labels[2].IsActive);
    EXPECT_FALSE(labels[3].IsActive);
    EXPECT_EQ(labels[4].Behavior, R"({"mode":1})");

    FGraph->Reset();
    // The text null is valid JSON but not an object, so it is treated as an error and not as an
    // empty catalogue.
    Script(R"([{"path": "/v1.0/security/labels/retentionLabels", "body": "null"}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetComplianceLabels(clkRetention); }),
        "Microsoft Graph lieferte keinen Compliance-Katalog.");
}

TEST_F(GraphOutlookSessionTest, RetentionLabelsKeepStructuredMembersAsJson)
{
    // Retention labels are read from another path and with other member names. The answer also
    // carries a color, isActive set to false and a parent, which must not reach the result: the
    // label stays active, with empty color and parent.
    Script(json::array({{{"path", "/v1.0/security/labels/retentionLabels"}, {"query", "$top=100"},
        {"json", {{"value", json::array({
            {{"id", "r1"}, {"displayName", "Sieben Jahre"}, {"descriptionForUsers", ""}, {"descriptionForAdmins", "Admins"},
                {"color", "#00FF00"}, {"isActive", false}, {"retentionTrigger", "dateCreated"},
                {"behaviorDuringRetentionPeriod", "retain"}, {"actionAfterRetentionPeriod", "delete"},
                {"retentionDuration", {{"@odata.type", "#microsoft.graph.security.retentionDurationInDays"}, {"days", 2555}}},
                {"parent", {{"id", "ignored"}}}},
        })}}}}}));
    const std::vector<TComplianceLabel> labels = Session->GetComplianceLabels(clkRetention);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].Id, Core::StableEntityId("graph-compliance-label:" + SessionAccount + ":0", "r1"));
    EXPECT_EQ(labels[0].Kind, clkRetention);
    // The description for users is empty, so the one for admins is used.
    EXPECT_EQ(labels[0].Description, "Admins");
    EXPECT_EQ(labels[0].Color, "");
    EXPECT_TRUE(labels[0].IsActive);
    EXPECT_EQ(labels[0].ParentServerId, "");
    EXPECT_EQ(labels[0].Scope, "dateCreated");
    EXPECT_EQ(labels[0].Behavior, "retain");
    EXPECT_EQ(labels[0].RetentionAction, "delete");
    EXPECT_EQ(labels[0].RetentionDuration, R"({"@odata.type":"#microsoft.graph.security.retentionDurationInDays","days":2555})");
}

TEST_F(GraphOutlookSessionTest, RenamesCalendarsAndSetsTheFocusedClassification)
{
    // The blank in "cal 1" must arrive as %20 and the "=" in the message id as %3D. Each route
    // answers twice, which matches the two renames and the two valid classifications.
    Script(R"([{"method": "PATCH", "path": "/v1.0/me/calendars/cal%201", "times": 2, "body": "{}"},
               {"method": "PATCH", "path": "/v1.0/me/messages/AAMk%3D", "times": 2, "body": "{}"}])");
    // Both renames go to the user's own calendar path: the first is marked as shared but has a
    // blank owner, the second names an owner but is not shared. Only both together select the
    // owner's mailbox.
    Session->RenameCalendar("cal 1", " ", " Team ", true);
    Session->RenameCalendar("cal 1", "owner@contoso.test", "Privat", false);
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->SetFocusedClassification("AAMk=", mcUnclassified); }),
        "Microsoft Graph requires focused or other classification.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->SetFocusedClassification(" ", mcFocused); }),
        "The message has no Microsoft Graph ID.");
    Session->SetFocusedClassification("AAMk=", mcFocused);
    Session->SetFocusedClassification("AAMk=", mcOther);
    const json sent = Requests();
    // Four requests for six calls: the unclassified value and the blank message id were refused
    // before anything was sent.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]["body"], R"({"name":"Team"})");
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer tok");
    EXPECT_EQ(sent[1]["body"], R"({"name":"Privat"})");
    EXPECT_EQ(sent[2]["body"], R"({"inferenceClassification":"focused"})");
    EXPECT_EQ(sent[3]["body"], R"({"inferenceClassification":"other"})");
}

TEST_F(GraphOutlookSessionTest, SharedCalendarIsRenamedThroughTheOwnersClient)
{
    // A client that records which mailbox each rename went through.
    class TOwnerClient : public TMicrosoftGraphClient {
    public:
        // The base is initialised before the members, so it still sees the full AMailbox; the move
        // into FMailbox comes afterwards. The log is only borrowed and must outlive the client.
        TOwnerClient(std::string AMailbox, std::vector<std::string>* ALog)
            : TMicrosoftGraphClient("tok", AMailbox)
            , FMailbox(std::move(AMailbox))
            , FLog(ALog)
        {
        }
        std::unique_ptr<TMicrosoftGraphClient> CreateForMailbox(std::string_view AMailboxAddress) override
        {
            // The new client shares the parent's log. It belongs to the caller and may be
            // destroyed right after the rename, so the entry has to be kept outside it.
            return std::make_unique<TOwnerClient>(std::string(AMailboxAddress), FLog);
        }
        void RenameCalendar(const std::string& AServerId, const std::string& ADisplayName) override
        {
            FLog->push_back((FMailbox.empty() ? "me" : FMailbox) + " " + AServerId + " " + ADisplayName);
        }
        std::string FMailbox;
        std::vector<std::string>* FLog;
    };
    // Declared before the client, so it is destroyed after it and the client's pointer stays valid
    // throughout.
    std::vector<std::string> log;
    TOwnerClient client("", &log);
    // The last argument says that the session does not own the client. That is required here,
    // since the client lives on the stack and must not be deleted by the session.
    auto session = TGraphOutlookProviderSession::CreateWithClient(SessionAccount, &client, false);
    session->RenameCalendar("c1", " chef@contoso.test ", "Chef", true);
    session->RenameCalendar("c2", "", "Eigen", true);
    session->RenameCalendar("c3", "chef@contoso.test", "Nicht geteilt", false);
    // The owner is trimmed before it selects the mailbox. "c2" lacks an owner and "c3" lacks the
    // shared flag, so both stay with the original client, logged as "me".
    EXPECT_EQ(log, std::vector<std::string>({ "chef@contoso.test c1 Chef", "me c2 Eigen", "me c3 Nicht geteilt" }));
    session.reset(); // not owned: the client lives on
    // Reading the client after the session has gone shows two things: the session has not
    // destroyed it, and ending a session does not cancel a borrowed client.
    EXPECT_FALSE(client.IsCancelled());
}

}
}
