#pragma once

// Glyphs for menu items: the glyph of a name, drawn in the menu's text colour, from the colour
// collection for dark text and from the white collection for light text.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <string>
#include <vector>

class QAction;

namespace velRibbon {

// The collections for a text colour: dark text (R + G + B below 570) takes RibbonIconsColor first.
std::vector<std::string> MenuGlyphCollections(TAlphaColor ATextColor);

// Gives AItem a 32-pixel glyph shown at 16 logical units, or clears its image when the name
// gives no glyph. Without an item nothing happens.
void SetMenuItemGlyph(QAction* AItem, const std::string& AGlyphName, TAlphaColor ATextColor);

}
