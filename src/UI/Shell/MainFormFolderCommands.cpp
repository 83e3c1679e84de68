#include "UI/Shell/MainFormFolderCommands.h"

#include "Application/Contracts.h"
#include "Application/Rules/RuleEngine.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <memory>

namespace Velmora::UI {

bool TVelWindowPrompts::Confirm(const std::string& ATitle, const std::string& AQuestion)
{
    if (ConfirmHook)
        return ConfirmHook(ATitle, AQuestion);
    return PromptConfirm(ATitle, AQuestion);
}

void TVelWindowPrompts::Info(const std::string& ATitle, const std::string& AText)
{
    if (InfoHook)
        return InfoHook(ATitle, AText);
    PromptInfo(ATitle, AText);
}

void TVelWindowPrompts::Error(const std::string& ATitle, const std::string& AText)
{
    if (ErrorHook)
        return ErrorHook(ATitle, AText);
    PromptError(ATitle, AText);
}

bool TVelSharedFolderDialogs::Show(TVelFolderDialog* ADialog, Domain::TMailFolder& AResult)
{
    const int result = FShowModal ? FShowModal(ADialog) : ADialog->exec();
    if (result != QDialog::Accepted)
        return false;
    AResult = ADialog->Folder();
    return true;
}

bool TVelSharedFolderDialogs::BeginNew(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, Domain::TMailFolder& AResult)
{
    TVelFolderDialog* dialog = FDialog();
    if (dialog == nullptr)
        return false;
    dialog->BeginNew(AAccountId, AParentId);
    return Show(dialog, AResult);
}

bool TVelSharedFolderDialogs::BeginEdit(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult)
{
    TVelFolderDialog* dialog = FDialog();
    if (dialog == nullptr)
        return false;
    dialog->BeginEdit(AFolder);
    return Show(dialog, AResult);
}

bool TVelSharedFolderDialogs::BeginCopy(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult)
{
    TVelFolderDialog* dialog = FDialog();
    if (dialog == nullptr)
        return false;
    dialog->BeginCopy(AFolder);
    return Show(dialog, AResult);
}

bool TVelSharedFolderDialogs::EditSearchFolder(Domain::TOutlookSearchFolder& ADefinition)
{
    auto* dialog = SharedDialogAs<TVelSearchFolderDialog>("TVelSearchFolderDialog");
    return dialog != nullptr && dialog->Execute(ADefinition);
}

Core::TEntityId TVelMailFrameFolderView::CurrentAccountId() const { return FFrame->AccountId(); }

Core::TEntityId TVelMailFrameFolderView::CurrentFolderId() const { return FFrame->FolderId(); }

// The folder the frame shows: the commands act on what the user sees.
bool TVelMailFrameFolderView::TryGetSelectedFolder(Domain::TMailFolder& AFolder) const
{
    const Core::TEntityId& id = FFrame->FolderId();
    if (id.empty())
        return false;
    for (const auto& group : FFrame->FolderGroups())
        for (const Domain::TMailFolder& folder : group)
            if (folder.Id == id) {
                AFolder = folder;
                return true;
            }
    return false;
}

std::string TVelMailFrameFolderView::SearchBoxText() const
{
    return FFrame->SearchEdit() ? FFrame->SearchEdit()->text().toStdString() : std::string();
}

void TVelMailFrameFolderView::Refresh() { FFrame->Refresh(); }

void TVelMailFrameFolderView::RefreshFolderCounts() { FFrame->RefreshFolderCounts(); }

void TVelMailFrameFolderView::RefreshMessageList() { FFrame->RefreshMessageList(); }

void TVelMailFrameFolderView::ApplyFolderAllRead(const Core::TEntityId& AFolderId) { FFrame->ApplyFolderAllRead(AFolderId); }

void TVelMailFrameFolderView::RefreshAfterSynchronization() { FFrame->RefreshAfterSynchronization(false); }

// Emptying for good takes the folder's subfolders with it; a move to the trash only the
// folder's own messages.
void TVelMailFrameFolderView::ApplyOptimisticFolderClear(
    const Core::TEntityId& AFolderId, const Core::TEntityId& ATargetFolderId, bool APermanent)
{
    FFrame->ApplyOptimisticFolderClear(AFolderId, ATargetFolderId, APermanent);
}

void TVelMailFrameFolderView::CompleteOptimisticFolderClear(const Core::TEntityId& AFolderId)
{
    FFrame->CompleteOptimisticFolderClear(AFolderId);
    FFrame->RefreshMessageList();
}

void TVelMailFrameFolderView::ToggleSelectedFolderFavorite() { FFrame->ToggleSelectedFolderFavorite(); }

void TVelMailFrameFolderView::FocusFrame() { FFrame->setFocus(); }

void TVelmoraMainForm::CreateFolderCommands()
{
    FPrompts = std::make_unique<TVelWindowPrompts>(this);
    FFolderCommandView = std::make_unique<TVelMailFrameFolderView>(FMailFrame, FContext->FMailRepository.get());
    TVelFolderCommandContext context;
    context.View = FFolderCommandView.get();
    context.Prompts = FPrompts.get();
    // The shared folder dialog, bound to this window's context when a command opens it.
    if (SharedDialogAs<TVelFolderDialog>("TVelFolderDialog") != nullptr) {
        FFolderDialogs = std::make_unique<TVelSharedFolderDialogs>(
            [this]() -> TVelFolderDialog* {
                auto* dialog = SharedDialogAs<TVelFolderDialog>("TVelFolderDialog");
                if (dialog != nullptr && FContext && !dialog->IsBound())
                    dialog->Bind(FContext.get());
                return dialog;
            },
            [this](QDialog* ADialog) { return FOpenModal ? FOpenModal(ADialog) : ADialog->exec(); });
    }
    context.Dialogs = FFolderDialogs.get();
    context.Mails = FContext->FMailRepository.get();
    context.SearchFolders = FContext->FSearchFolderService.get();
    context.Rules = FContext->FRuleEngine.get();
    context.EnqueueMutation = [this](const TMailMutationRequest& ARequest) {
        return FMailMutationWorker != nullptr && FMailMutationWorker->Enqueue(ARequest);
    };
    context.ActivateMailModule = [this] { ActivateModule(vmmMail); };
    // A folder change reaches the server with the next synchronisation of the preferred folders.
    context.RequestPreferredFolderSync = [this] {
        if (FSendReceiveRuns)
            FSendReceiveRuns->RequestPreferredFolderSync(false);
    };
    context.SetStatusText = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
    context.RunRulesInBackground = [this](const Core::TEntityId& AFolderId,
                                       std::function<void(int64_t, const std::string&)> ADone) {
        if (FRulesJob || FShuttingDown)
            return false;
        auto count = std::make_shared<int64_t>(0);
        auto error = std::make_shared<std::string>();
        const std::string file = ProfileDatabaseFile();
        FRulesJob = std::make_unique<TVelWorkerJob>(
            this,
            [file, AFolderId, count, error](TVelWorkerJob& AJob) {
                try {
                    // A context of the thread's own, on the existing profile.
                    Infrastructure::TVelmoraContext context(file, false, Infrastructure::vwpInteractive, nullptr);
                    for (Domain::TMailMessage& message : context.FMailRepository->GetMessages(AFolderId, "")) {
                        if (AJob.Terminated())
                            break;
                        context.FRuleEngine->ProcessMessage(message);
                        ++*count;
                    }
                } catch (const std::exception& failure) {
                    *error = failure.what();
                } catch (...) {
                    *error = "?";
                }
            },
            [this, count, error, done = std::move(ADone)](TVelWorkerJob* AJob) {
                // The shutdown waits for the thread and the window frees it.
                if (FShuttingDown || FRulesJob.get() != AJob)
                    return;
                FRulesJob->Wait();
                FRulesJob.reset();
                done(*count, *error);
                UpdateCommandStates();
            });
        FRulesJob->Start(QThread::LowPriority);
        UpdateCommandStates();
        return true;
    };
    FFolderCommands = std::make_unique<TVelFolderCommands>(std::move(context));
    // The folder tree's commands and the ribbon's "Ordner" page; the commands that need a
    // dialog (new, rename, copy, move, new search folder) are bound only where it exists.
    FMailFrame->OnFolderCommand = [this](TVelmoraFolderCommand ACommand) { FFolderCommands->FolderCommandRequested(ACommand); };
    FMailFrame->FolderCommandAvailable = [this](TVelmoraFolderCommand ACommand) { return FFolderCommands->CanRun(ACommand); };
    if (FMainRibbon) {
        TMainCommandPresenter& commands = FMainRibbon->Presenter();
        TVelFolderCommands* folders = FFolderCommands.get();
        if (FFolderDialogs) {
            commands.Bind("NewFolderButtonClick", [folders] { folders->NewFolderButtonClick(); });
            commands.Bind("RenameFolderButtonClick", [folders] { folders->RenameFolderButtonClick(); });
            commands.Bind("CopyFolderButtonClick", [folders] { folders->CopyFolderButtonClick(); });
            commands.Bind("MoveFolderButtonClick", [folders] { folders->MoveFolderButtonClick(); });
        }
        // "Neuer Suchordner" needs its dialog among the shared dialogs.
        if (SharedDialogAs<TVelSearchFolderDialog>("TVelSearchFolderDialog") != nullptr)
            commands.Bind("NewSearchFolderButtonClick", [folders] { folders->NewSearchFolderButtonClick(); });
        commands.Bind("DeleteFolderButtonClick", [folders] { folders->DeleteFolderButtonClick(); });
        commands.Bind("MarkAllReadButtonClick", [folders] { folders->MarkAllReadButtonClick(); });
        commands.Bind("RunRulesNowButtonClick", [folders] { folders->RunRulesNowButtonClick(); });
        commands.Bind("CleanFolderButtonClick", [folders] { folders->CleanFolderButtonClick(); });
        commands.Bind("DeleteAllFolderButtonClick", [folders] { folders->DeleteAllFolderButtonClick(); });
        commands.Bind("ToggleFavoriteButtonClick", [folders] { folders->ToggleFavoriteButtonClick(); });
        commands.Bind("FolderPropertiesButtonClick", [folders] { folders->FolderPropertiesButtonClick(); });
        UpdateCommandStates();
    }
}

bool TVelmoraMainForm::RulesRunning() const { return FRulesJob != nullptr; }

void TVelmoraMainForm::SyncTimerTimer()
{
    TVelSyncTimerTick tick;
    tick.InitialSyncPending = FInitialSyncPending;
    tick.ComposeWindowVisible = FComposeWindowVisible && FComposeWindowVisible();
    tick.ShuttingDown = FShuttingDown;
    tick.MailOperationBusy = FMailOperationBusy;
    tick.WorkOffline = FWorkOffline;
    TVelSyncTimerDecision decision = DecideSyncTimerTick(tick);
    if (decision.NewIntervalMs > 0) {
        FInitialSyncPending = false;
        SyncTimer->setInterval(decision.NewIntervalMs);
    }
    if (decision.StartSendReceive && FSendReceiveAll)
        FSendReceiveAll();
}

}
