// The compose window's attachments: adding files and pictures, the attachment list and its
// commands, and files dragged onto the window or the body.

#include "UI/Compose/ComposeForm.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "UI/Compose/ComposeFormParts.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Views/AttachmentStrip.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace Velmora::UI {

namespace {

// Label and patterns alternate between the bars, and patterns are separated by semicolons.
// ComposeQtFileFilter depends on this pairing.
constexpr const char* kComposeAttachmentFilter = "Alle Dateien (*.*)|*.*|Bilder (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif|"
                                                 "Dokumente (*.pdf;*.docx;*.xlsx)|*.pdf;*.docx;*.xlsx";

// "Text|patterns|Text|patterns" as Qt's file dialog wants it: one "Text (patterns)" a line.
QString ComposeQtFileFilter(const QString& AFilter)
{
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps over label and pattern pairs; the bound i + 1 drops a last label that has no patterns.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString text = parts[i];
        // The label already shows its patterns in brackets, so they are cut off before the Qt form
        // is appended: "Bilder (*.png;*.jpg)" becomes "Bilder", then "Bilder (*.png *.jpg)". A
        // label that begins with a bracket is kept whole, since cutting it would leave nothing.
        if (const qsizetype open = text.indexOf(QLatin1Char('(')); open > 0)
            text = text.left(open).trimmed();
        // As a wildcard "*.*" asks for a dot in the name, so it is turned into "*" to include
        // files without an extension.
        filters.push_back(text + QStringLiteral(" (") + (patterns == QStringLiteral("*.*") ? QStringLiteral("*") : patterns) + QStringLiteral(")"));
    }
    return filters.join(QStringLiteral(";;"));
}

// Returns the local paths in the dragged data, in their order. Null data or data without URLs
// gives an empty list, and web addresses are skipped. Whether a file exists is not checked here;
// DragCarriesExistingFile does that.
std::vector<std::string> ComposeDraggedFiles(const QMimeData* AData)
{
    std::vector<std::string> files;
    if (AData == nullptr || !AData->hasUrls())
        return files;
    for (const QUrl& url : AData->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

}

void TVelComposeForm::AttachFile(const std::string& AFileName, const std::string& AContentType)
{
    // Success is read from the returned attachment's id. Without a valid one, the list and the
    // draft's dirty state are left alone.
    if (!Core::IsEntityId(FSession.AddAttachmentFromFile(AFileName, false, AContentType).Id))
        return;
    RefreshAttachmentList();
    MarkDraftDirty();
}

void TVelComposeForm::AddAttachmentFiles(const std::vector<std::string>& AFileNames)
{
    // The status reports the number the session returns, not the number of names passed in. With
    // nothing added there is no message and the draft is not marked.
    const int count = FSession.AddAttachmentFiles(AFileNames);
    if (count <= 0)
        return;
    RefreshAttachmentList();
    MarkDraftDirty();
    SetStatus(count == 1 ? LocalizedQText("compose.attachments.addedOne", "Eine Anlage wurde hinzugefügt.")
                         : QString::fromStdString(LocalizedFormat("compose.attachments.addedMany", "%d Anlagen wurden hinzugefügt.", { count })));
}

void TVelComposeForm::AttachFileButtonClick()
{
    std::vector<std::string> files;
    // A set callback takes the place of the file dialog. A cancelled dialog yields an empty list.
    if (FChooseAttachmentFiles) {
        files = FChooseAttachmentFiles();
    } else {
        for (const QString& file : QFileDialog::getOpenFileNames(this, ComposeDesignText("Datei anfügen"), QString(),
                 ComposeQtFileFilter(ComposeDesignText(kComposeAttachmentFilter))))
            files.push_back(file.toStdString());
    }
    AddAttachmentFiles(files);
}

void TVelComposeForm::PictureButtonClick()
{
    // Asked before the dialog opens, so the user does not pick files that could not be inserted.
    // Plain text mode does not depend on the HTML editor and skips the test.
    if (!FPlainTextMode && !FBodyHtmlEditor->CanInsertImage())
        return;
    std::vector<std::string> files;
    if (FChooseImageFiles) {
        files = FChooseImageFiles();
    } else {
        for (const QString& file : QFileDialog::getOpenFileNames(this, ComposeDesignText("Bilder"), QString(),
                 ComposeQtFileFilter(ComposeDesignText("Bilder (*.png;*.jpg;*.jpeg;*.gif)|*.png;*.jpg;*.jpeg;*.gif"))))
            files.push_back(file.toStdString());
    }
    if (files.empty())
        return;
    // Each picture becomes an inline attachment the body names by its content id; one the
    // editor refuses takes its attachment with it.
    FocusBody();
    bool inserted = false;
    for (const std::string& file : files) {
        // Remembered before adding, so that a refused picture can be rolled back to exactly this
        // size.
        const size_t count = FSession.Attachments().size();
        const Domain::TMailAttachment attachment = FSession.AddAttachmentFromFile(file, true);
        if (!Core::IsEntityId(attachment.Id))
            continue;
        const QString source = QString::fromStdString("cid:" + attachment.ContentId);
        const QString altText = QString::fromStdString(attachment.FileName);
        // InsertImage gives no result to test on this path, so the picture counts as inserted.
        if (FPlainTextMode) {
            FBodyEditor->InsertImage(source, altText, 0, 0);
            inserted = true;
            continue;
        }
        // Registered before the insertion so that the editor can resolve the "cid:" source to the
        // file on disk.
        FBodyHtmlEditor->RegisterLocalImage(source, QString::fromStdString(attachment.LocalPath));
        if (FBodyHtmlEditor->InsertImage(source, altText, 0, 0)) {
            inserted = true;
            continue;
        }
        // Removes from the end until the old size is reached: with 3 attachments before and 4
        // after, index 3 goes. If the list did not grow, nothing is removed.
        while (FSession.Attachments().size() > count)
            FSession.RemoveAttachment(FSession.Attachments().size() - 1);
    }
    RefreshAttachmentList();
    UpdateSelectionContextCommands();
    if (FPlainTextMode)
        FBodyPreview->RefreshPreview(false);
    // Pictures that were all refused leave no change behind, so the draft is marked only after at
    // least one insertion.
    if (inserted)
        MarkDraftDirty();
    FocusBody();
}

void TVelComposeForm::RefreshAttachmentList()
{
    const auto& attachments = FSession.Attachments();
    FAttachmentList->SetAttachments(attachments);
    // Inline pictures belong to the body and do not count here. A message with nothing but inline
    // pictures hides the panel and disables the remove button, although the list control still
    // receives all entries.
    const bool any = std::any_of(attachments.begin(), attachments.end(), [](const Domain::TMailAttachment& AEntry) {
        return !AEntry.IsInline;
    });
    FAttachmentsPanel->setVisible(any);
    FRemoveAttachmentButton->setEnabled(any);
    // Comes after SetAttachments because the height is computed from the list's new content.
    UpdateAttachmentPanelHeight();
}

void TVelComposeForm::UpdateAttachmentPanelHeight()
{
    const QMargins margins = FAttachmentList->contentsMargins();
    // Only the width inside the margins is available to the entries. The clamp keeps it from going
    // negative while the control is still narrower than its margins.
    const float width = static_cast<float>(std::max(0, FAttachmentList->width() - margins.left() - margins.right()));
    // Rounded up so that a fractional height does not cut off the last pixel row.
    const int required = static_cast<int>(std::ceil(FAttachmentList->RequiredHeightForWidth(width)));
    // Never lower than 70. With margins of 4 above and below, a required height of 42 gives 52 and
    // is raised to 70, while 90 gives 100.
    FAttachmentsPanel->setFixedHeight(std::max(70, required + margins.top() + margins.bottom() + 2));
}

// True needs both a selected entry and its file on disk. AAttachment may already be filled when
// the file turns out to be gone, so callers use its content only after true.
bool TVelComposeForm::TryGetSelectedLocalAttachment(Domain::TMailAttachment& AAttachment) const
{
    if (!FAttachmentList->TryGetSelectedAttachment(AAttachment))
        return false;
    return ComposeFileExists(Core::TrimCopy(AAttachment.LocalPath));
}

void TVelComposeForm::RemoveSelectedAttachment()
{
    size_t index = 0;
    // The list's selected position is translated into the session's index and not used directly.
    // The index is meaningful only when this returns true.
    if (!FSession.TryGetAttachmentIndex(FAttachmentList->SelectedIndex(), index))
        return;
    // A failed removal shows its message and returns before the refresh, so the list stays as it
    // is and the draft is not marked.
    try {
        FSession.RemoveAttachment(index);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    RefreshAttachmentList();
    MarkDraftDirty();
}

void TVelComposeForm::OpenSelectedAttachment()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment)) {
        SetStatus(LocalizedQText("compose.attachments.notLocal", "Die Anlage ist lokal nicht verfügbar."));
        return;
    }
    try {
        // The executable test and the opening both work from this path, not from the stored
        // LocalPath. It is obtained inside the try block so that a failure ends up in the status
        // line.
        const std::string path = Infrastructure::ReadableAttachmentPath(Core::TrimCopy(attachment.LocalPath));
        // Starts at refusal and is raised only after the user agrees. A file the test below does
        // not flag is therefore still opened under the refusing policy.
        Infrastructure::TFileExecutionPolicy policy = Infrastructure::fepRefuse;
        if (Infrastructure::IsPotentiallyExecutableFile(Infrastructure::StorageFiles::FullPath(path))) {
            // A file that may run code opens only when the user says so, by its name.
            const std::string title = LocalizedText("compose.attachments.openTitle", "Anlage öffnen");
            const std::string prompt = LocalizedFormat("compose.attachments.mayRunCode",
                "Die Anlage „%s“ kann Programmcode enthalten. Möchten Sie sie trotzdem öffnen?", { attachment.FileName });
            // Declining leaves quietly, without opening the file or changing the status.
            if (!(FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt)))
                return;
            policy = Infrastructure::fepAllowAfterConfirmation;
        }
        // A replacement opener receives the same policy as the shell call, so the user's decision
        // reaches either one.
        if (FOpenFile)
            FOpenFile(path, policy);
        else
            Infrastructure::OpenFileWithShell(path, policy);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(LocalizedFormat("compose.attachments.openFailed", "Die Anlage konnte nicht geöffnet werden: %s", { std::string(AError.what()) })));
    }
}

void TVelComposeForm::SaveSelectedAttachmentAs()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment))
        return;
    // The attachment's own name is the proposed file name. The dots are removed because the text
    // is a menu caption reused as a dialog title.
    const std::string target = FChooseAttachmentSaveName
        ? FChooseAttachmentSaveName(attachment.FileName)
        : QFileDialog::getSaveFileName(this, ComposeDesignText("Speichern unter...").remove(QStringLiteral("...")), QString::fromStdString(attachment.FileName)).toStdString();
    // A cancelled dialog returns an empty name.
    if (Core::Trim(target).empty())
        return;
    try {
        // Creates missing folders on the way to the target; folders that already exist are no
        // error.
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        Infrastructure::ExportAttachmentCopy(Core::TrimCopy(attachment.LocalPath), target, true);
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    SetStatus(LocalizedQText("compose.attachments.saved", "Die Anlage wurde gespeichert."));
}

void TVelComposeForm::CopySelectedAttachmentPath()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedLocalAttachment(attachment))
        return;
    // The clipboard gets the same readable path that OpenSelectedAttachment would open, and a
    // failure to obtain it is shown in the status line.
    try {
        ::HtmlViewer::CopyPlainTextToClipboard(Infrastructure::ReadableAttachmentPath(Core::TrimCopy(attachment.LocalPath)));
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    SetStatus(LocalizedQText("compose.attachments.pathCopied", "Der Dateipfad der Anlage wurde kopiert."));
}

void TVelComposeForm::UpdateAttachmentContextCommands()
{
    Domain::TMailAttachment attachment;
    const bool local = TryGetSelectedLocalAttachment(attachment);
    FOpenAttachmentItem->setEnabled(local);
    FSaveAttachmentAsItem->setEnabled(local);
    FCopyAttachmentPathItem->setEnabled(local);
    // Removing needs only a selection, so an entry whose file has vanished from disk can still be
    // taken off the list. The three commands above need the file itself.
    FRemoveAttachmentItem->setEnabled(FAttachmentList->SelectedIndex() >= 0);
}

// One existing file among those dragged is enough. Data without local files gives false, because
// any_of on an empty list is false.
bool TVelComposeForm::DragCarriesExistingFile(const QMimeData* AData)
{
    const std::vector<std::string> files = ComposeDraggedFiles(AData);
    return std::any_of(files.begin(), files.end(), [](const std::string& AFile) { return ComposeFileExists(AFile); });
}

// Returns true once a drag or drop event has been dealt with, even when it was refused, and false
// for other event types, which are left untouched.
bool TVelComposeForm::HandleFileDrag(QEvent* AEvent)
{
    switch (AEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(AEvent);
        if (DragCarriesExistingFile(drag->mimeData())) {
            // The action is set explicitly and then confirmed with accept, so the source is told
            // about a copy. Reporting a move could lead it to delete the original files.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->setDropAction(Qt::IgnoreAction);
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(AEvent);
        const std::vector<std::string> files = ComposeDraggedFiles(drop->mimeData());
        // Tested again at the drop, since a file may have disappeared since the last move event.
        if (!DragCarriesExistingFile(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The whole list is handed on, including names that do not exist when the drop is mixed;
        // the status follows the count the session reports.
        AddAttachmentFiles(files);
        return true;
    }
    default:
        return false;
    }
}

// The result is not needed in these three overrides, because HandleFileDrag has already accepted
// or ignored the event itself.
void TVelComposeForm::dragEnterEvent(QDragEnterEvent* AEvent) { HandleFileDrag(AEvent); }
void TVelComposeForm::dragMoveEvent(QDragMoveEvent* AEvent) { HandleFileDrag(AEvent); }
void TVelComposeForm::dropEvent(QDropEvent* AEvent) { HandleFileDrag(AEvent); }

}
