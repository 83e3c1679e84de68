#pragma once

// A hash table from non-zero 64-bit keys (node ids, node addresses) to small values, in
// one array: open addressing with linear probing, at most half full, deletion by moving
// the rest of the cluster back (no tombstones). The standard unordered containers make
// one allocation per entry and chase a pointer per look-up; over the hundreds of
// thousands of nodes of a long mail that memory traffic, not the work, set the time.
// Key 0 marks an empty slot and is never stored.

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
    void Reserve(size_t ACount)
    {
        size_t capacity = 16;
        while (capacity < ACount * 2)
            capacity *= 2;
        if (capacity > FSlots.size())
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
        const size_t mask = FSlots.size() - 1;
        for (size_t at = Home(AKey);; at = (at + 1) & mask) {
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
        const size_t mask = FSlots.size() - 1;
        for (size_t at = (hole + 1) & mask; FSlots[at].Key != 0; at = (at + 1) & mask) {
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

    size_t Home(uint64_t AKey) const
    {
        // Fibonacci hashing: consecutive ids and aligned addresses spread evenly.
        return static_cast<size_t>((AKey * 0x9E3779B97F4A7C15ull) >> FShift);
    }

    size_t Locate(uint64_t AKey) const
    {
        if (AKey == 0 || FSize == 0)
            return npos;
        const size_t mask = FSlots.size() - 1;
        for (size_t at = Home(AKey);; at = (at + 1) & mask) {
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
        int bits = 0;
        while ((size_t(1) << bits) < ACapacity)
            ++bits;
        FShift = 64 - bits;
        const size_t mask = ACapacity - 1;
        for (TSlot& slot : old) {
            if (slot.Key == 0)
                continue;
            size_t at = Home(slot.Key);
            while (FSlots[at].Key != 0)
                at = (at + 1) & mask;
            FSlots[at] = std::move(slot);
        }
    }

    std::vector<TSlot> FSlots;
    size_t FSize = 0;
    int FShift = 60;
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
