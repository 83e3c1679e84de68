// The message window's widgets (offscreen): the keyboard, the menus as they open, the
// attachment panel, the meeting proposal dialog, and remote images through the real
// viewer against a logging HTTP server on loopback.

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace FormPeers = Velmora::Infrastructure::Testing;

namespace {

// Drives the real message window and the real proposal dialog by keys, clicks and their accessors.
// A window test stores a message, shows it through ShowLoaded, which waits until the session has
// applied the load, and then reads buttons, panels and status text. A dialog test starts the modal
// dialog and acts on it from a timer. The form works on the context of the base fixture, so it is
// made after the base SetUp and destroyed before the base TearDown.
class MessageForm : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // Comes first because FContext, which the form is bound to below, belongs to the base
        // fixture.
        TShellStoreTest::SetUp();
        // No window placement file of an earlier suite.
        FinalizeWindowSettings();
        FForm = std::make_unique<TVelMessageForm>();
        FForm->Bind(FContext.get());
    }
    void TearDown() override
    {
        // The form was given a plain pointer to the context, so it has to go before the base class
        // takes its own things down.
        FForm.reset();
        TShellStoreTest::TearDown();
    }
    // Stores a read plain-text message in the inbox and returns a copy. A test that changes the
    // copy afterwards has to save it again, or the repository keeps the plain version.
    Domain::TMailMessage Inbox(const std::string& ASubject, const std::string& AFrom = "max@example.test")
    {
        Domain::TMailMessage message = Message(Folder(GAccount, Domain::mfkInbox));
        message.Subject = ASubject;
        message.FromName = "Max";
        message.FromAddress = AFrom;
        message.IsRead = true;
        message.BodyText = "Hallo";
        FContext->FMailRepository->SaveMessage(message);
        return message;
    }
    // Shows the message and waits for its load. The count of applied loads is compared with the
    // one before, because after an earlier message in the same window a mere "loaded" state could
    // be the old one. A failed ASSERT in here leaves this helper but not the calling test.
    void ShowLoaded(const Domain::TMailMessage& AMessage)
    {
        const int32_t applied = FForm->Session().AppliedLoads();
        FForm->BeginView(AMessage);
        FForm->show();
        ASSERT_TRUE(ProcessUntil([&] { return FForm->Session().AppliedLoads() > applied && !FForm->Session().LoadRunning(); }));
    }
    std::unique_ptr<TVelMessageForm> FForm;
};

}

TEST_F(MessageForm, EscapeHidesTheWindowAndTheCommandsFollowTheLoad)
{
    FForm->BeginView(Inbox("Tastatur"));
    // No events have been processed since BeginView, so the load cannot have been applied yet and
    // the commands must still be off.
    for (const char* name : { "DeleteButton", "ReplyButton", "ForwardButton", "MarkUnreadButton", "FlagButton", "MoreRespondButton" })
        EXPECT_FALSE(FForm->Button(name)->isEnabled()) << name;
    FForm->show();
    ASSERT_TRUE(ProcessUntil([&] { return FForm->Session().MessageLoaded(); }));
    for (const char* name : { "DeleteButton", "ReplyButton", "ForwardButton", "MarkUnreadButton", "FlagButton", "MoreRespondButton" }) {
        EXPECT_TRUE(FForm->Button(name)->isEnabled()) << name;
        // StrongFocus makes the buttons reachable with Tab as well as by click.
        EXPECT_EQ(FForm->Button(name)->focusPolicy(), Qt::StrongFocus) << name;
    }
    // Without the appointment dialog the meeting command has nothing to open.
    EXPECT_FALSE(FForm->Button("MeetingButton")->isEnabled());
    EXPECT_TRUE(FForm->Item("ForwardAsAttachmentButton")->isEnabled());
    EXPECT_FALSE(FForm->Item("AcceptMeetingButton")->isVisible());
    EXPECT_FALSE(FForm->Button("SaveAttachmentRibbonButton")->isEnabled());
    EXPECT_EQ(FForm->Caption(), QStringLiteral("Tastatur – Nachricht"));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nachricht"));

    // Escape with a modifier is not the window's.
    EXPECT_FALSE(FForm->FormKeyDown(Qt::Key_Escape, Qt::ShiftModifier));
    QTest::keyClick(FForm.get(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->isVisible());
    // No id may be left waiting once the window is hidden.
    EXPECT_TRUE(FForm->Session().PendingMessageId().empty());
    // Hidden, not gone: the next message shows in the same window.
    ShowLoaded(Inbox("Wieder da"));
    EXPECT_EQ(FForm->SubjectLabel()->text(), QStringLiteral("Wieder da"));
}

TEST_F(MessageForm, TheRemoteImagesMenuNamesTheDomainAndLeavesTrustOffWithoutAValidSender)
{
    struct TCase {
        const char* From;
        bool Trust;
        const char* DomainText;
    };
    // The second sender has no "@", so the domain is empty and the menu text shows a bare "@".
    // Both trust items are then off, while downloading and the browser view stay available.
    const TCase cases[] = {
        { "news@shop.example.test", true, "Die Domäne @shop.example.test zur Liste sicherer Absender hinzufügen" },
        { "Shop ohne Adresse", false, "Die Domäne @ zur Liste sicherer Absender hinzufügen" },
    };
    for (const TCase& row : cases) {
        Domain::TMailMessage message = Inbox("Bilder", row.From);
        message.BodyKind = Domain::mbkHtml;
        message.BodyHtml = "<p>Angebot</p><img src=\"https://shop.example.test/a.png\">";
        // Inbox has already stored the message with its plain body; saving again stores the HTML
        // version.
        FContext->FMailRepository->SaveMessage(message);
        ShowLoaded(message);
        ASSERT_TRUE(FForm->RemoteImagesPanel()->isVisible()) << row.From;
        EXPECT_EQ(FForm->RemoteImagesPanel()->height(), 22);
        EXPECT_EQ(FForm->RemoteImagesLabel()->text(), QStringLiteral("Externe Bilder wurden zum Schutz Ihrer Privatsphäre blockiert."));
        EXPECT_EQ(FForm->LoadRemoteImagesButton()->text(), QStringLiteral("Bilder herunterladen"));
        // A click on the link opens the menu below it.
        QTest::mouseClick(FForm->LoadRemoteImagesButton(), Qt::LeftButton);
        ASSERT_TRUE(ProcessUntil([&] { return FForm->RemoteImagesMenu()->isVisible(); }));
        EXPECT_TRUE(FForm->Item("DownloadRemoteImagesItem")->isEnabled());
        // The item states are read after the menu has opened, for the message shown now; the same
        // window serves both rows.
        EXPECT_EQ(FForm->Item("TrustSenderItem")->isEnabled(), row.Trust) << row.From;
        EXPECT_EQ(FForm->Item("TrustDomainItem")->isEnabled(), row.Trust) << row.From;
        // The expected text is a plain char literal with an umlaut, so it is decoded as UTF-8.
        EXPECT_EQ(FForm->Item("TrustDomainItem")->text(), QString::fromUtf8(row.DomainText));
        EXPECT_TRUE(FForm->Item("ViewInBrowserItem")->isEnabled());
        // By keyboard: Escape closes the menu, not the window.
        QTest::keyClick(FForm->RemoteImagesMenu(), Qt::Key_Escape);
        // Waiting for the menu to close first makes the next check meaningful: the window is still
        // visible after the Escape has been dealt with.
        ASSERT_TRUE(ProcessUntil([&] { return !FForm->RemoteImagesMenu()->isVisible(); }));
        EXPECT_TRUE(FForm->isVisible());
    }
}

TEST_F(MessageForm, TheAttachmentPanelIsNeverLowerThan64PixelsAndItsMenuFollowsTheSelectedChip)
{
    Domain::TMailMessage message = Inbox("Anlagen");
    Domain::TMailAttachment later;
    later.Id = Core::NewEntityId();
    later.MessageId = message.Id;
    // This attachment gets no LocalPath, which makes it the one that is known but not available
    // locally.
    later.FileName = "spaeter.pdf";
    FContext->FMailRepository->SaveAttachment(later);
    Domain::TMailAttachment here;
    here.Id = Core::NewEntityId();
    here.MessageId = message.Id;
    here.FileName = "hier.txt";
    // Writes a real file under the attachment root and stores the path it returns; with it the
    // attachment counts as available.
    here.LocalPath = Infrastructure::WriteMessageAttachmentFile(AttachmentRoot(), message.Id, "hier.txt", "Text");
    FContext->FMailRepository->SaveAttachment(here);
    ShowLoaded(message);
    ASSERT_TRUE(FForm->AttachmentPanel()->isVisible());
    EXPECT_GE(FForm->AttachmentPanel()->height(), 64);
    EXPECT_TRUE(FForm->Button("SaveAttachmentRibbonButton")->isEnabled());
    // Both chips are visited and told apart by file name, so the test does not depend on the order
    // in which the strip shows them.
    for (int index = 0; index < 2; ++index) {
        FForm->AttachmentStrip()->SetSelectedIndex(index);
        Domain::TMailAttachment selected;
        ASSERT_TRUE(FForm->AttachmentStrip()->TryGetSelectedAttachment(selected));
        // Called after the selection changes, because the item states belong to the chip selected
        // at that moment.
        FForm->AttachmentContextMenuPopup();
        const bool available = selected.FileName == "hier.txt";
        EXPECT_EQ(FForm->Item("OpenAttachmentContextItem")->isEnabled(), available) << selected.FileName;
        EXPECT_EQ(FForm->Item("SaveAttachmentAsContextItem")->isEnabled(), available) << selected.FileName;
        // Saving everything does not depend on the selected chip, so it stays enabled even on the
        // one without a file.
        EXPECT_TRUE(FForm->Item("SaveAllAttachmentsContextItem")->isEnabled());
        if (!available) {
            // Opening the attachment without a file has to end in a status text rather than in an
            // error.
            FForm->AttachmentStrip()->OnOpenAttachment();
            EXPECT_EQ(FForm->StatusText(), QStringLiteral("Die Anlage ist lokal noch nicht verfügbar."));
        }
    }
    // A plain message has no panel.
    ShowLoaded(Inbox("Ohne Anlagen"));
    // The same window showed the panel a moment ago, so this also checks that nothing stays behind
    // from the previous message.
    EXPECT_FALSE(FForm->AttachmentPanel()->isVisible());
    EXPECT_FALSE(FForm->Button("SaveAttachmentRibbonButton")->isEnabled());
}

TEST_F(MessageForm, AHoveredLinkReachesTheStatusBar)
{
    ShowLoaded(Inbox("Links"));
    // Calls the viewer's hover handler directly, so no mouse position is needed. The address
    // arrives with blanks around it and is shown trimmed.
    FForm->HtmlViewer()->OnLinkHover()(FForm->HtmlViewer(), "  https://example.test/seite  ");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("https://example.test/seite"));
    // Blank text means that no link is hovered, and the resting text comes back.
    FForm->HtmlViewer()->OnLinkHover()(FForm->HtmlViewer(), "   ");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nachricht"));
}

TEST_F(MessageForm, ApprovedImagesLoadFromTheServerAndTheConsentMakesTheNextShowingLoadThemWithoutTheBar)
{
    if (!FormPeers::ProgramExists("/usr/bin/python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Declared before the server process, so it is destroyed after it; the script and the logs lie
    // in this folder.
    FormPeers::TTempFolder folder;
    // The image cache setting is global. Pointing it into the test's folder keeps pictures of
    // other runs from answering in place of the server; the last line of the test takes the
    // setting back.
    HtmlViewer::ConfigurePersistentImageCache(folder.File("images"), 21);
    const uint16_t port = FormPeers::FreeLoopbackPort();
    const std::string log = folder.File("requests.log");
    const std::string server = folder.File("images.py");
    // The script assembles its one-pixel PNG from chunks with matching lengths and checksums, so
    // the viewer gets a decodable image. It logs the path before it answers, so a picture that has
    // arrived is already in the log.
    FormPeers::WriteFile(server,
        "import sys, zlib, struct\nfrom http.server import BaseHTTPRequestHandler, HTTPServer\n"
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
        "HTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()\n");
    FormPeers::TPeerProcess images({ "/usr/bin/python3", server, std::to_string(port), log }, folder.File("server.log"));
    ASSERT_TRUE(images.WaitForPort(port));
    // The log is created by the first request, so a missing file reads as "nothing requested".
    auto requests = [&] { return fs::exists(log) ? FormPeers::ReadFile(log) : std::string(); };

    Domain::TMailMessage message = Inbox("Newsletter");
    message.BodyKind = Domain::mbkHtml;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/pixel.png";
    message.BodyHtml = "<html><body><p>Neu im Shop</p><img src=\"" + url + "\" width=\"40\" height=\"40\"></body></html>";
    FContext->FMailRepository->SaveMessage(message);
    ShowLoaded(message);
    ASSERT_TRUE(FForm->RemoteImagesPanel()->isVisible());
    // Gives a request that was wrongly started a chance to run before the log is checked.
    QApplication::processEvents();
    EXPECT_EQ(requests(), "");

    FForm->RemoteImagesMenuPopup();
    FForm->Item("DownloadRemoteImagesItem")->trigger();
    // The bar goes as soon as the command is triggered, before the result of the download is
    // known.
    EXPECT_FALSE(FForm->RemoteImagesPanel()->isVisible());
    // A reappearing bar also ends the wait, so a failed download is noticed without sitting out
    // the whole time limit. The check after it decides which of the two happened.
    ASSERT_TRUE(ProcessUntil([&] {
        return FForm->StatusText() == QStringLiteral("Die externen Bilder wurden geladen und gespeichert.")
            || FForm->RemoteImagesPanel()->isVisible();
    })) << FForm->StatusText().toStdString();
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Die externen Bilder wurden geladen und gespeichert."));
    const std::string fetched = requests();
    // Tests just the beginning of the log, because the viewer may ask for the picture more than
    // once.
    EXPECT_EQ(fetched.rfind("/pixel.png\n", 0), 0u) << fetched;
    // The consent is kept per database file and message id, which is what the next showing relies
    // on.
    EXPECT_TRUE(HtmlViewer::HasRemoteImageConsent(DatabaseFile(), message.Id));

    FForm->close();
    ShowLoaded(Stored(message.Id));
    EXPECT_FALSE(FForm->RemoteImagesPanel()->isVisible());
    EXPECT_TRUE(FForm->HtmlViewer()->AllowRemoteImages());
    // Loaded at once, without asking.
    EXPECT_TRUE(ProcessUntil([&] { return requests().size() > fetched.size(); }));
    // Takes back the consent recorded above, so it does not outlive the test.
    HtmlViewer::RevokeRemoteImageConsent(DatabaseFile(), message.Id);
    // Destroyed here, while the cache still points at an existing folder. The reset in TearDown
    // then meets an empty pointer and does nothing.
    FForm.reset();
    HtmlViewer::ConfigurePersistentImageCache("", 21);
}

// --- the meeting proposal dialog

namespace {

// Creates the dialog with a fixed clock and offers Run to act on it while it is open modally.
class MeetingProposal : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is created, and SetUp creates one.
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        FDialog = std::make_unique<TVelMeetingProposalDialog>();
        // With "now" fixed at 18 December 2026, 14:37, the proposed day is 19 December whenever
        // the test runs.
        FDialog->FNowLocal = [] { return Core::TDateTime::Encode(2026, 12, 18, 14, 37); };
    }
    // Runs Execute; AStep acts on the open dialog.
    bool Run(const std::function<void(TVelMeetingProposalDialog&)>& AStep, Core::TDateTime& AStart, Core::TDateTime& AEnd,
        std::string& AComment)
    {
        // The timer is set before Execute, because Execute does not return until the dialog
        // closes. With a delay of 0 it fires once the dialog's event loop runs. The step therefore
        // has to close the dialog itself, or Run would not come back.
        QTimer::singleShot(0, FDialog.get(), [this, AStep] { AStep(*FDialog); });
        return FDialog->Execute(AStart, AEnd, AComment);
    }
    std::unique_ptr<TVelMeetingProposalDialog> FDialog;
};

}

TEST_F(MeetingProposal, ProposingAtOnceGivesTomorrowNineToTenLocalTimeInUtc)
{
    Core::TDateTime start;
    Core::TDateTime end;
    // Starts with a text, so that the empty comment expected at the end proves it was overwritten.
    std::string comment = "alt";
    ASSERT_TRUE(Run([](TVelMeetingProposalDialog& ADialog) {
        EXPECT_EQ(ADialog.StartTimeEdit()->time(), QTime(9, 0));
        EXPECT_EQ(ADialog.EndTimeEdit()->time(), QTime(10, 0));
        EXPECT_EQ(ADialog.StartDateEdit()->date(), QDate(2026, 12, 19));
        EXPECT_EQ(ADialog.windowTitle(), QStringLiteral("Neue Zeit vorschlagen"));
        EXPECT_EQ(ADialog.ProposeButton()->text(), QStringLiteral("Vorschlagen"));
        EXPECT_TRUE(ADialog.ProposeButton()->isDefault());
        // Enter proposes.
        QTest::keyClick(&ADialog, Qt::Key_Return);
    }, start, end, comment));
    // The fields show local time and the results are UTC, so 09:00 on 19 December goes through the
    // conversion before it is compared.
    EXPECT_EQ(start, Domain::LocalTimeToUtc(Core::TDateTime::Encode(2026, 12, 19, 9, 0)));
    EXPECT_EQ(end, Domain::LocalTimeToUtc(Core::TDateTime::Encode(2026, 12, 19, 10, 0)));
    EXPECT_EQ(comment, "");
}

TEST_F(MeetingProposal, AnEndNotAfterTheStartIsRefusedAndALaterDayIsAccepted)
{
    struct TCase {
        QDate EndDate;
        QTime EndTime;
        bool Accepted;
    };
    // The start stays at the default, 19 December 09:00. An equal end is refused. So is the 18th
    // at 11:00, although its clock time is later, and the 20th at 08:00 is accepted, although its
    // clock time is earlier: day and time count together.
    const TCase cases[] = {
        { QDate(2026, 12, 19), QTime(9, 0), false },
        { QDate(2026, 12, 18), QTime(11, 0), false },
        { QDate(2026, 12, 20), QTime(8, 0), true },
    };
    for (const TCase& row : cases) {
        Core::TDateTime start;
        Core::TDateTime end;
        std::string comment;
        bool refused = false;
        const bool result = Run([&](TVelMeetingProposalDialog& ADialog) {
            ADialog.EndDateEdit()->setDate(row.EndDate);
            ADialog.EndTimeEdit()->setTime(row.EndTime);
            // A comment of white space alone must come back empty, which the accepted row checks.
            ADialog.CommentMemo()->setPlainText(QStringLiteral("   \n  "));
            ADialog.ProposeButtonClick();
            // A refused proposal leaves the dialog open, so being visible after the click is the
            // sign of refusal.
            refused = ADialog.isVisible();
            if (refused) {
                EXPECT_EQ(ADialog.ValidationLabel()->text(), QStringLiteral("Das Ende muss nach dem Beginn liegen."));
                // The cursor goes to the field that has to be corrected.
                EXPECT_EQ(ADialog.focusWidget(), ADialog.EndDateEdit());
                // After a refusal the dialog is still running; Escape ends it so that Execute can
                // return.
                QTest::keyClick(&ADialog, Qt::Key_Escape);
            }
        }, start, end, comment);
        EXPECT_EQ(result, row.Accepted) << row.EndDate.toString().toStdString();
        EXPECT_EQ(refused, !row.Accepted);
        if (row.Accepted) {
            EXPECT_EQ(end, Domain::LocalTimeToUtc(Core::TDateTime::Encode(2026, 12, 20, 8, 0)));
            EXPECT_EQ(comment, "");
        } else {
            // A refused and then cancelled proposal hands back neither time, not even the valid
            // start.
            EXPECT_TRUE(start.IsNone());
            EXPECT_TRUE(end.IsNone());
        }
    }
}

TEST_F(MeetingProposal, CancellingReturnsFalseWithBothTimesZeroEvenAfterChanges)
{
    // Both times start with real values, so that empty ones at the end show they were cleared.
    Core::TDateTime start = Core::TDateTime::Now();
    Core::TDateTime end = start;
    std::string comment = "x";
    EXPECT_FALSE(Run([](TVelMeetingProposalDialog& ADialog) {
        ADialog.CommentMemo()->setPlainText(QStringLiteral("Geht nicht"));
        // Changes a time before cancelling, so that an edited value would be noticed if it leaked
        // into the results.
        ADialog.StartTimeEdit()->setTime(QTime(7, 0));
        ADialog.CancelButton()->click();
    }, start, end, comment));
    EXPECT_TRUE(start.IsNone());
    EXPECT_TRUE(end.IsNone());
    // The typed comment is dropped on cancelling, and so is the caller's earlier "x".
    EXPECT_EQ(comment, "");
    // The comment and the check text start empty at the next opening.
    Run([](TVelMeetingProposalDialog& ADialog) {
        // The same dialog object opens a second time, so "Geht nicht" from the first round would
        // show here if it were kept.
        EXPECT_TRUE(ADialog.CommentMemo()->toPlainText().isEmpty());
        EXPECT_TRUE(ADialog.ValidationLabel()->text().isEmpty());
        // Ends the second Execute; without it the test would hang in the dialog.
        ADialog.CancelButtonClick();
    }, start, end, comment);
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder), in German
// and English: a plain message with attachments, an HTML message with the bar and its
// menu open, a meeting request with its answers in the "Weitere" menu, and the meeting
// proposal dialog.
TEST_F(MessageForm, Screenshots)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const QString target = QString::fromUtf8(folder);
    Domain::TMailMessage plain = Inbox("Protokoll der Sitzung vom Dienstag");
    plain.BodyText = "Hallo zusammen,\n\nim Anhang das Protokoll und die Folien.\n\nViele Grüße\nMax";
    plain.ToAddresses = "team@example.test";
    // Saved again because the body and the recipients were changed after Inbox stored the message.
    FContext->FMailRepository->SaveMessage(plain);
    for (const char* name : { "protokoll.pdf", "folien.pptx" }) {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = plain.Id;
        attachment.FileName = name;
        // The size is set freely and does not match the short file; it is there for the picture.
        attachment.SizeBytes = 48213;
        attachment.LocalPath = Infrastructure::WriteMessageAttachmentFile(AttachmentRoot(), plain.Id, name, "Inhalt");
        FContext->FMailRepository->SaveAttachment(attachment);
    }
    Domain::TMailMessage html = Inbox("Unser Angebot der Woche", "news@shop.example.test");
    html.FromName = "Shop";
    html.BodyKind = Domain::mbkHtml;
    html.BodyHtml = "<html><body><h2>Angebot der Woche</h2><p>Nur bis Sonntag: alles zum halben Preis.</p>"
                    "<img src=\"https://shop.example.test/banner.png\" width=\"400\" height=\"120\"></body></html>";
    FContext->FMailRepository->SaveMessage(html);
    Domain::TMailMessage meeting = Inbox("Einladung: Planung 2027");
    // Marks the message as a meeting request, which the pictures of the window and of the
    // "Weitere" menu need.
    meeting.MeetingKind = Domain::mmkRequest;
    meeting.BodyText = "Wann: Montag, 11. Januar 2027 10:00–11:00\nWo: Raum 3.14";
    FContext->FMailRepository->SaveMessage(meeting);
    for (const char* language : { "de", "en" }) {
        InitializeLocalization("Languages", language);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(language) + QStringLiteral(".png");
        // A new form for each language, built after the language has been set, so that its texts
        // are created in that language.
        FForm = std::make_unique<TVelMessageForm>();
        FForm->Bind(FContext.get());
        FForm->resize(1120, 800);
        // Handles events in 30 short rounds instead of one, so that work posted during one round
        // is still done before the picture is taken.
        auto settle = [] {
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        ShowLoaded(plain);
        // Grabbing before the window is exposed could catch an unfinished layout.
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
        // Without a main window to place it by, the window is fitted to a small default area.
        FForm->resize(1120, 800);
        settle();
        FForm->grab().save(target + QStringLiteral("/message-plain") + suffix);
        ShowLoaded(html);
        settle();
        FForm->grab().save(target + QStringLiteral("/message-html") + suffix);
        // The first call brings the items up to date for this message; the popup below shows the
        // menu. It opens 22 pixels under the top of the link, which is the height of the bar.
        FForm->RemoteImagesMenuPopup();
        FForm->RemoteImagesMenu()->popup(FForm->LoadRemoteImagesButton()->mapToGlobal(QPoint(0, 22)));
        settle();
        FForm->RemoteImagesMenu()->grab().save(target + QStringLiteral("/message-images-menu") + suffix);
        FForm->RemoteImagesMenu()->hide();
        // Stands in for the check whether a meeting can be answered. It is set before the message
        // is shown, and again for the second language because the form is a new one.
        FForm->Session().Services().CanRespondToMeeting = [](const Domain::TMailMessage&) { return true; };
        ShowLoaded(meeting);
        settle();
        FForm->grab().save(target + QStringLiteral("/message-meeting") + suffix);
        FForm->RespondMorePopupMenu()->popup(FForm->Button("MoreRespondButton")->mapToGlobal(QPoint(0, 40)));
        settle();
        FForm->RespondMorePopupMenu()->grab().save(target + QStringLiteral("/message-more-menu") + suffix);
        FForm->RespondMorePopupMenu()->hide();
        // Closed before the dialog is opened, so that the next picture is taken of the dialog
        // alone.
        FForm->close();
        TVelMeetingProposalDialog dialog;
        // Prepared and shown without Execute, which would block here until somebody closed the
        // dialog. No clock is fixed as in the MeetingProposal fixture.
        dialog.PrepareProposal();
        dialog.show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&dialog));
        settle();
        dialog.grab().save(target + QStringLiteral("/meeting-proposal") + suffix);
        dialog.hide();
    }
    // The localization is global, so it is taken down after the last language; otherwise later
    // tests would run with English texts.
    FinalizeLocalization();
}
