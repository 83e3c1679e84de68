// The message and module context commands without a window: a recording host answers the
// selections and logs what each command asked of it (status texts, stores, the clipboard,
// prompts, the ribbon's commands, new messages), so one table holds every module command.

#include "UI/Shell/ContextCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// Writes a colour as eight upper-case hex digits padded with zeros, so logged colours have a fixed
// width: 0 becomes "00000000" and 0xFF2B579A becomes "FF2B579A".
std::string ContextHex(uint32_t AValue)
{
    // Eight digits and the terminator need nine bytes, and the size passed to snprintf keeps the
    // write inside the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%08X", AValue);
    return text;
}

// Answers selection queries from public fields that a test may change before it raises a command,
// and turns the effects into text entries in call order. Saves are logged but not written back
// into the fields, so a later command on the same host still starts from the original selection.
class TRecordingContextHost final : public IVelContextCommandHost {
public:
    // Fills one item of each kind with distinct texts, so a wrong field or a wrong item shows up
    // in the expected log strings.
    TRecordingContextHost()
    {
        Message.Id = "m1";
        Message.AccountId = "exchange-account";
        Message.FromName = "Kim Berg";
        Message.FromAddress = "kim@example.test";
        Message.Subject = "Quartalszahlen";
        Message.BodyText = "Die Zahlen.";
        Calendar.Id = "c1";
        Calendar.DisplayName = "Team";
        // The last colour of the cycle, so stepping to the next one has to wrap round to FF2B579A.
        Calendar.Color = 0xFFC239B3;
        Appointment.Subject = "Planung";
        Appointment.Body = "Agenda";
        // Logged as showAs=4. It is the last state of the cycle, so the show-as command saves
        // showAs=0.
        Appointment.ShowAs = Domain::csaOutOfOffice;
        // Already contains the blue category, so toggling it saves an empty text. The task below
        // has no categories and covers the opposite direction.
        Appointment.Categories = "Rot;Blaue Kategorie";
        Contact.DisplayName = "Kim Berg";
        Contact.Email1 = "kim@example.test";
        // Both numbers are set to show the order of preference: the call command uses this one and
        // turns to the mobile number only when this one is blank.
        Contact.PhoneBusiness = "+49 30 1";
        Contact.PhoneMobile = "+49 170 2";
        Contact.PostalAddress = "Hauptstr. 1";
        Contact.Categories = "Rot;Blaue Kategorie";
        Task.Subject = "Angebot";
        Task.Body = "Text";
        // No delegator is set by default, so a reply to the task goes to this address. A case that
        // fills in Delegator gets the reply sent there instead.
        Task.Assignee = "lea@example.test";
        Note.Subject = "Notiz";
        Note.Body = "Notiztext";
    }

    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) override { return Pick(HasMessage, Message, AMessage); }
    bool TryGetSelectedCalendar(Domain::TMailCalendar& ACalendar) override { return Pick(HasCalendar, Calendar, ACalendar); }
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) override
    {
        return Pick(HasAppointment, Appointment, AAppointment);
    }
    // The appointment's write permission is a separate question to the host, while contacts, tasks
    // and calendars carry their own IsReadOnly flag.
    bool CanModifySelectedAppointment() override { return AppointmentWritable; }
    bool TryGetSelectedContact(Domain::TContact& AContact) override { return Pick(HasContact, Contact, AContact); }
    bool TryGetSelectedTask(Domain::TMailTask& ATask) override { return Pick(HasTask, Task, ATask); }
    bool TryGetSelectedNote(Domain::TNote& ANote) override { return Pick(HasNote, Note, ANote); }
    void SaveCalendar(const Domain::TMailCalendar& ACalendar) override { Log("calendar " + ContextHex(ACalendar.Color)); }
    void RenameCalendar(const Core::TEntityId& ACalendarId, const std::string& AName) override
    {
        // Throws before the log entry is made, so a refused rename leaves no "rename" entry, and
        // the error box that follows proves the exception was caught.
        if (!RenameError.empty())
            throw std::runtime_error(RenameError);
        Log("rename " + ACalendarId + " " + AName);
    }
    void SaveAppointment(const Domain::TAppointment& AAppointment) override
    {
        // The enumeration and the flag are logged as numbers, so out of office with the private
        // mark set reads "showAs=4 private=1".
        Log("appointment showAs=" + std::to_string(AAppointment.ShowAs) + " private=" + std::to_string(AAppointment.IsPrivate)
            + " categories=" + AAppointment.Categories);
    }
    void SaveContact(const Domain::TContact& AContact) override
    {
        // The follow-up time is logged in milliseconds since the epoch. A contact without one
        // appears as followUp=0 in the expected texts.
        Log("contact categories=" + AContact.Categories + " followUp=" + std::to_string(AContact.FollowUpUtc.MillisecondsSinceEpoch()));
    }
    void SaveTask(const Domain::TMailTask& ATask) override
    {
        Log("task subject=" + ATask.Subject + " categories=" + ATask.Categories + " due=" + std::to_string(ATask.DueUtc.MillisecondsSinceEpoch()));
    }
    void SetSelectedNoteColor(uint32_t AColor) override { Log("note " + ContextHex(AColor)); }
    // The module is logged by its number: in the tables the calendar is 1, contacts 2, tasks 3 and
    // notes 4.
    void Reload(TVelmoraModule AModule) override { Log("reload " + std::to_string(AModule)); }
    void SetClipboardText(const std::string& AText) override { Log("clipboard " + AText); }
    void SearchFor(const std::string& AText) override { Log("search " + AText); }
    // Logs the title, whether an answer is required and the initial value in brackets before it
    // decides the outcome, so a cancelled prompt still leaves a trace. On cancel AValue keeps what
    // the caller passed in.
    bool PromptText(const std::string& ATitle, const std::string&, std::string& AValue, bool ARequired) override
    {
        Log("ask " + ATitle + (ARequired ? " (required)" : "") + " [" + AValue + "]");
        if (!PromptAnswered)
            return false;
        AValue = PromptAnswer;
        return true;
    }
    void PromptInfo(const std::string& ATitle, const std::string& AText) override { Log("info " + ATitle + ": " + AText); }
    void PromptError(const std::string& ATitle, const std::string& AText) override { Log("error " + ATitle + ": " + AText); }
    void Status(const std::string& AText) override { Log("status " + AText); }
    // A ribbon command counts as available when its handler name is in the set, and the match is
    // exact and case-sensitive.
    bool CommandAvailable(const char* AHandler) override { return Handlers.count(AHandler) != 0; }
    void RunCommand(const char* AHandler) override { Log(std::string("run ") + AHandler); }
    bool CanOpenNewMessage() override { return ComposeAvailable; }
    // Reports success each time. The case without a compose window is played through
    // CanOpenNewMessage, which a test can switch off.
    bool OpenNewMessage(const std::string& ATo, const std::string& ASubject, const std::string& ABody) override
    {
        Log("message to=" + ATo + "|" + ASubject + "|" + ABody);
        return true;
    }
    void OpenLink(const std::string& AAddress) override
    {
        // As with the rename, the exception comes before the entry, so a failed opening never
        // appears as "open".
        if (!OpenLinkError.empty())
            throw std::runtime_error(OpenLinkError);
        Log("open " + AAddress);
    }
    // Counted apart from the log, so the expected texts stay free of it and a test can check for
    // exactly one refresh per command.
    void UpdateCommandStates() override { ++StateUpdates; }
    // A fixed day instead of the clock, so the due and follow-up times in the expected logs do not
    // depend on when the tests run.
    Core::TDateTime LocalToday() override { return Core::TDateTime::Encode(2026, 12, 18); }
    // Only the one account name passes, and none does during a shutdown. Changing the message's
    // AccountId is therefore enough to withdraw the server actions.
    bool MailActionsPossible(const Core::TEntityId& AAccountId) override { return !ShuttingDownNow && AAccountId == "exchange-account"; }
    // Only records the start. The job stays open until a test calls CompleteOutlookMailAction
    // itself, which lets it raise further commands while the job is running.
    void StartMailAction(TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage) override
    {
        Log("start " + std::to_string(AAction) + " " + AMessage.Id);
        ++Started;
    }
    bool ShuttingDown() override { return ShuttingDownNow; }

    // Joins the entries with " | " and empties the list, so each call returns just what happened
    // since the one before. An empty text means that nothing was logged.
    std::string TakeLog()
    {
        std::string text;
        for (const std::string& entry : Entries)
            text += (text.empty() ? "" : " | ") + entry;
        // Without this the entries of one case would turn up again in the log of the next.
        Entries.clear();
        return text;
    }

    Domain::TMailMessage Message;
    Domain::TMailCalendar Calendar;
    Domain::TAppointment Appointment;
    Domain::TContact Contact;
    Domain::TMailTask Task;
    Domain::TNote Note;
    // Clearing a flag simulates a missing selection, while the item itself stays filled in.
    bool HasMessage = true, HasCalendar = true, HasAppointment = true, HasContact = true, HasTask = true, HasNote = true;
    bool AppointmentWritable = true;
    bool ComposeAvailable = true;
    // Prompts count as cancelled unless a test sets this, which is why the rename rows of the full
    // table end with the "ask" entry.
    bool PromptAnswered = false;
    std::string PromptAnswer;
    // A non-empty text makes RenameCalendar throw it. OpenLinkError does the same for OpenLink.
    std::string RenameError;
    std::string OpenLinkError;
    bool ShuttingDownNow = false;
    // The handlers the ribbon offers. A case that clears the set shows that a command relying on
    // one of them then does nothing.
    std::set<std::string> Handlers = { "DeleteButtonClick", "CalendarTodayButtonClick", "CalendarGoToDateButtonClick",
        "ViewSettingsButtonClick", "TaskCompleteButtonClick", "NewContactButtonClick", "IgnoreButtonClick", "JunkButtonClick" };
    int StateUpdates = 0;
    int Started = 0;

private:
    // Shared by the selection getters: copies the value out only when there is a selection, and
    // otherwise leaves the caller's object untouched.
    template <typename T> static bool Pick(bool AHas, const T& AValue, T& AOut)
    {
        if (AHas)
            AOut = AValue;
        return AHas;
    }
    void Log(const std::string& AEntry) { Entries.push_back(AEntry); }
    std::vector<std::string> Entries;
};

// The reply of commands that have no function for the item. The tables compare it with std::string
// values, so the text is compared and not the pointer.
constexpr const char* NotAvailable = "status Diese Serverfunktion ist für das ausgewählte Element nicht verfügbar.";

}

// Checks the pure rules by themselves, without a host, so a failure here points at the rule and
// not at the command that uses it.
TEST(ContextCommandRules, ColoursShowAsAndTheBlueCategory)
{
    // The first three pairs form a closed cycle. The last two start from colours outside it, 0
    // among them, and must land on its first colour.
    const std::pair<uint32_t, uint32_t> colors[] = { { 0xFF2B579A, 0xFF498205 }, { 0xFF498205, 0xFFC239B3 },
        { 0xFFC239B3, 0xFF2B579A }, { 0xFF3399FF, 0xFF2B579A }, { 0, 0xFF2B579A } };
    for (const auto& [from, to] : colors)
        EXPECT_EQ(ContextHex(NextCalendarColor(from)), ContextHex(to)) << ContextHex(from);

    // Five steps that lead back to the start: free, working elsewhere, tentative, busy, out of
    // office and free again.
    const std::pair<Domain::TCalendarShowAs, Domain::TCalendarShowAs> steps[] = { { Domain::csaFree, Domain::csaWorkingElsewhere },
        { Domain::csaWorkingElsewhere, Domain::csaTentative }, { Domain::csaTentative, Domain::csaBusy },
        { Domain::csaBusy, Domain::csaOutOfOffice }, { Domain::csaOutOfOffice, Domain::csaFree } };
    for (const auto& [from, to] : steps)
        EXPECT_EQ(NextShowAs(from), to) << from;

    // The toggle works on the whole text and not on one entry: "Rot;Blaue Kategorie" becomes
    // empty, and "Rot" is replaced by "Blaue Kategorie". Upper and lower case make no difference
    // when the category is looked for.
    const std::pair<const char*, const char*> categories[] = { { "Rot;Blaue Kategorie", "" }, { "", "Blaue Kategorie" },
        { "Rot", "Blaue Kategorie" }, { "BLAUE kategorie", "" }, { "Blaue Kategorie", "" } };
    for (const auto& [from, to] : categories)
        EXPECT_EQ(ToggledBlueCategory(from), to) << from;

    Domain::TContact contact;
    // A number made only of spaces counts as missing, so the mobile number is expected until a
    // real business number is set.
    contact.PhoneBusiness = "  ";
    contact.PhoneMobile = "+49 170 2";
    EXPECT_EQ(ContactCallNumber(contact), "+49 170 2");
    contact.PhoneBusiness = "+49 30 1";
    EXPECT_EQ(ContactCallNumber(contact), "+49 30 1");
}

TEST(ContextCommandRules, VotingTextListsTheOptionsAndTheResponse)
{
    // A default object has IsAvailable unset and must give the sentence about missing buttons, not
    // an empty list.
    Domain::TOutlookVotingInformation voting;
    EXPECT_EQ(VotingInformationText(voting), "Diese Nachricht enthält keine Abstimmungsschaltflächen.");
    voting.IsAvailable = true;
    voting.Options = { { "Ja", "" }, { "Nein", "" } };
    EXPECT_EQ(VotingInformationText(voting), "Verfügbare Antworten:\r\n• Ja\r\n• Nein");
    // The spaces round the response must be trimmed, and the response is set off from the options
    // by an empty line.
    voting.Response = "  Ja ";
    EXPECT_EQ(VotingInformationText(voting), "Verfügbare Antworten:\r\n• Ja\r\n• Nein\r\n\r\nAktuelle Antwort: Ja");
    // A response of spaces only counts as none, so its line is dropped. With the options gone too,
    // the heading stands alone without a trailing line break.
    voting.Response = "   ";
    voting.Options.clear();
    EXPECT_EQ(VotingInformationText(voting), "Verfügbare Antworten:");
}

// Every value of the enumeration, raised by the frame that offers it, on a full selection.
TEST(ContextCommands, EveryModuleCommandOnASelection)
{
    // Encodes the same day as the host's LocalToday, so the expected due time of the follow-up row
    // follows from the date and is not a number written by hand.
    const std::string today = std::to_string(Core::TDateTime::Encode(2026, 12, 18).MillisecondsSinceEpoch());
    struct TCase {
        TVelOutlookContextCommand Command;
        TVelmoraModule Sender;
        std::string Log;
    };
    // Row i must hold the enumeration value i. An empty Log means the command leaves no entry from
    // that frame, while NotAvailable means it answers with the refusal text. Both count as not
    // offered.
    const std::vector<TCase> cases = {
        { occOpenWindow, vmmCalendar, NotAvailable },
        { occNewFolder, vmmContacts, "status Neue Datenordner werden im Ordnerbereich des jeweiligen Moduls angelegt." },
        { occHideFolder, vmmCalendar, "status Der Kalender wurde ausgeblendet." },
        { occOverlay, vmmCalendar, NotAvailable },
        { occColor, vmmCalendar, "calendar FF2B579A | reload 1" },
        { occRename, vmmCalendar, "ask Kalender umbenennen (required) [Team]" },
        { occCopy, vmmContacts,
            "clipboard Kim Berg\r\n\r\nkim@example.test\r\n+49 30 1\r\n+49 170 2\r\nHauptstr. 1 | status Kontakt wurde in die "
            "Zwischenablage kopiert." },
        { occMove, vmmContacts, NotAvailable },
        { occDelete, vmmContacts, "run DeleteButtonClick" },
        { occMoveUp, vmmTasks, NotAvailable },
        { occMoveDown, vmmNotes, NotAvailable },
        { occShare, vmmCalendar, "" },
        { occProperties, vmmContacts, "" },
        { occNewAppointment, vmmCalendar, "" },
        { occNewAllDayEvent, vmmCalendar, "" },
        { occNewMeeting, vmmCalendar, "" },
        { occNewAppointmentSeries, vmmCalendar, "" },
        { occNewEventSeries, vmmCalendar, "" },
        { occNewMeetingSeries, vmmCalendar, "" },
        { occToday, vmmCalendar, "run CalendarTodayButtonClick" },
        { occGoToDate, vmmCalendar, "run CalendarGoToDateButtonClick" },
        { occCalendarOptions, vmmCalendar, "run ViewSettingsButtonClick" },
        { occViewSettings, vmmCalendar, "run ViewSettingsButtonClick" },
        { occOpen, vmmCalendar, "" },
        { occQuickPrint, vmmCalendar, "" },
        { occInviteAttendees, vmmCalendar, "" },
        { occForward, vmmNotes, "message to=|WG: Notiz|Notiztext" },
        { occPrivate, vmmCalendar, "appointment showAs=4 private=1 categories=Rot;Blaue Kategorie | reload 1" },
        { occShowAs, vmmCalendar, "appointment showAs=0 private=0 categories=Rot;Blaue Kategorie | reload 1" },
        { occCategorize, vmmContacts, "contact categories= followUp=0 | reload 2" },
        { occNewContact, vmmContacts, "run NewContactButtonClick" },
        { occForwardContact, vmmContacts,
            "message to=|Kontakt: Kim Berg|Kim Berg\r\n\r\nkim@example.test\r\n+49 30 1\r\nHauptstr. 1" },
        { occCreateFromContact, vmmContacts, "run NewContactButtonClick" },
        { occCallContact, vmmContacts, "status Anruf: +49 30 1" },
        { occFollowUp, vmmTasks, "task subject=Angebot categories= due=" + today + " | reload 3" },
        { occNewTask, vmmTasks, NotAvailable },
        { occReply, vmmTasks, "message to=lea@example.test|AW: Angebot|Text" },
        { occReplyAll, vmmTasks, "message to=lea@example.test|AW: Angebot|Text" },
        { occMarkComplete, vmmTasks, "run TaskCompleteButtonClick" },
        { occAssignTask, vmmTasks, "" },
        { occRenameItem, vmmTasks, "ask Aufgabe umbenennen [Angebot]" },
        { occNewNote, vmmNotes, NotAvailable },
        { occCalendarColorBlue, vmmCalendar, "calendar FF2B579A | reload 1" },
        { occCalendarColorGreen, vmmCalendar, "calendar FF498205 | reload 1" },
        { occCalendarColorPurple, vmmCalendar, "calendar FF8E67B1 | reload 1" },
        { occCalendarColorOrange, vmmCalendar, "calendar FFD18032 | reload 1" },
        { occCalendarColorRed, vmmCalendar, "calendar FFC43E3E | reload 1" },
        { occCalendarColorTeal, vmmCalendar, "calendar FF2D8C8C | reload 1" },
        { occCalendarColorPink, vmmCalendar, "calendar FFC239B3 | reload 1" },
        { occCalendarColorGray, vmmCalendar, "calendar FF6B7280 | reload 1" },
    };
    // A new enumeration value fails here until it gets a row. The check stops the test, because a
    // table of the wrong length would make the loop's results meaningless.
    ASSERT_EQ(cases.size(), static_cast<size_t>(OutlookContextCommandCount));
    // One host serves the whole table, which works because saves do not change its items: the
    // private command logs private=1, yet the show-as row after it still expects private=0.
    TRecordingContextHost host;
    TVelContextCommands commands(host);
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        // Stops at the first row out of place, since the rows after it would probably be shifted
        // as well and only repeat the same mistake.
        ASSERT_EQ(static_cast<size_t>(c.Command), i) << "the table follows the enumeration";
        // Taken before the command because the counter keeps running across the rows. Only the
        // difference of one matters.
        const int updates = host.StateUpdates;
        // An entry is offered exactly when it does something beyond saying it is not available.
        EXPECT_EQ(commands.ContextCommandAvailable(c.Sender, c.Command), !c.Log.empty() && c.Log != NotAvailable) << i;
        commands.OutlookContextCommandRequested(c.Sender, c.Command);
        EXPECT_EQ(host.TakeLog(), c.Log) << "command " << i;
        // The refresh is expected even for commands that did nothing or were refused.
        EXPECT_EQ(host.StateUpdates, updates + 1) << "command " << i;
    }
    // A value outside the enumeration.
    commands.OutlookContextCommandRequested(vmmTasks, static_cast<TVelOutlookContextCommand>(OutlookContextCommandCount));
    // The value one past the last command must end in the refusal text, not in silence.
    EXPECT_EQ(host.TakeLog(), NotAvailable);
}

// The same commands where the frame offers them on another kind of item, and where the
// selection is missing, read-only or lacks a value.
TEST(ContextCommands, OtherFramesAndMissingOrReadOnlySelections)
{
    // Prepare changes a fresh host before the command runs, so each row describes only how it
    // differs from the full selection.
    struct TCase {
        const char* Name;
        TVelOutlookContextCommand Command;
        TVelmoraModule Sender;
        std::function<void(TRecordingContextHost&)> Prepare;
        std::string Log;
    };
    const auto none = [](TRecordingContextHost&) {};
    // An empty Log here means the command gives up silently, without a status text. The copied
    // contact keeps a line for each missing value: the first empty line stands for the company and
    // the second for the cleared mobile number.
    const std::vector<TCase> cases = {
        { "task copied", occCopy, vmmTasks, none, "clipboard Angebot\r\nText | status Aufgabe wurde in die Zwischenablage kopiert." },
        { "note copied", occCopy, vmmNotes, none, "clipboard Notiz\r\nNotiztext | status Notiz wurde in die Zwischenablage kopiert." },
        { "copy from the calendar", occCopy, vmmCalendar, none, "" },
        { "contact without company keeps its empty line", occCopy, vmmContacts,
            [](TRecordingContextHost& AHost) { AHost.Contact.PhoneMobile.clear(); },
            "clipboard Kim Berg\r\n\r\nkim@example.test\r\n+49 30 1\r\n\r\nHauptstr. 1 | status Kontakt wurde in die Zwischenablage "
            "kopiert." },
        { "no contact selected", occCopy, vmmContacts, [](TRecordingContextHost& AHost) { AHost.HasContact = false; }, "" },
        { "task forwarded", occForward, vmmTasks, none, "message to=|WG: Angebot|Text" },
        { "appointment forwarded", occForward, vmmCalendar, none, "message to=|WG: Planung|Agenda" },
        { "forward without the compose window", occForward, vmmNotes,
            [](TRecordingContextHost& AHost) { AHost.ComposeAvailable = false; }, "" },
        { "task categorised", occCategorize, vmmTasks, none, "task subject=Angebot categories=Blaue Kategorie due=0 | reload 3" },
        { "note categorised", occCategorize, vmmNotes, none, "note FF4F8AD9 | reload 4" },
        { "appointment categorised", occCategorize, vmmCalendar, none,
            "appointment showAs=4 private=0 categories= | reload 1" },
        { "read-only contact", occCategorize, vmmContacts, [](TRecordingContextHost& AHost) { AHost.Contact.IsReadOnly = true; }, "" },
        { "read-only task", occCategorize, vmmTasks, [](TRecordingContextHost& AHost) { AHost.Task.IsReadOnly = true; }, "" },
        { "appointment of a read-only calendar", occShowAs, vmmCalendar,
            [](TRecordingContextHost& AHost) { AHost.AppointmentWritable = false; }, "" },
        { "no appointment selected", occPrivate, vmmCalendar, [](TRecordingContextHost& AHost) { AHost.HasAppointment = false; }, "" },
        { "read-only calendar is not renamed", occRename, vmmCalendar,
            [](TRecordingContextHost& AHost) { AHost.Calendar.IsReadOnly = true; }, "" },
        { "calendar renamed, trimmed", occRename, vmmCalendar,
            [](TRecordingContextHost& AHost) {
                // Both fields are needed: the flag confirms the prompt and the text is its answer.
                // The spaces must be gone before the name reaches the server, so "  Projekt  " is
                // logged as "rename c1 Projekt".
                AHost.PromptAnswered = true;
                AHost.PromptAnswer = "  Projekt  ";
            },
            "ask Kalender umbenennen (required) [Team] | rename c1 Projekt | reload 1" },
        { "rename refused by the server", occRename, vmmCalendar,
            [](TRecordingContextHost& AHost) {
                AHost.PromptAnswered = true;
                AHost.PromptAnswer = "Projekt";
                // The exception must end in an error box carrying its text, and the reload that
                // follows a successful rename must not happen.
                AHost.RenameError = "Der Server lehnt ab.";
            },
            "ask Kalender umbenennen (required) [Team] | error Fehler: Der Server lehnt ab." },
        { "task rename with a blank answer keeps the subject", occRenameItem, vmmTasks,
            [](TRecordingContextHost& AHost) {
                AHost.PromptAnswered = true;
                // Blank after trimming, so nothing is saved and the log ends with the prompt. This
                // prompt is not marked as required, so the command itself has to handle the empty
                // answer.
                AHost.PromptAnswer = "   ";
            },
            "ask Aufgabe umbenennen [Angebot]" },
        { "task renamed", occRenameItem, vmmTasks,
            [](TRecordingContextHost& AHost) {
                AHost.PromptAnswered = true;
                // Saved as "Neues Angebot": the trimmed answer replaces the subject, and the task
                // module is reloaded afterwards.
                AHost.PromptAnswer = " Neues Angebot ";
            },
            "ask Aufgabe umbenennen [Angebot] | task subject=Neues Angebot categories= due=0 | reload 3" },
        { "reply to the delegator", occReply, vmmTasks,
            [](TRecordingContextHost& AHost) { AHost.Task.Delegator = "chef@example.test"; },
            "message to=chef@example.test|AW: Angebot|Text" },
        { "contact follow-up", occFollowUp, vmmContacts, none,
            "contact categories=Rot;Blaue Kategorie followUp=" + std::to_string(Core::TDateTime::Encode(2026, 12, 18).MillisecondsSinceEpoch())
                + " | reload 2" },
        { "call the mobile phone without a business phone", occCallContact, vmmContacts,
            [](TRecordingContextHost& AHost) { AHost.Contact.PhoneBusiness = " "; }, "status Anruf: +49 170 2" },
        { "no calendar for a colour", occCalendarColorRed, vmmCalendar,
            [](TRecordingContextHost& AHost) { AHost.HasCalendar = false; }, "" },
        { "a colour from another frame", occCalendarColorRed, vmmTasks, none, "" },
        { "a command the ribbon does not offer here", occDelete, vmmNotes,
            [](TRecordingContextHost& AHost) { AHost.Handlers.clear(); }, "" },
    };
    for (const TCase& c : cases) {
        // A new host for each row, because Prepare changes fields that would otherwise carry over.
        // It is declared before the commands object that uses it and so outlives it.
        TRecordingContextHost host;
        c.Prepare(host);
        TVelContextCommands commands(host);
        commands.OutlookContextCommandRequested(c.Sender, c.Command);
        EXPECT_EQ(host.TakeLog(), c.Log) << c.Name;
        // The host is new, so the count is exactly one, also in the rows where the selection is
        // missing or the rename throws.
        EXPECT_EQ(host.StateUpdates, 1) << c.Name;
    }
}

TEST(ContextCommands, MessageCommandsActOnTheSelectedMessage)
{
    // Available is listed separately from the log, so each row checks the offer and the effect
    // independently.
    struct TCase {
        TVelmoraMessageCommand Command;
        bool Available;
        std::string Log;
    };
    // Unlike module commands, the unavailable message commands stay silent and give no refusal
    // text. The two server actions log their status first and then the start, with the action's
    // number and the message id.
    const TCase cases[] = {
        { mmcmdCopy, true,
            "clipboard Kim Berg <kim@example.test>\r\nQuartalszahlen\r\n\r\nDie Zahlen. | status Nachricht wurde in die "
            "Zwischenablage kopiert." },
        { mmcmdQuickPrint, false, "" },
        { mmcmdCategorize, false, "" },
        { mmcmdRelated, true, "search Quartalszahlen" },
        { mmcmdQuickSteps, false, "" },
        { mmcmdQuickActions, false, "" },
        { mmcmdRules, false, "" },
        { mmcmdMove, true, "status Zielordner im Ordnerbereich auswählen oder die Nachricht dorthin ziehen." },
        { mmcmdIgnore, true, "run IgnoreButtonClick" },
        { mmcmdJunk, true, "run JunkButtonClick" },
        { mmcmdSendToOneNote, true, "status Nachricht wird an den Notizdienst gesendet … | start 0 m1" },
        { mmcmdVotingInformation, true, "status Abstimmungsinformationen werden geladen … | start 1 m1" },
    };
    for (const TCase& c : cases) {
        TRecordingContextHost host;
        TVelContextCommands commands(host);
        EXPECT_EQ(commands.MessageCommandAvailable(c.Command), c.Available) << c.Command;
        commands.MessageCommandRequested(c.Command);
        EXPECT_EQ(host.TakeLog(), c.Log) << c.Command;
        // Asks again on the same objects with the selection gone. In the two server rows the first
        // job has not been completed, so the empty log also shows that a missing selection is
        // noticed before the text about a running job.
        host.HasMessage = false;
        commands.MessageCommandRequested(c.Command);
        EXPECT_EQ(host.TakeLog(), "") << c.Command << " without a selection";
    }
    // The notes service and voting need an Exchange or Microsoft 365 account.
    TRecordingContextHost host;
    // The host accepts only "exchange-account", so this message has no server actions, although
    // the selection itself is complete.
    host.Message.AccountId = "imap-account";
    TVelContextCommands commands(host);
    EXPECT_FALSE(commands.MessageCommandAvailable(mmcmdVotingInformation));
    EXPECT_FALSE(commands.MessageCommandAvailable(mmcmdSendToOneNote));
    commands.MessageCommandRequested(mmcmdVotingInformation);
    EXPECT_EQ(host.TakeLog(), "");
}

// Follows one commands object through several jobs in a row. The order of the steps matters,
// because each part relies on the job state that the part before it left behind.
TEST(ContextCommands, OneServerJobAtATimeAndItsOutcomes)
{
    TRecordingContextHost host;
    TVelContextCommands commands(host);
    commands.MessageCommandRequested(mmcmdVotingInformation);
    // Neither the same action nor a different one may start while the first is running. Each
    // refused request adds one status text and no start entry.
    commands.MessageCommandRequested(mmcmdVotingInformation);
    commands.MessageCommandRequested(mmcmdSendToOneNote);
    EXPECT_EQ(host.TakeLog(),
        "status Abstimmungsinformationen werden geladen … | start 1 m1 | status Eine Serveraktion wird bereits ausgeführt. | "
        "status Eine Serveraktion wird bereits ausgeführt.");
    // Checked besides the log, so that exactly one job has reached the host after three requests.
    EXPECT_EQ(host.Started, 1);
    EXPECT_TRUE(commands.MailActionRunning());

    // No voting buttons: the information box says so; then the next job may start.
    commands.CompleteOutlookMailAction(omaVotingInformation, {});
    EXPECT_EQ(host.TakeLog(),
        "status Abstimmungsinformationen wurden geladen. | info Abstimmungsinformationen: Diese Nachricht enthält keine "
        "Abstimmungsschaltflächen.");
    // The completion has to clear the running state, or the requests in the loop below would be
    // refused as a second job.
    EXPECT_FALSE(commands.MailActionRunning());

    struct TPageCase {
        const char* Name;
        std::string WebUrl;
        std::string OpenError;
        std::string Log;
    };
    // This text comes first in all the page cases, since the message has been sent whether or not
    // its page can be opened.
    const std::string exported = "status Die Nachricht wurde an den Notizdienst gesendet.";
    // Only http, https and mailto addresses are opened, whatever the case of the scheme, and
    // surrounding spaces are removed first. Other schemes and an empty address end quietly after
    // the status. A browser failure adds a second status text and no error box.
    const TPageCase pages[] = {
        { "a web page, trimmed", "  https://notes.example.test/page  ", "", exported + " | open https://notes.example.test/page" },
        { "a plain web page", "HTTP://notes.example.test/p", "", exported + " | open HTTP://notes.example.test/p" },
        { "a mail link", "mailto:kim@example.test", "", exported + " | open mailto:kim@example.test" },
        { "no address", "", "", exported },
        { "another scheme", "onenote:https://notes.example.test", "", exported },
        { "a file", "file:///etc/passwd", "", exported },
        { "the browser fails", "https://notes.example.test", "kein Browser",
            exported + " | status Die Notizseite wurde erstellt, konnte aber nicht geöffnet werden: kein Browser" },
    };
    for (const TPageCase& page : pages) {
        // Each page needs a job of its own. The start entries are discarded, so the comparison
        // sees only what the completion logs.
        commands.MessageCommandRequested(mmcmdSendToOneNote);
        host.TakeLog();
        // Set for each row, an empty text included, so a failure does not carry over to the next
        // row.
        host.OpenLinkError = page.OpenError;
        TVelOutlookMailActionResult result;
        result.Page.WebUrl = page.WebUrl;
        commands.CompleteOutlookMailAction(omaSendToNotes, result);
        EXPECT_EQ(host.TakeLog(), page.Log) << page.Name;
    }
    // The last row leaves its browser error behind, and it is cleared before the remaining steps.
    host.OpenLinkError.clear();

    // A failed job: the status bar and an error box, and the next job starts.
    commands.MessageCommandRequested(mmcmdVotingInformation);
    host.TakeLog();
    TVelOutlookMailActionResult failed;
    // A non-empty Error selects the failure path: the same text goes to the status bar and to the
    // error box, and no voting information is shown.
    failed.Error = "Der Server antwortet nicht.";
    commands.CompleteOutlookMailAction(omaVotingInformation, failed);
    EXPECT_EQ(host.TakeLog(), "status Der Server antwortet nicht. | error Fehler: Der Server antwortet nicht.");
    // Shows that a failure releases the running state too. This job is left open for the
    // completions below.
    commands.MessageCommandRequested(mmcmdVotingInformation);
    EXPECT_EQ(host.TakeLog(), "status Abstimmungsinformationen werden geladen … | start 1 m1");

    // Voting options listed; a completion during the shutdown shows nothing.
    TVelOutlookMailActionResult voting;
    voting.Voting.IsAvailable = true;
    voting.Voting.Options = { { "Ja", "" } };
    // The shutdown begins while a job is still open, so its result arrives when there may be no
    // window left to show it.
    host.ShuttingDownNow = true;
    commands.CompleteOutlookMailAction(omaVotingInformation, voting);
    EXPECT_EQ(host.TakeLog(), "");
    host.ShuttingDownNow = false;
    // The same result is delivered again without a new request. The status and the information box
    // appear now, so it was the shutdown flag and not the content that kept the first delivery
    // silent.
    commands.CompleteOutlookMailAction(omaVotingInformation, voting);
    EXPECT_EQ(host.TakeLog(), "status Abstimmungsinformationen wurden geladen. | info Abstimmungsinformationen: Verfügbare Antworten:\r\n• Ja");
}
