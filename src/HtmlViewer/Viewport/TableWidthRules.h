#pragma once

// How wide a mail table becomes in its band once its columns are solved. Mail tables are
// often auto-width layout tables whose intent (full width, shrink to content or between)
// shows only in their column hints, percentages and contents; these rules turn a
// column-width solution and the table's group metrics into that width. Also the small
// operations on column-width arrays, a table's column count, the height of a cell's
// paragraphs, and the doors through which the viewer calls the table solver with its
// own measuring contexts (intrinsic widths measured up to 1200 px).

#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Layout/TableSolver.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <string>
#include <vector>

namespace HtmlViewer {

class THtmlBitmap;

// The larger of the summed percent hints and the largest minimum percent hint, as a
// fraction 0..1 (called the share).
float TableHintPercentCoverage(const THtmlLayoutBlock& ATable);
bool IsShrinkToFitPresentationTable(const THtmlLayoutBlock& ATable, float AShare);
float GetSolvedTablePreferredWidth(const THtmlTableWidthSolution& ASolution, const THtmlTableGroupMetrics& AMetrics,
    bool AHasMetrics);
float ClampShrinkToFitTableWidth(const THtmlLayoutBlock& ATable, float AAvailableWidth, float AMinimum, float APreferred);
float ResolvePreferredTableWidth(const THtmlLayoutBlock& ATable, const THtmlTableWidthSolution& ASolution,
    const THtmlTableGroupMetrics& AMetrics, bool AHasMetrics, float AAvailableWidth);
bool ShouldTableFillAvailableWidth(const THtmlLayoutBlock& ATable, const THtmlTableModel& AModel,
    const THtmlTableWidthSolution& ASolution, float AAvailableWidth);
bool TableGroupMetricsHasValues(const THtmlTableGroupMetrics& AMetrics);

// max(declared, max(0, ColumnIndex) + span of every cell (at most 96)) within 1..96.
int32_t ComputeTableColumnCount(const std::vector<THtmlLayoutCell>& ACells, int32_t ADeclaredCount);

void MergeColumnWidthsMax(std::vector<float>& ATarget, const std::vector<float>& ASource);
std::vector<float> ScaleWidthsToTotal(const std::vector<float>& AWidths, float ATotal);
std::vector<float> BlendWidths(const std::vector<float>& A, const std::vector<float>& B, float AWeight);
std::string FormatWidthList(const std::vector<float>& AWidths);
// The plain text with line breaks and tabs as spaces, trimmed, at most 60 characters.
std::string CellLogText(const THtmlLayoutCell& ACell);

// The laid-out height of the cell's runs at a width (cached; 0 without paragraphs).
float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth);
// The cell's measured height with its decoded image (null: none).
float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap);

// The table solver with the viewer's contexts.
float ComputeCellIntrinsicMinWidth(const THtmlLayoutCell& ACell);
float ComputeCellIntrinsicPreferredWidth(const THtmlLayoutCell& ACell);
THtmlTableWidthSolution SolveTableWidthsForViewer(const THtmlTableModel& AModel, const THtmlLayoutBlock& ATable,
    float AAvailableWidth);
std::vector<float> SolveSeededColumnWidthsForViewer(const THtmlTableModel& AModel, float AContentWidth,
    int32_t AColumnCount, const std::vector<float>& ASeedWidths, float ACellSpacing, bool ALayoutFixed,
    bool AIsPresentation);

}
