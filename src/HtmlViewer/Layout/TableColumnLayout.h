#pragma once

// The table solver as the layout uses it: one table's row blocks become its model, its
// width solution and its column widths. The layout has no viewer to measure with, so
// the process-wide context of this file measures text with the engine's text
// measurement, takes images at their declared sizes and lays nested tables out and
// solves them in turn (to a nesting depth of 8). The viewer passes its own context.

#include <cstdint>
#include <memory>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"
#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Layout/TableSolver.h"

namespace HtmlViewer {

struct THtmlLayoutTableSolve {
    THtmlTableModel Model;
    THtmlTableWidthSolution Solution;
    // One width per column, spacing not included; their sum plus the spacing is the
    // table's inner width.
    std::vector<float> ColumnWidths;
};

// The context the layout measures cells with; shared by every thread.
IHtmlTableIntrinsicContext& LayoutTableIntrinsicContext();

// How many nested HTML documents that context has laid out and solved on this thread
// (widths it already knew are not counted): the work of measuring nested tables.
uint64_t LayoutNestedTableLayoutCount();

// The rows of one table (CollectTableRowBlocks) at the width available to the table.
THtmlLayoutTableSolve SolveLayoutTable(IHtmlTableIntrinsicContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    float AAvailableWidth);
// The table whose first row block is ABlocks[AFirstRowBlock], with the layout's context.
THtmlLayoutTableSolve SolveLayoutTable(const THtmlLayoutBlocks& ABlocks, size_t AFirstRowBlock, float AAvailableWidth);

}
