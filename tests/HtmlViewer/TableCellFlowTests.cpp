// The vertical flow of table cells: spacer cells, measured heights, the image-only case,
// fragment gaps and placement, the markup probes, and the process-wide fragment cache
// (eviction by key count and cost, never replacing, safe from many threads).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "TableTestContexts.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::TFixedFlowContext;

// Guards TraceLines while the sink appends to it. The tests read the list after the logging calls
// have returned, on the thread that made them.
std::mutex TraceLock;
std::vector<std::string> TraceLines;

// Drops the first argument and keeps the text, which is all the tests compare. It is a free
// function because its address is assigned to ComponentLogSink.
void CellFlowCollectTrace(const std::string&, const std::string& AText)
{
    std::lock_guard<std::mutex> guard(TraceLock);
    TraceLines.push_back(AText);
}

// Answers true unconditionally, so no trace line is held back by the enabled check while a capture
// is active.
bool CellFlowTraceOn()
{
    return true;
}

// Holds the process-wide log hooks for one scope. Captures do not nest: the inner destructor sets
// the hooks to null instead of restoring the outer ones.
class TraceCapture {
public:
    TraceCapture()
    {
        // Emptied before the sink goes in, so that TraceLines[0] is the first line logged by this
        // test and not a leftover of an earlier one.
        TraceLines.clear();
        ComponentLogSink = &CellFlowCollectTrace;
        ComponentLogEnabledPredicate = &CellFlowTraceOn;
    }
    // Runs on an early return from a failed ASSERT too, so a failing test does not leave its hooks
    // installed for the next.
    ~TraceCapture()
    {
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
    }
};

THtmlLayoutRun TextRun(const std::string& AText, float AFontSize = 13)
{
    THtmlLayoutRun run;
    run.Text = AText;
    run.FontSize = AFontSize;
    return run;
}

// A presentation cell of a 1 px non-breaking space in 1 px type: a spacer that collapses.
THtmlLayoutCell TinySpacerCell()
{
    THtmlLayoutCell cell;
    cell.TableIsPresentation = true;
    cell.FontSize = 1;
    // The two bytes are the UTF-8 form of U+00A0, the same character that the markup below writes
    // as &nbsp;.
    THtmlLayoutRun run = TextRun("\xC2\xA0", 1);
    // Needed besides the font size: a line height of 14 on this run is one of the traits that keep
    // a cell from collapsing.
    run.LineHeight = 1;
    cell.Runs = { run };
    // The markup must name the tiny size as well, since it is probed apart from the runs; 12px
    // here would keep the cell.
    cell.ContentHtml = "<span style=\"font-size:1px\">&nbsp;</span>";
    return cell;
}

// The fragment cache outlives a test, so it is cleared on both sides: a list stored by one test
// must not answer another. Context needs no reset, because gtest builds a new fixture object for
// each test.
class TableCellFlow : public ::testing::Test {
protected:
    void SetUp() override { ClearCellFlowCache(); }
    void TearDown() override { ClearCellFlowCache(); }
    TFixedFlowContext Context;
};

TEST_F(TableCellFlow, TinyFontPresentationCellCollapses)
{
    THtmlLayoutCell cell = TinySpacerCell();
    EXPECT_TRUE(IsCollapsedSpacerCell(cell));
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 200), 0);
    // A collapsed cell yields an empty list and not a fragment of zero height, so it adds no gap
    // either.
    EXPECT_TRUE(BuildCellFlowFragments(Context, cell, "", 200, nullptr).empty());
    // Cell font and run font stay at 1 px; the markup alone turns the answer around.
    cell.ContentHtml = "<span style=\"font-size:12px\">&nbsp;</span>";
    EXPECT_FALSE(IsCollapsedSpacerCell(cell));
}

TEST_F(TableCellFlow, EachTraitOfAVisibleCellKeepsItFromCollapsing)
{
    // A tiny-font presentation cell collapses; any one visible trait of its box, runs or
    // markup keeps it, whichever the test looks at first.
    struct TCase {
        const char* Name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*Change)(THtmlLayoutCell&);
        bool Collapses;
    };
    // The second row shows that runs are not required for a collapse. In the last one neither
    // string holds a table tag, but "<ta" followed by "ble>" does, so the content and nested
    // markup have to be examined as one joined text.
    const TCase cases[] = {
        { "unchanged", [](THtmlLayoutCell&) {}, true },
        { "no runs, blank markup", [](THtmlLayoutCell& c) { c.Runs.clear(); c.ContentHtml = " "; }, true },
        { "not presentation", [](THtmlLayoutCell& c) { c.TableIsPresentation = false; }, false },
        { "cell font", [](THtmlLayoutCell& c) { c.FontSize = 2; }, false },
        { "height", [](THtmlLayoutCell& c) { c.HeightPx = 10; }, false },
        { "min height", [](THtmlLayoutCell& c) { c.MinHeightPx = 5; }, false },
        { "padding left", [](THtmlLayoutCell& c) { c.PaddingLeft = 1; }, false },
        { "padding top", [](THtmlLayoutCell& c) { c.PaddingTop = 1; }, false },
        { "padding right", [](THtmlLayoutCell& c) { c.PaddingRight = 1; }, false },
        { "padding bottom", [](THtmlLayoutCell& c) { c.PaddingBottom = 1; }, false },
        { "border", [](THtmlLayoutCell& c) { c.BorderWidth = 1; }, false },
        { "background", [](THtmlLayoutCell& c) { c.BackgroundColor = 0xFFEEEEEE; }, false },
        { "image", [](THtmlLayoutCell& c) { c.ImageUrl = "https://example.test/a.png"; }, false },
        { "background image", [](THtmlLayoutCell& c) { c.BackgroundImageUrl = "https://example.test/b.png"; }, false },
        { "run font", [](THtmlLayoutCell& c) { c.Runs.push_back(TextRun("x", 12)); }, false },
        { "run line height", [](THtmlLayoutCell& c) { c.Runs[0].LineHeight = 14; }, false },
        { "image run", [](THtmlLayoutCell& c) { c.Runs[0].Kind = mlrImage; }, false },
        { "form control run", [](THtmlLayoutCell& c) { c.Runs[0].Kind = mlrFormControl; }, false },
        { "font size in markup", [](THtmlLayoutCell& c) { c.ContentHtml = "<p style=\"FONT-SIZE:12px\">a</p>"; }, false },
        { "font element", [](THtmlLayoutCell& c) { c.ContentHtml = "<font size=\"3\">a</font>"; }, false },
        { "table in nested markup", [](THtmlLayoutCell& c) { c.NestedHtml = "<TABLE><tr><td></td></tr></TABLE>"; }, false },
        { "image in nested markup", [](THtmlLayoutCell& c) { c.NestedHtml = "<IMG src=\"a.png\">"; }, false },
        { "table tag across the two markups", [](THtmlLayoutCell& c) { c.ContentHtml = "<ta"; c.NestedHtml = "ble>"; }, false },
    };
    for (const TCase& entry : cases) {
        // A new spacer for each row, so that one change does not carry over and hide the effect of
        // the next.
        THtmlLayoutCell cell = TinySpacerCell();
        entry.Change(cell);
        EXPECT_EQ(IsCollapsedSpacerCell(cell), entry.Collapses) << entry.Name;
    }
}

TEST_F(TableCellFlow, ExplicitSpacerMeasuresItsHeight)
{
    THtmlLayoutCell cell;
    cell.HeightPx = 30;
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 200), 30);
    // Paddings of 20 + 15 = 35 exceed the height of 30, and the result is 35: the larger of the
    // two, not their sum of 65.
    cell.PaddingTop = 20;
    cell.PaddingBottom = 15;
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 200), 35);
}

// The default padding of a table's cells comes with their style: the measure adds the
// cell's own padding alone, in an ordinary table as in a presentation table.
TEST_F(TableCellFlow, TextCellsMeasureTheirLinesAndTheirOwnPadding)
{
    THtmlLayoutCell cell;
    cell.Runs = { TextRun("short") };
    cell.Text = "short";
    cell.PaddingTop = 4;
    cell.PaddingBottom = 6;
    // one 20 px line + 10 px padding
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 300), 30);
    cell.TableIsPresentation = true;
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 300), 30);
}

TEST_F(TableCellFlow, EmptyColouredCellWithAndWithoutBitmaps)
{
    THtmlLayoutCell cell;
    cell.BackgroundColor = 0xFFEEEEEE;
    cell.PaddingTop = 3;
    cell.PaddingBottom = 3;
    // With no content the height is the padding alone, 3 + 3 = 6.
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 200), 6);
    // without a bitmap both faces share one measure key, so the second asks a fresh cache
    TFixedFlowContext fresh;
    // The bitmap-aware measure expects 20 for the same cell even with a null bitmap, so the two
    // functions are not interchangeable for an empty coloured cell.
    EXPECT_FLOAT_EQ(MeasureTableCellHeightWithBitmaps(fresh, cell, 200, nullptr), 20);
    THtmlLayoutCell empty;
    // Without colour, height or padding there is nothing to measure and the cell takes no room.
    EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, empty, 200), 0);
}

TEST_F(TableCellFlow, LinkedImageStandsAlone)
{
    // Has to exist before the flow is built, since the trace lines are written during the build.
    TraceCapture trace;
    THtmlLayoutCell cell;
    cell.TableIsPresentation = true;
    cell.ImageUrl = "https://example.com/hero.png";
    cell.ImageHeight = 120;
    cell.ContentHtml = "<a href=\"https://example.com\"><img src=\"https://example.com/hero.png\"></a>";
    const THtmlCellFlowFragments flow = BuildCellFlowFragments(Context, cell, "", 300, nullptr);
    // ASSERT and not EXPECT: flow[0] below would read past the end of an empty list.
    ASSERT_EQ(flow.size(), 1u);
    EXPECT_EQ(flow[0].Kind, mcfImage);
    EXPECT_FLOAT_EQ(flow[0].Height, 120);
    // All lines are searched because the position of this one is not part of the contract. Calling
    // rfind with position 0 tests for a prefix, and the number after htmlLen= is left open on
    // purpose of the match.
    bool suppressed = false;
    for (const std::string& line : TraceLines)
        suppressed |= line.rfind("cell-flow suppress structured image htmlLen=", 0) == 0
            && line.find("image=https://example.com/hero.png") != std::string::npos;
    EXPECT_TRUE(suppressed);
    ASSERT_FALSE(TraceLines.empty());
    // This line, in contrast, must come first: the decision about the image is traced before the
    // structured markup is suppressed.
    EXPECT_EQ(TraceLines[0].rfind("structured-image-flow directOnly=True preferStructured=False runs=0 matchingRuns=False", 0), 0u)
        << TraceLines[0];

    // With a heading in the markup the image is no longer alone.
    ClearCellFlowCache();
    cell.ContentHtml += "<h2>Title</h2>";
    const THtmlCellFlowFragments mixed = BuildCellFlowFragments(Context, cell, "", 300, nullptr);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].Kind, mcfNestedHtml);
    // The markup is passed on whole, image link included, and wrapped in a div; the heading is not
    // cut out of it.
    EXPECT_EQ(mixed[1].Text, "<div>" + cell.ContentHtml + "</div>");
}

// A cell whose runs hold exactly the text of its structured markup (a heading in a
// one-cell presentation table the runs could enter) is drawn once, from the markup; runs
// with other text, or with an image the text comparison cannot see, keep both fragments.
TEST_F(TableCellFlow, RunsRepeatingTheMarkupTextAreDrawnOnce)
{
    // One row of the table: Display serves both as the cell's text and as the display text
    // argument, and Kinds lists the expected fragments in drawing order.
    struct TCase {
        const char* Name;
        std::vector<THtmlLayoutRun> Runs;
        const char* Display;
        const char* Html;
        std::vector<THtmlCellFragmentKind> Kinds;
    };
    // Shared by the last row, where the text matches the markup but the run list also holds a
    // picture.
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    image.MutableObject().ImageUrl = "https://example.com/a.png";
    // In the second row the runs contain U+2028 and U+00A0 while the markup has a newline between
    // paragraphs and &nbsp;. They still count as equal, so the comparison must decode references
    // and level out white space. In the fourth there are no runs, and the display text is compared
    // instead.
    const std::vector<TCase> cases = {
        { "heading in a presentation table", { TextRun("Spring news") }, "Spring news",
            "<table role=\"presentation\"><tbody><tr><td><h2><!--velmora-layout-text-source-id=75-->Spring "
            "news</h2></td></tr></tbody></table>",
            { mcfNestedHtml } },
        { "white space and references",
            { TextRun("Tom & Jerry"), TextRun("\xE2\x80\xA8"), TextRun("Next\xC2\xA0line") }, "Tom & Jerry",
            "<p>Tom &amp; Jerry</p>\n<p>Next&nbsp;line</p>", { mcfNestedHtml } },
        { "style and script skipped", { TextRun("Hello") }, "Hello",
            "<style>p{color:red}</style><script>var x;</script><p>Hello</p>", { mcfNestedHtml } },
        { "display text without runs", {}, "Only text", "<div><b>Only</b> text</div>", { mcfNestedHtml } },
        { "other text", { TextRun("Spring news") }, "Spring news", "<h2>Spring news</h2><p>More</p>",
            { mcfText, mcfNestedHtml } },
        { "image run", { image, TextRun("Spring news") }, "Spring news",
            "<img src=\"https://example.com/a.png\">Spring news", { mcfText, mcfNestedHtml } },
    };
    for (const TCase& c : cases) {
        // Each row starts from an empty cache, so its list is built from its own runs and markup.
        ClearCellFlowCache();
        THtmlLayoutCell cell;
        cell.TableIsPresentation = true;
        cell.FontSize = 13;
        cell.Runs = c.Runs;
        cell.Text = c.Display;
        cell.ContentHtml = c.Html;
        const THtmlCellFlowFragments flow = BuildCellFlowFragments(Context, cell, c.Display, 300, nullptr);
        std::vector<THtmlCellFragmentKind> kinds;
        for (const THtmlCellFlowFragment& fragment : flow)
            kinds.push_back(fragment.Kind);
        // Comparing the whole vector checks the number and the order of the fragments together.
        EXPECT_EQ(kinds, c.Kinds) << c.Name;
        // The measured height is the height of the fragments drawn.
        EXPECT_FLOAT_EQ(MeasureTableCellHeight(Context, cell, 300), MeasureFlowFragmentsHeight(flow)) << c.Name;
    }
}

TEST_F(TableCellFlow, GapsBetweenFragments)
{
    // Each entry is kind, text and height. Text followed by nested markup has a gap of 1: 20 + 1 +
    // 30 = 51.
    EXPECT_FLOAT_EQ(MeasureFlowFragmentsHeight({ { mcfText, "", 20 }, { mcfNestedHtml, "", 30 } }), 51);
    // An image followed by text has a gap of 4: 50 + 4 + 20 = 74.
    EXPECT_FLOAT_EQ(MeasureFlowFragmentsHeight({ { mcfImage, "", 50 }, { mcfText, "", 20 } }), 74);
    // Two nested fragments touch, 5 + 5 = 10, so the gap depends on the pair of kinds and is not a
    // constant.
    EXPECT_FLOAT_EQ(MeasureFlowFragmentsHeight({ { mcfNestedHtml, "", 5 }, { mcfNestedHtml, "", 5 } }), 10);
    EXPECT_FLOAT_EQ(MeasureFlowFragmentsHeight({}), 0);
}

TEST_F(TableCellFlow, PlacementFollowsVerticalAlignment)
{
    const THtmlCellFlowFragments flow = { { mcfImage, "", 16 }, { mcfText, "a", 20 } }; // 40 with the gap
    // The rectangle is 100 high and the flow 40. Centred it starts at 100 + (100 - 40) / 2 = 130,
    // at the bottom at 200 - 40 = 160.
    const TRectF rect { 0, 100, 200, 200 };
    THtmlLayoutCell cell;
    cell.VerticalAlign = mvaMiddle;
    auto placed = BuildCellContentFragments(Context, cell, "", rect, flow);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FLOAT_EQ(placed[0].Rect.Top, 130);
    EXPECT_FLOAT_EQ(placed[1].Rect.Top, 150); // 130 + 16 + 4
    cell.VerticalAlign = mvaBottom;
    EXPECT_FLOAT_EQ(BuildCellContentFragments(Context, cell, "", rect, flow)[0].Rect.Top, 160);
    cell.VerticalAlign = mvaMiddle;
    // A row-spanning presentation cell with a nested table starts at the top of its rectangle,
    // 100, although its alignment is still middle. The three traits are set together, so the test
    // does not tell what each does alone.
    cell.RowSpan = 2;
    cell.TableIsPresentation = true;
    cell.NestedHtml = "<table><tr><td>x</td></tr></table>";
    EXPECT_FLOAT_EQ(BuildCellContentFragments(Context, cell, "", rect, flow)[0].Rect.Top, 100);
    // a fragment below the rectangle keeps a top past its bottom
    const TRectF small { 0, 0, 100, 10 };
    // Back to defaults, so that the span, alignment and nested markup from above do not affect the
    // clipping check.
    cell = {};
    auto cut = BuildCellContentFragments(Context, cell, "", small, flow);
    // The first fragment is 16 high but is cut at the rectangle's bottom, 10.
    EXPECT_FLOAT_EQ(cut[0].Rect.Bottom, 10);
    // The second lies 16 + 4 = 20 below the first and so begins past the bottom. Its rectangle is
    // inverted, and code that uses these fragments must expect a negative height.
    EXPECT_GT(cut[1].Rect.Top, cut[1].Rect.Bottom);
}

TEST_F(TableCellFlow, MarkupProbes)
{
    // With three values the first is the top and the third the bottom; 30 is larger than the given
    // bottom of 20.
    EXPECT_TRUE(HtmlDeclaresLargerVerticalPadding("<td style=\"padding:10px 20px 30px\">", 10, 20));
    // Equal values are not larger: 10 against 10 and 30 against 30.
    EXPECT_FALSE(HtmlDeclaresLargerVerticalPadding("<td style=\"padding:10px 20px 30px\">", 10, 30));
    // With two values the first covers top and bottom; the 20 is horizontal and must not be taken
    // for a bottom padding.
    EXPECT_FALSE(HtmlDeclaresLargerVerticalPadding("<td style=\"padding:10px 20px\">", 10, 10));
    EXPECT_TRUE(HtmlDeclaresLargerVerticalPadding("<td style=\"padding-top:12px\">", 10, 10));
    EXPECT_TRUE(HtmlDeclaresTallerHeight("<td height=\"80\">", 40));
    // The same attribute on an image says nothing about the height of a cell.
    EXPECT_FALSE(HtmlDeclaresTallerHeight("<img height=\"80\">", 40));
    // The name line-height ends in height, so a bare search for "height:" would wrongly match
    // here.
    EXPECT_FALSE(HtmlDeclaresTallerHeight("<div style=\"line-height:80px\">", 40));
    EXPECT_TRUE(HtmlDeclaresTallerHeight("<div style=\"height:80px\">", 40));
    EXPECT_TRUE(HtmlHasExplicitFontSize("<font size=2>"));
    EXPECT_TRUE(HtmlHasExplicitFontSize("<p style=\"font:bold 12px arial\">"));
    // A size of 1px is not reported, which is what lets the spacer cell with its 1 px markup
    // collapse.
    EXPECT_FALSE(HtmlHasExplicitFontSize("<p style=\"font-size:1px\">"));
    EXPECT_TRUE(HtmlHasExplicitFontSize("<p style=\"font-size: small\">"));
    // The probes read lower-cased markup: an upper-case declaration, like markup without
    // "font", names no size.
    EXPECT_FALSE(HtmlHasExplicitFontSize("<p style=\"FONT-SIZE:12px\">"));
    EXPECT_FALSE(HtmlHasExplicitFontSize("<p style=\"size:12px\"><b>12px</b>"));
    // The picture element counts along with the two img tags, and upper case counts too, hence 3.
    EXPECT_EQ(CountImageTags("<IMG src=a><picture><img src=b></picture>"), 3);
    // There are three matches, but the last argument stops the count at 2, so a caller asking for
    // "at least two" need not scan on.
    EXPECT_EQ(CountHtmlMarkerOccurrences("<p><P><p>", "<p", 2), 2);
    // Occurrences do not overlap, and the marker's own case does not matter.
    EXPECT_EQ(CountHtmlMarkerOccurrences("aAaAa", "AA", 10), 2);
    EXPECT_EQ(CountHtmlMarkerOccurrences("<Td><td>", "<TD", 10), 2);
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    // Spaces and an upper-case scheme surround the address, so the match with the cell's image
    // must trim and ignore case.
    image.MutableObject().ImageUrl = " HTTP://x/a.png ";
    EXPECT_TRUE(RunsShowOnlyCellImage({ TextRun(" "), image }, "http://x/a.png"));
    EXPECT_FALSE(RunsShowOnlyCellImage({ TextRun("caption"), image }, "http://x/a.png"));
    // Blank text alone is not enough: an image run has to be present.
    EXPECT_FALSE(RunsShowOnlyCellImage({ TextRun(" ") }, "http://x/a.png"));
}

TEST_F(TableCellFlow, FlowListsComeFromTheCache)
{
    THtmlLayoutCell cell;
    cell.Runs = { TextRun("cached text") };
    const THtmlCellFlowFragments first = BuildCellFlowFragments(Context, cell, "", 300, nullptr);
    // The number of measure calls tells a cached list from one built again: equal contents alone
    // could not show the difference.
    const int calls = Context.MeasureCalls;
    EXPECT_EQ(BuildCellFlowFragments(Context, cell, "", 300, nullptr), first);
    EXPECT_EQ(Context.MeasureCalls, calls);
    // another display text is another entry
    BuildCellFlowFragments(Context, cell, "Label", 300, nullptr);
    EXPECT_GT(Context.MeasureCalls, calls);
}

TEST_F(TableCellFlow, CacheNeverReplacesAndEvictsTheOldest)
{
    // Both stores use one key; the later one is dropped and "first" stays, so a list already
    // handed out under a key is not swapped for another.
    StoreCachedCellFlowFragments("k", { { mcfText, "first", 1 } });
    StoreCachedCellFlowFragments("k", { { mcfText, "second", 2 } });
    THtmlCellFlowFragments flow;
    ASSERT_TRUE(TryGetCachedCellFlowFragments("k", flow));
    EXPECT_EQ(flow[0].Text, "first");

    // One less than the limit because "k" is already in: the cache ends up exactly full, with
    // nothing evicted yet.
    for (size_t i = 0; i < CellFlowCacheMaxKeys - 1; ++i)
        StoreCachedCellFlowFragments("fill" + std::to_string(i), { { mcfText, "", 1 } });
    EXPECT_EQ(CellFlowCacheCount(), CellFlowCacheMaxKeys);
    // "k" is the oldest; a look-up makes it the newest, so fill0 goes first
    ASSERT_TRUE(TryGetCachedCellFlowFragments("k", flow));
    // The cache is full, so this store pushes out a single entry. Since fill1 is still found
    // afterwards, eviction stops as soon as there is room.
    StoreCachedCellFlowFragments("new", { { mcfText, "", 1 } });
    EXPECT_EQ(CellFlowCacheCount(), CellFlowCacheMaxKeys);
    EXPECT_TRUE(TryGetCachedCellFlowFragments("k", flow));
    EXPECT_FALSE(TryGetCachedCellFlowFragments("fill0", flow));
    EXPECT_TRUE(TryGetCachedCellFlowFragments("fill1", flow));
}

TEST_F(TableCellFlow, CacheKeepsToItsCostBudget)
{
    // An empty list costs 1 and not 0, so entries for collapsed cells count towards the budget as
    // well.
    EXPECT_EQ(ComputeFlowFragmentsCacheCost({}), 1);
    // Each fragment costs 64 and each byte of text 2: 128 + 6 = 134.
    EXPECT_EQ(ComputeFlowFragmentsCacheCost({ { mcfText, "abc", 1 }, { mcfImage, "", 1 } }), 64 * 2 + 2 * 3);
    // 20 MiB of text costs 40 MiB: two fit the 64 MiB budget only one at a time
    const std::string big(20 * 1024 * 1024, 'x');
    StoreCachedCellFlowFragments("big1", { { mcfText, big, 1 } });
    // Two lists of a little over 40 MiB make 80 MiB against a budget of 64, so the older big1 has
    // to go.
    StoreCachedCellFlowFragments("big2", { { mcfText, big, 1 } });
    THtmlCellFlowFragments flow;
    EXPECT_FALSE(TryGetCachedCellFlowFragments("big1", flow));
    EXPECT_TRUE(TryGetCachedCellFlowFragments("big2", flow));
    EXPECT_LE(CellFlowCacheTotalCost(), CellFlowCacheBudget);
    // a list beyond the whole budget is not kept
    const std::string huge(40 * 1024 * 1024, 'y');
    // 40 MiB of text costs 80 MiB. The list is refused before anything is evicted for it, which is
    // why big2 can still be found below.
    StoreCachedCellFlowFragments("huge", { { mcfText, huge, 1 } });
    EXPECT_FALSE(TryGetCachedCellFlowFragments("huge", flow));
    EXPECT_TRUE(TryGetCachedCellFlowFragments("big2", flow));
}

// Eight threads store, look up and evict at once; the sanitizer build (tsan preset)
// checks that every part of the cache changes under its lock.
TEST_F(TableCellFlow, CacheIsSafeFromEightThreads)
{
    std::atomic<int> hits { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is copied because the loop variable changes; hits is shared by
        // reference and outlives the threads, which are joined before it goes out of scope.
        threads.emplace_back([t, &hits] {
            // Each thread has its own context, so what the threads share is the cache and the
            // counter.
            TFixedFlowContext context;
            THtmlCellFlowFragments flow;
            for (int i = 0; i < 3000; ++i) {
                // 7 and 1500 have no common factor, so in 3000 steps each thread visits the 1500
                // keys twice. The threads also cross: key7 is reached by thread 0 at step 1 and by
                // thread 7 at step 0.
                const std::string key = "key" + std::to_string((i * 7 + t) % 1500);
                if (TryGetCachedCellFlowFragments(key, flow)) {
                    ++hits;
                    // Entries under these keys are stored with one fragment, so another size would
                    // mean a list read while it was being changed.
                    EXPECT_EQ(flow.size(), 1u);
                } else {
                    // Two threads can miss on the same key and both store it; the one that comes
                    // first stays.
                    StoreCachedCellFlowFragments(key, { { mcfText, key, 1 } });
                }
                // Mixes whole measurements into the direct cache calls. The remainder takes the
                // values 0, 50, 100 and 150, so the texts repeat, while the width 100 + t differs
                // from thread to thread.
                if (i % 50 == 0) {
                    THtmlLayoutCell cell;
                    cell.Runs = { TextRun("thread " + std::to_string(i % 200)) };
                    MeasureTableCellHeight(context, cell, 100 + t);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(CellFlowCacheCount(), CellFlowCacheMaxKeys);
    // Guards against a test that passes without ever reading a stored entry.
    EXPECT_GT(hits.load(), 0);
}

}
