#pragma once

// A readable text dump of a block array: one line per block (kind, level, node path,
// the box values that are set), then one line per run or cell. Values at their neutral
// value are left out, so a dump shows what a block carries. Numbers are locale-free.

#include <string>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

std::string DumpLayoutBlocks(const THtmlLayoutBlocks& ABlocks);

}
