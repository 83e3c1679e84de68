#include "Domain/RecurrenceExpansion.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"

#include <array>
#include <tuple>
#include <set>

namespace Velmora::Domain {

using Core::TDateTime;

namespace {

constexpr int64_t MsPerDay = TDateTime::MsPerDay;

int64_t FloorDiv(int64_t AValue, int64_t ADivisor)
{
    return AValue >= 0 ? AValue / ADivisor : -((-AValue + ADivisor - 1) / ADivisor);
}

// Day number (days since 1970-01-01) of a wall-clock or UTC value.
int64_t DayOf(TDateTime AValue)
{
    return FloorDiv(AValue.UnixMilliseconds(), MsPerDay);
}

// 1 Monday .. 7 Sunday; 1970-01-01 was a Thursday.
int IsoWeekday(int64_t ADay)
{
    return static_cast<int>(((ADay % 7) + 7 + 3) % 7) + 1;
}

int IsoWeekday(int AYear, int AMonth, int ADay)
{
    return IsoWeekday(Core::DaysFromCivil(AYear, AMonth, ADay));
}

// Bit (weekday - 1) set for every weekday of the list. The list is lower-cased, blanks
// and ";" become ",", and a day matches when ",name," occurs in ",list,".
unsigned WeekdayMask(const std::string& ADays, int AStartWeekday)
{
    std::string list;
    list.reserve(ADays.size() + 2);
    for (char c : ADays)
        list += (c == ';' || Core::IsTrimmable(c)) ? ',' : Core::AsciiToLower(c);
    if (Core::Trim(list).empty())
        return 1u << (AStartWeekday - 1);
    list = "," + list + ",";
    static constexpr std::array<const char*, 7> Names
        = { ",monday,", ",tuesday,", ",wednesday,", ",thursday,", ",friday,", ",saturday,", ",sunday," };
    unsigned mask = 0;
    for (size_t i = 0; i < Names.size(); ++i)
        if (list.find(Names[i]) != std::string::npos)
            mask |= 1u << i;
    return mask;
}

bool ReadDigits(std::string_view AText, size_t& APos, size_t ACount, int& AValue)
{
    if (APos + ACount > AText.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < ACount; ++i) {
        const char c = AText[APos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    APos += ACount;
    AValue = value;
    return true;
}

// The day an excluded-date entry names, in the series' zone: "yyyy-mm-dd", or an ISO
// 8601 date or date-time in extended or basic form ("2024-03-05T08:00:00Z",
// "20240305T080000Z", "2024-03-05T09:00+01:00"). A time without a zone is the series'
// own wall-clock time. False for anything else.
bool ExceptionDay(std::string_view AEntry, const TTimeZone& AZone, int64_t& ADay)
{
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!ReadDigits(AEntry, pos, 4, year))
        return false;
    const bool extended = pos < AEntry.size() && AEntry[pos] == '-';
    if (extended)
        ++pos;
    if (!ReadDigits(AEntry, pos, 2, month))
        return false;
    if (extended && (pos >= AEntry.size() || AEntry[pos++] != '-'))
        return false;
    if (!ReadDigits(AEntry, pos, 2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > Core::DaysInMonth(year, month))
        return false;
    const int64_t date = Core::DaysFromCivil(year, month, day);
    if (pos == AEntry.size()) {
        ADay = date;
        return true;
    }
    if (AEntry[pos] != 'T' && AEntry[pos] != 't' && AEntry[pos] != ' ')
        return false;
    ++pos;
    int hour = 0, minute = 0, second = 0;
    if (!ReadDigits(AEntry, pos, 2, hour))
        return false;
    if (extended && pos < AEntry.size() && AEntry[pos] == ':')
        ++pos;
    if (!ReadDigits(AEntry, pos, 2, minute))
        return false;
    if (pos < AEntry.size() && (AEntry[pos] == ':' || (!extended && AEntry[pos] >= '0' && AEntry[pos] <= '9'))) {
        if (AEntry[pos] == ':')
            ++pos;
        if (!ReadDigits(AEntry, pos, 2, second))
            return false;
    }
    if (pos < AEntry.size() && (AEntry[pos] == '.' || AEntry[pos] == ',')) {
        ++pos;
        while (pos < AEntry.size() && AEntry[pos] >= '0' && AEntry[pos] <= '9')
            ++pos;
    }
    if (hour > 24 || minute > 59 || second > 60)
        return false;
    if (pos == AEntry.size()) {
        ADay = date;
        return true;
    }
    int64_t offsetMinutes = 0;
    if (AEntry[pos] == 'Z' || AEntry[pos] == 'z') {
        ++pos;
    } else if (AEntry[pos] == '+' || AEntry[pos] == '-') {
        const int sign = AEntry[pos] == '-' ? -1 : 1;
        ++pos;
        int offsetHours = 0, offsetMins = 0;
        if (!ReadDigits(AEntry, pos, 2, offsetHours))
            return false;
        if (pos < AEntry.size() && AEntry[pos] == ':')
            ++pos;
        if (pos < AEntry.size() && !ReadDigits(AEntry, pos, 2, offsetMins))
            return false;
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    } else {
        return false;
    }
    if (pos != AEntry.size())
        return false;
    const TDateTime utc = TDateTime::FromUnixMilliseconds(
        date * MsPerDay + ((hour * 60 + minute - offsetMinutes) * 60 + second) * int64_t { 1000 });
    ADay = DayOf(AZone.UtcToLocal(utc));
    return true;
}

std::set<int64_t> ExcludedDays(std::string_view AExceptions, const TTimeZone& AZone)
{
    std::set<int64_t> days;
    size_t start = 0;
    while (start <= AExceptions.size()) {
        size_t end = AExceptions.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = AExceptions.size();
        const std::string_view entry = Core::Trim(AExceptions.substr(start, end - start));
        int64_t day = 0;
        if (!entry.empty() && ExceptionDay(entry, AZone, day))
            days.insert(day);
        start = end + 1;
    }
    return days;
}

// The day of the month a monthly or yearly pattern asks for in (AYear, AMonth); 0 when
// that month has none.
int TargetDayOfMonth(const TAppointment& ASeries, int AYear, int AMonth, int AStartDay, int AStartWeekday)
{
    const int daysInMonth = Core::DaysInMonth(AYear, AMonth);
    if (ASeries.Recurrence == rkMonthly || ASeries.Recurrence == rkYearly)
        return ASeries.RecurrenceDayOfMonth > 0 ? ASeries.RecurrenceDayOfMonth : AStartDay;
    const int index = static_cast<int>(ASeries.RecurrenceWeekIndex);
    if (index == rwiLast) {
        const int last = IsoWeekday(AYear, AMonth, daysInMonth);
        return daysInMonth - ((last - AStartWeekday + 7) % 7);
    }
    if (index < rwiFirst || index > rwiFourth)
        return 0;
    const int first = IsoWeekday(AYear, AMonth, 1);
    const int day = ((AStartWeekday - first + 7) % 7) + 7 * index + 1;
    return day <= daysInMonth ? day : 0;
}

// The offset spans this thread found last, with their zones. A zone's span around a
// time is a fact of its rules, so a span found for one series serves every later series
// of the same zone whose times fall inside it; asking the zone for its transitions
// costs more than expanding a month of a series. A series and its window often lie in
// different spans of one zone (a start in winter, a window in summer), so several spans
// of a zone are kept; the oldest entry gives way to a new one.
class TZoneSpanCache {
public:
    TZoneSpanCache() { FEntries.reserve(MostSpans); }

    // A span of AZone that holds AUtcMs, or null.
    const TTimeZone::TOffsetSpan* Find(const TTimeZone& AZone, int64_t AUtcMs) const
    {
        for (const TEntry& entry : FEntries)
            if (AUtcMs >= entry.Span.FromUnixMilliseconds && AUtcMs < entry.Span.UntilUnixMilliseconds
                && entry.Id == AZone.Id())
                return &entry.Span;
        return nullptr;
    }

    // Keeps the span of AZone around AUtc and returns it.
    const TTimeZone::TOffsetSpan* Learn(const TTimeZone& AZone, TDateTime AUtc)
    {
        TEntry entry { AZone.Id(), AZone.OffsetSpan(AUtc) };
        if (FEntries.size() < MostSpans)
            return &FEntries.emplace_back(std::move(entry)).Span;
        TEntry& replaced = FEntries[FNext];
        FNext = (FNext + 1) % MostSpans;
        replaced = std::move(entry);
        return &replaced.Span;
    }

    static TZoneSpanCache& ForThisThread()
    {
        thread_local TZoneSpanCache cache;
        return cache;
    }

private:
    static constexpr size_t MostSpans = 16;
    struct TEntry {
        std::string Id;
        TTimeZone::TOffsetSpan Span;
    };
    std::vector<TEntry> FEntries;
    size_t FNext = 0;
};

// Wall-clock times of one zone to UTC for a run of candidates, read as RFC 5545 reads
// them, and UTC times to wall-clock times. A time whose UTC value lies more than a day
// inside a known span of one offset is converted with that offset: no transition is
// near, so the time is neither skipped nor repeated. Any other time asks the zone, and
// the span around its answer is kept for the times that follow.
class TLocalTimeConverter {
public:
    explicit TLocalTimeConverter(const TTimeZone& AZone)
        : FZone(AZone)
        , FCache(TZoneSpanCache::ForThisThread())
    {
    }

    TDateTime ToUtc(TDateTime ALocal)
    {
        if (FZone.IsUtc())
            return ALocal;
        const int64_t localMs = ALocal.UnixMilliseconds();
        if (FSpan) {
            const int64_t utcMs = localMs - FSpan->OffsetMilliseconds;
            if (utcMs - MsPerDay >= FSpan->FromUnixMilliseconds && utcMs + MsPerDay < FSpan->UntilUnixMilliseconds)
                return TDateTime::FromUnixMilliseconds(utcMs);
        }
        const TDateTime utc = FZone.LocalToUtc(ALocal, ltrRfc5545);
        FSpan = FCache.Find(FZone, utc.UnixMilliseconds());
        if (!FSpan)
            FSpan = FCache.Learn(FZone, utc);
        return utc;
    }

    TDateTime ToLocal(TDateTime AUtc)
    {
        if (AUtc.IsNone() || FZone.IsUtc())
            return AUtc;
        const int64_t utcMs = AUtc.UnixMilliseconds();
        if (!FSpan || utcMs < FSpan->FromUnixMilliseconds || utcMs >= FSpan->UntilUnixMilliseconds) {
            FSpan = FCache.Find(FZone, utcMs);
            if (!FSpan)
                FSpan = FCache.Learn(FZone, AUtc);
        }
        return AUtc.AddMilliseconds(FSpan->OffsetMilliseconds);
    }

private:
    const TTimeZone& FZone;
    TZoneSpanCache& FCache;
    // Points into the cache, which no other converter of this thread changes while
    // this one is in use (its entries never move: their room is reserved).
    const TTimeZone::TOffsetSpan* FSpan = nullptr;
};

}

TTimeZone AppointmentTimeZone(const TAppointment& AAppointment)
{
    if (auto zone = TTimeZone::Find(AAppointment.StartTimeZone))
        return *zone;
    return TTimeZone::Utc();
}

bool ChangesTimePlaceOrAttendees(const TAppointment& AOld, const TAppointment& ANew)
{
    const auto pattern = [](const TAppointment& A) {
        return std::tie(A.StartUtc, A.EndUtc, A.IsAllDay, A.StartTimeZone, A.EndTimeZone, A.Recurrence, A.RecurrenceInterval,
            A.RecurrenceDaysOfWeek, A.RecurrenceDayOfMonth, A.RecurrenceMonth, A.RecurrenceWeekIndex, A.RecurrenceRange,
            A.RecurrenceEndUtc, A.RecurrenceCount, A.RecurrenceExceptions, A.Location, A.RequiredAttendees,
            A.OptionalAttendees, A.ResourceAttendees);
    };
    return pattern(AOld) != pattern(ANew);
}

std::string OccurrenceStartKey(TDateTime AStartUtc)
{
    const Core::TDateTimeParts parts = AStartUtc.Decode();
    std::string key(14, '0');
    const auto put = [&](size_t APosition, size_t AWidth, int AValue) {
        for (size_t i = 0; i < AWidth; ++i, AValue /= 10)
            key[APosition + AWidth - 1 - i] = static_cast<char>('0' + AValue % 10);
    };
    put(0, 4, parts.Year);
    put(4, 2, parts.Month);
    put(6, 2, parts.Day);
    put(8, 2, parts.Hour);
    put(10, 2, parts.Minute);
    put(12, 2, parts.Second);
    return key;
}

void ExpandAppointmentSeries(
    const TAppointment& ASeries, TDateTime AFromUtc, TDateTime AToUtc, std::vector<TAppointment>& AOccurrences)
{
    const TRecurrenceKind kind = ASeries.Recurrence;
    if (kind == rkNone || AToUtc.IsNone() || ASeries.StartUtc.IsNone())
        return;
    if (kind != rkDaily && kind != rkWeekly && kind != rkMonthly && kind != rkYearly && kind != rkRelativeMonthly
        && kind != rkRelativeYearly)
        return;

    const TTimeZone zone = AppointmentTimeZone(ASeries);
    const int64_t interval = ASeries.RecurrenceInterval < 1 ? 1 : ASeries.RecurrenceInterval;
    const int64_t durationMs = ASeries.EndUtc.MillisecondsSince(ASeries.StartUtc);

    TLocalTimeConverter converter(zone);
    const int64_t startLocalMs = converter.ToLocal(ASeries.StartUtc).UnixMilliseconds();
    const int64_t startDay = FloorDiv(startLocalMs, MsPerDay);
    const int64_t timeOfDayMs = startLocalMs - startDay * MsPerDay;
    int startYear = 0, startMonth = 0, startDayOfMonth = 0;
    Core::CivilFromDays(startDay, startYear, startMonth, startDayOfMonth);
    const int startWeekday = IsoWeekday(startDay);
    const int64_t startMonday = startDay - (startWeekday - 1);

    const bool numbered = ASeries.RecurrenceRange == rrkNumbered && ASeries.RecurrenceCount > 0;
    const bool endDated = ASeries.RecurrenceRange == rrkEndDate && !ASeries.RecurrenceEndUtc.IsNone();
    const int64_t lastDay = endDated ? DayOf(ASeries.RecurrenceEndUtc) : 0;

    // A series counted from its start always starts there; any other one skips to the
    // day before the first whose occurrence can still reach the window (one day earlier
    // than in UTC, as a change of the clocks moves local days by up to a day's part).
    int64_t day = startDay;
    if (ASeries.RecurrenceRange != rrkNumbered) {
        const int64_t skipTo = DayOf(converter.ToLocal(AFromUtc.AddMilliseconds(-durationMs))) - 1;
        if (skipTo > day)
            day = skipTo;
    }
    // No candidate after this day can start before the window end.
    const int64_t boundDay = DayOf(converter.ToLocal(AToUtc)) + 1;

    const unsigned weekdays = kind == rkWeekly ? WeekdayMask(ASeries.RecurrenceDaysOfWeek, startWeekday) : 0;
    const std::set<int64_t> excluded = ExcludedDays(ASeries.RecurrenceExceptions, zone);
    const int yearlyMonth
        = ASeries.RecurrenceMonth >= 1 && ASeries.RecurrenceMonth <= 12 ? ASeries.RecurrenceMonth : startMonth;

    int64_t matches = 0;
    for (int64_t examined = 0; day <= boundDay && examined < MaximumRecurrenceDaysExamined; ++day, ++examined) {
        int year = 0, month = 0, dayOfMonth = 0;
        bool match = false;
        switch (kind) {
        case rkDaily:
            match = (day - startDay) % interval == 0;
            break;
        case rkWeekly: {
            const int weekday = IsoWeekday(day);
            const int64_t weeks = (day - (weekday - 1) - startMonday) / 7;
            match = weeks % interval == 0 && (weekdays & (1u << (weekday - 1))) != 0;
            break;
        }
        case rkMonthly:
        case rkRelativeMonthly: {
            Core::CivilFromDays(day, year, month, dayOfMonth);
            const int64_t months = (int64_t { year } - startYear) * 12 + month - startMonth;
            match = months >= 0 && months % interval == 0
                && dayOfMonth == TargetDayOfMonth(ASeries, year, month, startDayOfMonth, startWeekday);
            break;
        }
        default: { // rkYearly, rkRelativeYearly
            Core::CivilFromDays(day, year, month, dayOfMonth);
            const int64_t years = int64_t { year } - startYear;
            match = years >= 0 && years % interval == 0 && month == yearlyMonth
                && dayOfMonth == TargetDayOfMonth(ASeries, year, month, startDayOfMonth, startWeekday);
            break;
        }
        }
        if (!match)
            continue;

        ++matches;
        if ((endDated && day > lastDay) || (numbered && matches > ASeries.RecurrenceCount))
            return;
        const TDateTime start = converter.ToUtc(TDateTime::FromUnixMilliseconds(day * MsPerDay + timeOfDayMs));
        if (start >= AToUtc)
            return;
        if (excluded.count(day) != 0 || start.AddMilliseconds(durationMs) < AFromUtc)
            continue;

        TAppointment& occurrence = AOccurrences.emplace_back(ASeries);
        Core::AssignStableEntityId(occurrence.Id, ASeries.Id, OccurrenceStartKey(start));
        occurrence.SeriesMasterId = ASeries.Id;
        occurrence.StartUtc = start;
        occurrence.EndUtc = start.AddMilliseconds(durationMs);
        occurrence.OriginalStartUtc = start;
        occurrence.IsOccurrence = true;
    }
}

}
