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
            // with many text children linear. Only text nodes ask, so only they are
            // kept (a long mail's body has hundreds of thousands of children).
            const THtmlNode* const* found = memo->PreviousSiblings.Find(NodeKey(ANode));
            if (found == nullptr) {
                const int count = parent->Children.Count();
                size_t texts = 0;
                for (int i = 0; i < count; ++i)
                    texts += parent->Children[i]->Kind == hnText ? 1 : 0;
                memo->PreviousSiblings.Reserve(memo->PreviousSiblings.Size() + texts);
                for (int i = 0; i < count; ++i) {
                    if (parent->Children[i]->Kind == hnText)
                        memo->PreviousSiblings.TryEmplace(
                            NodeKey(parent->Children[i]), i > 0 ? parent->Children[i - 1] : nullptr);
                }
                found = memo->PreviousSiblings.Find(NodeKey(ANode));
            }
            previous = found != nullptr ? *found : nullptr;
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
        // One link below the parent's path: every block, fragment and copy of the element
        // shares it, and its descendants share it as their prefix.
        const THtmlNodePath& parentPath = PathOf((*node)->Parent->Parent == nullptr ? nullptr : (*node)->Parent);
        FPaths.emplace(*node, THtmlNodePath::Child(parentPath, Segment(*node, IndexInParent(*node))));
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

// ---------------------------------------------------------------------------------------
// Node paths (NodePath.h)

namespace {

// The text's hash is a polynomial over its bytes (modulo 2^64), so that a child's hash
// follows from its parent's: H(P "/" S) = H(P) * B^(1 + |S|) + H("/" S).
constexpr uint64_t NodePathHashBase = 1099511628211ull;

uint64_t AppendToNodePathHash(uint64_t AHash, std::string_view AText)
{
    for (const char c : AText)
        AHash = AHash * NodePathHashBase + static_cast<unsigned char>(c);
    return AHash;
}

}

THtmlNodePath::TNode::~TNode()
{
    // A parent held by this link alone is freed here, link by link, instead of by the
    // nested destructor calls a long path would take.
    std::shared_ptr<TNode> parent = std::move(Parent);
    while (parent != nullptr && parent.use_count() == 1) {
        std::shared_ptr<TNode> next = std::move(parent->Parent);
        parent = std::move(next);
    }
}

THtmlNodePath::THtmlNodePath(std::string_view AText)
{
    if (AText.empty())
        return;
    THtmlNodePath path;
    size_t start = 0;
    while (true) {
        const size_t slash = AText.find('/', start);
        const std::string_view segment
            = AText.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        path = Child(path, segment);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    FNode = std::move(path.FNode);
}

THtmlNodePath THtmlNodePath::Child(const THtmlNodePath& AParent, std::string_view ASegment)
{
    auto node = std::make_shared<TNode>();
    node->Segment.assign(ASegment);
    if (AParent.FNode != nullptr) {
        node->Parent = AParent.FNode;
        node->Length = AParent.FNode->Length + 1 + ASegment.size();
        node->Hash = AppendToNodePathHash(AppendToNodePathHash(AParent.FNode->Hash, "/"), ASegment);
    } else {
        node->Length = ASegment.size();
        node->Hash = AppendToNodePathHash(0, ASegment);
    }
    return THtmlNodePath(std::move(node));
}

THtmlNodePath THtmlNodePath::Parent() const { return FNode != nullptr ? THtmlNodePath(FNode->Parent) : THtmlNodePath(); }

std::string THtmlNodePath::Text() const
{
    std::string text;
    if (FNode == nullptr)
        return text;
    text.resize(FNode->Length);
    size_t end = FNode->Length;
    for (const TNode* node = FNode.get(); node != nullptr; node = node->Parent.get()) {
        end -= node->Segment.size();
        text.replace(end, node->Segment.size(), node->Segment);
        if (node->Parent != nullptr)
            text[--end] = '/';
    }
    return text;
}

size_t THtmlNodePath::OwnBytes() const
{
    if (FNode == nullptr)
        return 0;
    // The record with its shared count (make_shared puts them in one allocation) and
    // the segment when it does not fit the string's own buffer.
    constexpr size_t SharedCountBytes = 16;
    size_t bytes = sizeof(TNode) + SharedCountBytes;
    if (FNode->Segment.capacity() > 15)
        bytes += FNode->Segment.capacity() + 1;
    return bytes;
}

bool THtmlNodePath::EndsWith(std::string_view ATail) const
{
    if (ATail.size() > size())
        return false;
    for (const TNode* node = FNode.get(); node != nullptr; node = node->Parent.get()) {
        const std::string_view segment = node->Segment;
        if (ATail.size() <= segment.size())
            return segment.ends_with(ATail);
        if (!ATail.ends_with(segment))
            return false;
        ATail.remove_suffix(segment.size());
        if (node->Parent == nullptr)
            return ATail.empty();
        if (ATail.back() != '/')
            return false;
        ATail.remove_suffix(1);
        if (ATail.empty())
            return true;
    }
    return ATail.empty();
}

bool operator==(const THtmlNodePath& A, const THtmlNodePath& B)
{
    if (A.FNode == B.FNode)
        return true;
    if (A.size() != B.size() || A.Hash() != B.Hash())
        return false;
    // Segments hold no "/", so equal texts are equal segments link by link.
    const THtmlNodePath::TNode* a = A.FNode.get();
    const THtmlNodePath::TNode* b = B.FNode.get();
    while (a != nullptr && b != nullptr) {
        if (a == b)
            return true;
        if (a->Segment != b->Segment)
            return false;
        a = a->Parent.get();
        b = b->Parent.get();
    }
    return a == b;
}

}
