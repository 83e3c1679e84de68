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

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A folder whose mailbox the server refuses to make ("~" cannot begin a mailbox name of
// Dovecot's file system layout): the junk command queues the move, the worker asks the
// server, and the refusal leaves the message where it was and says why.
TEST_F(MailCommandsDovecot, AMoveIntoAFolderTheServerRefusesToMakeMovesNothing)
{
    const Core::TEntityId account = ImapAccount();
    TSendReceiveStart full;
    full.FullMailDue = true;
    TSendReceiveSummary summary;
    ASSERT_TRUE(RunSendReceive([] { return OpenProfileSendReceiveContext(DatabaseFile()); }, full, QuietHooks(), summary));
    const Core::TEntityId inbox = Folder(account, Domain::mfkInbox);
    Domain::TMailFolder junk;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, Domain::mfkJunk, junk));
    ASSERT_EQ(junk.ServerId, "");
    junk.DisplayName = "~Junk";
    FContext->FMailRepository->SaveFolder(junk);
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FSendReceiveAll = [] {};
        form.FormCreate();
        form.FInitialSyncPending = false;
        form.SyncTimer->stop();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.MailFrame()->SelectFolder(account, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 4); }));
        Select(form, "Termin");
        form.MainRibbon()->Presenter().ButtonClicked("JunkButton");
        const std::string refused = LocalizedFormat("mail.status.targetRefused",
            "Der Ordner „%s“ konnte auf dem Server nicht angelegt werden (%s); die Nachricht wurde nicht verschoben.",
            { std::string("~Junk"), std::string("Der IMAP-Server hat das Erstellen des Ordners abgelehnt.") });
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && form.StatusText().toStdString() == refused; }))
            << form.StatusText().toStdString();
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 4); }));
        EXPECT_GE(Row(form, "Termin"), 0);
        EXPECT_TRUE(OnServer("INBOX", "Termin"));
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

namespace {

// An IMAP server that cannot be reached in time: it takes connections on 127.0.0.1 and
// answers nothing, as a host behind a filter that lets the handshake through. Until
// Release it holds every connection and notes whether a client gave up on one (closed it);
// afterwards it closes each connection at once.
class TSilentServer {
public:
    TSilentServer()
    {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(FListener, 8) != 0
            || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TSilentServer()
    {
        FStop = true;
        if (FThread.joinable())
            FThread.join();
        for (int held : FHeld)
            ::close(held);
        ::close(FListener);
    }
    uint16_t Port() const { return FPort; }
    int Accepted() const { return FAccepted.load(); }
    bool ClientGaveUp() const { return FGaveUp.load(); }
    void Release() { FReleased = true; }

private:
    void Serve()
    {
        while (!FStop) {
            std::vector<pollfd> watched { { FListener, POLLIN, 0 } };
            for (int held : FHeld)
                watched.push_back({ held, POLLIN, 0 });
            // The poll's time-out only lets the loop see the stop and release flags.
            if (::poll(watched.data(), watched.size(), 20) < 0)
                return;
            if (FReleased) {
                for (int held : FHeld)
                    ::close(held);
                FHeld.clear();
            }
            if (watched[0].revents & POLLIN) {
                const int client = ::accept(FListener, nullptr, nullptr);
                if (client >= 0) {
                    ++FAccepted;
                    if (FReleased)
                        ::close(client);
                    else
                        FHeld.push_back(client);
                }
            }
            for (size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents & (POLLIN | POLLHUP)) {
                    char byte = 0;
                    if (::recv(watched[i].fd, &byte, 1, MSG_DONTWAIT) == 0) {
                        FGaveUp = true;
                        ::close(watched[i].fd);
                        std::erase(FHeld, watched[i].fd);
                    }
                }
        }
    }

    int FListener = -1;
    uint16_t FPort = 0;
    std::thread FThread;
    std::vector<int> FHeld;
    std::atomic<bool> FStop { false };
    std::atomic<bool> FReleased { false };
    std::atomic<int> FAccepted { 0 };
    std::atomic<bool> FGaveUp { false };
};

// The window helpers of the Dovecot cases, without Dovecot.
class MailCommandsUnreachable : public MailCommandsDovecot {
protected:
    void SetUp() override { TShellStoreTest::SetUp(); }
};

}

// Archiving into a folder the server does not have yet, with a server that does not
// answer: the mailbox is asked for on the mutation worker, not on the window's thread. The
// click returns at once with the row gone and the move queued, the window goes on while
// the worker's connection waits, and once the server is given up the message is filed
// locally, its move queued for the next run (which makes the mailbox).
TEST_F(MailCommandsUnreachable, ArchivingIntoAFolderTheServerLacksLeavesTheWindowFree)
{
    TSilentServer server;
    ASSERT_NE(server.Port(), 0);
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Stumm";
    account.EmailAddress = "stumm@example.test";
    account.Provider = "imap";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    settings.IncomingHost = "127.0.0.1";
    settings.IncomingPort = server.Port();
    settings.IncomingSecurity = "none";
    settings.IncomingUser = "stumm";
    settings.CredentialKey = "velmora-silent-" + account.Id;
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        init.FAccountRepository->SaveAccount(account, settings);
        init.FAccountRepository->EnsureStandardFolders(account.Id);
        init.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    const Core::TEntityId inbox = Folder(account.Id, Domain::mfkInbox);
    const Core::TEntityId archive = Folder(account.Id, Domain::mfkArchive);
    Domain::TMailMessage message = Message(inbox, Domain::mssNone, account.Id);
    message.ServerId = "7";
    message.Subject = "Ablegen";
    FContext->FMailRepository->SaveMessage(message);
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        // Only the command talks to the server here.
        form.FSendReceiveAll = [] {};
        form.FormCreate();
        form.FInitialSyncPending = false;
        form.SyncTimer->stop();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.AccountSetupTimer->stop();
        form.FWorkOffline = false;
        form.MailFrame()->SelectFolder(account.Id, inbox);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(form, inbox, 1); }));
        Select(form, "Ablegen");
        form.MainRibbon()->Presenter().ButtonClicked("ArchiveButton");
        // Back from the click: no client has given up on the server yet, the row is gone.
        EXPECT_FALSE(server.ClientGaveUp());
        EXPECT_EQ(Row(form, "Ablegen"), -1);
        // The worker's connection waits on the server while the window's loop runs.
        ASSERT_TRUE(ProcessUntil([&] { return server.Accepted() >= 1; }));
        EXPECT_FALSE(server.ClientGaveUp());
        EXPECT_NE(Stored(message.Id).FolderId, archive);
        server.Release();
        ASSERT_TRUE(ProcessUntil([&] { return Idle(form) && Stored(message.Id).FolderId == archive; }));
        bool queued = false;
        for (const Domain::TMailOperation& operation : FContext->FMailRepository->GetPendingOperations(account.Id))
            queued = queued || (operation.MessageId == message.Id && operation.Kind == Domain::mokMove);
        EXPECT_TRUE(queued);
        form.FShutdownReadyToClose = true;
    }
    FContext->FAccountRepository->DeleteAccount(account.Id);
    FinalizeLocalization();
}
