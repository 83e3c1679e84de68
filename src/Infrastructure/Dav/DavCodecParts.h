#pragma once

// What the halves of DavCodec.h share (the calendar reader, the calendar write-back and
// the contacts): the components of an unfolded resource, the readers of exception lists,
// date values, durations and alarms, and the rewrite of its lines for the write-back.

#include "Infrastructure/Dav/ICalendarText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure::DavCodecParts {

// A component of the unfolded text: the indices of its own property lines (nested
// components left out) and of its END line.
struct TComponentLines {
    std::vector<size_t> Lines;
    size_t End = 0;
};

std::vector<TComponentLines> FindComponents(const std::vector<std::string>& ALines, std::string_view AName);

// The parts of an exception list ("a;b", "a,b"), trimmed, empty ones left out.
std::vector<std::string_view> SplitExceptionList(std::string_view AList);

// Whether a date line holds a date without a time of day (eight digits or VALUE=DATE).
bool IsDateOnly(std::string_view ALine);

// RFC 5545 §3.3.6 duration ("P1D", "PT1H30M", "P2W") in milliseconds; none when unreadable.
std::optional<int64_t> ParseICalDuration(std::string_view AText);

// The reminder of the event's first alarm that fires a time before its start (RFC 5545
// §3.8.6.3, a negative TRIGGER relative to the start), in minutes; -1 when none does.
int32_t ReadAlarmMinutes(const std::vector<std::string>& ALines, size_t AFrom, size_t AEnd);

// New objects are folded at 75 octets like every line this program writes (RFC 5545
// §3.1, RFC 2425 §5.8.1).
inline void AppendLine(std::string& AOut, std::string_view ALine) { AppendICalLine(AOut, ALine); }

// The original lines with some replaced: a slot's line gives way to its new lines (none
// deletes it); new lines of slots without an original line go before AInsertAt. The
// result is folded again.
struct TReplacement {
    std::optional<size_t> Line;
    std::vector<std::string> NewLines;
    // Further original lines that the new lines replace as well.
    std::vector<size_t> AlsoRemoved;
};

std::string RewriteLines(const std::vector<std::string>& ALines, size_t AInsertAt,
    const std::vector<TReplacement>& AReplacements);

}
