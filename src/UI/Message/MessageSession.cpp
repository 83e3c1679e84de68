/*
 * Takes one message at a time through the message window: the data the caller already has is shown
 * at once, a short timer then starts a background load, and its result fills header, attachments
 * and body and unlocks the commands. The workers get the database file name and copies of the
 * message data, and return their outcome through shared result objects to a finish handler of the
 * session. A generation number together with the pending message id decides whether a load result
 * still counts. A context must be bound before anything loads; shutting down sets a flag that
 * stays until the next Bind.
 */
#include "UI/Message/MessageSession.h"

#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Application/MessageFiles.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MailViewUrls.h"
#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Files/MessageFileService.h"
#include "UI/Mail/AttachmentCommands.h"
#include "UI/Mail/RemoteImageActions.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Message/ForwardedMessageFiles.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>
#include <filesystem>

namespace Velmora::UI {


namespace {

// The load worker reads through the context it opened for itself.
class TMessageWindowStoreSource final : public IReadingPaneMessageSource {
public:
    explicit TMessageWindowStoreSource(Infrastructure::TVelmoraContext& AContext)
        : FContext(AContext)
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
    // The category repository may be absent from a context; the message then simply has no
    // category names.
    std::vector<std::string> GetCategoryNames(const Core::TEntityId& AId) override
    {
        std::vector<std::string> names;
        if (FContext.FCategoryRepository)
            for (const Domain::TCategory& category : FContext.FCategoryRepository->GetMessageCategories(AId))
                names.push_back(category.Name);
        return names;
    }

private:
    Infrastructure::TVelmoraContext& FContext;
};

std::string MessageWindowText(const char* AGerman) { return LocalizedDesignText(AGerman); }

std::string MarkReadCaptionOf(bool AIsRead)
{
    return MessageWindowText(AIsRead ? "Als ungelesen markieren" : "Als gelesen markieren");
}

}

// Filled by the load worker and read by PendingLoadFinished; both hold it through one shared
// pointer, so it outlives whichever side ends first. WasMarkedRead is set only after the store
// accepted the new read state, and so tells whether a change has to be announced.
struct TVelMessageSession::TLoadResult {
    TReadingPaneRenderResult Render;
    bool WasMarkedRead = false;
};

// The load timer must not be null: it is used here and in nearly every path that starts or stops a
// load. Its handler captures this session.
TVelMessageSession::TVelMessageSession(QObject* AReceiver, IMessageWindowView& AView, std::unique_ptr<IReadingPaneTimer> ALoadTimer)
    : FReceiver(AReceiver)
    , FView(AView)
    , FLoadTimer(std::move(ALoadTimer))
{
    FLoadTimer->OnTimeout = [this] { LoadTimerTimer(); };
}

TVelMessageSession::~TVelMessageSession() { StopAllWork(); }

// Blocks until every worker has ended. All jobs are first asked to stop through BeginShutdown, so
// they wind down side by side while the loops wait for them one by one. Makes no view calls, so
// the destructor can use it too. FDestroying stays true afterwards.
void TVelMessageSession::StopAllWork()
{
    BeginShutdown();
    for (std::unique_ptr<TVelWorkerJob>* job : { &FLoadThread, &FMeetingResponseThread })
        if (*job) {
            (*job)->Wait();
            (*job)->DropQueuedCalls();
            job->reset();
        }
    while (!FConsentThreads.empty()) {
        FConsentThreads.back()->Wait();
        FConsentThreads.back()->DropQueuedCalls();
        FConsentThreads.pop_back();
    }
}

// Clears the flag that StopAllWork leaves set; without this a session that was unbound and bound
// again would start no load and ignore finished jobs. Starts no load by itself.
void TVelMessageSession::Bind(Infrastructure::TVelmoraContext* AContext)
{
    FContext = AContext;
    FDestroying = false;
}

// Workers are stopped before the context pointer is cleared. The message itself stays in memory,
// but Usable is false without a context, so the commands that test it do nothing. Both callbacks
// are dropped and have to be assigned again after the next Bind.
void TVelMessageSession::Unbind()
{
    StopAllWork();
    ClearDisplayedState();
    FView.Body().CancelRemoteImageLoads();
    FContext = nullptr;
    OnChanged = nullptr;
    OnDeleteRequest = nullptr;
}

std::string TVelMessageSession::DatabaseFile() const { return FContext != nullptr ? FContext->DatabaseFile() : std::string(); }

// The common gate of the message commands. FMessageLoaded is true only once a load result was
// applied, so the message passed to BeginView is displayed but cannot be acted on yet.
bool TVelMessageSession::Usable() const { return FContext != nullptr && FMessageLoaded && !FDestroying; }

// Also withdraws a pending image approval: a viewer that reports completion later finds an empty
// id, and no consent is written for a message no longer shown.
void TVelMessageSession::ClearDisplayedState()
{
    FRemoteImageApprovalMessageId.clear();
    FDisplayedRemoteImageUrls.clear();
    FDisplayedBrowserHtml.clear();
}

// Switches the window to another message without waiting for a running load. Everything belonging
// to the previous message is reset first, so neither its attachments nor its image permission can
// appear beside the new header.
void TVelMessageSession::BeginView(const Domain::TMailMessage& AMessage)
{
    // Makes the running load outdated. Example: a load started with generation 4 is running and
    // this sets 5; when it finishes, 4 no longer matches, its result is dropped and the load for
    // the new pending id starts.
    ++FLoadGeneration;
    // Only a request to stop. The job remains in FLoadThread until its finish handler runs, which
    // keeps a second load from starting beside it.
    if (FLoadThread)
        FLoadThread->Terminate();
    FPendingMessageId = AMessage.Id;
    FMessage = AMessage;
    FMessageLoaded = false;
    ClearDisplayedState();
    FCategoryText.clear();
    FAttachments.clear();
    const std::string subject = Core::TrimCopy(AMessage.Subject);
    // A subject that is empty or only spaces leaves the bare word as caption, without the dash.
    FView.ShowCaption(subject.empty() ? MessageWindowText("Nachricht") : subject + " – " + MessageWindowText("Nachricht"));
    FView.ShowHeader(ReadingPaneHeaderTextsOf(FMessage), FCategoryText);
    FView.ShowAttachments(FAttachments);
    IReadingPaneBodyView& body = FView.Body();
    body.CancelRemoteImageLoads();
    if (AMessage.BodyKind == Domain::mbkHtml)
        body.ShowLoadingSkeleton(TReadingPaneController::SkeletonImagePlaceholders);
    else
        body.ShowLoadingText(LocalizedText("mailFrame.loadingMessage", ReadingPaneLoadingText));
    // Remote images are blocked again for each message; permission given for the previous one must
    // not carry over.
    body.SetRemoteImagesAllowed(false);
    FRemoteImagesBarVisible = false;
    FView.ShowRemoteImagesBar(false, {}, {});
    ShowReadAndFlag();
    UpdateCommandStates();
    // Stopping and starting again restarts the delay, so opening several messages in quick
    // succession loads just the last one. For a hidden window the timer stays off, and FormShow
    // starts it.
    FLoadTimer->Stop();
    if (FView.WindowVisible() && FContext != nullptr && Core::IsEntityId(FPendingMessageId))
        FLoadTimer->Start(LoadDelayMs);
}

void TVelMessageSession::FormShow()
{
    // A timer already started by BeginView is left running, so showing the window does not
    // lengthen the delay. Showing it again after a finished load does nothing, because the message
    // is loaded or the pending id is empty.
    if (FContext != nullptr && Core::IsEntityId(FPendingMessageId) && !FMessageLoaded && !FLoadTimer->IsActive())
        FLoadTimer->Start(LoadDelayMs);
}

// A running load is not interrupted or waited for; the raised generation makes its result count
// for nothing, and the empty pending id keeps its finish handler from starting another.
void TVelMessageSession::FormClose()
{
    FView.SaveWindowPlacement();
    FLoadTimer->Stop();
    ++FLoadGeneration;
    FPendingMessageId.clear();
    ClearDisplayedState();
    FView.Body().CancelRemoteImageLoads();
}

void TVelMessageSession::LoadTimerTimer()
{
    FLoadTimer->Stop();
    StartPendingLoad();
}

void TVelMessageSession::StartPendingLoad()
{
    // One load runs at a time. Returning while FLoadThread is occupied loses nothing: the pending
    // id stays set, and PendingLoadFinished calls this method again.
    if (FDestroying || FLoadThread || FContext == nullptr || !Core::IsEntityId(FPendingMessageId))
        return;
    TReadingPaneRenderJob data;
    data.DatabaseFile = DatabaseFile();
    data.Generation = FLoadGeneration;
    data.Message = FMessage;
    data.Message.Id = FPendingMessageId;
    // The layout width has a floor of 320: a viewport of 0 or 150 gives 320, one of 900 stays 900.
    data.ViewportWidth = std::max(320.0f, FView.Body().ViewportWidth());
    // The finish handler needs the values from the start of the load, since BeginView or FormClose
    // may change both members while the worker runs.
    const int32_t generation = FLoadGeneration;
    const Core::TEntityId messageId = FPendingMessageId;
    auto result = std::make_shared<TLoadResult>();
    FLoadThread = std::make_unique<TVelWorkerJob>(FReceiver,
        [data, result](TVelWorkerJob& AJob) {
            std::unique_ptr<Infrastructure::TVelmoraContext> context;
            // The context is created on the worker, when the renderer asks for its source, and
            // kept in the outer variable: the source holds only a reference to it, and the read
            // state is written through it after rendering.
            auto opener = [&context](const std::string& AFile) -> std::unique_ptr<IReadingPaneMessageSource> {
                context = std::make_unique<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpInteractive, nullptr);
                return std::make_unique<TMessageWindowStoreSource>(*context);
            };
            RunReadingPaneRender(data, opener, [&AJob] { return AJob.Terminated(); }, result->Render);
            TReadingPaneRenderResult& render = result->Render;
            // Only a message that was rendered without error and is still unread gets marked. The
            // context is tested because it stays null if the opener never ran.
            if (!render.Cancelled && render.ErrorText.empty() && !render.Message.IsRead && context) {
                try {
                    // Asked once more directly before the write, so that a message the user has
                    // already left is not marked as read when the stop request came in time.
                    if (AJob.Terminated()) {
                        render.Cancelled = true;
                    } else {
                        context->FMailRepository->SetReadState(data.Message.Id, true);
                        render.Message.IsRead = true;
                        result->WasMarkedRead = true;
                    }
                } catch (const std::exception& AError) {
                    // An empty error text means success, so an exception without a message needs a
                    // placeholder. A failed write makes the whole load count as failed, even
                    // though the content was rendered.
                    render.ErrorText = *AError.what() != '\0' ? AError.what() : "error";
                }
            }
            context.reset();
        },
        [this, generation, messageId, result](TVelWorkerJob* AJob) { PendingLoadFinished(AJob, generation, messageId, *result); });
    ++FStartedLoads;
    FLoadThread->Start(QThread::LowPriority);
}

// Applies the result if it still belongs to the pending message, and in either case frees the load
// slot and starts whatever message is waiting.
void TVelMessageSession::PendingLoadFinished(
    TVelWorkerJob* AJob, int32_t AGeneration, const Core::TEntityId& AMessageId, TLoadResult& AResult)
{
    if (FDestroying)
        return;
    // The member is emptied before anything else, because StartPendingLoad at the end refuses to
    // run while it is set.
    if (FLoadThread.get() == AJob) {
        std::unique_ptr<TVelWorkerJob> job = std::move(FLoadThread);
        job->Wait();
        job->DropQueuedCalls();
    }
    TReadingPaneRenderResult& render = AResult.Render;
    if (!render.Cancelled && AGeneration == FLoadGeneration && AMessageId == FPendingMessageId) {
        // The request is settled, whether it succeeded or failed; if the id stayed, the last lines
        // of this method would load the same message again.
        FPendingMessageId.clear();
        IReadingPaneBodyView& body = FView.Body();
        // On failure FMessageLoaded remains false, so the message commands stay disabled while the
        // error text stands in place of the body.
        if (!render.ErrorText.empty()) {
            body.SetRemoteImagesAllowed(false);
            body.ShowLoadingText(MessageWindowText(MessageWindowLoadFailed) + MessageWindowText(render.ErrorText.c_str()));
        } else {
            FMessage = render.Message;
            FAttachments = render.Attachments;
            FCategoryText = render.CategoryText;
            FMessageLoaded = true;
            // These addresses are what a later consent is stored for, and the prepared HTML is
            // what the browser view opens; both are kept because the render result does not
            // outlive the load.
            FDisplayedRemoteImageUrls = HtmlViewer::CollectRemoteImageUrls(render.Prepared.PreloadHints);
            FDisplayedBrowserHtml = render.Prepared.PreparedHtml;
            FView.ShowHeader(ReadingPaneHeaderTextsOf(FMessage), FCategoryText);
            FView.ShowAttachments(FAttachments);
            FRemoteImageApprovalMessageId.clear();
            // The page is shown with images blocked, and permission follows only if the policy
            // allows this message. Setting it earlier would let the new page start under a
            // permission left from before.
            body.SetRemoteImagesAllowed(false);
            // A body that cannot be displayed does not undo the load: the message counts as
            // loaded, and its commands remain available.
            try {
                body.ShowPreparedHtml(render.Prepared);
            } catch (...) {
                body.ShowLoadingText(ReadingPaneFailedText);
            }
            if (render.RemoteImagesAllowed)
                body.SetRemoteImagesAllowed(true);
            UpdateRemoteImagesBar(render.Html, render.RemoteImagesAllowed);
            ShowReadAndFlag();
            ++FAppliedLoads;
        }
        UpdateCommandStates();
        // Announced last, when the window already shows the new state, and only if the worker
        // really changed the store.
        if (render.ErrorText.empty() && AResult.WasMarkedRead)
            DoChanged();
    }
    // Reached with an id when another message was opened during this load. It starts at once,
    // without a further delay.
    if (!FLoadThread && Core::IsEntityId(FPendingMessageId))
        StartPendingLoad();
}

// Asks all jobs to stop but waits for none; ShutdownReady can then be polled until they have
// ended. From here on the finish handlers return without touching the view. The meeting worker
// does not look at the stop request, so an answer being sent runs to its end.
void TVelMessageSession::BeginShutdown()
{
    FDestroying = true;
    FLoadTimer->Stop();
    ++FLoadGeneration;
    FPendingMessageId.clear();
    if (FLoadThread)
        FLoadThread->Terminate();
    if (FMeetingResponseThread)
        FMeetingResponseThread->Terminate();
    for (auto& job : FConsentThreads)
        job->Terminate();
}

// Never blocks. A job that does not exist counts as finished.
bool TVelMessageSession::ShutdownReady() const
{
    if ((FLoadThread && !FLoadThread->Finished()) || (FMeetingResponseThread && !FMeetingResponseThread->Finished()))
        return false;
    return std::all_of(FConsentThreads.begin(), FConsentThreads.end(), [](const auto& AJob) { return AJob->Finished(); });
}

// Ends just the load and waits for it, unlike BeginShutdown: the session stays usable, and meeting
// answers and consent writes carry on. Nothing loads again until the next BeginView.
void TVelMessageSession::StopPendingLoad()
{
    FLoadTimer->Stop();
    ++FLoadGeneration;
    FPendingMessageId.clear();
    if (FLoadThread) {
        FLoadThread->Terminate();
        FLoadThread->Wait();
        FLoadThread->DropQueuedCalls();
        FLoadThread.reset();
    }
}

void TVelMessageSession::DoChanged()
{
    if (OnChanged)
        OnChanged();
}

TMessageWindowCommandStates TVelMessageSession::CommandStates() const
{
    TMessageWindowCommandStates states;
    states.MessageCommands = FMessageLoaded;
    bool canRespond = false;
    // While an answer is being sent the meeting commands are off, which prevents a second answer
    // to the same invitation.
    if (FMessageLoaded && FContext != nullptr && !FMeetingResponseThread) {
        try {
            // A handler in FServices takes precedence over the context's own service. An exception
            // from either counts as "cannot respond", so it cannot disturb the other command
            // states.
            if (FServices.CanRespondToMeeting)
                canRespond = FServices.CanRespondToMeeting(FMessage);
            else if (FContext->FMeetingResponseService)
                canRespond = FContext->FMeetingResponseService->CanRespond(FMessage);
        } catch (...) {
            canRespond = false;
        }
    }
    states.MeetingResponses = canRespond;
    states.SaveAttachment = FMessageLoaded && FView.AttachmentChipCount() > 0;
    return states;
}

void TVelMessageSession::UpdateCommandStates() { FView.ApplyCommandStates(CommandStates()); }

void TVelMessageSession::ShowReadAndFlag() { FView.ShowReadAndFlagState(MarkReadCaptionOf(FMessage.IsRead), FMessage.IsFlagged); }

void TVelMessageSession::Respond(bool AReplyAll)
{
    if (Usable() && FServices.Reply)
        FServices.Reply(FMessage, AReplyAll);
}

void TVelMessageSession::ForwardButtonClick()
{
    if (Usable() && FServices.Forward)
        FServices.Forward(FMessage);
}

void TVelMessageSession::ForwardAsAttachmentButtonClick()
{
    if (!Usable())
        return;
    // The order matters: the message is first written to the new file, then that file is
    // protected, and only then is its path given to the compose window. An exception in one step
    // skips the following ones and ends up in the status line.
    try {
        const std::string path = NewForwardedMessageFile();
        if (FServices.ExportMessageToMsg)
            FServices.ExportMessageToMsg(FMessage, FAttachments, path);
        else
            Infrastructure::CreateMessageFileService(*FContext)->ExportMessageToMsg(FMessage, FAttachments, path);
        ProtectForwardedMessageFile(path);
        if (FServices.ComposeWithAttachment)
            FServices.ComposeWithAttachment(FMessage.AccountId, ForwardedMessageSubject(FMessage.Subject), path);
        FView.ShowStatus(LocalizedText("mail.status.forwardedAsMsg", "Nachricht wurde als MSG-Datei angefügt."));
    } catch (const std::exception& AError) {
        FView.ShowStatus(LocalizedText("mail.status.forwardAsMsgFailed", "Weiterleiten als Anlage fehlgeschlagen: ") + AError.what());
    }
}

void TVelMessageSession::MeetingButtonClick()
{
    if (!Usable() || !FServices.NewMeeting)
        return;
    if (FServices.NewMeeting(FMessage)) {
        FView.ShowStatus(MessageWindowText("Die Besprechung wurde gespeichert."));
        DoChanged();
    }
}

// A proposal is sent as a tentative answer with a start time; that start time later selects the
// status text for proposals.
void TVelMessageSession::ProposeNewMeetingTimeButtonClick()
{
    if (!Usable() || !FServices.ProposeNewTime)
        return;
    Core::TDateTime start;
    Core::TDateTime end;
    std::string comment;
    if (FServices.ProposeNewTime(start, end, comment))
        RespondToMeeting(Domain::mrkTentative, start, end, comment);
}

void TVelMessageSession::RespondToMeeting(
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc, const std::string& AComment)
{
    if (!Usable() || FMeetingResponseThread)
        return;
    // Copies for the worker, because another message may be opened while the answer is still being
    // sent.
    const std::string file = DatabaseFile();
    const Domain::TMailMessage message = FMessage;
    auto send = FServices.SendMeetingResponse;
    auto errorText = std::make_shared<std::string>();
    FView.ShowStatus(MessageWindowText("Besprechungsantwort wird gesendet ..."));
    FMeetingResponseThread = std::make_unique<TVelWorkerJob>(FReceiver,
        [file, message, send, errorText, AResponse, AStartUtc, AEndUtc, AComment](TVelWorkerJob&) {
            // Exceptions end here and travel as text to the finish handler, where an empty string
            // means success; hence the fallback word for an exception without a message.
            try {
                if (send) {
                    send(file, message, AResponse, AStartUtc, AEndUtc, AComment);
                } else {
                    Infrastructure::TVelmoraContext context(file, false, Infrastructure::vwpInteractive, nullptr);
                    if (!context.FMeetingResponseService)
                        throw Core::EInvalidOperation("Besprechungsantworten sind nicht verfügbar.");
                    context.FMeetingResponseService->Respond(message, AResponse, AStartUtc, AEndUtc, AComment);
                }
            } catch (const std::exception& AError) {
                *errorText = *AError.what() != '\0' ? AError.what() : "error";
            } catch (...) {
                *errorText = "error";
            }
        },
        [this, AResponse, AStartUtc, errorText](TVelWorkerJob* AJob) {
            MeetingResponseFinished(AJob, AResponse, AStartUtc, *errorText);
        });
    FMeetingResponseThread->Start(QThread::LowPriority);
    // Called after the job is stored, since CommandStates turns the meeting commands off by
    // looking at FMeetingResponseThread.
    UpdateCommandStates();
}

void TVelMessageSession::MeetingResponseFinished(
    TVelWorkerJob* AJob, Domain::TMeetingResponseKind AResponse, Core::TDateTime AStartUtc, const std::string& AErrorText)
{
    if (FDestroying)
        return;
    // The job leaves the member before UpdateCommandStates runs below; otherwise the meeting
    // commands would stay disabled.
    if (FMeetingResponseThread.get() == AJob) {
        std::unique_ptr<TVelWorkerJob> job = std::move(FMeetingResponseThread);
        job->Wait();
        job->DropQueuedCalls();
    }
    if (!AErrorText.empty()) {
        FView.ShowStatus(MessageWindowText("Besprechungsantwort fehlgeschlagen: ") + AErrorText);
    } else {
        FMessage.IsRead = true;
        if (!AStartUtc.IsNone())
            FView.ShowStatus(LocalizedText("meeting.proposal.sent", "Neue Besprechungszeit wurde vorgeschlagen."));
        else
            FView.ShowStatus(MessageWindowText(AResponse == Domain::mrkAccept ? "Besprechung zugesagt."
                    : AResponse == Domain::mrkTentative                     ? "Besprechung mit Vorbehalt zugesagt."
                                                                            : "Besprechung abgelehnt."));
        DoChanged();
    }
    UpdateCommandStates();
}

void TVelMessageSession::DeleteButtonClick()
{
    if (!Usable())
        return;
    // An assigned handler takes over completely, including what happens to the window; the code
    // below applies only without one.
    if (OnDeleteRequest) {
        OnDeleteRequest(FMessage);
        return;
    }
    const std::shared_ptr<Application::IMailRepository>& mails = FContext->FMailRepository;
    // Uses the account's first folder of the deleted kind: a message already in it is deleted for
    // good, any other is moved there. Without such a folder the message and the window stay as
    // they are.
    for (const Domain::TMailFolder& folder : mails->GetFolders(FMessage.AccountId)) {
        if (folder.Kind != Domain::mfkDeleted)
            continue;
        if (FMessage.FolderId == folder.Id)
            mails->DeleteMessage(FMessage.Id);
        else
            mails->MoveMessage(FMessage.Id, folder.Id);
        DoChanged();
        FView.SaveWindowPlacement();
        FView.HideWindow();
        return;
    }
}

void TVelMessageSession::MarkUnreadButtonClick()
{
    if (!Usable())
        return;
    const bool read = !FMessage.IsRead;
    // The store is written first. If it throws, the message in memory and the button caption still
    // show the old state; FlagButtonClick keeps the same order.
    FContext->FMailRepository->SetReadState(FMessage.Id, read);
    FMessage.IsRead = read;
    ShowReadAndFlag();
    DoChanged();
}

void TVelMessageSession::FlagButtonClick()
{
    if (!Usable())
        return;
    const bool flagged = !FMessage.IsFlagged;
    FContext->FMailRepository->SetFlagState(FMessage.Id, flagged);
    FMessage.IsFlagged = flagged;
    ShowReadAndFlag();
    DoChanged();
}

bool TVelMessageSession::CanOpenSelectedAttachment() const
{
    Domain::TMailAttachment attachment;
    return FView.TryGetSelectedAttachment(attachment) && AttachmentFileAvailable(attachment);
}

void TVelMessageSession::OpenSelectedAttachment()
{
    Domain::TMailAttachment attachment;
    const bool selected = FView.TryGetSelectedAttachment(attachment);
    // A null pointer stands for "nothing selected"; the helper turns the outcome into a status
    // text, and an empty one leaves the status line unchanged.
    const std::string status = OpenAttachmentFile(selected ? &attachment : nullptr, FServices.OpenFile);
    if (!status.empty())
        FView.ShowStatus(status);
}

void TVelMessageSession::SaveSelectedAttachment()
{
    if (!CanOpenSelectedAttachment() || !FServices.ChooseSaveTarget)
        return;
    Domain::TMailAttachment attachment;
    // The result needs no check, because CanOpenSelectedAttachment has just confirmed a selection.
    FView.TryGetSelectedAttachment(attachment);
    std::string target;
    // A cancelled dialog and an empty target both end the command without a status text.
    if (!FServices.ChooseSaveTarget(SafeAttachmentFileName(attachment.FileName, attachment.Id), target) || target.empty())
        return;
    FView.ShowStatus(SaveAttachmentCopy(attachment, target));
}

void TVelMessageSession::SaveAllAttachments()
{
    if (!FMessageLoaded || FView.AttachmentChipCount() == 0 || !FServices.ChooseFolder)
        return;
    std::string folder;
    if (!FServices.ChooseFolder(folder) || folder.empty())
        return;
    // Saves the whole list from the load, regardless of the selection in the strip.
    FView.ShowStatus(SaveAllAttachmentCopies(FAttachments, folder));
}

void TVelMessageSession::CopyHeaderValue(const std::string& AText)
{
    if (!AText.empty() && FServices.CopyText)
        FServices.CopyText(AText);
}

void TVelMessageSession::LinkHover(const std::string& AHref)
{
    const std::string href = Core::TrimCopy(AHref);
    // An empty address means that no link is under the pointer, so the default text returns.
    FView.ShowStatus(href.empty() ? MessageWindowText("Nachricht") : href);
}

void TVelMessageSession::UpdateRemoteImagesBar(const std::string& AHtml, bool AAllowed)
{
    // The bar appears only if there is something to unblock: an HTML message, not already allowed,
    // whose content refers to remote sources. A plain text message never shows it.
    FRemoteImagesBarVisible = FMessage.BodyKind == Domain::mbkHtml && !AAllowed && Domain::ContainsRemoteContent(AHtml);
    if (FRemoteImagesBarVisible)
        FView.ShowRemoteImagesBar(true,
            LocalizedText("mailFrame.remoteImagesBlocked", "Externe Bilder wurden zum Schutz Ihrer Privatsphäre blockiert."),
            LocalizedText("mailFrame.downloadImages", "Bilder herunterladen"));
    else
        FView.ShowRemoteImagesBar(false, {}, {});
}

void TVelMessageSession::ShowRemoteImagesFailureBar(const std::string& AText)
{
    FRemoteImagesBarVisible = true;
    FView.ShowRemoteImagesBar(true, AText, LocalizedText("mailFrame.retry", "Erneut versuchen"));
    FView.ShowStatus(LocalizedText("mailFrame.remoteImagesNotApproved", "Externe Bilder konnten nicht gespeichert werden; keine Freigabe gesetzt."));
}

bool TVelMessageSession::CanDownloadRemoteImages() const { return FMessageLoaded && Core::IsEntityId(FMessage.Id); }

bool TVelMessageSession::CanTrustSender() const { return !HtmlViewer::NormalizeSenderAddress(FMessage.FromAddress).empty(); }

bool TVelMessageSession::CanTrustDomain() const { return !HtmlViewer::ExtractSenderDomain(FMessage.FromAddress).empty(); }

bool TVelMessageSession::CanViewInBrowser() const { return FMessageLoaded && !Core::Trim(FDisplayedBrowserHtml).empty(); }

std::string TVelMessageSession::TrustDomainText() const
{
    return LocalizedFormat("remoteImages.menu.trustDomain", "Die Domäne @%s zur Liste sicherer Absender hinzufügen",
        { HtmlViewer::ExtractSenderDomain(FMessage.FromAddress) });
}

void TVelMessageSession::LoadRemoteImages()
{
    if (!CanDownloadRemoteImages())
        return;
    // Remembers which message the user approved. It must be set before the viewer starts, because
    // RemoteImagesLoadComplete ignores a completion that finds no id.
    FRemoteImageApprovalMessageId = FMessage.Id;
    FRemoteImagesBarVisible = false;
    FView.ShowRemoteImagesBar(false, {}, {});
    FView.LoadRemoteImagesInViewer();
}

void TVelMessageSession::RemoteImageSettingsClick()
{
    if (FContext == nullptr || !FServices.RemoteImageSettings)
        return;
    // Images load right away only if the dialog reports success and the settings, read again, now
    // cover this sender; otherwise the bar stays as it was.
    if (FServices.RemoteImageSettings(DatabaseFile())
        && HtmlViewer::CanAutoLoadRemoteImages(DatabaseFile(), FMessage.FromAddress, SenderVerificationOf(FMessage)))
        LoadRemoteImages();
}

void TVelMessageSession::TrustSenderClick()
{
    // The sender is stored before the images are requested. If that fails, nothing is loaded and
    // the images stay blocked. TrustDomainClick follows the same pattern for the domain.
    if (FContext != nullptr && HtmlViewer::AddRemoteImageSafeSender(DatabaseFile(), FMessage.FromAddress)) {
        FView.ShowStatus(LocalizedText("remoteImages.status.senderTrusted", "Der Absender wurde als sicher gespeichert."));
        LoadRemoteImages();
        return;
    }
    FView.ShowStatus(LocalizedText("remoteImages.error.trustFailed", "Der sichere Absender konnte nicht gespeichert werden."));
}

void TVelMessageSession::TrustDomainClick()
{
    if (FContext != nullptr && HtmlViewer::AddRemoteImageSafeDomain(DatabaseFile(), FMessage.FromAddress)) {
        FView.ShowStatus(
            LocalizedText("remoteImages.status.domainTrusted", "Die Absenderdomäne wurde als sicher gespeichert."));
        LoadRemoteImages();
        return;
    }
    FView.ShowStatus(LocalizedText("remoteImages.error.trustFailed", "Der sichere Absender konnte nicht gespeichert werden."));
}

void TVelMessageSession::ViewInBrowserClick()
{
    if (!CanViewInBrowser())
        return;
    try {
        // Only the addresses that consent or policy let through may load in the browser.
        const std::vector<std::string> allowed
            = FView.Body().RemoteImagesAllowed() ? FDisplayedRemoteImageUrls : std::vector<std::string> {};
        if (FServices.OpenInBrowser)
            FServices.OpenInBrowser(FMessage.Id, FDisplayedBrowserHtml, allowed);
        else
            OpenMessageInBrowser(FMessage.Id, FDisplayedBrowserHtml, allowed);
        FView.ShowStatus(LocalizedText("remoteImages.status.browserOpened", "Die Nachricht wurde im Browser geöffnet."));
    } catch (const std::exception& AError) {
        if (FServices.ShowError)
            FServices.ShowError(LocalizedText("common.error", "Fehler"),
                LocalizedText("remoteImages.error.browserFailed", "Die Browseransicht konnte nicht geöffnet werden.") + "\n"
                    + AError.what());
    }
}

void TVelMessageSession::RemoteImagesLoadComplete(bool ASucceeded)
{
    // Each approval is used up by one completion. Images allowed by policy load without setting
    // this id, so their completion writes no consent, and neither does one that arrives after a
    // switch to another message.
    const Core::TEntityId id = FRemoteImageApprovalMessageId;
    FRemoteImageApprovalMessageId.clear();
    if (FContext == nullptr || !Core::IsEntityId(id) || id != FMessage.Id || !FMessageLoaded)
        return;
    if (ASucceeded) {
        StartRemoteImageConsentWrite(id, FDisplayedRemoteImageUrls);
        return;
    }
    ShowRemoteImagesFailureBar(LocalizedText("mailFrame.remoteImagesFailed", "Externe Bilder konnten nicht geladen werden. Es wurde nichts freigegeben."));
}

// Stores the consent on a worker. Several writes may run at once, which is why the jobs are kept
// in a list, and opening another message does not cancel them.
void TVelMessageSession::StartRemoteImageConsentWrite(const Core::TEntityId& AMessageId, const std::vector<std::string>& AUrls)
{
    if (FDestroying || FContext == nullptr || !Core::IsEntityId(AMessageId))
        return;
    const std::string file = DatabaseFile();
    // Starts as false, so a job stopped before its write reports that nothing was stored.
    auto stored = std::make_shared<bool>(false);
    auto job = std::make_unique<TVelWorkerJob>(FReceiver,
        [file, AMessageId, AUrls, stored](TVelWorkerJob& AJob) {
            if (AJob.Terminated())
                return;
            try {
                *stored = HtmlViewer::GrantRemoteImageConsent(file, AMessageId, AUrls);
            } catch (...) {
                *stored = false;
            }
        },
        [this, AMessageId, stored](TVelWorkerJob* AJob) { RemoteImageConsentWriteFinished(AJob, AMessageId, *stored); });
    // The pointer is taken before ownership moves to the list. The job is listed before it starts,
    // so its finish handler can find it there.
    TVelWorkerJob* raw = job.get();
    FConsentThreads.push_back(std::move(job));
    raw->Start(QThread::LowPriority);
}

void TVelMessageSession::RemoteImageConsentWriteFinished(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, bool AStored)
{
    if (FDestroying)
        return;
    auto it = std::find_if(FConsentThreads.begin(), FConsentThreads.end(), [AJob](const auto& AItem) { return AItem.get() == AJob; });
    if (it != FConsentThreads.end()) {
        // Moved out before the entry is erased; erasing it directly would destroy the job before
        // Wait.
        std::unique_ptr<TVelWorkerJob> job = std::move(*it);
        FConsentThreads.erase(it);
        job->Wait();
        job->DropQueuedCalls();
    }
    // The job is released in every case, but the outcome is reported only if its message is still
    // the one displayed.
    if (AMessageId != FMessage.Id || !FMessageLoaded)
        return;
    if (AStored)
        FView.ShowStatus(LocalizedText("mailFrame.remoteImagesApproved", "Die externen Bilder wurden geladen und gespeichert."));
    else
        ShowRemoteImagesFailureBar(LocalizedText("mailFrame.remoteImagesConsentFailed", "Die Bilder sind geladen, aber die Freigabe konnte nicht gespeichert werden."));
}

}
