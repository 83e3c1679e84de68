// What the user does from the reading pane, in the main window over a real profile: the
// images menu (download once with the consent written after the load, trusting the
// sender or its domain, the failure bars), the hovered link in the status bar and the
// attachment strip's commands.

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <filesystem>
#include <sys/stat.h>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace PanePeers = Velmora::Infrastructure::Testing;

namespace {

// Runs the real main window over the store of the base fixture. A test first saves its messages
// and attachments, then calls Start, then Display for the message it works on.
class ReadingPaneActions : public TShellStoreTest {
protected:
    // The form goes first, while the shared dialogs, the localization and the base fixture's store
    // still exist. FForm may already be empty, because a test was skipped before Start or closed
    // the window itself.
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
    // Opens the window on the test's folder. FFolder and FCount must be final by now, since the
    // last wait compares the list with them. A failed ASSERT in here ends only this helper, not
    // the calling test.
    void Start()
    {
        {
            // The language is stored before the form is created, so that the window comes up with
            // the German texts the tests compare.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = "de";
            preferences.Save();
        }
        CreateApplicationDialogs();
        FForm = std::make_unique<TVelmoraMainForm>();
        // Exit and send/receive are replaced by functions that do nothing before FormCreate runs,
        // so that neither can end the test process or start real mail traffic.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // The pending first sync and the timer are switched off so that no synchronization changes
        // the list or the status text during a test.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->resize(1280, 800);
        FForm->show();
        FForm->FWorkOffline = true;
        // The first list result has to be in before another folder is chosen; the second wait then
        // looks at the chosen folder alone.
        ASSERT_TRUE(ProcessUntil([&] { return Frame().AppliedListResults() >= 1; }));
        Frame().SelectFolder(GAccount, FFolder);
        // The folder id by itself is not enough: the loader must be idle with no further load
        // scheduled, and the number of rows must equal the number of saved messages.
        ASSERT_TRUE(ProcessUntil([&] {
            return Frame().FolderId() == FFolder && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled()
                && Frame().Messages().size() == FCount;
        }));
    }
    // The first call creates the folder that all messages of the test share; part of a fresh id
    // keeps its name distinct. Each call raises FCount, which Start waits for, so a message saved
    // after the list has loaded would not be covered by that wait.
    Domain::TMailMessage Saved(const std::string& ASubject, const std::string& AFrom, const std::string& AHtml = {})
    {
        if (FFolder.empty())
            FFolder = CustomFolder("Lesebereich " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
        Domain::TMailMessage message = Message(FFolder);
        message.Subject = ASubject;
        message.FromName = "Absender";
        message.FromAddress = AFrom;
        message.IsRead = true;
        message.BodyText = "Text von " + ASubject;
        // Without HTML only the plain text body is set. With HTML the message has both, and
        // BodyKind selects the HTML.
        if (!AHtml.empty()) {
            message.BodyKind = Domain::mbkHtml;
            message.BodyHtml = AHtml;
        }
        FContext->FMailRepository->SaveMessage(message);
        ++FCount;
        return message;
    }
    // AStored names the file on disk and AName is what the message claims, so a name such as
    // "../a.pdf" can be tested while the stored file has a harmless one. An empty AStored writes
    // no file and leaves LocalPath empty, which stands for an attachment not yet available
    // locally.
    Domain::TMailAttachment Attach(const Domain::TMailMessage& AMessage, const std::string& AStored, const std::string& AName,
        const std::string& AContent, bool AInline = false)
    {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = AMessage.Id;
        attachment.FileName = AName;
        attachment.IsInline = AInline;
        if (!AStored.empty())
            attachment.LocalPath = Infrastructure::WriteMessageAttachmentFile(AttachmentRoot(), AMessage.Id, AStored, AContent);
        FContext->FMailRepository->SaveAttachment(attachment);
        return attachment;
    }
    // Selects the message and waits until the pane shows it.
    void Display(const Domain::TMailMessage& AMessage)
    {
        const auto& rows = Frame().MessageList()->Model().Messages();
        // An id that is not in the list selects nothing, and the wait below then fails unless that
        // message is already displayed.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Id == AMessage.Id)
                Frame().MessageList()->SetSelectedIndex(static_cast<int>(i));
        // Waiting for ShutdownReady as well as the preview id lets the frame's outstanding work
        // end before the test goes on.
        ASSERT_TRUE(ProcessUntil([&] { return Pane().DisplayedPreviewId() == AMessage.Id && Frame().ShutdownReady(); }));
    }
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    TReadingPaneController& Pane() { return Frame().ReadingPaneController(); }
    TVelmoraReadingPane& View() { return *Frame().ReadingPaneView(); }
    std::string Status() { return FForm->StatusText().toStdString(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    Core::TEntityId FFolder;
    // Number of messages saved so far, and so the row count Start expects.
    size_t FCount = 0;
};

// A small Python web server that takes the port and a log file as arguments. It answers any GET
// with the same 1 by 1 PNG, whatever the path. The path is appended to the log before the answer
// is sent, so a picture that has arrived is already in the log. The chunks are built with their
// checksums so that an image decoder accepts them.
std::string ImageServerScript()
{
    return "import sys, zlib, struct\nfrom http.server import BaseHTTPRequestHandler, HTTPServer\n"
           "def chunk(kind, data):\n"
           "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)\n"
           "PNG = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))"
           " + chunk(b'IDAT', zlib.compress(b'\\x00\\xff\\x00\\x00')) + chunk(b'IEND', b'')\n"
           "class Handler(BaseHTTPRequestHandler):\n"
           "    def do_GET(self):\n"
           "        with open(sys.argv[2], 'a') as f:\n"
           "            f.write(self.path + '\\n')\n"
           "        self.send_response(200)\n"
           "        self.send_header('Content-Type', 'image/png')\n"
           "        self.send_header('Content-Length', str(len(PNG)))\n"
           "        self.end_headers()\n"
           "        self.wfile.write(PNG)\n"
           "    def log_message(self, *args):\n"
           "        pass\n"
           "HTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()\n";
}

}

TEST_F(ReadingPaneActions, ApprovedImagesLoadFromTheServerAreConsentedAndTheNextShowingNeedsNoBar)
{
    if (!PanePeers::ProgramExists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Declared before the server process, so the process is destroyed first and the folder with
    // its script and log afterwards.
    PanePeers::TTempFolder folder;
    HtmlViewer::ConfigurePersistentImageCache(folder.File("images"), 21);
    const uint16_t port = PanePeers::FreeLoopbackPort();
    const std::string log = folder.File("requests.log");
    PanePeers::WriteFile(folder.File("images.py"), ImageServerScript());
    PanePeers::TPeerProcess images({ "/usr/bin/python3", folder.File("images.py"), std::to_string(port), log }, folder.File("server.log"));
    // Without this wait the download could reach a port nobody listens on yet and fail for the
    // wrong reason.
    ASSERT_TRUE(images.WaitForPort(port));
    // The log does not exist before the first request, which counts as an empty log here.
    auto requests = [&] { return fs::exists(log) ? PanePeers::ReadFile(log) : std::string(); };
    const std::string html = "<html><body><p>Neu</p><img src=\"http://127.0.0.1:" + std::to_string(port)
        + "/banner.png\" width=\"40\" height=\"40\"></body></html>";
    const Domain::TMailMessage newsletter = Saved("Neuheiten", "news@gaertnerei.example", html);
    const Domain::TMailMessage other = Saved("Anderes", "kim@example.test");
    Start();
    Display(newsletter);
    ASSERT_TRUE(View().RemoteImagesPanel()->isVisible());
    // Showing the message must not contact the server while the bar is up.
    EXPECT_EQ(requests(), "");

    // The link opens the menu; it does not download by itself.
    QTest::mouseClick(View().LoadRemoteImagesButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessUntil([&] { return View().RemoteImagesMenu()->isVisible(); }));
    EXPECT_EQ(requests(), "");
    EXPECT_EQ(View().DownloadRemoteImagesAction()->text(), QStringLiteral("Bilder herunterladen"));
    EXPECT_EQ(View().TrustDomainAction()->text(),
        QString::fromUtf8("Die Domäne @gaertnerei.example zur Liste sicherer Absender hinzufügen"));
    View().DownloadRemoteImagesAction()->trigger();
    View().RemoteImagesMenu()->hide();
    // The bar goes as soon as the download is chosen, before its outcome is known; a failure would
    // bring it back.
    EXPECT_FALSE(View().RemoteImagesPanel()->isVisible());
    // Success needs an ended consent thread, a logged request and the final status text. The bar's
    // return ends the wait too, so a failed load is reported by the status check below instead of
    // by a timeout.
    ASSERT_TRUE(ProcessUntil([&] { return Pane().RemoteImageConsentThreadCount() == 0 && !requests().empty()
                                        && (Status() == "Die externen Bilder wurden geladen und gespeichert."
                                            || View().RemoteImagesPanel()->isVisible()); }))
        << Status();
    EXPECT_EQ(Status(), "Die externen Bilder wurden geladen und gespeichert.");
    EXPECT_TRUE(HtmlViewer::HasRemoteImageConsent(DatabaseFile(), newsletter.Id));

    // The next showing loads them at once, without the bar.
    Display(other);
    // The log only grows, so a greater length later proves a new request. Another message is shown
    // in between to make the second Display a real change.
    const size_t before = requests().size();
    Display(newsletter);
    EXPECT_FALSE(View().RemoteImagesPanel()->isVisible());
    EXPECT_FALSE(Pane().RemoteImagesBlocked());
    EXPECT_TRUE(ProcessUntil([&] { return requests().size() > before; }));
    HtmlViewer::RevokeRemoteImageConsent(DatabaseFile(), newsletter.Id);
    // The window is closed here and not in TearDown, because the image cache is reconfigured next
    // and the folder and server vanish at the end of this test.
    FForm->FShutdownReadyToClose = true;
    FForm.reset();
    HtmlViewer::ConfigurePersistentImageCache("", 21);
}

TEST_F(ReadingPaneActions, FailuresBringTheBarBackAndAnApprovalOfAMessageNoLongerShownWritesNothing)
{
    // Both messages have the same sender and the same picture, so only the message id tells their
    // approvals apart.
    const std::string html = "<p>Bild</p><img src=\"https://images.example.test/x.png\">";
    const Domain::TMailMessage first = Saved("Erste", "news@shop.example.test", html);
    const Domain::TMailMessage second = Saved("Zweite", "news@shop.example.test", html);
    Start();
    Display(first);
    // The viewer reports a failed load.
    Pane().ApproveRemoteImages();
    EXPECT_EQ(Pane().RemoteImageApprovalMessageId(), first.Id);
    // The viewer's report is delivered by hand, which makes the outcome independent of the
    // network.
    Pane().RemoteImagesLoadComplete(false);
    EXPECT_TRUE(View().RemoteImagesPanel()->isVisible());
    EXPECT_EQ(View().RemoteImagesText(), QStringLiteral("Externe Bilder konnten nicht geladen werden. Es wurde nichts freigegeben."));
    EXPECT_EQ(View().LoadRemoteImagesButton()->text(), QStringLiteral("Erneut versuchen"));
    EXPECT_EQ(Status(), "Externe Bilder konnten nicht gespeichert werden; keine Freigabe gesetzt.");

    // Loaded, but nothing of it was kept to consent to: the consent is not stored.
    Pane().ApproveRemoteImages();
    Pane().RemoteImagesLoadComplete(true);
    // The consent is written on a thread of its own, so the count is 1 right after the report, and
    // the texts are compared only once it is back to 0.
    EXPECT_EQ(Pane().RemoteImageConsentThreadCount(), 1u);
    ASSERT_TRUE(ProcessUntil([&] { return Pane().RemoteImageConsentThreadCount() == 0; }));
    EXPECT_EQ(View().RemoteImagesText(), QStringLiteral("Die Bilder sind geladen, aber die Freigabe konnte nicht gespeichert werden."));
    EXPECT_EQ(View().LoadRemoteImagesButton()->text(), QStringLiteral("Erneut versuchen"));
    EXPECT_FALSE(HtmlViewer::HasRemoteImageConsent(DatabaseFile(), first.Id));

    // Approved, then another message is chosen: the late completion is ignored.
    Pane().ApproveRemoteImages();
    // Choosing another message drops the pending approval. The report below then finds no approved
    // message, and no consent thread starts.
    Display(second);
    EXPECT_TRUE(Pane().RemoteImageApprovalMessageId().empty());
    // A new message shows the bar's usual texts again.
    EXPECT_EQ(View().RemoteImagesText(), QStringLiteral("Externe Bilder wurden zum Schutz Ihrer Privatsphäre blockiert."));
    EXPECT_EQ(View().LoadRemoteImagesButton()->text(), QStringLiteral("Bilder herunterladen"));
    Pane().RemoteImagesLoadComplete(true);
    EXPECT_EQ(Pane().RemoteImageConsentThreadCount(), 0u);
}

TEST_F(ReadingPaneActions, TrustingLoadsAtOnceAndASenderWithoutAValidAddressCanTrustNothing)
{
    const std::string html = "<p>Bild</p><img src=\"https://images.example.test/x.png\">";
    const Domain::TMailMessage domain = Saved("Domäne", "info@verlag.example.test", html);
    const Domain::TMailMessage sender = Saved("Absender", "kim@post.example.test", html);
    // The address has blanks and no @, so there is neither a sender nor a domain to trust.
    // Downloading once stays possible, as it needs no address.
    const Domain::TMailMessage invalid = Saved("Ohne Adresse", "kein gültiger absender", html);
    const Domain::TMailMessage plain = Saved("Text", "kim@example.test");
    const Domain::TMailMessage cid = Saved("Eingebettet", "kim@example.test", "<p>Logo</p><img src=\"cid:logo@x\">");
    Start();

    Display(invalid);
    ASSERT_TRUE(View().RemoteImagesPanel()->isVisible());
    Frame().RemoteImagesMenuPopup();
    EXPECT_TRUE(View().DownloadRemoteImagesAction()->isEnabled());
    EXPECT_FALSE(View().TrustSenderAction()->isEnabled());
    EXPECT_FALSE(View().TrustDomainAction()->isEnabled());

    // One row trusts the domain, the other the sender. The two messages come from different
    // domains; with a shared one, the domain trusted in the first row would already cover the
    // second message and its bar would not appear.
    struct TCase {
        const Domain::TMailMessage* Message;
        bool Domain;
        const char* Status;
    };
    for (const TCase& row : { TCase { &domain, true, "Die Absenderdomäne wurde als sicher gespeichert." },
             TCase { &sender, false, "Der Absender wurde als sicher gespeichert." } }) {
        Display(*row.Message);
        Frame().RemoteImagesMenuPopup();
        ASSERT_TRUE(View().TrustSenderAction()->isEnabled());
        ASSERT_TRUE(View().TrustDomainAction()->isEnabled());
        (row.Domain ? View().TrustDomainAction() : View().TrustSenderAction())->trigger();
        EXPECT_EQ(Status(), row.Status);
        // Trusting also approves the message on display, so its images load without a further
        // click on download.
        EXPECT_EQ(Pane().RemoteImageApprovalMessageId(), row.Message->Id);
        EXPECT_FALSE(View().RemoteImagesPanel()->isVisible());
        EXPECT_TRUE(HtmlViewer::CanAutoLoadRemoteImages(DatabaseFile(), row.Message->FromAddress, HtmlViewer::rsvVerified));
    }
    // With the stored entries gone, trust cannot be the reason why the next messages show no bar.
    ASSERT_TRUE(HtmlViewer::ClearRemoteImageSafeEntries(DatabaseFile()));

    // No bar for plain text, nor for images of the message itself.
    for (const Domain::TMailMessage* message : { &plain, &cid }) {
        Display(*message);
        EXPECT_FALSE(View().RemoteImagesPanel()->isVisible()) << message->Subject;
    }
    // A hovered link's target reaches the status bar.
    auto* viewer = dynamic_cast<HtmlViewer::THtmlViewer*>(View().HtmlViewer());
    ASSERT_NE(viewer, nullptr);
    // The hover callback is called directly, without moving a mouse over the page.
    viewer->OnLinkHover()(viewer, "https://example.test/ziel");
    EXPECT_EQ(Status(), "https://example.test/ziel");
}

TEST_F(ReadingPaneActions, TheAttachmentStripOpensSavesAndSavesAllUnderFreeCleanNames)
{
    // Five attachments with one trait each: an ordinary file, a name that climbs out of its folder
    // and then equals the first, an inline image, one without a local file, and a desktop entry
    // that can start a program.
    const Domain::TMailMessage message = Saved("Anlagen", "kim@example.test");
    Attach(message, "1-a.pdf", "a.pdf", "erste");
    Attach(message, "2-a.pdf", "../a.pdf", "zweite");
    Attach(message, "logo.png", "logo.png", "bild", true);
    Attach(message, "", "spaeter.pdf", "");
    Attach(message, "start.desktop", "start.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    PanePeers::TTempFolder bin;
    const std::string log = bin.File("opened.txt");
    PanePeers::WriteFile(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\nexit 0\n");
    ::chmod(bin.File("xdg-open").c_str(), 0700);
    // The stub's folder is put in front of the existing PATH. This stub appends its lines, so the
    // log would show any launch during the test.
    Set("PATH", bin.Path() + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
    Start();
    Display(message);
    ASSERT_TRUE(View().AttachmentPanel()->isVisible());
    EXPECT_GE(View().AttachmentPanel()->height(), 64);
    TVelmoraAttachmentStrip& strip = *View().AttachmentStrip();
    // The inline image is part of the body, not a chip.
    ASSERT_EQ(strip.Count(), 4);
    // Moves the selection chip by chip and stops on the wanted name, which leaves that chip
    // selected. FAIL ends only this lambda, not the test.
    auto select = [&](const std::string& AName) {
        for (int i = 0; i < strip.Count(); ++i) {
            strip.SetSelectedIndex(i);
            Domain::TMailAttachment chip;
            if (strip.TryGetSelectedAttachment(chip) && chip.FileName == AName)
                return;
        }
        FAIL() << AName;
    };

    select("spaeter.pdf");
    Frame().AttachmentContextMenuPopup();
    EXPECT_FALSE(View().OpenAttachmentAction()->isEnabled());
    EXPECT_FALSE(View().SaveAttachmentAsAction()->isEnabled());
    // Saving all stays possible as long as other attachments have a local file.
    EXPECT_TRUE(View().SaveAllAttachmentsAction()->isEnabled());
    // The strip's own callback is called because the menu action is disabled; this way in must
    // report the missing file as well.
    strip.OnOpenAttachment();
    EXPECT_EQ(Status(), "Die Anlage ist lokal noch nicht verfügbar.");

    select("start.desktop");
    Frame().AttachmentContextMenuPopup();
    EXPECT_TRUE(View().OpenAttachmentAction()->isEnabled());
    View().OpenAttachmentAction()->trigger();
    EXPECT_EQ(Status().rfind("Die Anlage konnte nicht geöffnet werden: Die Datei kann Programmcode enthalten", 0), 0u) << Status();
    // No log means that the launcher was never started for the desktop entry.
    EXPECT_FALSE(fs::exists(log));

    PanePeers::TTempFolder target;
    // An existing file takes the name a.pdf, so both attachments of that name have to move on to a
    // numbered one.
    PanePeers::WriteFile(target.File("a.pdf"), "vorher");
    Frame().AttachmentFolderChooser = [&](std::string& AFolder) {
        AFolder = target.Path();
        return true;
    };
    View().SaveAllAttachmentsAction()->trigger();
    // Of the four chips, spaeter.pdf has no local file, which leaves three.
    EXPECT_EQ(Status(), "3 Anlagen wurden gespeichert.");
    EXPECT_EQ(PanePeers::ReadFile(target.File("a.pdf")), "vorher");
    const std::string second = PanePeers::ReadFile(target.File("a (2).pdf"));
    const std::string third = PanePeers::ReadFile(target.File("a (3).pdf"));
    // The order in which the two attachments are saved is not fixed, so either may get "(2)".
    // Their contents show that neither overwrote the other.
    EXPECT_TRUE((second == "erste" && third == "zweite") || (second == "zweite" && third == "erste")) << second << third;
    // The desktop entry may be saved, although opening it was refused above.
    EXPECT_TRUE(fs::exists(target.File("start.desktop")));
    EXPECT_FALSE(fs::exists(target.File("logo.png")));
    // Taken literally, "../a.pdf" would have landed in the parent of the chosen folder.
    EXPECT_FALSE(fs::exists(fs::path(target.Path()).parent_path() / "a.pdf"));

    select("../a.pdf");
    std::string proposed;
    Frame().AttachmentSaveTargetChooser = [&](const std::string& AProposed, std::string& ATarget) {
        proposed = AProposed;
        // The folder "neu" does not exist yet, so saving has to create it.
        ATarget = target.File("neu/kopie.pdf");
        return true;
    };
    View().SaveAttachmentAsAction()->trigger();
    // The proposal is the cleaned name without "../".
    EXPECT_EQ(proposed, "a.pdf");
    EXPECT_EQ(Status(), "Die Anlage wurde gespeichert.");
    // The content "zweite" proves that the selected attachment was saved and not the other one
    // that is also proposed as a.pdf.
    EXPECT_EQ(PanePeers::ReadFile(target.File("neu/kopie.pdf")), "zweite");
}
