// The message window on the main window's road: the list's open command shows the
// selected message in it, and "Als Anlage weiterleiten" opens the compose window with
// the message attached as a .msg file; its delete goes to the main window's queue.

#include "../Shell/ShellStoreFixture.h"

#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"

#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QLabel>

#include <filesystem>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
namespace fs = std::filesystem;

namespace {

// Runs the real main form offline and drives it as a user would: a message is selected in the
// list, opened in the message window and passed on to the compose window. Results are read from
// the widgets, the sessions and the store. Messages have to be saved before Start, which waits
// until the folder's list holds exactly the given number. The message and compose windows are
// shared dialogs that SetUp creates and the tests fetch by name.
class MessageWindowRoad : public TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        CreateApplicationDialogs();
    }
    void TearDown() override
    {
        // A test that fails before Start has no main form to take down.
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    void Start(const Core::TEntityId& AFolder, size_t ACount)
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // The hooks are replaced before FormCreate, so nothing the form does from its creation on
        // reaches the real ones.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // The pending flag and the timer are cleared before the first events are processed, so
        // neither can start a sync during the waits below.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        // The list shown at startup has to arrive first, so that its result cannot come in after
        // the folder is changed.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
        TVelmoraFrame& frame = *FForm->MailFrame();
        frame.SelectFolder(GAccount, AFolder);
        // The folder id alone does not show that the rows are there. The loader must be neither
        // running nor scheduled, and the count must match.
        ASSERT_TRUE(ProcessUntil([&] {
            return frame.FolderId() == AFolder && !frame.ListLoaderRunning() && !frame.ListLoadScheduled()
                && frame.Messages().size() == ACount;
        }));
    }
    std::unique_ptr<TVelmoraMainForm> FForm;
};

}

TEST_F(MessageWindowRoad, TheOpenCommandShowsTheMessageWindowWhoseForwardAsAttachmentFillsTheComposeWindow)
{
    // A folder of its own keeps other messages out, so the list has one row and index 0 is the
    // message under test.
    const Core::TEntityId folder = CustomFolder("Fenster " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Angebot Heizung";
    message.FromName = "Max";
    message.FromAddress = "max@example.test";
    message.BodyText = "Das Angebot liegt bei.";
    message.IsRead = false;
    message.HasAttachments = true;
    FContext->FMailRepository->SaveMessage(message);
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = message.Id;
    attachment.FileName = "angebot.pdf";
    // The file is really written, because the forwarded message is built from stored data and the
    // record's path has to lead to it.
    attachment.LocalPath = Infrastructure::WriteMessageAttachmentFile(AttachmentRoot(), message.Id, "angebot.pdf", "%PDF-1.4 x");
    FContext->FMailRepository->SaveAttachment(attachment);
    Start(folder, 1);

    auto* window = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(compose, nullptr);
    TMainCommandPresenter& commands = FForm->MainRibbon()->Presenter();
    ASSERT_TRUE(commands.IsAvailable("MessageListOpenMessage"));
    FForm->MailFrame()->MessageList()->SetSelectedIndex(0);
    ASSERT_TRUE(commands.Run("MessageListOpenMessage"));
    ASSERT_TRUE(window->isVisible());
    // The window is visible at once, but its message is loaded afterwards, so the labels are read
    // only after this wait.
    ASSERT_TRUE(ProcessUntil([&] { return window->Session().MessageLoaded(); }));
    EXPECT_EQ(window->SubjectLabel()->text(), QStringLiteral("Angebot Heizung"));
    EXPECT_TRUE(window->AttachmentPanel()->isVisible());
    // Read in the store once shown, and the list follows.
    EXPECT_TRUE(Stored(message.Id).IsRead);

    QAction* forward = window->Item("ForwardAsAttachmentButton");
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_EQ(window->StatusText(), QStringLiteral("Nachricht wurde als MSG-Datei angefügt.")) << window->StatusText().toStdString();
    ASSERT_TRUE(compose->isVisible());
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("WG: Angebot Heizung"));
    const std::vector<Domain::TMailAttachment>& attached = compose->Session().Attachments();
    ASSERT_EQ(attached.size(), 1u);
    // A neutral name: the subject stays inside the file.
    EXPECT_EQ(fs::path(attached[0].LocalPath).filename(), "Nachricht.msg");
    // The attachment's content is only 10 bytes and the body one short sentence, so a size above
    // 1000 shows that a whole message file was written around them.
    EXPECT_GT(fs::file_size(attached[0].LocalPath), 1000u);
    // The filled compose window counts as changed; clearing that leaves no unsaved draft behind
    // for later steps.
    compose->Session().ClearDirty();
    compose->hide();

    // Delete goes to the main window's queue, and the window hides.
    window->Button("DeleteButton")->click();
    EXPECT_FALSE(window->isVisible());
    // The delete is carried out by a queue after the click returns, so the store is polled. The
    // message is moved to the deleted folder, not erased.
    ASSERT_TRUE(ProcessUntil([&] { return Stored(message.Id).FolderId == Folder(GAccount, Domain::mfkDeleted); }));
}

// Antworten, Allen antworten, Weiterleiten and Als Anlage weiterleiten in the message window
// while the compose window holds a changed new message: the compose window asks first, as
// its close does (it took the reply and the typed text was gone). Keep editing leaves its
// text; Save stores the draft before the window takes the reply.
TEST_F(MessageWindowRoad, ARespondCommandWhileTheComposeWindowHoldsTypedTextAsksFirst)
{
    const Core::TEntityId folder = CustomFolder("Antwort " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.Subject = "Lieferung";
    message.FromName = "Max";
    message.FromAddress = "max@example.test";
    message.BodyText = "Kommt Montag.";
    FContext->FMailRepository->SaveMessage(message);
    // The compose window's sender (nothing is sent); it goes again at the end.
    const Core::TEntityId account = AddSendingAccount(1, "velmora-message-respond-");
    // A scope guard: the deleter runs when the test body ends, also after a failed assertion, and
    // before TearDown while FContext still exists. The pointer to this only serves as a non-null
    // value, since unique_ptr skips the deleter for null.
    const std::unique_ptr<void, std::function<void(void*)>> accountEnd(this, [this, account](void*) {
        FContext->FAccountRepository->DeleteAccount(account);
    });
    Start(folder, 1);
    auto* window = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(compose, nullptr);
    // Any confirmation is answered with no, so none can hold up the test.
    FForm->FPrompts->ConfirmHook = [](const std::string&, const std::string&) { return false; };
    compose->BeginNew(account);
    compose->show();
    compose->SubjectEdit()->setText(QStringLiteral("Angebot"));
    // The id identifies the draft itself; the same subject could also stand in a new message.
    const Core::TEntityId typedId = compose->Session().Message().Id;
    ASSERT_TRUE(compose->Session().DraftDirty());
    FForm->MailFrame()->MessageList()->SetSelectedIndex(0);
    ASSERT_TRUE(FForm->MainRibbon()->Presenter().Run("MessageListOpenMessage"));
    ASSERT_TRUE(ProcessUntil([&] { return window->Session().MessageLoaded(); }));

    std::vector<std::string> questions;
    // The hook below captures this by reference, so a later assignment changes the reply without a
    // new hook.
    int answer = sdcCancel;
    compose->FAskSaveDraft = [&](const std::string&, const std::string& APrompt) {
        questions.push_back(APrompt);
        return answer;
    };
    const auto run = [&](const char* ACommand) {
        // This command is an action of the window, while the other three are buttons. The name is
        // compared as a string because comparing the pointers would compare addresses.
        if (std::string(ACommand) == "ForwardAsAttachmentButton")
            window->Item(ACommand)->trigger();
        else
            window->Button(ACommand)->click();
    };
    // All four commands run against the same draft, which works only because cancelling leaves it
    // as it was.
    for (const char* command : { "ReplyButton", "ReplyAllButton", "ForwardButton", "ForwardAsAttachmentButton" }) {
        questions.clear();
        run(command);
        ASSERT_EQ(questions.size(), 1u) << command;
        EXPECT_TRUE(compose->isVisible());
        EXPECT_EQ(compose->Session().Message().Id, typedId) << command;
        EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("Angebot")) << command;
        EXPECT_TRUE(compose->Session().Attachments().empty()) << command;
    }
    // Four cancelled questions have stored nothing, so the draft found further down can only come
    // from the Save answer.
    EXPECT_FALSE(Exists(typedId));

    answer = sdcSave;
    questions.clear();
    run("ReplyButton");
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(compose->SubjectEdit()->text(), QStringLiteral("AW: Lieferung"));
    // The draft is written in the background, so the store is read only after the write has ended.
    compose->Session().WaitForDraftWrites();
    ASSERT_TRUE(Exists(typedId));
    // The stored draft holds the typed subject and not that of the reply, so it was saved before
    // the window took the new message.
    EXPECT_EQ(Stored(typedId).Subject, "Angebot");
    compose->Session().ClearDirty();
    compose->hide();
}
