#pragma once

// Sends what waits in the outbox: every queued, failed or interrupted (sending) message,
// each through the transport of its account's provider, then files it in the account's
// Sent folder, or records the failure on the message and goes on. Cancel (any thread)
// stops the run at the next message and the transport in use at once.
//
// Messages found in the sending state (a run that ended before the message's data went,
// for example a crash) are sent again. A message whose data was handed to the server
// without a final reply (a lost connection, a cancel or a kill at that moment) may have
// gone out: it is recorded as possibly sent (mssPossiblySent, LastError beginning with
// "Möglicherweise gesendet: ") before the data is complete, stays in the outbox and is
// never sent again unasked; the user sends it again or files it as sent.

#include "Application/Contracts.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::Application {

using TOutboxTransportFactory = std::function<std::shared_ptr<IMailTransport>(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<ICredentialVault>& ACredentials)>;
// The plain content size of a stored attachment file (for an attachment envelope the
// length it records); -1 when the file cannot be read.
using TAttachmentContentSize = std::function<int64_t(const std::string& APath)>;

inline constexpr const char* PossiblySentPrefix = "Möglicherweise gesendet: ";

struct TOutboxResult {
    int32_t SentCount = 0;
    int32_t FailedCount = 0;
    // The message of the run's first failure; empty when none failed.
    std::string ErrorText;
    // Handed to the server without its final reply (see above).
    int32_t PossiblySentCount = 0;
    // Refused by the server for now (EMailDeliveryDeferred): kept as failed with the
    // server's reply and sent again by the next run, but not a failure of this run.
    int32_t DeferredCount = 0;
};

// The user's answer to a possibly sent message: queue it again (the next run sends it), or
// file it in its account's Sent folder as sent. Both raise EInvalidOperation for a
// message in any other state.
void SendPossiblySentAgain(IMailRepository& AMails, const Core::TEntityId& AMessageId);
void FilePossiblySentAsSent(IMailRepository& AMails, const Core::TEntityId& AMessageId);

class TOutboxService {
public:
    // All four dependencies are required ("Outbox dependencies must not be nil."). A
    // missing content-size function reads the files' own sizes.
    TOutboxService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<IMailRepository> AMails, TOutboxTransportFactory ATransportFactory, TAttachmentContentSize AContentSize = {});
    ~TOutboxService();
    TOutboxService(const TOutboxService&) = delete;
    TOutboxService& operator=(const TOutboxService&) = delete;

    TOutboxResult SendPending(const TMailProgressCallback& AProgress = {});
    // Final: every later run returns before its first message.
    void Cancel();

private:
    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<IMailTransport> FActiveTransport;
    std::atomic<int32_t> FCancelled {0};
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IMailRepository> FMails;
    TOutboxTransportFactory FTransportFactory;
    std::mutex FTransportLock;
    TAttachmentContentSize FContentSize;

    void SendOne(Domain::TMailMessage& AMessage);
};

}
