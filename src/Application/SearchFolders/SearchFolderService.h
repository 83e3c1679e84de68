#pragma once

// Search folders: saved queries with a scope, shown like folders. The definitions live in
// the Outlook-feature store; Execute runs one over the local mail store with the search
// folder query language, narrowing each folder first with the store's own search by the
// query's plain words and with the terms the store decides on its own columns, read page
// by page so that a limited query stops reading at its limit. Delete keeps a roaming definition that has a server copy, disabled
// and marked "pending-delete", so that the roaming synchronisation can remove the server
// copy first.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velmora::Application {

class TSearchFolderService {
public:
    // All four are required ("Search-folder dependencies must not be nil.").
    TSearchFolderService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<IMailRepository> AMails,
        std::shared_ptr<ICategoryRepository> ACategories, std::shared_ptr<IOutlookFeatureRepository> AOutlook);

    // The matches in account, folder and store order, each message once; with AMaximum
    // above 0 the first AMaximum matches. The collected matches are then sorted.
    std::vector<Domain::TMailMessage> Execute(const Domain::TOutlookSearchFolder& ADefinition, int32_t AMaximum,
        Domain::TMailMessageSortField ASortField, bool ASortDescending);
    void Save(const Domain::TOutlookSearchFolder& ADefinition);
    void Delete(const Core::TEntityId& ADefinitionId);
    std::vector<Domain::TOutlookSearchFolder> Definitions(const Core::TEntityId& AAccountId);

private:
    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICategoryRepository> FCategories;
    std::shared_ptr<IMailRepository> FMails;
    std::shared_ptr<IOutlookFeatureRepository> FOutlook;
};

// The folders of an account that a scope admits, in the list's order; search folders
// themselves are never admitted.
std::vector<Core::TEntityId> SearchFolderScopeFolders(const std::vector<Domain::TMailFolder>& AFolders,
    Domain::TSearchFolderScope AScope, const Core::TEntityId& ARootFolderId);

}
