#pragma once

// The program's style: named resources (colours, fonts and groups of them) that the views
// and the theme controller look up by name, plus the widget palette and style sheet the
// standard controls draw with. A style travels as UTF-8 JSON (the content of the resource
// library's "STYLE_HELL" and "STYLE_DUNKEL"):
//
//   { "name": "…",
//     "palette": { "window": "#AARRGGBB", "windowtext": …, "base": …, "text": …, … },
//     "stylesheet": "…",
//     "resources": { "velmorastyle": { "accent": { "color": "#FF4F9DD3" }, … }, … } }
//
// A resource is a colour ({"color": …}), a font ({"font": {"family": …, "size": …}}) or a
// group (any other object, its members the children). One style is active for the whole
// program; with none, the framework's Fusion style and its standard palette are in force.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

enum TVelStyleResourceKind : uint8_t { vsrGroup, vsrColor, vsrFont };

struct TVelStyleResource {
    std::string Name;
    TVelStyleResourceKind Kind = vsrGroup;
    uint32_t Color = 0;
    std::string FontFamily;
    float FontSize = 0;
    std::vector<TVelStyleResource> Children;

    // The child of that name (compared without regard to ASCII case), or none.
    const TVelStyleResource* Find(std::string_view AName) const;
};

struct TVelStylePaletteEntry {
    std::string Role;  // lower-case QPalette role name: "window", "highlightedtext", …
    uint32_t Color = 0;
};

class TVelStyle {
public:
    std::string Name;
    std::vector<TVelStylePaletteEntry> Palette;
    std::string StyleSheet;
    std::vector<TVelStyleResource> Resources;

    // The top-level resource of that name (without regard to ASCII case), or none.
    const TVelStyleResource* FindResource(std::string_view AName) const;
};

// Reads a style from its stream. Raises EConvertError for bytes that are no JSON object or
// carry a malformed colour; members it does not know are left out.
std::unique_ptr<TVelStyle> LoadStyleFromBytes(const std::vector<uint8_t>& ABytes);

// The active style, or none (then the framework's default style is in force).
const TVelStyle* ActiveStyle();
// Makes AStyle the application's style: Fusion with the style's palette entries over the
// standard palette, and its style sheet. Counts the loads (tests read the count).
void SetActiveStyle(std::unique_ptr<TVelStyle> AStyle);
int32_t ActiveStyleLoadCount();

// The resource name of the style last loaded ("STYLE_HELL", "STYLE_DUNKEL"), shared by every
// theme controller of the process; empty at start.
std::string& LoadedStyleName();

}
