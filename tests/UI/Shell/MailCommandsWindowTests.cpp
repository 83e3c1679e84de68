// The main window's mail commands on a local profile, offline (no run overwrites the
// status): the texts of queued and completed deletions and moves, the refusals, the
// standard-folder moves and the message menu; then a walk over the whole command map, the
// message menu and the key map: what is enabled changes something, what is disabled stays
// silent and leaves its key to the focused control.

#include "ShellStoreFixture.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormContextCommands.h"
#include "UI/Shell/MainFormFileCommands.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/MainFormMessageTags.h"
#include "Application/OutlookContracts.h"
#include "Core/Exceptions.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/StorageMaintenanceRuns.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "UI/Shell/MainFormModules.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

#include <functional>
#include <set>
#include <sstream>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

class MailCommandsWindow : public TShellStoreTest {
protected:
    // The window over what the test stored.
    void Start()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        // No run: it would write its own status over the commands' texts.
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FPimCommands->FPromptText = [this](const std::string&, const std::string&, std::string&, bool) {
            ++FPrompts;
            return false;
        };
        FForm->FContextCommandHost->FPromptText = [this](const std::string&, const std::string&, std::string&, bool) {
            ++FPrompts;
            return false;
        };
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->FPrompts->ErrorHook = [this](const std::string&, const std::string&) { ++FPrompts; };
        // A window that opens modally (the report window of the menus' quick print) counts
        // as a prompt.
        FForm->FOpenModal = [this](QDialog*) {
            ++FPrompts;
            return 0;
        };
        // A file dialog counts as a prompt and is cancelled.
        FForm->FFileCommandHost->FOpenFileDialog = [this](const TVelFileDialogRequest&, std::string&) { return ++FPrompts < 0; };
        FForm->FFileCommandHost->FSaveFileDialog = [this](const TVelFileDialogRequest&, std::string&) { return ++FPrompts < 0; };
        FForm->FFileCommandHost->FFolderDialog = [this](const std::string&, std::string&) { return ++FPrompts < 0; };
        FForm->FPrompts->ConfirmHook = [this](const std::string&, const std::string&) {
            ++FPrompts;
            return false;
        };
        FForm->FPrompts->InfoHook = [this](const std::string&, const std::string&) { ++FPrompts; };
        FForm->FMessageTagPrompts->ChoiceHook = [this](const std::string&, std::string&) { ++FPrompts; return false; };
        FForm->FMessageTagPrompts->ConfirmHook = [this](const std::string&) { ++FPrompts; return false; };
        FForm->FMessageTagPrompts->TextHook = [this](const std::string&, std::string&) { ++FPrompts; return false; };
        // A command that opens a modal dialog (the help or feedback dialog) counts as a
        // prompt; the dialog is closed from inside its own loop.
        FModalCloser = std::make_unique<QTimer>();
        FModalCloser->setInterval(10);
        QObject::connect(FModalCloser.get(), &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++FPrompts;
                dialog->reject();
            }
        });
        FModalCloser->start();
        FForm->show();
        // The first show reads the stored offline state; offline from here on.
        FForm->FWorkOffline = true;
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    }
    void TearDown() override
    {
        FModalCloser.reset();
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }
    Core::TEntityId FreshFolder(const std::string& AName)
    {
        return CustomFolder(AName + " " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
    }
    Domain::TMailMessage Saved(const Core::TEntityId& AFolder, const std::string& ASubject, const Core::TEntityId& AAccount = GAccount)
    {
        Domain::TMailMessage message = Message(AFolder, Domain::mssNone, AAccount);
        message.Subject = ASubject;
        FContext->FMailRepository->SaveMessage(message);
        return message;
    }
    bool Shows(const Core::TEntityId& AFolder, size_t ACount)
    {
        return Frame().FolderId() == AFolder && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled()
            && Frame().Messages().size() == ACount;
    }
    void Show(const Core::TEntityId& AAccount, const Core::TEntityId& AFolder, size_t ACount)
    {
        Frame().SelectFolder(AAccount, AFolder);
        ASSERT_TRUE(ProcessUntil([&] { return Shows(AFolder, ACount); })) << Frame().Messages().size();
    }
    int32_t Row(const Core::TEntityId& AId)
    {
        const auto& messages = Frame().Messages();
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].Id == AId)
                return static_cast<int32_t>(i);
        return -1;
    }
    void Select(std::initializer_list<Core::TEntityId> AIds)
    {
        TMessageListModel& model = Frame().MessageList()->Model();
        bool first = true;
        for (const Core::TEntityId& id : AIds) {
            ASSERT_GE(Row(id), 0);
            if (first)
                model.SelectSingle(Row(id));
            else
                model.ToggleMessageSelection(Row(id));
            first = false;
        }
        model.NotifySelectionChanged(false);
        FForm->UpdateCommandStates();
    }
    std::string Status() { return FForm->StatusText().toStdString(); }
    Core::TEntityId FolderOf(const Core::TEntityId& AId) { return Stored(AId).FolderId; }

    std::unique_ptr<TVelmoraMainForm> FForm;
    int FPrompts = 0;
    std::unique_ptr<QTimer> FModalCloser;
};

}

// Two messages in Deleted Items go for good in one request; its completion counts both.
TEST_F(MailCommandsWindow, DeletingTwoInDeletedItemsIsPermanentAndCountsBoth)
{
    const Core::TEntityId trash = Folder(GAccount, Domain::mfkDeleted);
    const size_t before = FContext->FMailRepository->GetMessageSummaries(trash, "").size();
    const Domain::TMailMessage one = Saved(trash, "Alt eins"), two = Saved(trash, "Alt zwei");
    Start();
    Show(GAccount, trash, before + 2);
    Select({ one.Id, two.Id });
    ASSERT_TRUE(Commands().ButtonEnabled("DeleteButton"));
    Commands().ButtonClicked("DeleteButton");
    EXPECT_EQ(Status(), "2 Nachrichten werden endgültig gelöscht …");
    EXPECT_EQ(Row(one.Id), -1);
    EXPECT_EQ(Row(two.Id), -1);
    const std::string done = LocalizedFormat("mailDelete.completedPermanent", "%d Nachricht(en) wurden endgültig gelöscht.", { 2 });
    ASSERT_TRUE(ProcessUntil([&] { return Status() == done; })) << Status() << " / " << done;
    EXPECT_FALSE(Exists(one.Id));
    EXPECT_FALSE(Exists(two.Id));
}

// Under the "Ungelesen" filter the message being read leaves the list and the selection once
// it is marked read, and the reading pane keeps showing it. A command of the message then
// acts on that message or is greyed, and Down goes on from where it stood: to the message
// that followed it, not to the first one, which stays unread.
TEST_F(MailCommandsWindow, UnderTheUnreadFilterTheReadMessagesCommandsActOnItOrAreGreyed)
{
    const Core::TEntityId folder = FreshFolder("Ungelesen");
    std::vector<Domain::TMailMessage> saved;
    for (int i = 0; i < 3; ++i) {
        Domain::TMailMessage message = Message(folder);
        message.Subject = "Ungelesen " + std::to_string(i);
        message.IsRead = false;
        message.ReceivedUtc = Core::TDateTime::Now().AddMinutes(-(i + 1));
        FContext->FMailRepository->SaveMessage(message);
        saved.push_back(message);
    }
    const Domain::TMailMessage& first = saved[0];
    const Domain::TMailMessage& read = saved[1];
    const Domain::TMailMessage& next = saved[2];
    Start();
    Show(GAccount, folder, 3);
    ASSERT_EQ(Row(first.Id), 0);
    Frame().UnreadFilterButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return Frame().MessageList()->Model().UnreadOnly() && Shows(folder, 3); }));
    // The pane marks the message it shows once the reading time is over; here it is long,
    // and the mark is what its timer calls.
    Frame().ReadingPaneController().SetReadBehaviour(true, 600000);
    Select({ read.Id });
    ASSERT_TRUE(ProcessUntil([&] { return Frame().ReadingPaneController().DisplayedPreviewId() == read.Id; }));
    Frame().MarkMessageReadImmediately(read.Id);
    ASSERT_TRUE(ProcessUntil([&] { return Stored(read.Id).IsRead && Frame().PendingReadStateIds().empty(); }));
    ASSERT_EQ(Frame().MessageList()->Model().SelectedIndex(), -1);
    EXPECT_EQ(Frame().ReadingPaneController().DisplayedPreviewId(), read.Id);
    // Every message command of the ribbon: greyed, or it acts on the message read.
    for (const char* button : { "FlagButton", "DeleteButton" }) {
        if (!Commands().ButtonEnabled(button))
            continue;
        Commands().ButtonClicked(button);
        if (std::string(button) == "FlagButton")
            EXPECT_TRUE(ProcessUntil([&] { return Stored(read.Id).IsFlagged; })) << button;
        else
            EXPECT_TRUE(ProcessUntil([&] { return FolderOf(read.Id) != folder; })) << button;
    }
    // Down from the place the message left.
    Frame().MessageList()->setFocus();
    QTest::keyClick(Frame().MessageList(), Qt::Key_Down);
    Domain::TMailMessage selected;
    ASSERT_TRUE(Frame().TryGetSelectedMessageSummary(selected));
    EXPECT_EQ(selected.Id, next.Id) << selected.Subject;
    EXPECT_FALSE(Stored(first.Id).IsRead);
    // Up from there goes back over the place the read message left, to the first one.
    QTest::keyClick(Frame().MessageList(), Qt::Key_Up);
    ASSERT_TRUE(Frame().TryGetSelectedMessageSummary(selected));
    EXPECT_EQ(selected.Id, first.Id) << selected.Subject;
}

// A message deleted from its folder as the window deletes it (on a store the program made
// from scratch): a search of that folder no longer finds it. A search of the whole mailbox
// finds it in the deleted items, where Delete removes it for good, as it does there.
TEST_F(MailCommandsWindow, ADeletedMessageLeavesItsFolderSearchAndDeletesForGoodFromAMailboxSearch)
{
    const Core::TEntityId folder = FreshFolder("Projekte");
    const Core::TEntityId trash = Folder(GAccount, Domain::mfkDeleted);
    const Domain::TMailMessage gone = Saved(folder, "Auftrag 1846");
    const Domain::TMailMessage kept = Saved(folder, "Auftrag 1845");
    Start();
    Show(GAccount, folder, 2);
    Select({ gone.Id });
    ASSERT_TRUE(Commands().ButtonEnabled("DeleteButton"));
    Commands().ButtonClicked("DeleteButton");
    ASSERT_TRUE(ProcessUntil([&] { return FolderOf(gone.Id) == trash && FForm->FMailMutationWorker->PendingCount() == 0; }));

    auto search = [&](int AScope) {
        Frame().SearchScopeCombo()->setCurrentIndex(AScope);
        Frame().SearchEdit()->setText(QStringLiteral("Auftrag 184"));
        Frame().RequestMessageListLoad(1, true);
        EXPECT_TRUE(ProcessUntil([&] { return !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled(); }));
        std::vector<std::string> found;
        for (const Domain::TMailMessage& message : Frame().Messages())
            found.push_back(message.Subject);
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(search(0), std::vector<std::string> { "Auftrag 1845" });
    EXPECT_EQ(search(2), (std::vector<std::string> { "Auftrag 1845", "Auftrag 1846" }));
    Select({ gone.Id });
    ASSERT_TRUE(Commands().ButtonEnabled("DeleteButton"));
    Commands().ButtonClicked("DeleteButton");
    EXPECT_EQ(Row(gone.Id), -1);
    ASSERT_TRUE(ProcessUntil([&] { return !Exists(gone.Id) && FForm->FMailMutationWorker->PendingCount() == 0; }));
    EXPECT_EQ(FolderOf(kept.Id), folder);
}

// A finished move tells its count in a sentence of its number: one message, or several.
TEST_F(MailCommandsWindow, AFinishedMoveTellsOneMessageOrSeveral)
{
    const Core::TEntityId folder = FreshFolder("Ablage");
    const Core::TEntityId target = FreshFolder("Ziel");
    const Domain::TMailMessage a = Saved(folder, "A"), b = Saved(folder, "B"), c = Saved(folder, "C");
    Start();
    Show(GAccount, folder, 3);
    Domain::TMailFolder to;
    ASSERT_TRUE(Frame().TryGetFolderById(target, to));
    const struct {
        std::vector<Domain::TMailMessage> Messages;
        std::string Done;
    } cases[] = {
        { { Stored(a.Id) }, LocalizedText("mailMove.completed", "Die Nachricht wurde verschoben.") },
        { { Stored(b.Id), Stored(c.Id) }, LocalizedFormat("mailMove.completedMany", "%d Nachrichten wurden verschoben.", { 2 }) },
    };
    for (const auto& each : cases) {
        FForm->FMailCommands->MailMessagesMoveRequested(each.Messages, to);
        ASSERT_TRUE(ProcessUntil([&] { return Status() == each.Done; })) << Status();
        EXPECT_EQ(Status().find('('), std::string::npos) << Status();
        for (const Domain::TMailMessage& message : each.Messages)
            EXPECT_EQ(FolderOf(message.Id), target);
    }
}

// A move onto another mailbox, or onto the messages' own folder, queues nothing; a request
// the stopped worker refuses brings the rows back with its text.
TEST_F(MailCommandsWindow, RefusedMovesAndDeletionsLeaveTheMessagesWhereTheyAre)
{
    const Core::TEntityId folder = FreshFolder("Ablage");
    const Domain::TMailMessage a = Saved(folder, "A"), b = Saved(folder, "B"), c = Saved(folder, "C");
    const Domain::TMailMessage mine = Saved(Folder(GAccount, Domain::mfkInbox), "Eigen");
    const Domain::TMailMessage foreign = Saved(Folder(GOtherAccount, Domain::mfkInbox), "Fremd", GOtherAccount);
    Start();
    Show(GAccount, folder, 3);
    Domain::TMailFolder other;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(GOtherAccount, Domain::mfkInbox, other));
    Select({ a.Id, b.Id, c.Id });
    const std::vector<Domain::TMailMessage> three = Frame().GetSelectedMessageSummaries();
    ASSERT_EQ(three.size(), 3u);
    Frame().OnMessagesMoveRequest(three, other);
    EXPECT_EQ(Status(), LocalizedText("mailMove.sameMailboxOnly", "Nachrichten können nur innerhalb desselben Postfachs verschoben werden."));
    EXPECT_EQ(Frame().Messages().size(), 3u);
    FForm->StatusBar()->SetLeftText(QStringLiteral("-"));
    Domain::TMailFolder own;
    for (const Domain::TMailFolder& candidate : FContext->FMailRepository->GetFolders(GAccount))
        if (candidate.Id == folder)
            own = candidate;
    ASSERT_EQ(own.Id, folder);
    Frame().OnMessagesMoveRequest(three, own);
    EXPECT_EQ(Status(), "-");
    EXPECT_EQ(Frame().Messages().size(), 3u);

    // Two mailboxes in one deletion, in the unified inbox: refused before anything leaves
    // the list.
    Frame().FolderTree()->SelectUnifiedInbox(true);
    ASSERT_TRUE(ProcessUntil([&] { return Frame().UnifiedInboxSelected() && Row(mine.Id) >= 0 && Row(foreign.Id) >= 0
                                 && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled(); }));
    const size_t unified = Frame().Messages().size();
    Select({ mine.Id, foreign.Id });
    Commands().ButtonClicked("DeleteButton");
    EXPECT_EQ(Status(),
        LocalizedText("mailDelete.differentMailboxes", "Nachrichten verschiedener Postfächer können nicht gemeinsam gelöscht werden."));
    EXPECT_EQ(Frame().Messages().size(), unified);

    Show(GAccount, folder, 3);
    FForm->FMailMutationWorker->RequestStop();
    Select({ b.Id });
    Commands().ButtonClicked("DeleteButton");
    EXPECT_EQ(Status(), LocalizedFormat("mailDelete.queueFailed", "%d Nachricht(en) konnten nicht zum Löschen vorgemerkt werden.", { 1 }));
    ASSERT_TRUE(ProcessUntil([&] { return Shows(folder, 3); }));
    EXPECT_EQ(FolderOf(b.Id), folder);
    Domain::TMailFolder target;
    ASSERT_TRUE(FContext->FMailRepository->TryGetFolderByKind(GAccount, Domain::mfkArchive, target));
    Select({ c.Id });
    Frame().OnMessagesMoveRequest(Frame().GetSelectedMessageSummaries(), target);
    EXPECT_EQ(Status(), LocalizedText("mailMove.queueFailed", "Die Nachrichten konnten nicht zum Verschieben vorgemerkt werden."));
    ASSERT_TRUE(ProcessUntil([&] { return Shows(folder, 3); }));
    EXPECT_EQ(FolderOf(c.Id), folder);
}

// The standard-folder moves go straight to the store; junk says so, the others are silent.
TEST_F(MailCommandsWindow, StandardFolderMovesAndTheMessageMenu)
{
    const Core::TEntityId folder = FreshFolder("Post");
    const Domain::TMailMessage a = Saved(folder, "A"), b = Saved(folder, "B");
    Start();
    Show(GAccount, folder, 2);
    struct TCase {
        const char* Button;
        Domain::TMailFolderKind Kind;
        const char* Text;
    };
    const TCase cases[] = {
        { "JunkButton", Domain::mfkJunk, "Nachricht wurde nach Junk-E-Mail verschoben." },
        { "MoveInboxButton", Domain::mfkInbox, "-" },
        { "ArchiveButton", Domain::mfkArchive, "-" },
        { "MoveJunkButton", Domain::mfkJunk, "-" },
        { "MoveArchiveButton", Domain::mfkArchive, "-" },
        { "MoveDeletedButton", Domain::mfkDeleted, "-" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Button);
        // Each move starts from the message's current folder.
        const Core::TEntityId from = FolderOf(a.Id);
        Show(GAccount, from, FContext->FMailRepository->GetMessageSummaries(from, "").size());
        Select({ a.Id });
        FForm->StatusBar()->SetLeftText(QStringLiteral("-"));
        ASSERT_TRUE(Commands().ButtonEnabled(test.Button));
        Commands().ButtonClicked(test.Button);
        EXPECT_EQ(FolderOf(a.Id), Folder(GAccount, test.Kind));
        EXPECT_EQ(Status(), test.Text);
    }

    // The message menu: only entries with a handler are enabled; Junk moves the message.
    Show(GAccount, folder, 1);
    Select({ b.Id });
    ASSERT_TRUE(Frame().MessageContextMenuPopup());
    std::set<std::string> enabled;
    for (QAction* item : Frame().MessageContextMenu()->actions())
        if (!item->isSeparator() && item->isEnabled())
            enabled.insert(item->objectName().toStdString());
    // Copying, the move hint, related messages and the quick print work everywhere; the
    // notes service and voting only for Exchange and Microsoft 365 accounts.
    EXPECT_EQ(enabled, (std::set<std::string> { "MarkReadContextItem", "FlagContextItem", "IgnoreContextItem", "JunkContextItem",
                           "ArchiveContextItem", "DeleteContextItem", "CopyMessageContextItem", "MoveMessageContextItem",
                           "RelatedContextItem", "QuickPrintMessageContextItem" }));
    for (QAction* item : Frame().MessageContextMenu()->actions())
        if (item->objectName() == QStringLiteral("JunkContextItem"))
            item->trigger();
    EXPECT_EQ(FolderOf(b.Id), Folder(GAccount, Domain::mfkJunk));
    EXPECT_EQ(Status(), "Nachricht wurde nach Junk-E-Mail verschoben.");
}

// Ignoring moves the conversation to Deleted Items; cleaning up a conversation of one
// message keeps it.
TEST_F(MailCommandsWindow, IgnoreAndCleanUpReportTheirOutcome)
{
    const Core::TEntityId folder = FreshFolder("Unterhaltung");
    Domain::TMailMessage first = Saved(folder, "Frage");
    Domain::TMailMessage second = Message(folder);
    second.Subject = "AW: Frage";
    second.ConversationId = first.ConversationId;
    FContext->FMailRepository->SaveMessage(second);
    const Domain::TMailMessage other = Saved(folder, "Anderes");
    Start();
    Show(GAccount, folder, 3);
    Select({ first.Id });
    Commands().ButtonClicked("IgnoreButton");
    EXPECT_EQ(Status(), LocalizedText("conversation.ignore.enabled",
                            "Die Unterhaltung wird dauerhaft ignoriert; neue Antworten werden automatisch in „Gelöscht“ verschoben."));
    EXPECT_EQ(FolderOf(first.Id), Folder(GAccount, Domain::mfkDeleted));
    EXPECT_EQ(FolderOf(second.Id), Folder(GAccount, Domain::mfkDeleted));
    EXPECT_EQ(FolderOf(other.Id), folder);
    ASSERT_TRUE(ProcessUntil([&] { return Shows(folder, 1); }));
    Select({ other.Id });
    Commands().ButtonClicked("CleanUpButton");
    EXPECT_EQ(Status(), LocalizedFormat("conversation.cleanup.result",
                            "Unterhaltung aufgeräumt: %d redundante Elemente verschoben, %d geschützt.", { 0, 1 }));
    EXPECT_EQ(FolderOf(other.Id), folder);
}

namespace {

// What a user could notice after a command: the status text, boxes asked or shown, the
// stored mail of both accounts, the module, the style, the focus, the checked buttons, the
// windows shown.
struct TObservable {
    std::string Status;
    int Prompts = 0;
    std::string Store;
    int Module = 0;
    int Style = 0;
    const QWidget* Focus = nullptr;
    // The focused widget's class, name and window, for a failure message.
    std::string FocusName;
    std::string Checked;
    // The message list's loads: a search shows its result through one.
    int32_t ListLoads = 0;
    // Windows a command opens (the note window, say).
    int Windows = 0;
    // The mail frame's search box.
    std::string Search;
    bool operator==(const TObservable&) const = default;
};

// Which parts of two states differ, for a failure message.
std::string ObservedChange(const TObservable& ABefore, const TObservable& AAfter)
{
    std::string parts;
    const auto part = [&](bool ADiffers, const char* AName) {
        if (ADiffers)
            parts += std::string(parts.empty() ? "" : ", ") + AName;
    };
    part(ABefore.Status != AAfter.Status, ("status \"" + ABefore.Status + "\" -> \"" + AAfter.Status + "\"").c_str());
    part(ABefore.Prompts != AAfter.Prompts, "prompts");
    if (ABefore.Store != AAfter.Store) {
        // The store's lines that differ, so that a failure says what moved.
        std::istringstream before(ABefore.Store), after(AAfter.Store);
        std::string was, now, lines;
        for (;;) {
            const bool moreBefore = static_cast<bool>(std::getline(before, was));
            const bool moreAfter = static_cast<bool>(std::getline(after, now));
            if (!moreBefore && !moreAfter)
                break;
            if (!moreBefore)
                was.clear();
            if (!moreAfter)
                now.clear();
            if (was != now)
                lines += "\n  - " + was + "\n  + " + now;
        }
        part(true, ("store" + lines).c_str());
    }
    part(ABefore.Module != AAfter.Module, "module");
    part(ABefore.Style != AAfter.Style, "style");
    part(ABefore.Focus != AAfter.Focus, ("focus " + ABefore.FocusName + " -> " + AAfter.FocusName).c_str());
    part(ABefore.Checked != AAfter.Checked, "checked buttons");
    part(ABefore.ListLoads != AAfter.ListLoads, "list loads");
    part(ABefore.Windows != AAfter.Windows, "windows");
    part(ABefore.Search != AAfter.Search, "search box");
    return parts;
}

}

class MailCommandsWalk : public MailCommandsWindow {
protected:
    // The walk runs the window as the program does: with the shared dialogs made before
    // it, so every command, menu entry and button is bound by the window's own code.
    void SetUp() override
    {
        MailCommandsWindow::SetUp();
        RegisterViewSettingsDialog();
        CreateApplicationDialogs();
    }
    void TearDown() override
    {
        FModalCloser.reset();
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        MailCommandsWindow::TearDown();
    }
    // Every handler of the command map is bound by the window; the ones it leaves unbound
    // are named here with what they wait for.
    void ExpectEveryHandlerBound()
    {
        std::set<std::string> unbound;
        for (const TMainRibbonButtonSpec& button : MainRibbonButtons())
            if (button.Handler != nullptr && !Commands().IsAvailable(button.Handler))
                unbound.insert(button.Handler);
        EXPECT_EQ(unbound, (std::set<std::string> {})) << [&] {
            std::string names;
            for (const std::string& name : unbound)
                names += name + " ";
            return names;
        }();
    }
    // The message menu's answers are on exactly when the ribbon's are.
    void ExpectMessageMenuFollowsTheRibbon()
    {
        Prepare();
        ASSERT_TRUE(Frame().MessageContextMenuPopup());
        const std::pair<const char*, const char*> pairs[] = { { "ReplyContextItem", "ReplyButton" },
            { "ReplyAllContextItem", "ReplyAllButton" }, { "ForwardContextItem", "ForwardButton" } };
        for (const auto& [entry, button] : pairs)
            for (QAction* item : Frame().MessageContextMenu()->actions())
                if (item->objectName() == QLatin1String(entry)) {
                    EXPECT_EQ(item->isEnabled(), Commands().ButtonEnabled(button)) << entry;
                }
    }
    // A command's effect shows within the event turns it queues, or once its worker reported
    // back (the tests' shared deadline: a busy machine delays it, only a dead command never
    // shows one).
    template <typename TPredicate>
    static bool Changes(TPredicate APredicate)
    {
        return Velmora::TestWait::ProcessEventsUntil("the command's effect", APredicate);
    }
    TObservable Observe()
    {
        TObservable state;
        state.Status = Status();
        state.Prompts = FPrompts;
        std::ostringstream store;
        for (const Core::TEntityId& account : { GAccount, GOtherAccount })
            for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(account)) {
                store << folder.Id << ' ' << folder.DisplayName << ' ' << folder.ParentId << ' ' << folder.SortOrder << '\n';
                for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessageSummaries(folder.Id, ""))
                    store << ' ' << message.Id << message.IsRead << message.IsFlagged;
            }
        for (const Core::TEntityId& id : FContext->FMailRepository->GetFavoriteFolderIds())
            store << " fav " << id;
        state.Store = store.str();
        state.Module = FForm->FActiveModule;
        state.Style = FForm->FThemeController ? FForm->FThemeController->CurrentStyle() : -1;
        state.Focus = QApplication::focusWidget();
        if (state.Focus != nullptr)
            state.FocusName = std::string(state.Focus->metaObject()->className()) + " \"" + state.Focus->objectName().toStdString()
                + "\" in " + state.Focus->window()->metaObject()->className();
        else
            state.FocusName = "none";
        state.ListLoads = Frame().AppliedListResults();
        state.Search = Frame().SearchEdit()->text().toStdString();
        for (const QWidget* widget : QApplication::topLevelWidgets())
            state.Windows += widget->isVisible() ? 1 : 0;
        for (const TMainRibbonButtonSpec& button : MainRibbonButtons())
            if (auto* widget = FForm->MainRibbon()->Button(button.Name))
                state.Checked += widget->Checked() ? '1' : '0';
        return state;
    }
    void Activate(TVelmoraModule AModule)
    {
        FForm->ActivateModule(AModule);
        ASSERT_TRUE(ProcessUntil([&] { return Commands().StateInput().Module == AModule; }));
    }
    // The walk's folder with a selected message, shown again when a command took the rows.
    void Prepare()
    {
        // A command may have switched to the mail module (search does), or opened a window
        // (the note window), which the next command would find open already.
        if (FForm->FActiveModule != FModule)
            Activate(FModule);
        // A message window is closed as its user closes it: hidden alone it would still load
        // its message when its timer ends and mark it read, in whichever command's check that
        // lands (on a busy machine, any of them).
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != FForm.get() && widget->isVisible()) {
                if (dynamic_cast<TVelMessageForm*>(widget) != nullptr)
                    widget->close();
                else
                    widget->hide();
            }
        // Hiding the window that was active leaves none active, and the platform activates
        // none of its own; an activation that comes later (a window's own raise, a dialog's
        // queued show) would move the focus in whichever command's check it lands. The main
        // window is made active here, and the walk waits until it is.
        if (!FForm->isActiveWindow()) {
            FForm->activateWindow();
            ASSERT_TRUE(ProcessUntil([&] { return FForm->isActiveWindow(); })) << "the main window never became active";
        }
        // "Offline arbeiten" took the window online: back offline, so no sync runs meanwhile.
        if (!FForm->FWorkOffline)
            FForm->WorkOfflineButtonClick();
        Settle();
        // "Verwandtes suchen" left a search: the folder is shown whole again.
        if (!Frame().SearchEdit()->text().isEmpty()) {
            Frame().SearchEdit()->clear();
            Frame().ExecuteSearch();
            ASSERT_TRUE(ProcessUntil([&] { return !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled(); }));
        }
        FForm->StatusBar()->SetLeftText(QStringLiteral("·"));
        if (FForm->FActiveModule != vmmMail || !FWithSelection)
            return;
        if (Frame().FolderId() != FFolder || Frame().Messages().empty()) {
            for (int i = 0; i < 3; ++i)
                Saved(FFolder, "Nachschub");
            Frame().SelectFolder(GAccount, FFolder);
            ASSERT_TRUE(ProcessUntil([&] { return Frame().FolderId() == FFolder && !Frame().Messages().empty()
                                         && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled(); }));
        }
        // The reading pane's timed read mark would land in whichever command's check its two
        // seconds end in (on a busy machine, any of them): the walk marks by command only.
        Frame().ConfigureReadBehavior(false, 0, false);
        if (Frame().MessageList()->Model().SelectedIndex() < 0)
            Frame().MessageList()->SetSelectedIndex(0);
        FForm->UpdateCommandStates();
        Settle();
        FForm->StatusBar()->SetLeftText(QStringLiteral("·"));
    }
    void Settle()
    {
        // A PIM command's refresh loads its module's data, which writes its own status.
        const TVelModuleSwitcher& modules = *FForm->FModuleSwitcher;
        const auto quiet = [&] {
            return FForm->FMailMutationWorker->PendingCount() == 0 && !FForm->RulesRunning() && !Frame().ListLoadScheduled()
                && !Frame().ListLoaderRunning() && !Frame().FolderCountRunning() && !Frame().FolderCountRefreshPending()
                && !FForm->ModuleSwitchTimer->isActive() && !modules.ModuleLoadRunning() && !modules.FModuleDataPending;
        };
        // Quiet once the events waiting for the window have run too: a worker's report that
        // arrives last may start more work (a list load after a move).
        do {
            if (!ProcessUntil(quiet)) {
                ADD_FAILURE() << "the window never became quiet";
                return;
            }
            QCoreApplication::processEvents();
        } while (!quiet());
    }
    // Every button: enabled ones change something (a checked choice excepted), disabled ones
    // stay silent; the ribbon's widgets show the presenter's state.
    void WalkButtons(const std::string& AWhere)
    {
        for (const TMainRibbonButtonSpec& button : MainRibbonButtons()) {
            SCOPED_TRACE(AWhere + " " + button.Name);
            Prepare();
            auto* widget = FForm->MainRibbon()->Button(button.Name);
            const bool enabled = Commands().ButtonEnabled(button.Name);
            if (enabled)
                FEnabledSeen.insert(button.Name);
            if (widget != nullptr) {
                EXPECT_EQ(widget->isEnabled(), enabled);
            }
            if (button.Handler == nullptr)
                continue;
            const TObservable before = Observe();
            Commands().ButtonClicked(button.Name);
            if (!enabled || (widget != nullptr && widget->Checked())) {
                Settle();
                if (!enabled) {
                    const TObservable after = Observe();
                    EXPECT_TRUE(after == before) << "a disabled button did something: " << ObservedChange(before, after);
                }
                continue;
            }
            EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled but without effect: " << button.Handler;
            Settle();
        }
    }
    void WalkKeys(const std::string& AWhere)
    {
        struct TKey {
            uint16_t Key;
            uint8_t Shift;
        };
        std::vector<TKey> keys = { { 'N', mssCtrl }, { 'N', mssCtrl | mssShift }, { 'M', mssCtrl | mssShift },
            { 'A', mssCtrl | mssShift }, { 'C', mssCtrl | mssShift }, { 'K', mssCtrl | mssShift }, { 'R', mssCtrl },
            { 'R', mssCtrl | mssShift }, { 'F', mssCtrl }, { 'E', mssCtrl }, { mvkDelete, 0 }, { mvkF9, 0 }, { mvkEnter, 0 },
            { mvkF1, 0 }, { mvkF1, mssShift } };
        for (uint16_t digit = '1'; digit <= '5'; ++digit)
            keys.push_back({ digit, mssCtrl });
        for (const TKey& entry : keys) {
            SCOPED_TRACE(AWhere + " key " + std::to_string(entry.Key) + "/" + std::to_string(entry.Shift));
            Prepare();
            const TObservable before = Observe();
            uint16_t key = entry.Key;
            char16_t character = 0;
            if (FForm->FormKeyDown(key, character, entry.Shift)) {
                EXPECT_EQ(key, 0);
                // Ctrl and the current module's digit: the module is already shown.
                if (entry.Shift == mssCtrl && entry.Key == '1' + FModule) {
                    Settle();
                    continue;
                }
                EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "a consumed key did nothing";
                Settle();
                // A module key leaves the walk's module.
                if (FForm->FActiveModule != FModule)
                    Activate(FModule);
            } else {
                EXPECT_EQ(key, entry.Key);
                Settle();
                const TObservable after = Observe();
                EXPECT_TRUE(after == before) << "a key passed on but something changed: " << ObservedChange(before, after);
            }
        }
    }
    void WalkMessageMenu()
    {
        Prepare();
        ASSERT_TRUE(Frame().MessageContextMenuPopup());
        for (QAction* item : Frame().MessageContextMenu()->actions()) {
            if (item->isSeparator())
                continue;
            SCOPED_TRACE(item->objectName().toStdString());
            Prepare();
            ASSERT_TRUE(Frame().MessageContextMenuPopup());
            const TObservable before = Observe();
            const bool enabled = item->isEnabled();
            item->trigger();
            if (enabled) {
                EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled entry without effect";
            }
            Settle();
            if (!enabled) {
                EXPECT_TRUE(Observe() == before) << ObservedChange(before, Observe());
            }
        }
    }

    void WalkFolderMenu()
    {
        Prepare();
        // The folder dialogs are there: the entries that need them are on for the walk's
        // own folder.
        for (const char* name : { "NewSubfolderItem", "RenameFolderContextItem", "CopyFolderContextItem", "MoveFolderContextItem",
                 "FolderPropertiesContextItem" })
            for (QAction* item : Frame().FolderContextMenu()->actions())
                if (item->objectName() == QLatin1String(name)) {
                    EXPECT_TRUE(item->isEnabled()) << name;
                }
        for (QAction* item : Frame().FolderContextMenu()->actions()) {
            if (item->isSeparator())
                continue;
            SCOPED_TRACE(item->objectName().toStdString());
            Prepare();
            const TObservable before = Observe();
            const bool enabled = item->isEnabled();
            item->trigger();
            if (enabled) {
                EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled entry without effect";
            }
            Settle();
            if (!enabled) {
                EXPECT_TRUE(Observe() == before);
            }
        }
    }

    // The File view: every tile and button that can be clicked changes something; a window
    // that opens modally (the account dialog) counts as a prompt.
    void WalkBackstage()
    {
        FForm->FOpenModal = [this](QDialog*) {
            ++FPrompts;
            return 0;
        };
        // A file handed to the desktop's program (the licence notices) counts as one too.
        FForm->FOpenFile = [this](const std::string&) { ++FPrompts; };
        for (QWidget* child : FForm->findChildren<QWidget*>()) {
            auto* action = dynamic_cast<velRibbon::TVelRibbonBackstageAction*>(child);
            if (action == nullptr || !action->isEnabled())
                continue;
            SCOPED_TRACE(action->objectName().toStdString());
            ASSERT_TRUE(static_cast<bool>(action->OnClick)) << "an enabled backstage action without a handler";
            Prepare();
            const TObservable before = Observe();
            action->OnClick(action);
            EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled backstage action without effect";
            // The storage optimisation runs on a thread of its own and reports when it ends.
            ASSERT_TRUE(ProcessUntil([&] { return !FForm->FStorageMaintenanceRuns || !FForm->FStorageMaintenanceRuns->ThreadHeld(); }));
            Settle();
        }
        for (QPushButton* button : FForm->findChildren<QPushButton*>()) {
            if (!button->objectName().startsWith(QLatin1String("Backstage")) || !button->isEnabled())
                continue;
            SCOPED_TRACE(button->objectName().toStdString());
            Prepare();
            const TObservable before = Observe();
            button->click();
            EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled backstage button without effect";
            Settle();
        }
    }
    // The module's context menus, each prepared as its right click prepares it: an enabled
    // entry changes something, a disabled one stays silent.
    void WalkModuleMenus(const std::string& AWhere)
    {
        QWidget* frame = FForm->ModuleFrame(FModule);
        std::vector<std::pair<const char*, std::function<void()>>> menus;
        if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(frame)) {
            menus.emplace_back("CalendarFolderContextMenu", [calendar] { calendar->CalendarFolderContextMenuPopup(); });
            menus.emplace_back("CalendarSurfaceContextMenu", [calendar] { calendar->CalendarSurfaceContextMenuPopup(); });
        } else if (auto* contacts = dynamic_cast<TVelContactsFrame*>(frame)) {
            menus.emplace_back("ContactItemContextMenu", [contacts] { contacts->ContactItemContextMenuPopup(); });
            menus.emplace_back("ContactFolderContextMenu", [contacts] { contacts->ContactFolderContextMenuPopup(); });
        } else if (auto* tasks = dynamic_cast<TVelTasksFrame*>(frame)) {
            menus.emplace_back("TaskItemContextMenu", [tasks] { tasks->TaskItemContextMenuPopup(); });
            menus.emplace_back("TaskFolderContextMenu", [tasks] { tasks->TaskFolderContextMenuPopup(); });
        } else if (auto* notes = dynamic_cast<TVelNotesFrame*>(frame)) {
            menus.emplace_back("NoteItemContextMenu", [notes] { notes->NoteItemContextMenuPopup(); });
            menus.emplace_back("NoteFolderContextMenu", [notes] { notes->NoteFolderContextMenuPopup(); });
        }
        ASSERT_FALSE(menus.empty()) << AWhere;
        for (const auto& [name, prepare] : menus) {
            QMenu* menu = frame->findChild<QMenu*>(QString::fromLatin1(name));
            ASSERT_NE(menu, nullptr) << name;
            std::vector<QAction*> entries;
            const std::function<void(QMenu*)> collect = [&](QMenu* AMenu) {
                for (QAction* item : AMenu->actions()) {
                    if (item->menu() != nullptr)
                        collect(item->menu());
                    else if (!item->isSeparator())
                        entries.push_back(item);
                }
            };
            collect(menu);
            for (QAction* item : entries) {
                SCOPED_TRACE(AWhere + " " + item->objectName().toStdString());
                Prepare();
                prepare();
                if (!item->isVisible())
                    continue;
                const TObservable before = Observe();
                const bool enabled = item->isEnabled();
                item->trigger();
                if (enabled) {
                    EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "enabled entry without effect";
                }
                Settle();
                if (!enabled) {
                    EXPECT_TRUE(Observe() == before);
                }
            }
        }
    }
    // The ribbon holds no enabled button the command map does not know (the walk would miss it).
    void ExpectOnlyMappedButtons()
    {
        // (The ribbon's classes carry no meta-object of their own: findChildren cannot tell them apart.)
        for (QWidget* child : FForm->MainRibbon()->Ribbon()->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<velRibbon::TVelRibbonButton*>(child);
                button != nullptr && button->isEnabled() && FindMainRibbonButton(button->objectName().toStdString()) == nullptr)
                ADD_FAILURE() << "an enabled ribbon button outside the command map: " << button->objectName().toStdString();
    }

    Core::TEntityId FFolder;
    std::set<std::string> FEnabledSeen;
    bool FWithSelection = true;
    TVelmoraModule FModule = vmmMail;
};

// The whole command map, the message menu, the folder menu, the File view, the modules'
// context menus and the key map in every module, in the mail module with and without a selected message, in German and in
// English: the same commands are enabled in both.
TEST_F(MailCommandsWalk, EnabledCommandsChangeSomethingAndDisabledOnesStaySilent)
{
    std::map<std::string, std::set<std::string>> enabledByLanguage;
    for (const char* tag : { "de", "en" }) {
        SCOPED_TRACE(tag);
        // Each language walks folders of its own: the first walk's commands moved and added rows.
        FFolder = FreshFolder("Rundgang");
        for (int i = 0; i < 6; ++i)
            Saved(FFolder, "Rundgang " + std::to_string(i));
        const Core::TEntityId empty = FreshFolder("Leer");
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
            FinalizeLocalization();
        }
        PreferProgramLanguage(tag);
        FEnabledSeen.clear();
        FWithSelection = true;
        FModule = vmmMail;
        Start();
        ASSERT_EQ(LocalizationCatalog().CurrentTag(), tag);
        ExpectOnlyMappedButtons();
        ExpectEveryHandlerBound();
        Show(GAccount, FFolder, 6);
        Frame().MessageList()->SetSelectedIndex(0);
        ExpectMessageMenuFollowsTheRibbon();
        WalkButtons("mail, selected");
        // The walk reached the mail commands (it is not vacuous), the compose and dialog
        // commands among them; a meeting answer needs a meeting.
        for (const char* name : { "DeleteButton", "IgnoreButton", "CleanUpButton", "JunkButton", "ArchiveButton", "MarkReadButton",
                 "FlagButton", "MoveButton", "MoveInboxButton", "MoveDeletedButton", "SearchButton", "FilterUnreadButton", "NewMailButton",
                 "ReplyButton", "ReplyAllButton", "ForwardButton", "MeetingButton", "ForwardAsAttachmentButton", "AddressBookMainButton",
                 "MoveFolderButton", "ViewSettingsButton" })
            EXPECT_EQ(FEnabledSeen.count(name), 1u) << name;
        EXPECT_EQ(FEnabledSeen.count("AcceptMeetingButton"), 0u);
        WalkMessageMenu();
        WalkFolderMenu();
        WalkKeys("mail, selected");
        WalkBackstage();
        // The "?" of the title bar.
        {
            Prepare();
            velRibbon::TVelRibbon* ribbon = FForm->MainRibbon()->Ribbon();
            ASSERT_TRUE(static_cast<bool>(ribbon->OnHelpButtonClick));
            const TObservable before = Observe();
            ribbon->OnHelpButtonClick(ribbon);
            EXPECT_TRUE(Changes([&] { return !(Observe() == before); })) << "the help button without effect";
            Settle();
        }

        // Nothing selected: an empty folder.
        FWithSelection = false;
        Show(GAccount, empty, 0);
        FForm->UpdateCommandStates();
        WalkButtons("mail, nothing selected");
        WalkKeys("mail, nothing selected");

        for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes }) {
            FModule = module;
            Activate(module);
            const std::string where = "module " + std::to_string(module);
            WalkButtons(where);
            WalkKeys(where);
            WalkModuleMenus(where);
        }
        enabledByLanguage[tag] = FEnabledSeen;
    }
    EXPECT_EQ(enabledByLanguage["de"], enabledByLanguage["en"]);
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): the Start
// page with a selected message after a deletion was queued, in German and English.
TEST_F(MailCommandsWindow, ScreenshotsOfTheMailCommands)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const Core::TEntityId box = FreshFolder("Bilder");
    for (const char* subject : { "Angebot", "Rechnung", "Termin" })
        Saved(box, subject);
    for (const char* language : { "de", "en" }) {
        {
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = language;
            preferences.Save();
        }
        Start();
        FForm->resize(1400, 800);
        Show(GAccount, box, FContext->FMailRepository->GetMessageSummaries(box, "").size());
        Frame().MessageList()->SetSelectedIndex(0);
        FForm->UpdateCommandStates();
        Commands().ButtonClicked("DeleteButton");
        Frame().MessageList()->SetSelectedIndex(0);
        FForm->UpdateCommandStates();
        ProcessUntil([&] { return FForm->FMailMutationWorker->PendingCount() == 0 && !Frame().ListLoadScheduled(); });
        FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/mail-commands-") + QString::fromLatin1(language)
            + QStringLiteral(".png"));
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
    }
}

// A meeting request of an Exchange account: the response runs on its own thread, the
// buttons are hidden while it runs and a second click does nothing; its end says how it went.
TEST_F(MailCommandsWindow, AMeetingResponseRunsOnItsThreadOnceAtATime)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Firma";
    account.EmailAddress = "kim@firma.example";
    account.Provider = "exchange";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        init.FAccountRepository->SaveAccount(account, settings);
        init.FAccountRepository->EnsureStandardFolders(account.Id);
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    const Core::TEntityId inbox = Folder(account.Id, Domain::mfkInbox);
    Domain::TMailMessage request = Saved(inbox, "Planung", account.Id);
    request.MeetingKind = Domain::mmkRequest;
    request.ServerId = "AAMkAGI1";
    FContext->FMailRepository->SaveMessage(request);
    const Domain::TMailMessage plain = Saved(inbox, "Kein Termin", account.Id);
    Start();
    Show(account.Id, inbox, 2);

    std::atomic<bool> release { false };
    std::atomic<int> calls { 0 };
    std::string failure;
    Domain::TMeetingResponseKind sent = Domain::mrkDecline;
    FForm->FMailCommands->FResponder = [&](const std::string&, const Domain::TMailMessage& AMessage, Domain::TMeetingResponseKind AResponse,
                                           Core::TDateTime, Core::TDateTime, const std::string&) {
        ++calls;
        sent = AResponse;
        EXPECT_EQ(AMessage.Id, request.Id);
        while (!release.load())
            QThread::usleep(500);
        if (!failure.empty())
            throw Core::EInvalidOperation(failure);
    };
    Select({ plain.Id });
    EXPECT_FALSE(Commands().ButtonEnabled("AcceptMeetingButton"));
    Select({ request.Id });
    ASSERT_TRUE(Commands().ButtonEnabled("AcceptMeetingButton"));
    // The proposal needs its dialog, which does not exist yet.
    EXPECT_FALSE(Commands().ButtonEnabled("ProposeNewMeetingTimeButton"));
    Commands().ButtonClicked("AcceptMeetingButton");
    EXPECT_EQ(Status(), "Besprechungsantwort wird gesendet ...");
    EXPECT_FALSE(Commands().ButtonEnabled("AcceptMeetingButton"));
    FForm->FMailCommands->AcceptMeetingButtonClick();
    release = true;
    ASSERT_TRUE(ProcessUntil([&] { return Status() == "Besprechung zugesagt."; })) << Status();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(sent, Domain::mrkAccept);
    EXPECT_FALSE(FForm->FMailCommands->MeetingResponseRunning());
    EXPECT_TRUE(Commands().ButtonEnabled("DeclineMeetingButton"));

    struct TCase {
        const char* Button;
        std::string Failure;
        std::string Text;
    };
    const TCase cases[] = {
        { "TentativeMeetingButton", "", "Besprechung mit Vorbehalt zugesagt." },
        { "DeclineMeetingButton", "", "Besprechung abgelehnt." },
        { "DeclineMeetingButton", "Keine Verbindung", "Besprechungsantwort fehlgeschlagen: Keine Verbindung" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text);
        failure = test.Failure;
        Select({ request.Id });
        Commands().ButtonClicked(test.Button);
        ASSERT_TRUE(ProcessUntil([&] { return Status() == test.Text; })) << Status();
    }
    EXPECT_EQ(calls.load(), 4);
}

namespace {

// "Zurückstellen" through the window: the proposal accepted, the message leaves the list
// until its time, and the stored state carries the time in UTC.
// The window's caption names the folder that is open, and another module by its name.
TEST_F(MailCommandsWindow, TheCaptionNamesTheOpenFolderOrTheModule)
{
    const Core::TEntityId folder = FreshFolder("Projekte Nord");
    Saved(folder, "Eins");
    Start();
    Show(GAccount, folder, 1);
    const QString product = FForm->windowTitle();
    velRibbon::TVelRibbon* ribbon = FForm->MainRibbon()->Ribbon();
    const QString name = QString::fromStdString(Frame().CurrentFolderDisplayName());
    ASSERT_TRUE(name.startsWith(QStringLiteral("Projekte Nord"))) << name.toStdString();
    EXPECT_EQ(ribbon->Caption(), name + QStringLiteral(" – ") + product);
    FForm->ActivateModule(vmmCalendar);
    EXPECT_EQ(ribbon->Caption(),
        QString::fromStdString(LocalizedDesignText(ModuleCaptionName(vmmCalendar))) + QStringLiteral(" – ") + product);
    FForm->ActivateModule(vmmMail);
    EXPECT_EQ(ribbon->Caption(), name + QStringLiteral(" – ") + product);
}

TEST_F(MailCommandsWindow, SnoozeTakesTheMessageOutOfTheList)
{
    const Core::TEntityId folder = FreshFolder("Zurückstellen");
    Domain::TMailMessage kept = Saved(folder, "Bleibt");
    Domain::TMailMessage snoozed = Saved(folder, "Später");
    Start();
    Show(GAccount, folder, 2);
    Select({ snoozed.Id });
    ASSERT_TRUE(Commands().ButtonEnabled("SnoozeButton"));
    std::string proposal;
    FForm->FMessageTagPrompts->TextHook = [&](const std::string&, std::string& AValue) {
        proposal = AValue;
        return true;
    };
    const Core::TDateTime before = Core::TDateTime::Now();
    Commands().ButtonClicked("SnoozeButton");
    // The window runs in the language of the test's environment.
    EXPECT_EQ(FForm->StatusBar()->LeftText().toStdString(),
        Core::FormatMessage(LocalizedText("outlook.snooze.saved", "Die Nachricht wird am %s wieder angezeigt."), { proposal }));
    Domain::TOutlookMessageState state;
    ASSERT_TRUE(FContext->FOutlookFeatureRepository->TryGetMessageState(snoozed.Id, state));
    // Now plus a day, to the minute.
    EXPECT_GT(state.SnoozedUntilUtc, before.AddHours(24).AddMinutes(-1));
    EXPECT_LT(state.SnoozedUntilUtc, Core::TDateTime::Now().AddHours(24).AddMinutes(1));
    ASSERT_TRUE(ProcessUntil([&] { return Shows(folder, 1); })) << Frame().Messages().size();
    EXPECT_EQ(Frame().Messages()[0].Id, kept.Id);
}

// The categorise menu with fourteen categories, one without colour and two assigned,
// opened near the window's lower right corner, in German and English.
TEST_F(MailCommandsWindow, ScreenshotsOfTheCategorizeMenu)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const Core::TEntityId box = FreshFolder("Kategorien");
    Domain::TMailMessage message = Saved(box, "Angebot");
    for (const auto& category : FContext->FCategoryRepository->GetCategories())
        FContext->FCategoryRepository->DeleteCategory(category.Id);
    const char* names[] = { "Arbeit", "Belege", "Chef", "Familie", "Freizeit", "Kunden", "Lieferanten", "Projekt A",
        "Projekt B", "Reisen", "Steuer", "Verträge", "Wichtig", "Zuletzt" };
    const uint32_t colors[] = { 0xFF2E86DE, 0xFF10AC84, 0x00000000, 0xFFEE5253, 0xFFFF9F43, 0xFF5F27CD, 0xFF01A3A4,
        0xFFF368E0, 0xFF576574, 0xFF54A0FF, 0xFFFECA57, 0xFF222F3E, 0xFFFF6B6B, 0xFF1DD1A1 };
    for (int i = 0; i < 14; ++i) {
        Domain::TCategory category;
        category.Id = Core::NewEntityId();
        category.Name = names[i];
        category.Color = colors[i];
        FContext->FCategoryRepository->SaveCategory(category);
        if (i == 0 || i == 3)
            FContext->FCategoryRepository->AssignToMessage(message.Id, category.Id);
    }
    for (const char* language : { "de", "en" }) {
        {
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = language;
            preferences.Save();
        }
        Start();
        FForm->resize(1400, 800);
        Show(GAccount, box, 1);
        Select({ message.Id });
        FForm->OpenCategorizeMenuAt(QPoint(1380, 780));
        auto* menu = FForm->MainRibbon()->Menu("CategorizePopupMenu");
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(Commands().ButtonEnabled("ClearCategoriesMenuButton"));
        EXPECT_TRUE(Commands().ButtonEnabled("CategoryMenuButton12"));
        const QRect inside = menu->geometry();
        EXPECT_EQ(inside.right() + 1, 1400 - 4);
        EXPECT_EQ(inside.bottom() + 1, 800 - 4);
        QCoreApplication::processEvents();
        FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/categorize-menu-") + QString::fromLatin1(language)
            + QStringLiteral(".png"));
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
    }
}

// Ctrl+Shift and an advanced QuickStep's key run it through the key map; another digit
// is left alone.
TEST_F(MailCommandsWindow, CtrlShiftAndAQuickStepsKeyRunIt)
{
    const Core::TEntityId box = FreshFolder("Tasten");
    Domain::TMailMessage message = Saved(box, "Per Taste");
    Domain::TOutlookQuickStep step;
    step.Id = Core::NewEntityId();
    step.AccountId = GAccount;
    step.Name = "Gelesen und Archiv";
    step.Shortcut = "Ctrl+Shift+7";
    step.ActionsJson = R"([{"type":"markread"},{"type":"archive"}])";
    FContext->FOutlookFeatureRepository->SaveQuickStep(step);
    Start();
    Show(GAccount, box, 1);
    Select({ message.Id });
    uint16_t key = '6';
    char16_t character = 0;
    EXPECT_FALSE(FForm->FormKeyDown(key, character, mssCtrl | mssShift));
    EXPECT_EQ(Stored(message.Id).FolderId, box);
    key = '7';
    EXPECT_TRUE(FForm->FormKeyDown(key, character, mssCtrl | mssShift));
    const Domain::TMailMessage moved = Stored(message.Id);
    EXPECT_EQ(moved.FolderId, Folder(GAccount, Domain::mfkArchive));
    EXPECT_TRUE(moved.IsRead);
    EXPECT_EQ(FForm->StatusBar()->LeftText().toStdString(),
        Core::FormatMessage(LocalizedText("outlook.quickStep.completed", "QuickStep „%s“ wurde vollständig ausgeführt."), { step.Name }));
    FContext->FOutlookFeatureRepository->DeleteQuickStep(step.Id);
}

}

namespace {

// With the shared windows made, the mail ribbon's requests reach them: "Besprechung" opens
// the appointment dialog about the selected mail, "Als Anlage weiterleiten" puts the mail as
// a private .msg file into a new message of its account, and "Neue Zeit vorschlagen" sends
// the proposal dialog's time as a tentative answer.
TEST_F(MailCommandsWindow, TheRibbonsMeetingForwardAsAttachmentAndProposalReachTheirWindows)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Firma";
    account.EmailAddress = "kim@firma.example";
    account.Provider = "exchange";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        init.FAccountRepository->SaveAccount(account, settings);
        init.FAccountRepository->EnsureStandardFolders(account.Id);
        init.FAccountRepository->EnsureDefaultCalendar(account.Id);
    }
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    const Core::TEntityId inbox = Folder(account.Id, Domain::mfkInbox);
    Domain::TMailMessage request = Saved(inbox, "Planung: Q3/Q4", account.Id);
    request.MeetingKind = Domain::mmkRequest;
    request.ServerId = "AAMkAGI2";
    request.FromName = "Ben Berger";
    request.FromAddress = "ben@firma.example";
    FContext->FMailRepository->SaveMessage(request);
    CreateApplicationDialogs();
    Start();
    FModalCloser.reset();
    Show(account.Id, inbox, 1);
    Select({ request.Id });
    for (const char* button : { "MeetingButton", "ForwardAsAttachmentButton", "ProposeNewMeetingTimeButton" })
        EXPECT_TRUE(Commands().ButtonEnabled(button)) << button;

    // A meeting about the mail, tomorrow; cancelled, nothing is stored.
    auto* appointments = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    ASSERT_NE(appointments, nullptr);
    std::string subject, body;
    QTimer::singleShot(0, [&] {
        subject = appointments->SubjectEdit()->text().toStdString();
        body = appointments->BodyMemo()->toPlainText().toStdString();
        appointments->reject();
    });
    Commands().ButtonClicked("MeetingButton");
    EXPECT_EQ(subject, "Besprechung: Planung: Q3/Q4");
    EXPECT_EQ(body, "Bezug: Ben Berger <ben@firma.example>");

    // Forwarded as an attachment: a new message of the account with the .msg file.
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    compose->FRestorePlacementOnShow = false;
    Commands().ButtonClicked("ForwardAsAttachmentButton");
    EXPECT_EQ(Status(), "Nachricht wurde als MSG-Datei angefügt.");
    EXPECT_TRUE(compose->isVisible());
    EXPECT_EQ(compose->Session().Message().AccountId, account.Id);
    EXPECT_EQ(compose->SubjectEdit()->text().toStdString(), "WG: Planung: Q3/Q4");
    ASSERT_EQ(compose->Session().Attachments().size(), 1u);
    EXPECT_EQ(compose->Session().Attachments()[0].FileName, "Nachricht.msg");
    compose->Session().ClearDirty();
    compose->hide();

    // A new time proposed: a tentative answer with the dialog's times.
    Core::TDateTime proposedStart, proposedEnd;
    Domain::TMeetingResponseKind sent = Domain::mrkAccept;
    FForm->FMailCommands->FResponder = [&](const std::string&, const Domain::TMailMessage&, Domain::TMeetingResponseKind AResponse,
                                           Core::TDateTime AStart, Core::TDateTime AEnd, const std::string&) {
        sent = AResponse;
        proposedStart = AStart;
        proposedEnd = AEnd;
    };
    auto* proposal = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
    ASSERT_NE(proposal, nullptr);
    QTimer::singleShot(0, [&] { proposal->ProposeButton()->click(); });
    Commands().ButtonClicked("ProposeNewMeetingTimeButton");
    ASSERT_TRUE(ProcessUntil([&] { return Status() == "Neue Besprechungszeit wurde vorgeschlagen."; })) << Status();
    EXPECT_EQ(sent, Domain::mrkTentative);
    EXPECT_TRUE(proposedStart < proposedEnd);
    FForm->FShutdownReadyToClose = true;
    FForm.reset();
    DestroyApplicationDialogs();
}


// "Mehrstufiger QuickStep" on an account without advanced steps opens the automation
// dialog; a step whose result asks for a forward opens the compose window as a forward of
// the selected mail to the step's address.
TEST_F(MailCommandsWindow, AdvancedQuickStepsOpenTheRulesDialogOrAForwardToTheStepsAddress)
{
    const Core::TEntityId box = FreshFolder("Schritte");
    Domain::TMailMessage message = Saved(box, "Quartalsbericht");
    CreateApplicationDialogs();
    Start();
    FModalCloser.reset();
    Show(GAccount, box, 1);
    Select({ message.Id });
    std::vector<QDialog*> shown;
    FForm->FOpenModal = [&shown](QDialog* ADialog) {
        shown.push_back(ADialog);
        return static_cast<int>(QDialog::Rejected);
    };
    ASSERT_TRUE(Commands().ButtonEnabled("AdvancedQuickStepButton"));
    Commands().ButtonClicked("AdvancedQuickStepButton");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], SharedDialog("TVelAutomationDialog"));
    EXPECT_EQ(FPrompts, 0);

    Domain::TOutlookQuickStep step;
    step.Id = Core::NewEntityId();
    step.AccountId = GAccount;
    step.Name = "An Chefin";
    step.ActionsJson = R"([{"type":"forward","to":" chefin@example.test "}])";
    FContext->FOutlookFeatureRepository->SaveQuickStep(step);
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    compose->FRestorePlacementOnShow = false;
    FForm->FMessageTagPrompts->ChoiceHook = [](const std::string&, std::string& AValue) {
        AValue = "  an chefin ";
        return true;
    };
    Commands().ButtonClicked("AdvancedQuickStepButton");
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(compose->isVisible()) << Status();
    EXPECT_EQ(compose->ToEdit()->Text(), "chefin@example.test");
    EXPECT_EQ(compose->SubjectEdit()->text().toStdString(), "WG: Quartalsbericht");
    EXPECT_EQ(compose->Session().Message().AccountId, GAccount);
    EXPECT_EQ(Status(), "QuickStep „An Chefin“ wurde vollständig ausgeführt.");
    compose->Session().ClearDirty();
    compose->hide();
    FContext->FOutlookFeatureRepository->DeleteQuickStep(step.Id);
    FForm->FShutdownReadyToClose = true;
    FForm.reset();
    DestroyApplicationDialogs();
}

}

// A possibly sent message in the outbox shows the word in its error and gets the two
// answers in its menu: filed as sent it lands in Sent, sent again it waits in the queue.
TEST_F(MailCommandsWindow, APossiblySentMessageIsFiledAsSentOrSentAgainOnlyWhenTheUserSaysSo)
{
    const Core::TEntityId outbox = Folder(GAccount, Domain::mfkOutbox);
    const size_t before = FContext->FMailRepository->GetMessageSummaries(outbox, "").size();
    Domain::TMailMessage filed = Message(outbox, Domain::mssPossiblySent);
    filed.LastError = "Möglicherweise gesendet: Die Verbindung ist abgebrochen.";
    FContext->FMailRepository->SaveMessage(filed);
    Domain::TMailMessage again = Message(outbox, Domain::mssPossiblySent);
    Domain::TMailMessage plain = Message(outbox, Domain::mssFailed);
    Start();
    Show(GAccount, outbox, before + 3);
    auto item = [&](const char* AName) {
        for (QAction* action : Frame().MessageContextMenu()->actions())
            if (action->objectName() == QString::fromLatin1(AName))
                return action;
        return static_cast<QAction*>(nullptr);
    };
    // The list says it where the date stands, with the reason in the preview line.
    TMessageListModel& model = Frame().MessageList()->Model();
    EXPECT_EQ(model.DisplayDate(Row(filed.Id)), "Möglicherweise gesendet");
    EXPECT_EQ(model.CleanPreview(Row(filed.Id)), "Möglicherweise gesendet: Die Verbindung ist abgebrochen.");
    EXPECT_NE(model.DisplayDate(Row(plain.Id)), "Möglicherweise gesendet");
    Select({ plain.Id });
    ASSERT_TRUE(Frame().MessageContextMenuPopup());
    for (const char* name : { "SendAgainContextItem", "FileAsSentContextItem" }) {
        ASSERT_NE(item(name), nullptr) << name;
        EXPECT_FALSE(item(name)->isVisible() || item(name)->isEnabled()) << name;
    }

    Select({ filed.Id });
    ASSERT_TRUE(Frame().MessageContextMenuPopup());
    EXPECT_EQ(item("FileAsSentContextItem")->text().toStdString(), "Als gesendet ablegen");
    EXPECT_EQ(item("SendAgainContextItem")->text().toStdString(), "Erneut senden");
    ASSERT_TRUE(item("FileAsSentContextItem")->isEnabled());
    item("FileAsSentContextItem")->trigger();
    EXPECT_EQ(Stored(filed.Id).SendState, Domain::mssSent);
    EXPECT_EQ(FolderOf(filed.Id), Folder(GAccount, Domain::mfkSent));
    EXPECT_EQ(Stored(filed.Id).LastError, "");

    Show(GAccount, outbox, before + 2);
    Select({ again.Id });
    ASSERT_TRUE(Frame().MessageContextMenuPopup());
    ASSERT_TRUE(item("SendAgainContextItem")->isEnabled());
    item("SendAgainContextItem")->trigger();
    EXPECT_EQ(Stored(again.Id).SendState, Domain::mssQueued);
    EXPECT_EQ(FolderOf(again.Id), outbox);
    EXPECT_EQ(Stored(plain.Id).SendState, Domain::mssFailed);
}
