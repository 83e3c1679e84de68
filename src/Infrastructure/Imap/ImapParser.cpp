/*
 * Cuts the byte stream of an IMAP connection into whole responses and turns the text of one
 * response into a typed value. Bytes enter through Feed, and Next hands out one response at a
 * time, without its final line break but with its literals still in place. ParseImapResponse then
 * walks that text with a single cursor that the Read functions share, each leaving it just behind
 * what it consumed. Reader and parser share no state: the reader knows only line ends and literal
 * announcements, the parser only the grammar. Malformed or too large input is reported as
 * EImapParseError, while unknown keywords come back as a generic response. The describing
 * functions at the end turn a parsed response back into one line of readable text.
 */
#include "Infrastructure/Imap/ImapParser.h"

#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapTokens.h"
#include "Infrastructure/Imap/ImapUtf7.h"

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace Velmora::Infrastructure {

// The maximum works in two ways: a single literal above it is passed over and the response goes
// on, while a response that outgrows it as a whole raises ipeResponseTooLarge.
TImapResponseReader::TImapResponseReader(size_t AMaximumResponseSize)
    : FMaximum(AMaximumResponseSize)
{
}

// Accepts chunks cut anywhere, even inside a literal or between CR and LF, since Next resumes from
// the stored positions.
void TImapResponseReader::Feed(std::string_view AData)
{
    // The rest of an oversized literal is dropped before anything reaches the buffer. With 4800
    // bytes still to skip and a chunk of 5000, the first 4800 go and the last 200 are appended as
    // the continuation of the response.
    if (FSkipping > 0) {
        size_t skipped = static_cast<size_t>(std::min<uint64_t>(FSkipping, AData.size()));
        AData.remove_prefix(skipped);
        FSkipping -= skipped;
    }
    // Consumed bytes are removed only once they make up at least half of the buffer, so the cost
    // of moving the remainder stays in proportion to the bytes consumed. FSegment and FScan are
    // offsets into the same buffer and never lie before FStart, so they must move by the same
    // amount.
    if (FStart > 0 && FStart >= FBuffer.size() / 2) {
        FBuffer.erase(0, FStart);
        FSegment -= FStart;
        FScan -= FStart;
        FStart = 0;
    }
    FBuffer.append(AData);
}

// Answers by running Next for real and rewinding the positions when it succeeded, so the response
// is still there for the caller's own Next. When it fails nothing is rewound: the scan progress is
// kept and the same bytes are not searched again. It can throw whatever Next throws.
bool TImapResponseReader::HasCompleteResponse()
{
    size_t start = FStart;
    size_t segment = FSegment;
    size_t scan = FScan;
    uint64_t oversized = FOversized;
    uint64_t lastOversized = FLastOversized;
    std::string response;
    bool complete = Next(response);
    if (complete) {
        // A literal passed over meanwhile stays rewritten in the buffer as "{0}"; the
        // size it announced is kept with the response.
        FStart = start;
        FSegment = segment;
        FScan = scan;
        // Next has just moved the oversized count to FLastOversized and cleared it. It is put back
        // as belonging to the pending response, because the literal now reads "{0}" and a second
        // pass could not find its size again.
        FOversized = std::max(oversized, FLastOversized);
        // The last count still describes the response that was handed out before, until the caller
        // really takes the next one.
        FLastOversized = lastOversized;
    }
    return complete;
}

// Looks for the line end that closes the response. A line ending in a literal announcement does
// not close it, so the loop jumps behind the literal and searches on. FStart marks the response,
// FSegment the text after its last literal, and FScan the place where the search for LF resumes.
// False means that more bytes are needed, and AResponse is then left untouched.
bool TImapResponseReader::Next(std::string& AResponse)
{
    // The buffer ends right behind the shortened announcement at this point, so there is nothing
    // to search until Feed has dropped the rest of the literal.
    if (FSkipping > 0)
        return false;
    for (;;) {
        size_t lf = FBuffer.find('\n', std::max(FScan, FSegment));
        if (lf == std::string::npos) {
            FScan = FBuffer.size();
            // Counted from FStart, so literals already passed in this response add to the size.
            // Without this test a peer that never sends a line end would make the buffer grow
            // without bound.
            if (FBuffer.size() - FStart > FMaximum)
                throw EImapParseError(ipeResponseTooLarge, std::string_view(FBuffer).substr(FStart, 200), FMaximum);
            return false;
        }
        // A bare LF is accepted as a line end too. The CR must lie inside the current segment: in
        // "{3}", CRLF, "ab", CR, LF the CR is the third byte of the literal and must not be cut
        // off as part of the line end.
        size_t lineEnd = (lf > FSegment && FBuffer[lf - 1] == '\r') ? lf - 1 : lf;
        // A literal announcement "{n}" or "{n+}" at the end of the line (RFC 9051 §4.3):
        // its n bytes follow the CRLF and the response goes on after them.
        bool hasLiteral = false;
        size_t literalSize = 0;
        if (lineEnd > FSegment && FBuffer[lineEnd - 1] == '}') {
            size_t open = FBuffer.rfind('{', lineEnd - 1);
            // An opening brace before FSegment belongs to an earlier literal or line part and
            // announces nothing here.
            if (open != std::string::npos && open >= FSegment) {
                size_t digitsEnd = lineEnd - 1;
                if (digitsEnd > open + 1 && FBuffer[digitsEnd - 1] == '+')
                    --digitsEnd;
                // At least one digit is required, so "{}" or "{+}" at the end of a line is
                // ordinary text and the response ends there.
                bool digits = digitsEnd > open + 1;
                uint64_t size = 0;
                for (size_t i = open + 1; digits && i < digitsEnd; ++i) {
                    char c = FBuffer[i];
                    if (c < '0' || c > '9') {
                        digits = false;
                        break;
                    }
                    // Tested before the multiplication: up to this bound size * 10 + 9 still fits
                    // into 64 bits, so the announced size cannot wrap round to a small number and
                    // be taken for a harmless literal.
                    if (size > (UINT64_MAX - 9) / 10)
                        throw EImapParseError(ipeLiteralTooLarge,
                            std::string_view(FBuffer).substr(FStart, lineEnd - FStart), open - FStart);
                    size = size * 10 + static_cast<uint64_t>(c - '0');
                }
                if (digits && size > FMaximum) {
                    // Passed over: the announcement becomes "{0}" and the literal's bytes
                    // are dropped, those here now and the rest as they arrive.
                    FBuffer.replace(open, lineEnd - open, "{0}");
                    // Moves lf to the new place of the line feed; lf - lineEnd is 1 with a CR and
                    // 0 without. For "* 1 FETCH (BODY[] {5000}" and CRLF, open is 18, lineEnd 24
                    // and lf 25, so the line feed is now at 18 + 3 + 1 = 22.
                    lf = open + 3 + (lf - lineEnd);
                    // Only part of the literal may have arrived. With 5000 announced and 200 bytes
                    // present, 200 are erased here and FSkipping becomes 4800.
                    uint64_t here = std::min<uint64_t>(size, FBuffer.size() - (lf + 1));
                    FBuffer.erase(lf + 1, static_cast<size_t>(here));
                    FSkipping = size - here;
                    // Several literals of one response can be passed over; the largest size is the
                    // one reported.
                    FOversized = std::max(FOversized, size);
                    // The text behind the dropped literal is the next segment, so the response
                    // stays well formed and the parser meets an empty literal in that place.
                    FSegment = FScan = lf + 1;
                    if (FSkipping > 0)
                        return false;
                    continue;
                }
                if (digits) {
                    hasLiteral = true;
                    literalSize = static_cast<size_t>(size);
                }
            }
        }
        // FOversized moves to FLastOversized together with the response it belongs to, and the
        // next response starts again from 0.
        if (!hasLiteral) {
            AResponse.assign(FBuffer, FStart, lineEnd - FStart);
            FStart = FSegment = FScan = lf + 1;
            FLastOversized = FOversized;
            FOversized = 0;
            return true;
        }
        size_t literalEnd = lf + 1 + literalSize;
        // Each literal may be within the maximum while their sum, with the text around them, is
        // not. This is checked before waiting for the bytes, so they are not collected in vain.
        if (literalEnd - FStart > FMaximum)
            throw EImapParseError(ipeResponseTooLarge, std::string_view(FBuffer).substr(FStart, lineEnd - FStart), 0);
        if (FBuffer.size() < literalEnd) {
            // Wait for the literal's bytes; the next call finds the same line end again.
            FScan = lf;
            return false;
        }
        // The literal is jumped over unread, so line feeds and braces in a message body are never
        // taken for the structure of the response.
        FSegment = FScan = literalEnd;
    }
}

namespace {

// An unknown atom also yields istOk, so the result means something only when AKnown is true.
TImapStatus StatusFromAtom(const std::string& AAtom, bool& AKnown)
{
    AKnown = true;
    if (Core::AsciiEqualsIgnoreCase(AAtom, "OK"))
        return istOk;
    if (Core::AsciiEqualsIgnoreCase(AAtom, "NO"))
        return istNo;
    if (Core::AsciiEqualsIgnoreCase(AAtom, "BAD"))
        return istBad;
    if (Core::AsciiEqualsIgnoreCase(AAtom, "BYE"))
        return istBye;
    if (Core::AsciiEqualsIgnoreCase(AAtom, "PREAUTH"))
        return istPreAuth;
    AKnown = false;
    return istOk;
}

// resp-text = ["[" resp-text-code "]" SP] text; servers omit the blank or the text.
void ReadResponseText(TImapCursor& ACursor, TImapResponseCode& ACode, std::string& AText)
{
    ImapTryConsume(ACursor, ' ');
    if (ImapTryConsume(ACursor, '[')) {
        size_t start = ACursor.Pos;
        // The name ends at a blank or at the bracket: "[UIDVALIDITY 3857529045] UIDs valid" gives
        // the name UIDVALIDITY, the arguments "3857529045" and the text "UIDs valid", while
        // "[READ-ONLY]" has no arguments.
        while (!ACursor.AtEnd() && ACursor.Peek() != ']' && ACursor.Peek() != ' ')
            ++ACursor.Pos;
        if (ACursor.AtEnd())
            ACursor.Fail(ipeUnexpectedEnd);
        if (ACursor.Pos == start)
            ACursor.Fail(ipeUnexpectedCharacter);
        ACode.Name = Core::AsciiUpperCase(ACursor.Text.substr(start, ACursor.Pos - start));
        if (ImapTryConsume(ACursor, ' ')) {
            size_t close = ACursor.Text.find(']', ACursor.Pos);
            if (close == std::string_view::npos)
                ACursor.Fail(ipeUnexpectedEnd);
            ACode.Arguments = std::string(ACursor.Text.substr(ACursor.Pos, close - ACursor.Pos));
            ACursor.Pos = close;
        }
        ImapExpect(ACursor, ']');
        ImapTryConsume(ACursor, ' ');
    }
    AText = ImapReadRest(ACursor);
}

// Blanks are skipped wherever they stand, so doubled or trailing ones do no harm, and an empty
// list is a valid result.
std::vector<std::string> ReadAtomsToEnd(TImapCursor& ACursor)
{
    std::vector<std::string> atoms;
    while (!ACursor.AtEnd()) {
        if (ImapTryConsume(ACursor, ' '))
            continue;
        atoms.push_back(ImapReadAtom(ACursor));
    }
    return atoms;
}

// Serves LIST and LSUB, which share one layout: flags, delimiter, mailbox name.
TImapListResponse ReadList(TImapCursor& ACursor, bool AIsLsub)
{
    TImapListResponse list;
    list.IsLsub = AIsLsub;
    ImapExpectSpace(ACursor);
    list.Attributes = ImapReadFlagList(ACursor);
    ImapExpectSpace(ACursor);
    if (ImapTryKeyword(ACursor, "NIL")) {
        // NIL means a flat namespace without a hierarchy delimiter; TDescriber prints this 0 as
        // NIL again.
        list.Delimiter = 0;
    } else {
        // The position is remembered so that a delimiter that is empty or longer than one byte is
        // reported where it begins, not behind it.
        size_t start = ACursor.Pos;
        std::string delimiter = ImapReadQuoted(ACursor);
        if (delimiter.size() != 1)
            ACursor.Fail(ipeUnexpectedCharacter, start);
        list.Delimiter = delimiter[0];
    }
    ImapExpectSpace(ACursor);
    list.RawName = ImapReadAString(ACursor);
    // Both forms are kept: RawName is the name as the server spells it, Name the readable one.
    // "Entw&APw-rfe" decodes to "Entwürfe".
    list.Name = DecodeImapUtf7(list.RawName);
    // mbox-list-extended (RFC 5258 §9): skipped.
    if (ImapTryConsume(ACursor, ' ') && !ACursor.AtEnd())
        ImapSkipValue(ACursor);
    return list;
}

// A search without hits has no numbers at all and gives an empty list, not an error. "2 84 (MODSEQ
// 917)" gives the numbers 2 and 84 and the mod-sequence 917.
TImapSearchResponse ReadSearch(TImapCursor& ACursor)
{
    TImapSearchResponse search;
    while (!ACursor.AtEnd()) {
        if (ImapTryConsume(ACursor, ' '))
            continue;
        if (ImapTryConsume(ACursor, '(')) {
            if (!ImapTryKeyword(ACursor, "MODSEQ"))
                ACursor.Fail(ipeUnexpectedCharacter);
            ImapExpectSpace(ACursor);
            search.ModSequence = ImapReadNumber64(ACursor);
            ImapExpect(ACursor, ')');
            continue;
        }
        search.Numbers.push_back(ImapReadNumber(ACursor));
    }
    return search;
}

// section = "[" [section-spec] "]": kept as text, upper-cased; nested lists of header
// field names may contain any astring, so brackets inside quotes are honoured.
std::string ReadSection(TImapCursor& ACursor)
{
    ImapExpect(ACursor, '[');
    std::string section;
    for (;;) {
        if (ACursor.AtEnd())
            ACursor.Fail(ipeUnexpectedEnd);
        char c = ACursor.Peek();
        if (c == ']') {
            ++ACursor.Pos;
            return section;
        }
        // Strings are read as a whole, so a "]" inside one does not end the section. Their quotes
        // are dropped: the section header.fields ("From") is returned as HEADER.FIELDS (FROM).
        if (c == '"' || c == '{') {
            std::string value = ImapReadString(ACursor);
            section += Core::AsciiUpperCase(value);
            continue;
        }
        if (c == '\r' || c == '\n')
            ACursor.Fail(ipeUnexpectedCharacter);
        section += Core::AsciiToUpper(c);
        ++ACursor.Pos;
    }
}

// Reads name and value pairs up to the closing parenthesis, in whatever order the server sends
// them. Items that are absent leave their field unset, a repeated item overwrites the earlier
// value, and body sections are collected one after another.
TImapFetchResponse ReadFetch(TImapCursor& ACursor, uint32_t ANumber)
{
    TImapFetchResponse fetch;
    fetch.SequenceNumber = ANumber;
    ImapExpectSpace(ACursor);
    ImapExpect(ACursor, '(');
    if (ImapTryConsume(ACursor, ')'))
        return fetch;
    for (;;) {
        size_t nameStart = ACursor.Pos;
        std::string name;
        // Stopping at "[" separates the item from its section, so "BODY[TEXT]" gives the name BODY
        // and leaves the bracket for ReadSection.
        while (!ACursor.AtEnd() && (IsImapAtomChar(ACursor.Peek())) && ACursor.Peek() != '[')
            ++ACursor.Pos;
        name = Core::AsciiUpperCase(ACursor.Text.substr(nameStart, ACursor.Pos - nameStart));
        if (name.empty())
            ACursor.Fail(ACursor.AtEnd() ? ipeUnexpectedEnd : ipeUnexpectedCharacter);
        // The bracket decides: BODY without one is the structure of the message, not its content,
        // and ends in ImapSkipValue below.
        if ((name == "BODY" || name == "BINARY" || name == "BODY.PEEK" || name == "BINARY.PEEK")
            && ACursor.Peek() == '[') {
            TImapFetchSection section;
            section.Section = ReadSection(ACursor);
            // A partial fetch answers with the offset of its first byte, as in "BODY[]<2048>".
            if (ImapTryConsume(ACursor, '<')) {
                section.Origin = ImapReadNumber(ACursor);
                ImapExpect(ACursor, '>');
            }
            ImapExpectSpace(ACursor);
            // IsNil keeps a section the server has no data for apart from one that is present but
            // empty.
            section.Data = ImapReadNString(ACursor, section.IsNil);
            fetch.Sections.push_back(std::move(section));
        } else {
            // Items of extensions may carry a section ("BINARY.SIZE[1]"); it is skipped.
            if (ACursor.Peek() == '[') {
                ReadSection(ACursor);
                if (ImapTryConsume(ACursor, '<')) {
                    ImapReadNumber(ACursor);
                    ImapExpect(ACursor, '>');
                }
            }
            ImapExpectSpace(ACursor);
            if (name == "UID") {
                fetch.Uid = ImapReadNumber(ACursor);
            } else if (name == "FLAGS") {
                fetch.Flags = ImapReadFlagList(ACursor);
            } else if (name == "MODSEQ") {
                ImapExpect(ACursor, '(');
                fetch.ModSequence = ImapReadNumber64(ACursor);
                ImapExpect(ACursor, ')');
            } else if (name == "INTERNALDATE") {
                fetch.InternalDate = ImapReadQuoted(ACursor);
            } else if (name == "RFC822.SIZE") {
                fetch.Rfc822Size = ImapReadNumber64(ACursor);
            } else if (name == "RFC822" || name == "RFC822.HEADER" || name == "RFC822.TEXT") {
                TImapFetchSection section;
                // The older RFC822 items are stored under the section names of their BODY[...]
                // counterparts, so a caller looks for the whole message under "" whichever item
                // the server answered with.
                section.Section = name == "RFC822" ? "" : (name == "RFC822.HEADER" ? "HEADER" : "TEXT");
                section.Data = ImapReadNString(ACursor, section.IsNil);
                fetch.Sections.push_back(std::move(section));
            } else {
                // Unknown items such as ENVELOPE have exactly one value, which is stepped over so
                // that the items after it can still be read.
                ImapSkipValue(ACursor);
            }
        }
        if (ImapTryConsume(ACursor, ')'))
            break;
        ImapExpectSpace(ACursor);
        // A blank before the closing parenthesis, as some servers write it.
        if (ImapTryConsume(ACursor, ')'))
            break;
    }
    // Text behind the closing parenthesis means that the items were misread or the response is
    // damaged, so it is refused instead of ignored.
    if (!ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedCharacter);
    return fetch;
}

// Chooses the reader by what follows "* ": a number leads to message data such as "12 EXISTS" or
// "12 FETCH (...)", otherwise a keyword decides. Status words are tried first, then the data
// keywords.
TImapResponse ReadUntagged(TImapCursor& ACursor)
{
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    char first = ACursor.Peek();
    if (first >= '0' && first <= '9') {
        uint32_t number = ImapReadNumber(ACursor);
        ImapExpectSpace(ACursor);
        std::string keyword = Core::AsciiUpperCase(ImapReadAtom(ACursor));
        if (keyword == "EXISTS" || keyword == "RECENT" || keyword == "EXPUNGE") {
            if (!ACursor.AtEnd())
                ACursor.Fail(ipeUnexpectedCharacter);
            TImapMessageNumberResponse data;
            data.Kind = keyword == "EXISTS" ? imdExists : (keyword == "RECENT" ? imdRecent : imdExpunge);
            data.Number = number;
            return data;
        }
        if (keyword == "FETCH")
            return ReadFetch(ACursor, number);
        // An unknown keyword after a number is kept with the number in front of its text, so that
        // nothing of the response is lost.
        TImapOtherResponse other;
        other.Keyword = keyword;
        other.Text = std::to_string(number) + " " + ImapReadRest(ACursor);
        return other;
    }
    size_t keywordStart = ACursor.Pos;
    std::string keyword = Core::AsciiUpperCase(ImapReadAtom(ACursor));
    bool known = false;
    TImapStatus status = StatusFromAtom(keyword, known);
    if (known) {
        TImapStatusResponse response;
        response.Status = status;
        ReadResponseText(ACursor, response.Code, response.Text);
        return response;
    }
    if (keyword == "CAPABILITY")
        return TImapCapabilityResponse {ReadAtomsToEnd(ACursor)};
    if (keyword == "ENABLED")
        return TImapEnabledResponse {ReadAtomsToEnd(ACursor)};
    if (keyword == "LIST" || keyword == "LSUB")
        return ReadList(ACursor, keyword == "LSUB");
    if (keyword == "FLAGS") {
        ImapExpectSpace(ACursor);
        TImapFlagsResponse flags {ImapReadFlagList(ACursor)};
        ImapTryConsume(ACursor, ' ');
        if (!ACursor.AtEnd())
            ACursor.Fail(ipeUnexpectedCharacter);
        return flags;
    }
    if (keyword == "SEARCH")
        return ReadSearch(ACursor);
    if (keyword == "VANISHED") {
        TImapVanishedResponse vanished;
        ImapExpectSpace(ACursor);
        // "VANISHED (EARLIER) 41,43:116" lists messages that were expunged before the current
        // command asked about them; without the mark the expunge has just happened. Both carry
        // UIDs, unlike EXPUNGE, which carries a sequence number.
        if (ImapTryConsume(ACursor, '(')) {
            if (!ImapTryKeyword(ACursor, "EARLIER"))
                ACursor.Fail(ipeUnexpectedCharacter);
            ImapExpect(ACursor, ')');
            ImapExpectSpace(ACursor);
            vanished.Earlier = true;
        }
        vanished.Uids = ImapReadSequenceSet(ACursor);
        if (!ACursor.AtEnd())
            ACursor.Fail(ipeUnexpectedCharacter);
        return vanished;
    }
    (void)keywordStart;
    // Unrecognised responses are no error: a server may send data of extensions at any time, and
    // one such line must not end the session.
    TImapOtherResponse other;
    other.Keyword = keyword;
    ImapTryConsume(ACursor, ' ');
    other.Text = ImapReadRest(ACursor);
    return other;
}

}

// Expects exactly one response as Next delivers it, without the final line break. The first
// character decides: "*" is untagged, "+" a continuation request, and anything else has to be the
// tag of a finished command.
TImapResponse ParseImapResponse(std::string_view AResponse)
{
    TImapCursor cursor {AResponse, 0};
    if (cursor.AtEnd())
        cursor.Fail(ipeUnexpectedEnd);
    if (ImapTryConsume(cursor, '*')) {
        ImapExpectSpace(cursor);
        return ReadUntagged(cursor);
    }
    if (ImapTryConsume(cursor, '+')) {
        // The blank is optional, since some servers send a bare "+".
        ImapTryConsume(cursor, ' ');
        return TImapContinuation {ImapReadRest(cursor)};
    }
    if (!IsImapAtomChar(cursor.Peek()) || cursor.Peek() == '+')
        cursor.Fail(ipeUnrecognizedResponseKind);
    TImapTaggedResponse tagged;
    tagged.Tag = ImapReadAtom(cursor);
    ImapExpectSpace(cursor);
    size_t statusStart = cursor.Pos;
    // A line that ends after the tag gives an empty atom, which is no known status and therefore
    // fails below with the other unknown words.
    std::string atom = cursor.AtEnd() ? std::string() : ImapReadAtom(cursor);
    bool known = false;
    tagged.Status = StatusFromAtom(atom, known);
    // BYE and PREAUTH exist only as untagged responses; a command is completed by OK, NO or BAD.
    // The error points at the status word, not at the text behind it.
    if (!known || tagged.Status == istBye || tagged.Status == istPreAuth)
        cursor.Fail(ipeUnrecognizedResponseKind, statusStart);
    ReadResponseText(cursor, tagged.Code, tagged.Text);
    return tagged;
}

// An empty result means that the response completes no command.
std::string ImapResponseTag(const TImapResponse& AResponse)
{
    if (auto tagged = std::get_if<TImapTaggedResponse>(&AResponse))
        return tagged->Tag;
    return {};
}

namespace {

const char* StatusName(TImapStatus AStatus)
{
    switch (AStatus) {
    case istOk:
        return "OK";
    case istNo:
        return "NO";
    case istBad:
        return "BAD";
    case istBye:
        return "BYE";
    case istPreAuth:
        return "PREAUTH";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::string Join(const std::vector<std::string>& AItems)
{
    std::string out;
    for (const auto& item : AItems) {
        if (!out.empty())
            out += ' ';
        out += item;
    }
    return out;
}

// Ends with a blank so that the text can follow directly, and is empty without a code, which
// leaves no gap in the line.
std::string CodeText(const TImapResponseCode& ACode)
{
    if (ACode.Name.empty())
        return {};
    return "[" + ACode.Name + (ACode.Arguments.empty() ? "" : " " + ACode.Arguments) + "] ";
}

// Holds one overload for each kind of response. std::visit needs a match for every alternative of
// the variant, so a new kind without an overload here does not compile.
struct TDescriber {
    std::string operator()(const TImapTaggedResponse& r) const
    {
        return "Tagged " + r.Tag + " " + StatusName(r.Status) + " " + CodeText(r.Code) + r.Text;
    }
    std::string operator()(const TImapStatusResponse& r) const
    {
        return std::string("Status ") + StatusName(r.Status) + " " + CodeText(r.Code) + r.Text;
    }
    std::string operator()(const TImapContinuation& r) const { return "Continuation " + r.Text; }
    std::string operator()(const TImapCapabilityResponse& r) const { return "Capability " + Join(r.Capabilities); }
    std::string operator()(const TImapEnabledResponse& r) const { return "Enabled " + Join(r.Capabilities); }
    std::string operator()(const TImapListResponse& r) const
    {
        return std::string(r.IsLsub ? "Lsub (" : "List (") + Join(r.Attributes) + ") "
            + (r.Delimiter ? std::string(1, r.Delimiter) : std::string("NIL")) + " " + r.Name + " raw=" + r.RawName;
    }
    std::string operator()(const TImapFlagsResponse& r) const { return "Flags (" + Join(r.Flags) + ")"; }
    std::string operator()(const TImapSearchResponse& r) const
    {
        std::string out = "Search";
        for (uint32_t n : r.Numbers)
            out += " " + std::to_string(n);
        // 0 stands for a search answer without MODSEQ and is not printed.
        if (r.ModSequence)
            out += " modseq=" + std::to_string(r.ModSequence);
        return out;
    }
    std::string operator()(const TImapMessageNumberResponse& r) const
    {
        const char* kind = r.Kind == imdExists ? "EXISTS" : (r.Kind == imdRecent ? "RECENT" : "EXPUNGE");
        return std::to_string(r.Number) + " " + kind;
    }
    std::string operator()(const TImapFetchResponse& r) const
    {
        std::string out = "Fetch " + std::to_string(r.SequenceNumber);
        if (r.Uid)
            out += " uid=" + std::to_string(*r.Uid);
        if (r.Flags)
            out += " flags=(" + Join(*r.Flags) + ")";
        if (r.ModSequence)
            out += " modseq=" + std::to_string(*r.ModSequence);
        if (r.InternalDate)
            out += " internaldate=" + *r.InternalDate;
        if (r.Rfc822Size)
            out += " size=" + std::to_string(*r.Rfc822Size);
        // Only the size of a section is shown, which keeps message bodies out of the text; NIL
        // stays distinct from "0 bytes".
        for (const auto& s : r.Sections)
            out += " body[" + s.Section + "]" + (s.IsNil ? "=NIL" : "=" + std::to_string(s.Data.size()) + " bytes");
        return out;
    }
    std::string operator()(const TImapVanishedResponse& r) const
    {
        std::string out = r.Earlier ? "Vanished (EARLIER)" : "Vanished";
        // Both ends are always printed, and where the star flag is set the number beside it is
        // ignored.
        for (const auto& range : r.Uids) {
            out += " " + (range.FirstIsStar ? std::string("*") : std::to_string(range.First));
            out += ":" + (range.LastIsStar ? std::string("*") : std::to_string(range.Last));
        }
        return out;
    }
    std::string operator()(const TImapOtherResponse& r) const { return "Other " + r.Keyword + " " + r.Text; }
};

}

std::string DescribeImapResponse(const TImapResponse& AResponse)
{
    return std::visit(TDescriber {}, AResponse);
}

void PrintTo(const TImapResponse& AResponse, std::ostream* AStream)
{
    *AStream << DescribeImapResponse(AResponse);
}

}
