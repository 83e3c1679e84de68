/*
 * Turns one stored appointment into iCalendar text, with the recurrence rule also available on its
 * own. BuildICalendar settles the written zone first, because the VTIMEZONE block, the start, end,
 * recurrence id and exception dates and the rule's fallback weekday all have to agree on it. It
 * then appends property after property to one string through AppendICalLine, which folds and ends
 * the lines. Attendee lists, weekday names and exception dates arrive as free-form text; they are
 * split and parsed here, and entries that cannot be used are dropped without an error. No state is
 * kept between calls.
 */
#include "Infrastructure/Dav/ICalendarWriter.h"

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Ews/EwsXml.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Velmora::Infrastructure {

using Domain::TAppointment;

namespace {

// An empty result is the sign on which BuildICalendar leaves the METHOD line out. Code 4 is tested
// there a second time, for the STATUS line.
std::string_view ICalMethodName(int32_t AMethod)
{
    switch (AMethod) {
    case 1: return "PUBLISH";
    case 2: return "REQUEST";
    case 3: return "REPLY";
    case 4: return "CANCEL";
    case 5: return "COUNTER";
    case 6: return "DECLINECOUNTER";
    default: return {};
    }
}

// Cuts at every one of the separator characters and drops empty pieces, so "mo,;di" gives "mo" and
// "di". Pieces are not trimmed; callers do that.
std::vector<std::string> SplitAny(std::string_view AText, std::string_view ASeparators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the last character so that the final piece, which no separator ends, is
    // stored by the same branch.
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i == AText.size() || ASeparators.find(AText[i]) != std::string_view::npos) {
            if (i > start)
                parts.emplace_back(AText.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::vector<std::string> SplitAttendeeList(std::string_view AText)
{
    // Line breaks separate entries just as ";" does, so they are turned into it first; CR LF
    // counts as one break.
    std::string text;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r' || AText[i] == '\n') {
            if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            text += ';';
        } else {
            text += AText[i];
        }
    }
    // Separators inside a quoted display name ("Raum 3; Haus A" <r3@x>) belong to the name.
    // Commas separate only a list without a ';' and a '<' outside quotes.
    bool quoted = false;
    bool commaList = true;
    // The whole text has to be seen before the first cut, since a ";" or "<" may follow the first
    // comma. "a@x, b@x" stays a comma list and gives two entries; in "Doe, Jane <j@x>" the "<"
    // ends that reading and the comma remains part of the name.
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == '<'))
            commaList = false;
    }
    std::vector<std::string> parts;
    std::string part;
    // The first pass can end inside an unclosed quote, so the state has to start afresh.
    quoted = false;
    // Blank entries, as from a trailing ";", are dropped. The stored ones keep their outer spaces
    // and quotes, which ParseMailboxText removes later.
    const auto flush = [&] {
        if (!Core::Trim(part).empty())
            parts.push_back(part);
        part.clear();
    };
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ';' || (commaList && c == ','))) {
            flush();
            continue;
        }
        part += c;
    }
    flush();
    return parts;
}

// One weekday: the code written after BYDAY and the words accepted for it. Input is lower-cased
// before it is compared, so the words must be in lower case here.
struct TWeekdayNames {
    std::string_view Code;
    std::string_view Names[3];
};

constexpr TWeekdayNames Weekdays[] = {
    {"MO", {"monday", "montag", "mo"}},
    {"TU", {"tuesday", "dienstag", "di"}},
    {"WE", {"wednesday", "mittwoch", "mi"}},
    {"TH", {"thursday", "donnerstag", "do"}},
    {"FR", {"friday", "freitag", "fr"}},
    {"SA", {"saturday", "samstag", "sa"}},
    {"SU", {"sunday", "sonntag", "so"}},
};

// Takes the weekday of the value exactly as passed. When a zone is written, BuildICalendar hands
// in the wall-clock start, in spite of the parameter's name.
std::string_view ICalWeekdayCode(Core::TDateTime AUtc)
{
    // 1899-12-30 was a Saturday.
    const int64_t days = AUtc.MillisecondsSinceEpoch() / Core::TDateTime::MsPerDay;
    constexpr std::string_view fromSaturday[] = {"SA", "SU", "MO", "TU", "WE", "TH", "FR"};
    // The second modulo brings days before the epoch into 0..6: day 2 gives index 2, "MO", and day
    // -1 gives (-1 + 7) % 7 = 6, "FR".
    return fromSaturday[((days % 7) + 7) % 7];
}

// Codes come out in the stored order and unknown words are skipped. The result is never empty,
// because the weekday of the start stands in; RecurrenceRule relies on that when it calls
// days.front().
std::vector<std::string> ICalByDayCodes(const TAppointment& A)
{
    std::vector<std::string> codes;
    for (const std::string& part : SplitAny(A.RecurrenceDaysOfWeek, ",; ")) {
        const std::string name = Core::AsciiLowerCase(Core::Trim(part));
        for (const TWeekdayNames& day : Weekdays)
            if (std::find(std::begin(day.Names), std::end(day.Names), name) != std::end(day.Names))
                codes.emplace_back(day.Code);
    }
    if (codes.empty())
        codes.emplace_back(ICalWeekdayCode(A.StartUtc));
    return codes;
}

// The number put before a weekday code: "-1" counts from the end of the month, so "-1FR" is its
// last Friday. Values without a case of their own count as the first week.
std::string ICalWeekIndexCode(Domain::TRecurrenceWeekIndex AIndex)
{
    switch (AIndex) {
    case Domain::rwiSecond: return "2";
    case Domain::rwiThird: return "3";
    case Domain::rwiFourth: return "4";
    case Domain::rwiLast: return "-1";
    default: return "1";
    }
}

// An address that can stand as a calendar user's mailto: value: one with an "@" and no
// control character (a CR or LF in it would begin a property of its own, RFC 5545 §3.1,
// and the other controls are no value's, §3.3.11).
bool ICalAddressFits(std::string_view AAddress)
{
    return AAddress.find('@') != std::string_view::npos
        && std::none_of(AAddress.begin(), AAddress.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A display name inside the address text wins over OrganizerName, which only fills the gap.
// Without a usable address the whole property is left out, even when a name is known.
void AppendICalOrganizer(std::string& AOut, const TAppointment& A)
{
    std::string name;
    std::string address;
    ParseMailboxText(A.OrganizerAddress, name, address);
    if (name.empty())
        name = Core::TrimCopy(A.OrganizerName);
    if (!ICalAddressFits(address))
        return;
    if (!name.empty())
        AppendICalLine(AOut, "ORGANIZER;CN=\"" + EscapeICalParameter(name) + "\":mailto:" + address);
    else
        AppendICalLine(AOut, "ORGANIZER:mailto:" + address);
}

// Writes one ATTENDEE line per entry with a usable address. ARole and AType go into the line
// unescaped, so they have to be plain iCalendar tokens such as "REQ-PARTICIPANT".
void AppendICalAttendees(std::string& AOut, std::string_view AList, std::string_view ARole, std::string_view AType)
{
    for (const std::string& part : SplitAttendeeList(AList)) {
        std::string name;
        std::string address;
        ParseMailboxText(part, name, address);
        if (!ICalAddressFits(address))
            continue;
        std::string line = "ATTENDEE";
        // The quotes let the name hold ";", ":" and ",". A quote inside the name becomes "^'" and
        // so cannot end the parameter early.
        if (!name.empty())
            line += ";CN=\"" + EscapeICalParameter(name) + "\"";
        line += ";CUTYPE=";
        line += AType;
        line += ";ROLE=";
        line += ARole;
        line += ";PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:" + address;
        AppendICalLine(AOut, line);
    }
}

// How a timed value is written: in UTC with "Z", or as the wall-clock time of a zone
// with its TZID (RFC 5545 §3.3.5, form 3).
struct TWrittenZone {
    // Empty means UTC. BuildICalendar also reads it to decide whether a VTIMEZONE block is needed.
    std::optional<Domain::TTimeZone> Zone;

    std::string Property(std::string_view AName, Core::TDateTime AUtc) const
    {
        if (!Zone)
            return std::string(AName) + ":" + FormatICalUtc(AUtc);
        // FormatICalUtc only prints the fields it is given, so a local value comes out as
        // wall-clock time with a false "Z", which is then cut off. In a zone one hour ahead, 08:00
        // UTC gives "...T090000Z" and is written as "...T090000".
        std::string wall = FormatICalUtc(Zone->UtcToLocal(AUtc));
        wall.pop_back();
        return std::string(AName) + ";TZID=" + Zone->Id() + ":" + wall;
    }
};

// A timed appointment made here goes out in its own zone, so that a series keeps its
// local time across a change of daylight saving time for every reader (RFC 5545 §3.6.5):
// its start zone, else ALocalZone; UTC for UTC and for a name no zone database knows.
TWrittenZone ZoneOfAppointment(const TAppointment& A, TICalTimeForm AForm, const Domain::TTimeZone* ALocalZone)
{
    TWrittenZone written;
    if (A.IsAllDay || AForm == itfUtc)
        return written;
    std::optional<Domain::TTimeZone> zone = Domain::TTimeZone::Find(A.StartTimeZone);
    // Only a blank zone name falls back to ALocalZone. A name that Find does not know must not, as
    // the local zone would then be passed off as the appointment's own.
    if (!zone && Core::Trim(A.StartTimeZone).empty() && ALocalZone)
        zone = *ALocalZone;
    // A zone that is UTC stays unset, so its times take the "Z" form and no VTIMEZONE is written
    // for it.
    if (zone && !zone->IsUtc())
        written.Zone = zone;
    return written;
}

// An EXDATE removes an occurrence only if it matches that occurrence's start, so each date is
// written in the same form as DTSTART: a plain date for all-day series, else through the same
// AZone. Entries that cannot be parsed are skipped.
void AppendICalExceptionDates(std::string& AOut, const TAppointment& A, const TWrittenZone& AZone)
{
    for (const std::string& part : SplitAny(A.RecurrenceExceptions, ",;")) {
        const Core::TDateTime value = ParseEwsDateTime(Core::Trim(part));
        if (value.IsNone())
            continue;
        if (A.IsAllDay)
            AppendICalLine(AOut, "EXDATE;VALUE=DATE:" + FormatICalDate(value));
        else
            AppendICalLine(AOut, AZone.Property("EXDATE", value));
    }
}

}

// Any text is accepted and nothing is validated; callers test the address with ICalAddressFits.
// Without a "<...>" pair the whole trimmed text becomes the address and the name stays empty.
// "\"Raum 3\" <mailto:r3@x>" gives the name "Raum 3" and the address "r3@x". AText must not be a
// view of AName, which is cleared before the name is cut out of the text.
void ParseMailboxText(std::string_view AText, std::string& AName, std::string& AAddress)
{
    const std::string_view text = Core::Trim(AText);
    // The last brackets count, so a "<" within the display name does not start the address.
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    AName.clear();
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view name = Core::Trim(text.substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        AName = std::string(name);
        AAddress = Core::TrimCopy(text.substr(open + 1, close - open - 1));
    } else {
        AAddress = std::string(text);
    }
    if (Core::AsciiStartsWithIgnoreCase(AAddress, "mailto:"))
        AAddress = Core::TrimCopy(std::string_view(AAddress).substr(7));
}

namespace {

// RFC 5545 §3.3.10: UNTIL bounds the occurrences' starts and has the form of DTSTART: a
// date for an all-day series, else a UTC time. The stored end is a day of the series'
// zone; its last moment there is the bound, so an occurrence on that day still belongs
// to the series wherever the text is read (midnight UTC would cut that day off).
std::string ICalUntil(const TAppointment& A, const std::optional<Domain::TTimeZone>& AZone)
{
    const Core::TDateTime day = A.RecurrenceEndUtc.DateOnly();
    if (A.IsAllDay)
        return FormatICalDate(day);
    // One second before the next midnight. An end day of 10 June in a zone two hours ahead of UTC
    // gives 23:59:59 local time, written as "...0610T215959Z".
    const Core::TDateTime lastMoment = day.AddDays(1).AddSeconds(-1);
    if (!AZone || AZone->IsUtc())
        return FormatICalUtc(lastMoment);
    return FormatICalUtc(AZone->LocalToUtc(lastMoment, Domain::ltrRfc5545));
}

// Builds the rule from the stored pattern and fills gaps from A.StartUtc, which the caller must
// already have moved to wall-clock time if the series is written in a zone. AZone serves only the
// UNTIL bound.
std::string RecurrenceRule(const TAppointment& A, const std::optional<Domain::TTimeZone>& AZone)
{
    if (A.Recurrence == Domain::rkNone)
        return {};
    const Core::TDateTimeParts start = A.StartUtc.Decode();
    // A stored day or month of 0 or less means "not set" and the start's own is taken. The clamp
    // keeps odd stored values within what BYMONTHDAY and BYMONTH are given here, 1..31 and 1..12.
    const int dayOfMonth = std::clamp(A.RecurrenceDayOfMonth > 0 ? A.RecurrenceDayOfMonth : start.Day, 1, 31);
    const int month = std::clamp(A.RecurrenceMonth > 0 ? A.RecurrenceMonth : start.Month, 1, 12);
    const std::vector<std::string> days = ICalByDayCodes(A);
    std::string rule;
    switch (A.Recurrence) {
    case Domain::rkDaily: rule = "FREQ=DAILY"; break;
    case Domain::rkWeekly: {
        rule = "FREQ=WEEKLY;BYDAY=";
        for (size_t i = 0; i < days.size(); ++i)
            rule += (i ? "," : "") + days[i];
        break;
    }
    case Domain::rkMonthly: rule = "FREQ=MONTHLY;BYMONTHDAY=" + std::to_string(dayOfMonth); break;
    case Domain::rkYearly:
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(month) + ";BYMONTHDAY=" + std::to_string(dayOfMonth);
        break;
    // The relative patterns use just the first weekday: index rwiLast with "fr" gives
    // "FREQ=MONTHLY;BYDAY=-1FR".
    case Domain::rkRelativeMonthly:
        rule = "FREQ=MONTHLY;BYDAY=" + ICalWeekIndexCode(A.RecurrenceWeekIndex) + days.front();
        break;
    case Domain::rkRelativeYearly:
        rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(month) + ";BYDAY=" + ICalWeekIndexCode(A.RecurrenceWeekIndex)
            + days.front();
        break;
    default: return {};
    }
    // An interval of 1 is the default of RFC 5545 and is left out, as are values below it.
    if (A.RecurrenceInterval > 1)
        rule += ";INTERVAL=" + std::to_string(A.RecurrenceInterval);
    // UNTIL and COUNT must not stand in one rule, hence the either-or. With neither, the series
    // has no end. A stored count of 0 or less is written as 1.
    if (A.RecurrenceRange == Domain::rrkEndDate && !A.RecurrenceEndUtc.IsNone())
        rule += ";UNTIL=" + ICalUntil(A, AZone);
    else if (A.RecurrenceRange == Domain::rrkNumbered)
        rule += ";COUNT=" + std::to_string(A.RecurrenceCount > 0 ? A.RecurrenceCount : 1);
    return rule;
}

}

// The zone is looked up for the UNTIL bound only; an unknown name leaves that bound in UTC. Parts
// missing from the pattern are taken from StartUtc as it is passed in.
std::string BuildICalRecurrenceRule(const TAppointment& A)
{
    return RecurrenceRule(A, Domain::TTimeZone::Find(A.StartTimeZone));
}

std::string BuildICalendar(const TAppointment& A, int32_t AMethod, const Domain::TTimeZone* ALocalZone, TICalTimeForm AForm)
{
    const TWrittenZone zone = ZoneOfAppointment(A, AForm, ALocalZone);
    std::string out;
    AppendICalLine(out, "BEGIN:VCALENDAR");
    AppendICalLine(out, "PRODID:-//Tervane Software GmbH//Brimvale//EN");
    AppendICalLine(out, "VERSION:2.0");
    AppendICalLine(out, "CALSCALE:GREGORIAN");
    if (const std::string_view method = ICalMethodName(AMethod); !method.empty())
        AppendICalLine(out, "METHOD:" + std::string(method));
    // Every TZID used in the event needs its VTIMEZONE in the same object, so the block is added
    // exactly when zone.Property will write a TZID.
    if (zone.Zone)
        out += Domain::VTimeZoneText(*zone.Zone, A.StartUtc);
    AppendICalLine(out, "BEGIN:VEVENT");
    std::string uid = Core::TrimCopy(A.ICalUid);
    if (uid.empty())
        uid = A.Id + "@" + std::string(ICalUidDomain);
    AppendICalLine(out, "UID:" + EscapeICalText(uid));
    AppendICalLine(out, "DTSTAMP:" + FormatICalUtc(Core::TDateTime::Now()));
    AppendICalLine(out, "SEQUENCE:" + std::to_string(std::max(A.Sequence, 0)));
    if (A.IsAllDay) {
        // An all-day appointment keeps its local calendar dates unconverted: they go out
        // as they stand, so no zone moves them a day.
        AppendICalLine(out, "DTSTART;VALUE=DATE:" + FormatICalDate(A.StartUtc));
        AppendICalLine(out, "DTEND;VALUE=DATE:" + FormatICalDate(A.EndUtc));
    } else {
        AppendICalLine(out, zone.Property("DTSTART", A.StartUtc));
        AppendICalLine(out, zone.Property("DTEND", A.EndUtc));
    }
    // Marks the event as a single changed occurrence of a series. The value has to take the form
    // of DTSTART, or readers cannot match it to the occurrence it replaces.
    if (!A.OriginalStartUtc.IsNone())
        AppendICalLine(out, A.IsAllDay ? "RECURRENCE-ID;VALUE=DATE:" + FormatICalDate(A.OriginalStartUtc)
                                       : zone.Property("RECURRENCE-ID", A.OriginalStartUtc));
    AppendICalLine(out, "SUMMARY:" + EscapeICalText(A.Subject));
    if (!Core::Trim(A.Location).empty())
        AppendICalLine(out, "LOCATION:" + EscapeICalText(A.Location));
    if (!A.Body.empty())
        AppendICalLine(out, "DESCRIPTION:" + EscapeICalText(A.Body));
    if (!Core::Trim(A.Categories).empty()) {
        std::string categories = A.Categories;
        std::replace(categories.begin(), categories.end(), ';', ',');
        AppendICalLine(out, "CATEGORIES:" + EscapeICalText(categories));
    }
    AppendICalLine(out, A.IsPrivate ? "CLASS:PRIVATE" : "CLASS:PUBLIC");
    AppendICalLine(out, A.ShowAs == Domain::csaFree ? "TRANSP:TRANSPARENT" : "TRANSP:OPAQUE");
    AppendICalLine(out, A.Priority == Domain::mpLow ? "PRIORITY:9" : A.Priority == Domain::mpHigh ? "PRIORITY:1" : "PRIORITY:5");
    // A CANCEL message says cancelled even when the appointment itself is not flagged so.
    AppendICalLine(out, A.IsCancelled || AMethod == 4 ? "STATUS:CANCELLED" : "STATUS:CONFIRMED");
    // The rule's weekday and day of month are those of the start in the zone it is written
    // in; its end is the last moment of the end day in the series' own zone, also when
    // the times go out in UTC.
    TAppointment ruleStart = A;
    // A start on Monday at 23:30 UTC is Tuesday 00:30 in a zone one hour ahead, so BYDAY has to
    // say TU. Only the copy is shifted; A keeps its UTC values for the lines still to come.
    if (zone.Zone)
        ruleStart.StartUtc = zone.Zone->UtcToLocal(A.StartUtc);
    std::optional<Domain::TTimeZone> seriesZone = zone.Zone;
    // zone.Zone is also empty when UTC output was asked for, although the series has a zone. The
    // lookup therefore follows the order of ZoneOfAppointment once more, without regard to AForm.
    if (!seriesZone)
        seriesZone = Domain::TTimeZone::Find(A.StartTimeZone);
    if (!seriesZone && Core::Trim(A.StartTimeZone).empty() && ALocalZone)
        seriesZone = *ALocalZone;
    if (const std::string rule = RecurrenceRule(ruleStart, seriesZone); !rule.empty())
        AppendICalLine(out, "RRULE:" + rule);
    AppendICalExceptionDates(out, A, zone);
    // Resources share the role of required attendees and are told apart only by CUTYPE.
    if (A.IsMeeting) {
        AppendICalOrganizer(out, A);
        AppendICalAttendees(out, A.RequiredAttendees, "REQ-PARTICIPANT", "INDIVIDUAL");
        AppendICalAttendees(out, A.OptionalAttendees, "OPT-PARTICIPANT", "INDIVIDUAL");
        AppendICalAttendees(out, A.ResourceAttendees, "REQ-PARTICIPANT", "RESOURCE");
    }
    if (Core::AsciiStartsWithIgnoreCase(Core::Trim(A.OnlineMeetingUrl), "https://"))
        AppendICalLine(out, "URL:" + Core::TrimCopy(A.OnlineMeetingUrl));
    // 15 gives "-PT15M", a quarter of an hour before the start; 0 or less writes no alarm. A
    // DISPLAY alarm must have a DESCRIPTION, so the subject is repeated.
    if (A.ReminderMinutes > 0) {
        AppendICalLine(out, "BEGIN:VALARM");
        AppendICalLine(out, "ACTION:DISPLAY");
        AppendICalLine(out, "DESCRIPTION:" + EscapeICalText(A.Subject));
        AppendICalLine(out, "TRIGGER:-PT" + std::to_string(A.ReminderMinutes) + "M");
        AppendICalLine(out, "END:VALARM");
    }
    AppendICalLine(out, "END:VEVENT");
    AppendICalLine(out, "END:VCALENDAR");
    return out;
}

// Writes no METHOD and passes no local zone, so a timed appointment without a start zone goes out
// in UTC.
std::string BuildICalendarAppointment(const TAppointment& A, TICalTimeForm AForm)
{
    return BuildICalendar(A, 0, nullptr, AForm);
}

}
