// The OAuth sign-in wait against the authorisation server mock on loopback (HTTPS with a
// test authority's certificate) and a stub xdg-open on PATH, which records the sign-in
// address and, when asked to, follows it with curl as a browser would.

#include "../../ViewsTestSupport.h"
#include "../../../Infrastructure/Net/MemoryVault.h"
#include "../../../Infrastructure/Net/TestPeers.h"

#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/Account/OAuthDialog.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// Waits by processing events rather than sleeping, because the dialog does its sign-in from its
// own timer event. Callers put the result in ASSERT_TRUE, so a wait that fails stops the test
// before it reads a half-finished dialog.
template <typename TPredicate>
bool OAuthProcessUntil(TPredicate APredicate)
{
    return Velmora::TestWait::ProcessEventsUntil("the dialog's workers", APredicate);
}

// Each test gets its own folder, certificate authority, server process and vault, so a token
// stored by one test cannot satisfy another. PATH, the provider hosts and the TLS folder belong to
// the whole process, which is why TearDown has to set them again.
class OAuthWaitDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // The expected texts are the German ones, whatever an earlier test switched to.
        InitializeLocalization("Languages", "de");
        // The skip returns from SetUp before a server is started, and the test body does not run.
        if (!Peers::ProgramExists("curl") || !Peers::ProgramExists("/usr/bin/python3"))
            GTEST_SKIP() << "curl or python3 is not installed";
        FPki = std::make_unique<Peers::TTestPki>(FFolder.Path());
        Peers::TCertificateRequest request;
        request.CommonName = "localhost";
        // Must be the host name used in the authority address below, since HTTPS clients compare
        // the two.
        request.DnsNames = { "localhost" };
        const auto server = FPki->Issue("oauth", request);
        // Written before the folder is handed over, so the certificate is there as soon as the TLS
        // code may look for it.
        Peers::WriteFile(FFolder.File("cacert.pem"), Peers::ReadFile(FPki->CaFile()));
        Infrastructure::SetTlsProgramFolder(FFolder.Path());
        FPort = Peers::FreeLoopbackPort();
        FServer = std::make_unique<Peers::TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/oauth_server.py",
                std::to_string(FPort), server.CertFile, server.KeyFile, FFolder.File("requests.jsonl") },
            FFolder.File("oauth.log"));
        // A fatal failure here keeps the test body from running against a server that does not
        // answer; the server's log becomes the failure text.
        ASSERT_TRUE(FServer->WaitForPort(FPort)) << Peers::ReadFile(FFolder.File("oauth.log"));
        Infrastructure::TOAuth2ProviderHosts hosts;
        hosts.MicrosoftAuthority = "https://localhost:" + std::to_string(FPort);
        Infrastructure::SetOAuth2ProviderHosts(hosts);
        FVault = std::make_shared<Peers::TMemoryVault>();
        // Kept before PATH is changed, for TearDown. An unset PATH is kept as an empty string,
        // because a std::string must not be built from a null pointer. The test folder goes in
        // front so that the stub is found before an installed xdg-open.
        const char* path = std::getenv("PATH");
        FOldPath = path != nullptr ? path : "";
        ::setenv("PATH", (FFolder.Path() + ":" + FOldPath).c_str(), 1);
        WriteBrowser(true);
    }
    void TearDown() override
    {
        ::setenv("PATH", FOldPath.c_str(), 1);
        FServer.reset();
        Infrastructure::SetOAuth2ProviderHosts({});
        Infrastructure::SetTlsProgramFolder({});
    }

    // The stub browser: records the address; AFollow also walks the sign-in through.
    void WriteBrowser(bool AFollow)
    {
        const std::string stub = FFolder.File("xdg-open");
        // Appending gives each opening its own line. The quotes around $1 keep an address with &
        // or ? in one piece, and '%s\n' keep its percent signs from being read as a format.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + FFolder.File("opened.txt") + "'\n";
        // The first curl does not follow the redirect but prints its target, and the second
        // fetches that target; with no redirect the second is not run. The trailing & puts both in
        // the background, so the stub exits at once, as a browser launcher does, and does not hold
        // up its caller.
        if (AFollow)
            script += "( loc=$(curl -s -o /dev/null --cacert '" + FPki->CaFile()
                + "' -w '%{redirect_url}' \"$1\"); [ -n \"$loc\" ] && curl -s -o /dev/null \"$loc\" ) >/dev/null 2>&1 &\n";
        script += "exit 0\n";
        Peers::WriteFile(stub, script);
        // Without the execute bit the shell search along PATH would not run the stub.
        chmod(stub.c_str(), 0700);
    }

    // The client id picks the course of the sign-in: "client-1" ends with a token, "deny" with a
    // provider error. The tests look the token up under the credential key with ":oauth2" added.
    static Domain::TMailAccountSettings OAuthSettings(const std::string& AClientId = "client-1")
    {
        Domain::TMailAccountSettings settings;
        settings.CredentialKey = "velmora-account:oauth-test";
        settings.AuthMode = "oauth2";
        settings.OAuthProvider = "microsoft";
        settings.OAuthClientId = AClientId;
        settings.OAuthTenant = "common";
        return settings;
    }

    // Shows the dialog for one run; the result arrives through finished().
    void Start(TVelOAuthDialog& ADialog, const Domain::TMailAccountSettings& ASettings)
    {
        // -1 is neither Rejected (0) nor Accepted (1), so a wait for another value ends only when
        // finished() has come.
        FResult = -1;
        ADialog.BeginRun(ASettings, FVault);
        // One dialog may be started several times, and without this each run would add another
        // handler. On the first call the connection is empty and nothing happens.
        QObject::disconnect(FConnection);
        FConnection = QObject::connect(&ADialog, &QDialog::finished, [this](int AResult) { FResult = AResult; });
        // open() returns at once, unlike exec(), which leaves the test in charge of the event
        // loop.
        ADialog.open();
    }

    // Declared first and so destroyed last: the certificates, the log and the stub lie in this
    // folder.
    Peers::TTempFolder FFolder;
    std::unique_ptr<Peers::TTestPki> FPki;
    std::unique_ptr<Peers::TPeerProcess> FServer;
    std::shared_ptr<Peers::TMemoryVault> FVault;
    uint16_t FPort = 0;
    std::string FOldPath;
    int FResult = -1;
    QMetaObject::Connection FConnection;
};

TEST_F(OAuthWaitDialog, ASignInThroughTheBrowserStoresTheTokenAndFertigReturnsTrue)
{
    TVelOAuthDialog dialog;
    Start(dialog, OAuthSettings());
    // Before the address exists the browser cannot be opened again.
    EXPECT_FALSE(dialog.OpenBrowserButton()->isEnabled());
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Sichere Anmeldung wird vorbereitet …"));
    ASSERT_TRUE(OAuthProcessUntil([&] { return dialog.Completed(); }));
    EXPECT_EQ(dialog.StatusLabel()->text(), QStringLiteral("Anmeldung erfolgreich. Das Konto ist jetzt verbunden."));
    EXPECT_FALSE(dialog.StatusIsError());
    EXPECT_TRUE(dialog.OpenBrowserButton()->isEnabled());
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Fertig"));
    // rfind with position 0 is a prefix test: 0 when the recorded text starts with the mock's
    // address, npos otherwise.
    EXPECT_EQ(Peers::ReadFile(FFolder.File("opened.txt")).rfind("https://localhost:" + std::to_string(FPort) + "/", 0), 0u);
    std::string token;
    EXPECT_TRUE(FVault->TryGetSecret("velmora-account:oauth-test:oauth2", token));
    EXPECT_NE(token.find("at-1"), std::string::npos);
    // Completion alone does not close the dialog; the result arrives with the click on "Fertig".
    EXPECT_TRUE(dialog.isVisible());
    dialog.CloseButton()->click();
    EXPECT_EQ(FResult, QDialog::Accepted);
}

TEST_F(OAuthWaitDialog, AbbrechenEscapeAndTheTitleBarEndTheWaitWithoutAnError)
{
    // With a browser that only records the address the sign-in cannot complete, so the run is
    // still waiting when the user acts.
    WriteBrowser(false);
    TVelOAuthDialog dialog;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Start(dialog, OAuthSettings());
        // The sign-in runs inside the dialog's timer event and lets events run between its
        // wait slices: the user's action comes as one of those events, once the address exists.
        bool acted = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The timer fires every 5 ms: ticks before the address exists are passed over, and the
            // flag keeps later ones from acting twice.
            if (acted || dialog.AuthorizationUrl().empty())
                return;
            acted = true;
            EXPECT_TRUE(dialog.OpenBrowserButton()->isEnabled());
            if (way == 0)
                dialog.CloseButton()->click();
            else if (way == 1)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.close();
        });
        user.start(5);
        // The next wait slice ends the run.
        ASSERT_TRUE(OAuthProcessUntil([&] { return FResult != -1; }));
        EXPECT_EQ(FResult, QDialog::Rejected);
        EXPECT_FALSE(dialog.StatusIsError());
        EXPECT_FALSE(dialog.isVisible());
    }
    std::string token;
    // Checked after all three rounds, so none of them may have left a token.
    EXPECT_FALSE(FVault->TryGetSecret("velmora-account:oauth-test:oauth2", token));
    // A second run starts clean: no address, no flags, the button disabled again.
    Start(dialog, OAuthSettings());
    EXPECT_TRUE(dialog.AuthorizationUrl().empty());
    EXPECT_FALSE(dialog.Cancelled());
    EXPECT_FALSE(dialog.OpenBrowserButton()->isEnabled());
    dialog.CloseButton()->click();
    // The last run is brought to its end before the dialog goes out of scope.
    ASSERT_TRUE(OAuthProcessUntil([&] { return FResult != -1; }));
}

TEST_F(OAuthWaitDialog, AProviderErrorIsShownInTheErrorColourAndSchliessenReturnsFalse)
{
    TVelOAuthDialog dialog;
    Start(dialog, OAuthSettings("deny"));
    ASSERT_TRUE(OAuthProcessUntil([&] { return dialog.Completed(); }));
    EXPECT_TRUE(dialog.StatusIsError());
    EXPECT_NE(dialog.StatusLabel()->text().indexOf(QStringLiteral("Zugriff verweigert")), -1)
        << dialog.StatusLabel()->text().toStdString();
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("Schließen"));
    EXPECT_TRUE(dialog.isVisible());
    // The same button that accepts after a success rejects after an error, so the caller can tell
    // the two apart by the result.
    dialog.CloseButton()->click();
    EXPECT_EQ(FResult, QDialog::Rejected);
}

}
