#pragma once

// SVG path data ("M9 3h6 M10 3v6l-3 4h10") turned into a QPainterPath: the move, line,
// horizontal, vertical and close commands, absolute and relative, with implicit repeats.
// Commands outside that set end the path where they stand; malformed numbers end it too.

#include <QtGui/QPainterPath>

#include <string_view>

namespace velDockManager {

QPainterPath ParsePathData(std::string_view AData);

}
