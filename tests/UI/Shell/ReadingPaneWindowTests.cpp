// The main window over an IMAP account against a Dovecot of the test's own: the account
// is synchronised into a fresh encrypted profile (keys in a private gnome-keyring), the
// window opens on its inbox, the newsletter is selected, and the reading pane shows it
// with its remote image blocked behind the bar. The window is written to
// build/screenshots/main-window-reading-pane.png for a person to look at.

#include "ProgramRun.h"

#include "../../Infrastructure/Imap/DovecotPeer.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "../Mail/MailFrameTestSupport.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Net/Tls.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"

#include <QtGui/QImage>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

// The newsletter's image lives on AImageHost ("127.0.0.1:port").
std::string Newsletter(const std::string& AImageHost)
{
    // The header names are encoded words, so the labels checked later also prove their decoding:
    // "G=C3=A4rtnerei" must arrive as "Gärtnerei". The host is inserted inside the src attribute,
    // which makes the listener's port part of the expected image address.
    return std::string("From: =?utf-8?q?G=C3=A4rtnerei_S=C3=BC=C3=9Fholz?= <news@gaertnerei.example>\r\n"
        "To: Test User <testuser@example.test>\r\n"
        "Subject: =?utf-8?q?Neuheiten_im_Dezember?=\r\n"
        "Date: Mon, 14 Dec 2026 09:45:00 +0100\r\n"
        "Message-ID: <newsletter-1@gaertnerei.example>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\n"
        "\r\n"
        "<html><body><h2>Winterkollektion</h2>\r\n"
        "<p>Christrosen und Amaryllis sind eingetroffen.</p>\r\n"
        "<img src=\"http://") + AImageHost + "/banner.png\" width=\"480\" height=\"120\">\r\n"
        "</body></html>\r\n";
}

// A loopback listener that only counts who connects: the image server of the newsletter.
class TImageLogger {
public:
    // The address starts with port 0, so the kernel picks a free one and getsockname reads it
    // back. If a step fails, FPort stays 0, which the test asserts against.
    TImageLogger()
    {
        // The socket does not block, which is what lets the accept loop in Hits end once no
        // connection is queued.
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(FSocket, 8) == 0 && ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            FPort = ntohs(address.sin_port);
    }
    ~TImageLogger()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    uint16_t Port() const { return FPort; }
    // Connections accepted so far.
    int Hits()
    {
        // The kernel completes connections into the listen queue on its own, so one made at an
        // earlier moment is still counted here. Each client is closed without an answer, and the
        // total carries over between calls.
        for (int client; (client = ::accept(FSocket, nullptr, nullptr)) >= 0;) {
            ::close(client);
            ++FHits;
        }
        return FHits;
    }

private:
    int FSocket = -1;
    uint16_t FPort = 0;
    int FHits = 0;
};
// The second message has no HTML and no image, so a blocked address in the pane can come from the
// newsletter alone.
const char* const KPlain = "From: Kim Schneider <kim@example.test>\r\n"
                           "To: testuser@example.test\r\n"
                           "Subject: Protokoll vom Dienstag\r\n"
                           "Date: Sun, 13 Dec 2026 18:10:00 +0100\r\n"
                           "Message-ID: <plain-1@example.test>\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n"
                           "\r\n"
                           "Hallo,\r\nanbei das Protokoll.\r\n";

// Folder and keyring session are shared by the suite because they are static; the environment is
// set and restored around each test.
class MainWindowReadingPane : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
        // The folder must exist before the session, which is given a path inside it.
        GFolder = MakeTempFolder("readpanewindow");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session ends before its folder is deleted, as it works on files below it.
        GSession.reset();
        fs::remove_all(GFolder);
    }
    void SetUp() override
    {
        FEnvironment.Set("VELMORA_DATA_DIR", GFolder + "/root");
        FEnvironment.Set("VELMORA_STARTUP_TRACE_FILE", GFolder + "/trace.log");
        // The runtime folder is the one under the session's "bus" folder, not one of the test's
        // own.
        FEnvironment.Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        for (const char* name : { "VELMORA_STARTUP_SMOKE", "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "VELMORA_STARTUP_READY_FILE" })
            FEnvironment.Set(name, std::nullopt);
    }
    void TearDown() override
    {
        // The test body points TLS at the CA folder of its Dovecot, so the setting is cleared
        // here; otherwise it would outlast the server.
        Infrastructure::SetTlsProgramFolder({});
        FEnvironment.Restore();
    }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    MailTesting::TEnvironment FEnvironment;
};

}

TEST_F(MainWindowReadingPane, AnImapAccountOpensWithItsNewsletterInTheReadingPaneAndItsRemoteImageBlocked)
{
    Infrastructure::Testing::TDovecotPeer dovecot;
    // A machine where the Dovecot peer reports a problem skips the test instead of failing it.
    if (!dovecot.Problem().empty())
        GTEST_SKIP() << dovecot.Problem();
    // The listener is created before the messages are stored, because the newsletter must carry
    // its real port.
    TImageLogger images;
    ASSERT_NE(images.Port(), 0);
    const std::string imageHost = "127.0.0.1:" + std::to_string(images.Port());
    std::string output;
    ASSERT_EQ(dovecot.SaveAll(Infrastructure::Testing::TDovecotPeer::User, "INBOX", { KPlain, Newsletter(imageHost) }, &output), 0)
        << output;
    Infrastructure::SetTlsProgramFolder(dovecot.CaFolder());
    Core::TEntityId accountId;
    {
        // The context lives in its own block so that it is destroyed before the main window is
        // created; the window then reads the synchronised data from the profile and not from this
        // object.
        Infrastructure::TVelmoraContext context(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpInteractive, nullptr);
        // The secret's name must equal settings.CredentialKey below, which is how the account
        // refers to its password.
        context.FCredentialVault->StoreSecret("imap-demo", Infrastructure::Testing::TDovecotPeer::Password);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Test User";
        account.EmailAddress = "testuser@example.test";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        // The connection goes to "localhost" over TLS, and the CA folder set above is what lets
        // the server's certificate be verified.
        settings.IncomingHost = "localhost";
        settings.IncomingPort = dovecot.ImapsPort();
        settings.IncomingSecurity = "tls";
        settings.IncomingUser = Infrastructure::Testing::TDovecotPeer::User;
        settings.CredentialKey = "imap-demo";
        settings.SyncDays = 0;
        context.FAccountRepository->SaveAccount(account, settings);
        // The account is saved and given its standard folders before the synchronisation, which is
        // started with nothing but the account's id.
        context.FAccountRepository->EnsureStandardFolders(account.Id);
        context.FMailSynchronizer->SynchronizeAccount(account.Id);
        accountId = account.Id;
    }

    // The dialogs are created before the window and destroyed after the block that holds it, so
    // they exist for the window's whole life.
    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        form.FormCreate();
        form.resize(1280, 800);
        form.show();
        TVelmoraFrame* frame = form.MailFrame();
        ASSERT_NE(frame, nullptr);
        TReadingPaneController& pane = frame->ReadingPaneController();
        // Events are processed until both messages are listed and the frame reports no work that
        // holds up a shutdown; the checks below would otherwise race with loading.
        ASSERT_TRUE(MailTesting::ProcessUntil([&] { return frame->Messages().size() == 2 && frame->ShutdownReady(); }))
            << frame->Messages().size();
        // The inbox opens with no message chosen: the pane shows none.
        EXPECT_FALSE(frame->HasSelectedMessage());
        EXPECT_FALSE(Core::IsEntityId(pane.DisplayedPreviewId()));
        EXPECT_EQ(frame->AccountId(), accountId);
        // The count stays 0 if no folder matches the frame's current one, so the check below also
        // fails when the inbox is missing from the tree.
        int32_t unread = 0;
        for (const auto& group : frame->FolderTree()->Model().FolderGroups())
            for (const Domain::TMailFolder& folder : group)
                if (folder.Id == frame->FolderId())
                    unread = folder.UnreadCount;
        EXPECT_GE(unread, 1);

        // The newsletter, rendered from the store on the render worker.
        const auto& rows = frame->MessageList()->Model().Messages();
        // The row is found by its subject, so the test does not depend on the sort order. With no
        // match the index stays -1 and the assertion stops before it is used.
        int32_t newsletter = -1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Subject == "Neuheiten im Dezember")
                newsletter = static_cast<int32_t>(i);
        ASSERT_GE(newsletter, 0);
        // The id is copied, as the wait below processes events during which the list's rows may
        // change.
        const Core::TEntityId id = rows[newsletter].Id;
        frame->MessageList()->SetSelectedIndex(newsletter);
        // The displayed id changes once the pane shows the chosen message; waiting for it keeps
        // the label checks from reading the earlier, empty state.
        ASSERT_TRUE(MailTesting::ProcessUntil([&] { return pane.DisplayedPreviewId() == id && frame->ShutdownReady(); }));
        TVelmoraReadingPane* view = frame->ReadingPaneView();
        EXPECT_EQ(view->SubjectLabel()->text(), QStringLiteral("Neuheiten im Dezember"));
        EXPECT_EQ(view->SenderLabel()->text(), QString::fromUtf8("Gärtnerei Süßholz <news@gaertnerei.example>"));
        EXPECT_TRUE(pane.RemoteImagesBlocked());
        EXPECT_TRUE(view->RemoteImagesPanel()->isVisible());
        EXPECT_EQ(view->RemoteImagesPanel()->height(), 22);
        // The address is still known to the pane although it was not loaded, and it must match
        // down to the port.
        EXPECT_EQ(pane.DisplayedRemoteImageUrls(), std::vector<std::string> { "http://" + imageHost + "/banner.png" });
        // Nothing was fetched without consent.
        EXPECT_EQ(images.Hits(), 0);
        EXPECT_FALSE(view->EmptyMessageLabel()->isVisible());

        const fs::path shots = fs::path(VELMORA_BIN_DIR).parent_path() / "screenshots";
        fs::create_directories(shots);
        // Grabbing renders the widget into an image, which works on the offscreen platform as
        // well.
        const QImage image = form.grab().toImage();
        ASSERT_TRUE(image.save(QString::fromStdString((shots / "main-window-reading-pane.png").string())));
        // The inbox's unread count follows its name with a gap, as painted in the window.
        {
            TVelmoraFolderTree* tree = frame->FolderTree();
            const QImage treeImage = tree->grab().toImage();
            int32_t inbox = -1;
            // The search takes the first row that shows the inbox name, has unread messages and is
            // not selected, and stops there because inbox is then no longer negative.
            for (int32_t r = 0; r < static_cast<int32_t>(tree->Model().Rows().size()) && inbox < 0; ++r)
                if (tree->RowText(r) == ShownFolderName(Domain::mfkInbox, "Posteingang") && tree->RowUnreadCount(r) > 0 && !tree->Model().IsRowSelected(r))
                    inbox = r;
            ASSERT_GE(inbox, 0);
            const QRect row = tree->RowRect(inbox).toRect();
            // One entry for each pixel column, from the left edge of the folder's text to near the
            // row's right end: true if some pixel in it is darker than grey 160.
            std::vector<bool> ink;
            for (int x = static_cast<int>(TVelmoraFolderTree::FolderTextLeft(tree->Model().Rows()[static_cast<size_t>(inbox)].Level));
                 x < row.right(); ++x) {
                bool any = false;
                for (int y = row.top(); y <= row.bottom() && !any; ++y)
                    any = qGray(treeImage.pixel(x, y)) < 160;
                ink.push_back(any);
            }
            // Letters of a word stand at most two columns apart; the count is 5 units on.
            int widest = 0;
            int run = 0;
            bool started = false;
            for (bool column : ink) {
                // A gap is counted only when ink follows it, so the blank space after the last
                // digit is ignored; started does the same for the space before the first letter.
                if (column) {
                    if (started)
                        widest = std::max(widest, run);
                    started = true;
                    run = 0;
                } else {
                    ++run;
                }
            }
            EXPECT_GE(widest, 4) << "the count touches the name";
        }
        // Closing starts a shutdown that finishes through events, so the form must report that it
        // is ready before the block destroys it.
        form.close();
        ASSERT_TRUE(MailTesting::ProcessUntil([&] { return form.FShutdownReadyToClose; }));
    }
    DestroyApplicationDialogs();
}

}
