// The automatic-reply dialog of a Microsoft 365 account against the scripted Graph server
// (reached under the real Graph host name through the HTTP layer's connect-to routes): a
// load and save round trip with the account's stored sign-in token.

#include "../../Shell/ShellStoreFixture.h"
#include "../../../Infrastructure/Net/TestPeers.h"

#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Contracts.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

#include <nlohmann/json.hpp>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;
namespace GraphReplyPeers = Velmora::Infrastructure::Testing;

namespace {

// One name for three uses that must agree: the certificate, the connect-to route and the URLs of
// the control requests.
constexpr const char* GraphReplyHost = "graph.microsoft.com";

// The Graph counterpart of an Exchange suite: the account has no server address and no password,
// just a stored token. The program therefore addresses the real host name, and the connect-to
// route leads those connections to the local peer process.
class AutomaticReplyGraph : public TShellStoreTest {
protected:
    // Folder, certificates, port and server are made in this order because each needs the ones
    // before it. The account and its token are then written through a context that ends with this
    // function.
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        GGraphReplyFolder = std::make_unique<GraphReplyPeers::TTempFolder>();
        GGraphReplyPki = std::make_unique<GraphReplyPeers::TTestPki>(GGraphReplyFolder->Path());
        GraphReplyPeers::TCertificateRequest request;
        request.CommonName = GraphReplyHost;
        // The client believes it is talking to the real host, so the test certificate has to carry
        // that name to pass the host check.
        request.DnsNames = { GraphReplyHost };
        const GraphReplyPeers::TTestIdentity identity = GGraphReplyPki->Issue("graph", request);
        GraphReplyPeers::WriteFile(GGraphReplyFolder->File("cacert.pem"), GraphReplyPeers::ReadFile(GGraphReplyPki->CaFile()));
        GGraphReplyPort = GraphReplyPeers::FreeLoopbackPort();
        GGraphReplyServer = std::make_unique<GraphReplyPeers::TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/graph_server.py",
                std::to_string(GGraphReplyPort), identity.CertFile, identity.KeyFile, GGraphReplyFolder->Path() },
            GGraphReplyFolder->File("graph.log"));
        // Kept for SetUp, which asserts it before each test.
        GGraphReplyStarted = GGraphReplyServer->WaitForPort(GGraphReplyPort);
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Jana";
        account.EmailAddress = "jana@contoso.test";
        account.Provider = "office365";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.AuthMode = "oauth2";
        settings.OAuthProvider = "microsoft";
        // The token is saved by way of these settings, so the key must be set before SaveToken is
        // called.
        settings.CredentialKey = "velmora-test-graph-oof-" + account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        // A token that stays valid for the test: no refresh is asked for.
        Infrastructure::TOAuth2Token token;
        token.AccessToken = "graph-token";
        token.RefreshToken = "graph-refresh";
        // An hour is far longer than the test runs. A refresh would go to the sign-in host, for
        // which no route is set, and so would leave the machine.
        token.ExpiresUtc = Core::TDateTime::Now().AddSeconds(3600);
        Infrastructure::TOAuth2TokenService(context.FCredentialVault).SaveToken(settings, token);
    }
    static void TearDownTestSuite()
    {
        GGraphReplyServer.reset();
        GGraphReplyPki.reset();
        GGraphReplyFolder.reset();
        TShellStoreTest::TearDownTestSuite();
    }
    // The TLS folder and the route must both be set before the first GraphControl call, which uses
    // the real host name too; without the route it would go out to the public service.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        ASSERT_TRUE(GGraphReplyStarted);
        Infrastructure::SetTlsProgramFolder(GGraphReplyFolder->Path());
        // The form is host:port:connect-host:connect-port. Connections to port 443 of the Graph
        // host go to the test server's port, while the URL and the certificate check keep the
        // original name.
        Infrastructure::SetHttpConnectTo({ std::string(GraphReplyHost) + ":443:127.0.0.1:" + std::to_string(GGraphReplyPort) });
        GraphControl("/_control/reset", "{}");
        FDialog = std::make_unique<TVelAutomaticReplyDialog>();
        FDialog->Bind(FContext->FAutomaticReplyService.get());
        // Errors land in a list, so a failed load or save shows up in the checks instead of
        // opening a message box.
        FDialog->FShowError = [this](const std::string&, const std::string& AText) { FErrors.push_back(AText); };
        FDialog->FTimeZone = Domain::TTimeZone::Find("Europe/Berlin");
    }
    // The dialog goes before the context whose service it uses. Route and TLS folder hold for the
    // whole process; left in place, they would send a later suite's Graph requests to a server
    // that is gone.
    void TearDown() override
    {
        FDialog.reset();
        Infrastructure::SetHttpConnectTo({});
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // The body decides the method: an empty one means GET, anything else POST, which is why the
    // reset passes "{}". The answer comes back as raw text for the caller to parse.
    static std::string GraphControl(const std::string& APath, const std::string& ABody)
    {
        Infrastructure::THttpRequest request;
        request.Method = ABody.empty() ? "GET" : "POST";
        request.Url = std::string("https://") + GraphReplyHost + APath;
        if (!ABody.empty())
            request.Body = Infrastructure::THttpBody::FromBytes(ABody);
        return Infrastructure::ExecuteHttpRequest(request).Body;
    }
    // Waits for the task and for its result to reach the dialog; either one alone can be true too
    // early.
    bool WaitIdle()
    {
        return ProcessUntil([this] { return !FDialog->Busy() && !FDialog->TasksRunning(); });
    }

    static inline std::unique_ptr<GraphReplyPeers::TTempFolder> GGraphReplyFolder;
    static inline std::unique_ptr<GraphReplyPeers::TTestPki> GGraphReplyPki;
    static inline std::unique_ptr<GraphReplyPeers::TPeerProcess> GGraphReplyServer;
    static inline uint16_t GGraphReplyPort = 0;
    static inline bool GGraphReplyStarted = false;
    std::unique_ptr<TVelAutomaticReplyDialog> FDialog;
    std::vector<std::string> FErrors;
};

TEST_F(AutomaticReplyGraph, LoadsTheMailboxSettingsAndSavesThemBackWithTheToken)
{
    // Graph gives the zone in a field beside the time, so the text has no "Z". 06:00 with zone UTC
    // has to appear as 08:00 in Berlin in July.
    const nlohmann::json held = { { "status", "scheduled" }, { "externalAudience", "all" },
        { "internalReplyMessage", "Bin im Urlaub." }, { "externalReplyMessage", "On holiday." },
        { "scheduledStartDateTime", { { "dateTime", "2026-07-01T06:00:00.0000000" }, { "timeZone", "UTC" } } },
        { "scheduledEndDateTime", { { "dateTime", "2026-07-15T16:00:00.0000000" }, { "timeZone", "UTC" } } } };
    // Two scripted answers, one for each request the dialog should make: the load reads the
    // automatic reply setting itself, the save patches the mailbox settings above it.
    GraphControl("/_control/script",
        nlohmann::json::array({ { { "path", "/v1.0/me/mailboxSettings/automaticRepliesSetting" }, { "json", held } },
                                  { { "method", "PATCH" }, { "path", "/v1.0/me/mailboxSettings" }, { "json", nlohmann::json::object() } } })
            .dump());

    FDialog->PrepareShow();
    ASSERT_EQ(FDialog->AccountCombo()->count(), 1);
    EXPECT_EQ(FDialog->AccountCombo()->itemText(0).toStdString(), "Jana <jana@contoso.test>");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();
    EXPECT_TRUE(FDialog->EnabledCheck()->isChecked());
    EXPECT_TRUE(FDialog->ScheduledCheck()->isChecked());
    EXPECT_EQ(FDialog->StartDateEdit()->date(), QDate(2026, 7, 1));
    EXPECT_EQ(FDialog->StartTimeEdit()->time(), QTime(8, 0));
    EXPECT_EQ(FDialog->InternalMemo()->toPlainText().toStdString(), "Bin im Urlaub.");
    EXPECT_EQ(FDialog->ExternalAudienceCombo()->currentText().toStdString(), "Alle externen Absender");

    FDialog->InternalMemo()->setPlainText(QStringLiteral("Zurück am 16. Juli."));
    // Index 0 is none, a change from the loaded "all", so the value found in the PATCH must come
    // from the combo and not from the loaded settings.
    FDialog->ExternalAudienceCombo()->setCurrentIndex(0);
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);

    const nlohmann::json requests = nlohmann::json::parse(GraphControl("/_control/requests", ""));
    // Asserted before the entries are indexed. Exactly two means one load and one save: no second
    // load, and the control requests are not in the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["headers"].value("authorization", ""), "Bearer graph-token");
    EXPECT_EQ(requests[1]["method"], "PATCH");
    const nlohmann::json sent = nlohmann::json::parse(requests[1].value("body", "{}"), nullptr, false);
    // The save wraps the values in automaticRepliesSetting, while the load received the same
    // fields without a wrapper.
    const nlohmann::json& setting = sent["automaticRepliesSetting"];
    EXPECT_EQ(setting.value("status", ""), "scheduled") << sent.dump();
    EXPECT_EQ(setting.value("externalAudience", ""), "none");
    EXPECT_EQ(setting.value("internalReplyMessage", ""), "Zurück am 16. Juli.");
    // rfind with position 0 tests for a prefix, so the number of fractional digits is left open.
    // 08:00 in Berlin must have gone back to 06:00.
    EXPECT_EQ(setting["scheduledStartDateTime"].value("dateTime", "").rfind("2026-07-01T06:00:00", 0), 0u) << sent.dump();
}

}
