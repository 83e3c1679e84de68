/*
 * Checks the store manager that gives each account an encrypted file of its own beside the shared
 * profile. Most tests add an account to a temporary profile, ask the manager for its store, which
 * opens or creates the file, and then look at the disk, the key vault or the routing caches. The
 * concurrency tests build a separate context per thread or process, because the rules for creating
 * files and keys must hold between contexts that share nothing but the disk and the vault. The
 * last tests cover file permissions and leftover view folders.
 */
#include "Infrastructure/Mailbox/MailboxStores.h"

#include "MailboxTestProfile.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Store/Sqlite.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::MailboxTesting;

namespace fs = std::filesystem;

namespace {

// Returns the text of an exception of type E. Any other exception type passes through and fails
// the test, and a call that raises nothing gives a marker that differs from the messages expected
// here.
template <typename E, typename F>
std::string MessageOf(F&& AAction)
{
    try {
        AAction();
    } catch (const E& error) {
        return error.what();
    }
    return "<nothing raised>";
}

// A missing file counts as not holding the text, so callers can ask about journal files that may
// not exist.
bool FileHolds(const std::string& APath, const std::string& AText)
{
    if (!fs::exists(APath))
        return false;
    return StorageTesting::ReadFile(APath).find(AText) != std::string::npos;
}

// The profile's account repository, counting the calls that reach it.
class TCountingAccounts : public Application::IAccountRepository {
public:
    // Shares ownership of the wrapped repository, so it can stand in wherever the manager expects
    // the real one.
    explicit TCountingAccounts(std::shared_ptr<Application::IAccountRepository> AInner)
        : Inner(std::move(AInner))
    {
    }
    std::vector<Domain::TMailAccount> GetAccounts() override
    {
        ++Calls;
        return Inner->GetAccounts();
    }
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override
    {
        ++Calls;
        return Inner->TryGetSettings(AAccountId, ASettings);
    }
    void SaveAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override
    {
        ++Calls;
        Inner->SaveAccount(AAccount, ASettings);
    }
    // This and the three methods that follow pass the call on without counting it; the counter
    // covers the reads and SaveAccount.
    void EnsureStandardFolders(const Core::TEntityId& AAccountId) override { Inner->EnsureStandardFolders(AAccountId); }
    void EnsureDefaultCalendar(const Core::TEntityId& AAccountId) override { Inner->EnsureDefaultCalendar(AAccountId); }
    void DeleteAccount(const Core::TEntityId& AAccountId) override { Inner->DeleteAccount(AAccountId); }
    bool MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset) override
    {
        return Inner->MoveAccount(AAccountId, AOffset);
    }

    std::shared_ptr<Application::IAccountRepository> Inner;
    // Compared before and after an action, so the absolute number does not matter.
    int Calls = 0;
};

// Each test has a profile of its own in a temporary place, and so starts without any store.
class MailboxStoreManagerTest : public ::testing::Test {
protected:
    TMailboxTestProfile P;
};

}

TEST_F(MailboxStoreManagerTest, RequiresItsDependencies)
{
    auto& c = P.Context();
    // Builds a manager from the given parts and returns the text of the refusal. Each call below
    // leaves out one part, which shows that none of the four is optional.
    auto make = [&](const TVelmoraStorageLayout* layout, TVelmoraDatabaseKeyStore* keys,
                    std::shared_ptr<Application::IAccountRepository> accounts,
                    std::shared_ptr<Application::ICategoryRepository> categories) {
        return MessageOf<Core::EArgumentNilException>([&] {
            TVelmoraMailboxStoreManager manager(layout, keys, accounts, categories, true, vwpInteractive);
        });
    };
    EXPECT_EQ(make(nullptr, &P.Keys, c.ProfileAccounts, c.ProfileAutomation), "Mailbox store dependencies");
    EXPECT_EQ(make(&P.Layout, nullptr, c.ProfileAccounts, c.ProfileAutomation), "Mailbox store dependencies");
    EXPECT_EQ(make(&P.Layout, &P.Keys, nullptr, c.ProfileAutomation), "Mailbox store dependencies");
    EXPECT_EQ(make(&P.Layout, &P.Keys, c.ProfileAccounts, nullptr), "Mailbox store dependencies");
}

TEST_F(MailboxStoreManagerTest, TwoAccountsGetTwoEncryptedStoresCreatedOnDemand)
{
    auto& c = P.Context();
    // Saved before either store exists, so a store can have it only if creation copies the
    // profile's categories.
    Domain::TCategory category { Core::NewEntityId(), "Ärger", 0xFFFF0000u, "" };
    c.ProfileAutomation->SaveCategory(category);
    // Enters the account in the profile alone; the two checks below confirm that this makes no
    // file yet.
    const auto a = P.AddProfileAccount("alpha");
    const auto b = P.AddProfileAccount("beta");
    EXPECT_FALSE(fs::exists(P.Layout.StoreFile(a)));
    EXPECT_FALSE(fs::exists(P.Layout.StoreFile(b)));

    TVelmoraMailboxStore& storeA = c.Stores->StoreForAccount(a, true);
    EXPECT_TRUE(fs::exists(P.Layout.StoreFile(a)));
    EXPECT_TRUE(fs::is_directory(P.Layout.AttachmentRoot(a)));
    EXPECT_FALSE(fs::exists(P.Layout.StoreFile(b))) << "only the account asked for gets a file";
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(P.Layout.StoreFile(a)));

    // The new store holds its account row, the settings and every profile category.
    auto accounts = storeA.AccountRepository()->GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].Id, a);
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(storeA.AccountRepository()->TryGetSettings(a, settings));
    EXPECT_EQ(settings.IncomingHost, "imap.example.com");
    const auto profileCategories = c.ProfileAutomation->GetCategories();
    // First confirms that the new category is in the profile's list. The comparison after it would
    // also hold if both lists lacked it.
    ASSERT_TRUE(std::find(profileCategories.begin(), profileCategories.end(), category) != profileCategories.end());
    EXPECT_EQ(storeA.CategoryRepository()->GetCategories(), profileCategories);

    // The second call gives the same object; a second account gets a file of its own
    // under its own key.
    EXPECT_EQ(&c.Stores->StoreForAccount(a, true), &storeA);
    TVelmoraMailboxStore& storeB = c.Stores->StoreForAccount(b, true);
    EXPECT_NE(&storeA, &storeB);
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(P.Layout.StoreFile(b)));
    EXPECT_NE(P.Keys.StoreKey(a, false), P.Keys.StoreKey(b, false));
    EXPECT_EQ(c.Stores->OpenStoreCount(), 2u);

    // Mail saved through the routed repository lands in its account's file, and no
    // plaintext of it is on disk.
    const std::string marker = "Unverwechselbarer Betreff 4711";
    // The account was entered in the profile only, so the test makes the inbox that the message
    // needs.
    const auto inboxA = Core::NewEntityId();
    c.Mail->SaveFolder(Domain::TMailFolder { inboxA, a, "", "Posteingang", Domain::mfkInbox, "INBOX", "", 0, 0 });
    P.AddMessage(a, inboxA, marker);
    EXPECT_EQ(P.StoreCount(a, "SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(P.StoreCount(b, "SELECT COUNT(*) FROM messages"), 0);
    // Recent changes may still be in the write-ahead log or the journal and not in the main file,
    // so these are searched for plaintext as well.
    for (const char* suffix : { "", "-wal", "-journal" })
        EXPECT_FALSE(FileHolds(P.Layout.StoreFile(a) + suffix, marker)) << suffix;
}

TEST_F(MailboxStoreManagerTest, OpenStoresAreAnsweredWithoutTheProfile)
{
    auto& c = P.Context();
    const auto a = P.AddProfileAccount("alpha");
    // Goes to a manager of its own, so calls that the context's manager makes to the profile are
    // not counted.
    auto counting = std::make_shared<TCountingAccounts>(c.ProfileAccounts);
    TVelmoraMailboxStoreManager manager(&P.Layout, &P.Keys, counting, c.ProfileAutomation, true, vwpInteractive);
    TVelmoraMailboxStore& store = manager.StoreForAccount(a, true);
    // Opening may read the profile and the key, so the counts are taken afterwards. From here on
    // they must stand still.
    const int callsAfterOpening = counting->Calls;
    const int readsAfterOpening = P.Vault->ReadCount;
    EXPECT_EQ(&manager.StoreForAccount(a, true), &store);
    // The second argument makes no difference once the store is open.
    EXPECT_EQ(&manager.StoreForAccount(a, false), &store);
    EXPECT_EQ(counting->Calls, callsAfterOpening);
    EXPECT_EQ(P.Vault->ReadCount, readsAfterOpening) << "the key is read once per store and manager";
}

TEST_F(MailboxStoreManagerTest, WithoutCreationNoFileIsEverMade)
{
    const auto a = P.AddProfileAccount("alpha");
    // The last argument forbids this context to create store files.
    TMailboxContext readOnly(P.Layout, P.Keys, false);
    const std::string expected = "Die Postfachdatei fehlt: " + P.Layout.StoreFile(a);
    // The call itself asks for creation and is refused all the same: the setting of the manager
    // outranks the argument.
    EXPECT_EQ(MessageOf<Core::EInvalidOperation>([&] { readOnly.Stores->StoreForAccount(a, true); }), expected);
    EXPECT_EQ(MessageOf<Core::EInvalidOperation>([&] { readOnly.Stores->StoreForAccount(a, false); }), expected);
    EXPECT_FALSE(fs::exists(P.Layout.StoreFile(a)));
    // Routed creation paths refuse the same way.
    EXPECT_EQ(MessageOf<Core::EInvalidOperation>([&] { readOnly.Accounts->EnsureStandardFolders(a); }), expected);
    EXPECT_FALSE(fs::exists(P.Layout.StoreFile(a)));
    // A key made for a store that is then refused would stay behind in the vault without a file,
    // so the number of secrets is checked too.
    EXPECT_TRUE(P.Vault->Secrets.size() == 1u) << "only the profile key: no store key was made";
}

TEST_F(MailboxStoreManagerTest, UnknownAndMalformedAccounts)
{
    auto& c = P.Context();
    const auto unknown = Core::NewEntityId();
    EXPECT_EQ(MessageOf<Core::EInvalidOperation>([&] { c.Stores->StoreForAccount(unknown, true); }),
        "Das Konto der Postfachdatei wurde nicht gefunden.");
    // The refused request must not leave an empty folder behind.
    EXPECT_FALSE(fs::exists(P.Layout.AccountDirectory(unknown)));
    // A malformed id is refused with another exception type than an unknown one, so callers can
    // tell the two apart.
    EXPECT_EQ(MessageOf<Core::EConvertError>([&] { c.Stores->StoreForAccount("not-a-guid", true); }),
        "Invalid GUID: not-a-guid");
}

TEST_F(MailboxStoreManagerTest, OtherSpellingsOfAnIdFindTheSameStore)
{
    auto& c = P.Context();
    const auto a = P.AddProfileAccount("alpha");
    TVelmoraMailboxStore& store = c.Stores->StoreForAccount(a, true);
    std::string upper = a;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char may have.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(&c.Stores->StoreForAccount(upper, false), &store);
    // Braces are another common way to write a GUID. Were the text used as it comes, each spelling
    // would get a store object of its own for the same account.
    EXPECT_EQ(&c.Stores->StoreForAccount("{" + a + "}", false), &store);
    EXPECT_EQ(c.Stores->OpenStoreCount(), 1u);
}

TEST_F(MailboxStoreManagerTest, LookupsCacheHitsButNotMisses)
{
    auto& c = P.Context();
    const auto a = P.AddAccount("alpha");
    const auto b = P.AddAccount("beta");
    const auto inboxB = P.FolderOfKind(b, Domain::mfkInbox);
    // Setting up the accounts may have filled the caches, so the lookups below start from empty
    // ones.
    c.Stores->ClearRoutingCaches();

    // A miss caches nothing: the message saved afterwards, straight into the store, is
    // found by the next lookup.
    const Domain::TMailMessage message = P.NewMessage(b, inboxB);
    TVelmoraMailboxStore* found = nullptr;
    // Nothing has been saved under this id yet: the lookup reports a miss and leaves the pointer
    // null.
    EXPECT_FALSE(c.Stores->TryStoreForMessage(message.Id, found));
    EXPECT_EQ(found, nullptr);
    // Saved through the store's own repository and not the routed one, so the routing cache does
    // not learn of the message here.
    c.Stores->StoreForAccount(b, false).MailRepository()->SaveMessage(message);
    ASSERT_TRUE(c.Stores->TryStoreForMessage(message.Id, found));
    EXPECT_EQ(found, &c.Stores->StoreForAccount(b, false));
    EXPECT_EQ(c.Stores->CachedAccount(mrcMessage, message.Id), b);

    // A hit is trusted afterwards without asking the store again.
    ASSERT_TRUE(c.Stores->TryStoreForFolder(inboxB, found));
    // With foreign keys enforced, the delete could be refused or take dependent rows along. Once
    // the row is gone, just the cache can still answer for this folder.
    c.Stores->StoreForAccount(b, false).Database().Connection().Execute("PRAGMA foreign_keys=OFF");
    c.Stores->StoreForAccount(b, false).Database().Connection().Execute("DELETE FROM folders WHERE id = '" + inboxB + "'");
    TVelmoraMailboxStore* again = nullptr;
    ASSERT_TRUE(c.Stores->TryStoreForFolder(inboxB, again));
    EXPECT_EQ(again, found);
    EXPECT_NE(c.Stores->CachedAccount(mrcFolder, inboxB), a);
}

TEST_F(MailboxStoreManagerTest, ForEachStoreWalksAccountsInDisplayOrder)
{
    auto& c = P.Context();
    const auto a = P.AddAccount("alpha");
    const auto b = P.AddAccount("beta");
    // Moves beta one place up. Walking in the order of creation would then give the wrong
    // sequence.
    ASSERT_TRUE(c.Accounts->MoveAccount(b, -1));
    std::vector<Core::TEntityId> seen;
    // Each store holds the row of its own account alone, so the first id tells which store was
    // visited.
    c.Stores->ForEachStore([&](TVelmoraMailboxStore& AStore) {
        seen.push_back(AStore.AccountRepository()->GetAccounts().at(0).Id);
    });
    EXPECT_EQ(seen, (std::vector<Core::TEntityId> { b, a }));
}

TEST_F(MailboxStoreManagerTest, AttachmentRootIsProtectedUnderTheStoreKey)
{
    auto& c = P.Context();
    const auto a = P.AddProfileAccount("alpha");
    // A plain file lying in the folder before the store is first used gets encrypted.
    const std::string root = P.Layout.AttachmentRoot(a);
    StorageTesting::WriteFile(root + "/old.txt", "plain attachment text");
    // Opening the store is what protects the folder; nothing else touches the old file between
    // writing it and the checks.
    c.Stores->StoreForAccount(a, true);
    EXPECT_EQ(c.Stores->AttachmentRoot(a), root);
    EXPECT_TRUE(IsAttachmentEnvelope(root + "/old.txt"));
    EXPECT_TRUE(fs::exists(root + "/" + std::string(AttachmentProtectionMarkerFileName)));
    // Reading through the attachment functions gives the original bytes back, so the file was
    // converted and not damaged.
    const auto bytes = ReadAttachmentBytes(root + "/old.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain attachment text");
}

TEST_F(MailboxStoreManagerTest, ArchiveStoreMovesTheFolderIntoRecovery)
{
    auto& c = P.Context();
    const auto a = P.AddAccount("alpha");
    const auto inbox = P.FolderOfKind(a, Domain::mfkInbox);
    P.AddMessage(a, inbox);
    // Shows that the cache knows the folder before archiving; otherwise the empty answer
    // afterwards would prove nothing.
    ASSERT_NE(c.Stores->CachedAccount(mrcFolder, inbox), "");

    c.Stores->ArchiveStore(a);
    // The store is closed as well as moved, so no open connection goes on writing to the archived
    // file.
    EXPECT_EQ(c.Stores->OpenStoreCount(), 0u);
    EXPECT_FALSE(fs::exists(P.Layout.AccountDirectory(a)));
    // A remaining entry would send later calls to an account whose store is gone.
    EXPECT_EQ(c.Stores->CachedAccount(mrcFolder, inbox), "");
    EXPECT_EQ(c.Stores->CachedAccount(mrcMessage, inbox), "");

    std::vector<fs::path> recovered;
    for (const auto& entry : fs::directory_iterator(P.Layout.RootDirectory() + "/recovery"))
        recovered.push_back(entry.path());
    ASSERT_EQ(recovered.size(), 1u);
    // The name is the account id followed by local date and time, as in "-20240501-093000". An id
    // of hex digits and hyphens needs no escaping in the pattern.
    const std::regex name("^" + a + "-[0-9]{8}-[0-9]{6}$");
    EXPECT_TRUE(std::regex_match(recovered[0].filename().string(), name)) << recovered[0];
    // The folder moves as a whole, with the store file and the attachments together.
    EXPECT_TRUE(fs::exists(recovered[0] / "store.vms"));
    EXPECT_TRUE(fs::is_directory(recovered[0] / "attachments"));

    // Without a folder there is nothing to move; the call only closes the store.
    const auto b = P.AddProfileAccount("beta");
    EXPECT_NO_THROW(c.Stores->ArchiveStore(b));
    EXPECT_EQ(fs::directory_iterator(P.Layout.RootDirectory() + "/recovery") != fs::directory_iterator(), true);
}

TEST_F(MailboxStoreManagerTest, ArchiveNeverReplacesAnExistingRecoveryFolder)
{
    auto& c = P.Context();
    const auto a = P.AddAccount("alpha");
    // A recovery folder for every name the next seconds can give.
    const std::string recovery = P.Layout.RootDirectory() + "/recovery";
    const auto now = std::time(nullptr);
    // Takes the names from one second before now to three seconds after, so the archive call meets
    // an existing folder even if the clock moves on in between.
    for (int i = -1; i <= 3; ++i) {
        const std::time_t t = now + i;
        std::tm local {};
        ::localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        StorageTesting::WriteFile(recovery + "/" + a + "-" + stamp + "/keep.txt", "earlier");
    }
    // A clash is an error. Moving into the existing folder or replacing it would lose what was
    // rescued earlier.
    EXPECT_THROW(c.Stores->ArchiveStore(a), EInOutError);
    EXPECT_TRUE(fs::exists(P.Layout.StoreFile(a))) << "the store stays where it was";
    for (const auto& entry : fs::directory_iterator(recovery))
        EXPECT_EQ(StorageTesting::ReadFile((entry.path() / "keep.txt").string()), "earlier");
}

// A store file that another context creates between this manager's look at the disk
// and its creation of the file is opened, never replaced.
TEST_F(MailboxStoreManagerTest, StoreFileThatAppearsMeanwhileIsKept)
{
    auto& c = P.Context();
    const auto a = P.AddProfileAccount("alpha");
    const std::string storeFile = P.Layout.StoreFile(a);
    const std::string storeKeyName = P.Layout.StoreCredentialKey(a);
    const auto otherFolder = Core::NewEntityId();
    // The hook runs while the manager reads the store key, which is after its look at the disk and
    // before it makes the file. That is exactly the gap in which another context can get ahead.
    P.Vault->BeforeRead = [&](const std::string& AKey) {
        ASSERT_EQ(AKey, storeKeyName);
        ASSERT_FALSE(fs::exists(storeFile));
        // The other context: it makes the key and the file, and stores a folder there.
        const std::string key = TVelmoraDatabaseKeyStore::GenerateDatabaseKey();
        // Put into the vault directly, so the read that is under way finds this key. The manager
        // then has to use it and not make one of its own, or it could not open the other file.
        P.Vault->Secrets[AKey] = key;
        TVelmoraDatabase other;
        other.Open(storeFile, true, vwpInteractive, key);
        const auto account = c.ProfileAccounts->GetAccounts().at(0);
        Domain::TMailAccountSettings settings;
        ASSERT_TRUE(c.ProfileAccounts->TryGetSettings(a, settings));
        TSqliteAccountRepository(&other.Connection()).SaveAccount(account, settings);
        // This folder is the trace of the other context: it can be found later only if the file
        // was kept.
        TSqliteMailRepository(&other.Connection())
            .SaveFolder(Domain::TMailFolder { otherFolder, a, "", "Theirs", Domain::mfkCustom, "X", "", 0, 0 });
    };
    // Triggers the hook above, and must then open the file that has appeared.
    TVelmoraMailboxStore& store = c.Stores->StoreForAccount(a, true);
    EXPECT_EQ(store.Database().Connection().QueryInteger("SELECT COUNT(*) FROM folders WHERE id = '" + otherFolder + "'"), 1)
        << "the file of the other context survived";
    // One folder in all, so the manager added none of its own to the existing file.
    EXPECT_EQ(store.MailRepository()->GetFolders(a).size(), 1u);
    // No half-made file may stay beside the store after the manager has given way.
    EXPECT_FALSE(fs::exists(storeFile + ".creating"));
}

// Two contexts on two threads open the same new account's store at once: one file, one
// key, and what each wrote is in it.
TEST_F(MailboxStoreManagerTest, ConcurrentCreationMakesOneFile)
{
    const auto a = P.AddProfileAccount("alpha");
    // The fixture's own context is closed, so the threads meet a profile that nobody else has
    // open.
    P.DropContext();
    constexpr int Contexts = 4;
    // Sized before the threads start. Each thread writes to its own element and the vector never
    // moves, so no lock is needed.
    std::vector<Core::TEntityId> folders(Contexts);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    std::vector<std::string> errors(Contexts);
    for (int i = 0; i < Contexts; ++i) {
        folders[i] = Core::NewEntityId();
        threads.emplace_back([&, i] {
            try {
                TMailboxContext context(P.Layout, P.Keys);
                // Each thread waits until all four contexts exist. Without this meeting point the
                // first could finish the file before the others begin.
                ++ready;
                while (ready.load() < Contexts)
                    std::this_thread::yield();
                // Saving the folder is the first use of the store, so this call creates or opens
                // the file.
                context.Mail->SaveFolder(
                    Domain::TMailFolder { folders[i], a, "", "F" + std::to_string(i), Domain::mfkCustom, "", "", 0, 0 });
            } catch (const std::exception& error) {
                // Errors are collected and checked on the main thread after joining; an exception
                // leaving a thread would end the whole test program.
                errors[i] = error.what();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (const auto& error : errors)
        EXPECT_EQ(error, "");
    // A fresh context reads from disk, so folders that lived just in the memory of one thread
    // would be missed here.
    TMailboxContext check(P.Layout, P.Keys);
    const auto stored = check.Mail->GetFolders(a);
    for (const auto& id : folders)
        EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const Domain::TMailFolder& f) { return f.Id == id; }))
            << id;
}

TEST_F(MailboxStoreManagerTest, AbortActiveCommandsFromAnotherThread)
{
    const auto a = P.AddAccount("alpha");
    P.DropContext();
    // Without an open store there is nothing to interrupt.
    {
        TMailboxContext idle(P.Layout, P.Keys);
        EXPECT_NO_THROW(idle.Stores->AbortActiveCommands());
    }

    // Stays null until the worker has opened its store, so the main thread never calls a manager
    // that is still being built.
    std::atomic<TVelmoraMailboxStoreManager*> manager { nullptr };
    std::atomic<bool> release { false };
    // Carries the outcome to the main thread, which can wait on it for short periods and ask for
    // the abort in between.
    std::promise<std::string> outcome;
    auto result = outcome.get_future();
    std::thread worker([&] {
        TMailboxContext context(P.Layout, P.Keys);
        TVelmoraMailboxStore& store = context.Stores->StoreForAccount(a, false);
        manager = context.Stores.get();
        try {
            // Runs for minutes unless interrupted.
            store.Database().Connection().QueryInteger(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000000000) "
                "SELECT COUNT(*) FROM n");
            outcome.set_value("finished");
        } catch (const ESqliteError& error) {
            // SQLite reports a stopped statement with its own result code, which sets an abort
            // apart from other errors.
            outcome.set_value(error.ResultCode() == SQLITE_INTERRUPT ? "interrupted" : error.what());
        }
        // The context lives until the other thread has stopped asking it to abort.
        while (!release)
            std::this_thread::yield();
    });
    // The statement may not have begun yet: ask again until the worker is done.
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (TVelmoraMailboxStoreManager* m = manager.load())
            m->AbortActiveCommands();
    }
    // Set once the outcome is in and no further abort will be sent. The worker may now destroy its
    // context and the manager in it.
    release = true;
    worker.join();
    EXPECT_EQ(result.get(), "interrupted");
}

namespace {

// A vault that several processes share, as the Secret Service is: one file per secret
// in a folder. A read takes a while, as a round trip over D-Bus does.
class TSharedFolderVault : public Application::ICredentialVault {
public:
    explicit TSharedFolderVault(std::string AFolder)
        : FFolder(std::move(AFolder))
    {
        fs::create_directories(FFolder);
    }
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        // The delay widens the gap between looking for a secret and storing one, so two processes
        // that both find nothing are likely to overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::ifstream in(FileOf(AKey), std::ios::binary);
        // No file means no secret; the output string is left as it was.
        if (!in)
            return false;
        ASecret.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override
    {
        // Replaces an earlier value completely. The temporary stream is closed at the end of the
        // statement, so the file is written when the method returns.
        std::ofstream(FileOf(AKey), std::ios::binary | std::ios::trunc) << ASecret;
    }
    void DeleteSecret(const std::string& AKey) override { fs::remove(FileOf(AKey)); }

private:
    // Hashing turns any key into a plain file name, whatever characters it contains, and gives the
    // same name in each process.
    std::string FileOf(const std::string& AKey) const { return FFolder + "/" + StorageFiles::Sha256Hex(AKey); }
    std::string FFolder;
};

// Forks `count` processes that wait for one signal, run `work` at the same moment and
// exit 0 on success; returns how many succeeded.
int RunAtOnceInProcesses(int count, const std::function<void()>& work)
{
    // The pipe serves as the starting signal: the children block on reading it until the parent
    // has forked them all.
    int start[2];
    // -1 can never equal the number of processes expected, so a failed pipe fails the test that
    // called.
    if (pipe(start) != 0)
        return -1;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            close(start[1]);
            char go = 0;
            // Returns nothing if the pipe closes without a signal, for example when the parent has
            // ended. The child then leaves with 3 and does not run the work.
            if (read(start[0], &go, 1) != 1)
                _exit(3);
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "process %d: %s\n", i, e.what());
                // _exit skips destructors and exit handlers. With a normal return or exit the
                // child would go on in a copy of the test program and clean up folders that belong
                // to the parent.
                _exit(1);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(start[0]);
    // One byte for each child, since each takes exactly one out of the pipe.
    const std::string go(static_cast<size_t>(count), 'g');
    [[maybe_unused]] auto written = write(start[1], go.data(), go.size());
    close(start[1]);
    int succeeded = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child that was ended by a signal has no exit code and counts as failed.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++succeeded;
    }
    return succeeded;
}

}

// Two processes start on one new profile and open one new account store at the same
// moment: one key each is stored, and both files open with it afterwards.
TEST(MailboxFirstStart, TwoProcessesOnANewProfileMakeOneKeyPerFile)
{
    // A race need not show at the first attempt, so there are three, each in a new folder with a
    // new vault and account.
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TStorageTempFolder temp;
        const std::string root = temp / "root";
        const std::string vaultFolder = temp / "vault";
        const Domain::TMailAccount account = TMailboxTestProfile::NewAccount("first");
        // The profile with the account exists; its store does not.
        {
            TVelmoraStorageLayout layout(root + "/profile.vmp");
            TVelmoraDatabaseKeyStore keys(&layout, std::make_shared<TSharedFolderVault>(vaultFolder));
            // Closed at the end of this block and so before the fork: an SQLite connection must
            // not be carried into a child process.
            TVelmoraDatabase profile;
            keys.OpenProfileDatabase(profile, vwpInteractive);
            TSqliteAccountRepository::Create(&profile.Connection())->SaveAccount(account, TMailboxTestProfile::SettingsFor(account));
        }
        const std::string secondRoot = temp / "second-root";
        // The work builds its layouts, vaults and databases inside the child. The processes
        // therefore share files but no objects, as two separately started programs would.
        const int succeeded = RunAtOnceInProcesses(2, [&] {
            // A new profile in a second root, and the new store of the first one's account.
            TVelmoraStorageLayout fresh(secondRoot + "/profile.vmp");
            TVelmoraDatabaseKeyStore freshKeys(&fresh, std::make_shared<TSharedFolderVault>(vaultFolder));
            TVelmoraDatabase freshProfile;
            freshKeys.OpenProfileDatabase(freshProfile, vwpInteractive);
            // The query makes SQLite really read the file, so a key that does not fit would come
            // to light here.
            freshProfile.Connection().QueryInteger("SELECT count(*) FROM sqlite_master");

            TVelmoraStorageLayout layout(root + "/profile.vmp");
            TVelmoraDatabaseKeyStore keys(&layout, std::make_shared<TSharedFolderVault>(vaultFolder));
            TMailboxContext context(layout, keys);
            context.Stores->StoreForAccount(account.Id, true).Database().Connection().QueryInteger("SELECT count(*) FROM folders");
        });
        EXPECT_EQ(succeeded, 2);
        for (const std::string& profileFile : {secondRoot + "/profile.vmp", root + "/profile.vmp"}) {
            TVelmoraStorageLayout layout(profileFile);
            TVelmoraDatabaseKeyStore keys(&layout, std::make_shared<TSharedFolderVault>(vaultFolder));
            TVelmoraDatabase profile;
            // Opens the file with the key that is in the vault in the end. Had both processes made
            // a key, the file could be encrypted under the one that was overwritten.
            ASSERT_NO_THROW(profile.Open(profileFile, false, vwpInteractive, keys.ProfileKey(false))) << profileFile;
            // Walks through the whole database, so damage from two processes creating it at once
            // would be found even where no query reads.
            EXPECT_EQ(profile.Connection().QueryText("PRAGMA integrity_check"), "ok");
        }
        TVelmoraStorageLayout layout(root + "/profile.vmp");
        TVelmoraDatabaseKeyStore keys(&layout, std::make_shared<TSharedFolderVault>(vaultFolder));
        TVelmoraDatabase store;
        // The same check for the account store, whose key is separate from that of the profile.
        ASSERT_NO_THROW(store.Open(layout.StoreFile(account.Id), false, vwpInteractive, keys.StoreKey(account.Id, false)));
        EXPECT_EQ(store.Connection().QueryText("PRAGMA integrity_check"), "ok");
    }
}

// Every folder of the data root is the owner's alone (0700), every file too (0600):
// attachment names come from mail.
TEST(MailboxDataRoot, FoldersAre0700AndFiles0600)
{
    // With this mask new folders would normally get 0755 and new files 0644. The stricter modes
    // thus have to come from the code under test and not from the user's settings.
    const mode_t previous = ::umask(022);
    {
        TMailboxTestProfile p;
        const Core::TEntityId account = p.AddAccount("perms");
        const std::string root = p.Context().Stores->AttachmentRoot(account);
        // The folder "sub" does not exist yet, so folders made on the way to an attachment are
        // covered too.
        WriteAttachmentBytes(root + "/sub/Invoice for Anna.pdf", std::vector<uint8_t>{1, 2, 3}, false);
        p.AddMessage(account, p.FolderOfKind(account, Domain::mfkInbox));
        std::vector<std::string> wrong;
        const std::string dataRoot = p.Layout.RootDirectory();
        struct stat info {};
        // The recursive walk below does not return its starting folder, so the root is checked
        // separately.
        ASSERT_EQ(::stat(dataRoot.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dataRoot;
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dataRoot)) {
            // lstat looks at the entry itself; stat would follow a symbolic link and report the
            // mode of its target.
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            const mode_t expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
            // Mismatches are collected, so one run names them all. The mode is printed in decimal:
            // 0644 appears as 420.
            if ((info.st_mode & 0777) != expected)
                wrong.push_back(entry.path().string() + " " + std::to_string(info.st_mode & 0777));
            files += S_ISREG(info.st_mode) ? 1 : 0;
        }
        EXPECT_EQ(wrong, std::vector<std::string>{});
        // Guards against a walk over an almost empty folder, which would find nothing wrong
        // either.
        EXPECT_GE(files, 4u);
    }
    ::umask(previous);
}

// A view folder left in memory by a process that died goes when the first store manager
// of the next process starts, before that process decrypts anything.
TEST(MailboxStoreManagerDeathTest, StaleViewFoldersGoWhenTheFirstManagerStarts)
{
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    // In this style the child process starts the test program anew and runs this test from the
    // top, so the code up to EXPECT_EXIT is executed twice.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child finds the folder through the environment.
    std::string stale;
    // Set only in the child. Without it the child would make a second folder named after its own
    // process id and check that one.
    if (const char* given = std::getenv("VELMORA_TEST_STALE_VIEW")) {
        stale = given;
    } else {
        // The process id keeps test runs apart that use the same machine at the same time.
        stale = "/dev/shm/velmora-attachment-view-STALE-" + std::to_string(::getpid());
        fs::create_directories(stale);
        fs::permissions(stale, fs::perms::owner_all, fs::perm_options::replace);
        // The lock file exists but no process holds a lock on it, as after a process that died.
        std::ofstream(stale + "/.lock") << "";
        std::ofstream(stale + "/plain.pdf") << "decrypted";
        ::setenv("VELMORA_TEST_STALE_VIEW", stale.c_str(), 1);
    }
    // In the child, Context() sets up the first store manager of that process. The exit code is 0
    // only if the folder has gone by then, which needs no account and no opened store.
    EXPECT_EXIT(
        {
            TMailboxTestProfile profile;
            profile.Context();
            std::exit(fs::exists(stale) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    ::unsetenv("VELMORA_TEST_STALE_VIEW");
    // Looks again from the parent process, after the child has ended.
    EXPECT_FALSE(fs::exists(stale));
    // Does nothing if the test passed; after a failure it clears the shared memory of the
    // leftover.
    fs::remove_all(stale);
}
