#pragma once

// The preferred visual style as the start reads it: the key Style of the section
// Appearance in "velmora-ui.ini" ("Auto"/"System" automatic, "Dark"/"Graphite"/
// "OfficeDark" dark, anything else light; no key counts as automatic), and the global
// application of that style before any window exists. The theme controller of the
// views takes this over once it exists; until then this is the program's only reader.

#include <cstdint>
#include <string>

namespace Velmora::UI {

enum TVelmoraVisualStyle : uint8_t { vvsAuto, vvsLight, vvsDark };

TVelmoraVisualStyle ParseVisualStyle(const std::string& AText);
// The stored style of the preference file in ADataRoot.
TVelmoraVisualStyle LoadPreferredStyle(const std::string& ADataRoot);
// Fusion with a light or dark palette; automatic follows the platform's palette.
void ApplyGlobalStyle(TVelmoraVisualStyle AStyle);

}
