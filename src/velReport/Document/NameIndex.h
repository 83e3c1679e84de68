#pragma once

// The report's index of element names. Open addressing with linear probing over a
// power-of-two table of 16-byte slots (the upper half of the name's hash, the place of the
// name in one character block, the element); the names stand one after the other in that
// block, in the order they were added, each after its length. A look-up reads one slot,
// and the name only where the hash matches: two places in memory, one of them in the order
// the names came, where a node-based map reads a bucket and two nodes scattered over the
// heap. Removed names leave a tombstone until the next rebuild, which also packs the block.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velReport {

class TvrElement;

class TvrNameIndex {
public:
    TvrElement* Find(std::string_view AName) const
    {
        if (FSlots.empty())
            return nullptr;
        const uint64_t hash = Hash(AName);
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = FSlots.size() - 1;
        for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
            const TSlot& slot = FSlots[at];
            if (slot.Element == nullptr) {
                if (slot.Offset == Empty)
                    return nullptr;
                continue;
            }
            if (slot.Tag == tag && NameAt(slot.Offset) == AName)
                return slot.Element;
        }
    }

    // AName must not be in the index; AElement must not be nil.
    void Insert(std::string_view AName, TvrElement* AElement)
    {
        if ((FLive + FTombstones + 1) * 4 > FSlots.size() * 3)
            Rebuild(FLive + 1);
        const uint64_t hash = Hash(AName);
        Place(hash, Append(AName), AElement);
        ++FLive;
    }

    // Removes AName where it names AElement.
    void Erase(std::string_view AName, const TvrElement* AElement)
    {
        if (FSlots.empty())
            return;
        const uint64_t hash = Hash(AName);
        const uint32_t tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = FSlots.size() - 1;
        for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
            TSlot& slot = FSlots[at];
            if (slot.Element == nullptr) {
                if (slot.Offset == Empty)
                    return;
                continue;
            }
            if (slot.Tag == tag && NameAt(slot.Offset) == AName) {
                if (slot.Element != AElement)
                    return;
                slot.Element = nullptr;
                --FLive;
                ++FTombstones;
                return;
            }
        }
    }

    void Clear()
    {
        FSlots.clear();
        FChars.clear();
        FLive = 0;
        FTombstones = 0;
    }

    size_t Size() const { return FLive; }

private:
    static constexpr uint32_t Empty = UINT32_MAX;

    struct TSlot {
        uint32_t Tag = 0;
        uint32_t Offset = Empty;
        TvrElement* Element = nullptr;
    };

    static uint64_t Hash(std::string_view AName) { return std::hash<std::string_view> {}(AName); }

    std::string_view NameAt(uint32_t AOffset) const
    {
        uint32_t length = 0;
        std::memcpy(&length, FChars.data() + AOffset, sizeof length);
        return std::string_view(FChars.data() + AOffset + sizeof length, length);
    }

    uint32_t Append(std::string_view AName)
    {
        if (FChars.size() + sizeof(uint32_t) + AName.size() >= Empty)
            throw std::length_error("Der Namensindex des Reports ist voll.");
        const uint32_t offset = static_cast<uint32_t>(FChars.size());
        const uint32_t length = static_cast<uint32_t>(AName.size());
        FChars.append(reinterpret_cast<const char*>(&length), sizeof length);
        FChars.append(AName);
        return offset;
    }

    void Place(uint64_t AHash, uint32_t AOffset, TvrElement* AElement)
    {
        const size_t mask = FSlots.size() - 1;
        size_t at = static_cast<size_t>(AHash) & mask;
        while (FSlots[at].Element != nullptr)
            at = (at + 1) & mask;
        TSlot& slot = FSlots[at];
        if (slot.Offset != Empty)
            --FTombstones;
        slot.Tag = static_cast<uint32_t>(AHash >> 32);
        slot.Offset = AOffset;
        slot.Element = AElement;
    }

    // A table for at least ANeeded names at most half full, the live names moved into a
    // packed block in the order they stand in the old one.
    void Rebuild(size_t ANeeded)
    {
        size_t size = 16;
        while (size < ANeeded * 2)
            size *= 2;
        std::vector<TSlot> old;
        old.swap(FSlots);
        std::string chars;
        chars.swap(FChars);
        FSlots.assign(size, TSlot {});
        FTombstones = 0;
        std::vector<const TSlot*> live;
        live.reserve(FLive);
        for (const TSlot& slot : old)
            if (slot.Element != nullptr)
                live.push_back(&slot);
        std::sort(live.begin(), live.end(), [](const TSlot* A, const TSlot* B) { return A->Offset < B->Offset; });
        FChars.reserve(chars.size());
        for (const TSlot* slot : live) {
            uint32_t length = 0;
            std::memcpy(&length, chars.data() + slot->Offset, sizeof length);
            const std::string_view name(chars.data() + slot->Offset + sizeof length, length);
            Place(Hash(name), Append(name), slot->Element);
        }
    }

    std::vector<TSlot> FSlots;
    std::string FChars;
    size_t FLive = 0;
    size_t FTombstones = 0;
};

}
