#pragma once

// The main window's side of the context menu commands (ContextCommands.h): the frames'
// selections, the main context's repositories and services, the clipboard, the prompts,
// the ribbon's commands, and the notes-or-voting job on a worker of lowered priority with
// a context of its own.

#include "UI/Shell/ContextCommands.h"

#include <functional>
#include <memory>
#include <string>

namespace Velmora::UI {

class TVelmoraMainForm;
class TVelWorkerJob;

// The job's body on the worker: the profile file, the action and the message; raises
// with the reason.
using TVelOutlookMailActionBody = std::function<TVelOutlookMailActionResult(
    const std::string& ADatabaseFile, TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage)>;

class TVelWindowContextHost final : public IVelContextCommandHost {
public:
    explicit TVelWindowContextHost(TVelmoraMainForm& AForm);
    ~TVelWindowContextHost() override;

    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) override;
    bool TryGetSelectedCalendar(Domain::TMailCalendar& ACalendar) override;
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) override;
    bool CanModifySelectedAppointment() override;
    bool TryGetSelectedContact(Domain::TContact& AContact) override;
    bool TryGetSelectedTask(Domain::TMailTask& ATask) override;
    bool TryGetSelectedNote(Domain::TNote& ANote) override;
    void SaveCalendar(const Domain::TMailCalendar& ACalendar) override;
    void RenameCalendar(const Core::TEntityId& ACalendarId, const std::string& AName) override;
    void SaveAppointment(const Domain::TAppointment& AAppointment) override;
    void SaveContact(const Domain::TContact& AContact) override;
    void SaveTask(const Domain::TMailTask& ATask) override;
    void SetSelectedNoteColor(uint32_t AColor) override;
    void Reload(TVelmoraModule AModule) override;
    void SetClipboardText(const std::string& AText) override;
    void SearchFor(const std::string& AText) override;
    bool PromptText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired) override;
    void PromptInfo(const std::string& ATitle, const std::string& AText) override;
    void PromptError(const std::string& ATitle, const std::string& AText) override;
    void Status(const std::string& AText) override;
    bool CommandAvailable(const char* AHandler) override;
    void RunCommand(const char* AHandler) override;
    bool CanOpenNewMessage() override;
    bool OpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody) override;
    void OpenLink(const std::string& AAddress) override;
    void UpdateCommandStates() override;
    Core::TDateTime LocalToday() override;
    bool MailActionsPossible(const Core::TEntityId& AAccountId) override;
    void StartMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage) override;
    bool ShuttingDown() override;

    // Whether the job's worker still runs.
    bool MailActionThreadRunning() const;
    // Waits for the worker and frees it; its pending completion is dropped.
    void ReleaseMailActionThread();

    // Tests replace these: the job's body, the one-line prompt, the opening of a web page.
    TVelOutlookMailActionBody FMailActionBody;
    std::function<bool(const std::string&, const std::string&, std::string&, bool)> FPromptText;
    std::function<void(const std::string&)> FOpenLink;
    TVelContextCommands* FCommands = nullptr;

private:
    TVelmoraMainForm& FForm;
    std::unique_ptr<TVelWorkerJob> FMailActionThread;
    int FMailActionsStarted = 0;

public:
    int MailActionsStarted() const { return FMailActionsStarted; }
};

}
