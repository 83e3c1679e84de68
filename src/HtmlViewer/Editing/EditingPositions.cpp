/*
 * Turns a node id and an offset into a place where a caret can stand, and answers the questions on
 * text nodes, inline formats and URLs that editing asks. An offset counts UTF-16 units in a text,
 * is 0 or 1 at an atomic element, and is a child index in a container, from where the search moves
 * to a nearby editable leaf. A range is normalised end by end, as ids or resolved to nodes, and
 * OrderTextRange can then put two text ends into document order. The tree is only read here, and
 * results that depend on node positions hold until the next edit.
 */
#include "HtmlViewer/Editing/EditingPositions.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/LogicalText.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

// Only the marks of what the style defines are looked at, not the values stored beside them.
bool IsEditorCharacterStyleEmpty(const THtmlEditorCharacterStyle& AStyle)
{
    return AStyle.DefinedFormats.Empty() && !AStyle.FontFamilyDefined && !AStyle.FontSizeDefined
        && !AStyle.FontColorDefined && !AStyle.BackgroundColorDefined;
}

// An atomic element is one unit for the caret, with offset 0 before it and 1 behind it. An img
// inside a picture does not count, because the picture already stands for it and the same image
// would otherwise be met twice.
bool IsAtomicElementNode(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (FastMatchText(ANode->TagName, { "br", "hr", "picture" }))
        return true;
    return FastSameText(ANode->TagName, "img") && !(ANode->Parent != nullptr && ANode->Parent->IsTag("picture"));
}

bool IsNonEditableElement(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (FastMatchText(ANode->TagName, { "head", "style", "script", "title", "meta", "link", "base", "template" }))
        return true;
    return FastSameText(ANode->Attr("contenteditable"), "false");
}

// The texts come in document order, and callers rely on that: OrderTextRange compares positions in
// this list and a deletion steps through it to the next text. Empty texts are included; raw text
// is a kind of its own and is not.
std::vector<THtmlNode*> CollectEditableTextNodes(THtmlNode* ANode)
{
    std::vector<THtmlNode*> result;
    WalkPreOrder(ANode, [&](THtmlNode* node) {
        Velmora::Core::CountScanWork(1);
        if (node->Kind == hnText)
            result.push_back(node);
        return node->Kind == hnDocument || node->Kind == hnElement || node->Kind == hnText;
    });
    return result;
}

namespace {

// The child indices from ARoot down to ANode; false when ANode is not below ARoot.
bool PathFromRoot(const THtmlNode* ARoot, const THtmlNode* ANode, std::vector<int>& APath)
{
    APath.clear();
    // The climb notes the indices from the bottom up, hence the reversal at the end. The second
    // child of the root's first child gives {0, 1}, and the root itself gives an empty path.
    for (const THtmlNode* node = ANode; node != ARoot; node = node->Parent) {
        if (node == nullptr || node->Parent == nullptr)
            return false;
        APath.push_back(node->Parent->Children.IndexOf(node));
    }
    std::reverse(APath.begin(), APath.end());
    return true;
}

}

// The two nodes may come in either order, and both are included when they are texts. The walk
// starts at the earlier one instead of the root, so its cost follows the distance between the two
// and not the length of the document. On false the list is empty.
bool CollectTextNodesBetween(THtmlNode* ARoot, THtmlNode* ANode, THtmlNode* AOtherNode,
    std::vector<THtmlNode*>& ATexts)
{
    ATexts.clear();
    std::vector<int> firstPath;
    std::vector<int> lastPath;
    if (ARoot == nullptr || !PathFromRoot(ARoot, ANode, firstPath) || !PathFromRoot(ARoot, AOtherNode, lastPath))
        return false;
    THtmlNode* first = ANode;
    THtmlNode* last = AOtherNode;
    // Comparing child indices from the root down is comparing document order: {0, 2} comes before
    // {1}. A path that begins another one is the smaller, so an ancestor comes before its
    // descendants, as in the walk below.
    if (std::lexicographical_compare(lastPath.begin(), lastPath.end(), firstPath.begin(), firstPath.end())) {
        std::swap(first, last);
        firstPath.swap(lastPath);
    }
    // Pre-order from the first node on: each frame is a parent and the index of the
    // child of it being visited.
    std::vector<std::pair<THtmlNode*, int>> frames;
    THtmlNode* parent = ARoot;
    // The frames are set up as if the walk had come down from the root to the first node. For the
    // path {0, 2} they are the root at 0 and its first child at 2, so after the first node's
    // subtree the walk goes on with child 3 there, then with child 1 of the root.
    for (const int index : firstPath) {
        frames.emplace_back(parent, index);
        parent = parent->Children[index];
    }
    THtmlNode* node = first;
    while (true) {
        Velmora::Core::CountScanWork(1);
        if (node->Kind == hnText)
            ATexts.push_back(node);
        // The test stands behind the collecting, so a last node that is a text is in the list, and
        // before the descent, so nothing below the last node is.
        if (node == last)
            return true;
        if (!node->Children.Empty()) {
            frames.emplace_back(node, 0);
            node = node->Children.First();
            continue;
        }
        node = nullptr;
        while (node == nullptr && !frames.empty()) {
            // The index is a reference into the frame, so the step to the next sibling is kept for
            // the next return to this level. A frame without further children is dropped and its
            // parent's tried.
            auto& [owner, index] = frames.back();
            if (++index < owner->Children.Count())
                node = owner->Children[index];
            else
                frames.pop_back();
        }
        if (node == nullptr) { // the end of the tree before the last node: not reached
            ATexts.clear();
            return false;
        }
    }
}

namespace {

// Pre-order search for the first leaf; `reverse` visits children from last to first,
// which finds the last leaf.
THtmlNode* EditableLeaf(THtmlNode* root, bool reverse)
{
    // The stack is kept on the heap, so deeply nested markup does not use up the call stack.
    std::vector<THtmlNode*> pending;
    if (root != nullptr)
        pending.push_back(root);
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        Velmora::Core::CountScanWork(1);
        // This drops the whole subtree, as its children are never pushed.
        if (IsNonEditableElement(node))
            continue;
        // An atomic element is returned before its children are looked at, so a picture comes back
        // itself and not something inside it. An empty text is a leaf too.
        if (node->Kind == hnText || IsAtomicElementNode(node))
            return node;
        if (node->Kind != hnElement && node->Kind != hnDocument)
            continue;
        const int count = node->Children.Count();
        // The node pushed last is popped first, so the forward search pushes from last to first:
        // of three children it pushes 2, 1, 0 and visits 0 next.
        for (int i = 0; i < count; ++i)
            pending.push_back(node->Children[reverse ? i : count - 1 - i]);
    }
    return nullptr;
}

int TextLength(const THtmlNode* node)
{
    return static_cast<int>(Utf16Length(node->Text));
}

}

THtmlNode* FirstEditableLeaf(THtmlNode* ANode)
{
    return EditableLeaf(ANode, false);
}

THtmlNode* LastEditableLeaf(THtmlNode* ANode)
{
    return EditableLeaf(ANode, true);
}

// The search goes on after a match, so the last declaration of a name wins: "color:red;color:blue"
// gives "blue". A name with nothing behind its colon is found with an empty value.
bool TryGetStyleDeclaration(std::string_view AStyleText, std::string_view AName, std::string& AValue)
{
    AValue.clear();
    bool found = false;
    size_t start = 0;
    // A start equal to the size is still allowed: it is the empty piece behind a closing semicolon
    // or an empty style, has no colon and is passed over. The next start is past the size and ends
    // the loop.
    while (start <= AStyleText.size()) {
        size_t end = AStyleText.find(';', start);
        if (end == std::string_view::npos)
            end = AStyleText.size();
        const std::string_view piece = AStyleText.substr(start, end - start);
        // The first colon parts name and value, so a value may hold further colons, as a URL does.
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos && FastSameText(Trim(piece.substr(0, colon)), AName)) {
            std::string value(Trim(piece.substr(colon + 1)));
            const size_t important = FastPosText("!important", value);
            // The position counts from 1, with 0 for not found, and "!important" has 10
            // characters. In "red !important" the position is 5, so 10 characters go from index 4
            // on, and the trim below takes the space that is left.
            if (important > 0)
                value.erase(important - 1, 10);
            AValue = std::string(Trim(value));
            found = true;
        }
        start = end + 1;
    }
    return found;
}

// Works like TryGetStyleDeclaration but treats both names as one property, so the later of the two
// wins: "text-decoration:underline;text-decoration-line:none" gives "none".
bool TryGetTextDecorationDeclaration(std::string_view AStyleText, std::string& AValue)
{
    AValue.clear();
    bool found = false;
    size_t start = 0;
    while (start <= AStyleText.size()) {
        size_t end = AStyleText.find(';', start);
        if (end == std::string_view::npos)
            end = AStyleText.size();
        const std::string_view piece = AStyleText.substr(start, end - start);
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos
            && FastMatchText(Trim(piece.substr(0, colon)), { "text-decoration", "text-decoration-line" })) {
            std::string value(Trim(piece.substr(colon + 1)));
            const size_t important = FastPosText("!important", value);
            if (important > 0)
                value.erase(important - 1, 10);
            AValue = std::string(Trim(value));
            found = true;
        }
        start = end + 1;
    }
    return found;
}

// Runs from the root down to the node and lets each element that says something about the format
// replace the answer so far, so the innermost one decides. A span with font-weight:normal inside a
// b gives true at the b and false at the span.
bool NodeHasInlineFormat(const THtmlNode* ANode, THtmlEditorInlineFormat AFormat)
{
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        chain.push_back(node);
    bool answer = false;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const THtmlNode* element = *it;
        if (element->Kind != hnElement)
            continue;
        const std::string tag = AsciiLowerCase(element->TagName);
        const std::string style = element->Attributes.Value("style");
        std::string value;
        switch (AFormat) {
        case heifBold:
            // The style is asked before the tag, so a b element with font-weight:400 is not bold.
            if (TryGetStyleDeclaration(style, "font-weight", value)) {
                const std::string lower = AsciiLowerCase(value);
                int weight = 0;
                const auto parsed = std::from_chars(lower.data(), lower.data() + lower.size(), weight);
                // Only a value that is a number to its last character counts as a weight; "600px"
                // becomes 0, as a word such as "normal" does.
                if (parsed.ec != std::errc() || parsed.ptr != lower.data() + lower.size())
                    weight = 0;
                answer = lower == "bold" || lower == "bolder" || weight >= 600;
            } else if (FastMatchText(tag, { "b", "strong", "h1", "h2", "h3", "h4", "h5", "h6" })) {
                answer = true;
            }
            break;
        case heifItalic:
            if (TryGetStyleDeclaration(style, "font-style", value))
                answer = FastMatchText(value, { "italic", "oblique" });
            else if (FastMatchText(tag, { "i", "em" }))
                answer = true;
            break;
        case heifUnderline:
            if (TryGetTextDecorationDeclaration(style, value))
                answer = AsciiLowerCase(value).find("underline") != std::string::npos;
            else if (FastMatchText(tag, { "u", "a" }))
                answer = true;
            break;
        case heifStrikeThrough:
            if (TryGetTextDecorationDeclaration(style, value))
                answer = AsciiLowerCase(value).find("line-through") != std::string::npos;
            else if (FastMatchText(tag, { "s", "strike", "del" }))
                answer = true;
            break;
        }
    }
    return answer;
}

// True means the text can be read as a URL, with an empty scheme for a relative one. A caller has
// to look at both the result and the scheme.
bool TryGetUrlScheme(std::string_view AUrl, std::string& AScheme)
{
    AScheme.clear();
    for (char c : AUrl) {
        // A space or control character anywhere refuses the URL. URL parsers drop tabs and line
        // breaks, so a scheme broken up by one would look different here from what is opened
        // later.
        if (static_cast<unsigned char>(c) <= 0x20)
            return false;
    }
    const size_t colon = AUrl.find(':');
    if (colon == std::string_view::npos)
        return true;
    if (AUrl.substr(0, colon).find_first_of("/?#") != std::string_view::npos)
        return true; // the ":" belongs to a later part of a relative URL
    if (colon == 0)
        return false;
    // In lower case, so that callers can compare the scheme directly, as the image check does with
    // "data".
    AScheme = AsciiLowerCase(AUrl.substr(0, colon));
    return true;
}

// Only listed schemes and relative URLs pass; others, such as javascript or data, are refused.
// Spaces around the URL are trimmed first, as TryGetUrlScheme would fail on them.
bool IsAllowedLinkUrl(std::string_view AUrl)
{
    const std::string_view url = Trim(AUrl);
    std::string scheme;
    if (url.empty() || !TryGetUrlScheme(url, scheme))
        return false;
    return scheme.empty() || FastMatchText(scheme, { "http", "https", "mailto", "tel", "ftp", "sms" });
}

bool IsAllowedImageUrl(std::string_view AUrl)
{
    const std::string_view url = Trim(AUrl);
    std::string scheme;
    if (url.empty() || !TryGetUrlScheme(url, scheme))
        return false;
    if (scheme.empty() || FastMatchText(scheme, { "http", "https", "cid", "file" }))
        return true;
    if (scheme != "data")
        return false;
    // A data URL must begin with one of these prefixes up to the comma. An image type that is not
    // listed, such as SVG, is refused, and so is a listed one with a further parameter before
    // ";base64,".
    for (std::string_view prefix : { "data:image/png;base64,", "data:image/jpeg;base64,", "data:image/jpg;base64,",
             "data:image/gif;base64,", "data:image/bmp;base64,", "data:image/webp;base64,",
             "data:image/x-icon;base64,", "data:image/vnd.microsoft.icon;base64," }) {
        if (FastStartsText(prefix, url))
            return true;
    }
    return false;
}

std::vector<THtmlNode*> THtmlDomDocument::EditableTextNodes() const
{
    return CollectEditableTextNodes(FRoot.get());
}

std::vector<THtmlNode*> THtmlDomDocument::LogicalTextNodes() const
{
    std::vector<THtmlNode*> result;
    WalkPreOrder(FRoot.get(), [&](THtmlNode* node) {
        if (node->Kind == hnText && HoldsLogicalText(node->Text))
            result.push_back(node);
        return node->Kind == hnDocument || node->Kind == hnElement;
    });
    return result;
}

namespace {

// The place of text node ANodeId among the text nodes ACounts takes, in document order; -1
// when it is not there or not counted.
template <typename TCounts> int CountedTextNodeIndex(THtmlNode* ARoot, uint64_t ANodeId, TCounts ACounts)
{
    if (ANodeId == 0)
        return -1;
    int index = 0;
    int result = -1;
    bool done = false;
    WalkPreOrder(ARoot, [&](THtmlNode* node) {
        if (done)
            return false;
        if (node->Kind == hnText) {
            const bool counted = ACounts(node->Text);
            // The node is tested before the index moves on, so the result is the number of counted
            // texts before it. When non-empty texts count, "b" in "a", "", "b" has index 1 and the
            // empty text gives -1.
            if (node->NodeId == ANodeId) {
                result = counted ? index : -1;
                done = true;
                return false;
            }
            if (counted)
                ++index;
        }
        return node->Kind == hnDocument || node->Kind == hnElement;
    });
    return result;
}

}

// Uses the same test as LogicalTextNodes, so the result is an index into that list. The two have
// to change together.
int THtmlDomDocument::LogicalTextNodeIndex(uint64_t ANodeId) const
{
    return CountedTextNodeIndex(FRoot.get(), ANodeId, [](const std::string& AText) { return HoldsLogicalText(AText); });
}

int THtmlDomDocument::EditableTextNodeLogicalIndex(uint64_t ANodeId) const
{
    // Counts texts that are not empty, while EditableTextNodes lists the empty ones too, so this
    // is no index into that list.
    return CountedTextNodeIndex(FRoot.get(), ANodeId, [](const std::string& AText) { return !AText.empty(); });
}

// A text or an atomic element keeps its offset once that is in range. Any other element, or the
// document, is searched for a leaf near the child index, first below itself and then level by
// level towards the root. It fails when no leaf is found up to the root, and the outputs are then
// null and 0.
bool THtmlDomDocument::NormalizeEditorPosition(uint64_t ANodeId, int AOffset, THtmlNode*& ANode, int& AOffsetOut)
{
    ANode = nullptr;
    AOffsetOut = 0;
    // 1.
    THtmlNode* node = FindNodeById(ANodeId);
    if (node == nullptr || !ContainsNode(node) || AOffset < 0)
        return false;
    // 2.
    if (node->Kind == hnText) {
        if (AOffset > TextLength(node))
            return false;
        ANode = node;
        AOffsetOut = AOffset;
        return true;
    }
    // 3.
    if (IsAtomicElementNode(node)) {
        if (AOffset > 1)
            return false;
        ANode = node;
        AOffsetOut = AOffset;
        return true;
    }
    // 4.
    if ((node->Kind != hnDocument && node->Kind != hnElement) || AOffset > node->Children.Count())
        return false;
    THtmlNode* container = node;
    int index = AOffset;
    // The child of the container that the levels below searched whole (-1 at the first
    // level): it holds no editable leaf, and searching it again at every level up a deep
    // chain would make the walk quadratic in its depth.
    int searched = -1;
    // What follows comes before what precedes: with the children "ab" and br, offset 1 gives the
    // br at 0. Offset 2 has nothing behind it and gives the br at 1.
    while (true) {
        // 5. forward
        for (int i = index; i < container->Children.Count(); ++i) {
            if (i == searched)
                continue;
            if (THtmlNode* leaf = FirstEditableLeaf(container->Children[i])) {
                ANode = leaf;
                AOffsetOut = 0;
                return true;
            }
        }
        // 6. backward
        for (int i = index - 1; i >= 0; --i) {
            if (i == searched)
                continue;
            if (THtmlNode* leaf = LastEditableLeaf(container->Children[i])) {
                ANode = leaf;
                // The leaf lies before the position, so the caret goes to its far side.
                AOffsetOut = leaf->Kind == hnText ? TextLength(leaf) : 1;
                return true;
            }
        }
        // 7. up
        THtmlNode* parent = container->Parent;
        if (parent == nullptr)
            return false;
        const int position = parent->Children.IndexOf(container);
        if (position < 0)
            return false;
        const int count = container->Children.Count();
        // The place is carried over into the parent: behind the container when it was at the end
        // of its children, otherwise before it. For a container at position 2 these are 3 and 2.
        // An empty container counts as before.
        index = (index == count && count > 0) ? position + 1 : position;
        // 8.
        if (IsAtomicElementNode(parent)) {
            // An img inside a picture ends here, as it is not atomic itself and has no leaf below
            // it. As the picture's first child it gives offset 0, and behind a source element
            // offset 1.
            ANode = parent;
            AOffsetOut = index > 0 ? 1 : 0;
            return true;
        }
        // 9.
        container = parent;
        searched = position;
    }
}

bool THtmlDomDocument::NormalizeEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, uint64_t& ANormalizedStartNodeId, int& ANormalizedStartOffset, uint64_t& ANormalizedEndNodeId,
    int& ANormalizedEndOffset)
{
    ANormalizedStartNodeId = 0;
    ANormalizedStartOffset = 0;
    ANormalizedEndNodeId = 0;
    ANormalizedEndOffset = 0;
    THtmlNode* startNode = nullptr;
    int startOffset = 0;
    if (!NormalizeEditorPosition(AStartNodeId, AStartOffset, startNode, startOffset))
        return false;
    // A collapsed range is normalised once and the result used for both ends, so it stays
    // collapsed. The ends are not put in order here.
    THtmlNode* endNode = startNode;
    int endOffset = startOffset;
    if ((AEndNodeId != AStartNodeId || AEndOffset != AStartOffset)
        && !NormalizeEditorPosition(AEndNodeId, AEndOffset, endNode, endOffset))
        return false;
    ANormalizedStartNodeId = startNode->NodeId;
    ANormalizedStartOffset = startOffset;
    ANormalizedEndNodeId = endNode->NodeId;
    ANormalizedEndOffset = endOffset;
    return true;
}

bool THtmlDomDocument::ResolveEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlNode*& AStartNode, int& AStartOffsetOut, THtmlNode*& AEndNode, int& AEndOffsetOut)
{
    uint64_t startId = 0;
    uint64_t endId = 0;
    AStartNode = nullptr;
    AEndNode = nullptr;
    // The offsets are written directly by this call, which sets them to 0 before anything can
    // fail.
    if (!NormalizeEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, startId, AStartOffsetOut, endId,
            AEndOffsetOut))
        return false;
    AStartNode = FindNodeById(startId);
    AEndNode = FindNodeById(endId);
    return AStartNode != nullptr && AEndNode != nullptr;
}

// Both ends must be texts of this document, so a range that ends at an image is refused. The
// arguments are exchanged in place, and after false they are unchanged.
bool THtmlDomDocument::OrderTextRange(THtmlNode*& AStartNode, int& AStartOffset, THtmlNode*& AEndNode,
    int& AEndOffset) const
{
    if (!ContainsNode(AStartNode) || !ContainsNode(AEndNode) || AStartNode->Kind != hnText
        || AEndNode->Kind != hnText)
        return false;
    if (AStartOffset < 0 || AStartOffset > TextLength(AStartNode) || AEndOffset < 0
        || AEndOffset > TextLength(AEndNode))
        return false;
    // Within one text the offsets alone decide, and no walk is needed.
    if (AStartNode == AEndNode) {
        if (AEndOffset < AStartOffset)
            std::swap(AStartOffset, AEndOffset);
        return true;
    }
    int startIndex = -1;
    int endIndex = -1;
    const auto nodes = CollectEditableTextNodes(FRoot.get());
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i] == AStartNode)
            startIndex = static_cast<int>(i);
        if (nodes[i] == AEndNode)
            endIndex = static_cast<int>(i);
    }
    if (startIndex < 0 || endIndex < 0)
        return false;
    // Each offset belongs to its node, so the two are exchanged together.
    if (endIndex < startIndex) {
        std::swap(AStartNode, AEndNode);
        std::swap(AStartOffset, AEndOffset);
    }
    return true;
}

}
