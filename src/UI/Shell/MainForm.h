#pragma once

// The main window (module Velmora.UI.MainForm): its state, timers, creation, first show
// and the self-test start.
//
// The entry routine registers the window; the event loop creates it (construction, then
// FormCreate) while the splash is up, and its first show binds the module frames and
// closes the splash. Frames, the ribbon and the docking host that are not built yet are
// held by TVelModuleFramePlaceholder widgets in the frame host, under the names the real
// frames take (MailFrame, CalendarFrame, ContactsFrame, TasksFrame, NotesFrame), so the
// window runs its whole start with or without them.

#include "Domain/PimEntities.h"
#include "Infrastructure/Shell/UpdateInstaller.h"
#include "UI/Shell/LocalizedBackstage.h"
#include "UI/Shell/ShutdownDeadline.h"
#include "UI/Shell/MakerWebPages.h"
#include "UI/Views/Theme.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Shell/WindowCommandRules.h"

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QFont>
#include <QtWidgets/QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;
class QDialog;
class QLabel;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace velRibbon {
class TVelRibbonBackstage;
class TVelRibbonBackstageAction;
class TVelRibbonBackstageSection;
class TVelRibbonLayout;
class TVelRibbonStatusBar;
}

namespace Velmora::Domain {
struct TAppointment;
struct TMailTask;
}

namespace Velmora::Infrastructure {
class TProviderNotificationManager;
class TVelmoraContext;
}

namespace Velmora::UI {

enum TTaskMailCommand : uint8_t;
class TVelmoraFrame;

// The text of the mail a task command opens in the compose window.
std::string TaskMailBody(const Domain::TMailTask& ATask);

class TVelmoraMainRibbon;
class TVelMainFormModuleHost;
class TVelModuleSwitcher;
class TVelModuleNavigationFrame;
class IVelPimModuleFrame;
class TVelQtShellTimer;
class TMailSubmissionWorker;
class TMailMutationWorker;
struct TMailSubmissionRequest;
struct TMailMutationRequest;
class TVelFolderCommands;
class TVelWorkerJob;
class TVelMainFormMailCommands;
class TVelMainFormPimCommands;
class TVelMessageTagCommands;
class IVelMessageTagView;
class TVelWindowTagPrompts;
class IVelFolderCommandView;
class IVelFolderDialogs;
class TMailNotificationStack;
class TVelNotesFrame;
class TVelWindowPrompts;
class TVelWindowContextHost;
class TVelWindowFileHost;
class TVelFileCommands;
class TVelPrintCommand;
class TVelContextCommands;
class TSendReceiveRuns;
class ISendReceiveContext;
class TStorageMaintenanceRuns;
class TVelDisplayScaleController;
class TVelCalendarWindow;
class TVelAppointmentMoves;
class IStorageMaintenanceContext;

// Stand-in of a module frame whose view is not built yet.
class TVelModuleFramePlaceholder : public QWidget {
public:
    TVelModuleFramePlaceholder(const QString& AObjectName, const QString& ATitle, QWidget* AParent);
};

class TVelmoraMainForm : public QMainWindow {
public:
    TMailNotificationStack* NotificationStack() const { return FNotificationStack; }
    // Builds the components of the form description; FormCreate continues.
    explicit TVelmoraMainForm(QWidget* AParent = nullptr);
    ~TVelmoraMainForm() override;

    // The creation handler: storage, preferences, style, language, the context, the
    // recovery of interrupted submissions, push notifications (steps in MainForm.cpp).
    // Raises what a step raises; the entry routine reports it.
    void FormCreate();

    // The default profile file; every context of the window opens it.
    static std::string ProfileDatabaseFile();
    // The product name, a middle dot and the notice with the current year.
    static QString ProductCaption();
    // The version text: four dot-separated numbers.
    static const char* ApplicationVersion();

    // The status bar along the bottom edge; its left text is the status text.
    velRibbon::TVelRibbonStatusBar* StatusBar() const { return FStatusBar; }
    QString StatusText() const;
    // The status bar's right text: the mail frame's total and unread counts.
    QString StatusCountsText() const;
    QWidget* ModuleFrame(TVelmoraModule AModule) const { return FFrames[AModule]; }
    // The module switchers of the five frames (mail first), kept in step by the window.
    std::vector<TVelModuleNavigationFrame*> ModuleNavigations() const;
    TVelmoraFrame* MailFrame() const { return FMailFrame; }
    // The ribbon and its command map (MainRibbon.h).
    TVelmoraMainRibbon* MainRibbon() const { return FMainRibbon.get(); }

    std::unique_ptr<Infrastructure::TVelmoraContext> FContext;
    TVelmoraModule FActiveModule = vmmMail;
    bool FInitialized = false;
    bool FInitialSyncPending = false;
    bool FFolderSyncPending = false;
    bool FBackgroundSyncResumePending = false;
    bool FOutboxSendPending = false;
    bool FWorkOffline = false;
    TVelmoraReadingPanePosition FReadingPanePosition = mrpRight;
    TVelmoraReadingPanePosition FCompactReadingPanePosition = mrpRight;
    TVelmoraReadingPanePosition FSingleReadingPanePosition = mrpBottom;
    TVelmoraReadingPanePosition FPreviewReadingPanePosition = mrpOff;
    TVelmoraFolderPaneMode FFolderPaneMode = mfpmNormal;
    int32_t FMessagePreviewLines = 0;
    TVelmoraMessageViewMode FMessageViewMode = mvmCompact;
    std::unique_ptr<Infrastructure::TProviderNotificationManager> FProviderNotifications;
    bool FFormShowComplete = false;
    bool FCloseRequestedDuringStartup = false;
    bool FShuttingDown = false;
    bool FShutdownReadyToClose = false;
    bool FPostActivationStartupCompleted = false;
    bool FPostActivationNeedsAccountSetup = false;
    TVelmoraVisualStyle FStartupVisualStyle = vvsAuto;
    // The window's theme controller on the data root; made by FormCreate.
    std::unique_ptr<TVelmoraThemeController> FThemeController;
    // Chooses the style (stored with APersist), ticks its ribbon button and colours every form.
    void ApplyVisualStyle(TVelmoraVisualStyle AStyle, bool APersist);
    std::unique_ptr<TVelmoraViewPreferences> FViewPreferences;
    bool FLoadingViewPreferences = false;
    // The window's normal bounds and maximised flag into the preferences (not saved), and
    // back onto the window at the first show (MainFormPlacement.cpp).
    void CaptureWindowPlacement();
    void RestoreWindowPlacement();
    // Saves the preferences; a file that cannot be written keeps the program running with
    // what it holds, is reported once (status bar and notification) and tried again at
    // the next save. False when it failed.
    bool SaveViewPreferences();
    float FCanonicalSidebarWidth = 0;
    // How many messages the creation marked as preparation failed.
    int32_t FRecoveredSubmissions = 0;
    // Whether the outbox holds queued, failed or sending messages: asked on a worker
    // (MainFormMailWorkers.cpp) that FormCreate starts and the window does not wait
    // for; its answer sets FOutboxSendPending. The question runs on the worker with the
    // profile file (tests hold it there to see that the window shows meanwhile).
    std::function<bool(const std::string& ADatabaseFile)> FOutboxPendingQuestion;
    std::unique_ptr<TVelWorkerJob> FOutboxCheckJob;
    // "Regeln jetzt anwenden" over a folder, on a context of its own.
    std::unique_ptr<TVelWorkerJob> FRulesJob;
    bool RulesRunning() const;

    QTimer* ReminderTimer = nullptr;
    QTimer* SyncTimer = nullptr;
    QTimer* AccountSetupTimer = nullptr;
    QTimer* ShutdownTimer = nullptr;
    QTimer* ModuleSwitchTimer = nullptr;
    QTimer* PimPreloadTimer = nullptr;
    QTimer* ViewPreferenceSaveTimer = nullptr;
    QTimer* DisplayScaleTimer = nullptr;
    QTimer* WorkspaceStateTimer = nullptr;
    QTimer* StorageMaintenanceTimer = nullptr;

    // The shutdown's clock and its forced end (tests replace both).
    std::function<std::chrono::steady_clock::time_point()> FShutdownNow = [] { return std::chrono::steady_clock::now(); };
    std::function<void(int)> FForceExit;
    // A stage of the shutdown that is still busy; the push workers by default.
    std::function<bool()> FNotificationsBusy;
    // Further work a stage waits for, by stage name (the stages of work the window does not
    // run itself yet wait only for what is given here).
    std::map<std::string, std::function<bool()>> FShutdownStageBusy;

    // The verified update setup to start when the program ends (set when the user accepts an
    // update, just before the window closes); empty when none.
    Infrastructure::TVerifiedSetup FPendingUpdate;
    // The program file the setup replaces; empty means this process's own executable.
    std::string FApplicationFileName;
    // Starts the pending setup, if any, and clears it once started. True with an empty
    // error when there is none.
    bool LaunchPendingUpdateInstaller(std::string& AError);

    // Module switching, loading and PIM preloading (MainFormModules.cpp); the host is
    // where the PIM frames and the ribbon join.
    std::unique_ptr<TVelMainFormModuleHost> FModuleHost;
    std::unique_ptr<TVelQtShellTimer> FModuleSwitchTimerAdapter;
    std::unique_ptr<TVelQtShellTimer> FPimPreloadTimerAdapter;
    std::unique_ptr<TVelModuleSwitcher> FModuleSwitcher;
    // The calendar and contacts frames joined to the switcher (PimModuleFrames.h).
    std::unique_ptr<IVelPimModuleFrame> FCalendarModuleFrame;
    std::unique_ptr<IVelPimModuleFrame> FContactsModuleFrame;
    std::unique_ptr<IVelPimModuleFrame> FTasksModuleFrame;
    std::unique_ptr<IVelPimModuleFrame> FNotesModuleFrame;
    TMailNotificationStack* FNotificationStack = nullptr;
    // The two mail queue workers (MainFormMailWorkers.cpp), made by FormCreate.
    std::unique_ptr<TMailSubmissionWorker> FMailSubmissionWorker;
    std::unique_ptr<TMailMutationWorker> FMailMutationWorker;
    void HandleMailSubmissionCompleted(const TMailSubmissionRequest& ARequest, const std::string& AErrorText);
    void HandleMailMutationCompleted(const TMailMutationRequest& ARequest, const std::string& AErrorText);

    // The folder commands (MainFormFolderCommands.cpp), made by FormCreate; the ribbon's
    // "Ordner" page and the folder tree's commands call them. Questions and information
    // boxes go through FPrompts (tests answer them).
    std::unique_ptr<TVelWindowPrompts> FPrompts;
    std::unique_ptr<IVelFolderCommandView> FFolderCommandView;
    std::unique_ptr<IVelFolderDialogs> FFolderDialogs;
    std::unique_ptr<TVelFolderCommands> FFolderCommands;
    // The mail commands of the ribbon, the keys and the mail frame (MainFormMailCommands.cpp).
    std::unique_ptr<TVelMainFormMailCommands> FMailCommands;
    // The calendar, contacts, tasks and notes commands (MainFormPimCommands.cpp).
    std::unique_ptr<TVelMainFormPimCommands> FPimCommands;
    // The message list's and the module frames' context menu commands
    // (MainFormContextCommands.cpp).
    std::unique_ptr<TVelWindowContextHost> FContextCommandHost;
    std::unique_ptr<TVelContextCommands> FContextCommands;
    void CreateContextCommands();
    // The File view's open, export, backup, save and print commands and their pages
    // (MainFormFileCommands.cpp).
    std::unique_ptr<TVelWindowFileHost> FFileCommandHost;
    std::unique_ptr<TVelFileCommands> FFileCommands;
    std::unique_ptr<TVelPrintCommand> FPrintCommand;
    void CreateFileCommands();
    // Before the account and options pages, which keep the menu's two bottom places.
    void CreateBackstageFilePages();
    void RefreshBackstageFileTexts();
    std::unique_ptr<IVelMessageTagView> FMessageTagView;
    std::unique_ptr<TVelWindowTagPrompts> FMessageTagPrompts;
    std::unique_ptr<TVelMessageTagCommands> FMessageTagCommands;
    // The key of the Ctrl+Shift shortcut that runs an advanced QuickStep.
    uint16_t FQuickStepKey = 0;
    // The synchronisation timer's handler, its gates and the run it starts (the
    // send-and-receive of all accounts, set where that run is built).
    void SyncTimerTimer();
    bool FMailOperationBusy = false;
    std::function<bool()> FComposeWindowVisible;
    std::function<void()> FSendReceiveAll;
    // The send-and-receive and send-all runs (MainFormSendReceive.cpp), made by FormCreate;
    // tests give the runs' contexts and clock before it.
    std::unique_ptr<TSendReceiveRuns> FSendReceiveRuns;
    std::function<std::unique_ptr<ISendReceiveContext>()> FSendReceiveContextFactory;
    std::function<int64_t()> FSendReceiveClockMs;

    // Frame events, view-state saving, the view reset and storage maintenance
    // (MainFormViewState.cpp).
    void MailFolderChanged();
    void MailOperationQueued();
    void MailLayoutChanged();
    void PimLayoutChanged(QObject* ASender);
    void MailPreviewStatusText(const QString& AText);
    // A save of the view state 250 ms after the last request.
    void ScheduleViewPreferenceSave();
    void ViewPreferenceSaveTimerTimer();
    void BackstageOptionsResetButtonClick();
    void BackstageStorageOptimizeButtonClick();
    void StorageMaintenanceTimerTimer();
    // The toast "Optionen wurden gespeichert.".
    void ShowOptionsSavedNotification();
    // The new-mail toast for ACount messages (nothing for none); the queued form may be
    // called from any thread and shows it on the main thread unless the window is closing.
    void ShowNewMailNotification(int32_t ACount);
    void QueueNewMailNotification(int32_t ACount);
    bool FPreviewLinkStatusActive = false;
    QString FPreviewLinkPreviousStatus;
    // Whether the user drags one of the window's edges (tests replace it).
    std::function<bool()> FFormEdgeResizing;
    std::unique_ptr<TStorageMaintenanceRuns> FStorageMaintenanceRuns;
    // The maintenance job's context (tests give their own before FormCreate).
    std::function<std::unique_ptr<IStorageMaintenanceContext>(const std::string&)> FStorageMaintenanceContextFactory;
    // The display scale (MainFormDisplayScale.cpp): the status bar's panel, its logic,
    // the scaled content's design size and factor, and how often it was laid out.
    QWidget* DisplayScalePanel = nullptr;
    QToolButton* DisplayScaleDecreaseButton = nullptr;
    QSlider* DisplayScaleTrackBar = nullptr;
    QToolButton* DisplayScaleIncreaseButton = nullptr;
    QLabel* DisplayScaleLabel = nullptr;
    std::unique_ptr<TVelDisplayScaleController> FDisplayScale;
    QSizeF FDisplayScaleDesignSize;
    double FDisplayScaleFactor = 1.0;
    int FDisplayScaleLayoutCount = 0;
    // The detached calendar windows still open.
    std::vector<QPointer<TVelCalendarWindow>> FCalendarWindows;
    void FormResize();
    // The calendar frames' events (MainFormCalendarEvents.cpp). A calendar dragged off the
    // calendar board opens in a window of its own beside the pointer, in a step queued after
    // the drag; closing that window puts the calendar back on the board.
    void BindCalendarEvents();
    void CalendarDetached(const Core::TEntityId& ACalendarId, const QPoint& AScreenPoint);
    // The queued step: hides the calendar on the board, then opens and binds its window; a
    // failure shows it on the board again and raises.
    void ShowDetachedCalendar(const Core::TEntityId& ACalendarId, const QPoint& AScreenPoint);
    void CalendarReattach(const Core::TEntityId& ACalendarId);
    // The window's binding to its calendar (tests replace it); empty binds to the context.
    std::function<void(TVelCalendarWindow&, const Domain::TMailCalendar&)> FBindCalendarWindow;
    // An appointment moved in a calendar frame (the main one or a detached window's): its
    // new times are stored on a worker, then both frames reload; a refusal shows an error box.
    void CalendarAppointmentMove(
        QObject* ASender, const Domain::TAppointment& AAppointment, Core::TDateTime AStart, Core::TDateTime AEnd);
    bool AppointmentMoveRunning() const;
    std::unique_ptr<TVelAppointmentMoves> FAppointmentMoves;
    // Set first thing in the destructor.
    bool FDestroying = false;
    void WorkspaceStateTimerTimer();
    velRibbon::TVelRibbonBackstageSection* BackstageOptionsSection = nullptr;
    velRibbon::TVelRibbonBackstageAction* BackstageOptionsResetButton = nullptr;
    velRibbon::TVelRibbonBackstageAction* BackstageStorageOptimizeButton = nullptr;

    // The File view's options (MainFormOptions.cpp): each choice takes effect at once, is
    // stored in the preference file and acknowledged by the toast.
    QComboBox* BackstageOptionsLanguageCombo = nullptr;
    QComboBox* BackstageOptionsStyleCombo = nullptr;
    QComboBox* BackstageOptionsNotificationCombo = nullptr;
    QComboBox* BackstageOptionsFolderFontNameCombo = nullptr;
    QComboBox* BackstageOptionsFolderFontSizeCombo = nullptr;
    QComboBox* BackstageOptionsMessageListFontNameCombo = nullptr;
    QComboBox* BackstageOptionsMessageListFontSizeCombo = nullptr;
    QComboBox* BackstageOptionsMessagePreviewFontNameCombo = nullptr;
    QComboBox* BackstageOptionsMessagePreviewFontSizeCombo = nullptr;
    QComboBox* BackstageOptionsReadingFontNameCombo = nullptr;
    QComboBox* BackstageOptionsReadingFontSizeCombo = nullptr;
    QComboBox* BackstageOptionsFontNameCombo = nullptr;
    QComboBox* BackstageOptionsFontSizeCombo = nullptr;
    QCheckBox* BackstageOptionsConfirmMailLinksCheck = nullptr;
    QPushButton* BackstageUpdateButton = nullptr;
    bool FUpdatingLanguageOptions = false;
    bool FUpdatingStyleOptions = false;
    bool FUpdatingNotificationOptions = false;
    bool FUpdatingTypographyOptions = false;
    bool FUpdatingComposeOptions = false;
    bool FUpdatingLinkSafetyOption = false;
    void FillLanguageOptions();
    void FillStyleOptions();
    void FillNotificationOptions();
    void FillComposeFontOptions();
    void FillTypographyOptions();
    void FillLinkSafetyOption();
    void ApplyTypography();
    void ApplyComposeDefaults();
    void LanguageComboChange();
    void StyleComboChange();
    void NotificationDurationComboChange();
    void TypographyOptionsChange();
    void ComposeFontNameComboChange();
    void ComposeFontSizeComboChange();
    void LinkSafetyOptionChange();

    // The maker's update service: asked at once for an offer, true when it answered. None
    // in this build (the project has no release host yet), and then the File view's
    // "Nach Updates suchen" stays disabled. Set before FormCreate.
    std::function<bool(Infrastructure::TUpdateOffer& AOffer)> FCheckForUpdate;
    void BackstageUpdateButtonClick();
    void CheckForUpdates();
    // The service's report of an offer found by its own check; from any thread.
    void UpdateOfferAvailable(const Infrastructure::TUpdateOffer& AOffer);
    void ShowUpdateOffer(const Infrastructure::TUpdateOffer& AOffer);
    bool FManualUpdateCheck = false;
    bool FUpdateDialogActive = false;

    // The File view's product page (MainFormWindowCommands.cpp): the version, the terms of
    // use to read and the licence notices of the installation.
    velRibbon::TVelRibbonBackstageSection* BackstageProductInfoSection = nullptr;
    QLabel* BackstageCurrentVersionLabel = nullptr;
    void BackstageLegalButtonClick();
    void BackstageLicenseNoticesButtonClick();
    // "Third-Party Notices.txt" in the program's folder.
    std::string LicenseNoticesFile() const;
    // The program's folder (empty: the running program's); tests give their own.
    std::string FProgramFolder;
    // Opens a file with the desktop's program for it (tests record it instead).
    std::function<void(const std::string&)> FOpenFile;
    // The maker's privacy policy, imprint and product pages, opened in the browser; a
    // button whose address is empty is disabled.
    void SetMakerWebPages(const TVelMakerWebPages& APages);
    const TVelMakerWebPages& MakerWebPages() const { return FMakerWebPages; }
    void BackstagePrivacyButtonClick();
    void BackstageImprintButtonClick();
    void BackstageProductWebButtonClick();
    // Opens a web address in the browser (tests record it instead).
    std::function<void(const std::string&)> FOpenLink;
    void DiagnosticsButtonClick();
    void CloseAllItemsButtonClick();
    void WorkOfflineButtonClick();
    // A push worker's report of a change on a server; from any thread.
    void ProviderChangeDetected();
    TProviderSyncGate FProviderSyncGate;
    // The push requests' monotonic clock in milliseconds (tests replace it).
    std::function<int64_t()> FProviderSyncClockMs;

    void ActivateModule(TVelmoraModule AModule);
    // The account dialog (MainFormAccounts.cpp): shown modally, with the set-up wizard when
    // asked or when no account exists; true when accounts may have changed, after the
    // refreshes of AccountRefresh.h ran.
    bool ShowAccountDialog(bool AStartNew, const Core::TEntityId& APasswordAccountId = {});
    // The account dialog at the password of AAccountId (after its server refused the sign-in).
    void ShowAccountPassword(const Core::TEntityId& AAccountId);
    // The automation dialog (MainFormMessageTags.cpp), on its categories page when asked;
    // true on OK.
    bool ShowAutomationDialog(bool ACategories);
    void AccountSettingsButtonClick();
    // The File view's "Automatische Antworten": the automatic-reply dialog of the context's
    // service (MainFormAccounts.cpp).
    void BackstageAutomaticRepliesButtonClick();
    void BackstageSignaturesButtonClick();
    void AccountSetupTimerTimer();
    // Shows a prepared modal dialog and returns its result (exec() unless a test drives it).
    std::function<int(QDialog*)> FOpenModal;
    // Chooses the language (a tag or "auto"), keeps it in the preferences and translates
    // every open form and the texts the window and its frames set in code.
    void ChangeLanguage(const std::string& ALanguageTag);
    // Recomputes which ribbon commands are enabled, from the module and the selection.
    void UpdateCommandStates();
    // The categorise menu, rebuilt, at the mouse or at a point of the client area (kept
    // inside it).
    void BlueCategoryButtonClick();
    void OpenCategorizeMenuAt(QPoint AClientPoint);
    // The window's key handler: runs the command of a key before any control sees it; a
    // consumed key has its code and character set to 0.
    bool FormKeyDown(uint16_t& AKey, char16_t& AChar, uint8_t AShift);
    // One tick of the shutdown (the ShutdownTimer's handler).
    void ShutdownTimerTimer();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    friend class TVelMainFormModuleHost;
    friend class TVelMainFormMailCommands;
    friend class TVelMainFormPimCommands;
    friend class TVelWindowContextHost;
    friend class TVelWindowFileHost;
    void CreateModuleSwitching();
    void CreateMailQueueWorkers();
    void StartOutboxCheck(bool AIgnoreAnswer);
    void FinishOutboxCheck(bool APending, bool AIgnoreAnswer);
    void CreateFolderCommands();
    void CreateMailCommands();
    // The QuickStep and category commands, the categorise menu and the reminder timer.
    void CreateMessageTagCommands();
    void ShowCategorizeMenuState();
    void ReminderTimerTimer();
    // At the first show: the reminder window gets the store, the ribbon's "Erinnerungsfenster"
    // opens it, and one check runs once start-up is done.
    void BindReminderWindow();
    void CreateSendReceiveRuns();
    void BindViewStateEvents();
    void CreateBackstageOptions();
    // The option rows of the page, then the update button of the account page.
    void CreateBackstageOptionControls(QWidget* APage, QVBoxLayout* ALayout);
    void RefreshBackstageOptionLabels();
    void CreateStorageMaintenance();
    void RefreshBackstageOptionsTexts();
    void CreateDisplayScale();
    void ShowStoredDisplayScale();
    QFont FDisplayScaleBaseFont;
    // The mail frame's pane extents and the shared sidebar width into the preferences.
    void CaptureMailLayoutState();
    // The view state into the preferences, then the file saved.
    void SaveWorkspaceState();
    // SaveWorkspaceState after a view change, except while the stored values are being
    // applied or before the first show (MainFormViewCommands.cpp).
    void CaptureWorkspaceState();
    // The frames' own stored values: the mail frame's folder and column widths, the
    // calendar's view and visible calendars.
    void CaptureFrameWorkspace();
    void RestoreFrameWorkspace(const TVelmoraViewPreferences& APreferences);
    void BindViewStyleCommands();
    // The mail view's arrangement back to its defaults.
    void ResetMailViewDefaults();
    void FormShow();
    void RunSelfTestStart();
    // The HTML scroll self-test (MainFormHtmlScrollSmoke.cpp); its message is the stored one
    // of the id or, for the synthetic id, a new one in the first account's inbox.
    void RunHtmlScrollSmoke(const std::string& AMessageId, const std::string& ADirectory, const std::string& AResultFile);
    bool FindHtmlScrollMessage(const std::string& AMessageId, Domain::TMailMessage& AMessage);
    // The message-open self-test (MainFormMessageOpenSmoke.cpp); nothing without an account
    // or an inbox.
    void RunMessageOpenSmoke();
    // The dialog self-test (MainFormDialogSmoke.cpp).
    void RunDialogSmoke();
    // The ribbon self-test (MainFormRibbonSmoke.cpp), its screenshots in ADirectory.
    void RunRibbonSmoke(const std::string& ADirectory);
    void SettleModuleSwitch(TVelmoraModule AModule);
    void SeedSmokePimData();
    void RunRibbonSmokeCalendarDetach(const std::string& AFolder);
    void WaitForMailListLoaded();
    void RunBackstageSmoke(const std::string& AFolder);
    void SaveRibbonScreenshot(const std::string& AFolder, const std::string& AStation);
    // The reply and editor self-tests of the compose window (SelfTestReplyStart.cpp,
    // SelfTestEditorStart.cpp); each ends by asking the program to terminate.
    void RunReplySmokeStart();
    void RunEditorSmokeStart();
    void TerminateAfterSelfTest();
    void StartTermsAcceptance();
    void ShowTermsAcceptance();
    void ContinuePostActivationStartup();
    void ShowWhatsNewIfUpdated();
    void BeginShutdown();
    void SetStatusText(const QString& AText);
    // Every form's designed texts in the current language, then the texts set in code.
    void ApplyLocalization();
    void BindNoteDialog(TVelNotesFrame* AFrame);
    // The appointment dialog: bound to the context, opened by the calendar's new, meeting
    // and open commands and the message window's meeting command (MainFormAppointments.cpp).
    void BindAppointmentDialog();
    // Opens the selected appointment of ASender (a calendar frame; the module's when null;
    // a series for an occurrence), or a new one on its selected date in ACalendarId (the
    // frame's preferred calendar when empty); a stored item reloads the frame.
    void OpenAppointmentItem(QObject* ASender, const std::string& ACalendarId = {});
    // A meeting whose invitations the server does not send: a new message to its attendees
    // with the meeting attached as an iCalendar file.
    void MeetingInvitationRequested(const Domain::TAppointment& AAppointment);
    // A deleted meeting organised here whose server sends no cancellation: a new message to
    // its attendees with the cancellation attached as an iCalendar file.
    void MeetingCancellationRequested(const Domain::TAppointment& AAppointment);
    // The task dialog (and the other item dialogs) for the PIM modules' new and open
    // commands.
    void BindItemDialogs();
    void TaskMailCommandRequested(const Domain::TMailTask& ATask, TTaskMailCommand ACommand);
    void BindAccountDialog();
    // The compose window (MainFormCompose.cpp): bound to the context, its stored and
    // submit events, and the New mail, Reply, Reply all and Forward commands.
    void BindComposeForm();
    // Mail to a contact and a meeting with one (the contacts ribbon, the contact dialog),
    // and a note sent as mail, bound where their windows exist (MainFormContactRequests.cpp).
    void BindContactRequests();
    // Every shared window lets go of the context (the window's destruction).
    void UnbindSharedWindows();
    void ContactEmailRequested(const std::string& AName, const std::string& AAddress);
    void ContactMeetingRequested(const std::string& AName, const std::string& AAddress);
    // The message window (MainFormMessageWindow.cpp): bound to the context, opened for the
    // list's open command, its deletions queued here; the proposal dialog's command.
    void BindMessageForm(bool AConfirmMailLinks);
    void MessageFormChanged();
    void MessageFormDeleteRequested(const Domain::TMailMessage& AMessage);
    void QueueMessageWindowDelete(const Domain::TMailMessage& AMessage);
    // The mail frame's arrangement (MainFormMailLayout.cpp): the stored extents after the
    // frame is bound, the view state at the first show, the pane and preview commands.
    void RestoreMailLayout(const TVelmoraViewPreferences& APreferences);
    void ApplyMailViewState(const TVelmoraViewPreferences& APreferences);
    void BindMailLayoutCommands();
    void SyncPaneCommands();
    void SyncViewModeCommands();
    void SyncArrangementCommands();
    // The advanced view settings dialog, applied on OK.
    void ViewSettingsButtonClick();
public:
    // Moves the reading pane; ARemember keeps the position for the current view mode.
    void ApplyReadingPanePosition(TVelmoraReadingPanePosition APosition, bool ARemember);
    // Shows the message in the message window.
    void OpenMailItem(const Domain::TMailMessage& AMessage);
    // Opens the compose window for a new message of the default account, prefilled; false
    // without the window or without an account that can send.
    // From AAccountId when that is an account of the profile, else from the default one.
    // AThen fills the new message further once it is begun; a window that keeps the text
    // it held (the user keeps editing) takes neither (true all the same).
    bool TryOpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody,
        const Core::TEntityId& AAccountId = {}, std::function<void()> AThen = {});
    // The compose window's hand-over: queued on the submission worker; false while
    // shutting down or without the worker.
    bool SubmitComposedMessage(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments);
    void ComposeMessageStored(const Domain::TMailMessage& AMessage);
    void OpenReplyOrForward(int AMode);
    // The compose window as a forward of AOriginal to ATo (a QuickStep's forward step).
    bool OpenForwardTo(const Domain::TMailMessage& AOriginal, const std::string& ATo);
    void ForwardSelectedAsAttachment();
private:
    // The File view's account page: "Kontoeinstellungen" and "Konto hinzufügen".
    void CreateBackstageAccountSection();
    void CreateBackstageProductInfoSection();
    void OpenMakerWebPage(const std::string& AAddress);
    TVelMakerWebPages FMakerWebPages;
    void RefreshBackstageProductInfoTexts();
    void BindWindowCommands();
    void RefreshBackstageAccountTexts();
    // The account card for the mail frame's current account.
    void UpdateBackstageAccountInfo();
    velRibbon::TVelRibbonBackstageSection* FBackstageAccountSection = nullptr;
    void PlaceNotificationStack();
    void RefreshWindowChrome();
    void BindRibbonCommands();
    void SearchButtonClick();
    void AddressBookMainButtonClick();
    // The right status text: the mail frame's total and unread counts.
    void UpdateStatusCounts();
    void ReportSettingsWriteFailure(const QString& AReason);

    std::string FDataRoot;
    bool FSettingsWriteFailureShown = false;
    QStackedWidget* FFrameHost = nullptr;
    std::array<QWidget*, 5> FFrames {};
    TVelmoraFrame* FMailFrame = nullptr;
    velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    TVelmoraLocalizedBackstage* FBackstage = nullptr;
    QTimer* FLegalTimer = nullptr;
    TShutdownStageClock FShutdownClock;
    std::unique_ptr<TVelmoraMainRibbon> FMainRibbon;
};

// Writes "READY" (UTF-8 with byte-order mark, replacing the file) into the file that
// VELMORA_STARTUP_READY_FILE names; errors are swallowed.
void WriteStartupReadyFile();
// Replaces AFile's content with a UTF-8 byte-order mark and AText (no line end);
// raises EInOutError when it cannot.
void WriteSelfTestResultFile(const std::string& AFile, std::string_view AText);

}
