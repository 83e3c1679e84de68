/*
 * Turns the HTML of a composed or quoted message into a complete mail document, and keeps quoted
 * originals replaceable inside it. BuildTransportHtmlDocument drives the path: it takes out the
 * body, gathers style blocks from head and body, sanitises what is left and wraps it in a fixed
 * shell between transport markers, where ExtractTransportBody finds it again on the next pass. A
 * second pair of markers bounds the quoted original, which ReplaceQuotedOriginal swaps for its
 * preserved form. Patterns run through TRegex, whose bounded matching may fail, so callers either
 * keep the text as it was or, when sanitising, make it inert.
 */
#include "Application/Compose/ComposeContent.h"

#include "Core/Utf8.h"

// Must stand before pcre2.h is included: it maps the unsuffixed PCRE2 names to the 8-bit library,
// which matches the bytes of a std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <vector>

namespace Velmora::Application {

namespace {

// Bounds of every match: compose documents come from outside (replied-to mail), so a
// pattern must not run away on hostile markup.
constexpr uint32_t MatchLimit = 5'000'000;
// Bounds the nested backtracking of the PCRE2 interpreter. JIT-compiled matches ignore this limit
// and the heap limit, so for them MatchLimit is the one that counts.
constexpr uint32_t DepthLimit = 10'000;
// PCRE2 takes this limit in kibibytes: 64 * 1024 = 65,536 KiB, which is 64 MiB.
constexpr uint32_t HeapLimitKiB = 64 * 1024;

// HTML patterns: case-insensitive, "." matches line breaks.
constexpr uint32_t HtmlOptions = PCRE2_CASELESS | PCRE2_DOTALL;

// One compiled pattern, shared by all threads (match data is per call).
class TRegex {
public:
    // A pattern that does not compile leaves FCode null instead of throwing; Replace then returns
    // nothing and FindAll an empty list. PCRE2_MATCH_INVALID_UTF lets a subject with broken UTF-8
    // be searched around the bad bytes, where plain PCRE2_UTF would refuse the whole subject with
    // an error.
    TRegex(const char* APattern, uint32_t AOptions)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern), PCRE2_ZERO_TERMINATED, AOptions | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error,
            &offset, nullptr);
        // The result is ignored on purpose: without JIT support PCRE2 falls back to its
        // interpreter, with the same matches but slower.
        if (FCode)
            pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
        FContext = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(FContext, MatchLimit);
        pcre2_set_depth_limit(FContext, DepthLimit);
        pcre2_set_heap_limit(FContext, HeapLimitKiB);
    }
    ~TRegex()
    {
        pcre2_code_free(FCode);
        pcre2_match_context_free(FContext);
    }
    // The object owns two raw PCRE2 handles, so a copy would free them twice.
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    // Every match replaced (AReplacement may use $1 for a group; an unset group is
    // empty); nothing when matching failed, a limit included.
    std::optional<std::string> Replace(const std::string& ASubject, std::string_view AReplacement, bool ALiteral = true) const
    {
        if (!FCode)
            return std::nullopt;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(pcre2_match_data_create_from_pattern(FCode, nullptr), &pcre2_match_data_free);
        // OVERFLOW_LENGTH makes a too small buffer report the size it needs, which the retry below
        // relies on. UNSET_EMPTY lets "$1" stand for nothing when its group took no part in the
        // match; without it such a match would be an error.
        uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
        // In literal mode a "$" in the replacement is plain text; only a caller that passes false
        // gets group references.
        if (ALiteral)
            options |= PCRE2_SUBSTITUTE_LITERAL;
        std::string output(ASubject.size() + 64, '\0');
        // Two attempts are enough. The first has 64 bytes to spare, so a 100-byte subject starts
        // with a 164-byte buffer; if that overflows, the second has the exact size PCRE2 reported.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Set anew in each attempt, because the call reads it as the capacity and overwrites
            // it with the length of the result.
            PCRE2_SIZE length = output.size();
            int result = pcre2_substitute(FCode, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0, options, match.get(), FContext,
                reinterpret_cast<PCRE2_SPTR>(AReplacement.data()), AReplacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
            // The result is the number of replacements, so 0 is a success too: nothing matched and
            // the output equals the subject. The length then excludes the terminating zero.
            if (result >= 0) {
                output.resize(length);
                return output;
            }
            if (result != PCRE2_ERROR_NOMEMORY)
                return std::nullopt;
            // After an overflow the length is the capacity needed, terminating zero included.
            output.resize(length);
        }
        return std::nullopt;
    }

    // The text of every match in order (empty when matching fails).
    std::vector<std::string> FindAll(const std::string& ASubject) const
    {
        std::vector<std::string> found;
        if (!FCode)
            return found;
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(pcre2_match_data_create_from_pattern(FCode, nullptr), &pcre2_match_data_free);
        size_t offset = 0;
        while (offset <= ASubject.size()) {
            int result = pcre2_match(FCode, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), offset, 0, match.get(), FContext);
            if (result < 0)
                break;
            const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match.get());
            found.emplace_back(ASubject.substr(vector[0], vector[1] - vector[0]));
            // After an empty match the search moves on by one byte; otherwise it would find the
            // same empty match for ever.
            offset = vector[1] > vector[0] ? vector[1] : vector[1] + 1;
        }
        return found;
    }

private:
    pcre2_code* FCode = nullptr;
    pcre2_match_context* FContext = nullptr;
};

// When matching fails the text comes back unchanged. That suits tidying steps only; a step that
// must not let anything through calls Replace itself and checks for a missing result.
std::string RemoveAll(const TRegex& ARegex, const std::string& AText) { return ARegex.Replace(AText, "").value_or(AText); }

// Removes the matches of a pattern that ends with one of the closing tags AClosings
// ("</script"): no match can end after the last of them, so only the text up to there is
// searched. Without this a lazy ".*?" would scan to the end of the text from every
// unclosed opening, quadratic in the length of hostile input.
std::optional<std::string> RemoveBeforeLastClosing(const TRegex& ARegex, const std::string& AText, std::initializer_list<std::string_view> AClosings)
{
    // Positions found in this copy are used in AText, so lower-casing must keep every byte in its
    // place. ASCII-only folding does.
    std::string lower = Core::AsciiLowerCase(AText);
    size_t last = std::string::npos;
    for (std::string_view closing : AClosings) {
        size_t at = lower.rfind(closing);
        if (at != std::string::npos && (last == std::string::npos || at > last))
            last = at;
    }
    // Without a closing tag the pattern cannot match, so the unchanged text is a full result here
    // and not a failure.
    if (last == std::string::npos)
        return AText;
    // The closings are given without ">", so the end of the last one is looked up here. In
    // "<script>a</script >b" the last closing starts at 9 and its ">" is at 18, so the first 19
    // characters are searched and "b" is appended untouched.
    size_t end = AText.find('>', last);
    size_t limit = end == std::string::npos ? AText.size() : end + 1;
    if (limit >= AText.size())
        return ARegex.Replace(AText, "");
    std::optional<std::string> head = ARegex.Replace(AText.substr(0, limit), "");
    if (!head)
        return std::nullopt;
    return *head + AText.substr(limit);
}

// The lenient form for style and head removal: a failed match leaves the text as it was.
std::string RemoveAllBeforeLastClosing(const TRegex& ARegex, const std::string& AText, std::initializer_list<std::string_view> AClosings)
{
    return RemoveBeforeLastClosing(ARegex, AText, AClosings).value_or(AText);
}

// Compiled once, on first use, and shared by the extraction from the head and from the body. C++
// makes the initialisation of a local static thread-safe, and the same holds for the other static
// patterns below.
const TRegex& StyleBlocks()
{
    static const TRegex regex(R"(<style\b[^>]*>.*?</style\s*>)", HtmlOptions);
    return regex;
}

size_t FindIgnoreCase(std::string_view AText, std::string_view ANeedle, size_t AFrom = 0) { return Core::AsciiFindIgnoreCase(AText, ANeedle, AFrom); }

// Text that a failed sanitising step leaves behind is made inert: no tag survives.
std::string Inert(const std::string& AText)
{
    // Replacing "<" is enough to keep a tag from opening; "&" stays, so entities already in the
    // text still read as before.
    std::string out;
    out.reserve(AText.size());
    for (char c : AText)
        if (c == '<')
            out += "&lt;";
        else
            out += c;
    return out;
}

// Event-handler attributes and javascript: links inside one tag. Attribute separators are
// white space or "/" (an HTML tokenizer reads "<img/onerror=...>" as an attribute);
// quoted values are matched whole by the last alternative and kept, so text inside them
// is never taken for an attribute.
const TRegex& ActiveAttributes()
{
    static const TRegex regex("[\\s/]+(?:on[a-z][a-z0-9_-]*\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+))"
                              "|[\\s/]+(?:href|src)\\s*=\\s*(?:\"\\s*javascript:[^\"]*\"|'\\s*javascript:[^']*'|javascript:[^\\s>]*)"
                              "|(\"[^\"]*\"|'[^']*')",
        HtmlOptions);
    return regex;
}

// Runs the attribute pattern over one tag at a time, so text between tags that merely looks like
// an attribute ("set onclick=x") is copied as it is. Returns nothing as soon as one tag cannot be
// processed.
std::optional<std::string> CleanTags(const std::string& AHtml)
{
    std::string out;
    out.reserve(AHtml.size());
    size_t at = 0;
    while (at < AHtml.size()) {
        size_t open = AHtml.find('<', at);
        if (open == std::string::npos || open + 1 >= AHtml.size()) {
            out.append(AHtml, at, std::string::npos);
            break;
        }
        char next = AHtml[open + 1];
        // Only "<" followed by an ASCII letter opens a tag. For a closing tag, a comment or "a <
        // b" just the "<" is copied and the scan goes on right behind it, so a tag written inside
        // a comment is still cleaned.
        if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
            out.append(AHtml, at, open + 1 - at);
            at = open + 1;
            continue;
        }
        size_t close = FindTagEnd(AHtml, open);
        if (close == std::string::npos)
            close = AHtml.size() - 1;  // an unclosed tag runs to the end
        out.append(AHtml, at, open - at);
        // Group 1 holds a quoted value that is to stay; for the removing alternatives it is unset
        // and "$1" gives nothing. In <a href="x" onclick="y()"> the value "x" is put back and the
        // onclick part vanishes, leaving <a href="x">.
        std::optional<std::string> cleaned = ActiveAttributes().Replace(AHtml.substr(open, close - open + 1), "$1", false);
        if (!cleaned)
            return std::nullopt;
        out += *cleaned;
        at = close + 1;
    }
    return out;
}

}

// Returns the position of the ">" that ends the tag starting at AStart, skipping any inside
// quotes: for <a title="x>y"> it is 14, not 11. A quote that is never closed hides every later
// ">", and the result is npos.
size_t FindTagEnd(std::string_view AText, size_t AStart)
{
    char quote = 0;
    for (size_t i = AStart; i < AText.size(); ++i) {
        char c = AText[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Takes the first start marker and the first end marker after it, compared with case. AContent is
// written only on success, so a caller may try another way with the same string.
bool TryExtractBetween(std::string_view AText, std::string_view AStartMarker, std::string_view AEndMarker, std::string& AContent)
{
    size_t start = AText.find(AStartMarker);
    if (start == std::string_view::npos)
        return false;
    start += AStartMarker.size();
    size_t end = AText.find(AEndMarker, start);
    if (end == std::string_view::npos)
        return false;
    AContent = std::string(AText.substr(start, end - start));
    return true;
}

// An empty part counts as not found; rfind alone would report the end of the text. Note the order
// of the arguments: the part comes first.
size_t LastPos(std::string_view APart, std::string_view AText) { return APart.empty() ? std::string_view::npos : AText.rfind(APart); }

bool TryExtractElementContent(std::string_view AHtml, std::string_view ATagName, std::string& AContent)
{
    // Found without case in the text itself: a lower-cased copy of a long body would cost
    // more than the search.
    std::string name = Core::AsciiLowerCase(ATagName);
    std::string open = "<" + name;
    size_t at = 0;
    for (;;) {
        at = FindIgnoreCase(AHtml, open, at);
        if (at == std::string::npos)
            return false;
        size_t after = at + open.size();
        if (after >= AHtml.size())
            return false;
        char c = AHtml[after];
        // The name must end here, so that "head" does not match a longer name. In "<header><head>"
        // the hit at 0 is followed by "e" and skipped; the one at 8 is followed by ">" and taken.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>')
            break;
        at = after;
    }
    size_t tagEnd = FindTagEnd(AHtml, at);
    if (tagEnd == std::string::npos)
        return false;
    size_t contentStart = tagEnd + 1;
    // A missing closing tag is no failure: the content then runs to the end of the text.
    size_t close = FindIgnoreCase(AHtml, "</" + name, contentStart);
    AContent = std::string(AHtml.substr(contentStart, close == std::string::npos ? std::string_view::npos : close - contentStart));
    return true;
}

std::string StripDocumentShell(const std::string& AHtml)
{
    static const TRegex doctype(R"(<!doctype\b[^>]*>)", HtmlOptions);
    static const TRegex head(R"(<head\b[^>]*>.*?</head\s*>)", HtmlOptions);
    // Only the html and body tags themselves go and what they enclose stays, whereas the head
    // pattern above removes its content too. The \b keeps <header> from being taken for a head.
    static const TRegex shell(R"(</?(?:html|body)\b[^>]*>)", HtmlOptions);
    // Each pattern runs only over a text that holds what it begins with: a body without a
    // shell (the usual fragment) is not scanned three times.
    const auto holds = [](std::string_view AText, std::initializer_list<std::string_view> ANeedles) {
        for (std::string_view needle : ANeedles)
            if (FindIgnoreCase(AText, needle) != std::string::npos)
                return true;
        return false;
    };
    std::string text = holds(AHtml, { "<!doctype" }) ? RemoveAll(doctype, AHtml) : AHtml;
    if (holds(text, { "<head" }))
        text = RemoveAllBeforeLastClosing(head, text, { "</head" });
    return holds(text, { "<html", "</html", "<body", "</body" }) ? RemoveAll(shell, text) : text;
}

// Drops the base style block that BuildTransportHtmlDocument writes into each document, so that
// blocks do not pile up when a document is built from an earlier one.
std::string RemoveBaseStyle(const std::string& AHtml)
{
    // The "1" after the group is the attribute's value; \1 then asks for the same kind of quote
    // that opened it.
    static const TRegex base(R"(<style\b[^>]*\bdata-velmora-base-style\s*=\s*(["'])1\1[^>]*>.*?</style\s*>)", HtmlOptions);
    return RemoveAllBeforeLastClosing(base, AHtml, {"</style"});
}

// Moves the style blocks out of ABody, which is changed in place, and returns them one per line. A
// base style block is removed from the body as well but not returned. With no block found ABody
// stays untouched.
std::string ExtractBodyStyleBlocks(std::string& ABody)
{
    // Collected before the removal below, which discards the matched text.
    std::vector<std::string> blocks = StyleBlocks().FindAll(ABody);
    if (blocks.empty())
        return {};
    std::string result;
    for (const std::string& block : blocks) {
        if (FindIgnoreCase(block, "data-velmora-base-style") != std::string::npos)
            continue;
        result += block;
        result += "\r\n";
    }
    ABody = RemoveAllBeforeLastClosing(StyleBlocks(), ABody, {"</style"});
    return Core::TrimCopy(result);
}

std::string SanitizeComposeHtml(const std::string& AHtml)
{
    static const TRegex scripts(R"(<script\b[^>]*>.*?</script\s*>)", HtmlOptions);
    static const TRegex objects(R"(<(?:iframe|object|embed|applet)\b[^>]*>.*?</(?:iframe|object|embed|applet)\s*>)", HtmlOptions);
    // Runs after the paired elements are gone and catches opening tags that had no closing tag;
    // what follows such a tag stays in the text.
    static const TRegex objectRests(R"(<(?:iframe|object|embed|applet)\b[^>]*/?\s*>)", HtmlOptions);
    static const TRegex headElements(R"(<(?:meta|base|title|link)\b[^>]*>)", HtmlOptions);
    std::string html = AHtml;
    // A step that cannot finish (a match limit on hostile markup) must not let through
    // what it exists to remove: the text is made inert instead.
    std::optional<std::string> next = RemoveBeforeLastClosing(scripts, html, {"</script"});
    if (next)
        next = RemoveBeforeLastClosing(objects, *next, {"</iframe", "</object", "</embed", "</applet"});
    if (next)
        next = objectRests.Replace(*next, "");
    if (next)
        next = headElements.Replace(*next, "");
    // html is still the input here, because each step wrote only to next; the failed text is
    // therefore escaped whole.
    if (!next)
        return Inert(html);
    html = std::move(*next);
    // Attributes are cleaned last, on the tags that the removals have left.
    std::optional<std::string> cleaned = CleanTags(html);
    return cleaned ? *cleaned : Inert(html);
}

std::string WrapQuotedOriginal(std::string_view AHtml)
{
    return std::string(QuotedOriginalStartMarker) + std::string(AHtml) + std::string(QuotedOriginalEndMarker);
}

// Gives the text before the start marker and the text between the markers; what follows the end
// marker is not returned. Without both markers in order the result is false and neither output is
// written.
bool TrySplitQuotedOriginal(std::string_view AHtml, std::string& ABefore, std::string& AQuote)
{
    size_t start = AHtml.find(QuotedOriginalStartMarker);
    if (start == std::string_view::npos)
        return false;
    size_t contentStart = start + QuotedOriginalStartMarker.size();
    size_t end = AHtml.find(QuotedOriginalEndMarker, contentStart);
    if (end == std::string_view::npos)
        return false;
    ABefore = std::string(AHtml.substr(0, start));
    AQuote = std::string(AHtml.substr(contentStart, end - contentStart));
    return true;
}

bool ReplaceQuotedBlock(std::string& AHtml, std::string_view ANewQuote)
{
    size_t start = AHtml.find(QuotedOriginalStartMarker);
    if (start == std::string::npos)
        return false;
    size_t contentStart = start + QuotedOriginalStartMarker.size();
    size_t end = AHtml.find(QuotedOriginalEndMarker, contentStart);
    if (end == std::string::npos)
        return false;
    // Both markers stay in the text, since the cut runs from behind the first to the start of the
    // second, so the block can be found and replaced again.
    AHtml = AHtml.substr(0, contentStart) + std::string(ANewQuote) + AHtml.substr(end);
    return true;
}

// Puts the preserved original back into an exported document, but only while the quote in AEditing
// still equals ABaseline byte for byte. In any other case, an empty APreserved or ABaseline
// included, AExported is returned as it is.
std::string ReplaceQuotedOriginal(const std::string& AExported, const std::string& AEditing, const std::string& ABaseline, const std::string& APreserved)
{
    std::string result = AExported;
    if (APreserved.empty() || ABaseline.empty())
        return result;
    std::string before, quote;
    if (!TrySplitQuotedOriginal(AEditing, before, quote) || quote != ABaseline)
        return result;  // the user changed or removed the quote
    std::string body = ExtractTransportBody(AExported);
    // The usual case: the markers survived inside the transport body and the quote is exchanged
    // where it stands.
    if (body.find(QuotedOriginalStartMarker) != std::string::npos && body.find(QuotedOriginalEndMarker) != std::string::npos) {
        std::string replaced = AExported;
        if (ReplaceQuotedBlock(replaced, APreserved))
            return replaced;
    }
    // A block found outside the transport body is taken out together with its markers, so that the
    // insertion below does not leave the quote in the document twice.
    size_t start = result.find(QuotedOriginalStartMarker);
    if (start != std::string::npos) {
        size_t end = result.find(QuotedOriginalEndMarker, start + QuotedOriginalStartMarker.size());
        if (end != std::string::npos)
            result.erase(start, end + QuotedOriginalEndMarker.size() - start);
    }
    std::string block = WrapQuotedOriginal(APreserved);
    // The block goes in before the last transport end marker, so that it belongs to the transport
    // body; failing that before the last "</body", and for a bare fragment at the end.
    size_t at = LastPos(TransportBodyEndMarker, result);
    if (at == std::string::npos) {
        std::string lower = Core::AsciiLowerCase(result);
        at = lower.rfind("</body");
    }
    if (at == std::string::npos)
        result += block;
    else
        result.insert(at, block);
    return result;
}

// Rejoins hard-wrapped text: a single line break becomes a space, two in a row stay as a paragraph
// break, and three or more shrink to two. So "a \r\n b\r\n\r\n\r\nc" becomes "a b\r\n\r\nc".
std::string NormalizeQuotedPlainText(const std::string& AText)
{
    static const TRegex manyBreaks(R"([ \t]*\n{3,}[ \t]*)", 0);
    static const TRegex singleBreak(R"([ \t]*(?<!\n)\n(?!\n)[ \t]*)", 0);
    static const TRegex blanks(R"([ \t]{2,})", 0);
    std::string text;
    text.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        // CRLF and a lone CR both become one "\n", because the patterns below count "\n" only.
        if (AText[i] == '\r') {
            text += '\n';
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else {
            text += AText[i];
        }
    }
    text = manyBreaks.Replace(text, "\n\n").value_or(text);
    // The look-arounds leave paragraph breaks alone, as each of their "\n" has another one beside
    // it. The blanks next to the break are part of the match, so one space remains.
    text = singleBreak.Replace(text, " ").value_or(text);
    text = blanks.Replace(text, " ").value_or(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text)
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    return Core::TrimCopy(out);
}

// The order matters: a document built here holds the body inside a layout table, and the markers
// give the content without that table, while the body element would bring it along and nest it
// once more. Text with neither is treated as a fragment and only loses its shell tags.
std::string ExtractTransportBody(const std::string& AHtml)
{
    std::string content;
    if (TryExtractBetween(AHtml, TransportBodyStartMarker, TransportBodyEndMarker, content))
        return content;
    if (TryExtractElementContent(AHtml, "body", content))
        return content;
    return StripDocumentShell(AHtml);
}

// Gives the style blocks of the head without the base style; empty when there is no head element.
std::string ExtractHeadStyles(const std::string& AHtml)
{
    std::string head;
    if (!TryExtractElementContent(AHtml, "head", head))
        return {};
    std::string result;
    for (const std::string& block : StyleBlocks().FindAll(RemoveBaseStyle(head))) {
        result += block;
        result += "\r\n";
    }
    return Core::TrimCopy(result);
}

std::string BuildTransportHtmlDocument(const std::string& AHtml)
{
    std::string body = Core::TrimCopy(ExtractTransportBody(AHtml));
    // Read from the whole input, since the extracted body no longer has the head.
    std::string styles = ExtractHeadStyles(AHtml);
    // Must come before the sanitising, which would otherwise have to work through the style sheets
    // as part of the body; they are to end up in the head.
    std::string bodyStyles = ExtractBodyStyleBlocks(body);
    body = SanitizeComposeHtml(body);
    if (!bodyStyles.empty()) {
        if (!styles.empty())
            styles += "\r\n";
        // Body styles follow head styles, as they did in the input, so at equal specificity the
        // later body rule still wins.
        styles += bodyStyles;
    }
    if (!styles.empty())
        styles += "\r\n";
    // The base style is written ahead of the message's own styles, which can thus override it at
    // equal specificity. Its data attribute is the mark by which RemoveBaseStyle and
    // ExtractBodyStyleBlocks recognise it.
    std::string document =
        "<!doctype html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
        "<style data-velmora-base-style=\"1\">html,body{margin:0;padding:0;width:100%;}table{border-collapse:collapse;}img{border:0;max-width:100%;}</style>\r\n";
    document += styles;
    document += "</head>\r\n<body style=\"margin:0;padding:0;background-color:#ffffff;\">\r\n";
    document += "<table role=\"presentation\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" "
                "style=\"width:100%;border-collapse:collapse;background-color:#ffffff;\">";
    document += "<tr><td style=\"padding:16px;font-family:Tervane Sans,Calibri,Arial,sans-serif;"
                "font-size:11pt;line-height:1.35;color:#1f1f1f;\">\r\n";
    // The markers enclose the body alone, without the table around it, which is what lets
    // ExtractTransportBody recover it unwrapped.
    document += std::string(TransportBodyStartMarker) + body + std::string(TransportBodyEndMarker) + "\r\n";
    document += "</td></tr></table>\r\n</body>\r\n</html>";
    return document;
}

}
