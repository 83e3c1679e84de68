#include "HtmlViewer/Layout/LayoutSourceIds.h"

#include <charconv>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Parser/HtmlParser.h"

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
    uint64_t id = 0;
    if (ANode->Kind == hnText && ANode->Parent != nullptr) {
        int index = ANode->Parent->Children.IndexOf(ANode);
        if (index > 0) {
            const THtmlNode* previous = ANode->Parent->Children[index - 1];
            std::string_view text = Trim(previous->Text);
            if (previous->Kind == hnComment && AsciiStartsWithIgnoreCase(text, LayoutTextSourceMarker)
                && TryParseSourceId(text.substr(LayoutTextSourceMarker.size()), id))
                return id;
        }
    }
    if (ANode->Kind == hnElement && TryParseSourceId(ANode->Attr("data-vel-layout-source-id"), id))
        return id;
    return ANode->NodeId;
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

const std::string& TNodePathMemo::PathOf(const THtmlNode* ANode)
{
    static const std::string empty;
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
        const std::string& parentPath = PathOf((*node)->Parent->Parent == nullptr ? nullptr : (*node)->Parent);
        std::string path = parentPath;
        if (!path.empty())
            path += '/';
        path += Segment(*node, IndexInParent(*node));
        FPaths.emplace(*node, std::move(path));
    }
    return FPaths.at(ANode);
}

std::string TNodePathMemo::ParentPathOf(const THtmlNode* ANode)
{
    const THtmlNode* parent = NearestElementAncestor(ANode);
    return parent != nullptr ? PathOf(parent) : std::string();
}

}
