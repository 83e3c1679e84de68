#include "Infrastructure/Ews/ExchangeConnection.h"

#include "Core/Utf8.h"
#include "Infrastructure/Net/OAuth2.h"

#include <curl/curl.h>

namespace Velmora::Infrastructure {

TEwsOAuthAccessTokenProvider::TEwsOAuthAccessTokenProvider(
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials)
    : FSettings(ASettings)
    , FTokenService(std::make_unique<TOAuth2TokenService>(std::move(ACredentials)))
{
}

TEwsOAuthAccessTokenProvider::~TEwsOAuthAccessTokenProvider() = default;

std::string TEwsOAuthAccessTokenProvider::GetAccessToken()
{
    return FTokenService->GetAccessToken(FSettings);
}

namespace {

void WipeText(std::string& AText)
{
    volatile char* data = AText.data();
    for (size_t i = 0; i < AText.size(); ++i)
        data[i] = '\0';
    AText.clear();
}

// The host of the account's configured EWS URL, the only host integrated sign-in may reach.
std::string ConfiguredEwsHost(const std::string& AIncomingHost)
{
    std::string url = Core::TrimCopy(AIncomingHost);
    if (!Core::AsciiStartsWithIgnoreCase(url, "https://"))
        return {};
    std::string host;
    if (CURLU* handle = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK && curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = part;
            curl_free(part);
        }
        curl_url_cleanup(handle);
    }
    return host;
}

}

std::unique_ptr<TExchangeEwsClient> CreateEwsClientForAccount(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials, bool AForSending)
{
    if (!ACredentials)
        throw Core::EArgumentNilException("ACredentials");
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
            WipeText(password);
            throw;
        }
        WipeText(password);
        client->SetIntegratedSignInHost(ConfiguredEwsHost(ASettings.IncomingHost));
        return client;
    }
    std::string_view provider = Core::Trim(ASettings.OAuthProvider);
    if (!Core::AsciiEqualsIgnoreCase(provider, "exchange_hybrid") && !Core::AsciiEqualsIgnoreCase(provider, "exchange_adfs"))
        throw Core::EInvalidOperation("Das Exchange-Konto hat keinen unterstützten EWS-OAuth-Anbieter.");
    auto tokens = std::make_shared<TEwsOAuthAccessTokenProvider>(ASettings, ACredentials);
    return TExchangeEwsClient::CreateOAuth(AAccount.EmailAddress, tokens, ASettings.OAuthResource);
}

}
