#include "Infrastructure/Mailbox/MailboxStores.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <optional>
#include <filesystem>
#include <system_error>

namespace Velmora::Infrastructure {

namespace fs = std::filesystem;

namespace {

// One primary-key count in one store's table.
bool StoreHoldsItem(TVelmoraMailboxStore& AStore, const char* ATable, const Core::TEntityId& AItemId)
{
    auto query = AStore.Database().Connection().Prepare(
        std::string("SELECT COUNT(*) AS row_count FROM ") + ATable + " WHERE id = :id");
    query.BindText(":id", AItemId);
    return query.Step() && query.ColumnInteger("row_count") > 0;
}

void CreateFolderWithParents(const std::string& APath)
{
    if (int error = StorageFiles::CreatePrivateDirectories(APath); error != 0)
        throw EInOutError(Core::FormatMessage("Cannot create folder %s: %s", { APath, StorageFiles::SystemErrorText(error) }), error);
}


// The current local time as "yyyymmdd-hhnnss".
std::string LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

}

// ---- TVelmoraMailboxStore

TVelmoraMailboxStore::TVelmoraMailboxStore(const std::string& AFileName, const std::string& APassword,
    bool AInitialize, TVelmoraWritePriority AWritePriority)
    : FDatabase(std::make_unique<TVelmoraDatabase>())
{
    // Open closes the connection itself when it fails; the database object then goes
    // with this half-built store.
    FDatabase->Open(AFileName, AInitialize, AWritePriority, APassword);
    TSqliteConnection* connection = &FDatabase->Connection();
    FAccountRepository = TSqliteAccountRepository::Create(connection);
    FMailRepository = TSqliteMailRepository::Create(connection);
    FCategoryRepository = TSqliteAutomationRepository::Create(connection);
}

TVelmoraMailboxStore::~TVelmoraMailboxStore()
{
    FCategoryRepository.reset();
    FMailRepository.reset();
    FAccountRepository.reset();
    FDatabase.reset();
}

// ---- TVelmoraMailboxStoreManager

TVelmoraMailboxStoreManager::TVelmoraMailboxStoreManager(const TVelmoraStorageLayout* ALayout,
    TVelmoraDatabaseKeyStore* AKeys, std::shared_ptr<Application::IAccountRepository> AProfileAccounts,
    std::shared_ptr<Application::ICategoryRepository> AProfileCategories, bool AAllowCreate,
    TVelmoraWritePriority AWritePriority)
    : FLayout(ALayout)
    , FKeys(AKeys)
    , FProfileAccounts(std::move(AProfileAccounts))
    , FProfileCategories(std::move(AProfileCategories))
    , FAllowCreate(AAllowCreate)
    , FWritePriority(AWritePriority)
{
    if (!FLayout || !FKeys || !FProfileAccounts || !FProfileCategories)
        throw Core::EArgumentNilException("Mailbox store dependencies");
    // Decrypted view copies left by a process of this user that died go when the first
    // manager of this process starts, not only once this process decrypts something.
    static std::once_flag staleViewFolders;
    std::call_once(staleViewFolders, [] { RemoveStaleAttachmentViewFolders(); });
}

TVelmoraMailboxStoreManager::~TVelmoraMailboxStoreManager()
{
    // Taken out under the lock, closed outside it: an interruption from another thread
    // then never meets a store that is being closed.
    std::map<Core::TEntityId, std::unique_ptr<TVelmoraMailboxStore>> stores;
    {
        std::lock_guard guard(FStoresLock);
        stores.swap(FStores);
    }
    stores.clear();
}

std::vector<Domain::TMailAccount> TVelmoraMailboxStoreManager::Accounts()
{
    return FProfileAccounts->GetAccounts();
}

TVelmoraMailboxStore* TVelmoraMailboxStoreManager::FindOpenStore(const Core::TEntityId& ANormalizedId)
{
    std::lock_guard guard(FStoresLock);
    auto found = FStores.find(ANormalizedId);
    return found == FStores.end() ? nullptr : found->second.get();
}

TVelmoraMailboxStore& TVelmoraMailboxStoreManager::StoreForAccount(const Core::TEntityId& AAccountId, bool ACreate)
{
    // 1., 2.
    const Core::TEntityId id = Core::NormalizeEntityId(AAccountId);
    if (TVelmoraMailboxStore* open = FindOpenStore(id)) {
        AttachmentRoot(id);
        return *open;
    }

    // 3. The profile must list the account and hold its settings. Profile ids are
    //    canonical, so the normalised form finds an id given in another spelling.
    Domain::TMailAccount account;
    bool listed = false;
    for (const Domain::TMailAccount& candidate : FProfileAccounts->GetAccounts()) {
        if (candidate.Id == AAccountId || candidate.Id == id) {
            account = candidate;
            listed = true;
            break;
        }
    }
    Domain::TMailAccountSettings settings;
    if (!listed || !FProfileAccounts->TryGetSettings(account.Id, settings))
        throw Core::EInvalidOperation("Das Konto der Postfachdatei wurde nicht gefunden.");

    // 4.
    const std::string fileName = FLayout->StoreFile(id);
    bool existed = StorageFiles::PathExists(fileName);
    if (!existed && !(ACreate && FAllowCreate))
        throw Core::EInvalidOperation(Core::FormatMessage("Die Postfachdatei fehlt: %s", { fileName }));

    // A new file: its key is made and the file created under the data root lock, so
    // that another process starting on the same account at once cannot make a second
    // key. A file that process created meanwhile is opened with the key it stored.
    std::optional<TVelmoraDataRootLock> creation;
    if (!existed) {
        creation.emplace(*FLayout);
        existed = StorageFiles::PathExists(fileName);
    }

    // 5.
    CreateFolderWithParents(StorageFiles::ExtractFileDir(fileName));

    // 6. A key is made only for a file that does not exist yet; the key store refuses
    //    to make one while the file or its attachment marker is there.
    StorageFiles::TWipedText password(FKeys->StoreKey(id, !existed));

    // 7. A file that another context created since step 4 is opened, not replaced
    //    (TVelmoraDatabase::Open creates under a per-file lock and moves the new file
    //    into place with RENAME_NOREPLACE).
    auto store = std::make_unique<TVelmoraMailboxStore>(fileName, password.Text, FAllowCreate, FWritePriority);
    creation.reset();

    // 8.
    TVelmoraMailboxStore* result = store.get();
    {
        std::lock_guard guard(FStoresLock);
        FStores[id] = std::move(store);
    }

    // 9.
    AttachmentRoot(id);

    // 10. The saves are upserts, so a file that another context created meanwhile
    //     receives the same rows again without harm. A file that another context has
    //     just created may not hold the account yet (it copies the rows after the file
    //     is in place), so an existing file without the account row gets them as well:
    //     otherwise the first folder saved through this context fails its foreign key.
    Domain::TMailAccountSettings stored;
    if (!existed || !result->AccountRepository()->TryGetSettings(account.Id, stored))
        CopyProfileIntoStore(*result, account, settings);

    // 11.
    return *result;
}

void TVelmoraMailboxStoreManager::CopyProfileIntoStore(
    TVelmoraMailboxStore& AStore, const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings)
{
    AStore.AccountRepository()->SaveAccount(AAccount, ASettings);
    for (const Domain::TCategory& category : FProfileCategories->GetCategories())
        AStore.CategoryRepository()->SaveCategory(category);
}

void TVelmoraMailboxStoreManager::EnsureStore(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings)
{
    TVelmoraMailboxStore& store = StoreForAccount(AAccount.Id, true);
    CopyProfileIntoStore(store, AAccount, ASettings);
}

TVelmoraMailboxStoreManager::TRoutingCache& TVelmoraMailboxStoreManager::Cache(TMailboxRoutingCache ACache)
{
    switch (ACache) {
    case mrcFolder:
        return FFolderCache;
    case mrcMessage:
        return FMessageCache;
    case mrcAttachment:
        return FAttachmentCache;
    case mrcOperation:
    default:
        return FOperationCache;
    }
}

const TVelmoraMailboxStoreManager::TRoutingCache& TVelmoraMailboxStoreManager::Cache(TMailboxRoutingCache ACache) const
{
    return const_cast<TVelmoraMailboxStoreManager*>(this)->Cache(ACache);
}

bool TVelmoraMailboxStoreManager::TryStoreFor(
    TMailboxRoutingCache ACache, const char* ATable, const Core::TEntityId& AItemId, TVelmoraMailboxStore*& AStore)
{
    AStore = nullptr;
    TRoutingCache& cache = Cache(ACache);
    // 1. A cached entry is trusted without asking the store.
    if (auto found = cache.find(AItemId); found != cache.end()) {
        const Core::TEntityId account = found->second;
        AStore = &StoreForAccount(account, false);
        return true;
    }
    // 2. One primary-key count per store, in account order.
    for (const Domain::TMailAccount& account : Accounts()) {
        TVelmoraMailboxStore& store = StoreForAccount(account.Id, false);
        if (StoreHoldsItem(store, ATable, AItemId)) {
            cache[AItemId] = account.Id;
            AStore = &store;
            return true;
        }
    }
    // 3.
    return false;
}

bool TVelmoraMailboxStoreManager::IsHeldByAnotherAccount(
    TMailboxRoutingCache ACache, const Core::TEntityId& AItemId, const Core::TEntityId& AAccountId)
{
    if (AItemId.empty())
        return false;
    const Core::TEntityId own = Core::NormalizeEntityId(AAccountId);
    TRoutingCache& cache = Cache(ACache);
    if (auto found = cache.find(AItemId); found != cache.end() && Core::NormalizeEntityId(found->second) == own)
        return false;
    const char* table = ACache == mrcFolder ? "folders"
        : ACache == mrcMessage              ? "messages"
        : ACache == mrcAttachment           ? "attachments"
                                            : "mail_operations";
    for (const Domain::TMailAccount& account : Accounts()) {
        const Core::TEntityId id = Core::NormalizeEntityId(account.Id);
        // A store file that does not exist holds nothing.
        if (id == own || (!FindOpenStore(id) && !StorageFiles::PathExists(FLayout->StoreFile(id))))
            continue;
        if (StoreHoldsItem(StoreForAccount(id, false), table, AItemId)) {
            cache[AItemId] = account.Id;
            return true;
        }
    }
    return false;
}

bool TVelmoraMailboxStoreManager::TryStoreForFolder(const Core::TEntityId& AFolderId, TVelmoraMailboxStore*& AStore)
{
    return TryStoreFor(mrcFolder, "folders", AFolderId, AStore);
}

bool TVelmoraMailboxStoreManager::TryStoreForMessage(const Core::TEntityId& AMessageId, TVelmoraMailboxStore*& AStore)
{
    return TryStoreFor(mrcMessage, "messages", AMessageId, AStore);
}

bool TVelmoraMailboxStoreManager::TryStoreForAttachment(
    const Core::TEntityId& AAttachmentId, TVelmoraMailboxStore*& AStore)
{
    return TryStoreFor(mrcAttachment, "attachments", AAttachmentId, AStore);
}

bool TVelmoraMailboxStoreManager::TryStoreForOperation(
    const Core::TEntityId& AOperationId, TVelmoraMailboxStore*& AStore)
{
    return TryStoreFor(mrcOperation, "mail_operations", AOperationId, AStore);
}

void TVelmoraMailboxStoreManager::ForEachStore(const TMailboxStoreAction& AAction)
{
    for (const Domain::TMailAccount& account : Accounts())
        AAction(StoreForAccount(account.Id, false));
}

std::string TVelmoraMailboxStoreManager::AttachmentRoot(const Core::TEntityId& AAccountId)
{
    // 1.
    const std::string root = FLayout->AttachmentRoot(AAccountId);
    CreateFolderWithParents(root);
    // 2. Held through the first encryption pass, so that no file of the folder is read
    //    by this manager half protected.
    std::lock_guard guard(FAttachmentProtectionLock);
    if (!FProtectedAttachmentRoots.contains(root)) {
        StorageFiles::TWipedText key(FKeys->StoreKey(AAccountId, true));
        EnableAttachmentProtection(root, key.Text);
        FProtectedAttachmentRoots.insert(root);
    }
    // 3.
    return root;
}

void TVelmoraMailboxStoreManager::ArchiveStore(const Core::TEntityId& AAccountId)
{
    // 1. Taken out of the table under its lock, closed outside it.
    const Core::TEntityId id = Core::NormalizeEntityId(AAccountId);
    std::unique_ptr<TVelmoraMailboxStore> closing;
    {
        std::lock_guard guard(FStoresLock);
        if (auto found = FStores.find(id); found != FStores.end()) {
            closing = std::move(found->second);
            FStores.erase(found);
        }
    }
    closing.reset();

    // 2.
    const std::string folder = FLayout->AccountDirectory(id);
    if (!StorageFiles::DirectoryExists(folder))
        return;

    // 3., 4. Never over a recovery folder that is already there.
    const std::string recovery = StorageFiles::JoinPath(FLayout->RootDirectory(), MailboxRecoveryFolderName);
    CreateFolderWithParents(recovery);
    const std::string target = StorageFiles::JoinPath(recovery, id + "-" + LocalTimeStamp());
    if (int error = StorageFiles::MoveNoReplace(folder, target); error != 0)
        throw EInOutError(Core::FormatMessage("Cannot move folder %s to %s: %s",
                              { folder, target, StorageFiles::SystemErrorText(error) }),
            error);
    if (int error = StorageFiles::SyncDirectory(recovery); error != 0)
        throw EInOutError(Core::FormatMessage("Cannot move folder %s to %s: %s",
                              { folder, target, StorageFiles::SystemErrorText(error) }),
            error);

    // The folder is gone from its place; a store created again for the account gets a
    // fresh attachment folder, which must be protected again.
    {
        std::lock_guard guard(FAttachmentProtectionLock);
        FProtectedAttachmentRoots.erase(FLayout->AttachmentRoot(id));
    }

    // 5.
    ClearRoutingCaches();
}

void TVelmoraMailboxStoreManager::AbortActiveCommands()
{
    std::lock_guard guard(FStoresLock);
    for (auto& [id, store] : FStores) {
        if (store && store->Database().IsOpen())
            store->Database().AbortActiveWork();
    }
}

void TVelmoraMailboxStoreManager::RememberItem(
    TMailboxRoutingCache ACache, const Core::TEntityId& AItemId, const Core::TEntityId& AAccountId)
{
    if (AItemId.empty() || AAccountId.empty())
        return;
    Cache(ACache)[AItemId] = AAccountId;
}

void TVelmoraMailboxStoreManager::ForgetItem(TMailboxRoutingCache ACache, const Core::TEntityId& AItemId)
{
    Cache(ACache).erase(AItemId);
}

void TVelmoraMailboxStoreManager::ClearRoutingCaches()
{
    FFolderCache.clear();
    FMessageCache.clear();
    FAttachmentCache.clear();
    FOperationCache.clear();
}

Core::TEntityId TVelmoraMailboxStoreManager::CachedAccount(
    TMailboxRoutingCache ACache, const Core::TEntityId& AItemId) const
{
    const TRoutingCache& cache = Cache(ACache);
    auto found = cache.find(AItemId);
    return found == cache.end() ? Core::TEntityId() : found->second;
}

size_t TVelmoraMailboxStoreManager::OpenStoreCount()
{
    std::lock_guard guard(FStoresLock);
    return FStores.size();
}

}
