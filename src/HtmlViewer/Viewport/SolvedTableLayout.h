#pragma once

// A table of a mail as the viewer places it: a run of table-row blocks sharing one key
// becomes the table's rect, model, column widths, one rect per row and a rect and a
// metadata record per cell, with a trace of how the width was found.
//
// Two roads lead there. Newsletter skeletons are mostly stacks of one-cell rows (spacer
// rows, image rows, full-width content rows): those take the single-column fast path,
// which needs no column solving. Every other table goes through the table model and the
// column-width solver, where group metrics of the same table can supply the column
// widths (unchanged within 1.5 px, 2.5 px for presentation tables) or seed the solver
// (within 20 %, 30 % for presentation tables).

#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Layout/TableRowHeights.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <string>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

struct THtmlSolvedTableLayout {
    TRectF Rect;
    std::vector<THtmlLayoutBlock> TableRows;
    THtmlTableModel TableModel;
    std::vector<TRectF> TableRowRects;
    std::vector<float> TableColumnWidths;
    float TableCellSpacing = 0;
    bool TableBorderCollapse = false;
    std::string TableKey;
    // Parallel, one entry per placed cell in model order.
    std::vector<std::string> Cells;
    std::vector<THtmlLayoutCell> CellItems;
    std::vector<TRectF> CellRects;
    std::vector<THtmlPaintTableCellMeta> TableCells;
    THtmlPaintTableSolverTrace SolverTrace;
    // The first row the fast pass placed on an estimate (the row count when none): its
    // cells and those after it get no text break or resume signature, so an update
    // against them always lays out again.
    int32_t EstimatedFromRow = 0x7fffffff;
};

// ARows placed in the area (AX, AY, AAvailableWidth); AOuterLeft and AOuterWidth bound
// the outermost box the table may grow into (scene building: 0 and the scene width).
// AMetrics and AViewport may be null. AKernel and ABlockIndex (of the first row) let a
// row the kernel placed take its box from its fragment.
THtmlSolvedTableLayout SolveTableGroupLayout(const std::vector<THtmlLayoutBlock>& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AMetrics,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex);
// The same with rows the caller gives up (they become the layout's rows uncopied).
THtmlSolvedTableLayout SolveTableGroupLayout(std::vector<THtmlLayoutBlock>&& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AMetrics,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex);
bool TrySolveSingleColumnTableLayout(const std::vector<THtmlLayoutBlock>& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, THtmlViewerViewport* AViewport,
    const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout);
bool IsSingleColumnFastPathTable(const THtmlLayoutBlock& AFirstRow, const THtmlTableModel& AModel);
void FillSolvedTableCells(THtmlSolvedTableLayout& ALayout);
void ApplySolvedTableLayoutToPaintItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& ALayout);
// The same, moving what the item takes out of ALayout.
void ApplySolvedTableLayoutToPaintItem(THtmlPaintItem& AItem, THtmlSolvedTableLayout&& ALayout);
// max(TableColumnCount, the columns its cells reach) within 1..96.
int32_t EffectiveTableColumnCount(const THtmlLayoutBlock& ABlock);
THtmlLayoutBlock CopyBlockWithoutWidthLimits(const THtmlLayoutBlock& ABlock);

// Row heights of solved columns, with the viewer's cell measure for the viewport (a cell
// whose image is loaded is measured with it) or the one without a viewport.
void MeasureTableRowHeights(THtmlViewerViewport* AViewport, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments);
void MeasureTableRowHeightsWithoutViewer(const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments);

// Cell tests.
// No-break spaces, line breaks and tabs as spaces, something is left after trimming.
bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText);
bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns);
bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell);
bool IsPlainImageCell(const THtmlLayoutCell& ACell);
// A cell of a width in pixels that holds nothing but an image no wider (a spacer of old
// mail), and a table whose cells are all such.
bool IsImageSpacerCell(const THtmlLayoutCell& ACell);
bool IsImageSpacerTable(const THtmlTableModel& AModel);
// The widest cell image shown at its natural width (with the cell's chrome), at most 1200.
float WidestNaturalCellImageWidth(const THtmlTableModel& AModel);
bool CellsDeclareFullWidth(const THtmlTableModel& AModel);
void TryGetCellTextBreak(const THtmlLayoutCell& ACell, const std::string& AText, const TRectF& ARect, bool& AHasBreak,
    THtmlTextLayoutBreakToken& AToken);
TRectF OffsetCellRectByRelativePosition(const TRectF& ARect, const THtmlLayoutCell& ACell);

}
