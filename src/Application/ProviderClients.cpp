/*
 * Passes a cancellation from a waiting thread to a running DAV write, and helps with secrets, the
 * EWS address and Graph clients. Cancel and Attach share a flag and a client pointer under one
 * lock, so whichever comes second reaches the client. The flag is not reset, so each write needs a
 * fresh object.
 */
#include "Application/ProviderClients.h"

#include "Core/Utf8.h"

namespace Velmora::Application {

void TDavWriteCancellation::Cancel()
{
    std::lock_guard<std::mutex> lock(FLock);
    FCancelled = true;
    // Called under the lock, so Detach cannot finish meanwhile; CancelRequests must not call back
    // into this object, as the mutex is not recursive.
    if (FClient != nullptr)
        FClient->CancelRequests();
}

bool TDavWriteCancellation::Cancelled() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCancelled;
}

void TDavWriteCancellation::Attach(IDavResourceClient* AClient)
{
    std::lock_guard<std::mutex> lock(FLock);
    FClient = AClient;
    if (FCancelled && FClient != nullptr)
        FClient->CancelRequests();
}

void TDavWriteCancellation::Detach(IDavResourceClient* AClient)
{
    std::lock_guard<std::mutex> lock(FLock);
    // A late Detach of an earlier client leaves a newer one attached.
    if (FClient == AClient)
        FClient = nullptr;
}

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
