/*
 * Checks two vaults that need no keyring service. The session vault keeps its secrets in one table
 * shared by its objects within the process, so the tests use key names of their own and delete
 * what they stored. The self-test vault passes ordinary keys on to that table, but answers
 * database keys of its own data root with a value derived from the key. A marker file in the root
 * records that the self-test owns it, and decides whether a root that already holds a profile is
 * accepted.
 */
#include "Infrastructure/Storage/SessionCredentialVault.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

TEST(SessionCredentialVault, KeyFamilies)
{
    EXPECT_TRUE(IsSessionCredentialKey("velmora-session-account:abc"));
    EXPECT_TRUE(IsSessionCredentialKey("VELMORA-SESSION-ACCOUNT:abc"));
    // A leading blank is not trimmed away, so this key falls outside the family.
    EXPECT_FALSE(IsSessionCredentialKey(" velmora-session-account:abc"));
    EXPECT_TRUE(IsSmokeDatabaseKey("Velmora/Database/x"));
    EXPECT_FALSE(IsSmokeDatabaseKey("velmora/databas"));
}

TEST(SessionCredentialVault, OneTableForEveryObject)
{
    TSessionCredentialVault a;
    TSessionCredentialVault b;
    a.StoreSecret("session-test:shared", "s3cr3t-äö");
    std::string secret;
    ASSERT_TRUE(b.TryGetSecret("session-test:shared", secret));
    EXPECT_EQ(secret, "s3cr3t-äö");
    // Keys compare exactly.
    EXPECT_FALSE(b.TryGetSecret("SESSION-TEST:shared", secret));
    // A miss also clears the output, which still held the secret from the successful read.
    EXPECT_EQ(secret, "");
    EXPECT_FALSE(b.TryGetSecret("session-test:shared ", secret));
    // Replace, empty secret, delete, delete again.
    b.StoreSecret("session-test:shared", "");
    // An empty secret is still a stored one; the return value, not the text, tells it from a
    // missing key.
    ASSERT_TRUE(a.TryGetSecret("session-test:shared", secret));
    EXPECT_EQ(secret, "");
    a.DeleteSecret("session-test:shared");
    a.DeleteSecret("session-test:shared");
    a.DeleteSecret("session-test:never-stored");
    EXPECT_FALSE(b.TryGetSecret("session-test:shared", secret));
}

TEST(SessionCredentialVault, RefusesBlankKey)
{
    TSessionCredentialVault vault;
    for (std::string key : { "", "  ", "\t\n" }) {
        try {
            vault.StoreSecret(key, "x");
            FAIL();
        } catch (const Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), "Credential key must not be empty.");
        }
    }
    std::string secret;
    // Reading with an empty key is an ordinary miss, whereas storing with one raises.
    EXPECT_FALSE(vault.TryGetSecret("", secret));
}

// ---- Self-test vault

namespace {

class SmokeCredentialVaultTest : public ::testing::Test {
protected:
    TStorageTempFolder FTemp;
};

}

TEST_F(SmokeCredentialVaultTest, DeterministicKeysForItsOwnRoot)
{
    TSmokeCredentialVault vault(FTemp / "selftest");
    EXPECT_TRUE(fs::exists(FTemp / "selftest/.velmora-self-test-root"));
    TVelmoraStorageLayout layout(FTemp / "selftest/profile.vmp");
    const std::string key = layout.StoreCredentialKey("0f8fad5b-d9cb-469f-a165-70867728950e");
    std::string secret;
    ASSERT_TRUE(vault.TryGetSecret(key, secret));
    EXPECT_TRUE(std::regex_match(secret, std::regex("^[0-9a-f]{64}$")));
    EXPECT_EQ(secret, SmokeDatabaseKey(key));
    // The same key in another vault object (another run) gives the same secret.
    TSmokeCredentialVault again(FTemp / "selftest");
    std::string secondSecret;
    ASSERT_TRUE(again.TryGetSecret(key, secondSecret));
    EXPECT_EQ(secondSecret, secret);
    // The profile key and the store key of one root lead to different secrets.
    ASSERT_TRUE(vault.TryGetSecret(layout.ProfileCredentialKey(), secondSecret));
    EXPECT_NE(secondSecret, secret);

    // Storing the deterministic key (any letter case) is accepted, anything else not.
    std::string upper = secret;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    vault.StoreSecret(key, upper);
    try {
        vault.StoreSecret(key, "random-key");
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Smoke database keys must use the isolated deterministic key.");
    }
    // Nothing is stored for such a key, so deleting it cannot make it go away: the next read
    // derives it again.
    vault.DeleteSecret(key);
    EXPECT_TRUE(vault.TryGetSecret(key, secret));
}

TEST_F(SmokeCredentialVaultTest, OtherKeysLiveInTheSessionTable)
{
    TSmokeCredentialVault vault(FTemp / "selftest");
    vault.StoreSecret("smoke-test:password", "pw");
    TSessionCredentialVault session;
    std::string secret;
    ASSERT_TRUE(session.TryGetSecret("smoke-test:password", secret));
    EXPECT_EQ(secret, "pw");
    vault.DeleteSecret("smoke-test:password");
    EXPECT_FALSE(session.TryGetSecret("smoke-test:password", secret));
}

// The deterministic keys are the same on every machine: they must never protect a
// user's real profile.
TEST_F(SmokeCredentialVaultTest, RefusesADataRootWithANormalProfile)
{
    for (std::string entry : { "profile.vmp", "mailboxes/x", "velmora.sqlite" }) {
        // A new folder for each entry shows that each one alone is enough for the refusal.
        TStorageTempFolder folder;
        WriteFile(folder / ("root/" + entry), "user data");
        try {
            TSmokeCredentialVault vault(folder / "root");
            ADD_FAILURE() << entry;
        } catch (const Core::EInvalidOperation&) {
        }
        // A marker left by a refused attempt would make the next vault take the user's root for
        // its own.
        EXPECT_FALSE(fs::exists(folder / "root/.velmora-self-test-root")) << entry;
    }
    // A root the self-test made itself may hold its profile.
    TSmokeCredentialVault first(FTemp / "owned");
    // The order matters: the first vault has marked the root before the profile appears, which is
    // why the second one accepts it.
    WriteFile(FTemp / "owned/profile.vmp", "self-test profile");
    EXPECT_NO_THROW(TSmokeCredentialVault(FTemp / "owned"));
}

TEST_F(SmokeCredentialVaultTest, DatabaseKeysOfOtherRootsAreNeitherAnsweredNorStored)
{
    TSmokeCredentialVault vault(FTemp / "selftest");
    TVelmoraStorageLayout userLayout(FTemp / "user/profile.vmp");
    const std::string key = userLayout.ProfileCredentialKey();
    std::string secret;
    EXPECT_FALSE(vault.TryGetSecret(key, secret));
    EXPECT_EQ(secret, "");
    // Even the correctly derived value is refused, because the key belongs to another root.
    EXPECT_THROW(vault.StoreSecret(key, SmokeDatabaseKey(key)), Core::EInvalidOperation);
    // A key store on that layout therefore cannot make a key through this vault.
    TVelmoraDatabaseKeyStore keys(&userLayout, std::make_shared<TSmokeCredentialVault>(FTemp / "selftest"));
    // No profile file exists, so the key store is free to create a key; the exception comes from
    // the vault, which refuses to store it.
    EXPECT_THROW(keys.ProfileKey(true), Core::EInvalidOperation);
}
