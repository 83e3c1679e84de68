#pragma once

// Grid layout for the layout kernel: the border-box size and top-left of one item of a
// grid container. The whole container is laid out (named areas, placement over an
// occupancy matrix with an auto-placement cursor, column sizes from the items'
// min-content and max-content widths, row sizes from their heights, content
// distribution and self alignment) once per build and content rectangle.
//
// Line numbers, spans, track counts and the occupancy matrix are bounded (see the
// constants), so hostile grid declarations cost bounded memory and time.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

class THtmlKernelBlockTree;

// Largest line number and span read from an item, per axis.
inline constexpr int32_t MaxGridLineNumber = 1000;
// Most columns a container gets, and most rows placement and track sizing work with.
inline constexpr int32_t MaxGridColumns = 1000;
inline constexpr int32_t MaxGridRows = 100000;
// Most cells of the occupancy matrix; placements needing more rows are refused.
inline constexpr int64_t MaxGridOccupancyCells = int64_t(1) << 22;
// Most cursor advances plus cells tested while placing the items of one container;
// once spent, the remaining items stay at their first candidate cell.
inline constexpr int64_t MaxGridPlacementSteps = 2000000;

struct THtmlGridArea {
    std::string Name; // lower case
    int32_t ColumnStart = 1;
    int32_t ColumnSpan = 1;
    int32_t RowStart = 1;
    int32_t RowSpan = 1;
};

struct THtmlGridAreas {
    std::vector<THtmlGridArea> Areas;
    std::unordered_map<std::string, int32_t> Index; // lower-case name -> area
    int32_t RowCount = 0;
    int32_t ColumnCount = 0;
};

THtmlGridAreas ParseGridTemplateAreas(std::string_view AText);
// Index of the area of that name (ignoring case), -1 when none.
int32_t FindGridArea(const THtmlGridAreas& AAreas, std::string_view AName);

// Offset and effective gap of justify-content or align-content over count tracks.
void DistributeGridContent(THtmlFlexJustifyKind AKind, int32_t ACount, float ASize, float AUsed, float AGap,
    float& AOffset, float& AEffectiveGap);

// Does nothing when the container has no children.
void LayoutGridItem(THtmlKernelBlockTree& ATree, int32_t AContainer, int32_t AItem, const THtmlRectF& ARect,
    float& AWidth, float& AHeight, float& AX, float& AY);

}
