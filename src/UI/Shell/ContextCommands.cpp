/*
 * Decides and carries out the context-menu entries of the message list and of the calendar,
 * contacts, tasks and notes modules, reaching all data, dialogs and windows through FHost. An
 * entry with a ribbon counterpart is mapped to that command's name and left to the host; the
 * others are done here on the selected item. For the modules, one routine serves both the
 * availability query and the run, told apart by ARun, so a menu offers an entry under the same
 * conditions under which it runs. The two mail actions outlast their call: FMailActionRunning is
 * set at the start and cleared when the host reports completion.
 */
#include "UI/Shell/ContextCommands.h"

#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace Velmora::UI {

namespace {

constexpr uint32_t ContextBlue = 0xFF2B579A;
constexpr uint32_t ContextGreen = 0xFF498205;
constexpr uint32_t ContextPink = 0xFFC239B3;
constexpr uint32_t ContextNoteBlue = 0xFF4F8AD9;
// This text is stored in the items' categories and searched for there, so it is data and not a
// caption. If it were translated or changed, items marked earlier would no longer be recognised as
// blue.
constexpr const char* BlueCategory = "Blaue Kategorie";
constexpr const char* ContextLineEnd = "\r\n";

bool ContainsAsciiIgnoringCase(std::string_view AText, std::string_view APart)
{
    // std::tolower is undefined for negative values, and a byte of a UTF-8 umlaut can be negative
    // as a plain char, hence the cast to unsigned char first.
    const auto lower = [](char AChar) { return static_cast<char>(std::tolower(static_cast<unsigned char>(AChar))); };
    return std::search(AText.begin(), AText.end(), APart.begin(), APart.end(),
               [&](char ALeft, char ARight) { return lower(ALeft) == lower(ARight); })
        != AText.end();
}

// Puts the line end before each value but the first, so the text has none at its end. An empty
// value still keeps its line: a contact without a company gives name, blank line, address, and the
// fields stay at fixed positions. The pointers must not be null.
std::string ContextLines(std::initializer_list<const std::string*> AValues)
{
    std::string text;
    bool first = true;
    for (const std::string* value : AValues) {
        if (!first)
            text += ContextLineEnd;
        first = false;
        text += *value;
    }
    return text;
}

bool IsBlankText(const std::string& AText) { return Core::Trim(AText).empty(); }

}

// Steps round blue, green, pink and back to blue. A colour outside this cycle, such as the gray of
// the fixed colour entries, goes to blue, so repeated use enters the cycle from any start.
uint32_t NextCalendarColor(uint32_t AColor)
{
    if (AColor == ContextBlue)
        return ContextGreen;
    if (AColor == ContextGreen)
        return ContextPink;
    return ContextBlue;
}

bool TryGetCalendarCommandColor(TVelOutlookContextCommand ACommand, uint32_t& AColor)
{
    // Indexed by the command's distance from occCalendarColorBlue, so the order here must follow
    // the enumeration up to occCalendarColorGray. A new colour command within that range needs its
    // entry at the same place, or the later ones shift and the last reads past the end.
    static constexpr uint32_t colors[] = { ContextBlue, ContextGreen, 0xFF8E67B1, 0xFFD18032, 0xFFC43E3E, 0xFF2D8C8C,
        ContextPink, 0xFF6B7280 };
    // Any other command leaves AColor untouched; callers use the result to tell the fixed colours
    // from the remaining entries.
    if (ACommand < occCalendarColorBlue || ACommand > occCalendarColorGray)
        return false;
    AColor = colors[ACommand - occCalendarColorBlue];
    return true;
}

Domain::TCalendarShowAs NextShowAs(Domain::TCalendarShowAs AShowAs)
{
    // The cycle runs free, working elsewhere, tentative, busy, out of office. The default closes
    // it, taking out of office, and any value not listed, back to free.
    switch (AShowAs) {
    case Domain::csaFree: return Domain::csaWorkingElsewhere;
    case Domain::csaWorkingElsewhere: return Domain::csaTentative;
    case Domain::csaTentative: return Domain::csaBusy;
    case Domain::csaBusy: return Domain::csaOutOfOffice;
    default: return Domain::csaFree;
    }
}

std::string ToggledBlueCategory(const std::string& ACategories)
{
    // The result is the complete new category text, not an edit of the old one: "Rot" becomes
    // "Blaue Kategorie", while a text that contains the blue category in any ASCII case, even as
    // part of a longer name, becomes empty.
    return ContainsAsciiIgnoringCase(ACategories, BlueCategory) ? std::string() : std::string(BlueCategory);
}

std::string MessageClipboardText(const Domain::TMailMessage& AMessage)
{
    // The two line ends after the subject leave a blank line between the head and the body.
    return AMessage.FromName + " <" + AMessage.FromAddress + ">" + ContextLineEnd + AMessage.Subject + ContextLineEnd
        + ContextLineEnd + AMessage.BodyText;
}

std::string ContactClipboardText(const Domain::TContact& AContact)
{
    return ContextLines({ &AContact.DisplayName, &AContact.Company, &AContact.Email1, &AContact.PhoneBusiness,
        &AContact.PhoneMobile, &AContact.PostalAddress });
}

std::string ContactForwardBody(const Domain::TContact& AContact)
{
    // The same lines as on the clipboard except the mobile number, which is not passed on when a
    // contact is forwarded.
    return ContextLines(
        { &AContact.DisplayName, &AContact.Company, &AContact.Email1, &AContact.PhoneBusiness, &AContact.PostalAddress });
}

std::string ContactCallNumber(const Domain::TContact& AContact)
{
    // A business number of nothing but blanks counts as missing. The result can still be empty
    // when the contact has no mobile number either.
    return IsBlankText(AContact.PhoneBusiness) ? AContact.PhoneMobile : AContact.PhoneBusiness;
}

std::string VotingInformationText(const Domain::TOutlookVotingInformation& AVoting)
{
    if (!AVoting.IsAvailable)
        return LocalizedText("outlook.voting.none", "Diese Nachricht enthält keine Abstimmungsschaltflächen.");
    std::string text = LocalizedText("outlook.voting.options", "Verfügbare Antworten:");
    for (const Domain::TOutlookVotingOption& option : AVoting.Options)
        text += std::string(ContextLineEnd) + "\xE2\x80\xA2 " + option.DisplayName;
    // The response is trimmed before the test, so one of blanks only adds neither the empty line
    // nor an "Aktuelle Antwort" without a value.
    const std::string response = Core::TrimCopy(AVoting.Response);
    if (!response.empty())
        text += std::string(ContextLineEnd) + ContextLineEnd
            + LocalizedFormat("outlook.voting.response", "Aktuelle Antwort: %s", { response });
    return text;
}

// Message commands

namespace {

// The ribbon command a message menu entry runs; none for the entries done here.
const char* MessageCommandHandler(TVelmoraMessageCommand ACommand)
{
    // A null result means that the entry is handled by the switches of the two methods below; an
    // entry given a name here no longer reaches them.
    switch (ACommand) {
    case mmcmdQuickPrint: return "BackstagePrintButtonClick";
    case mmcmdCategorize: return "BlueCategoryButtonClick";
    case mmcmdQuickSteps: return "AdvancedQuickStepButtonClick";
    case mmcmdQuickActions:
    case mmcmdRules: return "RulesButtonClick";
    case mmcmdIgnore: return "IgnoreButtonClick";
    case mmcmdJunk: return "JunkButtonClick";
    default: return nullptr;
    }
}

}

bool TVelContextCommands::MessageCommandAvailable(TVelmoraMessageCommand ACommand)
{
    // The host alone decides about ribbon-backed entries, so menu and ribbon agree on what is
    // enabled.
    if (const char* handler = MessageCommandHandler(ACommand))
        return FHost.CommandAvailable(handler);
    switch (ACommand) {
    case mmcmdCopy:
    case mmcmdRelated:
    case mmcmdMove: return true;
    case mmcmdSendToOneNote:
    case mmcmdVotingInformation: {
        Domain::TMailMessage message;
        // These two work on the server, so besides a selected message its account must allow mail
        // actions. Copy, related and move are offered without looking at the selection, which is
        // checked when they are requested.
        return FHost.TryGetSelectedMessage(message) && FHost.MailActionsPossible(message.AccountId);
    }
    default: return false;
    }
}

void TVelContextCommands::MessageCommandRequested(TVelmoraMessageCommand ACommand)
{
    Domain::TMailMessage message;
    // Holds for ribbon-backed entries too: without a selected message no entry does anything.
    if (!FHost.TryGetSelectedMessage(message))
        return;
    if (const char* handler = MessageCommandHandler(ACommand)) {
        // Asked again because a request can arrive without a query before it, or after the state
        // has changed. The return below applies in either case, so a refused ribbon command ends
        // silently here.
        if (FHost.CommandAvailable(handler))
            FHost.RunCommand(handler);
        return;
    }
    switch (ACommand) {
    case mmcmdCopy:
        FHost.SetClipboardText(MessageClipboardText(message));
        Status("mailContext.copied", "Nachricht wurde in die Zwischenablage kopiert.");
        break;
    case mmcmdRelated: FHost.SearchFor(message.Subject); break;
    case mmcmdMove: Status("mailContext.moveHint", "Zielordner im Ordnerbereich auswählen oder die Nachricht dorthin ziehen."); break;
    case mmcmdSendToOneNote: StartOutlookMailAction(omaSendToNotes, message); break;
    case mmcmdVotingInformation: StartOutlookMailAction(omaVotingInformation, message); break;
    default: break;
    }
}

void TVelContextCommands::StartOutlookMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage)
{
    if (!FHost.MailActionsPossible(AMessage.AccountId))
        return;
    // One action at a time, whichever of the two kinds it is; a second request is answered with a
    // status text and is not queued.
    if (FMailActionRunning) {
        Status("outlook.mailAction.busy", "Eine Serveraktion wird bereits ausgeführt.");
        return;
    }
    if (AAction == omaVotingInformation)
        Status("outlook.voting.loading", "Abstimmungsinformationen werden geladen …");
    else
        Status("outlook.oneNote.exporting", "Nachricht wird an den Notizdienst gesendet …");
    // Set before the host is called, so that a completion arriving while StartMailAction still
    // runs clears the flag for good. Set afterwards, it would stay on and block each later action.
    FMailActionRunning = true;
    FHost.StartMailAction(AAction, AMessage);
}

void TVelContextCommands::CompleteOutlookMailAction(TVelOutlookMailAction AAction, const TVelOutlookMailActionResult& AResult)
{
    // Comes first so that no status text or dialog is shown while the program closes.
    if (FHost.ShuttingDown())
        return;
    // Cleared before the error is looked at, so a failed action does not block the next one. The
    // host has to report each started action here, failed ones included, or further requests are
    // answered as busy.
    FMailActionRunning = false;
    if (!AResult.Error.empty()) {
        FHost.Status(AResult.Error);
        FHost.PromptError(LocalizedText("common.error", "Fehler"), AResult.Error);
        return;
    }
    if (AAction == omaVotingInformation) {
        const std::string text = VotingInformationText(AResult.Voting);
        Status("outlook.voting.loaded", "Abstimmungsinformationen wurden geladen.");
        FHost.PromptInfo(LocalizedText("outlook.voting.title", "Abstimmungsinformationen"), text);
        return;
    }
    Status("outlook.oneNote.exported", "Die Nachricht wurde an den Notizdienst gesendet.");
    // Only a web, secure web or mail link is handed on; anything else stays unopened.
    const std::string address = Core::TrimCopy(AResult.Page.WebUrl);
    // The colon belongs to each scheme, so "httpx:" does not pass for "http:", while "HTTPS:" does
    // because case is ignored. An empty address matches none, and then nothing is opened.
    const auto begins = [&](std::string_view AScheme) {
        return address.size() >= AScheme.size() && Core::AsciiEqualsIgnoreCase(address.substr(0, AScheme.size()), AScheme);
    };
    if (!begins("https:") && !begins("http:") && !begins("mailto:"))
        return;
    // The page exists by now, so a failure to open it is told in the status line only and does not
    // turn the action into an error.
    try {
        FHost.OpenLink(address);
    } catch (const std::exception& AError) {
        FHost.Status(LocalizedFormat("outlook.oneNote.openFailed",
            "Die Notizseite wurde erstellt, konnte aber nicht geöffnet werden: %s", { std::string(AError.what()) }));
    }
}

// Module commands

namespace {

// The ribbon command a module menu entry runs.
const char* ModuleCommandHandler(TVelOutlookContextCommand ACommand)
{
    switch (ACommand) {
    case occDelete: return "DeleteButtonClick";
    case occNewAppointment: return "NewAppointmentButtonClick";
    case occNewMeeting: return "CalendarNewMeetingButtonClick";
    case occToday: return "CalendarTodayButtonClick";
    case occGoToDate: return "CalendarGoToDateButtonClick";
    case occCalendarOptions:
    case occViewSettings: return "ViewSettingsButtonClick";
    case occQuickPrint: return "BackstagePrintButtonClick";
    case occNewContact:
    case occCreateFromContact: return "NewContactButtonClick";
    case occMarkComplete: return "TaskCompleteButtonClick";
    default: return nullptr;
    }
}

}

bool TVelContextCommands::ContextCommandAvailable(TVelmoraModule ASender, TVelOutlookContextCommand ACommand)
{
    return ModuleCommand(ASender, ACommand, false);
}

void TVelContextCommands::OutlookContextCommandRequested(TVelmoraModule ASender, TVelOutlookContextCommand ACommand)
{
    // The message appears only for entries that are not offered at all. One that is offered but
    // finds nothing suitable selected, such as copying without a selected note, ends silently.
    if (!ModuleCommand(ASender, ACommand, true) && NotOfferedHere(ACommand))
        Status("outlookContext.notAvailable", "Diese Serverfunktion ist für das ausgewählte Element nicht verfügbar.");
    FHost.UpdateCommandStates();
}

bool TVelContextCommands::NotOfferedHere(TVelOutlookContextCommand ACommand)
{
    switch (ACommand) {
    case occOpenWindow:
    case occOverlay:
    case occMove:
    case occMoveUp:
    case occMoveDown:
    case occNewTask:
    case occNewNote: return true;
    // Values at or beyond the count of known commands are treated as not offered, so they get the
    // message as well.
    default: return static_cast<int>(ACommand) >= OutlookContextCommandCount;
    }
}

// With ARun false this changes and shows nothing and only tells whether the entry applies; with
// ARun true it also carries it out. True means that the command was handled, not that something
// changed: a rename cancelled in its prompt returns true, which keeps the "not available" message
// away. A new command must keep its checks ahead of the ARun test.
bool TVelContextCommands::ModuleCommand(TVelmoraModule ASender, TVelOutlookContextCommand ACommand, bool ARun)
{
    // Decided before ASender is looked at, so ribbon-backed entries behave alike in each module
    // and the host settles whether they fit.
    if (const char* handler = ModuleCommandHandler(ACommand)) {
        if (!FHost.CommandAvailable(handler))
            return false;
        if (ARun)
            FHost.RunCommand(handler);
        return true;
    }
    uint32_t color = 0;
    // The colour found here only identifies the command; RecolorSelectedCalendar looks it up again
    // when it runs.
    if (TryGetCalendarCommandColor(ACommand, color))
        return ASender == vmmCalendar && RecolorSelectedCalendar(ACommand, ARun);
    switch (ACommand) {
    case occNewFolder:
        if (ARun)
            Status("pim.folder.createHint", "Neue Datenordner werden im Ordnerbereich des jeweiligen Moduls angelegt.");
        return true;
    case occHideFolder:
        // The calendar frame hid the calendar before it asked.
        if (ASender != vmmCalendar)
            return false;
        if (ARun)
            Status("calendar.hidden", "Der Kalender wurde ausgeblendet.");
        return true;
    case occColor: return ASender == vmmCalendar && RecolorSelectedCalendar(ACommand, ARun);
    case occRename: return ASender == vmmCalendar && RenameSelectedCalendar(ARun);
    case occCopy: return CopyItem(ASender, ARun);
    case occForward: return ForwardItem(ASender, ARun);
    case occPrivate:
    case occShowAs: return ASender == vmmCalendar && ChangeSelectedAppointment(ACommand, ARun);
    case occCategorize: return CategorizeItem(ASender, ARun);
    case occForwardContact: {
        Domain::TContact contact;
        // The query asks the same as the run: the right module, a message window that can be
        // opened and a selected contact. The recipient stays empty for the user to fill in.
        if (ASender != vmmContacts || !FHost.CanOpenNewMessage() || !FHost.TryGetSelectedContact(contact))
            return false;
        if (ARun)
            FHost.OpenNewMessage({}, "Kontakt: " + contact.DisplayName, ContactForwardBody(contact));
        return true;
    }
    case occCallContact: {
        Domain::TContact contact;
        if (ASender != vmmContacts || !FHost.TryGetSelectedContact(contact))
            return false;
        // Shows the number in the status line; no call is placed from here.
        if (ARun)
            FHost.Status(LocalizedFormat("contactsContext.call", "Anruf: %s", { ContactCallNumber(contact) }));
        return true;
    }
    case occFollowUp: return FollowUpItem(ASender, ARun);
    case occReply:
    // Both replies do the same for a task, which yields a single recipient.
    case occReplyAll: return ASender == vmmTasks && ReplyToSelectedTask(ARun);
    case occRenameItem: return ASender == vmmTasks && RenameSelectedTask(ARun);
    // The appointment and task dialogs' preparations, the folder permissions and the
    // commands the server offers no counterpart for do nothing here.
    default: return false;
    }
}

bool TVelContextCommands::RecolorSelectedCalendar(TVelOutlookContextCommand ACommand, bool ARun)
{
    Domain::TMailCalendar calendar;
    if (!FHost.TryGetSelectedCalendar(calendar))
        return false;
    if (!ARun)
        return true;
    uint32_t color = 0;
    // The general colour entry steps on from the calendar's present colour, while the fixed ones
    // set theirs whatever it was before. For a green calendar, occColor gives pink.
    if (ACommand == occColor)
        calendar.Color = NextCalendarColor(calendar.Color);
    else if (TryGetCalendarCommandColor(ACommand, color))
        calendar.Color = color;
    FHost.SaveCalendar(calendar);
    // The reload follows the save because the frame has to read the stored colour.
    FHost.Reload(vmmCalendar);
    return true;
}

bool TVelContextCommands::RenameSelectedCalendar(bool ARun)
{
    Domain::TMailCalendar calendar;
    if (!FHost.TryGetSelectedCalendar(calendar) || calendar.IsReadOnly)
        return false;
    if (!ARun)
        return true;
    std::string name = calendar.DisplayName;
    // The prompt starts with the present name and writes the answer back into it. Cancelling, like
    // a blank name further down, leaves the calendar as it is but still counts as handled.
    if (!FHost.PromptText(LocalizedText("calendar.rename.title", "Kalender umbenennen"),
            LocalizedText("calendarRename.prompt", "Neuer Name:"), name, true))
        return true;
    name = Core::TrimCopy(name);
    if (name.empty())
        return true;
    try {
        FHost.RenameCalendar(calendar.Id, name);
    } catch (const std::exception& AError) {
        // A failed rename is shown in a dialog and skips the reload, since nothing new was stored.
        FHost.PromptError(LocalizedText("common.error", "Fehler"), AError.what());
        return true;
    }
    FHost.Reload(vmmCalendar);
    return true;
}

bool TVelContextCommands::CopyItem(TVelmoraModule ASender, bool ARun)
{
    std::string text;
    // Each branch that goes on sets key and fallback together, and all others return, so neither
    // is null when the status is shown.
    const char* key = nullptr;
    const char* fallback = nullptr;
    if (ASender == vmmContacts) {
        Domain::TContact contact;
        if (!FHost.TryGetSelectedContact(contact))
            return false;
        text = ContactClipboardText(contact);
        key = "contactsContext.copied";
        fallback = "Kontakt wurde in die Zwischenablage kopiert.";
    } else if (ASender == vmmTasks) {
        Domain::TMailTask task;
        if (!FHost.TryGetSelectedTask(task))
            return false;
        text = task.Subject + ContextLineEnd + task.Body;
        key = "tasksContext.copied";
        fallback = "Aufgabe wurde in die Zwischenablage kopiert.";
    } else if (ASender == vmmNotes) {
        Domain::TNote note;
        if (!FHost.TryGetSelectedNote(note))
            return false;
        text = note.Subject + ContextLineEnd + note.Body;
        key = "notesContext.copied";
        fallback = "Notiz wurde in die Zwischenablage kopiert.";
    } else {
        return false;
    }
    // The text is put together for a query as well, but the clipboard is left alone until the
    // command really runs.
    if (ARun) {
        FHost.SetClipboardText(text);
        Status(key, fallback);
    }
    return true;
}

bool TVelContextCommands::ForwardItem(TVelmoraModule ASender, bool ARun)
{
    // Checked before the module, so no item is read when a message could not be opened anyway.
    if (!FHost.CanOpenNewMessage())
        return false;
    std::string subject;
    std::string body;
    if (ASender == vmmNotes) {
        Domain::TNote note;
        if (!FHost.TryGetSelectedNote(note))
            return false;
        subject = note.Subject;
        body = note.Body;
    } else if (ASender == vmmTasks) {
        Domain::TMailTask task;
        if (!FHost.TryGetSelectedTask(task))
            return false;
        subject = task.Subject;
        body = task.Body;
    } else if (ASender == vmmCalendar) {
        Domain::TAppointment appointment;
        if (!FHost.TryGetSelectedAppointment(appointment))
            return false;
        subject = appointment.Subject;
        body = appointment.Body;
    } else {
        return false;
    }
    if (ARun)
        FHost.OpenNewMessage({}, "WG: " + subject, body);
    return true;
}

bool TVelContextCommands::ChangeSelectedAppointment(TVelOutlookContextCommand ACommand, bool ARun)
{
    Domain::TAppointment appointment;
    // Having an appointment selected is not enough; the host must also allow changing it, and
    // without that neither entry is offered.
    if (!FHost.TryGetSelectedAppointment(appointment) || !FHost.CanModifySelectedAppointment())
        return false;
    if (!ARun)
        return true;
    // ModuleCommand passes only occPrivate and occShowAs, so the other branch means the latter. A
    // further command sent here would step the availability.
    if (ACommand == occPrivate)
        appointment.IsPrivate = !appointment.IsPrivate;
    else
        appointment.ShowAs = NextShowAs(appointment.ShowAs);
    FHost.SaveAppointment(appointment);
    FHost.Reload(vmmCalendar);
    return true;
}

bool TVelContextCommands::CategorizeItem(TVelmoraModule ASender, bool ARun)
{
    // Each branch ends a query itself, before its item is altered, because the item lives only in
    // that branch. The reload at the end is shared and refreshes the module that asked.
    if (ASender == vmmContacts) {
        Domain::TContact contact;
        if (!FHost.TryGetSelectedContact(contact) || contact.IsReadOnly)
            return false;
        if (!ARun)
            return true;
        contact.Categories = ToggledBlueCategory(contact.Categories);
        FHost.SaveContact(contact);
    } else if (ASender == vmmTasks) {
        Domain::TMailTask task;
        if (!FHost.TryGetSelectedTask(task) || task.IsReadOnly)
            return false;
        if (!ARun)
            return true;
        task.Categories = ToggledBlueCategory(task.Categories);
        FHost.SaveTask(task);
    } else if (ASender == vmmNotes) {
        Domain::TNote note;
        if (!FHost.TryGetSelectedNote(note) || note.IsReadOnly)
            return false;
        if (!ARun)
            return true;
        // Notes are marked by colour instead of a category, and this is no toggle: a second use
        // leaves the note blue.
        FHost.SetSelectedNoteColor(ContextNoteBlue);
    } else if (ASender == vmmCalendar) {
        Domain::TAppointment appointment;
        if (!FHost.TryGetSelectedAppointment(appointment) || !FHost.CanModifySelectedAppointment())
            return false;
        if (!ARun)
            return true;
        appointment.Categories = ToggledBlueCategory(appointment.Categories);
        FHost.SaveAppointment(appointment);
    } else {
        return false;
    }
    FHost.Reload(ASender);
    return true;
}

bool TVelContextCommands::FollowUpItem(TVelmoraModule ASender, bool ARun)
{
    if (ASender == vmmTasks) {
        Domain::TMailTask task;
        if (!FHost.TryGetSelectedTask(task) || task.IsReadOnly)
            return false;
        if (!ARun)
            return true;
        // Replaces a due date set earlier, so a follow-up also pulls a later task forward to
        // today. Contacts get the day in a field of their own.
        task.DueUtc = FHost.LocalToday();
        FHost.SaveTask(task);
    } else if (ASender == vmmContacts) {
        Domain::TContact contact;
        if (!FHost.TryGetSelectedContact(contact) || contact.IsReadOnly)
            return false;
        if (!ARun)
            return true;
        contact.FollowUpUtc = FHost.LocalToday();
        FHost.SaveContact(contact);
    } else {
        return false;
    }
    FHost.Reload(ASender);
    return true;
}

bool TVelContextCommands::ReplyToSelectedTask(bool ARun)
{
    Domain::TMailTask task;
    if (!FHost.CanOpenNewMessage() || !FHost.TryGetSelectedTask(task))
        return false;
    if (ARun)
        FHost.OpenNewMessage(IsBlankText(task.Delegator) ? task.Assignee : task.Delegator, "AW: " + task.Subject, task.Body);
    return true;
}

bool TVelContextCommands::RenameSelectedTask(bool ARun)
{
    Domain::TMailTask task;
    if (!FHost.TryGetSelectedTask(task) || task.IsReadOnly)
        return false;
    if (!ARun)
        return true;
    std::string subject = task.Subject;
    // The prompt edits a copy, so cancelling or entering only blanks leaves the stored subject
    // alone. The whole task is saved afterwards, not just its subject.
    if (!FHost.PromptText(LocalizedText("tasks.rename.title", "Aufgabe umbenennen"),
            LocalizedText("tasksRename.prompt", "Neuer Betreff:"), subject, false))
        return true;
    subject = Core::TrimCopy(subject);
    if (subject.empty())
        return true;
    task.Subject = subject;
    FHost.SaveTask(task);
    FHost.Reload(vmmTasks);
    return true;
}

// For fixed texts only; messages that carry a value are built with LocalizedFormat and given to
// the host directly.
void TVelContextCommands::Status(const char* AKey, const char* AFallback) { FHost.Status(LocalizedText(AKey, AFallback)); }

}
