// Small mails that each show one pattern of real mail the viewer once laid out wrongly,
// drawn through the viewer's whole road (preparation, layout, scene) against headless
// Chromium at the same width with the pinned fonts on both sides: each fixture marks the
// words it checks with a span id; our side is the scene's text probe of that word, the
// browser's the span's box. The left and top edges must agree within the tolerance of
// the case (the two sides place a line's glyph box a little differently, never more),
// and the case's ordering checks hold on our side without the browser.

#include "ChromiumBoxes.h"
#include "WidgetTestApplication.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"
#include "HtmlViewer/Viewport/SceneCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace HtmlViewer;

namespace {

constexpr int PageWidth = 640;

std::string ReadFixture(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/layout/mail-faults/" + AName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TWordBox {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// The text probes of the scene dump by word: the first of each word under the word, the
// k-th (from 2 on) under the word, "#" and k.
std::map<std::string, TWordBox> OurWords(const nlohmann::json& dump)
{
    std::map<std::string, TWordBox> words;
    std::map<std::string, int> seen;
    for (const nlohmann::json& probe : dump["textProbes"]) {
        const std::string text = probe["text"].get<std::string>();
        const int occurrence = ++seen[text];
        const nlohmann::json& rect = probe["rect"];
        words[occurrence == 1 ? text : text + "#" + std::to_string(occurrence)] = { rect["left"].get<double>(),
            rect["top"].get<double>(), rect["width"].get<double>(), rect["height"].get<double>() };
    }
    return words;
}

// The rectangles of the scene's paint items, in paint item order.
std::vector<TWordBox> OurItems(const nlohmann::json& dump)
{
    std::vector<TWordBox> items;
    for (const nlohmann::json& item : dump["items"]) {
        const nlohmann::json& rect = item["rect"];
        items.push_back({ rect["left"].get<double>(), rect["top"].get<double>(), rect["width"].get<double>(),
            rect["height"].get<double>() });
    }
    return items;
}

// A word marked with <span id=...>: its id and its text, and whether its top is compared
// where its case compares tops (a word below a part of the page that measures
// differently for a reason of its own, named by its case, leaves its top out).
struct TMark {
    const char* Id;
    const char* Word;
    bool Top = true;
};

// On our side: the word First stands on the same line as Second (tops within 1 px), on a
// line below it, at the same left edge (within 1 px), or right of it (beside a float).
enum class TRelation { SameLine, Below, SameLeft, RightOf };
struct TOrder {
    const char* First;
    TRelation Relation;
    const char* Second;
};

struct TCase {
    const char* File;
    std::vector<TMark> Marks;
    std::vector<TOrder> Orders;
    double Tolerance = 1.0;
    // The marked words' widths agree as well: the case is about their font.
    bool Widths = false;
    // Boxes: the element of this id in Chromium is our paint item of this index (its
    // left edge, top and width).
    std::vector<std::pair<const char*, int>> Boxes = {};
    int Width = PageWidth;
    // The boxes' heights agree as well.
    bool BoxHeights = false;
    // The marked words' tops agree as well (a case about widths alone leaves them out
    // where the lines above its words differ for a reason of their own).
    bool Tops = true;
    // And their left edges (a case about a float's place in the flow leaves them out where
    // the boxes around it differ for a reason of their own).
    bool Lefts = true;
    // The boxes' tops agree as well (a case whose lines above a box measure differently
    // from the browser's leaves them out).
    bool BoxTops = true;
};

// The marks and orders of the stray end tag fixtures: the main cell's text before and
// after the paragraph that holds the stray end tag, the right column beside it, the
// paragraph after the table below both.
std::vector<TMark> StrayEndTagMarks()
{
    return { { "main", "Alpha" }, { "item", "Item" }, { "a", "Still" }, { "b", "Bravo" }, { "c", "Charlie" } };
}

std::vector<TOrder> StrayEndTagOrders()
{
    return { { "Bravo", TRelation::SameLine, "Alpha" }, { "Still", TRelation::Below, "Item" },
        { "Still", TRelation::SameLeft, "Alpha" }, { "Charlie", TRelation::Below, "Still" } };
}

// The marks and orders of the cell margin fixtures: in each of three tables the first and
// last paragraph of the cell and the row below.
std::vector<TMark> CellMarginMarks()
{
    return { { "a", "Alpha" }, { "b", "Bravo" }, { "c", "Charlie" }, { "d", "Delta" }, { "e", "Echo" },
        { "f", "Foxtrot" }, { "g", "Golf" }, { "h", "Hotel" }, { "i", "India" } };
}

std::vector<TOrder> CellMarginOrders()
{
    return { { "Bravo", TRelation::Below, "Alpha" }, { "Charlie", TRelation::Below, "Bravo" },
        { "Echo", TRelation::Below, "Delta" }, { "India", TRelation::Below, "Hotel" } };
}

class MailFaultsViewportRenderChromiumTest : public ::testing::TestWithParam<TCase> {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        InstallQtTextBackend();
        ClearSceneCaches();
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

}

TEST_P(MailFaultsViewportRenderChromiumTest, PlacesTheMarkedWordsAsChromiumDoes)
{
    const TCase& c = GetParam();
    const std::string html = ReadFixture(c.File);
    ASSERT_FALSE(html.empty()) << c.File;
    const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(html, c.Width));
    const std::map<std::string, TWordBox> ours = OurWords(dump);
    const std::vector<TWordBox> items = OurItems(dump);
    for (const auto& [id, index] : c.Boxes)
        ASSERT_LT(static_cast<size_t>(index), items.size()) << id;
    for (const TMark& mark : c.Marks)
        ASSERT_TRUE(ours.contains(mark.Word)) << mark.Word;
    for (const TOrder& order : c.Orders) {
        const TWordBox& first = ours.at(order.First);
        const TWordBox& second = ours.at(order.Second);
        switch (order.Relation) {
        case TRelation::SameLine:
            EXPECT_NEAR(first.Top, second.Top, 1.0) << order.First << " beside " << order.Second;
            break;
        case TRelation::Below:
            EXPECT_GE(first.Top, second.Top + second.Height - 1.0) << order.First << " below " << order.Second;
            break;
        case TRelation::SameLeft:
            EXPECT_NEAR(first.Left, second.Left, 1.0) << order.First << " under " << order.Second;
            break;
        case TRelation::RightOf:
            EXPECT_GE(first.Left, second.Left + second.Width) << order.First << " right of " << order.Second;
            break;
        }
    }
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::map<std::string, HtmlViewerTests::TChromiumBox> theirs
        = HtmlViewerTests::RunChromiumElementBoxes(html, c.Width);
    if (theirs.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    for (const TMark& mark : c.Marks) {
        ASSERT_TRUE(theirs.contains(mark.Id)) << mark.Id;
        const HtmlViewerTests::TChromiumBox& box = theirs.at(mark.Id);
        const TWordBox& word = ours.at(mark.Word);
        std::printf("%s %s: ours %.1f,%.1f %.1f wide  chromium %.1f,%.1f %.1f wide\n", c.File, mark.Id, word.Left,
            word.Top, word.Width, box.Left, box.Top, box.Width);
        if (c.Lefts) {
            EXPECT_NEAR(word.Left, box.Left, c.Tolerance) << mark.Id;
        }
        if (c.Tops && mark.Top) {
            EXPECT_NEAR(word.Top, box.Top, c.Tolerance) << mark.Id;
        }
        if (c.Widths) {
            EXPECT_NEAR(word.Width, box.Width, c.Tolerance) << mark.Id;
        }
    }
    for (const auto& [id, index] : c.Boxes) {
        ASSERT_TRUE(theirs.contains(id)) << id;
        const HtmlViewerTests::TChromiumBox& box = theirs.at(id);
        const TWordBox& item = items[static_cast<size_t>(index)];
        std::printf("%s box %s: ours %.1f,%.1f %.1f wide  chromium %.1f,%.1f %.1f wide\n", c.File, id, item.Left,
            item.Top, item.Width, box.Left, box.Top, box.Width);
        EXPECT_NEAR(item.Left, box.Left, c.Tolerance) << id;
        if (c.BoxTops) {
            EXPECT_NEAR(item.Top, box.Top, c.Tolerance) << id;
        }
        EXPECT_NEAR(item.Width, box.Width, c.Tolerance) << id;
        if (c.BoxHeights) {
            EXPECT_NEAR(item.Height, box.Height, c.Tolerance) << id;
        }
    }
}

// The wrapper table's top border of top-border.html in the picture: a column through it
// holds exactly its 8 rows of the border's colour, once, at the top.
TEST_F(MailFaultsViewportRenderChromiumTest, TheWrappersTopBorderIsDrawnOnce)
{
    const std::string html = ReadFixture("top-border.html");
    ASSERT_FALSE(html.empty());
    const THtmlBitmap picture = RenderMailOffscreen(html, PageWidth, 200);
    ASSERT_GE(picture.Height(), 40);
    std::vector<int> rows;
    for (int y = 0; y < picture.Height(); ++y)
        if ((picture.Pixel(PageWidth / 2, y) & 0xFFFFFFu) == 0x6B4FBBu)
            rows.push_back(y);
    EXPECT_EQ(rows, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
}

// The black frame of black-frame.html is a box on a white page: its spacer column and
// its footer row are black, the content white, and the page beside and below it stays
// white (the frame is the body's only content, but 616 px wide).
TEST_F(MailFaultsViewportRenderChromiumTest, ABlackFrameLeavesThePageWhite)
{
    const std::string html = ReadFixture("black-frame.html");
    ASSERT_FALSE(html.empty());
    const THtmlBitmap picture = RenderMailOffscreen(html, PageWidth, 200);
    ASSERT_GE(picture.Height(), 120);
    const auto colour = [&](int AX, int AY) { return picture.Pixel(AX, AY) & 0xFFFFFFu; };
    EXPECT_EQ(colour(0, 10), 0x000000u) << "the spacer column";
    EXPECT_EQ(colour(300, 70), 0x000000u) << "the footer row";
    EXPECT_EQ(colour(300, 50), 0xFFFFFFu) << "the content";
    EXPECT_EQ(colour(630, 10), 0xFFFFFFu) << "beside the frame";
    EXPECT_EQ(colour(300, 110), 0xFFFFFFu) << "below the frame";
}

// The cards of cell-grid.html in the picture: the grid in the table cell has three
// tracks, so the padding corner of each card shows its background in both rows, and the
// gaps between the tracks and between the rows stay white (where the browser puts them).
TEST_F(MailFaultsViewportRenderChromiumTest, AGridInATableCellKeepsItsTracks)
{
    const std::string html = ReadFixture("cell-grid.html");
    ASSERT_FALSE(html.empty());
    const THtmlBitmap picture = RenderMailOffscreen(html, 1024, 200);
    ASSERT_GE(picture.Height(), 180);
    const auto colour = [&](int AX, int AY) { return picture.Pixel(AX, AY) & 0xFFFFFFu; };
    for (const int x : { 25, 360, 695 }) {
        EXPECT_EQ(colour(x, 25), 0xEEEEEEu) << "a card of the first row at " << x;
        EXPECT_EQ(colour(x, 117), 0xEEEEEEu) << "a card of the second row at " << x;
        EXPECT_EQ(colour(x, 102), 0xFFFFFFu) << "the gap between the rows at " << x;
    }
    EXPECT_EQ(colour(344, 25), 0xFFFFFFu) << "the gap between the first two tracks";
    EXPECT_EQ(colour(679, 117), 0xFFFFFFu) << "the gap between the last two tracks";
}

// Old mail's black frame at growing lengths: a 616-px table of seven columns whose
// sides and footer are image spacers without widths of their own (13 cells), around a
// content table of width 100 % with a row of text per line of the mail, its cells padded
// by the table's cellpadding (0 and 4), up to 1,100 rows (the real mail's frame went
// wrong past about 1,020 lines). The spacer columns keep their pixels, so the
// content column keeps its width and each row its one line: the frame is as tall as the
// browser's at every length (it grew with the length where the spacers took 33 px each
// and squeezed the text onto two lines, and where each row gained the 2 px of a default
// padding its table did not have).
std::string LongSpacerFrame(int ARows, const char* ACellPadding, bool AWrapped = false)
{
    const auto spacer = [](int AWidth) {
        return "<img src=\"spacer.gif\" width=" + std::to_string(AWidth) + " height=1>";
    };
    std::string rows;
    for (int row = 0; row < ARows; ++row)
        rows += "<tr><td><font face=\"Arial\" size=2>Line " + std::to_string(row)
            + " of the mail, a few words that stay on one line.</font></td></tr>\n";
    std::string html = std::string("<html><body>\n") + (AWrapped ? "<div style=\"margin:0 20px\">" : "")
        + "<table id=\"frame\" width=616 bgcolor=\"#000000\" cellpadding=0 cellspacing=0>\n";
    html += "<tr><td colspan=7>" + spacer(616) + "</td></tr>\n";
    html += "<tr><td>" + spacer(1) + "</td><td bgcolor=\"#ffffff\">" + spacer(5)
        + "</td><td colspan=3 bgcolor=\"#ffffff\">\n<table width=\"100%\"" + ACellPadding + " cellspacing=0>\n" + rows
        + "</table>\n</td><td bgcolor=\"#ffffff\">" + spacer(5) + "</td><td>" + spacer(1) + "</td></tr>\n";
    html += "<tr>";
    for (const int width : { 1, 5, 200, 204, 200, 5, 1 })
        html += "<td>" + spacer(width) + "</td>";
    html += std::string("</tr>\n</table>") + (AWrapped ? "</div>" : "")
        + "\n<p><span id=\"after\">After</span></p></body></html>\n";
    return html;
}

TEST_F(MailFaultsViewportRenderChromiumTest, ALongFrameOfSpacerCellsIsAsTallAsTheBrowsersAtEveryLength)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    for (const char* padding : { " cellpadding=0", " cellpadding=4" }) {
        for (const int rows : { 10, 80, 320, 1100 }) {
            SCOPED_TRACE(std::to_string(rows) + " rows," + padding);
            const std::string html = LongSpacerFrame(rows, padding);
            const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(html, PageWidth));
            const std::vector<TWordBox> items = OurItems(dump);
            ASSERT_FALSE(items.empty());
            const std::map<std::string, HtmlViewerTests::TChromiumBox> theirs
                = HtmlViewerTests::RunChromiumElementBoxes(html, PageWidth);
            if (theirs.empty())
                GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
            ASSERT_TRUE(theirs.contains("frame"));
            const HtmlViewerTests::TChromiumBox& frame = theirs.at("frame");
            std::printf("spacer frame of %d rows%s: ours %.1f wide %.1f tall  chromium %.1f wide %.1f tall\n", rows, padding,
                items[0].Width, items[0].Height, frame.Width, frame.Height);
            EXPECT_NEAR(items[0].Width, frame.Width, 2.0);
            EXPECT_NEAR(items[0].Height, frame.Height, 2.0);
        }
    }
}

// The same frame in a block with side margins: below 24,576 characters of content the
// block is laid out as a container of its own, beyond that the frame stands as a table
// in the flow (the real mail went wrong only past about 1,020 lines); on both roads the
// text after the frame starts where the browser's does.
TEST_F(MailFaultsViewportRenderChromiumTest, AWrappedSpacerFrameEndsWhereTheBrowsersDoesOnBothRoads)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    for (const int rows : { 40, 600 }) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::string html = LongSpacerFrame(rows, " cellpadding=4", true);
        const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(html, PageWidth));
        const std::map<std::string, TWordBox> ours = OurWords(dump);
        ASSERT_TRUE(ours.contains("After"));
        const std::map<std::string, HtmlViewerTests::TChromiumBox> theirs
            = HtmlViewerTests::RunChromiumElementBoxes(html, PageWidth);
        if (theirs.empty())
            GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
        ASSERT_TRUE(theirs.contains("after"));
        std::printf("wrapped spacer frame of %d rows (%s): After ours at %.1f  chromium at %.1f\n", rows,
            OurItems(dump).empty() ? "" : dump["items"][0]["kind"].get<std::string>().c_str(), ours.at("After").Top,
            theirs.at("after").Top);
        EXPECT_NEAR(ours.at("After").Top, theirs.at("after").Top, 2.0);
    }
}

namespace {

// The doctypes of the three modes a mail is shown in: none and HTML 4.01 Transitional
// without its system identifier give quirks mode, HTML 4.01 Transitional with one and
// XHTML 1.0 Transitional limited quirks mode, the HTML doctype standards mode.
struct TDocumentModeCase {
    const char* Name;
    const char* Doctype;
    bool Standards;
};

const TDocumentModeCase DocumentModeCases[] = {
    { "no doctype (quirks)", "", false },
    { "HTML 4.01 Transitional (quirks)", R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)", false },
    { "HTML 4.01 Transitional with system identifier (limited quirks)",
        R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">)",
        false },
    { "XHTML 1.0 Transitional (limited quirks)",
        R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">)",
        false },
    { "HTML (standards)", "<!DOCTYPE html>", true },
};

// A line of one kind in a block of its own; InStandards: compared in standards mode too.
struct TLineKind {
    const char* Name;
    std::string Markup;
    bool InStandards = true;
};

std::vector<TLineKind> LineKinds()
{
    const std::string image = R"(<img src="b.gif" width="40" height="30">)";
    const std::string small = R"(<img src="b.gif" width="40" height="3">)";
    // In standards mode a block of an image alone is not raised by the strut's descent
    // here (2 px short), nor a line of an image shorter than the strut to the strut (the
    // block of such an image, the image cell, take the image's height): those kinds are
    // compared in the quirks modes alone.
    return {
        { "an image alone", image, false },
        { "an image and a line break", image + "<br>" },
        { "an image between collapsed spaces", " " + image + " ", false },
        { "an image, a space and a line break", image + " <br>" },
        { "an image and text", image + "x" },
        { "two images and the space between them", image + " " + image },
        { "a line break alone", "<br>" },
        { "two line breaks", "<br><br>" },
        { "an image and two line breaks", image + "<br><br>" },
        { "a short image and a line break", small + "<br>" },
        { "a short image in a span with vertical padding", R"(<span style="padding:4px 0">)" + small + "</span>", false },
        { "a short image in a span", "<span>" + small + "</span>", false },
        { "a short image and a line break in a cell",
            "<table cellpadding=0 cellspacing=0><tr><td>" + small + "<br></td></tr></table>", false },
    };
}

}

// Lines that hold no text as tall as Chromium makes them in each mode: in quirks and in
// limited quirks mode a line of images, line breaks, collapsed white space and inline
// boxes without vertical padding is as tall as what it holds (a line break alone keeps
// its line), where standards mode keeps the strut of the block's font; white space
// between two images and text keep it in every mode. Each kind stands in a block of its
// own between two marked words: the distance between the words is compared.
TEST_F(MailFaultsViewportRenderChromiumTest, LinesWithoutTextAreAsTallAsTheBrowsersInEveryMode)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::vector<TLineKind> kinds = LineKinds();
    for (const TDocumentModeCase& mode : DocumentModeCases) {
        SCOPED_TRACE(mode.Name);
        std::vector<const TLineKind*> compared;
        std::string html = std::string(mode.Doctype) + "<html><body><div><span id=\"m0\">Mark</span></div>\n";
        for (const TLineKind& kind : kinds) {
            if (mode.Standards && !kind.InStandards)
                continue;
            compared.push_back(&kind);
            html += "<div>" + kind.Markup + "</div><div><span id=\"m" + std::to_string(compared.size())
                + "\">Mark</span></div>\n";
        }
        html += "</body></html>";
        const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(html, PageWidth));
        const std::map<std::string, TWordBox> ours = OurWords(dump);
        const std::map<std::string, HtmlViewerTests::TChromiumBox> theirs
            = HtmlViewerTests::RunChromiumElementBoxes(html, PageWidth);
        if (theirs.empty())
            GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
        const auto ourMark = [&](size_t AIndex) {
            const std::string word = AIndex == 0 ? "Mark" : "Mark#" + std::to_string(AIndex + 1);
            return ours.contains(word) ? ours.at(word).Top : -1000.0;
        };
        for (size_t i = 0; i < compared.size(); ++i) {
            const std::string above = "m" + std::to_string(i);
            const std::string below = "m" + std::to_string(i + 1);
            ASSERT_TRUE(theirs.contains(above) && theirs.contains(below)) << below;
            const double their = theirs.at(below).Top - theirs.at(above).Top;
            const double our = ourMark(i + 1) - ourMark(i);
            std::printf("%s, %s: ours %.1f  chromium %.1f\n", mode.Name, compared[i]->Name, our, their);
            EXPECT_NEAR(our, their, 1.5) << compared[i]->Name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, MailFaultsViewportRenderChromiumTest,
    ::testing::Values(
        // An end tag in a table cell whose element lies outside the table is not in table
        // scope and is ignored: every text stays in its cell, the table in its frame
        // (</div>, </center>, </blockquote>, </span>, </form>).
        // (The words of the nested table of stray-div.html have no text probes of their own,
        // and the right column of its frame starts 3 px right of the browser's.) The
        // columns of the frame come out up to 1.1 px apart from the browser's.
        TCase { "stray-div.html", { { "main", "Alpha" }, { "d", "Delta" } },
            { { "Charlie", TRelation::Below, "Alpha" }, { "Delta", TRelation::Below, "Charlie" } }, 1.5 },
        TCase { "stray-div2.html", StrayEndTagMarks(), StrayEndTagOrders(), 1.5 },
        TCase { "stray-center.html", StrayEndTagMarks(), StrayEndTagOrders(), 1.5 },
        TCase { "stray-blockquote.html", StrayEndTagMarks(), StrayEndTagOrders(), 1.5 },
        TCase { "stray-span.html", StrayEndTagMarks(), StrayEndTagOrders(), 1.5 },
        TCase { "stray-form.html", StrayEndTagMarks(), StrayEndTagOrders(), 1.5 },
        // A table start tag directly in an open table's row group or row closes that table:
        // the new table follows it as its sibling, in the cell or body that holds the old
        // one (a table wrapped into a new cell of the old one took one of its columns).
        // The frame's three lines of serif text are as tall as the browser's (the font's
        // own ascent, descent and line gap, 18 px at 16 px): the frame, the footer and
        // the paragraph after it stand where the browser's do. The footer's box follows the
        // frame's, below it.
        TCase { "tbody-then-table.html", { { "t", "The" }, { "after", "After" } },
            { { "After", TRelation::Below, "The" } }, 2.0, false, { { "frame", 0 }, { "foot", 1 } }, PageWidth, true },
        TCase { "table-in-row.html", { { "intro", "INTRO:" }, { "side", "SIDEBAR" } },
            { { "SIDEBAR", TRelation::SameLine, "INTRO:" } }, 2.0, false, { { "outer", 0 } }, PageWidth, true },
        // A one-cell table of a width of its own around a right-aligned word stands at the
        // left like the browser's: the cell's alignment moves the word within the table,
        // not the table (as one container of its cell's content the whole box went to the
        // right edge of the page). Its cell keeps the default padding of 1 px inside the
        // spacing of 2 px (the word ended at the spacing).
        TCase { "one-cell-right.html", { { "h", "HEAD" }, { "after", "After" } },
            { { "After", TRelation::Below, "HEAD" } }, 2.0, false, { { "head", 0 } }, PageWidth, true },
        // Rows without cells before and after a table's row of cells have no height, but
        // the spacing around them stays: the table is 2 px taller at each end.
        TCase { "empty-rows.html", { { "a", "A:" }, { "after", "After" } }, { { "After", TRelation::Below, "A:" } }, 1.5,
            false, { { "t", 0 } }, PageWidth, true },
        // A cell of a width of its own around a wider table of a width of its own is as
        // wide as that table and its padding: the column beside it starts where the
        // browser's does (the cell's width was taken at its word, 2.8 px short).
        TCase { "wide-nested-table.html", { { "x", "X" }, { "side", "SIDE" } }, { { "SIDE", TRelation::RightOf, "X" } },
            1.5, false, { { "outer", 0 } }, PageWidth, true },
        // A cell or row end tag whose element is not open in the innermost table closes
        // nothing: the nested tables and the frame stay whole, and their words stand where
        // the browser's do. Without a doctype (quirks mode) the paragraph that ends the
        // frame's cell leaves its default bottom margin out: the frame is no taller than
        // its text (its box as tall as the browser's), the centred SIDE and the paragraph
        // after the frame stand where the browser's do.
        TCase { "stray-td.html", { { "a", "A:" }, { "b", "B:" }, { "side", "SIDE" }, { "c", "C:" } },
            { { "B:", TRelation::Below, "A:" }, { "SIDE", TRelation::RightOf, "B:" }, { "C:", TRelation::Below, "B:" } },
            2.0, false, { { "outer", 0 } }, PageWidth, true },
        // An image of given size, a line break and a table of spacer cells in a cell: the
        // image keeps its room above the table, the text after the table below both.
        // Without a doctype the image's line is as tall as the image (quirks mode): the
        // table starts right below it, the row is as tall as the image and the table.
        TCase { "img-br-spacers.html", { { "side", "side" }, { "lead", "lead" } },
            { { "lead", TRelation::Below, "side" } }, 2.0 },
        // The body's text attribute colours the text (the font test looks at the colour).
        TCase { "body-text.html", { { "hello", "Hello" } }, {}, 2.0 },
        // A quoted attribute value holds ">" and "<" as text: the tag goes on after them and
        // nothing of the value shows (an alt text, a title with escaped brackets, a link).
        TCase { "quoted-gt.html", { { "a", "Alpha" }, { "b", "Bravo" }, { "link", "Charlie" } },
            { { "Charlie", TRelation::SameLine, "Bravo" } }, 1.5 },
        // </br> breaks the line as <br> does, in a cell and in the flow.
        TCase { "stray-br.html", { { "main", "Alpha" }, { "b", "Bravo" }, { "c", "Charlie" }, { "d", "Delta" } },
            { { "Bravo", TRelation::Below, "Alpha" }, { "Bravo", TRelation::SameLeft, "Alpha" },
                { "Delta", TRelation::Below, "Charlie" } },
            1.5 },
        // A table's valign aligns none of its cells; a cell's own valign wins over its
        // row's, and a cell without one takes the row's.
        TCase { "table-valign.html", { { "main", "Main" }, { "side", "Sidebar" }, { "own", "Own" }, { "row", "Row" } },
            { { "Sidebar", TRelation::SameLine, "Main" } } },
        // A block inside a list item starts on the marker's line, indented as the item.
        TCase { "list-item-div.html",
            { { "div1", "Item" }, { "bare", "Bare" }, { "first", "First" }, { "second", "Second" } },
            { { "Item", TRelation::SameLeft, "Bare" }, { "Second", TRelation::SameLeft, "First" } } },
        // The horizontal padding and margins of inline boxes take room in their line (from a
        // style sheet rule or the element's own style), and a padded inline link stays in it.
        TCase { "inline-padding.html",
            { { "home", "Home" }, { "about", "About" }, { "works", "Works" }, { "before", "Before" }, { "link", "Inline" },
                { "after", "after" }, { "m", "Left" }, { "margin", "margin" }, { "end", "end" } },
            { { "Inline", TRelation::SameLine, "Before" }, { "after", TRelation::SameLine, "Inline" } },
            // The words of the second line measure up to 1.5 px wider than Chromium's, which
            // adds up along the line; the room of each box is exact.
            2.0 },
        // A link drawn as a button by a border of its background's colour: the border adds
        // to the box once, around the label.
        TCase { "border-button.html", { { "label", "Reset" } }, {} },
        // A rule that matches through the ancestors of a nested table (".c div") styles the
        // divs inside it: in a two-column table, and directly in the cell.
        TCase { "nested-descendant.html", { { "two", "Twocol" }, { "right", "Right" }, { "direct", "Direct" } },
            { { "Right", TRelation::SameLine, "Twocol" } }, 1.0, true },
        // Auto-width buttons of a table of class "button": the link's own padding and font
        // size belong to the measured width, so the label stands whole inside it (and a
        // centred one is centred on all of it).
        // ("Sign Up" measures up to 1.1 px narrower than Chromium's label.)
        TCase { "button-auto-width.html", {}, { { "Sign Up", TRelation::Below, "Click Me!" } }, 1.5, false,
            { { "go", 0 }, { "up", 1 } } },
        // A menu table of width auto in a wrapper of 600 px is as wide as its four cells,
        // centred in the wrapper's cell, not spread over the wrapper.
        TCase { "menu-auto-width.html",
            { { "m1", "Home" }, { "m2", "Shop" }, { "m3", "Blog" }, { "m4", "Help" }, { "after", "After" } },
            { { "Shop", TRelation::SameLine, "Home" }, { "Help", TRelation::SameLine, "Home" },
                { "After", TRelation::Below, "Home" } },
            // The browser's boxes of the links come in whole pixels here, up to 1.5 px off
            // the fractional centre both sides compute.
            2.0 },
        // The top border of a wrapper table with a background, drawn once: the box of its
        // container begins at the border's top edge, where the browser's table does.
        TCase { "top-border.html", {}, {}, 1.0, false, { { "wrap", 0 } } },
        // A grid of cards in three columns: each card in its track, the rows one below the
        // other as tall as their tallest card, the text after the grid below it.
        TCase { "card-grid.html",
            { { "w1", "Alpha" }, { "w2", "Beta" }, { "w3", "Gamma" }, { "w4", "Delta" }, { "w5", "Epsilon" },
                { "w6", "Zeta" }, { "after", "After" } },
            { { "Beta", TRelation::SameLine, "Alpha" }, { "Gamma", TRelation::SameLine, "Alpha" },
                { "Delta", TRelation::SameLeft, "Alpha" }, { "Zeta", TRelation::SameLine, "Delta" },
                { "Delta", TRelation::Below, "Alpha" }, { "After", TRelation::Below, "Delta" } },
            1.0, false, { { "c1", 1 }, { "c2", 2 }, { "c3", 3 }, { "c4", 4 }, { "c5", 5 }, { "c6", 6 } }, 1024, true },
        // A flex row of boxes of their own widths: side by side, as tall as the tallest,
        // the text after the row below it.
        TCase { "flex-row.html", { { "wa", "First" }, { "wb", "Second" }, { "wc", "Third" }, { "after", "After" } },
            { { "Second", TRelation::SameLine, "First" }, { "Third", TRelation::SameLine, "First" },
                { "After", TRelation::Below, "Second" } },
            1.0, false, { { "a", 1 }, { "b", 2 }, { "c", 3 } }, PageWidth, true },
        // A black frame of 1-px spacer cells around a 612-px content table: the spacer
        // columns keep their pixel, the content its width.
        TCase { "black-frame.html", { { "first", "Dear" }, { "second", "Second" } }, {}, 1.0, false,
            { { "frame", 0 } }, PageWidth, true },
        // Borders on one side only (top, bottom, left with top): a box of a maximum or fixed
        // width is as wide as that width plus its left and right borders, never plus its top
        // or bottom one; it is as tall as its content and its top and bottom borders, and
        // its text starts inside the borders it has.
        TCase { "one-sided-borders.html", { { "w1", "Maximum" }, { "w2", "Fixed" }, { "w3", "Left" }, { "after", "After" } },
            { { "Fixed", TRelation::Below, "Maximum" }, { "After", TRelation::Below, "Left" } }, 1.0, false,
            { { "maxw", 0 }, { "fixed", 1 }, { "left", 2 } }, 1024, true },
        // A grid of cards inside a table cell (the picture test below looks at the cards):
        // the text after the grid stands below both rows of cards.
        TCase { "cell-grid.html", { { "after", "After" } }, {}, 1.0, false, {}, 1024 },
        // Tables of width auto whose cells are 1-px image spacers are as wide as their
        // cells' widths (3 px, 5 px), not widened to a floor; the one of 616 px keeps it.
        TCase { "spacer-tables.html", { { "before", "Before" }, { "after", "After" } }, {}, 1.0, false,
            { { "foot", 1 }, { "auto", 2 }, { "two", 3 } }, PageWidth, true },
        // Without a doctype a table starts from the normal line height, not its
        // surroundings' 30 px (directly in the body and inside a block of 26 px), unless it
        // or a rule for its cells sets one.
        TCase { "quirks-table-line-height.html",
            { { "para", "Para" }, { "w1", "Table" }, { "w2", "Nested" }, { "after", "After" } }, {}, 1.0, false,
            { { "t1", 1 }, { "t2", 2 }, { "t3", 3 }, { "t4", 4 } }, PageWidth, true },
        // Cell borders take room in rows of several cells: the text stands inside them and
        // the row is as tall as the text, the padding and both borders; with collapsed
        // borders two neighbours share one border (of the wider side) and the table is
        // narrower by the shared halves.
        TCase { "cell-borders.html",
            { { "a1", "Alpha" }, { "a2", "Beta" }, { "a3", "Padded" }, { "a4", "Two" }, { "a5", "Plain" },
                { "mid", "Between" }, { "b1", "Delta" }, { "b2", "Epsilon" }, { "b3", "Zeta" }, { "b4", "Theta" },
                { "b5", "Iota" }, { "b6", "Kappa" }, { "after", "After" } },
            { { "Beta", TRelation::SameLine, "Alpha" }, { "Padded", TRelation::Below, "Alpha" },
                { "Theta", TRelation::SameLeft, "Delta" }, { "Theta", TRelation::Below, "Delta" } },
            1.0, false, { { "sep", 0 }, { "col", 2 } }, PageWidth, true },
        // Two rows of the same cells, bordered on all four sides and on the left and right
        // only: each row is as tall as its own cells' borders make it.
        TCase { "cell-border-sides.html", { { "after", "After" } }, {}, 1.0, false, { { "all", 0 }, { "sides", 1 } },
            PageWidth, true },
        // Collapsed borders around a cell spanning two rows: one whose rows reach down to
        // the table's last row keeps its whole bottom border (the table is as tall as its
        // content and both outer borders); one above a further row shares it. (The short
        // cells beside the tall one keep their text at the top, where the browser centres
        // it: cells here align to the top unless they or their row say otherwise.)
        TCase { "collapsed-rowspan.html",
            { { "a1", "One" }, { "mid", "Between" }, { "b1", "Alpha" }, { "b4", "Iota" }, { "b5", "Kappa" },
                { "after", "After" } },
            { { "Zeta", TRelation::Below, "Epsilon" }, { "Between", TRelation::Below, "One" },
                { "Iota", TRelation::Below, "Alpha" } },
            1.0, false, { { "last", 0 }, { "inner", 2 } }, PageWidth, true },
        // A header cell centres its text (and its blocks inherit that) unless its row or
        // its own style sets an alignment.
        TCase { "header-cells.html",
            { { "name", "Name" }, { "right", "Right" }, { "left", "Left" }, { "inner", "Inner" } },
            { { "Right", TRelation::SameLine, "Name" }, { "Inner", TRelation::SameLine, "Left" },
                { "Left", TRelation::Below, "Name" } } },
        // A tall sidebar spanning two rows gives its extra height to the second row: the
        // lead starts under the 60-px header, beside the sidebar, and the 612-px table
        // keeps its width (the sidebar's lines broken by <br> are no one long word). The
        // serif lines measure 19.2 px where the browser's are 18, so only tops on the
        // first line of a row and the table's width are compared, not its height.
        TCase { "rowspan-tall.html", { { "header", "HEADER" }, { "sidebar", "SIDEBAR" }, { "lead", "LEAD:" } },
            { { "SIDEBAR", TRelation::SameLine, "HEADER" }, { "LEAD:", TRelation::Below, "HEADER" } }, 2.0, false,
            { { "table", 0 } } },
        // A box framed by rowspanned 1-px and 5-px image spacers: the spacer columns keep
        // their pixels and the width="100%" text cell gets the rest beside the picture, its
        // words wrapping where the browser's do. The case is about widths: the tops are
        // left out (the box title stays at the top of its row, where the browser centres
        // it, and the serif lines measure 19.2 px against the browser's 18). The words of
        // the box beside the text lie a nesting level deeper than the probes.
        TCase { "pct-cell.html", { { "title", "Box" }, { "text", "Reviewers" }, { "inside", "inside." } },
            { { "Reviewers", TRelation::SameLeft, "A" }, { "Reviewers", TRelation::Below, "A" },
                { "inside.", TRelation::SameLeft, "A" } },
            2.0, false, {}, PageWidth, false, false },
        // Links of a menu padded by a rule for the cell's class: their padding takes room
        // in the cell's line as it does in a paragraph, through a block in the cell or
        // directly, each link's room its own where two links meet. (The links after the
        // second of a group drift by the browser's whole-pixel glyph advances at 13 px
        // and, in the plain table, by its cells' 1-px padding; the tops differ where the
        // 13-px links stand on the line of a 16-px strut. Both are other matters.)
        TCase { "nav-td.html",
            { { "home1", "Home" }, { "about1", "About" }, { "works1", "Works" }, { "blog1", "Blog" }, { "home2", "Home#2" },
                { "about2", "About#2" }, { "home3", "Home#3" }, { "about3", "About#3" } },
            { { "About", TRelation::SameLine, "Home" }, { "Blog", TRelation::SameLine, "Home" },
                { "About#3", TRelation::SameLine, "Home#3" } },
            2.0, false, {}, PageWidth, false, false },
        // A table of align="left" in a table cell, below a paragraph: it floats, and the
        // text after it starts at its top, beside it, and wraps there (it was laid out as a
        // block across the cell, the text below it). Only the tops are compared: the cell
        // stands 3 px inside its table in the browser (the table's default spacing and
        // padding, which a one-cell wrapper does not keep here), the float is 15 px wider
        // than the browser's (the extra room of text in cells of ordinary tables), and the
        // font the text after the box keeps is a matter of the parser's tree.
        TCase { "float-left-table.html", { { "picks", "Picks" }, { "after", "AFTER" } },
            { { "AFTER", TRelation::RightOf, "Tool" }, { "AFTER", TRelation::RightOf, "three" },
                { "Picks", TRelation::Below, "Before" }, { "Next", TRelation::RightOf, "three" } },
            2.0, false, {}, PageWidth, false, true, false },
        // Paragraphs first and last in cells that also hold a table (one with its margins
        // given, one inside a div), a row below each. Without a doctype (quirks mode) a
        // cell leaves out the default top margin of its first paragraph and the default
        // bottom margin of its last, through the div too, and keeps the given ones; in
        // limited quirks and in no-quirks mode it keeps them all.
        TCase { "cell-margins-quirks.html", CellMarginMarks(), CellMarginOrders() },
        TCase { "cell-margins-limited.html", CellMarginMarks(), CellMarginOrders() },
        TCase { "cell-margins-standards.html", CellMarginMarks(), CellMarginOrders() },
        // The body of a quirks mode document leaves out its first paragraph's default top
        // margin under a legacy doctype as without one, and keeps a margin the author gives.
        TCase { "body-margin-legacy-doctype.html", { { "a", "Alpha" }, { "b", "Bravo" } },
            { { "Bravo", TRelation::Below, "Alpha" } } },
        TCase { "body-margin-given.html", { { "a", "Alpha" }, { "b", "Bravo" } },
            { { "Bravo", TRelation::Below, "Alpha" } } }),
    [](const ::testing::TestParamInfo<TCase>& AInfo) {
        std::string name = AInfo.param.File;
        name = name.substr(0, name.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
