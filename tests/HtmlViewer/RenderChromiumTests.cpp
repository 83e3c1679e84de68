// Mails of the corpus rendered through the viewer's whole pipeline (preparation, layout,
// scene, paint layers, item painters; remote content blocked), side by side with
// headless Chromium's screenshots of the same HTML at the same width.
//
// The comparison works on the mean darkness of 16 x 16 px blocks, so that the two
// rasterisers' anti-aliasing and small differences of glyph shapes and line positions do
// not count: the sum over all blocks of the smaller of the two darknesses, divided by
// the sum of the larger (a weighted Jaccard similarity, 1 for the same picture, 0 for a
// blank one against a page with content). A fixture passes at MinimumSimilarity or more,
// or at the lower bar it states with the differences it is known to show. With
// VELMORA_KEEP_SCREENSHOTS set, both pictures are kept in the test's temporary folder
// for a person to look at.

#include "WidgetTestApplication.h"
#include "ChromiumBoxes.h"
#include "ChromiumProbe.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace HtmlViewer;

namespace {

constexpr int PageWidth = 640;
constexpr int Block = 16;
constexpr double MinimumSimilarity = 0.5;
constexpr int MinimumPageHeight = 600;

std::string ReadFixture(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/corpus/" + AName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

THtmlBitmap ChromiumScreenshot(const std::string& AHtml, int AWidth, int AHeight, const std::string& AName)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("velmora-render-" + AName + "-" + std::to_string(::getpid()));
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

struct TBlockMean {
    int Channel[3] = { 0, 0, 0 };
};

// Outside the picture counts as white: a render shorter than the page misses its ink.
TBlockMean MeanOf(const THtmlBitmap& AImage, int AX, int AY)
{
    long sum[3] = { 0, 0, 0 };
    int count = 0;
    for (int y = AY; y < AY + Block; ++y) {
        for (int x = AX; x < AX + Block; ++x) {
            const bool inside = x < AImage.Width() && y < AImage.Height();
            const TAlphaColor pixel = inside ? AImage.Pixel(x, y) : 0xFFFFFFFF;
            sum[0] += (pixel >> 16) & 0xFF;
            sum[1] += (pixel >> 8) & 0xFF;
            sum[2] += pixel & 0xFF;
            ++count;
        }
    }
    TBlockMean mean;
    for (int c = 0; c < 3; ++c)
        mean.Channel[c] = count > 0 ? static_cast<int>(sum[c] / count) : 255;
    return mean;
}

int Darkness(const TBlockMean& AMean)
{
    return 255 - (AMean.Channel[0] + AMean.Channel[1] + AMean.Channel[2]) / 3;
}

// Weighted Jaccard similarity of the two pictures' block darkness: the sum of the smaller
// darkness of each block over the sum of the larger one. A blank render of a page with
// text scores 0; identical pictures score 1.
double BlockSimilarity(const THtmlBitmap& AOurs, const THtmlBitmap& ATheirs, int AWidth, int AHeight)
{
    long shared = 0;
    long total = 0;
    for (int y = 0; y < AHeight; y += Block) {
        for (int x = 0; x < AWidth; x += Block) {
            const int ours = Darkness(MeanOf(AOurs, x, y));
            const int theirs = Darkness(MeanOf(ATheirs, x, y));
            shared += std::min(ours, theirs);
            total += std::max(ours, theirs);
        }
    }
    return total == 0 ? 1.0 : static_cast<double>(shared) / static_cast<double>(total);
}

struct TFixture {
    const char* Name;
    // Below MinimumSimilarity only with the known differences named at the fixture.
    double Minimum = MinimumSimilarity;
};

class ViewportRenderChromiumTest : public ::testing::TestWithParam<TFixture> {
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

// A mail heavy enough for the viewer to show its loading text first (many table rows) is
// rendered whole: an offscreen render has no later turn of the event loop for the scene.
TEST_F(ViewportRenderChromiumTest, HeavyMailIsRenderedWholeNotItsLoadingText)
{
    std::string html = "<table width=\"600\" cellpadding=\"0\" cellspacing=\"0\">";
    for (int row = 0; row < 12; ++row)
        html += "<tr><td style=\"height:30px\">Row " + std::to_string(row) + " of the digest</td></tr>";
    html += "</table>";
    const THtmlBitmap ours = RenderMailOffscreen(html, PageWidth, 0);
    ASSERT_FALSE(ours.IsNull());
    EXPECT_GE(ours.Height(), 12 * 30);
}

// A table cell whose only content is a one-cell presentation table holding a heading
// shows the heading once: the scene has one text probe per word of it.
TEST_F(ViewportRenderChromiumTest, HeadingInAOneCellPresentationTableIsDrawnOnce)
{
    struct TCase {
        std::string Html;
        std::vector<std::string> Words;
    };
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/layout/tables/template-sections.html", std::ios::binary);
    std::stringstream sections;
    sections << in.rdbuf();
    ASSERT_FALSE(sections.str().empty());
    const std::vector<TCase> cases = {
        { "<html><body><table width=\"600\"><tr><td><table role=\"presentation\"><tr><td><h2>Spring news</h2></td></tr>"
          "</table></td></tr><tr><td><p>First paragraph.</p></td></tr></table></body></html>",
            { "Spring", "news", "First", "paragraph." } },
        { sections.str(), { "Spring", "news", "This", "week", "First" } },
    };
    for (const TCase& c : cases) {
        const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(c.Html, 700));
        for (const std::string& word : c.Words) {
            int count = 0;
            for (const nlohmann::json& probe : dump["textProbes"])
                count += probe["text"] == word ? 1 : 0;
            EXPECT_EQ(count, 1) << word << " in " << c.Html.substr(0, 80);
        }
    }
}

TEST_P(ViewportRenderChromiumTest, LooksLikeChromiumAtTheSameWidth)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::string name = GetParam().Name;
    const std::string html = ReadFixture(name + ".html");
    ASSERT_FALSE(html.empty());
    const THtmlBitmap ours = RenderMailOffscreen(html, PageWidth, 0);
    ASSERT_FALSE(ours.IsNull());
    // Chromium's page is at least as tall as ours and tall enough for the whole mail.
    const int height = std::max(MinimumPageHeight, ours.Height());
    const THtmlBitmap theirs = ChromiumScreenshot(html, PageWidth, height, name);
    if (theirs.IsNull())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    if (std::getenv("VELMORA_KEEP_SCREENSHOTS") != nullptr) {
        ours.SavePng(::testing::TempDir() + "/render-" + name + "-ours.png");
        theirs.SavePng(::testing::TempDir() + "/render-" + name + "-chromium.png");
    }
    const double similarity = BlockSimilarity(ours, theirs, PageWidth, theirs.Height());
    RecordProperty("similarity", std::to_string(similarity));
    std::printf("%s: %d x %d, similarity %.3f\n", name.c_str(), ours.Width(), ours.Height(), similarity);
    EXPECT_GE(similarity, GetParam().Minimum) << name;
}

INSTANTIATE_TEST_SUITE_P(Newsletters, ViewportRenderChromiumTest,
    ::testing::Values(
        // A cell of flowing text is laid out from its runs: its heading and paragraphs keep
        // no margins, only a half-line gap between paragraphs (the page is 192 px high against
        // Chromium's 250), and the blocked image is a framed placeholder box where Chromium
        // writes its alt text. Both centre it in its row, which is shorter here: the
        // placeholder stands over part of the browser's gap above its row (with the cells
        // aligned at their top it stood on the browser's row and scored 0.175).
        TFixture { "newsletter-nested-tables", 0.16 }, TFixture { "outlook-conditional-comments" },
        TFixture { "light-mode-pitfalls" }, TFixture { "entities" },
        // The repair gives the div in a table row a cell of its own (Chromium moves it in
        // front of the table), the list loses its top and bottom margins and its nested list
        // is not indented further, the image without a file shows nothing, and the text after
        // the attribute quote that is never closed stays visible (Chromium takes all of it into
        // the attribute), with the </br> at its end that breaks a line here as <br> does. The
        // mail's one wrapping div is a section of its own, laid out as a container whose
        // paragraphs' margins no longer collapse with the page's, so every line sits 8 px
        // lower than Chromium's.
        TFixture { "broken-markup", 0.32 }),
    [](const ::testing::TestParamInfo<TFixture>& AInfo) {
        std::string name = AInfo.param.Name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The normal line height of the pinned faces: one line of each size after another, in
// Arial (Liberation Sans) and Times New Roman (Liberation Serif); each line's height on
// our side (the distance between the tops of its word and the next line's) is
// Chromium's, to the pixel. The browser rounds the face's ascent, descent and line gap
// each, which is no fixed fraction of the size.
TEST_F(ViewportRenderChromiumTest, ANormalLineIsAsTallAsTheBrowsersAtEverySize)
{
    std::vector<std::string> whole;
    for (int size = 8; size <= 32; ++size)
        whole.push_back(std::to_string(size) + "px");
    std::vector<std::string> sans = whole;
    for (const char* size : { "10.5px", "12.5px", "13.5px", "10pt", "11pt", "x-small", "small" })
        sans.push_back(size);
    struct TFace {
        const char* Family;
        const char* Word;
        std::vector<std::string> Sizes;
    };
    const TFace faces[] = { { "Arial", "sans", sans }, { "Times New Roman", "serif", whole } };
    for (const TFace& face : faces) {
        // A line of each size, and one more to end the last.
        std::string html = "<html><body style=\"margin:0\">";
        std::vector<std::string> words;
        for (size_t i = 0; i <= face.Sizes.size(); ++i) {
            // Letters only: the scene's text probes part a word where letters meet digits.
            const std::string word = face.Word + std::string(1, char('a' + i / 26)) + char('a' + i % 26);
            words.push_back(word);
            html += "<div id=\"" + word + "\" style=\"font-family:'" + face.Family + "';font-size:"
                + (i < face.Sizes.size() ? face.Sizes[i] : std::string("16px")) + "\">" + word + "</div>";
        }
        html += "</body></html>";
        const nlohmann::json dump = nlohmann::json::parse(DumpMailSceneOffscreen(html, 640));
        std::map<std::string, double> ourTops;
        for (const nlohmann::json& probe : dump["textProbes"])
            ourTops.try_emplace(probe["text"].get<std::string>(), probe["rect"]["top"].get<double>());
        if (!HtmlViewerTests::ChromiumHeadlessInstalled())
            GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
        const std::map<std::string, HtmlViewerTests::TChromiumBox> theirs
            = HtmlViewerTests::RunChromiumElementBoxes(html, 640);
        if (theirs.empty())
            GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
        for (size_t i = 0; i < face.Sizes.size(); ++i) {
            const std::string& word = words[i];
            const std::string& next = words[i + 1];
            ASSERT_TRUE(ourTops.contains(word) && ourTops.contains(next)) << word;
            ASSERT_TRUE(theirs.contains(word)) << word;
            const double ours = ourTops.at(next) - ourTops.at(word);
            EXPECT_NEAR(ours, theirs.at(word).Height, 0.01) << face.Family << " at " << face.Sizes[i];
        }
    }
}
