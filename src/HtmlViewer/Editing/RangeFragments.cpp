// Copying a selection of THtmlDomDocument as an HTML fragment: the smallest subtree
// that holds the selection, cut down to what it covers. The document is not changed.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

bool IsLeaf(const THtmlNode* ANode)
{
    return ANode != nullptr && (ANode->Kind == hnText || IsAtomicElementNode(ANode));
}

// The parts of a table a piece of one cell's text does not climb through: above them
// the copy would carry bare table parts that paste as such inside a paragraph.
bool IsTablePartElement(const THtmlNode* ANode)
{
    return ANode->Kind == hnElement
        && FastMatchText(ANode->TagName, { "td", "th", "tr", "thead", "tbody", "tfoot", "caption" });
}

std::unique_ptr<THtmlNode> CloneSubtree(const THtmlNode* ANode)
{
    if (ANode->Kind == hnComment || ANode->Kind == hnDoctype || ANode->Kind == hnRawText)
        return nullptr;
    std::unique_ptr<THtmlNode> copy;
    if (ANode->Kind == hnElement)
        copy = CloneElementShallow(ANode);
    else {
        copy = THtmlNode::Create(ANode->Kind);
        copy->Text = ANode->Text;
        copy->SetSourceText(ANode->SourceText());
        copy->SyntaxModified = true;
    }
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (auto child = CloneSubtree(ANode->Children[i]))
            copy->AppendChild(std::move(child));
    }
    return copy;
}

// The selection over the node order (pre-order from the root, not entering atomic
// elements) and the leaf order (text nodes and atomic elements of that walk).
struct TRangeClone {
    std::unordered_map<const THtmlNode*, int32_t> Order; // node-order index
    std::vector<int32_t> LeafIndex;                       // by node-order index; -1: no leaf
    int32_t I = 0, J = 0, H = 0, L = 0;
    int32_t S = 0, E = 0;

    bool InRange(int32_t K, const THtmlNode* ALeaf) const
    {
        if (K < I || K > J)
            return false;
        if (I == J)
            return S < E;
        if (K == I)
            return S < LeafLength(ALeaf);
        if (K == J)
            return E > 0;
        return true;
    }
};

// The copy of ANode cut to the range; null when nothing of it is in the range. The
// recursion depth is that of the container's subtree, which the parser bounds.
std::unique_ptr<THtmlNode> CloneRangeSubtree(const TRangeClone& AClone, const THtmlNode* ANode)
{
    if (ANode->Kind == hnComment || ANode->Kind == hnDoctype || ANode->Kind == hnRawText)
        return nullptr;
    const auto found = AClone.Order.find(ANode);
    if (found == AClone.Order.end())
        return nullptr;
    const int32_t order = found->second;
    const int32_t leaf = AClone.LeafIndex[static_cast<size_t>(order)];
    if (ANode->Kind == hnText) {
        if (!AClone.InRange(leaf, ANode))
            return nullptr;
        const std::u16string units = Velmora::Core::Utf8ToUtf16(ANode->Text);
        size_t from = 0;
        size_t to = units.size();
        if (leaf == AClone.J)
            to = std::min(to, static_cast<size_t>(std::max(0, AClone.E)));
        if (leaf == AClone.I)
            from = std::min(to, static_cast<size_t>(std::max(0, AClone.S)));
        if (from >= to)
            return nullptr;
        auto copy = THtmlNode::Create(hnText);
        copy->Text = Velmora::Core::Utf16ToUtf8(std::u16string_view(units).substr(from, to - from));
        copy->SyntaxModified = true;
        return copy;
    }
    if (IsAtomicElementNode(ANode))
        return AClone.InRange(leaf, ANode) ? CloneSubtree(ANode) : nullptr;
    std::unique_ptr<THtmlNode> copy
        = ANode->Kind == hnElement ? CloneElementShallow(ANode) : THtmlNode::Create(hnDocument);
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (auto child = CloneRangeSubtree(AClone, ANode->Children[i]))
            copy->AppendChild(std::move(child));
    }
    // An element wholly inside the selection stays even when empty.
    if (copy->Children.Empty() && !(ANode->Kind == hnElement && order > AClone.H && order < AClone.L))
        return nullptr;
    return copy;
}

bool IsAncestorOrSelf(const THtmlNode* AAncestor, const THtmlNode* ANode)
{
    for (const THtmlNode* n = ANode; n != nullptr; n = n->Parent) {
        if (n == AAncestor)
            return true;
    }
    return false;
}

}

bool IsPasteBlockElement(const THtmlNode* ANode)
{
    static constexpr std::string_view Tags[] = { "address", "article", "aside", "blockquote", "center", "dd", "div",
        "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
        "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "ul" };
    return ANode != nullptr && ANode->Kind == hnElement
        && FastMatchText(ANode->TagName, std::span<const std::string_view>(Tags));
}

bool THtmlDomDocument::SerializeEditorRangeFragmentById(uint64_t AStartNodeId, int AStartOffset,
    uint64_t AEndNodeId, int AEndOffset, std::string& AHtmlFragment, bool APreserveContainer)
{
    AHtmlFragment.clear();
    // 1.
    THtmlNode* start = nullptr;
    THtmlNode* end = nullptr;
    int s = 0;
    int e = 0;
    if (!ResolveEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, start, s, end, e))
        return false;
    if (!IsLeaf(start) || !IsLeaf(end) || Root() == nullptr)
        return false;
    // 2.
    TRangeClone clone;
    {
        std::vector<const THtmlNode*> nodes;
        std::vector<const THtmlNode*> stack { Root() };
        while (!stack.empty()) {
            const THtmlNode* node = stack.back();
            stack.pop_back();
            nodes.push_back(node);
            if (IsAtomicElementNode(node))
                continue;
            for (int i = node->Children.Count() - 1; i >= 0; --i)
                stack.push_back(node->Children[i]);
        }
        clone.LeafIndex.assign(nodes.size(), -1);
        clone.Order.reserve(nodes.size());
        int32_t leaf = 0;
        for (size_t k = 0; k < nodes.size(); ++k) {
            clone.Order.emplace(nodes[k], static_cast<int32_t>(k));
            if (IsLeaf(nodes[k]))
                clone.LeafIndex[k] = leaf++;
        }
    }
    const auto startOrder = clone.Order.find(start);
    const auto endOrder = clone.Order.find(end);
    if (startOrder == clone.Order.end() || endOrder == clone.Order.end())
        return false;
    clone.H = startOrder->second;
    clone.L = endOrder->second;
    clone.I = clone.LeafIndex[static_cast<size_t>(clone.H)];
    clone.J = clone.LeafIndex[static_cast<size_t>(clone.L)];
    clone.S = s;
    clone.E = e;
    if (clone.I < 0 || clone.J < clone.I || (clone.I == clone.J && s >= e) || s < 0 || s > LeafLength(start) || e < 0
        || e > LeafLength(end) || clone.H < 0 || clone.L < clone.H)
        return false;
    // 3. The container: the nearest ancestor-or-self of the start that holds the end; a
    // piece of one text keeps its inline elements up to the nearest block or table part.
    const THtmlNode* container = start;
    while (container != nullptr && !IsAncestorOrSelf(container, end))
        container = container->Parent;
    if (container == nullptr)
        return false;
    if (container->Kind == hnText) {
        while (container->Parent != nullptr && container->Parent->Kind == hnElement
            && !IsPasteBlockElement(container->Parent) && !IsTablePartElement(container->Parent))
            container = container->Parent;
    }
    // 4.
    std::unique_ptr<THtmlNode> copy = CloneRangeSubtree(clone, container);
    if (!copy)
        return false;
    auto fragment = THtmlNode::Create(hnDocument);
    // 5.
    if (!APreserveContainer && IsPasteBlockElement(copy.get())) {
        for (auto& child : copy->Children.TakeAll())
            fragment->AppendChild(std::move(child));
    } else
        fragment->AppendChild(std::move(copy));
    // 6.
    AHtmlFragment = NodeToHtml(fragment.get());
    return !AHtmlFragment.empty();
}

}
