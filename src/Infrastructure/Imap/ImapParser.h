#pragma once

// The IMAP response parser: TImapResponseReader cuts the byte stream from the server
// into complete responses (a line, and for every "{n}" at its end the n bytes of the
// literal and the line's continuation); ParseImapResponse turns one complete response
// into its typed form (ImapResponses.h). Malformed input raises EImapParseError and
// nothing else.

#include "Infrastructure/Imap/ImapParseError.h"
#include "Infrastructure/Imap/ImapResponses.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TImapResponseReader {
public:
    // Largest response accepted (literals included): 1 GiB.
    static constexpr size_t DefaultMaximumResponseSize = size_t(1) << 30;

    explicit TImapResponseReader(size_t AMaximumResponseSize = DefaultMaximumResponseSize);

    void Feed(std::string_view AData);
    // Takes the next complete response without its final CRLF; false while more bytes
    // are needed. Raises EImapParseError for a malformed literal announcement or a
    // response beyond the maximum size.
    bool Next(std::string& AResponse);
    // Bytes received but not yet returned.
    size_t Pending() const { return FBuffer.size() - FStart; }
    bool HasCompleteResponse();

private:
    std::string FBuffer;
    // Start of the current response, of its current line (after the last literal),
    // and where the search for that line's end continues.
    size_t FStart = 0;
    size_t FSegment = 0;
    size_t FScan = 0;
    size_t FMaximum;
};

TImapResponse ParseImapResponse(std::string_view AResponse);

// The tag of a tagged response, empty for "*" and "+".
std::string ImapResponseTag(const TImapResponse& AResponse);

}
