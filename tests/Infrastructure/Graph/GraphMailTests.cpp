/*
 * Checks how mail is read, mapped and changed through the Graph client. Mapping and path tests
 * call static functions with literal or fixture JSON. The GraphMailTest cases script a fake server
 * first, then call the client, then compare the results and the recorded requests; a Reset
 * separates scenarios, so indexes into Requests() start again at 0. Expected local ids are
 * recomputed with StableEntityId from a kind prefix, the account and the server id, so changing
 * that recipe breaks these tests. The folder-emptying test replaces the JSON executor in a
 * subclass and needs no server.
 */
#include "GraphTestSupport.h"

#include "../Net/TestPeers.h"
#include "Core/Base64.h"
#include "Domain/MailText.h"

#include <map>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// Account is part of the text that local message, conversation and attachment ids are derived
// from; Folder is expected back unchanged in the mapped message.
const std::string Account = "6d1f3a9e-0000-4000-8000-000000000001";
const std::string Folder = "6d1f3a9e-0000-4000-8000-0000000000f1";

std::string Fixture(const std::string& AName) { return Testing::ReadFile(VELMORA_TEST_DATA_DIR "/Graph/fixtures/" + AName); }

// Builds a small message and lets a case replace parts of it. It has no conversationId, no
// hasAttachments and no isDraft, so those fields run on their defaults unless AExtra adds them.
json Message(const std::string& AId, json AExtra = json::object())
{
    json m = {{"id", AId}, {"subject", "S " + AId}, {"body", {{"contentType", "text"}, {"content", "body of " + AId}}},
        {"receivedDateTime", "2024-05-01T10:00:00Z"}};
    // update replaces top-level members whole: an extra body holding just a contentType would lose
    // the default content instead of merging with it.
    m.update(AExtra);
    return m;
}

class GraphMailTest : public Testing::GraphFakeTest {};

TEST(GraphMessageMapping, MapsEveryMember)
{
    TGraphMailItem item = TMicrosoftGraphClient::ParseMessageJson(Fixture("message_full.json"), Account, Folder, "inbox");
    const Domain::TMailMessage& m = item.Message;
    // The kind prefix and the account keep equal server ids in two accounts apart, and also a
    // message and a conversation that share an id.
    EXPECT_EQ(m.Id, Core::StableEntityId("microsoft-graph-message:" + Account, "AAMkAGI2-msg-1"));
    EXPECT_EQ(m.AccountId, Account);
    EXPECT_EQ(m.FolderId, Folder);
    EXPECT_EQ(m.ServerId, "AAMkAGI2-msg-1");
    EXPECT_EQ(m.InternetMessageId, "<CAF12345@mail.contoso.test>");
    EXPECT_EQ(m.ConversationId, Core::StableEntityId("microsoft-graph-conversation:" + Account, "AAQkAGI2-conv-1"));
    EXPECT_EQ(m.FromName, "Anna Berg");
    EXPECT_EQ(m.FromAddress, "anna@contoso.test");
    EXPECT_EQ(m.ToAddresses, "Bob Kern <bob@contoso.test>; carl@contoso.test");
    EXPECT_EQ(m.CcAddresses, "dora@contoso.test");
    EXPECT_EQ(m.BccAddresses, "");
    EXPECT_EQ(m.ReplyToAddress, "Team <team@contoso.test>");
    EXPECT_EQ(m.Subject, "Quartalsbericht für Q3");  // repaired
    EXPECT_EQ(m.Preview, "Hallo Bob, anbei der Bericht.");
    EXPECT_EQ(m.BodyKind, Domain::mbkHtml);
    EXPECT_EQ(m.BodyHtml, "<html><body><p>Hallo Bob,</p><p>anbei der Bericht.</p></body></html>");
    // The plain text is derived from the HTML, so it is compared with the converter's result
    // rather than with a literal that would have to follow each converter change.
    EXPECT_EQ(m.BodyText, Domain::HtmlToPlainText(m.BodyHtml));
    EXPECT_EQ(m.ReceivedUtc, Core::TDateTime::Encode(2024, 5, 1, 10, 20, 30));
    EXPECT_EQ(m.SentUtc, Core::TDateTime::Encode(2024, 5, 1, 10, 20, 0));
    EXPECT_FALSE(m.IsRead);
    EXPECT_TRUE(m.IsFlagged);
    EXPECT_TRUE(m.HasReminder);
    EXPECT_TRUE(m.HasAttachments);
    EXPECT_EQ(m.Priority, Domain::mpHigh);
    EXPECT_EQ(m.MeetingKind, Domain::mmkNone);
    EXPECT_EQ(m.SendState, Domain::mssNone);
    EXPECT_TRUE(m.RequestDeliveryReceipt);
    EXPECT_TRUE(m.RequestReadReceipt);
    EXPECT_TRUE(m.NativeMessageClass.empty());
    // Parsing reports that attachments exist but does not fetch them; the list takes a separate
    // request, so the item arrives without any.
    EXPECT_TRUE(item.Attachments.empty());
}

TEST(GraphMessageMapping, EdgeCases)
{
    // Extra is merged into the default message and WellKnown is the folder name given to the
    // parser; Check then looks at the one or two fields the case is about.
    struct TCase {
        const char* Name;
        json Extra;
        const char* WellKnown;
        std::function<void(const Domain::TMailMessage&)> Check;
    };
    // Several rows set two sources against each other. The drafts folder wins over isDraft false,
    // the @odata.type wins over a cancelled meetingMessageType, and a cid: reference in the body
    // sets HasAttachments although the flag is absent. A blank preview is filled from the body,
    // cut to 240 of its 300 characters. The reminder is taken from the property whose id matches
    // ignoring case, not from the "String x" entry holding true.
    std::vector<TCase> cases = {
        {"drafts folder", {{"isDraft", false}}, "Drafts", [](auto& m) { EXPECT_EQ(m.SendState, Domain::mssDraft); }},
        {"isDraft in inbox", {{"isDraft", true}}, "inbox", [](auto& m) { EXPECT_EQ(m.SendState, Domain::mssDraft); }},
        {"sent items", json::object(), "sentitems", [](auto& m) { EXPECT_EQ(m.SendState, Domain::mssSent); }},
        {"cid without hasAttachments", {{"body", {{"contentType", "HTML"}, {"content", "<img src=\"CID:logo\">"}}}}, "inbox",
            [](auto& m) { EXPECT_TRUE(m.HasAttachments); }},
        {"meetingAccepted", {{"meetingMessageType", "meetingAccepted"}}, "inbox", [](auto& m) { EXPECT_EQ(m.MeetingKind, Domain::mmkResponse); }},
        {"meeting none", {{"meetingMessageType", "none"}}, "inbox", [](auto& m) { EXPECT_EQ(m.MeetingKind, Domain::mmkNone); }},
        {"request by odata type", {{"meetingMessageType", "meetingCancelled"}, {"@odata.type", "#microsoft.graph.eventMessageRequest"}}, "inbox",
            [](auto& m) { EXPECT_EQ(m.MeetingKind, Domain::mmkRequest); }},
        {"cancellation", {{"meetingMessageType", "meetingCancelled"}}, "inbox", [](auto& m) { EXPECT_EQ(m.MeetingKind, Domain::mmkCancellation); }},
        {"empty preview", {{"bodyPreview", "  "}, {"body", {{"contentType", "text"}, {"content", std::string(300, 'w')}}}}, "inbox",
            [](auto& m) { EXPECT_EQ(m.Preview, std::string(240, 'w')); }},
        {"low importance, flag off", {{"importance", "Low"}, {"flag", {{"flagStatus", "notFlagged"}}}}, "inbox",
            [](auto& m) {
                EXPECT_EQ(m.Priority, Domain::mpLow);
                EXPECT_FALSE(m.IsFlagged);
            }},
        {"reminder false", {{"singleValueExtendedProperties", {{{"id", "String x"}, {"value", "true"}}, {{"id", "Boolean Id 0X8503"}, {"value", "0"}}}}},
            "inbox", [](auto& m) { EXPECT_FALSE(m.HasReminder); }},
        {"conversation falls back to message id", {{"internetMessageId", "<i@x>"}}, "inbox",
            [](auto& m) { EXPECT_EQ(m.ConversationId, Core::StableEntityId("microsoft-graph-conversation:" + Account, "<i@x>")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Check(TMicrosoftGraphClient::ParseMessageJson(Message("m1", c.Extra).dump(), Account, Folder, c.WellKnown).Message);
    }
    // The inner try checks the text and rethrows, so the macro still sees the exception and checks
    // its type; without the throw the macro would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                TMicrosoftGraphClient::ParseMessageJson("[1]", Account, Folder, "inbox");
            } catch (const Core::EConvertError& e) {
                EXPECT_STREQ(e.what(), "Microsoft Graph lieferte keine Nachricht.");
                throw;
            }
        },
        Core::EConvertError);
    try {
        // Without a server id there would be nothing to derive the local id from, so an empty one
        // is an error, not a message with blank fields.
        TMicrosoftGraphClient::ParseMessageJson(R"({"id":"","subject":"x"})", Account, Folder, "inbox");
        FAIL();
    } catch (const Core::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Microsoft Graph lieferte eine Nachricht ohne ID.");
    }
}

TEST(GraphMessagePaths, SelectTopAndFilter)
{
    // A count of 0 is raised to 1 and, further down, 5000 is lowered to 1000. TDateTime::None()
    // leaves the $filter part out altogether.
    std::string path = TMicrosoftGraphClient::BuildMessagesPath("inbox", 0, Core::TDateTime::None());
    EXPECT_EQ(path,
        "me/mailFolders/inbox/messages?$top=1&$orderby=receivedDateTime%20desc&$select=id,internetMessageId,conversationId,from,toRecipients,"
        "ccRecipients,bccRecipients,replyTo,subject,bodyPreview,body,receivedDateTime,sentDateTime,isRead,flag,hasAttachments,importance,isDraft,"
        "meetingMessageType,isDeliveryReceiptRequested,isReadReceiptRequested&$expand=singleValueExtendedProperties($filter=id%20eq%20%27Boolean%20"
        "%7B00062008-0000-0000-C000-000000000046%7D%20Id%200x8503%27)");
    EXPECT_NE(TMicrosoftGraphClient::BuildMessagesPath("a/b", 5000, Core::TDateTime::None()).find("me/mailFolders/a%2Fb/messages?$top=1000&"), std::string::npos);
    std::string filtered = TMicrosoftGraphClient::BuildMessagesPath("inbox", 50, Core::TDateTime::Encode(2024, 5, 1));
    EXPECT_TRUE(filtered.ends_with("&$filter=receivedDateTime%20ge%202024-05-01T00%3A00%3A00.000Z")) << filtered;
    std::string delta = TMicrosoftGraphClient::BuildMessageDeltaPath("inbox", 50, Core::TDateTime::Encode(2024, 5, 1));
    EXPECT_TRUE(delta.starts_with("me/mailFolders/inbox/messages/delta?$top=50&$select=id,")) << delta;
    // The delta path takes the $select, $expand and date filter like the plain listing, but no
    // $orderby.
    EXPECT_EQ(delta.find("$orderby"), std::string::npos);
    EXPECT_TRUE(delta.ends_with("%27)&$filter=receivedDateTime%20ge%202024-05-01T00%3A00%3A00.000Z"));
}

// The walk finishes a level, with its further pages, before asking for children. Here the requests
// are the root page, its second page, the children of inbox and the children of projects, which
// gives inbox, sent, projects, p1.
TEST_F(GraphMailTest, FolderTreeIsBreadthFirstWithoutHiddenSubtreesOrRepeats)
{
    const char* select = "$select=id,parentFolderId,displayName,totalItemCount,unreadItemCount,childFolderCount,isHidden&$top=100";
    // hidden reports three children, yet neither the folder nor a childFolders request for it may
    // appear.
    json root1 = {{"value", {{{"id", "inbox"}, {"displayName", "Posteingang"}, {"childFolderCount", 1}, {"totalItemCount", 10}, {"unreadItemCount", 2}},
                                {{"id", "hidden"}, {"displayName", "Versteckt"}, {"childFolderCount", 3}, {"isHidden", true}}}},
        {"@odata.nextLink", "https://graph.test/v1.0/me/mailFolders?$skip=2"}};
    // The second page repeats inbox and holds a bare 5; neither may add an entry or a second
    // request for children.
    json root2 = {{"value", {{{"id", "sent"}, {"displayName", "Gesendet"}, {"childFolderCount", 0}}, {{"id", "inbox"}, {"childFolderCount", 1}}, 5}}};
    // The count arrives as the text "2" and still has to be read as a number, because it decides
    // whether projects is asked for children.
    json inboxChildren = {{"value", {{{"id", "projects"}, {"parentFolderId", "inbox"}, {"displayName", "Projekte"}, {"childFolderCount", "2"}}}}};
    // p1 reports no child count and gets no request. sent turns up again under another parent and
    // keeps its first place; the entry with an empty id is dropped.
    json projectChildren = {{"value", {{{"id", "p1"}, {"parentFolderId", "projects"}}, {{"id", "sent"}, {"parentFolderId", "projects"}}, {{"id", ""}}}}};
    Script(json::array({{{"path", "/v1.0/me/mailFolders"}, {"query", "$select"}, {"json", root1}},
        {{"path", "/v1.0/me/mailFolders"}, {"query", "$skip=2"}, {"json", root2}},
        {{"path", "/v1.0/me/mailFolders/inbox/childFolders"}, {"json", inboxChildren}},
        {{"path", "/v1.0/me/mailFolders/projects/childFolders"}, {"json", projectChildren}}}));
    TMicrosoftGraphClient client("tok", "");
    std::vector<TGraphFolderSummary> tree = client.GetFolderHierarchy();
    std::vector<std::string> ids;
    for (const auto& f : tree)
        ids.push_back(f.Id);
    EXPECT_EQ(ids, (std::vector<std::string> {"inbox", "sent", "projects", "p1"}));
    EXPECT_EQ(tree[0].DisplayName, "Posteingang");
    EXPECT_EQ(tree[0].TotalCount, 10);
    EXPECT_EQ(tree[0].UnreadCount, 2);
    EXPECT_EQ(tree[2].ParentId, "inbox");
    EXPECT_EQ(tree[2].ChildFolderCount, 2);

    json sent = Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]["target"], std::string("/v1.0/me/mailFolders?") + select);
    EXPECT_EQ(sent[2]["target"], std::string("/v1.0/me/mailFolders/inbox/childFolders?") + select);
    EXPECT_EQ(sent[3]["path"], "/v1.0/me/mailFolders/projects/childFolders");

    FGraph->Reset();
    // A JSON array parses without error but is not the object a folder page has to be, so this is
    // an error and not an empty tree.
    Script(R"([{"path": "/v1.0/me/mailFolders", "body": "[]"}])");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetFolderHierarchy(); }), "Microsoft Graph lieferte keine Ordnerhierarchie.");

    // A next link to another host is refused before it is requested.
    FGraph->Reset();
    Script(json::array({{{"path", "/v1.0/me/mailFolders"}, {"json", {{"value", json::array()}, {"@odata.nextLink", "https://other.test/v1.0/me/mailFolders"}}}}}));
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.GetFolderHierarchy(); }), "Ungültiger Microsoft-Graph-Endpunkt.");
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(GraphMailTest, FolderSummary)
{
    Script(R"([{"path": "/v1.0/me/mailFolders/sentitems", "body": "{\"id\":\"F1\",\"displayName\":\"Gesendete Elemente\",\"totalItemCount\":7,\"unreadItemCount\":\"x\"}"},
               {"path": "/v1.0/me/mailFolders/broken", "body": "<html>"}])");
    TMicrosoftGraphClient client("tok", "");
    TGraphFolderSummary summary = client.GetFolderSummary("sentitems");
    EXPECT_EQ(summary.Id, "F1");
    EXPECT_EQ(summary.DisplayName, "Gesendete Elemente");
    EXPECT_EQ(summary.TotalCount, 7);
    EXPECT_EQ(summary.UnreadCount, 0);
    EXPECT_EQ(Requests()[0]["query"], "$select=id,displayName,totalItemCount,unreadItemCount");
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetFolderSummary("broken"); }), "Microsoft Graph lieferte keinen Ordner.");
}

TEST_F(GraphMailTest, MessagePagesFetchAttachmentsUnlessCached)
{
    json page1 = {{"value", {Message("m1", {{"hasAttachments", true}}), Message("m2", {{"hasAttachments", true}}), Message("m3")}},
        {"@odata.nextLink", "https://graph.test/v1.0/me/mailFolders/inbox/messages?$skiptoken=2"}};
    json page2 = {{"value", {Message("m4")}}};
    // att2 has its size as text and no contentBytes, so it is kept with size 12 and empty content.
    // The entry without an id is dropped, which leaves two attachments.
    json attachments = {{"value",
        {{{"id", "att1"}, {"name", "Bericht.pdf"}, {"contentType", "application/pdf"}, {"size", 5}, {"isInline", false},
             {"contentBytes", Core::Base64Encode("%PDF-")}},
            {{"id", "att2"}, {"name", "logo.png"}, {"contentType", "image/png"}, {"contentId", "logo@x"}, {"size", "12"}, {"isInline", true}},
            {{"name", "no id"}}}}};
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages"}, {"query", "$top=25"}, {"json", page1}, {"times", 2}},
        {{"path", "/v1.0/me/messages/m1/attachments"}, {"json", attachments}, {"times", 2}}}));
    TMicrosoftGraphClient client("tok", "");
    // m2 is stored already: its body comes from the store and its attachments are not fetched.
    TGraphCachedMessageLookup lookup = [&](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        // Returning true tells the client that the message is stored and its body has been filled
        // in; with false the client goes on with the server's body and fetches the attachments.
        if (AId != Core::StableEntityId("microsoft-graph-message:" + Account, "m2"))
            return false;
        AMessage.BodyKind = Domain::mbkHtml;
        AMessage.BodyHtml = "<p>cached</p>";
        AMessage.BodyText = "cached";
        return true;
    };
    std::vector<TGraphMailItem> items = client.GetMessages(Account, Folder, "inbox", 25, lookup);
    ASSERT_EQ(items.size(), 3u);  // first page only
    EXPECT_EQ(items[1].Message.BodyText, "cached");
    EXPECT_EQ(items[1].Message.BodyKind, Domain::mbkHtml);
    EXPECT_TRUE(items[1].Attachments.empty());
    ASSERT_EQ(items[0].Attachments.size(), 2u);
    const TGraphAttachmentData& pdf = items[0].Attachments[0];
    EXPECT_EQ(pdf.ServerId, "att1");
    EXPECT_EQ(pdf.Attachment.Id, Core::StableEntityId("microsoft-graph-attachment:" + Account, "att1"));
    EXPECT_EQ(pdf.Attachment.MessageId, items[0].Message.Id);
    EXPECT_EQ(pdf.Attachment.FileName, "Bericht.pdf");
    EXPECT_EQ(pdf.Attachment.ContentType, "application/pdf");
    EXPECT_EQ(pdf.Attachment.SizeBytes, 5);
    EXPECT_EQ(pdf.Content, "%PDF-");
    EXPECT_TRUE(items[0].Attachments[1].Attachment.IsInline);
    EXPECT_EQ(items[0].Attachments[1].Attachment.ContentId, "logo@x");
    EXPECT_EQ(items[0].Attachments[1].Attachment.SizeBytes, 12);
    EXPECT_TRUE(items[0].Attachments[1].Content.empty());

    json sent = Requests();
    // The page and the attachments of m1. A third request would mean that m2 was fetched in spite
    // of the lookup.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]["query"], "$select=id,name,contentType,contentId,size,isInline,contentBytes");

    // With a minimum receive time every page is read and filtered.
    FGraph->Reset();
    // This time no lookup is given, so m2 is fetched as well. The attachments of a page are
    // requested before the next page, which puts the $skiptoken request last, at index 3.
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages"}, {"query", "$top=25"}, {"json", page1}},
        {{"path", "/v1.0/me/mailFolders/inbox/messages"}, {"query", "skiptoken"}, {"json", page2}},
        {{"path", "/v1.0/me/messages/m1/attachments"}, {"json", attachments}},
        {{"path", "/v1.0/me/messages/m2/attachments"}, {"json", {{"value", json::array()}}}}}));
    items = client.GetMessages(Account, Folder, "inbox", 25, Core::TDateTime::Encode(2024, 4, 1), {});
    EXPECT_EQ(items.size(), 4u);
    sent = Requests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_NE(sent[0]["query"].get<std::string>().find("$filter=receivedDateTime%20ge%202024-04-01T00%3A00%3A00.000Z"), std::string::npos);
    EXPECT_EQ(sent[3]["target"], "/v1.0/me/mailFolders/inbox/messages?$skiptoken=2");
}

// An attachment listing that is not the expected JSON fails the read: the message must not
// be stored as having attachments that are then never fetched.
TEST_F(GraphMailTest, UnusableAttachmentListingIsAnError)
{
    TMicrosoftGraphClient client("tok", "");
    // Not JSON at all, value of the wrong type, value missing, and no object: each has to fail,
    // since reading one of them as an empty list would look like a message without attachments.
    for (const char* body : {"<html>gateway</html>", "{\"value\":{}}", "{}", "[]"}) {
        SCOPED_TRACE(body);
        FGraph->Reset();
        Script(json::array({{{"path", "/v1.0/me/messages/m1/attachments"}, {"body", body}}}));
        EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetMessageAttachments(Account, "local", "m1"); }), "Microsoft Graph lieferte keine Anlagen.");
    }
    FGraph->Reset();
    // The failure of one listing ends the whole GetMessages call; no partial result comes back.
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages"}, {"json", {{"value", {Message("m1", {{"hasAttachments", true}})}}}}},
        {{"path", "/v1.0/me/messages/m1/attachments"}, {"body", "not json"}}}));
    EXPECT_THROW(client.GetMessages(Account, Folder, "inbox", 10, {}), Core::EConvertError);
}

TEST_F(GraphMailTest, DeltaWalkUnitesPagesAndKeepsTheLastDeltaLink)
{
    // The page carries a delta link and a next link. The next link has to be followed and the
    // early delta link given up, otherwise the changes on page 2 would be missed. The entry with a
    // blank id counts neither as current nor as removed.
    json page1 = {{"value", {Message("m1"), {{"id", "gone1"}, {"@removed", {{"reason", "deleted"}}}}, {{"id", " "}}, Message("draft", {{"isDraft", true}})}},
        {"@odata.deltaLink", "https://graph.test/v1.0/early"},
        {"@odata.nextLink", "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$skiptoken=p2"}};
    json page2 = {{"value", {Message("m3", {{"hasAttachments", true}}), {{"id", "gone2"}, {"@removed", {{"reason", "changed"}}}}}},
        {"@odata.deltaLink", "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=final"}};
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"query", "$top=100"}, {"json", page1}},
        {{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"query", "skiptoken=p2"}, {"json", page2}}}));
    TMicrosoftGraphClient client("tok", "");
    // The draft is stored locally with another body: a delta run keeps the server's body.
    TGraphCachedMessageLookup lookup = [&](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        // Both messages are found in the store, but with different outcomes: the draft ends with
        // the server's "body of draft", m3 with "stored m3" and no attachment request.
        if (AId == Core::StableEntityId("microsoft-graph-message:" + Account, "draft")) {
            AMessage.SendState = Domain::mssDraft;
            AMessage.BodyText = "local draft";
            return true;
        }
        if (AId == Core::StableEntityId("microsoft-graph-message:" + Account, "m3")) {
            AMessage.HasAttachments = true;  // stored with its attachments
            AMessage.BodyText = "stored m3";
            return true;
        }
        return false;
    };
    // A blank delta link starts a new walk from the folder's delta path, so $top=100 appears in
    // the first request.
    TGraphMessageDelta delta = client.GetMessageDelta(Account, Folder, "inbox", "  ", 100, Core::TDateTime::None(), lookup);
    ASSERT_EQ(delta.Items.size(), 3u);
    EXPECT_EQ(delta.CurrentServerIds, (std::vector<std::string> {"m1", "draft", "m3"}));
    EXPECT_EQ(delta.RemovedServerIds, (std::vector<std::string> {"gone1", "gone2"}));
    EXPECT_EQ(delta.DeltaLink, "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=final");
    EXPECT_EQ(delta.Items[1].Message.BodyText, "body of draft");
    EXPECT_EQ(delta.Items[2].Message.BodyText, "stored m3");
    EXPECT_TRUE(delta.Items[2].Attachments.empty());
    json sent = Requests();
    ASSERT_EQ(sent.size(), 2u);  // no attachment request
    EXPECT_EQ(sent[0]["query"].get<std::string>().find("$orderby"), std::string::npos);

    // A stored link is requested exactly as stored; a walk without any delta link fails.
    FGraph->Reset();
    // Surrounding blanks are trimmed, but %3D%3D must go out unchanged: decoding or encoding it
    // again would alter the token. The blank deltaLink counts as none, and the walk fails although
    // m9 was read, since the caller would have no link to continue from.
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"query", "$deltatoken=abc%3D%3D"},
        {"json", {{"value", {Message("m9")}}, {"@odata.deltaLink", "  "}}}}}));
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] {
        client.GetMessageDelta(Account, Folder, "inbox", " https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=abc%3D%3D ", 100,
            Core::TDateTime::None(), {});
    }),
        "Microsoft Graph lieferte nach der Delta-Synchronisation keinen Statuslink.");
    EXPECT_EQ(Requests()[0]["target"], "/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=abc%3D%3D");

    // An expired delta link passes the service's error on for the caller to reset.
    FGraph->Reset();
    // The HTTP status and the service's own message both reach the error text; the code
    // SyncStateNotFound does not.
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"status", 410},
        {"json", {{"error", {{"code", "SyncStateNotFound"}, {"message", "The sync state is not found."}}}}}}}));
    std::string error = ErrorOf([&] { client.GetMessageDelta(Account, Folder, "inbox", "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?x=1", 100, {}, {}); });
    EXPECT_EQ(error, "Microsoft Graph antwortete mit HTTP 410: The sync state is not found.");
}

TEST_F(GraphMailTest, SharedMailboxIdsDifferFromOwnIds)
{
    // There is no conversationId, so the conversation id is derived from internetMessageId with
    // its blanks kept; trimming it would change the id.
    json page = {{"value", {Message("same", {{"internetMessageId", " <x@y> "}})}}};
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages"}, {"json", page}},
        {{"path", "/v1.0/users/shared@contoso.test/mailFolders/inbox/messages"}, {"json", page}}}));
    TMicrosoftGraphClient own("tok", "");
    auto shared = own.CreateForMailbox("Shared@Contoso.test");
    Domain::TMailMessage a = own.GetMessages(Account, Folder, "inbox", 10, {})[0].Message;
    Domain::TMailMessage b = shared->GetMessages(Account, Folder, "inbox", 10, {})[0].Message;
    EXPECT_NE(a.Id, b.Id);
    // For a shared mailbox the lower-case mailbox prefix is added to the account, so the same
    // server id read through both mailboxes yields two local messages. ServerId stays as
    // delivered, since requests need it.
    EXPECT_EQ(b.Id, Core::StableEntityId("microsoft-graph-message:" + Account + ":users/shared@contoso.test", "same"));
    EXPECT_EQ(b.ConversationId, Core::StableEntityId("microsoft-graph-conversation:" + Account + ":users/shared@contoso.test", " <x@y> "));
    EXPECT_EQ(b.ServerId, "same");
}

TEST_F(GraphMailTest, MessageAndFolderChanges)
{
    // The first entry serves all four PATCH calls for m/1, whose slash arrives as %2F. The answers
    // for the move and the new folder have blanks around the id, which must be trimmed.
    Script(R"([{"method": "PATCH", "path": "/v1.0/me/messages/m%2F1", "times": 0, "body": "{}"},
               {"method": "POST", "path": "/v1.0/me/messages/m1/move", "body": "{\"id\":\" m1-moved \"}"},
               {"method": "POST", "path": "/v1.0/me/messages/m1/permanentDelete", "status": 204},
               {"method": "POST", "path": "/v1.0/me/mailFolders", "body": "{\"id\":\" new-1 \"}"},
               {"method": "POST", "path": "/v1.0/me/mailFolders/p1/childFolders", "body": "{}"},
               {"method": "POST", "path": "/v1.0/me/mailFolders/f1/copy", "body": "{\"id\":\"copy-1\"}"},
               {"method": "PATCH", "path": "/v1.0/me/mailFolders/f1", "body": "{}"},
               {"method": "DELETE", "path": "/v1.0/me/mailFolders/f1", "status": 204}])");
    TMicrosoftGraphClient client("tok", "");
    client.SetMessageRead("m/1", true);
    client.SetMessageFlagged("m/1", false);
    // Commas and semicolons both separate, blanks are trimmed and empty parts dropped, which
    // leaves three names. The empty text in the next call still sends a request, with an empty
    // list.
    client.SetMessageCategories("m/1", " Rot ,, Blau;;Grün ");
    client.SetMessageCategories("m/1", "");
    EXPECT_EQ(client.MoveMessage("m1", "archive"), "m1-moved");
    client.DeleteMessage("m1");
    // A blank parent means the top level, so the request goes to mailFolders and not to a
    // childFolders path.
    EXPECT_EQ(client.CreateFolder(" ", " Neu "), "new-1");
    // The request has been sent by the time the missing id is noticed, so its body still appears
    // in the list below.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.CreateFolder("p1", "Kind"); }), "Microsoft 365 lieferte keine Kennung für den neuen Ordner.");
    EXPECT_EQ(client.CopyFolder("f1", "p1"), "copy-1");
    client.RenameFolder("f1", " Umbenannt ");
    client.DeleteFolder("f1");
    json sent = Requests();
    std::vector<std::string> bodies;
    for (const json& r : sent) {
        std::string body = r["body"];
        // A new folder carries its creation mark besides its name.
        if (r["method"] == "POST" && body.find("singleValueExtendedProperties") != std::string::npos) {
            // The mark is checked by its id and then removed, so the expected list need not know
            // its value. Dumping the parsed object again gives compact text like the other bodies.
            json parsed = json::parse(body);
            EXPECT_EQ(parsed["singleValueExtendedProperties"][0]["id"], "String {f5708e49-4acb-4297-8249-9f6504e6d301} Name VelmoraCreationId");
            parsed.erase("singleValueExtendedProperties");
            body = parsed.dump();
        }
        bodies.push_back(body);
    }
    // One body per request in call order, eleven in all; permanentDelete and DELETE send none and
    // leave empty text.
    EXPECT_EQ(bodies, (std::vector<std::string> {"{\"isRead\":true}", "{\"flag\":{\"flagStatus\":\"notFlagged\"}}",
                          "{\"categories\":[\"Rot\",\"Blau\",\"Gr\\u00FCn\"]}", "{\"categories\":[]}", "{\"destinationId\":\"archive\"}", "",
                          "{\"displayName\":\"Neu\"}", "{\"displayName\":\"Kind\"}", "{\"destinationId\":\"p1\"}", "{\"displayName\":\"Umbenannt\"}", ""}));

    struct TCheck {
        std::function<void()> Action;
        const char* Message;
    };
    std::vector<TCheck> checks = {
        {[&] { client.SetMessageCategories(" ", "a"); }, "Für die Kategorien fehlt die serverseitige Nachrichtenkennung."},
        {[&] { client.MoveMessage("m1", " "); }, "Für das Verschieben fehlen Nachricht oder Zielordner."},
        {[&] { client.DeleteMessage(""); }, "Für das endgültige Löschen fehlt die serverseitige Nachrichtenkennung."},
        {[&] { client.CreateFolder("p", "  "); }, "Für den neuen Microsoft-365-Ordner fehlt der Name."},
        {[&] { client.RenameFolder("f", ""); }, "Für das Umbenennen fehlen Ordnerkennung oder Name."},
        {[&] { client.MoveFolder("", "x"); }, "Für das Verschieben fehlen Ordner- oder Zielkennung."},
        {[&] { client.CopyFolder("f", ""); }, "Für das Kopieren fehlen Ordner- oder Zielkennung."},
        {[&] { client.DeleteFolder(" "); }, "Für das Löschen fehlt die Microsoft-365-Ordnerkennung."},
        {[&] { client.EmptyFolder(""); }, "Für das Leeren fehlt die Microsoft-365-Ordnerkennung."},
    };
    for (const TCheck& check : checks)
        EXPECT_EQ(ErrorOf<Core::EArgumentException>(check.Action), check.Message);
    // The number of requests is unchanged: arguments are checked before anything is sent.
    EXPECT_EQ(Requests().size(), sent.size());
}

// The JSON executor is the seam for answers without a server: this client answers from a
// table of paths and records what was asked, in order.
class TScriptedExecutorClient : public TMicrosoftGraphClient {
public:
    TScriptedExecutorClient()
        : TMicrosoftGraphClient("tok", "")
    {
    }
    std::map<std::string, std::string> Answers;
    std::vector<std::string> Calls;

    std::string ExecuteJsonRequest(const std::string& AMethod, const std::string& APathOrUrl, const std::string&) override
    {
        Calls.push_back(AMethod + " " + APathOrUrl);
        auto it = Answers.find(APathOrUrl);
        // A path without an entry is answered with empty text, so the 252 permanentDelete calls
        // below need no entries.
        return it == Answers.end() ? std::string() : it->second;
    }
};

TEST(GraphEmptyFolder, ReadsAllIdsThenDeletesChildrenBeforeMessages)
{
    TScriptedExecutorClient client;
    // Builds a page of ACount ids starting at AFirst; idPage(100, 100, true) holds msg100 to
    // msg199 and links to $skip=200.
    auto idPage = [](int AFirst, int ACount, bool ANext) {
        json values = json::array();
        for (int i = AFirst; i < AFirst + ACount; ++i)
            values.push_back({{"id", "msg" + std::to_string(i)}});
        json page = {{"value", values}};
        if (ANext)
            page["@odata.nextLink"] = "https://graph.test/v1.0/me/mailFolders/trash/messages?$skip=" + std::to_string(AFirst + ACount);
        return page.dump();
    };
    // The child list asks for hidden folders too. Its entry with an empty id must not lead to a
    // delete, so two children remain.
    client.Answers["me/mailFolders/trash/childFolders?$select=id&includeHiddenFolders=true&$top=100"] = R"({"value":[{"id":"c1"},{"id":""},{"id":"c2"}]})";
    client.Answers["me/mailFolders/trash/messages?$select=id&$top=100"] = idPage(0, 100, true);
    client.Answers["https://graph.test/v1.0/me/mailFolders/trash/messages?$skip=100"] = idPage(100, 100, true);
    client.Answers["https://graph.test/v1.0/me/mailFolders/trash/messages?$skip=200"] = idPage(200, 50, false);
    // All three message pages are read before the first delete. With $skip links, deleting 100
    // messages first would move the rest forward, and $skip=100 would then pass over 100 of them.
    client.EmptyFolder("trash");
    // One child listing, three message pages, two child folders and 250 messages make 256 calls;
    // messages start at index 6, so msg249 is at 255.
    ASSERT_EQ(client.Calls.size(), 1u + 3u + 2u + 250u);
    EXPECT_EQ(client.Calls[0], "GET me/mailFolders/trash/childFolders?$select=id&includeHiddenFolders=true&$top=100");
    EXPECT_EQ(client.Calls[3], "GET https://graph.test/v1.0/me/mailFolders/trash/messages?$skip=200");
    EXPECT_EQ(client.Calls[4], "POST me/mailFolders/c1/permanentDelete");
    EXPECT_EQ(client.Calls[5], "POST me/mailFolders/c2/permanentDelete");
    EXPECT_EQ(client.Calls[6], "POST me/messages/msg0/permanentDelete");
    EXPECT_EQ(client.Calls[255], "POST me/messages/msg249/permanentDelete");

    TScriptedExecutorClient broken;
    // An unusable child listing stops the work after its one request, before anything has been
    // deleted.
    broken.Answers["me/mailFolders/x/childFolders?$select=id&includeHiddenFolders=true&$top=100"] = "[]";
    EXPECT_THROW(broken.EmptyFolder("x"), Core::EConvertError);
    EXPECT_EQ(broken.Calls.size(), 1u);
}

}
}
