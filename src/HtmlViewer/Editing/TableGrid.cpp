// The logical grid of a table, its column definitions, and the column-width command.

#include "HtmlViewer/Editing/TableGrid.h"

#include <string>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Digits only; AValue is set when the text is a number of at most seven digits.
bool TryReadSmallInteger(std::string_view AText, int& AValue)
{
    // Signs and spaces are rejected, leading zeros accepted. After a failure the value may hold
    // the digits read so far, as with "12x", so callers must look at the result. Seven digits
    // cannot overflow the int.
    AValue = 0;
    if (AText.empty() || AText.size() > 7)
        return false;
    for (char c : AText) {
        if (c < '0' || c > '9')
            return false;
        AValue = AValue * 10 + (c - '0');
    }
    return true;
}

// Starts from the cell's parent, so the table found is one that contains the cell.
THtmlNode* NearestTableAbove(THtmlNode* ACell)
{
    return ACell != nullptr ? FindAncestorElement(ACell->Parent, { "table" }) : nullptr;
}

}

// Rows come in document order from any depth below the table, which includes thead, tbody and
// tfoot. Nested tables are left out: the walk enters neither another table nor the content of a
// row.
std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable)
{
    std::vector<THtmlNode*> rows;
    WalkPreOrder(ATable, [&](THtmlNode* node) {
        if (node != ATable && node->IsTag("table"))
            return false;
        if (node->IsTag("tr")) {
            rows.push_back(node);
            return false;
        }
        return true;
    });
    return rows;
}

// Looks at direct children, so cells of a table nested inside a cell are not included.
std::vector<THtmlNode*> GetRowCells(THtmlNode* ARow)
{
    std::vector<THtmlNode*> cells;
    if (ARow == nullptr)
        return cells;
    for (int i = 0; i < ARow->Children.Count(); ++i) {
        if (IsEditorTableCell(ARow->Children[i]))
            cells.push_back(ARow->Children[i]);
    }
    return cells;
}

// A missing or empty attribute counts as 1 and succeeds. Text that is no number, 0, or a value
// above TableSpanLimit fails and leaves ASpan at 1; rowspan 0 therefore has to be handled before
// this call.
bool TryReadSpanAttribute(const THtmlNode* ANode, std::string_view AName, int& ASpan)
{
    ASpan = 1;
    if (ANode == nullptr)
        return false;
    const std::string value = ANode->Attr(AName);
    if (value.empty())
        return true;
    int number = 0;
    if (!TryReadSmallInteger(value, number) || number < 1 || number > TableSpanLimit)
        return false;
    ASpan = number;
    return true;
}

// Places each cell at the first free column of its row and writes its number into the slots it
// covers. If row 0 has A with rowspan 2 and B, and row 1 has C, the slots become 1 2 and 1 3.
// Success means a rectangle without gaps or overlaps, which the table commands depend on. After a
// failure AGrid may be partly filled and must not be used.
bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid)
{
    AGrid = TTableLogicalGrid {};
    if (ATable == nullptr)
        return false;
    AGrid.Rows = CollectTableRows(ATable);
    const int rowCount = static_cast<int>(AGrid.Rows.size());
    if (rowCount == 0)
        return false;
    AGrid.Slots.assign(AGrid.Rows.size(), {});
    for (int r = 0; r < rowCount; ++r) {
        THtmlNode* group = AGrid.Rows[r]->Parent;
        int c = 0;
        for (THtmlNode* cell : GetRowCells(AGrid.Rows[r])) {
            auto& slots = AGrid.Slots[r];
            // Skips columns already taken by cells reaching down from rows above.
            while (c < static_cast<int>(slots.size()) && slots[c] != 0)
                ++c;
            TTableLogicalCell entry;
            entry.Node = cell;
            entry.OriginRow = r;
            entry.OriginColumn = c;
            int zero = -1;
            // Rowspan 0 is turned into the number of rows up to the end of the group, so that the
            // rest of the code can calculate with it. RowSpanToEnd records that the attribute
            // itself must not be replaced by that number.
            if (TryReadSmallInteger(cell->Attr("rowspan"), zero) && zero == 0) {
                entry.RowSpanToEnd = true;
                entry.RowSpan = 1;
                while (r + entry.RowSpan < rowCount && AGrid.Rows[r + entry.RowSpan]->Parent == group)
                    ++entry.RowSpan;
            } else if (!TryReadSpanAttribute(cell, "rowspan", entry.RowSpan))
                return false;
            if (!TryReadSpanAttribute(cell, "colspan", entry.ColumnSpan))
                return false;
            // A rowspan reaching past the last row is refused and not cut to fit, so the stored
            // span agrees with the attribute.
            if (entry.RowSpan > TableSpanLimit || r + entry.RowSpan > rowCount
                || c + entry.ColumnSpan > TableSpanLimit)
                return false;
            // A span that leaves its row group is refused as well.
            for (int i = r + 1; i < r + entry.RowSpan; ++i) {
                if (AGrid.Rows[i]->Parent != group)
                    return false;
            }
            for (int i = r; i < r + entry.RowSpan; ++i) {
                if (static_cast<int>(AGrid.Slots[i].size()) < c + entry.ColumnSpan)
                    AGrid.Slots[i].resize(static_cast<size_t>(c + entry.ColumnSpan), 0);
            }
            // The loop above checked only the first column for being free. A wide cell can still
            // run into one that hangs down from above, and such an overlap makes the table
            // unusable here.
            for (int i = r; i < r + entry.RowSpan; ++i) {
                for (int j = c; j < c + entry.ColumnSpan; ++j) {
                    if (AGrid.Slots[i][j] != 0)
                        return false;
                }
            }
            AGrid.Cells.push_back(entry);
            const int number = static_cast<int>(AGrid.Cells.size());
            for (int i = r; i < r + entry.RowSpan; ++i) {
                for (int j = c; j < c + entry.ColumnSpan; ++j)
                    AGrid.Slots[i][j] = number;
            }
            c += entry.ColumnSpan;
        }
    }
    for (const auto& slots : AGrid.Slots)
        AGrid.ColumnCount = std::max(AGrid.ColumnCount, static_cast<int>(slots.size()));
    if (AGrid.ColumnCount == 0)
        return false;
    // Rows are padded to the widest one, so a row that is too short shows up as a 0 and is
    // refused.
    for (auto& slots : AGrid.Slots) {
        slots.resize(static_cast<size_t>(AGrid.ColumnCount), 0);
        for (int slot : slots) {
            if (slot == 0)
                return false;
        }
    }
    return true;
}

// The outputs are reset first, and ATable and ACellIndex are set on success only. A cell that the
// grid does not list, such as one that is not a direct child of a collected row, counts as not
// found.
bool LocateTableCell(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int& ACellIndex)
{
    ATable = nullptr;
    AGrid = TTableLogicalGrid {};
    ACellIndex = -1;
    THtmlNode* cell = FindAncestorElement(ANode, { "td", "th" });
    THtmlNode* table = NearestTableAbove(cell);
    if (table == nullptr || !BuildTableLogicalGrid(table, AGrid))
        return false;
    for (size_t i = 0; i < AGrid.Cells.size(); ++i) {
        if (AGrid.Cells[i].Node == cell) {
            ATable = table;
            ACellIndex = static_cast<int>(i);
            return true;
        }
    }
    AGrid = TTableLogicalGrid {};
    return false;
}

// Recognises a row without cells of its own whose columns are all covered by rowspans from above,
// as a merge across rows can leave behind. Such a row looks empty but holds up the spans.
bool IsSpannedEmptyTableRow(THtmlNode* ARow)
{
    if (ARow == nullptr || !GetRowCells(ARow).empty())
        return false;
    THtmlNode* table = FindAncestorElement(ARow->Parent, { "table" });
    TTableLogicalGrid grid;
    if (table == nullptr || !BuildTableLogicalGrid(table, grid) || grid.ColumnCount <= 0)
        return false;
    for (size_t r = 0; r < grid.Rows.size(); ++r) {
        if (grid.Rows[r] != ARow)
            continue;
        for (int slot : grid.Slots[r]) {
            if (slot == 0)
                return false;
        }
        return true;
    }
    return false;
}

// Assigns columns to col and colgroup elements from left to right. With a col of span 2 followed
// by a plain col, columns 0 and 1 belong to the first and column 2 to the second. A column without
// definition is no failure: the result is true, with the definition at its default values and
// DefinedColumns telling how many columns are described.
bool FindColumnDefinition(THtmlNode* ATable, int AColumn, int AColumnCount, TTableColumnDefinition& ADefinition)
{
    ADefinition = TTableColumnDefinition {};
    if (ATable == nullptr || AColumn < 0 || AColumn >= AColumnCount)
        return false;
    struct TEntry {
        THtmlNode* Node;
        TTableColumnDefinitionKind Kind;
    };
    std::vector<TEntry> entries;
    for (int i = 0; i < ATable->Children.Count(); ++i) {
        THtmlNode* child = ATable->Children[i];
        if (child->IsTag("col"))
            entries.push_back({ child, TTableColumnDefinitionKind::ColElement });
        else if (child->IsTag("colgroup")) {
            // A colgroup with col children is represented by these; its own span counts when it
            // has none.
            bool anyCol = false;
            for (int j = 0; j < child->Children.Count(); ++j) {
                if (child->Children[j]->IsTag("col")) {
                    entries.push_back({ child->Children[j], TTableColumnDefinitionKind::ColElement });
                    anyCol = true;
                }
            }
            if (!anyCol)
                entries.push_back({ child, TTableColumnDefinitionKind::SpanningColgroup });
        }
    }
    int position = 0;
    bool recorded = false;
    for (const auto& entry : entries) {
        int span = 1;
        // The loop goes on after the column is found, so that an invalid span or too many columns
        // further right also lead to a refusal.
        if (!TryReadSpanAttribute(entry.Node, "span", span) || position + span > AColumnCount) {
            ADefinition = TTableColumnDefinition {};
            ADefinition.DefinedColumns = position;
            return false;
        }
        if (!recorded && position <= AColumn && AColumn < position + span) {
            ADefinition.Kind = entry.Kind;
            ADefinition.Node = entry.Node;
            ADefinition.Span = span;
            ADefinition.FirstColumn = position;
            recorded = true;
        }
        position += span;
    }
    ADefinition.DefinedColumns = position;
    return true;
}

// An id has to be unique in a document, so the copy must not carry it.
std::unique_ptr<THtmlNode> CloneElementWithoutId(const THtmlNode* AElement)
{
    auto clone = CloneElementShallow(AElement);
    const int index = clone->Attributes.IndexOfName("id");
    if (index >= 0)
        clone->Attributes.Delete(index);
    return clone;
}

// Spans of 1 or less are expressed by removing the attribute, since 1 is the default. This also
// replaces a rowspan of 0, so callers that want to keep it must not call this.
void WriteSpanAttribute(THtmlNode* ANode, std::string_view AName, int AValue)
{
    if (ANode == nullptr)
        return;
    const int index = ANode->Attributes.IndexOfName(AName);
    if (AValue > 1) {
        if (index >= 0)
            ANode->Attributes[index].Value = std::to_string(AValue);
        else
            ANode->Attributes.Add(std::string(AName), std::to_string(AValue));
    } else if (index >= 0)
        ANode->Attributes.Delete(index);
    ANode->SyntaxModified = true;
}

// Returns an index into the row's children, which may hold text and comments besides cells. Column
// positions come from the grid, while the index is looked up in the row as it is now, so the
// result stays usable after earlier insertions. Without a cell further right it is the place
// behind the last cell, or 0 in a row without cells.
int CellInsertionIndex(const TTableLogicalGrid& AGrid, int ARow, int AColumn)
{
    THtmlNode* row = AGrid.Rows.at(static_cast<size_t>(ARow));
    const TTableLogicalCell* next = nullptr;
    for (const auto& cell : AGrid.Cells) {
        if (cell.OriginRow == ARow && cell.OriginColumn > AColumn
            && (next == nullptr || cell.OriginColumn < next->OriginColumn))
            next = &cell;
    }
    if (next != nullptr) {
        const int index = row->Children.IndexOf(next->Node);
        if (index >= 0)
            return index;
    }
    for (int i = row->Children.Count() - 1; i >= 0; --i) {
        if (IsEditorTableCell(row->Children[i]))
            return i + 1;
    }
    return 0;
}

// Provides a col element that stands for AColumn alone, so that a width set on it does not affect
// other columns. Elements that describe several columns are split, missing ones are created, and
// ADefinition no longer matches the table afterwards.
bool EnsureColumnElement(THtmlNode* ATable, const TTableColumnDefinition& ADefinition, int AColumn,
    THtmlNode*& ACol)
{
    ACol = nullptr;
    const bool inRange = AColumn >= ADefinition.FirstColumn && AColumn < ADefinition.FirstColumn + ADefinition.Span;
    switch (ADefinition.Kind) {
    case TTableColumnDefinitionKind::ColElement: {
        THtmlNode* col = ADefinition.Node;
        if (col == nullptr || col->Parent == nullptr || !inRange)
            return false;
        if (ADefinition.Span == 1) {
            ACol = col;
            return true;
        }
        // The span is removed before copying, or each copy would again stand for several columns.
        const int span = col->Attributes.IndexOfName("span");
        if (span >= 0)
            col->Attributes.Delete(span);
        col->SyntaxModified = true;
        THtmlNode* parent = col->Parent;
        int index = parent->Children.IndexOf(col);
        ACol = AColumn == ADefinition.FirstColumn ? col : nullptr;
        // For first column 1 and span 3, the existing col keeps column 1 and two copies follow for
        // 2 and 3; with AColumn 2 the first copy is returned.
        for (int k = 1; k < ADefinition.Span; ++k) {
            THtmlNode* copy = parent->InsertChild(++index, CloneElementWithoutId(col));
            if (ADefinition.FirstColumn + k == AColumn)
                ACol = copy;
        }
        parent->SyntaxModified = true;
        return true;
    }
    case TTableColumnDefinitionKind::SpanningColgroup: {
        THtmlNode* group = ADefinition.Node;
        if (group == nullptr || !inRange)
            return false;
        // The span gives way to that many col children, since a colgroup that contains col
        // elements takes its columns from them.
        const int span = group->Attributes.IndexOfName("span");
        if (span >= 0)
            group->Attributes.Delete(span);
        group->SyntaxModified = true;
        for (int k = 0; k < ADefinition.Span; ++k) {
            THtmlNode* col = group->AppendChild(NewEditorElement("col"));
            if (ADefinition.FirstColumn + k == AColumn)
                ACol = col;
        }
        return true;
    }
    case TTableColumnDefinitionKind::None:
        break;
    }
    if (ATable == nullptr || AColumn < ADefinition.DefinedColumns)
        return false;
    // Columns are counted from the left, so the gap up to AColumn must be filled too: with one
    // column defined and AColumn 3, three col elements are made for columns 1 to 3.
    auto group = NewEditorElement("colgroup");
    for (int column = ADefinition.DefinedColumns; column <= AColumn; ++column)
        ACol = group->AppendChild(NewEditorElement("col"));
    // The new group goes in front of the first row or row group, and thus behind a caption and
    // earlier column definitions placed there.
    THtmlNode* before = nullptr;
    for (int i = 0; i < ATable->Children.Count() && before == nullptr; ++i) {
        THtmlNode* child = ATable->Children[i];
        if (child->IsTag("thead") || child->IsTag("tbody") || child->IsTag("tfoot") || child->IsTag("tr"))
            before = child;
    }
    InsertChildBefore(ATable, before, std::move(group));
    ATable->SyntaxModified = true;
    return true;
}

bool THtmlDomDocument::CanSetTableColumnWidthById(uint64_t AReferenceNodeId)
{
    THtmlNode* node = FindNodeById(AReferenceNodeId);
    THtmlNode* table = nullptr;
    TTableLogicalGrid grid;
    int cell = -1;
    if (node == nullptr || !ContainsNode(node) || !LocateTableCell(node, table, grid, cell))
        return false;
    TTableColumnDefinition definition;
    if (!FindColumnDefinition(table, grid.Cells[cell].OriginColumn, grid.ColumnCount, definition))
        return false;
    return definition.Node == nullptr || definition.Node->Parent != nullptr;
}

bool THtmlDomDocument::SetTableColumnWidthById(uint64_t AReferenceNodeId, int AWidthPx)
{
    // Widths from 24 to 4096 pixels are accepted, both limits included. The results of the lookups
    // below can go unchecked because the query has just made the same ones successfully.
    if (AWidthPx < 24 || AWidthPx > 4096 || !CanSetTableColumnWidthById(AReferenceNodeId))
        return false;
    THtmlNode* table = nullptr;
    TTableLogicalGrid grid;
    int cell = -1;
    LocateTableCell(FindNodeById(AReferenceNodeId), table, grid, cell);
    const int column = grid.Cells[cell].OriginColumn;
    TTableColumnDefinition definition;
    FindColumnDefinition(table, column, grid.ColumnCount, definition);
    const std::string width = std::to_string(AWidthPx) + "px";
    // If the defining element already has this width, the call ends before a span is split for
    // nothing, and the document is not marked as modified. False thus also means that there was
    // nothing to change.
    if (definition.Node != nullptr) {
        const std::string style = definition.Node->Attributes.Value("style");
        if (SetStyleDeclaration(style, "width", width) == style)
            return false;
    }
    THtmlNode* col = nullptr;
    if (!EnsureColumnElement(table, definition, column, col) || col == nullptr)
        return false;
    const std::string style = SetStyleDeclaration(col->Attributes.Value("style"), "width", width);
    const int index = col->Attributes.IndexOfName("style");
    if (index >= 0)
        col->Attributes[index].Value = style;
    else
        col->Attributes.Add("style", style);
    col->SyntaxModified = true;
    // Splitting or creating definitions may have added elements, which get their ids here.
    AssignNodeIds(table);
    MarkModified();
    return true;
}

}
