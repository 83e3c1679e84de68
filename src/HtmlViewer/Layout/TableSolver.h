#pragma once

// The column-width solver of tables, tuned for mail rather than for CSS 2 §17.5.2:
// per-column constraints from the markup's hints and the cells' intrinsic widths
// (spanning cells spread their needs over the columns they cover, in stages by column
// class), a ladder of six width vectors from the narrowest acceptable layout to the
// widest useful one, the pick on that ladder that fills a target width, and the
// table-level answer: how wide the table wants to be and how wide each column is.
//
// Presentation tables (tables that mail uses for layout) in auto layout get softening
// factors and 1 px floors; ordinary tables keep 24 px floors. All functions are pure
// functions of their arguments and the measuring context.

#include <cstdint>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"
#include "HtmlViewer/Layout/TableModel.h"

namespace HtmlViewer {

struct THtmlTableColumnConstraint {
    float MinWidth = 0;
    float MaxContentWidth = 0;
    float FixedWidth = 0;
    float PercentWidth = 0; // percent units
    float SpecifiedWidth = 0;
    float IntrinsicPercentWidth = 0;
    float LayoutMinWidthFloor = 0;
    bool HasFixedWidth = false;
    bool Seeded = false;
    bool IsPhantom = false;
};

using THtmlTableColumnConstraints = std::vector<THtmlTableColumnConstraint>;

// -1 phantom, 3 fixed, 0 unseeded, 1 percent, 2 specified, else 0.
int32_t ColumnExtraWidthClass(const THtmlTableColumnConstraint& AConstraint);
// 3 fixed, 2 specified, 1 percent, else 0.
int32_t ColumnSpanClass(const THtmlTableColumnConstraint& AConstraint);

// The measure limit the scene builder measures cells at.
inline constexpr float TableMeasureLimit = 1200;

THtmlTableColumnConstraints BuildTableColumnConstraints(IHtmlTableIntrinsicContext& AContext,
    const THtmlTableModel& AModel, const std::vector<float>& AMinHints, const std::vector<float>& AMinPercentHints,
    const std::vector<float>& AWidthHints, const std::vector<float>& APercentHints, bool ALayoutFixed,
    bool AIsPresentation, float AAvailableWidth, float AMeasureLimit);

// Model cell indexes: the single-column cells in model order, then the spanning ones by
// ascending span (stable).
std::vector<int32_t> OrderCellsBySpan(const THtmlTableModel& AModel);

// Spanning-cell distribution: levels 0 min, 1 percent-min, 2 specified, 3 max-content.
float ColumnMetricAtLevel(const THtmlTableColumnConstraint& AConstraint, int32_t ALevel);
void RaiseColumnMetric(THtmlTableColumnConstraint& AConstraint, int32_t ALevel, float AValue);
void DistributeSpanningWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequired, int32_t ALevel);
void DistributeSpanPercent(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequiredPercent, float AAvailableWidth);
void DistributeFixedSpanWidth(THtmlTableColumnConstraints& AConstraints, int32_t AStartColumn, int32_t ASpan,
    float ARequired, bool AIntoMaxContent, bool AMarkFixed);
void DistributeCellFragmentsOverSpan(IHtmlTableIntrinsicContext& AContext, THtmlTableColumnConstraints& AConstraints,
    int32_t AStartColumn, int32_t ASpan, const THtmlLayoutCell& ACell, int32_t ALevel, bool AUsePreferredWidths,
    float AMeasureLimit);

// Column width resolution.
float ColumnShrinkFloor(const THtmlTableColumnConstraint& AConstraint, float ABase);
float ColumnGrowthWeight(const THtmlTableColumnConstraint& AConstraint, bool ASecondTable);
void NormalizeColumnPercents(THtmlTableColumnConstraints& AConstraints, float AAvailableWidth);
void BuildColumnWidthLadder(const THtmlTableColumnConstraints& AConstraints, float ATarget, bool ALayoutFixed,
    std::vector<float>& AMin, std::vector<float>& APercent, std::vector<float>& ASoft, std::vector<float>& AMax);
std::vector<float> BuildIntrinsicColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin);
std::vector<float> BuildContentColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin, const std::vector<float>& APercent, const std::vector<float>& ASoft);
std::vector<float> BuildRelaxedColumnWidths(const THtmlTableColumnConstraints& AConstraints,
    const std::vector<float>& AMin, const std::vector<float>& APercent, const std::vector<float>& ASoft,
    const std::vector<float>& AContent, const std::vector<float>& AMax);
float SumColumnWidths(const std::vector<float>& AWidths);
void DistributeExtraColumnWidth(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float AExtra);
void RestoreColumnMinWidths(std::vector<float>& AWidths, const std::vector<float>& AMin);
void ShrinkColumnWidthsToFloors(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float ATarget, const std::vector<float>& AFloors, bool AProtectFixed);
void SqueezeColumnWidthsToTarget(std::vector<float>& AWidths, const THtmlTableColumnConstraints& AConstraints,
    float ATarget, float AFloorBase);
std::vector<float> ResolveColumnWidths(const THtmlTableColumnConstraints& AConstraints, float ATarget, bool ALayoutFixed);

// The table-level solve.
struct THtmlTableWidthSolution {
    float GridMinWidth = 0;
    float GridMaxWidth = 0;
    float IntrinsicPreferredWidth = 0;
    float SoftPreferredWidth = 0;
    float ContentPreferredWidth = 0;
    float MinTableWidth = 0;
    float UsedWidth = 0;
    float ColumnAreaWidth = 0;
    // Columns with a px width of their author (cells or col elements) and with a percent
    // width, and the width of the columns when each takes its px width (at least its
    // minimum) or, when auto, its widest content, with the spacing between them.
    int32_t PxWidthColumns = 0;
    int32_t PercentWidthColumns = 0;
    float ModelPreferredWidth = 0;
    std::vector<float> ModelColumnWidths;
    // Per column: true for a column with a px width of its author.
    std::vector<bool> ModelPxColumns;
};

THtmlTableWidthSolution SolveTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
    const THtmlLayoutBlock& ATableBlock, float AAvailableWidth, float AMeasureLimit);
// AContentWidth includes the spacing between columns; the result does not.
std::vector<float> SolveSeededColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
    float AContentWidth, int32_t AColumnCountHint, const std::vector<float>& ASeedWidths, float ACellSpacing,
    bool ALayoutFixed, bool AIsPresentation, float AMeasureLimit);
bool IsCardLikePresentationTable(const THtmlTableModel& AModel);
// Non-negative entries plus the spacing between them.
float TotalColumnWidth(const std::vector<float>& AWidths, float ACellSpacing);

}
