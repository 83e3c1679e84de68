#include "HtmlViewer/Layout/LayoutSourceIds.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::AsciiStartsWithIgnoreCase;
    using Velmora::Core::Trim;

    bool TryParseSourceId(std::string_view AText, uint64_t& AId)
    {
        AText = Trim(AText);
        if (AText.empty())
            return false;
        uint64_t value = 0;
        auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
        if (error != std::errc() || end != AText.data() + AText.size() || value == 0)
            return false;
        AId = value;
        return true;
    }

    std::string Segment(const THtmlNode* ANode, int AIndex)
    {
        std::string segment = ANode->Kind == hnElement ? AsciiLowerCase(ANode->TagName) : std::string();
        segment += '[';
        segment += std::to_string(AIndex);
        segment += ']';
        return segment;
    }

    constexpr std::string_view SourceIdAttribute = "data-vel-layout-source-id";

    void AppendAttributes(std::string& AOut, const THtmlNode* AElement)
    {
        for (const THtmlAttribute& attribute : AElement->Attributes) {
            AOut += ' ';
            AOut += attribute.Name;
            AOut += "=\"";
            AOut += EscapeHtmlAttribute(attribute.Value);
            AOut += '"';
        }
    }

    void AppendStartTag(std::string& AOut, const THtmlNode* AElement, bool AWithSourceId)
    {
        AOut += '<';
        AOut += AElement->TagName;
        AppendAttributes(AOut, AElement);
        // The node's own id, after every own attribute; an id the element already
        // carries from an earlier serialization stands.
        if (AWithSourceId && AElement->NodeId != 0 && IsAtomicElementNode(AElement)
            && AElement->Attr(SourceIdAttribute).empty()) {
            AOut += ' ';
            AOut += SourceIdAttribute;
            AOut += "=\"";
            AOut += std::to_string(AElement->NodeId);
            AOut += '"';
        }
        AOut += '>';
    }

    void AppendEndTag(std::string& AOut, const THtmlNode* AElement)
    {
        AOut += "</";
        AOut += AElement->TagName;
        AOut += '>';
    }

    // The id of ANode whose preceding sibling is APrevious (nil for none): a text node
    // takes the id of a marker comment directly in front of it, an element its own
    // marker attribute, and either falls back to its NodeId.
    uint64_t ReadSourceIdAfter(const THtmlNode* ANode, const THtmlNode* APrevious)
    {
        uint64_t id = 0;
        if (ANode->Kind == hnText && APrevious != nullptr && APrevious->Kind == hnComment) {
            std::string_view text = Trim(APrevious->Text);
            if (AsciiStartsWithIgnoreCase(text, LayoutTextSourceMarker)
                && TryParseSourceId(text.substr(LayoutTextSourceMarker.size()), id))
                return id;
        }
        if (ANode->Kind == hnElement && TryParseSourceId(ANode->Attr(SourceIdAttribute), id))
            return id;
        return ANode->NodeId;
    }

    // The marker is put together in place and appended at once (one per text node).
    void AppendTextMarker(std::string& AOut, uint64_t AId)
    {
        if (AId == 0)
            return;
        constexpr std::string_view open = "<!--";
        constexpr std::string_view close = "-->";
        char marker[open.size() + LayoutTextSourceMarker.size() + 20 + close.size()];
        char* at = std::copy(open.begin(), open.end(), marker);
        at = std::copy(LayoutTextSourceMarker.begin(), LayoutTextSourceMarker.end(), at);
        at = std::to_chars(at, at + 20, AId).ptr;
        at = std::copy(close.begin(), close.end(), at);
        AOut.append(marker, static_cast<size_t>(at - marker));
    }

    std::string TextMarker(uint64_t AId)
    {
        std::string marker;
        AppendTextMarker(marker, AId);
        return marker;
    }

    const THtmlNode* NearestElementAncestor(const THtmlNode* ANode)
    {
        const THtmlNode* parent = ANode != nullptr ? ANode->Parent : nullptr;
        while (parent != nullptr && parent->Kind != hnElement)
            parent = parent->Parent;
        return parent;
    }

}

uint64_t ReadLayoutSourceId(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return 0;
    const THtmlNode* previous = nullptr;
    if (ANode->Kind == hnText && ANode->Parent != nullptr) {
        const THtmlNode* parent = ANode->Parent;
        if (THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo()) {
            // Within a build every text node asks: one pass per parent keeps a parent
            // with many text children linear.
            auto found = memo->PreviousSiblings.find(ANode);
            if (found == memo->PreviousSiblings.end()) {
                for (int i = 0; i < parent->Children.Count(); ++i)
                    memo->PreviousSiblings.emplace(parent->Children[i], i > 0 ? parent->Children[i - 1] : nullptr);
                found = memo->PreviousSiblings.find(ANode);
            }
            previous = found != memo->PreviousSiblings.end() ? found->second : nullptr;
        } else {
            int index = parent->Children.IndexOf(ANode);
            if (index > 0)
                previous = parent->Children[index - 1];
        }
    }
    return ReadSourceIdAfter(ANode, previous);
}

std::string BuildNodePath(const THtmlNode* ANode)
{
    std::vector<std::string> segments;
    for (const THtmlNode* node = ANode; node != nullptr && node->Parent != nullptr; node = node->Parent)
        segments.push_back(Segment(node, node->Parent->Children.IndexOf(node)));
    std::string path;
    for (auto segment = segments.rbegin(); segment != segments.rend(); ++segment) {
        if (!path.empty())
            path += '/';
        path += *segment;
    }
    return path;
}

std::string BuildParentNodePath(const THtmlNode* ANode)
{
    const THtmlNode* parent = NearestElementAncestor(ANode);
    return parent != nullptr ? BuildNodePath(parent) : std::string();
}

int TNodePathMemo::IndexInParent(const THtmlNode* ANode)
{
    auto found = FIndexes.find(ANode);
    if (found != FIndexes.end())
        return found->second;
    // One pass over the parent's children enters all of them.
    const THtmlNode* parent = ANode->Parent;
    for (int i = 0; i < parent->Children.Count(); ++i)
        FIndexes.emplace(parent->Children[i], i);
    return FIndexes.at(ANode);
}

const THtmlNodePath& TNodePathMemo::PathOf(const THtmlNode* ANode)
{
    static const THtmlNodePath empty;
    if (ANode == nullptr || ANode->Parent == nullptr)
        return empty;
    auto found = FPaths.find(ANode);
    if (found != FPaths.end())
        return found->second;
    // Ancestors first, iteratively, so a deep tree cannot exhaust the stack.
    std::vector<const THtmlNode*> missing;
    for (const THtmlNode* node = ANode; node != nullptr && node->Parent != nullptr && !FPaths.contains(node);
         node = node->Parent)
        missing.push_back(node);
    for (auto node = missing.rbegin(); node != missing.rend(); ++node) {
        const std::string& parentPath = PathOf((*node)->Parent->Parent == nullptr ? nullptr : (*node)->Parent).Text();
        const std::string segment = Segment(*node, IndexInParent(*node));
        // Exactly sized: every block, fragment and copy of the element shares this text.
        std::string path;
        path.reserve(parentPath.size() + 1 + segment.size());
        path = parentPath;
        if (!path.empty())
            path += '/';
        path += segment;
        FPaths.emplace(*node, THtmlNodePath(std::move(path)));
    }
    return FPaths.at(ANode);
}

THtmlNodePath TNodePathMemo::ParentPathOf(const THtmlNode* ANode)
{
    const THtmlNode* parent = NearestElementAncestor(ANode);
    return parent != nullptr ? PathOf(parent) : THtmlNodePath();
}

std::string BuildTextSourceIdMarker(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnText)
        return {};
    return TextMarker(ReadLayoutSourceId(ANode));
}

void AppendTextSourceIdMarker(std::string& AOut, const THtmlNode* ANode)
{
    if (ANode != nullptr && ANode->Kind == hnText)
        AppendTextMarker(AOut, ReadLayoutSourceId(ANode));
}

void AppendTextSourceIdMarkerAfter(std::string& AOut, const THtmlNode* ANode, const THtmlNode* APrevious)
{
    if (ANode == nullptr || ANode->Kind != hnText)
        return;
    // ReadLayoutSourceId reads a preceding sibling only under a parent.
    AppendTextMarker(AOut, ReadSourceIdAfter(ANode, ANode->Parent != nullptr ? APrevious : nullptr));
}

std::string EscapeHtmlAttributeValue(std::string_view AText)
{
    return EscapeHtmlAttribute(AText);
}

std::string SerializeNodeHtml(const THtmlNode* ANode)
{
    std::string out;
    if (ANode == nullptr)
        return out;
    // Iterative, so that a deep tree cannot exhaust the stack: an entry is a node to
    // open with its preceding sibling (which a text node's marker is read from, without
    // searching the parent's children), or an element whose end tag is due.
    struct TEntry {
        const THtmlNode* Node;
        const THtmlNode* Previous;
        bool Close;
    };
    const THtmlNode* previous = nullptr;
    if (ANode->Kind == hnText && ANode->Parent != nullptr) {
        int index = ANode->Parent->Children.IndexOf(ANode);
        previous = index > 0 ? ANode->Parent->Children[index - 1] : nullptr;
    }
    std::vector<TEntry> pending { { ANode, previous, false } };
    while (!pending.empty()) {
        TEntry entry = pending.back();
        pending.pop_back();
        const THtmlNode* node = entry.Node;
        if (entry.Close) {
            AppendEndTag(out, node);
            continue;
        }
        switch (node->Kind) {
        case hnText:
            AppendTextMarker(out, ReadSourceIdAfter(node, entry.Previous));
            out += EscapeHtmlText(node->Text);
            continue;
        case hnElement:
            AppendStartTag(out, node, true);
            if (IsVoidElementTag(node->TagName))
                continue;
            pending.push_back({ node, nullptr, true });
            break;
        case hnComment:
        case hnDoctype:
        case hnRawText:
            continue;
        default:
            break;
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], i > 0 ? node->Children[i - 1] : nullptr, false });
    }
    return out;
}

std::string BuildStartTagHtml(const THtmlNode* ANode)
{
    std::string out;
    if (ANode != nullptr && ANode->Kind == hnElement)
        AppendStartTag(out, ANode, false);
    return out;
}

std::string BuildEndTagHtml(const THtmlNode* ANode)
{
    std::string out;
    if (ANode != nullptr && ANode->Kind == hnElement)
        AppendEndTag(out, ANode);
    return out;
}

}
