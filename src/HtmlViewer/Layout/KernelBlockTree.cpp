/*
 * Resolves parent, child ordinal and child list of the blocks from their node paths, then keeps
 * what measuring works out. Lookups use the block index and the exact bits of the floats; on a
 * miss the caller computes the value and stores it. Estimated lines have a second way in: a digest
 * of the block's line inputs finds them in the memo of an earlier build, and lines found there or
 * stored here for valid blocks go into the memo for the next one. The work counters are
 * process-wide and separate from any tree.
 */
#include "HtmlViewer/Layout/KernelBlockTree.h"

#include <atomic>
#include <string_view>

#include "HtmlViewer/Layout/KernelMeasure.h"

namespace HtmlViewer {

namespace {

    std::atomic<uint64_t> ContainerHeightCount { 0 };
    std::atomic<uint64_t> FlexLayoutCount { 0 };
    std::atomic<uint64_t> GridLayoutCount { 0 };
    std::atomic<uint64_t> GridPlacementStepCount { 0 };
    std::atomic<uint64_t> TableColumnSolveCount { 0 };
    std::atomic<uint64_t> ParentSearchStepCount { 0 };
    std::atomic<uint64_t> LineEstimateCount { 0 };
    std::atomic<uint64_t> LineDigestCount { 0 };
    std::atomic<uint64_t> PlacedBlockCount { 0 };

}

// A block enters byPath only after its own search, so a parent's index is smaller than its child's
// and no block becomes its own parent.
THtmlKernelBlockTree::THtmlKernelBlockTree(const THtmlLayoutBlocks& ABlocks)
    : Blocks(ABlocks)
{
    const size_t count = Blocks.size();
    Parents.assign(count, -1);
    ChildOrdinals.assign(count, -1);
    Children.resize(count);

    // Parents by node path: the named parent path when an earlier block has it, else the
    // nearest ancestor path (cut at "/") that an earlier block has. A later block with
    // the same path replaces the earlier one in the map.
    //
    // The ancestors a search passed keep what it found above them (a path with a block,
    // or none), so that the siblings of a deep element without a block of its own do not
    // walk up the whole depth each. The paths passed form runs up to what was found; a
    // block whose path is one of them can change what lies above the paths below it, so
    // its arrival forgets them all (a block after a descendant's block: rare).
    std::unordered_map<THtmlNodePath, int32_t, THtmlNodePathHash> byPath;
    std::unordered_map<THtmlNodePath, THtmlNodePath, THtmlNodePathHash> above;
    std::vector<THtmlNodePath> passed;
    byPath.reserve(count);
    uint64_t steps = 0;
    for (size_t i = 0; i < count; ++i) {
        const THtmlLayoutBlock& block = Blocks[i];
        int32_t parent = -1;
        if (!block.ParentNodePath.empty()) {
            auto found = byPath.find(block.ParentNodePath);
            if (found != byPath.end())
                parent = found->second;
        }
        if (parent < 0) {
            THtmlNodePath nearest;
            passed.clear();
            // With a block only at a/b, the search for a/b/c/d/e looks at a/b/c/d and a/b/c, stops
            // at a/b and notes a/b for both passed paths. A sibling a/b/c/d/f then ends after one
            // step. An empty entry in the map ends the search too: nothing above has a block.
            for (THtmlNodePath path = block.SourceNodePath.Parent(); !path.empty(); path = path.Parent()) {
                ++steps;
                if (byPath.contains(path)) {
                    nearest = path;
                    break;
                }
                auto known = above.find(path);
                if (known != above.end()) {
                    nearest = known->second;
                    break;
                }
                passed.push_back(path);
            }
            for (THtmlNodePath& path : passed)
                above.emplace(std::move(path), nearest);
            // The memo holds paths, not indices, so a later block that replaced an earlier one at
            // the same path is picked up here.
            if (!nearest.empty())
                parent = byPath.at(nearest);
        }
        Parents[i] = parent;
        if (!block.SourceNodePath.empty()) {
            if (!above.empty() && above.contains(block.SourceNodePath))
                above.clear();
            byPath[block.SourceNodePath] = static_cast<int32_t>(i);
        }
    }
    ParentSearchStepCount.fetch_add(steps, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i) {
        int32_t parent = Parents[i];
        if (parent < 0)
            continue;
        // Reading the size before the push keeps Children[parent][ChildOrdinals[i]] == i, with the
        // lists in ascending block order.
        ChildOrdinals[i] = static_cast<int32_t>(Children[parent].size());
        Children[parent].push_back(static_cast<int32_t>(i));
    }
}

// Widths match bit for bit, without tolerance; AHeight stays untouched on a miss.
bool THtmlKernelBlockTree::FindHeight(int32_t AIndex, float AWidth, float& AHeight) const
{
    auto found = FHeights.find(TKey { AIndex, Bits(AWidth), 0, 0, 0 });
    if (found == FHeights.end())
        return false;
    AHeight = found->second;
    return true;
}

void THtmlKernelBlockTree::StoreHeight(int32_t AIndex, float AWidth, float AHeight)
{
    FHeights[TKey { AIndex, Bits(AWidth), 0, 0, 0 }] = AHeight;
}

// Digests a block on the first request only. NoDigest marks a slot not yet filled, while a digest
// of 0 makes the callers here keep the block's lines out of the memos between builds. AIndex is
// not checked, so callers test IsBlock first.
uint64_t THtmlKernelBlockTree::LineDigest(int32_t AIndex)
{
    if (FLineDigests.empty())
        FLineDigests.assign(Blocks.size(), NoDigest);
    uint64_t& digest = FLineDigests[static_cast<size_t>(AIndex)];
    if (digest == NoDigest) {
        digest = DigestBlockLineInputs(Blocks[AIndex]);
        KernelCounters::CountLineDigest();
    }
    return digest;
}

// Once the slot is filled, LineDigest returns ADigest without reading the block. It must therefore
// come from identical inputs, or FindLines could fetch the lines of another text.
void THtmlKernelBlockTree::AdoptLineDigest(int32_t AIndex, uint64_t ADigest)
{
    if (!IsBlock(AIndex))
        return;
    if (FLineDigests.empty())
        FLineDigests.assign(Blocks.size(), NoDigest);
    FLineDigests[static_cast<size_t>(AIndex)] = ADigest;
}

uint64_t THtmlKernelBlockTree::KnownLineDigest(int32_t AIndex) const
{
    return IsBlock(AIndex) && !FLineDigests.empty() ? FLineDigests[static_cast<size_t>(AIndex)] : NoDigest;
}

THtmlKernelLinesPtr THtmlKernelBlockTree::SharedLines(int32_t AIndex, float AWidth) const
{
    auto found = FLines.find(TKey { AIndex, Bits(AWidth), 0, 0, 0 });
    return found == FLines.end() ? nullptr : found->second;
}

// Writes only to the memo for the next build, so SharedLines does not see these lines. It needs
// FKeptLines, which ReleaseKeptLines gives away, and so has to run before that.
void THtmlKernelBlockTree::KeepLines(int32_t AIndex, float AWidth, const THtmlKernelLinesPtr& ALines)
{
    if (!IsBlock(AIndex) || ALines == nullptr)
        return;
    if (const uint64_t digest = LineDigest(AIndex); digest != 0)
        FKeptLines->Store(digest, AWidth, ALines);
}

const THtmlKernelBlockTree::TLines* THtmlKernelBlockTree::FindLines(int32_t AIndex, float AWidth)
{
    const TKey key { AIndex, Bits(AWidth), 0, 0, 0 };
    auto found = FLines.find(key);
    if (found != FLines.end())
        return found->second.get();
    // Without an earlier memo the search ends here, which spares digesting the text for nothing.
    if (!FEarlierLines || !IsBlock(AIndex))
        return nullptr;
    const uint64_t digest = LineDigest(AIndex);
    if (digest == 0)
        return nullptr;
    const THtmlKernelLinesPtr* earlier = FEarlierLines->Find(digest, AWidth);
    if (earlier == nullptr)
        return nullptr;
    // The kept memo carries the hit on to the next build; the entry in FLines lets a repeated
    // request in this build return before the digest lookup.
    FKeptLines->Store(digest, AWidth, *earlier);
    return FLines.emplace(key, *earlier).first->second.get();
}

const THtmlKernelBlockTree::TLines& THtmlKernelBlockTree::StoreLines(int32_t AIndex, float AWidth, TLines ALines)
{
    THtmlKernelLinesPtr lines = std::make_shared<const TLines>(std::move(ALines));
    if (IsBlock(AIndex))
        if (const uint64_t digest = LineDigest(AIndex); digest != 0)
            FKeptLines->Store(digest, AWidth, lines);
    auto& slot = FLines[TKey { AIndex, Bits(AWidth), 0, 0, 0 }];
    slot = std::move(lines);
    return *slot;
}

const std::vector<THtmlKernelItemBox>* THtmlKernelBlockTree::FindContainerLayout(int32_t AContainer,
    const THtmlRectF& ARect) const
{
    auto found = FLayouts.find(TKey { AContainer, Bits(ARect.Left), Bits(ARect.Top), Bits(ARect.Right), Bits(ARect.Bottom) });
    return found == FLayouts.end() ? nullptr : &found->second;
}

// The reference survives stores under other keys, because unordered_map does not move its elements
// when it rehashes. Storing the same container and rectangle again overwrites the vector behind
// it.
const std::vector<THtmlKernelItemBox>& THtmlKernelBlockTree::StoreContainerLayout(int32_t AContainer,
    const THtmlRectF& ARect, std::vector<THtmlKernelItemBox> AItems)
{
    auto& slot = FLayouts[TKey { AContainer, Bits(ARect.Left), Bits(ARect.Top), Bits(ARect.Right), Bits(ARect.Bottom) }];
    slot = std::move(AItems);
    return slot;
}

int32_t THtmlKernelBlockTree::CellTextWeight(int32_t ABlock, size_t ACell)
{
    // The block fills the upper 32 bits and the cell the lower: block 2, cell 3 gives 0x200000003.
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(ABlock)) << 32) | static_cast<uint32_t>(ACell);
    auto found = FCellWeights.find(key);
    if (found == FCellWeights.end())
        found = FCellWeights.emplace(key, CountCellTextWeight(Blocks[ABlock].Table().CellItems[ACell])).first;
    return found->second;
}

TLayoutKernelWorkCounters LayoutKernelWorkCounters()
{
    // The values are matched to the struct's fields by position and share one type, so a swapped
    // pair would still compile. The counters are loaded one after another, which is no common
    // snapshot while a build is running.
    return { ContainerHeightCount.load(), FlexLayoutCount.load(), GridLayoutCount.load(), GridPlacementStepCount.load(),
        TableColumnSolveCount.load(), ParentSearchStepCount.load(), LineEstimateCount.load(), LineDigestCount.load(),
        PlacedBlockCount.load() };
}

namespace KernelCounters {
    void CountContainerHeight() { ContainerHeightCount.fetch_add(1, std::memory_order_relaxed); }
    void CountLineEstimate() { LineEstimateCount.fetch_add(1, std::memory_order_relaxed); }
    void CountLineDigest() { LineDigestCount.fetch_add(1, std::memory_order_relaxed); }
    void CountPlacedBlocks(uint64_t ACount) { PlacedBlockCount.fetch_add(ACount, std::memory_order_relaxed); }
    void CountFlexLayout() { FlexLayoutCount.fetch_add(1, std::memory_order_relaxed); }
    void CountGridLayout() { GridLayoutCount.fetch_add(1, std::memory_order_relaxed); }
    void CountGridPlacementSteps(uint64_t ASteps) { GridPlacementStepCount.fetch_add(ASteps, std::memory_order_relaxed); }
    void CountTableColumnSolve() { TableColumnSolveCount.fetch_add(1, std::memory_order_relaxed); }
}

}
