// The layout kernel (BuildLayoutKernel) on a generated 5,000-element newsletter against
// headless Chromium's layout of the same document at the same width, measured in one
// run, and its growth from 1x to 4x:
//
// 1. The newsletter: a hero, article sections of two inline-block columns in nested
//    presentation tables (image, heading, text, button), a speaker list, a flex row of
//    social links and a footer, as email frameworks write them. The layout blocks are
//    built once; BuildLayoutKernel runs on them, best of several runs.
// 2. Chromium: the same HTML in an iframe of the same width; after it is loaded the
//    iframe's width changes by one pixel and offsetHeight forces a full relayout of the
//    document (layout only: the DOM and styles stand), timed with performance.now(),
//    best of several runs; the first parse, style and layout is printed beside it.
// 3. Growth: the newsletter at 2x and 4x its sections; the ratios should stay near 2 and
//    4. Then nested containers: ten levels of flex and grid containers with three boxes
//    each, and a dense grid of 1,000 items of mixed spans.
//
//   cmake --preset release && cmake --build build-release -j3 --target LayoutKernelBench
//   build-release/bin/LayoutKernelBench [--no-chromium] [--save-mails DIR]
//
// --save-mails writes the three newsletters into DIR (for profiling and output digests).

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

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlBenchSupport.h"

using namespace HtmlViewer;
using namespace Velmora::BenchSupport;

namespace {

constexpr float Width = 800;

std::string Table(const std::string& AAttributes, const std::string& AContent)
{
    return "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" " + AAttributes
        + "><tbody><tr><td>" + AContent + "</td></tr></tbody></table>";
}

std::string Column(int AIndex, int APercent, const std::string& AContent)
{
    return "<div class=\"col-" + std::to_string(APercent) + "\" style=\"display:inline-block;vertical-align:top;width:"
        + std::to_string(APercent) + "%;max-width:" + std::to_string(6 * APercent) + "px\" data-c=\"" + std::to_string(AIndex)
        + "\">" + Table("width=\"100%\"", AContent) + "</div>";
}

std::string Section(int AIndex)
{
    const std::string n = std::to_string(AIndex);
    std::string image = Table("align=\"center\"",
        "<a href=\"https://example.com/a/" + n + "\"><img src=\"https://example.com/img/" + n
            + ".jpg\" width=\"220\" height=\"140\" alt=\"Article " + n + "\" style=\"display:block;border-radius:6px\"></a>");
    std::string text = "<div style=\"font-size:20px;font-weight:bold;color:#222;padding:0 0 8px\">Article " + n
        + ": what changed this week</div><div style=\"font-size:14px;line-height:22px;color:#555\">Paragraph " + n
        + " with <a href=\"https://example.com/l/" + n + "\">a link</a>, some <b>bold</b> words and enough text to wrap over"
          " a few lines in a column of a mail client.</div>"
        + Table("style=\"margin-top:12px\"",
            "<a href=\"https://example.com/r/" + n + "\" style=\"display:inline-block;background:#1a73e8;color:#fff;"
                "padding:10px 20px;border-radius:4px\">Read more</a>");
    std::string columns = Column(0, 40, image) + Column(1, 60, text);
    return Table("width=\"100%\" style=\"background:" + std::string(AIndex % 2 ? "#ffffff" : "#f4f4f4") + "\"",
        "<div style=\"margin:0 auto;max-width:600px\">"
            + Table("width=\"100%\"", "<div style=\"padding:20px 0;font-size:0\">" + columns + "</div>") + "</div>");
}

std::string Newsletter(int ASections)
{
    std::string html = "<!DOCTYPE html><html><head><style>.col-40,.col-60{width:100%!important}"
                       "@media (min-width:480px){.col-40{width:40%!important}.col-60{width:60%!important}}</style></head>"
                       "<body style=\"margin:0;background:#e8e8e8\"><div style=\"background:#e8e8e8\">";
    html += Table("width=\"100%\" style=\"background:#2a3b4c\"",
        "<h1 style=\"text-align:center;color:#fff;font-size:32px\">The weekly digest</h1>"
        "<p style=\"text-align:center\"><a href=\"https://example.com/start\" style=\"background:#ff6f00;color:#fff;"
        "padding:12px 24px\">Start reading</a></p>");
    for (int i = 0; i < ASections; ++i)
        html += Section(i);
    std::string speakers;
    for (int i = 0; i < ASections / 4 + 1; ++i)
        speakers += "<tr><td width=\"60\"><img src=\"https://example.com/s/" + std::to_string(i)
            + ".jpg\" width=\"48\" height=\"48\" alt=\"\"></td><td style=\"font-size:14px\">Speaker " + std::to_string(i)
            + " talks about layout</td></tr>";
    html += "<table role=\"presentation\" width=\"600\" align=\"center\">" + speakers + "</table>";
    html += "<div style=\"display:flex;justify-content:center;gap:12px;padding:16px\">";
    for (const char* network : { "mail", "web", "feed", "video" })
        html += std::string("<a href=\"https://example.com/") + network + "\" style=\"display:block;width:32px;height:32px\">"
            + network + "</a>";
    html += "</div><p style=\"font-size:12px;color:#888;text-align:center\">You receive this mail because you asked for it."
            " <a href=\"https://example.com/unsubscribe\">Unsubscribe</a></p></div></body></html>";
    return html;
}

// Ten levels of alternating flex and grid containers with three boxes each, as blocks.
THtmlLayoutBlocks NestedContainers()
{
    THtmlLayoutBlocks blocks;
    std::string path = "html[0]/body[0]";
    for (int level = 0; level < 10; ++level) {
        std::string parent = path;
        path += "/div[0]";
        THtmlLayoutBlock container;
        container.Kind = mlbContainer;
        container.SourceNodePath = path;
        container.ParentNodePath = parent;
        container.IsFlexContainer = level % 2 == 0;
        container.IsGridContainer = level % 2 == 1;
        container.GridTemplateColumnsText = "1fr 1fr 1fr";
        blocks.push_back(container);
        for (int k = 1; k <= 3; ++k) {
            THtmlLayoutBlock box;
            box.Kind = mlbContainer;
            box.SourceNodePath = parent + "/div[" + std::to_string(k) + "]";
            box.ParentNodePath = parent;
            box.WidthPx = 30;
            box.HeightPx = 20;
            blocks.push_back(box);
        }
    }
    return blocks;
}

THtmlLayoutBlocks DenseGrid(int AItems)
{
    THtmlLayoutBlocks blocks(1);
    blocks[0].Kind = mlbContainer;
    blocks[0].SourceNodePath = "html[0]/body[0]/div[0]";
    blocks[0].IsGridContainer = true;
    blocks[0].GridTemplateColumnsText = "repeat(8, 1fr)";
    blocks[0].GridAutoFlowDense = true;
    for (int i = 0; i < AItems; ++i) {
        THtmlLayoutBlock item;
        item.Kind = mlbContainer;
        item.SourceNodePath = "html[0]/body[0]/div[0]/div[" + std::to_string(i) + "]";
        item.ParentNodePath = "html[0]/body[0]/div[0]";
        item.HeightPx = 10;
        item.GridColumnSpan = 1 + i % 3;
        blocks.push_back(item);
    }
    return blocks;
}

struct TChromiumTimes {
    double Relayout = 0;
    double FirstLayout = 0;
};

// Chromium's relayout and first layout of each mail, in ms; empty when it cannot run.
std::vector<TChromiumTimes> ChromiumLayoutTimes(const std::vector<std::string>& AMails)
{
    std::string page = "<!DOCTYPE html><html><body style=\"margin:0\"><script>\n" + MailsScriptArray(AMails);
    page += R"(var frame = document.createElement('iframe');
frame.style.width = ')" + std::to_string(static_cast<int>(Width)) + R"(px'; frame.style.height = '900px'; frame.style.border = '0';
document.body.appendChild(frame);
var out = [];
for (var m = 0; m < mails.length; m++) {
  var first = 1e9, relayout = 1e9;
  for (var r = 0; r < 5; r++) {
    frame.style.width = ')" + std::to_string(static_cast<int>(Width)) + R"(px';
    var d = frame.contentDocument;
    var t0 = performance.now();
    d.open(); d.write(mails[m]); d.close();
    var h = d.documentElement.offsetHeight;
    var t1 = performance.now();
    if (h > 0) first = Math.min(first, t1 - t0);
    for (var k = 0; k < 3; k++) {
      frame.style.width = ()" + std::to_string(static_cast<int>(Width)) + R"( + 1 + (k % 2)) + 'px';
      var t2 = performance.now();
      var h2 = d.documentElement.offsetHeight + d.body.offsetHeight;
      var t3 = performance.now();
      if (h2 > 0) relayout = Math.min(relayout, t3 - t2);
    }
  }
  out.push(relayout + ':' + first);
}
var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = out.join(',');
document.body.appendChild(pre);
</script></body></html>)";
    std::vector<TChromiumTimes> times;
    for (const std::string& item : RunChromiumPage(page, "kernel-bench")) {
        const size_t colon = item.find(':');
        times.push_back({ std::atof(item.substr(0, colon).c_str()), std::atof(item.substr(colon + 1).c_str()) });
    }
    if (times.size() != AMails.size())
        return {};
    return times;
}

}

int main(int argc, char** argv)
{
    bool chromium = true;
    std::string saveFolder;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-chromium")
            chromium = false;
        else if (std::string(argv[i]) == "--save-mails" && i + 1 < argc)
            saveFolder = argv[++i];
    }

    // Sections for about 5,000 elements at 1x.
    int sections = 10;
    while (CountElements(Newsletter(sections)) < 5000)
        sections += 2;
    const std::vector<int> factors = { 1, 2, 4 };
    std::vector<std::string> mails;
    for (int factor : factors)
        mails.push_back(Newsletter(sections * factor));
    if (!saveFolder.empty()) {
        for (size_t i = 0; i < mails.size(); ++i)
            std::ofstream(std::filesystem::path(saveFolder) / ("newsletter-" + std::to_string(factors[i]) + "x.html"),
                std::ios::binary) << mails[i];
        return 0;
    }

    std::vector<TChromiumTimes> peer = chromium ? ChromiumLayoutTimes(mails) : std::vector<TChromiumTimes> {};
    std::printf("%-22s %9s %8s %10s %11s %14s %18s %8s\n", "newsletter", "elements", "blocks", "fragments", "kernel ms",
        "chromium ms", "chromium first ms", "ratio");
    std::vector<double> kernelTimes;
    for (size_t i = 0; i < mails.size(); ++i) {
        THtmlLayoutBlocks blocks = BuildHtmlLayout(mails[i], Width);
        THtmlLayoutKernel kernel;
        double ms = BestOf(9, [&] { BuildLayoutKernel(kernel, blocks, Width); });
        kernelTimes.push_back(ms);
        char name[32];
        std::snprintf(name, sizeof name, "%dx (%d sections)", factors[i], sections * factors[i]);
        if (peer.empty())
            std::printf("%-22s %9zu %8zu %10zu %11.3f %14s %18s %8s\n", name, CountElements(mails[i]), blocks.size(),
                kernel.Fragments.size(), ms, "-", "-", "-");
        else
            std::printf("%-22s %9zu %8zu %10zu %11.3f %14.3f %18.3f %8.3f\n", name, CountElements(mails[i]), blocks.size(),
                kernel.Fragments.size(), ms, peer[i].Relayout, peer[i].FirstLayout, ms / peer[i].Relayout);
    }
    if (chromium && peer.empty())
        std::printf("chromium: not measured (chromium-headless-shell missing or failed)\n");
    std::printf("growth kernel 1x %.3f ms  2x %.3f ms (%.2f)  4x %.3f ms (%.2f)\n", kernelTimes[0], kernelTimes[1],
        kernelTimes[1] / kernelTimes[0], kernelTimes[2], kernelTimes[2] / kernelTimes[0]);

    THtmlLayoutBlocks nested = NestedContainers();
    THtmlLayoutKernel kernel;
    std::printf("nested flex and grid, 10 levels: %.3f ms\n", BestOf(9, [&] { BuildLayoutKernel(kernel, nested, Width); }));
    for (int items : { 1000, 2000, 4000 }) {
        THtmlLayoutBlocks dense = DenseGrid(items);
        std::printf("dense grid, %d items: %.3f ms\n", items, BestOf(5, [&] { BuildLayoutKernel(kernel, dense, Width); }));
    }
    return 0;
}
