#include "HtmlViewer/Text/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HtmlViewer;

TEST(Graphemes, SplitTable)
{
    const std::string eAcute = "e\xCC\x81";                            // e + U+0301
    const std::string thumbsTone = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // U+1F44D U+1F3FD
    const std::string zwj = "\xE2\x80\x8D";
    const std::string family = "\xF0\x9F\x91\xA8" + zwj + "\xF0\x9F\x91\xA9" + zwj + "\xF0\x9F\x91\xA7";
    const std::string flagDe = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // U+1F1E9 U+1F1EA
    const std::string heartVs = "\xE2\x9D\xA4\xEF\xB8\x8F";        // U+2764 U+FE0F
    const std::string tagFlag = "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF"; // U+1F3F4 tags
    struct Case {
        std::string Text;
        std::vector<std::string> Clusters;
    };
    const Case cases[] = {
        { "", {} },
        { "ab", { "a", "b" } },
        { eAcute + "x", { eAcute, "x" } },
        { "a" + thumbsTone + "b", { "a", thumbsTone, "b" } },
        { family, { family } },
        { flagDe + flagDe, { flagDe, flagDe } },
        // Three regional indicators: a pair and a lone one.
        { flagDe + "\xF0\x9F\x87\xA9", { flagDe, "\xF0\x9F\x87\xA9" } },
        { heartVs + "!", { heartVs, "!" } },
        { tagFlag, { tagFlag } },
        { "\r\n\n", { "\r\n", "\n" } },
        // Extenders after CR LF are not taken in; a ZWJ at the end stays in its cluster.
        { "\r\n\xCC\x81", { "\r\n", "\xCC\x81" } },
        { "a" + zwj, { "a" + zwj } },
        // A malformed byte is one cluster of its own.
        { "a\xFF" "b", { "a", "\xFF", "b" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<std::string> clusters;
        for (std::string_view cluster : SplitGraphemeClusters(c.Text))
            clusters.emplace_back(cluster);
        EXPECT_EQ(clusters, c.Clusters);
        EXPECT_EQ(CountGraphemeClusters(c.Text), static_cast<int32_t>(c.Clusters.size()));
    }
}

TEST(Graphemes, ReadMovesTheIndexAndStopsAtTheEnd)
{
    const std::string text = "e\xCC\x81z";
    size_t index = 0;
    EXPECT_EQ(ReadGraphemeCluster(text, index), "e\xCC\x81");
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(ReadGraphemeCluster(text, index), "z");
    EXPECT_EQ(ReadGraphemeCluster(text, index), "");
    EXPECT_EQ(index, 4u);
    index = 99;
    EXPECT_EQ(ReadGraphemeCluster(text, index), "");
    EXPECT_EQ(index, 99u);
}
