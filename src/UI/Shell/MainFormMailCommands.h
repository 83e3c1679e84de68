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

#include <string>
#include <vector>

namespace Velmora::UI {

class TVelmoraMainForm;
class TMainCommandPresenter;

class TVelMainFormMailCommands {
public:
    explicit TVelMainFormMailCommands(TVelmoraMainForm& AForm)
        : FForm(AForm)
    {
    }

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
    void FilterAllButtonClick();
    void FilterUnreadButtonClick();
    // Moves the selected message into the first folder of that kind of its account, on
    // the window's context; true when it was moved.
    bool MoveSelectedMessageToFolderKind(Domain::TMailFolderKind AKind);
    // The mail frame's request to move dragged messages into a folder.
    void MailMessagesMoveRequested(const std::vector<Domain::TMailMessage>& AMessages, const Domain::TMailFolder& AFolder);
    // The message menu's commands that have a handler here.
    void MailMessageCommand(TVelmoraMessageCommand ACommand);
    static bool MessageCommandAvailable(TVelmoraMessageCommand ACommand);

private:
    void Status(const std::string& AText);
    void RequestPreferredFolderSync();

    TVelmoraMainForm& FForm;
};

}
