/*
 * Turns raw response bytes into UTF-8 text that an XML parser accepts, and later undoes the one
 * change that the parser must not see. DecodeXmlBytes chooses a decoder by the first bytes or the
 * declared encoding; PrepareXmlForParser then scans that text and swaps characters above U+FFFF
 * for ASCII placeholders. RestoreAstralPlaceholders belongs after parsing, on the values read from
 * the document. The functions share no state, only two conventions: the three-byte form of a
 * surrogate and the spelling of the placeholder.
 */
#include "Infrastructure/Xml/XmlUnicode.h"

#include "Core/Utf8.h"

#include <cstdint>
#include <cstdio>

namespace Velmora::Infrastructure {

namespace {

// Appends a code point as UTF-8; surrogate values get their three-byte form so that a
// stray surrogate survives until PrepareXmlForParser replaces it.
void AppendCodeUnit(std::string& AOut, char32_t ACode)
{
    // For 0xD83D this writes ED A0 BD, the same bytes that DecodeAt reads back as 0xD83D.
    if (ACode >= 0xD800 && ACode <= 0xDFFF) {
        AOut += static_cast<char>(0xE0 | (ACode >> 12));
        AOut += static_cast<char>(0x80 | ((ACode >> 6) & 0x3F));
        AOut += static_cast<char>(0x80 | (ACode & 0x3F));
        return;
    }
    Core::AppendUtf8(AOut, ACode);
}

std::string DecodeUtf16(std::string_view ABytes, bool ABigEndian)
{
    std::string out;
    out.reserve(ABytes.size());
    size_t count = ABytes.size() / 2;
    auto unitAt = [&](size_t AIndex) -> char32_t {
        // Byte order only decides which byte of the pair is the high one: unit 1 of little-endian
        // input takes its high byte from offset 3 and its low byte from offset 2.
        auto hi = static_cast<unsigned char>(ABytes[AIndex * 2 + (ABigEndian ? 0 : 1)]);
        auto lo = static_cast<unsigned char>(ABytes[AIndex * 2 + (ABigEndian ? 1 : 0)]);
        return static_cast<char32_t>((hi << 8) | lo);
    };
    for (size_t i = 0; i < count; ++i) {
        char32_t unit = unitAt(i);
        // A high surrogate is joined only with a low one directly after it. When the next unit is
        // something else, only the high one is written here, and the next turn of the loop
        // examines that unit afresh.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            char32_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                AppendCodeUnit(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendCodeUnit(out, unit);
    }
    // An odd trailing byte is no complete code unit; the platform decoder drops it as well.
    return out;
}

// Works on decoded text, where U+FEFF is EF BB BF whichever byte order the UTF-16 input had, so
// one test serves both.
std::string DropLeadingBom(std::string AText)
{
    if (AText.starts_with("\xEF\xBB\xBF"))
        AText.erase(0, 3);
    return AText;
}

// Returns the lower-case name that follows "encoding=", or an empty string when there is none.
// Bytes above 0x7F are read as '?', which no name can contain, so they end it.
std::string DeclaredEncoding(std::string_view ABytes)
{
    std::string head;
    for (size_t i = 0; i < ABytes.size() && i < 512; ++i) {
        auto c = static_cast<unsigned char>(ABytes[i]);
        head += c > 0x7F ? '?' : Core::AsciiToLower(static_cast<char>(c));
    }
    size_t at = head.find("encoding=");
    if (at == std::string::npos)
        return {};
    size_t i = at + 9;
    // Skips the opening quote of either kind; the closing quote then stops the loop below, as it
    // is no name character.
    while (i < head.size() && (head[i] == '\t' || head[i] == ' ' || head[i] == '"' || head[i] == '\''))
        ++i;
    std::string name;
    while (i < head.size() && (head[i] == '-' || head[i] == '_' || (head[i] >= '0' && head[i] <= '9') || (head[i] >= 'a' && head[i] <= 'z')))
        name += head[i++];
    return name;
}

// Windows-1252 for 0x80..0x9F; the five undefined bytes map to themselves.
constexpr char16_t Windows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161,
    0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// ISO-8859-1 bytes equal their code points, so the two encodings differ only in 0x80..0x9F: byte
// 0x80 becomes U+20AC with AWindows1252 set and U+0080 without it.
std::string DecodeSingleByte(std::string_view ABytes, bool AWindows1252)
{
    std::string out;
    out.reserve(ABytes.size());
    for (char c : ABytes) {
        auto b = static_cast<unsigned char>(c);
        char32_t code = b;
        if (AWindows1252 && b >= 0x80 && b <= 0x9F)
            code = Windows1252High[b - 0x80];
        Core::AppendUtf8(out, code);
    }
    return DropLeadingBom(std::move(out));
}

// Decodes the code point at AOffset, surrogates in their three-byte form included.
// Malformed bytes read as U+FFFD of length 1.
char32_t DecodeAt(std::string_view AText, size_t AOffset, size_t& ALength)
{
    auto b0 = static_cast<unsigned char>(AText[AOffset]);
    // Surrogates are recognised before the general decoder is asked, because their three-byte form
    // is not valid UTF-8. ED A0 BD gives 0xD000 | (0x20 << 6) | 0x3D = 0xD83D.
    if (b0 == 0xED && AOffset + 2 < AText.size()) {
        auto b1 = static_cast<unsigned char>(AText[AOffset + 1]);
        auto b2 = static_cast<unsigned char>(AText[AOffset + 2]);
        if (b1 >= 0xA0 && b1 <= 0xBF && (b2 & 0xC0) == 0x80) {
            ALength = 3;
            return static_cast<char32_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        }
    }
    size_t next = AOffset;
    char32_t code = 0;
    Core::NextCodePoint(AText, next, code);
    ALength = next - AOffset;
    return code;
}

// Six digits hold every code point up to 10FFFF and leave room for the terminating zero in the
// buffer. U+1F600 becomes "__VELMORA_UTF32_01F600__", which RestoreAstralPlaceholders recognises
// by prefix, digits and closing underscores.
void AppendPlaceholder(std::string& AOut, char32_t ACode)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06X", static_cast<unsigned>(ACode));
    AOut += AstralPlaceholderPrefix;
    AOut += digits;
    AOut += "__";
}



// Reads "&#123;" or "&#x1F600;" at AOffset; AEnd is the position after ";".
bool ReadNumericReference(std::string_view AText, size_t AOffset, int64_t& AValue, size_t& AEnd)
{
    if (AOffset + 2 >= AText.size() || AText[AOffset] != '&' || AText[AOffset + 1] != '#')
        return false;
    size_t i = AOffset + 2;
    bool hex = false;
    if (AText[i] == 'x' || AText[i] == 'X') {
        hex = true;
        ++i;
    }
    int64_t value = 0;
    size_t digits = 0;
    while (i < AText.size() && (hex ? Core::IsHexDigit(AText[i]) : (AText[i] >= '0' && AText[i] <= '9'))) {
        value = value * (hex ? 16 : 10) + Core::HexDigitValue(AText[i]);
        // Checked after every digit, so the next multiplication by 16 cannot overflow the 64-bit
        // value however long the digit run is. AValue and AEnd are written only on success.
        if (value > INT32_MAX)
            return false;
        ++digits;
        ++i;
    }
    if (digits == 0 || i >= AText.size() || AText[i] != ';')
        return false;
    AValue = value;
    AEnd = i + 1;
    return true;
}

}

std::string RepairUtf8SurrogatePairs(std::string_view ABytes)
{
    size_t start = ABytes.size() > 2 && ABytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::string buffer;
    buffer.reserve(ABytes.size());
    auto at = [&](size_t i) { return static_cast<unsigned char>(ABytes[i]); };
    for (size_t i = start; i < ABytes.size();) {
        // Matches a high surrogate (ED A0..AF xx) directly followed by a low one (ED B0..BF xx).
        // ED A0 BD ED B8 80 holds D83D and DE00 and is written as the four bytes of U+1F600.
        if (i + 5 < ABytes.size() && at(i) == 0xED && at(i + 1) >= 0xA0 && at(i + 1) <= 0xAF && (at(i + 2) & 0xC0) == 0x80 && at(i + 3) == 0xED
            && at(i + 4) >= 0xB0 && at(i + 4) <= 0xBF && (at(i + 5) & 0xC0) == 0x80) {
            char32_t high = 0xD000 | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
            char32_t low = 0xD000 | ((at(i + 4) & 0x3F) << 6) | (at(i + 5) & 0x3F);
            Core::AppendUtf8(buffer, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
            i += 6;
            continue;
        }
        buffer += ABytes[i++];
    }
    // Must come after the joining: the halves of a pair are invalid UTF-8 by themselves and would
    // be lost as U+FFFD.
    return Core::SanitizeUtf8(buffer);
}

std::string DecodeXmlBytes(std::string_view ABytes)
{
    auto starts = [&](std::string_view APrefix) { return ABytes.size() >= APrefix.size() && ABytes.starts_with(APrefix); };
    auto utf16 = [&](bool ABigEndian) { return DropLeadingBom(DecodeUtf16(ABytes, ABigEndian)); };
    using namespace std::string_view_literals;
    if (ABytes.empty())
        return {};
    if (starts("\xFF\xFE"sv))
        return utf16(false);
    if (starts("\xFE\xFF"sv))
        return utf16(true);
    // The sv suffix keeps the zero bytes in the literal. Converted from a plain C string, this
    // prefix would shrink to "<" and the next one to nothing, so that every input would count as
    // UTF-16.
    if (starts("\x3C\x00\x3F\x00"sv))
        return utf16(false);
    if (starts("\x00\x3C\x00\x3F"sv))
        return utf16(true);
    // Reached only after the UTF-16 tests, since zero bytes between the letters would hide
    // "encoding=" from the search. Names not listed below, and a missing one, lead to UTF-8.
    std::string name = DeclaredEncoding(ABytes);
    if (name == "windows-1252" || name == "cp1252")
        return DecodeSingleByte(ABytes, true);
    if (name == "iso-8859-1" || name == "latin1" || name == "latin-1")
        return DecodeSingleByte(ABytes, false);
    return RepairUtf8SurrogatePairs(ABytes);
}

std::string PrepareXmlForParser(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    size_t i = 0;
    while (i < AText.size()) {
        if (AText[i] == '&' && i + 1 < AText.size() && AText[i + 1] == '#') {
            int64_t value = 0;
            size_t end = 0;
            if (ReadNumericReference(AText, i, value, end)) {
                int64_t low = 0;
                size_t lowEnd = 0;
                // A pair written as two references, such as "&#55357;&#56832;" (D83D and DE00), is
                // one character, U+1F600. It has to be tried before the single-surrogate case
                // below, which would replace both halves separately.
                if (value >= 0xD800 && value <= 0xDBFF && ReadNumericReference(AText, end, low, lowEnd) && low >= 0xDC00 && low <= 0xDFFF) {
                    AppendPlaceholder(out, static_cast<char32_t>(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00)));
                    i = lowEnd;
                    continue;
                }
                if (value >= 0x10000 && value <= 0x10FFFF) {
                    AppendPlaceholder(out, static_cast<char32_t>(value));
                    i = end;
                    continue;
                }
                if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
                    out += "&#xFFFD;";
                    i = end;
                    continue;
                }
            }
        }
        size_t length = 0;
        char32_t code = DecodeAt(AText, i, length);
        // The same joining for surrogates present as three-byte sequences; both lengths are
        // skipped together so that the low half is not met again as a stray one.
        if (code >= 0xD800 && code <= 0xDBFF && i + length < AText.size()) {
            size_t lowLength = 0;
            char32_t low = DecodeAt(AText, i + length, lowLength);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendPlaceholder(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                i += length + lowLength;
                continue;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            out += "&#xFFFD;";
        else if (code >= 0x10000)
            AppendPlaceholder(out, code);
        else if (code == 0xFFFE || code == 0xFFFF)
            out += ' ';
        else if (code < 0x20 && code != '\t' && code != '\n' && code != '\r')
            out += ' ';
        else
            out.append(AText.substr(i, length));
        // Moves on by the length of the source sequence, not by what was written, since a
        // replacement can be shorter or longer than its source.
        i += length;
    }
    return out;
}

std::string RestoreAstralPlaceholders(std::string_view AText)
{
    if (AText.find(AstralPlaceholderPrefix) == std::string_view::npos)
        return std::string(AText);
    std::string out;
    out.reserve(AText.size());
    size_t position = 0;
    for (;;) {
        const size_t start = AText.find(AstralPlaceholderPrefix, position);
        if (start == std::string_view::npos) {
            out.append(AText.substr(position));
            break;
        }
        out.append(AText.substr(position, start - position));
        // One to eight hexadecimal digits, then "__".
        const size_t digitsStart = start + AstralPlaceholderPrefix.size();
        size_t end = digitsStart;
        uint32_t value = 0;
        // Eight hexadecimal digits fill 32 bits exactly, so the limit also keeps the value from
        // overflowing.
        while (end < AText.size() && end - digitsStart < 8 && Core::IsHexDigit(AText[end]))
            value = value * 16 + static_cast<uint32_t>(Core::HexDigitValue(AText[end++]));
        // The range test leaves text such as "__VELMORA_UTF32_41__" as it stands, because 0x41
        // lies below U+10000.
        if (end > digitsStart && AText.substr(end, 2) == "__" && value >= 0x10000 && value <= 0x10FFFF) {
            Core::AppendUtf8(out, value);
            position = end + 2;
            continue;
        }
        // No placeholder here; one may still begin inside this text, as in text that
        // ends in "__VELMORA_UTF32" followed by a placeholder.
        out += AText[start];
        // Advancing past the whole prefix would lose a placeholder whose first underscore is the
        // last one of this prefix.
        position = start + 1;
    }
    return out;
}

}
