#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Core/Exceptions.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareCore.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "TestPeers.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;

namespace {

// Trace lines of this process while a test runs.
std::mutex TraceLock;
std::vector<std::string> TraceLines;
void PipelineCollectTrace(const std::string&, const std::string& AText)
{
    std::lock_guard lock(TraceLock);
    TraceLines.push_back(AText);
}
bool PipelineTraceOn() { return true; }

class MailPrepPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearPreparedDocumentCache();
        {
            std::lock_guard lock(TraceLock);
            TraceLines.clear();
        }
        ComponentLogSink.store(PipelineCollectTrace);
        ComponentLogEnabledPredicate.store(PipelineTraceOn);
    }
    void TearDown() override
    {
        SetPreparationPipelineFault(nullptr);
        SetPreparationLayoutBlocksFault(nullptr);
        ComponentLogSink.store(nullptr);
        ComponentLogEnabledPredicate.store(nullptr);
    }
    static int CountTrace(const std::string& APrefix)
    {
        std::lock_guard lock(TraceLock);
        int count = 0;
        for (const auto& line : TraceLines)
            if (line.rfind(APrefix, 0) == 0)
                ++count;
        return count;
    }
};

const std::string Newsletter = "<html><head><style>.x{color:red}</style></head><body class='mail'>"
                               "<h1>Weekly</h1><p>Hello <b>reader</b>, here is the news.</p>"
                               "<img src='https://img.example/banner.png' width=600></body></html>";

std::atomic<int> FaultCalls { 0 };
std::mutex ScanThreadLock;
std::thread::id ScanThread;

void RecordScanThread(TPreparationPipelineStep AStep, const std::string&)
{
    if (AStep == ppsResourceScan) {
        std::lock_guard lock(ScanThreadLock);
        ScanThread = std::this_thread::get_id();
    }
}

// Markup of exactly AUnits UTF-16 code units: a paragraph, padded with "é" (one unit,
// two bytes) so that bytes and units differ.
std::string HtmlOfUnits(size_t AUnits)
{
    std::string html = "<p>";
    size_t units = 3 + 4;
    while (units < AUnits) {
        html += "\xC3\xA9";
        ++units;
    }
    return html + "</p>";
}

void ConversionFailsInNormalPrepare(TPreparationPipelineStep AStep, const std::string&)
{
    if (AStep == ppsPrepare) {
        ++FaultCalls;
        throw ETextConversionError("U+1F600");
    }
}

void ConversionFailsInEveryLayoutOfPreparedMarkup(TPreparationPipelineStep AStep, const std::string& AHtml)
{
    // The fallback document is the only one laid out without failing.
    if (AStep == ppsLayout && AHtml.find("Weekly") != std::string::npos && AHtml.find("<h1") != std::string::npos)
        throw ETextConversionError("layout");
}

void OtherErrorInPrepare(TPreparationPipelineStep AStep, const std::string&)
{
    if (AStep == ppsPrepare)
        throw Velmora::Core::EInvalidOperation("broken step");
}

// A newsletter longer than the length from which the sanitising pass runs beside the
// layout, with AExtra at the end of its body.
std::string LongNewsletter(const std::string& AExtra = {})
{
    std::string html = "<html><head><style>.x{color:red}</style></head><body class='mail'><h1>Weekly</h1>";
    for (int i = 0; html.size() < 40000; ++i)
        html += "<div class='x'><p>Paragraph " + std::to_string(i) + " of the news, with a few more words.</p></div>";
    return html + AExtra + "</body></html>";
}

std::atomic<int> LayoutCalls { 0 };
void CountLayouts(TPreparationPipelineStep AStep, const std::string&)
{
    if (AStep == ppsLayout)
        ++LayoutCalls;
}

}

// The shape of the adoption agency (a run of <b>, 100 <div>, one </b>) and tags whose
// quoted values close after their first ">": the prepared document, its elements and the
// repair's scan steps grow in proportion to the mail, at N and 2N.
TEST_F(MailPrepPipeline, HostileShapesPrepareInProportionToTheMail)
{
    const auto repeat = [](std::string_view AUnit, size_t ACount) {
        std::string text;
        for (size_t i = 0; i < ACount; ++i)
            text += AUnit;
        return text;
    };
    const std::function<std::string(size_t)> shapes[] = {
        [&](size_t ABytes) { return repeat("<b>", ABytes / 3) + repeat("<div>", 100) + "</b>"; },
        [&](size_t ABytes) { return "<p>" + repeat("<a x=\">\"", ABytes / 8) + "</p>"; },
    };
    for (const auto& shape : shapes) {
        struct TFigures {
            size_t Prepared = 0;
            size_t Nodes = 0;
            uint64_t Steps = 0;
        };
        const auto measure = [&](size_t ABytes) {
            const std::string mail = shape(ABytes);
            TFigures figures;
            figures.Steps = Velmora::Core::MeasureScanWork([&] { (void)RepairHtmlMarkup(mail, false); });
            const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(mail, 800);
            figures.Prepared = document.PreparedHtml.size();
            const auto tree = ParseHtmlTreeLight(document.PreparedHtml);
            WalkPreOrder(tree.get(), [&](THtmlNode*) {
                ++figures.Nodes;
                return true;
            });
            return figures;
        };
        const TFigures small = measure(64 * 1024);
        const TFigures large = measure(128 * 1024);
        SCOPED_TRACE(shape(64).substr(0, 24));
        EXPECT_LT(large.Prepared, small.Prepared * 9 / 4);
        EXPECT_LT(large.Nodes, small.Nodes * 9 / 4);
        EXPECT_LT(large.Steps, small.Steps * 9 / 4);
        // Not more than one element for two bytes of the mail, nor more than five bytes of
        // prepared markup for one.
        EXPECT_LT(large.Nodes, 128u * 1024 / 2);
        EXPECT_LT(large.Prepared, 5u * 128 * 1024);
    }
}

TEST_F(MailPrepPipeline, DeliversPreparedHtmlBlocksAndHints)
{
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(document.SourceHtml, Newsletter);
    EXPECT_FALSE(document.UsedFallback);
    EXPECT_FALSE(document.Blocks.empty());
    ASSERT_EQ(document.PreloadHints.size(), 1u);
    EXPECT_EQ(document.PreloadHints[0].Url, "https://img.example/banner.png");
    EXPECT_NE(document.PreparedHtml.find("<body class=\"mail\">"), std::string::npos) << document.PreparedHtml;
    EXPECT_NE(document.PreparedHtml.find(".x{color:red}"), std::string::npos);
    EXPECT_FLOAT_EQ(document.ViewportWidth, 800);
    EXPECT_FALSE(document.JavaScriptApplied);
    EXPECT_TRUE(document.JavaScriptEngineName.empty());
    EXPECT_EQ(document.JavaScriptDiagnostic, "JavaScript engine disabled");
}

TEST_F(MailPrepPipeline, SecondPreparationIsACacheHitWithZeroElapsedAndOneTraceLine)
{
    const THtmlPreparedDocument first = PrepareHtmlDocumentForViewport(Newsletter, 800);
    const THtmlPreparedDocument second = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(second.PreparedHtml, first.PreparedHtml);
    EXPECT_EQ(second.Blocks.size(), first.Blocks.size());
    EXPECT_EQ(second.PrepareElapsedMs, 0);
    EXPECT_EQ(second.LayoutElapsedMs, 0);
    EXPECT_EQ(second.TotalElapsedMs, 0);
    EXPECT_EQ(CountTrace("prepared-document cache hit key=" + Md5Hex(Newsletter).substr(0, 12)), 1);
}

// A cache hit gives the blocks the preparation gave, also once the layout cache that
// laid them out has been emptied, and also when a blocks fault had changed them (the
// hit then has the changed blocks, not the layout's).
TEST_F(MailPrepPipeline, CacheHitGivesThePreparedBlocksWhateverTheLayoutCacheHolds)
{
    const THtmlPreparedDocument first = PrepareHtmlDocumentForViewport(Newsletter, 800);
    ASSERT_GT(first.Blocks.size(), 1u);
    ClearLayoutCache();
    const THtmlPreparedDocument hit = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 1);
    EXPECT_EQ(DumpLayoutBlocks(hit.Blocks), DumpLayoutBlocks(first.Blocks));
    EXPECT_EQ(hit.PreparedHtml, first.PreparedHtml);
    // One buffer of the prepared text for the cache and every document it hands out.
    EXPECT_TRUE(hit.PreparedHtml.SharesWith(first.PreparedHtml));
    EXPECT_EQ(hit.SourceHtml, first.SourceHtml);
    EXPECT_EQ(hit.PreloadHints.size(), first.PreloadHints.size());

    ClearPreparedDocumentCache();
    SetPreparationLayoutBlocksFault([](THtmlLayoutBlocks& ABlocks, const std::string&) { ABlocks.pop_back(); });
    const THtmlPreparedDocument changed = PrepareHtmlDocumentForViewport(Newsletter, 800);
    SetPreparationLayoutBlocksFault(nullptr);
    ASSERT_EQ(changed.Blocks.size(), first.Blocks.size() - 1);
    const THtmlPreparedDocument changedHit = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 2);
    EXPECT_EQ(DumpLayoutBlocks(changedHit.Blocks), DumpLayoutBlocks(changed.Blocks));
}

TEST_F(MailPrepPipeline, CacheKeyRoundsHalfToEvenAndNamesEveryOption)
{
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    EXPECT_EQ(BuildPreparedDocumentCacheKey("x", options),
        Md5Hex("x") + "|profile=0|viewport=800x1600|base=" + Md5Hex("") + "|js=0:1:1200|jsroot=" + Md5Hex(""));
    auto keyFor = [](auto AChange) {
        THtmlViewerPrepareOptions o = DefaultHtmlViewerPrepareOptions(800);
        AChange(o);
        return BuildPreparedDocumentCacheKey("x", o);
    };
    EXPECT_NE(keyFor([](auto& o) { o.ViewportWidth = 800.4f; }), keyFor([](auto& o) { o.ViewportWidth = 800.6f; }));
    EXPECT_EQ(keyFor([](auto& o) { o.ViewportWidth = 800.5f; }), keyFor([](auto& o) { o.ViewportWidth = 799.5f; }));
    const std::string base = keyFor([](auto&) {});
    EXPECT_NE(keyFor([](auto& o) { o.BaseUrl = "https://a/"; }), base);
    EXPECT_NE(keyFor([](auto& o) { o.JavaScriptUserDataRoot = "/tmp"; }), base);
    EXPECT_NE(keyFor([](auto& o) { o.JavaScriptDelayMs = 1; }), base);
}

TEST_F(MailPrepPipeline, TwentyFiveDocumentsEvictTheLeastRecentlyUsed)
{
    for (int i = 0; i < 25; ++i)
        PrepareHtmlDocumentForViewport("<p>document " + std::to_string(i) + "</p>", 640);
    EXPECT_EQ(PreparedDocumentCacheCount(), PreparedDocumentCacheCapacity);
    const THtmlPreparedDocument again = PrepareHtmlDocumentForViewport("<p>document 0</p>", 640);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 0);
    PrepareHtmlDocumentForViewport("<p>document 24</p>", 640);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 1);
}

// A long mail whose length and options no cached document has goes on without its
// digest, which is made beside the preparation. Mails of one length are still told apart
// by their digest, the document is stored under the key of its own source, and a document
// that leaves the cache must not hide another of the same length.
TEST_F(MailPrepPipeline, LongMailsOfOneLengthAreToldApartByTheirDigest)
{
    std::string body;
    for (int n = 0; body.size() < 40000; ++n)
        body += "<p>Paragraph " + std::to_string(n) + " of the long mail.</p>";
    const std::string a = "<html><body>" + body + "</body></html>";
    std::string b = a;
    b.replace(b.find("Paragraph 7 "), 12, "Paragraph X ");
    const std::string c = a + "<p>";
    ASSERT_EQ(a.size(), b.size());

    const THtmlPreparedDocument first = PrepareHtmlDocumentForViewport(a, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 0);
    EXPECT_EQ(PrepareHtmlDocumentForViewport(a, 800).PreparedHtml, first.PreparedHtml);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 1);
    const THtmlPreparedDocument other = PrepareHtmlDocumentForViewport(b, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 1);
    EXPECT_NE(other.PreparedHtml, first.PreparedHtml);
    EXPECT_NE(other.PreparedHtml.find("Paragraph X "), std::string::npos);
    PrepareHtmlDocumentForViewport(c, 800);
    PrepareHtmlDocumentForViewport(c, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 2);
    // Another width is another shape.
    PrepareHtmlDocumentForViewport(a, 640);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 2);

    // a, b, c and a at 640 are the oldest four: 21 short mails push out a only.
    for (size_t i = 0; i + 3 < PreparedDocumentCacheCapacity; ++i)
        PrepareHtmlDocumentForViewport("<p>short " + std::to_string(i) + "</p>", 800);
    EXPECT_EQ(PreparedDocumentCacheCount(), PreparedDocumentCacheCapacity);
    EXPECT_EQ(PrepareHtmlDocumentForViewport(b, 800).PreparedHtml, other.PreparedHtml);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 3);
    PrepareHtmlDocumentForViewport(a, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 3);
}

TEST_F(MailPrepPipeline, CancelledQueryStopsBeforeTheCacheAndStoresNothing)
{
    PrepareHtmlDocumentForViewport(Newsletter, 800);
    auto cancel = std::make_shared<std::function<bool()>>([] { return true; });
    try {
        PrepareHtmlDocumentForViewportCancellable(Newsletter, 800, cancel);
        FAIL() << "no abort";
    } catch (const Velmora::Core::EAbort& error) {
        EXPECT_STREQ(error.what(), "HTML preparation cancelled.");
    }
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 0);

    // A query that turns true half-way: nothing enters the cache.
    ClearPreparedDocumentCache();
    auto calls = std::make_shared<int>(0);
    auto late = std::make_shared<std::function<bool()>>([calls] { return ++*calls > 4; });
    EXPECT_THROW(PrepareHtmlDocumentForViewportCancellable(Newsletter, 800, late), Velmora::Core::EAbort);
    EXPECT_EQ(PreparedDocumentCacheCount(), 0u);
}

// The cleanup removes the head's link elements from the prepared markup; the style sheet
// and the font they name stay among the document's hints (a link in a comment does not
// count, and one named in the markup as well is there once).
TEST_F(MailPrepPipeline, TheSourcesLinkElementsKeepTheirHints)
{
    const std::string html = "<html><head><link rel=\"stylesheet\" href=\"https://css.example/a.css\">"
                             "<LINK rel=preload as=font href='https://font.example/f.woff2' crossorigin>"
                             "<!--[if mso]><link rel=\"stylesheet\" href=\"https://css.example/mso.css\"><![endif]-->"
                             "<link rel=\"icon\" href=\"https://img.example/favicon.ico\">"
                             "<style>@import url(https://css.example/a.css);</style></head>"
                             "<body><p>Hello <img src=\"https://img.example/banner.png\"></p></body></html>";
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(html, 800);
    EXPECT_EQ(document.PreparedHtml.find("<link"), std::string::npos) << document.PreparedHtml;
    std::vector<std::pair<std::string, THtmlBrowserPreloadKind>> hints;
    for (const THtmlBrowserPreloadHint& hint : document.PreloadHints)
        hints.emplace_back(hint.Url, hint.Kind);
    const std::vector<std::pair<std::string, THtmlBrowserPreloadKind>> expected = {
        { "https://img.example/banner.png", hbpkImage },
        { "https://css.example/a.css", hbpkStylesheet },
        { "https://font.example/f.woff2", hbpkFont },
    };
    EXPECT_EQ(hints, expected);
}

TEST_F(MailPrepPipeline, LargeDocumentsScanResourcesBesideTheLayoutWithTheSameResult)
{
    std::string body;
    int n = 0;
    for (; body.size() < 40000; ++n)
        body += "<p>Paragraph " + std::to_string(n) + " with an image <img src='https://img.example/" + std::to_string(n)
            + ".png'></p>";
    const std::string html = "<html><body>" + body + "</body></html>";
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(html, 800);
    ASSERT_GE(document.PreparedHtml.size(), ParallelResourceScanMinLength);
    // The hints are those the serial scan finds in the same prepared markup.
    EXPECT_EQ(document.PreloadHints, DiscoverPreloadHints(document.PreparedHtml, ""));
    EXPECT_EQ(document.PreloadHints.size(), static_cast<size_t>(n));
    EXPECT_FALSE(document.Blocks.empty());
}

TEST_F(MailPrepPipeline, ScanRunsBesideTheLayoutFrom32768Units)
{
    SetPreparationPipelineFault(RecordScanThread);
    THtmlLayoutBlockArray blocks;
    std::vector<THtmlBrowserPreloadHint> hints;
    BuildLayoutAndDiscoverResources(HtmlOfUnits(32767), 800, "", blocks, hints, nullptr);
    {
        std::lock_guard lock(ScanThreadLock);
        EXPECT_EQ(ScanThread, std::this_thread::get_id());
    }
    BuildLayoutAndDiscoverResources(HtmlOfUnits(32768), 800, "", blocks, hints, nullptr);
    std::lock_guard lock(ScanThreadLock);
    EXPECT_NE(ScanThread, std::this_thread::get_id());
}

TEST_F(MailPrepPipeline, ParallelScanFailureIsReportedAfterTheLayout)
{
    SetPreparationPipelineFault([](TPreparationPipelineStep AStep, const std::string&) {
        if (AStep == ppsResourceScan)
            throw Velmora::Core::EInvalidOperation("scan broke");
    });
    std::string html(40000, 'a');
    html = "<p>" + html + "</p>";
    THtmlLayoutBlockArray blocks;
    std::vector<THtmlBrowserPreloadHint> hints;
    try {
        BuildLayoutAndDiscoverResources(html, 800, "", blocks, hints, nullptr);
        FAIL();
    } catch (const Velmora::Core::Exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("parallel resource scan failed: ", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("scan broke"), std::string::npos);
    }
    EXPECT_FALSE(blocks.empty());
}

TEST_F(MailPrepPipeline, FailedTextConversionTakesTheLenientRoad)
{
    FaultCalls = 0;
    SetPreparationPipelineFault(ConversionFailsInNormalPrepare);
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(FaultCalls.load(), 1);
    EXPECT_EQ(CountTrace("pipeline prepare hit codepage-sensitive path, retrying lenient prepare"), 1);
    EXPECT_EQ(document.JavaScriptDiagnostic.rfind("prepare fallback after JS path: ", 0), 0u);
    EXPECT_NE(document.JavaScriptDiagnostic.find("multibyte target code page"), std::string::npos);
    EXPECT_FALSE(document.JavaScriptApplied);
    EXPECT_TRUE(document.JavaScriptEngineName.empty());
    EXPECT_NE(document.PreparedHtml.find("Weekly"), std::string::npos);
    EXPECT_FALSE(document.UsedFallback);
    EXPECT_FALSE(document.Blocks.empty());
}

TEST_F(MailPrepPipeline, LayoutConversionFailuresRebuildLenientlyThenFallBack)
{
    SetPreparationPipelineFault(ConversionFailsInEveryLayoutOfPreparedMarkup);
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(CountTrace("pipeline layout hit codepage-sensitive path, rebuilding from lenient prepare"), 1);
    EXPECT_EQ(CountTrace("pipeline fell back to plain HTML document"), 1);
    EXPECT_TRUE(document.UsedFallback);
    EXPECT_EQ(document.PreparedHtml, BuildFallbackHtmlDocument(Newsletter));
    EXPECT_FALSE(document.Blocks.empty());
}

// A long mail's text is sanitised beside its layout: its blocks and hints are those of
// the sanitised text, which leaves the filtered text as it was (one layout), also where an
// attribute value holds markup as the filter writes it back ("<" and ">" in quotes; the
// pass once cut the tag there and left the rest of it as the paragraph's text).
TEST_F(MailPrepPipeline, LongMailsGetTheLayoutOfTheSanitisedText)
{
    struct TCase {
        const char* Name;
        std::string Extra;
        int Layouts;
    };
    const TCase cases[] = {
        { "left as it was", "<p title=\"plain\" data-q=\"?a=1\">Attributes</p>", 1 },
        { "markup in a value", "<p title=\"&quot;quoted&quot; &amp; &lt;more&gt;\" data-q=\"?a=1\">Attributes</p>", 1 },
    };
    SetPreparationPipelineFault(CountLayouts);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearPreparedDocumentCache();
        ClearLayoutCache();
        LayoutCalls = 0;
        const std::string mail = LongNewsletter(c.Extra);
        ASSERT_GE(mail.size(), 32768u);
        const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(mail, 800);
        EXPECT_EQ(LayoutCalls.load(), c.Layouts);
        EXPECT_FALSE(document.UsedFallback);
        EXPECT_EQ(SanitizeEmailDocument(document.PreparedHtml), document.PreparedHtml);
        EXPECT_EQ(DumpLayoutBlocks(document.Blocks), DumpLayoutBlocks(BuildHtmlLayout(document.PreparedHtml, 800)));
        EXPECT_EQ(document.PreloadHints.size(), DiscoverPreloadHints(document.PreparedHtml, {}).size());
    }
}

// A long mail whose layouts fail on a code page takes the short mail's roads, though
// its first layout ran beside the sanitising pass.
TEST_F(MailPrepPipeline, LongMailLayoutConversionFailuresRebuildLenientlyThenFallBack)
{
    const std::string mail = LongNewsletter();
    SetPreparationPipelineFault(ConversionFailsInEveryLayoutOfPreparedMarkup);
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(mail, 800);
    EXPECT_EQ(CountTrace("pipeline layout hit codepage-sensitive path, rebuilding from lenient prepare"), 1);
    EXPECT_EQ(CountTrace("pipeline fell back to plain HTML document"), 1);
    EXPECT_TRUE(document.UsedFallback);
    EXPECT_EQ(document.PreparedHtml, BuildFallbackHtmlDocument(mail));
    EXPECT_FALSE(document.Blocks.empty());
}

// A layout without blocks leads to the fallback document, laid out once more; a fallback
// that yields no blocks either comes back without blocks.
TEST_F(MailPrepPipeline, LayoutWithoutBlocksSwitchesToTheFallbackDocument)
{
    SetPreparationLayoutBlocksFault([](THtmlLayoutBlocks& ABlocks, const std::string& AHtml) {
        if (AHtml != BuildFallbackHtmlDocument(Newsletter))
            ABlocks.clear();
    });
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(CountTrace("pipeline produced 0 blocks, switching to fallback document"), 1);
    EXPECT_EQ(CountTrace("pipeline fell back to plain HTML document"), 0);
    EXPECT_TRUE(document.UsedFallback);
    EXPECT_EQ(document.SourceHtml, Newsletter);
    EXPECT_EQ(document.PreparedHtml, BuildFallbackHtmlDocument(Newsletter));
    EXPECT_FALSE(document.Blocks.empty());
    EXPECT_GE(document.TotalElapsedMs, document.LayoutElapsedMs);

    ClearPreparedDocumentCache();
    SetPreparationLayoutBlocksFault([](THtmlLayoutBlocks& ABlocks, const std::string&) { ABlocks.clear(); });
    const THtmlPreparedDocument empty = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_TRUE(empty.UsedFallback);
    EXPECT_EQ(empty.PreparedHtml, BuildFallbackHtmlDocument(Newsletter));
    EXPECT_TRUE(empty.Blocks.empty());
}

// The lenient road after a failed text conversion, then a layout without blocks: both
// fallbacks in one preparation, each traced once.
TEST_F(MailPrepPipeline, LenientPreparationWithoutBlocksEndsInTheFallbackDocument)
{
    SetPreparationPipelineFault(ConversionFailsInNormalPrepare);
    SetPreparationLayoutBlocksFault([](THtmlLayoutBlocks& ABlocks, const std::string& AHtml) {
        if (AHtml != BuildFallbackHtmlDocument(Newsletter))
            ABlocks.clear();
    });
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(Newsletter, 800);
    EXPECT_EQ(CountTrace("pipeline prepare hit codepage-sensitive path, retrying lenient prepare"), 1);
    EXPECT_EQ(CountTrace("pipeline produced 0 blocks, switching to fallback document"), 1);
    EXPECT_TRUE(document.UsedFallback);
    EXPECT_EQ(document.JavaScriptDiagnostic.rfind("prepare fallback after JS path: ", 0), 0u);
    EXPECT_FALSE(document.Blocks.empty());
}

TEST_F(MailPrepPipeline, OtherErrorsPassUnchangedAndAreNotCached)
{
    SetPreparationPipelineFault(OtherErrorInPrepare);
    EXPECT_THROW(PrepareHtmlDocumentForViewport(Newsletter, 800), Velmora::Core::EInvalidOperation);
    EXPECT_EQ(PreparedDocumentCacheCount(), 0u);
}

TEST_F(MailPrepPipeline, CodepageErrorsAreRecognisedByTheirWording)
{
    EXPECT_TRUE(IsCodepageSensitiveError("Keine Zuordnung in der MULTIBYTE-ZIELCODESEITE"));
    EXPECT_TRUE(IsCodepageSensitiveError("No mapping for the Unicode character exists in the target code page"));
    EXPECT_TRUE(IsCodepageSensitiveError(ETextConversionError("x").what()));
    EXPECT_FALSE(IsCodepageSensitiveError("bad code page"));
}

TEST_F(MailPrepPipeline, SurrogatesDoNotReachTheKey)
{
    // Two unpaired halves at the same place, encoded on their own.
    const std::string a = "<p>x\xED\xA0\x80y</p>";
    const std::string b = "<p>x\xED\xB0\x80y</p>";
    PrepareHtmlDocumentForViewport(a, 800);
    PrepareHtmlDocumentForViewport(b, 800);
    EXPECT_EQ(CountTrace("prepared-document cache hit"), 1);
}

// Preformatted text keeps every space and line break through the whole pipeline, CR LF
// line ends included.
TEST_F(MailPrepPipeline, PreformattedTextSurvivesExactly)
{
    const std::string pre = "line 1\r\n    indented  twice\r\n\r\nlast";
    for (const std::string& html : { "<html><body><p>a   b</p><pre>" + pre + "</pre></body></html>",
             "<html><body><div style=\"white-space:pre\">" + pre + "</div></body></html>" }) {
        ClearPreparedDocumentCache();
        const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(html, 800);
        EXPECT_NE(document.PreparedHtml.find(pre), std::string::npos) << document.PreparedHtml;
    }
    // The quoted-printable repair collapses white space too, but not inside pre.
    EXPECT_NE(RepairQuotedPrintableLeftovers("=3D =C2=A0<pre>" + pre + "</pre>").find(pre), std::string::npos);
}

// Character references reach the viewer once escaped, as the mail wrote them.
TEST_F(MailPrepPipeline, CharacterReferencesAreNotEscapedTwice)
{
    const THtmlPreparedDocument document
        = PrepareHtmlDocumentForViewport("<html><body><p>Fish &amp; chips &lt;3 caf&eacute;</p></body></html>", 800);
    EXPECT_NE(document.PreparedHtml.find("Fish &amp; chips &lt;3 caf&eacute;"), std::string::npos)
        << document.PreparedHtml;
    EXPECT_EQ(document.PreparedHtml.find("&amp;amp;"), std::string::npos);
}

// The reading pane's road: the velhtml verb runs the pipeline's public entry.
TEST_F(MailPrepPipeline, VelhtmlPrepareRunsThePipeline)
{
    TTempFolder folder;
    WriteFile(folder.File("mail.html"), Newsletter + "<script>alert(1)</script>");
    std::string output;
    const std::string velhtml = std::string(VELMORA_BIN_DIR) + "/velhtml";
    ASSERT_EQ(RunProgram({ velhtml, "prepare", "--width", "640", folder.File("mail.html") }, &output), 0) << output;
    EXPECT_NE(output.find("Weekly"), std::string::npos);
    EXPECT_EQ(output.find("<script"), std::string::npos);
    EXPECT_NE(output.find("blocks="), std::string::npos);
    EXPECT_NE(output.find("hints=1"), std::string::npos);
}

// Conditional comments: every form goes, in any case, whichever others the text holds;
// a pass skipped because its pattern cannot match must leave what a later pass removes,
// and text with none of the forms comes back unchanged.
// The visibility filter leaves out what the mail's styles hide at the viewport's width,
// whichever rule hides it, and keeps its look-alikes that no rule hides.
TEST(MailPrepVisibilityFilter, LeavesOutWhatTheStylesHideAtTheWidth)
{
    struct TCase {
        const char* Html;
        float Width;
        std::vector<const char*> Kept;
        std::vector<const char*> Dropped;
    };
    const TCase cases[] = {
        { "<style>.x{display:none}</style><body><p class=x>HIDDEN</p><p>SHOWN</p></body>", 800, { "SHOWN" },
            { "HIDDEN" } },
        { "<style>li:first-child{display:none}</style><body><ul><li>HIDDEN</li><li>SHOWN</li></ul></body>", 800,
            { "SHOWN" }, { "HIDDEN" } },
        { "<style>@media (max-width:600px){.m{display:none}}</style><body><div class=m>NARROW</div></body>", 800,
            { "NARROW" }, {} },
        { "<style>@media (max-width:600px){.m{display:none}}</style><body><div class=m>NARROW</div></body>", 480,
            {}, { "NARROW" } },
        { "<body><div style=\"display:none\"><table><tr><td>HIDDEN</td></tr></table></div><p>SHOWN</p></body>", 800,
            { "SHOWN" }, { "HIDDEN" } },
        { "<style>div > span{display:none}</style><body><div><span>HIDDEN</span></div><p><span>SHOWN</span></p>"
          "</body>",
            800, { "SHOWN" }, { "HIDDEN" } },
        { "<style>.a + .b{display:none}</style><body><p class=a>FIRST</p><p class=b>HIDDEN</p><p class=b>LAST</p>"
          "</body>",
            800, { "FIRST", "LAST" }, { "HIDDEN" } },
    };
    for (const TCase& c : cases) {
        const std::string filtered = ApplyViewportVisibilityFilter(c.Html, c.Width);
        for (const char* text : c.Kept)
            EXPECT_NE(filtered.find(text), std::string::npos) << c.Html << " at " << c.Width << ": " << filtered;
        for (const char* text : c.Dropped)
            EXPECT_EQ(filtered.find(text), std::string::npos) << c.Html << " at " << c.Width << ": " << filtered;
    }
}

TEST(MailPrepConditionalComments, EveryFormGoesAloneOrMixedAndOtherTextStays)
{
    struct TCase {
        const char* Name;
        const char* Html;
        const char* Expected;
    };
    const TCase cases[] = {
        { "downlevel-hidden block", "a<!--[if mso]><table><tr><td><![endif]-->b", "ab" },
        { "upper case block", "a<!--[IF MSO | IE]>x<![ENDIF]-->b", "ab" },
        { "downlevel-revealed opener", "a<!--[if !mso]><!-->b", "ab" },
        { "upper case revealed opener", "a<!--[IF !MSO]><!---->b", "ab" },
        { "revealed closer", "a<!--<![endif]-->b", "ab" },
        { "bare if", "a<![if !supportLists]>b", "ab" },
        { "bare endif", "a<![endif]>b", "ab" },
        { "revealed pair", "<!--[if !mso]><!--><div>v</div><!--<![endif]-->", "<div>v</div>" },
        { "all forms", "1<!--[if gte mso 9]>o<![endif]-->2<!--[if !mso]><!-->3<!--<![endif]-->4<![if !vml]>5<![endif]>6",
            "123456" },
        { "no conditional", "<p>[if] a [b] <!-- c --></p>", "<p>[if] a [b] <!-- c --></p>" },
        { "no bracket", "<p>plain</p>", "<p>plain</p>" },
        { "unclosed block stays", "a<!--[if mso]>x", "a<!--[if mso]>x" },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(StripConditionalComments(test.Html), test.Expected) << test.Name;
}

TEST(MailPrepTextSearch, KeyedSearchFindsWhatTheCoreSearchFinds)
{
    // Texts longer than the search blocks, with the needle (or near misses of it) at
    // every distance from a block edge, in any case, and bytes that fold like its
    // letters ("@" and "`", 0x1C and "<").
    const std::string_view needles[] = { "<style", "</style", "<!doctype", "<![", "ab" };
    const std::vector<std::string> pieces = { "<", "</", "<!", "<![", "[", "style", "STYLE", "sTyLe", "doctype",
        "DOCTYPE", "<table", "y", "Y", "p", "\x1C", "@", "`", "a", "b", "B", "x", " ", "<td style", "<s", "tyle" };
    std::mt19937 random(4242);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const size_t count = random() % 60;
        for (size_t i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        for (std::string_view needle : needles)
            for (size_t key = 0; key <= needle.size(); ++key) {
                const size_t from = text.empty() ? 0 : random() % (text.size() + 2);
                ASSERT_EQ(FastFindTextKeyed(text, needle, key, from), Velmora::Core::AsciiFindIgnoreCase(text, needle, from))
                    << text << " / " << needle << " key " << key << " from " << from;
            }
    }
    // A match near the end of a long text, past the last whole block.
    std::string text(300, 'x');
    for (size_t at = 0; at + 6 <= text.size(); ++at) {
        std::string probe = text;
        probe.replace(at, 6, "<StYlE");
        EXPECT_EQ(FastFindTextKeyed(probe, "<style", 3), at);
        EXPECT_EQ(FastFindTextKeyed(probe, "<style", 3, at + 1), std::string_view::npos);
    }
}

TEST(MailPrepQuotedPrintable, LeftoversAreTwoMarkersWhereverTheyStand)
{
    const auto byFinds = [](std::string_view AHtml) {
        static constexpr std::string_view markers[] = { "=3D", "3D&quot;", "=E2=80", "?=\"\"", "=C2=" };
        int count = 0;
        for (std::string_view marker : markers)
            if (AHtml.find(marker) != std::string_view::npos)
                ++count;
        return count >= 2;
    };
    const char* const cases[] = { "", "=3D", "=3D3D&quot;", "x=3D y =3D", "=E2=80 =C2=", "?=\"\" =C2", "?=\"\"=C2=",
        "3D&quot", "=3d 3d&quot;", "3D&quot;=E2=80", "0123456789abcdef=3D", "0123456789abcde=3D=C2=" };
    for (const char* html : cases)
        EXPECT_EQ(HasQuotedPrintableLeftovers(html), byFinds(html)) << html;
    // The markers cut into pieces and spread over texts longer than the blocks.
    const std::vector<std::string> pieces
        = { "=", "3", "D", "3D", "&quot;", "&quot", "E2", "=80", "?", "\"", "C2", "=C2=", "=3D", "x", "        " };
    std::mt19937 random(77);
    for (int round = 0; round < 5000; ++round) {
        std::string html;
        const size_t count = random() % 40;
        for (size_t i = 0; i < count; ++i)
            html += pieces[random() % pieces.size()];
        ASSERT_EQ(HasQuotedPrintableLeftovers(html), byFinds(html)) << html;
    }
}

namespace {

// StripConditionalComments as its expressions read, every pass by the expression engine.
std::string StripConditionalCommentsByExpressions(std::string_view AHtml)
{
    if (AHtml.find('[') == std::string_view::npos)
        return std::string(AHtml);
    const auto mayMatch = [](std::string_view AText) { return AText.find("<![") != std::string_view::npos; };
    std::string html = mayMatch(AHtml)
        ? CachedRegExReplace(AHtml, "(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->", "")
        : std::string(AHtml);
    if (Velmora::Core::AsciiFindIgnoreCase(html, "[if") != std::string::npos)
        CachedRegExReplaceIn(html, "(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)", "");
    if (!mayMatch(html))
        return html;
    CachedRegExReplaceIn(html, "(?is)<!--\\s*<!\\[endif\\]\\s*-->", "");
    if (!mayMatch(html))
        return html;
    CachedRegExReplaceIn(html, "(?is)<!\\[\\s*if\\s+![^\\]]+\\]\\s*>", "");
    if (!mayMatch(html))
        return html;
    return CachedRegExReplace(html, "(?is)<!\\[\\s*endif\\s*\\]>", "");
}

}

TEST(MailPrepConditionalComments, HandReadPassesRemoveWhatTheExpressionsRemove)
{
    const char* const cases[] = {
        "a<!--[if mso]>x<![endif]-->b",
        "a<!-- \t[IF mso]>x<![ENDIF]-->b",
        // "!" or "]" right after the white space: the name part takes its last space.
        "<!--[if !mso]>x<![endif]-->",
        "<!--[if  !mso]>x<![endif]-->",
        "<!--[if ]>x<![endif]-->",
        "<!--[if  ]>x<![endif]-->",
        "<!--[if\v\f]>x<![endif]-->",
        "<!--[ifmso]>x<![endif]-->",
        "<!--[if mso] >x<![endif]-->",
        "<!--[if mso]x>y<![endif]-->z<![endif]-->",
        "<!--[if a <!--[if b]>x<![endif]-->",
        "<!--[if mso]>x<![ endif ] -->y<![endif]-->",
        "<!--[if mso]>x<![endif]--<![endif]-->",
        "<!--[if mso]>x",
        "<!--[if mso",
        "<!--[if mso]>a<![endif]--><!--[if mso]>b<![endif]-->c",
        "<!--[if !mso]><!-->v<!--<![endif]-->",
        "<!--[if !mso]><!---->v<!-- <![endif] -->",
        "<!--[if !mso]>  <!-->",
        "<!--[if !]><!-->",
        "<!--[if !mso]><!--x-->",
        "<!--<!--[if !mso]><!--><![endif]-->",
        "<!--<![endif]-->",
        "<!--<![ENDIF]\r\n-->",
        "<!--<![endif ]-->",
        "<![if !vml]>x<![endif]>",
        "caf\xC3\xA9<!--[if mso]>\xE2\x82\xAC<![endif]-->",
        // Malformed UTF-8: the expressions match no character of it.
        "<!--[if mso]>\xC3<![endif]-->",
        "<!--[if m\xFFso]>x<![endif]-->",
        "<!--[if mso]>\xED\xA0\x80<![endif]--><!--[if !a]><!-->",
        "<!--[if mso]>x<![endif]-->\xF4\x90\x80\x80",
        "<!--[if mso]>a<![endif]-->\xFF<!--[if mso]>b<![endif]-->\xC0\xAF<!--<![endif]-->",
        "<!--[if mso]>a\xFF<![endif]--><!--[if mso]>b<![endif]-->",
        "<!--[if !m\xC3]><!--><!--[if !mso]><!-->",
    };
    for (const char* html : cases)
        EXPECT_EQ(StripConditionalComments(html), StripConditionalCommentsByExpressions(html)) << html;

    const std::vector<std::string> pieces = { "<!--", "-->", "<!-->", "<!---->", "[if", "[IF", " ", "  ", "\t", "\v",
        "!", "mso", "]", ">", "<![", "<![endif]", "endif", "ENDIF", "<", "-", "[", "x", "\xC3\xA9", "\xC3", "\n" };
    std::mt19937 random(31337);
    for (int round = 0; round < 6000; ++round) {
        std::string html;
        const size_t count = 1 + random() % 20;
        for (size_t i = 0; i < count; ++i)
            html += pieces[random() % pieces.size()];
        ASSERT_EQ(StripConditionalComments(html), StripConditionalCommentsByExpressions(html)) << html;
    }
}

TEST(MailPrepConditionalComments, LongHiddenBlocksGoAsFarAsTheExpressionGoes)
{
    // The engine gives up on a hidden block whose content passes its match limit (about a
    // million characters) and leaves the rest of the text as it is; shorter ones go.
    for (size_t length : { 400000, 700000, 1200000 }) {
        const std::string html = "a<!--[if mso]>" + std::string(length, 'x') + "<![endif]-->b<!--[if mso]>y<![endif]-->";
        EXPECT_EQ(StripConditionalComments(html), StripConditionalCommentsByExpressions(html)) << length;
    }
}

TEST(MailPrepSanitize, StyleTextWithoutActiveWordsIsLeftAsTheExpressionLeavesIt)
{
    // The expression that makes style text inert, run on every style element.
    const auto byExpression = [](std::string_view AHtml) {
        const std::string html = RemoveActiveContent(AHtml);
        std::string out;
        size_t at = 0;
        while (true) {
            const size_t open = Velmora::Core::AsciiFindIgnoreCase(html, "<style", at);
            const size_t contentStart = open == std::string::npos ? open : html.find('>', open);
            if (contentStart == std::string::npos)
                break;
            size_t close = Velmora::Core::AsciiFindIgnoreCase(html, "</style", contentStart);
            if (close == std::string::npos)
                close = html.size();
            out.append(html, at, contentStart + 1 - at);
            out += CachedRegExReplace(std::string_view(html).substr(contentStart + 1, close - contentStart - 1),
                "(?i)(?:java|vb)script\\s*:|expression\\s*\\(|behavior\\s*:|-moz-binding", "blocked-");
            at = close;
        }
        out.append(html, at, std::string::npos);
        return out;
    };
    // Each word in any case, with white space, with the long s (an "s" to a caseless
    // expression), the dotted and dotless i and the Kelvin sign (which are not "i" and "k"
    // to it), and unclosed.
    const char* const words[] = { "a{color:red}", "x{background:url(JavaScript:alert(1))}", "x{b:url(vbscript :y)}",
        "x{width:EXPRESSION (1)}", "x{width:expre\xC5\xBF\xC5\xBFion(1)}", "x{b:url(java\xC5\xBF" "cript:1)}",
        "x{b:url(javascr\xC4\xB0pt:1)}", "x{b:url(javascr\xC4\xB1pt:1)}", "x{behavior : url(a.htc)}",
        "x{-MOZ-binding:url(b)}", "x{behaviour:1}", "x{script:1}", "x{\xE2\x84\xAA:1}", "" };
    for (const char* word : words)
        for (const char* shape : { "<html><head><style>%</style></head><body>b</body></html>",
                 "<style type=x>%</STYLE><style>%", "<p>%</p><STYLE>%</style>" }) {
            std::string html = shape;
            for (size_t at = html.find('%'); at != std::string::npos; at = html.find('%'))
                html.replace(at, 1, word);
            EXPECT_EQ(SanitizeEmailDocument(html), byExpression(html)) << html;
        }
}

TEST(MailPrepBodyText, AQuirksModeDocumentWithTablesStartsTheirLineHeightFromNormal)
{
    // A document shown in quirks mode (no doctype before its first tag) gets the rule that
    // gives its tables the normal line height, ahead of its own rules, where it has a table
    // and something that may set a line height; a document with a doctype never does.
    const std::string rule = "<style>table{line-height:normal}</style>";
    const std::string table = "<table><tr><td>cell</td></tr></table>";
    struct TCase {
        std::string Html;
        bool Rule;
    };
    for (const TCase& c : std::vector<TCase> {
             { "<html><body style=\"line-height:30px\">" + table + "</body></html>", true },
             { "<html><body style=\"font:16px/30px sans-serif\">" + table + "</body></html>", true },
             { "<!-- old --><?xml version=\"1.0\"?>\xEF\xBB\xBF<html><body style=\"line-height:30px\">" + table
                     + "</body></html>",
                 true },
             { "<p>text first</p><!DOCTYPE html><html><body style=\"line-height:30px\">" + table + "</body></html>",
                 true },
             { "<!DOCTYPE html><html><body style=\"line-height:30px\">" + table + "</body></html>", false },
             { "\xEF\xBB\xBF <!-- a comment --> <!doctype HTML PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><html>"
                   "<body style=\"line-height:30px\">"
                     + table + "</body></html>",
                 false },
             { "<html><body style=\"font:16px sans-serif\">" + table + "</body></html>", false },
             { "<html><body style=\"line-height:30px\"><p>no table</p></body></html>", false } }) {
        THtmlViewerJavaScriptResult script;
        const std::string prepared = PrepareViewerHtml(c.Html, DefaultHtmlViewerPrepareOptions(800), script);
        EXPECT_EQ(prepared.find(rule) != std::string::npos, c.Rule) << c.Html;
        if (c.Rule) {
            EXPECT_LT(prepared.find(rule), prepared.find("<body")) << c.Html;
        }
    }
    // The document's own rules come after it, so they win.
    THtmlViewerJavaScriptResult script;
    const std::string prepared = PrepareViewerHtml(
        "<html><head><style>table{line-height:24px}</style></head><body style=\"line-height:30px\">" + table + "</body></html>",
        DefaultHtmlViewerPrepareOptions(800), script);
    EXPECT_LT(prepared.find(rule), prepared.find("table{line-height:24px}"));
}

TEST(MailPrepBodyText, QuestionMarkRunsGoWhereverTheExpressionFindsThem)
{
    // Eight "?" or more with only white space between them become one space. Preparing a
    // text gives what preparing it with those runs already replaced gives.
    const char* const runs[] = { "????????", "???????", "? ? ? ? ? ? ? ?", "?\t?\n?\r?\v?\f? ??", "??? ?????????? x",
        "?\xC2\xA0?\xC2\xA0?\xC2\xA0?\xC2\xA0?\xC2\xA0?\xC2\xA0?\xC2\xA0?", "a?b?c?d?e?f?g?h?", "???????? and ???????",
        "?" };
    for (const char* run : runs) {
        const std::string html = std::string("<html><body><p>before ") + run + " after</p></body></html>";
        const std::string replaced = CachedRegExReplace(html, "(?is)(?:\\?\\s*){8,}", " ");
        THtmlViewerJavaScriptResult script;
        const std::string prepared = PrepareViewerHtml(html, DefaultHtmlViewerPrepareOptions(800), script);
        EXPECT_EQ(prepared, PrepareViewerHtml(replaced, DefaultHtmlViewerPrepareOptions(800), script)) << run;
    }
}

// The prepared document is built anew without the mail's doctype; it begins with one that
// gives it the mail's mode (none for quirks), on the viewer's road and the lenient one, so
// that the layout lays it out in the mode the browsers show the mail in.
TEST_F(MailPrepPipeline, ThePreparedDocumentKeepsTheMailsMode)
{
    const std::string body = "<html><head><title>t</title></head><body><p>Hello <img src=\"a.gif\" width=\"4\" "
                             "height=\"4\"><br>world</p></body></html>";
    for (const char* doctype : { "", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
             "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
             "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
             "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
             "<!DOCTYPE html>" }) {
        const std::string html = doctype + body;
        const THtmlDocumentMode mode = HtmlDocumentMode(html);
        const THtmlPreparedDocument prepared
            = PrepareHtmlDocumentWithOptions(html, DefaultHtmlViewerPrepareOptions(640));
        EXPECT_EQ(HtmlDocumentMode(prepared.PreparedHtml), mode) << doctype;
        ASSERT_FALSE(prepared.Blocks.empty()) << doctype;
        EXPECT_EQ(prepared.Blocks[0].DocumentMode, mode) << doctype;
        EXPECT_EQ(HtmlDocumentMode(PrepareViewerHtmlLenient(html, false)), mode) << doctype;
    }
}
