// The main window's two mail queue workers: made on the profile file once the context
// stands, stopped by the shutdown, and their completions on the main thread.

#include "Domain/Types.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/StartupTrace.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QLabel>

namespace Velmora::UI {

void TVelmoraMainForm::CreateMailQueueWorkers()
{
    FMailSubmissionWorker = std::make_unique<TMailSubmissionWorker>(ProfileDatabaseFile());
    FMailSubmissionWorker->SetOnCompleted([this](const TMailSubmissionRequest& ARequest, const std::string& AErrorText) {
        HandleMailSubmissionCompleted(ARequest, AErrorText);
    });
    FMailMutationWorker = std::make_unique<TMailMutationWorker>(ProfileDatabaseFile());
    FMailMutationWorker->SetOnCompleted([this](const TMailMutationRequest& ARequest, const std::string& AErrorText) {
        HandleMailMutationCompleted(ARequest, AErrorText);
    });
}

void TVelmoraMainForm::StartOutboxCheck(bool AIgnoreAnswer)
{
    // A large mailbox must not keep the window from showing: the question goes to a
    // worker with its own context, and the answer comes back as a queued call.
    WriteShellTrace("OUTBOX_CHECK_BEGIN");
    if (!FOutboxPendingQuestion)
        FOutboxPendingQuestion = [](const std::string& AFile) {
            Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpBackground, nullptr);
            for (Domain::TMailSendState state : { Domain::mssQueued, Domain::mssFailed, Domain::mssSending })
                if (!context.FMailRepository->GetMessagesBySendState(state).empty())
                    return true;
            return false;
        };
    auto pending = std::make_shared<bool>(false);
    FOutboxCheckJob = std::make_unique<TVelWorkerJob>(this,
        [question = FOutboxPendingQuestion, file = ProfileDatabaseFile(), pending](TVelWorkerJob& AJob) {
            if (AJob.Terminated())
                return;
            try {
                *pending = question(file);
            } catch (...) {
                // Unanswered, the outbox counts as waiting: a send run finds out, where a
                // wrong "empty" would leave a queued message until the next timer run.
                *pending = true;
            }
        },
        [this, pending, AIgnoreAnswer](TVelWorkerJob* AJob) {
            if (AJob != FOutboxCheckJob.get() || AJob->Terminated())
                return;
            FOutboxCheckJob->Wait();
            FOutboxCheckJob->DropQueuedCalls();
            FOutboxCheckJob.reset();
            FinishOutboxCheck(*pending, AIgnoreAnswer);
        });
    FOutboxCheckJob->Start(QThread::NormalPriority);
}

void TVelmoraMainForm::FinishOutboxCheck(bool APending, bool AIgnoreAnswer)
{
    WriteShellTrace(APending ? "OUTBOX_CHECK_PENDING" : "OUTBOX_CHECK_EMPTY");
    if (!APending || AIgnoreAnswer || FShuttingDown)
        return;
    FOutboxSendPending = true;
    if (!FSendReceiveRuns)
        return;
    FSendReceiveRuns->FOutboxSendPending = true;
    // Before the first run the flag waits for it, as it would have had the answer come at
    // once; after it, the outbox goes now.
    if (!FInitialSyncPending)
        FSendReceiveRuns->TrySendPendingOutbox();
}

void TVelmoraMainForm::HandleMailSubmissionCompleted(const TMailSubmissionRequest& ARequest, const std::string& AErrorText)
{
    (void)ARequest;
    if (FShuttingDown)
        return;
    if (!AErrorText.empty()) {
        SetStatusText(QString::fromStdString(LocalizedFormat("mailSubmit.prepareFailed",
            "Versandvorbereitung fehlgeschlagen; die Nachricht bleibt im Postausgang: %s", { AErrorText })));
    } else {
        // Queued: a send run takes it now, or after the run that is busy.
        FOutboxSendPending = true;
        if (FSendReceiveRuns) {
            FSendReceiveRuns->FOutboxSendPending = true;
            FSendReceiveRuns->TrySendPendingOutbox();
        }
    }
    if (FMailFrame)
        FMailFrame->ScheduleMessageListReload();
}

void TVelmoraMainForm::HandleMailMutationCompleted(const TMailMutationRequest& ARequest, const std::string& AErrorText)
{
    if (FShuttingDown)
        return;
    const int32_t count = ARequest.AffectedMessageCount;
    // A folder emptied at once in the view shows the store again from now on.
    if (FMailFrame && (ARequest.Action == mmaEmptyTrash || ARequest.Action == mmaMoveAll))
        FMailFrame->CompleteOptimisticFolderClear(ARequest.SourceFolderId);
    if (!AErrorText.empty()) {
        if (FMailFrame) {
            FMailFrame->ScheduleMessageListReload();
            FMailFrame->RefreshFolderCounts();
        }
        // What the worker changed before it failed still goes to the server.
        if (count > 0 && FSendReceiveRuns)
            FSendReceiveRuns->RequestPreferredFolderSync(false);
        if (ARequest.TargetRefused)
            SetStatusText(QString::fromStdString(LocalizedFormat("mail.status.targetRefused",
                "Der Ordner „%s“ konnte auf dem Server nicht angelegt werden (%s); die Nachricht wurde nicht verschoben.",
                { ARequest.TargetFolderName, AErrorText })));
        else if (ARequest.Action == mmaMove || ARequest.Action == mmaMoveAll)
            SetStatusText(QString::fromStdString(LocalizedFormat("mailMove.failed", "Verschieben fehlgeschlagen: %s", { AErrorText })));
        else
            SetStatusText(QString::fromStdString(LocalizedFormat("mailDelete.status.failed", "Löschen fehlgeschlagen: %s", { AErrorText })));
    } else {
        std::string text;
        switch (ARequest.Action) {
        case mmaMove:
            text = count == 1 ? LocalizedText("mailMove.completed", "Die Nachricht wurde verschoben.")
                              : LocalizedFormat("mailMove.completedMany", "%d Nachrichten wurden verschoben.", { count });
            break;
        case mmaDeleteFolder:
            text = LocalizedFormat("mailDelete.folderCompleted", "Ordner und %d enthaltene Nachricht(en) wurden gelöscht.", { count });
            break;
        case mmaEmptyTrash:
            text = LocalizedFormat("mailFrame.emptyTrash.completed",
                "Papierkorb geleert: %d Nachricht(en) und %d Unterordner endgültig gelöscht; der Serverabgleich läuft.",
                { count, ARequest.AffectedFolderCount });
            break;
        case mmaMoveAll:
            text = LocalizedFormat("mailDelete.completedMoveToTrash", "%d Element(e) wurden in den Papierkorb verschoben.", { count });
            break;
        case mmaDelete:
            text = ARequest.DeletePermanently
                ? LocalizedFormat("mailDelete.completedPermanent", "%d Nachricht(en) wurden endgültig gelöscht.", { count })
                : LocalizedFormat("mailDelete.completedMoveToTrash", "%d Nachricht(en) wurden in den Papierkorb verschoben.", { count });
            break;
        }
        SetStatusText(QString::fromStdString(text));
        if (FMailFrame) {
            // A deleted folder or emptied trash changes the tree; the other changes its counts.
            if (ARequest.Action == mmaDeleteFolder || ARequest.Action == mmaEmptyTrash)
                FMailFrame->Refresh();
            else
                FMailFrame->RefreshFolderCounts();
            // The list shows the store again.
            FMailFrame->ScheduleMessageListReload();
        }
        // The change reaches the server with the next synchronisation of the preferred folders.
        if (FSendReceiveRuns)
            FSendReceiveRuns->RequestPreferredFolderSync(false);
    }
    FModuleHost->UpdateCommandStates();
}

}
