// Attachments of appointments (events), To Do tasks and notes of TMicrosoftGraphClient:
// listing, content, creation (one JSON request for small files, upload sessions for large
// event and task files) and deletion. Local files may lie in the attachment envelope; the
// server always receives the decrypted content.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace Velmora::Infrastructure {

using Domain::TOutlookItemAttachment;
using GraphInternal::Repaired;

namespace {

// Query string shared by the event and note listings, appended straight to the path because it
// carries its own "?". Naming the fields keeps the file content (contentBytes) out of the listing.
// A further field read in ReadAttachment has to be added here as well, or it arrives empty for
// events and notes.
const char* const AttachmentSelect = "?$top=100&$select=id,name,contentType,size,isInline,contentId";

// Server ids go into URL paths through this helper; a "/" inside an id would otherwise split the
// path into one segment too many.
std::string Enc(const std::string& AText) { return EncodeGraphPathSegment(AText); }

// Text of nothing but whitespace counts as missing, so an id of "  " is treated like an empty one.
bool Blank(const std::string& AText) { return Core::Trim(AText).empty(); }

// Turns one entry of a Graph listing into the local record, without fetching any content. AItemId
// is the local id of the owning item, while the entry's own "id" becomes ServerId. AReadInline is
// false for tasks, whose attachments are then never inline.
TGraphPimAttachmentData ReadAttachment(const TGraphJson& AItem, const Core::TEntityId& AItemId, const char* AScope, const char* AKind,
    bool AReadInline)
{
    TGraphPimAttachmentData data;
    // Alias into data: what is set through it is part of the returned value.
    TOutlookItemAttachment& a = data.Attachment;
    a.ServerId = GraphJsonText(AItem, "id");
    // The local id is derived from scope, owning item and server id, so ServerId must be filled
    // first. The scope prefix keeps the inputs of the three kinds apart: for item "7" an event
    // gives "graph-event-attachment:7", a task "graph-task-attachment:7".
    a.Id = Core::StableEntityId(std::string(AScope) + AItemId, a.ServerId);
    a.ItemId = AItemId;
    a.ItemKind = AKind;
    a.FileName = Repaired(GraphJsonText(AItem, "name"));
    a.ContentType = GraphJsonText(AItem, "contentType");
    // A missing size becomes 0, which FindListedId cannot match, since it looks for uploads of at
    // least UploadAttachmentMinimum bytes.
    a.SizeBytes = GraphJsonInt64(AItem, "size", 0);
    a.IsInline = AReadInline && GraphJsonBool(AItem, "isInline", false);
    a.SyncState = Domain::oassSynchronized;
    return data;
}

// The readable path and plain size of an attachment's local file; raises
// EFileNotFoundException AMissing (with the file name) when there is none.
int64_t RequireLocalFile(const TOutlookItemAttachment& AAttachment, const char* AMissing)
{
    // The error_code overload makes is_regular_file return false on a file system error instead of
    // throwing, so an unreachable path ends in the same exception as a missing file.
    std::error_code error;
    // The test for a blank path comes first and short-circuits. A blank path, a directory or a
    // missing file all yield -1. The size is that of the content, not of the possibly enveloped
    // file on disk, because limits and upload sizes refer to what the server receives.
    int64_t size = Blank(AAttachment.LocalPath) || !std::filesystem::is_regular_file(AAttachment.LocalPath, error)
        ? -1
        : AttachmentContentSize(AAttachment.LocalPath);
    // Only negative sizes count as missing; an empty file has size 0 and passes.
    if (size < 0)
        throw Core::EFileNotFoundException(Core::FormatMessage(AMissing, {AAttachment.FileName}));
    return size;
}

// The "contentBytes" value for the single JSON request. The whole content is held in memory and
// grows by a third as Base64 (3 MB become 4 MB), so callers send larger event and task files
// through an upload session.
std::string ContentBase64(const TOutlookItemAttachment& AAttachment)
{
    const std::vector<uint8_t> bytes = ReadAttachmentBytes(AAttachment.LocalPath);
    // The string_view only borrows the buffer, so bytes has to live until the encoding is done.
    return Core::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The "id" of a creation answer, raising EInvalidOperation ANoId when there is none.
std::string CreatedId(const std::string& AAnswer, const char* ANoId)
{
    TGraphJson answer = ParseGraphJson(AAnswer);
    // An answer that is valid JSON but no object is treated like one without an id, and both end
    // in the exception below.
    std::string id = answer.is_object() ? GraphJsonText(answer, "id") : std::string();
    if (Blank(id))
        throw Core::EInvalidOperation(ANoId);
    return id;
}

// The POST of a small attachment to the item at AItemPath, once. An attachment has no place
// for a creation mark: after a lost answer the newest attachment of the item with the
// file's name stands for the one made (one of that name attached before could stand for it
// too; the item then has one copy fewer, never a second one).
std::string PostAttachmentOnce(TMicrosoftGraphClient& AClient, const std::string& AItemPath, const TGraphJson& ABody, const std::string& AName)
{
    // The callback searches for the attachment of an earlier attempt. It returns the found entry
    // as JSON text, so CreatedId can read the id from it just as from a normal creation answer; an
    // empty string means that nothing matched.
    return AClient.CreateOnce(AItemPath + "/attachments", WriteGraphJson(ABody), [&] {
        std::string found;
        std::string newest;
        GraphInternal::WalkPages(AClient, AItemPath + "/attachments?$select=id,name,lastModifiedDateTime&$top=100",
            "Microsoft Graph lieferte keine Anlagen.", [&](const TGraphJson& AItem) {
                const std::string modified = GraphJsonText(AItem, "lastModifiedDateTime");
                // The time stamps are compared as text, which works for ISO 8601 values of the
                // same form: "T09:15" sorts before "T10:05". With equal stamps the later listed
                // entry wins because of ">=". found.empty() admits the first match even when it
                // has no stamp. The name must match exactly, including case.
                if (GraphJsonText(AItem, "name") == AName && !Blank(GraphJsonText(AItem, "id")) && (found.empty() || modified >= newest)) {
                    found = WriteGraphJson(AItem);
                    newest = modified;
                }
                // Returned for matches too, since a newer one may still follow.
                return true;
            });
        return found;
    });
}

// Last step of a successful creation, called once ServerId is set. It also removes the error text
// of an earlier failed attempt.
void MarkSynchronized(TOutlookItemAttachment& AAttachment)
{
    AAttachment.SyncState = Domain::oassSynchronized;
    AAttachment.LastError.clear();
}

}

// ---- Events ------------------------------------------------------------------------------

std::vector<TGraphPimAttachmentData> TMicrosoftGraphClient::GetEventAttachments(const Core::TEntityId& AItemId, const std::string& AServerEventId)
{
    // A blank event id, as with an appointment not yet on the server, gives an empty list without
    // a request.
    std::vector<TGraphPimAttachmentData> result;
    if (Blank(AServerEventId))
        return result;
    // The first page only: an event holds few attachments.
    TGraphJson page = ParseGraphJson(ExecuteJson("GET", "me/events/" + Enc(AServerEventId) + "/attachments" + AttachmentSelect, {}));
    // An answer that is no object raises an error, so that it cannot pass for an event without
    // attachments. A missing "value" array, in contrast, gives an empty list.
    if (!page.is_object())
        throw Core::EConvertError("Microsoft Graph lieferte keine Terminanlagen.");
    if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value")))
        for (const TGraphJson& item : *values)
            if (item.is_object() && !GraphJsonText(item, "id").empty())
                result.push_back(ReadAttachment(item, AItemId, "graph-event-attachment:", "appointment", true));
    return result;
}

// "/$value" asks for the raw bytes instead of the JSON description; the returned string holds
// binary data, not text. If either id is blank, no request is made and the result is empty.
std::string TMicrosoftGraphClient::GetEventAttachmentContent(const std::string& AServerEventId, const std::string& AServerAttachmentId)
{
    if (Blank(AServerEventId) || Blank(AServerAttachmentId))
        return {};
    return ExecuteBinaryRequest("GET", "me/events/" + Enc(AServerEventId) + "/attachments/" + Enc(AServerAttachmentId) + "/$value", {}, {}, false);
}

// Checks id, file and size before anything is sent, then picks the way by size. ServerId and the
// synchronized state are set only after the server has named an id, so an exception leaves
// AAttachment as it was.
void TMicrosoftGraphClient::CreateEventAttachment(const std::string& AServerEventId, TOutlookItemAttachment& AAttachment)
{
    if (Blank(AServerEventId))
        throw Core::EArgumentException("Die Microsoft-365-Terminkennung fehlt.");
    const int64_t size = RequireLocalFile(AAttachment, "Die Anlage \"%s\" ist lokal nicht verfügbar.");
    if (size > EventAttachmentLimit)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Terminanlage \"%s\" überschreitet das Microsoft-365-Limit von 150 MB.", {AAttachment.FileName}));
    // A file of exactly UploadAttachmentMinimum bytes takes the upload session, one byte less the
    // single request. UploadEventAttachment uses the same bound and would refuse a smaller file.
    // It also marks the attachment itself, hence the return.
    if (size >= UploadAttachmentMinimum) {
        UploadEventAttachment(AServerEventId, AAttachment);
        return;
    }
    TGraphJson body = TGraphJson::object();
    body["@odata.type"] = "#microsoft.graph.fileAttachment";
    body["name"] = AAttachment.FileName;
    body["contentType"] = AAttachment.ContentType;
    body["isInline"] = AAttachment.IsInline;
    body["contentBytes"] = ContentBase64(AAttachment);
    AAttachment.ServerId = CreatedId(PostAttachmentOnce(*this, "me/events/" + Enc(AServerEventId), body, AAttachment.FileName),
        "Microsoft Graph hat für die Terminanlage keine Kennung zurückgegeben.");
    MarkSynchronized(AAttachment);
}

// With a blank id this does nothing. The check matters because an empty attachment id would leave
// a path that names the event's attachment collection rather than one entry.
void TMicrosoftGraphClient::DeleteEventAttachment(const std::string& AServerEventId, const std::string& AServerAttachmentId)
{
    if (!Blank(AServerEventId) && !Blank(AServerAttachmentId))
        ExecuteJson("DELETE", "me/events/" + Enc(AServerEventId) + "/attachments/" + Enc(AServerAttachmentId), {});
}

// ---- Tasks -------------------------------------------------------------------------------

namespace {

std::string TaskPath(TMicrosoftGraphClient& AClient, const std::string& AListId, const std::string& ATaskId)
{
    std::string list = Core::TrimCopy(AListId);
    if (list.empty())
        list = AClient.GetDefaultTaskListId();
    return "me/todo/lists/" + Enc(list) + "/tasks/" + Enc(ATaskId);
}

}

std::vector<TGraphPimAttachmentData> TMicrosoftGraphClient::GetTaskAttachments(const Core::TEntityId& AItemId, const std::string& AServerTaskId,
    const std::string& ATaskListServerId)
{
    std::vector<TGraphPimAttachmentData> result;
    // Checked before TaskPath runs, so a blank task id does not cause a lookup of the default list
    // either.
    if (Blank(AServerTaskId))
        return result;
    // Follows the pages of the listing, unlike the event variant. No $select is sent, and the
    // false passed to ReadAttachment leaves IsInline unset.
    GraphInternal::WalkPages(*this, TaskPath(*this, ATaskListServerId, AServerTaskId) + "/attachments?$top=100",
        "Microsoft Graph lieferte keine Aufgabenanlagen.", [&](const TGraphJson& AItem) {
            if (!GraphJsonText(AItem, "id").empty())
                result.push_back(ReadAttachment(AItem, AItemId, "graph-task-attachment:", "task", false));
            return true;
        });
    return result;
}

std::string TMicrosoftGraphClient::GetTaskAttachmentContent(const std::string& AServerTaskId, const std::string& AServerAttachmentId,
    const std::string& ATaskListServerId)
{
    if (Blank(AServerTaskId) || Blank(AServerAttachmentId))
        return {};
    return ExecuteBinaryRequest("GET", TaskPath(*this, ATaskListServerId, AServerTaskId) + "/attachments/" + Enc(AServerAttachmentId) + "/$value",
        {}, {}, false);
}

void TMicrosoftGraphClient::CreateTaskAttachment(const std::string& AServerTaskId, TOutlookItemAttachment& AAttachment,
    const std::string& ATaskListServerId)
{
    if (Blank(AServerTaskId))
        throw Core::EArgumentException("Die Microsoft-365-Aufgabenkennung fehlt.");
    const int64_t size = RequireLocalFile(AAttachment, "Die Anlage \"%s\" ist lokal nicht verfügbar.");
    if (size > TaskAttachmentLimit)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Aufgabenanlage \"%s\" überschreitet das Microsoft-365-Limit von 25 MB.", {AAttachment.FileName}));
    // The list is resolved once here. Both ways below get a list id that is already filled in, so
    // TaskPath does not have to look up the default list again for each path it builds.
    std::string list = Core::TrimCopy(ATaskListServerId);
    if (list.empty())
        list = GetDefaultTaskListId();
    if (size >= UploadAttachmentMinimum) {
        UploadTaskAttachment(AServerTaskId, list, AAttachment);
        return;
    }
    // The type name differs from that of events and notes, and there is no "isInline" member.
    TGraphJson body = TGraphJson::object();
    body["@odata.type"] = "#microsoft.graph.taskFileAttachment";
    body["name"] = AAttachment.FileName;
    body["contentType"] = AAttachment.ContentType;
    body["contentBytes"] = ContentBase64(AAttachment);
    AAttachment.ServerId = CreatedId(PostAttachmentOnce(*this, TaskPath(*this, list, AServerTaskId), body, AAttachment.FileName),
        "Microsoft Graph hat für die Aufgabenanlage keine Kennung zurückgegeben.");
    // Records the content size measured above, whatever SizeBytes held before.
    AAttachment.SizeBytes = size;
    MarkSynchronized(AAttachment);
}

void TMicrosoftGraphClient::DeleteTaskAttachment(const std::string& AServerTaskId, const std::string& AServerAttachmentId,
    const std::string& ATaskListServerId)
{
    if (!Blank(AServerTaskId) && !Blank(AServerAttachmentId))
        ExecuteJson("DELETE", TaskPath(*this, ATaskListServerId, AServerTaskId) + "/attachments/" + Enc(AServerAttachmentId), {});
}

// ---- Upload sessions ---------------------------------------------------------------------

namespace {

// The id of the first listed attachment with the file's name (ignoring case) and size.
std::string FindListedId(const std::vector<TGraphPimAttachmentData>& AListed, const TOutlookItemAttachment& AAttachment, int64_t ASize)
{
    // Name and size must both agree: "Plan.PDF" matches "plan.pdf" of the same size. Only ASCII
    // letters are folded, so "Ä" and "ä" differ. An empty result means no match, and the callers
    // then raise their error.
    for (const TGraphPimAttachmentData& listed : AListed)
        if (Core::AsciiEqualsIgnoreCase(listed.Attachment.FileName, AAttachment.FileName) && listed.Attachment.SizeBytes == ASize)
            return listed.Attachment.ServerId;
    return {};
}

}

// Runs in fixed order: open the session, check its URL, send the chunks, determine the id, and
// only then change AAttachment. An exception at any step leaves ServerId and SyncState untouched.
void TMicrosoftGraphClient::UploadEventAttachment(const std::string& AServerEventId, TOutlookItemAttachment& AAttachment)
{
    // Measured here again, as the method relies on no caller's check. The same value is announced
    // to the session, passed to the chunk upload and used to find the attachment in the listing.
    const int64_t size = RequireLocalFile(AAttachment, "Die Anlage \"%s\" ist lokal nicht verfügbar.");
    if (size < UploadAttachmentMinimum || size > EventAttachmentLimit)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Microsoft-365-Terminanlage \"%s\" muss zwischen 3 MB und 150 MB groß sein.", {AAttachment.FileName}));
    TGraphJson item = TGraphJson::object();
    item["attachmentType"] = "file";
    item["name"] = AAttachment.FileName;
    item["size"] = size;
    // Content type and inline flag are optional and are sent only when they say something.
    if (!Blank(AAttachment.ContentType))
        item["contentType"] = AAttachment.ContentType;
    if (AAttachment.IsInline)
        item["isInline"] = true;
    TGraphJson session = TGraphJson::object();
    session["AttachmentItem"] = std::move(item);
    TGraphJson answer =
        ParseGraphJson(ExecuteJson("POST", "me/events/" + Enc(AServerEventId) + "/attachments/createUploadSession", WriteGraphJson(session)));
    const std::string url = GraphJsonText(GraphJsonObject(&answer), "uploadUrl");
    if (Blank(url))
        throw Core::EConvertError("Microsoft Graph lieferte keine URL für den Terminanlagen-Upload.");
    // The address comes from the server's answer and the file content goes there, so it is checked
    // before the first chunk is sent.
    if (!IsAllowedGraphUploadUrl(url))
        throw Core::EConvertError("Microsoft Graph lieferte eine unzulässige URL für den Terminanlagen-Upload.");
    // The readable path supplies the content, while the attachment's own name and path are handed
    // over besides.
    std::string id = UploadSessionChunks(url, ReadableAttachmentPath(AAttachment.LocalPath), size, "Velmora Microsoft Graph Event Upload",
        "Microsoft-365-Terminanlagen-Upload antwortete mit HTTP %s: %s", AAttachment.FileName, AAttachment.LocalPath);
    // When the upload yields no id, the attachment is looked up among those of the event by name
    // and size. ItemId only shapes the local ids of that listing, not the ServerId taken from it.
    if (Blank(id))
        id = FindListedId(GetEventAttachments(AAttachment.ItemId, AServerEventId), AAttachment, size);
    if (Blank(id))
        throw Core::EInvalidOperation("Microsoft Graph hat für die große Terminanlage keine Kennung zurückgegeben.");
    AAttachment.ServerId = id;
    AAttachment.SizeBytes = size;
    MarkSynchronized(AAttachment);
}

// Same sequence as for events, with the lower task limit. Both bounds are inclusive, so a file of
// exactly TaskAttachmentLimit bytes is accepted.
void TMicrosoftGraphClient::UploadTaskAttachment(const std::string& AServerTaskId, const std::string& AListId, TOutlookItemAttachment& AAttachment)
{
    const int64_t size = RequireLocalFile(AAttachment, "Die Anlage \"%s\" ist lokal nicht verfügbar.");
    if (size < UploadAttachmentMinimum || size > TaskAttachmentLimit)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Microsoft-365-Aufgabenanlage \"%s\" muss zwischen 3 MB und 25 MB groß sein.", {AAttachment.FileName}));
    TGraphJson info = TGraphJson::object();
    info["attachmentType"] = "file";
    info["name"] = AAttachment.FileName;
    info["size"] = size;
    TGraphJson session = TGraphJson::object();
    // Tasks expect the description under "attachmentInfo", events under "AttachmentItem"; the two
    // are not interchangeable.
    session["attachmentInfo"] = std::move(info);
    TGraphJson answer =
        ParseGraphJson(ExecuteJson("POST", TaskPath(*this, AListId, AServerTaskId) + "/attachments/createUploadSession", WriteGraphJson(session)));
    const std::string url = GraphJsonText(GraphJsonObject(&answer), "uploadUrl");
    if (Blank(url))
        throw Core::EConvertError("Microsoft Graph lieferte keine URL für den Aufgabenanlagen-Upload.");
    if (!IsAllowedGraphUploadUrl(url))
        throw Core::EConvertError("Microsoft Graph lieferte eine unzulässige URL für den Aufgabenanlagen-Upload.");
    std::string id = UploadSessionChunks(url, ReadableAttachmentPath(AAttachment.LocalPath), size, "Velmora Microsoft Graph Task Upload",
        "Microsoft-365-Aufgabenanlagen-Upload antwortete mit HTTP %s: %s", AAttachment.FileName, AAttachment.LocalPath);
    // AListId is passed on so that the search covers the task in the list it was uploaded to.
    if (Blank(id))
        id = FindListedId(GetTaskAttachments(AAttachment.ItemId, AServerTaskId, AListId), AAttachment, size);
    if (Blank(id))
        throw Core::EInvalidOperation("Microsoft Graph hat für die große Aufgabenanlage keine Kennung zurückgegeben.");
    AAttachment.ServerId = id;
    AAttachment.SizeBytes = size;
    MarkSynchronized(AAttachment);
}

// ---- Notes -------------------------------------------------------------------------------

std::vector<TGraphPimAttachmentData> TMicrosoftGraphClient::GetNoteAttachments(const Core::TEntityId& AItemId, const std::string& AServerNoteId)
{
    std::vector<TGraphPimAttachmentData> result;
    if (Blank(AServerNoteId))
        return result;
    // Uses the same field selection as events, but walks the pages; inline flags are read, as note
    // images are inline.
    GraphInternal::WalkPages(*this, "me/notes/" + Enc(AServerNoteId) + "/attachments" + AttachmentSelect,
        "Microsoft Graph lieferte keine Notizanlagen.", [&](const TGraphJson& AItem) {
            if (!GraphJsonText(AItem, "id").empty())
                result.push_back(ReadAttachment(AItem, AItemId, "graph-note-attachment:", "note", true));
            return true;
        });
    return result;
}

std::string TMicrosoftGraphClient::GetNoteAttachmentContent(const std::string& AServerNoteId, const std::string& AServerAttachmentId)
{
    if (Blank(AServerNoteId) || Blank(AServerAttachmentId))
        return {};
    return ExecuteBinaryRequest("GET", "me/notes/" + Enc(AServerNoteId) + "/attachments/" + Enc(AServerAttachmentId) + "/$value", {}, {}, false);
}

void TMicrosoftGraphClient::CreateNoteAttachment(const std::string& AServerNoteId, TOutlookItemAttachment& AAttachment)
{
    if (Blank(AServerNoteId))
        throw Core::EArgumentException("Die Microsoft-365-Notizkennung fehlt.");
    const int64_t size = RequireLocalFile(AAttachment, "Die Bildanlage \"%s\" ist lokal nicht verfügbar.");
    // Normalized before the comparison and also sent in this form: " Image/PNG " passes as
    // "image/png". The ContentType of AAttachment itself keeps its spelling.
    const std::string type = Core::AsciiLowerCase(Core::Trim(AAttachment.ContentType));
    if (type != "image/png" && type != "image/jpeg" && type != "image/gif" && type != "image/bmp")
        throw Core::EArgumentException(Core::FormatMessage(
            "Microsoft-365-Notizen unterstützen nur PNG-, JPEG-, GIF- oder BMP-Bilder (\"%s\").", {AAttachment.ContentType}));
    // Notes have no upload session here, so UploadAttachmentMinimum serves as the upper limit. The
    // comparison is ">", so a file of exactly that size still goes out in the single request.
    if (size > UploadAttachmentMinimum)
        throw Core::EArgumentOutOfRangeException(
            Core::FormatMessage("Die Notizbildanlage \"%s\" überschreitet das Microsoft-365-Limit von 3 MB.", {AAttachment.FileName}));
    TGraphJson body = TGraphJson::object();
    body["@odata.type"] = "#microsoft.graph.fileAttachment";
    body["name"] = AAttachment.FileName;
    body["contentType"] = type;
    body["isInline"] = true;
    body["contentBytes"] = ContentBase64(AAttachment);
    AAttachment.ServerId = CreatedId(PostAttachmentOnce(*this, "me/notes/" + Enc(AServerNoteId), body, AAttachment.FileName),
        "Microsoft Graph hat für die Notizbildanlage keine Kennung zurückgegeben.");
    // The body declared the image inline whatever the caller had set, so the local record is
    // brought in line with it.
    AAttachment.IsInline = true;
    AAttachment.SizeBytes = size;
    MarkSynchronized(AAttachment);
}

// Blank ids are skipped silently, so removing an attachment that never reached the server needs no
// special case in the caller.
void TMicrosoftGraphClient::DeleteNoteAttachment(const std::string& AServerNoteId, const std::string& AServerAttachmentId)
{
    if (!Blank(AServerNoteId) && !Blank(AServerAttachmentId))
        ExecuteJson("DELETE", "me/notes/" + Enc(AServerNoteId) + "/attachments/" + Enc(AServerAttachmentId), {});
}

}
