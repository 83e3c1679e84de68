// The cascade against a browser: a synthetic suite in which every rule sets a colour
// of its own (matching, combinators, specificity, source order, !important, the style
// attribute, inheritance, @media at two widths) is resolved by Debian's headless
// Chromium (getComputedStyle, written into the page and read back from --dump-dom) and
// by our cascade; both must agree on every numbered element. The suite keeps to
// constructs where the engine's deliberate deviations (no backtracking in combinators,
// :hover never matching, user-agent link colours) cannot show.
//
// Chromium runs offline on a file in the test's temporary folder. Without the package
// (chromium-headless-shell) the test skips with a message.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleDump.h"
#include "HtmlViewer/Style/StyleResolution.h"

using namespace HtmlViewer;

namespace {

// A fixed path: the test looks for this file first and later runs it through the shell.
const char* const ChromiumProgram = "/usr/bin/chromium-headless-shell";
// The order is a contract. The probe script writes the values in this order after the element
// number, and both result maps are compared by position, so a new property has to be added in both
// places.
const char* const ComparedProperties[] = { "color", "background-color", "font-weight", "font-style" };

// Because the colours differ, a mismatch names the rule that won. Element 15 is #0e0e0e by
// specificity, two classes against one, although .lo comes later. Element 27 is #1b1b1b at width
// 500 and #1d1d1d at 900. Elements without data-cmp are scaffolding and are not compared.
const char* const SyntheticSuite = R"(<html><head><style>
p { color: #010101 }
.c1 { color: #020202 }
#i1 { color: #030303 }
div p.c3 { color: #040404 }
section > p { color: #050505 }
h2 + p { color: #060606 }
h3 ~ span { color: #070707 }
li:first-child { color: #080808 }
li:last-child { color: #090909 }
li:nth-child(2) { color: #0a0a0a }
span:not(.z) { background-color: #0b0b0b }
.s { color: #0c0c0c }
.s { color: #0d0d0d }
.hi.lo { color: #0e0e0e }
.lo { color: #0f0f0f }
.imp { color: #101010 !important }
.imp2 { color: #111111 !important }
[data-k] { color: #121212 }
a[href^=mailto] { color: #131313 }
a[href$=".org"] { color: #141414 }
.inh { color: #151515; font-weight: bold }
.wrap em { background-color: #161616 }
.u, .v { color: #171717 }
* .star { color: #181818 }
#i2.c2 { color: #191919 }
.c2 { color: #1a1a1a }
@media (max-width: 600px) { .m { color: #1b1b1b } .m2 { background-color: #1c1c1c } }
@media (min-width: 601px) { .m { color: #1d1d1d } }
@media screen and (min-width: 300px) and (max-width: 1000px) { .m3 { color: #1e1e1e } }
@media print { .m3 { color: #1f1f1f } }
@supports (display: grid) { .sup { color: #202020 } }
td:first-child { background-color: #212121 }
td + td { background-color: #222222 }
.var { --tone: #232323; color: var(--tone) }
.var2 { color: var(--missing, #242424) }
</style></head><body>
<p data-cmp="1">plain p</p>
<p data-cmp="2" class="c1">class beats type</p>
<p data-cmp="3" class="c1" id="i1">id beats class</p>
<div><p data-cmp="4" class="c3">descendant with class</p></div>
<section><p data-cmp="5">child</p></section>
<h2 data-cmp="6">h</h2><p data-cmp="7">adjacent</p><p data-cmp="8">not adjacent</p>
<div><h3>x</h3><i>i</i><span data-cmp="9" class="z">general sibling</span></div>
<ul><li data-cmp="10">first</li><li data-cmp="11">second</li><li data-cmp="12">last</li></ul>
<span data-cmp="13">not(.z)</span>
<div data-cmp="14" class="s">source order</div>
<div data-cmp="15" class="hi lo">specificity over order</div>
<div data-cmp="16" class="imp" style="color: #252525">important beats style attribute</div>
<div data-cmp="17" class="imp2" style="color: #262626 !important">important style attribute wins</div>
<div data-cmp="18" style="color: #272727" class="c1">style attribute beats rules</div>
<div data-cmp="19" data-k="1">attribute presence</div>
<a data-cmp="20" href="mailto:a@b.org">both attribute tests hold: the later rule wins</a>
<a data-cmp="21" href="http://x.org">suffix</a>
<div class="inh"><span data-cmp="22">inherited colour and weight</span></div>
<div class="wrap"><em data-cmp="23">descendant background, italic by default</em></div>
<div data-cmp="24" class="v">selector list</div>
<div><b data-cmp="25" class="star">universal ancestor</b></div>
<div data-cmp="26" class="c2" id="i2">id with class</div>
<div data-cmp="27" class="m m2">media</div>
<div data-cmp="28" class="m3">media ranges and print</div>
<div data-cmp="29" class="sup">supports</div>
<table><tr><td data-cmp="30">first cell</td><td data-cmp="31">second</td><td data-cmp="32">third</td></tr></table>
<div data-cmp="33" class="var">custom property</div>
<div data-cmp="34" class="var2">var fallback</div>
<font color="#282828"><span data-cmp="35">legacy font colour</span></font>
<div data-cmp="36" bgcolor="#292929" class="lo">bgcolor on a div is not a browser attribute</div>
<table><tr><td data-cmp="37" bgcolor="#2a2a2a">cell bgcolor</td></tr></table>
</body></html>
)";

// Elements where the engine deliberately differs from a browser; not compared.
const char* const DocumentedDeviations[] = {
    "36", // bgcolor is honoured on every element, as old mail expects
};

// Writes one line per numbered element, such as "1|rgb(1, 1, 1)|...", with the fields separated by
// a bar, which does not occur in these values. The results travel as text of a <pre> because a
// dump of the DOM is all that comes back from the browser. The id of that element is searched for
// when the dump is read, so both have to change together.
const char* const ProbeScript = R"(<script>
var out = [];
document.querySelectorAll('[data-cmp]').forEach(function (e) {
  var s = getComputedStyle(e);
  out.push([e.getAttribute('data-cmp'), s.color, s.backgroundColor, s.fontWeight, s.fontStyle].join('|'));
});
var pre = document.createElement('pre');
pre.id = 'velmora-out';
pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>)";

// A file that cannot be opened gives an empty string, which the caller then treats as a run
// without results.
std::string ReadChromiumFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// data-cmp number -> the compared values in order, as Chromium computes them.
std::map<std::string, std::vector<std::string>> RunChromium(const std::string& AHtml, int AWidth)
{
    // The process id and the width in the name keep parallel test processes and the two widths
    // from sharing a page or a browser profile.
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("velmora-chromium-" + std::to_string(::getpid()) + "-" + std::to_string(AWidth));
    std::filesystem::create_directories(folder);
    std::filesystem::path page = folder / "page.html";
    {
        std::string html = AHtml;
        size_t end = html.rfind("</body>");
        // The script goes in before the last </body>, so the elements above it have been parsed
        // when it runs. Without that tag it is added at the end.
        html.insert(end == std::string::npos ? html.size() : end, ProbeScript);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the browser opens it.
        std::ofstream(page, std::ios::binary) << html;
    }
    std::filesystem::path dump = folder / "dom.html";
    // The window width is what the media queries see. The time limit of 120 seconds ends a browser
    // that hangs; the command then returns a status other than 0. Error output is discarded so
    // that it does not mix with the test log.
    std::string command = std::string("timeout 120 ") + ChromiumProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --proxy-bypass-list='*' --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(AWidth) + ",900 --dump-dom 'file://"
        + page.string() + "' > '" + dump.string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    std::map<std::string, std::vector<std::string>> result;
    // Failure is reported as an empty map, which the test takes as a reason to skip.
    if (status != 0)
        return result;
    std::string dom = ReadChromiumFile(dump);
    size_t start = dom.find("<pre id=\"velmora-out\">");
    size_t stop = dom.find("</pre>", start);
    // Both positions are checked together, since a search that starts from npos finds nothing
    // either.
    if (start == std::string::npos || stop == std::string::npos)
        return result;
    // 22 is the length of the opening <pre> tag searched for above, so the text starts right after
    // it.
    start += 22;
    std::istringstream lines(dom.substr(start, stop - start));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        // A line without exactly five fields is left out. The comparison of the map sizes then
        // reveals the gap.
        if (fields.size() == 5)
            result[fields[0]] = { fields[1], fields[2], fields[3], fields[4] };
    }
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// Gives the cascade's answers in the same form as RunChromium: element number to values, in the
// order of ComparedProperties. The values are compared as strings, so they have to be spelled as
// the browser spells them.
std::map<std::string, std::vector<std::string>> RunCascade(const std::string& AHtml, int AWidth)
{
    auto document = THtmlDomDocument::Parse(AHtml);
    auto sheet = BuildDocumentStylesheet(AHtml, static_cast<float>(AWidth));
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    std::map<std::string, std::vector<std::string>> result;
    WalkPreOrder(document->Root(), [&](THtmlNode* node) {
        if (node->IsElement() && node->Attributes.Has("data-cmp")) {
            THtmlResolvedStyle style;
            map.TryGetStyle(node, style, style);
            std::vector<std::string> values;
            for (const char* property : ComparedProperties)
                values.push_back(ComputedCssValue(style, property));
            result[node->Attributes.Value("data-cmp")] = values;
        }
        // Returning true lets the walk go on, so numbered elements nested in others are reached
        // too.
        return true;
    });
    return result;
}

// The parameter is the viewport width in pixels, passed to the browser's window and to our sheet
// alike.
class StyleChromiumTest : public ::testing::TestWithParam<int> { };

TEST_P(StyleChromiumTest, SyntheticSuiteAgreesWithChromium)
{
    if (!std::filesystem::exists(ChromiumProgram))
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it); "
                        "the differential cascade test is skipped";
    int width = GetParam();
    auto browser = RunChromium(SyntheticSuite, width);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine; the differential test is skipped";
    auto ours = RunCascade(SyntheticSuite, width);
    // Both sides have to report all 37 numbered elements, including the one excluded from the
    // comparison below.
    ASSERT_EQ(ours.size(), browser.size());
    for (const auto& [number, expected] : browser) {
        if (std::find_if(std::begin(DocumentedDeviations), std::end(DocumentedDeviations),
                [&](const char* n) { return number == n; })
            != std::end(DocumentedDeviations))
            continue;
        // The lookup below uses operator[], which would insert an empty list for a missing number,
        // and indexing that list would read past its end. The assertion stops the test before
        // that.
        ASSERT_TRUE(ours.count(number)) << number;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ours[number][i], expected[i])
                << "element data-cmp=" << number << ", " << ComparedProperties[i] << " at width " << width;
    }
}

INSTANTIATE_TEST_SUITE_P(TwoWidths, StyleChromiumTest, ::testing::Values(500, 900));

}
