#pragma once

// The HTML export: one self-contained document in which every page is a white box of its
// size and every draw item an absolutely placed element (texts and rectangles as div,
// lines, ellipses and polygons as small SVG drawings, images embedded as data URLs).
// Report texts are data: every text is escaped, rich text keeps only the formatting tags
// the report's own markup knows, and only web, mail and in-document links become links.

#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <string_view>

namespace velReport {

std::string VrExportHtmlText(const TvrRenderedReport& AReport);

std::string VrCssLength(TvrLength ALength);  // "12.345mm"
std::string VrCssColor(TvrColor AColor);     // "#FF0000" or "rgba(255,0,0,0.502)"
std::string VrHtmlEscape(std::string_view AText);
std::string VrImageMimeType(std::string_view ABytes);
std::string VrSvgDashArray(TvrLineStyle AStyle);
// The report's rich-text markup as HTML: b, i, u, s, sup, sub, small, big, font, span, br
// and p rebuilt as spans with a colour, size, weight, slant, family and decoration each
// read and written anew; every other tag dropped, every text escaped.
std::string VrRichTextToSafeHtml(std::string_view AMarkup);
// http, https, mailto and in-document ("#...") targets.
bool VrHtmlLinkAllowed(std::string_view AHref);

} // namespace velReport
