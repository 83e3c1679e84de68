// The main window's send-and-receive and send-all runs: the controller made once the
// context stands, its ribbon commands, the synchronisation timer's run and the views it
// refreshes.

#include "Infrastructure/Http/SupportTickets.h"
#include "UI/Help/FeedbackDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/StartModes.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"

#include <chrono>

namespace Velmora::UI {

void TVelmoraMainForm::CreateSendReceiveRuns()
{
    FSendReceiveRuns = std::make_unique<TSendReceiveRuns>();
    TSendReceiveRuns& runs = *FSendReceiveRuns;
    runs.ContextFactory = FSendReceiveContextFactory
        ? FSendReceiveContextFactory
        : TSendReceiveContextFactory([] { return OpenProfileSendReceiveContext(ProfileDatabaseFile()); });
    runs.ClockMs = FSendReceiveClockMs ? FSendReceiveClockMs : std::function<int64_t()>([] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    });
    runs.WorkOffline = [this] { return FWorkOffline; };
    runs.ShuttingDown = [this] { return FShuttingDown; };
    runs.RibbonSelfTest = [] { return IsStartPathSet("VELMORA_RIBBON_SMOKE_DIR"); };
    runs.ComposeVisible = [this] { return FComposeWindowVisible && FComposeWindowVisible(); };
    runs.MailModuleActive = [this] { return FActiveModule == vmmMail; };
    runs.CaptureFolder = [this](TSendReceiveStart& AStart) {
        if (!FMailFrame)
            return;
        AStart.PreferredAccountId = FMailFrame->AccountId();
        AStart.PreferredFolderId = FMailFrame->FolderId();
        AStart.UnifiedInbox = FMailFrame->UnifiedInboxSelected();
        Domain::TMailFolder folder;
        AStart.InboxSelected = FMailFrame->TryGetSelectedFolder(folder) && folder.Kind == Domain::mfkInbox;
    };
    runs.SetStatusText = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
    runs.SetCancelEnabled = [this](bool) {
        FMailOperationBusy = FSendReceiveRuns->Busy();
        UpdateCommandStates();
    };
    runs.RefreshAfterPhase = [this](const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
                                 Core::TVelmoraSyncPhase APhase, int32_t ACount) {
        if (!FMailFrame || FActiveModule != vmmMail)
            return;
        // What the list shows was synchronised: the unified inbox in an inbox pass, or the
        // frame's own account in the pass of its folder, or in the full pass.
        Domain::TMailFolder folder;
        const bool inbox = FMailFrame->TryGetSelectedFolder(folder) && folder.Kind == Domain::mfkInbox;
        const bool shown = (FMailFrame->UnifiedInboxSelected() && APhase == Core::vmspInboxPriority)
            || (FMailFrame->AccountId() == AAccountId
                && ((APhase == Core::vmspInboxPriority && inbox)
                    || (APhase == Core::vmspSelectedPriority && FMailFrame->FolderId() == AFolderId)
                    || APhase == Core::vmspBackground));
        if (shown)
            FMailFrame->RefreshAfterSynchronization(ACount > 0);
    };
    runs.RefreshMailView = [this] {
        if (FMailFrame)
            FMailFrame->RefreshAfterSynchronization(false);
    };
    // Calendars, contacts, tasks and notes show what the store holds after a run.
    runs.PimDataChanged = [this] {
        if (FModuleSwitcher)
            FModuleSwitcher->PimDataChanged();
    };
    // The report opens the feedback dialog as a bug report, prefilled; it comes up once the
    // run's own bookkeeping has finished, and not at all once the window is shutting down.
    runs.ReportError = [this](const std::string& ATitle, const std::string& ADescription, const std::string& AContext) {
        QPointer<TVelmoraMainForm> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, ATitle, ADescription, AContext] {
                if (self && !self->FShuttingDown)
                    ShowFeedbackDialog(self, &ProgramSupportTicketClient(), fkBug, ATitle, ADescription, AContext);
            },
            Qt::QueuedConnection);
    };
    runs.SupportServiceConfigured = [] { return ProgramSupportTicketClient().Configured(); };
    runs.NotifyError = [this](const std::string& AText) {
        if (FNotificationStack)
            FNotificationStack->ShowNotification(AText, mnkInformation, 10);
    };
    // Asked once the run's bookkeeping has finished, like the report above.
    runs.OfferPassword = [this](const TRefusedSignIn& ASignIn) {
        QPointer<TVelmoraMainForm> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, ASignIn] {
                if (!self || self->FShuttingDown || !self->FPrompts)
                    return;
                const std::string question = LocalizedFormat("sync.signIn.question",
                    "Der Server hat die Anmeldung für das Konto %s abgelehnt. Wurde das Kennwort geändert? Möchten Sie die Kontoeinstellungen öffnen und das Kennwort eingeben?",
                    { ASignIn.AccountName });
                if (self->FPrompts->Confirm(LocalizedText("sync.signIn.title", "Anmeldung fehlgeschlagen"), question))
                    self->ShowAccountPassword(ASignIn.AccountId);
            },
            Qt::QueuedConnection);
    };
    runs.FOutboxSendPending = FOutboxSendPending;
    // The full mail pass is first due five minutes after the start; PIM at once.
    runs.FLastFullMailSyncTicks = runs.ClockMs();

    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    commands.Bind("SendReceiveAllButtonClick", [this] { FSendReceiveRuns->SendReceiveAll(false); });
    commands.Bind("SendAllButtonClick", [this] { FSendReceiveRuns->SendAll(); });
    commands.Bind("CancelAllButtonClick", [this] {
        if (FSendReceiveRuns->Busy() && FSendReceiveRuns->CancelBackgroundSynchronization())
            SetStatusText(ShellText("sendReceive.status.cancelling", "Der laufende Nachrichtenabruf wird abgebrochen ..."));
        else
            SetStatusText(ShellText("sendReceive.status.nothingToCancel", "Zurzeit gibt es keinen abbrechbaren Abruf."));
    });
    commands.Bind("ShowProgressButtonClick", [this] {
        const QString text = FSendReceiveRuns->Busy() ? ShellText("sendReceive.status.running", "Senden/Empfangen wird ausgeführt.")
                                                      : ShellText("sendReceive.status.idle", "Zurzeit läuft kein Senden/Empfangen-Vorgang.");
        SetStatusText(text);
        if (FPrompts)
            FPrompts->Info(ShellText("sendReceive.progress.title", "Senden/Empfangen").toStdString(), text.toStdString());
    });
    // The timer's run (a test may have given its own before).
    if (!FSendReceiveAll)
        FSendReceiveAll = [this] { FSendReceiveRuns->SendReceiveAll(true); };
    UpdateCommandStates();
}

}
