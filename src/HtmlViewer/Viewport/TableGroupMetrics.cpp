/*
 * Groups adjacent table rows by key and gives each group a metrics record, from the shared cache
 * or from fresh solves. BuildTableGroupMetricsMap drives it: it cuts out a run, builds the run's
 * key, asks the cache, and on a miss builds the model, computes and stores. The cache functions
 * share one object behind one mutex. That mutex is not recursive, so code holding it must not call
 * another function that locks it; the byte estimate takes no lock and may be called there.
 */
#include "HtmlViewer/Viewport/TableGroupMetrics.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"
#include "HtmlViewer/Viewport/TableWidthRules.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

// Lock guards the other three members, which must change together: each key in Entries stands once
// in Order, and Bytes counts its metrics and its key text.
struct TTableMetricsCache {
    std::mutex Lock;
    std::unordered_map<std::string, THtmlTableGroupMetrics> Entries;
    // Keys in the order they were stored. A lookup does not move its key, so the front is the
    // oldest entry, not the least used.
    std::deque<std::string> Order;
    size_t Bytes = 0;
};

// An estimate from string lengths, not capacities, so the real heap use can be higher. Storing and
// evicting must both go through it, or Bytes would drift.
size_t CellBytes(const THtmlLayoutCell& ACell)
{
    size_t bytes = sizeof(THtmlLayoutCell) + ACell.Text.size() + ACell.ContentHtml.size() + ACell.NestedHtml.size()
        + ACell.ImageUrl.size() + ACell.BackgroundImageUrl.size() + ACell.LinkHref.size();
    for (const THtmlLayoutRun& run : ACell.Runs)
        bytes += sizeof(THtmlLayoutRun) + run.Text.size() + run.Object().ImageUrl.size() + run.LinkHref.size();
    return bytes;
}

// A function-local static is built on first use, and C++ makes that first call safe across
// threads.
TTableMetricsCache& Cache()
{
    static TTableMetricsCache cache;
    return cache;
}

// Scaled by 100 before rounding, so 12.34 is handed on as 1234 and differences well below a
// hundredth do not split keys.
std::string N(double AValue) { return RoundedKeyNumber(AValue * 100.0); }

// Fields only grow, so merging several runs of one table leaves the largest value of each.
void Raise(float& AField, float ACandidate) { AField = std::max(AField, ACandidate); }

}

// Ignores ASCII case just as the run search in BuildTableGroupMetricsMap does; the two must agree
// on which keys name the same table.
bool TableGroupMetricsKeyLess::operator()(const std::string& A, const std::string& B) const
{
    return Velmora::Core::AsciiCompareIgnoreCase(A, B) < 0;
}

std::string BuildTableRowsSignature(const std::vector<THtmlLayoutBlock>& ARows)
{
    // front() needs a row, so an empty run gets an empty signature.
    if (ARows.empty())
        return {};
    // Table-wide attributes are read from the first row alone; the other rows add their column
    // count, row index, section kind and cells.
    const THtmlLayoutBlock& r = ARows.front();
    std::string text = "key=" + std::string(Trim(r.TableKey));
    text += "|rows=" + std::to_string(ARows.size());
    text += "|spacing=" + N(r.TableCellSpacing);
    text += "|tablepad=" + N(r.Table().TablePaddingLeft) + "/" + N(r.Table().TablePaddingTop) + "/" + N(r.Table().TablePaddingRight) + "/"
        + N(r.Table().TablePaddingBottom);
    text += "|height=" + N(r.Table().TableHeightPx) + "|minheight=" + N(r.Table().TableMinHeightPx);
    text += std::string("|fixed=") + (r.TableLayoutFixed ? "1" : "0") + "|present=" + (r.TableIsPresentation ? "1" : "0")
        + "|collapse=" + (r.TableBorderCollapse ? "1" : "0");
    text += "|mins=" + FormatSingleListKey(r.Table().TableColumnMinHints) + "|minpct=" + FormatSingleListKey(r.Table().TableColumnMinPercentHints)
        + "|hints=" + FormatSingleListKey(r.Table().TableColumnHints) + "|hintpct=" + FormatSingleListKey(r.Table().TableColumnPercentHints);
    for (size_t i = 0; i < ARows.size(); ++i) {
        const THtmlLayoutBlock& row = ARows[i];
        text += "|r" + std::to_string(i) + ":" + std::to_string(row.Table().TableColumnCount) + ":"
            + std::to_string(row.Table().TableRowIndex) + ":" + std::to_string(static_cast<int>(row.Table().TableSectionKind));
        // Cells may be shorter than CellItems; a cell without a text entry is signed with an empty
        // string.
        for (size_t c = 0; c < row.Table().CellItems.size(); ++c)
            text += "|c" + BuildCellMeasureSignature(row.Table().CellItems[c], c < row.Table().Cells.size() ? row.Table().Cells[c] : std::string());
    }
    // Hashing keeps the key short however many cells the table has.
    return Md5Hex(text);
}

std::string BuildTableMetricsCacheKey(const std::vector<THtmlLayoutBlock>& ARows, float AWidth)
{
    std::string key = "table-metrics|" + BuildTableRowsSignature(ARows) + "|w=" + N(AWidth);
    // Added for tables with images only, so a newly loaded image does not make the entries of text
    // tables unreachable.
    if (BlocksReferenceImages(ARows))
        key += "|img=" + std::to_string(GetCurrentImageGeneration());
    return key + FastPassKeySuffix(CurrentSceneBuildContext().ActiveViewport);
}

bool TryGetCachedTableGroupMetrics(const std::string& AKey, THtmlTableGroupMetrics& AMetrics)
{
    TTableMetricsCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    const auto found = cache.Entries.find(AKey);
    if (found == cache.Entries.end())
        return false;
    // Copied while the lock is held, because another thread may evict the entry as soon as it is
    // released. On a miss AMetrics stays untouched.
    AMetrics = found->second;
    return true;
}

void StoreTableGroupMetrics(const std::string& AKey, const THtmlTableGroupMetrics& AMetrics)
{
    TTableMetricsCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    const size_t bytes = EstimateTableGroupMetricsBytes(AMetrics) + AKey.size();
    // A key already present leaves before Order and Bytes change; otherwise it would be queued and
    // counted twice.
    if (!cache.Entries.emplace(AKey, AMetrics).second)
        return;
    cache.Order.push_back(AKey);
    cache.Bytes += bytes;
    // With entries of 30, 30 and a new 20 MiB the sum of 80 exceeds 64, so the first leaves and 50
    // remain. A single entry of 70 MiB stays, as the byte rule needs more than one.
    while (cache.Order.size() > MaxTableMetricsCacheEntries
        || (cache.Bytes > MaxTableMetricsCacheBytes && cache.Order.size() > 1)) {
        const auto oldest = cache.Entries.find(cache.Order.front());
        if (oldest != cache.Entries.end()) {
            // The size is taken before the erase, which frees what it is computed from. The min
            // keeps the unsigned total from wrapping below zero.
            cache.Bytes -= std::min(cache.Bytes, EstimateTableGroupMetricsBytes(oldest->second) + oldest->first.size());
            cache.Entries.erase(oldest);
        }
        cache.Order.pop_front();
    }
}

size_t EstimateTableGroupMetricsBytes(const THtmlTableGroupMetrics& AMetrics)
{
    size_t bytes = sizeof(THtmlTableGroupMetrics) + AMetrics.ColumnWidths.size() * sizeof(float)
        + AMetrics.Model.Slots.size() * sizeof(THtmlTableModelSlot) + AMetrics.Model.Rows.size() * sizeof(THtmlTableModelRow);
    for (const THtmlTableModelCell& cell : AMetrics.Model.Cells)
        bytes += CellBytes(cell.Cell) + cell.CellText.size();
    return bytes;
}

size_t TableMetricsCacheBytes()
{
    TTableMetricsCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Bytes;
}

size_t TableMetricsCacheCount()
{
    TTableMetricsCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Entries.size();
}

void ComputeTableGroupMetrics(THtmlTableGroupMetrics& AMetrics, const std::vector<THtmlLayoutBlock>& ARows,
    const THtmlTableModel& AModel, const THtmlLayoutBlock& AFirstRow, float AWidth)
{
    const THtmlLayoutBlock& r = AFirstRow;
    // The count also covers earlier runs merged into AMetrics, so the seeded solve below never
    // gets fewer columns than they had.
    AMetrics.ColumnCount = std::max({ AMetrics.ColumnCount, AModel.ColumnCount, EffectiveTableColumnCount(r) });
    // A fixed-layout table keeps the widths of its first rows.
    if (r.TableLayoutFixed && TableGroupMetricsHasValues(AMetrics) && r.Table().TableRowIndex > 0)
        return;
    // Solved twice: without the table's width limits for its natural widths, capped at 1200, and
    // with them for the widths capped at the band.
    const THtmlTableWidthSolution free = SolveTableWidthsForViewer(AModel, CopyBlockWithoutWidthLimits(r), AWidth);
    const THtmlTableWidthSolution ruled = SolveTableWidthsForViewer(AModel, r, AWidth);
    Raise(AMetrics.GridMinWidth, std::min(1200.0f, free.GridMinWidth));
    Raise(AMetrics.IntrinsicPreferredWidth, std::min(1200.0f, free.IntrinsicPreferredWidth));
    Raise(AMetrics.SoftPreferredWidth, std::min(AWidth, ruled.SoftPreferredWidth));
    Raise(AMetrics.ContentPreferredWidth, std::min(AWidth, ruled.ContentPreferredWidth));
    // Must follow the raises above: the rule reads AMetrics, which by now holds this run's soft
    // and content widths, while PreferredWidth is still that of earlier runs.
    const float preferred
        = ResolvePreferredTableWidth(r, ruled, AMetrics, TableGroupMetricsHasValues(AMetrics), AWidth);
    Raise(AMetrics.PreferredWidth, std::min(AWidth, preferred));
    // The target is at least 80 px unless the band is narrower: a preferred 50 becomes 80, but 60
    // in a band of 60.
    const std::vector<float> widths = SolveSeededColumnWidthsForViewer(AModel, std::min(AWidth, std::max(80.0f, preferred)),
        AMetrics.ColumnCount, r.Table().TableColumnHints, r.TableCellSpacing, r.TableLayoutFixed, r.TableIsPresentation);
    MergeColumnWidthsMax(AMetrics.ColumnWidths, widths);
    if (ARows.empty())
        return;
    double sum = 0;
    for (const THtmlLayoutBlock& row : ARows) {
        // Built from declared heights, paddings and image heights; text is not measured, so this
        // is a lower estimate for rows whose text wraps. Negative heights count as zero.
        float height = std::max(std::max(0.0f, row.HeightPx), row.PaddingTop + row.PaddingBottom);
        for (const THtmlLayoutCell& cell : row.Table().CellItems) {
            height = std::max(height, std::max(std::max(0.0f, cell.HeightPx), cell.PaddingTop + cell.PaddingBottom));
            if (cell.ImageHeight > 0)
                height = std::max(height, cell.ImageHeight + cell.PaddingTop + cell.PaddingBottom);
        }
        sum += height;
    }
    // Spacing is counted between rows, not around them: three rows of 20 with spacing 2 give 64.
    if (sum > 0 && ARows.size() > 1)
        sum += double(ARows.size() - 1) * r.TableCellSpacing;
    const float height = std::max({ static_cast<float>(sum), r.Table().TableHeightPx, r.Table().TableMinHeightPx });
    if (height > 0)
        Raise(AMetrics.PreferredHeight, height);
}

THtmlTableGroupMetricsMap BuildTableGroupMetricsMap(const THtmlLayoutBlocks& ABlocks, float AWidth,
    bool AIncludeFastPathTables)
{
    THtmlTableGroupMetricsMap map;
    size_t i = 0;
    while (i < ABlocks.size()) {
        const THtmlLayoutBlock& first = ABlocks[i];
        // A blank key cannot tell one table from another, so such rows are passed over.
        if (first.Kind != mlbTableRow || Trim(first.TableKey).empty()) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < ABlocks.size() && ABlocks[j + 1].Kind == mlbTableRow
            && Velmora::Core::AsciiEqualsIgnoreCase(ABlocks[j + 1].TableKey, first.TableKey))
            ++j;
        const std::vector<THtmlLayoutBlock> run(ABlocks.begin() + static_cast<std::ptrdiff_t>(i),
            ABlocks.begin() + static_cast<std::ptrdiff_t>(j + 1));
        const std::string key = BuildTableMetricsCacheKey(run, AWidth);
        THtmlTableGroupMetrics metrics;
        if (TryGetCachedTableGroupMetrics(key, metrics)) {
            // emplace does not overwrite, so an entry already there has to go first.
            map.erase(first.TableKey);
            map.emplace(first.TableKey, std::move(metrics));
        } else {
            THtmlTableModel model = BuildTableModel(run);
            if (AIncludeFastPathTables || !IsSingleColumnFastPathTable(first, model)) {
                // A key can return after other blocks; the later run then starts from the earlier
                // metrics and raises them.
                const auto present = map.find(first.TableKey);
                if (present != map.end())
                    metrics = present->second;
                // Moved in before computing, since the model is passed as a reference into
                // metrics. ComputeTableGroupMetrics must therefore leave Model alone.
                metrics.Model = std::move(model);
                ComputeTableGroupMetrics(metrics, run, metrics.Model, first, AWidth);
                // Stored before the move below empties metrics.
                StoreTableGroupMetrics(key, metrics);
                map.erase(first.TableKey);
                map.emplace(first.TableKey, std::move(metrics));
            }
        }
        i = j + 1;
    }
    return map;
}

}
