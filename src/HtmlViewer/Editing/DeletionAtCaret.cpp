// Backspace and Delete at a collapsed text caret: one grapheme cluster, a line break,
// an atomic element, a tab span, an empty paragraph, or the boundary between two
// sibling paragraphs.

#include <algorithm>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// Blank when only characters up to U+0020 and no-break spaces remain.
bool IsBlankTextOrNoBreakSpaces(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20)
            continue;
        // U+00A0 is the byte pair C2 A0 in UTF-8, and the extra step passes its second byte, which
        // on its own would count as text. A C2 at the very end of the text has no partner, so that
        // text is not blank.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// No atomic element and no text other than spaces and no-break spaces below ANode.
bool IsBlankSubtree(THtmlNode* node)
{
    bool blank = true;
    WalkPreOrder(node, [&](THtmlNode* n) {
        if (!blank)
            return false;
        // A br is an atomic element, so a paragraph that holds just a br is not blank and is left
        // to the later cases of a deletion.
        if (IsAtomicElementNode(n) || (n->Kind == hnText && !IsBlankTextOrNoBreakSpaces(n->Text)))
            blank = false;
        return blank && n->Kind != hnComment && n->Kind != hnDoctype && n->Kind != hnRawText;
    });
    return blank;
}

// The nearest paragraph beside the block under the same parent. Siblings that are no paragraphs
// are passed over, so the result need not stand directly next to the block.
THtmlNode* FindSiblingParagraphBlock(THtmlNode* block, bool backwards)
{
    THtmlNode* parent = block->Parent;
    if (parent == nullptr)
        return nullptr;
    const int step = backwards ? -1 : 1;
    for (int i = parent->Children.IndexOf(block) + step; i >= 0 && i < parent->Children.Count(); i += step) {
        if (IsEditorParagraphBlock(parent->Children[i]))
            return parent->Children[i];
    }
    return nullptr;
}

// The grapheme cluster [AStart, AEnd) (UTF-16 units) that a deletion from AOffset in
// the given direction takes.
bool FindGraphemeAt(std::string_view text, int offset, bool backwards, int& start, int& end)
{
    start = 0;
    end = 0;
    if ((backwards && offset <= 0) || (!backwards && offset >= Utf16Size(text)))
        return false;
    // Two counters run side by side: index is the reader's own position in the UTF-8 text, units
    // the same place in UTF-16 units, the measure of offset.
    size_t index = 0;
    int units = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(text, index);
        if (cluster.empty())
            return false;
        const int a = units;
        const int b = units + Utf16Size(cluster);
        // Backwards takes the cluster that ends at the offset, forwards the one that starts there:
        // in "ab" at 1 these are [0, 1) and [1, 2). An offset inside a cluster takes it whole in
        // both directions: after a one-unit letter, a surrogate pair covers [1, 3), and offset 2
        // gives 1 and 3 either way.
        if ((backwards && a < offset && offset <= b) || (!backwards && a <= offset && offset < b)) {
            start = a;
            end = b;
            return true;
        }
        units = b;
    }
}

// Frees the tab span and joins the text nodes on both sides; false when neither side
// is a text node (the caller then supplies the caret).
bool RemoveTabSpanAndJoin(THtmlNode* tab, THtmlNode*& caret, int& offset)
{
    THtmlNode* parent = tab->Parent;
    const int index = parent->Children.IndexOf(tab);
    auto textAt = [&](int i) -> THtmlNode* {
        THtmlNode* node = i >= 0 && i < parent->Children.Count() ? parent->Children[i] : nullptr;
        return node != nullptr && node->Kind == hnText ? node : nullptr;
    };
    // Both neighbours are fetched before the tab goes, since the deletion shifts the indices
    // behind it.
    THtmlNode* previous = textAt(index - 1);
    THtmlNode* next = textAt(index + 1);
    parent->Children.Delete(index);
    parent->SyntaxModified = true;
    if (previous != nullptr) {
        caret = previous;
        // The length is read before the append, so the caret stands at the joint: "ab", tab, "cd"
        // becomes "abcd" with the caret at 2. The second text is freed afterwards, and a caller
        // must not use a pointer to it any more.
        offset = Utf16Size(previous->Text);
        if (next != nullptr) {
            previous->Text.append(next->Text);
            previous->SyntaxModified = true;
            parent->Children.Delete(parent->Children.IndexOf(next));
        }
        return true;
    }
    if (next != nullptr) {
        caret = next;
        offset = 0;
        return true;
    }
    return false;
}

// Climbs from the caret's node to just below the block and looks at the one sibling in the
// direction on each level. In <b>one</b><br> the text has no next sibling, but the b around it has
// the br. The parent comes back too, so that the caller can delete the break from it.
std::pair<THtmlNode*, THtmlNode*> FindAdjacentLineBreak(THtmlNode* node, THtmlNode* block, bool backwards)
{
    for (THtmlNode* x = node; x != block && x->Parent != nullptr; x = x->Parent) {
        THtmlNode* parent = x->Parent;
        const int i = parent->Children.IndexOf(x) + (backwards ? -1 : 1);
        if (i >= 0 && i < parent->Children.Count() && parent->Children[i]->IsTag("br"))
            return { parent, parent->Children[i] };
    }
    return { nullptr, nullptr };
}

// Lists the block in document order and steps away from the caret's node until an atomic element
// or a text turns up. A text in between, even an empty one, ends the search, because it is then
// nearer to the caret. Going backwards over a picture meets its img first, which is not atomic
// there, and then the picture itself.
THtmlNode* FindAdjacentAtomicElement(THtmlNode* block, THtmlNode* node, bool backwards)
{
    std::vector<THtmlNode*> nodes;
    WalkPreOrder(block, [&](THtmlNode* n) {
        nodes.push_back(n);
        return true;
    });
    const auto at = std::find(nodes.begin(), nodes.end(), node);
    if (at == nodes.end())
        return nullptr;
    const std::ptrdiff_t step = backwards ? -1 : 1;
    for (std::ptrdiff_t i = (at - nodes.begin()) + step; i >= 0 && i < static_cast<std::ptrdiff_t>(nodes.size());
         i += step) {
        THtmlNode* n = nodes[static_cast<size_t>(i)];
        if (n->Kind == hnText)
            return nullptr;
        if (IsAtomicElementNode(n))
            return n;
    }
    return nullptr;
}

THtmlNode* FindAdjacentCaretTextNode(THtmlNode* root, THtmlNode* node, bool backwards)
{
    const std::vector<THtmlNode*> texts = CollectEditableTextNodes(root);
    const auto at = std::find(texts.begin(), texts.end(), node);
    if (at == texts.end())
        return nullptr;
    const std::ptrdiff_t step = backwards ? -1 : 1;
    for (std::ptrdiff_t i = (at - texts.begin()) + step; i >= 0 && i < static_cast<std::ptrdiff_t>(texts.size());
         i += step) {
        THtmlNode* m = texts[static_cast<size_t>(i)];
        // A blank text is passed over unless it belongs to a caret placeholder or a tab span,
        // where a caret can stand although there is nothing to read.
        if (!IsBlankText(m->Text) || FindCaretPlaceholder(m) != nullptr || FindEditorTab(m) != nullptr)
            return m;
    }
    return nullptr;
}

// The caret at the end of the last (backwards) or the start of the first caret text
// of ANode; nil when it has none.
THtmlNode* CaretTextAtEdge(THtmlNode* node, bool atEnd, int& offset)
{
    THtmlNode* text = atEnd ? LastCaretTextNode(node) : FirstCaretTextNode(node);
    offset = text != nullptr && atEnd ? Utf16Size(text->Text) : 0;
    return text;
}

// The node must have a parent and is freed here. A caller that still needs the parent has to read
// it first.
void RemoveFromParent(THtmlNode* node)
{
    THtmlNode* parent = node->Parent;
    parent->Children.Delete(parent->Children.IndexOf(node));
}

}

// The cases run in order and the first that applies does the edit. The order matters: an empty
// paragraph or a tab span must go whole before a single character is tried, and a line break or
// atomic element lies nearer than the neighbouring text. The caret comes back as a node, with null
// and 0 as the values until a case sets them.
bool THtmlDomDocument::DeleteAtById(uint64_t ANodeId, int ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
    int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    THtmlNode* node = FindNodeById(ANodeId);
    if (!ContainsNode(node) || node->Kind != hnText || ATextOffset < 0 || ATextOffset > Utf16Size(node->Text))
        return false;
    THtmlNode* block = FindEditorParagraphBlock(node);

    // 1. no block: only a blank text directly in a cell goes
    if (block == nullptr) {
        THtmlNode* cell = node->Parent;
        if (cell == nullptr || !(cell->IsTag("td") || cell->IsTag("th")) || !IsBlankSubtree(node))
            return false;
        RemoveFromParent(node);
        ACaretNode = CaretTextAtEdge(cell, ABackwards, ACaretOffset);
        if (ACaretNode == nullptr)
            ACaretNode = AppendCaretPlaceholder(cell);
        cell->SyntaxModified = true;
        AssignNodeIds(cell);
        MarkModified();
        return true;
    }

    // 2.
    const bool inPlaceholder = FindCaretPlaceholder(node) != nullptr;
    // Both answers are taken before any edit, because removing the placeholders further down can
    // free node.
    const bool nodeEmpty = node->Text.empty();

    // 3. an empty paragraph goes as a whole
    if (IsBlankSubtree(block)) {
        // Backspace leaves the caret at the end of the paragraph before, Delete at the start of
        // the one behind. With no sibling paragraph in that direction the block stays, and the
        // later cases are tried.
        if (THtmlNode* sibling = FindSiblingParagraphBlock(block, ABackwards)) {
            THtmlNode* parent = block->Parent;
            RemoveFromParent(block);
            ACaretNode = CaretTextAtEdge(sibling, ABackwards, ACaretOffset);
            if (ACaretNode == nullptr)
                ACaretNode = AppendCaretPlaceholder(sibling);
            parent->SyntaxModified = true;
            AssignNodeIds(parent);
            MarkModified();
            return true;
        }
    }

    // 4. inside a tab span
    THtmlNode* tab = FindEditorTab(node);
    // Only a caret with part of the tab's text on the side of the deletion removes the tab. At its
    // outer edge, such as Backspace at offset 0, the key acts on what lies outside the span.
    if (tab != nullptr && tab->Parent != nullptr
        && (ABackwards ? ATextOffset > 0 : ATextOffset < Utf16Size(node->Text))) {
        if (!RemoveTabSpanAndJoin(tab, ACaretNode, ACaretOffset)) {
            ACaretNode = AppendCaretPlaceholder(block);
            ACaretOffset = 0;
        }
        AssignNodeIds(block);
        MarkModified();
        return ACaretNode != nullptr;
    }

    // 5. one grapheme cluster of the caret's text
    int a = 0;
    int b = 0;
    if (!inPlaceholder && FindGraphemeAt(node->Text, ATextOffset, ABackwards, a, b)) {
        if (!ReplaceTextRange(node, a, node, b, ""))
            return false;
        ACaretNode = EnsureEditableTextNode(node);
        // The caret goes to the start of the removed cluster: Backspace at 2 in "ab" removes [1,
        // 2) and leaves the caret at 1. A different node from EnsureEditableTextNode is entered at
        // 0.
        ACaretOffset = ACaretNode == node ? a : 0;
        return ACaretNode != nullptr;
    }

    // 6. a line break next to the caret
    const auto [breakParent, lineBreak] = FindAdjacentLineBreak(node, block, ABackwards);
    if (lineBreak != nullptr) {
        if (inPlaceholder)
            RemoveCaretPlaceholders(block); // frees the caret's own node
        breakParent->Children.Delete(breakParent->Children.IndexOf(lineBreak));
        if (ABackwards) {
            if (inPlaceholder || nodeEmpty) {
                ACaretNode = CaretTextAtEdge(block, true, ACaretOffset);
            } else {
                // The offset stays 0, which is where the caret stood: with characters before it,
                // case 5 would have taken one of them.
                ACaretNode = node;
            }
        } else if (!inPlaceholder && !nodeEmpty) {
            ACaretNode = node;
            ACaretOffset = ATextOffset;
        } else {
            ACaretNode = FirstCaretTextNode(block);
        }
        if (ACaretNode == nullptr) {
            ACaretNode = AppendCaretPlaceholder(block);
            ACaretOffset = 0;
        }
        AssignNodeIds(block);
        MarkModified();
        return true;
    }

    // 7. an atomic element next to the caret
    if (THtmlNode* atomic = FindAdjacentAtomicElement(block, node, ABackwards))
        return ReplaceObjectRangeById(atomic->NodeId, 0, 1, "", ACaretNode, ACaretOffset);

    // 8. the neighbouring text
    THtmlNode* neighbour = FindAdjacentCaretTextNode(FRoot.get(), node, ABackwards);
    if (neighbour == nullptr)
        return false;
    THtmlNode* neighbourBlock = FindEditorParagraphBlock(neighbour);
    if (neighbourBlock == block) {
        THtmlNode* neighbourTab = FindEditorTab(neighbour);
        if (neighbourTab != nullptr && neighbourTab->Parent != nullptr) {
            // On true the caret is at the joint, and node itself may have been merged into the
            // other text and freed. On false no text was touched, so node is still there to hold
            // the caret.
            if (!RemoveTabSpanAndJoin(neighbourTab, ACaretNode, ACaretOffset)) {
                ACaretNode = node;
                ACaretOffset = inPlaceholder ? 0 : ATextOffset;
            }
            AssignNodeIds(block);
            MarkModified();
            return true;
        }
        const int length = Utf16Size(neighbour->Text);
        if (!FindGraphemeAt(neighbour->Text, ABackwards ? length : 0, ABackwards, a, b)
            || !ReplaceTextRange(neighbour, a, neighbour, b, ""))
            return false;
        // Backspace moves the caret into the neighbour, to where the cluster was cut; Delete
        // leaves it in its own text. With <b>ab</b><i>cd</i> and the caret before "c", Backspace
        // removes [1, 2) of "ab" and the caret stands at 1 behind "a".
        THtmlNode* keep = ABackwards ? neighbour : node;
        ACaretNode = EnsureEditableTextNode(keep);
        ACaretOffset = ACaretNode == keep ? (ABackwards ? a : ATextOffset) : 0;
        return ACaretNode != nullptr;
    }
    // Paragraphs under different parents, such as those of two table cells, are not joined.
    if (neighbourBlock == nullptr || neighbourBlock->Parent != block->Parent)
        return false;
    THtmlNode* parent = block->Parent;
    const bool neighbourFirst = parent->Children.IndexOf(neighbourBlock) < parent->Children.IndexOf(block);
    if (neighbourFirst != ABackwards)
        return false;
    // Sibling paragraphs: the later one's content moves to the end of the earlier one.
    THtmlNode* into = ABackwards ? neighbourBlock : block;
    THtmlNode* from = ABackwards ? block : neighbourBlock;
    RemoveCaretPlaceholders(into);
    RemoveCaretPlaceholders(from);
    // The caret is fixed before the content moves, because afterwards the end of the earlier
    // paragraph would be the end of the moved text. Node is read only when it was no placeholder,
    // as the two calls above may have freed it.
    if (ABackwards) {
        ACaretNode = CaretTextAtEdge(into, true, ACaretOffset);
    } else if (!inPlaceholder && !nodeEmpty) {
        ACaretNode = node;
        ACaretOffset = ATextOffset;
    }
    // The number of children before the move is the index of the first child moved in.
    const int joint = into->Children.Count();
    for (auto& child : from->Children.TakeAll())
        into->AppendChild(std::move(child));
    // The texts that meet at the joint become one text node, as a parse of the joined
    // paragraph gives.
    if (joint > 0 && joint < into->Children.Count() && into->Children[joint - 1]->Kind == hnText
        && into->Children[joint]->Kind == hnText) {
        THtmlNode* head = into->Children[joint - 1];
        THtmlNode* tail = into->Children[joint];
        if (ACaretNode == tail) {
            ACaretNode = head;
            ACaretOffset += Utf16Size(head->Text);
        }
        // The append goes behind the caret, so its offset still holds: "ab" and "cd" joined by
        // Backspace give "abcd" with the caret at 2.
        head->Text.append(tail->Text);
        head->SyntaxModified = true;
        into->Children.Delete(joint);
    }
    if (ACaretNode == nullptr)
        ACaretNode = CaretTextAtEdge(into, false, ACaretOffset);
    // The children have been taken out by now, so this frees just the empty paragraph.
    RemoveFromParent(from);
    if (ACaretNode == nullptr) {
        ACaretNode = AppendCaretPlaceholder(into);
        ACaretOffset = 0;
    }
    AssignNodeIds(into);
    MarkModified();
    return true;
}

}
