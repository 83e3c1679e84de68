#include "Application/ProviderClients.h"

#include "Core/Utf8.h"

namespace Velmora::Application {

void WipeSecretText(std::string& ASecret)
{
    // Through a volatile pointer so the stores are not dropped as dead.
    volatile char* data = ASecret.data();
    for (size_t i = 0; i < ASecret.size(); ++i)
        data[i] = '\0';
    ASecret.clear();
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

}
