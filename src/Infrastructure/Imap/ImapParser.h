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

    void SetMaximum(size_t AMaximumResponseSize) { FMaximum = AMaximumResponseSize; }
    void Feed(std::string_view AData);
    // Takes the next complete response without its final CRLF; false while more bytes
    // are needed. Raises EImapParseError for a malformed literal announcement or a
    // response beyond the maximum size. A literal announced beyond the maximum is passed
    // over as its bytes arrive, without keeping them, and the response reads as if it
    // had announced an empty one ("{0}"): the connection stays in step, and
    // OversizedLiteral tells the size of the one passed over.
    bool Next(std::string& AResponse);
    // The announced size of the largest literal that the response last taken by Next
    // held and that was passed over; 0 when there was none.
    uint64_t OversizedLiteral() const { return FLastOversized; }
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
    // Bytes of a literal being passed over that have yet to arrive.
    uint64_t FSkipping = 0;
    // The largest literal passed over in the current response, and in the last one taken.
    uint64_t FOversized = 0;
    uint64_t FLastOversized = 0;
};

TImapResponse ParseImapResponse(std::string_view AResponse);

// The tag of a tagged response, empty for "*" and "+".
std::string ImapResponseTag(const TImapResponse& AResponse);

}
