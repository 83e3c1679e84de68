#pragma once

// A table of entries filed by text, for the caches of the text layout.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HtmlViewer/Text/TextKeys.h"

namespace HtmlViewer {

// Entries filed by text whose addresses stay put until Clear: one array of slots (the
// text's hash and the entry, open addressing, at most half full) over entries allocated
// in blocks that double in size, their key texts copied into character blocks of the
// table. A cold layout of a long mail adds tens of thousands of words; a node-based map
// allocated each one alone and chased a pointer per look-up, and that, not the work,
// took a quarter of the time; a string per key still cost an allocation per word (most
// width keys are longer than a string holds in place).
template <typename TValue>
class TTextTable {
public:
    struct TEntry {
        std::string_view Key; // in the table's character blocks, valid until Clear
        TValue Value {};
    };

    size_t Size() const { return FSize; }
    static size_t Hash(std::string_view AKey) { return TTextHash {}(AKey); }

    TEntry* Find(std::string_view AKey, size_t AHash) const
    {
        if (FSlots.empty())
            return nullptr;
        const size_t mask = FSlots.size() - 1;
        for (size_t at = AHash & mask;; at = (at + 1) & mask) {
            const TSlot& slot = FSlots[at];
            if (slot.Entry == nullptr)
                return nullptr;
            if (slot.Hash == AHash && slot.Entry->Key == AKey)
                return slot.Entry;
        }
    }

    // AKey must not be in the table yet.
    TEntry* Add(std::string_view AKey, size_t AHash)
    {
        if ((FSize + 1) * 2 > FSlots.size())
            Grow();
        if (FBlocks.empty() || FUsed == FBlockSize) {
            FBlockSize = FBlocks.empty() ? 8 : std::min<size_t>(FBlockSize * 2, 512);
            FBlocks.push_back(std::make_unique<TEntry[]>(FBlockSize));
            FUsed = 0;
        }
        TEntry* entry = &FBlocks.back()[FUsed++];
        entry->Key = StoreText(AKey);
        Place(entry, AHash);
        ++FSize;
        return entry;
    }

    // The entry of AKey, made with AValue when there was none (an existing value stays).
    TEntry* TryAdd(std::string_view AKey, TValue AValue)
    {
        const size_t hash = Hash(AKey);
        if (TEntry* found = Find(AKey, hash))
            return found;
        TEntry* entry = Add(AKey, hash);
        entry->Value = std::move(AValue);
        return entry;
    }

    void Clear()
    {
        FSlots.clear();
        FBlocks.clear();
        FUsed = 0;
        FBlockSize = 0;
        FSize = 0;
        FTexts.clear();
        FTextUsed = 0;
        FTextBlockSize = 0;
    }

private:
    // A copy of AText in the current character block (a block of its own when it is
    // longer than a block); blocks double in size up to 64 KiB.
    std::string_view StoreText(std::string_view AText)
    {
        if (AText.empty())
            return {};
        if (FTexts.empty() || FTextUsed + AText.size() > FTextBlockSize) {
            const size_t next = FTexts.empty() ? 256 : std::min<size_t>(FTextBlockSize * 2, 65536);
            FTextBlockSize = std::max(AText.size(), next);
            FTexts.push_back(std::make_unique_for_overwrite<char[]>(FTextBlockSize));
            FTextUsed = 0;
        }
        char* at = FTexts.back().get() + FTextUsed;
        std::memcpy(at, AText.data(), AText.size());
        FTextUsed += AText.size();
        return { at, AText.size() };
    }

    struct TSlot {
        size_t Hash = 0;
        TEntry* Entry = nullptr;
    };

    void Place(TEntry* AEntry, size_t AHash)
    {
        const size_t mask = FSlots.size() - 1;
        size_t at = AHash & mask;
        while (FSlots[at].Entry != nullptr)
            at = (at + 1) & mask;
        FSlots[at] = { AHash, AEntry };
    }

    void Grow()
    {
        std::vector<TSlot> old = std::move(FSlots);
        FSlots.assign(old.empty() ? 32 : old.size() * 2, TSlot {});
        for (const TSlot& slot : old)
            if (slot.Entry != nullptr)
                Place(slot.Entry, slot.Hash);
    }

    std::vector<TSlot> FSlots;
    std::vector<std::unique_ptr<TEntry[]>> FBlocks;
    size_t FUsed = 0;
    size_t FBlockSize = 0;
    size_t FSize = 0;
    std::vector<std::unique_ptr<char[]>> FTexts;
    size_t FTextUsed = 0;
    size_t FTextBlockSize = 0;
};


}
