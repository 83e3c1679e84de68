#pragma once

// SVG path data of tool-button glyphs turned into a QPainterPath: every command of the path
// grammar (M L H V C S Q T A Z, absolute and relative, with implicit repeats and compact arc
// flags). A text that does not parse as a whole gives an empty path, so a broken glyph shows
// nothing rather than a fragment. Linear in the length of the text.

#include <QtGui/QPainterPath>

#include <string_view>

namespace velToolBar {

QPainterPath ParseGlyphPath(std::string_view AData);

}
