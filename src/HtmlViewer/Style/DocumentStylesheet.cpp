/*
 * Collects the text of the style elements in a piece of HTML, turns it into a THtmlCssStylesheet
 * and decides which @media blocks count for a given viewport. BuildDocumentStylesheet drives the
 * path: style texts are extracted and cleaned, looked up in a process-wide cache, and on a miss
 * parsed block by block into rules, one for each selector kept. Media conditions are evaluated
 * during parsing, so a finished sheet holds only the rules that applied at its viewport and device
 * size, and those sizes are part of the cache key. The cache is shared between threads behind a
 * mutex, while the memo of cleaned texts is kept per thread.
 */
#include "HtmlViewer/Style/DocumentStylesheet.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

    // One cached parse result. StyleText holds the joined style texts the sheet was built from,
    // and Sheet is owned by the cache: callers get clones of it, not the object itself.
    struct TCachedSheet {
        std::string StyleText; // compared on a hit: the 64-bit hash alone could collide
        std::unique_ptr<THtmlCssStylesheet> Sheet;
    };

    // Sheets and Order hold the same keys and change together under Lock. Order runs from the
    // oldest insertion to the newest and decides what is evicted; a hit does not move its key, so
    // this is first in, first out.
    struct TDocumentStylesheetCache {
        std::mutex Lock;
        std::unordered_map<std::string, TCachedSheet> Sheets;
        std::deque<std::string> Order;
    };

    // The function-local static is built on first use, and the language makes that initialisation
    // thread-safe. Its contents still need the Lock.
    TDocumentStylesheetCache& DocumentCache()
    {
        static TDocumentStylesheetCache cache;
        return cache;
    }

    // Nesting of @media and @supports blocks that is still entered; deeper blocks give
    // no rules, so hostile nesting cannot exhaust the stack.
    constexpr int MaxBlockNesting = 32;

    // Converts between the zero-based offsets used here and the one-based positions of
    // FastPosText, where 0 means not found: a hit at the very start comes back as 1 and is
    // returned as 0.
    size_t FindText(std::string_view AText, std::string_view APart, size_t AFrom)
    {
        size_t position = FastPosText(APart, AText, AFrom + 1);
        return position == 0 ? std::string_view::npos : position - 1;
    }

    // Comments ("/* */") and HTML comment delimiters become one space each. An unclosed
    // comment stays as written, as the pattern /\*.*?\*/ leaves it.
    std::string CleanStyleText(std::string_view AText)
    {
        // The text between the marks is copied in one piece each.
        std::string withoutComments;
        withoutComments.reserve(AText.size());
        size_t i = 0;
        while (i < AText.size()) {
            const size_t start = AText.find("/*", i);
            if (start == std::string_view::npos) {
                withoutComments.append(AText.substr(i));
                break;
            }
            withoutComments.append(AText.substr(i, start - i));
            const size_t end = AText.find("*/", start + 2);
            if (end == std::string_view::npos) {
                withoutComments.append(AText.substr(start));
                break;
            }
            withoutComments += ' ';
            i = end + 2;
        }
        // The second pass runs on text without comments, so HTML comment delimiters inside a
        // closed CSS comment are already gone with it.
        std::string result;
        result.reserve(withoutComments.size());
        const std::string_view text = withoutComments;
        for (size_t j = 0; j < text.size();) {
            // Only a '<' or a '-' can begin "<!--" or "-->".
            const size_t mark = text.find_first_of("<-", j);
            if (mark == std::string_view::npos) {
                result.append(text.substr(j));
                break;
            }
            result.append(text.substr(j, mark - j));
            j = mark;
            if (text.compare(j, 4, "<!--") == 0) {
                result += ' ';
                j += 4;
            } else if (text.compare(j, 3, "-->") == 0) {
                result += ' ';
                j += 3;
            } else {
                // A lone '<' or '-' is ordinary text. Stepping over exactly one character
                // guarantees progress and still finds a mark that begins at the next one: in
                // "--->" the first '-' is copied and the rest becomes a space.
                result += text[j++];
            }
        }
        return result;
    }

    // Folds all texts into one 64-bit value; the unsigned multiplication wraps by design. The
    // bytes are read as unsigned char, so values above 0x7F give the same hash whether or not
    // plain char is signed.
    uint64_t HashStyleTexts(const std::vector<std::string>& ATexts)
    {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (const std::string& text : ATexts) {
            for (unsigned char c : text)
                hash = (hash ^ c) * 0x100000001B3ull;
            // An extra step ends each text, so the boundaries count as well: "ab" and "c" are
            // hashed differently from "a" and "bc".
            hash = (hash ^ 0xFF) * 0x100000001B3ull;
        }
        return hash;
    }

    // Sizes enter the cache key as whole hundredths: 320.5 gives 32050. Widths that round to the
    // same hundredth share one cached sheet, and with it the media decisions made for the first of
    // them.
    long long RoundHundredths(float AValue)
    {
        return std::llrint(static_cast<double>(AValue) * 100);
    }

    // Walks the text as a sequence of at-statements and "prelude { body }" blocks, calling itself
    // for the bodies of conditional groups. All pieces are views into AText, which must stay alive
    // during the call. Comments are not recognised here, so the text has to be cleaned before.
    void ParseBlocks(std::string_view AText, THtmlCssStylesheet& AStylesheet, const THtmlMediaContext& AContext,
        int ANesting)
    {
        size_t i = 0;
        while (i < AText.size()) {
            while (i < AText.size() && IsCssSpaceChar(AText[i]))
                ++i;
            if (i >= AText.size())
                return;
            size_t blockStart = i;
            // An at-rule may end at a semicolon without having a block. In "@import url(a;b);
            // p{color:red}" the first ';' lies inside parentheses and is passed over, the second
            // ends the statement, and parsing goes on at "p". Without this step the import would
            // be taken as part of the prelude of the "p" block.
            if (AText[i] == '@') {
                int depth = 0;
                size_t j = i;
                bool statement = false;
                while (j < AText.size()) {
                    char c = AText[j];
                    if (c == '"' || c == '\'') {
                        // A quoted string is skipped as a whole, so semicolons, braces and
                        // parentheses in it do not count. An unclosed string runs to the end of
                        // the text.
                        size_t close = AText.find(c, j + 1);
                        j = close == std::string_view::npos ? AText.size() : close + 1;
                        continue;
                    }
                    if (c == '(')
                        ++depth;
                    else if (c == ')' && depth > 0)
                        --depth;
                    else if (c == ';' && depth == 0) {
                        statement = true;
                        break;
                    } else if (c == '{' && depth == 0)
                        break;
                    ++j;
                }
                if (statement) {
                    i = j + 1;
                    continue;
                }
            }
            size_t open = AText.find('{', blockStart);
            if (open == std::string_view::npos)
                return;
            std::string_view prelude = CssTrim(AText.substr(blockStart, open - blockStart));
            // Counts braces to find the partner of the opening one. For "@media
            // screen{p{color:red}}" the depth goes 1, 2, 1, 0, so the body is "p{color:red}" and
            // not just the part up to the first '}'.
            int depth = 0;
            size_t close = std::string_view::npos;
            for (size_t j = open; j < AText.size(); ++j) {
                if (AText[j] == '{')
                    ++depth;
                else if (AText[j] == '}' && --depth == 0) {
                    close = j;
                    break;
                }
            }
            // A block that is never closed takes the rest of the text as its body, so
            // "p{color:red" still gives its rule. Nothing can follow such a block, and the loop
            // ends below.
            size_t bodyEnd = close == std::string_view::npos ? AText.size() : close;
            std::string_view body = CssTrim(AText.substr(open + 1, bodyEnd - open - 1));
            if (!prelude.empty() && !body.empty()) {
                if (FastStartsText("@media", prelude)) {
                    // The outermost call has nesting 0, so 32 blocks inside one another are
                    // entered and a 33rd is dropped with everything in it. A block whose media
                    // condition fails is dropped in the same way.
                    if (ANesting < MaxBlockNesting && EvaluateMediaPrelude(prelude, AContext))
                        ParseBlocks(body, AStylesheet, AContext, ANesting + 1);
                } else if (FastStartsText("@supports", prelude)) {
                    if (ANesting < MaxBlockNesting)
                        ParseBlocks(body, AStylesheet, AContext, ANesting + 1);
                } else if (prelude.front() != '@') {
                    // Only preludes that do not begin with '@' are selectors. Other at-rules with
                    // a block, such as @font-face or @keyframes, are passed over with their body,
                    // so their inner blocks do not turn into rules.
                    AddStyleRules(prelude, body, AStylesheet);
                }
            }
            if (close == std::string_view::npos)
                return;
            i = close + 1;
        }
    }

    // Height used for the height, orientation and aspect-ratio features. The fallback keeps these
    // answerable when no device height is known; the device-height feature reads the raw value
    // instead and then does not match.
    float FeatureHeight(const THtmlMediaContext& AContext)
    {
        return AContext.DeviceHeight > 0 ? AContext.DeviceHeight : 768;
    }

}

namespace {

// CleanStyleText through a memo of the thread's last few texts: the nested fragments of a
// mail are laid out one after the other with the mail's style elements in front of them,
// and those are cleaned once, not once per fragment.
std::string CleanStyleTextRemembered(std::string_view AText)
{
    struct TEntry {
        std::string Raw;
        std::string Clean;
    };
    constexpr size_t Entries = 8;
    // Texts this short are cleaned faster than they are compared and copied; past the
    // upper bound a thread would keep too much. (A clean costs some 30 instructions a
    // byte, a look-up that hits compares the lengths of the kept texts and one text.)
    constexpr size_t MinRememberedLength = 32;
    // Cleaning never lengthens a text, so with eight entries of a raw and a clean text each, a
    // thread keeps at most 16 MiB of characters.
    constexpr size_t MaxRememberedLength = size_t(1) << 20;
    if (AText.size() < MinRememberedLength || AText.size() > MaxRememberedLength)
        return CleanStyleText(AText);
    // Being thread_local, the memo needs no lock. Entries fill up to eight, after which the slots
    // are overwritten in turn.
    thread_local std::vector<TEntry> kept;
    thread_local size_t next = 0;
    for (const TEntry& entry : kept)
        if (entry.Raw == AText)
            return entry.Clean;
    TEntry entry { std::string(AText), CleanStyleText(AText) };
    // The copy to return is taken before the entry is moved into the memo, since the moved-from
    // strings can no longer be relied on.
    std::string clean = entry.Clean;
    if (kept.size() < Entries)
        kept.push_back(std::move(entry));
    else
        kept[next++ % Entries] = std::move(entry);
    return clean;
}

}

// Returns the cleaned content of each closed style element in document order. Empty elements stay
// in the list as empty strings, so the number of texts matches the number of elements found.
std::vector<std::string> ExtractStyleTexts(std::string_view AHtml)
{
    std::vector<std::string> texts;
    size_t i = 0;
    while (true) {
        size_t start = FindText(AHtml, "<style", i);
        if (start == std::string_view::npos)
            break;
        size_t after = start + 6;
        // "\b": the tag name ends here.
        if (after < AHtml.size()) {
            char c = AHtml[after];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c) || c == '_') {
                // A longer tag name such as "<styled" is no style element; the search resumes
                // right behind the matched part.
                i = after;
                continue;
            }
        }
        size_t tagEnd = AHtml.find('>', after);
        if (tagEnd == std::string_view::npos)
            break;
        size_t end = FindText(AHtml, "</style>", tagEnd + 1);
        // Without an end tag no later style element can close either.
        if (end == std::string_view::npos)
            break;
        texts.push_back(CleanStyleTextRemembered(AHtml.substr(tagEnd + 1, end - tagEnd - 1)));
        i = end + 8;
    }
    return texts;
}

// Returns a sheet that belongs to the caller, either a clone of the cached one or a freshly parsed
// one. AViewportWidth takes part in the media decisions and is set on the sheet in both cases.
std::unique_ptr<THtmlCssStylesheet> BuildDocumentStylesheet(std::string_view AHtml, float AViewportWidth)
{
    THtmlMediaContext context;
    context.ViewportWidth = AViewportWidth;
    context.DeviceWidth = GetDeviceWidth(AViewportWidth);
    context.DeviceHeight = GetDeviceHeight(0);
    std::vector<std::string> texts = ExtractStyleTexts(AHtml);
    std::string joined;
    for (const std::string& text : texts) {
        joined += text;
        // The separator byte does not occur in valid UTF-8, so the joined text also shows where
        // one style element ends and the next begins.
        joined += '\xFF';
    }
    // Sixteen hexadecimal digits and the terminating null.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llX", static_cast<unsigned long long>(HashStyleTexts(texts)));
    std::string key = std::to_string(RoundHundredths(AViewportWidth)) + "|"
        + std::to_string(RoundHundredths(context.DeviceWidth)) + "|"
        + std::to_string(RoundHundredths(context.DeviceHeight)) + "|" + std::to_string(texts.size()) + "|" + hash;
    TDocumentStylesheetCache& cache = DocumentCache();
    {
        // The lock covers only the look-up and, further down, the insertion. Parsing happens
        // between the two without it, so a large sheet does not hold up other threads; the price
        // is that two threads may parse the same text at the same time.
        std::lock_guard lock(cache.Lock);
        auto found = cache.Sheets.find(key);
        if (found != cache.Sheets.end() && found->second.StyleText == joined) {
            auto copy = found->second.Sheet->CloneRulesOnly();
            // The cached sheet may have been built for a width that differs by less than a
            // hundredth, so the clone gets the exact one.
            copy->SetViewportWidth(AViewportWidth);
            return copy;
        }
    }
    auto sheet = std::make_unique<THtmlCssStylesheet>();
    sheet->SetCacheNamespace(key);
    sheet->SetViewportWidth(AViewportWidth);
    for (const std::string& text : texts)
        ParseStylesheetText(text, *sheet, context);
    {
        std::lock_guard lock(cache.Lock);
        auto found = cache.Sheets.find(key);
        // The key is looked up again because another thread may have inserted it meanwhile. If it
        // is present, the existing entry stays and this sheet is simply returned; the same happens
        // when a different text has the same key.
        if (found == cache.Sheets.end()) {
            // Room is made before the insertion, oldest key first, so the count does not pass the
            // capacity. Both containers have to lose the key, or Order would name sheets that are
            // gone.
            while (cache.Order.size() >= DocumentStylesheetCacheCapacity) {
                cache.Sheets.erase(cache.Order.front());
                cache.Order.pop_front();
            }
            // The cache keeps its own clone, because the sheet itself goes to the caller, who is
            // free to change it.
            cache.Sheets.emplace(key, TCachedSheet { joined, sheet->CloneRulesOnly() });
            cache.Order.push_back(key);
        }
    }
    return sheet;
}

// Rebuilds the style elements of AHtml as plain ones that hold only the cleaned, trimmed text,
// separated by line breaks. Elements left empty by the cleaning are dropped, and the result is
// empty when none remain. ExtractStyleTexts can read the result again.
std::string ExtractEmbeddedStyleElements(std::string_view AHtml)
{
    if (CssTrim(AHtml).empty())
        return {};
    std::string result;
    for (const std::string& text : ExtractStyleTexts(AHtml)) {
        std::string_view trimmed = CssTrim(text);
        if (trimmed.empty())
            continue;
        if (!result.empty())
            result += "\r\n";
        result += "<style data-htmlviewer-embedded-styles=\"1\">";
        result += trimmed;
        result += "</style>";
    }
    return result;
}

// Adds the rules of AText to those already in AStylesheet. The text should have gone through the
// cleaning of ExtractStyleTexts, since a brace inside a comment would count as a real one.
void ParseStylesheetText(std::string_view AText, THtmlCssStylesheet& AStylesheet, const THtmlMediaContext& AContext)
{
    ParseBlocks(AText, AStylesheet, AContext, 0);
}

// Adds one rule for each selector of the list: "h1, h2" with one body gives two rules, each with
// its own specificity, that share the parsed declarations. An empty body adds nothing.
void AddStyleRules(std::string_view ASelectors, std::string_view ABody, THtmlCssStylesheet& AStylesheet)
{
    std::string_view body = CssTrim(ABody);
    if (body.empty())
        return;
    // One parsed block for every selector of the list.
    std::shared_ptr<const THtmlCssDeclarationBlock> declarations = SharedCssDeclarationBlock(body, true);
    // Commas inside ":is()", ":where()", ":not()" and attribute values belong to their
    // selector.
    for (std::string_view selector : SplitSelectorListViews(ASelectors)) {
        // Nesting beyond what matching evaluates could never match: the rule goes.
        if (SelectorNestingDepth(selector) >= MaxSelectorNesting)
            continue;
        THtmlCssRule rule;
        rule.Selector = std::string(selector);
        rule.StyleText = std::string(body);
        rule.Declarations = declarations;
        rule.Specificity = SelectorSpecificity(rule.Selector);
        THtmlCssSelectorKind kind = mskComplex;
        if (ParseSelectorKey(LastCompoundOfSelector(rule.Selector), kind, rule.TagName, rule.ClassName, rule.IdName)) {
            rule.SelectorKind = kind;
        } else {
            // Without a usable key the rule is filed as complex, and the names are cleared so that
            // nothing a failed parse may have written is taken for a key.
            rule.SelectorKind = mskComplex;
            rule.TagName.clear();
            rule.ClassName.clear();
            rule.IdName.clear();
        }
        // The key names the rightmost compound; a selector with more in it stays complex
        // for matching but is filed under that key.
        AStylesheet.AddRule(rule);
    }
}

// The parts are copied into strings of their own, so they may outlive AText.
std::vector<std::string> SplitMediaQueryList(std::string_view AText, char ASeparator)
{
    std::vector<std::string> parts;
    for (std::string_view part : SplitCssTopLevel(AText, ASeparator))
        parts.emplace_back(part);
    return parts;
}

// Returns the content of each outermost pair of parentheses: "(min-width:600px) and
// (max-width:900px)" gives "min-width:600px" and "max-width:900px". Text between the groups is
// ignored, and inner parentheses stay within their group.
std::vector<std::string> ExtractMediaFeatureGroups(std::string_view AText)
{
    std::vector<std::string> groups;
    size_t i = 0;
    while (i < AText.size()) {
        if (AText[i] != '(') {
            ++i;
            continue;
        }
        int depth = 0;
        size_t j = i;
        for (; j < AText.size(); ++j) {
            if (AText[j] == '(')
                ++depth;
            else if (AText[j] == ')' && --depth == 0)
                break;
        }
        if (j >= AText.size())
            break;
        std::string_view group = CssTrim(AText.substr(i + 1, j - i - 1));
        if (!group.empty())
            groups.emplace_back(group);
        i = j + 1;
    }
    return groups;
}

// True as soon as one query of the comma-separated list holds. For "@media only screen and
// (max-width:600px)" at a width of 500, "only" is removed, "screen" is accepted as the type, the
// leading "and" goes, and the group is compared as 600 against 500, which holds.
bool EvaluateMediaPrelude(std::string_view APrelude, const THtmlMediaContext& AContext)
{
    std::string prelude = CssTrimLower(APrelude);
    if (!StartsWith(prelude, "@media"))
        return false;
    for (const std::string& query : SplitMediaQueryList(CssTrim(std::string_view(prelude).substr(6)), ',')) {
        std::string q = CssTrimLower(query);
        if (q.empty())
            continue;
        bool negate = false;
        if (StartsWith(q, "only ")) {
            q = std::string(CssTrim(std::string_view(q).substr(5)));
        } else if (StartsWith(q, "not ")) {
            q = std::string(CssTrim(std::string_view(q).substr(4)));
            if (StartsWith(q, "only "))
                q = std::string(CssTrim(std::string_view(q).substr(5)));
            // Only remembered here: the negation applies to the whole query, type and features
            // together. "not print" holds because the type fails first and the result is then
            // turned round.
            negate = true;
        }
        bool ok = true;
        if (!q.empty() && q[0] != '(') {
            // The type ends at a space or an opening parenthesis. If neither follows, it is the
            // whole query, no feature groups are left, and the type alone decides.
            size_t end = q.find_first_of(" (");
            std::string type(CssTrim(std::string_view(q).substr(0, end)));
            ok = type == "all" || type == "screen";
            q = end == std::string::npos ? std::string() : std::string(CssTrim(std::string_view(q).substr(end)));
        }
        while (StartsWith(q, "and "))
            q = std::string(CssTrim(std::string_view(q).substr(4)));
        if (ok)
            for (const std::string& group : ExtractMediaFeatureGroups(q))
                if (!EvaluateMediaFeature(group, AContext)) {
                    ok = false;
                    break;
                }
        if (negate ? !ok : ok)
            return true;
    }
    return false;
}

// Looks up the size behind a feature name of the range syntax. A size that is not positive counts
// as unknown and gives false, so no range comparison is made with it.
bool GetMediaFeatureValue(std::string_view AName, const THtmlMediaContext& AContext, float& AValue)
{
    if (AName == "width")
        AValue = AContext.ViewportWidth;
    else if (AName == "device-width")
        AValue = AContext.DeviceWidth;
    else if (AName == "height")
        AValue = FeatureHeight(AContext);
    else if (AName == "device-height")
        AValue = AContext.DeviceHeight;
    else
        return false;
    return AValue > 0;
}

// Compares with a tolerance of 0.01 for fractional sizes. Values that close count as equal:
// 600.005 passes "<=" against 600, and 599.995 does not pass "<".
bool CompareMediaRange(float ALeft, float ARight, std::string_view AOperator)
{
    if (AOperator == "<")
        return ALeft < ARight - 0.01f;
    if (AOperator == "<=")
        return ALeft <= ARight + 0.01f;
    if (AOperator == ">")
        return ALeft > ARight + 0.01f;
    if (AOperator == ">=")
        return ALeft >= ARight - 0.01f;
    return false;
}

// Compares an actual size with the value of a "name: value" feature; the prefix of the name
// chooses the direction. An unknown size, an empty value or a negative length does not match.
bool MatchMediaLengthFeature(float AActual, std::string_view AName, std::string_view AValue)
{
    if (AActual <= 0 || CssTrim(AValue).empty())
        return false;
    float a = ParseCssLength(AValue, -1, AActual, 0);
    if (a < 0)
        return false;
    if (StartsWith(AName, "max-"))
        return a + 0.01f >= AActual;
    if (StartsWith(AName, "min-"))
        return AActual >= a - 0.01f;
    // Without a prefix the sizes must agree to within half a unit: 600 accepts 599.5 to 600.5.
    return std::fabs(AActual - a) <= 0.5f;
}

// Converts a resolution to dots per pixel, with 96 dots per inch as 1: "144dpi" gives 1.5. A
// number with another unit or none is taken as that ratio already. Text without a number leaves
// ADppx untouched and gives false.
bool ParseMediaResolution(std::string_view AText, float& ADppx)
{
    std::string t = CssTrimLower(AText);
    std::string number = ExtractCssNumberText(t);
    if (number.empty())
        return false;
    float d = StrToFloatInvariantDef(number, -1);
    if (EndsWith(t, "dpi"))
        d /= 96;
    else if (EndsWith(t, "dpcm"))
        d = d * 2.54f / 96;
    ADppx = d;
    return d >= 0;
}

// Evaluates the content of one parenthesised group. The range forms are tried first, from the
// longest to the shortest, and the first pattern that matches decides alone; only text that fits
// none of them is read as "name: value" or a bare name.
bool EvaluateMediaFeature(std::string_view AText, const THtmlMediaContext& AContext)
{
    std::string t = CssTrimLower(AText);
    if (t.empty())
        return false;
    const char* features = "(width|height|device-width|device-height)";
    // For "400px <= width <= 800px", groups 1 to 5 are the lower bound, its operator, the feature,
    // the second operator and the upper bound; group 0 is the whole match, hence the test for six.
    // At a width of 600 both comparisons hold.
    TRegExMatch both = CachedRegExMatch(t,
        std::string(R"(^\s*([^\s]+)\s*(<=|<)\s*)") + features + R"(\s*(<=|<)\s*([^\s]+)\s*$)");
    float v = 0;
    if (both.Success && both.Groups.size() >= 6) {
        if (GetMediaFeatureValue(both.Groups[3].Value, AContext, v)) {
            float a = ParseCssLength(both.Groups[1].Value, -1, v, 0);
            float b = ParseCssLength(both.Groups[5].Value, -1, v, 0);
            if (a < 0 || b < 0)
                return false;
            return CompareMediaRange(a, v, both.Groups[2].Value) && CompareMediaRange(v, b, both.Groups[4].Value);
        }
        return false;
    }
    // The two-character operators must stand before the one-character ones. Otherwise
    // "width<=600px" could match as "<" with "=600px" as the value.
    TRegExMatch featureFirst
        = CachedRegExMatch(t, std::string(R"(^\s*)") + features + R"(\s*(<=|>=|<|>)\s*([^\s]+)\s*$)");
    if (featureFirst.Success && featureFirst.Groups.size() >= 4) {
        if (GetMediaFeatureValue(featureFirst.Groups[1].Value, AContext, v)) {
            float a = ParseCssLength(featureFirst.Groups[3].Value, -1, v, 0);
            return a >= 0 && CompareMediaRange(v, a, featureFirst.Groups[2].Value);
        }
        return false;
    }
    // Here the value stands on the left, as in "600px <= width", and the operands are compared in
    // the order they are written, so the operator needs no reversal.
    TRegExMatch valueFirst
        = CachedRegExMatch(t, std::string(R"(^\s*([^\s]+)\s*(<=|>=|<|>)\s*)") + features + R"(\s*$)");
    if (valueFirst.Success && valueFirst.Groups.size() >= 4) {
        if (GetMediaFeatureValue(valueFirst.Groups[3].Value, AContext, v)) {
            float a = ParseCssLength(valueFirst.Groups[1].Value, -1, v, 0);
            return CompareMediaRange(a, v, valueFirst.Groups[2].Value);
        }
        return false;
    }
    size_t colon = t.find(':');
    std::string name(CssTrim(std::string_view(t).substr(0, colon)));
    std::string value = colon == std::string::npos ? std::string() : std::string(CssTrim(std::string_view(t).substr(colon + 1)));
    // A bare feature such as "(width)" asks only whether the size is known and not zero; with a
    // value it becomes a length comparison.
    auto lengthFeature = [&](float AActual) {
        return value.empty() ? AActual > 0 : MatchMediaLengthFeature(AActual, name, value);
    };
    float h = FeatureHeight(AContext);
    if (name == "width" || name == "min-width" || name == "max-width")
        return lengthFeature(AContext.ViewportWidth);
    if (name == "device-width" || name == "min-device-width" || name == "max-device-width")
        return lengthFeature(AContext.DeviceWidth);
    if (name == "height" || name == "min-height" || name == "max-height")
        return lengthFeature(h);
    if (name == "device-height" || name == "min-device-height" || name == "max-device-height")
        return lengthFeature(AContext.DeviceHeight);
    // Both answers use the same tolerance, so that a size fits one of the two: 1024 by 768 is
    // landscape, 600 by 768 is portrait.
    if (name == "orientation") {
        if (value == "landscape")
            return AContext.ViewportWidth >= h - 0.01f;
        if (value == "portrait")
            return h > AContext.ViewportWidth + 0.01f;
        return false;
    }
    if (name == "aspect-ratio" || name == "min-aspect-ratio" || name == "max-aspect-ratio") {
        size_t slash = value.find('/');
        if (AContext.ViewportWidth <= 0 || h <= 0 || slash == std::string::npos)
            return false;
        float x = StrToFloatInvariantDef(value.substr(0, slash), -1);
        float y = StrToFloatInvariantDef(value.substr(slash + 1), -1);
        // The second number must be positive because it is the divisor. Unreadable numbers become
        // -1 and are rejected here too.
        if (x < 0 || y <= 0)
            return false;
        // A viewport of 1024 by 768 has a ratio of about 1.333, so "min-aspect-ratio: 4/3" holds
        // and "min-aspect-ratio: 16/9", about 1.778, does not.
        float r = x / y;
        float f = AContext.ViewportWidth / h;
        if (StartsWith(name, "min-"))
            return f >= r - 0.001f;
        if (StartsWith(name, "max-"))
            return f <= r + 0.001f;
        return std::fabs(f - r) <= 0.001f;
    }
    if (FastMatchText(name,
            { "resolution", "min-resolution", "max-resolution", "-webkit-device-pixel-ratio",
                "-webkit-min-device-pixel-ratio", "-webkit-max-device-pixel-ratio" })) {
        float d = 0;
        if (!ParseMediaResolution(value, d))
            return false;
        // The output counts as one dot per pixel, so "min-resolution: 2dppx" fails and
        // "max-resolution: 96dpi" holds. The prefix is searched anywhere in the name because
        // "-webkit-min-device-pixel-ratio" has it in the middle.
        if (Contains(name, "min-"))
            return d - 0.001f <= 1;
        if (Contains(name, "max-"))
            return d + 0.001f >= 1;
        return std::fabs(1 - d) <= 0.001f;
    }
    // The viewer presents itself as light, so rules for a dark colour scheme are left out.
    if (name == "prefers-color-scheme")
        return value == "light" || value == "no-preference";
    // Answers as a device without hovering but, below, with a fine pointer: rules under "(hover:
    // hover)" are dropped, those under "(pointer: fine)" are kept.
    if (name == "hover" || name == "any-hover")
        return value == "none";
    if (name == "pointer" || name == "any-pointer")
        return value == "fine";
    // An unknown feature does not hold, which fails the conditions joined with it.
    return false;
}

// Number of sheets cached at the moment, over all texts and sizes. The lock is needed because
// another thread may be inserting or evicting.
size_t DocumentStylesheetCacheCount()
{
    TDocumentStylesheetCache& cache = DocumentCache();
    std::lock_guard lock(cache.Lock);
    return cache.Sheets.size();
}

}
