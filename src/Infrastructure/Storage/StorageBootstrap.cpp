// The legacy profile migration (an operation of TVelmoraStorageLayout), the split into
// mailbox stores (an operation of TVelmoraDatabase) and the start-up order that runs
// them; see StorageBootstrap.h.

#include "Infrastructure/Storage/StorageBootstrap.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

using namespace StorageFiles;

namespace {

// Appended to an attachment copy until it is complete and moved into place.
constexpr std::string_view RelocatingSuffix = ".velmora-relocating";

// DeleteDatabaseFiles: the file and its companions, each when present.
void DeleteDatabaseFiles(const std::string& AFile)
{
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        const std::string path = AFile + suffix;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw EInOutError(Core::FormatMessage("Cannot delete %s: %s", { path, SystemErrorText(errno) }), errno);
    }
}

void DeleteDatabaseFilesQuietly(const std::string& AFile) noexcept
{
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        ::unlink((AFile + suffix).c_str());
}

// EnsureStoreDirectory: the folder of AFile, created when missing.
void EnsureStoreDirectory(const std::string& AFile)
{
    const std::string folder = ExtractFileDir(AFile);
    if (Core::Trim(folder).empty())
        throw Core::EArgumentException("Der Zieldateiname besitzt kein Verzeichnis.");
    const int error = CreatePrivateDirectories(folder);
    if (!DirectoryExists(folder))
        throw EDirectoryNotFound(
            Core::FormatMessage("Das Postfachverzeichnis konnte nicht angelegt werden: %s", { folder }), error);
}

// CountScalar: the result of a COUNT query, with AValue bound to ":value" when given.
int64_t CountScalar(TSqliteConnection& AConnection, std::string_view ASql, std::optional<std::string_view> AValue = {})
{
    auto query = AConnection.Prepare(ASql);
    if (AValue)
        query.BindText(":value", *AValue);
    return query.Step() ? query.ColumnInteger(0) : 0;
}

// A TRUNCATE checkpoint that must have moved the whole log into the file: a file copied
// byte for byte afterwards would otherwise miss the commits still in the log (another
// connection keeps a read transaction open on it).
void CheckpointCompletely(TSqliteConnection& AConnection)
{
    auto checkpoint = AConnection.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (checkpoint.Step() && checkpoint.ColumnInteger(0) != 0)
        throw Core::EInvalidOperation("Die Profildatenbank ist noch anderweitig geoeffnet und kann nicht aufgeteilt werden.");
}

// Moves a finished database file into place, never over a file that appeared
// meanwhile: that file stays and the copy is deleted.
void MoveIntoPlace(const std::string& AFrom, const std::string& ATo)
{
    const int error = MoveNoReplace(AFrom, ATo);
    if (error == EEXIST) {
        DeleteDatabaseFiles(AFrom);
        return;
    }
    if (error != 0)
        throw EInOutError(Core::FormatMessage("Cannot move %s to %s: %s", { AFrom, ATo, SystemErrorText(error) }), error);
    if (int synced = SyncDirectory(ExtractFileDir(ATo)); synced != 0)
        throw EInOutError(Core::FormatMessage("Cannot move %s to %s: %s", { AFrom, ATo, SystemErrorText(synced) }), synced);
}

// CopyDatabaseByVacuum: a complete copy of the plain file ASource in ATarget. The source
// is opened as it is (no journal-mode change, no schema work), so the old file stays
// as the older release left it.
void CopyDatabaseByVacuum(const std::string& ASource, const std::string& ATarget)
{
    EnsureStoreDirectory(ATarget);
    DeleteDatabaseFiles(ATarget);
    TSqliteConnection source;
    source.Open(ASource);
    source.SetBusyTimeout(10000);
    source.Execute("PRAGMA temp_store=MEMORY");
    source.Execute("PRAGMA wal_checkpoint(FULL)");
    auto vacuum = source.Prepare("VACUUM INTO :target");
    vacuum.BindText(":target", ATarget);
    vacuum.Execute();
}

struct TMailboxCounts {
    int64_t Folders = 0;
    int64_t Messages = 0;
    int64_t Attachments = 0;
};

// VerifyMailboxStore: the file holds the account and exactly the expected mail.
void VerifyMailboxStore(const std::string& AFile, const std::string& AStoreKey, const std::string& AAccountId,
    const TMailboxCounts& AExpected)
{
    TVelmoraDatabase store;
    store.Open(AFile, false, vwpInteractive, AStoreKey);
    TSqliteConnection& connection = store.Connection();
    if (CountScalar(connection, "SELECT COUNT(*) FROM accounts WHERE id=:value", AAccountId) != 1)
        throw Core::EInvalidOperation("Die Postfachdatei enthaelt nicht das erwartete Konto.");
    if (CountScalar(connection, "SELECT COUNT(*) FROM folders") != AExpected.Folders)
        throw Core::EInvalidOperation("Die Ordneranzahl der Postfachmigration stimmt nicht.");
    if (CountScalar(connection, "SELECT COUNT(*) FROM messages") != AExpected.Messages)
        throw Core::EInvalidOperation("Die Nachrichtenanzahl der Postfachmigration stimmt nicht.");
    if (CountScalar(connection, "SELECT COUNT(*) FROM attachments") != AExpected.Attachments)
        throw Core::EInvalidOperation("Die Anlagenanzahl der Postfachmigration stimmt nicht.");
}

// An id used as a folder or file name below the attachment root: one path component
// that stays where it is put.
bool IsSafePathComponent(std::string_view AName)
{
    return !AName.empty() && AName != "." && AName != ".." && AName.find('/') == std::string_view::npos
        && AName.find('\0') == std::string_view::npos;
}

// Copies ASource to ATarget below the protected root: encrypted into a temporary
// envelope that is moved into place, so that a copy cut short never stands under the
// target's name and no plaintext copy is made. False when anything fails; an ATarget
// that appeared meanwhile is kept and counts as done.
bool RelocateAttachmentFile(const std::string& ASource, const std::string& ATarget) noexcept
{
    try {
        Infrastructure::CopyAttachmentFile(ASource, ATarget, false);
        return true;
    } catch (...) {
        return PathExists(ATarget);
    }
}

// RelocateAttachments: each attachment with a local file gets an encrypted copy below
// ARoot (protected under the store's key AStoreKey) and points to it. The sources stay
// where they are.
void RelocateAttachments(TSqliteConnection& AConnection, const std::string& ARoot, const std::string& AStoreKey)
{
    RegisterAttachmentKey(ARoot, AStoreKey);
    struct TRow {
        std::string Id;
        std::string MessageId;
        std::string FileName;
        std::string LocalPath;
    };
    std::vector<TRow> rows;
    {
        auto query = AConnection.Prepare("SELECT id,message_id,file_name,local_path FROM attachments");
        while (query.Step())
            rows.push_back({ query.ColumnText("id"), query.ColumnText("message_id"), query.ColumnText("file_name"),
                query.ColumnText("local_path") });
    }
    const TStoredTextForm form = AConnection.StoredTextForm();
    for (const TRow& row : rows) {
        const std::string localPath = Core::TrimCopy(DecodeStoredText(row.LocalPath, form));
        std::string name = ExtractFileName(DecodeStoredText(row.FileName, form));
        if (Core::Trim(name).empty())
            name = row.Id + ".bin";
        if (localPath.empty() || !FileExists(localPath))
            continue;
        // The ids come from the file being converted; one that is no single path
        // component would place the copy outside the root.
        if (!IsSafePathComponent(row.Id) || !IsSafePathComponent(row.MessageId))
            continue;
        const std::string folder = JoinPath(ARoot, row.MessageId);
        if (CreatePrivateDirectories(folder) != 0)
            continue;
        const std::string target = JoinPath(folder, row.Id + "-" + name);
        if (!PathExists(target) && !RelocateAttachmentFile(localPath, target))
            continue;
        // A copy an interrupted earlier run left plain is encrypted now.
        ProtectAttachmentFile(target);
        auto update = AConnection.Prepare("UPDATE attachments SET local_path=:path WHERE id=:id");
        update.BindText(":path", EncodeStoredText(target, form));
        update.BindText(":id", row.Id);
        update.Execute();
    }
    // Whatever else lies below the root is protected too, and the root is marked.
    EnableAttachmentProtection(ARoot, AStoreKey);
}

// TrimToMailboxDatabase: the copy AFile of the profile keeps only the account's data
// and is re-encrypted under the account's key.
void TrimToMailboxDatabase(const std::string& AFile, const std::string& AProfileKey, const std::string& AStoreKey,
    const std::string& AAccountId, const std::string& AAttachmentRoot)
{
    {
        TVelmoraDatabase copy;
        copy.Open(AFile, true, vwpInteractive, AProfileKey);
        TSqliteConnection& connection = copy.Connection();
        {
            TVelmoraWriteLeaseRef lease = AcquireWriteLease(&connection, vwpInteractive);
            InTransaction(connection, [&] {
                // Folders, messages, attachments, category assignments and favourites of
                // the other accounts go with their account rows (cascading keys).
                auto accounts = connection.Prepare("DELETE FROM accounts WHERE id<>:account");
                accounts.BindText(":account", AAccountId);
                accounts.Execute();
                // Queued operations and mutation barriers have no key to the accounts.
                // Left in every store, another account's pending operation would be
                // found in the first store that holds a copy, completed there and
                // replayed again from its own store.
                for (const char* table : { "mail_operations", "mail_mutation_barriers" }) {
                    auto others = connection.Prepare(std::string("DELETE FROM ") + table + " WHERE account_id<>:account");
                    others.BindText(":account", AAccountId);
                    others.Execute();
                }
                connection.Execute("DELETE FROM contacts; DELETE FROM calendars; DELETE FROM tasks; DELETE FROM notes; "
                                   "DELETE FROM mail_rules; DELETE FROM quick_steps; DELETE FROM signatures; "
                                   "DELETE FROM app_settings; DELETE FROM reminder_states;");
                auto kind = connection.Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES(:key,:value)");
                kind.BindText(":key", DatabaseKindKey);
                kind.BindText(":value", MailboxDatabaseKind);
                kind.Execute();
                auto legacy = connection.Prepare("DELETE FROM schema_info WHERE key=:key");
                legacy.BindText(":key", MigratedLegacyDatabaseKey);
                legacy.Execute();
            });
            RelocateAttachments(connection, AAttachmentRoot, AStoreKey);
        }
        connection.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    TVelmoraDatabase::RekeyFile(AFile, AProfileKey, AStoreKey);
}

std::string SchemaInfoValue(TSqliteConnection& AConnection, std::string_view AKey)
{
    auto query = AConnection.Prepare("SELECT value FROM schema_info WHERE key=:key");
    query.BindText(":key", AKey);
    return query.Step() ? query.ColumnText(0) : std::string();
}

// Flushes a file's content to disk; false when it cannot be opened or flushed.
bool SyncFile(const std::string& AFile)
{
    const int fd = ::open(AFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The legacy database the profile was migrated from is deleted once the split is
// complete (every store verified against the profile's counts) and the profile and
// the stores are on disk: until then it is the copy a failed conversion falls back to.
// Called with the profile open and split; a file that cannot be synced or deleted stays
// recorded and is tried again on the next start.
void RemoveMigratedLegacyDatabase(TVelmoraDatabase& AProfile, TSqliteConnection& AConnection,
    const TVelmoraStorageLayout& ALayout)
{
    const std::string legacy = SchemaInfoValue(AConnection, MigratedLegacyDatabaseKey);
    if (legacy.empty() || SchemaInfoValue(AConnection, StorageLayoutKey) != SplitStorageLayout)
        return;
    // The profile's log must be in the file before the file is synced; a reader of
    // another connection that holds the log back postpones this to the next start.
    try {
        auto checkpoint = AConnection.Prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        if (checkpoint.Step() && checkpoint.ColumnInteger(0) != 0)
            return;
    } catch (const ESqliteError&) {
        return;
    }
    bool synced = SyncFile(AProfile.FileName());
    for (const Domain::TMailAccount& account : TSqliteAccountRepository(&AConnection).GetAccounts()) {
        const std::string store = ALayout.StoreFile(Core::NormalizeEntityId(account.Id));
        synced = synced && SyncFile(store) && SyncDirectory(ExtractFileDir(store)) == 0;
    }
    if (!synced)
        return;
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        const std::string path = legacy + suffix;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return;
    }
    // The removal stays recorded until it is on the disk.
    if (SyncDirectory(ExtractFileDir(legacy)) != 0)
        return;
    TVelmoraWriteLeaseRef lease = AcquireWriteLease(&AConnection, vwpInteractive);
    auto forget = AConnection.Prepare("DELETE FROM schema_info WHERE key=:key");
    forget.BindText(":key", MigratedLegacyDatabaseKey);
    forget.Execute();
}

}

void TVelmoraStorageLayout::MigrateLegacyProfileDatabase(const std::string& AProfileKey) const
{
    // Another process that starts now waits here and then finds the profile file.
    TVelmoraDataRootLock lock(*this);
    // 1.
    if (PathExists(FProfileFile))
        return;
    const std::string legacy = FindLegacyDatabase();
    if (legacy.empty())
        return;
    if (AProfileKey.empty())
        throw Core::EArgumentException("Database password must not be empty.");
    // 2.
    EnsureDirectories();
    const std::string migrating = FProfileFile + std::string(MigratingSuffix);
    try {
        // 3. The old file is only read.
        CopyDatabaseByVacuum(legacy, migrating);
        // 4. The current schema on the plain copy.
        {
            TVelmoraDatabase plain;
            plain.Open(migrating, true, vwpInteractive, std::string());
            // The split deletes the old file once all of it is safely in the new files.
            auto record = plain.Connection().Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES(:key,:value)");
            record.BindText(":key", MigratedLegacyDatabaseKey);
            record.BindText(":value", legacy);
            record.Execute();
            plain.Connection().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        // 5. Encrypted, checked, switched to WAL journaling while nobody else can see
        //    it, then moved into place.
        TVelmoraDatabase::EncryptFile(migrating, AProfileKey);
        if (!TVelmoraDatabase::HasEncryptedHeader(migrating))
            throw Core::EInvalidOperation("Die migrierte Profildatenbank wurde nicht verschluesselt.");
        {
            TVelmoraDatabase encrypted;
            encrypted.Open(migrating, false, vwpInteractive, AProfileKey);
        }
        // A profile that appeared meanwhile stays; this copy is dropped.
        MoveIntoPlace(migrating, FProfileFile);
    } catch (...) {
        // 6. No partial profile; the old file is as it was and the next start retries.
        DeleteDatabaseFilesQuietly(migrating);
        throw;
    }
}

void TVelmoraDatabase::SplitIntoMailboxStores(const std::string& AProfileKey, const TVelmoraStorageLayout& ALayout,
    TVelmoraDatabaseKeyStore& AKeys, TVelmoraWritePriority AWritePriority)
{
    if (!IsOpen())
        throw Core::EInvalidOperation("The profile database is not open.");
    // Two processes that open one profile split it once: the second one finds the mark.
    TVelmoraDataRootLock lock(ALayout);
    // 1.
    if (SchemaInfoValue(*FConnection, StorageLayoutKey) == SplitStorageLayout) {
        RemoveMigratedLegacyDatabase(*this, *FConnection, ALayout);
        return;
    }
    // 2.
    ALayout.EnsureDirectories();
    const std::vector<Domain::TMailAccount> accounts = TSqliteAccountRepository(FConnection.get()).GetAccounts();
    FConnection->Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string profile = FFileName;
    Close();

    // 3.
    try {
        for (const Domain::TMailAccount& account : accounts) {
            const std::string accountId = Core::NormalizeEntityId(account.Id);
            // 3.1
            const std::string storeFile = ALayout.StoreFile(accountId);
            EnsureStoreDirectory(storeFile);
            const bool storeExists = PathExists(storeFile);
            TWipedText storeKey(AKeys.StoreKey(accountId, !storeExists));
            // 3.2 What the account holds in the profile.
            TMailboxCounts counts;
            Open(profile, false, AWritePriority, AProfileKey);
            counts.Folders = CountScalar(*FConnection, "SELECT COUNT(*) FROM folders WHERE account_id=:value", account.Id);
            counts.Messages = CountScalar(*FConnection, "SELECT COUNT(*) FROM messages WHERE account_id=:value", account.Id);
            counts.Attachments = CountScalar(*FConnection,
                "SELECT COUNT(*) FROM attachments WHERE message_id IN (SELECT id FROM messages WHERE account_id=:value)",
                account.Id);
            CheckpointCompletely(*FConnection);
            Close();
            // 3.3 A new store file from a copy of the profile.
            if (!storeExists) {
                const std::string migrating = storeFile + std::string(MigratingSuffix);
                EnsureStoreDirectory(migrating);
                DeleteDatabaseFiles(migrating);
                std::error_code copyError;
                fs::copy_file(profile, migrating, fs::copy_options::none, copyError);
                if (copyError) {
                    DeleteDatabaseFilesQuietly(migrating);
                    throw EInOutError(Core::FormatMessage("Cannot copy %s to %s: %s",
                                          { profile, migrating, copyError.message() }),
                        copyError.value());
                }
                try {
                    TrimToMailboxDatabase(migrating, AProfileKey, storeKey.Text, account.Id, ALayout.AttachmentRoot(accountId));
                    VerifyMailboxStore(migrating, storeKey.Text, account.Id, counts);
                    EnsureStoreDirectory(storeFile);
                    // A store file that appeared meanwhile is kept and checked below.
                    MoveIntoPlace(migrating, storeFile);
                } catch (...) {
                    // 6.
                    DeleteDatabaseFilesQuietly(migrating);
                    throw;
                }
            }
            // 3.4
            VerifyMailboxStore(storeFile, storeKey.Text, account.Id, counts);
        }
    } catch (...) {
        // 4. The profile is open again, with all its mail, whatever failed.
        if (!IsOpen()) {
            try {
                Open(profile, true, AWritePriority, AProfileKey);
            } catch (...) {
                // The first error is the one the caller needs to see.
            }
        }
        throw;
    }
    // 4.
    Open(profile, true, AWritePriority, AProfileKey);

    // 5. The mail leaves the profile, and the profile is marked as split.
    {
        TVelmoraWriteLeaseRef lease = AcquireWriteLease(FConnection.get(), vwpInteractive);
        InTransaction(*FConnection, [&] {
            FConnection->Execute("DELETE FROM mail_operations; DELETE FROM mail_mutation_barriers; "
                                 "DELETE FROM message_categories; DELETE FROM attachments; DELETE FROM messages; "
                                 "DELETE FROM folder_favorites; DELETE FROM folders;");
            // The full-text table takes its content from messages (external content): it is
            // emptied with its own command, never with DELETE.
            if (CountScalar(*FConnection, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='message_fts'") > 0)
                FConnection->Execute("INSERT INTO message_fts(message_fts) VALUES('delete-all')");
            auto mark = FConnection->Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES(:key,:value)");
            mark.BindText(":key", DatabaseKindKey);
            mark.BindText(":value", ProfileDatabaseKind);
            mark.Execute();
            mark = FConnection->Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES(:key,:value)");
            mark.BindText(":key", StorageLayoutKey);
            mark.BindText(":value", SplitStorageLayout);
            mark.Execute();
        });
    }
    RemoveMigratedLegacyDatabase(*this, *FConnection, ALayout);
}

void OpenProfileDatabaseWithBootstrap(TVelmoraDatabase& ADatabase, const TVelmoraStorageLayout& ALayout,
    TVelmoraDatabaseKeyStore& AKeys, bool AInitializeSchema, TVelmoraWritePriority AWritePriority)
{
    TVelmoraDataRootLock lock(ALayout);
    TWipedText key(AKeys.ProfileKey(!PathExists(ALayout.ProfileFile())));
    ALayout.MigrateLegacyProfileDatabase(key.Text);
    ADatabase.Open(ALayout.ProfileFile(), AInitializeSchema, AWritePriority, key.Text);
    if (AInitializeSchema)
        ADatabase.SplitIntoMailboxStores(key.Text, ALayout, AKeys, AWritePriority);
}

}
