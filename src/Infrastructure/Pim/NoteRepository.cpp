/*
 * Keeps notes in the profile file, with ReadNote for rows coming out and WriteNoteRow as the one
 * upsert behind both kinds of save. A local save or delete also queues the change for the note's
 * account, while the synchronized calls only touch the table. Time stamps come from the record
 * where it has them, and they decide the order in which notes are listed and matched.
 */
#include "Infrastructure/Pim/NoteRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/PimSyncRules.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

namespace {

TNote ReadNote(const TSqliteStatement& S)
{
    TNote note;
    note.Id = S.ColumnText("id");
    note.AccountId = S.ColumnText("account_id");
    note.ServerId = S.ColumnText("server_id");
    note.OwnerAddress = S.ColumnText("owner_address");
    note.OwnerDisplayName = S.ColumnText("owner_display_name");
    note.IsShared = S.ColumnBoolean("is_shared");
    note.IsReadOnly = S.ColumnBoolean("is_read_only");
    note.Subject = S.ColumnText("subject");
    note.Body = S.ColumnText("body");
    note.Color = ColumnColor(S, "color");
    note.CreatedUtc = StoredTextToDate(S.ColumnText("created_utc"));
    note.UpdatedUtc = StoredTextToDate(S.ColumnText("updated_utc"));
    note.HasAttachments = S.ColumnBoolean("has_attachments");
    RepairNoteText(note);
    return note;
}

}

TSqliteNoteRepository::TSqliteNoteRepository(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
    : TMirroredItemStore(AConnection, std::move(AOperations))
{
}

std::shared_ptr<TSqliteNoteRepository> TSqliteNoteRepository::Create(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
{
    return std::make_shared<TSqliteNoteRepository>(AConnection, std::move(AOperations));
}

std::vector<TNote> TSqliteNoteRepository::GetNotes(const std::string& ASearchText)
{
    // A search of blanks counts as no search and lists all notes. Both the WHERE clause and the
    // binding of :pattern depend on this trimmed text, so their conditions must stay the same.
    const std::string search(Core::Trim(ASearchText));
    std::string sql = "SELECT * FROM notes";
    if (!search.empty())
        sql += " WHERE subject LIKE :pattern OR body LIKE :pattern";
    // The column holds text, so newest first works only as long as the text order of the stored
    // dates is also their order in time.
    sql += " ORDER BY updated_utc DESC";
    auto query = FConnection->Prepare(sql);
    if (!search.empty())
        query.BindText(":pattern", "%" + search + "%");
    std::vector<TNote> result;
    while (query.Step())
        result.push_back(ReadNote(query));
    return result;
}

bool TSqliteNoteRepository::TryGetNote(const Core::TEntityId& ANoteId, TNote& ANote)
{
    // Emptied first so that a miss does not leave the caller's old note. ANoteId must therefore
    // not refer to ANote.Id.
    ANote = {};
    auto query = FConnection->Prepare("SELECT * FROM notes WHERE id=:id");
    query.BindText(":id", ANoteId);
    if (!query.Step())
        return false;
    ANote = ReadNote(query);
    return true;
}

void TSqliteNoteRepository::WriteNoteRow(const TNote& ANote)
{
    RequireEntityId(ANote.Id, "Note ID must be a GUID.");
    const std::string now = DateToStoredText(TDateTime::Now());
    // A given UpdatedUtc is kept, so saving a note with an unchanged stamp does not move it up the
    // list.
    const std::string updated = ANote.UpdatedUtc.IsNone() ? now : DateToStoredText(ANote.UpdatedUtc);
    // A missing creation date falls back to the update date and not to the clock: a note updated
    // on 10 March and saved on 12 March without CreatedUtc is stored as created on 10 March. With
    // both missing, both get the same current time.
    const std::string created = ANote.CreatedUtc.IsNone() ? updated : DateToStoredText(ANote.CreatedUtc);

    const auto lease = AcquireWriteLease(FConnection);
    // On a known id the row is changed in place, with excluded standing for the values offered by
    // the insert. A new column has to be added to the column list, the VALUES list, the update
    // list and the bindings below.
    auto statement = FConnection->Prepare(
        "INSERT INTO notes(id,account_id,server_id,owner_address,owner_display_name,is_shared,is_read_only,subject,"
        "body,color,created_utc,updated_utc,has_attachments) VALUES (:id,:account_id,:server_id,:owner_address,"
        ":owner_display_name,:is_shared,:is_read_only,:subject,:body,:color,:created_utc,:updated_utc,"
        ":has_attachments) ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,server_id=excluded.server_id,"
        "owner_address=excluded.owner_address,owner_display_name=excluded.owner_display_name,"
        "is_shared=excluded.is_shared,is_read_only=excluded.is_read_only,subject=excluded.subject,body=excluded.body,"
        "color=excluded.color,created_utc=excluded.created_utc,updated_utc=excluded.updated_utc,"
        "has_attachments=excluded.has_attachments");
    statement.BindText(":id", ANote.Id);
    // An account id that is not a GUID, the empty one included, is stored as NULL, the same test
    // that keeps such a note out of the queue in SaveNote.
    if (Core::IsEntityId(ANote.AccountId))
        statement.BindText(":account_id", ANote.AccountId);
    else
        statement.BindNull(":account_id");
    statement.BindText(":server_id", ANote.ServerId)
        .BindText(":owner_address", ANote.OwnerAddress)
        .BindText(":owner_display_name", ANote.OwnerDisplayName)
        .BindInteger(":is_shared", BoolToSqlInteger(ANote.IsShared))
        .BindInteger(":is_read_only", BoolToSqlInteger(ANote.IsReadOnly))
        .BindText(":subject", ANote.Subject)
        .BindText(":body", ANote.Body)
        .BindInteger(":color", static_cast<int64_t>(ANote.Color))
        .BindText(":created_utc", created)
        .BindText(":updated_utc", updated)
        .BindInteger(":has_attachments", BoolToSqlInteger(ANote.HasAttachments))
        .Execute();
}

void TSqliteNoteRepository::SaveNote(const TNote& ANote)
{
    // The row is written first, so a note with a bad id raises here and nothing is queued for it.
    WriteNoteRow(ANote);
    if (FOperations && Core::IsEntityId(ANote.AccountId) && !ANote.IsReadOnly)
        FOperations->QueueSave(ANote.Id, ANote.AccountId, pekNote, ANote.ServerId, ANote.OwnerAddress, "", false);
}

void TSqliteNoteRepository::SaveSynchronizedNote(const TNote& ANote)
{
    TNote copy = ANote;
    // Rows without server id are not the same note, so a blank id skips the look-up and the record
    // is stored under its own id.
    if (!Core::Trim(copy.ServerId).empty()) {
        // If several rows match, the most recently updated one comes first and its id is taken
        // over; the others are left as they are.
        const auto matches = MatchingServerItems(*FConnection, "notes", copy.AccountId, copy.ServerId,
            copy.OwnerAddress, omCompareOwner, "updated_utc DESC");
        if (!matches.empty())
            copy.Id = matches.front();
    }
    WriteNoteRow(copy);
}

void TSqliteNoteRepository::ReconcileSynchronizedNotes(
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::vector<std::string>& AServerIds)
{
    // Rows with a pending change are exempt, since the server's listing does not know that change
    // yet. The listing must be complete: with an empty AServerIds, every other candidate that has
    // a server id is deleted.
    const auto protectedIds = ProtectedItemIds(FOperations.get(), AAccountId, pekNote);
    const auto candidates = ContainerServerItems(*FConnection, "notes", AAccountId, AOwnerAddress);
    DeleteRowsById(*FConnection, "notes", CollectUnlistedItems(candidates, AServerIds, protectedIds));
}

void TSqliteNoteRepository::PurgeSharedNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    // Only rows marked as shared go; the account's own notes stay even under the same owner
    // address.
    PurgeSharedOwnerRows(*FConnection, AAccountId, AOwnerAddress,
        { "DELETE FROM notes WHERE account_id=:account_id AND is_shared<>0 AND owner_address=:owner COLLATE NOCASE" });
}

void TSqliteNoteRepository::DeleteNote(const Core::TEntityId& ANoteId)
{
    // Account, server id and owner for the queued delete come from the stored row, so it has to be
    // read before the row is removed. A read-only note or one without account is deleted from the
    // table only.
    TNote note;
    if (TryGetNote(ANoteId, note) && FOperations && Core::IsEntityId(note.AccountId) && !note.IsReadOnly)
        FOperations->QueueDelete(note.Id, note.AccountId, pekNote, note.ServerId, note.OwnerAddress, "", false);
    // Taken only now because reading the note needs no lease; it is held until the method returns,
    // and so covers the delete.
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM notes WHERE id=:id").BindText(":id", ANoteId).Execute();
}

}
