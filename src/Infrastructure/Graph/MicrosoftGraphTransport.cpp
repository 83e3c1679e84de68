/*
 * Sends mail through a Graph client that exists only while Send runs. Send fetches the token,
 * builds the client, and puts a raw pointer to it in FActiveClient, which Cancel uses from another
 * thread to stop the requests. FClientLock guards that pointer, so it has to be withdrawn before
 * the client is destroyed. FCancelled is set once and not reset, so a cancelled transport object
 * cannot be used for another message.
 */
#include "Infrastructure/Graph/MicrosoftGraphTransport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/OAuth2.h"

#include <openssl/crypto.h>

namespace Velmora::Infrastructure {

TMicrosoftGraphTransport::TMicrosoftGraphTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates,
    std::shared_ptr<IAttachmentFileReader> AAttachmentReader)
    : FAccount(AAccount)
    , FCredentials(std::move(ACredentials))
    , FSettings(ASettings)
    , FCertificates(std::move(ACertificates))
    , FAttachmentReader(std::move(AAttachmentReader))
{
    if (!FCredentials)
        throw Core::EArgumentNilException("ACredentials");
    if (!FCertificates)
        FCertificates = std::make_shared<TSmimeCertificateStore>(TSmimeCertificateStore::DefaultRootFolder(), FCredentials);
    if (!FAttachmentReader)
        FAttachmentReader = std::make_shared<TStoredAttachmentFileReader>();
}

TMicrosoftGraphTransport::~TMicrosoftGraphTransport()
{
    Cancel();
}

void TMicrosoftGraphTransport::Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    if (!Core::AsciiEqualsIgnoreCase(Core::Trim(FAccount.Provider), "office365"))
        throw Core::EInvalidOperation("Das Konto ist kein Microsoft-365-Konto.");
    std::string token = TOAuth2TokenService(FCredentials).GetAccessToken(FSettings);
    std::unique_ptr<TMicrosoftGraphClient> client;
    try {
        client = std::make_unique<TMicrosoftGraphClient>(token, "");
    } catch (...) {
        // A string's destructor leaves its bytes in freed memory, so the token is wiped both here
        // and on the normal path.
        OPENSSL_cleanse(token.data(), token.size());
        throw;
    }
    OPENSSL_cleanse(token.data(), token.size());
    client->SetAttachmentReader(FAttachmentReader);
    client->SetOnMessageHandOver(FOnDataHandedOver);
    {
        // Cancel sets the flag before it takes this lock. Whichever side locks first, either
        // Cancel finds the client or this check finds the flag.
        std::lock_guard lock(FClientLock);
        FActiveClient = client.get();
        if (FCancelled.load() != 0)
            client->CancelRequests();
    }
    std::string mime;
    auto release = [&] {
        std::lock_guard lock(FClientLock);
        // The comparison keeps an overlapping Send from clearing a pointer that another one has
        // published.
        if (FActiveClient == client.get())
            FActiveClient = nullptr;
    };
    try {
        if (AMessage.SecurityMode != Domain::msmNone) {
            mime = BuildOutgoingMimeMessage(FAccount, AMessage, AAttachments, *FCertificates, FAttachmentReader.get());
            client->SendMimeMessage(mime);
        } else {
            client->SendMessage(AMessage, AAttachments);
        }
    } catch (...) {
        // Runs before the rethrow destroys the client; otherwise Cancel could call a dead object.
        release();
        OPENSSL_cleanse(mime.data(), mime.size());
        throw;
    }
    release();
    OPENSSL_cleanse(mime.data(), mime.size());
}

void TMicrosoftGraphTransport::Cancel()
{
    FCancelled.exchange(1);
    std::lock_guard lock(FClientLock);
    if (FActiveClient)
        FActiveClient->CancelRequests();
}

}
