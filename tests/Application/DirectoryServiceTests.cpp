/*
 * Checks how the directory service merges the offline directory with live hits from Graph and
 * Exchange, and how a refresh replaces the stored entries. The fixture builds the service over
 * fake accounts, a vault, provider clients and a mocked feature store; a test fills Cache,
 * DirectoryHits, Snapshots or Failures, calls the service and then reads the outcome. The clients
 * note their calls in Log, while Saved and Replaced collect what the service writes to the store.
 * Service and test share these objects, so they must be filled before the call under test.
 */
#include "Application/Directory/DirectoryService.h"

#include "Mocks/MockOutlookFeatureRepository.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "ProviderFakes.h"

#include <gtest/gtest.h>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::NiceMock;

const std::string DirectoryGraphId = "a0000000-0000-4000-8000-000000000001";
const std::string DirectoryExchangeId = "a0000000-0000-4000-8000-000000000002";
const std::string DirectoryImapId = "a0000000-0000-4000-8000-000000000003";
const std::string DisabledId = "a0000000-0000-4000-8000-000000000004";
const std::string NoSettingsId = "a0000000-0000-4000-8000-000000000005";

// ServerId starts with "srv-" here and with "hit-" in Hit, so a test can tell from a contact which
// of the two it was built from: the name "Anna" gives "srv-Anna" or "hit-Anna".
TOfflineDirectoryEntry Entry(const std::string& AAccountId, const std::string& AAddress, const std::string& AName)
{
    TOfflineDirectoryEntry entry;
    entry.AccountId = AAccountId;
    entry.ServerId = "srv-" + AName;
    entry.Address = AAddress;
    entry.DisplayName = AName;
    entry.Company = "Firma";
    entry.ManagerName = "Chefin";
    entry.ManagerAddress = "chefin@example.test";
    entry.Source = "graph";
    return entry;
}

// Leaves the manager empty and sets a job title, the reverse of Entry, so fields taken over from
// the wrong source show up.
TContact Hit(const std::string& AAccountId, const std::string& AAddress, const std::string& AName)
{
    TContact contact;
    contact.AccountId = AAccountId;
    contact.ServerId = "hit-" + AName;
    contact.Email1 = AAddress;
    contact.DisplayName = AName;
    contact.JobTitle = "Technik";
    return contact;
}

// The offline directory of the feature store in memory: a search gives the entries
// whose name or address contains the text (all for an empty one), in stored order.
class DirectoryServiceTest : public ::testing::Test {
protected:
    DirectoryServiceTest()
    {
        // One account for each case the service has to sort out. "Exchange" has a capital letter
        // in the next line and is still asked, so the account type must be compared without regard
        // to letter case.
        Accounts->Add(DirectoryGraphId, "office365");
        // A complete endpoint address is used as it stands: the search log shows it unchanged,
        // with no Autodiscover call before it.
        Accounts->Add(DirectoryExchangeId, "Exchange").IncomingHost = "https://mail.example.test/EWS/Exchange.asmx";
        Accounts->Add(DirectoryImapId, "imap");
        // This account and the next have types that are otherwise asked, so only the disabled flag
        // here and the missing settings there keep them out.
        Accounts->Add(DisabledId, "exchange", false);
        Accounts->Add(NoSettingsId, "office365", true, false);
        ON_CALL(*Features, WorkOffline()).WillByDefault([this] { return Offline; });
        ON_CALL(*Features, SearchDirectoryEntries(_, _)).WillByDefault([this](const std::string& AText, const TEntityId&) {
            std::vector<TOfflineDirectoryEntry> found;
            for (const TOfflineDirectoryEntry& e : Cache)
                if (AText.empty() || Core::AsciiFindIgnoreCase(e.Address + " " + e.DisplayName, AText) != std::string::npos)
                    found.push_back(e);
            return found;
        });
        // Each call is kept with its account, so a test can count the writes as well as look at
        // them. Searches are checked through Saved, refreshes through Replaced.
        ON_CALL(*Features, SaveDirectoryEntries(_, _))
            .WillByDefault([this](const TEntityId& AId, const std::vector<TOfflineDirectoryEntry>& AEntries) {
                Saved.emplace_back(AId, AEntries);
            });
        ON_CALL(*Features, ReplaceDirectoryEntries(_, _))
            .WillByDefault([this](const TEntityId& AId, const std::vector<TOfflineDirectoryEntry>& AEntries) {
                Replaced.emplace_back(AId, AEntries);
            });
    }

    // Keeps the order and the empty addresses, so a comparison with ElementsAre also checks the
    // ranking and that a hit without address is not lost.
    static std::vector<std::string> Addresses(const std::vector<TContact>& AContacts)
    {
        std::vector<std::string> result;
        for (const TContact& c : AContacts)
            result.push_back(c.Email1);
        return result;
    }

    std::shared_ptr<TFakeAccounts> Accounts = std::make_shared<TFakeAccounts>();
    std::shared_ptr<TFakeVault> Vault = std::make_shared<TFakeVault>();
    std::shared_ptr<NiceMock<MockOutlookFeatureRepository>> Features = std::make_shared<NiceMock<MockOutlookFeatureRepository>>();
    std::shared_ptr<TFakeProviderClients> Clients = std::make_shared<TFakeProviderClients>();
    std::vector<TOfflineDirectoryEntry> Cache;
    std::vector<std::pair<TEntityId, std::vector<TOfflineDirectoryEntry>>> Saved;
    std::vector<std::pair<TEntityId, std::vector<TOfflineDirectoryEntry>>> Replaced;
    bool Offline = false;
    // Has to stay below the four pointers: members are initialised in declaration order and the
    // service takes them all. The mock's lambdas read Offline and Cache at call time, so a test
    // may still change both after the service exists.
    TDirectoryService Service {Accounts, Vault, Features, Clients};
};

TEST_F(DirectoryServiceTest, AccountsVaultAndClientsAreRequired)
{
    // Each round leaves out one dependency: 0 the accounts, 1 the vault, 2 the clients. The
    // feature store is nil in every round because it is optional.
    for (int missing = 0; missing < 3; ++missing)
        EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] {
            TDirectoryService(missing == 0 ? nullptr : Accounts, missing == 1 ? nullptr : Vault, nullptr,
                missing == 2 ? nullptr : Clients);
        }),
            "Directory service dependencies must not be nil.")
            << missing;
}

TEST_F(DirectoryServiceTest, CachedMatchesComeFirstThenNewOnlineHitsWhichAreCached)
{
    Cache = {Entry(DirectoryGraphId, "anna@example.test", "Anna")};
    // Two of these three hits reach the result. The first equals the cached address once trimmed
    // and compared without letter case; the second has no address to compare and is kept.
    Clients->DirectoryHits[DirectoryGraphId] = {
        Hit(DirectoryGraphId, " ANNA@Example.test ", "Anna Online"), // the cached one in other letter case
        Hit(DirectoryGraphId, "", "Raum ohne Adresse"),
        Hit(DirectoryGraphId, "bob@example.test", "Bob"),
    };
    Clients->DirectoryHits[DirectoryExchangeId] = {Hit(DirectoryExchangeId, "carol@example.test", "Carol")};
    // The failure wins over Carol in the line above: the Exchange search counts as one error, and
    // the Graph hits are returned all the same.
    Clients->Failures["ews:SearchDirectory"] = "Exchange: Namen auflösen fehlgeschlagen";

    std::vector<TContact> result = Service.Search("an");
    EXPECT_THAT(Addresses(result), ElementsAre("anna@example.test", "", "bob@example.test"));
    EXPECT_TRUE(Service.LastSearchUsedOfflineCache());
    // Counts the hits as received, before duplicates are dropped: Anna Online, the room and Bob.
    EXPECT_EQ(Service.LastSearchOnlineCount(), 3);
    EXPECT_EQ(Service.LastSearchErrorCount(), 1);
    // The IMAP, the disabled and the account without settings are not asked.
    EXPECT_THAT(Clients->Log, ElementsAre("graph:token " + DirectoryGraphId, "graph:create token-1", "graph:SearchDirectory an",
                                  "ews:create " + DirectoryExchangeId,
                                  "ews:SearchDirectory https://mail.example.test/EWS/Exchange.asmx an"));

    // Hits with an address refresh the cache, the one without stays out.
    ASSERT_EQ(Saved.size(), 1u);
    EXPECT_EQ(Saved[0].first, DirectoryGraphId);
    // Anna is written although her online hit was dropped from the result, so a repeated hit still
    // renews the cache.
    ASSERT_EQ(Saved[0].second.size(), 2u);
    const TOfflineDirectoryEntry& anna = Saved[0].second[0];
    // Trimmed, but in the letter case the provider sent.
    EXPECT_EQ(anna.Address, "ANNA@Example.test");
    EXPECT_EQ(anna.Source, "directory-search");
    EXPECT_EQ(anna.JobTitle, "Technik");
    // The entry is built from the hit alone; "Chefin" of the cached Anna is not merged in.
    EXPECT_EQ(anna.ManagerAddress, "");
    EXPECT_FALSE(anna.CachedUtc.IsNone());
    EXPECT_EQ(Saved[0].second[1].Address, "bob@example.test");

    // The cached entry as a contact.
    const TContact& cached = result[0];
    // The id follows from the account and the address, so the same entry keeps its id from one
    // search to the next.
    EXPECT_EQ(cached.Id, Core::StableEntityId("offline-directory:" + DirectoryGraphId, "anna@example.test"));
    EXPECT_TRUE(cached.IsReadOnly);
    EXPECT_EQ(cached.Kind, ckPerson);
    EXPECT_EQ(cached.FileAs, "Anna");
    EXPECT_EQ(cached.ManagerName, "Chefin");
    EXPECT_EQ(cached.ServerId, "srv-Anna");
}

TEST_F(DirectoryServiceTest, OfflineSearchAnswersFromTheCacheAlone)
{
    Offline = true;
    // Both entries match "example" through their address only. The list flag on the second must
    // come out as the contact kind.
    Cache = {Entry(DirectoryGraphId, "anna@example.test", "Anna"), Entry(DirectoryExchangeId, "liste@example.test", "Liste")};
    Cache[1].IsDistributionList = true;
    std::vector<TContact> result = Service.Search("example");
    EXPECT_THAT(Addresses(result), ElementsAre("anna@example.test", "liste@example.test"));
    EXPECT_EQ(result[1].Kind, ckDistributionList);
    // Not even a token request or the creation of a client is logged, so the offline check has to
    // come before any client is prepared.
    EXPECT_THAT(Clients->Log, IsEmpty());
    EXPECT_EQ(Service.LastSearchOnlineCount(), 0);
}

TEST_F(DirectoryServiceTest, BlankTextSearchesNothingAndResetsTheStatus)
{
    // Only Graph fails, at the token. The Exchange account has no hits set, and an empty answer is
    // no error, so the count below is 1.
    Clients->Failures["graph:token"] = "Das Konto ist noch nicht per OAuth verbunden.";
    Service.Search("x");
    EXPECT_EQ(Service.LastSearchErrorCount(), 1);
    // The first search has filled the log; emptied here, it shows only what the blank search does.
    Clients->Log.clear();
    EXPECT_THAT(Service.Search("   "), IsEmpty());
    EXPECT_EQ(Service.LastSearchErrorCount(), 0);
    EXPECT_FALSE(Service.LastSearchUsedOfflineCache());
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(DirectoryServiceTest, WithoutFeatureStoreOnlineHitsAreReturnedUncached)
{
    // Without a store, searching still works and browsing gives an empty list, but a refresh
    // throws, since it would have nowhere to put the snapshot.
    TDirectoryService service(Accounts, Vault, nullptr, Clients);
    Clients->DirectoryHits[DirectoryGraphId] = {Hit(DirectoryGraphId, "bob@example.test", "Bob")};
    EXPECT_THAT(Addresses(service.Search("bob")), ElementsAre("bob@example.test"));
    EXPECT_THAT(service.BrowseOfflineDirectory(), IsEmpty());
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { service.RefreshOfflineDirectory(); }),
        "The offline directory repository is unavailable.");
}

TEST_F(DirectoryServiceTest, BrowseListsTheWholeCache)
{
    Cache = {Entry(DirectoryGraphId, "anna@example.test", "Anna"), Entry(DirectoryExchangeId, "bob@example.test", "Bob")};
    // The mock hands out Cache through SearchDirectoryEntries alone, where an empty text matches
    // every entry.
    std::vector<TContact> all = Service.BrowseOfflineDirectory();
    EXPECT_THAT(Addresses(all), ElementsAre("anna@example.test", "bob@example.test"));
    EXPECT_EQ(all[1].AccountId, DirectoryExchangeId);
}

TEST_F(DirectoryServiceTest, RefreshReplacesEachAccountsCacheWithACompleteSnapshot)
{
    Clients->Snapshots[DirectoryGraphId] = {Entry(DirectoryGraphId, "anna@example.test", "Anna"), Entry(DirectoryGraphId, "bob@example.test", "Bob")};
    TDirectoryRefreshResult result = Service.RefreshOfflineDirectory();
    // Graph and Exchange counted; IMAP, disabled and the account without settings not.
    EXPECT_EQ(result.AccountCount, 2);
    // Both entries come from Graph. Exchange adds none and is the one error, yet it is still part
    // of the account count.
    EXPECT_EQ(result.EntryCount, 2);
    EXPECT_EQ(result.ErrorCount, 1);
    EXPECT_TRUE(result.GraphUsed);
    EXPECT_FALSE(result.OutlookOabUsed);
    // Without Outlook an Exchange account has no snapshot, and keeps its cache.
    EXPECT_EQ(result.FirstError, "The provider returned no complete directory snapshot.");
    // One call only: the failed Exchange account must not be written with an empty list, which
    // would wipe its entries.
    ASSERT_EQ(Replaced.size(), 1u);
    EXPECT_EQ(Replaced[0].first, DirectoryGraphId);
    EXPECT_EQ(Replaced[0].second.size(), 2u);

    // An empty Graph list never replaces the cache either; the first message stays first.
    Replaced.clear();
    Clients->Snapshots[DirectoryGraphId].clear();
    // Now both accounts fail, Graph at the token and Exchange for want of a snapshot, which makes
    // two errors. Graph is asked first, so its message is the one reported.
    Clients->Failures["graph:token"] = "Das Konto ist noch nicht per OAuth verbunden.";
    result = Service.RefreshOfflineDirectory();
    EXPECT_EQ(result.ErrorCount, 2);
    EXPECT_EQ(result.FirstError, "Das Konto ist noch nicht per OAuth verbunden.");
    EXPECT_TRUE(Replaced.empty());
}

TEST_F(DirectoryServiceTest, RefreshIsRefusedWhileWorkingOffline)
{
    Offline = true;
    // Search falls back to the cache when offline; a refresh has no such fallback and throws
    // before any client is used.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.RefreshOfflineDirectory(); }),
        "Work Offline is active. The directory snapshot cannot be refreshed.");
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(DirectoryServiceTest, AnInstalledOutlookGivesTheExchangeSnapshot)
{
    class TBridge : public IOutlookDirectoryBridge {
    public:
        bool IsOutlookInstalled() override { return true; }
        std::vector<TOfflineDirectoryEntry> ReadOutlookOfflineAddressBook(const TEntityId& AAccountId) override
        {
            // Entry sets the source to "graph", so it is overwritten to mark the address book as
            // the origin.
            TOfflineDirectoryEntry entry = Entry(AAccountId, "gal@example.test", "GAL");
            entry.Source = "outlook-oab";
            return {entry};
        }
    };
    // Takes Graph out of the refresh, so the counts and the single replacement below belong to
    // Exchange alone.
    Accounts->Settings.erase(DirectoryGraphId);
    TDirectoryService service(Accounts, Vault, Features, Clients, std::make_shared<TBridge>());
    TDirectoryRefreshResult result = service.RefreshOfflineDirectory();
    EXPECT_EQ(result.AccountCount, 1);
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.OutlookOabUsed);
    ASSERT_EQ(Replaced.size(), 1u);
    EXPECT_EQ(Replaced[0].first, DirectoryExchangeId);
}

}
}
