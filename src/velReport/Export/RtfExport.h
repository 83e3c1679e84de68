#pragma once

// The RTF export: every text a paragraph in an absolutely placed frame, rectangles,
// ellipses and lines drawing objects, PNG and JPEG images pictures in frames; pages
// separated by page breaks, the paper size of the first page and no margins.

#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <string_view>

namespace velReport {

std::string VrExportRtfText(const TvrRenderedReport& AReport);

// Micrometres to twips, the nearest whole number, a half to even.
int64_t VrLengthToTwips(TvrLength ALength);
// Per UTF-16 unit: "\tab ", "\line ", CR dropped, "\\", "\{", "\}", ASCII as is, every
// other unit "\u<signed 16-bit value>?".
std::string VrRtfEscape(std::string_view AText);
// Upper-case hex digits, CR LF after every 64th byte (the last one too).
std::string VrRtfHexBytes(std::string_view ABytes);
std::string VrRtfDrawingObject(const std::string& AKeyword, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight,
    TvrColor AFillColor, TvrColor AStrokeColor, TvrLength AStrokeWidth);

} // namespace velReport
