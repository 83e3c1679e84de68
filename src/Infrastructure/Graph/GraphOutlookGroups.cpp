// The Microsoft 365 group operations of the Graph Outlook provider session: the groups of
// the signed-in user with counts of their content, conversations and posts, group events
// and the group's document library.

#include "Infrastructure/Graph/GraphOutlookSession.h"

#include "Core/Exceptions.h"
#include "Domain/MailText.h"
#include "Infrastructure/Graph/GraphOutlookReading.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <filesystem>
#include <functional>
#include <unordered_set>

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace GraphOutlookReading;
using Core::TDateTime;
using Core::TEntityId;

namespace {

constexpr const char* GroupIdMissing = "Die Microsoft-365-Gruppenkennung fehlt.";
constexpr const char* GroupContentError = "Microsoft Graph lieferte keine Gruppeninhalte.";
constexpr const char* GroupFilesError = "Microsoft Graph lieferte keine Gruppendateien.";
constexpr const char* DriveItemSelect = "$top=200&$select=id,name,size,webUrl,lastModifiedDateTime,parentReference,file,folder";

bool IsBlank(const std::string& AText) { return Core::Trim(AText).empty(); }

std::string GroupPath(const std::string& AGroupServerId) { return "groups/" + EncodeGraphPathSegment(AGroupServerId); }

// The children listing of a drive folder, the drive root for an empty folder id.
std::string DriveChildrenPath(const std::string& AGroupServerId, const std::string& AFolderId, std::string_view AQuery)
{
    std::string path = GroupPath(AGroupServerId)
        + (AFolderId.empty() ? std::string("/drive/root/children") : "/drive/items/" + EncodeGraphPathSegment(AFolderId) + "/children");
    if (!AQuery.empty())
        path.append("?").append(AQuery);
    return path;
}

// {"contentType":"html","content":AHtml}.
TGraphJson HtmlBody(const std::string& AHtml)
{
    TGraphJson body = TGraphJson::object();
    body["contentType"] = "html";
    body["content"] = AHtml;
    return body;
}

// A plain-text post body as HTML: the four special characters as entities, every line
// break (CR LF, LF or CR) as "<br>".
std::string PlainTextAsHtml(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size() + AText.size() / 8);
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\r':
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            result += "<br>";
            break;
        case '\n': result += "<br>"; break;
        default: result += c;
        }
    }
    return result;
}

// Reads every page of a group's listing into AList: one record per element with an id,
// its stable id over ANamespace and the group id as passed in, filled further by AFill.
template <typename TRecord, typename TFill>
void AppendGroupItems(TMicrosoftGraphClient& AClient, const std::string& APath, const char* APageError,
    const char* ANamespace, const std::string& AGroupServerId, std::vector<TRecord>& AList, TFill AFill)
{
    GraphInternal::WalkPages(AClient, APath, APageError, [&](const TGraphJson& AItem) {
        TRecord record;
        record.ServerId = Text(AItem, "id");
        if (record.ServerId.empty())
            return true;
        record.Id = Core::StableEntityId(ANamespace + AGroupServerId, record.ServerId);
        record.GroupServerId = AGroupServerId;
        AFill(AItem, record);
        AList.push_back(std::move(record));
        return true;
    });
}

// Counts the object elements of every page from APath; ALatest becomes the largest
// date-time of ADateMember among them (none when ADateMember is empty).
int32_t CountPages(TMicrosoftGraphClient& AClient, const std::string& APath, std::string_view ADateMember,
    const std::function<void(TDateTime)>& AOnDate)
{
    int32_t count = 0;
    GraphInternal::WalkPages(AClient, APath, GroupContentError, [&](const TGraphJson& AItem) {
        ++count;
        if (!ADateMember.empty() && AOnDate)
            AOnDate(DateTime(AItem, ADateMember));
        return true;
    });
    return count;
}

}

// ---- Groups and their counts

std::vector<TMicrosoft365Group> TGraphOutlookProviderSession::GetMicrosoft365Groups()
{
    std::vector<TMicrosoft365Group> result;
    // A page that is not a JSON object raises like every other list read: a truncated
    // list must never reach the caller, which replaces its stored groups with it.
    GraphInternal::WalkPages(*FClient, "me/memberOf/microsoft.graph.group?$select=id,displayName,description,mail,mailEnabled&$top=100",
        "Microsoft Graph lieferte keine Microsoft-365-Gruppen.", [&](const TGraphJson& AItem) {
            if (!IsTrue(AItem, "mailEnabled"))
                return true;
            TMicrosoft365Group group;
            group.ServerId = Text(AItem, "id");
            if (group.ServerId.empty())
                return true;
            group.Id = Core::StableEntityId("microsoft365-group:" + FAccountId, group.ServerId);
            group.AccountId = FAccountId;
            group.DisplayName = Text(AItem, "displayName");
            group.EmailAddress = Text(AItem, "mail");
            group.Description = Text(AItem, "description");
            group.IsMember = true;
            CountGroupContent(group);
            group.LastSynchronizedUtc = TDateTime::Now();
            result.push_back(std::move(group));
            return true;
        });
    return result;
}

void TGraphOutlookProviderSession::CountGroupContent(TMicrosoft365Group& AGroup)
{
    AGroup.LastContentError.clear();
    const std::string base = GroupPath(AGroup.ServerId);
    auto guarded = [&](const char* ALabel, const std::function<void()>& ACount) {
        try {
            ACount();
        } catch (const std::exception& error) {
            if (!AGroup.LastContentError.empty())
                AGroup.LastContentError += "; ";
            AGroup.LastContentError += std::string(ALabel) + ": " + error.what();
        }
    };
    auto raise = [&](TDateTime AValue) {
        if (AValue > AGroup.LastActivityUtc)
            AGroup.LastActivityUtc = AValue;
    };
    guarded("members", [&] { AGroup.MemberCount = CountPages(*FClient, base + "/members?$top=999&$select=id", {}, {}); });
    guarded("owners", [&] { AGroup.OwnerCount = CountPages(*FClient, base + "/owners?$top=999&$select=id", {}, {}); });
    guarded("conversations", [&] {
        AGroup.ConversationCount = CountPages(
            *FClient, base + "/conversations?$top=100&$select=id,lastDeliveredDateTime", "lastDeliveredDateTime", raise);
    });
    guarded("events", [&] {
        TDateTime latest;
        AGroup.EventCount = CountPages(*FClient, base + "/events?$top=100&$select=id,lastModifiedDateTime",
            "lastModifiedDateTime", [&](TDateTime AValue) { latest = std::max(latest, AValue); });
        raise(latest);
    });
    guarded("files", [&] {
        TDateTime latest;
        WalkGroupDrive(AGroup, latest);
        raise(latest);
    });
}

void TGraphOutlookProviderSession::WalkGroupDrive(TMicrosoft365Group& AGroup, TDateTime& ALatest)
{
    AGroup.FileCount = 0;
    AGroup.FolderCount = 0;
    std::vector<std::string> stack { std::string() };
    std::unordered_set<std::string> visited;
    while (!stack.empty()) {
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        const std::string path = DriveChildrenPath(AGroup.ServerId, folder, "$top=200&$select=id,lastModifiedDateTime,file,folder");
        GraphInternal::WalkPages(*FClient, path, GroupFilesError, [&](const TGraphJson& AItem) {
            ALatest = std::max(ALatest, DateTime(AItem, "lastModifiedDateTime"));
            if (Child(&AItem, "file")) {
                ++AGroup.FileCount;
            } else if (Child(&AItem, "folder")) {
                ++AGroup.FolderCount;
                std::string id = Text(AItem, "id");
                if (!id.empty() && !visited.contains(id)) {
                    if (visited.size() >= DriveFolderLimit)
                        throw Core::EInvalidOperation("Microsoft-365-Gruppenlaufwerk ueberschreitet die sichere Ordnergrenze.");
                    visited.insert(id);
                    stack.push_back(std::move(id));
                }
            }
            return true;
        });
    }
}

// ---- Conversations and posts

std::vector<TMicrosoft365GroupConversation> TGraphOutlookProviderSession::GetMicrosoft365GroupConversations(
    const std::string& AGroupServerId)
{
    if (IsBlank(AGroupServerId))
        throw Core::EArgumentException(GroupIdMissing);
    std::vector<TMicrosoft365GroupConversation> result;
    AppendGroupItems(*FClient,
        GroupPath(AGroupServerId) + "/conversations?$top=50&$select=id,topic,preview,uniqueSenders,hasAttachments,lastDeliveredDateTime",
        "Microsoft Graph lieferte keine Gruppenunterhaltungen.", "microsoft365-group-conversation:", AGroupServerId, result,
        [](const TGraphJson& AItem, TMicrosoft365GroupConversation& AConversation) {
            AConversation.Topic = Text(AItem, "topic");
            AConversation.Preview = GraphInternal::Repaired(Text(AItem, "preview"));
            AConversation.UniqueSenders = Joined(AItem, "uniqueSenders");
            AConversation.HasAttachments = IsTrue(AItem, "hasAttachments");
            AConversation.LastDeliveredUtc = DateTime(AItem, "lastDeliveredDateTime");
        });
    return result;
}

std::vector<TMicrosoft365GroupPost> TGraphOutlookProviderSession::GetMicrosoft365GroupPosts(
    const std::string& AGroupServerId, const std::string& AConversationServerId)
{
    if (IsBlank(AGroupServerId) || IsBlank(AConversationServerId))
        throw Core::EArgumentException("Gruppen- oder Unterhaltungskennung fehlt.");
    const std::string conversationPath
        = GroupPath(AGroupServerId) + "/conversations/" + EncodeGraphPathSegment(AConversationServerId) + "/threads";
    std::vector<TMicrosoft365GroupPost> result;
    GraphInternal::WalkPages(*FClient, conversationPath + "?$top=50&$select=id", "Microsoft Graph lieferte keine Gruppen-Threads.",
        [&](const TGraphJson& AThread) {
            const std::string threadId = Text(AThread, "id");
            if (threadId.empty())
                return true;
            AppendGroupItems(*FClient,
                conversationPath + "/" + EncodeGraphPathSegment(threadId)
                    + "/posts?$top=100&$select=id,createdDateTime,lastModifiedDateTime,from,body,hasAttachments",
                "Microsoft Graph lieferte keine Gruppenbeitr\xC3\xA4ge.", "microsoft365-group-post:", AGroupServerId, result,
                [&](const TGraphJson& AItem, TMicrosoft365GroupPost& APost) {
                    APost.ConversationServerId = AConversationServerId;
                    APost.ThreadServerId = threadId;
                    const TGraphJson* from = Child(Child(&AItem, "from"), "emailAddress");
                    APost.FromName = Text(from, "name");
                    APost.FromAddress = Text(from, "address");
                    const TGraphJson* body = Child(&AItem, "body");
                    APost.BodyHtml = Text(body, "content");
                    if (Core::AsciiEqualsIgnoreCase(Text(body, "contentType"), "text"))
                        APost.BodyHtml = PlainTextAsHtml(APost.BodyHtml);
                    APost.Preview = Core::TrimCopy(HtmlToPlainText(APost.BodyHtml));
                    APost.HasAttachments = IsTrue(AItem, "hasAttachments");
                    APost.CreatedUtc = DateTime(AItem, "createdDateTime");
                    APost.ModifiedUtc = DateTime(AItem, "lastModifiedDateTime");
                });
            return true;
        });
    return result;
}

void TGraphOutlookProviderSession::CreateMicrosoft365GroupConversation(
    const std::string& AGroupServerId, const std::string& ATopic, const std::string& ABodyHtml)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string topic = Core::TrimCopy(ATopic);
    if (group.empty())
        throw Core::EArgumentException(GroupIdMissing);
    if (topic.empty())
        throw Core::EArgumentException("F\xC3\xBCr die Gruppenunterhaltung ist ein Thema erforderlich.");
    if (IsBlank(ABodyHtml))
        throw Core::EArgumentException("F\xC3\xBCr die Gruppenunterhaltung ist ein Inhalt erforderlich.");
    TGraphJson post = TGraphJson::object();
    post["body"] = HtmlBody(ABodyHtml);
    TGraphJson thread = TGraphJson::object();
    thread["posts"] = TGraphJson::array({ post });
    TGraphJson body = TGraphJson::object();
    body["topic"] = topic;
    body["threads"] = TGraphJson::array({ thread });
    FClient->ExecuteJson("POST", GroupPath(group) + "/conversations", WriteGraphJson(body));
}

void TGraphOutlookProviderSession::ReplyMicrosoft365GroupPost(const std::string& AGroupServerId,
    const std::string& AThreadServerId, const std::string& APostServerId, const std::string& ABodyHtml)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string thread = Core::TrimCopy(AThreadServerId);
    const std::string postId = Core::TrimCopy(APostServerId);
    if (group.empty() || thread.empty() || postId.empty())
        throw Core::EArgumentException("Gruppen-, Thread- oder Beitragskennung fehlt.");
    if (IsBlank(ABodyHtml))
        throw Core::EArgumentException("F\xC3\xBCr die Gruppenantwort ist ein Inhalt erforderlich.");
    TGraphJson post = TGraphJson::object();
    post["body"] = HtmlBody(ABodyHtml);
    TGraphJson body = TGraphJson::object();
    body["post"] = post;
    FClient->ExecuteJson("POST",
        GroupPath(group) + "/threads/" + EncodeGraphPathSegment(thread) + "/posts/" + EncodeGraphPathSegment(postId) + "/reply",
        WriteGraphJson(body));
}

// ---- Events

std::vector<TMicrosoft365GroupEvent> TGraphOutlookProviderSession::GetMicrosoft365GroupEvents(const std::string& AGroupServerId)
{
    if (IsBlank(AGroupServerId))
        throw Core::EArgumentException(GroupIdMissing);
    std::vector<TMicrosoft365GroupEvent> result;
    AppendGroupItems(*FClient,
        GroupPath(AGroupServerId) + "/events?$top=100&$select=id,subject,body,bodyPreview,start,end,location,organizer,isAllDay,webLink",
        "Microsoft Graph lieferte keine Gruppentermine.", "microsoft365-group-event:", AGroupServerId, result,
        [](const TGraphJson& AItem, TMicrosoft365GroupEvent& AEvent) {
            AEvent.Subject = GraphInternal::Repaired(Text(AItem, "subject"));
            AEvent.BodyHtml = Text(Child(&AItem, "body"), "content");
            AEvent.Preview = GraphInternal::Repaired(Text(AItem, "bodyPreview"));
            AEvent.Location = Text(Child(&AItem, "location"), "displayName");
            const TGraphJson* organizer = Child(Child(&AItem, "organizer"), "emailAddress");
            AEvent.OrganizerName = Text(organizer, "name");
            AEvent.OrganizerAddress = Text(organizer, "address");
            AEvent.StartUtc = DateTime(Child(&AItem, "start"), "dateTime");
            AEvent.EndUtc = DateTime(Child(&AItem, "end"), "dateTime");
            AEvent.IsAllDay = IsTrue(AItem, "isAllDay");
            AEvent.WebUrl = Text(AItem, "webLink");
        });
    return result;
}

void TGraphOutlookProviderSession::CreateMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& ASubject,
    const std::string& ABodyHtml, const std::string& ALocation, TDateTime AStartUtc, TDateTime AEndUtc, bool AIsAllDay)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string subject = Core::TrimCopy(ASubject);
    if (group.empty())
        throw Core::EArgumentException(GroupIdMissing);
    if (subject.empty())
        throw Core::EArgumentException("Der Terminbetreff fehlt.");
    if (AStartUtc.MillisecondsSinceEpoch() <= 0 || !(AStartUtc < AEndUtc))
        throw Core::EArgumentException("Der Gruppentermin ben\xC3\xB6tigt einen g\xC3\xBCltigen Zeitraum.");
    TGraphJson body = TGraphJson::object();
    body["subject"] = subject;
    body["body"] = HtmlBody(ABodyHtml);
    body["start"] = BuildGraphDateTimeJson(AStartUtc, "UTC");
    body["end"] = BuildGraphDateTimeJson(AEndUtc, "UTC");
    body["isAllDay"] = AIsAllDay;
    const std::string location = Core::TrimCopy(ALocation);
    if (!location.empty()) {
        TGraphJson place = TGraphJson::object();
        place["displayName"] = location;
        body["location"] = place;
    }
    FClient->ExecuteJson("POST", GroupPath(group) + "/events", WriteGraphJson(body));
}

void TGraphOutlookProviderSession::DeleteMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& AEventServerId)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string event = Core::TrimCopy(AEventServerId);
    if (group.empty() || event.empty())
        throw Core::EArgumentException("Gruppen- oder Terminkennung fehlt.");
    FClient->ExecuteJson("DELETE", GroupPath(group) + "/events/" + EncodeGraphPathSegment(event), {});
}

// ---- The document library

std::vector<TMicrosoft365GroupDriveItem> TGraphOutlookProviderSession::GetMicrosoft365GroupDriveItems(
    const std::string& AGroupServerId, const std::string& AParentServerId)
{
    if (IsBlank(AGroupServerId))
        throw Core::EArgumentException(GroupIdMissing);
    std::vector<TMicrosoft365GroupDriveItem> result;
    AppendGroupItems(*FClient, DriveChildrenPath(AGroupServerId, Core::TrimCopy(AParentServerId), DriveItemSelect),
        GroupFilesError, "microsoft365-group-drive-item:", AGroupServerId, result,
        [](const TGraphJson& AItem, TMicrosoft365GroupDriveItem& ADriveItem) {
            ADriveItem.ParentServerId = Text(Child(&AItem, "parentReference"), "id");
            ADriveItem.Name = GraphInternal::Repaired(Text(AItem, "name"));
            ADriveItem.WebUrl = Text(AItem, "webUrl");
            ADriveItem.SizeBytes = GraphJsonInt64(AItem, "size", 0);
            ADriveItem.LastModifiedUtc = DateTime(AItem, "lastModifiedDateTime");
            const TGraphJson* folder = Child(&AItem, "folder");
            ADriveItem.IsFolder = folder != nullptr;
            ADriveItem.ChildCount = folder ? Integer(*folder, "childCount") : 0;
        });
    return result;
}

void TGraphOutlookProviderSession::CreateMicrosoft365GroupDriveFolder(
    const std::string& AGroupServerId, const std::string& AParentServerId, const std::string& AName)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string name = Core::TrimCopy(AName);
    if (group.empty() || name.empty())
        throw Core::EArgumentException("Gruppenkennung oder Ordnername fehlt.");
    TGraphJson body = TGraphJson::object();
    body["name"] = name;
    body["folder"] = TGraphJson::object();
    body["@microsoft.graph.conflictBehavior"] = "rename";
    FClient->ExecuteJson("POST", DriveChildrenPath(group, Core::TrimCopy(AParentServerId), {}), WriteGraphJson(body));
}

void TGraphOutlookProviderSession::UploadMicrosoft365GroupFile(const std::string& AGroupServerId,
    const std::string& AParentServerId, const std::string& AFileName, const std::string& ALocalPath)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string fileName = Core::TrimCopy(AFileName);
    if (group.empty() || fileName.empty())
        throw Core::EArgumentException("Gruppenkennung oder Dateiname fehlt.");
    const std::string localPath = Core::TrimCopy(ALocalPath);
    std::error_code error;
    if (localPath.empty() || !std::filesystem::is_regular_file(localPath, error))
        throw Core::EFileNotFoundException("Die hochzuladende Gruppendatei ist nicht verf\xC3\xBCgbar.");
    const std::string parent = Core::TrimCopy(AParentServerId);
    const std::string path = parent.empty()
        ? GroupPath(group) + "/drive/root:/" + EncodeGraphPathSegment(fileName) + ":/content"
        : GroupPath(group) + "/drive/items/" + EncodeGraphPathSegment(parent) + ":/" + EncodeGraphPathSegment(fileName) + ":/content";
    FClient->ExecuteFileUpload(path, "application/octet-stream", localPath);
}

void TGraphOutlookProviderSession::DeleteMicrosoft365GroupDriveItem(const std::string& AGroupServerId, const std::string& AItemServerId)
{
    const std::string group = Core::TrimCopy(AGroupServerId);
    const std::string item = Core::TrimCopy(AItemServerId);
    if (group.empty() || item.empty())
        throw Core::EArgumentException("Gruppen- oder Dateikennung fehlt.");
    FClient->ExecuteJson("DELETE", GroupPath(group) + "/drive/items/" + EncodeGraphPathSegment(item), {});
}

}
