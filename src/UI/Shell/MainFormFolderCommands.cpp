#include "UI/Shell/MainFormFolderCommands.h"

#include "Application/Contracts.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainForm.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <algorithm>

namespace Velmora::UI {

bool TVelWindowPrompts::Confirm(const std::string& ATitle, const std::string& AQuestion)
{
    if (ConfirmHook)
        return ConfirmHook(ATitle, AQuestion);
    return QMessageBox::question(FParent, QString::fromStdString(ATitle), QString::fromStdString(AQuestion),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void TVelWindowPrompts::Info(const std::string& ATitle, const std::string& AText)
{
    if (InfoHook)
        return InfoHook(ATitle, AText);
    QMessageBox::information(FParent, QString::fromStdString(ATitle), QString::fromStdString(AText));
}

Core::TEntityId TVelMailFrameFolderView::CurrentAccountId() const { return FFrame->AccountId(); }

Core::TEntityId TVelMailFrameFolderView::CurrentFolderId() const { return FFrame->FolderId(); }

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

void TVelMailFrameFolderView::Refresh() { FFrame->ScheduleMessageListReload(); }

void TVelMailFrameFolderView::RefreshMessageList() { FFrame->ScheduleMessageListReload(); }

void TVelMailFrameFolderView::RefreshAfterSynchronization() { FFrame->ScheduleMessageListReload(); }

void TVelMailFrameFolderView::ToggleSelectedFolderFavorite()
{
    Domain::TMailFolder folder;
    if (!TryGetSelectedFolder(folder))
        return;
    std::vector<Core::TEntityId> favorites = FMails->GetFavoriteFolderIds();
    bool favorite = std::find(favorites.begin(), favorites.end(), folder.Id) != favorites.end();
    FMails->SetFolderFavorite(folder.Id, !favorite);
}

void TVelMailFrameFolderView::FocusFrame() { FFrame->setFocus(); }

void TVelmoraMainForm::CreateFolderCommands()
{
    FPrompts = std::make_unique<TVelWindowPrompts>(this);
    FFolderCommandView = std::make_unique<TVelMailFrameFolderView>(FMailFrame, FContext->FMailRepository.get());
    TVelFolderCommandContext context;
    context.View = FFolderCommandView.get();
    context.Prompts = FPrompts.get();
    // The folder and search-folder dialogs are stand-ins so far: the commands that need
    // them do nothing.
    context.Dialogs = nullptr;
    context.Mails = FContext->FMailRepository.get();
    context.SearchFolders = FContext->FSearchFolderService.get();
    context.Rules = FContext->FRuleEngine.get();
    context.EnqueueMutation = [this](const TMailMutationRequest& ARequest) {
        return FMailMutationWorker != nullptr && FMailMutationWorker->Enqueue(ARequest);
    };
    context.ActivateMailModule = [this] { ActivateModule(vmmMail); };
    context.SetStatusText = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
    FFolderCommands = std::make_unique<TVelFolderCommands>(std::move(context));
}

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
