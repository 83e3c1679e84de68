#pragma once

// The rules of the appointment dialog without a window: one calendar item (an
// appointment, or a meeting with attendees) being edited, its attachments, the calendar
// choice, saving through the appointment service, and the scheduling panel's assistant,
// suggestions, response tracking and room finder.
//
// The window copies what its controls hold into Fields() before every command and shows
// Fields() and the editor's state again after it (OnChanged). Server requests run on the
// caller's thread, except the save's write, which the dialog runs on a worker (BeginSave,
// WriteItem there, FinishSave) so that the window never waits on the network.

#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "UI/Dialogs/Appointment/SchedulingTimeline.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::Application {
class IAccountRepository;
class ICalendarRepository;
class IOutlookFeatureRepository;
class IReminderRepository;
class TAppointmentService;
class TOutlookFeatureService;
}

namespace Velmora::UI {

// The choices of the dialog. A stored value that none of the listed entries stands for is
// offered as one more entry at the end (KeptEntry), so that saving without a new choice
// keeps it.
struct TAppointmentChoice {
    std::string Text;
    int Value;
};

// What the controls hold. Start and end are local wall-clock times (day and time of day
// together).
struct TAppointmentFields {
    std::string Subject;
    std::string Location;
    Core::TDateTime StartLocal;
    Core::TDateTime EndLocal;
    bool AllDay = false;
    int ShowAsIndex = 2;
    int ReminderIndex = 2;
    int RecurrenceIndex = 0;
    int CalendarIndex = -1;
    std::string Body;
    std::string RequiredAttendees;
    std::string OptionalAttendees;
    std::string ResourceAttendees;
    bool AllowNewTimeProposal = true;
    bool OnlineMeeting = false;
};

// The names of the members of TAppointmentFields, in their order: what goes over every
// field the window edits takes them from here, and a member added to the fields does not
// compile until it is named here too.
const std::vector<std::string>& AppointmentFieldNames();

// How one write of the item ended, on the thread that ran it.
struct TAppointmentWriteOutcome {
    bool Stored = false;
    // The write was cancelled before the server took it: nothing was stored.
    bool Cancelled = false;
    // The server's version had changed since the item was read: it holds, nothing was
    // written.
    bool Conflict = false;
    // The server sends the meeting's invitations itself.
    bool InvitationSent = false;
    std::string Error;
    // A cancelled write whose request may have reached the server: where the new
    // resource would stand (empty when the request cannot have gone).
    std::string UncertainResourceUrl;
    // For a change of a resource the server held: what puts its earlier version back (see
    // TAppointmentService::LastUncertainRestore); empty for a new resource.
    std::string UncertainRestore;
};

struct TAppointmentCalendarEntry {
    std::string Caption;
    bool Enabled = true;
};

class TVelAppointmentEditor {
public:
    TVelAppointmentEditor();

    void Bind(std::shared_ptr<Application::ICalendarRepository> ARepository, Application::TAppointmentService* AService,
        std::shared_ptr<Application::IAccountRepository> AAccounts, Application::TOutlookFeatureService* AOutlookService,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository);
    void Unbind();
    bool Bound() const { return FRepository != nullptr; }
    // The reminders an item saved after its start forgoes (none when unset), and the clock
    // that tells what has started.
    void BindReminders(std::shared_ptr<Application::IReminderRepository> AReminders,
        std::function<Core::TDateTime()> ANowUtc = {});

    // ADate is local; a date without time of day starts at 09:00. An invalid calendar id
    // takes the default calendar (the repository raises when there is none).
    void BeginNew(Core::TDateTime ADate, const Core::TEntityId& ACalendarId);
    void BeginMeeting(Core::TDateTime ADate, const std::string& ARequiredAttendees, const Core::TEntityId& ACalendarId);
    void BeginEdit(const Domain::TAppointment& AAppointment);
    void Prefill(const std::string& ASubject, const std::string& ABody);
    // The texts the editor makes (captions, choices) again in the current language.
    void RefreshTexts();

    // Commands. Each reads Fields() as the window left them.
    void CalendarChanged();
    // The title in the fields changed as the user types: the captions follow it (nothing
    // else changes, so the window need not show the fields again).
    void SubjectEdited();
    // The start in the fields moved from APreviousStartLocal: the end moves by the same
    // amount, so the item keeps its length.
    void StartChanged(Core::TDateTime APreviousStartLocal);
    void InviteAttendees();
    // Runs the recurrence dialog on the item with the local times of the fields.
    void RecurrenceCommand();
    void ReminderCommand();
    void CategoriesCommand();
    void PrivateCommand();
    void HighPriorityCommand();
    void LowPriorityCommand();
    void AddFiles(const std::vector<std::string>& APaths);
    void RemoveAttachment(int ARow);
    // True when the item was stored (the dialog closes with OK). The write runs on the
    // caller's thread: BeginSave, WriteItem with the bound service, FinishSave.
    bool Save();
    // The item the fields describe, with the busy state on ("Termin wird gespeichert ...",
    // Save disabled); none when nothing can be saved (the reason is in the status).
    std::optional<Domain::TAppointment> BeginSave();
    // Writes the item through AService (the bound repository when null); AItem takes
    // what the service changes. Touches nothing else of the editor, so it may run on a
    // worker with a service of the worker's own.
    void WriteItem(Application::TAppointmentService* AService, Domain::TAppointment& AItem, TAppointmentWriteOutcome& AOutcome);
    // The end of the busy state on the editor's thread: true when the item was stored
    // (reminders, attachments and the invitation as after any save); a failure or a
    // cancellation keeps the fields as they are, with the reason in the status.
    bool FinishSave(const Domain::TAppointment& AItem, const TAppointmentWriteOutcome& AOutcome);
    bool Saving() const { return FSaving; }
    // The item differs from what the editor began with or last stored (the fields as the
    // window left them): closing the window asks first.
    bool Modified() const;
    // What Modified compares with from now on (the window calls it once its controls show
    // the item, so that what they make of the values is no change).
    void MarkUnchanged();
    // After a save the server refused as a conflict, until a save succeeds or another item
    // begins: the fields hold changes that are nowhere stored.
    bool UnsavedConflict() const { return FUnsavedConflict; }
    // After a cancelled save whose request may have reached the server, until a save
    // succeeds or another item begins.
    bool UncertainWrite() const { return !FUncertainResourceUrl.empty(); }
    // The window closes without saving: what the cancelled save may have made is removed
    // from the server once it shows there.
    void DiscardUncertainWrite();
    void SchedulingAssistant();
    // The assistant's steps after the server answered: the timeline, the availability text
    // and the suggestions for the busy periods (UTC) of the week from AStartUtc.
    void TakeAvailability(const std::vector<Domain::TAvailabilitySlot>& ASlots, Core::TDateTime AStartUtc,
        Core::TDateTime AEndUtc, int32_t ADurationMinutes);
    void UseSuggestion(int ARow);
    void TimelineSelectionChanged(Core::TDateTime AStartLocal, Core::TDateTime AEndLocal);
    void RefreshTracking();
    void FindRoom();
    void RoomChosen(int AIndex);

    TAppointmentFields& Fields() { return FFields; }
    const Domain::TAppointment& Appointment() const { return FAppointment; }
    const std::vector<Domain::TOutlookItemAttachment>& Attachments() const { return FAttachments; }
    std::vector<std::string> AttachmentRows() const;
    const std::vector<TAppointmentCalendarEntry>& CalendarEntries() const { return FCalendarEntries; }
    const std::vector<TAppointmentChoice>& ShowAsChoices() const { return FShowAsChoices; }
    const std::vector<TAppointmentChoice>& ReminderChoices() const { return FReminderChoices; }
    bool ReadOnly() const { return FReadOnly; }
    bool MeetingMode() const { return FMeetingMode; }
    bool OrganizerVisible() const;
    const std::string& OrganizerText() const { return FOrganizerText; }
    std::string RibbonCaption() const { return FCaption; }
    // The save tile's caption: "Senden" for a meeting organised here, else two lines.
    std::string SaveCaption() const;
    const std::string& StatusText() const { return FStatusText; }
    bool StatusIsError() const { return FStatusIsError; }
    // "Kalender", or the read-only notice.
    std::string StatusLeftText() const;
    bool SaveEnabled() const { return !FReadOnly && !FSaving; }
    // An occurrence of a series changed apart from it (its own component on the server).
    bool ChangedOccurrence() const { return !FAppointment.IsOccurrence && !FAppointment.OriginalStartUtc.IsNone(); }
    // The recurrence field and command: not for a changed occurrence, which repeats with
    // its series.
    bool RecurrenceEnabled() const { return !FReadOnly && !ChangedOccurrence(); }
    bool AttachmentEnabled() const { return !FReadOnly && FOutlookRepository != nullptr; }
    bool AssistantEnabled() const { return !FReadOnly && !FAssistantRunning; }
    bool FindRoomEnabled() const { return !FReadOnly && !FRoomSearchRunning; }
    bool SchedulingPanelVisible() const { return FSchedulingPanelVisible; }
    bool CategoriesOn() const;
    bool PrivateOn() const { return FAppointment.IsPrivate; }
    bool HighPriorityOn() const { return FAppointment.Priority == Domain::mpHigh; }
    bool LowPriorityOn() const { return FAppointment.Priority == Domain::mpLow; }
    const std::string& AvailabilityText() const { return FAvailabilityText; }
    const std::vector<std::string>& SuggestionRows() const { return FSuggestionRows; }
    int SelectedSuggestionRow() const { return FSelectedSuggestionRow; }
    const std::vector<Domain::TMeetingSuggestion>& MeetingSuggestions() const { return FMeetingSuggestions; }
    const std::vector<std::string>& TrackingRows() const { return FTrackingRows; }
    const std::vector<std::string>& RoomRows() const { return FRoomRows; }
    int SelectedRoom() const { return FSelectedRoom; }
    // What the timeline shows after the last assistant run (local times).
    const TSchedulingTimelineState& Timeline() const { return FTimeline; }
    // True once the timeline got availability (the window hands it over then).
    uint64_t TimelineGeneration() const { return FTimelineGeneration; }
    // The field to focus after a command ("RequiredAttendeesEdit", "ReminderCombo"), once.
    std::string TakeFocusRequest();

    // What the editor asks of its window (tests answer them).
    std::function<void(const std::string& ATitle, const std::string& AText)> FPromptError;
    std::function<bool(const std::string& ATitle, const std::string& APrompt, std::string& AValue)> FPromptText;
    // The shared recurrence dialog on the item; unset when there is none.
    std::function<bool(Domain::TAppointment& AAppointment)> FRunRecurrence;
    // The local time zone (tests fix it); default: the machine's.
    std::function<Core::TDateTime(Core::TDateTime)> FUtcToLocal;
    std::function<Core::TDateTime(Core::TDateTime)> FLocalToUtc;
    std::function<std::string()> FLocalZoneId;

    // After a save of a meeting whose invitations the service did not send itself.
    std::function<void(const Domain::TAppointment& AAppointment)> OnMeetingInvitation;
    // The state to show changed.
    std::function<void()> OnChanged;

private:
    void LoadCalendars();
    void UpdateReadOnlyState();
    void ForgoStartedReminders(const Domain::TAppointment& AItem);
    void SetMeetingMode(bool AOn);
    void LoadFields();
    void BuildChoices();
    void SetStatus(const std::string& AText, bool AError = false);
    // The ribbon caption: the subject and " – Termin", or the untitled one of an
    // appointment or a meeting.
    void SetCaption(const std::string& ASubject, bool AUntitledMeeting);
    void Changed();
    // The fields of AItem that differ from the version the editor began with, as
    // "Feld „Wert“" parts joined by "; ".
    std::string LostValuesText(const Domain::TAppointment& AItem) const;
    void TakeSelectedCalendar();
    Core::TEntityId CalendarAccountId() const;
    // The meeting's organizer is the calendar's account (or none is named): only then
    // the invitations go from here.
    bool OrganizedHere() const;

    std::shared_ptr<Application::ICalendarRepository> FRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    Application::TAppointmentService* FAppointmentService = nullptr;
    Application::TOutlookFeatureService* FOutlookFeatureService = nullptr;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookRepository;

    Domain::TAppointment FAppointment;
    TAppointmentFields FFields;
    Domain::TAppointment FBaseAppointment;
    TAppointmentFields FBaseFields;
    size_t FBaseAttachments = 0;
    std::shared_ptr<Application::IReminderRepository> FReminders;
    std::function<Core::TDateTime()> FNowUtc;
    std::vector<Domain::TOutlookItemAttachment> FAttachments;
    std::vector<int> FAttachmentIndexes;
    std::vector<Domain::TMailCalendar> FCalendars;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<TAppointmentCalendarEntry> FCalendarEntries;
    std::vector<TAppointmentChoice> FShowAsChoices;
    std::vector<TAppointmentChoice> FReminderChoices;
    std::vector<Domain::TDirectoryRoom> FRooms;
    std::vector<std::string> FRoomRows;
    int FSelectedRoom = -1;
    std::vector<Domain::TMeetingSuggestion> FMeetingSuggestions;
    std::vector<std::string> FSuggestionRows;
    int FSelectedSuggestionRow = -1;
    std::vector<std::string> FTrackingRows;
    std::string FAvailabilityText;
    TSchedulingTimelineState FTimeline;
    uint64_t FTimelineGeneration = 0;
    std::string FCaption;
    std::string FCaptionSubject;
    bool FCaptionMeeting = false;
    std::string FOrganizerText;
    std::string FStatusText;
    std::string FFocusRequest;
    bool FStatusIsError = false;
    bool FReadOnly = false;
    bool FMeetingMode = false;
    bool FSaving = false;
    bool FUnsavedConflict = false;
    std::string FUncertainResourceUrl;
    std::string FUncertainRestore;
    Domain::TAppointment FUncertainItem;
    bool FAssistantRunning = false;
    bool FRoomSearchRunning = false;
    bool FSchedulingPanelVisible = false;
};

// The account a meeting's invitation or cancellation goes out from: the one whose address
// is the meeting's organizer, else the account of the calendar that holds it (empty for a
// calendar of no account: the default account then).
Core::TEntityId MeetingSenderAccountId(Application::ICalendarRepository& ACalendar,
    Application::IAccountRepository& AAccounts, const Domain::TAppointment& AMeeting);

// The attendees the scheduling assistant asks about: the trimmed required, optional and
// resource lists joined by "; ", empty ones left out.
std::string SchedulingAttendeeText(const std::string& ARequired, const std::string& AOptional, const std::string& AResources);
// The text of a room in the room choice, and the status line when it is applied.
std::string AppointmentRoomCaption(const Domain::TDirectoryRoom& ARoom);
std::string AppointmentRoomStatus(const Domain::TDirectoryRoom& ARoom);
// A name and address as one attendee: the name is quoted when it holds one of , ; < > "
// (a quote or backslash inside it escaped), so the attendee list reads back as one entry.
std::string AppointmentAttendeeText(const std::string& AName, const std::string& AAddress);

}
