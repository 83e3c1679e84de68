/*
 * Turns the bytes of one IMAP response into atoms, flags, numbers, strings and sequence sets by
 * moving a single cursor forward. Small steps either require a character (ImapExpect) or take it
 * if it is there (ImapTryConsume, ImapTryKeyword); the larger readers look at the first byte and
 * hand over to the reader for that form. The cursor only views the response, which must outlive
 * it, while the strings returned are copies. Nothing winds the cursor back when a reader raises,
 * so it may then stand in the middle of a token.
 */
#include "Infrastructure/Imap/ImapTokens.h"

#include "Core/Utf8.h"

#include <limits>

namespace Velmora::Infrastructure {

namespace {

constexpr int MaxNesting = 64;

// Compares ASCII digits directly: the result does not depend on the locale, and a negative char is
// no problem, as it would be for std::isdigit.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

const char* ImapParseErrorKindName(TImapParseErrorKind AKind)
{
    switch (AKind) {
    case ipeUnexpectedEnd:
        return "unexpected end";
    case ipeUnexpectedCharacter:
        return "unexpected character";
    case ipeExpectedNumber:
        return "number expected";
    case ipeNumberTooLarge:
        return "number too large";
    case ipeBadQuotedString:
        return "bad quoted string";
    case ipeBadLiteral:
        return "bad literal";
    case ipeLiteralTooLarge:
        return "literal too large";
    case ipeNestingTooDeep:
        return "nesting too deep";
    case ipeUnrecognizedResponseKind:
        return "unrecognized response kind";
    case ipeResponseTooLarge:
        return "response too large";
    }
    return "unknown";
}

namespace {

// Bounds what an error carries: a response holds its literals in place and can be a whole message
// long.
std::string ShortLine(std::string_view AResponse)
{
    return std::string(AResponse.substr(0, 1000));
}

}

// The offset counts from the start of the whole response, so it can lie beyond the shortened text
// shown beside it. FLine is a copy, because the exception may outlive the buffer that the cursor
// views.
EImapParseError::EImapParseError(TImapParseErrorKind AKind, std::string_view AResponse, size_t AOffset)
    : Core::Exception(Core::FormatMessage("Ungültige IMAP-Antwort (%s an Position %s): %s",
          {ImapParseErrorKindName(AKind), std::to_string(AOffset), ShortLine(AResponse)}))
    , FKind(AKind)
    , FLine(ShortLine(AResponse))
    , FOffset(AOffset)
{
}

void TImapCursor::Fail(TImapParseErrorKind AKind) const
{
    Fail(AKind, Pos);
}

void TImapCursor::Fail(TImapParseErrorKind AKind, size_t AOffset) const
{
    throw EImapParseError(AKind, Text, AOffset);
}

bool IsImapAtomChar(char AChar)
{
    auto c = static_cast<unsigned char>(AChar);
    // DEL and all 8-bit bytes are refused here together with the control characters, so raw UTF-8
    // ends an atom.
    if (c <= 0x1F || c >= 0x7F)
        return false;
    switch (AChar) {
    case '(':
    case ')':
    case '{':
    case ' ':
    case '%':
    case '*':
    case '"':
    case '\\':
    case ']':
        return false;
    default:
        return true;
    }
}

void ImapExpect(TImapCursor& ACursor, char AChar)
{
    // Peek answers NUL at the end, so the end is tested first; otherwise a response cut short
    // would be reported as a wrong character.
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    if (ACursor.Peek() != AChar)
        ACursor.Fail(ipeUnexpectedCharacter);
    ++ACursor.Pos;
}

void ImapExpectSpace(TImapCursor& ACursor)
{
    ImapExpect(ACursor, ' ');
}

bool ImapTryConsume(TImapCursor& ACursor, char AChar)
{
    if (ACursor.AtEnd() || ACursor.Peek() != AChar)
        return false;
    ++ACursor.Pos;
    return true;
}

bool ImapTryKeyword(TImapCursor& ACursor, std::string_view AKeyword)
{
    std::string_view rest = ACursor.Text.substr(ACursor.Pos);
    if (!Core::AsciiStartsWithIgnoreCase(rest, AKeyword))
        return false;
    // The keyword must end here: "NIL)" matches NIL, while "NILS" does not and leaves the cursor
    // where it was.
    if (rest.size() > AKeyword.size() && IsImapAtomChar(rest[AKeyword.size()]))
        return false;
    ACursor.Pos += AKeyword.size();
    return true;
}

std::string ImapReadAtom(TImapCursor& ACursor)
{
    size_t start = ACursor.Pos;
    while (!ACursor.AtEnd() && IsImapAtomChar(ACursor.Peek()))
        ++ACursor.Pos;
    // An empty atom is an error, so a caller that reads atoms in a loop moves forward on each
    // pass.
    if (ACursor.Pos == start)
        ACursor.Fail(ACursor.AtEnd() ? ipeUnexpectedEnd : ipeUnexpectedCharacter);
    return std::string(ACursor.Text.substr(start, ACursor.Pos - start));
}

std::string ImapReadFlag(TImapCursor& ACursor)
{
    if (ImapTryConsume(ACursor, '\\')) {
        // "*" is no atom character, so "\*" needs its own branch. The backslash stays in the
        // result, which keeps the system flag "\Seen" apart from a keyword "Seen".
        if (ImapTryConsume(ACursor, '*'))
            return "\\*";
        return "\\" + ImapReadAtom(ACursor);
    }
    return ImapReadAtom(ACursor);
}

uint64_t ImapReadNumber64(TImapCursor& ACursor)
{
    size_t start = ACursor.Pos;
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    if (!IsDigit(ACursor.Peek()))
        ACursor.Fail(ipeExpectedNumber);
    uint64_t value = 0;
    while (!ACursor.AtEnd() && IsDigit(ACursor.Peek())) {
        uint64_t digit = static_cast<uint64_t>(ACursor.Peek() - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly the 64-bit maximum and
        // passes; a 6 lowers the limit to 1844674407370955160 and raises.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            ACursor.Fail(ipeNumberTooLarge, start);
        value = value * 10 + digit;
        ++ACursor.Pos;
    }
    return value;
}

uint32_t ImapReadNumber(TImapCursor& ACursor)
{
    size_t start = ACursor.Pos;
    uint64_t value = ImapReadNumber64(ACursor);
    // 4294967295 still passes; 4294967296 raises, with the offset of its first digit.
    if (value > std::numeric_limits<uint32_t>::max())
        ACursor.Fail(ipeNumberTooLarge, start);
    return static_cast<uint32_t>(value);
}

std::string ImapReadQuoted(TImapCursor& ACursor)
{
    size_t start = ACursor.Pos;
    ImapExpect(ACursor, '"');
    std::string out;
    for (;;) {
        // A missing closing quote is reported at the opening one, whereas a line break inside the
        // string is reported where it stands.
        if (ACursor.AtEnd())
            ACursor.Fail(ipeBadQuotedString, start);
        char c = ACursor.Text[ACursor.Pos++];
        if (c == '"')
            return out;
        if (c == '\r' || c == '\n')
            ACursor.Fail(ipeBadQuotedString, ACursor.Pos - 1);
        if (c == '\\') {
            if (ACursor.AtEnd())
                ACursor.Fail(ipeBadQuotedString, start);
            char escaped = ACursor.Text[ACursor.Pos++];
            // RFC 9051 quoted-specials are DQUOTE and "\"; other escapes are kept as
            // written rather than refused (several servers escape more).
            if (escaped != '"' && escaped != '\\')
                out += '\\';
            out += escaped;
            continue;
        }
        out += c;
    }
}

std::string ImapReadLiteral(TImapCursor& ACursor)
{
    size_t start = ACursor.Pos;
    ImapTryConsume(ACursor, '~');
    ImapExpect(ACursor, '{');
    if (ACursor.AtEnd())
        ACursor.Fail(ipeBadLiteral, start);
    // Tested here so that "{}" or "{x}" counts as a bad literal and not as a missing number.
    if (!IsDigit(ACursor.Peek()))
        ACursor.Fail(ipeBadLiteral);
    uint64_t size = ImapReadNumber64(ACursor);
    ImapTryConsume(ACursor, '+');
    if (!ImapTryConsume(ACursor, '}'))
        ACursor.Fail(ipeBadLiteral);
    // The reader ends every line with CRLF; a bare LF is accepted from lenient servers.
    if (!ImapTryConsume(ACursor, '\r')) {
        if (!ImapTryConsume(ACursor, '\n'))
            ACursor.Fail(ipeBadLiteral);
    } else if (!ImapTryConsume(ACursor, '\n')) {
        ACursor.Fail(ipeBadLiteral);
    }
    // Pos never exceeds the text size, so the subtraction cannot wrap, whereas Pos + size could
    // for a huge announced size. For "{5}", CRLF and "hello", Pos is 5 and 10 - 5 leaves just the
    // five bytes needed.
    if (size > ACursor.Text.size() - ACursor.Pos)
        ACursor.Fail(ipeBadLiteral, start);
    std::string out(ACursor.Text.substr(ACursor.Pos, static_cast<size_t>(size)));
    ACursor.Pos += static_cast<size_t>(size);
    return out;
}

std::string ImapReadString(TImapCursor& ACursor)
{
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    char c = ACursor.Peek();
    if (c == '"')
        return ImapReadQuoted(ACursor);
    if (c == '{' || c == '~')
        return ImapReadLiteral(ACursor);
    ACursor.Fail(ipeUnexpectedCharacter);
}

std::string ImapReadAString(TImapCursor& ACursor)
{
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    char c = ACursor.Peek();
    if (c == '"' || c == '{' || c == '~')
        return ImapReadString(ACursor);
    size_t start = ACursor.Pos;
    // "]" is taken here but not by ImapReadAtom: "a]b" is one astring, while an atom would stop
    // after "a".
    while (!ACursor.AtEnd() && (IsImapAtomChar(ACursor.Peek()) || ACursor.Peek() == ']'))
        ++ACursor.Pos;
    if (ACursor.Pos == start)
        ACursor.Fail(ipeUnexpectedCharacter);
    return std::string(ACursor.Text.substr(start, ACursor.Pos - start));
}

std::string ImapReadNString(TImapCursor& ACursor, bool& AIsNil)
{
    AIsNil = false;
    // Only the bare word is NIL. A quoted "NIL" is an ordinary string, and "" returns an empty
    // string with AIsNil false.
    if (ImapTryKeyword(ACursor, "NIL")) {
        AIsNil = true;
        return {};
    }
    return ImapReadString(ACursor);
}

std::vector<std::string> ImapReadFlagList(TImapCursor& ACursor)
{
    ImapExpect(ACursor, '(');
    std::vector<std::string> flags;
    // "()" is settled before the loop, because ImapReadFlag refuses ")".
    if (ImapTryConsume(ACursor, ')'))
        return flags;
    for (;;) {
        flags.push_back(ImapReadFlag(ACursor));
        if (ImapTryConsume(ACursor, ')'))
            return flags;
        ImapExpectSpace(ACursor);
        // Tolerate a blank before ")" as several servers write it.
        if (ImapTryConsume(ACursor, ')'))
            return flags;
    }
}

void ImapSkipValue(TImapCursor& ACursor, int ADepth)
{
    if (ACursor.AtEnd())
        ACursor.Fail(ipeUnexpectedEnd);
    char c = ACursor.Peek();
    if (c == '(') {
        // Limits the recursion, and with it the stack a response can use: lists open at depths 0
        // to 63, and the next one inside raises.
        if (ADepth >= MaxNesting)
            ACursor.Fail(ipeNestingTooDeep);
        ++ACursor.Pos;
        if (ImapTryConsume(ACursor, ')'))
            return;
        for (;;) {
            ImapSkipValue(ACursor, ADepth + 1);
            if (ImapTryConsume(ACursor, ')'))
                return;
            ImapExpectSpace(ACursor);
        }
    }
    if (c == '"' || c == '{' || c == '~') {
        // The text is dropped, but reading it properly matters: parentheses inside a string or
        // literal must not count as list structure.
        ImapReadString(ACursor);
        return;
    }
    if (c == '\\') {
        ImapReadFlag(ACursor);
        return;
    }
    // An atom, possibly with a section ("BODY[1.MIME]<0>") or a "*".
    size_t start = ACursor.Pos;
    while (!ACursor.AtEnd()) {
        char d = ACursor.Peek();
        if (IsImapAtomChar(d) || d == '*' || d == '%') {
            ++ACursor.Pos;
        } else if (d == '[') {
            // Jumps over the section as a whole, since it may hold blanks and parentheses. In
            // "BODY[HEADER.FIELDS (DATE)]<0>" the cursor goes from 4 to 26, and "<0>" then follows
            // as atom characters.
            size_t close = ACursor.Text.find(']', ACursor.Pos);
            if (close == std::string_view::npos)
                ACursor.Fail(ipeUnexpectedEnd);
            ACursor.Pos = close + 1;
        } else {
            break;
        }
    }
    if (ACursor.Pos == start)
        ACursor.Fail(ipeUnexpectedCharacter);
}

std::string ImapReadRest(TImapCursor& ACursor)
{
    std::string rest(ACursor.Text.substr(ACursor.Pos));
    ACursor.Pos = ACursor.Text.size();
    return rest;
}

std::vector<TImapSequenceRange> ImapReadSequenceSet(TImapCursor& ACursor)
{
    std::vector<TImapSequenceRange> ranges;
    auto readEnd = [&](uint32_t& AValue, bool& AIsStar) {
        if (ImapTryConsume(ACursor, '*')) {
            AIsStar = true;
            // The 0 is only a filler for "*"; callers must look at the star flag before the
            // number.
            AValue = 0;
        } else {
            AValue = ImapReadNumber(ACursor);
        }
    };
    for (;;) {
        TImapSequenceRange range;
        readEnd(range.First, range.FirstIsStar);
        if (ImapTryConsume(ACursor, ':')) {
            readEnd(range.Last, range.LastIsStar);
        } else {
            // A single number becomes a range of one: "1:3,7,*" gives 1 to 3, 7 to 7, and a range
            // with both ends starred. Ends stay in the order written, so "5:2" yields First 5 and
            // Last 2.
            range.Last = range.First;
            range.LastIsStar = range.FirstIsStar;
        }
        ranges.push_back(range);
        // After a comma another range must follow, so "1," raises at the end of the text.
        if (!ImapTryConsume(ACursor, ','))
            return ranges;
    }
}

}
