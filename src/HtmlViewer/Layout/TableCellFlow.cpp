/*
 * Turns a table cell into a vertical stack of fragments (its image, its text, its nested markup),
 * each with a height, and from that stack measures the cell or places its content in a rectangle.
 * BuildCellFlowFragments makes the stack: it decides which of the three sources to show so that
 * nothing appears twice, and asks the context for the measurements. Finished stacks go into a
 * process-wide cache guarded by one mutex, with the least recently used dropped first.
 * MeasureTableCellContentHeight takes padding and borders off the width, builds the stack for the
 * rest and adds the vertical sides back. BuildCellContentFragments takes a stack already built and
 * gives each fragment its rectangle, with the same gaps as the measurement.
 */
#include "HtmlViewer/Layout/TableCellFlow.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <list>
#include <mutex>
#include <unordered_map>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::Trim;

bool IsBlankText(std::string_view AText)
{
    return Trim(AText).empty();
}

// Only A to Z change, so multi-byte UTF-8 characters stay intact and the length in bytes is kept.
std::string LowerAscii(std::string_view AText)
{
    std::string result(AText);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// The length test comes first, so texts of different length are told apart without making two
// lowered copies.
bool SameTextIgnoringCase(std::string_view A, std::string_view B)
{
    return A.size() == B.size() && LowerAscii(A) == LowerAscii(B);
}

const char* TrueFalse(bool AValue)
{
    return AValue ? "True" : "False";
}

// A captured decimal number read with a decimal point whatever the locale; 0 when it
// does not parse.
double ParseInvariantNumber(const std::string& AText)
{
    double value = 0;
    // from_chars stops at the first character that is not part of the number, so "12px" would give
    // 12; a number out of range counts as not parsed.
    auto result = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    return result.ec == std::errc() ? value : 0;
}

constexpr TRegExOptions IgnoreCaseOptions = RegExOptions({ roIgnoreCase, roNotEmpty });
constexpr TRegExOptions IgnoreCaseSingleLineOptions = RegExOptions({ roIgnoreCase, roSingleLine, roNotEmpty });

// Gives an empty string both for a group that took no part and for an index past the last group;
// GroupTookPart tells a missing group from one that matched.
std::string GroupValue(const TRegExMatch& AMatch, size_t AGroup)
{
    return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success ? AMatch.Groups[AGroup].Value : std::string();
}

bool GroupTookPart(const TRegExMatch& AMatch, size_t AGroup)
{
    return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success;
}

// --- The fragment-list cache -----------------------------------------------------------

struct TFlowCacheEntry {
    // Shared and const, so a reader can keep the list after the lock is released, even if the
    // entry is dropped meanwhile.
    std::shared_ptr<const THtmlCellFlowFragments> Flow;
    // Points at this entry's key in TFlowCache::Order. List iterators survive splicing and the
    // removal of other nodes, so it stays valid as long as the entry does.
    std::list<std::string>::iterator Order;
    // The cost added to the total when the entry was stored; eviction subtracts the same number,
    // so the total cannot drift.
    int32_t Cost = 0;
};

// Entries and Order hold the same keys, and TotalCost is the sum of the entries' costs. Change all
// three together and only while Lock is held.
struct TFlowCache {
    std::mutex Lock;
    std::unordered_map<std::string, TFlowCacheEntry> Entries;
    std::list<std::string> Order; // oldest first
    int64_t TotalCost = 0;
};

TFlowCache& FlowCache()
{
    // Made on first use; the language makes the initialisation of a local static run once even
    // when threads arrive together.
    static TFlowCache cache;
    return cache;
}

}

// --- Cache ---------------------------------------------------------------------------------

int32_t ComputeFlowFragmentsCacheCost(const THtmlCellFlowFragments& AFlow)
{
    // A fixed 64 per fragment plus two per UTF-16 unit of its text: one fragment with 100 units
    // costs 264. The sum is 64-bit so that long markup cannot overflow it.
    int64_t cost = 64 * int64_t(AFlow.size());
    for (const THtmlCellFlowFragment& fragment : AFlow)
        cost += 2 * int64_t(Utf16Length(fragment.Text));
    // An empty list still costs 1, and a huge one is held at INT32_MAX instead of wrapping to a
    // small or negative cost.
    return static_cast<int32_t>(std::clamp<int64_t>(cost, 1, INT32_MAX));
}

// On a miss AFlow is left untouched. A hit also marks the entry as the most recently used, so even
// a lookup changes the cache and needs the lock.
bool TryGetCachedCellFlowFragments(const std::string& AKey, THtmlCellFlowFragments& AFlow)
{
    std::shared_ptr<const THtmlCellFlowFragments> found;
    {
        TFlowCache& cache = FlowCache();
        std::lock_guard<std::mutex> guard(cache.Lock);
        auto it = cache.Entries.find(AKey);
        if (it == cache.Entries.end())
            return false;
        // Splicing moves the node to the newest end without copying the key, and the iterator kept
        // in the entry still points to it.
        cache.Order.splice(cache.Order.end(), cache.Order, it->second.Order);
        found = it->second.Flow;
    }
    // The copy of the fragments, which may hold long markup, is made after the lock is released,
    // so other threads do not wait for it.
    AFlow = *found;
    return true;
}

void StoreCachedCellFlowFragments(const std::string& AKey, const THtmlCellFlowFragments& AFlow)
{
    // The cost and the shared copy are worked out before the lock is taken, to keep the locked
    // part short.
    const int32_t cost = ComputeFlowFragmentsCacheCost(AFlow);
    // A list dearer than the whole budget would push out every other entry and then itself, so it
    // is not stored at all.
    if (cost > CellFlowCacheBudget)
        return;
    auto shared = std::make_shared<const THtmlCellFlowFragments>(AFlow);
    TFlowCache& cache = FlowCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    // Another thread may have stored the key since the caller's miss. A second push would leave a
    // key in Order that no entry points to, and eviction would later look up an entry that is
    // gone.
    if (cache.Entries.count(AKey) != 0)
        return;
    cache.Order.push_back(AKey);
    // The key has to be in Order first: std::prev(end()) is the node just added, and the entry
    // keeps its position.
    cache.Entries.emplace(AKey, TFlowCacheEntry { std::move(shared), std::prev(cache.Order.end()), cost });
    cache.TotalCost += cost;
    // Drops entries from the oldest end until both limits hold. The new entry is last in line and
    // fits the budget by itself, so the cost limit alone never removes it.
    while (cache.Order.size() > CellFlowCacheMaxKeys || cache.TotalCost > CellFlowCacheBudget) {
        // The entry is found through the front key before that key is popped, and its cost is read
        // before the entry is erased; another order would use freed memory.
        auto oldest = cache.Entries.find(cache.Order.front());
        cache.TotalCost -= oldest->second.Cost;
        cache.Order.pop_front();
        cache.Entries.erase(oldest);
    }
}

size_t CellFlowCacheCount()
{
    TFlowCache& cache = FlowCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.Entries.size();
}

int64_t CellFlowCacheTotalCost()
{
    TFlowCache& cache = FlowCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    return cache.TotalCost;
}

// Empties the map, the order and the total in one locked step. A reader that already took a list
// out keeps it through its shared pointer.
void ClearCellFlowCache()
{
    TFlowCache& cache = FlowCache();
    std::lock_guard<std::mutex> guard(cache.Lock);
    cache.Entries.clear();
    cache.Order.clear();
    cache.TotalCost = 0;
}

// --- Markers and patterns --------------------------------------------------------------

int32_t CountHtmlMarkerOccurrences(std::string_view AHtml, std::string_view AMarker, int32_t AStopAfter)
{
    // An empty marker would be found again at the same place, since the search moves on by the
    // marker's length, so it counts as 0.
    if (AMarker.empty() || AStopAfter <= 0)
        return 0;
    // Searched in place: a lowered copy of a cell's markup (often many kilobytes) per
    // question cost more than the search.
    int32_t count = 0;
    size_t at = AsciiFindIgnoreCase(AHtml, AMarker);
    while (at != std::string_view::npos && count < AStopAfter) {
        ++count;
        // Going on behind the whole marker counts matches that do not overlap. The marker is plain
        // text, not a tag name: "<p" is found in "<pre" as well.
        at = AsciiFindIgnoreCase(AHtml, AMarker, at + AMarker.size());
    }
    return count;
}

int32_t CountImageTags(std::string_view AHtml)
{
    return CountHtmlMarkerOccurrences(AHtml, "<img", INT32_MAX) + CountHtmlMarkerOccurrences(AHtml, "<picture", INT32_MAX);
}

// The patterns know lower-case markup only, so the caller lowers the text first. True means the
// markup sets a font size that is big enough to be seen.
bool HtmlHasExplicitFontSize(const std::string& AHtml)
{
    // Each expression below (all case-sensitive) needs "font" in the text.
    if (IsBlankText(AHtml) || AHtml.find("font") == std::string::npos)
        return false;
    // A size attribute on a font element counts whatever its value is.
    if (CachedRegExIsMatch(AHtml, R"(<font\b[^>]*\bsize\s*=)"))
        return true;
    // Covers font-size and the font shorthand, whose leading keywords are skipped: "font:bold
    // 14px" gives 14 and px. The character before "font" must be a separator, so the word inside a
    // longer property name does not match.
    for (const TRegExMatch& match : CachedRegExMatches(AHtml,
             R"((?:^|[;"'\s])font(?:-size)?\s*:\s*(?:[a-z-]+\s+)*([0-9]+(?:\.[0-9]+)?)\s*(px|pt|em|rem|%))")) {
        const double value = ParseInvariantNumber(GroupValue(match, 1));
        const std::string unit = GroupValue(match, 2);
        // Tiny sizes are ways to hide text or close gaps and do not count: 1px, 0.1em and 10%
        // fail, while 2px, 0.2em and 11% pass.
        if (((unit == "px" || unit == "pt") && value >= 2) || ((unit == "em" || unit == "rem") && value > 0.1)
            || (unit == "%" && value > 10))
            return true;
    }
    // Sizes given by keyword have no number to compare, so each of them counts.
    return CachedRegExIsMatch(
        AHtml, R"(font-size\s*:\s*(?:xx-small|x-small|small|medium|large|x-large|xx-large|larger|smaller))");
}

// A collapsed cell gets an empty flow from BuildCellFlowFragments and height 0 from
// MeasureTableCellContentHeight. The cell's Text is not looked at: a bare presentation cell whose
// text stands at 1px collapses as well. The limit of 1.1 lets a size of 1 with a rounding error
// through.
bool IsCollapsedSpacerCell(const THtmlLayoutCell& ACell)
{
    // The box and its runs first: most cells fail there, before their markup (which can
    // run to many kilobytes) is lowered and searched.
    if (!(ACell.TableIsPresentation && ACell.FontSize <= 1.1f && ACell.HeightPx <= 0 && ACell.MinHeightPx <= 0
            && ACell.PaddingLeft <= 0 && ACell.PaddingTop <= 0 && ACell.PaddingRight <= 0 && ACell.PaddingBottom <= 0
            && ACell.BorderWidth <= 0 && ACell.BackgroundColor == 0 && IsBlankText(ACell.ImageUrl)
            && IsBlankText(ACell.BackgroundImageUrl)))
        return false;
    // One run with a larger font or line, an image or a form control is enough to keep the cell,
    // even when the cell's own font is tiny.
    if (std::any_of(ACell.Runs.begin(), ACell.Runs.end(), [](const THtmlLayoutRun& ARun) {
            return ARun.FontSize > 1.1f || ARun.LineHeight > 1.1f || ARun.Kind == mlrImage || ARun.Kind == mlrFormControl;
        }))
        return false;
    // A table or an image rules the cell out whatever its font sizes say; only markup
    // without either is lowered for the font-size patterns.
    std::string html = ACell.ContentHtml + ACell.NestedHtml;
    if (AsciiFindIgnoreCase(html, "<table") != std::string_view::npos
        || AsciiFindIgnoreCase(html, "<img") != std::string_view::npos)
        return false;
    // HtmlHasExplicitFontSize is case-sensitive, hence the lowered copy. Blank markup declares no
    // size, so a cell without markup is collapsed here.
    return !HtmlHasExplicitFontSize(LowerAscii(html));
}

// An empty flow alone does not make a cell empty: a background, a border, padding or a set height
// still takes room or is painted. Even one blank run keeps the cell from counting as empty.
bool IsEmptyMeasuredCell(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const THtmlCellFlowFragments& AFlow)
{
    return AFlow.empty() && !AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text) && ACell.Runs.empty()
        && IsBlankText(ACell.ImageUrl) && IsBlankText(ACell.ContentHtml) && IsBlankText(ACell.NestedHtml)
        && IsBlankText(ACell.BackgroundImageUrl) && ACell.BackgroundColor == 0 && ACell.BorderWidth <= 0
        && ACell.HeightPx <= 0 && ACell.PaddingLeft <= 0 && ACell.PaddingTop <= 0 && ACell.PaddingRight <= 0
        && ACell.PaddingBottom <= 0;
}

// Tells whether the markup around an image asks for more height than the image has, in which case
// showing the image alone would lose that room.
bool HtmlDeclaresTallerHeight(const std::string& AHtml, float AKnownHeight)
{
    if (IsBlankText(AHtml))
        return false;
    // Image tags go first, because their own height is what AKnownHeight stands for. The space put
    // in their place keeps the text on both sides apart.
    const std::string html = CachedRegExReplaceEx(AHtml, R"(<img\b[^>]*>)", " ", IgnoreCaseSingleLineOptions);
    double largest = 0;
    // The first pattern reads height attributes, the second height in styles. Both want a
    // separator before the word, so line-height and max-height are not taken; a percentage does
    // not match either, as the number must end in px or stand alone.
    for (const char* pattern : { R"((?:<|\s)height\s*=\s*["']?\s*([0-9]+(?:\.[0-9]+)?)\s*(?:px)?\s*(?:["']|\s|>))",
             R"((?:^|[;"'\s])height\s*:\s*([0-9]+(?:\.[0-9]+)?)px(?:\s*[;!"']|\s|$))" }) {
        for (const TRegExMatch& match : CachedRegExMatchesEx(html, pattern, IgnoreCaseSingleLineOptions))
            largest = std::max(largest, ParseInvariantNumber(GroupValue(match, 1)));
    }
    // Half a pixel is allowed for rounding: with a known height of 200, a declared 200 is not
    // taller and 240 is. Heights up to 1.5 are thin spacer lines and never count.
    return largest > 1.5 && largest > std::max(0.0f, AKnownHeight) + 0.5;
}

// Takes the largest top and the largest bottom padding declared anywhere in the markup, each by
// itself, and compares them with the cell's own. The two maxima may come from different elements.
bool HtmlDeclaresLargerVerticalPadding(const std::string& AHtml, float APaddingTop, float APaddingBottom)
{
    if (IsBlankText(AHtml))
        return false;
    double top = 0;
    double bottom = 0;
    for (const TRegExMatch& match : CachedRegExMatchesEx(
             AHtml, R"((?:^|[;"'\s])padding-(top|bottom)\s*:\s*([0-9]+(?:\.[0-9]+)?)px)", IgnoreCaseOptions)) {
        const double value = ParseInvariantNumber(GroupValue(match, 2));
        if (SameTextIgnoringCase(GroupValue(match, 1), "top"))
            top = std::max(top, value);
        else
            bottom = std::max(bottom, value);
    }
    // The shorthand lists top, right, bottom, left. Group 3 is the bottom, and without it the
    // bottom equals the top: "padding:10px 20px" gives 10 and 10, "padding:10px 20px 30px" gives
    // 10 and 30.
    for (const TRegExMatch& match : CachedRegExMatchesEx(AHtml,
             R"((?:^|[;"'\s])padding\s*:\s*([0-9]+(?:\.[0-9]+)?)px(?:\s+([0-9]+(?:\.[0-9]+)?)px)?(?:\s+([0-9]+(?:\.[0-9]+)?)px)?(?:\s+([0-9]+(?:\.[0-9]+)?)px)?)",
             IgnoreCaseOptions)) {
        const double t = ParseInvariantNumber(GroupValue(match, 1));
        // Asking whether the group took part keeps a written 0px apart from a missing value:
        // "padding:10px 5px 0px" has bottom 0, not 10.
        const double b = GroupTookPart(match, 3) ? ParseInvariantNumber(GroupValue(match, 3)) : t;
        top = std::max(top, t);
        bottom = std::max(bottom, b);
    }
    return top > std::max(0.0f, APaddingTop) + 0.5 || bottom > std::max(0.0f, APaddingBottom) + 0.5;
}

// True when the runs hold at least one object with the cell's image address and nothing else but
// blank text. An empty run list, or blank text only, gives false.
bool RunsShowOnlyCellImage(const std::vector<THtmlLayoutRun>& ARuns, const std::string& AImageUrl)
{
    if (IsBlankText(AImageUrl))
        return false;
    const std::string_view url = Trim(AImageUrl);
    bool result = false;
    for (const THtmlLayoutRun& run : ARuns) {
        if (run.Kind == mlrFormControl)
            return false;
        if (run.Kind == mlrText) {
            if (!IsBlankText(run.Text))
                return false;
            continue;
        }
        // What is neither text nor a form control is compared by its image address, trimmed and
        // without regard to ASCII case; one different address settles the answer.
        if (!SameTextIgnoringCase(Trim(run.Object().ImageUrl), url))
            return false;
        result = true;
    }
    return result;
}

namespace {

bool IsTagNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool StartsWithTagNoCase(std::string_view AHtml, size_t APos, std::string_view AName)
{
    // The length test must come first: it keeps substr inside the markup when a "<" stands near
    // the end.
    if (APos + AName.size() > AHtml.size() || !SameTextIgnoringCase(AHtml.substr(APos, AName.size()), AName))
        return false;
    // The name has to end here, so "style" matches "<style>" and "<style " but not "<styled" or
    // "<style-x". A name at the very end of the markup counts too.
    return APos + AName.size() == AHtml.size() || !IsTagNameChar(AHtml[APos + AName.size()]);
}

// The characters of a text that are not white space (ASCII white space, no-break space,
// line and paragraph separators).
std::string StripWhiteSpace(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(AText[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            continue;
        // The no-break space is two bytes in UTF-8 and the separators below are three. They are
        // dropped as a whole; a sequence cut off at the end fails the length test and its bytes
        // are kept.
        if (c == 0xC2 && i + 1 < AText.size() && static_cast<unsigned char>(AText[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < AText.size() && static_cast<unsigned char>(AText[i + 1]) == 0x80
            && (static_cast<unsigned char>(AText[i + 2]) == 0xA8 || static_cast<unsigned char>(AText[i + 2]) == 0xA9)) {
            i += 2;
            continue;
        }
        result += AText[i];
    }
    return result;
}

// The text of markup without its tags, comments, style and script elements, with
// character references decoded.
std::string MarkupText(std::string_view AHtml)
{
    std::string text;
    size_t i = 0;
    while (i < AHtml.size()) {
        if (AHtml[i] != '<') {
            const size_t next = AHtml.find('<', i);
            const size_t end = next == std::string_view::npos ? AHtml.size() : next;
            text.append(AHtml.substr(i, end - i));
            i = end;
            continue;
        }
        // Comments are tested before tags, since a comment may hold ">" and would otherwise end
        // too early. An unclosed comment swallows the rest of the markup.
        if (AHtml.compare(i, 4, "<!--") == 0) {
            const size_t end = AHtml.find("-->", i + 4);
            i = end == std::string_view::npos ? AHtml.size() : end + 3;
            continue;
        }
        std::string_view raw;
        if (StartsWithTagNoCase(AHtml, i + 1, "style"))
            raw = "</style";
        else if (StartsWithTagNoCase(AHtml, i + 1, "script"))
            raw = "</script";
        // Jumps over the content of a style or script element to the name of its closing tag; the
        // search for ">" below then finishes that tag. Without a closing tag the rest is dropped.
        if (!raw.empty()) {
            const size_t close = AsciiFindIgnoreCase(AHtml, raw, i);
            i = close == std::string_view::npos ? AHtml.size() : close + raw.size();
        }
        const size_t end = AHtml.find('>', i);
        i = end == std::string_view::npos ? AHtml.size() : end + 1;
    }
    // References are decoded only after the tags are gone, so "a &lt; b" ends as the text "a < b"
    // and its sign is not taken for the start of a tag.
    return DecodeHtmlText(text);
}

}

// The cell's own text is what its structured markup shows as well: the text runs (or,
// without meaningful runs, the display text) hold exactly the markup's text, white space
// aside. Drawing both would show the same text twice, one above the other; the markup is
// kept since it carries the block structure (headings, paragraph gaps, nested padding).
bool StructuredHtmlRepeatsCellText(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& ADisplay, const std::string& AStructuredHtml)
{
    std::string own;
    if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
        for (const THtmlLayoutRun& run : ACell.Runs) {
            // An image or a form control among the runs is content that a comparison of text
            // cannot cover, so the cell does not count as repeated.
            if (run.Kind != mlrText)
                return false;
            own += run.Text;
        }
    } else
        own = ADisplay;
    // The runs "Hello " and "world" and the markup "<p>Hello</p><p>world</p>" both become
    // "Helloworld" and so match. Two empty texts do not count as a repeat.
    own = StripWhiteSpace(own);
    return !own.empty() && own == StripWhiteSpace(MarkupText(AStructuredHtml));
}

// Recognises a presentation cell that lays a table over a background picture.
// BuildCellFlowFragments then prefers the markup, which holds both, to separate image and text
// fragments.
bool IsBackgroundImageTableCell(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml)
{
    if (!ACell.TableIsPresentation)
        return false;
    const std::string_view markup = AStructuredHtml;
    if (IsBlankText(ACell.BackgroundImageUrl) && AsciiFindIgnoreCase(markup, "background-image") == std::string_view::npos)
        return false;
    if (IsBlankText(ACell.ContentHtml) && IsBlankText(ACell.NestedHtml))
        return false;
    // Table, row and cell tags must all be there; a lone one does not make a table laid over the
    // picture.
    return AsciiFindIgnoreCase(markup, "<table") != std::string_view::npos
        && AsciiFindIgnoreCase(markup, "<tr") != std::string_view::npos
        && AsciiFindIgnoreCase(markup, "<td") != std::string_view::npos;
}

// Decides whether the markup is only a wrapper around the cell's image, so that the image is shown
// and the markup dropped. Each test looks for something that would be lost by this; the first one
// found returns false, which keeps the markup.
bool ShouldFlowImageOnly(IHtmlTableCellFlowContext* AContext, const THtmlLayoutCell& ACell,
    const std::string& ADisplayText, const std::string& AStructuredHtml, bool APreferStructured)
{
    if (AContext == nullptr || IsBlankText(AStructuredHtml) || IsBlankText(ACell.ImageUrl))
        return false;
    IHtmlTableCellFlowContext& context = *AContext;
    const std::string& markup = AStructuredHtml;
    if (context.CountHtmlMarker(markup, "background-image", 1) != 0)
        return false;
    if (HtmlDeclaresTallerHeight(markup, ACell.ImageHeight))
        return false;
    // The padding matters only when the markup would otherwise be shown in place of the separate
    // fragments.
    if (APreferStructured && HtmlDeclaresLargerVerticalPadding(markup, ACell.PaddingTop, ACell.PaddingBottom))
        return false;
    // The address has to stand in the markup letter for letter; if it does not, the markup may
    // show another picture.
    if (markup.find(std::string(Trim(ACell.ImageUrl))) == std::string::npos)
        return false;
    if (context.HasMeaningfulCellRuns(ACell.Runs) && !RunsShowOnlyCellImage(ACell.Runs, ACell.ImageUrl))
        return false;
    if (context.HasMeaningfulWhitespaceNormalizedText(ADisplayText))
        return false;
    // Exactly one image. The number given with each marker is a limit on the count, chosen above
    // the value that the test needs.
    if (context.CountHtmlMarker(markup, "<img", 16) != 1)
        return false;
    // Up to two link markers are let through, as an image is often wrapped in a link; paragraphs,
    // headings and controls rule the cell out at once.
    if (context.CountHtmlMarker(markup, "<a", 24) > 2)
        return false;
    if (context.CountHtmlMarker(markup, "<p", 24) != 0)
        return false;
    int32_t headings = 0;
    for (const char* heading : { "<h1", "<h2", "<h3", "<h4", "<h5", "<h6" })
        headings += context.CountHtmlMarker(markup, heading, 4);
    if (headings != 0)
        return false;
    if (context.CountHtmlMarker(markup, "<button", 4) != 0 || context.CountHtmlMarker(markup, "<input", 4) != 0)
        return false;
    return context.CountHtmlMarker(markup, "<br", 8) <= 1;
}

// --- Flow ----------------------------------------------------------------------------------

float FlowFragmentGap(THtmlCellFragmentKind AUpper, THtmlCellFragmentKind ALower, THtmlDocumentMode AMode)
{
    // The image's line is as tall as the image and the descent of the cell's font below
    // its baseline; in the quirks modes a line without text is as tall as what it holds.
    if (AUpper == mcfImage || ALower == mcfImage)
        return HasLineHeightQuirks(AMode) ? 0 : 4;
    if (AUpper == ALower)
        return 0;
    return 1; // text next to nested markup
}

// Gaps are added between fragments only, not after the last: an image of 100 above a text of 20
// gives 124 in standards mode, and an empty flow gives 0. BuildCellContentFragments steps by the
// same gaps, so a change to one must be made to the other.
float MeasureFlowFragmentsHeight(const THtmlCellFlowFragments& AFlow, THtmlDocumentMode AMode)
{
    double height = 0;
    for (size_t i = 0; i < AFlow.size(); ++i) {
        height += AFlow[i].Height;
        if (i + 1 < AFlow.size())
            height += FlowFragmentGap(AFlow[i].Kind, AFlow[i + 1].Kind, AMode);
    }
    return static_cast<float>(height);
}

float ResolveCellBorderSideWidth(const THtmlLayoutCell& ACell, int ASide)
{
    // ASide is cast to the edge type, so a number outside 0 to 3 is answered with 0 before the
    // cast.
    if (ASide < 0 || ASide > 3)
        return 0;
    return BorderSideOf(ACell, static_cast<THtmlBorderEdge>(ASide));
}

// With inline chrome the answer is 0, because MeasureTableCellContentHeight adds those borders
// along with the chrome's own padding; counting them here too would add them twice.
float CellContentBorderSide(const THtmlLayoutCell& ACell, THtmlBorderEdge ASide)
{
    return ACell.HasInlineChrome ? 0.0f : std::max(0.0f, BorderSideOf(ACell, ASide));
}

// The minimum comes first and the cell's maximum after it, so a data cell with a maximum of 30
// gets 30, not 40. A presentation cell ignores the maximum. The result can be wider than the room
// given: 10 becomes 24 in a presentation cell.
float ResolveCellFlowContentWidth(const THtmlLayoutCell& ACell, float AWidth)
{
    const float minimum = ACell.TableIsPresentation ? 24.0f : 40.0f;
    float width = std::max(minimum, AWidth);
    if (!ACell.TableIsPresentation && ACell.MaxWidthPx > 0)
        width = std::min(width, ACell.MaxWidthPx);
    return width;
}

// Builds the stack in drawing order: image, then text, then nested markup. An empty result is
// valid and means that the cell has nothing to show.
THtmlCellFlowFragments BuildCellFlowFragments(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& AText, float AWidth, const THtmlBitmap* ABitmap)
{
    THtmlCellFlowFragments flow;
    if (AContext.IsExplicitSpacerCell(ACell) || IsCollapsedSpacerCell(ACell))
        return flow;
    std::string display = AText;
    // The caller's text wins; the cell's own text steps in only when that text is blank.
    if (!AContext.HasMeaningfulWhitespaceNormalizedText(display) && AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text))
        display = ACell.Text;
    const std::string structured = AContext.GetCellStructuredHtml(ACell);
    const bool hasStructured = !IsBlankText(structured);
    // The lower limits keep the text measurement from running at a width near zero. Text and
    // markup are measured at this width, while the image is given AWidth as it came.
    float flowWidth;
    if (ACell.TableIsPresentation)
        flowWidth = hasStructured ? std::max(16.0f, AWidth) : std::max(24.0f, AWidth);
    else
        flowWidth = std::max(60.0f, AWidth);

    const std::string measureKey = ABitmap != nullptr ? AContext.MakeCellHeightWithBitmapKey(ACell, flowWidth, ABitmap)
                                                      : AContext.MakeCellHeightKey(ACell, flowWidth);
    // The display text is part of the key because AText may differ from the cell's own text, and
    // the fragments carry it. The hash keeps the key short for long texts.
    const std::string key = "cell-flow|" + measureKey + "|display=" + Md5Hex(display);
    // A hit returns before the tests and measurements below, which search the markup several times
    // over.
    if (TryGetCachedCellFlowFragments(key, flow))
        return flow;

    const bool preferStructured
        = AContext.ShouldPreferStructuredCellOnly(ACell, structured) || IsBackgroundImageTableCell(ACell, structured);
    const bool directOnly = ShouldFlowImageOnly(&AContext, ACell, display, structured, preferStructured);
    const bool hasImage = !IsBlankText(ACell.ImageUrl);
    const std::string_view trimmedImage = Trim(ACell.ImageUrl);
    // The address is cut for the log only; the limit is in UTF-16 units and is turned into a byte
    // count first.
    const std::string imageText(trimmedImage.substr(0, Utf16UnitsToBytes(trimmedImage, 180)));

    // The counts below exist only for the log lines, so they are not made while logging is off.
    if (IsComponentLogEnabled()) {
        if (hasImage && hasStructured) {
            char line[512];
            std::snprintf(line, sizeof line,
                "structured-image-flow directOnly=%s preferStructured=%s runs=%d matchingRuns=%s textLen=%d "
                "htmlLen=%d images=%d anchors=%d tables=%d rows=%d cells=%d image=",
                TrueFalse(directOnly), TrueFalse(preferStructured), static_cast<int>(ACell.Runs.size()),
                TrueFalse(RunsShowOnlyCellImage(ACell.Runs, ACell.ImageUrl)), Utf16Size(Trim(display)),
                Utf16Size(structured), AContext.CountHtmlMarker(structured, "<img", 16),
                AContext.CountHtmlMarker(structured, "<a", 24), AContext.CountHtmlMarker(structured, "<table", 8),
                AContext.CountHtmlMarker(structured, "<tr", 20), AContext.CountHtmlMarker(structured, "<td", 24));
            // The address is appended to the finished line and so does not have to fit into the
            // fixed buffer.
            WriteComponentLog(MailHtmlLogChannel, line + imageText);
        }
        if (AContext.CountHtmlMarker(structured, "mj-column-per-", 8) > 1
            && AContext.CountHtmlMarker(structured, "display:inline-block", 8)
                    + AContext.CountHtmlMarker(structured, "display: inline-block", 8)
                > 1) {
            char line[512];
            std::snprintf(line, sizeof line,
                "builder-flow width=%.2f preferStructured=%s tablePres=%s img=%s runs=%d textLen=%d structuredLen=%d "
                "contentLen=%d nestedLen=%d",
                flowWidth, TrueFalse(preferStructured), TrueFalse(ACell.TableIsPresentation), TrueFalse(hasImage),
                static_cast<int>(ACell.Runs.size()), Utf16Size(Trim(ACell.Text)), Utf16Size(structured),
                Utf16Size(Trim(ACell.ContentHtml)), Utf16Size(Trim(ACell.NestedHtml)));
            WriteComponentLog(MailHtmlLogChannel, line);
        }
    }

    // The image gets a fragment of its own unless the markup is preferred and already contains its
    // address; then the markup draws it, and a fragment here would show it twice. When the markup
    // is dropped as a mere wrapper, the fragment is always needed.
    if (hasImage
        && (!preferStructured || directOnly || structured.find(std::string(Trim(ACell.ImageUrl))) == std::string::npos)) {
        const float hint = AContext.ResolveCellImageWidthHint(ACell, AWidth);
        const float contentWidth = AContext.ResolveCellImageContentWidth(ACell, AWidth);
        const bool constrain = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
        float height
            = AContext.ComputeRenderedImageHeight(ACell.ImageUrl, ABitmap, hint, ACell.ImageHeight, contentWidth, constrain);
        // The maximum height caps the result after the width rules are applied; 0 means no
        // maximum.
        if (ACell.ImageMaxHeightPx > 0 && height > ACell.ImageMaxHeightPx)
            height = ACell.ImageMaxHeightPx;
        flow.push_back({ mcfImage, std::string(), height });
    }

    std::string plain
        = AContext.HasMeaningfulWhitespaceNormalizedText(display) ? std::string(Trim(display)) : std::string();
    const bool repeated = hasStructured && StructuredHtmlRepeatsCellText(AContext, ACell, display, structured);
    // Text is left out when the markup stands in for it, when only the image is shown, or when the
    // markup holds the same words.
    if (!preferStructured && !directOnly && !repeated) {
        if (AContext.HasMeaningfulCellRuns(ACell.Runs)) {
            flow.push_back({ mcfText, display, AContext.MeasureCellParagraphsHeight(ACell, flowWidth) });
            // The runs already carry the text; clearing it stops the next block from adding it a
            // second time.
            plain.clear();
        }
        if (!plain.empty()) {
            // Without meaningful runs the text is measured through a copy of the cell that has one
            // run made from it. Text is cleared in the copy so that the words are there once, in
            // the run.
            THtmlLayoutCell textCell = ACell;
            textCell.Runs = { AContext.BuildPlainCellTextRun(ACell, plain) };
            textCell.Text.clear();
            flow.push_back({ mcfText, plain, AContext.MeasureCellParagraphsHeight(textCell, flowWidth) });
        }
    }

    if (hasStructured) {
        if (directOnly) {
            if (IsComponentLogEnabled()) {
                char line[128];
                std::snprintf(line, sizeof line, "cell-flow suppress structured image htmlLen=%d image=",
                    Utf16Size(structured));
                WriteComponentLog(MailHtmlLogChannel, line + imageText);
            }
        } else {
            std::string nested = AContext.BuildCellInheritedNestedHtml(ACell, structured);
            // The height is measured before the markup is moved into the fragment; after the move
            // the string would no longer hold it.
            const float height = AContext.MeasureNestedHtmlLayoutHeight(nested, flowWidth);
            flow.push_back({ mcfNestedHtml, std::move(nested), height });
        }
    }

    // Empty flows are stored too, so a cell without content is not examined again on its next use.
    StoreCachedCellFlowFragments(key, flow);
    return flow;
}

// Gives one placed fragment for each one in AFlow, in the same order and over the full width of
// ARect.
std::vector<THtmlCellContentFragment> BuildCellContentFragments(IHtmlTableCellFlowContext& AContext,
    const THtmlLayoutCell& ACell, const std::string& AText, const TRectF& ARect, const THtmlCellFlowFragments& AFlow)
{
    (void)AText;
    std::vector<THtmlCellContentFragment> placed;
    // Room left over after the flow. Content taller than the rectangle gives 0, so it starts at
    // the top under each alignment instead of above the cell.
    const float free = std::max(0.0f, static_cast<float>(double(ARect.Height()) - MeasureFlowFragmentsHeight(AFlow, ACell.DocumentMode)));
    const std::string structured = AContext.GetCellStructuredHtml(ACell);
    double y = ARect.Top;
    // A presentation cell with markup that spans rows starts at the top even when it asks for the
    // middle; only bottom alignment is still followed.
    const bool spanningStructured = ACell.RowSpan > 1 && ACell.TableIsPresentation && !IsBlankText(structured)
        && ACell.VerticalAlign != mvaBottom;
    if (!spanningStructured) {
        // With a height of 100 and a flow of 60, 40 is free: the middle starts 20 below the top
        // and the bottom 40 below it.
        if (ACell.VerticalAlign == mvaMiddle)
            y = ARect.Top + free * 0.5;
        else if (ACell.VerticalAlign == mvaBottom)
            y = double(ARect.Top) + free;
    }
    for (size_t i = 0; i < AFlow.size(); ++i) {
        THtmlCellContentFragment fragment;
        fragment.Kind = AFlow[i].Kind;
        // The rectangle ends at the cell's text area at the latest, so the last fragment of a tall
        // flow may be shorter than its measured height.
        fragment.Rect = { ARect.Left, static_cast<float>(y), ARect.Right,
            std::min(ARect.Bottom, static_cast<float>(y + AFlow[i].Height)) };
        fragment.Text = AFlow[i].Text;
        if (i + 1 < AFlow.size())
            y = double(fragment.Rect.Bottom) + FlowFragmentGap(AFlow[i].Kind, AFlow[i + 1].Kind, ACell.DocumentMode);
        placed.push_back(std::move(fragment));
    }
    return placed;
}

// --- Heights -------------------------------------------------------------------------------

float MeasureTableCellContentHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth,
    const THtmlBitmap* ABitmap, bool AWithBitmaps)
{
    // Works on a copy, as percentage padding becomes pixels for this width. That has to happen
    // before the spacer tests and the cache key, which are given the resolved cell.
    THtmlLayoutCell cell = ACell;
    ResolveCellPercentPadding(cell, AWidth);
    if (IsCollapsedSpacerCell(cell))
        return 0;
    // A spacer is as tall as its set height or its padding, whichever is more: height 10 with
    // padding 8 and 8 gives 16.
    if (AContext.IsExplicitSpacerCell(cell))
        return std::max(cell.HeightPx, static_cast<float>(double(cell.PaddingTop) + cell.PaddingBottom));
    // Heights with and without bitmaps follow different rules below, so each has its own kind of
    // key.
    const std::string key = AWithBitmaps ? AContext.MakeCellHeightWithBitmapKey(cell, AWidth, ABitmap)
                                         : AContext.MakeCellHeightKey(cell, AWidth);
    float cached = 0;
    if (AContext.TryGetMeasureCacheValue(key, cached))
        return cached;

    double horizontal;
    double vertical;
    // With inline chrome the insets, padding and borders of the chrome take the place of the
    // cell's own padding; the two sets are never added together.
    if (cell.HasInlineChrome) {
        horizontal = double(cell.InlineChromeOuterInsetLeft) + cell.InlineChromeOuterInsetRight
            + cell.InlineChromePaddingLeft + cell.InlineChromePaddingRight + ResolveCellBorderSideWidth(cell, hbeLeft)
            + ResolveCellBorderSideWidth(cell, hbeRight);
        vertical = double(cell.InlineChromeOuterInsetTop) + cell.InlineChromeOuterInsetBottom
            + cell.InlineChromePaddingTop + cell.InlineChromePaddingBottom + ResolveCellBorderSideWidth(cell, hbeTop)
            + ResolveCellBorderSideWidth(cell, hbeBottom);
    } else {
        horizontal = double(cell.PaddingLeft) + cell.PaddingRight + CellContentBorderSide(cell, hbeLeft)
            + CellContentBorderSide(cell, hbeRight);
        vertical = double(cell.PaddingTop) + cell.PaddingBottom + CellContentBorderSide(cell, hbeTop)
            + CellContentBorderSide(cell, hbeBottom);
    }
    // A cell 200 wide with padding 10 and border 1 on each side leaves 178 for the flow.
    const float contentWidth = ResolveCellFlowContentWidth(cell, static_cast<float>(AWidth - horizontal));
    const THtmlCellFlowFragments flow = BuildCellFlowFragments(AContext, cell, cell.Text, contentWidth, ABitmap);
    double height = double(MeasureFlowFragmentsHeight(flow, cell.DocumentMode)) + vertical;
    // With chrome the set height is that of the inner box, so the outer insets come on top: height
    // 40 with insets 4 and 4 gives at least 48.
    if (cell.HasInlineChrome && cell.HeightPx > 0)
        height = std::max(height, double(cell.InlineChromeOuterInsetTop) + cell.InlineChromeOuterInsetBottom + cell.HeightPx);
    // An image alone still stands on a text line: an image of 10 with a line height of 24 and
    // vertical sides of 8 gives 32, not 18.
    if (flow.size() == 1 && flow[0].Kind == mcfImage && cell.LineHeight > 0)
        height = std::max(height, double(cell.LineHeight) + vertical);

    double result;
    if (AWithBitmaps) {
        result = std::max(0.0, height);
        // An empty data cell keeps a height of at least 20 here; a presentation cell may shrink to
        // its padding and borders.
        if (flow.empty() && !cell.TableIsPresentation)
            result = std::max(result, 20.0);
    } else if (IsEmptyMeasuredCell(AContext, cell, flow)) {
        result = 0;
    } else {
        // The cell's padding is counted already: the default padding of a table's cells
        // is their own (from their style) like any other.
        if (flow.empty() && cell.LineHeight > 0)
            height = std::max(height, double(cell.LineHeight));
        result = std::max(0.0, height);
    }
    // The set height is a minimum in both modes; taller content makes the cell grow.
    if (cell.HeightPx > 0)
        result = std::max(result, double(cell.HeightPx));
    const float value = static_cast<float>(result);
    AContext.StoreMeasureCacheValue(key, value);
    return value;
}

// Measures without a bitmap and by the rules under which an entirely empty cell has height 0.
float MeasureTableCellHeight(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell, float AWidth)
{
    return MeasureTableCellContentHeight(AContext, ACell, AWidth, nullptr, false);
}

// A null ABitmap still selects the bitmap rules and their key, so the result can differ from
// MeasureTableCellHeight for the same cell: an empty data cell gives 20 here and 0 there.
float MeasureTableCellHeightWithBitmaps(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    float AWidth, const THtmlBitmap* ABitmap)
{
    return MeasureTableCellContentHeight(AContext, ACell, AWidth, ABitmap, true);
}

}
