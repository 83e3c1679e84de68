#include "HtmlViewer/Layout/TemplateTables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::Trim;

    // A colspan or rowspan above 1 (a value that is no number counts as 1).
    bool HasSpan(const THtmlNode* ACell)
    {
        for (const char* name : { "colspan", "rowspan" }) {
            int value = 1;
            if (TryStrToIntInvariant(ACell->Attr(name), value) && value > 1)
                return true;
        }
        return false;
    }

    bool FindSingleRow(const THtmlNode* AElement, const THtmlNode*& ARow, int ADepth);

}

bool FindSingleTableRow(const THtmlNode* AElement, const THtmlNode*& ARow)
{
    return FindSingleRow(AElement, ARow, 0);
}

namespace {

bool FindSingleRow(const THtmlNode* AElement, const THtmlNode*& ARow, int ADepth)
{
    ARow = nullptr;
    // Parsed tables have one level of row groups; a hand-built tree of row groups
    // nested beyond the parser's depth cap is no single-row table.
    if (AElement == nullptr || AElement->Kind != hnElement || ADepth > MaxOpenElementDepth)
        return false;
    for (int i = 0; i < AElement->Children.Count(); ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind != hnElement)
            continue;
        const THtmlNode* row = nullptr;
        // A caption is more to show than the row: the table is no single-row table.
        if (child->IsTag("caption"))
            return false;
        if (child->IsTag("tr"))
            row = child;
        else if (IsTableSectionTag(child->TagName)) {
            if (!FindSingleRow(child, row, ADepth + 1))
                return false;
        } else
            continue;
        if (ARow != nullptr)
            return false;
        ARow = row;
    }
    return ARow != nullptr;
}

}

bool IsSingleCellTable(const THtmlNode* ANode, const THtmlNode*& ACell)
{
    ACell = nullptr;
    const THtmlNode* row = nullptr;
    if (ANode == nullptr || !ANode->IsTag("table") || !FindSingleTableRow(ANode, row))
        return false;
    const THtmlNode* cell = nullptr;
    for (int i = 0; i < row->Children.Count(); ++i) {
        const THtmlNode* child = row->Children[i];
        if (child->Kind == hnText) {
            if (!Trim(child->Text).empty())
                return false;
            continue;
        }
        if (child->Kind != hnElement)
            continue;
        if (child->IsTag("td") || child->IsTag("th")) {
            if (cell != nullptr || HasSpan(child))
                return false;
            cell = child;
            continue;
        }
        if (child->IsTag("script") || child->IsTag("style"))
            continue;
        for (int j = 0; j < child->Children.Count(); ++j)
            if (child->Children[j]->Kind == hnText && !Trim(child->Children[j]->Text).empty())
                return false;
    }
    ACell = cell;
    return cell != nullptr;
}

}

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::TrimCopy;

    std::string LowerTemplateAttr(const THtmlNode* AElement, std::string_view AName)
    {
        return AsciiLowerCase(AElement->Attr(AName));
    }

    bool IsTemplateCellTag(const THtmlNode* ANode)
    {
        return ANode->IsTag("td") || ANode->IsTag("th");
    }

    bool HasBigSpan(const THtmlNode* ACell)
    {
        for (const char* name : { "colspan", "rowspan" }) {
            int value = 1;
            if (TryStrToIntInvariant(ACell->Attr(name), value) && value > 1)
                return true;
        }
        return false;
    }

    bool HasStyledTableText(const std::string& ALowerStyle)
    {
        for (const char* text : { "min-width", "max-width", "width:100%", "border-collapse", "background-color", "background:" })
            if (ALowerStyle.find(text) != std::string::npos)
                return true;
        return false;
    }

    bool ContainsAny(const std::string& AText, std::initializer_list<const char*> AFragments)
    {
        for (const char* fragment : AFragments)
            if (AText.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    // What one scan of a table finds (nested tables are noted, not entered).
    struct TLayoutProfile {
        int Rows = 0;
        int MaxCells = 0;
        bool Span = false;
        bool HeaderCell = false;
        bool BlockContent = false;
        bool TemplateClass = false;
        bool Link = false;
        bool Image = false;
        bool StyledTable = false;
        bool NestedTable = false;
        bool LooseText = false;
    };

    TLayoutProfile ProfileLayoutTable(const THtmlNode* ATable)
    {
        TLayoutProfile profile;
        std::vector<std::pair<const THtmlNode*, bool>> pending { { ATable, false } };
        while (!pending.empty()) {
            auto [node, insideCell] = pending.back();
            pending.pop_back();
            bool childrenInsideCell = insideCell;
            if (node->Kind == hnText) {
                if (!insideCell && !Trim(node->Text).empty())
                    profile.LooseText = true;
                continue;
            }
            if (node->Kind == hnElement && node != ATable && node->IsTag("table")) {
                profile.NestedTable = true;
                if (HasStyledTableText(LowerTemplateAttr(node, "style")))
                    profile.StyledTable = true;
                continue;
            }
            if (node->Kind == hnElement) {
                if (node->IsTag("img"))
                    profile.Image = true;
                else if (node->IsTag("a"))
                    profile.Link = true;
                if ((node->IsTag("td") || node->IsTag("div"))
                    && ContainsAny(LowerTemplateAttr(node, "class"),
                        { "buttonblock", "socialshare", "stylingblock-content-wrapper", "camarker-inner", "responsive-td" }))
                    profile.TemplateClass = true;
                if (node == ATable && HasStyledTableText(LowerTemplateAttr(node, "style")))
                    profile.StyledTable = true;
                for (const char* tag : { "div", "p", "ul", "ol", "li", "button" })
                    if (node->IsTag(tag))
                        profile.BlockContent = true;
                if (node->IsTag("th"))
                    profile.HeaderCell = true;
                if (node->IsTag("tr")) {
                    int cells = 0;
                    for (int i = 0; i < node->Children.Count(); ++i) {
                        const THtmlNode* child = node->Children[i];
                        if (child->Kind == hnElement && IsTemplateCellTag(child)) {
                            ++cells;
                            if (HasBigSpan(child))
                                profile.Span = true;
                        } else if (child->Kind == hnText && !Trim(child->Text).empty())
                            profile.LooseText = true;
                    }
                    if (cells > 0) {
                        ++profile.Rows;
                        profile.MaxCells = std::max(profile.MaxCells, cells);
                    }
                }
                if (IsTemplateCellTag(node))
                    childrenInsideCell = true;
            }
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                pending.emplace_back(node->Children[i], childrenInsideCell);
        }
        return profile;
    }

    constexpr int MaxLeadingTextVisits = 4096;

    bool IsSkippedLeadingTag(const THtmlNode* AElement)
    {
        for (const char* tag : { "style", "script", "meta", "link", "head" })
            if (AElement->IsTag(tag))
                return true;
        return false;
    }

    // The byte length of the first ACount code points of AText.
    size_t Utf8PrefixBytes(std::string_view AText, int ACount)
    {
        size_t at = 0;
        for (int n = 0; n < ACount && at < AText.size(); ++n) {
            ++at;
            while (at < AText.size() && (static_cast<unsigned char>(AText[at]) & 0xC0) == 0x80)
                ++at;
        }
        return at;
    }

    int Utf8Length(std::string_view AText)
    {
        int count = 0;
        for (char c : AText)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++count;
        return count;
    }

}

namespace {
    thread_local THtmlLayoutPredicateMemo* ActiveMemo = nullptr;
}

bool HasInheritScopeMark(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement
        && (ANode->Attr("data-htmlviewer-inherit") == "1" || ANode->Attr("data-htmlviewer-scope") == "1");
}

bool HasInheritScopeAncestor(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode != nullptr ? ANode->Parent : nullptr; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        if (HasInheritScopeMark(node))
            return true;
        if (node->IsTag("body") || node->IsTag("html"))
            return false;
    }
    return false;
}

bool HasTemplateWrapperMarker(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    return ContainsAny(LowerTemplateAttr(ANode, "class"),
               { "stylingblock-content-wrapper", "camarker-inner", "responsive-td", "socialshare-wrapper",
                   "socialshare-innertable", "tableblock", "container", "wrapper", "content_padding", "buttonblock" })
        || LowerTemplateAttr(ANode, "id").find("section") != std::string::npos;
}

bool IsLayoutTable(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    bool legacy = false;
    for (const char* name : { "align", "width", "cellpadding", "cellspacing", "bgcolor", "border" })
        if (!ANode->Attr(name).empty())
            legacy = true;
    TLayoutProfile p = ProfileLayoutTable(ANode);
    if (p.HeaderCell || p.LooseText)
        return false;
    if (p.Span && !p.TemplateClass && !p.StyledTable && !legacy && !p.NestedTable && !p.Image && !p.Link)
        return false;
    if (p.Rows == 0)
        return false;
    bool zeroChrome = ANode->Attr("border") == "0" && (ANode->Attr("cellspacing") == "0" || ANode->Attr("cellpadding") == "0");
    int columnLimit = (p.TemplateClass || p.StyledTable || (zeroChrome && p.Rows <= 2)) ? 8 : 4;
    if (p.MaxCells > columnLimit)
        return false;
    bool rich = p.NestedTable || p.Image || p.Link || legacy || p.TemplateClass || p.StyledTable;
    int rowLimit = rich ? 16 : 8;
    if (rich && (p.TemplateClass || p.StyledTable))
        rowLimit = p.MaxCells <= 2 ? 24 : p.MaxCells <= 4 ? 18 : p.MaxCells <= 6 ? 14 : 10;
    if (p.Rows > rowLimit)
        return false;
    if (p.NestedTable || p.Image || p.Link || p.TemplateClass || p.StyledTable || p.BlockContent || legacy)
        return true;
    return p.Rows <= 4;
}

TLayoutPredicateMemoScope::TLayoutPredicateMemoScope()
    : FPrevious(ActiveMemo)
{
    ActiveMemo = &FMemo;
}

TLayoutPredicateMemoScope::~TLayoutPredicateMemoScope()
{
    ActiveMemo = FPrevious;
}

THtmlLayoutPredicateMemo* ActiveLayoutPredicateMemo()
{
    return ActiveMemo;
}

bool IsPresentationTable(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    std::string role = LowerTemplateAttr(ANode, "role");
    if (role == "presentation" || role == "none")
        return true;
    THtmlLayoutPredicateMemo* memo = ActiveMemo;
    if (memo != nullptr) {
        if (const bool* found = memo->PresentationTables.Find(NodeKey(ANode)))
            return *found;
    }
    bool answer = HasTemplateWrapperMarker(ANode) || IsLayoutTable(ANode);
    if (memo != nullptr)
        memo->PresentationTables.TryEmplace(NodeKey(ANode), answer);
    return answer;
}

namespace {

    bool ScanSingleColumnTable(const THtmlNode* ANode);

}

bool IsSingleColumnTable(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("table"))
        return false;
    THtmlLayoutPredicateMemo* memo = ActiveMemo;
    if (memo == nullptr)
        return ScanSingleColumnTable(ANode);
    if (const bool* found = memo->SingleColumnTables.Find(NodeKey(ANode)))
        return *found;
    bool answer = ScanSingleColumnTable(ANode);
    memo->SingleColumnTables.TryEmplace(NodeKey(ANode), answer);
    return answer;
}

namespace {

bool ScanSingleColumnTable(const THtmlNode* ANode)
{
    int rows = 0, largest = 0;
    std::vector<const THtmlNode*> pending { ANode };
    while (!pending.empty() && largest <= 1) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->IsTag("tr")) {
            int cells = 0;
            for (int i = 0; i < node->Children.Count(); ++i) {
                const THtmlNode* child = node->Children[i];
                if (child->Kind != hnElement || !IsTemplateCellTag(child))
                    continue;
                ++cells;
                if (HasBigSpan(child))
                    return false;
            }
            if (cells > 0) {
                ++rows;
                largest = std::max(largest, cells);
            }
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            if (node->Children[i]->Kind == hnElement)
                pending.push_back(node->Children[i]);
    }
    return rows > 0 && largest == 1;
}

}

namespace {

    // One trimmed text of a leading text: cut to what is left of the budget, joined to the
    // parts before it by one blank.
    void AppendLeadingPart(std::string& AResult, std::string_view AText, int ALength, int& ABudget)
    {
        if (ALength > ABudget) {
            AText = AText.substr(0, Utf8PrefixBytes(AText, ABudget));
            ALength = ABudget;
        }
        ABudget -= ALength;
        if (!AResult.empty())
            AResult += ' ';
        AResult += AText;
    }

    // A node the leading-text walk pops without its children when it is not the start.
    bool EndsLeadingTextWalk(const THtmlNode* ANode)
    {
        if (ANode->Kind == hnElement)
            return IsSkippedLeadingTag(ANode) || ANode->IsTag("table");
        return ANode->Kind != hnDocument;
    }

    // Numbers the tree that holds ANode for the memo's leading-text walks (see
    // TLeadingTextNode), once per tree and build.
    void NumberLeadingTextWalks(const THtmlNode* ANode, THtmlLayoutPredicateMemo& AMemo)
    {
        const THtmlNode* top = ANode;
        while (top->Parent != nullptr)
            top = top->Parent;
        uint64_t work = 0;
        // Every node of the tree gets an entry: counted first, the index is made at its
        // size once instead of growing through every power of two on the way, as an
        // array by place (NodeSourcePlace) when the tree's places lie close enough
        // together.
        size_t nodes = 0, texts = 0;
        uint64_t firstPlace = UINT64_MAX, lastPlace = 0;
        for (std::vector<const THtmlNode*> counting { top }; !counting.empty();) {
            const THtmlNode* node = counting.back();
            counting.pop_back();
            ++nodes;
            texts += node->Kind == hnText ? 1 : 0;
            if (const uint64_t place = NodeSourcePlace(node->NodeId); place != 0) {
                firstPlace = std::min(firstPlace, place);
                lastPlace = std::max(lastPlace, place);
            }
            for (int i = 0; i < node->Children.Count(); ++i)
                counting.push_back(node->Children[i]);
        }
        work += nodes;
        const bool placed = lastPlace >= firstPlace && lastPlace - firstPlace < 4 * static_cast<uint64_t>(nodes) + 64
            && AMemo.LeadingTextIndex.ReservePlaces(firstPlace, lastPlace);
        if (!placed)
            AMemo.LeadingTextIndex.Reserve(nodes);
        AMemo.LeadingTextNodes.reserve(AMemo.LeadingTextNodes.size() + nodes);
        // At most one entry per text node: the first tree's at once, not grown to the next
        // power of two; a later tree's by half at least, so that many small ones stay linear.
        if (const size_t needed = AMemo.LeadingTexts.size() + texts; needed > AMemo.LeadingTexts.capacity())
            AMemo.LeadingTexts.reserve(std::max(needed, AMemo.LeadingTexts.capacity() + AMemo.LeadingTexts.capacity() / 2));
        uint32_t next = static_cast<uint32_t>(AMemo.LeadingTextNodes.size());
        // Walks still to number, each from its start; the children of a node that ends
        // a walk start walks of their own.
        std::vector<const THtmlNode*> starts { top };
        std::vector<std::pair<uint32_t, uint32_t>> popped; // entry, its walk's parent entry
        std::vector<std::pair<const THtmlNode*, uint32_t>> pending;
        for (size_t s = 0; s < starts.size(); ++s) {
            popped.clear();
            pending.assign(1, { starts[s], UINT32_MAX });
            while (!pending.empty()) {
                auto [node, parent] = pending.back();
                pending.pop_back();
                ++work;
                const uint32_t entry = next++;
                AMemo.LeadingTextIndex.TryEmplace(node, entry);
                AMemo.LeadingTextNodes.push_back({ 1, static_cast<uint32_t>(AMemo.LeadingTexts.size()) });
                popped.emplace_back(entry, parent);
                if (node->Kind == hnText) {
                    const std::string_view text = Trim(node->Text);
                    if (!text.empty())
                        AMemo.LeadingTexts.push_back({ entry, Utf8Length(text), node });
                    work += text.size();
                    continue;
                }
                // Every walk numbered here starts below the node asked about (a question
                // reads the walks of the node's children), so an ending node ends it even
                // at its start.
                const bool ends = EndsLeadingTextWalk(node);
                for (int i = node->Children.Count() - 1; i >= 0; --i) {
                    if (ends)
                        starts.push_back(node->Children[i]);
                    else
                        pending.emplace_back(node->Children[i], entry);
                }
            }
            // Children were popped after their parents, so from the back every size is
            // whole before it is added to its parent's.
            for (auto it = popped.rbegin(); it != popped.rend(); ++it)
                if (it->second != UINT32_MAX)
                    AMemo.LeadingTextNodes[it->second].Size += AMemo.LeadingTextNodes[it->first].Size;
        }
        Velmora::Core::CountScanWork(work);
    }

    // A node's walk: its number (its entry's index), the nodes it pops and its first text.
    struct TLeadingTextWalk {
        uint32_t Position = 0;
        uint32_t Size = 0;
        uint32_t FirstText = 0;
    };

    TLeadingTextWalk LeadingTextNodeOf(const THtmlNode* ANode, THtmlLayoutPredicateMemo& AMemo)
    {
        const uint32_t* entry = AMemo.LeadingTextIndex.Find(ANode);
        if (entry == nullptr) {
            NumberLeadingTextWalks(ANode, AMemo);
            entry = AMemo.LeadingTextIndex.Find(ANode);
        }
        const TLeadingTextNode& node = AMemo.LeadingTextNodes[*entry];
        return { *entry, node.Size, node.FirstText };
    }

    // CollectLeadingText of an element or document at the start of the walk, from the
    // memo's numbering: each child's walk is a range of positions, and only its texts
    // are looked at, so the cost is the children and the texts taken.
    std::string CollectNumberedLeadingText(const THtmlNode* ANode, int& ABudget, THtmlLayoutPredicateMemo& AMemo)
    {
        std::string result;
        if (ANode->Kind == hnElement ? IsSkippedLeadingTag(ANode) : ANode->Kind != hnDocument)
            return result;
        constexpr uint64_t VisitLimit = MaxLeadingTextVisits;
        uint64_t work = 0;
        if (!EndsLeadingTextWalk(ANode)) {
            // The node's own walk is its children's walks one after the other, so its
            // texts are one run of entries, each as many visits from the start as its
            // number is from the node's. (A table is numbered as a walk that ends at it:
            // only its children's walks hold its texts.)
            const TLeadingTextWalk walk = LeadingTextNodeOf(ANode, AMemo);
            for (uint32_t t = walk.FirstText; t < AMemo.LeadingTexts.size() && ABudget > 0; ++t) {
                const TLeadingTextEntry& entry = AMemo.LeadingTexts[t];
                if (entry.Position >= walk.Position + walk.Size || entry.Position - walk.Position + 1 > VisitLimit)
                    break;
                ++work;
                AppendLeadingPart(result, Trim(entry.Node->Text), entry.Length, ABudget);
            }
            Velmora::Core::CountScanWork(work + 1);
            return TrimCopy(result);
        }
        uint64_t visits = 1; // the node itself
        for (int i = 0; i < ANode->Children.Count() && ABudget > 0 && visits < VisitLimit; ++i) {
            ++work;
            const TLeadingTextWalk walk = LeadingTextNodeOf(ANode->Children[i], AMemo);
            for (uint32_t t = walk.FirstText; t < AMemo.LeadingTexts.size(); ++t) {
                const TLeadingTextEntry& entry = AMemo.LeadingTexts[t];
                if (entry.Position >= walk.Position + walk.Size)
                    break;
                ++work;
                if (ABudget <= 0 || visits + (entry.Position - walk.Position) + 1 > VisitLimit)
                    break;
                AppendLeadingPart(result, Trim(entry.Node->Text), entry.Length, ABudget);
            }
            visits += walk.Size;
        }
        Velmora::Core::CountScanWork(work);
        return TrimCopy(result);
    }

}

std::string CollectLeadingText(const THtmlNode* ANode, int ADepth, int& ABudget)
{
    if (ANode == nullptr || ABudget <= 0)
        return {};
    if (THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo(); memo != nullptr && ADepth == 0 && ANode->Kind != hnText)
        return CollectNumberedLeadingText(ANode, ABudget, *memo);
    // The nested joins of the definition (non-empty parts joined by one blank, each
    // element's result trimmed) come down to the trimmed texts in document order joined
    // by one blank; only a cut text at the very end can keep a trailing blank, which an
    // enclosing element trims.
    // The walk also stops after a fixed number of nodes: every element of a document
    // asks for its leading text, and a large subtree without text would otherwise be
    // walked once per ancestor.
    std::string result;
    int visits = 0;
    std::vector<std::pair<const THtmlNode*, int>> pending { { ANode, ADepth } };
    while (!pending.empty() && ABudget > 0 && ++visits <= MaxLeadingTextVisits) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        int childDepth = depth;
        if (node->Kind == hnText) {
            std::string_view text = Trim(node->Text);
            if (text.empty())
                continue;
            AppendLeadingPart(result, text, Utf8Length(text), ABudget);
            continue;
        }
        if (node->Kind == hnElement) {
            if (IsSkippedLeadingTag(node) || (depth > 0 && node->IsTag("table")))
                continue;
            childDepth = depth + 1;
        } else if (node->Kind != hnDocument)
            continue;
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.emplace_back(node->Children[i], childDepth);
    }
    Velmora::Core::CountScanWork(static_cast<uint64_t>(visits));
    return ANode->Kind == hnText ? result : TrimCopy(result);
}

THtmlLayoutSectionKind ClassifySectionKind(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return mlsNone;
    std::string signature = AsciiLowerCase(ANode->TagName) + " " + LowerTemplateAttr(ANode, "id") + " " + LowerTemplateAttr(ANode, "class")
        + " " + LowerTemplateAttr(ANode, "data-widget-type");
    int budget = 256;
    std::string searched = signature + " " + AsciiLowerCase(CollectLeadingText(ANode, 0, budget));
    // Both texts are lower-cased and every word is, so a plain search finds what a search
    // that folds case would (every element of a mail is classified, a dozen words each).
    const auto ContainsAnyWord = [](std::string_view AText, std::initializer_list<std::string_view> AWords) {
        for (std::string_view word : AWords)
            if (AText.find(word) != std::string_view::npos)
                return true;
        return false;
    };
    if (ContainsAnyWord(searched, { "unsubscribe", "email preferences", "footer", "social-share", "linkedin", "twitter", "youtube" }))
        return mlsFooter;
    if (ContainsAnyWord(searched, { "speaker", "team" }))
        return mlsSpeaker;
    if (ContainsAnyWord(searched, { "cta", "register now", "register", "submit your questions", "webinar" })
        && (!ANode->Attr("href").empty() || ContainsAnyWord(signature, { "button", "cta" })))
        return mlsCta;
    if (ContainsAnyWord(signature, { "hero", "banner", "linked_image", "hs-image-widget" }))
        return mlsHero;
    if ((AStyle.HasShadow || AStyle.BorderRadius > 0 || AStyle.BackgroundColor != 0)
        && ContainsAnyWord(signature, { "card", "panel", "contenttableouter", "body_table", "top_border_style" }))
        return mlsCard;
    if (!AStyle.BackgroundImageUrl.empty())
        return mlsHero;
    if (AStyle.WidthPx >= 600 && ContainsAnyWord(signature, { "templatetable", "contenttableinner" }))
        return mlsHero;
    return mlsNone;
}

}
