/*
 * Works out where the profile, the mailbox stores and the preferences lie, names their vault keys,
 * and moves an older data root to the present one. A layout object is fixed by its profile path,
 * from which the root, the account folders and the key names all follow. At start-up
 * MigrateDefaultRootBeforeOpen goes through ResolveRootBeforeOpen to MigrateRootBeforeOpen and
 * records the outcome in the process-wide override, which DefaultRootDirectory consults first. It
 * therefore has to run before a caller asks for the default root and opens files there.
 */
#include "Infrastructure/Storage/StorageLayout.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

using namespace StorageFiles;

namespace {

constexpr std::string_view ProfileFileName = "profile.vmp";
constexpr std::string_view MailboxesFolderName = "mailboxes";
constexpr std::string_view RecoveryFolderName = "recovery";
constexpr std::string_view StoreFileName = "store.vms";
constexpr std::string_view AttachmentsFolderName = "attachments";
constexpr std::string_view LegacyDatabaseFileName = "velmora.sqlite";
constexpr std::string_view PreferencesFileName = "velmora-ui.ini";
constexpr std::string_view DatabaseKeyPrefix = "velmora/database/";

// Set only during start-up (MigrateDefaultRootBeforeOpen). The lock only keeps the
// text itself consistent; the order of writes is the start-up's.
std::mutex GRootOverrideLock;
// Empty means that no override is set. Read and written only under GRootOverrideLock.
std::string GRootOverride;

std::string TrimmedEnvironment(const char* AName)
{
    // An unset variable and a blank one both give the empty text, so callers need a single test.
    const char* value = std::getenv(AName);
    return value ? Core::TrimCopy(value) : std::string();
}

std::string HomeDirectory()
{
    std::string home = TrimmedEnvironment("HOME");
    if (!home.empty())
        return home;
    // Without HOME the user database is asked. getpwuid_r keeps its strings in the buffer, so
    // pw_dir has to be copied into the result before the buffer goes away.
    struct passwd entry {};
    struct passwd* result = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

// The user's data folder as the XDG base directory rules name it: $XDG_DATA_HOME when
// it is an absolute path, else ~/.local/share.
std::string ApplicationDataDirectory()
{
    std::string data = TrimmedEnvironment("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/')
        return data;
    return JoinPath(JoinPath(HomeDirectory(), ".local"), "share");
}

std::string ProductRoot(std::string_view AProductFolder)
{
    return FullPath(JoinPath(JoinPath(ApplicationDataDirectory(), "Tervane"), AProductFolder));
}

// The documents folder of xdg-user-dirs: $XDG_DOCUMENTS_DIR, else the entry of
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents when it exists; empty when none.
std::string DocumentsDirectory()
{
    std::string documents = TrimmedEnvironment("XDG_DOCUMENTS_DIR");
    if (!documents.empty())
        return documents;
    std::string config = TrimmedEnvironment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = JoinPath(HomeDirectory(), ".config");
    std::ifstream dirs(JoinPath(config, "user-dirs.dirs"));
    std::string line;
    while (std::getline(dirs, line)) {
        std::string_view text = Core::Trim(line);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        // The key must start the trimmed line, so an entry commented out with "#" is passed over.
        if (text.substr(0, key.size()) != key)
            continue;
        std::string value(text.substr(key.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The file writes paths relative to the home folder as "$HOME/...". With the home
        // "/home/u", "$HOME/Docs" loses its first five characters and becomes "/home/u/Docs".
        if (value.rfind("$HOME", 0) == 0)
            value = HomeDirectory() + value.substr(5);
        // A relative or empty value is ignored and the search goes on with the next line.
        if (!value.empty() && value.front() == '/')
            return value;
    }
    std::string fallback = JoinPath(HomeDirectory(), "Documents");
    return DirectoryExists(fallback) ? fallback : std::string();
}

std::string RequireAccountId(std::string_view AAccountId)
{
    // Ids become parts of paths and key names. Checking them first keeps other text, such as one
    // with separators, out of both, and normalising gives different spellings of one id the same
    // folder and key.
    if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Account ID must be a GUID.");
    return Core::NormalizeEntityId(AAccountId);
}

[[noreturn]] void ThrowMoveError(const std::string& AFrom, const std::string& ATo, int AError)
{
    throw EInOutError(Core::FormatMessage("Cannot move %s to %s: %s", { AFrom, ATo, SystemErrorText(AError) }), AError);
}

void MoveDirectory(const std::string& AFrom, const std::string& ATo)
{
    // The rename is flushed through the parent folder of ATo. A failed flush throws as well,
    // although the rename is already done by then, so an exception does not prove that AFrom is
    // still in place.
    int error = MoveNoReplace(AFrom, ATo);
    if (error != 0)
        ThrowMoveError(AFrom, ATo, error);
    if (int error = SyncDirectory(ExtractFileDir(ATo)); error != 0)
        ThrowMoveError(AFrom, ATo, error);
}

// The account ids of the top-level folders of "mailboxes" and "recovery" below
// AFolder: each folder whose name begins with an entity id (36 characters).
std::vector<std::string> ScanAccountIds(const std::string& AFolder)
{
    // An id can occur more than once, for instance with a mailbox folder and a recovery folder;
    // callers then repeat their work for it.
    std::vector<std::string> ids;
    for (std::string_view sub : { MailboxesFolderName, RecoveryFolderName }) {
        std::string parent = JoinPath(AFolder, sub);
        if (!DirectoryExists(parent))
            continue;
        std::error_code error;
        // With the error argument, a folder that cannot be opened yields no entries instead of an
        // exception.
        for (const auto& entry : fs::directory_iterator(parent, error)) {
            std::error_code typeError;
            if (!entry.is_directory(typeError))
                continue;
            std::string name = entry.path().filename().string();
            // Only the first 36 characters have to be an id, so a recovery folder with a suffix
            // after the id counts too.
            if (name.size() < 36 || !Core::IsEntityId(std::string_view(name).substr(0, 36)))
                continue;
            ids.push_back(Core::NormalizeEntityId(std::string_view(name).substr(0, 36)));
        }
    }
    return ids;
}

void CopyKeys(Application::ICredentialVault& AVault, const TVelmoraStorageLayout& AFrom,
    const TVelmoraStorageLayout& ATo, const std::string& AScanFolder)
{
    // The destructor wipes the key text on every way out, including an exception from the vault.
    struct TSecret {
        std::string Text;
        ~TSecret()
        {
            if (!Text.empty())
                OPENSSL_cleanse(Text.data(), Text.size());
        }
    } secret;
    // A key the vault does not have is skipped, not treated as an error. The keys under AFrom's
    // names stay, so the old place remains usable until DeleteKeys is called for it.
    if (AVault.TryGetSecret(AFrom.ProfileCredentialKey(), secret.Text))
        AVault.StoreSecret(ATo.ProfileCredentialKey(), secret.Text);
    // AScanFolder is where the account folders lie at this moment, which need not be the root of
    // either layout: the layouts only supply key names.
    for (const std::string& id : ScanAccountIds(AScanFolder)) {
        if (AVault.TryGetSecret(AFrom.StoreCredentialKey(id), secret.Text))
            AVault.StoreSecret(ATo.StoreCredentialKey(id), secret.Text);
    }
}

void DeleteKeys(Application::ICredentialVault& AVault, const TVelmoraStorageLayout& ALayout,
    const std::string& AScanFolder)
{
    AVault.DeleteSecret(ALayout.ProfileCredentialKey());
    for (const std::string& id : ScanAccountIds(AScanFolder))
        AVault.DeleteSecret(ALayout.StoreCredentialKey(id));
}

bool IsEmptyDirectory(const std::string& APath)
{
    std::error_code error;
    // A folder that cannot be read counts as not empty, so the migration sets it aside instead of
    // removing it.
    return fs::is_empty(APath, error) && !error;
}

}

TVelmoraStorageLayout::TVelmoraStorageLayout(std::string_view AProfileFile)
{
    if (Core::Trim(AProfileFile).empty())
        throw Core::EArgumentException("Profile file name must not be empty.");
    // The key names hash this text, so it is normalised first: "/d/./profile.vmp" and
    // "/d/profile.vmp" lead to the same keys.
    FProfileFile = FullPath(AProfileFile);
    FRootDirectory = ExtractFileDir(FProfileFile);
}

void TVelmoraStorageLayout::EnsureDirectories() const
{
    // The root is the parent of this folder, so one call creates both.
    if (int error = CreatePrivateDirectories(JoinPath(FRootDirectory, MailboxesFolderName)); error != 0)
        throw EInOutError(Core::FormatMessage("Cannot create folder %s: %s", { FRootDirectory, SystemErrorText(error) }),
            error);
}

std::string TVelmoraStorageLayout::AccountDirectory(std::string_view AAccountId) const
{
    return JoinPath(JoinPath(FRootDirectory, MailboxesFolderName), RequireAccountId(AAccountId));
}

std::string TVelmoraStorageLayout::AttachmentRoot(std::string_view AAccountId) const
{
    return JoinPath(AccountDirectory(AAccountId), AttachmentsFolderName);
}

std::string TVelmoraStorageLayout::StoreFile(std::string_view AAccountId) const
{
    return JoinPath(AccountDirectory(AAccountId), StoreFileName);
}

std::string TVelmoraStorageLayout::ProfileCredentialKey() const
{
    // The hash of the full path keeps the keys of different roots apart in one vault. It also
    // means that a moved profile file is looked up under a new name, hence CopyKeys.
    return std::string(DatabaseKeyPrefix) + Sha256Hex(FProfileFile) + "/profile";
}

std::string TVelmoraStorageLayout::StoreCredentialKey(std::string_view AAccountId) const
{
    return std::string(DatabaseKeyPrefix) + Sha256Hex(FProfileFile) + "/mailbox/" + RequireAccountId(AAccountId);
}

std::string TVelmoraStorageLayout::FindLegacyDatabase() const
{
    // A database in the root itself wins, even when VELMORA_DATA_DIR is set; that variable only
    // rules out the search in the documents folder.
    std::string inRoot = JoinPath(FRootDirectory, LegacyDatabaseFileName);
    if (FileExists(inRoot))
        return inRoot;
    if (!TrimmedEnvironment("VELMORA_DATA_DIR").empty())
        return {};
    // Only the standard root looks for a database of the oldest releases in the
    // documents folder. Paths compare as the file system does, letter case included.
    if (FRootDirectory != ProductRoot("Velmora"))
        return {};
    std::string documents = DocumentsDirectory();
    if (documents.empty())
        return {};
    std::string candidate = JoinPath(JoinPath(documents, "Velmora"), LegacyDatabaseFileName);
    return FileExists(candidate) ? FullPath(candidate) : std::string();
}

void TVelmoraStorageLayout::MigrateLegacyPreferences() const
{
    std::string target = JoinPath(FRootDirectory, PreferencesFileName);
    // PathExists also sees a dangling link, so anything under this name stops the copy.
    if (PathExists(target))
        return;
    std::string legacy = FindLegacyDatabase();
    if (legacy.empty())
        return;
    std::string source = JoinPath(ExtractFileDir(legacy), PreferencesFileName);
    if (!FileExists(source) || source == target)
        return;
    EnsureDirectories();
    std::error_code error;
    // With copy_options::none a target that appeared since the check is reported as an error and
    // not overwritten.
    fs::copy_file(source, target, fs::copy_options::none, error);
    if (error)
        throw EInOutError(
            Core::FormatMessage("Cannot copy %s to %s: %s", { source, target, error.message() }), error.value());
}

std::string TVelmoraStorageLayout::DefaultRootDirectory()
{
    {
        // The order is the override, then VELMORA_DATA_DIR, then the standard folder. The inner
        // block releases the lock before the environment is read.
        std::lock_guard guard(GRootOverrideLock);
        if (!Core::Trim(GRootOverride).empty())
            return GRootOverride;
    }
    std::string dataDir = TrimmedEnvironment("VELMORA_DATA_DIR");
    if (!dataDir.empty())
        return FullPath(dataDir);
    return ProductRoot("Velmora");
}

std::string TVelmoraStorageLayout::LegacyDefaultRootDirectory()
{
    return ProductRoot("Brimvale");
}

std::string TVelmoraStorageLayout::DefaultProfileFile()
{
    return JoinPath(DefaultRootDirectory(), ProfileFileName);
}

bool TVelmoraStorageLayout::IsSplitProfileFile(std::string_view AFileName)
{
    // Judged by the extension alone, with ASCII letter case ignored: "Profile.VMP" passes,
    // "velmora.sqlite" does not. The file is not opened.
    return Core::AsciiEqualsIgnoreCase(ExtractFileExt(AFileName), ".vmp");
}

std::string TVelmoraStorageLayout::RootOverride()
{
    std::lock_guard guard(GRootOverrideLock);
    return GRootOverride;
}

void TVelmoraStorageLayout::ClearRootOverride()
{
    std::lock_guard guard(GRootOverrideLock);
    GRootOverride.clear();
}

void TVelmoraStorageLayout::MigrateRootBeforeOpen(std::string_view ALegacyRoot, std::string_view ATargetRoot,
    const std::shared_ptr<Application::ICredentialVault>& AVault)
{
    // 1.
    if (!AVault)
        throw Core::EArgumentNilException("AVault");
    const std::string legacy = FullPath(ALegacyRoot);
    const std::string target = FullPath(ATargetRoot);
    // 2. Paths are the same folder only when they are the same bytes.
    if (legacy == target || !DirectoryExists(legacy))
        return;
    Application::ICredentialVault& vault = *AVault;
    // 3.
    const TVelmoraStorageLayout legacyLayout(JoinPath(legacy, ProfileFileName));
    const TVelmoraStorageLayout targetLayout(JoinPath(target, ProfileFileName));
    std::string aside;
    // 4.
    if (PathExists(target)) {
        // MoveNoReplace refuses an existing target, even an empty folder, so an empty one is
        // removed first. One with content is kept under another name.
        if (DirectoryExists(target) && IsEmptyDirectory(target)) {
            std::error_code error;
            fs::remove(target, error);
            if (error)
                throw EInOutError(
                    Core::FormatMessage("Cannot remove folder %s: %s", { target, error.message() }), error.value());
        } else {
            aside = target + ".pre-brimvale-return";
            // Tries numbers from 2 upwards until a name is free. The folder stays beside the
            // target, so moving it is normally a rename within one file system.
            for (int n = 2; PathExists(aside); ++n)
                aside = target + ".pre-velmora-migration-" + std::to_string(n);
            const TVelmoraStorageLayout asideLayout(JoinPath(aside, ProfileFileName));
            // The keys are stored under the new names before the folder moves. If the vault fails
            // here, the target and its keys are still as they were.
            CopyKeys(vault, targetLayout, asideLayout, target);
            MoveDirectory(target, aside);
            try {
                // The target's key names are about to serve the legacy data. A key left behind
                // would otherwise be taken for that of a legacy account which has none. The scan
                // uses the aside folder because the accounts now lie there.
                DeleteKeys(vault, targetLayout, aside);
            } catch (...) {
                // Some keys may be deleted already, so after the folder is back they are copied
                // again from the aside names. The scan reads the target, where the accounts lie
                // once more.
                if (MoveNoReplace(aside, target) == 0)
                    CopyKeys(vault, asideLayout, targetLayout, target);
                throw;
            }
        }
    }
    // 5.
    try {
        // Keys go first, so the data does not arrive at the target without them. The legacy names
        // are not deleted, which lets ResolveRootBeforeOpen fall back to the legacy root after a
        // failed move.
        CopyKeys(vault, legacyLayout, targetLayout, legacy);
        // A rename needs the target's parent folder to exist.
        if (int error = CreatePrivateDirectories(ExtractFileDir(target)); error != 0)
            throw EInOutError(Core::FormatMessage("Cannot create folder %s: %s",
                                  { ExtractFileDir(target), SystemErrorText(error) }),
                error);
        MoveDirectory(legacy, target);
    } catch (...) {
        // 6.
        if (!aside.empty()) {
            const TVelmoraStorageLayout asideLayout(JoinPath(aside, ProfileFileName));
            try {
                DeleteKeys(vault, targetLayout, legacy);
                if (DirectoryExists(aside) && !PathExists(target))
                    MoveNoReplace(aside, target);
                CopyKeys(vault, asideLayout, targetLayout, target);
            } catch (...) {
                // The first error is the one the caller needs to see.
            }
        }
        throw;
    }
}

std::string TVelmoraStorageLayout::ResolveRootBeforeOpen(std::string_view ALegacyRoot, std::string_view ATargetRoot,
    const std::shared_ptr<Application::ICredentialVault>& AVault)
{
    const std::string legacy = FullPath(ALegacyRoot);
    const std::string target = FullPath(ATargetRoot);
    try {
        MigrateRootBeforeOpen(legacy, target, AVault);
        // Also reached when there was nothing to migrate, so the returned folder need not exist
        // yet.
        return target;
    } catch (const Core::EArgumentNilException&) {
        // A missing vault is a caller's mistake, not a failed move, and must not be hidden by the
        // fallback below.
        throw;
    } catch (...) {
        // The error is dropped here on purpose: the legacy folder is still present and becomes the
        // root for this run. Without it there is nothing to fall back to, and the error goes on to
        // the caller.
        if (DirectoryExists(legacy))
            return legacy;
        throw;
    }
}

void TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(const std::shared_ptr<Application::ICredentialVault>& AVault)
{
    if (!TrimmedEnvironment("VELMORA_DATA_DIR").empty() || !Core::Trim(RootOverride()).empty())
        return;
    // Read before the lock is taken: DefaultRootDirectory locks the same mutex, which is not
    // recursive, so calling it under the guard would deadlock.
    std::string defaultRoot = DefaultRootDirectory();
    std::string resolved = ResolveRootBeforeOpen(LegacyDefaultRootDirectory(), defaultRoot, AVault);
    std::lock_guard guard(GRootOverrideLock);
    // When the target is in use the override stays empty, and DefaultRootDirectory works out the
    // same path by itself. Only a fallback to the legacy root is recorded.
    GRootOverride = resolved == defaultRoot ? std::string() : resolved;
}

}
