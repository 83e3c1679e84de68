/*
 * Carries out the main window's mail commands: meeting replies, delete, move, ignore, clean up,
 * read mark, flag and filters. CreateMailCommands builds the command objects, and Bind ties their
 * handlers to the ribbon's command names and to the mail frame's events. Deletions and moves to a
 * given folder leave the view first and then go to the mutation worker as requests; if the worker
 * refuses one, the list is loaded again. A meeting reply runs on a thread of its own, one at a
 * time, and ends in MeetingResponseFinished. Commands that change the store directly reload the
 * list and then ask for a run over the preferred folders.
 */
#include "UI/Shell/MainFormMailCommands.h"
#include "UI/Shell/MainFormPimCommands.h"

#include "Application/Conversations/ConversationService.h"
#include "Application/MeetingResponses/MeetingResponseService.h"
#include "Core/Ids.h"
#include "Core/Localization.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Imap/ImapUpload.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/MessageList.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Mail/WorkerJob.h"
#include "UI/Views/UiLocalization.h"

#include <exception>

namespace Velmora::UI {

// Both objects are made before either is bound, because DeleteButtonClick passes on to
// FPimCommands when another module is active. Without a ribbon the mail frame's events stay
// unconnected too, since the mail commands' Bind sets them along with the ribbon commands.
void TVelmoraMainForm::CreateMailCommands()
{
    FMailCommands = std::make_unique<TVelMainFormMailCommands>(*this);
    FPimCommands = std::make_unique<TVelMainFormPimCommands>(*this);
    if (FMainRibbon) {
        FMailCommands->Bind(FMainRibbon->Presenter());
        FPimCommands->Bind(FMainRibbon->Presenter());
    }
    // Comes last, so the command states are worked out with the new objects in place.
    UpdateCommandStates();
}

// The default responder captures nothing and gets all it needs as arguments. That lets it run on
// the reply thread without touching the window or this object.
TVelMainFormMailCommands::TVelMainFormMailCommands(TVelmoraMainForm& AForm)
    : FResponder([](const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage, Domain::TMeetingResponseKind AResponse,
                     Core::TDateTime AProposedStart, Core::TDateTime AProposedEnd, const std::string& AComment) {
        // A context of the thread's own, on the existing profile, writing at interactive priority.
        Infrastructure::TVelmoraContext context(ADatabaseFile, false, Infrastructure::vwpInteractive, nullptr);
        // What this call throws is caught in the job that runs the responder and turned into the
        // text of the failure status.
        context.FMeetingResponseService->Respond(AMessage, AResponse, AProposedStart, AProposedEnd, AComment);
    })
    , FForm(AForm)
{
}

// A reply still under way is waited for, because its finish handler holds a pointer to this
// object.
TVelMainFormMailCommands::~TVelMainFormMailCommands() { ReleaseMeetingResponseThread(); }

// The order matters. Wait lets the thread come to its end, DropQueuedCalls then discards what it
// may have posted, and the job is freed last. Dropping the calls before the wait would leave the
// thread free to post another one. Without a job the call does nothing.
void TVelMainFormMailCommands::ReleaseMeetingResponseThread()
{
    if (!FMeetingResponseThread)
        return;
    FMeetingResponseThread->Wait();
    FMeetingResponseThread->DropQueuedCalls();
    FMeetingResponseThread.reset();
}

// A job that has ended but is not yet released gives false here, although RespondToSelectedMeeting
// still starts no new reply while the pointer is set.
bool TVelMainFormMailCommands::MeetingResponseRunning() const
{
    return FMeetingResponseThread != nullptr && !FMeetingResponseThread->Finished();
}

bool TVelMainFormMailCommands::CanRespondToSelectedMeeting() const
{
    Domain::TMailMessage message;
    // The tests run from left to right, so the frame is asked for a selection just when there is a
    // service that could judge the message.
    if (!FForm.FContext || !FForm.FContext->FMeetingResponseService || !FForm.MailFrame()->TryGetSelectedMessage(message))
        return false;
    return FForm.FContext->FMeetingResponseService->CanRespond(message);
}

// Takes the selected message and sends the reply on a thread of its own, so the window stays
// usable meanwhile. While FMeetingResponseThread is set a further call returns without effect,
// which keeps replies to one at a time. An empty AProposedStart makes it a plain answer, a set one
// a proposal for a new time.
void TVelMainFormMailCommands::RespondToSelectedMeeting(Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStart,
    Core::TDateTime AProposedEnd, const std::string& AComment)
{
    Domain::TMailMessage message;
    if (!FForm.FContext || FMeetingResponseThread || FForm.FShuttingDown || !FForm.MailFrame()->TryGetSelectedMessage(message))
        return;
    Status(LocalizedText("mail.status.meetingResponseSending", "Besprechungsantwort wird gesendet ..."));
    // Shared by the job, which writes it, and the finish handler, which reads it once the work is
    // over. An empty string means success.
    auto error = std::make_shared<std::string>();
    // Settled here for the finish handler, which gets this flag and not the proposed times.
    const bool proposed = !AProposedStart.IsNone();
    // The responder and the file name are copied on the window's side, so the job has no need to
    // read them from this object or the form.
    TMeetingResponder responder = FResponder;
    const std::string file = TVelmoraMainForm::ProfileDatabaseFile();
    FMeetingResponseThread = std::make_unique<TVelWorkerJob>(
        &FForm,
        [responder, file, message, AResponse, AProposedStart, AProposedEnd, AComment, error](TVelWorkerJob&) {
            // An exception leaving a thread's function could end the program, so everything thrown
            // is caught here. One that is not a std::exception is reported as "?", because an
            // empty text would count as success.
            try {
                responder(file, message, AResponse, AProposedStart, AProposedEnd, AComment);
            } catch (const std::exception& failure) {
                *error = failure.what();
            } catch (...) {
                *error = "?";
            }
        },
        [this, AResponse, proposed, error](TVelWorkerJob* AThread) { MeetingResponseFinished(AThread, AResponse, proposed, *error); });
    // Started once the job is stored in FMeetingResponseThread, which MeetingResponseFinished
    // compares with the job it is handed.
    FMeetingResponseThread->Start(QThread::LowPriority);
    FForm.UpdateCommandStates();
}

// Closes a reply: the outcome goes to the status line, and a success also reloads the message list
// and the calendar. The command states are updated in both cases, so the reply commands can follow
// the end of the job.
void TVelMainFormMailCommands::MeetingResponseFinished(
    TVelWorkerJob* AThread, Domain::TMeetingResponseKind AResponse, bool AProposed, const std::string& AErrorText)
{
    // The shutdown waits for the thread and the window frees it.
    if (FForm.FShuttingDown)
        return;
    if (FMeetingResponseThread.get() == AThread)
        ReleaseMeetingResponseThread();
    if (!AErrorText.empty()) {
        Status(LocalizedFormat("mail.status.meetingResponseFailed", "Besprechungsantwort fehlgeschlagen: %s", { AErrorText }));
    } else {
        // Asked first because ProposeNewMeetingTimeButtonClick sends a proposal as a tentative
        // answer. Without this branch it would be reported as a tentative acceptance.
        if (AProposed) {
            Status(LocalizedText("meeting.proposal.sent", "Neue Besprechungszeit wurde vorgeschlagen."));
        } else {
            // An answer that is neither accept nor tentative is reported as declined.
            Status(AResponse == Domain::mrkAccept ? LocalizedText("mail.status.meetingAccepted", "Besprechung zugesagt.")
                : AResponse == Domain::mrkTentative
                    ? LocalizedText("mail.status.meetingTentative", "Besprechung mit Vorbehalt zugesagt.")
                    : LocalizedText("mail.status.meetingDeclined", "Besprechung abgelehnt."));
        }
        FForm.MailFrame()->ScheduleMessageListReload();
        // The cast gives null when there is no calendar frame, and the refresh is then left out.
        if (auto* calendar = dynamic_cast<TVelCalendarFrame*>(FForm.ModuleFrame(vmmCalendar)))
            calendar->Refresh();
    }
    FForm.UpdateCommandStates();
}

// A proposal is an ordinary reply with the tentative answer plus new times and a comment. When the
// dialog is not confirmed, nothing is sent.
void TVelMainFormMailCommands::ProposeNewMeetingTimeButtonClick()
{
    auto* dialog = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
    // A running reply is tested before the dialog opens; otherwise the user could fill in a
    // proposal that RespondToSelectedMeeting would then drop.
    if (dialog == nullptr || FMeetingResponseThread)
        return;
    Core::TDateTime start;
    Core::TDateTime end;
    std::string comment;
    if (dialog->Execute(start, end, comment))
        RespondToSelectedMeeting(Domain::mrkTentative, start, end, comment);
}

// Nearly all handlers set here capture this, so the object has to live as long as the presenter
// and the frame may call them. The mail frame is used without a test and must exist by the time
// this runs.
void TVelMainFormMailCommands::Bind(TMainCommandPresenter& ACommands)
{
    ACommands.Bind("AcceptMeetingButtonClick", [this] { AcceptMeetingButtonClick(); });
    ACommands.Bind("TentativeMeetingButtonClick", [this] { TentativeMeetingButtonClick(); });
    ACommands.Bind("DeclineMeetingButtonClick", [this] { DeclineMeetingButtonClick(); });
    // Without the proposal dialog the command stays unbound, as there would be nothing to ask the
    // times with.
    if (SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog") != nullptr)
        ACommands.Bind("ProposeNewMeetingTimeButtonClick", [this] { ProposeNewMeetingTimeButtonClick(); });
    ACommands.Bind("DeleteButtonClick", [this] { DeleteButtonClick(); });
    ACommands.Bind("IgnoreButtonClick", [this] { IgnoreButtonClick(); });
    ACommands.Bind("CleanUpButtonClick", [this] { CleanUpButtonClick(); });
    ACommands.Bind("JunkButtonClick", [this] { JunkButtonClick(); });
    ACommands.Bind("ArchiveButtonClick", [this] { ArchiveButtonClick(); });
    ACommands.Bind("MarkReadButtonClick", [this] { MarkReadButtonClick(); });
    ACommands.Bind("FlagButtonClick", [this] { FlagButtonClick(); });
    ACommands.Bind("MoveInboxButtonClick", [this] { MoveInboxButtonClick(); });
    ACommands.Bind("MoveArchiveButtonClick", [this] { MoveArchiveButtonClick(); });
    ACommands.Bind("MoveJunkButtonClick", [this] { MoveJunkButtonClick(); });
    ACommands.Bind("MoveDeletedButtonClick", [this] { MoveDeletedButtonClick(); });
    ACommands.Bind("FilterAllButtonClick", [this] { FilterAllButtonClick(); });
    ACommands.Bind("FilterUnreadButtonClick", [this] { FilterUnreadButtonClick(); });

    TVelmoraFrame* frame = FForm.MailFrame();
    frame->OnDeleteRequest = [this] { DeleteButtonClick(); };
    frame->OnMessagesMoveRequest = [this](const std::vector<Domain::TMailMessage>& AMessages, const Domain::TMailFolder& AFolder) {
        MailMessagesMoveRequested(AMessages, AFolder);
    };
    frame->OnMessageCommand = [this](TVelmoraMessageCommand ACommand) { MailMessageCommand(ACommand); };
    frame->MessageCommandAvailable = [](TVelmoraMessageCommand ACommand) { return MessageCommandAvailable(ACommand); };
    // A read mark or flag the frame stored goes to the server with the preferred folders.
    frame->OnMailOperationQueued = [this] { RequestPreferredFolderSync(); };
}

void TVelMainFormMailCommands::Status(const std::string& AText) { FForm.SetStatusText(QString::fromStdString(AText)); }

// Without FSendReceiveRuns the request is skipped, and what the command has already stored stays
// as it is.
void TVelMainFormMailCommands::RequestPreferredFolderSync()
{
    if (FForm.FSendReceiveRuns)
        FForm.FSendReceiveRuns->RequestPreferredFolderSync(false);
}

// Deletes the selected messages, or lets the PIM commands delete their item when another module is
// active. One request is built for each source folder, then the messages leave the view, then the
// requests are queued. The checks on accounts and folders come before the view is touched, so a
// refusal there leaves the list unchanged.
void TVelMainFormMailCommands::DeleteButtonClick()
{
    if (FForm.FShuttingDown)
        return;
    if (FForm.FActiveModule != vmmMail) {
        if (FForm.FPimCommands)
            FForm.FPimCommands->DeleteSelectedItem();
        return;
    }
    TVelmoraFrame* frame = FForm.MailFrame();
    const std::vector<Domain::TMailMessage> messages = frame->GetSelectedMessageSummaries();
    if (messages.empty())
        return;
    if (!FForm.FMailMutationWorker)
        return;
    // Each message is compared with the first one. The deleted items folder found below serves all
    // requests, which is right just as long as they belong to one account.
    for (const Domain::TMailMessage& message : messages)
        if (message.AccountId != messages.front().AccountId) {
            Status(LocalizedText(
                "mailDelete.differentMailboxes", "Nachrichten verschiedener Postfächer können nicht gemeinsam gelöscht werden."));
            return;
        }
    // Each message goes from the folder it is in, which a search over several folders or
    // the unified inbox does not show: one in the deleted items goes for good, as it does
    // there, every other one to the deleted items.
    std::vector<TMailMutationRequest> requests;
    Domain::TMailFolder trash;
    // With three messages from the inbox and two from the deleted items the loop makes two
    // requests: one with three ids and the deleted items as its target, and one with two ids that
    // deletes for good and has no target.
    for (const Domain::TMailMessage& message : messages) {
        auto request = std::find_if(requests.begin(), requests.end(),
            [&](const TMailMutationRequest& ARequest) { return ARequest.SourceFolderId == message.FolderId; });
        if (request == requests.end()) {
            Domain::TMailFolder folder;
            // A folder the frame cannot find ends the command here, before anything has been
            // removed from view or queued.
            if (!frame->TryGetFolderById(message.FolderId, folder))
                return;
            TMailMutationRequest added;
            added.Action = mmaDelete;
            added.AccountId = message.AccountId;
            added.SourceFolderId = folder.Id;
            added.DeletePermanently = folder.Kind == Domain::mfkDeleted;
            if (!added.DeletePermanently) {
                // Looked up at the first message that needs it and kept for the others by the id
                // test. A selection that lies wholly in the deleted items does without the lookup.
                if (!Core::IsEntityId(trash.Id) && !frame->TryGetFolderByKind(message.AccountId, Domain::mfkDeleted, trash)) {
                    Status(LocalizedText("mail.status.deletedItemsMissing", "Der Ordner „Gelöschte Elemente“ wurde nicht gefunden."));
                    return;
                }
                added.TargetFolderId = trash.Id;
            }
            requests.push_back(std::move(added));
            // push_back can move the vector's storage and so invalidate iterators, which is why
            // the request is located again before an id is added to it.
            request = requests.end() - 1;
        }
        request->MessageIds.push_back(message.Id);
    }
    std::vector<Core::TEntityId> ids;
    // Stays true if every request deletes for good. A mixed selection is therefore reported as
    // moved to the trash.
    bool permanent = true;
    for (const TMailMutationRequest& request : requests) {
        ids.insert(ids.end(), request.MessageIds.begin(), request.MessageIds.end());
        permanent = permanent && request.DeletePermanently;
    }
    // Zero means that none of the messages was taken out of the view, and then nothing is queued
    // either.
    if (frame->RemoveMessagesFromView(ids) == 0)
        return;
    FForm.UpdateCommandStates();
    const int32_t count = static_cast<int32_t>(ids.size());
    for (const TMailMutationRequest& request : requests)
        if (!FForm.FMailMutationWorker->Enqueue(request)) {
            // The rows have already left the view, so the list is loaded again to match the store.
            frame->ScheduleMessageListReload();
            Status(LocalizedFormat(
                "mailDelete.queueFailed", "%d Nachricht(en) konnten nicht zum Löschen vorgemerkt werden.", { count }));
            return;
        }
    if (count == 1)
        Status(permanent ? LocalizedText("mail.status.deletingPermanently", "Nachricht wird endgültig gelöscht …")
                         : LocalizedText("mail.status.movingToTrash", "Nachricht wird in den Papierkorb verschoben …"));
    else
        Status(Core::FormatTemplate(
            permanent ? "%d Nachrichten werden endgültig gelöscht …" : "%d Nachrichten werden in den Papierkorb verschoben …",
            { count }));
    FForm.UpdateCommandStates();
}

// Checks all messages first, then takes them out of the view and queues a single request for the
// worker. Both the target folder and its account need valid ids, or the call returns without a
// word.
void TVelMainFormMailCommands::MailMessagesMoveRequested(
    const std::vector<Domain::TMailMessage>& AMessages, const Domain::TMailFolder& AFolder)
{
    if (FForm.FShuttingDown || !FForm.FMailMutationWorker || AMessages.empty() || !Core::IsEntityId(AFolder.Id)
        || !Core::IsEntityId(AFolder.AccountId))
        return;
    TMailMutationRequest request;
    request.Action = mmaMove;
    request.AccountId = AFolder.AccountId;
    request.TargetFolderId = AFolder.Id;
    request.SourceFolderId = AMessages.front().FolderId;
    for (const Domain::TMailMessage& message : AMessages) {
        // One message without valid ids or from another account refuses the whole move. As this
        // happens before the view changes, no part of the selection is moved on its own.
        if (!Core::IsEntityId(message.Id) || !Core::IsEntityId(message.FolderId) || message.AccountId != AFolder.AccountId) {
            Status(LocalizedText("mailMove.sameMailboxOnly", "Nachrichten können nur innerhalb desselben Postfachs verschoben werden."));
            return;
        }
        // Dropped onto its own folder: nothing to do.
        if (message.FolderId == AFolder.Id)
            return;
        request.MessageIds.push_back(message.Id);
    }
    // Tells the worker that the folder has no server id yet, so its mailbox has to exist there
    // before messages can be moved into it.
    request.EnsureTargetOnServer = NeedsRemoteTarget(AFolder);
    request.TargetFolderName = ShownFolderName(AFolder);
    TVelmoraFrame* frame = FForm.MailFrame();
    // The rows go before the request is queued, so the user sees the move at once. If the worker
    // refuses it, the reload below brings the list back in line with the store.
    frame->RemoveMessagesFromView(request.MessageIds);
    FForm.UpdateCommandStates();
    if (!FForm.FMailMutationWorker->Enqueue(request)) {
        frame->ScheduleMessageListReload();
        Status(LocalizedText("mailMove.queueFailed", "Die Nachrichten konnten nicht zum Verschieben vorgemerkt werden."));
        return;
    }
    const int32_t count = static_cast<int32_t>(request.MessageIds.size());
    if (count == 1)
        Status(LocalizedFormat("mailMove.queuedOne", "Nachricht wird nach „%s“ verschoben …", { ShownFolderName(AFolder) }));
    else
        Status(LocalizedFormat(
            "mailMove.queuedMany", "%d Nachrichten werden nach „%s“ verschoben …", { count, ShownFolderName(AFolder) }));
}

// Moves the selected message to the first folder of the given kind in its own account. Normally
// the store is changed here and now; a folder the server still has to make goes through
// MailMessagesMoveRequested instead. True means that the move was made or handed on, false that
// there was no selection, no such folder, or that the message is already in it.
bool TVelMainFormMailCommands::MoveSelectedMessageToFolderKind(Domain::TMailFolderKind AKind)
{
    Domain::TMailMessage message;
    TVelmoraFrame* frame = FForm.MailFrame();
    if (!FForm.FContext || !frame->TryGetSelectedMessageSummary(message))
        return false;
    Application::IMailRepository& mails = *FForm.FContext->FMailRepository;
    for (const Domain::TMailFolder& folder : mails.GetFolders(message.AccountId))
        if (folder.Kind == AKind) {
            // Already there: the store has nothing to move and the server nothing to learn.
            if (folder.Id == message.FolderId)
                return false;
            // A folder whose mailbox the server still has to make: the move waits for it on
            // the mutation worker, and the window goes on.
            if (NeedsRemoteTarget(folder)) {
                MailMessagesMoveRequested({ message }, folder);
                return true;
            }
            // The store comes first, since the reload and the counts are there to show its new
            // state, and the synchronisation is asked for when the move is already stored.
            mails.MoveMessage(message.Id, folder.Id);
            frame->ScheduleMessageListReload();
            frame->RefreshFolderCounts();
            RequestPreferredFolderSync();
            return true;
        }
    return false;
}

// True with a synchronizer present, the window not working offline and no server id on the folder,
// where an id of blanks counts as none. Offline the answer is false, so
// MoveSelectedMessageToFolderKind moves the message in the store without waiting for a server.
bool TVelMainFormMailCommands::NeedsRemoteTarget(const Domain::TMailFolder& AFolder) const
{
    return FForm.FContext && FForm.FContext->FMailSynchronizer && !FForm.FWorkOffline && Core::Trim(AFolder.ServerId).empty();
}

void TVelMainFormMailCommands::JunkButtonClick()
{
    // The status is written just for a move that was made or handed on; a message already in the
    // junk folder leaves the status line as it was.
    if (MoveSelectedMessageToFolderKind(Domain::mfkJunk))
        Status(LocalizedText("mail.status.movedToJunk", "Nachricht wurde nach Junk-E-Mail verschoben."));
}

// The result is not used: an archive folder that is missing or already holds the message changes
// nothing.
void TVelMainFormMailCommands::ArchiveButtonClick() { MoveSelectedMessageToFolderKind(Domain::mfkArchive); }

void TVelMainFormMailCommands::IgnoreButtonClick()
{
    Domain::TMailMessage message;
    TVelmoraFrame* frame = FForm.MailFrame();
    if (!FForm.FContext || !frame->TryGetSelectedMessage(message))
        return;
    // A message without a conversation, or an account without Deleted Items, is refused
    // by the service; its reason is the status instead of an error escaping the click.
    try {
        FForm.FContext->FConversationService->IgnoreConversation(message);
    } catch (const std::exception& error) {
        Status(error.what());
        return;
    }
    // Reached just when the service did not throw, so the list, the counts and the synchronisation
    // follow a change that was really made.
    frame->ScheduleMessageListReload();
    frame->RefreshFolderCounts();
    RequestPreferredFolderSync();
    Status(LocalizedText("conversation.ignore.enabled",
        "Die Unterhaltung wird dauerhaft ignoriert; neue Antworten werden automatisch in „Gelöscht“ verschoben."));
}

void TVelMainFormMailCommands::CleanUpButtonClick()
{
    Domain::TMailMessage message;
    TVelmoraFrame* frame = FForm.MailFrame();
    if (!FForm.FContext)
        return;
    // Tested before the service is called, so a message without a conversation gets a localized
    // explanation instead of an exception text. A missing selection gets the same one.
    if (!frame->TryGetSelectedMessage(message) || !Core::IsEntityId(message.ConversationId)) {
        Status(LocalizedText("mail.status.noConversation", "Die ausgewählte Nachricht gehört zu keiner Unterhaltung."));
        return;
    }
    Application::TConversationCleanupResult result;
    try {
        result = FForm.FContext->FConversationService->CleanupConversation(message);
    } catch (const std::exception& error) {
        Status(error.what());
        return;
    }
    frame->ScheduleMessageListReload();
    frame->RefreshFolderCounts();
    // If nothing was removed there is nothing to bring to the server, and no run is asked for. The
    // status still appears: 3 moved and 1 kept reads "Unterhaltung aufgeräumt: 3 redundante
    // Elemente verschoben, 1 geschützt."
    if (result.RemovedCount > 0)
        RequestPreferredFolderSync();
    Status(LocalizedFormat("conversation.cleanup.result", "Unterhaltung aufgeräumt: %d redundante Elemente verschoben, %d geschützt.",
        { result.RemovedCount, result.PreservedCount }));
}

void TVelMainFormMailCommands::MarkReadButtonClick()
{
    TVelmoraFrame* frame = FForm.MailFrame();
    Domain::TMailMessage message;
    if (!frame->TryGetSelectedMessageSummary(message))
        return;
    // The frame marks an unread message read at once and stores a read one as unread; both
    // raise the frame's operation event, which synchronises the preferred folders.
    frame->MarkReadContextItemClick();
    // message was filled before the click, so IsRead is the earlier state. True means that the
    // message has just been stored as unread, and the list has to be reloaded to show it; an
    // unread one was already marked in the view.
    if (message.IsRead)
        frame->ScheduleMessageListReload();
}

void TVelMainFormMailCommands::FlagButtonClick()
{
    TVelmoraFrame* frame = FForm.MailFrame();
    const int32_t index = frame->MessageList()->Model().SelectedIndex();
    // A negative index means that no row is selected, and it must not be passed on as a row.
    if (index < 0)
        return;
    frame->MessageListFlagClick(index);
    frame->ScheduleMessageListReload();
}

// The frame does the filtering; what is added here is the status text that tells the user which
// view is on.
void TVelMainFormMailCommands::FilterAllButtonClick()
{
    FForm.MailFrame()->AllFilterButtonClick();
    Status(LocalizedText("mail.status.showAll", "Alle E-Mails werden angezeigt."));
}

void TVelMainFormMailCommands::FilterUnreadButtonClick()
{
    FForm.MailFrame()->UnreadFilterButtonClick();
    Status(LocalizedText("mail.status.showUnread", "Nur ungelesene E-Mails werden angezeigt."));
}

// Has to name the same commands as the switch in MailMessageCommand. A command allowed here
// without a case there would be offered and then do nothing.
bool TVelMainFormMailCommands::MessageCommandAvailable(TVelmoraMessageCommand ACommand)
{
    return ACommand == mmcmdIgnore || ACommand == mmcmdJunk;
}

// The frame's message commands run through the same handlers as the ribbon buttons, so both ways
// share their checks and status texts. Commands without a case are ignored.
void TVelMainFormMailCommands::MailMessageCommand(TVelmoraMessageCommand ACommand)
{
    switch (ACommand) {
    case mmcmdIgnore: IgnoreButtonClick(); break;
    case mmcmdJunk: JunkButtonClick(); break;
    default: break;
    }
}

}
