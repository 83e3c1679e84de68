#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HtmlViewer/Text/TextTable.h"

using namespace HtmlViewer;

// Entries keep their addresses while the table grows (the layout memo keeps pointers to
// them), every text is found again with its value, texts that differ only late or share
// a hash's low bits stay apart, and Clear empties the table for reuse.
TEST(TextTable, EntriesStayPutAndAreFoundAgain)
{
    TTextTable<int> table;
    std::vector<TTextTable<int>::TEntry*> entries;
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i)
        texts.push_back(i % 2 == 0 ? "word" + std::to_string(i) : std::string(40, 'x') + std::to_string(i));
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(table.Find(texts[i], TTextTable<int>::Hash(texts[i])), nullptr);
        entries.push_back(table.TryAdd(texts[i], static_cast<int>(i)));
    }
    EXPECT_EQ(table.Size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        TTextTable<int>::TEntry* found = table.Find(texts[i], TTextTable<int>::Hash(texts[i]));
        ASSERT_EQ(found, entries[i]) << texts[i];
        EXPECT_EQ(found->Key, texts[i]);
        EXPECT_EQ(found->Value, static_cast<int>(i));
    }
    // An existing entry keeps its value.
    EXPECT_EQ(table.TryAdd(texts[7], -1), entries[7]);
    EXPECT_EQ(entries[7]->Value, 7);
    EXPECT_EQ(table.Size(), texts.size());
    // The same hash for two texts: both kept, each found by its own text.
    TTextTable<int> collisions;
    collisions.Add("a", 5)->Value = 1;
    collisions.Add("b", 5)->Value = 2;
    collisions.Add("c", 5 + 32)->Value = 3;
    EXPECT_EQ(collisions.Find("a", 5)->Value, 1);
    EXPECT_EQ(collisions.Find("b", 5)->Value, 2);
    EXPECT_EQ(collisions.Find("c", 5 + 32)->Value, 3);
    EXPECT_EQ(collisions.Find("c", 5), nullptr);
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(texts[0], TTextTable<int>::Hash(texts[0])), nullptr);
    EXPECT_EQ(table.TryAdd(texts[0], 9)->Value, 9);
}
