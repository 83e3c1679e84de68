#pragma once

// Where the local store lives on disk, and the database keys of its files.
//
// Data root (default $XDG_DATA_HOME/Tervane/Velmora, VELMORA_DATA_DIR overrides):
//   profile.vmp                                  profile database
//   mailboxes/<account id>/store.vms             mailbox store database of one account
//   mailboxes/<account id>/attachments/          attachment root of that account
//   recovery/<account id>...                     recovery folders of the store manager
//   velmora-ui.ini                               user-interface preferences
// Account ids are normalised entity ids (lower-case GUIDs without braces).
//
// The database keys are held in the credential vault under names scoped by the
// SHA-256 of the profile file's full path, letter case included, so moving a root
// means copying its keys (MigrateRootBeforeOpen does).

#include "Core/Ids.h"

#include <cstdint>

#include <memory>
#include <string>
#include <string_view>

namespace Velmora::Application {
class ICredentialVault;
}

namespace Velmora::Infrastructure {

class TVelmoraDatabase;
enum TVelmoraWritePriority : uint8_t;

class TVelmoraStorageLayout {
public:
    // Fails with EArgumentException "Profile file name must not be empty." for a blank
    // name. The file need not exist.
    explicit TVelmoraStorageLayout(std::string_view AProfileFile);

    const std::string& ProfileFile() const { return FProfileFile; }
    const std::string& RootDirectory() const { return FRootDirectory; }

    // Creates the root and its "mailboxes" folder with all missing parents.
    void EnsureDirectories() const;

    // EArgumentException "Account ID must be a GUID." for an id that is no entity id.
    std::string AccountDirectory(std::string_view AAccountId) const;
    std::string AttachmentRoot(std::string_view AAccountId) const;
    std::string StoreFile(std::string_view AAccountId) const;

    std::string ProfileCredentialKey() const;
    std::string StoreCredentialKey(std::string_view AAccountId) const;

    // Path of a single-file database of an older installation, or the empty text.
    std::string FindLegacyDatabase() const;
    // Turns the single-file plain database of an older installation into the encrypted
    // profile file under AProfileKey, when there is such a database and no profile file
    // yet. The old file is only read; a failure leaves no partial profile behind, and a
    // profile file that appeared meanwhile is never replaced (StorageBootstrap.cpp).
    void MigrateLegacyProfileDatabase(const std::string& AProfileKey) const;
    // Copies the preference file of an older installation into the root (never
    // overwriting one that is there).
    void MigrateLegacyPreferences() const;

    static std::string DefaultRootDirectory();
    static std::string LegacyDefaultRootDirectory();
    static std::string DefaultProfileFile();
    static bool IsSplitProfileFile(std::string_view AFileName);

    // Moves the legacy root to the target root and copies the database keys along.
    static void MigrateRootBeforeOpen(std::string_view ALegacyRoot, std::string_view ATargetRoot,
        const std::shared_ptr<Application::ICredentialVault>& AVault);
    // As MigrateRootBeforeOpen; returns the root to use: the target, or the legacy root
    // when the move failed and the legacy folder is still there.
    static std::string ResolveRootBeforeOpen(std::string_view ALegacyRoot, std::string_view ATargetRoot,
        const std::shared_ptr<Application::ICredentialVault>& AVault);
    // Start-up step before anything opens the store; sets the root override when the
    // legacy root has to stay in use. Does nothing when VELMORA_DATA_DIR or the
    // override is set.
    static void MigrateDefaultRootBeforeOpen(const std::shared_ptr<Application::ICredentialVault>& AVault);
    // The process-wide override of the default root (empty when none); cleared at exit.
    static std::string RootOverride();
    static void ClearRootOverride();

private:
    std::string FProfileFile;
    std::string FRootDirectory;
};

// An exclusive lock over one data root, across processes (flock(2) on
// ".velmora-store.lock" in the root, created 0600) and across the threads of this
// process; re-entrant on the thread that holds it. Making a database key and creating
// the file it encrypts run under it, so two processes that start on a new profile at
// once make one key: the second finds the file and the key the first one stored.
class TVelmoraDataRootLock {
public:
    // Creates the root when missing; raises EInOutError when the lock file cannot be
    // created or locked.
    explicit TVelmoraDataRootLock(const TVelmoraStorageLayout& ALayout);
    ~TVelmoraDataRootLock();
    TVelmoraDataRootLock(const TVelmoraDataRootLock&) = delete;
    TVelmoraDataRootLock& operator=(const TVelmoraDataRootLock&) = delete;

    static constexpr std::string_view LockFileName = ".velmora-store.lock";

private:
    std::shared_ptr<struct TDataRootLockState> FState;
};

// The database keys of one profile's store files in the credential vault. A key is 32
// random bytes in base64url without padding (43 characters).
class TVelmoraDatabaseKeyStore {
public:
    // The layout is not owned and must outlive the key store. Missing arguments fail
    // with EArgumentNilException naming "ALayout" or "AVault".
    TVelmoraDatabaseKeyStore(
        const TVelmoraStorageLayout* ALayout, std::shared_ptr<Application::ICredentialVault> AVault);

    // The key of the profile database. With ACreate a missing key is made and stored,
    // but only while the profile file does not exist.
    std::string ProfileKey(bool ACreate);
    // The key of an account's mailbox store. With ACreate a missing key is made and
    // stored, but only while neither the store file nor the attachment root's
    // protection marker exists.
    std::string StoreKey(std::string_view AAccountId, bool ACreate);

    // Opens the profile database, creating it (and its key) when the file is missing,
    // under the data root lock: a profile that another process created meanwhile is
    // opened with the key that process stored.
    void OpenProfileDatabase(TVelmoraDatabase& ADatabase, TVelmoraWritePriority AWritePriority);

    // 32 bytes from the kernel's random source in base64url without padding.
    static std::string GenerateDatabaseKey();

private:
    std::string ReadOrCreateDatabaseKey(const std::string& ACredentialKey, bool ACreate,
        const std::string& AFile, const std::string& AMarkerFile);

    const TVelmoraStorageLayout* FLayout;
    std::shared_ptr<Application::ICredentialVault> FVault;
};

}
