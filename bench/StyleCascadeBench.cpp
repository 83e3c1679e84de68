// The cascade on a generated newsletter of some 5,000 elements (nested layout tables,
// template classes, about 600 rules with @media blocks, inline styles), built the way
// email frameworks emit their markup:
//
// 1. Declaration application: every declaration block of the style sheet through
//    ApplyCssDeclarations (parsed and applied), and the blocks the sheet parsed once
//    through ApplyCssDeclarationBlock, against a bare split of the same blocks into
//    name/value pairs (the floor any applier pays).
// 2. Full style resolution of the document: cold (empty sheet and candidate caches),
//    warm (the same document again: document sheet and candidate caches filled), and a
//    resize across the @media boundary at 600 px. Best of several runs each: the
//    machine is shared.
// 3. Chromium's style recalculation of the same file in the same run, measured with
//    performance.now() around a forced full recalc: a class toggled on the root that a
//    rule ".vel-toggle *" uses, so every element's style is invalidated and matched
//    again, then getComputedStyle and a layout read. The page checks that the toggled
//    value arrived each time, so a recalc that did nothing cannot pass as fast.
//    Skipped without chromium-headless-shell.
// 4. A mail of 2,000 one-line rules that all match each of 1,000 paragraphs, each
//    paragraph with a style of its own (no two share a cached style): 2,000,000 rule
//    applications.
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/StyleCascadeBench

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleResolution.h"

using namespace HtmlViewer;
using Clock = std::chrono::steady_clock;

namespace {

std::string GenerateNewsletter(int& AElements)
{
    std::ostringstream css;
    const char* colors[] = { "#333333", "#1a73e8", "#ffffff", "#f4f4f4", "#222", "rgb(20, 40, 60)", "#e0e0e0" };
    for (int i = 0; i < 120; ++i) {
        css << ".mj-column-per-" << i << " { width: " << (i % 100) + 1 << "% !important; max-width: " << 100 + i
            << "px; }\n";
        css << ".mj-text-" << i << " div { font-family: Ubuntu, Helvetica, Arial, sans-serif; font-size: "
            << 12 + i % 8 << "px; line-height: 1." << i % 9 << "; color: " << colors[i % 7] << "; }\n";
        css << "td.cell-" << i << " { padding: " << i % 20 << "px " << i % 30 << "px; background-color: "
            << colors[(i + 3) % 7] << "; border-bottom: 1px solid #dddddd; }\n";
        css << "#hero-" << i << " > table a { color: " << colors[i % 7] << "; text-decoration: none; }\n";
        css << ".btn-" << i << " { display: inline-block; border-radius: 4px; padding: 10px 25px; background: "
            << colors[(i + 1) % 7] << " url(https://example.com/bg" << i << ".png) no-repeat center / cover; }\n";
    }
    css << "@media only screen and (max-width: 600px) {\n";
    for (int i = 0; i < 60; ++i)
        css << "  .mj-column-per-" << i << " { width: 100% !important; }\n  .hide-mobile-" << i
            << " { display: none !important; max-height: 0; }\n";
    css << "}\n@media only screen and (min-width: 601px) { .mobile-only { display: none; } }\n";
    css << "table, td { border-collapse: collapse; mso-table-lspace: 0pt; } img { border: 0; outline: none; }\n";
    css << ".vel-toggle * { outline-color: #000001; }\n";

    std::ostringstream body;
    AElements = 0;
    auto open = [&](const std::string& ATag) {
        body << ATag;
        ++AElements;
    };
    body << "<body style=\"margin:0;padding:0;background-color:#f4f4f4\">";
    ++AElements;
    int section = 0;
    while (AElements < 5000) {
        int i = section % 120;
        open("<div class=\"mj-column-per-" + std::to_string(i) + " outlook-group-fix\" id=\"hero-" + std::to_string(i)
            + "\">");
        open("<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" border=\"0\">");
        for (int row = 0; row < 4; ++row) {
            open("<tr>");
            for (int col = 0; col < 3; ++col) {
                open("<td class=\"cell-" + std::to_string((i + col) % 120) + " mj-text-" + std::to_string(i)
                    + "\" align=\"left\" style=\"font-size:0px;padding:10px 25px;word-break:break-word;\">");
                open("<div style=\"font-family:Arial,sans-serif;font-size:13px;line-height:1.5;text-align:left;"
                     "color:#555555;\">");
                body << "Weekly news item " << section << '.' << row << '.' << col << ' ';
                open("<a class=\"btn-" + std::to_string(i) + "\" href=\"https://example.com/item/"
                    + std::to_string(section) + "\">");
                body << "Read more</a>";
                open("<img class=\"hide-mobile-" + std::to_string(i % 60)
                    + "\" src=\"https://example.com/i.png\" width=\"120\" height=\"40\" alt=\"\">");
                body << "</div></td>";
            }
            body << "</tr>";
        }
        body << "</table></div>";
        ++section;
    }
    body << "</body>";
    return "<html><head><style type=\"text/css\">\n" + css.str() + "</style></head>" + body.str() + "</html>";
}

// ARules one-line rules of seven forms with one declaration each (margin, colour or
// line height), all matching every paragraph, and AParagraphs
// paragraphs whose style attributes differ. The toggle rule of the Chromium side comes
// last.
std::string GenerateManyRulesMail(int ARules, int AParagraphs)
{
    const char* forms[] = { "p", "body p", "div p", "p:not(.x%d)", ".w p", "div > p", "p.k" };
    std::string css;
    char selector[32];
    for (int i = 0; i < ARules; ++i) {
        std::snprintf(selector, sizeof selector, forms[i % 7], i);
        switch (i % 3) {
        case 0:
            css += std::string(selector) + " { margin: " + std::to_string(i % 9) + "px 0 }\n";
            break;
        case 1:
            css += std::string(selector) + " { color: #" + std::to_string(100000 + i) + " }\n";
            break;
        default:
            css += std::string(selector) + " { line-height: 1." + std::to_string(i % 10) + " }\n";
        }
    }
    css += ".vel-toggle * { outline-color: #000001; }\n";
    std::string body;
    for (int i = 0; i < AParagraphs; ++i)
        body += "<p class=k style=\"padding-left:" + std::to_string(i) + "px\">Paragraph " + std::to_string(i) + "</p>";
    return "<html><head><style>\n" + css + "</style></head><body><div class=w>" + body + "</div></body></html>";
}

double Ms(Clock::duration ADuration)
{
    return std::chrono::duration<double, std::milli>(ADuration).count();
}

template <typename F>
double BestOf(int ARuns, F&& AWork)
{
    double best = 1e300;
    for (int i = 0; i < ARuns; ++i) {
        auto start = Clock::now();
        AWork();
        best = std::min(best, Ms(Clock::now() - start));
    }
    return best;
}

double ResolveAll(const std::string& AHtml, float AWidth)
{
    auto start = Clock::now();
    auto document = THtmlDomDocument::Parse(AHtml);
    auto parsed = Clock::now();
    auto sheet = BuildDocumentStylesheet(AHtml, AWidth);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    // Parsing the HTML is not style work: subtract it.
    return Ms(Clock::now() - start) - Ms(parsed - start);
}

// The best of three runs, each with caches no run has filled.
double ColdResolve(const std::string& AHtml)
{
    static int run = 0;
    double best = 1e300;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, ResolveAll(AHtml, 800.0f + 0.01f * static_cast<float>(++run)));
    return best;
}

// Chromium's style recalculation of the page, in ms; negative when it cannot run.
double ChromiumStyleRecalc(const std::string& AHtml)
{
    const char* program = "/usr/bin/chromium-headless-shell";
    if (!std::filesystem::exists(program))
        return -1;
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("velmora-style-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string html = AHtml;
    html.insert(html.rfind("</body>"), R"(<script>
var root = document.documentElement;
var all = document.body.getElementsByTagName('*'); var last = all[all.length - 1];
getComputedStyle(last).color; document.body.offsetTop;
var best = 1e9; var verified = true;
for (var i = 0; i < 6; i++) {
  root.classList.toggle('vel-toggle');
  var t0 = performance.now(); var outline = getComputedStyle(last).outlineColor; document.body.offsetTop;
  var t1 = performance.now(); best = Math.min(best, t1 - t0);
  verified = verified && ((outline == 'rgb(0, 0, 1)') == root.classList.contains('vel-toggle'));
}
var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = verified ? String(best) : '-2';
document.body.appendChild(pre);
</script>)");
    std::ofstream(folder / "page.html", std::ios::binary) << html;
    std::string command = std::string("timeout 120 ") + program
        + " --headless --no-sandbox --disable-gpu --no-proxy-server --user-data-dir='" + (folder / "profile").string()
        + "' --window-size=800,900 --dump-dom 'file://" + (folder / "page.html").string() + "' > '"
        + (folder / "dom.html").string() + "' 2>/dev/null";
    double result = -1;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder / "dom.html");
        std::stringstream text;
        text << in.rdbuf();
        std::string dom = text.str();
        size_t at = dom.find("<pre id=\"velmora-out\">");
        if (at != std::string::npos)
            result = std::atof(dom.c_str() + at + 22);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}

int main()
{
    int elements = 0;
    std::string html = GenerateNewsletter(elements);
    std::printf("newsletter: %d elements, %zu bytes\n", elements, html.size());

    // 1. Declaration application against a bare name/value split.
    auto sheet = BuildDocumentStylesheet(html, 800);
    std::vector<std::string> blocks;
    size_t declarations = 0;
    for (const auto& rule : sheet->Rules()) {
        blocks.push_back(rule.StyleText);
        declarations += SplitCssDeclarations(rule.StyleText).size();
    }
    size_t sink = 0;
    double bare = BestOf(5, [&] {
        for (const std::string& block : blocks)
            for (const std::string& declaration : SplitCssDeclarations(block)) {
                size_t colon = declaration.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string name = CssTrimLower(std::string_view(declaration).substr(0, colon));
                std::string value(CssTrim(std::string_view(declaration).substr(colon + 1)));
                sink += name.size() + value.size();
            }
    });
    double apply = BestOf(5, [&] {
        for (const std::string& block : blocks) {
            THtmlResolvedStyle style;
            ApplyCssDeclarations(style, block, 600, 0, CssPhaseAll);
            sink += static_cast<size_t>(style.FontSize);
        }
    });
    // The cascade applies the blocks the sheet parsed once.
    double applyParsed = BestOf(5, [&] {
        for (const auto& rule : sheet->Rules()) {
            THtmlResolvedStyle style;
            ApplyCssDeclarationBlock(style, *rule.Declarations, 600, 0, CssPhaseAll);
            sink += static_cast<size_t>(style.FontSize);
        }
    });
    std::printf("declaration application: %zu declarations, %.3f ms total, %.0f ns per declaration; "
                "bare name/value split %.3f ms (%.0f ns); ratio %.2f\n",
        declarations, apply, apply * 1e6 / static_cast<double>(declarations), bare,
        bare * 1e6 / static_cast<double>(declarations), apply / bare);
    std::printf("application of the parsed blocks: %.3f ms, %.0f ns per declaration; ratio to the bare split %.2f\n",
        applyParsed, applyParsed * 1e6 / static_cast<double>(declarations), applyParsed / bare);

    // 2. Full resolution: cold, warm, resize across the @media boundary.
    // Cold: empty sheet and candidate caches, by a viewport width of its own per run
    // (the same media-query results as 800 px), after one run that has grown the heap.
    ResolveAll(html, 799);
    double cold = ColdResolve(html);
    double warm = BestOf(5, [&] { ResolveAll(html, 800); });
    double resize = ResolveAll(html, 480);
    double resizeBack = BestOf(3, [&] { ResolveAll(html, 480); });
    std::printf("style resolution: cold %.2f ms, warm %.2f ms, resize to 480 px %.2f ms (warm %.2f ms)\n", cold, warm,
        resize, resizeBack);

    // 3. Chromium.
    double chromium = ChromiumStyleRecalc(html);
    if (chromium > 0)
        std::printf("chromium full style recalc: %.2f ms; ratio warm/chromium %.2f, cold/chromium %.2f\n", chromium,
            warm / chromium, cold / chromium);
    else if (chromium == -2)
        std::printf("chromium full style recalc: the toggled rule did not reach the computed style; not measured\n");
    else
        std::printf("chromium style recalc: not measured (chromium-headless-shell missing or failed)\n");

    // 4. Many rules over distinct paragraphs.
    std::string rulesMail = GenerateManyRulesMail(2000, 1000);
    ResolveAll(rulesMail, 799);
    double rulesCold = ColdResolve(rulesMail);
    double rulesWarm = BestOf(3, [&] { ResolveAll(rulesMail, 800); });
    double rulesChromium = ChromiumStyleRecalc(rulesMail);
    std::printf("2,000 one-line rules over 1,000 paragraphs (%zu bytes): cold %.2f ms, warm %.2f ms", rulesMail.size(),
        rulesCold, rulesWarm);
    if (rulesChromium > 0)
        std::printf("; chromium full style recalc %.2f ms, ratio warm/chromium %.2f, cold/chromium %.2f", rulesChromium,
            rulesWarm / rulesChromium, rulesCold / rulesChromium);
    std::printf("\n");
    return sink == 0 ? 1 : 0;
}
