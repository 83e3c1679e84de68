// The reading pane's remote images: approving them, the consent written once they loaded,
// and trusting the sender or its domain.

#include "UI/Mail/ReadingPaneController.h"

#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>

namespace Velmora::UI {

void TReadingPaneController::ShowStatus(const std::string& AText)
{
    // The host callback is optional: with none set, the text is dropped and nothing fails.
    if (FHost.ShowStatus)
        FHost.ShowStatus(AText);
}

std::string TReadingPaneController::TrustedSenderAddress() const
{
    return HtmlViewer::NormalizeSenderAddress(FDisplayedMessage.FromAddress);
}

std::string TReadingPaneController::TrustedSenderDomain() const
{
    return HtmlViewer::ExtractSenderDomain(FDisplayedMessage.FromAddress);
}

void TReadingPaneController::ApproveRemoteImages()
{
    if (!CanApproveRemoteImages())
        return;
    // The id is kept before the load starts, since RemoteImagesLoadComplete uses it to tell an
    // approved load from any other. Setting it after LoadRemoteImages would lose a completion that
    // arrives during that call.
    FRemoteImageApprovalMessageId = FDisplayedPreviewId;
    FRemoteImagesBarVisible = false;
    FView.SetRemoteImagesBarVisible(false);
    FView.Body().LoadRemoteImages();
}

void TReadingPaneController::ShowRemoteImagesFailure(const std::string& AText)
{
    // ApproveRemoteImages hid the bar, so a failed load or consent write brings it back, now with
    // the reason and a retry label.
    FRemoteImagesBarVisible = true;
    FView.ShowRemoteImagesBarTexts(AText, LocalizedText("mailFrame.retry", "Erneut versuchen"));
    FView.SetRemoteImagesBarVisible(true);
    ShowStatus(LocalizedText(
        "mailFrame.remoteImagesNotApproved", "Externe Bilder konnten nicht gespeichert werden; keine Freigabe gesetzt."));
}

void TReadingPaneController::RemoteImagesLoadComplete(bool ASucceeded)
{
    // Copied and cleared at once, so one approval answers for one completion. A further completion
    // without a new approval finds no valid id and stops below.
    const Core::TEntityId id = FRemoteImageApprovalMessageId;
    FRemoteImageApprovalMessageId.clear();
    // The user moved on, or the load was none that was approved here.
    if (!Core::IsEntityId(id) || id != FDisplayedPreviewId)
        return;
    // Consent is written only after a successful load, for the addresses of the message still on
    // display. A failed load leaves nothing stored.
    if (ASucceeded) {
        StartRemoteImageConsentWrite(id, FDisplayedRemoteImageUrls);
        return;
    }
    ShowRemoteImagesFailure(LocalizedText(
        "mailFrame.remoteImagesFailed", "Externe Bilder konnten nicht geladen werden. Es wurde nichts freigegeben."));
}

void TReadingPaneController::StartRemoteImageConsentWrite(const Core::TEntityId& AMessageId, const std::vector<std::string>& AUrls)
{
    if (FDestroying || !Core::IsEntityId(AMessageId))
        return;
    // The worker gets its own copies of the path, id and addresses, so it never reads the
    // controller's members while the main thread changes them.
    const std::string file = FDatabaseFile;
    // Shared by body and completion, so it outlives whichever ends first. It needs no lock: the
    // body writes it before the completion is queued, and it is read only there.
    auto stored = std::make_shared<bool>(false);
    auto job = std::make_unique<TVelWorkerJob>(FReceiver,
        [file, AMessageId, AUrls, stored](TVelWorkerJob& AJob) {
            // A job stopped before it began leaves the result at false, which counts as not
            // stored.
            if (AJob.Terminated())
                return;
            // An exception leaving the thread's function would end the program, so here it becomes
            // the same false as a refused write.
            try {
                *stored = HtmlViewer::GrantRemoteImageConsent(file, AMessageId, AUrls);
            } catch (...) {
                *stored = false;
            }
        },
        [this, AMessageId, stored](TVelWorkerJob* AJob) { ApplyRemoteImageConsentWriteResult(AJob, AMessageId, *stored); });
    // The job enters the list before it starts, so its completion can find it there. The raw
    // pointer is taken first because the move empties the local unique_ptr.
    TVelWorkerJob* raw = job.get();
    FRemoteImageConsentThreads.push_back(std::move(job));
    raw->Start(QThread::LowPriority);
}

void TReadingPaneController::ApplyRemoteImageConsentWriteResult(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, bool ASucceeded)
{
    if (FDestroying)
        return;
    auto it = std::find_if(FRemoteImageConsentThreads.begin(), FRemoteImageConsentThreads.end(),
        [AJob](const auto& AItem) { return AItem.get() == AJob; });
    if (it != FRemoteImageConsentThreads.end()) {
        // Taking the job out of the list keeps it alive past the erase. The completion is queued
        // from inside the thread, which may still be finishing, hence the wait before the job is
        // freed at the end of this block. AMessageId stays valid after that, because TVelWorkerJob
        // runs a copy of the completion.
        std::unique_ptr<TVelWorkerJob> job = std::move(*it);
        FRemoteImageConsentThreads.erase(it);
        job->Wait();
        job->DropQueuedCalls();
    }
    // When another message is on display by now, the outcome of the write stands but is not
    // reported.
    if (AMessageId != FDisplayedPreviewId)
        return;
    if (ASucceeded)
        ShowStatus(LocalizedText("mailFrame.remoteImagesApproved", "Die externen Bilder wurden geladen und gespeichert."));
    else
        ShowRemoteImagesFailure(LocalizedText(
            "mailFrame.remoteImagesConsentFailed", "Die Bilder sind geladen, aber die Freigabe konnte nicht gespeichert werden."));
}

void TReadingPaneController::TrustSender()
{
    // The order matters: the safe list is touched only while approval is possible, and the images
    // load only after the sender was stored. The load then takes the normal approval path, so this
    // message gets its own consent entry too.
    if (CanApproveRemoteImages() && HtmlViewer::AddRemoteImageSafeSender(FDatabaseFile, FDisplayedMessage.FromAddress)) {
        ShowStatus(LocalizedText("remoteImages.status.senderTrusted", "Der Absender wurde als sicher gespeichert."));
        ApproveRemoteImages();
        return;
    }
    ShowStatus(LocalizedText("remoteImages.error.trustFailed", "Der sichere Absender konnte nicht gespeichert werden."));
}

void TReadingPaneController::TrustDomain()
{
    // Same sequence as TrustSender. The full From address is passed on, not a domain cut out
    // beforehand.
    if (CanApproveRemoteImages() && HtmlViewer::AddRemoteImageSafeDomain(FDatabaseFile, FDisplayedMessage.FromAddress)) {
        ShowStatus(LocalizedText("remoteImages.status.domainTrusted", "Die Absenderdomäne wurde als sicher gespeichert."));
        ApproveRemoteImages();
        return;
    }
    ShowStatus(LocalizedText("remoteImages.error.trustFailed", "Der sichere Absender konnte nicht gespeichert werden."));
}

}
