/*
 * Lays out the tables found in a list of layout blocks and writes the result as JSON, without a
 * canvas. Each run of row blocks with one table key goes through the column solver, then the row
 * height pass, and only then are row and cell rectangles placed, since they need both widths and
 * heights. Cell heights come from a flow context that answers the measuring callbacks from
 * declared sizes and the engine's text layout. One such context serves all tables of a call, so
 * its text metrics and height cache are shared between them.
 */
#include "HtmlViewer/Scene/TableSceneDump.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableColumnLayout.h"
#include "HtmlViewer/Layout/TableRowHeights.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

bool IsBlankDumpText(const std::string& AText)
{
    return Trim(AText).empty();
}

// Text made only of no-break spaces and ordinary white space counts as empty, so a cell holding
// just a no-break space does not pass as content.
bool HasMeaningfulText(const std::string& AText)
{
    std::string text = AText;
    // Each pass turns one two-byte UTF-8 no-break space into a single space, so the string shrinks
    // and the loop ends.
    for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0"))
        text.replace(at, 2, " ");
    return !IsBlankDumpText(text);
}

// A flow context over the engine's own text layout, for one dump on one thread.
class TLayoutCellFlowContext final : public IHtmlTableCellFlowContext {
public:
    explicit TLayoutCellFlowContext(float AViewportWidth) { FMetrics.ViewportWidth = AViewportWidth; }

    // Builds the cache key from the cell's content, paddings, declared height, borders and width,
    // so that equal cells, even in different tables, share one measurement. A new input that
    // changes the measured height has to be added here, or a stale height would be returned.
    std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override
    {
        std::string runs;
        // The separators keep neighbouring fields apart: without them the texts "ab" and "c" would
        // hash like "a" and "bc".
        for (const THtmlLayoutRun& run : ACell.Runs)
            runs += run.Text + '\x1f' + std::to_string(run.FontSize) + '\x1f';
        return "cell-height|txt=" + Md5Hex(ACell.Text + '\x1e' + runs + '\x1e' + ACell.ContentHtml + '\x1e'
                   + ACell.NestedHtml + '\x1e' + ACell.ImageUrl)
            + "|p=" + std::to_string(ACell.PaddingTop) + "," + std::to_string(ACell.PaddingBottom) + ","
            + std::to_string(ACell.PaddingLeft) + "," + std::to_string(ACell.PaddingRight) + "|h="
            + std::to_string(ACell.HeightPx) + "|b=" + std::to_string(CellContentBorderSide(ACell, hbeTop)) + ","
            + std::to_string(CellContentBorderSide(ACell, hbeBottom)) + ","
            + std::to_string(CellContentBorderSide(ACell, hbeLeft)) + ","
            + std::to_string(CellContentBorderSide(ACell, hbeRight)) + "|pres=" + (ACell.TableIsPresentation ? "1" : "0")
            + (ACell.TableCellPaddingGiven ? "|cp" : "") + "|w=" + std::to_string(std::lround(double(AWidth) * 100));
    }
    std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap*) override
    {
        // The bitmap stays out of the key because image heights in this context are worked out
        // from declared sizes, never from pixels.
        return MakeCellHeightKey(ACell, AWidth);
    }
    bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue) override
    {
        auto it = FHeights.find(AKey);
        if (it == FHeights.end())
            return false;
        AValue = it->second;
        return true;
    }
    // emplace keeps the first value stored under a key; a second store for the same key changes
    // nothing.
    void StoreMeasureCacheValue(const std::string& AKey, float AValue) override { FHeights.emplace(AKey, AValue); }
    // A spacer needs a declared height and nothing to show: one image, background, piece of HTML,
    // meaningful run or visible text is enough to disqualify it.
    bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell) override
    {
        return ACell.HeightPx > 0 && IsBlankDumpText(ACell.ImageUrl) && IsBlankDumpText(ACell.BackgroundImageUrl)
            && IsBlankDumpText(ACell.ContentHtml) && IsBlankDumpText(ACell.NestedHtml) && !HasMeaningfulCellRuns(ACell.Runs)
            && !HasMeaningfulText(ACell.Text);
    }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override
    {
        return IsBlankDumpText(ACell.NestedHtml) ? std::string() : ACell.NestedHtml;
    }
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml) override
    {
        // Structured HTML replaces the flow only when the cell has no runs at all; even a blank
        // run prevents it.
        return !IsBlankDumpText(AStructuredHtml) && ACell.Runs.empty();
    }
    int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStopAfter) override
    {
        return CountHtmlMarkerOccurrences(AHtml, AMarker, AStopAfter);
    }
    float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AContentWidth) override
    {
        // A percentage takes precedence over the pixel width: 50 percent of a content width of 300
        // gives 150, whatever ImageWidth says.
        if (ACell.ImageWidthPercent > 0)
            return static_cast<float>(double(AContentWidth) * ACell.ImageWidthPercent / 100.0);
        return ACell.ImageWidth;
    }
    float ResolveCellImageContentWidth(const THtmlLayoutCell&, float AContentWidth) override { return AContentWidth; }
    float ComputeRenderedImageHeight(const std::string&, const THtmlBitmap*, float AKnownWidth, float AKnownHeight,
        float AContentWidth, bool AConstrainToContent) override
    {
        // An image wider than its content box shrinks in proportion: 600 by 300 in a width of 200
        // becomes 100 high. In other cases the declared height stands, with negative values raised
        // to 0.
        if (AKnownWidth > 0 && AKnownHeight > 0 && AConstrainToContent && AKnownWidth > AContentWidth)
            return static_cast<float>(double(AKnownHeight) * AContentWidth / AKnownWidth);
        return std::max(0.0f, AKnownHeight);
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override { return HasMeaningfulText(AText); }
    // Form controls and editor placeholders count even without text, an image run needs a URL, and
    // a text run needs something other than blanks.
    bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override
    {
        return std::any_of(ARuns.begin(), ARuns.end(), [](const THtmlLayoutRun& ARun) {
            return ARun.IsEditorPlaceholder || ARun.Kind == mlrFormControl
                || (ARun.Kind == mlrImage && !IsBlankDumpText(ARun.Object().ImageUrl))
                || (ARun.Kind == mlrText && HasMeaningfulText(ARun.Text));
        });
    }
    float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth) override
    {
        THtmlLayoutCell cell = ACell;
        // The copy loses its paddings so that AWidth is used in full as the text width and the
        // result holds the paragraphs' height alone.
        cell.PaddingLeft = cell.PaddingTop = cell.PaddingRight = cell.PaddingBottom = 0;
        float height = 0;
        // The rectangle is a million units high so that its bottom edge does not limit the text;
        // the height comes back through the last argument.
        BuildTableCellParagraphTokens(&FMetrics, cell, { 0, 0, AWidth, 1.0e6f }, height);
        return height;
    }
    THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText) override
    {
        THtmlLayoutRun run;
        run.Text = AText;
        run.FontSize = ACell.FontSize;
        run.FontFamily = ACell.FontFamily;
        run.FontColor = ACell.FontColor;
        run.Bold = ACell.Bold;
        run.Italic = ACell.Italic;
        run.Underline = ACell.Underline;
        run.LineHeight = ACell.LineHeight;
        run.LetterSpacing = ACell.LetterSpacing;
        run.NoWrapText = ACell.NoWrapText;
        return run;
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::string& AHtml) override { return AHtml; }
    float MeasureNestedHtmlLayoutHeight(const std::string& AHtml, float AWidth) override
    {
        try {
            const THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(AHtml, AWidth);
            return BuildLayoutKernel(*blocks, AWidth).EstimatedContentHeight;
        } catch (...) {
            // Nested HTML that throws during layout contributes no height, and the rest of the
            // dump is still produced.
            return 0;
        }
    }

private:
    THtmlCachedTextLayoutMetrics FMetrics;
    std::unordered_map<std::string, float> FHeights;
};

// Adapter that lets the row height pass measure cells through the flow context. It keeps only a
// reference, so the context must outlive it.
class TFlowHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
    explicit TFlowHeightMeasure(IHtmlTableCellFlowContext& AContext)
        : FContext(AContext)
    {
    }
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
    {
        return MeasureTableCellHeight(FContext, ACell, ASpanWidth);
    }

private:
    IHtmlTableCellFlowContext& FContext;
};

// Solves and places one table. ARows must not be empty, because the table-wide settings are read
// from its first row.
THtmlSceneTable BuildSceneTable(TLayoutCellFlowContext& AFlow, const std::vector<THtmlLayoutBlock>& ARows,
    float AAvailableWidth)
{
    THtmlSceneTable table;
    const THtmlLayoutTableSolve solve = SolveLayoutTable(LayoutTableIntrinsicContext(), ARows, AAvailableWidth);
    const THtmlLayoutBlock& first = ARows.front();
    // Geometry uses the spacing clamped to 0 or more, while the scene table below keeps the value
    // as declared.
    const float spacing = std::max(0.0f, first.TableCellSpacing);
    table.TableKey = first.TableKey;
    table.TableColumnWidths = solve.ColumnWidths;
    table.TableCellSpacing = first.TableCellSpacing;
    table.TableBorderCollapse = first.TableBorderCollapse;
    table.TableRows = BuildPaintTableRows(ARows);

    THtmlPaintTableSolverTrace& trace = table.TableSolverTrace;
    trace.TableKey = first.TableKey;
    // One positive column hint is enough: hints of 0 and 120 give "computed+seed", hints of 0 and
    // 0 give "computed".
    const bool seeded = std::any_of(
        first.Table().TableColumnHints.begin(), first.Table().TableColumnHints.end(), [](float AHint) { return AHint > 0; });
    trace.WidthSource = seeded ? "computed+seed" : "computed";
    trace.AvailableWidth = AAvailableWidth;
    trace.EffectiveBlockWidth = AAvailableWidth;
    trace.TableAvailableWidth = AAvailableWidth;
    trace.PreferredWidth = solve.Solution.ContentPreferredWidth;
    trace.GridMinWidth = solve.Solution.GridMinWidth;
    trace.IntrinsicPreferredWidth = solve.Solution.IntrinsicPreferredWidth;
    trace.SoftPreferredWidth = solve.Solution.SoftPreferredWidth;
    trace.ContentPreferredWidth = solve.Solution.ContentPreferredWidth;
    trace.UsedWidth = SumColumnWidths(solve.ColumnWidths);
    trace.UsedMeasuredHeights = true;
    TFlowHeightMeasure measure(AFlow);
    // Fills the row heights that all the rectangles below are built from, so it has to run before
    // any placement.
    ComputeTableRowHeights(measure, ARows, solve.ColumnWidths, spacing, trace.RowHeights, trace.RowSpanAdjustments);

    // Rows and cells placed from the table's inner top-left corner.
    const float inset = first.TableBorderCollapse ? 0.0f : spacing;
    std::vector<float> rowTops(trace.RowHeights.size());
    float y = inset;
    for (size_t r = 0; r < trace.RowHeights.size(); ++r) {
        rowTops[r] = y;
        const float width = TotalColumnWidth(solve.ColumnWidths, spacing);
        table.TableRowRects.push_back({ inset, y, inset + width, y + trace.RowHeights[r] });
        y += trace.RowHeights[r] + (first.TableBorderCollapse ? 0.0f : spacing);
    }
    for (const THtmlTableModelCell& cell : solve.Model.Cells) {
        const int32_t row = cell.RowIndex;
        const int32_t last = cell.LastRowIndex;
        // Cells whose rows fall outside the measured ones are left out of both lists, so an index
        // here may differ from the cell's index in the solved model.
        if (row < 0 || static_cast<size_t>(last) >= rowTops.size())
            continue;
        // Sums the columns before the cell with their gaps: at spacing 2, after a column 100 wide
        // the next cell starts at 2 + 100 + 2 = 104.
        float left = inset;
        for (int32_t c = 0; c < cell.ColumnIndex && static_cast<size_t>(c) < solve.ColumnWidths.size(); ++c)
            left += solve.ColumnWidths[static_cast<size_t>(c)] + (first.TableBorderCollapse ? 0.0f : spacing);
        const float width
            = SumSpannedColumnWidths(solve.ColumnWidths, cell.ColumnIndex, std::max(1, cell.Cell.ColSpan), spacing);
        // The bottom is that of the last spanned row, so gaps in between belong to the cell: rows
        // of 20 and 30 at spacing 2 give a cell from 2 to 54.
        const float bottom = rowTops[static_cast<size_t>(last)] + trace.RowHeights[static_cast<size_t>(last)];
        const TRectF rect { left, rowTops[static_cast<size_t>(row)], left + width, bottom };
        // The rectangle and the metadata are pushed once each per cell, which keeps CellRects and
        // TableCells parallel by index.
        table.CellRects.push_back(rect);
        THtmlPaintTableCellMeta meta;
        meta.RowIndex = row;
        meta.LastRowIndex = last;
        meta.ColumnIndex = cell.ColumnIndex;
        meta.CellIndex = cell.CellIndex;
        meta.ColSpan = std::max(1, cell.Cell.ColSpan);
        meta.RowSpan = std::max(1, cell.Cell.RowSpan);
        meta.Rect = rect;
        const std::string_view text = Trim(cell.CellText.empty() ? cell.Cell.Text : cell.CellText);
        // The limit of 160 counts UTF-16 units and is converted to a byte count first, because
        // substr works on the bytes of the UTF-8 text.
        meta.TextSnippet = std::string(text.substr(0, Utf16UnitsToBytes(text, 160)));
        meta.NestedHtmlLength = Utf16Size(Trim(cell.Cell.NestedHtml));
        meta.ImageUrl = cell.Cell.ImageUrl;
        table.TableCells.push_back(std::move(meta));
    }
    return table;
}

}

std::vector<THtmlSceneTable> BuildLayoutSceneTables(const THtmlLayoutBlocks& ABlocks, float AAvailableWidth)
{
    std::vector<THtmlSceneTable> tables;
    TLayoutCellFlowContext flow(AAvailableWidth);
    for (size_t i = 0; i < ABlocks.size(); ++i) {
        // Only a row that does not continue the table of the block right before it starts a new
        // one, so later rows of a run are skipped and each run is built once.
        if (ABlocks[i].Kind != mlbTableRow
            || (i > 0 && ABlocks[i - 1].Kind == mlbTableRow && ABlocks[i - 1].TableKey == ABlocks[i].TableKey))
            continue;
        tables.push_back(BuildSceneTable(flow, CollectTableRowBlocks(ABlocks, i), AAvailableWidth));
    }
    return tables;
}

// Serialises the tables in block order, each with its position in that order as index. A list
// without table rows still gives a full document, with a count of 0 and an empty array.
std::string DumpLayoutSceneTables(const THtmlLayoutBlocks& ABlocks, float AAvailableWidth)
{
    const std::vector<THtmlSceneTable> tables = BuildLayoutSceneTables(ABlocks, AAvailableWidth);
    TSceneJson root = TSceneJson::object();
    root["sceneVersion"] = SceneDumpVersion;
    root["blockCount"] = ABlocks.size();
    root["availableWidth"] = RoundSceneNumber(AAvailableWidth, 2);
    root["tableCount"] = tables.size();
    TSceneJson array = TSceneJson::array();
    for (size_t i = 0; i < tables.size(); ++i) {
        TSceneJson entry = TSceneJson::object();
        entry["index"] = i;
        AddSceneTableToJson(entry, tables[i]);
        array.push_back(std::move(entry));
    }
    root["tables"] = std::move(array);
    return root.dump(2) + "\n";
}

}
