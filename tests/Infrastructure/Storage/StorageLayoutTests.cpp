/*
 * Checks how a storage root is located, laid out and moved, using real folders in a temporary
 * directory, scoped environment variables and an in-memory vault. The first group asks a layout
 * for paths and credential keys and looks for data of older releases. The second moves a whole
 * legacy root to a target while its keys are copied in the vault, and makes the vault fail at
 * chosen points to see that folders and keys return to their old state. Credential keys derive
 * from the profile path, so a moved root needs its secrets stored again under new names; that ties
 * the two groups together. The root override is static state and must be cleared after each test.
 * The last tests cover the folder helpers, which report failure as an errno value.
 */
#include "Infrastructure/Storage/StorageLayout.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

namespace {

// Both ids are in the normalised form, lower case without braces, because the tests join them
// straight into expected paths and key names.
const std::string LayoutAccountA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string LayoutAccountB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Base for all tests here, including the root migration ones, so that the cleanup below also runs
// for those.
class StorageLayoutTest : public ::testing::Test {
protected:
    // The override is static and would outlive the test:
    // DefaultRootMigrationSetsOverrideOnlyWhenLegacyRootStays ends with it set to its own
    // temporary folder, and a later test would get that folder from DefaultRootDirectory.
    void TearDown() override { TVelmoraStorageLayout::ClearRootOverride(); }
    TStorageTempFolder FTemp;
};

}

TEST_F(StorageLayoutTest, PathsBelowTheRoot)
{
    TVelmoraStorageLayout layout(FTemp / "root/profile.vmp");
    EXPECT_EQ(layout.RootDirectory(), FTemp / "root");
    EXPECT_EQ(layout.ProfileFile(), FTemp / "root/profile.vmp");
    // Braces and upper case are normalised away.
    std::string id = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
    // The id above is LayoutAccountA in braces and capitals. If it were not normalised, the two
    // spellings would lead to two folders on a file system that respects letter case.
    EXPECT_EQ(layout.AccountDirectory(id), FTemp / ("root/mailboxes/" + LayoutAccountA));
    EXPECT_EQ(layout.StoreFile(id), FTemp / ("root/mailboxes/" + LayoutAccountA + "/store.vms"));
    EXPECT_EQ(layout.AttachmentRoot(id), FTemp / ("root/mailboxes/" + LayoutAccountA + "/attachments"));
    // Building a layout and asking it for paths has no effect on the disk; the folders appear with
    // EnsureDirectories.
    EXPECT_FALSE(fs::exists(FTemp / "root"));
    layout.EnsureDirectories();
    EXPECT_TRUE(fs::is_directory(FTemp / "root/mailboxes"));
}

TEST_F(StorageLayoutTest, ProfilePathIsMadeFull)
{
    // Neither a nor b exists, so the dots are resolved without the folders being there:
    // "a/./b/../profile.vmp" becomes "a/profile.vmp". One profile must have one spelling, since
    // the credential keys are hashed from it.
    TVelmoraStorageLayout layout(FTemp / "a/./b/../profile.vmp");
    EXPECT_EQ(layout.ProfileFile(), FTemp / "a/profile.vmp");
    EXPECT_EQ(layout.RootDirectory(), FTemp / "a");
}

TEST_F(StorageLayoutTest, RefusesBadArguments)
{
    // Caught by hand instead of with EXPECT_THROW because the message text is checked too. The
    // argument is only blanks and a tab, which counts as empty.
    try {
        TVelmoraStorageLayout layout("  \t");
        FAIL();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Profile file name must not be empty.");
    }
    TVelmoraStorageLayout layout(FTemp / "profile.vmp");
    // The last value looks like a GUID but its final group has 11 digits instead of 12.
    for (std::string bad : { "", "not-a-guid", "0f8fad5b-d9cb-469f-a165-70867728950" }) {
        try {
            layout.StoreFile(bad);
            FAIL() << bad;
        } catch (const Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), "Account ID must be a GUID.");
        }
        // The key name has to refuse the same ids as the path does, or a secret could be stored
        // for an account that can have no folder.
        EXPECT_THROW(layout.StoreCredentialKey(bad), Core::EArgumentException);
    }
}

TEST_F(StorageLayoutTest, CredentialKeysAreScopedByTheCaseSensitiveProfilePath)
{
    TVelmoraStorageLayout lower(FTemp / "root/profile.vmp");
    TVelmoraStorageLayout upper(FTemp / "Root/profile.vmp");
    // The scope is the SHA-256 of the full profile path, so two roots in one vault do not share
    // entries.
    std::string scope = StorageFiles::Sha256Hex(lower.ProfileFile());
    EXPECT_EQ(lower.ProfileCredentialKey(), "velmora/database/" + scope + "/profile");
    // The first eight characters are lower case and the rest upper case; the expected key ends in
    // the all-lower-case id, so any spelling of an id reaches the same secret.
    EXPECT_EQ(lower.StoreCredentialKey(LayoutAccountA.substr(0, 8) + "-D9CB-469F-A165-70867728950E"),
        "velmora/database/" + scope + "/mailbox/" + LayoutAccountA);
    EXPECT_NE(lower.ProfileCredentialKey(), upper.ProfileCredentialKey());
    EXPECT_NE(lower.StoreCredentialKey(LayoutAccountA), lower.StoreCredentialKey(LayoutAccountB));
}

TEST_F(StorageLayoutTest, SplitProfileFileByExtension)
{
    EXPECT_TRUE(TVelmoraStorageLayout::IsSplitProfileFile("/x/profile.vmp"));
    EXPECT_TRUE(TVelmoraStorageLayout::IsSplitProfileFile("/x/Profile.VMP"));
    EXPECT_FALSE(TVelmoraStorageLayout::IsSplitProfileFile("/x/velmora.sqlite"));
    // Here ".vmp" belongs to the folder name; the extension of the last path component decides.
    EXPECT_FALSE(TVelmoraStorageLayout::IsSplitProfileFile("/x.vmp/file"));
}

TEST_F(StorageLayoutTest, DefaultRootFromEnvironment)
{
    TScopedEnv home("HOME", FTemp / "home");
    {
        // The value has blanks around it and a ".." inside. Both are cleaned up: "
        // <temp>/custom/../data " gives "<temp>/data".
        TScopedEnv dataDir("VELMORA_DATA_DIR", "  " + (FTemp / "custom/../data") + " ");
        EXPECT_EQ(TVelmoraStorageLayout::DefaultRootDirectory(), FTemp / "data");
        EXPECT_EQ(TVelmoraStorageLayout::DefaultProfileFile(), FTemp / "data/profile.vmp");
        // The legacy root ignores VELMORA_DATA_DIR.
        TScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(TVelmoraStorageLayout::LegacyDefaultRootDirectory(), FTemp / "home/.local/share/Tervane/Brimvale");
    }
    TScopedEnv dataDir("VELMORA_DATA_DIR", std::nullopt);
    {
        TScopedEnv xdg("XDG_DATA_HOME", FTemp / "xdg");
        EXPECT_EQ(TVelmoraStorageLayout::DefaultRootDirectory(), FTemp / "xdg/Tervane/Velmora");
        EXPECT_EQ(TVelmoraStorageLayout::LegacyDefaultRootDirectory(), FTemp / "xdg/Tervane/Brimvale");
    }
    // Empty or relative XDG_DATA_HOME: the XDG default below the home folder.
    for (std::string value : { "", "   ", "relative/dir" }) {
        // The XDG base directory specification treats an empty variable as unset and has relative
        // paths ignored, so the three values end in the same place.
        TScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(TVelmoraStorageLayout::DefaultRootDirectory(), FTemp / "home/.local/share/Tervane/Velmora") << value;
    }
}

TEST_F(StorageLayoutTest, FindLegacyDatabase)
{
    TScopedEnv home("HOME", FTemp / "home");
    TScopedEnv xdg("XDG_DATA_HOME", FTemp / "xdg");
    TScopedEnv documents("XDG_DOCUMENTS_DIR", FTemp / "docs");
    TScopedEnv dataDir("VELMORA_DATA_DIR", std::nullopt);
    const std::string standardRoot = FTemp / "xdg/Tervane/Velmora";
    TVelmoraStorageLayout standard(standardRoot + "/profile.vmp");
    // Nothing has been written yet; an empty string is the answer for "none found", not an
    // exception.
    EXPECT_EQ(standard.FindLegacyDatabase(), "");

    // The oldest releases kept their database in the documents folder.
    WriteFile(FTemp / "docs/Velmora/velmora.sqlite", "db");
    EXPECT_EQ(standard.FindLegacyDatabase(), FTemp / "docs/Velmora/velmora.sqlite");
    // ... but only the standard root looks there; the comparison keeps letter case.
    TVelmoraStorageLayout other(FTemp / "xdg/Tervane/VELMORA/profile.vmp");
    EXPECT_EQ(other.FindLegacyDatabase(), "");
    {
        // An explicit data folder turns off the search in the documents folder, even when it names
        // the standard root itself.
        TScopedEnv set("VELMORA_DATA_DIR", standardRoot);
        EXPECT_EQ(standard.FindLegacyDatabase(), "");
    }
    // A database in the root itself wins, whatever the environment says.
    WriteFile(standardRoot + "/velmora.sqlite", "db");
    TScopedEnv set("VELMORA_DATA_DIR", standardRoot);
    EXPECT_EQ(standard.FindLegacyDatabase(), standardRoot + "/velmora.sqlite");
}

TEST_F(StorageLayoutTest, MigrateLegacyPreferencesNeverOverwrites)
{
    TScopedEnv home("HOME", FTemp / "home");
    TScopedEnv xdg("XDG_DATA_HOME", FTemp / "xdg");
    TScopedEnv documents("XDG_DOCUMENTS_DIR", FTemp / "docs");
    TScopedEnv dataDir("VELMORA_DATA_DIR", std::nullopt);
    const std::string root = FTemp / "xdg/Tervane/Velmora";
    TVelmoraStorageLayout layout(root + "/profile.vmp");
    WriteFile(FTemp / "docs/Velmora/velmora.sqlite", "db");
    // The old settings lie beside the database that the search finds for this standard root.
    WriteFile(FTemp / "docs/Velmora/velmora-ui.ini", "old");
    layout.MigrateLegacyPreferences();
    EXPECT_EQ(ReadFile(root + "/velmora-ui.ini"), "old");
    // The target folders did not exist before, so the call has to create the layout as well as
    // copy the settings.
    EXPECT_TRUE(fs::is_directory(root + "/mailboxes"));
    // Different content makes an overwrite visible: a second copy would bring back "old" and lose
    // what the user has changed since.
    WriteFile(root + "/velmora-ui.ini", "new");
    layout.MigrateLegacyPreferences();
    EXPECT_EQ(ReadFile(root + "/velmora-ui.ini"), "new");
}

// ---- Root migration

namespace {

// Starts each test with a filled legacy root, no target, and a vault that holds three secrets for
// the legacy root.
class RootMigrationTest : public StorageLayoutTest {
protected:
    void SetUp() override
    {
        // These two paths are also the default legacy and target roots once XDG_DATA_HOME points
        // at the temporary folder, which the default root tests rely on.
        FLegacy = FTemp / "Tervane/Brimvale";
        FTarget = FTemp / "Tervane/Velmora";
        FVault = std::make_shared<TMapVault>();
        // A legacy root with a profile, an account folder, a recovery folder whose
        // name goes on after the id, and a folder that is no account.
        WriteFile(FLegacy + "/profile.vmp", "profile");
        WriteFile(FLegacy + "/mailboxes/" + LayoutAccountA + "/store.vms", "store A");
        fs::create_directories(FLegacy + "/mailboxes/not-an-account");
        fs::create_directories(FLegacy + "/recovery/" + LayoutAccountB + "-20260101-120000");
        TVelmoraStorageLayout legacy(FLegacy + "/profile.vmp");
        // The names are taken from a layout of the legacy root because they contain the hash of
        // its path. Account B has a key but no mailbox folder; its id appears only in the name of
        // the recovery folder.
        FVault->Secrets[legacy.ProfileCredentialKey()] = "legacy-profile-key";
        FVault->Secrets[legacy.StoreCredentialKey(LayoutAccountA)] = "legacy-key-A";
        FVault->Secrets[legacy.StoreCredentialKey(LayoutAccountB)] = "legacy-key-B";
    }

    std::string Secret(const std::string& ARoot, const std::string& AAccount = "")
    {
        TVelmoraStorageLayout layout(ARoot + "/profile.vmp");
        std::string key = AAccount.empty() ? layout.ProfileCredentialKey() : layout.StoreCredentialKey(AAccount);
        auto found = FVault->Secrets.find(key);
        return found == FVault->Secrets.end() ? "<none>" : found->second;
    }

    std::string FLegacy;
    std::string FTarget;
    std::shared_ptr<TMapVault> FVault;
};

}

TEST_F(RootMigrationTest, MovesLegacyRootAndCopiesKeys)
{
    // The trailing slash must not matter: the key names are still found under the path without it.
    TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy + "/", FTarget, FVault);
    EXPECT_FALSE(fs::exists(FLegacy));
    EXPECT_EQ(ReadFile(FTarget + "/mailboxes/" + LayoutAccountA + "/store.vms"), "store A");
    EXPECT_EQ(Secret(FTarget), "legacy-profile-key");
    EXPECT_EQ(Secret(FTarget, LayoutAccountA), "legacy-key-A");
    // Found through the recovery folder "<id>-20260101-120000", so the id has to be cut from the
    // front of the name.
    EXPECT_EQ(Secret(FTarget, LayoutAccountB), "legacy-key-B");
    // The legacy keys stay.
    EXPECT_EQ(Secret(FLegacy), "legacy-profile-key");
    // Three legacy entries plus three copies for the target; the folder "not-an-account" adds
    // none.
    EXPECT_EQ(FVault->Secrets.size(), 6u);
}

TEST_F(RootMigrationTest, EmptyTargetIsReplaced)
{
    // An empty folder holds nothing worth keeping, so it makes way without a copy being set aside.
    fs::create_directories(FTarget);
    TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTarget, FVault);
    EXPECT_TRUE(fs::exists(FTarget + "/profile.vmp"));
    EXPECT_FALSE(fs::exists(FTarget + ".pre-brimvale-return"));
}

TEST_F(RootMigrationTest, TargetWithContentIsMovedAsideWithItsKeys)
{
    WriteFile(FTarget + "/profile.vmp", "newer profile");
    fs::create_directories(FTarget + "/mailboxes/" + LayoutAccountB);
    TVelmoraStorageLayout target(FTarget + "/profile.vmp");
    // The target has its own keys under the very names the legacy keys will be copied to. They
    // must be saved under the aside path first, or the copy would destroy them.
    FVault->Secrets[target.ProfileCredentialKey()] = "target-profile-key";
    FVault->Secrets[target.StoreCredentialKey(LayoutAccountB)] = "target-key-B";
    // The first aside name is taken by a file, the second by a folder.
    WriteFile(FTarget + ".pre-brimvale-return", "x");
    fs::create_directories(FTarget + ".pre-velmora-migration-2");

    TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTarget, FVault);

    // A name that is taken is skipped, whether by a file or a folder, so the number goes on from 2
    // to 3.
    const std::string aside = FTarget + ".pre-velmora-migration-3";
    EXPECT_EQ(ReadFile(aside + "/profile.vmp"), "newer profile");
    EXPECT_EQ(ReadFile(FTarget + "/profile.vmp"), "profile");
    EXPECT_EQ(Secret(aside), "target-profile-key");
    EXPECT_EQ(Secret(aside, LayoutAccountB), "target-key-B");
    EXPECT_EQ(Secret(FTarget), "legacy-profile-key");
    // Both roots know account B. After the move the target name holds the legacy key, while the
    // target's former key is found under the aside path.
    EXPECT_EQ(Secret(FTarget, LayoutAccountB), "legacy-key-B");
}

TEST_F(RootMigrationTest, FailureRestoresMovedAsideTargetAndItsKeys)
{
    WriteFile(FTarget + "/profile.vmp", "newer profile");
    TVelmoraStorageLayout target(FTarget + "/profile.vmp");
    FVault->Secrets[target.ProfileCredentialKey()] = "target-profile-key";
    // Copying the legacy store key of account A to the target fails.
    const std::string failingKey = target.StoreCredentialKey(LayoutAccountA);
    // Stays set to the end of the test, so the resolve at the bottom meets the same failure.
    FVault->FailStores = [&](const std::string& AKey) { return AKey == failingKey; };

    EXPECT_THROW(TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTarget, FVault), EOSError);
    EXPECT_EQ(ReadFile(FTarget + "/profile.vmp"), "newer profile");
    EXPECT_FALSE(fs::exists(FTarget + ".pre-brimvale-return"));
    EXPECT_TRUE(fs::exists(FLegacy + "/profile.vmp"));
    // The folder and its key have to come back together: the old profile with the legacy key in
    // its place could not be opened.
    EXPECT_EQ(Secret(FTarget), "target-profile-key");

    // Resolving falls back to the legacy root while it exists.
    EXPECT_EQ(TVelmoraStorageLayout::ResolveRootBeforeOpen(FLegacy, FTarget, FVault), FLegacy);
}

TEST_F(RootMigrationTest, FailedKeyDeletionMovesTheTargetBack)
{
    WriteFile(FTarget + "/profile.vmp", "newer profile");
    TVelmoraStorageLayout target(FTarget + "/profile.vmp");
    FVault->Secrets[target.ProfileCredentialKey()] = "target-profile-key";
    // Storing still works here and every deletion fails, so the error comes at a different step
    // than in the test before.
    FVault->FailDeletes = [](const std::string&) { return true; };
    EXPECT_THROW(TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTarget, FVault), EOSError);
    EXPECT_EQ(ReadFile(FTarget + "/profile.vmp"), "newer profile");
    EXPECT_FALSE(fs::exists(FTarget + ".pre-brimvale-return"));
    EXPECT_EQ(Secret(FTarget), "target-profile-key");
}

TEST_F(RootMigrationTest, NothingToDo)
{
    // Without a vault the keys could not follow the folders, so the call is refused before
    // anything moves; the checks below see both roots unchanged.
    EXPECT_THROW(TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTarget, nullptr), Core::EArgumentNilException);
    // Same folder, or a legacy folder that is not there.
    TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FLegacy + "/", FVault);
    TVelmoraStorageLayout::MigrateRootBeforeOpen(FTemp / "missing", FTarget, FVault);
    EXPECT_TRUE(fs::exists(FLegacy));
    EXPECT_FALSE(fs::exists(FTarget));
    // Names that differ only in letter case are different folders here.
    TVelmoraStorageLayout::MigrateRootBeforeOpen(FLegacy, FTemp / "Tervane/BRIMVALE", FVault);
    // Comes last because this call is a real migration and uses up the legacy root.
    EXPECT_TRUE(fs::exists(FTemp / "Tervane/BRIMVALE/profile.vmp"));
}

TEST_F(RootMigrationTest, DefaultRootMigrationSetsOverrideOnlyWhenLegacyRootStays)
{
    // Makes the fixture's FLegacy and FTarget the default roots, so the call without paths works
    // on them.
    TScopedEnv xdg("XDG_DATA_HOME", FTemp.Path().string());
    TScopedEnv dataDir("VELMORA_DATA_DIR", std::nullopt);
    TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(FVault);
    // After a successful move the normal default already leads to the target, and no override is
    // needed.
    EXPECT_EQ(TVelmoraStorageLayout::RootOverride(), "");
    EXPECT_EQ(TVelmoraStorageLayout::DefaultRootDirectory(), FTarget);
    EXPECT_TRUE(fs::exists(FTarget + "/profile.vmp"));

    // Move it back, let the migration fail: the legacy root stays in use.
    fs::rename(FTarget, FLegacy);
    // Unlike MigrateRootBeforeOpen, the default migration does not pass the error on; it records
    // the legacy root as override so that the program goes on with the data where it is.
    FVault->FailStores = [](const std::string&) { return true; };
    TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(FVault);
    EXPECT_EQ(TVelmoraStorageLayout::RootOverride(), FLegacy);
    EXPECT_EQ(TVelmoraStorageLayout::DefaultRootDirectory(), FLegacy);
    // With the override set, the call does nothing.
    FVault->FailStores = nullptr;
    TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(FVault);
    // The vault works again, so a new attempt could succeed; the legacy root is still there
    // because the override stopped it.
    EXPECT_TRUE(fs::exists(FLegacy));
}

TEST_F(RootMigrationTest, DataDirSkipsDefaultRootMigration)
{
    TScopedEnv xdg("XDG_DATA_HOME", FTemp.Path().string());
    // A data folder chosen through the environment replaces the default root, so the default
    // migration leaves both folders alone.
    TScopedEnv dataDir("VELMORA_DATA_DIR", FTemp / "elsewhere");
    TVelmoraStorageLayout::MigrateDefaultRootBeforeOpen(FVault);
    EXPECT_TRUE(fs::exists(FLegacy));
    EXPECT_FALSE(fs::exists(FTarget));
}

// Private folders: every missing level is made owner-only, an existing folder is fine as it
// stands, and a file where a folder belongs is refused.
TEST_F(StorageLayoutTest, CreatePrivateDirectoriesMakesEachMissingLevel)
{
    namespace fs = std::filesystem;
    const std::string deep = FTemp / "a/b/c";
    // Returns 0 or an errno value instead of throwing, so each result is compared with a number.
    ASSERT_EQ(StorageFiles::CreatePrivateDirectories(deep), 0);
    for (const char* level : { "a", "a/b", "a/b/c" }) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(fs::is_directory(FTemp / level));
        // The mask keeps the nine permission bits and drops the others, such as a set-group-ID bit
        // inherited from the parent folder, which would spoil the comparison with 0700.
        EXPECT_EQ(fs::status(FTemp / level).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // One level more below folders that stand, and the same folder again.
    EXPECT_EQ(StorageFiles::CreatePrivateDirectories(FTemp / "a/b/d"), 0);
    EXPECT_TRUE(fs::is_directory(FTemp / "a/b/d"));
    // An existing folder counts as success, not as EEXIST.
    EXPECT_EQ(StorageFiles::CreatePrivateDirectories(deep), 0);
    // A file in the way, as the folder itself or above it.
    { std::ofstream(FTemp / "a/file") << "x"; }
    EXPECT_EQ(StorageFiles::CreatePrivateDirectories(FTemp / "a/file"), ENOTDIR);
    EXPECT_EQ(StorageFiles::CreatePrivateDirectories(FTemp / "a/file/below/more"), ENOTDIR);
    EXPECT_FALSE(fs::exists(FTemp / "a/file/below"));
}

// A folder flush that cannot be done is said, never taken for done: a folder that is not
// there, a file in its place, and a process out of file descriptors (the open itself fails).
TEST_F(StorageLayoutTest, SyncDirectoryReturnsWhatFailed)
{
    { std::ofstream(FTemp / "file") << "x"; }
    EXPECT_EQ(StorageFiles::SyncDirectory(FTemp.Path().string()), 0);
    EXPECT_EQ(StorageFiles::SyncDirectory(FTemp / "missing"), ENOENT);
    EXPECT_EQ(StorageFiles::SyncDirectory(FTemp / "file"), ENOTDIR);

    // The limit holds for the whole process, so the old one is kept to be put back.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor up to the limit taken: the next open gets EMFILE.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // open returns the lowest free descriptor, so all numbers below the probe are in use. It is
    // closed again and serves only as a number.
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit tight = saved;
    // RLIMIT_NOFILE is one more than the highest descriptor allowed. With a probe of 3, a limit of
    // 3 allows 0 to 2, which are all taken. Only the soft limit is lowered, so it can be raised
    // again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The result is kept and checked after the limit is restored, because reporting a failure and
    // cleaning up the temporary folder may need descriptors themselves.
    const int error = StorageFiles::SyncDirectory(FTemp.Path().string());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(error, EMFILE);
}
