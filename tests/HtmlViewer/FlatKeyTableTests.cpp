#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"

using namespace HtmlViewer;

namespace {

// Keys of the kinds the engine stores: dense node ids, ids eight apart (source ids),
// aligned addresses, and keys that share their home slot.
std::vector<uint64_t> Keys(int AKind, size_t ACount)
{
    std::vector<uint64_t> keys;
    for (size_t i = 1; i <= ACount; ++i) {
        switch (AKind) {
        case 0: keys.push_back(i); break;
        case 1: keys.push_back(i * 8 + 2); break;
        case 2: keys.push_back(0x7f0000000000ull + i * 256); break;
        default: keys.push_back(i << 40); break; // the low bits the table masks are all equal
        }
    }
    return keys;
}

}

// Random inserts, look-ups and erases against the standard map: erasing moves entries back
// inside their cluster, which is where an open-addressing table loses keys if it errs. A
// table grown from empty and one reserved first (its array, and each doubling of it, of a
// size that is no power of two: the clusters wrap at any end).
TEST(FlatKeyTable, AgreesWithTheStandardMapThroughInsertsAndErases)
{
    for (const size_t reserved : { size_t(0), size_t(700) })
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        SCOPED_TRACE(reserved);
        const std::vector<uint64_t> keys = Keys(kind, 3000);
        std::mt19937 random(17u + static_cast<unsigned>(kind));
        TFlatKeyTable<int> table;
        table.Reserve(reserved);
        std::unordered_map<uint64_t, int> expected;
        for (int step = 0; step < 40000; ++step) {
            const uint64_t key = keys[random() % keys.size()];
            switch (random() % 3) {
            case 0: {
                const int value = static_cast<int>(random() % 1000);
                const auto [entry, inserted] = table.TryEmplace(key, value);
                const auto [where, added] = expected.try_emplace(key, value);
                ASSERT_EQ(inserted, added);
                ASSERT_EQ(*entry, where->second);
                break;
            }
            case 1:
                ASSERT_EQ(table.Erase(key), expected.erase(key) == 1);
                break;
            default: {
                const int* found = table.Find(key);
                const auto where = expected.find(key);
                ASSERT_EQ(found != nullptr, where != expected.end());
                if (found != nullptr) {
                    ASSERT_EQ(*found, where->second);
                }
            }
            }
            ASSERT_EQ(table.Size(), expected.size());
        }
        // Every key is where the map says it is, and nothing else is in the table.
        for (uint64_t key : keys) {
            const int* found = table.Find(key);
            const auto where = expected.find(key);
            ASSERT_EQ(found != nullptr, where != expected.end()) << key;
        }
        size_t visited = 0;
        table.ForEach([&](uint64_t key, int value) {
            ++visited;
            EXPECT_EQ(expected.at(key), value);
        });
        EXPECT_EQ(visited, expected.size());
    }
}

TEST(FlatKeyTable, ZeroIsNeverAKeyAndNilIsAMemberOfNodeSets)
{
    TFlatKeyTable<int> table;
    EXPECT_EQ(table.TryEmplace(0, 5).first, nullptr);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Size(), 0u);

    int a = 0;
    int b = 0;
    THtmlNodeSet set;
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_TRUE(set.Insert(nullptr));
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_TRUE(set.Insert(&a));
    EXPECT_FALSE(set.Insert(&a));
    EXPECT_TRUE(set.Contains(nullptr));
    EXPECT_TRUE(set.Contains(&a));
    EXPECT_FALSE(set.Contains(&b));
    EXPECT_EQ(set.Size(), 2u);
}

// A table reserved for its entries takes room in proportion to them: one entry more than a
// power of two took twice the room (and a count and its double four times).
TEST(FlatKeyTable, ReservedRoomIsInProportionToTheEntries)
{
    const auto bytesFor = [](size_t ACount) {
        TFlatKeyTable<int> table;
        table.Reserve(ACount);
        return table.SlotBytes();
    };
    const size_t slot = bytesFor(1) / 16;
    for (const size_t count : { size_t(100), size_t(1000), size_t(1024), size_t(1025), size_t(3000), size_t(4097) }) {
        SCOPED_TRACE(count);
        EXPECT_GE(bytesFor(count), 2 * count * slot);
        EXPECT_LE(bytesFor(count), (2 * count + 16) * slot);
        EXPECT_LE(bytesFor(count + 1) - bytesFor(count), 16 * slot);
    }
}

// Reserving step by step (the size and one more, as a walk reserves for the children it
// meets) grows the array twofold at a time: a few sizes in all, not one per step.
TEST(FlatKeyTable, ReservingStepByStepGrowsTwofold)
{
    TFlatKeyTable<int> table;
    std::vector<size_t> sizes;
    for (uint64_t key = 1; key <= 10000; ++key) {
        table.Reserve(table.Size() + 1);
        table.TryEmplace(key, 1);
        if (sizes.empty() || sizes.back() != table.SlotBytes())
            sizes.push_back(table.SlotBytes());
    }
    EXPECT_LE(sizes.size(), 12u);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_GE(sizes[i], 2 * sizes[i - 1]);
}
