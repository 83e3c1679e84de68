// The Tab key: tab spans at the caret, and the structural Tab of list items (indent
// and outdent) and table cells (next or previous cell, a new row after the last).

#include <algorithm>
#include <charconv>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// Inserts tab spans into plain text and gives Tab its structural meaning in lists and tables.
// InsertTabById splits a text, or replaces a caret placeholder, and puts the span from NewTabSpan
// there; the shorter overload and InsertDefaultTabById just fill in arguments for it. It refuses
// text inside list items and cells, which HandleStructuralTabById handles by moving the item or
// the caret. The methods find their text node by id and return the caret through reference
// parameters.
constexpr float MaximumTabPositionPx = 100000;
constexpr float MinimumTabPositionPx = 8;

// Null is accepted and gives false, so a parent can be passed without a check.
bool IsList(const THtmlNode* node)
{
    return node != nullptr && (node->IsTag("ul") || node->IsTag("ol"));
}

// At most three decimals, "." as separator, no trailing zeros.
std::string FormatPx(float value)
{
    char buffer[64];
    // The result does not depend on the locale. With three fixed decimals 48.5 becomes "48.500"
    // and is trimmed to "48.5", while 48 becomes "48.000", then "48." and at last "48". The zeros
    // are stripped only when a point was found, so a whole number keeps its own.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::unique_ptr<THtmlNode> NewTabSpan(float position, THtmlEditorTabAlignment alignment, THtmlEditorTabLeader leader)
{
    auto span = THtmlNode::Create(hnElement);
    span->TagName = "span";
    span->SyntaxModified = true;
    span->Attributes.Add(std::string(EditorTabAttribute), "1");
    span->Attributes.Add("data-vel-tab-interval-px", "48");
    // Larger positions are cut to the maximum. A position below the minimum, such as the 0 of a
    // default tab, writes no position attribute.
    position = std::min(position, MaximumTabPositionPx);
    if (position >= MinimumTabPositionPx)
        span->Attributes.Add("data-vel-tab-position-px", FormatPx(position));
    // The enum value is the index into the table, so the entries must keep the order of the enum.
    // A null entry, or a value past the last one named in the check, writes no attribute. The
    // leaders below work the same way.
    static constexpr const char* alignments[] = { nullptr, "center", "right", "decimal" };
    if (alignment <= hetaDecimal && alignments[alignment] != nullptr)
        span->Attributes.Add("data-vel-tab-alignment", alignments[alignment]);
    static constexpr const char* leaders[] = { nullptr, "dots", "dashes", "underline", "middle-dot" };
    if (leader <= hetlMiddleDot && leaders[leader] != nullptr)
        span->Attributes.Add("data-vel-tab-leader", leaders[leader]);
    span->Attributes.Add("style", "white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1");
    auto tab = THtmlNode::Create(hnText);
    tab->Text = "\t";
    tab->SyntaxModified = true;
    span->AppendChild(std::move(tab));
    return span;
}

// The td and th elements of a table in document order, not entering nested tables.
std::vector<THtmlNode*> TableCells(THtmlNode* table)
{
    std::vector<THtmlNode*> cells;
    WalkPreOrder(table, [&](THtmlNode* node) {
        // The walk starts at the table itself, so it has to be let through before the test that
        // stops at nested tables.
        if (node == table)
            return true;
        if (node->IsTag("table"))
            return false;
        if (node->IsTag("td") || node->IsTag("th")) {
            cells.push_back(node);
            return false;
        }
        return true;
    });
    return cells;
}

}

// The offset counts UTF-16 units and may equal the text length. On success the caret stands at
// offset 0 behind the new span, either in the rest of the split text or in a placeholder.
bool THtmlDomDocument::InsertTabById(uint64_t ANodeId, int ATextOffset, float APositionPx,
    THtmlEditorTabAlignment AAlignment, THtmlEditorTabLeader ALeader, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    // 1.
    THtmlNode* node = FindNodeById(ANodeId);
    if (!ContainsNode(node) || node->Kind != hnText || ATextOffset < 0
        || static_cast<size_t>(ATextOffset) > Utf16Length(node->Text))
        return false;
    // Text in a list item or a cell at any depth is refused before anything changes.
    if (FindAncestorElement(node, { "li", "td", "th" }) != nullptr)
        return false;
    // 2.
    THtmlNode* parent = nullptr;
    int c = 0;
    THtmlNode* placeholder = FindCaretPlaceholder(node);
    std::string after;
    if (placeholder != nullptr) {
        parent = placeholder->Parent;
        if (parent == nullptr)
            return false;
        c = parent->Children.IndexOf(placeholder);
        if (c < 0)
            return false;
        // The placeholder is taken out and a new one goes behind the span. ATextOffset plays no
        // part in this case.
        parent->Children.Delete(c);
    } else {
        parent = node->Parent;
        if (parent == nullptr)
            return false;
        const int i = parent->Children.IndexOf(node);
        if (i < 0)
            return false;
        // The unit offset is converted to bytes because Text holds UTF-8. "abcd" at offset 2
        // leaves "ab" in the node and "cd" in after, and the span goes between them. The tail must
        // be copied before the resize drops it.
        const size_t cut = Utf16UnitsToBytes(node->Text, static_cast<size_t>(ATextOffset));
        after = node->Text.substr(cut);
        node->Text.resize(cut);
        node->SyntaxModified = true;
        c = i + 1;
    }
    // 3.
    parent->InsertChild(c, NewTabSpan(APositionPx, AAlignment, ALeader));
    // 4.
    if (placeholder != nullptr) {
        ACaretNode = InsertCaretPlaceholder(parent, c + 1);
    } else {
        auto rest = THtmlNode::Create(hnText);
        rest->Text = after;
        rest->SyntaxModified = true;
        THtmlNode* restNode = parent->InsertChild(c + 1, std::move(rest));
        // At the end of the text nothing follows the span, so the caret gets a placeholder at c +
        // 2, behind the empty rest node at c + 1.
        ACaretNode = after.empty() ? InsertCaretPlaceholder(parent, c + 2) : restNode;
    }
    // 5.
    parent->SyntaxModified = true;
    AssignNodeIds(parent);
    MarkModified();
    return ACaretNode != nullptr;
}

bool THtmlDomDocument::InsertTabById(uint64_t ANodeId, int ATextOffset, float APositionPx,
    THtmlEditorTabAlignment AAlignment, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    return InsertTabById(ANodeId, ATextOffset, APositionPx, AAlignment, hetlNone, ACaretNode, ACaretOffset);
}

bool THtmlDomDocument::InsertDefaultTabById(uint64_t ANodeId, int ATextOffset, THtmlNode*& ACaretNode,
    int& ACaretOffset)
{
    return InsertTabById(ANodeId, ATextOffset, 0, hetaLeft, hetlNone, ACaretNode, ACaretOffset);
}

// Returns false when Tab has no structural meaning at this place, such as the first item of a list
// or Shift+Tab in the first cell. ADocumentChanged stays false when just the caret moved to
// another cell.
bool THtmlDomDocument::HandleStructuralTabById(uint64_t ANodeId, int ATextOffset, bool ABackwards,
    THtmlNode*& ACaretNode, int& ACaretOffset, bool& ADocumentChanged)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    ADocumentChanged = false;
    THtmlNode* node = FindNodeById(ANodeId);
    if (!ContainsNode(node) || node->Kind != hnText || ATextOffset < 0
        || static_cast<size_t>(ATextOffset) > Utf16Length(node->Text))
        return false;

    // 1. list item
    if (THtmlNode* item = FindAncestorElement(node, { "li" })) {
        THtmlNode* list = item->Parent;
        if (!IsList(list))
            return false;
        const int a = list->Children.IndexOf(item);
        if (a < 0)
            return false;
        if (ABackwards) {
            THtmlNode* outerItem = list->Parent;
            THtmlNode* outerList = outerItem != nullptr ? outerItem->Parent : nullptr;
            // Outdenting needs a list directly inside an li that is itself in a list. An item of
            // an outermost list is refused.
            if (outerItem == nullptr || !outerItem->IsTag("li") || !IsList(outerList))
                return false;
            // Extract hands over ownership, so the item moves with its subtree and the caret node
            // inside it stays valid. It goes right behind the item that held its list.
            std::unique_ptr<THtmlNode> owned = list->Children.Extract(a);
            outerList->InsertChild(outerList->Children.IndexOf(outerItem) + 1, std::move(owned));
            // Moving out the last child would leave an empty nested list in the outer item, so
            // that list is removed.
            if (list->Children.Empty())
                outerItem->Children.Delete(outerItem->Children.IndexOf(list));
            outerItem->SyntaxModified = true;
            outerList->SyntaxModified = true;
        } else {
            THtmlNode* previous = nullptr;
            // The item goes under the nearest li before it, skipping other children of the list.
            // The first item has none and cannot be indented.
            for (int i = a - 1; i >= 0 && previous == nullptr; --i) {
                if (list->Children[i]->IsTag("li"))
                    previous = list->Children[i];
            }
            if (previous == nullptr)
                return false;
            THtmlNode* nested = nullptr;
            // An existing nested list with the same tag is reused, the last one if there are
            // several. In a ul of A, B and C, Tab in C moves it to the end of B's ul, or into a
            // new ul when B has none.
            for (int i = previous->Children.Count() - 1; i >= 0 && nested == nullptr; --i) {
                if (previous->Children[i]->IsTag(list->TagName))
                    nested = previous->Children[i];
            }
            if (nested == nullptr) {
                auto made = THtmlNode::Create(hnElement);
                made->TagName = list->TagName;
                made->SyntaxModified = true;
                nested = previous->AppendChild(std::move(made));
            }
            // The index a still holds: up to here only the previous item gained a child, not the
            // list.
            nested->AppendChild(list->Children.Extract(a));
            list->SyntaxModified = true;
            previous->SyntaxModified = true;
            nested->SyntaxModified = true;
            AssignNodeIds(nested);
        }
        item->SyntaxModified = true;
        MarkModified();
        ADocumentChanged = true;
        ACaretNode = node;
        ACaretOffset = ATextOffset;
        return true;
    }

    // 2. table cell
    THtmlNode* cell = FindAncestorElement(node, { "td", "th" });
    // The search starts above the cell, so it finds the table the cell belongs to, which is also
    // where its neighbours are collected.
    THtmlNode* table = cell != nullptr ? FindAncestorElement(cell->Parent, { "table" }) : nullptr;
    if (table == nullptr)
        return false;
    const std::vector<THtmlNode*> cells = TableCells(table);
    const auto at = std::find(cells.begin(), cells.end(), cell);
    if (at == cells.end())
        return false;
    const size_t k = static_cast<size_t>(at - cells.begin());
    THtmlNode* target = nullptr;
    if (ABackwards) {
        if (k == 0)
            return false;
        // The list of cells runs across rows, so the cell before the first one of a row is the
        // last one of the row above.
        target = cells[k - 1];
    } else if (k + 1 < cells.size()) {
        target = cells[k + 1];
    } else {
        THtmlNode* row = FindAncestorElement(cell->Parent, { "tr" });
        if (row == nullptr || row->Parent == nullptr)
            return false;
        // The new row repeats the row and its td and th elements as shallow copies, without their
        // content. Other children of the row are not carried over.
        std::unique_ptr<THtmlNode> newRow = CloneElementShallow(row);
        for (int i = 0; i < row->Children.Count(); ++i) {
            THtmlNode* child = row->Children[i];
            if (child->IsTag("td") || child->IsTag("th"))
                newRow->AppendChild(CloneElementShallow(child));
        }
        if (newRow->Children.Empty())
            return false;
        THtmlNode* rows = row->Parent;
        THtmlNode* inserted = rows->InsertChild(rows->Children.IndexOf(row) + 1, std::move(newRow));
        AssignNodeIds(inserted);
        rows->SyntaxModified = true;
        MarkModified();
        ADocumentChanged = true;
        target = inserted->Children.First();
    }
    // Places the caret in the target cell, making a placeholder when it has no text.
    ACaretNode = ABackwards ? LastCaretTextNode(target) : FirstCaretTextNode(target);
    // Going back puts the caret at the end of the cell's last text, so "abc" gives 3. Going
    // forward it stands at the start of the first text.
    ACaretOffset = ACaretNode != nullptr && ABackwards ? static_cast<int>(Utf16Length(ACaretNode->Text)) : 0;
    if (ACaretNode == nullptr) {
        // Cells of a newly added row have no content and get their caret here. Moving into an
        // existing cell without text does the same, and then counts as a change of the document.
        ACaretNode = AppendCaretPlaceholder(target);
        ACaretOffset = 0;
        AssignNodeIds(target);
        target->SyntaxModified = true;
        MarkModified();
        ADocumentChanged = true;
    }
    return true;
}

}
