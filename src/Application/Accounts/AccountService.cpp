/*
 * Guards the way of mail accounts into the repository and of their secrets into the vault. Save
 * runs ValidateAccount before the first write, then stores the secret, the account with its
 * settings, the standard folders and the default calendar, and clears outdated secrets last. The
 * settings' credential key is the link between the two stores, so it must be read before the
 * record holding it is replaced or deleted. SuggestSettings stands apart: it only fills a settings
 * record from a fixed provider table and writes to neither store.
 */
#include "Application/Accounts/AccountService.h"

#include "Application/Accounts/MailHostRules.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <array>
#include <string_view>

namespace Velmora::Application {

namespace {

std::string Trimmed(std::string_view AText)
{
    return std::string(Core::Trim(AText));
}

// Only AText is trimmed and lowered, so AWord must be passed in lower case or it can never match.
bool SameWord(std::string_view AText, std::string_view AWord)
{
    return Core::AsciiLowerCase(Trimmed(AText)) == AWord;
}

bool StartsWithHttps(std::string_view AText)
{
    return Core::AsciiLowerCase(Trimmed(AText)).rfind("https://", 0) == 0;
}

// A host that the traffic never leaves the machine for: "localhost", 127.0.0.0/8 or ::1
// (brackets allowed).
bool IsLoopbackHost(std::string_view AHost)
{
    std::string host = Core::AsciiLowerCase(Trimmed(AHost));
    // IPv6 hosts are often written in brackets; "[::1]" becomes "::1" for the comparison below.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1")
        return true;
    if (host.rfind("127.", 0) != 0)
        return false;
    int parts = 1;
    for (char c : host) {
        if (c == '.')
            ++parts;
        else if (c < '0' || c > '9')
            return false;
    }
    return parts == 4 && host.back() != '.';
}

// Never returns, so the checks that call it can rely on their condition having been met
// afterwards. The message is shown to the user as it stands.
[[noreturn]] void Reject(const char* AMessage)
{
    throw Core::EArgumentException(AMessage);
}

// Writing through a volatile pointer keeps the compiler from dropping the stores as useless. The
// bytes must be overwritten before clear, which sets the size to zero and need not touch the old
// content.
void Wipe(std::string& ASecret)
{
    volatile char* bytes = ASecret.data();
    for (size_t i = 0; i < ASecret.size(); ++i)
        bytes[i] = 0;
    ASecret.clear();
}

struct TProviderRule {
    // Exact domains; empty entries end the list.
    std::array<std::string_view, 4> Domains;
    std::string_view IncomingHost;
    std::string_view OutgoingHost;
    // Empty for password sign-in.
    std::string_view OAuthProvider;
};

// The row order matters: RuleMatches treats index 3 (GMX) and index 5 (Yahoo) specially. Inserting
// or moving a row before them requires changing those numbers too.
constexpr std::array<TProviderRule, 7> ProviderRules {{
    {{"gmail.com", "googlemail.com"}, "imap.gmail.com", "smtp.gmail.com", "google"},
    {{"outlook.com", "hotmail.com", "live.com", "office365.com"}, "outlook.office365.com", "smtp.office365.com",
        "microsoft"},
    {{"icloud.com", "me.com", "mac.com"}, "imap.mail.me.com", "smtp.mail.me.com", ""},
    // GMX: matched by MatchesGmx below.
    {{}, "imap.gmx.net", "mail.gmx.net", ""},
    {{"web.de"}, "imap.web.de", "smtp.web.de", ""},
    // Yahoo: the domain and its subdomains (HostMatchesDomain).
    {{"yahoo.com", "yahoo.de"}, "imap.mail.yahoo.com", "smtp.mail.yahoo.com", ""},
    {{"t-online.de"}, "secureimap.t-online.de", "securesmtp.t-online.de", ""},
}};

// GMX's country domains: "gmx." followed by a top-level label ("gmx.de", "gmx.net") or a
// second-level country form ("gmx.co.uk", "gmx.com.tr"); a longer name below "gmx." such
// as "gmx.attacker.example" is someone else's domain.
bool MatchesGmx(std::string_view ADomain)
{
    // For "gmx.co.uk" the rest is "co.uk", split into "co" and "uk", which matches. For
    // "gmx.example.org" the second label is "example", so it is refused, and
    // "gmx.co.uk.example.org" fails because "uk.example.org" still contains a dot.
    if (ADomain.rfind("gmx.", 0) != 0)
        return false;
    std::string_view rest = ADomain.substr(4);
    if (rest.empty())
        return false;
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos)
        return true;
    const std::string_view second = rest.substr(0, dot);
    const std::string_view top = rest.substr(dot + 1);
    return (second == "co" || second == "com") && !top.empty() && top.find('.') == std::string_view::npos;
}

bool RuleMatches(size_t AIndex, const TProviderRule& ARule, std::string_view ADomain)
{
    // The GMX row has no domains, so the loop below could not match it.
    if (AIndex == 3)
        return MatchesGmx(ADomain);
    for (auto domain : ARule.Domains) {
        if (domain.empty())
            break;
        if (AIndex == 5 ? HostMatchesDomain(ADomain, domain) : ADomain == domain)
            return true;
    }
    return false;
}

// Kept in lower case, since ValidateAccount lowers the entered provider before comparing.
constexpr std::array<std::string_view, 5> OAuthProviders {
    "google", "microsoft", "microsoft_graph", "exchange_hybrid", "exchange_adfs"};

}

TAccountService::TAccountService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
{
    if (!FAccounts)
        throw Core::EArgumentNilException("AAccounts");
    if (!FCredentials)
        throw Core::EArgumentNilException("ACredentials");
}

std::vector<Domain::TMailAccount> TAccountService::GetAccounts()
{
    return FAccounts->GetAccounts();
}

bool TAccountService::TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings)
{
    ASettings = {};
    return FAccounts->TryGetSettings(AAccountId, ASettings);
}

bool TAccountService::TryGetPassword(const Domain::TMailAccountSettings& ASettings, std::string& APassword)
{
    // Cleared first, so that settings without a credential key leave no earlier password in the
    // caller's string.
    APassword.clear();
    if (ASettings.CredentialKey.empty())
        return false;
    return FCredentials->TryGetSecret(ASettings.CredentialKey, APassword);
}

// The first failed check raises and ends the validation, so the user sees one message at a time.
// The basic checks apply to every account; after them the password and OAuth sign-ins take
// separate paths, and the password path returns before any OAuth field is looked at.
void TAccountService::ValidateAccount(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    const auto& s = ASettings;
    if (!Core::IsEntityId(AAccount.Id))
        Reject("Die Konto-ID ist keine GUID.");
    if (s.AccountId != AAccount.Id)
        Reject("Die Servereinstellungen gehören nicht zum Konto.");
    if (ExtractEmailDomain(AAccount.EmailAddress).empty())
        Reject("Bitte eine gueltige E-Mail-Adresse eingeben.");
    if (Trimmed(AAccount.DisplayName).empty())
        Reject("Bitte einen Anzeigenamen eingeben.");
    if (Trimmed(s.IncomingHost).empty() || Trimmed(s.OutgoingHost).empty())
        Reject("Posteingangs- und Postausgangsserver müssen angegeben werden.");
    if (s.IncomingPort < 1 || s.IncomingPort > 65535 || s.OutgoingPort < 1 || s.OutgoingPort > 65535)
        Reject("Serverports müssen zwischen 1 und 65535 liegen.");
    // Zero days is allowed here, while a limit of zero messages is refused below.
    if (s.SyncDays < 0 || s.SyncDays > 36500)
        Reject("Der Synchronisationszeitraum ist ungültig.");
    if (s.SyncLimit < 1 || s.SyncLimit > 10000)
        Reject("Das Abruflimit muss zwischen 1 und 10000 Nachrichten liegen.");
    if (Trimmed(s.CredentialKey).empty())
        Reject("Der sichere Schlüssel für das Konto fehlt.");

    if (!SameWord(s.AuthMode, "oauth2")) {
        // A password is never sent in clear to another machine.
        if ((SameWord(s.IncomingSecurity, "none") && !IsLoopbackHost(s.IncomingHost))
            || (SameWord(s.OutgoingSecurity, "none") && !IsLoopbackHost(s.OutgoingHost)))
            Reject("Die Anmeldung mit Kennwort ist ohne Verschlüsselung nur für einen Server auf diesem Rechner erlaubt.");
        // A newly entered password is enough; the vault is asked only when the field was left
        // empty, as when an existing account is edited.
        if (!APassword.empty())
            return;
        std::string stored;
        // Only the existence of the secret matters. The copy is wiped before the result is judged,
        // because Reject would otherwise leave the function with the password still in memory.
        const bool present = FCredentials->TryGetSecret(s.CredentialKey, stored);
        Wipe(stored);
        if (!present)
            Reject("Bitte ein Passwort oder App-Passwort eingeben.");
        return;
    }

    const std::string oauthProvider = Core::AsciiLowerCase(Trimmed(s.OAuthProvider));
    bool known = false;
    for (auto provider : OAuthProviders)
        known = known || oauthProvider == provider;
    if (!known)
        Reject("Bitte einen unterstützten OAuth-Anbieter wählen.");
    if (Trimmed(s.OAuthClientId).empty())
        Reject("Bitte die OAuth-Client-ID der Desktop-Anwendung eingeben.");
    // The remaining rules concern Exchange with OAuth only. There the incoming host must be a full
    // https URL, unlike the bare host names of other accounts.
    if (!SameWord(AAccount.Provider, "exchange"))
        return;
    if (oauthProvider != "exchange_hybrid" && oauthProvider != "exchange_adfs")
        Reject("Für Exchange bitte Hybrid Modern Authentication oder AD FS wählen.");
    if (!StartsWithHttps(s.IncomingHost))
        Reject("Für Exchange OAuth muss die EWS-URL vollständig mit HTTPS angegeben werden.");
    if (!StartsWithHttps(s.OAuthResource))
        Reject("Bitte die HTTPS-Ressourcen-URL der Exchange-Veröffentlichung eingeben.");
    // Only AD FS needs an authority URL of its own; the hybrid form passes without one.
    if (oauthProvider == "exchange_adfs" && !StartsWithHttps(s.OAuthAuthority))
        Reject("Bitte die HTTPS-Basis-URL des AD-FS-Dienstes eingeben.");
}

void TAccountService::Save(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
{
    // Read before SaveAccount replaces the record, since afterwards the old credential key would
    // be lost and its secrets could not be found.
    Domain::TMailAccountSettings previous;
    const bool hadSettings = FAccounts->TryGetSettings(AAccount.Id, previous);
    ValidateAccount(AAccount, ASettings, APassword);
    // Stored before the account, so a vault that raises leaves no saved account pointing to a
    // missing password.
    if (!APassword.empty())
        FCredentials->StoreSecret(ASettings.CredentialKey, APassword);
    FAccounts->SaveAccount(AAccount, ASettings);
    FAccounts->EnsureStandardFolders(AAccount.Id);
    FAccounts->EnsureDefaultCalendar(AAccount.Id);
    // Comes last, so that an exception in an earlier step leaves the old secrets in place. Keys
    // that differ only in case count as the same, which keeps a password just stored from being
    // deleted.
    if (hadSettings && Core::AsciiLowerCase(previous.CredentialKey) != Core::AsciiLowerCase(ASettings.CredentialKey))
        DeleteSecrets(previous.CredentialKey);
}

void TAccountService::Delete(const Core::TEntityId& AAccountId)
{
    Domain::TMailAccountSettings settings;
    // The key is known only from the settings, so the secrets go before the account. An account
    // without settings or key is still deleted.
    if (FAccounts->TryGetSettings(AAccountId, settings) && !settings.CredentialKey.empty())
        DeleteSecrets(settings.CredentialKey);
    FAccounts->DeleteAccount(AAccountId);
}

bool TAccountService::MoveAccount(const Core::TEntityId& AAccountId, int32_t ADelta)
{
    return FAccounts->MoveAccount(AAccountId, ADelta);
}

// Removes both entries whatever the sign-in mode, since an account may have changed between
// password and OAuth: for the key "k" these are "k" and "k:oauth2".
void TAccountService::DeleteSecrets(const std::string& ACredentialKey)
{
    FCredentials->DeleteSecret(ACredentialKey);
    FCredentials->DeleteSecret(ACredentialKey + ":oauth2");
}

void TAccountService::SuggestSettings(const std::string& AEmailAddress, Domain::TMailAccountSettings& ASettings)
{
    const std::string domain = ExtractEmailDomain(AEmailAddress);
    if (domain.empty())
        Reject("Bitte eine gueltige E-Mail-Adresse eingeben.");
    auto& s = ASettings;
    // These defaults hold for every row of the table; a match adds the hosts and, where needed,
    // OAuth. The provider is cleared so that changing from a Google address to "web.de" does not
    // keep "google". A tenant already entered is kept.
    s.IncomingPort = 993;
    s.IncomingSecurity = "tls";
    s.OutgoingPort = 587;
    s.OutgoingSecurity = "starttls";
    s.AuthMode = "password";
    s.OAuthProvider.clear();
    if (Trimmed(s.OAuthTenant).empty())
        s.OAuthTenant = "common";

    bool matched = false;
    for (size_t i = 0; i < ProviderRules.size() && !matched; ++i) {
        const auto& rule = ProviderRules[i];
        if (!RuleMatches(i, rule, domain))
            continue;
        matched = true;
        s.IncomingHost = rule.IncomingHost;
        s.OutgoingHost = rule.OutgoingHost;
        // Switches the sign-in to OAuth but supplies no client id; ValidateAccount will still
        // demand one if the settings have none.
        if (!rule.OAuthProvider.empty()) {
            s.AuthMode = "oauth2";
            s.OAuthProvider = rule.OAuthProvider;
        }
    }
    if (!matched)
        Reject("Der Anbieter ist nicht sicher erkannt. Bitte die manuelle Einrichtung verwenden.");
    // The full trimmed address serves as login for both directions, not just the part before the
    // "@".
    s.IncomingUser = Trimmed(AEmailAddress);
    s.OutgoingUser = s.IncomingUser;
    if (s.SyncDays < 0)
        s.SyncDays = 90;
    if (s.SyncLimit <= 0)
        s.SyncLimit = 250;
}

}
