// The compose window's message options: Bcc, the receipts, delayed delivery, the reply
// address, signing and encryption, and the priority.

#include "UI/Compose/ComposeForm.h"

#include "Core/Utf8.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Compose/ComposeOptions.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <stdexcept>

namespace Velmora::UI {

// Changes the options of the message from the ribbon. The option handlers write to
// FSession.Message(), let UpdateOptionButtons redraw the buttons from it and mark the draft as
// changed; a cancelled prompt or a refused time skips the marking. The message holds the state and
// the buttons only mirror it, so the message must be changed before the buttons are updated.
// Showing Bcc is different: it is a state of the window and is not written to the message here.
void TVelComposeForm::SetBccVisible(bool AVisible)
{
    // The button and the label may be absent and are then skipped; the field itself is switched in
    // either case.
    if (velRibbon::TVelRibbonButton* button = RibbonButton("ShowBccButton"))
        button->SetChecked(AVisible);
    FBccEdit->setVisible(AVisible);
    if (QWidget* label = findChild<QLabel*>(QStringLiteral("BccLabel")))
        label->setVisible(AVisible);
}

// Reads the message and writes nothing back to it, so it also serves to put a button right after a
// cancelled prompt.
void TVelComposeForm::UpdateOptionButtons()
{
    const Domain::TMailMessage& message = FSession.Message();
    auto set = [this](const char* AName, bool AChecked) { RibbonButton(AName)->SetChecked(AChecked); };
    UpdateFormatButtons();
    set("HighPriorityButton", message.Priority == Domain::mpHigh);
    set("LowPriorityButton", message.Priority == Domain::mpLow);
    set("DeliveryReceiptButton", message.RequestDeliveryReceipt);
    set("ReadReceiptButton", message.RequestReadReceipt);
    set("SignMessageButton", ComposeSignChecked(message.SecurityMode));
    set("EncryptMessageButton", ComposeEncryptChecked(message.SecurityMode));
    // The two captions of a deferral and a reply address name what is set.
    const QString lineBreak = QStringLiteral("\r\n");
    velRibbon::TVelRibbonButton* delay = RibbonButton("DelayDeliveryButton");
    // The deferral is kept in UTC, and none means sending without delay. For the caption it is
    // converted with FTimeZone, so the button shows local time under its title.
    const bool deferred = !message.DeferredUntilUtc.IsNone();
    delay->SetChecked(deferred);
    delay->SetCaption(deferred ? LocalizedQText("compose.delay.title", "Übermittlung verzögern") + lineBreak
            + QString::fromStdString(ComposeFormatDelay(FTimeZone.UtcToLocal(message.DeferredUntilUtc)))
                               : ComposeDesignText("Übermittlung|verzögern"));
    velRibbon::TVelRibbonButton* replyTo = RibbonButton("ReplyToButton");
    // Trimmed before the test, so an address of blanks alone counts as not set and the button
    // keeps its usual caption.
    const std::string address = Core::TrimCopy(message.ReplyToAddress);
    replyTo->SetChecked(!address.empty());
    replyTo->SetCaption(!address.empty() ? LocalizedQText("compose.replyTo.caption", "Antworten an") + lineBreak + QString::fromStdString(address)
                                         : ComposeDesignText("Antworten|richten an"));
}

void TVelComposeForm::ShowBccButtonClick()
{
    // isVisibleTo asks whether the field would show if the window did; isVisible would be false
    // for any field of a hidden window.
    const bool visible = !FBccEdit->isVisibleTo(this);
    SetBccVisible(visible);
    if (visible)
        FBccEdit->Editor()->setFocus(Qt::OtherFocusReason);
}

void TVelComposeForm::DeliveryReceiptButtonClick()
{
    // A reference into the session: the flip changes the draft's own message, and the status text
    // below already reads the new value.
    Domain::TMailMessage& message = FSession.Message();
    message.RequestDeliveryReceipt = !message.RequestDeliveryReceipt;
    UpdateOptionButtons();
    MarkDraftDirty();
    SetStatus(message.RequestDeliveryReceipt ? LocalizedQText("compose.receipt.deliveryOn", "Übermittlungsbestätigung wird angefordert.")
                                              : LocalizedQText("compose.receipt.deliveryOff", "Übermittlungsbestätigung deaktiviert."));
}

void TVelComposeForm::ReadReceiptButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    message.RequestReadReceipt = !message.RequestReadReceipt;
    UpdateOptionButtons();
    MarkDraftDirty();
    SetStatus(message.RequestReadReceipt ? LocalizedQText("compose.receipt.readOn", "Lesebestätigung wird angefordert.")
                                          : LocalizedQText("compose.receipt.readOff", "Lesebestätigung deaktiviert."));
}

// Asks for a local time and defers the message until then. The same value of now serves the
// proposal and the check of the entry, so both are measured against one moment.
void TVelComposeForm::DelayDeliveryButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    const Core::TDateTime now = Core::TDateTime::FromUnixMilliseconds(static_cast<int64_t>(FNowMs()));
    std::string value = ComposeProposedDelay(message.DeferredUntilUtc, now, FTimeZone);
    const std::string title = LocalizedText("compose.delay.title", "Übermittlung verzögern");
    const std::string prompt = LocalizedText("compose.delay.prompt", "Nicht übermitteln vor (leer = sofort):");
    // FPromptText, when set, takes the place of the built-in prompt. The entry comes back in
    // value; false means cancelled, and then the message stays as it was and only the buttons are
    // brought back in line with it.
    if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, false))) {
        UpdateOptionButtons();
        return;
    }
    TComposeDelayResult result = cdrInvalid;
    try {
        // DeferredUntilUtc is handed over to receive the new time; no other line of this method
        // sets it. The result tells whether a time was set, taken off or refused.
        result = ComposeApplyDelay(value, now, FTimeZone, message.DeferredUntilUtc);
    } catch (const std::exception& AError) {
        // A local time the clock change skips cannot be converted.
        UpdateOptionButtons();
        if (FShowError)
            FShowError(title, AError.what());
        else
            PromptError(title, AError.what());
        return;
    }
    // Done before the result is looked at, so a refused entry also leaves the button showing what
    // the message holds.
    UpdateOptionButtons();
    // An invalid or past time only gives a status text. Both branches return before
    // MarkDraftDirty, as a refused entry is no change to the draft.
    if (result == cdrInvalid) {
        SetStatus(LocalizedQText("compose.delay.invalid", "Datum und Uhrzeit sind ungültig."));
        return;
    }
    if (result == cdrPast) {
        SetStatus(LocalizedQText("compose.delay.past", "Der Versandzeitpunkt muss in der Zukunft liegen."));
        return;
    }
    SetStatus(result == cdrSet ? LocalizedQText("compose.delay.set", "Zeitversetzter Versand ist eingerichtet.")
                                : LocalizedQText("compose.delay.off", "Zeitversetzter Versand ist deaktiviert."));
    MarkDraftDirty();
}

void TVelComposeForm::ReplyToButtonClick()
{
    Domain::TMailMessage& message = FSession.Message();
    std::string value = message.ReplyToAddress;
    const std::string title = LocalizedText("compose.replyTo.title", "Antworten richten an");
    const std::string prompt = LocalizedText("compose.replyTo.prompt", "E-Mail-Adresse (leer = Absenderkonto):");
    if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, false))) {
        UpdateOptionButtons();
        return;
    }
    // An entry of blanks alone is stored as empty text, which takes the alternative address off
    // again.
    message.ReplyToAddress = Core::TrimCopy(value);
    UpdateOptionButtons();
    SetStatus(message.ReplyToAddress.empty() ? LocalizedQText("compose.replyTo.off", "Antworten gehen an das Absenderkonto.")
                                              : LocalizedQText("compose.replyTo.set", "Alternative Antwortadresse ist eingerichtet."));
    MarkDraftDirty();
}

void TVelComposeForm::SignMessageButtonClick()
{
    // Signing and encryption share the one field SecurityMode. The new mode is therefore worked
    // out from the current one and not simply set, and both buttons are redrawn afterwards.
    FSession.Message().SecurityMode = ComposeToggleSign(FSession.Message().SecurityMode);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::EncryptMessageButtonClick()
{
    FSession.Message().SecurityMode = ComposeToggleEncrypt(FSession.Message().SecurityMode);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::HighPriorityButtonClick()
{
    // High and low are two values of the one field Priority, so the two buttons can never both be
    // checked. The toggle needs the current value to tell switching on from switching off.
    FSession.Message().Priority = ComposeToggleHighPriority(FSession.Message().Priority);
    UpdateOptionButtons();
    MarkDraftDirty();
}

void TVelComposeForm::LowPriorityButtonClick()
{
    FSession.Message().Priority = ComposeToggleLowPriority(FSession.Message().Priority);
    UpdateOptionButtons();
    MarkDraftDirty();
}

}
