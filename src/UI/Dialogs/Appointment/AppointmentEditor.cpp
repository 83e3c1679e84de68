/*
 * Holds the state of one appointment being edited: the item as opened or last stored
 * (FAppointment), the values of the controls (FFields) and the texts for lists, caption and
 * status. A Begin call loads the item and takes the snapshot Modified compares with; commands then
 * change item or fields and call Changed, which notifies the window through OnChanged. A save runs
 * in three steps: BeginSave builds a copy from the fields, WriteItem stores it and notes the
 * outcome, FinishSave takes the result over. Bind comes before a Begin call. Fields hold local
 * times; stored ones are UTC, except all-day dates, which pass unconverted.
 */
#include "UI/Dialogs/Appointment/AppointmentEditor.h"
#include "UI/Views/CollectionCaptions.h"

#include "UI/Views/RaisedTexts.h"

#include "UI/Dialogs/ItemClose.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/RecurrenceExpansion.h"
#include "Infrastructure/Pim/ReminderRepository.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

namespace Velmora::UI {

namespace {

std::string AppointmentText(std::string_view AKey, std::string_view AGerman) { return LocalizedText(AKey, AGerman); }

// The format strings are markers compared as text: two select the numeric date with time or the
// time alone, and anything else, such as "dd.mm. HH:nn", ends as day and month followed by the
// time. A new format needs a branch of its own, or it silently takes that last form.
std::string AppointmentFormatDate(Core::TDateTime AValue, const char* AFormat)
{
    if (std::string_view(AFormat) == "dd.mm.yyyy HH:nn")
        return InterfaceDateText(AValue, idsNumericDateTime);
    if (std::string_view(AFormat) == "HH:nn")
        return InterfaceDateText(AValue, idsTime);
    return InterfaceDateText(AValue, idsDayMonth) + " " + InterfaceDateText(AValue, idsTime);
}

// One "Feld „Wert“" part of the values a refused edit did not bring to the server.
void AddLostValue(std::string& AText, std::string_view ALabelKey, std::string_view ALabel, const std::string& AMine,
    const std::string& AOpened)
{
    // Equal values add nothing, so a text still empty after a run of calls means that none of the
    // compared values differ.
    if (AMine == AOpened)
        return;
    // The separator goes in only once something stands before it: two changed values read "Titel
    // „A“; Ort „B“".
    AText += (AText.empty() ? "" : "; ") + AppointmentText(ALabelKey, ALabel) + " „" + AMine + "“";
}

// "ddd, dd.mm. HH:nn": the short weekday name of the program's language first.
std::string AppointmentSuggestionStart(Core::TDateTime ALocal)
{
    const Core::TDateTimeParts p = ALocal.Decode();
    static const char* const germanDays[7] = { "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So" };
    static const char* const dayKeys[7] = { "appointment.day.monday", "appointment.day.tuesday", "appointment.day.wednesday",
        "appointment.day.thursday", "appointment.day.friday", "appointment.day.saturday", "appointment.day.sunday" };
    // Qt counts Monday as 1 and Sunday as 7; less one, the number indexes both arrays, so a
    // Wednesday gives 2 and "Mi". An invalid date has day 0 and would index -1, so the caller has
    // to pass a real date.
    const int day = QDate(p.Year, p.Month, p.Day).dayOfWeek() - 1;
    return AppointmentText(dayKeys[day], germanDays[day]) + ", " + AppointmentFormatDate(ALocal, "dd.mm. HH:nn");
}

std::string AvailabilityStateText(Domain::TAvailabilityState AState)
{
    // A state without a case reads as unknown rather than failing, so one added to the enum shows
    // "Unbekannt" until it gets its own line here.
    switch (AState) {
    case Domain::avsFree: return AppointmentText("appointment.availability.free", "Frei");
    case Domain::avsTentative: return AppointmentText("appointment.availability.tentative", "Mit Vorbehalt");
    case Domain::avsBusy: return AppointmentText("appointment.availability.busy", "Gebucht");
    case Domain::avsOutOfOffice: return AppointmentText("appointment.availability.outOfOffice", "Außer Haus");
    case Domain::avsWorkingElsewhere: return AppointmentText("appointment.availability.workingElsewhere", "An anderem Ort");
    default: return AppointmentText("appointment.availability.unknown", "Unbekannt");
    }
}

std::string TrackingStatusText(Domain::TMeetingTrackingStatus AStatus)
{
    // As with availability, a status without a case falls back to the unknown text.
    switch (AStatus) {
    case Domain::mtsOrganizer: return AppointmentText("appointment.tracking.organizer", "Organisator");
    case Domain::mtsTentative: return AppointmentText("appointment.tracking.tentative", "Mit Vorbehalt");
    case Domain::mtsAccepted: return AppointmentText("appointment.tracking.accepted", "Zugesagt");
    case Domain::mtsDeclined: return AppointmentText("appointment.tracking.declined", "Abgelehnt");
    case Domain::mtsNotResponded: return AppointmentText("appointment.tracking.noResponse", "Keine Antwort");
    default: return AppointmentText("appointment.tracking.unknown", "Unbekannt");
    }
}

bool AppointmentContainsFolded(const std::string& AText, const std::string& APart)
{
    // A substring search that ignores case beyond ASCII too. An empty part is found in any text,
    // so RoomChosen rules out an empty address first.
    return QString::fromStdString(AText).contains(QString::fromStdString(APart), Qt::CaseInsensitive);
}

}

// Builds one entry of an attendee list, the name followed by the address in angle brackets. A name
// holding a separator, bracket or quote goes in quotes; without them "Raum A, Nord" would fall
// apart at its comma into two attendees.
std::string AppointmentAttendeeText(const std::string& AName, const std::string& AAddress)
{
    const std::string name = Core::TrimCopy(AName);
    const std::string address = Core::TrimCopy(AAddress);
    if (name.find_first_of(",;<>\"") == std::string::npos)
        return name + " <" + address + ">";
    // The attendee lists read a quoted stretch whole, "" standing for one quote.
    std::string quoted = "\"";
    // A quote inside the name is doubled, so that it does not end the quoted stretch early: the
    // name Saal "Nord" is written as "Saal ""Nord""".
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\" <" + address + ">";
}

// Joins the three lists into one for the availability request. Blank lists are skipped, so "A", ""
// and "B; C" give "A; B; C" with no stray separator. Three blank lists give an empty text, which
// SchedulingAssistant takes as having nobody to ask about.
std::string SchedulingAttendeeText(const std::string& ARequired, const std::string& AOptional, const std::string& AResources)
{
    std::string attendees = Core::TrimCopy(ARequired);
    for (const std::string* more : { &AOptional, &AResources }) {
        const std::string trimmed = Core::TrimCopy(*more);
        if (trimmed.empty())
            continue;
        if (!attendees.empty())
            attendees += "; ";
        attendees += trimmed;
    }
    return attendees;
}

// The room's line in the room list. Blank parts and a capacity of zero or less are left out: room
// "Raum 1" in building "Haus A", floor "2", with 12 seats reads "Raum 1 · Haus A / 2 (12)".
std::string AppointmentRoomCaption(const Domain::TDirectoryRoom& ARoom)
{
    std::string text = ARoom.DisplayName;
    const std::string building = Core::TrimCopy(ARoom.Building);
    const std::string floor = Core::TrimCopy(ARoom.FloorLabel);
    if (!building.empty())
        text += " · " + building;
    if (!floor.empty())
        text += " / " + floor;
    if (ARoom.Capacity > 0)
        text += " (" + std::to_string(ARoom.Capacity) + ")";
    // The directory's value is matched whole, without regard to ASCII case or surrounding blanks;
    // any other value adds nothing.
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(ARoom.Accessibility), "wheelchairAccessible"))
        text += " · " + AppointmentText("appointment.room.accessible", "barrierefrei");
    return text;
}

// The status text once a room is chosen. It spells the capacity out and lists the tags, where the
// list caption has the bare number and the accessibility note.
std::string AppointmentRoomStatus(const Domain::TDirectoryRoom& ARoom)
{
    std::string text = ARoom.DisplayName;
    const std::string building = Core::TrimCopy(ARoom.Building);
    const std::string floor = Core::TrimCopy(ARoom.FloorLabel);
    if (!building.empty())
        text += " · " + building;
    if (!floor.empty())
        text += " / " + floor;
    if (ARoom.Capacity > 0)
        text += " · " + LocalizedFormat("appointment.room.capacity", "%d Plätze", { ARoom.Capacity });
    const std::string tags = Core::TrimCopy(ARoom.Tags);
    if (!tags.empty()) {
        std::string list;
        // Each semicolon becomes a comma and a blank, so "Beamer;Telefon" reads "Beamer, Telefon".
        for (char c : ARoom.Tags) {
            if (c == ';')
                list += ", ";
            else
                list += c;
        }
        text += " · " + list;
    }
    return text;
}

// Time conversion and zone lookup go through these members, so replacing one changes loading,
// saving and scheduling together. The choices are built here already, because BeginSave looks
// entries up by a clamped index and needs lists that are not empty.
TVelAppointmentEditor::TVelAppointmentEditor()
    : FUtcToLocal(Domain::UtcToLocalTime)
    , FLocalToUtc(Domain::LocalTimeToUtc)
    , FLocalZoneId(Domain::LocalTimeZoneId)
{
    BuildChoices();
    SetCaption(std::string(), false);
}

// Reads FFields.Subject, so the field has to hold the typed text before the call. An emptied
// subject brings back the untitled caption, in its meeting form while meeting mode is on.
void TVelAppointmentEditor::SubjectEdited()
{
    const std::string subject = Core::TrimCopy(FFields.Subject);
    SetCaption(subject, subject.empty() && FMeetingMode);
}

// Keeps the two inputs beside the finished text, because RefreshTexts builds the caption again
// from them when the language changes. The meeting flag matters only while the subject is empty.
void TVelAppointmentEditor::SetCaption(const std::string& ASubject, bool AUntitledMeeting)
{
    FCaptionSubject = ASubject;
    FCaptionMeeting = AUntitledMeeting;
    if (!ASubject.empty())
        FCaption = ASubject + AppointmentText("appointment.caption.suffix", " – Termin");
    else if (AUntitledMeeting)
        FCaption = AppointmentText("appointment.caption.untitledMeeting", "Unbenannt – Besprechung");
    else
        FCaption = AppointmentText("appointment.caption.untitled", "Unbenannt – Termin");
}

// Builds caption and choices again in the current language. The index fields are left alone, so
// the lists must come back with the same entries in the same order.
void TVelAppointmentEditor::RefreshTexts()
{
    SetCaption(FCaptionSubject, FCaptionMeeting);
    // The choices again, with an entry kept for a stored value none stands for.
    std::vector<TAppointmentChoice> showAs = FShowAsChoices;
    // Copied before BuildChoices replaces both lists, since the added entry exists nowhere else.
    std::vector<TAppointmentChoice> reminders = FReminderChoices;
    BuildChoices();
    // LoadFields adds at most one entry, at the end. A longer old list therefore means that its
    // last entry was the added one, and putting it back keeps ShowAsIndex pointing at the same
    // value.
    if (showAs.size() > FShowAsChoices.size())
        FShowAsChoices.push_back({ showAs.back().Value == Domain::csaWorkingElsewhere
                                       ? AppointmentText("appointment.showAs.workingElsewhere", "An anderem Ort")
                                       : AppointmentText("appointment.availability.unknown", "Unbekannt"),
            showAs.back().Value });
    // The same for reminders: with a stored 10 minutes the old list has six entries against five,
    // and the sixth is written again as "10 Minuten" in the new language.
    if (reminders.size() > FReminderChoices.size()) {
        const int minutes = reminders.back().Value;
        FReminderChoices.push_back({ minutes < 0 ? AppointmentText("appointment.reminder.off", "Ohne Erinnerung")
                                                 : LocalizedFormat("appointment.reminder.minutes", "%d Minuten", { minutes }),
            minutes });
    }
    Changed();
}

// Repositories are shared, but the two services are plain pointers the editor does not own: they
// have to outlive their use here, or Unbind has to run before they go.
void TVelAppointmentEditor::Bind(std::shared_ptr<Application::ICalendarRepository> ARepository,
    Application::TAppointmentService* AService, std::shared_ptr<Application::IAccountRepository> AAccounts,
    Application::TOutlookFeatureService* AOutlookService, std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository)
{
    FRepository = std::move(ARepository);
    FAppointmentService = AService;
    FAccountRepository = std::move(AAccounts);
    FOutlookFeatureService = AOutlookService;
    FOutlookRepository = std::move(AOutlookRepository);
}

// Lets go of the repositories and services, the reminders and the invitation callback. Commands
// test these members for null and then return or take an empty result, but BeginNew needs a
// repository when it is given no valid calendar id.
void TVelAppointmentEditor::Unbind()
{
    FRepository.reset();
    FAppointmentService = nullptr;
    FAccountRepository.reset();
    FOutlookFeatureService = nullptr;
    FOutlookRepository.reset();
    FReminders.reset();
    // List and indexes go together: AttachmentRows looks the indexes up in the list without a
    // check.
    FAttachments.clear();
    FAttachmentIndexes.clear();
    OnMeetingInvitation = nullptr;
}

// Replaces both lists, which drops an entry added for a stored value. Whoever calls this has to
// add such an entry again, as LoadFields and RefreshTexts do, or the selected index points past
// the end.
void TVelAppointmentEditor::BuildChoices()
{
    FShowAsChoices = { { AppointmentText("appointment.showAs.free", "Frei"), Domain::csaFree },
        { AppointmentText("appointment.showAs.tentative", "Mit Vorbehalt"), Domain::csaTentative },
        { AppointmentText("appointment.showAs.busy", "Gebucht"), Domain::csaBusy },
        { AppointmentText("appointment.showAs.outOfOffice", "Außer Haus"), Domain::csaOutOfOffice } };
    FReminderChoices = { { AppointmentText("appointment.reminder.none", "Keine"), 0 },
        { AppointmentText("appointment.reminder.5", "5 Minuten"), 5 },
        { AppointmentText("appointment.reminder.15", "15 Minuten"), 15 },
        { AppointmentText("appointment.reminder.30", "30 Minuten"), 30 },
        { AppointmentText("appointment.reminder.60", "1 Stunde"), 60 } };
}

// Fills an item with the defaults and hands it to BeginEdit, so that new and stored items are
// loaded the same way. Nothing is stored yet, though the id is final: attachments added before the
// first save already refer to it.
void TVelAppointmentEditor::BeginNew(Core::TDateTime ADate, const Core::TEntityId& ACalendarId)
{
    Domain::TAppointment item;
    item.Id = Core::NewEntityId();
    item.CalendarId = Core::IsEntityId(ACalendarId) ? ACalendarId : FRepository->GetDefaultCalendarId();
    Core::TDateTime start = ADate;
    // A date without a time starts at nine in the morning, local time. Midnight cannot be told
    // from a missing time, so 00:00 becomes 09:00 as well, while 14:30 stays.
    if (ADate == ADate.DateOnly())
        start = ADate.DateOnly().AddHours(9);
    item.StartUtc = FLocalToUtc(start);
    // Added in UTC, so the item lasts 60 minutes even when the local clock is put forward or back
    // in between.
    item.EndUtc = item.StartUtc.AddMinutes(60);
    item.ShowAs = Domain::csaBusy;
    item.Priority = Domain::mpNormal;
    // This is one of the values BuildChoices offers, so LoadFields finds its entry and adds none.
    item.ReminderMinutes = 15;
    item.RecurrenceInterval = 1;
    item.RecurrenceRange = Domain::rrkNoEnd;
    item.RecurrenceCount = 10;
    item.StartTimeZone = FLocalZoneId();
    item.EndTimeZone = item.StartTimeZone;
    item.AllowNewTimeProposal = true;
    BeginEdit(item);
}

// Starts as a new appointment and is then turned into a meeting, which is why field, caption and
// snapshot are set a second time here.
void TVelAppointmentEditor::BeginMeeting(Core::TDateTime ADate, const std::string& ARequiredAttendees, const Core::TEntityId& ACalendarId)
{
    BeginNew(ADate, ACalendarId);
    FAppointment.IsMeeting = true;
    FAppointment.RequiredAttendees = Core::TrimCopy(ARequiredAttendees);
    // LoadFields has already run inside BeginNew, so the field is set by hand. BeginSave reads
    // attendees from the fields; with the item alone filled, they would be lost on saving.
    FFields.RequiredAttendees = FAppointment.RequiredAttendees;
    SetMeetingMode(true);
    SetCaption(std::string(), true);
    // BeginNew took its snapshot before the meeting flag and the attendees were set. Without a new
    // one, a meeting nobody has touched would count as changed.
    MarkUnchanged();
    Changed();
}

// Loads an item and resets what a save of the one before may have left: status, conflict and the
// uncertain write. The order matters: calendars before fields, fields before the snapshot, and
// Changed last, when the state is complete.
void TVelAppointmentEditor::BeginEdit(const Domain::TAppointment& AAppointment)
{
    FAppointment = AAppointment;
    FAttachments.clear();
    // Attachments are kept apart from the item, under its id and kind, and have to be fetched on
    // their own.
    if (FOutlookRepository && Core::IsEntityId(FAppointment.Id))
        FAttachments = FOutlookRepository->GetItemAttachments(FAppointment.Id, "appointment");
    FStatusText.clear();
    FStatusIsError = false;
    // With the flag down, FinishSave turns away a result that still arrives from an earlier save,
    // as long as no new save has begun.
    FSaving = false;
    FUnsavedConflict = false;
    FUncertainResourceUrl.clear();
    // Has to run before LoadFields, which carries over the calendar index found here.
    LoadCalendars();
    SetCaption(Core::TrimCopy(FAppointment.Subject), false);
    LoadFields();
    FOrganizerText = Core::TrimCopy(FAppointment.OrganizerName);
    const std::string address = Core::TrimCopy(FAppointment.OrganizerAddress);
    // The address is added only if it says something new: a name "Anna" gets it in angle brackets,
    // an empty name is replaced by it, and a name that is itself the address stays single.
    if (!address.empty() && !Core::AsciiEqualsIgnoreCase(address, FOrganizerText))
        FOrganizerText = FOrganizerText.empty() ? address : FOrganizerText + " <" + address + ">";
    SetMeetingMode(FAppointment.IsMeeting);
    UpdateReadOnlyState();
    MarkUnchanged();
    Changed();
}

// Takes item, fields and the number of attachments as the state that counts as unchanged. Call it
// only when all three are settled; what is set afterwards shows up as a change.
void TVelAppointmentEditor::MarkUnchanged()
{
    FBaseAppointment = FAppointment;
    FBaseFields = FFields;
    FBaseAttachments = FAttachments.size();
}

bool TVelAppointmentEditor::Modified() const
{
    // Changes to a read-only item cannot be saved, so closing need not ask about them.
    if (FReadOnly)
        return false;
    const TAppointmentFields& a = FFields;
    const TAppointmentFields& b = FBaseFields;
    // The window's time edits hold minutes: a time read with seconds is not a change.
    const auto minute = [](Core::TDateTime AValue) { return AValue.MillisecondsSinceEpoch() / 60'000; };
    const auto text = [](const std::string& AText) { return ComparableItemText(AText); };
    const bool fieldsChanged = text(a.Subject) != text(b.Subject) || text(a.Location) != text(b.Location)
        || minute(a.StartLocal) != minute(b.StartLocal) || minute(a.EndLocal) != minute(b.EndLocal) || a.AllDay != b.AllDay
        || a.ShowAsIndex != b.ShowAsIndex || a.ReminderIndex != b.ReminderIndex || a.RecurrenceIndex != b.RecurrenceIndex
        || a.CalendarIndex != b.CalendarIndex || text(a.Body) != text(b.Body)
        || text(a.RequiredAttendees) != text(b.RequiredAttendees) || text(a.OptionalAttendees) != text(b.OptionalAttendees)
        || text(a.ResourceAttendees) != text(b.ResourceAttendees) || a.AllowNewTimeProposal != b.AllowNewTimeProposal
        || a.OnlineMeeting != b.OnlineMeeting;
    // The item is compared besides the fields, because categories, privacy, priority and the
    // meeting flag are changed directly in it and have no field of their own.
    return fieldsChanged || !(FAppointment == FBaseAppointment) || FAttachments.size() != FBaseAttachments;
}

// Translates the item into control values. They are gathered in a local and assigned in one go, so
// members not set here fall back to their defaults.
void TVelAppointmentEditor::LoadFields()
{
    const Domain::TAppointment& a = FAppointment;
    TAppointmentFields fields;
    // LoadCalendars has already chosen the calendar; without this line the assignment at the end
    // would throw its choice away.
    fields.CalendarIndex = FFields.CalendarIndex;
    fields.Subject = a.Subject;
    fields.Location = a.Location;
    // An all-day item stores plain dates in its UTC members. Converting them could move the day,
    // west of Greenwich to the evening before.
    fields.StartLocal = a.IsAllDay ? a.StartUtc : FUtcToLocal(a.StartUtc);
    // An all-day item ends before its stored end day (RFC 5545 §3.6.1: DTEND is
    // exclusive); the field shows the last day it covers.
    fields.EndLocal = a.IsAllDay ? std::max(a.StartUtc.DateOnly(), a.EndUtc.DateOnly().AddDays(-1)) : FUtcToLocal(a.EndUtc);
    fields.AllDay = a.IsAllDay;
    // Starts from the plain lists, so an entry added for the item before does not stay.
    BuildChoices();
    // A state or reminder that no entry stands for stays as one more entry.
    fields.ShowAsIndex = -1;
    for (size_t i = 0; i < FShowAsChoices.size(); ++i)
        if (FShowAsChoices[i].Value == a.ShowAs)
            fields.ShowAsIndex = static_cast<int>(i);
    if (fields.ShowAsIndex < 0) {
        FShowAsChoices.push_back({ a.ShowAs == Domain::csaWorkingElsewhere
                                       ? AppointmentText("appointment.showAs.workingElsewhere", "An anderem Ort")
                                       : AppointmentText("appointment.availability.unknown", "Unbekannt"),
            a.ShowAs });
        fields.ShowAsIndex = static_cast<int>(FShowAsChoices.size()) - 1;
    }
    // For example, 30 minutes matches the fourth entry and gives index 3, while 10 minutes matches
    // none and becomes a sixth entry with index 5. Saving then writes the 10 back unchanged.
    fields.ReminderIndex = -1;
    for (size_t i = 0; i < FReminderChoices.size(); ++i)
        if (FReminderChoices[i].Value == a.ReminderMinutes)
            fields.ReminderIndex = static_cast<int>(i);
    if (fields.ReminderIndex < 0) {
        FReminderChoices.push_back({ a.ReminderMinutes < 0
                                         ? AppointmentText("appointment.reminder.off", "Ohne Erinnerung")
                                         : LocalizedFormat("appointment.reminder.minutes", "%d Minuten", { a.ReminderMinutes }),
            a.ReminderMinutes });
        fields.ReminderIndex = static_cast<int>(FReminderChoices.size()) - 1;
    }
    // The index is the enum value itself, so the order of the recurrence list must follow the
    // enum. A value outside 0 to 6 is drawn to the nearer end.
    fields.RecurrenceIndex = std::clamp(static_cast<int>(a.Recurrence), 0, 6);
    fields.Body = a.Body;
    fields.RequiredAttendees = a.RequiredAttendees;
    fields.OptionalAttendees = a.OptionalAttendees;
    fields.ResourceAttendees = a.ResourceAttendees;
    fields.AllowNewTimeProposal = a.AllowNewTimeProposal;
    fields.OnlineMeeting = !Core::Trim(a.OnlineMeetingProvider).empty();
    FFields = fields;
}

const std::vector<std::string>& AppointmentFieldNames()
{
    // One name per member: the binding below fails to compile when the count changes.
    [[maybe_unused]] const auto& [subject, location, startLocal, endLocal, allDay, showAsIndex, reminderIndex,
        recurrenceIndex, calendarIndex, body, requiredAttendees, optionalAttendees, resourceAttendees, allowNewTimeProposal,
        onlineMeeting] = TAppointmentFields {};
    // The names follow the order of the binding above. That binding checks the number of members
    // and not this list, so a new member needs its name added here by hand.
    static const std::vector<std::string> names = { "Subject", "Location", "StartLocal", "EndLocal", "AllDay", "ShowAsIndex",
        "ReminderIndex", "RecurrenceIndex", "CalendarIndex", "Body", "RequiredAttendees", "OptionalAttendees",
        "ResourceAttendees", "AllowNewTimeProposal", "OnlineMeeting" };
    return names;
}

// Reads accounts and calendars and builds two lists with equal positions: FCalendars with the data
// and FCalendarEntries with caption and whether it can be chosen. CalendarIndex points into both,
// so they have to be filled in step.
void TVelAppointmentEditor::LoadCalendars()
{
    // Without a repository the lists are simply empty, and the calendar index stays at -1.
    std::vector<Domain::TMailCalendar> calendars = FRepository ? FRepository->GetCalendars() : std::vector<Domain::TMailCalendar> {};
    FAccounts = FAccountRepository ? FAccountRepository->GetAccounts() : std::vector<Domain::TMailAccount> {};
    std::vector<TListedCollection> listed;
    for (size_t i = 0; i < calendars.size(); ++i) {
        const Domain::TMailCalendar& calendar = calendars[i];
        std::string caption = Core::TrimCopy(calendar.DisplayName);
        if (!Domain::CalendarGoesByItsOwnName(caption, calendar.ServerId)) {
            // The owner's address comes from the calendar; if that is blank, the address of the
            // account holding it stands in.
            std::string owner = Core::TrimCopy(calendar.OwnerAddress);
            std::string accountName;
            for (const Domain::TMailAccount& account : FAccounts)
                if (account.Id == calendar.AccountId) {
                    accountName = Core::TrimCopy(account.DisplayName);
                    if (owner.empty())
                        owner = Core::TrimCopy(account.EmailAddress);
                    break;
                }
            caption = Domain::CalendarDisplayName(accountName, owner, caption, calendar.IsDefault);
        }
        // Carries the position in the repository's list, since sorting and renaming break the link
        // between a caption and its calendar.
        listed.push_back({ caption, calendar.AccountId, Core::AsciiLowerCase(calendar.Id), i });
    }
    // Named and ordered as the calendar sidebar lists them: own calendars, then shared ones.
    DistinguishCollections(listed, FAccounts);
    // Stable, so the order within the own and within the shared calendars survives the split.
    std::stable_partition(listed.begin(), listed.end(), [&](const TListedCollection& A) { return !calendars[A.Index].IsShared; });
    FCalendars.clear();
    FCalendarEntries.clear();
    // Stays -1 if the item's calendar is not in the list; TakeSelectedCalendar then leaves the
    // item's calendar as it is.
    FFields.CalendarIndex = -1;
    for (const TListedCollection& each : listed) {
        const Domain::TMailCalendar& calendar = calendars[each.Index];
        const bool current = calendar.Id == FAppointment.CalendarId;
        // A read-only calendar cannot be chosen, except when the item is already in it; otherwise
        // the item's own calendar would be barred in its own window.
        FCalendarEntries.push_back({ each.Caption, !calendar.IsReadOnly || current });
        if (current)
            FFields.CalendarIndex = static_cast<int>(FCalendars.size());
        FCalendars.push_back(calendar);
    }
}

// Copies the chosen calendar into the item. Methods that work with FAppointment.CalendarId, such
// as the room search, call it first so that they ask the right account. An index outside the list
// changes nothing.
void TVelAppointmentEditor::TakeSelectedCalendar()
{
    if (FFields.CalendarIndex >= 0 && FFields.CalendarIndex < static_cast<int>(FCalendars.size()))
        FAppointment.CalendarId = FCalendars[static_cast<size_t>(FFields.CalendarIndex)].Id;
}

// The order counts: the read-only state is looked up by the item's calendar id, which has to be
// the new one by then.
void TVelAppointmentEditor::CalendarChanged()
{
    TakeSelectedCalendar();
    UpdateReadOnlyState();
    Changed();
}

// Without a repository, or for a calendar it does not find, the item counts as writable.
void TVelAppointmentEditor::UpdateReadOnlyState()
{
    Domain::TMailCalendar calendar;
    FReadOnly = FRepository && FRepository->TryGetCalendar(FAppointment.CalendarId, calendar) && calendar.IsReadOnly;
}

std::string TVelAppointmentEditor::StatusLeftText() const
{
    return FReadOnly ? AppointmentText("appointment.status.readOnly", "Freigegebener Kalender · schreibgeschützt")
                     : AppointmentText("appointment.status.calendar", "Kalender");
}

std::string TVelAppointmentEditor::SaveCaption() const
{
    // A meeting organised by someone else is only saved here: no invitation goes out.
    return FMeetingMode && OrganizedHere() ? AppointmentText("appointment.saveTile.send", "Senden")
                        : AppointmentText("appointment.saveTile.save", "Speichern &") + "\n"
            + AppointmentText("appointment.saveTile.close", "schließen");
}

bool TVelAppointmentEditor::OrganizerVisible() const
{
    return FMeetingMode && (!Core::Trim(FAppointment.OrganizerName).empty() || !Core::Trim(FAppointment.OrganizerAddress).empty());
}

bool TVelAppointmentEditor::CategoriesOn() const { return !Core::Trim(FAppointment.Categories).empty(); }

// Keeps the editor's flag and the item's in step; Modified sees the switch through the item.
void TVelAppointmentEditor::SetMeetingMode(bool AOn)
{
    FMeetingMode = AOn;
    FAppointment.IsMeeting = AOn;
    const bool untitled = Core::Trim(FAppointment.Subject).empty();
    // The scheduling panel goes with the meeting. Turning the mode on does not open it: that is
    // left to the assistant and the room search.
    if (!AOn)
        FSchedulingPanelVisible = false;
    if (untitled)
        SetCaption(std::string(), AOn);
}

// Meant to follow a Begin call, which would overwrite these fields. The snapshot is not renewed
// here, so the text counts as a change until MarkUnchanged runs.
void TVelAppointmentEditor::Prefill(const std::string& ASubject, const std::string& ABody)
{
    FFields.Subject = Core::TrimCopy(ASubject);
    FFields.Body = ABody;
    SetCaption(FFields.Subject, false);
    Changed();
}

// A toggle: the second call turns the meeting back into an appointment. Attendees already typed
// stay in the fields, so switching there and back loses nothing.
void TVelAppointmentEditor::InviteAttendees()
{
    if (FReadOnly)
        return;
    SetMeetingMode(!FMeetingMode);
    if (FMeetingMode)
        FFocusRequest = "RequiredAttendeesEdit";
    Changed();
}

// Moves the end along with the start, so the length stays the same. FFields.StartLocal must
// already hold the new start; the old one comes as the argument.
void TVelAppointmentEditor::StartChanged(Core::TDateTime APreviousStartLocal)
{
    if (FReadOnly || APreviousStartLocal.IsNone() || FFields.StartLocal == APreviousStartLocal)
        return;
    // With 09:00 to 10:00 and a start moved to 11:00, the difference is two hours and the end
    // becomes 12:00. An earlier start gives a negative difference and moves the end back.
    FFields.EndLocal = FFields.EndLocal.AddMilliseconds(FFields.StartLocal.MillisecondsSince(APreviousStartLocal));
    Changed();
}

// Gives the recurrence dialog the item with the subject, times and kind as they stand in the
// fields, for the user may have changed them since loading.
void TVelAppointmentEditor::RecurrenceCommand()
{
    if (!RecurrenceEnabled() || !FRunRecurrence)
        return;
    FAppointment.Subject = Core::TrimCopy(FFields.Subject);
    // Local times (an all-day end exclusive, as stored); Save computes the stored ones again.
    FAppointment.StartUtc = FFields.StartLocal;
    FAppointment.EndUtc = FFields.AllDay ? std::max(FFields.EndLocal.DateOnly(), FFields.StartLocal.DateOnly()).AddDays(1)
                                         : FFields.EndLocal;
    FAppointment.Recurrence = static_cast<Domain::TRecurrenceKind>(std::clamp(FFields.RecurrenceIndex, 0, 6));
    if (!FRunRecurrence(FAppointment))
        return;
    // BeginSave takes the kind from the index, so the choice made in the dialog has to be brought
    // back into the field.
    FFields.RecurrenceIndex = static_cast<int>(FAppointment.Recurrence);
    SetStatus(AppointmentText("appointment.status.recurrenceApplied", "Serieneinstellungen wurden übernommen."));
    Changed();
}

// Steps to the next reminder entry at each call and goes round at the end.
void TVelAppointmentEditor::ReminderCommand()
{
    if (FReadOnly || FReminderChoices.empty())
        return;
    const int count = static_cast<int>(FReminderChoices.size());
    // With five entries, index 4 goes to 5 % 5 = 0 and index 1 to 2. An unset index of -1 goes to
    // 0.
    FFields.ReminderIndex = (std::clamp(FFields.ReminderIndex, -1, count - 1) + 1) % count;
    FFocusRequest = "ReminderCombo";
    SetStatus(AppointmentText("appointment.status.reminder", "Erinnerung: ")
        + FReminderChoices[static_cast<size_t>(FFields.ReminderIndex)].Text);
    Changed();
}

void TVelAppointmentEditor::CategoriesCommand()
{
    if (FReadOnly || !FPromptText)
        return;
    std::string value = FAppointment.Categories;
    // The prompt works on a copy, so cancelling keeps the categories as they were. The status
    // names the current ones either way.
    if (FPromptText(AppointmentText("appointment.categories.title", "Kategorisieren"),
            AppointmentText("appointment.categories.prompt", "Kategorien (durch Semikolon getrennt):"), value)) {
        FAppointment.Categories = Core::TrimCopy(value);
    }
    SetStatus(FAppointment.Categories.empty()
            ? AppointmentText("appointment.status.noCategory", "Keine Kategorie.")
            : AppointmentText("appointment.status.categories", "Kategorien: ") + FAppointment.Categories);
    Changed();
}

void TVelAppointmentEditor::PrivateCommand()
{
    if (FReadOnly)
        return;
    FAppointment.IsPrivate = !FAppointment.IsPrivate;
    SetStatus(FAppointment.IsPrivate ? AppointmentText("appointment.status.private", "Der Termin ist privat.")
                                     : AppointmentText("appointment.status.notPrivate", "Der Termin ist nicht privat."));
    Changed();
}

void TVelAppointmentEditor::HighPriorityCommand()
{
    if (FReadOnly)
        return;
    // High and low priority share one value, so setting one ends the other; a second call goes
    // back to normal.
    FAppointment.Priority = FAppointment.Priority == Domain::mpHigh ? Domain::mpNormal : Domain::mpHigh;
    Changed();
}

void TVelAppointmentEditor::LowPriorityCommand()
{
    if (FReadOnly)
        return;
    FAppointment.Priority = FAppointment.Priority == Domain::mpLow ? Domain::mpNormal : Domain::mpLow;
    Changed();
}

// One text for each attachment that is not marked for deletion. The row number is a position in
// FAttachmentIndexes and not in FAttachments, and RemoveAttachment translates it the same way.
std::vector<std::string> TVelAppointmentEditor::AttachmentRows() const
{
    std::vector<std::string> rows;
    for (int index : FAttachmentIndexes) {
        const Domain::TOutlookItemAttachment& attachment = FAttachments[static_cast<size_t>(index)];
        rows.push_back(attachment.FileName + "  (" + QLocale(QLocale::German).toString(static_cast<qlonglong>(attachment.SizeBytes)).toStdString()
            + " Bytes)");
    }
    return rows;
}

// Notes files for the item without reading their contents; they go to the service and the
// repository in FinishSave, after the item itself is stored.
void TVelAppointmentEditor::AddFiles(const std::vector<std::string>& APaths)
{
    if (!AttachmentEnabled())
        return;
    for (const std::string& path : APaths) {
        // The overload with an error code does not throw: a missing path or a folder is passed
        // over and the remaining files are still taken.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        // The same path is not added twice, whether it was there before or comes up again in this
        // very call, since the list grows inside the loop.
        const bool known = std::any_of(FAttachments.begin(), FAttachments.end(),
            [&](const Domain::TOutlookItemAttachment& AAttachment) { return Core::AsciiEqualsIgnoreCase(AAttachment.LocalPath, path); });
        if (known)
            continue;
        Domain::TOutlookItemAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.ItemId = FAppointment.Id;
        attachment.ItemKind = "appointment";
        attachment.FileName = std::filesystem::path(path).filename().string();
        attachment.ContentType = "application/octet-stream";
        const auto size = std::filesystem::file_size(path, error);
        // A file whose size cannot be read is still added, with -1 for an unknown size.
        attachment.SizeBytes = error ? -1 : static_cast<int64_t>(size);
        attachment.LocalPath = path;
        attachment.SyncState = Domain::oassPendingUpload;
        FAttachments.push_back(std::move(attachment));
    }
    Changed();
}

// Takes a row of the visible list, translated through FAttachmentIndexes. Rows outside it, such as
// -1 for no selection, are ignored.
void TVelAppointmentEditor::RemoveAttachment(int ARow)
{
    if (FReadOnly || ARow < 0 || ARow >= static_cast<int>(FAttachmentIndexes.size()))
        return;
    const auto index = static_cast<size_t>(FAttachmentIndexes[static_cast<size_t>(ARow)]);
    // An attachment the server knows is only marked, so that the deletion can still be passed on
    // when saving; one without a server id is dropped at once. Erasing shifts the later positions,
    // so Changed has to rebuild the indexes before the next use.
    if (!Core::Trim(FAttachments[index].ServerId).empty())
        FAttachments[index].SyncState = Domain::oassPendingDelete;
    else
        FAttachments.erase(FAttachments.begin() + static_cast<ptrdiff_t>(index));
    Changed();
}

// Tells whether this program's user organises the meeting, which decides between "Senden" and
// plain saving and whether FinishSave may ask for an invitation. An item without an organizer
// address counts as the user's own.
bool TVelAppointmentEditor::OrganizedHere() const
{
    const std::string organizer = Core::TrimCopy(FAppointment.OrganizerAddress);
    if (organizer.empty())
        return true;
    const Core::TEntityId account = CalendarAccountId();
    // Only the account holding the calendar is compared. A meeting organised from another of the
    // user's accounts therefore counts as organised elsewhere.
    for (const Domain::TMailAccount& each : FAccounts)
        if (each.Id == account)
            return Core::AsciiEqualsIgnoreCase(Core::Trim(each.EmailAddress), organizer);
    // A calendar of no account of this program: the program organises what it holds.
    return !Core::IsEntityId(account);
}

// Finds the account to send from, in this order: the calendar's own account if its address is the
// organizer's or no organizer is named, then any account with the organizer's address, and last
// the calendar's account again. The result can be empty when the calendar has no known account.
Core::TEntityId MeetingSenderAccountId(Application::ICalendarRepository& ACalendar,
    Application::IAccountRepository& AAccounts, const Domain::TAppointment& AMeeting)
{
    Core::TEntityId holder;
    // A failed lookup is treated like a calendar without an account, so the search by address
    // below still gets its chance.
    try {
        holder = ACalendar.GetAccountIdForCalendar(AMeeting.CalendarId);
    } catch (const std::exception&) {
        holder.clear();
    }
    const std::string organizer = Core::TrimCopy(AMeeting.OrganizerAddress);
    if (organizer.empty())
        return holder;
    const std::vector<Domain::TMailAccount> accounts = AAccounts.GetAccounts();
    // Two accounts of one address: the calendar's own account is the organizer's.
    for (const Domain::TMailAccount& each : accounts)
        if (each.Id == holder && Core::AsciiEqualsIgnoreCase(Core::Trim(each.EmailAddress), organizer))
            return holder;
    for (const Domain::TMailAccount& each : accounts)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(each.EmailAddress), organizer))
            return each.Id;
    return holder;
}

// Goes by the item's calendar, not by the selection in the window; callers that need the selected
// one run TakeSelectedCalendar first. Empty without a repository.
Core::TEntityId TVelAppointmentEditor::CalendarAccountId() const
{
    return FRepository ? FRepository->GetAccountIdForCalendar(FAppointment.CalendarId) : Core::TEntityId {};
}

// Optional: without a reminder repository ForgoStartedReminders does nothing, and without a clock
// function it uses the system's time.
void TVelAppointmentEditor::BindReminders(
    std::shared_ptr<Application::IReminderRepository> AReminders, std::function<Core::TDateTime()> ANowUtc)
{
    FReminders = std::move(AReminders);
    FNowUtc = std::move(ANowUtc);
}

// What had already begun when the item was saved raises no reminder, as in the other desktop
// clients: the user has just written it down. Later occurrences of a series keep theirs. The
// day looked back over is the one the reminder check looks back over.
void TVelAppointmentEditor::ForgoStartedReminders(const Domain::TAppointment& AItem)
{
    if (!FReminders || AItem.ReminderMinutes < 0)
        return;
    const Core::TDateTime now = FNowUtc ? FNowUtc() : Core::TDateTime::Now();
    std::vector<Domain::TAppointment> occurrences;
    // A single item is checked directly, however long ago it began. A series is expanded over a
    // short window only; its end lies one millisecond past now, so an occurrence starting at this
    // very moment is inside.
    if (AItem.Recurrence == Domain::rkNone)
        occurrences.push_back(AItem);
    else
        Domain::ExpandAppointmentSeries(AItem, now.AddHours(-Infrastructure::TSqliteReminderRepository::WindowHoursBefore),
            now.AddMilliseconds(1), occurrences);
    // Each occurrence is dismissed under its own id, which leaves the later ones of the series
    // with their reminders.
    for (const Domain::TAppointment& occurrence : occurrences)
        if (occurrence.StartUtc <= now)
            FReminders->Dismiss(occurrence.Id, Domain::rmkAppointment);
}

// First step of a save: checks whether saving is possible, builds the item from the fields and
// sets the busy flag. An empty result means nothing was begun and FinishSave must not follow;
// after an item is returned, FinishSave has to be called to lower the flag.
std::optional<Domain::TAppointment> TVelAppointmentEditor::BeginSave()
{
    if (FReadOnly || FSaving || !FRepository)
        return std::nullopt;
    // Works on a copy. FAppointment keeps the version the user opened, which LostValuesText
    // compares with after a conflict and which stays in place if the write fails.
    Domain::TAppointment item = FAppointment;
    if (FFields.CalendarIndex >= 0 && FFields.CalendarIndex < static_cast<int>(FCalendars.size()))
        item.CalendarId = FCalendars[static_cast<size_t>(FFields.CalendarIndex)].Id;
    item.Subject = Core::TrimCopy(FFields.Subject);
    item.Location = Core::TrimCopy(FFields.Location);
    Core::TDateTime start = FFields.StartLocal;
    Core::TDateTime end = FFields.EndLocal;
    item.IsAllDay = FFields.AllDay;
    if (item.IsAllDay) {
        // The fields name the first and the last day; the stored end is the day after.
        start = start.DateOnly();
        end = std::max(end.DateOnly(), start).AddDays(1);
    } else if (end <= start) {
        // An end at or before the start, such as 10:00 to 09:30, is replaced by one hour after the
        // start, here 11:00.
        end = start.AddMinutes(60);
    }
    // Converting a local time can raise; that is reported before FSaving is set, so the window
    // stays usable and the user can correct the time.
    try {
        item.StartUtc = item.IsAllDay ? start : FLocalToUtc(start);
        item.EndUtc = item.IsAllDay ? end : FLocalToUtc(end);
    } catch (const std::exception& AError) {
        SetStatus(LocalizedRaisedText(AError.what()), true);
        if (FPromptError)
            FPromptError(AppointmentText("common.error", "Fehler"), AError.what());
        Changed();
        return std::nullopt;
    }
    if (Core::Trim(item.StartTimeZone).empty())
        item.StartTimeZone = FLocalZoneId();
    if (Core::Trim(item.EndTimeZone).empty())
        item.EndTimeZone = item.StartTimeZone;
    // An unset index of -1 is clamped to the first entry. The list must not be empty, or the upper
    // bound would be -1 and the clamp invalid.
    const auto choice = [](const std::vector<TAppointmentChoice>& AChoices, int AIndex) {
        return AChoices[static_cast<size_t>(std::clamp(AIndex, 0, static_cast<int>(AChoices.size()) - 1))].Value;
    };
    item.ShowAs = static_cast<Domain::TCalendarShowAs>(choice(FShowAsChoices, FFields.ShowAsIndex));
    item.ReminderMinutes = choice(FReminderChoices, FFields.ReminderIndex);
    // A changed occurrence repeats with its series, never on its own (a component with a
    // RECURRENCE-ID and a rule of its own is one that servers refuse).
    if (!ChangedOccurrence())
        item.Recurrence = static_cast<Domain::TRecurrenceKind>(std::clamp(FFields.RecurrenceIndex, 0, 6));
    item.Body = FFields.Body;
    item.RequiredAttendees = Core::TrimCopy(FFields.RequiredAttendees);
    item.OptionalAttendees = Core::TrimCopy(FFields.OptionalAttendees);
    item.ResourceAttendees = Core::TrimCopy(FFields.ResourceAttendees);
    item.AllowNewTimeProposal = FFields.AllowNewTimeProposal;
    // An unticked box clears the provider only while the item has no server id; an item the server
    // already has keeps the provider stored with it.
    if (FFields.OnlineMeeting)
        item.OnlineMeetingProvider = "teamsForBusiness";
    else if (Core::Trim(item.ServerId).empty())
        item.OnlineMeetingProvider.clear();
    item.IsMeeting = FMeetingMode;
    // Counts what remains after the save: the indexes leave out attachments marked for deletion.
    item.HasAttachments = !FAttachmentIndexes.empty();

    SetStatus(AppointmentText("appointment.status.saving", "Termin wird gespeichert ..."));
    // From here on a second BeginSave returns nothing, until FinishSave or a new BeginEdit lowers
    // the flag.
    FSaving = true;
    Changed();
    return item;
}

// Does the write and turns each exception into a field of the outcome. It leaves status, fields
// and flags alone, so it can be kept apart from the steps that update the window; FinishSave reads
// the outcome afterwards.
void TVelAppointmentEditor::WriteItem(
    Application::TAppointmentService* AService, Domain::TAppointment& AItem, TAppointmentWriteOutcome& AOutcome)
{
    try {
        if (AService != nullptr) {
            AService->SaveAppointment(AItem);
            // Asked right after the save, since the service answers for its last one.
            AOutcome.InvitationSent = AService->LastSaveSentMeetingInvitation();
        } else if (FRepository) {
            FRepository->SaveAppointment(AItem);
        }
        // Reached only if nothing was raised; each handler below leaves it unset.
        AOutcome.Stored = true;
    } catch (const Core::EAbort&) {
        // Cancelling is not an error and gets no error text. A request may have gone out before it
        // took effect, so the service is asked which resource is in doubt and what would have to
        // be restored. The two special handlers stand before the general one, because handlers are
        // tried in order.
        AOutcome.Cancelled = true;
        if (AService != nullptr) {
            AOutcome.UncertainResourceUrl = AService->LastUncertainResourceUrl();
            AOutcome.UncertainRestore = AService->LastUncertainRestore();
        }
    } catch (const Application::EDavResourceConflict& AError) {
        AOutcome.Conflict = true;
        AOutcome.Error = AError.what();
    } catch (const std::exception& AError) {
        AOutcome.Error = AError.what();
    }
}

// Lists what the refused edit contained and the opened version did not, for the conflict message.
// It relies on FAppointment still being the opened version, so it has to run before FinishSave
// takes a new item over.
std::string TVelAppointmentEditor::LostValuesText(const Domain::TAppointment& AItem) const
{
    const auto local = [this](const Domain::TAppointment& A, Core::TDateTime AValue) {
        // Formatting before comparing keeps differences below the minute out of the message.
        // All-day dates are stored unconverted and shown that way.
        return AppointmentFormatDate(A.IsAllDay ? AValue : FUtcToLocal(AValue), "dd.mm.yyyy HH:nn");
    };
    std::string text;
    AddLostValue(text, "appointment.label.subject", "Titel", AItem.Subject, FAppointment.Subject);
    AddLostValue(text, "appointment.label.location", "Ort", AItem.Location, FAppointment.Location);
    AddLostValue(text, "appointment.label.start", "Beginn", local(AItem, AItem.StartUtc), local(FAppointment, FAppointment.StartUtc));
    AddLostValue(text, "appointment.label.end", "Ende", local(AItem, AItem.EndUtc), local(FAppointment, FAppointment.EndUtc));
    AddLostValue(text, "appointment.label.required", "Erforderlich", AItem.RequiredAttendees, FAppointment.RequiredAttendees);
    AddLostValue(text, "appointment.label.optional", "Optional", AItem.OptionalAttendees, FAppointment.OptionalAttendees);
    AddLostValue(text, "appointment.label.resources", "Ressourcen", AItem.ResourceAttendees, FAppointment.ResourceAttendees);
    AddLostValue(text, "appointment.label.notes", "Notizen", AItem.Body, FAppointment.Body);
    return text;
}

// Last step of a save: takes the outcome over and returns true only if the item and its
// attachments were stored, which is the sign for closing the window. Each way out past the first
// check lowers FSaving, or no further save could begin.
bool TVelAppointmentEditor::FinishSave(const Domain::TAppointment& AItem, const TAppointmentWriteOutcome& AOutcome)
{
    if (!FSaving)
        return false;
    if (!AOutcome.Stored) {
        FSaving = false;
        if (AOutcome.Cancelled) {
            // Nothing was stored; what the user typed stays in the window. A request that
            // may have reached the server is said to have: discarded, its item is removed
            // there once it shows.
            if (!AOutcome.UncertainResourceUrl.empty()) {
                // Remembered for DiscardUncertainWrite, in case the user gives the item up. The
                // item is kept as it was sent, since the fields may change afterwards.
                FUncertainResourceUrl = AOutcome.UncertainResourceUrl;
                FUncertainRestore = AOutcome.UncertainRestore;
                FUncertainItem = AItem;
            }
            SetStatus(AOutcome.UncertainResourceUrl.empty()
                    ? AppointmentText("appointment.status.saveCancelled", "Das Speichern wurde abgebrochen.")
                    : !AOutcome.UncertainRestore.empty()
                    ? AppointmentText("appointment.status.changeUncertain",
                        "Das Speichern wurde abgebrochen, die Anfrage hat den Server aber womöglich schon erreicht. Verwerfen Sie "
                        "Ihre Änderungen, stellt Velmora dort die vorige Fassung wieder her.")
                    : AppointmentText("appointment.status.saveUncertain",
                        "Das Speichern wurde abgebrochen, die Anfrage hat den Server aber womöglich schon erreicht. Verwerfen Sie "
                        "den Termin, entfernt Velmora ihn dort, sobald er sich zeigt."));
            Changed();
            return false;
        }
        if (AOutcome.Conflict) {
            // The server's version holds: the user learns which changes it did not take,
            // and they stay in the fields to be copied; closing asks before they go.
            const std::string lost = LostValuesText(AItem);
            std::string text = LocalizedFormat("appointment.conflict.text",
                "Konflikt: Der Termin „%s“ wurde inzwischen auf dem Server geändert. Die Fassung des Servers gilt; Ihre Änderungen wurden nicht gespeichert.",
                { FAppointment.Subject });
            if (!lost.empty())
                text += " " + LocalizedFormat("appointment.conflict.lost", "Nicht übernommen: %s.", { lost });
            FUnsavedConflict = true;
            SetStatus(text, true);
            Changed();
            if (FPromptError)
                FPromptError(AppointmentText("appointment.conflict.title", "Konflikt beim Speichern"), text);
            return false;
        }
        // A server's refusal is raised in German: the user reads it in the window's language.
        const std::string error = LocalizedRaisedText(AOutcome.Error);
        SetStatus(error, true);
        Changed();
        if (FPromptError)
            FPromptError(AppointmentText("common.error", "Fehler"), error);
        return false;
    }
    FUnsavedConflict = false;
    // The resource this save wrote is the user's now, whatever an earlier cancelled one made.
    FUncertainResourceUrl.clear();
    // From now on the stored version is the one being edited, including whatever the write filled
    // in.
    FAppointment = AItem;
    try {
        ForgoStartedReminders(AItem);
        if (FOutlookRepository) {
            // The service gets the list before the repository stores it, so that what it changes
            // in the entries is kept.
            if (FOutlookFeatureService)
                FOutlookFeatureService->PrepareItemAttachments(CalendarAccountId(), FAppointment.Id, "appointment", FAttachments);
            FOutlookRepository->ReplaceItemAttachments(FAppointment.Id, "appointment", FAttachments);
        }
    } catch (const std::exception& AError) {
        // The item itself is stored by now and only what follows it failed. The window stays open
        // with the error, and as FAppointment is already the stored version, another save goes on
        // from there.
        FSaving = false;
        SetStatus(LocalizedRaisedText(AError.what()), true);
        Changed();
        if (FPromptError)
            FPromptError(AppointmentText("common.error", "Fehler"), AError.what());
        return false;
    }
    FSaving = false;
    FStatusText.clear();
    // Comes before Changed and the callback, so that neither finds an item that still counts as
    // changed.
    MarkUnchanged();
    Changed();
    // Comes last, when the editor is settled. The callback runs for a meeting with required
    // attendees, organised here, whose invitation the service has not sent itself; without these
    // conditions attendees could be invited twice or by someone who is not the organizer.
    if (FAppointment.IsMeeting && !Core::Trim(FAppointment.RequiredAttendees).empty() && !AOutcome.InvitationSent
        && OrganizedHere() && OnMeetingInvitation)
        OnMeetingInvitation(FAppointment);
    return true;
}

// The three steps in one go on the calling thread. A write in the background uses the same
// BeginSave and FinishSave around its own write.
bool TVelAppointmentEditor::Save()
{
    std::optional<Domain::TAppointment> item = BeginSave();
    if (!item)
        return false;
    TAppointmentWriteOutcome outcome;
    WriteItem(FAppointmentService, *item, outcome);
    return FinishSave(*item, outcome);
}

// Fetches the attendees' availability for the seven days from the chosen start and hands it to
// TakeAvailability. Failures end up in the panel and the status rather than leaving this method.
void TVelAppointmentEditor::SchedulingAssistant()
{
    if (!FAppointmentService || FReadOnly || FAssistantRunning)
        return;
    TakeSelectedCalendar();
    const std::string attendees
        = SchedulingAttendeeText(FFields.RequiredAttendees, FFields.OptionalAttendees, FFields.ResourceAttendees);
    if (attendees.empty()) {
        SetStatus(AppointmentText("appointment.status.noAttendees", "Bitte zuerst Teilnehmer eintragen."));
        Changed();
        return;
    }
    FSchedulingPanelVisible = true;
    FAvailabilityText = AppointmentText("appointment.availability.loading", "Verfügbarkeit wird geladen ...");
    FSuggestionRows.clear();
    FSelectedSuggestionRow = -1;
    // Set before Changed, whose callback could lead back here; a second request is then refused at
    // the top.
    FAssistantRunning = true;
    Changed();
    try {
        const Core::TDateTime start = FLocalToUtc(FFields.StartLocal);
        Core::TDateTime end = FLocalToUtc(FFields.EndLocal);
        if (end <= start)
            end = start.AddMinutes(60);
        // Searches for at least half an hour: a 15-minute item looks for 30 minutes, a 90-minute
        // one for 90.
        const int32_t duration = std::max<int32_t>(30, static_cast<int32_t>(end.MillisecondsSince(start) / 60'000));
        const std::vector<Domain::TAvailabilitySlot> busySlots
            = FAppointmentService->GetAvailability(FAppointment.CalendarId, attendees, start, start.AddHours(168));
        TakeAvailability(busySlots, start, end, duration);
        SetStatus(AppointmentText("appointment.status.availabilityCurrent", "Verfügbarkeit ist aktuell."));
    } catch (const std::exception& AError) {
        FAvailabilityText = AError.what();
        SetStatus(LocalizedRaisedText(AError.what()), true);
    }
    FAssistantRunning = false;
    Changed();
}

// Turns busy slots into the three views of the panel: timeline, availability text and suggestions.
// Slots and both times come in UTC; the views show local time.
void TVelAppointmentEditor::TakeAvailability(const std::vector<Domain::TAvailabilitySlot>& ASlots, Core::TDateTime AStartUtc,
    Core::TDateTime AEndUtc, int32_t ADurationMinutes)
{
    const std::vector<Domain::TAvailabilitySlot>& busySlots = ASlots;
    const Core::TDateTime start = AStartUtc;
    const Core::TDateTime end = AEndUtc;
    const int32_t duration = ADurationMinutes;
    FSchedulingPanelVisible = true;
    FSuggestionRows.clear();
    FSelectedSuggestionRow = -1;
    // A converted copy for timeline and text. The slots passed in stay in UTC, because the
    // suggestions further down are worked out from them together with the UTC start.
    std::vector<Domain::TAvailabilitySlot> local = busySlots;
    for (Domain::TAvailabilitySlot& slot : local) {
        slot.StartUtc = FUtcToLocal(slot.StartUtc);
        slot.EndUtc = FUtcToLocal(slot.EndUtc);
    }
    const Core::TDateTime localStart = FUtcToLocal(start);
    // Milliseconds past the full hour: a start at 10:40 gives 40 minutes, so the timeline begins
    // at 10:00 and runs to 10:00 the next day.
    const int64_t intoHour = localStart.MillisecondsSince(localStart.DateOnly()) % 3'600'000;
    const Core::TDateTime from = localStart.AddMilliseconds(-intoHour);
    SetTimelineAvailability(FTimeline, local, from, from.AddHours(24), localStart, FUtcToLocal(end));
    // Counts the availabilities taken. TimelineSelectionChanged leaves it alone, so new data can
    // be told from a mere change of the selection.
    ++FTimelineGeneration;
    std::string text;
    for (const Domain::TAvailabilitySlot& slot : local) {
        if (!text.empty())
            text += "\n";
        text += slot.Address + " · " + AvailabilityStateText(slot.State) + " · " + AppointmentFormatDate(slot.StartUtc, "dd.mm.yyyy HH:nn")
            + "–" + AppointmentFormatDate(slot.EndUtc, "HH:nn");
        if (!Core::Trim(slot.Subject).empty())
            text += " · " + slot.Subject;
    }
    FAvailabilityText = text.empty()
        ? AppointmentText("appointment.availability.noConflicts", "Im ausgewählten Zeitraum wurden keine Konflikte gemeldet.")
        : text;
    // Minutes since midnight, 8:00 to 18:00 from Monday to Friday, used unless the account has
    // working hours of its own.
    int32_t workStart = 480;
    int32_t workEnd = 1080;
    std::string days = "monday,tuesday,wednesday,thursday,friday";
    Domain::TWorkingHoursProfile profile;
    if (FOutlookRepository && FOutlookRepository->GetWorkingHours(CalendarAccountId(), profile)) {
        // The start is held to 1439 at most, so that the end's lower bound of start plus one never
        // passes 1440. The span is thus at least one minute: a profile of 600 to 540 gives 600 to
        // 601.
        workStart = std::clamp(profile.StartMinutes, 0, 1439);
        workEnd = std::clamp(profile.EndMinutes, workStart + 1, 1440);
        if (!Core::Trim(profile.DaysOfWeek).empty())
            days = profile.DaysOfWeek;
    }
    FMeetingSuggestions = Application::TOutlookFeatureService::BuildMeetingSuggestions(busySlots, FFields.RequiredAttendees,
        FFields.OptionalAttendees, start, start.AddHours(168), duration, workStart, workEnd, days);
    // Shows at most 20 rows in the order of the suggestions, so row n stands for suggestion n,
    // which UseSuggestion relies on.
    for (const Domain::TMeetingSuggestion& suggestion : FMeetingSuggestions) {
        if (FSuggestionRows.size() >= 20)
            break;
        FSuggestionRows.push_back(LocalizedFormat("appointment.suggestion.item", "%s–%s · %d %% · %d erforderliche Konflikte",
            { AppointmentSuggestionStart(FUtcToLocal(suggestion.StartUtc)),
                AppointmentFormatDate(FUtcToLocal(suggestion.EndUtc), "HH:nn"), suggestion.Quality, suggestion.RequiredConflicts }));
    }
    // The informational row is for reading only: the selection stays at -1, and UseSuggestion
    // refuses it because there is no suggestion behind it.
    if (FSuggestionRows.empty())
        FSuggestionRows.push_back(AppointmentText("appointment.suggestion.none", "Kein konfliktarmer Termin gefunden."));
    else
        FSelectedSuggestionRow = 0;
    Changed();
}

void TVelAppointmentEditor::UseSuggestion(int ARow)
{
    // The informational row lies outside the suggestions of the last run.
    if (ARow < 0 || ARow >= static_cast<int>(FSuggestionRows.size()) || ARow >= static_cast<int>(FMeetingSuggestions.size()))
        return;
    const Domain::TMeetingSuggestion& suggestion = FMeetingSuggestions[static_cast<size_t>(ARow)];
    // Start and end are both taken from the suggestion, so its length replaces the one set before.
    FFields.StartLocal = FUtcToLocal(suggestion.StartUtc);
    FFields.EndLocal = FUtcToLocal(suggestion.EndUtc);
    FSelectedSuggestionRow = ARow;
    SetStatus(AppointmentText("appointment.suggestion.applied", "Der vorgeschlagene Zeitraum wurde übernommen."));
    Changed();
}

// Takes over a period chosen in the timeline, in local time, into the fields and back into the
// timeline.
void TVelAppointmentEditor::TimelineSelectionChanged(Core::TDateTime AStartLocal, Core::TDateTime AEndLocal)
{
    FFields.StartLocal = AStartLocal;
    FFields.EndLocal = AEndLocal;
    // The timeline's members hold local times despite their names, as TakeAvailability fills them;
    // converting here would shift the selection.
    FTimeline.SelectedStartUtc = AStartLocal;
    FTimeline.SelectedEndUtc = AEndLocal;
    SetStatus(AppointmentText("appointment.timeline.applied", "Der Zeitraum aus der grafischen Terminplanung wurde übernommen."));
    Changed();
}

// Reads the attendees' answers from the server. The rows are emptied first, so old answers do not
// stay beside an error text.
void TVelAppointmentEditor::RefreshTracking()
{
    FTrackingRows.clear();
    // Without a server id there is nothing to ask for; this is explained in the list and is not
    // shown as an error.
    if (!FOutlookFeatureService || Core::Trim(FAppointment.ServerId).empty()) {
        FTrackingRows.push_back(AppointmentText("appointment.tracking.unsent", "Antwortstatus ist nach dem ersten Senden verfügbar."));
        Changed();
        return;
    }
    try {
        const std::vector<Domain::TMeetingTrackingEntry> entries
            = FOutlookFeatureService->RefreshMeetingTracking(CalendarAccountId(), FAppointment.Id, FAppointment.ServerId);
        for (const Domain::TMeetingTrackingEntry& entry : entries)
            FTrackingRows.push_back(entry.DisplayName + " <" + entry.Address + "> — " + TrackingStatusText(entry.Status));
        if (entries.empty())
            FTrackingRows.push_back(AppointmentText("appointment.tracking.none", "Der Server meldet noch keine Antworten."));
        SetStatus(AppointmentText("appointment.tracking.refreshed", "Teilnehmerantworten wurden aktualisiert."));
    } catch (const std::exception& AError) {
        FTrackingRows.push_back(AError.what());
        SetStatus(LocalizedRaisedText(AError.what()), true);
    }
    Changed();
}

// Asks the calendar's server for its rooms and picks the first one found. Through RoomChosen that
// replaces the location typed so far.
void TVelAppointmentEditor::FindRoom()
{
    if (!FAppointmentService || FReadOnly || FRoomSearchRunning)
        return;
    TakeSelectedCalendar();
    FSchedulingPanelVisible = true;
    FRoomSearchRunning = true;
    Changed();
    try {
        // If this raises, the assignment does not happen, and the rooms and rows of the last
        // search stay as they were, still in step.
        FRooms = FAppointmentService->GetRooms(FAppointment.CalendarId);
        FRoomRows.clear();
        for (const Domain::TDirectoryRoom& room : FRooms)
            FRoomRows.push_back(AppointmentRoomCaption(room));
        FSelectedRoom = -1;
        // No rooms is a valid answer and leaves location and resources alone.
        if (FRooms.empty())
            SetStatus(AppointmentText("appointment.status.noRooms", "Der Server hat keine Räume gemeldet."));
        else
            RoomChosen(0);
    } catch (const std::exception& AError) {
        SetStatus(LocalizedRaisedText(AError.what()), true);
    }
    FRoomSearchRunning = false;
    Changed();
}

// Enters the room as location and, if it has an address, as a resource attendee too, so that the
// room is invited.
void TVelAppointmentEditor::RoomChosen(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FRooms.size()))
        return;
    FSelectedRoom = AIndex;
    const Domain::TDirectoryRoom& room = FRooms[static_cast<size_t>(AIndex)];
    FFields.Location = room.DisplayName;
    const std::string address = Core::TrimCopy(room.EmailAddress);
    // Choosing the same room again does not add it twice; the address is looked for anywhere in
    // the list, whatever its case.
    if (!address.empty() && !AppointmentContainsFolded(FFields.ResourceAttendees, address)) {
        const std::string current = Core::TrimCopy(FFields.ResourceAttendees);
        const std::string attendee = AppointmentAttendeeText(room.DisplayName, address);
        FFields.ResourceAttendees = current.empty() ? attendee : current + "; " + attendee;
    }
    SetStatus(AppointmentRoomStatus(room));
    Changed();
}

// Swapping empties the member, so a request is handed out once and a later redraw does not pull
// the focus back.
std::string TVelAppointmentEditor::TakeFocusRequest()
{
    std::string request;
    request.swap(FFocusRequest);
    return request;
}

// Called when the user gives up an item whose cancelled write may have reached the server. Does
// nothing if there is no such write, which is also the case after a successful save, since
// FinishSave clears the address.
void TVelAppointmentEditor::DiscardUncertainWrite()
{
    if (FUncertainResourceUrl.empty() || FAppointmentService == nullptr)
        return;
    try {
        FAppointmentService->DiscardUncertainWrite(FUncertainItem, FUncertainResourceUrl, FUncertainRestore);
    } catch (const std::exception& AError) {
        SetStatus(LocalizedRaisedText(AError.what()), true);
    }
    // Cleared after a failure too, so the attempt is made once for each uncertain write.
    FUncertainResourceUrl.clear();
    FUncertainRestore.clear();
}

// Sets the text without notifying; callers follow up with Changed. Each call sets the error flag
// anew, so a normal message ends an earlier error.
void TVelAppointmentEditor::SetStatus(const std::string& AText, bool AError)
{
    FStatusText = AText;
    FStatusIsError = AError;
}

// Closes a change of state. It has to run after each change to FAttachments, as the row numbers
// depend on the indexes built here.
void TVelAppointmentEditor::Changed()
{
    // Positions of the attachments not marked for deletion: of three with the second marked, the
    // list holds 0 and 2, and row 1 means attachment 2.
    FAttachmentIndexes.clear();
    for (size_t i = 0; i < FAttachments.size(); ++i)
        if (FAttachments[i].SyncState != Domain::oassPendingDelete)
            FAttachmentIndexes.push_back(static_cast<int>(i));
    if (OnChanged)
        OnChanged();
}

}
