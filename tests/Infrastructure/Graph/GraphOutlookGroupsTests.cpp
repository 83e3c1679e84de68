// Microsoft 365 groups through the Graph Outlook provider session against the fake Graph:
// the group list with its five guarded counts and the drive walk's folder limit, an
// unreadable group page raised instead of a truncated list, conversations and posts,
// events, drive items and the write requests with their argument checks.

#include "GraphTestSupport.h"

#include "../Net/TestPeers.h"
#include "Infrastructure/Graph/GraphOutlookSession.h"

#include <openssl/sha.h>

#include <fstream>
#include <map>

namespace Velmora::Infrastructure {
namespace {

using namespace Domain;
using nlohmann::json;

// The session mixes this id into the stable ids of the groups, so the expected ids below are
// computed from it.
const std::string GroupsAccount = "6d1f3a9e-0000-4000-8000-000000000032";
const std::string GroupsPath = "/v1.0/me/memberOf/microsoft.graph.group";

// One page of a Graph list. ANext is a path with its query and becomes an absolute link, as Graph
// sends it; left empty, the page has no link and ends the list.
json Page(const json& AValues, const std::string& ANext = {})
{
    json page = { { "value", AValues } };
    if (!ANext.empty())
        page["@odata.nextLink"] = "https://graph.test" + ANext;
    return page;
}

// Without AQuery the entry does not tie down the query. The requests for sub-folders, for example,
// carry $top and $select but are answered by entries that name only the path.
json GroupsEntry(const std::string& APath, const json& AAnswer, const std::string& AQuery = {})
{
    json entry = { { "path", APath }, { "json", AAnswer } };
    if (!AQuery.empty())
        entry["query"] = AQuery;
    return entry;
}

// Answers for every count of group AId: empty lists, an empty drive.
json EmptyCounts(const std::string& AId)
{
    const std::string base = "/v1.0/groups/" + AId;
    json entries = json::array();
    // These are the five lists a group's counts are read from. Each answers with a single page, so
    // a group scripted this way costs five requests.
    for (const char* part : { "/members", "/owners", "/conversations", "/events", "/drive/root/children" })
        entries.push_back(GroupsEntry(base + part, Page(json::array())));
    return entries;
}

// The session gets its token directly, so unlike the feature service tests this fixture needs no
// vault, account or store.
class GraphOutlookGroupsTest : public Testing::GraphFakeTest {
protected:
    void SetUp() override
    {
        Testing::GraphFakeTest::SetUp();
        Session = std::make_shared<TGraphOutlookProviderSession>(GroupsAccount, "tok");
    }
    // Gives each request as "GET /v1.0/...", query included, in the order the fake recorded them,
    // so that a test can count one exact request.
    std::vector<std::string> Targets()
    {
        std::vector<std::string> result;
        for (const json& record : Requests())
            result.push_back(record["method"].get<std::string>() + " " + record["target"].get<std::string>());
        return result;
    }
    std::shared_ptr<TGraphOutlookProviderSession> Session;
};

TEST_F(GraphOutlookGroupsTest, ListsMailEnabledGroupsWithTheirCounts)
{
    // Only g1 may come through. The others fail on a false flag, a missing flag, a flag given as
    // the text "1", and a missing id.
    json groups = json::array({
        {{"id", "sec"}, {"displayName", "Sicherheit"}, {"mailEnabled", false}},
        {{"id", "nomail"}, {"displayName", "Ohne Angabe"}},
        {{"id", "one"}, {"displayName", "Eins"}, {"mailEnabled", "1"}},
        {{"displayName", "Ohne id"}, {"mailEnabled", true}},
        {{"id", "g1"}, {"displayName", "Vertrieb"}, {"mail", "vertrieb@contoso.test"}, {"description", "Team"}, {"mailEnabled", true}},
    });
    const std::string base = "/v1.0/groups/g1";
    // Members are spread over three pages linked by $skiptoken, so the count is right only if each
    // next link is followed.
    json members1 = json::array(), members2 = json::array(), members3 = json::array();
    for (int i = 0; i < 999; ++i) {
        members1.push_back({ { "id", "m" + std::to_string(i) } });
        members2.push_back(json::object()); // counted even without an id
    }
    members3.push_back({ { "id", "last" } });
    // An entry that is not an object is not counted, unlike the empty objects of the second page.
    members3.push_back("not an object");
    // The queries are part of the check: a list asked for with other fields or another page size
    // finds no answer. Owners are refused with 403 while the other four counts succeed. In the
    // drive, d1 appears both under the root and under d2.
    Script(json::array({
        GroupsEntry(GroupsPath, Page(groups), "$select=id,displayName,description,mail,mailEnabled&$top=100"),
        GroupsEntry(base + "/members", Page(members1, base + "/members?$skiptoken=2"), "$top=999&$select=id"),
        GroupsEntry(base + "/members", Page(members2, base + "/members?$skiptoken=3"), "$skiptoken=2"),
        GroupsEntry(base + "/members", Page(members3), "$skiptoken=3"),
        {{"path", base + "/owners"}, {"status", 403}, {"json", {{"error", {{"code", "Authorization_RequestDenied"}, {"message", "Zugriff verweigert"}}}}}},
        GroupsEntry(base + "/conversations", Page(json::array({{{"id", "c1"}, {"lastDeliveredDateTime", "2024-05-02T10:00:00Z"}},
                                                         {{"id", "c2"}, {"lastDeliveredDateTime", "2024-05-04T10:00:00Z"}}})),
            "$top=100&$select=id,lastDeliveredDateTime"),
        GroupsEntry(base + "/events", Page(json::array({{{"id", "e1"}, {"lastModifiedDateTime", "2024-05-03T10:00:00Z"}}})),
            "$top=100&$select=id,lastModifiedDateTime"),
        GroupsEntry(base + "/drive/root/children", Page(json::array({
            {{"id", "f-a"}, {"file", json::object()}, {"lastModifiedDateTime", "2024-05-01T00:00:00Z"}},
            {{"id", "d1"}, {"folder", {{"childCount", 3}}}},
            {{"id", "d2"}, {"folder", json::object()}},
        })), "$top=200&$select=id,lastModifiedDateTime,file,folder"),
        GroupsEntry(base + "/drive/items/d2/children", Page(json::array({
            {{"id", "d1"}, {"folder", json::object()}}, // the same folder under a second parent
            {{"id", "note"}, {"lastModifiedDateTime", "2024-06-01T00:00:00Z"}}, // neither file nor folder
        }))),
        GroupsEntry(base + "/drive/items/d1/children", Page(json::array({{{"id", "f-b"}, {"file", json::object()}}, {{"id", "f-c"}, {"file", json::object()}}}))),
    }));
    // Taken before the call, so the synchronisation time can be checked as a lower bound without
    // knowing the exact moment.
    const Core::TDateTime before = Core::TDateTime::Now();
    const std::vector<TMicrosoft365Group> read = Session->GetMicrosoft365Groups();
    ASSERT_EQ(read.size(), 1u);
    const TMicrosoft365Group& group = read[0];
    // The id is derived from the account and Graph's group id, so reading the same group again
    // gives the same id.
    EXPECT_EQ(group.Id, Core::StableEntityId("microsoft365-group:" + GroupsAccount, "g1"));
    EXPECT_EQ(group.AccountId, GroupsAccount);
    EXPECT_EQ(group.DisplayName, "Vertrieb");
    EXPECT_EQ(group.EmailAddress, "vertrieb@contoso.test");
    EXPECT_EQ(group.Description, "Team");
    // Neither flag is among the fields requested from Graph. Membership follows from the list
    // itself, which holds the groups the user is a member of.
    EXPECT_TRUE(group.IsMember);
    EXPECT_FALSE(group.IsFavorite);
    // 999 on the first page, 999 without an id on the second and 1 on the third; the text entry is
    // left out.
    EXPECT_EQ(group.MemberCount, 1999);
    // The refused list leaves its count at 0 and puts its name and error into LastContentError.
    // The counts after it are still read.
    EXPECT_EQ(group.OwnerCount, 0);
    EXPECT_EQ(group.LastContentError, "owners: Microsoft 365 verweigert die angeforderte Berechtigung: Zugriff verweigert");
    EXPECT_EQ(group.ConversationCount, 2);
    EXPECT_EQ(group.EventCount, 1);
    // f-a lies under the root, f-b and f-c under d1. The note is neither file nor folder and is
    // not counted.
    EXPECT_EQ(group.FileCount, 3);
    EXPECT_EQ(group.FolderCount, 3); // d1, d2 and d1 again; d1 is walked once
    // The latest date is that of the note under d2. An item counts for the activity even when it
    // counts neither as a file nor as a folder.
    EXPECT_EQ(group.LastActivityUtc, Core::TDateTime::Encode(2024, 6, 1));
    EXPECT_GE(group.LastSynchronizedUtc, before);
    const std::vector<std::string> sent = Targets();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "GET /v1.0/groups/g1/drive/items/d1/children?$top=200&$select=id,lastModifiedDateTime,file,folder"), 1);
    // One group page, three member pages, one request each for owners, conversations and events,
    // then three drive listings: the root, d1 and d2.
    EXPECT_EQ(sent.size(), 10u);
}

TEST_F(GraphOutlookGroupsTest, FailedCountsAreJoinedAndTheOthersStay)
{
    const std::string base = "/v1.0/groups/g2";
    // Two walks break after a good start. The second conversation page is an array instead of a
    // page object, and the listing of folder d is not JSON at all.
    Script(json::array({
        GroupsEntry(GroupsPath, Page(json::array({{{"id", "g2"}, {"mailEnabled", true}}}))),
        GroupsEntry(base + "/members", Page(json::array({json::object(), json::object()}))),
        GroupsEntry(base + "/owners", Page(json::array({json::object()}))),
        GroupsEntry(base + "/conversations", Page(json::array({{{"lastDeliveredDateTime", "2024-01-05T00:00:00Z"}}}), base + "/conversations?$skiptoken=2")),
        {{"path", base + "/conversations"}, {"query", "$skiptoken=2"}, {"body", "[]"}},
        GroupsEntry(base + "/events", Page(json::array({{{"lastModifiedDateTime", "2024-02-01T00:00:00Z"}}}))),
        GroupsEntry(base + "/drive/root/children", Page(json::array({{{"id", "x"}, {"file", json::object()}, {"lastModifiedDateTime", "2025-01-01T00:00:00Z"}},
                                                               {{"id", "d"}, {"folder", json::object()}}}))),
        {{"path", base + "/drive/items/d/children"}, {"body", "kaputt"}},
    }));
    const std::vector<TMicrosoft365Group> read = Session->GetMicrosoft365Groups();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].MemberCount, 2);
    EXPECT_EQ(read[0].OwnerCount, 1);
    // The first page held one conversation, but the count is taken over only when the whole list
    // was read, so it stays at 0.
    EXPECT_EQ(read[0].ConversationCount, 0);
    EXPECT_EQ(read[0].EventCount, 1);
    // The drive walk failed after counting the root: its counts stay, its date does not.
    EXPECT_EQ(read[0].FileCount, 1);
    EXPECT_EQ(read[0].FolderCount, 1);
    // The failures are joined with "; " in the order of the counts, each led by the name of its
    // list. Lists that were read do not appear.
    EXPECT_EQ(read[0].LastContentError,
        "conversations: Microsoft Graph lieferte keine Gruppeninhalte.; files: Microsoft Graph lieferte keine Gruppendateien.");
    // The conversations read before the failure count for the latest activity; the
    // events' later date raises it.
    EXPECT_EQ(read[0].LastActivityUtc, Core::TDateTime::Encode(2024, 2, 1));
}

TEST_F(GraphOutlookGroupsTest, GroupWithoutContentHasNoActivity)
{
    json script = EmptyCounts("g3");
    // The flag as the text "True" is accepted, while the text "1" in the first test is not.
    script.insert(script.begin(), GroupsEntry(GroupsPath, Page(json::array({{{"id", "g3"}, {"mailEnabled", "True"}}}))));
    Script(script);
    const std::vector<TMicrosoft365Group> read = Session->GetMicrosoft365Groups();
    ASSERT_EQ(read.size(), 1u);
    // With no dated entry the activity stays unset instead of taking a default date or the time of
    // the refresh.
    EXPECT_TRUE(read[0].LastActivityUtc.IsNone());
    EXPECT_EQ(read[0].LastContentError, "");
    EXPECT_EQ(read[0].MemberCount + read[0].FileCount + read[0].FolderCount, 0);
}

// The walk was written to end with the groups read so far when a page of the group list
// is unreadable; the refresh would then replace the stored groups with that truncated
// list. An unreadable page raises instead, on the first page as on a later one.
TEST_F(GraphOutlookGroupsTest, UnreadableGroupPageRaisesInsteadOfTruncating)
{
    // The three bodies are text that is not JSON, JSON of the wrong type and a JSON null. They
    // have to end in the same error, so that none of them passes for an empty group list.
    for (const char* body : { "<html>gateway</html>", "[]", "null" }) {
        SCOPED_TRACE(body);
        // Entries scripted earlier win, so without the reset the body of the previous round could
        // still be the one served.
        FGraph->Reset();
        Script(json::array({ { { "path", GroupsPath }, { "body", body } } }));
        EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365Groups(); }),
            "Microsoft Graph lieferte keine Microsoft-365-Gruppen.");
    }
    FGraph->Reset();
    json script = EmptyCounts("g4");
    // Here the first page is good and its group is read with its counts. The error on the second
    // page has to discard that group instead of returning it.
    script.insert(script.begin(), GroupsEntry(GroupsPath, Page(json::array({{{"id", "g4"}, {"mailEnabled", true}}}), GroupsPath + "?$skiptoken=2")));
    script.push_back({ { "path", GroupsPath }, { "query", "$skiptoken=2" }, { "body", "Service Unavailable" } });
    Script(script);
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365Groups(); }),
        "Microsoft Graph lieferte keine Microsoft-365-Gruppen.");
}

// A cancellation during the counts is caught by each remaining count of the page's groups
// and ends the call at the next page request of the group list.
TEST_F(GraphOutlookGroupsTest, CancellationEndsTheWalkAtTheNextGroupPage)
{
    // A client that works against the fake as usual but cancels itself during the first count,
    // which makes the moment of the cancellation exact.
    class TCancellingClient : public TMicrosoftGraphClient {
    public:
        TCancellingClient()
            : TMicrosoftGraphClient("tok", "")
        {
        }
        std::string ExecuteJson(const std::string& AMethod, const std::string& APath, const std::string& ABody) override
        {
            // The request is finished before the cancellation, so the members answer is still
            // delivered and the first error belongs to the owners.
            std::string answer = TMicrosoftGraphClient::ExecuteJson(AMethod, APath, ABody);
            if (APath.find("/members") != std::string::npos)
                CancelRequests();
            return answer;
        }
    };
    // The two rounds differ only in the next link. Without one, no group request follows, and the
    // call returns the group with the errors of its counts. With one, the request for the next
    // page is outside the guarded counts, and its EAbort reaches the caller.
    for (const bool morePages : { false, true }) {
        SCOPED_TRACE(morePages);
        FGraph->Reset();
        json script = EmptyCounts("g5");
        script.insert(script.begin(), GroupsEntry(GroupsPath, Page(json::array({ { { "id", "g5" }, { "mailEnabled", true } } }),
                                                            morePages ? GroupsPath + "?$skiptoken=2" : std::string())));
        Script(script);
        // Declared ahead of the session that uses it, so it is destroyed after the session.
        TCancellingClient client;
        auto session = TGraphOutlookProviderSession::CreateWithClient(GroupsAccount, &client, false);
        if (morePages) {
            EXPECT_THROW(session->GetMicrosoft365Groups(), Core::EAbort);
        } else {
            const std::vector<TMicrosoft365Group> read = session->GetMicrosoft365Groups();
            ASSERT_EQ(read.size(), 1u);
            // The client stays cancelled, so another request gives the exact text each remaining
            // count must have recorded. This request does not reach the fake either, as the count
            // of two below shows.
            const std::string abort = ErrorOf<Core::EAbort>([&] { client.ExecuteJson("GET", "me", {}); });
            ASSERT_NE(abort, "");
            EXPECT_EQ(read[0].LastContentError,
                "owners: " + abort + "; conversations: " + abort + "; events: " + abort + "; files: " + abort);
        }
        EXPECT_EQ(Requests().size(), 2u); // the group page and the members
    }
}

TEST_F(GraphOutlookGroupsTest, DriveWalkStopsAtTheTenThousandAndFirstFolder)
{
    // The loop includes 10000, so the root holds one file and the 10,001 folders d0 to d10000, one
    // more than the walk accepts.
    json root = json::array({ { { "id", "file" }, { "file", json::object() } } });
    for (int i = 0; i <= 10000; ++i)
        root.push_back({ { "id", "d" + std::to_string(i) }, { "folder", json::object() } });
    json script = json::array({ GroupsEntry(GroupsPath, Page(json::array({ { { "id", "big" }, { "mailEnabled", true } } }))) });
    // The empty drive listing is left out because it would be scripted first and win over the
    // large root added below.
    for (const json& entry : EmptyCounts("big"))
        if (entry["path"] != "/v1.0/groups/big/drive/root/children")
            script.push_back(entry);
    script.push_back(GroupsEntry("/v1.0/groups/big/drive/root/children", Page(root)));
    Script(script);
    const std::vector<TMicrosoft365Group> read = Session->GetMicrosoft365Groups();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].LastContentError, "files: Microsoft-365-Gruppenlaufwerk ueberschreitet die sichere Ordnergrenze.");
    // The counts made before the stop are kept, as with a listing that fails. The folder that
    // crosses the limit is included, hence 10,001.
    EXPECT_EQ(read[0].FileCount, 1);
    EXPECT_EQ(read[0].FolderCount, 10001);
    // One group page, the members, owners, conversations and events, and the root listing.
    EXPECT_EQ(Requests().size(), 6u); // no folder was listed after the stop
}

// A client that answers the group list and the drive listings itself: a drive of exactly
// 10,000 sub-folders (ten under the root, 999 below each) needs 10,001 listings, too many
// for a round trip each over the fake server.
class TDriveClient : public TMicrosoftGraphClient {
public:
    TDriveClient()
        : TMicrosoftGraphClient("tok", "")
    {
    }
    // The base class is never called, so nothing goes over the network. The paths arrive relative
    // to the service root, without the "/v1.0/" that the scripts for the fake carry.
    std::string ExecuteJson(const std::string& AMethod, const std::string& APath, const std::string&) override
    {
        ++Requests;
        // Reading the groups must only read; a write would end the test with this exception.
        if (AMethod != "GET")
            throw Core::EInvalidOperation("unexpected " + AMethod);
        if (APath.starts_with("me/memberOf/"))
            return R"({"value":[{"id":"g","mailEnabled":true}]})";
        // Eleven entries for ten different folders: top0 to top9 and top0 once more.
        if (APath.starts_with("groups/g/drive/root/children")) {
            json items = json::array();
            for (int i = 0; i < 10; ++i)
                items.push_back({ { "id", "top" + std::to_string(i) }, { "folder", json::object() } });
            items.push_back({ { "id", "top0" }, { "folder", json::object() } }); // listed twice
            return Page(items).dump();
        }
        const std::string prefix = "groups/g/drive/items/";
        if (APath.starts_with(prefix)) {
            // Cuts the folder id out between the prefix and the next slash:
            // "groups/g/drive/items/top3/children" gives "top3".
            const std::string folder = APath.substr(prefix.size(), APath.find('/', prefix.size()) - prefix.size());
            // Counts the listings of each folder, so the test can see whether one was walked
            // twice.
            ++Listed[folder];
            json items = json::array();
            // Only the folders directly under the root have an id without a dash. Each of them
            // gets 999 sub-folders, top3-0 to top3-998 for top3; those get none, so the tree ends
            // at the second level.
            if (folder.find('-') == std::string::npos)
                for (int i = 0; i < 999; ++i)
                    items.push_back({ { "id", folder + "-" + std::to_string(i) }, { "folder", json::object() } });
            // One file for each listing makes the file count equal to the number of folders
            // listed.
            items.push_back({ { "id", folder + ".txt" }, { "file", json::object() } });
            return Page(items).dump();
        }
        // Members, owners, conversations and events are answered with an empty last page, so that
        // only the drive matters.
        return Page(json::array()).dump();
    }
    int Requests = 0;
    std::map<std::string, int> Listed;
};

// The limit applies to different folders, not to entries. The root names 11 folders and the level
// below 9,990, which makes 10,001 entries, but only 10,000 of them are distinct and the walk has
// to finish.
TEST(GraphOutlookGroupsDrive, DriveOfTenThousandFoldersIsWalkedCompletely)
{
    TDriveClient client;
    auto session = TGraphOutlookProviderSession::CreateWithClient(GroupsAccount, &client, false);
    const std::vector<TMicrosoft365Group> read = session->GetMicrosoft365Groups();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].LastContentError, "");
    EXPECT_EQ(read[0].FolderCount, 10001); // 10,000 folders, one of them listed twice
    // Each listed folder holds one file. The second entry for top0 adds to the folder count but
    // not here, because the folder is not listed again.
    EXPECT_EQ(read[0].FileCount, 10000);
    // The 10 top folders and their 9,990 sub-folders; the root is answered by another branch and
    // is not recorded.
    EXPECT_EQ(client.Listed.size(), 10000u);
    for (const auto& [folder, times] : client.Listed)
        ASSERT_EQ(times, 1) << folder;
}

TEST_F(GraphOutlookGroupsTest, PostsComeThreadByThreadWithTextBodiesAsHtml)
{
    // An id of spaces counts as missing, and the error comes before any request is made.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { Session->GetMicrosoft365GroupPosts("g", " "); }),
        "Gruppen- oder Unterhaltungskennung fehlt.");
    // The ids are percent-encoded as single path segments. Unencoded, the slash in "c/1" would
    // split the conversation id into two segments.
    const std::string threads = "/v1.0/groups/g%201/conversations/c%2F1/threads";
    // The thread with an empty id is skipped: no posts are scripted for it. The post without an id
    // is dropped as well, so two posts remain.
    Script(json::array({
        GroupsEntry(threads, Page(json::array({{{"id", "t1"}}, {{"id", ""}}, {{"id", "t2"}}})), "$top=50&$select=id"),
        GroupsEntry(threads + "/t1/posts", Page(json::array({
            {{"id", "p1"}, {"from", {{"emailAddress", {{"name", "Anna"}, {"address", "anna@contoso.test"}}}}},
                {"body", {{"contentType", "Text"}, {"content", "a < b & \"c\" > d\r\nzwei\ndrei\rvier"}}},
                {"hasAttachments", true}, {"createdDateTime", "2024-04-01T08:00:00Z"}, {"lastModifiedDateTime", "2024-04-01T09:00:00Z"}},
            {{"body", {{"content", "ohne id"}}}},
        })), "$top=100&$select=id,createdDateTime,lastModifiedDateTime,from,body,hasAttachments"),
        GroupsEntry(threads + "/t2/posts", Page(json::array({{{"id", "p2"}, {"body", {{"contentType", "html"}, {"content", "<p> Hallo <b>Welt</b> </p>"}}}}}))),
    }));
    const std::vector<TMicrosoft365GroupPost> posts = Session->GetMicrosoft365GroupPosts("g 1", "c/1");
    ASSERT_EQ(posts.size(), 2u);
    // The group id is part of the name space of a post's id, in contrast to the groups, whose ids
    // are built with the account.
    EXPECT_EQ(posts[0].Id, Core::StableEntityId("microsoft365-group-post:g 1", "p1"));
    EXPECT_EQ(posts[0].GroupServerId, "g 1");
    EXPECT_EQ(posts[0].ConversationServerId, "c/1");
    EXPECT_EQ(posts[0].ThreadServerId, "t1");
    EXPECT_EQ(posts[0].FromName, "Anna");
    EXPECT_EQ(posts[0].FromAddress, "anna@contoso.test");
    // A text body is escaped first and its line ends become <br>. The pair \r\n gives one break,
    // not two, and a lone \n or \r gives one as well.
    EXPECT_EQ(posts[0].BodyHtml, "a &lt; b &amp; &quot;c&quot; &gt; d<br>zwei<br>drei<br>vier");
    // The preview keeps the plain characters instead of the entities. Only nine characters are
    // compared, so the test leaves open how the line ends appear in it.
    EXPECT_EQ(posts[0].Preview.substr(0, 9), "a < b & \"");
    EXPECT_TRUE(posts[0].HasAttachments);
    EXPECT_EQ(posts[0].CreatedUtc, Core::TDateTime::Encode(2024, 4, 1, 8));
    EXPECT_EQ(posts[0].ModifiedUtc, Core::TDateTime::Encode(2024, 4, 1, 9));
    EXPECT_EQ(posts[1].ThreadServerId, "t2");
    // A body already sent as HTML is kept as it is, outer spaces included; only the preview loses
    // its tags and is trimmed.
    EXPECT_EQ(posts[1].BodyHtml, "<p> Hallo <b>Welt</b> </p>");
    EXPECT_EQ(posts[1].Preview, "Hallo Welt");

    // The thread list is good but its posts are an array instead of a page. The call raises
    // instead of returning the posts read so far, and the message tells posts from threads.
    FGraph->Reset();
    Script(json::array({ GroupsEntry("/v1.0/groups/g/conversations/c/threads", Page(json::array({{{"id", "t"}}}))),
        { { "path", "/v1.0/groups/g/conversations/c/threads/t/posts" }, { "body", "[]" } } }));
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365GroupPosts("g", "c"); }),
        "Microsoft Graph lieferte keine Gruppenbeitr\xC3\xA4ge.");
    FGraph->Reset();
    Script(R"([{"path": "/v1.0/groups/g/conversations/c/threads", "body": "x"}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365GroupPosts("g", "c"); }),
        "Microsoft Graph lieferte keine Gruppen-Threads.");
}

TEST_F(GraphOutlookGroupsTest, ConversationsEventsAndDriveItemsAreMapped)
{
    Script(json::array({
        GroupsEntry("/v1.0/groups/g/conversations", Page(json::array({
            {{"id", "c1"}, {"topic", "Planung"}, {"preview", "Gr\xC3\x83\xC2\xBC\xC3\x83\xC5\xB8" "e"}, {"uniqueSenders", json::array({"Anna", "Ben"})},
                {"hasAttachments", "true"}, {"lastDeliveredDateTime", "2024-05-01T12:00:00Z"}},
            {{"topic", "ohne id"}},
        })), "$top=50&$select=id,topic,preview,uniqueSenders,hasAttachments,lastDeliveredDateTime"),
        GroupsEntry("/v1.0/groups/g/events", Page(json::array({
            {{"id", "e1"}, {"subject", "Sommerfest"}, {"body", {{"content", "<p>Grill</p>"}}}, {"bodyPreview", "Grill"},
                {"location", {{"displayName", "Hof"}}}, {"organizer", {{"emailAddress", {{"name", "Chef"}, {"address", "chef@contoso.test"}}}}},
                {"start", {{"dateTime", "2024-07-01T16:00:00.0000000"}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", "2024-07-01T22:00:00.0000000"}, {"timeZone", "UTC"}}}, {"isAllDay", false},
                {"webLink", "https://outlook.test/e1"}},
        })), "$top=100&$select=id,subject,body,bodyPreview,start,end,location,organizer,isAllDay,webLink"),
        GroupsEntry("/v1.0/groups/g/drive/root/children", Page(json::array({
            {{"id", "i1"}, {"name", "Bericht.pdf"}, {"size", 5000000000LL}, {"webUrl", "https://sp.test/i1"},
                {"lastModifiedDateTime", "2024-05-02T00:00:00Z"}, {"parentReference", {{"id", "root-id"}}}, {"file", json::object()}},
            {{"id", "i2"}, {"name", "Ordner"}, {"folder", {{"childCount", 4}}}},
        })), "$top=200&$select=id,name,size,webUrl,lastModifiedDateTime,parentReference,file,folder"),
        GroupsEntry("/v1.0/groups/g/drive/items/i2/children", Page(json::array()), "$top=200&$select=id,name,size"),
    }));
    // The second conversation has no id and is left out.
    const auto conversations = Session->GetMicrosoft365GroupConversations("g");
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].Id, Core::StableEntityId("microsoft365-group-conversation:g", "c1"));
    // The scripted preview is UTF-8 that was read as Windows-1252 and encoded a second time; the
    // mapping undoes this. The literal is split before the "e" because it is a hex digit and would
    // otherwise belong to the escape.
    EXPECT_EQ(conversations[0].Preview, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(conversations[0].UniqueSenders, "Anna, Ben");
    // Graph's flag was scripted as the text "true", which is accepted like the JSON value.
    EXPECT_TRUE(conversations[0].HasAttachments);
    EXPECT_EQ(conversations[0].LastDeliveredUtc, Core::TDateTime::Encode(2024, 5, 1, 12));
    // The conversation list names no thread, so the field stays empty.
    EXPECT_EQ(conversations[0].ThreadServerId, "");

    const auto events = Session->GetMicrosoft365GroupEvents("g");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Id, Core::StableEntityId("microsoft365-group-event:g", "e1"));
    EXPECT_EQ(events[0].BodyHtml, "<p>Grill</p>");
    EXPECT_EQ(events[0].Location, "Hof");
    EXPECT_EQ(events[0].OrganizerAddress, "chef@contoso.test");
    // The scripted time has seven decimals and no offset; its zone is given in a separate field.
    EXPECT_EQ(events[0].StartUtc, Core::TDateTime::Encode(2024, 7, 1, 16));
    EXPECT_EQ(events[0].EndUtc, Core::TDateTime::Encode(2024, 7, 1, 22));
    EXPECT_EQ(events[0].WebUrl, "https://outlook.test/e1");

    // A blank folder id means the root of the drive.
    const auto items = Session->GetMicrosoft365GroupDriveItems("g", " ");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Id, Core::StableEntityId("microsoft365-group-drive-item:g", "i1"));
    EXPECT_EQ(items[0].ParentServerId, "root-id");
    // The size is larger than 32 bits can hold and must not be cut off on the way from the JSON.
    EXPECT_EQ(items[0].SizeBytes, 5000000000LL);
    EXPECT_FALSE(items[0].IsFolder);
    EXPECT_EQ(items[0].ChildCount, 0);
    EXPECT_TRUE(items[1].IsFolder);
    // The number comes from the folder entry itself, not from a listing: the listing of i2
    // requested below is empty.
    EXPECT_EQ(items[1].ChildCount, 4);
    EXPECT_TRUE(Session->GetMicrosoft365GroupDriveItems("g", "i2").empty());

    // The blank group id is refused even when a folder id is given, with the same message from the
    // three calls.
    for (const auto& call : std::vector<std::function<void()>> { [&] { Session->GetMicrosoft365GroupConversations(" "); },
             [&] { Session->GetMicrosoft365GroupEvents(""); }, [&] { Session->GetMicrosoft365GroupDriveItems(" ", "i2"); } })
        EXPECT_EQ(ErrorOf<Core::EArgumentException>(call), "Die Microsoft-365-Gruppenkennung fehlt.");
    // An empty array is valid JSON but not a page. It must not pass for a group without content.
    FGraph->Reset();
    Script(R"([{"path": "/v1.0/groups/g/conversations", "body": "[]"}, {"path": "/v1.0/groups/g/events", "body": "[]"},
               {"path": "/v1.0/groups/g/drive/root/children", "body": "[]"}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365GroupConversations("g"); }),
        "Microsoft Graph lieferte keine Gruppenunterhaltungen.");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365GroupEvents("g"); }), "Microsoft Graph lieferte keine Gruppentermine.");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Session->GetMicrosoft365GroupDriveItems("g", ""); }),
        "Microsoft Graph lieferte keine Gruppendateien.");
}

TEST_F(GraphOutlookGroupsTest, WritesAreCheckedBeforeAnyRequest)
{
    const Core::TDateTime start = Core::TDateTime::Encode(2024, 7, 1, 16);
    // The cases also fix the order of the checks. The first conversation call lacks group, topic
    // and content and reports the group. The upload without a name raises the argument error
    // before its path matters. An event must end after it starts, so equal times are refused, and
    // so is an unset start.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        { [&] { Session->CreateMicrosoft365GroupConversation(" ", "", ""); }, "Die Microsoft-365-Gruppenkennung fehlt." },
        { [&] { Session->CreateMicrosoft365GroupConversation("g", " ", ""); }, "F\xC3\xBCr die Gruppenunterhaltung ist ein Thema erforderlich." },
        { [&] { Session->CreateMicrosoft365GroupConversation("g", "T", " "); }, "F\xC3\xBCr die Gruppenunterhaltung ist ein Inhalt erforderlich." },
        { [&] { Session->ReplyMicrosoft365GroupPost("g", "t", " ", "x"); }, "Gruppen-, Thread- oder Beitragskennung fehlt." },
        { [&] { Session->ReplyMicrosoft365GroupPost("g", "t", "p", "\n"); }, "F\xC3\xBCr die Gruppenantwort ist ein Inhalt erforderlich." },
        { [&] { Session->CreateMicrosoft365GroupEvent("", "S", "", "", start, start.AddHours(1), false); }, "Die Microsoft-365-Gruppenkennung fehlt." },
        { [&] { Session->CreateMicrosoft365GroupEvent("g", " ", "", "", start, start.AddHours(1), false); }, "Der Terminbetreff fehlt." },
        { [&] { Session->CreateMicrosoft365GroupEvent("g", "S", "", "", start, start, false); }, "Der Gruppentermin ben\xC3\xB6tigt einen g\xC3\xBCltigen Zeitraum." },
        { [&] { Session->CreateMicrosoft365GroupEvent("g", "S", "", "", {}, start, false); }, "Der Gruppentermin ben\xC3\xB6tigt einen g\xC3\xBCltigen Zeitraum." },
        { [&] { Session->DeleteMicrosoft365GroupEvent("g", " "); }, "Gruppen- oder Terminkennung fehlt." },
        { [&] { Session->CreateMicrosoft365GroupDriveFolder("g", "", " "); }, "Gruppenkennung oder Ordnername fehlt." },
        { [&] { Session->UploadMicrosoft365GroupFile("g", "", " ", "/etc/hostname"); }, "Gruppenkennung oder Dateiname fehlt." },
        { [&] { Session->DeleteMicrosoft365GroupDriveItem(" ", "i"); }, "Gruppen- oder Dateikennung fehlt." },
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(ErrorOf<Core::EArgumentException>(call), message);
    Testing::TTempFolder temp;
    // Group and name are valid here, so only the path is at fault: blank, missing, or a folder
    // instead of a file. It raises another exception type than the argument checks.
    for (const std::string& path : { std::string(" "), temp.File("missing.txt"), temp.Path() })
        EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { Session->UploadMicrosoft365GroupFile("g", "", "a.txt", path); }),
            "Die hochzuladende Gruppendatei ist nicht verf\xC3\xBCgbar.");
    // No request may have been sent by the calls above, or a refused write could leave a part of
    // its work in Graph.
    EXPECT_TRUE(Requests().empty());
}

TEST_F(GraphOutlookGroupsTest, WritesSendTheirBodies)
{
    Testing::TTempFolder temp;
    const std::string file = temp.File("local.bin");
    // The length of 15 is given because a string built from the bare literal would end at the null
    // byte, after 6 characters.
    const std::string content = std::string("Inhalt\0mit Null", 15);
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before the upload reads it.
    std::ofstream(file, std::ios::binary) << content;
    Script(R"([{"method": "POST", "path": "/v1.0/groups/g/conversations", "status": 201, "body": "{}"},
               {"method": "POST", "path": "/v1.0/groups/g/threads/t/posts/p%2B1/reply", "status": 202},
               {"method": "POST", "path": "/v1.0/groups/g/events", "status": 201, "times": 2, "body": "{}"},
               {"method": "DELETE", "path": "/v1.0/groups/g/events/e1", "status": 204},
               {"method": "POST", "path": "/v1.0/groups/g/drive/root/children", "status": 201, "body": "{}"},
               {"method": "POST", "path": "/v1.0/groups/g/drive/items/d1/children", "status": 201, "body": "{}"},
               {"method": "PUT", "path": "/v1.0/groups/g/drive/root:/Mein%20Bericht.pdf:/content", "status": 201, "body": "{}"},
               {"method": "PUT", "path": "/v1.0/groups/g/drive/items/d1:/x.pdf:/content", "status": 201, "body": "{}"},
               {"method": "DELETE", "path": "/v1.0/groups/g/drive/items/i9", "status": 204}])");
    // The group id and topic lose their outer spaces, the content keeps them, as the expected body
    // below shows.
    Session->CreateMicrosoft365GroupConversation(" g ", " Thema ", " <p>Hallo \xC3\xA4</p> ");
    // The plus sign in the post id has to arrive as %2B, or the scripted path does not match.
    Session->ReplyMicrosoft365GroupPost("g", "t", "p+1", "<p>Antwort</p>");
    const Core::TDateTime start = Core::TDateTime::Encode(2024, 7, 1, 16, 5, 9);
    Session->CreateMicrosoft365GroupEvent("g", " Fest ", "<p>B</p>", " Hof ", start, start.AddHours(6), true);
    // The blank location is left out of the request instead of being sent as an empty name.
    Session->CreateMicrosoft365GroupEvent("g", "Ohne Ort", "", "  ", start, start.AddMinutes(30), false);
    Session->DeleteMicrosoft365GroupEvent(" g", "e1 ");
    // A blank parent id creates the folder under the root; with "d1", as in the next call, the
    // request goes to that item's children.
    Session->CreateMicrosoft365GroupDriveFolder("g", "  ", " Neu ");
    Session->CreateMicrosoft365GroupDriveFolder("g", "d1", "Unter");
    // Both the name and the local path are trimmed. The space inside the name stays and is encoded
    // as %20 in the target.
    Session->UploadMicrosoft365GroupFile("g", "", " Mein Bericht.pdf ", " " + file + " ");
    Session->UploadMicrosoft365GroupFile("g", "d1", "x.pdf", file);
    Session->DeleteMicrosoft365GroupDriveItem("g", "i9");

    const json sent = Requests();
    // One request for each call, in the order of the calls, so the indexes below follow the list
    // above.
    ASSERT_EQ(sent.size(), 10u);
    EXPECT_EQ(sent[0]["body"], R"({"topic":"Thema","threads":[{"posts":[{"body":{"contentType":"html","content":" <p>Hallo \u00E4</p> "}}]}]})");
    EXPECT_EQ(sent[1]["body"], R"({"post":{"body":{"contentType":"html","content":"<p>Antwort</p>"}}})");
    // The six hours added to 16:05:09 give 22:05:09. The times are sent without an offset, with
    // UTC named beside them.
    EXPECT_EQ(sent[2]["body"], R"({"subject":"Fest","body":{"contentType":"html","content":"<p>B</p>"},)"
                               R"("start":{"dateTime":"2024-07-01T16:05:09","timeZone":"UTC"},)"
                               R"("end":{"dateTime":"2024-07-01T22:05:09","timeZone":"UTC"},"isAllDay":true,"location":{"displayName":"Hof"}})");
    EXPECT_EQ(sent[3]["body"], R"({"subject":"Ohne Ort","body":{"contentType":"html","content":""},)"
                               R"("start":{"dateTime":"2024-07-01T16:05:09","timeZone":"UTC"},)"
                               R"("end":{"dateTime":"2024-07-01T16:35:09","timeZone":"UTC"},"isAllDay":false})");
    // The spaces around both ids are gone; otherwise they would stand encoded in the target.
    EXPECT_EQ(sent[4]["target"], "/v1.0/groups/g/events/e1");
    // The conflict setting asks Graph to rename the new folder if the name is taken, instead of
    // failing.
    EXPECT_EQ(sent[5]["body"], R"({"name":"Neu","folder":{},"@microsoft.graph.conflictBehavior":"rename"})");
    EXPECT_EQ(sent[6]["target"], "/v1.0/groups/g/drive/items/d1/children");
    // The file is sent as raw bytes, and the type does not depend on the .pdf ending.
    EXPECT_EQ(sent[7]["headers"]["content-type"], "application/octet-stream");
    EXPECT_EQ(sent[7]["size"], content.size());
    // The content has a null byte, so it is checked by its length and by the digest the fake
    // recorded, not as text. A body cut at the null byte fails both checks.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    std::string hex;
    for (unsigned char byte : digest) {
        static const char* digits = "0123456789abcdef";
        // The high half of the byte comes first: 0xAF gives "a" and then "f".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(sent[7]["sha256"], hex);
    // With a parent id the upload addresses the new file by its name relative to that folder,
    // between the two colons.
    EXPECT_EQ(sent[8]["target"], "/v1.0/groups/g/drive/items/d1:/x.pdf:/content");
    EXPECT_EQ(sent[9]["method"], "DELETE");
}

}
}
