// Calendars, appointments, free/busy, working hours and rooms of TMicrosoftGraphClient.
// Every time read or written is UTC (the client asks Graph for UTC); dates without a time
// are the UTC calendar date.

#include "Infrastructure/Graph/MicrosoftGraph.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/GraphPaging.h"
#include "Infrastructure/Graph/GraphRecurrence.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Velmora::Infrastructure {

using Domain::TAppointment;
using GraphInternal::JoinedTexts;
using GraphInternal::Repaired;
using GraphInternal::WalkPages;

namespace {

constexpr const char* CalendarIdMissing = "Die Microsoft-365-Kalenderkennung fehlt.";
constexpr const char* AppointmentTimesInvalid = "Das Terminende muss nach dem Beginn liegen.";

// Starts with "&" because it is appended to a query that already holds the start and end of the
// view. ReadAppointment sees only the members named here: a field it reads but that is missing
// from this list would silently take its default.
const char* const CalendarViewSelect = "&$top=250&$orderby=start/dateTime&$select=id,subject,body,"
                                       "start,end,isAllDay,showAs,type,location,attendees,categories,"
                                       "sensitivity,importance,isReminderOn,reminderMinutesBeforeStart,"
                                       "isOrganizer,organizer,recurrence,seriesMasterId,originalStart,"
                                       "iCalUId,isCancelled,allowNewTimeProposals,isOnlineMeeting,hasAttachments,"
                                       "onlineMeetingProvider,onlineMeeting,webLink";

bool Is(std::string_view AText, std::string_view AWord) { return Core::AsciiEqualsIgnoreCase(AText, AWord); }

// Unknown or missing text counts as normal, so a new importance value does not make an appointment
// unreadable.
Domain::TMailPriority ParsePriority(std::string_view AText)
{
    return Is(AText, "high") ? Domain::mpHigh : Is(AText, "low") ? Domain::mpLow : Domain::mpNormal;
}

const char* PriorityText(Domain::TMailPriority APriority)
{
    return APriority == Domain::mpLow ? "low" : APriority == Domain::mpHigh ? "high" : "normal";
}

// Reads only the "dateTime" part and ignores the "timeZone" beside it. That is correct only as
// long as the client asks Graph for UTC.
Core::TDateTime MemberDateTime(const TGraphJson& AObject, std::string_view AName)
{
    return ParseGraphDateTime(GraphJsonText(GraphJsonMember(&AObject, AName), "dateTime"));
}

// The recurrence members of an event's "recurrence" object.
void ReadAppointmentRecurrence(const TGraphJson& AEvent, TAppointment& AAppointment)
{
    // A single appointment has no recurrence object, so the lookups below pass null on to one
    // another and rely on the helpers accepting it. Only the block that dereferences the pattern
    // needs its own check.
    const TGraphJson* recurrence = GraphJsonObject(GraphJsonMember(&AEvent, "recurrence"));
    const TGraphJson* pattern = GraphJsonObject(GraphJsonMember(recurrence, "pattern"));
    const TGraphJson* range = GraphJsonObject(GraphJsonMember(recurrence, "range"));
    AAppointment.Recurrence = ParseGraphRecurrenceKind(GraphJsonText(pattern, "type"));
    if (pattern) {
        // An interval of 0 or less would describe a series that does not advance, so it is raised
        // to 1, which is also the value for a missing member.
        AAppointment.RecurrenceInterval = std::max(1, GraphJsonInt(*pattern, "interval", 1));
        AAppointment.RecurrenceDayOfMonth = GraphJsonInt(*pattern, "dayOfMonth", 0);
        AAppointment.RecurrenceMonth = GraphJsonInt(*pattern, "month", 0);
        AAppointment.RecurrenceWeekIndex = ParseGraphWeekIndex(GraphJsonText(*pattern, "index"));
        AAppointment.RecurrenceDaysOfWeek = JoinedTexts(*pattern, "daysOfWeek", ",", false);
    }
    // The end date and the count exclude each other; only the one that belongs to the range type
    // is filled. Any other type, and a missing range, is taken as a series without end.
    const std::string rangeType = GraphJsonText(range, "type");
    if (Is(rangeType, "endDate")) {
        AAppointment.RecurrenceRange = Domain::rrkEndDate;
        AAppointment.RecurrenceEndUtc = ParseGraphDateTime(GraphJsonText(range, "endDate"));
    } else if (Is(rangeType, "numbered")) {
        AAppointment.RecurrenceRange = Domain::rrkNumbered;
        AAppointment.RecurrenceCount = GraphJsonInt(*range, "numberOfOccurrences", 0);
    } else
        AAppointment.RecurrenceRange = Domain::rrkNoEnd;
}

// Fills a local appointment and moves it into AResult only at the end. When it returns false, for
// an event without an id or with an end not after its start, the caller's object is unchanged.
bool ReadAppointment(const TGraphJson& AEvent, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId, TAppointment& AResult)
{
    TAppointment a;
    a.RecurrenceInterval = 1;
    a.StartTimeZone.clear();
    a.EndTimeZone.clear();
    a.ReminderMinutes = 0;
    a.ServerId = GraphJsonText(AEvent, "id");
    if (a.ServerId.empty())
        return false;
    // The local id is derived from account, calendar and server id together. The same server id
    // read under another calendar therefore gets a different local id, and changing this text
    // would detach stored appointments from their events.
    const std::string scope = "microsoft-graph-appointment:" + AAccountId + ":" + ACalendarId;
    a.Id = Core::StableEntityId(scope, a.ServerId);
    const std::string master = GraphJsonText(AEvent, "seriesMasterId");
    // An occurrence builds its master's id with the same scope that the master uses for its own
    // Id, so the two match. A single appointment or a master refers to itself.
    a.SeriesMasterId = master.empty() ? a.Id : Core::StableEntityId(scope, master);
    a.CalendarId = ACalendarId;
    a.Subject = Repaired(GraphJsonText(AEvent, "subject"));
    a.Location = Repaired(GraphJsonText(GraphJsonMember(&AEvent, "location"), "displayName"));
    a.StartUtc = MemberDateTime(AEvent, "start");
    a.StartTimeZone = GraphJsonText(GraphJsonMember(&AEvent, "start"), "timeZone");
    a.EndUtc = MemberDateTime(AEvent, "end");
    a.EndTimeZone = GraphJsonText(GraphJsonMember(&AEvent, "end"), "timeZone");
    // Zero length is rejected too: 10:00 to 10:00 is dropped, while an all-day event from midnight
    // to the next midnight passes.
    if (!(a.StartUtc < a.EndUtc))
        return false;
    a.IsAllDay = GraphJsonBool(AEvent, "isAllDay", false);
    a.ShowAs = ParseGraphShowAs(GraphJsonText(AEvent, "showAs"));
    a.HasAttachments = GraphJsonBool(AEvent, "hasAttachments", false);
    ReadAppointmentRecurrence(AEvent, a);
    const std::string type = GraphJsonText(AEvent, "type");
    // An "exception" is an occurrence that was changed on its own. It still belongs to a series,
    // so both types set the flag, while single events and masters do not.
    a.IsOccurrence = Is(type, "occurrence") || Is(type, "exception");
    a.OriginalStartUtc = ParseGraphDateTime(GraphJsonText(AEvent, "originalStart"));
    a.ICalUid = GraphJsonText(AEvent, "iCalUId");
    a.IsCancelled = GraphJsonBool(AEvent, "isCancelled", false);
    a.AllowNewTimeProposal = GraphJsonBool(AEvent, "allowNewTimeProposals", true);
    a.OnlineMeetingProvider = GraphJsonText(AEvent, "onlineMeetingProvider");
    a.OnlineMeetingUrl = GraphJsonText(GraphJsonMember(&AEvent, "onlineMeeting"), "joinUrl");
    // Without a join link the field takes the event's web link. A filled OnlineMeetingUrl is
    // therefore no proof of an online meeting.
    if (Core::Trim(a.OnlineMeetingUrl).empty())
        a.OnlineMeetingUrl = GraphJsonText(AEvent, "webLink");
    const TGraphJson* body = GraphJsonMember(&AEvent, "body");
    a.Body = Repaired(GraphJsonText(body, "content"));
    // The body is kept as plain text only. The content type has to be checked first, because
    // running plain text through the HTML conversion could swallow parts that look like tags.
    if (Is(GraphJsonText(body, "contentType"), "html"))
        a.Body = Domain::HtmlToPlainText(a.Body);
    // Minutes are taken over only when the reminder is switched on. Graph can report 15 minutes
    // for a reminder that is off, and that must stay 0 here, since BuildAppointmentJson switches
    // the reminder on for any value above 0.
    if (GraphJsonBool(AEvent, "isReminderOn", false))
        a.ReminderMinutes = GraphJsonInt(AEvent, "reminderMinutesBeforeStart", 0);
    a.Categories = JoinedTexts(AEvent, "categories", ";", true);
    a.IsPrivate = Is(GraphJsonText(AEvent, "sensitivity"), "private");
    a.Priority = ParsePriority(GraphJsonText(AEvent, "importance"));
    const TGraphJson* attendees = GraphJsonArray(GraphJsonMember(&AEvent, "attendees"));
    // Decided by the raw array, before the loop below skips entries that cannot be formatted. An
    // event whose attendees are all unreadable is still a meeting, with empty attendee lists.
    a.IsMeeting = attendees && !attendees->empty();
    const TGraphJson* organizer = GraphJsonMember(GraphJsonMember(&AEvent, "organizer"), "emailAddress");
    a.OrganizerAddress = Repaired(Core::Trim(GraphJsonText(organizer, "address")));
    a.OrganizerName = Repaired(GraphJsonText(organizer, "name"));
    if (attendees)
        for (const TGraphJson& attendee : *attendees) {
            if (!attendee.is_object())
                continue;
            std::string formatted = FormatGraphRecipient(attendee);
            if (formatted.empty())
                continue;
            const std::string kind = GraphJsonText(attendee, "type");
            // Anything that is neither optional nor resource, including a missing type, goes to
            // the required list, so no formatted attendee is lost. The reference selects the list
            // that the separator and the text are appended to.
            std::string& list = Is(kind, "optional") ? a.OptionalAttendees : Is(kind, "resource") ? a.ResourceAttendees : a.RequiredAttendees;
            if (!list.empty())
                list += "; ";
            list += formatted;
        }
    // Comes last so that it works on the finished texts, including the attendee lists built just
    // above.
    Domain::RepairAppointmentText(a);
    AResult = std::move(a);
    return true;
}

// Equal times fail as well. Both callers run this before their request, so an invalid appointment
// causes no change on the server.
void RequireTimes(const TAppointment& AAppointment)
{
    if (!(AAppointment.StartUtc < AAppointment.EndUtc))
        throw Core::EArgumentOutOfRangeException(AppointmentTimesInvalid);
}

// For answers whose content is required: valid JSON that is an array, a string or null raises
// EConvertError with the caller's message instead of being read as an empty result.
TGraphJson ParseObject(const std::string& AText, const char* AError)
{
    TGraphJson value = ParseGraphJson(AText);
    if (!value.is_object())
        throw Core::EConvertError(AError);
    return value;
}

// "hh:mm[:ss...]" as minutes after midnight; ACurrent when the text has no two parts.
int32_t ReadClockMinutes(std::string_view AText, int32_t ACurrent)
{
    size_t colon = AText.find(':');
    if (colon == std::string_view::npos)
        return ACurrent;
    // Seconds and fractions are cut off at the second colon. With "17:30:00" the rest is "30:00",
    // the minutes text is "30", and the result is 17 * 60 + 30 = 1050. Without a second colon the
    // whole rest is the minutes text.
    std::string_view rest = AText.substr(colon + 1);
    std::string_view minutesText = rest.substr(0, rest.find(':'));
    // Wraps the text in a small JSON object so that GraphJsonInt does the conversion and supplies
    // the default. Each part falls back separately: with ACurrent 1020, unreadable hours become 17
    // and unreadable minutes 0.
    auto parse = [](std::string_view AValue, int32_t ADefault) {
        TGraphJson holder = {{"v", std::string(AValue)}};
        return GraphJsonInt(holder, "v", ADefault);
    };
    const int32_t hours = parse(AText.substr(0, colon), ACurrent / 60);
    const int32_t minutes = parse(minutesText, ACurrent % 60);
    // 1440 is midnight at the end of the day and is allowed. "25:00" gives 1500 and is cut back to
    // 1440.
    return std::clamp(hours * 60 + minutes, 0, 1440);
}

}

// Applies the same rules to a single event as GetAppointments does to a page of them. False covers
// both JSON that is no object and an event that ReadAppointment rejects; AAppointment then keeps
// its content.
bool TMicrosoftGraphClient::ParseAppointment(const std::string& AEventJson, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
    TAppointment& AAppointment)
{
    TGraphJson value = ParseGraphJson(AEventJson);
    return value.is_object() && ReadAppointment(value, AAccountId, ACalendarId, AAppointment);
}

std::vector<Domain::TMailCalendar> TMicrosoftGraphClient::GetCalendars(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
    const std::string& AOwnerDisplayName)
{
    std::vector<Domain::TMailCalendar> result;
    // The mailbox prefix is part of the scope, so calendars reached through one account but in
    // different mailboxes do not share ids.
    const std::string scope = "microsoft-graph-calendar:" + AAccountId + ":" + MailboxPrefix();
    // A prefix other than "me" means the client is working on somebody else's mailbox, so every
    // calendar of this walk is marked as shared.
    const bool shared = !Core::AsciiEqualsIgnoreCase(MailboxPrefix(), "me");
    WalkPages(*this, "me/calendars?$top=250&$select=id,name,color,isDefaultCalendar,canEdit,canShare,canViewPrivateItems",
        "Microsoft Graph lieferte keine Kalenderliste.", [&](const TGraphJson& AItem) {
            Domain::TMailCalendar c;
            c.ServerId = GraphJsonText(AItem, "id");
            if (c.ServerId.empty())
                return true;
            c.Id = Core::StableEntityId(scope, c.ServerId);
            c.AccountId = AAccountId;
            c.DisplayName = Repaired(GraphJsonText(AItem, "name"));
            // A calendar without a usable name is shown under its owner's name. The name stays
            // blank when the owner's name is blank too.
            if (Core::Trim(c.DisplayName).empty())
                c.DisplayName = Core::TrimCopy(AOwnerDisplayName);
            c.Color = GraphCalendarColor(GraphJsonText(AItem, "color"));
            c.IsDefault = GraphJsonBool(AItem, "isDefaultCalendar", false);
            c.OwnerAddress = Core::AsciiLowerCase(Core::Trim(AOwnerAddress));
            c.IsShared = shared;
            // A missing "canEdit" counts as editable; only an explicit false makes the calendar
            // read-only.
            c.IsReadOnly = !GraphJsonBool(AItem, "canEdit", true);
            Domain::RepairCalendarText(c);
            result.push_back(std::move(c));
            return true;
        });
    return result;
}

// Blank values are refused before the request. The name is sent trimmed, and as this is a PATCH
// with one member, the calendar's other properties stay as they are.
void TMicrosoftGraphClient::RenameCalendar(const std::string& AServerId, const std::string& ADisplayName)
{
    if (Core::Trim(AServerId).empty())
        throw Core::EArgumentException(CalendarIdMissing);
    if (Core::Trim(ADisplayName).empty())
        throw Core::EArgumentException("Der Kalendername fehlt.");
    TGraphJson body = TGraphJson::object();
    body["name"] = Core::TrimCopy(ADisplayName);
    ExecuteJson("PATCH", "me/calendars/" + EncodeGraphPathSegment(AServerId), WriteGraphJson(body));
}

// Uses the calendar view, which expands a series into its occurrences within the range, so callers
// get dated entries rather than one master with a rule. Events that ReadAppointment rejects are
// left out without an error, so the result can be shorter than the server's list.
std::vector<TAppointment> TMicrosoftGraphClient::GetAppointments(const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
    const std::string& ACalendarServerId, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
{
    if (Core::Trim(ACalendarServerId).empty())
        throw Core::EArgumentException(CalendarIdMissing);
    if (!(AFromUtc < AToUtc))
        throw Core::EArgumentOutOfRangeException("AToUtc");
    // The times are encoded because the colons of an ISO time, and a plus sign if there is one,
    // have a meaning of their own in a URL.
    const std::string path = "me/calendars/" + EncodeGraphPathSegment(ACalendarServerId) + "/calendarView?startDateTime="
        + EncodeGraphPathSegment(AFromUtc.ToIso8601()) + "&endDateTime=" + EncodeGraphPathSegment(AToUtc.ToIso8601()) + CalendarViewSelect;
    std::vector<TAppointment> result;
    WalkPages(*this, path, "Microsoft Graph lieferte keine Kalendertermine.", [&](const TGraphJson& AItem) {
        TAppointment appointment;
        if (ReadAppointment(AItem, AAccountId, ACalendarId, appointment))
            result.push_back(std::move(appointment));
        return true;
    });
    return result;
}

// Builds the complete event for both creating and changing. In a PATCH an empty field therefore
// overwrites the server's value; a caller who wants to change only some fields has to load the
// appointment first.
std::string TMicrosoftGraphClient::BuildAppointmentJson(const TAppointment& A)
{
    TGraphJson event = TGraphJson::object();
    event["subject"] = A.Subject;
    event["body"] = {{"contentType", "text"}, {"content", A.Body}};
    // The stored times are UTC, so they are labelled that way whatever StartTimeZone and
    // EndTimeZone hold. Putting those names here without converting the times would move the
    // appointment.
    event["start"] = BuildGraphDateTimeJson(A.StartUtc, "UTC");
    event["end"] = BuildGraphDateTimeJson(A.EndUtc, "UTC");
    event["isAllDay"] = A.IsAllDay;
    event["showAs"] = GraphShowAsText(A.ShowAs);
    event["location"] = {{"displayName", A.Location}};
    event["sensitivity"] = A.IsPrivate ? "private" : "normal";
    event["importance"] = PriorityText(A.Priority);
    event["isReminderOn"] = A.ReminderMinutes > 0;
    // A negative value is sent as 0, together with the reminder switched off by the line above.
    event["reminderMinutesBeforeStart"] = std::max(0, A.ReminderMinutes);
    event["categories"] = GraphInternal::SplitTextsJson(A.Categories, ";");
    TGraphJson attendees = TGraphJson::array();
    AppendGraphAttendees(attendees, A.RequiredAttendees, "required");
    AppendGraphAttendees(attendees, A.OptionalAttendees, "optional");
    AppendGraphAttendees(attendees, A.ResourceAttendees, "resource");
    // Sent even when it is empty: in a PATCH the empty array removes the attendees, whereas
    // leaving the member out would keep them.
    event["attendees"] = attendees;
    event["allowNewTimeProposals"] = A.AllowNewTimeProposal;
    // A blank server id marks an appointment that is not on the server yet. The online meeting is
    // requested only then; later changes leave the existing meeting data alone.
    const bool isNew = Core::Trim(A.ServerId).empty();
    if (isNew && !Core::Trim(A.OnlineMeetingProvider).empty()) {
        event["isOnlineMeeting"] = true;
        event["onlineMeetingProvider"] = Core::TrimCopy(A.OnlineMeetingProvider);
    }
    // An existing event gets an explicit null, because leaving the member out of a PATCH would
    // keep the old series rule. A new event has no rule to remove, so the member is omitted.
    if (A.Recurrence != Domain::rkNone)
        event["recurrence"] = BuildAppointmentRecurrenceJson(A);
    else if (!isNew)
        event["recurrence"] = nullptr;
    return WriteGraphJson(event);
}

// Creates or changes the event depending on whether ServerId is blank, and writes only ServerId
// back. The caller's object is untouched if a check, the request or the reading of the answer
// fails.
void TMicrosoftGraphClient::SaveAppointment(TAppointment& AAppointment, const std::string& ACalendarServerId)
{
    if (Core::Trim(ACalendarServerId).empty())
        throw Core::EArgumentException(CalendarIdMissing);
    RequireTimes(AAppointment);
    const std::string body = BuildAppointmentJson(AAppointment);
    const bool isNew = Core::Trim(AAppointment.ServerId).empty();
    // Repeating the same PATCH leaves the same event, but repeating a create would add a second
    // one. That is why creation goes through its own call and not through ExecuteJson.
    const std::string answer = isNew ? CreateItemOnce("me/calendars/" + EncodeGraphPathSegment(ACalendarServerId) + "/events", body)
                                     : ExecuteJson("PATCH", "me/events/" + EncodeGraphPathSegment(AAppointment.ServerId), body);
    std::string serverId = AAppointment.ServerId;
    // Only a create has to learn its id from the answer; a change keeps the one it was addressed
    // by.
    if (isNew) {
        TGraphJson value = ParseGraphJson(answer);
        if (value.is_object())
            serverId = GraphJsonText(value, "id");
    }
    // Reached after the request has gone through, so the event may already exist on the server
    // when this is raised. Saving again with the blank id would create another one.
    if (Core::Trim(serverId).empty())
        throw Core::EConvertError("Microsoft Graph lieferte keine Terminkennung.");
    AAppointment.ServerId = serverId;
}

// Sends only the two times. Unlike SaveAppointment it cannot overwrite the subject, body or
// attendees with outdated local values, which suits moving an entry in the calendar.
void TMicrosoftGraphClient::RescheduleAppointment(const TAppointment& AAppointment)
{
    if (Core::Trim(AAppointment.ServerId).empty())
        throw Core::EArgumentException("Die Microsoft-365-Terminkennung fehlt.");
    RequireTimes(AAppointment);
    TGraphJson body = TGraphJson::object();
    body["start"] = BuildGraphDateTimeJson(AAppointment.StartUtc, "UTC");
    body["end"] = BuildGraphDateTimeJson(AAppointment.EndUtc, "UTC");
    ExecuteJson("PATCH", "me/events/" + EncodeGraphPathSegment(AAppointment.ServerId), WriteGraphJson(body));
}

void TMicrosoftGraphClient::DeleteAppointment(const std::string& AServerId)
{
    // An appointment that was not saved to the server has nothing to delete there, so a blank id
    // is no error here, unlike in RescheduleAppointment.
    if (Core::Trim(AServerId).empty())
        return;
    ExecuteJson("DELETE", "me/events/" + EncodeGraphPathSegment(AServerId), {});
}

std::vector<Domain::TAvailabilitySlot> TMicrosoftGraphClient::GetAvailability(const std::string& AAddresses, Core::TDateTime AFromUtc,
    Core::TDateTime AToUtc)
{
    // The list is split as for Exchange: a quoted name ("Raum 3, Haus A" <r3@x>) is no
    // address of its own.
    TGraphJson schedules = TGraphJson::array();
    for (const std::string& entry : SplitAvailabilityAddresses(AAddresses)) {
        std::string address = ExtractGraphAddress(entry);
        // Entries without a recognisable address are dropped, and if none remains the method
        // returns an empty list without asking the server.
        if (!address.empty())
            schedules.push_back(address);
    }
    std::vector<Domain::TAvailabilitySlot> result;
    if (schedules.empty())
        return result;
    TGraphJson body = TGraphJson::object();
    body["schedules"] = schedules;
    body["startTime"] = BuildGraphDateTimeJson(AFromUtc, "UTC");
    body["endTime"] = BuildGraphDateTimeJson(AToUtc, "UTC");
    // This sets the step of the condensed availability view in minutes. The slots below come from
    // "scheduleItems" with their own start and end, so they are not rounded to it.
    body["availabilityViewInterval"] = 30;
    TGraphJson answer = ParseObject(ExecuteJson("POST", "me/calendar/getSchedule", WriteGraphJson(body)),
        "Microsoft Graph lieferte keine Verfügbarkeitsdaten.");
    if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&answer, "value")))
        for (const TGraphJson& schedule : *values) {
            if (!schedule.is_object())
                continue;
            // Each slot carries the address of its schedule, because the slots of all addresses
            // end up in one flat list. An address without schedule items adds no slot.
            const std::string address = GraphJsonText(schedule, "scheduleId");
            if (const TGraphJson* items = GraphJsonArray(GraphJsonMember(&schedule, "scheduleItems")))
                for (const TGraphJson& item : *items) {
                    if (!item.is_object())
                        continue;
                    Domain::TAvailabilitySlot slot;
                    slot.Address = address;
                    slot.State = ParseGraphAvailability(GraphJsonText(item, "status"));
                    slot.StartUtc = MemberDateTime(item, "start");
                    slot.EndUtc = MemberDateTime(item, "end");
                    slot.Subject = Repaired(GraphJsonText(item, "subject"));
                    slot.Location = Repaired(GraphJsonText(GraphJsonMember(&item, "location"), "displayName"));
                    result.push_back(std::move(slot));
                }
        }
    return result;
}

Domain::TWorkingHoursProfile TMicrosoftGraphClient::GetWorkingHours(const Core::TEntityId& AAccountId)
{
    Domain::TWorkingHoursProfile profile;
    profile.AccountId = AAccountId;
    profile.Source = "graph";
    profile.DaysOfWeek.clear();
    profile.TimeZone.clear();
    // Defaults of 08:00 and 17:00 in minutes after midnight. They apply when the mailbox reports
    // no hours and also serve below as the fallback for unreadable times.
    profile.StartMinutes = 480;
    profile.EndMinutes = 1020;
    TGraphJson answer = ParseObject(ExecuteJson("GET", "me/mailboxSettings?$select=workingHours", {}), "Microsoft Graph lieferte keine Arbeitszeiten.");
    const TGraphJson* hours = GraphJsonObject(GraphJsonMember(&answer, "workingHours"));
    // Returns the defaults with LastSynchronizedUtc not set, as no hours were read from the
    // server.
    if (!hours)
        return profile;
    if (const TGraphJson* days = GraphJsonArray(GraphJsonMember(hours, "daysOfWeek")))
        for (const TGraphJson& day : *days)
            if (day.is_string()) {
                if (!profile.DaysOfWeek.empty())
                    profile.DaysOfWeek += ",";
                profile.DaysOfWeek += Core::AsciiLowerCase(day.get<std::string>());
            }
    profile.StartMinutes = ReadClockMinutes(GraphJsonText(hours, "startTime"), profile.StartMinutes);
    profile.EndMinutes = ReadClockMinutes(GraphJsonText(hours, "endTime"), profile.EndMinutes);
    // The profile cannot express hours that run past midnight. For 22:00 to 06:00 the start is
    // 1320 and the end 360, so the end becomes 1380. The limit of 1440 keeps a start after 23:00
    // within the day.
    if (profile.StartMinutes >= profile.EndMinutes)
        profile.EndMinutes = std::min(profile.StartMinutes + 60, 1440);
    profile.TimeZone = GraphJsonText(GraphJsonMember(hours, "timeZone"), "name");
    profile.LastSynchronizedUtc = Core::TDateTime::Now();
    return profile;
}

std::vector<Domain::TDirectoryRoom> TMicrosoftGraphClient::GetRooms()
{
    std::vector<Domain::TDirectoryRoom> result;
    WalkPages(*this,
        "places/microsoft.graph.room?$select=id,displayName,emailAddress,capacity,building,floorLabel,phone,isWheelChairAccessible,"
        "audioDeviceName,videoDeviceName,displayDeviceName,tags&$top=100",
        "Microsoft Graph lieferte keine Raumliste.", [&](const TGraphJson& AItem) {
            Domain::TDirectoryRoom room;
            room.EmailAddress = GraphJsonText(AItem, "emailAddress");
            // The address is what identifies a room for booking and for availability queries, so a
            // room without one is skipped and the walk goes on with the next.
            if (Core::Trim(room.EmailAddress).empty())
                return true;
            room.Id = GraphJsonText(AItem, "id");
            room.DisplayName = Repaired(GraphJsonText(AItem, "displayName"));
            room.Capacity = GraphJsonInt(AItem, "capacity", 0);
            room.Building = Repaired(GraphJsonText(AItem, "building"));
            room.FloorLabel = Repaired(GraphJsonText(AItem, "floorLabel"));
            room.Phone = Repaired(GraphJsonText(AItem, "phone"));
            // The yes/no value becomes a text marker. A missing value gives the same empty text as
            // false, so empty does not prove that the room is inaccessible.
            room.Accessibility = GraphJsonBool(AItem, "isWheelChairAccessible", false) ? "wheelchairAccessible" : "";
            room.AudioDeviceName = Repaired(GraphJsonText(AItem, "audioDeviceName"));
            room.VideoDeviceName = Repaired(GraphJsonText(AItem, "videoDeviceName"));
            room.DisplayDeviceName = Repaired(GraphJsonText(AItem, "displayDeviceName"));
            room.Tags = JoinedTexts(AItem, "tags", ";", true);
            result.push_back(std::move(room));
            return true;
        });
    return result;
}

}
