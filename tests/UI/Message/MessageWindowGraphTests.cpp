// The message window's meeting answers over a real profile reach the fake Microsoft Graph:
// accept, tentative, decline and a new time proposed through the shared proposal dialog,
// each with the account's token; a failing answer names the error.

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Graph/FakeGraph.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Net/OAuth2.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <nlohmann/json.hpp>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace GraphPeer = Velmora::Infrastructure::Testing;

namespace {

// Drives a real message form over a profile on disk while a fake Graph server takes its requests,
// so that a test can check both ends: what the window shows and what was sent. A test saves a
// meeting request in the account's inbox, scripts the server's replies under the same ids, loads
// the message into the form and triggers an answer. The script has to be in place before the
// trigger, because that is when the requests start. The form works on the context that the account
// setup opens anew, so the account comes before the form.
class MessageWindowGraph : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FGraph = GraphPeer::TFakeGraph::Instance();
        // A skip leaves SetUp here, but GoogleTest still runs TearDown, which then meets a null
        // FForm and hosts that were never changed.
        if (FGraph == nullptr)
            GTEST_SKIP() << "python3 is not installed";
        FGraph->Reset();
        Infrastructure::TMicrosoftGraphHosts hosts;
        hosts.ApiHost = "graph.test";
        hosts.OutlookHost = "outlook.test";
        hosts.ExchangeOnlineHost = "exchange.test";
        // The hosts are set through a free function and not on the form, so they outlast this
        // fixture object until TearDown passes a default value again.
        Infrastructure::SetMicrosoftGraphHosts(hosts);
        FinalizeWindowSettings();
        // This replaces FContext. A form bound earlier would be left with a pointer to the
        // destroyed context.
        AddGraphAccount();
        CreateApplicationDialogs();
        FForm = std::make_unique<TVelMessageForm>();
        FForm->Bind(FContext.get());
    }
    void TearDown() override
    {
        // The form was bound to a raw pointer to FContext, so it goes first, before the dialogs
        // and the base class's teardown.
        FForm.reset();
        DestroyApplicationDialogs();
        Infrastructure::SetMicrosoftGraphHosts({});
        TShellStoreTest::TearDown();
    }
    // A Microsoft 365 account whose token lies in the profile's vault. A context that
    // initialises the store makes its mailbox file; the test's own one is opened again.
    void AddGraphAccount()
    {
        Domain::TMailAccountSettings settings;
        settings.CredentialKey = "graph-" + Core::NewEntityId();
        settings.AuthMode = "oauth2";
        settings.OAuthProvider = "microsoft";
        settings.OAuthClientId = "client";
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Büro";
        account.EmailAddress = "kim@contoso.test";
        account.Provider = "office365";
        account.IsEnabled = true;
        settings.AccountId = account.Id;
        // The fixture's own context is closed before another one opens the same database file. The
        // inner block ends the temporary context in turn before the lasting one is opened.
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            // MeetingRequest looks up this account's inbox, so the standard folders have to exist
            // before a test saves a message.
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            Infrastructure::TOAuth2Token token;
            token.AccessToken = "tok-window";
            token.RefreshToken = "refresh";
            // An expiry a day ahead keeps the token current. The tests expect exactly this access
            // token in the request, and no reply for a token refresh is scripted.
            token.ExpiresUtc = Core::TDateTime::Now().AddDays(1);
            Infrastructure::TOAuth2TokenService(init.FCredentialVault).SaveToken(settings, token);
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
    }
    // A meeting request in the account's inbox.
    Domain::TMailMessage MeetingRequest(const std::string& AServerId)
    {
        Domain::TMailMessage request = Message(Folder(FAccount, Domain::mfkInbox), Domain::mssNone, FAccount);
        request.AccountId = FAccount;
        // The server id ties the stored message to the script: the scripted lookup path ends in
        // this same id.
        request.ServerId = AServerId;
        request.MeetingKind = Domain::mmkRequest;
        request.Subject = "Einladung: Planung 2027";
        request.FromName = "Organisator";
        request.FromAddress = "org@contoso.test";
        request.BodyText = "Wann: Montag 10:00";
        request.IsRead = false;
        FContext->FMailRepository->SaveMessage(request);
        return request;
    }
    // The form may have loaded a message before, so an idle loader alone proves nothing. The load
    // counter is read before BeginView and must rise above that value: if it stands at 1, the wait
    // ends at 2 or more with no load running. A failed assertion here returns from this helper
    // only.
    void ShowLoaded(const Domain::TMailMessage& AMessage)
    {
        const int32_t applied = FForm->Session().AppliedLoads();
        FForm->BeginView(AMessage);
        FForm->show();
        ASSERT_TRUE(ProcessUntil([&] { return FForm->Session().AppliedLoads() > applied && !FForm->Session().LoadRunning(); }));
    }
    // Scripts the two steps of an answer: the lookup of the message, which yields its event id,
    // and the POST to that event. For "msg-1", "evt-1" and "accept" the paths are
    // /v1.0/me/messages/msg-1 and /v1.0/me/events/evt-1/accept. A status of 400 or more carries an
    // error body in Graph's form; any lower one has an empty body.
    void ScriptAnswer(const std::string& AServerId, const std::string& AEventId, const std::string& AAction, int AStatus = 202)
    {
        FGraph->Script(nlohmann::json::array({ { { "path", "/v1.0/me/messages/" + AServerId },
                                                  { "json", { { "id", AServerId }, { "event", { { "id", AEventId } } } } } },
            { { "method", "POST" }, { "path", "/v1.0/me/events/" + AEventId + "/" + AAction }, { "status", AStatus },
                { "body", AStatus >= 400 ? R"({"error":{"code":"ErrorItemNotFound","message":"Termin fehlt"}})" : "" } } }));
    }
    // The answer's POST as the fake recorded it.
    nlohmann::json AnswerRequest(const std::string& AEventId, const std::string& AAction)
    {
        for (const nlohmann::json& request : FGraph->Requests())
            if (request.value("method", "") == "POST" && request.value("path", "") == "/v1.0/me/events/" + AEventId + "/" + AAction)
                return request;
        // Becomes a JSON null, which callers test with is_null before they read any field.
        return nullptr;
    }
    // This can also hold before an answer has begun, so it marks the end only after a trigger has
    // started one.
    bool Answered() { return !FForm->Session().MeetingResponseRunning() && FForm->Session().ShutdownReady(); }
    std::string Status() { return FForm->StatusText().toStdString(); }

    GraphPeer::TFakeGraph* FGraph = nullptr;
    Core::TEntityId FAccount;
    std::unique_ptr<TVelMessageForm> FForm;
};

}

TEST_F(MessageWindowGraph, AcceptTentativeAndDeclineReachGraphWithTheAccountsToken)
{
    struct TCase {
        const char* Button;
        const char* Action;
        const char* Status;
    };
    const TCase cases[] = {
        { "AcceptMeetingButton", "accept", "Besprechung zugesagt." },
        { "TentativeMeetingButton", "tentativelyAccept", "Besprechung mit Vorbehalt zugesagt." },
        { "DeclineMeetingButton", "decline", "Besprechung abgelehnt." },
    };
    int number = 0;
    for (const TCase& c : cases) {
        // Each round has its own ids, so a POST left from the round before could not match this
        // one's path.
        const std::string serverId = "msg-" + std::to_string(++number);
        const std::string eventId = "evt-" + std::to_string(number);
        const Domain::TMailMessage request = MeetingRequest(serverId);
        FGraph->Reset();
        ScriptAnswer(serverId, eventId, c.Action);
        ShowLoaded(request);
        ASSERT_TRUE(FForm->Item(c.Button)->isVisible()) << c.Button;
        FForm->Item(c.Button)->trigger();
        // While the answer is on its way the buttons are hidden.
        EXPECT_FALSE(FForm->Item("AcceptMeetingButton")->isVisible()) << c.Button;
        ASSERT_TRUE(ProcessUntil([&] { return Answered(); })) << c.Button;
        const nlohmann::json sent = AnswerRequest(eventId, c.Action);
        ASSERT_FALSE(sent.is_null()) << c.Button << " " << FGraph->Requests().dump();
        EXPECT_EQ(sent["headers"]["authorization"], "Bearer tok-window") << c.Button;
        // The fake records the body as text, so it is parsed a second time.
        const nlohmann::json body = nlohmann::json::parse(sent["body"].get<std::string>());
        EXPECT_EQ(body["sendResponse"], true) << c.Button;
        EXPECT_FALSE(body.contains("proposedNewTime")) << c.Button;
        EXPECT_EQ(Status(), c.Status);
        EXPECT_TRUE(FForm->Item("AcceptMeetingButton")->isVisible()) << c.Button;
    }
}

TEST_F(MessageWindowGraph, ANewTimeFromTheProposalDialogGoesWithTheTentativeAnswer)
{
    auto* dialog = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
    ASSERT_NE(dialog, nullptr);
    const Domain::TMailMessage request = MeetingRequest("msg-propose");
    ScriptAnswer("msg-propose", "evt-propose", "tentativelyAccept");
    ShowLoaded(request);
    Core::TDateTime start;
    Core::TDateTime end;
    // The zero timer is queued before the trigger and fires only once an event loop runs, so the
    // dialog is filled in and confirmed while the command waits for it.
    QTimer::singleShot(0, dialog, [&] {
        dialog->SetStartLocal(Core::TDateTime::Encode(2027, 1, 11, 14, 0));
        dialog->SetEndLocal(Core::TDateTime::Encode(2027, 1, 11, 15, 30));
        dialog->CommentMemo()->setPlainText(QStringLiteral("  Passt mir nachmittags besser.  "));
        // The expected times are read back from the dialog and converted, so the test does not
        // depend on the host's zone. In Berlin, 14:00 in January becomes 13:00 UTC.
        start = Domain::LocalTimeToUtc(dialog->StartLocal());
        end = Domain::LocalTimeToUtc(dialog->EndLocal());
        dialog->ProposeButton()->click();
    });
    FForm->Item("ProposeNewMeetingTimeButton")->trigger();
    // Answered alone could be true before the proposal has started, so the wait also asks for the
    // recorded POST.
    ASSERT_TRUE(ProcessUntil([&] { return Answered() && !AnswerRequest("evt-propose", "tentativelyAccept").is_null(); }))
        << FGraph->Requests().dump();
    const nlohmann::json body = nlohmann::json::parse(AnswerRequest("evt-propose", "tentativelyAccept")["body"].get<std::string>());
    EXPECT_EQ(body["comment"], "Passt mir nachmittags besser.");
    EXPECT_EQ(body["proposedNewTime"]["start"]["timeZone"], "UTC");
    // The first 16 characters reach to the minute, as in 2027-01-11T13:00, so differences in
    // seconds or zone suffix do not matter.
    EXPECT_EQ(body["proposedNewTime"]["start"]["dateTime"].get<std::string>().substr(0, 16), start.ToIso8601().substr(0, 16));
    EXPECT_EQ(body["proposedNewTime"]["end"]["dateTime"].get<std::string>().substr(0, 16), end.ToIso8601().substr(0, 16));
    EXPECT_EQ(Status(), "Neue Besprechungszeit wurde vorgeschlagen.");
}

TEST_F(MessageWindowGraph, AFailingAnswerNamesTheErrorAndBringsTheButtonsBack)
{
    const Domain::TMailMessage request = MeetingRequest("msg-fails");
    ScriptAnswer("msg-fails", "evt-fails", "accept", 404);
    ShowLoaded(request);
    FForm->Item("AcceptMeetingButton")->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return Answered(); }));
    // A search from the end limited to position 0 finds the text only at the very start, so this
    // checks the prefix.
    EXPECT_EQ(Status().rfind("Besprechungsantwort fehlgeschlagen: ", 0), 0u) << Status();
    EXPECT_NE(Status().find("Termin fehlt"), std::string::npos) << Status();
    EXPECT_GT(Status().size(), std::string("Besprechungsantwort fehlgeschlagen: ").size());
    EXPECT_TRUE(FForm->Item("AcceptMeetingButton")->isVisible());
    // The failure has to come from the POST itself and not from the lookup before it.
    ASSERT_FALSE(AnswerRequest("evt-fails", "accept").is_null());
}
