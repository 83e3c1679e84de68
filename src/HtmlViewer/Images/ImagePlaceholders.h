#pragma once

// The figures painted where an image of a mail cannot be shown: the missing-image icon
// (an outlined square with both diagonals), the placeholder box with a word-wrapped
// caption beside the icon (blocked images), and the broken-image fallback, the icon with
// the alt text on one line (images still loading or failed). The table-cell painting,
// the image items of the scene and the loading skeleton all use these.

#include "HtmlViewer/Text/Canvas.h"

#include <string>

namespace HtmlViewer {

inline constexpr TAlphaColor MissingImageIconColor = 0xFFB7C0CC;
inline constexpr TAlphaColor ImagePlaceholderFillColor = 0xFFF6F8FA;
inline constexpr TAlphaColor ImagePlaceholderStrokeColor = 0xFFD0D7DE;
inline constexpr TAlphaColor ImagePlaceholderTextColor = 0xFF6E7781;

// The icon box is ARect inset by 6 at its top left, at most 22 x 22; nothing below 10 x 10.
void DrawMissingImageIcon(IHtmlCanvas& ACanvas, const TRectF& ARect);
void DrawImagePlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& ACaption);
// A transparent font colour draws black, a size of 0 or less draws at 16.
void DrawBrowserImageFallback(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AAltText,
    TAlphaColor AFontColor, float AFontSize, const std::string& AFontFamily);

// Canvas text broken at spaces into lines that fit ARect's width (a word wider than the
// rect stands on a line of its own), top and leading aligned; lines below the rect are
// not drawn.
void FillTextWordWrapped(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AText);

}
