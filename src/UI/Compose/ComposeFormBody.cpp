// The compose window's body: loading it into the editors, switching between HTML and plain
// text, the signature inserted later, and the quoted original kept as it came.

#include "UI/Compose/ComposeForm.h"

#include "Application/Compose/ComposeContent.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "UI/Compose/ComposeBodySource.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Compose/ComposeText.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>

#include <stdexcept>

namespace Velmora::UI {

void TVelComposeForm::LoadBodyIntoEditors()
{
    Domain::TMailMessage& message = FSession.Message();
    SetPlainTextMode(message.BodyKind == Domain::mbkPlainText);
    ClearPreservedQuotedHtml();
    if (FPlainTextMode) {
        FBodyEditor->AssignText(QString::fromStdString(message.BodyText));
        FBodyEditor->SetSelection(0, 0);
        FBodyPreview->RefreshPreview(false);
    } else if (FSession.QuotePending()) {
        // The quote of a long original is still built: the body shows the loading text
        // and holds the keys typed into it until the quote is there (QuoteReady).
        RegisterInlineAttachmentImages();
        SetBodyBackgroundLayout();
        FBodyHtmlEditor->AwaitDocument();
    } else {
        RegisterInlineAttachmentImages();
        if (FSession.ApplyDefaultFormattingOnLoad() && !FSession.BodyHasDefaultFormatting())
            message.BodyHtml = ApplyDefaultFontToHtml(message.BodyHtml, FSession.DefaultFontFamily(), FSession.DefaultFontSize(),
                FSession.DefaultFontColor());
        if (!message.BodyHtml.empty()) {
            LoadBodyHtml(QString::fromStdString(message.BodyHtml));
        } else if (!message.BodyText.empty()) {
            FBodyEditor->AssignText(QString::fromStdString(message.BodyText));
            LoadBodyHtml(FBodyEditor->RenderEmailHtml(QString::fromStdString(message.Subject)));
        } else {
            LoadBodyHtml(QStringLiteral("<p></p>"));
        }
        CapturePreservedQuotedHtml();
    }
    UpdateBodyEditorVisibility();
    // A new message's text begins above what it quotes, also when the caret starts in To.
    if (FSession.FocusBodyOnShow() || FSession.IsNewComposition())
        MoveCaretToBodyStart();
}

void TVelComposeForm::QuoteReady()
{
    // Also reached from a reader waiting for the body in the middle of a load.
    struct TLoadingScope {
        bool& Flag;
        const bool Before;
        ~TLoadingScope() { Flag = Before; }
    } loadingScope { FLoading, FLoading };
    FLoading = true;
    // The header fields may have been edited meanwhile: only the body is loaded.
    LoadBodyIntoEditors();
    if (!FSession.QuoteErrorText().empty())
        SetStatus(QString::fromStdString(FSession.QuoteErrorText()));
}

void TVelComposeForm::UpdateBodyEditorVisibility()
{
    FBodyHtmlEditor->setVisible(!FPlainTextMode);
    FBodyPreview->setVisible(FPlainTextMode);
}

void TVelComposeForm::UpdateFormatButtons()
{
    for (const char* name : { "HtmlFormatButton", "OptionsHtmlFormatButton" })
        RibbonButton(name)->SetChecked(!FPlainTextMode);
    for (const char* name : { "PlainTextFormatButton", "OptionsPlainTextFormatButton" })
        RibbonButton(name)->SetChecked(FPlainTextMode);
    UpdateSelectionContextCommands();
}

void TVelComposeForm::SetPlainTextMode(bool APlain)
{
    if (APlain != FPlainTextMode && !FLoading) {
        if (APlain) {
            FBodyEditor->AssignText(ComposePlainTextFromDocumentText(QString::fromStdString(EditorContent().BodyText)));
            FBodyEditor->SetSelection(0, 0);
            ClearPreservedQuotedHtml();
        } else if (!FBodyEditor->Text().isEmpty()) {
            LoadBodyHtml(FBodyEditor->RenderEmailHtml(FSubjectEdit->text().trimmed()));
        } else {
            LoadBodyHtml(QStringLiteral("<p></p>"));
        }
    }
    FPlainTextMode = APlain;
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    UpdateBodyEditorVisibility();
    UpdateFormatButtons();
    UpdateFormatControls();
    if (!FLoading)
        SetStatus(FPlainTextMode ? LocalizedQText("compose.format.plain", "Nur-Text-Nachricht")
                                 : LocalizedQText("compose.format.html", "HTML-Nachricht"));
}

void TVelComposeForm::HtmlFormatButtonClick()
{
    SetPlainTextMode(false);
    MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::PlainTextFormatButtonClick()
{
    // Keys typed into a long HTML body while it was laid out are not in it yet: the plain
    // text is made once they are (the hidden HTML body kept them, and the window waited for
    // them for ever).
    if (!FPlainTextMode && FBodyHtmlEditor->HoldsKeys()) {
        UpdateFormatButtons();
        RetryAfterHeldKeys(FFormatAfterHeldKeys, [this] { PlainTextFormatButtonClick(); });
        return;
    }
    SetPlainTextMode(true);
    MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::RegisterInlineAttachmentImages()
{
    for (const Domain::TMailAttachment& attachment : FSession.Attachments()) {
        const std::string contentId = Core::TrimCopy(attachment.ContentId);
        if (contentId.empty() || !ComposeFileExists(attachment.LocalPath))
            continue;
        try {
            FBodyHtmlEditor->RegisterLocalImage(QString::fromStdString("cid:" + contentId),
                QString::fromStdString(Infrastructure::ReadableAttachmentPath(attachment.LocalPath)));
        } catch (const std::exception&) {
            // A picture that cannot be read shows as missing; the message keeps it.
        }
    }
}

void TVelComposeForm::PrepareDeferredSignature()
{
    // In plain mode the signature keeps waiting for the HTML body, and for a body still
    // parsed (the next save puts it in).
    if (!FSession.DeferredDefaultSignature() || FPlainTextMode || BodyParsePending())
        return;
    const bool wasLoading = FLoading;
    FLoading = true;
    struct TLoadingEnd {
        bool& Flag;
        bool Value;
        ~TLoadingEnd() { Flag = Value; }
    } loadingEnd { FLoading, wasLoading };
    SetStatus(LocalizedQText("compose.signature.preparing", "Signaturbilder werden vorbereitet ..."));
    try {
        FSession.InsertDeferredSignature(FBodyHtmlEditor->EditedHtml().toStdString(), EditorContent().BodyText);
        LoadBodyIntoEditors();
        RefreshAttachmentList();
        SetStatus(QString());
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(LocalizedFormat("compose.signature.failed", "Signaturbild konnte nicht vorbereitet werden: %s", { std::string(AError.what()) })));
    }
}

void TVelComposeForm::ClearPreservedQuotedHtml()
{
    FHasPreservedQuotedHtml = false;
    FPreservedQuotedHtml.clear();
    FQuotedHtmlEditingBaseline.clear();
}

void TVelComposeForm::LoadBodyHtml(const QString& AHtml)
{
    // A long body (a reply to a long mail) is parsed and laid out on a worker while the
    // window is already open and its header fields take input; the body shows the loading
    // text and holds the keys typed into it until then. The editing HTML of a short one
    // costs less to parse and lay out at once than a turn of the event loop is worth.
    SetBodyBackgroundLayout();
    // A hidden window lays out its rows first, so the body is laid out once, at the
    // width it will show with.
    if (!isVisible() && layout() != nullptr)
        layout()->activate();
    FBodyHtmlEditor->LoadHtmlDocument(AHtml);
    FBodyLoadedWidth = FBodyHtmlEditor->Viewport()->GetDocumentViewportWidth();
}

void TVelComposeForm::SetBodyBackgroundLayout()
{
    FBodyHtmlEditor->SetBackgroundLayout(kComposeBackgroundLayoutBytes,
        LocalizedQText("mailFrame.loadingMessage", "Nachricht wird geladen ..."), kComposeBackgroundParseChars);
}

void TVelComposeForm::CapturePreservedQuotedHtml()
{
    ClearPreservedQuotedHtml();
    std::string before;
    if (!Application::TrySplitQuotedOriginal(FSession.Message().BodyHtml, before, FPreservedQuotedHtml))
        return;
    if (Application::TrySplitQuotedOriginal(FBodyHtmlEditor->EditedHtml().toStdString(), before, FQuotedHtmlEditingBaseline)) {
        FHasPreservedQuotedHtml = true;
        return;
    }
    ClearPreservedQuotedHtml();
}

std::string TVelComposeForm::RestorePreservedQuotedHtml(const std::string& AEditedHtml) const
{
    if (!FHasPreservedQuotedHtml)
        return AEditedHtml;
    return RestoreComposePreservedQuote(AEditedHtml, FQuotedHtmlEditingBaseline, FPreservedQuotedHtml);
}

}
