#pragma once

// The one way every component builds its Exchange client for an account: a password
// account gets a client with the password from the credential vault, an OAuth account a
// client whose token provider asks the OAuth 2 token service on every request.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Ews/EwsClient.h"

#include <memory>

namespace Velmora::Infrastructure {

class TOAuth2TokenService;

class TEwsOAuthAccessTokenProvider : public IEwsAccessTokenProvider {
public:
    TEwsOAuthAccessTokenProvider(const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials);
    ~TEwsOAuthAccessTokenProvider() override;
    std::string GetAccessToken() override;

private:
    Domain::TMailAccountSettings FSettings;
    std::unique_ptr<TOAuth2TokenService> FTokenService;
};

// A configured host that is an EWS URL: the trimmed text when it begins with "https://"
// (any case); else empty.
std::string EwsUrlFromHost(const std::string& AHost);

// AForSending: the transport signs in with OutgoingUser instead of IncomingUser.
std::unique_ptr<TExchangeEwsClient> CreateEwsClientForAccount(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials, bool AForSending);

}
