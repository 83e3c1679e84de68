// Fuzz target of modified UTF-7 mailbox names (RFC 3501 §5.1.3). Contract: no
// sanitizer report; every valid UTF-8 name survives encoding and decoding; the
// encoded form is ASCII.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapUtf7.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    (void)DecodeImapUtf7(input);
    if (Core::IsValidUtf8(input)) {
        const std::string encoded = EncodeImapUtf7(input);
        for (char c : encoded)
            Check(static_cast<unsigned char>(c) < 0x80);
        Check(DecodeImapUtf7(encoded) == input);
    }
    return 0;
}
