#pragma once

// Time zones of calendar resources for DavCodec.h (RFC 5545 §3.6.5): the zone a TZID
// names, an ICU zone by its IANA or Windows name, the fixed offset of a VTIMEZONE, or
// the observances of one whose name no zone database knows.

#include "Core/DateTime.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Velmora::Infrastructure::DavCodecParts {

using Domain::TTimeZone;

// The observances of a VTIMEZONE whose name no zone database knows (RFC 5545 §3.6.5):
// each STANDARD or DAYLIGHT block starts at its DTSTART (a local time in the offset
// before it) and recurs by a yearly RRULE and RDATE values.
class TRuleZone {
public:
    struct TObservance {
        Core::TDateTime Start;
        bool Daylight = false;
        int64_t OffsetFrom = 0;
        int64_t OffsetTo = 0;
        bool Yearly = false;
        int Month = 0;
        // BYDAY: ordinal (0 for none, negative from the end) and weekday (0 Sunday, -1 none).
        int Ordinal = 0;
        int Weekday = -1;
        std::vector<int> MonthDays;
        Core::TDateTime UntilUtc;
        int Count = 0;
        std::vector<Core::TDateTime> Dates;
    };

    TRuleZone() = default;
    // The observances in the order of the text: of onsets at the same instant, the first
    // one's offset counts.
    explicit TRuleZone(std::vector<TObservance> AObservances);

    bool Empty() const { return FObservances.empty(); }

    // The offset of the STANDARD block that starts last, else the smallest offset of all.
    int64_t StandardOffset() const
    {
        const TObservance* latest = nullptr;
        int64_t smallest = FObservances.empty() ? 0 : FObservances.front().OffsetTo;
        for (const TObservance& o : FObservances) {
            smallest = std::min(smallest, o.OffsetTo);
            if (!o.Daylight && (!latest || latest->Start < o.Start))
                latest = &o;
        }
        return latest ? latest->OffsetTo : smallest;
    }

    // Whether a zone gives the offsets of these rules from AFromYear to AToYear: around
    // every onset of a yearly rule, and at two instants of every month.
    bool SameOffsets(const TTimeZone& AZone, int AFromYear, int AToYear) const
    {
        for (int y = AFromYear; y <= AToYear; ++y) {
            for (const TObservance& o : FObservances) {
                const int first = o.Start.Decode().Year;
                if (!o.Yearly || y < first || (o.Count > 0 && y - first >= o.Count))
                    continue;
                const Core::TDateTime onset = Occurrence(o, y);
                if (onset.IsNone() || onset < o.Start)
                    continue;
                const Core::TDateTime utc = onset.AddMilliseconds(-o.OffsetFrom);
                if (!o.UntilUtc.IsNone() && utc > o.UntilUtc)
                    continue;
                Core::CountScanWork(1);
                if (AZone.UtcOffsetMilliseconds(utc.AddMinutes(-1)) != o.OffsetFrom
                    || AZone.UtcOffsetMilliseconds(utc.AddMinutes(1)) != o.OffsetTo)
                    return false;
            }
            for (int month = 1; month <= 12; ++month)
                for (int day : {1, 16}) {
                    Core::CountScanWork(1);
                    const Core::TDateTime utc = Core::TDateTime::Encode(y, month, day, 12, 0, 0);
                    const int64_t offset = AZone.UtcOffsetMilliseconds(utc);
                    if (OffsetAt(utc.AddMilliseconds(offset)) != offset)
                        return false;
                }
        }
        return true;
    }

    // The wall-clock time of a UTC time under these rules.
    Core::TDateTime UtcToLocal(Core::TDateTime AUtc) const
    {
        return AUtc.AddMilliseconds(OffsetAt(AUtc.AddMilliseconds(OffsetAt(AUtc))));
    }

    // The offset in effect at a local time: that of the observance with the latest onset
    // at or before it; before every onset the offset the first one starts from. The
    // onsets of DTSTART and RDATE are looked up in the sorted table (a zone may list
    // thousands, and every time of a resource is converted), the yearly rules are
    // computed around the year.
    int64_t OffsetAt(Core::TDateTime ALocal) const;

private:
    static int WeekdayOf(int AYear, int AMonth, int ADay)
    {
        const int64_t days = Core::DaysFromCivil(AYear, AMonth, ADay);
        return static_cast<int>(((days + 4) % 7 + 7) % 7);
    }

    // The onset of a yearly rule in one year, at the time of day of its DTSTART.
    static Core::TDateTime Occurrence(const TObservance& AO, int AYear)
    {
        const Core::TDateTimeParts start = AO.Start.Decode();
        const int month = AO.Month > 0 ? AO.Month : start.Month;
        if (month < 1 || month > 12 || AYear < 1)
            return {};
        const int length = Core::DaysInMonth(AYear, month);
        int day = 0;
        if (AO.Weekday >= 0 && AO.Ordinal != 0) {
            if (AO.Ordinal > 0) {
                const int first = (AO.Weekday - WeekdayOf(AYear, month, 1) + 7) % 7 + 1;
                day = first + (AO.Ordinal - 1) * 7;
            } else {
                const int last = length - (WeekdayOf(AYear, month, length) - AO.Weekday + 7) % 7;
                day = last + (AO.Ordinal + 1) * 7;
            }
        } else if (!AO.MonthDays.empty()) {
            for (int candidate : AO.MonthDays) {
                const int d = candidate < 0 ? length + 1 + candidate : candidate;
                if (d >= 1 && d <= length && (AO.Weekday < 0 || WeekdayOf(AYear, month, d) == AO.Weekday)) {
                    day = d;
                    break;
                }
            }
        } else if (AO.Weekday >= 0) {
            day = (AO.Weekday - WeekdayOf(AYear, month, 1) + 7) % 7 + 1;
        } else {
            day = start.Day;
        }
        if (day < 1 || day > length)
            return {};
        return Core::TDateTime::Encode(AYear, month, day, start.Hour, start.Minute, start.Second);
    }

    // An onset of a DTSTART or RDATE: its local time, its place in the order in which the
    // text lists them, and the offset it starts.
    struct TOnset {
        Core::TDateTime Local;
        size_t Order = 0;
        int64_t Offset = 0;
    };

    std::vector<TObservance> FObservances;
    // By local time, then order.
    std::vector<TOnset> FOnsets;
    // The order of each observance's first onset; its yearly onsets come after its dates.
    std::vector<size_t> FFirstOrder;
    // The observances with a yearly rule, each computed at every look-up: the first
    // MaxYearlyRules of the text (a zone's history has a few dozen at most; a text with
    // thousands made every time of a resource compute them all).
    static constexpr size_t MaxYearlyRules = 64;
    std::vector<size_t> FYearly;
    int64_t FOffsetBeforeAll = 0;
};

// A zone named by a TZID: an ICU zone, the fixed offset of a VTIMEZONE without
// daylight saving time, or the observances of one with rules and an unknown name.
struct TResolvedZone {
    std::optional<TTimeZone> Zone;
    std::optional<int64_t> FixedOffsetMs;
    std::shared_ptr<const TRuleZone> Rules;
};

std::optional<TTimeZone> FindZoneByName(std::string_view AName);

// "+0100", "-0530", "+013000" as milliseconds.
std::optional<int64_t> ParseUtcOffset(std::string_view AText);

// The "KEY=value" parts of a recurrence rule (RFC 5545 §3.3.10), parts without "=" left
// out; the views point into the rule.
std::vector<std::pair<std::string_view, std::string_view>> RuleParts(std::string_view ARule);

// "yyyymmdd[Thhmmss[Z]]" as written, without any zone; none when unreadable.
Core::TDateTime ReadWallTime(std::string_view AValue);

// The STANDARD and DAYLIGHT blocks of a VTIMEZONE; a rule other than a yearly one counts
// only with its DTSTART.
std::shared_ptr<TRuleZone> ReadObservances(const std::vector<std::string>& ABlock);

// The ACount digits of AText at AAt as a number; false when they are not all digits.
bool ReadDigits(std::string_view AText, size_t AAt, size_t ACount, int& AValue);

class TZoneTable {
public:
    explicit TZoneTable(const std::vector<std::string>& ALines)
    {
        for (const auto& block : ExtractICalComponents(ALines, "VTIMEZONE", true)) {
            std::string tzid;
            std::string location;
            std::vector<int64_t> offsets;
            int nested = 0;
            for (const std::string& line : block) {
                const std::string name = ICalPropertyName(line);
                const std::string_view t = Core::Trim(line);
                if (Core::AsciiStartsWithIgnoreCase(t, "BEGIN:"))
                    ++nested;
                else if (Core::AsciiStartsWithIgnoreCase(t, "END:"))
                    --nested;
                else if (nested == 0 && name == "TZID")
                    tzid = Core::TrimCopy(ICalPropertyValue(line));
                else if (nested == 0 && name == "X-LIC-LOCATION")
                    location = Core::TrimCopy(ICalPropertyValue(line));
                else if (nested == 1 && name == "TZOFFSETTO")
                    if (auto offset = ParseUtcOffset(ICalPropertyValue(line)))
                        offsets.push_back(*offset);
            }
            if (tzid.empty())
                continue;
            TResolvedZone zone;
            zone.Zone = FindZoneByName(tzid);
            if (!zone.Zone && !location.empty())
                zone.Zone = FindZoneByName(location);
            if (!zone.Zone && !offsets.empty()
                && std::all_of(offsets.begin(), offsets.end(), [&](int64_t o) { return o == offsets.front(); }))
                zone.FixedOffsetMs = offsets.front();
            else if (!zone.Zone)
                if (auto rules = ReadObservances(block); !rules->Empty())
                    zone.Rules = std::move(rules);
            FZones[tzid] = zone;
        }
    }

    TResolvedZone Resolve(const std::string& ATzid) const
    {
        if (auto it = FZones.find(ATzid); it != FZones.end())
            return it->second;
        return {FindZoneByName(ATzid), std::nullopt, nullptr};
    }

    // The name under which a series in a zone known only by its rules is stored: a
    // known zone with the same standard offset that gives the same offsets over the
    // years of the series (Outlook writes "Customized Time Zone" with the rules of a
    // real zone), else the fixed standard offset. Searches are cached and their number
    // per text is bounded, so a text full of such zones costs little.
    std::string RulesZoneName(const std::string& ATzid, const TRuleZone& ARules, int AFromYear, int AToYear) const
    {
        const auto key = std::make_tuple(ATzid, AFromYear, AToYear);
        if (auto it = FRuleNames.find(key); it != FRuleNames.end())
            return it->second;
        std::string name;
        const int64_t standard = ARules.StandardOffset();
        if (FRuleSearches < MaxRuleSearches) {
            ++FRuleSearches;
            for (const std::string& candidate : Domain::WindowsTimeZonesWithStandardOffset(standard))
                if (auto zone = TTimeZone::Find(candidate); zone && ARules.SameOffsets(*zone, AFromYear, AToYear)) {
                    name = candidate;
                    break;
                }
        }
        if (name.empty() && standard % 3600000 == 0 && standard != 0) {
            // Etc/GMT+5 is five hours behind UTC (POSIX sign); kept under its own id, as
            // the Windows zone of the same offset may have had daylight saving time.
            const int64_t hours = -standard / 3600000;
            if (auto zone = TTimeZone::Find("Etc/GMT" + std::string(hours > 0 ? "+" : "") + std::to_string(hours)))
                name = zone->Id();
        } else if (name.empty() && standard == 0) {
            name = "UTC";
        }
        FRuleNames.emplace(key, name);
        return name;
    }

private:
    static constexpr int MaxRuleSearches = 16;
    std::map<std::string, TResolvedZone> FZones;
    mutable std::map<std::tuple<std::string, int, int>, std::string> FRuleNames;
    mutable int FRuleSearches = 0;
};

}
