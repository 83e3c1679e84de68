#pragma once

// The box of one table row: shadow, background colour, background image and border, in
// that order. Rows of the call-to-action, speaker and card sections of ordinary tables
// are raised cards: radius 4 and a soft shadow even when the markup declares none.

#include "HtmlViewer/Scene/TableCellRender.h"

namespace HtmlViewer {

// The viewer's side of row painting: the image and shadow services of cell painting.
class IHtmlTableRowPaintContext : public IHtmlTableImagePaintContext { };

float ResolveRowCornerRadius(const THtmlPaintTableRow& ARow);
bool RowHasSoftShadow(const THtmlPaintTableRow& ARow);
// ABackgroundRect is the rectangle the row's background image is fitted to (several
// rows sharing a table-wide image hand in their union); an empty one means the row's.
void PaintTableRowChrome(IHtmlTableRowPaintContext* AContext, IHtmlCanvas& ACanvas, const TRectF& ARowRect,
    const THtmlPaintTableRow& ARow, const TRectF& ABackgroundRect);

}
