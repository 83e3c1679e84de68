/*
 * Runs ProbeMailConnection against an IMAP mock and the SMTP sink of the base fixture, both on
 * loopback and both using the certificate issued for localhost. A test starts its peers first,
 * because their ports go into the settings, and then reads the outcome as a string from
 * ProbeError, where an empty string means success. The expected texts show which side or check
 * refused the probe.
 */
#include "Infrastructure/Smtp/MailConnectionProbe.h"

#include "Core/Exceptions.h"
#include "SmtpFixture.h"

#include <gmock/gmock.h>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;

class MailConnectionProbeTest : public Testing::SmtpPeerTest {
protected:
    // The new peer object is built before the assignment destroys the previous one, so both exist
    // for a moment when this is called in a loop. Waiting for the port keeps the probe from
    // connecting before the mock listens.
    uint16_t StartImap(const std::string& AMode, bool AInbox = true)
    {
        uint16_t port = Testing::FreeLoopbackPort();
        std::vector<std::string> args {"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/imap_mock.py", std::to_string(port), AMode,
            FServer.CertFile, FServer.KeyFile};
        if (!AInbox)
            args.push_back("noinbox");
        FImap = std::make_unique<Testing::TPeerProcess>(args, FFolder.File("imap.log"));
        EXPECT_TRUE(FImap->WaitForPort(port)) << Testing::ReadFile(FFolder.File("imap.log"));
        return port;
    }

    Domain::TMailAccountSettings Settings(uint16_t AImapPort, const std::string& AImapSecurity, uint16_t ASmtpPort, const std::string& ASmtpSecurity)
    {
        Domain::TMailAccountSettings settings;
        settings.IncomingHost = "localhost";
        settings.IncomingPort = AImapPort;
        settings.IncomingSecurity = AImapSecurity;
        settings.IncomingUser = "testuser";
        settings.OutgoingHost = "localhost";
        settings.OutgoingPort = ASmtpPort;
        settings.OutgoingSecurity = ASmtpSecurity;
        settings.OutgoingUser = "testuser";
        return settings;
    }

    // Only Core::Exception becomes text; another exception type leaves the helper and fails the
    // test.
    static std::string ProbeError(const Domain::TMailAccountSettings& ASettings, const std::string& APassword)
    {
        try {
            ProbeMailConnection(ASettings, APassword);
            return {};
        } catch (const Core::Exception& e) {
            return e.what();
        }
    }

    void TearDown() override
    {
        // The mock ends before the base class clears the TLS folder; its log folder is a base
        // member and outlives both steps.
        FImap.reset();
        SmtpPeerTest::TearDown();
    }

    std::unique_ptr<Testing::TPeerProcess> FImap;
};

TEST_F(MailConnectionProbeTest, ArgumentChecksComeBeforeAnyConnection)
{
    // No peer is started here, so an attempt to connect to port 1 would not give these exact
    // texts. The two later cases weaken one side each and vary the capitals of "none".
    EXPECT_EQ(ProbeError(Settings(1, "tls", 1, "tls"), ""), "Das Kennwort oder App-Passwort fehlt.");
    EXPECT_EQ(ProbeError(Settings(1, "None", 1, "tls"), "x"), "Die automatische Einrichtung erlaubt nur verschlüsselte Verbindungen.");
    EXPECT_EQ(ProbeError(Settings(1, "tls", 1, "NONE"), "x"), "Die automatische Einrichtung erlaubt nur verschlüsselte Verbindungen.");
}

TEST_F(MailConnectionProbeTest, BothSidesSignIn)
{
    // One sink serves both rounds and the last probe, so the final check that nothing was received
    // covers the successful probes as well.
    uint16_t smtp = StartSink("starttls");
    for (std::string imapMode : {"tls", "starttls"}) {
        SCOPED_TRACE(imapMode);
        uint16_t imap = StartImap(imapMode);
        EXPECT_EQ(ProbeError(Settings(imap, imapMode, smtp, "starttls"), "testpass"), "");
        EXPECT_THAT(ProbeError(Settings(imap, imapMode, smtp, "starttls"), "wrongpass"), HasSubstr("IMAP-Fehler"));
        // Blanks are a password like any other.
        EXPECT_THAT(ProbeError(Settings(imap, imapMode, smtp, "starttls"), "   "), HasSubstr("IMAP-Fehler"));
    }
    uint16_t imap = StartImap("tls");
    // A right IMAP login with an SMTP user the server refuses fails: the SMTP side signs in too.
    Domain::TMailAccountSettings settings = Settings(imap, "tls", smtp, "starttls");
    settings.OutgoingUser = "someoneelse";
    EXPECT_THAT(ProbeError(settings, "testpass"), HasSubstr("535"));
    EXPECT_TRUE(Received().empty());
}

TEST_F(MailConnectionProbeTest, MissingInboxIsReported)
{
    // The sink mode "implicit" pairs with the client setting "tls". User and password are right on
    // both sides, which leaves the absent inbox as the cause.
    uint16_t smtp = StartSink("implicit");
    uint16_t imap = StartImap("tls", false);
    EXPECT_THAT(ProbeError(Settings(imap, "tls", smtp, "tls"), "testpass"), HasSubstr("Der IMAP-Posteingang konnte nicht geöffnet werden."));
}

}
}
