/*
 * Records local item changes as rows in pim_operations and hands them out again for replay. The
 * Queue methods pass through EnqueueOperation, which merges a new intent with what is already
 * waiting for the item; a delete with a blank server id instead just clears the item's rows.
 * GetPending reads an account's rows, after which Complete removes a row by its operation id, or
 * Fail leaves it queued with one more attempt. The table is the only shared state: nothing is
 * cached in memory, so each method sees what earlier calls on the connection wrote.
 */
#include "Infrastructure/Pim/PimOperationRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {

using namespace Domain;

// Used both when an operation is stored and when a shared owner is purged, here and in
// PurgeSharedOwnerRows. The two sides must keep using the same form, or a purge would miss rows
// that were queued under another spelling.
std::string NormalizeOwnerAddress(const std::string& AOwnerAddress)
{
    return LinguisticLowerCase(Core::Trim(AOwnerAddress));
}

TSqlitePimOperationRepository::TSqlitePimOperationRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

std::shared_ptr<TSqlitePimOperationRepository> TSqlitePimOperationRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqlitePimOperationRepository>(AConnection);
}

// Decides from the stored account row, read afresh on each call, so a changed provider or URL
// takes effect with the next queued operation. The provider is tested first, and the URLs count
// only for "imap".
bool TSqlitePimOperationRepository::IsServerSyncedAccount(const Core::TEntityId& AAccountId, TPimEntityKind AEntityKind)
{
    if (!Core::IsEntityId(AAccountId))
        return false;
    // The LEFT JOIN keeps an account that has no settings row, so that its provider can still
    // decide; an inner join would make such an account look unknown.
    auto query = FConnection->Prepare("SELECT a.provider AS provider,s.caldav_url AS caldav_url,s.carddav_url AS carddav_url FROM "
                                      "accounts a LEFT JOIN "
                                      "account_settings s ON s.account_id=a.id WHERE a.id=:id");
    query.BindText(":id", AAccountId);
    if (!query.Step())
        return false;
    const std::string provider = query.ColumnText("provider");
    if (Core::AsciiEqualsIgnoreCase(provider, "exchange") || Core::AsciiEqualsIgnoreCase(provider, "office365"))
        return true;
    // Without these the DAV synchronizer would never see local changes, and the next read
    // of the server would silently replace them.
    if (!Core::AsciiEqualsIgnoreCase(provider, "imap"))
        return false;
    // Each kind depends on its own URL: an "imap" account with only a CardDAV URL queues contacts
    // but neither tasks nor appointments. A URL of blanks counts as unset.
    if (AEntityKind == pekContact)
        return !Core::Trim(query.ColumnText("carddav_url")).empty();
    if (AEntityKind == pekTask || AEntityKind == pekAppointment)
        return !Core::Trim(query.ColumnText("caldav_url")).empty();
    // Any other kind, such as notes, is not queued for an "imap" account.
    return false;
}

// Looks up the rows waiting for the item, folds what must survive of them into the base text, then
// deletes them and inserts one new row. The exception is a save that meets a waiting restore: it
// is recorded inside the restore's row and adds none of its own.
void TSqlitePimOperationRepository::EnqueueOperation(const Core::TEntityId& AEntityId,
    const Core::TEntityId& AAccountId, TPimEntityKind AEntityKind, TPimOperationKind AOperationKind,
    const std::string& AServerId, const std::string& AOwnerAddress, const std::string& AContainerServerId,
    bool ABoolValue, const std::string& ABaseText)
{
    // This gate covers every queue method, so callers may report changes of any account without
    // checking first. It runs before the lease is taken, so an ignored change does not wait for
    // the writer.
    if (!Core::IsEntityId(AEntityId) || !IsServerSyncedAccount(AAccountId, AEntityKind))
        return;
    const Core::TEntityId id = Core::NewEntityId();
    const std::string now = DateToStoredText(Core::TDateTime::Now());

    // Declared before the transaction starts, so the lease outlives it and is released only when
    // the method ends. The lookups below also run under it, which keeps the rows they read from
    // changing before the delete and insert.
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        // A later save of an item with a save pending is still based on what the server
        // held before the first one.
        std::string base = ABaseText;
        // The waiting save's base wins over the one passed in. If the first save was queued with
        // base "v1" and a second arrives with "v2", the new row stores "v1", because the server
        // has not yet seen the state behind "v2". The stored base is taken even when it is empty.
        if (AOperationKind == pokSave) {
            auto earlier = FConnection->Prepare("SELECT base_text FROM pim_operations WHERE entity_id=:entity_id AND "
                                                "entity_kind=:entity_kind AND operation_kind=:save");
            earlier.BindText(":entity_id", AEntityId).BindInteger(":entity_kind", AEntityKind).BindInteger(":save", pokSave);
            if (earlier.Step())
                base = earlier.ColumnText("base_text");
        }
        // A restore of what a discarded change replaced, queued while an earlier change of
        // the item waits for a run: that change stays with it, with its own base, and the
        // run sends it once the earlier version stands again.
        if (AOperationKind == pokRestoreEarlier) {
            auto waiting = FConnection->Prepare("SELECT base_text FROM pim_operations WHERE entity_id=:entity_id AND "
                                                "entity_kind=:entity_kind AND operation_kind=:save");
            waiting.BindText(":entity_id", AEntityId).BindInteger(":entity_kind", AEntityKind).BindInteger(":save", pokSave);
            // Parsing with exceptions turned off gives a discarded value for malformed or empty
            // text; is_object() is then false and the base stays as passed.
            if (waiting.Step())
                if (nlohmann::json text = nlohmann::json::parse(base, nullptr, false); text.is_object()) {
                    // The waiting save's row is removed by the delete below, so these keys are
                    // what carries it on. With base {"x":1} and a waiting save based on "old", the
                    // stored text becomes {"saveBase":"old","thenSave":true,"x":1}. A save with a
                    // blank base sets only the flag.
                    text["thenSave"] = true;
                    if (const std::string saveBase = waiting.ColumnText("base_text"); !Core::Trim(saveBase).empty())
                        text["saveBase"] = saveBase;
                    base = text.dump();
                }
        }
        // A save of an item whose restore of what a discarded change replaced waits keeps
        // that restore, marked: the discarded request may still land, and the run puts the
        // earlier version back before the save goes over it, based on that version.
        if (AOperationKind == pokSave) {
            auto restore = FConnection->Prepare("SELECT id,base_text FROM pim_operations WHERE entity_id=:entity_id AND "
                                                "entity_kind=:entity_kind AND operation_kind=:restore");
            restore.BindText(":entity_id", AEntityId).BindInteger(":entity_kind", AEntityKind).BindInteger(":restore", pokRestoreEarlier);
            if (restore.Step()) {
                // A stored text that is no JSON object cannot take the mark. The code then falls
                // through, and the save replaces the restore like any other waiting operation.
                nlohmann::json text = nlohmann::json::parse(restore.ColumnText("base_text"), nullptr, false);
                const std::string restoreId = restore.ColumnText("id");
                if (text.is_object()) {
                    // Setting the flag again is harmless, so several saves in a row leave the
                    // restore marked once. Keys already in the text, including a "saveBase", are
                    // kept.
                    text["thenSave"] = true;
                    FConnection->Prepare("UPDATE pim_operations SET base_text=:base WHERE id=:id")
                        .BindText(":base", text.dump())
                        .BindText(":id", restoreId)
                        .Execute();
                    // Leaves only the lambda, skipping the delete and insert below. The restore
                    // therefore keeps its id, its place in the queue and its attempt count, and
                    // the id generated above goes unused.
                    return;
                }
            }
        }
        // Must follow the lookups above, since they read the rows removed here. It matches every
        // operation kind, so a delete also replaces a waiting save, and the other way round.
        FConnection->Prepare("DELETE FROM pim_operations WHERE entity_id=:entity_id AND entity_kind=:entity_kind")
            .BindText(":entity_id", AEntityId)
            .BindInteger(":entity_kind", AEntityKind)
            .Execute();
        FConnection
            ->Prepare("INSERT INTO pim_operations(id,entity_id,account_id,entity_kind,operation_kind,server_id,"
                      "owner_address,container_server_id,bool_value,created_utc,attempt_count,last_error,base_text) VALUES "
                      "(:id,:entity_id,:account_id,:entity_kind,:operation_kind,:server_id,:owner_address,"
                      ":container_server_id,:bool_value,:created_utc,0,'',:base_text)")
            .BindText(":base_text", base)
            .BindText(":id", id)
            .BindText(":entity_id", AEntityId)
            .BindText(":account_id", AAccountId)
            .BindInteger(":entity_kind", AEntityKind)
            .BindInteger(":operation_kind", AOperationKind)
            .BindText(":server_id", AServerId)
            .BindText(":owner_address", NormalizeOwnerAddress(AOwnerAddress))
            .BindText(":container_server_id", AContainerServerId)
            .BindInteger(":bool_value", BoolToSqlInteger(ABoolValue))
            .BindText(":created_utc", now)
            .Execute();
    });
}

// A blank server id queues nothing and leaves the item's waiting operations untouched, unlike
// QueueDelete, which clears them. The row carries no owner address, so PurgeSharedOwner does not
// reach it.
void TSqlitePimOperationRepository::QueueDeleteWhenMade(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
    TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AContainerServerId,
    const std::string& ABaseText)
{
    if (!Core::Trim(AServerId).empty())
        EnqueueOperation(AEntityId, AAccountId, AEntityKind, pokDeleteWhenMade, Core::TrimCopy(AServerId), {},
            AContainerServerId, false, ABaseText);
}

// The entity kind is fixed to appointments, so for an "imap" account the CalDAV URL decides
// whether anything is queued.
void TSqlitePimOperationRepository::QueueMoveAway(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
    const std::string& AServerId, const std::string& AContainerServerId, const std::string& ABaseText)
{
    if (!Core::Trim(AServerId).empty())
        EnqueueOperation(AEntityId, AAccountId, pekAppointment, pokMoveAway, Core::TrimCopy(AServerId), {}, AContainerServerId,
            false, ABaseText);
}

// The base text should be a JSON object: only then can EnqueueOperation note in it a save that is
// already waiting, or one that comes later.
void TSqlitePimOperationRepository::QueueRestoreEarlier(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
    const std::string& AServerId, const std::string& AContainerServerId, const std::string& ABaseText)
{
    if (!Core::Trim(AServerId).empty())
        EnqueueOperation(AEntityId, AAccountId, pekAppointment, pokRestoreEarlier, Core::TrimCopy(AServerId), {},
            AContainerServerId, false, ABaseText);
}

// Removes the item's rows whatever their operation kind, and without asking whether the account is
// synchronized, so rows queued before the account's settings changed can still be dropped. No
// matching row is not an error.
void TSqlitePimOperationRepository::DropPending(const Core::TEntityId& AEntityId, TPimEntityKind AEntityKind)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM pim_operations WHERE entity_id=:entity_id AND entity_kind=:entity_kind")
        .BindText(":entity_id", AEntityId)
        .BindInteger(":entity_kind", AEntityKind)
        .Execute();
}

// Passes no base, so a first save is stored with an empty one until SetPendingBase fills it in. A
// blank server id is accepted here, because an item new to the server has none yet.
void TSqlitePimOperationRepository::QueueSave(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
    TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
    const std::string& AContainerServerId, bool ABoolValue)
{
    EnqueueOperation(
        AEntityId, AAccountId, AEntityKind, pokSave, AServerId, AOwnerAddress, AContainerServerId, ABoolValue);
}

void TSqlitePimOperationRepository::QueueDelete(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
    TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
    const std::string& AContainerServerId, bool ABoolValue, const std::string& ABaseText)
{
    // EnqueueOperation repeats this test, but the branch for a blank server id below does not go
    // through it and would otherwise clear rows of an account that is not synchronized.
    if (!IsServerSyncedAccount(AAccountId, AEntityKind))
        return;
    if (!Core::Trim(AServerId).empty()) {
        EnqueueOperation(AEntityId, AAccountId, AEntityKind, pokDelete, AServerId, AOwnerAddress, AContainerServerId,
            ABoolValue, ABaseText);
        return;
    }
    // The item never reached the server: whatever was pending for it goes, and there is
    // nothing to delete there.
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM pim_operations WHERE entity_id=:entity_id AND entity_kind=:entity_kind")
        .BindText(":entity_id", AEntityId)
        .BindInteger(":entity_kind", AEntityKind)
        .Execute();
}

// Returns a snapshot that stays usable while operations are completed or failed. Rows that share a
// created_utc are ordered by id, which keeps the order stable between calls.
std::vector<TPimOperation> TSqlitePimOperationRepository::GetPending(const Core::TEntityId& AAccountId)
{
    std::vector<TPimOperation> result;
    auto query = FConnection->Prepare("SELECT id,entity_id,account_id,entity_kind,operation_kind,server_id,"
                                      "owner_address,container_server_id,bool_value,attempt_count,last_error,base_text "
                                      "FROM pim_operations WHERE account_id=:account_id ORDER BY created_utc,id");
    query.BindText(":account_id", AAccountId);
    while (query.Step()) {
        // The reference is valid only until the next emplace_back, which may move the vector's
        // elements, so it must not be kept beyond this pass.
        TPimOperation& operation = result.emplace_back();
        operation.Id = query.ColumnText("id");
        operation.EntityId = query.ColumnText("entity_id");
        operation.AccountId = query.ColumnText("account_id");
        // The kinds are stored as the enumerators' numbers and cast back unchecked. Renumbering
        // either enumeration would change the meaning of rows already in the file.
        operation.EntityKind = static_cast<TPimEntityKind>(query.ColumnInteger("entity_kind"));
        operation.OperationKind = static_cast<TPimOperationKind>(query.ColumnInteger("operation_kind"));
        operation.ServerId = query.ColumnText("server_id");
        operation.OwnerAddress = query.ColumnText("owner_address");
        operation.ContainerServerId = query.ColumnText("container_server_id");
        operation.BoolValue = query.ColumnBoolean("bool_value");
        operation.AttemptCount = static_cast<int32_t>(query.ColumnInteger("attempt_count"));
        operation.LastError = query.ColumnText("last_error");
        operation.BaseText = query.ColumnText("base_text");
    }
    return result;
}

// Matches on the owner address alone within the account, so waiting operations of every entity and
// operation kind for that mailbox go together.
void TSqlitePimOperationRepository::PurgeSharedOwner(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    const std::string owner = NormalizeOwnerAddress(AOwnerAddress);
    if (!Core::IsEntityId(AAccountId) || owner.empty())
        return;
    const auto lease = AcquireWriteLease(FConnection);
    FConnection
        ->Prepare("DELETE FROM pim_operations WHERE account_id=:account_id AND owner_address=:owner COLLATE NOCASE")
        .BindText(":account_id", AAccountId)
        .BindText(":owner", owner)
        .Execute();
}

// Works by operation id rather than by item. If operation A was read and the item's row has since
// been replaced by operation B, completing A deletes nothing and B stays queued.
void TSqlitePimOperationRepository::Complete(const Core::TEntityId& AOperationId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM pim_operations WHERE id=:id").BindText(":id", AOperationId).Execute();
}

// The row keeps its id and created_utc, so a failed operation holds its place in the queue. An id
// that was replaced in the meantime matches no row and changes nothing.
void TSqlitePimOperationRepository::Fail(const Core::TEntityId& AOperationId, const std::string& AErrorText)
{
    const auto lease = AcquireWriteLease(FConnection);
    // The count is raised inside the statement, so no earlier read of it is needed and a stale
    // AttemptCount in the caller's snapshot does no harm.
    FConnection->Prepare("UPDATE pim_operations SET attempt_count=attempt_count+1,last_error=:error WHERE id=:id")
        .BindText(":id", AOperationId)
        .BindText(":error", std::string(Core::Trim(AErrorText)))
        .Execute();
}

// Overwrites the base of a waiting save, including one carried over from an earlier save. Other
// operation kinds are left alone, so a save that was folded into a waiting restore is not touched
// and the restore's text stays intact.
void TSqlitePimOperationRepository::SetPendingBase(
    const Core::TEntityId& AEntityId, TPimEntityKind AEntityKind, const std::string& ABaseText)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection
        ->Prepare("UPDATE pim_operations SET base_text=:base WHERE entity_id=:entity_id AND entity_kind=:entity_kind "
                  "AND operation_kind=:save")
        .BindText(":base", ABaseText)
        .BindText(":entity_id", AEntityId)
        .BindInteger(":entity_kind", AEntityKind)
        .BindInteger(":save", pokSave)
        .Execute();
}

}
