// The main window's frame events (status bar, counts, the synchronisation of a newly
// chosen folder), the saving of its view state 250 ms after the last change, the reset of
// the view from the backstage, and the background optimisation of the local store.

#include "UI/Shell/MainForm.h"

#include "Application/Contracts.h"
#include "Application/StorageMaintenance.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Views/FolderTree.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellPanels.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/StorageMaintenanceRuns.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/MailNotificationStack.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <QtWidgets/QScrollArea>

#include <cmath>
#include <exception>

namespace Velmora::UI {

// Ties the frames' callbacks and the two timers to this window's handlers. The mail frame is used
// without a test, so it must exist by now, as must both timers and the backstage; an entry of
// FFrames may be null or of another type, since dynamic_cast then gives null and the binding is
// left out. It has to run only once: a second call would connect each timer again, and every tick
// would then be handled twice.
void TVelmoraMainForm::BindViewStateEvents()
{
    FMailFrame->OnFolderChanged = [this] { MailFolderChanged(); };
    FMailFrame->OnFolderTitleChanged = [this] {
        if (FModuleHost)
            FModuleHost->UpdateCaptions();
    };
    FMailFrame->OnMailOperationQueued = [this] { MailOperationQueued(); };
    FMailFrame->OnOutboxRequeued = [this] { StartOutboxCheck(false); };
    FMailFrame->OnLayoutChanged = [this] { MailLayoutChanged(); };
    FMailFrame->OnStatusText = [this](const QString& AText) { MailPreviewStatusText(AText); };
    // The same handler serves every module frame; PimLayoutChanged sorts out by the sender which
    // reports count.
    for (QWidget* frame : FFrames)
        if (auto* moduleFrame = dynamic_cast<TVelModuleFrame*>(frame))
            moduleFrame->OnLayoutChanged = [this](QObject* ASender) { PimLayoutChanged(ASender); };
    // The sender is ignored because UpdateStatusCounts works the counts out afresh, so one lambda
    // can be copied into all three frames.
    auto counts = [this](QObject*) { UpdateStatusCounts(); };
    if (auto* contacts = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]))
        contacts->OnCountChanged = counts;
    if (auto* tasks = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]))
        tasks->OnCountChanged = counts;
    if (auto* notes = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]))
        notes->OnCountChanged = counts;
    // With the window as context object, Qt drops these connections when the window is destroyed,
    // so neither lambda can run on a dead window.
    connect(ViewPreferenceSaveTimer, &QTimer::timeout, this, [this] { ViewPreferenceSaveTimerTimer(); });
    connect(StorageMaintenanceTimer, &QTimer::timeout, this, [this] { StorageMaintenanceTimerTimer(); });
    // Kept as a replaceable function: ViewPreferenceSaveTimerTimer asks it at each tick and puts
    // the save off while it says true.
    FFormEdgeResizing = [this] { return velRibbon::IsFormEdgeResizing(this); };
    BindCalendarEvents();
    CreateBackstageOptions();
}

// Builds the options page once, nested as section, scroll area, page and column of controls. The
// Qt parents own all of it; the members kept here only point into that tree.
void TVelmoraMainForm::CreateBackstageOptions()
{
    BackstageOptionsSection = new velRibbon::TVelRibbonBackstageSection(FBackstage);
    BackstageOptionsSection->setObjectName(QStringLiteral("BackstageOptionsSection"));
    BackstageOptionsSection->SetCaption(ShellText("backstage.options.caption", "Optionen"));
    // The page scrolls when the window is lower than its options.
    auto* sectionLayout = new QVBoxLayout(BackstageOptionsSection);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(BackstageOptionsSection);
    scroll->setObjectName(QStringLiteral("BackstageOptionsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the viewport's width and at least its height; a scroll bar comes up only when
    // the layout needs more than that. Without it the page would keep its own size and not follow
    // the window.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("BackstageOptionsPage"));
    // The scroll area takes ownership of the page here. The page stays a descendant of the
    // section, so findChild on the section still reaches its title.
    scroll->setWidget(page);
    sectionLayout->addWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* title = new QLabel(ShellText("backstage.options.title", "Velmora-Optionen"), page);
    // RefreshBackstageOptionsTexts finds the title by this name. If the two differ, the title
    // keeps its first language after a change.
    title->setObjectName(QStringLiteral("BackstageOptionsTitle"));
    title->setFont(BrandFont(20, false));
    layout->addWidget(title);
    CreateBackstageOptionControls(page, layout);
    const TVelBackstageOptionsActions actions = CreateBackstageOptionsActions(layout);
    // Both buttons must be stored before the refresh below, which hands them on to have their
    // texts set.
    BackstageOptionsResetButton = actions.ResetButton;
    BackstageStorageOptimizeButton = actions.StorageOptimizeButton;
    RefreshBackstageOptionsTexts();
    // The stretch takes the spare height, so the controls stay together at the top of a tall
    // window.
    layout->addStretch(1);
    BackstageOptionsResetButton->OnClick = [this](velRibbon::TVelRibbonBackstageAction*) { BackstageOptionsResetButtonClick(); };
    BackstageStorageOptimizeButton->OnClick
        = [this](velRibbon::TVelRibbonBackstageAction*) { BackstageStorageOptimizeButtonClick(); };
}

namespace {

// A designed text of the window's backstage options in the current language (these
// controls have no Qt properties for the form walk to translate).
QString BackstageOptionsText(const QObject* AComponent, const char* AProperty, const QString& AGerman)
{
    // Before the localization stands there is no catalogue to ask, so the German text given by the
    // caller is shown.
    if (!LocalizationInitialized())
        return AGerman;
    // The key is built from form, object name and property: the section's caption is looked up as
    // "TVelmoraMainForm.BackstageOptionsSection.Caption". Renaming the object therefore loses its
    // translation, and the German text comes back.
    const std::string key = "TVelmoraMainForm." + AComponent->objectName().toStdString() + "." + AProperty;
    const Core::TVelmoraLocalizationCatalog& catalog = LocalizationCatalog();
    if (!catalog.HasUiProperty(key))
        return AGerman;
    return QString::fromStdString(catalog.TranslateUiProperty(key, AGerman.toStdString()));
}

}

// Sets every text of the options page again in the current language. It returns at once while the
// page has not been built, so it may be called at any time.
void TVelmoraMainForm::RefreshBackstageOptionsTexts()
{
    if (!BackstageOptionsSection)
        return;
    RefreshBackstageOptionLabels();
    BackstageOptionsSection->SetCaption(BackstageOptionsText(BackstageOptionsSection, "Caption", QStringLiteral("Optionen")));
    // The catalogue's rows for the title and the two tiles hold the texts of an older form
    // (German in every language): they are read under keys of their own.
    if (auto* title = BackstageOptionsSection->findChild<QLabel*>(QStringLiteral("BackstageOptionsTitle")))
        title->setText(ShellText("options.title", "Velmora-Optionen"));
    RefreshBackstageOptionsActionTexts({ BackstageOptionsResetButton, BackstageStorageOptimizeButton });
}

// Creates the maintenance runs and gives them the window only through callbacks. The
// send-and-receive runs must have been created before, because the links between the two at the
// end are made only if they exist.
void TVelmoraMainForm::CreateStorageMaintenance()
{
    FStorageMaintenanceRuns = std::make_unique<TStorageMaintenanceRuns>();
    TStorageMaintenanceRuns& maintenance = *FStorageMaintenanceRuns;
    // A factory set on the window beforehand wins over the one that opens the real store.
    maintenance.ContextFactory = FStorageMaintenanceContextFactory
        ? TStorageMaintenanceContextFactory(FStorageMaintenanceContextFactory)
        : TStorageMaintenanceContextFactory([](const std::string& AFile) { return OpenStorageMaintenanceContext(AFile); });
    maintenance.DatabaseFile = ProfileDatabaseFile();
    maintenance.ServiceAvailable = [this] { return FContext && FContext->FStorageMaintenance; };
    // Goes through both pointers without a test, so it may be asked only after ServiceAvailable
    // has answered true.
    maintenance.AutomaticMaintenanceDue = [this] { return FContext->FStorageMaintenance->AutomaticMaintenanceDue(); };
    // One busy part is enough: a single queued mail change makes this true even if nothing is
    // being sent or received. A worker that does not exist counts as idle.
    maintenance.WorkPending = [this] {
        return (FSendReceiveRuns && FSendReceiveRuns->Busy()) || (FMailMutationWorker && FMailMutationWorker->PendingCount() > 0)
            || (FMailSubmissionWorker && FMailSubmissionWorker->PendingCount() > 0);
    };
    maintenance.ShuttingDown = [this] { return FShuttingDown; };
    maintenance.CleanupImageCache = [] { return HtmlViewer::CleanupPersistentImageCache(); };
    maintenance.SetStatusText = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
    maintenance.Information = [this](const std::string& ATitle, const std::string& AText) {
        if (FPrompts)
            FPrompts->Info(ATitle, AText);
    };
    maintenance.Error = [this](const std::string& ATitle, const std::string& AText) {
        if (FPrompts)
            FPrompts->Error(ATitle, AText);
    };
    maintenance.SetActionEnabled = [this](bool AEnabled) {
        if (BackstageStorageOptimizeButton)
            BackstageStorageOptimizeButton->setEnabled(AEnabled);
    };
    // The interval is set before the start, so the first tick already comes after the new time;
    // start() on a running timer begins the wait again.
    maintenance.StartTimer = [this](int AIntervalMs) {
        StorageMaintenanceTimer->setInterval(AIntervalMs);
        StorageMaintenanceTimer->start();
    };
    maintenance.StopTimer = [this] { StorageMaintenanceTimer->stop(); };
    // Unlike StartTimer this does not wake a stopped timer, it only changes its interval.
    maintenance.SetTimerInterval = [this](int AIntervalMs) { StorageMaintenanceTimer->setInterval(AIntervalMs); };
    if (FSendReceiveRuns) {
        // The counterpart of WorkPending above: each side can ask whether the other is at work.
        // The pointer is tested at each call, so a missing maintenance counts as not held.
        FSendReceiveRuns->StorageMaintenanceHeld = [this] { return FStorageMaintenanceRuns && FStorageMaintenanceRuns->ThreadHeld(); };
        // Called on the cancellation thread; the maintenance outlives the runs.
        TStorageMaintenanceRuns* runs = FStorageMaintenanceRuns.get();
        // The lambda holds the plain pointer instead of the window, so the other thread does not
        // touch the window's members. It is valid only as long as this maintenance object lives.
        FSendReceiveRuns->CancelStorageMaintenance = [runs] { runs->CancelContext(); };
    }
}

// Frame events

void TVelmoraMainForm::MailFolderChanged()
{
    // Only starts the delay, so moving quickly through ten folders ends in one save, with the last
    // folder.
    ScheduleViewPreferenceSave();
    if (FMailFrame)
        SetStatusText(QString::fromStdString(FMailFrame->CurrentFolderDisplayName()));
    // A folder can change before the runs have been created; then no synchronisation is requested.
    if (FSendReceiveRuns)
        FSendReceiveRuns->RequestPreferredFolderSync(true);
}

void TVelmoraMainForm::MailOperationQueued()
{
    if (FSendReceiveRuns)
        FSendReceiveRuns->RequestPreferredFolderSync(false);
}

void TVelmoraMainForm::CaptureMailLayoutState()
{
    // The frame's panes as they stand: the folder pane's width, and the message pane's
    // extent beside or above the reading pane.
    if (!FMailFrame || !FViewPreferences)
        return;
    // The stored extents are the message pane's (the frame restores them as such).
    FMailFrame->CaptureLayoutState();
    // The folder pane's width is its dock group's, as the frame restores it and as the
    // PIM sidebars measure theirs; the pane inside the group is narrower by the group's
    // frame, and taking that would shrink the stored width at every save.
    if (auto* folderPane = FMailFrame->findChild<QWidget*>(QStringLiteral("FolderPane"));
        folderPane && folderPane->isVisible() && FMailFrame->FolderPaneWidth() > 0) {
        // One width is shared by the folder pane and the four PIM sidebars; SaveWorkspaceState
        // writes it to all five. A hidden pane does not get here, so its last visible width is
        // kept.
        FCanonicalSidebarWidth = FMailFrame->FolderPaneWidth();
        FViewPreferences->FFolderPaneWidth = static_cast<int32_t>(std::lround(FCanonicalSidebarWidth));
    }
    // The list's arrangement.
    FViewPreferences->FSortField = FMailFrame->CurrentSortField();
    FViewPreferences->FSortDescending = FMailFrame->SortIsDescending();
    FViewPreferences->FGroupMessages = FMailFrame->MessagesAreGrouped();
    FViewPreferences->FConversationsShown = FMailFrame->ConversationsAreShown();
    FViewPreferences->FTightSpacing = FMailFrame->UsesTightSpacing();
    FViewPreferences->FColumns = FMailFrame->MessageColumns();
    // The tree's expanded nodes, once it shows any.
    if (FMailFrame->FolderTree()->Model().RowCount() > 0) {
        // An empty tree has no expanded nodes to report, and storing that would wipe the user's
        // choice. The flag beside it marks that a stored set exists.
        FViewPreferences->FFolderTreeExpandedKeys = FMailFrame->FolderTreeExpandedKeys();
        FViewPreferences->FFolderTreeStateStored = true;
    }
    // Each extent is taken only when positive. With the reading pane on the right and a width of
    // 412.6, 413 is stored, while a bottom height of 0 leaves the earlier height as it was.
    if (FMailFrame->RightMessagePaneWidth() > 0)
        FViewPreferences->FRightMessagePaneWidth = static_cast<int32_t>(std::lround(FMailFrame->RightMessagePaneWidth()));
    if (FMailFrame->BottomMessagePaneHeight() > 0)
        FViewPreferences->FBottomMessagePaneHeight = static_cast<int32_t>(std::lround(FMailFrame->BottomMessagePaneHeight()));
}

void TVelmoraMainForm::MailLayoutChanged()
{
    // Before the first show the frame holds no stored state yet (the language applied in
    // FormCreate reports a view change): nothing to capture.
    if (!FInitialized || FLoadingViewPreferences || !FViewPreferences || FActiveModule != vmmMail)
        return;
    // Captured now and not only when the timer fires: SaveWorkspaceState captures the mail layout
    // only while mail is active. If the user changes to the calendar within the delay, the values
    // taken here are the ones saved.
    CaptureMailLayoutState();
    ScheduleViewPreferenceSave();
}

void TVelmoraMainForm::PimLayoutChanged(QObject* ASender)
{
    // While the module host is bringing the sidebars to one width, a frame's report is not a new
    // choice of the user and must not become the shared width.
    if (FLoadingViewPreferences || !FViewPreferences || (FModuleHost && FModuleHost->SynchronizingSidebarWidth()))
        return;
    // The null test comes first because an entry of FFrames may itself be null, and a null sender
    // would then match it.
    const bool pimFrame = ASender != nullptr
        && (ASender == FFrames[vmmCalendar] || ASender == FFrames[vmmContacts] || ASender == FFrames[vmmTasks]
            || ASender == FFrames[vmmNotes]);
    auto* frame = pimFrame ? dynamic_cast<TVelModuleFrame*>(ASender) : nullptr;
    if (!frame)
        return;
    FCanonicalSidebarWidth = frame->SidebarWidth();
    // Only the folder pane's value is set here; the four module widths follow from
    // FCanonicalSidebarWidth in SaveWorkspaceState.
    FViewPreferences->FFolderPaneWidth = static_cast<int32_t>(std::lround(FCanonicalSidebarWidth));
    ScheduleViewPreferenceSave();
}

// Shows the preview's text in the status bar for a while and then puts the earlier text back. From
// "Hell", link A, link B and an empty text, the bar shows A, then B, then "Hell" again.
void TVelmoraMainForm::MailPreviewStatusText(const QString& AText)
{
    if (!AText.trimmed().isEmpty()) {
        // Only the first text of a series saves the status. Saving at link B too would keep link A
        // as the text to return to.
        if (!FPreviewLinkStatusActive)
            FPreviewLinkPreviousStatus = StatusText();
        FPreviewLinkStatusActive = true;
        SetStatusText(AText);
        return;
    }
    // An empty text with no link showing has nothing to restore; going on would replace the
    // current status with an empty one.
    if (!FPreviewLinkStatusActive)
        return;
    SetStatusText(FPreviewLinkPreviousStatus);
    FPreviewLinkPreviousStatus.clear();
    FPreviewLinkStatusActive = false;
}

// View-state saving

void TVelmoraMainForm::ScheduleViewPreferenceSave()
{
    // Applying stored values, building the window and closing it all raise change events that are
    // not the user's, so none of them may start a save.
    if (FLoadingViewPreferences || !FInitialized || FShuttingDown)
        return;
    // Every call begins the wait anew: changes at 0, 100 and 200 ms give one save at about 450 ms.
    ViewPreferenceSaveTimer->stop();
    ViewPreferenceSaveTimer->start();
}

// The early return during a resize leaves the timer running, which needs a repeating timer: the
// next tick asks again until the edge is released. Only after that does stop() make this a single
// save.
void TVelmoraMainForm::ViewPreferenceSaveTimerTimer()
{
    // A resize by the window's own edges is followed by the save 250 ms after it ends.
    if (FFormEdgeResizing && FFormEdgeResizing())
        return;
    ViewPreferenceSaveTimer->stop();
    if (FShuttingDown)
        return;
    // The dock layouts are saved by the frames themselves, for all modules and not just the active
    // one, before the window's own values are written below.
    if (FMailFrame)
        FMailFrame->SaveDockLayout();
    if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        calendarFrame->SaveDockLayout();
    if (auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]))
        contactsFrame->SaveDockLayout();
    if (auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]))
        tasksFrame->SaveDockLayout();
    if (auto* notesFrame = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]))
        notesFrame->SaveDockLayout();
    SaveWorkspaceState();
}

// Gathers the whole view state into the preferences and writes it without delay. The timer comes
// here, and so do callers that want the save at once, such as the reset.
void TVelmoraMainForm::SaveWorkspaceState()
{
    if (!FViewPreferences)
        return;
    TVelmoraViewPreferences& preferences = *FViewPreferences;
    // Must come before the sidebar width is read, because the capture may renew
    // FCanonicalSidebarWidth. In another module the mail values captured last stay as they are.
    if (FActiveModule == vmmMail)
        CaptureMailLayoutState();
    const int32_t sidebar = static_cast<int32_t>(std::lround(FCanonicalSidebarWidth));
    // A width that is not known yet must not overwrite the stored ones: 219.6 is rounded to 220
    // and goes to all five fields, 0 leaves all five alone.
    if (sidebar > 0) {
        preferences.FFolderPaneWidth = sidebar;
        preferences.FCalendarSidebarWidth = sidebar;
        preferences.FContactsSidebarWidth = sidebar;
        preferences.FTasksSidebarWidth = sidebar;
        preferences.FNotesSidebarWidth = sidebar;
    }
    preferences.FLastModule = FActiveModule;
    preferences.FMessagePreviewLines = FMessagePreviewLines;
    preferences.FMessageViewMode = FMessageViewMode;
    preferences.FFolderPaneMode = FFolderPaneMode;
    preferences.FReadingPanePosition = FReadingPanePosition;
    preferences.FCompactReadingPanePosition = FCompactReadingPanePosition;
    preferences.FSingleReadingPanePosition = FSingleReadingPanePosition;
    preferences.FPreviewReadingPanePosition = FPreviewReadingPanePosition;
    if (FMainRibbon)
        preferences.FRibbonExpanded = FMainRibbon->Ribbon()->Expanded();
    CaptureFrameWorkspace();
    CaptureWindowPlacement();
    // Stays last, since a value copied into the preferences after this would not reach the file
    // until the next save.
    SaveViewPreferences();
}

// Resetting the view

void TVelmoraMainForm::ResetMailViewDefaults()
{
    // Sets the window's own view fields, then the stored list arrangement, then the frame. Nothing
    // is written to the file here; that is left to the caller.
    FMessageViewMode = mvmCompact;
    FMessagePreviewLines = 3;
    FReadingPanePosition = mrpRight;
    // Compact is the mode chosen above, so its remembered position goes back as well; those of the
    // single and preview modes are kept.
    FCompactReadingPanePosition = mrpRight;
    if (FViewPreferences) {
        // A freshly made values object supplies the defaults, so a default changed in that type
        // also changes what the reset gives.
        const TVelmoraViewPreferenceValues defaults;
        TVelmoraViewPreferences& preferences = *FViewPreferences;
        preferences.FColumns = defaults.FColumns;
        preferences.FSortField = defaults.FSortField;
        preferences.FSortDescending = defaults.FSortDescending;
        preferences.FGroupMessages = defaults.FGroupMessages;
        preferences.FConversationsShown = defaults.FConversationsShown;
        preferences.FTightSpacing = defaults.FTightSpacing;
    }
    // The frame's list follows, and the reading pane goes back to the right.
    if (FMailFrame) {
        FMailFrame->ResetMessageView();
        ApplyReadingPanePosition(mrpRight, true);
        // The commands are brought into line last, when mode, arrangement and reading pane already
        // have their new values.
        SyncViewModeCommands();
        SyncArrangementCommands();
    }
    SetStatusText(ShellText("view.reset.complete", "Die aktuelle Ansicht wurde zurückgesetzt."));
}

// Asks first and does nothing without a yes; with no prompts object there can be no yes, so
// nothing is reset either.
void TVelmoraMainForm::BackstageOptionsResetButtonClick()
{
    const std::string title = ShellText("options.reset.title", "Einstellungen zurücksetzen?").toStdString();
    const std::string prompt = ShellText("options.reset.prompt",
        "Die Mailansicht und die Anordnung von Ordnern, Mailliste und Vorschau werden auf die Standardwerte zurückgesetzt.")
                                   .toStdString();
    if (!FPrompts || !FPrompts->Confirm(title, prompt))
        return;
    // Docks and view are reset before the save, because SaveWorkspaceState reads the frames as
    // they stand and would otherwise store the old arrangement again.
    if (FMailFrame)
        FMailFrame->ResetDockLayout();
    for (TVelmoraModule module : { vmmCalendar, vmmContacts, vmmTasks, vmmNotes })
        if (auto* frame = dynamic_cast<TVelModuleFrame*>(FFrames[module]))
            frame->ResetDockLayout();
    ResetMailViewDefaults();
    SaveWorkspaceState();
    // Replaces the status text that ResetMailViewDefaults has just set, as this reset covered the
    // panes of all modules too.
    SetStatusText(ShellText("options.reset.complete", "Ansicht und Anordnung wurden auf die Standardwerte zurückgesetzt."));
    ShowOptionsSavedNotification();
}

void TVelmoraMainForm::ShowOptionsSavedNotification()
{
    if (FNotificationStack)
        FNotificationStack->ShowNotification(
            ShellText("notification.saved", "Optionen wurden gespeichert.").toStdString(), mnkSaved);
}

void TVelmoraMainForm::ShowNewMailNotification(int32_t ACount)
{
    if (ACount <= 0 || FNotificationStack == nullptr || !FViewPreferences)
        return;
    // The singular has a text of its own: 1 gives the sentence without a number, 5 gives "5 neue
    // E-Mails sind eingegangen.".
    const std::string text = ACount == 1
        ? LocalizedText("notification.newMail.one", "Eine neue E-Mail ist eingegangen.")
        : LocalizedFormat("notification.newMail.many", "%d neue E-Mails sind eingegangen.", { ACount });
    FNotificationStack->ShowNotification(text, mnkNewMail);
}

// Hands the notification to the window's event loop, so it is shown in the window's thread after
// the caller has returned, whichever thread called. Qt discards the queued call if the window is
// destroyed first.
void TVelmoraMainForm::QueueNewMailNotification(int32_t ACount)
{
    if (ACount <= 0)
        return;
    QMetaObject::invokeMethod(this, [this, ACount] {
        // Tested when the call runs and not when it is queued, since the shutdown may begin in
        // between.
        if (!FShuttingDown)
            ShowNewMailNotification(ACount);
    }, Qt::QueuedConnection);
}
// Storage maintenance

void TVelmoraMainForm::StorageMaintenanceTimerTimer()
{
    // An error escaping a timer would end the program; it goes to the status bar instead.
    try {
        // A tick that comes before the runs have been created does nothing.
        if (FStorageMaintenanceRuns)
            FStorageMaintenanceRuns->TimerTick();
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromUtf8(AError.what()));
    }
}

void TVelmoraMainForm::BackstageStorageOptimizeButtonClick()
{
    // A click handler is called from the event loop like a timer, so an exception must not leave
    // it either; its message goes to the status bar.
    try {
        if (FStorageMaintenanceRuns)
            FStorageMaintenanceRuns->Start(false);
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromUtf8(AError.what()));
    }
}

}
