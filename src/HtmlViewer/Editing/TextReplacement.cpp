// Text-level editing commands of THtmlDomDocument: replacing the text between two
// text positions, and finding (or making) a text node where typing can start.

#include <algorithm>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// Offsets count UTF-16 units and may equal the text's length, so the place after the last
// character is valid. The null test comes first because the later ones read the node.
bool IsTextPosition(const THtmlDomDocument& document, const THtmlNode* node, int offset)
{
    return node != nullptr && node->Kind == hnText && document.ContainsNode(node) && offset >= 0
        && static_cast<size_t>(offset) <= Utf16Length(node->Text);
}

// Turns a UTF-16 offset into a byte index for substr: in "éa" offset 1 is byte 2. The offset must
// have passed IsTextPosition, since a negative one would become a huge size_t.
size_t ByteOffset(const THtmlNode* node, int offset)
{
    return Utf16UnitsToBytes(node->Text, static_cast<size_t>(offset));
}

// Strict test: the walk starts at the parent, so a node is not its own ancestor.
bool IsAncestorOf(const THtmlNode* ancestor, const THtmlNode* node)
{
    for (const THtmlNode* n = node->Parent; n != nullptr; n = n->Parent) {
        if (n == ancestor)
            return true;
    }
    return false;
}

}

// Returns true only when something changed. With "Hello" from 2, "mid", and "world" up to 3,
// replacing by "X" leaves "HeX", "" and "ld": the outer nodes keep their kept parts and are not
// merged.
bool THtmlDomDocument::ReplaceTextRange(THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode, int AEndOffset,
    std::string_view AReplacement)
{
    // 1.
    if (!IsTextPosition(*this, AStartNode, AStartOffset) || !IsTextPosition(*this, AEndNode, AEndOffset))
        return false;

    // 2. one node
    if (AStartNode == AEndNode) {
        if (AEndOffset < AStartOffset)
            std::swap(AStartOffset, AEndOffset);
        const std::string& text = AStartNode->Text;
        std::string replaced = text.substr(0, ByteOffset(AStartNode, AStartOffset));
        replaced.append(AReplacement);
        replaced.append(text.substr(ByteOffset(AStartNode, AEndOffset)));
        // Replacing text by itself stops here, before SetNodeText is reached.
        if (replaced == text)
            return false;
        SetNodeText(AStartNode, replaced);
        return true;
    }

    // 3. document order
    {
        // Both ends must be among the editable text nodes; otherwise the call fails before
        // anything is changed.
        const auto textNodes = CollectEditableTextNodes(FRoot.get());
        const auto startAt = std::find(textNodes.begin(), textNodes.end(), AStartNode);
        const auto endAt = std::find(textNodes.begin(), textNodes.end(), AEndNode);
        if (startAt == textNodes.end() || endAt == textNodes.end())
            return false;
        // The list positions give the order, so a range passed backwards is turned round; each
        // offset has to move with its node.
        if (endAt < startAt) {
            std::swap(AStartNode, AEndNode);
            std::swap(AStartOffset, AEndOffset);
        }
    }

    // 4. atomic elements strictly between the two positions go. An atomic element
    // that holds the end node (text inside a picture) stays: freeing it would free the
    // end position with it.
    bool changed = false;
    {
        std::vector<THtmlNode*> atomics;
        // An atomic element holding the start node is visited while the phase is still 0, so it is
        // not collected either.
        int phase = 0; // 0 before the start node, 1 between, 2 after the end node
        WalkPreOrder(FRoot.get(), [&](THtmlNode* node) {
            if (phase == 2)
                return false;
            if (node == AStartNode) {
                phase = 1;
            } else if (node == AEndNode) {
                phase = 2;
            } else if (phase == 1 && IsAtomicElementNode(node) && !IsAncestorOf(node, AEndNode)) {
                atomics.push_back(node);
            }
            return true;
        });
        // Pre-order puts an outer element before those nested in it. Going backwards deletes the
        // inner one first; forwards, its pointer would dangle once the outer one was freed.
        for (auto it = atomics.rbegin(); it != atomics.rend(); ++it) {
            THtmlNode* atomic = *it;
            const int index = atomic->Parent->Children.IndexOf(atomic);
            atomic->Parent->Children.Delete(index);
        }
        // The revision is sampled only after this step, so a removal has to be remembered
        // separately for the result.
        if (!atomics.empty()) {
            MarkModified();
            changed = true;
        }
    }

    // 5. the start keeps its head and gets the replacement
    const uint64_t before = FRevision;
    {
        std::string text = AStartNode->Text.substr(0, ByteOffset(AStartNode, AStartOffset));
        text.append(AReplacement);
        SetNodeText(AStartNode, text);
    }
    // 6. text nodes between are emptied (those inside removed elements went with them)
    {
        // Collected afresh because the deletions above may have freed nodes that the earlier list
        // pointed to.
        const auto textNodes = CollectEditableTextNodes(FRoot.get());
        const auto startAt = std::find(textNodes.begin(), textNodes.end(), AStartNode);
        const auto endAt = std::find(textNodes.begin(), textNodes.end(), AEndNode);
        for (auto it = startAt + 1; it < endAt; ++it) {
            if (!(*it)->Text.empty())
                SetNodeText(*it, "");
        }
    }
    // 7. the end keeps its tail
    SetNodeText(AEndNode, AEndNode->Text.substr(ByteOffset(AEndNode, AEndOffset)));

    // 8.
    return changed || FRevision != before;
}

// An id that yields no node gives null, which ReplaceTextRange rejects with false.
bool THtmlDomDocument::ReplaceTextRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, std::string_view AReplacement)
{
    THtmlNode* startNode = FindNodeById(AStartNodeId);
    THtmlNode* endNode = FindNodeById(AEndNodeId);
    return ReplaceTextRange(startNode, AStartOffset, endNode, AEndOffset, AReplacement);
}

THtmlNode* THtmlDomDocument::EnsureEditableTextNode(THtmlNode* AReferenceNode)
{
    // 1.
    if (!ContainsNode(AReferenceNode))
        return nullptr;
    // 2.
    if (AReferenceNode->Kind == hnText && !AReferenceNode->Text.empty())
        return AReferenceNode;
    // 3.
    THtmlNode* block = FindEditorParagraphBlock(AReferenceNode);
    // Without an enclosing paragraph block there is nowhere to put a placeholder, and the document
    // stays as it was.
    if (block == nullptr)
        return nullptr;
    // 4.
    for (THtmlNode* text : CollectEditableTextNodes(block)) {
        // Blank text counts only inside a caret placeholder, so an existing placeholder is reused
        // and repeated calls don't pile up new ones.
        if (!IsBlankText(text->Text) || FindCaretPlaceholder(text) != nullptr)
            return text;
    }
    // 5.
    THtmlNode* placeholder = AppendCaretPlaceholder(block);
    // The new nodes need ids before the caller can address them through the by-id commands.
    AssignNodeIds(block);
    MarkModified();
    return placeholder;
}

}
