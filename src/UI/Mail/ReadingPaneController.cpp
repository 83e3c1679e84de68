/*
 * Decides what the reading pane shows for a message and when, and does the slow part, reading the
 * database and preparing the HTML, in a worker job. ShowMessagePreview fills the header from the
 * list row and shows a placeholder, then a short timer leads through StartPendingHtmlRender to
 * RunReadingPaneRender in the worker. The completion arrives in ApplyHtmlRenderResult, which shows
 * the result if it still belongs to the wanted message. FRenderGeneration and FPendingPreviewId
 * decide that: whatever replaces the content raises the generation, so results of earlier jobs are
 * dropped. A second timer handles marking as read, independently of the rendering. On shutdown,
 * BeginShutdown asks the jobs to stop and the destructor waits for them.
 */
#include "UI/Mail/ReadingPaneController.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Views/FolderNames.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Mail/MailAttachmentContent.h"
#include "UI/Mail/ReadingPaneWarmup.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdio>

namespace Velmora::UI {

namespace {

// A single-shot timer whose QTimer also has a Qt parent. Either owner may delete it first, so it
// is held in a QPointer: once the parent has destroyed it, Start and Stop do nothing and IsActive
// answers false.
class TQtReadingPaneTimer final : public IReadingPaneTimer {
public:
    TQtReadingPaneTimer(QObject* AParent, const char* AName)
        : FTimer(new QTimer(AParent))
    {
        FTimer->setObjectName(QString::fromLatin1(AName));
        FTimer->setSingleShot(true);
        // The timer is also the context object, so the connection ends with it. OnTimeout is
        // looked up when the timer fires, because the controller assigns it only after
        // construction.
        QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
            if (OnTimeout)
                OnTimeout();
        });
    }
    // If the parent has already deleted the timer, the pointer is null here and the delete has no
    // effect.
    ~TQtReadingPaneTimer() override { delete FTimer.data(); }
    void Start(int32_t AIntervalMs) override
    {
        if (FTimer)
            FTimer->start(AIntervalMs);
    }
    void Stop() override
    {
        if (FTimer)
            FTimer->stop();
    }
    bool IsActive() const override { return FTimer && FTimer->isActive(); }

private:
    QPointer<QTimer> FTimer;
};

// Reads from a database context of its own. RunReadingPaneRender opens the source inside the job
// and releases it when its try block ends, so the context lives no longer than the reading and
// preparing of one message.
class TContextMessageSource final : public IReadingPaneMessageSource {
public:
    explicit TContextMessageSource(const std::string& AFile)
        : FContext(AFile, false, Infrastructure::vwpInteractive, nullptr)
    {
    }
    bool TryGetMessage(const Core::TEntityId& AId, Domain::TMailMessage& AMessage) override
    {
        return FContext.FMailRepository->TryGetMessage(AId, AMessage);
    }
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId& AId) override
    {
        return FContext.FMailRepository->GetAttachments(AId);
    }
    std::vector<std::string> GetCategoryNames(const Core::TEntityId& AId) override
    {
        std::vector<std::string> names;
        // Without a category repository the message simply has no category names; that is not an
        // error.
        if (FContext.FCategoryRepository)
            for (const Domain::TCategory& category : FContext.FCategoryRepository->GetMessageCategories(AId))
                names.push_back(category.Name);
        return names;
    }

private:
    Infrastructure::TVelmoraContext FContext;
};

void Repair(std::string& AText) { AText = Domain::RepairMisdecodedText(AText); }

// The worker joins the stored names; the pane shows each standard one in the interface
// language (on the main thread, where the catalogue is read).
std::string ShownCategoryText(const std::string& AText)
{
    // An empty text returns early, otherwise the loop would look up one empty category name.
    if (AText.empty())
        return {};
    const std::string_view separator(ReadingPaneCategorySeparator);
    std::string shown;
    // Walks the joined text name by name. With a two-byte separator between Red and Blue, the
    // first pass takes bytes 0 to 2, start becomes 5 and the second pass takes the rest. The
    // separator must not be empty, or start would never advance.
    for (size_t start = 0;;) {
        const size_t found = AText.find(separator, start);
        const size_t end = found == std::string::npos ? AText.size() : found;
        // start is 0 only for the first name, so the separator goes between names and not in
        // front.
        if (start > 0)
            shown += separator;
        shown += ShownCategoryName(std::string_view(AText).substr(start, end - start));
        if (found == std::string::npos)
            return shown;
        start = end + separator.size();
    }
}

// Raised between the steps of a worker that was told to stop.
struct TRenderCancelled {};

}

std::unique_ptr<IReadingPaneTimer> MakeQtReadingPaneTimer(QObject* AParent, const char* AName)
{
    return std::make_unique<TQtReadingPaneTimer>(AParent, AName);
}

std::unique_ptr<IReadingPaneMessageSource> OpenContextMessageSource(const std::string& ADatabaseFile)
{
    return std::make_unique<TContextMessageSource>(ADatabaseFile);
}

// The worker's part of a render; it fills AResult and leaves the view alone. There are three
// outcomes: Cancelled set, ErrorText set together with a fallback document, or neither, which
// means a complete result.
void RunReadingPaneRender(const TReadingPaneRenderJob& AJob, const TReadingPaneSourceOpener& AOpener,
    const std::function<bool()>& ATerminated, TReadingPaneRenderResult& AResult)
{
    AResult = TReadingPaneRenderResult {};
    // Called between the steps, so that a stop request takes effect before the next one begins.
    // The exception leaves through the handler that sets Cancelled.
    auto check = [&] {
        if (ATerminated && ATerminated())
            throw TRenderCancelled {};
    };
    // The same question as in check, but handed into the HTML preparation, so that a long
    // preparation can be stopped in the middle too.
    auto cancelQuery = std::make_shared<std::function<bool()>>([ATerminated] { return ATerminated && ATerminated(); });
    try {
        check();
        std::unique_ptr<IReadingPaneMessageSource> source
            = AOpener ? AOpener(AJob.DatabaseFile) : OpenContextMessageSource(AJob.DatabaseFile);
        check();
        if (!source->TryGetMessage(AJob.Message.Id, AResult.Message)) {
            // Throws away whatever the failed read may have left, so that the error path below
            // finds no valid id and takes the list row instead.
            AResult.Message = Domain::TMailMessage {};
            throw Core::Exception(ReadingPaneMessageNotFound);
        }
        check();
        AResult.Attachments = source->GetAttachments(AJob.Message.Id);
        check();
        for (const std::string& name : source->GetCategoryNames(AJob.Message.Id)) {
            check();
            if (!AResult.CategoryText.empty())
                AResult.CategoryText += ReadingPaneCategorySeparator;
            AResult.CategoryText += name;
        }
        check();
        Domain::TMailMessage& message = AResult.Message;
        // The source fields are repaired before the HTML is built from them; the finished document
        // is repaired once more below.
        for (std::string* text : { &message.Subject, &message.FromName, &message.ToAddresses, &message.CcAddresses,
                 &message.BodyText, &message.BodyHtml })
            Repair(*text);
        // Plain text is wrapped in an HTML document, so preparation and display have just one kind
        // of content to handle.
        AResult.Html = message.BodyKind == Domain::mbkHtml ? ResolveInlineImages(message.BodyHtml, AResult.Attachments)
                                                           : HtmlViewer::BuildFallbackHtmlDocument(message.BodyText);
        Repair(AResult.Html);
        check();
        // A failing consent check has its own handler: it only keeps remote images blocked and
        // does not turn a readable message into an error.
        try {
            AResult.RemoteImagesAllowed = AJob.RemoteImageCheck ? AJob.RemoteImageCheck(AJob.DatabaseFile, message)
                                                                : ReadingPaneRemoteImagesAllowed(AJob.DatabaseFile, message);
        } catch (...) {
            AResult.RemoteImagesAllowed = false;
        }
        check();
        AResult.Prepared
            = HtmlViewer::PrepareHtmlDocumentForViewportCancellable(AResult.Html, AJob.ViewportWidth, cancelQuery);
        check();
        WarmReadingPaneScene(AResult.Prepared.PreparedHtml, AResult.Prepared.Blocks, AResult.Prepared.PreloadHints,
            AJob.ViewportWidth, [ATerminated] { return ATerminated && ATerminated(); });
        check();
    } catch (const TRenderCancelled&) {
        AResult.Cancelled = true;
    } catch (const std::exception& AError) {
        // A failure after a stop request counts as cancelled, since stopping may itself have
        // caused it and nobody waits for the result any more.
        if (ATerminated && ATerminated())
            AResult.Cancelled = true;
        else
            AResult.ErrorText = *AError.what() != '\0' ? AError.what() : "error";
    } catch (...) {
        // Nothing may escape a worker: its completion must always arrive.
        if (ATerminated && ATerminated())
            AResult.Cancelled = true;
        else
            AResult.ErrorText = "error";
    }
    // Only a failed render goes on from here; a cancelled one needs no document and a successful
    // one already has it.
    if (AResult.Cancelled || AResult.ErrorText.empty())
        return;
    // The fallback document under the header of the list row.
    if (!Core::IsEntityId(AResult.Message.Id))
        AResult.Message = AJob.Message;
    AResult.Html = HtmlViewer::BuildFallbackHtmlDocument(ReadingPaneFallbackText);
    // Should even the fallback fail to prepare, PreparedHtml stays empty and ApplyHtmlRenderResult
    // shows a plain failure text instead.
    try {
        AResult.Prepared = HtmlViewer::PrepareHtmlDocumentForViewportCancellable(AResult.Html, AJob.ViewportWidth, cancelQuery);
    } catch (...) {
        AResult.Prepared = HtmlViewer::THtmlPreparedDocument {};
    }
}

// Builds the header lines from the message alone, so it serves the list row before loading, the
// loaded record and a change of language alike. A missing date or Cc leaves its text empty.
TReadingPaneHeaderTexts ReadingPaneHeaderTextsOf(const Domain::TMailMessage& AMessage)
{
    TReadingPaneHeaderTexts texts;
    texts.Subject = AMessage.Subject;
    texts.Sender = AMessage.FromName;
    if (!AMessage.FromAddress.empty())
        texts.Sender += " <" + AMessage.FromAddress + ">";
    texts.Recipient = LocalizedFormat("mailFrame.recipient", "An: %s", { AMessage.ToAddresses });
    // Whoever else the message went to, on a line of its own (as in a reply's quote header),
    // so that a long To line never hides it: a reply to all writes to them too.
    if (!Core::Trim(AMessage.CcAddresses).empty())
        texts.Cc = LocalizedFormat("mailFrame.recipientCc", "Cc: %s", { AMessage.CcAddresses });
    const Core::TDateTime date = Domain::MessageSortDate(AMessage);
    if (!date.IsNone())
        texts.Date = InterfaceDateText(Domain::UtcToLocalTime(date), idsLongDateTime);
    // The outbox cannot know whether it went: the reason stands beside the date.
    // The reason was stored as the outbox raised it; it is shown in the interface language.
    if (AMessage.SendState == Domain::mssPossiblySent && !Core::Trim(AMessage.LastError).empty()) {
        const std::string reason = LocalizedRaisedText(AMessage.LastError);
        // The reason stands alone when there is no date; otherwise it follows the date after a
        // middle dot.
        texts.Date = texts.Date.empty() ? reason : texts.Date + " · " + reason;
    }
    return texts;
}

TReadingPaneController::TReadingPaneController(QObject* AReceiver, IReadingPaneView& AView,
    std::unique_ptr<IReadingPaneTimer> AMessageLoadTimer, std::unique_ptr<IReadingPaneTimer> AReadMarkTimer, TReadingPaneHost AHost)
    : FReceiver(AReceiver)
    , FView(AView)
    , FMessageLoadTimer(std::move(AMessageLoadTimer))
    , FReadMarkTimer(std::move(AReadMarkTimer))
    , FHost(std::move(AHost))
{
    // Both timers must be given, as they are used without a test from here on. Their callbacks
    // capture this, which is sound because the controller owns the timers.
    FMessageLoadTimer->OnTimeout = [this] { MessageLoadTimerTimer(); };
    FReadMarkTimer->OnTimeout = [this] { ReadMarkTimerTimer(); };
}

// Each job is waited for and its queued calls are dropped before it is destroyed, because the
// completion captures this and must not run on a controller that is gone.
TReadingPaneController::~TReadingPaneController()
{
    BeginShutdown();
    for (auto& job : FRenderThreads) {
        job->Wait();
        job->DropQueuedCalls();
    }
    FRenderThreads.clear();
    while (!FRemoteImageConsentThreads.empty()) {
        FRemoteImageConsentThreads.back()->Wait();
        FRemoteImageConsentThreads.back()->DropQueuedCalls();
        FRemoteImageConsentThreads.pop_back();
    }
}

// Switches to another database by forgetting what was pending or displayed; the view itself is not
// touched. Clearing FDestroying also makes the controller usable again after BeginShutdown.
void TReadingPaneController::Bind(const std::string& ADatabaseFile)
{
    FMessageLoadTimer->Stop();
    FReadMarkTimer->Stop();
    // A job still reading the previous database may complete later; with the raised generation its
    // result is dropped.
    ++FRenderGeneration;
    AbandonRenderThread();
    FDatabaseFile = ADatabaseFile;
    FDestroying = false;
    FPendingRenderMessage = Domain::TMailMessage {};
    FPendingPreviewId.clear();
    FPendingReadId.clear();
    FDisplayedPreviewId.clear();
    FDisplayedMessage = Domain::TMailMessage {};
    FDisplayedRecordWhole = false;
    FDiagnosticPreviewMessageId.clear();
}

// A delay of 0 or less means marking at once; ArmReadMark limits longer ones. A read mark already
// armed keeps its old delay.
void TReadingPaneController::SetReadBehaviour(bool AMarkReadInReadingPane, int32_t ADelayMs)
{
    FMarkReadInReadingPane = AMarkReadInReadingPane;
    FMarkReadDelayMs = ADelayMs;
}

// Tells whether a new preview of AMessage would look the same as what is shown. IsRead is left
// out, so a changed read state alone causes no new render.
bool TReadingPaneController::IsDisplayedMessage(const Domain::TMailMessage& AMessage) const
{
    const Domain::TMailMessage& shown = FDisplayedMessage;
    if (!Core::IsEntityId(FDisplayedPreviewId) || FDisplayedPreviewId != AMessage.Id)
        return false;
    if (shown.Subject != AMessage.Subject || shown.FromName != AMessage.FromName || shown.FromAddress != AMessage.FromAddress
        || shown.ToAddresses != AMessage.ToAddresses || shown.CcAddresses != AMessage.CcAddresses
        || shown.BodyKind != AMessage.BodyKind)
        return false;
    // A row may come without its body. The body is then not compared, otherwise such a row would
    // never match the loaded message and each selection would render again.
    const bool withoutBody = AMessage.BodyHtml.empty() && AMessage.BodyText.empty();
    if (!withoutBody && (shown.BodyHtml != AMessage.BodyHtml || shown.BodyText != AMessage.BodyText))
        return false;
    return shown.ReceivedUtc == AMessage.ReceivedUtc && shown.HasAttachments == AMessage.HasAttachments;
}

// The texts are built again from the stored message, so a language change needs neither the
// database nor a new render.
void TReadingPaneController::RefreshLocalization()
{
    if (Core::IsEntityId(FDisplayedPreviewId))
        FView.ShowHeaderTexts(ReadingPaneHeaderTextsOf(FDisplayedMessage));
}

void TReadingPaneController::ShowHeaderOf(const Domain::TMailMessage& AMessage)
{
    FView.ShowHeaderTexts(ReadingPaneHeaderTextsOf(AMessage));
    ShowSenderIdentity(AMessage);
}

// Takes one of three ways: a message already shown only has its read mark armed again, one whose
// render is pending is left to continue, and any other resets the pane and begins a new load.
void TReadingPaneController::ShowMessagePreview(const Domain::TMailMessage& AMessage)
{
    if (IsDisplayedMessage(AMessage)) {
        FMessageLoadTimer->Stop();
        FReadMarkTimer->Stop();
        FPendingReadId.clear();
        FPendingPreviewId.clear();
        ArmReadMark(AMessage);
        return;
    }
    // A stored pending message counts as under way even when no timer runs. This is the case
    // during keyboard navigation, where the load is held back.
    const bool renderUnderWay
        = FMessageLoadTimer->IsActive() || FRenderThread != nullptr || Core::IsEntityId(FPendingRenderMessage.Id);
    if (FPendingPreviewId == AMessage.Id && renderUnderWay)
        return;
    FMessageLoadTimer->Stop();
    FReadMarkTimer->Stop();
    FPendingReadId.clear();
    FRemoteImageApprovalMessageId.clear();
    FDisplayedRemoteImageUrls.clear();
    FDisplayedBrowserHtml.clear();
    IReadingPaneBodyView& body = FView.Body();
    body.CancelRemoteImageLoads();
    // Makes results of earlier jobs stale, including one whose completion is already queued when
    // the job is told to stop.
    ++FRenderGeneration;
    AbandonRenderThread();
    FPendingRenderMessage = AMessage;
    FPendingPreviewId = AMessage.Id;
    FDisplayedPreviewId.clear();
    FDisplayedMessage = Domain::TMailMessage {};
    FDisplayedRecordWhole = false;
    FView.SetHeaderVisible(true);
    // An HTML message shows a skeleton in the visible body, while a plain text one shows the
    // centred label over a hidden body. ShowRenderedMessage undoes both states.
    if (AMessage.BodyKind == Domain::mbkHtml) {
        FView.HideCentreLabel();
        body.SetBodyVisible(true);
        body.ShowLoadingSkeleton(SkeletonImagePlaceholders);
    } else {
        FView.ShowCentreLabel(LocalizedText("mailFrame.loadingMessage", ReadingPaneLoadingText));
        body.ShowLoadingText(ReadingPaneLoadingText);
        body.SetBodyVisible(false);
    }
    // The list row supplies the header right away; the worker's record replaces it later.
    // Categories and attachments are emptied until then, so those of the previous message do not
    // linger.
    ShowHeaderOf(AMessage);
    FView.ShowCategoryText({});
    FView.ShowAttachments({});
    FRemoteImagesBarVisible = false;
    FView.SetRemoteImagesBarVisible(false);
    // While the user moves through the list by keyboard no load is started, which spares a render
    // for each row passed. KeyboardNavigationFinished starts it for the row where the movement
    // ends.
    if (!(FHost.KeyboardNavigating && FHost.KeyboardNavigating()))
        FMessageLoadTimer->Start(MessageLoadDelayMs);
    ArmReadMark(AMessage);
}

// Lets go of the current job without waiting, so the interface does not stall. The job stays owned
// by FRenderThreads until its completion or the destructor removes it; only the pointer to the
// current job is cleared.
void TReadingPaneController::AbandonRenderThread()
{
    if (FRenderThread == nullptr)
        return;
    FRenderThread->Terminate();
    FRenderThread->SetPriority(QThread::LowestPriority);
    FRenderThread = nullptr;
}

void TReadingPaneController::KeyboardNavigationFinished(const Domain::TMailMessage& AMessage)
{
    ShowMessagePreview(AMessage);
    // ShowMessagePreview may have returned early because the message was already pending, with no
    // timer running. A message already displayed has no pending id and needs no load.
    if (Core::IsEntityId(FPendingPreviewId) && FPendingPreviewId == AMessage.Id && FRenderThread == nullptr)
        FMessageLoadTimer->Start(MessageLoadDelayMs);
}

void TReadingPaneController::MessageLoadTimerTimer()
{
    FMessageLoadTimer->Stop();
    Domain::TMailMessage selected;
    // The selection may have moved during the delay, so the host is asked again and an outdated
    // request starts nothing.
    if (!Core::IsEntityId(FPendingPreviewId) || !FHost.TryGetSelectedMessage || !FHost.TryGetSelectedMessage(selected)
        || selected.Id != FPendingPreviewId)
        return;
    // The row as it is now replaces the one remembered when the preview began, which may have
    // changed meanwhile.
    FPendingRenderMessage = selected;
    StartPendingHtmlRender();
}

// Starts at most one wanted render at a time. Each condition that is not met returns silently and
// leaves the pending message in place for a later call.
void TReadingPaneController::StartPendingHtmlRender()
{
    if (FDestroying || FRenderThread != nullptr || Core::TrimCopy(FDatabaseFile).empty()
        || !Core::IsEntityId(FPendingRenderMessage.Id))
        return;
    // A job that is still running and was not told to stop blocks a new one. An abandoned job does
    // not, so it may finish its last step beside its successor.
    for (const auto& job : FRenderThreads)
        if (!job->Terminated() && !job->Finished())
            return;
    // Everything the worker needs is copied here on the calling side, so it reads no controller
    // member while the selection changes.
    TReadingPaneRenderJob data;
    data.DatabaseFile = FDatabaseFile;
    data.RemoteImageCheck = FRemoteImageCheck;
    data.Generation = FRenderGeneration;
    data.Message = FPendingRenderMessage;
    // Narrow or not yet laid out panes are prepared for at least 320: a width of 200 becomes 320,
    // while 900 stays 900.
    data.ViewportWidth = std::max(320.0f, FView.Body().ViewportWidth());
    // Shared by the work and the completion: the worker fills it, and the completion reads it
    // after the work is done.
    auto result = std::make_shared<TReadingPaneRenderResult>();
    TReadingPaneSourceOpener opener = FOpener;
    auto job = std::make_unique<TVelWorkerJob>(FReceiver,
        [data, result, opener](TVelWorkerJob& AJob) {
            RunReadingPaneRender(data, opener, [&AJob] { return AJob.Terminated(); }, *result);
        },
        [this, data, result](TVelWorkerJob* AJob) { ApplyHtmlRenderResult(AJob, data, *result); });
    TVelWorkerJob* raw = job.get();
    // A plain pointer that marks the current job; ownership goes to FRenderThreads. Both are set
    // before Start, so that the completion finds its job.
    FRenderThread = raw;
    FRenderThreads.push_back(std::move(job));
    ++FStartedRenders;
    raw->Start(QThread::LowPriority);
}

void TReadingPaneController::ApplyHtmlRenderResult(
    TVelWorkerJob* AJob, const TReadingPaneRenderJob& AJobData, TReadingPaneRenderResult& AResult)
{
    // During shutdown the job stays in the list, where ShutdownReady and the destructor still look
    // for it.
    if (FDestroying)
        return;
    if (FRenderThread == AJob)
        FRenderThread = nullptr;
    TReadingPaneRenderResult result = std::move(AResult);
    auto it = std::find_if(FRenderThreads.begin(), FRenderThreads.end(), [AJob](const auto& AItem) { return AItem.get() == AJob; });
    if (it != FRenderThreads.end()) {
        std::unique_ptr<TVelWorkerJob> job = std::move(*it);
        FRenderThreads.erase(it);
        job->Wait();
        job->DropQueuedCalls();
    }
    const Core::TEntityId& id = AJobData.Message.Id;
    Domain::TMailMessage selected;
    // Normally the message must still be selected. A diagnostic preview has no selection behind it
    // and is recognised by its own id.
    const bool matches = (Core::IsEntityId(FDiagnosticPreviewMessageId) && FDiagnosticPreviewMessageId == id)
        || (FHost.TryGetSelectedMessage && FHost.TryGetSelectedMessage(selected) && selected.Id == id);
    // For example, A is selected at generation 5 and then B at generation 6: the result for A
    // carries 5 and is only counted as dropped.
    if (!result.Cancelled && AJobData.Generation == FRenderGeneration && matches && FPendingPreviewId == id) {
        if (FDiagnosticPreviewMessageId == id)
            FDiagnosticPreviewMessageId.clear();
        FPendingRenderMessage = Domain::TMailMessage {};
        FPendingPreviewId.clear();
        IReadingPaneBodyView& body = FView.Body();
        if (!result.ErrorText.empty()) {
            FView.HideCentreLabel();
            body.SetBodyVisible(true);
            if (body.RemoteImagesAllowed())
                body.Clear();
            // The fallback document is not the message, so remote images are blocked and their bar
            // is hidden, whatever was shown before.
            body.SetRemoteImagesAllowed(false);
            FRemoteImagesBarVisible = false;
            FView.SetRemoteImagesBarVisible(false);
            try {
                if (!result.Prepared.PreparedHtml.empty())
                    body.ShowPreparedHtml(result.Prepared);
                else
                    body.ShowLoadingText(ReadingPaneFailedText);
            } catch (...) {
                body.ShowLoadingText(ReadingPaneFailedText);
            }
        } else {
            ShowRenderedMessage(result);
        }
        FDisplayedPreviewId = id;
        FDisplayedMessage = result.Message;
        // A failed message also counts as displayed, but its record may be just the list row. This
        // flag keeps TryGetDisplayedRecord from handing it out as complete.
        FDisplayedRecordWhole = result.ErrorText.empty();
        ++FAppliedRenders;
    } else {
        ++FDroppedRenders;
    }
    // A newer message may be waiting behind the job that just ended. It is started without the
    // rest of the load delay; if the timer fires later, it finds a current job or no pending id
    // and starts no second one.
    if (FRenderThread == nullptr && Core::IsEntityId(FPendingRenderMessage.Id)
        && (result.Cancelled || AJobData.Generation != FRenderGeneration))
        StartPendingHtmlRender();
}

HtmlViewer::TRemoteImageSenderVerification SenderVerificationOf(const Domain::TMailMessage& AMessage)
{
    // The import records a valid S/MIME signature of the From address on a received
    // message as a signing security mode; the program's own messages (drafts, queued,
    // sent) carry the mode they are to be sent with and prove nothing.
    const bool signedOnArrival = AMessage.SendState == Domain::mssNone
        && (AMessage.SecurityMode == Domain::msmSign || AMessage.SecurityMode == Domain::msmSignAndEncrypt);
    return signedOnArrival ? HtmlViewer::rsvVerified : HtmlViewer::rsvUnverified;
}

// Consent given for this one message is enough; otherwise the rule for the sender's address
// decides, together with whether the signature was verified. This reads stored consent and is
// therefore called from the worker.
bool ReadingPaneRemoteImagesAllowed(const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage)
{
    return HtmlViewer::HasRemoteImageConsent(ADatabaseFile, AMessage.Id)
        || HtmlViewer::CanAutoLoadRemoteImages(ADatabaseFile, AMessage.FromAddress, SenderVerificationOf(AMessage));
}

// Puts a complete result on the view. Remote images stay blocked while the new document is set and
// are allowed only at the end, so a permission left from the previous message does not apply to
// this one.
void TReadingPaneController::ShowRenderedMessage(const TReadingPaneRenderResult& AResult)
{
    const Domain::TMailMessage& message = AResult.Message;
    IReadingPaneBodyView& body = FView.Body();
    FView.HideCentreLabel();
    FView.SetHeaderVisible(true);
    body.SetBodyVisible(true);
    ShowHeaderOf(message);
    FView.ShowCategoryText(ShownCategoryText(AResult.CategoryText));
    FView.ShowAttachments(AResult.Attachments);
    FRemoteImageApprovalMessageId.clear();
    FDisplayedRemoteImageUrls.clear();
    // Collects the remote image addresses in document order, each once. The scheme is compared
    // without regard to case, and an address beginning with two slashes counts as remote because
    // it takes its scheme from the surrounding page.
    for (const HtmlViewer::THtmlBrowserPreloadHint& hint : AResult.Prepared.PreloadHints)
        if (hint.Kind == HtmlViewer::hbpkImage
            && (Core::AsciiStartsWithIgnoreCase(hint.Url, "http://") || Core::AsciiStartsWithIgnoreCase(hint.Url, "https://")
                || hint.Url.rfind("//", 0) == 0)
            && std::find(FDisplayedRemoteImageUrls.begin(), FDisplayedRemoteImageUrls.end(), hint.Url)
                == FDisplayedRemoteImageUrls.end())
            FDisplayedRemoteImageUrls.push_back(hint.Url);
    FDisplayedBrowserHtml = AResult.Prepared.PreparedHtml;
    // Answered by the worker: the consent file is never read on this thread.
    const bool allowed = AResult.RemoteImagesAllowed;
    body.SetRemoteImagesAllowed(false);
    UpdateRemoteImagesBar(AResult.Html, message.BodyKind == Domain::mbkHtml, allowed);
    try {
        body.ShowPreparedHtml(AResult.Prepared);
    } catch (...) {
        body.ShowLoadingText(ReadingPaneFailedText);
    }
    if (allowed)
        body.SetRemoteImagesAllowed(true);
}

void TReadingPaneController::UpdateRemoteImagesBar(const std::string& AHtml, bool AIsHtml, bool AAllowed)
{
    // The bar appears only if all three hold: an HTML message, images not allowed, and remote
    // content in the document. A plain text message that merely mentions an address gets no bar.
    FRemoteImagesBarVisible = AIsHtml && !AAllowed && Domain::ContainsRemoteContent(AHtml);
    if (FRemoteImagesBarVisible)
        FView.ShowRemoteImagesBarTexts({}, {});
    FView.SetRemoteImagesBarVisible(FRemoteImagesBarVisible);
}

void TReadingPaneController::ShowSenderIdentity(const Domain::TMailMessage& AMessage)
{
    std::string path = AMessage.SummarySenderPhotoPath;
    std::string version = AMessage.SummarySenderPhotoVersion;
    Domain::TMailMessage row;
    // The loaded list row may know a newer photo than the message passed in. Path and version are
    // taken over together so that they match, and a blank path in the row does not replace a known
    // one.
    if (FHost.TryGetLoadedMessage && FHost.TryGetLoadedMessage(AMessage.Id, row)
        && !Core::TrimCopy(row.SummarySenderPhotoPath).empty()) {
        path = row.SummarySenderPhotoPath;
        version = row.SummarySenderPhotoVersion;
    }
    FView.ShowSenderIdentity(AMessage.FromName, AMessage.FromAddress, path, version);
}

void TReadingPaneController::RefreshSenderIdentity()
{
    Domain::TMailMessage selected;
    if (FHost.TryGetSelectedMessage && FHost.TryGetSelectedMessage(selected))
        ShowSenderIdentity(selected);
}

// Leaves no message pending or displayed and shows only AText. The generation is raised here as
// well, otherwise a render that completes late could fill the emptied pane.
void TReadingPaneController::ShowEmptyReadingPane(const std::string& AText)
{
    FMessageLoadTimer->Stop();
    FReadMarkTimer->Stop();
    ++FRenderGeneration;
    AbandonRenderThread();
    FPendingRenderMessage = Domain::TMailMessage {};
    FPendingPreviewId.clear();
    FPendingReadId.clear();
    FDisplayedPreviewId.clear();
    FDisplayedMessage = Domain::TMailMessage {};
    FDisplayedRecordWhole = false;
    FRemoteImageApprovalMessageId.clear();
    FDisplayedRemoteImageUrls.clear();
    FDisplayedBrowserHtml.clear();
    IReadingPaneBodyView& body = FView.Body();
    body.CancelRemoteImageLoads();
    body.Clear();
    body.SetRemoteImagesAllowed(false);
    body.SetBodyVisible(false);
    FView.SetHeaderVisible(false);
    FView.ShowAttachments({});
    FRemoteImagesBarVisible = false;
    FView.SetRemoteImagesBarVisible(false);
    FView.ClearSenderIdentity();
    FView.ShowCentreLabel(AText);
}

// Replaces any earlier read mark, so at most one message waits to be marked. Nothing is armed for
// a message already read or while the selection was not chosen; a host without SelectionChosen
// counts as chosen.
void TReadingPaneController::ArmReadMark(const Domain::TMailMessage& AMessage)
{
    FReadMarkTimer->Stop();
    FPendingReadId.clear();
    if (!FMarkReadInReadingPane || FReadingPaneOff || AMessage.IsRead)
        return;
    if (FHost.SelectionChosen && !FHost.SelectionChosen())
        return;
    if (FMarkReadDelayMs > 0) {
        FPendingReadId = AMessage.Id;
        // The delay is limited to 30 seconds: 5000 stays 5000, and 60000 becomes 30000.
        FReadMarkTimer->Start(std::clamp(FMarkReadDelayMs, 1, 30000));
        return;
    }
    if (FHost.MarkMessageReadImmediately)
        FHost.MarkMessageReadImmediately(AMessage.Id);
}

void TReadingPaneController::CancelReadMark()
{
    FReadMarkTimer->Stop();
    FPendingReadId.clear();
}

void TReadingPaneController::ReadMarkTimerTimer()
{
    FReadMarkTimer->Stop();
    // The id is copied before the member is cleared, so the host may arm a new read mark from
    // within the call below.
    const Core::TEntityId id = FPendingReadId;
    FPendingReadId.clear();
    Domain::TMailMessage selected;
    if (FReadingPaneOff || !Core::IsEntityId(id) || !FHost.TryGetSelectedMessage || !FHost.TryGetSelectedMessage(selected)
        || selected.Id != id || (FHost.SelectionChosen && !FHost.SelectionChosen()))
        return;
    // Besides being selected, the message must be the one this pane is loading or showing;
    // otherwise it was not seen here.
    if (id != FPendingPreviewId && id != FDisplayedPreviewId)
        return;
    if (FHost.MarkMessageReadImmediately)
        FHost.MarkMessageReadImmediately(id);
}

void TReadingPaneController::RerenderDisplayedMessage()
{
    if (FDestroying || FReadingPaneOff || !Core::IsEntityId(FDisplayedMessage.Id))
        return;
    // The copy is needed because ShowMessagePreview resets FDisplayedMessage while still using its
    // argument. Clearing the displayed id keeps it from taking the message as already shown.
    const Domain::TMailMessage message = FDisplayedMessage;
    FDisplayedPreviewId.clear();
    ShowMessagePreview(message);
}

// Renders a message without waiting for the load delay or needing it selected. The id is noted
// first, since ApplyHtmlRenderResult accepts the result by it.
void TReadingPaneController::PreviewMessageForDiagnostics(const Domain::TMailMessage& AMessage)
{
    FDiagnosticPreviewMessageId = AMessage.Id;
    FDisplayedPreviewId.clear();
    ShowMessagePreview(AMessage);
    FMessageLoadTimer->Stop();
    StartPendingHtmlRender();
}

// The worker flag concerns the current job only, while the count of workers includes abandoned
// ones not yet removed, so it can read 2 with one current job.
std::string TReadingPaneController::PreviewDiagnostics() const
{
    auto flag = [](bool AValue) { return std::string(AValue ? "True" : "False"); };
    return "destroying=" + flag(FDestroying) + " db=" + flag(!Core::TrimCopy(FDatabaseFile).empty())
        + " worker=" + flag(FRenderThread != nullptr) + " workers=" + std::to_string(FRenderThreads.size())
        + " pending=" + FPendingPreviewId + " displayed=" + FDisplayedPreviewId;
}

// Only asks the jobs to stop and returns without waiting; ShutdownReady tells when they have
// finished. It may run more than once, as the destructor calls it again.
void TReadingPaneController::BeginShutdown()
{
    FDestroying = true;
    FMessageLoadTimer->Stop();
    FReadMarkTimer->Stop();
    ++FRenderGeneration;
    for (auto& job : FRenderThreads)
        job->Terminate();
    for (auto& job : FRemoteImageConsentThreads)
        job->Terminate();
    FRenderThread = nullptr;
}

bool TReadingPaneController::ShutdownReady() const
{
    for (const auto& job : FRenderThreads)
        if (!job->Finished())
            return false;
    for (const auto& job : FRemoteImageConsentThreads)
        if (!job->Finished())
            return false;
    return true;
}

// Hands out the record already loaded for the pane. It answers false, leaving AMessage unchanged,
// when another message is shown or the last render failed.
bool TReadingPaneController::TryGetDisplayedRecord(const Core::TEntityId& AId, Domain::TMailMessage& AMessage) const
{
    if (!FDisplayedRecordWhole || !Core::IsEntityId(AId) || FDisplayedMessage.Id != AId)
        return false;
    AMessage = FDisplayedMessage;
    return true;
}

// Keeps the controller's own copies in step with the list. With an outdated IsRead,
// RerenderDisplayedMessage would arm the read mark again for a message already read.
void TReadingPaneController::ApplyMessageReadState(const Core::TEntityId& AMessageId, bool AIsRead)
{
    if (FDisplayedMessage.Id == AMessageId)
        FDisplayedMessage.IsRead = AIsRead;
    if (FPendingRenderMessage.Id == AMessageId)
        FPendingRenderMessage.IsRead = AIsRead;
}

// Stores the photo in the copies only and draws nothing; RefreshSenderIdentity updates the view.
// The id test skips a copy that currently holds no message.
void TReadingPaneController::ApplySenderPhoto(const Core::TEntityId& AMessageId, const std::string& APath, const std::string& AVersion)
{
    for (Domain::TMailMessage* message : { &FDisplayedMessage, &FPendingRenderMessage })
        if (Core::IsEntityId(message->Id) && message->Id == AMessageId) {
            message->SummarySenderPhotoPath = APath;
            message->SummarySenderPhotoVersion = AVersion;
        }
}

}
