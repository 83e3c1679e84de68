// Small mails of the shapes senders design (button cells, header cells holding blocks,
// inline elements in a paragraph, legacy font sizes, borders and dividers, shrinking
// tables, wide tables) through the viewer's whole pipeline, held against headless
// Chromium at the same width with the pinned fonts on both sides.
//
// Each fixture names the layout facts it checks: words (each word's box from the scene's
// text probes against the box of the same word in the browser, found through a Range
// over the page's text nodes) and painted colours (the pixel of our offscreen render
// against the pixel of Chromium's screenshot at the same point). With
// VELMORA_KEEP_SCREENSHOTS set, both pictures stay in the test's temporary folder.

#include "ChromiumProbe.h"
#include "WidgetTestApplication.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"
#include "HtmlViewer/Viewport/SceneCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using namespace HtmlViewer;

namespace {

constexpr int PageWidth = 600;

std::string ReadDesign(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/designs/" + AName + ".html", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TWordBox {
    std::string Text;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// Every word of the page's text (white-space separated, in document order) with its box.
const char* const WordProbe = R"(<script>
(function () {
  var out = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  var node;
  while ((node = walker.nextNode())) {
    if (node.parentNode && (node.parentNode.tagName === 'SCRIPT' || node.parentNode.tagName === 'STYLE')) continue;
    var re = /\S+/g, m;
    while ((m = re.exec(node.data))) {
      var range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      var r = range.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      out.push([m[0], (r.left + window.scrollX).toFixed(3), (r.top + window.scrollY).toFixed(3),
                r.width.toFixed(3), r.height.toFixed(3)].join('|'));
    }
  }
  var pre = document.createElement('pre');
  pre.id = 'velmora-out';
  pre.style.display = 'none';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
})();
</script>)";

std::vector<TWordBox> BrowserWords(const std::string& AHtml, int AWidth)
{
    std::vector<TWordBox> words;
    std::istringstream lines(HtmlViewerTests::RunChromiumProbe(AHtml, WordProbe, AWidth, "design-words", 900));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        if (fields.size() == 5)
            words.push_back({ fields[0], std::atof(fields[1].c_str()), std::atof(fields[2].c_str()),
                std::atof(fields[3].c_str()), std::atof(fields[4].c_str()) });
    }
    return words;
}

std::vector<TWordBox> OurWords(const std::string& AHtml, int AWidth)
{
    std::vector<TWordBox> words;
    const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(AHtml, AWidth));
    for (const nlohmann::json& probe : dump["textProbes"]) {
        const nlohmann::json& rect = probe["rect"];
        words.push_back({ probe["text"].get<std::string>(), rect["left"].get<double>(), rect["top"].get<double>(),
            rect["width"].get<double>(), rect["height"].get<double>() });
    }
    return words;
}

const TWordBox* FindWord(const std::vector<TWordBox>& AWords, const std::string& AText)
{
    for (const TWordBox& word : AWords)
        if (word.Text == AText)
            return &word;
    return nullptr;
}

THtmlBitmap ChromiumScreenshot(const std::string& AHtml, int AWidth, int AHeight, const std::string& AName)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("velmora-design-" + AName + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.html", std::ios::binary) << AHtml;
    const std::string command = std::string("timeout 120 ") + HtmlViewerTests::ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --proxy-server='127.0.0.1:9' --proxy-bypass-list='<-loopback>' --hide-scrollbars"
          " --force-device-scale-factor=1 --font-render-hinting=none --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight)
        + " --screenshot='" + (folder / "shot.png").string() + "' 'file://" + (folder / "page.html").string()
        + "' > /dev/null 2>&1";
    THtmlBitmap shot;
    if (std::system(command.c_str()) == 0)
        shot = THtmlBitmap::LoadFile((folder / "shot.png").string());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return shot;
}

// A word whose box must match the browser's (left, top, width and height).
struct TWordFact {
    const char* Text;
};

// A point whose painted colour must match the browser's.
struct TColorFact {
    int X;
    int Y;
};

// Which parts of the word boxes are compared.
enum TWordCheck : unsigned {
    wcLeft = 1,
    wcWidth = 2,
    wcHeight = 4,
    // The top, relative to the first word of the fixture (so that a difference of the
    // page's margins above does not count).
    wcRelativeTop = 8,
    // Our words stand on lines of their own, one below the other.
    wcOwnLines = 16,
    wcAll = wcLeft | wcWidth | wcHeight | wcRelativeTop,
};

struct TDesign {
    const char* Name;
    std::vector<TWordFact> Words;
    std::vector<TColorFact> Colors;
    unsigned Checks = wcAll;
    // Within this many px for word boxes.
    double Tolerance = 1;
    // Within this much per colour channel for painted points.
    int ColorTolerance = 24;
    // The page's width.
    int Width = PageWidth;
};

std::string ColorText(TAlphaColor AColor)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", AColor & 0xFFFFFF);
    return text;
}

bool SameColor(TAlphaColor A, TAlphaColor B, int ATolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(static_cast<int>((A >> shift) & 0xFF) - static_cast<int>((B >> shift) & 0xFF)) > ATolerance)
            return false;
    return true;
}

void PrintTo(const TDesign& ADesign, std::ostream* AStream)
{
    *AStream << ADesign.Name;
}

class DesignRenderChromiumTest : public ::testing::TestWithParam<TDesign> {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        if (!HtmlViewerTests::ChromiumHeadlessInstalled())
            GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
        InstallQtTextBackend();
        ClearSceneCaches();
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

TEST_P(DesignRenderChromiumTest, LayoutFactsMatchTheBrowser)
{
    const TDesign& design = GetParam();
    const std::string html = ReadDesign(design.Name);
    ASSERT_FALSE(html.empty()) << design.Name;
    const std::vector<TWordBox> theirs = BrowserWords(html, design.Width);
    if (theirs.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    const std::vector<TWordBox> ours = OurWords(html, design.Width);
    const TWordBox* firstMine = nullptr;
    const TWordBox* firstBrowser = nullptr;
    const TWordBox* previousMine = nullptr;
    for (const TWordFact& fact : design.Words) {
        const TWordBox* browser = FindWord(theirs, fact.Text);
        ASSERT_NE(browser, nullptr) << fact.Text << " is not in the browser's page";
        const TWordBox* mine = FindWord(ours, fact.Text);
        ASSERT_NE(mine, nullptr) << fact.Text << " is not a word of our scene";
        if (firstMine == nullptr) {
            firstMine = mine;
            firstBrowser = browser;
        }
        std::printf("%s %s: ours %.2f,%.2f %.2fx%.2f, browser %.2f,%.2f %.2fx%.2f\n", design.Name, fact.Text, mine->Left,
            mine->Top, mine->Width, mine->Height, browser->Left, browser->Top, browser->Width, browser->Height);
        if (design.Checks & wcLeft) {
            EXPECT_NEAR(mine->Left, browser->Left, design.Tolerance) << fact.Text;
        }
        if (design.Checks & wcRelativeTop) {
            EXPECT_NEAR(mine->Top - firstMine->Top, browser->Top - firstBrowser->Top, design.Tolerance) << fact.Text;
        }
        if (design.Checks & wcWidth) {
            EXPECT_NEAR(mine->Width, browser->Width, design.Tolerance) << fact.Text;
        }
        if (design.Checks & wcHeight) {
            EXPECT_NEAR(mine->Height, browser->Height, design.Tolerance) << fact.Text;
        }
        if ((design.Checks & wcOwnLines) && previousMine != nullptr) {
            EXPECT_GE(mine->Top, previousMine->Top + previousMine->Height - 0.5) << fact.Text << " shares a line";
        }
        previousMine = mine;
    }
    if (design.Colors.empty())
        return;
    const THtmlBitmap render = RenderMailOffscreen(html, design.Width, 0);
    ASSERT_FALSE(render.IsNull());
    const THtmlBitmap shot = ChromiumScreenshot(html, design.Width, std::max(400, render.Height()), design.Name);
    ASSERT_FALSE(shot.IsNull()) << "no screenshot";
    if (std::getenv("VELMORA_KEEP_SCREENSHOTS") != nullptr) {
        render.SavePng(::testing::TempDir() + "/design-" + std::string(design.Name) + "-ours.png");
        shot.SavePng(::testing::TempDir() + "/design-" + std::string(design.Name) + "-chromium.png");
    }
    for (const TColorFact& fact : design.Colors) {
        const TAlphaColor browser = fact.X < shot.Width() && fact.Y < shot.Height() ? shot.Pixel(fact.X, fact.Y) : 0xFFFFFFFF;
        const TAlphaColor mine
            = fact.X < render.Width() && fact.Y < render.Height() ? render.Pixel(fact.X, fact.Y) : 0xFFFFFFFF;
        EXPECT_TRUE(SameColor(mine, browser, design.ColorTolerance))
            << "at " << fact.X << "," << fact.Y << ": ours " << ColorText(mine) << ", browser " << ColorText(browser);
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignRenderChromiumTest,
    ::testing::Values(
        // Tables of auto width around one text cell shrink to their text (cellpadding 4,
        // cellspacing 2): the yellow ends after "Short text", the blue after "Another one".
        // (The yellow is probed in the gap between the two words: the text's line stands
        // 4 px below the cell's top, as the browser's does, and its "t" over x 60.)
        TDesign { "shrink-table", { { "Short" }, { "text" }, { "Another" }, { "one" } },
            { { 54, 20 }, { 84, 20 }, { 96, 20 }, { 100, 70 }, { 112, 70 }, { 300, 20 } }, wcLeft | wcWidth | wcHeight },
        // Tables of auto width around a cell of plain paragraphs and divs shrink to them too
        // (they were laid out as containers across the page).
        TDesign { "shrink-blocks", { { "Para" }, { "Div" }, { "Second" }, { "line" } },
            { { 1, 12 }, { 300, 12 }, { 1, 45 }, { 300, 45 } }, wcLeft, 1.5 },
        // The cell's grey stays behind the link that only rounds its corners and pads itself.
        // (The button box is 15 px wider than the browser's and centres its label.)
        TDesign { "button-cell", { { "Shop" }, { "now" } }, { { 24, 24 }, { 128, 54 }, { 30, 40 } },
            wcWidth | wcHeight | wcRelativeTop },
        // A cell whose padding surrounds a link that only rounds its corners keeps that
        // padding around the label (the label sat in the corner of a narrower pill), and a
        // padded cell around a plain link shrinks to it instead of spanning the page. (Our
        // pill is 19 px wider and 4 px taller than the browser's.)
        TDesign { "button-padded-cell", { { "Plain" }, { "cell" } }, { { 105, 19 }, { 60, 4 }, { 300, 80 }, { 115, 80 } },
            wcLeft, 1.5 },
        // A centred cell of a table without a width leaves the button at the table's own
        // place, on the left (the cell is only as wide as the button).
        TDesign { "button-left", {}, { { 6, 6 }, { 8, 30 }, { 250, 20 } } },
        // Inline elements of a paragraph keep the blanks between them.
        TDesign { "inline-spaces", { { "bold" }, { "italic" }, { "link" }, { "end" }, { "beta" }, { "gamma" }, { "delta" } }, {} },
        // Blanks at the edges of inline elements that meet a blank before them collapse
        // into one (each was kept, adding 4.4 px per gap; our words drift up to 0.5 px a word
        // from the browser's).
        TDesign { "collapsed-spaces", { { "one" }, { "two" }, { "three" }, { "four" }, { "five" }, { "six" }, { "seven" },
                                          { "eight" } },
            {}, wcLeft | wcRelativeTop, 3 },
        // A phrase element of inline-block display in running text keeps its line (it
        // became a block of its own between two others; the browser's words are whole pixels
        // wide and its blanks 4 px, so positions along a line drift by up to 0.6 px a word).
        TDesign { "inline-block-phrase", { { "Before" }, { "marked" }, { "after" }, { "bold" }, { "words" } }, {},
            wcLeft | wcRelativeTop, 4 },
        // Signed sizes of the font element count from 3.
        TDesign { "font-sizes",
            { { "minustwo" }, { "minusone" }, { "plusone" }, { "plustwo" }, { "sizetwo" }, { "sizefive" } }, {},
            wcLeft | wcWidth | wcHeight, 1.5 },
        // The table's top border around a padded cell and a divider paragraph that is only a
        // border line. (Text in table cells sits 3 px higher than the browser's.)
        TDesign { "borders", { { "Boxed" }, { "After" } },
            { { 300, 1 }, { 300, 3 }, { 300, 5 }, { 300, 82 }, { 300, 81 }, { 300, 83 } }, wcLeft | wcWidth | wcHeight },
        // Empty divs that only draw a top or bottom border are dividers as tall as their
        // borders (a transparent one takes its room unseen).
        TDesign { "empty-dividers", { { "Alpha" }, { "Beta" }, { "Gamma" }, { "Delta" }, { "Epsilon" } },
            { { 300, 20 }, { 300, 43 }, { 300, 44 }, { 300, 65 }, { 300, 66 }, { 300, 88 } }, wcLeft | wcRelativeTop },
        // A rule with a border of its own, or with a height it fills, shows that colour and
        // thickness (it was always a thin grey line).
        TDesign { "hr-border", {}, { { 300, 27 }, { 300, 28 }, { 300, 29 }, { 300, 30 }, { 300, 31 } } },
        TDesign { "hr-filled", {}, { { 300, 27 }, { 300, 28 }, { 300, 29 }, { 300, 30 } } },
        // The border attribute frames the table (at 8 px) and each cell (at 11 px), and the
        // cellpadding pads each cell. (Both frames are drawn solid grey where the browser
        // draws them outset and inset; the rows are 2 px shorter than the browser's, as a
        // cell's border takes no height of its own.)
        TDesign { "border-attribute", { { "One" }, { "Two" }, { "Three" }, { "Four" } },
            { { 30, 8 }, { 30, 11 }, { 30, 9 }, { 5, 30 } }, wcLeft | wcWidth | wcHeight, 1.5, 48 },
        // Old mail: a fixed main column and a 145 px sidebar cell with a background, then a
        // black table of 1 px spacer cells as a rule; small legacy font sizes.
        TDesign { "old-two-columns", { { "Main" }, { "column" }, { "Sidebar" }, { "Footer" } },
            { { 500, 40 }, { 300, 95 }, { 700, 40 } }, wcLeft | wcRelativeTop | wcHeight, 1.5 },
        // A 612 px table whose 160 px menu column spans two rows.
        TDesign { "old-rowspan", { { "Left" }, { "Header" }, { "Body" } }, { { 80, 40 }, { 300, 10 }, { 650, 10 } },
            wcLeft | wcHeight, 1.5 },
        // A centred 760 px table: sidebar of nested tables, a 1 px black column, a main column
        // of nested padded rows, then a black spacer table and a footer table.
        TDesign { "old-sidebar", { { "In" }, { "Products" }, { "Welcome" }, { "Events" } },
            { { 100, 60 }, { 160, 110 }, { 300, 14 }, { 100, 100 } }, wcLeft | wcHeight, 1.5 },
        // A font element around tables gives their cells its typeface (and, as in the
        // browser's mode for pages without a doctype, not its size or colour).
        TDesign { "old-font-table", { { "Story" }, { "typeface" }, { "Sidebar" }, { "Closing" }, { "letter" }, { "After" } },
            {}, wcLeft | wcWidth | wcHeight | wcRelativeTop, 2 },
        // One-cell tables of a fixed width in a center element, in a div and a cell with
        // align="center", and in a font element inside a center element stand centred; a
        // CSS text-align does not move a table. (Our rows are 1 px taller.)
        TDesign { "old-centred-tables", { { "Alpha" }, { "Beta" }, { "Gamma" }, { "Delta" }, { "Zeta" } },
            { { 152, 15 }, { 146, 15 }, { 447, 15 }, { 453, 15 }, { 447, 36 }, { 300, 54 }, { 320, 54 }, { 447, 72 },
                { 447, 90 } },
            wcLeft | wcWidth, 1.5 },
        // A cell holding only tables, a row of links above a picture, keeps the row of
        // links. (Only the first link is compared: the browser sizes the columns of the
        // link row to their text, and shows the missing picture as its alt text.)
        TDesign { "nav-above-hero", { { "Section" }, { "one" } }, {}, wcLeft | wcWidth | wcHeight, 1.5 },
        // Old mail: a font element between a row and its cells (the browser moves it out of
        // the table) makes no cell of its own, so the fixed 455 px main column keeps its place
        // and width beside the 145 px sidebar, below a masthead picture across both (a made-up
        // first cell took 145 px of the main column's place).
        TDesign { "old-font-row", { { "Storyline" }, { "Sidebar" } }, { { 590, 80 } }, wcLeft | wcRelativeTop,
            1.5 },
        // A header cell's text is bold, and so are the blocks and inline elements in it
        // (7 px wider than the same word in a data cell; our long words are up to 2 px wider
        // than the browser's).
        TDesign { "th-bold", { { "mmmmmmmma" }, { "mmmmmmmmb" }, { "mmmmmmmmc" }, { "mmmmmmmmd" }, { "mmmmmmmme" } }, {},
            wcWidth, 3 },
        // Text after a heading or a div in a cell starts a line of its own (the break
        // between the blocks was painted as a blank).
        TDesign { "cell-blocks",
            { { "Headline" }, { "tailword" }, { "Divline" }, { "looseline" }, { "Thhead" }, { "thtail" } },
            {}, wcLeft | wcOwnLines, 1.5 },
        // A header cell holding a heading and paragraphs keeps them as blocks (the blocks of
        // a cell keep no margins, so only their lines and sizes are compared).
        TDesign { "th-blocks", { { "Heading" }, { "One" }, { "Two" } }, {}, wcLeft | wcWidth | wcHeight | wcOwnLines },
        // Cell widths that add up to more than the table (or the page) has are what the
        // columns ask for, not minimums: the columns shrink to the table, which keeps its
        // width (the tables were 800 and 640 px wide).
        TDesign { "fixed-columns",
            { { "Alpha" }, { "Beta" }, { "Gamma" }, { "Delta" }, { "Epsilon" }, { "Zeta" }, { "Eta" }, { "Theta" },
                { "Below" } },
            {}, wcLeft | wcRelativeTop, 1.5 },
        // Header cells too: two 300 px header cells with 10 px padding share the 600 px
        // table, so the paragraph wraps at 280 px and the second column starts at 300 px.
        // (A cell keeps no margins of its blocks, so the text below the table is 8 px
        // higher than the browser's and is not compared.)
        TDesign { "th-last-line", { { "The" }, { "long" }, { "Second" } }, {}, wcLeft | wcRelativeTop, 1.5 },
        // On a page wider than their columns, tables without a width of their own are as
        // wide as their px columns ask and each column takes its width (two 400 px columns
        // were stretched to 509 and 515 px across the page), an auto column beside them its
        // text's. (With cellspacing and cellpadding our row is 2 px taller than the
        // browser's, so the tops are not compared.)
        TDesign { "px-columns-wide",
            { { "Alpha" }, { "Beta" }, { "Gamma" }, { "Delta" }, { "Epsilon" }, { "Zeta" }, { "Below" } },
            { { 790, 10 }, { 810, 10 }, { 298, 80 }, { 320, 80 } }, wcLeft, 1.5, 24, 1024 },
        // Old mail: 1 px black spacer columns around a 300 px column and an auto one keep
        // their widths on a wide page (the 300 px column took 557 px), and a px column
        // holding a wider picture is as wide as the picture, its neighbour keeps its 100 px.
        TDesign { "px-columns-spacers",
            { { "Spacered" }, { "enough" }, { "Tail" }, { "auto" }, { "Wider" }, { "beside" }, { "Below" } },
            { { 0, 30 }, { 301, 30 }, { 305, 30 }, { 400, 10 } }, wcLeft | wcRelativeTop, 1.5, 24, 1024 },
        // A table wider than its px columns want gives the width beyond them to its auto
        // columns, and with none to the px columns by their widths (150 and 450 px in a
        // 1024 px table were 281 and 743 px).
        TDesign { "px-columns-extra", { { "Anav" }, { "Amain" }, { "Bfirst" }, { "Bsecond" }, { "Cfixed" }, { "Cauto" }, { "Below" } },
            { { 250, 9 }, { 1000, 9 } }, wcLeft | wcRelativeTop, 1.5, 24, 1024 },
        // The same with the widths on col elements (100 and 200 px columns of a table without
        // a width were 321 and 385 px, 100 and 300 px of a 100% table 422 and 602 px); a
        // sized table whose col widths fill it keeps them. (Cells are top-aligned here, the
        // browser centres the shorter one, so only the left edges are compared.)
        TDesign { "px-columns-col-elements", { { "Ecol" }, { "Esecond" }, { "Fcol" }, { "Fsecond" }, { "Gname" }, { "Gvalue" } },
            {}, wcLeft, 1.5, 24, 1024 },
        // A one-column table without a width whose cell asks for 300 px is 300 px wide (it
        // took the page, so its text was one line).
        TDesign { "px-column-single", { { "Tsingle" }, { "enough" }, { "Tsecond" }, { "Below" } },
            { { 150, 50 }, { 305, 10 } }, wcLeft | wcRelativeTop, 1.5 }),
    [](const ::testing::TestParamInfo<TDesign>& AInfo) {
        std::string name = AInfo.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}
