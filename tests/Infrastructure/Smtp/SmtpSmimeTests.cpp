/*
 * Sends signed and encrypted messages through TIndySmtpTransport to the local sink and checks who
 * is in the envelope and what the transmitted text reveals. SetUp builds a certificate tree,
 * Transport joins it with an account and the shared vault, and Message supplies one open and one
 * hidden recipient. A test starts the sink first, because its port goes into the transport
 * settings, and calls Received after Send has returned.
 */
#include "Infrastructure/Mime/Smime.h"
#include "Infrastructure/Smtp/SmtpTransport.h"

#include "Core/Exceptions.h"
#include "SmtpFixture.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SmtpSmimeTest : public Testing::SmtpPeerTest {
protected:
    void SetUp() override
    {
        SmtpPeerTest::SetUp();
        // After a skip in the base SetUp, FPki and FVault are still null and the lines below would
        // dereference them.
        if (IsSkipped())
            return;
        FRoot = FFolder.File("certificates");
        for (const char* sub : {"/personal", "/others", "/authorities"})
            std::filesystem::create_directories(FRoot + sub);
        std::filesystem::copy_file(FPki->CaFile(), FRoot + "/authorities/ca.pem");
        Testing::TCertificateRequest request;
        request.IsServer = false;
        request.CommonName = request.Email = "testuser@example.test";
        request.P12Password = "secret";
        FSender = FPki->Issue("sender", request);
        std::filesystem::copy_file(FSender.P12File, FRoot + "/personal/sender.p12");
        // The key is derived from the file name, so it has to match the name under which the P12
        // file was copied to the personal folder.
        FVault->StoreSecret(TSmimeCertificateStore::PasswordKey("sender.p12"), "secret");
        // These are the To and Bcc recipients of Message. Only their certificates are copied,
        // since encrypting to someone needs no private key.
        for (const char* who : {"max", "hidden"}) {
            request.CommonName = request.Email = std::string(who) + "@example.test";
            request.P12Password.clear();
            auto identity = FPki->Issue(who, request);
            std::filesystem::copy_file(identity.CertFile, FRoot + "/others/" + who + ".pem");
        }
    }

    // The vault serves two purposes: it holds the SMTP password under CredentialKey and the P12
    // password for the certificate store. Callers use the result as a temporary, so the transport
    // is gone before they read the sink's files.
    std::unique_ptr<TIndySmtpTransport> Transport(uint16_t APort)
    {
        Domain::TMailAccount account;
        account.DisplayName = "Test User";
        account.EmailAddress = "testuser@example.test";
        Domain::TMailAccountSettings settings;
        settings.OutgoingHost = "localhost";
        settings.OutgoingPort = APort;
        settings.OutgoingSecurity = "starttls";
        settings.OutgoingUser = "testuser";
        settings.CredentialKey = "velmora-account:test";
        FVault->StoreSecret(settings.CredentialKey, "testpass");
        return std::make_unique<TIndySmtpTransport>(account, settings, FVault, std::make_shared<TSmimeCertificateStore>(FRoot, FVault));
    }

    static Domain::TMailMessage Message(Domain::TMailSecurityMode AMode)
    {
        Domain::TMailMessage message;
        message.Subject = "Gesichert";
        message.ToAddresses = "max@example.test";
        message.BccAddresses = "hidden@example.test";
        message.BodyText = "Inhalt\n";
        message.SecurityMode = AMode;
        return message;
    }

    std::string FRoot;
    Testing::TTestIdentity FSender;
};

TEST_F(SmtpSmimeTest, SignedMessageReachesBccThroughTheEnvelopeOnly)
{
    uint16_t port = StartSink("starttls");
    Transport(port)->Send(Message(Domain::msmSign), {});
    auto mails = Received();
    ASSERT_EQ(mails.size(), 1u);
    // One mail with two envelope recipients; the array comparison also fixes their order, To
    // before Bcc.
    EXPECT_EQ(mails[0].Envelope["rcpt_tos"], nlohmann::json({"max@example.test", "hidden@example.test"}));
    EXPECT_THAT(mails[0].Data, HasSubstr("smime-type=signed-data"));
    EXPECT_THAT(mails[0].Data, Not(HasSubstr("hidden@example.test")));
}

TEST_F(SmtpSmimeTest, EncryptedMessageGoesToBccAsASeparateCopy)
{
    uint16_t port = StartSink("starttls");
    Transport(port)->Send(Message(Domain::msmSignAndEncrypt), {});
    auto mails = Received();
    // Enveloped data lists an entry for each recipient's certificate, so a shared copy would let
    // max see that there is another reader. Hence two mails with one envelope recipient each, the
    // open one first.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Envelope["rcpt_tos"], nlohmann::json({"max@example.test"}));
    EXPECT_EQ(mails[1].Envelope["rcpt_tos"], nlohmann::json({"hidden@example.test"}));
    for (const auto& mail : mails) {
        EXPECT_THAT(mail.Data, HasSubstr("smime-type=enveloped-data"));
        EXPECT_THAT(mail.Data, Not(HasSubstr("hidden@example.test")));
    }
}

TEST_F(SmtpSmimeTest, MissingRecipientCertificateStopsBeforeConnecting)
{
    uint16_t port = StartSink("starttls");
    Domain::TMailMessage message = Message(Domain::msmEncrypt);
    // max and hidden have certificates, so this Cc address is the only one that can cause the
    // refusal.
    message.CcAddresses = "unknown@example.test";
    try {
        Transport(port)->Send(message, {});
        // Reached only when Send returns without throwing.
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Für den Empfänger unknown@example.test wurde kein S/MIME-Zertifikat gefunden.");
    }
    // The sink is running, so a copy sent to the recipients with certificates would show up here:
    // one missing certificate holds back the whole message.
    EXPECT_TRUE(Received().empty());
}

}
}
