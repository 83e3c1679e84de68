/*
 * Runs the database key store against a map-backed vault and a temporary folder to pin down when a
 * key may be read, created or refused. The fixture ties layout, vault and key store together; the
 * tests steer them from outside by editing the vault's Secrets map, making its reads fail or
 * putting files where the layout expects them. StoreCount then shows whether a key was written.
 * The rule behind the tests is that a stored key or an existing file blocks the making of a new
 * key, while an empty entry counts as missing.
 */
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include "Core/Exceptions.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

namespace {

const std::string Account = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string OtherAccount = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const char* const MissingKeyMessage = "Der Datenbankschluessel fehlt im Anmeldeinformationsspeicher.";

// FKeys takes the address of FLayout and shares FVault, so both must be declared before it. The
// fixture writes no file under root, so a test starts without a profile or store file.
class DatabaseKeyStoreTest : public ::testing::Test {
protected:
    TStorageTempFolder FTemp;
    TVelmoraStorageLayout FLayout { FTemp / "root/profile.vmp" };
    std::shared_ptr<TMapVault> FVault = std::make_shared<TMapVault>();
    TVelmoraDatabaseKeyStore FKeys { &FLayout, FVault };
};

// 32 bytes are 256 bits; at 6 bits a character that is 42.67, hence 43 characters without padding.
bool IsKeyText(const std::string& AKey)
{
    static const std::regex pattern("^[A-Za-z0-9_-]{43}$");
    return std::regex_match(AKey, pattern);
}

}

TEST_F(DatabaseKeyStoreTest, RequiresLayoutAndVault)
{
    try {
        TVelmoraDatabaseKeyStore keys(nullptr, FVault);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "ALayout");
    }
    try {
        TVelmoraDatabaseKeyStore keys(&FLayout, nullptr);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "AVault");
    }
}

TEST_F(DatabaseKeyStoreTest, GeneratedKeysAreBase64UrlOf32Bytes)
{
    // A repeated key would collapse in the set and bring its size below 200.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string key = TVelmoraDatabaseKeyStore::GenerateDatabaseKey();
        EXPECT_TRUE(IsKeyText(key)) << key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST_F(DatabaseKeyStoreTest, CreatesOnceAndReadsBack)
{
    std::string profile = FKeys.ProfileKey(true);
    EXPECT_TRUE(IsKeyText(profile));
    EXPECT_EQ(FVault->Secrets.at(FLayout.ProfileCredentialKey()), profile);
    EXPECT_EQ(FKeys.ProfileKey(false), profile);
    // The create flag merely permits creation; a key already there comes back unchanged.
    EXPECT_EQ(FKeys.ProfileKey(true), profile);

    std::string store = FKeys.StoreKey(Account, true);
    std::string other = FKeys.StoreKey(OtherAccount, true);
    EXPECT_NE(store, other);
    EXPECT_NE(store, profile);
    EXPECT_EQ(FVault->Secrets.at(FLayout.StoreCredentialKey(Account)), store);
    // One write each for the profile and the two accounts; the repeated reads added none.
    EXPECT_EQ(FVault->StoreCount, 3);
}

TEST_F(DatabaseKeyStoreTest, MissingKeyWithoutCreateFlag)
{
    try {
        FKeys.ProfileKey(false);
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), MissingKeyMessage);
    }
    EXPECT_THROW(FKeys.StoreKey(Account, false), Core::EInvalidOperation);
    EXPECT_TRUE(FVault->Secrets.empty());
}

TEST_F(DatabaseKeyStoreTest, EmptyKeyOfNewFileIsReplaced)
{
    FVault->Secrets[FLayout.ProfileCredentialKey()] = "";
    EXPECT_THROW(FKeys.ProfileKey(false), Core::EInvalidOperation);
    std::string key = FKeys.ProfileKey(true);
    EXPECT_TRUE(IsKeyText(key));
    EXPECT_EQ(FVault->Secrets.at(FLayout.ProfileCredentialKey()), key);
}

// A vault that cannot answer must never lead to a new key: the new one would replace
// the real key and the store could not be opened again.
TEST_F(DatabaseKeyStoreTest, VaultReadFailureRaisesAndCreatesNothing)
{
    // Written straight into the map, so StoreCount stays 0 unless the key store itself writes.
    FVault->Secrets[FLayout.ProfileCredentialKey()] = "the-real-key";
    FVault->FailReads = true;
    EXPECT_THROW(FKeys.ProfileKey(true), EOSError);
    EXPECT_THROW(FKeys.StoreKey(Account, true), EOSError);
    EXPECT_EQ(FVault->StoreCount, 0);
    EXPECT_EQ(FVault->Secrets.at(FLayout.ProfileCredentialKey()), "the-real-key");
}

// A key is only made for a file that does not exist yet.
TEST_F(DatabaseKeyStoreTest, NoKeyIsCreatedForAnExistingFile)
{
    struct TCase {
        const char* Name;
        std::string File;
        std::function<std::string()> Read;
    };
    const std::string marker = FLayout.AttachmentRoot(Account) + "/" + std::string(AttachmentProtectionMarkerFileName);
    const std::vector<TCase> cases = {
        { "profile file exists", FLayout.ProfileFile(), [&] { return FKeys.ProfileKey(true); } },
        { "store file exists", FLayout.StoreFile(Account), [&] { return FKeys.StoreKey(Account, true); } },
        { "attachment marker exists", marker, [&] { return FKeys.StoreKey(Account, true); } },
    };
    for (const TCase& c : cases) {
        WriteFile(c.File, "existing");
        for (std::string present : { "<absent>", "" }) {
            FVault->Secrets.clear();
            // The comma joins both assignments into one statement, so the if governs the two of
            // them.
            if (present != "<absent>")
                FVault->Secrets[FLayout.ProfileCredentialKey()] = present,
                FVault->Secrets[FLayout.StoreCredentialKey(Account)] = present;
            try {
                c.Read();
                ADD_FAILURE() << c.Name;
            } catch (const Core::EInvalidOperation& e) {
                EXPECT_STREQ(e.what(), MissingKeyMessage) << c.Name;
            }
        }
        EXPECT_EQ(FVault->StoreCount, 0) << c.Name;
        // Each case must stand alone: a store file left behind would make the marker case pass by
        // itself.
        fs::remove(c.File);
    }
    // Once the files are gone, the key can be made.
    EXPECT_TRUE(IsKeyText(FKeys.StoreKey(Account, true)));
}

TEST_F(DatabaseKeyStoreTest, ConcurrentReadOrCreateMakesOneKey)
{
    constexpr int threadCount = 8;
    // Sized before the threads start, so each one writes its own element without a lock or a
    // reallocation.
    std::vector<std::string> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            // Each thread has its own key store, as each context does.
            TVelmoraDatabaseKeyStore keys(&FLayout, FVault);
            results[i] = keys.StoreKey(Account, true);
        });
    }
    for (auto& t : threads)
        t.join();
    for (const std::string& r : results)
        EXPECT_EQ(r, results[0]);
    // A single write for eight threads means that seven got the stored key instead of replacing
    // it.
    EXPECT_EQ(FVault->StoreCount, 1);
}

TEST_F(DatabaseKeyStoreTest, SameAccountUnderTwoProfilePathsGetsTwoKeys)
{
    TVelmoraStorageLayout second(FTemp / "other/profile.vmp");
    TVelmoraDatabaseKeyStore secondKeys(&second, FVault);
    EXPECT_NE(FKeys.StoreKey(Account, true), secondKeys.StoreKey(Account, true));
    // The credential key depends on the profile path, so two profiles can share a vault without
    // overwriting each other's keys.
    EXPECT_NE(FLayout.StoreCredentialKey(Account), second.StoreCredentialKey(Account));
}
