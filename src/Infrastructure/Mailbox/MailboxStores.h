#pragma once

// Per-account mailbox stores and their manager (module
// Velmora.Infrastructure.MailboxStores).
//
// In the split layout every account keeps its folders, messages, attachment records,
// category assignments and pending mail operations in a store file of its own,
// mailboxes/<account id>/store.vms below the data root, with a copy of its account row
// and settings and of every colour category. A TVelmoraMailboxStore is one such open
// file with the repositories that work on it. The TVelmoraMailboxStoreManager of a
// context opens and creates these stores on demand and keeps them open for its life,
// finds the store that holds a folder, message, attachment or pending operation, gives
// out an account's attachment folder with its protection switched on, moves the store
// of a deleted account into the recovery folder and interrupts running statements when
// the context's work is cancelled.
//
// Creating a store file goes through TVelmoraDatabase::Open, which builds the file
// under a temporary name inside a per-file creation lock and moves it into place with
// renameat2(RENAME_NOREPLACE): a store file that another context or process created
// meanwhile is opened, never replaced. The key of a new file comes from the key store,
// which creates a key only while neither the file nor its attachment marker exists.
//
// Threads: a manager belongs to the context (thread) that built it; its routing caches
// and the opening of stores are not guarded. AbortActiveCommands is the one call meant
// for another thread: the table of open stores has its own lock, which the
// interruption holds so that no store is closed while it is interrupted.

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Store/DatabaseWriter.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::Infrastructure {

class TVelmoraDatabase;
class TVelmoraStorageLayout;
class TVelmoraDatabaseKeyStore;

// Name of the folder below the data root that receives the folders of archived stores.
inline constexpr std::string_view MailboxRecoveryFolderName = "recovery";

class TVelmoraMailboxStore {
public:
    // Opens (with AInitialize: creates and migrates) the encrypted store file and
    // builds its repositories. On failure nothing stays open and the error propagates.
    TVelmoraMailboxStore(const std::string& AFileName, const std::string& APassword, bool AInitialize,
        TVelmoraWritePriority AWritePriority);
    // Releases the category, mail and account repositories, then closes the file.
    ~TVelmoraMailboxStore();
    TVelmoraMailboxStore(const TVelmoraMailboxStore&) = delete;
    TVelmoraMailboxStore& operator=(const TVelmoraMailboxStore&) = delete;

    TVelmoraDatabase& Database() { return *FDatabase; }
    // The repositories work on Database(); whoever keeps one of them beyond the store's
    // life must not call it any more.
    const std::shared_ptr<Application::IAccountRepository>& AccountRepository() const { return FAccountRepository; }
    const std::shared_ptr<Application::IMailRepository>& MailRepository() const { return FMailRepository; }
    const std::shared_ptr<Application::ICategoryRepository>& CategoryRepository() const { return FCategoryRepository; }

private:
    std::unique_ptr<TVelmoraDatabase> FDatabase;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    std::shared_ptr<Application::ICategoryRepository> FCategoryRepository;
};

using TMailboxStoreAction = std::function<void(TVelmoraMailboxStore& AStore)>;

// The four routing caches: item id (exactly as asked for) to the id of the account
// whose store holds the item.
enum TMailboxRoutingCache : uint8_t {
    mrcFolder,
    mrcMessage,
    mrcAttachment,
    mrcOperation,
};

class TVelmoraMailboxStoreManager {
public:
    // The layout and the key store are not owned and must outlive the manager. Raises
    // EArgumentNilException "Mailbox store dependencies" when one of the four is missing.
    // AAllowCreate: missing store files may be created, and schemas are created or
    // migrated when a store opens.
    TVelmoraMailboxStoreManager(const TVelmoraStorageLayout* ALayout, TVelmoraDatabaseKeyStore* AKeys,
        std::shared_ptr<Application::IAccountRepository> AProfileAccounts,
        std::shared_ptr<Application::ICategoryRepository> AProfileCategories, bool AAllowCreate,
        TVelmoraWritePriority AWritePriority);
    // Closes every open store.
    ~TVelmoraMailboxStoreManager();
    TVelmoraMailboxStoreManager(const TVelmoraMailboxStoreManager&) = delete;
    TVelmoraMailboxStoreManager& operator=(const TVelmoraMailboxStoreManager&) = delete;

    // The profile's accounts in display order.
    std::vector<Domain::TMailAccount> Accounts();

    // The open store of an account, opened (or, with ACreate and creation allowed,
    // created) first. Raises "Invalid GUID: %s" for an id that is no GUID,
    // EInvalidOperation "Das Konto der Postfachdatei wurde nicht gefunden." for an
    // account the profile does not list or that has no settings, EInvalidOperation
    // "Die Postfachdatei fehlt: %s" when the file is missing and may not be created
    // here, and the errors of the key store and of opening the file. A new store
    // receives the profile's account row, settings and categories.
    TVelmoraMailboxStore& StoreForAccount(const Core::TEntityId& AAccountId, bool ACreate);
    // Creates or opens the account's store and saves the account, the settings and
    // every profile category into it.
    void EnsureStore(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings);

    // The store that holds the item: from the routing cache without a query, else the
    // first store in account order whose table has a row with that id (the hit is
    // cached). A miss opens every account's store on the way and caches nothing.
    bool TryStoreForFolder(const Core::TEntityId& AFolderId, TVelmoraMailboxStore*& AStore);
    bool TryStoreForMessage(const Core::TEntityId& AMessageId, TVelmoraMailboxStore*& AStore);
    bool TryStoreForAttachment(const Core::TEntityId& AAttachmentId, TVelmoraMailboxStore*& AStore);
    bool TryStoreForOperation(const Core::TEntityId& AOperationId, TVelmoraMailboxStore*& AStore);

    // True when the store of another account than AAccountId holds the item (then also
    // remembered): a write that names AAccountId for it would make a second copy in
    // AAccountId's file. An entry of the routing cache that names AAccountId itself is
    // trusted; otherwise every other existing store is asked, none is created.
    bool IsHeldByAnotherAccount(
        TMailboxRoutingCache ACache, const Core::TEntityId& AItemId, const Core::TEntityId& AAccountId);

    // Calls AAction with the store of every account in display order; the first error
    // ends the walk and propagates.
    void ForEachStore(const TMailboxStoreAction& AAction);

    // The account's attachment folder, created, with protection switched on under the
    // store's key (once per folder and manager).
    std::string AttachmentRoot(const Core::TEntityId& AAccountId);

    // Closes the account's store and moves its folder to
    // recovery/<account id>-<yyyymmdd-hhnnss, local time>; then empties the routing
    // caches. An existing folder of that name is never replaced: the move then fails
    // with EInOutError, as any other failed move does (the caches stay).
    void ArchiveStore(const Core::TEntityId& AAccountId);

    // Interrupts the statement that every open store is running. Safe from any thread.
    void AbortActiveCommands();

    // ---- Routing caches, also kept by the routed repositories
    void RememberItem(TMailboxRoutingCache ACache, const Core::TEntityId& AItemId, const Core::TEntityId& AAccountId);
    void ForgetItem(TMailboxRoutingCache ACache, const Core::TEntityId& AItemId);
    void ClearRoutingCaches();
    // The cached account of an item, or the empty text.
    Core::TEntityId CachedAccount(TMailboxRoutingCache ACache, const Core::TEntityId& AItemId) const;

    // The number of stores open now (for maintenance and diagnostics).
    size_t OpenStoreCount();

private:
    using TRoutingCache = std::unordered_map<Core::TEntityId, Core::TEntityId>;

    TVelmoraMailboxStore* FindOpenStore(const Core::TEntityId& ANormalizedId);
    bool TryStoreFor(TMailboxRoutingCache ACache, const char* ATable, const Core::TEntityId& AItemId,
        TVelmoraMailboxStore*& AStore);
    void CopyProfileIntoStore(TVelmoraMailboxStore& AStore, const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings);
    TRoutingCache& Cache(TMailboxRoutingCache ACache);
    const TRoutingCache& Cache(TMailboxRoutingCache ACache) const;

    const TVelmoraStorageLayout* FLayout;
    TVelmoraDatabaseKeyStore* FKeys;
    std::shared_ptr<Application::IAccountRepository> FProfileAccounts;
    std::shared_ptr<Application::ICategoryRepository> FProfileCategories;
    bool FAllowCreate;
    TVelmoraWritePriority FWritePriority;

    // Open stores by normalised account id; guarded by FStoresLock.
    std::map<Core::TEntityId, std::unique_ptr<TVelmoraMailboxStore>> FStores;
    std::mutex FStoresLock;

    TRoutingCache FFolderCache;
    TRoutingCache FMessageCache;
    TRoutingCache FAttachmentCache;
    TRoutingCache FOperationCache;

    // Attachment folders whose protection was switched on by this manager.
    std::set<std::string> FProtectedAttachmentRoots;
    std::mutex FAttachmentProtectionLock;
};

}
