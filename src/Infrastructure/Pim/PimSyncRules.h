#pragma once

// What the calendar, contact, note and task repositories share for items that mirror a
// server: the items whose pending operations protect them from reconciliation, the
// one-transaction delete of the items reconciliation collected, the purge of a shared
// mailbox's items and the stored form of a recurrence.

#include "Application/Contracts.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;
class TSqliteStatement;

// What every repository of mirrored items holds: the store connection (not owned) and
// the pending-operation queue, which may be absent (then nothing is queued).
class TMirroredItemStore {
protected:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    TMirroredItemStore(TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);

    TSqliteConnection* FConnection;
    std::shared_ptr<Application::IPimOperationRepository> FOperations;
};

// "INSERT INTO table(columns) VALUES (:columns) ON CONFLICT(id) DO UPDATE SET" every
// column but id: a row is overwritten in place, never deleted and inserted again.
std::string UpsertByIdSql(std::string_view ATable, std::span<const std::string_view> AColumns);

// Column readers shared by the PIM rows: an enumeration from the low byte of its
// ordinal, a 32-bit integer, an unsigned ARGB colour, a stored date.
int32_t ColumnInt32(const TSqliteStatement& AStatement, std::string_view AColumn);
uint32_t ColumnColor(const TSqliteStatement& AStatement, std::string_view AColumn);
Core::TDateTime ColumnDate(const TSqliteStatement& AStatement, std::string_view AColumn);
template <typename TKind>
TKind ColumnKind(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    return static_cast<TKind>(ColumnInt32(AStatement, AColumn) & 0xFF);
}

// A stored item that carries a server id: (id, server id as stored).
using TServerItem = std::pair<Core::TEntityId, std::string>;

// The ids of the items of one kind that have a pending save or delete in the account's
// queue; empty without a queue or for an account id that is no GUID.
std::unordered_set<Core::TEntityId> ProtectedItemIds(
    Application::IPimOperationRepository* AOperations, const Core::TEntityId& AAccountId, Domain::TPimEntityKind AKind);

// The items the server no longer lists: those whose server id is not among the listed
// ones (entries blank after trimming are left out; the rest compare exactly, with case)
// and whose id is not protected.
std::vector<Core::TEntityId> CollectUnlistedItems(const std::vector<TServerItem>& ACandidates,
    const std::vector<std::string>& AListedServerIds, const std::unordered_set<Core::TEntityId>& AProtected);

// The items of one container of `ATable` (contacts, notes, tasks) that carry a server
// id: account id equal with case (NULL counts as empty), owner address equal to the
// given one when both are trimmed and ASCII case is ignored, server id not blank.
std::vector<TServerItem> ContainerServerItems(TSqliteConnection& AConnection, std::string_view ATable,
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress);

// The ids, in `AOrderBy` order, of the stored items of `ATable` with the same account id
// (with case; NULL counts as empty), the same server id ignoring ASCII case and, with
// omCompareOwner, the same owner address ignoring ASCII case (nothing trimmed).
enum TOwnerMatch : uint8_t { omCompareOwner, omIgnoreOwner };
std::vector<Core::TEntityId> MatchingServerItems(TSqliteConnection& AConnection, std::string_view ATable,
    const Core::TEntityId& AAccountId, const std::string& AServerId, const std::string& AOwnerAddress,
    TOwnerMatch AMatchOwner, std::string_view AOrderBy);

// Deletes the rows of `ATable` with the given ids under the write lease, in one
// transaction. Takes no lease when there is nothing to delete.
void DeleteRowsById(TSqliteConnection& AConnection, std::string_view ATable, const std::vector<Core::TEntityId>& AIds);

// Deletes what the account holds of one shared mailbox: the statements in order, each
// bound with :account_id and :owner (the owner address normalised), in one transaction
// under the write lease. Nothing for an account id that is no GUID or a blank owner.
void PurgeSharedOwnerRows(TSqliteConnection& AConnection, const Core::TEntityId& AAccountId,
    const std::string& AOwnerAddress, std::initializer_list<const char*> AStatements);

// Binds the recurrence columns of a stored appointment or task, "recurrence" to
// "recurrence_exceptions", in their stored form (an interval below 1 as 1).
template <typename TItem>
void BindRecurrenceColumns(TSqliteStatement& AStatement, const TItem& AItem);

// Throws EArgumentException with the message when the id is no GUID.
void RequireEntityId(const Core::TEntityId& AId, const char* AMessage);

}
