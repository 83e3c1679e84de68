// Paragraph style commands of THtmlDomDocument: a paragraph style is the tag of the
// paragraph element, read from it and changed in place (attributes and content stay).

#include <vector>

#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

// Looks the tag up in one table and takes the style at the same index of the other, so both must
// keep the same length and order: h2 is entry 3 of each and gives hepsHeading2. p and div share
// hepsNormal, so the style does not tell which tag it came from. On failure AStyle is hepsNormal
// too, and only the result tells that from a real paragraph.
bool TryGetParagraphStyle(const THtmlNode* AElement, THtmlEditorParagraphStyle& AStyle)
{
    AStyle = hepsNormal;
    if (AElement == nullptr || AElement->Kind != hnElement)
        return false;
    static constexpr std::string_view tags[] = { "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre" };
    static constexpr THtmlEditorParagraphStyle styles[] = { hepsNormal, hepsNormal, hepsHeading1, hepsHeading2,
        hepsHeading3, hepsHeading4, hepsHeading5, hepsHeading6, hepsQuote, hepsPreformatted };
    const int index = FastIndexText(AElement->TagName, tags);
    if (index < 0)
        return false;
    AStyle = styles[index];
    return true;
}

std::string ParagraphStyleTag(THtmlEditorParagraphStyle AStyle)
{
    switch (AStyle) {
    case hepsNormal:
        return "p";
    case hepsHeading1:
    case hepsHeading2:
    case hepsHeading3:
    case hepsHeading4:
    case hepsHeading5:
    case hepsHeading6:
        // The heading styles must follow each other in the enum: hepsHeading3 lies 2 above
        // hepsHeading1 and gives 2 + 1, so h3.
        return "h" + std::to_string(AStyle - hepsHeading1 + 1);
    case hepsQuote:
        return "blockquote";
    case hepsPreformatted:
        return "pre";
    default:
        // A style with no tag of its own gives an empty string, which CanRetagParagraphs refuses,
        // so no paragraph is left with an empty tag name.
        return {};
    }
}

// Looks at direct children only: a block inside an inline child is not seen.
bool HasBlockChildElement(const THtmlNode* AElement)
{
    if (AElement == nullptr)
        return false;
    static constexpr std::string_view tags[] = { "address", "article", "aside", "blockquote", "center", "details",
        "dialog", "div", "dl", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5",
        "h6", "header", "hr", "main", "nav", "ol", "p", "pre", "section", "table", "ul" };
    for (int i = 0; i < AElement->Children.Count(); ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind == hnElement && FastMatchText(child->TagName, tags))
            return true;
    }
    return false;
}

// The climb starts at the parent, so a node does not count as its own ancestor.
bool IsProperAncestor(const THtmlNode* AAncestor, const THtmlNode* ANode)
{
    if (AAncestor == nullptr || ANode == nullptr)
        return false;
    for (const THtmlNode* node = ANode->Parent; node != nullptr; node = node->Parent) {
        if (node == AAncestor)
            return true;
    }
    return false;
}

// Climbs from each node towards the root, looking for another one of the list. Ancestors passed
// without a hit go into clear, and a later climb stops at the first of them: 1000 siblings with 10
// ancestors take 10 steps for the first and 1 for each other, 1009 in all. A node listed twice is
// no hit by itself, since a climb starts above the node.
bool AnyHoldsAnother(const std::vector<THtmlNode*>& ANodes)
{
    const THtmlNodeSet members(ANodes.begin(), ANodes.end());
    THtmlNodeSet clear; // none of ANodes on or above them
    std::vector<const THtmlNode*> path;
    for (const THtmlNode* node : ANodes) {
        path.clear();
        for (const THtmlNode* up = node->Parent; up != nullptr; up = up->Parent) {
            Velmora::Core::CountScanWork(1);
            if (members.Contains(up))
                return true;
            if (clear.Contains(up))
                break;
            path.push_back(up);
        }
        clear.Insert(path.begin(), path.end());
    }
    return false;
}

// The answer belongs to the parent, so it is worked out for the first child asked about and read
// from FHoldsBlocks for its siblings. Blocks added or removed under that parent later do not
// change a stored answer.
bool TBlockSpaceFilter::StandsBetweenBlocks(const THtmlNode* ANode)
{
    const THtmlNode* parent = ANode->Parent;
    if (parent == nullptr)
        return false;
    auto [entry, added] = FHoldsBlocks.TryEmplace(NodeKey(parent), false);
    if (added) {
        static constexpr std::string_view blocks[] = { "address", "article", "aside", "blockquote", "center", "details",
            "dialog", "div", "dl", "dd", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
            "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td",
            "tfoot", "th", "thead", "tr", "ul" };
        Velmora::Core::CountScanWork(static_cast<uint64_t>(parent->Children.Count()));
        for (int i = 0; i < parent->Children.Count() && !*entry; ++i) {
            const THtmlNode* child = parent->Children[i];
            *entry = child->Kind == hnElement && FastMatchText(child->TagName, blocks);
        }
    }
    return *entry;
}

// Checks every paragraph before ApplyParagraphStyleById changes the first, so a command is done
// for the whole range or not at all.
bool CanRetagParagraphs(const std::vector<THtmlNode*>& AParagraphs, std::string_view ATag)
{
    if (AParagraphs.empty() || ATag.empty())
        return false;
    for (const THtmlNode* paragraph : AParagraphs) {
        THtmlEditorParagraphStyle style;
        // Text directly in a list item, a cell, dd or dt has no paragraph to retag.
        if (!TryGetParagraphStyle(paragraph, style))
            return false;
        // A div around other blocks keeps its tag.
        if (!FastSameText(paragraph->TagName, ATag) && HasBlockChildElement(paragraph))
            return false;
    }
    return !AnyHoldsAnother(AParagraphs);
}

// The first paragraph sets the style the others are compared with. The walk ends at the first that
// differs, so the order counts: p, h1, li gives true with hepsMixed, while p, li, h1 gives false
// with hepsNormal, because li has no paragraph style.
bool THtmlDomDocument::QueryParagraphStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorParagraphStyle& AStyle)
{
    AStyle = hepsNormal;
    std::vector<THtmlNode*> paragraphs;
    if (!CollectRangeParagraphs(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sbbNoParagraph, paragraphs))
        return false;
    if (!TryGetParagraphStyle(paragraphs.front(), AStyle))
        return false;
    const THtmlEditorParagraphStyle first = AStyle;
    for (size_t i = 1; i < paragraphs.size(); ++i) {
        THtmlEditorParagraphStyle style;
        if (!TryGetParagraphStyle(paragraphs[i], style)) {
            AStyle = first;
            return false;
        }
        if (style != first) {
            AStyle = hepsMixed;
            return true;
        }
    }
    return true;
}

bool THtmlDomDocument::ApplyParagraphStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorParagraphStyle AStyle)
{
    // 1.
    if (AStyle >= hepsMixed)
        return false;
    const std::string tag = ParagraphStyleTag(AStyle);
    // 2.
    std::vector<THtmlNode*> paragraphs;
    if (!CollectRangeParagraphs(*this, AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, sbbNoParagraph, paragraphs))
        return false;
    // 3.
    if (!CanRetagParagraphs(paragraphs, tag))
        return false;
    // 4.
    bool changed = false;
    for (THtmlNode* paragraph : paragraphs) {
        // A paragraph that has the tag already is left unmarked; a div given hepsNormal does
        // become a p.
        if (FastSameText(paragraph->TagName, tag))
            continue;
        paragraph->TagName = tag;
        paragraph->SyntaxModified = true;
        changed = true;
    }
    // 5.
    if (changed)
        MarkModified();
    // False means refused or nothing to change; either way no tag was touched.
    return changed;
}

}
