// The main window's side of the message window: binding it to the context, opening it
// (or the compose window for a draft) for the list's open command (Enter, double click,
// "Öffnen"), queueing the deletions it
// hands over, and the ribbon's "Neue Zeit vorschlagen" through the meeting proposal
// dialog.

#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QPointer>

namespace Velmora::UI {

namespace {

TVelMessageForm* MainMessageForm() { return SharedDialogAs<TVelMessageForm>("TVelMessageForm"); }

}

void TVelmoraMainForm::BindMessageForm(bool AConfirmMailLinks)
{
    TVelMessageForm* form = MainMessageForm();
    if (form == nullptr || !FContext || FMailFrame == nullptr)
        return;
    form->Bind(FContext.get());
    form->ConfigureLinkSecurity(AConfirmMailLinks);
    form->Session().OnChanged = [this] { MessageFormChanged(); };
    form->Session().OnDeleteRequest = [this](const Domain::TMailMessage& AMessage) { MessageFormDeleteRequested(AMessage); };
    FMailFrame->OnOpenMessage = [this](const Domain::TMailMessage& AMessage) { OpenMailItem(AMessage); };
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    commands.Bind("MessageListOpenMessage", [this] {
        if (FMailFrame)
            FMailFrame->MessageListOpenMessage();
    });
    if (SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog") != nullptr && FMailCommands)
        commands.Bind("ProposeNewMeetingTimeButtonClick", [this] {
            auto* dialog = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
            if (dialog == nullptr || !FMailCommands || !FMailCommands->CanRespondToSelectedMeeting())
                return;
            Core::TDateTime start;
            Core::TDateTime end;
            std::string comment;
            if (dialog->Execute(start, end, comment))
                FMailCommands->RespondToSelectedMeeting(Domain::mrkTentative, start, end, comment);
        });
    UpdateCommandStates();
}

void TVelmoraMainForm::MessageFormChanged()
{
    // The message window changed its message (its read state, a flag): the counts, the
    // list and the commands that depend on the message follow.
    if (FMailFrame) {
        FMailFrame->RefreshFolderCounts();
        FMailFrame->ScheduleMessageListReload();
    }
    UpdateCommandStates();
}

void TVelmoraMainForm::MessageFormDeleteRequested(const Domain::TMailMessage& AMessage) { QueueMessageWindowDelete(AMessage); }

void TVelmoraMainForm::OpenMailItem(const Domain::TMailMessage& AMessage)
{
    if (FShuttingDown || !Core::IsEntityId(AMessage.Id))
        return;
    // A draft, and a message whose sending or preparation failed, is edited again in the
    // compose window: the stored record itself, so saving and sending go on with it.
    if (AMessage.SendState == Domain::mssDraft || AMessage.SendState == Domain::mssFailed
        || AMessage.SendState == Domain::mssPreparationFailed) {
        TVelComposeForm* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
        Domain::TMailMessage draft;
        if (compose == nullptr || !FContext || !FContext->FMailRepository->TryGetMessage(AMessage.Id, draft))
            return;
        // The open window settles its changes first (the same draft among them, saved).
        if (!compose->SettleBeforeAnotherMessage([owner = QPointer<TVelmoraMainForm>(this), AMessage] {
                if (owner)
                    owner->OpenMailItem(AMessage);
            })) {
            compose->show();
            compose->raise();
            compose->activateWindow();
            return;
        }
        // Saving it may have changed the draft itself.
        if (!FContext->FMailRepository->TryGetMessage(AMessage.Id, draft))
            return;
        compose->Session().InvalidateAccountCache();
        try {
            compose->BeginEditDraft(draft);
        } catch (const std::exception& AError) {
            SetStatusText(QString::fromStdString(AError.what()));
            return;
        }
        compose->show();
        compose->raise();
        compose->activateWindow();
        return;
    }
    TVelMessageForm* form = MainMessageForm();
    if (form == nullptr)
        return;
    form->BeginView(AMessage);
    form->show();
    form->raise();
    form->activateWindow();
}

void TVelmoraMainForm::QueueMessageWindowDelete(const Domain::TMailMessage& AMessage)
{
    if (FShuttingDown || !FContext || !FMailMutationWorker)
        return;
    Domain::TMailFolder trash;
    bool found = false;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(AMessage.AccountId))
        if (folder.Kind == Domain::mfkDeleted) {
            trash = folder;
            found = true;
            break;
        }
    if (!found) {
        SetStatusText(QString::fromStdString(LocalizedText("mail.status.deletedItemsMissing", "Der Ordner „Gelöschte Elemente“ wurde nicht gefunden.")));
        return;
    }
    TMailMutationRequest request;
    request.Action = mmaDelete;
    request.AccountId = AMessage.AccountId;
    request.SourceFolderId = AMessage.FolderId;
    request.MessageIds = { AMessage.Id };
    request.DeletePermanently = AMessage.FolderId == trash.Id;
    if (!request.DeletePermanently)
        request.TargetFolderId = trash.Id;
    if (FMailFrame)
        FMailFrame->RemoveMessagesFromView(request.MessageIds);
    if (!FMailMutationWorker->Enqueue(request)) {
        if (FMailFrame)
            FMailFrame->ScheduleMessageListReload();
        SetStatusText(QString::fromStdString(LocalizedFormat(
            "mailDelete.queueFailed", "%d Nachricht(en) konnten nicht zum Löschen vorgemerkt werden.", { 1 })));
        return;
    }
    SetStatusText(QString::fromStdString(LocalizedDesignText(
        request.DeletePermanently ? "Nachricht wird endgültig gelöscht …" : "Nachricht wird in den Papierkorb verschoben …")));
    if (TVelMessageForm* form = MainMessageForm()) {
        form->SaveWindowPlacement();
        form->hide();
    }
    UpdateCommandStates();
}

}
