#include "Infrastructure/Store/SqliteHelpers.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <cstring>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

constexpr char32_t LowLineCodePoint = 0x5F;

void AppendPlaceholder(std::string& out, char32_t codePoint)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    out.append(StoredTextMarker);
    for (int shift = 20; shift >= 0; shift -= 4)
        out.push_back(Hex[(codePoint >> shift) & 0xF]);
    out.append("__");
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One step of UTF-8 decoding that, unlike Core::NextCodePoint, also reads a surrogate
// written as three bytes (the form a lone UTF-16 surrogate takes in WTF-8), so it can
// be kept as its own placeholder. Returns the code point and advances `offset`; a
// malformed byte reads as U+FFFD and advances by one.
char32_t ReadCodePoint(std::string_view text, size_t& offset)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    const size_t remaining = text.size() - offset;
    if (lead >= 0xC2 && lead <= 0xDF && remaining >= 2 && IsContinuation(byte(offset + 1))) {
        const char32_t cp = (char32_t(lead & 0x1F) << 6) | (byte(offset + 1) & 0x3F);
        offset += 2;
        return cp;
    }
    if (lead >= 0xE0 && lead <= 0xEF && remaining >= 3 && IsContinuation(byte(offset + 1)) && IsContinuation(byte(offset + 2))) {
        const char32_t cp = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(offset + 1) & 0x3F) << 6) | (byte(offset + 2) & 0x3F);
        if (cp >= 0x800) {
            offset += 3;
            return cp;
        }
    }
    if (lead >= 0xF0 && lead <= 0xF4 && remaining >= 4 && IsContinuation(byte(offset + 1)) && IsContinuation(byte(offset + 2))
        && IsContinuation(byte(offset + 3))) {
        const char32_t cp = (char32_t(lead & 0x07) << 18) | (char32_t(byte(offset + 1) & 0x3F) << 12)
            | (char32_t(byte(offset + 2) & 0x3F) << 6) | (byte(offset + 3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            offset += 4;
            return cp;
        }
    }
    offset += 1;
    return Core::ReplacementCharacter;
}

bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }


// The value of a placeholder's digits, or -1 when they are not hexadecimal. Values
// beyond the code-point range saturate (they are refused either way).
int64_t ParseHexDigits(std::string_view digits)
{
    if (digits.empty())
        return -1;
    int64_t value = 0;
    for (char c : digits) {
        const int v = Core::HexDigitValue(c);
        if (v < 0)
            return -1;
        value = value > 0x10FFFF ? value : value * 16 + v;
    }
    return value;
}

// The code point at `offset` (not ASCII), with a high and a low surrogate written as two
// three-byte sequences joined into one; moves `offset` past it.
char32_t ReadEncodedCodePoint(std::string_view text, size_t& offset)
{
    char32_t cp = ReadCodePoint(text, offset);
    if (IsHighSurrogate(cp) && offset < text.size()) {
        size_t next = offset;
        const char32_t low = ReadCodePoint(text, next);
        if (IsLowSurrogate(low)) {
            cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            offset = next;
        }
    }
    return cp;
}

bool IsDecodableValue(int64_t value)
{
    if (value == LowLineCodePoint)
        return true; // the escape of a literal marker
    return value >= 0x80 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}

std::string EncodeStoredText(std::string_view text)
{
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // A marker can start at an input character only where the input holds the marker
    // itself or all of it but its final "_" (which a following placeholder supplies):
    // "_" is the marker's only border. Without that, no escaping is needed.
    const bool mayFormMarker = text.find(StoredTextMarker.substr(0, StoredTextMarker.size() - 1)) != std::string_view::npos;
    if (ascii && !mayFormMarker)
        return std::string(text);
    if (!mayFormMarker) {
        std::string encoded;
        encoded.reserve(text.size() + text.size() / 2 + 32);
        size_t offset = 0;
        while (offset < text.size()) {
            // Runs of ASCII are copied whole.
            size_t run = offset;
            while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80)
                ++run;
            encoded.append(text.substr(offset, run - offset));
            offset = run;
            if (offset >= text.size())
                break;
            AppendPlaceholder(encoded, ReadEncodedCodePoint(text, offset));
        }
        return encoded;
    }

    // First the plain form, remembering which output bytes are characters of the input
    // rather than parts of a placeholder.
    std::string plain;
    plain.reserve(text.size() + 32);
    std::vector<bool> literal;
    literal.reserve(text.size() + 32);
    size_t offset = 0;
    while (offset < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[offset]);
        if (c < 0x80) {
            plain.push_back(static_cast<char>(c));
            literal.push_back(true);
            ++offset;
            continue;
        }
        AppendPlaceholder(plain, ReadEncodedCodePoint(text, offset));
        literal.resize(plain.size(), false);
    }

    // A marker that starts at an input character (it may run on into a following
    // placeholder) would be read as a placeholder by the decoder: write its first "_"
    // as the placeholder of U+005F. Escaping never changes what a window starting
    // earlier sees, since a placeholder begins with the marker text itself.
    if (plain.find(StoredTextMarker) == std::string::npos)
        return plain;
    std::string result;
    result.reserve(plain.size() + 24);
    for (size_t i = 0; i < plain.size(); ++i) {
        if (literal[i] && plain[i] == '_' && plain.compare(i, StoredTextMarker.size(), StoredTextMarker) == 0)
            AppendPlaceholder(result, LowLineCodePoint);
        else
            result.push_back(plain[i]);
    }
    return result;
}

std::string DecodeStoredText(std::string_view storedText)
{
    size_t marker = storedText.find(StoredTextMarker);
    if (marker == std::string_view::npos)
        return std::string(storedText);

    std::string result;
    result.reserve(storedText.size());
    size_t p = 0;
    while (true) {
        marker = storedText.find(StoredTextMarker, p);
        if (marker == std::string_view::npos) {
            result.append(storedText.substr(p));
            break;
        }
        result.append(storedText.substr(p, marker - p));
        const size_t digitsStart = marker + StoredTextMarker.size();
        const size_t close = storedText.find("__", digitsStart);
        if (close == std::string_view::npos) {
            result.append(storedText.substr(marker));
            break;
        }
        const int64_t value = ParseHexDigits(storedText.substr(digitsStart, close - digitsStart));
        if (IsDecodableValue(value))
            Core::AppendUtf8(result, static_cast<char32_t>(value));
        else
            result.append(storedText.substr(marker, close + 2 - marker));
        p = close + 2;
    }
    return result;
}

bool IsPlainStoredTextAsGiven(std::string_view text)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t before = i;
        const char32_t cp = ReadCodePoint(text, i);
        if ((cp == Core::ReplacementCharacter && i - before == 1) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

std::string EncodeStoredText(std::string_view text, TStoredTextForm form)
{
    if (form == stfPlaceholders)
        return EncodeStoredText(text);
    if (IsPlainStoredTextAsGiven(text))
        return std::string(text);
    std::string plain;
    plain.reserve(text.size() + 8);
    size_t offset = 0;
    while (offset < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[offset]);
        if (c < 0x80) {
            plain.push_back(static_cast<char>(c));
            ++offset;
            continue;
        }
        Core::AppendUtf8(plain, ReadEncodedCodePoint(text, offset));
    }
    return plain;
}

std::string DecodeStoredText(std::string_view storedText, TStoredTextForm form)
{
    return form == stfPlaceholders ? DecodeStoredText(storedText) : std::string(storedText);
}

std::string DateToStoredText(Core::TDateTime value)
{
    return value.ToIso8601();
}

namespace {

class TIsoReader {
public:
    explicit TIsoReader(std::string_view text)
        : FText(text)
    {
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
    bool Accept(char c)
    {
        if (Peek() != c)
            return false;
        ++FPos;
        return true;
    }
    // Exactly `count` decimal digits.
    bool Digits(int count, int& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = Peek();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
            ++FPos;
        }
        return true;
    }
    // One or more digits of a fraction, as milliseconds (further digits truncated).
    bool Fraction(int& milliseconds)
    {
        milliseconds = 0;
        int count = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            if (count < 3)
                milliseconds = milliseconds * 10 + (Peek() - '0');
            ++count;
            ++FPos;
        }
        for (int i = count; i < 3; ++i)
            milliseconds *= 10;
        return count > 0;
    }

private:
    std::string_view FText;
    size_t FPos = 0;
};

}

Core::TDateTime StoredTextToDate(std::string_view text)
{
    text = Core::Trim(text);
    if (text.empty())
        return {};
    TIsoReader reader(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!reader.Digits(4, year) || !reader.Accept('-') || !reader.Digits(2, month) || !reader.Accept('-') || !reader.Digits(2, day))
        return {};
    int64_t offsetMinutes = 0;
    if (!reader.AtEnd()) {
        if (!reader.Accept('T') && !reader.Accept('t') && !reader.Accept(' '))
            return {};
        if (!reader.Digits(2, hour) || !reader.Accept(':') || !reader.Digits(2, minute))
            return {};
        if (reader.Accept(':')) {
            if (!reader.Digits(2, second))
                return {};
            if ((reader.Accept('.') || reader.Accept(',')) && !reader.Fraction(millisecond))
                return {};
        }
        if (reader.Accept('Z') || reader.Accept('z')) {
        } else if (reader.Peek() == '+' || reader.Peek() == '-') {
            const bool negative = reader.Peek() == '-';
            reader.Accept(reader.Peek());
            int zoneHours = 0, zoneMinutes = 0;
            if (!reader.Digits(2, zoneHours))
                return {};
            if (!reader.AtEnd()) {
                reader.Accept(':');
                if (!reader.Digits(2, zoneMinutes))
                    return {};
            }
            if (zoneHours > 23 || zoneMinutes > 59)
                return {};
            offsetMinutes = (negative ? -1 : 1) * (zoneHours * 60 + zoneMinutes);
        }
        if (!reader.AtEnd())
            return {};
    }
    if (month < 1 || month > 12 || day < 1 || day > Core::DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return {};
    try {
        // The local time minus its offset from UTC is the UTC moment.
        return Core::TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
    } catch (const Core::Exception&) {
        return {};
    }
}

}
