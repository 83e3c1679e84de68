// Links clicked in a displayed message: what leaves the program, what the link-safety
// dialog asks, and the reading pane's road into the handler. The desktop's xdg-open is a
// script on PATH that records its argument (or fails).

#include "../ViewsTestSupport.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Dialogs/LinkSafetyDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/MailLinkHandler.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Views/UiLocalization.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// A stub xdg-open first on PATH: it writes its argument to a file, or fails with code 3.
class MailLinkStubLauncher : public ::testing::Test {
protected:
    // Puts the stub's folder in front of the old PATH, so a search for xdg-open finds the script
    // before the desktop's own launcher. The stub can only be written once FRecord is set, because
    // the script text contains that path.
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // The expected texts are the German ones, whatever an earlier test switched to.
        InitializeLocalization("Languages", "de");
        FRecord = FFolder.File("opened.txt");
        WriteStub(0);
        // The value is copied into FOldPath before setenv runs, since the pointer from getenv may
        // not stay valid afterwards. A missing PATH is kept as an empty string.
        const char* path = std::getenv("PATH");
        FOldPath = path != nullptr ? path : "";
        ::setenv("PATH", (FFolder.Path() + ":" + FOldPath).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", FOldPath.c_str(), 1); }

    // Replaces the script, so a test can change the exit code after SetUp. The script records its
    // argument before it exits, so a failing stub leaves a record too. The printf adds no newline,
    // which lets the tests compare the record exactly.
    void WriteStub(int AExitCode)
    {
        const std::string stub = FFolder.File("xdg-open");
        Peers::WriteFile(stub, "#!/bin/sh\nprintf '%s' \"$1\" > '" + FRecord + "'\nexit " + std::to_string(AExitCode) + "\n");
        // The shell script needs the execute bit to be started by name.
        chmod(stub.c_str(), 0700);
    }
    // Returns what was launched since the last call and deletes the record, so one launch is not
    // counted twice. Without a record the result is empty. Nothing waits here: the tests rely on
    // the script having finished when OpenMailLink returns.
    std::string Opened()
    {
        if (!std::filesystem::exists(FRecord))
            return {};
        std::string text = Peers::ReadFile(FRecord);
        std::filesystem::remove(FRecord);
        return text;
    }

    // Both callbacks write into the fixture's lists through the captured this, so the services
    // must not outlive the test. FConfirmAnswer is read when the question is asked, so a test may
    // change it after calling this.
    TMailLinkServices Services()
    {
        TMailLinkServices services;
        services.ShowError = [this](const std::string& ATitle, const std::string& AText) { FErrors.push_back(ATitle + "|" + AText); };
        services.Confirm = [this](const std::string& AName, const std::string& AAddress, const std::string& ATarget) {
            FQuestions.push_back(AName + "|" + AAddress + "|" + ATarget);
            return FConfirmAnswer;
        };
        return services;
    }

    Peers::TTempFolder FFolder;
    std::string FRecord;
    std::string FOldPath;
    std::vector<std::string> FErrors;
    std::vector<std::string> FQuestions;
    // Starts as a refusal: a test that wants a confirmed link to open has to say so.
    bool FConfirmAnswer = false;
};

Domain::TMailMessage LinkSender()
{
    Domain::TMailMessage message;
    message.FromName = "Ines Berger";
    message.FromAddress = "ines@example.test";
    return message;
}

TEST_F(MailLinkStubLauncher, WhatLeavesTheProgramAndWhatIsRefused)
{
    // Held in a variable outside the table because the rows keep only c_str() pointers into it.
    const std::string refused = "Fehler|Dieser Link kann aus Sicherheitsgründen nicht geöffnet werden.";
    const struct {
        const char* Href;
        bool Result;
        const char* Opened;
        const char* Error;
    } cases[] = {
        { " www.example.org/a?b=1 ", true, "https://www.example.org/a?b=1", "" },
        { "WWW.example.org", true, "https://WWW.example.org", "" },
        { "//example.org/x", true, "https://example.org/x", "" },
        { "https://example.org/", true, "https://example.org/", "" },
        { "mailto:max@example.test", true, "mailto:max@example.test", "" },
        { "#abschnitt", false, "", "" },
        { "  ", false, "", "" },
        { "mailto:", false, "", refused.c_str() },
        { "https://", false, "", refused.c_str() },
        { "file:///etc/passwd", false, "", refused.c_str() },
        { "javascript:alert(1)", false, "", refused.c_str() },
        { "ftp://example.org/f", false, "", refused.c_str() },
        { "tel:+49301234", false, "", refused.c_str() },
        { "https://example.org/\x01x", false, "", refused.c_str() },
        { "https://example.org/\nx", false, "", refused.c_str() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Href);
        // Cleared for each row so that FErrors[0] belongs to it. FQuestions is left alone, which
        // lets the single check after the loop cover all rows.
        FErrors.clear();
        EXPECT_EQ(OpenMailLink(nullptr, LinkSender(), c.Href, false, Services()), c.Result);
        // Also called for refused rows, where an empty result shows that the launcher did not run.
        EXPECT_EQ(Opened(), c.Opened);
        EXPECT_EQ(FErrors.empty() ? std::string() : FErrors[0], c.Error);
    }
    // Confirmation off: the question is never asked.
    EXPECT_TRUE(FQuestions.empty());
}

TEST_F(MailLinkStubLauncher, WithConfirmationOnlyAYesOpensAndAFragmentIsNeverAsked)
{
    FConfirmAnswer = false;
    EXPECT_FALSE(OpenMailLink(nullptr, LinkSender(), "www.example.org", true, Services()));
    EXPECT_EQ(Opened(), "");
    EXPECT_TRUE(FErrors.empty());
    ASSERT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(FQuestions[0], "Ines Berger|ines@example.test|https://www.example.org");
    EXPECT_FALSE(OpenMailLink(nullptr, LinkSender(), "#teil", true, Services()));
    // Still one question: the fragment returned false without adding a second.
    EXPECT_EQ(FQuestions.size(), 1u);
    FConfirmAnswer = true;
    EXPECT_TRUE(OpenMailLink(nullptr, LinkSender(), "www.example.org", true, Services()));
    EXPECT_EQ(Opened(), "https://www.example.org");
    // No dialog to ask: nothing opens and nothing is said.
    TMailLinkServices none = Services();
    // FConfirmAnswer is still true here, so the false result below comes from the missing callback
    // and not from a refusal.
    none.Confirm = nullptr;
    EXPECT_FALSE(OpenMailLink(nullptr, LinkSender(), "www.example.org", true, none));
    EXPECT_EQ(Opened(), "");
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(MailLinkStubLauncher, ALauncherFailureShowsTheReasonOnTheNextLine)
{
    WriteStub(3);
    EXPECT_FALSE(OpenMailLink(nullptr, LinkSender(), "https://example.org", false, Services()));
    ASSERT_EQ(FErrors.size(), 1u);
    // rfind with position 0 is a prefix test. Only the first line is fixed; the reason after the
    // line break is checked just for the stub's exit code, "(3)".
    EXPECT_EQ(FErrors[0].rfind("Fehler|Der Link konnte nicht geöffnet werden.\r\n", 0), 0u) << FErrors[0];
    EXPECT_NE(FErrors[0].find("(3)"), std::string::npos) << FErrors[0];
}

TEST_F(MailLinkStubLauncher, AFragmentScrollsTheViewerWithoutAQuestionEvenWithConfirmationOn)
{
    HtmlViewer::THtmlViewerViewport viewport;
    viewport.resize(424, 160);
    viewport.show();
    std::string html = "<html><body>";
    // Thirty paragraphs push the heading below the 160 pixel high viewport, and the thirty after
    // it leave room to scroll it up.
    for (int i = 0; i < 30; ++i)
        html += "<p>Absatz " + std::to_string(i) + "</p>";
    html += "<h2 id=\"teil\">Teil zwei</h2>";
    for (int i = 0; i < 30; ++i)
        html += "<p>Weiter " + std::to_string(i) + "</p>";
    html += "</body></html>";
    // The layout is built for the viewport's current width, so resizing has to come first.
    viewport.LoadPreparedHtml(html, *HtmlViewer::BuildHtmlLayoutCached(html, viewport.GetDocumentViewportWidth()));
    QScrollBar* bar = viewport.verticalScrollBar();
    // Without a scroll range the position would stay 0 whatever the handler did, and the checks
    // below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    FConfirmAnswer = false;
    // A fragment the document does not hold moves nothing.
    EXPECT_FALSE(OpenMailLink(&viewport, LinkSender(), "#fehlt", true, Services()));
    EXPECT_EQ(bar->value(), 0);
    // The blanks around the fragment are trimmed. The confirmation answer is still no, so a
    // question asked by mistake would show up in FQuestions.
    EXPECT_TRUE(OpenMailLink(&viewport, LinkSender(), " #teil ", true, Services()));
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(FQuestions.empty());
    EXPECT_TRUE(FErrors.empty());
    EXPECT_EQ(Opened(), "");
}

TEST_F(MailLinkStubLauncher, TheReadingPanesLinkClickGoesThroughTheHandler)
{
    TVelmoraFrame frame;
    // The frame takes a function that supplies the services, which puts the recording callbacks in
    // place of real dialogs.
    frame.LinkServices = [this] { return Services(); };
    auto* viewer = dynamic_cast<HtmlViewer::THtmlViewer*>(frame.ReadingPaneView()->HtmlViewer());
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->OnLinkClick());
    EXPECT_TRUE(frame.ConfirmMailLinks());
    FConfirmAnswer = true;
    // The viewer's callback is called directly, so the test covers the wiring from pane to handler
    // without needing a laid-out link or a mouse position.
    viewer->OnLinkClick()(viewer, "www.example.org/news");
    EXPECT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(Opened(), "https://www.example.org/news");
    // The stored preference "no confirmation" reaches the handler.
    frame.ConfigureLinkSecurity(false);
    viewer->OnLinkClick()(viewer, "https://example.org/b");
    // The count stays at the one question from the first click, while the second link opens all
    // the same.
    EXPECT_EQ(FQuestions.size(), 1u);
    EXPECT_EQ(Opened(), "https://example.org/b");
}

TEST(LinkSafetyDialog, EnterAndEscapeRefuseAndOnlyOpenAccepts)
{
    ViewsTest::EnsureWidgetApplication();
    TVelLinkSafetyDialog dialog;
    EXPECT_EQ(dialog.size(), QSize(640, 392));
    EXPECT_EQ(dialog.minimumSize(), QSize(640, 392));
    // A blank name and an empty address both get a placeholder text, and the destination is
    // trimmed.
    dialog.Prepare("  ", "", "  https://example.org/very/long  ");
    EXPECT_EQ(dialog.SenderNameLabel()->toolTip(), QStringLiteral("Kein Name angegeben"));
    EXPECT_EQ(dialog.SenderAddressLabel()->toolTip(), QStringLiteral("Keine E-Mail-Adresse angegeben"));
    EXPECT_EQ(dialog.DestinationMemo()->toPlainText(), QStringLiteral("https://example.org/very/long"));
    EXPECT_TRUE(dialog.DestinationMemo()->isReadOnly());
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        dialog.Prepare("Ines", "ines@example.test", "https://example.org");
        // open() returns at once, unlike exec(), so the test can send keys to the visible dialog.
        // Each round prepares and opens it anew because the key before closed it.
        dialog.open();
        ASSERT_TRUE(dialog.isVisible());
        // Return goes to the focused button. With the focus on Cancel, a hasty Return refuses the
        // link.
        EXPECT_EQ(dialog.focusWidget(), dialog.CancelButton());
        QTest::keyClick(dialog.focusWidget(), key);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << key;
    }
    dialog.Prepare("Ines", "ines@example.test", "https://example.org");
    dialog.open();
    dialog.OpenButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A long name is cut with an ellipsis; the whole name stays in the tool tip.
    const std::string longName(300, 'x');
    dialog.Prepare(longName, "a@b.test", "https://example.org");
    EXPECT_TRUE(dialog.SenderNameLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(dialog.SenderNameLabel()->toolTip().size(), 300);
}

// The sender's name and address come from the mail: shown as they stand, never as markup
// (a name holding an image of "/dev/zero" made Qt read that file without end as the dialog
// opened).
TEST(LinkSafetyDialog, TheSendersNameAndAddressAreShownAsPlainText)
{
    ViewsTest::EnsureWidgetApplication();
    TVelLinkSafetyDialog dialog;
    const std::string name = "<img src=\"/nonexistent.png\"><b>Bank</b>";
    const std::string address = "<i>a</i>@x.test";
    dialog.Prepare(name, address, "https://example.org");
    for (const auto& [label, text] : {std::pair {dialog.SenderNameLabel(), name}, std::pair {dialog.SenderAddressLabel(), address}}) {
        // A QLabel left on automatic format guesses from its text whether it is markup. Either the
        // format is fixed to plain text, or the text must not look like markup to Qt.
        EXPECT_TRUE(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())) << text;
        EXPECT_EQ(label->text().toStdString(), text);
        // A tool tip has no format setting of its own and Qt guesses there too, so the text has to
        // arrive already escaped.
        EXPECT_EQ(label->toolTip().toStdString(), Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNoWrap).toStdString());
    }
}

}
