// The main window's account commands on a profile that starts without any account: the
// first-start wizard and what its cancel says, the account settings command starting the
// wizard while no account exists, and the refreshes after the dialog changed accounts.

#include "ShellStoreFixture.h"

#include "Application/Accounts/AccountService.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/AccountRefresh.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

class AccountCommandsWindow : public TShellStoreTest {
protected:
    // The fixture's profile without its two accounts.
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        for (const Domain::TMailAccount& account : context.FAccountRepository->GetAccounts())
            context.FAccountRepository->DeleteAccount(account.Id);
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        DestroyApplicationDialogs();
        CreateApplicationDialogs();
        FDialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
        ASSERT_NE(FDialog, nullptr);
    }
    void TearDown() override
    {
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    void Create()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        // The dialog as it shows: whether it opens in the wizard; then closed as AResult says.
        FForm->FOpenModal = [this](QDialog* AShown) {
            EXPECT_EQ(AShown, FDialog);
            FDialog->open();
            auto* overlay = FDialog->findChild<QWidget*>(QStringLiteral("SetupOverlay"));
            FShown.push_back(overlay != nullptr && overlay->isVisible());
            const int result = FWhileShown ? FWhileShown() : static_cast<int>(QDialog::Rejected);
            FDialog->done(result);
            return result;
        };
    }
    // An IMAP account, which the compose window offers as a sender.
    static Core::TEntityId SeedAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName, const std::string& AAddress)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = AName;
        account.EmailAddress = AAddress;
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        AContext.FAccountRepository->SaveAccount(account, settings);
        AContext.FAccountRepository->EnsureStandardFolders(account.Id);
        return account.Id;
    }
    std::string Status() { return FForm->StatusText().toStdString(); }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    TVelAccountDialog* FDialog = nullptr;
    // One entry per showing: true when it opened in the wizard.
    std::vector<bool> FShown;
    std::function<int()> FWhileShown;
};

}

TEST_F(AccountCommandsWindow, TheFirstStartOpensTheWizardOnceAndACancelSaysHowToStartItAgain)
{
    ASSERT_TRUE(FContext->FAccountService->GetAccounts().empty());
    Create();
    FForm->show();
    const std::string cancelled
        = "Kein E-Mail-Konto eingerichtet. Über Datei > Konto hinzufügen kann die Einrichtung erneut gestartet werden.";
    ASSERT_TRUE(ProcessUntil([&] { return !FShown.empty() && Status() == cancelled; })) << Status();
    EXPECT_EQ(FShown, std::vector<bool> { true });
    // The one-shot timer is not armed again.
    EXPECT_FALSE(FForm->AccountSetupTimer->isActive());

    // "Kontoeinstellungen" without any account starts the wizard too; cancelled, nothing is said.
    Commands().Run("AccountSettingsButtonClick");
    EXPECT_EQ(FShown, (std::vector<bool> { true, true }));
    EXPECT_EQ(Status(), cancelled);
}

TEST_F(AccountCommandsWindow, AnAccountDeletedInTheDialogIsGoneFromTheComposeWindowAndTheCard)
{
    Core::TEntityId kept, deleted;
    FContext.reset();
    {
        // Mailbox files are made by a context that may create them.
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        // The first one is the mail frame's account at the start.
        deleted = SeedAccount(init, "Verein", "verein@example.test");
        kept = SeedAccount(init, "Büro", "buero@example.test");
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    Create();
    FForm->show();
    FForm->FWorkOffline = true;
    ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    FForm->AccountSetupTimer->stop();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    const auto composeOffers = [compose](const Core::TEntityId& AId) {
        const auto& accounts = compose->Session().Accounts();
        return std::any_of(accounts.begin(), accounts.end(), [&](const Domain::TMailAccount& A) { return A.Id == AId; });
    };
    ASSERT_TRUE(composeOffers(kept));
    ASSERT_TRUE(composeOffers(deleted));
    // The card shows the mail frame's account.
    ASSERT_EQ(FForm->MailFrame()->AccountId(), deleted);
    auto* cardTitle = FForm->findChild<QLabel*>(QStringLiteral("BackstageAccountTitle"));
    ASSERT_NE(cardTitle, nullptr);
    Domain::TMailAccount gone;
    for (const Domain::TMailAccount& each : FContext->FAccountRepository->GetAccounts())
        if (each.Id == deleted)
            gone = each;
    ASSERT_TRUE(ProcessUntil([&] { return cardTitle->text().toStdString() == gone.DisplayName; })) << cardTitle->text().toStdString();

    // Deleted while the dialog shows, then closed with OK.
    FWhileShown = [&] {
        FForm->FContext->FAccountRepository->DeleteAccount(deleted);
        return static_cast<int>(AccountDialogOk);
    };
    Commands().Run("AccountSettingsButtonClick");
    ASSERT_EQ(FShown.size(), 1u);
    EXPECT_FALSE(FShown[0]);
    EXPECT_EQ(Status(), "Kontoeinstellungen wurden aktualisiert.");
    EXPECT_TRUE(composeOffers(kept));
    EXPECT_FALSE(composeOffers(deleted));
    EXPECT_NE(cardTitle->text().toStdString(), gone.DisplayName);
    FContext->FAccountRepository->DeleteAccount(kept);
}

// Ctrl+N takes the account of the folder the mail frame shows: with a folder of the second
// account selected the new mail is from that account, and its draft is kept in that
// account's Drafts; back in the first account's inbox, Ctrl+N writes from the first.
TEST_F(AccountCommandsWindow, CtrlNWritesFromTheAccountOfTheSelectedFolder)
{
    Core::TEntityId first, second;
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        first = SeedAccount(init, "Büro", "buero@example.test");
        second = SeedAccount(init, "Verein", "verein@example.test");
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    Create();
    FForm->show();
    FForm->FWorkOffline = true;
    ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    FForm->AccountSetupTimer->stop();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    const auto folderOf = [&](const Core::TEntityId& AAccount, Domain::TMailFolderKind AKind) {
        Domain::TMailFolder folder;
        EXPECT_TRUE(FContext->FMailRepository->TryGetFolderByKind(AAccount, AKind, folder));
        return folder.Id;
    };
    const auto ctrlN = [&] {
        uint16_t key = 'N';
        char16_t character = 0;
        EXPECT_TRUE(FForm->FormKeyDown(key, character, mssCtrl));
    };
    for (const Core::TEntityId& account : { second, first }) {
        SCOPED_TRACE(account == second ? "second account" : "first account");
        const Core::TEntityId inbox = folderOf(account, Domain::mfkInbox);
        FForm->MailFrame()->SelectFolder(account, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->FolderId() == inbox && FForm->MailFrame()->AccountId() == account; }));
        ctrlN();
        ASSERT_TRUE(compose->isVisible());
        EXPECT_EQ(compose->Session().Message().AccountId, account);
        compose->SubjectEdit()->setText(QStringLiteral("Entwurf"));
        compose->SaveDraftButton()->Click();
        Domain::TMailMessage draft;
        ASSERT_TRUE(ProcessUntil([&] { return FContext->FMailRepository->TryGetMessage(compose->Session().Message().Id, draft); }));
        EXPECT_EQ(draft.AccountId, account);
        EXPECT_EQ(draft.FolderId, folderOf(account, Domain::mfkDrafts));
        compose->Session().ClearDirty();
        compose->hide();
    }
    FContext->FAccountRepository->DeleteAccount(first);
    FContext->FAccountRepository->DeleteAccount(second);
}

// The refreshes after the account dialog, in their order; working offline the push
// notifications are not restarted and a new account's first run does not start, and a
// step that is not there is skipped.
TEST(AccountChangeRefreshes, RunInTheirOrderAndLeaveThePushAloneOffline)
{
    std::vector<std::string> ran;
    const auto step = [&ran](const char* AName) { return [&ran, AName] { ran.emplace_back(AName); }; };
    const TVelAccountChangeRefreshes all { step("compose"), step("push"), step("mail"), step("pim"), step("card"),
        step("commands"), step("first run") };
    TVelAccountChangeRefreshes withoutPush = all;
    withoutPush.RefreshPushNotifications = nullptr;
    withoutPush.StartFirstRun = nullptr;
    const struct {
        const char* Case;
        const TVelAccountChangeRefreshes& Steps;
        bool Offline;
        std::vector<std::string> Expected;
    } cases[] = {
        { "online", all, false, { "compose", "push", "mail", "pim", "card", "commands", "first run" } },
        { "offline", all, true, { "compose", "mail", "pim", "card", "commands" } },
        { "no push manager, no new account", withoutPush, false, { "compose", "mail", "pim", "card", "commands" } },
    };
    for (const auto& each : cases) {
        ran.clear();
        RunAccountChangeRefreshes(each.Steps, each.Offline);
        EXPECT_EQ(ran, each.Expected) << each.Case;
    }
}
