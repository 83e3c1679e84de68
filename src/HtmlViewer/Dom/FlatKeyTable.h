#pragma once

// A hash table from non-zero 64-bit keys (node ids, node addresses) to small values, in
// one array: open addressing with linear probing, at most half full, deletion by moving
// the rest of the cluster back (no tombstones). The array's size is any multiple of 16,
// not a power of two: a table sized for its entries takes room in proportion to them,
// where rounding up to a power of two took up to twice that and grew in steps of four
// between one count and its double. The standard unordered containers make
// one allocation per entry and chase a pointer per look-up; over the hundreds of
// thousands of nodes of a long mail that memory traffic, not the work, set the time.
// Key 0 marks an empty slot and is never stored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace HtmlViewer {

template <typename TValue>
class TFlatKeyTable {
public:
    size_t Size() const { return FSize; }
    bool Empty() const { return FSize == 0; }
    // The bytes the slots hold (half of them or more empty).
    size_t SlotBytes() const { return FSlots.capacity() * sizeof(TSlot); }

    // Room for ACount entries without growing again.
    // A table that holds its array already grows at least twofold: callers reserve step
    // by step (the size and a few more), and each step rewrote the array.
    void Reserve(size_t ACount)
    {
        size_t capacity = RoundedCapacity(ACount * 2);
        if (capacity <= FSlots.size())
            return;
        if (!FSlots.empty())
            capacity = std::max(capacity, FSlots.size() * 2);
        Rehash(capacity);
    }

    TValue* Find(uint64_t AKey)
    {
        const size_t at = Locate(AKey);
        return at == npos ? nullptr : &FSlots[at].Value;
    }
    const TValue* Find(uint64_t AKey) const
    {
        const size_t at = Locate(AKey);
        return at == npos ? nullptr : &FSlots[at].Value;
    }
    bool Contains(uint64_t AKey) const { return Locate(AKey) != npos; }

    // The entry of AKey, made with AValue when there was none; the flag tells whether it
    // was made. A zero key is refused (nil, false).
    std::pair<TValue*, bool> TryEmplace(uint64_t AKey, TValue AValue = TValue())
    {
        if (AKey == 0)
            return { nullptr, false };
        if ((FSize + 1) * 2 > FSlots.size())
            Rehash(FSlots.empty() ? 16 : FSlots.size() * 2);
        for (size_t at = Home(AKey);; at = Next(at)) {
            TSlot& slot = FSlots[at];
            if (slot.Key == AKey)
                return { &slot.Value, false };
            if (slot.Key == 0) {
                slot.Key = AKey;
                slot.Value = std::move(AValue);
                ++FSize;
                return { &slot.Value, true };
            }
        }
    }
    // The entry of AKey, made with a default value when there was none.
    TValue& operator[](uint64_t AKey) { return *TryEmplace(AKey).first; }

    bool Erase(uint64_t AKey)
    {
        size_t hole = Locate(AKey);
        if (hole == npos)
            return false;
        // Moves each later entry of the cluster into the hole when the hole lies on its
        // way from its home slot, so every remaining key is still found by probing.
        for (size_t at = Next(hole); FSlots[at].Key != 0; at = Next(at)) {
            const size_t home = Home(FSlots[at].Key);
            const bool between = hole <= at ? (home <= hole || home > at) : (home <= hole && home > at);
            if (between) {
                FSlots[hole] = std::move(FSlots[at]);
                hole = at;
            }
        }
        FSlots[hole] = TSlot();
        --FSize;
        return true;
    }

    void Clear()
    {
        FSlots.clear();
        FSize = 0;
    }
    // Empties the table and keeps its array: as many entries go in again without growth.
    void ClearKeepingRoom()
    {
        std::fill(FSlots.begin(), FSlots.end(), TSlot());
        FSize = 0;
    }

    // Calls AVisit(key, value) for every entry, in no particular order.
    template <typename F>
    void ForEach(F&& AVisit)
    {
        for (TSlot& slot : FSlots)
            if (slot.Key != 0)
                AVisit(slot.Key, slot.Value);
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    struct TSlot {
        uint64_t Key = 0;
        TValue Value {};
    };

    static size_t RoundedCapacity(size_t ASlots) { return std::max<size_t>(16, (ASlots + 15) / 16 * 16); }

    size_t Home(uint64_t AKey) const
    {
        // Fibonacci hashing, whose high bits spread consecutive ids and aligned addresses
        // evenly, scaled to the array by a multiply-high (of any size, unlike a shift).
        const uint64_t mixed = AKey * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>((static_cast<unsigned __int128>(mixed) * FSlots.size()) >> 64);
    }

    size_t Next(size_t AAt) const { return AAt + 1 == FSlots.size() ? 0 : AAt + 1; }

    size_t Locate(uint64_t AKey) const
    {
        if (AKey == 0 || FSize == 0)
            return npos;
        for (size_t at = Home(AKey);; at = Next(at)) {
            if (FSlots[at].Key == AKey)
                return at;
            if (FSlots[at].Key == 0)
                return npos;
        }
    }

    void Rehash(size_t ACapacity)
    {
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(ACapacity, TSlot());
        for (TSlot& slot : old) {
            if (slot.Key == 0)
                continue;
            size_t at = Home(slot.Key);
            while (FSlots[at].Key != 0)
                at = Next(at);
            FSlots[at] = std::move(slot);
        }
    }

    std::vector<TSlot> FSlots;
    size_t FSize = 0;
};

// A node address as a table key.
inline uint64_t NodeKey(const void* ANode)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ANode));
}

// A set of node addresses (nil included) in one flat table.
class THtmlNodeSet {
public:
    THtmlNodeSet() = default;
    template <typename TIterator>
    THtmlNodeSet(TIterator AFirst, TIterator ALast)
    {
        FTable.Reserve(static_cast<size_t>(std::distance(AFirst, ALast)));
        for (; AFirst != ALast; ++AFirst)
            Insert(*AFirst);
    }

    // True when ANode was not in the set yet.
    bool Insert(const void* ANode)
    {
        if (ANode == nullptr) {
            const bool inserted = !FHasNil;
            FHasNil = true;
            return inserted;
        }
        return FTable.TryEmplace(NodeKey(ANode), true).second;
    }
    template <typename TIterator>
    void Insert(TIterator AFirst, TIterator ALast)
    {
        for (; AFirst != ALast; ++AFirst)
            Insert(*AFirst);
    }
    bool Contains(const void* ANode) const { return ANode == nullptr ? FHasNil : FTable.Contains(NodeKey(ANode)); }
    size_t Size() const { return FTable.Size() + (FHasNil ? 1 : 0); }

private:
    TFlatKeyTable<bool> FTable;
    bool FHasNil = false;
};

}
