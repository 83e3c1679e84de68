// The delegate dialog against the scripted EWS server: what a pick adds, the delivery
// choice in every record, the question before a refresh drops changes, "OK" without
// changes calling no server, a failed publish kept for a second try; and the account
// dialog's "Stellvertretungen verwalten..." road from the main window.

#include "../../Shell/ShellStoreFixture.h"
#include "../../../Infrastructure/Net/TestPeers.h"

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <nlohmann/json.hpp>

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;
namespace DelegatePeers = Velmora::Infrastructure::Testing;

namespace {

// Runs the real dialog over HTTPS against one local server process that the whole suite shares.
// Suite setup issues a certificate, starts the server and stores one Exchange account pointing at
// it; SetUp then resets the server and the cached delegates, so that no test sees the records of
// another. Clicks go straight to the dialog's handlers, and the picker and the question box are
// replaced by callbacks working on fixture fields. A server call runs as a task beside the test,
// so a click that may start one is followed by WaitForDelegateTask before its outcome is checked.
class DelegateDialogEws : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        GDelegateFolder = std::make_unique<DelegatePeers::TTempFolder>();
        GDelegatePki = std::make_unique<DelegatePeers::TTestPki>(GDelegateFolder->Path());
        DelegatePeers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const DelegatePeers::TTestIdentity identity = GDelegatePki->Issue("ews", request);
        // The test CA goes into the folder that SetUp hands to SetTlsProgramFolder; the server's
        // certificate is issued by this CA, so the client needs it to accept the connection.
        DelegatePeers::WriteFile(GDelegateFolder->File("cacert.pem"), DelegatePeers::ReadFile(GDelegatePki->CaFile()));
        GDelegatePort = DelegatePeers::FreeLoopbackPort();
        GDelegateServer = std::make_unique<DelegatePeers::TPeerProcess>(std::vector<std::string> { "/usr/bin/python3",
                                                                            VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/ews_server.py",
                                                                            std::to_string(GDelegatePort), identity.CertFile, identity.KeyFile },
            GDelegateFolder->File("ews.log"));
        // Only recorded here; SetUp asserts it, so each test stops at once when the server did not
        // come up.
        GDelegateStarted = GDelegateServer->WaitForPort(GDelegatePort);
        // A context of its own, gone at the end of this function. The account reaches the tests
        // through the database file, not through this object.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Chefin";
        account.EmailAddress = "chefin@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "https://127.0.0.1:" + std::to_string(GDelegatePort) + "/EWS/Exchange.asmx";
        settings.OutgoingHost = settings.IncomingHost;
        settings.IncomingUser = "chefin";
        settings.CredentialKey = "velmora-test-delegates-" + account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        // The secret is stored under the key the settings carry. User and password must match what
        // SetUp configures on the server, or the dialog's calls are refused.
        context.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
        GDelegateAccount = account.Id;
    }
    static void TearDownTestSuite()
    {
        // The process goes first, because its certificate, key and log lie in the folder removed
        // last.
        GDelegateServer.reset();
        GDelegatePki.reset();
        GDelegateFolder.reset();
        TShellStoreTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        ASSERT_TRUE(GDelegateStarted);
        // Must come before the first Control call, which already speaks HTTPS to the test server.
        Infrastructure::SetTlsProgramFolder(GDelegateFolder->Path());
        Control("/__reset");
        Control("/__config", { { "auth", "basic" }, { "user", "chefin" }, { "password", "geheim" } });
        Control("/__mailbox", { { "folders", nlohmann::json::array() }, { "messages", nlohmann::json::array() } });
        // The account is saved once for the suite, so delegates cached by an earlier test would
        // otherwise show up in the next BeginEdit.
        FContext->FOutlookFeatureRepository->ReplaceDelegates(GDelegateAccount, {});
        FDialog = std::make_unique<TVelDelegateDialog>();
        FDialog->Bind(FContext.get());
        // FPick is read when the dialog asks, not when the callback is set, so Add can change the
        // pick before each click.
        FDialog->FPickAddresses = [this](std::string& ATo) {
            ATo = FPick;
            return true;
        };
        // Keeps the question text for later checks and answers with FAnswer, which is "no" unless
        // a test changes it.
        FDialog->FConfirm = [this](const std::string&, const std::string& AQuestion) {
            FQuestions.push_back(AQuestion);
            return FAnswer;
        };
    }
    void TearDown() override
    {
        // The dialog is bound to FContext and its callbacks capture this fixture, so it goes
        // before the base class tears down.
        FDialog.reset();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // Talks to the server's control paths, not to the EWS endpoint. Reading the log is a GET
    // without a body; the other paths get ABody as a JSON POST.
    static nlohmann::json Control(const std::string& APath, const nlohmann::json& ABody = nlohmann::json::object())
    {
        Infrastructure::THttpRequest request;
        request.Method = APath == "/__log" ? "GET" : "POST";
        request.Url = "https://127.0.0.1:" + std::to_string(GDelegatePort) + APath;
        if (request.Method == "POST")
            request.Body = Infrastructure::THttpBody::FromBytes(ABody.dump());
        const Infrastructure::THttpResponse response = Infrastructure::ExecuteHttpRequest(request);
        // An empty answer becomes an empty object. With exceptions switched off, text that is not
        // JSON gives a discarded value and does not throw.
        return nlohmann::json::parse(response.Body.empty() ? "{}" : response.Body, nullptr, false);
    }
    // The tests compare two of these counts, which works only while reading the log adds no entry
    // to it.
    static size_t Requests() { return Control("/__log").size(); }
    static std::vector<std::string> Operations()
    {
        std::vector<std::string> operations;
        for (const nlohmann::json& entry : Control("/__log"))
            operations.push_back(entry.value("operation", ""));
        return operations;
    }
    // Waits for the dialog's server task; the answer it posted before it ended is then
    // delivered on this thread.
    static bool WaitForDelegateTask(TVelDelegateDialog* ADialog)
    {
        // Also right when the click started no task: the condition then holds at once. False means
        // that the wait ran out or that the dialog stayed busy after the posted events were
        // delivered.
        const bool ended = ProcessUntil([ADialog] { return !ADialog->TaskRunning(); });
        QCoreApplication::sendPostedEvents();
        return ended && !ADialog->Busy();
    }
    void Add(const std::string& APick)
    {
        FPick = APick;
        FDialog->AddButtonClick();
    }

    // Static because the suite functions are static and the tests share one server; inline lets
    // them be defined inside the class.
    static inline std::unique_ptr<DelegatePeers::TTempFolder> GDelegateFolder;
    static inline std::unique_ptr<DelegatePeers::TTestPki> GDelegatePki;
    static inline std::unique_ptr<DelegatePeers::TPeerProcess> GDelegateServer;
    static inline uint16_t GDelegatePort = 0;
    static inline bool GDelegateStarted = false;
    static inline Core::TEntityId GDelegateAccount;
    std::unique_ptr<TVelDelegateDialog> FDialog;
    std::string FPick;
    std::vector<std::string> FQuestions;
    bool FAnswer = false;
};

TEST_F(DelegateDialogEws, APickAddsTheFirstRecipientOnceWithTheDefaultRights)
{
    FDialog->BeginEdit(GDelegateAccount);
    EXPECT_EQ(FDialog->HeaderSubtitle()->text().toStdString(), "Chefin");
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Noch keine Stellvertretungen gespeichert. Mit „Aktualisieren“ vom Server laden.");
    EXPECT_FALSE(FDialog->RemoveButton()->isEnabled());
    // The levels belong to a selected delegate and there is none yet; the delivery choice belongs
    // to the mailbox and can be changed even with an empty list.
    EXPECT_FALSE(FDialog->LevelCombo(0)->isEnabled());
    EXPECT_TRUE(FDialog->DeliveryCombo()->isEnabled());

    // Two recipients in one pick, parted by a semicolon: the list must grow by one, not by two.
    Add("Jonas Weber <jonas@example.test>; zweite@example.test");
    ASSERT_EQ(FDialog->Delegates().size(), 1u);
    const Domain::TOutlookDelegate jonas = FDialog->Delegates()[0];
    EXPECT_EQ(jonas.UserDisplayName, "Jonas Weber");
    EXPECT_EQ(jonas.UserAddress, "jonas@example.test");
    EXPECT_EQ(jonas.AccountId, GDelegateAccount);
    // The id is computed from account and address, so the same delegate of the same account gets
    // the same id each time, unlike one from NewEntityId.
    EXPECT_EQ(jonas.Id, Core::StableEntityId("outlook-delegate:" + GDelegateAccount, "jonas@example.test"));
    EXPECT_EQ(FDialog->DelegateList()->item(0)->text().toStdString(), "Jonas Weber <jonas@example.test>");
    EXPECT_EQ(FDialog->SelectedDelegateLabel()->text().toStdString(), "Jonas Weber");
    // One entry per level combo, in the dialog's order. Index 2 is the inbox, as the change to
    // InboxLevel further down shows.
    const std::vector<std::string> levels { "Bearbeiter", "Bearbeiter", "Keine", "Keine", "Keine" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FDialog->LevelCombo(i)->currentText().toStdString(), levels[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(FDialog->MeetingCopiesCheck()->isChecked());
    EXPECT_FALSE(FDialog->PrivateItemsCheck()->isChecked());
    EXPECT_EQ(FDialog->DeliveryCombo()->currentText().toStdString(), "An Stellvertretungen, Information an mich");
    EXPECT_TRUE(FDialog->Dirty());

    // The same address in other letters selects the delegate; no address adds nothing.
    Add("Ina <ina@example.test>");
    ASSERT_EQ(FDialog->Delegates().size(), 2u);
    EXPECT_EQ(FDialog->SelectedIndex(), 1);
    // The second delegate was selected; the match ignoring case moves the selection back from 1 to
    // 0 and leaves the count at 2.
    Add("JONAS@Example.TEST");
    EXPECT_EQ(FDialog->Delegates().size(), 2u);
    EXPECT_EQ(FDialog->SelectedIndex(), 0);
    // The picker reports success here, yet the text holds no address, so the dialog itself has to
    // turn it down.
    Add("niemand");
    EXPECT_EQ(FDialog->Delegates().size(), 2u);

    // The delivery choice is the mailbox's: every record takes it.
    FDialog->DeliveryCombo()->setCurrentIndex(Domain::dmdDelegatesOnly);
    for (const Domain::TOutlookDelegate& each : FDialog->Delegates())
        EXPECT_EQ(each.MeetingDelivery, Domain::dmdDelegatesOnly) << each.UserAddress;
    EXPECT_EQ(FDialog->DelegateList()->count(), 2);
    // Goes to the selected delegate alone: record 0 becomes reviewer while record 1 keeps its
    // default of none.
    FDialog->LevelCombo(2)->setCurrentIndex(Domain::oplReviewer);
    EXPECT_EQ(FDialog->Delegates()[0].InboxLevel, Domain::oplReviewer);
    EXPECT_EQ(FDialog->Delegates()[1].InboxLevel, Domain::oplNone);

    // Published: the server holds both with the chosen rights. Until the answer is here
    // the dialog takes no input, does not close and starts nothing else.
    FDialog->SaveButtonClick();
    EXPECT_TRUE(FDialog->Busy());
    EXPECT_FALSE(FDialog->isEnabled());
    // These three calls go to the handlers directly, so the disabled window does not stop them;
    // the dialog's own busy check has to.
    FDialog->reject();
    FDialog->RefreshButtonClick();
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), 0);
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_TRUE(FDialog->isEnabled());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_FALSE(FDialog->Dirty());
    // Read from the repository, not from the dialog: a successful publish must also update the
    // local copy.
    const std::vector<Domain::TOutlookDelegate> cached = FContext->FOutlookFeatureRepository->GetDelegates(GDelegateAccount);
    ASSERT_EQ(cached.size(), 2u);
    const std::vector<std::string> operations = Operations();
    // Searches the log for the operation, since publishing may need other calls around it.
    EXPECT_NE(std::find(operations.begin(), operations.end(), "AddDelegate"), operations.end());
}

TEST_F(DelegateDialogEws, OkWithoutChangesCallsNoServerAndWithoutDelegatesTheEmptyListIsPublished)
{
    FDialog->BeginEdit(GDelegateAccount);
    // Counted after BeginEdit, so that only what the save sends can make a difference.
    const size_t before = Requests();
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(Requests(), before);

    // The dialog object is used again and still holds Accepted from the first save; without the
    // reset the last result check would prove nothing.
    FDialog->setResult(0);
    FDialog->BeginEdit(GDelegateAccount);
    // The delivery choice alone makes the dialog dirty. With no delegate to carry it, the save
    // must still reach the server.
    FDialog->DeliveryCombo()->setCurrentIndex(Domain::dmdDelegatesAndMe);
    EXPECT_TRUE(FDialog->Dirty());
    EXPECT_TRUE(FDialog->Delegates().empty());
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_GT(Requests(), before);
}

TEST_F(DelegateDialogEws, ARefreshAsksBeforeDroppingChangesAndAFailedPublishCanBeTriedAgain)
{
    // Replaces the mailbox from SetUp with one that has a single delegate, whose calendar right is
    // Reviewer; level combo 0 must show it as "Prüfer" after the refresh.
    Control("/__mailbox", { { "folders", nlohmann::json::array() }, { "messages", nlohmann::json::array() },
                              { "delegates", { { { "address", "alt@example.test" }, { "name", "Alt" }, { "calendar", "Reviewer" } } } } });
    FDialog->BeginEdit(GDelegateAccount);
    FDialog->RefreshButtonClick();
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    // Nothing was changed yet, so the refresh must go ahead without asking.
    EXPECT_TRUE(FQuestions.empty());
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Stellvertretungen wurden vom Server geladen.");
    ASSERT_EQ(FDialog->Delegates().size(), 1u);
    EXPECT_EQ(FDialog->LevelCombo(0)->currentText().toStdString(), "Prüfer");

    Add("neu@example.test");
    ASSERT_EQ(FDialog->Delegates().size(), 2u);
    FAnswer = false;
    FDialog->RefreshButtonClick();
    // The answer is no, so no load may replace the list: the loaded delegate and the unsaved one
    // make 2, where a reload would bring back 1.
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_EQ(FQuestions, (std::vector<std::string> { "Nicht gespeicherte Änderungen verwerfen und neu vom Server laden?" }));
    EXPECT_EQ(FDialog->Delegates().size(), 2u);
    EXPECT_TRUE(FDialog->RefreshButton()->isEnabled());

    // Matches any operation but only once: the first request of the next save gets a 500, and the
    // save after that runs normally.
    Control("/__queue", { { "operation", "*" }, { "status", 500 }, { "body", "kaputt" }, { "count", 1 } });
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_TRUE(FDialog->Dirty());
    // rfind with position 0 tests for a prefix; the text after the colon is the error's detail and
    // is left open.
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString().rfind("Stellvertretungen konnten nicht gespeichert werden: ", 0), 0u);
    EXPECT_EQ(FDialog->Delegates().size(), 2u);
    // Nothing is entered again: the dialog stayed dirty and kept both delegates, so a second click
    // is enough.
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitForDelegateTask(FDialog.get()));
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FContext->FOutlookFeatureRepository->GetDelegates(GDelegateAccount).size(), 2u);
}

// The account dialog's "Stellvertretungen verwalten..." from the main window: the
// delegate dialog opens over it for the shown Exchange account.
TEST_F(DelegateDialogEws, TheAccountDialogOpensItForTheShownExchangeAccount)
{
    CreateApplicationDialogs();
    auto* accounts = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    auto* delegates = SharedDialogAs<TVelDelegateDialog>("TVelDelegateDialog");
    ASSERT_NE(accounts, nullptr);
    ASSERT_NE(delegates, nullptr);
    // The shared dialog is not the fixture's FDialog, so it needs its own picker callback.
    delegates->FPickAddresses = [](std::string& ATo) {
        ATo = "Jonas Weber <jonas@example.test>";
        return true;
    };
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        // ProcessUntil runs the event loop, in which a running timer could fire in the middle of
        // the test.
        form.SyncTimer->stop();
        form.show();
        form.AccountSetupTimer->stop();
        ASSERT_TRUE(ProcessUntil([&] { return accounts->IsBound(); }));
        std::string status;
        // Stands in for showing a modal dialog and is entered twice, nested: first for the account
        // dialog, whose button click then calls it again for the delegate dialog. The inner branch
        // returns that dialog's result to its opener.
        form.FOpenModal = [&](QDialog* AShown) {
            if (AShown == delegates) {
                EXPECT_EQ(delegates->HeaderSubtitle()->text().toStdString(), "Chefin");
                delegates->AddButtonClick();
                delegates->SaveButtonClick();
                EXPECT_TRUE(WaitForDelegateTask(delegates));
                return delegates->result();
            }
            EXPECT_EQ(AShown, accounts);
            TAccountDialogPresenter* presenter = accounts->Presenter();
            presenter->FormShow();
            // The account is looked up by id, because its place in the list depends on which other
            // accounts the store holds.
            for (size_t i = 0; i < presenter->Accounts().size(); ++i)
                if (presenter->Accounts()[i].Id == GDelegateAccount)
                    presenter->AccountListChange(static_cast<int32_t>(i));
            auto* button = accounts->findChild<QPushButton*>(QStringLiteral("DelegateAccessButton"));
            EXPECT_TRUE(presenter->Controls().DelegateEnabled);
            EXPECT_TRUE(button != nullptr && button->isEnabled());
            if (button != nullptr)
                button->click();
            // Read after the click has returned, when the delegate dialog is already done, and
            // kept outside the callback for the check below.
            status = presenter->Controls().Status;
            return 2;
        };
        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("AccountSettingsButtonClick"));
        // In the language the window chose.
        EXPECT_EQ(status, LocalizedText("outlook.delegate.updated", "Stellvertretungen wurden aktualisiert."));
        EXPECT_FALSE(status.empty());
        form.FShutdownReadyToClose = true;
    }
    const std::vector<Domain::TOutlookDelegate> cached = FContext->FOutlookFeatureRepository->GetDelegates(GDelegateAccount);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].UserAddress, "jonas@example.test");
    // The shared dialog outlives the window, so it must not stay bound once it has been closed.
    EXPECT_FALSE(delegates->IsBound());
    DestroyApplicationDialogs();
    FinalizeLocalization();
    // The file of the window's placements lay in this suite's data root.
    FinalizeWindowSettings();
}

}
