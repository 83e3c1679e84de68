#include "Domain/TextRepair.h"

#include "Core/ByteWords.h"
#include "Core/Exceptions.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/TextPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Velmora::Domain {

namespace {

// ---- Regular expressions (PCRE2)

// UTF mode that tolerates malformed input (it simply never matches there).
constexpr uint32_t TextOptions = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;

const TTextPattern& QuestionMarkBeforeHtml()
{
    static const TTextPattern pattern(
        "question mark before a document", R"(\?(?=\s*(?:<!doctype\b|<html\b)))", TextOptions | PCRE2_CASELESS | PCRE2_DOTALL);
    return pattern;
}

const TTextPattern& AvailablePhraseDash()
{
    static const TTextPattern pattern("dash of a phrase",
        "(verf\u00fcgbar)\\s+\\?\\s+(die\\s+(?:einzige\\s+)?M\u00f6glichkeit)", TextOptions | PCRE2_CASELESS);
    return pattern;
}

// The MIME rewrites work on bytes: raw MIME of a wrongly labelled message is often no
// valid UTF-8, and the patterns are ASCII.
const TTextPattern& CharsetParameter()
{
    static const TTextPattern pattern("charset parameter", R"((charset\s*=\s*["']?)[a-z0-9._:+-]+(["']?))", PCRE2_CASELESS);
    return pattern;
}

// ---- Byte-level helpers


// The length of the UTF-8 sequence a lead byte starts, or 0.
int Utf8SequenceLength(int lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The code point of a complete, valid sequence (no overlong forms, no surrogates,
// nothing above U+10FFFF), or nothing.
std::optional<char32_t> DecodeUtf8Sequence(const uint8_t* bytes, int length)
{
    if (length < 2 || Utf8SequenceLength(bytes[0]) != length)
        return std::nullopt;
    for (int i = 1; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return std::nullopt;
    if (bytes[0] == 0xE0 && bytes[1] < 0xA0)
        return std::nullopt;
    if (bytes[0] == 0xED && bytes[1] > 0x9F)
        return std::nullopt;
    if (bytes[0] == 0xF0 && bytes[1] < 0x90)
        return std::nullopt;
    if (bytes[0] == 0xF4 && bytes[1] > 0x8F)
        return std::nullopt;
    char32_t value = 0;
    if (length == 2)
        value = bytes[0] & 0x1F;
    else if (length == 3)
        value = bytes[0] & 0x0F;
    else
        value = bytes[0] & 0x07;
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (bytes[i] & 0x3F);
    return value;
}

// The Windows-1252 byte of a character, or -1 when it has none.
int Windows1252Byte(char32_t c)
{
    if (c <= 0x7F || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return -1;
    }
}

std::u32string ToCodePoints(std::string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    size_t offset = 0;
    char32_t c = 0;
    while (Core::NextCodePoint(text, offset, c))
        result.push_back(c);
    return result;
}

std::string FromCodePoints(std::u32string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : text)
        Core::AppendUtf8(result, c);
    return result;
}

// ---- Steps of the repair

// Step 1: "=C3=BC" runs that form one valid UTF-8 sequence become the character; single
// escapes of bytes below C2 ("=3D", "=20") stay.
std::string DecodeQuotedPrintableRuns(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '=' && i + 2 < text.size()) {
            const int high = Core::HexDigitValue(text[i + 1]);
            const int low = Core::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                const int lead = high * 16 + low;
                const int length = Utf8SequenceLength(lead);
                if (length > 0 && i + 3 * static_cast<size_t>(length) <= text.size()) {
                    std::array<uint8_t, 4> bytes {};
                    bytes[0] = static_cast<uint8_t>(lead);
                    bool complete = true;
                    for (int k = 1; k < length && complete; ++k) {
                        const size_t at = i + 3 * static_cast<size_t>(k);
                        const int h = text[at] == '=' ? Core::HexDigitValue(text[at + 1]) : -1;
                        const int l = text[at] == '=' ? Core::HexDigitValue(text[at + 2]) : -1;
                        if (h < 0 || l < 0)
                            complete = false;
                        else
                            bytes[k] = static_cast<uint8_t>(h * 16 + l);
                    }
                    if (complete) {
                        if (auto decoded = DecodeUtf8Sequence(bytes.data(), length)) {
                            Core::AppendUtf8(result, *decoded);
                            i += 3 * static_cast<size_t>(length);
                            continue;
                        }
                    }
                }
            }
        }
        result.push_back(text[i]);
        ++i;
    }
    return result;
}

// Step 2, one pass: characters whose Windows-1252 bytes form one valid UTF-8 sequence
// become the character those bytes encode.
std::u32string DecodeUtf8ReadAsWindows1252(const std::u32string& text)
{
    std::u32string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const int lead = Windows1252Byte(text[i]);
        const int length = lead >= 0 ? Utf8SequenceLength(lead) : 0;
        if (length > 0 && text.size() - i >= static_cast<size_t>(length)) {
            std::array<uint8_t, 4> bytes {};
            bytes[0] = static_cast<uint8_t>(lead);
            bool mapped = true;
            for (int k = 1; k < length && mapped; ++k) {
                const int b = Windows1252Byte(text[i + static_cast<size_t>(k)]);
                if (b < 0)
                    mapped = false;
                else
                    bytes[k] = static_cast<uint8_t>(b);
            }
            if (mapped) {
                const auto decoded = DecodeUtf8Sequence(bytes.data(), length);
                if (decoded && *decoded != Core::ReplacementCharacter) {
                    result.push_back(*decoded);
                    i += static_cast<size_t>(length);
                    continue;
                }
            }
        }
        result.push_back(text[i]);
        ++i;
    }
    return result;
}

struct TWordRepair {
    std::string_view Search;
    std::string_view Replacement;
};

// German words whose umlaut or sharp s arrived as "?" (or U+FFFD), in the order in which
// they are applied. The order matters: once an earlier entry has replaced its text, a
// later entry that contains that text no longer matches.
constexpr TWordRepair WordRepairs[] = {
    {"n?chst", "n\u00e4chst"},
    {"N?chst", "N\u00e4chst"},
    {"f?r", "f\u00fcr"},
    {"F?r", "F\u00fcr"},
    {"Ger?t", "Ger\u00e4t"},
    {"ger?t", "ger\u00e4t"},
    {"verf?g", "verf\u00fcg"},
    {"Verf?g", "Verf\u00fcg"},
    {"M?glich", "M\u00f6glich"},
    {"m?glich", "m\u00f6glich"},
    {"k?nn", "k\u00f6nn"},
    {"K?nn", "K\u00f6nn"},
    {"ver?nder", "ver\u00e4nder"},
    {"Ver?nder", "Ver\u00e4nder"},
    {"Flexibilit?t", "Flexibilit\u00e4t"},
    {"flexibilit?t", "flexibilit\u00e4t"},
    {"St?rke", "St\u00e4rke"},
    {"st?rke", "st\u00e4rke"},
    {"l?uft", "l\u00e4uft"},
    {"L?uft", "L\u00e4uft"},
    {"Sp?r", "Sp\u00fcr"},
    {"sp?r", "sp\u00fcr"},
    {"L?wen", "L\u00f6wen"},
    {"l?wen", "l\u00f6wen"},
    {"Hei?hunger", "Hei\u00dfhunger"},
    {"hei?hunger", "hei\u00dfhunger"},
    {"hartn?ck", "hartn\u00e4ck"},
    {"Hartn?ck", "Hartn\u00e4ck"},
    {"Einl?s", "Einl\u00f6s"},
    {"einl?s", "einl\u00f6s"},
    {"t?glich", "t\u00e4glich"},
    {"T?glich", "T\u00e4glich"},
    {"Pr?mie", "Pr\u00e4mie"},
    {"pr?mie", "pr\u00e4mie"},
    {"ausgew?hlt", "ausgew\u00e4hlt"},
    {"Ausgew?hlt", "Ausgew\u00e4hlt"},
    {"nat?r", "nat\u00fcr"},
    {"Nat?r", "Nat\u00fcr"},
    {"Unterst?tz", "Unterst\u00fctz"},
    {"unterst?tz", "unterst\u00fctz"},
    {"Tiefdruckeinfl?ss", "Tiefdruckeinfl\u00fcss"},
    {"tiefdruckeinfl?ss", "tiefdruckeinfl\u00fcss"},
    {"l?ss", "l\u00e4ss"},
    {"L?ss", "L\u00e4ss"},
    {"gef?hr", "gef\u00e4hr"},
    {"Gef?hr", "Gef\u00e4hr"},
    {"Vitalit?t", "Vitalit\u00e4t"},
    {"vitalit?t", "vitalit\u00e4t"},
    {"z?hl", "z\u00e4hl"},
    {"Z?hl", "Z\u00e4hl"},
    {"B?ro", "B\u00fcro"},
    {"b?ro", "b\u00fcro"},
    {"Schl?ssel", "Schl\u00fcssel"},
    {"schl?ssel", "schl\u00fcssel"},
    {"pr?sent", "pr\u00e4sent"},
    {"Pr?sent", "Pr\u00e4sent"},
    {"K?rper", "K\u00f6rper"},
    {"k?rper", "k\u00f6rper"},
    {"zur?ck", "zur\u00fcck"},
    {"Zur?ck", "Zur\u00fcck"},
    {"bew?lk", "bew\u00f6lk"},
    {"Bew?lk", "Bew\u00f6lk"},
    {"d?nn", "d\u00fcnn"},
    {"D?nn", "D\u00fcnn"},
    {"Tiefenw?rme", "Tiefenw\u00e4rme"},
    {"tiefenw?rme", "tiefenw\u00e4rme"},
    {"Entz?nd", "Entz\u00fcnd"},
    {"entz?nd", "entz\u00fcnd"},
    {"ausschlie?lich", "ausschlie\u00dflich"},
    {"Ausschlie?lich", "Ausschlie\u00dflich"},
    {"pl?tz", "pl\u00f6tz"},
    {"Pl?tz", "Pl\u00f6tz"},
    {"Ern?hr", "Ern\u00e4hr"},
    {"ern?hr", "ern\u00e4hr"},
    {"M?nner", "M\u00e4nner"},
    {"m?nner", "m\u00e4nner"},
    {"Sp?tsommer", "Sp\u00e4tsommer"},
    {"sp?tsommer", "sp\u00e4tsommer"},
    {"zieht ?ber", "zieht \u00fcber"},
    {"die ?stlichen", "die \u00f6stlichen"},
    {"Trogausl?ufer", "Trogausl\u00e4ufer"},
    {"trogausl?ufer", "trogausl\u00e4ufer"},
    {"mitteleurop?ischen", "mitteleurop\u00e4ischen"},
    {"Mitteleurop?ischen", "Mitteleurop\u00e4ischen"},
    {"n?hert", "n\u00e4hert"},
    {"N?hert", "N\u00e4hert"},
    {"?berfl?ss", "\u00fcberfl\u00fcss"},
    {"w?hrend", "w\u00e4hrend"},
    {"W?hrend", "W\u00e4hrend"},
    {"S?dost", "S\u00fcdost"},
    {"s?dost", "s\u00fcdost"},
    {"beg?nstig", "beg\u00fcnstig"},
    {"Beg?nstig", "Beg\u00fcnstig"},
    {"k?hl", "k\u00fchl"},
    {"K?hl", "K\u00fchl"},
    {"gro?en", "gro\u00dfen"},
    {"Gro?en", "Gro\u00dfen"},
    {"?nderung", "\u00c4nderung"},
    {"Spektakul?r", "Spektakul\u00e4r"},
    {"spektakul?r", "spektakul\u00e4r"},
    {"sp?ter", "sp\u00e4ter"},
    {"Sp?ter", "Sp\u00e4ter"},
    {"pers?nlich", "pers\u00f6nlich"},
    {"Pers?nlich", "Pers\u00f6nlich"},
    {"Ver?ffentlich", "Ver\u00f6ffentlich"},
    {"ver?ffentlich", "ver\u00f6ffentlich"},
    {"h?her", "h\u00f6her"},
    {"H?her", "H\u00f6her"},
    {"schw?cher", "schw\u00e4cher"},
    {"Schw?cher", "Schw\u00e4cher"},
    {"h?ufig", "h\u00e4ufig"},
    {"H?ufig", "H\u00e4ufig"},
    {"?berall", "\u00dcberall"},
    {"S?den", "S\u00fcden"},
    {"s?den", "s\u00fcden"},
    {"b?ig", "b\u00f6ig"},
    {"B?ig", "B\u00f6ig"},
    {"K?ste", "K\u00fcste"},
    {"k?ste", "k\u00fcste"},
    {"Fr?h", "Fr\u00fch"},
    {"fr?h", "fr\u00fch"},
    {"Sch?n", "Sch\u00f6n"},
    {"sch?n", "sch\u00f6n"},
    {"n?tz", "n\u00fctz"},
    {"N?tz", "N\u00fctz"},
    {"?berwiegend", "\u00fcberwiegend"},
    {"S?dwest", "S\u00fcdwest"},
    {"s?dwest", "s\u00fcdwest"},
    {"H?chst", "H\u00f6chst"},
    {"h?chst", "h\u00f6chst"},
    {"rei?t", "rei\u00dft"},
    {"Rei?t", "Rei\u00dft"},
    {"N?cht", "N\u00e4cht"},
    {"n?cht", "n\u00e4cht"},
    {"gr??er", "gr\u00f6\u00dfer"},
    {"Gr??er", "Gr\u00f6\u00dfer"},
};

void ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement)
{
    Core::CountScanWork(text.size());
    size_t position = text.find(search);
    if (position == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    while (position != std::string::npos) {
        result.append(text, start, position - start);
        result.append(replacement);
        start = position + search.size();
        position = text.find(search, start);
    }
    result.append(text, start, std::string::npos);
    text = std::move(result);
}

const std::string& ReplacementCharacterUtf8()
{
    static const std::string value = Core::CodePointToUtf8(Core::ReplacementCharacter);
    return value;
}

// The search texts of the word repairs with U+FFFD for "?", in list order.
const std::vector<std::string>& ReplacementCharacterSearches()
{
    static const std::vector<std::string> searches = [] {
        std::vector<std::string> result;
        for (const TWordRepair& repair : WordRepairs) {
            std::string search;
            for (char c : repair.Search) {
                if (c == '?')
                    search += ReplacementCharacterUtf8();
                else
                    search.push_back(c);
            }
            result.push_back(std::move(search));
        }
        return result;
    }();
    return searches;
}

void ApplyWordRepairsToPart(std::string& text)
{
    const std::vector<std::string>& replacementSearches = ReplacementCharacterSearches();
    for (size_t i = 0; i < std::size(WordRepairs); ++i) {
        const TWordRepair& repair = WordRepairs[i];
        ReplaceAllInPlace(text, repair.Search, repair.Replacement);
        if (repair.Search.find('?') != std::string_view::npos)
            ReplaceAllInPlace(text, replacementSearches[i], repair.Replacement);
    }
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeCharacter(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\x0B';
}

// Where a URL ends: at white space, a quote or an angle bracket.
size_t UrlEnd(std::string_view text, size_t from)
{
    size_t end = from;
    while (end < text.size() && !IsAsciiSpace(text[end]) && text[end] != '"' && text[end] != '\'' && text[end] != '<'
        && text[end] != '>')
        ++end;
    Core::CountScanWork(end - from);
    return end;
}

// URLs: an RFC 3986 scheme followed by "://", or "mailto:", up to the next white space,
// quote or angle bracket.
void AddUrlRanges(std::string_view text, std::vector<std::pair<size_t, size_t>>& ranges)
{
    for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        size_t start = colon;
        const bool slashes = text.compare(colon + 1, 2, "//") == 0;
        const bool mailto = colon >= 6 && Core::AsciiEqualsIgnoreCase(text.substr(colon - 6, 6), "mailto");
        if (!slashes && !mailto)
            continue;
        while (start > 0 && IsSchemeCharacter(text[start - 1]))
            --start;
        while (start < colon && !IsAsciiLetter(text[start]))
            ++start;
        Core::CountScanWork(colon - start + 1);
        if (start == colon || (mailto && colon - start != 6))
            continue;
        const size_t end = UrlEnd(text, colon + 1);
        ranges.emplace_back(start, end);
        colon = end == 0 ? 0 : end - 1;
    }
}

// Attribute values of HTML tags ("<name attr="value" other=value>").
void AddAttributeValueRanges(std::string_view text, std::vector<std::pair<size_t, size_t>>& ranges)
{
    const size_t n = text.size();
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const size_t tagStart = at;
        ++at;
        if (at >= n || !IsAsciiLetter(text[at]))
            continue;
        while (at < n && !IsAsciiSpace(text[at]) && text[at] != '>' && text[at] != '/')
            ++at;
        while (at < n && text[at] != '>' && text[at] != '<') {
            if (IsAsciiSpace(text[at]) || text[at] == '/') {
                ++at;
                continue;
            }
            while (at < n && !IsAsciiSpace(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/' && text[at] != '<')
                ++at;
            while (at < n && IsAsciiSpace(text[at]))
                ++at;
            if (at >= n || text[at] != '=')
                continue;
            ++at;
            while (at < n && IsAsciiSpace(text[at]))
                ++at;
            if (at < n && (text[at] == '"' || text[at] == '\'')) {
                const char quote = text[at];
                const size_t valueStart = ++at;
                size_t valueEnd = text.find(quote, at);
                if (valueEnd == std::string_view::npos)
                    valueEnd = std::min(n, text.find('>', at));
                ranges.emplace_back(valueStart, valueEnd);
                at = valueEnd < n && text[valueEnd] == quote ? valueEnd + 1 : valueEnd;
            } else {
                const size_t valueStart = at;
                while (at < n && !IsAsciiSpace(text[at]) && text[at] != '>')
                    ++at;
                ranges.emplace_back(valueStart, at);
            }
        }
        Core::CountScanWork(at - tagStart);
    }
}

// The word repairs (steps 4), everywhere but in URLs and attribute values: a "?" there
// starts a query ("r.asp?r=1", "report.pdf?ref=42") and is no lost umlaut.
void ApplyWordRepairs(std::string& text)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    AddUrlRanges(text, ranges);
    AddAttributeValueRanges(text, ranges);
    if (ranges.empty()) {
        ApplyWordRepairsToPart(text);
        return;
    }
    std::sort(ranges.begin(), ranges.end());
    const std::string& fffd = ReplacementCharacterUtf8();
    std::string result;
    result.reserve(text.size());
    auto repairPart = [&](size_t ABegin, size_t AEnd) {
        std::string part = text.substr(ABegin, AEnd - ABegin);
        // Every search text holds "?" or U+FFFD: a part without either stays as it is.
        if (part.find('?') != std::string::npos || part.find(fffd) != std::string::npos)
            ApplyWordRepairsToPart(part);
        result += part;
    };
    size_t done = 0;
    for (const auto& [begin, end] : ranges) {
        if (end <= done)
            continue;
        const size_t from = std::max(begin, done);
        if (from > done)
            repairPart(done, from);
        result.append(text, from, end - from);
        done = end;
    }
    repairPart(done, text.size());
    text = std::move(result);
}

bool IsLetter(char32_t c)
{
    return u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool IsWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

}

namespace {

// Step 1 needs a "=", steps 3 to 6 a "?" or U+FFFD. Step 2 changes a sequence that is
// no valid UTF-8 (the code point pass turns it into U+FFFD) and the pairs that it
// decodes: a character whose Windows-1252 byte starts a UTF-8 sequence (U+00C2-U+00F4,
// all written C3 xx) directly before one whose byte continues it (U+00A0-U+00BF,
// written C2 xx, and the few others of Windows-1252, behind the lead bytes C5, C6, CB
// and E2). A text without "C3 xx" directly before one of those lead bytes holds no such
// pair. Eight ASCII bytes at a time where they hold neither "=" nor "?" (or any ASCII
// byte when AMarks is false: only step 2 is asked about).
bool ScanForRepair(std::string_view text, bool AMarks)
{
    using Core::ByteWordHolds;
    const size_t size = text.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            const uint64_t word = Core::LoadByteWord(bytes + i);
            if (Core::IsAsciiByteWord(word) && (!AMarks || (!ByteWordHolds(word, '=') && !ByteWordHolds(word, '?')))) {
                i += 8;
                continue;
            }
        }
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            if (AMarks && (c == '=' || c == '?'))
                return true;
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(c);
        if (length == 0 || size - i < static_cast<size_t>(length) || !DecodeUtf8Sequence(bytes + i, length))
            return true;
        if (c == 0xC3 && i + 2 < size) {
            const uint8_t next = bytes[i + 2];
            if (next == 0xC2 || next == 0xC5 || next == 0xC6 || next == 0xCB || next == 0xE2)
                return true;
        }
        if (AMarks && c == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] == 0xBD)
            return true;
        i += static_cast<size_t>(length);
    }
    return false;
}

// Whether step 1 finds an escape that starts a UTF-8 sequence ("=C2" to "=F4"); the
// single escapes of other bytes stay, so text without one is left as it is.
bool HoldsQuotedPrintableLead(std::string_view text)
{
    for (size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
        if (at + 2 >= text.size())
            return false;
        const int high = Core::HexDigitValue(text[at + 1]);
        const int low = Core::HexDigitValue(text[at + 2]);
        if (high >= 0 && low >= 0 && Utf8SequenceLength(high * 16 + low) > 0)
            return true;
    }
    return false;
}

}

std::string RepairMisdecodedText(std::string_view text)
{
    std::string result;
    // Step 1.
    if (HoldsQuotedPrintableLead(text))
        result = DecodeQuotedPrintableRuns(text);
    else
        result.assign(text);

    // Step 2: only text with characters outside ASCII can hold Windows-1252 mojibake, and
    // valid UTF-8 only where a pair of them stands (ScanForRepair); most text has none
    // and is not turned into code points.
    if (ScanForRepair(result, false)) {
        const std::u32string input = ToCodePoints(result);
        std::u32string pass = DecodeUtf8ReadAsWindows1252(input);
        if (pass != input)
            pass = DecodeUtf8ReadAsWindows1252(pass);
        result = FromCodePoints(pass);
    }

    // Step 3.
    if (result.empty())
        return result;
    if (result.find('?') == std::string::npos && result.find(ReplacementCharacterUtf8()) == std::string::npos)
        return result;

    // Steps 4 to 6.
    ApplyWordRepairs(result);
    result = QuestionMarkBeforeHtml().ReplaceAll(result, "");
    result = AvailablePhraseDash().ReplaceAll(result, "$1 \u2013 $2", false);
    return result;
}

bool RepairMayChange(std::string_view text)
{
    return ScanForRepair(text, true);
}

namespace {

// Whether the text holds a "?" or reads as a replacement character somewhere (written
// out, or a malformed sequence): only those count below. Most text has neither, and
// this answers from the bytes without making the code points.
bool HoldsQuestionMarkOrReplacement(std::string_view text)
{
    size_t offset = 0;
    char32_t c = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 0x80) {
            if (byte == '?')
                return true;
            ++offset;
            continue;
        }
        Core::NextCodePoint(text, offset, c);
        if (c == Core::ReplacementCharacter)
            return true;
    }
    return false;
}

}

int CountMisdecodedCharacters(std::string_view text)
{
    if (!HoldsQuestionMarkOrReplacement(text))
        return 0;
    const std::u32string chars = ToCodePoints(text);
    int count = 0;
    for (char32_t c : chars)
        if (c == Core::ReplacementCharacter)
            ++count;

    // Word by word (runs between white space), each character looked at a bounded
    // number of times: a long word with many "?" costs no more than its length.
    const size_t n = chars.size();
    size_t wordStart = 0;
    while (wordStart < n) {
        while (wordStart < n && IsWhiteSpace(chars[wordStart]))
            ++wordStart;
        size_t wordEnd = wordStart;
        size_t firstDot = n;
        bool addressLike = false;
        bool hasQuestionMark = false;
        for (; wordEnd < n && !IsWhiteSpace(chars[wordEnd]); ++wordEnd) {
            switch (chars[wordEnd]) {
            case U'#':
            case U'%':
            case U'&':
            case U'/':
            case U':':
            case U'=':
            case U'@':
                addressLike = true;
                break;
            case U'.':
                firstDot = std::min(firstDot, wordEnd);
                break;
            case U'?':
                hasQuestionMark = true;
                break;
            default:
                break;
            }
        }
        Core::CountScanWork(wordEnd - wordStart + 1);
        // Words with "#", "%", "&", "/", ":", "=" or "@", or with a "." before the "?",
        // are addresses, paths or query strings.
        if (hasQuestionMark && !addressLike) {
            size_t lettersBefore = 0; // the letter run that ends before position i
            for (size_t i = wordStart; i < wordEnd; ++i) {
                if (chars[i] == U'?' && lettersBefore > 0 && firstDot > i) {
                    size_t after = i + 1;
                    while (after < wordEnd && IsLetter(chars[after]))
                        ++after;
                    Core::CountScanWork(after - i);
                    const size_t lettersAfter = after - (i + 1);
                    if (lettersAfter > 0 && lettersBefore + lettersAfter > 3)
                        ++count;
                }
                lettersBefore = IsLetter(chars[i]) ? lettersBefore + 1 : 0;
            }
        }
        wordStart = wordEnd;
    }
    return count;
}

bool LooksMisdecoded(std::string_view text)
{
    const std::string_view trimmed = Core::Trim(text);
    if (trimmed.find("??") != std::string_view::npos)
        return true;
    if (trimmed.starts_with("? ") || trimmed.ends_with(" ?"))
        return true;
    if (trimmed.find(" ? ") != std::string_view::npos)
        return true;
    return CountMisdecodedCharacters(trimmed) > 0;
}

namespace {

bool StartsWithIgnoreCase(std::string_view text, size_t at, std::string_view prefix)
{
    return text.size() - at >= prefix.size() && Core::AsciiEqualsIgnoreCase(text.substr(at, prefix.size()), prefix);
}

size_t SkipAsciiSpace(std::string_view text, size_t at)
{
    while (at < text.size() && IsAsciiSpace(text[at]))
        ++at;
    return at;
}

// "charset\s*=" (ignoring case) at the position.
bool CharsetAssignmentAt(std::string_view text, size_t at)
{
    if (!StartsWithIgnoreCase(text, at, "charset"))
        return false;
    const size_t end = SkipAsciiSpace(text, at + 7);
    Core::CountScanWork(end - at);
    return end < text.size() && text[end] == '=';
}

// Step 2 of the rewrite, as the multi-line expression
// "^(Content-Type\s*:\s*text/(?:plain|html)(?:(?!charset\s*=)[^\r\n])*)(\r?\n)" with
// "$1; charset=windows-1252$2" (ignoring case), done by a scan of the lines: an
// expression engine runs out of stack on a header line of a few thousand bytes, and
// the rewrite would then silently not happen.
std::string AddWindows1252ToTextContentTypes(std::string_view text)
{
    std::string result;
    size_t copied = 0;
    size_t line = 0;
    while (line < text.size()) {
        size_t next = text.find('\n', line);
        next = next == std::string_view::npos ? text.size() : next + 1;
        size_t at = line;
        if (StartsWithIgnoreCase(text, at, "content-type")) {
            at = SkipAsciiSpace(text, at + 12);
            if (at < text.size() && text[at] == ':') {
                at = SkipAsciiSpace(text, at + 1);
                size_t type = 0;
                if (StartsWithIgnoreCase(text, at, "text/plain"))
                    type = 10;
                else if (StartsWithIgnoreCase(text, at, "text/html"))
                    type = 9;
                if (type > 0) {
                    // The rest of the line must hold no charset assignment.
                    size_t end = at + type;
                    bool hasCharset = false;
                    for (; end < text.size() && text[end] != '\r' && text[end] != '\n' && !hasCharset; ++end)
                        hasCharset = CharsetAssignmentAt(text, end);
                    Core::CountScanWork(end - line);
                    if (!hasCharset) {
                        const size_t breakAt = end;
                        if (breakAt < text.size() && text[breakAt] == '\r')
                            ++end;
                        if (end < text.size() && text[end] == '\n') {
                            result.append(text, copied, breakAt - copied);
                            result += "; charset=windows-1252";
                            copied = breakAt;
                            next = end + 1;
                        }
                    }
                }
            }
        }
        Core::CountScanWork(next - line);
        line = next;
    }
    if (copied == 0)
        return std::string(text);
    result.append(text, copied, std::string_view::npos);
    return result;
}

}

std::string ForceWindows1252Charset(std::string_view mimeText)
{
    const std::string result = CharsetParameter().ReplaceAll(mimeText, "$1windows-1252$2", false);
    return AddWindows1252ToTextContentTypes(result);
}

namespace {

void Repair(std::string& field)
{
    // The repair acts only on "=", "?" and characters outside ASCII: a text without any
    // of them stays as it is, and is not copied.
    const bool untouched = std::none_of(field.begin(), field.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 || c == '=' || c == '?';
    });
    if (!untouched)
        field = RepairMisdecodedText(field);
}

}

void RepairCalendarText(TMailCalendar& calendar)
{
    Repair(calendar.DisplayName);
}

void RepairAppointmentText(TAppointment& appointment)
{
    Repair(appointment.Subject);
    Repair(appointment.Location);
    Repair(appointment.Body);
    Repair(appointment.Categories);
    Repair(appointment.OrganizerName);
    Repair(appointment.OrganizerAddress);
    Repair(appointment.RequiredAttendees);
    Repair(appointment.OptionalAttendees);
}

void RepairContactText(TContact& contact)
{
    Repair(contact.OwnerDisplayName);
    Repair(contact.DisplayName);
    Repair(contact.GivenName);
    Repair(contact.Surname);
    Repair(contact.Company);
    Repair(contact.JobTitle);
    Repair(contact.Email1);
    Repair(contact.Email2);
    Repair(contact.PhoneBusiness);
    Repair(contact.PhoneMobile);
    Repair(contact.PostalAddress);
    Repair(contact.Notes);
    Repair(contact.Categories);
    Repair(contact.BusinessCardLayoutJson);
}

void RepairTaskText(TMailTask& task)
{
    Repair(task.OwnerDisplayName);
    Repair(task.Subject);
    Repair(task.Body);
    Repair(task.Categories);
    Repair(task.BillingInformation);
    Repair(task.Mileage);
    Repair(task.Companies);
}

void RepairNoteText(TNote& note)
{
    Repair(note.OwnerDisplayName);
    Repair(note.Subject);
    Repair(note.Body);
}

}
