#pragma once

// Push notifications of the mail servers (module Velmora.Infrastructure.ProviderNotifications):
// one background thread per eligible account waits for the server to report a change
// in the inbox, by an Exchange Web Services pull subscription for "exchange" accounts
// and by IMAP IDLE (RFC 2177) for "imap" accounts, and then calls the change callback
// with the account's id, at most once in 1500 ms.
//
// The manager belongs to the main thread: it starts the workers from the account list
// and stops them at shutdown, when the user goes offline and before each restart. A
// worker calls the callback on its own thread; the receiver hands the work on to its
// own thread. Stop returns after every worker has ended, so no callback runs once it
// has returned.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Imap/ImapStopEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Infrastructure {

class TVelImapClient;

// Called on the worker thread with the id of the account whose inbox changed.
using TProviderChangeCallback = std::function<void(const Core::TEntityId& AAccountId)>;

// The waits of a worker. The defaults are the product's; tests shorten them and put a
// clock of their own in place of the steady clock.
struct TProviderNotificationTimings {
    int IdleWaitMs = 1'500'000;     // one IDLE wait (25 minutes)
    int NoIdlePauseMs = 60'000;     // pause of a cycle on a server without IDLE
    int RetryPauseMs = 15'000;      // pause after a failed cycle
    int ThrottleMs = 1'500;         // changes closer than this to the last delivered one are dropped
    int EwsPollPauseMs = 5'000;     // pause between two pull-event fetches
    int EwsRenewalMs = 240'000;     // age at which a pull subscription is made anew
    int ConnectTimeoutMs = 15'000;
    int ReadTimeoutMs = 60'000;
    // Milliseconds on a monotonic clock; empty: std::chrono::steady_clock.
    std::function<uint64_t()> Ticks;
};

// An "imap" account whose incoming security is "none" (both trimmed, letter case ignored).
bool IsUnencryptedImap(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings);

class TProviderNotificationWorker {
public:
    // Copies the account and the settings. The thread starts with Start.
    TProviderNotificationWorker(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::shared_ptr<Application::ICredentialVault> ACredentials, TProviderChangeCallback AOnChange,
        TProviderNotificationTimings ATimings = {});
    // RequestStop, then waits for the thread.
    ~TProviderNotificationWorker();
    TProviderNotificationWorker(const TProviderNotificationWorker&) = delete;
    TProviderNotificationWorker& operator=(const TProviderNotificationWorker&) = delete;

    void Start();
    // Marks the thread terminated and signals the stop event, which ends every wait at
    // once; an IMAP connection attempt or sign-in in progress is cancelled as well.
    void RequestStop();
    // Waits until the thread has ended (harmless when it never started).
    void WaitFor();
    bool IsFinished() const { return FFinished.load() || !FStarted; }

    // Delivers a change unless the last delivered one lies less than ThrottleMs back;
    // a dropped change is never delivered later. Runs on the worker's thread.
    void NotifyChange();

    const Domain::TMailAccount& Account() const { return FAccount; }
    // What the worker has done so far, for diagnostics and tests.
    int CycleCount() const { return FCycles.load(); }
    int IdleWaitCount() const { return FIdleWaits.load(); }
    std::string LastError() const;

private:
    void Execute();
    void RunImapIdle();
    void RunEwsPullSubscription();
    uint64_t Now() const;
    bool Terminated() const { return FTerminated.load(); }

    Domain::TMailAccount FAccount;
    Domain::TMailAccountSettings FSettings;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    TProviderChangeCallback FOnChange;
    TProviderNotificationTimings FTimings;
    TImapStopEvent FStopEvent;
    uint64_t FLastChangeTick = 0;
    std::atomic<bool> FTerminated {false};
    std::atomic<bool> FFinished {false};
    bool FStarted = false;
    std::thread FThread;
    std::atomic<int> FCycles {0};
    std::atomic<int> FIdleWaits {0};
    mutable std::mutex FStateLock;
    std::string FLastError;
    // The IMAP connection of the running cycle, so that RequestStop reaches a blocked call.
    TVelImapClient* FActiveImap = nullptr;
};

class TProviderNotificationManager {
public:
    // A missing repository or vault raises EArgumentNilException "Provider notification
    // dependencies must not be nil.". The callback may be empty.
    TProviderNotificationManager(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, TProviderChangeCallback AOnChange);
    // Stop.
    ~TProviderNotificationManager();
    TProviderNotificationManager(const TProviderNotificationManager&) = delete;
    TProviderNotificationManager& operator=(const TProviderNotificationManager&) = delete;

    // Stops every worker, then starts one per enabled account that is neither "local"
    // nor "office365", has settings and is no IMAP account without transport security.
    void Refresh();
    // Asks every worker to stop and returns at once.
    void BeginStop();
    // BeginStop, waits for every worker to end and frees them.
    void Stop();
    // True when every worker has finished (also for none).
    bool IsStopped() const;

    // The waits handed to the workers that Refresh starts from now on.
    void SetTimings(TProviderNotificationTimings ATimings) { FTimings = std::move(ATimings); }
    const std::vector<std::unique_ptr<TProviderNotificationWorker>>& Workers() const { return FWorkers; }

private:
    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    TProviderChangeCallback FOnChange;
    TProviderNotificationTimings FTimings;
    std::vector<std::unique_ptr<TProviderNotificationWorker>> FWorkers;
};

}
