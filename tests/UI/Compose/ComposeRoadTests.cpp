// The compose window on the main window's road: Antworten on a selected message opens
// it with the quote, a person types the reply, Senden hands it to the submission worker
// and the send-all run it starts delivers it to aiosmtpd; a saved draft opens again with
// what was typed.

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Compose/ComposeForm.h"
#include "velRibbon/Button/RibbonButton.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <filesystem>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;
namespace ComposePeers = Velmora::Infrastructure::Testing;

namespace {

class ComposeRoad : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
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
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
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
    EXPECT_FALSE(compose->isVisible()) << compose->StatusText().toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return fs::exists(FOutDir + "/0002.eml") && !form.FMailOperationBusy; }))
        << form.StatusText().toStdString();
    const std::string second = ComposePeers::ReadFile(FOutDir + "/0002.eml");
    EXPECT_NE(second.find("Preisliste.txt"), std::string::npos) << second;
    EXPECT_TRUE(fs::exists(picked));
    form.FShutdownReadyToClose = true;
}
