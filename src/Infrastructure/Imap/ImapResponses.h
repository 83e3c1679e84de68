#pragma once

// Typed IMAP server responses (RFC 9051 §7, RFC 3501 §7, RFC 7162 §3.2.10 VANISHED),
// one struct per kind, as the parser (ImapParser.h) produces them from one complete
// response. Texts keep the server's bytes; mailbox names of LIST are decoded from
// modified UTF-7 (RFC 3501 §5.1.3) to UTF-8.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Velmora::Infrastructure {

enum TImapStatus : uint8_t {
    istOk,
    istNo,
    istBad,
    istBye,
    istPreAuth,
};

// A response code in brackets: its name upper-cased and the text after it up to "]".
struct TImapResponseCode {
    std::string Name;
    std::string Arguments;

    bool operator==(const TImapResponseCode&) const = default;
};

// "tag OK|NO|BAD [code] text" (RFC 9051 §7.1).
struct TImapTaggedResponse {
    std::string Tag;
    TImapStatus Status = istOk;
    TImapResponseCode Code;
    std::string Text;

    bool operator==(const TImapTaggedResponse&) const = default;
};

// "* OK|NO|BAD|BYE|PREAUTH [code] text".
struct TImapStatusResponse {
    TImapStatus Status = istOk;
    TImapResponseCode Code;
    std::string Text;

    bool operator==(const TImapStatusResponse&) const = default;
};

// "+ text": the server waits for a literal, a SASL answer or, in IDLE, for DONE.
struct TImapContinuation {
    std::string Text;

    bool operator==(const TImapContinuation&) const = default;
};

// "* CAPABILITY ..." (RFC 9051 §7.2.2); the names as the server wrote them.
struct TImapCapabilityResponse {
    std::vector<std::string> Capabilities;

    bool operator==(const TImapCapabilityResponse&) const = default;
};

// "* ENABLED ..." (RFC 5161 §3.2).
struct TImapEnabledResponse {
    std::vector<std::string> Capabilities;

    bool operator==(const TImapEnabledResponse&) const = default;
};

// "* LIST (attributes) delimiter name" or LSUB (RFC 9051 §7.3.1); Delimiter is 0 for NIL.
struct TImapListResponse {
    bool IsLsub = false;
    std::vector<std::string> Attributes;
    char Delimiter = 0;
    // The name decoded from modified UTF-7 to UTF-8; RawName is the name as sent.
    std::string Name;
    std::string RawName;

    bool operator==(const TImapListResponse&) const = default;
};

// "* FLAGS (...)".
struct TImapFlagsResponse {
    std::vector<std::string> Flags;

    bool operator==(const TImapFlagsResponse&) const = default;
};

// "* SEARCH n n ... [(MODSEQ n)]" (RFC 9051 §7.3.5 in its IMAP4rev1 form, RFC 7162 §3.1.5).
struct TImapSearchResponse {
    std::vector<uint32_t> Numbers;
    uint64_t ModSequence = 0;

    bool operator==(const TImapSearchResponse&) const = default;
};

enum TImapMessageDataKind : uint8_t {
    imdExists,
    imdRecent,
    imdExpunge,
};

// "* n EXISTS", "* n RECENT", "* n EXPUNGE".
struct TImapMessageNumberResponse {
    TImapMessageDataKind Kind = imdExists;
    uint32_t Number = 0;

    bool operator==(const TImapMessageNumberResponse&) const = default;
};

// One BODY[section]<origin> or BINARY[section] item of a FETCH response.
struct TImapFetchSection {
    // The section text between the brackets, upper-cased ("" for the whole message,
    // "HEADER.FIELDS (MESSAGE-ID)", "1.MIME").
    std::string Section;
    std::optional<uint32_t> Origin;
    bool IsNil = false;
    std::string Data;

    bool operator==(const TImapFetchSection&) const = default;
};

// "* n FETCH (...)" (RFC 9051 §7.5.2, RFC 7162 §3.1.4.1 MODSEQ). Items the program
// does not read (ENVELOPE, BODYSTRUCTURE, extensions) are skipped.
struct TImapFetchResponse {
    uint32_t SequenceNumber = 0;
    std::optional<uint32_t> Uid;
    std::optional<std::vector<std::string>> Flags;
    std::optional<uint64_t> ModSequence;
    // The INTERNALDATE text as sent ("17-Jul-1996 02:44:25 -0700").
    std::optional<std::string> InternalDate;
    std::optional<uint64_t> Rfc822Size;
    std::vector<TImapFetchSection> Sections;
    // Set when a literal of the response was announced beyond the reader's cap: its
    // bytes were passed over unread, and this is its announced size; the item that
    // held it reads as an empty string.
    std::optional<uint64_t> OversizedLiteral;

    bool operator==(const TImapFetchResponse&) const = default;
};

// One element of a sequence set; a "*" end is marked, its number is then 0.
struct TImapSequenceRange {
    uint32_t First = 0;
    uint32_t Last = 0;
    bool FirstIsStar = false;
    bool LastIsStar = false;

    bool operator==(const TImapSequenceRange&) const = default;
};

// "* VANISHED [(EARLIER)] uid-set" (RFC 7162 §3.2.10).
struct TImapVanishedResponse {
    bool Earlier = false;
    std::vector<TImapSequenceRange> Uids;

    bool operator==(const TImapVanishedResponse&) const = default;
};

// Any other well-formed untagged response ("* STATUS ...", "* NAMESPACE ...", "* ID ..."):
// its keyword upper-cased and the rest of the response.
struct TImapOtherResponse {
    std::string Keyword;
    std::string Text;

    bool operator==(const TImapOtherResponse&) const = default;
};

using TImapResponse = std::variant<TImapTaggedResponse, TImapStatusResponse, TImapContinuation,
    TImapCapabilityResponse, TImapEnabledResponse, TImapListResponse, TImapFlagsResponse, TImapSearchResponse,
    TImapMessageNumberResponse, TImapFetchResponse, TImapVanishedResponse, TImapOtherResponse>;

// A one-line description for test failures and logs.
std::string DescribeImapResponse(const TImapResponse& AResponse);
void PrintTo(const TImapResponse& AResponse, std::ostream* AStream);

}
