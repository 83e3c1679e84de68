/*
 * Replaces HTML character references with their UTF-8 text. DecodeHtmlReferences jumps from one
 * "&" to the next and hands it to DecodeNumeric when "#" follows, otherwise to
 * DecodeHtmlNamedReference. Both append the decoded text and return the bytes used, where 0 means
 * that the "&" is ordinary text. Decoded output is not scanned again, so "&amp;lt;" gives "&lt;".
 */
#include "Core/HtmlReferences.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <cstring>

namespace Velmora::Core {

namespace {

constexpr size_t LongestReferenceName = 32; // "CounterClockwiseContourIntegral;" is 32

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A binary search, so HtmlNamedReferences must be sorted by the byte values of its names, upper
// case before lower case; an entry out of order could be missed. The match is exact, and a ";"
// counts as part of the name.
const THtmlNamedReference* FindExact(std::string_view name)
{
    const THtmlNamedReference* begin = HtmlNamedReferences;
    const THtmlNamedReference* end = HtmlNamedReferences + HtmlNamedReferenceCount;
    const auto found = std::lower_bound(begin, end, name,
        [](const THtmlNamedReference& entry, std::string_view key) { return std::string_view(entry.Name) < key; });
    if (found != end && std::string_view(found->Name) == name)
        return found;
    return nullptr;
}

// HTML §13.2.5.80: code points 0x80-0x9F that windows-1252 maps elsewhere.
char32_t Windows1252Replacement(char32_t cp)
{
    // Indexed by cp - 0x80, so callers must pass only 0x80 to 0x9F. Codes without a windows-1252
    // character, such as 0x81, map to themselves.
    static const char32_t table[32] = {
        0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,
        0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
        0x0153, 0x9D, 0x017E, 0x0178,
    };
    return table[cp - 0x80];
}

// Tries a numeric reference at text[at] == '&', text[at + 1] == '#'. Returns the bytes
// consumed, 0 when this is not a reference.
size_t DecodeNumeric(std::string_view text, size_t at, std::string& out)
{
    size_t i = at + 2;
    bool hex = false;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    }
    const size_t digitsStart = i;
    uint64_t value = 0;
    while (i < text.size()) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Holding the value just above the limit keeps the 64-bit product from overflowing and the
        // later cast to 32 bits from wrapping round to a valid character.
        if (value > 0x10FFFF)
            value = 0x110000; // stays "too large" however many digits follow
        ++i;
    }
    if (i == digitsStart)
        return 0; // "&#" or "&#x" without digits is not a reference
    // The semicolon is optional: "&#65;" takes 5 bytes, while "&#65 " takes 4 and leaves the
    // space.
    if (i < text.size() && text[i] == ';')
        ++i;
    char32_t cp = static_cast<char32_t>(value);
    // The range test comes before the table lookup: "&#128;" is 0x80 and becomes U+20AC, while
    // "&#0;" becomes the replacement character.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = ReplacementCharacter;
    else if (cp >= 0x80 && cp <= 0x9F)
        cp = Windows1252Replacement(cp);
    AppendUtf8(out, cp);
    return i - at;
}

}

// HTML §13.2.5.73.
size_t DecodeHtmlNamedReference(std::string_view text, size_t at, THtmlReferenceContext context, std::string& out)
{
    size_t end = at + 1;
    // The limit on the run also bounds the number of lookups below, however long the word after
    // the "&" is.
    while (end < text.size() && end - at - 1 < LongestReferenceName && IsAsciiAlnum(text[end]))
        ++end;
    const size_t alnumLength = end - at - 1;
    if (alnumLength == 0)
        return 0;
    // With the semicolon first: every name that has one is in the table with it.
    if (end < text.size() && text[end] == ';') {
        // The key includes the ";" and the returned count also the "&": for "&lt;" alnumLength is
        // 2, the key is "lt;" and 4 bytes are used.
        if (const auto* entry = FindExact(text.substr(at + 1, alnumLength + 1))) {
            out += entry->Value;
            return alnumLength + 2;
        }
    }
    // Legacy names match without a semicolon, the longest prefix winning ("&notit;" is
    // "¬" followed by "it;").
    for (size_t length = std::min(alnumLength, LongestReferenceName); length >= 2; --length) {
        const auto* entry = FindExact(text.substr(at + 1, length));
        if (entry == nullptr)
            continue;
        const size_t next = at + 1 + length;
        // The longest match decides alone: when the next character rules it out in an attribute,
        // no shorter name is tried.
        if (context == hrcAttribute && next < text.size() && (text[next] == '=' || IsAsciiAlnum(text[next])))
            return 0;
        out += entry->Value;
        return length + 1;
    }
    return 0;
}

std::string DecodeHtmlReferences(std::string_view AText, THtmlReferenceContext AContext)
{
    if (AText.empty())
        return {}; // an empty view may carry no data pointer, which memchr must not get
    const char* first = static_cast<const char*>(std::memchr(AText.data(), '&', AText.size()));
    if (first == nullptr)
        return std::string(AText);
    std::string out;
    out.reserve(AText.size());
    // Input before copied is already in out. In "a&lt;b" the reference starts at 1 and takes 4
    // bytes, so "a" and "<" are appended, copied becomes 5, and "b" is added after the loop.
    size_t copied = 0;
    size_t at = static_cast<size_t>(first - AText.data());
    while (at < AText.size()) {
        size_t consumed = 0;
        std::string decoded;
        if (at + 1 < AText.size() && AText[at + 1] == '#')
            consumed = DecodeNumeric(AText, at, decoded);
        else
            consumed = DecodeHtmlNamedReference(AText, at, AContext, decoded);
        if (consumed > 0) {
            out.append(AText.substr(copied, at - copied));
            out += decoded;
            at += consumed;
            copied = at;
        } else {
            // Only the "&" is passed over, so the second one in "&&lt;" is still found. Its text
            // stays pending, because copied does not move.
            ++at;
        }
        const size_t next = AText.find('&', at);
        if (next == std::string_view::npos)
            break;
        at = next;
    }
    out.append(AText.substr(copied));
    return out;
}

}
