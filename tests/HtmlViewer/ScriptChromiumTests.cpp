// The script pass's lookups against headless Chromium at a window of 800 x 768 (the
// fixed height the pass decides against): media queries written with pixel lengths,
// and dataset property names turned into attribute names. Left out on purpose: the
// media type (the pass never compares it, so "print" holds) and lengths other than px.

#include <gtest/gtest.h>

#include <sstream>

#include "ChromiumProbe.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ElementPrimitives.h"

using namespace HtmlViewer;

namespace {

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

const char* const ScriptPeerDatasetNames[] = { "fooBar", "userID", "_x", "aBC", "x1Y2" };

// One line per query (1 or 0), then one attribute name per dataset name, then the
// viewport the page saw.
std::string ScriptPeerProbe()
{
    std::string probe = "<script>var out = [];var queries = [";
    for (const char* query : ScriptPeerQueries)
        probe += std::string("'") + query + "',";
    probe += "];queries.forEach(function(q) { out.push(window.matchMedia(q).matches ? '1' : '0'); });"
             "var names = [";
    for (const char* name : ScriptPeerDatasetNames)
        probe += std::string("'") + name + "',";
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
    if (answer.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    std::istringstream lines(answer);
    std::string line;
    for (const char* query : ScriptPeerQueries) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(EvaluateMediaQuery(query, 800), line == "1") << query;
    }
    for (const char* name : ScriptPeerDatasetNames) {
        ASSERT_TRUE(std::getline(lines, line));
        std::string attribute;
        EXPECT_TRUE(DatasetNameToAttributeName(name, attribute)) << name;
        EXPECT_EQ(attribute, line) << name;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "800x768") << "the page's viewport";
}
