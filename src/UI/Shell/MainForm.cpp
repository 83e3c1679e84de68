#include "UI/Shell/MainForm.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Compose/ComposeService.h"
#include "Application/Legal/LegalDocuments.h"
#include "Application/OutlookContracts.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Help/FeedbackDialog.h"
#include "UI/Help/HelpChatWindow.h"
#include "UI/Help/HelpDialog.h"
#include <QShortcut>
#include "UI/Learning/HelpLearningSeam.h"
#include "Core/SelfTestModes.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/RemoteImageActions.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Message/MessageForm.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/MessageList.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/Contact/ContactDialog.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Dialogs/Task/TaskDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Notes/NoteDialog.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Shell/LegalDialog.h"
#include "UI/Shell/UpdateDialogs.h"
#include "UI/Shell/LocalizedBackstage.h"
#include "UI/Shell/AppointmentMoves.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainFormContextCommands.h"
#include "UI/Shell/MainFormFileCommands.h"
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/DisplayScale.h"
#include "UI/Shell/MainFormMessageTags.h"
#include "Application/QuickSteps/QuickStepService.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Shell/PimModuleFrames.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/StorageMaintenanceRuns.h"
#include "Infrastructure/Push/ProviderNotifications.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/MainRibbon.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Dialogs/Reminder/ReminderDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/ShutdownDialog.h"
#include "velReport/Printing/Print.h"
#include "UI/Shell/StartModes.h"
#include "UI/Shell/StartupForm.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QPushButton>
#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace Velmora::UI {

namespace {

QTimer* MakeTimer(QObject* AOwner, const char* AName, int AIntervalMs, bool AEnabled)
{
    auto* timer = new QTimer(AOwner);
    timer->setObjectName(QString::fromLatin1(AName));
    timer->setInterval(AIntervalMs);
    if (AEnabled)
        timer->start();
    return timer;
}

}

TVelModuleFramePlaceholder::TVelModuleFramePlaceholder(const QString& AObjectName, const QString& ATitle, QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(AObjectName);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* label = new QLabel(ATitle, this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(BrandFont(16, true));
    layout->addWidget(label);
    auto* notice = new QLabel(ShellText("module.notAvailable", "Dieses Modul ist noch nicht verfügbar."), this);
    notice->setObjectName(QStringLiteral("NotAvailableLabel"));
    notice->setAlignment(Qt::AlignCenter);
    layout->addWidget(notice);
    layout->addStretch(1);
}

void WriteSelfTestResultFile(const std::string& AFile, std::string_view AText)
{
    Infrastructure::StorageFiles::ReplaceFileContents(AFile, "\xEF\xBB\xBF" + std::string(AText));
}

void WriteStartupReadyFile()
{
    std::string file = StartPath("VELMORA_STARTUP_READY_FILE");
    if (file.empty())
        return;
    try {
        WriteSelfTestResultFile(file, "READY");
    } catch (...) {
    }
}

TVelmoraMainForm::TVelmoraMainForm(QWidget* AParent)
    : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("VelmoraMainForm"));
    // The first of the forms every language change translates.
    RegisterForm(this);
    // The window placement routines tell the main window from the secondary ones by this.
    setProperty("velmoraMainForm", true);
    resize(1500, 900);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientLayout"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    FFrameHost = new QStackedWidget(client);
    FFrameHost->setObjectName(QStringLiteral("FrameHost"));
    layout->addWidget(FFrameHost);
    // No system frame: the ribbon is the caption bar, the window layout the border and the
    // resize edges, the status bar the bottom edge.
    setWindowFlag(Qt::FramelessWindowHint);
    FWindowLayout = new velRibbon::TVelRibbonLayout(this);
    auto* rootLayout = new QVBoxLayout(FWindowLayout);
    rootLayout->setContentsMargins(1, 1, 1, 1);
    rootLayout->setSpacing(0);
    rootLayout->addWidget(client, 1);
    setCentralWidget(FWindowLayout);
    const std::pair<const char*, std::pair<const char*, const char*>> frames[] = {
        { "MailFrame", { "module.mail", "E-Mail" } },
        { "CalendarFrame", { "module.calendar", "Kalender" } },
        { "ContactsFrame", { "module.contacts", "Kontakte" } },
        { "TasksFrame", { "module.tasks", "Aufgaben" } },
        { "NotesFrame", { "module.notes", "Notizen" } },
    };
    // The window is made while the splash is up: a call posted to the main thread
    // meanwhile waits for one frame or one part of the ribbon, not for all of them.
    for (size_t i = 0; i < std::size(frames); ++i) {
        if (i > 0)
            ProcessStartupEvents();
        if (i == vmmMail) {
            FMailFrame = new TVelmoraFrame(FFrameHost);
            FFrames[i] = FMailFrame;
            FMailFrame->OnMessageCountsChanged = [this] { UpdateStatusCounts(); };
            FMailFrame->OnModuleSelected = [this](QObject*, TVelmoraModule AModule) { ActivateModule(AModule); };
            // The prompt to enter a search term is answered once there is one; it does not
            // stay over the search's results.
            connect(FMailFrame->SearchEdit(), &QLineEdit::textChanged, this, [this](const QString& AText) {
                if (!AText.trimmed().isEmpty() && StatusText() == ShellText("main.search.enterTerm", "Suchbegriff eingeben."))
                    SetStatusText(ShellText("status.ready", "Bereit"));
            });
            FFrameHost->addWidget(FFrames[i]);
            continue;
        }
        if (i == vmmCalendar || i == vmmContacts) {
            FFrames[i] = i == vmmCalendar ? static_cast<QWidget*>(new TVelCalendarFrame(FFrameHost))
                                          : static_cast<QWidget*>(new TVelContactsFrame(FFrameHost));
            FFrameHost->addWidget(FFrames[i]);
            continue;
        }
        if (i == vmmTasks || i == vmmNotes) {
            FFrames[i] = i == vmmTasks ? static_cast<QWidget*>(new TVelTasksFrame(FFrameHost))
                                       : static_cast<QWidget*>(new TVelNotesFrame(FFrameHost));
            FFrameHost->addWidget(FFrames[i]);
            continue;
        }
        FFrames[i] = new TVelModuleFramePlaceholder(QString::fromLatin1(frames[i].first),
            ShellText(frames[i].second.first, frames[i].second.second), FFrameHost);
        FFrameHost->addWidget(FFrames[i]);
    }
    FFrameHost->setCurrentWidget(FFrames[vmmMail]);
    // A module switcher's click switches the window's module, whichever frame it sits in.
    for (QWidget* frame : FFrames)
        if (auto* moduleFrame = dynamic_cast<TVelModuleFrame*>(frame))
            moduleFrame->OnModuleSelected = [this](QObject*, TVelmoraModule AModule) { ActivateModule(AModule); };

    ProcessStartupEvents();
    FMainRibbon = std::make_unique<TVelmoraMainRibbon>(this, [] { ProcessStartupEvents(); });
    rootLayout->insertWidget(0, FMainRibbon->Ribbon());
    FMainRibbon->Ribbon()->SetUseAsFormCaption(true);
    FMainRibbon->Ribbon()->SetShowWindowButtons(true);
    FWindowLayout->SetRibbon(FMainRibbon->Ribbon());
    BindRibbonCommands();
    new TMainKeyFilter(this, [this](uint16_t& AKey, char16_t& AChar, uint8_t AShift) { return FormKeyDown(AKey, AChar, AShift); });

    FStatusBar = new velRibbon::TVelRibbonStatusBar(FWindowLayout);
    FStatusBar->SetLeftText(ShellText("status.ready", "Bereit"));
    FStatusBar->SetRightText(ShellText("status.counts.empty", "0 Elemente · 0 ungelesen"));
    FStatusBar->SetRibbon(FMainRibbon->Ribbon());
    rootLayout->addWidget(FStatusBar);
    // One colour scheme for the caption bar, the border and the status bar; the theme
    // controller writes the style's colours into it.
    auto* styler = new velRibbon::TVelRibbonStyler(this);
    styler->setObjectName(QStringLiteral("RibbonStyler"));
    styler->SetRibbon(FMainRibbon->Ribbon());
    FWindowLayout->SetStyleManager(styler);
    FStatusBar->SetStyleManager(styler);
    FNotificationStack = new TMailNotificationStack(this);
    PlaceNotificationStack();
    // The File view; its pages come with the backstage options. "Beenden" closes the window
    // through its close path, so the ordered shutdown runs.
    FBackstage = new TVelmoraLocalizedBackstage(this);
    FBackstage->SetBottomButtonMode(velRibbon::bbmExit);
    FBackstage->SetBottomButtonVisible(true);
    FBackstage->SetBottomButtonText(ShellText("app.exit", "Beenden"));
    FMainRibbon->Ribbon()->SetBackstage(FBackstage);
    CreateBackstageProductInfoSection();
    CreateBackstageFilePages();
    CreateBackstageAccountSection();

    ReminderTimer = MakeTimer(this, "ReminderTimer", 60000, true);
    SyncTimer = MakeTimer(this, "SyncTimer", 1500, true);
    AccountSetupTimer = MakeTimer(this, "AccountSetupTimer", 200, false);
    ShutdownTimer = MakeTimer(this, "ShutdownTimer", 100, false);
    ModuleSwitchTimer = MakeTimer(this, "ModuleSwitchTimer", 25, false);
    PimPreloadTimer = MakeTimer(this, "PimPreloadTimer", 500, false);
    ViewPreferenceSaveTimer = MakeTimer(this, "ViewPreferenceSaveTimer", 250, false);
    DisplayScaleTimer = MakeTimer(this, "DisplayScaleTimer", 16, false);
    WorkspaceStateTimer = MakeTimer(this, "WorkspaceStateTimer", 250, true);
    StorageMaintenanceTimer = MakeTimer(this, "StorageMaintenanceTimer", 120000, false);
    connect(ShutdownTimer, &QTimer::timeout, this, [this] { ShutdownTimerTimer(); });
    connect(SyncTimer, &QTimer::timeout, this, [this] { SyncTimerTimer(); });
    connect(AccountSetupTimer, &QTimer::timeout, this, [this] { AccountSetupTimerTimer(); });
    BindViewStateEvents();
    CreateDisplayScale();
    CreateModuleSwitching();
    // The switcher shows a module's ribbon groups in its deferred step and asks for the
    // command states whenever they may have changed.
    FModuleHost->OnApplyModuleRibbon = [this](TVelmoraModule AModule) {
        if (FMainRibbon)
            FMainRibbon->Presenter().ApplyModule(AModule);
    };
    FModuleHost->OnUpdateCommandStates = [this] { UpdateCommandStates(); };
    FModuleHost->OnRibbonCaption = [this](const QString& ACaption) {
        if (FMainRibbon)
            FMainRibbon->Ribbon()->SetCaption(ACaption);
    };

    FForceExit = [](int ACode) { ::_exit(ACode); };
    FNotificationsBusy = [this] { return FProviderNotifications != nullptr && !FProviderNotifications->IsStopped(); };
}

TVelmoraMainForm::~TVelmoraMainForm()
{
    WriteShellTrace("FORM_DESTROY_BEGIN");
    FDestroying = true;
    // The outbox question ends on its own context; its answer is not wanted any more.
    if (FOutboxCheckJob) {
        FOutboxCheckJob->Terminate();
        FOutboxCheckJob->Wait();
        FOutboxCheckJob->DropQueuedCalls();
        FOutboxCheckJob.reset();
    }
    // A rules run ends at its next message; what it filed so far stays filed.
    if (FRulesJob) {
        FRulesJob->Terminate();
        FRulesJob->Wait();
        FRulesJob->DropQueuedCalls();
        FRulesJob.reset();
    }
    // The move being stored is waited for; the views it would reload are not.
    FAppointmentMoves.reset();
    // No command runs while the window comes apart.
    FMainRibbon.reset();
    // Decrypted mail handed to the browser does not outlive the program.
    RemoveBrowserViewFiles();
    // Module loads and the preload first: their steps are dropped before they go.
    FModuleSwitcher.reset();
    WriteShellTrace("FORM_DESTROY_MODULE_WORK_READY");
    // A run still going is cancelled and waited for; its queued steps are dropped.
    FSendReceiveRuns.reset();
    WriteShellTrace("FORM_DESTROY_SYNC_READY");
    // A maintenance job still going ends on its cancelled context; its result is dropped.
    FStorageMaintenanceRuns.reset();
    UnbindSharedWindows();
    // Detached calendar windows read the store on the main thread: they go before it.
    for (const QPointer<TVelCalendarWindow>& window : FCalendarWindows)
        delete window.data();
    FCalendarWindows.clear();
    // The queue workers finish what they hold (the shutdown waited for them) before the
    // context goes; their completions that have not run are dropped.
    FMailSubmissionWorker.reset();
    FMailMutationWorker.reset();
    WriteShellTrace("FORM_DESTROY_MUTATIONS_READY");
    // The mail frame's workers finish before the context they were started beside.
    WriteShellTrace("FORM_DESTROY_MAIL_FRAME_BEGIN");
    TVelmoraFrame* frame = FMailFrame;
    FMailFrame = nullptr;
    delete frame;
    WriteShellTrace("FORM_DESTROY_MAIL_FRAME_READY");
    // The push workers and everything that calls back into the window go first.
    FProviderNotifications.reset();
    ReleaseHelpChat();
    DisconnectHelpLearning();
    FContext.reset();
    FViewPreferences.reset();
    FThemeController.reset();
    // The window placements were kept in this window's data root; a window made after it
    // (another main window on another root) must not write into that folder.
    if (!FDataRoot.empty() && WindowSettingsFile() == (std::filesystem::path(FDataRoot) / "velmora-ui.ini").string())
        FinalizeWindowSettings();
    WriteShellTrace("FORM_DESTROY_COMPLETE");
}

// The shared windows outlive the main window and its context: each lets go of the
// context before the context goes, in a fixed order, the ones with pool tasks after
// waiting for them (their tasks use their own copies but share the context's vault and
// clients).
void TVelmoraMainForm::UnbindSharedWindows()
{
    if (auto* folders = SharedDialogAs<TVelFolderDialog>("TVelFolderDialog"); folders && folders->IsBound()) {
        folders->Unbind();
        folders->WaitForTasks();
    }
    if (auto* signatures = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog"))
        signatures->Unbind();
    if (auto* automation = SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog"); automation && automation->IsBound())
        automation->Unbind();
    if (auto* replies = SharedDialogAs<TVelAutomaticReplyDialog>("TVelAutomaticReplyDialog")) {
        replies->Unbind();
        replies->WaitForTasks();
    }
    if (auto* accounts = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog"); accounts && accounts->IsBound())
        accounts->Unbind();
    if (auto* delegates = SharedDialogAs<TVelDelegateDialog>("TVelDelegateDialog"); delegates && delegates->IsBound()) {
        delegates->Unbind();
        delegates->WaitForTasks();
    }
    if (auto* noteDialog = SharedDialogAs<TVelNoteDialog>("TVelNoteDialog"))
        noteDialog->Editor().Unbind();
    // The item dialogs hold the context's repositories and services and this window's
    // handlers.
    if (auto* reminders = SharedDialogAs<TVelReminderDialog>("TVelReminderDialog"))
        reminders->Unbind();
    if (auto* tasks = SharedDialogAs<TVelTaskDialog>("TVelTaskDialog"))
        tasks->Unbind();
    if (auto* contacts = SharedDialogAs<TVelContactDialog>("TVelContactDialog"))
        contacts->Unbind();
    if (auto* groups = SharedDialogAs<TVelDistributionListDialog>("TVelDistributionListDialog"))
        groups->Unbind();
    if (auto* appointments = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog"))
        appointments->Unbind();
    if (auto* addressBook = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog"))
        addressBook->Unbind();
    if (auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm"))
        compose->Unbind();
    if (auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm"))
        messageForm->Unbind();
}

std::string TVelmoraMainForm::ProfileDatabaseFile() { return Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(); }

QString TVelmoraMainForm::ProductCaption()
{
    return QStringLiteral("Velmora · © %1 Tervane").arg(QDate::currentDate().year());
}

const char* TVelmoraMainForm::ApplicationVersion() { return "1.0.0.0"; }

bool TVelmoraMainForm::LaunchPendingUpdateInstaller(std::string& AError)
{
    AError.clear();
    if (FPendingUpdate.IsEmpty())
        return true;
    const std::string program = FApplicationFileName.empty() ? QCoreApplication::applicationFilePath().toStdString() : FApplicationFileName;
    if (!Infrastructure::TVelmoraUpdateInstaller::LaunchInstaller(FPendingUpdate, program, AError))
        return false;
    FPendingUpdate = {};
    return true;
}

// Status texts may come as lower layers raised them (an error's message): shown in the
// interface language.
void TVelmoraMainForm::SetStatusText(const QString& AText)
{
    FStatusBar->SetLeftText(QString::fromStdString(LocalizedRaisedText(AText.toStdString())));
}

QString TVelmoraMainForm::StatusText() const { return FStatusBar->LeftText(); }
QString TVelmoraMainForm::StatusCountsText() const { return FStatusBar->RightText(); }

void TVelmoraMainForm::RefreshWindowChrome()
{
    if (!FWindowLayout || !FStatusBar || !FMainRibbon)
        return;
    // Whether the borderless window can be resized changes with its state.
    FWindowLayout->RefreshWindowState();
    FStatusBar->RefreshWindowState();
    FMainRibbon->Ribbon()->UpdateResizeHandles();
    if (FBackstage != nullptr && !FBackstage->isHidden())
        FBackstage->UpdateLayout();
}

void TVelmoraMainForm::resizeEvent(QResizeEvent* AEvent)
{
    QMainWindow::resizeEvent(AEvent);
    RefreshWindowChrome();
    PlaceNotificationStack();
    FormResize();
}

// The toasts sit in the bottom-right corner: 16 from the right edge, 20 above the bottom.
void TVelmoraMainForm::PlaceNotificationStack()
{
    if (FNotificationStack != nullptr)
        FNotificationStack->move(width() - 16 - FNotificationStack->width(), height() - 20 - FNotificationStack->height());
}

void TVelmoraMainForm::changeEvent(QEvent* AEvent)
{
    QMainWindow::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowStateChange && FMainRibbon)
        RefreshWindowChrome();
    // Activating the main window lifts the secondary window last in front above it again.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
        RestoreForegroundForm();
}

void TVelmoraMainForm::ApplyLocalization()
{
    // Qt's own texts (month names of a date picker) follow the program's language, not
    // the environment's.
    QLocale::setDefault(QLocale(QString::fromStdString(LocalizationCatalog().CurrentTag())));
    for (QWidget* form : RegisteredForms())
        form->setLocale(QLocale());
    // The designed texts of every form, then what the window and its frames set in code.
    // During the start a call posted to the main thread waits for one form, not for all.
    LocalizeAllForms([] { ProcessStartupEvents(); });
    RefreshBackstageOptionsTexts();
    if (DisplayScaleDecreaseButton) {
        DisplayScaleDecreaseButton->setToolTip(ShellText("displayScale.decrease", "Anzeige verkleinern"));
        DisplayScaleIncreaseButton->setToolTip(ShellText("displayScale.increase", "Anzeige vergrößern"));
    }
    setWindowTitle(ProductCaption());
    FMainRibbon->Ribbon()->SetCaption(windowTitle());
    if (FModuleHost)
        FModuleHost->UpdateCaptions();
    ProcessStartupEvents();
    FMainRibbon->ApplyLocalization(&LocalizationCatalog());
    ProcessStartupEvents();
    FMailFrame->RefreshLocalization();
    RefreshBackstageAccountTexts();
    RefreshBackstageProductInfoTexts();
    RefreshBackstageFileTexts();
    FBackstage->SetBottomButtonText(ShellText("app.exit", "Beenden"));
    for (QWidget* frame : FFrames)
        if (auto* moduleFrame = dynamic_cast<TVelModuleFrame*>(frame))
            moduleFrame->Workspace().RefreshCaptions();
    for (QWidget* form : RegisteredForms())
        RefreshDefaultHints(form);
    if (FModuleHost)
        UpdateStatusCounts();
    // The option lists whose items are texts of the language.
    FillLanguageOptions();
    FillStyleOptions();
    FillNotificationOptions();
}

void TVelmoraMainForm::ChangeLanguage(const std::string& ALanguageTag)
{
    LocalizationCatalog().SetCurrentTag(ALanguageTag);
    if (FViewPreferences) {
        FViewPreferences->FLanguageTag = ALanguageTag;
        FViewPreferences->Save();
    }
    ApplyLocalization();
    // The last status came in the language before.
    SetStatusText(ShellText("status.ready", "Bereit"));
}

void TVelmoraMainForm::UpdateStatusCounts()
{
    // A frame may report its counts while the window is still being made.
    if (FModuleHost)
        FModuleHost->UpdateStatusCounts();
}

void TVelmoraMainForm::FormCreate()
{
    WriteShellTrace("FORM_CREATE_BEGIN");
    bool ribbonSmoke = IsStartPathSet("VELMORA_RIBBON_SMOKE_DIR");
    if (ribbonSmoke)
        SyncTimer->stop();
    SetStartupProgressText("startup.storage.status", "Lokaler Speicher wird geprüft", "startup.storage.detail",
        "Einstellungen und verschlüsselte Profildaten werden vorbereitet …", 0.80f);

    {
        Infrastructure::TVelmoraStorageLayout layout(ProfileDatabaseFile());
        layout.MigrateLegacyPreferences();
        FDataRoot = layout.RootDirectory();
        InitializeWindowSettingsFile(FDataRoot);
    }
    WriteShellTrace("FORM_CREATE_STORAGE_READY");
    // The window placement routines read and write their sections of the same file.
    WriteShellTrace("FORM_CREATE_WINDOW_SIZING_READY");

    FThemeController = std::make_unique<TVelmoraThemeController>(FDataRoot);
    FStartupVisualStyle = FThemeController->LoadPreferredStyle();
    WriteShellTrace("FORM_CREATE_STYLE_LOADED");
    ApplyVisualStyle(FStartupVisualStyle, false);
    WriteShellTrace("FORM_CREATE_PALETTE_APPLIED");
    WriteShellTrace("FORM_CREATE_THEME_READY");

    FViewPreferences = std::make_unique<TVelmoraViewPreferences>(FDataRoot);
    WriteShellTrace("FORM_CREATE_PREFERENCES_CREATED");
    FViewPreferences->Load();
    FCanonicalSidebarWidth = FViewPreferences->FFolderPaneWidth > 0 ? static_cast<float>(FViewPreferences->FFolderPaneWidth) : 240.0f;
    ShowStoredDisplayScale();
    WriteShellTrace("FORM_CREATE_PREFERENCES_LOADED");

    SetStartupProgressText("startup.appearance.status", "Sprache und Design werden geladen", "startup.appearance.detail",
        "Velmora passt die Oberfläche an deine Einstellungen an …", 0.84f);
    InitializeLocalization(ProgramLanguageFolder(), FViewPreferences->FLanguageTag);
    ApplyLocalization();
    WriteShellTrace("FORM_CREATE_LOCALIZATION_INITIALIZED");
    FillComposeFontOptions();
    FillTypographyOptions();
    FillLinkSafetyOption();
    if (BackstageUpdateButton)
        BackstageUpdateButton->setEnabled(static_cast<bool>(FCheckForUpdate));
    WriteShellTrace("FORM_CREATE_LANGUAGE_OPTIONS_READY");

    FLoadingViewPreferences = true;
    SetStartupProgressText("startup.mailboxes.status", "Postfächer werden geöffnet", "startup.data.detail",
        "Lokale Mail-, Kalender- und Kontaktdaten werden verbunden …", 0.89f);

    FContext = std::make_unique<Infrastructure::TVelmoraContext>(ProfileDatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
    WriteShellTrace("FORM_CREATE_CONTEXT_CREATED");
    // The help learner takes the data root and the vault the window holds; it is set
    // up on its first use, not here.
    ConnectHelpLearning(FDataRoot, FContext->FCredentialVault);
    // What the previous run left half prepared is failed before any worker could see it.
    FRecoveredSubmissions = FContext->FComposeService->RecoverInterruptedSubmissions();
    // And no record of theirs goes on naming the user's own file.
    try {
        Application::TComposeService::TAttachmentFileSteps steps;
        steps.Root = [this](const Core::TEntityId& AAccountId) { return FContext->AttachmentRootForAccount(AAccountId); };
        steps.Copy = &Infrastructure::CopyAttachmentFile;
        steps.ContentSize = &Infrastructure::AttachmentContentSize;
        FContext->FComposeService->AdoptInterruptedAttachmentFiles(steps);
    } catch (const std::exception& AError) {
        WriteShellTrace(std::string("DRAFT_ATTACHMENTS_NOT_ADOPTED=") + AError.what());
    }
    CreateMailQueueWorkers();
    CreateFolderCommands();

    // A server's change notice asks for a send-and-receive of the preferred folders.
    FProviderNotifications = std::make_unique<Infrastructure::TProviderNotificationManager>(
        FContext->FAccountRepository, FContext->FCredentialVault, [this](const Core::TEntityId&) { ProviderChangeDetected(); });

    FInitialized = false;
    FInitialSyncPending = !ribbonSmoke;
    FFolderSyncPending = false;
    FBackgroundSyncResumePending = false;
    FOutboxSendPending = false;
    CreateSendReceiveRuns();
    CreateStorageMaintenance();
    StartOutboxCheck(ribbonSmoke);
    CreateMailCommands();
    CreateMessageTagCommands();
    CreateContextCommands();
    CreateFileCommands();
    FFormShowComplete = false;
    FCloseRequestedDuringStartup = false;
    FShuttingDown = false;
    FShutdownReadyToClose = false;
}

void TVelmoraMainForm::showEvent(QShowEvent* AEvent)
{
    // Every showing fits the program's windows onto the display they belong to, the main
    // window among them (it is not one of the registered secondary forms). The show event
    // comes before the window system maps the window, so it never appears wider than the
    // work area of its display.
    FitFormToDisplay(this);
    FitAllFormsToDisplay();
    QMainWindow::showEvent(AEvent);
    FormShow();
}

std::vector<TVelModuleNavigationFrame*> TVelmoraMainForm::ModuleNavigations() const
{
    std::vector<TVelModuleNavigationFrame*> result;
    if (FMailFrame != nullptr && FMailFrame->ModuleNavigation() != nullptr)
        result.push_back(FMailFrame->ModuleNavigation());
    for (QWidget* frame : FFrames)
        if (auto* moduleFrame = dynamic_cast<TVelModuleFrame*>(frame); moduleFrame && moduleFrame->ModuleNavigation())
            result.push_back(moduleFrame->ModuleNavigation());
    return result;
}

void TVelmoraMainForm::ActivateModule(TVelmoraModule AModule)
{
    FActiveModule = AModule;
    FModuleSwitcher->ActivateModule(AModule);
}

void TVelmoraMainForm::BindRibbonCommands()
{
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    commands.BindModuleSwitch([this](TVelmoraModule AModule) { ActivateModule(AModule); });
    commands.Bind("SearchButtonClick", [this] { SearchButtonClick(); });
    if (SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog") != nullptr)
        commands.Bind("AddressBookMainButtonClick", [this] { AddressBookMainButtonClick(); });
    commands.Bind("ShowHelpChat", [this] { ShowHelpChat(this, HelpTopicForModuleIndex(FActiveModule)); });
    for (const char* handler : {"ShowHelpDialog", "ProductHelpButtonClick"})
        commands.Bind(handler, [this] { ShowHelpDialog(this, HelpTopicForModuleIndex(FActiveModule)); });
    // The "?" of the title bar is the Help page's "Hilfe (F1)".
    FMainRibbon->Ribbon()->OnHelpButtonClick = [this](velRibbon::TVelRibbon*) {
        if (FMainRibbon)
            FMainRibbon->Presenter().Run("ProductHelpButtonClick", FActiveModule);
    };
    const std::pair<const char*, TFeedbackKind> feedback[] = {
        {"BugFeedbackButtonClick", fkBug}, {"FeedbackButtonClick", fkIdea}, {"WishFeedbackButtonClick", fkWish}};
    for (const auto& [handler, kind] : feedback)
        commands.Bind(handler, [this, kind = kind] { ShowFeedbackDialog(this, &ProgramSupportTicketClient(), kind, {}, {}, {}); });
    // F1 and Shift+F1 go where the key map sends them.
    for (const bool shift : {false, true}) {
        auto* helpKey = new QShortcut(shift ? QKeySequence(Qt::SHIFT | Qt::Key_F1) : QKeySequence(Qt::Key_F1), this);
        connect(helpKey, &QShortcut::activated, this, [this, shift] {
            if (FMainRibbon) {
                TMainKeyContext context;
                context.Module = FActiveModule;
                FMainRibbon->Presenter().Run(
                    ResolveMainKey(context, mvkF1, 0, shift ? mssShift : 0).Handler, FActiveModule);
            }
        });
    }
    BindViewStyleCommands();
    commands.Bind("ExecuteSearch", [this] {
        if (FMailFrame)
            FMailFrame->RequestMessageListLoad(1, true);
    });
    // The selection decides the command states; whoever else listens keeps listening.
    TVelmoraMessageList* list = FMailFrame->MessageList();
    list->OnSelectionChanged = [this, previous = list->OnSelectionChanged] {
        if (previous)
            previous();
        UpdateCommandStates();
    };
    BindWindowCommands();
    commands.ApplyModule(FActiveModule);
}

void TVelmoraMainForm::ApplyVisualStyle(TVelmoraVisualStyle AStyle, bool APersist)
{
    if (!FThemeController)
        return;
    try {
        FThemeController->ApplyGlobalStyle(AStyle, APersist);
    } catch (const Infrastructure::EInOutError& error) {
        // The style is applied; only storing the choice failed.
        ReportSettingsWriteFailure(QString::fromStdString(error.Message()));
    }
    if (FMainRibbon) {
        const std::pair<const char*, TVelmoraVisualStyle> buttons[] = { { "AutoStyleButton", vvsAuto },
            { "LightStyleButton", vvsLight }, { "DarkStyleButton", vvsDark } };
        for (const auto& [name, style] : buttons)
            if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button(name))
                button->SetChecked(style == AStyle);
    }
    FThemeController->ApplyPaletteToAllForms();
    if (FModuleHost)
        FModuleHost->ApplyNavigationPalette();
    // The folder pane is a navigation area: it takes the navigation palette, as the list does.
    const TVelmoraThemePalette navigation = TVelmoraThemeController::NavigationPaletteFor(FThemeController->CurrentStyle());
    if (FMailFrame)
        FMailFrame->ApplyFolderPalette(navigation.ContentColor, navigation.TextColor, navigation.MutedTextColor,
            navigation.ListLineColor, navigation.SelectedColor, navigation.HoverColor, navigation.AccentColor);
}

void TVelmoraMainForm::UpdateCommandStates()
{
    if (!FMainRibbon)
        return;
    TCommandStateInput input;
    input.Module = FActiveModule;
    input.RulesRunning = RulesRunning();
    input.MessageSelected = FMailFrame != nullptr && FMailFrame->MessageList()->Model().SelectedIndex() >= 0;
    if (FMailCommands) {
        input.MeetingResponseRunning = FMailCommands->MeetingResponseRunning();
        input.CanRespondToMeeting = input.MessageSelected && FMailCommands->CanRespondToSelectedMeeting();
    }
    if (FMessageTagCommands && input.MessageSelected && FActiveModule == vmmMail) {
        const TVelQuickStepAvailability steps = FMessageTagCommands->QuickStepAvailability();
        input.HasArchiveQuickStep = steps.Archive;
        input.HasMarkReadQuickStep = steps.MarkRead;
        input.HasAdvancedQuickStep = steps.Advanced;
        const TVelCategoryMenuState& menu = FMessageTagCommands->MenuState();
        input.CategorizeMenuEntries = static_cast<int32_t>(
            std::count_if(menu.Buttons.begin(), menu.Buttons.end(), [](const TVelCategoryMenuButton& AButton) { return AButton.Visible; }));
        input.MessageHasCategories = menu.ClearEnabled;
    }
    // The selected item of each PIM module.
    if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar])) {
        Domain::TAppointment appointment;
        input.AppointmentSelected = calendar->TryGetSelectedAppointment(appointment);
        // One deletion at a time: Delete waits while one reaches its server.
        input.AppointmentCalendarWritable = input.AppointmentSelected && calendar->CanModifySelectedAppointment()
            && !(FPimCommands && FPimCommands->AppointmentDeleteRunning());
    }
    if (auto* contacts = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts])) {
        Domain::TContact contact;
        input.ContactSelected = contacts->TryGetSelectedContact(contact);
    }
    if (auto* tasks = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks])) {
        Domain::TMailTask task;
        input.TaskSelected = tasks->TryGetSelectedTask(task);
        input.TaskChangeable = input.TaskSelected && !task.IsReadOnly;
    }
    if (auto* notes = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes])) {
        Domain::TNote note;
        input.NoteSelected = notes->TryGetSelectedNote(note);
        input.NoteChangeable = input.NoteSelected && !note.IsReadOnly;
    }
    FMainRibbon->Presenter().UpdateCommandStates(input);
}

bool TVelmoraMainForm::FormKeyDown(uint16_t& AKey, char16_t& AChar, uint8_t AShift)
{
    if (!FMainRibbon)
        return false;
    TMainKeyContext context;
    context.Module = FActiveModule;
    // The window's focus widget: the window need not be the active one.
    context.SearchBoxFocused = FMailFrame != nullptr && focusWidget() == FMailFrame->SearchEdit();
    context.MessageSelected = FMainRibbon->Presenter().StateInput().MessageSelected;
    // Ctrl+Shift and a key that an advanced QuickStep of the selected message's account carries.
    context.HasAdvancedQuickStep = [this](uint16_t AKeyCode) {
        Domain::TMailMessage message;
        Domain::TOutlookQuickStep step;
        if (!FContext->FQuickStepService || !FMailFrame->TryGetSelectedMessage(message)
            || !FContext->FQuickStepService->TryGetAdvancedQuickStepByShortcut(message.AccountId, AKeyCode, true, true, false, step))
            return false;
        FQuickStepKey = AKeyCode;
        return true;
    };
    return FMainRibbon->Presenter().FormKeyDown(context, AKey, AChar, AShift);
}

// The address book opened from the ribbon is a place to look people up: nothing is
// addressed, so what the user picks is not used.
void TVelmoraMainForm::AddressBookMainButtonClick()
{
    auto* dialog = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog");
    if (!FContext || dialog == nullptr)
        return;
    if (!dialog->Presenter().IsBound())
        dialog->Bind(FContext->FContactRepository, AddressBookDirectoryOf(FContext->FDirectoryService.get()));
    dialog->BeginSelect({}, {}, {});
    FOpenModal ? FOpenModal(dialog) : dialog->exec();
}

void TVelmoraMainForm::SearchButtonClick()
{
    ActivateModule(vmmMail);
    FMailFrame->SearchEdit()->setFocus(Qt::ShortcutFocusReason);
    SetStatusText(ShellText("main.search.enterTerm", "Suchbegriff eingeben."));
}

// The notes frame's new and open requests open the shared note dialog; what it stores
// reloads the frame.
void TVelmoraMainForm::BindNoteDialog(TVelNotesFrame* AFrame)
{
    auto* dialog = SharedDialogAs<TVelNoteDialog>("TVelNoteDialog");
    if (dialog == nullptr)
        return;
    dialog->Bind(FContext->FNoteRepository, FContext->FOutlookFeatureRepository, FContext->FOutlookFeatureService.get());
    QPointer<TVelNotesFrame> frame(AFrame);
    dialog->Editor().OnStored = [this, frame] {
        if (frame)
            frame->Refresh();
        const QString text = ShellText("notes.autoSaved", "Notiz automatisch gespeichert.");
        SetStatusText(text);
        FNotificationStack->ShowNotification(text.toStdString(), mnkSaved);
    };
    AFrame->OnNewItem = [this, dialog, frame](QObject*) {
        Domain::TNote note;
        if (!frame || !frame->TryBuildNewNote(note)) {
            SetStatusText(ShellText("pim.readOnly", "Schreibgeschützt"));
            return;
        }
        dialog->BeginNew(note);
        dialog->show();
        dialog->raise();
    };
    AFrame->OnOpenItem = [dialog, frame](QObject*) {
        Domain::TNote note;
        if (!frame || !frame->TryGetSelectedNote(note))
            return;
        dialog->BeginEdit(note);
        dialog->show();
        dialog->raise();
    };
    // The notes module's new and open commands go to the notes frame, which opens the note
    // window through the requests above; without the note window they stay unbound.
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    commands.Bind("NotesNewButtonClick", [frame] {
        if (frame)
            frame->NewNote();
    });
    commands.Bind("NotesSaveButtonClick", [frame] {
        if (frame)
            frame->SaveCurrent();
    });
}

void TVelmoraMainForm::FormShow()
{
    WriteShellTrace("FORM_SHOW_BEGIN");
    SetStartupProgressText("startup.workspace.status", "Arbeitsbereich wird aufgebaut", "startup.workspace.detail",
        "Ansichten, Spalten und zuletzt verwendete Ordner werden wiederhergestellt …", 0.93f);
    if (FInitialized)
        return;
    RestoreWindowPlacement();
    FInitialized = true;
    const TVelmoraViewPreferences& preferences = *FViewPreferences;

    FCanonicalSidebarWidth = preferences.FFolderPaneWidth >= 1 ? static_cast<float>(preferences.FFolderPaneWidth) : 240.0f;
    WriteShellTrace("FORM_SHOW_LAYOUT_RESTORED");
    FMailFrame->SetInitialFolder(preferences.FLastAccountId, preferences.FLastFolderId, preferences.FUnifiedInboxSelected);
    FMailFrame->ConfigureLinkSecurity(preferences.FConfirmMailLinks);
    ApplyTypography();
    FMailFrame->Bind(FContext->FMailRepository, FContext->FCategoryRepository, ProfileDatabaseFile(), true);
    UpdateBackstageAccountInfo();
    if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        calendarFrame->Bind(FContext->FCalendarRepository, FContext->FAccountRepository, FContext->FMailRepository, false,
            ProfileDatabaseFile());
    if (auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]))
        contactsFrame->Bind(FContext->FContactRepository, FContext->FAccountRepository, false, ProfileDatabaseFile());
    if (auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]))
        tasksFrame->Bind(FContext->FTaskRepository, FContext->FAccountRepository, FContext->FMailRepository, false,
            ProfileDatabaseFile());
    if (auto* notesFrame = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes])) {
        notesFrame->Bind(FContext->FNoteRepository, FContext->FAccountRepository, FContext->FMailRepository, false,
            ProfileDatabaseFile());
        BindNoteDialog(notesFrame);
    }
    BindAccountDialog();
    BindReminderWindow();
    BindItemDialogs();
    BindComposeForm();
    BindAppointmentDialog();
    BindContactRequests();
    BindMessageForm(preferences.FConfirmMailLinks);
    RestoreMailLayout(preferences);
    RestoreFrameWorkspace(preferences);
    BindMailLayoutCommands();
    // The switcher loads and preloads the two PIM frames; their own reload requests go to it.
    // A frame joined before the first show (a test's probe) keeps its place.
    if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
        calendarFrame && !FModuleHost->HasModuleFrame(vmmCalendar)) {
        FCalendarModuleFrame = std::make_unique<TVelCalendarModuleFrame>(calendarFrame);
        FModuleHost->SetPimFrame(vmmCalendar, FCalendarModuleFrame.get());
        calendarFrame->OnLoadRequest = [this](QObject*) { FModuleSwitcher->ModuleDataLoadRequested(vmmCalendar); };
    }
    if (auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]);
        contactsFrame && !FModuleHost->HasModuleFrame(vmmContacts)) {
        FContactsModuleFrame = std::make_unique<TVelContactsModuleFrame>(contactsFrame);
        FModuleHost->SetPimFrame(vmmContacts, FContactsModuleFrame.get());
        contactsFrame->OnLoadRequest = [this](QObject*) { FModuleSwitcher->ModuleDataLoadRequested(vmmContacts); };
    }
    if (auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]); tasksFrame && !FModuleHost->HasModuleFrame(vmmTasks)) {
        FTasksModuleFrame = std::make_unique<TVelTasksModuleFrame>(tasksFrame);
        FModuleHost->SetPimFrame(vmmTasks, FTasksModuleFrame.get());
        tasksFrame->OnLoadRequest = [this](QObject*) { FModuleSwitcher->ModuleDataLoadRequested(vmmTasks); };
    }
    if (auto* notesFrame = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]); notesFrame && !FModuleHost->HasModuleFrame(vmmNotes)) {
        FNotesModuleFrame = std::make_unique<TVelNotesModuleFrame>(notesFrame);
        FModuleHost->SetPimFrame(vmmNotes, FNotesModuleFrame.get());
        notesFrame->OnLoadRequest = [this](QObject*) { FModuleSwitcher->ModuleDataLoadRequested(vmmNotes); };
    }
    // A PIM frame's selection decides which of its module's commands are enabled.
    if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        calendarFrame->OnSelectionChanged = [this](QObject*) { UpdateCommandStates(); };
    if (auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]))
        contactsFrame->OnSelectionChanged = [this](QObject*) { UpdateCommandStates(); };
    if (auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]))
        tasksFrame->OnSelectionChanged = [this](QObject*) { UpdateCommandStates(); };
    if (auto* notesFrame = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]))
        notesFrame->OnSelectionChanged = [this](QObject*) { UpdateCommandStates(); };
    WriteShellTrace("FORM_SHOW_MAIL_BOUND");
    SetStartupProgressText("startup.views.status", "Mail und Kalender werden verbunden", "startup.views.detail",
        "Die lokalen Ansichten erhalten ihre aktuellen Daten …", 0.96f);
    WriteShellTrace("FORM_SHOW_DIALOGS_BOUND");

    ActivateModule(vmmMail);
    FCompactReadingPanePosition = preferences.FCompactReadingPanePosition;
    FSingleReadingPanePosition = preferences.FSingleReadingPanePosition;
    FPreviewReadingPanePosition = preferences.FPreviewReadingPanePosition;
    FReadingPanePosition = preferences.FReadingPanePosition;
    // The folder pane always starts visible.
    FFolderPaneMode = mfpmNormal;
    FMessagePreviewLines = preferences.FMessagePreviewLines;
    FMessageViewMode = preferences.FMessageViewMode;
    ApplyMailViewState(preferences);
    WriteShellTrace("FORM_SHOW_READING_PANE_APPLIED");
    CaptureWindowPlacement();
    WriteShellTrace("FORM_SHOW_PREFERENCES_APPLIED");

    FWorkOffline = FContext->FOutlookFeatureRepository != nullptr && FContext->FOutlookFeatureRepository->WorkOffline();
    if (velRibbon::TVelRibbonButton* offline = FMainRibbon->Button("WorkOfflineButton"))
        offline->SetChecked(FWorkOffline);
    SetStatusText(FWorkOffline ? ShellText("outlook.offline.enabled", "Offlinebetrieb aktiviert.")
                               : ShellText("outlook.sync.current", "Alle Ordner sind auf dem neuesten Stand."));

    ApplyVisualStyle(FStartupVisualStyle, false);
    FLoadingViewPreferences = false;
    WriteShellTrace("FORM_SHOW_STYLE_APPLIED");

    SetStartupProgressText("startup.ready.status", "Velmora ist bereit", "startup.ready.detail",
        "Die Synchronisierung läuft anschließend automatisch weiter.", 1.0f);
    WriteStartupReadyFile();
    CloseStartupForm();
    FMailFrame->StartDeferredInitialRefresh();

    FModuleSwitcher->BeginPimPreload();

    bool selfTest = Core::IsSelfTestModeActive();
    if (selfTest)
        RunSelfTestStart();

    FFormShowComplete = true;
    WriteShellTrace("FORM_SHOW_COMPLETE");
    if (!selfTest) {
        FPostActivationNeedsAccountSetup = FContext->FAccountService->GetAccounts().empty();
        StartTermsAcceptance();
    }
    if (FCloseRequestedDuringStartup) {
        QMetaObject::invokeMethod(this, [this] {
            if (!FShuttingDown)
                close();
        }, Qt::QueuedConnection);
    }
}

void TVelmoraMainForm::RunSelfTestStart()
{
    const TVelSelfTestStartSteps steps
        = SelfTestStartSteps(FWorkOffline, IsStartPathSet("VELMORA_RIBBON_SMOKE_DIR"), FOutboxSendPending);
    if (steps.RefreshPushNotifications)
        FProviderNotifications->Refresh();
    if (steps.QueueOutboxSend) {
        QMetaObject::invokeMethod(this, [this] {
            if (FSendReceiveRuns && !FShuttingDown) {
                FSendReceiveRuns->FOutboxSendPending = FOutboxSendPending;
                FSendReceiveRuns->TrySendPendingOutbox();
            }
        }, Qt::QueuedConnection);
    }
    switch (SelfTestRunToStart()) {
    case strStartup: {
        std::string result = StartPath("VELMORA_STARTUP_SMOKE_RESULT");
        if (!result.empty())
            WriteSelfTestResultFile(result, "PASS");
        WriteShellTrace("FORM_SHOW_STARTUP_SMOKE_READY");
        if (IsStartSwitchSet("VELMORA_LIVE_PROFILE_STARTUP_SMOKE")) {
            QMetaObject::invokeMethod(this, [this] {
                if (!FShuttingDown)
                    close();
            }, Qt::QueuedConnection);
        }
        break;
    }
    case strHtmlScroll:
        RunHtmlScrollSmoke(StartPath("VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID"), StartPath("VELMORA_HTML_SCROLL_SMOKE_DIR"),
            StartPath("VELMORA_HTML_SCROLL_SMOKE_RESULT"));
        // The run asks the program to end: through the ordinary shutdown.
        QMetaObject::invokeMethod(this, [this] {
            if (!FShuttingDown)
                close();
        }, Qt::QueuedConnection);
        break;
    case strMessageOpen:
        RunMessageOpenSmoke();
        break;
    case strDialog:
        RunDialogSmoke();
        break;
    case strRibbon:
        RunRibbonSmoke(StartPath("VELMORA_RIBBON_SMOKE_DIR"));
        QMetaObject::invokeMethod(this, [this] {
            if (!FShuttingDown)
                close();
        }, Qt::QueuedConnection);
        break;
    case strReply:
        RunReplySmokeStart();
        TerminateAfterSelfTest();
        break;
    case strEditor:
        RunEditorSmokeStart();
        TerminateAfterSelfTest();
        break;
    case strNone:
        break;
    }
}

void TVelmoraMainForm::StartTermsAcceptance()
{
    if (FShuttingDown || FPostActivationStartupCompleted)
        return;
    if (!Application::IsLegalAcceptanceRequired(Application::CurrentLegalDocumentPlaces(FDataRoot))) {
        ContinuePostActivationStartup();
        return;
    }
    if (FLegalTimer == nullptr) {
        FLegalTimer = new QTimer(this);
        FLegalTimer->setInterval(50);
        FLegalTimer->setSingleShot(true);
        connect(FLegalTimer, &QTimer::timeout, this, [this] { ShowTermsAcceptance(); });
    }
    FLegalTimer->start();
}

void TVelmoraMainForm::ShowTermsAcceptance()
{
    FLegalTimer->stop();
    if (auto* dialog = SharedDialogAs<TVelmoraLegalDialog>("TVelmoraLegalDialog")) {
        dialog->SetDocumentPlaces(Application::CurrentLegalDocumentPlaces(FDataRoot));
        bool accepted = false;
        try {
            accepted = dialog->Execute(true, Application::vldLicenseTerms);
        } catch (const std::exception& error) {
            // The acceptance could not be recorded: asked again at the next start.
            WriteShellTrace(std::string("LEGAL_ACCEPTANCE_NOT_SAVED: ") + error.what());
            accepted = true;
        }
        if (accepted) {
            ContinuePostActivationStartup();
            return;
        }
    }
    // Refused, or no dialog to ask with: the user is told and the program ends.
    QMessageBox::information(this, ShellText("legal.requiredTitle", "Zustimmung erforderlich"),
        ShellText("legal.requiredMessage",
            "Ohne Zustimmung zu den Lizenz- und Nutzungsbedingungen kann Velmora nicht verwendet werden. Velmora wird beendet."));
    close();
}

void TVelmoraMainForm::ContinuePostActivationStartup()
{
    if (FShuttingDown || FPostActivationStartupCompleted)
        return;
    FPostActivationStartupCompleted = true;
    ShowWhatsNewIfUpdated();
    StorageMaintenanceTimer->start();
    if (!FWorkOffline)
        FProviderNotifications->Refresh();
    if (FPostActivationNeedsAccountSetup)
        AccountSetupTimer->start();
}

void TVelmoraMainForm::ShowWhatsNewIfUpdated()
{
    if (!FViewPreferences || !FContext)
        return;
    std::string version = Core::TrimCopy(ApplicationVersion());
    if (version.empty() || Core::AsciiEqualsIgnoreCase(version, FViewPreferences->FLastWhatsNewVersion))
        return;
    // A first run shows nothing new unless the profile already holds an account (a profile
    // of an earlier build that kept no version).
    const bool show = !FViewPreferences->FLastWhatsNewVersion.empty() || !FContext->FAccountService->GetAccounts().empty();
    // Recorded either way, so the window comes once per version.
    FViewPreferences->FLastWhatsNewVersion = version;
    SaveViewPreferences();
    if (!show)
        return;
    auto* dialog = SharedDialogAs<TVelWhatsNewDialog>("TVelWhatsNewDialog");
    if (dialog == nullptr)
        return;
    try {
        dialog->Execute(version);
    } catch (const std::exception& error) {
        WriteShellTrace(std::string("WHATS_NEW_FAILED: ") + error.what());
    }
    // Shown once per process: the dialog goes, and the table no longer hands it out.
    dialog->hide();
    dialog->deleteLater();
    raise();
    activateWindow();
}

void TVelmoraMainForm::closeEvent(QCloseEvent* AEvent)
{
    if (!FFormShowComplete) {
        // Closing is refused until the first show is complete, and replayed then.
        FCloseRequestedDuringStartup = true;
        AEvent->ignore();
        return;
    }
    if (FShutdownReadyToClose) {
        AEvent->accept();
        return;
    }
    AEvent->ignore();
    if (FShuttingDown)
        return;
    // The compose window closes first, as its own close button closes it: a window with
    // typed text asks, and one still taking the keys typed into its long body waits for
    // them and asks then, when the close comes again. Kept open, it keeps the program.
    if (auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
        compose != nullptr && !compose->CloseBeforeGoingOn([owner = QPointer<TVelmoraMainForm>(this)] {
            if (owner)
                owner->close();
        }))
        return;
    BeginShutdown();
}

void TVelmoraMainForm::BeginShutdown()
{
    FShuttingDown = true;
    WriteShellTrace("SHUTDOWN_BEGIN");
    FShutdownClock.Start(FShutdownNow());
    for (QTimer* timer : { ReminderTimer, SyncTimer, AccountSetupTimer, ModuleSwitchTimer, PimPreloadTimer,
             ViewPreferenceSaveTimer, DisplayScaleTimer, WorkspaceStateTimer, StorageMaintenanceTimer })
        timer->stop();
    if (auto* dialog = SharedDialogAs<TVelShutdownDialog>("TVelShutdownDialog"))
        dialog->BeginShutdown();
    if (FSendReceiveRuns)
        FSendReceiveRuns->BeginShutdown();
    if (FStorageMaintenanceRuns)
        FStorageMaintenanceRuns->BeginShutdown();
    if (FProviderNotifications)
        FProviderNotifications->BeginStop();
    // The submission worker discards what waits; the mutation worker still carries out
    // every queued change and refuses new ones.
    if (FMailSubmissionWorker)
        FMailSubmissionWorker->RequestStop();
    if (FMailMutationWorker)
        FMailMutationWorker->RequestStop();
    FModuleSwitcher->BeginShutdown();
    if (FMailFrame) {
        FMailFrame->SaveDockLayout();
        FMailFrame->BeginShutdown();
    }
    if (auto* calendarFrame = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        calendarFrame->SaveDockLayout();
    if (auto* contactsFrame = dynamic_cast<TVelContactsFrame*>(FFrames[vmmContacts]))
        contactsFrame->SaveDockLayout();
    if (auto* tasksFrame = dynamic_cast<TVelTasksFrame*>(FFrames[vmmTasks]))
        tasksFrame->SaveDockLayout();
    if (auto* notesFrame = dynamic_cast<TVelNotesFrame*>(FFrames[vmmNotes]))
        notesFrame->SaveDockLayout();
    // The workspace and the window's place for the next start.
    if (FInitialized && !FLoadingViewPreferences) {
        SaveWorkspaceState();
    } else {
        CaptureWindowPlacement();
        SaveViewPreferences();
    }
    if (auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm")) {
        messageForm->hide();
        messageForm->Session().BeginShutdown();
    }
    if (auto* reminderDialog = SharedDialogAs<TVelReminderDialog>("TVelReminderDialog")) {
        reminderDialog->hide();
        reminderDialog->Unbind();
    }
    if (auto* noteDialog = SharedDialogAs<TVelNoteDialog>("TVelNoteDialog")) {
        noteDialog->Editor().SaveIfDirty();
        noteDialog->hide();
        noteDialog->Editor().Unbind();
    }
    if (FContext)
        FContext->CancelBackgroundWork();
    WriteShellTrace("SHUTDOWN_SIGNALS_SENT");
    ShutdownTimer->start();
}

void TVelmoraMainForm::ShutdownTimerTimer()
{
    auto now = FShutdownNow();
    if (FSendReceiveRuns) {
        // The stop signal again; finished run and cancellation threads are freed here, since
        // their end steps do nothing while the program shuts down.
        FSendReceiveRuns->BeginShutdown();
        FSendReceiveRuns->ReleaseFinishedThreads();
    }
    if (FStorageMaintenanceRuns) {
        // A finished job is freed here: its result step does nothing while shutting down.
        FStorageMaintenanceRuns->BeginShutdown();
        FStorageMaintenanceRuns->ReleaseFinishedThread();
    }
    struct TStage {
        const char* Name;
        std::chrono::seconds Limit;
        // Only the first stage's texts have catalogue keys; the others stand as they are.
        const char* StatusKey;
        const char* Status;
        const char* DetailKey;
        const char* Detail;
        std::function<bool()> Busy;
    };
    constexpr std::chrono::seconds queueLimit { 30 }, viewLimit { 5 };
    const TStage stages[] = {
        { "MAIL_SUBMISSION", queueLimit, "shutdown.submission.title", "Anhänge werden für den Versand gesichert …",
            "shutdown.submission.detail", "Die Nachricht bleibt bis zum Abschluss dauerhaft im Postausgang.",
            [this] { return FMailSubmissionWorker && FMailSubmissionWorker->PendingCount() > 0; } },
        { "MAIL_SUBMISSION_STOP", queueLimit, nullptr, nullptr, nullptr, nullptr,
            [this] { return FMailSubmissionWorker && !FMailSubmissionWorker->IsStopped(); } },
        { "MAIL_MUTATION", queueLimit, nullptr, "E-Mail-Änderungen werden gespeichert …", nullptr,
            "Ausstehende Lösch- und Verschiebevorgänge werden lokal abgeschlossen.",
            [this] { return FMailMutationWorker && FMailMutationWorker->PendingCount() > 0; } },
        { "MODULE_LOAD", viewLimit, nullptr, "Ansichtsdaten werden abgeschlossen …", nullptr, "Die aktuelle Ansicht wird geschlossen.",
            [this] { return FModuleSwitcher->ModuleLoadRunning(); } },
        { "PIM_PRELOAD", viewLimit, nullptr, nullptr, nullptr, nullptr, [this] { return FModuleSwitcher->PimPreloadRunning(); } },
        { "SYNC_CANCELLATION", viewLimit, nullptr, "Synchronisierung wird beendet …", nullptr,
            "Die laufende Serveranfrage wird abgebrochen.",
            [this] { return FSendReceiveRuns && FSendReceiveRuns->CancellationRunning(); } },
        { "SYNC_WORKER", viewLimit, nullptr, "Synchronisierung wird beendet …", nullptr, "Offene Änderungen werden sicher abgeschlossen.",
            [this] { return FSendReceiveRuns && FSendReceiveRuns->RunThreadRunning(); } },
        { "STORAGE_MAINTENANCE", viewLimit, nullptr, "Speicheroptimierung wird beendet …", nullptr,
            "Die lokale Datenbank wird kontrolliert freigegeben.",
            [this] { return FStorageMaintenanceRuns && FStorageMaintenanceRuns->ThreadRunning(); } },
        { "MAIL_MUTATION_STOP", queueLimit, nullptr, nullptr, nullptr, nullptr,
            [this] { return FMailMutationWorker && !FMailMutationWorker->IsStopped(); } },
        { "MAIL_FRAME", viewLimit, nullptr, "Ansichtsdaten werden beendet …", nullptr,
            "Laufende Listen- und Vorschauarbeiten werden abgebrochen.", [this] { return FMailFrame && !FMailFrame->ShutdownReady(); } },
        { "MESSAGE_FORM", viewLimit, nullptr, "Nachrichtenfenster wird geschlossen …", nullptr,
            "Laufende Inhaltsarbeiten werden abgebrochen.", [] {
                auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
                return messageForm != nullptr && !messageForm->Session().ShutdownReady();
            } },
        { "PROVIDER_NOTIFICATIONS", viewLimit, nullptr, "Postfachverbindungen werden getrennt …", nullptr,
            "Laufende Benachrichtigungen werden beendet.", [this] { return FNotificationsBusy && FNotificationsBusy(); } },
        { "REPORT_PRINT", queueLimit, nullptr, "Druckauftrag wird abgeschlossen …", nullptr,
            "Der laufende Druck wird an den Drucker übergeben.", [] { return velReport::VrRunningPrintJobs() > 0; } },
        { "FILE_OPERATION", viewLimit, nullptr, "Dateivorgang wird beendet …", nullptr,
            "Der laufende Vorgang wird kontrolliert abgebrochen.", {} },
        { "MEETING_RESPONSE", viewLimit, nullptr, "Besprechungsantwort wird beendet …", nullptr,
            "Die laufende Serverantwort wird abgebrochen.", [this] { return FMailCommands && FMailCommands->MeetingResponseRunning(); } },
        { "APPOINTMENT_DELETE", viewLimit, nullptr, "Termin wird gelöscht …", nullptr,
            "Die laufende Serveranfrage wird abgeschlossen.",
            [this] { return FPimCommands && FPimCommands->AppointmentDeleteRunning(); } },
        { "APPOINTMENT_MOVE", viewLimit, nullptr, "Termin wird verschoben …", nullptr,
            "Die laufende Serveranfrage wird abgeschlossen.", [this] { return AppointmentMoveRunning(); } },
        { "RULES_RUN", viewLimit, nullptr, "Regeln werden beendet …", nullptr,
            "Die laufende Regelanwendung endet bei der nächsten Nachricht.", [this] {
                if (FRulesJob)
                    FRulesJob->Terminate();
                return RulesRunning();
            } },
    };
    // The first stage still busy is the one waited for; a limit that passes ends the
    // process as a failure.
    for (const TStage& stage : stages) {
        auto injected = FShutdownStageBusy.find(stage.Name);
        const bool busy = (stage.Busy && stage.Busy())
            || (injected != FShutdownStageBusy.end() && injected->second && injected->second());
        if (!busy)
            continue;
        std::string wait, timeout;
        const TShutdownStageVerdict verdict = FShutdownClock.CheckStage(stage.Name, stage.Limit, now, wait, timeout);
        if (!wait.empty())
            WriteShellTrace(wait);
        auto text = [](const char* AKey, const char* AText) { return AKey ? ShellText(AKey, AText) : QString::fromUtf8(AText); };
        if (auto* dialog = SharedDialogAs<TVelShutdownDialog>("TVelShutdownDialog"); dialog && stage.Status)
            dialog->SetStep(text(stage.StatusKey, stage.Status), text(stage.DetailKey, stage.Detail));
        if (verdict == ssvForceExit) {
            // The setup still starts: it waits for this process to end.
            if (!FPendingUpdate.IsEmpty()) {
                std::string error;
                WriteShellTrace(LaunchPendingUpdateInstaller(error) ? "SHUTDOWN_UPDATE_INSTALLER_LAUNCHED_BEFORE_FORCE_EXIT"
                                                                    : "SHUTDOWN_UPDATE_INSTALLER_LAUNCH_FAILED_BEFORE_FORCE_EXIT");
            }
            WriteShellTrace(timeout);
            ShutdownTimer->stop();
            FForceExit(ShutdownTimeoutExitCode);
        }
        return;
    }
    if (!FShutdownClock.FloorPassed(now))
        return;
    WriteShellTrace("SHUTDOWN_WORKERS_READY_" + std::to_string(FShutdownClock.ElapsedMs(now)) + "_MS");
    if (std::string error; !LaunchPendingUpdateInstaller(error)) {
        SetStatusText(ShellText("update.launchFailed", "Das Update-Setup konnte nicht gestartet werden."));
        FPendingUpdate = {};
        if (FPrompts)
            FPrompts->Error(ShellText("common.error", "Fehler").toStdString(), error);
        else
            PromptError(ShellText("common.error", "Fehler").toStdString(), error);
    }
    ShutdownTimer->stop();
    FShutdownReadyToClose = true;
    if (auto* dialog = SharedDialogAs<TVelShutdownDialog>("TVelShutdownDialog")) {
        dialog->SetStep(ShellText("shutdown.components.status", "Anwendungskomponenten werden geschlossen …"),
            ShellText("shutdown.components.detail", "Velmora wird jetzt geschlossen."));
        dialog->CompleteShutdown();
    }
    close();
}

}
