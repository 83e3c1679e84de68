/*
 * Supplies the SQL and set logic with which stored items are reconciled against a server's
 * listing. ContainerServerItems yields the candidates, ProtectedItemIds the items with waiting
 * operations, CollectUnlistedItems subtracts the listed and protected ones, and DeleteRowsById can
 * remove the rest. The pending operations must be honoured in that chain, or a local change still
 * waiting to be sent would lose its item. The other helpers build upserts, convert columns and
 * purge a shared mailbox. They hold no state between calls apart from one constant string.
 */
#include "Infrastructure/Pim/PimSyncRules.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

// Only the connection is required. The queue may be null, so derived classes must test FOperations
// before using it.
TMirroredItemStore::TMirroredItemStore(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
    : FConnection(AConnection)
    , FOperations(std::move(AOperations))
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

// Each statement must contain both :account_id and :owner, because both are bound to every one.
// They run in the order given, so rows that depend on others can be listed first.
void PurgeSharedOwnerRows(TSqliteConnection& AConnection, const Core::TEntityId& AAccountId,
    const std::string& AOwnerAddress, std::initializer_list<const char*> AStatements)
{
    const std::string owner = NormalizeOwnerAddress(AOwnerAddress);
    if (!Core::IsEntityId(AAccountId) || owner.empty())
        return;
    const auto lease = AcquireWriteLease(&AConnection);
    InTransaction(AConnection, [&] {
        for (const char* statement : AStatements)
            AConnection.Prepare(statement).BindText(":account_id", AAccountId).BindText(":owner", owner).Execute();
    });
}

// The statement must name all ten placeholders. Only the interval is adjusted: 0 or -3 is stored
// as 1, while 2 stays 2.
template <typename TItem>
void BindRecurrenceColumns(TSqliteStatement& AStatement, const TItem& AItem)
{
    AStatement.BindInteger(":recurrence", AItem.Recurrence)
        .BindInteger(":recurrence_interval", AItem.RecurrenceInterval < 1 ? 1 : AItem.RecurrenceInterval)
        .BindText(":recurrence_days", AItem.RecurrenceDaysOfWeek)
        .BindInteger(":recurrence_day_of_month", AItem.RecurrenceDayOfMonth)
        .BindInteger(":recurrence_month", AItem.RecurrenceMonth)
        .BindInteger(":recurrence_week_index", AItem.RecurrenceWeekIndex)
        .BindInteger(":recurrence_range", AItem.RecurrenceRange)
        .BindText(":recurrence_end_utc", DateToStoredText(AItem.RecurrenceEndUtc))
        .BindInteger(":recurrence_count", AItem.RecurrenceCount)
        .BindText(":recurrence_exceptions", AItem.RecurrenceExceptions);
}

// The template's body is visible only in this source file, so each item type needs an
// instantiation here; using another type elsewhere would fail at link time.
template void BindRecurrenceColumns(TSqliteStatement&, const Domain::TAppointment&);
template void BindRecurrenceColumns(TSqliteStatement&, const Domain::TMailTask&);

// For table T with columns id and name this gives INSERT INTO T(id,name) VALUES (:id,:name) ON
// CONFLICT(id) DO UPDATE SET name=excluded.name, with T quoted. Column names go in unquoted and
// double as placeholder names, so they must be plain identifiers. The list needs id, and at least
// one other column, or the SET part would be empty.
std::string UpsertByIdSql(std::string_view ATable, std::span<const std::string_view> AColumns)
{
    std::string columns, values, updates;
    for (std::string_view column : AColumns) {
        if (!columns.empty()) {
            columns += ',';
            values += ',';
        }
        columns += column;
        values += ':';
        values += column;
        // The id is the conflict key and already equal in both rows, so it is inserted but not
        // updated.
        if (column != "id") {
            if (!updates.empty())
                updates += ',';
            updates.append(column).append("=excluded.").append(column);
        }
    }
    return "INSERT INTO " + QuoteIdentifier(ATable) + "(" + columns + ") VALUES (" + values
        + ") ON CONFLICT(id) DO UPDATE SET " + updates;
}

int32_t ColumnInt32(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    return static_cast<int32_t>(AStatement.ColumnInteger(AColumn));
}

uint32_t ColumnColor(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    // Keeps the low 32 bits, so a colour stored as a negative number reads the same as its
    // unsigned form: -16777216 and 4278190080 both give 0xFF000000.
    return static_cast<uint32_t>(static_cast<uint64_t>(AStatement.ColumnInteger(AColumn)) & 0xFFFFFFFFu);
}

Core::TDateTime ColumnDate(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    return StoredTextToDate(AStatement.ColumnText(AColumn));
}

// The operation kind is not looked at, so a waiting move or restore protects its item just as a
// save or delete does.
std::unordered_set<Core::TEntityId> ProtectedItemIds(
    Application::IPimOperationRepository* AOperations, const Core::TEntityId& AAccountId, Domain::TPimEntityKind AKind)
{
    std::unordered_set<Core::TEntityId> result;
    if (AOperations == nullptr || !Core::IsEntityId(AAccountId))
        return result;
    for (const Domain::TPimOperation& operation : AOperations->GetPending(AAccountId))
        if (operation.EntityKind == AKind)
            result.insert(operation.EntityId);
    return result;
}

// With candidates (1,"A"), (2,"b"), (3,"C"), listed ids "A" and "B" and item 3 protected, only
// item 2 is returned, since "b" differs from "B". An empty listing returns every unprotected
// candidate, so the listing passed in must be complete.
std::vector<Core::TEntityId> CollectUnlistedItems(const std::vector<TServerItem>& ACandidates,
    const std::vector<std::string>& AListedServerIds, const std::unordered_set<Core::TEntityId>& AProtected)
{
    std::unordered_set<std::string> listed;
    for (const std::string& serverId : AListedServerIds)
        if (!Core::Trim(serverId).empty())
            listed.insert(serverId);
    std::vector<Core::TEntityId> result;
    for (const auto& [id, serverId] : ACandidates)
        if (listed.count(serverId) == 0 && AProtected.count(id) == 0)
            result.push_back(id);
    return result;
}

namespace {

// Every character the program's trimming removes (U+0001 to U+0020), for SQL trim().
const std::string& TrimmableCharacters()
{
    static const std::string characters = [] {
        std::string text;
        // Starts at 1 because a zero character could end the text early when it is used in SQL.
        // SQLite's trim() without a second argument removes spaces only, so tabs and line breaks
        // have to be named.
        for (char c = 1; c <= 0x20; ++c)
            text += c;
        return text;
    }();
    return characters;
}

// The account condition of a match that compares the record's account id exactly: a
// stored NULL is the empty id.
constexpr std::string_view AccountMatches = "(account_id=:account_id OR (account_id IS NULL AND :account_id=''))";

}

// Server ids are returned as stored, untrimmed, because CollectUnlistedItems compares them
// exactly. Rows with a blank server id are left out: no listing could contain them, and they would
// be taken for items gone from the server.
std::vector<TServerItem> ContainerServerItems(TSqliteConnection& AConnection, std::string_view ATable,
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    auto query = AConnection.Prepare(std::string("SELECT id,server_id FROM ")
                                         .append(QuoteIdentifier(ATable))
                                         .append(" WHERE ")
                                         .append(AccountMatches)
                                         .append(" AND trim(owner_address,:blanks)=:owner_address COLLATE NOCASE "
                                                 "AND trim(server_id,:blanks)<>''"));
    query.BindText(":account_id", AAccountId)
        .BindText(":owner_address", std::string(Core::Trim(AOwnerAddress)))
        .BindText(":blanks", TrimmableCharacters());
    std::vector<TServerItem> result;
    while (query.Step())
        result.emplace_back(query.ColumnText("id"), query.ColumnText("server_id"));
    return result;
}

// AOrderBy becomes part of the SQL text and is not bound, so it must be a valid ORDER BY
// expression. More than one id can come back, and the order tells the caller which comes first.
std::vector<Core::TEntityId> MatchingServerItems(TSqliteConnection& AConnection, std::string_view ATable,
    const Core::TEntityId& AAccountId, const std::string& AServerId, const std::string& AOwnerAddress,
    TOwnerMatch AMatchOwner, std::string_view AOrderBy)
{
    std::string sql = std::string("SELECT id FROM ")
                          .append(QuoteIdentifier(ATable))
                          .append(" WHERE server_id=:server_id COLLATE NOCASE AND ")
                          .append(AccountMatches);
    if (AMatchOwner == omCompareOwner)
        sql += " AND owner_address=:owner_address COLLATE NOCASE";
    sql.append(" ORDER BY ").append(AOrderBy);
    auto query = AConnection.Prepare(sql);
    query.BindText(":server_id", AServerId).BindText(":account_id", AAccountId);
    // Bound only when the condition was added above, as the statement has no such placeholder
    // otherwise.
    if (AMatchOwner == omCompareOwner)
        query.BindText(":owner_address", AOwnerAddress);
    std::vector<Core::TEntityId> result;
    while (query.Step())
        result.push_back(query.ColumnText("id"));
    return result;
}

// One prepared statement serves all ids. An id that is repeated or no longer stored matches no row
// and does not stop the rest.
void DeleteRowsById(TSqliteConnection& AConnection, std::string_view ATable, const std::vector<Core::TEntityId>& AIds)
{
    if (AIds.empty())
        return;
    const std::string sql = "DELETE FROM " + QuoteIdentifier(ATable) + " WHERE id=:id";
    const auto lease = AcquireWriteLease(&AConnection);
    InTransaction(AConnection, [&] {
        auto statement = AConnection.Prepare(sql);
        for (const Core::TEntityId& id : AIds) {
            statement.BindText(":id", id);
            statement.Execute();
            // SQLite refuses new bindings on a statement that has been run and not reset, so this
            // must come before the next id is bound.
            statement.Reset();
        }
    });
}

// For callers to which a malformed id is an error, in contrast to the purge and lookup helpers
// above, which quietly do nothing.
void RequireEntityId(const Core::TEntityId& AId, const char* AMessage)
{
    if (!Core::IsEntityId(AId))
        throw Core::EArgumentException(AMessage);
}

}
