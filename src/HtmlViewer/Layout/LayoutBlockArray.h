#pragma once

// A document's layout blocks as its holders keep them: the layout cache, the prepared
// document (and its cache), the viewport and the scene warm-up thread share one
// immutable array instead of each copying it (a 1 MB mail's blocks are tens of
// megabytes). Reading goes through the const accessors; the first change through
// Mutable() copies the array when anyone else still holds it, so a holder never sees
// another's edit.
//
// Every array a holder sets and every Mutable() call takes a new revision: a result
// built from the blocks (the layout kernel) keeps the revision it was built from, and
// an edit that hands that result on can tell whether anything changed the blocks since.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

class THtmlLayoutBlockArray {
public:
    using const_iterator = THtmlLayoutBlocks::const_iterator;

    THtmlLayoutBlockArray() = default;
    THtmlLayoutBlockArray(THtmlLayoutBlocks ABlocks)
        : FBlocks(std::make_shared<THtmlLayoutBlocks>(std::move(ABlocks)))
        , FOwned(true)
        , FRevision(NextRevision())
    {
    }
    THtmlLayoutBlockArray(std::initializer_list<THtmlLayoutBlock> ABlocks)
        : THtmlLayoutBlockArray(THtmlLayoutBlocks(ABlocks))
    {
    }
    // Shares an array that others hold read-only (the layout cache's).
    THtmlLayoutBlockArray(THtmlSharedLayoutBlocks ABlocks)
        : FBlocks(std::move(ABlocks))
        , FRevision(NextRevision())
    {
    }

    const THtmlLayoutBlocks& Get() const { return FBlocks != nullptr ? *FBlocks : Empty(); }
    operator const THtmlLayoutBlocks&() const { return Get(); }
    // The shared array (null while empty and never set), for a holder that keeps it.
    const THtmlSharedLayoutBlocks& Shared() const { return FBlocks; }
    // Whether both hold the same array.
    bool SharesBlocksWith(const THtmlLayoutBlockArray& AOther) const { return FBlocks == AOther.FBlocks; }
    // Never 0; another value after every change that may have touched the blocks.
    uint64_t Revision() const { return FRevision; }

    // The array to change: this holder's own, copied first when another holds it too.
    THtmlLayoutBlocks& Mutable()
    {
        if (FBlocks == nullptr || !FOwned || FBlocks.use_count() > 1) {
            FBlocks = std::make_shared<THtmlLayoutBlocks>(Get());
            FOwned = true;
        }
        // The caller may change any block through the reference.
        FRevision = NextRevision();
        // Made here as a mutable array and held by no one else.
        return const_cast<THtmlLayoutBlocks&>(*FBlocks);
    }

    size_t size() const { return Get().size(); }
    bool empty() const { return Get().empty(); }
    const THtmlLayoutBlock& operator[](size_t AIndex) const { return Get()[AIndex]; }
    const THtmlLayoutBlock& at(size_t AIndex) const { return Get().at(AIndex); }
    const THtmlLayoutBlock& front() const { return Get().front(); }
    const THtmlLayoutBlock& back() const { return Get().back(); }
    const_iterator begin() const { return Get().begin(); }
    const_iterator end() const { return Get().end(); }

    void clear()
    {
        FBlocks.reset();
        FOwned = false;
        FRevision = NextRevision();
    }
    void push_back(THtmlLayoutBlock ABlock) { Mutable().push_back(std::move(ABlock)); }
    void resize(size_t ACount) { Mutable().resize(ACount); }
    void assign(size_t ACount, const THtmlLayoutBlock& ABlock) { Mutable().assign(ACount, ABlock); }

private:
    static const THtmlLayoutBlocks& Empty()
    {
        static const THtmlLayoutBlocks empty;
        return empty;
    }
    static uint64_t NextRevision()
    {
        static std::atomic<uint64_t> last { 0 };
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    std::shared_ptr<const THtmlLayoutBlocks> FBlocks;
    // Whether FBlocks was made by a holder as its own (and may change while unshared).
    bool FOwned = false;
    uint64_t FRevision = NextRevision();
};

}
