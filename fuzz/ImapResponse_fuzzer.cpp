// Fuzz target of the IMAP response parser: the bytes are a server's stream, cut into
// chunks whose sizes come from the first byte; every complete response is parsed.
// Contract: no sanitizer report, and nothing but EImapParseError escapes the parser.
// Modified UTF-7 must round-trip any valid UTF-8 name. Seeds (and every crash found,
// which ImapCorpusTests then runs) live in tests/Infrastructure/Imap/corpus:
//   cmake --build build-fuzz --target ImapResponseFuzzer
//   mkdir -p /tmp/fuzz-imap
//   build-fuzz/bin/ImapResponseFuzzer -max_total_time=300 -max_len=8192 /tmp/fuzz-imap
//       tests/Infrastructure/Imap/corpus

#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapParser.h"
#include "Infrastructure/Imap/ImapUtf7.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Velmora;
using namespace Velmora::Infrastructure;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize == 0)
        return 0;
    size_t chunk = 1 + AData[0] % 64;
    std::string_view stream(reinterpret_cast<const char*>(AData + 1), ASize - 1);

    TImapResponseReader reader(1 << 20);
    std::string response;
    try {
        for (size_t at = 0; at < stream.size(); at += chunk) {
            reader.Feed(stream.substr(at, chunk));
            while (reader.Next(response)) {
                try {
                    TImapResponse parsed = ParseImapResponse(response);
                    DescribeImapResponse(parsed);
                } catch (const EImapParseError&) {
                }
            }
        }
    } catch (const EImapParseError&) {
        // A refused literal announcement ends the stream, as it ends a session.
    }

    // Each line on its own, as a complete response.
    try {
        ParseImapResponse(stream);
    } catch (const EImapParseError&) {
    }

    if (Core::IsValidUtf8(stream)) {
        std::string encoded = EncodeImapUtf7(stream);
        if (DecodeImapUtf7(encoded) != stream)
            std::abort();
    }
    DecodeImapUtf7(stream);
    return 0;
}
