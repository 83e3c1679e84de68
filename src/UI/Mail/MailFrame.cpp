/*
 * Builds the mail workspace of three docked panes (folders, message list, reading pane) and runs
 * the background loads that fill the list. A list load starts as an FPending request, goes through
 * StartPendingMessageListLoad to a worker job with a repository of its own, and comes back in
 * ApplyMessageListLoadResult. FFolderLoadGeneration ties the steps together: a result is applied
 * only if its number is still the current one. Bind must supply the database file before a load
 * can start, and BeginShutdown, ShutdownReady and the destructor end the jobs in that order.
 */
#include "UI/Mail/MailFrame.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "UI/Mail/MailLinkHandler.h"
#include "UI/Mail/RemoteImageActions.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/RemoteImageSettingsDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/StartupTrace.h"

#include "Core/Ids.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/AutoHide.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"

#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

namespace fs = std::filesystem;

namespace Velmora::UI {

namespace {

// This text doubles as a signal: ApplyMessageListLoadResult compares a failed load's message with
// it, ignoring ASCII case, and reloads the mailbox data on a match. Changing the wording here
// alone would turn that reload into the general load failure message.
constexpr const char* KFolderNotFound = "Der E-Mail-Ordner wurde nicht gefunden.";

std::string Trimmed(std::string_view AText) { return Core::TrimCopy(AText); }

// The label belongs to AParent, which deletes it, so callers keep plain pointers. AName must be
// Latin-1, as it becomes the Qt object name.
QLabel* MakeLabel(QWidget* AParent, const char* AName, const QString& AText)
{
    auto* label = new QLabel(AText, AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

}

// Reads the environment variable on each call and writes nothing when it is unset or blank, so the
// trace calls spread over the frame need no check of their own. Each call appends one line ending
// in CR LF.
void AppendMailFrameTrace(const std::string& AText)
{
    const char* name = std::getenv("VELMORA_STARTUP_TRACE_FILE");
    if (name == nullptr)
        return;
    std::string file = Trimmed(name);
    if (file.empty())
        return;
    Core::AppendToRegularFile(file, AText + "\r\n");
}

const char* TVelmoraFrame::DefaultDockLayout()
{
    return R"({"format":"velDockManager.Layout","version":3,"activeGroup":"g1","main":{"id":"main","root":)"
           R"({"type":"split","orientation":"horizontal","size":1.0,"children":[)"
           R"({"type":"tabs","id":"g29","size":0.184464,"active":"mail-folders","panels":["mail-folders"]},)"
           R"({"type":"tabs","id":"g1","size":0.471369,"active":"mail-list","panels":["mail-list"]},)"
           R"({"type":"tabs","id":"g35","size":0.344167,"active":"mail-preview","panels":["mail-preview"]}]}},)"
           R"("floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})";
}

// Builds the panes first, then the reading pane controller, the timers and the dock manager, and
// connects the tree and list events last. The panes must exist before ConfigureDockPanels hands
// them over as panel contents, and the context menus before the handlers that pop them up. Nothing
// is loaded here: without a database file the load methods return early, and Bind supplies it.
TVelmoraFrame::TVelmoraFrame(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("MailFrame"));
    SetDesignClassName(this, "TVelmoraFrame");
    MarkAsFrame(this);
    auto* root = new QVBoxLayout(this);
    root->setObjectName(QStringLiteral("RootLayout"));
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("RibbonContentDivider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E1E1E1"));
    root->addWidget(divider);

    // Folder pane.
    FFolderPane = new QWidget(this);
    FFolderPane->setObjectName(QStringLiteral("FolderPane"));
    auto* folderColumn = new QVBoxLayout(FFolderPane);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(0);
    auto* folderLayout = new QHBoxLayout;
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    folderColumn->addLayout(folderLayout, 1);
    FFolderTree = new TVelmoraFolderTree(FFolderPane);
    FFolderTree->setObjectName(QStringLiteral("FolderTree"));
    auto* folderScroll = new QScrollBar(Qt::Vertical, FFolderPane);
    folderScroll->setObjectName(QStringLiteral("FolderScrollBar"));
    FFolderTree->SetScrollBar(folderScroll);
    folderLayout->addWidget(FFolderTree, 1);
    folderLayout->addWidget(folderScroll);
    // The module switcher below the folders; a click only reports the module.
    FModuleNavigation = new TVelModuleNavigationFrame(FFolderPane);
    FModuleNavigation->SetActiveModule(vmmMail);
    // The test runs at click time, so OnModuleSelected may be assigned after the frame is built or
    // left empty.
    FModuleNavigation->OnModuleSelected = [this](QObject*, TVelmoraModule AModule) {
        if (OnModuleSelected)
            OnModuleSelected(this, AModule);
    };
    // The dock manager does not exist yet, so the switcher goes straight into the folder pane.
    // PlaceModuleNavigation decides again once the panels are set up.
    DockModuleNavigationInFolderPane();

    // Message pane.
    FMessagePane = new QWidget(this);
    FMessagePane->setObjectName(QStringLiteral("MessagePane"));
    auto* messageLayout = new QVBoxLayout(FMessagePane);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->setSpacing(0);
    auto* searchLayout = new QHBoxLayout;
    searchLayout->setObjectName(QStringLiteral("SearchLayout"));
    searchLayout->setContentsMargins(12, 8, 12, 8);
    FFolderTitleLabel = MakeLabel(FMessagePane, "FolderTitleLabel", LocalizedQText("mailFrame.inbox", "Posteingang"));
    QFont titleFont = FFolderTitleLabel->font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    FFolderTitleLabel->setFont(titleFont);
    FMessageCountLabel = MakeLabel(FMessagePane, "MessageCountLabel",
        QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { 0 })));
    FSearchEdit = new QLineEdit(FMessagePane);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setClearButtonEnabled(true);
    FSearchScopeCombo = new QComboBox(FMessagePane);
    FSearchScopeCombo->setObjectName(QStringLiteral("SearchScopeCombo"));
    // The search row above the folder title and its count.
    searchLayout->addWidget(FSearchEdit, 1);
    searchLayout->addWidget(FSearchScopeCombo);
    messageLayout->addLayout(searchLayout);
    auto* titleLayout = new QHBoxLayout;
    titleLayout->setContentsMargins(12, 0, 12, 6);
    titleLayout->setSpacing(12);
    titleLayout->addWidget(FFolderTitleLabel);
    titleLayout->addStretch(1);
    titleLayout->addWidget(FMessageCountLabel);
    auto* filterLayout = new QHBoxLayout;
    filterLayout->setObjectName(QStringLiteral("FilterLayout"));
    filterLayout->setContentsMargins(12, 0, 12, 4);
    filterLayout->setSpacing(8);
    auto makeButton = [this](const char* AName, const QString& AText) {
        auto* button = new QToolButton(FMessagePane);
        button->setObjectName(QString::fromLatin1(AName));
        button->setText(AText);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::StrongFocus);
        return button;
    };
    FAllFilterButton = makeButton("AllFilterButton", LocalizedQText("mailFrame.filter.all", "Alle"));
    FUnreadFilterButton = makeButton("UnreadFilterButton", LocalizedQText("mailFrame.filter.unread", "Ungelesen"));
    FSortButton = makeButton("SortButton", QString());
    FSortCaptionLabel = MakeLabel(FMessagePane, "SortCaptionLabel", QString());
    filterLayout->addWidget(FAllFilterButton);
    filterLayout->addWidget(FUnreadFilterButton);
    filterLayout->addStretch(1);
    filterLayout->addWidget(FSortCaptionLabel);
    filterLayout->addWidget(FSortButton);
    connect(FAllFilterButton, &QToolButton::clicked, this, [this] { AllFilterButtonClick(); });
    connect(FUnreadFilterButton, &QToolButton::clicked, this, [this] { UnreadFilterButtonClick(); });
    connect(FSortButton, &QToolButton::clicked, this, [this] { SortButtonClick(); });
    messageLayout->addLayout(titleLayout);
    messageLayout->addLayout(filterLayout);
    auto* listHost = new QWidget(FMessagePane);
    auto* listLayout = new QHBoxLayout(listHost);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    FMessageList = new TVelmoraMessageList(listHost);
    FMessageList->setObjectName(QStringLiteral("MessageList"));
    FMessageScrollBar = new QScrollBar(Qt::Vertical, listHost);
    FMessageScrollBar->setObjectName(QStringLiteral("MessageScrollBar"));
    FMessageList->SetScrollBar(FMessageScrollBar);
    listLayout->addWidget(FMessageList, 1);
    listLayout->addWidget(FMessageScrollBar);
    messageLayout->addWidget(listHost, 1);
    // The indicator is a child of the list itself and in no layout, so it floats above the rows.
    // SetMessageListLoading centres it by hand each time it is shown, using the fixed size of 40
    // by 40.
    FLoadingIndicator = MakeLabel(FMessageList, "MessageListLoadingIndicator", QStringLiteral("…"));
    FLoadingIndicator->setFixedSize(40, 40);
    FLoadingIndicator->setAlignment(Qt::AlignCenter);
    FLoadingIndicator->hide();

    // Reading pane: until a message is chosen it shows the hint.
    FReadingPane = new QWidget(this);
    FReadingPane->setObjectName(QStringLiteral("ReadingPane"));
    auto* readingLayout = new QVBoxLayout(FReadingPane);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    FReadingPaneView = new TVelmoraReadingPane(FReadingPane);
    readingLayout->addWidget(FReadingPaneView, 1);
    FEmptyMessageLabel = FReadingPaneView->EmptyMessageLabel();
    // The controller reaches the list only through these callbacks. They capture the frame, which
    // is why the destructor resets the controller before it clears FMessageList.
    TReadingPaneHost host;
    host.TryGetSelectedMessage = [this](Domain::TMailMessage& AMessage) { return TryGetSelectedMessageSummary(AMessage); };
    host.KeyboardNavigating = [this] { return FMessageList->KeyboardNavigationActive(); };
    host.SelectionChosen = [this] { return FMessageList->Model().SelectionChosen(); };
    // Searches only the rows the list holds and copies the match out. False means the message is
    // not in the loaded window, not that the store lacks it.
    host.TryGetLoadedMessage = [this](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        for (const Domain::TMailMessage& message : Messages())
            if (message.Id == AId) {
                AMessage = message;
                return true;
            }
        return false;
    };
    host.MarkMessageReadImmediately = [this](const Core::TEntityId& AId) { MarkMessageReadImmediately(AId); };
    host.ShowStatus = [this](const std::string& AText) { ShowFrameStatus(AText); };
    FReadingPaneController = std::make_unique<TReadingPaneController>(this, *FReadingPaneView,
        MakeQtReadingPaneTimer(this, "MessageLoadTimer"), MakeQtReadingPaneTimer(this, "ReadMarkTimer"), std::move(host));
    // A link clicked in the message goes through the link handler, with the confirmation the
    // main window configured.
    if (auto* viewer = dynamic_cast<HtmlViewer::THtmlViewer*>(FReadingPaneView->HtmlViewer()))
        viewer->SetOnLinkClick([this, viewer](QObject*, const std::string& AHref) { HtmlViewerLinkClick(viewer, AHref); });
    FReadingPaneView->OnRemoteImageSettings = [this] { RemoteImageSettingsClick(); };
    FReadingPaneView->OnViewInBrowser = [this] { ViewInBrowserClick(); };
    BindReadingPaneActions();

    // Single shot, so that each RequestMessageListLoad restarts the wait and a burst of requests
    // ends in one load. The 25 ms is just the starting value, since every delayed request sets its
    // own interval.
    FFolderLoadTimer = new QTimer(this);
    FFolderLoadTimer->setObjectName(QStringLiteral("FolderLoadTimer"));
    FFolderLoadTimer->setSingleShot(true);
    FFolderLoadTimer->setInterval(25);
    connect(FFolderLoadTimer, &QTimer::timeout, this, [this] {
        FFolderLoadTimer->stop();
        // The loading indicator appears only for searches here. A plain folder change keeps the
        // present rows on screen without it until the result arrives.
        if (!Trimmed(FPending.SearchText).empty())
            SetMessageListLoading(true);
        StartPendingMessageListLoad();
    });
    FLoadingAnimationTimer = new QTimer(this);
    FLoadingAnimationTimer->setObjectName(QStringLiteral("MessageListLoadingAnimationTimer"));
    FLoadingAnimationTimer->setSingleShot(true);
    FLoadingAnimationTimer->setInterval(3000);

    FDockManager = new velDockManager::TvelDockManager(this);
    FDockManager->setObjectName(QStringLiteral("MailDockManager"));
    FDockManager->SetRestoreMainWindow(false);
    FDockManager->SetInnerFloating(false);
    root->addWidget(FDockManager, 1);
    ConfigureDockPanels();
    // The switcher is placed anew on every layout change, even while the frame itself rearranges
    // the dock, because the folder panel may have moved to or from an auto-hide strip. Only the
    // outward notification is held back by FConfiguringDock. During destruction or Bind neither
    // happens.
    FDockManager->OnLayoutChanged = [this](velDockManager::TvelDockManager*) {
        if (FDestroying)
            return;
        PlaceModuleNavigation();
        if (FConfiguringDock)
            return;
        if (OnLayoutChanged)
            OnLayoutChanged();
    };
    // ConfigureDockPanels ran before the layout handler above was assigned, so its changes did not
    // reach the handler and the switcher is placed once by hand.
    PlaceModuleNavigation();

    // The combo has no items yet, so the scope falls back to the current mailbox.
    FSearchScopeCombo->setCurrentIndex(0);
    // The combo is filled before its change signal is connected below. A later refill is covered
    // by FFillingScopeItems instead, which keeps clear and setCurrentIndex from starting a search.
    FillSearchScopeItems();
    UpdateSearchPrompt();
    // Typing coalesces into one load; Enter searches at once; a scope change reloads a
    // search that has text.
    connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { SearchTextChanged(); });
    FSearchEdit->installEventFilter(this);
    connect(FSearchScopeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (FDestroying || FFillingScopeItems)
            return;
        UpdateSearchPrompt();
        // With a blank search text ScopeFolderIds uses the current folder whatever the combo says,
        // so a reload would read the same rows again.
        if (!Trimmed(SearchText()).empty()) {
            FMessageCountLabel->setText(LocalizedQText("mailFrame.updatingSearch", "Suche wird aktualisiert ..."));
            RequestMessageListLoad(25, false);
        }
    });

    FReadStateRetryTimer = new QTimer(this);
    FReadStateRetryTimer->setObjectName(QStringLiteral("ReadStateRetryTimer"));
    FReadStateRetryTimer->setSingleShot(true);
    FReadStateRetryTimer->setInterval(750);
    connect(FReadStateRetryTimer, &QTimer::timeout, this, [this] { ReadStateRetryTimerTimer(); });
    BuildFolderContextMenu();
    BuildMessageContextMenu();
    MessageListViewChanged();
    UpdateFilterButtons();

    FFolderTree->OnChange = [this] { FolderTreeChanged(); };
    FFolderTree->OnExpansionChanged = [this] { FolderTreeExpansionChanged(); };
    // The tree reports the target folder first and then the messages; the frame's own event takes
    // them the other way round. The move itself is left to whoever handles the event.
    FFolderTree->OnMessagesDrop = [this](const Domain::TMailFolder& AFolder, const std::vector<Domain::TMailMessage>& AMessages) {
        if (OnMessagesMoveRequest)
            OnMessagesMoveRequest(AMessages, AFolder);
    };
    FFolderTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FFolderTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        FolderContextMenuPopup();
        FFolderContextMenu->popup(FFolderTree->mapToGlobal(APoint));
    });
    FMessageList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Unlike the folder menu above, this one opens only if MessageContextMenuPopup returns true.
    connect(FMessageList, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        if (MessageContextMenuPopup())
            FMessageContextMenu->popup(FMessageList->mapToGlobal(APoint));
    });
    FMessageList->OnSelectionChanged = [this] { MessageListSelectionChanged(); };
    FMessageList->OnOpenMessage = [this] { MessageListOpenMessage(); };
    FMessageList->OnFlagClick = [this](int32_t AIndex) { MessageListFlagClick(AIndex); };
    FMessageList->OnDeleteClick = [this](int32_t AIndex) { MessageListDeleteClick(AIndex); };
    FMessageList->OnViewChanged = [this] { MessageListViewChanged(); };
    FMessageList->OnLoadMore = [this] { LoadMoreMessages(); };
    // Gives the controller the row the keyboard ended on. With no row selected there is nothing to
    // pass on and the call is left out.
    FMessageList->OnKeyboardNavigationFinished = [this] {
        Domain::TMailMessage selected;
        if (TryGetSelectedMessageSummary(selected))
            FReadingPaneController->KeyboardNavigationFinished(selected);
    };
    // AHandled tells the list whether a page is on its way. False means the wanted edge is already
    // in the window, or nothing can be loaded, and the list is left to deal with the key itself.
    FMessageList->OnNavigateBoundary = [this](TVelmoraMessageBoundary ABoundary, bool& AHandled) {
        AHandled = LoadBoundaryPage(ABoundary == mmbFirst ? mblFirst : mblLast);
    };
}

// Registers each pane as a dock panel and gives the panels their first arrangement. The lookup of
// one panel id makes a second call do nothing, so panels are never added twice. BeginUpdate and
// EndUpdate are paired on the exception path as well; otherwise the manager would stay in its
// update state.
void TVelmoraFrame::ConfigureDockPanels()
{
    if (FDockManager->FindPanel("mail-folders") != nullptr)
        return;
    FConfiguringDock = true;
    FDockManager->BeginUpdate();
    try {
        struct TPanelEntry {
            const char* Id;
            QWidget* Content;
            const char* Key;
            const char* Fallback;
            bool CanClose, CanFloat, CanMove, CanAutoHide, ShowHeader;
            float MinWidth;
        };
        // The ids are stored in saved layouts and looked up again in PlaceModuleNavigation, so
        // they must not be translated or renamed; only the captions are localized. The message
        // list can be neither closed, floated, moved nor auto-hidden and so remains the fixed
        // centre that the preview docks against.
        const TPanelEntry panels[] = {
            { "mail-folders", FFolderPane, "mailFrame.dock.folders", "Ordner", false, true, true, true, false, 180 },
            { "mail-list", FMessagePane, "mailFrame.dock.messages", "Nachrichten", false, false, false, false, true, 260 },
            { "mail-preview", FReadingPane, "mailFrame.dock.preview", "Vorschau", true, true, true, true, false, 260 },
        };
        for (const TPanelEntry& entry : panels) {
            velDockManager::TvelDockPanel* panel
                = FDockManager->AddFrame(entry.Id, entry.Content, LocalizedText(entry.Key, entry.Fallback));
            panel->SetCanClose(entry.CanClose);
            panel->SetCanFloat(entry.CanFloat);
            panel->SetCanMove(entry.CanMove);
            panel->SetCanAutoHide(entry.CanAutoHide);
            if (entry.ShowHeader)
                panel->SetShowHeader(true);
            panel->SetMinWidth(entry.MinWidth);
            panel->SetMinHeight(180);
        }
        FDockManager->Dock("mail-folders", velDockManager::dkLeft, "", 0.184464);
        // The share refers to what is left beside the folders: 1 - 0.184464 = 0.815536, and
        // 0.422013 of that is 0.344167, the preview size in DefaultDockLayout. Changing one of the
        // numbers means changing the others with it.
        FDockManager->Dock("mail-preview", velDockManager::dkRight, "mail-list", 0.422013);
    } catch (...) {
        FDockManager->EndUpdate();
        FConfiguringDock = false;
        throw;
    }
    FDockManager->EndUpdate();
    FConfiguringDock = false;
    FDockManager->raise();
}

// Takes the frame apart in a fixed order: save the layout, signal the stop, wait for the workers,
// drop the controller, then delete the dock manager and the panes. The workers' functions use the
// frame, so none may still run when its members go. The trace line after each stage shows how far
// a hanging shutdown got.
TVelmoraFrame::~TVelmoraFrame()
{
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_BEGIN");
    // Must come before BeginShutdown, because SaveDockLayout does nothing once FDestroying is set.
    // If the owner has already called BeginShutdown, this call saves nothing, so the layout must
    // have been saved before that.
    SaveDockLayout();
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_LAYOUT_SAVED");
    BeginShutdown();
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_SHUTDOWN_SIGNALED");
    if (FFolderCountThread) {
        FFolderCountThread->Terminate();
        FFolderCountThread->Wait();
        FFolderCountThread.reset();
    }
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_FOLDER_COUNT_READY");
    StopJobs(FFolderLoadThreads);
    FFolderLoadThread = nullptr;
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_FOLDER_LOAD_READY");
    // The avatar, read-state, remote-image and render workers come with their panes; the
    // stages keep their place in the trace.
    StopJobs(FAvatarLoadThreads);
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_AVATARS_READY");
    if (FReadStateWriteThread) {
        FReadStateWriteThread->Wait();
        FReadStateWriteThread->DropQueuedCalls();
        FReadStateWriteThread.reset();
    }
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_READ_STATE_READY");
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_IMAGES_READY");
    FReadingPaneController.reset();
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_RENDER_READY");
    FFolderViewCache.clear();
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_DOCK_BEGIN");
    // The panes are children of the frame's panels; the dock manager goes first so that
    // no panel outlives its manager.
    delete FDockManager;
    FDockManager = nullptr;
    // From here on Messages() returns its empty list instead of reaching into the deleted message
    // list.
    FMessageList = nullptr;
    // The panels hand their contents back without a parent: the panes go with the frame.
    for (QWidget* pane : { FFolderPane, FMessagePane, FReadingPane })
        if (pane != nullptr && pane->parent() == nullptr)
            delete pane;
    FFolderPane = FMessagePane = FReadingPane = nullptr;
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_DOCK_READY");
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_INHERITED_BEGIN");
    // What the widget's own destruction would free, freed here so that the last line
    // follows it.
    for (QObject* child : children())
        delete child;
    AppendMailFrameTrace("MAIL_FRAME_DESTROY_COMPLETE");
}

// Ends all jobs of a list and blocks until the last one is done. All are told to stop before the
// first wait, so they wind down side by side and the wait is about that of the slowest job, not
// the sum. Queued calls are dropped after the wait, when the job can add no more, so that no
// completion reaches the frame later.
void TVelmoraFrame::StopJobs(std::vector<std::unique_ptr<TVelWorkerJob>>& AJobs)
{
    for (auto& job : AJobs)
        job->Terminate();
    for (auto it = AJobs.rbegin(); it != AJobs.rend(); ++it) {
        (*it)->Wait();
        (*it)->DropQueuedCalls();
    }
    AJobs.clear();
}

// Removes one finished job from its list and destroys it at the end of this method, so AJob must
// not be dereferenced afterwards. A job that is no longer listed is ignored. Ownership moves to
// the local before the erase, which keeps the job alive for the wait and the dropping of its
// calls.
void TVelmoraFrame::ReleaseJob(std::vector<std::unique_ptr<TVelWorkerJob>>& AJobs, TVelWorkerJob* AJob)
{
    auto it = std::find_if(AJobs.begin(), AJobs.end(), [AJob](const auto& AItem) { return AItem.get() == AJob; });
    if (it == AJobs.end())
        return;
    std::unique_ptr<TVelWorkerJob> job = std::move(*it);
    AJobs.erase(it);
    job->Wait();
    job->DropQueuedCalls();
}

// Gives a worker a repository of its own rather than the FRepository the frame was bound to.
// FOpener, when set, replaces the normal opening. It is called from the worker function, so an
// exception thrown here ends up in that load's Error text.
std::shared_ptr<Application::IMailRepository> TVelmoraFrame::OpenWorkerRepository(const std::string& AFile) const
{
    if (FOpener)
        return FOpener(AFile);
    auto context = std::make_shared<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpAutomatic, nullptr);
    // The repository keeps its context alive.
    return std::shared_ptr<Application::IMailRepository>(context, context->FMailRepository.get());
}

// Switches the frame to another mailbox, and may be called repeatedly. FDestroying is raised for
// the first part so that callbacks arriving meanwhile return at once; the old jobs are stopped
// before the repositories and file name they belong to are replaced. Caches, pending read marks
// and window numbers are then cleared, as they describe the previous store. With
// ADeferInitialRefresh the first load waits for StartDeferredInitialRefresh, unless the file name
// is blank.
void TVelmoraFrame::Bind(std::shared_ptr<Application::IMailRepository> ARepository,
    std::shared_ptr<Application::ICategoryRepository> ACategoryRepository, const std::string& ADatabaseFile,
    bool ADeferInitialRefresh)
{
    FDestroying = true;
    FFolderCountRefreshPending = false;
    FInitialAccountRefreshPending = false;
    FInitialAccountRefreshActive = false;
    if (FFolderCountThread) {
        FFolderCountThread->Terminate();
        FFolderCountThread->Wait();
        FFolderCountThread->DropQueuedCalls();
        FFolderCountThread.reset();
    }
    ++FFolderLoadGeneration;
    StopJobs(FFolderLoadThreads);
    FFolderLoadThread = nullptr;
    ++FAvatarLoadGeneration;
    StopJobs(FAvatarLoadThreads);
    FAvatarIndex.clear();
    FAvatarIndexLoadedAtTick = 0;
    // A running read mark is not told to stop, so its write completes.
    FReadStateRetryTimer->stop();
    if (FReadStateWriteThread) {
        FReadStateWriteThread->Wait();
        FReadStateWriteThread->DropQueuedCalls();
        FReadStateWriteThread.reset();
    }
    FPendingReadStateIds.clear();
    FReadMarksTakenBack.clear();
    FReadStateGeneration = 0;
    FReadStateFailedId.clear();
    FReadStateFailures = 0;
    FLastSelectedId.clear();
    FOptimisticallyClearedFolderIds.clear();
    FRefreshMessageListAfterFolderCounts = false;
    FSynchronizationRefreshRequested = false;
    FSynchronizationRefreshGeneration = 0;
    FRepository = std::move(ARepository);
    FCategoryRepository = std::move(ACategoryRepository);
    FDatabaseFile = ADatabaseFile;
    FReadingPaneController->Bind(FDatabaseFile);
    // Runs while FDestroying is still set, so the layout changes that a restore triggers are not
    // reported as changes made by the user. LoadDockLayout places the module switcher itself for
    // the same reason.
    LoadDockLayout();
    FDestroying = false;
    FFolderLoadGeneration = 0;
    FPendingFolderId.clear();
    FPending = TListRequest {};
    FPendingFolderForeground = false;
    FMessageWindowOffset = 0;
    FTotalMessageCount = 0;
    ClearFolderViewCache();
    SetMessageListLoading(false);
    if (ADeferInitialRefresh && !Trimmed(FDatabaseFile).empty()) {
        FInitialAccountRefreshPending = true;
        FFolderCountRefreshPending = true;
    } else {
        ReloadMailboxData();
    }
}

// The layouts live beside the database: for data/mail.db the profile directory is data/Layouts.
// Without a database file there is no such place and the arrangement from ConfigureDockPanels
// stays. If nothing could be restored that arrangement stays as well, and the trace records it as
// the default.
void TVelmoraFrame::LoadDockLayout()
{
    if (FDockManager == nullptr || Trimmed(FDatabaseFile).empty())
        return;
    FDockManager->SetProfileDirectory((fs::path(FDatabaseFile).parent_path() / "Layouts").string());
    FDockManager->SetAutoSaveName(".mail-workspace");
    AppendMailFrameTrace("MAIL_DOCK_LAYOUT_LOAD_BEGIN");
    bool restored = FDockManager->LoadAutoLayout();
    FDockLayoutRestored = restored;
    FRestoreDockLayoutPending = restored;
    AppendMailFrameTrace(restored ? "MAIL_DOCK_LAYOUT_LOAD_RESTORED" : "MAIL_DOCK_LAYOUT_LOAD_DEFAULT");
    PlaceModuleNavigation();
}

// Keeps the module switcher reachable when the folder panel is collapsed to an auto-hide strip: it
// then moves onto that strip in its compact vertical form. In every other case it returns to the
// folder pane. It can be called at any time, since each path sets the parent, form and height
// afresh.
void TVelmoraFrame::PlaceModuleNavigation()
{
    if (FModuleNavigation == nullptr || FDockManager == nullptr)
        return;
    if (FDockManager->Layout().IsAutoHidden("mail-folders"))
        for (const auto side : { velDockManager::dkLeft, velDockManager::dkRight }) {
            velDockManager::TvelDockAutoHideStrip* strip = FDockManager->AutoHideStrip(side);
            // An empty tab rectangle means the folder tab is not on this side, so the other strip
            // is tried. If neither strip has it, the loop ends and the switcher goes to the folder
            // pane.
            if (strip == nullptr || strip->TabRectOf("mail-folders").isEmpty())
                continue;
            // The layout has to let go of the switcher first, as it would otherwise go on managing
            // a widget that now has another parent and is positioned by hand.
            if (auto* layout = FFolderPane->layout())
                layout->removeWidget(FModuleNavigation);
            FModuleNavigation->setParent(strip);
            FModuleNavigation->SetCompactVertical(true);
            FModuleNavigation->setFixedHeight(160);
            // Sits at the bottom of the strip: a strip 600 high puts it at y = 440. The max keeps
            // the top visible on a strip lower than 160, where the lower end is cut off instead.
            FModuleNavigation->setGeometry(0, std::max(0, strip->height() - 160), strip->width(), 160);
            FModuleNavigation->show();
            FModuleNavigation->raise();
            return;
        }
    DockModuleNavigationInFolderPane();
}

void TVelmoraFrame::DockModuleNavigationInFolderPane()
{
    if (FModuleNavigation == nullptr || FFolderPane == nullptr)
        return;
    if (FModuleNavigation->parentWidget() != FFolderPane)
        FModuleNavigation->setParent(FFolderPane);
    // The index test makes repeated calls harmless to the layout: the switcher is added only if it
    // is not in it yet. It is appended, so it comes below the tree.
    if (auto* layout = qobject_cast<QBoxLayout*>(FFolderPane->layout()); layout && layout->indexOf(FModuleNavigation) < 0)
        layout->addWidget(FModuleNavigation);
    FModuleNavigation->SetCompactVertical(false);
    FModuleNavigation->setFixedHeight(38);
    FModuleNavigation->show();
    FModuleNavigation->raise();
}

// Skipped during destruction and while Bind swaps mailboxes, so that a half dismantled arrangement
// never overwrites the stored one.
void TVelmoraFrame::SaveDockLayout()
{
    if (FDockManager == nullptr || FDestroying)
        return;
    FDockManager->SaveAutoLayout();
}

// Loads the built-in arrangement and stores it at once, so the next start restores it too.
// FConfiguringDock silences the notifications that the loading causes, and OnLayoutChanged is then
// called a single time. If loading or saving throws, the flag is cleared, the exception goes on to
// the caller and no notification follows.
void TVelmoraFrame::ResetDockLayout()
{
    if (FDockManager == nullptr || FDestroying)
        return;
    FConfiguringDock = true;
    try {
        FDockManager->LoadLayoutFromString(DefaultDockLayout());
        FDockLayoutRestored = true;
        FRestoreDockLayoutPending = true;
        FDockManager->SaveAutoLayout();
    } catch (...) {
        FConfiguringDock = false;
        throw;
    }
    FConfiguringDock = false;
    if (OnLayoutChanged)
        OnLayoutChanged();
}

// The colours are 32-bit ARGB values as QColor::fromRgba reads them, so 0xFF0000FF is opaque blue;
// a value without its top byte would be fully transparent. The accent and text colours are stored
// in fields because UpdateFilterButtons needs them again later, when the filter changes.
void TVelmoraFrame::ApplyFolderPalette(uint32_t ASurfaceColor, uint32_t ATextColor, uint32_t AMutedTextColor,
    uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor)
{
    FFilterAccentColor = AAccentColor;
    FFilterTextColor = ATextColor;
    for (QWidget* pane : { FFolderPane, FMessagePane }) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(ASurfaceColor));
        palette.setColor(QPalette::WindowText, QColor::fromRgba(ATextColor));
        pane->setPalette(palette);
        // Without auto fill a plain child widget does not paint its palette's window colour and
        // the parent would show through.
        pane->setAutoFillBackground(true);
    }
    // name() gives the colour as #RRGGBB, so the alpha part of the line colour is lost here. The
    // selector limits the border to the pane itself; a bare rule would be inherited by its
    // children.
    FFolderPane->setStyleSheet(QStringLiteral("#FolderPane { border-right: 1px solid %1; }")
                                   .arg(QColor::fromRgba(ALineColor).name()));
    FFolderTree->ApplyPalette({ ASurfaceColor, ATextColor, AMutedTextColor, ALineColor, ASelectedColor, AHoverColor, AAccentColor });
    QPalette title = FFolderTitleLabel->palette();
    title.setColor(QPalette::WindowText, QColor::fromRgba(ATextColor));
    FFolderTitleLabel->setPalette(title);
    QPalette search = FSearchEdit->palette();
    search.setColor(QPalette::Base, QColor::fromRgba(ASurfaceColor));
    search.setColor(QPalette::Text, QColor::fromRgba(ATextColor));
    search.setColor(QPalette::PlaceholderText, QColor::fromRgba(AMutedTextColor));
    FSearchEdit->setPalette(search);
    QPalette count = FMessageCountLabel->palette();
    count.setColor(QPalette::WindowText, QColor::fromRgba(AMutedTextColor));
    FMessageCountLabel->setPalette(count);
    // The filter buttons carry their colours in a style sheet of their own.
    UpdateFilterButtons();
}

// Only stores the choice and starts no load. Bind does not reset these three fields, so the folder
// may be set before it.
void TVelmoraFrame::SetInitialFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, bool AUnifiedInbox)
{
    FAccountId = AAccountId;
    FFolderId = AFolderId;
    FUnifiedInboxSelected = AUnifiedInbox;
}

// Second half of a Bind with a deferred refresh. Without such a Bind, or after BeginShutdown has
// cleared the pending flag, it does nothing. It starts with the folder counts, not with the
// message list.
void TVelmoraFrame::StartDeferredInitialRefresh()
{
    if (FDestroying || !FInitialAccountRefreshPending)
        return;
    FFolderCountRefreshPending = true;
    StartPendingFolderCountRefresh();
}

std::string TVelmoraFrame::SearchText() const { return FSearchEdit->text().toStdString(); }

// Always gives 0 to 3, the row numbers of KScopeTexts. An empty combo reports -1, which becomes 2,
// the current mailbox.
int32_t TVelmoraFrame::SearchScopeIndex() const
{
    int index = FSearchScopeCombo->currentIndex();
    return index >= 0 && index <= 3 ? index : 2;
}

namespace {

// One search scope: the localization key, with separate fallback texts for the combo entry and for
// the hint in the search field. The row number is the scope number that ScopeFolderIds tests, so
// rows must not be reordered without changing that method.
struct TScopeText {
    const char* Key;
    const char* Item;
    const char* PromptName;
};

// Index 0 names the same key twice: nominative in the list, accusative in the prompt.
constexpr TScopeText KScopeTexts[] = {
    { "mailFrame.search.currentFolder", "Aktueller Ordner", "Aktuellen Ordner" },
    { "mailFrame.search.subfolders", "Untergeordnete Ordner", "Untergeordnete Ordner" },
    { "mailFrame.search.currentMailbox", "Aktuelles Postfach", "Aktuelles Postfach" },
    { "mailFrame.search.allMailboxes", "Alle Postfächer", "Alle Postfächer" },
};

}

void TVelmoraFrame::FillSearchScopeItems()
{
    // Read before clear(), which resets the combo to no selection. On the first fill it is -1
    // already and the result is 2, so the new list starts at the current mailbox.
    int32_t index = SearchScopeIndex();
    FFillingScopeItems = true;
    FSearchScopeCombo->clear();
    for (const TScopeText& text : KScopeTexts)
        FSearchScopeCombo->addItem(LocalizedQText(text.Key, text.Item));
    FSearchScopeCombo->setCurrentIndex(index);
    FFillingScopeItems = false;
}

void TVelmoraFrame::UpdateSearchPrompt()
{
    const TScopeText& text = KScopeTexts[SearchScopeIndex()];
    FSearchEdit->setPlaceholderText(QString::fromStdString(LocalizedFormat(
        "mailFrame.search.prompt", "\"%s\" durchsuchen", { LocalizedText(text.Key, text.PromptName) })));
}

// Turns the chosen scope into the folder ids a query covers, without duplicates or invalid ids.
// Scope 0 is the current folder, 1 adds its descendants, 2 takes the whole account and 3 all
// accounts. With the unified inbox selected, scopes 0 and 1 mean the inbox folders of every
// account instead.
std::vector<Core::TEntityId> TVelmoraFrame::ScopeFolderIds() const
{
    // The scope is the current folder until a search text widens it.
    int32_t scope = Trimmed(SearchText()).empty() ? 0 : SearchScopeIndex();
    std::vector<Core::TEntityId> ids;
    auto add = [&ids](const Core::TEntityId& AId) {
        if (Core::IsEntityId(AId) && std::find(ids.begin(), ids.end(), AId) == ids.end())
            ids.push_back(AId);
    };
    const std::vector<Domain::TMailFolder>* accountGroup = nullptr;
    // FAccounts and FFolderGroups run in parallel by index. The double bound covers the case that
    // one is shorter than the other, and accountGroup stays null when the account has no group.
    for (size_t i = 0; i < FAccounts.size() && i < FFolderGroups.size(); ++i)
        if (FAccounts[i].Id == FAccountId)
            accountGroup = &FFolderGroups[i];
    if (FUnifiedInboxSelected && scope <= 1) {
        for (const auto& group : FFolderGroups)
            for (const Domain::TMailFolder& folder : group)
                if (folder.Kind == Domain::mfkInbox)
                    add(folder.Id);
        return ids;
    }
    if (scope == 0) {
        add(FFolderId);
    } else if (scope == 1) {
        add(FFolderId);
        // Every descendant: passes until one adds nothing.
        for (bool added = accountGroup != nullptr; added;) {
            added = false;
            for (const Domain::TMailFolder& folder : *accountGroup)
                if (std::find(ids.begin(), ids.end(), folder.ParentId) != ids.end()
                    && std::find(ids.begin(), ids.end(), folder.Id) == ids.end() && Core::IsEntityId(folder.Id)) {
                    ids.push_back(folder.Id);
                    added = true;
                }
        }
    } else if (scope == 2) {
        if (accountGroup != nullptr)
            for (const Domain::TMailFolder& folder : *accountGroup)
                add(folder.Id);
    } else {
        for (const auto& group : FFolderGroups)
            for (const Domain::TMailFolder& folder : group)
                add(folder.Id);
    }
    // The folder groups may not hold the account, in which case scopes 2 and 3 can find nothing;
    // the current folder is then better than an empty query.
    if (ids.empty())
        add(FFolderId);
    return ids;
}

// The common way to reload the list. It captures folder, scope, search, filter, sort order and
// selection in FPending, then starts at once (foreground) or after a delay that further requests
// restart. The generation is raised first, so results of loads already running are dropped even if
// this request returns early.
void TVelmoraFrame::RequestMessageListLoad(int32_t ADelayMs, bool AForeground)
{
    FFolderLoadTimer->stop();
    ++FFolderLoadGeneration;
    // A synchronisation refresh is answered by the newest load.
    if (FSynchronizationRefreshRequested || FSynchronizationRefreshGeneration != 0) {
        FSynchronizationRefreshGeneration = FFolderLoadGeneration;
        FSynchronizationRefreshRequested = false;
    }
    // A folder whose emptying is already shown, though not yet confirmed, must not be read: the
    // store could still return the old rows. The generation was raised above, so a load under way
    // cannot bring them back either. The unified inbox is exempt as it spans several folders.
    if (!FUnifiedInboxSelected && FolderOptimisticallyCleared(FFolderId)) {
        ShowClearedFolder();
        return;
    }
    const TMessageListModel& model = FMessageList->Model();
    FPendingFolderId = FFolderId;
    FPending = TListRequest {};
    FPending.FolderId = FFolderId;
    FPending.FolderIds = ScopeFolderIds();
    FPending.SearchText = SearchText();
    Domain::TMailMessage selected;
    if (model.TryGetSelectedMessage(selected))
        FPending.SelectionId = selected.Id;
    else
        FPending.KeepEmptySelection = !Messages().empty() && FListFolderId == FFolderId;
    FPending.UnreadOnly = model.UnreadOnly();
    FPending.ListSortField = model.SortField();
    FPending.SortField = MailSortFieldOf(model.SortField());
    FPending.SortDescending = model.SortDescending();
    FPending.ProgressiveCount = !Trimmed(FPending.SearchText).empty();
    // A reload of the rows on screen (a mark, a flag, a run's new mail) reads the whole
    // window the list holds, not only its first page: a message chosen further down stays
    // in the list, and the list stays where it was scrolled.
    if (FListFolderId == FFolderId && FListSearchText == FPending.SearchText && !Messages().empty()) {
        // If FirstPageSize were 100 and the list held 300 rows from offset 0, this asks for 300
        // rows again. A window smaller than a first page is still read at the full first-page
        // size.
        FPending.Offset = FMessageWindowOffset;
        FPending.PageSize = std::max(FirstPageSize, static_cast<int32_t>(Messages().size()));
    }
    FPendingFolderForeground = AForeground;
    if (FDestroying || Trimmed(FDatabaseFile).empty() || !Core::IsEntityId(FPendingFolderId)) {
        SetMessageListLoading(false);
        return;
    }
    // A foreground load does not wait for the running ones: they are told to stop, lowered in
    // priority and left to finish, while the new job starts beside them. Their results are dropped
    // by their older generation.
    if (AForeground) {
        for (auto& job : FFolderLoadThreads) {
            job->Terminate();
            job->SetPriority(QThread::LowestPriority);
        }
        StartPendingMessageListLoad();
        return;
    }
    // Keeps the wait between 1 and 2000 ms, so a delay of 0 becomes 1 and 5000 becomes 2000.
    FFolderLoadTimer->setInterval(std::clamp(ADelayMs, 1, 2000));
    FFolderLoadTimer->start();
}

// True only while the delay timer is waiting; a load that is already running does not count.
bool TVelmoraFrame::ListLoadScheduled() const { return FFolderLoadTimer->isActive(); }

// Reads the page below the window when the list runs out of rows. It does not raise the
// generation, so the page counts as part of the present view and is dropped if a newer request
// comes in between. While any list load is current the call is ignored, which also keeps one page
// from being requested twice.
void TVelmoraFrame::LoadMoreMessages()
{
    if (FDestroying || FFolderLoadThread != nullptr || !Core::IsEntityId(FFolderId))
        return;
    // The window is a stretch of the full result: with offset 200 and 100 rows held, the next row
    // to read is 300. At or beyond the total there is nothing more.
    int32_t loaded = static_cast<int32_t>(Messages().size()) + FMessageWindowOffset;
    if (loaded >= FTotalMessageCount)
        return;
    const TMessageListModel& model = FMessageList->Model();
    FPendingFolderId = FFolderId;
    FPending = TListRequest {};
    FPending.FolderId = FFolderId;
    FPending.FolderIds = ScopeFolderIds();
    FPending.Append = true;
    FPending.SearchText = SearchText();
    FPending.UnreadOnly = model.UnreadOnly();
    FPending.ListSortField = model.SortField();
    FPending.SortField = MailSortFieldOf(model.SortField());
    FPending.SortDescending = model.SortDescending();
    FPending.Offset = loaded;
    FPending.PageSize = NextPageSize;
    FPending.ProgressiveCount = !Trimmed(FPending.SearchText).empty();
    FPendingFolderForeground = false;
    StartPendingMessageListLoad();
}

// Replaces the window with the first or last page of the result instead of reading all pages in
// between. Returns false when that edge is already loaded or no load is possible, and true once a
// load has been started; the row is selected later, in SelectRowAfterLoad. Running loads are made
// stale and told to stop, as their rows belong to the window being left.
bool TVelmoraFrame::LoadBoundaryPage(TVelmoraBoundaryLoad ABoundary)
{
    if (FDestroying || ABoundary == mblNone || !Core::IsEntityId(FFolderId) || FTotalMessageCount <= 0)
        return false;
    int32_t loadedEnd = static_cast<int32_t>(Messages().size()) + FMessageWindowOffset;
    // The first page is already held when the window starts at 0, the last when its end reaches
    // the total.
    if (ABoundary == mblFirst ? FMessageWindowOffset <= 0 : loadedEnd >= FTotalMessageCount)
        return false;
    ++FFolderLoadGeneration;
    const TMessageListModel& model = FMessageList->Model();
    FPendingFolderId = FFolderId;
    std::string search = SearchText();
    FPending = TListRequest {};
    FPending.FolderId = FFolderId;
    FPending.FolderIds = ScopeFolderIds();
    FPending.SearchText = search;
    FPending.UnreadOnly = model.UnreadOnly();
    FPending.ListSortField = model.SortField();
    FPending.SortField = MailSortFieldOf(model.SortField());
    FPending.SortDescending = model.SortDescending();
    FPending.PageSize = FirstPageSize;
    FPending.Boundary = ABoundary;
    if (ABoundary == mblFirst) {
        FPending.Offset = 0;
        FPending.ProgressiveCount = !Trimmed(search).empty();
    } else {
        // An estimate from the last known total. With 250 messages and a page of 100 it would be
        // 150; the worker corrects it if the count has changed by then.
        FPending.Offset = std::max(0, FTotalMessageCount - FirstPageSize);
    }
    for (auto& job : FFolderLoadThreads) {
        job->Terminate();
        job->SetPriority(QThread::LowestPriority);
    }
    FPendingFolderForeground = true;
    StartPendingMessageListLoad();
    return true;
}

// Turns FPending into a running job. Only one normal load runs at a time; a foreground request may
// start beside another. When the call returns early FPending is kept, and
// ApplyMessageListLoadResult picks it up after the running job if that job's result is dropped.
void TVelmoraFrame::StartPendingMessageListLoad()
{
    if (FDestroying || (FFolderLoadThread != nullptr && !FPendingFolderForeground) || Trimmed(FDatabaseFile).empty()
        || !Core::IsEntityId(FPendingFolderId))
        return;
    // The job works on this copy, so later requests can overwrite FPending while it runs.
    TListRequest request = FPending;
    request.DatabaseFile = FDatabaseFile;
    request.FolderId = FPendingFolderId;
    request.Generation = FFolderLoadGeneration;
    // When appending without a search the total is known from the page before and is passed along;
    // -1 stands for an unknown total.
    request.KnownTotal = request.Append && Trimmed(request.SearchText).empty() ? FTotalMessageCount : -1;
    bool foreground = FPendingFolderForeground;
    FPendingFolderForeground = false;
    // Shared by both functions of the job: the worker part fills it and the completion reads it.
    // It lives as long as either of them.
    auto result = std::make_shared<TListResult>();
    auto job = std::make_unique<TVelWorkerJob>(this,
        [this, request, result](TVelWorkerJob& AJob) {
            // No exception may leave the worker function. Its text travels in Error and the
            // completion decides what to show.
            try {
                auto repository = OpenWorkerRepository(request.DatabaseFile);
                int32_t total = 0;
                int32_t offset = request.Offset;
                result->Messages = repository->GetMessageSummaryPageForFolders(request.FolderIds, request.SearchText,
                    offset, request.PageSize, total, request.UnreadOnly, request.SortField, request.SortDescending,
                    request.KnownTotal, request.ProgressiveCount);
                // Corrects the start of the last page with the total just read. With a page of 100
                // and an estimated offset of 150, a total of 260 gives 160 and the page is read
                // again; if the total is still 250 the first read stands.
                if (request.Boundary == mblLast && total > 0) {
                    int32_t last = std::max(0, total - request.PageSize);
                    if (last != offset) {
                        offset = last;
                        int32_t known = total;
                        result->Messages = repository->GetMessageSummaryPageForFolders(request.FolderIds,
                            request.SearchText, offset, request.PageSize, total, request.UnreadOnly, request.SortField,
                            request.SortDescending, known, false);
                    }
                }
                // Only ordinary reloads look for the chosen message. A jump to an edge selects a
                // row of its own, and an appended page leaves the window above it untouched.
                if (request.Boundary == mblNone && !request.Append)
                    ExtendToChosenMessage(*repository, request, result->Messages, offset, total);
                result->Total = total;
                result->Offset = offset;
                // A job told to stop skips this preparation. Its digests then stay empty, and the
                // size comparison in ApplyMessageListLoadResult keeps them from being used.
                if (!AJob.Terminated()) {
                    result->CategoryTexts.reserve(result->Messages.size());
                    result->Digests.reserve(result->Messages.size());
                    for (const Domain::TMailMessage& message : result->Messages) {
                        result->CategoryTexts.push_back(message.SummaryCategoryText);
                        result->Digests.push_back(MessageListDigest(message, message.SummaryCategoryText));
                    }
                }
            } catch (const std::exception& AError) {
                result->Error = AError.what();
            }
        },
        [this, request, result](TVelWorkerJob* AJob) { ApplyMessageListLoadResult(AJob, request, *result); });
    // Taken before the move, which leaves job empty. The job is also entered in both places before
    // it starts, so its completion finds it there.
    TVelWorkerJob* raw = job.get();
    FFolderLoadThread = raw;
    FFolderLoadThreads.push_back(std::move(job));
    raw->Start(foreground ? QThread::HighPriority : QThread::NormalPriority);
}

// Completion of a list load: releases the job, drops results that no longer fit, and otherwise
// hands the rows to the list and updates count, selection, cache and avatars. FFolderLoadThread is
// cleared only if it still points to this job, since a foreground load may have taken its place.
// During destruction it returns at once and leaves the job to StopJobs.
void TVelmoraFrame::ApplyMessageListLoadResult(TVelWorkerJob* AJob, const TListRequest& ARequest, TListResult& AResult)
{
    if (FDestroying)
        return;
    if (FFolderLoadThread == AJob)
        FFolderLoadThread = nullptr;
    ReleaseJob(FFolderLoadThreads, AJob);
    const TMessageListModel& model = FMessageList->Model();
    // Two reasons to drop a result: a newer request or another folder has replaced it, or search,
    // filter or sort order has changed since it was made. Showing it would put rows on screen that
    // contradict the controls above them.
    bool stale = ARequest.Generation != FFolderLoadGeneration || ARequest.FolderId != FFolderId;
    bool setAside = ARequest.SearchText != SearchText() || ARequest.UnreadOnly != model.UnreadOnly() || ARequest.ListSortField != model.SortField()
        || ARequest.SortDescending != model.SortDescending();
    if (stale || setAside) {
        ++FDroppedListResults;
        // The newest request may have been held back by this very job, so it is started now. If
        // another load is running already, that one takes care of it.
        if (FFolderLoadThread == nullptr && Core::IsEntityId(FPendingFolderId))
            StartPendingMessageListLoad();
        return;
    }
    ++FAppliedListResults;
    FPendingFolderId.clear();
    FPending.Append = false;
    SetMessageListLoading(false);
    if (!AResult.Error.empty()) {
        if (Core::AsciiEqualsIgnoreCase(AResult.Error, KFolderNotFound)) {
            ReloadMailboxData();
            return;
        }
        FMessageCountLabel->setText(LocalizedQText("mailFrame.loadFailed", "Laden fehlgeschlagen"));
        // Rows already on screen remain after a failure, with just the count label showing it. The
        // larger text appears only when the list is empty.
        if (Messages().empty()) {
            FEmptyMessageLabel->setText(
                LocalizedQText("mailFrame.messagesLoadFailed", "Die Nachrichten konnten nicht geladen werden."));
            FEmptyMessageLabel->setVisible(true);
        }
        return;
    }
    // Read marks still on their way to the store change or drop loaded records, and with
    // them their digests: then the list reads the records itself.
    if (!FPendingReadStateIds.empty())
        AResult.Digests.clear();
    int32_t removed = ApplyPendingReadStates(AResult.Messages, AResult.CategoryTexts);
    // Subtracts the rows that pending read marks took out: a total of 40 with 2 removed gives 38.
    // The total never falls below the rows just received.
    FTotalMessageCount = std::max(AResult.Total - removed, static_cast<int32_t>(AResult.Messages.size()));
    // The list takes the window's records over; the frame keeps no copy of them.
    std::vector<Domain::TMailMessage> messages;
    std::vector<std::string> texts;
    if (ARequest.Append) {
        const std::vector<Domain::TMailMessage>& loaded = Messages();
        // A page read by offset can repeat rows. If one new message arrives on top after 100 rows
        // were loaded, the row that was last now sits at offset 100 and comes again. Ids already
        // held are therefore skipped, which keeps each message in the list once.
        std::unordered_set<std::string> known;
        for (const Domain::TMailMessage& message : loaded)
            known.insert(message.Id);
        ReserveWithHeadroom(messages, loaded.size() + AResult.Messages.size());
        messages.assign(loaded.begin(), loaded.end());
        texts = FMessageList->Model().CategoryTexts();
        // Brings the texts to the length of the loaded rows, because the two lists are matched by
        // index from here on.
        texts.resize(loaded.size());
        for (size_t i = 0; i < AResult.Messages.size(); ++i)
            if (known.insert(AResult.Messages[i].Id).second) {
                messages.push_back(std::move(AResult.Messages[i]));
                texts.push_back(i < AResult.CategoryTexts.size() ? AResult.CategoryTexts[i] : std::string {});
            }
    } else {
        messages = std::move(AResult.Messages);
        texts = std::move(AResult.CategoryTexts);
        texts.resize(messages.size());
        FMessageWindowOffset = AResult.Offset;
    }
    // The digests pair with rows by index, so they are used only when there is one for each row.
    // Cleared or never built digests send a non-empty result down the other path.
    if (!ARequest.Append && AResult.Digests.size() == messages.size())
        // The records carry the category texts the digests were made with.
        FMessageList->ApplyDigestedSnapshot(std::move(messages), std::move(AResult.Digests), false, ARequest.SelectionId);
    else
        FMessageList->ApplySnapshot(std::move(messages), std::move(texts), ARequest.Append, ARequest.SelectionId);
    UpdateCountLabel();
    if (FAppliedListResults == 1) {
        // The start-up trace marks the moment the first folder's first page is on screen.
        WriteShellTrace("MAIL_LIST_FIRST_PAGE " + std::to_string(Messages().size()) + "/" + std::to_string(FTotalMessageCount));
    }
    if (!ARequest.Append) {
        // Records what the rows on screen belong to. RequestMessageListLoad compares with these
        // fields to tell a reload of the same view from a change to another. An appended page does
        // not alter them.
        FListFolderId = ARequest.FolderId;
        FListSearchText = ARequest.SearchText;
        if (!ARequest.KeepEmptySelection || FMessageList->Model().SelectedIndex() >= 0)
            SelectRowAfterLoad(ARequest);
    }
    // Comes after the selection, because the cache entry stores the selected message along with
    // the rows.
    StoreFolderViewCache();
    QueueSenderAvatarLoad();
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
    // Only the load that answered the synchronisation reports it as applied. The number is cleared
    // before the callback, so a new refresh requested from inside it is not lost.
    if (FSynchronizationRefreshGeneration != 0 && ARequest.Generation == FSynchronizationRefreshGeneration) {
        FSynchronizationRefreshGeneration = 0;
        if (OnSynchronizationRefreshApplied)
            OnSynchronizationRefreshApplied();
    }
}

// Runs on the worker and widens the window until it holds the message chosen before the reload. It
// reads downwards first, and only then the part above the window. Messages that are gone, moved to
// a folder outside the query or hidden by the unread filter are given up at once, without reading
// pages for them.
void TVelmoraFrame::ExtendToChosenMessage(Application::IMailRepository& ARepository, const TListRequest& ARequest,
    std::vector<Domain::TMailMessage>& AMessages, int32_t& AOffset, int32_t ATotal)
{
    if (!Core::IsEntityId(ARequest.SelectionId))
        return;
    auto has = [&](const std::vector<Domain::TMailMessage>& AList) {
        return std::any_of(AList.begin(), AList.end(),
            [&](const Domain::TMailMessage& AMessage) { return Core::AsciiEqualsIgnoreCase(AMessage.Id, ARequest.SelectionId); });
    };
    if (has(AMessages))
        return;
    // Still in the folders shown? Then it moved out of the window (new mail above it, another
    // order): the window grows until it holds it again. A message that went is not searched.
    Domain::TMailMessage chosen;
    if (!ARepository.TryGetMessage(ARequest.SelectionId, chosen) || (ARequest.UnreadOnly && chosen.IsRead)
        || std::none_of(ARequest.FolderIds.begin(), ARequest.FolderIds.end(),
            [&](const Core::TEntityId& AId) { return Core::AsciiEqualsIgnoreCase(AId, chosen.FolderId); }))
        return;
    int32_t known = ATotal;
    // Pages that grow with the window, so that reaching a message n rows down reads O(n) rows.
    for (int32_t next = AOffset + static_cast<int32_t>(AMessages.size()); next < ATotal;) {
        // Each page is at least as large as the window so far, so the window doubles or more. With
        // 100 rows held and NextPageSize no larger, a message in row 350 is found after two reads,
        // which bring the window to 200 and then 400 rows.
        const int32_t size = std::max(NextPageSize, static_cast<int32_t>(AMessages.size()));
        int32_t total = 0;
        std::vector<Domain::TMailMessage> page = ARepository.GetMessageSummaryPageForFolders(ARequest.FolderIds,
            ARequest.SearchText, next, size, total, ARequest.UnreadOnly, ARequest.SortField, ARequest.SortDescending,
            known, false);
        // Messages can vanish between the reads, leaving fewer than ATotal says. Without this exit
        // next would stop growing and the loop would not end.
        if (page.empty())
            break;
        next += static_cast<int32_t>(page.size());
        const bool found = has(page);
        AMessages.insert(AMessages.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        if (found)
            return;
    }
    if (AOffset <= 0)
        return;
    // Above a window that does not start at the top.
    int32_t total = 0;
    // Reads exactly the rows before the window, so that both parts join without gap or overlap and
    // the offset becomes 0. If the message is not there either, these rows are thrown away.
    std::vector<Domain::TMailMessage> before = ARepository.GetMessageSummaryPageForFolders(ARequest.FolderIds,
        ARequest.SearchText, 0, AOffset, total, ARequest.UnreadOnly, ARequest.SortField, ARequest.SortDescending, known,
        false);
    if (!has(before))
        return;
    AMessages.insert(AMessages.begin(), std::make_move_iterator(before.begin()), std::make_move_iterator(before.end()));
    AOffset = 0;
}

// Returns a reference into the list's model, so it is valid only until the next snapshot replaces
// the rows. Without a list it refers to a static empty vector, which outlives every caller.
const std::vector<Domain::TMailMessage>& TVelmoraFrame::Messages() const
{
    static const std::vector<Domain::TMailMessage> none;
    return FMessageList != nullptr ? FMessageList->Model().Messages() : none;
}

void TVelmoraFrame::SelectRowAfterLoad(const TListRequest& ARequest)
{
    const std::vector<Domain::TMailMessage>& messages = Messages();
    if (messages.empty()) {
        ShowEmptyReadingPane();
        return;
    }
    // A jump to the first or last page (Ctrl+Home, Ctrl+End) goes to its message; any
    // other load keeps the message the user chose and selects none of its own.
    if (ARequest.Boundary != mblNone) {
        FMessageList->SetSelectedIndex(ARequest.Boundary == mblLast ? static_cast<int32_t>(messages.size()) - 1 : 0);
        return;
    }
    ShowSelectedMessageInReadingPane();
}

// Brings the reading pane in line with the list's selection. A message that is already displayed
// or about to be is left alone, so a reload in the background does not render it again.
void TVelmoraFrame::ShowSelectedMessageInReadingPane()
{
    Domain::TMailMessage selected;
    if (!FMessageList->Model().TryGetSelectedMessage(selected)) {
        ShowEmptyReadingPane();
        return;
    }
    if (selected.Id != FReadingPaneController->DisplayedPreviewId() && selected.Id != FReadingPaneController->PendingPreviewId()) {
        FLastSelectedId = selected.Id;
        UpdateMessageCommandTexts(selected);
        FReadingPaneController->ShowMessagePreview(selected);
    }
}

// During a search with more rows to come the label shows the loaded number with a plus sign: 50
// rows held of a larger total read "50+". Otherwise it shows the total, raised to the loaded
// number if the stored total lags behind, so 5 rows with a total of 3 count as 5.
void TVelmoraFrame::UpdateCountLabel()
{
    int32_t loaded = static_cast<int32_t>(Messages().size()) + FMessageWindowOffset;
    // The folder holds at least the rows the list shows.
    const int32_t total = std::max(FTotalMessageCount, loaded);
    QString text;
    if (!Trimmed(SearchText()).empty() && loaded < total)
        text = QStringLiteral("%1+").arg(loaded);
    else if (total == 1)
        text = LocalizedQText("mailFrame.oneItem", "1 Element");
    else
        text = QString::fromStdString(LocalizedFormat("mailFrame.itemCount", "%d Elemente", { total }));
    FMessageCountLabel->setText(text);
}

// Showing places the indicator by the list's present size: a list 400 wide puts it at x = 180. It
// is not moved when the list is resized while it is visible.
void TVelmoraFrame::SetMessageListLoading(bool ALoading)
{
    FLoadingAnimationTimer->stop();
    FLoadingIndicator->setVisible(ALoading);
    if (ALoading) {
        FLoadingIndicator->move((FMessageList->width() - 40) / 2, (FMessageList->height() - 40) / 2);
        FLoadingIndicator->raise();
        FLoadingAnimationTimer->start();
    }
}

// Names a view by everything that affects its rows: account, folder, unified inbox, scope, search,
// filter and sort order. A new setting that changes the rows must be added here, or the cache
// would return rows of another view. An empty key means that no valid folder is selected and
// nothing is cached.
std::string TVelmoraFrame::FolderViewCacheKey() const
{
    if (!Core::IsEntityId(FFolderId))
        return {};
    const TMessageListModel& model = FMessageList->Model();
    std::string search = Trimmed(SearchText());
    // The search is trimmed and lower-cased so that "Test " and "test" share an entry. The
    // parameter is unsigned char because std::tolower is undefined for negative values.
    std::transform(search.begin(), search.end(), search.begin(), [](unsigned char C) { return std::tolower(C); });
    return FAccountId + "|" + FFolderId + "|" + (FUnifiedInboxSelected ? "1" : "0") + "|"
        + std::to_string(SearchScopeIndex()) + "|" + search + "|"
        + (model.UnreadOnly() ? "1" : "0") + "|" + std::to_string(static_cast<int>(model.SortField())) + "|"
        + (model.SortDescending() ? "1" : "0");
}

// Stores a copy of the present view under its key, so that returning to the folder shows rows at
// once. While a load is current or the window exceeds MaxCachedMessages an older entry is removed
// instead, as it would no longer match what was on screen.
void TVelmoraFrame::StoreFolderViewCache()
{
    std::string key = FolderViewCacheKey();
    if (key.empty())
        return;
    if (FFolderLoadThread != nullptr || Messages().size() > static_cast<size_t>(MaxCachedMessages)) {
        // A partial or large window is never kept.
        FFolderViewCache.erase(key);
        return;
    }
    auto& entry = FFolderViewCache[key];
    if (!entry)
        entry = std::make_unique<TVelmoraFolderViewCache>();
    entry->Messages = Messages();
    entry->CategoryTexts = FMessageList->Model().CategoryTexts();
    Domain::TMailMessage selected;
    entry->SelectedMessageId = FMessageList->Model().TryGetSelectedMessage(selected) ? selected.Id : Core::TEntityId {};
    entry->MessageWindowOffset = FMessageWindowOffset;
    entry->TotalMessageCount = FTotalMessageCount;
    entry->ScrollOffset = FMessageList->Model().ScrollOffset();
    entry->LastUsed = ++FFolderViewCacheSerial;
    // Evicts the entry with the lowest LastUsed number until the limit holds. The serial rises
    // with each store and each restore, so the view just stored has the highest number and goes
    // last.
    while (FFolderViewCache.size() > static_cast<size_t>(MaxCachedViews)) {
        auto oldest = FFolderViewCache.begin();
        for (auto it = FFolderViewCache.begin(); it != FFolderViewCache.end(); ++it)
            if (it->second->LastUsed < oldest->second->LastUsed)
                oldest = it;
        FFolderViewCache.erase(oldest);
    }
}

// Shows a stored view without asking the store, and returns false if there is none for the current
// key. Read marks not yet written are applied to the copies, so messages marked since then do not
// come back as unread. The restored window takes over the stored offset and total too, so that
// paging continues where it stopped.
bool TVelmoraFrame::TryRestoreFolderViewCache()
{
    std::string key = FolderViewCacheKey();
    auto it = key.empty() ? FFolderViewCache.end() : FFolderViewCache.find(key);
    if (it == FFolderViewCache.end())
        return false;
    TVelmoraFolderViewCache& entry = *it->second;
    std::vector<Domain::TMailMessage> messages = entry.Messages;
    std::vector<std::string> texts = entry.CategoryTexts;
    int32_t removed = ApplyPendingReadStates(messages, texts);
    FMessageWindowOffset = entry.MessageWindowOffset;
    int32_t total = std::max(entry.TotalMessageCount - removed, static_cast<int32_t>(messages.size()));
    FMessageList->ApplySnapshot({}, {}, false, {});
    FMessageList->ApplySnapshot(std::move(messages), std::move(texts), false, entry.SelectedMessageId);
    // While scrolling back the list must not ask for more pages.
    FTotalMessageCount = static_cast<int32_t>(Messages().size());
    FMessageList->Model().SetScrollOffset(entry.ScrollOffset);
    FTotalMessageCount = total;
    UpdateCountLabel();
    FEmptyMessageLabel->setVisible(Messages().empty() || FMessageList->Model().SelectedIndex() < 0);
    entry.LastUsed = ++FFolderViewCacheSerial;
    SetMessageListLoading(false);
    // The pane shows the restored view's message, not the one of the folder left.
    ShowSelectedMessageInReadingPane();
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
    return true;
}

void TVelmoraFrame::ClearFolderViewCache()
{
    FFolderViewCache.clear();
    FFolderViewCacheSerial = 0;
}

// Tells everything to stop and returns without waiting, so the window stays responsive;
// ShutdownReady reports when the jobs have ended. The raised generations make results still on
// their way stale. Calling it again from the destructor is intended and repeats the same signals.
void TVelmoraFrame::BeginShutdown()
{
    FDestroying = true;
    FFolderLoadTimer->stop();
    FLoadingAnimationTimer->stop();
    ++FFolderLoadGeneration;
    FPendingFolderId.clear();
    FFolderCountRefreshPending = false;
    FInitialAccountRefreshPending = false;
    FInitialAccountRefreshActive = false;
    if (FFolderCountThread)
        FFolderCountThread->Terminate();
    for (auto& job : FFolderLoadThreads)
        job->Terminate();
    for (auto& job : FAvatarLoadThreads)
        job->Terminate();
    FReadStateRetryTimer->stop();
    ++FReadStateGeneration;
    if (FReadStateWriteThread)
        FReadStateWriteThread->Terminate();
    if (FReadingPaneController)
        FReadingPaneController->BeginShutdown();
}

// Asks without blocking, so it can be polled after BeginShutdown. Waiting for true before
// destroying the frame keeps the waits in the destructor short.
bool TVelmoraFrame::ShutdownReady() const
{
    if (FFolderCountThread && !FFolderCountThread->Finished())
        return false;
    if (FReadStateWriteThread && !FReadStateWriteThread->Finished())
        return false;
    for (const auto& job : FFolderLoadThreads)
        if (!job->Finished())
            return false;
    for (const auto& job : FAvatarLoadThreads)
        if (!job->Finished())
            return false;
    return !FReadingPaneController || FReadingPaneController->ShutdownReady();
}

}

namespace Velmora::UI {

// Only stored here; HtmlViewerLinkClick reads it at each click, so a change applies to the message
// already on display.
void TVelmoraFrame::ConfigureLinkSecurity(bool AConfirmLinks)
{
    FConfirmMailLinks = AConfirmLinks;
}

void TVelmoraFrame::ConfigureTypography(const std::string& AFolderFamily, float AFolderSize, const std::string& AListFamily,
    float AListSize, const std::string& APreviewFamily, float APreviewSize, const std::string& AReadingFamily, float AReadingSize)
{
    FFolderTree->SetFontFamily(AFolderFamily);
    FFolderTree->SetFontSize(AFolderSize);
    FMessageList->SetFonts(AListFamily, AListSize, APreviewFamily, APreviewSize);
    if (FReadingPaneView != nullptr) {
        FReadingPaneView->SetReadingFontFamily(AReadingFamily);
        FReadingPaneView->SetReadingFontSize(AReadingSize);
    }
}

// LinkServices is asked at each click and replaced by default services when it is not set. The
// link is judged together with the displayed message, which OpenMailLink receives along with the
// confirmation setting.
bool TVelmoraFrame::HtmlViewerLinkClick(HtmlViewer::THtmlViewer* AViewer, const std::string& AHref)
{
    const TMailLinkServices services = LinkServices ? LinkServices() : TMailLinkServices {};
    return OpenMailLink(AViewer != nullptr ? AViewer->Viewport() : nullptr, FReadingPaneController->DisplayedMessage(), AHref,
        FConfirmMailLinks, services);
}

}

namespace Velmora::UI {

// RemoteImageSettingsRunner takes the place of the dialog when it is set. With neither a runner
// nor a shared dialog the result stays false, just as after a cancelled dialog. True means the
// settings were accepted, whether or not the message was rendered again.
bool TVelmoraFrame::RemoteImageSettingsClick()
{
    bool accepted = false;
    if (RemoteImageSettingsRunner)
        accepted = RemoteImageSettingsRunner(FDatabaseFile);
    else if (auto* dialog = SharedDialogAs<TVelRemoteImageSettingsDialog>("TVelRemoteImageSettingsDialog"))
        accepted = dialog->Execute(FDatabaseFile);
    if (!accepted)
        return false;
    // The displayed message shows its images at once when the new settings let them through.
    const Domain::TMailMessage& displayed = FReadingPaneController->DisplayedMessage();
    if (Core::IsEntityId(displayed.Id) && ReadingPaneRemoteImagesAllowed(FDatabaseFile, displayed))
        FReadingPaneController->RerenderDisplayedMessage();
    return true;
}

}

namespace Velmora::UI {

// Image addresses are passed on only if the settings allow remote images for this message;
// otherwise the list stays empty. Any standard exception on the way, from writing the file to
// opening it, ends in an error text and false, so the success status appears only after the
// opening call has returned.
bool TVelmoraFrame::ViewInBrowserClick()
{
    const Domain::TMailMessage& displayed = FReadingPaneController->DisplayedMessage();
    try {
        std::vector<std::string> images;
        if (Core::IsEntityId(displayed.Id) && ReadingPaneRemoteImagesAllowed(FDatabaseFile, displayed))
            images = FReadingPaneController->DisplayedRemoteImageUrls();
        if (BrowserViewOpener) {
            // The same checks as the real opening, without the desktop.
            WriteMessageBrowserFile(displayed.Id, FReadingPaneController->DisplayedBrowserHtml(), images);
            BrowserViewOpener(displayed.Id, FReadingPaneController->DisplayedBrowserHtml(), images);
        } else {
            OpenMessageInBrowser(displayed.Id, FReadingPaneController->DisplayedBrowserHtml(), images);
        }
        ShowFrameStatus(LocalizedText("remoteImages.status.browserOpened", "Die Nachricht wurde im Browser geöffnet."));
        return true;
    } catch (const std::exception& error) {
        if (BrowserViewError)
            BrowserViewError(error.what());
        else
            PromptError(LocalizedText("common.error", "Fehler"),
                LocalizedText("remoteImages.error.browserFailed", "Die Browseransicht konnte nicht geöffnet werden.") + "\n"
                    + error.what());
        return false;
    }
}

}
