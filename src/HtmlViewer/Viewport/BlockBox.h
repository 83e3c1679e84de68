#pragma once

// The box of a layout block in a horizontal band (left edge X, width W): indentation,
// margins, list marker, declared, minimum and maximum widths, automatic margins and
// alignment, and, where the layout kernel placed the block, its fragment corrected by
// the same limits.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Text/Canvas.h"

namespace HtmlViewer {

struct THtmlBlockBox {
    float Left = 0;
    float Width = 0;
    float ContentWidth = 0;
};

bool TryGetKernelFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment);
// The fragment's outer rect (bounds, else border box) and content rect clipped to it.
bool TryGetBlockFragmentBoxes(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& AOuter, TRectF& AContent);
THtmlBlockBox ResolveTextBlockBox(const THtmlLayoutBlock& ABlock, float AX, float AW, const THtmlLayoutKernel* AKernel = nullptr,
    int32_t ABlockIndex = -1);
float GetListMarkerGap(const THtmlLayoutBlock& ABlock);
float AddChromeUnlessBorderBox(float AWidth, float AChrome, bool ABorderBox);

}
