#include "HtmlViewer/Layout/LayoutGeometry.h"

#include <algorithm>

namespace HtmlViewer {

void AddChromeToContentWidths(float& AMinWidthPx, float& AWidthPx, float& AMaxWidthPx, float APaddingLeft,
    float APaddingRight, float ABorderWidth, THtmlBoxSizingKind ABoxSizing)
{
    if (ABoxSizing == mbxBorderBox)
        return;
    float chrome = std::max(0.0f, APaddingLeft) + std::max(0.0f, APaddingRight) + 2 * std::max(0.0f, ABorderWidth);
    for (float* width : { &AMinWidthPx, &AWidthPx, &AMaxWidthPx })
        if (*width > 0)
            *width += chrome;
}

}
