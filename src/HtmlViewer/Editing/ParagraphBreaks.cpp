// Enter and Shift+Enter: splitting the paragraph, list item or simple table cell at
// the caret, leaving a list from an empty item, and inserting a line break.

#include <algorithm>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// The nearest td or th above ANode, unless a paragraph block comes first.
THtmlNode* FindSimpleCell(THtmlNode* node)
{
    // A null node falls through to the null result, and a cell reached through inline elements
    // such as a span is still found.
    for (; node != nullptr; node = node->Parent) {
        if (IsEditorParagraphBlock(node))
            return nullptr;
        if (IsEditorTableCell(node))
            return node;
    }
    return nullptr;
}

// Looks at the direct children alone, so a block wrapped in an inline element does not count here.
// The paragraph break uses it to decide whether the whole cell content can be wrapped into two p
// elements.
bool IsCellWithoutBlocks(const THtmlNode* cell)
{
    if (!IsEditorTableCell(cell))
        return false;
    static constexpr std::string_view blockTags[] = { "address", "article", "aside", "blockquote", "center", "dd",
        "div", "dl", "dt", "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
        "main", "nav", "ol", "p", "pre", "section", "table", "ul" };
    for (int i = 0; i < cell->Children.Count(); ++i) {
        const THtmlNode* child = cell->Children[i];
        if (std::any_of(std::begin(blockTags), std::end(blockTags), [&](std::string_view tag) { return child->IsTag(tag); }))
            return false;
    }
    return true;
}

// TakeAll empties the source before the loop starts, so the loop runs over a list of its own and
// not over one that shrinks. The nodes are moved, not copied, so pointers to them such as the
// caret stay valid.
void MoveAllChildren(THtmlNode* from, THtmlNode* to)
{
    for (auto& child : from->Children.TakeAll())
        to->AppendChild(std::move(child));
}

// Leading spaces of a new paragraph would collapse away: one U+00A0 stands for them.
void KeepLeadingSpaces(THtmlDomDocument& document, THtmlNode* caret)
{
    const std::string& text = caret->Text;
    if (text.empty() || text[0] != ' ')
        return;
    // For "  ab" run is 2 and the text becomes U+00A0 followed by "ab". A text of nothing but
    // spaces has no run end and becomes a single U+00A0.
    const size_t run = text.find_first_not_of(' ');
    std::string kept(NoBreakSpace);
    if (run != std::string::npos)
        kept.append(text, run, std::string::npos);
    document.SetNodeText(caret, kept);
    caret->EditorLeadingSpace = true;
}

// An empty caret text gives way to a caret placeholder, whose text becomes the caret.
void ReplaceEmptyCaretText(THtmlNode*& caret)
{
    THtmlNode* parent = caret->Parent;
    if (!caret->Text.empty() || parent == nullptr)
        return;
    // The index is taken before the placeholder goes in. The placeholder then stands at that index
    // and the old text one further on, which is the node deleted.
    const int index = parent->Children.IndexOf(caret);
    if (index < 0)
        return;
    THtmlNode* placeholder = InsertCaretPlaceholder(parent, index);
    parent->Children.Delete(index + 1);
    parent->SyntaxModified = true;
    // The old caret node is gone at this point, and as the parameter is a reference, this
    // assignment keeps the caller from holding a dead pointer.
    caret = placeholder;
}

// Whether RemoveEmptyCaretPlaceholders will free the caret text with its placeholder.
bool GoesWithEmptyPlaceholder(THtmlNode* caret)
{
    // Each round continues from the parent of the placeholder just tested, so nested placeholders
    // are tested from the inside out and one blank level is enough.
    for (THtmlNode* p = FindCaretPlaceholder(caret); p != nullptr; p = FindCaretPlaceholder(p->Parent)) {
        if (!HasNonBlankText(p))
            return true;
    }
    return false;
}

// The text chosen by FirstCaretTextNode is preferred. Otherwise the first editable text is taken,
// and null comes back when the node has none.
THtmlNode* FirstTextNode(THtmlNode* node)
{
    THtmlNode* text = FirstCaretTextNode(node);
    if (text != nullptr)
        return text;
    const auto texts = CollectEditableTextNodes(node);
    return texts.empty() ? nullptr : texts.front();
}

// Tidies the two halves of a split after the caret text was carried into the right.
void FinishSplit(THtmlDomDocument& document, THtmlNode* left, THtmlNode* right, THtmlNode*& caret, bool keepSpaces)
{
    ClearScaffoldMarks(left);
    ClearScaffoldMarks(right);
    // This must be asked before the placeholders are removed: afterwards the caret may point to a
    // freed node whose parent chain can no longer be walked.
    const bool caretGoes = GoesWithEmptyPlaceholder(caret);
    RemoveEmptyCaretPlaceholders(left);
    RemoveEmptyCaretPlaceholders(right);
    if (caretGoes) {
        // Null records that the caret text was freed, so the steps on its text are skipped and a
        // new caret is picked from the right half below.
        caret = nullptr;
    } else {
        if (keepSpaces)
            KeepLeadingSpaces(document, caret);
        ReplaceEmptyCaretText(caret);
    }
    // A half without visible text gets a placeholder, so both halves offer a place for the caret.
    // On the right side the new placeholder also takes over the caret.
    if (!HasNonBlankText(left))
        AppendCaretPlaceholder(left);
    if (!HasNonBlankText(right))
        caret = AppendCaretPlaceholder(right);
    if (caret == nullptr)
        caret = FirstTextNode(right);
}

}

// Deletes a selection first, then splits the cell or block at the remaining point, or lifts an
// empty list item out of its list. The caret offset stays 0 after a split, as the caret stands at
// the start of the right half.
bool THtmlDomDocument::InsertParagraphBreakById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    THtmlNode* start = nullptr;
    THtmlNode* end = nullptr;
    int startOffset = 0;
    int endOffset = 0;
    if (!ResolveEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, start, startOffset, end,
            endOffset)
        || !OrderTextRange(start, startOffset, end, endOffset))
        return false;
    // 2.
    THtmlNode* text = start;
    int offset = startOffset;
    // An empty replacement text deletes the selection, and text and offset come back as the point
    // where the split goes on. A collapsed range skips this and keeps its own start.
    if ((start != end || startOffset != endOffset)
        && !ReplaceEditorRangeById(start->NodeId, startOffset, end->NodeId, endOffset, "", text, offset))
        return false;
    // 3.
    THtmlNode* block = FindEditorParagraphBlock(text);
    // 4. a cell holding inline content only becomes two paragraphs
    if (block == nullptr) {
        THtmlNode* cell = FindSimpleCell(text);
        // No paragraph and no cell of purely inline children means there is nothing to split, so
        // the break is refused.
        if (!IsCellWithoutBlocks(cell))
            return false;
        THtmlNode* caret = nullptr;
        // The right half comes back detached and is owned here. With the caret between "ab" and
        // "cd" in a td, the cell ends up holding one p with "ab" and one p with "cd".
        std::unique_ptr<THtmlNode> right = SplitElementAtPosition(*this, cell, text, offset, caret);
        if (caret == nullptr)
            return false;
        auto firstOwned = NewEditorElement("p");
        MoveAllChildren(cell, firstOwned.get());
        auto secondOwned = NewEditorElement("p");
        MoveAllChildren(right.get(), secondOwned.get());
        // The shell of the second cell is dropped once its children have moved out, so the row
        // keeps its number of cells.
        right.reset();
        THtmlNode* first = cell->AppendChild(std::move(firstOwned));
        THtmlNode* second = cell->AppendChild(std::move(secondOwned));
        FinishSplit(*this, first, second, caret, false);
        AssignNodeIds(cell);
        MarkModified();
        ACaretNode = caret;
        return ACaretNode != nullptr;
    }
    // 5.
    if (block->Parent == nullptr)
        return false;
    // 6. 7. split
    if (!block->IsTag("li") || HasMeaningfulContent(block)) {
        THtmlNode* caret = nullptr;
        std::unique_ptr<THtmlNode> right = SplitElementAtPosition(*this, block, text, offset, caret);
        if (caret == nullptr)
            return false;
        THtmlNode* parent = block->Parent;
        // Inserting directly behind the block keeps document order, and ownership of the right
        // half passes to the parent.
        THtmlNode* second = parent->InsertChild(parent->Children.IndexOf(block) + 1, std::move(right));
        FinishSplit(*this, block, second, caret, true);
        // The right part is numbered first, so its nodes get lower ids than a
        // placeholder added to the left part.
        AssignNodeIds(second);
        AssignNodeIds(block);
        MarkModified();
        ACaretNode = caret;
        return ACaretNode != nullptr;
    }
    // 8. list exit
    THtmlNode* list = block->Parent;
    // The content of the left list is lifted into this node, so a list without a parent cannot be
    // left.
    THtmlNode* outer = list->Parent;
    if (!(list->IsTag("ul") || list->IsTag("ol")) || outer == nullptr)
        return false;
    // An empty item of a list nested in an item is outdented instead.
    if (outer->IsTag("li")) {
        bool changed = false;
        const bool handled = HandleStructuralTabById(text->NodeId, offset, true, ACaretNode, ACaretOffset, changed);
        // A request that was handled but changed nothing is reported as false, like the other
        // refusals.
        return handled && changed;
    }
    const int k = list->Children.IndexOf(block);
    // Decides whether the old list survives. Just li children count, so white space before the
    // first item does not keep an empty list alive.
    bool itemsBefore = false;
    for (int i = 0; i < k; ++i)
        itemsBefore = itemsBefore || list->Children[i]->IsTag("li");
    THtmlNode* next = nullptr;
    for (int i = k + 1; i < list->Children.Count() && next == nullptr; ++i) {
        if (list->Children[i]->IsTag("li"))
            next = list->Children[i];
    }
    int number = 0;
    // The number is read while the list is still whole. If the item after the empty one shows 3,
    // that 3 is written on it below, so the second list goes on from there instead of starting
    // over.
    const bool numbered = next != nullptr && TryGetListItemNumber(list, next, number);
    std::vector<std::unique_ptr<THtmlNode>> held;
    // The nodes behind the item are taken out first, which leaves the item itself at index k for
    // the extraction that follows.
    while (list->Children.Count() > k + 1)
        held.push_back(list->Children.Extract(k + 1));
    std::unique_ptr<THtmlNode> item = list->Children.Extract(k);
    std::unique_ptr<THtmlNode> copy;
    // A second list is built just when another li follows. Otherwise the held nodes stay in the
    // vector and are put behind the new paragraph as they are.
    if (next != nullptr) {
        copy = CloneElementShallow(list);
        for (auto& node : held)
            copy->AppendChild(std::move(node));
        held.clear();
        if (numbered)
            SetListItemValue(next, number);
    }
    const int g = outer->Children.IndexOf(list);
    if (g < 0)
        return false;
    int insertAt = g + 1;
    if (itemsBefore) {
        list->SyntaxModified = true;
    } else {
        // With no item before it, the old list goes away and its remaining children take its
        // place. The list is freed at the end of this block, so the shallow copy has to be made
        // earlier.
        std::unique_ptr<THtmlNode> emptied = outer->Children.Extract(g);
        insertAt = g;
        for (auto& node : emptied->Children.TakeAll())
            outer->InsertChild(insertAt++, std::move(node));
    }
    // The item's own node is renamed rather than replaced, so the text inside it survives and can
    // be returned as the caret.
    item->TagName = "p";
    item->SyntaxModified = true;
    const int scaffold = item->Attributes.IndexOfName(ScaffoldMarkAttribute);
    if (scaffold >= 0)
        item->Attributes.Delete(scaffold);
    outer->InsertChild(insertAt++, std::move(item));
    if (copy != nullptr) {
        outer->InsertChild(insertAt, std::move(copy));
    } else {
        for (auto& node : held)
            outer->InsertChild(insertAt++, std::move(node));
    }
    AssignNodeIds(outer);
    MarkModified();
    ACaretNode = text;
    ACaretOffset = std::min(offset, static_cast<int>(Utf16Length(text->Text)));
    return true;
}

// Splits one text node into text, br and text, without splitting the element around it. The caret
// offset stays 0, since the caret lands at the start of whatever follows the br.
bool THtmlDomDocument::InsertLineBreakById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    int startOffset = AStartOffset;
    int endOffset = AEndOffset;
    if (!OrderTextRange(start, startOffset, end, endOffset))
        return false;
    // 2.
    THtmlNode* text = start;
    int offset = startOffset;
    if ((start != end || startOffset != endOffset)
        && !ReplaceEditorRangeById(start->NodeId, startOffset, end->NodeId, endOffset, "", text, offset))
        return false;
    // 3.
    THtmlNode* parent = text->Parent;
    if (parent == nullptr || text->Kind != hnText)
        return false;
    const int index = parent->Children.IndexOf(text);
    if (index < 0)
        return false;
    // 4.
    const size_t cut = Utf16UnitsToBytes(text->Text, static_cast<size_t>(std::max(offset, 0)));
    // The rest is copied out before the node is shortened, because shortening discards it.
    const std::string rest = text->Text.substr(cut);
    SetNodeText(text, text->Text.substr(0, cut));
    parent->InsertChild(index + 1, NewEditorElement("br"));
    auto tail = THtmlNode::Create(hnText);
    tail->Text = rest;
    tail->SyntaxModified = true;
    // The tail is inserted even when it is empty. For "ab" and "cd" the parent then holds "ab",
    // br, "cd" from index on, and a caret placeholder for an empty tail goes to index + 3.
    THtmlNode* tailNode = parent->InsertChild(index + 2, std::move(tail));
    // 5.
    ACaretNode = rest.empty() ? InsertCaretPlaceholder(parent, index + 3) : tailNode;
    // 6.
    AssignNodeIds(parent);
    MarkModified();
    return true;
}

}
