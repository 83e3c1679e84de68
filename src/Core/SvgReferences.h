#pragma once

// What an SVG from outside may hold before Qt's renderer (QSvgRenderer, and Qt's image
// reader's SVG plugin, which uses it) reads it: every road that draws an outside SVG
// passes it here first (the mail images, the report images, the photos of contacts).
//
// The references the renderer may follow: an <image> only inline data (any other value
// would make it read the file it names); other elements also an element of the same
// document ("#id": gradients, <use>, text paths). A <use> whose target holds a <use> of
// its own is dropped, so that nested <use> cannot multiply what is drawn, and all of them
// once there are more than MaxSvgUseElements.
//
// Qt's XML reader, which the renderer reads with, checks each attribute of an element
// against the element's others and looks each prefix up among the namespace declarations
// in scope, one by one: an SVG beyond the bounds below is refused before it reaches it,
// so that its work stays in proportion to the bytes. The renderer looks each drawn
// element's style up through all the groups around it: an SVG of elements nested deeper
// than MaxSvgNestingDepth is refused as well. Real drawings stay far below these bounds
// (an editor's root declares about ten namespaces, its layers nest a few groups).

#include <cstddef>
#include <string>
#include <string_view>

namespace Velmora::Core {

inline constexpr size_t MaxSvgUseElements = 2048;
inline constexpr size_t MaxSvgElementAttributes = 256;
inline constexpr size_t MaxSvgNamespacesInScope = 64;
inline constexpr size_t MaxSvgNestingDepth = 256;

// The SVG without the references the renderer may not follow, in AOut; false with the
// reason in ARefusal where the SVG passes the bounds of Qt's reader.
bool StripExternalSvgReferences(std::string_view ASvg, std::string& AOut, std::string& ARefusal);

}
