#include "HtmlViewer/Layout/TemplateStructure.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/DescendantWalk.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    // The element descendants in document order until ALimit matches.
    template <typename TMatch>
    int CountBounded(const THtmlNode* ANode, int ALimit, TMatch&& AMatch)
    {
        if (ANode == nullptr || ALimit <= 0)
            return 0;
        int count = 0;
        VisitDescendantElements(ANode, [&](const THtmlNode* ANodeSeen) { return !(AMatch(ANodeSeen) && ++count >= ALimit); });
        return count;
    }

    // Pre-order over the node and all its descendants (any kind) until AVisit says stop.
    template <typename TVisit>
    void WalkUntil(const THtmlNode* ANode, TVisit&& AVisit)
    {
        if (ANode == nullptr)
            return;
        std::vector<const THtmlNode*> pending { ANode };
        uint64_t steps = 0;
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            ++steps;
            if (!AVisit(node))
                break;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        Velmora::Core::CountScanWork(steps);
    }

    std::string ClassAndIdText(const THtmlNode* AElement)
    {
        return AsciiLowerCase(Trim(AElement->Attr("class"))) + " " + AsciiLowerCase(Trim(AElement->Attr("id")));
    }

    bool IsIdentified(const THtmlNode* AElement)
    {
        return !AElement->Attr("class").empty() || !AElement->Attr("id").empty();
    }

    std::string LowerStyle(const THtmlNode* AElement)
    {
        return AsciiLowerCase(Trim(AElement->Attr("style")));
    }

    bool IsStructureTagIn(const THtmlNode* ANode, std::initializer_list<const char*> ATags)
    {
        for (const char* tag : ATags)
            if (ANode->IsTag(tag))
                return true;
        return false;
    }

}

int CountDescendantTags(const THtmlNode* ANode, std::string_view ATag, int ALimit)
{
    // During a layout build a tag the template tally counts is read from the node's
    // tally, made once per build from its children's: the wrapper and table tests ask
    // for every element of a mail, and a walk of each subtree cost the depth of the
    // nesting per element.
    static const std::pair<std::string_view, TTemplateTallyField> TalliedTags[] = { { "h1", ttH1 }, { "h2", ttH2 },
        { "h3", ttH3 }, { "h4", ttH4 }, { "h5", ttH5 }, { "h6", ttH6 }, { "p", ttP }, { "blockquote", ttBlockquote },
        { "ul", ttUl }, { "ol", ttOl }, { "li", ttLi }, { "div", ttDiv }, { "center", ttCenter }, { "section", ttSection },
        { "article", ttArticle }, { "table", ttTable }, { "tr", ttTr }, { "td", ttTd }, { "th", ttTh }, { "img", ttImg },
        { "picture", ttPicture }, { "br", ttBr }, { "a", ttA }, { "pre", ttPre } };
    if (ANode != nullptr && ALimit > 0 && ActiveLayoutPredicateMemo() != nullptr)
        for (const auto& [tag, field] : TalliedTags)
            if (tag == ATag)
                return TallyTemplateDescendants(ANode).Of(field, ALimit);
    return CountBounded(ANode, ALimit, [&](const THtmlNode* AElement) { return AElement->IsTag(ATag); });
}

int CountDescendantElements(const THtmlNode* ANode, int ALimit)
{
    return CountBounded(ANode, ALimit, [](const THtmlNode*) { return true; });
}

int CountDescendantMarkerClasses(const THtmlNode* ANode, std::string_view AMarker, int ALimit)
{
    // As for the tags: the block container tests ask for a dozen markers of every cell
    // and wrapper, each a walk of the subtree, where the build's tally has them all.
    static const std::pair<std::string_view, TTemplateTallyField> TalliedMarkers[] = { { "buttonblock", ttButtonBlock },
        { "stylingblock-content-wrapper", ttStylingBlockContentWrapper }, { "camarker-inner", ttCaMarkerInner },
        { "responsive-td", ttResponsiveTd }, { "socialshare-wrapper", ttSocialShareWrapper },
        { "socialshare-innertable", ttSocialShareInnerTable }, { "mj-column-per-", ttMjColumnPer },
        { "mj-outlook-group-fix", ttMjOutlookGroupFix }, { "default-button", ttDefaultButton }, { "cta", ttCta },
        { "content_padding", ttContentPadding }, { "header", ttHeader }, { "footer", ttFooter } };
    if (ANode != nullptr && ALimit > 0 && ActiveLayoutPredicateMemo() != nullptr)
        for (const auto& [marker, field] : TalliedMarkers)
            if (marker == AMarker)
                return TallyTemplateDescendants(ANode).Of(field, ALimit);
    return CountBounded(ANode, ALimit,
        [&](const THtmlNode* AElement) { return ClassAndIdText(AElement).find(AMarker) != std::string::npos; });
}

int CountIdentifiedDescendants(const THtmlNode* ANode, int ALimit)
{
    return CountBounded(ANode, ALimit, IsIdentified);
}

int CountStyledDescendants(const THtmlNode* ANode, int ALimit)
{
    return CountBounded(ANode, ALimit, [](const THtmlNode* AElement) { return !AElement->Attr("style").empty(); });
}

int CountIdentifiedElements(const THtmlNode* ANode, int ALimit)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return 0;
    int count = IsIdentified(ANode) ? 1 : 0;
    if (count >= ALimit)
        return count;
    return count + CountIdentifiedDescendants(ANode, ALimit - count);
}

bool HasDescendantTable(const THtmlNode* ANode)
{
    return CountDescendantTags(ANode, "table", 1) > 0;
}

bool ContainsTable(const THtmlNode* ANode)
{
    bool found = false;
    WalkUntil(ANode, [&](const THtmlNode* ANodeInTree) { return !(found = ANodeInTree->IsTag("table")); });
    return found;
}

bool HasImageDescendant(const THtmlNode* ANode)
{
    return CountBounded(ANode, 1, [](const THtmlNode* AElement) { return AElement->IsTag("img") || AElement->IsTag("picture"); })
        > 0;
}

const THtmlNode* FindFirstDescendantTable(const THtmlNode* ANode)
{
    const THtmlNode* found = nullptr;
    WalkUntil(ANode, [&](const THtmlNode* ANodeInTree) {
        if (ANodeInTree != ANode && ANodeInTree->IsTag("table"))
            found = ANodeInTree;
        return found == nullptr;
    });
    return found;
}

bool TryGetRowHeight(const THtmlNode* ANode, float& AHeight)
{
    AHeight = 0;
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    float height = Layout::ParseCssLengthPx(ANode->Attr("height"), 0);
    if (height <= 0) {
        // The first "height:" that starts the style or follows a ";" (as
        // "(?i)(?:^|;)\s*height\s*:\s*([^;]+)" finds it).
        std::string style = ANode->Attr("style");
        size_t at = 0;
        while (at <= style.size()) {
            size_t end = style.find(';', at);
            std::string_view part = std::string_view(style).substr(at, end == std::string::npos ? std::string::npos : end - at);
            size_t colon = part.find(':');
            if (colon != std::string_view::npos && AsciiLowerCase(Trim(part.substr(0, colon))) == "height"
                && part.size() > colon + 1) {
                height = Layout::ParseCssLengthPx(part.substr(colon + 1), 0);
                break;
            }
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
    }
    AHeight = height;
    return height > 0;
}

bool IsStyledRowOrCell(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (!ANode->Attr("background").empty() || !ANode->Attr("bgcolor").empty())
        return true;
    return ContainsAnyText(LowerStyle(ANode), { "background-color", "background-image", "background:", "border",
                                                  "padding", "text-align:center", "text-align: center" });
}

bool IsThinDividerRow(const THtmlNode* ANode)
{
    float height = 0;
    if (ANode == nullptr || !IsStructureTagIn(ANode, { "tr", "td", "th" }) || !TryGetRowHeight(ANode, height) || height > 4.5f)
        return false;
    return !ANode->Attr("bgcolor").empty()
        || ContainsAnyText(LowerStyle(ANode), { "background-color", "background:", "border-top", "border-bottom", "border:" });
}

bool HasStyledRows(const THtmlNode* ANode)
{
    int rows = 0, styledRows = 0, styledCells = 0, dividers = 0;
    auto enough = [&] { return styledRows >= 2 || styledCells >= 3 || dividers >= 1; };
    WalkUntil(ANode, [&](const THtmlNode* ANodeInTree) {
        if (ANodeInTree->IsTag("tr")) {
            ++rows;
            styledRows += IsStyledRowOrCell(ANodeInTree) ? 1 : 0;
            dividers += IsThinDividerRow(ANodeInTree) ? 1 : 0;
        } else if (ANodeInTree->IsTag("td") || ANodeInTree->IsTag("th")) {
            styledCells += IsStyledRowOrCell(ANodeInTree) ? 1 : 0;
            dividers += IsThinDividerRow(ANodeInTree) ? 1 : 0;
        }
        return !enough();
    });
    return rows >= 3 && enough();
}

bool IsLayoutTableByAttributes(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    std::string role = AsciiLowerCase(ANode->Attr("role"));
    if (role == "presentation" || role == "none")
        return true;
    if (!ANode->Attr("cellpadding").empty() || !ANode->Attr("cellspacing").empty() || !ANode->Attr("align").empty())
        return true;
    int border = 0;
    if (!TryStrToIntInvariant(ANode->Attr("border"), border))
        border = 0;
    return !ANode->Attr("width").empty() && border == 0;
}

bool IsCentreKeyword(std::string_view AText)
{
    std::string text = AsciiLowerCase(Trim(AText));
    return text == "center" || text == "middle";
}

namespace {

    int CountGridRowCells(const THtmlNode* ARow)
    {
        int cells = 0;
        for (int i = 0; i < ARow->Children.Count(); ++i) {
            const THtmlNode* child = ARow->Children[i];
            if (child->IsTag("td") || child->IsTag("th"))
                ++cells;
        }
        return cells;
    }

    // The profile of ATable from a walk of its subtree. With a memo, a nested table is
    // not walked again: its remembered profile is added as its walk would add it.
    thread_local uint64_t TableGridProfileVisits = 0;

    THtmlTableGridProfile WalkTableGridProfile(const THtmlNode* ATable, THtmlLayoutPredicateMemo* AMemo)
    {
        THtmlTableGridProfile profile;
        // The visit answers whether to walk on below the node.
        const auto visit = [&](const THtmlNode* ANode) {
            if (ANode->Kind != hnElement)
                return true;
            // IsTag folds case as the lower-cased copy of the tag did, without the copy.
            if (ANode->IsTag("table") && ANode != ATable) {
                profile.HasNestedTable = true;
                if (AMemo == nullptr)
                    return true;
                // Its subtree, as the walk would have counted it, but without the walk
                // (a table without a profile yet is walked through).
                const auto known = AMemo->TableGridProfiles.find(ANode);
                if (known == AMemo->TableGridProfiles.end())
                    return true;
                const THtmlTableGridProfile* nested = &known->second;
                profile.Rows += nested->Rows;
                profile.MaxCells = std::max(profile.MaxCells, nested->MaxCells);
                profile.HasImage = profile.HasImage || nested->HasImage;
                profile.HasAnchor = profile.HasAnchor || nested->HasAnchor;
                return false;
            }
            if (ANode->IsTag("img"))
                profile.HasImage = true;
            else if (ANode->IsTag("a"))
                profile.HasAnchor = true;
            else if (ANode->IsTag("tr")) {
                const int cells = CountGridRowCells(ANode);
                if (cells > 0) {
                    ++profile.Rows;
                    profile.MaxCells = std::max(profile.MaxCells, cells);
                }
            }
            return true;
        };
        std::vector<const THtmlNode*> pending { ATable };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            ++TableGridProfileVisits;
            if (!visit(node))
                continue;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        return profile;
    }

    // The remembered profile of ATable, made first for every table below it that has none
    // yet, innermost first, so that each level's walk stops at the tables nested in it
    // (and nothing recurses per level).
    const THtmlTableGridProfile& RememberTableGridProfile(const THtmlNode* ATable, THtmlLayoutPredicateMemo& AMemo)
    {
        auto& profiles = AMemo.TableGridProfiles;
        if (const auto known = profiles.find(ATable); known != profiles.end())
            return known->second;
        // The tables without a profile in document order: each comes before those inside it.
        std::vector<const THtmlNode*> tables;
        std::vector<const THtmlNode*> pending { ATable };
        while (!pending.empty()) {
            const THtmlNode* node = pending.back();
            pending.pop_back();
            if (node->Kind == hnElement && node->IsTag("table")) {
                if (node != ATable && profiles.count(node) != 0)
                    continue;
                tables.push_back(node);
            }
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.push_back(node->Children[i]);
        }
        for (auto table = tables.rbegin(); table != tables.rend(); ++table)
            profiles.emplace(*table, WalkTableGridProfile(*table, &AMemo));
        return profiles.at(ATable);
    }

}

uint64_t TableGridProfileVisitCount() { return TableGridProfileVisits; }

bool ProfileTableGrid(const THtmlNode* ATable, THtmlTableGridProfile& AProfile)
{
    AProfile = {};
    if (ATable == nullptr || !ATable->IsTag("table"))
        return false;
    THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    AProfile = memo == nullptr ? WalkTableGridProfile(ATable, nullptr) : RememberTableGridProfile(ATable, *memo);
    return AProfile.Rows > 0 && AProfile.MaxCells > 0;
}

namespace {

    // A table with two to four cells in its widest row and at most eight rows that shows
    // media with a link, nests a table, is centred or has a column-like width.
    bool IsCompactGridTable(const THtmlNode* ATable)
    {
        THtmlTableGridProfile profile;
        if (!ProfileTableGrid(ATable, profile))
            return false;
        float width = Layout::ParseCssLengthPx(ATable->Attr("width"), 0);
        bool centred = IsCentreKeyword(ATable->Attr("align"))
            || ContainsAnyText(LowerStyle(ATable), { "text-align:center", "text-align: center", "margin-left:auto",
                                                       "margin-left: auto", "margin-right:auto", "margin-right: auto" });
        return profile.MaxCells >= 2 && profile.MaxCells <= 4 && profile.Rows <= 8
            && ((profile.HasImage && profile.HasAnchor) || profile.HasNestedTable || centred || (width >= 120 && width <= 650));
    }

    // The answer for a table, kept in the build's memo when one is active: the profile
    // walks the whole table, nested tables included.
    bool IsCompactGridTableRemembered(const THtmlNode* ATable)
    {
        THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
        if (memo == nullptr)
            return IsCompactGridTable(ATable);
        if (const bool* found = memo->CompactGridTables.Find(NodeKey(ATable)))
            return *found;
        bool answer = IsCompactGridTable(ATable);
        memo->CompactGridTables.TryEmplace(NodeKey(ATable), answer);
        return answer;
    }

    // A subtree without a table holds no grid. The section tests have counted the tags
    // of most subtrees asked about by then, and a quoted mail's wrapper holds every
    // element of the mail: its tally answers, where the walk kept an answer per element.
    bool HoldsNoTableByTally(const THtmlNode* ANode)
    {
        TTemplateTally tally;
        return !ANode->IsTag("table") && FindRememberedTemplateTally(ANode, tally) && tally.Counts[ttTable] == 0;
    }

}

bool IsCompactMultiColumnTable(const THtmlNode* ANode)
{
    THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    if (memo == nullptr || ANode == nullptr) {
        bool found = false;
        WalkUntil(ANode, [&](const THtmlNode* ANodeInTree) {
            if (ANodeInTree->Kind != hnElement)
                return true;
            found = ANodeInTree->IsTag("table") && IsCompactGridTableRemembered(ANodeInTree);
            return !found;
        });
        return found;
    }
    // With the memo: every element's answer once, children before their parent, on a
    // stack of our own; subtrees answered before are not walked again.
    TFlatKeyTable<bool>& answers = memo->CompactGridSubtrees;
    if (const bool* known = answers.Find(NodeKey(ANode)))
        return *known;
    if (HoldsNoTableByTally(ANode))
        return false;
    struct TPending {
        const THtmlNode* Node;
        bool ChildrenDone;
    };
    std::vector<TPending> pending { { ANode, false } };
    while (!pending.empty()) {
        TPending& top = pending.back();
        const THtmlNode* node = top.Node;
        if (!top.ChildrenDone) {
            top.ChildrenDone = true;
            for (int i = node->Children.Count() - 1; i >= 0; --i) {
                const THtmlNode* child = node->Children[i];
                // A child without a table below it is left out, and answers false.
                if (child->Kind == hnElement && !answers.Contains(NodeKey(child)) && !HoldsNoTableByTally(child))
                    pending.push_back({ child, false });
            }
            continue;
        }
        pending.pop_back();
        bool found = node->IsTag("table") && IsCompactGridTableRemembered(node);
        for (int i = 0; !found && i < node->Children.Count(); ++i) {
            const THtmlNode* child = node->Children[i];
            if (child->Kind != hnElement)
                continue;
            const bool* known = answers.Find(NodeKey(child));
            found = known != nullptr && *known;
        }
        *answers.TryEmplace(NodeKey(node)).first = found;
    }
    return *answers.Find(NodeKey(ANode));
}

}
