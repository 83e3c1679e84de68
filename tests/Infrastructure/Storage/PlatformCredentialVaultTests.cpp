// The platform vault against a real Secret Service: gnome-keyring on a private D-Bus
// session bus that each test starts and stops itself.

#include "Infrastructure/Storage/PlatformCredentialVault.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "SecretServiceSession.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

namespace {

class PlatformCredentialVaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Socket paths are limited to 108 bytes: keep the folder name short.
        char pattern[] = "/tmp/velmora-kr-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FFolder = pattern;
        FSession = std::make_unique<TSecretServiceSession>(FFolder);
        FKey = "velmora-test/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        FSession.reset();
        std::error_code error;
        fs::remove_all(FFolder, error);
    }

    std::string FFolder;
    std::unique_ptr<TSecretServiceSession> FSession;
    std::string FKey;
    TPlatformCredentialVault FVault;
};

}

TEST_F(PlatformCredentialVaultTest, SecretsRoundTripThroughGnomeKeyring)
{
    FSession->StartKeyring(kuUnlocked);
    std::string secret;
    EXPECT_FALSE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, "");

    FVault.StoreSecret(FKey, "s3cr3t-äö");
    ASSERT_TRUE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, "s3cr3t-äö");
    // Another client of the Secret Service sees the item under its key.
    EXPECT_EQ(FSession->SecretToolLookup(FKey), "s3cr3t-äö");

    // A later write replaces the earlier one; another vault object reads the same item.
    FVault.StoreSecret(FKey, "second");
    TPlatformCredentialVault other;
    ASSERT_TRUE(other.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, "second");

    // The item is in the keyring, not in this process: it survives a daemon restart.
    FSession->StartKeyring(kuUnlocked);
    ASSERT_TRUE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, "second");

    FVault.DeleteSecret(FKey);
    EXPECT_FALSE(FVault.TryGetSecret(FKey, secret));
    FVault.DeleteSecret(FKey);
    FVault.DeleteSecret("velmora-test/never-stored");
}

TEST_F(PlatformCredentialVaultTest, EmptySecretAndSizeLimit)
{
    FSession->StartKeyring(kuUnlocked);
    std::string secret = "x";
    FVault.StoreSecret(FKey, "");
    ASSERT_TRUE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, "");

    FVault.StoreSecret(FKey, std::string(2560, 'a'));
    ASSERT_TRUE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret.size(), 2560u);

    std::string umlauts;
    for (int i = 0; i < 1300; ++i)
        umlauts += "ä";  // 1300 characters, 2600 bytes
    for (const std::string& tooLarge : { std::string(2561, 'a'), umlauts }) {
        try {
            FVault.StoreSecret(FKey, tooLarge);
            ADD_FAILURE();
        } catch (const Core::EArgumentOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), "Credential secret is too large.");
        }
    }
    ASSERT_TRUE(FVault.TryGetSecret(FKey, secret));
    EXPECT_EQ(secret, std::string(2560, 'a'));

    EXPECT_THROW(FVault.StoreSecret("  ", "x"), Core::EArgumentException);
}

TEST_F(PlatformCredentialVaultTest, SessionKeysNeverReachTheKeyring)
{
    FSession->StartKeyring(kuUnlocked);
    const std::string key = "VELMORA-SESSION-ACCOUNT:" + FKey;
    FVault.StoreSecret(key, "session only");
    std::string secret;
    TPlatformCredentialVault other;
    ASSERT_TRUE(other.TryGetSecret(key, secret));
    EXPECT_EQ(secret, "session only");
    EXPECT_EQ(FSession->SecretToolLookup(key), "");
    FVault.DeleteSecret(key);
    EXPECT_FALSE(other.TryGetSecret(key, secret));
}

// A locked keyring must not read as "no key": the key store would make a new database
// key and overwrite the real one, and the user's mail would be unreadable.
TEST_F(PlatformCredentialVaultTest, LockedKeyringRaisesAndLeavesExistingKeysAlone)
{
    FSession->StartKeyring(kuUnlocked);
    auto vault = std::make_shared<TPlatformCredentialVault>();
    TVelmoraStorageLayout layout(FFolder + "/data/profile.vmp");
    TVelmoraDatabaseKeyStore keys(&layout, vault);
    const std::string realKey = keys.ProfileKey(true);

    FSession->StartKeyring(kuLocked);
    std::string secret;
    EXPECT_THROW(vault->TryGetSecret(layout.ProfileCredentialKey(), secret), EOSError);
    EXPECT_EQ(secret, "");
    EXPECT_THROW(keys.ProfileKey(true), EOSError);
    EXPECT_THROW(vault->StoreSecret(layout.ProfileCredentialKey(), "replacement"), EOSError);
    EXPECT_THROW(vault->DeleteSecret(layout.ProfileCredentialKey()), EOSError);

    FSession->StartKeyring(kuUnlocked);
    EXPECT_EQ(keys.ProfileKey(false), realKey);
}

TEST_F(PlatformCredentialVaultTest, AbsentSecretServiceRaises)
{
    // A session bus on which no Secret Service runs.
    std::string secret;
    EXPECT_THROW(FVault.TryGetSecret(FKey, secret), EOSError);
    EXPECT_THROW(FVault.StoreSecret(FKey, "x"), EOSError);
    EXPECT_THROW(FVault.DeleteSecret(FKey), EOSError);
    auto vault = std::make_shared<TPlatformCredentialVault>();
    TVelmoraStorageLayout layout(FFolder + "/data/profile.vmp");
    TVelmoraDatabaseKeyStore keys(&layout, vault);
    EXPECT_THROW(keys.ProfileKey(true), EOSError);

    // No session bus at all.
    DisconnectPlatformCredentialVault();
    TScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FFolder + "/no-such-socket");
    EXPECT_THROW(FVault.TryGetSecret(FKey, secret), EOSError);
    EXPECT_THROW(FVault.StoreSecret(FKey, "x"), EOSError);
    DisconnectPlatformCredentialVault();
}
