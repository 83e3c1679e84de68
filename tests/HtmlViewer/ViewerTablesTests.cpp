// The viewer's table layout: the single-column fast path, row heights grown to the
// table's height, column widths from group metrics (cached, seeded, computed), the
// metrics map and its cache, the width rules, the cell HTML choice, compact action
// cells, intrinsic widths of blocks, inline and nested HTML, and the adapters without a
// viewport. Text is measured by the fake back end (0.5 em per cluster, 8 px at 16 px).

#include <gtest/gtest.h>

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/CellHtml.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/IntrinsicWidths.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"
#include "HtmlViewer/Viewport/TableGroupMetrics.h"
#include "HtmlViewer/Viewport/TableWidthRules.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "RecordingCanvas.h"
#include "TextTestSupport.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using namespace HtmlViewer;
using HtmlViewerTests::TextCell;

namespace {

// The image store is process-wide, so the fixture empties it on both sides of each test; a natural
// size or bitmap left by one test would otherwise change the widths another measures. The fixture
// itself does not clear the table metrics or nested width caches, so a test that needs a cold
// cache takes its key or markup from UniqueName.
class ViewerTablesTest : public HtmlViewerTests::FakeTextBackendTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first and comes down last, so the fake text back end is in place
        // for as long as the store and the test body are in use.
        FakeTextBackendTest::SetUp();
        ResetImageStore();
    }
    void TearDown() override
    {
        ResetImageStore();
        FakeTextBackendTest::TearDown();
    }

    // Solves the rows at the origin of an area that is also the whole outer box, with a kernel
    // started for exactly these rows. Without AMetrics the solver works out the column widths
    // itself. A test that needs an area narrower than its outer box, or offset within it, must
    // call SolveTableGroupLayout directly.
    THtmlSolvedTableLayout Solve(const std::vector<THtmlLayoutBlock>& ARows, float AWidth,
        const THtmlTableGroupMetricsMap* AMetrics = nullptr)
    {
        const THtmlLayoutKernel kernel = StartLayoutKernel(ARows.size(), AWidth);
        return SolveTableGroupLayout(ARows, 0, 0, AWidth, 0, AWidth, AMetrics, nullptr, kernel, 0);
    }
};

// A unique text per call, for keys of the process-wide caches.
std::string UniqueName(const char* APrefix)
{
    // One counter serves all prefixes and lives as long as the process, so running a test again in
    // the same process still gives names that no cache has seen.
    static std::atomic<int> counter { 0 };
    return std::string(APrefix) + std::to_string(counter++);
}

// Builds one table row block as the layout would hand it to the solver. The text list runs
// parallel to the cells, a column index set by the caller is overwritten with the cell's position,
// and the column count is the number of cells, so a ColSpan does not widen it.
THtmlLayoutBlock Row(const std::string& AKey, int32_t AIndex, std::vector<THtmlLayoutCell> ACells)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.TableKey = AKey;
    row.MutableTable().TableRowIndex = AIndex;
    row.MutableTable().CellItems = std::move(ACells);
    // ACells has been moved from by now, so the loop takes its size and texts from the row's own
    // record.
    for (size_t c = 0; c < row.Table().CellItems.size(); ++c) {
        row.MutableTable().CellItems[c].ColumnIndex = static_cast<int32_t>(c);
        row.MutableTable().Cells.push_back(row.Table().CellItems[c].Text);
    }
    row.MutableTable().TableColumnCount = static_cast<int32_t>(row.Table().CellItems.size());
    return row;
}

// A cell with a height and nothing else: no text, image or markup. As the outer rows of a
// single-column presentation table it leaves the fast path open.
THtmlLayoutCell SpacerCell(float AHeight)
{
    THtmlLayoutCell cell;
    cell.HeightPx = AHeight;
    return cell;
}

// Width and height are the declared sizes. Passing 0 for both means none is declared, which leaves
// the size to the natural size recorded in the image store for AUrl.
THtmlLayoutCell ImageCell(const std::string& AUrl, float AWidth, float AHeight)
{
    THtmlLayoutCell cell;
    cell.ImageUrl = AUrl;
    cell.ImageWidth = AWidth;
    cell.ImageHeight = AHeight;
    return cell;
}


// Three one-cell rows, 20 px spacer, image, 20 px spacer, which is the shape the single-column
// fast path accepts. All rows carry the same key, so they count as one table.
std::vector<THtmlLayoutBlock> SpacerImageSpacer(const std::string& AKey, const THtmlLayoutCell& AImage)
{
    std::vector<THtmlLayoutBlock> rows { Row(AKey, 0, { SpacerCell(20) }), Row(AKey, 1, { AImage }),
        Row(AKey, 2, { SpacerCell(20) }) };
    for (auto& row : rows)
        row.TableIsPresentation = true;
    // The presentation flag exists on the row and on each cell, and Row copies it neither way, so
    // both have to be set.
    for (auto& row : rows)
        for (auto& cell : row.MutableTable().CellItems)
            cell.TableIsPresentation = true;
    return rows;
}

// Records a size as if the image had been decoded, without admitting a bitmap. Tests call it
// before solving, because the solver reads the size at that moment.
void SetNaturalSize(const std::string& AUrl, float AWidth, float AHeight)
{
    // StoreImageNaturalSize takes the lock as an argument, so the caller has to hold it; it lives
    // until the end of this function.
    TImageStoreLock lock;
    StoreImageNaturalSize(lock, AUrl, { AWidth, AHeight });
}

// Table-wide settings are read from the first row, so an empty list needs its own way out: the
// result is a zero-sized rect without rows or cells.
TEST_F(ViewerTablesTest, EmptyRowsGiveAnEmptyLayout)
{
    const THtmlSolvedTableLayout layout = Solve({}, 600);
    EXPECT_TRUE(layout.TableRowRects.empty());
    EXPECT_TRUE(layout.CellRects.empty());
    EXPECT_EQ(layout.Rect.Width(), 0);
    EXPECT_EQ(layout.Rect.Height(), 0);
}

TEST_F(ViewerTablesTest, SpacerImageSpacerTakesTheFastPath)
{
    // Padding and spacing are set on the first row only, yet they apply to the whole table, since
    // the first row speaks for it.
    std::vector<THtmlLayoutBlock> rows = SpacerImageSpacer("t1", ImageCell("https://example.test/a.png", 300, 100));
    rows[0].MutableTable().TablePaddingLeft = 10;
    rows[0].MutableTable().TablePaddingRight = 6;
    rows[0].TableCellSpacing = 2;
    const THtmlSolvedTableLayout layout = Solve(rows, 600);
    EXPECT_EQ(layout.SolverTrace.WidthSource, "single-column-fast-path");
    ASSERT_EQ(layout.TableColumnWidths.size(), 1u);
    EXPECT_FLOAT_EQ(layout.Rect.Width(), 600);
    // 600 less the paddings 10 and 6 and one spacing of 2 on either side of the only column leaves
    // 580. The table's rect keeps the full 600, because padding and spacing lie inside it.
    EXPECT_FLOAT_EQ(layout.TableColumnWidths[0], 600 - 10 - 6 - 2 * 2);
    ASSERT_EQ(layout.TableRowRects.size(), 3u);
    EXPECT_FLOAT_EQ(layout.TableRowRects[0].Height(), 20);
    // The row starts behind the left padding and one spacing, at 12, and not at the table's edge.
    EXPECT_FLOAT_EQ(layout.TableRowRects[0].Left, 10 + 2);
    EXPECT_EQ(layout.CellRects.size(), 3u);
    EXPECT_TRUE(layout.SolverTrace.UsedMeasuredHeights);
}

TEST_F(ViewerTablesTest, NaturallyWideImageWidensTheFastPathTable)
{
    // The size has to be on record before solving; the image cell declares none of its own, so the
    // 700 px can only come from the store.
    SetNaturalSize("https://example.test/wide.png", 700, 100);
    THtmlLayoutCell image = ImageCell("https://example.test/wide.png", 0, 0);
    image.PaddingLeft = 5;
    image.PaddingRight = 5;
    const THtmlSolvedTableLayout layout = Solve(SpacerImageSpacer("t2", image), 600);
    EXPECT_EQ(layout.SolverTrace.WidthSource, "single-column-fast-path-intrinsic");
    // The natural width of 700 plus the cell's paddings of 5 and 5 makes 710, more than the 600 px
    // on offer. The table overflows its area instead of shrinking the image, and the trace names
    // this variant with a label of its own.
    EXPECT_FLOAT_EQ(layout.Rect.Width(), 710);

    // An image whose natural size is not recorded yet (16 x 16) does not widen it.
    const THtmlSolvedTableLayout unknown = Solve(SpacerImageSpacer("t3", ImageCell("https://example.test/b.png", 0, 0)), 600);
    EXPECT_EQ(unknown.SolverTrace.WidthSource, "single-column-fast-path");
    EXPECT_FLOAT_EQ(unknown.Rect.Width(), 600);
}

TEST_F(ViewerTablesTest, WideCentredFastPathTableIsCentredInTheOuterBox)
{
    SetNaturalSize("https://example.test/wide2.png", 700, 100);
    std::vector<THtmlLayoutBlock> rows = SpacerImageSpacer("t4", ImageCell("https://example.test/wide2.png", 0, 0));
    // Both side margins have to be auto for centring, and they too are read from the first row.
    rows[0].MarginLeftAuto = true;
    rows[0].MarginRightAuto = true;
    const THtmlLayoutKernel kernel = StartLayoutKernel(rows.size(), 900);
    // A 500 px area at x 100 inside a 900 px outer box: centred over the outer box.
    const THtmlSolvedTableLayout layout = SolveTableGroupLayout(rows, 100, 0, 500, 0, 900, nullptr, nullptr, kernel, 0);
    EXPECT_FLOAT_EQ(layout.Rect.Width(), 700);
    // (900 - 700) / 2 = 100. Centring over the 500 px area would give 100 + (500 - 700) / 2 = 0
    // instead, so this value tells the two boxes apart.
    EXPECT_FLOAT_EQ(layout.Rect.Left, 100);
}

// One column and the presentation flag are not enough for the fast path: text cells without a
// width need real column solving. The predicate and the solver's trace are both checked, because
// they must agree on which path a table takes.
TEST_F(ViewerTablesTest, TextCellsWithoutWidthTakeTheGeneralPath)
{
    std::vector<THtmlLayoutBlock> rows { Row("t5", 0, { TextCell("Hello there") }), Row("t5", 1, { TextCell("Second") }) };
    for (auto& row : rows)
        row.TableIsPresentation = true;
    EXPECT_FALSE(IsSingleColumnFastPathTable(rows[0], BuildTableModel(rows)));
    EXPECT_EQ(Solve(rows, 600).SolverTrace.WidthSource, "computed");
}

// Extra height is shared out in proportion to the rows' own heights. They are 40 and 60, 100
// together, so a 300 px table makes them 40 * 3 = 120 and 60 * 3 = 180. Splitting the missing 200
// px evenly would give 140 and 160.
TEST_F(ViewerTablesTest, RowsGrowToTheTablesHeight)
{
    std::vector<THtmlLayoutBlock> rows { Row("t6", 0, { SpacerCell(40) }), Row("t6", 1, { SpacerCell(60) }) };
    // The table's height sits in the first row's record, apart from the HeightPx of the rows
    // themselves.
    rows[0].MutableTable().TableHeightPx = 300;
    rows[0].HeightPx = 40;
    rows[1].HeightPx = 60;
    const THtmlSolvedTableLayout layout = Solve(rows, 600);
    ASSERT_EQ(layout.TableRowRects.size(), 2u);
    EXPECT_FLOAT_EQ(layout.TableRowRects[0].Height(), 120);
    EXPECT_FLOAT_EQ(layout.TableRowRects[1].Height(), 180);
    EXPECT_FLOAT_EQ(layout.Rect.Height(), 300);
}

TEST_F(ViewerTablesTest, GroupMetricsGiveSeedOrLeaveTheColumnWidths)
{
    // The sum of the given widths decides. 400 and 401 are close enough to the target to be used
    // as they are; 440 is 10 % over and serves only as a seed for a new computation; 500 is 25 %
    // over and is ignored. The cases sample these ranges and do not pin the exact limits.
    struct TCase {
        std::vector<float> Widths;
        const char* Label;
    };
    // A 400 px table of two columns: the target is 400.
    for (const TCase& c : { TCase { { 150, 250 }, "metrics-cached" }, TCase { { 150.5f, 250.5f }, "metrics-cached" },
             TCase { { 165, 275 }, "computed+seed" }, TCase { { 187.5f, 312.5f }, "computed" } }) {
        std::vector<THtmlLayoutBlock> rows { Row("t7", 0, { TextCell("alpha"), TextCell("beta") }) };
        rows[0].WidthPx = 400;
        THtmlTableGroupMetricsMap metrics;
        // The map entry has to sit under the rows' TableKey, or the solver would not find it and
        // every case would read "computed".
        metrics["t7"].ColumnWidths = c.Widths;
        metrics["t7"].PreferredWidth = 400;
        const THtmlSolvedTableLayout layout = Solve(rows, 600, &metrics);
        EXPECT_EQ(layout.SolverTrace.WidthSource, c.Label) << c.Widths[0];
        // Cached widths 1 px over the target widen the rect to hold the cells.
        EXPECT_NEAR(layout.Rect.Width(), 400, 1) << c.Widths[0];
        if (std::string(c.Label) == "metrics-cached") {
            // Accepted widths are taken unchanged: 150.5 and 250.5 stay as they are and are not
            // scaled back to 400.
            EXPECT_EQ(layout.TableColumnWidths, c.Widths);
        }
    }
}

// A break token marks where the text was cut off by the cell's height. At 8 px a cluster the 62
// clusters of the first cell need 496 px, far more than one line of a 200 px table holds, and a 20
// px high cell with hidden overflow has no room for further lines. The second cell's single letter
// fits, so it gets no token.
TEST_F(ViewerTablesTest, ClippedCellTextCarriesItsBreakToken)
{
    THtmlLayoutCell cell = TextCell("one two three four five six seven eight nine ten eleven twelve");
    cell.OverflowHidden = true;
    cell.HeightPx = 20;
    std::vector<THtmlLayoutBlock> rows { Row("t8", 0, { cell, TextCell("x") }) };
    rows[0].WidthPx = 200;
    rows[0].HeightPx = 20;
    const THtmlSolvedTableLayout layout = Solve(rows, 600);
    ASSERT_EQ(layout.TableCells.size(), 2u);
    EXPECT_TRUE(layout.TableCells[0].HasTextBreakToken);
    EXPECT_TRUE(layout.TableCells[0].HasClippedText);
    EXPECT_FALSE(layout.TableCells[1].HasTextBreakToken);
}

// A relative offset moves the cell's rect after the columns are solved. The column widths still
// add up to 300, but the table's rect grows to 310 so that it encloses the moved cell.
TEST_F(ViewerTablesTest, RelativeCellWidensOnlyTheGeneralPathRect)
{
    THtmlLayoutCell moved = TextCell("moved");
    moved.PositionKind = mpRelative;
    moved.HasPositionLeft = true;
    moved.PositionLeftPx = 10;
    std::vector<THtmlLayoutBlock> rows { Row("t9", 0, { TextCell("a"), moved }) };
    rows[0].WidthPx = 300;
    const THtmlSolvedTableLayout layout = Solve(rows, 600);
    ASSERT_EQ(layout.CellRects.size(), 2u);
    // The first column starts at 0, so its width is where the second cell would stand without the
    // offset.
    EXPECT_FLOAT_EQ(layout.CellRects[1].Left, layout.TableColumnWidths[0] + 10);
    EXPECT_FLOAT_EQ(layout.Rect.Right, 310);
}

// The solved table (column widths, rows, cells, solver trace) is a side record of the
// table's own item: a text item carries none, and a changed copy leaves the record alone.
TEST_F(ViewerTablesTest, OnlyTableItemsCarryTheirSolvedTable)
{
    const THtmlLayoutBlocks blocks
        = BuildHtmlLayout("<p>plain words</p><table><tr><td>a</td><td>b</td></tr></table><p>more</p>", 600, 0, {});
    const THtmlLayoutKernel kernel = StartLayoutKernel(blocks.size(), 600);
    std::vector<THtmlPaintItem> items;
    BuildSceneItems(blocks, 600, true, nullptr, kernel, items);
    // Points into items, which is no longer changed from here on; adding an item later could move
    // the vector's storage and leave the pointer dangling.
    const THtmlPaintItem* table = nullptr;
    int texts = 0;
    for (const THtmlPaintItem& item : items) {
        // A table may arrive as a row item or as a group item, and the solved record is expected
        // on either kind.
        if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
            table = &item;
        } else if (item.Kind == mpiText) {
            ++texts;
            EXPECT_FALSE(item.HasTable());
        }
    }
    EXPECT_EQ(texts, 2);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->HasTable());
    EXPECT_EQ(table->Table().TableColumnWidths.size(), 2u);
    EXPECT_EQ(table->Table().TableCells.size(), 2u);
    EXPECT_FALSE(table->Table().TableSolverTrace.WidthSource.empty());

    THtmlPaintItem copy = *table;
    copy.MutableTable().TableCells.clear();
    copy.MutableTable().TableSolverTrace.WidthSource = "changed";
    EXPECT_EQ(table->Table().TableCells.size(), 2u);
    EXPECT_NE(table->Table().TableSolverTrace.WidthSource, "changed");
    // An item without a record answers Table() with an empty one, so a reader may loop over its
    // rows and cells without asking HasTable first.
    EXPECT_TRUE(THtmlPaintItem().Table().TableCells.empty());
}

// The scene builder gathers the three row blocks of one key into a single group item and copies
// the solver's trace into it. Three items here would mean that each row had been solved as a table
// of its own.
TEST_F(ViewerTablesTest, SceneBuildingSolvesTables)
{
    THtmlLayoutBlocks blocks = SpacerImageSpacer("scene1", ImageCell("https://example.test/a.png", 300, 100));
    const THtmlLayoutKernel kernel = StartLayoutKernel(blocks.size(), 600);
    std::vector<THtmlPaintItem> items;
    BuildSceneItems(blocks, 600, true, nullptr, kernel, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Kind, mpiTableGroup);
    EXPECT_EQ(items[0].Table().TableSolverTrace.WidthSource, "single-column-fast-path");
    EXPECT_EQ(items[0].Table().TableRows.size(), 3u);
    EXPECT_EQ(items[0].Table().TableCells.size(), 3u);
}

// The newsletter of the corpus: a full-width wrapper whose only cell holds a centred
// 600 px table. The markup of that table (addresses, styles) is no text, so the wrapper
// stays as wide as the page and the nested table is centred in it.
TEST_F(ViewerTablesTest, WrapperOfANestedTableKeepsThePageWidth)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/corpus/newsletter-nested-tables.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(html.empty());
    // Two page widths, both above the nested table's 600 px: a wrapper sized by its content would
    // come out the same in both rounds, while one that follows the page gives 640 and then 800.
    for (const float width : { 640.0f, 800.0f }) {
        const THtmlLayoutBlocks blocks = BuildHtmlLayout(html, width);
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_FALSE(blocks[0].Table().CellItems.empty());
        // The nested table's markup may have been kept in either field, so the test fails only
        // when both are empty.
        ASSERT_FALSE(blocks[0].Table().CellItems[0].NestedHtml.empty() && blocks[0].Table().CellItems[0].ContentHtml.empty());
        const THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, width);
        TRectF outer;
        TRectF content;
        // The block's box is checked in the kernel before the scene is built, so a failure shows
        // which of the two steps lost the width.
        ASSERT_TRUE(TryGetBlockFragmentBoxes(kernel, 0, outer, content));
        EXPECT_FLOAT_EQ(outer.Width(), width);
        std::vector<THtmlPaintItem> items;
        BuildSceneItems(blocks, width, true, nullptr, kernel, items);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_FLOAT_EQ(items[0].Rect.Left, 0);
        EXPECT_FLOAT_EQ(items[0].Rect.Width(), width);
        ASSERT_EQ(items[0].Table().CellRects.size(), 1u);
        EXPECT_FLOAT_EQ(items[0].Table().CellRects[0].Width(), width);
    }
}

TEST_F(ViewerTablesTest, MetricsMapKeysRunsByTheirFirstRow)
{
    // "T1" and "t1" differ only in case and form one run of two rows, stored under the first row's
    // spelling; the lookup of "t1" below shows that the map compares keys without case as well.
    // The row with a blank key belongs to no table and gets no entry.
    std::vector<THtmlLayoutBlock> blocks { Row("T1", 0, { TextCell("a"), TextCell("b") }),
        Row("t1", 1, { TextCell("c"), TextCell("d") }), Row(" ", 0, { TextCell("e") }) };
    const THtmlTableGroupMetricsMap map = BuildTableGroupMetricsMap(blocks, 600, true);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "T1");
    EXPECT_EQ(map.count("t1"), 1u);
    EXPECT_EQ(map.begin()->second.ColumnCount, 2);
    EXPECT_EQ(map.begin()->second.Model.Rows.size(), 2u);
}

// The last argument says whether tables for the fast path get metrics too. Without it they are
// skipped, since the fast path finds its single width without column metrics.
TEST_F(ViewerTablesTest, MetricsMapLeavesFastPathTablesOutWhenAsked)
{
    const std::string key = UniqueName("fast");
    const std::vector<THtmlLayoutBlock> blocks = SpacerImageSpacer(key, ImageCell("https://example.test/a.png", 300, 100));
    EXPECT_TRUE(BuildTableGroupMetricsMap(blocks, 600, false).empty());
    EXPECT_EQ(BuildTableGroupMetricsMap(blocks, 600, true).size(), 1u);
}

TEST_F(ViewerTablesTest, MetricsAreCachedUnderWidthAndImageGeneration)
{
    const std::string key = UniqueName("cached");
    const std::vector<THtmlLayoutBlock> rows { Row(key, 0, { TextCell("alpha"), TextCell("beta") }) };
    THtmlTableGroupMetrics metrics;
    // The key has never been used, so this lookup must miss. Building the map below is what fills
    // the cache, and the same lookup then finds the entry.
    EXPECT_FALSE(TryGetCachedTableGroupMetrics(BuildTableMetricsCacheKey(rows, 600), metrics));
    const THtmlTableGroupMetricsMap first = BuildTableGroupMetricsMap(rows, 600, true);
    ASSERT_TRUE(TryGetCachedTableGroupMetrics(BuildTableMetricsCacheKey(rows, 600), metrics));
    EXPECT_EQ(metrics.ColumnWidths, first.at(key).ColumnWidths);
    EXPECT_EQ(BuildTableGroupMetricsMap(rows, 600, true).at(key).ColumnWidths, first.at(key).ColumnWidths);
    // Hundredths of a pixel count: 600.004 keeps the key, 600.006 makes another.
    EXPECT_EQ(BuildTableMetricsCacheKey(rows, 600.004f), BuildTableMetricsCacheKey(rows, 600));
    // In hundredths 600.004 is 60000.4 and rounds to 60000, the same as 600, while 600.006 is
    // 60000.6 and rounds to 60001.
    EXPECT_NE(BuildTableMetricsCacheKey(rows, 600.006f), BuildTableMetricsCacheKey(rows, 600));
    // Only tables that show images carry the image generation.
    const std::string text = BuildTableMetricsCacheKey(rows, 600);
    const std::vector<THtmlLayoutBlock> images { Row(key, 0, { ImageCell("https://example.test/i.png", 10, 10) }) };
    const std::string image = BuildTableMetricsCacheKey(images, 600);
    // Raising the generation stands for an image having arrived. A table with images must then be
    // measured anew, while the metrics of a text table stay usable.
    RaiseGlobalImageGeneration();
    EXPECT_EQ(BuildTableMetricsCacheKey(rows, 600), text);
    EXPECT_NE(BuildTableMetricsCacheKey(images, 600), image);
}

TEST_F(ViewerTablesTest, MetricsCacheDropsItsOldestEntryAt257)
{
    const std::string prefix = UniqueName("fifo");
    THtmlTableGroupMetrics metrics;
    metrics.PreferredWidth = 1;
    // The bound is inclusive, so the loop stores one entry more than the cache holds. Entries left
    // by earlier tests are older and go first, which keeps the result independent of the order in
    // which tests run.
    for (size_t i = 0; i <= MaxTableMetricsCacheEntries; ++i)
        StoreTableGroupMetrics(prefix + "|" + std::to_string(i), metrics);
    THtmlTableGroupMetrics found;
    EXPECT_FALSE(TryGetCachedTableGroupMetrics(prefix + "|0", found));
    EXPECT_TRUE(TryGetCachedTableGroupMetrics(prefix + "|1", found));
    EXPECT_EQ(TableMetricsCacheCount(), MaxTableMetricsCacheEntries);
    // The first value of a key stays.
    metrics.PreferredWidth = 2;
    // Storing under a key that is present does not replace its value, so the entry keeps the width
    // 1 and the caller's 2 is dropped. Metrics that may change therefore need a key that changes
    // with them.
    StoreTableGroupMetrics(prefix + "|1", metrics);
    ASSERT_TRUE(TryGetCachedTableGroupMetrics(prefix + "|1", found));
    EXPECT_EQ(found.PreferredWidth, 1);
}

TEST_F(ViewerTablesTest, MetricsCacheHoldsABoundedNumberOfBytes)
{
    // Models of 8 MiB each: nine of them pass the byte bound, the oldest goes.
    const std::string prefix = UniqueName("bytes");
    THtmlTableGroupMetrics large;
    large.Model.Cells.resize(1);
    // The weight sits in a cell's markup deep inside the model, so the cache has to count the
    // strings a model owns and not just the size of the struct.
    large.Model.Cells[0].Cell.NestedHtml.assign(size_t(8) << 20, 'x');
    for (int i = 0; i < 9; ++i)
        StoreTableGroupMetrics(prefix + "|" + std::to_string(i), large);
    THtmlTableGroupMetrics found;
    EXPECT_FALSE(TryGetCachedTableGroupMetrics(prefix + "|0", found));
    EXPECT_TRUE(TryGetCachedTableGroupMetrics(prefix + "|8", found));
    EXPECT_LE(TableMetricsCacheBytes(), MaxTableMetricsCacheBytes);
    // An entry larger than the bound alone still stays (the newest always does).
    THtmlTableGroupMetrics huge;
    huge.Model.Cells.resize(1);
    huge.Model.Cells[0].Cell.NestedHtml.assign(MaxTableMetricsCacheBytes + 1, 'y');
    StoreTableGroupMetrics(prefix + "|huge", huge);
    EXPECT_TRUE(TryGetCachedTableGroupMetrics(prefix + "|huge", found));
    // Making room for the oversized entry drops all that was there, even the entry stored just
    // before it. The byte bound can therefore be exceeded, but only while such an entry is the
    // single one left.
    EXPECT_FALSE(TryGetCachedTableGroupMetrics(prefix + "|8", found));
}

// Metrics of a fixed-layout table can be computed in steps as more rows arrive. The first rows
// settle the widths; a later row with another declared width and a third cell leaves them alone,
// though the column count does follow.
TEST_F(ViewerTablesTest, FixedLayoutKeepsTheWidthsOfItsFirstRows)
{
    std::vector<THtmlLayoutBlock> rows { Row("fx", 0, { TextCell("a"), TextCell("b") }) };
    rows[0].TableLayoutFixed = true;
    rows[0].WidthPx = 300;
    THtmlTableGroupMetrics metrics;
    ComputeTableGroupMetrics(metrics, rows, BuildTableModel(rows), rows[0], 600);
    const std::vector<float> widths = metrics.ColumnWidths;
    std::vector<THtmlLayoutBlock> later { Row("fx", 3, { TextCell("a"), TextCell("b"), TextCell("c") }) };
    later[0].TableLayoutFixed = true;
    later[0].WidthPx = 600;
    ComputeTableGroupMetrics(metrics, later, BuildTableModel(later), later[0], 600);
    EXPECT_EQ(metrics.ColumnWidths, widths);
    // ColumnWidths still holds two entries while ColumnCount is 3, so a loop over the columns has
    // to check the length of the width list.
    EXPECT_EQ(metrics.ColumnCount, 3);
}

TEST_F(ViewerTablesTest, WidthRules)
{
    THtmlLayoutBlock table;
    table.Kind = mlbTableRow;
    // Percent columns covering the band keep the solved width.
    table.TableIsPresentation = true;
    table.MutableTable().TableColumnPercentHints = { 50, 50 };
    THtmlTableWidthSolution S;
    // 580 of the 600 px band is already used, and the two percentages add up to 100, so the
    // preferred width must not fall back towards the minimum of 100.
    S.UsedWidth = 580;
    S.MinTableWidth = 100;
    EXPECT_GE(ResolvePreferredTableWidth(table, S, {}, false, 600), 580);
    // An ordinary auto table goes 82 % of the way from its soft to its content width.
    THtmlLayoutBlock plain;
    THtmlTableWidthSolution auto_;
    auto_.SoftPreferredWidth = 200;
    auto_.IntrinsicPreferredWidth = 150;
    auto_.ContentPreferredWidth = 400;
    auto_.UsedWidth = 600;
    // 200 + 0.82 * (400 - 200) = 364. Neither the lower intrinsic width of 150 nor the used width
    // of 600 changes the result.
    EXPECT_NEAR(ResolvePreferredTableWidth(plain, auto_, {}, false, 600), 364, 0.01);
    // A sized table takes the band.
    plain.WidthPx = 300;
    // The answer is the 600 passed in as the band and not the 300 declared on the table.
    EXPECT_FLOAT_EQ(ResolvePreferredTableWidth(plain, auto_, {}, false, 600), 600);
    // A floating presentation table with minimum 10 and no preferred width is 24 wide.
    THtmlLayoutBlock floating;
    floating.TableIsPresentation = true;
    floating.FloatKind = mfLeft;
    THtmlTableWidthSolution tiny;
    tiny.GridMinWidth = 10;
    EXPECT_FLOAT_EQ(ResolvePreferredTableWidth(floating, tiny, {}, false, 300), 24);
    // Column counts stay within 96; blending arrays of different lengths keeps the first.
    THtmlLayoutCell far;
    far.ColumnIndex = 200;
    // Column index 200 would ask for 201 columns. The cap keeps a stray index from the markup from
    // sizing arrays.
    EXPECT_EQ(ComputeTableColumnCount({ far }, 1), 96);
    EXPECT_EQ(BlendWidths({ 10, 20 }, { 30 }, 0.25f), (std::vector<float> { 10, 20 }));
    // The factor is the share of the second list: 100 * 0.75 + 200 * 0.25 = 125, and equal entries
    // stay as they are.
    EXPECT_EQ(BlendWidths({ 100, 200 }, { 200, 200 }, 0.25f), (std::vector<float> { 125, 200 }));
    // The sum of 400 is halved to 200 and each width is halved with it, so the proportions hold.
    EXPECT_EQ(ScaleWidthsToTotal({ 100, 300 }, 200), (std::vector<float> { 50, 150 }));
    EXPECT_EQ(FormatWidthList({ 1, 2.5f }), "1.00,2.50");
    // A presentation table of a wide column and a padded content column fills its band.
    std::vector<THtmlLayoutBlock> rows { Row("fill", 0, { TextCell("a"), TextCell("b"), TextCell("c") }) };
    rows[0].TableIsPresentation = true;
    rows[0].MutableTable().CellItems[0].WidthPx = 200;
    rows[0].MutableTable().CellItems[1].PaddingLeft = rows[0].MutableTable().CellItems[1].PaddingRight = 16;
    rows[0].MutableTable().CellItems[1].ContentHtml = "<p>b</p>";
    THtmlTableWidthSolution narrow;
    narrow.UsedWidth = 400;
    // The columns use 400 of 600 px, and the table is still stretched because of its 200 px column
    // next to a column of markup with 16 px of padding on both sides.
    EXPECT_TRUE(ShouldTableFillAvailableWidth(rows[0], BuildTableModel(rows), narrow, 600));
    // One pixel less on one side is enough to turn the filling off, so 16 and 16 sit exactly on
    // the limit.
    rows[0].MutableTable().CellItems[1].PaddingRight = 15;
    EXPECT_FALSE(ShouldTableFillAvailableWidth(rows[0], BuildTableModel(rows), narrow, 600));
}

// --- cell HTML choice ------------------------------------------------------------------

THtmlLayoutCell HtmlCell(const std::string& AContent, const std::string& ANested)
{
    THtmlLayoutCell cell;
    cell.ContentHtml = AContent;
    cell.NestedHtml = ANested;
    return cell;
}

// Markup grown to ALength characters by an attribute, which adds no text.
std::string Padded(const std::string& AHtml, size_t ALength)
{
    const std::string open = "<i title=\"";
    const std::string close = "\"></i>";
    // Markup too long for the wrapper comes back unchanged, so the result has ALength characters
    // only when the input leaves room for the 16 characters of the wrapper and at least one
    // filler.
    if (AHtml.size() + open.size() + close.size() >= ALength)
        return AHtml;
    // For "<p>hello world</p>" and 12288 this gives 12288 - 18 - 10 - 6 = 12254 filler characters.
    return AHtml + open + std::string(ALength - AHtml.size() - open.size() - close.size(), 'x') + close;
}

TEST_F(ViewerTablesTest, StructuredHtmlChoice)
{
    const std::string nestedTables = "<table><tr><td>n</td></tr></table><table><tr><td>m</td></tr></table>";
    const std::string fallback = "<table data-htmlviewer-inlineblock-fallback=\"1\"><tr><td>x</td></tr></table>";
    // Content that carries the fallback marker wins outright, even next to two nested tables.
    EXPECT_EQ(ResolveCellStructuredHtml(HtmlCell(fallback, nestedTables)), fallback);
    // Column builders need two inline-block declarations next to their column classes.
    const std::string columns = "<div class=\"mj-column-per-50\" style=\"display:inline-block\"></div>"
                                "<div class=\"mj-column-per-50\">";
    const std::string oneInline = Padded(columns, 12288);
    EXPECT_TRUE(ResolveCellStructuredHtml(HtmlCell(oneInline, nestedTables)) == nestedTables);
    // The second declaration is written with a blank after the colon and has to count like the
    // first. Both markups are exactly 12288 characters long, so only the number of declarations
    // differs between the two cases.
    const std::string twoInline = Padded(columns + "<i style=\"display: inline-block\"></i>", 12288);
    EXPECT_TRUE(ResolveCellStructuredHtml(HtmlCell(twoInline, nestedTables)) == twoInline);
    // Long content next to nested tables: at 12288 characters the nested HTML, one less
    // (with four more characters to read) the content.
    const std::string nested = "<table><tr><td>short</td></tr></table>";
    const std::string atLimit = Padded("<p>hello world</p>", 12288);
    // Makes sure the padding hit the length exactly; the limit is tested to the character, and an
    // attribute that is off by one would test the wrong side of it.
    ASSERT_EQ(Utf16Length(atLimit), 12288u);
    EXPECT_TRUE(ResolveCellStructuredHtml(HtmlCell(atLimit, nested)) == nested);
    // Blanks aside, "hello world" has 10 characters to read and "short" has 5, so the content is
    // far enough ahead once its length is below the limit.
    const std::string below = Padded("<p>hello world</p>", 12287);
    EXPECT_TRUE(ResolveCellStructuredHtml(HtmlCell(below, nested)) == below);
    // One form only.
    EXPECT_EQ(ResolveCellStructuredHtml(HtmlCell("", " <p>n</p> ")), "<p>n</p>");
    EXPECT_EQ(ResolveCellStructuredHtml(HtmlCell("<p>c</p>", "")), "<p>c</p>");
    // Markup over the length limit yields an empty string even when there is no other form to
    // choose, so callers have to treat empty as "nothing to lay out from HTML".
    EXPECT_EQ(ResolveCellStructuredHtml(HtmlCell(Padded("<p>", MaxStructuredHtmlLength + 1), "")), "");
}

TEST_F(ViewerTablesTest, ImageLinkCellIsNotStructuredOnly)
{
    THtmlLayoutCell cell;
    cell.ImageUrl = "https://example.test/logo.png";
    cell.Text = "Our shop logo banner";
    cell.TableIsPresentation = true;
    cell.ContentHtml = "<a href=\"https://example.test\"><img src=\"https://example.test/logo.png\"></a>";
    // The markup holds no more than the link and the image the cell already has in its own fields,
    // so the cell is drawn from those fields.
    EXPECT_FALSE(ShouldPreferStructuredCellOnly(cell, cell.ContentHtml));
    // The same cell with a grid of images is laid out from its HTML.
    const std::string grid = "<table><tr><td><img src=a></td><td><img src=b></td></tr></table>";
    cell.ContentHtml = grid;
    EXPECT_TRUE(ShouldPreferStructuredCellOnly(cell, grid));
}

// A cell with nothing of its own is laid out from its HTML by the counts of its tags
// alone (four tables, fourteen rows, or three tables with eight divisions): the counts take
// the tag names in any case and as the start of longer names, and nothing else.
TEST_F(ViewerTablesTest, StructuredOnlyByTagCounts)
{
    const auto repeat = [](const std::string& AText, int ACount) {
        std::string text;
        for (int i = 0; i < ACount; ++i)
            text += AText;
        return text;
    };
    struct TCase {
        std::string Html;
        bool Structured;
    };
    // The pairs sit on either side of each limit. Three tables with seven divisions fall short,
    // and "<divx>" adds the eighth; thirteen rows fall short, and "<track>" counts as the
    // fourteenth because it starts with "<tr". A blank after the bracket, as in "< tr>", makes it
    // no tag at all.
    const TCase cases[] = {
        { "<TABLE><Table><table><tAbLe>", true },
        { "<table><tables><table x><table>", true },
        { "<tabl><tabl><tabl><tabl>", false },
        { "< table><table><table><table>", false },
        { repeat("<table>", 3) + repeat("<div>", 7), false },
        { repeat("<table>", 3) + repeat("<DiV class=a>", 7) + "<divx>", true },
        { repeat("<tr>", 13) + "<track>", true },
        { repeat("<TR>", 13) + "< tr>", false },
        { repeat("<tr><td>", 13) + "x", false },
        { "<p>" + repeat("<table>", 3) + repeat("<div>", 8) + "<h1>", true },
    };
    for (const TCase& c : cases) {
        // A new cell with no text or image of its own, so that nothing but the tag counts can
        // decide.
        THtmlLayoutCell cell;
        cell.ContentHtml = c.Html;
        EXPECT_EQ(ShouldPreferStructuredCellOnly(cell, c.Html), c.Structured) << c.Html;
    }
}

// Three related predicates are told apart here by changing one property of a button cell at a
// time. Text and markup are put back between the steps, so each refusal has a single cause.
TEST_F(ViewerTablesTest, CompactActionCells)
{
    THtmlLayoutCell button;
    button.TableIsPresentation = true;
    button.SectionKind = mlsCta;
    button.BackgroundColor = 0xFF2060C0;
    button.LinkHref = "https://example.test/buy";
    button.Text = "Buy now";
    EXPECT_TRUE(IsCompactActionCell(button));
    EXPECT_TRUE(HasCompactActionLinkChrome(button));
    EXPECT_TRUE(ShouldPreserveCompactPreferredWidth(button, ""));
    // 49 characters are too long for a button label, so the cell no longer counts as a chromed
    // action link.
    button.Text = std::string(49, 'a');
    EXPECT_FALSE(HasCompactActionLinkChrome(button));
    // Nine words in 44 characters: shorter than the label above, yet the text reads as a sentence,
    // and its preferred width is not preserved.
    button.Text = "one two three four five six seven eight nine";
    EXPECT_FALSE(ShouldPreserveCompactPreferredWidth(button, ""));
    button.Text = "Buy now";
    button.ContentHtml = "<a href=\"x\">Buy now</a><br>";
    // A line break after the link is content beyond the link itself, which ends the match.
    EXPECT_FALSE(HasCompactActionLinkChrome(button));
    button.ContentHtml = "<a href=\"x\">Buy now</a>";
    EXPECT_TRUE(HasCompactActionLinkChrome(button));
    // With markup in the cell the link chrome is still recognised but the cell is no longer a
    // compact action cell, so the two predicates cannot stand in for each other.
    EXPECT_FALSE(IsCompactActionCell(button));
}

TEST_F(ViewerTablesTest, MarkerCountsStopAtTheirLimit)
{
    EXPECT_EQ(CountHtmlMarker("<TD>a</td><Td>b", "<td", 1), 1);
    EXPECT_EQ(CountHtmlMarker("<TD>a</td><Td>b", "<td", 8), 2);
    // Matches do not overlap: after the pair at the start the search goes on behind it, so four
    // letters hold two pairs and not three.
    EXPECT_EQ(CountHtmlMarker("aaaa", "aa", 8), 2);
    EXPECT_EQ(CountHtmlMarker("", "<td", 8), 0);
    EXPECT_EQ(CountHtmlMarker("<td>", "<td", 0), 0);
    // Only a, b and c count. The style element's text, both entities, the blank and the
    // placeholder for an encoded character add nothing.
    EXPECT_EQ(CountMeaningfulTextChars("<style>p{}</style><p>a&nbsp;b&zwnj;</p>__VELMORA_UTF32_1F600__ c"), 3);
}

TEST_F(ViewerTablesTest, CaseBlindFindsGiveOneBasedPositions)
{
    struct TCase {
        const char* Needle;
        const char* Text;
        size_t Start;
        size_t Expected;
    };
    // Columns are needle, text, start and expected position. Start counts from one as well, and 0
    // means not found, so a start of 0, a start past the end and an empty needle all give 0. In
    // "<td><Td>" a search from 2 skips the first tag and finds the second at 5. Bytes beyond ASCII
    // must match exactly.
    const TCase cases[] = {
        { "<td", "ab<TD>", 1, 3 },
        { "<td", "<td><Td>", 2, 5 },
        { "<td", "<td", 1, 1 },
        { "<td", "<td", 2, 0 },
        { "<td", "<t", 1, 0 },
        { "<td", "abc", 9, 0 },
        { "mj-column-per-", "class=\"MJ-Column-Per-50\"", 1, 8 },
        { "caf\xc3\xa9", "CAF\xc3\xa9", 1, 1 },
        // A needle with capitals keeps its reading: the first character as written or
        // upper-cased, each later one compared with the lower-cased text.
        { "<TD", "<TD <td", 1, 0 },
        { "Ab", "ab AB", 1, 4 },
        { "", "abc", 1, 0 },
        { "a", "abc", 0, 0 },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(FindTextAsciiNoCase(test.Needle, test.Text, test.Start), test.Expected)
            << test.Needle << " in " << test.Text << " from " << test.Start;
}

// --- intrinsic widths ------------------------------------------------------------------

THtmlLayoutBlock ParagraphBlock(const std::string& AText)
{
    // The font size is set on the block and on its run, so a cluster is 8 px wide whichever of the
    // two the measurement reads.
    THtmlLayoutBlock block;
    block.Kind = mlbParagraph;
    block.FontSize = 16;
    THtmlLayoutRun run;
    run.Text = AText;
    run.FontSize = 16;
    block.Runs.push_back(run);
    return block;
}

TEST_F(ViewerTablesTest, BlockIntrinsicWidths)
{
    float minimum = 0;
    float preferred = 0;
    THtmlLayoutBlock word = ParagraphBlock(std::string(25, 'w')); // 200 px
    word.PaddingLeft = 4;
    ComputeBlockIntrinsicWidths(word, minimum, preferred);
    // The longest word gives 25 * 8 = 200 and the padding 4; the remaining 12 px are an allowance
    // that the measurement adds on its own.
    EXPECT_FLOAT_EQ(minimum, 200 + 4 + 12);
    // On one line this is 125 + 1 + 124 = 250 clusters or 2000 px, so the expected 1200 is the cap
    // on a block's preferred width.
    ComputeBlockIntrinsicWidths(ParagraphBlock(std::string(125, 'x') + " " + std::string(124, 'y')), minimum, preferred);
    EXPECT_FLOAT_EQ(preferred, 1200);
    THtmlLayoutBlock button;
    button.Kind = mlbButton;
    button.FontSize = 16;
    button.PaddingLeft = 5;
    button.PaddingRight = 5;
    // A button takes its label from MetaText and not from runs. The label of 40 and the paddings
    // of 5 and 5 make 50, to which the measurement adds 20 for the minimum and 30 for the
    // preferred width.
    button.MetaText = "Order"; // 40 px
    ComputeBlockIntrinsicWidths(button, minimum, preferred);
    EXPECT_FLOAT_EQ(minimum, 70);
    EXPECT_FLOAT_EQ(preferred, 80);
}

TEST_F(ViewerTablesTest, InlineHtmlMetrics)
{
    std::string text;
    float minimum = 0;
    float preferred = 0;
    // A word in two fonts is one word; whitespace before the first character adds nothing.
    ExtractIntrinsicInlineHtmlMetrics("  <b>abc</b>def ghij <br> ", text, minimum, preferred);
    EXPECT_EQ(text, "abcdef ghij");
    // "abcdef" is six clusters or 48 px although a tag splits it; measured per element the longest
    // word would be "ghij". The whole line of eleven clusters gives 88, so the blanks and the
    // break at the end add no width.
    EXPECT_FLOAT_EQ(minimum, 48);
    EXPECT_FLOAT_EQ(preferred, 88);
    ExtractIntrinsicInlineHtmlMetrics("<span style=\"display:none\">hidden</span><span style=\"text-transform:uppercase\">ab</span>",
        text, minimum, preferred);
    // Hidden text leaves no trace, and the transform is applied to the returned text itself, so
    // the widths belong to the letters that are shown.
    EXPECT_EQ(text, "AB");
    // A letter after a hyphen or an opening bracket starts a word, one after a closing bracket
    // does not.
    EXPECT_EQ(ApplyInlineTextTransform("hello-world (x)y", mttCapitalize), "Hello-World (X)y");
}

TEST_F(ViewerTablesTest, NestedHtmlImageWidths)
{
    float intrinsic = 0;
    float cap = 0;
    MeasureNestedHtmlImageWidths("<img src=\"https://example.test/u.png\">", intrinsic, cap);
    // An image with no declared size and no recorded one reports 0 for both widths, which callers
    // have to read as unknown.
    EXPECT_EQ(intrinsic, 0);
    EXPECT_EQ(cap, 0);
    MeasureNestedHtmlImageWidths("<img style=\"width:50%\" width=\"300\" src=x>", intrinsic, cap);
    // The style's percentage takes no fixed width of its own, and the attribute's 300 px remains
    // as the cap.
    EXPECT_EQ(cap, 300);
    SetNaturalSize("https://example.test/n.png", 420, 100);
    MeasureNestedHtmlImageWidths("<IMG src=\"https://example.test/n.png\">", intrinsic, cap);
    EXPECT_EQ(intrinsic, 420);
}

TEST_F(ViewerTablesTest, NestedHtmlThatMeasuresItselfHitsTheGuard)
{
    const std::string html = "<p>" + UniqueName("guarded paragraph text ") + "</p>";
    // Has to be put together exactly as ExtractNestedHtmlIntrinsicWidths builds its key, from the
    // markup, the styles, the CSS width and the image generation. If the format changes there and
    // not here, the guard below marks another key and the first call measures as usual.
    const std::string key = Md5Hex(html) + "|style=" + Md5Hex("") + "|css=12000|img="
        + std::to_string(GetCurrentImageGeneration());
    // Pretends that this markup is already being measured further up the stack, which is what
    // happens when nested HTML leads back to itself.
    EnterNestedIntrinsic(key);
    float minimum = 0;
    float preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(html, minimum, preferred);
    // Must follow the entry above, or the key would stay marked and the second call would get the
    // fallback too.
    LeaveNestedIntrinsic(key);
    EXPECT_EQ(minimum, 48);
    EXPECT_EQ(preferred, 80);
    // Outside the guard it is measured (and cached).
    ExtractNestedHtmlIntrinsicWidths(html, minimum, preferred);
    // The text has at least 24 clusters, 192 px at 16 px. Getting more than 80 also shows that the
    // fallback widths given under the guard were not cached as the markup's real ones.
    EXPECT_GT(preferred, 80);
}

TEST_F(ViewerTablesTest, NestedTablesAreMeasuredThroughTheirMetrics)
{
    // Two cells of 80 and 160 px of text: the table wants them side by side; a paragraph
    // of 40 px after it does not change that.
    const std::string table = "<table><tr><td>aaaaaaaaaa</td><td>bbbbbbbbbbbbbbbbbbbb</td></tr></table>";
    float minimum = 0;
    float preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(table + "<p>" + UniqueName("c") + "</p>", minimum, preferred);
    // The minimum is held up by the longer word, 20 * 8 = 160, and the preferred width by both
    // cells side by side, 80 + 160 = 240. The upper limit of 300 leaves room for cell padding but
    // not for a third share of text. The unique paragraph keeps an earlier result from being
    // reused.
    EXPECT_GE(minimum, 160) << preferred;
    EXPECT_GE(preferred, 240) << minimum;
    EXPECT_LT(preferred, 300) << minimum;
}

// --- adapters --------------------------------------------------------------------------

TEST_F(ViewerTablesTest, RenderContextWithoutViewport)
{
    const auto context = CreateTableCellRenderContext(nullptr);
    EXPECT_FALSE(context->AllowRemoteImages());
    // With no viewport there is no scrolled area to compare with, so everything counts as visible,
    // however far down it lies.
    EXPECT_TRUE(context->IsRectVisible({ 0, 100000, 10, 100010 }));
    THtmlBitmap bitmap = THtmlBitmap::Create(2, 2);
    EXPECT_FALSE(context->TryGetCachedBitmap("https://example.test/a.png", bitmap));
    // The bitmap passed in was a real one of 2 x 2: a miss overwrites it with a null bitmap, so
    // the caller cannot go on to draw an old image by mistake.
    EXPECT_TRUE(bitmap.IsNull());
    context->QueueImageLoad("https://example.test/a.png");
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    HtmlViewerTests::TRecordingCanvas canvas;
    context->DrawNestedHtml(canvas, { 0, 0, 100, 100 }, "<p>x</p>");
    EXPECT_TRUE(canvas.Calls.empty());
    THtmlSceneProbes text;
    THtmlSceneProbes images;
    context->CollectNestedSceneProbes("<p>x</p>", { 0, 0, 100, 100 }, text, images, 0);
    EXPECT_TRUE(text.empty());
    // Inline data counts as permitted local content, while a plain path into the file system does
    // not.
    EXPECT_TRUE(context->IsPermittedLocalImageUrl("data:image/png;base64,AA=="));
    EXPECT_FALSE(context->IsPermittedLocalImageUrl("/etc/passwd"));
    // The render context answers the flow questions as the shared flow context does.
    const THtmlLayoutCell cell = TextCell("same");
    EXPECT_EQ(context->MakeCellHeightKey(cell, 100), GetViewerTableCellFlowContext()->MakeCellHeightKey(cell, 100));
}

TEST_F(ViewerTablesTest, SharedAdaptersAndTheirThreadAnswers)
{
    // Each getter hands out the same object every time, so the adapters must not keep anything
    // that belongs to one document.
    EXPECT_EQ(GetViewerTableIntrinsicContext(), GetViewerTableIntrinsicContext());
    EXPECT_EQ(GetViewerTableCellFlowContext(), GetViewerTableCellFlowContext());
    // The width is looked up in the current build context at the moment of the call. With no width
    // set there it is 0, and the scope opened below changes the answer without a new adapter.
    EXPECT_EQ(GetViewerTextLayoutMetrics()->GetDocumentViewportWidth(), 0);
    TSceneBuildContextScope scope;
    scope.Context().CssViewportWidth = 640;
    EXPECT_EQ(GetViewerTextLayoutMetrics()->GetDocumentViewportWidth(), 640);
}

TEST_F(ViewerTablesTest, MeasuredCellHeightIgnoresLoadedBitmaps)
{
    const std::string url = "data:image/png;base64,loaded";
    THtmlLayoutCell cell = ImageCell(url, 0, 0);
    TMeasuredTableCellHeightMeasure measured;
    TViewerTableCellHeightMeasure withoutViewer(nullptr);
    const float before = measured.MeasureCellHeight(cell, 300);
    // The bitmap would make the cell 150 px high if it were used. Neither measure has a viewport,
    // so both must keep the height of an image not yet loaded.
    AdmitImageBitmap(url, THtmlBitmap::Create(300, 150), { 300, 150 }, true);
    EXPECT_EQ(measured.MeasureCellHeight(cell, 300), before);
    EXPECT_EQ(withoutViewer.MeasureCellHeight(cell, 300), before);
}

TEST_F(ViewerTablesTest, CellKeysFollowMarkupChangedInPlace)
{
    // During a layout the markup's digest is remembered by a hash of a few places of the
    // markup: a cell whose markup changes in place must get the key of a new cell with that
    // markup, and markups that differ (also only in where content ends and nested HTML
    // begins, or only in a byte the hash does not read, as an image tag) differ in key, in
    // a layout as outside one.
    std::string longMarkup;
    // Each paragraph is 16 characters, so the markup is 1280 characters long and offsets into it
    // can be placed by multiples of 16.
    for (int i = 0; i < 80; ++i)
        longMarkup += "<p>cell text</p>";
    std::string oneByteOff = longMarkup;
    oneByteOff[100] = 'X';
    std::string withImage = longMarkup;
    // Offset 96 is the start of the seventh paragraph, and five characters replace five. Like the
    // single changed bytes, this leaves the length at 1280, so length alone cannot tell these
    // markups apart.
    withImage.replace(96, 5, "<img ");
    struct TMarkup {
        std::string Content;
        std::string Nested;
    };
    // More markups sharing the hash than a layout keeps per hash.
    std::vector<std::string> offAt;
    for (const size_t at : { 120, 200, 250, 350, 380, 500 }) {
        offAt.push_back(longMarkup);
        offAt.back()[at] = 'X';
    }
    const TMarkup markups[] = {
        { "", "" },
        { "<p>one</p>", "" },
        { "<p>one</p> ", "" },
        { "<p>on", "e</p>" },
        { "", "<p>one</p>" },
        { "<table><tr><td>two</td></tr></table>", "" },
        { "<table><tr><td>two</td></tr></table>", "<img src=\"https://example.test/a.png\">" },
        { "<p>one</p>", "<table><tr><td>two</td></tr></table>" },
        { longMarkup, "" },
        { oneByteOff, "" },
        { withImage, "" },
        { longMarkup, longMarkup },
        { longMarkup, oneByteOff },
        { "", withImage },
        { offAt[0], "" },
        { offAt[1], "" },
        { offAt[2], "" },
        { offAt[3], "" },
        { offAt[4], "" },
        { offAt[5], "" },
    };
    std::vector<std::string> outsideKeys, outsideHeightKeys;
    // The run outside a layout comes first, because it fills the keys that the run inside a layout
    // is compared with.
    for (const bool inLayout : { false, true }) {
        TSceneBuildContextScope scope;
        // A text width memo in the context is what makes the key functions remember their parts; a
        // null memo makes them build each key from scratch.
        scope.Context().TextWidths = inLayout ? CreateTextWidthMemo() : nullptr;
        THtmlLayoutCell reused = TextCell("same");
        std::vector<std::string> keys, heightKeys;
        // The second pass meets every markup again after all the others have gone through, so an
        // entry pushed out or overwritten in between would show as a different key.
        for (int pass = 0; pass < 2; ++pass)
            for (const TMarkup& markup : markups) {
                // The same object gets new markup at the same address. A memo that went by the
                // cell's address, or by its unchanged text, would return the key of the previous
                // markup.
                reused.ContentHtml = markup.Content;
                reused.NestedHtml = markup.Nested;
                const std::string inPlace = BuildCellMeasureSignature(reused, reused.Text);
                auto fresh = std::make_unique<THtmlLayoutCell>(reused);
                EXPECT_EQ(inPlace, BuildCellMeasureSignature(*fresh, fresh->Text))
                    << inLayout << " " << markup.Content << "|" << markup.Nested;
                const std::string heightKey = MakeCellHeightKey(reused, 120);
                EXPECT_EQ(heightKey, MakeCellHeightKey(*fresh, 120));
                if (pass == 0) {
                    keys.push_back(inPlace);
                    heightKeys.push_back(heightKey);
                } else {
                    // markup refers into the array, so the pointer difference is its index there;
                    // a copy in the loop header would break this.
                    EXPECT_EQ(inPlace, keys[&markup - markups]) << inLayout;
                }
            }
        if (inLayout) {
            EXPECT_EQ(keys, outsideKeys);
            EXPECT_EQ(heightKeys, outsideHeightKeys);
        } else {
            outsideKeys = keys;
            outsideHeightKeys = heightKeys;
        }
        // Trailing blanks are trimmed away before the digest: entries 1 and 2 share a key.
        EXPECT_EQ(keys[1], keys[2]);
        // The one intended duplicate is taken out, and the rest is sorted because std::unique only
        // sees equal neighbours. The outside keys were copied before this, so their indexes still
        // match the markups.
        keys.erase(keys.begin() + 2);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
    }
    // An image tag the hash does not read still marks the key with the image generation.
    EXPECT_EQ(outsideHeightKeys[8].find("|img="), std::string::npos);
    EXPECT_NE(outsideHeightKeys[10].find("|img="), std::string::npos);
}

TEST_F(ViewerTablesTest, CopiesOfACellShareOneMarkupDigestInALayout)
{
    // The height measurement keys a copy of the cell at every width, made in one place for
    // the cells of a table in turn; in a layout each distinct markup is digested once, and
    // the keys are those made outside a layout.
    const auto makeCell = [](const std::string& AName) {
        std::string nested;
        for (int i = 0; i < 200; ++i)
            nested += "<table><tr><td>" + AName + " " + std::to_string(i) + "</td></tr></table>";
        THtmlLayoutCell cell = TextCell(AName);
        cell.ContentHtml = "<div>" + AName + "</div>";
        cell.NestedHtml = nested;
        return cell;
    };
    const THtmlLayoutCell cells[] = { makeCell("left"), makeCell("right") };
    const float widths[] = { 80, 120, 240, 600 };
    // Joins two keys that both contain the markup's digest, so one call asks for the digest twice.
    const auto keys = [](const THtmlLayoutCell& ACell, float AWidth) {
        return MakeCellHeightKey(ACell, AWidth) + " " + BuildCellParagraphsKey(ACell, AWidth);
    };
    std::vector<std::string> outside;
    {
        TSceneBuildContextScope scope;
        scope.Context().TextWidths.reset();
        for (const float width : widths)
            for (const THtmlLayoutCell& cell : cells)
                outside.push_back(keys(cell, width));
    }
    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    // The counter runs for the whole process, so only the difference to this value says anything
    // about the layout below.
    const uint64_t before = CellHtmlDigestBuilds();
    THtmlLayoutCell copy;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < outside.size(); ++i) {
            // The keys outside were collected width by width with both cells inside, hence the
            // remainder for the cell and the quotient for the width: index 5 is the right cell at
            // 240 px. Assigning into one object puts changing markup at an unchanged address.
            copy = cells[i % std::size(cells)];
            EXPECT_EQ(keys(copy, widths[i / std::size(cells)]), outside[i]) << i;
        }
    // Two passes over eight combinations ask for 32 keys, yet only the two distinct markups are
    // digested, each cell's content and nested HTML counting as one.
    EXPECT_EQ(CellHtmlDigestBuilds() - before, std::size(cells));
}

TEST_F(ViewerTablesTest, CellKeysInALayoutFollowEveryFieldTheyRead)
{
    // During a layout the parts of a cell's key are remembered and reused for a cell that
    // agrees in every field they read: a change of any one such field in place must give
    // the key a fresh build outside a layout gives.
    const auto outside = [](const THtmlLayoutCell& ACell) {
        // A scope inside the layout's scope, with only the memo taken away. Everything else of the
        // context carries over, which the comparison after the change of styles at the end relies
        // on.
        TSceneBuildContextScope scope;
        scope.Context().TextWidths.reset();
        return BuildCellMeasureSignature(ACell, ACell.Text);
    };
    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    THtmlLayoutCell base = TextCell("same");
    base.ContentHtml = "<p>content</p>";
    // Set explicitly so that the step to the next enum value further down starts from a known
    // kind.
    base.Runs[0].Kind = mlrText;
// The lambda captures nothing, so it converts to the plain function pointer of the table, and each
// entry stays a single statement on c.
#define CHANGE(STATEMENT) [](THtmlLayoutCell& c) { STATEMENT; }
    using TChange = void (*)(THtmlLayoutCell&);
    // One entry for each field the measure key reads; a field added to the key needs an entry
    // here. Numbers move by 3, well above the hundredth the key rounds to, flags flip and enums
    // step by one. A field outside the key, such as the cell's link, does not belong here, since
    // every entry must change the key.
    const TChange changes[] = {
        CHANGE(c.WidthPx += 3),
        CHANGE(c.WidthPercent += 3),
        CHANGE(c.MinWidthPx += 3),
        CHANGE(c.MinWidthPercent += 3),
        CHANGE(c.MaxWidthPx += 3),
        CHANGE(c.MaxWidthPercent += 3),
        CHANGE(c.ImageWidth += 3),
        CHANGE(c.ImageHeight += 3),
        CHANGE(c.ImageWidthPercent += 3),
        CHANGE(c.ImageMaxWidthPercent += 3),
        CHANGE(c.ImageMaxWidthPx += 3),
        CHANGE(c.ImageMaxHeightPx += 3),
        CHANGE(c.ImageBorderRadius += 3),
        CHANGE(c.PaddingLeft += 3),
        CHANGE(c.PaddingTop += 3),
        CHANGE(c.PaddingRight += 3),
        CHANGE(c.PaddingBottom += 3),
        CHANGE(c.PaddingLeftPercent += 3),
        CHANGE(c.PaddingTopPercent += 3),
        CHANGE(c.PaddingRightPercent += 3),
        CHANGE(c.PaddingBottomPercent += 3),
        CHANGE(c.InlineChromeWidthPx += 3),
        CHANGE(c.InlineChromeWidthPercent += 3),
        CHANGE(c.InlineChromePaddingLeft += 3),
        CHANGE(c.InlineChromePaddingTop += 3),
        CHANGE(c.InlineChromePaddingRight += 3),
        CHANGE(c.InlineChromePaddingBottom += 3),
        CHANGE(c.InlineChromeOuterInsetLeft += 3),
        CHANGE(c.InlineChromeOuterInsetTop += 3),
        CHANGE(c.InlineChromeOuterInsetRight += 3),
        CHANGE(c.InlineChromeOuterInsetBottom += 3),
        CHANGE(c.FontSize += 3),
        CHANGE(c.LineHeight += 3),
        CHANGE(c.LetterSpacing += 3),
        CHANGE(c.BorderWidth += 3),
        CHANGE(c.BorderRadius += 3),
        CHANGE(c.HeightPx += 3),
        CHANGE(c.RowSpan += 3),
        CHANGE(c.BorderColor += 3),
        CHANGE(c.HasInlineChrome = !c.HasInlineChrome),
        CHANGE(c.InlineChromeWidthAuto = !c.InlineChromeWidthAuto),
        CHANGE(c.InlineChromeUsesCellSurface = !c.InlineChromeUsesCellSurface),
        CHANGE(c.Bold = !c.Bold),
        CHANGE(c.Italic = !c.Italic),
        CHANGE(c.Underline = !c.Underline),
        CHANGE(c.StrikeThrough = !c.StrikeThrough),
        CHANGE(c.PreserveWhitespace = !c.PreserveWhitespace),
        CHANGE(c.PreserveLineBreaks = !c.PreserveLineBreaks),
        CHANGE(c.NoWrapText = !c.NoWrapText),
        CHANGE(c.OverflowHidden = !c.OverflowHidden),
        CHANGE(c.VisibilityHidden = !c.VisibilityHidden),
        CHANGE(c.TableIsPresentation = !c.TableIsPresentation),
        CHANGE(c.IsSpanContinuation = !c.IsSpanContinuation),
        CHANGE(c.IsDivider = !c.IsDivider),
        CHANGE(c.HasShadow = !c.HasShadow),
        CHANGE(c.InlineChromeAlign = static_cast<decltype(c.InlineChromeAlign)>(static_cast<int>(c.InlineChromeAlign) + 1)),
        CHANGE(c.Align = static_cast<decltype(c.Align)>(static_cast<int>(c.Align) + 1)),
        CHANGE(c.VerticalAlign = static_cast<decltype(c.VerticalAlign)>(static_cast<int>(c.VerticalAlign) + 1)),
        CHANGE(c.WordBreakKind = static_cast<decltype(c.WordBreakKind)>(static_cast<int>(c.WordBreakKind) + 1)),
        CHANGE(c.OverflowWrapKind = static_cast<decltype(c.OverflowWrapKind)>(static_cast<int>(c.OverflowWrapKind) + 1)),
        CHANGE(c.TextTransform = static_cast<decltype(c.TextTransform)>(static_cast<int>(c.TextTransform) + 1)),
        CHANGE(c.BoxSizingKind = static_cast<decltype(c.BoxSizingKind)>(static_cast<int>(c.BoxSizingKind) + 1)),
        CHANGE(c.ImageUrl += "<b>x</b>"),
        CHANGE(c.ImageAlt += "<b>x</b>"),
        CHANGE(c.BackgroundImageUrl += "<b>x</b>"),
        CHANGE(c.FontFamily += "<b>x</b>"),
        CHANGE(c.ContentHtml += "<b>x</b>"),
        CHANGE(c.NestedHtml += "<b>x</b>"),
        CHANGE(c.Runs[0].FontSize += 3),
        CHANGE(c.Runs[0].LineHeight += 3),
        CHANGE(c.Runs[0].LetterSpacing += 3),
        CHANGE(c.Runs[0].TabIntervalPx += 3),
        CHANGE(c.Runs[0].MutableObject().TabPositionPx += 3),
        CHANGE(c.Runs[0].MutableObject().ImageWidth += 3),
        CHANGE(c.Runs[0].MutableObject().ImageHeight += 3),
        CHANGE(c.Runs[0].MutableObject().ImageWidthPercent += 3),
        CHANGE(c.Runs[0].MutableObject().ImageMaxWidthPercent += 3),
        CHANGE(c.Runs[0].MutableObject().ImageMaxWidthPx += 3),
        CHANGE(c.Runs[0].MutableObject().ImageMaxHeightPx += 3),
        CHANGE(c.Runs[0].MutableObject().ImageBorderRadius += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlWidth += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlHeight += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlMarginLeft += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlMarginTop += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlMarginRight += 3),
        CHANGE(c.Runs[0].MutableObject().FormControlMarginBottom += 3),
        CHANGE(c.Runs[0].Bold = !c.Runs[0].Bold),
        CHANGE(c.Runs[0].Italic = !c.Runs[0].Italic),
        CHANGE(c.Runs[0].Underline = !c.Runs[0].Underline),
        CHANGE(c.Runs[0].StrikeThrough = !c.Runs[0].StrikeThrough),
        CHANGE(c.Runs[0].PreserveWhitespace = !c.Runs[0].PreserveWhitespace),
        CHANGE(c.Runs[0].PreserveLineBreaks = !c.Runs[0].PreserveLineBreaks),
        CHANGE(c.Runs[0].NoWrapText = !c.Runs[0].NoWrapText),
        CHANGE(c.Runs[0].IsStructuralBreak = !c.Runs[0].IsStructuralBreak),
        CHANGE(c.Runs[0].IsTabStop = !c.Runs[0].IsTabStop),
        CHANGE(c.Runs[0].Kind = static_cast<decltype(c.Runs[0].Kind)>(static_cast<int>(c.Runs[0].Kind) + 1)),
        CHANGE(c.Runs[0].MutableObject().TabAlignment = static_cast<decltype(c.Runs[0].MutableObject().TabAlignment)>(static_cast<int>(c.Runs[0].MutableObject().TabAlignment) + 1)),
        CHANGE(c.Runs[0].MutableObject().TabLeader = static_cast<decltype(c.Runs[0].MutableObject().TabLeader)>(static_cast<int>(c.Runs[0].MutableObject().TabLeader) + 1)),
        CHANGE(c.Runs[0].TextDirection = static_cast<decltype(c.Runs[0].TextDirection)>(static_cast<int>(c.Runs[0].TextDirection) + 1)),
        CHANGE(c.Runs[0].UnicodeBidiKind = static_cast<decltype(c.Runs[0].UnicodeBidiKind)>(static_cast<int>(c.Runs[0].UnicodeBidiKind) + 1)),
        CHANGE(c.Runs[0].WordBreakKind = static_cast<decltype(c.Runs[0].WordBreakKind)>(static_cast<int>(c.Runs[0].WordBreakKind) + 1)),
        CHANGE(c.Runs[0].OverflowWrapKind = static_cast<decltype(c.Runs[0].OverflowWrapKind)>(static_cast<int>(c.Runs[0].OverflowWrapKind) + 1)),
        CHANGE(c.Runs[0].FormControlKind = static_cast<decltype(c.Runs[0].FormControlKind)>(static_cast<int>(c.Runs[0].FormControlKind) + 1)),
        CHANGE(c.Runs[0].FontFamily = c.Runs[0].FontFamily.Str() + "x"),
        CHANGE(c.Runs[0].MutableObject().ImageUrl += "x"),
        CHANGE(c.Runs[0].MutableObject().ImageAlt += "x"),
        CHANGE(c.Runs[0].MutableObject().FormControlKey += "x"),
        CHANGE(c.Runs.push_back(c.Runs[0])),
    };
#undef CHANGE
    const std::string baseKey = BuildCellMeasureSignature(base, base.Text);
    EXPECT_EQ(baseKey, outside(base));
    for (size_t i = 0; i < std::size(changes); ++i) {
        THtmlLayoutCell cell = base;
        // Keys the unchanged copy first, so the memo holds its parts when the field is changed in
        // place. Without this step a missing field in the memo's comparison would go unnoticed.
        EXPECT_EQ(BuildCellMeasureSignature(cell, cell.Text), baseKey) << "change " << i;
        changes[i](cell);
        const std::string key = BuildCellMeasureSignature(cell, cell.Text);
        EXPECT_NE(key, baseKey) << "change " << i;
        // Differing from the base key is not enough: a key mixed from old and new parts would
        // differ too, so it has to equal the one built from scratch.
        EXPECT_EQ(key, outside(cell)) << "change " << i;
        EXPECT_NE(BuildCellMeasureSignature(cell, "another text"), key) << "change " << i;
    }
    // The document's styles take part in the key of a cell with markup.
    layout.Context().EmbeddedStylesText = "p { margin: 0 }";
    // The cell is untouched and its parts are in the memo, but the same markup may now measure
    // differently, so the styles have to take part in the lookup as well.
    EXPECT_NE(BuildCellMeasureSignature(base, base.Text), baseKey);
    EXPECT_EQ(BuildCellMeasureSignature(base, base.Text), outside(base));
}

TEST_F(ViewerTablesTest, CellKeys)
{
    THtmlLayoutCell a = TextCell("same text");
    THtmlLayoutCell b = a;
    b.LinkHref = "https://example.test";
    // A link changes nothing about a cell's size, so both cells share one measurement; the content
    // signature has to tell them apart.
    EXPECT_EQ(BuildCellMeasureSignature(a, a.Text), BuildCellMeasureSignature(b, b.Text));
    EXPECT_NE(BuildCellContentResumeSignature(a, a.Text), BuildCellContentResumeSignature(b, b.Text));
    b = a;
    b.FontColor = 0xFF112233;
    // The font colour is part of the measure key even though it does not affect size, so cells
    // that differ only in colour are measured separately.
    EXPECT_NE(BuildCellMeasureSignature(a, a.Text), BuildCellMeasureSignature(b, b.Text));
    // The check is a plain search of the markup: "url(" in ordinary text is enough. A false yes
    // only ties a key to the image generation, while a false no would keep an old measurement.
    EXPECT_TRUE(HtmlMayReferenceImages("<p>url(</p>"));
    // Image content is never given less than 40 px in an ordinary cell or 24 px in a presentation
    // cell, even when the cell is only 10 px wide.
    EXPECT_FLOAT_EQ(ResolveCellImageContentWidth(a, 10), 40);
    a.TableIsPresentation = true;
    EXPECT_FLOAT_EQ(ResolveCellImageContentWidth(a, 10), 24);
    EXPECT_EQ(ClampTableColumnCount(0), 1);
    EXPECT_EQ(ClampTableColumnCount(200), 96);
}

}

TEST_F(ViewerTablesTest, CellKeysKeepTheirDigests)
{
    // The content signature of a cell is part of the scene dump, and the measure keys
    // are what the content signature digests: the texts they are built from keep their
    // order, rounding (hundredths, halves to even), case folding and trimming. Each cell
    // here sets fields of another part of the key; the digests are those the keys have
    // always had.
    THtmlLayoutCell image = TextCell(" Price ");
    image.ImageUrl = " HTTPS://Example.TEST/Logo.PNG ";
    image.ImageAlt = " The Logo ";
    image.ImageWidth = 120.125f; // 12012.5 rounds to 12012
    image.ImageMaxWidthPercent = 50.375f; // 5037.5 rounds to 5038
    // Negative zero equals 0 in a comparison but carries its own sign, so it can show up in the
    // key's text if the number formatting changes.
    image.PaddingLeft = -0.0f;
    image.PaddingTopPercent = 2.5f;
    image.Runs[0].MutableObject().ImageUrl = "Run.PNG";
    image.Runs[0].MutableObject().ImageAlt = " run alt ";
    THtmlLayoutCell box = TextCell("Total");
    box.BackgroundImageUrl = " Back.JPG";
    box.WidthPx = 80;
    box.MinWidthPercent = 10;
    // In hundredths 30000.4, which rounds down to 30000.
    box.MaxWidthPx = 300.004f;
    box.HasInlineChrome = true;
    box.InlineChromeWidthPercent = 75;
    box.InlineChromeAlign = static_cast<decltype(box.InlineChromeAlign)>(2);
    box.InlineChromePaddingBottom = 6.5f;
    box.InlineChromeOuterInsetLeft = 1;
    box.FontFamily = " Liberation SANS ";
    box.LineHeight = 18.75f;
    box.Bold = true;
    box.NoWrapText = true;
    box.IsDivider = true;
    box.ColumnIndex = 2;
    box.ColSpan = 3;
    box.RowSpan = 2;
    box.BackgroundColor = 0xFF10A0C0;
    box.FontColor = 0x80FFFFFF;
    box.BorderWidth = 1.5f;
    box.HeightPx = 44;
    THtmlLayoutRun control;
    // Given as a number because the run signature at the end of the test starts with it.
    control.Kind = static_cast<decltype(control.Kind)>(2);
    control.FormControlKind = hfckText;
    control.MutableObject().FormControlKey = " Field-A ";
    control.MutableObject().FormControlWidth = 150;
    control.MutableObject().FormControlMarginTop = 2.25f;
    control.TabIntervalPx = 48;
    box.Runs.push_back(control);
    THtmlLayoutCell placed = TextCell("Moved");
    placed.LinkHref = " HTTPS://Example.test/A ";
    placed.Runs[0].LinkHref = "https://example.test/b";
    placed.PositionKind = static_cast<decltype(placed.PositionKind)>(1);
    placed.HasPositionTop = true;
    placed.PositionTopPx = 12.345f;
    placed.Opacity = 1.5f; // clamped to 1
    placed.HasTransform = true;
    placed.TransformScaleX = 0.5f;
    placed.TransformRotationDeg = -45;
    placed.HasClipPathInset = true;
    placed.ClipPathInsetLeft = 10;
    placed.ClipPathInsetLeftIsPercent = true;
    placed.BackgroundPositionX = static_cast<decltype(placed.BackgroundPositionX)>(1);
    placed.HasBackgroundWidthPercent = true;
    placed.BackgroundWidthPercent = 100;

    // Three signatures for each cell: measured with its text, measured with an empty text, and the
    // content signature. A shared part that changes shows in all three.
    const auto keys = [](const THtmlLayoutCell& ACell) {
        return BuildCellMeasureSignature(ACell, ACell.Text) + " " + BuildCellMeasureSignature(ACell, std::string())
            + " " + BuildCellContentResumeSignature(ACell, ACell.Text);
    };
    // One string per cell in the order of the array below. A digest shows that something in the
    // key moved but not which field; the run signature checked last is readable and helps to
    // narrow it down.
    const std::string expected[] = {
        "d5a8b41b31e2ab52a54595ecc085dbeb 35900d9a18db365f9d71dc7cd54891e6 449f919f009ee6848ac45c93bd8618c0",
        "19bbb81173d03f8a2cd21b860fe503fd 3737c7f6fc8643f19c2fab2073b995bf 8d61aec102f8b7229a810e9ae9666533",
        "0eef115e4bc9a6dea2b57285518cda67 18ca6e1296d6fa4ee619c12726bc395f 4a58b160547c554807244d47cd45295b",
    };
    const THtmlLayoutCell* cells[] = { &image, &box, &placed };
    for (size_t i = 0; i < std::size(cells); ++i) {
        EXPECT_EQ(keys(*cells[i]), expected[i]) << "cell " << i << " outside a layout";
        // A new scope and memo for every cell, so the first comparison inside it really builds the
        // key and the second one finds it remembered.
        TSceneBuildContextScope layout;
        layout.Context().TextWidths = CreateTextWidthMemo();
        // Twice in the layout: built, then from the layout's memo.
        EXPECT_EQ(keys(*cells[i]), expected[i]) << "cell " << i << " in a layout";
        EXPECT_EQ(keys(*cells[i]), expected[i]) << "cell " << i << " in a layout, again";
    }
    // The run signature stays readable text. The key " Field-A " appears trimmed and in lower
    // case, and sizes appear in hundredths: 48 as 4800, 150 as 15000 and 2.25 as 225.
    EXPECT_EQ(BuildLayoutRunSignature(box.Runs[1]),
        "2:d41d8cd98f00b204e9800998ecf8427e::0:0000:0:0:000:0:0:4800:0:0:0:0:0::0:0:b99834bc19bbad24580b3adfa04fb947:0:"
        "0:0:0:0:0:0:1:field-a:15000:0:0:225:0:0");
}

TEST_F(ViewerTablesTest, CellKeysOfALargeTableAreBuiltOncePerLayout)
{
    // The solving passes key every cell of a table several times: a table of many
    // thousand cells builds each key once, however many cells the layout holds.
    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    const int cells = 30000;
    std::vector<std::string> first;
    first.reserve(cells);
    const uint64_t before = CellSignatureBuilds();
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < cells; ++i) {
            // The cell is made anew in each pass, so the memo can recognise it only by its fields
            // and not by its address.
            THtmlLayoutCell cell = TextCell("cell " + std::to_string(i));
            cell.PaddingLeft = static_cast<float>(i % 7);
            const std::string key = BuildCellMeasureSignature(cell, cell.Text);
            if (pass == 0)
                first.push_back(key);
            else
                ASSERT_EQ(key, first[static_cast<size_t>(i)]) << i;
        }
    // 90000 keys are asked for and 30000 built. A memo that dropped entries at this size would
    // build some of them again in the second and third pass.
    EXPECT_EQ(CellSignatureBuilds() - before, static_cast<uint64_t>(cells));
    std::sort(first.begin(), first.end());
    // All keys differ, so the low count above does not come from cells sharing a key.
    EXPECT_EQ(std::unique(first.begin(), first.end()), first.end());
}

TEST_F(ViewerTablesTest, CellKeysWithAndWithoutTheCellsTextBuildItsRunsAndTailOnce)
{
    // A cell is keyed for its height (with its text) and for its paragraphs (with none);
    // within a layout the parts of its key that no text override enters are built once
    // for both, and every key equals the one built outside a layout.
    struct TCase {
        const char* Name;
        std::function<void(THtmlLayoutCell&)> Shape;
    };
    const TCase cases[] = {
        { "plain text", [](THtmlLayoutCell&) {} },
        { "no runs", [](THtmlLayoutCell& c) { c.Runs.clear(); } },
        { "two runs", [](THtmlLayoutCell& c) { c.Runs.push_back(c.Runs[0]); c.Runs[1].Bold = true; } },
        { "markup", [](THtmlLayoutCell& c) { c.NestedHtml = "<table><tr><td>x</td></tr></table>"; } },
        { "image", [](THtmlLayoutCell& c) { c.ImageUrl = "https://example.test/a.png"; } },
        { "padded", [](THtmlLayoutCell& c) { c.PaddingLeft = 7; c.PaddingTop = 3; } },
    };
    // The override is the text the key is built with in place of the cell's own. The empty one is
    // what keying for paragraphs uses, and none of the three equals a cell's own text.
    const std::vector<std::string> overrides = { "", "other text", "cell" };
    std::vector<THtmlLayoutCell> cells;
    for (const TCase& item : cases) {
        THtmlLayoutCell cell = TextCell(std::string("cell ") + item.Name);
        item.Shape(cell);
        cells.push_back(cell);
    }
    std::vector<std::string> outside;
    {
        // The reference keys are built without a memo, and in a block of their own so that this
        // scope has ended before the layout's scope opens.
        TSceneBuildContextScope none;
        none.Context().TextWidths = nullptr;
        for (const THtmlLayoutCell& cell : cells)
            for (const std::string& text : overrides)
                outside.push_back(BuildCellMeasureSignature(cell, text));
    }

    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    const uint64_t bodies = CellSignatureBodyBuilds();
    const uint64_t keys = CellSignatureBuilds();
    size_t at = 0;
    for (const THtmlLayoutCell& cell : cells)
        for (const std::string& text : overrides) {
            // A copy, as the table passes key them.
            const THtmlLayoutCell copy = cell;
            EXPECT_EQ(BuildCellMeasureSignature(copy, text), outside[at]) << cases[at / overrides.size()].Name << " / " << text;
            ++at;
        }
    // Six cells under three overrides make 18 keys. The part without the text is built 6 times,
    // once per cell, and the key as a whole 18 times, once per override.
    EXPECT_EQ(CellSignatureBodyBuilds() - bodies, cells.size());
    EXPECT_EQ(CellSignatureBuilds() - keys, cells.size() * overrides.size());
    // Different overrides give different keys of one cell.
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t k = 1; k < overrides.size(); ++k)
            EXPECT_NE(outside[i * overrides.size() + k - 1], outside[i * overrides.size() + k]) << cases[i].Name;
}
