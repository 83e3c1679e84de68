/*
 * Sends mail through the transport to a local sink server and checks both sides: what the server
 * recorded, and which exception and text the caller gets. A test usually starts a sink in one TLS
 * mode, builds a transport from the shared account, settings and vault, sends, and reads the
 * recorded mails back. The settings carry only a credential key; the password or token lies in the
 * vault and has to be stored there before the send. Several tests of early failures use port 1
 * instead of a sink, so an attempt to connect would show up as a different error text.
 */
#include "Infrastructure/Smtp/SmtpTransport.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Smtp/MailAuthentication.h"
#include "SmtpFixture.h"
#include "../../include/TestDeadline.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailAccount;
using Domain::TMailAccountSettings;
using Domain::TMailMessage;
using ::testing::HasSubstr;
using ::testing::Not;

class SmtpTransportTest : public Testing::SmtpPeerTest {
protected:
    TMailAccount Account() const
    {
        TMailAccount account;
        account.DisplayName = "Test User";
        account.EmailAddress = "testuser@example.test";
        account.Provider = "imap";
        return account;
    }

    // Has a side effect besides building the settings: a non-empty password goes into the shared
    // vault. The key is the same for each call, so a second call within a test replaces the
    // password stored by the first.
    TMailAccountSettings Settings(uint16_t APort, const std::string& ASecurity, const std::string& APassword = "testpass")
    {
        TMailAccountSettings settings;
        settings.OutgoingHost = "localhost";
        settings.OutgoingPort = APort;
        settings.OutgoingSecurity = ASecurity;
        // Differs from the account's address on purpose of the checks: the recorded "auth" must be
        // this name, while "mail_from" must be the full address.
        settings.OutgoingUser = "testuser";
        settings.CredentialKey = "velmora-account:test";
        settings.AuthMode = "password";
        // With an empty password nothing is stored, which is how the tests get an account without
        // a password or one that signs in by token.
        if (!APassword.empty())
            FVault->StoreSecret(settings.CredentialKey, APassword);
        return settings;
    }

    // Each recipient field holds a different address, two of them with a display name, so a test
    // can tell which field an envelope entry came from and that the name was stripped.
    static TMailMessage Message()
    {
        TMailMessage message;
        message.Subject = "Testnachricht";
        message.ToAddresses = "Max <max@example.test>";
        message.CcAddresses = "cc@example.test";
        message.BccAddresses = "Geheim <hidden@example.test>";
        // The lines with leading dots exercise SMTP's dot-stuffing. The line holding a single dot
        // matters most: sent unescaped it would end the message there and "Ende" would be lost.
        message.BodyText = "Hallo\n.Zeile mit Punkt\n..zwei Punkte\n.\nEnde\n";
        return message;
    }

    // Returns the text of the exception, or an empty string when the send went through. Exceptions
    // outside Core::Exception are not caught and fail the test directly.
    std::string SendError(TIndySmtpTransport& ATransport, const TMailMessage& AMessage)
    {
        try {
            ATransport.Send(AMessage, {});
            return {};
        } catch (const Core::Exception& e) {
            return e.what();
        }
    }
};

TEST_F(SmtpTransportTest, StartTlsWithPasswordDeliversWithBccOnlyInTheEnvelope)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    transport.Send(Message(), {});
    auto mails = Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Envelope["tls"], "starttls");
    EXPECT_EQ(mails[0].Envelope["auth"], "testuser");
    EXPECT_EQ(mails[0].Envelope["mail_from"], "testuser@example.test");
    // All three recipients must be in the envelope, bare and in the order To, Cc, Bcc. The hidden
    // one is delivered through this list alone, as the next checks find no trace of it in the
    // message data.
    EXPECT_EQ(mails[0].Envelope["rcpt_tos"], nlohmann::json({"max@example.test", "cc@example.test", "hidden@example.test"}));
    const std::string& data = mails[0].Data;
    EXPECT_THAT(data, Not(HasSubstr("hidden@example.test")));
    EXPECT_THAT(data, Not(HasSubstr("Bcc")));
    // The server undoes the transfer's dot-stuffing: what arrives is the MIME text itself,
    // so lines with leading dots, and a line of a single dot, arrive as written.
    EXPECT_THAT(data, HasSubstr("\r\n.Zeile mit Punkt\r\n..zwei Punkte\r\n.\r\nEnde"));
}

TEST_F(SmtpTransportTest, ImplicitTlsWithPassword)
{
    uint16_t port = StartSink("implicit");
    // The security name is given in capitals here and in small letters in
    // UntrustedServerCertificateIsRefused, so its letter case must not matter.
    TIndySmtpTransport transport(Account(), Settings(port, "TLS"), FVault);
    transport.Send(Message(), {});
    auto mails = Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Envelope["tls"], "implicit");
    EXPECT_EQ(mails[0].Envelope["auth"], "testuser");
}

TEST_F(SmtpTransportTest, XOAuth2WithTheStoredAccessToken)
{
    uint16_t port = StartSink("starttls");
    // No password is stored, so the sign-in has to come from the token saved below.
    TMailAccountSettings settings = Settings(port, "starttls", "");
    // Written in capitals here and in small letters in the next test; both must select the token
    // sign-in.
    settings.AuthMode = "OAUTH2";
    settings.OAuthProvider = "google";
    settings.OAuthClientId = "client-1";
    TOAuth2TokenService tokens(FVault);
    // The token is saved under the same settings that the transport gets, because both sides find
    // it through them.
    tokens.SaveToken(settings, {"static-test-token-123", "refresh-1", Core::TDateTime::Now().AddHours(1)});
    TIndySmtpTransport transport(Account(), settings, FVault);
    transport.Send(Message(), {});
    auto mails = Received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Envelope["auth"], "testuser");

    // Replaces the token behind a transport that already exists. The refusal that follows shows
    // that the transport looks the token up for each send instead of keeping the one from its
    // first.
    tokens.SaveToken(settings, {"wrong-token", "refresh-1", Core::TDateTime::Now().AddHours(1)});
    std::string error = SendError(transport, Message());
    EXPECT_THAT(error, HasSubstr("535")) << error;
    // The sink keeps what it received, so the count of 1 is the first mail and the refused one
    // added nothing.
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(SmtpTransportTest, OAuthWithBlankUserFailsBeforeConnecting)
{
    // Nothing is expected to listen on port 1. The exact text checked below can therefore only
    // appear if the user name is examined before a connection is tried.
    TMailAccountSettings settings = Settings(1, "starttls", "");
    settings.AuthMode = "oauth2";
    // Blanks alone count as a missing user name, just as a blank token does in the direct call
    // below.
    settings.OutgoingUser = "  ";
    TIndySmtpTransport transport(Account(), settings, FVault);
    EXPECT_EQ(SendError(transport, Message()), "OAuth2 benoetigt Benutzername und Zugriffstoken.");
    EXPECT_THROW(BuildXOAuth2InitialResponse("user", " "), Core::EArgumentException);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // "\x01auth" would begin with the single byte 0x1A and lose the "a".
    EXPECT_EQ(BuildXOAuth2InitialResponse("user@example.test", "tok"), std::string("user=user@example.test\x01" "auth=Bearer tok\x01\x01"));
}

TEST_F(SmtpTransportTest, WrongPasswordFailsSendAndConnectionTest)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport wrong(Account(), Settings(port, "starttls", "wrongpass"), FVault);
    // 535 is the SMTP reply for failed authentication, so the server's own code must reach the
    // caller's error text.
    std::string error = SendError(wrong, Message());
    EXPECT_THAT(error, HasSubstr("535")) << error;
    // The connection test signs in, so a wrong password is a failure, not a success.
    EXPECT_THROW(wrong.TestConnection(), Core::EInvalidOperation);
    // Stores "testpass" under the key that held "wrongpass". The checks on the other transport
    // have to come before this line, since both look at the same vault entry.
    TIndySmtpTransport right(Account(), Settings(port, "starttls", "testpass"), FVault);
    EXPECT_NO_THROW(right.TestConnection());
    // Covers both transports: the refused send left nothing, and a successful connection test
    // signs in without delivering a mail.
    EXPECT_TRUE(Received().empty());
}

TEST_F(SmtpTransportTest, MissingPasswordFailsBeforeConnecting)
{
    // The empty password leaves the vault entry unset, and port 1 makes sure that the complaint
    // comes from the missing password and not from a failed connection.
    TMailAccountSettings settings = Settings(1, "starttls", "");
    TIndySmtpTransport transport(Account(), settings, FVault);
    EXPECT_EQ(SendError(transport, Message()), "Das Kontokennwort ist nicht verfügbar.");
    try {
        transport.TestConnection();
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Das Kontokennwort ist nicht verfügbar.");
    }
}

TEST_F(SmtpTransportTest, StartTlsIsRequiredWhenConfigured)
{
    // The plain sink offers no STARTTLS. With "starttls" configured the send must fail rather than
    // go on unencrypted, which would expose the password and the message.
    uint16_t port = StartSink("plain");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    std::string error = SendError(transport, Message());
    EXPECT_THAT(error, HasSubstr("SMTP-Fehler")) << error;
    EXPECT_TRUE(Received().empty());
    // The same server with security "none" takes the message in the clear.
    TIndySmtpTransport plain(Account(), Settings(port, "none"), FVault);
    plain.Send(Message(), {});
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].Envelope["tls"], "none");
}

TEST_F(SmtpTransportTest, UntrustedServerCertificateIsRefused)
{
    uint16_t port = StartSink("implicit");
    Testing::TTempFolder empty;
    // Has to come before the send. With an empty program folder the handshake fails against the
    // same kind of sink that ImplicitTlsWithPassword reaches, so the refusal is down to the
    // missing trust material.
    SetTlsProgramFolder(empty.Path());
    TIndySmtpTransport transport(Account(), Settings(port, "tls"), FVault);
    EXPECT_THAT(SendError(transport, Message()), HasSubstr("SMTP-Fehler"));
    EXPECT_TRUE(Received().empty());
}

TEST_F(SmtpTransportTest, CancelIsFinal)
{
    TIndySmtpTransport transport(Account(), Settings(1, "starttls"), FVault);
    // The cancel comes before any send is running and must still be remembered, so that a Send
    // starting just after a cancel does not slip through.
    transport.Cancel();
    try {
        transport.Send(Message(), {});
        FAIL();
    } catch (const Core::EAbort& e) {
        EXPECT_STREQ(e.what(), "Der Versand wurde abgebrochen.");
    }
}

TEST_F(SmtpTransportTest, CancelFromAnotherThreadEndsARunningSend)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    TMailMessage message = Message();
    // The sink holds a message to this address without replying, which keeps Send blocked long
    // enough to be cancelled.
    message.ToAddresses = "slow@example.test";
    std::string error;
    bool uncertain = false;
    std::thread sender([&] {
        // An exception that leaves a thread function ends the whole process, so the outcome is
        // caught here and handed over through the captured variables.
        try {
            transport.Send(message, {});
        } catch (const Application::EMailDeliveryUncertain& e) {
            // The specific type is handled first, so the flag separates an unknown outcome from an
            // ordinary failure.
            uncertain = true;
            error = e.what();
        } catch (const Core::Exception& e) {
            error = e.what();
        }
    });
    // The server holds the message; cancel once it is waiting. The data went before the
    // cancel, so whether the message went out is unknown.
    ASSERT_TRUE(Velmora::TestWait::WaitUntil("the server holds the message", [&] { return std::filesystem::exists(FOutDir + "/slow-started"); }));
    transport.Cancel();
    // The join must come before the checks below: it is what makes reading error and uncertain
    // from this thread free of a race.
    sender.join();
    EXPECT_TRUE(uncertain) << error;
    EXPECT_THAT(error, HasSubstr("möglicherweise gesendet"));
    // The transport stays cancelled after the interrupted send; a further mail needs a new
    // transport.
    EXPECT_EQ(SendError(transport, Message()), "Der Versand wurde abgebrochen.");
}

TEST_F(SmtpTransportTest, MissingAttachmentFailsBeforeConnecting)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    Domain::TMailAttachment attachment;
    attachment.FileName = "angebot.pdf";
    // Named differently from FileName, so a match on "angebot.pdf" proves that the error shows the
    // attachment's name and not the path.
    attachment.LocalPath = FFolder.File("nicht-da.pdf");
    try {
        transport.Send(Message(), {attachment});
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_THAT(e.what(), HasSubstr("angebot.pdf"));
    }
    // A sink that would have accepted the mail stays empty, so the attachment is checked before
    // anything is delivered.
    EXPECT_TRUE(Received().empty());
}

TEST_F(SmtpTransportTest, MessageWithoutRecipientsIsRefused)
{
    TIndySmtpTransport transport(Account(), Settings(1, "starttls"), FVault);
    TMailMessage message = Message();
    // Separators and blanks are not addresses: each field is non-empty as text yet yields no
    // recipient.
    message.ToAddresses = message.CcAddresses = message.BccAddresses = " ; ";
    EXPECT_EQ(SendError(transport, message), "Die Nachricht hat keinen Empfänger.");
}

TEST_F(SmtpTransportTest, RefusedRecipientFailsTheSend)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    TMailMessage message = Message();
    // Only the Cc address is refused. The To and Bcc addresses would be accepted, but the send is
    // all or nothing and the sink ends up empty.
    message.CcAddresses = "nobody@reject.test";
    std::string error = SendError(transport, message);
    // The address and the server's own reply, not the reply to a later QUIT.
    EXPECT_EQ(error, "Der SMTP-Server localhost hat den Empfänger nobody@reject.test abgelehnt: 550 5.1.1 mailbox unavailable");
    EXPECT_TRUE(Received().empty());
}

// A 4xx reply refuses for now: the send fails as deferred, and the same message sent
// again is taken. A 5xx refusal is final.
TEST_F(SmtpTransportTest, ATemporaryRefusalIsDeferredAndAPermanentOneIsNot)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    TMailMessage message = Message();
    message.ToAddresses = "busy@example.test";
    // A fixed message id makes both tries the same message.
    message.InternetMessageId = "<spaeter@example.test>";
    try {
        transport.Send(message, {});
        FAIL() << "taken at the first try";
    } catch (const Application::EMailDeliveryDeferred& e) {
        EXPECT_STREQ(e.what(), "SMTP-Fehler bei localhost: 451 4.7.1 try again later");
    }
    EXPECT_TRUE(Received().empty());
    TIndySmtpTransport again(Account(), Settings(port, "starttls"), FVault);
    again.Send(message, {});
    EXPECT_EQ(Received().size(), 1u);

    // Adds a recipient refused for good to the message that was just accepted, so this failure can
    // only come from the 550 reply.
    message.CcAddresses = "nobody@reject.test";
    TIndySmtpTransport refused(Account(), Settings(port, "starttls"), FVault);
    // The inner handler turns a deferral into a failure of its own. EXPECT_THROW alone would let
    // one pass if the deferred type derives from EInvalidOperation.
    EXPECT_THROW(
        try { refused.Send(message, {}); } catch (const Application::EMailDeliveryDeferred&) { FAIL() << "a 550 deferred"; },
        Core::EInvalidOperation);
}

TEST_F(SmtpTransportTest, ALostConnectionSaysSoAndAfterTheDataThatTheMessageMayHaveGone)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport before(Account(), Settings(port, "starttls"), FVault);
    TMailMessage message = Message();
    message.ToAddresses = "cut@example.test";
    // Shared by both transports: it has to be still false after the first, so that true after the
    // second can only come from the second one's handler.
    bool handedOver = false;
    before.SetOnDataHandedOver([&] { handedOver = true; });
    std::string error = SendError(before, message);
    EXPECT_THAT(error, HasSubstr("Die Verbindung zum SMTP-Server localhost ist abgebrochen")) << error;
    // The connection broke before the data was handed over, so the handler did not run and a plain
    // error, one that is clear to retry, is right.
    EXPECT_FALSE(handedOver);
    EXPECT_TRUE(Received().empty());

    // The server takes the data and closes without its reply.
    TIndySmtpTransport after(Account(), Settings(port, "starttls"), FVault);
    message.ToAddresses = "drop@example.test";
    after.SetOnDataHandedOver([&] { handedOver = true; });
    try {
        after.Send(message, {});
        FAIL() << "sent without a reply";
    } catch (const Application::EMailDeliveryUncertain& e) {
        EXPECT_STREQ(e.what(), "Die Verbindung zu localhost ist nach der Übergabe der Nachricht abgebrochen, bevor der Server den "
                               "Empfang bestätigt hat. Die Nachricht wurde möglicherweise gesendet.");
    }
    EXPECT_TRUE(handedOver);
    // The sink did record the mail although Send threw. This is why the error speaks of a message
    // that may have been sent: a blind retry could deliver it twice.
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(SmtpTransportTest, AHandlerThatCannotRecordTheHandOverStopsTheSendBeforeTheDataIsComplete)
{
    uint16_t port = StartSink("starttls");
    TIndySmtpTransport transport(Account(), Settings(port, "starttls"), FVault);
    // The handler runs while the message can still be held back. Its exception comes out of Send
    // with its text unchanged, and the server is left without a complete message.
    transport.SetOnDataHandedOver([] { throw Core::EInvalidOperation("Der Speicher ist voll."); });
    EXPECT_EQ(SendError(transport, Message()), "Der Speicher ist voll.");
    EXPECT_TRUE(Received().empty());
}

}
}
