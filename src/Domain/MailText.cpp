#include "Domain/MailText.h"

#include "Core/Utf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Velmora::Domain {

namespace {

using Core::AppendUtf8;
using Core::AsciiLowerCase;

// One compiled pattern, shared by all threads (compiled code is read-only; match data
// is per call). Patterns are compiled in UTF mode without Unicode properties for \w,
// \s and \b, so those classes stay ASCII as the patterns expect.
class TPattern {
public:
    explicit TPattern(const char* pattern)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, nullptr);
        if (FCode != nullptr)
            pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
    }
    ~TPattern()
    {
        if (FCode != nullptr)
            pcre2_code_free(FCode);
    }
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    // Replaces every match by `replacement` (taken literally). Text from mail is
    // outside input: when matching fails (a match limit reached on hostile markup),
    // the text is returned unchanged rather than raising.
    std::string ReplaceAll(const std::string& subject, std::string_view replacement) const
    {
        return ReplaceAllBefore(subject, replacement, subject.size());
    }

    // The same, for patterns whose matches cannot end after `limit`: only the text up to
    // there is searched. This keeps the result and spares lazy patterns such as
    // "<!--.*?-->" a scan to the end of the text from every unterminated opening, which
    // would make hostile mail cost time quadratic in its length.
    std::string ReplaceAllBefore(const std::string& subject, std::string_view replacement, size_t limit) const
    {
        if (limit >= subject.size())
            return Substitute(subject, replacement);
        return Substitute(subject.substr(0, limit), replacement) + subject.substr(limit);
    }

    // The end offset of the last match, or 0 when there is none.
    size_t LastMatchEnd(const std::string& subject) const
    {
        if (FCode == nullptr)
            return 0;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
            pcre2_match_data_create_from_pattern(FCode, nullptr), &pcre2_match_data_free);
        size_t end = 0;
        size_t offset = 0;
        while (offset <= subject.size()) {
            const int result = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), offset,
                PCRE2_NO_UTF_CHECK, match.get(), nullptr);
            if (result < 0)
                break;
            const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match.get());
            end = vector[1];
            offset = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
            while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80)
                ++offset; // never start inside a UTF-8 sequence
        }
        return end;
    }

private:
    std::string Substitute(const std::string& subject, std::string_view replacement) const
    {
        if (FCode == nullptr)
            return subject;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
            pcre2_match_data_create_from_pattern(FCode, nullptr), &pcre2_match_data_free);
        const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_NO_UTF_CHECK;
        std::string output(subject.size() + 64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            PCRE2_SIZE length = output.size();
            const int result = pcre2_substitute(FCode, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, options,
                match.get(), nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
            if (result >= 0) {
                output.resize(length);
                return output;
            }
            if (result != PCRE2_ERROR_NOMEMORY)
                return subject;
            output.resize(length); // the length needed
        }
        return subject;
    }

    pcre2_code* FCode = nullptr;
};

// The replacement rules of HtmlToPlainText, step 3, in order.
const TPattern& Comments()
{
    static const TPattern pattern(R"((?is)<!--.*?-->)");
    return pattern;
}
const TPattern& InvisibleElements()
{
    static const TPattern pattern(R"((?is)<(?:head|style|script|noscript|template|title|svg|canvas)\b[^>]*>.*?</(?:head|style|script|noscript|template|title|svg|canvas)\s*>)");
    return pattern;
}
const TPattern& AriaHiddenElements()
{
    static const TPattern pattern(R"((?is)<([a-z][\w:-]*)\b[^>]*\baria-hidden\s*=\s*["']true["'][^>]*>.*?</\1\s*>)");
    return pattern;
}
const TPattern& LineBreakTags()
{
    static const TPattern pattern(R"((?is)<br\s*/?>)");
    return pattern;
}
const TPattern& BlockEndTags()
{
    static const TPattern pattern(R"((?is)</(?:p|div|tr|table|section|article|li|ul|ol|blockquote|h[1-6])\s*>)");
    return pattern;
}
// Any closing tag of the elements that InvisibleElements removes.
const TPattern& InvisibleElementEnds()
{
    static const TPattern pattern(R"((?is)</(?:head|style|script|noscript|template|title|svg|canvas)\s*>)");
    return pattern;
}
const TPattern& CellEndTags()
{
    static const TPattern pattern(R"((?is)</(?:td|th)\s*>)");
    return pattern;
}
const TPattern& AnyTag()
{
    static const TPattern pattern(R"((?is)<[^>]+>)");
    return pattern;
}
// Blanks within a line: tab, form feed, vertical tab (U+000B) and space. Written as
// \x{0B}: in PCRE "\v" is the class of all vertical white space, line feed included,
// which would fold the whole text into one line.
const TPattern& LineBlanks()
{
    static const TPattern pattern(R"([\t\f\x{0B} ]+)");
    return pattern;
}
const TPattern& BlanksAroundLineFeed()
{
    static const TPattern pattern(R"( *(?:\n) *)");
    return pattern;
}
const TPattern& EmptyLines()
{
    static const TPattern pattern(R"((?:\r?\n\s*){2,})");
    return pattern;
}
// Control characters that are no white space, format characters but the zero-width
// joiner (which holds emoji sequences together), and the soft hyphen (a format
// character itself).
const TPattern& InvisibleCharacters()
{
    static const TPattern pattern(R"((?![\t\n\x{0B}\f\r\x{85}\x{200D}])[\p{Cc}\p{Cf}])");
    return pattern;
}
// White space and line, paragraph and space separators.
const TPattern& WhiteSpaceRuns()
{
    static const TPattern pattern(R"([\t\n\x{0B}\f\r\x{85}\p{Z}]+)");
    return pattern;
}

void ReplaceAllLiteral(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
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

std::string DecodeCharacterReferences(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> Named[] = {
        { "&amp;", '&' }, { "&apos;", '\'' }, { "&gt;", '>' }, { "&lt;", '<' }, { "&quot;", '"' },
    };
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            result += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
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
        if (rest.size() > 2 && rest[1] == '#') {
            const size_t end = rest.find(';', 2);
            char32_t codePoint = 0;
            // A reference longer than any number is no reference.
            if (end != std::string_view::npos && end <= 16 && ReadNumericReference(rest.substr(2, end - 2), codePoint)) {
                AppendUtf8(result, codePoint);
                i += end + 1;
                continue;
            }
        }
        result += text[i++];
    }
    return result;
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

    // 3. Markup. A comment ends with "-->", an invisible element with its closing tag,
    // every tag with ">": nothing after the last of these can match.
    const size_t lastCommentEnd = text.rfind("-->");
    text = Comments().ReplaceAllBefore(text, " ", lastCommentEnd == std::string::npos ? 0 : lastCommentEnd + 3);
    text = InvisibleElements().ReplaceAllBefore(text, " ", InvisibleElementEnds().LastMatchEnd(text));
    text = AriaHiddenElements().ReplaceAllBefore(text, " ", text.rfind('>') == std::string::npos ? 0 : text.rfind('>') + 1);
    text = LineBreakTags().ReplaceAll(text, "\r\n");
    text = BlockEndTags().ReplaceAll(text, "\r\n");
    text = CellEndTags().ReplaceAll(text, " ");
    text = AnyTag().ReplaceAllBefore(text, " ", text.rfind('>') == std::string::npos ? 0 : text.rfind('>') + 1);

    // 4. References, twice: a doubly escaped sign ends as the sign.
    text = DecodeCharacterReferences(DecodeCharacterReferences(text));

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

// The preview pipeline before the cut: invisible characters out, character references
// decoded twice, white space folded, trimmed.
std::string NormalizedPreviewText(std::string_view text)
{
    std::string preview = InvisibleCharacters().ReplaceAll(Core::SanitizeUtf8(text), "");
    preview = DecodeCharacterReferences(DecodeCharacterReferences(preview));
    // Decoding may have brought new invisible characters; white space folds to blanks.
    preview = InvisibleCharacters().ReplaceAll(preview, "");
    preview = WhiteSpaceRuns().ReplaceAll(preview, " ");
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

}
