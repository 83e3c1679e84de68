// Trees freed on the release thread: every tree handed over is freed, no more than the
// bound wait at once, a tree whose nodes stand in a document's id index is freed before
// the hand-over returns (the index is the document's, not the release thread's), and the
// visibility filter and the layout entry hand over the trees of long mails.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TreeRelease.h"
#include "HtmlViewer/Layout/WorkerPool.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Parser/HtmlParser.h"

using namespace HtmlViewer;

namespace {

// On one processor every tree is freed where it is dropped.
bool HandsOver() { return ProcessorsOfProcess() > 1; }

std::string LongTable(int ARows)
{
    std::string html = "<table>";
    for (int i = 0; i < ARows; ++i)
        html += "<tr><td>row " + std::to_string(i) + "</td><td><b>bold</b> text</td></tr>";
    return html + "</table>";
}

}

TEST(TreeRelease, EveryTreeHandedOverIsFreedAndFewWaitAtOnce)
{
    if (!HandsOver())
        GTEST_SKIP() << "one processor";
    const std::string html = LongTable(2000);
    const int64_t handedBefore = TreeReleaseCounts().Handed;
    int mostWaiting = 0;
    for (int i = 0; i < 20; ++i) {
        ReleaseTreeAside(ParseHtmlTreeLight(html));
        mostWaiting = std::max(mostWaiting, TreeReleaseCounts().Waiting);
    }
    EXPECT_LE(mostWaiting, MaxTreesAwaitingRelease);
    const int64_t handed = TreeReleaseCounts().Handed - handedBefore;
    EXPECT_GE(handed, 1);
    EXPECT_LE(handed, 20);
    WaitForTreeReleases();
    EXPECT_EQ(TreeReleaseCounts().Waiting, 0);
}

TEST(TreeRelease, ASubtreeInADocumentsIndexIsFreedBeforeTheHandOverReturns)
{
    const auto document = THtmlDomDocument::Parse("<html><body><div><p>kept</p></div><section>"
                                                   "<p>dropped</p></section></body></html>");
    THtmlNode* section = FindFirstElementByTag(document->Root(), "section");
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->Index, nullptr);
    const uint64_t id = section->NodeId;
    ASSERT_EQ(document->FindNodeById(id), section);
    const int64_t handedBefore = TreeReleaseCounts().Handed;
    ReleaseTreeAside(section->Detach());
    EXPECT_EQ(document->FindNodeById(id), nullptr);
    EXPECT_EQ(TreeReleaseCounts().Handed, handedBefore);
}

// The two roads that drop a long mail's tree: the visibility filter and the layout entry
// each hand theirs over; a short text's trees stay where they are.
TEST(TreeRelease, TheFilterAndTheLayoutHandOverTheTreesOfALongMailOnly)
{
    if (!HandsOver())
        GTEST_SKIP() << "one processor";
    const std::string shortMail = "<html><body>" + LongTable(10) + "</body></html>";
    const std::string longMail = "<html><body>" + LongTable(6000) + "</body></html>";
    ASSERT_GE(longMail.size(), TreeReleaseAsideMinBytes);
    const struct {
        const char* Road;
        std::function<void(const std::string&)> Run;
    } roads[] = {
        { "filter", [](const std::string& AHtml) { ApplyViewportVisibilityFilter(AHtml, 800); } },
        { "layout", [](const std::string& AHtml) { BuildHtmlLayout(AHtml, 800); } },
    };
    for (const auto& road : roads) {
        int64_t before = TreeReleaseCounts().Handed;
        road.Run(shortMail);
        EXPECT_EQ(TreeReleaseCounts().Handed, before) << road.Road;
        WaitForTreeReleases();
        before = TreeReleaseCounts().Handed;
        road.Run(longMail);
        EXPECT_EQ(TreeReleaseCounts().Handed, before + 1) << road.Road;
    }
    WaitForTreeReleases();
    EXPECT_EQ(TreeReleaseCounts().Waiting, 0);
}
