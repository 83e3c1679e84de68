#pragma once

// The line estimates a kernel build made, kept with its result for the next build of an
// edited block list. An edit changes a block or two of a long document; estimating the
// lines of every other block again (a walk over every character) was most of the cost
// of a rebuild. A build given the kernel it replaces looks each text-flow block up here
// before estimating, and leaves a memo of the estimates it used for the build after it.
//
// Entries are keyed by what the estimate read, not by block index: a digest of every
// input of EstimateBlockLines (the block's own fields and each run's text, font, white
// space and object sizes) plus the maximum width. A block whose runs were edited in place,
// that got a new style or that moved to another index needs no invalidation: it either
// misses by its digest or finds the estimate of identical inputs. Blocks without runs
// (their text is collected from cells and meta text) are not kept.
//
// Immutable once the build that made it finished; kernels share it by pointer.

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// The line boxes of one estimate: widths and heights, of equal length.
struct THtmlKernelLines {
    std::vector<float> Widths;
    std::vector<float> Heights;
};
using THtmlKernelLinesPtr = std::shared_ptr<const THtmlKernelLines>;

// The digest of everything EstimateBlockLines reads from ABlock; 0 for a block whose
// estimate is not kept (not a text-flow block, or without runs).
uint64_t DigestBlockLineInputs(const THtmlLayoutBlock& ABlock);

class THtmlKernelLineMemo {
public:
    // ADigest from DigestBlockLineInputs, never 0.
    const THtmlKernelLinesPtr* Find(uint64_t ADigest, float AMaxWidth) const;
    void Store(uint64_t ADigest, float AMaxWidth, THtmlKernelLinesPtr ALines);
    size_t size() const { return FEntries.size(); }

private:
    struct TKey {
        uint64_t Digest;
        uint32_t WidthBits;
        bool operator==(const TKey&) const = default;
    };
    struct THash {
        size_t operator()(const TKey& AKey) const
        {
            return static_cast<size_t>(AKey.Digest ^ (uint64_t(AKey.WidthBits) * 0x9E3779B97F4A7C15ull));
        }
    };
    static uint32_t Bits(float AValue)
    {
        uint32_t bits;
        std::memcpy(&bits, &AValue, sizeof bits);
        return bits;
    }

    std::unordered_map<TKey, THtmlKernelLinesPtr, THash> FEntries;
};

}
