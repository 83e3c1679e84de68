#pragma once

// The mail transport of Exchange accounts: for each message a new EWS client signed in as
// the sending user, the EWS URL (a configured https:// host, else autodiscover), and
// either the message item road or, for signed or encrypted messages, the finished S/MIME
// text as MIME content. Cancel (any thread) stops the send in progress and every later one.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;
class TExchangeEwsClient;
class TSmimeCertificateStore;

class TExchangeEwsTransport final : public Application::IMailTransport {
public:
    // A missing vault raises EArgumentNilException "ACredentials". The certificate store
    // defaults to the one under the data root; the reader to the stored attachment files.
    TExchangeEwsTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates = nullptr,
        std::shared_ptr<IAttachmentFileReader> AAttachmentReader = nullptr);
    ~TExchangeEwsTransport() override;

    void Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments) override;
    void Cancel() override;
    // Called just before the request that hands the message over.
    void SetOnDataHandedOver(std::function<void()> AHandler) override { FOnDataHandedOver = std::move(AHandler); }

private:
    Domain::TMailAccount FAccount;
    Domain::TMailAccountSettings FSettings;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::mutex FClientLock;
    TExchangeEwsClient* FActiveClient = nullptr;
    std::atomic<int32_t> FCancelled {0};
    std::shared_ptr<TSmimeCertificateStore> FCertificates;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;
    std::function<void()> FOnDataHandedOver;
};

}
