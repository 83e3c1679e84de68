#pragma once

// A JSON form of scene items for tools and tests: one object per item with its kind
// name, order, source, rect, text, tokens (text and rect), image, link, form control,
// visual and stacking fields; table items also carry their solved table (column widths,
// cell and row rects, cell records, solver trace and row records).

#include "HtmlViewer/Scene/PaintItem.h"

#include <string>
#include <vector>

namespace HtmlViewer {

// {"height":H,"items":[...]} with two-space indentation.
std::string DumpSceneItemsJson(const std::vector<THtmlPaintItem>& AItems, float AHeight);

}
