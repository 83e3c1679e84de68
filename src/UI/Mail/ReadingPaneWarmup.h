#pragma once

// The render worker's scene warm-up, kept apart from the preparation pipeline's header:
// the viewer's scene code has a cancel query of its own type under the same name.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Resources/PreloadHints.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

// Builds and caches the scene of a prepared document at AWidth with remote images off,
// so that the viewer's first frame comes from the cache. Runs on the render worker.
bool WarmReadingPaneScene(const std::string& APreparedHtml, const HtmlViewer::THtmlLayoutBlocks& ABlocks,
    const std::vector<HtmlViewer::THtmlBrowserPreloadHint>& AHints, float AWidth, std::function<bool()> ACancel);

}
