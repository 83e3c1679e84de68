// The layout entry: block dumps of plain HTML fixtures (goldens under layout/), the
// body's box as insets, the cache and its LRU bound, the sequential and parallel style
// sheet paths and their failures, and the kernel hand-over.
//
// Rebaseline the dumps with
//   VELMORA_UPDATE_GOLDEN=1 build/bin/HtmlViewerTests --gtest_filter='LayoutGoldens*'
// and review the diff of tests/HtmlViewer/layout/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Core/Exceptions.h"
#include "HtmlViewer/Layout/LayoutDigestMemo.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/SceneCache.h"

using namespace HtmlViewer;

namespace {

std::string ReadFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> LayoutFixtures()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VELMORA_TEST_DATA_DIR) + "/layout"))
        if (entry.path().extension() == ".html")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every fixture under layout/ against the dump beside it (same name, .txt).
TEST(LayoutGoldens, DumpsMatch)
{
    std::vector<std::filesystem::path> fixtures = LayoutFixtures();
    ASSERT_GE(fixtures.size(), 4u);
    for (const auto& html : fixtures) {
        std::filesystem::path expected = html;
        expected.replace_extension(".txt");
        std::string actual = DumpLayoutBlocks(BuildHtmlLayout(ReadFile(html), 800));
        if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(expected, std::ios::binary) << actual;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(expected)) << "no golden " << expected << " (see the top of this file)";
        EXPECT_EQ(ReadFile(expected), actual) << html;
    }
}

TEST(LayoutBodyInsets, AutoMarginsCentreTopLevelBlocksOnly)
{
    // Content width 600 in 1000 px: (1000 - 600) / 2 = 200 on each side. The paragraphs
    // of the flattened flex container lie inside its block and get nothing more.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><html><body style=\"margin:0 auto;width:600px\">"
                                               "<p>top</p><div style=\"display:flex\"><p>left</p><p>right</p></div>"
                                               "<div><p>in a plain div</p></div></body></html>",
        1000);
    ASSERT_EQ(blocks.size(), 5u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].MarginLeft, 200);
    EXPECT_EQ(blocks[0].MarginRight, 200);
    EXPECT_EQ(blocks[1].Kind, mlbContainer);
    EXPECT_EQ(blocks[1].MarginLeft, 200);
    EXPECT_EQ(blocks[2].MarginLeft, 0) << "inside the flex container's block";
    EXPECT_EQ(blocks[3].MarginRight, 0);
    // The plain div left no block, so its paragraph is a top-level block.
    EXPECT_EQ(blocks[4].MarginLeft, 200);
}

TEST(LayoutBodyInsets, TopMarginFollowsDoctypeMode)
{
    // The body's default margin is 8 px, the paragraph's 1em = 16 px.
    const char* body = "<html><body><p>first</p></body></html>";
    THtmlLayoutBlocks quirks = BuildHtmlLayout(body, 800);
    ASSERT_FALSE(quirks.empty());
    EXPECT_EQ(quirks[0].MarginTop, 8) << "quirks mode drops the paragraph's own top margin";
    THtmlLayoutBlocks standards = BuildHtmlLayout(std::string("<!DOCTYPE html>") + body, 800);
    ASSERT_FALSE(standards.empty());
    EXPECT_EQ(standards[0].MarginTop, 16) << "the larger margin wins";
    // The declaration in any case counts; a comment or another declaration does not.
    for (const char* declaration : { "<!doctype html>", "<!DocType HTML public \"x\">", "<!DOCTYPE\thtml >" })
        EXPECT_EQ(BuildHtmlLayout(std::string(declaration) + body, 800).at(0).MarginTop, 16) << declaration;
    for (const char* declaration : { "<!-- doctype html -->", "<!doctype htmlx>", "<!DOCTYPE svg>", "<!d" })
        EXPECT_EQ(BuildHtmlLayout(std::string(declaration) + body, 800).at(0).MarginTop, 8) << declaration;
    // Padding on the body stops the collapse: 8 + 8 + 5.
    THtmlLayoutBlocks padded = BuildHtmlLayout("<!DOCTYPE html><body style=\"padding-top:5px\"><p>x</p></body>", 800);
    ASSERT_FALSE(padded.empty());
    EXPECT_EQ(padded[0].MarginTop, 16 + 8 + 5);
    EXPECT_EQ(padded.back().MarginBottom, 16 + 8) << "the body's bottom margin is added to the last block";
}

// The blocks and cells of a layout carry the mode of their text's doctype; text without
// one is laid out in quirks mode unless the thread names another mode for it (the editor
// names standards mode), and the cache keeps the two apart.
TEST(LayoutEntry, BlocksAndCellsCarryTheDocumentsMode)
{
    const std::string body = "<html><body><p>a</p><table><tr><td>b</td><td>c</td></tr></table></body></html>";
    const auto modeOf = [](const THtmlLayoutBlocks& ABlocks) {
        std::vector<int> modes;
        for (const THtmlLayoutBlock& block : ABlocks) {
            modes.push_back(block.DocumentMode);
            for (const THtmlLayoutCell& cell : block.Table().CellItems)
                modes.push_back(cell.DocumentMode);
        }
        return modes;
    };
    const auto all = [](size_t ACount, THtmlDocumentMode AMode) { return std::vector<int>(ACount, AMode); };
    const THtmlLayoutBlocks quirks = BuildHtmlLayout(body, 640);
    const size_t count = modeOf(quirks).size();
    ASSERT_GE(count, 4u);
    EXPECT_EQ(modeOf(quirks), all(count, hdmQuirks));
    EXPECT_EQ(modeOf(BuildHtmlLayout(R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN">)" + body, 640)),
        all(count, hdmLimitedQuirks));
    EXPECT_EQ(modeOf(BuildHtmlLayout("<!DOCTYPE html>" + body, 640)), all(count, hdmNoQuirks));
    ClearLayoutCache();
    const std::string quirksKey = BuildLayoutCacheKey(body, {}, 640, 640);
    EXPECT_EQ(modeOf(*BuildHtmlLayoutCached(body, 640)), all(count, hdmQuirks));
    {
        const TDoctypelessModeScope standards(hdmNoQuirks);
        EXPECT_EQ(LayoutDocumentMode(body), hdmNoQuirks);
        EXPECT_EQ(LayoutDocumentMode("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">" + body), hdmQuirks);
        EXPECT_EQ(modeOf(BuildHtmlLayout(body, 640)), all(count, hdmNoQuirks));
        EXPECT_NE(BuildLayoutCacheKey(body, {}, 640, 640), quirksKey);
        EXPECT_EQ(modeOf(*BuildHtmlLayoutCached(body, 640)), all(count, hdmNoQuirks));
    }
    EXPECT_EQ(LayoutDocumentMode(body), hdmQuirks);
    EXPECT_EQ(modeOf(*BuildHtmlLayoutCached(body, 640)), all(count, hdmQuirks));
}

TEST(LayoutEntry, EmptyAndBlankDocumentsHaveNoBlocks)
{
    EXPECT_TRUE(BuildHtmlLayout("", 800).empty());
    EXPECT_TRUE(BuildHtmlLayout("  \n\t ", 800).empty());
}

TEST(LayoutEntry, HiddenElementsProduceNothing)
{
    THtmlLayoutBlocks blocks
        = BuildHtmlLayout("<div style=\"display:none\"><p>hidden</p><h1>also hidden</h1></div><p>shown</p>", 800);
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Runs.at(0).Text, "shown");
}

TEST(LayoutEntry, DeepNestingStaysWithinTheStack)
{
    // The parser stops opening elements at its depth bound (deeper ones become siblings
    // in the deepest element), so the walk's recursion is bounded whatever the mail
    // nests. 2,000 levels: 512 open, the rest empty siblings of one line each.
    std::string html = "<body>";
    for (int i = 0; i < 2000; ++i)
        html += "<div>";
    html += "deep";
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    ASSERT_GT(blocks.size(), 2000u - MaxOpenElementDepth);
    EXPECT_EQ(blocks.back().Runs.at(0).Text, "deep");
    EXPECT_EQ(blocks.front().MarginLeft, 8) << "the body's inset reaches the first block";
}

// A paragraph of tens of thousands of runs (the walk reserves the rest of a long run
// list from the nodes ahead) holds the runs of its short form repeated: none lost or
// doubled where the guess falls short (several runs from one text node) or stops (a
// block after the paragraph).
TEST(LayoutEntry, LongParagraphsKeepEveryRun)
{
    struct TCase {
        const char* Name;
        const char* Line;
    };
    const TCase cases[] = {
        { "text and br", "x<br>" },
        { "spans between blanks", "<span>a</span> <b>b</b><br>" },
        { "preserved lines in one node", "<span style=\"white-space:pre\">a\nb\nc\n</span><br>" },
        { "image and text", "<img alt=\"i\" width=\"4\" height=\"4\">t<br>" },
    };
    auto paragraph = [](const char* ALine, int ACount) {
        std::string html = "<body>";
        for (int i = 0; i < ACount; ++i)
            html += ALine;
        return html + "<div>end</div></body>";
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const THtmlLayoutBlocks one = BuildHtmlLayout(paragraph(c.Line, 1), 800);
        const THtmlLayoutBlocks two = BuildHtmlLayout(paragraph(c.Line, 2), 800);
        ASSERT_EQ(one.size(), 2u) << DumpLayoutBlocks(one);
        ASSERT_EQ(two.size(), 2u) << DumpLayoutBlocks(two);
        // The runs of one line repeat from the start: the short form gives their number.
        const size_t perLine = two[0].Runs.size() - one[0].Runs.size();
        ASSERT_GT(perLine, 0u);
        constexpr int Lines = 30000;
        const THtmlLayoutBlocks blocks = BuildHtmlLayout(paragraph(c.Line, Lines), 800);
        ASSERT_EQ(blocks.size(), 2u);
        const std::vector<THtmlLayoutRun>& runs = blocks[0].Runs;
        ASSERT_EQ(runs.size(), one[0].Runs.size() + (Lines - 1) * perLine);
        for (size_t i = 0; i < runs.size(); ++i) {
            const THtmlLayoutRun& expected = two[0].Runs[std::min(i, perLine + i % perLine)];
            ASSERT_EQ(runs[i].Text, expected.Text) << "run " << i;
            ASSERT_EQ(runs[i].Kind, expected.Kind) << "run " << i;
        }
        EXPECT_EQ(blocks[1].Runs.at(0).Text, "end");
    }
}

TEST(LayoutCache, HitReturnsTheSameArray)
{
    ClearLayoutCache();
    const std::string html = "<p>cached</p>";
    THtmlSharedLayoutBlocks first = BuildHtmlLayoutCached(html, 640);
    THtmlSharedLayoutBlocks second = BuildHtmlLayoutCached(html, 640, 0);
    EXPECT_EQ(first.get(), second.get());
    // CSS width 0 is the layout width: the same key.
    THtmlSharedLayoutBlocks third = BuildHtmlLayoutCached(html, 640, 640);
    EXPECT_EQ(first.get(), third.get());
    EXPECT_NE(first.get(), BuildHtmlLayoutCached(html, 641).get());
}

TEST(LayoutCache, DigestsGiveTheKeyOfTheTexts)
{
    // The digest form of the entry must file its result under the key the text form
    // makes, so that the two find each other's results.
    ClearLayoutCache();
    const std::string html = "<table><tr><td>cell &amp; text</td></tr></table>";
    const std::string css = "td { padding: 4px }";
    EXPECT_EQ(BuildLayoutCacheKeyFromDigests(Md5Hex(html), Md5Hex(css), 480, 1024),
        BuildLayoutCacheKey(html, css, 480, 1024));
    THtmlSharedLayoutBlocks byDigests = BuildHtmlLayoutCachedWithDigests(html, Md5Hex(html), 480, 1024, css, Md5Hex(css));
    EXPECT_TRUE(LayoutCacheContains(BuildLayoutCacheKey(html, css, 480, 1024)));
    EXPECT_EQ(BuildHtmlLayoutCached(html, 480, 1024, css).get(), byDigests.get());
    // CSS width 0 is the layout width in both forms.
    THtmlSharedLayoutBlocks plain = BuildHtmlLayoutCached(html, 600, 0, css);
    EXPECT_EQ(BuildHtmlLayoutCachedWithDigests(html, Md5Hex(html), 600, 0, css, Md5Hex(css)).get(), plain.get());
    EXPECT_EQ(DumpLayoutBlocks(*byDigests), DumpLayoutBlocks(BuildHtmlLayout(html, 480, 1024, css)));
}

TEST(LayoutCache, KeyHasTheDocumentedForm)
{
    SetScreenSize(1920, 1080);
    EXPECT_EQ(BuildLayoutCacheKey("", "", 800, 800),
        "d41d8cd98f00b204e9800998ecf8427e|style=d41d8cd98f00b204e9800998ecf8427e|800|800|dev=1920x1080");
    // Halves go to the even neighbour.
    EXPECT_NE(BuildLayoutCacheKey("", "", 800.5f, 801.5f).find("|800|802|"), std::string::npos);
    SetScreenSize(0, 0);
    EXPECT_NE(BuildLayoutCacheKey("", "", 640, 700).find("|dev=700x0"), std::string::npos);
}

TEST(LayoutCache, EvictsTheLeastRecentlyUsedKey)
{
    ClearLayoutCache();
    auto html = [](size_t i) { return "<p>mail " + std::to_string(i) + "</p>"; };
    auto key = [&](size_t i) { return BuildLayoutCacheKey(html(i), "", 500, 500); };
    for (size_t i = 0; i < LayoutCacheCapacity; ++i)
        BuildHtmlLayoutCached(html(i), 500);
    EXPECT_EQ(LayoutCacheCount(), LayoutCacheCapacity);
    // A hit protects the oldest entry; the 2049th key then evicts the second oldest.
    BuildHtmlLayoutCached(html(0), 500);
    BuildHtmlLayoutCached(html(LayoutCacheCapacity), 500);
    EXPECT_EQ(LayoutCacheCount(), LayoutCacheCapacity);
    EXPECT_TRUE(LayoutCacheContains(key(0)));
    EXPECT_FALSE(LayoutCacheContains(key(1)));
    EXPECT_TRUE(LayoutCacheContains(key(2)));
    EXPECT_TRUE(LayoutCacheContains(key(LayoutCacheCapacity)));
    ClearLayoutCache();
}

// A document of exactly ALength UTF-16 units: ASCII (bytes and units agree) or, with
// AFill "\u00e9", almost twice as many bytes as units.
std::string DocumentOfLength(size_t ALength, std::string_view AFill = "x")
{
    std::string html = "<p>";
    for (size_t i = 0; i + 7 < ALength; ++i)
        html += AFill;
    html += "</p>";
    return html;
}

TEST(LayoutStylesheetPath, LengthDecidesBetweenSequentialAndParallel)
{
    struct TCase {
        size_t Length;
        std::string ExtraCss;
        bool Parallel;
        std::string_view Fill = "x";
    } cases[] = {
        { ParallelStylesheetMinLength - 1, "", false },
        { ParallelStylesheetMinLength, "", true },
        { ParallelStylesheetMinLength * 2, "p { color: red }", false },
        { ParallelStylesheetMinLength * 2, "  \n", true }, // blank extra CSS counts as none
        // The length counts UTF-16 units, not bytes: 32,767 units in some 65,000 bytes.
        { ParallelStylesheetMinLength - 1, "", false, "\u00e9" },
        { ParallelStylesheetMinLength, "", true, "\u00e9" },
    };
    for (const auto& test : cases) {
        TLayoutWorkCounters before = LayoutWorkCounters();
        THtmlLayoutBlocks blocks = BuildHtmlLayout(DocumentOfLength(test.Length, test.Fill), 800, 0, test.ExtraCss);
        TLayoutWorkCounters after = LayoutWorkCounters();
        EXPECT_EQ(after.ParallelStylesheets - before.ParallelStylesheets, test.Parallel ? 1u : 0u) << test.Length;
        EXPECT_EQ(after.SequentialStylesheets - before.SequentialStylesheets, test.Parallel ? 0u : 1u) << test.Length;
        ASSERT_EQ(blocks.size(), 1u);
    }
}

TEST(LayoutStylesheetPath, ParallelPathUsesTheSameSheet)
{
    std::string body(ParallelStylesheetMinLength, 'y');
    std::string html = "<style>p { color: #ff0000 }</style><p>" + body + "</p>";
    TLayoutWorkCounters before = LayoutWorkCounters();
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    EXPECT_EQ(LayoutWorkCounters().ParallelStylesheets - before.ParallelStylesheets, 1u);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].FontColor, 0xFFFF0000u);
}

struct ESheetFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(LayoutStylesheetPath, FailuresPassThroughAndLeaveNothingBehind)
{
    auto failing = [](std::string_view, float) -> std::unique_ptr<THtmlCssStylesheet> {
        throw ESheetFailure("no sheet");
    };
    // Sequential: the exception passes unchanged.
    EXPECT_THROW(BuildHtmlLayoutWith("<p>small</p>", 800, 0, "", failing), ESheetFailure);
    // Parallel: the class and message come back in one exception of our own.
    try {
        BuildHtmlLayoutWith(DocumentOfLength(ParallelStylesheetMinLength), 800, 0, "", failing);
        ADD_FAILURE() << "no exception";
    } catch (const Velmora::Core::Exception& error) {
        EXPECT_EQ(std::string(error.what()), "parallel CSS parse failed: (anonymous namespace)::ESheetFailure: no sheet");
    }
    // The thread's computed-style map was cleared: a later build resolves its own styles.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<p style=\"color:#00ff00\">after</p>", 800);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].FontColor, 0xFF00FF00u);
}

TEST(LayoutKernelHandOver, RootAndOneEntryPerBlock)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<h1>a</h1><p>b</p><hr>", 0);
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 0);
    EXPECT_EQ(kernel.ViewportWidth, 1);
    ASSERT_EQ(kernel.BlockToFragmentIndexes.size(), blocks.size());
    ASSERT_FALSE(kernel.Fragments.empty());
    ASSERT_FALSE(kernel.ConstraintSpaces.empty());
    EXPECT_EQ(kernel.Fragments[0].Kind, mnfViewport);
    EXPECT_EQ(kernel.Fragments[0].SourceNodePath, "viewport");
    EXPECT_EQ(kernel.ConstraintSpaces[0].Kind, mncsViewport);
    EXPECT_EQ(kernel.ConstraintSpaces[0].ParentIndex, -1);
    EXPECT_TRUE(kernel.ConstraintSpaces[0].IsFormattingContextRoot);
    EXPECT_EQ(BuildLayoutKernel(blocks, 720).ConstraintSpaces[0].AvailableInlineSize, 720);
}

TEST(LayoutCache, ThreadsSharingKeysGetOneConsistentEntry)
{
    // Threads that miss the same key both build; the first insert wins and every later
    // caller gets that array. Large documents also run their sheets on the pool.
    ClearLayoutCache();
    const std::string large = DocumentOfLength(ParallelStylesheetMinLength + 10);
    std::vector<THtmlSharedLayoutBlocks> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
                BuildHtmlLayoutCached(i % 2 ? large : "<p>shared</p>", 600);
            results[i] = BuildHtmlLayoutCached(i % 2 ? large : "<p>shared</p>", 600);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(LayoutCacheCount(), 2u);
    for (size_t i = 2; i < results.size(); ++i)
        EXPECT_EQ(results[i].get(), results[i % 2].get()) << i;
    EXPECT_EQ(BuildHtmlLayoutCached("<p>shared</p>", 600).get(), results[0].get());
    ClearLayoutCache();
}

std::vector<std::string> EntryTraceLines;

TEST(LayoutCache, TracesHitsAndMissesWhenASinkIsInstalled)
{
    ClearLayoutCache();
    EntryTraceLines.clear();
    ComponentLogSink = [](const std::string& AChannel, const std::string& AText) { EntryTraceLines.push_back(AChannel + " " + AText); };
    ComponentLogEnabledPredicate = [] { return true; };
    BuildHtmlLayoutCached("<p>traced</p>", 300);
    BuildHtmlLayoutCached("<p>traced</p>", 300);
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    ASSERT_EQ(EntryTraceLines.size(), 2u);
    EXPECT_EQ(EntryTraceLines[0].rfind("MAILHTML layout-cache miss key=", 0), 0u) << EntryTraceLines[0];
    EXPECT_NE(EntryTraceLines[0].find(" width=300 css=300 blocks=1 parse_ms="), std::string::npos) << EntryTraceLines[0];
    EXPECT_EQ(EntryTraceLines[1].rfind("MAILHTML layout-cache hit key=", 0), 0u) << EntryTraceLines[1];
    ClearLayoutCache();
}

}

namespace {

// The cache counts what its results hold, and the results it keeps have no spare
// capacity.
TEST(LayoutCache, KeptResultsAreCompactAndCounted)
{
    ClearLayoutCache();
    EXPECT_EQ(LayoutCacheBytes(), 0u);
    std::string html = "<!DOCTYPE html><body>";
    for (int i = 0; i < 300; ++i)
        html += "<p>paragraph " + std::to_string(i) + " with some words</p>";
    html += "</body>";
    THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(html, 800);
    ASSERT_EQ(blocks->size(), 300u);
    EXPECT_EQ(blocks->capacity(), blocks->size());
    EXPECT_EQ(LayoutCacheBytes(), EstimateLayoutBytes(*blocks));
    THtmlLayoutBlocks fresh = BuildHtmlLayout(html, 800);
    EXPECT_GE(EstimateLayoutBytes(fresh), EstimateLayoutBytes(*blocks)) << "compacting never adds bytes";
    EXPECT_GT(EstimateLayoutBytes(*blocks), 300 * sizeof(THtmlLayoutBlock));
    ClearLayoutCache();
    EXPECT_EQ(LayoutCacheBytes(), 0u);
}

}

// Layouts with the same styles one after the other on a thread pass their resolved styles
// on: each fragment still comes out as it does laid out first on a fresh thread. The
// fragments repeat tags and classes under parents of other fonts, colours, widths and
// alignments, so a style handed on under a key that missed any of them shows.
TEST(LayoutStyleHandOver, FragmentsLaidOutInTurnMatchFreshLayouts)
{
    const std::string css = "<style>.x{margin:4px} .y{font-weight:bold} td p{padding-left:3%} .z span{color:#0a0}</style>";
    const std::vector<std::string> fragments = {
        "<div style=\"font-size:20px\"><p class=\"x\">one <span class=y>two</span></p></div>",
        "<div style=\"font-size:10px;color:#00f;text-align:right\"><p class=\"x\">one <span class=y>two</span></p></div>",
        "<table width=\"300\"><tr><td><p class=\"x\">cell</p></td><td class=z><span>c</span></td></tr></table>",
        "<table width=\"500\"><tr><td style=\"font-size:30px\"><p class=\"x\">cell</p></td><td><span>c</span></td></tr></table>",
        "<div class=z style=\"direction:rtl\"><p class=\"x\">one <span class=y>two</span></p></div>",
    };
    std::vector<std::string> fresh;
    for (const std::string& fragment : fragments) {
        std::string dump;
        std::thread([&] { dump = DumpLayoutBlocks(BuildHtmlLayout(fragment, 600, 800, css)); }).join();
        fresh.push_back(dump);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < fragments.size(); ++i)
            EXPECT_EQ(DumpLayoutBlocks(BuildHtmlLayout(fragments[i], 600, 800, css)), fresh[i]) << pass << " " << i;
}

// Long documents skip the digest before the look-up when no entry has their length and
// options, and make it beside the layout. Documents of one length must still be told
// apart by their digest, the result must be stored under the key of its own text, and an
// entry that leaves must not hide another of the same length.
TEST(LayoutCache, LongDocumentsOfOneLengthAreToldApartByTheirDigest)
{
    ClearLayoutCache();
    const std::string a = DocumentOfLength(40000);
    std::string b = a;
    b[10] = 'y';
    const std::string c = DocumentOfLength(41000);
    auto counters = [] { return LayoutWorkCounters(); };

    const TLayoutWorkCounters start = counters();
    const THtmlSharedLayoutBlocks first = BuildHtmlLayoutCached(a, 600);
    EXPECT_TRUE(LayoutCacheContains(BuildLayoutCacheKey(a, "", 600, 600)));
    EXPECT_EQ(BuildHtmlLayoutCached(a, 600).get(), first.get());
    const THtmlSharedLayoutBlocks other = BuildHtmlLayoutCached(b, 600);
    EXPECT_NE(other.get(), first.get());
    EXPECT_NE(DumpLayoutBlocks(*other), DumpLayoutBlocks(*first));
    EXPECT_TRUE(LayoutCacheContains(BuildLayoutCacheKey(b, "", 600, 600)));
    BuildHtmlLayoutCached(c, 600);
    EXPECT_TRUE(LayoutCacheContains(BuildLayoutCacheKey(c, "", 600, 600)));
    // Another width is another shape.
    BuildHtmlLayoutCached(a, 500);
    EXPECT_TRUE(LayoutCacheContains(BuildLayoutCacheKey(a, "", 500, 500)));
    TLayoutWorkCounters now = counters();
    EXPECT_EQ(now.CacheHits - start.CacheHits, 1u);
    EXPECT_EQ(now.CacheMisses - start.CacheMisses, 4u);

    // a, b, c and a at 500 are the oldest four: 2045 short documents push out a only.
    for (size_t i = 0; i + 3 < LayoutCacheCapacity; ++i)
        BuildHtmlLayoutCached("<p>short " + std::to_string(i) + "</p>", 600);
    EXPECT_FALSE(LayoutCacheContains(BuildLayoutCacheKey(a, "", 600, 600)));
    const TLayoutWorkCounters before = counters();
    EXPECT_EQ(BuildHtmlLayoutCached(b, 600).get(), other.get());
    EXPECT_EQ(counters().CacheHits - before.CacheHits, 1u);

    ClearLayoutCache();
    const TLayoutWorkCounters cleared = counters();
    BuildHtmlLayoutCached(b, 600);
    EXPECT_EQ(counters().CacheMisses - cleared.CacheMisses, 1u);
    ClearLayoutCache();
}

// The scene key of a long document starts with its digest, whether the layout's memo
// holds the document (the key keeps no copy of its own then), another document, or none.
TEST(LayoutCache, SceneKeysOfLongDocumentsFollowTheirTextWhateverTheMemoHolds)
{
    ClearLayoutCache();
    const std::string a = DocumentOfLength(40000);
    std::string b = a;
    b[20] = 'z';
    const auto keyed = [](const std::string& text) {
        const std::string key = BuildSceneCacheKey(text, 600, false, 0, false);
        return key.substr(0, key.find('|'));
    };
    // Neither in the memo: the key's own digest, asked for twice.
    EXPECT_EQ(keyed(a), Md5Hex(a));
    EXPECT_EQ(keyed(a), Md5Hex(a));
    EXPECT_EQ(keyed(b), Md5Hex(b));
    BuildHtmlLayoutCached(a, 600);
    const std::string* order[] = { &a, &b, &a, &a, &b };
    for (const std::string* text : order)
        EXPECT_EQ(keyed(*text), Md5Hex(*text));
    BuildHtmlLayoutCached(b, 600);
    for (const std::string* text : order)
        EXPECT_EQ(keyed(*text), Md5Hex(*text));
    ClearLayoutCache();
    EXPECT_EQ(keyed(b), Md5Hex(b));
}

// The layout cache keeps the digest of the last long document it keyed, for the scene key
// of the same text; any other text, also one of the same length, is not given it.
TEST(LayoutCache, KeepsTheLastLongDocumentsDigestForItsTextOnly)
{
    ClearLayoutCache();
    const std::string a = DocumentOfLength(40000);
    std::string b = a;
    b[20] = 'z';
    std::string digest;
    BuildHtmlLayoutCached(a, 600);
    ASSERT_TRUE(FindLayoutDocumentDigest(a, digest));
    EXPECT_EQ(digest, Md5Hex(a));
    EXPECT_FALSE(FindLayoutDocumentDigest(b, digest));
    // b has a's shape: its digest is made before the look-up, and kept too.
    BuildHtmlLayoutCached(b, 600);
    ASSERT_TRUE(FindLayoutDocumentDigest(b, digest));
    EXPECT_EQ(digest, Md5Hex(b));
    EXPECT_FALSE(FindLayoutDocumentDigest(a, digest));
    BuildHtmlLayoutCached("<p>short</p>", 600);
    EXPECT_TRUE(FindLayoutDocumentDigest(b, digest));
    EXPECT_FALSE(FindLayoutDocumentDigest("<p>short</p>", digest));
    ClearLayoutCache();
}

// A long document laid out from a shared buffer is watched, not copied: its digest is
// given for the buffer and for a copy of its text while a holder keeps the buffer, and
// the document is forgotten when the last holder lets the buffer go.
TEST(LayoutCache, WatchesASharedDocumentsBufferWithoutKeepingIt)
{
    ClearLayoutCache();
    const std::string text = DocumentOfLength(40000);
    std::string other = text;
    other[20] = 'z';
    THtmlSharedText shared = std::string(text);
    std::string digest;
    BuildSharedHtmlLayoutCached(shared, 600);
    ASSERT_TRUE(FindLayoutDocumentDigest(shared, digest));
    EXPECT_EQ(digest, Md5Hex(text));
    digest.clear();
    ASSERT_TRUE(FindLayoutDocumentDigest(text, digest));
    EXPECT_EQ(digest, Md5Hex(text));
    EXPECT_FALSE(FindLayoutDocumentDigest(other, digest));
    // Neither the memo nor the layout cache holds the buffer.
    const std::weak_ptr<const std::string> buffer = shared.Buffer();
    shared.clear();
    EXPECT_TRUE(buffer.expired());
    EXPECT_FALSE(FindLayoutDocumentDigest(text, digest));
    ClearLayoutCache();
}
