#pragma once

// Finds people and distribution lists of the organisation for the address book dialog
// and the recipient fields (module Velmora.Application.DirectoryService), from two
// sources:
// - the offline directory, a cache of entries per account in the Outlook-feature store,
//   which answers at once and also while the user works offline;
// - the online directories: Exchange name resolution for "exchange" accounts, the
//   Microsoft Graph user search for "office365" accounts.
// Every online hit with an address is written back into the cache, so it grows with use.
// A refresh replaces an account's cache with a complete snapshot: the Graph user list for
// Microsoft 365, the global address list of an installed Outlook's offline address book
// for Exchange (without Outlook an Exchange refresh reports that no snapshot came).

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Application/ProviderClients.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

class TDirectoryService {
public:
    // AAccounts, ACredentials and AClients are required (EArgumentNilException "Directory
    // service dependencies must not be nil."). Without AOutlookFeatures there is no cache
    // and no Work Offline flag; without AOutlookBridge Outlook counts as not installed.
    TDirectoryService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<IOutlookFeatureRepository> AOutlookFeatures, std::shared_ptr<IProviderClients> AClients,
        std::shared_ptr<IOutlookDirectoryBridge> AOutlookBridge = nullptr);

    // Cached matches first (at most what the store gives, 250), then the new online hits
    // by account order. An online directory that fails is counted, never raised.
    std::vector<Domain::TContact> Search(const std::string& ASearchText);
    // Every cached entry of all accounts.
    std::vector<Domain::TContact> BrowseOfflineDirectory();
    // Replaces each Exchange and Microsoft 365 account's cache with a complete snapshot;
    // an account that fails is counted and keeps its cache.
    Domain::TDirectoryRefreshResult RefreshOfflineDirectory();

    bool LastSearchUsedOfflineCache() const { return FLastSearchUsedOfflineCache; }
    int32_t LastSearchOnlineCount() const { return FLastSearchOnlineCount; }
    int32_t LastSearchErrorCount() const { return FLastSearchErrorCount; }

    // The contact a cached entry stands for (read-only, id stable over account and address).
    static Domain::TContact OfflineEntryToContact(const Domain::TOfflineDirectoryEntry& AEntry);
    // The cache entry of an online hit (Source "directory-search", cached now).
    static Domain::TOfflineDirectoryEntry ContactToOfflineEntry(const Domain::TContact& AContact);

private:
    std::vector<Domain::TContact> SearchOnline(const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings, const std::string& ASearchText);

    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IOutlookFeatureRepository> FOutlookFeatures;
    std::shared_ptr<IProviderClients> FClients;
    std::shared_ptr<IOutlookDirectoryBridge> FOutlookBridge;
    bool FLastSearchUsedOfflineCache = false;
    int32_t FLastSearchOnlineCount = 0;
    int32_t FLastSearchErrorCount = 0;
};

}
