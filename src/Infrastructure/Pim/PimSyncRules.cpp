#include "Infrastructure/Pim/PimSyncRules.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"

namespace Velmora::Infrastructure {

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
            statement.Reset();
        }
    });
}

void RequireEntityId(const Core::TEntityId& AId, const char* AMessage)
{
    if (!Core::IsEntityId(AId))
        throw Core::EArgumentException(AMessage);
}

}
