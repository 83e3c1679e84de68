// The compose window on the main window's road: Antworten on a selected message opens
// it with the quote, a person types the reply, Senden hands it to the submission worker
// and the send-all run it starts delivers it to aiosmtpd; answers and forwards keep the
// thread; a saved draft opens again from the list with what was typed.

#include "../Shell/ShellStoreFixture.h"
#include "../Calendar/CalendarSelection.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Net/Tls.h"
#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Compose/ComposeForm.h"
#include "Application/Appointments/AppointmentService.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Views/MessageList.h"
#include "velRibbon/Button/RibbonButton.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <filesystem>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace ComposePeers = Velmora::Infrastructure::Testing;

namespace {

// What Python's email package reads from a received message: each header line, then the
// text/plain and text/html parts' decoded content between markers.
const char* const kParseReceivedMessage = R"PY(
import email, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
for k, v in m.items():
    print('HEADER %s=[%s]' % (k, v))
for part in m.walk():
    t = part.get_content_type()
    if t in ('text/plain', 'text/html'):
        print('PART %s' % t)
        print(part.get_content())
        print('END %s' % t)
    elif part.get_content_maintype() == 'image':
        print('IMAGE %s %s' % (t, part.get('Content-ID', '')))
)PY";

std::string PartText(const std::string& AParsed, const std::string& AType)
{
    const size_t start = AParsed.find("PART " + AType + "\n");
    const size_t end = AParsed.find("END " + AType + "\n");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return AParsed.substr(start + AType.size() + 6, end - start - AType.size() - 6);
}

class ComposeRoad : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        // Each case sends through the one account it adds: an account an earlier case added
        // would be the new message's default, with its server gone.
        for (const Domain::TMailAccount& each : FContext->FAccountRepository->GetAccounts())
            if (each.Provider != "local")
                FContext->FAccountRepository->DeleteAccount(each.Id);
        if (ComposePeers::RunProgram({ "/usr/bin/python3", "-c", "import aiosmtpd" }) != 0)
            GTEST_SKIP() << "aiosmtpd is not installed (package python3-aiosmtpd)";
        FPeerFolder = std::make_unique<ComposePeers::TTempFolder>();
        FPki = std::make_unique<ComposePeers::TTestPki>(FPeerFolder->Path());
        ComposePeers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const ComposePeers::TTestIdentity server = FPki->Issue("smtp", request);
        ComposePeers::WriteFile(FPeerFolder->File("cacert.pem"), ComposePeers::ReadFile(FPki->CaFile()));
        Infrastructure::SetTlsProgramFolder(FPeerFolder->Path());
        FOutDir = FPeerFolder->File("out");
        fs::create_directories(FOutDir);
        FPort = ComposePeers::FreeLoopbackPort();
        FSink = std::make_unique<ComposePeers::TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/peers/smtp_sink.py",
                std::to_string(FPort), "starttls", FOutDir, server.CertFile, server.KeyFile },
            FPeerFolder->File("sink.log"));
        ASSERT_TRUE(FSink->WaitForPort(FPort)) << ComposePeers::ReadFile(FPeerFolder->File("sink.log"));
        CreateApplicationDialogs();
    }
    void TearDown() override
    {
        DestroyApplicationDialogs();
        FSink.reset();
        Infrastructure::SetTlsProgramFolder({});
        // The main window set the language of its preferences; the next suites start without.
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }

    // The main window made as the program makes it, without its synchronisation timer.
    static void StartMainForm(TVelmoraMainForm& AForm)
    {
        AForm.FForceExit = [](int) {};
        AForm.FormCreate();
        AForm.SyncTimer->stop();
    }

    // The main window shown, and its compose window on a new message of the account with a
    // recipient and the subject, once the editor has its focus.
    void OpenNewMessage(TVelmoraMainForm& AForm, const Core::TEntityId& AAccount, const QString& ASubject,
        TVelComposeForm*& ACompose)
    {
        StartMainForm(AForm);
        AForm.show();
        ACompose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
        ASSERT_NE(ACompose, nullptr);
        TVelComposeForm* compose = ACompose;
        compose->BeginNew(AAccount);
        compose->show();
        ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
        compose->ToEdit()->SetText("eva@example.test");
        compose->SubjectEdit()->setText(ASubject);
        ASSERT_TRUE(ProcessUntil([&] { return !compose->EditorFocusTimer()->isActive(); }));
    }

    // Senden, and the first message the sink received as Python's email package reads it.
    void SendAndReadReceived(TVelmoraMainForm& AForm, TVelComposeForm& ACompose, std::string& AParsed)
    {
        ACompose.SendButtonClick();
        // The send is saved on the draft writer's thread; the window goes once it is handed over.
        ASSERT_TRUE(ProcessUntil([&] { return !ACompose.Session().SendRunning(); }));
        ASSERT_FALSE(ACompose.isVisible()) << ACompose.StatusText().toStdString();
        ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0001.eml") && !AForm.FMailOperationBusy; }))
            << AForm.StatusText().toStdString();
        ASSERT_EQ(ComposePeers::RunProgram({ "/usr/bin/python3", "-c", kParseReceivedMessage, FOutDir + "/0001.eml" }, &AParsed), 0)
            << AParsed;
    }

    static QWidget* ComposeCanvas(TVelComposeForm& AForm)
    {
        AForm.BodyHtmlEditor()->Viewport()->EnsureCanvas();
        return AForm.BodyHtmlEditor()->Viewport()->Canvas();
    }

    std::unique_ptr<ComposePeers::TTempFolder> FPeerFolder;
    std::unique_ptr<ComposePeers::TTestPki> FPki;
    std::unique_ptr<ComposePeers::TPeerProcess> FSink;
    std::string FOutDir;
    uint16_t FPort = 0;
};

}

TEST_F(ComposeRoad, AReplyTypedInTheWindowIsSentThroughTheSubmissionWorkerToTheServer)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-road-");
    Domain::TMailMessage original = Message(Folder(account, Domain::mfkInbox), Domain::mssNone, account);
    original.FromName = "Max";
    original.FromAddress = "max@example.test";
    original.ToAddresses = "ines@example.test";
    original.Subject = "Termin am Freitag";
    original.BodyKind = Domain::mbkHtml;
    original.BodyHtml = "<html><body><p>Passt dir Freitag?</p></body></html>";
    original.BodyText = "Passt dir Freitag?";
    FContext->FMailRepository->SaveMessage(original);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    TMainCommandPresenter& commands = form.MainRibbon()->Presenter();
    EXPECT_TRUE(commands.IsAvailable("ReplyButtonClick"));
    EXPECT_TRUE(commands.IsAvailable("NewMailButtonClick"));

    // The quote question is answered with yes.
    QTimer::singleShot(0, qApp, [] {
        if (TVelPromptDialog* prompt = SharedPromptDialog())
            prompt->OkButton()->click();
    });
    compose->BeginInteractiveReply(original, false);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("AW: Termin am Freitag"));
    EXPECT_EQ(compose->ToEdit()->Text(), "max@example.test");
    EXPECT_NE(compose->EditorContent().BodyText.find("Passt dir Freitag?"), std::string::npos);

    QTest::keyClicks(ComposeCanvas(*compose), QStringLiteral("Ja, gern."));
    EXPECT_NE(compose->EditorContent().BodyText.find("Ja, gern."), std::string::npos);
    QTest::keyClick(ComposeCanvas(*compose), Qt::Key_Return, Qt::ControlModifier);
    // The send is saved on the draft writer's thread; the window goes once it is handed over.
    ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
    EXPECT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();
    const Core::TEntityId sentId = compose->Session().Message().Id;

    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0001.eml") && !form.FMailOperationBusy; }))
        << form.StatusText().toStdString();
    const std::string data = ComposePeers::ReadFile(FOutDir + "/0001.eml");
    EXPECT_NE(data.find("Subject: AW: Termin am Freitag"), std::string::npos) << data;
    EXPECT_NE(data.find("max@example.test"), std::string::npos);
    EXPECT_NE(data.find("Ja, gern."), std::string::npos) << data;
    EXPECT_NE(data.find("Passt dir Freitag?"), std::string::npos) << data;
    EXPECT_EQ(Stored(sentId).SendState, Domain::mssSent);

    // Neue E-Mail opens the window again for a new message of the sending account.
    ASSERT_TRUE(commands.Run("NewMailButtonClick"));
    EXPECT_TRUE(compose->isVisible());
    EXPECT_TRUE(compose->Session().IsNewComposition());
    EXPECT_EQ(compose->Session().Message().AccountId, account);
    // The main window's compose font (16 px unless set) is the window's default font.
    EXPECT_EQ(compose->Session().DefaultFontSize(), 16.0F);
    EXPECT_NE(compose->Session().Message().BodyHtml.find("font-size:16px"), std::string::npos) << compose->Session().Message().BodyHtml;
    EXPECT_EQ(compose->ToEdit()->Text(), "");
    EXPECT_EQ(compose->SubjectEdit()->text(), QString());
    EXPECT_EQ(compose->RibbonCaption().toStdString(), LocalizedDesignText("Unbenannt – Nachricht"));

    // A file chosen with "Datei anfügen" goes with the new message through the worker to
    // the server; a missing one is not attached.
    const std::string picked = GFolder + "/Preisliste.txt";
    ComposePeers::WriteFile(picked, "Preise 2027");
    compose->FChooseAttachmentFiles = [&] { return std::vector<std::string> { picked, GFolder + "/weg.txt" }; };
    QTest::mouseClick(compose->AttachFileButton(), Qt::LeftButton);
    compose->AttachFile(GFolder + "/weg.txt");
    ASSERT_EQ(compose->Session().Attachments().size(), 1u);
    compose->ToEdit()->SetText("eva@example.test");
    compose->SubjectEdit()->setText(QStringLiteral("Preisliste"));
    compose->SendButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
    EXPECT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0002.eml") && !form.FMailOperationBusy; }))
        << form.StatusText().toStdString();
    const std::string second = ComposePeers::ReadFile(FOutDir + "/0002.eml");
    EXPECT_NE(second.find("Preisliste.txt"), std::string::npos) << second;
    EXPECT_TRUE(fs::exists(picked));
    form.FShutdownReadyToClose = true;
}

// A reply, a forward or a new mail begun from the main window while the window holds a
// changed new message: the window asks as its close does. Keep editing leaves its text,
// Save stores the draft before the window takes the reply, and an unchanged window takes
// the next message without a question.
// The main window closed while the compose window holds typed text: the compose window asks
// first, as its own close does (the program ended and the text was gone). Keep editing keeps
// the program and the text; Save stores the draft, and the program goes on to end. Keys
// typed into a long reply's body while it is laid out are waited for, and the draft keeps
// them.
TEST_F(ComposeRoad, TheMainWindowClosedWhileTheComposeWindowHoldsTypedTextAsksFirst)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-quit-");
    for (const bool longReply : { false, true }) {
        TVelmoraMainForm form;
        TVelComposeForm* compose = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenNewMessage(form, account, QStringLiteral("Angebot"), compose));
        ASSERT_TRUE(ProcessUntil([&] { return form.FFormShowComplete; }));
        if (longReply) {
            Domain::TMailMessage original = Message(Folder(account, Domain::mfkInbox), Domain::mssNone, account);
            original.FromAddress = "max@example.test";
            original.Subject = "Bericht";
            original.BodyKind = Domain::mbkHtml;
            while (original.BodyHtml.size() < 2 * kComposeBackgroundLayoutBytes)
                original.BodyHtml += "<p>Absatz des Berichts mit etwas Text, damit die Zeilen umbrechen.</p>";
            FContext->FMailRepository->SaveMessage(original);
            compose->BeginReply(original, false, true);
            ASSERT_TRUE(compose->BodyHtmlEditor()->BackgroundLayoutRunning());
        }
        QWidget* canvas = ComposeCanvas(*compose);
        if (!longReply)
            QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(canvas->width() / 2, canvas->height() - 10));
        QTest::keyClicks(canvas, QStringLiteral("Unser Preis"));
        if (longReply) {
            ASSERT_GT(compose->BodyHtmlEditor()->HeldKeyCount(), 0u);
        }
        const Core::TEntityId typedId = compose->Session().Message().Id;
        std::vector<std::string> questions;
        int answer = sdcCancel;
        compose->FAskSaveDraft = [&](const std::string&, const std::string& APrompt) {
            questions.push_back(APrompt);
            return answer;
        };
        if (!longReply) {
            form.close();
            EXPECT_EQ(questions.size(), 1u);
            EXPECT_FALSE(form.FShuttingDown);
            EXPECT_TRUE(compose->isVisible());
            EXPECT_NE(compose->EditorContent().BodyText.find("Unser Preis"), std::string::npos);
            EXPECT_FALSE(Exists(typedId));
            questions.clear();
        }
        answer = sdcSave;
        form.close();
        ASSERT_TRUE(ProcessUntil([&] { return form.FShuttingDown; })) << longReply;
        EXPECT_EQ(questions.size(), 1u) << longReply;
        EXPECT_FALSE(compose->isVisible());
        compose->Session().WaitForDraftWrites();
        ASSERT_TRUE(Exists(typedId)) << longReply;
        const std::string body = Stored(typedId).BodyHtml;
        EXPECT_NE(body.find("Unser Preis"), std::string::npos) << longReply << body.substr(0, 2000);
        form.FShutdownReadyToClose = true;
    }
}

TEST_F(ComposeRoad, AnotherMessageBegunWhileTheWindowHoldsTypedTextAsksFirst)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-replace-");
    const Core::TEntityId inbox = Folder(account, Domain::mfkInbox);
    Domain::TMailMessage original = Message(inbox, Domain::mssNone, account);
    original.FromName = "Max";
    original.FromAddress = "max@example.test";
    original.ToAddresses = "ines@example.test";
    original.Subject = "Lieferung";
    original.BodyText = "Kommt Montag.";
    FContext->FMailRepository->SaveMessage(original);

    TVelmoraMainForm form;
    TVelComposeForm* compose = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenNewMessage(form, account, QStringLiteral("Angebot"), compose));
    QWidget* canvas = ComposeCanvas(*compose);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(canvas->width() / 2, canvas->height() - 10));
    QTest::keyClicks(canvas, QStringLiteral("Unser Preis"));
    ASSERT_NE(compose->EditorContent().BodyText.find("Unser Preis"), std::string::npos);
    form.FPrompts->ConfirmHook = [](const std::string&, const std::string&) { return false; };
    TVelmoraFrame& frame = *form.MailFrame();
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() >= 1 && !frame.ListLoaderRunning() && !frame.ListLoadScheduled(); }));
    frame.SelectFolder(account, inbox);
    ASSERT_TRUE(ProcessUntil([&] {
        return frame.FolderId() == inbox && !frame.ListLoaderRunning() && !frame.ListLoadScheduled() && frame.Messages().size() == 1;
    }));
    frame.MessageList()->SetSelectedIndex(0);
    const Core::TEntityId typedId = compose->Session().Message().Id;

    std::vector<std::string> questions;
    int answer = sdcCancel;
    compose->FAskSaveDraft = [&](const std::string&, const std::string& APrompt) {
        questions.push_back(APrompt);
        return answer;
    };
    TMainCommandPresenter& commands = form.MainRibbon()->Presenter();
    for (const char* command : { "ReplyButtonClick", "ReplyAllButtonClick", "ForwardButtonClick", "NewMailButtonClick" }) {
        questions.clear();
        commands.Run(command);
        ASSERT_EQ(questions.size(), 1u) << command;
        EXPECT_EQ(questions[0], "Möchten Sie diese Nachricht als Entwurf speichern?");
        EXPECT_TRUE(compose->isVisible());
        EXPECT_EQ(compose->Session().Message().Id, typedId) << command;
        EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Angebot")) << command;
        EXPECT_NE(compose->EditorContent().BodyText.find("Unser Preis"), std::string::npos) << command;
    }
    EXPECT_FALSE(Exists(typedId));

    answer = sdcSave;
    questions.clear();
    commands.Run("ReplyButtonClick");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("AW: Lieferung"));
    compose->Session().WaitForDraftWrites();
    ASSERT_TRUE(Exists(typedId));
    const Domain::TMailMessage saved = Stored(typedId);
    EXPECT_EQ(saved.SendState, Domain::mssDraft);
    EXPECT_EQ(saved.Subject, "Angebot");
    EXPECT_NE(saved.BodyHtml.find("Unser Preis"), std::string::npos) << saved.BodyHtml;

    // The reply untouched: the new mail replaces it at once.
    questions.clear();
    commands.Run("NewMailButtonClick");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(compose->Session().IsNewComposition());
    EXPECT_EQ(compose->SubjectEdit()->text(), QString());
    compose->Session().ClearDirty();
    compose->hide();
    form.FShutdownReadyToClose = true;
}

namespace {

// The header block of a received message.
std::string ReceivedHeaders(const std::string& AData) { return AData.substr(0, AData.find("\r\n\r\n") + 2); }

// The value of one header line ("" when absent), unfolded, each fold one blank.
std::string HeaderValue(const std::string& AHeaders, const std::string& AName)
{
    const std::string start = "\r\n" + AName + ": ";
    const size_t at = ("\r\n" + AHeaders).find(start);
    if (at == std::string::npos)
        return {};
    std::string value;
    for (size_t i = at + start.size() - 2; i < AHeaders.size(); ++i) {
        if (AHeaders.compare(i, 2, "\r\n") == 0) {
            if (i + 2 < AHeaders.size() && (AHeaders[i + 2] == ' ' || AHeaders[i + 2] == '\t')) {
                value += ' ';
                i += 2;
                continue;
            }
            break;
        }
        value += AHeaders[i];
    }
    return value;
}

}

// The message list's menu answers to all and forwards a received message; both go out in
// its thread and the answer leaves out the user's own address. A saved draft opens again
// from the list in the compose window and goes out as itself.
TEST_F(ComposeRoad, AnswersStayInTheThreadAndADraftOpensForEditingFromTheList)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-thread-");
    const Core::TEntityId inbox = Folder(account, Domain::mfkInbox);
    const Core::TEntityId drafts = Folder(account, Domain::mfkDrafts);
    Domain::TMailMessage original = Message(inbox, Domain::mssNone, account);
    original.FromName = "Max";
    original.FromAddress = "max@example.test";
    original.ToAddresses = "Ines <INES@example.test>; eva@example.test";
    original.CcAddresses = "ines@example.test, kai@example.test";
    original.Subject = "Lieferung";
    original.InternetMessageId = "<lieferung-2@example.test>";
    original.InReplyTo = "<lieferung-1@example.test>";
    original.References = "<start@example.test>\r\n <lieferung-1@example.test>";
    original.BodyText = "Kommt Montag.";
    FContext->FMailRepository->SaveMessage(original);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.FPrompts->ConfirmHook = [](const std::string&, const std::string&) { return false; };
    form.show();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    TVelmoraFrame& frame = *form.MailFrame();
    // The first view the window opens is in place before the test chooses its folders.
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() >= 1 && !frame.ListLoaderRunning() && !frame.ListLoadScheduled(); }));
    const auto show = [&](const Core::TEntityId& AFolder, size_t ACount) {
        frame.SelectFolder(account, AFolder);
        const bool shown = ProcessUntil([&] {
            return frame.FolderId() == AFolder && !frame.ListLoaderRunning() && !frame.ListLoadScheduled() && frame.Messages().size() == ACount;
        });
        EXPECT_TRUE(shown) << (frame.FolderId() == AFolder) << " " << frame.Messages().size();
        return shown;
    };
    const auto menuEntry = [&](const char* AName) -> QAction* {
        for (QAction* item : frame.MessageContextMenu()->actions())
            if (item->objectName() == QLatin1String(AName))
                return item;
        return nullptr;
    };
    const auto received = [&](int ANumber) {
        char name[16];
        std::snprintf(name, sizeof name, "/%04d.eml", ANumber);
        const std::string file = FOutDir + name;
        EXPECT_TRUE(ProcessUntil([&] { return fs::exists(file) && !form.FMailOperationBusy; })) << form.StatusText().toStdString();
        return ReceivedHeaders(ComposePeers::ReadFile(file));
    };
    const auto answerVia = [&](const char* AEntry) {
        EXPECT_TRUE(show(inbox, 1));
        frame.MessageList()->SetSelectedIndex(0);
        EXPECT_TRUE(frame.MessageContextMenuPopup());
        QAction* entry = menuEntry(AEntry);
        EXPECT_TRUE(entry != nullptr && entry->isEnabled()) << AEntry;
        if (entry != nullptr)
            entry->trigger();
        EXPECT_TRUE(compose->isVisible()) << AEntry;
    };

    answerVia("ReplyAllContextItem");
    EXPECT_EQ(compose->ToEdit()->Text(), "max@example.test");
    EXPECT_EQ(compose->CcEdit()->Text(), "eva@example.test; kai@example.test");
    compose->SendButtonClick();
    const std::string reply = received(1);
    EXPECT_EQ(HeaderValue(reply, "In-Reply-To"), "<lieferung-2@example.test>") << reply;
    EXPECT_EQ(HeaderValue(reply, "References"), "<start@example.test> <lieferung-1@example.test> <lieferung-2@example.test>") << reply;
    EXPECT_EQ(Core::AsciiLowerCase(HeaderValue(reply, "To") + HeaderValue(reply, "Cc")).find("ines@"), std::string::npos) << reply;

    answerVia("ForwardContextItem");
    compose->ToEdit()->SetText("lena@example.test");
    compose->SendButtonClick();
    const std::string forward = received(2);
    EXPECT_EQ(HeaderValue(forward, "In-Reply-To"), "") << forward;
    EXPECT_EQ(HeaderValue(forward, "References"), "<start@example.test> <lieferung-1@example.test> <lieferung-2@example.test>") << forward;

    // A draft of the account saved and closed, then opened from its Drafts folder with
    // "Öffnen".
    compose->BeginNew(account);
    compose->show();
    compose->ToEdit()->SetText("ole@example.test");
    compose->SubjectEdit()->setText(QStringLiteral("Entwurf eins"));
    compose->SaveDraftButtonClick();
    const Core::TEntityId draftId = compose->Session().Message().Id;
    compose->hide();
    ASSERT_TRUE(show(drafts, 1));
    frame.MessageList()->SetSelectedIndex(0);
    ASSERT_TRUE(frame.MessageContextMenuPopup());
    QAction* open = menuEntry("OpenMessageContextItem");
    ASSERT_NE(open, nullptr);
    open->trigger();
    ASSERT_TRUE(compose->isVisible());
    auto* viewer = SharedDialog("TVelMessageForm");
    EXPECT_TRUE(viewer == nullptr || !viewer->isVisible());
    EXPECT_EQ(compose->Session().Message().Id, draftId);
    EXPECT_FALSE(compose->Session().IsNewComposition());
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Entwurf eins"));
    EXPECT_EQ(compose->ToEdit()->Text(), "ole@example.test");
    // Saved again, it stays the one draft.
    compose->SubjectEdit()->setText(QStringLiteral("Entwurf zwei"));
    compose->SaveDraftButtonClick();
    const std::vector<Domain::TMailMessage> saved = FContext->FMailRepository->GetMessageSummaries(drafts, "");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Id, draftId);
    EXPECT_EQ(saved[0].Subject, "Entwurf zwei");
    compose->SendButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
    EXPECT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();
    const std::string sent = received(3);
    EXPECT_EQ(HeaderValue(sent, "Subject"), "Entwurf zwei") << sent;
    // The draft itself went: none is left behind in Drafts.
    EXPECT_EQ(Stored(draftId).SendState, Domain::mssSent);
    EXPECT_TRUE(FContext->FMailRepository->GetMessageSummaries(drafts, "").empty());
    form.FShutdownReadyToClose = true;
}

// A new HTML message as a person writes it: a line, a bulleted list of two points by the
// ribbon, a picture from a file; no Cc. The received MIME read by Python's email package
// has no empty header, no editor attribute and no bare span in its HTML, and its plain
// text keeps the list.
TEST_F(ComposeRoad, ANewHtmlMessageGoesOutWithoutEditorMarksAndWithItsListInThePlainText)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-mime-");
    TVelmoraMainForm form;
    TVelComposeForm* compose = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenNewMessage(form, account, QStringLiteral("Liste"), compose));
    QWidget* canvas = ComposeCanvas(*compose);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(canvas->width() / 2, canvas->height() - 10));
    QTest::keyClicks(canvas, QStringLiteral("Hallo Eva,"));
    QTest::keyClick(canvas, Qt::Key_Return);
    compose->BulletButtonClick();
    QTest::keyClicks(canvas, QStringLiteral("Punkt eins"));
    QTest::keyClick(canvas, Qt::Key_Return);
    QTest::keyClicks(canvas, QStringLiteral("Punkt zwei"));
    QTest::keyClick(canvas, Qt::Key_Return);
    QTest::keyClick(canvas, Qt::Key_Return);
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const std::string pictureFile = GFolder + "/Bild.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(pictureFile), "PNG"));
    compose->FChooseImageFiles = [&] { return std::vector<std::string> { pictureFile }; };
    compose->PictureButtonClick();
    ASSERT_NE(compose->EditorContent().BodyHtml.find("data-vel-object-id"), std::string::npos)
        << "the editor keeps its object marks while editing";
    std::string parsed;
    ASSERT_NO_FATAL_FAILURE(SendAndReadReceived(form, *compose, parsed));
    EXPECT_EQ(parsed.find("HEADER Cc="), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("HEADER To=[eva@example.test]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("IMAGE image/png"), std::string::npos) << parsed;
    const std::string html = PartText(parsed, "text/html");
    const std::string text = PartText(parsed, "text/plain");
    ASSERT_FALSE(html.empty()) << parsed;
    EXPECT_EQ(html.find("data-vel-"), std::string::npos) << html;
    EXPECT_EQ(html.find("<span>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<span></span>"), std::string::npos) << html;
    EXPECT_NE(html.find(">Punkt eins</li>"), std::string::npos) << html;
    EXPECT_NE(html.find("src=\"cid:"), std::string::npos) << html;
    EXPECT_NE(text.find("Hallo Eva,\n- Punkt eins\n- Punkt zwei\n"), std::string::npos) << text;
    form.FShutdownReadyToClose = true;
}

// A plain-text message ("Nur Text") typed as a person types it, with the formatting keys
// pressed between the words and over a selected line, and with the window's formatting
// commands run while the body is plain: the received text/plain holds the lines as typed
// (a table line with its pipes and spaces, an empty line), and no markup.
TEST_F(ComposeRoad, APlainTextMessageGoesOutAsTypedWhateverFormattingIsAskedFor)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-plain-");
    TVelmoraMainForm form;
    TVelComposeForm* compose = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenNewMessage(form, account, QStringLiteral("Nur Text"), compose));
    compose->RibbonButton("PlainTextFormatButton")->Click();
    ASSERT_TRUE(compose->PlainTextMode());
    QWidget* body = compose->BodyPreview();
    ASSERT_TRUE(body->isVisible());
    body->setFocus(Qt::OtherFocusReason);
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> formatKeys {
        { Qt::Key_B, Qt::ControlModifier }, { Qt::Key_I, Qt::ControlModifier }, { Qt::Key_U, Qt::ControlModifier },
        { Qt::Key_E, Qt::ControlModifier }, { Qt::Key_R, Qt::ControlModifier }, { Qt::Key_L, Qt::ControlModifier },
        { Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier }, { Qt::Key_M, Qt::ControlModifier },
        { Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier }, { Qt::Key_1, Qt::ControlModifier },
        { Qt::Key_5, Qt::ControlModifier },
    };
    QTest::keyClicks(body, QStringLiteral("Hallo Eva,"));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("das ist "));
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(body, QStringLiteral("wichtig"));
    QTest::keyClick(body, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(body, QStringLiteral(" und normal."));
    QTest::keyClick(body, Qt::Key_Return);
    QTest::keyClicks(body, QStringLiteral("Name | Menge | Preis"));
    QTest::keyClick(body, Qt::Key_Return);
    // Characters a keyboard layout gives directly (QTest's clicks know ASCII only).
    for (const QChar character : QStringLiteral("Kaffee |  2    | 3,50 für Jürgen")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(body, &press);
    }
    // Each formatting key over the whole last line, then the caret back at its end.
    QTest::keyClick(body, Qt::Key_Home, Qt::ShiftModifier);
    for (const auto& [key, modifiers] : formatKeys)
        QTest::keyClick(body, key, modifiers);
    QTest::keyClick(body, Qt::Key_End);
    // A last Enter leaves a new line that is still empty.
    QTest::keyClick(body, Qt::Key_Return);
    // The window's formatting commands reach the handlers while the body is plain (their
    // buttons are disabled; a command may still come from elsewhere).
    compose->BodyEditor()->SetSelection(0, 5);
    for (void (TVelComposeForm::*command)() : { &TVelComposeForm::BoldButtonClick, &TVelComposeForm::ItalicButtonClick,
             &TVelComposeForm::UnderlineButtonClick, &TVelComposeForm::StrikeoutButtonClick, &TVelComposeForm::SubscriptButtonClick,
             &TVelComposeForm::SuperscriptButtonClick, &TVelComposeForm::BulletButtonClick, &TVelComposeForm::NumberingButtonClick,
             &TVelComposeForm::AlignCenterButtonClick, &TVelComposeForm::AlignRightButtonClick, &TVelComposeForm::AlignJustifyButtonClick,
             &TVelComposeForm::GrowFontButtonClick, &TVelComposeForm::ShrinkFontButtonClick, &TVelComposeForm::TextColorRedButtonClick,
             &TVelComposeForm::IncreaseIndentButtonClick, &TVelComposeForm::WideSpacingButtonClick, &TVelComposeForm::HeadingButtonClick,
             &TVelComposeForm::QuoteButtonClick, &TVelComposeForm::CodeButtonClick, &TVelComposeForm::HorizontalRuleButtonClick,
             &TVelComposeForm::ClearFormattingButtonClick })
        (compose->*command)();
    const std::string typed = "Hallo Eva,\n\ndas ist wichtig und normal.\nName | Menge | Preis\nKaffee |  2    | 3,50 für Jürgen";
    QString written = compose->BodyEditor()->Text();
    written.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    written.remove(QChar(0x200B));
    EXPECT_EQ(written.toStdString(), typed + "\n") << "the plain body holds what was typed";
    std::string parsed;
    ASSERT_NO_FATAL_FAILURE(SendAndReadReceived(form, *compose, parsed));
    EXPECT_EQ(PartText(parsed, "text/html"), "") << parsed;
    EXPECT_EQ(PartText(parsed, "text/plain"), typed + "\n\n") << parsed;
    form.FShutdownReadyToClose = true;
}

namespace {

// The text of the first text/calendar part of a received message, decoded, with the
// header lines of that part before it.
std::string CalendarPart(const std::string& AData, std::string& AHeaders)
{
    const size_t type = AData.find("Content-Type: text/calendar");
    if (type == std::string::npos)
        return {};
    const size_t body = AData.find("\r\n\r\n", type);
    AHeaders = AData.substr(type, body - type);
    const size_t end = AData.find("\r\n--", body + 4);
    const std::string text = AData.substr(body + 4, end == std::string::npos ? std::string::npos : end - body - 4);
    return AHeaders.find("base64") != std::string::npos ? Core::Base64Decode(text) : text;
}

// iCalendar text with its folded lines joined (RFC 5545 §3.1).
std::string UnfoldedICalendar(const std::string& AText)
{
    std::string unfolded;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        unfolded += AText[i];
    }
    return unfolded;
}

}

// A meeting organised here and deleted in the calendar: once the deletion is done, its
// attendees get the cancellation through the account's SMTP server, an iCalendar CANCEL of
// the meeting's UID in a text/calendar part with that method (RFC 6047), the optional
// attendees in Cc. A meeting someone else organised sends nothing from here.
TEST_F(ComposeRoad, ADeletedMeetingOrganisedHereSendsItsAttendeesTheCancellation)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-cancel-road-");
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = account;
    calendar.DisplayName = "Besprechungen";
    FContext->FCalendarRepository->SaveCalendar(calendar);
    const QDate today = QDate::currentDate();
    const Core::TDateTime start = Core::TDateTime::Encode(today.year(), today.month(), today.day(), 11);
    Domain::TAppointment meeting;
    meeting.Id = Core::NewEntityId();
    meeting.CalendarId = calendar.Id;
    meeting.Subject = "Quartalsplanung";
    meeting.Location = "Raum 4";
    meeting.StartUtc = start;
    meeting.EndUtc = start.AddMinutes(60);
    meeting.IsMeeting = true;
    meeting.ICalUid = "quartal-1@example.test";
    meeting.OrganizerName = "Ines";
    meeting.OrganizerAddress = "ines@example.test";
    meeting.RequiredAttendees = "Anna <anna@example.org>";
    meeting.OptionalAttendees = "bob@example.org";
    FContext->FCalendarRepository->SaveAppointment(meeting);
    Domain::TAppointment foreign = meeting;
    foreign.Id = Core::NewEntityId();
    foreign.Subject = "Runde des Chefs";
    foreign.ICalUid = "chef-1@example.test";
    foreign.StartUtc = start.AddMinutes(120);
    foreign.EndUtc = start.AddMinutes(150);
    foreign.OrganizerName = "Chef";
    foreign.OrganizerAddress = "chef@example.org";
    foreign.RequiredAttendees = "ines@example.test";
    foreign.OptionalAttendees.clear();
    FContext->FCalendarRepository->SaveAppointment(foreign);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    // Tall enough for the day view to show the working day.
    form.resize(1400, 1200);
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    TMainCommandPresenter& commands = form.MainRibbon()->Presenter();
    ASSERT_TRUE(ProcessUntil([&] { return !form.ModuleSwitchTimer->isActive() && !form.FModuleSwitcher->ModuleLoadRunning(); }));
    form.ActivateModule(vmmCalendar);
    ASSERT_TRUE(ProcessUntil([&] { return commands.StateInput().Module == vmmCalendar; }));
    auto* frame = dynamic_cast<TVelCalendarFrame*>(form.ModuleFrame(vmmCalendar));
    ASSERT_NE(frame, nullptr);
    Domain::TMailCalendar listed;
    ASSERT_TRUE(ProcessUntil([&] { return frame->TryGetCalendar(calendar.Id, listed); }));
    frame->SetCalendarVisible(calendar.Id, true);
    commands.ButtonClicked("CalendarDayButton");
    frame->GoToToday();
    frame->Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return !form.FModuleSwitcher->ModuleLoadRunning() && !form.FModuleSwitcher->FModuleDataPending; }));
    const auto selectShown = [&](const Core::TEntityId& AId) { return CalendarTesting::SelectShownAppointment(*frame, AId); };
    const auto stored = [&](const Core::TEntityId& AId) {
        Domain::TAppointment appointment;
        return FContext->FCalendarRepository->TryGetAppointment(AId, appointment);
    };
    form.FPimCommands->FAskAppointmentDelete = [](const Domain::TAppointment&) { return adcWhole; };

    // Someone else's meeting goes without a word from here.
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(foreign.Id); })) << [&] {
        std::string shown;
        const TVelCalendarBoard* board = frame->CalendarSurface();
        for (int pane = 0; pane < board->PaneCount(); ++pane)
            for (const auto& each : board->Pane(pane).Surface->Appointments())
                shown += each.Subject + " " + each.StartUtc.ToIso8601() + "; ";
        return std::to_string(board->PaneCount()) + " " + shown;
    }();
    ASSERT_TRUE(ProcessUntil([&] { return commands.ButtonEnabled("DeleteButton"); }));
    commands.ButtonClicked("DeleteButton");
    ASSERT_TRUE(ProcessUntil([&] { return !form.FPimCommands->AppointmentDeleteRunning() && !stored(foreign.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return form.StatusText() == QStringLiteral("Termin wurde gelöscht."); }));
    EXPECT_FALSE(compose->isVisible());

    ASSERT_TRUE(ProcessUntil([&] { return selectShown(meeting.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return commands.ButtonEnabled("DeleteButton"); }));
    commands.ButtonClicked("DeleteButton");
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible() && !compose->Session().Attachments().empty(); }))
        << form.StatusText().toStdString();
    EXPECT_FALSE(stored(meeting.Id));
    EXPECT_EQ(compose->ToEdit()->Text(), "Anna <anna@example.org>");
    EXPECT_EQ(compose->CcEdit()->Text(), "bob@example.org");
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Abgesagt: Quartalsplanung"));
    ASSERT_EQ(compose->Session().Attachments().size(), 1u);
    EXPECT_EQ(compose->Session().Attachments()[0].ContentType, "text/calendar; method=CANCEL; charset=UTF-8");
    compose->SendButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
    EXPECT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();

    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0001.eml") && !form.FMailOperationBusy; }))
        << form.StatusText().toStdString();
    EXPECT_FALSE(fs::exists(FOutDir + "/0002.eml"));
    const std::string data = ComposePeers::ReadFile(FOutDir + "/0001.eml");
    EXPECT_NE(data.find("anna@example.org"), std::string::npos) << data;
    EXPECT_NE(data.find("bob@example.org"), std::string::npos) << data;
    std::string partHeaders;
    const std::string ics = CalendarPart(data, partHeaders);
    EXPECT_NE(partHeaders.find("method=CANCEL"), std::string::npos) << partHeaders;
    const std::string unfolded = UnfoldedICalendar(ics);
    for (const char* line : { "\r\nMETHOD:CANCEL\r\n", "\r\nUID:quartal-1@example.test\r\n", "\r\nSTATUS:CANCELLED\r\n",
             "\r\nORGANIZER;CN=\"Ines\":mailto:ines@example.test\r\n", "mailto:anna@example.org\r\n", "mailto:bob@example.org\r\n" })
        EXPECT_NE(unfolded.find(line), std::string::npos) << line << "\n" << unfolded;
    EXPECT_EQ(unfolded.find("RECURRENCE-ID"), std::string::npos) << unfolded;
    EXPECT_EQ(unfolded.find("BEGIN:VALARM"), std::string::npos) << unfolded;
    form.FShutdownReadyToClose = true;
}

// A meeting invited to, moved, and invited to again: the second invitation carries a
// higher SEQUENCE than the first (RFC 5546 §2.1.4), so the attendees' calendars take it
// for the update of the meeting they hold and move it, not for a repeat of the old one.
TEST_F(ComposeRoad, AMovedMeetingGoesOutAgainAsANewRevision)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-sequence-road-");
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = account;
    calendar.DisplayName = "Besprechungen";
    FContext->FCalendarRepository->SaveCalendar(calendar);
    Domain::TAppointment meeting;
    meeting.Id = Core::NewEntityId();
    meeting.SeriesMasterId = meeting.Id;
    meeting.CalendarId = calendar.Id;
    meeting.Subject = "Quartalsplanung";
    meeting.StartUtc = Core::TDateTime::Encode(2027, 3, 4, 8);
    meeting.EndUtc = meeting.StartUtc.AddMinutes(60);
    meeting.IsMeeting = true;
    meeting.RequiredAttendees = "Anna <anna@example.org>";
    FContext->FAppointmentService->SaveAppointment(meeting);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    auto* dialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(dialog->OnMeetingInvitation);
    const auto invite = [&](const Domain::TAppointment& AMeeting, const std::string& AFile) {
        dialog->OnMeetingInvitation(AMeeting);
        ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible() && !compose->Session().Attachments().empty(); }))
            << form.StatusText().toStdString();
        compose->SendButtonClick();
        ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
        ASSERT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();
        ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/" + AFile) && !form.FMailOperationBusy; }))
            << form.StatusText().toStdString();
    };
    const auto calendarLines = [&](const std::string& AFile) {
        std::string headers;
        return UnfoldedICalendar(CalendarPart(ComposePeers::ReadFile(FOutDir + "/" + AFile), headers));
    };
    ASSERT_NO_FATAL_FAILURE(invite(meeting, "0001.eml"));
    Domain::TAppointment moved;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(meeting.Id, moved));
    moved.StartUtc = moved.StartUtc.AddHours(1);
    moved.EndUtc = moved.EndUtc.AddHours(1);
    FContext->FAppointmentService->SaveAppointment(moved);
    ASSERT_NO_FATAL_FAILURE(invite(moved, "0002.eml"));

    const std::string first = calendarLines("0001.eml");
    const std::string second = calendarLines("0002.eml");
    for (const std::string* text : {&first, &second})
        EXPECT_NE(text->find("\r\nMETHOD:REQUEST\r\n"), std::string::npos) << *text;
    EXPECT_NE(first.find("\r\nSEQUENCE:0\r\n"), std::string::npos) << first;
    EXPECT_NE(second.find("\r\nSEQUENCE:1\r\n"), std::string::npos) << second;
    EXPECT_NE(first.find("\r\nDTSTART:20270304T080000Z\r\n"), std::string::npos) << first;
    EXPECT_NE(second.find("\r\nDTSTART:20270304T090000Z\r\n"), std::string::npos) << second;
    form.FShutdownReadyToClose = true;
}

namespace {

// An embedded message of a received one as Python's email package reads it: its part's
// transfer encoding, then the embedded message's header lines and its text.
const char* const kParseEmbeddedMessage = R"PY(
import email, sys
from email import policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=policy.default)
for part in m.walk():
    if part.get_content_type() == 'message/rfc822':
        print('CTE [%s]' % part.get('Content-Transfer-Encoding', ''))
        print('DEFECTS %d' % len(part.defects))
        inner = part.get_payload(0)
        for k, v in inner.items():
            print('INNER %s=[%s]' % (k, v))
        print('TEXT [%s]' % inner.get_content())
)PY";

}

// A received message that carries another one as its attachment (an Outlook file's
// embedded message) forwarded: the embedded message goes out as 7bit or 8bit, never
// base64 (RFC 2046 section 5.2.1), and a reader finds its own header and text as they were.
TEST_F(ComposeRoad, AForwardedEmbeddedMessageGoesOutUnencodedWithItsOwnHeader)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-embedded-");
    Domain::TMailMessage original = Message(Folder(account, Domain::mfkInbox), Domain::mssNone, account);
    original.FromName = "Max";
    original.FromAddress = "max@example.test";
    original.Subject = "Zur Kenntnis";
    original.BodyText = "Siehe Anlage.";
    original.HasAttachments = true;
    FContext->FMailRepository->SaveMessage(original);
    // The embedded message as a file with the line ends of the machine that wrote it.
    const std::string embedded = "From: Lena <lena@example.test>\nTo: max@example.test\n"
                                 "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\nMessage-ID: <innen-1@example.test>\n"
                                 "Date: Mon, 7 Dec 2026 09:30:00 +0100\nMIME-Version: 1.0\n"
                                 "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
                                 "Hallo Max,\nviele Grüße aus Köln.\n";
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = original.Id;
    attachment.FileName = "Grüße aus Köln.eml";
    attachment.ContentType = "message/rfc822";
    attachment.LocalPath = GFolder + "/embedded-" + attachment.Id + ".eml";
    ComposePeers::WriteFile(attachment.LocalPath, embedded);
    attachment.SizeBytes = static_cast<int64_t>(embedded.size());
    FContext->FMailRepository->SaveAttachment(attachment);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    compose->BeginForward(original);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    compose->ToEdit()->SetText("eva@example.test");
    ASSERT_EQ(compose->Session().Attachments().size(), 1u);
    compose->SendButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0001.eml") && !form.FMailOperationBusy; }))
        << form.StatusText().toStdString();
    std::string parsed;
    ASSERT_EQ(ComposePeers::RunProgram({ "/usr/bin/python3", "-c", kParseEmbeddedMessage, FOutDir + "/0001.eml" }, &parsed), 0) << parsed;
    EXPECT_NE(parsed.find("CTE [8bit]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("DEFECTS 0"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INNER From=[Lena <lena@example.test>]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INNER Subject=[Grüße aus Köln]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INNER Message-ID=[<innen-1@example.test>]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INNER Date=[Mon, 07 Dec 2026 09:30:00 +0100]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("TEXT [Hallo Max,\nviele Grüße aus Köln.\n]"), std::string::npos) << parsed;
    // On the wire every line of it ends with CR LF.
    const std::string data = ComposePeers::ReadFile(FOutDir + "/0001.eml");
    EXPECT_NE(data.find("Message-ID: <innen-1@example.test>\r\nDate: Mon, 7 Dec 2026 09:30:00 +0100\r\n"), std::string::npos) << data;
    form.FShutdownReadyToClose = true;
}

// The plain-text part of a reply to a plain four-line mail and of a forward of an HTML one
// with a link, as Python's email package reads them at the server: the quote keeps its
// lines, each after "> ", and the link its address after its text.
TEST_F(ComposeRoad, ThePlainPartOfAReplyOrForwardQuotesTheOriginalLineByLineWithItsLinks)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-plainquote-");
    Domain::TMailMessage plain = Message(Folder(account, Domain::mfkInbox), Domain::mssNone, account);
    plain.FromName = "Max";
    plain.FromAddress = "max@example.test";
    plain.Subject = "Vier Zeilen";
    plain.BodyKind = Domain::mbkPlainText;
    plain.BodyText = "Hallo Ines,\r\nZeile zwei\r\n\r\nGruß Max";
    FContext->FMailRepository->SaveMessage(plain);
    Domain::TMailMessage html = Message(Folder(account, Domain::mfkInbox), Domain::mssNone, account);
    html.FromName = "Eva";
    html.FromAddress = "eva@example.test";
    html.Subject = "Mit Link";
    html.BodyKind = Domain::mbkHtml;
    html.BodyHtml = "<html><body><p>Erste Zeile</p><p>Hier ist <a href=\"https://example.test/plan?teil=2\">ein Link</a>.</p></body></html>";
    FContext->FMailRepository->SaveMessage(html);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    const auto sendAndRead = [&](const char* AFile) {
        compose->SendButtonClick();
        EXPECT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
        EXPECT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + AFile) && !form.FMailOperationBusy; })) << form.StatusText().toStdString();
        std::string parsed;
        EXPECT_EQ(ComposePeers::RunProgram({ "/usr/bin/python3", "-c", kParseReceivedMessage, FOutDir + AFile }, &parsed), 0) << parsed;
        return PartText(parsed, "text/plain");
    };

    compose->BeginReply(plain, false, true);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    QTest::keyClicks(ComposeCanvas(*compose), QStringLiteral("Danke dir."));
    const std::string reply = sendAndRead("/0001.eml");
    EXPECT_EQ(reply.rfind("Danke dir.\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("\n> Hallo Ines,\n> Zeile zwei\n>\n> Gruß Max\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\n> Von: Max <max@example.test>\n"), std::string::npos) << reply;

    compose->BeginForward(html);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    compose->ToEdit()->SetText("lena@example.test");
    const std::string forward = sendAndRead("/0002.eml");
    EXPECT_NE(forward.find("\n> Erste Zeile\n> Hier ist ein Link <https://example.test/plan?teil=2>.\n"), std::string::npos) << forward;
    form.FShutdownReadyToClose = true;
}

// Replying to a message the user sent himself (from his Sent folder) answers its
// recipients, as Python's email package reads the headers at the server: reply all goes to
// its To with its Cc, a reply to its To; the user's own address is in neither.
TEST_F(ComposeRoad, AReplyToOnesOwnSentMessageGoesToItsRecipients)
{
    const Core::TEntityId account = AddSendingAccount(FPort, "velmora-compose-ownreply-");
    Domain::TMailMessage sent = Message(Folder(account, Domain::mfkSent), Domain::mssSent, account);
    sent.FromName = "Ines";
    sent.FromAddress = "Ines@Example.test";
    sent.ToAddresses = "Max <max@example.test>; eva@example.test";
    sent.CcAddresses = "kai@example.test; ines@example.test";
    sent.Subject = "Planung";
    sent.InternetMessageId = "<planung-1@example.test>";
    sent.BodyText = "Wie besprochen.";
    FContext->FMailRepository->SaveMessage(sent);

    TVelmoraMainForm form;
    StartMainForm(form);
    form.show();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    const auto sendAndRead = [&](const char* AFile) {
        compose->SendButtonClick();
        EXPECT_TRUE(ProcessUntil([&] { return !compose->Session().SendRunning(); }));
        EXPECT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + AFile) && !form.FMailOperationBusy; })) << form.StatusText().toStdString();
        std::string parsed;
        EXPECT_EQ(ComposePeers::RunProgram({ "/usr/bin/python3", "-c", kParseReceivedMessage, FOutDir + AFile }, &parsed), 0) << parsed;
        return parsed;
    };

    compose->BeginReply(sent, true, true);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    EXPECT_EQ(compose->ToEdit()->Text(), "Max <max@example.test>; eva@example.test");
    EXPECT_EQ(compose->CcEdit()->Text(), "kai@example.test");
    const std::string all = sendAndRead("/0001.eml");
    EXPECT_NE(all.find("HEADER To=[Max <max@example.test>, eva@example.test]"), std::string::npos) << all;
    EXPECT_NE(all.find("HEADER Cc=[kai@example.test]"), std::string::npos) << all;
    EXPECT_NE(all.find("HEADER In-Reply-To=[<planung-1@example.test>]"), std::string::npos) << all;

    compose->BeginReply(sent, false, true);
    compose->show();
    ASSERT_TRUE(ProcessUntil([&] { return compose->isVisible(); }));
    EXPECT_EQ(compose->ToEdit()->Text(), "Max <max@example.test>; eva@example.test");
    EXPECT_EQ(compose->CcEdit()->Text(), "");
    const std::string one = sendAndRead("/0002.eml");
    EXPECT_NE(one.find("HEADER To=[Max <max@example.test>, eva@example.test]"), std::string::npos) << one;
    EXPECT_EQ(one.find("HEADER Cc="), std::string::npos) << one;
    form.FShutdownReadyToClose = true;
}
