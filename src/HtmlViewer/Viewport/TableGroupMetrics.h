#pragma once

// What is known of each table of a block list before it is placed: how wide and how high
// it would like to be and which column widths it would get, one THtmlTableGroupMetrics
// per table key. Computing them takes two full column solves and a seeded solve per
// table, so results live in a process-wide cache (at most 256 entries, oldest out
// first, the first value of a key stays) under a key that covers every input: the rows'
// table attributes, hints, row indexes and section kinds, every cell's measure
// signature, the width in hundredths of a pixel and, for tables showing images, the
// image generation. An entry therefore never goes stale.

#include "HtmlViewer/Viewport/SceneServices.h"

#include <string>
#include <vector>

namespace HtmlViewer {

inline constexpr size_t MaxTableMetricsCacheEntries = 256;
// Entries carry their table model, whose cells hold their HTML; the oldest also leave
// while the entries' estimated bytes exceed this (the newest always stays), so that a
// few large mails cannot pin gigabytes through 256 models.
inline constexpr size_t MaxTableMetricsCacheBytes = size_t(64) << 20;

// One entry per run of table rows with a non-blank key (the first row's key as
// written); without AIncludeFastPathTables, single-column fast-path tables get none.
THtmlTableGroupMetricsMap BuildTableGroupMetricsMap(const THtmlLayoutBlocks& ABlocks, float AWidth,
    bool AIncludeFastPathTables);
// Merges the metrics of one run of rows (ARows, whose first row is AFirstRow) into AMetrics.
void ComputeTableGroupMetrics(THtmlTableGroupMetrics& AMetrics, const std::vector<THtmlLayoutBlock>& ARows,
    const THtmlTableModel& AModel, const THtmlLayoutBlock& AFirstRow, float AWidth);
std::string BuildTableMetricsCacheKey(const std::vector<THtmlLayoutBlock>& ARows, float AWidth);
std::string BuildTableRowsSignature(const std::vector<THtmlLayoutBlock>& ARows);
bool TryGetCachedTableGroupMetrics(const std::string& AKey, THtmlTableGroupMetrics& AMetrics);
void StoreTableGroupMetrics(const std::string& AKey, const THtmlTableGroupMetrics& AMetrics);
size_t TableMetricsCacheCount();
size_t TableMetricsCacheBytes();
// The estimated bytes an entry holds: its fixed part, its widths and its model's cells.
size_t EstimateTableGroupMetricsBytes(const THtmlTableGroupMetrics& AMetrics);

}
