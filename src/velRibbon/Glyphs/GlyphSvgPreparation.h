#pragma once

// Text rewrites that prepare a glyph's SVG for the SVG engine: the caller's colours in place of
// the catalogue's drawing colour "#2F3B46" and of "currentColor", removal of declarations and
// metadata the engine does not need, and style-sheet and pattern fills turned into plain fill
// attributes. All work on the text with regular expressions; none parses XML. Empty text comes
// back unchanged.

#include <cstdint>
#include <string>
#include <string_view>

namespace velRibbon {

using TAlphaColor = uint32_t;  // 0xAARRGGBB

// "#RRGGBB" in upper-case hexadecimal; alpha is dropped.
std::string ColorText(TAlphaColor AColor);

std::string ApplyBaseColor(std::string_view ASvg, TAlphaColor AColor);
std::string ApplyCurrentColor(std::string_view ASvg, TAlphaColor AColor);
std::string NormalizeSvg(std::string_view ASvg);
std::string ScaleStrokeWidths(std::string_view ASvg, double AScale);
std::string InlineClassFills(std::string_view ASvg);
std::string FlattenPatternFills(std::string_view ASvg);

}
