// Closing the compose window: what becomes of its changes before it hides, before another
// message is loaded into it and before the program goes on.

#include "UI/Compose/ComposeForm.h"

#include "Infrastructure/Assist/WritingAssist.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>

#include <stdexcept>

namespace Velmora::UI {

void TVelComposeForm::reject()
{
    // Escape and the window's close button both go through the close handling.
    close();
}

// What closing does with the window's changes: a changed new message asks whether it is
// kept as a draft, a changed draft is saved. False keeps the window with its text (the
// user keeps editing, or the draft could not be saved and the changes are not given up).
bool TVelComposeForm::SettleChanges()
{
    PrepareDeferredSignature();
    const TComposeEditorContent content = EditorContent();
    const std::string title = LocalizedText("compose.close.title", "Nachricht schließen");
    // A draft that could not be saved keeps the window with its text, unless the user
    // gives the changes up.
    const auto keepUnsaved = [&](const std::string& AWhat) {
        SetStatus(ComposeSaveFailedText(AWhat));
        const std::string prompt = LocalizedFormat("compose.close.unsaved",
            "Der Entwurf wurde nicht gespeichert: %s Möchten Sie die Nachricht trotzdem schließen und die Änderungen verwerfen?",
            { ComposeSaveErrorDetail(AWhat) });
        return !(FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt));
    };
    if (FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted() && FSession.IsBound()
        && FSession.HasContent(content)) {
        const std::string prompt = LocalizedText("compose.close.prompt", "Möchten Sie diese Nachricht als Entwurf speichern?");
        const int choice = FAskSaveDraft ? FAskSaveDraft(title, prompt) : PromptSaveDraft(title, prompt);
        if (choice == sdcSave) {
            try {
                FSession.StoreDraft(content);
            } catch (const std::exception& AError) {
                if (keepUnsaved(AError.what()))
                    return false;
            }
        } else if (choice != sdcDiscard)
            return false;
    } else if (!FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted()) {
        try {
            FSession.StoreDraft(content);
        } catch (const std::exception& AError) {
            if (keepUnsaved(AError.what()))
                return false;
        }
    }
    return true;
}

bool TVelComposeForm::SettleBeforeAnotherMessage(std::function<void()> AAgain)
{
    // A hidden window settled its changes when it was closed; a send being saved hands its
    // message over first.
    if (!isVisible() || FSession.SendRunning())
        return true;
    // Keys typed into a long body while it was laid out are not in it yet: the question
    // comes once they are, and with it the latest request for another message.
    // A changed message whose body is still parsed is settled once the body's text is known.
    if (FBodyHtmlEditor->HeldKeyCount() > 0 || (BodyParsePending() && HasChangesToSettle())) {
        FAnotherMessageAfterHeldKeys = std::move(AAgain);
        RetryAfterHeldKeys(FAnotherMessagePending, [this] {
            if (std::function<void()> again = std::exchange(FAnotherMessageAfterHeldKeys, {}))
                again();
        });
        return false;
    }
    return SettleChanges();
}

bool TVelComposeForm::SettleBeforeAnotherMessage(QObject* AOwner, std::function<void()> AAgain)
{
    if (SettleBeforeAnotherMessage([owner = QPointer<QObject>(AOwner), again = std::move(AAgain)] {
            if (owner)
                again();
        }))
        return true;
    show();
    raise();
    activateWindow();
    return false;
}

bool TVelComposeForm::CloseBeforeGoingOn(std::function<void()> AAgain)
{
    if (!isVisible())
        return true;
    // The close itself would wait for these without telling the caller.
    if (FSession.SendRunning() || FBodyHtmlEditor->HeldKeyCount() > 0 || (BodyParsePending() && HasChangesToSettle())) {
        FGoOnAfterClose = std::move(AAgain);
        RetryAfterHeldKeys(FCloseBeforeGoingOnPending, [this] {
            if (std::function<void()> again = std::exchange(FGoOnAfterClose, {}))
                again();
        });
        return false;
    }
    close();
    if (!isVisible())
        return true;
    raise();
    activateWindow();
    return false;
}

void TVelComposeForm::closeEvent(QCloseEvent* AEvent)
{
    // A send being saved hides the window when it was handed over, or shows why not.
    if (FSession.SendRunning()) {
        AEvent->ignore();
        return;
    }
    // Keys typed into a long body while it was laid out are not in it yet: the window asks
    // about the draft and stores it once they are, as it would have without the wait.
    // So are the changes of a message whose body is still parsed; without changes the
    // window closes at once and the parse is stopped.
    if (FBodyHtmlEditor->HeldKeyCount() > 0 || (BodyParsePending() && HasChangesToSettle())) {
        AEvent->ignore();
        if (BodyParsePending())
            SetStatus(LocalizedQText("mailFrame.loadingMessage", "Nachricht wird geladen ..."));
        RetryAfterHeldKeys(FCloseAfterHeldKeys, [this] { close(); });
        return;
    }
    if (!SettleChanges()) {
        AEvent->ignore();
        return;
    }
    SaveWindowPlacement(this, "Compose");
    Infrastructure::StopSpeaking();
    HideRecipientSuggestions();
    FEditorFocusTimer->stop();
    FPendingBodyFocus = false;
    FDraftAutoSaveTimer->stop();
    // Nothing waits for the body any more: its quote and its parse stop (the workers end
    // on their own).
    FSession.DropPendingQuote();
    if (FBodyHtmlEditor->ParsePending())
        FBodyHtmlEditor->ClearDocument();
    AEvent->accept();
    hide();
}

}
