#pragma once

// Box arithmetic of layout blocks.

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

// For content-box sizing, adds the horizontal chrome (both paddings and twice the border
// width, each at least 0) to every positive width, so the widths become border-box.
void AddChromeToContentWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, float APaddingLeft,
    float APaddingRight, float ABorderWidth, THtmlBoxSizingKind ABoxSizing);

}
