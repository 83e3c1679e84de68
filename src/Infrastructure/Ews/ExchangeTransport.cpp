/*
 * Sends one mail message through Exchange Web Services with a client that lives only for that
 * call. Send publishes the client in FActiveClient, works out the URL, sends the message and
 * withdraws the pointer again. Cancel reaches the client only through that pointer, which
 * FClientLock guards. FCancelled is never reset, so a cancelled transport stays cancelled.
 */
#include "Infrastructure/Ews/ExchangeTransport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Mime/Smime.h"

#include <openssl/crypto.h>

namespace Velmora::Infrastructure {

TExchangeEwsTransport::TExchangeEwsTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates,
    std::shared_ptr<IAttachmentFileReader> AAttachmentReader)
    : FAccount(AAccount)
    , FSettings(ASettings)
    , FCredentials(std::move(ACredentials))
    , FCertificates(std::move(ACertificates))
    , FAttachmentReader(std::move(AAttachmentReader))
{
    if (!FCredentials)
        throw Core::EArgumentNilException("ACredentials");
    // Must follow the vault check, since the default store is built on FCredentials; ACredentials
    // itself is already moved from.
    if (!FCertificates)
        FCertificates = std::make_shared<TSmimeCertificateStore>(TSmimeCertificateStore::DefaultRootFolder(), FCredentials);
    if (!FAttachmentReader)
        FAttachmentReader = std::make_shared<TStoredAttachmentFileReader>();
}

TExchangeEwsTransport::~TExchangeEwsTransport()
{
    Cancel();
}

void TExchangeEwsTransport::Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    std::unique_ptr<TExchangeEwsClient> client = CreateEwsClientForAccount(FAccount, FSettings, FCredentials, true);
    client->SetAttachmentReader(FAttachmentReader);
    client->SetOnMessageHandOver(FOnDataHandedOver);
    {
        // Pointer and flag are handled under one lock: an earlier Cancel is seen here, a later one
        // finds the client.
        std::lock_guard lock(FClientLock);
        FActiveClient = client.get();
        if (FCancelled.load() != 0)
            client->CancelRequests();
    }
    std::string mime;
    // Runs on success and on failure while client still lives, so Cancel never meets a destroyed
    // one. The wipe covers the plain text of the finished message.
    auto release = [&] {
        std::lock_guard lock(FClientLock);
        if (FActiveClient == client.get())
            FActiveClient = nullptr;
        OPENSSL_cleanse(mime.data(), mime.size());
    };
    try {
        std::string url = EwsUrlFromHost(FSettings.OutgoingHost);
        if (url.empty())
            url = EwsUrlFromHost(FSettings.IncomingHost);
        if (url.empty())
            url = client->Autodiscover();
        if (AMessage.SecurityMode != Domain::msmNone) {
            mime = BuildOutgoingMimeMessage(FAccount, AMessage, AAttachments, *FCertificates, FAttachmentReader.get());
            client->SendMimeMessage(url, mime, AMessage.BccAddresses);
        } else {
            client->SendMessage(url, AMessage, AAttachments);
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TExchangeEwsTransport::Cancel()
{
    FCancelled.exchange(1);
    std::lock_guard lock(FClientLock);
    if (FActiveClient)
        FActiveClient->CancelRequests();
}

}
