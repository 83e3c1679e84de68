// Mail folders and messages of TMicrosoftGraphClient: folder summary and tree, message
// pages and delta queries mapped into local message records with stable ids, attachment
// downloads, and the message and folder changes the synchronizer uploads.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <unordered_set>

namespace Velmora::Infrastructure {

namespace {

using Domain::TMailMessage;

// Maps Graph mail folders and messages into local records and sends single changes back to the
// server. A read builds a path, fetches a page through ExecuteJson, turns its JSON into records
// and follows the next link. ReadGraphMailItem gives ids for the signed-in mailbox, so
// ScopeMessageIdsToMailbox has to run before a local copy is looked up or attachments are fetched,
// since both use the local id. GetMessageDelta gathers pages and ends with the delta link from
// which the next synchronization starts. Deletions of a folder's content first collect the ids and
// then send one request per id.
const char* const MessageScope = "microsoft-graph-message:";
// These prefixes go in front of the account id when StableEntityId derives a local id, so equal
// server keys of a message, a conversation and an attachment have different scopes. Changing one
// of these texts changes the derived ids, and a lookup by id then misses the copies stored under
// the old ones.
const char* const ConversationScope = "microsoft-graph-conversation:";
const char* const AttachmentScope = "microsoft-graph-attachment:";
// Shared by the root request and the childFolders request, both of which end in "?" before it is
// added. GetFolderHierarchy depends on childFolderCount to decide whether to descend, and the page
// parser depends on isHidden.
const char* const FolderSelect = "$select=id,parentFolderId,displayName,totalItemCount,unreadItemCount,childFolderCount,isHidden&$top=100";

using GraphInternal::Repaired;

bool ContainsIgnoreCase(std::string_view AText, std::string_view ANeedle) { return Core::AsciiFindIgnoreCase(AText, ANeedle) != std::string_view::npos; }

// Guards the page readers: a list, a null or any other value that is not an object raises
// EConvertError with the caller's text, so a wrong answer is not taken for an empty page.
TGraphJson ParseObjectOrThrow(const std::string& AText, const char* AMessage)
{
    TGraphJson value = ParseGraphJson(AText);
    if (!value.is_object())
        throw Core::EConvertError(AMessage);
    return value;
}

// The reminder flag: Boolean property 0x8503 of the common property set.
bool ReadReminderFlag(const TGraphJson& AMessage)
{
    const TGraphJson* properties = GraphJsonArray(GraphJsonMember(&AMessage, "singleValueExtendedProperties"));
    if (!properties)
        return false;
    for (const TGraphJson& property : *properties) {
        // The id is a longer text such as "Boolean {...} Id 0x8503", so the property number is
        // searched for inside it, without regard to case, instead of comparing the whole text.
        if (!ContainsIgnoreCase(GraphJsonText(property, "id"), "0x8503"))
            continue;
        // The first property with this number decides, and later ones are not looked at. Both
        // "true" and "1" count as set; any other text, an empty one included, counts as not set.
        std::string value = GraphJsonText(property, "value");
        return Core::AsciiEqualsIgnoreCase(value, "true") || value == "1";
    }
    return false;
}

// Decides by meetingMessageType or, when that does not match, by the type name in @odata.type. A
// message with neither is ordinary mail.
Domain::TMeetingMessageKind ReadMeetingKind(const TGraphJson& AMessage)
{
    std::string type = GraphJsonText(AMessage, "meetingMessageType");
    std::string odataType = GraphJsonText(AMessage, "@odata.type");
    if (Core::AsciiEqualsIgnoreCase(type, "meetingRequest") || ContainsIgnoreCase(odataType, "eventMessageRequest"))
        return Domain::mmkRequest;
    if (Core::AsciiEqualsIgnoreCase(type, "meetingCancelled") || ContainsIgnoreCase(odataType, "eventMessageCancel"))
        return Domain::mmkCancellation;
    // Must come after the two tests above, because "meetingRequest" and "meetingCancelled" start
    // with "meeting" too. What remains are the answers, for example "meetingAccepted" or
    // "meetingDeclined".
    if (Core::AsciiStartsWithIgnoreCase(type, "meeting"))
        return Domain::mmkResponse;
    return Domain::mmkNone;
}

// The mapping of one Graph message into the local record (signed-in mailbox ids).
TGraphMailItem ReadGraphMailItem(const TGraphJson& AValue, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AWellKnownFolder)
{
    // A value that is not an object, or an object without an id, raises an error here, since no
    // stable local id could be derived from it. The delta parser filters such entries out
    // beforehand, while GetMessages lets the error end the whole read.
    if (!AValue.is_object())
        throw Core::EConvertError("Microsoft Graph lieferte keine Nachricht.");
    TGraphMailItem item;
    TMailMessage& m = item.Message;
    m.ServerId = GraphJsonText(AValue, "id");
    if (m.ServerId.empty())
        throw Core::EConvertError("Microsoft Graph lieferte eine Nachricht ohne ID.");
    // The same account and server id give the same local id on every read, which is what lets a
    // lookup find the stored copy again. This is the id for the signed-in mailbox;
    // ScopeMessageIdsToMailbox replaces it for another one.
    m.Id = Core::StableEntityId(MessageScope + AAccountId, m.ServerId);
    m.AccountId = AAccountId;
    m.FolderId = AFolderId;
    m.MeetingKind = ReadMeetingKind(AValue);
    m.InternetMessageId = Repaired(GraphJsonText(AValue, "internetMessageId"));
    std::string conversationKey = GraphJsonText(AValue, "conversationId");
    // The key falls back from conversationId to the internet message id and then to the server id.
    // The last is known to be non-empty here, so messages without any conversation data do not all
    // end up in one conversation.
    if (conversationKey.empty())
        conversationKey = m.InternetMessageId;
    if (conversationKey.empty())
        conversationKey = m.ServerId;
    m.ConversationId = Core::StableEntityId(ConversationScope + AAccountId, conversationKey);
    const TGraphJson* from = GraphJsonObject(GraphJsonMember(GraphJsonMember(&AValue, "from"), "emailAddress"));
    m.FromName = Repaired(GraphJsonText(from, "name"));
    m.FromAddress = Repaired(GraphJsonText(from, "address"));
    m.ToAddresses = FormatGraphRecipientList(GraphJsonMember(&AValue, "toRecipients"));
    m.CcAddresses = FormatGraphRecipientList(GraphJsonMember(&AValue, "ccRecipients"));
    m.BccAddresses = FormatGraphRecipientList(GraphJsonMember(&AValue, "bccRecipients"));
    m.Subject = Repaired(GraphJsonText(AValue, "subject"));
    const TGraphJson* body = GraphJsonObject(GraphJsonMember(&AValue, "body"));
    // Text is repaired before the HTML is converted, so the plain text and the stored HTML come
    // from the same repaired content. A missing body gives empty content and is treated as plain
    // text.
    std::string content = Repaired(GraphJsonText(body, "content"));
    if (Core::AsciiEqualsIgnoreCase(GraphJsonText(body, "contentType"), "html")) {
        m.BodyKind = Domain::mbkHtml;
        // The plain text has to be made before the next line moves the content away.
        m.BodyText = Domain::HtmlToPlainText(content);
        m.BodyHtml = std::move(content);
    } else {
        m.BodyKind = Domain::mbkPlainText;
        m.BodyText = std::move(content);
    }
    m.Preview = Repaired(GraphJsonText(AValue, "bodyPreview"));
    // A blank preview from the server is replaced by one made from the plain text, so this step
    // relies on BodyText having been set above.
    if (Core::Trim(m.Preview).empty())
        m.Preview = Domain::MakePreviewText(m.BodyText, 240);
    m.ReceivedUtc = ParseGraphDateTime(GraphJsonText(AValue, "receivedDateTime"));
    m.SentUtc = ParseGraphDateTime(GraphJsonText(AValue, "sentDateTime"));
    m.IsRead = GraphJsonBool(AValue, "isRead", false);
    m.IsFlagged = Core::AsciiEqualsIgnoreCase(GraphJsonText(GraphJsonMember(&AValue, "flag"), "flagStatus"), "flagged");
    m.HasReminder = ReadReminderFlag(AValue);
    // Graph's hasAttachments does not count inline attachments. A "cid:" reference in the HTML
    // shows that the body uses one, so a mail with nothing but embedded pictures still gets its
    // attachments fetched.
    m.HasAttachments = GraphJsonBool(AValue, "hasAttachments", false) || ContainsIgnoreCase(m.BodyHtml, "cid:");
    std::string importance = GraphJsonText(AValue, "importance");
    m.Priority = Core::AsciiEqualsIgnoreCase(importance, "high") ? Domain::mpHigh : Core::AsciiEqualsIgnoreCase(importance, "low") ? Domain::mpLow : Domain::mpNormal;
    // The draft test comes first: an isDraft message counts as a draft in whatever folder it lies,
    // and everything in the drafts folder counts as one even without the flag. In other folders
    // SendState keeps its default.
    if (GraphJsonBool(AValue, "isDraft", false) || Core::AsciiEqualsIgnoreCase(AWellKnownFolder, "drafts"))
        m.SendState = Domain::mssDraft;
    else if (Core::AsciiEqualsIgnoreCase(AWellKnownFolder, "sentitems"))
        m.SendState = Domain::mssSent;
    m.RequestDeliveryReceipt = GraphJsonBool(AValue, "isDeliveryReceiptRequested", false);
    m.RequestReadReceipt = GraphJsonBool(AValue, "isReadReceiptRequested", false);
    const TGraphJson* replyTo = GraphJsonArray(GraphJsonMember(&AValue, "replyTo"));
    // Graph allows several reply addresses, but the local record has one field, so the first entry
    // is taken.
    if (replyTo && !replyTo->empty())
        m.ReplyToAddress = FormatGraphRecipient((*replyTo)[0]);
    return item;
}

// The body of the locally stored copy replaces the server's (no second conversion).
void TakeCachedBody(Domain::TMailMessage& AMessage, const Domain::TMailMessage& ACached)
{
    // Kind, plain text and HTML are taken together, because BodyKind tells which form the other
    // two hold. Preview, flags and the remaining fields keep the server's current values.
    AMessage.BodyKind = ACached.BodyKind;
    AMessage.BodyText = ACached.BodyText;
    AMessage.BodyHtml = ACached.BodyHtml;
}

// The categories of a "," / ";" separated text, trimmed, without empty names.
TGraphJson SplitCategories(std::string_view AText) { return GraphInternal::SplitTextsJson(AText, ",;"); }

// Request body shared by the message move, the folder move and the folder copy. Building it as
// JSON escapes the id as needed.
std::string DestinationBody(const std::string& ADestination)
{
    TGraphJson body = TGraphJson::object();
    body["destinationId"] = ADestination;
    return WriteGraphJson(body);
}

// Request body for creating and renaming a folder. The name is trimmed here, so outer blanks from
// the input do not reach the server.
std::string DisplayNameBody(const std::string& AName)
{
    TGraphJson body = TGraphJson::object();
    body["displayName"] = Core::TrimCopy(AName);
    return WriteGraphJson(body);
}

// Raises EArgumentException when one of the values is empty or consists of blanks. Callers run it
// before building a path: an empty id would otherwise leave a path that names the collection and
// not one item.
void RequireArguments(std::initializer_list<const std::string*> AValues, const char* AMessage)
{
    for (const std::string* value : AValues)
        if (Core::Trim(*value).empty())
            throw Core::EArgumentException(AMessage);
}

}

// ---- Paths -------------------------------------------------------------------------------

std::string TMicrosoftGraphClient::BuildMessagesPath(const std::string& AWellKnownFolder, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc)
{
    // The page size is clamped to 1 to 1000, so 0 becomes 1 and 5000 becomes 1000. The query is
    // already percent-encoded by hand. The $expand asks for the one extended property
    // ReadReminderFlag looks for; without it HasReminder would be false for every message.
    std::string path = "me/mailFolders/" + EncodeGraphPathSegment(AWellKnownFolder) + "/messages?$top=" + std::to_string(std::clamp(APageSize, 1, 1000))
        + "&$orderby=receivedDateTime%20desc&$select=id,internetMessageId,"
          "conversationId,from,toRecipients,ccRecipients,bccRecipients,replyTo,"
          "subject,bodyPreview,body,receivedDateTime,sentDateTime,isRead,flag,"
          "hasAttachments,importance,isDraft,meetingMessageType,"
          "isDeliveryReceiptRequested,"
          "isReadReceiptRequested&$expand=singleValueExtendedProperties("
          "$filter=id%20eq%20%27Boolean%20%7B00062008-0000-0000-C000-"
          "000000000046%7D%20Id%200x8503%27)";
    // A minimum time of zero or earlier means no lower bound, and the filter is left out.
    if (AMinimumReceivedUtc.MillisecondsSinceEpoch() > 0)
        path += "&$filter=receivedDateTime%20ge%20" + EncodeGraphPathSegment(AMinimumReceivedUtc.ToIso8601());
    return path;
}

// Derives the delta request from the normal one, so both ask for the same members and
// ReadGraphMailItem can read either answer. The two replaced texts must match what
// BuildMessagesPath writes, character for character; otherwise the path stays unchanged at that
// place.
std::string TMicrosoftGraphClient::BuildMessageDeltaPath(const std::string& AWellKnownFolder, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc)
{
    std::string path = BuildMessagesPath(AWellKnownFolder, APageSize, AMinimumReceivedUtc);
    const std::string messages = "/messages?";
    size_t at = path.find(messages);
    if (at != std::string::npos)
        path.replace(at, messages.size(), "/messages/delta?");
    // The sort order is cut out together with its trailing "&", so that
    // "$top=50&$orderby=...&$select=..." becomes "$top=50&$select=...".
    const std::string orderBy = "$orderby=receivedDateTime%20desc&";
    at = path.find(orderBy);
    if (at != std::string::npos)
        path.erase(at, orderBy.size());
    return path;
}

// ---- Parsing -----------------------------------------------------------------------------

std::vector<TGraphFolderSummary> TMicrosoftGraphClient::ParseFolderHierarchyPageJson(const std::string& AJson, std::string& ANextLink)
{
    TGraphJson page = ParseObjectOrThrow(AJson, "Microsoft Graph lieferte keine Ordnerhierarchie.");
    // Set before the list is examined, so a page without a "value" list yields no folders but
    // still lets the caller go on to the next page.
    ANextLink = GraphJsonText(page, "@odata.nextLink");
    std::vector<TGraphFolderSummary> result;
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value"));
    if (!values)
        return result;
    for (const TGraphJson& element : *values) {
        if (!element.is_object())
            continue;
        TGraphFolderSummary folder;
        folder.Id = GraphJsonText(element, "id");
        if (folder.Id.empty())
            continue;
        folder.IsHidden = GraphJsonBool(element, "isHidden", false);
        // A hidden folder is dropped here, and since GetFolderHierarchy descends only into folders
        // returned by this parser, its subfolders are not visited either.
        if (folder.IsHidden)
            continue;
        folder.ParentId = GraphJsonText(element, "parentFolderId");
        folder.DisplayName = Repaired(GraphJsonText(element, "displayName"));
        folder.TotalCount = GraphJsonInt(element, "totalItemCount", 0);
        folder.UnreadCount = GraphJsonInt(element, "unreadItemCount", 0);
        folder.ChildFolderCount = GraphJsonInt(element, "childFolderCount", 0);
        result.push_back(std::move(folder));
    }
    return result;
}

// Sorts the entries of one page into changed and removed messages. The ids of the items are still
// those of the signed-in mailbox, and no attachments are loaded; CompleteMessageDeltaPage does
// both afterwards.
TGraphMessageDelta TMicrosoftGraphClient::ParseMessageDeltaPageJson(const std::string& AJson, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId, const std::string& AWellKnownFolder, std::string& ANextLink, std::string& ADeltaLink)
{
    TGraphJson page = ParseObjectOrThrow(AJson, "Microsoft Graph lieferte keine Nachrichtenänderungen.");
    // Graph puts a next link on a page that has successors and the delta link on the last one. The
    // one that is missing comes back as empty text, which ends the loop in GetMessageDelta or
    // leaves its stored link alone.
    ANextLink = GraphJsonText(page, "@odata.nextLink");
    ADeltaLink = GraphJsonText(page, "@odata.deltaLink");
    TGraphMessageDelta result;
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value"));
    if (!values)
        return result;
    for (const TGraphJson& element : *values) {
        if (!element.is_object())
            continue;
        std::string id = GraphJsonText(element, "id");
        if (Core::Trim(id).empty())
            continue;
        // Has to be tested before the message is read: a removed entry carries an id but no
        // message content and would otherwise be stored as an empty mail.
        if (GraphJsonObject(GraphJsonMember(&element, "@removed"))) {
            result.RemovedServerIds.push_back(id);
            continue;
        }
        result.Items.push_back(ReadGraphMailItem(element, AAccountId, AFolderId, AWellKnownFolder));
        // Runs beside Items, so the two lists have the same length and order within a page.
        result.CurrentServerIds.push_back(id);
    }
    return result;
}

// Reads one message without a request and without client state. For a mailbox other than the
// signed-in one the caller still has to apply ScopeMessageIdsToMailbox.
TGraphMailItem TMicrosoftGraphClient::ParseMessageJson(const std::string& AJson, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
    const std::string& AWellKnownFolder)
{
    return ReadGraphMailItem(ParseGraphJson(AJson), AAccountId, AFolderId, AWellKnownFolder);
}

void TMicrosoftGraphClient::ScopeMessageIdsToMailbox(const Core::TEntityId& AAccountId, Domain::TMailMessage& AMessage) const
{
    // For the signed-in mailbox the ids from ReadGraphMailItem stay as they are.
    if (Core::AsciiEqualsIgnoreCase(FMailboxPrefix, "me"))
        return;
    // The mailbox prefix becomes part of the scope, so one account that reads several mailboxes
    // keeps their messages apart. With account A and prefix P the message scope is
    // "microsoft-graph-message:A:P". Applying it twice gives the same message id, since it is
    // derived from ServerId.
    std::string suffix = ":" + FMailboxPrefix;
    AMessage.Id = Core::StableEntityId(MessageScope + AAccountId + suffix, AMessage.ServerId);
    std::string conversationKey = Core::Trim(AMessage.InternetMessageId).empty() ? AMessage.ServerId : AMessage.InternetMessageId;
    AMessage.ConversationId = Core::StableEntityId(ConversationScope + AAccountId + suffix, conversationKey);
}

// ---- Reading -----------------------------------------------------------------------------

TGraphFolderSummary TMicrosoftGraphClient::GetFolderSummary(const std::string& AWellKnownFolder)
{
    TGraphJson value = ParseObjectOrThrow(
        ExecuteJson("GET", "me/mailFolders/" + EncodeGraphPathSegment(AWellKnownFolder) + "?$select=id,displayName,totalItemCount,unreadItemCount", {}),
        "Microsoft Graph lieferte keinen Ordner.");
    // ParentId and ChildFolderCount are not requested and keep their defaults in this summary.
    TGraphFolderSummary summary;
    summary.Id = GraphJsonText(value, "id");
    summary.DisplayName = Repaired(GraphJsonText(value, "displayName"));
    summary.TotalCount = GraphJsonInt(value, "totalItemCount", 0);
    summary.UnreadCount = GraphJsonInt(value, "unreadItemCount", 0);
    return summary;
}

// Walks the folder tree breadth first, one queue entry per folder whose children are to be listed.
// A folder enters the result before its children do, so a caller can create parents first in a
// single pass.
std::vector<TGraphFolderSummary> TMicrosoftGraphClient::GetFolderHierarchy()
{
    std::vector<TGraphFolderSummary> result;
    std::unordered_set<std::string> seen;
    // The empty text stands for the root level and is the entry that starts the walk. Folders
    // without an id are skipped by the parser, so it does not come up again.
    std::deque<std::string> queue {std::string()};
    while (!queue.empty()) {
        std::string parent = std::move(queue.front());
        queue.pop_front();
        std::string path = parent.empty() ? std::string("me/mailFolders?") + FolderSelect
                                          : "me/mailFolders/" + EncodeGraphPathSegment(parent) + "/childFolders?" + FolderSelect;
        while (!path.empty()) {
            std::string nextLink;
            for (TGraphFolderSummary& folder : ParseFolderHierarchyPageJson(ExecuteJson("GET", path, {}), nextLink)) {
                // A folder that is listed twice, on two pages or below two parents, is taken once.
                // This also keeps the walk from running in a circle.
                if (!seen.insert(folder.Id).second)
                    continue;
                // The id must be queued before the folder is moved into the result, since the move
                // leaves its texts unspecified. Folders that report no children save a request.
                if (folder.ChildFolderCount > 0)
                    queue.push_back(folder.Id);
                result.push_back(std::move(folder));
            }
            path = nextLink;
        }
    }
    return result;
}

std::vector<TGraphMailItem> TMicrosoftGraphClient::GetMessages(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
    const std::string& AWellKnownFolder, int32_t AMaximum, const TGraphCachedMessageLookup& ACachedMessageLookup)
{
    // Without a minimum time the other overload stops after one page, so the maximum is passed on
    // as the page size.
    return GetMessages(AAccountId, AFolderId, AWellKnownFolder, std::clamp(AMaximum, 1, 1000), Core::TDateTime::None(), ACachedMessageLookup);
}

// Reads pages of messages, newest first, and completes each with the stored body or with its
// attachments. One entry that cannot be read ends the call with an error, and no partial list is
// returned.
std::vector<TGraphMailItem> TMicrosoftGraphClient::GetMessages(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
    const std::string& AWellKnownFolder, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc, const TGraphCachedMessageLookup& ACachedMessageLookup)
{
    std::vector<TGraphMailItem> result;
    std::string path = BuildMessagesPath(AWellKnownFolder, APageSize, AMinimumReceivedUtc);
    while (!path.empty()) {
        TGraphJson page = ParseObjectOrThrow(ExecuteJson("GET", path, {}), "Microsoft Graph lieferte keine Nachrichtenliste.");
        std::string nextLink = GraphJsonText(page, "@odata.nextLink");
        if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value"))) {
            for (const TGraphJson& element : *values) {
                TGraphMailItem item = ReadGraphMailItem(element, AAccountId, AFolderId, AWellKnownFolder);
                // Must come before the lookup and the attachment request, as both are given the
                // local message id.
                ScopeMessageIdsToMailbox(AAccountId, item.Message);
                Domain::TMailMessage cached;
                // A message already stored keeps its local body, and its attachments are not
                // fetched again. An empty lookup function counts as "not stored".
                if (ACachedMessageLookup && ACachedMessageLookup(item.Message.Id, cached))
                    TakeCachedBody(item.Message, cached);
                else if (item.Message.HasAttachments) {
                    item.Attachments = GetMessageAttachments(AAccountId, item.Message.Id, item.Message.ServerId);
                }
                result.push_back(std::move(item));
            }
        }
        // The next link is followed only when a minimum time bounds the search. Without that bound
        // the loop would go through the whole folder.
        if (AMinimumReceivedUtc.MillisecondsSinceEpoch() <= 0)
            break;
        path = nextLink;
    }
    return result;
}

TGraphMessageDelta TMicrosoftGraphClient::GetMessageDelta(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
    const std::string& AWellKnownFolder, const std::string& AStoredDeltaLink, int32_t APageSize, Core::TDateTime AMinimumReceivedUtc,
    const TGraphCachedMessageLookup& ACachedMessageLookup)
{
    TGraphMessageDelta result;
    // A stored link is requested as it is. It already carries the query of the first run, so the
    // page size and minimum time apply only when a new delta run begins.
    std::string url = Core::TrimCopy(AStoredDeltaLink);
    if (url.empty())
        url = BuildMessageDeltaPath(AWellKnownFolder, APageSize, AMinimumReceivedUtc);
    while (!Core::Trim(url).empty()) {
        std::string nextLink, deltaLink;
        TGraphMessageDelta page = ParseMessageDeltaPageJson(ExecuteJson("GET", url, {}), AAccountId, AFolderId, AWellKnownFolder, nextLink, deltaLink);
        CompleteMessageDeltaPage(AAccountId, page, ACachedMessageLookup);
        for (TGraphMailItem& item : page.Items)
            result.Items.push_back(std::move(item));
        result.RemovedServerIds.insert(result.RemovedServerIds.end(), page.RemovedServerIds.begin(), page.RemovedServerIds.end());
        result.CurrentServerIds.insert(result.CurrentServerIds.end(), page.CurrentServerIds.begin(), page.CurrentServerIds.end());
        // The page lists were appended in the order received. The delta link is kept as soon as a
        // page brings one; pages without it do not overwrite it with empty text.
        if (!Core::Trim(deltaLink).empty())
            result.DeltaLink = deltaLink;
        url = nextLink;
    }
    // Without a link the caller could not continue from this state, so the run fails as a whole
    // instead of returning changes that have no matching position.
    if (Core::Trim(result.DeltaLink).empty())
        throw Core::EConvertError("Microsoft Graph lieferte nach der Delta-Synchronisation keinen Statuslink.");
    return result;
}

// Second step for a parsed page: mailbox ids first, then the comparison with the stored copy, then
// attachments where they are needed.
void TMicrosoftGraphClient::CompleteMessageDeltaPage(
    const Core::TEntityId& AAccountId, TGraphMessageDelta& APage, const TGraphCachedMessageLookup& ACachedMessageLookup)
{
    for (TGraphMailItem& item : APage.Items) {
        ScopeMessageIdsToMailbox(AAccountId, item.Message);
        Domain::TMailMessage cached;
        bool fetch = item.Message.HasAttachments;
        if (ACachedMessageLookup && ACachedMessageLookup(item.Message.Id, cached)) {
            // A draft may have been edited elsewhere: it keeps the server's body.
            if (cached.SendState != Domain::mssDraft)
                TakeCachedBody(item.Message, cached);
            // Attachments of a stored message are fetched only when they are new. If the server
            // reports some and the copy has none, they are loaded; if both have some, the stored
            // ones are kept. TakeCachedBody does not touch the server's flag.
            fetch = item.Message.HasAttachments && !cached.HasAttachments;
        }
        if (fetch)
            item.Attachments = GetMessageAttachments(AAccountId, item.Message.Id, item.Message.ServerId);
    }
}

// AMessageId is the local id and is written into each attachment, while AGraphMessageId forms the
// path. The local id must therefore already be scoped to the mailbox.
std::vector<TGraphAttachmentData> TMicrosoftGraphClient::GetMessageAttachments(const Core::TEntityId& AAccountId, const Core::TEntityId& AMessageId,
    const std::string& AGraphMessageId)
{
    std::string text = ExecuteJson("GET",
        "me/messages/" + EncodeGraphPathSegment(AGraphMessageId) + "/attachments?$select=id,name,contentType,contentId,size,isInline,contentBytes", {});
    // An answer without a list is an error, not "no attachments": the message would be
    // stored as having attachments that are never fetched again.
    TGraphJson page = ParseGraphJson(text);
    // GraphJsonObject turns an answer that is not an object into null, so a wrong type and a
    // missing list end in the same error.
    const TGraphJson* values = GraphJsonArray(GraphJsonMember(GraphJsonObject(&page), "value"));
    if (!values)
        throw Core::EConvertError("Microsoft Graph lieferte keine Anlagen.");
    std::vector<TGraphAttachmentData> result;
    for (const TGraphJson& element : *values) {
        if (!element.is_object())
            continue;
        TGraphAttachmentData data;
        data.ServerId = GraphJsonText(element, "id");
        // An attachment without a server id is left out, as its stable local id depends on it.
        if (data.ServerId.empty())
            continue;
        Domain::TMailAttachment& a = data.Attachment;
        a.Id = Core::StableEntityId(AttachmentScope + AAccountId, data.ServerId);
        a.MessageId = AMessageId;
        a.FileName = Repaired(GraphJsonText(element, "name"));
        a.ContentType = GraphJsonText(element, "contentType");
        a.ContentId = Repaired(GraphJsonText(element, "contentId"));
        a.SizeBytes = GraphJsonInt64(element, "size", 0);
        a.IsInline = GraphJsonBool(element, "isInline", false);
        // Only file attachments carry contentBytes. An attached item or a link to a cloud file has
        // none, and its entry is kept with Content left at its default.
        if (GraphJsonMember(&element, "contentBytes"))
            data.Content = Core::Base64Decode(GraphJsonText(element, "contentBytes"));
        result.push_back(std::move(data));
    }
    return result;
}

// ---- Changes -----------------------------------------------------------------------------

void TMicrosoftGraphClient::SetMessageRead(const std::string& AItemId, bool AIsRead)
{
    ExecuteJson("PATCH", "me/messages/" + EncodeGraphPathSegment(AItemId), AIsRead ? "{\"isRead\":true}" : "{\"isRead\":false}");
}

// Clearing writes "notFlagged". On the way back ReadGraphMailItem takes only "flagged" as set, so
// a flag marked as complete also reads as not flagged.
void TMicrosoftGraphClient::SetMessageFlagged(const std::string& AItemId, bool AIsFlagged)
{
    ExecuteJson("PATCH", "me/messages/" + EncodeGraphPathSegment(AItemId),
        AIsFlagged ? "{\"flag\":{\"flagStatus\":\"flagged\"}}" : "{\"flag\":{\"flagStatus\":\"notFlagged\"}}");
}

// The list sent replaces all categories of the message. For example "Red; ,Blue" gives Red and
// Blue, and a blank text gives an empty list, which removes them all.
void TMicrosoftGraphClient::SetMessageCategories(const std::string& AItemId, const std::string& ACategories)
{
    RequireArguments({&AItemId}, "Für die Kategorien fehlt die serverseitige Nachrichtenkennung.");
    TGraphJson body = TGraphJson::object();
    body["categories"] = SplitCategories(ACategories);
    ExecuteJson("PATCH", "me/messages/" + EncodeGraphPathSegment(AItemId), WriteGraphJson(body));
}

// Graph gives a moved message a new id, so the old one must be replaced by the returned one. The
// result is empty when the answer has no id, and no error is raised then.
std::string TMicrosoftGraphClient::MoveMessage(const std::string& AItemId, const std::string& ADestinationFolderId)
{
    RequireArguments({&AItemId, &ADestinationFolderId}, "Für das Verschieben fehlen Nachricht oder Zielordner.");
    TGraphJson answer = ParseGraphJson(ExecuteJson("POST", "me/messages/" + EncodeGraphPathSegment(AItemId) + "/move", DestinationBody(ADestinationFolderId)));
    return Core::TrimCopy(GraphJsonText(&answer, "id"));
}

// Calls the permanentDelete action, so the message does not pass through the deleted items folder.
void TMicrosoftGraphClient::DeleteMessage(const std::string& AItemId)
{
    RequireArguments({&AItemId}, "Für das endgültige Löschen fehlt die serverseitige Nachrichtenkennung.");
    ExecuteJson("POST", "me/messages/" + EncodeGraphPathSegment(AItemId) + "/permanentDelete", {});
}

// A blank parent creates the folder at the top level, any other one below that folder.
std::string TMicrosoftGraphClient::CreateFolder(const std::string& AParentFolderId, const std::string& ADisplayName)
{
    RequireArguments({&ADisplayName}, "Für den neuen Microsoft-365-Ordner fehlt der Name.");
    std::string path = Core::Trim(AParentFolderId).empty() ? std::string("me/mailFolders")
                                                           : "me/mailFolders/" + EncodeGraphPathSegment(AParentFolderId) + "/childFolders";
    // CreateItemOnce adds a creation mark and looks it up if the answer gets lost, so a broken
    // connection does not lead to a second folder. The text it returns is the creation answer or
    // the item found, and the id is read from either in the same way.
    TGraphJson answer = ParseGraphJson(CreateItemOnce(path, DisplayNameBody(ADisplayName)));
    std::string id = Core::TrimCopy(GraphJsonText(&answer, "id"));
    if (id.empty())
        throw Core::EInvalidOperation("Microsoft 365 lieferte keine Kennung für den neuen Ordner.");
    return id;
}

void TMicrosoftGraphClient::RenameFolder(const std::string& AFolderId, const std::string& ADisplayName)
{
    RequireArguments({&AFolderId, &ADisplayName}, "Für das Umbenennen fehlen Ordnerkennung oder Name.");
    ExecuteJson("PATCH", "me/mailFolders/" + EncodeGraphPathSegment(AFolderId), DisplayNameBody(ADisplayName));
}

void TMicrosoftGraphClient::MoveFolder(const std::string& AFolderId, const std::string& ADestinationFolderId)
{
    RequireArguments({&AFolderId, &ADestinationFolderId}, "Für das Verschieben fehlen Ordner- oder Zielkennung.");
    ExecuteJson("POST", "me/mailFolders/" + EncodeGraphPathSegment(AFolderId) + "/move", DestinationBody(ADestinationFolderId));
}

// Returns the id of the copy, which differs from the source's. An answer without an id raises
// EInvalidOperation, in contrast to MoveMessage, which returns empty text.
std::string TMicrosoftGraphClient::CopyFolder(const std::string& AFolderId, const std::string& ADestinationFolderId)
{
    RequireArguments({&AFolderId, &ADestinationFolderId}, "Für das Kopieren fehlen Ordner- oder Zielkennung.");
    TGraphJson answer = ParseGraphJson(ExecuteJson("POST", "me/mailFolders/" + EncodeGraphPathSegment(AFolderId) + "/copy", DestinationBody(ADestinationFolderId)));
    std::string id = Core::TrimCopy(GraphJsonText(&answer, "id"));
    if (id.empty())
        throw Core::EInvalidOperation("Microsoft 365 lieferte keine Kennung für den kopierten Ordner.");
    return id;
}

void TMicrosoftGraphClient::DeleteFolder(const std::string& AFolderId)
{
    RequireArguments({&AFolderId}, "Für das Löschen fehlt die Microsoft-365-Ordnerkennung.");
    ExecuteJson("DELETE", "me/mailFolders/" + EncodeGraphPathSegment(AFolderId), {});
}

// Differs from DeleteFolder in the request: a POST of the permanentDelete action instead of a
// DELETE on the folder.
void TMicrosoftGraphClient::DeleteFolderPermanently(const std::string& AFolderId)
{
    RequireArguments({&AFolderId}, "Für das Löschen fehlt die Microsoft-365-Ordnerkennung.");
    ExecuteJson("POST", "me/mailFolders/" + EncodeGraphPathSegment(AFolderId) + "/permanentDelete", {});
}

// Reads every page to its end and returns plain ids. Deleting while paging would shift the
// remaining entries, and some could be passed over, so callers delete after this returns.
std::vector<std::string> TMicrosoftGraphClient::CollectGraphIds(const std::string& APath)
{
    std::vector<std::string> ids;
    std::string path = APath;
    while (!path.empty()) {
        TGraphJson page = ParseObjectOrThrow(ExecuteJson("GET", path, {}), "Microsoft Graph lieferte keine Löschliste.");
        if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value")))
            for (const TGraphJson& element : *values) {
                std::string id = GraphJsonText(element, "id");
                if (!id.empty())
                    ids.push_back(std::move(id));
            }
        path = GraphJsonText(page, "@odata.nextLink");
    }
    return ids;
}

// Removes the content and leaves the folder itself. A failing request ends the run with the rest
// still in place, and a new call collects what is left.
void TMicrosoftGraphClient::EmptyFolder(const std::string& AFolderId)
{
    RequireArguments({&AFolderId}, "Für das Leeren fehlt die Microsoft-365-Ordnerkennung.");
    std::string folder = EncodeGraphPathSegment(AFolderId);
    // Graph omits hidden folders unless asked for them, so they are requested here. Direct
    // children are enough, since deleting a folder takes its subtree with it.
    std::vector<std::string> children = CollectGraphIds("me/mailFolders/" + folder + "/childFolders?$select=id&includeHiddenFolders=true&$top=100");
    std::vector<std::string> messages = CollectGraphIds("me/mailFolders/" + folder + "/messages?$select=id&$top=100");
    for (const std::string& child : children)
        ExecuteJson("POST", "me/mailFolders/" + EncodeGraphPathSegment(child) + "/permanentDelete", {});
    for (const std::string& message : messages)
        ExecuteJson("POST", "me/messages/" + EncodeGraphPathSegment(message) + "/permanentDelete", {});
}

}
