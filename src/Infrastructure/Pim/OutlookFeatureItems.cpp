// Meeting and task tracking, message state and PIM item attachments of
// TSqliteOutlookFeatureRepository.

#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Infrastructure/Pim/OutlookFeatureRows.h"
#include "Infrastructure/Pim/PimSyncRules.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace OutlookRows;

namespace {

// Columns are matched by name, so their order in SELECT * does not matter. display_name, address
// and comment are written through EncodeStoredText and must be read with ColumnDecoded; a column
// changed on one side needs the same change in ReplaceMeetingTracking.
TMeetingTrackingEntry ReadMeetingEntry(const TSqliteStatement& S)
{
    TMeetingTrackingEntry entry;
    entry.Id = S.ColumnText("id");
    entry.AppointmentId = S.ColumnText("appointment_id");
    entry.DisplayName = ColumnDecoded(S, "display_name");
    entry.Address = ColumnDecoded(S, "address");
    entry.Role = ColumnEnum(S, "attendee_role", marOrganizer);
    entry.Status = ColumnEnum(S, "tracking_status", mtsNotResponded);
    entry.ResponseUtc = ColumnDate(S, "response_utc");
    entry.Comment = ColumnDecoded(S, "comment");
    return entry;
}

TTaskTrackingEntry ReadTaskEntry(const TSqliteStatement& S)
{
    TTaskTrackingEntry entry;
    entry.Id = S.ColumnText("id");
    entry.TaskId = S.ColumnText("task_id");
    entry.Address = ColumnDecoded(S, "address");
    entry.DisplayName = ColumnDecoded(S, "display_name");
    entry.State = ColumnEnum(S, "assignment_state", tasCompleted);
    entry.ResponseUtc = ColumnDate(S, "response_utc");
    entry.Comment = ColumnDecoded(S, "comment");
    return entry;
}

// File name, local path and last error are decoded; the other texts are stored plain. The merge in
// ReplaceSynchronizedItemAttachments depends on the sync state, last error and server id read
// here.
TOutlookItemAttachment ReadItemAttachment(const TSqliteStatement& S)
{
    TOutlookItemAttachment attachment;
    attachment.Id = S.ColumnText("id");
    attachment.ItemId = S.ColumnText("item_id");
    attachment.ItemKind = S.ColumnText("item_kind");
    attachment.FileName = ColumnDecoded(S, "file_name");
    attachment.ContentType = S.ColumnText("content_type");
    attachment.SizeBytes = S.ColumnInteger("size_bytes");
    attachment.LocalPath = ColumnDecoded(S, "local_path");
    attachment.ServerId = S.ColumnText("server_id");
    attachment.ContentHash = S.ColumnText("content_hash");
    attachment.SyncState = ColumnEnum(S, "sync_state", oassLocalOnly);
    attachment.IsInline = S.ColumnBoolean("is_inline");
    attachment.IsContactPhoto = S.ColumnBoolean("is_contact_photo");
    attachment.LastError = ColumnDecoded(S, "last_error");
    return attachment;
}

// The stored form of an item kind: trimmed and lower-cased ("  Task " is "task").
std::string StoredItemKind(const std::string& AItemKind)
{
    // The write and the look-up both pass through here, since the SQL compares item_kind with a
    // plain equals sign; a kind searched in another spelling would miss its rows.
    return LinguisticLowerCase(Core::Trim(AItemKind));
}

bool IsBlank(const std::string& AText) { return Core::Trim(AText).empty(); }

// A deletion on the server that has not happened yet: pending, or failed with an error
// of the delete step.
bool WaitsForDeletion(const TOutlookItemAttachment& AAttachment)
{
    if (AAttachment.SyncState == oassPendingDelete)
        return true;
    // A failed attachment with the error "Delete: timeout" also waits, while "upload: timeout"
    // counts as a failed upload. Whoever records a failed deletion has to keep this prefix, or the
    // next refresh takes the server's copy and the deletion is forgotten.
    return AAttachment.SyncState == oassFailed && Core::AsciiLowerCase(AAttachment.LastError).starts_with("delete:");
}

// Returns a pointer into AList, valid only while that list lives unchanged, or nullptr. "AbC1"
// finds "abc1", and the first match wins. An empty AServerId would match the first attachment
// without a server id, so callers test IsBlank first.
const TOutlookItemAttachment* FindByServerId(const std::vector<TOutlookItemAttachment>& AList, const std::string& AServerId)
{
    const std::string wanted = Core::AsciiLowerCase(AServerId);
    for (const TOutlookItemAttachment& attachment : AList)
        if (Core::AsciiLowerCase(attachment.ServerId) == wanted)
            return &attachment;
    return nullptr;
}

}

// ---- Meeting and task tracking ---------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceMeetingTracking(
    const Core::TEntityId& AAppointmentId, const std::vector<TMeetingTrackingEntry>& AEntries)
{
    // Rows are tied to AAppointmentId, the same value the DELETE uses; E.AppointmentId is not
    // read. An entry copied from another appointment therefore lands in this one.
    ReplaceSet(FConnection, "DELETE FROM meeting_tracking WHERE appointment_id=:appointment", ":appointment",
        AAppointmentId, AEntries, [&](const TMeetingTrackingEntry& E) {
            FConnection
                ->Prepare("INSERT INTO meeting_tracking(id,appointment_id,display_name,address,attendee_role,"
                          "tracking_status,response_utc,comment) VALUES(:id,:appointment,:name,:address,:role,"
                          ":status,:response,:comment)")
                .BindText(":id", E.Id)
                .BindText(":appointment", AAppointmentId)
                .BindText(":name", EncodeStoredText(E.DisplayName, FConnection->StoredTextForm()))
                .BindText(":address", EncodeStoredText(E.Address, FConnection->StoredTextForm()))
                .BindInteger(":role", E.Role)
                .BindInteger(":status", E.Status)
                .BindText(":response", DateToStoredText(E.ResponseUtc))
                .BindText(":comment", EncodeStoredText(E.Comment, FConnection->StoredTextForm()))
                .Execute();
        });
}

// Sorted by the number of the role, then name, then address. SQL sorts the stored column text
// before ReadMeetingEntry decodes it, and SQLite's NOCASE folds ASCII letters only.
std::vector<TMeetingTrackingEntry> TSqliteOutlookFeatureRepository::GetMeetingTracking(
    const Core::TEntityId& AAppointmentId)
{
    return ReadRows<TMeetingTrackingEntry>(*FConnection,
        "SELECT * FROM meeting_tracking WHERE appointment_id=:appointment ORDER BY attendee_role,display_name "
        "COLLATE NOCASE,address",
        ":appointment", AAppointmentId, ReadMeetingEntry);
}

void TSqliteOutlookFeatureRepository::ReplaceTaskTracking(
    const Core::TEntityId& ATaskId, const std::vector<TTaskTrackingEntry>& AEntries)
{
    RequireEntityId(ATaskId, "Task ID must be a GUID.");
    // The row takes ATaskId and ignores E.TaskId. The state goes in as the number of its
    // enumerator, so renumbering the enumeration would change the meaning of stored rows.
    ReplaceSet(FConnection, "DELETE FROM task_tracking WHERE task_id=:task", ":task", ATaskId, AEntries,
        [&](const TTaskTrackingEntry& E) {
            FConnection
                ->Prepare("INSERT INTO task_tracking(id,task_id,address,display_name,assignment_state,response_utc,"
                          "comment) VALUES(:id,:task,:address,:name,:state,:response,:comment)")
                .BindText(":id", E.Id)
                .BindText(":task", ATaskId)
                .BindText(":address", EncodeStoredText(E.Address, FConnection->StoredTextForm()))
                .BindText(":name", EncodeStoredText(E.DisplayName, FConnection->StoredTextForm()))
                .BindInteger(":state", E.State)
                .BindText(":response", DateToStoredText(E.ResponseUtc))
                .BindText(":comment", EncodeStoredText(E.Comment, FConnection->StoredTextForm()))
                .Execute();
        });
}

std::vector<TTaskTrackingEntry> TSqliteOutlookFeatureRepository::GetTaskTracking(const Core::TEntityId& ATaskId)
{
    return ReadRows<TTaskTrackingEntry>(*FConnection,
        "SELECT * FROM task_tracking WHERE task_id=:task ORDER BY display_name COLLATE NOCASE,address", ":task",
        ATaskId, ReadTaskEntry);
}

// ---- Message state ---------------------------------------------------------------------

TSqliteConnection* TSqliteOutlookFeatureRepository::MessageConnection(const Core::TEntityId& AMessageId)
{
    // The resolver is optional and may return null for a message; in both cases the state lives on
    // the main connection. Saving and loading must both ask here, or a state written through one
    // connection would be looked for through another.
    if (FMessageStores)
        if (TSqliteConnection* connection = FMessageStores(AMessageId))
            return connection;
    return FConnection;
}

// Writes the whole state, not a change to it: an existing row has all its other columns
// overwritten. To alter one field, load the state with TryGetMessageState first, or the remaining
// fields are replaced by whatever AState holds.
void TSqliteOutlookFeatureRepository::SaveMessageState(const TOutlookMessageState& AState)
{
    RequireEntityId(AState.MessageId, "Message ID must be a GUID.");
    TSqliteConnection* connection = MessageConnection(AState.MessageId);
    const auto lease = AcquireWriteLease(connection);
    // Lease, statement and text form all come from the connection chosen for this message, which
    // need not be FConnection. ON CONFLICT needs a unique key on message_id.
    connection
        ->Prepare("INSERT INTO outlook_message_state(message_id,classification,snoozed_until_utc,mentions_json,"
                  "reactions_json,retention_label_id,sensitivity_label_id) VALUES(:message,:classification,:snoozed,"
                  ":mentions,:reactions,:retention,:sensitivity) ON CONFLICT(message_id) DO UPDATE SET "
                  "classification=excluded.classification,snoozed_until_utc=excluded.snoozed_until_utc,"
                  "mentions_json=excluded.mentions_json,reactions_json=excluded.reactions_json,"
                  "retention_label_id=excluded.retention_label_id,sensitivity_label_id=excluded.sensitivity_label_id")
        .BindText(":message", AState.MessageId)
        .BindInteger(":classification", AState.Classification)
        .BindText(":snoozed", DateToStoredText(AState.SnoozedUntilUtc))
        .BindText(":mentions", EncodeStoredText(AState.MentionsJson, connection->StoredTextForm()))
        .BindText(":reactions", EncodeStoredText(AState.ReactionsJson, connection->StoredTextForm()))
        .BindText(":retention", AState.RetentionLabelId)
        .BindText(":sensitivity", AState.SensitivityLabelId)
        .Execute();
}

bool TSqliteOutlookFeatureRepository::TryGetMessageState(const Core::TEntityId& AMessageId, TOutlookMessageState& AState)
{
    // Cleared first, so a message without a row gives false and default values, not what the
    // caller passed in.
    AState = {};
    auto query = MessageConnection(AMessageId)->Prepare("SELECT * FROM outlook_message_state WHERE message_id=:message");
    query.BindText(":message", AMessageId);
    if (!query.Step())
        return false;
    AState.MessageId = AMessageId;
    AState.Classification = ColumnEnum(query, "classification", mcOther);
    AState.SnoozedUntilUtc = ColumnDate(query, "snoozed_until_utc");
    AState.MentionsJson = ColumnDecoded(query, "mentions_json");
    AState.ReactionsJson = ColumnDecoded(query, "reactions_json");
    AState.RetentionLabelId = query.ColumnText("retention_label_id");
    AState.SensitivityLabelId = query.ColumnText("sensitivity_label_id");
    return true;
}

// ---- Item attachments ------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceItemAttachments(
    const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<TOutlookItemAttachment>& AAttachments)
{
    // Raises before anything is deleted. Id and kind together identify the item, so a kind of
    // nothing but spaces is refused too.
    if (!Core::IsEntityId(AItemId) || IsBlank(AItemKind))
        throw Core::EArgumentException("Item attachment identity is incomplete.");
    const std::string kind = StoredItemKind(AItemKind);
    // The delete is a function here, not an SQL text with one parameter, because it needs two
    // keys. Attachments stored under the same item id with another kind stay.
    ReplaceSet(
        FConnection,
        [&] {
            FConnection->Prepare("DELETE FROM outlook_item_attachments WHERE item_id=:item AND item_kind=:kind")
                .BindText(":item", AItemId)
                .BindText(":kind", kind)
                .Execute();
        },
        AAttachments,
        [&](const TOutlookItemAttachment& A) {
            RequireEntityId(A.Id, "Item attachment ID must be a GUID.");
            // Without a server id an attachment cannot be in step with the server.
            const TOutlookAttachmentSyncState state
                = A.SyncState == oassSynchronized && IsBlank(A.ServerId) ? oassPendingUpload : A.SyncState;
            // The adjusted state is bound, not A.SyncState: a synchronized attachment with server
            // id " " goes in as pending upload, while a failed one without server id stays failed.
            // The caller's object is not altered.
            FConnection
                ->Prepare("INSERT INTO outlook_item_attachments(id,item_id,item_kind,file_name,content_type,"
                          "size_bytes,local_path,server_id,content_hash,sync_state,is_inline,is_contact_photo,"
                          "last_error) VALUES(:id,:item,:kind,:name,:content_type,:size,:path,:server,:hash,:sync,"
                          ":inline,:photo,:error)")
                .BindText(":id", A.Id)
                .BindText(":item", AItemId)
                .BindText(":kind", kind)
                .BindText(":name", EncodeStoredText(A.FileName, FConnection->StoredTextForm()))
                .BindText(":content_type", A.ContentType)
                .BindInteger(":size", A.SizeBytes)
                .BindText(":path", EncodeStoredText(A.LocalPath, FConnection->StoredTextForm()))
                .BindText(":server", A.ServerId)
                .BindText(":hash", A.ContentHash)
                .BindInteger(":sync", state)
                .BindInteger(":inline", BoolToSqlInteger(A.IsInline))
                .BindInteger(":photo", BoolToSqlInteger(A.IsContactPhoto))
                .BindText(":error", EncodeStoredText(A.LastError, FConnection->StoredTextForm()))
                .Execute();
        });
}

// Merges the server's list with the stored one. Example: stored are S1 (synchronized, with a local
// path), a pending upload without server id, and S3 (pending delete); the server lists S1 without
// a path and S4. The new set is S1 with the stored path, S4 and the pending upload; S3 is dropped.
// Had the server still listed S3, its stored row would have stayed pending delete.
void TSqliteOutlookFeatureRepository::ReplaceSynchronizedItemAttachments(
    const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<TOutlookItemAttachment>& AAttachments)
{
    if (!Core::IsEntityId(AItemId) || IsBlank(AItemKind))
        throw Core::EArgumentException("Item attachment identity is incomplete.");
    const std::string kind = StoredItemKind(AItemKind);
    // Read before the replacement at the end, which deletes these rows and with them the local
    // paths and waiting changes.
    const std::vector<TOutlookItemAttachment> stored = GetItemAttachments(AItemId, AItemKind);

    std::vector<TOutlookItemAttachment> merged;
    merged.reserve(AAttachments.size() + stored.size());
    for (const TOutlookItemAttachment& server : AAttachments) {
        TOutlookItemAttachment copy = server;
        copy.ItemId = AItemId;
        copy.ItemKind = kind;
        copy.SyncState = oassSynchronized;
        copy.LastError.clear();
        if (!IsBlank(copy.ServerId))
            if (const TOutlookItemAttachment* local = FindByServerId(stored, copy.ServerId)) {
                // A path supplied by the caller wins; the stored one only fills a gap, so a
                // refresh does not lose track of the local file.
                if (IsBlank(copy.LocalPath))
                    copy.LocalPath = local->LocalPath;
                if (copy.ContentHash.empty())
                    copy.ContentHash = local->ContentHash;
                // A deletion still to be done survives the refresh.
                if (WaitsForDeletion(*local))
                    copy = *local;
            }
        merged.push_back(std::move(copy));
    }
    // Local changes still waiting: additions, local-only files and failed uploads stay;
    // a deletion the server no longer lists is done.
    for (const TOutlookItemAttachment& local : stored) {
        // Such a row is either in the merged list already through its server copy, or the server
        // no longer lists it and it disappears.
        if (local.SyncState == oassSynchronized)
            continue;
        // The merged list also holds rows added earlier in this loop, so of two stored rows with
        // the same server id only the first stays.
        if (!IsBlank(local.ServerId) && FindByServerId(merged, local.ServerId))
            continue;
        // Reached only for deletions whose server id is blank or not listed; those still listed
        // were kept by the first loop.
        if (WaitsForDeletion(local))
            continue;
        merged.push_back(local);
    }
    // Each merged attachment must carry a GUID as its id, including new ones from the server,
    // because this call checks them.
    ReplaceItemAttachments(AItemId, AItemKind, merged);
}

std::vector<TOutlookItemAttachment> TSqliteOutlookFeatureRepository::GetItemAttachments(
    const Core::TEntityId& AItemId, const std::string& AItemKind)
{
    auto query = FConnection->Prepare(
        "SELECT * FROM outlook_item_attachments WHERE item_id=:item AND item_kind=:kind ORDER BY file_name COLLATE "
        "NOCASE");
    // The kind is normalised here too, so " Task " finds rows stored as "task". Two keys are
    // bound, hence ReadAll on a prepared statement; ReadRows is used for look-ups by one key.
    query.BindText(":item", AItemId).BindText(":kind", StoredItemKind(AItemKind));
    return ReadAll<TOutlookItemAttachment>(query, ReadItemAttachment);
}

}
