#pragma once

// What the calendar and the contact halves of DavCodec.h share: the components of an
// unfolded resource, and the rewrite of its lines for the write-back.

#include "Infrastructure/Dav/ICalendarText.h"

#include <cstddef>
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
