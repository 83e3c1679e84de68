// The script pass against headless Chromium: its lookups at a window of 800 x 768 (the
// fixed height the pass decides against): media queries written with pixel lengths,
// and dataset property names turned into attribute names. Left out on purpose: the
// media type (the pass never compares it, so "print" holds) and lengths other than px.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "ChromiumProbe.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ElementPrimitives.h"
#include "HtmlViewer/Script/InlineStyles.h"
#include "HtmlViewer/Script/ScriptRuntime.h"

using namespace HtmlViewer;

namespace {

// Checks the script pass against headless Chromium in two ways. A probe script prints one answer
// per media query and dataset name, and the first test reads those answers back in the same order
// to compare them with EvaluateMediaQuery and DatasetNameToAttributeName. The second test runs
// small scripted pages through both sides and flattens each result to text, one entry per element
// with an id. The probes and the C++ readers must therefore agree on order and format. Both tests
// skip when Chromium is not installed or gives no answer.
const char* const ScriptPeerQueries[] = {
    "(min-width: 600px)",
    "(min-width: 801px)",
    "(max-width: 800px)",
    "(max-width: 799px)",
    "(width: 800px)",
    "(min-height: 700px)",
    "(min-height: 800px)",
    "(max-height: 768px)",
    "(height: 768px)",
    "(orientation: landscape)",
    "(orientation: portrait)",
    "screen and (min-width: 600px) and (max-width: 900px)",
    "only screen and (max-width: 596px)",
    "(min-width: 5000px), (max-width: 2000px)",
    "not screen and (min-width: 900px)",
    "not screen and (min-width: 600px)",
};

// Each capital becomes a hyphen and its small letter, after the prefix "data-": "userID" gives
// "data-user-i-d" and "x1Y2" gives "data-x1-y2".
const char* const ScriptPeerDatasetNames[] = { "fooBar", "userID", "_x", "aBC", "x1Y2" };

// One line per query (1 or 0), then one attribute name per dataset name, then the
// viewport the page saw.
std::string ScriptPeerProbe()
{
    // Entries go into single-quoted JavaScript strings without escaping, so a query or name must
    // not hold an apostrophe or a backslash. The comma after the last entry adds no array element.
    std::string probe = "<script>var out = [];var queries = [";
    for (const char* query : ScriptPeerQueries)
        probe += std::string("'") + query + "',";
    probe += "];queries.forEach(function(q) { out.push(window.matchMedia(q).matches ? '1' : '0'); });"
             "var names = [";
    for (const char* name : ScriptPeerDatasetNames)
        probe += std::string("'") + name + "',";
    // A new element per name makes attributes[0] the attribute that the dataset assignment
    // created. The doubled backslash leaves the newline escape to JavaScript, since a real line
    // break would end the quoted string.
    probe += "];names.forEach(function(n) { var e = document.createElement('p'); e.dataset[n] = '1';"
             " out.push(e.attributes[0].name); });"
             "out.push(window.innerWidth + 'x' + window.innerHeight);"
             "var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = out.join('\\n');"
             "document.body.appendChild(pre);</script>";
    return probe;
}

}

TEST(ScriptChromium, MediaQueriesAndDatasetNamesAgreeWithChromium)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const std::string answer
        = HtmlViewerTests::RunChromiumProbe("<html><body></body></html>", ScriptPeerProbe(), 800, "script-peer", 768);
    // A probe that ran prints at least the viewport, so an empty answer means no run rather than a
    // disagreement.
    if (answer.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    std::istringstream lines(answer);
    std::string line;
    for (const char* query : ScriptPeerQueries) {
        // A missing answer ends the test, because the later comparisons would have nothing of
        // their own to read.
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(EvaluateMediaQuery(query, 800), line == "1") << query;
    }
    for (const char* name : ScriptPeerDatasetNames) {
        ASSERT_TRUE(std::getline(lines, line));
        std::string attribute;
        EXPECT_TRUE(DatasetNameToAttributeName(name, attribute)) << name;
        EXPECT_EQ(attribute, line) << name;
    }
    // The viewport comes last in the probe, so it is read last. At any other window size the query
    // answers above would not test the intended limits.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "800x768") << "the page's viewport";
}

namespace {

// Straight-line scripts of the supported statement forms, each run by Chromium and by
// the pass over the same page. Values avoid the forms Chromium re-normalises (shorthand
// expansion, colour and length rewriting); those are ruled divergences, not compared.
struct TDifferentialCase {
    // Attributes are written with single quotes, and the test turns every one into a double quote,
    // so the text here cannot hold an apostrophe. Script keeps its quotes.
    const char* Body;
    const char* Script;
};

// In the first case the repeated class token and the double blank collapse, so both sides must
// give "a|id=a,title=T|x y z|color: red|one". In the last, x moves behind y, the replace finds no
// "q" to change, and y goes, which leaves entries for d and x.
const TDifferentialCase ScriptDifferentialCases[] = {
    { "<p id='a' class='x  y x'>one</p>",
        "var e = document.getElementById('a'); e.classList.add('z'); e.title = 'T'; e.style.color = 'red';" },
    { "<p id='a'>one</p><p id='b'>two</p>",
        "document.getElementById('a').setAttribute('lang', 'de'); document.getElementById('b').textContent = 'neu';" },
    { "<div id='d'><span id='s'>x</span></div>",
        "var d = document.getElementById('d'); var s = document.createElement('b'); s.id = 'n'; s.textContent = 'bold'; d.appendChild(s);" },
    { "<ul id='l'><li id='i1'>1</li><li id='i2'>2</li></ul>",
        "document.querySelectorAll('li').forEach(function (n) { n.classList.add('item'); n.dataset.userId = 'u'; });" },
    { "<p id='a' data-old='1' hidden>t</p>",
        "var e = document.getElementById('a'); delete e.dataset.old; e.hidden = false; e.dir = 'rtl'; e.append('!');" },
    { "<p id='a' style='top: 1px'>t</p>",
        "var e = document.querySelector('p'); e.style.setProperty('color', 'blue', 'important'); e.style.removeProperty('top'); e.classList.toggle('on');" },
    { "<div id='d'><i id='x'>x</i><b id='y'>y</b></div>",
        "var x = document.getElementById('x'); var y = document.getElementById('y'); y.after(x); x.classList.replace('q', 'r'); y.remove();" },
};

// One line per element with an id, in document order: id, sorted attributes (without
// class and style), class tokens, style declarations as name: value, and the text.
const char* const ScriptDifferentialProbe
    = "<script>var out = [];document.querySelectorAll('[id]').forEach(function (e) {"
      "if (e.id === 'velmora-out') return;"
      "var names = [];for (var i = 0; i < e.attributes.length; i++) { var a = e.attributes[i];"
      "if (a.name !== 'class' && a.name !== 'style') names.push(a.name + '=' + a.value); }"
      "names.sort();var styles = [];for (var j = 0; j < e.style.length; j++) { var p = e.style[j];"
      "styles.push(p + ': ' + e.style.getPropertyValue(p) + (e.style.getPropertyPriority(p) ? ' !important' : '')); }"
      "out.push(e.id + '|' + names.join(',') + '|' + Array.prototype.join.call(e.classList, ' ') + '|' + styles.join(';') + '|' + e.textContent);"
      "});var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = out.join('\\n');"
      "document.body.appendChild(pre);</script>";

// Gives what textContent gives in the probe: the text nodes below in document order, so a div
// holding "x" and an appended "bold" yields "xbold".
std::string DifferentialTextOf(const THtmlNode* ANode)
{
    if (ANode->Kind == hnText)
        return ANode->Text;
    std::string text;
    for (int i = 0; i < ANode->Children.Count(); ++i)
        text += DifferentialTextOf(ANode->Children[i]);
    return text;
}

void DifferentialLines(const THtmlNode* ANode, std::string& AOut)
{
    // Tests for the attribute's presence, as the selector [id] does. The element is written before
    // its children are visited, which gives the order of querySelectorAll.
    if (ANode->Kind == hnElement && ANode->Attributes.Has("id")) {
        std::vector<std::string> names;
        for (const auto& attribute : ANode->Attributes)
            if (attribute.Name != "class" && attribute.Name != "style")
                names.push_back(attribute.Name + "=" + attribute.Value);
        // Source order and the order of script changes may differ between the two sides, so both
        // sort the whole "name=value" strings.
        std::sort(names.begin(), names.end());
        std::string line = ANode->Attr("id") + "|";
        for (size_t i = 0; i < names.size(); ++i)
            line += (i ? "," : "") + names[i];
        line += "|";
        std::string classes = ANode->Attributes.Value("class");
        std::istringstream tokens(classes);
        // The attribute is raw text, while classList is an ordered set. Keeping the first of equal
        // tokens turns "x  y x" into "x y".
        std::vector<std::string> seen;
        for (std::string token; tokens >> token;)
            if (std::find(seen.begin(), seen.end(), token) == seen.end())
                seen.push_back(token);
        for (size_t i = 0; i < seen.size(); ++i)
            line += (i ? " " : "") + seen[i];
        line += "|";
        std::vector<TSimpleDomStyleDeclaration> styles;
        ParseStyleDeclarations(ANode->Attributes.Value("style"), &styles);
        for (size_t i = 0; i < styles.size(); ++i)
            line += (i ? ";" : "") + styles[i].Name + ": " + styles[i].Value
                + (styles[i].Priority.empty() ? "" : " !important");
        line += "|" + DifferentialTextOf(ANode);
        // The newline goes in front of each entry but the first, matching join in the probe, so
        // there is none at the end.
        AOut += AOut.empty() ? line : "\n" + line;
    }
    for (int i = 0; i < ANode->Children.Count(); ++i)
        DifferentialLines(ANode->Children[i], AOut);
}

}

TEST(ScriptChromium, StraightLineScriptsChangeWhatChromiumChanges)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    int index = 0;
    for (const auto& c : ScriptDifferentialCases) {
        SCOPED_TRACE(c.Script);
        std::string body = c.Body;
        std::replace(body.begin(), body.end(), '\'', '"');
        // The script stands after the elements it looks up. Its own element has no id and so adds
        // no entry on either side.
        const std::string html = "<html><head></head><body>" + body + "<script>" + c.Script + "</script></body></html>";
        const std::string expected = HtmlViewerTests::RunChromiumProbe(html, ScriptDifferentialProbe, 800,
            "script-differential-" + std::to_string(index++), 768);
        // Every case leaves at least one element with an id, so a real answer has text. The skip
        // also ends the remaining cases.
        if (expected.empty())
            GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
        std::string output;
        std::string diagnostic;
        ApplyInternalJavaScriptRuntime(html, options, output, diagnostic);
        // The pass returns markup, so it is parsed again and the comparison covers what survives
        // being written out.
        const auto document = ParseHtmlDocument(output);
        std::string actual;
        DifferentialLines(document->Root(), actual);
        EXPECT_EQ(actual, expected);
    }
}
