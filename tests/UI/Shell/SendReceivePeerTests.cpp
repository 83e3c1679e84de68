// Runs against real servers: a message with an attachment goes from the main window's
// submission worker (queued) through the send-all run it starts to aiosmtpd; the phases of
// send-and-receive runs show in Dovecot's log in their order.

#include "ShellStoreFixture.h"

#include "../../Infrastructure/Imap/DovecotPeer.h"
#include "../../Infrastructure/Net/TestPeers.h"
#include "Application/Accounts/AccountService.h"
#include "Infrastructure/Http/SupportTickets.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Help/FeedbackDialog.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

class SendReceivePeer : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        if (RunProgram("/usr/bin/python3", "import aiosmtpd") != 0)
            GTEST_SKIP() << "aiosmtpd is not installed (package python3-aiosmtpd)";
        FPeerFolder = std::make_unique<Peers::TTempFolder>();
        FPki = std::make_unique<Peers::TTestPki>(FPeerFolder->Path());
        Peers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const Peers::TTestIdentity server = FPki->Issue("smtp", request);
        Peers::WriteFile(FPeerFolder->File("cacert.pem"), Peers::ReadFile(FPki->CaFile()));
        Infrastructure::SetTlsProgramFolder(FPeerFolder->Path());
        FOutDir = FPeerFolder->File("out");
        fs::create_directories(FOutDir);
        FPort = Peers::FreeLoopbackPort();
        FSink = std::make_unique<Peers::TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/smtp_sink.py",
                std::to_string(FPort), "starttls", FOutDir, server.CertFile, server.KeyFile },
            FPeerFolder->File("sink.log"));
        ASSERT_TRUE(FSink->WaitForPort(FPort)) << Peers::ReadFile(FPeerFolder->File("sink.log"));
    }
    void TearDown() override
    {
        FSink.reset();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // A plain message from Ines in the account's outbox, stored as the compose window
    // hands it to the submission worker.
    TMailSubmissionRequest Submission(const Core::TEntityId& AAccount, const Core::TEntityId& AOutbox, const std::string& ASubject,
        const std::string& ATo, const std::string& ABody)
    {
        TMailSubmissionRequest request;
        request.Message = Message(AOutbox, Domain::mssPreparing, AAccount);
        request.Message.Subject = ASubject;
        request.Message.FromAddress = "ines@example.test";
        request.Message.ToAddresses = ATo;
        request.Message.BodyText = ABody;
        FContext->FMailRepository->SaveMessage(request.Message);
        return request;
    }
    static int RunProgram(const std::string& AProgram, const std::string& AScript)
    {
        return Peers::RunProgram({ AProgram, "-c", AScript });
    }

    std::unique_ptr<Peers::TTempFolder> FPeerFolder;
    std::unique_ptr<Peers::TTestPki> FPki;
    std::unique_ptr<Peers::TPeerProcess> FSink;
    std::string FOutDir;
    uint16_t FPort = 0;
};

}

TEST_F(SendReceivePeer, AMailWithAnAttachmentGoesFromTheSubmissionThroughSendAllToTheServer)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-send-road-");
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    // Only the submission starts a run here.
    form.SyncTimer->stop();
    form.show();

    Domain::TMailFolder outbox;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, Domain::mfkOutbox, outbox));
    TMailSubmissionRequest request;
    request.Message = Message(outbox.Id, Domain::mssPreparing, account);
    request.Message.Subject = "Angebot mit Anlage";
    request.Message.FromAddress = "ines@example.test";
    request.Message.ToAddresses = "Max <max@example.test>";
    request.Message.BodyText = "Hallo Max, anbei das Angebot.";
    request.Message.InternetMessageId = "<send-road-" + request.Message.Id + "@example.test>";
    FContext->FMailRepository->SaveMessage(request.Message);
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = request.Message.Id;
    attachment.FileName = "Angebot.txt";
    attachment.LocalPath = GFolder + "/picked-" + attachment.Id + ".txt";
    Peers::WriteFile(attachment.LocalPath, "Angebotstext 4711");
    attachment.SizeBytes = 17;
    FContext->FMailRepository->SaveAttachment(attachment);
    request.Attachments.push_back(attachment);

    ASSERT_TRUE(form.FMailSubmissionWorker->Enqueue(request));
    // Queued, then the send-all run the window starts for it, then idle again.
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0001.eml") && !form.FMailOperationBusy; }));
    const std::string data = Peers::ReadFile(FOutDir + "/0001.eml");
    EXPECT_NE(data.find("Subject: Angebot mit Anlage"), std::string::npos);
    EXPECT_NE(data.find("Angebot.txt"), std::string::npos);
    const Domain::TMailMessage sent = Stored(request.Message.Id);
    EXPECT_EQ(sent.SendState, Domain::mssSent);
    EXPECT_NE(sent.FolderId, outbox.Id);
    EXPECT_EQ(form.StatusText().toStdString(),
        LocalizedFormat("sync.completed", "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert.", { 1, 0, 0 }));
    form.FShutdownReadyToClose = true;
}

// Sending with a server that takes the message and holds its reply: from the moment the
// data went the store holds the message as possibly sent (what a kill then leaves), the
// close in the middle keeps it so, and the next start sends nothing again.
TEST_F(SendReceivePeer, AMessageTakenWithoutTheFinalReplyIsNeitherLostNorSentTwiceUnasked)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-send-delay-");
    Domain::TMailFolder outbox;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, Domain::mfkOutbox, outbox));
    Domain::TMailMessage message;
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        const TMailSubmissionRequest request = Submission(account, outbox.Id, "Verzögerte Antwort", "delay@example.test", "Nur einmal, bitte.");
        message = request.Message;
        ASSERT_TRUE(form.FMailSubmissionWorker->Enqueue(request));
        ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/delay-started"); }));
        const Domain::TMailMessage atKill = Stored(message.Id);
        EXPECT_EQ(atKill.SendState, Domain::mssPossiblySent);
        EXPECT_EQ(atKill.LastError.rfind("Möglicherweise gesendet: ", 0), 0u) << atKill.LastError;
        form.FShutdownReadyToClose = true;
    }
    EXPECT_EQ(Stored(message.Id).SendState, Domain::mssPossiblySent);
    EXPECT_EQ(Stored(message.Id).FolderId, outbox.Id);

    // The next start: the outbox check finds nothing to send.
    TVelmoraMainForm next;
    next.FForceExit = [](int) {};
    next.FormCreate();
    next.SyncTimer->stop();
    next.show();
    ASSERT_TRUE(ProcessUntil([&] { return !next.FOutboxCheckJob && !next.FMailOperationBusy; }));
    EXPECT_FALSE(next.FOutboxSendPending);
    EXPECT_EQ(Stored(message.Id).SendState, Domain::mssPossiblySent);
    EXPECT_FALSE(fs::exists(FOutDir + "/0002.eml"));
    EXPECT_TRUE(fs::exists(FOutDir + "/0001.eml"));
    next.FShutdownReadyToClose = true;
}

// The server takes the message and holds its 250; meanwhile the user clicks another folder
// in the tree. The click asks for that folder's run, but the send goes on to the server's
// answer: the message is sent and filed once, never "possibly sent".
TEST_F(SendReceivePeer, AFolderClickedWhileTheServerHoldsItsConfirmationLeavesTheSendToItsEnd)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-send-hold-");
    Domain::TMailFolder outbox, drafts;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, Domain::mfkOutbox, outbox));
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, Domain::mfkDrafts, drafts));
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    const TMailSubmissionRequest request = Submission(account, outbox.Id, "Bestätigung lässt warten", "hold@example.test", "Genau einmal.");
    ASSERT_TRUE(form.FMailSubmissionWorker->Enqueue(request));
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/hold-started"); }));

    // The Drafts row of the folder tree, clicked as the user does.
    TVelmoraFolderTree* tree = form.MailFrame()->FolderTree();
    int32_t draftsRow = -1;
    const auto& rows = tree->Model().Rows();
    const auto& groups = tree->Model().FolderGroups();
    for (int32_t r = 0; r < static_cast<int32_t>(rows.size()) && draftsRow < 0; ++r) {
        const TVelmoraFolderTreeRow& row = rows[static_cast<size_t>(r)];
        if (row.Kind == ftrkFolder && !row.IsFavorite && row.AccountIndex >= 0 && row.FolderIndex >= 0
            && groups[static_cast<size_t>(row.AccountIndex)][static_cast<size_t>(row.FolderIndex)].Id == drafts.Id)
            draftsRow = r;
    }
    ASSERT_GE(draftsRow, 0);
    QTest::mouseClick(tree, Qt::LeftButton, {}, tree->RowRect(draftsRow).center().toPoint());
    ASSERT_EQ(form.MailFrame()->FolderId(), drafts.Id);
    // Whatever the click started against the run has had its effect before the server answers.
    ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->CancellationRunning(); }));
    Peers::WriteFile(FOutDir + "/hold-release", "");
    ASSERT_TRUE(ProcessUntil([&] { return !form.FMailOperationBusy && !form.FSendReceiveRuns->FFolderSyncPending; }));
    const Domain::TMailMessage sent = Stored(request.Message.Id);
    EXPECT_EQ(sent.SendState, Domain::mssSent) << sent.LastError;
    EXPECT_NE(sent.FolderId, outbox.Id);
    EXPECT_TRUE(FContext->FMailRepository->GetMessages(outbox.Id, "").empty());
    EXPECT_TRUE(fs::exists(FOutDir + "/0001.eml"));
    EXPECT_FALSE(fs::exists(FOutDir + "/0002.eml"));
    form.FShutdownReadyToClose = true;
}

namespace {

class SendReceiveDovecot : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FImap = std::make_unique<Peers::TDovecotPeer>();
        if (!FImap->Problem().empty())
            GTEST_SKIP() << FImap->Problem();
        FImap->AddUser("zweiter", "zweites-kennwort");
        Infrastructure::SetTlsProgramFolder(FImap->CaFolder());
    }
    void TearDown() override
    {
        ResumeOtherAccounts();
        Infrastructure::SetTlsProgramFolder({});
        FImap.reset();
        TShellStoreTest::TearDown();
    }
    // Accounts of earlier tests of the profile, whose servers are gone, take no part until
    // the test ends.
    void PauseAccountsBut(const Core::TEntityId& AAccountId)
    {
        for (Domain::TMailAccount other : FContext->FAccountService->GetAccounts()) {
            Domain::TMailAccountSettings settings;
            if (other.Id == AAccountId || !other.IsEnabled || !FContext->FAccountService->TryGetSettings(other.Id, settings))
                continue;
            FPaused.push_back({ other, settings });
            other.IsEnabled = false;
            FContext->FAccountRepository->SaveAccount(other, settings);
        }
    }
    void ResumeOtherAccounts()
    {
        if (FContext)
            for (const auto& [account, settings] : FPaused)
                FContext->FAccountRepository->SaveAccount(account, settings);
        FPaused.clear();
    }
    std::vector<std::pair<Domain::TMailAccount, Domain::TMailAccountSettings>> FPaused;
    Core::TEntityId ImapAccount(const std::string& AUser, const std::string& APassword)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = AUser;
        account.EmailAddress = AUser + "@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "localhost";
        settings.IncomingPort = FImap->ImapsPort();
        settings.IncomingSecurity = "tls";
        settings.IncomingUser = AUser;
        settings.SyncDays = 0;
        settings.CredentialKey = "velmora-phase-" + account.Id;
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, APassword);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        return account.Id;
    }
    // The users of dovecot's log lines "imap-login: Info: Login: user=<…>", in order, from line AFrom on.
    std::vector<std::string> Logins(size_t& AFrom)
    {
        std::vector<std::string> users;
        std::istringstream log(FImap->Log());
        std::string line;
        size_t number = 0;
        while (std::getline(log, line)) {
            if (number++ < AFrom)
                continue;
            const size_t at = line.find("Login: user=<");
            if (line.find("imap-login:") == std::string::npos || at == std::string::npos)
                continue;
            const size_t start = at + 13;
            users.push_back(line.substr(start, line.find('>', start) - start));
        }
        AFrom = number;
        return users;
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

// The phases of a run in the order the server sees them: every inbox first, the full
// passes last; then a run with a folder selected starts with that folder's account.
TEST_F(SendReceiveDovecot, ThePhaseOrderShowsInTheServersLog)
{
    const std::string first = Peers::TDovecotPeer::User;
    const Core::TEntityId one = ImapAccount(first, Peers::TDovecotPeer::Password);
    const Core::TEntityId two = ImapAccount("zweiter", "zweites-kennwort");
    std::string output;
    ASSERT_EQ(FImap->Doveadm({ "mailbox", "create", "-u", "zweiter", "Projekte" }, &output), 0) << output;
    ASSERT_EQ(FImap->Doveadm({ "save", "-u", "zweiter", "-m", "Projekte" }, &output,
                  "From: a@example.test\r\nTo: zweiter@example.test\r\nSubject: Plan\r\nMessage-ID: <plan@example.test>\r\n\r\nPlan\r\n"),
        0)
        << output;
    auto factory = [] { return OpenProfileSendReceiveContext(DatabaseFile()); };
    size_t from = 0;
    Logins(from);

    TSendReceiveStart full;
    full.FullMailDue = true;
    TSendReceiveSummary summary;
    ASSERT_TRUE(RunSendReceive(factory, full, QuietHooks(), summary));
    EXPECT_EQ(summary.Errors, 0) << summary.ErrorText;
    std::vector<std::string> logins = Logins(from);
    // Account order is the profile's; each phase signs in once per account.
    ASSERT_EQ(logins.size(), 4u) << FImap->Log();
    EXPECT_EQ(logins[0], logins[2]);
    EXPECT_EQ(logins[1], logins[3]);
    EXPECT_NE(logins[0], logins[1]);

    // "Projekte" of the second account is selected: its pass goes first.
    FContext.reset();
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    Domain::TMailFolder projects;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(two))
        if (folder.DisplayName == "Projekte")
            projects = folder;
    ASSERT_FALSE(projects.Id.empty());
    TSendReceiveStart selected;
    selected.PreferredAccountId = two;
    selected.PreferredFolderId = projects.Id;
    ASSERT_TRUE(RunSendReceive(factory, selected, QuietHooks(), summary));
    EXPECT_EQ(summary.Errors, 0) << summary.ErrorText;
    logins = Logins(from);
    EXPECT_EQ(logins, (std::vector<std::string> { "zweiter", first, "zweiter" })) << FImap->Log();
    (void)one;
}

// Without a support service (the default), the server refusing a changed password never
// opens the report form: the error shows in the window's notification, the window offers
// the account's settings, the dialog opens at that account's password field, and the run
// after the right password is clean.
TEST_F(SendReceiveDovecot, ARefusedSignInOffersThePasswordInsteadOfAReportForm)
{
    FImap->AddUser("wechsel", "altes-kennwort");
    const Core::TEntityId account = ImapAccount("wechsel", "altes-kennwort");
    PauseAccountsBut(account);
    // The password changes on the server.
    const std::string users = fs::path(FImap->CaFolder()).parent_path().string() + "/users";
    std::string table = Peers::ReadFile(users);
    const std::string before = "wechsel:{PLAIN}altes-kennwort";
    ASSERT_NE(table.find(before), std::string::npos);
    table.replace(table.find(before), before.size(), "wechsel:{PLAIN}das-neue-kennwort");
    Peers::WriteFile(users, table);
    SetProgramSupportTicketClient(Infrastructure::CreateSupportTicketClient({}));

    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.AccountSetupTimer->stop();
        form.show();
        // A report form would be modal: one that comes up is recorded and closed.
        int reportForms = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (TVelmoraFeedbackDialog* dialog = OpenFeedbackDialog()) {
                ++reportForms;
                dialog->reject();
            }
        });
        watch.start(20);
        std::vector<std::string> questions;
        bool answer = true;
        form.FPrompts->ConfirmHook = [&](const std::string& ATitle, const std::string& AQuestion) {
            questions.push_back(ATitle + "|" + AQuestion);
            return answer;
        };
        int dialogs = 0;
        std::string focused, status, editing;
        std::vector<std::string> notices;
        form.FOpenModal = [&](QDialog* AShown) {
            ++dialogs;
            auto* dialog = dynamic_cast<TVelAccountDialog*>(AShown);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return static_cast<int>(QDialog::Rejected);
            int result = 0;
            auto connection = QObject::connect(dialog, &QDialog::finished, [&](int AResult) { result = AResult; });
            // What the window told before the dialog came up.
            for (const TMailNotificationItem& item : form.NotificationStack()->Items())
                notices.push_back(item.Text);
            dialog->open();
            EXPECT_TRUE(ProcessUntil([&] { return dialog->focusWidget() != nullptr; }));
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : std::string();
            editing = dialog->Presenter()->EditingId();
            status = dialog->Presenter()->Controls().Status;
            // (The test's account has no outgoing server, which saving requires.)
            dialog->Presenter()->Fields().OutgoingHost = "localhost";
            dialog->Presenter()->Fields().Password = "das-neue-kennwort";
            dialog->Presenter()->SaveButtonClick();
            EXPECT_TRUE(ProcessUntil([&] { return result != 0; })) << dialog->Presenter()->Controls().Status;
            QObject::disconnect(connection);
            return result;
        };

        form.FSendReceiveRuns->SendReceiveAll(false);
        ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->Busy() && dialogs == 1; }))
            << form.StatusText().toStdString() << " / questions " << questions.size() << " / report forms " << reportForms;
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].rfind(LocalizedText("sync.signIn.title", "Anmeldung fehlgeschlagen") + "|", 0), 0u) << questions[0];
        EXPECT_NE(questions[0].find("wechsel"), std::string::npos) << questions[0];
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("Die IMAP-Anmeldung ist fehlgeschlagen"), std::string::npos) << notices[0];
        EXPECT_EQ(editing, account);
        EXPECT_EQ(focused, "PasswordEdit");
        EXPECT_EQ(status, LocalizedText("account.signIn.passwordHint",
                              "Der Server hat die Anmeldung abgelehnt. Bitte geben Sie das aktuelle Kennwort ein und speichern Sie."));

        // The next run signs in with the new password: no error, no question, no form.
        size_t from = 0;
        Logins(from);
        form.NotificationStack()->Clear();
        form.FSendReceiveRuns->FErrorReports = {};
        form.FSendReceiveRuns->SendReceiveAll(false);
        ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->Busy(); }));
        QCoreApplication::processEvents();
        const std::vector<std::string> logins = Logins(from);
        EXPECT_FALSE(logins.empty()) << FImap->Log();
        EXPECT_EQ(form.NotificationStack()->ActiveCount(), 0);
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(reportForms, 0);
        form.FShutdownReadyToClose = true;
    }
    DestroyApplicationDialogs();
    SetProgramSupportTicketClient(nullptr);
}

// Dovecot's namespace has no Archive: the window's move onto the local Archiv (the drop's
// road, which "Archivieren" shares) first gives the folder its mailbox on the server (on the
// mutation worker), and the next run leaves the message there and not in INBOX. A folder
// whose mailbox the server refuses takes nothing: the move is refused with the reason and
// the message stays.
TEST_F(SendReceiveDovecot, FilingIntoArchivCreatesItsMailboxAndARefusedOneMovesNothing)
{
    FImap->AddUser("ablage", "ablage-kennwort");
    const Core::TEntityId account = ImapAccount("ablage", "ablage-kennwort");
    PauseAccountsBut(account);
    std::string output;
    for (const char* subject : { "ablegen", "wegwerfen" })
        ASSERT_EQ(FImap->Doveadm({ "save", "-u", "ablage", "-m", "INBOX" }, &output,
                      std::string("From: a@example.test\r\nTo: ablage@example.test\r\nSubject: ") + subject + "\r\nMessage-ID: <" + subject
                          + "@example.test>\r\n\r\nText\r\n"),
            0)
            << output;
    auto fetch = [&](const std::string& AMailbox) {
        std::string listing;
        FImap->Doveadm({ "fetch", "-u", "ablage", "hdr.subject", "mailbox", AMailbox }, &listing);
        return listing;
    };

    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.AccountSetupTimer->stop();
    form.show();
    form.FSendReceiveRuns->SendReceiveAll(false);
    ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->Busy(); }));
    auto folderOf = [&](Domain::TMailFolderKind AKind) {
        Domain::TMailFolder folder;
        EXPECT_TRUE(FContext->FMailRepository->TryGetFolderByKind(account, AKind, folder));
        return folder;
    };
    auto inboxMessage = [&](const std::string& ASubject) {
        for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessages(folderOf(Domain::mfkInbox).Id, ""))
            if (message.Subject == ASubject)
                return message;
        return Domain::TMailMessage {};
    };
    const Domain::TMailMessage filed = inboxMessage("ablegen");
    ASSERT_FALSE(filed.Id.empty());
    const Domain::TMailFolder archive = folderOf(Domain::mfkArchive);
    ASSERT_EQ(archive.ServerId, "");

    // A whole run of its own: the move asks for a run of the preferred folders, which may
    // still be going when the case asks for the next one (that ask would then do nothing).
    auto runAgain = [&] {
        ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->Busy(); }));
        form.FSendReceiveRuns->SendReceiveAll(false);
        ASSERT_TRUE(form.FSendReceiveRuns->Busy());
        ASSERT_TRUE(ProcessUntil([&] { return !form.FSendReceiveRuns->Busy(); }));
    };
    form.FMailCommands->MailMessagesMoveRequested({ filed }, archive);
    ASSERT_TRUE(ProcessUntil([&] { return inboxMessage("ablegen").Id.empty() && form.FMailMutationWorker->PendingCount() == 0; }));
    EXPECT_EQ(folderOf(Domain::mfkArchive).ServerId, archive.DisplayName);
    runAgain();
    EXPECT_NE(fetch(archive.DisplayName).find("ablegen"), std::string::npos) << fetch(archive.DisplayName);
    EXPECT_EQ(fetch("INBOX").find("ablegen"), std::string::npos) << fetch("INBOX");
    // A later run keeps it so.
    runAgain();
    EXPECT_EQ(fetch("INBOX").find("ablegen"), std::string::npos) << fetch("INBOX");
    EXPECT_EQ(FContext->FMailRepository->GetMessages(folderOf(Domain::mfkArchive).Id, "").size(), 1u);

    // "~" cannot begin a mailbox name of Dovecot's layout: the server refuses the Junk folder.
    Domain::TMailFolder junk = folderOf(Domain::mfkJunk);
    junk.ServerId.clear();
    junk.DisplayName = "~Junk";
    FContext->FMailRepository->SaveFolder(junk);
    const Domain::TMailMessage kept = inboxMessage("wegwerfen");
    ASSERT_FALSE(kept.Id.empty());
    form.FMailCommands->MailMessagesMoveRequested({ kept }, junk);
    // The mutation worker asks the server, the window does not wait; the refusal is said
    // once the worker has it (the timer is stopped, so no run writes its own status).
    ASSERT_TRUE(ProcessUntil([&] {
        return form.FMailMutationWorker->PendingCount() == 0
            && form.StatusText().toStdString().find("konnte auf dem Server nicht angelegt werden") != std::string::npos;
    })) << form.StatusText().toStdString();
    EXPECT_EQ(inboxMessage("wegwerfen").Id, kept.Id);
    EXPECT_TRUE(FContext->FMailRepository->GetMessages(junk.Id, "").empty());
    EXPECT_EQ(folderOf(Domain::mfkJunk).ServerId, "");
    EXPECT_NE(fetch("INBOX").find("wegwerfen"), std::string::npos);
    form.FShutdownReadyToClose = true;
}

namespace {

// The README's road to a first look at the program: scripts/local-imap-account.sh starts
// its Dovecot and adds the account through velaccount, then the program's own
// send-and-receive runs over that profile with nothing of the test's trust set up.
class ReadmeLocalAccount : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "the script starts Dovecot, which needs root";
        if (!Peers::ProgramExists("dovecot") || !Peers::ProgramExists("doveadm"))
            GTEST_SKIP() << "dovecot is not installed (package dovecot-imapd)";
        FDemo = std::make_unique<Peers::TTempFolder>();
        // Dovecot's mail processes run as nobody and pass through this folder.
        fs::permissions(FDemo->Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
        Set("VELMORA_IMAP_DEMO_DIR", FDemo->Path() + "/server");
        Set("VELMORA_IMAP_DEMO_PORT", std::to_string(Peers::FreeLoopbackPort()));
        Set("VELMORA_IMAP_DEMO_TLS_PORT", std::to_string(Peers::FreeLoopbackPort()));
        Set("VELMORA_ACCOUNT_TOOL", std::string(VELMORA_BIN_DIR) + "/velaccount");
        // Nothing beside the test program may vouch for the server.
        Infrastructure::SetTlsProgramFolder(FDemo->Path());
    }
    void TearDown() override
    {
        if (FDemo) {
            Peers::RunProgram({ "bash", Script(), "stop" });
            Infrastructure::SetTlsProgramFolder({});
        }
        for (const char* name : { "VELMORA_IMAP_DEMO_DIR", "VELMORA_IMAP_DEMO_PORT", "VELMORA_IMAP_DEMO_TLS_PORT", "VELMORA_ACCOUNT_TOOL" })
            Set(name, std::nullopt);
        TShellStoreTest::TearDown();
    }
    static std::string Script() { return std::string(VELMORA_SOURCE_DIR) + "/scripts/local-imap-account.sh"; }
    std::unique_ptr<Peers::TTempFolder> FDemo;
};

}

TEST_F(ReadmeLocalAccount, TheScriptsAccountSyncsInTheProgram)
{
    std::string output;
    ASSERT_EQ(Peers::RunProgram({ "bash", Script() }, &output), 0) << output;
    // New mail after the script: only the program's own run can bring it.
    const std::string config = FDemo->Path() + "/server/dovecot.conf";
    ASSERT_EQ(Peers::RunProgram({ "doveadm", "-c", config, "save", "-u", "demo", "-m", "INBOX" }, &output,
                  "From: a@example.test\r\nTo: demo@localhost\r\nSubject: Nachzuegler\r\nMessage-ID: <late@example.test>\r\n\r\nSpaet\r\n"),
        0)
        << output;

    FContext.reset();
    auto factory = [] { return OpenProfileSendReceiveContext(DatabaseFile()); };
    TSendReceiveStart start;
    start.FullMailDue = true;
    TSendReceiveSummary summary;
    ASSERT_TRUE(RunSendReceive(factory, start, QuietHooks(), summary));
    EXPECT_EQ(summary.Errors, 0) << summary.ErrorText;

    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    Core::TEntityId demo;
    for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts())
        if (account.EmailAddress == "demo@localhost")
            demo = account.Id;
    ASSERT_FALSE(demo.empty());
    std::vector<std::string> subjects;
    for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessageSummaries(Folder(demo, Domain::mfkInbox), ""))
        subjects.push_back(message.Subject);
    EXPECT_EQ(subjects.size(), 4u);
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Nachzuegler"), subjects.end());
    // The server's anchor is the host's alone.
    EXPECT_EQ(Infrastructure::CreateTlsIoHandler("localhost")->HostTrust(), Infrastructure::HostTrustFile("localhost"));
    EXPECT_EQ(Infrastructure::CreateTlsIoHandler("127.0.0.1")->HostTrust(), "");
}
