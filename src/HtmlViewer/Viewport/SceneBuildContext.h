#pragma once

// The scene-build context of the calling thread: what a scene build running on this
// thread knows beside its arguments (the viewport being built, none for background
// builds; its embedded style text; the CSS viewport width; the natural-size snapshot
// and image generation of the build; the cancel query of a warm-up; the nesting depths
// and the guard lists of nested builds and nested intrinsic measurements).
//
// Whoever starts a build saves the context, sets it and restores it on every way out:
// TSceneBuildContextScope does that.

#include "HtmlViewer/Images/ImageNaturalSize.h"
#include "HtmlViewer/Parser/DocumentMode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace HtmlViewer {

class THtmlViewerViewport;
struct THtmlTextWidthMemo;

// Answers true when the scene build is to stop.
using THtmlSceneCancelQuery = std::function<bool()>;

struct THtmlSceneBuildContext {
    THtmlViewerViewport* ActiveViewport = nullptr;
    std::string EmbeddedStylesText;
    std::string EmbeddedStylesDigest;
    // The mode of the document built, for a build without a viewport (nested scenes keep
    // it); with a viewport the viewport's document gives it.
    bool HasDocumentMode = false;
    THtmlDocumentMode DocumentMode = hdmQuirks;
    float CssViewportWidth = 0;
    std::shared_ptr<const THtmlNaturalSizeSnapshot> NaturalSizeSnapshot;
    int64_t BuildImageGeneration = 0;
    bool HasBuildImageGeneration = false;
    THtmlSceneCancelQuery CancelQuery;
    int32_t NestedBuildDepth = 0;
    int32_t NestedIntrinsicDepth = 0;
    int32_t NestedDrawDepth = 0;
    std::string ActiveNestedBuilds;
    std::string ActiveNestedIntrinsics;
    // Widths of the texts measured during one document layout (none outside it): the
    // cells of nested tables measure the same texts again at every level.
    std::shared_ptr<THtmlTextWidthMemo> TextWidths;
};

THtmlSceneBuildContext& CurrentSceneBuildContext();

// Raises the abort exception with "HTML scene preparation cancelled." when the thread's
// cancel query asks to stop.
void CheckSceneBuildCancelled();

// Saves the thread's context on creation and puts it back on destruction.
class TSceneBuildContextScope {
public:
    TSceneBuildContextScope();
    ~TSceneBuildContextScope();
    TSceneBuildContextScope(const TSceneBuildContextScope&) = delete;
    TSceneBuildContextScope& operator=(const TSceneBuildContextScope&) = delete;
    THtmlSceneBuildContext& Context() { return CurrentSceneBuildContext(); }

private:
    THtmlSceneBuildContext FSaved;
};

}
