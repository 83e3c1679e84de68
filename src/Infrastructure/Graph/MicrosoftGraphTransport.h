#pragma once

// The mail transport of Microsoft 365 accounts ("office365"): for each message a current
// OAuth access token, a Graph client for the signed-in mailbox, and either the Graph
// message path (sendMail or draft with upload sessions) or, for signed or encrypted
// messages, the S/MIME text posted as MIME. Cancel (any thread) stops the send in progress
// and every later one.

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;
class TMicrosoftGraphClient;
class TSmimeCertificateStore;

class TMicrosoftGraphTransport final : public Application::IMailTransport {
public:
    // A missing vault raises EArgumentNilException "ACredentials". The certificate store
    // defaults to the one under the data root; the reader to the stored attachment files.
    TMicrosoftGraphTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates = nullptr,
        std::shared_ptr<IAttachmentFileReader> AAttachmentReader = nullptr);
    ~TMicrosoftGraphTransport() override;

    void Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments) override;
    void Cancel() override;
    // Called just before the request that hands the message over.
    void SetOnDataHandedOver(std::function<void()> AHandler) override { FOnDataHandedOver = std::move(AHandler); }

private:
    Domain::TMailAccount FAccount;
    TMicrosoftGraphClient* FActiveClient = nullptr;
    std::atomic<int32_t> FCancelled {0};
    std::mutex FClientLock;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    Domain::TMailAccountSettings FSettings;
    std::shared_ptr<TSmimeCertificateStore> FCertificates;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;
    std::function<void()> FOnDataHandedOver;
};

}
