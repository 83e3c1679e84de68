#include "Application/ProviderClients.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace Velmora::Application {

void WipeSecretText(std::string& ASecret)
{
    // Through a volatile pointer so the stores are not dropped as dead.
    volatile char* data = ASecret.data();
    for (size_t i = 0; i < ASecret.size(); ++i)
        data[i] = '\0';
    ASecret.clear();
}

bool ProviderIs(const std::string& AProvider, const char* AName)
{
    return Core::AsciiEqualsIgnoreCase(Core::Trim(AProvider), AName);
}

std::string ResolveEwsUrl(IExchangeServiceClient& AClient, const Domain::TMailAccountSettings& ASettings)
{
    std::string url = Core::TrimCopy(ASettings.IncomingHost);
    if (Core::AsciiStartsWithIgnoreCase(url, "https://"))
        return url;
    return AClient.Autodiscover();
}

std::unique_ptr<IGraphServiceClient> CreateGraphClientForAccount(IProviderClients& AClients,
    const std::shared_ptr<ICredentialVault>& ACredentials, const Domain::TMailAccountSettings& ASettings)
{
    std::string token = AClients.GetAccessToken(ACredentials, ASettings);
    try {
        std::unique_ptr<IGraphServiceClient> client = AClients.CreateGraphClient(token);
        WipeSecretText(token);
        return client;
    } catch (...) {
        WipeSecretText(token);
        throw;
    }
}

bool TryFindAccount(IAccountRepository& AAccounts, const Core::TEntityId& AAccountId, Domain::TMailAccount& AAccount)
{
    const std::vector<Domain::TMailAccount> accounts = AAccounts.GetAccounts();
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Domain::TMailAccount& A) { return A.Id == AAccountId; });
    if (it == accounts.end()) {
        AAccount = {};
        return false;
    }
    AAccount = *it;
    return true;
}

}
