#include "Domain/MailText.h"

#include "Core/HtmlReferences.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/HtmlMarkupScan.h"
#include "Domain/TextPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Velmora::Domain {

namespace {

using Core::AppendUtf8;
using Core::AsciiLowerCase;
using Core::CountScanWork;

// Patterns in UTF mode without Unicode properties for \w, \s and \b, so those classes
// stay ASCII as the patterns expect; subjects are sanitised UTF-8.
TTextPattern MailPattern(const char* AName, const char* APattern)
{
    return TTextPattern(AName, APattern, PCRE2_UTF, PCRE2_NO_UTF_CHECK);
}

// ---- The replacements that remain expressions; none of them can backtrack over
// more than a tag or a run of blanks.

const TTextPattern& LineBreakTags()
{
    static const TTextPattern pattern = MailPattern("line break tags", R"((?is)<br\s*/?>)");
    return pattern;
}
const TTextPattern& BlockEndTags()
{
    static const TTextPattern pattern = MailPattern(
        "block end tags", R"((?is)</(?:p|div|tr|table|section|article|li|ul|ol|blockquote|h[1-6])\s*>)");
    return pattern;
}
const TTextPattern& CellEndTags()
{
    static const TTextPattern pattern = MailPattern("cell end tags", R"((?is)</(?:td|th)\s*>)");
    return pattern;
}
// Blanks within a line: tab, form feed, vertical tab (U+000B) and space. Written as
// \x{0B}: in PCRE "\v" is the class of all vertical white space, line feed included,
// which would fold the whole text into one line.
const TTextPattern& LineBlanks()
{
    static const TTextPattern pattern = MailPattern("line blanks", R"([\t\f\x{0B} ]+)");
    return pattern;
}
const TTextPattern& BlanksAroundLineFeed()
{
    static const TTextPattern pattern = MailPattern("blanks around line feeds", R"( *(?:\n) *)");
    return pattern;
}
const TTextPattern& EmptyLines()
{
    static const TTextPattern pattern = MailPattern("empty lines", R"((?:\r?\n\s*){2,})");
    return pattern;
}
// Control characters that are no white space, format characters but the zero-width
// joiner (which holds emoji sequences together), and the soft hyphen (a format
// character itself).
const TTextPattern& InvisibleCharacters()
{
    static const TTextPattern pattern = MailPattern("invisible characters", R"((?![\t\n\x{0B}\f\r\x{85}\x{200D}])[\p{Cc}\p{Cf}])");
    return pattern;
}
// White space and line, paragraph and space separators.
const TTextPattern& WhiteSpaceRuns()
{
    static const TTextPattern pattern = MailPattern("white space runs", R"([\t\n\x{0B}\f\r\x{85}\p{Z}]+)");
    return pattern;
}

// Every occurrence of AFrom replaced by ATo, the result written in one pass.
void ReplaceAllLiteral(std::string& AText, std::string_view AFrom, std::string_view ATo)
{
    std::string_view text(AText);
    TRangeReplacer out(text, ATo);
    size_t position = 0;
    for (size_t at = text.find(AFrom); at != NoPosition; at = text.find(AFrom, position)) {
        CountScanWork(at + AFrom.size() - position);
        out.Replace(at, at + AFrom.size());
        position = at + AFrom.size();
    }
    CountScanWork(text.size() - position);
    if (position > 0)
        AText = out.Finish();
}

bool ReadNumber(std::string_view digits, int base, uint32_t& value)
{
    if (digits.empty())
        return false;
    uint64_t result = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (result > 0x10FFFF)
            return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// The code point of a numeric reference body (between "&#" and ";"), if it names one.
// Zero and the surrogate range name no character and stay as written.
bool ReadNumericReference(std::string_view body, char32_t& codePoint)
{
    uint32_t value = 0;
    bool read;
    if (body.substr(0, 2) == "0x" || body.substr(0, 2) == "0X")
        read = ReadNumber(body.substr(2), 16, value);
    else if (!body.empty() && (body[0] == 'x' || body[0] == 'X' || body[0] == '$'))
        read = ReadNumber(body.substr(1), 16, value);
    else
        read = ReadNumber(body, 10, value);
    if (!read || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    codePoint = value;
    return true;
}

size_t Utf16Length(char32_t codePoint)
{
    return codePoint >= 0x10000 ? 2 : 1;
}

}

namespace {

// The longest body of a numeric reference (between "&#" and ";") that is read: longer
// ones are no reference, so the search for ";" looks no further than this.
constexpr size_t LongestNumericReference = 14;

// One pass over the text. With AAllNames every named reference of the HTML table is
// decoded as the HTML engine decodes text; otherwise only the five of XML.
std::string DecodeReferences(std::string_view text, bool AAllNames)
{
    static constexpr std::pair<std::string_view, char> Named[] = {
        { "&amp;", '&' }, { "&apos;", '\'' }, { "&gt;", '>' }, { "&lt;", '<' }, { "&quot;", '"' },
    };
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t next = text.find('&', i);
        if (next == NoPosition) {
            result.append(text.substr(i));
            break;
        }
        result.append(text.substr(i, next - i));
        i = next;
        const std::string_view rest = text.substr(i);
        // Look-ahead of at most the longest reference.
        CountScanWork(std::min(rest.size(), LongestNumericReference + 3));
        if (rest.size() > 2 && rest[1] == '#') {
            const size_t end = rest.substr(0, LongestNumericReference + 3).find(';', 2);
            char32_t codePoint = 0;
            if (end != NoPosition && ReadNumericReference(rest.substr(2, end - 2), codePoint)) {
                AppendUtf8(result, codePoint);
                i += end + 1;
                continue;
            }
        } else if (AAllNames) {
            if (const size_t taken = Core::DecodeHtmlNamedReference(text, i, Core::hrcText, result)) {
                i += taken;
                continue;
            }
        } else {
            bool done = false;
            for (const auto& [name, character] : Named) {
                if (rest.substr(0, name.size()) == name) {
                    result += character;
                    i += name.size();
                    done = true;
                    break;
                }
            }
            if (done)
                continue;
        }
        result += text[i++];
    }
    return result;
}

}

std::string DecodeCharacterReferences(std::string_view text)
{
    return DecodeReferences(text, false);
}

std::string DecodeHtmlCharacterReferences(std::string_view text)
{
    return DecodeReferences(text, true);
}

std::string HtmlToPlainText(std::string_view html)
{
    std::string text = Core::SanitizeUtf8(html);

    // 1. A second document: keep only the first one when it has more than 15 line breaks.
    {
        const std::string lower = AsciiLowerCase(text);
        const size_t first = lower.find("<!doctype");
        const size_t second = first == std::string::npos ? std::string::npos : lower.find("<!doctype", first + 1);
        if (second != std::string::npos) {
            int breaks = 0;
            for (size_t at = lower.find("<br"); at != std::string::npos && at < second; at = lower.find("<br", at + 1))
                ++breaks;
            if (breaks > 15)
                text.resize(second);
        }
    }

    // 2. The body only, when there is one.
    if (const size_t body = Core::AsciiFindIgnoreCase(text, "<body"); body != std::string::npos) {
        const size_t open = text.find('>', body);
        if (open != std::string::npos) {
            text.erase(0, open + 1);
            if (const size_t close = Core::AsciiFindIgnoreCase(text, "</body"); close != std::string::npos)
                text.resize(close);
        }
    }

    // 3. Markup.
    text = RemoveComments(text);
    text = RemoveInvisibleElements(text);
    text = RemoveAriaHiddenElements(text);
    text = LineBreakTags().ReplaceAll(text, "\r\n");
    text = BlockEndTags().ReplaceAll(text, "\r\n");
    text = CellEndTags().ReplaceAll(text, " ");
    text = RemoveTags(text);

    // 4. References, twice: a doubly escaped sign ends as the sign.
    text = DecodeHtmlCharacterReferences(DecodeHtmlCharacterReferences(text));

    // 5. Invisible and non-breaking characters.
    ReplaceAllLiteral(text, "\xC2\xA0", " ");          // U+00A0
    ReplaceAllLiteral(text, "\xC2\xAD", "");           // U+00AD soft hyphen
    ReplaceAllLiteral(text, "\xE2\x80\x8B", "");       // U+200B zero-width space
    ReplaceAllLiteral(text, "\xEF\xBB\xBF", " ");      // U+FEFF

    // 6. Line feeds only.
    ReplaceAllLiteral(text, "\r\n", "\n");
    ReplaceAllLiteral(text, "\r", "\n");

    // 7.-9. Blanks, then CR LF line breaks without empty lines.
    text = LineBlanks().ReplaceAll(text, " ");
    text = BlanksAroundLineFeed().ReplaceAll(text, "\r\n");
    text = EmptyLines().ReplaceAll(text, "\r\n");

    // 10.
    return Core::TrimCopy(text);
}

namespace {

// Whether the valid UTF-8 text holds only characters that neither the invisible
// characters' pattern nor the white-space runs' pattern can match, apart from the ASCII
// white space (tab, line feed, vertical tab, form feed, carriage return, blank): ASCII,
// Latin, Greek and Cyrillic letters and marks, the dashes, quotes and other general
// punctuation and the currency signs, none of them a control, a format character or a
// separator. For such text (most mail) both patterns' replacements are done without
// them; any other character leaves the work to the patterns.
bool HoldsOnlyPlainPreviewCharacters(std::string_view text)
{
    size_t offset = 0;
    char32_t c = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        if (byte < 0x80) {
            if ((byte < 0x20 && (byte < '\t' || byte > '\r')) || byte == 0x7F)
                return false;
            ++offset;
            continue;
        }
        Core::NextCodePoint(text, offset, c);
        const bool plain = (c >= 0x00A1 && c <= 0x00AC) || (c >= 0x00AE && c <= 0x04FF) || (c >= 0x2010 && c <= 0x2027)
            || (c >= 0x2030 && c <= 0x205E) || (c >= 0x20A0 && c <= 0x20C0);
        if (!plain)
            return false;
    }
    return true;
}

// The white-space runs' replacement for a text whose only white space is ASCII: every
// run of tab, line feed, vertical tab, form feed, carriage return and blank becomes one
// blank.
std::string FoldAsciiWhiteSpaceRuns(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (!inRun)
                folded.push_back(' ');
            inRun = true;
        } else {
            folded.push_back(c);
            inRun = false;
        }
    }
    return folded;
}

// The preview pipeline before the cut: invisible characters out, character references
// decoded twice, white space folded, trimmed.
std::string NormalizedPreviewText(std::string_view text)
{
    std::string preview = Core::SanitizeUtf8(text);
    if (!HoldsOnlyPlainPreviewCharacters(preview))
        preview = InvisibleCharacters().ReplaceAll(preview, "");
    preview = DecodeCharacterReferences(DecodeCharacterReferences(preview));
    // Decoding may have brought new invisible characters; white space folds to blanks.
    if (HoldsOnlyPlainPreviewCharacters(preview)) {
        preview = FoldAsciiWhiteSpaceRuns(preview);
    } else {
        preview = InvisibleCharacters().ReplaceAll(preview, "");
        preview = WhiteSpaceRuns().ReplaceAll(preview, " ");
    }
    return Core::TrimCopy(preview);
}

// Cuts a normalized text to at most `maximum` UTF-16 units, before a character and
// never inside a surrogate pair; `cut` tells whether anything was dropped.
std::string CutPreviewText(std::string preview, size_t maximum, bool& cut)
{
    size_t units = 0;
    size_t offset = 0;
    char32_t codePoint;
    cut = false;
    while (true) {
        const size_t start = offset;
        if (!Core::NextCodePoint(preview, offset, codePoint))
            return preview; // not longer than the maximum
        units += Utf16Length(codePoint);
        if (units > maximum) {
            cut = true;
            preview.resize(start);
            return std::string(Core::TrimRight(preview));
        }
    }
}

// A place to end a leading part of the text at or after `from` such that the pipeline
// gives for that part exactly the start of what it gives for the whole text: just before
// an ASCII blank that follows a printable ASCII character. No character reference, UTF-8
// sequence or white-space run crosses it, and the part ends in no white space. npos when
// there is none.
size_t PreviewPartEnd(std::string_view text, size_t from)
{
    for (size_t p = std::max<size_t>(from, 1); p < text.size(); ++p) {
        const char c = text[p];
        const unsigned char before = static_cast<unsigned char>(text[p - 1]);
        if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && before > 0x20 && before < 0x7F)
            return p;
    }
    return std::string_view::npos;
}

}

std::string MakePreviewText(std::string_view text, int maximumLength)
{
    if (maximumLength <= 0)
        return {};
    const auto maximum = static_cast<size_t>(maximumLength);
    bool cut = false;
    // A body of megabytes needs only its start for a preview of a few hundred
    // characters: work on a leading part that ends at a safe place, growing it while its
    // normalized text is still too short to be cut (white space, invisible characters
    // and references may shrink it to almost nothing).
    for (size_t part = 8 * maximum + 1024; part < text.size(); part *= 4) {
        const size_t end = PreviewPartEnd(text, part);
        if (end == std::string_view::npos)
            break;
        std::string preview = CutPreviewText(NormalizedPreviewText(text.substr(0, end)), maximum, cut);
        if (cut)
            return preview;
    }
    return CutPreviewText(NormalizedPreviewText(text), maximum, cut);
}

std::string EncodeHtmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

}
