#pragma once

// The table part of a scene dump built from the layout alone, for diagnostics where no
// viewer exists (velhtml): every table of the blocks is solved at the width available,
// its rows measured with the engine's own text layout, and its cells placed, giving the
// records the dump writes for a table paint item. Images keep their declared sizes and
// nested markup counts with the height the layout kernel estimates for it.

#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Scene/SceneJson.h"

namespace HtmlViewer {

// One entry per table (the first row block of each run of one TableKey), in block order.
std::vector<THtmlSceneTable> BuildLayoutSceneTables(const THtmlLayoutBlocks& ABlocks, float AAvailableWidth);

// {"sceneVersion", "blockCount", "availableWidth", "tableCount", "tables": [{"index", the
// table keys of a paint item}]}, written as text with two-space indentation.
std::string DumpLayoutSceneTables(const THtmlLayoutBlocks& ABlocks, float AAvailableWidth);

}
