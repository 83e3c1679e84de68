/*
 * Builds the outgoing copies of a message and sends each through one SMTP connection, with
 * credentials taken from the vault or from the OAuth 2 token service. Sending runs in a fixed
 * order: cancel check, building, recipient check, sign-in data, then one transaction per copy, so
 * that a message that cannot be built never reaches the network. An atomic flag, shared with the
 * client, carries a cancellation from another thread into the running transfer. Failures after an
 * earlier copy was handed over are reported as uncertain, because sending again could deliver that
 * copy twice.
 */
#include "Infrastructure/Smtp/SmtpTransport.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mime/AttachmentFileReader.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Smtp/SmtpClient.h"

namespace Velmora::Infrastructure {

namespace {

constexpr int ConnectTimeoutMs = 15000;
constexpr int SendReadTimeoutMs = 60000;
// Milliseconds: a connection test waits 30 s for a reply, a real send 60 s.
constexpr int TestReadTimeoutMs = 30000;

}

TIndySmtpTransport::TIndySmtpTransport(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<TSmimeCertificateStore> ACertificates,
    std::shared_ptr<IAttachmentFileReader> AAttachmentReader)
    : FAccount(AAccount)
    , FSettings(ASettings)
    , FCredentials(std::move(ACredentials))
    , FCertificates(std::move(ACertificates))
    , FAttachmentReader(std::move(AAttachmentReader))
{
    // Tests the member, since the parameter was moved from above. It must come before the default
    // certificate store, which receives the same vault.
    if (!FCredentials)
        throw Core::EArgumentNilException("ACredentials");
    if (!FCertificates)
        FCertificates = std::make_shared<TSmimeCertificateStore>(TSmimeCertificateStore::DefaultRootFolder(), FCredentials);
    if (!FAttachmentReader)
        FAttachmentReader = std::make_shared<TStoredAttachmentFileReader>();
}

TIndySmtpTransport::~TIndySmtpTransport()
{
    Cancel();
}

std::unique_ptr<TMimeMessage> TIndySmtpTransport::BuildMimeMessage(const Domain::TMailAccount& AAccount,
    const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments, IAttachmentFileReader* AReader)
{
    // The namespace qualifier is required: without it the name finds this static method, which
    // would call itself without end.
    return Infrastructure::BuildMimeMessage(AAccount, AMessage, AAttachments, AReader);
}

TSmtpCredentials TIndySmtpTransport::ConfigureAuthentication() const
{
    TSmtpCredentials credentials;
    credentials.UserName = FSettings.OutgoingUser;
    // Blanks and case do not count, so " OAuth2 " selects the token; every other value, also an
    // empty one, means password sign-in.
    if (!Core::AsciiEqualsIgnoreCase(Core::Trim(FSettings.AuthMode), "oauth2")) {
        if (!FCredentials->TryGetSecret(FSettings.CredentialKey, credentials.Password) || Core::Trim(FSettings.CredentialKey).empty())
            throw Core::EInvalidOperation("Das Kontokennwort ist nicht verfügbar.");
        return credentials;
    }
    // Checked before the token is fetched, so a blank user fails before any request.
    if (Core::Trim(FSettings.OutgoingUser).empty())
        throw Core::EArgumentException("OAuth2 benoetigt Benutzername und Zugriffstoken.");
    TOAuth2TokenService tokens(FCredentials);
    credentials.AccessToken = tokens.GetAccessToken(FSettings);
    credentials.UseXOAuth2 = true;
    return credentials;
}

void TIndySmtpTransport::Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    if (FCancelled.load() != 0)
        throw Core::EAbort("Der Versand wurde abgebrochen.");

    // Build errors (missing attachments, certificates) come before any connection.
    std::vector<TOutgoingMimeCopy> copies;
    std::string sender = EnvelopeSender(FAccount, AMessage);
    if (AMessage.SecurityMode == Domain::msmNone) {
        auto built = Infrastructure::BuildMimeMessage(FAccount, AMessage, AAttachments, FAttachmentReader.get());
        // Without S/MIME there is one copy for all recipients; the other branch may return
        // several, each with its own recipients.
        copies.push_back({built->ToBytes(), built->EnvelopeRecipients()});
    } else {
        copies = BuildOutgoingMimeCopies(FAccount, AMessage, AAttachments, *FCertificates, FAttachmentReader.get());
    }

    // A message without any recipient is refused, not reported as sent.
    bool anyRecipient = false;
    for (const TOutgoingMimeCopy& copy : copies)
        anyRecipient = anyRecipient || !copy.Recipients.empty();
    if (!anyRecipient)
        throw Core::EArgumentException("Die Nachricht hat keinen Empfänger.");

    // Filled by position: the connect timeout must stay before the read timeout, as both are plain
    // ints and a swap would compile.
    TSmtpEndpoint endpoint {FSettings.OutgoingHost, FSettings.OutgoingPort, FSettings.OutgoingSecurity, ConnectTimeoutMs, SendReadTimeoutMs};
    TSmtpClient client(endpoint, ConfigureAuthentication(), &FCancelled);
    {
        std::lock_guard lock(FClientLock);
        FActiveClient = &client;
    }
    // Clears the pointer on every way out, exceptions included. Declared after the client, it is
    // destroyed first, so FActiveClient never points to a destroyed client.
    struct TUnregister {
        TIndySmtpTransport* Self;
        TSmtpClient* Client;
        ~TUnregister()
        {
            std::lock_guard lock(Self->FClientLock);
            if (Self->FActiveClient == Client)
                Self->FActiveClient = nullptr;
        }
    } unregister {this, &client};

    // The handler runs before the first copy's data is complete; once a copy went, a
    // failure of a later one leaves the message partly sent, which is as uncertain.
    bool handedOver = false;
    // The client calls this for each copy, but the outer handler hears only of the first. If that
    // handler raises, handedOver stays false and the error passes on unchanged.
    client.SetOnDataHandedOver([this, &handedOver] {
        if (!handedOver && FOnDataHandedOver)
            FOnDataHandedOver();
        handedOver = true;
    });
    for (const TOutgoingMimeCopy& copy : copies) {
        if (copy.Recipients.empty())
            continue;
        try {
            client.SendMail(sender, copy.Recipients, copy.Bytes);
        } catch (const Application::EMailDeliveryUncertain&) {
            throw;
        } catch (const std::exception& AError) {
            // With two copies, a refusal of the first is passed on as it is; if the first went out
            // and the second is refused, the error becomes EMailDeliveryUncertain.
            if (&copy == &copies.front() || !handedOver)
                throw;
            throw Application::EMailDeliveryUncertain(
                std::string("Ein Teil der Nachricht wurde bereits gesendet; der Rest scheiterte: ") + AError.what());
        }
    }
    client.Close();
}

void TIndySmtpTransport::SetOnDataHandedOver(std::function<void()> AHandler)
{
    FOnDataHandedOver = std::move(AHandler);
}

void TIndySmtpTransport::Cancel()
{
    // The running transfer of FActiveClient sees the flag in its progress callback and
    // stops; the client itself is only touched by its own thread.
    FCancelled.exchange(1);
}

void TIndySmtpTransport::TestConnection()
{
    TSmtpEndpoint endpoint {FSettings.OutgoingHost, FSettings.OutgoingPort, FSettings.OutgoingSecurity, ConnectTimeoutMs, TestReadTimeoutMs};
    // No cancel flag is passed, so a test also runs after Cancel and is not stopped by it.
    TSmtpClient client(endpoint, ConfigureAuthentication());
    client.Verify();
    client.Close();
}

}
