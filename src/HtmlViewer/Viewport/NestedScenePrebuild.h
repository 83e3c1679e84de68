#pragma once

// The nested scenes that a document's top-level containers take their leading margins
// from, built ahead of the scene pass on the processors this process may run on.
//
// A newsletter is mostly a column of such containers (one per section), and each one's
// nested scene lays out all the HTML of its section: that is most of the exact scene's
// work, and the scenes of different containers do not depend on each other. While the
// pass walks the blocks, helper threads take the containers ahead of it one by one, up
// to a bounded distance, and build their scenes into the nested-scene cache, each
// through the same call the pass makes (BuildNestedHtmlScene with the same HTML, width
// and viewport), so that the pass then finds them there. A container no helper has
// taken when the pass reaches it is the pass's own; while a helper builds the one the
// pass reached, the pass builds the next open ones ahead itself. The pass's results do
// not change: a scene is the same whichever thread built it; an exception on a helper
// only leaves its scene for the pass to build (and to meet the same exception).
//
// The helpers read the viewport, never write it.

#include "HtmlViewer/Layout/LayoutModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace HtmlViewer {

class THtmlViewerViewport;

class TNestedScenePrebuild {
public:
    // ABlocks (kept by reference until destruction) laid out at AWidth for AViewport (may
    // be null), with the calling thread's build context; starts the helpers when there
    // are two containers or more and more than one processor.
    TNestedScenePrebuild(const THtmlLayoutBlocks& ABlocks, float AWidth, THtmlViewerViewport* AViewport);
    // Stops the helpers and waits for the scenes they are building.
    ~TNestedScenePrebuild();
    TNestedScenePrebuild(const TNestedScenePrebuild&) = delete;
    TNestedScenePrebuild& operator=(const TNestedScenePrebuild&) = delete;

    // The pass is at block AIndex (blocks are reached in increasing order): lets the
    // helpers go further, and when AIndex is a container a helper took, returns when its
    // scene is built.
    void Reach(int32_t AIndex);

    // The containers whose scenes were built ahead (by the helpers or by the pass while
    // it waited), and those the pass kept for its own walk (for tests; together every
    // container the pass reached).
    int32_t BuiltAhead() const;
    int32_t KeptByPass() const { return FKeptByPass; }

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    bool FHelping = false;
    size_t FPosition = 0;
    int32_t FKeptByPass = 0;
};

// The helper threads a prebuild uses beside the calling thread: one less than the
// processors this process may run on, at most 3.
int32_t NestedScenePrebuildHelpers();

// The nested layouts of a long prepared document's top-level containers are laid out
// earlier still, during the preparation: its layout walk hands each container it appends
// to a helper (ContainerSink.h), which lays out the container's nested HTML the way the
// container's nested scene lays it out at the first nesting level (the same request, the
// document's embedded styles, the layout width as the CSS viewport width) into the layout
// cache. When the scene pass builds that nested scene, its layout is found there; a
// request that turns out different (another width, other styles) only misses the cache.
// The preparation stops the warm-up when its layout ends and waits for the build under
// way; containers not reached by then are left to the scene's prebuild. A failure on the
// helper stops the warm-up and leaves the layout to the scene, which meets the failure
// itself.

// Documents shorter than this get no warm-up (their containers' layouts cost less than
// handing them over).
inline constexpr size_t NestedLayoutWarmupMinBytes = 32768;

struct TNestedLayoutWarmupCounters {
    int64_t Taken = 0; // containers a helper took
    int64_t Built = 0; // nested layouts it made (a container without a request has none)
    int64_t Failed = 0; // builds that raised
};
TNestedLayoutWarmupCounters NestedLayoutWarmupCounters();
// Warm-up helpers inside their work right now (zero whenever no preparation runs).
int32_t NestedLayoutWarmupsRunning();
// Tests: called on the helper with each nested HTML before it is laid out; may raise.
using TNestedLayoutWarmupFault = void (*)(const std::string& ANestedHtml);
void SetNestedLayoutWarmupFault(TNestedLayoutWarmupFault AFault);

}
