// Fuzz target of the IMAP delta reader (CHANGEDSINCE and VANISHED replies) and of UID
// sets. Input: reply lines separated by LF. Contract: no sanitizer report, no
// exception; every reported change names a UID; the highest mod-sequence is at least
// that of every change.

#include "FuzzSupport.h"

#include "Infrastructure/Imap/ImapExtensions.h"

#include <string>
#include <vector>

using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    std::vector<std::string> lines;
    for (std::string_view line : VelmoraFuzz::Fields(input, '\n'))
        lines.emplace_back(line);
    const TImapDelta delta = ParseImapDelta(lines);
    for (const auto& change : delta.Changed) {
        Check(!change.Uid.empty());
        Check(change.ModSequence <= delta.HighestModSequence);
    }
    Check(delta.VanishedUids.size() <= MaxExpandedImapUids);
    Check(ExpandImapUidSet(input).size() <= MaxExpandedImapUids);
    return 0;
}
