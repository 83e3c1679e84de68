#pragma once

// A fresh store file for the PIM repository tests, with helpers that add accounts of a
// provider and read rows back.

#include "../Accounts/RepositoryTestStore.h"

#include "Core/Ids.h"
#include "Domain/PimEntities.h"

#include <stdexcept>
#include <vector>

#include <string>

namespace Velmora::Infrastructure::PimTesting {

// The operation queued for an item (queue order within one millisecond is by id, so
// tests look operations up by item).
inline Domain::TPimOperation FindOperation(
    const std::vector<Domain::TPimOperation>& AOperations, const std::string& AEntityId)
{
    for (const Domain::TPimOperation& operation : AOperations)
        if (operation.EntityId == AEntityId)
            return operation;
    throw std::runtime_error("no operation for " + AEntityId);
}

class TPimTestStore : public RepositoryTesting::TRepositoryTestStore {
public:
    // Inserts an account row and returns its id.
    std::string AddAccount(const std::string& AProvider, bool AIsDefault = false)
    {
        const std::string id = Core::NewEntityId();
        auto insert = Connection().Prepare("INSERT INTO accounts(id,display_name,email_address,provider,is_default,"
                                           "created_utc,updated_utc) VALUES (:id,'A','a@example.org',:provider,"
                                           ":is_default,'','')");
        insert.BindText(":id", id).BindText(":provider", AProvider).BindInteger(":is_default", AIsDefault ? 1 : 0);
        insert.Execute();
        return id;
    }

    int64_t Rows(const std::string& ATable, const std::string& AWhere = "1")
    {
        return Count("SELECT COUNT(*) FROM " + ATable + " WHERE " + AWhere);
    }
};

}
