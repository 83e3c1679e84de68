#pragma once

// Scene building: the layout blocks of one document (or nested HTML fragment), laid out
// at one width, become the list of paint items and the content height. One pass over
// the blocks in document order with a block-flow context; blocks the layout kernel
// placed take their box from its fragment; absolutely positioned blocks are held back
// and placed against the final flow height.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Scene/PaintItem.h"

#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

// The content height; AItems get the emitted items with PaintOrder = their index.
// Raises Velmora::Core::EAbort when the thread's cancel query asks to stop.
float BuildSceneItems(const THtmlLayoutBlocks& ABlocks, float AWidth, bool ARoot, THtmlViewerViewport* AViewport,
    const THtmlLayoutKernel& AKernel, std::vector<THtmlPaintItem>& AItems);

// True when a cell holds a visible form control (a run, or a control tag in its HTML).
bool CellHasFormControls(const THtmlLayoutCell& ACell);
bool HtmlHasFormControlTag(std::string_view AHtml);

}
