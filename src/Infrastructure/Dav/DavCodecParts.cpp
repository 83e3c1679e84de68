/*
 * Works on resources already unfolded into one string per line, and refers to those lines by index
 * instead of copying them. FindComponents yields the indices, a caller ties its fields to them,
 * and RewriteLines turns the same vector plus the replacements back into text. The indices hold
 * only for that vector, so it must not change between the two steps. The other functions read
 * single values from a line or a range of lines, and nothing here keeps state between calls.
 */
#include "Infrastructure/Dav/DavCodecParts.h"

#include "Core/Utf8.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <algorithm>
#include <map>

namespace Velmora::Infrastructure::DavCodecParts {

// The parts of an exception list ("a;b", "a,b"), trimmed, empty ones left out.
std::vector<std::string_view> SplitExceptionList(std::string_view AList)
{
    // The parts are views into AList, so the text behind it must outlive the result.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Running one step past the last character closes the final part, which has no separator after
    // it: "a; ,b" gives "a" and "b".
    for (size_t i = 0; i <= AList.size(); ++i)
        if (i == AList.size() || AList[i] == ';' || AList[i] == ',') {
            const std::string_view part = Core::Trim(AList.substr(start, i - start));
            if (!part.empty())
                parts.push_back(part);
            start = i + 1;
        }
    return parts;
}

bool IsDateOnly(std::string_view ALine)
{
    // "20240301" has eight characters, while "20240301T090000" has fifteen and counts as a date
    // only with VALUE=DATE.
    return Core::Trim(ICalRawValue(ALine)).size() == 8 || Core::AsciiEqualsIgnoreCase(ICalParameter(ALine, "VALUE"), "DATE");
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
    // -1 means no digits since the last unit, which tells "PT0M" (zero) from "PTM" (unreadable).
    int64_t number = -1;
    bool inTime = false;
    for (size_t i = 1; i < t.size(); ++i) {
        const char c = Core::AsciiToUpper(t[i]);
        if (c >= '0' && c <= '9') {
            // The limit is tested after each digit, so neither this step nor the product with the
            // largest unit, a week, can overflow 64 bits.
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
        // The side of the "T" decides which letters are valid: "PT5M" is five minutes, "P5M" is
        // unreadable. "-PT1H30M" adds 3,600,000 and 1,800,000 and returns -5,400,000.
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

// The reminder of the event's first alarm that fires a time before its start (RFC 5545
// §3.8.6.3, a negative TRIGGER relative to the start), in minutes; -1 when none does.
int32_t ReadAlarmMinutes(const std::vector<std::string>& ALines, size_t AFrom, size_t AEnd)
{
    // Depth counts from AFrom, so AFrom must lie after the event's own BEGIN line; starting on
    // that line would put its alarms at depth 2, where they are not seen.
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
            // A trigger relative to the end, or at an absolute time, gives no distance from the
            // start, so the search goes on to the next one.
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "RELATED")), "END")
                || Core::AsciiEqualsIgnoreCase(Core::Trim(ICalParameter(ALines[i], "VALUE")), "DATE-TIME"))
                continue;
            const std::optional<int64_t> offset = ParseICalDuration(ICalRawValue(ALines[i]));
            // Accepts zero to 40,320 minutes (four weeks) before the start; a trigger after the
            // start or further ahead is passed over. Division drops part minutes: "-PT90S" gives
            // 1.
            if (offset && *offset <= 0 && -*offset / 60'000 <= 4 * 7 * 24 * 60)
                return static_cast<int32_t>(-*offset / 60'000);
        }
    }
    return -1;
}

// Components come back in text order. One without its END line is left out, and a further BEGIN of
// the same name before that END starts the collection afresh.
std::vector<TComponentLines> FindComponents(const std::vector<std::string>& ALines, std::string_view AName)
{
    std::vector<TComponentLines> result;
    TComponentLines current;
    bool inside = false;
    int nested = 0;
    for (size_t i = 0; i < ALines.size(); ++i) {
        const std::string_view t = Core::Trim(ALines[i]);
        const bool isBegin = Core::AsciiStartsWithIgnoreCase(t, "BEGIN:");
        const bool isEnd = Core::AsciiStartsWithIgnoreCase(t, "END:");
        if (isBegin && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), AName)) {
            inside = true;
            nested = 0;
            current = {};
            continue;
        }
        if (!inside)
            continue;
        if (isEnd && nested == 0 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(4)), AName)) {
            current.End = i;
            result.push_back(std::move(current));
            current = {};
            inside = false;
            continue;
        }
        // BEGIN and END lines of nested components only move the counter, so an alarm's properties
        // never pass for those of its event.
        if (isBegin)
            ++nested;
        else if (isEnd && nested > 0)
            --nested;
        else if (nested == 0)
            current.Lines.push_back(i);
    }
    return result;
}

// Every index in AReplacements must come from ALines. If two replacements name the same line, the
// later one wins; added lines keep the order of their replacements.
std::string RewriteLines(const std::vector<std::string>& ALines, size_t AInsertAt,
    const std::vector<TReplacement>& AReplacements)
{
    std::map<size_t, const TReplacement*> byLine;
    std::vector<bool> removed(ALines.size() + 1, false);
    std::vector<std::string> appended;
    for (const TReplacement& r : AReplacements) {
        for (size_t extra : r.AlsoRemoved)
            removed[extra] = true;
        if (r.Line)
            byLine[*r.Line] = &r;
        else
            appended.insert(appended.end(), r.NewLines.begin(), r.NewLines.end());
    }
    std::string out;
    // The extra pass at ALines.size() lets AInsertAt point past the last line, as it does for a
    // text without an enclosing component.
    for (size_t i = 0; i <= ALines.size(); ++i) {
        // Added lines go out before the line at AInsertAt is handled, so with the index of an END
        // line they land inside the component.
        if (i == AInsertAt)
            for (const std::string& line : appended)
                AppendICalLine(out, line);
        if (i == ALines.size())
            break;
        // Looked up before the removed flags, so a line that one replacement rewrites and another
        // lists in AlsoRemoved still gets its new text.
        if (auto it = byLine.find(i); it != byLine.end()) {
            for (const std::string& line : it->second->NewLines)
                AppendICalLine(out, line);
            continue;
        }
        if (removed[i])
            continue;
        // Trailing empty lines of the unfolded text are not written back.
        if (ALines[i].empty() && i + 1 == ALines.size())
            continue;
        AppendICalLine(out, ALines[i]);
    }
    return out;
}

}
