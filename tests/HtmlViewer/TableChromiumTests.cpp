// The column-width solver against headless Chromium. Where the table's author widths
// settle every column (fixed layout whose columns fill the table, px columns that sum to
// the table width, percent columns over a 100 % table) the solver must agree with the
// browser within 1 px, column by column and for the table's width. Auto tables with text
// follow the solver's own mail-tuned rules: their deviation from Chromium is reported
// (within or outside a 15 % band) and our widths are frozen in a golden file
// (golden/table-auto-widths.txt; VELMORA_UPDATE_GOLDEN=1 rewrites it).
//
// Both sides measure with the pinned font set (FONTCONFIG_FILE reaches Chromium too).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "ChromiumProbe.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableColumnLayout.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"

namespace {

using namespace HtmlViewer;

constexpr int ViewportWidth = 800;

const char* const ExactTables[] = {
    // fixed layout, col widths filling the table
    "<table style=\"table-layout:fixed;width:600px\"><col style=\"width:100px\"><col style=\"width:200px\">"
    "<col style=\"width:300px\"><tr><td>a</td><td>b</td><td>c</td></tr></table>",
    "<table style=\"table-layout:fixed;width:700px\"><col width=\"100\"><col width=\"150\"><col width=\"200\">"
    "<col width=\"250\"><tr><td>a</td><td>b</td><td>c</td><td>d</td></tr><tr><td>e</td><td>f</td><td>g</td>"
    "<td>h</td></tr></table>",
    // fixed layout, widths from the first row's cells
    "<table style=\"table-layout:fixed;width:450px\"><tr><td style=\"width:150px\">a</td>"
    "<td style=\"width:300px\">b</td></tr><tr><td>c</td><td>d</td></tr></table>",
    // auto layout, px columns summing to the table width (seeded)
    "<table style=\"width:600px\"><col style=\"width:150px\"><col style=\"width:200px\"><col style=\"width:250px\">"
    "<tr><td>a</td><td>b</td><td>c</td></tr></table>",
    "<table width=\"480\"><col width=\"120\"><col width=\"360\"><tr><td>Name</td><td>Value</td></tr></table>",
    // 100 % tables with percent columns; a header row makes them data tables, which the
    // solver lays out as a browser does (a small mail table without one is a presentation
    // table, whose widths follow the mail heuristics instead)
    "<table style=\"width:100%\"><col style=\"width:25%\"><col style=\"width:25%\"><col style=\"width:50%\">"
    "<tr><th>a</th><th>b</th><th>c</th></tr></table>",
    "<table width=\"100%\"><col width=\"20%\"><col width=\"30%\"><col width=\"50%\"><tr><th>one</th><th>two</th>"
    "<th>three</th></tr></table>",
};

const char* const AutoTables[] = {
    "<table><tr><td>Lorem ipsum dolor sit amet</td><td>x</td></tr></table>",
    "<table><tr><td>Order</td><td>Quantity</td><td>Price per unit</td></tr><tr><td>A-1001</td><td>3</td>"
    "<td>12.50 EUR</td></tr></table>",
    "<table style=\"width:500px\"><tr><td>Short</td><td>A much longer cell text that has to wrap somewhere in "
    "the middle of the table</td></tr></table>",
    "<table><tr><td>Sender</td><td>Subject line of the message</td><td>Date</td></tr><tr><td colspan=\"2\">A "
    "spanning cell across two columns</td><td>Today</td></tr></table>",
    "<table style=\"width:100%\"><tr><td>Left</td><td>Middle column text</td><td>Right</td></tr></table>",
};

std::string Page(const char* const* ATables, size_t ACount)
{
    std::string page = "<!DOCTYPE html><html><head><style>body{margin:0;font-family:'Liberation Sans';font-size:14px}"
                       "table{border-collapse:collapse;border:0;margin:0 0 10px 0}td,th{padding:0;border:0}</style></head><body>";
    for (size_t i = 0; i < ACount; ++i) {
        std::string table = ATables[i];
        table.insert(6, " data-solve");
        page += table;
    }
    return page + "</body></html>";
}

const char* const WidthProbe = R"(<script>
var out = [];
document.querySelectorAll('table[data-solve]').forEach(function (t) {
  var row = t.rows[0], widths = [];
  for (var i = 0; i < row.cells.length; ++i) {
    var w = row.cells[i].getBoundingClientRect().width, span = row.cells[i].colSpan;
    widths.push(w.toFixed(3));
  }
  out.push(t.getBoundingClientRect().width.toFixed(3) + '|' + widths.join(','));
});
var pre = document.createElement('pre');
pre.id = 'velmora-out';
pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>)";

struct TTableWidths {
    float Table = 0;
    std::vector<float> Columns; // of the first row's cells
};

std::vector<float> Numbers(const std::string& AText)
{
    std::vector<float> values;
    std::stringstream parts(AText);
    std::string part;
    while (std::getline(parts, part, ','))
        if (!part.empty())
            values.push_back(std::stof(part));
    return values;
}

std::vector<TTableWidths> RunChromium(const std::string& APage, const std::string& AName)
{
    std::vector<TTableWidths> result;
    std::istringstream lines(HtmlViewerTests::RunChromiumProbe(APage, WidthProbe, ViewportWidth, AName));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        result.push_back({ std::stof(line.substr(0, bar)), Numbers(line.substr(bar + 1)) });
    }
    return result;
}

// Our side: each table's first row block, solved through the layout's entry into the
// solver; the first row's cells take the widths of the columns they span.
std::vector<TTableWidths> RunSolver(const std::string& APage)
{
    std::vector<TTableWidths> result;
    const THtmlLayoutBlocks blocks = BuildHtmlLayout(APage, ViewportWidth);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].Kind != mlbTableRow || (i > 0 && blocks[i - 1].Kind == mlbTableRow && blocks[i - 1].TableKey == blocks[i].TableKey))
            continue;
        const THtmlLayoutTableSolve solve = SolveLayoutTable(blocks, i, ViewportWidth);
        TTableWidths widths;
        widths.Table = solve.Solution.UsedWidth;
        for (const THtmlLayoutCell& cell : blocks[i].Table().CellItems) {
            double width = 0;
            for (int32_t c = cell.ColumnIndex; c < cell.ColumnIndex + std::max(1, cell.ColSpan); ++c)
                if (c >= 0 && static_cast<size_t>(c) < solve.ColumnWidths.size())
                    width += solve.ColumnWidths[static_cast<size_t>(c)];
            widths.Columns.push_back(static_cast<float>(width));
        }
        result.push_back(widths);
    }
    return result;
}

class TableChromium : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
        InstallQtTextBackend();
    }
    static void TearDownTestSuite()
    {
        SetTextBackend(nullptr);
        ResetFontFamilyAnswers();
    }
    void SetUp() override
    {
        if (!HtmlViewerTests::ChromiumHeadlessInstalled())
            GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
        ASSERT_EQ(ResolveFontFamily("Liberation Sans", "a"), "Liberation Sans") << "the pinned font set is not in use";
    }
};

TEST_F(TableChromium, FixedSeededAndFullWidthTablesAgreeWithinOnePixel)
{
    const std::string page = Page(ExactTables, std::size(ExactTables));
    const std::vector<TTableWidths> browser = RunChromium(page, "table-exact");
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    const std::vector<TTableWidths> ours = RunSolver(page);
    ASSERT_EQ(ours.size(), std::size(ExactTables));
    ASSERT_EQ(browser.size(), ours.size());
    for (size_t t = 0; t < ours.size(); ++t) {
        SCOPED_TRACE(ExactTables[t]);
        EXPECT_NEAR(ours[t].Table, browser[t].Table, 1.0);
        ASSERT_EQ(ours[t].Columns.size(), browser[t].Columns.size());
        for (size_t c = 0; c < ours[t].Columns.size(); ++c)
            EXPECT_NEAR(ours[t].Columns[c], browser[t].Columns[c], 1.0) << "column " << c;
    }
}

std::string Describe(const TTableWidths& AWidths)
{
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    out << AWidths.Table << " |";
    for (float w : AWidths.Columns)
        out << ' ' << w;
    return out.str();
}

TEST_F(TableChromium, AutoTablesDeviationReportAndGolden)
{
    const std::string page = Page(AutoTables, std::size(AutoTables));
    const std::vector<TTableWidths> ours = RunSolver(page);
    ASSERT_EQ(ours.size(), std::size(AutoTables));

    // Frozen widths of our own solver.
    std::string golden;
    for (size_t t = 0; t < ours.size(); ++t)
        golden += std::to_string(t) + ": " + Describe(ours[t]) + "\n";
    const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/golden/table-auto-widths.txt";
    if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << golden;
    } else {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << "no golden " << path;
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(expected.str(), golden);
    }

    // The deviation report against the browser.
    const std::vector<TTableWidths> browser = RunChromium(page, "table-auto");
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    ASSERT_EQ(browser.size(), ours.size());
    std::ostringstream report;
    int outside = 0;
    for (size_t t = 0; t < ours.size(); ++t) {
        const double deviation = std::abs(ours[t].Table - browser[t].Table) / std::max(1.0f, browser[t].Table);
        const bool within = deviation <= 0.15;
        outside += within ? 0 : 1;
        report << "table " << t << (within ? " within" : " OUTSIDE") << " 15 %: ours " << Describe(ours[t])
               << "  chromium " << Describe(browser[t]) << "  table deviation " << std::lround(deviation * 1000) / 10.0
               << " %\n";
    }
    std::cout << report.str();
    RecordProperty("deviation_report", report.str());
    RecordProperty("tables_outside_band", outside);
}

}
