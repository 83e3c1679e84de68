/*
 * Keeps one thread per account in a loop of repeated connections and passes reported inbox changes
 * through a throttle to the callback. Execute runs the EWS or the IMAP cycle by provider; a cycle
 * that returns is followed by the next at once, one that throws by a pause. The stop flag and the
 * stop event end the loop and its waits, while FStateLock guards the last error and the pointer to
 * the live IMAP client. The manager owns the workers and joins the old set before it starts a new
 * one.
 */
#include "Infrastructure/Push/ProviderNotifications.h"

#include "Application/AccountLookup.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Net/OAuth2.h"

#include <chrono>

namespace Velmora::Infrastructure {

namespace {

using Application::ProviderIs;

bool IsOAuth(const Domain::TMailAccountSettings& ASettings)
{
    return Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.AuthMode), "oauth2");
}

// Publishes the connection of a cycle for RequestStop and withdraws it again on every
// way out of the cycle.
template <typename TClient>
class TActiveConnection {
public:
    TActiveConnection(std::mutex& ALock, TClient*& ASlot, TClient* AClient)
        : FLock(ALock)
        , FSlot(ASlot)
    {
        std::lock_guard guard(FLock);
        FSlot = AClient;
    }
    ~TActiveConnection()
    {
        std::lock_guard guard(FLock);
        FSlot = nullptr;
    }
    TActiveConnection(const TActiveConnection&) = delete;
    TActiveConnection& operator=(const TActiveConnection&) = delete;

private:
    std::mutex& FLock;
    TClient*& FSlot;
};

// Errors are ignored: the server forgets an unused subscription by itself.
void EndSubscription(TExchangeEwsClient& AClient, const std::string& AUrl, const std::string& ASubscriptionId)
{
    // Swallowing the error also matters to the caller's catch block: its rethrow must pass on the
    // first error, not one from this call.
    try {
        AClient.Unsubscribe(AUrl, ASubscriptionId);
    } catch (...) {
    }
}

}

bool IsUnencryptedImap(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings)
{
    return ProviderIs(AAccount.Provider, "imap") && Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.IncomingSecurity), "none");
}

// ---- TProviderNotificationWorker

TProviderNotificationWorker::TProviderNotificationWorker(const Domain::TMailAccount& AAccount,
    const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials,
    TProviderChangeCallback AOnChange, TProviderNotificationTimings ATimings)
    : FAccount(AAccount)
    , FSettings(ASettings)
    , FCredentials(std::move(ACredentials))
    , FOnChange(std::move(AOnChange))
    , FTimings(std::move(ATimings))
{
}

TProviderNotificationWorker::~TProviderNotificationWorker()
{
    // The stop request has to come first, or the join would wait for a loop that does not end. A
    // worker must not be destroyed from its own callback, because a thread cannot join itself.
    RequestStop();
    WaitFor();
}

void TProviderNotificationWorker::Start()
{
    // FStarted is not reset, so a worker runs once; a new run needs a new worker.
    if (FStarted)
        return;
    FStarted = true;
    FThread = std::thread([this] { Execute(); });
}

void TProviderNotificationWorker::RequestStop()
{
    // The flag is set before the event, so a wait that the event ends finds Terminated() true and
    // the loop does not begin another cycle.
    FTerminated.store(true);
    FStopEvent.Set();
    std::lock_guard guard(FStateLock);
    if (FActiveImap)
        FActiveImap->Cancel();
}

void TProviderNotificationWorker::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

std::string TProviderNotificationWorker::LastError() const
{
    std::lock_guard guard(FStateLock);
    return FLastError;
}

uint64_t TProviderNotificationWorker::Now() const
{
    if (FTimings.Ticks)
        return FTimings.Ticks();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void TProviderNotificationWorker::NotifyChange()
{
    const uint64_t now = Now();
    // With 1500 ms and a delivery at 10000, a change at 11499 is dropped and one at 11500 goes
    // out. A dropped change leaves the tick alone, so a steady stream still gets through at that
    // rate.
    if (FLastChangeTick != 0 && now - FLastChangeTick < static_cast<uint64_t>(FTimings.ThrottleMs))
        return;
    // A clock that reads 0 must not look like "nothing delivered yet".
    FLastChangeTick = now == 0 ? 1 : now;
    // The tick is already stored here, so a callback that throws still counts as a delivery.
    if (FOnChange)
        FOnChange(FAccount.Id);
}

void TProviderNotificationWorker::Execute()
{
    while (!Terminated()) {
        FCycles.fetch_add(1);
        try {
            // Any provider but "exchange" ends up in the IMAP cycle, so Refresh has to filter out
            // the accounts that speak neither protocol.
            if (ProviderIs(FAccount.Provider, "exchange"))
                RunEwsPullSubscription();
            else
                RunImapIdle();
        } catch (const std::exception& error) {
            // Nothing reaches the user: the worker notes the error and tries again.
            {
                // The lock ends with this block, before the pause, so LastError is not held up for
                // the whole RetryPauseMs. A later successful cycle does not clear the text.
                std::lock_guard guard(FStateLock);
                FLastError = error.what();
            }
            if (!Terminated())
                FStopEvent.WaitFor(FTimings.RetryPauseMs);
        }
    }
    FFinished.store(true);
}

void TProviderNotificationWorker::RunImapIdle()
{
    std::string secret;
    // The secret is overwritten on every way out of the cycle.
    struct TWipe {
        std::string& Text;
        ~TWipe() { WipeSecret(Text); }
    } wipe {secret};

    const bool oauth = IsOAuth(FSettings);
    if (oauth) {
        secret = TOAuth2TokenService(FCredentials).GetAccessToken(FSettings);
    } else if (Core::Trim(FSettings.CredentialKey).empty() || !FCredentials->TryGetSecret(FSettings.CredentialKey, secret)) {
        throw Core::EInvalidOperation("Das IMAP-Kennwort fehlt.");
    }

    // Checked before the cast to 16 bits, which would silently turn 66529 into 993.
    if (FSettings.IncomingPort <= 0 || FSettings.IncomingPort > 65535)
        throw Core::EInvalidOperation(Core::FormatMessage("Ungültiger IMAP-Port: %s", {std::to_string(FSettings.IncomingPort)}));
    TImapConnectOptions options;
    options.Host = FSettings.IncomingHost;
    options.Port = static_cast<uint16_t>(FSettings.IncomingPort);
    // "tls": TLS from the first byte; "none": plain text; anything else STARTTLS.
    options.Security = ImapSecurityFromSetting(FSettings.IncomingSecurity);
    options.ConnectTimeoutMs = FTimings.ConnectTimeoutMs;
    options.ReadTimeoutMs = FTimings.ReadTimeoutMs;

    auto client = std::make_unique<TVelImapClient>();
    // Declared after the client, so it is destroyed first: the slot is empty again before the
    // client is freed, and RequestStop cannot cancel a dead object.
    TActiveConnection active(FStateLock, FActiveImap, client.get());
    // RequestStop sets the flag before it looks at the slot. A stop that came too early to find
    // the client is therefore seen here, and a later one finds the client and cancels it.
    if (Terminated())
        return;
    client->Connect(options);
    if (oauth)
        client->AuthenticateXOAuth2(FSettings.IncomingUser, secret);
    else
        client->Login(FSettings.IncomingUser, secret);
    // Wiped now rather than at the end of the cycle, so this copy does not stay in memory during
    // the long IDLE wait.
    WipeSecret(secret);
    // Asked again after the sign-in because an IMAP server may announce other capabilities, IDLE
    // among them, to a signed-in user.
    client->RefreshCapabilities();

    if (client->Supports("IDLE")) {
        if (!client->SelectMailbox("INBOX"))
            throw Core::EInvalidOperation("Der IMAP-Posteingang ist nicht verfügbar.");
        FIdleWaits.fetch_add(1);
        const bool changed = client->IdleWait(&FStopEvent, FTimings.IdleWaitMs);
        if (changed && !Terminated())
            NotifyChange();
        client->Disconnect();
        return;
    }
    client->Disconnect();
    // Without IDLE the cycle reports no change at all; it only waits before the server is asked
    // for the capability again.
    FStopEvent.WaitFor(FTimings.NoIdlePauseMs);
}

void TProviderNotificationWorker::RunEwsPullSubscription()
{
    // A request in progress runs to its end (or its time-out), so that a stop still
    // ends the subscription on the server.
    std::unique_ptr<TExchangeEwsClient> client = CreateEwsClientForAccount(FAccount, FSettings, FCredentials, false);
    std::string url = EwsUrlFromHost(FSettings.IncomingHost);
    if (url.empty())
        url = client->Autodiscover();

    TEwsPullSubscription subscription = client->SubscribePull(url, {"inbox"});
    const uint64_t subscribed = Now();
    try {
        // With the default timings this makes at most 48 fetches (240000 / 5000). Then the cycle
        // ends normally and the next one subscribes anew.
        while (!Terminated() && Now() - subscribed < static_cast<uint64_t>(FTimings.EwsRenewalMs)) {
            if (client->GetPullEvents(url, subscription) && !Terminated())
                NotifyChange();
            if (FStopEvent.WaitFor(FTimings.EwsPollPauseMs))
                break;
        }
    } catch (...) {
        // Reached by a failed fetch and by a throwing callback alike; the rethrow lets Execute
        // note the error and pause.
        EndSubscription(*client, url, subscription.Id);
        throw;
    }
    EndSubscription(*client, url, subscription.Id);
}

// ---- TProviderNotificationManager

TProviderNotificationManager::TProviderNotificationManager(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, TProviderChangeCallback AOnChange)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FOnChange(std::move(AOnChange))
{
    if (!FAccounts || !FCredentials)
        throw Core::EArgumentNilException("Provider notification dependencies must not be nil.");
}

TProviderNotificationManager::~TProviderNotificationManager() { Stop(); }

void TProviderNotificationManager::Refresh()
{
    Stop();
    for (const Domain::TMailAccount& account : FAccounts->GetAccounts()) {
        if (!account.IsEnabled || ProviderIs(account.Provider, "local") || ProviderIs(account.Provider, "office365"))
            continue;
        Domain::TMailAccountSettings settings;
        if (!FAccounts->TryGetSettings(account.Id, settings) || IsUnencryptedImap(account, settings))
            continue;
        // The thread keeps a pointer to its worker, so each worker is allocated on its own and
        // stays in place when the vector grows.
        FWorkers.push_back(std::make_unique<TProviderNotificationWorker>(account, settings, FCredentials, FOnChange, FTimings));
        FWorkers.back()->Start();
    }
}

void TProviderNotificationManager::BeginStop()
{
    for (const auto& worker : FWorkers)
        worker->RequestStop();
}

void TProviderNotificationManager::Stop()
{
    // All workers are signalled before the first join, so they wind down side by side and the wait
    // is about that of the slowest, not the sum.
    BeginStop();
    for (const auto& worker : FWorkers)
        worker->WaitFor();
    FWorkers.clear();
}

bool TProviderNotificationManager::IsStopped() const
{
    for (const auto& worker : FWorkers)
        if (!worker->IsFinished())
            return false;
    return true;
}

}
