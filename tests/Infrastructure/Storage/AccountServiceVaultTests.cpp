// The account service's secret handling against the real Secret Service (gnome-keyring on
// a private D-Bus session bus) and a real store file.

#include "Application/Accounts/AccountService.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Storage/PlatformCredentialVault.h"

#include "../Mail/MailStoreFixture.h"
#include "SecretServiceSession.h"
#include "StorageTestSupport.h"

namespace {

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

// All tests of the class share one keyring session, while the store, service, account and settings
// are built anew for each test.
class AccountServiceVault : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the generated name back over the XXXXXX, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-as-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        Folder = pattern;
        Session = new TSecretServiceSession(Folder);
        Session->StartKeyring(kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session is ended before its folder is removed, since it was started on that folder.
        delete Session;
        Session = nullptr;
        std::error_code error;
        fs::remove_all(Folder, error);
    }

    void SetUp() override
    {
        FService = std::make_unique<Application::TAccountService>(
            TSqliteAccountRepository::Create(&FStore.Connection()), FVault);
        FAccount.Id = Core::NewEntityId();
        FAccount.DisplayName = "Anna";
        FAccount.EmailAddress = "anna@example.org";
        FAccount.Provider = "imap";
        FSettings.AccountId = FAccount.Id;
        FSettings.IncomingHost = "imap.example.org";
        FSettings.OutgoingHost = "smtp.example.org";
        // The fresh account id makes the key unique, so secrets left in the shared keyring by one
        // test cannot be found by another.
        FSettings.CredentialKey = "velmora-test/" + FAccount.Id;
    }

    static inline std::string Folder;
    static inline TSecretServiceSession* Session = nullptr;
    // Declared before FService, which works on this store's connection: members are destroyed in
    // reverse order, so the service goes first.
    MailStoreTesting::TMailStore FStore;
    std::shared_ptr<TPlatformCredentialVault> FVault = std::make_shared<TPlatformCredentialVault>();
    std::unique_ptr<Application::TAccountService> FService;
    Domain::TMailAccount FAccount;
    Domain::TMailAccountSettings FSettings;
};

TEST_F(AccountServiceVault, KeyChangeAndDeletionRemoveTheOldSecrets)
{
    const std::string oldKey = FSettings.CredentialKey;
    FService->Save(FAccount, FSettings, "first-password");
    // Reads the keyring through a separate lookup rather than through the vault, so a password the
    // service merely remembered would not pass.
    EXPECT_EQ(Session->SecretToolLookup(oldKey), "first-password");
    // The OAuth token lies under the credential key plus ":oauth2". It is planted by hand to check
    // that a key change clears this second entry too.
    FVault->StoreSecret(oldKey + ":oauth2", "{\"refresh\":\"r\"}");

    // A later save without a password keeps the stored one and passes validation by it.
    FService->Save(FAccount, FSettings, "");
    std::string password;
    ASSERT_TRUE(FService->TryGetPassword(FSettings, password));
    EXPECT_EQ(password, "first-password");

    // A changed credential key moves the account: the save must store under the new key and remove
    // both entries of the old one, which nothing would refer to any more.
    FSettings.CredentialKey = oldKey + "-renewed";
    FService->Save(FAccount, FSettings, "second-password");
    EXPECT_EQ(Session->SecretToolLookup(oldKey), "");
    EXPECT_EQ(Session->SecretToolLookup(oldKey + ":oauth2"), "");
    EXPECT_EQ(Session->SecretToolLookup(FSettings.CredentialKey), "second-password");

    Domain::TMailAccountSettings stored;
    ASSERT_TRUE(FService->TryGetSettings(FAccount.Id, stored));
    EXPECT_EQ(stored.CredentialKey, FSettings.CredentialKey);

    // Planted again under the new key, because deletion has to clear both entries of whichever key
    // the stored settings name.
    FVault->StoreSecret(FSettings.CredentialKey + ":oauth2", "token");
    FService->Delete(FAccount.Id);
    EXPECT_EQ(Session->SecretToolLookup(FSettings.CredentialKey), "");
    EXPECT_EQ(Session->SecretToolLookup(FSettings.CredentialKey + ":oauth2"), "");
    EXPECT_FALSE(FService->TryGetSettings(FAccount.Id, stored));
}

TEST_F(AccountServiceVault, AFailedValidationStoresNoPassword)
{
    // A limit of 0 is outside the accepted range, so validation throws.
    FSettings.SyncLimit = 0;
    EXPECT_THROW(FService->Save(FAccount, FSettings, "never-stored"), Core::EArgumentException);
    // The password must not be stored before validation passes; otherwise a rejected save would
    // leave a secret without an account.
    EXPECT_EQ(Session->SecretToolLookup(FSettings.CredentialKey), "");
    Domain::TMailAccountSettings stored;
    EXPECT_FALSE(FService->TryGetSettings(FAccount.Id, stored));
}

}
