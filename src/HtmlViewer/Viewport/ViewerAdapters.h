#pragma once

// The viewer's side of the interfaces through which text layout, text painting and the
// table code (cell flow, cell chrome, cell painting, row chrome, row heights, intrinsic
// widths) call back for measurements, cached values, images, visibility and nested
// scenes. Each adapter forwards to the viewer routine that does the job, or answers from
// the viewport it was made for (remote-image consent, bitmap cache, image queue, visible
// area), or from the calling thread's scene-build context (active viewport, CSS width).
//
// Stateless adapters exist once per process and are safe to use from several threads
// (scene building runs on workers too); adapters for a viewport are made for one paint
// or measuring pass and dropped at its end. The viewport may be null: scene building
// without a viewport (the warm-up) uses them too.

#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"
#include "HtmlViewer/Layout/TableRowHeights.h"
#include "HtmlViewer/Scene/TableCellRender.h"
#include "HtmlViewer/Scene/TableRowChrome.h"
#include "HtmlViewer/Text/TokenDrawing.h"

#include <memory>

namespace HtmlViewer {

class THtmlViewerViewport;

// The margin around the scrolled-in area within which content counts as visible.
inline constexpr float VisiblePaintMargin = 200;

// Shared, stateless; created on first request.
IHtmlTableCellFlowContext* GetViewerTableCellFlowContext();
IHtmlTableCellChromeContext* GetViewerTableCellChromeContext();
IHtmlTableIntrinsicContext* GetViewerTableIntrinsicContext();
// (GetViewerTextLayoutMetrics is declared with the scene services.)

// For one pass over a viewport (or none).
std::shared_ptr<IHtmlTextPaintItemDrawContext> CreateTextPaintItemDrawContext(THtmlViewerViewport* AViewport);
std::shared_ptr<IHtmlTableCellRenderContext> CreateTableCellRenderContext(THtmlViewerViewport* AViewport);
std::shared_ptr<IHtmlTableRowPaintContext> CreateTableRowPaintContext(THtmlViewerViewport* AViewport);

// Cell heights for the row heights of a table: with a viewport a cell whose image is in
// the bitmap cache is measured with it; the measure without a viewport never looks.
class TViewerTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
    explicit TViewerTableCellHeightMeasure(THtmlViewerViewport* AViewport)
        : FViewer(AViewport)
    {
    }
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override;

private:
    THtmlViewerViewport* FViewer;
};

class TMeasuredTableCellHeightMeasure final : public IHtmlTableCellHeightMeasure {
public:
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override;
};

// The scrolled-in area of the viewport grown by AMargin on every side (document
// coordinates), or its paint-visible override rect when one is set.
// What a viewport's fast layout pass measures is an estimate: every cache that keeps
// heights, tables or nested scenes built during such a pass keys them apart with this
// suffix ("|deferred=1", empty outside the pass), so that no exact build takes them.
std::string FastPassKeySuffix(const THtmlViewerViewport* AViewport);

TRectF GetVisiblePaintRect(const THtmlViewerViewport& AViewport, float AMargin);
// True without a viewport and while the viewport paints a layer bitmap; otherwise the
// rect must overlap the visible paint rect with positive extent on both axes.
bool IsRectVisibleInViewport(const THtmlViewerViewport* AViewport, const TRectF& ARect);

}
