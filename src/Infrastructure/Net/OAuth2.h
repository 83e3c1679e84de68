#pragma once

// OAuth 2.0 sign-in of accounts (RFC 6749 authorisation-code grant with PKCE, RFC 7636
// S256, and the loopback redirect of RFC 8252 §7.3), token refresh (RFC 6749 §6), and the
// vault entry that keeps an account's tokens as a JSON object under the account's
// credential key followed by ":oauth2".
//
// Every caller creates its own service around its credential vault; every token request
// reads the vault. Token requests go through libcurl under the program's TLS policy.

#include "Application/Contracts.h"
#include "Core/DateTime.h"
#include "Domain/MailEntities.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

struct TOAuth2ProviderInfo {
    std::string AuthorizationEndpoint;
    std::string TokenEndpoint;
    // Host of the token endpoint, given to the TLS policy for the host-name check.
    std::string TokenHost;
    std::string Scope;
    std::string Resource;
    // 0: a random loopback port; a positive value is the only port tried.
    int32_t FixedCallbackPort = 0;
    bool IncludeScopeOnRefresh = false;
};

struct TOAuth2Token {
    std::string AccessToken;
    std::string RefreshToken;
    Core::TDateTime ExpiresUtc;
};

// The providers' published endpoints. Built in; replaceable as a whole (tests point them
// at a local authorisation server).
struct TOAuth2ProviderHosts {
    std::string GoogleAuthorizationBase = "https://accounts.google.com";
    std::string GoogleTokenBase = "https://oauth2.googleapis.com";
    std::string GoogleMailScope = "https://mail.google.com/";
    std::string GoogleApiScopeBase = "https://www.googleapis.com";
    std::string MicrosoftAuthority = "https://login.microsoftonline.com";
    std::string ExchangeOnlineResource = "https://outlook.office.com";
};
TOAuth2ProviderHosts OAuth2ProviderHosts();
void SetOAuth2ProviderHosts(const TOAuth2ProviderHosts& AHosts);

using TOAuth2AuthorizationUrlCallback = std::function<void(const std::string& AUrl)>;
using TOAuth2WaitCallback = std::function<void()>;

class TOAuth2TokenService {
public:
    // A missing vault raises EArgumentNilException "ACredentials".
    explicit TOAuth2TokenService(std::shared_ptr<Application::ICredentialVault> ACredentials);
    ~TOAuth2TokenService();
    TOAuth2TokenService(const TOAuth2TokenService&) = delete;
    TOAuth2TokenService& operator=(const TOAuth2TokenService&) = delete;

    static TOAuth2ProviderInfo ProviderInfo(const Domain::TMailAccountSettings& ASettings);
    static std::string BuildAuthorizationUrl(const Domain::TMailAccountSettings& ASettings, const std::string& ARedirectUri,
        const std::string& ACodeChallenge, const std::string& AState);
    // 64 characters from 0-9 and A-F out of the system's random source.
    static std::string CreateCodeVerifier();
    // base64url of SHA-256 of the verifier, without padding (43 characters).
    static std::string CreateCodeChallenge(const std::string& AVerifier);

    // The whole interactive sign-in: loopback listener on 127.0.0.1, browser (or the URL
    // callback), code exchange, stored token. Returns the new access token.
    std::string AuthorizeInteractive(const Domain::TMailAccountSettings& ASettings, const TOAuth2WaitCallback& AWait = {},
        const TOAuth2AuthorizationUrlCallback& AOnAuthorizationUrl = {});
    // A valid access token, refreshed first when it expires within 300 seconds.
    std::string GetAccessToken(const Domain::TMailAccountSettings& ASettings);
    bool HasToken(const Domain::TMailAccountSettings& ASettings);
    void DeleteToken(const Domain::TMailAccountSettings& ASettings);

    bool LoadToken(const Domain::TMailAccountSettings& ASettings, TOAuth2Token& AToken);
    void SaveToken(const Domain::TMailAccountSettings& ASettings, const TOAuth2Token& AToken);
    TOAuth2Token RefreshAccessToken(const Domain::TMailAccountSettings& ASettings, const TOAuth2Token& AToken);

    // The loopback listener's request handler: returns the HTTP status and fills the body.
    int HandleCallbackRequest(const std::string& APath, const std::string& AQuery, std::string& ABody);

private:
    struct TState;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::unique_ptr<TState> FState;
};

std::string ValidateHttpsBaseUrl(const std::string& AValue, const std::string& ALabel);
std::string NormalizeOAuthResource(const std::string& AValue);
std::string NormalizeAdfsBaseUrl(const std::string& AValue);
std::string OAuthTokenKey(const Domain::TMailAccountSettings& ASettings);
// Posts the name/value pairs (flat list, name first) as a form to the token endpoint.
std::string PostOAuthTokenRequest(const TOAuth2ProviderInfo& AInfo, const std::vector<std::string>& APairs);
TOAuth2Token ParseOAuthTokenResponse(const std::string& ABody, const std::string& AFallbackRefreshToken);
// Query-value encoding of the authorisation URL: "%XX" passes, space, controls, 8-bit
// bytes and * < > # % " { } | \ ^ [ ] ` are percent-encoded, everything else passes.
std::string OAuthParamsEncode(const std::string& AValue);

}
