#pragma once

// The mail commands of the main window: the ribbon's mail buttons, the Delete key and the
// mail frame's delete, move, selection and message-menu events. Deleting and moving
// dragged messages go to the mail mutation worker; the other commands work on the
// window's context and carry their change to the server with a synchronisation of the
// preferred folders.
//
// Commands whose window does not exist yet (compose, message window, appointment,
// address book and meeting-proposal dialogs) are not bound, so their buttons, keys and
// menu entries stay disabled.

#include "UI/Mail/MailFrame.h"

#include "Core/DateTime.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::UI {

class TVelmoraMainForm;
class TMainCommandPresenter;
class TVelWorkerJob;

// Sends a meeting response on the response thread: the profile file, the message, the
// response, a proposed start and end (UTC; none: 0) and a comment. Raises on failure.
using TMeetingResponder = std::function<void(const std::string& ADatabaseFile, const Domain::TMailMessage& AMessage,
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStart, Core::TDateTime AProposedEnd, const std::string& AComment)>;

class TVelMainFormMailCommands {
public:
    explicit TVelMainFormMailCommands(TVelmoraMainForm& AForm);
    ~TVelMainFormMailCommands();

    // Binds the handlers in the command map and the mail frame's events.
    void Bind(TMainCommandPresenter& ACommands);

    void DeleteButtonClick();
    void IgnoreButtonClick();
    void CleanUpButtonClick();
    void JunkButtonClick();
    void ArchiveButtonClick();
    void MarkReadButtonClick();
    void FlagButtonClick();
    void MoveInboxButtonClick() { MoveSelectedMessageToFolderKind(Domain::mfkInbox); }
    void MoveArchiveButtonClick() { MoveSelectedMessageToFolderKind(Domain::mfkArchive); }
    void MoveJunkButtonClick() { MoveSelectedMessageToFolderKind(Domain::mfkJunk); }
    void MoveDeletedButtonClick() { MoveSelectedMessageToFolderKind(Domain::mfkDeleted); }
    void AcceptMeetingButtonClick() { RespondToSelectedMeeting(Domain::mrkAccept, {}, {}, {}); }
    void TentativeMeetingButtonClick() { RespondToSelectedMeeting(Domain::mrkTentative, {}, {}, {}); }
    void DeclineMeetingButtonClick() { RespondToSelectedMeeting(Domain::mrkDecline, {}, {}, {}); }
    // The proposal dialog's time and comment, sent as a tentative answer.
    void ProposeNewMeetingTimeButtonClick();
    // Sends the response for the selected message on a thread of its own; nothing while one
    // is being sent.
    void RespondToSelectedMeeting(Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStart,
        Core::TDateTime AProposedEnd, const std::string& AComment);
    bool MeetingResponseRunning() const;
    // Whether the selected message is a meeting request that can be answered.
    bool CanRespondToSelectedMeeting() const;
    // The response thread's body (tests replace it); the default opens a context of its own.
    TMeetingResponder FResponder;
    // The shutdown waits for the thread, then the window frees it.
    void ReleaseMeetingResponseThread();
    void FilterAllButtonClick();
    void FilterUnreadButtonClick();
    // Moves the selected message into the first folder of that kind of its account, on
    // the window's context; true when it was moved.
    bool MoveSelectedMessageToFolderKind(Domain::TMailFolderKind AKind);
    // Whether a message filed into AFolder needs the folder's mailbox made on the server
    // first (a standard folder the server lacks): online, with a synchronizer, and the
    // folder without a ServerId. Such a move goes through the mutation worker, which makes
    // the mailbox before it moves (TMailMutationRequest::EnsureTargetOnServer).
    bool NeedsRemoteTarget(const Domain::TMailFolder& AFolder) const;
    // The mail frame's request to move dragged messages into a folder.
    void MailMessagesMoveRequested(const std::vector<Domain::TMailMessage>& AMessages, const Domain::TMailFolder& AFolder);
    // The message menu's commands that have a handler here.
    void MailMessageCommand(TVelmoraMessageCommand ACommand);
    static bool MessageCommandAvailable(TVelmoraMessageCommand ACommand);

private:
    void Status(const std::string& AText);
    void MeetingResponseFinished(TVelWorkerJob* AThread, Domain::TMeetingResponseKind AResponse, bool AProposed,
        const std::string& AErrorText);
    void RequestPreferredFolderSync();

    TVelmoraMainForm& FForm;
    std::unique_ptr<TVelWorkerJob> FMeetingResponseThread;
    std::shared_ptr<std::string> FMeetingResponseError;
};

}
