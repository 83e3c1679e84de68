// The main window's side of the compose window: binding it to the context, opening it
// for a new message, a reply or a forward, and taking over the messages it stores or
// hands over for sending.

#include "Application/Compose/ComposeService.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/PromptDialog.h"
#include "Application/MessageFiles.h"
#include "Infrastructure/Files/MessageFileService.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/ForwardedMessageFiles.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"
#include <QtWidgets/QApplication>

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace Velmora::UI {

namespace {

// OpenReplyOrForward takes these as a plain int. Only comForward forwards; both other values open
// a reply, and comReplyAll merely sets its flag for all recipients.
enum TComposeOpenMode : int { comReply, comReplyAll, comForward };

// Looked up anew on each call, so no pointer to the window is kept here. Callers must expect null
// and then give up before they open anything.
TVelComposeForm* MainComposeForm()
{
    return SharedDialogAs<TVelComposeForm>("TVelComposeForm");
}

void ShowComposeForm(TVelComposeForm& AForm)
{
    // Showing a window that is already visible does not bring it forward, hence the raise and the
    // activation after it.
    AForm.show();
    AForm.raise();
    AForm.activateWindow();
}

// The open window settles its changes before it takes another message (AAgain once the
// body's held keys are in, while AOwner is there); false when it keeps its text, which is
// then brought up.
bool ComposeFormTakesAnotherMessage(TVelComposeForm& AForm, QObject* AOwner, std::function<void()> AAgain)
{
    // AAgain may run after the caller has returned, so callers give it a lambda that holds copies
    // of their arguments, not references to them.
    return AForm.SettleBeforeAnotherMessage(AOwner, std::move(AAgain));
}

}

// Each label goes in with its own built-in text as the fallback and is then overwritten by the
// result, so a key without a translation leaves the label usable.
Application::TComposeQuoteLabels LocalizedQuoteLabels()
{
    Application::TComposeQuoteLabels labels;
    labels.From = LocalizedText("compose.quote.from", labels.From);
    labels.Sent = LocalizedText("compose.quote.sent", labels.Sent);
    labels.To = LocalizedText("compose.quote.to", labels.To);
    labels.Cc = LocalizedText("compose.quote.cc", labels.Cc);
    labels.Subject = LocalizedText("compose.quote.subject", labels.Subject);
    labels.Shortened = LocalizedText("compose.quote.shortened", labels.Shortened);
    labels.ReplyPrefix = LocalizedText("compose.prefix.reply", labels.ReplyPrefix);
    labels.ForwardPrefix = LocalizedText("compose.prefix.forward", labels.ForwardPrefix);
    // The tag can be asked for only once the catalog is there; before that the language keeps the
    // default of the struct.
    if (LocalizationInitialized())
        labels.Language = LocalizationCatalog().CurrentTag();
    return labels;
}

void TVelmoraMainForm::BindComposeForm()
{
    // The function is handed over, not its result, so the labels can be built in the language
    // current when they are needed. This comes before the check below and so happens even without
    // a compose window.
    if (FContext)
        FContext->FComposeService->SetQuoteLabelSource(LocalizedQuoteLabels);
    TVelComposeForm* compose = MainComposeForm();
    if (compose == nullptr || !FContext)
        return;
    // The window gets a bare pointer; FContext stays the owner and must outlive the window's use
    // of it.
    compose->Bind(FContext.get());
    if (FViewPreferences)
        compose->ConfigureDefaultFormatting(FViewPreferences->FComposeFontFamily, static_cast<float>(FViewPreferences->FComposeFontSize),
            FViewPreferences->FComposeFontColor);
    compose->SetOnStored([this](const Domain::TMailMessage& AMessage) { ComposeMessageStored(AMessage); });
    // The result goes back to the compose window: false tells it that the message was not taken
    // into the queue.
    compose->SetOnSubmit([this](const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments) {
        return SubmitComposedMessage(AMessage, AAttachments);
    });
    // FPrompts is tested when the question comes up, not at binding, so a prompt object set or
    // removed later is respected.
    compose->FConfirm = [this](const std::string& ATitle, const std::string& APrompt) {
        return FPrompts ? FPrompts->Confirm(ATitle, APrompt) : PromptConfirm(ATitle, APrompt);
    };
    // Captures nothing and looks the window up at each call, so the answer is simply false when
    // there is no window.
    FComposeWindowVisible = [] {
        TVelComposeForm* form = MainComposeForm();
        return form != nullptr && form->isVisible();
    };
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    // A new mail is of the account whose folder the mail frame shows (one that can send),
    // else of the compose window's default account.
    commands.Bind("NewMailButtonClick", [this] {
        // False comes back only when there is no compose window or no account to send from; then
        // the account settings open. A window that keeps its text counts as true and does not lead
        // there.
        if (!TryOpenNewMessage({}, {}, {}, FMailFrame != nullptr ? FMailFrame->AccountId() : Core::TEntityId()))
            AccountSettingsButtonClick();
    });
    commands.Bind("ReplyButtonClick", [this] { OpenReplyOrForward(comReply); });
    commands.Bind("ReplyAllButtonClick", [this] { OpenReplyOrForward(comReplyAll); });
    commands.Bind("ForwardButtonClick", [this] { OpenReplyOrForward(comForward); });
    commands.Bind("ForwardAsAttachmentButtonClick", [this] { ForwardSelectedAsAttachment(); });
    // The message list's menu answers and forwards through the ribbon's commands.
    if (FMailFrame) {
        // Run by name, so the list's menu and the ribbon share the one handler bound above.
        FMailFrame->OnReplyRequest = [this] { FMainRibbon->Presenter().Run("ReplyButtonClick"); };
        FMailFrame->OnReplyAllRequest = [this] { FMainRibbon->Presenter().Run("ReplyAllButtonClick"); };
        FMailFrame->OnForwardRequest = [this] { FMainRibbon->Presenter().Run("ForwardButtonClick"); };
    }
    // Comes last, so that the states are worked out with the new handlers in place.
    UpdateCommandStates();
}

// True means the request was dealt with, not that the new message is on screen: it is also
// returned when the window still settles its changes or keeps its text. AThen runs only once a new
// message has really been set up.
bool TVelmoraMainForm::TryOpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody,
    const Core::TEntityId& AAccountId, std::function<void()> AThen)
{
    TVelComposeForm* compose = MainComposeForm();
    if (compose == nullptr)
        return false;
    if (!ComposeFormTakesAnotherMessage(*compose, this, [this, ATo, ASubject, ABody, AAccountId, AThen] {
            TryOpenNewMessage(ATo, ASubject, ABody, AAccountId, AThen);
        }))
        return true;
    // Must come before Accounts() below, or an account added or removed since the last message
    // would be judged by the old list.
    compose->Session().InvalidateAccountCache();
    Core::TEntityId account;
    // Only an account the window offers as a sender (a local one is none).
    if (Core::IsEntityId(AAccountId))
        for (const Domain::TMailAccount& each : compose->Session().Accounts())
            if (each.Id == AAccountId)
                account = AAccountId;
    // An account that is not among the senders leaves the variable empty, just as no account does.
    // A local folder's account, for example, falls through to the default account here.
    if (account.empty() && !compose->TryGetDefaultAccountId(account))
        return false;
    compose->BeginNew(account);
    compose->Prefill(ATo, ASubject, ABody);
    // Clears the mark only after Prefill, so that text put in by the program does not count as a
    // change made by the user.
    compose->Session().ClearDirty();
    // Runs on the filled but not yet shown window, so the caller can still add to the message
    // before the user sees it.
    if (AThen)
        AThen();
    ShowComposeForm(*compose);
    return true;
}

void TVelmoraMainForm::OpenReplyOrForward(int AMode)
{
    TVelComposeForm* compose = MainComposeForm();
    Domain::TMailMessage original;
    if (compose == nullptr || FMailFrame == nullptr || !FMailFrame->TryGetSelectedMessage(original))
        return;
    // Only the mode is kept for the second attempt, so the selection is read afresh then: if the
    // user has picked another message meanwhile, that one is answered.
    if (!ComposeFormTakesAnotherMessage(*compose, this, [this, AMode] { OpenReplyOrForward(AMode); }))
        return;
    compose->Session().InvalidateAccountCache();
    try {
        if (AMode == comForward)
            compose->BeginForward(original);
        else
            compose->BeginInteractiveReply(original, AMode == comReplyAll);
    } catch (const std::exception& AError) {
        // The window is not brought up after a failure; the reason appears in the status bar only.
        SetStatusText(QString::fromStdString(AError.what()));
        return;
    }
    ShowComposeForm(*compose);
}

// False means that there is no compose window or that the forward could not be built. Unlike
// OpenReplyOrForward, the second attempt keeps a copy of the message itself and does not depend on
// the selection.
bool TVelmoraMainForm::OpenForwardTo(const Domain::TMailMessage& AOriginal, const std::string& ATo)
{
    TVelComposeForm* compose = MainComposeForm();
    if (compose == nullptr)
        return false;
    if (!ComposeFormTakesAnotherMessage(*compose, this, [this, AOriginal, ATo] { OpenForwardTo(AOriginal, ATo); }))
        return true;
    compose->Session().InvalidateAccountCache();
    try {
        compose->BeginForward(AOriginal);
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromStdString(AError.what()));
        return false;
    }
    // The recipient is set once BeginForward has set up the message, and replaces what the field
    // held.
    compose->ToEdit()->SetText(Core::TrimCopy(ATo));
    ShowComposeForm(*compose);
    return true;
}

// The selected message as a .msg file attached to a new message of its account. The file
// holds the message in clear, so it lives in a private folder of its own (see
// ForwardedMessageFiles).
void TVelmoraMainForm::ForwardSelectedAsAttachment()
{
    TVelComposeForm* compose = MainComposeForm();
    Domain::TMailMessage original;
    if (compose == nullptr || !FContext || FMailFrame == nullptr || !FMailFrame->TryGetSelectedMessage(original))
        return;
    if (!ComposeFormTakesAnotherMessage(*compose, this, [this] { ForwardSelectedAsAttachment(); }))
        return;
    // Set after the early returns, so that none of them leaves the wait cursor behind. Override
    // cursors stack, so this one needs exactly one restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::vector<Domain::TMailAttachment> attachments = FContext->FMailRepository->GetAttachments(original.Id);
        const std::string path = NewForwardedMessageFile();
        // The export comes before the compose window is touched: if reading the attachments or
        // writing the file fails, no half-filled message is begun.
        Infrastructure::CreateMessageFileService(*FContext)->ExportMessageToMsg(original, attachments, path);
        ProtectForwardedMessageFile(path);
        compose->Session().InvalidateAccountCache();
        compose->BeginNew(original.AccountId);
        compose->Prefill({}, ForwardedMessageSubject(original.Subject), {});
        compose->AttachFile(path);
        ShowComposeForm(*compose);
        SetStatusText(ShellText("mail.status.forwardedAsMsg", "Nachricht wurde als MSG-Datei angefügt."));
    } catch (const std::exception& AError) {
        SetStatusText(QString::fromStdString(
            LocalizedText("mail.status.forwardAsMsgFailed", "Weiterleiten als Anlage fehlgeschlagen: ") + AError.what()));
    }
    QApplication::restoreOverrideCursor();
}

// True says that the worker has accepted the message, not that it has been sent. The request holds
// copies, so the compose window may go on to another message.
bool TVelmoraMainForm::SubmitComposedMessage(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
{
    if (FShuttingDown || !FMailSubmissionWorker)
        return false;
    TMailSubmissionRequest request;
    request.Message = AMessage;
    request.Attachments = AAttachments;
    return FMailSubmissionWorker->Enqueue(request);
}

void TVelmoraMainForm::ComposeMessageStored(const Domain::TMailMessage& AMessage)
{
    // The list is reloaded for each stored message, whichever of the two status texts follows.
    if (FMailFrame)
        FMailFrame->ScheduleMessageListReload();
    // A message titled "Plan" that is still being prepared reads "Nachricht liegt im Postausgang;
    // Anhänge werden vorbereitet: Plan"; in any other state it reads "Nachricht gespeichert:
    // Plan".
    if (AMessage.SendState == Domain::mssPreparing)
        SetStatusText(QString::fromStdString(LocalizedFormat("mailSubmit.preparing",
            "Nachricht liegt im Postausgang; Anhänge werden vorbereitet: %s", { AMessage.Subject })));
    else
        SetStatusText(QString::fromStdString(LocalizedFormat("main.compose.saved", "Nachricht gespeichert: %s", { AMessage.Subject })));
}

}
