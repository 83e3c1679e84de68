// Building blocks of the requests that write appointments, contacts, tasks and notes:
// value encodings, categories, attendee lists, the recurrence element and field updates.

#include "Infrastructure/Ews/EwsReaders.h"

#include "Core/Utf8.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsXml.h"

#include <algorithm>
#include <array>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// The position in this table is the colour index stored with a note, and both note colour
// functions read it. Reordering the entries would change the colour of notes already written;
// index 3 must stay the yellow default.
constexpr std::array<uint32_t, 5> NoteColours {0xFFBFE3FF, 0xFFCDEFC4, 0xFFFFCFE3, 0xFFFFF49A, 0xFFF5F5F5};
constexpr std::array<const char*, 12> WriterMonthNames {
    "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"};
// Monday first, as the day list is written.
constexpr std::array<const char*, 7> DayNames {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// The English weekday name of the UTC date (1899-12-30 was a Saturday).
const char* WeekdayName(Core::TDateTime AValue)
{
    // Whole days since the epoch, day 0 being a Saturday.
    int64_t days = AValue.MillisecondsSinceEpoch() / Core::TDateTime::MsPerDay;
    // Adding 5 makes day 0 give 5 (Saturday) and day 2 give 0 (Monday). The second +7 and % 7 keep
    // the index from going negative before the epoch: day -6 gives -1, then 6, a Sunday.
    int64_t index = ((days + 5) % 7 + 7) % 7; // 0 = Monday
    return DayNames[static_cast<size_t>(index)];
}

// The first ten characters are the yyyy-mm-dd part; the recurrence range takes dates without a
// time.
std::string DateText(Core::TDateTime AValue) { return AValue.ToIso8601().substr(0, 10); }

// Turns the record's free-form day text into the exact names Exchange expects, in the order of the
// text. "monday; FRIDAY,xyz" gives Monday and Friday: letter case is ignored and unknown words
// drop out. The result is never empty, which the relative patterns rely on when they call front().
std::vector<std::string> DayList(const TAppointment& A)
{
    std::vector<std::string> days;
    std::string part;
    auto flush = [&] {
        // This is a view into part, so part may be cleared only after the names have been
        // compared.
        std::string_view trimmed = Core::Trim(part);
        for (const char* name : DayNames)
            if (!trimmed.empty() && Core::AsciiEqualsIgnoreCase(trimmed, name))
                days.emplace_back(name);
        part.clear();
    };
    for (char c : A.RecurrenceDaysOfWeek) {
        if (c == ',' || c == ';' || c == ' ')
            flush();
        else
            part += c;
    }
    // The last name has no separator after it and would be lost without this call.
    flush();
    // With no usable day name, the series repeats on the weekday of its UTC start.
    if (days.empty())
        days.emplace_back(WeekdayName(A.StartUtc));
    return days;
}

std::string Joined(const std::vector<std::string>& AParts)
{
    std::string text;
    for (const std::string& part : AParts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

std::string DayOfMonth(const TAppointment& A)
{
    // Zero or less counts as not set and takes the day of the UTC start.
    return std::to_string(A.RecurrenceDayOfMonth > 0 ? A.RecurrenceDayOfMonth : A.StartUtc.Decode().Day);
}

std::string Month(const TAppointment& A)
{
    // A month outside 1 to 12 counts as not set and gives way to the start's month. The clamp
    // below keeps the table index valid whatever Decode returns.
    int month = A.RecurrenceMonth >= 1 && A.RecurrenceMonth <= 12 ? A.RecurrenceMonth : A.StartUtc.Decode().Month;
    return WriterMonthNames[static_cast<size_t>(std::clamp(month, 1, 12) - 1)];
}

const char* WeekIndex(TRecurrenceWeekIndex AIndex)
{
    switch (AIndex) {
    case rwiSecond:
        return "Second";
    case rwiThird:
        return "Third";
    case rwiFourth:
        return "Fourth";
    case rwiLast:
        return "Last";
    // Any value without a case of its own is written as "First", so the element always has
    // content.
    default:
        return "First";
    }
}

}

uint32_t EwsNoteColour(int32_t AIndex)
{
    // The sign is tested before the cast, because a negative index would become a huge size_t.
    // Index 7 or -1 gives the yellow of entry 3.
    return AIndex >= 0 && AIndex < static_cast<int32_t>(NoteColours.size()) ? NoteColours[static_cast<size_t>(AIndex)] : NoteColours[3];
}

int32_t EwsNoteColourIndex(uint32_t AColour)
{
    // The whole 32-bit value must match, top byte included: 0xFFCDEFC4 gives 1, while 0x00CDEFC4
    // falls through to 3.
    for (size_t i = 0; i < NoteColours.size(); ++i)
        if (NoteColours[i] == AColour)
            return static_cast<int32_t>(i);
    return 3;
}

const char* EwsBoolText(bool AValue) { return AValue ? "true" : "false"; }

const char* EwsSensitivityText(bool AIsPrivate) { return AIsPrivate ? "Private" : "Normal"; }

const char* EwsImportanceText(TMailPriority APriority) { return APriority == mpLow ? "Low" : APriority == mpHigh ? "High" : "Normal"; }

std::vector<std::string> SplitTrimmedParts(std::string_view AText, char ASeparator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // "a; ;b" gives "a" and "b". The <= allows a last round on an empty rest, whose empty part is
    // dropped; start then passes the size and ends the loop. Quotes do not protect a separator
    // here.
    while (start <= AText.size()) {
        size_t end = AText.find(ASeparator, start);
        if (end == std::string_view::npos)
            end = AText.size();
        std::string part = Core::TrimCopy(AText.substr(start, end - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// Only the text is escaped. AName goes into both tags as given, so it must be a plain element name
// without the prefix.
std::string EwsElementXml(std::string_view AName, std::string_view AText)
{
    std::string name(AName);
    return "<t:" + name + ">" + XmlEscape(AText) + "</t:" + name + ">";
}

std::string EwsTextBodyXml(std::string_view AText) { return "<t:Body BodyType=\"Text\">" + XmlEscape(AText) + "</t:Body>"; }

std::string EwsCategoriesXml(std::string_view ACategories)
{
    std::string strings;
    for (const std::string& name : SplitTrimmedParts(ACategories, ';'))
        strings += EwsElementXml("String", name);
    // An empty list gives no element at all rather than an empty t:Categories.
    return strings.empty() ? std::string() : "<t:Categories>" + strings + "</t:Categories>";
}

// Only the addresses are written, so display names in the list do not reach the server.
std::string EwsAttendeeListXml(std::string_view AElementName, std::string_view AList)
{
    std::string attendees;
    for (const std::string& address : SplitAvailabilityAddresses(AList))
        attendees += "<t:Attendee><t:Mailbox>" + EwsElementXml("EmailAddress", address) + "</t:Mailbox></t:Attendee>";
    if (attendees.empty())
        return {};
    std::string name(AElementName);
    return "<t:" + name + ">" + attendees + "</t:" + name + ">";
}

// Writes the pattern first and the range second, the order the schema asks for. Missing or
// out-of-range record values are replaced from the start date or raised to 1 instead of failing.
std::string BuildEwsRecurrenceXml(const TAppointment& A)
{
    // An interval of 0 or less is sent as 1. The yearly patterns below leave it out, as their
    // schema types have no interval.
    std::string interval = "<t:Interval>" + std::to_string(std::max(A.RecurrenceInterval, 1)) + "</t:Interval>";
    std::string pattern;
    switch (A.Recurrence) {
    case rkDaily:
        pattern = "<t:DailyRecurrence>" + interval + "</t:DailyRecurrence>";
        break;
    case rkWeekly:
        pattern = "<t:WeeklyRecurrence>" + interval + "<t:DaysOfWeek>" + Joined(DayList(A)) + "</t:DaysOfWeek></t:WeeklyRecurrence>";
        break;
    case rkMonthly:
        pattern = "<t:AbsoluteMonthlyRecurrence>" + interval + "<t:DayOfMonth>" + DayOfMonth(A) + "</t:DayOfMonth></t:AbsoluteMonthlyRecurrence>";
        break;
    case rkYearly:
        pattern = "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>" + DayOfMonth(A) + "</t:DayOfMonth><t:Month>" + Month(A)
            + "</t:Month></t:AbsoluteYearlyRecurrence>";
        break;
    case rkRelativeMonthly:
        // A relative pattern names a single weekday, such as the second Tuesday, so only the first
        // entry of the day list is used.
        pattern = "<t:RelativeMonthlyRecurrence>" + interval + "<t:DaysOfWeek>" + DayList(A).front() + "</t:DaysOfWeek><t:DayOfWeekIndex>"
            + WeekIndex(A.RecurrenceWeekIndex) + "</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence>";
        break;
    case rkRelativeYearly:
        pattern = "<t:RelativeYearlyRecurrence><t:DaysOfWeek>" + DayList(A).front() + "</t:DaysOfWeek><t:DayOfWeekIndex>"
            + WeekIndex(A.RecurrenceWeekIndex) + "</t:DayOfWeekIndex><t:Month>" + Month(A) + "</t:Month></t:RelativeYearlyRecurrence>";
        break;
    // A record that does not repeat returns here, before a range is built around an empty pattern.
    default:
        return {};
    }
    std::string start = "<t:StartDate>" + DateText(A.StartUtc) + "</t:StartDate>";
    // The start date is part of all three range forms. A count below 1 is sent as 1, and a range
    // kind other than end date or numbered means no end.
    std::string range;
    if (A.RecurrenceRange == rrkEndDate) {
        // An end at or before the epoch counts as missing.
        Core::TDateTime end = A.RecurrenceEndUtc.MillisecondsSinceEpoch() > 0 ? A.RecurrenceEndUtc : Core::TDateTime();
        std::string endText;
        if (end.IsNone()) {
            Core::TDateTimeParts p = A.StartUtc.Decode();
            // Without an end date the series runs for one year. February is capped at day 28,
            // since the next year may lack the 29th: a start on 2024-02-29 ends on 2025-02-28.
            Core::TDateTime next = Core::TDateTime::Encode(p.Year + 1, p.Month, std::min(p.Day, p.Month == 2 ? 28 : p.Day));
            endText = DateText(next);
        } else
            endText = DateText(end);
        range = "<t:EndDateRecurrence>" + start + "<t:EndDate>" + endText + "</t:EndDate></t:EndDateRecurrence>";
    } else if (A.RecurrenceRange == rrkNumbered)
        range = "<t:NumberedRecurrence>" + start + "<t:NumberOfOccurrences>" + std::to_string(std::max(A.RecurrenceCount, 1))
            + "</t:NumberOfOccurrences></t:NumberedRecurrence>";
    else
        range = "<t:NoEndRecurrence>" + start + "</t:NoEndRecurrence>";
    return "<t:Recurrence>" + pattern + range + "</t:Recurrence>";
}

// APropertyXml is finished markup, for instance from EwsElementXml, and goes in unescaped;
// escaping it again would turn its tags into text. Plain text must be escaped before it gets here.
std::string EwsSetItemFieldXml(std::string_view AFieldUri, std::string_view AItemElement, std::string_view APropertyXml)
{
    std::string element(AItemElement);
    return "<t:SetItemField><t:FieldURI FieldURI=\"" + std::string(AFieldUri) + "\" /><t:" + element + ">" + std::string(APropertyXml) + "</t:"
        + element + "></t:SetItemField>";
}

// Removes the property from the item. This is the form for clearing a field when a builder such as
// EwsCategoriesXml returned no element to set.
std::string EwsDeleteItemFieldXml(std::string_view AFieldUri)
{
    return "<t:DeleteItemField><t:FieldURI FieldURI=\"" + std::string(AFieldUri) + "\" /></t:DeleteItemField>";
}

}
