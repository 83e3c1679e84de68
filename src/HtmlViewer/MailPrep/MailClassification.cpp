/*
 * Measures and classifies the nodes of a mail's tree: how much text, links, headings and pictures
 * a subtree holds, whether its attribute names sound like story or page furniture, and how alike
 * two nodes are in kind and place. Attributes become a lower-case hint text that feeds tokens,
 * block kinds, signatures and ancestor paths, while resolved styles feed visibility, text
 * statistics and layout kinds. The scores add both up as points. Results are kept per node in the
 * context's memo, so the tree and stylesheet must stay unchanged while a context lives. Statistics
 * come first, because ClassifyBlockKind and several scores take them as input.
 */
#include "HtmlViewer/MailPrep/MailClassification.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_set>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailExtractionMemo.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

using TWords = std::vector<std::string_view>;

namespace {

// Compared with whole tokens in ExtractHintTokens, so "col" is dropped while "column2" is kept.
// The other hint lists below are mostly searched as substrings, where a short entry reaches much
// further.
const TWords IgnoredTokens = { "nav", "menu", "footer", "aside", "share", "social", "related", "comment", "recommend",
    "promo", "advert", "banner", "cookie", "consent", "toolbar", "breadcrumb", "sidebar", "subscribe", "login",
    "search", "container", "wrapper", "wrap", "inner", "outer", "layout", "grid", "row", "col", "column", "flex",
    "block" };
// The order matters: CollectContentAnchorTerms appends words that were seen only once in this
// order.
const TWords PreferredAnchorWords = { "article", "story", "post", "entry", "content", "main", "body", "primary" };
const TWords EmphasisStoryWords = { "article", "story", "headline", "hero", "lead", "intro", "summary", "standfirst",
    "deck", "kicker", "eyebrow", "body", "content", "primary" };
const TWords EmphasisCopyWords = { "text", "copy", "detail", "editorial", "post", "entry", "main", "byline" };
const TWords EmphasisChromeWords = { "nav", "menu", "footer", "share", "social", "related", "comment", "recommend",
    "promo", "advert", "sidebar", "breadcrumb" };
// WordsPresent writes the words out in list order, so reordering this list changes the entries of
// the landmark paths.
const TWords StoryWords = { "article", "story", "headline", "hero", "lead", "intro", "summary", "standfirst", "deck",
    "kicker", "eyebrow", "content", "body", "primary" };
const TWords StructuralWords = { "article", "story", "headline", "hero", "lead", "summary", "content", "body",
    "primary" };
const TWords StructuralChromeWords = { "nav", "menu", "footer", "share", "related", "sidebar", "promo", "advert",
    "comment" };
const TWords LandmarkStoryWords = { "article", "story", "headline", "hero", "lead", "intro", "summary", "standfirst",
    "deck", "kicker", "content", "body", "primary", "main" };
const TWords ContinuationWords = { "next", "continue", "readmore", "pagination", "page", "series", "chapter",
    "followup", "coverage", "latest", "previous", "prev" };
const TWords MetaWords = { "nav", "menu", "footer", "aside", "share", "social", "related", "recommend", "promo",
    "advert", "sidebar", "comment", "breadcrumb" };
// "head" also matches "header" and "subhead", because the list is searched as substrings.
const TWords HeroWords = { "hero", "headline", "head", "lead", "intro", "standfirst", "deck", "kicker", "eyebrow",
    "summary" };
const TWords BodyWords = { "content", "body", "article", "story", "copy", "detail", "editorial", "post" };
const TWords LeadWords = { "lead", "intro", "summary", "standfirst", "deck", "kicker", "eyebrow", "headline", "teaser" };
const TWords SignatureWords = { "article", "story", "headline", "hero", "lead", "content", "body", "main", "primary" };
const TWords ContentWords = { "content", "article", "story", "main", "post", "entry", "body", "text", "lead", "detail",
    "primary", "headline", "editorial", "report" };
const TWords ChromeWords = { "nav", "menu", "footer", "header", "aside", "share", "social", "related", "recommend",
    "promo", "advert", "banner", "cookie", "consent", "toolbar", "breadcrumb", "sidebar", "comment", "subscribe" };

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// "\s+" replaced by one blank.
std::string CollapseSpaces(std::string_view AText)
{
    // Leading and trailing blanks shrink to one blank but are not removed: "  a \n b " becomes " a
    // b ". Callers that need clean ends trim as well.
    std::string out;
    out.reserve(AText.size());
    bool space = false;
    for (char c : AText) {
        if (IsAsciiSpace(c)) {
            space = true;
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    if (space)
        out += ' ';
    return out;
}

// Whole-word comparison that ignores ASCII case, unlike ContainsAnyToken, which looks for
// substrings.
bool InList(std::string_view AText, const TWords& AWords)
{
    for (std::string_view word : AWords)
        if (AsciiEqualsIgnoreCase(AText, word))
            return true;
    return false;
}

// Expects a lower-case tag, as MailTagOf returns it; "hr" fails on the digit test.
bool IsHeadingTag(std::string_view ATag)
{
    return ATag.size() == 2 && ATag[0] == 'h' && ATag[1] >= '1' && ATag[1] <= '6';
}

}

// Counts the styles really computed on this thread. Answers that Resolve takes from the memo are
// not counted.
static thread_local uint64_t StyleResolutions = 0;


THtmlMailExtractionContext::THtmlMailExtractionContext()
    : FMemo(std::make_unique<TMemo>())
{
}

// Defined here because unique_ptr needs the complete TMemo type to delete it.
THtmlMailExtractionContext::~THtmlMailExtractionContext() = default;

THtmlMailExtractionContext::TMemo& THtmlMailExtractionContext::Memo() { return *FMemo; }

// Returns the style of a node under a given parent style, computing it once per pair of node and
// interned parent. The same node under a different parent style gets its own entry, since
// inherited values may differ.
const THtmlResolvedStyle& THtmlMailExtractionContext::Resolve(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    // Charged before the lookup, so an answer from the memo costs a step too.
    Spend();
    const int parent = FMemo->Intern(AParentStyle);
    const auto key = std::make_pair(ANode, parent);
    const auto found = FMemo->Resolved.find(key);
    if (found != FMemo->Resolved.end())
        return *found->second;
    ++StyleResolutions;
    // The reference handed out and the pointers stored below point into Results, so that container
    // must not move its elements when it grows.
    FMemo->Results.push_back(ResolveElementStyle(ANode, FMemo->Parents[static_cast<size_t>(parent)], Stylesheet));
    const THtmlResolvedStyle* result = &FMemo->Results.back();
    FMemo->OwnedResults.insert(result);
    FMemo->Resolved.emplace(key, result);
    return *result;
}

bool THtmlMailExtractionContext::IsOnPath(const THtmlNode* ANode) const
{
    return ANode != nullptr && FMemo->PathSet.count(ANode) > 0;
}

// Replaces the path and its lookup set together. IsOnPath reads the set alone, so changing
// ContentPath by itself would leave it answering for the old path.
void THtmlMailExtractionContext::SetContentPath(std::vector<THtmlNode*> APath)
{
    ContentPath = std::move(APath);
    FMemo->PathSet.clear();
    for (const THtmlNode* node : ContentPath)
        FMemo->PathSet.insert(node);
}

uint64_t MailExtractionStyleResolutions() { return StyleResolutions; }

const THtmlResolvedStyle& AllZeroResolvedStyle()
{
    // Built once and kept for the whole program, so a reference to it never dangles. As a fixed
    // parent style it makes the statistics of CollectBlockTextStats independent of a node's
    // ancestors.
    static const THtmlResolvedStyle zero = [] {
        THtmlResolvedStyle style;
        // Inline rather than hidden, so that this style's display value does not make it count as
        // invisible.
        style.Display = mdInline;
        style.FontSize = 0;
        style.FontFamily.clear();
        style.FontColor = 0;
        style.LinearGradientAngleDeg = 0;
        style.BoxSizingKind = mbxContentBox;
        style.ListStyleType = static_cast<THtmlListStyleType>(0);
        style.Opacity = 0;
        style.TransformScaleX = 0;
        style.TransformScaleY = 0;
        style.TransformOriginX = 0;
        style.TransformOriginY = 0;
        style.TransformOriginXIsPercent = false;
        style.TransformOriginYIsPercent = false;
        style.FilterBrightness = 0;
        style.ObjectPositionX = static_cast<THtmlBackgroundPositionKind>(0);
        style.ObjectPositionY = static_cast<THtmlBackgroundPositionKind>(0);
        style.HasObjectPositionXPercent = false;
        style.HasObjectPositionYPercent = false;
        style.ObjectPositionXPercent = 0;
        style.ObjectPositionYPercent = 0;
        style.FlexShrink = 0;
        style.GridColumnSpan = 0;
        style.GridRowSpan = 0;
        return style;
    }();
    return zero;
}

// Characters outside links: 300 characters with 100 of them in links give 200. The result is never
// negative.
double VisibleTextOf(const THtmlMailTextStats& AStats)
{
    return std::max(0, AStats.TextLength - AStats.LinkTextLength);
}

double LinkRatioOf(const THtmlMailTextStats& AStats)
{
    // A block without text counts as all links (1.0). This also avoids dividing by zero, and it
    // means that a block with pictures only fails the "few links" tests and takes the penalties
    // for a high link ratio.
    return AStats.TextLength <= 0 ? 1.0 : static_cast<double>(AStats.LinkTextLength) / AStats.TextLength;
}

// Lower-cased, so callers compare with lower-case literals. Null and anything but an element give
// an empty string, which matches no tag.
std::string MailTagOf(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement ? AsciiLowerCase(ANode->TagName) : std::string();
}

std::string MailRoleOf(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement ? AsciiLowerCase(ANode->Attr("role")) : std::string();
}

bool IsVisibleStyle(const THtmlResolvedStyle& AStyle) { return AStyle.Display != mdHidden && !AStyle.VisibilityHidden; }

// --- hint text and tokens

std::string ExtractItemTypeNames(std::string_view AItemType)
{
    // Reduces each blank-separated type to its last name: "a/b#Article?v=1" becomes
    // "a/b/Article?v=1", then "a/b/Article", then "Article". The letter case is kept because
    // BuildElementHintText splits words at capitals.
    std::string result;
    for (const std::string& raw : [&] {
             std::vector<std::string> items;
             std::string current;
             for (char c : Trim(AItemType)) {
                 if (IsAsciiSpace(c)) {
                     if (!current.empty())
                         items.push_back(std::move(current));
                     // After the move the string's content is unspecified, so it is emptied
                     // explicitly before the next item is gathered.
                     current.clear();
                 } else {
                     current += c;
                 }
             }
             if (!current.empty())
                 items.push_back(std::move(current));
             return items;
         }()) {
        std::string item = raw;
        // Turning '#' into '/' first lets a fragment name count as the last segment. The query
        // must be cut before the search for the last separator, or a slash or colon inside it
        // would be taken instead.
        std::replace(item.begin(), item.end(), '#', '/');
        if (const size_t q = item.find('?'); q != std::string::npos)
            item.resize(q);
        if (const size_t last = item.find_last_of(":/"); last != std::string::npos)
            item = item.substr(last + 1);
        item = TrimCopy(item);
        // A type that ends in a separator leaves no name and is skipped.
        if (item.empty())
            continue;
        if (!result.empty())
            result += ' ';
        result += item;
    }
    return result;
}

const std::string& BuildElementHintText(TMailContext& AContext, const THtmlNode* ANode)
{
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    static const std::string Empty;
    if (ANode == nullptr || ANode->Kind != hnElement)
        return Empty;
    auto& memo = AContext.Memo().Hints;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    // The values are joined with blanks so that the end of one attribute and the start of the next
    // cannot form a word together.
    const std::string joined = TrimCopy(ANode->Attr("class") + " " + ANode->Attr("id") + " " + ANode->Attr("role") + " "
        + ANode->Attr("aria-label") + " " + ANode->Attr("itemprop") + " " + ExtractItemTypeNames(ANode->Attr("itemtype")));
    std::string split;
    split.reserve(joined.size() + 8);
    // Puts a blank before a capital that follows a lower-case letter or digit: "leadStory" becomes
    // "lead Story" and "col2Main" becomes "col2 Main". A run of capitals stays whole, so
    // "HTMLBody" ends as "htmlbody". This has to happen before lower-casing, which removes the
    // boundary.
    for (size_t i = 0; i < joined.size(); ++i) {
        const char c = joined[i];
        if (i > 0 && c >= 'A' && c <= 'Z') {
            const char p = joined[i - 1];
            if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9'))
                split += ' ';
        }
        split += c;
    }
    std::string lower = AsciiLowerCase(split);
    for (char& c : lower)
        if (c == '-' || c == '_')
            c = ' ';
    // An empty hint is remembered too. The returned reference points into the memo, and later
    // changes to the node's attributes would not be seen.
    return memo.emplace(ANode, CollapseSpaces(lower)).first->second;
}

std::string BuildElementDescriptor(TMailContext& AContext, const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return {};
    // The role is in the hint text as well and so appears twice; ExtractHintTokens drops the
    // repeat.
    return TrimCopy(MailTagOf(ANode) + " " + MailRoleOf(ANode) + " " + BuildElementHintText(AContext, ANode));
}

bool IsIgnoredHintToken(std::string_view AToken)
{
    // Words of one or two characters are ignored as too short to identify anything, which also
    // removes "h1" or "td".
    return AToken.size() < 3 || InList(AToken, IgnoredTokens);
}

bool IsDigitsOnly(std::string_view AText)
{
    if (AText.empty())
        return false;
    for (char c : AText)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::vector<std::string> ExtractHintTokens(std::string_view AText)
{
    // Tokens come out in order of first appearance without duplicates. "story2 h1 col3 2024" gives
    // "story2", "story" and "col3": "h1" is too short, "2024" is only digits, and "col3" without
    // its digit is the ignored "col".
    std::vector<std::string> tokens;
    std::unordered_set<std::string> seen;
    size_t i = 0;
    // Capitals are separators here, so the text must already be lower-case.
    auto isTokenChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    while (i < AText.size()) {
        if (!isTokenChar(AText[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < AText.size() && isTokenChar(AText[end]))
            ++end;
        if (end - i >= 2) {
            const std::string w(AText.substr(i, end - i));
            if (!IsDigitsOnly(w) && !IsIgnoredHintToken(w)) {
                if (seen.insert(w).second)
                    tokens.push_back(w);
                // A numbered name is also offered without its digits, so that "story2" and
                // "story7" still share "story".
                if (w.find_first_of("0123456789") != std::string::npos) {
                    std::string v;
                    for (char c : w)
                        if (c < '0' || c > '9')
                            v += c;
                    if (v.size() >= 3 && !InList(v, IgnoredTokens) && seen.insert(v).second)
                        tokens.push_back(v);
                }
            }
        }
        i = end;
    }
    return tokens;
}

// Substring search that respects case, so the text must be lower-case. "nav" also matches
// "navigation", and "page" also matches "homepage".
bool ContainsAnyToken(std::string_view AText, const TWords& AWords)
{
    for (std::string_view word : AWords)
        if (AText.find(word) != std::string_view::npos)
            return true;
    return false;
}

namespace {

int CountSharedTokens(const std::vector<std::string>& ta, const std::vector<std::string>& tb)
{
    if (ta.empty() || tb.empty())
        return 0;
    int count = 0;
    for (const auto& a : ta)
        for (const auto& b : tb)
            if (AsciiEqualsIgnoreCase(a, b)) {
                ++count;
                // Counts a token of the first list once, however many partners it has.
                break;
            }
    // Capped at 4, so that elements with long class lists do not outweigh the rest by sheer
    // number.
    return std::min(count, 4);
}

}

int CountSharedStoryWords(std::string_view A, std::string_view B)
{
    // A word counts when both texts contain it as a substring. There is no cap other than the
    // length of the list.
    int count = 0;
    for (std::string_view word : StoryWords)
        if (A.find(word) != std::string_view::npos && B.find(word) != std::string_view::npos)
            ++count;
    return count;
}

int CountSharedDescriptorTokens(std::string_view A, std::string_view B)
{
    return CountSharedTokens(ExtractHintTokens(A), ExtractHintTokens(B));
}


// The same count as CountSharedDescriptorTokens on the descriptors of two nodes, with the token
// list of each node kept in the memo.
int CountSharedDescriptorTokensOf(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    auto tokens = [&](const THtmlNode* ANode) -> const std::vector<std::string>& {
        auto& memo = AContext.Memo().DescriptorTokens;
        if (const auto found = memo.find(ANode); found != memo.end())
            return found->second;
        return memo.emplace(ANode, ExtractHintTokens(BuildElementDescriptor(AContext, ANode))).first->second;
    };
    // This reference is still in use while tokens(B) may insert into the same memo, so the map
    // must keep references valid on insertion.
    const std::vector<std::string>& ta = tokens(A);
    return CountSharedTokens(ta, tokens(B));
}

// --- anchor terms

std::vector<std::string> CollectContentAnchorTerms(TMailContext& AContext, const THtmlNode* ANode)
{
    // Gathers the words that characterise the surroundings of a node. Words found at least twice
    // on the way up come first, followed by preferred words found only once.
    std::vector<std::string> result;
    if (ANode == nullptr)
        return result;
    std::vector<std::string> order;
    std::unordered_map<std::string, int> counts;
    auto count = [&](const std::string& ATerm) {
        if (counts[ATerm]++ == 0)
            order.push_back(ATerm);
    };
    const THtmlNode* node = ANode;
    // Looks at up to seven nodes, beginning with ANode itself. Nodes that are not elements use up
    // a step as well.
    for (int visited = 0; node != nullptr && visited < 7; ++visited, node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        // The tokens of one element have no duplicates, so one hint adds at most 1 per word. Tag
        // and role are counted separately: a main element with role "main" brings "main" to 3
        // alone, since the role is also part of the hint.
        for (const auto& token : ExtractHintTokens(BuildElementHintText(AContext, node)))
            count(token);
        const std::string tag = MailTagOf(node);
        if (tag == "main" || tag == "article")
            count(tag);
        const std::string role = MailRoleOf(node);
        if (role == "main" || role == "article")
            count(role);
    }
    for (const auto& term : order)
        if (counts[term] >= 2)
            result.push_back(term);
    for (std::string_view word : PreferredAnchorWords) {
        const std::string term(word);
        // The count() test comes first so that the [] lookup does not insert words that were never
        // seen. The find() keeps out terms already added by the loop above.
        if (counts.count(term) && counts[term] >= 1 && std::find(result.begin(), result.end(), term) == result.end())
            result.push_back(term);
    }
    return result;
}

std::string BuildSubtreeDescriptor(TMailContext& AContext, const THtmlNode* ANode, int ADepthLimit)
{
    if (ANode == nullptr)
        return {};
    // The memo is keyed by node alone, so only the usual depth of 2 may use it; another depth
    // would read or store a wrong text.
    const bool memoised = ADepthLimit == 2;
    auto& memo = AContext.Memo().SubtreeDescriptors;
    if (memoised)
        if (const auto found = memo.find(ANode); found != memo.end())
            return found->second;
    std::string text;
    int visited = 0;
    // Document order with an explicit stack of (element, depth).
    std::vector<std::pair<const THtmlNode*, int>> pending;
    if (ANode->Kind == hnElement)
        pending.push_back({ ANode, 0 });
    // At most 48 elements are read, which bounds the work on wide subtrees. Later elements are
    // simply missing from the text.
    while (!pending.empty() && visited < 48) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        ++visited;
        text += MailTagOf(node) + " ";
        const std::string role = MailRoleOf(node);
        if (!role.empty())
            text += role + " ";
        text += BuildElementHintText(AContext, node) + " ";
        if (depth < ADepthLimit && visited < 48)
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                if (node->Children[i]->Kind == hnElement)
                    pending.push_back({ node->Children[i], depth + 1 });
    }
    const std::string_view t = Trim(text);
    // The blank at both ends lets CountAnchorTermHits search for " term " and also find the first
    // and last word.
    std::string result = t.empty() ? std::string() : " " + CollapseSpaces(t) + " ";
    if (memoised)
        memo.emplace(ANode, result);
    return result;
}

int CountAnchorTermHits(TMailContext& AContext, const THtmlNode* ANode)
{
    if (AContext.AnchorTerms.empty())
        return 0;
    std::string d = BuildSubtreeDescriptor(AContext, ANode, 2);
    // A child of the content path also gets credit for the words of its parent, so the siblings of
    // a path node share the parent's terms.
    if (ANode != nullptr && ANode->Parent != nullptr && AContext.IsOnPath(ANode->Parent)) {
        const std::string parent = BuildElementDescriptor(AContext, ANode->Parent);
        if (!parent.empty()) {
            if (!d.empty())
                d += ' ';
            // Joining has disturbed the ends, so the single blank on both sides is restored for
            // the search below.
            d = " " + std::string(Trim(CollapseSpaces(d + parent))) + " ";
        }
    }
    if (Trim(d).empty())
        return 0;
    int hits = 0;
    for (const auto& term : AContext.AnchorTerms)
        if (d.find(" " + term + " ") != std::string::npos)
            ++hits;
    return hits;
}

// More than proportional: one hit gives 110, two give 110 * 2 + 140 = 360, three give 470. A
// single shared word may be chance, several are stronger evidence.
double AnchorTermBonus(int AHits)
{
    if (AHits <= 0)
        return 0;
    if (AHits == 1)
        return 110;
    return 110.0 * AHits + 140;
}

bool IsOnContentPath(const TMailContext& AContext, const THtmlNode* ANode) { return AContext.IsOnPath(ANode); }

// --- text statistics

int32_t TextCharacterCount(std::string_view AText)
{
    return static_cast<int32_t>(Velmora::Core::CodePointCount(AText));
}

std::string CollapseNodeText(std::string_view AText)
{
    // Text made only of white space becomes empty, so the indentation between tags adds nothing to
    // the statistics.
    return TrimCopy(CollapseSpaces(ReplaceUnpairedSurrogates(std::string(AText))));
}

// A rough measure of prose. Each mark counts by itself, so "..." gives 3 and "3.5" gives 1.
int CountSentenceMarks(std::string_view AText)
{
    int count = 0;
    for (char c : AText)
        if (c == '!' || c == '.' || c == ':' || c == '?')
            ++count;
    return count;
}

// A counter added to the statistics must be added here as well, or the values of child nodes are
// lost on the way up.
void AddTextStats(THtmlMailTextStats& A, const THtmlMailTextStats& B)
{
    A.TextLength += B.TextLength;
    A.LinkTextLength += B.LinkTextLength;
    A.LongParagraphCount += B.LongParagraphCount;
    A.SentenceMarkCount += B.SentenceMarkCount;
    A.HeadingCount += B.HeadingCount;
    A.ImageCount += B.ImageCount;
    A.LinkCount += B.LinkCount;
    A.ElementCount += B.ElementCount;
}

// Adds up the statistics of a subtree from the leaves. An element first sums its children, then
// adds what it contributes itself as a paragraph, heading or link, because those tests need the
// finished totals.
THtmlMailTextStats AccumulateBlockTextStats(TMailContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, bool AInLink)
{
    // Every call is charged, including those for text nodes, for null and for results found in the
    // memo.
    AContext.Spend();
    THtmlMailTextStats stats;
    if (ANode == nullptr)
        return stats;
    if (ANode->Kind == hnText) {
        const std::string t = CollapseNodeText(ANode->Text);
        if (!t.empty()) {
            stats.TextLength = TextCharacterCount(t);
            stats.SentenceMarkCount = CountSentenceMarks(t);
            if (AInLink)
                stats.LinkTextLength = stats.TextLength;
        }
        return stats;
    }
    // Such nodes have no style of their own, so the children are read with the parent's style and
    // link state passed through.
    if (ANode->Kind != hnElement) {
        for (int i = 0; i < ANode->Children.Count(); ++i)
            AddTextStats(stats, AccumulateBlockTextStats(AContext, ANode->Children[i], AParentStyle, AInLink));
        return stats;
    }
    // Content that is not readable text is left out before any style is resolved for it.
    const std::string tag = MailTagOf(ANode);
    if (tag == "script" || tag == "style" || tag == "noscript" || tag == "template" || tag == "svg")
        return stats;
    auto& memo = AContext.Memo();
    // The link state belongs to the key: the same subtree counts its characters as link text
    // inside a link and not outside.
    const auto key = std::make_tuple(ANode, memo.Intern(AParentStyle), AInLink);
    if (const auto found = memo.TextStats.find(key); found != memo.TextStats.end())
        return found->second;
    const THtmlResolvedStyle& style = AContext.Resolve(ANode, AParentStyle);
    if (IsVisibleStyle(style)) {
        const bool link = AInLink || tag == "a";
        if (tag == "img") {
            stats.ImageCount = 1;
            if (link)
                stats.LinkCount = 1;
        } else {
            for (int i = 0; i < ANode->Children.Count(); ++i) {
                const THtmlNode* child = ANode->Children[i];
                // Counts the direct element before its visibility is known. A hidden child
                // therefore adds 1 here but none of its content. ANode itself is counted by its
                // parent.
                if (child->Kind == hnElement)
                    ++stats.ElementCount;
                AddTextStats(stats, AccumulateBlockTextStats(AContext, child, style, link));
            }
            // Judged on the whole subtree, links included, so nesting adds up: a section around
            // one paragraph of 100 characters gives 2.
            if ((tag == "p" || tag == "article" || tag == "section" || tag == "blockquote") && stats.TextLength >= 70)
                ++stats.LongParagraphCount;
            // A heading that holds only a picture has no text and is not counted.
            if (IsHeadingTag(tag) && stats.TextLength > 0)
                ++stats.HeadingCount;
            // An a element without text or picture, such as a jump target, is not a link for these
            // counts.
            if (tag == "a" && (stats.LinkTextLength > 0 || stats.ImageCount > 0))
                ++stats.LinkCount;
        }
    }
    // Hidden elements are stored as well, with all counts at zero.
    memo.TextStats.emplace(key, stats);
    return stats;
}

THtmlMailTextStats CollectBlockTextStats(TMailContext& AContext, const THtmlNode* ANode)
{
    // Keyed by node alone, which works because parent style and link state are fixed. As a result
    // an enclosing link or a hidden ancestor does not show in these numbers; CollectTextStats
    // takes both from the caller.
    auto& memo = AContext.Memo().BlockStats;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    const THtmlMailTextStats stats = AccumulateBlockTextStats(AContext, ANode, AllZeroResolvedStyle(), false);
    memo.emplace(ANode, stats);
    return stats;
}

THtmlMailTextStats CollectTextStats(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    bool AInLink)
{
    return AccumulateBlockTextStats(AContext, ANode, AParentStyle, AInLink);
}

// --- layout kind

bool IsHorizontalLayoutKind(THtmlMailLayoutKind AKind)
{
    return AKind == mlkRow || AKind == mlkGrid || AKind == mlkTableRow || AKind == mlkImplicitRow;
}

bool IsVerticalLayoutKind(THtmlMailLayoutKind AKind)
{
    return AKind == mlkFlow || AKind == mlkColumn || AKind == mlkTableSection;
}

std::string LayoutKindName(THtmlMailLayoutKind AKind)
{
    switch (AKind) {
    case mlkRow: return "row";
    case mlkColumn: return "column";
    case mlkGrid: return "grid";
    case mlkTableRow: return "tablerow";
    case mlkTableSection: return "tablesection";
    case mlkImplicitRow: return "implicitrow";
    default: return "flow";
    }
}

namespace {
THtmlMailLayoutKind DetectLayoutKindUncached(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
}

THtmlMailLayoutKind DetectLayoutKind(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    // The memo is keyed by node, so a null node is judged directly from its style.
    if (ANode == nullptr)
        return DetectLayoutKindUncached(AContext, ANode, AStyle);
    auto& memo = AContext.Memo();
    const auto key = std::make_pair(ANode, memo.Intern(AStyle));
    if (const auto found = memo.LayoutKinds.find(key); found != memo.LayoutKinds.end())
        return found->second;
    const THtmlMailLayoutKind kind = DetectLayoutKindUncached(AContext, ANode, AStyle);
    memo.LayoutKinds.emplace(key, kind);
    return kind;
}

namespace {

THtmlMailLayoutKind DetectLayoutKindUncached(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    // An explicit flex or grid container wins over the tag, so a tr styled as flex is a row or
    // column and not a table row. Any direction other than mfdRow counts as a column.
    if (AStyle.IsFlexContainer)
        return AStyle.FlexDirection == mfdRow ? mlkRow : mlkColumn;
    if (AStyle.IsGridContainer)
        return mlkGrid;
    const std::string tag = MailTagOf(ANode);
    if (AStyle.Display == mdTableRow || tag == "tr")
        return mlkTableRow;
    // Tested only now because the style alone can already have identified a row, even without a
    // node.
    if (ANode == nullptr)
        return mlkFlow;
    const bool tableLike = AStyle.Display == mdTable || tag == "table" || tag == "tbody" || tag == "thead" || tag == "tfoot";
    const bool blockLike = tag == "body" || tag == "main" || tag == "article" || tag == "section" || tag == "div";
    if (!tableLike && !blockLike)
        return mlkFlow;
    // Here v is the number of visible element children, w how many of them have a percentage
    // width, and sum the total of those widths.
    int v = 0, rows = 0, cells = 0, side = 0, w = 0, narrow = 0, wide = 0, centred = 0;
    double sum = 0;
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement)
            continue;
        const THtmlResolvedStyle& s = AContext.Resolve(child, AStyle);
        if (!IsVisibleStyle(s))
            continue;
        ++v;
        const std::string childTag = MailTagOf(child);
        if (s.Display == mdTableRow || childTag == "tr")
            ++rows;
        if (s.Display == mdTableCell || childTag == "td" || childTag == "th")
            ++cells;
        // Children that normally stand beside something: cells, floats and side content.
        if (s.Display == mdTableCell || s.FloatKind == mfLeft || s.FloatKind == mfRight || childTag == "aside"
            || childTag == "nav")
            ++side;
        // Widths above 32 and below 44 percent count in w and sum but are neither narrow nor wide.
        if (s.WidthPercent > 0) {
            ++w;
            sum += s.WidthPercent;
            if (s.WidthPercent <= 32)
                ++narrow;
            if (s.WidthPercent >= 44)
                ++wide;
        }
        // An auto margin alone is not enough; the child must also be wide enough to be a main
        // column.
        if ((s.MarginLeftAuto || s.MarginRightAuto)
            && ((s.WidthPercent >= 45 && s.WidthPercent <= 92) || s.MaxWidthPx >= 420 || s.WidthPx >= 320))
            ++centred;
    }
    if (tableLike) {
        // One visible child may be something other than a row, such as a caption: with 4 children
        // 3 rows are enough. The inner max demands at least one row.
        if (rows >= 1 && rows >= std::max(v - 1, 1))
            return mlkTableSection;
        // Cells directly below a table-like element make it a row when there are at least two and
        // they are about half the children: 2 of 5, but 3 of 6.
        if (cells >= 2 && cells >= std::max(v / 2, 2))
            return mlkTableRow;
        return mlkTableSection;
    }
    // Plain blocks count as a row on any of three signs: two side elements, percentage widths that
    // fill at least 70 percent, or a centred main column with a narrow neighbour. Two children of
    // 30 and 65 percent sum to 95 with one narrow and one wide, so they form a row.
    if (v >= 2 && (side >= 2 || (w >= 2 && sum >= 70 && (narrow >= 1 || wide >= 1)) || (centred >= 1 && narrow >= 1)))
        return mlkImplicitRow;
    return mlkFlow;
}

}

// --- story emphasis

double ScoreStoryEmphasis(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    const THtmlMailTextStats& AStats)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return 0;
    const std::string tag = MailTagOf(ANode);
    const std::string role = MailRoleOf(ANode);
    const std::string& hint = BuildElementHintText(AContext, ANode);
    // Points from tag, role, hint words and text are added. An article with class "story", one
    // heading, two long paragraphs and 400 characters without links gets 520 + 280 + 110 + 140 +
    // 200 + 120 = 1370.
    double score = 0;
    if (tag == "main" || tag == "article")
        score += 520;
    else if (tag == "header")
        score += 340;
    else if (tag == "section" || tag == "figure" || tag == "blockquote")
        score += 220;
    else if (tag == "div")
        score += 80;
    if (role == "main")
        score += 380;
    else if (role == "article")
        score += 260;
    else if (role == "banner")
        score += 140;
    else if (role == "complementary" || role == "navigation" || role == "contentinfo")
        score -= 420;
    // Each word list counts once, however many of its words match. A hit in the chrome list (-420)
    // outweighs story and copy hits together (280 + 120).
    if (ContainsAnyToken(hint, EmphasisStoryWords))
        score += 280;
    if (ContainsAnyToken(hint, EmphasisCopyWords))
        score += 120;
    if (ContainsAnyToken(hint, EmphasisChromeWords))
        score -= 420;
    if (AStats.HeadingCount > 0)
        score += 110.0 * AStats.HeadingCount;
    if (AStats.LongParagraphCount > 0)
        score += 70.0 * AStats.LongParagraphCount;
    if (AStats.ImageCount > 0 && (tag == "figure" || tag == "header" || tag == "section" || tag == "div"))
        score += 90;
    const double v = VisibleTextOf(AStats);
    const double r = LinkRatioOf(AStats);
    // Half a point per character from 120 characters on: 120 give 60, and the limit of 260 is
    // reached at 520, so length alone cannot decide.
    if (v >= 120)
        score += std::min(260.0, v * 0.5);
    if (v >= 40 && AStats.HeadingCount > 0)
        score += 120;
    if (AStyle.MarginLeftAuto && AStyle.MarginRightAuto
        && ((AStyle.WidthPercent >= 45 && AStyle.WidthPercent <= 95) || AStyle.MaxWidthPx >= 360 || AStyle.WidthPx >= 260))
        score += 80;
    // A block without any text has a ratio of 1.0 and so takes the larger deduction as well.
    if (r > 0.72)
        score -= 260;
    else if (r > 0.45)
        score -= 140;
    // Many links around little text look like a navigation list.
    if (AStats.LinkCount >= 10 && v < 240)
        score -= 180;
    return score;
}

bool IsLandmarkTag(std::string_view ATag)
{
    static const TWords Tags = { "body", "main", "article", "header", "section", "figure", "blockquote", "aside", "nav",
        "footer" };
    return InList(ATag, Tags);
}

bool IsLandmarkRole(std::string_view ARole)
{
    static const TWords Roles = { "main", "article", "banner", "region", "complementary", "navigation", "contentinfo" };
    return InList(ARole, Roles);
}

// --- block kind

THtmlMailBlockKind ClassifyBlockKind(TMailContext& AContext, const THtmlNode* ANode, const THtmlMailTextStats& AStats)
{
    // The first matching rule decides, so the order of the tests is part of the result. Hint words
    // are asked together with the numbers, and in most rules either one is enough.
    if (ANode == nullptr || ANode->Kind != hnElement)
        return mbkUnknown;
    const std::string& hint = BuildElementHintText(AContext, ANode);
    const std::string tag = MailTagOf(ANode);
    const double v = VisibleTextOf(AStats);
    const double r = LinkRatioOf(AStats);
    // Comes before the meta test so that a "related coverage" block with a heading is a lead and
    // not meta. The hint alone is not enough here: there must be a heading or some text, and not
    // too many links.
    if (ContainsAnyToken(hint, ContinuationWords) && (AStats.HeadingCount > 0 || v >= 12) && AStats.LinkCount <= 24
        && r <= 0.95)
        return mbkLead;
    // Without a telling name, four or more links that make up most of a short text are treated as
    // meta.
    if (ContainsAnyToken(hint, MetaWords) || (r > 0.64 && v < 260 && AStats.LinkCount >= 4))
        return mbkMeta;
    if (ContainsAnyToken(hint, HeroWords)
        || (AStats.HeadingCount > 0 && AStats.ImageCount > 0 && v <= 520 && AStats.LinkCount < 10))
        return mbkHero;
    if (ContainsAnyToken(hint, BodyWords) || (AStats.LongParagraphCount >= 2 && v >= 220 && r < 0.48))
        return mbkBody;
    if (ContainsAnyToken(hint, LeadWords)
        || (AStats.HeadingCount > 0 && (AStats.LongParagraphCount > 0 || v >= 80) && r < 0.56))
        return mbkLead;
    if (IsHeadingTag(tag) || (AStats.HeadingCount > 0 && v < 160))
        return mbkHeading;
    // Reached only when no earlier rule applied, so this is a picture with little text and no
    // heading.
    if (tag == "figure" || tag == "picture" || (AStats.ImageCount > 0 && v < 220 && AStats.HeadingCount == 0))
        return mbkMedia;
    return mbkUnknown;
}

std::string BlockKindName(THtmlMailBlockKind AKind)
{
    switch (AKind) {
    case mbkHeading: return "heading";
    case mbkHero: return "hero";
    case mbkLead: return "lead";
    case mbkBody: return "body";
    case mbkMedia: return "media";
    case mbkMeta: return "meta";
    default: return "unknown";
    }
}

namespace {

// Similarity of two counts from 0 to 1: 2 and 4 give 0.5. Two zeros give 0 instead of a division
// by zero.
double SmallerOverLarger(double A, double B)
{
    const double larger = std::max(A, B);
    return larger <= 0 ? 0 : std::min(A, B) / larger;
}

}

double ScoreBlockKindSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    if (A == nullptr || B == nullptr || A->Kind != hnElement || B->Kind != hnElement)
        return 0;
    const THtmlMailTextStats sa = CollectBlockTextStats(AContext, A);
    const THtmlMailTextStats sb = CollectBlockTextStats(AContext, B);
    const THtmlMailBlockKind ka = ClassifyBlockKind(AContext, A, sa);
    const THtmlMailBlockKind kb = ClassifyBlockKind(AContext, B, sb);
    // Equal kinds are rewarded, except two meta blocks, which lose points. Related kinds, similar
    // amounts and similar link ratios are then added.
    double score = 0;
    if (ka == kb) {
        switch (ka) {
        case mbkHeading: score += 120; break;
        case mbkHero: score += 220; break;
        case mbkLead: score += 180; break;
        case mbkBody: score += 240; break;
        case mbkMedia: score += 110; break;
        case mbkMeta: score -= 60; break;
        default: break;
        }
    }
    // Tests the pair in both orders, so the score does not depend on which node is passed first.
    auto either = [&](THtmlMailBlockKind AOne, std::initializer_list<THtmlMailBlockKind> AOthers) {
        for (THtmlMailBlockKind other : AOthers)
            if ((ka == AOne && kb == other) || (kb == AOne && ka == other))
                return true;
        return false;
    };
    // The three lists overlap and their points add up: hero with lead gets 120 + 135 = 255, lead
    // with body 135 + 95 = 230, and two body blocks get 240 + 95 = 335.
    if (either(mbkHero, { mbkHeading, mbkLead, mbkMedia }))
        score += 120;
    if (either(mbkLead, { mbkHeading, mbkHero, mbkBody }))
        score += 135;
    if (either(mbkBody, { mbkLead, mbkBody, mbkMedia }))
        score += 95;
    // Exactly one of the two is meta: furniture compared with content.
    if ((ka == mbkMeta) != (kb == mbkMeta))
        score -= 260;
    const double va = VisibleTextOf(sa), vb = VisibleTextOf(sb);
    // The lower limit of 60 keeps tiny texts from looking alike and also rules out a division by
    // zero.
    if (va >= 60 && vb >= 60)
        score += std::min(va, vb) / std::max(va, vb) * 90;
    if (sa.LongParagraphCount > 0 && sb.LongParagraphCount > 0)
        score += SmallerOverLarger(sa.LongParagraphCount, sb.LongParagraphCount) * 85;
    if (sa.HeadingCount > 0 && sb.HeadingCount > 0)
        score += SmallerOverLarger(sa.HeadingCount, sb.HeadingCount) * 60;
    if (sa.ImageCount > 0 && sb.ImageCount > 0)
        score += SmallerOverLarger(sa.ImageCount, sb.ImageCount) * 45;
    // Two blocks without text both have the ratio 1.0 and therefore get the 60 points.
    const double dr = std::fabs(LinkRatioOf(sa) - LinkRatioOf(sb));
    if (dr <= 0.18)
        score += 60;
    else if (dr >= 0.45)
        score -= 70;
    return score;
}

const std::string& BuildBlockSignature(TMailContext& AContext, const THtmlNode* ANode)
{
    static const std::string Empty;
    if (ANode == nullptr || ANode->Kind != hnElement)
        return Empty;
    auto& memo = AContext.Memo().BlockSignatures;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    const THtmlMailTextStats stats = CollectBlockTextStats(AContext, ANode);
    const THtmlMailBlockKind kind = ClassifyBlockKind(AContext, ANode, stats);
    const std::string& hint = BuildElementHintText(AContext, ANode);
    std::string result;
    // A block with neither a kind nor a telling name gets an empty signature, which
    // BuildBlockSignaturePath leaves out.
    if (kind != mbkUnknown || ContainsAnyToken(hint, SignatureWords)) {
        const double v = VisibleTextOf(stats);
        // The first matching trait is used. A story article with a heading, two long paragraphs,
        // 400 characters and no picture becomes "body|article|rich": the heading alone does not
        // make it "hero", and "rich" is tested before "lead".
        std::string trait;
        if (stats.HeadingCount > 0 && stats.ImageCount > 0)
            trait = "hero";
        else if (stats.LongParagraphCount >= 2 && v >= 220)
            trait = "rich";
        else if (stats.HeadingCount > 0 && v >= 80)
            trait = "lead";
        else if (stats.ImageCount > 0)
            trait = "visual";
        result = BlockKindName(kind);
        const std::string tag = MailTagOf(ANode);
        const std::string role = MailRoleOf(ANode);
        if (!tag.empty())
            result += "|" + tag;
        if (!role.empty())
            result += "|" + role;
        if (!trait.empty())
            result += "|" + trait;
    }
    return memo.emplace(ANode, result).first->second;
}

// --- structural ancestor and paths

const THtmlNode* FindStructuralAncestor(TMailContext& AContext, const THtmlNode* ANode)
{
    // Finds the nearest element, beginning with ANode itself, that looks like a section of the
    // story. The path functions below start at this element.
    auto& memo = AContext.Memo().Structural;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    const THtmlNode* result = nullptr;
    int elements = 0;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        // Only elements count towards the limit, so other nodes in between do not shorten the
        // search.
        if (++elements > MaxStructuralAncestorDistance)
            break;
        const std::string& hint = BuildElementHintText(AContext, node);
        const bool structural = IsLandmarkTag(MailTagOf(node)) || IsLandmarkRole(MailRoleOf(node))
            || ContainsAnyToken(hint, StructuralWords);
        // A structural element whose hint names page furniture is passed over and the climb goes
        // on above it.
        if (structural && !ContainsAnyToken(hint, StructuralChromeWords)) {
            result = node;
            break;
        }
    }
    // A search without result is stored as null, so the climb is not repeated for that node.
    memo.emplace(ANode, result);
    return result;
}

namespace {

// The elements from the structural ancestor down to ANode, or empty.
std::vector<const THtmlNode*> ChainFromStructuralAncestor(TMailContext& AContext, const THtmlNode* ANode)
{
    // Includes both ends. The climb runs upwards, so the list is reversed to read from the
    // ancestor down, as the prefix comparison needs.
    std::vector<const THtmlNode*> chain;
    const THtmlNode* ancestor = FindStructuralAncestor(AContext, ANode);
    if (ancestor == nullptr)
        return chain;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Kind == hnElement)
            chain.push_back(node);
        if (node == ancestor) {
            std::reverse(chain.begin(), chain.end());
            return chain;
        }
    }
    return {};
}

std::string WordsPresent(std::string_view AHint, const TWords& AWords)
{
    // Follows the order of the list and not of the hint: "lead story" and "story lead" both give
    // "story,lead" and so compare as equal.
    std::string out;
    for (std::string_view word : AWords)
        if (AHint.find(word) != std::string_view::npos) {
            if (!out.empty())
                out += ',';
            out += word;
        }
    return out;
}

// Turns the chain into one text entry per element and leaves out empty ones. With ASkipRepeats,
// nested wrappers with the same entry shrink to one.
template <typename F>
std::vector<std::string> BuildPath(TMailContext& AContext, const THtmlNode* ANode, bool ASkipRepeats, F&& AEntry)
{
    std::vector<std::string> path;
    for (const THtmlNode* element : ChainFromStructuralAncestor(AContext, ANode)) {
        std::string entry = AEntry(element);
        if (entry.empty())
            continue;
        // Compares with the last kept entry only, so the same entry may return later after a
        // different one.
        if (ASkipRepeats && !path.empty() && AsciiEqualsIgnoreCase(path.back(), entry))
            continue;
        path.push_back(std::move(entry));
    }
    return path;
}

template <typename TMap, typename F>
const std::vector<std::string>& MemoPath(TMap& AMap, const THtmlNode* ANode, F&& ABuild)
{
    // An empty path is also stored and found again, so nodes without a structural ancestor are not
    // searched twice.
    if (const auto found = AMap.find(ANode); found != AMap.end())
        return found->second;
    auto path = ABuild();
    return AMap.emplace(ANode, std::move(path)).first->second;
}

}

const std::vector<std::string>& BuildLandmarkPath(TMailContext& AContext, const THtmlNode* ANode)
{
    return MemoPath(AContext.Memo().LandmarkPaths, ANode, [&] {
        return BuildPath(AContext, ANode, false, [&](const THtmlNode* AElement) {
            // Contains at least the "|", so every element of the chain appears in this path. An
            // article without a role but with class "story lead" becomes "article||story,lead".
            std::string entry = MailTagOf(AElement) + "|" + MailRoleOf(AElement);
            const std::string words = WordsPresent(BuildElementHintText(AContext, AElement), StoryWords);
            if (!words.empty())
                entry += "|" + words;
            return entry;
        });
    });
}

const std::vector<std::string>& BuildStoryLandmarkPath(TMailContext& AContext, const THtmlNode* ANode)
{
    return MemoPath(AContext.Memo().StoryPaths, ANode, [&] {
        return BuildPath(AContext, ANode, true, [&](const THtmlNode* AElement) {
            const std::string tag = MailTagOf(AElement);
            const std::string role = MailRoleOf(AElement);
            const std::string& hint = BuildElementHintText(AContext, AElement);
            // Elements without a landmark tag, role or story word are left out, so extra plain
            // wrappers do not change this path as they do the full landmark path.
            if (!IsLandmarkTag(tag) && !IsLandmarkRole(role) && !ContainsAnyToken(hint, LandmarkStoryWords))
                return std::string();
            std::string entry = tag + "|" + role;
            const std::string words = WordsPresent(hint, LandmarkStoryWords);
            if (!words.empty())
                entry += "|" + words;
            return entry;
        });
    });
}

const std::vector<std::string>& BuildBlockSignaturePath(TMailContext& AContext, const THtmlNode* ANode)
{
    return MemoPath(AContext.Memo().BlockSignaturePaths, ANode, [&] {
        return BuildPath(AContext, ANode, true,
            [&](const THtmlNode* AElement) { return BuildBlockSignature(AContext, AElement); });
    });
}

int CommonPrefixLength(const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    // The entries shared from the structural ancestor downwards, up to the first difference.
    size_t n = 0;
    while (n < A.size() && n < B.size() && AsciiEqualsIgnoreCase(A[n], B[n]))
        ++n;
    return static_cast<int>(n);
}

int CommonSuffixLength(const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    // Counted from the node upwards and independently of the prefix: two identical paths of length
    // 3 give 3 for both.
    size_t n = 0;
    while (n < A.size() && n < B.size() && AsciiEqualsIgnoreCase(A[A.size() - 1 - n], B[B.size() - 1 - n]))
        ++n;
    return static_cast<int>(n);
}

int CountOrderedMatches(const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    // One pass over both lists. On a mismatch it skips an entry of the list with more left, or of
    // B when both are equal: [a, b, c] and [b, c] skip "a" and give 2. This is quick but may count
    // fewer matches than the best alignment.
    size_t i = 0, j = 0;
    int n = 0;
    while (i < A.size() && j < B.size()) {
        if (AsciiEqualsIgnoreCase(A[i], B[j])) {
            ++i;
            ++j;
            ++n;
        } else if (A.size() - i > B.size() - j) {
            ++i;
        } else {
            ++j;
        }
    }
    return n;
}

double ScoreLandmarkPathSimilarity(TMailContext& AContext, const THtmlNode* X, const THtmlNode* Y)
{
    const auto& pa = BuildLandmarkPath(AContext, X);
    const auto& pb = BuildLandmarkPath(AContext, Y);
    // Without a path on both sides there is nothing to compare, which is neutral and not a
    // difference.
    if (pa.empty() || pb.empty())
        return 0;
    const int p = CommonPrefixLength(pa, pb);
    const int s = CommonSuffixLength(pa, pb);
    // Two identical paths of length 3 give 225 for the prefix, 135 for the suffix and 90 extra,
    // 450 in all. If only the first entry agrees, 75 - 40 = 35 remain.
    double score = 0;
    if (p > 0)
        score += 75.0 * p;
    if (s > 0)
        score += 45.0 * s;
    if (p >= 2 && std::min(pa.size(), pb.size()) >= 3)
        score += 90;
    else if (p == 1 && s == 0)
        score -= 40;
    if (p == 0 && s == 0)
        score -= 120;
    return score;
}

double ScoreStoryLandmarkPathSimilarity(TMailContext& AContext, const THtmlNode* X, const THtmlNode* Y)
{
    const auto& pa = BuildStoryLandmarkPath(AContext, X);
    const auto& pb = BuildStoryLandmarkPath(AContext, Y);
    if (pa.empty() || pb.empty())
        return 0;
    const int p = CommonPrefixLength(pa, pb);
    const int s = CommonSuffixLength(pa, pb);
    const int m = CountOrderedMatches(pa, pb);
    // Besides the ends, matches in the middle count here. Paths [x, b, c] and [b, c] share no
    // prefix, but suffix 2 and 2 ordered matches give 70 + 110 + 60 = 240, so an additional outer
    // landmark costs little.
    double score = 0;
    if (p > 0)
        score += 90.0 * p;
    if (s > 0)
        score += 35.0 * s;
    // Only the matches beyond the prefix, since the prefix has already been paid for above.
    if (m > p)
        score += 55.0 * (m - p);
    if (p >= 2 && m >= 3 && std::min(pa.size(), pb.size()) >= 3)
        score += 120;
    else if (m >= 2 && p == 0)
        score += 60;
    if (m == 0)
        score -= 160;
    return score;
}

// --- content container score

bool IsContentContainerTag(std::string_view ATag)
{
    static const TWords Tags = { "main", "article", "section", "div", "blockquote", "pre", "table", "td" };
    return InList(ATag, Tags);
}

double ScoreContentTagAndRole(std::string_view ATag, std::string_view ARole)
{
    static const std::pair<std::string_view, double> Tags[] = { { "main", 2200 }, { "article", 1800 },
        { "section", 900 }, { "div", 450 }, { "blockquote", 300 }, { "pre", 220 }, { "td", 180 }, { "table", 120 } };
    static const std::pair<std::string_view, double> Roles[] = { { "main", 1400 }, { "article", 900 },
        { "navigation", -2200 }, { "complementary", -1400 } };
    // At most one tag and one role match, so the weights simply add: a div with role "navigation"
    // gets 450 - 2200 = -1750. The role must match as a whole.
    double score = 0;
    for (const auto& [tag, weight] : Tags)
        if (AsciiEqualsIgnoreCase(ATag, tag))
            score += weight;
    const std::string_view role = Trim(ARole);
    for (const auto& [name, weight] : Roles)
        if (AsciiEqualsIgnoreCase(role, name))
            score += weight;
    return score;
}

double ScoreContentHints(const THtmlNode* AElement)
{
    if (AElement == nullptr)
        return 0;
    // Reads the attributes directly and without the camel-case split; the substring search still
    // finds both words in "mainContent".
    std::string h = AsciiLowerCase(TrimCopy(AElement->Attr("class") + " " + AElement->Attr("id") + " "
        + AElement->Attr("role") + " " + AElement->Attr("aria-label")));
    for (char& c : h)
        if (c == '-' || c == '_')
            c = ' ';
    h = CollapseSpaces(h);
    // Each matching word counts here, in contrast to ScoreStoryEmphasis: "article-body" gives 360,
    // while "story-footer" gives 180 - 260 = -80.
    double score = 0;
    for (std::string_view word : ContentWords)
        if (h.find(word) != std::string::npos)
            score += 180;
    for (std::string_view word : ChromeWords)
        if (h.find(word) != std::string::npos)
            score -= 260;
    return score;
}

// Rates an element as the container of the main content. A section without hints, with 500
// characters outside links, two long paragraphs, 8 sentence marks, one heading and 5 elements gets
// 500 + 360 + 224 + 95 + 30 + 900 = 2109.
double ScoreContentContainer(TMailContext&, const THtmlNode* AElement, std::string_view ATag,
    const THtmlMailTextStats& AStats)
{
    const double v = VisibleTextOf(AStats);
    const double r = LinkRatioOf(AStats);
    // Marks, pictures and elements are capped, so they add at most 672, 180 and 240 points. Text,
    // paragraphs and headings have no limit.
    double score = v + 180.0 * AStats.LongParagraphCount + 28.0 * std::min(AStats.SentenceMarkCount, 24)
        + 95.0 * AStats.HeadingCount + 18.0 * std::min(AStats.ImageCount, 10) + 6.0 * std::min(AStats.ElementCount, 40);
    score += ScoreContentTagAndRole(ATag, AElement != nullptr ? AElement->Attr("role") : std::string());
    score += ScoreContentHints(AElement);
    // The deduction grows with the ratio: 0.5 costs 450, 0.7 costs 1260, and a block without text,
    // with its ratio of 1.0, costs the full 1800.
    if (r > 0.65)
        score -= 1800 * r;
    else if (r > 0.4)
        score -= 900 * r;
    // Only the links beyond 20 cost points, so 30 links cost 180.
    if (AStats.LinkCount > 20)
        score -= 18.0 * (AStats.LinkCount - 20);
    // Little text without a paragraph is usually a wrapper or a button; two or more pictures
    // exempt a block, as it may be a gallery.
    if (v < 140 && AStats.LongParagraphCount == 0 && AStats.ImageCount <= 1)
        score -= 850;
    if (AStats.TextLength < 80 && AStats.LinkCount >= 6)
        score -= 950;
    if (AsciiEqualsIgnoreCase(ATag, "table") && AStats.LinkCount > 12)
        score -= 450;
    return score;
}

}
