// The main window's two mail queue workers: made on the profile file once the context
// stands, stopped by the shutdown, and their completions on the main thread.

#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellText.h"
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
        if (ARequest.Action == mmaMove || ARequest.Action == mmaMoveAll)
            SetStatusText(QString::fromStdString(LocalizedFormat("mailMove.failed", "Verschieben fehlgeschlagen: %s", { AErrorText })));
        else
            SetStatusText(QStringLiteral("Löschen fehlgeschlagen: ") + QString::fromStdString(AErrorText));
    } else {
        std::string text;
        switch (ARequest.Action) {
        case mmaMove:
            text = LocalizedFormat("mailMove.completedMany", "%d Nachricht(en) wurden verschoben.", { count });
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
