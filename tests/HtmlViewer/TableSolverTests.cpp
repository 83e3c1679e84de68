// The table column-width solver: cell intrinsic widths, spanning distribution, column
// constraints, the width ladder and its resolution, the table-level solve, cell content
// geometry and the paint model (orders, compact chrome). Measuring goes through doubles
// with fixed metrics (8 px per character), so each expected number is worked out in a
// comment.

#include <gtest/gtest.h>

#include "HtmlViewer/Layout/TableCellContentLayout.h"
#include "HtmlViewer/Layout/TableSolver.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "TableTestContexts.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::TFixedFlowContext;
using HtmlViewerTests::TFixedIntrinsicContext;

// SolverTrace is filled by SolverCollectTrace and is shared by the whole test file. A test that
// counts messages therefore clears it before the call it watches, or lines from an earlier call
// would be counted too.
std::vector<std::string> SolverTrace;
// Has the signature of ComponentLogSink. The first argument is dropped, so a test compares the
// message text alone.
void SolverCollectTrace(const std::string&, const std::string& AText)
{
    SolverTrace.push_back(AText);
}
// Goes with the sink as ComponentLogEnabledPredicate and answers true without looking at anything,
// so logging is on for as long as it is installed.
bool SolverTraceOn()
{
    return true;
}

// The column index is given by the caller and not counted up from the position in the row. A test
// can thus leave a gap (columns 0 and 2 with nothing in 1) or place a cell behind a span of 120
// columns.
THtmlLayoutCell TextCell(const std::string& AText, int32_t AColumn = 0, int32_t ASpan = 1)
{
    THtmlLayoutCell cell;
    cell.Text = AText;
    cell.ColumnIndex = AColumn;
    cell.ColSpan = ASpan;
    return cell;
}

// Builds a row in the two forms the block carries, the plain strings in Cells and the full cells
// in CellItems. The presentation flag is set on the row and on its cells, because the cell
// measuring functions are handed a cell without its row and read the flag there.
THtmlLayoutBlock SolverRow(std::vector<THtmlLayoutCell> ACells, bool APresentation = false, bool AFixed = false)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.TableKey = "t";
    row.TableIsPresentation = APresentation;
    row.TableLayoutFixed = AFixed;
    // This loop has to run before ACells is moved into CellItems below. After the move the vector
    // could no longer be relied on to hold the texts that Cells needs.
    for (THtmlLayoutCell& cell : ACells) {
        cell.TableIsPresentation = APresentation;
        row.MutableTable().Cells.push_back(cell.Text);
    }
    row.MutableTable().CellItems = std::move(ACells);
    return row;
}

// A column with nothing but a minimum width. Percent, specified, fixed and maximum widths keep
// their defaults, so a test sets just the fields whose effect it wants to see.
THtmlTableColumnConstraint Auto(float AMin)
{
    THtmlTableColumnConstraint c;
    c.MinWidth = AMin;
    return c;
}

// --- Cell intrinsic widths -------------------------------------------------------------

TEST(TableIntrinsicWidths, TextAtTenPixelsAndTheOrdinaryExtras)
{
    // The double measures 8 px per character. "ab cdef" gives 4 x 8 + 12 = 44 for its longest word
    // and 7 x 8 + 16 = 72 for the line, and the two extras differ, so a mix-up of minimum and
    // preferred width would show.
    TFixedIntrinsicContext context;
    THtmlLayoutCell cell = TextCell("ab cdef");
    std::vector<THtmlCellIntrinsicFragment> fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 4 * 8 + 12);     // "cdef" + 12
    EXPECT_FLOAT_EQ(fragments[0].PreferredWidth, 7 * 8 + 16); // whole text + 16
}

TEST(TableIntrinsicWidths, ImageSizes)
{
    TFixedIntrinsicContext context;
    THtmlLayoutCell cell;
    cell.ImageUrl = "a.png";
    cell.ImageWidth = 0;
    cell.ImageHeight = 20; // no width known, short image: 24 and 40
    auto fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 24);
    EXPECT_FLOAT_EQ(fragments[0].PreferredWidth, 40);
    cell.ImageHeight = 16; // resolves to 0 x 16: defaults 48 / 120
    fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 24);
    // With neither dimension known the expected pair rises to 48 and 120. A height alone, 20 or 16
    // above, is enough to get the smaller minimum of 24.
    cell.ImageHeight = 0;
    fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 48);
    EXPECT_FLOAT_EQ(fragments[0].PreferredWidth, 120);
    cell.ImageWidth = 16; // a markup width counts even at 16 x 16
    cell.ImageHeight = 16;
    fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 16);
    // The image is wider than the 250 px passed as the measure width, so the limit and not the
    // image decides: min(300, 250) = 250.
    cell.ImageWidth = 300;
    cell.ImageHeight = 100;
    fragments = BuildCellIntrinsicFragments(context, cell, 250);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 250); // capped at A
}

// NestedMin and NestedPreferred are what the double reports for nested markup. A pixel width on
// the table tag replaces both of them, here 600 for 100 and 200, while a percentage declares no
// pixel width and leaves the measured pair in place.
TEST(TableIntrinsicWidths, NestedTableWidthDeclarations)
{
    TFixedIntrinsicContext context;
    context.NestedMin = 100;
    context.NestedPreferred = 200;
    THtmlLayoutCell cell;
    cell.NestedHtml = "<table width=\"600\"><tr><td>x</td></tr></table>";
    auto fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 600);
    EXPECT_FLOAT_EQ(fragments[0].PreferredWidth, 600);
    cell.NestedHtml = "<table width=\"80%\"><tr><td>x</td></tr></table>";
    fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 100);
    EXPECT_FLOAT_EQ(fragments[0].PreferredWidth, 200);
}

// A width given in the style attribute of the table tag is a declaration too: it begins
// right after the attribute's opening quote, so it neither starts the tag text nor
// follows a semicolon.
TEST(TableIntrinsicWidths, StyleWidthOfTheTableTagIsDeclared)
{
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table style=\"width:600px\"><tr><td>x</td></tr></table>"), 600);
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table style='width: 320.5px !important'>"), 320.5f);
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table style=\"border:0; width:480px\">"), 480);
    // The text "width:480px" also occurs inside "max-width:480px". The property name has to match
    // as a whole, or a mere upper limit would be taken for a declared width.
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table style=\"max-width:480px\">"), 0);
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table width=\"80%\">"), 0);
    // Two table tags in one markup give 450, the width of the inner one, so the search does not
    // stop at the outer tag's 300. The div below shows that a width on another kind of tag counts
    // for nothing.
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<table width=300><tr><td><table width='450'></table>"), 450);
    EXPECT_FLOAT_EQ(ExtractDeclaredTableWidth("<div style=\"width:900px\">"), 0);

    TFixedIntrinsicContext context;
    context.NestedMin = 90;
    context.NestedPreferred = 150;
    THtmlLayoutCell cell;
    // The same style declaration seen through the cell measurement: if it were missed, the minimum
    // would be the 90 that the double reports for the nested markup instead of 600.
    cell.NestedHtml = "<table style=\"width:600px\"><tr><td>x</td></tr></table>";
    auto fragments = BuildCellIntrinsicFragments(context, cell, 1200);
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_FLOAT_EQ(fragments[0].MinWidth, 600);
}

// Presentation tables add no 12 and 16 px extras to ordinary text and take only 72 % of the way
// from the longest word to the full line. The second half of the test shows that compact actions
// follow a rule of their own in both kinds of table.
TEST(TableIntrinsicWidths, PresentationShrinkAndCompactActions)
{
    TFixedIntrinsicContext context;
    THtmlLayoutCell cell;
    cell.TableIsPresentation = true;
    // Two text paragraphs: "abcdefghijkl" (96) and 12 x's, a space and 37 y's (longest
    // word 296, one line 400): min 296, preferred 296 + (400 - 296) x 0.72.
    THtmlLayoutRun first;
    first.PreserveLineBreaks = true;
    first.Text = "abcdefghijkl\n";
    THtmlLayoutRun second;
    second.PreserveLineBreaks = true;
    // 12 + 1 + 37 characters make 50, or 400 px on one line, and the 37 y's make 296 px. The 96 px
    // of the first paragraph stay below both, so the second paragraph alone sets the result: 296 +
    // 74.88 = 370.88.
    second.Text = std::string(12, 'x') + " " + std::string(37, 'y');
    cell.Runs = { first, second };
    float m = 0;
    float p = 0;
    ComputeCellIntrinsicWidths(context, cell, 1200, m, p);
    EXPECT_FLOAT_EQ(m, 296);
    EXPECT_FLOAT_EQ(p, 296 + (400 - 296) * 0.72f);

    // A compact action keeps its label on one line: longest word + 4 and the whole
    // label + 6 in a presentation table ("Buy now": 3 x 8 + 4 = 28, 7 x 8 + 6 = 62).
    THtmlLayoutCell button;
    button.TableIsPresentation = true;
    button.Text = "Buy now";
    // The switch belongs to the context and not to the cell, so it stays on for the ordinary table
    // below as well. There the same label gives 3 x 8 + 12 = 36 and 7 x 8 + 16 = 72.
    context.CompactAction = true;
    ComputeCellIntrinsicWidths(context, button, 1200, m, p);
    EXPECT_FLOAT_EQ(m, 28);
    EXPECT_FLOAT_EQ(p, 62);
    // ordinary tables: + 12 and + 16
    button.TableIsPresentation = false;
    ComputeCellIntrinsicWidths(context, button, 1200, m, p);
    EXPECT_FLOAT_EQ(m, 36);
    EXPECT_FLOAT_EQ(p, 72);
}

// The cell has no content, so only its edges count: 8 + 8 padding and 1 + 1 border make 18. An
// ordinary cell is raised from there to the lower bound of 36, and a presentation cell keeps the
// 18.
TEST(TableIntrinsicWidths, ClampsTakeTheLowerBoundFirst)
{
    TFixedIntrinsicContext context;
    THtmlLayoutCell cell;
    cell.PaddingLeft = 8;
    cell.PaddingRight = 8;
    cell.BorderWidth = 1;
    cell.BorderEdges = AllBorderEdges;
    EXPECT_FLOAT_EQ(ComputeCellIntrinsicMinWidth(context, cell, 1200), 36); // max(36, 18)
    cell.TableIsPresentation = true;
    EXPECT_FLOAT_EQ(ComputeCellIntrinsicMinWidth(context, cell, 1200), 18);
    THtmlLayoutCell ordinary;
    // The lower bound of 48 wins although the measure width is just 30. Clamping in the other
    // order would return 30.
    EXPECT_FLOAT_EQ(ComputeCellIntrinsicPreferredWidth(context, ordinary, 30), 48);
    THtmlLayoutCell nowrap = TextCell("one two three");
    // Without wrapping the text cannot break between words, so the minimum rises to the preferred
    // width and the two results must be equal.
    nowrap.NoWrapText = true;
    float m = 0;
    float p = 0;
    ComputeCellIntrinsicWidths(context, nowrap, 1200, m, p);
    EXPECT_FLOAT_EQ(m, p);
    // Both spaces between the words are measured: five characters at 8 px make 40. Collapsing them
    // to one would give 32.
    EXPECT_FLOAT_EQ(MeasureSegmentedTextWidth(context, "a  bc", 13, 0, "", 0), 5 * 8);
}

// --- Spanning distribution -------------------------------------------------------------

TEST(TableSpanDistribution, SharesFollowCurrentWidths)
{
    // The span needs 300 and the columns hold 150. The missing 150 is split 100 : 50 by their
    // current widths, which adds 100 and 50 and gives 200 and 100.
    THtmlTableColumnConstraints columns = { Auto(100), Auto(50) };
    DistributeSpanningWidth(columns, 0, 2, 300, 0);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 200);
    EXPECT_FLOAT_EQ(columns[1].MinWidth, 100);

    // A fixed column neither grows nor takes a share. Its 50 px are taken off the span first and
    // the automatic column has to cover the other 250.
    THtmlTableColumnConstraint fixed;
    fixed.MinWidth = fixed.MaxContentWidth = fixed.FixedWidth = fixed.SpecifiedWidth = 50;
    fixed.HasFixedWidth = true;
    columns = { Auto(100), fixed };
    DistributeSpanningWidth(columns, 0, 2, 300, 0);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 250);
    EXPECT_FLOAT_EQ(columns[1].MinWidth, 50);

    // The columns already hold 400 for a span of 300, so nothing is missing. Distribution may
    // raise a minimum but must not lower it to the span's width.
    columns = { Auto(200), Auto(200) };
    DistributeSpanningWidth(columns, 0, 2, 300, 0);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 200);

    // A span of three columns starting at column 4 of five is cut to that one column, which then
    // takes the whole 100. Column 3, just before the start, stays at 10.
    columns = { Auto(10), Auto(10), Auto(10), Auto(10), Auto(10) };
    DistributeSpanningWidth(columns, 4, 3, 100, 0);
    EXPECT_FLOAT_EQ(columns[4].MinWidth, 100);
    EXPECT_FLOAT_EQ(columns[3].MinWidth, 10);
}

// A span's percentage is settled in percent first and turned into pixels afterwards. With a width
// of 500 the 30 % of the first column becomes an IntrinsicPercentWidth of 150.
TEST(TableSpanDistribution, PercentagesAndFixedSpans)
{
    THtmlTableColumnConstraints columns = { Auto(50), Auto(50) };
    columns[0].PercentWidth = 20;
    columns[1].PercentWidth = 10;
    DistributeSpanPercent(columns, 0, 2, 60, 500);
    // both are percent columns (stage 1), weights equal: shares 30 / 30, deficits 10 / 20
    EXPECT_FLOAT_EQ(columns[0].PercentWidth, 30);
    EXPECT_FLOAT_EQ(columns[1].PercentWidth, 30);
    EXPECT_FLOAT_EQ(columns[0].IntrinsicPercentWidth, 150);

    // A fixed width of 300 over three columns becomes a minimum of 100 for each of them. They are
    // seeded, so later steps can treat the width as a given one, yet they are not locked.
    columns = { Auto(50), Auto(50), Auto(50) };
    DistributeFixedSpanWidth(columns, 0, 3, 300, false, true);
    for (const THtmlTableColumnConstraint& c : columns) {
        EXPECT_FLOAT_EQ(c.MinWidth, 100);
        EXPECT_TRUE(c.Seeded);
        EXPECT_FALSE(c.HasFixedWidth); // only a single column is marked fixed
    }
}

// The pieces of a cell stand for content that can be stacked, so the span has to hold the widest
// one and not their sum. Adding them up would ask for 320 + 132 + 10 = 462 px instead of 330. Only
// the total is checked, because the split between two empty columns does not matter here.
TEST(TableSpanDistribution, FragmentsFitTheSpanOneByOne)
{
    TFixedIntrinsicContext context;
    THtmlLayoutCell cell = TextCell("fifteen-letters");
    cell.ImageUrl = "hero.png";
    cell.ImageWidth = 320;
    cell.ImageHeight = 100;
    cell.PaddingLeft = cell.PaddingRight = 5;
    THtmlTableColumnConstraints columns = { Auto(0), Auto(0) };
    DistributeCellFragmentsOverSpan(context, columns, 0, 2, cell, 0, false, 1200);
    // the image (320 + 10 chrome) is the widest; the text (120 + 12) fits within it
    EXPECT_FLOAT_EQ(columns[0].MinWidth + columns[1].MinWidth, 330);
}

// --- Column constraints ----------------------------------------------------------------

TEST(TableConstraints, HintsOfPresentationAndFixedTables)
{
    TFixedIntrinsicContext context;
    // The cells are empty, so the widths come from the hints and the defaults alone. The single
    // hint covers the first column; the other two show what a column without a hint gets.
    THtmlTableModel model = BuildTableModel({ SolverRow({ TextCell("", 0), TextCell("", 1), TextCell("", 2) }, true) });
    auto columns = BuildTableColumnConstraints(context, model, { 100 }, {}, {}, {}, false, true, 600, 1200);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 82);
    EXPECT_FLOAT_EQ(columns[1].MinWidth, 1);
    // Same model, but with the fixed layout flag, the first of the two booleans, turned on. The
    // hint now counts in full, 100 instead of 82, and a column without a hint gets 24 instead of
    // 1.
    columns = BuildTableColumnConstraints(context, model, { 100 }, {}, {}, {}, true, true, 600, 1200);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 100);
    EXPECT_FLOAT_EQ(columns[1].MinWidth, 24);

    THtmlTableModel one = BuildTableModel({ SolverRow({ TextCell("", 0) }, true) });
    columns = BuildTableColumnConstraints(context, one, {}, {}, { 300 }, {}, false, true, 250, 1200);
    EXPECT_FLOAT_EQ(columns[0].MaxContentWidth, 250); // min(250, 270)
}

// In fixed layout one row decides the columns. The head sets 100 on the first column and the body
// sets 300 on the second; while the head is there the 300 must not be picked up, and once the head
// is gone the same body row makes the second column fixed.
TEST(TableConstraints, FixedLayoutReadsTheReferenceRowOnly)
{
    TFixedIntrinsicContext context;
    THtmlLayoutBlock head = SolverRow({ TextCell("h", 0), TextCell("h", 1) }, false, true);
    head.MutableTable().TableSectionKind = mtsHead;
    head.MutableTable().CellItems[0].WidthPx = 100;
    THtmlLayoutBlock body = SolverRow({ TextCell("b", 0), TextCell("b", 1) }, false, true);
    body.MutableTable().CellItems[1].WidthPx = 300;
    auto columns = BuildTableColumnConstraints(context, BuildTableModel({ head, body }), {}, {}, {}, {}, true, false, 600, 1200);
    EXPECT_TRUE(columns[0].HasFixedWidth);
    EXPECT_FLOAT_EQ(columns[0].FixedWidth, 100);
    EXPECT_FALSE(columns[1].HasFixedWidth);
    // without the head the body is the reference row
    columns = BuildTableColumnConstraints(context, BuildTableModel({ body }), {}, {}, {}, {}, true, false, 600, 1200);
    EXPECT_TRUE(columns[1].HasFixedWidth);
}

TEST(TableConstraints, SpansClampAndSortStably)
{
    TFixedIntrinsicContext context;
    // One word of 100 letters needs 100 x 8 + 12 = 812 px and spans 120 columns. The model keeps
    // the 120, but the constraints stop at 96, so the span has to be clipped and the cell at
    // column 119 must not lead to an access behind the end.
    THtmlLayoutCell wide = TextCell(std::string(100, 'w'), 0, 120);
    THtmlTableModel model = BuildTableModel({ SolverRow({ wide, TextCell("x", 119) }), SolverRow({ TextCell("y", 99) }) });
    ASSERT_EQ(model.ColumnCount, 120);
    auto columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, false, 600, 1200);
    ASSERT_EQ(columns.size(), 96u);
    // the 812 px minimum of the long word is spread over all 96 columns
    double total = 0;
    // The sum is kept in double and compared with half a pixel of slack, since 812 / 96 is no
    // round number and the float shares add up with small errors.
    for (const THtmlTableColumnConstraint& c : columns)
        total += c.MinWidth;
    EXPECT_GE(total, 812 - 0.5);
    THtmlTableModel mixed = BuildTableModel({ SolverRow({ TextCell("a", 0, 3), TextCell("b", 3, 2), TextCell("c", 5),
        TextCell("d", 6, 2), TextCell("e", 8) }) });
    // The entries are indices into the model's cells, ordered by rising span: c and e span one
    // column, b and d two, a three. Cells with equal spans keep their order, which makes the later
    // distribution repeatable. Narrow cells go first, so that a wide span finds the widths its
    // columns already have.
    EXPECT_EQ(OrderCellsBySpan(mixed), std::vector<int32_t>({ 2, 4, 1, 3, 0 }));
}

TEST(TableConstraints, ExplicitPresentationWidths)
{
    TFixedIntrinsicContext context;
    // measured minimum 340 (a long word) below an explicit width of 200
    THtmlLayoutCell cell = TextCell(std::string(42, 'w') + "ab");
    // The explicit 200 px replaces the measured minimum, although the unbroken word of 44 letters
    // is 352 px wide.
    cell.WidthPx = 200;
    THtmlTableModel model = BuildTableModel({ SolverRow({ cell }, true) });
    auto columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, true, 600, 1200);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 200);
    cell.ImageUrl = "i.png";
    cell.ImageWidth = 260;
    // The row received a copy of the cell, so the model has to be built again for the image to
    // count. The result is then neither the explicit 200 nor the image's own 260 but the 352 of
    // the word.
    model = BuildTableModel({ SolverRow({ cell }, true) });
    columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, true, 600, 1200);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 352); // 44 x 8: the image keeps the measured minimum

    // 300 characters of markup with a 50 % width are not measured: 600 x 0.96 x 50 %
    context.NestedMin = 2400;
    // These values act as a marker: had the markup been measured, its 2400 px would show in the
    // column's minimum. The minimum of 1 expected further down proves that measuring was skipped.
    context.NestedPreferred = 2400;
    THtmlLayoutCell large;
    large.NestedHtml = std::string(300, 'm');
    large.WidthPercent = 50;
    model = BuildTableModel({ SolverRow({ large }, true) });
    columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, true, 600, 1200);
    // (the column then also takes the raw 50 % of 600 as its percent minimum)
    EXPECT_FLOAT_EQ(columns[0].PercentWidth, 48);
    EXPECT_FLOAT_EQ(columns[0].IntrinsicPercentWidth, 300);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 1);
    // measured, the markup would have asked for the whole measure width
    large.WidthPercent = 0;
    // Without a percentage there is nothing to take the width from, so the same markup is measured
    // after all and the double's 2400 comes into play.
    model = BuildTableModel({ SolverRow({ large }, true) });
    columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, true, 600, 1200);
    EXPECT_FLOAT_EQ(columns[0].MinWidth, 960); // the intrinsic minimum stops at 960
}

// The log line is the most direct sign that the promotion ran, so the test installs the log hooks.
// 150 + 150 + 150 + 140 = 590 of 600 px is close enough to the target; 4 x 100 = 400 is not and
// must leave no line.
TEST(TableConstraints, PromotionOfNearlyFullExplicitWidths)
{
    TFixedIntrinsicContext context;
    SolverTrace.clear();
    ComponentLogSink = &SolverCollectTrace;
    ComponentLogEnabledPredicate = &SolverTraceOn;
    auto build = [&](std::vector<float> AWidths) {
        std::vector<THtmlLayoutCell> cells;
        for (size_t i = 0; i < AWidths.size(); ++i) {
            THtmlLayoutCell cell = TextCell("x", static_cast<int32_t>(i));
            cell.WidthPx = AWidths[i];
            cells.push_back(cell);
        }
        return BuildTableColumnConstraints(context, BuildTableModel({ SolverRow(cells, true) }), {}, {}, {}, {}, false, true, 600, 1200);
    };
    auto promoted = build({ 150, 150, 150, 140 });
    // Has to stop the test when the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(SolverTrace.size(), 1u);
    EXPECT_EQ(SolverTrace[0], "table explicit-span promote target=600.00 total=590.00 cols=4");
    EXPECT_TRUE(promoted[3].Seeded);
    SolverTrace.clear();
    build({ 100, 100, 100, 100 });
    EXPECT_TRUE(SolverTrace.empty());
    // Both hooks are globals that outlive the test. Left in place, they would go on collecting the
    // messages of later tests into SolverTrace.
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
}

TEST(TableConstraints, PhantomColumnsAndCompactButtons)
{
    TFixedIntrinsicContext context;
    // No cell starts in or covers column 1. In automatic layout such a column is a phantom with a
    // floor of 0, so it may vanish; the fixed layout call below gives the same column no phantom
    // mark.
    THtmlTableModel model = BuildTableModel({ SolverRow({ TextCell("a", 0), TextCell("b", 2) }) });
    auto columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, false, 600, 1200);
    EXPECT_TRUE(columns[1].IsPhantom);
    EXPECT_FLOAT_EQ(columns[1].LayoutMinWidthFloor, 0);
    EXPECT_FALSE(columns[0].IsPhantom);
    columns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, true, false, 600, 1200);
    EXPECT_FALSE(columns[1].IsPhantom);

    // A compact button declares no width, yet its column is seeded with the preferred 86 px so
    // that the label can stay on one line. The short label "Go", 20 px at least and 22 px
    // preferred, gets no such seed.
    context.CompactAction = true;
    THtmlLayoutCell button = TextCell("Go to shop"); // min 4x8+4 = 36, pref 10x8+6 = 86
    THtmlTableModel buttons = BuildTableModel({ SolverRow({ button }, true) });
    columns = BuildTableColumnConstraints(context, buttons, {}, {}, {}, {}, false, true, 600, 1200);
    EXPECT_TRUE(columns[0].Seeded);
    EXPECT_FLOAT_EQ(columns[0].SpecifiedWidth, 86);
    THtmlTableModel narrow = BuildTableModel({ SolverRow({ TextCell("Go") }, true) }); // pref 22, min 20: no
    columns = BuildTableColumnConstraints(context, narrow, {}, {}, {}, {}, false, true, 600, 1200);
    EXPECT_FALSE(columns[0].Seeded);
}

// --- Column width resolution -----------------------------------------------------------

TEST(TableColumnResolution, PercentNormalisationKeepsTheFirstShare)
{
    // The shares add up to 120 %. The first keeps its 50 and the other two divide the remaining 50
    // in the ratio 40 : 30, so 40 x 50 / 70 = 28.571 and 30 x 50 / 70 = 21.429. In pixels of 1000
    // the second is 285.71.
    THtmlTableColumnConstraints columns = { Auto(24), Auto(24), Auto(24) };
    columns[0].PercentWidth = 50;
    columns[1].PercentWidth = 40;
    columns[2].PercentWidth = 30;
    NormalizeColumnPercents(columns, 1000);
    EXPECT_FLOAT_EQ(columns[0].PercentWidth, 50);
    EXPECT_NEAR(columns[1].PercentWidth, 28.571f, 0.001);
    EXPECT_NEAR(columns[2].PercentWidth, 21.429f, 0.001);
    EXPECT_NEAR(columns[1].IntrinsicPercentWidth, 285.71f, 0.01);
}

TEST(TableColumnResolution, FixedLayoutRaisesFreeColumnsToTheShare)
{
    THtmlTableColumnConstraints columns = { Auto(100), Auto(40) };
    columns[0].SpecifiedWidth = 100;
    columns[1].SpecifiedWidth = 40;
    // Of the 400 px, 400 - 140 = 260 are left over, which is 130 per column. The columns are
    // raised to that share and not by it, so the result adds up to 260 and does not fill the
    // target. With 100 + 100 the share is 200 / 2 = 100 and nothing changes.
    EXPECT_EQ(ResolveColumnWidths(columns, 400, true), std::vector<float>({ 130, 130 }));
    columns[1].MinWidth = columns[1].SpecifiedWidth = 100;
    EXPECT_EQ(ResolveColumnWidths(columns, 400, true), std::vector<float>({ 100, 100 }));
}

// The minimums add up to 30 + 60 + 24 = 114 and the maximums to 300 + 120 + 500 = 920. The four
// targets lie between these sums, where the widths must meet the target and still respect the
// lowest rung; 1000 lies beyond them.
TEST(TableColumnResolution, TargetsBetweenTheRungsAreMetExactly)
{
    THtmlTableColumnConstraints columns = { Auto(30), Auto(60), Auto(24) };
    columns[0].MaxContentWidth = 300;
    columns[1].MaxContentWidth = 120;
    columns[2].MaxContentWidth = 500;
    std::vector<float> minRung, percentRung, softRung, maxRung;
    BuildColumnWidthLadder(columns, 500, false, minRung, percentRung, softRung, maxRung);
    for (float target : { 150.0f, 300.0f, 600.0f, 900.0f }) {
        std::vector<float> widths = ResolveColumnWidths(columns, target, false);
        EXPECT_NEAR(SumColumnWidths(widths), target, 0.01) << target;
        for (size_t i = 0; i < widths.size(); ++i)
            EXPECT_GE(widths[i] + 0.001f, minRung[i]);
    }
    // beyond the max rung the auto columns take the extra in proportion to their room
    std::vector<float> wide = ResolveColumnWidths(columns, 1000, false);
    EXPECT_NEAR(SumColumnWidths(wide), 1000, 0.01);
    EXPECT_GT(wide[2], wide[1]);
}

TEST(TableColumnResolution, BelowTheMinimumTheFloorsHold)
{
    // The minimums ask for 200 px and only 30 are there, so the columns have to go below them.
    // They stop at their floors: 24 + 24 = 48 is accepted although it is wider than the target.
    // With floors of 1 the 30 px can be met.
    THtmlTableColumnConstraints columns = { Auto(100), Auto(100) };
    for (auto& c : columns)
        c.LayoutMinWidthFloor = 24;
    std::vector<float> widths = ResolveColumnWidths(columns, 30, false);
    EXPECT_FLOAT_EQ(widths[0], 24);
    EXPECT_FLOAT_EQ(widths[1], 24);
    for (auto& c : columns)
        c.LayoutMinWidthFloor = 1;
    widths = ResolveColumnWidths(columns, 30, false);
    EXPECT_NEAR(SumColumnWidths(widths), 30, 0.01);
}

TEST(TableColumnResolution, ExplicitWidthsUseTheSquareRootBlend)
{
    // min 100 + 100, soft 300 + 200: target 400 lies between percent (200) and soft (500)
    THtmlTableColumnConstraints columns = { Auto(100), Auto(100) };
    columns[0].SpecifiedWidth = 300;
    columns[1].SpecifiedWidth = 200;
    // The maximum equals the specified width and the percent width equals the minimum, so the
    // percent rung adds up to 200 and the soft rung to 500, with the target of 400 strictly
    // between them.
    for (auto& c : columns) {
        c.Seeded = true;
        c.MaxContentWidth = c.SpecifiedWidth;
        c.IntrinsicPercentWidth = c.MinWidth;
    }
    std::vector<float> widths = ResolveColumnWidths(columns, 400, false);
    // Each rung is first scaled to the target, by 400 / 200 = 2 and 400 / 500 = 0.8, and then
    // blended with weight a = 0.894. Both scaled rungs add up to 400, so the blend does too: about
    // 235.78 + 164.22.
    const double a = std::sqrt(400.0 / 500.0);
    EXPECT_NEAR(widths[0], 100 * 2 * (1 - a) + 300 * 0.8 * a, 0.01);
    EXPECT_NEAR(widths[1], 100 * 2 * (1 - a) + 200 * 0.8 * a, 0.01);
    // the straight interpolation would give 266.67 and 133.33
    EXPECT_GT(std::abs(widths[0] - 266.67f), 1);
}

TEST(TableColumnResolution, ExtraWidthSkipsPhantomColumns)
{
    THtmlTableColumnConstraints columns = { Auto(50), Auto(0) };
    columns[0].Seeded = true;
    columns[0].SpecifiedWidth = 50;
    columns[0].MaxContentWidth = 50;
    columns[1].IsPhantom = true;
    std::vector<float> widths = { 50, 0 };
    // All of the extra 100 goes to the first column, although it is seeded and already at its
    // maximum. The other one is a phantom and must stay at 0, or an empty gap would open in the
    // table.
    DistributeExtraColumnWidth(widths, columns, 100);
    EXPECT_FLOAT_EQ(widths[0], 150);
    EXPECT_FLOAT_EQ(widths[1], 0);
    // Three widths meet two minimums and two columns. On such a mismatch both helpers leave the
    // widths as they are; without that check the first would raise 1 and 2 to 5, and the second
    // could read past the end of the columns.
    std::vector<float> wrong = { 1, 2, 3 };
    RestoreColumnMinWidths(wrong, { 5, 5 });
    ShrinkColumnWidthsToFloors(wrong, columns, 0, { 0, 0, 0 }, false);
    EXPECT_EQ(wrong, std::vector<float>({ 1, 2, 3 }));
}

// --- The table-level solve -------------------------------------------------------------

TEST(TableSolver, EffectiveWidthsAndCaps)
{
    TFixedIntrinsicContext context;
    THtmlLayoutBlock ordinary = SolverRow({ TextCell("ab") });
    THtmlTableModel model = BuildTableModel({ ordinary });
    THtmlTableWidthSolution solution = SolveTableColumnWidths(context, model, ordinary, 50, 1200);
    EXPECT_LE(solution.UsedWidth, 50);
    THtmlLayoutBlock capped = ordinary;
    capped.MaxWidthPx = 400;
    capped.MutableTable().Cells = { std::string(100, 'x') };
    // The item's text now breaks after every word, so its minimum is small, 4 x 8 + 12 = 44, and
    // the cap of 400 can be kept. On one line the thirty words would take about 1200 px, more than
    // the 900 available.
    capped.MutableTable().CellItems[0].Text.clear();
    for (int i = 0; i < 30; ++i)
        capped.MutableTable().CellItems[0].Text += "word ";
    model = BuildTableModel({ capped });
    solution = SolveTableColumnWidths(context, model, capped, 900, 1200);
    EXPECT_LE(solution.ContentPreferredWidth, 400);
    EXPECT_LE(solution.UsedWidth, 400);

    // A single letter needs far less, but a declared width of 100 % makes the table fill the 640
    // px exactly.
    THtmlLayoutBlock full = SolverRow({ TextCell("a") }, true);
    full.WidthPercent = 100;
    model = BuildTableModel({ full });
    EXPECT_FLOAT_EQ(SolveTableColumnWidths(context, model, full, 640, 1200).UsedWidth, 640);

    THtmlLayoutBlock wide = SolverRow({ TextCell("a", 0), TextCell("b", 1) }, true);
    wide.MutableTable().TableColumnHints = { 10, 10 };
    wide.MutableTable().TableColumnPercentHints = { 60, 30 };
    model = BuildTableModel({ wide });
    // 60 % and 30 % of a 2-column presentation table become 56.4 and 28.2 (factor 0.94)
    solution = SolveTableColumnWidths(context, model, wide, 1000, 1200);
    // The adjusted percentages add up to 84.6 %, so the bound is 0.92 + 0.06 x 0.846 = 0.97076 of
    // the width, about 970.8 px, less half a pixel for rounding. The hints of 10 px alone would
    // leave the table very narrow.
    EXPECT_GE(solution.UsedWidth, 1000 * (0.92 + 0.06 * 0.846) - 0.5);
}

TEST(TableSolver, AutoTablesGrowWithTheirAutoColumns)
{
    TFixedIntrinsicContext context;
    THtmlLayoutBlock row = SolverRow({ TextCell(std::string(20, 'a') + " " + std::string(20, 'b'), 0), TextCell("c d e", 1) });
    THtmlTableModel model = BuildTableModel({ row });
    THtmlTableWidthSolution solution = SolveTableColumnWidths(context, model, row, 1000, 1200);
    // With 1000 px at hand both cells fit on one line, and the table stops at that preferred width
    // instead of spreading over the space it is offered.
    EXPECT_FLOAT_EQ(solution.UsedWidth, solution.ContentPreferredWidth); // f = 1

    THtmlLayoutBlock fixed = SolverRow({ TextCell("x", 0), TextCell("y", 1) }, false, true);
    // In fixed layout the hints set the table's width, 150 + 250 = 400, and the remaining 600 px
    // stay unused.
    fixed.MutableTable().TableColumnHints = { 150, 250 };
    model = BuildTableModel({ fixed });
    solution = SolveTableColumnWidths(context, model, fixed, 1000, 1200);
    EXPECT_FLOAT_EQ(solution.UsedWidth, 400);
    EXPECT_GE(solution.UsedWidth, solution.GridMinWidth);
}

TEST(TableSolver, SeedsThatFitAreScaled)
{
    TFixedIntrinsicContext context;
    THtmlTableModel model = BuildTableModel({ SolverRow({ TextCell("a", 0), TextCell("b", 1), TextCell("c", 2) }) });
    // Two gaps of 5 px between three columns leave 600 of the 610 px. Seeds of 3 x 200 fill this
    // exactly and come back unchanged; seeds of 3 x 100 are scaled up to it.
    EXPECT_EQ(SolveSeededColumnWidths(context, model, 610, 0, { 200, 200, 200 }, 5, false, false, 1200),
        std::vector<float>({ 200, 200, 200 }));
    std::vector<float> full = SolveSeededColumnWidths(context, model, 610, 0, { 100, 100, 100 }, 5, false, false, 1200);
    ASSERT_EQ(full.size(), 3u);
    EXPECT_NEAR(SumColumnWidths(full), 600, 0.5);
    // Two seeds cannot describe three columns. The result must still have one width per column, so
    // that callers can index it by column.
    EXPECT_EQ(SolveSeededColumnWidths(context, model, 610, 0, { 300, 300 }, 5, false, false, 1200).size(), 3u);
}

TEST(TableSolver, CardLikeTables)
{
    // A banner across both columns above a two-column row counts as a card, while two plain rows
    // of two cells are an ordinary grid. Both tables are presentation tables, so that flag alone
    // does not decide.
    THtmlLayoutCell banner = TextCell("Welcome", 0, 2);
    THtmlTableModel model = BuildTableModel({ SolverRow({ banner }, true), SolverRow({ TextCell("a", 0), TextCell("b", 1) }, true) });
    EXPECT_TRUE(IsCardLikePresentationTable(model));
    model = BuildTableModel({ SolverRow({ TextCell("a", 0), TextCell("b", 1) }, true), SolverRow({ TextCell("c", 0), TextCell("d", 1) }, true) });
    EXPECT_FALSE(IsCardLikePresentationTable(model));
    // The negative width counts as 0 but its column still has its gaps: 10 + 0 + 20 + 2 x 3 = 36.
    EXPECT_FLOAT_EQ(TotalColumnWidth({ 10, -5, 20 }, 3), 36);
}

// --- Cell content geometry -------------------------------------------------------------

TEST(TableCellContentLayout, ShortCellsShrinkTheirVerticalPadding)
{
    TFixedFlowContext context;
    THtmlLayoutCell cell = TextCell("Hi");
    // The paddings of 20 and 10 would use up the whole height of 30. They shrink to 6 and 3, and
    // for the call-to-action section to 3.2 and 1.6; both times the ratio 2 : 1 is kept, so the
    // text does not move off its intended balance.
    cell.FontSize = 14;
    cell.PaddingTop = 20;
    cell.PaddingBottom = 10;
    THtmlPreparedTableCellContent content;
    ASSERT_TRUE(TryPrepareTableCellContent(context, cell, "", { 0, 0, 200, 30 }, nullptr, content));
    EXPECT_FLOAT_EQ(content.InnerRect.Top, 6);
    EXPECT_FLOAT_EQ(content.InnerRect.Bottom, 27);
    cell.SectionKind = mlsCta;
    ASSERT_TRUE(TryPrepareTableCellContent(context, cell, "", { 0, 0, 200, 30 }, nullptr, content));
    EXPECT_NEAR(content.InnerRect.Top, 3.2, 0.001);
    EXPECT_NEAR(content.InnerRect.Bottom, 28.4, 0.001);
    THtmlLayoutCell empty;
    empty.PaddingTop = 20;
    empty.PaddingBottom = 20;
    // Without content the function returns false, and the caller has no inner rectangle to draw
    // into.
    EXPECT_FALSE(TryPrepareTableCellContent(context, empty, "", { 0, 0, 200, 30 }, nullptr, content));
}

TEST(TableCellContentLayout, TextRectAndBoxAlignment)
{
    THtmlLayoutCell cell;
    cell.Align = mtaRight;
    TRectF text = ComputeCellTextRect(cell, { 10, 0, 40, 20 });
    EXPECT_EQ(text, (TRectF { 10, 0, 40, 20 }));
    cell.Align = mtaLeft;
    // An indent of 100 would put the left edge behind the right edge at 90. It is held back at 70,
    // which leaves 20 px for the text.
    cell.TextIndent = 100;
    text = ComputeCellTextRect(cell, { 0, 0, 90, 20 });
    EXPECT_FLOAT_EQ(text.Left, 70);
    // The box is 150 px wide in a space of 100. Centring would give a left edge of -25, but it is
    // held at 0 and the box overflows to the right; right alignment keeps the right edge and
    // overflows to the left.
    EXPECT_EQ(AlignBoxHorizontally(mtaCenter, { 0, 5, 100, 50 }, 150, 20), (TRectF { 0, 5, 150, 25 }));
    EXPECT_EQ(AlignBoxHorizontally(mtaRight, { 0, 5, 100, 50 }, 150, 20), (TRectF { -50, 5, 100, 25 }));
}

// --- Paint model -----------------------------------------------------------------------

class TChromeContext : public IHtmlTableCellChromeContext {
public:
    // Starts as true, so a test has to switch it off to see a cell refused for not being a compact
    // action.
    bool CompactAction = true;
    bool CompactLink = false;
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override
    {
        return HtmlViewerTests::DoubleHasMeaningfulText(AText);
    }
    bool IsCompactActionCell(const THtmlLayoutCell&) override { return CompactAction; }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return CompactLink; }
    float MeasureTextWidth(const std::string& AText, float, THtmlFontStyles, const std::string&, float) override
    {
        return 8.0f * static_cast<float>(AText.size());
    }
};

TEST(TablePaintModel, RowsPaintInZOrderStably)
{
    std::vector<THtmlPaintTableRow> rows(4);
    rows[1].PositionKind = mpRelative;
    rows[1].ZIndex = 5;
    rows[2].ZIndex = -1;
    rows[3].PositionKind = mpRelative;
    // Row 2 comes first because of its negative index even though it has no position kind set.
    // Rows 0 and 3 share index 0 and stay in document order, and row 1 with index 5 is painted
    // last, on top.
    std::vector<int32_t> order = { 0, 1, 2, 3 };
    SortTableRowPaintOrder(rows, order);
    EXPECT_EQ(order, std::vector<int32_t>({ 2, 0, 3, 1 }));
    std::vector<THtmlLayoutCell> cells(9);
    // The order goes in reversed and must come out ascending. Equal cells are thus ordered by
    // their index and not by where they stood before, which a merely stable sort would have kept.
    std::vector<int32_t> cellOrder = { 8, 7, 6, 5, 4, 3, 2, 1, 0 };
    SortTableCellPaintOrder(cells, cellOrder);
    EXPECT_EQ(cellOrder, std::vector<int32_t>({ 0, 1, 2, 3, 4, 5, 6, 7, 8 }));
}

TEST(TablePaintModel, RelativeOffsetsAndRowCopies)
{
    THtmlLayoutBlock block;
    block.PositionKind = mpRelative;
    block.HasPositionRight = true;
    block.PositionRightPx = 10;
    // An offset from the right moves the box to the left, and both edges move by the same 10 px,
    // so the width stays 50. Under absolute positioning the same offset must not be applied here.
    EXPECT_EQ(OffsetRectByRelativePosition({ 0, 0, 50, 50 }, block), (TRectF { -10, 0, 40, 50 }));
    block.PositionKind = mpAbsolute;
    EXPECT_EQ(OffsetRectByRelativePosition({ 0, 0, 50, 50 }, block), (TRectF { 0, 0, 50, 50 }));
    block.BackgroundImageUrl = "bg.png";
    block.BackgroundPositionXPx = 7;
    block.ZIndex = 3;
    std::vector<THtmlPaintTableRow> rows = BuildPaintTableRows({ block });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].BackgroundImageKey, "bg.png");
    EXPECT_FLOAT_EQ(rows[0].BackgroundPositionXPx, 7);
    EXPECT_EQ(rows[0].ZIndex, 3);
}

TEST(TablePaintModel, CompactChromeCandidatesAndSpacerSides)
{
    TChromeContext context;
    THtmlLayoutCell cta = TextCell("Shop");
    cta.SectionKind = mlsCta;
    cta.LinkHref = "https://example.com";
    cta.BackgroundColor = 0xFF0066CC;
    // Also covers a missing context: the answer is then false, and the pointer must be tested
    // before it is used.
    EXPECT_TRUE(ShouldUseCompactCellChrome(&context, cta));
    EXPECT_FALSE(ShouldUseCompactCellChrome(nullptr, cta));
    context.CompactAction = false;
    EXPECT_FALSE(ShouldUseCompactCellChrome(&context, cta));
    context.CompactAction = true;
    THtmlLayoutCell centred = TextCell("Big");
    // This cell has neither a link nor a background; being centred is enough at 28 px. At 30 px
    // the text counts as a headline and gets no button chrome.
    centred.Align = mtaCenter;
    centred.FontSize = 30;
    EXPECT_FALSE(ShouldUseCompactCellChrome(&context, centred));
    centred.FontSize = 28;
    EXPECT_TRUE(ShouldUseCompactCellChrome(&context, centred));

    // a button between two empty 10 px cells of its colour is painted as plain cells
    THtmlLayoutCell side;
    side.BackgroundColor = cta.BackgroundColor;
    std::vector<THtmlLayoutCell> cells = { side, cta, side };
    std::vector<THtmlPaintTableCellMeta> metas(3);
    for (int32_t i = 0; i < 3; ++i)
        metas[static_cast<size_t>(i)].ColumnIndex = i;
    std::vector<TRectF> rects = { { 0, 0, 10, 40 }, { 10, 0, 110, 40 }, { 110, 0, 120, 40 } };
    EXPECT_FALSE(ShouldPaintCellChrome(&context, metas[1], 1, rects, metas, cells));
    // Only the widths of the neighbours change, from 10 to 40 px. At that size they no longer pass
    // for the button's side padding, so the button is painted with its own chrome again.
    rects[0].Right = 40;
    rects[2].Left = 80;
    EXPECT_TRUE(ShouldPaintCellChrome(&context, metas[1], 1, rects, metas, cells));
    rects = { { 0, 0, 10, 40 }, { 10, 0, 110, 40 }, { 110, 0, 120, 40 } };
    // The narrow rectangles are back, but now neither neighbour qualifies: the left one has
    // content and the right one another colour.
    cells[0].ImageUrl = "x.png";
    cells[2].BackgroundColor = 0xFFFF0000;
    EXPECT_TRUE(ShouldPaintCellChrome(&context, metas[1], 1, rects, metas, cells));
}

TEST(TablePaintModel, InlineChromeRectangles)
{
    TChromeContext context;
    THtmlLayoutCell cell = TextCell("Hello"); // 40 px label
    cell.HasInlineChrome = true;
    cell.InlineChromePaddingLeft = cell.InlineChromePaddingRight = 16;
    cell.InlineChromePaddingTop = cell.InlineChromePaddingBottom = 4;
    cell.FontSize = 16;
    float pl = 0, pt = 0, pr = 0, pb = 0;
    TRectF rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", cell, pl, pt, pr, pb);
    EXPECT_EQ(rect, (TRectF { 0, 0, 72, 28 })); // max(72, 40 + 32); 20 + 8 high
    EXPECT_FLOAT_EQ(pl, 16);
    // A declared chrome width is taken as it is, even though 500 px exceed the 300 px of the cell.
    cell.InlineChromeWidthPx = 500;
    rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", cell, pl, pt, pr, pb);
    EXPECT_FLOAT_EQ(rect.Width(), 500);
    cell.InlineChromeWidthPx = 0;
    cell.Align = mtaCenter;
    rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", cell, pl, pt, pr, pb);
    // The 72 px box is centred in 300: (300 - 72) / 2 = 114. The chrome's own alignment, set next,
    // takes precedence over the cell's.
    EXPECT_FLOAT_EQ(rect.Left, 114);
    cell.InlineChromeAlign = mtaLeft;
    rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", cell, pl, pt, pr, pb);
    EXPECT_FLOAT_EQ(rect.Left, 0);
    cell.InlineChromeOuterInsetLeft = 400; // never past the opposite edge
    rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", cell, pl, pt, pr, pb);
    EXPECT_FLOAT_EQ(rect.Left, 300);
    // a cell without inline chrome keeps its rectangle and its own paddings
    THtmlLayoutCell plain = TextCell("Shop");
    plain.SectionKind = mlsCta;
    plain.PaddingLeft = 3;
    rect = ComputeTableCellChromeRect(&context, { 0, 0, 300, 100 }, "", plain, pl, pt, pr, pb);
    EXPECT_EQ(rect, (TRectF { 0, 0, 300, 100 }));
    // The output paddings still held the 16 of the earlier calls, so this also shows that they are
    // written for a cell without inline chrome.
    EXPECT_FLOAT_EQ(pl, 3);
}

}

// One solve of a table asks for its cells' widths many times (the width solution and the
// column constraints, each the minimum, preferred and raw preferred width); within a memo
// scope each cell's pieces are built once, with the same results as without it, and a
// cell of another model (a nested table's) is measured afresh.
TEST(TableIntrinsicWidths, AMemoScopeBuildsEachCellOnceAndChangesNoResult)
{
    TFixedIntrinsicContext context;
    std::vector<THtmlLayoutBlock> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(SolverRow({ TextCell("item " + std::to_string(i), 0), TextCell(std::string(i % 7 + 3, 'w') + " words", 1),
            TextCell(std::to_string(i * 13), 2) }));
    const THtmlTableModel model = BuildTableModel(rows);
    ASSERT_EQ(model.Cells.size(), 90u);
    // The model is captured by reference, so both runs solve the very same cells. That matters,
    // because the memo knows a cell by its identity and would not recognise a copy.
    const auto solveAll = [&](THtmlTableWidthSolution& ASolution, std::vector<THtmlTableColumnConstraint>& AColumns) {
        ASolution = SolveTableColumnWidths(context, model, rows.front(), 640, 1200);
        AColumns = BuildTableColumnConstraints(context, model, {}, {}, {}, {}, false, false, 640, 1200);
    };
    THtmlTableWidthSolution plain;
    std::vector<THtmlTableColumnConstraint> plainColumns;
    // The counter only makes sense as a difference, since other tests in the same process have
    // raised it before.
    uint64_t before = CellIntrinsicFragmentBuildCount();
    solveAll(plain, plainColumns);
    const uint64_t plainBuilds = CellIntrinsicFragmentBuildCount() - before;
    EXPECT_GE(plainBuilds, 4u * 90);

    THtmlTableWidthSolution memoised;
    std::vector<THtmlTableColumnConstraint> memoisedColumns;
    before = CellIntrinsicFragmentBuildCount();
    {
        // The memo lasts as long as this object, so the inner block marks where it ends. Both
        // solves have to happen inside it, as the second one reuses what the first has built.
        THtmlCellIntrinsicMemoScope scope(model);
        solveAll(memoised, memoisedColumns);
        // A copy of a cell is not the model's cell.
        const THtmlLayoutCell copy = model.Cells[5].Cell;
        const uint64_t inside = CellIntrinsicFragmentBuildCount();
        float m = 0;
        float p = 0;
        ComputeCellIntrinsicWidths(context, copy, 1200, m, p);
        EXPECT_EQ(CellIntrinsicFragmentBuildCount() - inside, 1u);
    }
    // 90 cells of the model built once and one build for the copy. The run without the scope
    // needed at least 360.
    EXPECT_EQ(CellIntrinsicFragmentBuildCount() - before, 90u + 1u);
    EXPECT_FLOAT_EQ(memoised.UsedWidth, plain.UsedWidth);
    EXPECT_FLOAT_EQ(memoised.MinTableWidth, plain.MinTableWidth);
    EXPECT_FLOAT_EQ(memoised.ContentPreferredWidth, plain.ContentPreferredWidth);
    // The sizes must agree before the loop compares the two lists by index.
    ASSERT_EQ(memoisedColumns.size(), plainColumns.size());
    for (size_t c = 0; c < plainColumns.size(); ++c) {
        EXPECT_FLOAT_EQ(memoisedColumns[c].MinWidth, plainColumns[c].MinWidth) << c;
        EXPECT_FLOAT_EQ(memoisedColumns[c].MaxContentWidth, plainColumns[c].MaxContentWidth) << c;
    }
    // The scope is gone: measuring builds again.
    before = CellIntrinsicFragmentBuildCount();
    float m = 0;
    float p = 0;
    ComputeCellIntrinsicWidths(context, model.Cells[0].Cell, 1200, m, p);
    EXPECT_EQ(CellIntrinsicFragmentBuildCount() - before, 1u);
}
