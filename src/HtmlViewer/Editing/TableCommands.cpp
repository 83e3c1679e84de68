// Table structure commands of THtmlDomDocument: rows and columns inserted and deleted
// through rowspan and colspan, cell rectangles merged, merged cells split. Each works
// on the logical grid and makes all of its checks before its first change.

#include <set>
#include <string>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/TableGrid.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

// What a command knows about its reference cell. Grid is a snapshot from before the first change:
// edits alter the nodes but not the origins and spans stored here, and a Node pointer in it
// dangles once its cell has been freed.
struct TTableContext {
    THtmlNode* Table = nullptr;
    TTableLogicalGrid Grid;
    int CellIndex = -1;
    // Valid after OpenTableCommand has returned true; until then CellIndex is -1.
    const TTableLogicalCell& Cell() const { return Grid.Cells[static_cast<size_t>(CellIndex)]; }
    int RowCount() const { return static_cast<int>(Grid.Rows.size()); }
    // Slots hold cell numbers that start at 1, with 0 for an uncovered slot, hence the
    // subtraction. A 0 cannot turn up after a successful build, because BuildTableLogicalGrid
    // rejects a table with an uncovered slot. The caller keeps row and column in range.
    const TTableLogicalCell& At(int ARow, int AColumn) const
    {
        return Grid.Cells[static_cast<size_t>(Grid.Slots[static_cast<size_t>(ARow)][static_cast<size_t>(AColumn)] - 1)];
    }
};

// The id may name the cell or something inside it, since LocateTableCell climbs to the nearest td
// or th. Fails when the node is gone or outside the document, when it is in no table cell, or when
// the table does not form a complete grid.
bool OpenTableCommand(THtmlDomDocument& ADocument, uint64_t ANodeId, TTableContext& AContext)
{
    THtmlNode* node = ADocument.FindNodeById(ANodeId);
    return node != nullptr && ADocument.ContainsNode(node)
        && LocateTableCell(node, AContext.Table, AContext.Grid, AContext.CellIndex);
}

// The range is half-open: a cell with origin 2 and span 3 covers columns 2, 3 and 4, not 5.
bool Covers(const TTableLogicalCell& ACell, int AColumn)
{
    return ACell.OriginColumn <= AColumn && AColumn < ACell.OriginColumn + ACell.ColumnSpan;
}

// Tells whether a row inserted at index ARow of AGroup falls under a cell that starts higher up. A
// cell with rowspan 0 runs to the end of its group, so it also takes in a row added right behind
// its last one: with origin 1 and three rows covered, ARow 4 still counts. The group test stops
// that rule from reaching a row put at the start of the next group. ARow may equal the row count,
// so it is not used as an index here.
bool SpansIntoRow(const TTableLogicalGrid& AGrid, const TTableLogicalCell& ACell, int ARow, const THtmlNode* AGroup)
{
    return ACell.OriginRow < ARow && AGrid.Rows[static_cast<size_t>(ACell.OriginRow)]->Parent == AGroup
        && (ARow < ACell.OriginRow + ACell.RowSpan || (ACell.RowSpanToEnd && ARow == ACell.OriginRow + ACell.RowSpan));
}

// ABoundary is the line to the left of the column with that number. Both comparisons are strict,
// so a cell that merely starts or ends there does not count: origin 1 with span 2 is crossed by
// boundary 2, but not by 1 or 3.
bool SpansAcrossColumn(const TTableLogicalCell& ACell, int ABoundary)
{
    return ACell.OriginColumn < ABoundary && ABoundary < ACell.OriginColumn + ACell.ColumnSpan;
}

// The node is marked as modified even when it had no such attribute.
void RemoveAttributeEntry(THtmlNode* ANode, std::string_view AName)
{
    const int index = ANode->Attributes.IndexOfName(AName);
    if (index >= 0)
        ANode->Attributes.Delete(index);
    ANode->SyntaxModified = true;
}

// Detach hands over ownership, and the node is destroyed with its children when the local pointer
// goes out of scope. Read whatever is needed from the node, its parent included, before this call.
void FreeNode(THtmlNode* ANode)
{
    std::unique_ptr<THtmlNode> freed = ANode->Detach();
}

// The first text the caret can stand in inside the cell: text that is not blank, else
// the text of a placeholder or tab, else a new placeholder.
THtmlNode* FindCellCaretNode(THtmlDomDocument& ADocument, THtmlNode* ACell)
{
    // No cell, or one that has left the document, gives no caret node; the commands then return
    // false.
    if (ACell == nullptr || !ADocument.ContainsNode(ACell))
        return nullptr;
    if (THtmlNode* text = FirstCaretTextNode(ACell))
        return text;
    THtmlNode* found = nullptr;
    WalkPreOrder(ACell, [&](THtmlNode* node) {
        // Returning false only keeps the walk out of this node's children. The walk itself goes on
        // to later siblings, so this test is also what keeps the first match from being
        // overwritten.
        if (found != nullptr)
            return false;
        if (node->Kind == hnText && (FindCaretPlaceholder(node) != nullptr || FindEditorTab(node) != nullptr))
            found = node;
        return true;
    });
    return found != nullptr ? found : AppendCaretPlaceholder(ACell);
}

// Elements taken to start and end on a line of their own, so that merged content next to one of
// them needs no br.
bool IsMergeBlockElement(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement
        && FastMatchText(ANode->TagName,
            { "address", "article", "aside", "blockquote", "center", "dd", "details", "dialog", "div", "dl", "dt",
                "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
                "hr", "li", "main", "nav", "ol", "p", "pre", "section", "table", "ul" });
}

bool IsPlaceholderElement(const THtmlNode* ANode)
{
    return ANode->Kind == hnElement && ANode->Attr(CaretPlaceholderAttribute) == "1";
}

// Nodes passed over when looking for the content on either side of the seam between two merged
// cells. A blank text node must not hide a paragraph or br behind it, or an extra line break would
// be added.
bool IsSkippedInMerge(const THtmlNode* ANode)
{
    return IsPlaceholderElement(ANode) || ANode->Kind == hnComment || ANode->Kind == hnDoctype
        || (ANode->Kind == hnText && IsBlankText(ANode->Text));
}

// Moves the content of ASource to the end of ATarget and leaves ASource empty but still in its
// row; the caller frees it. Placeholders among the direct children of both cells are dropped
// first, since they stand for emptiness and the merged cell may now have content. If it stays
// empty, FindCellCaretNode makes a new one.
void MergeCellContent(THtmlNode* ATarget, THtmlNode* ASource)
{
    for (THtmlNode* cell : { ATarget, ASource }) {
        // Runs backwards so that a deletion does not shift the children still to be checked.
        for (int i = cell->Children.Count() - 1; i >= 0; --i) {
            if (IsPlaceholderElement(cell->Children[i]))
                cell->Children.Delete(i);
        }
    }
    THtmlNode* last = nullptr;
    for (int i = ATarget->Children.Count() - 1; i >= 0 && last == nullptr; --i) {
        if (!IsSkippedInMerge(ATarget->Children[i]))
            last = ATarget->Children[i];
    }
    THtmlNode* first = nullptr;
    for (int i = 0; i < ASource->Children.Count() && first == nullptr; ++i) {
        if (!IsSkippedInMerge(ASource->Children[i]))
            first = ASource->Children[i];
    }
    // A br is added when both sides of the seam are inline, so that "A" and "B" become two lines
    // instead of "AB". With a block or an existing br on either side the break is already there,
    // and with an empty side there is nothing to separate.
    if (last != nullptr && first != nullptr && !last->IsTag("br") && !first->IsTag("br") && !IsMergeBlockElement(last)
        && !IsMergeBlockElement(first)) {
        auto br = THtmlNode::Create(hnElement);
        br->TagName = "br";
        br->SyntaxModified = true;
        ATarget->AppendChild(std::move(br));
    }
    // TakeAll empties the source list and passes on ownership. Parent still points to the old cell
    // at that moment, so it is cleared before the child is attached to its new one.
    for (auto& child : ASource->Children.TakeAll()) {
        child->Parent = nullptr;
        ATarget->AppendChild(std::move(child));
    }
    ATarget->SyntaxModified = true;
    ASource->SyntaxModified = true;
}

// Result of AnalyzeCellMerge. Selected runs parallel to Grid.Cells, Anchor is the index of the top
// left cell that takes in the others, and the four bounds are inclusive grid positions. The values
// are meaningful when the analysis has returned true.
struct TMergeAnalysis {
    THtmlNode* Table = nullptr;
    TTableLogicalGrid Grid;
    std::vector<bool> Selected;
    int Anchor = -1;
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
};

int FindCellIndex(const TTableLogicalGrid& AGrid, const THtmlNode* ACell)
{
    for (size_t i = 0; i < AGrid.Cells.size(); ++i) {
        if (AGrid.Cells[i].Node == ACell)
            return static_cast<int>(i);
    }
    return -1;
}

// Works out the rectangle spanned by two cells, given in either order, and checks that it can
// become one cell. Nothing in the document is changed, so both the query and the command can call
// it.
bool AnalyzeCellMerge(THtmlNode* AStartNode, THtmlNode* AEndNode, TMergeAnalysis& A)
{
    THtmlNode* startCell = FindAncestorElement(AStartNode, { "td", "th" });
    THtmlNode* endCell = FindAncestorElement(AEndNode, { "td", "th" });
    if (startCell == nullptr || endCell == nullptr)
        return false;
    // The search starts above the cell. Both cells must have the same nearest table, so a cell of
    // a nested table cannot be merged with one of the table around it.
    THtmlNode* table = FindAncestorElement(startCell->Parent, { "table" });
    if (table == nullptr || table != FindAncestorElement(endCell->Parent, { "table" })
        || !BuildTableLogicalGrid(table, A.Grid))
        return false;
    A.Table = table;
    const int s = FindCellIndex(A.Grid, startCell);
    const int e = FindCellIndex(A.Grid, endCell);
    if (s < 0 || e < 0)
        return false;
    const auto& a = A.Grid.Cells[static_cast<size_t>(s)];
    const auto& b = A.Grid.Cells[static_cast<size_t>(e)];
    // The bounds include the spans of both cells. For a plain cell at row 0, column 0 and a cell
    // at row 1, column 1 with colspan 2, they are rows 0 to 1 and columns 0 to 2.
    A.Top = std::min(a.OriginRow, b.OriginRow);
    A.Bottom = std::max(a.OriginRow + a.RowSpan - 1, b.OriginRow + b.RowSpan - 1);
    A.Left = std::min(a.OriginColumn, b.OriginColumn);
    A.Right = std::max(a.OriginColumn + a.ColumnSpan - 1, b.OriginColumn + b.ColumnSpan - 1);
    // A rowspan cannot reach from one row group into another, so all rows of the rectangle must
    // share one parent.
    for (int r = A.Top + 1; r <= A.Bottom; ++r) {
        if (A.Grid.Rows[static_cast<size_t>(r)]->Parent != A.Grid.Rows[static_cast<size_t>(A.Top)]->Parent)
            return false;
    }
    A.Selected.assign(A.Grid.Cells.size(), false);
    int selected = 0;
    for (int r = A.Top; r <= A.Bottom; ++r) {
        for (int c = A.Left; c <= A.Right; ++c) {
            const int index = A.Grid.Slots[static_cast<size_t>(r)][static_cast<size_t>(c)] - 1;
            const auto& cell = A.Grid.Cells[static_cast<size_t>(index)];
            // A cell that sticks out of the rectangle makes the merge fail; the rectangle is not
            // enlarged to take it in.
            if (cell.OriginRow < A.Top || cell.OriginColumn < A.Left || cell.OriginRow + cell.RowSpan - 1 > A.Bottom
                || cell.OriginColumn + cell.ColumnSpan - 1 > A.Right)
                return false;
            // A cell with spans turns up in several slots but counts once.
            if (!A.Selected[static_cast<size_t>(index)]) {
                A.Selected[static_cast<size_t>(index)] = true;
                ++selected;
            }
        }
    }
    // Start and end in the same cell leave one selected cell and nothing to merge.
    if (selected < 2)
        return false;
    A.Anchor = A.Grid.Slots[static_cast<size_t>(A.Top)][static_cast<size_t>(A.Left)] - 1;
    const auto& anchor = A.Grid.Cells[static_cast<size_t>(A.Anchor)];
    return anchor.OriginRow == A.Top && anchor.OriginColumn == A.Left;
}

// Column definitions follow a column inserted or deleted beside them.
void WidenColumnDefinition(const TTableColumnDefinition& ADefinition, bool ABefore)
{
    THtmlNode* node = ADefinition.Node;
    if (node == nullptr)
        return;
    // An element that stands for several columns, or a colgroup without col children, takes the
    // new column in by a larger span. A single col is copied instead, so the new column gets the
    // same attributes apart from the id.
    if (ADefinition.Kind == TTableColumnDefinitionKind::SpanningColgroup || ADefinition.Span > 1) {
        WriteSpanAttribute(node, "span", ADefinition.Span + 1);
        return;
    }
    if (THtmlNode* parent = node->Parent) {
        const int index = parent->Children.IndexOf(node);
        parent->InsertChild(ABefore ? index : index + 1, CloneElementWithoutId(node));
        parent->SyntaxModified = true;
    }
}

// Counterpart for a deleted column: a span of 3 becomes 2, a span of 2 loses its attribute, and an
// element for a single column is removed.
void NarrowColumnDefinition(const TTableColumnDefinition& ADefinition)
{
    THtmlNode* node = ADefinition.Node;
    if (node == nullptr)
        return;
    if (ADefinition.Span >= 2) {
        WriteSpanAttribute(node, "span", ADefinition.Span - 1);
        return;
    }
    THtmlNode* parent = node->Parent;
    if (parent == nullptr)
        return;
    // Determined before FreeNode, because node no longer exists afterwards.
    const bool inColgroup = node->IsTag("col") && parent->IsTag("colgroup");
    parent->SyntaxModified = true;
    FreeNode(node);
    if (!inColgroup)
        return;
    // A colgroup that has lost its last col must go too. FindColumnDefinition reads a colgroup
    // without col children as a definition of its own, so leaving it would still define a column.
    for (int i = 0; i < parent->Children.Count(); ++i) {
        if (parent->Children[i]->IsTag("col"))
            return;
    }
    if (parent->Parent != nullptr) {
        parent->Parent->SyntaxModified = true;
        FreeNode(parent);
    }
}

struct TRowInsertion {
    int Index = 0; // of the new row in the grid
    // Row whose attributes and cells serve as the model, next to the insertion point.
    int Template = 0;
    THtmlNode* Group = nullptr;
};

// Inserting before uses the row where the cell starts; inserting after uses the last row it
// covers. For a cell at row 1 with rowspan 2, "after" gives index 3 and template 2. The new row
// joins the template's group, which matters at the border between two groups.
bool CheckRowInsertion(const TTableContext& AContext, bool ABefore, TRowInsertion& AInsertion)
{
    const auto& cell = AContext.Cell();
    AInsertion.Index = ABefore ? cell.OriginRow : cell.OriginRow + cell.RowSpan;
    AInsertion.Template = ABefore ? AInsertion.Index : AInsertion.Index - 1;
    if (AInsertion.Template < 0 || AInsertion.Template >= AContext.RowCount())
        return false;
    THtmlNode* row = AContext.Grid.Rows[static_cast<size_t>(AInsertion.Template)];
    AInsertion.Group = row->Parent;
    if (AInsertion.Group == nullptr || AInsertion.Group->Children.IndexOf(row) < 0)
        return false;
    // Cells crossing the new row will have their rowspan raised by one, so a cell already at the
    // limit blocks the insertion. Cells with rowspan 0 grow without a change to the attribute and
    // are exempt.
    for (const auto& other : AContext.Grid.Cells) {
        if (SpansIntoRow(AContext.Grid, other, AInsertion.Index, AInsertion.Group) && !other.RowSpanToEnd
            && other.RowSpan >= TableSpanLimit)
            return false;
    }
    return true;
}

void ResetCaret(THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
}

}

bool THtmlDomDocument::CanInsertTableRowById(uint64_t AReferenceNodeId, bool ABefore)
{
    TTableContext context;
    TRowInsertion insertion;
    return OpenTableCommand(*this, AReferenceNodeId, context) && CheckRowInsertion(context, ABefore, insertion);
}

bool THtmlDomDocument::InsertTableRowById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
    int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    TTableContext context;
    TRowInsertion insertion;
    if (!OpenTableCommand(*this, AReferenceNodeId, context) || !CheckRowInsertion(context, ABefore, insertion))
        return false;
    const auto& grid = context.Grid;
    const int c0 = context.Cell().OriginColumn;
    THtmlNode* templateRow = grid.Rows[static_cast<size_t>(insertion.Template)];
    // Position among the group's children, which may include text and comments, and not the row
    // index of the grid.
    const int at = insertion.Group->Children.IndexOf(templateRow) + (ABefore ? 0 : 1);
    auto row = CloneElementWithoutId(templateRow);
    THtmlNode* caretCell = nullptr;
    // Walks the template row cell by cell. Where a cell reaches into the new row, no cell is made,
    // since its slots are already covered; elsewhere an empty copy is added. The caret goes to
    // whichever of the two covers the reference cell's first column.
    for (int column = 0; column < grid.ColumnCount;) {
        const auto& cell = context.At(insertion.Template, column);
        if (SpansIntoRow(grid, cell, insertion.Index, insertion.Group)) {
            if (Covers(cell, c0))
                caretCell = cell.Node;
        } else {
            auto copy = CloneElementWithoutId(cell.Node);
            // The copy stands in one row, whatever the height of its model, but keeps the model's
            // width so that the new row fills the same columns.
            RemoveAttributeEntry(copy.get(), "rowspan");
            WriteSpanAttribute(copy.get(), "colspan", cell.ColumnSpan);
            AppendCaretPlaceholder(copy.get());
            THtmlNode* added = row->AppendChild(std::move(copy));
            if (Covers(cell, c0))
                caretCell = added;
        }
        // Jumps past the cell's last column; stepping by one would copy a cell with colspan 2
        // twice.
        column = cell.OriginColumn + cell.ColumnSpan;
    }
    // Goes through all cells and not through the template row's slots, so a cell several columns
    // wide grows once. The test uses the grid from before the insertion.
    for (const auto& cell : grid.Cells) {
        if (SpansIntoRow(grid, cell, insertion.Index, insertion.Group) && !cell.RowSpanToEnd)
            WriteSpanAttribute(cell.Node, "rowspan", cell.RowSpan + 1);
    }
    insertion.Group->InsertChild(at, std::move(row));
    insertion.Group->SyntaxModified = true;
    // The caret cell may have had no text of its own: a placeholder made for it is
    // numbered with the rest.
    ACaretNode = FindCellCaretNode(*this, caretCell);
    AssignNodeIds(context.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

// At least two rows are required, so that the table keeps one. For a cell that covers several
// rows, the row meant is the one where it starts.
bool THtmlDomDocument::CanDeleteTableRowById(uint64_t AReferenceNodeId)
{
    TTableContext context;
    return OpenTableCommand(*this, AReferenceNodeId, context) && context.RowCount() >= 2
        && context.Grid.Rows[static_cast<size_t>(context.Cell().OriginRow)]->Parent != nullptr;
}

bool THtmlDomDocument::DeleteTableRowById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    TTableContext context;
    if (!CanDeleteTableRowById(AReferenceNodeId) || !OpenTableCommand(*this, AReferenceNodeId, context))
        return false;
    const auto& grid = context.Grid;
    const int d = context.Cell().OriginRow;
    const int c0 = context.Cell().OriginColumn;
    // The caret moves to the row below, or to the row above when the last one is deleted. If the
    // reference cell itself reaches down, it is the cell found here, and it survives because it is
    // moved below.
    THtmlNode* caretCell = context.At(d + 1 < context.RowCount() ? d + 1 : d - 1, c0).Node;
    THtmlNode* next = d + 1 < context.RowCount() ? grid.Rows[static_cast<size_t>(d + 1)] : nullptr;
    // Cells that start above and cross the row get shorter by one. Those with rowspan 0 adapt by
    // themselves.
    for (const auto& cell : grid.Cells) {
        if (cell.OriginRow < d && d < cell.OriginRow + cell.RowSpan && !cell.RowSpanToEnd)
            WriteSpanAttribute(cell.Node, "rowspan", cell.RowSpan - 1);
    }
    // Cells that start in the deleted row and go on below it are moved to the next row with one
    // row less. This has to come before the row is freed, which would destroy them and their
    // content.
    for (const auto& cell : grid.Cells) {
        if (cell.OriginRow != d || cell.RowSpan <= 1 || next == nullptr)
            continue;
        if (!cell.RowSpanToEnd)
            WriteSpanAttribute(cell.Node, "rowspan", cell.RowSpan - 1);
        // Grid.Cells lists the cells of a row from left to right, so several moved cells that land
        // before the same neighbour keep their order.
        const int index = CellInsertionIndex(grid, d + 1, cell.OriginColumn);
        next->InsertChild(index, cell.Node->Detach());
        next->SyntaxModified = true;
    }
    THtmlNode* row = grid.Rows[static_cast<size_t>(d)];
    THtmlNode* group = row->Parent;
    group->SyntaxModified = true;
    FreeNode(row);
    ACaretNode = FindCellCaretNode(*this, caretCell);
    AssignNodeIds(context.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

namespace {

// Boundary is the number the new column will have, and Template the existing column beside it that
// supplies cells and column definition.
struct TColumnInsertion {
    int Boundary = 0;
    int Template = 0;
    TTableColumnDefinition Definition;
};

// For a cell at column 1 with colspan 2, "before" gives boundary 1 and template 1, "after" gives
// boundary 3 and template 2. The limit on the column count also keeps every widened colspan within
// TableSpanLimit.
bool CheckColumnInsertion(const TTableContext& AContext, bool ABefore, TColumnInsertion& AInsertion)
{
    if (AContext.Grid.ColumnCount >= TableSpanLimit)
        return false;
    const auto& cell = AContext.Cell();
    AInsertion.Boundary = ABefore ? cell.OriginColumn : cell.OriginColumn + cell.ColumnSpan;
    AInsertion.Template = ABefore ? AInsertion.Boundary : AInsertion.Boundary - 1;
    // True as well when the column has no definition; false when the col and colgroup spans are
    // invalid or describe more columns than the grid has.
    return FindColumnDefinition(AContext.Table, AInsertion.Template, AContext.Grid.ColumnCount, AInsertion.Definition);
}

}

bool THtmlDomDocument::CanInsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore)
{
    TTableContext context;
    TColumnInsertion insertion;
    return OpenTableCommand(*this, AReferenceNodeId, context) && CheckColumnInsertion(context, ABefore, insertion);
}

bool THtmlDomDocument::InsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode,
    int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    TTableContext context;
    TColumnInsertion insertion;
    if (!OpenTableCommand(*this, AReferenceNodeId, context) || !CheckColumnInsertion(context, ABefore, insertion))
        return false;
    const auto& grid = context.Grid;
    const int x = insertion.Boundary;
    // Copies are collected first and put into the rows later. Row is the row where the model cell
    // starts, and FromReference marks the copy that will receive the caret.
    struct TNewCell {
        int Row;
        std::unique_ptr<THtmlNode> Node;
        bool FromReference;
    };
    std::vector<TNewCell> made;
    std::set<int> seen;
    for (int r = 0; r < context.RowCount(); ++r) {
        const int index = grid.Slots[static_cast<size_t>(r)][static_cast<size_t>(insertion.Template)] - 1;
        const auto& cell = grid.Cells[static_cast<size_t>(index)];
        // Cells crossing the boundary are widened further down and need no copy. A cell with
        // rowspan 3 shows up in three rows of the template column, and the set of indexes lets it
        // be copied once.
        if (SpansAcrossColumn(cell, x) || !seen.insert(index).second)
            continue;
        auto copy = CloneElementWithoutId(cell.Node);
        RemoveAttributeEntry(copy.get(), "colspan");
        // The copy is as tall as its model. With rowspan 0 the cloned attribute is left as it is,
        // so the copy also runs to the end of the group.
        if (!cell.RowSpanToEnd)
            WriteSpanAttribute(copy.get(), "rowspan", cell.RowSpan);
        AppendCaretPlaceholder(copy.get());
        made.push_back({ cell.OriginRow, std::move(copy), index == context.CellIndex });
    }
    for (const auto& cell : grid.Cells) {
        if (SpansAcrossColumn(cell, x))
            WriteSpanAttribute(cell.Node, "colspan", cell.ColumnSpan + 1);
    }
    THtmlNode* caretCell = nullptr;
    for (auto& entry : made) {
        THtmlNode* row = grid.Rows[static_cast<size_t>(entry.Row)];
        // Passing x - 1 puts the copy in front of the first cell that starts at column x or later,
        // or behind the last cell of the row if there is none.
        THtmlNode* added = row->InsertChild(CellInsertionIndex(grid, entry.Row, x - 1), std::move(entry.Node));
        row->SyntaxModified = true;
        // The reference cell starts or ends at the boundary and so never crosses it, which means
        // one of the copies is its own.
        if (entry.FromReference)
            caretCell = added;
    }
    WidenColumnDefinition(insertion.Definition, ABefore);
    ACaretNode = FindCellCaretNode(*this, caretCell);
    AssignNodeIds(context.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

// The last remaining column cannot be deleted. For a cell with a colspan, the column meant is the
// first one it covers.
bool THtmlDomDocument::CanDeleteTableColumnById(uint64_t AReferenceNodeId)
{
    TTableContext context;
    TTableColumnDefinition definition;
    return OpenTableCommand(*this, AReferenceNodeId, context) && context.Grid.ColumnCount > 1
        && FindColumnDefinition(context.Table, context.Cell().OriginColumn, context.Grid.ColumnCount, definition);
}

bool THtmlDomDocument::DeleteTableColumnById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    TTableContext context;
    TTableColumnDefinition definition;
    if (!CanDeleteTableColumnById(AReferenceNodeId) || !OpenTableCommand(*this, AReferenceNodeId, context))
        return false;
    const auto& grid = context.Grid;
    const int r0 = context.Cell().OriginRow;
    const int c0 = context.Cell().OriginColumn;
    FindColumnDefinition(context.Table, c0, grid.ColumnCount, definition);
    // The neighbour to the right, or to the left at the table's edge. It outlives the deletion: if
    // it also covers the deleted column, its span is at least 2 and it is narrowed, not freed.
    THtmlNode* caretCell = context.At(r0, c0 + 1 < grid.ColumnCount ? c0 + 1 : c0 - 1).Node;
    for (const auto& cell : grid.Cells) {
        if (!Covers(cell, c0))
            continue;
        // A cell in just this column goes with its content; a wider one loses one column and keeps
        // its content. Freed nodes leave dangling pointers in the grid, which are not used again.
        if (cell.ColumnSpan < 2) {
            cell.Node->Parent->SyntaxModified = true;
            FreeNode(cell.Node);
        } else
            WriteSpanAttribute(cell.Node, "colspan", cell.ColumnSpan - 1);
    }
    NarrowColumnDefinition(definition);
    ACaretNode = FindCellCaretNode(*this, caretCell);
    AssignNodeIds(context.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

bool THtmlDomDocument::CanMergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId)
{
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    TMergeAnalysis analysis;
    return start != nullptr && end != nullptr && ContainsNode(start) && ContainsNode(end)
        && AnalyzeCellMerge(start, end, analysis);
}

bool THtmlDomDocument::MergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode,
    int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    if (!CanMergeTableCellsById(AStartNodeId, AEndNodeId))
        return false;
    TMergeAnalysis analysis;
    // The result can be ignored because the same analysis has just succeeded on the unchanged
    // document.
    AnalyzeCellMerge(FindNodeById(AStartNodeId), FindNodeById(AEndNodeId), analysis);
    const auto& anchor = analysis.Grid.Cells[static_cast<size_t>(analysis.Anchor)];
    const int rows = analysis.Bottom - analysis.Top + 1;
    // An anchor with rowspan 0 that already covers the full height keeps its attribute and goes on
    // following the end of its group. Otherwise the height is written as a number: rows 1 to 2
    // give rowspan 2.
    if (!(anchor.RowSpanToEnd && anchor.RowSpan == rows))
        WriteSpanAttribute(anchor.Node, "rowspan", rows);
    WriteSpanAttribute(anchor.Node, "colspan", analysis.Right - analysis.Left + 1);
    // Cells come in row order, left to right, so the contents are joined in reading order. A row
    // that loses its last cell here stays in the table, because the anchor's rowspan needs it.
    for (size_t i = 0; i < analysis.Grid.Cells.size(); ++i) {
        if (!analysis.Selected[i] || static_cast<int>(i) == analysis.Anchor)
            continue;
        THtmlNode* cell = analysis.Grid.Cells[i].Node;
        MergeCellContent(anchor.Node, cell);
        cell->Parent->SyntaxModified = true;
        FreeNode(cell);
    }
    ACaretNode = FindCellCaretNode(*this, anchor.Node);
    AssignNodeIds(analysis.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

// For rowspan 0 the counted rows decide: if the cell is in the last row of its group, it covers
// one row and has nothing to split there.
bool THtmlDomDocument::CanSplitTableCellById(uint64_t AReferenceNodeId)
{
    TTableContext context;
    return OpenTableCommand(*this, AReferenceNodeId, context)
        && (context.Cell().RowSpan > 1 || context.Cell().ColumnSpan > 1);
}

bool THtmlDomDocument::SplitTableCellById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ResetCaret(ACaretNode, ACaretOffset);
    TTableContext context;
    if (!CanSplitTableCellById(AReferenceNodeId) || !OpenTableCommand(*this, AReferenceNodeId, context))
        return false;
    const auto cell = context.Cell();
    for (int i = cell.OriginRow; i < cell.OriginRow + cell.RowSpan; ++i) {
        THtmlNode* row = context.Grid.Rows[static_cast<size_t>(i)];
        // Each covered slot except the top left one gets an empty cell: a cell with rowspan 2 and
        // colspan 3 yields five new ones. The content stays in the original cell.
        for (int j = cell.OriginColumn; j < cell.OriginColumn + cell.ColumnSpan; ++j) {
            if (i == cell.OriginRow && j == cell.OriginColumn)
                continue;
            auto copy = CloneElementWithoutId(cell.Node);
            RemoveAttributeEntry(copy.get(), "rowspan");
            RemoveAttributeEntry(copy.get(), "colspan");
            AppendCaretPlaceholder(copy.get());
            // The grid does not know the new cells, yet the order holds: columns are handled left
            // to right, and each new cell goes directly before the next old cell or to the end of
            // the row's cells.
            row->InsertChild(CellInsertionIndex(context.Grid, i, j), std::move(copy));
            row->SyntaxModified = true;
        }
    }
    // Done after the loop; the copies were made with the spans still on the original and had them
    // removed one by one.
    RemoveAttributeEntry(cell.Node, "rowspan");
    RemoveAttributeEntry(cell.Node, "colspan");
    ACaretNode = FindCellCaretNode(*this, cell.Node);
    AssignNodeIds(context.Table);
    MarkModified();
    return ACaretNode != nullptr;
}

}
