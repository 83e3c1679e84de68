/*
 * Decides by counting and style checks which parts of a template mail are laid out as sections of
 * their own, and builds the HTML source for a promoted one. TallyTemplateDescendants feeds most of
 * the rules: it counts tags and class or id markers below a node once and keeps the counts in the
 * active layout memo, so that asking for nested nodes stays cheap. IsPromotableSection runs a row
 * of vetoes, and BuildPromotedContainerSource then marks the table it writes so that the same veto
 * chain turns it down later. The last functions tell whether a cell holds something besides its
 * tables.
 */
#include "HtmlViewer/Layout/TemplateSections.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/DescendantWalk.h"
#include "HtmlViewer/Layout/ContentShapes.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    bool Has(const std::string& AText, std::string_view AFragment)
    {
        return AText.find(AFragment) != std::string::npos;
    }

    bool HasAny(const std::string& AText, std::initializer_list<std::string_view> AFragments)
    {
        for (std::string_view fragment : AFragments)
            if (Has(AText, fragment))
                return true;
        return false;
    }

    // The element's own style attribute, trimmed and lower-cased.
    std::string StyleText(const THtmlNode* AElement)
    {
        // A null element gives an empty text, so a rule may pass the cell of a table that has no
        // single cell. AttrIs accepts null in the same way.
        return AElement != nullptr ? AsciiLowerCase(Trim(AElement->Attr("style"))) : std::string();
    }

    bool AttrIs(const THtmlNode* AElement, std::string_view AName, std::string_view AValue)
    {
        return AElement != nullptr && Velmora::Core::AsciiEqualsIgnoreCase(AElement->Attr(AName), AValue);
    }

    bool HasAnyPadding(const THtmlResolvedStyle& AStyle)
    {
        return AStyle.PaddingLeft > 0 || AStyle.PaddingTop > 0 || AStyle.PaddingRight > 0 || AStyle.PaddingBottom > 0;
    }

    bool IsIgnorableChildTag(const THtmlNode* AElement)
    {
        // Elements that draw nothing themselves, so they do not count as content beside a table or
        // in a scope.
        return AElement->IsTag("style") || AElement->IsTag("script") || AElement->IsTag("meta") || AElement->IsTag("link");
    }

    bool IsSectionTagIn(const THtmlNode* AElement, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (AElement->IsTag(tag))
                return true;
        return false;
    }

    THtmlResolvedStyle OwnStyle(const THtmlNode* AElement, THtmlCssStylesheet* AStylesheet)
    {
        // Starting from the default style keeps inherited values out, so a centred text alignment
        // seen here belongs to the element and not to something around it.
        return ResolveElementStyle(AElement, DefaultResolvedStyle(), AStylesheet);
    }

    bool IsCentredStyleText(const std::string& AStyle)
    {
        // Expects text that is already lower-cased, as StyleText returns it.
        return Has(AStyle, "text-align:center") || Has(AStyle, "text-align: center");
    }

    bool IsCentredBox(const THtmlResolvedStyle& AStyle)
    {
        // One auto margin is enough; the box need not have both.
        return AStyle.MarginLeftAuto || AStyle.MarginRightAuto || AStyle.TextAlign == mtaCenter;
    }

    // --- the tally

    void AddSaturated(uint16_t& ACount, unsigned AAmount)
    {
        // The sum is made in unsigned and cut before it is narrowed. 65530 plus 10 stays at 65535,
        // where plain 16-bit addition would wrap to 4 and make a huge section look tiny.
        ACount = static_cast<uint16_t>(std::min<unsigned>(0xFFFFu, ACount + AAmount));
    }

    // What one element adds to the tally of every ancestor.
    void AddElement(TTemplateTally& ATally, const THtmlNode* AElement)
    {
        static const std::pair<std::string_view, TTemplateTallyField> Tags[] = { { "h1", ttH1 }, { "h2", ttH2 }, { "h3", ttH3 },
            { "h4", ttH4 }, { "h5", ttH5 }, { "h6", ttH6 }, { "p", ttP }, { "blockquote", ttBlockquote }, { "ul", ttUl },
            { "ol", ttOl }, { "li", ttLi }, { "div", ttDiv }, { "center", ttCenter }, { "section", ttSection },
            { "article", ttArticle }, { "table", ttTable }, { "tr", ttTr }, { "td", ttTd }, { "th", ttTh }, { "img", ttImg },
            { "picture", ttPicture }, { "br", ttBr }, { "a", ttA }, { "pre", ttPre } };
        // Unlike the tags, these are looked for anywhere in the joined class and id text, so one
        // element can raise several counts. The blanks matter: "u-row " matches that word but not
        // u-row-container, and " u-col" matches at the start of a word that follows another.
        static const std::pair<const char*, TTemplateTallyField> Markers[] = { { "buttonblock", ttButtonBlock },
            { "stylingblock-content-wrapper", ttStylingBlockContentWrapper }, { "camarker-inner", ttCaMarkerInner },
            { "responsive-td", ttResponsiveTd }, { "socialshare-wrapper", ttSocialShareWrapper },
            { "socialshare-innertable", ttSocialShareInnerTable }, { "mj-column-per-", ttMjColumnPer },
            { "mj-outlook-group-fix", ttMjOutlookGroupFix }, { "u-row-container", ttURowContainer }, { "u-row ", ttURowWord },
            { " u-col", ttUColWord }, { "pl-tmpl-section--wrap", ttPlTmplSectionWrap }, { "pl-tmpl-col", ttPlTmplCol },
            { "mobile-outlook", ttMobileOutlook }, { "v-button", ttVButton }, { "default-button", ttDefaultButton },
            { "cta", ttCta }, { "content_padding", ttContentPadding }, { "header", ttHeader }, { "footer", ttFooter } };
        // Lengths first: the tally visits every element of a mail, and a call per tag cost
        // more than the rest of the element's share.
        const std::string_view tag = AElement->TagName;
        for (const auto& [name, field] : Tags)
            if (tag.size() == name.size() && Velmora::Core::AsciiEqualsIgnoreCase(tag, name)) {
                // An element has one tag name, so the search ends with the first match.
                AddSaturated(ATally.Counts[field], 1);
                break;
            }
        AddSaturated(ATally.Counts[ttElements], 1);
        // The class and id as THtmlNode::Attr gives them, read in place: the tally visits
        // every element of a mail, and copies of both texts were most of its work.
        auto trimmedValue = [&](std::string_view AName) {
            // The views point into the attribute texts and are used only within this call. A
            // missing attribute gives an empty view.
            const int index = AElement->Attributes.IndexOfName(AName);
            return index < 0 ? std::string_view() : Trim(AElement->Attributes[index].Value);
        };
        const std::string_view classText = trimmedValue("class");
        const std::string_view idText = trimmedValue("id");
        // An element without class and id has been counted by its tag and in ttElements, and
        // leaves before the marker search.
        if (classText.empty() && idText.empty())
            return;
        AddSaturated(ATally.Counts[ttIdentified], 1);
        // "class id", lower-cased; with both empty no marker can match (each holds a
        // letter), so the texts are only joined for an identified element.
        thread_local std::string names;
        // The buffer outlives the call and keeps its memory, so assign has to replace what the
        // element before left in it.
        names.assign(classText);
        names += ' ';
        names += idText;
        for (char& c : names)
            c = Velmora::Core::AsciiToLower(c);
        for (const auto& [marker, field] : Markers)
            if (names.find(marker) != std::string::npos)
                AddSaturated(ATally.Counts[field], 1);
    }

    // A tally in the memo's packed form (THtmlLayoutPredicateMemo::TemplateTallies): the
    // set of its fields that are not zero, sixteen bits a word from the lowest, then
    // those fields' counts in field order.
    constexpr size_t kPackedFieldWords = 4;
    // The mask of the packed form is a single 64-bit number. More fields would need a wider mask
    // in PackTally and AddPackedTally as well as more words.
    static_assert(ttFieldCount <= 16 * kPackedFieldWords);

    uint32_t PackTally(std::vector<uint16_t>& APacked, const TTemplateTally& ATally)
    {
        // The place is returned as an offset, not a pointer, because the vector moves its memory
        // as it grows. With only fields 3 and 17 set, the words 8, 2, 0 and 0 are written,
        // followed by the two counts.
        const auto at = static_cast<uint32_t>(APacked.size());
        uint64_t fields = 0;
        for (int i = 0; i < ttFieldCount; ++i)
            if (ATally.Counts[i] != 0)
                fields |= uint64_t { 1 } << i;
        for (size_t word = 0; word < kPackedFieldWords; ++word)
            APacked.push_back(static_cast<uint16_t>(fields >> (16 * word)));
        for (int i = 0; i < ttFieldCount; ++i)
            if (ATally.Counts[i] != 0)
                APacked.push_back(ATally.Counts[i]);
        return at;
    }

    // Adds the packed tally at AAt to ATally.
    void AddPackedTally(TTemplateTally& ATally, const std::vector<uint16_t>& APacked, uint32_t AAt)
    {
        // Puts the mask together again from its four words, lowest first, the reverse of what
        // PackTally wrote.
        uint64_t fields = 0;
        for (size_t word = 0; word < kPackedFieldWords; ++word)
            fields |= uint64_t { APacked[AAt + word] } << (16 * word);
        size_t count = AAt + kPackedFieldWords;
        // Each turn takes the lowest set bit as the field number and then clears it, so the fields
        // come in the ascending order in which their counts were stored.
        for (; fields != 0; fields &= fields - 1)
            AddSaturated(ATally.Counts[__builtin_ctzll(fields)], APacked[count++]);
    }

    int Headings(const TTemplateTally& ATally, int ALast, int ALimit)
    {
        int count = 0;
        // Adds the levels h1 to ALast, which needs the heading fields to follow one another from
        // ttH1. The limit goes to each level, not to the sum.
        for (int level = 0; level < ALast; ++level)
            count += ATally.Of(static_cast<TTemplateTallyField>(ttH1 + level), ALimit);
        return count;
    }

    bool IsScopeMarked(const THtmlNode* AElement)
    {
        // Either of the two marks makes an element a scope for FindInheritScope.
        return AElement->Attr("data-htmlviewer-inherit") == "1" || AElement->Attr("data-htmlviewer-scope") == "1";
    }

    // The counts of a centred banner or link row: rows, tables, media, anchors,
    // paragraphs, headings and the plain text length of the table.
    struct TCentredTableCounts {
        int Rows = 0, Tables = 0, Media = 0, Anchors = 0, Paragraphs = 0, Headings = 0;
        size_t Text = 0;
    };

    TCentredTableCounts CountCentredTable(const THtmlNode* ATable)
    {
        TTemplateTally tally = TallyTemplateDescendants(ATable);
        TCentredTableCounts counts;
        counts.Rows = tally.Of(ttTr, 8);
        counts.Tables = tally.Of(ttTable, 4);
        // A picture with an img inside counts twice. The rules using this number only ask whether
        // it is zero, so that does no harm.
        counts.Media = tally.Of(ttImg, 6) + tally.Of(ttPicture, 4);
        counts.Anchors = tally.Of(ttA, 8);
        counts.Paragraphs = tally.Of(ttP, 6);
        // Only h1 to h4 are counted here, unlike the six levels HasStructuredTemplateContent looks
        // at.
        counts.Headings = Headings(tally, 4, 2);
        counts.Text = PlainTextLength(ATable);
        return counts;
    }

}

TTemplateTally TallyTemplateDescendants(const THtmlNode* ANode)
{
    TTemplateTally tally;
    if (ANode == nullptr)
        return tally;
    THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    // Without an active memo the descendants are walked and counted directly, and nothing is
    // remembered.
    if (memo == nullptr) {
        VisitDescendantElements(ANode, [&](const THtmlNode* ANodeSeen) {
            AddElement(tally, ANodeSeen);
            return true;
        });
        return tally;
    }
    std::vector<uint16_t>& tallies = memo->TemplateTallies;
    TFlatKeyTable<uint32_t>& index = memo->TemplateTallyIndex;
    // An earlier question about this node, or about a node above it, has already stored the tally.
    if (const uint32_t* found = index.Find(NodeKey(ANode))) {
        AddPackedTally(tally, tallies, *found);
        return tally;
    }
    // Pre-order over the elements not tallied yet (a tallied one ends its branch), then
    // in reverse, so that every node finds the tallies of its children made.
    std::vector<const THtmlNode*> order;
    std::vector<const THtmlNode*> pending { ANode };
    Velmora::Core::CountScanWork(1);
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        Velmora::Core::CountScanWork(1);
        // The branch below a tallied node is left out too, since its packed tally already covers
        // everything under it.
        if (node != ANode && index.Contains(NodeKey(node)))
            continue;
        order.push_back(node);
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            if (node->Children[i]->Kind == hnElement)
                pending.push_back(node->Children[i]);
    }
    // The number of new entries is known here, so the table can make room once and not while it is
    // being filled.
    index.Reserve(index.Size() + order.size());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const THtmlNode* node = *it;
        TTemplateTally own;
        for (int i = 0; i < node->Children.Count(); ++i) {
            const THtmlNode* child = node->Children[i];
            if (child->Kind != hnElement)
                continue;
            // A child adds itself and then all it holds. For a td with a p that holds an img, the
            // p stores one image, and the td stores one paragraph, one image and two elements. The
            // node itself is never part of its own tally.
            AddElement(own, child);
            // Find cannot miss here: an element child was either tallied before or stands later in
            // the pre-order and was therefore handled earlier in this reversed loop. Another order
            // would dereference null.
            AddPackedTally(own, tallies, *index.Find(NodeKey(child)));
        }
        index.TryEmplace(NodeKey(node), PackTally(tallies, own));
        // ANode was the first into the order, so it comes last here, when all its children are
        // done.
        if (node == ANode)
            tally = own;
    }
    return tally;
}

bool FindRememberedTemplateTally(const THtmlNode* ANode, TTemplateTally& ATally)
{
    const THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    // This only looks up and never counts. False means there is no memo, no node or no stored
    // tally, and ATally is then left as it was.
    if (memo == nullptr || ANode == nullptr)
        return false;
    const uint32_t* found = memo->TemplateTallyIndex.Find(NodeKey(ANode));
    if (found == nullptr)
        return false;
    ATally = {};
    AddPackedTally(ATally, memo->TemplateTallies, *found);
    return true;
}

namespace {

    // The node text (GetNodeText) is not blank: some descendant text, decoded, is not
    // white space. Walked with an explicit stack and stopped at the first such text.
    bool HasVisibleNodeText(const THtmlNode* ANode)
    {
        // ANode must not be null, as it is read without a test; IsImageOnlyElement checks that
        // before it calls.
        std::vector<const THtmlNode*> pending { ANode };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            // The node itself may be a text too, as it is the first one taken from the stack.
            if (node->Kind == hnText && !Trim(GetNodeText(node)).empty())
                return true;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        return false;
    }

}

size_t PlainTextLength(const THtmlNode* ANode)
{
    // The node text has its no-break spaces as blanks already (each text's are replaced
    // once decoded, and texts are joined by a blank, which no sequence spans).
    return TrimmedNodeTextUtf16Length(ANode);
}

// --- structured content and section candidates

bool HasStructuredTemplateContent(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    TTemplateTally t = TallyTemplateDescendants(ANode);
    // The counts are limited per tag before they are added up, so the sums serve only for
    // comparisons with small thresholds and are not exact totals.
    int headings = Headings(t, 6, 4);
    int paragraphs = t.Of(ttP, 8) + t.Of(ttBlockquote, 4);
    int lists = t.Of(ttUl, 4) + t.Of(ttOl, 4) + t.Of(ttLi, 16);
    int divs = t.Of(ttDiv, 16) + t.Of(ttCenter, 8) + t.Of(ttSection, 8) + t.Of(ttArticle, 8);
    int tables = t.Of(ttTable, 8);
    int images = t.Of(ttImg, 8);
    int breaks = t.Of(ttBr, 24);
    int buttonBlocks = t.Of(ttButtonBlock, 8);
    int markers = t.Of(ttStylingBlockContentWrapper, 24) + t.Of(ttCaMarkerInner, 24) + t.Of(ttResponsiveTd, 16)
        + t.Of(ttSocialShareWrapper, 8) + t.Of(ttSocialShareInnerTable, 12) + t.Of(ttMjColumnPer, 24)
        + t.Of(ttMjOutlookGroupFix, 24) + t.Of(ttURowContainer, 8) + t.Of(ttURowWord, 12) + t.Of(ttUColWord, 16);
    // A single heading, list, table or button block settles it. One marker needs an image with it,
    // two do without, and a paragraph needs a div, center, section or article among the
    // descendants.
    if (headings > 0 || lists > 0 || tables > 0 || buttonBlocks > 0 || markers >= 2 || (markers == 1 && images > 0)
        || (paragraphs > 0 && divs > 0))
        return true;
    if (images > 0 && (paragraphs > 0 || divs > 0 || breaks >= 2))
        return true;
    // Only the text length is left to decide; it costs a walk over the text.
    if (divs < 2 && images == 0)
        return false;
    // What gets here is either an image with no paragraph and no div, or two or more divs with no
    // paragraph and no image. Only these depend on there being at least 24 UTF-16 units of text.
    return (divs >= 2 || images > 0) && NodeTextReachesUtf16(ANode, 24);
}

bool HasDeclaredStyleValue(const THtmlNode* ANode, const char* AProperty)
{
    std::string value;
    if (ANode == nullptr || !TryGetInlineStyleValue(ANode->Attr("style"), AProperty, value))
        return false;
    value = AsciiLowerCase(Trim(value));
    if (value.empty())
        return false;
    // These keywords declare nothing visible of the element's own. The whole value has to match:
    // none gives false, while a value that merely contains the word counts as declared.
    for (const char* keyword : { "initial", "inherit", "unset", "revert", "revert-layer", "none", "transparent" })
        if (value == keyword)
            return false;
    return true;
}

int CountVisibleChildren(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet)
{
    int count = 0;
    for (int i = 0; ANode != nullptr && i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        // Text is not counted, so a node with nothing but text gives 0, which
        // IsDivSectionCandidate uses to recognise a plain text box.
        if (child->Kind != hnElement || child->IsTag("style") || child->IsTag("script"))
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        if (ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage).Display != mdHidden)
            ++count;
    }
    return count;
}

bool HasSoleVisibleTableChild(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet)
{
    const THtmlNode* sole = nullptr;
    for (int i = 0; ANode != nullptr && i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement || child->IsTag("style") || child->IsTag("script"))
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        if (ResolveElementStyleRef(child, AStyle, AStylesheet, styleStorage).Display == mdHidden)
            continue;
        // A second visible element settles it, whatever the first one was. Hidden elements and
        // text do not stand in the way.
        if (sole != nullptr)
            return false;
        sole = child;
    }
    return sole != nullptr && sole->IsTag("table");
}

bool IsTemplateSectionElement(const THtmlNode* ANode, const THtmlResolvedStyle& S)
{
    if (ANode == nullptr || ANode->Kind != hnElement || ANode->Attr("data-htmlviewer-inherit") == "1")
        return false;
    std::string classText = AsciiLowerCase(ANode->Attr("class"));
    std::string idText = AsciiLowerCase(ANode->Attr("id"));
    bool hasChildren = ANode->Children.Count() > 0;
    // A relatively positioned element with children qualifies without a marker; everything after
    // this line needs both children and a marker.
    if (S.PositionKind == mpRelative && hasChildren)
        return true;
    bool marker = HasAny(classText, { "mcesection", "mcewrapperinner", "mcelayoutcontainer" }) || Has(idText, "section_");
    if (!hasChildren || !marker)
        return false;
    bool decorated = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || S.BorderRadius > 0 || S.HasShadow
        || S.BorderWidth > 0 || HasAnyPadding(S);
    // Signs that the element is placed or clipped in a way that needs its own box, apart from any
    // decoration.
    bool positioned = S.OverflowHidden || S.ZIndex != 0 || S.PositionKind == mpAbsolute || S.HasMaxHeightPx;
    if (decorated || positioned || AttrIs(ANode, "align", "center"))
        return true;
    // A marked element without decoration, placing or centring still qualifies when it holds a
    // table. This search comes last, once the tests on the element itself have failed.
    return ContainsTable(ANode);
}

bool IsDivSectionCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& S, THtmlCssStylesheet* AStylesheet)
{
    if (ANode == nullptr || ANode->Kind != hnElement || ANode->Attr("data-htmlviewer-inherit") == "1"
        || !IsSectionTagIn(ANode, { "div", "center", "section", "article" }))
        return false;
    // An inline-block sits in a line with its neighbours, so it is turned down before any
    // counting.
    std::string A = StyleText(ANode);
    if (Has(A, "display:inline-block") || Has(A, "display: inline-block"))
        return false;
    // Looks at the resolved style, the old HTML attributes and the inline text. In the inline text
    // the mere mention of border or padding is enough, whatever the value.
    bool decorated = !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || S.BorderWidth > 0 || S.BorderRadius > 0
        || S.HasShadow || HasAnyPadding(S) || !ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty()
        || HasDeclaredStyleValue(ANode, "background-image") || HasDeclaredStyleValue(ANode, "background-color")
        || HasDeclaredStyleValue(ANode, "background") || Has(A, "border") || Has(A, "padding");
    bool sized = S.WidthPx > 0 || S.WidthPercent > 0 || S.MinWidthPx > 0 || S.MinWidthPercent > 0 || S.MaxWidthPx > 0
        || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto
        || HasAny(A, { "max-width", "min-width", "width", "margin-left:auto", "margin-right:auto" });
    bool soleTable = HasSoleVisibleTableChild(ANode, S, AStylesheet);
    // A lone table held off the sides by margins. At least one side margin has to be positive and
    // both must lie between 0 and 160: 24 and 0 pass, 200 and 24 do not.
    bool insetTable = soleTable && (S.MarginLeft > 0 || S.MarginRight > 0) && S.MarginLeft >= 0 && S.MarginLeft <= 160
        && S.MarginRight >= 0 && S.MarginRight <= 160;
    bool centredBox = S.MaxWidthPx > 0 || S.MaxWidthPercent > 0 || S.MarginLeftAuto || S.MarginRightAuto || insetTable
        || HasAny(A, { "max-width", "margin-left:auto", "margin-right:auto" });
    // A decorated node skips the content test; an undecorated one has to prove that it holds
    // structured content.
    if (!decorated && !HasStructuredTemplateContent(ANode))
        return false;

    TTemplateTally t = TallyTemplateDescendants(ANode);
    int elems = t.Of(ttElements, 96);
    int divs = t.Of(ttDiv, 24) + t.Of(ttCenter, 12) + t.Of(ttSection, 12) + t.Of(ttArticle, 12);
    int tables = t.Of(ttTable, 6);
    int rows = t.Of(ttTr, 32);
    int images = t.Of(ttImg, 16);
    int anchors = t.Of(ttA, 8);
    int paragraphs = t.Of(ttP, 16);
    // The tally leaves the node itself out, so its own class or id is added here: a node with a
    // class and two identified descendants gives 3. The sum is cut at 8.
    int identified = std::min(8, (ANode->Attr("class").empty() && ANode->Attr("id").empty() ? 0 : 1) + t.Of(ttIdentified, 8));
    // Decoration around an image or a table. It exempts the node from several of the vetoes below.
    bool heroMedia = decorated && (images > 0 || tables > 0);
    bool directText = HasNonBlankTextChild(ANode);
    bool hasTable = tables > 0;

    // From here on each test turns down one shape. This one is a large tree of plain containers
    // without a table, a box or a width.
    if (tables == 0 && (elems >= 32 || divs >= 10) && !decorated && !sized)
        return false;
    if (tables == 0 && identified >= 3 && divs >= 2 && !decorated && !sized)
        return false;
    // Too little to make a section: no table or decoration, at most one element with a class or
    // id, one image and two links.
    if (tables == 0 && !decorated && identified <= 1 && images <= 1 && anchors <= 2)
        return false;
    // Three or more paragraphs in a plain box with at most one table read as running text and not
    // as a section.
    if (!decorated && !sized && tables <= 1 && paragraphs >= 3)
        return false;
    // A plain box around a single table adds nothing of its own, unless it is decorated or insets
    // the table by its margins.
    if (soleTable && CountVisibleChildren(ANode, S, AStylesheet) == 1 && !directText && !heroMedia && !insetTable)
        return false;
    if (IsCompactMultiColumnTable(ANode) && !heroMedia && !centredBox)
        return false;
    // Contents as large as two tables with eight rows. Each of these shapes has an image or a
    // table, so a decorated node always has heroMedia here, and the veto only meets undecorated
    // ones that are not centred or limited in width either.
    if (((tables >= 2 && rows >= 8) || (rows >= 10 && images >= 4) || (tables >= 3 && images >= 2)) && !heroMedia
        && !centredBox)
        return false;
    // Turns down a box holding only text, with at most one link and no visible element.
    if (CountVisibleChildren(ANode, S, AStylesheet) == 0 && directText && tables == 0 && images == 0 && anchors <= 1
        && !hasTable)
        return false;

    // Wider than centring alone: justified text and a background colour or image count as well.
    bool centred = AttrIs(ANode, "align", "center") || S.TextAlign == mtaCenter || S.TextAlign == mtaJustify
        || !S.BackgroundImageUrl.empty() || S.BackgroundColor != 0 || S.MarginLeftAuto || S.MarginRightAuto
        || HasAny(A, { "text-align:center", "text-align:justify", "margin-left:auto", "margin-right:auto" });
    // A node without text directly in it passes at this point. One with such text needs media in a
    // decorated box, centring or a table.
    return !directText || heroMedia || centred || hasTable;
}

// --- promotable sections

bool HasUnsizedImage(const THtmlNode* ANode)
{
    // The visitor returns false at the first image without a width, which stops the walk, and the
    // negation turns that stop into true.
    return !VisitDescendantElements(ANode, [](const THtmlNode* ANodeSeen) {
        // The pattern wants width at the start of the style or after a semicolon, so an image that
        // only has max-width still counts as unsized.
        return !(ANodeSeen->IsTag("img") && ANodeSeen->Attr("width").empty()
            && !CachedRegExIsMatch(ANodeSeen->Attr("style"), "(?i)(?:^|;)\\s*width\\s*:"));
    });
}

bool IsPlainCellAroundTable(const THtmlNode* ACell, THtmlCssStylesheet* AStylesheet)
{
    if (ACell == nullptr || ACell->Kind != hnElement || !(ACell->IsTag("td") || ACell->IsTag("th")))
        return false;
    // The cell must bring nothing visible of its own, so an attribute or inline mention of a
    // background already ends it.
    if (!ACell->Attr("background").empty() || !ACell->Attr("bgcolor").empty() || Has(StyleText(ACell), "background"))
        return false;
    THtmlResolvedStyle cs = OwnStyle(ACell, AStylesheet);
    if (!Trim(cs.BackgroundImageUrl).empty() || cs.BorderWidth > 0 || cs.BorderRadius > 0 || cs.HasShadow)
        return false;
    const THtmlNode* sole = nullptr;
    for (int i = 0; i < ACell->Children.Count(); ++i) {
        const THtmlNode* child = ACell->Children[i];
        if (child->Kind == hnText) {
            if (!Trim(child->Text).empty())
                return false;
            continue;
        }
        if (child->Kind != hnElement || IsIgnorableChildTag(child))
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        if (ResolveElementStyleRef(child, cs, AStylesheet, styleStorage).Display == mdHidden)
            continue;
        // The table has to be the only visible element; together with the text test above, nothing
        // else may show in the cell.
        if (sole != nullptr)
            return false;
        sole = child;
    }
    return sole != nullptr && sole->IsTag("table");
}

bool IsCentredStyledSingleCellTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet)
{
    const THtmlNode* cell = nullptr;
    // The order matters: IsSingleCellTable fills in the cell that the last test reads. All of
    // these structural tests run before any style is resolved.
    if (ATable == nullptr || !ATable->IsTag("table") || !IsPresentationTable(ATable) || !IsSingleColumnTable(ATable)
        || !IsSingleCellTable(ATable, cell) || IsCompactMultiColumnTable(ATable) || IsCompactMultiColumnTable(cell))
        return false;
    THtmlResolvedStyle ts = OwnStyle(ATable, AStylesheet);
    std::optional<THtmlResolvedStyle> csStorage;
    // Resolved against the style of the table, so what the cell inherits from the table counts as
    // the cell's own below.
    const THtmlResolvedStyle& cs = ResolveElementStyleRef(cell, ts, AStylesheet, csStorage);
    if (cs.Display == mdHidden)
        return false;
    std::string at = StyleText(ATable), ac = StyleText(cell);
    TTemplateTally tally = TallyTemplateDescendants(ATable);
    int rows = tally.Of(ttTr, 8);
    int media = tally.Of(ttImg, 6) + tally.Of(ttPicture, 4);
    // One visible trait is enough, and either the table or its cell may have it.
    auto boxed = [](const THtmlResolvedStyle& AStyle) {
        return AStyle.BackgroundColor != 0 || !Trim(AStyle.BackgroundImageUrl).empty() || AStyle.BorderWidth > 0
            || AStyle.BorderRadius > 0 || AStyle.HasShadow || HasAnyPadding(AStyle);
    };
    bool decorated = boxed(ts) || boxed(cs) || !ATable->Attr("background").empty() || !ATable->Attr("bgcolor").empty()
        || !cell->Attr("background").empty() || !cell->Attr("bgcolor").empty()
        || HasAny(at, { "background", "border", "padding" }) || HasAny(ac, { "background", "border", "padding" });
    if (!decorated)
        return false;
    bool centred = AttrIs(ATable, "align", "center") || AttrIs(cell, "align", "center") || IsCentredBox(ts)
        || IsCentredBox(cs) || IsCentredStyleText(at) || IsCentredStyleText(ac);
    // The rows of nested tables are in the tally too, so a single-cell table can have up to four
    // here.
    if (!centred || rows < 1 || rows > 4)
        return false;
    // The text is only measured when there is no image; then at least 24 UTF-16 units are needed.
    return media > 0 || PlainTextLength(ATable) >= 24;
}

const THtmlNode* FindInheritScope(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        // Tested before the body, so a marked body or html element still counts as a scope.
        // Without a mark these two end the search.
        if (IsScopeMarked(node))
            return node;
        if (node->IsTag("body") || node->IsTag("html"))
            return nullptr;
    }
    return nullptr;
}

int CountVisibleScopeChildren(const THtmlNode* AScope, const THtmlResolvedStyle& AScopeStyle,
    THtmlCssStylesheet* AStylesheet)
{
    int count = 0;
    // The loop stops once a second child is seen, because the caller only needs to know whether
    // there is exactly one. The result is 0, 1 or 2, or INT_MAX.
    for (int i = 0; AScope != nullptr && i < AScope->Children.Count() && count <= 1; ++i) {
        const THtmlNode* child = AScope->Children[i];
        if (child->Kind == hnText) {
            // Visible text beside the children can never pass for a single child, so it returns a
            // number that no test for 1 accepts.
            if (!Trim(child->Text).empty())
                return INT_MAX;
            continue;
        }
        if (child->Kind != hnElement || IsIgnorableChildTag(child))
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        if (ResolveElementStyleRef(child, AScopeStyle, AStylesheet, styleStorage).Display != mdHidden)
            ++count;
    }
    return count;
}

bool IsCentredScopedTemplateTable(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet)
{
    if (ATable == nullptr || !ATable->IsTag("table") || !IsPresentationTable(ATable) || !IsSingleColumnTable(ATable)
        || IsCompactMultiColumnTable(ATable))
        return false;
    // Starts at the parent, so a mark on the table itself does not make it its own scope.
    const THtmlNode* scope = FindInheritScope(ATable->Parent);
    if (scope == nullptr || CountVisibleScopeChildren(scope, OwnStyle(scope, AStylesheet), AStylesheet) != 1)
        return false;
    const THtmlNode* cell = nullptr;
    // Whatever IsSingleCellTable left behind is dropped unless the table really has one cell, and
    // the cell is then treated as unstyled.
    if (!IsSingleCellTable(ATable, cell))
        cell = nullptr;
    THtmlResolvedStyle cs = cell != nullptr ? OwnStyle(cell, AStylesheet) : DefaultResolvedStyle();
    std::string at = StyleText(ATable), ac = StyleText(cell);
    // Takes the largest of the width attribute and the cell's width and maximum width; 240 px are
    // enough. The word width anywhere in the inline style of the table or cell also counts as
    // sized.
    float widest = std::max({ Layout::ParseCssLengthPx(ATable->Attr("width"), 0), cs.WidthPx, cs.MaxWidthPx });
    bool sized = widest >= 240 || HasAny(at, { "width", "max-width" }) || HasAny(ac, { "width", "max-width" });
    bool centred = AttrIs(ATable, "align", "center") || AttrIs(cell, "align", "center") || IsCentredBox(cs)
        || IsCentredStyleText(at) || IsCentredStyleText(ac);
    if (!centred || !sized)
        return false;
    TCentredTableCounts c = CountCentredTable(ATable);
    // A picture strip: images with at most two links, no paragraphs or headings and no more than
    // 64 units of text. The tally leaves out ATable, so the limit of one table is for nested ones.
    bool banner = c.Media > 0 && c.Anchors <= 2 && c.Paragraphs == 0 && c.Headings == 0 && c.Text <= 64 && c.Tables <= 1
        && c.Rows >= 1 && c.Rows <= 4;
    // A row of one to four text links, which needs at least one nested table and no images. An
    // image link in a table of one row is a banner, never a link row.
    bool linkRow = c.Media == 0 && c.Anchors >= 1 && c.Anchors <= 4 && c.Tables >= 1 && c.Tables <= 2 && c.Paragraphs == 0
        && c.Headings == 0 && c.Text <= 48 && c.Rows >= 1 && c.Rows <= 4;
    return banner || linkRow;
}

bool IsCentredTableInPlainCell(const THtmlNode* ATable, THtmlCssStylesheet* AStylesheet)
{
    // This rule requires that there is no scope around the table, while
    // IsCentredScopedTemplateTable requires one, so the two never apply to the same table.
    if (ATable == nullptr || !ATable->IsTag("table") || !IsPresentationTable(ATable) || !IsSingleColumnTable(ATable)
        || IsCompactMultiColumnTable(ATable) || FindInheritScope(ATable->Parent) != nullptr)
        return false;
    const THtmlNode* cell = ATable->Parent;
    // The cell has to be the direct parent. A table without a parent, or with another element in
    // between, fails in this call.
    if (!IsPlainCellAroundTable(cell, AStylesheet))
        return false;
    THtmlResolvedStyle cs = OwnStyle(cell, AStylesheet);
    std::optional<THtmlResolvedStyle> tsStorage;
    // The cell's style is the parent here, the reverse of the single-cell rule, because this cell
    // lies around the table.
    const THtmlResolvedStyle& ts = ResolveElementStyleRef(ATable, cs, AStylesheet, tsStorage);
    std::string at = StyleText(ATable), ac = StyleText(cell);
    float widest = std::max(
        { Layout::ParseCssLengthPx(ATable->Attr("width"), 0), ts.WidthPx, ts.MaxWidthPx, cs.WidthPx, cs.MaxWidthPx });
    bool sized = widest >= 240 || HasAny(at, { "width", "max-width" }) || HasAny(ac, { "width", "max-width" });
    bool centred = AttrIs(cell, "align", "center") || AttrIs(ATable, "align", "center") || IsCentredBox(cs)
        || IsCentredBox(ts) || IsCentredStyleText(ac) || IsCentredStyleText(at);
    if (!centred || !sized)
        return false;
    TCentredTableCounts c = CountCentredTable(ATable);
    // Two to six rows with at least one image, paragraph or heading; without any of these, 48
    // units of text are needed.
    return c.Rows >= 2 && c.Rows <= 6 && c.Anchors <= 6 && c.Tables <= 2
        && (c.Media > 0 || c.Paragraphs > 0 || c.Headings > 0 || c.Text >= 48);
}

bool IsPromotableSection(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet)
{
    // The attribute is the mark BuildPromotedContainerSource writes into its table. Without this
    // test the promoted source could be promoted again.
    if (ANode == nullptr || AttrIs(ANode, PromotedContainerSourceAttribute, "1") || ANode->Children.Count() == 0)
        return false;
    // The cheap structural vetoes first, the ones that resolve styles of cells and
    // scope elements after them.
    if (HasUnsizedImage(ANode) || IsPlainCellAroundTable(ANode, AStylesheet)
        || IsCentredScopedTemplateTable(ANode, AStylesheet) || IsCentredTableInPlainCell(ANode, AStylesheet))
        return false;
    TTemplateTally t = TallyTemplateDescendants(ANode);
    int images = t.Of(ttImg, 24);
    std::string A = ANode->Kind == hnElement ? StyleText(ANode) : std::string();
    // Only the node's own attributes and inline text are asked, not the style sheet. The flag
    // lifts the next veto alone, and the one after it together with an image.
    bool background = ANode->Kind == hnElement
        && (!ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty()
            || HasAny(A, { "background-image", "background-color", "background:" }));
    if (HasStyledRows(ANode) && !background)
        return false;
    if (IsCompactMultiColumnTable(ANode) && !(background && images > 0))
        return false;
    bool hasTable = t.Of(ttTable, 1) > 0;
    // Content without a table that is just text, or an image with text, is turned down, except for
    // a centred and decorated single-cell table.
    if (!hasTable && (IsTextBlockContent(ANode) || IsImageWithTextContent(ANode))
        && !IsCentredStyledSingleCellTable(ANode, AStylesheet))
        return false;
    int markers = t.Of(ttMjColumnPer, 24) + t.Of(ttMjOutlookGroupFix, 24) + t.Of(ttPlTmplSectionWrap, 16)
        + t.Of(ttPlTmplCol, 24) + t.Of(ttMobileOutlook, 16);
    // A section built from two or more tool columns is left to the column rules.
    if (markers >= 2)
        return false;
    int tables = t.Of(ttTable, 10);
    int rows = t.Of(ttTr, 40);
    int elems = t.Of(ttElements, 250);
    if (!hasTable && rows <= 4 && images == 0) {
        // A small text section keeps its own box unless it has none.
        size_t text = PlainTextLength(ANode);
        // Applies to sections without nested tables and images and with at most four rows. Such a
        // text is not promoted when it has a background or mentions padding inline.
        if (text > 0
            && (!ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty() || Has(A, "background")
                || Has(A, "padding")))
            return false;
    }
    // Upper bounds for any section. The tally was asked with these same numbers as limits, so they
    // have to be changed together.
    if (tables >= 10 || rows >= 40 || elems >= 250)
        return false;
    // Below six tables nothing more is asked. From six to nine the section must also have fewer
    // than 24 rows and 160 elements: 7 tables with 20 rows and 150 elements pass, with 30 rows
    // they do not.
    return tables < 6 || (rows < 24 && elems < 160);
}

// --- promoted content

bool HasTableStructureChild(const THtmlNode* ANode)
{
    for (int i = 0; ANode != nullptr && i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        // Only direct children count. BuildPromotedContainerSource uses this to spot an element,
        // such as a tbody, whose children cannot stand without it.
        if (child->Kind == hnElement
            && IsSectionTagIn(child, { "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "col" }))
            return true;
    }
    return false;
}

std::string ForceFirstTableFullWidth(const std::string& AHtml)
{
    size_t close = AHtml.find('>');
    // Text that does not start with a table tag, or has no closing bracket, is returned unchanged.
    // Everything after the first closing bracket is carried over as it is.
    if (!Velmora::Core::AsciiStartsWithIgnoreCase(AHtml, "<table") || close == std::string::npos)
        return AHtml;
    std::string head = AHtml.substr(0, close + 1);
    std::string rest = AHtml.substr(close + 1);
    // The white space in front keeps this to the attribute named width itself, with a quoted or a
    // bare value.
    head = CachedRegExReplace(head, "(?i)\\swidth\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)", " width=\"100%\"");
    // Drops the width from the inline style, which would otherwise compete with the attribute. The
    // character required before it spares max-width: "max-width:640px;width:600px" becomes
    // "max-width:640px;".
    head = CachedRegExReplace(head, "(?i)(?<=[;\"'\\s])width\\s*:\\s*[^;\"']+;?", "");
    // No width attribute was there to replace, so one goes in at position 6, right behind the six
    // characters of the opening tag name.
    if (!CachedRegExIsMatch(head, "(?i)\\swidth="))
        head.insert(6, " width=\"100%\"");
    return head + rest;
}

std::string ClearFirstTableBorder(const std::string& AHtml)
{
    size_t close = AHtml.find('>');
    if (!Velmora::Core::AsciiStartsWithIgnoreCase(AHtml, "<table") || close == std::string::npos)
        return AHtml;
    std::string head = AHtml.substr(0, close + 1);
    const std::string rest = AHtml.substr(close + 1);
    // The last declaration of the style attribute wins over the earlier ones and over the
    // style sheet's rules that are not important.
    if (CachedRegExIsMatch(head, "(?i)\\sstyle\\s*=\\s*\"")) {
        // Puts the declaration at the end of the value, in front of the closing quote: "border:1px
        // solid" becomes "border:1px solid;border:0". The branch below does the same for single
        // quotes, so that the quoting of the attribute stays intact.
        head = CachedRegExReplace(head, "(?i)(\\sstyle\\s*=\\s*\"[^\"]*)\"", "$1;border:0\"");
    } else if (CachedRegExIsMatch(head, "(?i)\\sstyle\\s*=\\s*'")) {
        head = CachedRegExReplace(head, "(?i)(\\sstyle\\s*=\\s*'[^']*)'", "$1;border:0'");
    } else {
        // Without a quoted style attribute a new one is added right behind the tag name.
        head.insert(6, " style=\"border:0\"");
    }
    return head + rest;
}

std::string BuildPromotedContainerSource(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float ALayoutWidth)
{
    if (ANode == nullptr)
        return {};
    // A section element appears once: as the container, and its children as content.
    if (ANode->Kind != hnElement || (!ANode->IsTag("table") && !HasTableStructureChild(ANode)))
        return SerializeChildrenMergingEmptyLinks(ANode, AStyle, AStylesheet);
    // A table, or an element with table parts as children, is written whole, because its children
    // alone would not form a table.
    std::string html = TrimCopy(SerializeNodeWithInlineBlockFallback(ANode, AStyle, AStylesheet, ALayoutWidth));
    // If the result does not open with a table there is no tag at a known place to mark, and it is
    // returned without the mark and the full width.
    if (!Velmora::Core::AsciiStartsWithIgnoreCase(html, "<table"))
        return html;
    // This is the mark IsPromotableSection looks for. It goes in behind the six characters of the
    // opening tag name, which the test above has confirmed.
    html.insert(6, std::string(" ") + PromotedContainerSourceAttribute + "=\"1\"");
    // The container takes the section's width, and the table fills the container.
    if (AStyle.WidthPx > 0 || AStyle.WidthPercent > 0)
        html = ForceFirstTableFullWidth(html);
    return html;
}

// --- content beside nested tables

bool IsSingleImageTable(const THtmlNode* ATable)
{
    if (ATable == nullptr || !ATable->IsTag("table"))
        return false;
    TTemplateTally t = TallyTemplateDescendants(ATable);
    int textBlocks = t.Of(ttP, 3) + Headings(t, 6, 2) + t.Of(ttUl, 2) + t.Of(ttOl, 2) + t.Of(ttLi, 4);
    // Exactly one image and no text block, in at most one row and one cell. One line break and two
    // links are tolerated around it.
    if (t.Of(ttImg, 3) != 1 || textBlocks != 0 || t.Of(ttBr, 6) > 1 || t.Of(ttA, 4) > 2
        || t.Of(ttTd, 4) + t.Of(ttTh, 4) > 1 || t.Of(ttTr, 4) > 1)
        return false;
    // Up to 24 UTF-16 units of text, such as a short caption, still leave it an image table.
    return !NodeTextReachesUtf16(ATable, 25);
}

bool IsImageOnlyElement(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet)
{
    // Any visible text below the node settles it at once, which also spares the walk that resolves
    // styles.
    if (ANode == nullptr || HasVisibleNodeText(ANode))
        return false;
    // Below a node without text every element is without text too; what is left is an
    // all-of test over the visible element children, walked with an explicit stack.
    enum TVerdict { ivImage, ivNotImage, ivOpen };
    // An open verdict means that the element is a mere wrapper and its children decide. Hidden
    // elements are no image, and a table is judged by IsSingleImageTable without being opened.
    auto verdict = [](const THtmlNode* AElement, const THtmlResolvedStyle& AElementStyle) {
        if (AElementStyle.Display == mdHidden)
            return ivNotImage;
        if (AElementStyle.Display == mdImage)
            return ivImage;
        if (AElement->IsTag("table"))
            return IsSingleImageTable(AElement) ? ivImage : ivNotImage;
        return IsSectionTagIn(AElement, { "a", "div", "span", "center", "picture" }) ? ivOpen : ivNotImage;
    };
    TVerdict first = verdict(ANode, AStyle);
    if (first != ivOpen)
        return first == ivImage;
    // One open wrapper on the current path: the style its children are resolved against, the next
    // child to look at and whether a visible element child was met.
    struct TFrame {
        const THtmlNode* Node;
        THtmlResolvedStyle Style;
        int Next = 0;
        bool Seen = false;
    };
    std::vector<TFrame> frames;
    frames.push_back({ ANode, AStyle });
    while (!frames.empty()) {
        TFrame& top = frames.back();
        if (top.Next >= top.Node->Children.Count()) {
            // A wrapper without any visible element child shows no image, so an empty div makes
            // the whole answer false.
            if (!top.Seen)
                return false;
            frames.pop_back();
            continue;
        }
        // The index moves on before anything is pushed, since push_back may move the frames and
        // leave the reference top invalid. Nothing reads top after the push for the same reason.
        const THtmlNode* child = top.Node->Children[top.Next++];
        if (child->Kind == hnText) {
            if (!Trim(child->Text).empty())
                return false;
            continue;
        }
        if (child->Kind != hnElement)
            continue;
        std::optional<THtmlResolvedStyle> styleStorage;
        const THtmlResolvedStyle& style = ResolveElementStyleRef(child, top.Style, AStylesheet, styleStorage);
        // A hidden child counts neither for nor against the wrapper; only the hidden node the
        // question started with is refused.
        if (style.Display == mdHidden)
            continue;
        top.Seen = true;
        TVerdict answer = verdict(child, style);
        if (answer == ivNotImage)
            return false;
        if (answer == ivOpen)
            frames.push_back({ child, std::move(style) });
    }
    // Every wrapper was closed with at least one visible child, and no child turned out to be
    // anything but an image.
    return true;
}

bool IsVisibleSpacerBox(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr)
        return false;
    // A box that takes up space or paints something, even without content.
    if (AStyle.Display == mdRule || AStyle.BorderWidth > 0 || AStyle.BorderRadius > 0 || HasAnyPadding(AStyle)
        || AStyle.HeightPx > 0 || AStyle.BackgroundColor != 0 || !Trim(AStyle.BackgroundImageUrl).empty())
        return true;
    // The inline text is searched for bare words, so any declaration whose name ends in height
    // matches as well.
    if (HasAny(StyleText(ANode), { "min-height", "height:", "background", "border", "padding" }))
        return true;
    if (!IsSectionTagIn(ANode, { "div", "p", "center" }))
        return false;
    // An empty-looking paragraph that still takes a line.
    std::string html = AsciiLowerCase(SerializeNodeHtml(ANode));
    // Searches the serialised HTML, because a no-break space may appear there as the raw character
    // or in several written forms. The lower-casing lets one spelling of the hexadecimal form
    // suffice.
    return HasAny(html, { "\xC2\xA0", "&nbsp;", "&#160;", "&#xa0;", "<br" });
}

namespace {

    bool IsTableStructureOrMetaTag(const THtmlNode* AElement)
    {
        return IsSectionTagIn(AElement, { "table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup", "col",
                                     "script", "style", "meta", "link", "head" });
    }

    bool HasContentBeside(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet,
        bool AImagesCount)
    {
        // The first thing found ends the loop with true, and a null cell gives false. Only direct
        // children are judged, though each of them may be searched in depth.
        for (int i = 0; ACell != nullptr && i < ACell->Children.Count(); ++i) {
            const THtmlNode* child = ACell->Children[i];
            if (child->Kind == hnText) {
                if (!Trim(child->Text).empty())
                    return true;
                continue;
            }
            // Tables and their parts are what the content is looked for beside, so they are never
            // content themselves.
            if (child->Kind != hnElement || IsTableStructureOrMetaTag(child))
                continue;
            std::optional<THtmlResolvedStyle> styleStorage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(child, ACellStyle, AStylesheet, styleStorage);
            if (style.Display == mdHidden)
                continue;
            if (AImagesCount) {
                // In this mode any image or visible text inside the child is enough, and an empty
                // spacer is not. A div with only an image gives true here and is passed over in
                // the other mode.
                if (child->IsTag("img") || child->IsTag("picture") || HasImageDescendant(child) || HasVisibleNodeText(child))
                    return true;
                continue;
            }
            // Images do not count in this mode, so a child that is nothing but an image is skipped
            // before the search for images below.
            if (style.Display == mdImage || IsImageOnlyElement(child, style, AStylesheet))
                continue;
            // An image found at this point is mixed with something else. An empty div 20 px high
            // counts here as a visible spacer, but not in the mode above.
            if (HasVisibleNodeText(child) || HasImageDescendant(child) || IsVisibleSpacerBox(child, style))
                return true;
        }
        return false;
    }

}

bool HasContentBesideTables(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet)
{
    // With true, images beside the tables are content, and spacers without text or image are not.
    return HasContentBeside(ACell, ACellStyle, AStylesheet, true);
}

bool HasContentBesideTablesAndImages(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    THtmlCssStylesheet* AStylesheet)
{
    // With false, children that are only images are left out, while visible spacer boxes are
    // content.
    return HasContentBeside(ACell, ACellStyle, AStylesheet, false);
}

}
