/*
 * Signs mail accounts in with the OAuth 2 authorization code flow and PKCE, and keeps their tokens
 * usable. AuthorizeInteractive opens the provider's page, waits for the redirect on a loopback
 * listener, exchanges the code and stores the result in the credential vault. GetAccessToken later
 * loads that entry and refreshes it shortly before it expires. ProviderInfo supplies the
 * endpoints, scope and resource for both paths, and both send their form through
 * PostOAuthTokenRequest. The callback arrives on the listener's thread and meets the waiting
 * thread in TState under its lock; provider hosts and refreshes have process-wide locks of their
 * own.
 */
#include "Infrastructure/Net/OAuth2.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Core/Utf8.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "Infrastructure/Net/LoopbackHttpListener.h"
#include "Infrastructure/Net/Tls.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Velmora::Infrastructure {

namespace {

// Guards GHosts. Readers take a copy under the lock, so one ProviderInfo call works with a
// consistent set even if the hosts are replaced meanwhile.
std::mutex GHostsLock;
TOAuth2ProviderHosts GHosts;
// Refreshes are serialised, so two threads do not spend the same refresh token (some
// providers rotate it and revoke the older one).
std::mutex GRefreshLock;

struct TUrlParts {
    std::string Scheme;
    std::string Host;
    std::string Path;
};

// Parts that libcurl does not deliver leave their field unchanged, which is empty for a fresh
// TUrlParts. Schemes unknown to libcurl are accepted here, so that ValidateHttpsBaseUrl can reject
// them with its own message about HTTPS.
bool ParseUrl(const std::string& AText, TUrlParts& AParts)
{
    CURLU* url = curl_url();
    bool ok = curl_url_set(url, CURLUPART_URL, AText.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    auto get = [&](CURLUPart APart, std::string& AOut) {
        char* value = nullptr;
        if (curl_url_get(url, APart, &value, 0) == CURLUE_OK && value)
            AOut = value;
        curl_free(value);
    };
    if (ok) {
        get(CURLUPART_SCHEME, AParts.Scheme);
        get(CURLUPART_HOST, AParts.Host);
        get(CURLUPART_PATH, AParts.Path);
    }
    curl_url_cleanup(url);
    return ok;
}

// libcurl returns an IPv6 host in brackets; they are removed, so "[::1]" gives "::1". A text that
// does not parse gives an empty host.
std::string HostOf(const std::string& AUrl)
{
    TUrlParts parts;
    ParseUrl(AUrl, parts);
    if (parts.Host.size() > 2 && parts.Host.front() == '[' && parts.Host.back() == ']')
        return parts.Host.substr(1, parts.Host.size() - 2);
    return parts.Host;
}

std::string Lower(std::string_view AText)
{
    return Core::AsciiLowerCase(Core::Trim(AText));
}

// The tenant becomes one segment of the endpoint path. Separators and ".." are refused because
// they would lead to a different path on the authority's host.
std::string MicrosoftTenant(const Domain::TMailAccountSettings& ASettings)
{
    std::string tenant = Core::TrimCopy(ASettings.OAuthTenant);
    if (tenant.empty())
        tenant = "common";
    if (tenant.find('/') != std::string::npos || tenant.find('\\') != std::string::npos || tenant.find("..") != std::string::npos)
        throw Core::EArgumentException("Der Microsoft-Mandant ist ungültig.");
    return OAuthParamsEncode(tenant);
}

std::string StripTrailingSlashes(std::string AText)
{
    while (!AText.empty() && AText.back() == '/')
        AText.pop_back();
    return AText;
}

// The compact JSON of the vault entry: members in order, every character below U+0020
// and above U+007F as \uXXXX (UTF-16 code units).
std::string WriteJsonObject(const std::vector<std::pair<std::string, std::string>>& AMembers)
{
    auto quote = [](const std::string& AText) {
        std::string out = "\"";
        size_t offset = 0;
        char32_t code = 0;
        while (Core::NextCodePoint(AText, offset, code)) {
            auto unit = [&](unsigned AValue) {
                char buffer[8];
                // Six characters and the terminator fit into the 8 bytes; the mask keeps the value
                // to four hex digits.
                std::snprintf(buffer, sizeof buffer, "\\u%04X", AValue & 0xFFFFu);
                out += buffer;
            };
            if (code == '"')
                out += "\\\"";
            else if (code == '\\')
                out += "\\\\";
            else if (code < 0x20 || (code > 0x7F && code < 0x10000))
                unit(code);
            else if (code >= 0x10000) {
                // Characters beyond the 16-bit range become a surrogate pair. U+1F600 less 0x10000
                // is 0xF600; its upper part 0x3D gives D83D and its lower ten bits 0x200 give
                // DE00.
                unit(0xD800 + ((code - 0x10000) >> 10));
                unit(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else
                out += static_cast<char>(code);
        }
        return out + "\"";
    };
    std::string json = "{";
    for (const auto& [name, value] : AMembers) {
        if (json.size() > 1)
            json += ",";
        json += quote(name) + ":" + quote(value);
    }
    return json + "}";
}

// Reads the "expires_utc" text of a vault entry. A time without an offset counts as UTC, and any
// text left over at the end makes the whole value invalid.
bool ParseIso8601Utc(const std::string& AText, Core::TDateTime& AResult)
{
    int year, month, day, hour, minute, second;
    int consumed = 0;
    // %n stores how far the scan got but does not count as a conversion, so success is 6, not 7.
    if (std::sscanf(AText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return false;
    size_t i = static_cast<size_t>(consumed);
    int millisecond = 0;
    if (i < AText.size() && AText[i] == '.') {
        ++i;
        int digits = 0;
        while (i < AText.size() && AText[i] >= '0' && AText[i] <= '9') {
            // Digits after the third are skipped, not rounded: ".123456" gives 123. Shorter
            // fractions are filled up below, so ".5" goes from 5 over 50 to 500.
            if (digits < 3)
                millisecond = millisecond * 10 + (AText[i] - '0');
            ++digits;
            ++i;
        }
        for (; digits < 3; ++digits)
            millisecond *= 10;
    }
    int64_t offsetMinutes = 0;
    if (i < AText.size() && (AText[i] == 'Z' || AText[i] == 'z')) {
        ++i;
    } else if (i < AText.size() && (AText[i] == '+' || AText[i] == '-')) {
        int oh = 0, om = 0;
        if (std::sscanf(AText.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2)
            return false;
        // The offset is subtracted later to reach UTC: 14:00 with "+02:00" gives 120 minutes and
        // so 12:00.
        offsetMinutes = (AText[i] == '+' ? 1 : -1) * (oh * 60 + om);
        // Steps over the sign and "hh:mm". A shorter form such as "+2:00" overshoots the end and
        // fails the length test below.
        i += 6;
    }
    if (i != AText.size())
        return false;
    // Impossible dates that Encode rejects count as unreadable text, so the caller sees one kind
    // of failure.
    try {
        AResult = Core::TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
        return true;
    } catch (const Core::Exception&) {
        return false;
    }
}

std::string FormEncode(const std::string& AValue)
{
    char* escaped = curl_easy_escape(nullptr, AValue.c_str(), static_cast<int>(AValue.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

// libcurl aborts the transfer when the callback reports fewer bytes than it was given, so the full
// size is returned.
size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    static_cast<std::string*>(AUser)->append(AData, ASize * ACount);
    return ASize * ACount;
}

// The trimmed lower-case form is what the provider comparisons use, so " Google " selects
// "google".
std::string ProviderKey(const Domain::TMailAccountSettings& ASettings)
{
    return Lower(ASettings.OAuthProvider);
}

}

TOAuth2ProviderHosts OAuth2ProviderHosts()
{
    std::lock_guard lock(GHostsLock);
    return GHosts;
}

void SetOAuth2ProviderHosts(const TOAuth2ProviderHosts& AHosts)
{
    std::lock_guard lock(GHostsLock);
    GHosts = AHosts;
}

// Escapes only control characters, blanks, bytes from 0x80 up and the listed characters; ":" and
// "/" stay readable. An existing %XX is copied as it is, so "a%20b c" becomes "a%20b%20c" and not
// "a%2520b%20c".
std::string OAuthParamsEncode(const std::string& AValue)
{
    static const std::string kEncoded = "*<>#%\"{}|\\^[]`";
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    std::string out;
    for (size_t i = 0; i < AValue.size(); ++i) {
        auto c = static_cast<unsigned char>(AValue[i]);
        // A "%" without two hex digits behind it falls through to the next branch and becomes
        // "%25".
        if (c == '%' && i + 2 < AValue.size() && isHex(AValue[i + 1]) && isHex(AValue[i + 2])) {
            out.append(AValue, i, 3);
            i += 2;
        } else if (c < 0x21 || c >= 0x80 || kEncoded.find(static_cast<char>(c)) != std::string::npos) {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Returns the trimmed URL without trailing slashes, so callers can append a path that starts with
// "/". ALabel is the subject of each error message.
std::string ValidateHttpsBaseUrl(const std::string& AValue, const std::string& ALabel)
{
    std::string value = Core::TrimCopy(AValue);
    if (value.empty())
        throw Core::EArgumentException(ALabel + " fehlt.");
    TUrlParts parts;
    if (!ParseUrl(value, parts))
        throw Core::EArgumentException(ALabel + " ist keine gültige URL.");
    if (!Core::AsciiEqualsIgnoreCase(parts.Scheme, "https") || parts.Host.empty())
        throw Core::EArgumentException(ALabel + " muss eine vollständige HTTPS-URL sein.");
    if (value.find_first_of("?#") != std::string::npos)
        throw Core::EArgumentException(ALabel + " darf keine Abfrage oder Sprungmarke enthalten.");
    return StripTrailingSlashes(value);
}

// The result ends in exactly one slash, however many the setting had, so the same resource text
// goes into the authorization URL and the token forms.
std::string NormalizeOAuthResource(const std::string& AValue)
{
    std::string url = ValidateHttpsBaseUrl(AValue, "Die OAuth-Ressource") + "/";
    TUrlParts parts;
    ParseUrl(url, parts);
    std::string_view path = parts.Path;
    // The path of a root URL is just "/"; once the slashes are gone, anything left means the URL
    // points below the root.
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    if (!path.empty())
        throw Core::EArgumentException("Die OAuth-Ressource muss die HTTPS-Stamm-URL des Exchange-Dienstes sein.");
    return url;
}

// Accepts the server root or its "/adfs" folder and returns the path as written; ProviderInfo adds
// "/adfs" where it is missing.
std::string NormalizeAdfsBaseUrl(const std::string& AValue)
{
    std::string url = ValidateHttpsBaseUrl(AValue, "Die AD-FS-Basis-URL");
    TUrlParts parts;
    ParseUrl(url, parts);
    std::string path = StripTrailingSlashes(parts.Path);
    if (!path.empty() && !Core::AsciiEqualsIgnoreCase(path, "/adfs"))
        throw Core::EArgumentException("Die AD-FS-Basis-URL darf nur den optionalen Pfad /adfs enthalten.");
    return url;
}

// SaveToken, LoadToken and DeleteToken all build the key here, so they address the same vault
// entry. Blanks matter only for the emptiness test; the key itself is used untrimmed.
std::string OAuthTokenKey(const Domain::TMailAccountSettings& ASettings)
{
    if (Core::Trim(ASettings.CredentialKey).empty())
        throw Core::EArgumentException("Der sichere Kontoschlüssel fehlt.");
    return ASettings.CredentialKey + ":oauth2";
}

// Shared by the listener's thread, which writes the outcome, and the thread in
// AuthorizeInteractive, which waits for it. Lock guards all the fields below it.
struct TOAuth2TokenService::TState {
    std::mutex Lock;
    std::condition_variable Signal;
    // Keeps a callback that comes before the wait begins from being lost, since a bare
    // notification would have no listener yet.
    bool Signalled = false;
    std::string ExpectedState;
    std::string AuthorizationCode;
    std::string CallbackError;
};

TOAuth2TokenService::TOAuth2TokenService(std::shared_ptr<Application::ICredentialVault> ACredentials)
    : FCredentials(std::move(ACredentials))
    , FState(std::make_unique<TState>())
{
    // Checked once here, so the methods below can use FCredentials without a test.
    if (!FCredentials)
        throw Core::EArgumentNilException("ACredentials");
}

// Defined after TState because destroying it needs the complete type.
TOAuth2TokenService::~TOAuth2TokenService() = default;

// Derives everything from the settings and the current hosts, without network access. Raises
// EArgumentException for an unknown provider, and passes on the errors of the tenant, resource and
// base URL checks.
TOAuth2ProviderInfo TOAuth2TokenService::ProviderInfo(const Domain::TMailAccountSettings& ASettings)
{
    TOAuth2ProviderHosts hosts = OAuth2ProviderHosts();
    std::string provider = ProviderKey(ASettings);
    TOAuth2ProviderInfo info;
    if (provider == "google") {
        info.AuthorizationEndpoint = hosts.GoogleAuthorizationBase + "/o/oauth2/v2/auth";
        info.TokenEndpoint = hosts.GoogleTokenBase + "/token";
        info.Scope = hosts.GoogleMailScope;
        // Calendar and contact access is requested only for accounts that have the matching DAV
        // address, so the consent page asks for no more than the account uses.
        if (!Core::Trim(ASettings.CalDavUrl).empty())
            info.Scope += " " + hosts.GoogleApiScopeBase + "/auth/calendar";
        if (!Core::Trim(ASettings.CardDavUrl).empty())
            info.Scope += " " + hosts.GoogleApiScopeBase + "/auth/carddav";
        info.IncludeScopeOnRefresh = true;
    } else if (provider == "microsoft" || provider == "microsoft_graph") {
        std::string base = hosts.MicrosoftAuthority + "/" + MicrosoftTenant(ASettings);
        info.AuthorizationEndpoint = base + "/oauth2/v2.0/authorize";
        info.TokenEndpoint = base + "/oauth2/v2.0/token";
        // "microsoft" asks for IMAP and SMTP access to the mailbox, "microsoft_graph" for the
        // Graph permissions; both use the same endpoints.
        if (provider == "microsoft")
            info.Scope = "offline_access " + hosts.ExchangeOnlineResource + "/IMAP.AccessAsUser.All " + hosts.ExchangeOnlineResource
                + "/SMTP.Send";
        else
            info.Scope = "offline_access User.Read User.ReadBasic.All Place.Read.All Mail.ReadWrite Mail.ReadWrite.Shared Mail.Send "
                         "Mail.Send.Shared Contacts.ReadWrite Contacts.ReadWrite.Shared Calendars.ReadWrite "
                         "Calendars.ReadWrite.Shared Tasks.ReadWrite Tasks.ReadWrite.Shared ShortNotes.ReadWrite Notes.Create "
                         "MailboxSettings.ReadWrite Group.Read.All Group.ReadWrite.All Group-Conversation.Read.All "
                         "Group-Conversation.ReadWrite.All Files.Read Files.ReadWrite.All SensitivityLabel.Read "
                         "RecordsManagement.Read.All";
        info.IncludeScopeOnRefresh = true;
    } else if (provider == "exchange_hybrid") {
        std::string base = hosts.MicrosoftAuthority + "/" + MicrosoftTenant(ASettings);
        info.AuthorizationEndpoint = base + "/oauth2/authorize";
        info.TokenEndpoint = base + "/oauth2/token";
        info.Scope = "openid offline_access";
        // Here the service is named by the resource parameter instead of by scopes, so
        // RefreshAccessToken sends the resource alone.
        info.Resource = NormalizeOAuthResource(ASettings.OAuthResource);
        info.IncludeScopeOnRefresh = false;
    } else if (provider == "exchange_adfs") {
        std::string base = NormalizeAdfsBaseUrl(ASettings.OAuthAuthority);
        if (!Core::AsciiEndsWithIgnoreCase(base, "/adfs"))
            base += "/adfs";
        info.AuthorizationEndpoint = base + "/oauth2/authorize";
        info.TokenEndpoint = base + "/oauth2/token";
        info.Scope = "openid offline_access EWS.AccessAsUser.All";
        info.Resource = NormalizeOAuthResource(ASettings.OAuthResource);
        // AuthorizeInteractive uses this port and no other. The redirect address therefore stays
        // the same at each sign-in.
        info.FixedCallbackPort = 53682;
        info.IncludeScopeOnRefresh = true;
    } else {
        throw Core::EArgumentException("Der OAuth-Anbieter wird nicht unterstuetzt.");
    }
    // PostOAuthTokenRequest creates its TLS handler for this host, so it has to be taken from the
    // final token endpoint.
    info.TokenHost = HostOf(info.TokenEndpoint);
    return info;
}

// ACodeChallenge must come from the verifier that is later sent with the code, and ARedirectUri
// must be repeated unchanged in the token request; otherwise the provider refuses the exchange.
std::string TOAuth2TokenService::BuildAuthorizationUrl(const Domain::TMailAccountSettings& ASettings, const std::string& ARedirectUri,
    const std::string& ACodeChallenge, const std::string& AState)
{
    std::string clientId = Core::TrimCopy(ASettings.OAuthClientId);
    if (clientId.empty())
        throw Core::EArgumentException("Die OAuth-Client-ID fehlt.");
    TOAuth2ProviderInfo info = ProviderInfo(ASettings);
    std::string url = info.AuthorizationEndpoint + "?client_id=" + OAuthParamsEncode(clientId) + "&redirect_uri="
        + OAuthParamsEncode(ARedirectUri) + "&response_type=code" + "&scope=" + OAuthParamsEncode(info.Scope)
        + "&state=" + OAuthParamsEncode(AState) + "&code_challenge=" + OAuthParamsEncode(ACodeChallenge)
        + "&code_challenge_method=S256";
    if (!info.Resource.empty())
        url += "&resource=" + OAuthParamsEncode(info.Resource);
    std::string provider = ProviderKey(ASettings);
    // Google hands out a refresh token for offline access, and repeats it for an account that
    // already agreed only when consent is asked again. The AD FS provider gets no prompt
    // parameter.
    if (provider == "google")
        url += "&access_type=offline&prompt=consent%20select_account";
    else if (provider == "microsoft" || provider == "microsoft_graph" || provider == "exchange_hybrid")
        url += "&prompt=select_account";
    return url;
}

// Two GUIDs give 2 x 32 = 64 hex digits, within the 43 to 128 characters that PKCE allows.
// AuthorizeInteractive also uses it to make the state value.
std::string TOAuth2TokenService::CreateCodeVerifier()
{
    std::string verifier;
    for (int i = 0; i < 2; ++i) {
        Core::TGuid guid;
        if (!Core::TryCreateRandomGuid(guid))
            throw Core::EInvalidOperation("A GUID could not be generated.");
        for (char c : guid.ToBracedUpperString()) {
            if (c != '{' && c != '}' && c != '-')
                verifier += c;
        }
    }
    return verifier;
}

// The S256 challenge: SHA-256 of the verifier in URL-safe Base64 without padding. The 32 digest
// bytes encode to 44 characters, one of them "=", so 43 remain.
std::string TOAuth2TokenService::CreateCodeChallenge(const std::string& AVerifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(AVerifier.data()), AVerifier.size(), digest);
    // Room for the 44 characters and the terminating zero that EVP_EncodeBlock adds.
    unsigned char encoded[64] {};
    int length = EVP_EncodeBlock(encoded, digest, sizeof digest);
    std::string challenge(reinterpret_cast<char*>(encoded), static_cast<size_t>(length));
    for (char& c : challenge) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!challenge.empty() && challenge.back() == '=')
        challenge.pop_back();
    return challenge;
}

// Runs on the listener's thread. It records the outcome under the lock and wakes the waiting
// thread, which does the token exchange; the browser gets its page without waiting for that.
int TOAuth2TokenService::HandleCallbackRequest(const std::string& APath, const std::string& AQuery, std::string& ABody)
{
    // Other requests, such as a browser asking for an icon, get 404 and leave the pending sign-in
    // untouched.
    if (!Core::AsciiEqualsIgnoreCase(APath, "/callback")) {
        ABody = "<!doctype html><html><body>Unbekannte Anfrage.</body></html>";
        return 404;
    }
    bool failed = false;
    {
        std::lock_guard lock(FState->Lock);
        // The state is compared first, so a code or error from a redirect that does not belong to
        // this attempt is not taken over. A mismatch ends the attempt with an error.
        if (QueryParameter(AQuery, "state") != FState->ExpectedState) {
            FState->CallbackError = "Die OAuth-Antwort hatte einen ungültigen Sicherheitsstatus.";
        } else if (!QueryParameter(AQuery, "error").empty()) {
            FState->CallbackError = QueryParameter(AQuery, "error_description");
        } else {
            FState->AuthorizationCode = QueryParameter(AQuery, "code");
        }
        // Also covers an error reply without a description, which would otherwise leave both
        // fields empty.
        if (FState->AuthorizationCode.empty() && FState->CallbackError.empty())
            FState->CallbackError = "Der OAuth-Anbieter hat keinen Autorisierungscode geliefert.";
        failed = !FState->CallbackError.empty();
        FState->Signalled = true;
    }
    FState->Signal.notify_all();
    std::string heading = failed ? "Anmeldung fehlgeschlagen" : "Anmeldung erfolgreich";
    std::string text = failed ? "Bitte kehren Sie zu Velmora zurück." : "Sie können dieses Fenster schließen und zu Velmora zurückkehren.";
    // The page is built from fixed texts only; nothing from the query is echoed into it.
    ABody = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Velmora</title></head>"
            "<body style=\"font-family:sans-serif;padding:3rem\"><h2>"
        + heading + "</h2><p>" + text + "</p></body></html>";
    return 200;
}

// Blocks until the sign-in has succeeded, failed or taken five minutes, and returns the new access
// token. The results live in the service's single TState, so one instance can run only one sign-in
// at a time.
std::string TOAuth2TokenService::AuthorizeInteractive(
    const Domain::TMailAccountSettings& ASettings, const TOAuth2WaitCallback& AWait, const TOAuth2AuthorizationUrlCallback& AOnAuthorizationUrl)
{
    std::string clientId = Core::TrimCopy(ASettings.OAuthClientId);
    if (clientId.empty())
        throw Core::EArgumentException("Die OAuth-Client-ID fehlt.");
    TOAuth2ProviderInfo info = ProviderInfo(ASettings);
    std::string verifier = CreateCodeVerifier();
    std::string challenge = CreateCodeChallenge(verifier);
    {
        std::lock_guard lock(FState->Lock);
        // State and verifier are separate random values: the state travels through the browser,
        // while the verifier stays here until the token request.
        FState->ExpectedState = CreateCodeVerifier();
        // Clears what an earlier attempt left behind; an old error or a set Signalled would end
        // this one at once.
        FState->AuthorizationCode.clear();
        FState->CallbackError.clear();
        FState->Signalled = false;
    }

    // As a local object it stops its thread when any exception below leaves the method, so the
    // captured this stays valid for the handler.
    TLoopbackHttpListener listener(
        [this](const std::string& APath, const std::string& AQuery, std::string& ABody) { return HandleCallbackRequest(APath, AQuery, ABody); });
    for (int attempt = 1;; ++attempt) {
        uint16_t port = 0;
        if (info.FixedCallbackPort > 0) {
            port = static_cast<uint16_t>(info.FixedCallbackPort);
        } else {
            Core::TGuid guid;
            Core::TryCreateRandomGuid(guid);
            // Gives ports 49152 to 64151. For -20000 the absolute value modulo 15000 is 5000, so
            // the port is 54152. llabs works in a wider type, where even the smallest 32-bit value
            // has a positive counterpart.
            port = static_cast<uint16_t>(49152 + std::llabs(static_cast<int32_t>(guid.D1)) % 15000);
        }
        try {
            listener.Activate(port);
            break;
        } catch (const Core::Exception&) {
            // A random port may be taken, so up to twelve are tried; a fixed port has no
            // alternative and fails at once.
            if (info.FixedCallbackPort > 0 || attempt >= 12)
                throw;
        }
    }
    std::string redirectUri = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/callback";
    std::string state;
    {
        std::lock_guard lock(FState->Lock);
        state = FState->ExpectedState;
    }
    std::string url = BuildAuthorizationUrl(ASettings, redirectUri, challenge, state);
    // The listener is already answering at this point, so even an immediate redirect finds it.
    // With a callback given, opening the page is the callback's task.
    if (AOnAuthorizationUrl)
        AOnAuthorizationUrl(url);
    else
        OpenExternalLink(url);

    // The steady clock keeps the time limit independent of changes to the system time.
    auto started = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock lock(FState->Lock);
            // Wakes at least every 100 ms or so to call AWait, which runs without the lock so that
            // it cannot hold up the handler.
            if (FState->Signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return FState->Signalled; }))
                break;
        }
        if (std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(300000))
            break;
        if (AWait)
            AWait();
    }
    // Joins the listener's thread: a response in progress is finished first, and no callback can
    // change the state after this line. A callback that arrived just after the time limit still
    // counts.
    listener.Deactivate();
    std::string code, error;
    bool signalled = false;
    {
        std::lock_guard lock(FState->Lock);
        signalled = FState->Signalled;
        code = FState->AuthorizationCode;
        error = FState->CallbackError;
    }
    if (!signalled)
        throw Core::EInvalidOperation("Die OAuth-Anmeldung wurde nicht innerhalb von fuenf Minuten abgeschlossen.");
    if (!error.empty())
        throw Core::EInvalidOperation(error);
    if (code.empty())
        throw Core::EInvalidOperation("Der OAuth-Autorisierungscode fehlt.");

    // The verifier proves that this request comes from the one that started the sign-in; the
    // provider hashes it and compares the result with the challenge.
    std::vector<std::string> pairs {"client_id", clientId, "grant_type", "authorization_code", "code", code, "redirect_uri", redirectUri,
        "code_verifier", verifier};
    if (!info.Resource.empty()) {
        pairs.push_back("resource");
        pairs.push_back(info.Resource);
    }
    TOAuth2Token token = ParseOAuthTokenResponse(PostOAuthTokenRequest(info, pairs), "");
    SaveToken(ASettings, token);
    return token.AccessToken;
}

// Takes names and values alternately, so their number must be even. Returns the body for a status
// below 300; transport errors and higher statuses raise EInvalidOperation.
std::string PostOAuthTokenRequest(const TOAuth2ProviderInfo& AInfo, const std::vector<std::string>& APairs)
{
    if (APairs.size() % 2 != 0)
        throw Core::EArgumentException("OAuth-Formulardaten müssen aus Name/Wert-Paaren bestehen.");
    std::string form;
    for (size_t i = 0; i < APairs.size(); i += 2) {
        // Empty values are left out together with their name, so callers may pass optional fields
        // unchecked.
        if (APairs[i + 1].empty())
            continue;
        if (!form.empty())
            form += "&";
        form += FormEncode(APairs[i]) + "=" + FormEncode(APairs[i + 1]);
    }
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Created before the curl handle, so an exception here leaves nothing to free. It is kept
    // alive until the transfer is over.
    auto tls = CreateTlsIoHandler(AInfo.TokenHost);
    CURL* curl = curl_easy_init();
    if (!curl)
        throw Core::EInvalidOperation("libcurl konnte nicht initialisiert werden.");
    std::string body;
    char errorBuffer[CURL_ERROR_SIZE] {};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_slist* withAccept = curl_slist_append(headers, "Accept: application/json");
    // curl_slist_append returns null on failure and leaves the old list intact, which is then used
    // and freed.
    headers = withAccept ? withAccept : headers;
    curl_easy_setopt(curl, CURLOPT_URL, AInfo.TokenEndpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The form holds secrets, so it is not sent on to a redirect target; a 3xx answer ends as a
    // token error below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // Less than one byte per second for 30 seconds ends a stalled transfer. There is no limit on
    // the total time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so form must stay unchanged until curl_easy_perform has
    // returned.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    tls->ApplyToCurl(curl);
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // The form held the code, verifier or refresh token: overwrite it before it is freed.
    std::fill(form.begin(), form.end(), '\0');
    if (result != CURLE_OK)
        throw Core::EInvalidOperation(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
    if (status >= 300)
        throw Core::EInvalidOperation(Core::FormatMessage("OAuth-Tokenfehler (%s): %s", {std::to_string(status), body}));
    return body;
}

// Used for both grants. A refresh answer may omit the refresh token, in which case the old one,
// passed as the fallback, stays in use; the sign-in passes an empty one.
TOAuth2Token ParseOAuthTokenResponse(const std::string& ABody, const std::string& AFallbackRefreshToken)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(ABody);
    } catch (const nlohmann::json::exception&) {
        throw Core::EInvalidOperation("Die OAuth-Tokenantwort ist kein gueltiges JSON-Dokument.");
    }
    if (!json.is_object())
        throw Core::EConvertError("Invalid class typecast");
    // null counts as absent, and a value that is not a string is taken as its JSON text.
    auto text = [&](const char* AName, const std::string& AFallback) {
        auto found = json.find(AName);
        if (found == json.end() || found->is_null())
            return AFallback;
        return found->is_string() ? found->get<std::string>() : found->dump();
    };
    TOAuth2Token token;
    token.AccessToken = text("access_token", "");
    token.RefreshToken = text("refresh_token", AFallbackRefreshToken);
    int64_t lifetime = 3600;
    auto expires = json.find("expires_in");
    if (expires != json.end()) {
        if (expires->is_number_integer() || expires->is_number_unsigned()) {
            lifetime = expires->get<int64_t>();
        } else if (expires->is_string()) {
            const std::string& value = expires->get_ref<const std::string&>();
            char* end = nullptr;
            long long parsed = std::strtoll(value.c_str(), &end, 10);
            // Only a string that is a number to its end counts: "7200" is used, while "7200s"
            // keeps the default of 3600 seconds.
            if (!value.empty() && end && *end == '\0')
                lifetime = parsed;
        }
    }
    if (Core::Trim(token.AccessToken).empty())
        throw Core::EInvalidOperation("Die OAuth-Antwort enthält kein Zugriffstoken.");
    // Zero, negative or tiny lifetimes are raised to 60 seconds, so a fresh token is not stored as
    // already expired.
    token.ExpiresUtc = Core::TDateTime::Now().AddSeconds(std::max<int64_t>(lifetime, 60));
    return token;
}

// Stores the account settings beside the tokens, so LoadToken can tell whether the entry still
// fits the account.
void TOAuth2TokenService::SaveToken(const Domain::TMailAccountSettings& ASettings, const TOAuth2Token& AToken)
{
    std::string json = WriteJsonObject({{"access_token", AToken.AccessToken}, {"refresh_token", AToken.RefreshToken},
        {"expires_utc", AToken.ExpiresUtc.ToIso8601()}, {"provider", ASettings.OAuthProvider}, {"client_id", ASettings.OAuthClientId},
        {"tenant", ASettings.OAuthTenant}, {"authority", ASettings.OAuthAuthority}, {"resource", ASettings.OAuthResource}});
    FCredentials->StoreSecret(OAuthTokenKey(ASettings), json);
}

// Returns false for a missing, damaged or no longer matching entry. AToken is reset first but may
// be partly filled on false, so callers must go by the result.
bool TOAuth2TokenService::LoadToken(const Domain::TMailAccountSettings& ASettings, TOAuth2Token& AToken)
{
    AToken = {};
    std::string secret;
    if (!FCredentials->TryGetSecret(OAuthTokenKey(ASettings), secret))
        return false;
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(secret);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (!json.is_object())
        return false;
    auto member = [&](const char* AName, bool& APresent) {
        auto found = json.find(AName);
        APresent = found != json.end() && !found->is_null();
        if (!APresent)
            return std::string();
        return found->is_string() ? found->get<std::string>() : found->dump();
    };
    bool present = false;
    AToken.AccessToken = member("access_token", present);
    AToken.RefreshToken = member("refresh_token", present);
    std::string expires = member("expires_utc", present);
    Core::TDateTime expiresUtc;
    bool expiresOk = ParseIso8601Utc(expires, expiresUtc);
    if (expiresOk)
        AToken.ExpiresUtc = expiresUtc;

    // Tokens belong to one provider and client ID. If either was changed in the account, the entry
    // counts as absent and the user has to sign in again.
    if (!Core::AsciiEqualsIgnoreCase(member("provider", present), ASettings.OAuthProvider)
        || !Core::AsciiEqualsIgnoreCase(member("client_id", present), ASettings.OAuthClientId))
        return false;
    for (auto [name, setting] : {std::pair {"tenant", &ASettings.OAuthTenant}, std::pair {"authority", &ASettings.OAuthAuthority},
             std::pair {"resource", &ASettings.OAuthResource}}) {
        std::string stored = member(name, present);
        // Unlike the two above, these members may be missing from the entry; only a stored value
        // that differs rejects it.
        if (present && !Core::AsciiEqualsIgnoreCase(stored, *setting))
            return false;
    }
    if (!expiresOk)
        return false;
    // One of the two is enough: with a refresh token alone, GetAccessToken can still obtain an
    // access token.
    return !AToken.AccessToken.empty() || !AToken.RefreshToken.empty();
}

// Takes no lock itself; GetAccessToken calls it while holding GRefreshLock.
TOAuth2Token TOAuth2TokenService::RefreshAccessToken(const Domain::TMailAccountSettings& ASettings, const TOAuth2Token& AToken)
{
    if (Core::Trim(AToken.RefreshToken).empty())
        throw Core::EInvalidOperation("Die OAuth-Anmeldung muss erneut verbunden werden.");
    TOAuth2ProviderInfo info = ProviderInfo(ASettings);
    std::vector<std::string> pairs {"client_id", Core::TrimCopy(ASettings.OAuthClientId), "grant_type", "refresh_token", "refresh_token",
        AToken.RefreshToken};
    // Without a resource the scope is sent, with one the provider's flag decides: AD FS gets scope
    // and resource, the hybrid provider the resource only.
    if (info.Resource.empty()) {
        pairs.insert(pairs.end(), {"scope", info.Scope});
    } else if (info.IncludeScopeOnRefresh) {
        pairs.insert(pairs.end(), {"scope", info.Scope, "resource", info.Resource});
    } else {
        pairs.insert(pairs.end(), {"resource", info.Resource});
    }
    TOAuth2Token token = ParseOAuthTokenResponse(PostOAuthTokenRequest(info, pairs), AToken.RefreshToken);
    // Saved before it is returned, because the provider may have replaced the refresh token and
    // the old one may no longer work.
    SaveToken(ASettings, token);
    return token;
}

// The first check runs without the lock, so callers with a fresh token do not wait for another
// account's refresh.
std::string TOAuth2TokenService::GetAccessToken(const Domain::TMailAccountSettings& ASettings)
{
    auto needsRefresh = [](const TOAuth2Token& AToken) {
        // Refreshes five minutes early, so a token is not handed out just before it runs out: one
        // expiring at 12:00 is renewed from 11:55 on.
        return AToken.AccessToken.empty() || Core::TDateTime::Now().AddSeconds(300) >= AToken.ExpiresUtc;
    };
    TOAuth2Token token;
    if (!LoadToken(ASettings, token))
        throw Core::EInvalidOperation("Das Konto ist noch nicht per OAuth verbunden.");
    if (needsRefresh(token)) {
        std::lock_guard lock(GRefreshLock);
        // Another thread may have refreshed while this one waited.
        if (!LoadToken(ASettings, token))
            throw Core::EInvalidOperation("Das Konto ist noch nicht per OAuth verbunden.");
        if (needsRefresh(token))
            token = RefreshAccessToken(ASettings, token);
    }
    return token.AccessToken;
}

// Looks only at the vault. An expired token still counts, and the provider is not asked.
bool TOAuth2TokenService::HasToken(const Domain::TMailAccountSettings& ASettings)
{
    TOAuth2Token token;
    return LoadToken(ASettings, token);
}

// Removes the local entry only; no request goes to the provider.
void TOAuth2TokenService::DeleteToken(const Domain::TMailAccountSettings& ASettings)
{
    FCredentials->DeleteSecret(OAuthTokenKey(ASettings));
}

}
