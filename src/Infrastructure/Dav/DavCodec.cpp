#include "Infrastructure/Dav/DavCodec.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodecParts.h"
#include "Infrastructure/Dav/DavTimeZones.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Dav/ICalendarWriter.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Core::TDateTime;
using Domain::TTimeZone;
using namespace DavCodecParts;

namespace {

// ---------------------------------------------------------------- components

// The parts of an exception list ("a;b", "a,b"), trimmed, empty ones left out.
std::vector<std::string_view> SplitExceptionList(std::string_view AList)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= AList.size(); ++i)
        if (i == AList.size() || AList[i] == ';' || AList[i] == ',') {
            const std::string_view part = Core::Trim(AList.substr(start, i - start));
            if (!part.empty())
                parts.push_back(part);
            start = i + 1;
        }
    return parts;
}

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

bool IsDateOnly(std::string_view ALine)
{
    return Core::Trim(ICalRawValue(ALine)).size() == 8 || Core::AsciiEqualsIgnoreCase(ICalParameter(ALine, "VALUE"), "DATE");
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

// RFC 5545 §3.3.6 duration ("P1D", "PT1H30M", "P2W") in milliseconds; none when unreadable.
std::optional<int64_t> ParseICalDuration(std::string_view AText)
{
    std::string_view t = Core::Trim(AText);
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || (t[0] != 'P' && t[0] != 'p'))
        return std::nullopt;
    int64_t total = 0;
    int64_t number = -1;
    bool inTime = false;
    for (size_t i = 1; i < t.size(); ++i) {
        const char c = Core::AsciiToUpper(t[i]);
        if (c >= '0' && c <= '9') {
            number = (number < 0 ? 0 : number) * 10 + (c - '0');
            if (number > 1'000'000'000)
                return std::nullopt;
            continue;
        }
        if (c == 'T') {
            inTime = true;
            continue;
        }
        if (number < 0)
            return std::nullopt;
        int64_t unit = 0;
        if (c == 'W' && !inTime)
            unit = 7 * Core::TDateTime::MsPerDay;
        else if (c == 'D' && !inTime)
            unit = Core::TDateTime::MsPerDay;
        else if (c == 'H' && inTime)
            unit = 3'600'000;
        else if (c == 'M' && inTime)
            unit = 60'000;
        else if (c == 'S' && inTime)
            unit = 1000;
        else
            return std::nullopt;
        total += number * unit;
        number = -1;
    }
    return negative ? -total : total;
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
            A.RecurrenceRange = Domain::rrkEndDate;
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

// The reminder of the event's first alarm that fires a time before its start (RFC 5545
// §3.8.6.3, a negative TRIGGER relative to the start), in minutes; -1 when none does.
int32_t ReadAlarmMinutes(const std::vector<std::string>& ALines, size_t AFrom, size_t AEnd)
{
    int depth = 0;
    bool inAlarm = false;
    for (size_t i = AFrom; i < AEnd && i < ALines.size(); ++i) {
        const std::string_view t = Core::Trim(ALines[i]);
        if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:")) {
            ++depth;
            inAlarm = depth == 1 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), "VALARM");
        } else if (Core::AsciiStartsWithIgnoreCase(t, "END:")) {
            depth = std::max(0, depth - 1);
            inAlarm = false;
        } else if (inAlarm && depth == 1 && ICalPropertyName(ALines[i]) == "TRIGGER") {
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "RELATED")), "END")
                || Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "VALUE")), "DATE-TIME"))
                continue;
            const std::optional<int64_t> offset = ParseICalDuration(ICalRawValue(ALines[i]));
            if (offset && *offset <= 0 && -*offset / 60'000 <= 4 * 7 * 24 * 60)
                return static_cast<int32_t>(-*offset / 60'000);
        }
    }
    return -1;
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
        else if (name == "TRANSP")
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
        else if (name == "RRULE")
            ReadRecurrenceRule(ICalRawValue(line), a, AContext);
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

std::string BuildDavTask(const Domain::TMailTask& T)
{
    std::string out;
    AppendLine(out, "BEGIN:VCALENDAR");
    AppendLine(out, "VERSION:2.0");
    AppendLine(out, "PRODID:-//Tervane//Velmora//EN");
    AppendLine(out, "BEGIN:VTODO");
    AppendLine(out, "UID:" + T.Id);
    AppendLine(out, "DTSTAMP:" + FormatICalUtc(TDateTime::Now()));
    AppendLine(out, "SUMMARY:" + EscapeDavText(T.Subject));
    if (!T.Body.empty())
        AppendLine(out, "DESCRIPTION:" + EscapeDavText(T.Body));
    // Start and due are local dates (or date-times) of the task store: whole days go out
    // as dates, others in UTC; both in one form, as a VTODO wants it.
    auto wholeDay = [](TDateTime AValue) { return AValue.IsNone() || AValue == AValue.DateOnly(); };
    const bool dates = wholeDay(T.StartUtc) && wholeDay(T.DueUtc);
    auto appendDate = [&](std::string_view AName, TDateTime AValue) {
        if (AValue.IsNone())
            return;
        if (dates)
            AppendLine(out, std::string(AName) + ";VALUE=DATE:" + FormatICalDate(AValue));
        else
            AppendLine(out, std::string(AName) + ":" + FormatICalUtc(TTimeZone::Host().LocalToUtc(AValue)));
    };
    appendDate("DTSTART", T.StartUtc);
    appendDate("DUE", T.DueUtc);
    if (T.State == Domain::tsCompleted) {
        AppendLine(out, "STATUS:COMPLETED");
        // RFC 5545 §3.8.2.1: when the task was done, in UTC; the store keeps it local.
        const TDateTime completed = T.CompletedUtc.IsNone() ? TDateTime::Now()
                                                            : TTimeZone::Host().LocalToUtc(T.CompletedUtc, Domain::ltrRfc5545);
        AppendLine(out, "COMPLETED:" + FormatICalUtc(completed));
    }
    AppendLine(out, "PERCENT-COMPLETE:" + std::to_string(T.PercentComplete));
    if (!Core::Trim(T.Categories).empty())
        AppendLine(out, "CATEGORIES:" + EscapeDavText(T.Categories));
    AppendLine(out, "END:VTODO");
    AppendLine(out, "END:VCALENDAR");
    return out;
}

namespace {

// The component of that name that a write-back changes: for ARecurrenceId empty the
// first one without RECURRENCE-ID (the master), else the changed occurrence whose
// RECURRENCE-ID value is ARecurrenceId.
std::optional<TComponentLines> FindTargetComponent(
    const std::vector<std::string>& ALines, std::string_view AName, std::string_view ARecurrenceId)
{
    for (const TComponentLines& c : FindComponents(ALines, AName)) {
        std::optional<std::string_view> id;
        for (size_t i : c.Lines)
            if (ICalPropertyName(ALines[i]) == "RECURRENCE-ID") {
                id = Core::Trim(ICalRawValue(ALines[i]));
                break;
            }
        if (ARecurrenceId.empty() ? !id : (id && *id == ARecurrenceId))
            return c;
    }
    return std::nullopt;
}

// A new line of a changed property in the form the original's lines call for (time
// zone, floating time); the identity where the writer's form is right.
using TLineAdapter = std::function<std::string(const std::string& ANewLine)>;

// The server's text with the property groups whose written form differs between the
// old record (read from that text) and the new one replaced by the new record's lines;
// every other line, component and parameter stays as the server holds it. Without an
// original, or one the record cannot be read from, the new record's own text.
template <typename TRecord, typename FRead, typename FBuild>
std::string MergeByRecord(std::string_view AOriginal, const TRecord& ANew, std::string_view AComponent,
    std::string_view ARecurrenceId, const std::vector<std::vector<std::string_view>>& AGroups, FRead ARead,
    FBuild ABuild, const TLineAdapter& AAdapt = {})
{
    const std::string newWritten = ABuild(ANew);
    if (Core::Trim(AOriginal).empty())
        return newWritten;
    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, AComponent, ARecurrenceId);
    std::optional<TRecord> old = target ? ARead(AOriginal) : std::nullopt;
    const std::vector<std::string> newLines = UnfoldICalLines(newWritten);
    const std::vector<TComponentLines> sources = FindComponents(newLines, AComponent);
    if (!old || sources.empty())
        return newWritten;
    const std::vector<std::string> oldLines = UnfoldICalLines(ABuild(*old));
    auto linesOf = [](const std::vector<std::string>& ALines, const std::vector<std::string_view>& AGroup) {
        std::vector<std::string> found;
        for (const std::string& line : ALines)
            if (std::find(AGroup.begin(), AGroup.end(), ICalPropertyName(line)) != AGroup.end())
                found.push_back(line);
        return found;
    };
    std::vector<TReplacement> replacements;
    for (const auto& group : AGroups) {
        // A group whose written form is the same keeps the server's lines exactly.
        if (linesOf(oldLines, group) == linesOf(newLines, group))
            continue;
        TReplacement r;
        bool first = true;
        for (size_t i : target->Lines)
            if (std::find(group.begin(), group.end(), ICalPropertyName(lines[i])) != group.end()) {
                if (first)
                    r.Line = i;
                else
                    r.AlsoRemoved.push_back(i);
                first = false;
            }
        for (size_t i : sources.front().Lines)
            if (std::find(group.begin(), group.end(), ICalPropertyName(newLines[i])) != group.end())
                r.NewLines.push_back(AAdapt ? AAdapt(newLines[i]) : newLines[i]);
        replacements.push_back(std::move(r));
    }
    return RewriteLines(lines, target->End, replacements);
}

}

std::string MergeDavTask(std::string_view AOriginal, const Domain::TMailTask& T)
{
    static const std::vector<std::vector<std::string_view>> groups = {
        {"SUMMARY"}, {"DESCRIPTION"}, {"DTSTART"}, {"DUE"}, {"STATUS", "COMPLETED"}, {"PERCENT-COMPLETE"}, {"CATEGORIES"}};
    return MergeByRecord(AOriginal, T, "VTODO", "", groups,
        [&](std::string_view AText) -> std::optional<Domain::TMailTask> {
            TDavCalendarData data = ParseDavCalendarResource(T.AccountId, T.TaskListServerId, T.ServerId, AText);
            if (data.Tasks.empty())
                return std::nullopt;
            Domain::TMailTask old = data.Tasks.back();
            Domain::RepairTaskText(old);
            old.Id = T.Id;
            return old;
        },
        [](const Domain::TMailTask& ATask) { return BuildDavTask(ATask); });
}

namespace {

// The exception list without the original starts of the changed occurrences the text
// holds: those stay RECURRENCE-ID components and are not written as EXDATE.
std::string WithoutOverrides(const std::string& AExceptions, const std::unordered_set<std::string>& AOverrides)
{
    std::string result;
    for (std::string_view part : SplitExceptionList(AExceptions)) {
        Core::CountScanWork(1);
        if (!AOverrides.contains(std::string(part)))
            result += (result.empty() ? "" : ";") + std::string(part);
    }
    return result;
}

// How the original writes a date-time property: as the writer does (UTC, dates), as a
// floating time, or as a wall-clock time of a TZID.
struct TTimeForm {
    enum TKind : uint8_t { tfAsWritten, tfFloating, tfZoned } Kind = tfAsWritten;
    std::string Tzid;
    TResolvedZone Zone;
};

TTimeForm TimeFormOfLine(std::string_view ALine, const TZoneTable& AZones)
{
    TTimeForm form;
    const std::string_view value = Core::Trim(ICalRawValue(ALine));
    if (IsDateOnly(ALine) || value.size() < 15 || Core::AsciiEndsWithIgnoreCase(value, "Z"))
        return form;
    form.Tzid = Core::TrimCopy(ICalParameter(ALine, "TZID"));
    if (form.Tzid.empty()) {
        form.Kind = TTimeForm::tfFloating;
        return form;
    }
    form.Kind = TTimeForm::tfZoned;
    form.Zone = AZones.Resolve(form.Tzid);
    return form;
}

// The wall-clock text "yyyymmddThhmmss" of a UTC time in a form's zone; a floating time
// and a TZID that nothing resolves are the machine's local time, as the reader takes
// them.
std::string WallTimeText(Core::TDateTime AUtc, const TTimeForm& AForm, const TTimeZone& ALocalZone)
{
    Core::TDateTime local;
    if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.Zone)
        local = AForm.Zone.Zone->UtcToLocal(AUtc);
    else if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.FixedOffsetMs)
        local = AUtc.AddMilliseconds(*AForm.Zone.FixedOffsetMs);
    else if (AForm.Kind == TTimeForm::tfZoned && AForm.Zone.Rules)
        local = AForm.Zone.Rules->UtcToLocal(AUtc);
    else
        local = ALocalZone.UtcToLocal(AUtc);
    std::string text = FormatICalUtc(local);
    text.pop_back();
    return text;
}

// A TZID parameter as written: quoted when the name holds a character that ends a
// parameter value (RFC 5545 §3.2).
std::string TzidParameter(const std::string& ATzid)
{
    const bool quote = ATzid.find_first_of(":;,") != std::string::npos;
    return ";TZID=" + (quote ? "\"" + ATzid + "\"" : ATzid);
}

// The writer's lines ("DTSTART:20240311T080000Z", "EXDATE:...Z", "RRULE:...;UNTIL=...Z")
// in the form of the original's DTSTART and DTEND: a series in a zone keeps its zone
// (written in UTC its rule would move every occurrence across a change of daylight
// saving time), a floating time stays floating.
TLineAdapter TimeFormAdapter(const std::vector<std::string>& ALines, const TComponentLines& ATarget)
{
    auto zones = std::make_shared<TZoneTable>(ALines);
    TTimeForm start;
    TTimeForm end;
    std::string startHead;
    std::string endHead;
    for (size_t i : ATarget.Lines) {
        const std::string& line = ALines[i];
        const std::string name = ICalPropertyName(line);
        const std::string head = line.substr(0, line.size() - ICalRawValue(line).size() - 1);
        if (name == "DTSTART") {
            start = TimeFormOfLine(line, *zones);
            startHead = head;
        } else if (name == "DTEND") {
            end = TimeFormOfLine(line, *zones);
            endHead = head;
        }
    }
    if (end.Kind == TTimeForm::tfAsWritten && endHead.empty()) {
        // A new DTEND (the original had DURATION) takes the form of the start.
        end = start;
        if (start.Kind == TTimeForm::tfZoned)
            endHead = "DTEND" + TzidParameter(start.Tzid);
        else if (start.Kind == TTimeForm::tfFloating)
            endHead = "DTEND";
    }
    const TTimeZone localZone = TTimeZone::Host();
    return [=](const std::string& ANewLine) -> std::string {
        const std::string name = ICalPropertyName(ANewLine);
        const std::string_view value = Core::Trim(ICalRawValue(ANewLine));
        const bool utcDateTime = value.size() == 16 && Core::AsciiEndsWithIgnoreCase(value, "Z");
        auto wall = [&](std::string_view AUtcText, const TTimeForm& AForm) {
            return WallTimeText(ReadWallTime(AUtcText), AForm, localZone);
        };
        if (name == "DTSTART" && utcDateTime && start.Kind != TTimeForm::tfAsWritten)
            return startHead + ":" + wall(value, start);
        if (name == "DTEND" && utcDateTime && end.Kind != TTimeForm::tfAsWritten)
            return endHead + ":" + wall(value, end);
        if (name == "EXDATE" && utcDateTime && start.Kind != TTimeForm::tfAsWritten)
            return "EXDATE" + (start.Kind == TTimeForm::tfZoned ? TzidParameter(start.Tzid) : std::string()) + ":"
                + wall(value, start);
        if (name == "RRULE" && start.Kind == TTimeForm::tfFloating) {
            // RFC 5545 §3.3.10: with a floating start, UNTIL is floating too.
            const size_t at = ANewLine.find("UNTIL=");
            if (at != std::string::npos && at + 6 + 16 <= ANewLine.size() && ANewLine[at + 6 + 15] == 'Z')
                return ANewLine.substr(0, at + 6) + wall(std::string_view(ANewLine).substr(at + 6, 16), start)
                    + ANewLine.substr(at + 6 + 16);
        }
        return ANewLine;
    };
}

}

namespace {

// The alarm the program's reminder stands for (the one ReadAlarmMinutes reads): its
// BEGIN:VALARM, TRIGGER and END:VALARM lines.
struct TOwnedAlarm {
    size_t Begin = 0;
    size_t Trigger = 0;
    size_t End = 0;
};

std::optional<TOwnedAlarm> FindOwnedAlarm(const std::vector<std::string>& ALines, size_t AFrom, size_t AEnd)
{
    int depth = 0;
    std::optional<TOwnedAlarm> current;
    std::optional<TOwnedAlarm> found;
    for (size_t i = AFrom; i < AEnd && i < ALines.size(); ++i) {
        const std::string_view t = Core::Trim(ALines[i]);
        if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:")) {
            ++depth;
            current.reset();
            if (depth == 1 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), "VALARM"))
                current = TOwnedAlarm { i, 0, 0 };
        } else if (Core::AsciiStartsWithIgnoreCase(t, "END:")) {
            if (depth == 1 && current && found && found->Begin == current->Begin) {
                found->End = i;
                return found;
            }
            depth = std::max(0, depth - 1);
            current.reset();
        } else if (current && depth == 1 && !found && ICalPropertyName(ALines[i]) == "TRIGGER") {
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "RELATED")), "END")
                || Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "VALUE")), "DATE-TIME"))
                continue;
            const std::optional<int64_t> offset = ParseICalDuration(ICalRawValue(ALines[i]));
            if (offset && *offset <= 0 && -*offset / 60'000 <= 4 * 7 * 24 * 60) {
                found = *current;
                found->Trigger = i;
            }
        }
    }
    return std::nullopt;
}

std::string AlarmTriggerValue(int32_t AMinutes) { return "-PT" + std::to_string(AMinutes) + "M"; }

// A reminder changed in the program goes into the alarm it was read from (its other
// lines and every other alarm stay as the server holds them); no reminder (0 or less, as
// the writers take it) removes that alarm; a first reminder adds one.
std::string WithReminder(const std::string& AMerged, std::string_view ARecurrenceId, const Domain::TAppointment& A)
{
    const std::vector<std::string> lines = UnfoldICalLines(AMerged);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, "VEVENT", ARecurrenceId);
    if (!target)
        return AMerged;
    size_t begin = target->End;
    for (size_t i = target->End; i-- > 0;)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(lines[i]), "BEGIN:VEVENT") && (target->Lines.empty() || i < target->Lines.front())) {
            begin = i + 1;
            break;
        }
    const std::optional<TOwnedAlarm> alarm = FindOwnedAlarm(lines, begin, target->End);
    TReplacement r;
    if (alarm && A.ReminderMinutes > 0) {
        const std::string& line = lines[alarm->Trigger];
        r.Line = alarm->Trigger;
        r.NewLines.push_back(line.substr(0, line.size() - ICalRawValue(line).size()) + AlarmTriggerValue(A.ReminderMinutes));
    } else if (alarm) {
        r.Line = alarm->Begin;
        for (size_t i = alarm->Begin + 1; i <= alarm->End; ++i)
            r.AlsoRemoved.push_back(i);
    } else if (A.ReminderMinutes > 0) {
        r.NewLines = { "BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:" + EscapeICalText(A.Subject),
            "TRIGGER:" + AlarmTriggerValue(A.ReminderMinutes), "END:VALARM" };
    } else {
        return AMerged;
    }
    return RewriteLines(lines, target->End, { r });
}

}

std::string MergeDavAppointment(std::string_view AOriginal, const Domain::TAppointment& AAppointment)
{
    // A changed occurrence ("<resource URL>#<RECURRENCE-ID>") changes its own component.
    const size_t hash = AAppointment.ServerId.find('#');
    const std::string recurrenceId
        = hash == std::string::npos ? std::string() : Core::TrimCopy(std::string_view(AAppointment.ServerId).substr(hash + 1));
    const std::string resourceUrl = AAppointment.ServerId.substr(0, hash);
    const std::vector<Domain::TAppointment> read
        = ParseDavCalendarResource("", AAppointment.CalendarId, resourceUrl, AOriginal).Appointments;
    std::unordered_set<std::string> overrides;
    for (const Domain::TAppointment& item : read)
        if (!item.OriginalStartUtc.IsNone())
            overrides.insert(item.OriginalStartUtc.ToIso8601());
    Domain::TAppointment A = AAppointment;
    A.RecurrenceExceptions = WithoutOverrides(A.RecurrenceExceptions, overrides);

    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::optional<TComponentLines> target = FindTargetComponent(lines, "VEVENT", recurrenceId);
    if (!recurrenceId.empty() && !target && !FindComponents(lines, "VEVENT").empty()) {
        // An occurrence the server's text does not hold changed: its component is added.
        std::vector<std::string> added;
        const std::vector<std::string> built = UnfoldICalLines(BuildICalendarAppointment(A, itfUtc));
        const auto events = FindComponents(built, "VEVENT");
        added.push_back("BEGIN:VEVENT");
        for (size_t i : events.front().Lines)
            added.push_back(built[i]);
        added.push_back("END:VEVENT");
        size_t calendarEnd = lines.size();
        for (size_t i = lines.size(); i-- > 0;)
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(lines[i]), "END:VCALENDAR")) {
                calendarEnd = i;
                break;
            }
        TReplacement r;
        r.NewLines = std::move(added);
        return RewriteLines(lines, calendarEnd, {r});
    }

    static const std::vector<std::vector<std::string_view>> groups = {{"SUMMARY"}, {"LOCATION"}, {"DESCRIPTION"},
        {"DTSTART"}, {"DTEND", "DURATION"}, {"CATEGORIES"}, {"CLASS"}, {"TRANSP"}, {"STATUS"}, {"RRULE"}, {"EXDATE"}};
    const TLineAdapter adapt = target ? TimeFormAdapter(lines, *target) : TLineAdapter();
    std::optional<int32_t> oldReminder;
    for (const Domain::TAppointment& old : read)
        if (recurrenceId.empty() ? old.OriginalStartUtc.IsNone() : old.ServerId == resourceUrl + "#" + recurrenceId) {
            oldReminder = old.ReminderMinutes;
            break;
        }
    const std::string merged = MergeByRecord(AOriginal, A, "VEVENT", recurrenceId, groups,
        [&](std::string_view) -> std::optional<Domain::TAppointment> {
            for (Domain::TAppointment old : read)
                if (recurrenceId.empty() ? old.OriginalStartUtc.IsNone() : old.ServerId == resourceUrl + "#" + recurrenceId) {
                    // The store hands out repaired text (see MergeDavContact).
                    Domain::RepairAppointmentText(old);
                    Domain::TAppointment copy = A;
                    // Only the fields the reader maps come from the old text.
                    copy.Subject = old.Subject;
                    copy.Location = old.Location;
                    copy.Body = old.Body;
                    copy.StartUtc = old.StartUtc;
                    copy.EndUtc = old.EndUtc;
                    copy.IsAllDay = old.IsAllDay;
                    copy.Categories = old.Categories;
                    copy.IsPrivate = old.IsPrivate;
                    copy.IsCancelled = old.IsCancelled;
                    copy.ShowAs = old.ShowAs;
                    copy.Recurrence = old.Recurrence;
                    copy.RecurrenceInterval = old.RecurrenceInterval;
                    copy.RecurrenceDaysOfWeek = old.RecurrenceDaysOfWeek;
                    copy.RecurrenceDayOfMonth = old.RecurrenceDayOfMonth;
                    copy.RecurrenceMonth = old.RecurrenceMonth;
                    copy.RecurrenceWeekIndex = old.RecurrenceWeekIndex;
                    copy.RecurrenceRange = old.RecurrenceRange;
                    copy.RecurrenceEndUtc = old.RecurrenceEndUtc;
                    copy.RecurrenceCount = old.RecurrenceCount;
                    copy.RecurrenceExceptions = WithoutOverrides(old.RecurrenceExceptions, overrides);
                    copy.OriginalStartUtc = old.OriginalStartUtc;
                    return copy;
                }
            return std::nullopt;
        },
        [](const Domain::TAppointment& AAppointment) { return BuildICalendarAppointment(AAppointment, itfUtc); }, adapt);
    if (!target || !oldReminder || *oldReminder == A.ReminderMinutes || (*oldReminder <= 0 && A.ReminderMinutes <= 0))
        return merged;
    return WithReminder(merged, recurrenceId, A);
}

std::string RemoveDavOccurrence(std::string_view AOriginal, std::string_view ARecurrenceId)
{
    const std::vector<std::string> lines = UnfoldICalLines(AOriginal);
    const std::string_view wanted = Core::Trim(ARecurrenceId);
    // The first and last line of each VEVENT directly in the calendar, with the value of
    // its own RECURRENCE-ID (not one of a nested component).
    std::optional<size_t> begin;
    std::optional<size_t> removeFrom;
    size_t removeTo = 0;
    int depth = 0;
    std::string recurrenceId;
    for (size_t i = 0; i < lines.size() && !removeFrom; ++i) {
        const std::string_view t = Core::Trim(lines[i]);
        if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:")) {
            if (depth == 1 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), "VEVENT")) {
                begin = i;
                recurrenceId.clear();
            }
            ++depth;
        } else if (Core::AsciiStartsWithIgnoreCase(t, "END:")) {
            --depth;
            if (depth == 1 && begin && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(4)), "VEVENT")) {
                if (!wanted.empty() && recurrenceId == wanted) {
                    removeFrom = *begin;
                    removeTo = i;
                }
                begin.reset();
            }
        } else if (depth == 2 && begin && ICalPropertyName(lines[i]) == "RECURRENCE-ID")
            recurrenceId = Core::TrimCopy(ICalRawValue(lines[i]));
    }
    if (!removeFrom)
        return std::string(AOriginal);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i >= *removeFrom && i <= removeTo)
            continue;
        if (lines[i].empty() && i + 1 == lines.size())
            continue;
        AppendICalLine(out, lines[i]);
    }
    return out;
}

}
