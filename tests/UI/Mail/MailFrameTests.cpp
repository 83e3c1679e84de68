// The mail frame over a real encrypted profile in a temporary data root (keys in a
// private gnome-keyring), seeded with 1,000 inbox messages and two smaller folders.
// Workers report back through the event loop; the tests wait on the frame's work
// counters, never on time.

#include "../Shell/ProgramRun.h"
#include "MailFrameTestSupport.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/MailFrameMenus.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/Manager.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace Velmora::UI::MailTesting {

namespace {

using MailFrameMenus::Item;

using namespace std::chrono_literals;

struct TSeed {
    Core::TEntityId AccountId;
    Core::TEntityId InboxId;
    Core::TEntityId ArchiveId;
    Core::TEntityId SentId;
};

// A list filled without a load (as the gallery's scene fills it): the header counts its
// rows, also after a change of the interface language, never "0 Elemente".
TEST(MailFrameCount, TheHeaderCountsTheRowsOfTheListInTheInterfaceLanguage)
{
    ShellTesting::EnsureApplication();
    const struct {
        const char* Language;
        int Rows;
        const char* Shown;
    } cases[] = {
        { "", 3, "3 Elemente" },
        { "", 1, "1 Element" },
        { "fr", 3, "3 éléments" },
        { "mk", 6, "6 елементи" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.Language) + " " + std::to_string(each.Rows));
        // The program's own German unless a language is named, whatever an earlier case of
        // this process left.
        if (*each.Language != 0)
            InitializeLocalization("Languages", each.Language);
        else
            FinalizeLocalization();
        TVelmoraFrame frame;
        std::vector<Domain::TMailMessage> messages(static_cast<size_t>(each.Rows));
        for (Domain::TMailMessage& message : messages) {
            message.Id = Core::NewEntityId();
            message.ConversationId = message.Id;
            message.Subject = "Zeile";
        }
        frame.MessageList()->ApplySnapshot(messages, std::vector<std::string>(messages.size()), false, messages[0].Id);
        frame.RefreshLocalization();
        EXPECT_EQ(frame.MessageCountLabel()->text().toStdString(), each.Shown);
        FinalizeLocalization();
    }
}

class MailFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ShellTesting::EnsureApplication();
        GFolder = ShellTesting::MakeTempFolder("mailframe");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
        Set("VELMORA_DATA_DIR", GFolder + "/root");
        Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        Set("VELMORA_STARTUP_TRACE_FILE", GFolder + "/trace.log");
        GSeed = SeedProfile();
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        GEnvironment.Restore();
        fs::remove_all(GFolder);
    }
    static void Set(const std::string& AName, const std::optional<std::string>& AValue) { GEnvironment.Set(AName, AValue); }
    static std::string DatabaseFile() { return Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(); }

    static void AddMessages(Infrastructure::TVelmoraContext& AContext, const TSeed& ASeed, const Core::TEntityId& AFolderId,
        int ACount, const std::string& ASubject)
    {
        Core::TDateTime base = Core::TDateTime::Encode(2024, 3, 1, 12);
        for (int i = 0; i < ACount; ++i) {
            Domain::TMailMessage message;
            message.Id = Core::NewEntityId();
            message.AccountId = ASeed.AccountId;
            message.FolderId = AFolderId;
            message.ConversationId = Core::NewEntityId();
            message.Subject = ASubject + " " + std::to_string(i);
            message.FromName = "Sender";
            message.FromAddress = "sender@example.test";
            message.ReceivedUtc = base.AddMilliseconds(-int64_t(i) * 60000);
            message.IsRead = i % 3 != 0;
            AContext.FMailRepository->SaveMessage(message);
        }
    }

    static TSeed SeedProfile()
    {
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        TSeed seed;
        seed.AccountId = ShellTesting::SeedLocalAccount(context);
        Domain::TMailFolder folder;
        EXPECT_TRUE(context.FMailRepository->TryGetFolderByKind(seed.AccountId, Domain::mfkInbox, folder));
        seed.InboxId = folder.Id;
        EXPECT_TRUE(context.FMailRepository->TryGetFolderByKind(seed.AccountId, Domain::mfkArchive, folder));
        seed.ArchiveId = folder.Id;
        EXPECT_TRUE(context.FMailRepository->TryGetFolderByKind(seed.AccountId, Domain::mfkSent, folder));
        seed.SentId = folder.Id;
        AddMessages(context, seed, seed.InboxId, 1000, "Posteingang");
        AddMessages(context, seed, seed.ArchiveId, 30, "Archiv");
        AddMessages(context, seed, seed.SentId, 5, "Gesendet");
        return seed;
    }

    // A frame bound to the seeded profile whose workers open their repositories through
    // a counting opener; waits for the first page of the inbox.
    std::unique_ptr<TVelmoraFrame> BoundFrame()
    {
        auto frame = std::make_unique<TVelmoraFrame>();
        // Small enough that 20 rows fill the list, so it asks for more only when told.
        frame->resize(1000, 360);
        frame->show();
        frame->SetRepositoryOpener([this](const std::string& AFile) -> std::shared_ptr<Application::IMailRepository> {
            ++FOpens;
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++FOpensOnUiThread;
            auto context = std::make_shared<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpAutomatic, nullptr);
            return std::shared_ptr<Application::IMailRepository>(context, context->FMailRepository.get());
        });
        FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        frame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, DatabaseFile(), true);
        return frame;
    }
    void StartAndWaitFirstPage(TVelmoraFrame& AFrame)
    {
        EXPECT_FALSE(AFrame.InitialLocalViewReady());
        AFrame.StartDeferredInitialRefresh();
        ASSERT_TRUE(ProcessUntil([&] { return AFrame.AppliedListResults() >= 1 && !AFrame.ListLoaderRunning(); }));
        EXPECT_TRUE(AFrame.InitialLocalViewReady());
    }
    void WaitIdle(TVelmoraFrame& AFrame)
    {
        ASSERT_TRUE(ProcessUntil([&] { return !AFrame.ListLoaderRunning() && AFrame.ShutdownReady(); }));
        QCoreApplication::processEvents();
    }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    static inline TEnvironment GEnvironment;
    static inline TSeed GSeed;
    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
    std::atomic<int> FOpens { 0 };
    std::atomic<int> FOpensOnUiThread { 0 };
};

// The count line in the language the process runs (the main window's test loads one).
QString FrameItemCount(int ACount)
{
    return QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { ACount }));
}

std::vector<std::string> TraceLines(const std::string& AFile)
{
    std::ifstream in(AFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}

TEST_F(MailFrame, FirstPageOnAWorkerThenMoreRowsWhenTheListAsks)
{
    auto frame = BoundFrame();
    // The loaded count after each applied list result.
    std::vector<size_t> windows;
    frame->OnMessageCountsChanged = [&] {
        if (static_cast<size_t>(frame->AppliedListResults()) > windows.size())
            windows.push_back(frame->Messages().size());
    };
    StartAndWaitFirstPage(*frame);
    ASSERT_EQ(frame->FolderGroups().size(), 1u);
    EXPECT_FALSE(frame->FolderGroups()[0].empty());
    EXPECT_EQ(frame->FolderId(), GSeed.InboxId);
    EXPECT_EQ(frame->FolderTree()->Model().SelectedFolderId(), GSeed.InboxId);
    ASSERT_EQ(frame->Messages().size(), 20u);
    EXPECT_EQ(frame->Messages()[0].Subject, "Posteingang 0");
    EXPECT_EQ(frame->MessageList()->Model().Messages().size(), 20u);
    EXPECT_EQ(frame->TotalMessageCount(), 1000);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(1000));
    // No row is selected before the user picks one.
    EXPECT_EQ(frame->MessageList()->Model().SelectedIndex(), -1);

    frame->LoadMoreMessages();
    // A second ask while the page is on its way starts nothing more.
    frame->LoadMoreMessages();
    EXPECT_EQ(frame->AppliedListResults() + static_cast<int>(frame->ListLoaderRunning()), 2);
    // After that page the list itself keeps asking until it holds a few screens of rows.
    WaitIdle(*frame);
    ASSERT_GE(windows.size(), 2u);
    EXPECT_EQ(windows[0], 20u);
    EXPECT_EQ(windows[1], 44u);
    for (size_t i = 2; i < windows.size(); ++i)
        EXPECT_EQ(windows[i], windows[i - 1] + 24);
    size_t loaded = frame->Messages().size();
    EXPECT_EQ(frame->MessageList()->Model().Messages().size(), loaded);
    for (size_t i = 0; i < loaded; ++i)
        ASSERT_EQ(frame->Messages()[i].Subject, "Posteingang " + std::to_string(i));
    EXPECT_EQ(frame->TotalMessageCount(), 1000);
    // The folders and every page were read by workers, each on a repository of its own.
    EXPECT_EQ(FOpens.load(), 1 + frame->AppliedListResults());
    EXPECT_EQ(FOpensOnUiThread.load(), 0);
}

// The dock manager hands the panels' contents back without a parent when it goes: the
// folder, list and reading panes go with the frame all the same.
TEST_F(MailFrame, ThePanesGoWithTheFrame)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    WaitIdle(*frame);
    const QPointer<QWidget> tree = frame->FolderTree();
    const QPointer<QWidget> list = frame->MessageList();
    const QPointer<QWidget> reading = frame->ReadingPaneView();
    ASSERT_FALSE(tree.isNull());
    ASSERT_FALSE(list.isNull());
    ASSERT_FALSE(reading.isNull());
    frame.reset();
    EXPECT_TRUE(tree.isNull());
    EXPECT_TRUE(list.isNull());
    EXPECT_TRUE(reading.isNull());
}

TEST_F(MailFrame, TwoQuickFolderSwitchesDropTheFirstResult)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    int dropped = frame->DroppedListResults();
    int applied = frame->AppliedListResults();
    frame->SelectFolder(GSeed.AccountId, GSeed.ArchiveId);
    frame->SelectFolder(GSeed.AccountId, GSeed.SentId);
    ASSERT_TRUE(ProcessUntil([&] {
        return frame->DroppedListResults() + frame->AppliedListResults() >= dropped + applied + 2 && frame->ShutdownReady();
    }));
    EXPECT_EQ(frame->DroppedListResults(), dropped + 1);
    EXPECT_EQ(frame->AppliedListResults(), applied + 1);
    EXPECT_EQ(frame->FolderId(), GSeed.SentId);
    ASSERT_EQ(frame->Messages().size(), 5u);
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.SentId);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(5));
    // Both loaders are freed.
    EXPECT_FALSE(frame->ListLoaderRunning());
}

TEST_F(MailFrame, CacheRestoresScrollAndSelectionAtOnce)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    frame->LoadMoreMessages();
    WaitIdle(*frame);
    std::string inboxKey = frame->FolderViewCacheKey();
    TMessageListModel& model = frame->MessageList()->Model();
    model.SelectSingle(30);
    Domain::TMailMessage selected;
    ASSERT_TRUE(model.TryGetSelectedMessage(selected));
    model.SetScrollOffset(90);
    // Scrolling may ask for more rows; the view is left once they are in.
    WaitIdle(*frame);
    size_t loaded = frame->Messages().size();
    ASSERT_GE(loaded, 44u);
    float scroll = model.ScrollOffset();
    ASSERT_GT(scroll, 0.0f);

    frame->SelectFolder(GSeed.AccountId, GSeed.ArchiveId);
    EXPECT_TRUE(frame->FolderViewCached(inboxKey));
    WaitIdle(*frame);
    EXPECT_EQ(frame->TotalMessageCount(), 30);
    EXPECT_EQ(frame->FolderId(), GSeed.ArchiveId);

    // Back to the inbox: the cached window is shown before any worker answers.
    frame->SelectFolder(GSeed.AccountId, GSeed.InboxId);
    EXPECT_TRUE(frame->ListLoaderRunning());
    ASSERT_EQ(frame->Messages().size(), loaded);
    EXPECT_EQ(model.Messages().size(), loaded);
    Domain::TMailMessage restored;
    ASSERT_TRUE(model.TryGetSelectedMessage(restored));
    EXPECT_EQ(restored.Id, selected.Id);
    EXPECT_FLOAT_EQ(model.ScrollOffset(), scroll);
    EXPECT_EQ(frame->TotalMessageCount(), 1000);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(1000));
    // The fresh window replaces the cached one and keeps the chosen message (row 30).
    WaitIdle(*frame);
    EXPECT_EQ(frame->Messages()[0].Subject, "Posteingang 0");
    EXPECT_EQ(frame->FolderId(), GSeed.InboxId);
    ASSERT_TRUE(model.TryGetSelectedMessage(restored));
    EXPECT_EQ(restored.Id, selected.Id);
}

// A list scrolled down, a message chosen there, then something reloads the list: a read
// mark and the run after it, new mail above the message, or a message above it that went.
// The selection, the reading pane and the next command stay with the chosen message.
TEST_F(MailFrame, AReloadKeepsTheChosenMessageOfAScrolledListForTheNextCommand)
{
    enum TChange { tcReadMark, tcNewMailAbove, tcMessageAboveGone };
    const struct {
        const char* Name;
        TChange Change;
        int Row;
    } cases[] = {
        { "a read mark and its run", tcReadMark, 30 },
        { "thirty new messages above", tcNewMailAbove, 40 },
        { "a message above deleted", tcMessageAboveGone, 35 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Name);
        auto frame = BoundFrame();
        StartAndWaitFirstPage(*frame);
        TMessageListModel& model = frame->MessageList()->Model();
        // Scrolled down as the wheel does: the list asks for the rows it needs.
        while (frame->Messages().size() <= static_cast<size_t>(each.Row) + 4) {
            frame->LoadMoreMessages();
            WaitIdle(*frame);
        }
        model.SelectSingle(each.Row);
        model.NotifySelectionChanged(true);
        WaitIdle(*frame);
        ASSERT_GT(model.ScrollOffset(), 0.0f);
        Domain::TMailMessage chosen;
        ASSERT_TRUE(model.TryGetSelectedMessage(chosen));
        ASSERT_TRUE(model.SelectionChosen());
        ASSERT_TRUE(ProcessUntil([&] { return frame->ReadingPaneController().DisplayedPreviewId() == chosen.Id; }));

        std::vector<Core::TEntityId> added;
        std::optional<Domain::TMailMessage> deleted;
        const int before = frame->AppliedListResults();
        if (each.Change == tcReadMark) {
            frame->MarkMessageReadImmediately(chosen.Id);
            ASSERT_TRUE(ProcessUntil([&] { return frame->PendingReadStateIds().empty(); }));
        } else if (each.Change == tcNewMailAbove) {
            for (int i = 0; i < 30; ++i) {
                Domain::TMailMessage message;
                message.Id = Core::NewEntityId();
                message.AccountId = GSeed.AccountId;
                message.FolderId = GSeed.InboxId;
                message.ConversationId = Core::NewEntityId();
                message.Subject = "Neu " + std::to_string(i);
                message.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 2, 12).AddMinutes(i);
                FContext->FMailRepository->SaveMessage(message);
                added.push_back(message.Id);
            }
        } else {
            Domain::TMailMessage above;
            ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(frame->Messages()[static_cast<size_t>(each.Row) - 3].Id, above));
            FContext->FMailRepository->DeleteCachedMessage(above.Id);
            deleted = above;
        }
        // What a synchronisation run does when it ends.
        frame->RefreshAfterSynchronization(true);
        ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > before; }));
        WaitIdle(*frame);

        Domain::TMailMessage now;
        ASSERT_TRUE(model.TryGetSelectedMessage(now));
        EXPECT_EQ(now.Id, chosen.Id);
        EXPECT_TRUE(model.SelectionChosen());
        EXPECT_EQ(frame->ReadingPaneController().DisplayedPreviewId(), chosen.Id);
        // Follow up: the store flags the chosen message and no other.
        Item(frame->MessageContextMenu(), "FlagContextItem")->trigger();
        Domain::TMailMessage stored;
        ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(chosen.Id, stored));
        EXPECT_TRUE(stored.IsFlagged);
        int32_t total = 0;
        int flagged = 0;
        for (const Domain::TMailMessage& message : FContext->FMailRepository->GetMessageSummaryPage(
                 GSeed.InboxId, "", 0, 2000, total, false, Domain::mmsReceived, true))
            flagged += message.IsFlagged ? 1 : 0;
        EXPECT_EQ(flagged, 1);

        FContext->FMailRepository->SetFlagState(chosen.Id, false);
        // The suite's other cases find the inbox as it was seeded.
        for (const Core::TEntityId& id : added)
            FContext->FMailRepository->DeleteCachedMessage(id);
        if (deleted)
            FContext->FMailRepository->SaveMessage(*deleted);
        frame.reset();
    }
}

// Opening a folder selects no message and marks none read; the message the user picks
// is shown and read.
TEST_F(MailFrame, OpeningAFolderSelectsAndReadsNothingTheUserDidNotChoose)
{
    auto frame = BoundFrame();
    // Each folder's newest message is unread, whatever the suite's other tests did.
    for (const Core::TEntityId& folder : { GSeed.ArchiveId, GSeed.SentId, GSeed.InboxId }) {
        std::vector<Domain::TMailMessage> messages = FContext->FMailRepository->GetMessageSummaries(folder, "");
        ASSERT_FALSE(messages.empty());
        const auto newest = std::max_element(messages.begin(), messages.end(),
            [](const Domain::TMailMessage& A, const Domain::TMailMessage& B) { return A.ReceivedUtc < B.ReceivedUtc; });
        FContext->FMailRepository->SetReadState(newest->Id, false);
    }
    // Without a delay a shown unread message is marked read at once.
    frame->ConfigureReadBehavior(true, 0, false);
    StartAndWaitFirstPage(*frame);
    TMessageListModel& model = frame->MessageList()->Model();
    const TReadingPaneController& pane = frame->ReadingPaneController();
    for (const Core::TEntityId& folder : { GSeed.ArchiveId, GSeed.SentId, GSeed.InboxId }) {
        SCOPED_TRACE(folder);
        if (frame->FolderId() != folder)
            frame->SelectFolder(GSeed.AccountId, folder);
        WaitIdle(*frame);
        ASSERT_FALSE(frame->Messages().empty());
        EXPECT_EQ(model.SelectedIndex(), -1);
        EXPECT_FALSE(frame->HasSelectedMessage());
        EXPECT_FALSE(Core::IsEntityId(pane.PendingPreviewId()));
        EXPECT_FALSE(Core::IsEntityId(pane.DisplayedPreviewId()));
        // The first row (unread in the seed) stays unread in the list and the store.
        const Domain::TMailMessage first = frame->Messages()[0];
        EXPECT_FALSE(first.IsRead);
        Domain::TMailMessage stored;
        ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(first.Id, stored));
        EXPECT_FALSE(stored.IsRead);
    }
    // The user's choice is shown and read.
    const Domain::TMailMessage chosen = frame->Messages()[0];
    frame->MessageList()->SetSelectedIndex(0);
    EXPECT_EQ(pane.PendingPreviewId(), chosen.Id);
    ASSERT_TRUE(ProcessUntil([&] {
        Domain::TMailMessage stored;
        return FContext->FMailRepository->TryGetMessage(chosen.Id, stored) && stored.IsRead;
    }));
    WaitIdle(*frame);
}

// The reading pane shows the list's current message: back in a folder whose view was
// cached, the pane follows the restored selection, not the folder left.
TEST_F(MailFrame, TheReadingPaneFollowsTheRestoredSelection)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    TMessageListModel& model = frame->MessageList()->Model();
    const TReadingPaneController& pane = frame->ReadingPaneController();
    const auto shown = [&] { return Core::IsEntityId(pane.PendingPreviewId()) ? pane.PendingPreviewId() : pane.DisplayedPreviewId(); };
    model.SelectSingle(3);
    const Core::TEntityId inboxChoice = frame->Messages()[3].Id;
    EXPECT_EQ(shown(), inboxChoice);
    // The view is left once whole (a partial one is not cached).
    WaitIdle(*frame);

    frame->SelectFolder(GSeed.AccountId, GSeed.SentId);
    WaitIdle(*frame);
    EXPECT_FALSE(Core::IsEntityId(shown()));
    model.SelectSingle(0);
    const Core::TEntityId sentChoice = frame->Messages()[0].Id;
    ASSERT_TRUE(ProcessUntil([&] { return pane.DisplayedPreviewId() == sentChoice; }));

    frame->SelectFolder(GSeed.AccountId, GSeed.InboxId);
    Domain::TMailMessage selected;
    ASSERT_TRUE(frame->TryGetSelectedMessageSummary(selected));
    EXPECT_EQ(selected.Id, inboxChoice);
    EXPECT_EQ(shown(), inboxChoice);
    WaitIdle(*frame);
    // The fresh page keeps the choice, and the pane with it.
    ASSERT_TRUE(frame->TryGetSelectedMessageSummary(selected));
    EXPECT_EQ(selected.Id, inboxChoice);
    EXPECT_EQ(shown(), inboxChoice);
}

// A search ends when another folder opens and when Escape is pressed in the box; the
// folder is then listed whole.
TEST_F(MailFrame, OpeningAFolderOrEscapeEndsTheSearch)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    frame->SearchScopeCombo()->setCurrentIndex(2);
    const auto search = [&](const char* AText) {
        const int32_t applied = frame->AppliedListResults();
        frame->SearchEdit()->setText(QString::fromLatin1(AText));
        frame->ExecuteSearch();
        ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied && !frame->ListLoaderRunning(); }));
        WaitIdle(*frame);
    };
    // The mailbox-wide search finds the archive's messages from the inbox.
    search("Archiv");
    ASSERT_FALSE(frame->Messages().empty());
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.ArchiveId);

    frame->SelectFolder(GSeed.AccountId, GSeed.SentId);
    EXPECT_EQ(frame->SearchEdit()->text(), QString());
    WaitIdle(*frame);
    EXPECT_FALSE(frame->ListLoadScheduled());
    ASSERT_EQ(frame->Messages().size(), 5u);
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.SentId);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(5));

    search("Archiv");
    ASSERT_FALSE(frame->Messages().empty());
    EXPECT_EQ(frame->Messages()[0].FolderId, GSeed.ArchiveId);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->SearchEdit(), &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_EQ(frame->SearchEdit()->text(), QString());
    WaitIdle(*frame);
    ASSERT_EQ(frame->Messages().size(), 5u);
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.SentId);
    // With the box empty, Escape is left to the window.
    EXPECT_FALSE(frame->SearchEditKeyDown(Qt::Key_Escape, Qt::NoModifier));
}

TEST_F(MailFrame, CacheKeepsEightViewsAndNeverAPartialOne)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    std::vector<Core::TEntityId> folders;
    for (const Domain::TMailFolder& folder : frame->FolderGroups()[0])
        folders.push_back(folder.Id);
    ASSERT_GE(folders.size(), 7u);
    // A view left while its loader is still running is not kept.
    std::string inboxKey = frame->FolderViewCacheKey();
    frame->SelectFolder(GSeed.AccountId, GSeed.ArchiveId);
    frame->SelectFolder(GSeed.AccountId, GSeed.InboxId);
    EXPECT_FALSE(frame->FolderViewCached(frame->FolderViewCacheKey().replace(
        frame->FolderViewCacheKey().find(GSeed.InboxId), GSeed.InboxId.size(), GSeed.ArchiveId)));
    WaitIdle(*frame);
    EXPECT_TRUE(frame->FolderViewCached(inboxKey));
    // The sort field is part of the key: nine different views leave eight.
    size_t before = frame->FolderViewCacheCount();
    TMessageListModel& model = frame->MessageList()->Model();
    for (TVelmoraSortField field : { msfSender, msfSubject, msfSize, msfRecipient, msfCategory, msfMessageType,
             msfAttachments, msfAccount, msfPriority }) {
        model.SetSortField(field);
        frame->RequestMessageListLoad(1, true);
        WaitIdle(*frame);
    }
    EXPECT_GT(frame->FolderViewCacheCount(), before);
    EXPECT_EQ(frame->FolderViewCacheCount(), static_cast<size_t>(TVelmoraFrame::MaxCachedViews));
    // The oldest (the first inbox view) went first.
    EXPECT_FALSE(frame->FolderViewCached(inboxKey));
}

TEST_F(MailFrame, ABackgroundRequestWaitsForTheRunningLoader)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    int opens = FOpens.load();
    int dropped = frame->DroppedListResults();
    int applied = frame->AppliedListResults();
    frame->RequestMessageListLoad(1, true);
    frame->RequestMessageListLoad(1, false);
    ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied && frame->ShutdownReady(); }));
    // One loader at a time: the first result is stale and starts the recorded request.
    EXPECT_EQ(frame->DroppedListResults(), dropped + 1);
    EXPECT_EQ(frame->AppliedListResults(), applied + 1);
    EXPECT_EQ(FOpens.load(), opens + 2);
    EXPECT_EQ(frame->Messages().size(), 20u);
}

TEST_F(MailFrame, BindingAgainWaitsForTheFirstBindingsWorkers)
{
    auto frame = BoundFrame();
    frame->StartDeferredInitialRefresh();
    // Rebound at once, folders read again: nothing of the first binding reaches the view.
    frame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, DatabaseFile(), false);
    EXPECT_TRUE(frame->InitialLocalViewReady());
    ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() >= 1 && frame->ShutdownReady(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->AppliedMailboxResults(), 1);
    EXPECT_EQ(frame->AppliedListResults(), 1);
    EXPECT_EQ(frame->Messages().size(), 20u);
}

TEST_F(MailFrame, LoadErrorsKeepTheListOrReloadTheFolders)
{
    struct TCase {
        const char* Error;
        bool ReloadsFolders;
    };
    for (const TCase& test : { TCase { "dER e-mAIL-oRDNER WURDE NICHT GEFUNDEN.", true }, TCase { "disk I/O error", false } }) {
        SCOPED_TRACE(test.Error);
        auto frame = BoundFrame();
        StartAndWaitFirstPage(*frame);
        bool fail = true;
        int opens = 0;
        frame->SetRepositoryOpener([&](const std::string& AFile) -> std::shared_ptr<Application::IMailRepository> {
            ++opens;
            if (fail) {
                fail = false;
                throw std::runtime_error(test.Error);
            }
            auto context = std::make_shared<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpAutomatic, nullptr);
            return std::shared_ptr<Application::IMailRepository>(context, context->FMailRepository.get());
        });
        int applied = frame->AppliedListResults();
        frame->RequestMessageListLoad(1, true);
        ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied && frame->ShutdownReady(); }));
        if (test.ReloadsFolders) {
            // The folder pane reloads and asks for the list again.
            ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied + 1 && frame->ShutdownReady(); }));
            EXPECT_EQ(frame->AppliedMailboxResults(), 2);
            EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(1000));
        } else {
            EXPECT_EQ(frame->AppliedMailboxResults(), 1);
            EXPECT_EQ(frame->MessageCountLabel()->text(), LocalizedQText("mailFrame.loadFailed", "Laden fehlgeschlagen"));
            EXPECT_EQ(opens, 1);
        }
        EXPECT_EQ(frame->Messages().size(), 20u);
    }
}

TEST_F(MailFrame, EndJumpsToTheLastPageAndHomeBack)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    // Nothing before the first page.
    EXPECT_FALSE(frame->LoadBoundaryPage(mblFirst));
    frame->MessageList()->setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->MessageList(), &end);
    EXPECT_TRUE(frame->ListLoaderRunning());
    WaitIdle(*frame);
    EXPECT_EQ(frame->MessageWindowOffset(), 980);
    ASSERT_EQ(frame->Messages().size() + frame->MessageWindowOffset(), 1000u);
    EXPECT_EQ(frame->Messages()[0].Subject, "Posteingang 980");
    EXPECT_EQ(frame->MessageList()->Model().SelectedIndex(), 19);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(1000));
    // The window reaches the end: nothing more to append or to jump to.
    EXPECT_FALSE(frame->LoadBoundaryPage(mblLast));
    frame->LoadMoreMessages();
    EXPECT_FALSE(frame->ListLoaderRunning());

    ASSERT_TRUE(frame->LoadBoundaryPage(mblFirst));
    WaitIdle(*frame);
    EXPECT_EQ(frame->MessageWindowOffset(), 0);
    EXPECT_EQ(frame->Messages()[0].Subject, "Posteingang 0");
    EXPECT_EQ(frame->MessageList()->Model().SelectedIndex(), 0);
}

TEST_F(MailFrame, SearchCountsProgressivelyAndWidensTheScope)
{
    auto frame = BoundFrame();
    // Built with an empty scope combo: the current mailbox.
    EXPECT_EQ(frame->SearchScopeIndex(), 2);
    EXPECT_EQ(frame->SearchScopeCombo()->count(), 4);
    EXPECT_EQ(frame->SearchEdit()->placeholderText().toStdString(),
        LocalizedFormat("mailFrame.search.prompt", "\"%s\" durchsuchen",
            { LocalizedText("mailFrame.search.currentMailbox", "Aktuelles Postfach") }));
    StartAndWaitFirstPage(*frame);
    // Without a search text only the current folder counts.
    EXPECT_EQ(frame->ScopeFolderIds(), std::vector<Core::TEntityId> { GSeed.InboxId });

    std::vector<QString> labels;
    frame->OnMessageCountsChanged = [&] {
        if (static_cast<size_t>(frame->AppliedListResults()) > labels.size())
            labels.push_back(frame->MessageCountLabel()->text());
    };
    int applied = frame->AppliedListResults();
    labels.resize(applied);
    frame->SearchScopeCombo()->setCurrentIndex(0);
    frame->SearchEdit()->setText(QStringLiteral("Posteingang"));
    // Typing waits for its timer; Enter searches at once.
    EXPECT_FALSE(frame->ListLoaderRunning());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(frame->SearchEdit(), &enter);
    EXPECT_TRUE(frame->ListLoaderRunning());
    ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied && !frame->ListLoaderRunning(); }));
    frame->LoadMoreMessages();
    WaitIdle(*frame);
    ASSERT_GE(labels.size(), static_cast<size_t>(applied + 2));
    EXPECT_EQ(labels[applied], QStringLiteral("20+"));
    EXPECT_EQ(labels[applied + 1], QStringLiteral("44+"));
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.InboxId);

    // The current mailbox covers every folder of the account, all mailboxes the same here.
    frame->SearchScopeCombo()->setCurrentIndex(2);
    std::vector<Core::TEntityId> scope = frame->ScopeFolderIds();
    EXPECT_EQ(scope.size(), frame->FolderGroups()[0].size());
    EXPECT_NE(std::find(scope.begin(), scope.end(), GSeed.ArchiveId), scope.end());
    frame->SearchScopeCombo()->setCurrentIndex(3);
    EXPECT_EQ(frame->ScopeFolderIds(), scope);
    applied = frame->AppliedListResults();
    frame->SearchEdit()->setText(QStringLiteral("Archiv"));
    ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() > applied && frame->ShutdownReady(); }));
    EXPECT_EQ(frame->Messages().size(), 20u);
    EXPECT_EQ(frame->MessageCountLabel()->text(), QStringLiteral("20+"));
    frame->LoadMoreMessages();
    WaitIdle(*frame);
    ASSERT_EQ(frame->Messages().size(), 30u);
    for (const Domain::TMailMessage& message : frame->Messages())
        EXPECT_EQ(message.FolderId, GSeed.ArchiveId);
    EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(30));
}

TEST_F(MailFrame, AWindowOfMoreThan512RowsIsNotCached)
{
    auto frame = BoundFrame();
    StartAndWaitFirstPage(*frame);
    std::string inboxKey = frame->FolderViewCacheKey();
    while (frame->Messages().size() <= static_cast<size_t>(TVelmoraFrame::MaxCachedMessages)) {
        size_t before = frame->Messages().size();
        frame->LoadMoreMessages();
        WaitIdle(*frame);
        ASSERT_GT(frame->Messages().size(), before);
    }
    // Each applied page stored the view until it grew past the limit.
    EXPECT_FALSE(frame->FolderViewCached(inboxKey));
    frame->SelectFolder(GSeed.AccountId, GSeed.ArchiveId);
    EXPECT_FALSE(frame->FolderViewCached(inboxKey));
    WaitIdle(*frame);
    frame->SelectFolder(GSeed.AccountId, GSeed.InboxId);
    // Nothing to restore: the list waits for its first page.
    EXPECT_TRUE(frame->Messages().empty());
    WaitIdle(*frame);
    EXPECT_GE(frame->Messages().size(), 20u);
}

TEST_F(MailFrame, ShutdownReadyTurnsTrueOnceTheWorkersEnd)
{
    auto frame = BoundFrame();
    frame->StartDeferredInitialRefresh();
    frame->BeginShutdown();
    frame->BeginShutdown();
    ASSERT_TRUE(ProcessUntil([&] { return frame->ShutdownReady(); }));
    QCoreApplication::processEvents();
    // Results that arrive after the shutdown began change nothing.
    EXPECT_EQ(frame->AppliedMailboxResults(), 0);
    EXPECT_TRUE(frame->Messages().empty());
    frame->RequestMessageListLoad(1, true);
    EXPECT_FALSE(frame->ListLoaderRunning());
}

TEST_F(MailFrame, DefaultLayoutAndItsStoredProfile)
{
    std::string layoutFile = (fs::path(DatabaseFile()).parent_path() / "Layouts" / ".mail-workspace.json").string();
    fs::remove(layoutFile);
    std::string trace = GFolder + "/trace.log";
    fs::remove(trace);
    {
        auto frame = BoundFrame();
        int layoutChanges = 0;
        frame->OnLayoutChanged = [&] { ++layoutChanges; };
        frame->ResetDockLayout();
        EXPECT_EQ(layoutChanges, 1);
        nlohmann::ordered_json saved = nlohmann::ordered_json::parse(frame->DockManager()->SaveLayoutToString());
        // The dock manager adds its window placement; the frame does not restore it.
        saved.erase("mainWindow");
        nlohmann::ordered_json expected = nlohmann::ordered_json::parse(TVelmoraFrame::DefaultDockLayout());
        EXPECT_EQ(saved, expected) << saved.dump();
        EXPECT_TRUE(fs::exists(layoutFile));
        frame->BeginShutdown();
        frame->ResetDockLayout();
        EXPECT_EQ(layoutChanges, 1);
        WaitIdle(*frame);
    }
    std::vector<std::string> lines = TraceLines(trace);
    std::vector<std::string> expected = { "MAIL_DOCK_LAYOUT_LOAD_BEGIN", "MAIL_DOCK_LAYOUT_LOAD_DEFAULT",
        "MAIL_FRAME_DESTROY_BEGIN", "MAIL_FRAME_DESTROY_LAYOUT_SAVED", "MAIL_FRAME_DESTROY_SHUTDOWN_SIGNALED",
        "MAIL_FRAME_DESTROY_FOLDER_COUNT_READY", "MAIL_FRAME_DESTROY_FOLDER_LOAD_READY",
        "MAIL_FRAME_DESTROY_AVATARS_READY", "MAIL_FRAME_DESTROY_READ_STATE_READY", "MAIL_FRAME_DESTROY_IMAGES_READY",
        "MAIL_FRAME_DESTROY_RENDER_READY", "MAIL_FRAME_DESTROY_DOCK_BEGIN", "MAIL_FRAME_DESTROY_DOCK_READY",
        "MAIL_FRAME_DESTROY_INHERITED_BEGIN", "MAIL_FRAME_DESTROY_COMPLETE" };
    EXPECT_EQ(lines, expected);
    // The next frame finds the stored layout.
    fs::remove(trace);
    {
        auto frame = BoundFrame();
        EXPECT_EQ(TraceLines(trace), (std::vector<std::string> { "MAIL_DOCK_LAYOUT_LOAD_BEGIN", "MAIL_DOCK_LAYOUT_LOAD_RESTORED" }));
        nlohmann::ordered_json saved = nlohmann::ordered_json::parse(frame->DockManager()->SaveLayoutToString());
        saved.erase("mainWindow");
        EXPECT_EQ(saved, nlohmann::ordered_json::parse(TVelmoraFrame::DefaultDockLayout()));
    }
}

TEST_F(MailFrame, TheMainWindowShowsTheInboxThroughItsFrame)
{
    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        std::chrono::steady_clock::time_point now(50s);
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [](int) {};
        form.FormCreate();
        auto* frame = form.MailFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(form.ModuleFrame(vmmMail), frame);
        EXPECT_EQ(frame->objectName(), QStringLiteral("MailFrame"));
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return frame->AppliedListResults() >= 1 && !frame->ListLoaderRunning(); }));
        EXPECT_EQ(frame->FolderId(), GSeed.InboxId);
        EXPECT_EQ(frame->Messages().size(), 20u);
        EXPECT_EQ(frame->MessageCountLabel()->text(), FrameItemCount(1000));

        form.close();
        ASSERT_TRUE(form.FShuttingDown);
        ASSERT_TRUE(ProcessUntil([&] { return frame->ShutdownReady(); }));
        now += 700ms;
        // The queue workers end on their own threads: the shutdown timer ticks until every
        // stage is through (the fake clock stays below every stage's limit).
        EXPECT_TRUE(ProcessUntil([&] {
            form.ShutdownTimerTimer();
            return form.FShutdownReadyToClose;
        }));
    }
    DestroyApplicationDialogs();
    // The window took the profile's language; later tests start from the designed texts.
    FinalizeLocalization();
}

}
