// Paragraph and line layout of a generated newsletter of some 5,000 nodes at 800 px with
// the Qt text back end (pinned fonts, offscreen): every block's runs through the
// paragraph model and LayoutTextParagraphs, cold (width cache and height cache empty)
// and warm (the same layout again); then the same for a newsletter whose words never
// repeat. Against Chromium's layout of the same file in the same run, timed with
// performance.now() inside the page: cold against the first layout of the text in a
// fresh page load (fonts loaded and style resolved before it, as in ours; see
// ChromiumLayout), warm against a forced relayout after the body width changes
// (800 <-> 801 px, so every line is broken again). Every figure is the median of several
// repetitions, taken in turn in the same run. Skipped without chromium-headless-shell.
// Each result is checked against the digest of every token field that the pinned fonts
// give.
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/TextLayoutBench

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "LayoutDigest.h"

using namespace HtmlViewer;
using Clock = std::chrono::steady_clock;

namespace {

// The digests of the layout results with the pinned fonts, HarfBuzz 6.0 and Qt 6.4 (the
// widths are glyph advances: a run no longer counts the overhang of its last glyph; an
// Arial line of normal height is the face's ascent, descent and line gap each rounded, 12 px
// at 11 px: with the line of 1.125 em rounded up again both digests are the ones before,
// 10a16783e2ea2ea988488acf215b60aa and e3f5f688238dbc9b1e3353f0a9c91fb3).
const std::string ExpectedDigest = "53c4089466a3b17672244b906de385e1";
const std::string ExpectedDistinctDigest = "9c676de2f005e780d5e1681907d66033";

const char* const Words[] = { "Summer", "sale", "starts", "today", "with", "up", "to", "50%", "off", "selected",
    "items.", "Free", "shipping", "on", "orders", "over", "$49,", "while", "stock", "lasts;", "see", "terms",
    "and", "conditions", "below", "for", "details", "about", "returns", "exchanges" };

// With distinct true every word carries a number of its own, so that no word repeats
// and every token is measured and analysed for the first time in a cold run.
std::string Sentence(int seed, int count, bool distinct)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += Words[(seed * 7 + i * 3) % (sizeof(Words) / sizeof(Words[0]))];
        if (distinct)
            text += std::to_string(seed * 31 + i);
    }
    return text;
}

struct TBlock {
    std::vector<THtmlLayoutRun> Runs;
};

// The same content as HTML (for Chromium) and as layout runs (for us).
void Generate(int ABlocks, bool ADistinct, std::string& AHtml, std::vector<TBlock>& ABlocksOut, int& ANodes)
{
    std::ostringstream html;
    html << "<!DOCTYPE html><html><head><style>body{margin:0;width:800px;font:14.667px Arial;line-height:normal}"
            "div.b{margin:0}p{margin:0}</style></head><body>";
    ANodes = 4;
    for (int i = 0; i < ABlocks; ++i) {
        const std::string a = Sentence(i, 12, ADistinct), b = Sentence(i + 1, 3, ADistinct),
                          c = Sentence(i + 2, 6, ADistinct), d = Sentence(i + 3, 2, ADistinct),
                          e = Sentence(i + 4, 5, ADistinct);
        html << "<div class=b><p>" << a << " <b>" << b << "</b> " << c << " <a href=\"https://example.com/" << i
             << "\">" << d << "</a> " << e << "</p></div>";
        ANodes += 9;
        TBlock block;
        const auto run = [&](const std::string& text, bool bold, const std::string& href, uint64_t node) {
            THtmlLayoutRun r;
            r.Text = text;
            r.SourceNodeId = node;
            r.FontSize = 14.667f;
            r.FontFamily = "Arial";
            r.FontColor = 0xFF000000;
            r.Bold = bold;
            r.LinkHref = href;
            block.Runs.push_back(std::move(r));
        };
        const uint64_t base = static_cast<uint64_t>(i) * 16;
        run(a + " ", false, "", base + 1);
        run(b, true, "", base + 2);
        run(" " + c + " ", false, "", base + 3);
        run(d, false, "https://example.com/" + std::to_string(i), base + 4);
        run(" " + e, false, "", base + 5);
        ABlocksOut.push_back(std::move(block));
    }
    html << "</body></html>";
    AHtml = html.str();
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Each block is timed on its own, so that the digest of its tokens (every field, in
// order) is taken outside the timing.
double LayoutAll(const std::vector<TBlock>& blocks, THtmlCachedTextLayoutMetrics& metrics, size_t& tokens, float& height,
    std::string& digest)
{
    Clock::duration total {};
    tokens = 0;
    height = 0;
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
    std::string bytes;
    for (const TBlock& block : blocks) {
        const Clock::time_point start = Clock::now();
        const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(block.Runs);
        float blockHeight = 0;
        const std::vector<THtmlTextLayoutToken> result = LayoutTextParagraphs(&metrics, paragraphs,
            { 0, 0, 800, 100000 }, 14.667f, "Arial", 0xFF000000, mtaLeft, 0, {}, blockHeight, 0);
        total += Clock::now() - start;
        tokens += result.size();
        height += blockHeight;
        bytes.clear();
        HtmlViewerTests::SerializeLayoutTokens(result, bytes);
        EVP_DigestUpdate(md5, bytes.data(), bytes.size());
    }
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(md5, sum, &length);
    EVP_MD_CTX_free(md5);
    digest.clear();
    for (unsigned int i = 0; i < length; ++i) {
        digest += "0123456789abcdef"[sum[i] >> 4];
        digest += "0123456789abcdef"[sum[i] & 15];
    }
    return Ms(total);
}

// Chromium's figures from one fresh page load of the same text. ACold is the first
// layout of the text in that page: the fonts already loaded (a one-letter line in
// each style is laid out first, as our cold run keeps the faces loaded) and style
// already resolved (the text is shown and its style and layout tree updated before the
// timing, as our cold run starts from styled runs), so that it times what ours does:
// cutting, shaping and breaking the lines with empty shaping caches. The return value
// is the median (ABest the best) of ARounds forced relayouts after the body width
// changed (800 <-> 801 px): the text is shaped already, only the lines are broken
// again, as in our warm run. AStyle is the style update of the shown text, for
// reference.
double ChromiumLayout(const std::string& AHtml, int ARounds, double& ABest, double& ACold, double& AStyle)
{
    const char* program = "/usr/bin/chromium-headless-shell";
    ABest = -1;
    ACold = -1;
    AStyle = -1;
    if (!std::filesystem::exists(program))
        return -1;
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("velmora-text-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string html = AHtml;
    const size_t bodyStart = html.find("<body>") + 6;
    html.insert(bodyStart, "<div id=velmora-warm>x<b>x</b></div><div id=velmora-text style=\"display:none\">");
    html.insert(html.rfind("</body>"), R"(</div><script>
document.getElementById('velmora-warm').offsetHeight;
var shown = document.getElementById('velmora-text');
shown.style.display = 'block';
var s0 = performance.now(); getComputedStyle(shown.lastElementChild.firstElementChild).color; var s1 = performance.now();
document.body.offsetHeight; var s2 = performance.now();
var times = [];
for (var i = 1; i <= )" + std::to_string(ARounds) + R"(; i++) {
  document.body.style.width = (i % 2 ? '801px' : '800px');
  var t0 = performance.now(); document.body.offsetHeight; var t1 = performance.now();
  times.push(t1 - t0);
}
times.sort(function (a, b) { return a - b; });
var n = times.length;
var median = n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
var pre = document.createElement('pre'); pre.id = 'velmora-out';
pre.textContent = median + ' ' + times[0] + ' ' + (s2 - s1) + ' ' + (s1 - s0);
document.body.appendChild(pre);
</script>)");
    std::ofstream(folder / "page.html", std::ios::binary) << html;
    const std::string command = std::string("timeout 120 ") + program
        + " --headless --no-sandbox --disable-gpu --no-proxy-server --user-data-dir='" + (folder / "profile").string()
        + "' --window-size=800,900 --dump-dom 'file://" + (folder / "page.html").string() + "' > '"
        + (folder / "dom.html").string() + "' 2>/dev/null";
    double result = -1;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder / "dom.html");
        std::stringstream text;
        text << in.rdbuf();
        const std::string dom = text.str();
        const size_t at = dom.find("<pre id=\"velmora-out\">");
        if (at != std::string::npos) {
            char* end = nullptr;
            result = std::strtod(dom.c_str() + at + 22, &end);
            ABest = std::strtod(end, &end);
            ACold = std::strtod(end, &end);
            AStyle = std::strtod(end, nullptr);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}

// Options: --rounds N (repetitions of each measurement, default 9), --no-chromium, and
// --profile cold|warm [--distinct] (lays out that case over and over for a profiler,
// without Chromium and without figures).
int main(int argc, char** argv)
{
    int rounds = 9;
    bool chromium = true;
    std::string profile;
    bool profileDistinct = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-chromium")
            chromium = false;
        else if (arg == "--profile" && i + 1 < argc)
            profile = argv[++i];
        else if (arg == "--distinct")
            profileDistinct = true;
        else {
            std::fprintf(
                stderr, "usage: %s [--rounds N] [--no-chromium] [--profile cold|warm [--distinct]]\n", argv[0]);
            return 2;
        }
    }

    UsePinnedFontConfiguration();
    EnsureOffscreenGuiApplication();
    InstallQtTextBackend();

    if (!profile.empty()) {
        std::string html;
        std::vector<TBlock> blocks;
        int nodes = 0;
        Generate(555, profileDistinct, html, blocks, nodes);
        size_t tokens = 0;
        float height = 0;
        std::string digest;
        THtmlCachedTextLayoutMetrics warmMetrics;
        LayoutAll(blocks, warmMetrics, tokens, height, digest);
        for (int round = 0; round < rounds; ++round) {
            if (profile == "cold") {
                GetTextBackend()->ClearMeasureCache();
                THtmlCachedTextLayoutMetrics metrics;
                LayoutAll(blocks, metrics, tokens, height, digest);
            } else {
                LayoutAll(blocks, warmMetrics, tokens, height, digest);
            }
        }
        std::printf("%s%s: %d rounds, %zu tokens, digest %s\n", profile.c_str(), profileDistinct ? " distinct" : "",
            rounds, tokens, digest.c_str());
        return 0;
    }

    // Ours first for both newsletters, then Chromium for each: a Chromium run leaves its
    // processes ending on the same CPUs for a second or more, and a layout timed right
    // after nine of them measured up to half again as long as one timed before.
    struct TOurs {
        bool Distinct = false;
        std::string Html;
        int Nodes = 0;
        size_t Blocks = 0;
        std::vector<double> Colds, Warms;
        size_t Tokens = 0;
        float Height = 0;
        std::string ColdDigest, WarmDigest;
        bool AllSame = true;
    };
    std::vector<TOurs> measured;
    for (const bool distinct : { false, true }) {
        TOurs ours;
        ours.Distinct = distinct;
        std::vector<TBlock> blocks;
        Generate(555, distinct, ours.Html, blocks, ours.Nodes);
        ours.Blocks = blocks.size();
        for (int round = 0; round < rounds; ++round) {
            GetTextBackend()->ClearMeasureCache();
            THtmlCachedTextLayoutMetrics metrics;
            ours.Colds.push_back(LayoutAll(blocks, metrics, ours.Tokens, ours.Height, ours.ColdDigest));
            ours.Warms.push_back(LayoutAll(blocks, metrics, ours.Tokens, ours.Height, ours.WarmDigest));
            ours.AllSame = ours.AllSame && ours.WarmDigest == ours.ColdDigest;
        }
        measured.push_back(std::move(ours));
    }

    for (const TOurs& ours : measured) {
        const bool distinct = ours.Distinct;
        const std::string& html = ours.Html;
        std::printf("newsletter%s: %d nodes, %zu blocks, %zu bytes, 800 px\n", distinct ? " of distinct words" : "",
            ours.Nodes, ours.Blocks, html.size());
        const std::vector<double>& colds = ours.Colds;
        const std::vector<double>& warms = ours.Warms;
        const size_t tokens = ours.Tokens;
        const float height = ours.Height;
        const std::string& coldDigest = ours.ColdDigest;
        const bool allSame = ours.AllSame;
        const double cold = Median(colds), warm = Median(warms);
        std::printf("ours (median of %d): %zu tokens, %.0f px high; "
                    "cold %.2f ms (best %.2f), warm %.2f ms (best %.2f)\n",
            rounds, tokens, height, cold, *std::min_element(colds.begin(), colds.end()), warm,
            *std::min_element(warms.begin(), warms.end()));
        // The layout of the pinned fonts is fixed: a change of the digest is a change of
        // the result, not of its speed.
        const std::string& expected = distinct ? ExpectedDistinctDigest : ExpectedDigest;
        std::printf("result digest: %s (%s; warm %s)\n", coldDigest.c_str(),
            coldDigest == expected ? "as expected" : "DIFFERS from the expected digest",
            allSame ? "the same" : "DIFFERENT");
        if (!chromium)
            continue;
        // A cold layout takes a fresh page: one Chromium run per repetition.
        std::vector<double> chromeColds, chromeWarms, chromeBests, chromeStyles;
        for (int round = 0; round < rounds; ++round) {
            double best = 0, coldLayout = 0, style = 0;
            const double relayout = ChromiumLayout(html, rounds, best, coldLayout, style);
            if (relayout <= 0 || coldLayout <= 0)
                break;
            chromeWarms.push_back(relayout);
            chromeBests.push_back(best);
            chromeColds.push_back(coldLayout);
            chromeStyles.push_back(style);
        }
        if (chromeColds.size() == static_cast<size_t>(rounds)) {
            const double chromeCold = Median(chromeColds), chromeWarm = Median(chromeWarms);
            std::printf("chromium (median of %d page loads): first layout %.2f ms (best %.2f; its style update "
                        "before it %.2f), relayout %.2f ms (best %.2f)\n",
                rounds, chromeCold, *std::min_element(chromeColds.begin(), chromeColds.end()), Median(chromeStyles),
                chromeWarm, *std::min_element(chromeBests.begin(), chromeBests.end()));
            std::printf("ratio cold/chromium first layout %.2f, warm/chromium relayout %.2f (goal <= 1); "
                        "cold/chromium relayout %.2f\n",
                cold / chromeCold, warm / chromeWarm, cold / chromeWarm);
        } else {
            std::printf("chromium: not measured (chromium-headless-shell missing or failed)\n");
        }
    }
    return 0;
}
