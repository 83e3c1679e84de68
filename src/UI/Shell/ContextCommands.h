#pragma once

// The commands of the message list's context menu and of the calendar, contacts, tasks
// and notes frames' context menus, carried out for the main window without a window: the
// host reports the selections, stores the items, reaches the clipboard, the prompts, the
// status bar and the ribbon's commands. Sending a message to the notes service and
// loading its voting information leave the main thread: the host runs that job and hands
// its result back to CompleteOutlookMailAction; one such job runs at a time.

#include "Core/DateTime.h"
#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Modules/OutlookContextCommands.h"
#include "UI/Shell/ViewPreferences.h"

#include <cstdint>
#include <string>

namespace Velmora::UI {

enum TVelOutlookMailAction : uint8_t { omaSendToNotes = 0, omaVotingInformation = 1 };

struct TVelOutlookMailActionResult {
    Domain::TOneNotePageResult Page;
    Domain::TOutlookVotingInformation Voting;
    // Empty when the job succeeded.
    std::string Error;
};

// The calendar colour after "Farbe": blue, green, pink and back to blue; any colour
// outside these three becomes blue.
uint32_t NextCalendarColor(uint32_t AColor);
// The colour a calendar colour command sets; false for the other commands.
bool TryGetCalendarCommandColor(TVelOutlookContextCommand ACommand, uint32_t& AColor);
// Free, working elsewhere, tentative, busy, out of office and back to free.
Domain::TCalendarShowAs NextShowAs(Domain::TCalendarShowAs AShowAs);
// Categories holding "Blaue Kategorie" (ASCII case ignored) become empty, any others
// exactly "Blaue Kategorie".
std::string ToggledBlueCategory(const std::string& ACategories);
// Sender name " <" address ">", the subject and, after an empty line, the plain text.
std::string MessageClipboardText(const Domain::TMailMessage& AMessage);
// Name, company, first address, business phone, mobile phone and postal address, one a
// line; an empty value leaves its line empty.
std::string ContactClipboardText(const Domain::TContact& AContact);
// Name, company, first address, business phone and postal address, one a line.
std::string ContactForwardBody(const Domain::TContact& AContact);
// The business phone unless it is blank, else the mobile phone.
std::string ContactCallNumber(const Domain::TContact& AContact);
// The voting information box's text in the current language.
std::string VotingInformationText(const Domain::TOutlookVotingInformation& AVoting);

class IVelContextCommandHost {
public:
    virtual ~IVelContextCommandHost() = default;
    virtual bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) = 0;
    virtual bool TryGetSelectedCalendar(Domain::TMailCalendar& ACalendar) = 0;
    virtual bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) = 0;
    // Whether the selected appointment's calendar may be changed.
    virtual bool CanModifySelectedAppointment() = 0;
    virtual bool TryGetSelectedContact(Domain::TContact& AContact) = 0;
    virtual bool TryGetSelectedTask(Domain::TMailTask& ATask) = 0;
    virtual bool TryGetSelectedNote(Domain::TNote& ANote) = 0;
    virtual void SaveCalendar(const Domain::TMailCalendar& ACalendar) = 0;
    // The server's rename; raises with the reason.
    virtual void RenameCalendar(const Core::TEntityId& ACalendarId, const std::string& AName) = 0;
    virtual void SaveAppointment(const Domain::TAppointment& AAppointment) = 0;
    virtual void SaveContact(const Domain::TContact& AContact) = 0;
    virtual void SaveTask(const Domain::TMailTask& ATask) = 0;
    virtual void SetSelectedNoteColor(uint32_t AColor) = 0;
    virtual void Reload(TVelmoraModule AModule) = 0;
    virtual void SetClipboardText(const std::string& AText) = 0;
    // The mail frame's search box: text set, focus given.
    virtual void SearchFor(const std::string& AText) = 0;
    // Title, prompt, value in and out, whether a value is required; false when cancelled.
    virtual bool PromptText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequired) = 0;
    virtual void PromptInfo(const std::string& ATitle, const std::string& AText) = 0;
    virtual void PromptError(const std::string& ATitle, const std::string& AText) = 0;
    virtual void Status(const std::string& AText) = 0;
    // A command of the ribbon's map; whether it is bound and enabled.
    virtual bool CommandAvailable(const char* AHandler) = 0;
    virtual void RunCommand(const char* AHandler) = 0;
    // Whether the compose window can open for a new message.
    virtual bool CanOpenNewMessage() = 0;
    // The compose window with no recipient but ATo; false when it cannot open.
    virtual bool OpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody) = 0;
    // Opens a web page; raises with the reason.
    virtual void OpenLink(const std::string& AAddress) = 0;
    virtual void UpdateCommandStates() = 0;
    // Today's local date at midnight.
    virtual Core::TDateTime LocalToday() = 0;
    // Whether a job may start for a message of the account: a context, no shutdown under
    // way, and an account whose server offers the notes service and voting (Exchange,
    // Microsoft 365).
    virtual bool MailActionsPossible(const Core::TEntityId& AAccountId) = 0;
    // Starts the job on its worker; its result reaches CompleteOutlookMailAction on the
    // main thread unless the shutdown dropped it.
    virtual void StartMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage) = 0;
    virtual bool ShuttingDown() = 0;
};

class TVelContextCommands {
public:
    explicit TVelContextCommands(IVelContextCommandHost& AHost)
        : FHost(AHost)
    {
    }

    // Whether an entry of the message list's menu does something here.
    bool MessageCommandAvailable(TVelmoraMessageCommand ACommand);
    // Acts on the selected message; nothing without one.
    void MessageCommandRequested(TVelmoraMessageCommand ACommand);
    // Whether a module menu's entry of the frame of ASender does something here.
    bool ContextCommandAvailable(TVelmoraModule ASender, TVelOutlookContextCommand ACommand);
    // Acts on the selected item of the frame of ASender; the command states are
    // recomputed afterwards in every case.
    void OutlookContextCommandRequested(TVelmoraModule ASender, TVelOutlookContextCommand ACommand);

    void StartOutlookMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage);
    void CompleteOutlookMailAction(TVelOutlookMailAction AAction, const TVelOutlookMailActionResult& AResult);
    bool MailActionRunning() const { return FMailActionRunning; }

private:
    // Whether the command does something for the frame of ASender; carried out with ARun.
    bool ModuleCommand(TVelmoraModule ASender, TVelOutlookContextCommand ACommand, bool ARun);
    static bool NotOfferedHere(TVelOutlookContextCommand ACommand);
    bool CopyItem(TVelmoraModule ASender, bool ARun);
    bool ForwardItem(TVelmoraModule ASender, bool ARun);
    bool CategorizeItem(TVelmoraModule ASender, bool ARun);
    bool FollowUpItem(TVelmoraModule ASender, bool ARun);
    bool ChangeSelectedAppointment(TVelOutlookContextCommand ACommand, bool ARun);
    bool RecolorSelectedCalendar(TVelOutlookContextCommand ACommand, bool ARun);
    bool RenameSelectedCalendar(bool ARun);
    bool RenameSelectedTask(bool ARun);
    bool ReplyToSelectedTask(bool ARun);
    void Status(const char* AKey, const char* AFallback);

    IVelContextCommandHost& FHost;
    bool FMailActionRunning = false;
};

}
