// The main window's mail commands against a real Dovecot account: a message deleted with
// the Delete key, one dragged onto a folder, one flagged and marked read from the ribbon,
// and the Deleted Items emptied for good by deleting there. Each change leaves the list at
// once and reaches the server with the synchronisation that follows it; the list and the
// counts follow the store.

#include "ShellStoreFixture.h"

#include "../../Infrastructure/Imap/DovecotPeer.h"
#include "Infrastructure/Net/Tls.h"
#include "Application/Accounts/AccountService.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

class MailCommandsDovecot : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FImap = std::make_unique<Peers::TDovecotPeer>();
        if (!FImap->Problem().empty())
            GTEST_SKIP() << FImap->Problem();
        Infrastructure::SetTlsProgramFolder(FImap->CaFolder());
        std::string output;
        ASSERT_EQ(Doveadm({ "mailbox", "create", "-u", Peers::TDovecotPeer::User, "Projekte" }, &output), 0) << output;
        for (const char* subject : { "Angebot", "Rechnung", "Termin", "Urlaub" })
            ASSERT_EQ(Doveadm({ "save", "-u", Peers::TDovecotPeer::User, "-m", "INBOX" }, &output,
                          std::string("From: a@example.test\r\nTo: test@example.test\r\nSubject: ") + subject
                              + "\r\nMessage-ID: <" + subject + "@example.test>\r\n\r\nText " + subject + "\r\n"),
                0)
                << output;
    }
    void TearDown() override
    {
        Infrastructure::SetTlsProgramFolder({});
        FImap.reset();
        TShellStoreTest::TearDown();
    }
    int Doveadm(const std::vector<std::string>& AArguments, std::string* AOutput, const std::string& AInput = {})
    {
        return FImap->Doveadm(AArguments, AOutput, AInput);
    }
    // The subjects and flags of a server mailbox, as doveadm prints them.
    std::string Server(const std::string& AMailbox)
    {
        std::string output;
        Doveadm({ "fetch", "-u", Peers::TDovecotPeer::User, "flags hdr.subject", "mailbox", AMailbox }, &output);
        return output;
    }
    bool OnServer(const std::string& AMailbox, const std::string& ASubject)
    {
        return Server(AMailbox).find("hdr.subject: " + ASubject) != std::string::npos;
    }
    Core::TEntityId ImapAccount()
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Test";
        account.EmailAddress = "test@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "localhost";
        settings.IncomingPort = FImap->ImapsPort();
        settings.IncomingSecurity = "tls";
        settings.IncomingUser = Peers::TDovecotPeer::User;
        settings.SyncDays = 0;
        settings.CredentialKey = "velmora-commands-" + account.Id;
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, Peers::TDovecotPeer::Password);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        return account.Id;
    }
    static int32_t Row(TVelmoraMainForm& AForm, const std::string& ASubject)
    {
        const auto& messages = AForm.MailFrame()->Messages();
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].Subject == ASubject)
                return static_cast<int32_t>(i);
        return -1;
    }
    static bool Shows(TVelmoraMainForm& AForm, const Core::TEntityId& AFolder, size_t ACount)
    {
        TVelmoraFrame* frame = AForm.MailFrame();
        return frame->FolderId() == AFolder && !frame->ListLoaderRunning() && !frame->ListLoadScheduled()
            && frame->Messages().size() == ACount;
    }
    static void Select(TVelmoraMainForm& AForm, const std::string& ASubject)
    {
        const int32_t row = Row(AForm, ASubject);
        ASSERT_GE(row, 0) << ASubject;
        AForm.MailFrame()->MessageList()->SetSelectedIndex(row);
    }
    // The run the command asked for has ended.
    static bool Idle(TVelmoraMainForm& AForm)
    {
        return !AForm.FMailOperationBusy && !AForm.FSendReceiveRuns->RunThreadHeld() && AForm.FMailMutationWorker->PendingCount() == 0;
    }

    std::unique_ptr<Peers::TDovecotPeer> FImap;
};

TSendReceiveHooks QuietHooks()
{
    TSendReceiveHooks hooks;
    hooks.ShuttingDown = [] { return false; };
    hooks.Cancelled = [] { return false; };
    hooks.Progress = [](const std::string&, int32_t, int32_t) {};
    hooks.Refresh = [](const Core::TEntityId&, const Core::TEntityId&, Core::TVelmoraSyncPhase, int32_t) {};
    hooks.Publish = [](ISendReceiveContext*) {};
    return hooks;
}

}

TEST_F(MailCommandsDovecot, DeleteDragFlagAndReadReachTheServerAndTheListFollows)
{
    const Core::TEntityId account = ImapAccount();
    TSendReceiveStart full;
    full.FullMailDue = true;
    TSendReceiveSummary summary;
    ASSERT_TRUE(RunSendReceive([] { return OpenProfileSendReceiveContext(DatabaseFile()); }, full, QuietHooks(), summary));
    ASSERT_EQ(summary.Errors, 0) << summary.ErrorText;
    const Core::TEntityId inbox = Folder(account, Domain::mfkInbox);
    const Core::TEntityId trash = Folder(account, Domain::mfkDeleted);
    Domain::TMailFolder projects;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(account))
        if (folder.DisplayName == "Projekte")
            projects = folder;
    ASSERT_FALSE(projects.Id.empty());

    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        // Only the commands start runs here.
        form.SyncTimer->stop();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.MailFrame()->SelectFolder(account, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 4); }));
        TMainCommandPresenter& commands = form.MainRibbon()->Presenter();

        // The Delete key: the row goes at once, the message into Deleted Items on the server.
        Select(form, "Angebot");
        form.MailFrame()->MessageList()->setFocus();
        QTest::keyClick(form.MailFrame()->MessageList(), Qt::Key_Delete);
        EXPECT_EQ(Row(form, "Angebot"), -1);
        EXPECT_EQ(form.StatusText(), QString::fromUtf8("Nachricht wird in den Papierkorb verschoben …"));
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && OnServer("Trash", "Angebot"); })) << Server("Trash");
        EXPECT_FALSE(OnServer("INBOX", "Angebot")) << Server("INBOX");
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 3); }));

        // Dragged onto "Projekte": the frame's move request.
        Select(form, "Rechnung");
        form.MailFrame()->OnMessagesMoveRequest(form.MailFrame()->GetSelectedMessageSummaries(), projects);
        EXPECT_EQ(Row(form, "Rechnung"), -1);
        EXPECT_EQ(form.StatusText().toStdString(),
            LocalizedFormat("mailMove.queuedOne", "Nachricht wird nach „%s“ verschoben …", { std::string("Projekte") }));
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && OnServer("Projekte", "Rechnung"); })) << Server("Projekte");
        EXPECT_FALSE(OnServer("INBOX", "Rechnung"));
        // Dropped onto its own folder: nothing is queued and nothing said.
        Select(form, "Termin");
        const QString before = form.StatusText();
        Domain::TMailFolder inboxFolder;
        ASSERT_TRUE(form.MailFrame()->TryGetSelectedFolder(inboxFolder));
        form.MailFrame()->OnMessagesMoveRequest(form.MailFrame()->GetSelectedMessageSummaries(), inboxFolder);
        EXPECT_EQ(form.StatusText(), before);
        EXPECT_GE(Row(form, "Termin"), 0);

        // Flag and read mark from the ribbon; the counts follow the read mark.
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 2); }));
        Select(form, "Termin");
        ASSERT_TRUE(commands.ButtonEnabled("FlagButton"));
        commands.ButtonClicked("FlagButton");
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && Server("INBOX").find("\\Flagged\nhdr.subject: Termin") != std::string::npos; }))
            << Server("INBOX");
        int32_t total = 0, unread = 0;
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->GetMessageCounts(total, unread) && total == 2 && unread == 2; }))
            << total << " " << unread;
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 2); }));
        Select(form, "Urlaub");
        commands.ButtonClicked("MarkReadButton");
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && Server("INBOX").find("\\Seen\nhdr.subject: Urlaub") != std::string::npos; }))
            << Server("INBOX");
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->GetMessageCounts(total, unread) && unread == 1; })) << unread;

        // In Deleted Items the Delete button deletes for good.
        form.MailFrame()->SelectFolder(account, trash);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, trash, 1); }));
        Select(form, "Angebot");
        ASSERT_TRUE(commands.ButtonEnabled("DeleteButton"));
        commands.ButtonClicked("DeleteButton");
        EXPECT_EQ(form.StatusText(), QString::fromUtf8("Nachricht wird endgültig gelöscht …"));
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && !OnServer("Trash", "Angebot"); })) << Server("Trash");
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, trash, 0); }));
        // Nothing selected: the Delete button is off and its key passes on.
        EXPECT_FALSE(commands.ButtonEnabled("DeleteButton"));
        uint16_t key = 46;
        char16_t character = 0;
        EXPECT_FALSE(form.FormKeyDown(key, character, 0));
        EXPECT_EQ(key, 46);
        form.FShutdownReadyToClose = true;
    }
    FinalizeLocalization();
}

// The account wizard's Save starts the new account's first run at once: with the
// synchronisation timer stopped and no F9, the new inbox shows the server's messages, the
// folder tree the server's folder.
TEST_F(MailCommandsDovecot, ANewAccountFillsRightAfterTheWizardsSave)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Neu";
    account.EmailAddress = "neu@example.test";
    account.Provider = "imap";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    settings.IncomingHost = "localhost";
    settings.IncomingPort = FImap->ImapsPort();
    settings.IncomingSecurity = "tls";
    settings.IncomingUser = Peers::TDovecotPeer::User;
    settings.OutgoingHost = "localhost";
    settings.OutgoingPort = 25;
    settings.OutgoingSecurity = "starttls";
    settings.SyncDays = 0;
    settings.SyncLimit = 250;
    settings.CredentialKey = "velmora-wizard-" + account.Id;
    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.FInitialSyncPending = false;
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1 && Idle(form); }));
        form.AccountSetupTimer->stop();
        // The wizard as the user finishes it: the account saved, the dialog closed with OK.
        form.FOpenModal = [&](QDialog*) {
            try {
                form.FContext->FAccountService->Save(account, settings, Peers::TDovecotPeer::Password);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            return static_cast<int>(AccountDialogOk);
        };
        form.MainRibbon()->Presenter().Run("AccountSettingsButtonClick");
        Domain::TMailFolder inboxFolder;
        ASSERT_TRUE(form.FContext->FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkInbox, inboxFolder));
        const Core::TEntityId inbox = inboxFolder.Id;
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && !form.FContext->FMailRepository->GetMessageSummaries(inbox, "").empty(); }));
        EXPECT_EQ(form.FContext->FMailRepository->GetMessageSummaries(inbox, "").size(), 4u);
        form.MailFrame()->SelectFolder(account.Id, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 4); }));
        bool projects = false;
        for (const Domain::TMailFolder& folder : form.FContext->FMailRepository->GetFolders(account.Id))
            projects = projects || folder.DisplayName == "Projekte";
        EXPECT_TRUE(projects);
        form.FShutdownReadyToClose = true;
    }
    DestroyApplicationDialogs();
    FinalizeLocalization();
}

// Opening the inbox shows its messages and marks none read, on the server neither; the
// message the user selects is read there after the next run.
TEST_F(MailCommandsDovecot, OpeningTheInboxMarksNothingReadOnTheServer)
{
    const Core::TEntityId account = ImapAccount();
    TSendReceiveStart full;
    full.FullMailDue = true;
    TSendReceiveSummary summary;
    ASSERT_TRUE(RunSendReceive([] { return OpenProfileSendReceiveContext(DatabaseFile()); }, full, QuietHooks(), summary));
    // (The suite's earlier accounts name servers that are gone: their errors do not count.)
    const Core::TEntityId inbox = Folder(account, Domain::mfkInbox);
    ASSERT_EQ(FContext->FMailRepository->GetMessageSummaries(inbox, "").size(), 4u) << summary.ErrorText;
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        // A shown message is read at once: whatever the window shows on its own is read.
        form.MailFrame()->ConfigureReadBehavior(true, 0, false);
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.MailFrame()->SelectFolder(account, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 4); }));
        EXPECT_FALSE(form.MailFrame()->HasSelectedMessage());
        // A run of the profile takes what the window wrote to the store to the server.
        const auto run = [&] {
            ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && form.MailFrame()->ShutdownReady(); }));
            TSendReceiveSummary again;
            ASSERT_TRUE(RunSendReceive([] { return OpenProfileSendReceiveContext(DatabaseFile()); }, full, QuietHooks(), again));
        };
        run();
        EXPECT_EQ(Server("INBOX").find("\\Seen"), std::string::npos) << Server("INBOX");
        for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessageSummaries(inbox, ""))
            EXPECT_FALSE(message.IsRead) << message.Subject;

        Select(form, "Termin");
        ASSERT_TRUE(ProcessUntil([&] {
            Domain::TMailMessage stored;
            return FContext->FMailRepository->TryGetMessage(form.MailFrame()->Messages()[static_cast<size_t>(Row(form, "Termin"))].Id, stored)
                && stored.IsRead;
        }));
        run();
        const std::string server = Server("INBOX");
        EXPECT_NE(server.find("\\Seen\nhdr.subject: Termin"), std::string::npos) << server;
        EXPECT_EQ(server.find("\\Seen"), server.find("\\Seen\nhdr.subject: Termin")) << server;
        form.FShutdownReadyToClose = true;
    }
    FinalizeLocalization();
}
