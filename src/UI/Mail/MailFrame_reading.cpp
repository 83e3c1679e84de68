// What the user does from the reading pane: the images menu (download once, the
// automatic-download settings, trusting the sender or its domain, the browser view), the
// hovered link's target in the status bar, and the attachment strip's open, save as and
// save all.

#include "UI/Mail/MailFrame.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "UI/Mail/AttachmentCommands.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QAction>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QWidget>

namespace Velmora::UI {

// Hands the text to whoever set OnStatusText; with no handler set, the text is dropped. An empty
// text is passed on like any other.
void TVelmoraFrame::ShowFrameStatus(const std::string& AText)
{
    if (OnStatusText)
        OnStatusText(QString::fromStdString(AText));
}

// Connects the pane's callbacks to the frame and the controller. The lambdas capture only the
// frame and look up FReadingPaneController when they run, so they use the controller that is
// current at the click, and the frame has to outlive them.
void TVelmoraFrame::BindReadingPaneActions()
{
    TVelmoraReadingPane& pane = *FReadingPaneView;
    pane.OnLoadRemoteImages = [this] { FReadingPaneController->ApproveRemoteImages(); };
    pane.OnTrustSender = [this] { FReadingPaneController->TrustSender(); };
    pane.OnTrustDomain = [this] { FReadingPaneController->TrustDomain(); };
    pane.OnRemoteImagesMenuPopup = [this] { RemoteImagesMenuPopup(); };
    // A click on the bar opens the menu only while the controller can approve images and the bar
    // is visible; otherwise it does nothing.
    pane.OnRemoteImagesBarClick = [this] {
        if (FReadingPaneController->CanApproveRemoteImages() && FReadingPaneView->RemoteImagesPanel()->isVisible())
            FReadingPaneView->PopupRemoteImagesMenu();
    };
    pane.OnOpenAttachment = [this] { AttachmentStripOpenAttachment(); };
    pane.OnSaveAttachmentAs = [this] { SaveSelectedAttachmentAs(); };
    pane.OnSaveAllAttachments = [this] { SaveAllAttachments(); };
    pane.OnAttachmentContextMenuPopup = [this] { AttachmentContextMenuPopup(); };
    // The link hover and the load result need THtmlViewer itself. With another kind of viewer, or
    // none, the cast gives null and just these two stay unconnected.
    if (auto* viewer = dynamic_cast<HtmlViewer::THtmlViewer*>(pane.HtmlViewer())) {
        viewer->SetOnLinkHover([this](QObject*, const std::string& AHref) { ShowFrameStatus(AHref); });
        viewer->SetOnRemoteImagesLoadComplete(
            [this](QObject*, bool ASucceeded) { FReadingPaneController->RemoteImagesLoadComplete(ASucceeded); });
    }
}

// Recomputes the menu's state at each popup, so nothing has to update the actions when the
// displayed message changes.
void TVelmoraFrame::RemoteImagesMenuPopup()
{
    TVelmoraReadingPane& pane = *FReadingPaneView;
    pane.RefreshLocalization();
    const TReadingPaneController& controller = *FReadingPaneController;
    // Set after RefreshLocalization, so this caption stands whatever the refresh wrote. The domain
    // replaces %s: example.org appears as @example.org. An empty domain still gets a caption, but
    // its action is disabled below.
    pane.TrustDomainAction()->setText(QString::fromStdString(LocalizedFormat("remoteImages.menu.trustDomain",
        "Die Domäne @%s zur Liste sicherer Absender hinzufügen", { controller.TrustedSenderDomain() })));
    const bool displayed = controller.CanApproveRemoteImages();
    pane.DownloadRemoteImagesAction()->setEnabled(displayed);
    // The settings don't depend on a message, so they stay reachable when the other entries are
    // disabled.
    pane.RemoteImageSettingsAction()->setEnabled(true);
    pane.TrustSenderAction()->setEnabled(displayed && !controller.TrustedSenderAddress().empty());
    pane.TrustDomainAction()->setEnabled(displayed && !controller.TrustedSenderDomain().empty());
    // HTML that is only white space counts as nothing to view.
    pane.ViewInBrowserAction()->setEnabled(displayed && !Core::Trim(controller.DisplayedBrowserHtml()).empty());
}

// True only when an attachment is selected and its file is available. The file check runs second
// because it needs the attachment the strip filled in. Callers must go by the result: after false,
// AAttachment may already be filled.
bool TVelmoraFrame::TryGetSelectedAttachmentFile(Domain::TMailAttachment& AAttachment) const
{
    return FReadingPaneView->AttachmentStrip()->TryGetSelectedAttachment(AAttachment) && AttachmentFileAvailable(AAttachment);
}

void TVelmoraFrame::AttachmentContextMenuPopup()
{
    Domain::TMailAttachment attachment;
    const bool available = TryGetSelectedAttachmentFile(attachment);
    FReadingPaneView->OpenAttachmentAction()->setEnabled(available);
    FReadingPaneView->SaveAttachmentAsAction()->setEnabled(available);
    // Saving all needs no selection, just at least one attachment in the strip.
    FReadingPaneView->SaveAllAttachmentsAction()->setEnabled(FReadingPaneView->AttachmentStrip()->Count() > 0);
}

void TVelmoraFrame::AttachmentStripOpenAttachment()
{
    Domain::TMailAttachment attachment;
    const bool available = TryGetSelectedAttachmentFile(attachment);
    // Called even without a usable attachment: null stands for that case, and any text that comes
    // back is shown as the status.
    const std::string status = OpenAttachmentFile(available ? &attachment : nullptr, AttachmentOpener);
    if (!status.empty())
        ShowFrameStatus(status);
}

void TVelmoraFrame::SaveSelectedAttachmentAs()
{
    Domain::TMailAttachment attachment;
    if (!TryGetSelectedAttachmentFile(attachment))
        return;
    const std::string proposed = SafeAttachmentFileName(attachment.FileName, attachment.Id);
    std::string target;
    // A chooser that is set replaces the file dialog; when it returns false, the save ends without
    // a status text.
    if (AttachmentSaveTargetChooser) {
        if (!AttachmentSaveTargetChooser(proposed, target))
            return;
    } else {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')
            + QString::fromStdString(proposed);
        target = QFileDialog::getSaveFileName(this, QString::fromStdString(LocalizedDesignText("Anlage speichern unter")), start)
                     .toStdString();
    }
    // A cancelled dialog yields an empty path, so this covers cancelling as well as a chooser that
    // accepted without naming a target.
    if (target.empty())
        return;
    ShowFrameStatus(SaveAttachmentCopy(attachment, target));
}

void TVelmoraFrame::SaveAllAttachments()
{
    const std::vector<Domain::TMailAttachment>& attachments = FReadingPaneView->AttachmentStrip()->Attachments();
    // Checked before the folder is asked for, so an empty strip opens no dialog.
    if (attachments.empty())
        return;
    std::string folder;
    if (AttachmentFolderChooser) {
        if (!AttachmentFolderChooser(folder))
            return;
    } else {
        folder = QFileDialog::getExistingDirectory(this,
            QString::fromStdString(LocalizedText("backstage.attachments.folderTitle", "Ordner zum Speichern der Anlagen auswählen")),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .toStdString();
    }
    if (folder.empty())
        return;
    // Passes on the strip's whole list, without the availability check that the single save makes
    // first.
    ShowFrameStatus(SaveAllAttachmentCopies(attachments, folder));
}

}
