#pragma once

// The nested scenes that a document's top-level containers take their leading margins
// from, built ahead of the scene pass on the processors this process may run on.
//
// A newsletter is mostly a column of such containers (one per section), and each one's
// nested scene lays out all the HTML of its section: that is most of the exact scene's
// work, and the scenes of different containers do not depend on each other. The scene
// pass asks, before it reaches a block, for the window of containers from that block on;
// the prebuild builds their scenes into the nested-scene cache, each through the same
// call the pass makes (BuildNestedHtmlScene with the same HTML, width and viewport), so
// that the pass then finds them there. The pass's results do not change: a scene is the
// same whichever thread built it; an exception on a helper only leaves its scene for the
// pass to build (and to meet the same exception).
//
// The helpers read the viewport, never write it; the calling thread works on the window
// too and returns when the window is done.

#include "HtmlViewer/Layout/LayoutModel.h"

#include <cstdint>
#include <memory>

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlTextWidthMemo;

class TNestedScenePrebuild {
public:
    // ABlocks (kept by reference) laid out at AWidth for AViewport (may be null).
    TNestedScenePrebuild(const THtmlLayoutBlocks& ABlocks, float AWidth, THtmlViewerViewport* AViewport);
    ~TNestedScenePrebuild();
    TNestedScenePrebuild(const TNestedScenePrebuild&) = delete;
    TNestedScenePrebuild& operator=(const TNestedScenePrebuild&) = delete;

    // Builds the scenes of the next window of containers when AIndex has passed the last
    // window; does nothing with fewer than two containers in it or one processor.
    void Reach(int32_t AIndex);

    // The containers whose scenes were built ahead so far (for tests).
    int32_t BuiltAhead() const { return FBuiltAhead; }

private:
    const THtmlLayoutBlocks& FBlocks;
    float FWidth;
    THtmlViewerViewport* FViewport;
    int32_t FNext = 0;
    int32_t FBuiltAhead = 0;
    int32_t FHelpers = 0;
    bool FStopped = false;
    // One text-width memo per helper, kept over the windows.
    std::unique_ptr<std::shared_ptr<THtmlTextWidthMemo>[]> FMemos;
};

// The helper threads a prebuild uses beside the calling thread: one less than the
// processors this process may run on, at most 3.
int32_t NestedScenePrebuildHelpers();

}
