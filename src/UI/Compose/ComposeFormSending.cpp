// The compose window's drafts and sending: what the editors hand the session, the draft
// saved by hand and by the timer, and the send with its outcome.

#include "UI/Compose/ComposeForm.h"

#include "Application/Compose/ComposeContent.h"
#include "UI/Compose/ComposeBodySource.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Export/SendingHtml.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <stdexcept>
#include <string_view>

namespace Velmora::UI {

namespace {

// Sets the busy cursor once and takes it back once, also when the work raises.
class TComposeBusyCursor {
public:
    TComposeBusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TComposeBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TComposeBusyCursor(const TComposeBusyCursor&) = delete;
    TComposeBusyCursor& operator=(const TComposeBusyCursor&) = delete;
};

}

void TVelComposeForm::TakeHeaderContent(TComposeEditorContent& AContent) const
{
    AContent.To = FToEdit->Text();
    AContent.Cc = FCcEdit->Text();
    AContent.Bcc = FBccEdit->Text();
    AContent.Subject = FSubjectEdit->text().toStdString();
}

TComposeEditorContent TVelComposeForm::AutoSaveContent() const
{
    if (FPlainTextMode || !FSession.HandsAutoSaveBodyOver())
        return EditorContent();
    TComposeEditorContent content;
    TakeHeaderContent(content);
    auto source = std::make_shared<TComposeBodySource>();
    ::velRichEditor::TVelHtmlDocumentModel& model = FBodyHtmlEditor->DocumentModel();
    source->HasDocument = model.HasDocument();
    if (source->HasDocument)
        source->EditingHtml = model.EditingHtml();
    source->Modified = model.Modified();
    source->OriginalHtml = model.OriginalHtml();
    source->HasPreservedQuote = FHasPreservedQuotedHtml;
    if (FHasPreservedQuotedHtml) {
        source->PreservedQuotedHtml = FPreservedQuotedHtml;
        source->QuotedHtmlEditingBaseline = FQuotedHtmlEditingBaseline;
    }
    content.BodySource = std::move(source);
    return content;
}

TComposeEditorContent TVelComposeForm::EditorContent() const
{
    // A body still built on the session's worker is waited for here, so that a reader that
    // does not wait for the body itself still reads it whole (it then loads as the text).
    if (FSession.QuotePending())
        const_cast<TVelComposeForm*>(this)->FSession.WaitForQuote();
    TComposeEditorContent content;
    TakeHeaderContent(content);
    if (FPlainTextMode) {
        content.PlainText = true;
        content.BodyText = FBodyEditor->Text().toStdString();
        return content;
    }
    content.BodyHtml = RestorePreservedQuotedHtml(FBodyHtmlEditor->EditedHtml().toStdString());
    if (FBodyHtmlEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildDocumentText(FBodyHtmlEditor->DocumentModel().Document(), content.BodyText);
    return content;
}

TComposeEditorContent TVelComposeForm::SendingContent() const
{
    TComposeEditorContent content = EditorContent();
    if (content.PlainText) {
        content.BodyText = ComposePlainTextForSending(QString::fromStdString(content.BodyText)).toStdString();
        return content;
    }
    // The quoted original of a reply or forward is quoted line by line in the plain text.
    const auto commentText = [](std::string_view AMarker) { return AMarker.substr(4, AMarker.size() - 7); };
    content.BodyText = ::velRichEditor::PlainTextForSending(content.BodyHtml,
        { commentText(Application::QuotedOriginalStartMarker), commentText(Application::QuotedOriginalEndMarker) });
    content.BodyHtml = ::velRichEditor::HtmlForSending(content.BodyHtml);
    return content;
}

void TVelComposeForm::MarkDraftDirty()
{
    if (FLoading)
        return;
    if (FSession.MarkDraftDirty(FNowMs()) && !FDraftAutoSaveTimer->isActive()) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
        FDraftAutoSaveTimer->start();
    }
}

void TVelComposeForm::DraftAutoSaveTimerTimer()
{
    FDraftAutoSaveTimer->stop();
    if (!FSession.DraftDirty() || !FSession.AutoSaveArmed())
        return;
    if (const uint64_t remaining = FSession.AutoSaveRemainingMs(FNowMs()); remaining > 0) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(remaining));
        FDraftAutoSaveTimer->start();
        return;
    }
    StoreDraft("Entwurf automatisch gespeichert");
}

bool TVelComposeForm::StoreDraft(const std::string& AStatusText)
{
    // The timed autosave writes the records only; the files are copied by a full save.
    const bool storeFiles = AStatusText != "Entwurf automatisch gespeichert";
    // A body still parsed is saved once its text is known: the autosave looks again in a
    // moment, a save by hand follows the parse.
    if (BodyParsePending()) {
        if (!storeFiles) {
            FDraftAutoSaveTimer->setInterval(50);
            FDraftAutoSaveTimer->start();
        } else {
            // A command of its own: a find asked for meanwhile does not take its place.
            SetStatus(LocalizedQText("mailFrame.loadingMessage", "Nachricht wird geladen ..."));
            RetryAfterHeldKeys(FDraftAfterBodyParse, [this, AStatusText] { StoreDraft(AStatusText); });
        }
        return false;
    }
    PrepareDeferredSignature();
    try {
        // The autosave takes the body without writing it out on this thread.
        if (!FSession.StoreDraft(storeFiles ? EditorContent() : AutoSaveContent(), storeFiles))
            return false;
    } catch (const std::exception& AError) {
        SetStatus(ComposeSaveFailedText(AError.what()));
        return false;
    }
    // A draft handed to the writer reports its end through DraftWritten.
    if (!storeFiles && FSession.WritesDraftsInBackground())
        return true;
    SetStatus(AStatusText == "Entwurf automatisch gespeichert" ? LocalizedQText("compose.draft.autoSaved", "Entwurf automatisch gespeichert")
            : AStatusText == "Entwurf gespeichert"             ? LocalizedQText("compose.draft.saved", "Entwurf gespeichert")
                                                               : ComposeDesignText(AStatusText.c_str()));
    return true;
}

void TVelComposeForm::DraftWritten(const std::string& AErrorText)
{
    if (AErrorText.empty()) {
        SetStatus(LocalizedQText("compose.draft.autoSaved", "Entwurf automatisch gespeichert"));
        return;
    }
    SetStatus(ComposeSaveFailedText(AErrorText));
    // Not saved: the next autosave tries again.
    MarkDraftDirty();
}

bool TVelComposeForm::BodyParsePending() const
{
    return !FPlainTextMode && (FSession.QuotePending() || FBodyHtmlEditor->ParsePending());
}

bool TVelComposeForm::HasChangesToSettle() const
{
    return FSession.DraftDirty() && !FSession.Submitted();
}

void TVelComposeForm::AfterBodyParse(std::function<void()> ACommand)
{
    SetStatus(LocalizedQText("mailFrame.loadingMessage", "Nachricht wird geladen ..."));
    FAfterBodyParse = std::move(ACommand);
    RetryAfterHeldKeys(FAfterBodyParsePending, [this] {
        if (std::function<void()> command = std::exchange(FAfterBodyParse, {})) {
            if (!BodyParsePending())
                SetStatus(QString());
            command();
        }
    });
}

// ACommand again in a moment, once however often it was asked meanwhile (APending): the
// long body still holds keys typed during its layout, or is still parsed.
void TVelComposeForm::RetryAfterHeldKeys(bool& APending, std::function<void()> ACommand)
{
    if (APending)
        return;
    APending = true;
    QTimer::singleShot(20, this, [&APending, command = std::move(ACommand)] {
        APending = false;
        command();
    });
}

void TVelComposeForm::SendButtonClick()
{
    if (FSession.SendRunning())
        return;
    // Keys typed into a long body while it was laid out are still held (or being replayed):
    // the message goes once they are in it, not without them.
    if (FBodyHtmlEditor->HoldsKeys()) {
        RetryAfterHeldKeys(FSendAfterHeldKeys, [this] { SendButtonClick(); });
        return;
    }
    TVelComposeSession::TSendProgress progress = TVelComposeSession::cspDone;
    try {
        PrepareDeferredSignature();
        TComposeBusyCursor busy;
        FDraftAutoSaveTimer->stop();
        progress = FSession.Send(SendingContent());
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    if (progress == TVelComposeSession::cspWriting) {
        ShowSendRunning(true);
        return;
    }
    SaveWindowPlacement(this, "Compose");
    hide();
}

void TVelComposeForm::ShowSendRunning(bool ARunning)
{
    // What is being saved is what goes out: nothing edits the message or starts another
    // command meanwhile, and the window stays responsive.
    for (QWidget* each : { static_cast<QWidget*>(FRibbon), FSendButton->parentWidget(), static_cast<QWidget*>(FBodyHtmlEditor),
             static_cast<QWidget*>(FBodyPreview) })
        each->setEnabled(!ARunning);
    if (ARunning) {
        setCursor(Qt::BusyCursor);
        SetStatus(LocalizedQText("compose.send.saving", "Nachricht wird gespeichert …"));
    } else {
        unsetCursor();
    }
}

void TVelComposeForm::SendFinished(const std::string& AErrorText)
{
    ShowSendRunning(false);
    if (!AErrorText.empty()) {
        SetStatus(QString::fromStdString(AErrorText));
        if (isVisible())
            FocusBody();
        return;
    }
    SaveWindowPlacement(this, "Compose");
    hide();
}

}
