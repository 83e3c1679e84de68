/*
 * Drives the Graph client's calls around the signed-in user's own data (profile name, automatic
 * replies, directory, task lists) against scripted HTTP answers. A test passes Script the requests
 * it expects with their answers, calls the client, then checks both the returned values and the
 * log from Requests(). FGraph->Reset() empties that log between rounds, so indexes such as sent[0]
 * count from the last reset. Failure rounds use ErrorOf to compare the exception's type and its
 * exact text.
 */
#include "GraphTestSupport.h"

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

const std::string ProfileAccount = "6d1f3a9e-0000-4000-8000-000000000001";

class GraphProfileTest : public Testing::GraphFakeTest {};

// A client made by CreateForMailbox still asks /v1.0/me for the name, so the shared mailbox's
// address plays no part in it.
TEST_F(GraphProfileTest, ProfileNameIsAlwaysTheSignedInUser)
{
    // Two answers for two calls: the second body is valid JSON but an array instead of an object,
    // which the client has to take without throwing.
    Script(R"([{"path": "/v1.0/me", "query": "$select=displayName,mail,userPrincipalName", "body": "{\"displayName\":\"Anna Berg\"}"},
               {"path": "/v1.0/me", "body": "[]"}])");
    TMicrosoftGraphClient client("tok", "");
    auto shared = client.CreateForMailbox("shared@contoso.test");
    EXPECT_EQ(shared->GetProfileDisplayName(), "Anna Berg");
    EXPECT_EQ(client.GetProfileDisplayName(), "");
    // Index 0 is the request of the shared client, the one that could have gone to another
    // mailbox's path.
    EXPECT_EQ(Requests()[0]["target"], "/v1.0/me?$select=displayName,mail,userPrincipalName");
}

// The table covers how status and audience map to the settings; the round after it covers message
// texts, times and an unreadable answer.
TEST_F(GraphProfileTest, ReadsAutomaticReplies)
{
    struct TCase {
        json Answer;
        bool Enabled;
        bool Scheduled;
        const char* Audience;
    };
    // The second row shows that a capital S in "Scheduled" makes no difference. The third has no
    // audience and gets "none". The last has no status at all, which counts as enabled but not
    // scheduled.
    std::vector<TCase> cases = {
        {{{"status", "alwaysEnabled"}, {"externalAudience", "all"}}, true, false, "all"},
        {{{"status", "Scheduled"}, {"externalAudience", "contactsOnly"}}, true, true, "contactsOnly"},
        {{{"status", "disabled"}}, false, false, "none"},
        {{{"externalAudience", ""}}, true, false, "none"},
    };
    TMicrosoftGraphClient client("tok", "");
    for (const TCase& c : cases) {
        // Adds the row's JSON to a failure message, since the rows share the same assertions.
        SCOPED_TRACE(c.Answer.dump());
        FGraph->Reset();
        Script(json::array({{{"path", "/v1.0/me/mailboxSettings/automaticRepliesSetting"}, {"json", c.Answer}}}));
        Domain::TAutomaticReplySettings settings = client.GetAutomaticReplySettings();
        EXPECT_EQ(settings.Enabled, c.Enabled);
        EXPECT_EQ(settings.Scheduled, c.Scheduled);
        EXPECT_EQ(settings.ExternalAudience, c.Audience);
    }
    FGraph->Reset();
    // Two entries for the same path answer two calls in turn; the second body is not JSON. The
    // start names a zone other than UTC so that a conversion would show: 08:00 there in July would
    // be 06:00 UTC, while 8 is expected below.
    Script(json::array({{{"path", "/v1.0/me/mailboxSettings/automaticRepliesSetting"},
        {"json", {{"status", "scheduled"}, {"internalReplyMessage", "<p>Bin weg</p>"}, {"externalReplyMessage", "Away"},
                     {"scheduledStartDateTime", {{"dateTime", "2024-07-01T08:00:00.0000000"}, {"timeZone", "W. Europe Standard Time"}}},
                     {"scheduledEndDateTime", {{"dateTime", "2024-07-15T17:00:00.0000000"}, {"timeZone", "UTC"}}}}}},
        {{"path", "/v1.0/me/mailboxSettings/automaticRepliesSetting"}, {"body", "nope"}}}));
    Domain::TAutomaticReplySettings settings = client.GetAutomaticReplySettings();
    EXPECT_EQ(settings.InternalMessage, "<p>Bin weg</p>");
    EXPECT_EQ(settings.ExternalMessage, "Away");
    // The zone is not read: the time is taken as UTC.
    EXPECT_EQ(settings.StartUtc, Core::TDateTime::Encode(2024, 7, 1, 8));
    EXPECT_EQ(settings.EndUtc, Core::TDateTime::Encode(2024, 7, 15, 17));
    // This call gets the "nope" body. The parse failure surfaces as EConvertError with the
    // client's own text, not as an exception of the JSON library.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetAutomaticReplySettings(); }), "Microsoft Graph lieferte keine automatischen Antworten.");
}

// Saves the same settings twice with the two flags swapped, to show which flag sets the status and
// which one brings the times along.
TEST_F(GraphProfileTest, WritesAutomaticReplies)
{
    // With "times" 0 this single entry answers both PATCH requests.
    Script(R"([{"method": "PATCH", "path": "/v1.0/me/mailboxSettings", "times": 0, "body": "{}"}])");
    TMicrosoftGraphClient client("tok", "");
    Domain::TAutomaticReplySettings settings;
    // Enabled outranks Scheduled for the status: false and true give "disabled". The scheduled
    // times are sent all the same, because they depend on Scheduled alone.
    settings.Enabled = false;
    settings.Scheduled = true;
    settings.StartUtc = Core::TDateTime::Encode(2024, 7, 1, 8, 0, 0);
    settings.EndUtc = Core::TDateTime::Encode(2024, 7, 15, 17, 30, 0);
    settings.InternalMessage = "Urlaub bis 15.7. – danke";
    settings.ExternalMessage = "Away";
    settings.ExternalAudience = "contactsOnly";
    client.SetAutomaticReplySettings(settings);
    settings.Enabled = true;
    settings.Scheduled = false;
    client.SetAutomaticReplySettings(settings);
    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["body"],
        "{\"automaticRepliesSetting\":{\"status\":\"disabled\",\"externalAudience\":\"contactsOnly\","
        "\"internalReplyMessage\":\"Urlaub bis 15.7. \\u2013 danke\",\"externalReplyMessage\":\"Away\","
        "\"scheduledStartDateTime\":{\"dateTime\":\"2024-07-01T08:00:00\",\"timeZone\":\"UTC\"},"
        "\"scheduledEndDateTime\":{\"dateTime\":\"2024-07-15T17:30:00\",\"timeZone\":\"UTC\"}}}");
    // Now "alwaysEnabled" without the two times, although settings still holds them from the first
    // save.
    EXPECT_EQ(sent[1]["body"],
        "{\"automaticRepliesSetting\":{\"status\":\"alwaysEnabled\",\"externalAudience\":\"contactsOnly\","
        "\"internalReplyMessage\":\"Urlaub bis 15.7. \\u2013 danke\",\"externalReplyMessage\":\"Away\"}}");
}

TEST_F(GraphProfileTest, SearchesTheDirectory)
{
    TMicrosoftGraphClient client("tok", "");
    // A search text of spaces gives an empty result without asking the server.
    EXPECT_TRUE(client.SearchDirectory(ProfileAccount, "   ").empty());
    EXPECT_TRUE(Requests().empty());

    // Covers three kinds of entry: u1's address has spaces to trim, u2's blank name is replaced by
    // its userPrincipalName, and u3 has no address and is dropped. With u4 from the next page,
    // four entries become three contacts.
    json page1 = {{"value", {{{"id", "u1"}, {"displayName", "Anna O'Neil"}, {"mail", " anna@contoso.test "}},
                                {{"id", "u2"}, {"displayName", " "}, {"mail", ""}, {"userPrincipalName", "bob@contoso.test"}},
                                {{"id", "u3"}, {"displayName", "Niemand"}}}},
        {"@odata.nextLink", "https://graph.test/v1.0/users?$skiptoken=2"}};
    // A blank nextLink ends the paging just as a missing one does; otherwise a third request would
    // follow.
    json page2 = {{"value", {{{"id", "u4"}, {"displayName", "Carl"}, {"mail", "carl@contoso.test"}}}}, {"@odata.nextLink", " "}};
    Script(json::array({{{"path", "/v1.0/users"}, {"query", "startswith"}, {"json", page1}}, {{"path", "/v1.0/users"}, {"query", "skiptoken"}, {"json", page2}}}));
    // The outer spaces are trimmed and the inner one stays. The apostrophe is doubled, as OData
    // string literals require, so the filter below holds O''Ne%20il.
    std::vector<Domain::TContact> found = client.SearchDirectory(ProfileAccount, " O'Ne il ");
    ASSERT_EQ(found.size(), 3u);
    // The id is computed from account and server id, so a repeated search gives a person the same
    // id again.
    EXPECT_EQ(found[0].Id, Core::StableEntityId("microsoft-graph-directory:" + ProfileAccount, "u1"));
    EXPECT_EQ(found[0].AccountId, ProfileAccount);
    EXPECT_EQ(found[0].ServerId, "u1");
    EXPECT_EQ(found[0].DisplayName, "Anna O'Neil");
    EXPECT_EQ(found[0].Email1, "anna@contoso.test");
    EXPECT_EQ(found[0].Kind, Domain::ckPerson);
    EXPECT_EQ(found[1].DisplayName, "bob@contoso.test");
    EXPECT_EQ(found[1].Email1, "bob@contoso.test");
    EXPECT_EQ(found[2].ServerId, "u4");
    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["target"],
        "/v1.0/users?$filter=startswith(displayName,%27O''Ne%20il%27)%20or%20startswith(mail,%27O''Ne%20il%27)%20or%20"
        "startswith(userPrincipalName,%27O''Ne%20il%27)&$select=id,displayName,mail,userPrincipalName&$top=100");

    FGraph->Reset();
    // A JSON string parses but is no object, so this tests the shape check and not the parser.
    Script(R"([{"path": "/v1.0/users", "body": "\"text\""}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.SearchDirectory(ProfileAccount, "x"); }), "Microsoft Graph lieferte kein gültiges Adressbuch.");
}

TEST_F(GraphProfileTest, ReadsTheDirectorySnapshot)
{
    json page1 = {{"value", {{{"id", "u1"}, {"displayName", "Anna"}, {"mail", "anna@contoso.test"}, {"companyName", "Contoso"}, {"jobTitle", "Leitung"},
                                 {"department", "Vertrieb"}, {"officeLocation", "Köln"}, {"businessPhones", {"+49 221 1", "+49 221 2"}},
                                 {"mobilePhone", "+49 170 1"}},
                                {{"id", "u2"}, {"userPrincipalName", "svc@contoso.test"}, {"businessPhones", json::array()}}, {{"id", "u3"}}}},
        {"@odata.nextLink", "https://graph.test/v1.0/users?$skiptoken=x"}};
    // The entries serve two snapshots of two pages each: the first pair succeeds, the second pair
    // breaks on its later page.
    Script(json::array({{{"path", "/v1.0/users"}, {"query", "$top=999"}, {"json", page1}},
        {{"path", "/v1.0/users"}, {"query", "skiptoken=x"}, {"json", {{"value", json::array()}}}},
        {{"path", "/v1.0/users"}, {"query", "$top=999"}, {"json", page1}}, {{"path", "/v1.0/users"}, {"query", "skiptoken=x"}, {"body", "oops"}}}));
    TMicrosoftGraphClient client("tok", "");
    // Taken before the call, as the lower bound for the CachedUtc stamp the client sets.
    Core::TDateTime before = Core::TDateTime::Now();
    std::vector<Domain::TOfflineDirectoryEntry> entries = client.GetDirectorySnapshot(ProfileAccount);
    // u3 has neither mail nor userPrincipalName and is left out.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Address, "anna@contoso.test");
    EXPECT_EQ(entries[0].Company, "Contoso");
    EXPECT_EQ(entries[0].JobTitle, "Leitung");
    EXPECT_EQ(entries[0].Department, "Vertrieb");
    EXPECT_EQ(entries[0].OfficeLocation, "Köln");
    // Only the first of the two business numbers is kept.
    EXPECT_EQ(entries[0].PhoneBusiness, "+49 221 1");
    EXPECT_EQ(entries[0].PhoneMobile, "+49 170 1");
    EXPECT_EQ(entries[0].Source, "graph");
    EXPECT_GE(entries[0].CachedUtc, before);
    EXPECT_EQ(entries[1].DisplayName, "svc@contoso.test");
    EXPECT_EQ(entries[1].PhoneBusiness, "");
    EXPECT_EQ(Requests()[0]["target"],
        "/v1.0/users?$select=id,displayName,mail,userPrincipalName,companyName,jobTitle,department,officeLocation,businessPhones,mobilePhone&$top=999");
    // A failing later page returns nothing of what was read.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetDirectorySnapshot(ProfileAccount); }), "Microsoft Graph lieferte keinen gueltigen Verzeichnissnapshot.");
}

// A list named Aufgaben in any letter case, or one marked defaultList, wins over an earlier list.
// Without such a list the first is taken, and with no list at all one is created.
TEST_F(GraphProfileTest, ChoosesOrCreatesTheDefaultTaskList)
{
    struct TCase {
        const char* Name;
        json Lists;
        const char* Expected;
        bool Creates;
    };
    std::vector<TCase> cases = {
        {"Aufgaben after another list", {{{"id", "L1"}, {"displayName", "Einkauf"}}, {{"id", "L2"}, {"displayName", "AUFGABEN"}}}, "L2", false},
        {"well-known default", {{{"id", "L1"}, {"displayName", "x"}}, {{"id", "L2"}, {"displayName", "y"}, {"wellknownListName", "defaultList"}}}, "L2", false},
        {"first of other names", {{{"id", "L1"}, {"displayName", "x"}}, {{"id", "L2"}, {"displayName", "y"}}}, "L1", false},
        {"no list: create Tasks", json::array(), "NEW", true},
    };
    TMicrosoftGraphClient client("tok", "");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FGraph->Reset();
        // The POST is scripted for each row, even where it must not happen, so a needless creation
        // shows up in the request count.
        Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"json", {{"value", c.Lists}}}},
            {{"method", "POST"}, {"path", "/v1.0/me/todo/lists"}, {"status", 201}, {"body", "{\"id\":\"NEW\"}"}}}));
        EXPECT_EQ(client.GetDefaultTaskListId(), c.Expected);
        json sent = Requests();
        ASSERT_EQ(sent.size(), c.Creates ? 2u : 1u);
        EXPECT_EQ(sent[0]["query"], "$top=100");
        if (c.Creates) {
            // The lookup below accepts a list named "Tasks", so a later call finds the created
            // list instead of making another.
            EXPECT_EQ(sent[1]["body"], "{\"displayName\":\"Tasks\"}");
        }
    }
    // A match on the first page reads no further page.
    FGraph->Reset();
    Script(json::array({{{"path", "/v1.0/me/todo/lists"},
        {"json", {{"value", {{{"id", "T"}, {"displayName", "Tasks"}}}}, {"@odata.nextLink", "https://graph.test/v1.0/me/todo/lists?$skip=1"}}}}}));
    EXPECT_EQ(client.GetDefaultTaskListId(), "T");
    EXPECT_EQ(Requests().size(), 1u);

    FGraph->Reset();
    // The creation succeeds but its answer has no id, which must be an error and not an empty list
    // id.
    Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"json", {{"value", json::array()}}}}, {{"method", "POST"}, {"path", "/v1.0/me/todo/lists"}, {"body", "{}"}}}));
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetDefaultTaskListId(); }), "Microsoft Graph lieferte keine Standard-Aufgabenliste.");

    FGraph->Reset();
    // Unlike the default list lookup, reading the ids follows nextLink to the end and keeps the
    // server's order.
    Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"query", "$select=id"},
        {"json", {{"value", {{{"id", "A"}}, {{"id", ""}}, {{"id", "B"}}}}, {"@odata.nextLink", "https://graph.test/v1.0/me/todo/lists?$skip=3&$select=id"}}}},
        {{"path", "/v1.0/me/todo/lists"}, {"query", "$skip=3"}, {"json", {{"value", {{{"id", "C"}}}}}}}}));
    EXPECT_EQ(client.GetTaskListIds(), (std::vector<std::string> {"A", "B", "C"}));
    EXPECT_EQ(Requests()[0]["query"], "$top=100&$select=id");
}

}
}
