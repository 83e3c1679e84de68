/*
 * Decides which form of a table cell's content the layout should use, mostly by counting markers
 * and visible characters in the markup instead of building a document from it.
 * ResolveCellStructuredHtml chooses between the cell's two HTML strings, and
 * ShouldPreferStructuredCellOnly weighs a chosen string against the cell's own text, runs and
 * image. The compact-cell tests look for short labels and turn away markup with block structure.
 * Marker counts go through CountHtmlMarker and its 1-based search. The costlier text counts are
 * remembered per thread under an MD5 key, and those that depend on the embedded styles are dropped
 * when the styles change.
 */
#include "HtmlViewer/Viewport/CellHtml.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/IntrinsicWidths.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiToLower;
using Velmora::Core::Trim;

bool IsBlank(std::string_view AText) { return Trim(AText).empty(); }

// The enabled test comes first so that a disabled log costs no formatting, though the caller's
// arguments are still evaluated. A line is cut at 511 characters plus the terminator. The
// arguments pass through C varargs, so they must be plain values that match the format.
template <typename... TArgs>
void LogLine(const char* AFormat, TArgs... AArgs)
{
    if (!IsComponentLogEnabled())
        return;
    char line[512];
    std::snprintf(line, sizeof line, AFormat, AArgs...);
    WriteComponentLog(MailHtmlLogChannel, line);
}

int Len(std::string_view AText) { return static_cast<int>(Utf16Length(AText)); }

// The table solve asks for a cell's structured HTML at every measurement (minimum,
// preferred, raw preferred, constraints, rows), and the cell of every nesting level
// holds the HTML of all levels inside it; the text counts the choice reads are kept per
// HTML (and the embedded styles the inline text depends on), so that each HTML is
// parsed for them once, not once per question at every level above it.
struct TCellTextCounts {
    // The styles under which InlineTextLengths was filled. MeaningfulChars depends on the HTML
    // alone and so survives a change of styles.
    std::string StylesText;
    std::unordered_map<std::string, int> InlineTextLengths;
    std::unordered_map<std::string, int32_t> MeaningfulChars;
};
// The bound holds for each map separately, not for the two together.
constexpr size_t MaxCellTextCountEntries = 4096;
// One cache per thread, so lookups need no lock and a count made on one thread is computed again
// on another.
thread_local TCellTextCounts CellTextCounts;

// Inline text lengths stay valid only as long as the embedded styles are the same: they
// are dropped when the styles change.
void SyncCellTextCountStyles()
{
    const std::string& styles = CurrentSceneBuildContext().EmbeddedStylesText;
    if (styles != CellTextCounts.StylesText) {
        CellTextCounts.StylesText = styles;
        CellTextCounts.InlineTextLengths.clear();
    }
}

template <typename TValue, typename TCompute>
TValue RememberedCount(std::unordered_map<std::string, TValue>& ACounts, std::string AKey, TCompute&& ACompute)
{
    // The iterator is not used after ACompute runs, and the value is stored only afterwards, so a
    // computation that itself fills this map does no harm.
    const auto known = ACounts.find(AKey);
    if (known != ACounts.end())
        return known->second;
    const TValue value = ACompute();
    // A full map is emptied as a whole; there is no ordering by age. The 4097th distinct key finds
    // 4096 entries, clears them and leaves itself as the only one.
    if (ACounts.size() >= MaxCellTextCountEntries)
        ACounts.clear();
    ACounts.emplace(std::move(AKey), value);
    return value;
}

// The length of the inline text of AHtml (the intrinsic-metrics text), trimmed.
int InlineTextLength(const std::string& AHtml)
{
    // Has to come before the lookup, or a length measured under the previous styles would be
    // returned.
    SyncCellTextCountStyles();
    // The digest keeps the keys short where the markup may run to megabytes, at the price of
    // hashing the HTML on each call, hit or miss. The two widths exist only because the extraction
    // returns them, and they are discarded.
    return RememberedCount(CellTextCounts.InlineTextLengths, Md5Hex(AHtml), [&] {
        std::string text;
        float minimum = 0;
        float preferred = 0;
        ExtractIntrinsicInlineHtmlMetrics(AHtml, text, minimum, preferred);
        return Len(Trim(text));
    });
}

int32_t MeaningfulTextChars(std::string_view AHtml)
{
    return RememberedCount(CellTextCounts.MeaningfulChars, Md5Hex(AHtml), [&] { return CountMeaningfulTextChars(AHtml); });
}

bool HasAnyMarker(std::string_view AHtml, std::initializer_list<const char*> AMarkers)
{
    // A limit of 1 ends each count at its first hit, and the first marker found ends the loop.
    for (const char* marker : AMarkers)
        if (CountHtmlMarker(AHtml, marker, 1) > 0)
            return true;
    return false;
}

// The plain text of a cell for the compact tests: line breaks and tabs as spaces, trimmed.
std::string CompactLabel(const THtmlLayoutCell& ACell)
{
    // Each break or tab becomes one space and runs of spaces are not collapsed, so "A\r\nB" has a
    // length of 4 in the callers' limits.
    std::string label = BuildCellPlainText(ACell);
    for (char& c : label)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return std::string(Trim(label));
}

bool RunsAreSingleLineText(const std::vector<THtmlLayoutRun>& ARuns)
{
    // An empty list passes, so a cell without runs is not turned away by this test.
    return std::all_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrText && ARun.Text.find_first_of("\r\n") == std::string::npos;
    });
}

}

int32_t CountHtmlMarker(std::string_view AHtml, std::string_view AMarker, int32_t ALimit)
{
    if (AHtml.empty() || AMarker.empty() || ALimit < 1)
        return 0;
    // The search expects a needle in lower case; folding it once here spares doing so for each
    // hit.
    const std::string marker = Velmora::Core::AsciiLowerCase(AMarker);
    int32_t count = 0;
    size_t from = 1;
    while (count < ALimit) {
        const size_t at = FindTextAsciiNoCase(marker, AHtml, from);
        if (at == 0)
            break;
        ++count;
        // Continues behind the whole hit, which keeps occurrences from overlapping: "aa" in "aaaa"
        // is found at 1 and 3, then the search from 5 finds nothing, giving 2.
        from = at + marker.size();
    }
    return count;
}

size_t FindTextAsciiNoCase(std::string_view ALowerNeedle, std::string_view AText, size_t AStart)
{
    if (ALowerNeedle.empty() || AStart < 1)
        return 0;
    // A lower-case needle (what every marker count passes) is a plain case-blind search,
    // which scans at memchr speed; the markers are counted over whole cell markup.
    if (std::none_of(ALowerNeedle.begin(), ALowerNeedle.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        // Guards the offset passed on below. A start just behind the last character is allowed and
        // simply finds nothing, which is how a count ends after a hit at the very end.
        if (AStart - 1 > AText.size())
            return 0;
        const size_t at = Velmora::Core::AsciiFindIgnoreCase(AText, ALowerNeedle, AStart - 1);
        return at == std::string_view::npos ? 0 : at + 1;
    }
    // Candidates are found by their first character in either case, then compared.
    const char first[] = { ALowerNeedle[0], Velmora::Core::AsciiToUpper(ALowerNeedle[0]), '\0' };
    // Reached only for a needle that holds an upper-case letter.
    size_t i = AStart - 1;
    while (i + ALowerNeedle.size() <= AText.size()) {
        i = AText.find_first_of(first, i);
        // The npos test must come first, since adding the needle's length to npos would wrap
        // around. A candidate too near the end to fit ends the search, because later ones have
        // even less room.
        if (i == std::string_view::npos || i + ALowerNeedle.size() > AText.size())
            return 0;
        size_t k = 1;
        while (k < ALowerNeedle.size() && AsciiToLower(AText[i + k]) == ALowerNeedle[k])
            ++k;
        if (k == ALowerNeedle.size())
            return i + 1;
        ++i;
    }
    return 0;
}

int32_t CountMeaningfulTextChars(std::string_view AHtml)
{
    // Style and script elements, then every tag, become spaces.
    std::string text;
    // The output cannot outgrow the input, because each tag or skipped element shrinks to one
    // space and other bytes are copied one for one.
    text.reserve(AHtml.size());
    size_t i = 0;
    while (i < AHtml.size()) {
        if (AHtml[i] != '<') {
            text += AHtml[i++];
            continue;
        }
        bool skipped = false;
        for (std::string_view name : { std::string_view("style"), std::string_view("script") }) {
            const size_t after = i + 1 + name.size();
            if (after > AHtml.size() || !Velmora::Core::AsciiStartsWithIgnoreCase(AHtml.substr(i + 1), name))
                continue;
            // Requires the name to end here, so "<styled>" is treated as an ordinary tag and the
            // text behind it still counts.
            if (after < AHtml.size() && (std::isalnum(static_cast<unsigned char>(AHtml[after])) || AHtml[after] == '_'))
                continue;
            const size_t open = AHtml.find('>', after);
            if (open == std::string_view::npos)
                break;
            const std::string closeTag = "</" + std::string(name);
            size_t close = Velmora::Core::AsciiFindIgnoreCase(AHtml, closeTag, open + 1);
            // Accepts "</style >" with blanks before the bracket but moves on past "</styles>". If
            // no closing tag is found, skipped stays false and only the opening tag is removed
            // below, which leaves the element's content to be counted.
            while (close != std::string_view::npos) {
                size_t end = close + closeTag.size();
                while (end < AHtml.size() && static_cast<unsigned char>(AHtml[end]) <= ' ')
                    ++end;
                if (end < AHtml.size() && AHtml[end] == '>') {
                    text += ' ';
                    i = end + 1;
                    skipped = true;
                    break;
                }
                close = Velmora::Core::AsciiFindIgnoreCase(AHtml, closeTag, close + 1);
            }
            break;
        }
        if (skipped)
            continue;
        const size_t end = AHtml.find('>', i + 1);
        // A '<' with no '>' after it is kept as text, so "a < b" counts 3 characters.
        if (end == std::string_view::npos) {
            text += AHtml[i++];
            continue;
        }
        text += ' ';
        i = end + 1;
    }
    // References of invisible characters and text placeholders go; the rest counts.
    int32_t count = 0;
    std::string_view rest(text);
    i = 0;
    while (i < rest.size()) {
        const std::string_view tail = rest.substr(i);
        // Both references are six characters long, hence the shared step. Other references are
        // counted as they are written: "&amp;" adds 5.
        if (Velmora::Core::AsciiStartsWithIgnoreCase(tail, "&nbsp;") || Velmora::Core::AsciiStartsWithIgnoreCase(tail, "&zwnj;")) {
            i += 6;
            continue;
        }
        if (tail.starts_with("&#160;")) {
            i += 6;
            continue;
        }
        if (tail.starts_with("&#8204;")) {
            i += 7;
            continue;
        }
        if (tail.starts_with("__VELMORA_UTF32_")) {
            // The prefix is 16 characters long. At least one hex digit and a closing "__" must
            // follow, so "__VELMORA_UTF32_1F600__" is skipped as 23 characters, while an
            // incomplete placeholder is counted like any other text.
            size_t k = 16;
            while (k < tail.size() && Velmora::Core::IsHexDigit(tail[k]))
                ++k;
            if (k > 16 && tail.substr(k).starts_with("__")) {
                i += k + 2;
                continue;
            }
        }
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            ++i;
            continue;
        }
        if (c == 0xC2 && i + 1 < rest.size() && static_cast<unsigned char>(rest[i + 1]) == 0xA0) {
            i += 2;
            continue;
        }
        // Continuation bytes add nothing, so a character counts at its lead byte. A four-byte
        // sequence adds 2, as it takes two UTF-16 units, which keeps the count in the same unit as
        // the lengths.
        if ((c & 0xC0) != 0x80)
            count += c >= 0xF0 ? 2 : 1;
        ++i;
    }
    return count;
}

bool HasMoreMeaningfulText(std::string_view A, std::string_view B)
{
    // Counts both texts anew on each call, without the cache. With 6 characters in B, A needs 10.
    return CountMeaningfulTextChars(A) >= CountMeaningfulTextChars(B) + 4;
}

// A text of exactly MaxStructuredHtmlLength units still passes.
bool IsUsableNestedHtml(std::string_view AHtml) { return !IsBlank(AHtml) && Utf16Length(AHtml) <= MaxStructuredHtmlLength; }

std::string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell)
{
    const std::string content(Trim(ACell.ContentHtml));
    const std::string nested(Trim(ACell.NestedHtml));
    const int contentLength = Len(content);
    const int nestedLength = Len(nested);
    if (!content.empty() && !nested.empty()) {
        // The rules run in order and the first that fits decides. This marker outranks the rest,
        // including the length limit at the end.
        if (CountHtmlMarker(content, "data-htmlviewer-inlineblock-fallback=", 1) > 0)
            return content;
        const int builderColumns = CountHtmlMarker(content, "mj-column-per-", 8);
        const int groupFix = CountHtmlMarker(content, "mj-outlook-group-fix", 8);
        const int inlineBlocks
            = CountHtmlMarker(content, "display:inline-block", 8) + CountHtmlMarker(content, "display: inline-block", 8);
        // Each count stops at its limit of 8, which is ample for a threshold of 2. Column markers
        // alone are not enough: at least two inline blocks must be present too.
        if ((builderColumns >= 2 || groupFix >= 2) && inlineBlocks >= 2) {
            LogLine("cell-structured prefer content builderCols=%d groupFix=%d inline=%d contentLen=%d nestedLen=%d",
                builderColumns, groupFix, inlineBlocks, contentLength, nestedLength);
            return content;
        }
        const int contentImages = CountImageTags(content);
        const int nestedImages = CountImageTags(nested);
        if (contentImages > nestedImages) {
            LogLine("cell-structured prefer content media contentImages=%d nestedImages=%d contentLen=%d nestedLen=%d",
                contentImages, nestedImages, contentLength, nestedLength);
            return content;
        }
        const int tables = CountHtmlMarker(content, "<table", 12);
        const int rows = CountHtmlMarker(content, "<tr", 32);
        const int divs = CountHtmlMarker(content, "<div", 24) + CountHtmlMarker(content, "<section", 8)
            + CountHtmlMarker(content, "<article", 8) + CountHtmlMarker(content, "<center", 8);
        const int nestedTables = CountHtmlMarker(nested, "<table", 12);
        // The cheap marker and length tests stand in front because the inline text has to be
        // extracted on a cache miss. With 40 nested characters, 64 in the content are enough; with
        // 41 it takes 65.
        if (nestedTables >= 1 && ((divs >= 2 && tables >= 1) || rows >= 4 || contentLength >= 1024)) {
            const int contentChars = InlineTextLength(content);
            const int nestedChars = InlineTextLength(nested);
            if (contentChars >= 64 && contentChars >= nestedChars + 24)
                return content;
        }
        if (nestedTables >= 1) {
            const bool complex = (divs >= 4 && tables >= 1) || tables >= 3 || rows >= 10
                || (contentLength >= 4096 && contentLength > nestedLength);
            // Complex content gives way to the nested HTML unless it shows at least four more
            // visible characters. From 12288 units on that comparison is skipped and the nested
            // form is returned at once.
            if (complex || contentLength >= 12288) {
                if (contentLength < 12288 && MeaningfulTextChars(content) >= MeaningfulTextChars(nested) + 4) {
                    LogLine("cell-structured prefer content text contentLen=%d nestedLen=%d", contentLength, nestedLength);
                    return content;
                }
                return nested;
            }
        }
    }
    // Also reached when both forms exist but no rule above decided. Content is then the default,
    // and overlong content yields to the nested form even if that is empty.
    if (content.empty() || Utf16Length(content) > MaxStructuredHtmlLength)
        return nested;
    return content;
}

bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml)
{
    const std::string_view s = AStructuredHtml;
    if (IsBlank(s))
        return false;
    // The tag markers in one pass: each begins with the only '<' it holds, so counting
    // every '<' that starts one gives what a marker-by-marker count gives.
    int tb = 0, tr = 0, dv = 0, td = 0, im = 0, a = 0, p = 0;
    int headings[6] = {};
    for (size_t at = s.find('<'); at != std::string_view::npos; at = s.find('<', at + 1)) {
        const std::string_view rest = s.substr(at + 1);
        const auto starts = [&](std::string_view AName) {
            return rest.size() >= AName.size() && Velmora::Core::AsciiEqualsIgnoreCase(rest.substr(0, AName.size()), AName);
        };
        // A '<' as the last character leaves nothing to look at, and rest[0] below would read past
        // the end.
        if (rest.empty())
            break;
        // Setting bit 0x20 folds an ASCII capital to lower case: 'T' (0x54) becomes 't' (0x74). A
        // closing tag begins with '/', which no case matches, so only opening tags count.
        switch (rest[0] | 0x20) {
        case 't':
            tb += starts("table");
            tr += starts("tr");
            td += starts("td");
            break;
        case 'd':
            dv += starts("div");
            break;
        case 'i':
            im += starts("img");
            break;
        case 'a':
            // Only the first letter is checked, so "<article" counts here as well as "<a"; the 'p'
            // case takes "<picture" in the same way.
            ++a;
            break;
        case 'p':
            ++p;
            break;
        case 'h':
            if (rest.size() >= 2 && rest[1] >= '1' && rest[1] <= '6')
                ++headings[rest[1] - '1'];
            break;
        default:
            break;
        }
    }
    // The caps are applied after the pass, giving the values that counting with these limits
    // would. The thresholds below must stay at or under them or they could not be reached.
    tb = std::min(tb, 8);
    tr = std::min(tr, 20);
    dv = std::min(dv, 20);
    td = std::min(td, 24);
    im = std::min(im, 16);
    a = std::min(a, 24);
    p = std::min(p, 24);
    int h = 0;
    // Capped per heading level and then added: six h2 and one h1 give 4 + 1 = 5.
    for (int count : headings)
        h += std::min(count, 4);
    const int br = CountHtmlMarker(s, "<br", 40);
    const int bt = CountHtmlMarker(s, "buttonwrapper", 6) + CountHtmlMarker(s, "buttonclass", 6);
    // The rules below compare the length with bounds up to 12,288 units only, and the
    // cell's two HTML forms only with zero (every code point is a unit or two): none of
    // them is counted further than that.
    const int l = static_cast<int>(Utf16LengthUpTo(s, 12288));
    const int lc = Trim(ACell.ContentHtml).empty() ? 0 : 1;
    const int ln = Trim(ACell.NestedHtml).empty() ? 0 : 1;
    const int e = HasMeaningfulWhitespaceNormalizedText(ACell.Text) ? Len(Trim(ACell.Text)) : 0;
    // Whether the cell has something of its own to draw: an image, runs, or at least 24 units of
    // text. Most rules below require it, so that a cell without such content is judged by the bulk
    // of its markup.
    const bool own = !IsBlank(ACell.ImageUrl) || !ACell.Runs.empty() || e >= 24;
    const bool presentation = own && ACell.TableIsPresentation;
    const bool anyHtml = lc > 0 || ln > 0;
    // An image link (a logo, a banner) is drawn from the cell's own image.
    if (!IsBlank(ACell.ImageUrl) && ACell.Runs.empty() && e <= 24 && im == 1 && a >= 1 && a <= 2 && p == 0 && h == 0
        && br <= 1 && tb <= 2 && tr <= 2 && td <= 2)
        return false;
    // Would also claim an image link that carries both HTML forms, which is why the exit above has
    // to stand before it.
    if (own && lc > 0 && ln > 0)
        return true;
    // Sheer size or nesting is enough here, whether or not the cell has content of its own.
    if (l >= 12288 || tb >= 4 || tr >= 14 || (tb >= 3 && dv >= 8))
        return true;
    if (own && lc > 0 && tb >= 1 && ((td >= 2 && tr >= 1) || im >= 2 || l >= 768))
        return true;
    if (presentation && anyHtml
        && ((ACell.RowSpan > 1 && tb >= 1) || (tb >= 1 && td >= 3 && (im >= 1 || e >= 24)) || (tb >= 2 && tr >= 3)
            || (l >= 640 && (td >= 4 || im >= 1))))
        return true;
    if (presentation && tb >= 1 && (a >= 1 || td >= 2 || tr >= 2 || (im >= 1 && (td >= 1 || e >= 24))))
        return true;
    if (presentation && im >= 2) {
        // The lower-case copy of the whole markup is made only once the cheap image count has
        // passed.
        const std::string lower = Velmora::Core::AsciiLowerCase(s);
        if ((lower.find("max-height:0") != std::string::npos || lower.find("height:0") != std::string::npos)
            && (lower.find("position:relative") != std::string::npos || lower.find("overflow:hidden") != std::string::npos
                || lower.find("display:inline-block") != std::string::npos))
            return true;
    }
    if (presentation && anyHtml
        && ((p >= 3 && (br >= 4 || e >= 96)) || (h >= 1 && (p >= 2 || dv >= 3)) || (bt >= 1 && (p >= 2 || h >= 1))
            || (dv >= 4 && (a >= 1 || im >= 1) && l >= 512)))
        return true;
    if (!ACell.Runs.empty() && tb >= 2 && (e >= 96 || l >= 4096))
        return true;
    if (own && ((tb >= 1 && td >= 4 && (im >= 1 || e >= 48)) || (tb >= 2 && tr >= 4) || (dv >= 6 && (im >= 1 || e >= 64))))
        return true;
    return false;
}

std::string JoinRunTexts(const std::vector<THtmlLayoutRun>& ARuns)
{
    std::string text;
    for (const THtmlLayoutRun& run : ARuns) {
        // Blank runs are skipped before the separator is added, so " a ", "  " and "b" join to "a
        // b" without a double space.
        const std::string_view piece = Trim(run.Text);
        if (piece.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += piece;
    }
    return text;
}

THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText)
{
    // Copies the cell's text styling but not its padding or borders. A field left out here keeps
    // the run's default, so a new text property needs a line of its own.
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AText;
    run.FontSize = ACell.FontSize;
    run.FontFamily = ACell.FontFamily;
    run.FontColor = ACell.FontColor;
    run.BackgroundColor = ACell.BackgroundColor;
    run.Bold = ACell.Bold;
    run.Italic = ACell.Italic;
    run.Underline = ACell.Underline;
    run.StrikeThrough = ACell.StrikeThrough;
    run.LineHeight = ACell.LineHeight;
    run.LetterSpacing = ACell.LetterSpacing;
    run.TextDirection = ACell.TextDirection;
    run.UnicodeBidiKind = ACell.UnicodeBidiKind;
    run.PreserveWhitespace = ACell.PreserveWhitespace;
    run.PreserveLineBreaks = ACell.PreserveLineBreaks;
    run.NoWrapText = ACell.NoWrapText;
    run.WordBreakKind = ACell.WordBreakKind;
    run.OverflowWrapKind = ACell.OverflowWrapKind;
    run.LinkHref = ACell.LinkHref;
    return run;
}

float GetCellHorizontalChrome(const THtmlLayoutCell& ACell)
{
    return ACell.PaddingLeft + ACell.PaddingRight + HorizontalBorderOf(ACell);
}

bool IsCompactActionCell(const THtmlLayoutCell& ACell)
{
    // Works on the fields alone and requires both HTML forms to be blank; a linked label that
    // comes with markup is left to HasCompactActionLinkChrome.
    return ACell.SectionKind == mlsCta && !IsBlank(ACell.LinkHref) && IsBlank(ACell.ImageUrl) && IsBlank(ACell.NestedHtml)
        && IsBlank(ACell.ContentHtml) && (!IsBlank(ACell.Text) || !ACell.Runs.empty())
        && (ACell.BackgroundColor != 0 || ACell.BorderWidth > 0 || ACell.BorderRadius > 0);
}

bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell)
{
    if (!ACell.TableIsPresentation || !IsBlank(ACell.ImageUrl))
        return false;
    // A border counts only when it runs along all edges, so a single rule under a label does not
    // make it a button.
    const bool chrome = ACell.BackgroundColor != 0 || (ACell.BorderWidth > 0 && ACell.BorderEdges == AllBorderEdges)
        || ACell.BorderRadius > 0;
    if (!chrome)
        return false;
    const std::string label = CompactLabel(ACell);
    const size_t length = Utf16Length(label);
    if (length < 1 || length > 48)
        return false;
    const std::string html(Trim(ResolveCellStructuredHtml(ACell)));
    // When there is HTML, it alone decides; the cell's link and runs are not consulted after it.
    if (!html.empty())
        return IsSingleLinkLabelHtml(ACell, label, html);
    if (!IsBlank(ACell.LinkHref))
        return true;
    if (!RunsAreSingleLineText(ACell.Runs))
        return false;
    std::string link;
    bool any = false;
    // Runs with text must each carry a link, and the same one apart from case and outer blanks.
    // Blank runs are ignored, and with no texted run the answer is false.
    for (const THtmlLayoutRun& run : ACell.Runs) {
        if (IsBlank(run.Text))
            continue;
        if (IsBlank(run.LinkHref))
            return false;
        if (!any)
            link = run.LinkHref;
        else if (!AsciiEqualsIgnoreCase(Trim(link), Trim(run.LinkHref)))
            return false;
        any = true;
    }
    return any;
}

bool IsSingleLinkLabelHtml(const THtmlLayoutCell&, const std::string& ALabel, const std::string& AHtml)
{
    const size_t length = Utf16Length(ALabel);
    if (length < 1 || length > 48 || IsBlank(AHtml))
        return false;
    // A limit of 2 is enough to tell one link from several. The markers are prefixes, so "<a" also
    // counts "<abbr" and "<p" in the list below also rejects "<pre".
    if (CountHtmlMarker(AHtml, "<a", 2) != 1 || CountHtmlMarker(AHtml, "<img", 1) > 0)
        return false;
    return !HasAnyMarker(AHtml,
        { "<table", "<tr", "<td", "<div", "<p", "<ul", "<ol", "<li", "<br", "<section", "<article", "<center" });
}

bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::string& AHtml)
{
    if (!ACell.TableIsPresentation || !IsBlank(ACell.ImageUrl))
        return false;
    const std::string label = CompactLabel(ACell);
    const size_t length = Utf16Length(label);
    if (length < 1 || length > 64)
        return false;
    // Blank HTML passes, which leaves the label and the runs to decide.
    if (!IsBlank(AHtml)
        && HasAnyMarker(AHtml, { "<table", "<tr", "<td", "<div", "<p", "<ul", "<ol", "<li", "<br", "<img", "<picture",
                                   "<section", "<article", "<center" }))
        return false;
    if (!RunsAreSingleLineText(ACell.Runs))
        return false;
    int meaningful = 0;
    for (const THtmlLayoutRun& run : ACell.Runs)
        if (HasMeaningfulWhitespaceNormalizedText(run.Text))
            ++meaningful;
    if (meaningful > 3)
        return false;
    // Counts the steps from a separator into a word, so repeated spaces add nothing: "Pay  now"
    // gives 2.
    int words = 0;
    bool inWord = false;
    for (char c : label) {
        const bool separator = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return words <= 8;
}

}
