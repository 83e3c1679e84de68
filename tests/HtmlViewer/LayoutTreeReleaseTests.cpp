// Trees freed on the release thread: every tree handed over is freed, no more than the
// bound wait at once, and a tree whose nodes stand in a document's id index is freed
// before the hand-over returns (the index is the document's, not the release thread's).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/TreeRelease.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Parser/HtmlParser.h"

using namespace HtmlViewer;

namespace {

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
    const std::string html = LongTable(2000);
    int mostWaiting = 0;
    for (int i = 0; i < 20; ++i) {
        ReleaseTreeAside(ParseHtmlTreeLight(html));
        mostWaiting = std::max(mostWaiting, TreesAwaitingRelease());
    }
    EXPECT_LE(mostWaiting, MaxTreesAwaitingRelease);
    WaitForTreeReleases();
    EXPECT_EQ(TreesAwaitingRelease(), 0);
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
    ReleaseTreeAside(section->Detach());
    EXPECT_EQ(document->FindNodeById(id), nullptr);
    EXPECT_EQ(TreesAwaitingRelease(), 0);
}

TEST(TreeRelease, AHolderHandsOverOnlyATreeOfALongText)
{
    WaitForTreeReleases();
    {
        TTreeReleasedAside shortText(TreeReleaseAsideMinBytes - 1);
        shortText.Tree = ParseHtmlTreeLight("<p>short</p>");
        EXPECT_FALSE(shortText.Aside);
    }
    EXPECT_EQ(TreesAwaitingRelease(), 0);
    {
        TTreeReleasedAside longText(TreeReleaseAsideMinBytes);
        longText.Tree = ParseHtmlTreeLight(LongTable(100));
        EXPECT_TRUE(longText.Aside);
    }
    WaitForTreeReleases();
    EXPECT_EQ(TreesAwaitingRelease(), 0);
}
