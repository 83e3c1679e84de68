#pragma once

// The SMTP transport of IMAP accounts: builds the MIME (or S/MIME) text of a message,
// connects to the account's SMTP server under the program's TLS policy, signs in with
// the password from the vault or with an OAuth 2 access token (XOAUTH2), and sends. The
// envelope sender is the From address; the envelope recipients are To, Cc and Bcc (Bcc
// never appears in the text).

#include "Application/Contracts.h"
#include "Domain/MailEntities.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class IAttachmentFileReader;
class TMimeMessage;
class TSmimeCertificateStore;
class TSmtpClient;
struct TSmtpCredentials;

class TIndySmtpTransport final : public Application::IMailTransport {
public:
    // A missing vault raises EArgumentNilException "ACredentials". The certificate store
    // defaults to the one under the data root; the reader to the stored attachment files.
    TIndySmtpTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates = nullptr,
        std::shared_ptr<IAttachmentFileReader> AAttachmentReader = nullptr);
    ~TIndySmtpTransport() override;

    static std::unique_ptr<TMimeMessage> BuildMimeMessage(const Domain::TMailAccount& AAccount, const Domain::TMailMessage& AMessage,
        const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader = nullptr);

    void Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments) override;
    void SetOnDataHandedOver(std::function<void()> AHandler) override;
    // Final: every later Send raises EAbort "Der Versand wurde abgebrochen.".
    void Cancel() override;
    // Connects, signs in (AUTH) and disconnects: a wrong password fails the test.
    void TestConnection();

private:
    TSmtpCredentials ConfigureAuthentication() const;

    Domain::TMailAccount FAccount;
    Domain::TMailAccountSettings FSettings;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<TSmimeCertificateStore> FCertificates;
    std::shared_ptr<IAttachmentFileReader> FAttachmentReader;
    TSmtpClient* FActiveClient = nullptr;
    std::function<void()> FOnDataHandedOver;
    std::atomic<int32_t> FCancelled {0};
    std::mutex FClientLock;
};

}
