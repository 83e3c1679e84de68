#pragma once

// The gate through which mail accounts are listed, validated, saved, reordered and
// deleted. Accounts and settings live in the account repository, secrets in the
// credential vault: the password under the settings' credential key, the OAuth token
// document under that key followed by ":oauth2". A save that changes the key, and a
// delete, remove the secrets under the old key. SuggestSettings fills the servers of a
// few well-known consumer providers.

#include "Application/Contracts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

class TAccountService {
public:
    // A missing repository raises EArgumentNilException "AAccounts", a missing vault
    // "ACredentials".
    TAccountService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials);

    std::vector<Domain::TMailAccount> GetAccounts();
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings);
    // False when the settings have no credential key.
    bool TryGetPassword(const Domain::TMailAccountSettings& ASettings, std::string& APassword);
    // Raises EArgumentException when the address's provider is not one of the known ones
    // (the common defaults may already be set then).
    void SuggestSettings(const std::string& AEmailAddress, Domain::TMailAccountSettings& ASettings);
    // Validates first (EArgumentException with the user-facing message, nothing
    // written); an empty password keeps the stored one.
    void Save(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        const std::string& APassword);
    void Delete(const Core::TEntityId& AAccountId);
    bool MoveAccount(const Core::TEntityId& AAccountId, int32_t ADelta);

    // The checks of Save, in their order.
    void ValidateAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        const std::string& APassword);

private:
    void DeleteSecrets(const std::string& ACredentialKey);

    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICredentialVault> FCredentials;
};

}
