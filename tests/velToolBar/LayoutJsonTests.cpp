/*
 * Pins down how band layouts are written to text and read back, and how bands are arranged in
 * rows. The JSON cases compare against exact text, so key order, number form and escaping are
 * fixed, and the reading cases feed sound, sloppy and broken input to ReadBandLayout. That reader
 * fills a list and a locked flag and tells by its result whether the text was a layout. The
 * arranging test works on plain items and needs no widget.
 */
#include "velToolBar/Layout.h"

#include <gtest/gtest.h>

using namespace velToolBar;

namespace {

constexpr const char* Sample = R"({"format":"velToolBar.Layout","version":1,"locked":false,"bands":[{"name":"tbStandard","row":0,"left":2,"visible":true},{"name":"tbInsert","row":0,"left":229,"visible":true}]})";

TEST(ToolBarLayoutJson, WritesTheSampleExactly)
{
    // 229.4 goes out as 229, since positions are written as whole numbers.
    EXPECT_EQ(WriteBandLayout({{"tbStandard", 0, 2, true}, {"tbInsert", 0, 229.4f, true}}, false), Sample);
}

TEST(ToolBarLayoutJson, RoundsHalvesToEvenAndEscapes)
{
    // A half goes to the even neighbour: 228.5 becomes 228 and 229.5 becomes 230. The two UTF-8
    // bytes C3 BC come out as one escape for the code point, and the line feed is escaped as well.
    const std::string text = WriteBandLayout({{"a\xC3\xBC\n", 1, 228.5f, false}, {"b", 2, 229.5f, true}}, true);
    EXPECT_EQ(text, R"({"format":"velToolBar.Layout","version":1,"locked":true,"bands":[{"name":"a\u00FC\u000A","row":1,"left":228,"visible":false},{"name":"b","row":2,"left":230,"visible":true}]})");
    std::vector<TvelBandLayoutEntry> entries;
    bool locked = false;
    ASSERT_TRUE(ReadBandLayout(text, entries, locked));
    EXPECT_TRUE(locked);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "a\xC3\xBC\n");
    EXPECT_FALSE(entries[0].Visible);
    EXPECT_EQ(entries[1].Row, 2);
}

TEST(ToolBarLayoutJson, WritesPositionsOutOfRangeAsBoundedNumbers)
{
    // Both values lie far outside the range of a 32-bit int. They come out held at a thousand
    // million either way, in plain digits without an exponent.
    const std::string text = WriteBandLayout({{"a", 0, 1e30f, true}, {"b", 0, -1e30f, true}}, false);
    EXPECT_NE(text.find(R"("left":1000000000,)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("left":-1000000000,)"), std::string::npos) << text;
}

TEST(ToolBarLayoutJson, ReadsTheSampleWithSpaceAround)
{
    std::vector<TvelBandLayoutEntry> entries;
    // Starts as true, so that the false expected below proves the reader has written the flag.
    bool locked = true;
    ASSERT_TRUE(ReadBandLayout(std::string(" \n") + Sample + "\t ", entries, locked));
    EXPECT_FALSE(locked);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name, "tbInsert");
    EXPECT_EQ(entries[1].Left, 229);
}

TEST(ToolBarLayoutJson, ReadsBandsLeniently)
{
    std::vector<TvelBandLayoutEntry> entries;
    bool locked = false;
    // A band needs a name that is not empty, so the second, third and fourth elements fall away.
    // Fields that are absent or of the wrong type give row 0, left 0 and visible. Reading keeps
    // the fraction of 229.5, although writing would round it.
    ASSERT_TRUE(ReadBandLayout(R"({"format":"velToolBar.Layout","version":1,"extra":[1],"bands":[
        {"name":"a","left":229.5},{"name":""},7,{"row":1},{"name":"b","row":"x","left":"y","visible":3,"z":0}]})",
        entries, locked));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "a");
    EXPECT_FLOAT_EQ(entries[0].Left, 229.5f);
    EXPECT_TRUE(entries[0].Visible);
    EXPECT_EQ(entries[1].Row, 0);
    EXPECT_EQ(entries[1].Left, 0);
    EXPECT_TRUE(entries[1].Visible);
}

TEST(ToolBarLayoutJson, RejectsWhatIsNoLayout)
{
    // The format name is matched with its letter case, and the version must be the number 1, not a
    // string. The last text has the shape of the plain form, but neither part holds a numeric row
    // and left.
    const char* texts[] = {
        "",
        "   ",
        R"({"format":"veltoolbar.layout","version":1})",
        R"({"format":"velToolBar.Layout","version":2})",
        R"({"format":"velToolBar.Layout","version":"1"})",
        R"({"format":"velToolBar.Layout"})",
        R"({"format":"velToolBar.Layout","version":1)",
        "[1,2]",
        "{",
        "nothing here",
        "a:b:c|d:1",
    };
    for (const char* text : texts) {
        // Both start out filled, so a refused text must also clear the list and the flag.
        std::vector<TvelBandLayoutEntry> entries{{"x", 1, 1, true}};
        bool locked = true;
        EXPECT_FALSE(ReadBandLayout(text, entries, locked)) << text;
        EXPECT_TRUE(entries.empty()) << text;
        EXPECT_FALSE(locked) << text;
    }
}

TEST(ToolBarLayoutJson, RefusesDeepNestingWithoutRecursion)
{
    std::string text = R"({"format":"velToolBar.Layout","version":1,"x":)";
    // The brackets balance, so nothing but the depth speaks against this text. A reader that
    // called itself for every level could run out of stack here instead of returning false.
    text += std::string(100000, '[') + std::string(100000, ']') + "}";
    std::vector<TvelBandLayoutEntry> entries;
    bool locked = false;
    EXPECT_FALSE(ReadBandLayout(text, entries, locked));
}

TEST(ToolBarLayoutJson, ReadsThePlainTextForm)
{
    std::vector<TvelBandLayoutEntry> entries;
    bool locked = true;
    // The plain form is name:row:left, with bands parted by a bar. A part with too few fields or a
    // row that is no number is dropped, and the rest still counts.
    ASSERT_TRUE(ReadBandLayout("tbStandard:1:40|broken|tbZoom:x:10", entries, locked));
    EXPECT_FALSE(locked);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "tbStandard");
    EXPECT_EQ(entries[0].Row, 1);
    EXPECT_EQ(entries[0].Left, 40);
    EXPECT_TRUE(entries[0].Visible);

    // A fourth field is ignored. An empty name is kept here, unlike in the JSON form.
    ASSERT_TRUE(ReadBandLayout("tbStandard:0:2|tbInsert:0:229.5:extra|:2:3", entries, locked));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FLOAT_EQ(entries[1].Left, 229.5f);
    EXPECT_EQ(entries[2].Name, "");
    // A decimal comma and nan are no positions, so no band is left and the read fails.
    EXPECT_FALSE(ReadBandLayout("a:1:2,5|b:1:nan", entries, locked));
}

TEST(ToolBarArrange, PacksRenumbersAndFitsFromTheRight)
{
    // Rows 0 and 5 become 0 and 1; a hidden band takes no part.
    std::vector<TvelBandItem> items{{"a", 0, 50, 100, true}, {"b", 5, 0, 80, true}, {"c", 3, 0, 80, false}};
    // With the last argument true the bands are packed: the first lands on the margin 2 although
    // it asks for 50. The result is the number of rows in use.
    EXPECT_EQ(VelToolBarArrange(items, 400, 2, 3, true), 2);
    EXPECT_EQ(items[0].Row, 0);
    EXPECT_EQ(items[0].Left, 2);
    EXPECT_EQ(items[1].Row, 1);
    EXPECT_EQ(items[2].ArrangedRow, -1);
    EXPECT_EQ(items[2].Row, 3);

    // Desired positions, ordered by them; the right edge pushes back but not past the slot.
    std::vector<TvelBandItem> row{{"a", 0, 0, 100, true}, {"b", 0, 300, 100, true}};
    // With the last argument false the desired places count: 0 is raised to the margin 2, while
    // 300 stands, as 300 + 100 ends before 500 - 2.
    EXPECT_EQ(VelToolBarArrange(row, 500, 2, 3, false), 1);
    EXPECT_EQ(row[1].Left, 300);
    row[1].Desired = 350;
    VelToolBarArrange(row, 400, 2, 3, false);
    EXPECT_EQ(row[1].Left, 298); // 400 - 2 - 100
    VelToolBarArrange(row, 150, 2, 3, false);
    EXPECT_EQ(row[1].Left, 105); // its packed slot 2 + 100 + 3
    EXPECT_EQ(row[0].Left, 2);

    std::vector<TvelBandItem> none;
    // No bands at all still give one row.
    EXPECT_EQ(VelToolBarArrange(none, 100, 2, 3, true), 1);
}

}
