// Range replacement commands of THtmlDomDocument: replacing an atomic element (or
// typing next to one), and replacing any editor range by plain text, which is the one
// command that joins paragraphs and removes a table whose whole content is deleted.

#include <algorithm>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// Edits a range given by node ids and offsets, and hands back the caret position that results.
// ReplaceEditorRangeById resolves both ends to leaves. A range within one atomic element goes to
// ReplaceObjectRangeById, and a range within one text is edited in place. For two leaves it puts
// them in document order and decides how their blocks and cells relate. It then turns both ends
// into text positions, lets ReplaceTextRange edit the text, and joins the blocks afterwards.
// RepairCaretTextNode runs last on text edits, so the caret is not left in an empty text node.
bool IsNonEmptyText(const THtmlNode* node)
{
    return node != nullptr && node->Kind == hnText && !node->Text.empty();
}

// An index outside the list gives null, so callers can ask for index - 1 or index + 1 at either
// edge without a check of their own.
THtmlNode* ChildAt(const THtmlNode* parent, int index)
{
    return index >= 0 && index < parent->Children.Count() ? parent->Children[index] : nullptr;
}

// Elements across which two paragraphs may be joined.
bool IsJoinContainer(const THtmlNode* node)
{
    if (node->Kind == hnDocument)
        return true;
    if (node->Kind != hnElement)
        return false;
    // Tables, rows and row groups are absent from this list, so a path that climbs through one of
    // them fails the test. That keeps a paragraph in a cell from being joined with one outside its
    // table.
    static constexpr std::string_view tags[] = { "html", "body", "address", "article", "aside", "blockquote",
        "center", "details", "div", "fieldset", "figcaption", "figure", "footer", "form", "header", "main", "nav",
        "section", "summary", "ul", "ol", "li", "dl", "dt", "dd", "td", "th" };
    return std::any_of(std::begin(tags), std::end(tags), [&](std::string_view tag) { return node->IsTag(tag); });
}

// Text nodes and atomic elements in document order, not entering atomic elements.
std::vector<THtmlNode*> CollectLeaves(THtmlNode* root)
{
    std::vector<THtmlNode*> leaves;
    WalkPreOrder(root, [&](THtmlNode* node) {
        if (node->Kind == hnText) {
            leaves.push_back(node);
        } else if (IsAtomicElementNode(node)) {
            leaves.push_back(node);
            return false;
        }
        return true;
    });
    return leaves;
}

// A negative LeafLength is refused whatever the offset. Both ends of the leaf are valid: a text of
// 3 units accepts 0 to 3.
bool IsLeafPosition(const THtmlNode* node, int offset)
{
    const int length = LeafLength(node);
    return length >= 0 && offset >= 0 && offset <= length;
}

// A node counts as inside itself. A null node gives false.
bool IsInside(const THtmlNode* node, const THtmlNode* ancestor)
{
    for (; node != nullptr; node = node->Parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// The node must have a parent. It is gone after the call, so read its Parent beforehand if the
// climb has to go on.
void RemoveChild(THtmlNode* node)
{
    THtmlNode* parent = node->Parent;
    parent->Children.Delete(parent->Children.IndexOf(node));
}

// From ANode up to ALimit (excluded), frees every sibling after (ABefore: before) the
// current node, so ALimit keeps only what lies before (after) the position.
void CutAroundPosition(THtmlNode* ALimit, THtmlNode* ANode, bool ABefore)
{
    for (THtmlNode* node = ANode; node != ALimit && node->Parent != nullptr; node = node->Parent) {
        THtmlNode* parent = node->Parent;
        const int index = parent->Children.IndexOf(node);
        bool removed = false;
        if (ABefore) {
            // Counting down keeps the remaining indices valid: with the node at 3, the children 2,
            // 1 and 0 go in that order.
            for (int i = index - 1; i >= 0; --i) {
                parent->Children.Delete(i);
                removed = true;
            }
        } else {
            while (parent->Children.Count() > index + 1) {
                parent->Children.Delete(parent->Children.Count() - 1);
                removed = true;
            }
        }
        if (removed)
            parent->SyntaxModified = true;
    }
}

// The limit is marked too. If it is not an ancestor of the node, the marking runs on to the root.
void TouchUpTo(THtmlNode* node, const THtmlNode* limit)
{
    for (; node != nullptr; node = node->Parent) {
        node->SyntaxModified = true;
        if (node == limit)
            break;
    }
}

}

// An empty caret text node goes: the caret moves into a neighbouring text, or into a
// new caret placeholder in its place.
static void RepairCaretTextNode(THtmlDomDocument& document, THtmlNode*& caret, int& offset)
{
    // The repair applies to an empty text node that still has a parent; anything else keeps its
    // caret and offset unchanged.
    if (caret == nullptr || caret->Kind != hnText || !caret->Text.empty() || caret->Parent == nullptr)
        return;
    THtmlNode* parent = caret->Parent;
    const int index = parent->Children.IndexOf(caret);
    THtmlNode* previous = ChildAt(parent, index - 1);
    THtmlNode* next = ChildAt(parent, index + 1);
    if (IsNonEmptyText(previous)) {
        parent->Children.Delete(index);
        caret = previous;
        // The caret keeps its visual place: behind the last unit of the text before it or, in the
        // next branch, in front of the first unit of the text after it. The text before is
        // preferred when both exist.
        offset = Utf16Size(previous->Text);
    } else if (IsNonEmptyText(next)) {
        parent->Children.Delete(index);
        caret = next;
        offset = 0;
    } else {
        // The placeholder takes the caret node's index and pushes that node to index + 1, which is
        // why the deletion below uses the higher index.
        THtmlNode* placeholder = InsertCaretPlaceholder(parent, index);
        parent->Children.Delete(index + 1);
        caret = placeholder;
        offset = 0;
    }
    parent->SyntaxModified = true;
    document.AssignNodeIds(parent);
}

// Offset 0 stands before the element and 1 behind it. The range 0 to 1 replaces the element, or
// removes it when AReplacement is empty. The ranges 0 to 0 and 1 to 1 keep the element and put the
// text next to it, so they need a replacement that is not empty. On refusal the caret outputs are
// null and 0.
bool THtmlDomDocument::ReplaceObjectRangeById(uint64_t ANodeId, int AStartOffset, int AEndOffset,
    std::string_view AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    THtmlNode* node = FindNodeById(ANodeId);
    if (!ContainsNode(node) || !IsAtomicElementNode(node))
        return false;
    // 2.
    if (AEndOffset < AStartOffset)
        std::swap(AStartOffset, AEndOffset);
    if (AStartOffset < 0 || AEndOffset > 1)
        return false;
    const bool whole = AStartOffset == 0 && AEndOffset == 1;
    if (!whole && (AStartOffset != AEndOffset || AReplacement.empty()))
        return false;
    // 3.
    THtmlNode* parent = node->Parent;
    if (parent == nullptr)
        return false;
    const int index = parent->Children.IndexOf(node);
    if (index < 0)
        return false;
    THtmlNode* block = FindEditorParagraphBlock(node);
    // Removing the element without a place for the caret is refused before anything
    // changes, so a removed element always leaves a caret and a new revision.
    if (whole && AReplacement.empty() && !IsNonEmptyText(ChildAt(parent, index - 1))
        && !IsNonEmptyText(ChildAt(parent, index + 1)) && block == nullptr)
        return false;
    // 4.
    if (whole)
        parent->Children.Delete(index);
    if (!AReplacement.empty()) {
        // 5.
        const bool after = !whole && AStartOffset == 1;
        // Typing joins a neighbouring text instead of adding another text node beside it. When the
        // element was removed, index - 1 is still the node that stood before it.
        THtmlNode* neighbour = ChildAt(parent, after ? index + 1 : index - 1);
        if (IsNonEmptyText(neighbour)) {
            if (after) {
                neighbour->Text.insert(0, AReplacement);
                ACaretOffset = Utf16Size(AReplacement);
            } else {
                // The old length has to be read before the append. With "xyz" before the element
                // and "ab" typed, the text becomes "xyzab" and the caret 5; typed behind the
                // element into a following "xyz", the result is "abxyz" and the caret 2.
                ACaretOffset = Utf16Size(neighbour->Text) + Utf16Size(AReplacement);
                neighbour->Text.append(AReplacement);
            }
            neighbour->SyntaxModified = true;
            ACaretNode = neighbour;
        } else {
            auto text = THtmlNode::Create(hnText);
            text->Text.assign(AReplacement);
            text->SyntaxModified = true;
            ACaretNode = parent->InsertChild(after ? index + 1 : index, std::move(text));
            ACaretOffset = Utf16Size(AReplacement);
        }
    } else {
        // 6.
        THtmlNode* previous = ChildAt(parent, index - 1);
        // Only a removal gets here, so the sibling that followed the element has moved up to its
        // index.
        THtmlNode* next = ChildAt(parent, index);
        if (IsNonEmptyText(previous)) {
            ACaretNode = previous;
            ACaretOffset = Utf16Size(previous->Text);
        } else if (IsNonEmptyText(next)) {
            ACaretNode = next;
        } else {
            // The block cannot be null here: the check before the removal refused the case of no
            // block and no text on either side.
            ACaretNode = AppendCaretPlaceholder(block);
        }
    }
    // 7.
    AssignNodeIds(parent);
    // The caret placeholder goes into the block, which may lie above the parent, so numbering the
    // parent alone could miss it.
    if (block != nullptr && block != parent)
        AssignNodeIds(block);
    MarkModified();
    return true;
}

// The ends may come in either order. Blocks and cells are checked before the tree is touched, so a
// refusal there leaves it as it was. A later failure takes out the helper text nodes again.
bool THtmlDomDocument::ReplaceEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, std::string_view AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    THtmlNode* startLeaf = nullptr;
    THtmlNode* endLeaf = nullptr;
    int s = 0;
    int e = 0;
    if (!ResolveEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, startLeaf, s, endLeaf, e)
        || !ContainsNode(startLeaf) || !ContainsNode(endLeaf) || !IsLeafPosition(startLeaf, s)
        || !IsLeafPosition(endLeaf, e))
        return false;
    const int replacementLength = Utf16Size(AReplacement);

    // 2. one leaf
    if (startLeaf == endLeaf) {
        if (startLeaf->Kind != hnText)
            return ReplaceObjectRangeById(startLeaf->NodeId, s, e, AReplacement, ACaretNode, ACaretOffset);
        if (e < s)
            std::swap(s, e);
        // Typed over a selection of the same text, nothing changes but the caret, which goes
        // behind it as it does behind any replacement (the selection stood, and the next key
        // replaced what had been typed).
        const size_t from = Utf16UnitsToBytes(startLeaf->Text, static_cast<size_t>(s));
        const size_t to = Utf16UnitsToBytes(startLeaf->Text, static_cast<size_t>(e));
        const bool same = !AReplacement.empty() && std::string_view(startLeaf->Text).substr(from, to - from) == AReplacement;
        if (!same && !ReplaceTextRange(startLeaf, s, startLeaf, e, AReplacement))
            return false;
        ACaretNode = startLeaf;
        // Replacing units 2 to 5 by "ab" puts the caret at 2 + 2 = 4. Deleting the whole text
        // leaves the node empty, and the repair below then moves the caret out of it.
        ACaretOffset = s + replacementLength;
        RepairCaretTextNode(*this, ACaretNode, ACaretOffset);
        return ACaretNode != nullptr;
    }

    // 3. leaf order
    const std::vector<THtmlNode*> leaves = CollectLeaves(FRoot.get());
    auto startAt = std::find(leaves.begin(), leaves.end(), startLeaf);
    auto endAt = std::find(leaves.begin(), leaves.end(), endLeaf);
    if (startAt == leaves.end() || endAt == leaves.end())
        return false;
    // The offsets travel with their leaves. From here on the start lies before the end, which the
    // table test and the block joins depend on.
    if (endAt < startAt) {
        std::swap(startLeaf, endLeaf);
        std::swap(s, e);
        std::swap(startAt, endAt);
    }

    // 4. a deletion over exactly the whole content of a table removes the table
    if (AReplacement.empty()) {
        THtmlNode* table = FindAncestorElement(startLeaf, { "table" });
        if (table != nullptr && table->Parent != nullptr && table == FindAncestorElement(endLeaf, { "table" })) {
            // Both searches succeed, since the start leaf itself lies in the table. The range must
            // match the table's first and last leaf and their outer offsets; one unit less and the
            // table stays.
            auto first = std::find_if(leaves.begin(), leaves.end(), [&](THtmlNode* n) { return IsInside(n, table); });
            auto last = std::find_if(leaves.rbegin(), leaves.rend(), [&](THtmlNode* n) { return IsInside(n, table); });
            if (*first == startLeaf && s == 0 && *last == endLeaf && e == LeafLength(endLeaf)) {
                THtmlNode* target = nullptr;
                bool before = false;
                if (first != leaves.begin()) {
                    // The caret target is picked while the table still exists, and from outside
                    // it, so the pointer survives the deletion. The leaf before the table is
                    // preferred, with the caret at its end.
                    target = *(first - 1);
                    before = true;
                } else if (last != leaves.rbegin()) {
                    // On a reverse iterator, one step back is one leaf forward in the document:
                    // the first leaf after the table.
                    target = *(last - 1);
                }
                THtmlNode* parent = table->Parent;
                const int index = parent->Children.IndexOf(table);
                parent->Children.Delete(index);
                parent->SyntaxModified = true;
                if (target != nullptr) {
                    ACaretNode = target;
                    ACaretOffset = before ? LeafLength(target) : 0;
                } else {
                    ACaretNode = InsertCaretPlaceholder(parent, index);
                }
                AssignNodeIds(FRoot.get());
                MarkModified();
                return true;
            }
        }
    }

    // 5. classify
    THtmlNode* startBlock = FindEditorParagraphBlock(startLeaf);
    THtmlNode* endBlock = FindEditorParagraphBlock(endLeaf);
    bool siblingBlocks = false;
    bool nestedBlocks = false;
    THtmlNode* common = nullptr;
    THtmlNode* startChild = nullptr;
    THtmlNode* endChild = nullptr;
    if (startBlock != nullptr && endBlock != nullptr && startBlock != endBlock) {
        if (startBlock->Parent != nullptr && startBlock->Parent == endBlock->Parent) {
            siblingBlocks = startBlock->Parent->Children.IndexOf(startBlock)
                < startBlock->Parent->Children.IndexOf(endBlock);
        } else if (startBlock->Parent != nullptr && endBlock->Parent != nullptr) {
            // Finds the nearest ancestor shared by both blocks' parents. The blocks may sit at
            // different depths below it.
            for (THtmlNode* a = startBlock->Parent; a != nullptr && common == nullptr; a = a->Parent) {
                if (IsInside(endBlock->Parent, a))
                    common = a;
            }
            // Every element from the block's parent up to and including the common ancestor must
            // be a join container. For a p in a div and a p in an li of a ul, both under body, the
            // paths are div, body and li, ul, body, so they can be joined.
            auto joinable = [&](THtmlNode* from) {
                for (THtmlNode* n = from; n != nullptr; n = n->Parent) {
                    if (!IsJoinContainer(n))
                        return false;
                    if (n == common)
                        return true;
                }
                return false;
            };
            if (common != nullptr && joinable(startBlock->Parent) && joinable(endBlock->Parent)) {
                startChild = FindChildContaining(common, startBlock);
                endChild = FindChildContaining(common, endBlock);
                // The two children are the same when one block contains the other. Such a pair is
                // not joined, because the end block could not be moved into itself.
                nestedBlocks = startChild != nullptr && endChild != nullptr && startChild != endChild
                    && common->Children.IndexOf(startChild) < common->Children.IndexOf(endChild);
            }
        }
    }
    THtmlNode* startCell = FindAncestorElement(startLeaf, { "td", "th" });
    THtmlNode* endCell = FindAncestorElement(endLeaf, { "td", "th" });
    THtmlNode* cellTable = nullptr;
    bool cellRange = false;
    if (startCell != nullptr && endCell != nullptr && startCell != endCell) {
        // The search starts above the cell to find the table it belongs to. Two cells of different
        // tables, such as an outer and a nested one, do not form a cell range.
        cellTable = FindAncestorElement(startCell->Parent, { "table" });
        cellRange = cellTable != nullptr && cellTable == FindAncestorElement(endCell->Parent, { "table" });
    }

    // 6. refusal
    const bool cellsAgree = startCell == endCell || cellRange;
    const bool blocksAgree = startBlock == nullptr || endBlock == nullptr || startBlock == endBlock
        || siblingBlocks || nestedBlocks || cellRange;
    if (!cellsAgree || !blocksAgree)
        return false;

    // 7. text ends
    std::vector<THtmlNode*> created;
    // Turns a leaf position into a text position, because ReplaceTextRange is given text nodes.
    // Beside an atomic element it uses the adjoining text: offset 1 becomes the start of the text
    // behind, offset 0 the end of the text before. Without such a text it inserts an empty one and
    // records it in created.
    auto textEnd = [&](THtmlNode* leaf, int offset, int& textOffset) -> THtmlNode* {
        textOffset = 0;
        if (leaf->Kind == hnText) {
            textOffset = offset;
            return leaf;
        }
        THtmlNode* parent = leaf->Parent;
        if (parent == nullptr)
            return nullptr;
        const int index = parent->Children.IndexOf(leaf);
        THtmlNode* neighbour = ChildAt(parent, offset == 1 ? index + 1 : index - 1);
        if (neighbour != nullptr && neighbour->Kind == hnText) {
            textOffset = offset == 1 ? 0 : Utf16Size(neighbour->Text);
            return neighbour;
        }
        auto text = THtmlNode::Create(hnText);
        text->SyntaxModified = true;
        THtmlNode* made = parent->InsertChild(offset == 1 ? index + 1 : index, std::move(text));
        parent->SyntaxModified = true;
        created.push_back(made);
        return made;
    };
    // ContainsNode is asked before the text is read, since a recorded node may have left the tree.
    // Nodes that have received text stay.
    auto removeCreated = [&]() {
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            if (ContainsNode(*it) && (*it)->Text.empty())
                RemoveChild(*it);
        }
    };
    int ts = 0;
    int te = 0;
    THtmlNode* startText = textEnd(startLeaf, s, ts);
    THtmlNode* endText = textEnd(endLeaf, e, te);
    if (startText == nullptr || endText == nullptr) {
        removeCreated();
        return false;
    }

    // 8.
    const bool changed = ReplaceTextRange(startText, ts, endText, te, AReplacement);
    // 9.
    if (!changed && !siblingBlocks && !nestedBlocks) {
        removeCreated();
        return false;
    }

    // 10. structure
    if (siblingBlocks) {
        THtmlNode* parent = startBlock->Parent;
        // The cuts clear what lies between the two positions inside each block: everything after
        // the start text and everything before the end text. The children left in the end block
        // can then be appended as they are.
        CutAroundPosition(startBlock, startText, false);
        CutAroundPosition(endBlock, endText, true);
        for (auto& child : endBlock->Children.TakeAll())
            startBlock->AppendChild(std::move(child));
        const int from = parent->Children.IndexOf(startBlock);
        // The end block goes too, now that its children have moved. With the start block at 2 and
        // the end block at 5, the children 5, 4 and 3 are deleted, the highest first so the
        // indices hold.
        for (int i = parent->Children.IndexOf(endBlock); i > from; --i)
            parent->Children.Delete(i);
        startBlock->SyntaxModified = true;
        parent->SyntaxModified = true;
        AssignNodeIds(startBlock);
        MarkModified();
    } else if (nestedBlocks) {
        // The cuts reach up to the children of the common ancestor, so they also free whole blocks
        // that follow the start block or precede the end block within those branches.
        CutAroundPosition(startChild, startText, false);
        CutAroundPosition(endChild, endText, true);
        for (auto& child : endBlock->Children.TakeAll())
            startBlock->AppendChild(std::move(child));
        TouchUpTo(startBlock, common);
        // This climb needs the end block's parent chain, so it runs before that block is removed.
        TouchUpTo(endBlock, common);
        const int from = common->Children.IndexOf(startChild);
        // The end branch is kept here, unlike in the sibling case, since it can hold content
        // behind the end block.
        for (int i = common->Children.IndexOf(endChild) - 1; i > from; --i)
            common->Children.Delete(i);
        THtmlNode* emptied = endBlock->Parent;
        RemoveChild(endBlock);
        // Containers that lost their last child with the end block go as well, such as an li and
        // then its ul. The climb stops at the common ancestor or at the first container that still
        // has children.
        while (emptied != common && emptied->Children.Empty()) {
            THtmlNode* up = emptied->Parent;
            RemoveChild(emptied);
            emptied = up;
        }
        common->SyntaxModified = true;
        AssignNodeIds(FRoot.get());
        MarkModified();
    } else if (cellRange) {
        TouchUpTo(startCell, cellTable);
        TouchUpTo(endCell, cellTable);
        AssignNodeIds(cellTable);
        MarkModified();
    }

    // 11.
    ACaretNode = startText;
    // The start text ends with the replacement, so the caret goes behind it: ts 3 and a
    // replacement of 2 units give 5.
    ACaretOffset = ts + replacementLength;
    RepairCaretTextNode(*this, ACaretNode, ACaretOffset);
    if (ACaretNode != nullptr && ACaretNode->Parent != nullptr)
        AssignNodeIds(ACaretNode->Parent);
    return ACaretNode != nullptr;
}

}
