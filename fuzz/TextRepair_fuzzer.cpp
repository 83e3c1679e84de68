// Fuzz target of the repair of mis-decoded text and the windows-1252 rewrite of raw
// MIME. Contract: no sanitizer report, valid UTF-8 out of the repair, the count never
// above the number of characters, a rewrite that only ever adds or replaces labels.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Domain/TextRepair.h"

using namespace Velmora;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const std::string repaired = Domain::RepairMisdecodedText(input);
    Check(Core::IsValidUtf8(repaired));
    const int count = Domain::CountMisdecodedCharacters(input);
    Check(count >= 0 && static_cast<size_t>(count) <= Core::CodePointCount(input));
    (void)Domain::LooksMisdecoded(input);
    const std::string rewritten = Domain::ForceWindows1252Charset(input);
    // A second rewrite finds every label already windows-1252.
    Check(Domain::ForceWindows1252Charset(rewritten) == rewritten);
    return 0;
}
