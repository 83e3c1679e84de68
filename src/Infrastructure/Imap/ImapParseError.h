#pragma once

// The one error the IMAP response parser raises: what went wrong, in which response
// and at which byte offset of it.

#include "Core/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

enum TImapParseErrorKind : uint8_t {
    ipeUnexpectedEnd,            // the response ends inside a token
    ipeUnexpectedCharacter,      // a character that the grammar does not allow here
    ipeExpectedNumber,           // a number was required
    ipeNumberTooLarge,           // a number beyond its 32- or 64-bit range
    ipeBadQuotedString,          // an unterminated quoted string or a bad escape
    ipeBadLiteral,               // a malformed "{n}" or fewer bytes than announced
    ipeLiteralTooLarge,          // a literal beyond the size the reader accepts
    ipeNestingTooDeep,           // parenthesised lists nested beyond the limit
    ipeUnrecognizedResponseKind, // neither "*", "+" nor a tag, or an unknown status
    ipeResponseTooLarge,         // a response beyond the size the reader accepts
};

const char* ImapParseErrorKindName(TImapParseErrorKind AKind);

class EImapParseError : public Core::Exception {
public:
    EImapParseError(TImapParseErrorKind AKind, std::string_view AResponse, size_t AOffset);

    TImapParseErrorKind Kind() const { return FKind; }
    // The offending response (at most its first 1,000 bytes) and the byte offset in it.
    const std::string& Line() const { return FLine; }
    size_t Offset() const { return FOffset; }

private:
    TImapParseErrorKind FKind;
    std::string FLine;
    size_t FOffset;
};

}
