// The automatic reply dialog against the scripted EWS server: load and save through pool
// tasks, the period of settings never scheduled, what a save sends with the replies off,
// a period across a change of daylight saving time, the audience values, accounts that
// offer no automatic replies, a closed dialog dropping a late result, and the program's
// shutdown waiting for a task on a slow server.

#include "../../Shell/ShellStoreFixture.h"
#include "../../../Infrastructure/Net/TestPeers.h"

#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Application/Contracts.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

#include <nlohmann/json.hpp>

#include <set>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;
namespace ReplyPeers = Velmora::Infrastructure::Testing;

namespace {

// The dialog's own audience words go to combo positions and back. Matching ignores case, and
// whatever is not "all" or "contactsOnly" lands on 0, so an unknown value tells external senders
// nothing. "known" counts as unknown here although EWS uses that word: it has to be translated to
// contactsOnly before it gets this far.
TEST(AutomaticReplyAudience, AllAndContactsInAnyCaseAndEverythingElseIsNone)
{
    for (const auto& [value, index] : std::vector<std::pair<std::string, int>> { { "all", 2 }, { "ALL", 2 }, { "contactsOnly", 1 },
             { "CONTACTSONLY", 1 }, { "none", 0 }, { "known", 0 }, { "", 0 } })
        EXPECT_EQ(AutomaticReplyAudienceIndex(value), index) << value;
    EXPECT_EQ(AutomaticReplyAudienceValue(0), "none");
    EXPECT_EQ(AutomaticReplyAudienceValue(1), "contactsOnly");
    EXPECT_EQ(AutomaticReplyAudienceValue(2), "all");
    // A combo box without a selection reports index -1; that too must give a valid audience, and
    // the most reserved one.
    EXPECT_EQ(AutomaticReplyAudienceValue(-1), "none");
}

// Only the fixture's two local accounts: nothing to offer.
class AutomaticReplyLocalOnly : public TShellStoreTest {};

// Two reasons for an empty dialog, told apart by the status text: first no service is bound, then
// a service is bound but has no account to offer. Saving stays off in both.
TEST_F(AutomaticReplyLocalOnly, WithoutAServerAccountTheComboIsEmptyAndSavingIsOff)
{
    TVelAutomaticReplyDialog dialog;
    dialog.PrepareShow();
    EXPECT_EQ(dialog.StatusLabel()->text().toStdString(), "Der Serverdienst ist nicht verfügbar.");
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    // The dialog gets a plain pointer to a service that FContext owns, so the dialog must be gone
    // before the context is. Here it is a local of the test body.
    dialog.Bind(FContext->FAutomaticReplyService.get());
    dialog.PrepareShow();
    EXPECT_EQ(dialog.AccountCombo()->count(), 0);
    EXPECT_FALSE(dialog.SaveButton()->isEnabled());
    EXPECT_EQ(dialog.StatusLabel()->text().toStdString(), "Kein Exchange- oder Microsoft-365-Konto ist eingerichtet.");
    // With no account selected there is nothing to load, so PrepareShow must not have started a
    // pool task.
    EXPECT_FALSE(dialog.TasksRunning());
}

// One HTTPS peer process, its certificates and one Exchange account serve the whole suite; each
// test gets a new dialog and a reset server. Tests reach the server in two ways: through the
// dialog, as the program would, and through Control, which scripts answers and reads the request
// log.
class AutomaticReplyEws : public TShellStoreTest {
protected:
    // The order matters: the folder must exist before the certificates, the certificates and the
    // port before the server process that gets them as arguments, and the port before the account
    // whose address contains it.
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        GReplyFolder = std::make_unique<ReplyPeers::TTempFolder>();
        GReplyPki = std::make_unique<ReplyPeers::TTestPki>(GReplyFolder->Path());
        ReplyPeers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        // The account's address and Control name the loopback address, not localhost. A TLS host
        // check on such a URL compares the certificate's IP entries, so the DNS name alone would
        // not do.
        request.IpAddresses = { "127.0.0.1" };
        const ReplyPeers::TTestIdentity identity = GReplyPki->Issue("ews", request);
        // The test CA's certificate is put into the folder that SetUp hands to
        // SetTlsProgramFolder, so that the server's certificate can be verified.
        ReplyPeers::WriteFile(GReplyFolder->File("cacert.pem"), ReplyPeers::ReadFile(GReplyPki->CaFile()));
        GReplyPort = ReplyPeers::FreeLoopbackPort();
        GReplyServer = std::make_unique<ReplyPeers::TPeerProcess>(std::vector<std::string> { "/usr/bin/python3",
                                                                      VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/ews_server.py",
                                                                      std::to_string(GReplyPort), identity.CertFile, identity.KeyFile },
            GReplyFolder->File("ews.log"));
        // The outcome is kept and not asserted here: SetUp asserts it, so a server that did not
        // come up fails each test with a clear cause.
        GReplyStarted = GReplyServer->WaitForPort(GReplyPort);
        // This context lives for this function alone. It leaves the account in the suite's
        // database file and the password in the vault; the tests then work with FContext.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Anna";
        account.EmailAddress = "anna@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "https://127.0.0.1:" + std::to_string(GReplyPort) + "/EWS/Exchange.asmx";
        settings.OutgoingHost = settings.IncomingHost;
        settings.IncomingUser = "anna";
        // The account id makes the key unique to this account. The secret below is stored under
        // the same key, and it must equal the password SetUp configures on the server, or basic
        // authentication fails.
        settings.CredentialKey = "velmora-test-oof-" + account.Id;
        context.FAccountRepository->SaveAccount(account, settings);
        context.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
        GReplyAccount = account.Id;
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: the running server was given files that lie in the folder, so
        // the process goes before the folder.
        GReplyServer.reset();
        GReplyPki.reset();
        GReplyFolder.reset();
        TShellStoreTest::TearDownTestSuite();
    }
    // The TLS folder has to be set before the first Control call, since Control itself talks HTTPS
    // to the test server. The dialog comes last, when server and context are ready.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // A failed assertion in SetUp makes googletest skip the test body but still run TearDown,
        // which copes with an FDialog that was not created.
        ASSERT_TRUE(GReplyStarted);
        // The status texts read here are the dialog's own; a catalogue an earlier test left
        // would put the language tables' wording in their place.
        FinalizeLocalization();
        Infrastructure::SetTlsProgramFolder(GReplyFolder->Path());
        // The server outlives the single test, and tests expect exact numbers of logged requests,
        // so what an earlier test logged, queued or stored has to go first.
        Control("/__reset", nlohmann::json::object());
        Control("/__config", { { "auth", "basic" }, { "user", "anna" }, { "password", "geheim" } });
        FDialog = std::make_unique<TVelAutomaticReplyDialog>();
        FDialog->Bind(FContext->FAutomaticReplyService.get());
        // Errors are collected instead of shown, so no message box waits for a click and tests can
        // compare number and text.
        FDialog->FShowError = [this](const std::string&, const std::string& AText) { FErrors.push_back(AText); };
        // A fixed zone keeps the expected wall-clock times independent of the machine the tests
        // run on.
        FDialog->FTimeZone = Domain::TTimeZone::Find("Europe/Berlin");
    }
    // The dialog holds a pointer to FContext's service, so it is destroyed before the base fixture
    // tears down. The TLS folder is a setting of the whole process and is cleared for the suites
    // that follow.
    void TearDown() override
    {
        FDialog.reset();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // Sends a command to the server's control paths through the program's own HTTP client.
    // "/__log" is read with GET; other paths are posted with ABody, "{}" by default. An empty
    // answer becomes an empty object, and text that is not JSON gives a discarded value instead of
    // an exception.
    static nlohmann::json Control(const std::string& APath, const nlohmann::json& ABody = nlohmann::json::object())
    {
        Infrastructure::THttpRequest request;
        request.Method = APath == "/__log" ? "GET" : "POST";
        request.Url = "https://127.0.0.1:" + std::to_string(GReplyPort) + APath;
        if (request.Method == "POST")
            request.Body = Infrastructure::THttpBody::FromBytes(ABody.dump());
        const Infrastructure::THttpResponse response = Infrastructure::ExecuteHttpRequest(request);
        return nlohmann::json::parse(response.Body.empty() ? "{}" : response.Body, nullptr, false);
    }
    // Gives the server a mailbox without folders or messages whose automatic reply settings are
    // the XML in AOof. With an empty AOof the "oof" entry is left out altogether.
    static void Mailbox(const std::string& AOof)
    {
        nlohmann::json mailbox { { "folders", nlohmann::json::array() }, { "messages", nlohmann::json::array() } };
        if (!AOof.empty())
            mailbox["oof"] = AOof;
        Control("/__mailbox", mailbox);
    }
    // The bodies of the logged requests of an operation.
    static std::vector<std::string> Bodies(const std::string& AOperationPart)
    {
        std::vector<std::string> bodies;
        // The operation is matched by substring and the log's order is kept. An entry without an
        // operation reads as an empty string and so does not match a named one.
        for (const nlohmann::json& entry : Control("/__log"))
            if (entry.value("operation", "").find(AOperationPart) != std::string::npos)
                bodies.push_back(entry.value("body", ""));
        return bodies;
    }
    // Runs the event loop until both conditions hold. They can change at different moments: the
    // pool task may be finished while its queued result has not yet reached the dialog, so waiting
    // for one alone could read old controls.
    bool WaitIdle()
    {
        return ProcessUntil([this] { return !FDialog->Busy() && !FDialog->TasksRunning(); });
    }

    // Static, because googletest creates a new fixture object for each test while the server and
    // its files are made once for the suite. FDialog and FErrors belong to the object and so start
    // empty each time.
    static inline std::unique_ptr<ReplyPeers::TTempFolder> GReplyFolder;
    static inline std::unique_ptr<ReplyPeers::TTestPki> GReplyPki;
    static inline std::unique_ptr<ReplyPeers::TPeerProcess> GReplyServer;
    static inline uint16_t GReplyPort = 0;
    static inline bool GReplyStarted = false;
    static inline Core::TEntityId GReplyAccount;
    std::unique_ptr<TVelAutomaticReplyDialog> FDialog;
    std::vector<std::string> FErrors;
};

// A round trip: the server's XML fills the controls, two of them are changed, and the save has to
// send the changes together with the untouched period.
TEST_F(AutomaticReplyEws, LoadsWhatTheServerHoldsAndSavesItBack)
{
    Mailbox("<t:OofState>Scheduled</t:OofState><t:ExternalAudience>All</t:ExternalAudience>"
            "<t:Duration><t:StartTime>2026-07-01T06:00:00Z</t:StartTime><t:EndTime>2026-07-15T16:00:00Z</t:EndTime></t:Duration>"
            "<t:InternalReply><t:Message>Bin im Urlaub.</t:Message></t:InternalReply>"
            "<t:ExternalReply><t:Message>On holiday.</t:Message></t:ExternalReply>");
    // The task starts here, but its result reaches the controls through the event loop. No events
    // are processed before WaitIdle, so the checks of the busy state in between do not race with a
    // quick answer.
    FDialog->PrepareShow();
    ASSERT_EQ(FDialog->AccountCombo()->count(), 1);
    EXPECT_EQ(FDialog->AccountCombo()->itemText(0).toStdString(), "Anna <anna@example.test>");
    // Busy while the task runs: the account cannot change and nothing else starts.
    EXPECT_TRUE(FDialog->Busy());
    EXPECT_FALSE(FDialog->AccountCombo()->isEnabled());
    EXPECT_FALSE(FDialog->SaveButton()->isEnabled());
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Einstellungen werden vom Server geladen …");
    ASSERT_TRUE(WaitIdle());
    // The streamed part of a googletest check is evaluated when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Servereinstellungen wurden geladen.");
    EXPECT_TRUE(FDialog->EnabledCheck()->isChecked());
    EXPECT_TRUE(FDialog->ScheduledCheck()->isChecked());
    EXPECT_TRUE(FDialog->StartDateEdit()->isEnabled());
    // Summer time in Berlin: two hours ahead.
    EXPECT_EQ(FDialog->StartDateEdit()->date(), QDate(2026, 7, 1));
    // The server holds 06:00Z and 16:00Z; with two hours added the edits show 08:00 and 18:00.
    EXPECT_EQ(FDialog->StartTimeEdit()->time(), QTime(8, 0));
    EXPECT_EQ(FDialog->EndTimeEdit()->time(), QTime(18, 0));
    EXPECT_EQ(FDialog->InternalMemo()->toPlainText().toStdString(), "Bin im Urlaub.");
    EXPECT_EQ(FDialog->ExternalAudienceCombo()->currentText().toStdString(), "Alle externen Absender");
    EXPECT_TRUE(FDialog->ExternalMemo()->isEnabled());

    FDialog->InternalMemo()->setPlainText(QStringLiteral("Zurück am 16. Juli."));
    // Index 1 is contactsOnly, which must appear in the request as the EWS word Known.
    FDialog->ExternalAudienceCombo()->setCurrentIndex(1);
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Einstellungen werden auf dem Server gespeichert …");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(FErrors.empty()) << FErrors.front();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    const std::vector<std::string> sent = Bodies("SetUserOofSettings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<t:OofState>Scheduled</t:OofState>"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("<t:ExternalAudience>Known</t:ExternalAudience>"), std::string::npos);
    // The start was not touched: 08:00 in Berlin has to go back as 06:00 UTC. A result of 08:00
    // here would mean that each save shifts the period.
    EXPECT_NE(sent[0].find("2026-07-01T06:00:00"), std::string::npos);
    EXPECT_NE(sent[0].find("Zurück am 16. Juli."), std::string::npos);

    // What was saved is what the next show reads.
    FDialog->PrepareShow();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(FDialog->InternalMemo()->toPlainText().toStdString(), "Zurück am 16. Juli.");
    EXPECT_EQ(FDialog->ExternalAudienceCombo()->currentIndex(), 1);
}

// Shown with loaded settings: Tab reaches every input, Enter on a check box saves, Escape
// cancels.
TEST_F(AutomaticReplyEws, TabReachesEveryInputEnterSavesAndEscapeCancels)
{
    // The settings are chosen so that all inputs are enabled, because Tab passes over disabled
    // widgets: a schedule for the date and time edits, an audience other than none for the
    // external text.
    Mailbox("<t:OofState>Scheduled</t:OofState><t:ExternalAudience>All</t:ExternalAudience>"
            "<t:Duration><t:StartTime>2026-07-01T06:00:00Z</t:StartTime><t:EndTime>2026-07-15T16:00:00Z</t:EndTime></t:Duration>"
            "<t:InternalReply><t:Message>Bin im Urlaub.</t:Message></t:InternalReply>"
            "<t:ExternalReply><t:Message>On holiday.</t:Message></t:ExternalReply>");
    // PrepareShow is not called in this test, so the load has to come from showing the dialog.
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    ASSERT_TRUE(WaitIdle());
    std::set<QWidget*> reached;
    FDialog->AccountCombo()->setFocus();
    // Focus goes round in a circle, so the loop needs a limit. Twelve inputs take more than twelve
    // steps, since date and time edits use Tab to move between their sections first; 40 leaves
    // room. A text field that kept Tab for itself would hold the focus until the limit, and the
    // inputs after it would be missing from the set.
    for (int i = 0; i < 40 && QApplication::focusWidget() != nullptr; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* input : std::initializer_list<QWidget*> { FDialog->AccountCombo(), FDialog->EnabledCheck(), FDialog->ScheduledCheck(),
             FDialog->StartDateEdit(), FDialog->StartTimeEdit(), FDialog->EndDateEdit(), FDialog->EndTimeEdit(), FDialog->InternalMemo(),
             FDialog->ExternalAudienceCombo(), FDialog->ExternalMemo(), FDialog->SaveButton(), FDialog->CancelButton() })
        EXPECT_TRUE(reached.count(input)) << input->objectName().toStdString();

    FDialog->EnabledCheck()->setFocus();
    // A check box makes no use of Return itself, so the key passes on to the dialog, where it has
    // to trigger the save.
    QTest::keyClick(FDialog->EnabledCheck(), Qt::Key_Return);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(Bodies("SetUserOofSettings").size(), 1u);

    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    ASSERT_TRUE(WaitIdle());
    QTest::keyClick(FDialog.get(), Qt::Key_Escape);
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
    // The log was not reset in between, so the one request is still the save by Return; Escape
    // added none.
    EXPECT_EQ(Bodies("SetUserOofSettings").size(), 1u);
}

// Settings without a Duration and with an unknown audience: the dialog has to fill in a usable
// period and fall back to none, and both must survive the way back through SettingsFromControls.
TEST_F(AutomaticReplyEws, NeverScheduledSettingsShowTheNextDayAndSavingThemOffSendsNone)
{
    Mailbox("<t:OofState>Disabled</t:OofState><t:ExternalAudience>Strange</t:ExternalAudience>"
            "<t:InternalReply><t:Message>Innen</t:Message></t:InternalReply><t:ExternalReply><t:Message>Außen</t:Message></t:ExternalReply>");
    const Core::TDateTime now = Core::TDateTime::Encode(2026, 3, 2, 9, 15);
    // The clock must be replaced before PrepareShow, as the default period is built from it: 09:15
    // UTC plus 60 minutes gives a start of 10:15 UTC.
    FDialog->FNowUtc = [now] { return now; };
    FDialog->PrepareShow();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(FDialog->EnabledCheck()->isChecked());
    EXPECT_FALSE(FDialog->ScheduledCheck()->isEnabled());
    EXPECT_FALSE(FDialog->InternalMemo()->isEnabled());
    // 10:15 UTC is 11:15 in Berlin in winter; the end a day later.
    EXPECT_EQ(FDialog->StartDateEdit()->date(), QDate(2026, 3, 2));
    EXPECT_EQ(FDialog->StartTimeEdit()->time(), QTime(11, 15));
    EXPECT_EQ(FDialog->EndDateEdit()->date(), QDate(2026, 3, 3));
    EXPECT_EQ(FDialog->EndTimeEdit()->time(), QTime(11, 15));
    EXPECT_EQ(FDialog->ExternalAudienceCombo()->currentText().toStdString(), "Keine externen Absender");

    // Values are read from disabled controls as well. Scheduled is false, yet the period and both
    // texts are filled, so nothing the user had is lost by turning the replies off.
    const Domain::TAutomaticReplySettings settings = FDialog->SettingsFromControls();
    EXPECT_FALSE(settings.Enabled);
    EXPECT_FALSE(settings.Scheduled);
    EXPECT_EQ(settings.StartUtc, now.AddMinutes(60));
    EXPECT_EQ(settings.EndUtc, now.AddMinutes(60).AddHours(24));
    EXPECT_EQ(settings.InternalMessage, "Innen");
    EXPECT_EQ(settings.ExternalMessage, "Außen");
    EXPECT_EQ(settings.ExternalAudience, "none");
    FDialog->SaveButtonClick();
    ASSERT_TRUE(WaitIdle());
    const std::vector<std::string> sent = Bodies("SetUserOofSettings");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("<t:OofState>Disabled</t:OofState>"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("<t:ExternalAudience>None</t:ExternalAudience>"), std::string::npos);
    EXPECT_NE(sent[0].find("Innen"), std::string::npos);
}

// The offset must be looked up for each end separately. One offset for the whole period would move
// one of its ends by an hour.
TEST_F(AutomaticReplyEws, EachEndOfAPeriodAcrossTheClockChangeHasItsOwnOffsetAndAnEndBeforeTheStartSendsNothing)
{
    Mailbox("<t:OofState>Enabled</t:OofState><t:ExternalAudience>None</t:ExternalAudience>");
    FDialog->PrepareShow();
    ASSERT_TRUE(WaitIdle());
    FDialog->ScheduledCheck()->setChecked(true);
    // Berlin switches to summer time on 29 March 2026.
    FDialog->StartDateEdit()->setDate(QDate(2026, 3, 27));
    FDialog->StartTimeEdit()->setTime(QTime(9, 0));
    FDialog->EndDateEdit()->setDate(QDate(2026, 3, 31));
    FDialog->EndTimeEdit()->setTime(QTime(9, 0));
    const Domain::TAutomaticReplySettings settings = FDialog->SettingsFromControls();
    EXPECT_TRUE(settings.Scheduled);
    // 9:00 on 27 March is UTC+1 and gives 08:00; 9:00 on 31 March is UTC+2 and gives 07:00. The
    // period lasts 95 hours, not 96.
    EXPECT_EQ(settings.StartUtc, Core::TDateTime::Encode(2026, 3, 27, 8, 0));
    EXPECT_EQ(settings.EndUtc, Core::TDateTime::Encode(2026, 3, 31, 7, 0));

    // Both ends now stand at 9:00 on 27 March. The end equals the start, so the check has to
    // refuse an empty period too, not just a reversed one.
    FDialog->EndDateEdit()->setDate(QDate(2026, 3, 27));
    FDialog->SaveButtonClick();
    // No wait is needed: the period is checked inside SaveButtonClick before a task starts, which
    // is why the dialog is not busy and the server logged no save.
    EXPECT_EQ(FErrors, (std::vector<std::string> { "Das Ende muss nach dem Beginn liegen." }));
    EXPECT_FALSE(FDialog->Busy());
    EXPECT_TRUE(Bodies("SetUserOofSettings").empty());
}

TEST_F(AutomaticReplyEws, AServerErrorIsShownAndAClosedDialogDropsALateResult)
{
    Mailbox("<t:OofState>Enabled</t:OofState><t:ExternalAudience>None</t:ExternalAudience>"
            "<t:InternalReply><t:Message>Alt</t:Message></t:InternalReply>");
    // One answer, for whatever operation comes next: the load that follows gets status 500 instead
    // of the mailbox's settings.
    Control("/__queue", { { "operation", "*" }, { "status", 500 }, { "body", "kaputt" }, { "count", 1 } });
    FDialog->PrepareShow();
    ASSERT_TRUE(WaitIdle());
    // Asserted, because the next line reads FErrors[0].
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), FErrors[0]);
    // After a failed load the account can be changed again; otherwise the dialog would be stuck on
    // the failing one.
    EXPECT_TRUE(FDialog->AccountCombo()->isEnabled());

    // A load that takes a while; the dialog is closed before it comes back.
    Control("/__queue", { { "operation", "*" }, { "delay", 1.0 },
                            { "body", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                      "<m:GetUserOofSettingsResponse xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
                                      "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><m:ResponseMessage ResponseClass=\"Success\">"
                                      "<m:ResponseCode>NoError</m:ResponseCode></m:ResponseMessage><t:OofSettings><t:OofState>Enabled</t:OofState>"
                                      "<t:InternalReply><t:Message>Spät</t:Message></t:InternalReply></t:OofSettings>"
                                      "</m:GetUserOofSettingsResponse></s:Body></s:Envelope>" } });
    // A marker: the late answer carries "Spät", so if it were still applied after closing, this
    // text would be replaced.
    FDialog->InternalMemo()->setPlainText(QStringLiteral("Vorher"));
    FDialog->PrepareShow();
    // Makes sure the load is really under way; without it, closing the dialog would prove nothing
    // about late results.
    ASSERT_TRUE(FDialog->Busy());
    FDialog->CancelButton()->click();
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
    ASSERT_TRUE(ProcessUntil([this] { return !FDialog->TasksRunning(); }));
    // The queued result of the task has had its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(FDialog->InternalMemo()->toPlainText().toStdString(), "Vorher");
    // Still the one error of the first half: the dropped load must not report anything either.
    EXPECT_EQ(FErrors.size(), 1u);
}

// The program ends while a load waits on a slow server: the window's shutdown waits for
// the task before the context goes.
TEST_F(AutomaticReplyEws, TheMainWindowOpensItFromTheFileViewAndItsShutdownWaitsForATask)
{
    Mailbox("<t:OofState>Enabled</t:OofState><t:ExternalAudience>None</t:ExternalAudience>");
    CreateApplicationDialogs();
    // The program's shared dialog, found by its class name, and not the fixture's FDialog. It
    // outlives the form below, which makes it possible to check its state after the form is gone.
    auto* dialog = SharedDialogAs<TVelAutomaticReplyDialog>("TVelAutomaticReplyDialog");
    ASSERT_NE(dialog, nullptr);
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        // Both timers are stopped before the event loops below run. A request of their own could
        // take the queued answer, which is meant for any operation.
        form.SyncTimer->stop();
        form.show();
        form.AccountSetupTimer->stop();
        auto* button = form.findChild<QPushButton*>(QStringLiteral("BackstageAutomaticRepliesButton"));
        ASSERT_NE(button, nullptr);
        // Stands in for the modal loop, in which button->click() would block. It loads, saves and
        // returns the dialog's result, as exec() would, and the form sets its status text after
        // that.
        form.FOpenModal = [&](QDialog* AShown) {
            EXPECT_EQ(AShown, dialog);
            dialog->PrepareShow();
            EXPECT_TRUE(ProcessUntil([&] { return !dialog->Busy(); }));
            dialog->SaveButtonClick();
            EXPECT_TRUE(ProcessUntil([&] { return !dialog->Busy(); }));
            return dialog->result();
        };
        button->click();
        EXPECT_EQ(form.StatusText().toStdString(), "Automatische Antworten wurden auf dem Server aktualisiert.");
        EXPECT_EQ(Bodies("SetUserOofSettings").size(), 1u);

        // A slow load, left running.
        Control("/__queue", { { "operation", "*" }, { "delay", 1.5 }, { "status", 500 }, { "body", "spät" } });
        dialog->PrepareShow();
        ASSERT_TRUE(dialog->Busy());
        dialog->hide();
        // The form is destroyed at the closing brace, while the load still waits for its delayed
        // answer. The two checks after the block process no events, so the form's end itself must
        // have waited for the task and unbound the dialog.
        form.FShutdownReadyToClose = true;
    }
    EXPECT_FALSE(dialog->TasksRunning());
    EXPECT_FALSE(dialog->IsBound());
    // The shared dialogs go after the form that used them; the dialog pointer must not be used
    // from here on.
    DestroyApplicationDialogs();
    FinalizeLocalization();
    // The file of the window's placements lay in this suite's data root.
    FinalizeWindowSettings();
}

}
