/*
 * Builds the EWS client for an account from its settings and the credential vault. The
 * authentication mode picks one of two paths: a password client with its sign-in name and
 * permitted host, or a client backed by a token provider for the two accepted OAuth providers.
 * Missing credentials or an unknown provider end in an exception, so a caller never receives a
 * null client.
 */
#include "Infrastructure/Ews/ExchangeConnection.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/OAuth2.h"

namespace Velmora::Infrastructure {

TEwsOAuthAccessTokenProvider::TEwsOAuthAccessTokenProvider(
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials)
    : FSettings(ASettings)
    , FTokenService(std::make_unique<TOAuth2TokenService>(std::move(ACredentials)))
{
}

// Defined here because the header only forward-declares TOAuth2TokenService, and unique_ptr needs
// the complete type to delete it.
TEwsOAuthAccessTokenProvider::~TEwsOAuthAccessTokenProvider() = default;

std::string TEwsOAuthAccessTokenProvider::GetAccessToken()
{
    // FSettings is the provider's own copy, so settings changed later take effect with a newly
    // built client.
    return FTokenService->GetAccessToken(FSettings);
}

std::string EwsUrlFromHost(const std::string& AHost)
{
    std::string url = Core::TrimCopy(AHost);
    return Core::AsciiStartsWithIgnoreCase(url, "https://") ? url : std::string();
}

std::unique_ptr<TExchangeEwsClient> CreateEwsClientForAccount(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials, bool AForSending)
{
    if (!ACredentials)
        throw Core::EArgumentNilException("ACredentials");
    // Every mode other than "oauth2", an empty one included, takes the password path.
    if (!Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.AuthMode), "oauth2")) {
        std::string password;
        if (!ACredentials->TryGetSecret(ASettings.CredentialKey, password))
            throw Core::EInvalidOperation("Das Exchange-Kennwort fehlt im sicheren Systemspeicher.");
        std::string user = Core::TrimCopy(AForSending ? ASettings.OutgoingUser : ASettings.IncomingUser);
        if (user.empty())
            user = AAccount.EmailAddress;
        std::unique_ptr<TExchangeEwsClient> client;
        try {
            client = std::make_unique<TExchangeEwsClient>(AAccount.EmailAddress, user, password);
        } catch (...) {
            // The local password is wiped on both ways out; without this handler a throwing
            // constructor would leave it in memory.
            WipeSecret(password);
            throw;
        }
        WipeSecret(password);
        // The host of the configured EWS URL is the only one integrated sign-in may reach.
        client->SetIntegratedSignInHost(EwsUrlHost(EwsUrlFromHost(ASettings.IncomingHost)));
        return client;
    }
    std::string_view provider = Core::Trim(ASettings.OAuthProvider);
    if (!Core::AsciiEqualsIgnoreCase(provider, "exchange_hybrid") && !Core::AsciiEqualsIgnoreCase(provider, "exchange_adfs"))
        throw Core::EInvalidOperation("Das Exchange-Konto hat keinen unterstützten EWS-OAuth-Anbieter.");
    auto tokens = std::make_shared<TEwsOAuthAccessTokenProvider>(ASettings, ACredentials);
    return TExchangeEwsClient::CreateOAuth(AAccount.EmailAddress, tokens, ASettings.OAuthResource);
}

}
