// The calendar reader of DavCodec.h: appointments and tasks of CalDAV resources with
// their dates, series, changed occurrences and reminders.

#include "Infrastructure/Dav/DavCodec.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/RecurrenceExpansion.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodecParts.h"
#include "Infrastructure/Dav/DavTimeZones.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Core::TDateTime;
using Domain::TTimeZone;
using namespace DavCodecParts;

namespace {

// ---------------------------------------------------------------- date-times

struct TReadContext {
    const TZoneTable& Zones;
    std::vector<std::string>& Warnings;
    std::string_view ServerId;
    TTimeZone LocalZone;
};

// A DATE or DATE-TIME value: "Z" is UTC; a TZID the named zone; no zone (and every
// date-only value) the machine's local time. Unreadable or out-of-range values give
// no date, with a warning for a time of day out of range.
TDateTime ParseICalValue(std::string_view AValue, std::string_view ATzid, const TReadContext& AContext)
{
    const std::string_view value = Core::Trim(AValue);
    int year = 0, month = 0, day = 0;
    if (value.size() < 8 || !ReadDigits(value, 0, 4, year) || !ReadDigits(value, 4, 2, month)
        || !ReadDigits(value, 6, 2, day) || month < 1 || month > 12 || day < 1 || day > Core::DaysInMonth(year, month)
        || year < 1)
        return {};
    int hour = 0, minute = 0, second = 0;
    if (value.size() > 14) {
        if (!ReadDigits(value, 9, 2, hour))
            hour = 0;
        if (!ReadDigits(value, 11, 2, minute))
            minute = 0;
        if (!ReadDigits(value, 13, 2, second))
            second = 0;
        // RFC 5545 allows a leap second (60); it reads as the last second of the minute.
        if (second == 60)
            second = 59;
        if (hour > 23 || minute > 59 || second > 59) {
            AContext.Warnings.push_back("Ungültige Uhrzeit \"" + std::string(value) + "\" in "
                + std::string(AContext.ServerId) + " wurde als leeres Datum gelesen.");
            return {};
        }
    }
    const TDateTime wall = TDateTime::Encode(year, month, day, hour, minute, second);
    if (Core::AsciiEndsWithIgnoreCase(value, "Z"))
        return wall;
    if (value.size() > 8 && !Core::Trim(ATzid).empty()) {
        const TResolvedZone zone = AContext.Zones.Resolve(std::string(Core::Trim(ATzid)));
        if (zone.Zone)
            return zone.Zone->LocalToUtc(wall, Domain::ltrRfc5545);
        if (zone.FixedOffsetMs)
            return wall.AddMilliseconds(-*zone.FixedOffsetMs);
        if (zone.Rules)
            return wall.AddMilliseconds(-zone.Rules->OffsetAt(wall));
    }
    return AContext.LocalZone.LocalToUtc(wall, Domain::ltrRfc5545);
}

TDateTime ParseICalLineDate(std::string_view ALine, const TReadContext& AContext)
{
    return ParseICalValue(ICalRawValue(ALine), ICalParameter(ALine, "TZID"), AContext);
}

// The store keeps all-day dates and task dates as the calendar dates themselves: a
// date-only value is that date, unconverted; other values as ParseICalLineDate reads them.
TDateTime ParseICalLineCalendarDate(std::string_view ALine, const TReadContext& AContext)
{
    if (!IsDateOnly(ALine))
        return ParseICalLineDate(ALine, AContext);
    const TDateTime utc = ParseICalLineDate(ALine, AContext);
    return utc.IsNone() ? utc : AContext.LocalZone.UtcToLocal(utc).DateOnly();
}

// A task date as the task store keeps it: local dates and date-times.
TDateTime ParseICalLineTaskDate(std::string_view ALine, const TReadContext& AContext)
{
    const TDateTime utc = ParseICalLineDate(ALine, AContext);
    if (utc.IsNone())
        return utc;
    const TDateTime local = AContext.LocalZone.UtcToLocal(utc);
    return IsDateOnly(ALine) ? local.DateOnly() : local;
}

// The Windows name (else IANA id) of the zone a TZID names; empty when unknown.
std::string ZoneNameOfLine(std::string_view ALine, const TReadContext& AContext)
{
    const std::string tzid = Core::TrimCopy(ICalParameter(ALine, "TZID"));
    if (tzid.empty())
        return Core::AsciiEndsWithIgnoreCase(Core::Trim(ICalRawValue(ALine)), "Z") ? "UTC" : "";
    const TResolvedZone zone = AContext.Zones.Resolve(tzid);
    return zone.Zone ? Domain::WindowsTimeZoneId(*zone.Zone) : "";
}

bool ReadInt(std::string_view AText, int32_t& AValue)
{
    const std::string_view t = Core::Trim(AText);
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), AValue);
    return !t.empty() && error == std::errc {} && end == t.data() + t.size();
}

// ---------------------------------------------------------------- recurrence

constexpr std::pair<std::string_view, std::string_view> WeekdayCodes[] = {
    {"MO", "monday"}, {"TU", "tuesday"}, {"WE", "wednesday"}, {"TH", "thursday"}, {"FR", "friday"},
    {"SA", "saturday"}, {"SU", "sunday"},
};

void ReadRecurrenceRule(std::string_view ARule, Domain::TAppointment& A, const TReadContext& AContext)
{
    std::string freq;
    std::vector<std::string> byDay;
    int32_t setPosition = 0;
    const std::string rule = Core::AsciiUpperCase(Core::Trim(ARule));
    for (const auto& [key, value] : RuleParts(rule)) {
        int32_t number = 0;
        if (key == "FREQ")
            freq = std::string(value);
        else if (key == "INTERVAL" && ReadInt(value, number) && number > 0)
            A.RecurrenceInterval = number;
        else if (key == "COUNT" && ReadInt(value, number)) {
            A.RecurrenceRange = Domain::rrkNumbered;
            A.RecurrenceCount = number;
        } else if (key == "UNTIL") {
            // A date is the end day itself; a time is made a day of the series' zone once
            // that zone is known (see ReadEvent).
            A.RecurrenceRange = Domain::rrkEndDate;
            int year = 0, month = 0, day = 0;
            if (Core::Trim(value).size() == 8 && ReadDigits(value, 0, 4, year) && ReadDigits(value, 4, 2, month)
                && ReadDigits(value, 6, 2, day) && month >= 1 && month <= 12 && day >= 1 && day <= Core::DaysInMonth(year, month))
                A.RecurrenceEndUtc = TDateTime::Encode(year, month, day);
            else
                A.RecurrenceEndUtc = ParseICalValue(value, {}, AContext);
        } else if (key == "BYMONTHDAY" && ReadInt(value.substr(0, value.find(',')), number))
            A.RecurrenceDayOfMonth = number;
        else if (key == "BYMONTH" && ReadInt(value.substr(0, value.find(',')), number))
            A.RecurrenceMonth = number;
        else if (key == "BYSETPOS" && ReadInt(value.substr(0, value.find(',')), number))
            setPosition = number;
        else if (key == "BYDAY") {
            size_t s = 0;
            for (size_t j = 0; j <= value.size(); ++j)
                if (j == value.size() || value[j] == ',') {
                    if (j > s)
                        byDay.emplace_back(value.substr(s, j - s));
                    s = j + 1;
                }
        }
    }
    // Weekday names, and the ordinal of "-1FR" or of BYSETPOS.
    std::string days;
    int32_t ordinal = setPosition;
    for (const std::string& entry : byDay) {
        const std::string_view code = std::string_view(entry).substr(entry.size() >= 2 ? entry.size() - 2 : 0);
        int32_t n = 0;
        if (entry.size() > 2 && ReadInt(std::string_view(entry).substr(0, entry.size() - 2), n))
            ordinal = n;
        for (const auto& [c, name] : WeekdayCodes)
            if (code == c)
                days += (days.empty() ? "" : ";") + std::string(name);
    }
    A.RecurrenceDaysOfWeek = days;
    auto setWeekIndex = [&] {
        A.RecurrenceWeekIndex = ordinal < 0 ? Domain::rwiLast
            : ordinal == 2                  ? Domain::rwiSecond
            : ordinal == 3                  ? Domain::rwiThird
            : ordinal >= 4                  ? Domain::rwiFourth
                                            : Domain::rwiFirst;
    };
    if (freq == "DAILY")
        A.Recurrence = Domain::rkDaily;
    else if (freq == "WEEKLY")
        A.Recurrence = Domain::rkWeekly;
    else if (freq == "MONTHLY") {
        A.Recurrence = ordinal != 0 && !days.empty() ? Domain::rkRelativeMonthly : Domain::rkMonthly;
        setWeekIndex();
    } else if (freq == "YEARLY") {
        A.Recurrence = ordinal != 0 && !days.empty() ? Domain::rkRelativeYearly : Domain::rkYearly;
        setWeekIndex();
    } else {
        AContext.Warnings.push_back("Die Wiederholungsregel \"" + rule + "\" in " + std::string(AContext.ServerId)
            + " wird nicht unterstützt.");
    }
}

// ---------------------------------------------------------------- appointments

// The year of a series' last occurrence as far as its rule tells (an endless series
// gives a year far ahead; the caller bounds it); the start's year for a single event.
int SeriesLastYear(const Domain::TAppointment& A)
{
    const int startYear = A.StartUtc.Decode().Year;
    if (A.Recurrence == Domain::rkNone)
        return startYear;
    if (A.RecurrenceRange == Domain::rrkEndDate && !A.RecurrenceEndUtc.IsNone())
        return A.RecurrenceEndUtc.Decode().Year;
    if (A.RecurrenceRange == Domain::rrkNumbered) {
        const int64_t unit = A.Recurrence == Domain::rkDaily ? 1
            : A.Recurrence == Domain::rkWeekly               ? 7
            : A.Recurrence == Domain::rkYearly || A.Recurrence == Domain::rkRelativeYearly ? 366
                                                                                           : 31;
        const int64_t interval = std::max<int64_t>(A.RecurrenceInterval, 1);
        const int64_t days = std::min<int64_t>(std::max<int64_t>(A.RecurrenceCount, 1) * interval * unit, 40 * 366);
        return startYear + static_cast<int>(days / 365) + 1;
    }
    return startYear + 1000;
}

constexpr std::string_view EventNamespace = "caldav-event:";
constexpr std::string_view TaskNamespace = "caldav-task:";

// An ORGANIZER or ATTENDEE as the attendee lists hold it: "Name <address>", the name
// quoted when it holds a separator; the bare address without a name. Empty without a
// mailto address.
std::string CalendarUserText(std::string_view ALine)
{
    std::string address = Core::TrimCopy(ICalPropertyValue(ALine));
    if (!Core::AsciiStartsWithIgnoreCase(address, "mailto:"))
        return {};
    address = Core::TrimCopy(std::string_view(address).substr(7));
    if (address.find('@') == std::string::npos)
        return {};
    std::string name = Core::TrimCopy(ICalParameter(ALine, "CN"));
    if (name.empty() || Core::AsciiEqualsIgnoreCase(name, address))
        return address;
    if (name.find_first_of(",;<>\"") != std::string::npos) {
        std::string quoted = "\"";
        for (const char c : name) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        name = quoted + "\"";
    }
    return name + " <" + address + ">";
}

Domain::TAppointment ReadEvent(const std::vector<std::string>& ALines, const std::vector<size_t>& AIndices, size_t AEnd,
    const std::string& AAccountId, std::string_view ACalendarId, std::string_view AServerId,
    const TReadContext& AContext)
{
    Domain::TAppointment a;
    a.Id = Core::StableEntityId(std::string(EventNamespace) + AAccountId, AServerId);
    a.CalendarId = std::string(ACalendarId);
    a.ServerId = std::string(AServerId);
    a.ShowAs = Domain::csaBusy;
    a.Priority = Domain::mpNormal;
    a.ReminderMinutes = -1;
    a.StartTimeZone.clear();
    a.EndTimeZone.clear();
    std::string exceptions;
    std::string recurrenceIdRaw;
    std::string startTzid;
    std::string endTzid;
    std::optional<int64_t> duration;
    bool untilIsTime = false;
    for (size_t index : AIndices) {
        const std::string& line = ALines[index];
        const std::string name = ICalPropertyName(line);
        if (name == "UID")
            a.ICalUid = ICalPropertyValue(line);
        else if (name == "SUMMARY")
            a.Subject = ICalPropertyValue(line);
        else if (name == "LOCATION")
            a.Location = ICalPropertyValue(line);
        else if (name == "DESCRIPTION")
            a.Body = ICalPropertyValue(line);
        else if (name == "SEQUENCE") {
            int32_t sequence = 0;
            a.Sequence = ReadInt(Core::Trim(ICalPropertyValue(line)), sequence) && sequence > 0 ? sequence : 0;
        } else if (name == "TRANSP")
            a.ShowAs = Core::AsciiEqualsIgnoreCase(Core::Trim(ICalPropertyValue(line)), "TRANSPARENT") ? Domain::csaFree
                                                                                                        : Domain::csaBusy;
        else if (name == "ORGANIZER") {
            const std::string organizer = CalendarUserText(line);
            if (!organizer.empty()) {
                a.OrganizerName = Core::TrimCopy(ICalParameter(line, "CN"));
                a.OrganizerAddress = Core::TrimCopy(std::string_view(Core::TrimCopy(ICalPropertyValue(line))).substr(7));
                a.IsMeeting = true;
            }
        } else if (name == "ATTENDEE") {
            const std::string attendee = CalendarUserText(line);
            if (attendee.empty())
                continue;
            const std::string type = Core::TrimCopy(ICalParameter(line, "CUTYPE"));
            std::string& list = Core::AsciiEqualsIgnoreCase(type, "RESOURCE") || Core::AsciiEqualsIgnoreCase(type, "ROOM")
                ? a.ResourceAttendees
                : Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(line, "ROLE")), "OPT-PARTICIPANT") ? a.OptionalAttendees
                                                                                                           : a.RequiredAttendees;
            list += (list.empty() ? "" : "; ") + attendee;
            a.IsMeeting = true;
        } else if (name == "DTSTART") {
            a.StartUtc = ParseICalLineCalendarDate(line, AContext);
            a.IsAllDay = IsDateOnly(line);
            a.StartTimeZone = ZoneNameOfLine(line, AContext);
            startTzid = Core::TrimCopy(ICalParameter(line, "TZID"));
        } else if (name == "DTEND") {
            a.EndUtc = ParseICalLineCalendarDate(line, AContext);
            a.EndTimeZone = ZoneNameOfLine(line, AContext);
            endTzid = Core::TrimCopy(ICalParameter(line, "TZID"));
        } else if (name == "DURATION")
            duration = ParseICalDuration(ICalRawValue(line));
        else if (name == "CATEGORIES")
            a.Categories = ICalPropertyValue(line);
        else if (name == "CLASS")
            a.IsPrivate = Core::AsciiEqualsIgnoreCase(Core::Trim(ICalPropertyValue(line)), "PRIVATE");
        else if (name == "STATUS")
            a.IsCancelled = Core::AsciiEqualsIgnoreCase(Core::Trim(ICalPropertyValue(line)), "CANCELLED");
        else if (name == "RRULE") {
            ReadRecurrenceRule(ICalRawValue(line), a, AContext);
            // The parts are views into the rule's text, which must outlive the loop: a
            // range-for keeps only its range alive, not the temporaries it was made from.
            const std::string rule = Core::AsciiUpperCase(Core::Trim(ICalRawValue(line)));
            for (const auto& [key, value] : RuleParts(rule))
                if (key == "UNTIL")
                    untilIsTime = Core::Trim(value).size() > 8;
        }
        else if (name == "EXDATE") {
            // Every EXDATE line adds to the list; one line may hold several values.
            const std::string_view raw = ICalRawValue(line);
            const std::string tzid = ICalParameter(line, "TZID");
            size_t s = 0;
            for (size_t i = 0; i <= raw.size(); ++i)
                if (i == raw.size() || raw[i] == ',') {
                    TDateTime value = ParseICalValue(raw.substr(s, i - s), tzid, AContext);
                    if (!value.IsNone() && Core::Trim(raw.substr(s, i - s)).size() == 8)
                        value = AContext.LocalZone.UtcToLocal(value).DateOnly();
                    if (!value.IsNone())
                        exceptions += (exceptions.empty() ? "" : ";") + value.ToIso8601();
                    s = i + 1;
                }
        } else if (name == "RECURRENCE-ID") {
            a.OriginalStartUtc = ParseICalLineCalendarDate(line, AContext);
            recurrenceIdRaw = Core::TrimCopy(ICalRawValue(line));
        }
    }
    if (!AIndices.empty())
        a.ReminderMinutes = ReadAlarmMinutes(ALines, AIndices.front(), AEnd);
    // RFC 5545 §3.6.1: without DTEND the event lasts its DURATION, else one day for a
    // date and no time for a date-time.
    if (a.EndUtc.IsNone() && !a.StartUtc.IsNone())
        a.EndUtc = duration ? a.StartUtc.AddMilliseconds(*duration)
            : a.IsAllDay    ? a.StartUtc.AddDays(1)
                            : a.StartUtc;
    // A zone known only by its rules is stored as a zone that expands the series with
    // those rules, so every occurrence keeps the instant the text gives it.
    if (!a.StartUtc.IsNone() && !a.IsAllDay) {
        const int fromYear = a.StartUtc.Decode().Year;
        const int toYear = std::clamp(SeriesLastYear(a), fromYear, fromYear + 30);
        auto ruleZoneName = [&](const std::string& ATzid) -> std::string {
            if (ATzid.empty())
                return {};
            const TResolvedZone zone = AContext.Zones.Resolve(ATzid);
            return zone.Rules ? AContext.Zones.RulesZoneName(ATzid, *zone.Rules, fromYear, toYear) : std::string();
        };
        if (std::string zone = ruleZoneName(startTzid); !zone.empty())
            a.StartTimeZone = zone;
        if (std::string zone = ruleZoneName(endTzid.empty() ? startTzid : endTzid); !zone.empty())
            a.EndTimeZone = zone;
    }
    if (a.StartTimeZone.empty())
        a.StartTimeZone = Domain::WindowsTimeZoneId(AContext.LocalZone);
    if (a.EndTimeZone.empty())
        a.EndTimeZone = a.StartTimeZone;
    // The series ends on the day of the series' zone that holds UNTIL (RFC 5545 §3.3.10
    // compares it with the starts): a last moment of that day in UTC may lie on the next
    // day in UTC, and the program keeps the end as a day.
    if (untilIsTime && a.RecurrenceRange == Domain::rrkEndDate && !a.RecurrenceEndUtc.IsNone())
        a.RecurrenceEndUtc
            = (a.IsAllDay ? AContext.LocalZone : Domain::AppointmentTimeZone(a)).UtcToLocal(a.RecurrenceEndUtc).DateOnly();
    a.RecurrenceExceptions = exceptions;
    if (a.ICalUid.empty())
        a.ICalUid = std::string(AServerId);
    if (!recurrenceIdRaw.empty()) {
        // The store keys synchronized appointments by server id: a changed occurrence gets
        // its own ("<resource URL>#<RECURRENCE-ID>") so it never replaces its series.
        a.ServerId = std::string(AServerId) + "#" + recurrenceIdRaw;
        a.Id = Core::StableEntityId(std::string(EventNamespace) + AAccountId, a.ServerId);
    }
    return a;
}

Domain::TMailTask ReadTodo(const std::vector<std::string>& ALines, const std::vector<size_t>& AIndices,
    const std::string& AAccountId, std::string_view ACalendarId, std::string_view AServerId,
    const TReadContext& AContext)
{
    Domain::TMailTask t;
    t.Id = Core::StableEntityId(std::string(TaskNamespace) + AAccountId, AServerId);
    t.AccountId = AAccountId;
    t.ServerId = std::string(AServerId);
    t.TaskListServerId = std::string(ACalendarId);
    for (size_t index : AIndices) {
        const std::string& line = ALines[index];
        const std::string name = ICalPropertyName(line);
        if (name == "SUMMARY")
            t.Subject = ICalPropertyValue(line);
        else if (name == "DESCRIPTION")
            t.Body = ICalPropertyValue(line);
        else if (name == "DTSTART")
            t.StartUtc = ParseICalLineTaskDate(line, AContext);
        else if (name == "DUE")
            t.DueUtc = ParseICalLineTaskDate(line, AContext);
        else if (name == "COMPLETED") {
            // A local date-time, as the task store keeps its dates.
            t.CompletedUtc = ParseICalLineTaskDate(line, AContext);
            t.State = Domain::tsCompleted;
            t.PercentComplete = 100;
        } else if (name == "PERCENT-COMPLETE") {
            int32_t percent = 0;
            t.PercentComplete = ReadInt(ICalPropertyValue(line), percent) ? percent : 0;
        } else if (name == "CATEGORIES")
            t.Categories = ICalPropertyValue(line);
        else if (name == "CLASS")
            t.IsPrivate = Core::AsciiEqualsIgnoreCase(Core::Trim(ICalPropertyValue(line)), "PRIVATE");
        else if (name == "PRIORITY") {
            // RFC 5545 §3.8.1.9: 1 to 4 high, 5 (and 0, undefined) normal, 6 to 9 low.
            int32_t priority = 0;
            if (ReadInt(Core::Trim(ICalPropertyValue(line)), priority))
                t.Priority = priority >= 1 && priority <= 4 ? Domain::mpHigh
                    : priority >= 6 && priority <= 9        ? Domain::mpLow
                                                            : Domain::mpNormal;
        }
    }
    return t;
}

}

// Every character is replaced on its own, so the order of the replacements does not
// matter: the result is the iCalendar text escaping.
std::string EscapeDavText(std::string_view AText) { return EscapeICalText(AText); }

TDavCalendarData ParseDavCalendarResource(std::string_view AAccountId, std::string_view ACalendarId,
    std::string_view AServerId, std::string_view AText, const Domain::TTimeZone* ALocalZone)
{
    TDavCalendarData data;
    const std::vector<std::string> lines = UnfoldICalLines(AText);
    const TZoneTable zones(lines);
    const TReadContext context {zones, data.Warnings, AServerId, ALocalZone ? *ALocalZone : TTimeZone::Host()};
    const std::string accountId(AAccountId);
    std::vector<Domain::TAppointment> overrides;
    for (const TComponentLines& event : FindComponents(lines, "VEVENT")) {
        Domain::TAppointment a = ReadEvent(lines, event.Lines, event.End, accountId, ACalendarId, AServerId, context);
        if (a.OriginalStartUtc.IsNone())
            data.Appointments.push_back(std::move(a));
        else
            overrides.push_back(std::move(a));
    }
    // A changed occurrence is an appointment of its own and an exception of its series,
    // which stays the resource's appointment. A broken or hostile text may hold several
    // masters of one UID (RFC 4791 §4.1 allows one); all get the resource's id and the
    // store keeps the last, so that one takes the exceptions, each start once.
    std::unordered_map<std::string, size_t> masterByUid;
    for (size_t i = 0; i < data.Appointments.size(); ++i)
        if (data.Appointments[i].Recurrence != Domain::rkNone)
            masterByUid[data.Appointments[i].ICalUid] = i;
    std::unordered_map<size_t, std::unordered_set<std::string>> exceptionsOf;
    for (Domain::TAppointment& o : overrides) {
        Core::CountScanWork(1);
        if (const auto it = masterByUid.find(o.ICalUid); it != masterByUid.end()) {
            Domain::TAppointment& master = data.Appointments[it->second];
            o.SeriesMasterId = master.Id;
            auto [known, fresh] = exceptionsOf.try_emplace(it->second);
            if (fresh)
                for (std::string_view part : SplitExceptionList(master.RecurrenceExceptions))
                    known->second.emplace(part);
            std::string start = o.OriginalStartUtc.ToIso8601();
            if (known->second.insert(start).second)
                master.RecurrenceExceptions += (master.RecurrenceExceptions.empty() ? "" : ";") + start;
        }
        data.Appointments.push_back(std::move(o));
    }
    for (const TComponentLines& todo : FindComponents(lines, "VTODO"))
        data.Tasks.push_back(ReadTodo(lines, todo.Lines, accountId, ACalendarId, AServerId, context));
    return data;
}

Core::TDateTime ParseDavDateTimeLine(std::string_view ALine, const std::vector<std::string>& AFileLines,
    std::vector<std::string>& AWarnings, const Domain::TTimeZone* ALocalZone)
{
    const TZoneTable zones(AFileLines);
    const TReadContext context {zones, AWarnings, {}, ALocalZone ? *ALocalZone : TTimeZone::Host()};
    return ParseICalLineDate(ALine, context);
}

}
