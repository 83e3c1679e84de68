#include "Infrastructure/Graph/GraphRecurrence.h"

#include "Core/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace Velmora::Infrastructure {

namespace {

const char* const WeekDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

const char* KindText(Domain::TRecurrenceKind AKind)
{
    switch (AKind) {
    case Domain::rkDaily:
        return "daily";
    case Domain::rkWeekly:
        return "weekly";
    case Domain::rkMonthly:
        return "absoluteMonthly";
    case Domain::rkYearly:
        return "absoluteYearly";
    case Domain::rkRelativeMonthly:
        return "relativeMonthly";
    case Domain::rkRelativeYearly:
        return "relativeYearly";
    default:
        return "";
    }
}

const char* IndexText(Domain::TRecurrenceWeekIndex AIndex)
{
    switch (AIndex) {
    case Domain::rwiSecond:
        return "second";
    case Domain::rwiThird:
        return "third";
    case Domain::rwiFourth:
        return "fourth";
    case Domain::rwiLast:
        return "last";
    default:
        return "first";
    }
}

// The parts of a weekday list split at ",", ";" and blanks, trimmed and lower-cased.
std::vector<std::string> DayParts(std::string_view AText)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find_first_of(",; \t\r\n", start);
        if (end == std::string_view::npos)
            end = AText.size();
        std::string part = Core::AsciiLowerCase(Core::Trim(AText.substr(start, end - start)));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

int64_t UnixDays(Core::TDateTime AValue)
{
    const int64_t ms = AValue.UnixMilliseconds();
    return ms >= 0 ? ms / Core::TDateTime::MsPerDay : -((-ms + Core::TDateTime::MsPerDay - 1) / Core::TDateTime::MsPerDay);
}

const char* WeekDayOf(Core::TDateTime AValue)
{
    // 1970-01-01 was a Thursday.
    int64_t index = (UnixDays(AValue) + 4) % 7;
    if (index < 0)
        index += 7;
    return WeekDays[index];
}

}

Domain::TRecurrenceKind ParseGraphRecurrenceKind(std::string_view AText)
{
    for (Domain::TRecurrenceKind kind : {Domain::rkDaily, Domain::rkWeekly, Domain::rkMonthly, Domain::rkYearly, Domain::rkRelativeMonthly,
             Domain::rkRelativeYearly})
        if (Core::AsciiEqualsIgnoreCase(AText, KindText(kind)))
            return kind;
    return Domain::rkNone;
}

Domain::TRecurrenceWeekIndex ParseGraphWeekIndex(std::string_view AText)
{
    for (Domain::TRecurrenceWeekIndex index : {Domain::rwiSecond, Domain::rwiThird, Domain::rwiFourth, Domain::rwiLast})
        if (Core::AsciiEqualsIgnoreCase(AText, IndexText(index)))
            return index;
    return Domain::rwiFirst;
}

std::string GraphDateText(Core::TDateTime AValue)
{
    Core::TDateTimeParts p = AValue.Decode();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
    return buffer;
}

Core::TDateTime AddCalendarMonths(Core::TDateTime AValue, int AMonths)
{
    Core::TDateTimeParts p = AValue.Decode();
    int month = p.Month - 1 + AMonths;
    int year = p.Year + (month >= 0 ? month / 12 : (month - 11) / 12);
    month = ((month % 12) + 12) % 12 + 1;
    int day = std::min(p.Day, Core::DaysInMonth(year, month));
    return Core::TDateTime::Encode(year, month, day, p.Hour, p.Minute, p.Second, p.Millisecond);
}

TGraphJson BuildAppointmentRecurrenceJson(const Domain::TAppointment& A)
{
    const Core::TDateTimeParts start = A.StartUtc.Decode();
    TGraphJson pattern = TGraphJson::object();
    pattern["interval"] = std::max(1, A.RecurrenceInterval);
    pattern["type"] = KindText(A.Recurrence);
    auto daysOfWeek = [&] {
        TGraphJson days = TGraphJson::array();
        for (const std::string& part : DayParts(A.RecurrenceDaysOfWeek))
            if (std::find(std::begin(WeekDays), std::end(WeekDays), part) != std::end(WeekDays))
                days.push_back(part);
        if (days.empty())
            days.push_back(WeekDayOf(A.StartUtc));
        return days;
    };
    const int dayOfMonth = A.RecurrenceDayOfMonth > 0 ? A.RecurrenceDayOfMonth : start.Day;
    const int month = A.RecurrenceMonth >= 1 && A.RecurrenceMonth <= 12 ? A.RecurrenceMonth : start.Month;
    switch (A.Recurrence) {
    case Domain::rkWeekly:
        pattern["daysOfWeek"] = daysOfWeek();
        break;
    case Domain::rkMonthly:
        pattern["dayOfMonth"] = dayOfMonth;
        break;
    case Domain::rkYearly:
        pattern["dayOfMonth"] = dayOfMonth;
        pattern["month"] = month;
        break;
    case Domain::rkRelativeMonthly:
        pattern["daysOfWeek"] = daysOfWeek();
        pattern["index"] = IndexText(A.RecurrenceWeekIndex);
        break;
    case Domain::rkRelativeYearly:
        pattern["daysOfWeek"] = daysOfWeek();
        pattern["index"] = IndexText(A.RecurrenceWeekIndex);
        pattern["month"] = month;
        break;
    default:
        break;
    }
    TGraphJson range = TGraphJson::object();
    if (A.RecurrenceRange == Domain::rrkEndDate) {
        range["type"] = "endDate";
        range["endDate"] = GraphDateText(A.RecurrenceEndUtc ? A.RecurrenceEndUtc : AddCalendarMonths(A.StartUtc, 12));
    } else if (A.RecurrenceRange == Domain::rrkNumbered) {
        range["type"] = "numbered";
        range["numberOfOccurrences"] = A.RecurrenceCount > 0 ? A.RecurrenceCount : 1;
    } else
        range["type"] = "noEnd";
    range["startDate"] = GraphDateText(A.StartUtc);
    TGraphJson recurrence = TGraphJson::object();
    recurrence["pattern"] = pattern;
    recurrence["range"] = range;
    return recurrence;
}

TGraphJson BuildTaskRecurrenceJson(const Domain::TMailTask& T)
{
    TGraphJson pattern = TGraphJson::object();
    pattern["interval"] = std::max(1, T.RecurrenceInterval);
    pattern["type"] = KindText(T.Recurrence);
    if (T.Recurrence == Domain::rkWeekly || T.Recurrence == Domain::rkRelativeMonthly || T.Recurrence == Domain::rkRelativeYearly) {
        TGraphJson days = TGraphJson::array();
        for (const std::string& part : DayParts(T.RecurrenceDaysOfWeek))
            days.push_back(part);
        pattern["daysOfWeek"] = days;
    }
    if (T.Recurrence == Domain::rkMonthly || T.Recurrence == Domain::rkYearly)
        pattern["dayOfMonth"] = std::max(1, T.RecurrenceDayOfMonth);
    if (T.Recurrence == Domain::rkYearly || T.Recurrence == Domain::rkRelativeYearly)
        pattern["month"] = std::clamp(T.RecurrenceMonth, 1, 12);
    TGraphJson range = TGraphJson::object();
    if (T.RecurrenceRange == Domain::rrkEndDate) {
        range["type"] = "endDate";
        // A task series "until" without a date ends a year after its start, as an
        // appointment series does; the zero date would be refused by the service.
        const Core::TDateTime base = T.StartUtc ? T.StartUtc : Core::TDateTime::Now();
        range["endDate"] = GraphDateText(T.RecurrenceEndUtc ? T.RecurrenceEndUtc : AddCalendarMonths(base, 12));
    } else if (T.RecurrenceRange == Domain::rrkNumbered) {
        range["type"] = "numbered";
        range["numberOfOccurrences"] = std::max(1, T.RecurrenceCount);
    } else
        range["type"] = "noEnd";
    range["startDate"] = GraphDateText(T.StartUtc ? T.StartUtc : Core::TDateTime::Now());
    TGraphJson recurrence = TGraphJson::object();
    recurrence["pattern"] = pattern;
    recurrence["range"] = range;
    return recurrence;
}

}
