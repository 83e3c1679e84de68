#pragma once

// The geometry of one table cell's content, computed once per use for painting, probes
// and reading text back: the inner rectangle after padding (vertical padding shrunk in
// proportion where the cell is shorter than one line of its text), the rectangle the
// flow is placed in, and the flow fragments placed in it.

#include <string>
#include <vector>

#include "HtmlViewer/Layout/TableCellFlow.h"

namespace HtmlViewer {

struct THtmlPreparedTableCellContent {
    TRectF InnerRect;
    TRectF TextRect;
    THtmlCellFlowFragments FlowFragments;
    std::vector<THtmlCellContentFragment> Fragments;
};

// False when the inner or the text rectangle is empty; AContent must not be used then.
bool TryPrepareTableCellContent(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& AText, const TRectF& ACellRect, const THtmlBitmap* ABitmap,
    THtmlPreparedTableCellContent& AContent);
TRectF ComputeCellTextRect(const THtmlLayoutCell& ACell, const TRectF& AInnerRect);
// The box placed at the container's top by horizontal alignment.
TRectF AlignBoxHorizontally(THtmlTextAlign AAlign, const TRectF& AContainer, float AWidth, float AHeight);

}
