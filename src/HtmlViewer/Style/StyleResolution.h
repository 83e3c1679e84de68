#pragma once

// The cascade: an element's resolved style from its parent's style and the document's
// style sheet. Order, weakest first: inherited values and user-agent defaults,
// presentational attributes, style-sheet rules by specificity and source order, the
// style attribute, "!important" rule declarations, "!important" style-attribute
// declarations.

#include <atomic>
#include <memory>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Dom/NodePlaces.h"
#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

THtmlResolvedStyle ResolveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);

// The same style as ResolveElementStyle, for callers that only read it: where the calling
// thread's active map stores the style, the stored style itself (a style is a kilobyte,
// and the layout asks for tens of thousands), valid while that map stays active and is
// not rebuilt; otherwise the style is resolved into AStorage, which is returned.
const THtmlResolvedStyle& ResolveElementStyleRef(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, std::optional<THtmlResolvedStyle>& AStorage);

// Whether a Build may hand part of a large tree to a helper thread.
enum THtmlStyleMapSplit : uint8_t { smsSplitLargeTrees, smsOneThread };

// The resolved styles of a whole tree, built once so that later calls are lookups.
class THtmlComputedStyleMap {
public:
    // With smsSplitLargeTrees, a parsed tree whose node ids (source positions) span at
    // least SplitMinTags tags has the later half of its widest level resolved by a helper thread with
    // its own copy of the style sheet's memos, while this thread resolves the rest; each
    // style is a function of the node, its parent's style and the rules, so the styles
    // are those of one walk. What either side raises leaves Build after the helper stopped.
    void Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet,
        THtmlStyleMapSplit ASplit = smsSplitLargeTrees);
    bool TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle) const;
    // The stored style of ANode, or nullptr; valid while the map is unchanged.
    const THtmlResolvedStyle* Find(const THtmlNode* ANode) const;
    // The number of distinct stored styles (nodes with equal styles share one).
    size_t Count() const { return FCount + (FPart ? FPart->Count() : 0); }
    // The nodes whose styles the last Build's helper resolved (0 when it ran on one thread).
    size_t HelperNodeCount() const { return FPart ? FPart->FWalked : 0; }

    // Styles per storage block.
    static constexpr size_t BlockStyles = 32;
    // Trees whose source has fewer tags are built on one thread (a helper costs more).
    static constexpr uint64_t SplitMinTags = 4096;

private:
    struct TWalkItem {
        const THtmlNode* Node;
        uint32_t Parent; // the parent's stored style, or UINT32_MAX for the base style
    };
    struct TSplitPoint {
        const THtmlNode* Parent = nullptr;
        int FirstHelperChild = 0;
    };
    void Clear();
    // The pre-order walk from APending; at ASplit.Parent, its children from
    // FirstHelperChild on go to AStartHelper with the parent's style instead.
    template <typename TStartHelper>
    void Walk(std::vector<TWalkItem> APending, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet,
        const TSplitPoint& ASplit, const std::atomic<bool>* AStop, TStartHelper&& AStartHelper);

    // The stored style at AIndex (in the order stored).
    THtmlResolvedStyle& Stored(uint32_t AIndex) { return FBlocks[AIndex / BlockStyles][AIndex % BlockStyles]; }
    const THtmlResolvedStyle& Stored(uint32_t AIndex) const
    {
        return FBlocks[AIndex / BlockStyles][AIndex % BlockStyles];
    }
    // Stores AStyle at the end and returns its index; stored styles never move.
    uint32_t Store(THtmlResolvedStyle&& AStyle);

    // The distinct styles, in blocks of BlockStyles reserved one at a time, found through
    // a small index; equal styles of neighbouring nodes are stored once. A style is a
    // kilobyte: one allocation per style made the allocator's work grow with the tree,
    // and one block reserved for a style per node (most nodes share a style) took tens of
    // megabytes on a long mail, which the allocator maps fresh from the system on every
    // layout and faults in page by page. Blocks of 32 are reused from the heap, and a
    // block never moves, so a parent's style stays where it is while children are added.
    std::vector<std::vector<THtmlResolvedStyle>> FBlocks;
    size_t FCount = 0;
    // The stored style of each node: by its place in the source while the tree's places
    // are dense, by address otherwise (a standard hash map made an allocation per node
    // and missed the caches on every look-up).
    TNodePlaceTable<uint32_t> FPlaces;
    size_t FWalked = 0;
    // The styles the helper resolved, consulted when this map has none for a node.
    std::unique_ptr<THtmlComputedStyleMap> FPart;
};

// Test hook: called with every element whose style a Build resolves, on the thread that
// resolves it (nullptr for none).
using THtmlStyleMapElementFault = void (*)(const THtmlNode* ANode);
void SetStyleMapElementFault(THtmlStyleMapElementFault AFault);

// The calling thread's active map (not owned), consulted by ResolveElementStyle.
void SetActiveComputedStyleMap(const THtmlComputedStyleMap* AMap);

// Trace classes: elements whose class attribute names one of the template classes
// that style traces follow.
bool IsCssTraceClass(std::string_view AClassLower);

}
