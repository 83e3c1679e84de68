// The mail frame's folder pane, list commands, read marks and recounts, over a real
// encrypted profile per test (keys in a private gnome-keyring) with four accounts: a local
// one first, then IMAP, Exchange and Microsoft 365. Workers report back through the event
// loop; the tests wait on the frame's work counters, never on time.

#include "../Shell/ProgramRun.h"
#include "MailFrameTestSupport.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Views/MailSenderAvatar.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;

namespace Velmora::UI::MailCommandsTesting {

namespace {

using namespace std::chrono_literals;

using MailTesting::ProcessUntil;

// A gate a worker waits at until the test opens it.
class TLatch {
public:
    // Counts the caller before it blocks and never takes it off again, so the count tells how many
    // have arrived, not how many are still held. Once the gate is open, later callers are counted
    // and pass straight through.
    void Wait()
    {
        std::unique_lock lock(FMutex);
        ++FWaiting;
        FCondition.notify_all();
        // The predicate covers a wake-up without cause and a gate opened before the worker came.
        FCondition.wait(lock, [this] { return FOpen; });
    }
    void Open()
    {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FCondition.notify_all();
    }
    // Read by the test thread while workers arrive, hence the lock. Tests poll it from the event
    // loop instead of blocking, because the frame needs that loop to go on.
    int Waiting()
    {
        std::lock_guard lock(FMutex);
        return FWaiting;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FOpen = false;
    int FWaiting = 0;
};

// The ids of one account and of the three standard folders that the tests use, looked up after the
// store created them.
struct TAccountSeed {
    Core::TEntityId Id;
    Core::TEntityId InboxId;
    Core::TEntityId DeletedId;
    Core::TEntityId ArchiveId;
};

// ImapInboxMessages[i] is "Work i", newest first; 0 and 1 are unread, 2 and 3 read. The last entry
// of TrashMessages lies in the trash's subfolder, not in the trash itself.
struct TSeed {
    TAccountSeed Local, Imap, Exchange, Office;
    Core::TEntityId ProjectsId, BetaId, AlphaId, GammaId, SearchId, TrashChildId;
    std::vector<Core::TEntityId> ImapInboxMessages;
    std::vector<Core::TEntityId> TrashMessages;
    Core::TEntityId ExchangeServerMessage, ExchangeLocalMessage, OfficeMessage;
};

// The keyring session is shared by the suite, while each test gets a new profile, a context on it
// and, once it calls Frame(), a frame. The tests change the store through FContext and compare it
// with what the frame shows.
class MailFrameCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ShellTesting::EnsureApplication();
        GFolder = ShellTesting::MakeTempFolder("mailcmds");
        // The private session has to run before the first profile is made, since the keys of the
        // encrypted store go into its keyring. The runtime directory is then pointed at the
        // session's own folder.
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
    }
    static void TearDownTestSuite()
    {
        // The session ends first because its files lie in GFolder; then the environment is put
        // back, and only then is the folder removed.
        GSession.reset();
        GEnvironment.Restore();
        fs::remove_all(GFolder);
    }
    void SetUp() override
    {
        // A profile of its own per test: the commands change the store.
        Set("VELMORA_DATA_DIR", GFolder + "/root" + std::to_string(++GProfiles));
        // The data directory was set just before, and DatabaseFile() derives its path from it.
        // Seeding opens and closes its own context, so FContext starts on a finished profile.
        FSeed = SeedProfile();
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    }
    void TearDown() override
    {
        // The frame holds repositories of the context, so it goes first. Resetting an empty
        // pointer does nothing, which lets a test call TearDown() itself and have it run again at
        // the end.
        FFrame.reset();
        FContext.reset();
    }
    static void Set(const std::string& AName, const std::optional<std::string>& AValue) { GEnvironment.Set(AName, AValue); }
    static std::string DatabaseFile() { return Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(); }

    // The provider is stored in the letter case given. The seed uses "Exchange" and "OFFICE365" so
    // that the frame has to compare providers without regard to case.
    static TAccountSeed SeedAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName,
        const std::string& AProvider, int32_t ASortOrder)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = AName;
        account.EmailAddress = AName + "@example.test";
        account.Provider = AProvider;
        account.IsEnabled = true;
        account.SortOrder = ASortOrder;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        AContext.FAccountRepository->SaveAccount(account, settings);
        // The account has to be saved before its folders. The ids of the standard folders are
        // chosen by the store, so they are looked up by kind afterwards.
        AContext.FAccountRepository->EnsureStandardFolders(account.Id);
        TAccountSeed seed;
        seed.Id = account.Id;
        Domain::TMailFolder folder;
        EXPECT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkInbox, folder));
        seed.InboxId = folder.Id;
        EXPECT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkDeleted, folder));
        seed.DeletedId = folder.Id;
        EXPECT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkArchive, folder));
        seed.ArchiveId = folder.Id;
        return seed;
    }
    // An empty parent id makes a top-level folder. For a search folder the sync token carries the
    // saved query.
    static Core::TEntityId AddFolder(Infrastructure::TVelmoraContext& AContext, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AParentId, const std::string& AName, Domain::TMailFolderKind AKind, int32_t ASortOrder,
        const std::string& ASyncToken = {})
    {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = AAccountId;
        folder.ParentId = AParentId;
        folder.DisplayName = AName;
        folder.Kind = AKind;
        folder.SortOrder = ASortOrder;
        folder.SyncToken = ASyncToken;
        AContext.FMailRepository->SaveFolder(folder);
        return folder.Id;
    }
    // The time is 1 March 2024, 12:00 UTC, less the minutes given, so a larger number means an
    // older message. A negative one is newer: -5 gives 12:05, above "Work 0" at 12:00.
    static Core::TEntityId AddMessage(Infrastructure::TVelmoraContext& AContext, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AFolderId, const std::string& ASubject, bool AIsRead, int AMinutesAgo,
        const std::string& AServerId = {})
    {
        Domain::TMailMessage message;
        message.Id = Core::NewEntityId();
        message.AccountId = AAccountId;
        message.FolderId = AFolderId;
        // Each message gets a conversation of its own, so no two of them belong together.
        message.ConversationId = Core::NewEntityId();
        message.Subject = ASubject;
        message.FromName = "Sender";
        message.FromAddress = "sender@example.test";
        message.ServerId = AServerId;
        message.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 1, 12).AddMilliseconds(-int64_t(AMinutesAgo) * 60000);
        message.IsRead = AIsRead;
        AContext.FMailRepository->SaveMessage(message);
        return message.Id;
    }

    // The numbers the tests rely on: the IMAP inbox has 4 messages with 2 unread, the local one 1
    // and 1, Exchange 2 and 2, Office 1 and 1. That makes 8 messages and 6 unread over the four
    // inboxes.
    static TSeed SeedProfile()
    {
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        TSeed seed;
        seed.Local = SeedAccount(context, "kim", "local", 0);
        seed.Imap = SeedAccount(context, "work", "imap", 1);
        seed.Exchange = SeedAccount(context, "corp", "Exchange", 2);
        seed.Office = SeedAccount(context, "cloud", "OFFICE365", 3);
        const Core::TEntityId& imap = seed.Imap.Id;
        seed.ProjectsId = AddFolder(context, imap, {}, "Projekte", Domain::mfkCustom, 50);
        // The three subfolders are numbered beta 1, Alpha 2, gamma 3, which is not the order of
        // their names, so sorting them has something to change.
        seed.BetaId = AddFolder(context, imap, seed.ProjectsId, "beta", Domain::mfkCustom, 1);
        seed.AlphaId = AddFolder(context, imap, seed.ProjectsId, "Alpha", Domain::mfkCustom, 2);
        seed.GammaId = AddFolder(context, imap, seed.ProjectsId, "gamma", Domain::mfkCustom, 3);
        // The prefix is in capitals on purpose of the case check in the folder menu test; what
        // follows it, "from:kim", is the query.
        seed.SearchId = AddFolder(context, imap, {}, "Von Kim", Domain::mfkSearch, 60, "SAVED-SEARCH:from:kim");
        seed.TrashChildId = AddFolder(context, imap, seed.Imap.DeletedId, "Alt", Domain::mfkCustom, 1);
        for (int i = 0; i < 4; ++i)
            seed.ImapInboxMessages.push_back(AddMessage(context, imap, seed.Imap.InboxId, "Work " + std::to_string(i), i >= 2, i));
        AddMessage(context, seed.Local.Id, seed.Local.InboxId, "Local 0", false, 0);
        // Only "Trash 0" is read, so the trash itself has 3 messages and 2 unread. "Old trash"
        // below counts for the subfolder "Alt".
        for (int i = 0; i < 3; ++i)
            seed.TrashMessages.push_back(AddMessage(context, imap, seed.Imap.DeletedId, "Trash " + std::to_string(i), i == 0, i));
        seed.TrashMessages.push_back(AddMessage(context, imap, seed.TrashChildId, "Old trash", false, 9));
        seed.ExchangeServerMessage = AddMessage(context, seed.Exchange.Id, seed.Exchange.InboxId, "With id", false, 0, "AAMk=");
        // This server id consists of two blanks. It is not empty, yet has to count as missing
        // where an entry needs a server id.
        seed.ExchangeLocalMessage = AddMessage(context, seed.Exchange.Id, seed.Exchange.InboxId, "Without id", false, 1, "  ");
        seed.OfficeMessage = AddMessage(context, seed.Office.Id, seed.Office.InboxId, "Cloud", false, 0);
        return seed;
    }

    // A frame bound to the profile, its first page of the IMAP inbox loaded.
    TVelmoraFrame& Frame()
    {
        FFrame = std::make_unique<TVelmoraFrame>();
        FFrame->resize(1000, 480);
        FFrame->show();
        // The opener is set before Bind(), so the first load already goes through it. It counts
        // each opening and, when a gate is set, holds the worker there before it can read
        // anything.
        FFrame->SetRepositoryOpener([this](const std::string& AFile) -> std::shared_ptr<Application::IMailRepository> {
            ++FOpens;
            if (FOpenGate)
                FOpenGate->Wait();
            // Each worker gets a context of its own instead of sharing FContext with the test
            // thread.
            auto context = std::make_shared<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpAutomatic, nullptr);
            // The returned pointer refers to the repository but owns the context, so the context
            // lives exactly as long as some holder of the repository.
            return std::shared_ptr<Application::IMailRepository>(context, context->FMailRepository.get());
        });
        FFrame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, DatabaseFile(), true);
        FFrame->StartDeferredInitialRefresh();
        // Idle() alone could hold before the first load has begun, so at least one applied result
        // is asked for too. This is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(ProcessUntil([&] { return FFrame->AppliedListResults() >= 1 && Idle(); }));
        return *FFrame;
    }
    // True when no list load is running or planned, no recount is running and the frame reports
    // that it could shut down. Needs FFrame to be set. Tests that depend on the avatar loader or
    // the read mark writer ask for those as well.
    bool Idle() const
    {
        return !FFrame->ListLoaderRunning() && !FFrame->ListLoadScheduled() && FFrame->ShutdownReady()
            && !FFrame->FolderCountRunning();
    }
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on
    // with its next step.
    void WaitIdle() { ASSERT_TRUE(ProcessUntil([&] { return Idle(); })); }
    // Selects a folder and waits for its list.
    void Show(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
    {
        // The counter is read before the selection, so a result that comes quickly is not missed.
        // Waiting for Idle() alone could succeed on the old list.
        int applied = FFrame->AppliedListResults();
        FFrame->SelectFolder(AAccountId, AFolderId);
        ASSERT_TRUE(ProcessUntil([&] { return FFrame->AppliedListResults() > applied && Idle(); }));
    }
    // Finds the entry by object name, which does not depend on the language of its text. The
    // search covers nested menus as well.
    QAction* Item(QMenu* AMenu, const char* AName) const
    {
        auto* item = AMenu->findChild<QAction*>(QString::fromLatin1(AName));
        EXPECT_NE(item, nullptr) << AName;
        return item;
    }
    // Reads the store's own count, the value a recount should bring into the tree. The result is
    // -1 if the account's navigation folders do not contain the folder.
    int32_t StoredUnread(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId) const
    {
        for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetNavigationFolders(AAccountId))
            if (folder.Id == AFolderId)
                return folder.UnreadCount;
        return -1;
    }
    // Reads the count the folder tree shows, which can run ahead of the store after a local
    // change. The result is -1 if the tree no longer has the folder, and the trash test uses that.
    int32_t ShownUnread(const Core::TEntityId& AFolderId) const
    {
        for (const auto& group : FFrame->FolderTree()->Model().FolderGroups())
            for (const Domain::TMailFolder& folder : group)
                if (folder.Id == AFolderId)
                    return folder.UnreadCount;
        return -1;
    }
    // Gives the index among the loaded messages, which is what SetSelectedIndex() takes, or -1 if
    // the message is not loaded. It is not the list row; the model's RowOfMessage() maps to that.
    int32_t RowOf(const Core::TEntityId& AMessageId) const
    {
        const auto& messages = FFrame->MessageList()->Model().Messages();
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].Id == AMessageId)
                return static_cast<int32_t>(i);
        return -1;
    }

    static inline std::string GFolder;
    // Counts calls of SetUp() and not tests, so a test that sets itself up again also gets a
    // folder not used before.
    static inline int GProfiles = 0;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    static inline MailTesting::TEnvironment GEnvironment;
    TSeed FSeed;
    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
    std::unique_ptr<TVelmoraFrame> FFrame;
    // Atomic because the opener runs on the frame's workers while the tests read it.
    std::atomic<int> FOpens { 0 };
    // Empty by default, so the opener does not wait. A test sets it only after Frame(), or the
    // first load would hang at the gate.
    std::shared_ptr<TLatch> FOpenGate;
};

QString Text(const char* AKey, const char* AFallback) { return LocalizedQText(AKey, AFallback); }

// Meant for 0 and for 2 or more; a single item has a text of its own under another key.
QString ItemCount(int ACount)
{
    return QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { ACount }));
}

}

TEST_F(MailFrameCommands, TheFirstPageShowsTheInboxOfTheFirstServerAccount)
{
    auto& frame = Frame();
    // The local account comes first in the list, but a server's inbox is the start.
    EXPECT_EQ(frame.AccountId(), FSeed.Imap.Id);
    EXPECT_EQ(frame.FolderId(), FSeed.Imap.InboxId);
    EXPECT_EQ(frame.Messages().size(), 4u);
    Core::TEntityId account, folder;
    ASSERT_TRUE(frame.TryGetFirstInbox(account, folder));
    EXPECT_EQ(folder, FSeed.Imap.InboxId);
    // The question is answered for a folder of an account that is not shown, so it does not depend
    // on the current selection.
    EXPECT_TRUE(frame.IsInboxFolder(FSeed.Local.InboxId));
    EXPECT_FALSE(frame.IsInboxFolder(FSeed.ProjectsId));
    int32_t total = -1, unread = -1;
    ASSERT_TRUE(frame.GetMessageCounts(total, unread));
    EXPECT_EQ(total, 4);
    // "Work 0" and "Work 1" are the unread ones.
    EXPECT_EQ(unread, 2);
}

TEST_F(MailFrameCommands, ADeletedCurrentFolderIsReplacedByTheInbox)
{
    struct TCase {
        const char* Name;
        bool RemoveServerAccounts;
        bool RemoveLocalInbox;
    };
    // The cases take away more and more: first only the current folder, then also the server
    // accounts, then also the inbox of the local account that is left.
    const TCase cases[] = {
        { "server accounts present: the first server inbox", false, false },
        { "only a local account: its inbox", true, false },
        { "an account without an inbox: its first folder", true, true },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case deletes accounts or folders for good, so it starts on a fresh profile. The
        // frame reference is taken anew below, as the old frame is gone.
        TearDown();
        SetUp();
        auto& frame = Frame();
        Show(FSeed.Imap.Id, FSeed.GammaId);
        ASSERT_EQ(frame.FolderId(), FSeed.GammaId);
        if (test.RemoveServerAccounts) {
            // The current folder goes with its account.
            for (const auto* seed : { &FSeed.Imap, &FSeed.Exchange, &FSeed.Office })
                FContext->FAccountRepository->DeleteAccount(seed->Id);
        } else {
            // Goes past the frame straight to the store, so the frame learns of the loss only from
            // the refresh.
            FContext->FMailRepository->DeleteCachedFolder(FSeed.GammaId);
        }
        if (test.RemoveLocalInbox)
            FContext->FMailRepository->DeleteCachedFolder(FSeed.Local.InboxId);
        int applied = frame.AppliedListResults();
        frame.Refresh();
        ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
        const Core::TEntityId expectedAccount = test.RemoveServerAccounts ? FSeed.Local.Id : FSeed.Imap.Id;
        Core::TEntityId expectedFolder = test.RemoveServerAccounts ? FSeed.Local.InboxId : FSeed.Imap.InboxId;
        // Asked after the deletion, so the inbox is no longer among the folders and the first one
        // left is the expected place.
        if (test.RemoveLocalInbox)
            expectedFolder = FContext->FMailRepository->GetNavigationFolders(FSeed.Local.Id).front().Id;
        EXPECT_EQ(frame.AccountId(), expectedAccount);
        EXPECT_EQ(frame.FolderId(), expectedFolder);
        // The frame and its tree each know a selected folder; after the fallback both have to name
        // the same one.
        EXPECT_EQ(frame.FolderTree()->Model().SelectedFolderId(), expectedFolder);
        for (const Domain::TMailMessage& message : frame.Messages())
            EXPECT_EQ(message.FolderId, expectedFolder);
    }
}

TEST_F(MailFrameCommands, TheUnifiedInboxWithoutAnyInboxFallsBackToAFolder)
{
    auto& frame = Frame();
    // The unified inbox has to be selected first, since the test is about leaving it when nothing
    // is left to unify.
    frame.FolderTree()->SelectUnifiedInbox(true);
    WaitIdle();
    ASSERT_TRUE(frame.UnifiedInboxSelected());
    // No account keeps a folder of the inbox kind.
    for (const auto* seed : { &FSeed.Local, &FSeed.Imap, &FSeed.Exchange, &FSeed.Office })
        for (Domain::TMailFolder folder : FContext->FMailRepository->GetFolders(seed->Id))
            if (folder.Kind == Domain::mfkInbox) {
                // The folders change their kind instead of being deleted, so messages and folders
                // stay and there is still something to fall back on.
                folder.Kind = Domain::mfkCustom;
                FContext->FMailRepository->SaveFolder(folder);
            }
    frame.Refresh();
    WaitIdle();
    EXPECT_FALSE(frame.UnifiedInboxSelected());
    EXPECT_EQ(frame.AccountId(), FSeed.Imap.Id);
    // Only a valid folder is asked for; which one of the account's folders it is stays open.
    EXPECT_TRUE(Core::IsEntityId(frame.FolderId()));
}

TEST_F(MailFrameCommands, TheFolderMenuFollowsTheSelectedFolder)
{
    // Rename also stands for the two move entries, which are enabled under the same condition.
    // Delete is separate because a search folder can be deleted but not renamed.
    struct TCase {
        const char* Name;
        bool Unified;
        Core::TEntityId Folder;
        bool Rename, Delete;
        QString DeleteAllText;
        const char* DeleteAllGlyph;
    };
    auto& frame = Frame();
    const QString deleteAll = Text("mailFrame.deleteAllItems", "Alle Elemente löschen");
    const TCase cases[] = {
        { "unified inbox", true, {}, false, false, deleteAll, "delete_lines" },
        { "inbox", false, FSeed.Imap.InboxId, false, false, deleteAll, "delete_lines" },
        { "deleted items", false, FSeed.Imap.DeletedId, false, false, Text("mailFrame.emptyTrash", "Papierkorb leeren"), "delete" },
        { "custom folder", false, FSeed.ProjectsId, true, true, deleteAll, "delete_lines" },
        { "search folder", false, FSeed.SearchId, false, true, deleteAll, "delete_lines" },
    };
    // The pointer is taken once for all cases: the frame updates the entries of this one menu and
    // does not build a new menu per folder.
    QMenu* menu = frame.FolderContextMenu();
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (test.Unified) {
            // The unified inbox has no folder id, so Show() cannot select it.
            frame.FolderTree()->SelectUnifiedInbox(true);
            WaitIdle();
        } else {
            Show(FSeed.Imap.Id, test.Folder);
        }
        // Twice: as selected and after a language refresh.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "selected" : "relocalised");
            EXPECT_EQ(Item(menu, "RenameFolderContextItem")->isEnabled(), test.Rename);
            EXPECT_EQ(Item(menu, "MoveFolderUpContextItem")->isEnabled(), test.Rename);
            EXPECT_EQ(Item(menu, "MoveFolderDownContextItem")->isEnabled(), test.Rename);
            EXPECT_EQ(Item(menu, "DeleteFolderContextItem")->isEnabled(), test.Delete);
            EXPECT_EQ(Item(menu, "DeleteAllFolderContextItem")->text(), test.DeleteAllText);
            // The glyph is read from a property of the entry, as the trash differs from other
            // folders in its picture as well as in its text.
            EXPECT_EQ(Item(menu, "DeleteAllFolderContextItem")->property("glyphName").toString(),
                QString::fromLatin1(test.DeleteAllGlyph));
            // All fourteen entries are off in the unified inbox; the others are on there.
            for (const char* name : { "OpenFolderWindowItem", "NewSubfolderItem", "CopyFolderContextItem",
                     "MarkFolderReadContextItem", "FolderPropertiesContextItem", "SortSubfoldersContextItem" })
                EXPECT_EQ(Item(menu, name)->isEnabled(), !test.Unified) << name;
            if (test.Unified) {
                EXPECT_EQ(frame.FolderTitleLabel()->text(), Text("mailFrame.unifiedInboxTitle", "Posteingang – Alle Postfächer"));
                EXPECT_EQ(Item(menu, "FavoriteFolderContextItem")->text(),
                    Text("mailFrame.unifiedInboxMenu", "Zusammengefasster Posteingang"));
            }
            // Runs after the checks, so the second pass sees entries whose texts were set again. A
            // refresh that forgot the special cases, such as the trash's text, would fail there.
            frame.RefreshLocalization();
        }
    }
    // The saved search's query, in any letter case of its prefix, goes to the box with
    // the scope on the current mailbox.
    Show(FSeed.Imap.Id, FSeed.SearchId);
    // The stored token is "SAVED-SEARCH:from:kim"; the prefix is cut off and only the query
    // reaches the box.
    EXPECT_EQ(frame.SearchEdit()->text(), QStringLiteral("from:kim"));
    EXPECT_EQ(frame.SearchScopeIndex(), 2);
    EXPECT_EQ(frame.FolderTitleLabel()->text(), QStringLiteral("Von Kim"));
}

TEST_F(MailFrameCommands, TenFolderEntriesRaiseTheirCommand)
{
    auto& frame = Frame();
    Show(FSeed.Imap.Id, FSeed.ProjectsId);
    std::vector<TVelmoraFolderCommand> raised;
    // The callback only notes the command and carries nothing out, so even the delete entries
    // leave the profile as it was.
    frame.OnFolderCommand = [&](TVelmoraFolderCommand ACommand) { raised.push_back(ACommand); };
    // Sorting, moving up or down and the favourite are not in this table. The frame carries them
    // out itself, as the following tests show by reading the store.
    const std::pair<const char*, TVelmoraFolderCommand> entries[] = {
        { "OpenFolderWindowItem", mfcOpenWindow }, { "NewSubfolderItem", mfcNewSubfolder },
        { "RenameFolderContextItem", mfcRename }, { "CopyFolderContextItem", mfcCopy },
        { "MoveFolderContextItem", mfcMove }, { "DeleteFolderContextItem", mfcDelete },
        { "MarkFolderReadContextItem", mfcMarkAllRead }, { "CleanFolderContextItem", mfcCleanUp },
        { "DeleteAllFolderContextItem", mfcDeleteAll }, { "FolderPropertiesContextItem", mfcProperties },
    };
    for (const auto& [name, command] : entries) {
        raised.clear();
        Item(frame.FolderContextMenu(), name)->trigger();
        // Exactly one command per click. The ASSERT also protects the access to raised[0] below.
        ASSERT_EQ(raised.size(), 1u) << name;
        EXPECT_EQ(raised[0], command) << name;
    }
}

TEST_F(MailFrameCommands, SortingSubfoldersNumbersThemFromAToZ)
{
    auto& frame = Frame();
    Show(FSeed.Imap.Id, FSeed.ProjectsId);
    Item(frame.FolderContextMenu(), "SortSubfoldersContextItem")->trigger();
    WaitIdle();
    std::map<std::string, int32_t> orders;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(FSeed.Imap.Id))
        if (folder.ParentId == FSeed.ProjectsId)
            orders[folder.DisplayName] = folder.SortOrder;
    // The new numbers start at 1000 and rise by 10 in name order: Alpha goes from 2 to 1000, beta
    // from 1 to 1010 and gamma from 3 to 1020.
    EXPECT_EQ(orders, (std::map<std::string, int32_t> { { "Alpha", 1000 }, { "beta", 1010 }, { "gamma", 1020 } }));
    // The selection and its list stay.
    EXPECT_EQ(frame.FolderId(), FSeed.ProjectsId);
}

TEST_F(MailFrameCommands, MovingAFolderExchangesItsPlaceWithItsNeighbour)
{
    auto& frame = Frame();
    // Reads the numbers from the store on each call, so every check sees what the last move really
    // wrote.
    auto orders = [&] {
        std::map<std::string, int32_t> result;
        for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(FSeed.Imap.Id))
            if (folder.ParentId == FSeed.ProjectsId)
                result[folder.DisplayName] = folder.SortOrder;
        return result;
    };
    using TOrders = std::map<std::string, int32_t>;
    Show(FSeed.Imap.Id, FSeed.GammaId);
    Item(frame.FolderContextMenu(), "MoveFolderUpContextItem")->trigger();
    WaitIdle();
    // Only two folders change: gamma had 3 and Alpha 2, and they trade numbers. Beta keeps 1, and
    // nothing is renumbered.
    EXPECT_EQ(orders(), (TOrders { { "beta", 1 }, { "Alpha", 3 }, { "gamma", 2 } }));
    EXPECT_EQ(frame.FolderId(), FSeed.GammaId);
    // The last one down and the first one up change nothing.
    Show(FSeed.Imap.Id, FSeed.AlphaId);
    // After the first move Alpha holds 3 and is the last one, so it has no neighbour below.
    Item(frame.FolderContextMenu(), "MoveFolderDownContextItem")->trigger();
    WaitIdle();
    Show(FSeed.Imap.Id, FSeed.BetaId);
    Item(frame.FolderContextMenu(), "MoveFolderUpContextItem")->trigger();
    WaitIdle();
    EXPECT_EQ(orders(), (TOrders { { "beta", 1 }, { "Alpha", 3 }, { "gamma", 2 } }));
}

TEST_F(MailFrameCommands, TheFavouriteEntryTogglesTheStoredFavourite)
{
    auto& frame = Frame();
    Show(FSeed.Imap.Id, FSeed.ProjectsId);
    EXPECT_EQ(Item(frame.FolderContextMenu(), "FavoriteFolderContextItem")->property("glyphName").toString(), "star");
    // Called directly instead of through the menu entry. The effect is then read from the store,
    // so a change in the tree alone would not pass.
    frame.ToggleSelectedFolderFavorite();
    WaitIdle();
    auto favorites = FContext->FMailRepository->GetFavoriteFolderIds();
    EXPECT_NE(std::find(favorites.begin(), favorites.end(), FSeed.ProjectsId), favorites.end());
    EXPECT_EQ(frame.FolderId(), FSeed.ProjectsId);
}

TEST_F(MailFrameCommands, RemovingRowsFromTheView)
{
    auto& frame = Frame();
    std::vector<Core::TEntityId> ids = FSeed.ImapInboxMessages;
    int counts = 0;
    frame.OnMessageCountsChanged = [&] { ++counts; };
    // None of them loaded: nothing changes.
    EXPECT_EQ(frame.RemoveMessagesFromView({ FSeed.OfficeMessage, Core::NewEntityId() }), 0);
    EXPECT_EQ(frame.Messages().size(), 4u);
    EXPECT_EQ(counts, 0);
    // Ids compare ignoring case; duplicates count once.
    std::string upper = ids[0];
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char C) { return std::toupper(C); });
    // Three ids name two messages: the first appears once in capitals and once as stored. The
    // result counts rows removed, not ids given.
    EXPECT_EQ(frame.RemoveMessagesFromView({ upper, ids[0], ids[1] }), 2);
    EXPECT_EQ(frame.Messages().size(), 2u);
    EXPECT_EQ(frame.MessageList()->Model().Messages().size(), 2u);
    // The total falls with the rows removed. The store is not touched and still holds all four.
    EXPECT_EQ(frame.TotalMessageCount(), 2);
    EXPECT_EQ(frame.MessageCountLabel()->text(), ItemCount(2));
    // One call sends one signal, however many rows it removes.
    EXPECT_EQ(counts, 1);
    EXPECT_TRUE(frame.RemoveMessageFromView(ids[2]));
    EXPECT_EQ(frame.MessageCountLabel()->text(), Text("mailFrame.oneItem", "1 Element"));
    EXPECT_TRUE(frame.RemoveMessageFromView(ids[3]));
    EXPECT_EQ(frame.TotalMessageCount(), 0);
    // Zero takes the plural text again; only exactly one has the singular. The empty list then
    // shows the text for an empty folder.
    EXPECT_EQ(frame.MessageCountLabel()->text(), ItemCount(0));
    EXPECT_EQ(frame.EmptyMessageLabel()->text(),
        Text("mailFrame.folderEmpty", "In diesem Ordner befinden sich keine Elemente."));
}

// The frame keeps no copy of the loaded window: its records are the list's. After new mail,
// a read mark, a removal of one row and of two rows apart, the frame reads what the list
// shows, the list's digests match its records (a snapshot of the same records changes
// nothing) and every message has its row; the selected message stays selected throughout.
TEST_F(MailFrameCommands, TheWindowAndTheListShareOneSetOfRecords)
{
    auto& frame = Frame();
    TMessageListModel& model = frame.MessageList()->Model();
    auto subjects = [&] {
        std::vector<std::string> result;
        for (const Domain::TMailMessage& message : frame.Messages())
            result.push_back(message.Subject);
        return result;
    };
    // Run after each change. It compares the frame with the list model and then hands the model
    // its own records again, which must not count as a change.
    auto expectAgreement = [&](const char* AStep) {
        SCOPED_TRACE(AStep);
        // Compares addresses, not contents: the frame has to return the model's own vector, since
        // an equal copy could drift apart later.
        EXPECT_EQ(&frame.Messages(), &model.Messages());
        const int32_t revision = model.SnapshotRevision();
        // Copies, because ApplySnapshot() takes its arguments by move and must not be given the
        // model's own vector to empty.
        std::vector<Domain::TMailMessage> same = model.Messages();
        std::vector<std::string> texts = model.CategoryTexts();
        frame.MessageList()->ApplySnapshot(std::move(same), std::move(texts), false, {});
        // If a change had altered a record without its digest, the same records would look new
        // here and the revision would rise.
        EXPECT_EQ(model.SnapshotRevision(), revision);
        for (size_t i = 0; i < model.Messages().size(); ++i)
            EXPECT_GE(model.RowOfMessage(static_cast<int32_t>(i)), 0) << i;
        Domain::TMailMessage selected;
        ASSERT_TRUE(model.TryGetSelectedMessage(selected));
        EXPECT_EQ(selected.Subject, "Work 2");
    };
    // "Work 2" is selected first and is not removed at any step, so the selection check has a
    // fixed target.
    frame.MessageList()->SetSelectedIndex(RowOf(FSeed.ImapInboxMessages[2]));
    ASSERT_EQ(subjects(), (std::vector<std::string> { "Work 0", "Work 1", "Work 2", "Work 3" }));

    // New mail on top arrives with the next reload.
    const Core::TEntityId arrived = AddMessage(*FContext, FSeed.Imap.Id, FSeed.Imap.InboxId, "New", false, -5);
    int applied = frame.AppliedListResults();
    frame.ScheduleMessageListReload();
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
    EXPECT_EQ(subjects(), (std::vector<std::string> { "New", "Work 0", "Work 1", "Work 2", "Work 3" }));
    expectAgreement("new mail");

    // A read mark changes the one record, which the list shows and digests.
    frame.ApplyMessageReadState(arrived, true);
    EXPECT_TRUE(frame.Messages()[static_cast<size_t>(RowOf(arrived))].IsRead);
    expectAgreement("read mark");
    frame.ApplyMessageReadState(arrived, false);
    EXPECT_FALSE(frame.Messages()[static_cast<size_t>(RowOf(arrived))].IsRead);
    expectAgreement("unread mark");

    // One row removed (a block), then two rows apart (a new snapshot).
    EXPECT_TRUE(frame.RemoveMessageFromView(arrived));
    EXPECT_EQ(subjects(), (std::vector<std::string> { "Work 0", "Work 1", "Work 2", "Work 3" }));
    expectAgreement("one removed");
    // The two lie on either side of "Work 2", so the selected message moves from index 2 to 1.
    EXPECT_EQ(frame.RemoveMessagesFromView({ FSeed.ImapInboxMessages[1], FSeed.ImapInboxMessages[3] }), 2);
    EXPECT_EQ(subjects(), (std::vector<std::string> { "Work 0", "Work 2" }));
    expectAgreement("two removed");

    // The store still has them all: a reload brings them back around the selection.
    applied = frame.AppliedListResults();
    frame.ScheduleMessageListReload();
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
    EXPECT_EQ(subjects(), (std::vector<std::string> { "New", "Work 0", "Work 1", "Work 2", "Work 3" }));
    expectAgreement("reloaded");
    // The mark set and taken back above never reached the store, so after the reload both sides
    // have to agree again.
    for (const Domain::TMailMessage& message : frame.Messages()) {
        Domain::TMailMessage stored;
        ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(message.Id, stored));
        EXPECT_EQ(message.IsRead, stored.IsRead) << message.Subject;
    }
}

TEST_F(MailFrameCommands, EmptyingTheTrashClearsItAtOnceUntilTheOperationCompletes)
{
    auto& frame = Frame();
    Show(FSeed.Imap.Id, FSeed.Imap.DeletedId);
    ASSERT_EQ(frame.Messages().size(), 3u);
    // The trash's own two unread messages; the one in its subfolder is counted there and not here.
    ASSERT_EQ(ShownUnread(FSeed.Imap.DeletedId), 2);
    int opens = FOpens;
    // An empty target means that the items are not moved anywhere, so no other folder's count
    // grows.
    frame.ApplyOptimisticFolderClear(FSeed.Imap.DeletedId, {}, true);
    EXPECT_EQ(ShownUnread(FSeed.Imap.DeletedId), 0);
    EXPECT_TRUE(frame.Messages().empty());
    EXPECT_EQ(frame.MessageCountLabel()->text(), ItemCount(0));
    // The subfolder left the tree.
    EXPECT_EQ(ShownUnread(FSeed.TrashChildId), -1);
    // A refresh before the operation finished still shows it empty, without a read.
    frame.RefreshMessageList();
    // Gives events already queued a turn, so that a load set off by the refresh would have begun
    // before the wait looks.
    QCoreApplication::processEvents();
    ASSERT_TRUE(ProcessUntil([&] { return Idle(); }));
    EXPECT_TRUE(frame.Messages().empty());
    // Any load would have to go through the opener, so an unchanged count shows that the store was
    // not read.
    EXPECT_EQ(FOpens, opens);
    // Ends the override that showed the folder as empty; from here on a refresh shows the store
    // again.
    frame.CompleteOptimisticFolderClear(FSeed.Imap.DeletedId);
    int applied = frame.AppliedListResults();
    frame.RefreshMessageList();
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
    // Nothing was deleted in the store, so the store's messages come back.
    EXPECT_EQ(frame.Messages().size(), 3u);
}

TEST_F(MailFrameCommands, MovingAllItemsToTheTrashMovesTheUnreadCount)
{
    auto& frame = Frame();
    ASSERT_EQ(ShownUnread(FSeed.Imap.InboxId), 2);
    frame.ApplyOptimisticFolderClear(FSeed.Imap.InboxId, FSeed.Imap.DeletedId, false);
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), 0);
    // The trash had 2 unread of its own and takes over the inbox's 2, which makes 4. Its subfolder
    // keeps its own 1.
    EXPECT_EQ(ShownUnread(FSeed.Imap.DeletedId), 4);
    EXPECT_EQ(ShownUnread(FSeed.TrashChildId), 1);
    EXPECT_TRUE(frame.Messages().empty());
}

TEST_F(MailFrameCommands, ProviderOnlyEntriesAreEnabledForTheirAccounts)
{
    auto& frame = Frame();
    struct TCase {
        const char* Name;
        // Points into FSeed, which stays unchanged for the whole test.
        const TAccountSeed* Account;
        Core::TEntityId Message;
        bool OneNote, Voting;
    };
    // OneNote needs an Office 365 account, whatever the letter case of its provider. Voting needs
    // an Exchange account and a server id that is more than blanks, which is why Exchange appears
    // twice.
    const TCase cases[] = {
        { "imap", &FSeed.Imap, FSeed.ImapInboxMessages[0], false, false },
        { "exchange with a server id", &FSeed.Exchange, FSeed.ExchangeServerMessage, false, true },
        { "exchange with a blank server id", &FSeed.Exchange, FSeed.ExchangeLocalMessage, false, false },
        { "office365 in other letter case", &FSeed.Office, FSeed.OfficeMessage, true, false },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Show(test.Account->Id, test.Account->InboxId);
        frame.MessageList()->SetSelectedIndex(RowOf(test.Message));
        // The menu is prepared for the selected message before the states are read; it reports
        // true because there is a message to act on.
        ASSERT_TRUE(frame.MessageContextMenuPopup());
        EXPECT_EQ(Item(frame.MessageContextMenu(), "SendToOneNoteContextItem")->isEnabled(), test.OneNote);
        EXPECT_EQ(Item(frame.MessageContextMenu(), "VotingInformationContextItem")->isEnabled(), test.Voting);
    }
}

TEST_F(MailFrameCommands, CommandEntriesRaiseTheirTag)
{
    auto& frame = Frame();
    std::vector<TVelmoraMessageCommand> raised;
    frame.OnMessageCommand = [&](TVelmoraMessageCommand ACommand) { raised.push_back(ACommand); };
    int replies = 0;
    frame.OnReplyAllRequest = [&] { ++replies; };
    // The entries act on a message the user selected.
    ASSERT_TRUE(ProcessUntil([&] { return !frame.Messages().empty() && Idle(); }));
    frame.MessageList()->SetSelectedIndex(0);
    // The selected message is an IMAP one, so for the OneNote and voting entries this shows only
    // which command they raise. When they are enabled is a matter for the test above.
    const std::pair<const char*, TVelmoraMessageCommand> entries[] = {
        { "CopyMessageContextItem", mmcmdCopy }, { "QuickPrintMessageContextItem", mmcmdQuickPrint },
        { "CategorizeContextItem", mmcmdCategorize }, { "RelatedContextItem", mmcmdRelated },
        { "QuickStepsContextItem", mmcmdQuickSteps }, { "QuickActionsContextItem", mmcmdQuickActions },
        { "RulesContextItem", mmcmdRules }, { "MoveMessageContextItem", mmcmdMove },
        { "IgnoreContextItem", mmcmdIgnore }, { "JunkContextItem", mmcmdJunk },
        { "SendToOneNoteContextItem", mmcmdSendToOneNote }, { "VotingInformationContextItem", mmcmdVotingInformation },
    };
    for (const auto& [name, command] : entries) {
        raised.clear();
        Item(frame.MessageContextMenu(), name)->trigger();
        ASSERT_EQ(raised.size(), 1u) << name;
        EXPECT_EQ(raised[0], command) << name;
    }
    // Reply-all has a callback of its own and does not go through OnMessageCommand.
    Item(frame.MessageContextMenu(), "ReplyAllContextItem")->trigger();
    EXPECT_EQ(replies, 1);
    // Without a selection no command is raised.
    frame.RemoveMessagesFromView(FSeed.ImapInboxMessages);
    raised.clear();
    Item(frame.MessageContextMenu(), "CopyMessageContextItem")->trigger();
    EXPECT_TRUE(raised.empty());
}

TEST_F(MailFrameCommands, FlagMarkUnreadAndArchiveWriteThroughTheStore)
{
    auto& frame = Frame();
    int queued = 0;
    frame.OnMailOperationQueued = [&] { ++queued; };
    // "Work 2", one of the two read messages, so that marking it unread is a real change.
    const Core::TEntityId read = FSeed.ImapInboxMessages[2];
    const int row = RowOf(read);
    // A click on the flag is written at once: the store is read right after it, without a wait.
    // The list shows the flag and one operation is queued for the server.
    frame.MessageListFlagClick(row);
    Domain::TMailMessage stored;
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(read, stored));
    EXPECT_TRUE(stored.IsFlagged);
    EXPECT_TRUE(frame.MessageList()->Model().Messages()[row].IsFlagged);
    EXPECT_EQ(queued, 1);
    // The list has four rows, so 99 is out of range. The click is ignored and queues nothing.
    frame.MessageListFlagClick(99);
    EXPECT_EQ(queued, 1);

    // Mark unread: written at once, counted in the tree, then recounted.
    frame.MessageList()->SetSelectedIndex(row);
    // The text names what a click would do: a read message offers unread, and one flagged just now
    // offers to clear the flag.
    EXPECT_EQ(Item(frame.MessageContextMenu(), "MarkReadContextItem")->text(),
        Text("mailFrame.markUnread", "Als ungelesen markieren"));
    EXPECT_EQ(Item(frame.MessageContextMenu(), "FlagContextItem")->text(), Text("mailFrame.clearFlag", "Kennzeichnung löschen"));
    frame.MarkReadContextItemClick();
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(read, stored));
    EXPECT_FALSE(stored.IsRead);
    // Two unread before and one more now, shown before any recount has run.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), 3);
    EXPECT_EQ(Item(frame.MessageContextMenu(), "MarkReadContextItem")->text(),
        Text("mailFrame.markRead", "Als gelesen markieren"));
    EXPECT_EQ(queued, 2);
    WaitIdle();
    // The recount replaces the count kept by hand with the store's. Both have to be equal, or the
    // number would jump.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId));

    // Archive from the unified inbox goes to the message's own account.
    frame.FolderTree()->SelectUnifiedInbox(true);
    WaitIdle();
    // The message belongs to the Office account, while no single account is selected in the
    // unified inbox. Its own account has to decide the archive folder.
    frame.MessageList()->SetSelectedIndex(RowOf(FSeed.OfficeMessage));
    frame.ArchiveContextItemClick();
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(FSeed.OfficeMessage, stored));
    EXPECT_EQ(stored.FolderId, FSeed.Office.ArchiveId);
    ASSERT_TRUE(ProcessUntil([&] { return RowOf(FSeed.OfficeMessage) < 0 && Idle(); }));
}

TEST_F(MailFrameCommands, EnterSearchesAtOnceButNotWithAlt)
{
    auto& frame = Frame();
    {
        // With signals blocked, setting the text starts no search of its own, so what follows
        // comes from the key alone.
        const QSignalBlocker blocker(frame.SearchEdit());
        frame.SearchEdit()->setText(QStringLiteral("Work 1"));
    }
    // Alt with Enter neither starts a search nor changes the text in the box.
    QTest::keyClick(frame.SearchEdit(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_FALSE(frame.ListLoaderRunning());
    EXPECT_EQ(frame.SearchEdit()->text(), QStringLiteral("Work 1"));
    int applied = frame.AppliedListResults();
    QTest::keyClick(frame.SearchEdit(), Qt::Key_Return);
    EXPECT_TRUE(frame.ListLoaderRunning());
    EXPECT_EQ(frame.MessageCountLabel()->text(), Text("mailFrame.updatingSearch", "Suche wird aktualisiert ..."));
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
    ASSERT_EQ(frame.Messages().size(), 1u);
    EXPECT_EQ(frame.Messages()[0].Subject, "Work 1");
    // A scope change with an empty box reloads nothing.
    frame.SearchEdit()->clear();
    WaitIdle();
    // Counts applied and dropped results together. A load that was started and then overtaken
    // would still show up in this sum.
    applied = frame.AppliedListResults() + frame.DroppedListResults();
    frame.SearchScopeCombo()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    WaitIdle();
    EXPECT_EQ(frame.AppliedListResults() + frame.DroppedListResults(), applied);
}

TEST_F(MailFrameCommands, TheUnreadFilterLoadsAndAllTwiceDoesNothing)
{
    auto& frame = Frame();
    int opens = FOpens;
    // The filter is already set to all, so the click must not open the store.
    frame.AllFilterButtonClick();
    WaitIdle();
    EXPECT_EQ(FOpens, opens);
    frame.UnreadFilterButtonClick();
    EXPECT_TRUE(frame.ListLoaderRunning());
    WaitIdle();
    ASSERT_EQ(frame.Messages().size(), 2u);
    for (const Domain::TMailMessage& message : frame.Messages())
        EXPECT_FALSE(message.IsRead);
    frame.AllFilterButtonClick();
    WaitIdle();
    // Going back to all brings the read messages in again, 4 instead of 2.
    EXPECT_EQ(frame.Messages().size(), 4u);
}

TEST_F(MailFrameCommands, SortChangesRelabelAndReload)
{
    auto& frame = Frame();
    EXPECT_EQ(frame.SortCaptionLabel()->text(),
        QString::fromStdString(LocalizedFormat("mailFrame.sort.caption", "Nach %s", { LocalizedText("mailFrame.sort.date", "Datum") })));
    ASSERT_EQ(frame.Messages().front().Subject, "Work 0");
    // Turns the order round: the newest, "Work 0", was first, and now the oldest, "Work 3", is.
    frame.SortButtonClick();
    WaitIdle();
    EXPECT_EQ(frame.Messages().front().Subject, "Work 3");
    frame.MessageList()->SetSortField(msfPriority);
    // The caption changes at once, before the reload that the new field sets off is done.
    EXPECT_EQ(frame.SortCaptionLabel()->text(),
        QString::fromStdString(LocalizedFormat("mailFrame.sort.caption", "Nach %s", { LocalizedText("mailFrame.sort.priority", "Priorität") })));
    // Lets that reload finish before the frame is taken down.
    WaitIdle();
}

// If the recount ran before the mark was written, it would read 2 from the store and put it over
// the 1 already shown. The gate keeps the mark unwritten long enough to look at this moment.
TEST_F(MailFrameCommands, ARecountWaitsForTheReadMarkBeforeIt)
{
    auto& frame = Frame();
    auto gate = std::make_shared<TLatch>();
    std::atomic<int> writes { 0 };
    // Runs on the writer's thread. The latch is captured by value, so it lives as long as the
    // writer function.
    frame.SetReadStateWriter([&, gate](const std::string& AFile, const Core::TEntityId& AId) {
        gate->Wait();
        Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
        context.FMailRepository->SetReadState(AId, true);
        ++writes;
    });
    const Core::TEntityId unread = FSeed.ImapInboxMessages[0];
    const int32_t before = StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId);
    frame.MarkMessageReadImmediately(unread);
    // The tree and the row change at once, while the store still has the message as unread.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), before - 1);
    EXPECT_TRUE(frame.MessageList()->Model().Messages()[RowOf(unread)].IsRead);
    // From here the write is known to be held at the gate, so the checks below do not depend on
    // timing.
    ASSERT_TRUE(ProcessUntil([&] { return gate->Waiting() == 1; }));
    int applied = frame.AppliedFolderCountResults();
    frame.RefreshFolderCounts();
    // The recount is asked for but does not start while the mark is on its way.
    EXPECT_TRUE(frame.FolderCountRefreshPending());
    EXPECT_FALSE(frame.FolderCountRunning());
    gate->Open();
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedFolderCountResults() > applied && Idle(); }));
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(frame.PendingReadStateIds().empty());
    EXPECT_EQ(StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId), before - 1);
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), before - 1);
}

// Marked unread while its read mark is still on its way (being written, or queued behind
// another message's): the message ends unread in the list and in the store; a read mark
// that lands later does not undo the user's last word.
TEST_F(MailFrameCommands, MarkingUnreadWhileTheReadMarkIsOnItsWayStaysUnread)
{
    auto& frame = Frame();
    auto gate = std::make_shared<TLatch>();
    // This writer only ever writes "read". The unread state at the end therefore has to come from
    // the frame's own handling of the later change.
    frame.SetReadStateWriter([gate](const std::string& AFile, const Core::TEntityId& AId) {
        gate->Wait();
        Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
        context.FMailRepository->SetReadState(AId, true);
    });
    auto storedRead = [&](const Core::TEntityId& AId) {
        Domain::TMailMessage stored;
        EXPECT_TRUE(FContext->FMailRepository->TryGetMessage(AId, stored));
        return stored.IsRead;
    };
    const Core::TEntityId first = FSeed.ImapInboxMessages[0];
    const Core::TEntityId second = FSeed.ImapInboxMessages[1];
    ASSERT_FALSE(storedRead(first));
    ASSERT_FALSE(storedRead(second));
    frame.MarkMessageReadImmediately(first);
    frame.MarkMessageReadImmediately(second);
    // Two marks were made but only one writer has arrived, as marks are written one at a time. The
    // second is still queued.
    ASSERT_TRUE(ProcessUntil([&] { return gate->Waiting() == 1; }));
    // The first is being written, the second waits behind it: both are taken back.
    for (const Core::TEntityId& id : { first, second }) {
        frame.MessageList()->SetSelectedIndex(RowOf(id));
        ASSERT_TRUE(frame.Messages()[static_cast<size_t>(RowOf(id))].IsRead);
        // The row already shows as read, so the click marks it unread. This happens while the read
        // mark made before it has not yet landed.
        frame.MarkReadContextItemClick();
        EXPECT_FALSE(frame.Messages()[static_cast<size_t>(RowOf(id))].IsRead);
    }
    // The gate stays open, so a further write would pass without stopping. The order of the writes
    // that remain is then up to the frame.
    gate->Open();
    ASSERT_TRUE(ProcessUntil([&] { return !frame.ReadStateWriterRunning() && Idle(); }));
    EXPECT_TRUE(frame.PendingReadStateIds().empty());
    for (const Core::TEntityId& id : { first, second }) {
        // Both the mark that was being written and the queued one have to lose against the later
        // choice, in the store as well as in the list.
        EXPECT_FALSE(storedRead(id));
        EXPECT_FALSE(frame.Messages()[static_cast<size_t>(RowOf(id))].IsRead);
    }
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId));
}

TEST_F(MailFrameCommands, ARecountOvertakenByALocalReadChangeIsCountedAgain)
{
    auto& frame = Frame();
    // Set after Frame(), so the first load went through freely and only the next worker to open
    // the store is held.
    FOpenGate = std::make_shared<TLatch>();
    int discarded = frame.DiscardedFolderCountResults();
    frame.RefreshFolderCounts();
    ASSERT_TRUE(frame.FolderCountRunning());
    // The worker stands in the opener, before its own context exists. The change below is
    // therefore made after the recount began and before it ends.
    ASSERT_TRUE(ProcessUntil([&] { return FOpenGate->Waiting() == 1; }));
    // A local change made while the worker counts: what it counted is older.
    frame.ApplyMessageReadState(FSeed.ImapInboxMessages[0], true);
    // A copy is kept because the worker is still waiting inside the latch; dropping the last owner
    // now would destroy it under the worker. With the member empty, the second count does not
    // wait.
    auto gate = FOpenGate;
    FOpenGate.reset();
    gate->Open();
    ASSERT_TRUE(ProcessUntil([&] { return frame.DiscardedFolderCountResults() > discarded && Idle(); }));
    // Exactly one result is thrown away: the repeated count is not overtaken by anything.
    EXPECT_EQ(frame.DiscardedFolderCountResults(), discarded + 1);
    // The second count applied (the store was never written, so it shows the stored 2).
    EXPECT_GE(frame.AppliedFolderCountResults(), 1);
    // The local change had lowered the count shown to 1. The second count brings back the 2 that
    // the store still holds.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId));
}

// A mark that could never be written would hold back recounts for good. The frame tries a fixed
// number of times, then drops the mark, reports once and lets the recount go.
TEST_F(MailFrameCommands, AReadMarkThatKeepsFailingStopsHoldingBackRecounts)
{
    auto& frame = Frame();
    std::atomic<int> attempts { 0 };
    // Fails each time, as a locked database would. The counter is atomic because the writer runs
    // on a worker.
    frame.SetReadStateWriter([&](const std::string&, const Core::TEntityId&) {
        ++attempts;
        throw std::runtime_error("database is locked");
    });
    std::vector<QString> status;
    frame.OnStatusText = [&](const QString& AText) { status.push_back(AText); };
    const int32_t stored = StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId);
    frame.MarkMessageReadImmediately(FSeed.ImapInboxMessages[0]);
    // Asked for while the mark is pending, so this recount has to wait until the mark is given up.
    frame.RefreshFolderCounts();
    int applied = frame.AppliedFolderCountResults();
    // Each failure arms the 750 ms retry; the test fires it instead of waiting.
    for (int i = 0; i < 50 && !frame.PendingReadStateIds().empty(); ++i) {
        // The pass limit of 50 in the loop only keeps a frame that never gives up from hanging the
        // test; the real number of tries is checked after it.
        ASSERT_TRUE(ProcessUntil([&] { return !frame.ReadStateWriterRunning(); }));
        QCoreApplication::processEvents();
        if (!frame.PendingReadStateIds().empty()) {
            // As long as the mark is pending, no recount may start between two tries.
            EXPECT_FALSE(frame.FolderCountRunning());
        }
        if (frame.ReadStateRetryTimer()->isActive())
            frame.ReadStateRetryTimerTimer();
    }
    EXPECT_EQ(attempts, TVelmoraFrame::MaxReadStateWriteAttempts);
    ASSERT_TRUE(frame.PendingReadStateIds().empty());
    EXPECT_FALSE(frame.ReadStateRetryTimer()->isActive());
    // One message to the user when the mark is given up, not one per failed try. It carries the
    // text of the error.
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].contains(QStringLiteral("database is locked")));
    // The recount now runs and shows what the store holds.
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedFolderCountResults() > applied && Idle(); }));
    // The count was lowered when the mark was made. Since the mark never reached the store, the
    // recount has to bring the old number back.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), stored);
}

TEST_F(MailFrameCommands, AFailedReadMarkIsRetriedBeforeLaterOnes)
{
    auto& frame = Frame();
    std::vector<Core::TEntityId> written;
    // The first call finds 1 and fails, the next finds 0 and writes. Later calls count on below
    // zero and write as well.
    std::atomic<int> failures { 1 };
    frame.SetReadStateWriter([&](const std::string& AFile, const Core::TEntityId& AId) {
        if (failures-- > 0)
            throw std::runtime_error("busy");
        Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
        context.FMailRepository->SetReadState(AId, true);
        // Noted only after the store was written, so the failed try does not appear in the list.
        written.push_back(AId);
    });
    frame.MarkMessageReadImmediately(FSeed.ImapInboxMessages[0]);
    frame.MarkMessageReadImmediately(FSeed.ImapInboxMessages[1]);
    ASSERT_TRUE(ProcessUntil([&] { return frame.ReadStateRetryTimer()->isActive(); }));
    // Fires the retry by hand, so the test does not have to wait out its interval.
    frame.ReadStateRetryTimerTimer();
    ASSERT_TRUE(ProcessUntil([&] { return frame.PendingReadStateIds().empty() && Idle(); }));
    // The failed mark keeps its place at the front: the second message is not written while the
    // first waits for its retry.
    EXPECT_EQ(written, (std::vector<Core::TEntityId> { FSeed.ImapInboxMessages[0], FSeed.ImapInboxMessages[1] }));
    EXPECT_EQ(StoredUnread(FSeed.Imap.Id, FSeed.Imap.InboxId), 0);
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), 0);
}

TEST_F(MailFrameCommands, TheSynchronisationSignalFiresOnceTheListIsShown)
{
    auto& frame = Frame();
    // Written straight to the store, as a synchronisation would do it, so the frame does not know
    // of it yet.
    const Core::TEntityId arrived = AddMessage(*FContext, FSeed.Imap.Id, FSeed.Imap.InboxId, "New", false, -5);
    int applications = 0;
    bool visible = false;
    frame.OnSynchronizationRefreshApplied = [&] {
        ++applications;
        // Looked up inside the callback: the row has to be there when the signal comes, not some
        // time after it.
        visible = RowOf(arrived) >= 0;
    };
    frame.RefreshAfterSynchronization(true);
    ASSERT_TRUE(ProcessUntil([&] { return applications > 0 && Idle(); }));
    EXPECT_TRUE(visible);
    // The two unread messages and the new one.
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), 3);
    // Later loads do not repeat it; a refresh without the flag never raises it.
    frame.RefreshMessageList();
    frame.RefreshAfterSynchronization(false);
    WaitIdle();
    // Neither the plain refresh nor the one with false adds to the 1 from above.
    EXPECT_EQ(applications, 1);
}

TEST_F(MailFrameCommands, TheMainWindowShowsTheFramesCounts)
{
    CreateApplicationDialogs();
    {
        // The inner block destroys the form before the dialogs are destroyed below.
        TVelmoraMainForm form;
        // A clock that the test moves by hand, so the shutdown steps need no real waiting.
        std::chrono::steady_clock::time_point now(50s);
        form.FShutdownNow = [&now] { return now; };
        // Replaces the forced exit, which would otherwise end the test process with it.
        form.FForceExit = [](int) {};
        form.FormCreate();
        auto* frame = form.MailFrame();
        form.show();
        // The form owns this frame and FFrame is empty here, so Idle() and the other helpers that
        // use FFrame cannot be called.
        ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() >= 1 && !frame->ListLoaderRunning(); }));
        // A new profile opens the unified inbox: eight messages, six of them unread.
        EXPECT_TRUE(frame->UnifiedInboxSelected());
        // The four inboxes together: 4 + 1 + 2 + 1 = 8 messages, of which 2 + 1 + 2 + 1 = 6 are
        // unread.
        EXPECT_EQ(form.StatusCountsText(),
            QString::fromStdString(LocalizedFormat("main.status.mailCounts", "%d Elemente · %d ungelesen", { 8, 6 })));
        form.close();
        ASSERT_TRUE(ProcessUntil([&] { return frame->ShutdownReady(); }));
        // Moves the clock on and calls the timer's handler directly, which takes the shutdown a
        // step further without waiting 700 ms.
        now += 700ms;
        form.ShutdownTimerTimer();
    }
    DestroyApplicationDialogs();
}

}

namespace Velmora::UI::MailCommandsTesting {

namespace {

// The road of a selection through the frame: the list selects, the reading pane renders
// the message from the store on its worker, and the read marks it arms reach the store
// one after another in the order they were made.
TEST_F(MailFrameCommands, TheSelectedMessageIsRenderedInTheReadingPaneAndItsReadMarksReachTheStoreInOrder)
{
    auto& frame = Frame();
    TReadingPaneController& pane = frame.ReadingPaneController();
    const Core::TEntityId first = FSeed.ImapInboxMessages[0];
    const Core::TEntityId second = FSeed.ImapInboxMessages[1];
    // The user selects the first message.
    ASSERT_TRUE(ProcessUntil([&] { return RowOf(first) >= 0 && Idle(); }));
    // Opening the folder shows no message in the pane by itself; it takes a selection.
    EXPECT_FALSE(Core::IsEntityId(pane.DisplayedPreviewId()));
    frame.MessageList()->SetSelectedIndex(RowOf(first));
    ASSERT_TRUE(ProcessUntil([&] { return pane.DisplayedPreviewId() == first && Idle(); }));
    EXPECT_EQ(frame.ReadingPaneView()->SubjectLabel()->text(), QStringLiteral("Work 0"));
    EXPECT_EQ(frame.ReadingPaneView()->SenderLabel()->text(), QStringLiteral("Sender <sender@example.test>"));
    EXPECT_FALSE(frame.EmptyMessageLabel()->isVisible());
    // The message is shown and waits to be marked, but no mark has been made yet.
    EXPECT_EQ(pane.PendingReadId(), first);

    std::mutex lock;
    std::vector<Core::TEntityId> written;
    // Set after the first message was shown, so the list below holds only the marks made from here
    // on. The lock guards it because the writer runs on a worker.
    frame.SetReadStateWriter([&](const std::string& AFile, const Core::TEntityId& AId) {
        Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
        context.FMailRepository->SetReadState(AId, true);
        std::lock_guard guard(lock);
        written.push_back(AId);
    });
    // With these settings a selection is enough for the message to be marked read.
    pane.SetReadBehaviour(true, 0);
    // Going to the second message and straight back makes two marks close together. The second
    // message's comes first, so the expected order is the reverse of the list's.
    frame.MessageList()->SetSelectedIndex(RowOf(second));
    frame.MessageList()->SetSelectedIndex(RowOf(first));
    // Waits for the pane as well as for the marks, since the rendering of the second message is
    // overtaken by that of the first.
    ASSERT_TRUE(ProcessUntil([&] { return frame.PendingReadStateIds().empty() && pane.DisplayedPreviewId() == first && Idle(); }));
    EXPECT_EQ(written, (std::vector<Core::TEntityId> { second, first }));
    Domain::TMailMessage stored;
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(first, stored));
    EXPECT_TRUE(stored.IsRead);
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(second, stored));
    EXPECT_TRUE(stored.IsRead);
}

}

}

namespace Velmora::UI::MailCommandsTesting {

namespace {

// Sender photos: the loaded rows and the reading pane's avatar get the contact's photo;
// a loader overtaken by a folder switch is dropped, but the photo index it read is kept.
TEST_F(MailFrameCommands, SenderPhotosReachTheRowsAndAStaleLoaderOnlyKeepsItsIndex)
{
    auto& frame = Frame();
    // The first load's loader has applied (its index is empty: no contact has a photo).
    ASSERT_TRUE(ProcessUntil([&] { return !frame.AvatarLoaderRunning(); }));
    const std::string photo = GFolder + "/sender-" + std::to_string(GProfiles) + ".png";
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(QString::fromStdString(photo)));
    }
    // The clock goes on from the steady clock the first load was measured with.
    int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The clock reads the local variable, so changing now is enough to let the index grow old.
    frame.SetTickClock([&now] { return now; });
    auto gate = std::make_shared<TLatch>();
    std::atomic<int> reads { 0 };
    frame.SetContactAvatarReader([&, gate](const std::string&) {
        // Only the first reader stops at the gate. The loader started by the folder switch passes
        // and can finish before it.
        if (++reads == 1)
            gate->Wait();
        return std::vector<Domain::TContactAvatar> { { "Sender <SENDER@example.test>", photo, "7" } };
    });
    // The index of the first load is older than five minutes: the next load reads it anew,
    // and a folder switch overtakes that loader.
    now += TVelmoraFrame::AvatarIndexLifetimeMs;
    const int applied = frame.AppliedAvatarResults();
    const int loads = frame.AvatarIndexLoads();
    frame.QueueSenderAvatarLoad();
    ASSERT_TRUE(ProcessUntil([&] { return gate->Waiting() == 1; }));
    const int lists = frame.AppliedListResults();
    frame.SelectFolder(FSeed.Imap.Id, FSeed.Imap.DeletedId);
    // Waits for the list only and not for Idle(), because the first loader is still held at the
    // gate.
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > lists; }));
    gate->Open();
    ASSERT_TRUE(ProcessUntil([&] { return !frame.AvatarLoaderRunning() && Idle(); }));
    // The switch's own loader read the index too (the first had not returned yet); both
    // indexes were kept, but only the loader of the folder now shown applied its results.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(frame.AvatarIndexLoads(), loads + 2);
    EXPECT_EQ(frame.AppliedAvatarResults(), applied + 1);
    // Within five minutes the frame's copy of the index serves.
    now += 1000;
    frame.QueueSenderAvatarLoad();
    ASSERT_TRUE(ProcessUntil([&] { return !frame.AvatarLoaderRunning() && Idle(); }));
    // No further read: the index is only one second old. The photos are applied all the same, so
    // the applied count still rises.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(frame.AppliedAvatarResults(), applied + 2);
    ASSERT_FALSE(frame.Messages().empty());
    for (const Domain::TMailMessage& message : frame.Messages()) {
        EXPECT_FALSE(message.SummarySenderPhotoPath.empty()) << message.Subject;
        // The version given to a row starts with the contact's version and a bar. Searching
        // backwards from position 0 tests for exactly this beginning.
        EXPECT_EQ(message.SummarySenderPhotoVersion.rfind("7|", 0), 0u);
    }
    frame.MessageList()->SetSelectedIndex(0);
    ASSERT_TRUE(ProcessUntil([&] { return Core::IsEntityId(frame.ReadingPaneController().DisplayedPreviewId()) && Idle(); }));
    // The pane's avatar has loaded the photo itself and does not fall back to initials.
    EXPECT_FALSE(frame.ReadingPaneView()->SenderAvatar()->PreparedPhoto().isNull());
}

}

}

namespace Velmora::UI::MailCommandsTesting {

namespace {

TEST_F(MailFrameCommands, MarkingAFolderReadShowsItsCountAsZeroAtOnce)
{
    auto& frame = Frame();
    int countSignals = 0;
    frame.OnMessageCountsChanged = [&] { ++countSignals; };
    ASSERT_GT(ShownUnread(FSeed.Imap.InboxId), 0);
    const int32_t generation = frame.ReadStateGeneration();
    // A copy, since Messages() returns the list's own records and would otherwise be compared with
    // itself.
    const std::vector<Domain::TMailMessage> rows = frame.Messages();
    frame.ApplyFolderAllRead(FSeed.Imap.InboxId);
    EXPECT_EQ(ShownUnread(FSeed.Imap.InboxId), 0);
    // The raised generation marks a local read change, so that a recount begun earlier can be told
    // from a newer one.
    EXPECT_EQ(frame.ReadStateGeneration(), generation + 1);
    EXPECT_EQ(countSignals, 1);
    // The loaded rows are left for the refresh; a second call changes no count.
    EXPECT_EQ(frame.Messages(), rows);
    frame.ApplyFolderAllRead(FSeed.Imap.InboxId);
    // The count is already 0, so the second call changes nothing and leaves the generation alone.
    // The signal is still sent, which makes two.
    EXPECT_EQ(frame.ReadStateGeneration(), generation + 1);
    EXPECT_EQ(countSignals, 2);
    // Lets any work set off by the calls end before the frame is taken down.
    WaitIdle();
}

}

}

namespace Velmora::UI::MailCommandsTesting {

namespace {

// Under the "Ungelesen" filter: the message the user reads is marked read and leaves the
// list as the list rules say, the count follows the rows shown, and a refresh afterwards
// puts no other message into the selection, so nothing the user did not choose is marked.
TEST_F(MailFrameCommands, TheUnreadFilterCountsItsRowsAndARefreshChoosesNoMessageToMarkRead)
{
    auto& frame = Frame();
    TReadingPaneController& pane = frame.ReadingPaneController();
    frame.UnreadFilterButtonClick();
    ASSERT_TRUE(ProcessUntil([&] { return frame.MessageList()->Model().UnreadOnly() && Idle(); }));
    // Work 0 and Work 1 are unread; the user reads Work 1.
    const Core::TEntityId chosen = FSeed.ImapInboxMessages[1];
    const Core::TEntityId other = FSeed.ImapInboxMessages[0];
    // Counts message rows only and passes over rows of other kinds. Loaded records are not
    // counted, since one of them may no longer have a row under the filter.
    auto shownRows = [&] {
        int rows = 0;
        for (const auto& row : frame.MessageList()->Model().Rows())
            rows += row.Kind == TMessageListModel::rkMessage ? 1 : 0;
        return rows;
    };
    ASSERT_EQ(shownRows(), 2);
    auto countText = [](int ARows) {
        return ARows == 1 ? LocalizedQText("mailFrame.oneItem", "1 Element")
                          : QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { ARows }));
    };
    EXPECT_EQ(frame.MessageCountLabel()->text(), countText(2));

    pane.SetReadBehaviour(true, 0);
    // The chosen message must not be selected already, or the next step would be no change and
    // would set off no mark.
    ASSERT_NE(frame.MessageList()->Model().SelectedIndex(), RowOf(chosen));
    frame.MessageList()->SetSelectedIndex(RowOf(chosen));
    ASSERT_TRUE(ProcessUntil([&] { return frame.PendingReadStateIds().empty() && Idle(); }));
    Domain::TMailMessage stored;
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(chosen, stored));
    EXPECT_TRUE(stored.IsRead);
    // "Work 1" was read and has left the list; "Work 0" is the one that stays.
    EXPECT_EQ(shownRows(), 1);
    EXPECT_EQ(frame.MessageCountLabel()->text(), countText(1));
    // The selected row is gone and its neighbour does not take over the selection. If it did,
    // "Work 0" would be shown and marked read in turn.
    EXPECT_EQ(frame.MessageList()->Model().SelectedIndex(), -1);

    // A background refresh of the view (new mail, a sync pass) keeps the selection empty.
    const int applied = frame.AppliedListResults();
    // The background form of the load; the same request with true further down is the foreground
    // one.
    frame.RequestMessageListLoad(1, false);
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > applied && Idle(); }));
    EXPECT_EQ(frame.MessageList()->Model().SelectedIndex(), -1);
    EXPECT_EQ(shownRows(), 1);
    EXPECT_EQ(frame.MessageCountLabel()->text(), countText(1));
    // No message waits to be marked, so nothing can be written later without a new selection.
    EXPECT_TRUE(pane.PendingReadId().empty());
    // So does a reload in the foreground (F9, a folder's new mail).
    const int reloaded = frame.AppliedListResults();
    frame.RequestMessageListLoad(1, true);
    ASSERT_TRUE(ProcessUntil([&] { return frame.AppliedListResults() > reloaded && Idle(); }));
    EXPECT_EQ(frame.MessageList()->Model().SelectedIndex(), -1);
    EXPECT_EQ(shownRows(), 1);
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(other, stored));
    // The store is the final proof: after both reloads the message that the user did not choose is
    // still unread.
    EXPECT_FALSE(stored.IsRead);
}

}

}
