#pragma once

// The block list of one kernel build as a tree: every block's parent block (resolved by
// node path), its ordinal among its parent's children and its child list, plus the memos
// that keep measuring linear. Heights of a block at a width and the whole layout of a
// flex or grid container in a rectangle are pure functions of the blocks, so each is
// computed once per build and then read back; without that, every item of a container
// relays the whole container out, and nested containers multiply that cost per level.
//
// Lives for one build on one thread; only the line memo passes from one build to the
// next (KernelLineMemo.h).

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Layout/KernelLineMemo.h"
#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// Where one item of a flex or grid container lands: border-box size and top-left, and
// for flex items the line index and the line's rectangle.
struct THtmlKernelItemBox {
    float Width = 0;
    float Height = 0;
    float X = 0;
    float Y = 0;
    int32_t LineIndex = 0;
    THtmlRectF LineRect;
};

// Containers nested deeper than this inside one height estimate are measured without
// laying out their items (as plain containers), so hostile nesting cannot exhaust the
// stack of the layout thread.
inline constexpr int MaxKernelMeasureDepth = 64;

class THtmlKernelBlockTree {
public:
    explicit THtmlKernelBlockTree(const THtmlLayoutBlocks& ABlocks);

    const THtmlLayoutBlocks& Blocks;
    std::vector<int32_t> Parents; // -1 for none; always an earlier block
    std::vector<int32_t> ChildOrdinals; // -1 for blocks without a parent
    std::vector<std::vector<int32_t>> Children;

    bool IsBlock(int32_t AIndex) const { return AIndex >= 0 && static_cast<size_t>(AIndex) < Blocks.size(); }

    // Memo of heights of stored blocks (not of copies) by index and width.
    bool FindHeight(int32_t AIndex, float AWidth, float& AHeight) const;
    void StoreHeight(int32_t AIndex, float AWidth, float AHeight);

    // Memo of the estimated line boxes of stored blocks by index and maximum width: the
    // height estimate and the line box fragments of a text block ask for the same lines.
    // A block not found by index is looked up in the earlier build's memo by the digest
    // of its inputs (KernelLineMemo.h); what is found there or stored here goes into the
    // memo this build leaves.
    using TLines = THtmlKernelLines;
    const TLines* FindLines(int32_t AIndex, float AWidth);
    const TLines& StoreLines(int32_t AIndex, float AWidth, TLines ALines);
    void TakeOverLinesFrom(std::shared_ptr<const THtmlKernelLineMemo> AEarlier) { FEarlierLines = std::move(AEarlier); }
    // The estimates this build used, for the next build; the tree keeps no further hold.
    std::shared_ptr<const THtmlKernelLineMemo> ReleaseKeptLines() { return std::move(FKeptLines); }
    // The digest of stored block AIndex's line inputs, taken over from an earlier build of
    // the same block instead of digesting its text again.
    void AdoptLineDigest(int32_t AIndex, uint64_t ADigest);
    // The digest when this build has it (computed or adopted), else NoDigest.
    uint64_t KnownLineDigest(int32_t AIndex) const;
    // The shared entry FindLines or StoreLines left for AIndex at AWidth; null when none.
    THtmlKernelLinesPtr SharedLines(int32_t AIndex, float AWidth) const;
    // Lines of stored block AIndex taken over from an earlier build: kept for the next.
    void KeepLines(int32_t AIndex, float AWidth, const THtmlKernelLinesPtr& ALines);
    static constexpr uint64_t NoDigest = ~0ull;

    // Memo of container layouts by container index and content rectangle: one entry per
    // child ordinal.
    const std::vector<THtmlKernelItemBox>* FindContainerLayout(int32_t AContainer, const THtmlRectF& ARect) const;
    const std::vector<THtmlKernelItemBox>& StoreContainerLayout(int32_t AContainer, const THtmlRectF& ARect,
        std::vector<THtmlKernelItemBox> AItems);

    // CountCellTextWeight of cell ACell of stored block ABlock, counted once per build: a
    // row is measured at more than one width and the cells of outer tables carry the
    // markup of every table inside.
    int32_t CellTextWeight(int32_t ABlock, size_t ACell);

    // How deep the current height estimate is nested in container layouts.
    int MeasureDepth = 0;

private:
    struct TKey {
        int32_t Index;
        uint32_t A, B, C, D;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& AKey) const
        {
            uint64_t h = 1469598103934665603ull;
            for (uint32_t part : { static_cast<uint32_t>(AKey.Index), AKey.A, AKey.B, AKey.C, AKey.D })
                h = (h ^ part) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    static uint32_t Bits(float AValue)
    {
        uint32_t bits;
        std::memcpy(&bits, &AValue, sizeof bits);
        return bits;
    }

    std::unordered_map<TKey, float, THash> FHeights;
    uint64_t LineDigest(int32_t AIndex);

    std::unordered_map<TKey, THtmlKernelLinesPtr, THash> FLines;
    std::shared_ptr<const THtmlKernelLineMemo> FEarlierLines;
    std::shared_ptr<THtmlKernelLineMemo> FKeptLines = std::make_shared<THtmlKernelLineMemo>();
    std::vector<uint64_t> FLineDigests; // by block; NoDigest until asked
    std::unordered_map<TKey, std::vector<THtmlKernelItemBox>, THash> FLayouts;
    std::unordered_map<uint64_t, int32_t> FCellWeights;
};

// Work done by kernel builds of this process (not memo hits), for tests and benchmarks.
struct TLayoutKernelWorkCounters {
    uint64_t ContainerHeights = 0; // flex and grid container heights computed
    uint64_t FlexLayouts = 0; // whole flex containers laid out
    uint64_t GridLayouts = 0; // whole grid containers laid out
    uint64_t GridPlacementSteps = 0; // cursor advances and cells tested while placing grid items
    uint64_t TableColumnSolves = 0; // column layouts of tables solved
    uint64_t ParentSearchSteps = 0; // ancestor paths looked at while block trees found their parents
    uint64_t LineEstimates = 0; // lines of a stored block estimated (neither this build's memo nor the earlier one had them)
    uint64_t LineDigests = 0; // line inputs of a stored block digested (not taken over from the build before an edit)
    uint64_t PlacedBlocks = 0; // blocks the walk placed (not taken over behind an edit, KernelReuse.h)
};
TLayoutKernelWorkCounters LayoutKernelWorkCounters();

namespace KernelCounters {
    void CountContainerHeight();
    void CountFlexLayout();
    void CountGridLayout();
    void CountGridPlacementSteps(uint64_t ASteps);
    void CountTableColumnSolve();
    void CountLineEstimate();
    void CountLineDigest();
    void CountPlacedBlocks(uint64_t ACount);
}

}
