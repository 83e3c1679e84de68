#pragma once

// Low-level tokens of IMAP responses (RFC 9051 §9 formal syntax), read by pure functions
// from one complete response whose literals are already in it ("{n}" CRLF and the n
// bytes in place). Every reader either consumes its token or raises EImapParseError
// naming the response and the offset.

#include "Infrastructure/Imap/ImapParseError.h"
#include "Infrastructure/Imap/ImapResponses.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

struct TImapCursor {
    std::string_view Text;
    size_t Pos = 0;

    bool AtEnd() const { return Pos >= Text.size(); }
    char Peek() const { return AtEnd() ? '\0' : Text[Pos]; }
    [[noreturn]] void Fail(TImapParseErrorKind AKind) const;
    [[noreturn]] void Fail(TImapParseErrorKind AKind, size_t AOffset) const;
};

// RFC 9051 ATOM-CHAR: any CHAR except atom-specials ("(" ")" "{" SP CTL "%" "*" DQUOTE
// "\" "]") and 8-bit bytes.
bool IsImapAtomChar(char AChar);

void ImapExpect(TImapCursor& ACursor, char AChar);
void ImapExpectSpace(TImapCursor& ACursor);
bool ImapTryConsume(TImapCursor& ACursor, char AChar);
// True and consumed when the next word is AKeyword (ignoring case) followed by a
// non-atom character or the end.
bool ImapTryKeyword(TImapCursor& ACursor, std::string_view AKeyword);

std::string ImapReadAtom(TImapCursor& ACursor);
// A flag or attribute: atom, "\" atom, or "\*".
std::string ImapReadFlag(TImapCursor& ACursor);
uint32_t ImapReadNumber(TImapCursor& ACursor);
uint64_t ImapReadNumber64(TImapCursor& ACursor);
std::string ImapReadQuoted(TImapCursor& ACursor);
// "{n}" or "{n+}" CRLF and n bytes; "~{n}" (literal8, RFC 3516) as well.
std::string ImapReadLiteral(TImapCursor& ACursor);
std::string ImapReadString(TImapCursor& ACursor);
// astring: atom (with "]" allowed), quoted or literal.
std::string ImapReadAString(TImapCursor& ACursor);
// nstring: NIL or string; AIsNil tells which.
std::string ImapReadNString(TImapCursor& ACursor, bool& AIsNil);
// "(" flag *(SP flag) ")" ; an empty list is "()".
std::vector<std::string> ImapReadFlagList(TImapCursor& ACursor);
// Skips one value of any kind: nstring, number, atom, or a parenthesised list of values
// (nested at most 64 deep), as FETCH items the program does not read.
void ImapSkipValue(TImapCursor& ACursor, int ADepth = 0);
// The rest of the response.
std::string ImapReadRest(TImapCursor& ACursor);
// sequence-set (RFC 9051 §9): ranges separated by ",", "*" allowed at either end.
std::vector<TImapSequenceRange> ImapReadSequenceSet(TImapCursor& ACursor);

}
