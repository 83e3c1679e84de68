#pragma once

// The rarely set fields of a record that the layout makes by the hundred thousand (runs,
// paragraph fragments, layout tokens), held apart: a record without them points at one
// shared empty value, and copies of a record share its fields until one of them changes
// them. The holder is one pointer wide (the count lives with the value, as a shared
// pointer's control block would, but without the second pointer a shared pointer keeps
// in every record that holds it).

#include <atomic>
#include <utility>

namespace HtmlViewer {

template <typename T> class TSharedSideRecord {
public:
    TSharedSideRecord() = default;
    TSharedSideRecord(const TSharedSideRecord& AOther) noexcept : FBlock(AOther.FBlock)
    {
        if (FBlock)
            FBlock->Count.fetch_add(1, std::memory_order_relaxed);
    }
    TSharedSideRecord(TSharedSideRecord&& AOther) noexcept : FBlock(std::exchange(AOther.FBlock, nullptr)) { }
    TSharedSideRecord& operator=(const TSharedSideRecord& AOther) noexcept
    {
        if (AOther.FBlock)
            AOther.FBlock->Count.fetch_add(1, std::memory_order_relaxed);
        Release(std::exchange(FBlock, AOther.FBlock));
        return *this;
    }
    TSharedSideRecord& operator=(TSharedSideRecord&& AOther) noexcept
    {
        if (this != &AOther)
            Release(std::exchange(FBlock, std::exchange(AOther.FBlock, nullptr)));
        return *this;
    }
    ~TSharedSideRecord() { Release(FBlock); }

    const T& Get() const { return FBlock ? FBlock->Value : Empty(); }
    // The record's own value, made (or split from the copies that share it) first.
    T& Mutable()
    {
        if (!FBlock)
            FBlock = new TBlock();
        else if (FBlock->Count.load(std::memory_order_acquire) > 1) {
            TBlock* own = new TBlock(FBlock->Value);
            Release(std::exchange(FBlock, own));
        }
        return FBlock->Value;
    }
    bool IsSet() const { return FBlock != nullptr; }
    // Back to the shared empty value; copies that shared the record keep it.
    void Clear() { Release(std::exchange(FBlock, nullptr)); }

private:
    struct TBlock {
        TBlock() = default;
        explicit TBlock(const T& AValue) : Value(AValue) { }
        std::atomic<long> Count { 1 };
        T Value {};
    };
    static void Release(TBlock* ABlock) noexcept
    {
        if (ABlock && ABlock->Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete ABlock;
    }
    static const T& Empty()
    {
        static const T empty;
        return empty;
    }
    TBlock* FBlock = nullptr;
};

}
