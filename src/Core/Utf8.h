#pragma once

// UTF-8 text helpers. Text is UTF-8 in std::string throughout the program; where
// characters are counted or cut, these count Unicode code points and never split a
// sequence. Malformed input never throws: each bad byte reads as U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Core {

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// Decodes the code point at `offset` and advances `offset` past it. A malformed or
// truncated sequence, an overlong form, a surrogate or a value above U+10FFFF reads as
// U+FFFD and advances by one byte. Returns false at the end of the text.
bool NextCodePoint(std::string_view text, size_t& offset, char32_t& codePoint);

// Appends the UTF-8 form of a code point; surrogates and values above U+10FFFF are
// written as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);
std::string CodePointToUtf8(char32_t codePoint);

// Number of code points (each malformed byte counts as one).
size_t CodePointCount(std::string_view text);

// Byte offset of the code point with index `count`, or text.size() when the text is shorter.
size_t ByteOffsetOfCodePoint(std::string_view text, size_t count);

// The first `count` code points; never splits a sequence.
std::string_view LeftCodePoints(std::string_view text, size_t count);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Replaces every malformed byte by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// UTF-16, for the interfaces that speak it (the language library, stored-text units).
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ASCII-only case folding: letters A-Z and a-z; every other byte, including all of a
// multi-byte sequence, is kept as it is.
constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char AsciiToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
constexpr bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);
bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool AsciiEndsWithIgnoreCase(std::string_view text, std::string_view suffix);
// Position of `needle` in `haystack`, ASCII letters compared without case; npos if absent.
size_t AsciiFindIgnoreCase(std::string_view haystack, std::string_view needle, size_t from = 0);
int AsciiCompareIgnoreCase(std::string_view a, std::string_view b);

// Trimming as the program defines it: every character up to and including the blank
// (U+0000 to U+0020: control characters and space) is removed from the ends. Non-ASCII
// white space such as U+00A0 stays.
constexpr bool IsTrimmable(char c) { return static_cast<unsigned char>(c) <= 0x20; }
std::string_view Trim(std::string_view text);
// A 32-bit integer as settings files and stored properties write it: blanks around it, a
// decimal number with an optional sign, or "0x" (any case) and hexadecimal digits that
// give the 32-bit pattern ("0xFFFFFFFF" is -1). False for anything else or a value beyond
// 32 bits.
bool TryParseInt32(std::string_view AText, int32_t& AValue);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string TrimCopy(std::string_view text);

}
