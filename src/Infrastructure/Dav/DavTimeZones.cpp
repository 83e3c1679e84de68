/*
 * Works out which offset from UTC applies to the times of a calendar resource. FindZoneByName
 * matches a zone name with a known zone; for a time zone block it cannot match, ReadObservances
 * turns the STANDARD and DAYLIGHT lines into observances, with the help of the small readers for
 * offsets, rule parts and dates. The TRuleZone constructor sorts their fixed onsets once, and
 * OffsetAt answers each look-up from that table and the yearly rules. Onsets are local times and
 * offsets are milliseconds, positive east of UTC.
 */
#include "Infrastructure/Dav/DavTimeZones.h"

#include <bit>
#include <charconv>
#include <cctype>

namespace Velmora::Infrastructure::DavCodecParts {

std::optional<TTimeZone> FindZoneByName(std::string_view AName)
{
    std::string_view name = Core::Trim(AName);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (auto zone = TTimeZone::Find(name))
        return zone;
    // Generated ids such as "/mozilla.org/20050126_1/Europe/Berlin": try the trailing
    // "Area/Location" and "Area/Sub/Location" forms.
    size_t slash = name.rfind('/');
    // The first pass tries the last two segments, here "Europe/Berlin", the next ones three and
    // four, which finds "America/Argentina/Salta" behind a prefix. The test slash > 0 keeps slash
    // - 1 from wrapping around when the name begins with the slash just found.
    for (int segments = 1; segments <= 3 && slash != std::string_view::npos && slash > 0; ++segments) {
        slash = name.rfind('/', slash - 1);
        const std::string_view tail = slash == std::string_view::npos ? name : name.substr(slash + 1);
        if (tail.find('/') != std::string_view::npos)
            if (auto zone = TTimeZone::Find(tail))
                return zone;
    }
    return std::nullopt;
}

// "+0100", "-0530", "+013000" as milliseconds.
std::optional<int64_t> ParseUtcOffset(std::string_view AText)
{
    const std::string_view t = Core::Trim(AText);
    if (t.size() < 5 || (t[0] != '+' && t[0] != '-'))
        return std::nullopt;
    int value[3] = {0, 0, 0};
    // Each pass takes two digits while both lie inside the text: "+0100" stops after the minutes
    // and leaves the seconds 0, "+013000" fills all three.
    for (size_t part = 0; part < 3 && 1 + part * 2 + 1 < t.size() + 0; ++part) {
        const size_t at = 1 + part * 2;
        if (at + 2 > t.size())
            break;
        if (!std::isdigit(static_cast<unsigned char>(t[at])) || !std::isdigit(static_cast<unsigned char>(t[at + 1])))
            return std::nullopt;
        value[part] = (t[at] - '0') * 10 + (t[at + 1] - '0');
    }
    // "-0530" gives 5 * 3600 + 30 * 60 = 19800 seconds, so -19800000 milliseconds.
    const int64_t ms = (value[0] * 3600 + value[1] * 60 + value[2]) * 1000LL;
    return t[0] == '-' ? -ms : ms;
}

// The "KEY=value" parts of a recurrence rule (RFC 5545 §3.3.10), parts without "=" left
// out; the views point into the rule.
std::vector<std::pair<std::string_view, std::string_view>> RuleParts(std::string_view ARule)
{
    std::vector<std::pair<std::string_view, std::string_view>> parts;
    for (size_t start = 0, end = 0; start < ARule.size(); start = end + 1) {
        end = std::min(ARule.find(';', start), ARule.size());
        const std::string_view part = ARule.substr(start, end - start);
        if (const size_t eq = part.find('='); eq != std::string_view::npos)
            parts.emplace_back(part.substr(0, eq), part.substr(eq + 1));
    }
    return parts;
}

// "yyyymmdd[Thhmmss[Z]]" as written, without any zone; none when unreadable.
Core::TDateTime ReadWallTime(std::string_view AValue)
{
    const std::string_view v = Core::Trim(AValue);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(v, 0, 4, year) || !ReadDigits(v, 4, 2, month) || !ReadDigits(v, 6, 2, day) || year < 1 || month < 1
        || month > 12 || day < 1 || day > Core::DaysInMonth(year, month))
        return {};
    // Fewer than 15 characters count as a date alone and give midnight. A trailing Z is not looked
    // at, so a caller that must tell UTC from local time tests for it, as ReadObservances does for
    // UNTIL.
    if (v.size() >= 15 && (!ReadDigits(v, 9, 2, hour) || !ReadDigits(v, 11, 2, minute) || !ReadDigits(v, 13, 2, second)
            || hour > 23 || minute > 59 || second > 59))
        return {};
    return Core::TDateTime::Encode(year, month, day, hour, minute, second);
}

TRuleZone::TRuleZone(std::vector<TObservance> AObservances)
    : FObservances(std::move(AObservances))
{
    // Numbers the onsets in listing order to break ties at the same instant. An observance takes
    // one number for its start, one for each date and two for yearly onsets: with two dates the
    // first one uses 0 to 4 and the next starts at 5. OffsetAt relies on the same layout, so both
    // must change together.
    size_t order = 0;
    Core::TDateTime earliest;
    for (const TObservance& o : FObservances) {
        if (earliest.IsNone() || o.Start < earliest) {
            earliest = o.Start;
            FOffsetBeforeAll = o.OffsetFrom;
        }
        // FFirstOrder has no entry for this observance yet, so its size is the index of o; this
        // has to run before the push_back below.
        if (o.Yearly && FYearly.size() < MaxYearlyRules)
            FYearly.push_back(FFirstOrder.size());
        FFirstOrder.push_back(order);
        FOnsets.push_back({o.Start, order++, o.OffsetTo});
        for (Core::TDateTime date : o.Dates)
            FOnsets.push_back({date, order++, o.OffsetTo});
        // Room for the two yearly onsets around a year.
        order += 2;
    }
    std::sort(FOnsets.begin(), FOnsets.end(),
        [](const TOnset& A, const TOnset& B) { return std::tie(A.Local, A.Order) < std::tie(B.Local, B.Order); });
}

int64_t TRuleZone::OffsetAt(Core::TDateTime ALocal) const
{
    const TOnset* best = nullptr;
    TOnset yearly;
    // The latest fixed onset at or before ALocal, the first listed of that instant.
    auto after = std::upper_bound(
        FOnsets.begin(), FOnsets.end(), ALocal, [](Core::TDateTime ALeft, const TOnset& ARight) { return ALeft < ARight.Local; });
    Core::CountScanWork(std::bit_width(FOnsets.size()));
    if (after != FOnsets.begin()) {
        const Core::TDateTime latest = std::prev(after)->Local;
        // Going back to the first onset of that instant picks the lowest order, because the table
        // is sorted by time and then order.
        best = &*std::lower_bound(
            FOnsets.begin(), after, latest, [](const TOnset& ALeft, Core::TDateTime ARight) { return ALeft.Local < ARight; });
        Core::CountScanWork(std::bit_width(static_cast<size_t>(after - FOnsets.begin())));
    }
    auto consider = [&](Core::TDateTime AOnset, size_t AOrder, int64_t AOffset) {
        if (AOnset.IsNone() || AOnset > ALocal || (best && (AOnset < best->Local || (AOnset == best->Local && AOrder > best->Order))))
            return;
        yearly = {AOnset, AOrder, AOffset};
        best = &yearly;
    };
    const int year = ALocal.Decode().Year;
    for (const size_t i : FYearly) {
        const TObservance& o = FObservances[i];
        Core::CountScanWork(1);
        const int first = o.Start.Decode().Year;
        const size_t order = FFirstOrder[i] + 1 + o.Dates.size();
        // Early in a year its onsets may still lie ahead, so last year's are computed too: for 15
        // January 2024 and last-Sunday rules in March and October, 29 October 2023 beats 26 March
        // 2023 and standard time applies.
        for (int y = year; y >= year - 1 && y >= first; --y) {
            // COUNT is taken as years from the first: a rule from 2000 with COUNT=3 holds for
            // 2000, 2001 and 2002.
            if (o.Count > 0 && y - first >= o.Count)
                continue;
            const Core::TDateTime onset = Occurrence(o, y);
            // The onset is a local time in the offset before it, so subtracting OffsetFrom gives
            // the UTC time to compare with UNTIL.
            if (onset.IsNone() || onset < o.Start || (!o.UntilUtc.IsNone() && onset.AddMilliseconds(-o.OffsetFrom) > o.UntilUtc))
                continue;
            consider(onset, order + static_cast<size_t>(year - y), o.OffsetTo);
        }
    }
    return best ? best->Offset : FOffsetBeforeAll;
}

// The STANDARD and DAYLIGHT blocks of a VTIMEZONE; a rule other than a yearly one counts
// only with its DTSTART.
std::shared_ptr<TRuleZone> ReadObservances(const std::vector<std::string>& ABlock)
{
    // STANDARD blocks are collected before DAYLIGHT ones wherever they stand in the text, so at
    // the same instant a STANDARD onset has the lower order and wins.
    std::vector<TRuleZone::TObservance> observances;
    for (const char* kind : {"STANDARD", "DAYLIGHT"})
        for (const auto& lines : ExtractICalComponents(ABlock, kind)) {
            TRuleZone::TObservance o;
            o.Daylight = std::string_view(kind) == "DAYLIGHT";
            bool hasTo = false;
            // Kept as text until the whole block is read: a local UNTIL needs OffsetFrom, and
            // TZOFFSETFROM may follow RRULE.
            std::string rule;
            std::vector<std::string> dates;
            for (const std::string& line : lines) {
                const std::string name = ICalPropertyName(line);
                const std::string_view value = ICalRawValue(line);
                if (name == "DTSTART")
                    o.Start = ReadWallTime(value);
                else if (name == "TZOFFSETFROM")
                    o.OffsetFrom = ParseUtcOffset(value).value_or(0);
                else if (name == "TZOFFSETTO") {
                    if (auto offset = ParseUtcOffset(value)) {
                        o.OffsetTo = *offset;
                        hasTo = true;
                    }
                } else if (name == "RRULE")
                    rule = Core::AsciiUpperCase(Core::Trim(value));
                else if (name == "RDATE")
                    for (size_t start = 0, end = 0; start <= value.size(); start = end + 1) {
                        end = std::min(value.find(',', start), value.size());
                        const std::string_view item = value.substr(start, end - start);
                        if (item.find('/') == std::string_view::npos)
                            if (const Core::TDateTime date = ReadWallTime(item); !date.IsNone())
                                o.Dates.push_back(date);
                    }
            }
            // A block without a readable start or target offset is dropped; a missing TZOFFSETFROM
            // only leaves 0.
            if (o.Start.IsNone() || !hasTo)
                continue;
            bool yearly = false;
            for (const auto& [key, val] : RuleParts(rule)) {
                int number = 0;
                if (key == "FREQ")
                    yearly = val == "YEARLY";
                else if (key == "BYMONTH" && ReadDigits(val, 0, val.size(), number))
                    o.Month = number;
                else if (key == "COUNT" && ReadDigits(val, 0, val.size(), number))
                    o.Count = number;
                else if (key == "UNTIL") {
                    o.UntilUtc = ReadWallTime(val);
                    // A local UNTIL is read in the offset before the onset: 20301027T030000 with
                    // OffsetFrom 7200000 becomes 01:00 UTC.
                    if (!o.UntilUtc.IsNone() && !val.ends_with("Z"))
                        o.UntilUtc = o.UntilUtc.AddMilliseconds(-o.OffsetFrom);
                } else if (key == "BYMONTHDAY")
                    for (size_t s2 = 0, e2 = 0; s2 < val.size(); s2 = e2 + 1) {
                        e2 = std::min(val.find(',', s2), val.size());
                        std::string_view item = val.substr(s2, e2 - s2);
                        const bool negative = item.starts_with("-");
                        if (negative || item.starts_with("+"))
                            item.remove_prefix(1);
                        if (ReadDigits(item, 0, item.size(), number) && number >= 1 && number <= 31)
                            o.MonthDays.push_back(negative ? -number : number);
                    }
                else if (key == "BYDAY" && val.size() >= 2) {
                    // Only the first entry of a list is used: "-1SU" gives weekday 0 and ordinal
                    // -1, "SU" weekday 0 and ordinal 0.
                    const std::string_view first = val.substr(0, val.find(','));
                    constexpr std::string_view codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
                    for (int d = 0; d < 7; ++d)
                        if (first.ends_with(codes[d]))
                            o.Weekday = d;
                    std::string_view ordinal = first.substr(0, first.size() - 2);
                    const bool negative = ordinal.starts_with("-");
                    if (negative || ordinal.starts_with("+"))
                        ordinal.remove_prefix(1);
                    if (!ordinal.empty() && ReadDigits(ordinal, 0, ordinal.size(), number) && number >= 1 && number <= 5)
                        o.Ordinal = negative ? -number : number;
                }
            }
            o.Yearly = yearly;
            observances.push_back(std::move(o));
        }
    return std::make_shared<TRuleZone>(std::move(observances));
}

bool ReadDigits(std::string_view AText, size_t AAt, size_t ACount, int& AValue)
{
    if (AAt + ACount > AText.size())
        return false;
    const auto [end, error] = std::from_chars(AText.data() + AAt, AText.data() + AAt + ACount, AValue);
    // The number must fill the whole span, so "12a4" fails instead of giving 12. AValue may have
    // been written even then and counts only after true.
    return error == std::errc {} && end == AText.data() + AAt + ACount;
}

}
