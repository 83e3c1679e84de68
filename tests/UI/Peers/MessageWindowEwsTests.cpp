// The message window's meeting answers over a real profile reach the scripted EWS server
// of the infrastructure tests: accept, tentative, decline and a new time from the shared
// proposal dialog, each as the response item the server records.

#undef VELMORA_TEST_DATA_DIR
// Set before the includes because a macro is expanded where it is used: code in the headers below
// that names VELMORA_TEST_DATA_DIR gets the infrastructure tests' folder only when the new value
// is already in force.
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "../Shell/ShellStoreFixture.h"

#include "../../Infrastructure/Ews/FakeEws.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/SharedDialogs.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Ties together the shared scripted server, a profile with an Exchange account pointing at it, and
// a message form bound to that profile. A test saves a request with MeetingRequest, opens it with
// ShowLoaded, triggers an action of the form and waits for Answered before it reads Responses.
class MessageWindowEws : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // The base class comes first because it provides FContext. The form is bound last:
        // AddExchangeAccount replaces FContext, and the form is given the raw pointer of the new
        // one.
        TShellStoreTest::SetUp();
        FEws = &Infrastructure::SharedFakeEws();
        ASSERT_TRUE(FEws->Started);
        Infrastructure::SetTlsProgramFolder(FEws->Folder.Path());
        // The server object is shared, so its state is reset first; the test counts the recorded
        // responses from zero.
        FEws->Control("/__reset");
        // User and password must match what AddExchangeAccount stores for the account.
        FEws->Control("/__config", { { "auth", "basic" }, { "user", "kim" }, { "password", "geheim" } });
        // Ids are built from the names: "inbox" becomes "inbox-id", which the items below give as
        // their folder.
        nlohmann::json folders = nlohmann::json::array();
        for (const char* name : { "calendar", "inbox" })
            folders.push_back({ { "id", std::string(name) + "-id" }, { "distinguished", name }, { "name", name } });
        // One request item per answer. The ids are the ones the test hands to MeetingRequest as
        // server ids.
        nlohmann::json pim = nlohmann::json::array();
        for (const char* id : { "req-1", "req-2", "req-3", "req-4" })
            pim.push_back({ { "id", id }, { "folder", "inbox-id" }, { "kind", "MeetingRequest" },
                { "xml", "<t:ResponseObjects><t:AcceptItem/><t:TentativelyAcceptItem/><t:DeclineItem/><t:ProposeNewTime/></t:ResponseObjects>" } });
        FEws->Control("/__mailbox", { { "folders", folders }, { "messages", nlohmann::json::array() }, { "pim", pim } });
        AddExchangeAccount();
        FinalizeWindowSettings();
        CreateApplicationDialogs();
        FForm = std::make_unique<TVelMessageForm>();
        FForm->Bind(FContext.get());
    }
    void TearDown() override
    {
        // The form goes before the base class's teardown, because it is bound to a plain pointer
        // to the context.
        FForm.reset();
        DestroyApplicationDialogs();
        Infrastructure::SetTlsProgramFolder({});
        TShellStoreTest::TearDown();
    }
    // An Exchange account on the server, its password in the profile's vault. A context
    // that initialises the store makes its mailbox file; the test's own one is opened again.
    void AddExchangeAccount()
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Exchange";
        account.EmailAddress = "kim@example.test";
        account.Provider = "Exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = FEws->Url();
        settings.IncomingUser = "kim";
        settings.CredentialKey = "ews-" + account.Id;
        // Releases the fixture's context before another one opens the same database file. The
        // block below ends the life of init in the same way before FContext is made again.
        FContext.reset();
        {
            Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            init.FAccountRepository->SaveAccount(account, settings);
            init.FAccountRepository->EnsureStandardFolders(account.Id);
            init.FCredentialVault->StoreSecret(settings.CredentialKey, "geheim");
        }
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        FAccount = account.Id;
    }
    // Saves the request straight into the local inbox, without a mail run. AServerId is the link
    // to the server's item and has to be one of the ids set up in SetUp.
    Domain::TMailMessage MeetingRequest(const std::string& AServerId)
    {
        Domain::TMailMessage request = Message(Folder(FAccount, Domain::mfkInbox), Domain::mssNone, FAccount);
        request.ServerId = AServerId;
        request.MeetingKind = Domain::mmkRequest;
        request.Subject = "Einladung: Planung 2027";
        request.FromName = "Organisator";
        request.FromAddress = "org@example.test";
        request.BodyText = "Wann: Montag 10:00";
        FContext->FMailRepository->SaveMessage(request);
        return request;
    }
    void ShowLoaded(const Domain::TMailMessage& AMessage)
    {
        // The form is used for several messages, so "no load running" could already hold before
        // the new load begins. Counting from here settles it: with 2 loads applied before, the
        // wait ends at 3 or more and none running.
        const int32_t applied = FForm->Session().AppliedLoads();
        FForm->BeginView(AMessage);
        FForm->show();
        ASSERT_TRUE(ProcessUntil([&] { return FForm->Session().AppliedLoads() > applied && !FForm->Session().LoadRunning(); }));
    }
    // Can hold before an answer has begun as well, so it is a useful wait only after the action
    // was triggered.
    bool Answered() { return !FForm->Session().MeetingResponseRunning() && FForm->Session().ShutdownReady(); }
    // Asks the server anew at each call. The list grows over the whole test, with the newest
    // response at the back.
    nlohmann::json Responses() { return FEws->State()["responses"]; }
    std::string Status() { return FForm->StatusText().toStdString(); }

    // Not owned: the shared server outlives the fixture.
    Infrastructure::TFakeEws* FEws = nullptr;
    Core::TEntityId FAccount;
    std::unique_ptr<TVelMessageForm> FForm;
};

}

TEST_F(MessageWindowEws, AnswersAndANewTimeReachTheServerAsTheirResponseItems)
{
    // Item names the form's action, ServerId an item from SetUp, Kind the response the server
    // should record and Status the text the form should end with.
    struct TCase {
        const char* Item;
        const char* ServerId;
        const char* Kind;
        const char* Status;
    };
    const TCase cases[] = {
        { "AcceptMeetingButton", "req-1", "AcceptItem", "Besprechung zugesagt." },
        { "TentativeMeetingButton", "req-2", "TentativelyAcceptItem", "Besprechung mit Vorbehalt zugesagt." },
        { "DeclineMeetingButton", "req-3", "DeclineItem", "Besprechung abgelehnt." },
    };
    // Earlier responses stay recorded, so the expected size rises 1, 2, 3. An answer sent twice or
    // not at all breaks the count.
    size_t count = 0;
    for (const TCase& c : cases) {
        ShowLoaded(MeetingRequest(c.ServerId));
        ASSERT_TRUE(FForm->Item(c.Item)->isVisible()) << c.Item;
        FForm->Item(c.Item)->trigger();
        ASSERT_TRUE(ProcessUntil([&] { return Answered(); })) << c.Item;
        EXPECT_EQ(Status(), c.Status) << FEws->Log().dump();
        const nlohmann::json responses = Responses();
        ASSERT_EQ(responses.size(), ++count) << c.Item << " " << FEws->Log().dump();
        EXPECT_EQ(responses.back()["kind"], c.Kind);
        // The recorded request must name this item's id, so an answer to another message is
        // noticed.
        EXPECT_NE(responses.back()["xml"].get<std::string>().find(c.ServerId), std::string::npos) << responses.back().dump();
    }

    // A new time: the proposal dialog's choice goes with a tentative answer.
    auto* dialog = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
    ASSERT_NE(dialog, nullptr);
    ShowLoaded(MeetingRequest("req-4"));
    // Queued before the trigger because a zero timer fires once events are processed: it fills in
    // and confirms the dialog while the action is under way. Queued afterwards, it would come too
    // late for an action that waits for the dialog.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->SetStartLocal(Core::TDateTime::Encode(2027, 1, 11, 14, 0));
        dialog->SetEndLocal(Core::TDateTime::Encode(2027, 1, 11, 15, 30));
        dialog->CommentMemo()->setPlainText(QStringLiteral("Lieber am Nachmittag"));
        dialog->ProposeButton()->click();
    });
    FForm->Item("ProposeNewMeetingTimeButton")->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return Answered(); }));
    EXPECT_EQ(Status(), "Neue Besprechungszeit wurde vorgeschlagen.");
    const nlohmann::json responses = Responses();
    // The three answers above and this one.
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_EQ(responses.back()["kind"], "TentativelyAcceptItem");
    // JSON arrays compare in order, so this checks the sequence of the elements as well as their
    // presence.
    EXPECT_EQ(responses.back()["children"], nlohmann::json({ "Body", "ReferenceItemId", "ProposedStart", "ProposedEnd" }));
    EXPECT_NE(responses.back()["xml"].get<std::string>().find("Lieber am Nachmittag"), std::string::npos);
}
