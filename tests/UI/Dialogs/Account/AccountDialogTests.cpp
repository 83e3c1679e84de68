// The account dialog's logic over a real encrypted profile (keys in a private
// gnome-keyring): what the editor stores, and the set-up wizard against Dovecot, an
// aiosmtpd submission sink and a scripted DNS server on loopback; then the same road from
// the main window's "Kontoeinstellungen" command.

#include "../../Shell/ProgramRun.h"
#include "../../ViewsTestSupport.h"
#include "../../Mail/MailFrameTestSupport.h"
#include "../../../Infrastructure/Imap/DovecotPeer.h"
#include "../../../Infrastructure/Net/TestPeers.h"
#include "../../../Infrastructure/Storage/SecretServiceSession.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Discovery/MailAutoConfig.h"
#include "Infrastructure/Discovery/MailDnsDiscovery.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Account/AccountServers.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// Runs the event loop until the condition holds (bounded, in 5 ms slices).
template <typename TPredicate>
bool AccountProcessUntil(TPredicate APredicate)
{
    // Results of the workers reach the presenter as queued calls, so its state does not move on
    // unless the event loop runs. Callers check the returned value, so a wait that runs out fails
    // the test at that place.
    return Velmora::TestWait::ProcessEventsUntil("the dialog's workers", APredicate);
}

// Each test gets an empty profile of its own.
class AccountDialogStore : public ::testing::Test {
protected:
    // The message bus, the keyring and the folder are shared by the tests of a suite, since
    // starting them is costly compared with opening a new profile. The derived fixtures inherit
    // this and run it once more for their own suite.
    static void SetUpTestSuite()
    {
        ShellTesting::EnsureApplication();
        GFolder = ShellTesting::MakeTempFolder("accountdialog");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        GEnvironment.Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        GEnvironment.Set("VELMORA_STARTUP_TRACE_FILE", GFolder + "/trace.log");
    }
    static void TearDownTestSuite()
    {
        // The session ends first and the environment is restored before the folder goes, because
        // both point into it.
        GSession.reset();
        GEnvironment.Restore();
        std::filesystem::remove_all(GFolder);
    }
    void SetUp() override
    {
        // The counter lives as long as the process, so the tests get root1, root2 and so on and
        // none finds accounts of another, even across the derived fixtures.
        static int root = 0;
        GEnvironment.Set("VELMORA_DATA_DIR", GFolder + "/root" + std::to_string(++root));
        // The default profile file is asked for after VELMORA_DATA_DIR has been set, so it lies
        // under this test's own root.
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
        // The status texts and questions are compared with German wording, except where a test
        // picks another language.
        ShellTesting::PreferGermanProgram();
    }
    void TearDown() override
    {
        // The presenter goes first: its environment holds plain pointers into the context.
        FPresenter.reset();
        FContext.reset();
    }

    // Builds a presenter whose callbacks record what it asks and shows. A second call in the same
    // test replaces FPresenter, so a reference from the first call must not be used any more. The
    // recorded lists are not cleared by it.
    TAccountDialogPresenter& Presenter(std::shared_ptr<IAccountDialogServers> AServers = nullptr)
    {
        TAccountDialogEnvironment environment;
        environment.Accounts = FContext->FAccountService.get();
        // Without an argument the presenter gets the servers that work on the context itself;
        // tests of the dialog's logic hand in a fake instead.
        environment.Servers = AServers ? AServers : std::make_shared<TContextAccountServers>(FContext.get());
        // Workers call this from their own thread. The queued call runs in the thread of
        // FReceiver, the test's, and not before the event loop turns, so a test can check the busy
        // state right after a click.
        environment.Post = [this](std::function<void()> ACall) {
            QMetaObject::invokeMethod(&FReceiver, [this, call = std::move(ACall)] {
                call();
                // Counted after the call has run. A test that sees the number rise knows that the
                // result has been dealt with, even if the presenter dropped it.
                ++FPostedRuns;
            }, Qt::QueuedConnection);
        };
        environment.Confirm = [this](const std::string& ATitle, const std::string& AText) {
            FQuestions.push_back(ATitle + "|" + AText);
            return FConfirmAnswer;
        };
        // Copied here, so a test has to set FOAuthSignIn before it calls Presenter().
        environment.OAuthSignIn = FOAuthSignIn;
        // FTrustAnswer is false by default: a certificate is refused unless the test says
        // otherwise, and the question is recorded either way.
        environment.TrustCertificate = [this](const Domain::TServerCertificate& ACertificate) {
            FCertificatesAsked.push_back(ACertificate);
            return FTrustAnswer;
        };
        FPresenter = std::make_unique<TAccountDialogPresenter>(std::move(environment));
        // Progress texts are overwritten by the final status within one wait, so each one is kept
        // here in order for later checks.
        FPresenter->OnChanged = [this] { FStatusSeen.push_back(FPresenter->Controls().Status); };
        // FResult is 0 until the dialog finishes, which the wizard tests use as the sign that it
        // is still open.
        FPresenter->OnFinished = [this](int32_t AResult) { FResult = AResult; };
        return *FPresenter;
    }

    // A new internet-mail account as the editor holds it.
    static void FillInternetAccount(TAccountEditorFields& AFields, const std::string& AAddress)
    {
        // The blanks around name, host and user are there on purpose: CollectAccount() has to
        // remove them.
        AFields.DisplayName = " Ines ";
        AFields.EmailAddress = AAddress;
        AFields.IncomingHost = " imap.example.org ";
        AFields.OutgoingHost = "smtp.example.org";
        AFields.IncomingUser = " ines ";
        AFields.Password = "geheim";
    }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    static inline MailTesting::TEnvironment GEnvironment;
    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
    std::unique_ptr<TAccountDialogPresenter> FPresenter;
    QObject FReceiver;
    std::atomic<int> FPostedRuns { 0 };
    std::vector<std::string> FQuestions;
    std::vector<std::string> FStatusSeen;
    bool FConfirmAnswer = true;
    std::vector<Domain::TServerCertificate> FCertificatesAsked;
    bool FTrustAnswer = false;
    int32_t FResult = 0;
    std::function<bool(const Domain::TMailAccountSettings&)> FOAuthSignIn;
};

TEST(AccountDialogRules, ExchangeResourceAndCredentialKeys)
{
    EXPECT_EQ(ExchangeResourceFromEwsUrl("https://mail.example.org/EWS/Exchange.asmx"), "https://mail.example.org/");
    EXPECT_EQ(ExchangeResourceFromEwsUrl(" HTTPS://mail.example.org//"), "HTTPS://mail.example.org/");
    EXPECT_EQ(ExchangeResourceFromEwsUrl("https://mail.example.org"), "https://mail.example.org/");
    EXPECT_EQ(ExchangeResourceFromEwsUrl("mail.example.org/EWS"), "");
    EXPECT_EQ(ExchangeResourceFromEwsUrl("http://mail.example.org/EWS"), "");
    EXPECT_EQ(AccountCredentialKey("X", false), "velmora-account:X");
    EXPECT_EQ(AccountCredentialKey("X", true), "velmora-session-account:X");
}

TEST_F(AccountDialogStore, CollectAccountBuildsTheRecordsTheEditorShows)
{
    // Change alters the editor's fields after the common filling, and Check looks at the two
    // records made from them. AId is the id the editor gave the new account, needed for the
    // expected credential key.
    struct TCollectCase {
        const char* Name;
        std::function<void(TAccountEditorFields&)> Change;
        std::function<void(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, const std::string& AId)> Check;
    };
    const TCollectCase cases[] = {
        { "password, remembered",
            [](TAccountEditorFields&) {},
            [](const auto& a, const auto& s, const std::string& AId) {
                EXPECT_EQ(a.Provider, "imap");
                EXPECT_EQ(a.DisplayName, "Ines");
                // This test saves nothing, so the new account would be the first and is proposed
                // as the default.
                EXPECT_TRUE(a.IsDefault);
                EXPECT_EQ(s.CredentialKey, "velmora-account:" + AId);
                EXPECT_EQ(s.AuthMode, "password");
                EXPECT_EQ(s.IncomingHost, "imap.example.org");
                EXPECT_EQ(s.IncomingUser, "ines");
                // The filling sets no DAV user; the incoming user stands in for it.
                EXPECT_EQ(s.DavUser, "ines");
                EXPECT_EQ(s.IncomingSecurity, "tls");
                EXPECT_EQ(s.OutgoingSecurity, "starttls");
                EXPECT_EQ(s.SyncDays, 90);
            } },
        { "password, session only",
            [](TAccountEditorFields& f) { f.RememberPassword = false; },
            [](const auto&, const auto& s, const std::string& AId) { EXPECT_EQ(s.CredentialKey, "velmora-session-account:" + AId); } },
        { "numbers that are no numbers, empty tenant",
            [](TAccountEditorFields& f) {
                // Text that is no number falls back to a default instead of failing: 993, 587 and
                // 250 are expected below. A tenant of blanks becomes "common".
                f.IncomingPort = "abc";
                f.OutgoingPort = "";
                f.SyncLimit = "abc";
                f.OAuthTenant = " ";
                f.IncomingSecurity = 0;
                // The combo box's index, not a number of days. Index 5 gives 0 days, while the
                // untouched choice gave 90 in the first case.
                f.SyncRange = 5;
            },
            [](const auto&, const auto& s, const std::string&) {
                EXPECT_EQ(s.IncomingPort, 993);
                EXPECT_EQ(s.OutgoingPort, 587);
                EXPECT_EQ(s.SyncLimit, 250);
                EXPECT_EQ(s.OAuthTenant, "common");
                EXPECT_EQ(s.IncomingSecurity, "none");
                EXPECT_EQ(s.SyncDays, 0);
            } },
        { "internet mail with Microsoft OAuth",
            [](TAccountEditorFields& f) {
                f.AuthMode = 1;
                f.OAuthProvider = 1;
                // The choice has no effect with OAuth: the key below still has the prefix of a
                // lasting credential, although the same setting gave a session key for a password.
                f.RememberPassword = false;
            },
            [](const auto& a, const auto& s, const std::string& AId) {
                EXPECT_EQ(a.Provider, "microsoft");
                EXPECT_EQ(s.OAuthProvider, "microsoft");
                EXPECT_EQ(s.CredentialKey, "velmora-account:" + AId);
            } },
        { "Exchange with OAuth derives the resource",
            [](TAccountEditorFields& f) {
                f.AccountType = 1;
                f.AuthMode = 1;
                f.OAuthProvider = 2;
                f.IncomingHost = "https://mail.example.org/EWS/Exchange.asmx";
                f.RememberPassword = false;
            },
            [](const auto& a, const auto& s, const std::string& AId) {
                EXPECT_EQ(a.Provider, "exchange");
                EXPECT_EQ(s.OAuthProvider, "exchange_hybrid");
                EXPECT_EQ(s.OAuthResource, "https://mail.example.org/");
                // The check box is not asked for Exchange.
                EXPECT_EQ(s.CredentialKey, "velmora-account:" + AId);
            } },
        { "Exchange with OAuth and a host without https",
            [](TAccountEditorFields& f) {
                f.AccountType = 1;
                f.AuthMode = 1;
                f.OAuthProvider = 3;
                // A bare host name has no https scheme, so the resource stays empty. Collecting
                // does not fail on it.
                f.IncomingHost = "mail.example.org";
            },
            [](const auto&, const auto& s, const std::string&) {
                EXPECT_EQ(s.OAuthProvider, "exchange_adfs");
                EXPECT_EQ(s.OAuthResource, "");
            } },
        { "Microsoft 365",
            [](TAccountEditorFields& f) { f.AccountType = 2; },
            [](const auto& a, const auto& s, const std::string&) {
                // The case sets just the type field and does not go through AccountTypeChanged().
                // CollectAccount() itself must therefore override the IMAP hosts, the password
                // mode and the user " ines " of the filling; the user becomes the mail address.
                EXPECT_EQ(a.Provider, "office365");
                EXPECT_EQ(s.AuthMode, "oauth2");
                EXPECT_EQ(s.OAuthProvider, "microsoft_graph");
                EXPECT_EQ(s.IncomingHost, "https://graph.microsoft.com/v1.0");
                EXPECT_EQ(s.OutgoingPort, 443);
                EXPECT_EQ(s.IncomingUser, "ines@example.org");
            } },
    };
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    for (const TCollectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // One presenter serves all the cases, so this has to give a new id and put the fields back
        // to their defaults, or one case's changes would leak into the next.
        presenter.PrepareNewAccount();
        FillInternetAccount(presenter.Fields(), "ines@example.org");
        c.Change(presenter.Fields());
        Domain::TMailAccount account;
        Domain::TMailAccountSettings settings;
        presenter.CollectAccount(account, settings);
        EXPECT_EQ(account.Id, presenter.EditingId());
        EXPECT_EQ(settings.AccountId, account.Id);
        c.Check(account, settings, account.Id);
    }
}

// Three accounts are saved one after another, then loaded and saved again. It pins down which
// flags survive and that the password stays in the vault without coming back into the editor.
TEST_F(AccountDialogStore, StoredAccountsKeepTheirFlagsAndTheSecretStaysInTheVault)
{
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    std::vector<std::string> ids;
    for (const char* address : { "a@example.org", "b@example.org", "c@example.org" }) {
        presenter.PrepareNewAccount();
        FillInternetAccount(presenter.Fields(), address);
        // The second account alone is session-only, so its tick can be compared with the first
        // one's below.
        presenter.Fields().RememberPassword = std::string(address) != "b@example.org";
        ids.push_back(presenter.EditingId());
        presenter.SaveButtonClick();
        ASSERT_EQ(FResult, AccountDialogOk) << presenter.Controls().Status;
    }
    // Keyed by id, so that the checks do not rest on the order in which the service lists the
    // accounts.
    std::map<std::string, Domain::TMailAccount> stored;
    for (const Domain::TMailAccount& account : FContext->FAccountService->GetAccounts())
        stored[account.Id] = account;
    // The first two found fewer than two accounts; the third did not.
    EXPECT_TRUE(stored[ids[0]].IsDefault);
    EXPECT_TRUE(stored[ids[1]].IsDefault);
    EXPECT_FALSE(stored[ids[2]].IsDefault);

    // Shown again in this run: the session-only account is not ticked, the field stays empty.
    presenter.LoadAccounts(ids[1]);
    EXPECT_EQ(presenter.EditingId(), ids[1]);
    EXPECT_FALSE(presenter.Fields().RememberPassword);
    EXPECT_TRUE(presenter.Fields().Password.empty());
    // The password itself is not loaded back. This flag is how the editor knows that there is one,
    // also for the session-only account.
    EXPECT_TRUE(presenter.Fields().PasswordStored);
    presenter.LoadAccounts(ids[0]);
    EXPECT_TRUE(presenter.Fields().RememberPassword);
    EXPECT_TRUE(presenter.Fields().Password.empty());
    EXPECT_TRUE(presenter.Fields().PasswordStored);
    // An empty field keeps the stored secret; the stored default flag and order are kept.
    presenter.Fields().DisplayName = "Anna";
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    // Collected without saving first, to see that an edited account takes its default flag and
    // place from the stored record and not from the defaults for a new one.
    presenter.CollectAccount(account, settings);
    EXPECT_EQ(account.IsDefault, stored[ids[0]].IsDefault);
    EXPECT_EQ(account.SortOrder, stored[ids[0]].SortOrder);
    presenter.SaveButtonClick();
    std::string secret;
    // The save above ran with an empty password field. Were that taken as a new password, the
    // vault would no longer hold "geheim".
    ASSERT_TRUE(FContext->FCredentialVault->TryGetSecret("velmora-account:" + ids[0], secret));
    EXPECT_EQ(secret, "geheim");
}

TEST_F(AccountDialogStore, EditorStateFollowsTheAccountType)
{
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    presenter.AccountTypeChanged(2);
    // A reference, so the checks further down see the fields as they are after each later change.
    const TAccountEditorFields& f = presenter.Fields();
    // Microsoft 365 leaves no choice: signing in by OAuth, its provider, host and port are all set
    // by the type, and the mode is locked.
    EXPECT_EQ(f.AuthMode, 1);
    EXPECT_EQ(f.OAuthProvider, 1);
    EXPECT_EQ(f.IncomingHost, "https://graph.microsoft.com/v1.0");
    EXPECT_EQ(f.OutgoingPort, "443");
    EXPECT_EQ(f.IncomingSecurity, 1);
    EXPECT_FALSE(presenter.Controls().AuthModeEnabled);
    EXPECT_EQ(presenter.Controls().IncomingTitle, "Microsoft Graph (Postfach)");
    // Back to internet mail: the values stay.
    presenter.AccountTypeChanged(0);
    EXPECT_EQ(f.IncomingHost, "https://graph.microsoft.com/v1.0");
    EXPECT_TRUE(presenter.Controls().AuthModeEnabled);
    EXPECT_TRUE(presenter.Controls().DavVisible);
    // Internet mail does not offer the Exchange providers; Exchange with OAuth only those.
    presenter.AuthModeChanged(1);
    // Index 2 is one of the Exchange providers. With internet mail the change is turned down and
    // the choice stays at 1.
    presenter.OAuthProviderChanged(2);
    EXPECT_EQ(f.OAuthProvider, 1);
    presenter.OAuthProviderChanged(0);
    presenter.AccountTypeChanged(1);
    // Provider 0 is not on offer for Exchange with OAuth, so changing the type has to move the
    // choice to 2, the first that is. Otherwise the editor would hold a provider that its list
    // does not show.
    EXPECT_EQ(f.OAuthProvider, 2);
    EXPECT_TRUE(presenter.Controls().OAuthResourceVisible);
    EXPECT_FALSE(presenter.Controls().OAuthAuthorityVisible);
    presenter.OAuthProviderChanged(3);
    // The authority field belongs to provider 3; it was hidden for provider 2 just above.
    EXPECT_TRUE(presenter.Controls().OAuthAuthorityVisible);
    EXPECT_FALSE(presenter.Controls().DavVisible);
    EXPECT_EQ(presenter.Controls().HostLabel, "EWS-URL");
}

TEST_F(AccountDialogStore, DeletingAsksFirstAndMovingKeepsTheMovedAccountSelected)
{
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    std::vector<std::string> ids;
    for (const char* address : { "a@example.org", "b@example.org" }) {
        presenter.PrepareNewAccount();
        FillInternetAccount(presenter.Fields(), address);
        // The address serves as the display name too, so the delete question can be searched for
        // it.
        presenter.Fields().DisplayName = address;
        ids.push_back(presenter.EditingId());
        presenter.SaveButtonClick();
    }
    // Saving has marked the accounts as changed. Showing the dialog again clears the mark, so that
    // the move alone is seen to set it.
    presenter.FormShow();
    EXPECT_FALSE(presenter.AccountsChanged());
    presenter.LoadAccounts(ids[1]);
    const int32_t before = presenter.ListIndex();
    // The direction depends on where the account stands, so the move has room: from index 0 it
    // goes down, from index 1 up.
    presenter.MoveAccountButtonClick(before == 0 ? 1 : -1);
    EXPECT_EQ(presenter.EditingId(), ids[1]);
    // The selection follows the account and not the row: the id is the same, the index is not.
    EXPECT_NE(presenter.ListIndex(), before);
    EXPECT_TRUE(presenter.AccountsChanged());
    EXPECT_EQ(presenter.Controls().Status, "Kontenreihenfolge für den Ordnerbereich wurde gespeichert.");

    // Refused first: the question is asked once and both accounts are still there. The second
    // click gets the consent and deletes.
    FConfirmAnswer = false;
    presenter.DeleteButtonClick();
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_NE(FQuestions[0].find("b@example.org"), std::string::npos);
    EXPECT_EQ(FContext->FAccountService->GetAccounts().size(), 2u);
    FConfirmAnswer = true;
    presenter.DeleteButtonClick();
    EXPECT_EQ(FContext->FAccountService->GetAccounts().size(), 1u);
    std::string secret;
    // Deleting an account must take its secret out of the vault as well, or the password would
    // outlive it.
    EXPECT_FALSE(FContext->FCredentialVault->TryGetSecret("velmora-account:" + ids[1], secret));
    EXPECT_EQ(presenter.Controls().Status, "Konto und lokale Daten wurden entfernt.");
    presenter.CloseButtonClick();
    // Closing after a change reports Ok, so that the caller knows it has to read the accounts
    // again.
    EXPECT_EQ(FResult, AccountDialogOk);
}

TEST_F(AccountDialogStore, OAuthConnectStoresTheAccountFirstAndLocksTheEditorWhileItWaits)
{
    bool answer = false;
    bool lockedWhileWaiting = false;
    std::string keySeen;
    // Set before Presenter(), which copies it into the environment. It stands for the browser
    // sign-in: it looks at the presenter in the middle of the wait and returns what the test has
    // put in answer.
    FOAuthSignIn = [&](const Domain::TMailAccountSettings& ASettings) {
        // While the sign-in is out the content and the save button are locked and closing is
        // refused, so the account whose token is awaited cannot change or vanish.
        lockedWhileWaiting = FPresenter->Authenticating() && !FPresenter->Controls().ContentEnabled
            && !FPresenter->Controls().SaveEnabled && !FPresenter->FormCloseQuery();
        keySeen = ASettings.CredentialKey;
        // The account is stored before the wait, so the token has a key to live under.
        EXPECT_EQ(FContext->FAccountService->GetAccounts().size(), 1u);
        return answer;
    };
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    // Leaves the set-up wizard for the plain editor, which the next steps fill in directly.
    presenter.SetupCancelButtonClick();
    FillInternetAccount(presenter.Fields(), "ines@example.org");
    // OAuth needs no password, and the connect button has to be enabled without one.
    presenter.Fields().Password.clear();
    presenter.AuthModeChanged(1);
    presenter.Fields().OAuthClientId = "client-1";
    EXPECT_TRUE(presenter.Controls().OAuthConnectEnabled);
    presenter.OAuthConnectButtonClick();
    EXPECT_TRUE(lockedWhileWaiting);
    EXPECT_EQ(keySeen, "velmora-account:" + presenter.EditingId());
    // A sign-in that returns false leaves the request to finish it in the browser as the status,
    // and the editor is unlocked again for another try.
    EXPECT_EQ(presenter.Controls().Status, "Bitte die laufende OAuth-Anmeldung im Browser abschließen.");
    EXPECT_FALSE(presenter.Authenticating());
    EXPECT_TRUE(presenter.Controls().ContentEnabled);
    answer = true;
    // The second try reaches the callback again, which still expects one stored account: the first
    // try's record is reused and not doubled.
    presenter.OAuthConnectButtonClick();
    EXPECT_EQ(presenter.Controls().Status, "OAuth-Anmeldung erfolgreich gespeichert.");
    // Stored, so "Abbrechen" reports the change.
    presenter.CloseButtonClick();
    EXPECT_EQ(FResult, AccountDialogOk);
}

TEST_F(AccountDialogStore, CancelAfterOnlyTypingStoresNothing)
{
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    FillInternetAccount(presenter.Fields(), "a@example.org");
    presenter.CloseButtonClick();
    EXPECT_EQ(FResult, AccountDialogCancel);
    EXPECT_TRUE(FContext->FAccountService->GetAccounts().empty());
    // A refused save shows the service's reason and keeps the editor.
    presenter.Fields().Password.clear();
    // Index 0 means no encryption. With a password and a host other than this machine the service
    // refuses to save, and the dialog passes its reason on.
    presenter.Fields().IncomingSecurity = 0;
    presenter.SaveButtonClick();
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_EQ(presenter.Controls().Status,
        "Die Anmeldung mit Kennwort ist ohne Verschlüsselung nur für einen Server auf diesem Rechner erlaubt.");
    // The refused save must not clear what was typed.
    EXPECT_EQ(presenter.Fields().EmailAddress, "a@example.org");
}

// Servers that refuse every test for the same unknown certificate, whatever is trusted.
class TStubbornCertificateServers final : public IAccountDialogServers {
public:
    Domain::TMailAccountDiscoveryResult Discover(const std::string&) override { return {}; }
    void ProbeMailConnection(const Domain::TMailAccountSettings&, const std::string&) override { Refuse(); }
    std::string ProbeExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, const std::string&) override { return {}; }
    void TestImap(const Core::TEntityId&) override { Refuse(); }
    void TestSmtp(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    std::string TestExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, std::array<int32_t, 4>&) override { return {}; }
    void TestGraph(const Core::TEntityId&) override {}
    std::vector<TAccountDavCheck> TestDav(const Core::TEntityId&) override { return {}; }
    // Counts the call and changes nothing, so the retry meets the same certificate again.
    void TrustServerCertificate(const Domain::TServerCertificate&) override { ++Trusted; }

    // Atomic because the presenter may call from a worker while the test's thread reads it.
    std::atomic<int> Trusted { 0 };

private:
    static void Refuse()
    {
        Domain::TServerCertificate certificate;
        certificate.Host = "imap.example.org";
        certificate.Sha256Fingerprint = "AA:BB";
        certificate.Pem = "-----BEGIN CERTIFICATE-----";
        // The exception carries both the text shown in the end and the certificate the question is
        // built from. Host and fingerprint are the same each time, which is how the retry can be
        // recognised as asking about the same one.
        throw Domain::EUntrustedServerCertificate("Die TLS-Verbindung zu imap.example.org ist fehlgeschlagen: self-signed certificate", certificate);
    }
};

// A certificate trusted a moment ago that the retried test still refuses is not asked
// about again (the user would be asked without end); the error is shown instead.
TEST_F(AccountDialogStore, ACertificateTheRetryStillRefusesIsNotAskedAboutAgain)
{
    auto servers = std::make_shared<TStubbornCertificateServers>();
    TAccountDialogPresenter& presenter = Presenter(servers);
    presenter.FormShow();
    presenter.SetupCancelButtonClick();
    FillInternetAccount(presenter.Fields(), "ines@example.org");
    FTrustAnswer = true;
    presenter.TestButtonClick();
    // Waits until consent has been passed on to the servers; the next wait covers the retry that
    // follows from it.
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing() && servers->Trusted == 1; }));
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_EQ(FCertificatesAsked.size(), 1u);
    EXPECT_EQ(servers->Trusted, 1);
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_EQ(presenter.Controls().Status, "Die TLS-Verbindung zu imap.example.org ist fehlgeschlagen: self-signed certificate");
    // A later test of the user's asks again.
    FTrustAnswer = false;
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    // What was asked before is remembered for one test run, not for the dialog: a new click asks
    // once more. This time the answer is no, so the trust count stays at 1.
    EXPECT_EQ(FCertificatesAsked.size(), 2u);
    EXPECT_EQ(servers->Trusted, 1);
}

// Servers whose mail sign-ins pass and whose DAV URLs answer what the test says.
class TDavReportingServers final : public IAccountDialogServers {
public:
    Domain::TMailAccountDiscoveryResult Discover(const std::string&) override { return {}; }
    void ProbeMailConnection(const Domain::TMailAccountSettings&, const std::string&) override {}
    std::string ProbeExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, const std::string&) override { return {}; }
    void TestImap(const Core::TEntityId&) override {}
    void TestSmtp(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    std::string TestExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, std::array<int32_t, 4>&) override { return {}; }
    void TestGraph(const Core::TEntityId&) override {}
    std::vector<TAccountDavCheck> TestDav(const Core::TEntityId&) override
    {
        // Lets the test tell that the DAV step was left out, which the status text alone would not
        // prove.
        ++Asked;
        return Checks;
    }
    void TrustServerCertificate(const Domain::TServerCertificate&) override {}

    // Set before the test is started, because a worker reads it.
    std::vector<TAccountDavCheck> Checks;
    std::atomic<int> Asked { 0 };
};

// "Einstellungen prüfen" tests the DAV URLs after IMAP and SMTP and reports each URL on
// its own line of the status: what it lists, or its own error (then in the error colour).
TEST_F(AccountDialogStore, TheTestReportsEachDavUrlWithItsOwnResult)
{
    const std::string dav = "https://dav.example.org/";
    const std::string books = "https://adressen.example.org/";
    const struct {
        const char* Name;
        std::string CalDav;
        std::string CardDav;
        // Per entry: true for CalDAV and false for CardDAV, the URL, the number of calendars or
        // address books, the error text and, where given, the number of task lists.
        std::vector<TAccountDavCheck> Checks;
        bool Error;
        std::string Status;
    } cases[] = {
        { "no DAV URLs", "", "", {}, false, "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft." },
        { "both listed", dav, books, { { true, dav, 2, "" }, { false, books, 1, "" } }, false,
            "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft. CalDAV " + dav + ": 2 Kalender gefunden. CardDAV " + books
                + ": 1 Adressbuch gefunden." },
        { "a calendar and a task list", dav, books, { { true, dav, 1, "", 1 }, { false, books, 1, "" } }, false,
            "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft. CalDAV " + dav + ": 1 Kalender gefunden. 1 Aufgabenliste gefunden. CardDAV "
                + books + ": 1 Adressbuch gefunden." },
        { "task lists only", dav, books, { { true, dav, 0, "", 2 }, { false, books, 1, "" } }, false,
            "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft. CalDAV " + dav + ": 2 Aufgabenlisten gefunden. CardDAV "
                + books + ": 1 Adressbuch gefunden." },
        { "the calendar URL refused", dav, books,
            { { true, dav, 0, "DAV-Anfrage PROPFIND fehlgeschlagen (404 Not Found)." }, { false, books, 3, "" } }, true,
            "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft. CalDAV " + dav
                + ": DAV-Anfrage PROPFIND fehlgeschlagen (404 Not Found). CardDAV " + books + ": 3 Adressbücher gefunden." },
    };
    // Each case gets new servers and a new presenter over the same profile. The wording covers
    // singular and plural, drops "0 Kalender" when there are task lists, and puts an error in
    // place of the counts while the other URL is still reported.
    for (const auto& each : cases) {
        auto servers = std::make_shared<TDavReportingServers>();
        servers->Checks = each.Checks;
        TAccountDialogPresenter& presenter = Presenter(servers);
        presenter.FormShow();
        presenter.SetupCancelButtonClick();
        FillInternetAccount(presenter.Fields(), "ines@example.org");
        presenter.Fields().CalDavUrl = each.CalDav;
        presenter.Fields().CardDavUrl = each.CardDav;
        // Drops what showing and filling the dialog put into the list, so that the search below
        // covers this test run alone.
        FStatusSeen.clear();
        presenter.TestButtonClick();
        ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); })) << each.Name;
        EXPECT_EQ(presenter.Controls().Status, each.Status) << each.Name;
        EXPECT_EQ(presenter.Controls().StatusError, each.Error) << each.Name;
        // With both URLs empty the DAV step does not run; with either one it runs once for the
        // account and not once per URL.
        EXPECT_EQ(servers->Asked, each.CalDav.empty() && each.CardDav.empty() ? 0 : 1) << each.Name;
        // The progress text and the request belong together: the text must appear exactly when the
        // servers were asked.
        EXPECT_EQ(std::find(FStatusSeen.begin(), FStatusSeen.end(), "Prüfe die CalDAV- und CardDAV-Adressen ...") != FStatusSeen.end(),
            servers->Asked == 1)
            << each.Name;
        // Testing stores the account first. It is deleted so that the next case begins with an
        // empty profile again.
        for (const Domain::TMailAccount& account : FContext->FAccountService->GetAccounts())
            FContext->FAccountService->Delete(account.Id);
    }
}

// A catalogue on the built language library in ATag, for the tests of the dialog's texts in
// another language; the next test starts without one again.
class TAccountDialogLanguage {
public:
    explicit TAccountDialogLanguage(const char* ATag)
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(ViewsTest::UseProgramLanguages("de"));
        LocalizationCatalog().SetCurrentTag(ATag);
    }
    ~TAccountDialogLanguage()
    {
        // In the destructor, so that the language is left as well when an ASSERT ends the test
        // early.
        ViewsTest::LeaveProgramLanguages();
    }
};

// In another language the test's status is that language's, the DAV server's own error
// translated where the tables know it and its details kept.
TEST_F(AccountDialogStore, TheTestsStatusFollowsTheInterfaceLanguage)
{
    // Comes before Presenter(), so English is already in effect when the presenter is made and
    // shown.
    const TAccountDialogLanguage english("en");
    const std::string dav = "https://dav.example.org/";
    const std::string books = "https://adressen.example.org/";
    auto servers = std::make_shared<TDavReportingServers>();
    // The fake returns these four whatever the fields hold. They cover an error with details, a
    // plural, two singulars and an error that is one whole sentence. In the first error the words
    // are translated while "PROPFIND" and "(404 Not Found)" stay.
    servers->Checks = { { true, dav, 0, "DAV-Anfrage PROPFIND fehlgeschlagen (404 Not Found)." }, { false, books, 3, "" },
        { true, dav, 1, "", 1 }, { false, books, 0, "Der Server nennt unter dieser Adresse kein Adressbuch." } };
    TAccountDialogPresenter& presenter = Presenter(servers);
    presenter.FormShow();
    presenter.SetupCancelButtonClick();
    FillInternetAccount(presenter.Fields(), "ines@example.org");
    presenter.Fields().CalDavUrl = dav;
    presenter.Fields().CardDavUrl = books;
    FStatusSeen.clear();
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_EQ(presenter.Controls().Status,
        "The IMAP and SMTP connections were checked successfully. CalDAV " + dav
            + ": DAV request PROPFIND failed (404 Not Found). CardDAV " + books + ": 3 address books found. CalDAV " + dav
            + ": 1 calendar found. 1 task list found. CardDAV " + books + ": The server lists no address book at this address.");
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_NE(std::find(FStatusSeen.begin(), FStatusSeen.end(), "Checking the CalDAV and CardDAV addresses ..."), FStatusSeen.end());
    for (const Domain::TMailAccount& account : FContext->FAccountService->GetAccounts())
        FContext->FAccountService->Delete(account.Id);
}

// The servers of the wizard tests: discovery answers what the test says (the real one
// refuses loopback hosts by design), everything else goes to the real peers.
class TScriptedDiscoveryServers final : public IAccountDialogServers {
public:
    TScriptedDiscoveryServers(Infrastructure::TVelmoraContext* AContext)
        : FReal(AContext)
    {
    }
    Domain::TMailAccountDiscoveryResult Discover(const std::string& AAddress) override
    {
        // The gate comes before the answer is looked up, so a test may replace Answer while the
        // worker is held here.
        if (Gate)
            Gate();
        return Answer ? Answer(AAddress) : FReal.Discover(AAddress);
    }
    void ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword) override
    {
        FReal.ProbeMailConnection(ASettings, APassword);
    }
    std::string ProbeExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        const std::string& APassword) override
    {
        return FReal.ProbeExchange(AAccount, ASettings, APassword);
    }
    void TestImap(const Core::TEntityId& AAccountId) override { FReal.TestImap(AAccountId); }
    void TestSmtp(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override
    {
        FReal.TestSmtp(AAccount, ASettings);
    }
    std::string TestExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::array<int32_t, 4>& ACounts) override
    {
        return FReal.TestExchange(AAccount, ASettings, ACounts);
    }
    void TestGraph(const Core::TEntityId& AAccountId) override { FReal.TestGraph(AAccountId); }
    std::vector<TAccountDavCheck> TestDav(const Core::TEntityId& AAccountId) override { return FReal.TestDav(AAccountId); }
    void TrustServerCertificate(const Domain::TServerCertificate& ACertificate) override
    {
        FReal.TrustServerCertificate(ACertificate);
    }

    // Called on a worker. If it is empty, the question goes to the real discovery.
    std::function<Domain::TMailAccountDiscoveryResult(const std::string&)> Answer;
    // Runs on the worker before the answer (a test holds discovery there).
    std::function<void()> Gate;

private:
    TContextAccountServers FReal;
};

// Dovecot (IMAP over TLS) and aiosmtpd (submission with STARTTLS), both with Dovecot's
// certificate, which the TLS layer trusts for "localhost"; one user "testuser" with the
// password "testpass" on both.
class AccountWizardPeers : public AccountDialogStore {
protected:
    void SetUp() override
    {
        // The base comes first: the servers made below need its context.
        AccountDialogStore::SetUp();
        if (Peers::RunProgram({ "/usr/bin/python3", "-c", "import aiosmtpd" }) != 0)
            GTEST_SKIP() << "aiosmtpd is not installed (package python3-aiosmtpd)";
        // A missing program skips the test instead of failing it. Skipping leaves SetUp() at that
        // point, and the members made further down stay null.
        FDovecot = std::make_unique<Peers::TDovecotPeer>();
        if (!FDovecot->Problem().empty())
            GTEST_SKIP() << FDovecot->Problem();
        // The sink knows one password; Dovecot's user file is made to match it.
        const std::string tls = FDovecot->CaFolder();
        // The user file lies beside the certificate folder. "{PLAIN}" tells Dovecot that the
        // password follows as clear text.
        Peers::WriteFile(std::filesystem::path(tls).parent_path().string() + "/users", "testuser:{PLAIN}testpass::::\n");
        Infrastructure::SetTlsProgramFolder(tls);
        FPeerFolder = std::make_unique<Peers::TTempFolder>();
        FSmtpPort = Peers::FreeLoopbackPort();
        // The sink gets the same certificate and key as Dovecot, so one anchor covers both servers
        // and a question about one certificate covers both connections.
        FSink = std::make_unique<Peers::TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/smtp_sink.py",
                std::to_string(FSmtpPort), "starttls", FPeerFolder->File("out"), tls + "/cert.pem", tls + "/key.pem" },
            FPeerFolder->File("sink.log"));
        // The process needs a moment before it listens. Its log is printed on failure, since the
        // reason would otherwise stay in the temporary folder.
        ASSERT_TRUE(FSink->WaitForPort(FSmtpPort)) << Peers::ReadFile(FPeerFolder->File("sink.log"));
        FServers = std::make_shared<TScriptedDiscoveryServers>(FContext.get());
        FServers->Answer = [this](const std::string& AAddress) { return LoopbackProfile(AAddress); };
    }
    void TearDown() override
    {
        // The presenter goes before the servers it talks to. TearDown() also runs after a skipped
        // SetUp(); resetting a null pointer does nothing.
        FPresenter.reset();
        FSink.reset();
        FDovecot.reset();
        // This setting is global to the process. Without clearing it, later suites would still
        // look into this test's folder.
        Infrastructure::SetTlsProgramFolder({});
        AccountDialogStore::TearDown();
    }

    Domain::TMailAccountDiscoveryResult LoopbackProfile(const std::string& AAddress)
    {
        Domain::TMailAccountDiscoveryResult result;
        result.Found = true;
        result.Detail = "Verschlüsselte IMAP- und SMTP-Dienste wurden über DNS erkannt.";
        result.Profile.DisplayName = "example.test";
        result.Profile.Kind = Domain::mdkImap;
        // Host, port, security, user and kind of sign-in. The ports differ from run to run, so the
        // profile is built when it is asked for.
        result.Profile.Incoming = { "localhost", FDovecot->ImapsPort(), "tls", "testuser", "password" };
        result.Profile.Outgoing = { "localhost", FSmtpPort, "starttls", "testuser", "password" };
        (void)AAddress;
        return result;
    }

    // The wizard from the address to the password step.
    void WizardToPassword(TAccountDialogPresenter& APresenter, const std::string& AAddress)
    {
        APresenter.NewAccountButtonClick();
        APresenter.Wizard().EmailAddress = AAddress;
        APresenter.SetupContinueButtonClick();
        // Waits for any state other than discovering, so that a failed discovery shows at once
        // with its text in the next check instead of as a timeout.
        ASSERT_TRUE(AccountProcessUntil([&] { return APresenter.WizardState() != awsDiscovering; }));
        ASSERT_EQ(APresenter.WizardState(), awsPassword) << APresenter.Wizard().Detected;
    }

    // The dialog shown, its set-up left for the fields, and the local servers tested with a
    // password Dovecot refuses.
    void TestWithARefusedPassword(TAccountDialogPresenter& APresenter)
    {
        APresenter.FormShow();
        APresenter.SetupCancelButtonClick();
        FillInternetAccount(APresenter.Fields(), "ines@example.test");
        APresenter.Fields().IncomingHost = "localhost";
        APresenter.Fields().IncomingPort = std::to_string(FDovecot->ImapsPort());
        APresenter.Fields().IncomingUser = "testuser";
        APresenter.Fields().OutgoingHost = "localhost";
        APresenter.Fields().OutgoingPort = std::to_string(FSmtpPort);
        APresenter.Fields().OutgoingUser = "testuser";
        // "testpass" is the password that Dovecot knows, so the IMAP sign-in fails while host,
        // port and certificate are all in order.
        APresenter.Fields().Password = "falsch";
        APresenter.TestButtonClick();
        ASSERT_TRUE(AccountProcessUntil([&] { return !APresenter.Testing(); }));
    }

    std::unique_ptr<Peers::TDovecotPeer> FDovecot;
    std::unique_ptr<Peers::TTempFolder> FPeerFolder;
    std::unique_ptr<Peers::TPeerProcess> FSink;
    uint16_t FSmtpPort = 0;
    std::shared_ptr<TScriptedDiscoveryServers> FServers;
};

// One account goes the whole way: discovery, a wrong password, the right one, storing, a
// synchronisation and a later check of its settings.
TEST_F(AccountWizardPeers, ARightPasswordStoresATestedAccountThatSynchronises)
{
    TAccountDialogPresenter& presenter = Presenter(FServers);
    presenter.FormShow();
    WizardToPassword(presenter, " ines@example.test ");
    // Both hosts are named before the password is asked.
    const std::string detected = presenter.Wizard().Detected;
    EXPECT_NE(detected.find("localhost:" + std::to_string(FDovecot->ImapsPort()) + "  ·  localhost:" + std::to_string(FSmtpPort)),
        std::string::npos) << detected;
    // The login name comes from the discovered profile, not from the address, whose local part is
    // "ines".
    EXPECT_EQ(presenter.Wizard().LoginName, "testuser");
    EXPECT_TRUE(presenter.Controls().WizardLoginVisible);
    EXPECT_EQ(presenter.Controls().WizardContinueCaption, "Verbinden");

    // A wrong password: back to the password step with the reason; the typing stays.
    presenter.Wizard().Password = "falsch";
    presenter.SetupContinueButtonClick();
    // Can be checked without waiting: the probe runs on a worker, and its result is not taken in
    // before the event loop runs in AccountProcessUntil().
    EXPECT_EQ(presenter.WizardState(), awsTesting);
    EXPECT_TRUE(presenter.SetupBusy());
    // Closing while the probe runs is refused.
    EXPECT_FALSE(presenter.FormCloseQuery());
    EXPECT_EQ(presenter.Controls().Status, "Bitte die laufende Kontoprüfung abschließen.");
    presenter.SetupCancelButtonClick();
    // The cancel button had no effect during the probe, so the wizard is still on top.
    EXPECT_TRUE(presenter.Controls().OverlayVisible);
    ASSERT_TRUE(AccountProcessUntil([&] { return presenter.WizardState() != awsTesting; }));
    EXPECT_EQ(presenter.WizardState(), awsPassword);
    // rfind() with position 0 tests for a prefix: the server's reason follows it and is not fixed
    // here.
    EXPECT_EQ(presenter.Wizard().Detected.rfind("Die Anmeldung konnte nicht geprüft werden: ", 0), 0u) << presenter.Wizard().Detected;
    EXPECT_EQ(presenter.Wizard().Password, "falsch");
    EXPECT_EQ(presenter.Wizard().LoginName, "testuser");
    // The wizard stores after a probe that passed, so the failed one has left no account behind.
    EXPECT_TRUE(FContext->FAccountService->GetAccounts().empty());

    presenter.Wizard().Password = "testpass";
    presenter.SetupContinueButtonClick();
    // Success ends the dialog and failure leads back to the password step. Waiting for either
    // keeps a failure from running into the time limit, and the next line then prints its reason.
    ASSERT_TRUE(AccountProcessUntil([&] { return FResult != 0 || presenter.WizardState() != awsTesting; }));
    ASSERT_EQ(FResult, AccountDialogOk) << presenter.Wizard().Detected;
    EXPECT_FALSE(presenter.Controls().OverlayVisible);
    EXPECT_EQ(presenter.Controls().Status, "Das Konto wurde erkannt, geprüft und sicher eingerichtet.");
    // The password has moved to the vault; the wizard must not go on holding it.
    EXPECT_TRUE(presenter.Wizard().Password.empty());
    const auto accounts = FContext->FAccountService->GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].EmailAddress, "ines@example.test");
    // Made from the local part of the address, whose outer blanks were removed as well.
    EXPECT_EQ(accounts[0].DisplayName, "ines");
    EXPECT_TRUE(accounts[0].IsDefault);
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(FContext->FAccountService->TryGetSettings(accounts[0].Id, settings));
    EXPECT_EQ(settings.CredentialKey, "velmora-account:" + accounts[0].Id);
    std::string secret;
    ASSERT_TRUE(FContext->FCredentialVault->TryGetSecret(settings.CredentialKey, secret));
    EXPECT_EQ(secret, "testpass");

    // The stored account is one a sync can use: the inbox of the server arrives.
    FContext->FMailSynchronizer->SynchronizeAccount(accounts[0].Id);
    EXPECT_EQ(FContext->FMailSynchronizer->LastError(), "");
    Domain::TMailFolder inbox;
    EXPECT_TRUE(FContext->FMailRepository->TryGetFolderByKind(accounts[0].Id, Domain::mfkInbox, inbox));

    // "Einstellungen prüfen" on the stored account: both progress texts, then success.
    presenter.LoadAccounts(accounts[0].Id);
    FStatusSeen.clear();
    presenter.TestButtonClick();
    // The servers are asked on a worker: the editor is locked and closing is refused meanwhile.
    EXPECT_TRUE(presenter.Testing());
    EXPECT_FALSE(presenter.Controls().ContentEnabled);
    EXPECT_FALSE(presenter.Controls().TestEnabled);
    EXPECT_FALSE(presenter.FormCloseQuery());
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_EQ(presenter.Controls().Status, "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft.");
    EXPECT_TRUE(presenter.Controls().ContentEnabled);
    EXPECT_TRUE(presenter.Controls().TestEnabled);
    EXPECT_NE(std::find(FStatusSeen.begin(), FStatusSeen.end(), "Prüfe Anmeldung am Posteingangsserver ..."), FStatusSeen.end());
    EXPECT_NE(std::find(FStatusSeen.begin(), FStatusSeen.end(), "Prüfe Anmeldung am Postausgangsserver ..."), FStatusSeen.end());
}

// "SHA256 Fingerprint=AB:..." of the openssl tool for a PEM file.
std::string OpensslSha256(const std::string& ACertFile)
{
    // Computes the fingerprint with a separate program, so the value shown to the user is not
    // checked by the code that produced it.
    std::string output;
    EXPECT_EQ(Peers::RunProgram({ "openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", ACertFile }, &output), 0) << output;
    // Takes what follows the first "=". Without one, find() returns npos, adding 1 gives 0, and
    // the whole output comes back for the comparison to show.
    std::string value = output.substr(output.find('=') + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// Dovecot and the submission sink show Dovecot's self-signed certificate and nothing
// vouches for it: the wizard shows it and asks; refused, the probe fails as before;
// trusted, it becomes the anchor of "localhost" alone and the account is set up and
// synchronises. A changed certificate is asked about again; a certificate for another
// name is refused without a question.
TEST_F(AccountWizardPeers, TheWizardOffersToTrustTheServersOwnCertificateForItsHost)
{
    Peers::TTempFolder noAuthority;
    // An empty folder takes the place of Dovecot's certificate folder that SetUp() named, so
    // nothing vouches for the server any more.
    Infrastructure::SetTlsProgramFolder(noAuthority.Path());
    const std::string trustFile = Infrastructure::HostTrustFile("localhost");
    const std::string dovecotCertificate = FDovecot->CaFolder() + "/cert.pem";
    TAccountDialogPresenter& presenter = Presenter(FServers);
    presenter.FormShow();
    WizardToPassword(presenter, "ines@example.test");

    presenter.Wizard().Password = "testpass";
    FTrustAnswer = false;
    presenter.SetupContinueButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return presenter.WizardState() != awsTesting; }));
    EXPECT_EQ(presenter.WizardState(), awsPassword);
    EXPECT_NE(presenter.Wizard().Detected.find("self-signed certificate"), std::string::npos) << presenter.Wizard().Detected;
    ASSERT_EQ(FCertificatesAsked.size(), 1u);
    // A copy, because the list grows with later questions and a reference into it could then
    // dangle.
    const Domain::TServerCertificate asked = FCertificatesAsked[0];
    EXPECT_EQ(asked.Host, "localhost");
    EXPECT_EQ(asked.Subject, "CN=localhost");
    // Subject and issuer are equal, as in any self-signed certificate.
    EXPECT_EQ(asked.Issuer, "CN=localhost");
    EXPECT_EQ(asked.Sha256Fingerprint, OpensslSha256(dovecotCertificate));
    EXPECT_FALSE(asked.ReplacesTrusted);
    // The answer was no: neither an anchor nor an account may have been written.
    EXPECT_FALSE(std::filesystem::exists(trustFile));
    EXPECT_TRUE(FContext->FAccountService->GetAccounts().empty());
    // The question names what a person compares before trusting.
    const std::string question = CertificateQuestionText(asked);
    for (const std::string& part : { std::string("Der Server localhost"), asked.Subject, asked.NotBefore, asked.NotAfter, asked.Sha256Fingerprint })
        EXPECT_NE(question.find(part), std::string::npos) << part << "\n" << question;

    FTrustAnswer = true;
    presenter.SetupContinueButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return FResult != 0; })) << presenter.Wizard().Detected;
    EXPECT_EQ(FResult, AccountDialogOk);
    // One question per attempt, two in all. The submission server shows the same certificate for
    // the same host, so the consent given for IMAP covers it.
    ASSERT_EQ(FCertificatesAsked.size(), 2u);
    // The file holds exactly the certificate that was shown, compared by its fingerprint.
    EXPECT_EQ(OpensslSha256(trustFile), asked.Sha256Fingerprint);
    const auto accounts = FContext->FAccountService->GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    // The synchroniser's own connection trusts the anchor as well.
    FContext->FMailSynchronizer->SynchronizeAccount(accounts[0].Id);
    EXPECT_EQ(FContext->FMailSynchronizer->LastError(), "");

    // "Einstellungen prüfen" now passes without a question.
    presenter.LoadAccounts(accounts[0].Id);
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_EQ(presenter.Controls().Status, "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft.");
    EXPECT_EQ(FCertificatesAsked.size(), 2u);

    // Another certificate had been trusted for the host: the server's is asked about again,
    // as one that replaces a trusted one.
    Peers::TTempFolder otherFolder;
    Peers::TTestPki other(otherFolder.Path());
    // Writes a foreign authority's certificate over the anchor, which makes the server's own
    // certificate look like one that has changed.
    Peers::WriteFile(trustFile, Peers::ReadFile(other.CaFile()));
    FTrustAnswer = false;
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_TRUE(presenter.Controls().StatusError);
    ASSERT_EQ(FCertificatesAsked.size(), 3u);
    EXPECT_TRUE(FCertificatesAsked[2].ReplacesTrusted);
    EXPECT_NE(CertificateQuestionText(FCertificatesAsked[2]).find("ein anderes Zertifikat"), std::string::npos);
    // Refusing must leave the old anchor as it was.
    EXPECT_EQ(Peers::ReadFile(trustFile), Peers::ReadFile(other.CaFile()));
    FTrustAnswer = true;
    presenter.TestButtonClick();
    // The click starts a test that fails, asks and is repeated. This wait lasts until the question
    // has come, the next one until the repetition is over.
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing() && FCertificatesAsked.size() == 4u; }));
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_EQ(presenter.Controls().Status, "IMAP- und SMTP-Verbindung wurden erfolgreich geprüft.");
    EXPECT_EQ(OpensslSha256(trustFile), asked.Sha256Fingerprint);

    // Dovecot's certificate names localhost only: reached as 127.0.0.1 it is refused for
    // that, and no question comes up.
    presenter.Fields().IncomingHost = "127.0.0.1";
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_TRUE(presenter.Controls().StatusError);
    // A wrong name is a different failure from an unknown issuer. Consent could not cure it, so
    // the error is shown directly and no anchor is written for that address.
    EXPECT_NE(presenter.Controls().Status.find("hostname mismatch"), std::string::npos) << presenter.Controls().Status;
    EXPECT_EQ(FCertificatesAsked.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(Infrastructure::HostTrustFile("127.0.0.1")));
}

TEST_F(AccountWizardPeers, AFailedTestLeavesTheAccountStoredAndCancelReportsIt)
{
    TAccountDialogPresenter& presenter = Presenter(FServers);
    // The helper's ASSERTs end just the helper. This wrapper ends the test too if one of them
    // failed.
    ASSERT_NO_FATAL_FAILURE(TestWithARefusedPassword(presenter));
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_NE(presenter.Controls().Status.find("IMAP"), std::string::npos) << presenter.Controls().Status;
    // The test button saves before it asks the servers, so the account remains although the
    // sign-in was refused.
    ASSERT_EQ(FContext->FAccountService->GetAccounts().size(), 1u);
    // The account is stored, so "Abbrechen" says that something changed.
    presenter.CloseButtonClick();
    EXPECT_EQ(FResult, AccountDialogOk);
}

// Dovecot refusing the password: in English the status says so in English and keeps the
// server's own words.
TEST_F(AccountWizardPeers, ARefusedSignInIsToldInTheInterfaceLanguage)
{
    const TAccountDialogLanguage english("en");
    TAccountDialogPresenter& presenter = Presenter(FServers);
    ASSERT_NO_FATAL_FAILURE(TestWithARefusedPassword(presenter));
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_EQ(presenter.Controls().Status.rfind("The IMAP sign-in failed: ", 0), 0u) << presenter.Controls().Status;
    // The German form of the message begins with this word, so its absence shows that the two
    // languages are not mixed.
    EXPECT_EQ(presenter.Controls().Status.find("Anmeldung"), std::string::npos) << presenter.Controls().Status;
    EXPECT_NE(std::find(FStatusSeen.begin(), FStatusSeen.end(), "Checking the sign-in at the incoming mail server ..."),
        FStatusSeen.end());
}

TEST_F(AccountWizardPeers, ManualSetUpDropsALateDiscoveryAndBlankAddressesAreRefused)
{
    TAccountDialogPresenter& presenter = Presenter(FServers);
    presenter.FormShow();
    presenter.NewAccountButtonClick();
    presenter.Wizard().EmailAddress = "   ";
    // A blank address is caught before any worker starts: the state is still the address step,
    // with a hint.
    presenter.SetupContinueButtonClick();
    EXPECT_EQ(presenter.WizardState(), awsEmail);
    EXPECT_EQ(presenter.Wizard().Detected, "Bitte eine E-Mail-Adresse eingeben.");

    // Discovery held on its worker until the test lets it go.
    std::atomic<bool> release { false };
    std::atomic<bool> entered { false };
    // Holds the worker before discovery gives its answer. The flags are atomic because the worker
    // and the test's thread both use them.
    FServers->Gate = [&] {
        entered = true;
        while (!release)
            QThread::msleep(1);
    };
    presenter.Wizard().EmailAddress = "ines@example.test";
    presenter.SetupContinueButtonClick();
    EXPECT_EQ(presenter.WizardState(), awsDiscovering);
    EXPECT_FALSE(presenter.Controls().WizardManualEnabled);
    EXPECT_FALSE(presenter.FormCloseQuery());
    // While busy the manual button is refused; the generation moves on only when it is allowed.
    const int32_t generation = presenter.DiscoveryGeneration();
    presenter.SetupManualButtonClick();
    EXPECT_EQ(presenter.DiscoveryGeneration(), generation);
    ASSERT_TRUE(AccountProcessUntil([&] { return entered.load(); }));
    release = true;
    ASSERT_TRUE(AccountProcessUntil([&] { return presenter.WizardState() == awsPassword; }));

    // A discovery that is still out when the wizard is opened again and left by hand
    // changes nothing when it comes back.
    release = false;
    entered = false;
    presenter.OpenSetupWizard("other@example.test");
    presenter.SetupContinueButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return entered.load(); }));
    // Opens the wizard anew while the worker is still out. That ends the busy state, so the manual
    // button is allowed this time.
    presenter.AutoConfigureButtonClick();
    presenter.SetupManualButtonClick();
    EXPECT_FALSE(presenter.Controls().OverlayVisible);
    EXPECT_EQ(presenter.Controls().ActiveTab, adtServer);
    EXPECT_EQ(presenter.Controls().Status, "Manuelle Einrichtung: Bitte Kontotyp, Anmeldung und Serverdaten prüfen.");
    const std::string hostBefore = presenter.Fields().IncomingHost;
    // Set while the worker is still in the gate and before release: it reads Answer after the
    // gate. The host is one that occurs nowhere else, so a late result that got through would show
    // in the fields.
    FServers->Answer = [this](const std::string& AAddress) {
        auto result = LoopbackProfile(AAddress);
        result.Profile.Incoming.Host = "late.example.test";
        return result;
    };
    // Without this count the checks below could pass simply because the late result had not come
    // yet. Waiting for one more posted run proves that it came and was dropped, and that the
    // worker is done with the local flags.
    const int runs = FPostedRuns;
    release = true;
    ASSERT_TRUE(AccountProcessUntil([&] { return FPostedRuns > runs; }));
    EXPECT_EQ(presenter.Fields().IncomingHost, hostBefore);
    EXPECT_FALSE(presenter.Controls().OverlayVisible);
    EXPECT_EQ(presenter.WizardState(), awsEmail);
}

}

namespace {

// From the File view's "Kontoeinstellungen" of a profile without accounts: the dialog opens in
// the wizard, Enter moves it on, and the tested account's folders show in the folder pane.
TEST_F(AccountWizardPeers, TheMainWindowsAccountCommandSetsUpAnAccountShownInTheFolderPane)
{
    CreateApplicationDialogs();
    auto* dialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    ASSERT_NE(dialog, nullptr);
    // Makes the dialog use the fixture's servers: discovery by script, everything else on the real
    // loopback peers.
    dialog->ServersFactory = [this](Infrastructure::TVelmoraContext*) { return FServers; };
    {
        TVelmoraMainForm form;
        // Replaced by a function that does nothing, so that the form cannot end the test process.
        form.FForceExit = [](int) {};
        form.FormCreate();
        // The timers are stopped so that nothing they start runs in between the test's own steps.
        form.SyncTimer->stop();
        form.show();
        // The dialog is bound to the profile after the window is shown, through the event loop, so
        // the test has to wait for it.
        ASSERT_TRUE(AccountProcessUntil([&] { return dialog->IsBound(); }));
        form.AccountSetupTimer->stop();
        EXPECT_TRUE(form.MainRibbon()->Presenter().ButtonEnabled("AccountSettingsButton"));
        // Stands in for the modal call, which would block the test. The dialog is opened without
        // blocking, driven by key presses, and the function returns its result as the modal call
        // would.
        form.FOpenModal = [&](QDialog* AShown) {
            EXPECT_EQ(AShown, dialog);
            int result = 0;
            auto connection = QObject::connect(dialog, &QDialog::finished, [&](int AResult) { result = AResult; });
            dialog->open();
            auto* email = dialog->findChild<QLineEdit*>(QStringLiteral("SetupEmailEdit"));
            EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("SetupOverlay"))->isVisible());
            QTest::keyClicks(email, QStringLiteral("ines@example.test"));
            // Enter in the address field must do the same as the continue button.
            QTest::keyClick(email, Qt::Key_Return);
            EXPECT_TRUE(AccountProcessUntil([&] { return dialog->Presenter()->WizardState() == awsPassword; }));
            auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("SetupPasswordEdit"));
            EXPECT_TRUE(password->isVisible());
            QTest::keyClicks(password, QStringLiteral("testpass"));
            QTest::keyClick(password, Qt::Key_Return);
            EXPECT_TRUE(AccountProcessUntil([&] { return result != 0; }));
            // The dialog outlives this function, while the connected lambda refers to its local
            // result.
            QObject::disconnect(connection);
            return result;
        };
        // The File view's "Kontoeinstellungen" runs the ribbon's command.
        auto* backstageButton = form.findChild<QPushButton*>(QStringLiteral("BackstageAccountSettingsButton"));
        ASSERT_NE(backstageButton, nullptr);
        auto* cardTitle = form.findChild<QLabel*>(QStringLiteral("BackstageAccountTitle"));
        auto* cardAddress = form.findChild<QLabel*>(QStringLiteral("BackstageAccountAddress"));
        ASSERT_NE(cardTitle, nullptr);
        ASSERT_NE(cardAddress, nullptr);
        EXPECT_EQ(cardTitle->text().toStdString(), "Kein E-Mail-Konto eingerichtet");
        EXPECT_TRUE(cardAddress->text().isEmpty());
        // The whole set-up runs inside this click, through FOpenModal, so the status below is
        // already the final one.
        backstageButton->click();
        EXPECT_EQ(form.StatusText().toStdString(), "Kontoeinstellungen wurden aktualisiert.");
        const auto accounts = FContext->FAccountService->GetAccounts();
        ASSERT_EQ(accounts.size(), 1u);
        // The stored account has no folders at first. They come with a synchronisation in the
        // background, hence the wait for the inbox.
        ASSERT_TRUE(AccountProcessUntil([&] {
            for (const auto& group : form.MailFrame()->FolderGroups())
                for (const Domain::TMailFolder& folder : group)
                    if (folder.AccountId == accounts[0].Id && folder.Kind == Domain::mfkInbox)
                        return true;
            return false;
        }));
        // The card shows the account once the set-up is through.
        EXPECT_EQ(cardTitle->text().toStdString(), accounts[0].DisplayName);
        EXPECT_EQ(cardAddress->text().toStdString(), accounts[0].EmailAddress);
        // "Senden-Empfangen-Gruppen" opens the accounts too and says so however they close.
        int shown = 0;
        // Returns Rejected, unlike before, to show that this command sets its status even when the
        // dialog is closed without a change.
        form.FOpenModal = [&](QDialog* AShown) {
            EXPECT_EQ(AShown, dialog);
            ++shown;
            return static_cast<int>(QDialog::Rejected);
        };
        ASSERT_TRUE(form.MainRibbon()->Presenter().ButtonEnabled("SendReceiveGroupsButton"));
        form.MainRibbon()->Presenter().ButtonClicked("SendReceiveGroupsButton");
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(form.StatusText().toStdString(), "Senden-Empfangen-Gruppen und Konten wurden geöffnet.");
        form.FShutdownReadyToClose = true;
    }
    // The factory refers to the fixture, so it is taken out before the test ends. The dialogs are
    // destroyed after the form, whose scope has closed above.
    dialog->ServersFactory = nullptr;
    DestroyApplicationDialogs();
}

}

namespace {

// The project's scripted EWS server over HTTPS on loopback, trusted through cacert.pem in
// the TLS program folder.
class AccountDialogEws : public AccountDialogStore {
protected:
    void SetUp() override
    {
        AccountDialogStore::SetUp();
        if (!Peers::ProgramExists("/usr/bin/python3"))
            GTEST_SKIP() << "python3 is not installed";
        // The authority's files go into the same folder that later serves as the TLS program
        // folder.
        FPki = std::make_unique<Peers::TTestPki>(FEwsFolder.Path());
        Peers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const Peers::TTestIdentity identity = FPki->Issue("ews", request);
        Peers::WriteFile(FEwsFolder.File("cacert.pem"), Peers::ReadFile(FPki->CaFile()));
        FEwsPort = Peers::FreeLoopbackPort();
        FEws = std::make_unique<Peers::TPeerProcess>(std::vector<std::string> { "/usr/bin/python3",
                                                         VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/ews_server.py",
                                                         std::to_string(FEwsPort), identity.CertFile, identity.KeyFile },
            FEwsFolder.File("ews.log"));
        ASSERT_TRUE(FEws->WaitForPort(FEwsPort));
        Infrastructure::SetTlsProgramFolder(FEwsFolder.Path());
    }
    void TearDown() override
    {
        Infrastructure::SetTlsProgramFolder({});
        FEws.reset();
        AccountDialogStore::TearDown();
    }
    std::string EwsBase() const { return "https://127.0.0.1:" + std::to_string(FEwsPort); }
    // Sets up the scripted server through its control paths, using the program's own HTTP client.
    // It therefore needs the TLS folder that SetUp() names last. The response is not looked at.
    void EwsControl(const std::string& APath, const std::string& ABody)
    {
        Infrastructure::THttpRequest request;
        request.Method = "POST";
        request.Url = EwsBase() + APath;
        request.Body = Infrastructure::THttpBody::FromBytes(ABody);
        Infrastructure::ExecuteHttpRequest(request);
    }

    Peers::TTempFolder FEwsFolder;
    std::unique_ptr<Peers::TTestPki> FPki;
    std::unique_ptr<Peers::TPeerProcess> FEws;
    uint16_t FEwsPort = 0;
};

TEST_F(AccountDialogEws, EinstellungenPruefenShowsTheFourFolderCountsAndAWrongPasswordTheError)
{
    EwsControl("/__reset", "{}");
    EwsControl("/__config", R"({"auth":"basic","user":"anna","password":"geheim"})");
    // The four totals differ, so swapped folders would show in the status text.
    EwsControl("/__mailbox",
        R"({"folders":[{"id":"inbox-id","distinguished":"inbox","name":"Posteingang","total":7},)"
        R"({"id":"calendar-id","distinguished":"calendar","name":"Kalender","total":3},)"
        R"({"id":"contacts-id","distinguished":"contacts","name":"Kontakte","total":12},)"
        R"({"id":"tasks-id","distinguished":"tasks","name":"Aufgaben","total":5}],"messages":[]})");
    // No fake is passed: the test runs over the context's own servers against the scripted one.
    TAccountDialogPresenter& presenter = Presenter();
    presenter.FormShow();
    presenter.AccountTypeChanged(1);
    TAccountEditorFields& fields = presenter.Fields();
    fields.DisplayName = "Anna";
    fields.EmailAddress = "anna@example.test";
    // An Exchange account names its service address as both servers.
    fields.IncomingHost = EwsBase() + "/EWS/Exchange.asmx";
    fields.OutgoingHost = fields.IncomingHost;
    fields.IncomingUser = "anna";
    fields.Password = "geheim";
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_FALSE(presenter.Controls().StatusError) << presenter.Controls().Status;
    // Order and names in the text are fixed by the dialog; the numbers 7, 3, 12 and 5 come from
    // the mailbox above.
    EXPECT_EQ(presenter.Controls().Status, "Exchange verbunden: Posteingang 7, Kalender 3, Kontakte 12, Aufgaben 5 Elemente.");
    ASSERT_EQ(FContext->FAccountService->GetAccounts().size(), 1u);
    EXPECT_EQ(FContext->FAccountService->GetAccounts()[0].Provider, "exchange");
    // A wrong password: the account stays stored and the error is shown.
    presenter.Fields().Password = "falsch";
    // Saves again before testing, this time over the same account, so the count below stays at 1.
    presenter.TestButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return !presenter.Testing(); }));
    EXPECT_TRUE(presenter.Controls().StatusError);
    EXPECT_EQ(presenter.Controls().Status.find("Exchange verbunden"), std::string::npos) << presenter.Controls().Status;
    EXPECT_EQ(FContext->FAccountService->GetAccounts().size(), 1u);
}

}

namespace {

// The wizard for an Exchange address whose discovery names the autodiscover endpoint of the
// scripted server: the password step probes it, and the account is stored with the service
// address it answers, port 443 and "tls".
TEST_F(AccountDialogEws, TheWizardProbesTheAutodiscoverEndpointAndStoresTheServiceAddress)
{
    EwsControl("/__reset", "{}");
    EwsControl("/__config", R"({"auth":"basic","user":"anna","password":"geheim"})");
    const std::string ewsUrl = EwsBase() + "/EWS/Exchange.asmx";
    // The first Protocol element, of type EXCH, has no URL; the address stands in the second, so
    // the reader must not stop at the first. The XML uses single quotes because it is itself a
    // JSON string.
    EwsControl("/__mailbox",
        R"({"folders":[{"id":"inbox-id","distinguished":"inbox","name":"Posteingang","total":2},)"
        R"({"id":"calendar-id","distinguished":"calendar","name":"Kalender"},{"id":"contacts-id","distinguished":"contacts","name":"Kontakte"},)"
        R"({"id":"tasks-id","distinguished":"tasks","name":"Aufgaben"}],"messages":[],)"
        R"("autodiscover":"<?xml version='1.0'?><Autodiscover xmlns='http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006'>)"
        R"(<Response><Account><Protocol><Type>EXCH</Type></Protocol><Protocol><EwsUrl>)"
            + ewsUrl + R"(</EwsUrl></Protocol></Account></Response></Autodiscover>"})");
    auto servers = std::make_shared<TScriptedDiscoveryServers>(FContext.get());
    const std::string endpoint = EwsBase() + "/autodiscover/autodiscover.xml";
    // Runs on a worker, so it keeps its own copy of the endpoint.
    servers->Answer = [endpoint](const std::string&) {
        Domain::TMailAccountDiscoveryResult result;
        result.Found = true;
        result.Detail = "Exchange wurde über Autodiscover erkannt.";
        result.Profile.DisplayName = "example.test";
        result.Profile.Kind = Domain::mdkExchange;
        // The port of the scripted server is part of the URL. The 443 beside it is what ends up in
        // the stored settings below.
        result.Profile.Incoming = { endpoint, 443, "tls", "anna", "password" };
        result.Profile.Outgoing = { endpoint, 443, "tls", "anna", "password" };
        return result;
    };
    TAccountDialogPresenter& presenter = Presenter(servers);
    presenter.FormShow();
    presenter.NewAccountButtonClick();
    presenter.Wizard().EmailAddress = "anna@example.test";
    presenter.SetupContinueButtonClick();
    ASSERT_TRUE(AccountProcessUntil([&] { return presenter.WizardState() != awsDiscovering; }));
    ASSERT_EQ(presenter.WizardState(), awsPassword) << presenter.Wizard().Detected;
    presenter.Wizard().LoginName = "anna";
    presenter.Wizard().Password = "geheim";
    presenter.SetupContinueButtonClick();
    // As with IMAP: a passed probe ends the dialog, a failed one goes back to the password step,
    // and either ends the wait.
    ASSERT_TRUE(AccountProcessUntil([&] { return FResult != 0 || presenter.WizardState() != awsTesting; }));
    ASSERT_EQ(FResult, AccountDialogOk) << presenter.Wizard().Detected;
    EXPECT_FALSE(presenter.Controls().OverlayVisible);
    const std::vector<Domain::TMailAccount> accounts = FContext->FAccountService->GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].Provider, "exchange");
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(FContext->FAccountService->TryGetSettings(accounts[0].Id, settings));
    // The address from the answer is stored and not the endpoint that was probed, because the
    // synchronisation has to talk to the service itself.
    EXPECT_EQ(settings.IncomingHost, ewsUrl);
    EXPECT_EQ(settings.IncomingPort, 443);
    EXPECT_EQ(settings.IncomingSecurity, "tls");
    // The endpoint was asked.
    Infrastructure::THttpRequest logRequest;
    logRequest.Method = "GET";
    logRequest.Url = EwsBase() + "/__log";
    const std::string log = Infrastructure::ExecuteHttpRequest(logRequest).Body;
    // The stored URL alone would not prove that it came from autodiscover; the server's log shows
    // that the endpoint really was requested.
    EXPECT_NE(log.find("/autodiscover/autodiscover.xml"), std::string::npos) << log;
}

}
