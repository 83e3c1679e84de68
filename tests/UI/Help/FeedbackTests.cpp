/*
 * Checks the feedback form on three levels: the presenter alone against a recording view and
 * client, the ticket client against a local TLS service, and the whole dialog with that service
 * behind it. In the presenter tests a send click leaves a closure in the view's Pending; running
 * it submits the ticket and hands the answer back, so the form can be examined in between. The
 * service tests share a fixture that prepares certificates and trust before the process starts,
 * and they read what arrived from that process's log.
 */
#include "Infrastructure/Http/SupportTickets.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Help/FeedbackDialog.h"
#include "UI/Help/FeedbackPresenter.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include "../ViewsTestSupport.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include <QtTest/QTest>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
namespace Peers = Velmora::Infrastructure::Testing;

namespace {

// Plays the form without widgets. A test writes Title and Description directly, as typing would,
// and the messages return at once instead of waiting for a user.
class TFeedbackFakeView : public IVelFeedbackView {
public:
    void SetCaption(const std::string& AText) override { Caption = AText; }
    void SetHeader(const std::string& ATitle, const std::string& ASubtitle) override
    {
        HeaderTitle = ATitle;
        HeaderSubtitle = ASubtitle;
    }
    std::string TitleText() const override { return Title; }
    void SetTitleText(const std::string& AText) override { Title = AText; }
    std::string DescriptionText() const override { return Description; }
    void SetDescriptionText(const std::string& AText) override { Description = AText; }
    void SetStatus(const std::string& AText) override { Statuses.push_back(AText); }
    void FocusTitle() override { Focus = "title"; }
    void FocusDescription() override { Focus = "description"; }
    void SetButtonsEnabled(bool AEnabled) override { ButtonsEnabled = AEnabled; }
    void ShowInfo(const std::string& ATitle, const std::string& AMessage) override { Info = ATitle + ": " + AMessage; }
    void OfferCopy(const std::string& ATitle, const std::string& AQuestion, const std::string& AText) override
    {
        Offered = ATitle + ": " + AQuestion;
        OfferedText = AText;
    }
    // Three states: -1 from the start means Finish was not called and the form is still open, 0 is
    // a cancel, 1 an accepted form.
    void Finish(bool AAccepted) override { Finished = AAccepted ? 1 : 0; }
    // Nothing runs here. Calling Pending later runs AWork and passes its result straight to ADone
    // on the caller's thread, so no waiting is needed.
    void RunSubmission(std::function<Infrastructure::TSupportTicketResult()> AWork,
        std::function<void(const Infrastructure::TSupportTicketResult&)> ADone) override
    {
        // Held until the test lets it finish, so the state while sending can be seen.
        Pending = [work = std::move(AWork), done = std::move(ADone)] { done(work()); };
    }

    std::string Caption, HeaderTitle, HeaderSubtitle, Title, Description, Focus, Info, Offered, OfferedText;
    std::vector<std::string> Statuses;
    bool ButtonsEnabled = true;
    int Finished = -1;
    std::function<void()> Pending;
};

// Replies with whatever Answer holds when Submit is called, so a test must set it before it runs
// the held submission.
class TFeedbackFakeClient : public Infrastructure::ISupportTicketClient {
public:
    Infrastructure::TSupportTicketResult Submit(const Infrastructure::TSupportTicket& ATicket) override
    {
        Tickets.push_back(ATicket);
        return Answer;
    }
    bool Configured() const override { return HasService; }
    Infrastructure::TSupportTicketResult Answer;
    std::vector<Infrastructure::TSupportTicket> Tickets;
    bool HasService = true;
};

}

// Without a support service nothing can ever be sent: the dialog says so, promises no later
// try, sends nothing and offers the text for the clipboard; the dialog stays open.
TEST(FeedbackPresenter, WithoutASupportServiceItSaysSoAndOffersTheText)
{
    FinalizeLocalization();
    TFeedbackFakeView view;
    TVelFeedbackPresenter presenter(view, "1.0.0.17", "Debian GNU/Linux 12");
    TFeedbackFakeClient client;
    client.HasService = false;
    presenter.Prepare(&client, fkBug, "Absturz", "Beim Öffnen.", "");
    presenter.SendButtonClick();
    EXPECT_EQ(view.Statuses.back(), "Das Senden von Rückmeldungen ist in dieser Installation nicht eingerichtet.");
    EXPECT_EQ(view.Offered, "Fehler melden: Das Senden von Rückmeldungen ist in dieser Installation nicht eingerichtet. "
                            "Möchten Sie den Text der Rückmeldung in die Zwischenablage kopieren?");
    // rfind from position 0 can match at the start alone, so this is a starts-with test; the rest
    // of the JSON context is not compared.
    EXPECT_EQ(view.OfferedText.rfind("Absturz\n\nBeim Öffnen.\n\n{\"application\":\"Velmora\"", 0), 0u) << view.OfferedText;
    EXPECT_TRUE(client.Tickets.empty());
    // An empty function tests false: no submission was handed over. The empty ticket list alone
    // would not show that, since a held submission has recorded nothing yet.
    EXPECT_FALSE(view.Pending);
    EXPECT_TRUE(view.ButtonsEnabled);
    EXPECT_EQ(view.Finished, -1);
}

TEST(FeedbackPresenter, KindsValidationSendingAndAnswers)
{
    FinalizeLocalization();
    const struct {
        TFeedbackKind Kind;
        const char* Caption;
        const char* Subtitle;
    } kinds[] = {
        {fkBug, "Velmora: Fehler melden", "Beschreiben Sie, was passiert ist und was Sie erwartet haben."},
        {fkIdea, "Velmora: Idee senden", "Teilen Sie uns eine Idee zur Verbesserung von Velmora mit."},
        {fkWish, "Velmora: Wunsch senden", "Welche neue Funktion wünschen Sie sich?"},
        {fkQuestion, "Velmora: Frage senden", "Welche Frage können wir für Sie klären?"},
    };
    for (const auto& row : kinds) {
        TFeedbackFakeView view;
        TVelFeedbackPresenter presenter(view, "1.0.0.0", "Debian GNU/Linux 12");
        TFeedbackFakeClient client;
        presenter.Prepare(&client, row.Kind, "", "", "");
        EXPECT_EQ(view.Caption, row.Caption);
        EXPECT_EQ(view.HeaderSubtitle, row.Subtitle);
        EXPECT_EQ(view.Focus, "title");
    }

    TFeedbackFakeView view;
    TVelFeedbackPresenter presenter(view, "1.0.0.17", "Debian GNU/Linux 12");
    TFeedbackFakeClient client;
    presenter.Prepare(&client, fkBug, "  Absturz  ", "", "  Konto: Büro  ");
    EXPECT_EQ(view.Title, "Absturz");
    EXPECT_EQ(view.Focus, "description");
    // Blanks count as no title. The description is empty as well here, so the status also shows
    // that the title is checked first.
    view.Title = "   ";
    presenter.SendButtonClick();
    EXPECT_EQ(view.Statuses.back(), "Bitte geben Sie einen kurzen Titel ein.");
    EXPECT_EQ(view.Focus, "title");
    view.Title = "Absturz";
    presenter.SendButtonClick();
    EXPECT_EQ(view.Statuses.back(), "Bitte beschreiben Sie Ihr Anliegen.");
    EXPECT_EQ(view.Focus, "description");
    EXPECT_FALSE(view.Pending);

    // Sending: the status shows, both buttons are off, Escape does not close.
    view.Description = " Beim Öffnen.\n";
    // The two success flags come first, then the ticket number, the already-existed flag and the
    // error text. The words are shown trimmed, as "Zu kurz."
    client.Answer = {false, false, {}, false, "  Zu kurz.  "};
    presenter.SendButtonClick();
    EXPECT_EQ(view.Statuses.back(), "Rückmeldung wird gesendet …");
    EXPECT_FALSE(view.ButtonsEnabled);
    ASSERT_TRUE(view.Pending);
    EXPECT_TRUE(presenter.FormKey(true));
    EXPECT_EQ(view.Finished, -1);
    // Empties Pending before the closure runs. If it stayed behind, a later click that started no
    // submission would go unnoticed and this one would be sent again.
    std::exchange(view.Pending, {})();
    ASSERT_EQ(client.Tickets.size(), 1u);
    EXPECT_EQ(client.Tickets[0].Title, "Absturz");
    EXPECT_EQ(client.Tickets[0].Description, "Beim Öffnen.");
    // The build is the last part of the version, 17 from 1.0.0.17. The ü is expected as a JSON
    // escape, and comparing the whole text also pins the order of the members.
    EXPECT_EQ(client.Tickets[0].Context,
        "{\"application\":\"Velmora\",\"version\":\"1.0.0.17\",\"build\":\"17\",\"platform\":\"Debian GNU/Linux 12\","
        "\"diagnostic\":\"Konto: B\\u00fcro\"}");
    // A refusal's words, the dialog stays with its buttons.
    EXPECT_EQ(view.Statuses.back(), "Zu kurz.");
    EXPECT_TRUE(view.ButtonsEnabled);
    EXPECT_EQ(view.Finished, -1);

    // A failure without words makes the form use its own general sentence. The view still holds
    // title and description, so another click is enough to send again.
    client.Answer = {};
    presenter.SendButtonClick();
    std::exchange(view.Pending, {})();
    EXPECT_EQ(view.Statuses.back(), "Die Rückmeldung konnte nicht gesendet werden. Bitte versuchen Sie es später erneut.");

    client.Answer = {true, true, "VEL-7", true, {}};
    presenter.SendButtonClick();
    std::exchange(view.Pending, {})();
    EXPECT_EQ(view.Info, "Rückmeldung gesendet: Vielen Dank. Diese Rückmeldung liegt bereits als Vorgang VEL-7 vor.");
    EXPECT_EQ(view.Finished, 1);

    // The first form has finished, so a new ticket gets its own view and presenter. The client is
    // shared and its list keeps growing, hence back() in the checks.
    TFeedbackFakeView fresh;
    TVelFeedbackPresenter second(fresh, "1.0.0.0", "p");
    second.Prepare(&client, fkIdea, "Idee", "Text", "");
    client.Answer = {true, true, "VEL-9", false, {}};
    second.SendButtonClick();
    std::exchange(fresh.Pending, {})();
    EXPECT_EQ(fresh.Info, "Rückmeldung gesendet: Vielen Dank. Ihre Rückmeldung wurde als Vorgang VEL-9 angelegt.");
    EXPECT_EQ(client.Tickets.back().Kind, Infrastructure::stkIdea);
    // Without extra context there is no "diagnostic" member.
    EXPECT_EQ(client.Tickets.back().Context.find("diagnostic"), std::string::npos);
    // Escape after an error closes with Cancel.
    TFeedbackFakeView third;
    TVelFeedbackPresenter closing(third, "1.0.0.0", "p");
    closing.Prepare(&client, fkBug, "t", "d", "");
    EXPECT_TRUE(closing.FormKey(true));
    EXPECT_EQ(third.Finished, 0);
}

// The ticket client against a stand-in service over TLS on loopback.
class SupportTicketService : public ::testing::Test {
protected:
    // The certificate must exist before the process that presents it starts, and its CA must be in
    // the trust folder before a client connects. After a fatal failure here GoogleTest skips the
    // test body but still runs TearDown.
    void SetUp() override
    {
        FFolder = std::make_unique<Peers::TTempFolder>();
        std::filesystem::create_directories(FFolder->File("pki"));
        FPki = std::make_unique<Peers::TTestPki>(FFolder->File("pki"));
        Peers::TCertificateRequest request;
        request.CommonName = "127.0.0.1";
        // The client connects by address, not by name, so the certificate needs the address as an
        // IP entry to pass the host check.
        request.IpAddresses = {"127.0.0.1"};
        const Peers::TTestIdentity identity = FPki->Issue("support", request);
        std::filesystem::create_directories(FFolder->File("trust"));
        std::filesystem::copy_file(FPki->CaFile(), FFolder->File("trust/cacert.pem"));
        Infrastructure::SetTlsProgramFolder(FFolder->File("trust"));
        FPort = Peers::FreeLoopbackPort();
        FService = std::make_unique<Peers::TPeerProcess>(
            std::vector<std::string>{"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/UI/Help/peers/support_standin.py",
                std::to_string(FPort), identity.CertFile, identity.KeyFile, FFolder->File("tickets.log")},
            FFolder->File("service.log"));
        // A started process is not yet a listening one; without this wait the first request could
        // be refused. On failure its log goes into the message.
        ASSERT_TRUE(FService->WaitForPort(FPort)) << Peers::ReadFile(FFolder->File("service.log"));
    }
    void TearDown() override
    {
        // The process object goes first, while the folder with its key and logs still exists.
        FService.reset();
        // This setting belongs to no fixture member, so it has to be cleared by hand or later
        // tests would inherit a folder of this one.
        Infrastructure::SetTlsProgramFolder({});
    }
    Infrastructure::TSupportTicketEndpoint Endpoint(int32_t ATimeoutMs = 30000) const
    {
        return {"https://127.0.0.1:" + std::to_string(FPort) + "/tickets", ATimeoutMs};
    }
    std::vector<nlohmann::json> ReceivedTickets() const
    {
        // The log holds one JSON object per line and is read afresh on each call, so counts can be
        // compared between steps. A line that is not JSON throws and fails the test.
        std::vector<nlohmann::json> tickets;
        std::istringstream lines(Peers::ReadFile(FFolder->File("tickets.log")));
        for (std::string line; std::getline(lines, line);)
            tickets.push_back(nlohmann::json::parse(line));
        return tickets;
    }

    std::unique_ptr<Peers::TTempFolder> FFolder;
    std::unique_ptr<Peers::TTestPki> FPki;
    std::unique_ptr<Peers::TPeerProcess> FService;
    uint16_t FPort = 0;
};

TEST_F(SupportTicketService, AnswersOfTheServiceAndItsFailures)
{
    // 1500 ms bounds the wait for the row that hangs; the default would make it 30 seconds.
    auto client = Infrastructure::CreateSupportTicketClient(Endpoint(1500));
    // A refusal counts as Succeeded without Submitted, because the service did answer. A server
    // failure and a timeout leave both false.
    const struct {
        const char* Title;
        bool Succeeded, Submitted, Existing;
        const char* Ticket;
        const char* Error;
    } cases[] = {
        {"new one", true, true, false, "VEL-42", ""},
        {"existing one", true, true, true, "VEL-7", ""},
        {"refuse this", true, false, false, "", "  Der Titel ist zu allgemein.  "},
        {"fail on the server", false, false, false, "", ""},
        {"hang forever", false, false, false, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Title);
        const auto result = client->Submit({Infrastructure::stkWish, row.Title, "Beschreibung", "{\"application\":\"Velmora\"}"});
        EXPECT_EQ(result.Succeeded, row.Succeeded);
        EXPECT_EQ(result.Submitted, row.Submitted);
        EXPECT_EQ(result.AlreadyExisted, row.Existing);
        EXPECT_EQ(result.TicketNumber, row.Ticket);
        // The client passes the service's words on with their outer blanks; trimming them is left
        // to the presenter.
        EXPECT_EQ(result.ErrorMessage, row.Error);
    }
    const auto tickets = ReceivedTickets();
    // Five, although two rows failed: the log also holds the tickets whose answer was an error or
    // did not come, so a failed result does not mean that nothing arrived.
    ASSERT_EQ(tickets.size(), 5u);
    EXPECT_EQ(tickets[0]["kind"], "wish");
    EXPECT_EQ(tickets[0]["description"], "Beschreibung");
    EXPECT_EQ(tickets[0]["context"], "{\"application\":\"Velmora\"}");
    // Without a configured address nothing is sent.
    auto none = Infrastructure::CreateSupportTicketClient({});
    EXPECT_FALSE(none->Submit({Infrastructure::stkBug, "t", "d", "{}"}).Succeeded);
    EXPECT_EQ(ReceivedTickets().size(), 5u);
}

// The dialog in the window: a prefilled bug report goes to the service, the window stays
// responsive while it is on its way, and the answer's number is shown before it closes.
TEST_F(SupportTicketService, TheDialogSendsAPrefilledReportAndShowsItsNumber)
{
    ViewsTest::EnsureWidgetApplication();
    FinalizeLocalization();
    auto client = Infrastructure::CreateSupportTicketClient(Endpoint());
    CreateApplicationDialogs();
    TVelPromptDialog* prompt = SharedPromptDialog();
    ASSERT_NE(prompt, nullptr);
    std::string info;
    // The thank-you message comes on the shared prompt dialog: read it and confirm.
    QTimer watch;
    watch.setInterval(20);
    // The message opens while ShowFeedbackDialog is still running, so a timer has to confirm it;
    // the test's own flow is held up in that call.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (prompt->isVisible()) {
            info = (prompt->PromptLabel()->text() + prompt->MessageMemo()->toPlainText()).toStdString();
            prompt->OkButton()->click();
        }
    });
    watch.start();
    // ASSERT_NE inside the lambda leaves the lambda, not the test. The flag is set at its end, so
    // checking it afterwards shows that the steps ran through.
    bool checked = false;
    // Queued before the dialog is shown, to run from the event loop while it is open. The locals
    // captured by reference are still alive then.
    QTimer::singleShot(0, [&] {
        TVelmoraFeedbackDialog* dialog = OpenFeedbackDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Velmora: Fehler melden"));
        EXPECT_EQ(dialog->TitleEdit()->text(), QStringLiteral("Synchronisationsfehler in Velmora"));
        // Focus arrives through window events, so it is waited for. With both fields prefilled it
        // goes to the description.
        EXPECT_TRUE(Velmora::TestWait::QtWaitFor("QApplication::focusWidget() == dialog->DescriptionMemo()", [&] { return QApplication::focusWidget() == dialog->DescriptionMemo(); }));
        // QTest delivers the click within this call, so the next three checks see the form before
        // control returns to the event loop.
        QTest::mouseClick(dialog->SendButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->StatusLabel()->text(), QStringLiteral("Rückmeldung wird gesendet …"));
        EXPECT_FALSE(dialog->SendButton()->isEnabled());
        EXPECT_FALSE(dialog->CancelButton()->isEnabled());
        checked = true;
    });
    EXPECT_TRUE(ShowFeedbackDialog(nullptr, client.get(), fkBug, " Synchronisationsfehler in Velmora ",
        "Bei der Synchronisierung wurden 2 Fehler festgestellt.", "operation=sync; error=Zeitüberschreitung"));
    // Stopped before the shared dialogs are destroyed, because its handler uses prompt.
    watch.stop();
    DestroyApplicationDialogs();
    EXPECT_TRUE(checked);
    EXPECT_NE(info.find("Vielen Dank. Ihre Rückmeldung wurde als Vorgang VEL-42 angelegt."), std::string::npos) << info;
    const auto tickets = ReceivedTickets();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0]["kind"], "bug");
    const std::string context = tickets[0]["context"];
    EXPECT_NE(context.find("\"diagnostic\":\"operation=sync; error=Zeit\\u00fcberschreitung\"}"), std::string::npos) << context;
    // The platform differs between machines, so the comparison ends where its value begins.
    EXPECT_EQ(context.rfind("{\"application\":\"Velmora\",\"version\":\"1.0.0.0\",\"build\":\"0\",\"platform\":\"", 0), 0u) << context;
}
