// Table cells through the layout entry: their inline runs (breaks, merging, images,
// alt texts, tracking pixels, paragraph ends, controls), the cell image and spacer,
// backgrounds, fonts taken from the runs, and hostile nesting.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/CellRuns.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "TestHelpers.h"

using namespace HtmlViewer;

namespace {

// The cells of the first row of the first table.
std::vector<THtmlLayoutCell> CellsOf(const std::string& AHtml)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(AHtml, 800);
    for (const THtmlLayoutBlock& block : blocks)
        if (block.Kind == mlbTableRow)
            return block.Table().CellItems;
    ADD_FAILURE() << "no table row in\n" << DumpLayoutBlocks(blocks);
    return {};
}

// The cell is the first of two: a table of one small cell is a template section whose
// cell the walk promotes to a container, and the cell builder never sees it.
THtmlLayoutCell CellOf(const std::string& ACellHtml)
{
    auto cells = CellsOf("<table><tr>" + ACellHtml + "<td></td></tr></table>");
    return cells.empty() ? THtmlLayoutCell() : cells[0];
}

TEST(LayoutCellRuns, LineBreaksInsideACell)
{
    const std::string html = "<table><tr><td>a<br>b<br></td><td></td></tr></table>";
    auto root = ParseHtmlTreeLight(html);
    uint64_t breakId = HtmlViewerTests::FindElement(root.get(), "br")->NodeId;
    THtmlLayoutCell cell = CellsOf(html).at(0);
    ASSERT_EQ(cell.Runs.size(), 3u);
    EXPECT_EQ(cell.Runs[0].Text, "a");
    EXPECT_EQ(cell.Runs[1].Text, "\u2028");
    EXPECT_TRUE(cell.Runs[1].IsStructuralBreak);
    EXPECT_EQ(cell.Runs[1].SourceNodeId, breakId);
    EXPECT_EQ(cell.Runs[1].SourceTextLength, 1);
    EXPECT_EQ(cell.Runs[2].Text, "b") << "the trailing br adds nothing";
}

TEST(LayoutCellRuns, MergingFollowsTheSource)
{
    THtmlResolvedStyle style = DefaultResolvedStyle();
    std::vector<THtmlLayoutRun> runs;
    AppendCellTextRun(runs, "a", style, nullptr);
    AppendCellTextRun(runs, "b", style, nullptr);
    ASSERT_EQ(runs.size(), 1u) << "no source on either side: one run";
    EXPECT_EQ(runs[0].Text, "ab");
    // Text of two different nodes stays apart: each keeps its source.
    THtmlLayoutCell cell = CellOf("<td><span>one</span><span>two</span></td>");
    ASSERT_EQ(cell.Runs.size(), 2u);
    EXPECT_NE(cell.Runs[0].SourceNodeId, cell.Runs[1].SourceNodeId);
    EXPECT_EQ(cell.Runs[1].SourceTextLength, 3);
}

TEST(LayoutCellRuns, ImagesAltTextsAndPixels)
{
    struct TCase {
        const char* Cell;
        const char* Text;
        bool ImageRun;
        const char* CellImage;
    } cases[] = {
        { "<td>x <img alt=\"Logo\"></td>", "x [Logo]", false, "" },
        { "<td>x <img></td>", "x [Bild]", false, "" },
        // The two texts keep their own sources (and blanks); the pixel leaves no run.
        { "<td>Hi <img src=\"https://t.example/track.gif\" width=\"1\" height=\"1\"> there</td>", "Hi  there", false,
            "" },
        { "<td><span>Hello <a href=\"#\"><img src=\"i.png\" width=\"20\"></a></span></td>", "Hello", true, "" },
        { "<td><img src=\"alone.png\" width=\"300\"></td>", "", false, "alone.png" },
        { "<td><img src=\"https://t.example/open/p.gif\" width=\"1\" height=\"1\"></td>", "", false, "" },
    };
    for (const auto& test : cases) {
        THtmlLayoutCell cell = CellOf(test.Cell);
        EXPECT_EQ(cell.Text, test.Text) << test.Cell;
        EXPECT_EQ(HasImageRun(cell.Runs), test.ImageRun) << test.Cell;
        EXPECT_EQ(cell.ImageUrl, test.CellImage) << test.Cell;
    }
}

TEST(LayoutCellRuns, ParagraphEnds)
{
    // Gap = max(1, 16 * 0.5) = 8: a 10 px bottom margin ends the paragraph with U+2029,
    // a 4 px one with U+2028.
    THtmlLayoutCell wide = CellOf("<td><p style=\"margin:0 0 10px\">a</p>b</td>");
    ASSERT_FALSE(wide.Runs.empty());
    EXPECT_EQ(wide.Runs[0].Text, "a\u2029");
    EXPECT_TRUE(wide.Runs[0].PreserveLineBreaks);
    THtmlLayoutCell narrow = CellOf("<td><p style=\"margin:0 0 4px\">a</p>b</td>");
    EXPECT_EQ(narrow.Runs.at(0).Text, "a\u2028");
    // Paragraphs of white space (and source markers) give nothing; one with a br gives
    // a line break.
    EXPECT_EQ(CellOf("<td><p> </p><p><!--velmora-layout-text-source-id=9--> </p>x</td>").Text, "x");
    THtmlLayoutCell breakOnly = CellOf("<td>x<p><br></p>y</td>");
    EXPECT_NE(breakOnly.Text.find("\u2028"), std::string::npos) << breakOnly.Text;
}

TEST(LayoutCellRuns, ControlsInCells)
{
    THtmlLayoutCell cell = CellOf("<td>Name <input name=n value=v> <input type=hidden name=h></td>");
    int controls = 0;
    for (const THtmlLayoutRun& run : cell.Runs)
        if (run.Kind == mlrFormControl) {
            ++controls;
            EXPECT_EQ(run.Object().FormControlKey, "n");
            EXPECT_EQ(run.LinkHref, "");
        }
    EXPECT_EQ(controls, 1) << "a hidden input gives no run";
}

TEST(LayoutTableCells, SpacersFontsAndBackgrounds)
{
    THtmlLayoutCell spacer = CellOf("<td class=\" rio-spacer \"><div style=\"height:30px\">&nbsp;</div></td>");
    EXPECT_TRUE(spacer.Runs.empty());
    EXPECT_EQ(spacer.Text, "");
    EXPECT_GE(spacer.HeightPx, 30);

    THtmlLayoutCell font = CellOf("<td style=\"font-size:0\"><span style=\"font-size:14px\">a</span> "
                                  "<span style=\"font-size:14px\">b</span></td>");
    EXPECT_EQ(font.FontSize, 14) << "a zero-size cell takes its runs' one font size";

    // A table's background image reaches the one cell of a one-row table only. (The
    // cell's padding declaration keeps the table a table: a small text cell with a box
    // of its own is no section to promote.)
    auto single = CellsOf("<table style=\"background-image:url(bg.png)\"><tr><td style=\"padding:0\">a</td></tr></table>");
    EXPECT_EQ(single.at(0).BackgroundImageUrl, "bg.png");
    auto two = CellsOf("<table style=\"background-image:url(bg.png)\"><tr><td>a</td><td>b</td></tr></table>");
    EXPECT_EQ(two.at(0).BackgroundImageUrl, "");
    // bgcolor on the cell; the inline radius when the style has none.
    THtmlLayoutCell colour = CellOf("<td bgcolor=\"#102030\">x</td>");
    EXPECT_EQ(colour.BackgroundColor, 0xFF102030u);
}

TEST(LayoutTableCells, RowSpanContinuationCountsDown)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<table><tr><td rowspan=3>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td></tr></table>",
        800);
    std::vector<const THtmlLayoutBlock*> rows;
    for (const THtmlLayoutBlock& block : blocks)
        if (block.Kind == mlbTableRow)
            rows.push_back(&block);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows[1]->Table().CellItems[0].IsSpanContinuation);
    EXPECT_TRUE(rows[2]->Table().CellItems[0].IsSpanContinuation);
    EXPECT_FALSE(rows[3]->Table().CellItems[0].IsSpanContinuation) << "the span covered two more rows";
    EXPECT_EQ(rows[3]->Table().CellItems[0].Text, "e");
}

TEST(LayoutTableCells, HundredThousandNestedDivsInACell)
{
    // The parser caps the nesting; the walk, the cell runs and the serializers below it
    // must neither recurse past the stack nor take long.
    std::string html = "<table><tr><td>";
    for (int i = 0; i < 100000; ++i)
        html += "<div>";
    html += "deep";
    for (int i = 0; i < 100000; ++i)
        html += "</div>";
    html += "</td></tr></table>";
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    ASSERT_FALSE(blocks.empty());
    EXPECT_NE(DumpLayoutBlocks(blocks).find("deep"), std::string::npos);
}

}

// List items among other content of a cell start with their markers (the cell shows its
// runs, and the bullets and numbers were lost).
TEST(LayoutCellRuns, ListItemsKeepTheirMarkers)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<td>Intro<ul><li>one</li><li>two</li></ul>after</td>", "Intro\r\n\u2022 one\r\n\u2022 two\r\nafter" },
        { "<td>Steps<ol><li>first</li><li>second</li></ol></td>", "Steps\r\n1. first\r\n2. second" },
        { "<td>x<ul style=\"list-style:none\"><li>plain</li></ul></td>", "x\r\nplain" },
        { "<td>x<ul><li></li><li>only</li></ul></td>", "x\r\n\u2022 only" },
    };
    for (const auto& [html, text] : cases) {
        const THtmlLayoutCell cell = CellOf(html);
        EXPECT_EQ(cell.Text, text) << html;
    }
}

// A paragraph of tracking pixels only: its text decides first (no-break spaces count as
// blanks), then the images, hidden ones left out.
TEST(LayoutCellRuns, TrackingPixelOnlyContent)
{
    const std::string pixel = "<img width=\"1\" height=\"1\" src=\"https://x.example/open/1\">";
    const struct {
        const char* Name;
        std::string Paragraph;
        bool Pixel;
    } cases[] = {
        { "a pixel alone", "<p>" + pixel + "</p>", true },
        { "a pixel between blanks and no-break spaces", "<p> \u00A0" + pixel + "\u00A0 </p>", true },
        { "text beside the pixel", "<p>Hallo " + pixel + "</p>", false },
        { "text in a span beside the pixel", "<p><span>Hallo</span>" + pixel + "</p>", false },
        { "text in a hidden span beside the pixel", "<p><span style=\"display:none\">Hallo</span>" + pixel + "</p>",
            true },
        { "blanks without a pixel", "<p> \u00A0 </p>", false },
        { "a hidden paragraph with text", "<p style=\"display:none\">Hallo " + pixel + "</p>", false },
    };
    for (const auto& c : cases) {
        auto root = ParseHtmlTreeLight("<html><body>" + c.Paragraph + "</body></html>");
        const THtmlNode* paragraph = HtmlViewerTests::FindElement(root.get(), "p");
        ASSERT_NE(paragraph, nullptr) << c.Name;
        EXPECT_EQ(IsTrackingPixelOnlyContent(paragraph, DefaultResolvedStyle()), c.Pixel) << c.Name;
    }
}
