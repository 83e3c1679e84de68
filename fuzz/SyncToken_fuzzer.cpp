// Fuzz target of the folder sync-state string. Input: token, key and value separated
// by 0x00. Contract: no sanitizer report; an encoded value reads back as written; a
// removed key reads back empty.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Imap/SyncToken.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = VelmoraFuzz::Fields(VelmoraFuzz::Text(data, size));
    const std::string_view token = fields[0];
    const std::string_view key = fields.size() > 1 ? fields[1] : std::string_view("imap-modseq");
    const std::string_view value = fields.size() > 2 ? fields[2] : std::string_view("7");
    (void)SyncTokenValue(token, key);
    (void)SyncTokenDecodedValue(token, key);
    (void)SetSyncTokenValue(token, key, value);
    // Keys as the program writes them: short lower-case words.
    bool plainKey = !key.empty() && key.size() < 32;
    for (char c : key)
        plainKey = plainKey && ((c >= 'a' && c <= 'z') || c == '-');
    if (plainKey && Core::IsValidUtf8(value)) {
        const std::string encoded = SetSyncTokenEncodedValue(token, key, value);
        Check(SyncTokenDecodedValue(encoded, key) == value);
        Check(SyncTokenValue(RemoveSyncTokenValue(encoded, key), key).empty());
    }
    return 0;
}
