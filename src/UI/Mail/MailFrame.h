#pragma once

// The mail module frame (module Velmora.UI.MailFrame): the folder pane with the folder
// tree, the message pane with its count line and the message list, and the reading pane,
// arranged by a dock manager whose layout lives beside the profile database.
//
// The frame is bound to the repositories of the main window's context and the path of
// the profile database. Everything that reads the store runs on worker jobs that open a
// repository of their own on that path: the first load of accounts and folders, and the
// message list, which holds a window of summaries that grows page by page (20 rows,
// then 24 more each time the list asks). A result is applied on the main thread only
// when no newer request has been made since. The view the user leaves goes into a small
// cache (8 views of at most 512 messages), so switching back shows it at once, scrolled
// and selected where it was, while a fresh load runs behind it.

#include "Application/Contracts.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "UI/Mail/FolderCommandKinds.h"
#include "UI/Mail/SenderAvatars.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/FolderTreeModel.h"
#include "UI/Views/MessageListModel.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;

namespace velDockManager {
class TvelDockManager;
}

namespace HtmlViewer {
class THtmlViewer;
}

namespace Velmora::UI {

struct TMailLinkServices;
class TVelmoraFolderTree;
class TVelmoraMessageList;
class TVelModuleNavigationFrame;
class TVelmoraReadingPane;
class TReadingPaneController;

enum TVelmoraBoundaryLoad : uint8_t { mblNone, mblFirst, mblLast };


// Message commands of the list's context menu; the ordinal is the menu entry's tag.
enum TVelmoraMessageCommand : uint8_t {
    mmcmdCopy,
    mmcmdQuickPrint,
    mmcmdCategorize,
    mmcmdRelated,
    mmcmdQuickSteps,
    mmcmdQuickActions,
    mmcmdRules,
    mmcmdMove,
    mmcmdIgnore,
    mmcmdJunk,
    mmcmdSendToOneNote,
    mmcmdVotingInformation
};

// Writes one read mark on a worker: profile database file and message id. Raises on
// failure.
using TReadStateWriter = std::function<void(const std::string&, const Core::TEntityId&)>;

// One cached list view.
struct TVelmoraFolderViewCache {
    std::vector<Domain::TMailMessage> Messages;
    std::vector<std::string> CategoryTexts;
    Core::TEntityId SelectedMessageId;
    int32_t MessageWindowOffset = 0;
    int32_t TotalMessageCount = 0;
    float ScrollOffset = 0;
    uint64_t LastUsed = 0;
};

// Opens a mail repository of its own on a profile database file, for one worker job.
using TMailRepositoryOpener = std::function<std::shared_ptr<Application::IMailRepository>(const std::string&)>;

class TVelmoraFrame : public QWidget {
public:
    static constexpr int32_t FirstPageSize = 20;
    static constexpr int32_t NextPageSize = 24;
    static constexpr int32_t MaxCachedViews = 8;
    static constexpr int32_t MaxCachedMessages = 512;

    explicit TVelmoraFrame(QWidget* AParent = nullptr);
    ~TVelmoraFrame() override;

    // The built-in three-column dock layout.
    static const char* DefaultDockLayout();

    void Bind(std::shared_ptr<Application::IMailRepository> ARepository,
        std::shared_ptr<Application::ICategoryRepository> ACategoryRepository, const std::string& ADatabaseFile,
        bool ADeferInitialRefresh);
    void StartDeferredInitialRefresh();
    void SetInitialFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool AUnifiedInbox);
    bool InitialLocalViewReady() const { return !FInitialAccountRefreshPending && !FInitialAccountRefreshActive; }
    void BeginShutdown();
    bool ShutdownReady() const;
    void SaveDockLayout();
    void ResetDockLayout();
    // The theme's colours (32-bit ARGB) for the folder pane, its tree and the message pane.
    void ApplyFolderPalette(uint32_t ASurfaceColor, uint32_t ATextColor, uint32_t AMutedTextColor, uint32_t ALineColor,
        uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor);

    // List loading.
    void RequestMessageListLoad(int32_t ADelayMs, bool AForeground);
    void ScheduleMessageListReload() { RequestMessageListLoad(25, false); }
    // Appends the next page when the list scrolls near its end.
    void LoadMoreMessages();
    // Home and End in the list: jumps to the first or the last page of the whole result
    // when that page is not loaded; false when there is nothing to jump to.
    bool LoadBoundaryPage(TVelmoraBoundaryLoad ABoundary);
    // The search scope: 0 current folder, 1 with its subfolders, 2 current mailbox, 3 all
    // mailboxes; the combo's index, or 2 when it has none.
    int32_t SearchScopeIndex() const;
    void FillSearchScopeItems();
    void UpdateSearchPrompt();
    std::vector<Core::TEntityId> ScopeFolderIds() const;
    std::string FolderViewCacheKey() const;
    void StoreFolderViewCache();
    bool TryRestoreFolderViewCache();
    void ClearFolderViewCache();

    // Selects a folder as the folder tree does (stores the view left, restores a cached
    // one, asks for a fresh load).
    void SelectFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId);

    const Core::TEntityId& AccountId() const { return FAccountId; }
    const Core::TEntityId& FolderId() const { return FFolderId; }
    bool UnifiedInboxSelected() const { return FUnifiedInboxSelected; }
    // The loaded window: the message list's records, which the frame reads and edits through
    // the list rather than keeping a copy of its own.
    const std::vector<Domain::TMailMessage>& Messages() const;
    int32_t TotalMessageCount() const { return FTotalMessageCount; }
    int32_t MessageWindowOffset() const { return FMessageWindowOffset; }
    const TVelmoraFolderGroups& FolderGroups() const { return FFolderGroups; }
    bool ListLoaderRunning() const { return FFolderLoadThread != nullptr; }
    // A background load waits for its delay.
    bool ListLoadScheduled() const;
    size_t FolderViewCacheCount() const { return FFolderViewCache.size(); }
    bool FolderViewCached(const std::string& AKey) const { return FFolderViewCache.count(AKey) != 0; }

    TVelmoraFolderTree* FolderTree() const { return FFolderTree; }
    TVelmoraMessageList* MessageList() const { return FMessageList; }
    QLabel* MessageCountLabel() const { return FMessageCountLabel; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QComboBox* SearchScopeCombo() const { return FSearchScopeCombo; }
    velDockManager::TvelDockManager* DockManager() const { return FDockManager; }

    // Work counters for tests and diagnostics: results applied and results dropped as stale.
    int32_t AppliedListResults() const { return FAppliedListResults; }
    int32_t DroppedListResults() const { return FDroppedListResults; }
    int32_t AppliedMailboxResults() const { return FAppliedMailboxResults; }

    // Replaces how workers open their repository (the default opens a context).
    void SetRepositoryOpener(TMailRepositoryOpener AOpener) { FOpener = std::move(AOpener); }
    // Replaces how the read-state worker writes a mark (the default opens an interactive
    // context and stores the message as read).
    void SetReadStateWriter(TReadStateWriter AWriter) { FReadStateWriter = std::move(AWriter); }

    // ---- Folder pane and folder commands (MailFrame_folders.cpp)
    // Reads accounts, navigation folders and favourites through the main repository and
    // applies them, keeping or repairing the selection.
    void ReloadMailboxData();
    void ApplyMailboxData(std::vector<Domain::TMailAccount> AAccounts, TVelmoraFolderGroups AGroups,
        std::vector<Core::TEntityId> AFavorites);
    // Takes the folder tree's selection as the current folder.
    void ApplyFolderSelection(bool AReload);
    bool TryGetFirstInbox(Core::TEntityId& AAccountId, Core::TEntityId& AFolderId) const;
    bool IsInboxFolder(const Core::TEntityId& AFolderId) const;
    bool DisplaysFolder(const Core::TEntityId& AFolderId) const;
    std::string CurrentFolderDisplayName() const;
    bool GetMessageCounts(int32_t& ATotalCount, int32_t& AUnreadCount) const;
    void ToggleSelectedFolderFavorite();
    QMenu* FolderContextMenu() const { return FFolderContextMenu; }
    // The folder context menu is shown for the tree's selected row.
    void FolderContextMenuPopup();

    // ---- Message list events, commands and search (MailFrame_commands.cpp)
    bool RemoveMessageFromView(const Core::TEntityId& AMessageId);
    int32_t RemoveMessagesFromView(const std::vector<Core::TEntityId>& AMessageIds);
    void ApplyOptimisticFolderClear(
        const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId, bool ARemoveDescendants);
    void CompleteOptimisticFolderClear(const Core::TEntityId& ASourceFolderId);
    bool FolderOptimisticallyCleared(const Core::TEntityId& AFolderId) const;
    void ExecuteSearch();
    void MessageListOpenMessage();
    bool HasSelectedMessage() const;
    std::vector<Domain::TMailMessage> GetSelectedMessageSummaries() const;
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) const;
    bool TryGetSelectedMessageSummary(Domain::TMailMessage& AMessage) const;
    bool TryGetSelectedFolder(Domain::TMailFolder& AFolder) const;
    bool TryGetFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder) const;
    // A folder of the tree's accounts by its id (what the frame holds; no store read).
    bool TryGetFolderById(const Core::TEntityId& AFolderId, Domain::TMailFolder& AFolder) const;
    QMenu* MessageContextMenu() const { return FMessageContextMenu; }
    // Enables and labels the message menu for the selected row; false without one.
    bool MessageContextMenuPopup();
    void MessageListFlagClick(int32_t AIndex);
    void MessageListDeleteClick(int32_t AIndex);
    void MessageListViewChanged();
    void MarkReadContextItemClick();
    void ArchiveContextItemClick();
    void AllFilterButtonClick();
    void UnreadFilterButtonClick();
    void SortButtonClick();
    // Enter in the search box (without Alt) searches at once; true when the key was used.
    bool SearchEditKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
    QLabel* SortCaptionLabel() const { return FSortCaptionLabel; }
    QLabel* EmptyMessageLabel() const { return FEmptyMessageLabel; }
    QLabel* FolderTitleLabel() const { return FFolderTitleLabel; }

    // ---- Sender avatars (MailFrame_avatars.cpp)
    static constexpr int64_t AvatarIndexLifetimeMs = 300000;
    // Reads the contact photo index on a worker (the default opens a context).
    using TContactAvatarReader = std::function<std::vector<Domain::TContactAvatar>(const std::string&)>;
    void SetContactAvatarReader(TContactAvatarReader AReader) { FContactAvatarReader = std::move(AReader); }
    // Milliseconds of a steady clock (the photo index's age is measured with it).
    void SetTickClock(std::function<int64_t()> AClock) { FTickClock = std::move(AClock); }
    void QueueSenderAvatarLoad();
    bool AvatarLoaderRunning() const { return !FAvatarLoadThreads.empty(); }
    int32_t AppliedAvatarResults() const { return FAppliedAvatarResults; }
    int32_t AvatarIndexLoads() const { return FAvatarIndexLoads; }

    // ---- Reading pane (ReadingPane.h, ReadingPaneController.h)
    TVelmoraReadingPane* ReadingPaneView() const { return FReadingPaneView; }
    // Whether a clicked link is confirmed in the link-safety dialog first.
    void ConfigureLinkSecurity(bool AConfirmLinks);
    // The fonts of the folder pane, the message list, its preview lines and the reading
    // pane's header (sizes clamped to 8..32 by the controls).
    void ConfigureTypography(const std::string& AFolderFamily, float AFolderSize, const std::string& AListFamily, float AListSize,
        const std::string& APreviewFamily, float APreviewSize, const std::string& AReadingFamily, float AReadingSize);
    bool ConfirmMailLinks() const { return FConfirmMailLinks; }
    // A link clicked in the reading pane (OpenMailLink with the displayed message).
    bool HtmlViewerLinkClick(HtmlViewer::THtmlViewer* AViewer, const std::string& AHref);
    // "Einstellungen für den automatischen Download ändern...": the settings dialog on the
    // frame's store file; after OK the displayed message is shown again when its images
    // may now load. True after OK.
    bool RemoteImageSettingsClick();
    std::function<bool(const std::string& ADatabaseFile)> RemoteImageSettingsRunner;
    // "Ansicht im Browser": the displayed message in the desktop's browser, its remote
    // images only when the reading pane would load them; an error goes to a message box.
    // False when nothing was opened.
    bool ViewInBrowserClick();
    // Tests take the file's opening and the error message.
    std::function<void(const std::string& AMessageId, const std::string& AHtml, const std::vector<std::string>& AImageUrls)>
        BrowserViewOpener;
    std::function<void(const std::string& AText)> BrowserViewError;
    // The link handler's services (tests answer the dialog and record the launcher).
    std::function<TMailLinkServices()> LinkServices;
    TReadingPaneController& ReadingPaneController() const { return *FReadingPaneController; }
    // The reading pane's images menu, hovered links and attachment commands
    // (MailFrame_reading.cpp).
    void RemoteImagesMenuPopup();
    void AttachmentContextMenuPopup();
    bool TryGetSelectedAttachmentFile(Domain::TMailAttachment& AAttachment) const;
    void AttachmentStripOpenAttachment();
    void SaveSelectedAttachmentAs();
    void SaveAllAttachments();
    // Tests answer the save and folder dialogs and take the desktop's opening.
    std::function<bool(const std::string& AProposedName, std::string& ATarget)> AttachmentSaveTargetChooser;
    std::function<bool(std::string& AFolder)> AttachmentFolderChooser;
    std::function<void(const std::string& AFile, Infrastructure::TFileExecutionPolicy APolicy)> AttachmentOpener;

    // ---- Read state (MailFrame_refresh.cpp)
    static constexpr int32_t MaxReadStateWriteAttempts = 10;
    void ApplyMessageReadState(const Core::TEntityId& AMessageId, bool AIsRead);
    void TakeBackReadMark(const Core::TEntityId& AMessageId);
    void MarkMessageReadImmediately(const Core::TEntityId& AMessageId);
    // A whole folder was marked read through the services: its unread count shows 0 at
    // once (the loaded rows wait for the refresh that follows).
    void ApplyFolderAllRead(const Core::TEntityId& AFolderId);
    // The retry after a failed write (750 ms later).
    void ReadStateRetryTimerTimer();
    QTimer* ReadStateRetryTimer() const { return FReadStateRetryTimer; }
    const std::vector<Core::TEntityId>& PendingReadStateIds() const { return FPendingReadStateIds; }
    bool ReadStateWriterRunning() const { return FReadStateWriteThread != nullptr; }
    int32_t ReadStateGeneration() const { return FReadStateGeneration; }

    // ---- Refresh, folder counts and localisation (MailFrame_refresh.cpp)
    void Refresh();
    void RefreshMessageList();
    void RefreshFolderCounts();
    void RefreshAfterSynchronization(bool ASignalWhenApplied);
    void StartPendingFolderCountRefresh();
    void RefreshLocalization();
    bool FolderCountRunning() const { return FFolderCountThread != nullptr; }
    bool FolderCountRefreshPending() const { return FFolderCountRefreshPending; }
    int32_t AppliedFolderCountResults() const { return FAppliedFolderCountResults; }
    int32_t DiscardedFolderCountResults() const { return FDiscardedFolderCountResults; }

    // The module switcher at the bottom of the folder pane, or on the auto-hide strip that
    // holds the folder pane's tab; its choice goes to the host through OnModuleSelected.
    TVelModuleNavigationFrame* ModuleNavigation() const { return FModuleNavigation; }

    // ---- Layout state and view settings (MailFrame_layout.cpp)
    void SetReadingPanePosition(TVelmoraReadingPanePosition APosition);
    void SetReadingPaneVisible(bool AVisible) { SetReadingPanePosition(AVisible ? mrpRight : mrpOff); }
    // The folder pane is always shown in its normal form, whatever mode is asked for.
    void SetFolderPaneMode(TVelmoraFolderPaneMode AMode);
    void SetFolderPaneVisible(bool AVisible) { SetFolderPaneMode(AVisible ? mfpmNormal : mfpmOff); }
    // The panes' extents as they stand (folder pane width, message pane width or height on
    // the side the reading pane is).
    void CaptureLayoutState();
    // The stored extents (below 0: not measured), the folder tree's expanded keys when
    // they were stored, and the default proportions unless a saved dock layout was loaded.
    void RestoreLayoutState(int32_t AFolderPaneWidth, int32_t ARightMessagePaneWidth, int32_t ABottomMessagePaneHeight,
        bool AFolderTreeStateStored, const std::string& AFolderTreeExpandedKeys);
    void RestoreReadingPaneExtent(int32_t ARightMessagePaneWidth, int32_t ABottomMessagePaneHeight);
    void ReapplyStoredReadingPaneExtent();
    void RestoreFolderPaneWidth(float AWidth);
    TVelmoraReadingPanePosition ReadingPanePosition() const { return FReadingPanePosition; }
    TVelmoraFolderPaneMode FolderPaneMode() const { return FFolderPaneMode; }
    float FolderPaneWidth() const { return FFolderPaneWidth; }
    float RightMessagePaneWidth() const { return FRightMessagePaneWidth; }
    float BottomMessagePaneHeight() const { return FBottomMessagePaneHeight; }
    bool LayoutInitialized() const { return FLayoutInitialized; }
    // View settings, forwarded to the message list.
    void SetMessagePreviewLines(int32_t ALines);
    void SetMessageView(TVelmoraMessageViewMode AMode);
    void SetCompactView(bool AEnabled) { SetMessageView(AEnabled ? mvmCompact : mvmSingle); }
    void SetSortField(TVelmoraSortField AField);
    void SetSortDescending(bool ADescending);
    void SetGroupMessages(bool AGrouped);
    void SetShowConversations(bool AShown);
    void SetTightSpacing(bool ATight);
    // One column on or off (the subject column stays), or the visible set.
    void ToggleMessageColumn(TVelmoraMessageColumn AColumn);
    void SetMessageColumns(TVelmoraMessageColumns AColumns);
    void ExpandAllMessageGroups();
    void CollapseAllMessageGroups();
    void ExpandAllConversations();
    void CollapseAllConversations();
    // Compact view, three preview lines, newest received first, grouped, no
    // conversations, tight spacing, all six columns, every group expanded.
    void ResetMessageView();
    TVelmoraSortField CurrentSortField() const;
    bool SortIsDescending() const;
    bool MessagesAreGrouped() const;
    bool ConversationsAreShown() const;
    bool UsesTightSpacing() const;
    TVelmoraMessageColumns MessageColumns() const;
    // Read rules: mark the displayed message read in the pane after ADelayMs (0..30000; 0
    // at once) and on a change of selection.
    void ConfigureReadBehavior(bool AMarkReadInReadingPane, int32_t ADelayMs, bool AMarkReadOnSelectionChange);
    int32_t MarkReadDelayMs() const { return FMarkReadDelayMs; }
    // The folder tree's expanded nodes as one text (what RestoreLayoutState takes back); an
    // expansion change raises OnLayoutChanged.
    std::string FolderTreeExpandedKeys() const;
    void FolderTreeExpansionChanged();
    void PlaceModuleNavigation();
    void DockModuleNavigationInFolderPane();
    std::function<void(QObject*, TVelmoraModule)> OnModuleSelected;

    std::function<void()> OnFolderChanged;
    // The folder title has changed: another folder is shown (also one the program chose), or
    // the language changed its name.
    std::function<void()> OnFolderTitleChanged;
    std::function<void()> OnLayoutChanged;
    std::function<void()> OnMessageCountsChanged;
    std::function<void(const QString&)> OnStatusText;
    std::function<void(TVelmoraFolderCommand)> OnFolderCommand;
    // Whether OnFolderCommand carries out the command; the folder menu disables the others.
    std::function<bool(TVelmoraFolderCommand)> FolderCommandAvailable;
    std::function<void(const std::vector<Domain::TMailMessage>&, const Domain::TMailFolder&)> OnMessagesMoveRequest;
    std::function<void(const Domain::TMailMessage&)> OnSelectionChanged;
    std::function<void(const Domain::TMailMessage&)> OnOpenMessage;
    std::function<void()> OnDeleteRequest;
    std::function<void()> OnReplyRequest;
    std::function<void()> OnReplyAllRequest;
    std::function<void()> OnForwardRequest;
    std::function<void(TVelmoraMessageCommand)> OnMessageCommand;
    // Whether OnMessageCommand carries out the command; the menu disables the others.
    std::function<bool(TVelmoraMessageCommand)> MessageCommandAvailable;
    std::function<void()> OnMailOperationQueued;
    // A possibly sent message was queued again by the user: the outbox has work.
    std::function<void()> OnOutboxRequeued;
    std::function<void()> OnSynchronizationRefreshApplied;

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    // Docks the reading pane at the share AFraction of the list's group; with a measured
    // message pane extent, corrected once towards it.
    void DockReadingPane(TVelmoraReadingPanePosition APosition, double AFraction, float AMessagePaneExtent);
    struct TListRequest {
        std::string DatabaseFile;
        Core::TEntityId FolderId;
        std::vector<Core::TEntityId> FolderIds;
        int32_t Generation = 0;
        std::string SearchText;
        Core::TEntityId SelectionId;
        bool Append = false;
        bool UnreadOnly = false;
        Domain::TMailMessageSortField SortField {};
        TVelmoraSortField ListSortField = msfReceived;
        bool SortDescending = true;
        int32_t Offset = 0;
        int32_t PageSize = FirstPageSize;
        bool ProgressiveCount = false;
        TVelmoraBoundaryLoad Boundary = mblNone;
        int32_t KnownTotal = -1;
        // Asked while the list showed this folder with no message selected (the selected
        // one left under the unread filter): the result selects none either.
        bool KeepEmptySelection = false;
    };
    struct TListResult {
        std::vector<Domain::TMailMessage> Messages;
        std::vector<std::string> CategoryTexts;
        // The list's digest of each record with its category text, made on the loading
        // thread, so that the list compares the page without reading it again.
        std::vector<uint64_t> Digests;
        int32_t Total = 0;
        std::string Error;
        int32_t Offset = 0;
    };

    struct TFolderCountResult {
        std::vector<Domain::TMailAccount> Accounts;
        TVelmoraFolderGroups FolderGroups;
        std::vector<Core::TEntityId> Favorites;
        int32_t ReadStateGeneration = 0;
        bool Initial = false;
        std::string Error;
    };

    void ApplySenderAvatarResults(TVelWorkerJob* AJob, int32_t AGeneration, const Core::TEntityId& AFolderId,
        std::vector<Domain::TContactAvatar>& AIndex, bool AIndexRefreshed, const std::vector<TVelmoraSenderAvatarResult>& AResults);
    int64_t Tick() const;
    void ConfigureDockPanels();
    void LoadDockLayout();
    void BuildFolderContextMenu();
    void BuildMessageContextMenu();
    void AnswerPossiblySent(bool ASendAgain);
    void FolderCommandItemClick(TVelmoraFolderCommand ACommand);
    void FavoriteFolderItemClick();
    void SortSubfoldersItemClick();
    void MoveFolderItemClick(int32_t ADirection);
    std::vector<Domain::TMailFolder> OrderedAccountFolders(const Core::TEntityId& AAccountId) const;
    void ApplyFolderCountRefreshResult(TVelWorkerJob* AJob, TFolderCountResult& AResult);
    void FolderTreeChanged();
    void MessageListSelectionChanged();
    void UpdateMessageCommandTexts(const Domain::TMailMessage& AMessage);
    void UpdateFilterButtons();
    void SetUnreadFilter(bool AUnreadOnly);
    void SearchTextChanged();
    void ShowClearedFolder();
    void ShowEmptyReadingPane();
    // The reading pane follows the list: its selected message, or nothing without one.
    void ShowSelectedMessageInReadingPane();
    void QueueReadStateWrite(const Core::TEntityId& AMessageId);
    void StartPendingReadStateWrite();
    void ApplyReadStateWriteResult(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, const std::string& AError);
    int32_t ApplyPendingReadStates(std::vector<Domain::TMailMessage>& AMessages, std::vector<std::string>& ATexts) const;
    void SetMailboxDataOnTree(const std::vector<Core::TEntityId>& AFavorites);
    void UpdateCountLabelTotal();
    std::string SearchText() const;
    void StartPendingMessageListLoad();
    void ApplyMessageListLoadResult(TVelWorkerJob* AJob, const TListRequest& ARequest, TListResult& AResult);
    void UpdateCountLabel();
    void SetMessageListLoading(bool ALoading);
    void SelectRowAfterLoad(const TListRequest& ARequest);
    // On the loading thread: a page without the message the user chose, which is still in
    // the folders shown, grows until it holds it.
    static void ExtendToChosenMessage(Application::IMailRepository& ARepository, const TListRequest& ARequest,
        std::vector<Domain::TMailMessage>& AMessages, int32_t& AOffset, int32_t ATotal);
    void StopJobs(std::vector<std::unique_ptr<TVelWorkerJob>>& AJobs);
    void ReleaseJob(std::vector<std::unique_ptr<TVelWorkerJob>>& AJobs, TVelWorkerJob* AJob);
    std::shared_ptr<Application::IMailRepository> OpenWorkerRepository(const std::string& AFile) const;
    void BindReadingPaneActions();
    void ShowFrameStatus(const std::string& AText);

    // Controls.
    TVelmoraReadingPane* FReadingPaneView = nullptr;
    bool FConfirmMailLinks = true;
    std::unique_ptr<TReadingPaneController> FReadingPaneController;
    QWidget* FFolderPane = nullptr;
    QWidget* FMessagePane = nullptr;
    QWidget* FReadingPane = nullptr;
    TVelmoraFolderTree* FFolderTree = nullptr;
    TVelModuleNavigationFrame* FModuleNavigation = nullptr;
    TVelmoraMessageList* FMessageList = nullptr;
    QScrollBar* FMessageScrollBar = nullptr;
    QLabel* FFolderTitleLabel = nullptr;
    QLabel* FMessageCountLabel = nullptr;
    // The folder whose messages the list holds (the last whole page applied).
    Core::TEntityId FListFolderId;
    // The search text of that page.
    std::string FListSearchText;
    QLineEdit* FSearchEdit = nullptr;
    QComboBox* FSearchScopeCombo = nullptr;
    QLabel* FEmptyMessageLabel = nullptr;
    QLabel* FLoadingIndicator = nullptr;
    QLabel* FSortCaptionLabel = nullptr;
    QToolButton* FAllFilterButton = nullptr;
    QToolButton* FUnreadFilterButton = nullptr;
    QToolButton* FSortButton = nullptr;
    QMenu* FFolderContextMenu = nullptr;
    QMenu* FMessageContextMenu = nullptr;
    QTimer* FReadStateRetryTimer = nullptr;
    uint32_t FMenuGlyphColor = 0xFF202020;
    velDockManager::TvelDockManager* FDockManager = nullptr;
    QTimer* FFolderLoadTimer = nullptr;
    QTimer* FLoadingAnimationTimer = nullptr;

    // Binding.
    std::shared_ptr<Application::IMailRepository> FRepository;
    std::shared_ptr<Application::ICategoryRepository> FCategoryRepository;
    std::string FDatabaseFile;
    TMailRepositoryOpener FOpener;

    // Mailbox data.
    std::vector<Domain::TMailAccount> FAccounts;
    TVelmoraFolderGroups FFolderGroups;
    Core::TEntityId FAccountId;
    Core::TEntityId FFolderId;
    bool FUnifiedInboxSelected = false;

    // The loaded window (its records are the message list's).
    int32_t FMessageWindowOffset = 0;
    int32_t FTotalMessageCount = 0;

    // Loader and pending request.
    TVelWorkerJob* FFolderLoadThread = nullptr;
    std::vector<std::unique_ptr<TVelWorkerJob>> FFolderLoadThreads;
    int32_t FFolderLoadGeneration = 0;
    Core::TEntityId FPendingFolderId;
    TListRequest FPending;
    bool FPendingFolderForeground = false;
    std::map<std::string, std::unique_ptr<TVelmoraFolderViewCache>> FFolderViewCache;
    uint64_t FFolderViewCacheSerial = 0;

    // List commands.
    Core::TEntityId FLastSelectedId;
    bool FMarkReadOnSelectionChange = false;
    std::map<std::string, bool> FOptimisticallyClearedFolderIds;
    TVelmoraSortField FActiveSortField = msfReceived;
    bool FActiveSortDescending = true;
    bool FSynchronizationRefreshRequested = false;
    int32_t FSynchronizationRefreshGeneration = 0;

    // The contact photo index, its loaders and their generation.
    std::vector<Domain::TContactAvatar> FAvatarIndex;
    int64_t FAvatarIndexLoadedAtTick = 0;
    int32_t FAvatarLoadGeneration = 0;
    std::vector<std::unique_ptr<TVelWorkerJob>> FAvatarLoadThreads;
    TContactAvatarReader FContactAvatarReader;
    std::function<int64_t()> FTickClock;
    int32_t FAppliedAvatarResults = 0;
    int32_t FAvatarIndexLoads = 0;

    // Read marks not yet written, oldest first, and their one writer.
    std::vector<Core::TEntityId> FPendingReadStateIds;
    // The message whose read mark the worker writes, and those the user marked unread
    // while it did (TakeBackReadMark).
    Core::TEntityId FReadStateWriteId;
    std::vector<Core::TEntityId> FReadMarksTakenBack;
    std::unique_ptr<TVelWorkerJob> FReadStateWriteThread;
    int32_t FReadStateGeneration = 0;
    Core::TEntityId FReadStateFailedId;
    int32_t FReadStateFailures = 0;
    TReadStateWriter FReadStateWriter;

    // The folder-count worker; it also does the first load of accounts and folders.
    std::unique_ptr<TVelWorkerJob> FFolderCountThread;
    bool FRefreshMessageListAfterFolderCounts = false;
    int32_t FAppliedFolderCountResults = 0;
    int32_t FDiscardedFolderCountResults = 0;
    bool FFolderCountRefreshPending = false;
    bool FInitialAccountRefreshPending = false;
    bool FInitialAccountRefreshActive = false;

    bool FConfiguringDock = false;
    bool FDockLayoutRestored = false;
    bool FRestoreDockLayoutPending = false;
    TVelmoraReadingPanePosition FReadingPanePosition = mrpRight;
    TVelmoraFolderPaneMode FFolderPaneMode = mfpmNormal;
    float FRightMessagePaneWidth = 0;
    float FBottomMessagePaneHeight = 0;
    float FFolderPaneWidth = 0;
    bool FLayoutInitialized = false;
    TVelmoraMessageViewMode FMessageViewMode = mvmCompact;
    bool FMarkReadInReadingPane = true;
    int32_t FMarkReadDelayMs = 2000;
    bool FDestroying = false;
    bool FApplyingFolderSelection = false;
    bool FFillingScopeItems = false;
    uint32_t FFilterAccentColor = 0xFF0078D4;
    uint32_t FFilterTextColor = 0xFF202020;

    int32_t FAppliedListResults = 0;
    int32_t FDroppedListResults = 0;
    int32_t FAppliedMailboxResults = 0;
};

// Appends a plain marker line to the start-up trace file, when one is named.
void AppendMailFrameTrace(const std::string& AText);

}
