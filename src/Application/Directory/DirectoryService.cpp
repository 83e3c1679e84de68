#include "Application/Directory/DirectoryService.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"

#include <exception>
#include <unordered_set>

namespace Velmora::Application {

using namespace Domain;
using Core::TEntityId;

namespace {

// The form in which two addresses count as the same: trimmed, lower case.
std::string AddressKey(const std::string& AAddress)
{
    return LinguisticLowerCase(Core::Trim(AAddress));
}

}

TDirectoryService::TDirectoryService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<ICredentialVault> ACredentials, std::shared_ptr<IOutlookFeatureRepository> AOutlookFeatures,
    std::shared_ptr<IProviderClients> AClients, std::shared_ptr<IOutlookDirectoryBridge> AOutlookBridge)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FOutlookFeatures(std::move(AOutlookFeatures))
    , FClients(std::move(AClients))
    , FOutlookBridge(std::move(AOutlookBridge))
{
    if (!FAccounts || !FCredentials || !FClients)
        throw Core::EArgumentNilException("Directory service dependencies must not be nil.");
}

TContact TDirectoryService::OfflineEntryToContact(const TOfflineDirectoryEntry& AEntry)
{
    TContact contact;
    contact.Id = Core::StableEntityId("offline-directory:" + AEntry.AccountId, AddressKey(AEntry.Address));
    contact.AccountId = AEntry.AccountId;
    contact.ServerId = AEntry.ServerId;
    contact.IsReadOnly = true;
    contact.Kind = AEntry.IsDistributionList ? ckDistributionList : ckPerson;
    contact.DisplayName = AEntry.DisplayName;
    contact.FileAs = AEntry.DisplayName;
    contact.Company = AEntry.Company;
    contact.JobTitle = AEntry.JobTitle;
    contact.Department = AEntry.Department;
    contact.OfficeLocation = AEntry.OfficeLocation;
    contact.ManagerName = AEntry.ManagerName;
    contact.PhoneBusiness = AEntry.PhoneBusiness;
    contact.PhoneMobile = AEntry.PhoneMobile;
    contact.Email1 = AEntry.Address;
    return contact;
}

TOfflineDirectoryEntry TDirectoryService::ContactToOfflineEntry(const TContact& AContact)
{
    TOfflineDirectoryEntry entry;
    entry.AccountId = AContact.AccountId;
    entry.ServerId = AContact.ServerId;
    entry.Address = Core::TrimCopy(AContact.Email1);
    entry.DisplayName = AContact.DisplayName;
    entry.Company = AContact.Company;
    entry.JobTitle = AContact.JobTitle;
    entry.Department = AContact.Department;
    entry.OfficeLocation = AContact.OfficeLocation;
    entry.ManagerName = AContact.ManagerName;
    entry.PhoneBusiness = AContact.PhoneBusiness;
    entry.PhoneMobile = AContact.PhoneMobile;
    entry.Source = "directory-search";
    entry.IsDistributionList = AContact.Kind == ckDistributionList;
    entry.CachedUtc = Core::TDateTime::Now();
    return entry;
}

std::vector<TContact> TDirectoryService::SearchOnline(
    const TMailAccount& AAccount, const TMailAccountSettings& ASettings, const std::string& ASearchText)
{
    if (ProviderIs(AAccount.Provider, "office365"))
        return CreateGraphClientForAccount(*FClients, FCredentials, ASettings)->SearchDirectory(AAccount.Id, ASearchText);
    if (ProviderIs(AAccount.Provider, "exchange")) {
        std::unique_ptr<IExchangeServiceClient> client = FClients->CreateEwsClient(AAccount, ASettings, FCredentials, false);
        const std::string url = ResolveEwsUrl(*client, ASettings);
        return client->SearchDirectory(url, AAccount.Id, ASearchText);
    }
    return {};
}

std::vector<TContact> TDirectoryService::Search(const std::string& ASearchText)
{
    std::vector<TContact> result;
    FLastSearchUsedOfflineCache = false;
    FLastSearchOnlineCount = 0;
    FLastSearchErrorCount = 0;
    if (Core::Trim(ASearchText).empty())
        return result;

    // The addresses of the result so far, in the form ContainsAddress compares.
    std::unordered_set<std::string> addresses;
    auto append = [&](TContact AContact) {
        addresses.insert(AddressKey(AContact.Email1));
        result.push_back(std::move(AContact));
    };
    if (FOutlookFeatures) {
        for (const TOfflineDirectoryEntry& entry : FOutlookFeatures->SearchDirectoryEntries(ASearchText, {}))
            append(OfflineEntryToContact(entry));
        FLastSearchUsedOfflineCache = !result.empty();
        if (FOutlookFeatures->WorkOffline())
            return result;
    }

    for (const TMailAccount& account : FAccounts->GetAccounts()) {
        TMailAccountSettings settings;
        if (!account.IsEnabled || !FAccounts->TryGetSettings(account.Id, settings))
            continue;
        std::vector<TContact> hits;
        try {
            hits = SearchOnline(account, settings, ASearchText);
        } catch (const std::exception&) {
            // One directory that fails leaves the others and the cache to answer.
            ++FLastSearchErrorCount;
            continue;
        }
        std::vector<TOfflineDirectoryEntry> collected;
        for (TContact& hit : hits) {
            ++FLastSearchOnlineCount;
            if (!Core::Trim(hit.Email1).empty())
                collected.push_back(ContactToOfflineEntry(hit));
            if (!addresses.contains(AddressKey(hit.Email1)))
                append(std::move(hit));
        }
        if (!collected.empty() && FOutlookFeatures)
            FOutlookFeatures->SaveDirectoryEntries(account.Id, collected);
    }
    return result;
}

std::vector<TContact> TDirectoryService::BrowseOfflineDirectory()
{
    std::vector<TContact> result;
    if (!FOutlookFeatures)
        return result;
    for (const TOfflineDirectoryEntry& entry : FOutlookFeatures->SearchDirectoryEntries({}, {}))
        result.push_back(OfflineEntryToContact(entry));
    return result;
}

TDirectoryRefreshResult TDirectoryService::RefreshOfflineDirectory()
{
    TDirectoryRefreshResult result;
    if (!FOutlookFeatures)
        throw Core::EInvalidOperation("The offline directory repository is unavailable.");
    if (FOutlookFeatures->WorkOffline())
        throw Core::EInvalidOperation("Work Offline is active. The directory snapshot cannot be refreshed.");

    for (const TMailAccount& account : FAccounts->GetAccounts()) {
        TMailAccountSettings settings;
        if (!account.IsEnabled || !FAccounts->TryGetSettings(account.Id, settings))
            continue;
        const bool isGraph = ProviderIs(account.Provider, "office365");
        if (!isGraph && !ProviderIs(account.Provider, "exchange"))
            continue;
        ++result.AccountCount;
        try {
            std::vector<TOfflineDirectoryEntry> snapshot;
            if (isGraph) {
                snapshot = CreateGraphClientForAccount(*FClients, FCredentials, settings)->GetDirectorySnapshot(account.Id);
                result.GraphUsed = true;
            } else if (FOutlookBridge && FOutlookBridge->IsOutlookInstalled()) {
                snapshot = FOutlookBridge->ReadOutlookOfflineAddressBook(account.Id);
                result.OutlookOabUsed = result.OutlookOabUsed || !snapshot.empty();
            }
            // An empty answer never replaces what the cache holds.
            if (snapshot.empty())
                throw Core::EInvalidOperation("The provider returned no complete directory snapshot.");
            FOutlookFeatures->ReplaceDirectoryEntries(account.Id, snapshot);
            result.EntryCount += static_cast<int32_t>(snapshot.size());
        } catch (const std::exception& error) {
            ++result.ErrorCount;
            if (Core::Trim(result.FirstError).empty())
                result.FirstError = error.what();
        }
    }
    return result;
}

}
