#pragma once

// A document's layout blocks as its holders keep them: the layout cache, the prepared
// document (and its cache), the viewport and the scene warm-up thread share one
// immutable array instead of each copying it (a 1 MB mail's blocks are tens of
// megabytes). Reading goes through the const accessors; the first change through
// Mutable() copies the array when anyone else still holds it, so a holder never sees
// another's edit.

#include <cstddef>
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
    {
    }
    THtmlLayoutBlockArray(std::initializer_list<THtmlLayoutBlock> ABlocks)
        : THtmlLayoutBlockArray(THtmlLayoutBlocks(ABlocks))
    {
    }
    // Shares an array that others hold read-only (the layout cache's).
    THtmlLayoutBlockArray(THtmlSharedLayoutBlocks ABlocks)
        : FBlocks(std::move(ABlocks))
    {
    }

    const THtmlLayoutBlocks& Get() const { return FBlocks != nullptr ? *FBlocks : Empty(); }
    operator const THtmlLayoutBlocks&() const { return Get(); }
    // The shared array (null while empty and never set), for a holder that keeps it.
    const THtmlSharedLayoutBlocks& Shared() const { return FBlocks; }
    // Whether both hold the same array.
    bool SharesBlocksWith(const THtmlLayoutBlockArray& AOther) const { return FBlocks == AOther.FBlocks; }

    // The array to change: this holder's own, copied first when another holds it too.
    THtmlLayoutBlocks& Mutable()
    {
        if (FBlocks == nullptr || !FOwned || FBlocks.use_count() > 1) {
            FBlocks = std::make_shared<THtmlLayoutBlocks>(Get());
            FOwned = true;
        }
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

    std::shared_ptr<const THtmlLayoutBlocks> FBlocks;
    // Whether FBlocks was made by a holder as its own (and may change while unshared).
    bool FOwned = false;
};

}
