/*
 * Checks saving, deleting and suggesting mail accounts against a mocked repository and a
 * credential vault held in memory. Most cases start from a valid account and settings and change
 * just what they need, so a message can be traced to one rule. The repository mock shows which
 * calls were made, while the vault's map is compared afterwards to see which secrets remain. The
 * last test covers the host and domain helpers on their own.
 */
#include "Application/Accounts/AccountService.h"
#include "Application/Accounts/MailHostRules.h"

#include "Mocks/MockAccountRepository.h"
#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace Velmora::Application {
namespace {

using namespace Testing;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::StrictMock;

// A valid GUID that begins with a letter; one case repeats it with a capital A to show that the
// two account ids are compared exactly.
const std::string AccountId = "a0000000-0000-4000-8000-000000000001";

// Passes validation together with Settings() and a password, so a test case only has to spoil what
// it is about.
TMailAccount Account()
{
    TMailAccount a;
    a.Id = AccountId;
    a.DisplayName = "Anna";
    a.EmailAddress = "anna@example.org";
    a.Provider = "imap";
    return a;
}

// Ports, security, sync values and sign-in mode keep the defaults of the type. The passing cases
// rely on those being valid too.
TMailAccountSettings Settings()
{
    TMailAccountSettings s;
    s.AccountId = AccountId;
    s.IncomingHost = "imap.example.org";
    s.OutgoingHost = "smtp.example.org";
    s.CredentialKey = "velmora-account:1";
    return s;
}

// A vault held in a map, so tests see what remains.
class TMapVault : public ICredentialVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        auto it = Secrets.find(AKey);
        if (it == Secrets.end())
            return false;
        // Written only on a hit; for an unknown key the caller's string stays as it was.
        ASecret = it->second;
        return true;
    }
    // Replaces the secret of an existing key. Keys are case-sensitive here, so "Old-Key" and
    // "old-key" are two entries.
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override { Secrets[AKey] = ASecret; }
    // Erasing a key that is not there does nothing, so an account without a token can be deleted
    // the same way.
    void DeleteSecret(const std::string& AKey) override { Secrets.erase(AKey); }
    std::map<std::string, std::string> Secrets;
};

// The exception text is the name of the missing parameter, which tells the two checks apart. FAIL
// is reached only if the constructor accepts null.
TEST(AccountService, RequiresRepositoryAndVault)
{
    auto vault = std::make_shared<TMapVault>();
    auto accounts = std::make_shared<NiceMock<MockAccountRepository>>();
    try {
        TAccountService(nullptr, vault);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "AAccounts");
    }
    try {
        TAccountService(accounts, nullptr);
        FAIL();
    } catch (const Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "ACredentials");
    }
}

// Rows that break two rules at once fix the order of the checks. A bad id with an empty display
// name must report the id, a blank name with an empty server must report the name, and a blank key
// with an empty password must report the key.
TEST(AccountService, ValidationRunsItsChecksInOrderAndWritesNothingOnFailure)
{
    using TChange = std::function<void(TMailAccount&, TMailAccountSettings&, std::string&)>;
    // Limits are tried on both sides: ports 0 and 65536 fail where 1 and 65535 pass, and 36500
    // days pass where 36501 fail. For sign-in without encryption, "127.0.0.1.example.org" and
    // "localhost.example.org" must be refused, as they only begin like a local name. An empty
    // password passes with OAuth, or when the vault already holds one under the key.
    const struct {
        const char* Expected; // empty: passes
        TChange Change;
    } cases[] = {
        {"Die Konto-ID ist keine GUID.", [](auto& a, auto& s, auto&) { a.Id = "x"; s.AccountId = "x"; a.DisplayName = ""; }},
        {"Die Servereinstellungen gehören nicht zum Konto.",
            [](auto&, auto& s, auto&) { s.AccountId = "A0000000-0000-4000-8000-000000000001"; }},
        {"Bitte eine gueltige E-Mail-Adresse eingeben.", [](auto& a, auto&, auto&) { a.EmailAddress = "anna@"; }},
        {"Bitte eine gueltige E-Mail-Adresse eingeben.", [](auto& a, auto&, auto&) { a.EmailAddress = "anna"; }},
        {"Bitte einen Anzeigenamen eingeben.", [](auto& a, auto& s, auto&) { a.DisplayName = "  "; s.IncomingHost = ""; }},
        {"Posteingangs- und Postausgangsserver müssen angegeben werden.", [](auto&, auto& s, auto&) { s.OutgoingHost = " "; }},
        {"Serverports müssen zwischen 1 und 65535 liegen.", [](auto&, auto& s, auto&) { s.IncomingPort = 0; }},
        {"Serverports müssen zwischen 1 und 65535 liegen.", [](auto&, auto& s, auto&) { s.OutgoingPort = 65536; }},
        {"", [](auto&, auto& s, auto&) { s.IncomingPort = 65535; s.OutgoingPort = 1; }},
        {"Der Synchronisationszeitraum ist ungültig.", [](auto&, auto& s, auto&) { s.SyncDays = -1; }},
        {"Der Synchronisationszeitraum ist ungültig.", [](auto&, auto& s, auto&) { s.SyncDays = 36501; }},
        {"", [](auto&, auto& s, auto&) { s.SyncDays = 0; }},
        {"", [](auto&, auto& s, auto&) { s.SyncDays = 36500; s.SyncLimit = 10000; }},
        {"Das Abruflimit muss zwischen 1 und 10000 Nachrichten liegen.", [](auto&, auto& s, auto&) { s.SyncLimit = 0; }},
        {"Das Abruflimit muss zwischen 1 und 10000 Nachrichten liegen.", [](auto&, auto& s, auto&) { s.SyncLimit = 10001; }},
        {"", [](auto&, auto& s, auto&) { s.SyncLimit = 1; }},
        {"Der sichere Schlüssel für das Konto fehlt.", [](auto&, auto& s, auto& p) { s.CredentialKey = " "; p.clear(); }},
        {"Bitte ein Passwort oder App-Passwort eingeben.", [](auto&, auto&, auto& p) { p.clear(); }},
        {"", [](auto&, auto& s, auto& p) { s.CredentialKey = "stored-key"; p.clear(); }},
        // A password goes unencrypted only to a server on this machine.
        {"Die Anmeldung mit Kennwort ist ohne Verschlüsselung nur für einen Server auf diesem Rechner erlaubt.",
            [](auto&, auto& s, auto&) { s.IncomingSecurity = "None"; }},
        {"Die Anmeldung mit Kennwort ist ohne Verschlüsselung nur für einen Server auf diesem Rechner erlaubt.",
            [](auto&, auto& s, auto&) { s.OutgoingSecurity = "none"; s.OutgoingHost = "127.0.0.1.example.org"; }},
        {"Die Anmeldung mit Kennwort ist ohne Verschlüsselung nur für einen Server auf diesem Rechner erlaubt.",
            [](auto&, auto& s, auto&) { s.IncomingSecurity = "none"; s.IncomingHost = "localhost.example.org"; }},
        {"", [](auto&, auto& s, auto&) { s.IncomingSecurity = "none"; s.IncomingHost = " LocalHost "; s.OutgoingSecurity = "none"; s.OutgoingHost = "127.0.0.1"; }},
        {"", [](auto&, auto& s, auto&) { s.IncomingSecurity = "none"; s.IncomingHost = "[::1]"; s.OutgoingSecurity = "none"; s.OutgoingHost = "::1"; }},
        {"Bitte einen unterstützten OAuth-Anbieter wählen.",
            [](auto&, auto& s, auto&) { s.AuthMode = " OAuth2 "; s.OAuthProvider = "yahoo"; }},
        {"Bitte die OAuth-Client-ID der Desktop-Anwendung eingeben.",
            [](auto&, auto& s, auto&) { s.AuthMode = "oauth2"; s.OAuthProvider = "Google"; }},
        // An "imap" account with Google sign-in needs no HTTPS addresses; the same on an
        // Exchange account is refused.
        {"", [](auto&, auto& s, auto& p) { s.AuthMode = "oauth2"; s.OAuthProvider = "google"; s.OAuthClientId = "c"; p.clear(); }},
        {"Für Exchange bitte Hybrid Modern Authentication oder AD FS wählen.",
            [](auto& a, auto& s, auto&) { a.Provider = "Exchange"; s.AuthMode = "oauth2"; s.OAuthProvider = "google"; s.OAuthClientId = "c"; }},
        {"Für Exchange OAuth muss die EWS-URL vollständig mit HTTPS angegeben werden.",
            [](auto& a, auto& s, auto&) { a.Provider = "exchange"; s.AuthMode = "oauth2"; s.OAuthProvider = "exchange_hybrid"; s.OAuthClientId = "c"; s.IncomingHost = "http://ews.example.org/EWS/Exchange.asmx"; }},
        {"Bitte die HTTPS-Ressourcen-URL der Exchange-Veröffentlichung eingeben.",
            [](auto& a, auto& s, auto&) { a.Provider = "exchange"; s.AuthMode = "oauth2"; s.OAuthProvider = "exchange_hybrid"; s.OAuthClientId = "c"; s.IncomingHost = " HTTPS://ews.example.org"; }},
        {"", [](auto& a, auto& s, auto&) { a.Provider = "exchange"; s.AuthMode = "oauth2"; s.OAuthProvider = "exchange_hybrid"; s.OAuthClientId = "c"; s.IncomingHost = "https://ews.example.org"; s.OAuthResource = "https://ews.example.org"; }},
        {"Bitte die HTTPS-Basis-URL des AD-FS-Dienstes eingeben.",
            [](auto& a, auto& s, auto&) { a.Provider = "exchange"; s.AuthMode = "oauth2"; s.OAuthProvider = "exchange_adfs"; s.OAuthClientId = "c"; s.IncomingHost = "https://ews.example.org"; s.OAuthResource = "https://ews.example.org"; s.OAuthAuthority = "adfs.example.org"; }},
    };
    for (const auto& c : cases) {
        // Fresh copies for each row, so no change carries over into the next.
        auto account = Account();
        auto settings = Settings();
        std::string password = "pw";
        c.Change(account, settings, password);
        auto vault = std::make_shared<TMapVault>();
        // Serves two purposes: the row with "stored-key" may leave its password empty, and after a
        // refusal the count must still be 1, which shows that nothing was added.
        vault->Secrets["stored-key"] = "old";
        // The nice mock answers calls without an expectation with defaults, so TryGetSettings
        // reports no stored settings here.
        auto accounts = std::make_shared<NiceMock<MockAccountRepository>>();
        // Tests the first character: an empty text marks a row that must pass. The expectations
        // have to be in place before Save runs.
        if (*c.Expected) {
            EXPECT_CALL(*accounts, SaveAccount(_, _)).Times(0);
            EXPECT_CALL(*accounts, EnsureStandardFolders(_)).Times(0);
        } else {
            // Compared by value, so the settings must arrive as they were entered. " LocalHost "
            // counts as local in the check but is saved with its spaces.
            EXPECT_CALL(*accounts, SaveAccount(account, settings));
        }
        TAccountService service(accounts, vault);
        try {
            service.Save(account, settings, password);
            // Reached only without an exception. If a refusal was expected, the comparison fails
            // and prints the message that did not come.
            EXPECT_STREQ("", c.Expected);
        } catch (const Core::EArgumentException& e) {
            // Also catches a row that should have passed, because its expected text is empty.
            EXPECT_STREQ(e.what(), c.Expected);
            EXPECT_EQ(vault->Secrets.size(), 1u) << c.Expected;
        }
    }
}

// Saves twice against the same stored settings, first with a key that differs only in case, then
// with a really new one.
TEST(AccountService, SaveStoresThePasswordAndRemovesSecretsOfAChangedKey)
{
    auto vault = std::make_shared<TMapVault>();
    auto accounts = std::make_shared<NiceMock<MockAccountRepository>>();
    TMailAccountSettings stored = Settings();
    stored.CredentialKey = "Old-Key";
    // The answer never changes, so both saves see "Old-Key" as the stored key, whatever the first
    // one wrote.
    ON_CALL(*accounts, TryGetSettings(AccountId, _)).WillByDefault([&](const TEntityId&, TMailAccountSettings& s) {
        s = stored;
        return true;
    });
    {
        ::testing::InSequence order;
        EXPECT_CALL(*accounts, SaveAccount(_, _));
        EXPECT_CALL(*accounts, EnsureStandardFolders(AccountId));
        EXPECT_CALL(*accounts, EnsureDefaultCalendar(AccountId));
    }
    TAccountService service(accounts, vault);

    // The same key in other letters removes nothing.
    vault->Secrets = {{"Old-Key", "old"}, {"Old-Key:oauth2", "{token}"}};
    auto settings = Settings();
    settings.CredentialKey = "old-key";
    service.Save(Account(), settings, "pw");
    // The two seeded secrets plus the password now stored under "old-key". Had the change of case
    // counted as a new key, the seeded ones would be gone.
    EXPECT_EQ(vault->Secrets.size(), 3u);

    ::testing::Mock::VerifyAndClearExpectations(accounts.get());
    settings.CredentialKey = "new-key";
    service.Save(Account(), settings, "new-password");
    // The password and the token of "Old-Key" are both removed. "old-key" remains because removal
    // goes by the exact key the repository reports.
    EXPECT_EQ(vault->Secrets,
        (std::map<std::string, std::string> {{"new-key", "new-password"}, {"old-key", "pw"}}));
}

// An account's secrets are its key and the same key with ":oauth2" added. "other" belongs to
// someone else and must survive.
TEST(AccountService, DeleteRemovesTheSecretsThenTheAccount)
{
    auto vault = std::make_shared<TMapVault>();
    vault->Secrets = {{"k", "pw"}, {"k:oauth2", "t"}, {"other", "x"}};
    auto accounts = std::make_shared<NiceMock<MockAccountRepository>>();
    ON_CALL(*accounts, TryGetSettings(AccountId, _)).WillByDefault([](const TEntityId&, TMailAccountSettings& s) {
        s.CredentialKey = "k";
        return true;
    });
    EXPECT_CALL(*accounts, DeleteAccount(AccountId));
    const std::string unknown = "b0000000-0000-4000-8000-000000000002";
    // No settings are found for this id, so there is no key to clear, yet the repository must
    // still be asked to delete it.
    EXPECT_CALL(*accounts, DeleteAccount(unknown));
    TAccountService service(accounts, vault);
    service.Delete(AccountId);
    EXPECT_EQ(vault->Secrets, (std::map<std::string, std::string> {{"other", "x"}}));
    service.Delete(unknown);
    EXPECT_EQ(vault->Secrets.size(), 1u);
}

// Suggestions depend on the domain alone. Regional names such as gmx.co.uk and subdomains such as
// mail.yahoo.de count as the provider, while names that only contain its name are refused.
TEST(AccountService, SuggestSettingsForKnownProviders)
{
    const struct {
        const char* Address;
        const char* Incoming; // empty: not recognised
        const char* AuthMode;
    } cases[] = {
        {" Anna@GMail.com ", "imap.gmail.com", "oauth2"},
        {"a@googlemail.com", "imap.gmail.com", "oauth2"},
        {"a@hotmail.com", "outlook.office365.com", "oauth2"},
        {"a@me.com", "imap.mail.me.com", "password"},
        {"a@gmx.de", "imap.gmx.net", "password"},
        {"a@gmx.at", "imap.gmx.net", "password"},
        {"a@gmx.co.uk", "imap.gmx.net", "password"},
        {"a@web.de", "imap.web.de", "password"},
        {"a@yahoo.com", "imap.mail.yahoo.com", "password"},
        {"a@mail.yahoo.de", "imap.mail.yahoo.com", "password"},
        {"a@t-online.de", "secureimap.t-online.de", "password"},
        // Two "@": the domain is what follows the last one.
        {"x@evil.example@gmail.com", "imap.gmail.com", "oauth2"},
        // Names that merely end or begin with a provider's name are someone else's.
        {"a@notyahoo.com", "", ""},
        {"a@myyahoo.de", "", ""},
        {"a@gmx.attacker.example", "", ""},
        {"a@evilgmail.com", "", ""},
        {"a@gmail.com.example", "", ""},
        {"a@example.org", "", ""},
    };
    auto accounts = std::make_shared<NiceMock<MockAccountRepository>>();
    TAccountService service(accounts, std::make_shared<TMapVault>());
    for (const auto& c : cases) {
        TMailAccountSettings s;
        // Starts from outdated values, so the checks below prove that each one is replaced and
        // does not merely happen to fit.
        s.IncomingPort = 143;
        s.OAuthProvider = "stale";
        s.OAuthTenant = " ";
        s.SyncDays = -5;
        s.SyncLimit = 0;
        if (!*c.Incoming) {
            try {
                service.SuggestSettings(c.Address, s);
                ADD_FAILURE() << c.Address;
            } catch (const Core::EArgumentException& e) {
                EXPECT_STREQ(e.what(), "Der Anbieter ist nicht sicher erkannt. Bitte die manuelle Einrichtung verwenden.");
            }
            // A refusal must leave the settings without a host, so the form cannot show half a
            // suggestion.
            EXPECT_TRUE(s.IncomingHost.empty()) << c.Address;
            continue;
        }
        service.SuggestSettings(c.Address, s);
        EXPECT_EQ(s.IncomingHost, c.Incoming) << c.Address;
        EXPECT_EQ(s.AuthMode, c.AuthMode) << c.Address;
        // These ports and modes hold for each recognised row, whichever provider it is.
        EXPECT_EQ(s.IncomingPort, 993);
        EXPECT_EQ(s.IncomingSecurity, "tls");
        EXPECT_EQ(s.OutgoingPort, 587);
        EXPECT_EQ(s.OutgoingSecurity, "starttls");
        EXPECT_EQ(s.OAuthTenant, "common");
        EXPECT_EQ(s.IncomingUser, std::string(c.Address).substr(std::string(c.Address).find_first_not_of(' '),
                                      std::string(c.Address).find_last_not_of(' ') - std::string(c.Address).find_first_not_of(' ') + 1));
        EXPECT_EQ(s.OutgoingUser, s.IncomingUser);
        EXPECT_EQ(s.SyncDays, 90);
        EXPECT_EQ(s.SyncLimit, 250);
        // A provider with password sign-in must clear the field, so "stale" becomes empty. With
        // OAuth the Gmail host means "google" and the remaining one "microsoft".
        EXPECT_EQ(s.OAuthProvider, std::string(c.AuthMode) == "oauth2" ? (std::string(c.Incoming) == "imap.gmail.com" ? "google" : "microsoft") : "");
    }
    TMailAccountSettings s;
    // Nothing follows the @, so there is no domain to recognise.
    EXPECT_THROW(service.SuggestSettings("no-domain@", s), Core::EArgumentException);
}

// A host matches when it equals the domain or ends with it right after a dot; case, outer spaces
// and a final dot do not count. An empty domain matches nothing, not even an empty host.
TEST(MailHostRules, HostMatchesDomainByLabel)
{
    const struct {
        const char* Host;
        const char* Domain;
        bool Expected;
    } cases[] = {
        {"imap.gmail.com", "gmail.com", true},
        {"GMAIL.com.", " gmail.com", true},
        {"evilgmail.com", "gmail.com", false},
        {"gmail.com.evil", "gmail.com", false},
        {"x", "", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostMatchesDomain(c.Host, c.Domain), c.Expected) << c.Host << " in " << c.Domain;
    // The part after the last @ is taken, trimmed and put into lower case, including the umlaut.
    // It stays in Unicode and is not turned into the ASCII form.
    EXPECT_EQ(ExtractEmailDomain("  A@B@ÄRZTE.De "), "ärzte.de");
}

}
}
