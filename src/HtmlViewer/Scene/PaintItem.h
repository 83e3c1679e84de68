#pragma once

// The scene's text paint item (one entry of its display list) and the two box painting
// routines that text painting shares with the scene: a filled box with an optional
// linear gradient, and box borders per side.

#include "HtmlViewer/Forms/FormControlQueries.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Layout/SeldomText.h"
#include "HtmlViewer/Scene/ItemTextTokens.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/SideRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HtmlViewer {

// The kinds of paint item, in this order (the order is written to scene dumps).
enum THtmlPaintItemKind : uint8_t { mpiText, mpiRule, mpiImage, mpiTableRow, mpiTableGroup, mpiContainer };

// The records a table item's solved layout adds: its cells' texts and boxes, the rects
// of its rows and cells with their paint orders, its column widths, per row and per cell
// (with the cell arrays), and the solver's trace.
struct THtmlPaintItemTable {
    std::vector<std::string> Cells;
    std::vector<THtmlLayoutCell> CellItems;
    std::vector<TRectF> CellRects;
    std::vector<int32_t> CellPaintOrder;
    std::vector<TRectF> TableRowRects;
    std::vector<int32_t> TableRowPaintOrder;
    std::vector<float> TableColumnWidths;
    std::vector<THtmlPaintTableRow> TableRows;
    std::vector<THtmlPaintTableCellMeta> TableCells;
    THtmlPaintTableSolverTrace TableSolverTrace;
};

// The transform (but for its origin, which every styled block sets), the filters, the
// background image layer and an image's object fit and position: most items have none
// of them, and share one empty record (THtmlPaintItem::Effects).
struct THtmlPaintItemEffects {
    float TransformTranslateX = 0;
    float TransformTranslateY = 0;
    float TransformScaleX = 1;
    float TransformScaleY = 1;
    float TransformRotationDeg = 0;
    float TransformSkewXDeg = 0;
    float TransformSkewYDeg = 0;
    float FilterBlurPx = 0;
    float FilterBrightness = 1;
    float FilterGrayscale = 0;
    float BackgroundWidthPercent = 0;
    float BackgroundHeightPercent = 0;
    float BackgroundWidthPx = 0;
    float BackgroundHeightPx = 0;
    float BackgroundPositionXPercent = 0;
    float BackgroundPositionYPercent = 0;
    float BackgroundPositionXPx = 0;
    float BackgroundPositionYPx = 0;
    float ObjectPositionXPercent = 0;
    float ObjectPositionYPercent = 0;
    float ObjectPositionXPx = 0;
    float ObjectPositionYPx = 0;
    bool HasTransform = false;
    bool HasFilter = false;
    THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
    THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
    bool HasBackgroundWidthPercent = false;
    bool HasBackgroundHeightPercent = false;
    THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
    THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
    bool HasBackgroundPositionXPercent = false;
    bool HasBackgroundPositionYPercent = false;
    bool HasBackgroundPositionXPx = false;
    bool HasBackgroundPositionYPx = false;
    THtmlObjectFitKind ObjectFit = mofFill;
    THtmlBackgroundPositionKind ObjectPositionX = mbpAuto;
    THtmlBackgroundPositionKind ObjectPositionY = mbpAuto;
    bool HasObjectPositionXPercent = false;
    bool HasObjectPositionYPercent = false;
    bool HasObjectPositionXPx = false;
    bool HasObjectPositionYPx = false;

    bool operator==(const THtmlPaintItemEffects&) const = default;
};

// One painted box of the scene: a run of text (or a form control drawn by a text item),
// a rule, an image, one table row, a whole table or a container with background, border
// and nested HTML. Plain value record. The table records of the solved layout (row
// chrome, cell placement, solver trace) join it with the table layout, in a side record.
struct THtmlPaintItem {
    // Grouped by alignment (texts and lists, four-byte fields, flags and kinds):
    // interleaved, their padding made a fifteenth of the record.
    uint64_t SourceNodeId = 0;
    std::string Text;
    TSeldomText NestedHtml;
    TSeldomText TableKey;
    // Its moves after an edit may be pending (ItemTextTokens.h).
    THtmlItemTextTokens TextTokens;
    std::string FontFamily;
    std::vector<THtmlLinearGradientStop> LinearGradientStops;
    TSeldomText BackgroundImageKey;
    TSeldomText Url;
    TSeldomText FormControlKey;
    TSeldomText ImageKey;
    TSeldomText ImageAlt;
    TSeldomText ImageCaption;
    int32_t PaintOrder = 0;
    int32_t SourceBlockIndex = 0;
    int32_t SourceBlockCount = 0;
    TRectF Rect;
    float NestedVisualHeight = 0;
    float NestedContentOffsetY = 0;
    float TableCellSpacing = 0;
    THtmlTextLayoutBreakToken TextBreakToken;
    float FontSize = 0;
    TAlphaColor FontColor = 0;
    TAlphaColor FillColor = 0;
    float LinearGradientAngleDeg = 0;
    TAlphaColor StrokeColor = 0;
    float StrokeThickness = 0;
    THtmlBorderSideWidths StrokeSideWidths {};
    THtmlBorderSideColors StrokeSideColors {};
    float PaddingLeft = 0;
    float PaddingTop = 0;
    float PaddingRight = 0;
    float PaddingBottom = 0;
    float ImageWidthHint = 0;
    float ImageHeightHint = 0;
    float CornerRadius = 0;
    float TextIndent = 0;
    float Opacity = 1;
    TRectF LocalClipRect;
    float TransformOriginX = 0;
    float TransformOriginY = 0;
    int32_t ZIndex = 0;
    int32_t EscapingPositiveZIndex = 0;
    THtmlPaintItemKind Kind = mpiText;
    bool TableBorderCollapse = false;
    bool HasTextBreakToken = false;
    THtmlFontStyles FontStyles = 0;
    bool StrikeThrough = false;
    bool HasLinearGradient = false;
    bool StrokeDashed = false;
    THtmlBorderEdges StrokeEdges = AllBorderEdges;
    THtmlTextAlign TextAlign = mtaAuto;
    THtmlVerticalAlign VerticalAlign = mvaTop;
    THtmlViewerFormControlKind FormControlKind = hfckNone;
    bool HasShadow = false;
    bool OverflowHidden = false;
    bool VisibilityHidden = false;
    bool HasLocalClipRect = false;
    bool IsolationIsolate = false;
    bool TransformOriginXIsPercent = false;
    bool TransformOriginYIsPercent = false;
    THtmlFloatKind FloatKind = mfNone;
    THtmlPositionKind PositionKind = mpStatic;
    bool HasEscapingPositiveZIndex = false;

    // The solved table of a table item: the shared empty record for every other item;
    // MutableTable() gives the item a record of its own first.
    const THtmlPaintItemTable& Table() const { return FTable.Get(); }
    THtmlPaintItemTable& MutableTable() { return FTable.Mutable(); }
    bool HasTable() const { return FTable.IsSet(); }
    // The transform, filters, background layer and object fit: the shared default record
    // for an item that sets none; MutableEffects() gives the item a record of its own first.
    const THtmlPaintItemEffects& Effects() const { return FEffects.Get(); }
    THtmlPaintItemEffects& MutableEffects() { return FEffects.Mutable(); }
    bool HasEffects() const { return FEffects.IsSet(); }

private:
    TSharedSideRecord<THtmlPaintItemTable> FTable;
    TSharedSideRecord<THtmlPaintItemEffects> FEffects;
};

// The effect fields of a record for code that records of several kinds share: the
// record itself where it holds them (a fragment's extras, a layout object, a cell), a paint
// item's effects record.
template <typename T> const T& EffectsOf(const T& ARecord) { return ARecord; }
inline const THtmlPaintItemEffects& EffectsOf(const THtmlPaintItem& AItem) { return AItem.Effects(); }

// Fills ARect with rounded corners: a linear gradient with the flag and at least two
// stops, else the solid colour (nothing for alpha 0). Canvas state saved around it.
void FillRectColorOrGradient(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AFillColor,
    bool AHasLinearGradient, float AGradientAngleDeg, const std::vector<THtmlLinearGradientStop>& AStops,
    float ACornerRadius);

// The gradient line of a CSS angle in unit coordinates of the box (CSS Images 3 §3.1.1:
// 0deg points up, 90deg right).
void LinearGradientPoints(float AAngleDeg, TPointF& AStart, TPointF& AEnd);

// The border of ARect: one stroke when all four sides agree, the mitred shape of a
// single visible side between transparent neighbours (the CSS triangle), else a line
// per side. A side counts when its edge bit is set; its width is its side width (the
// thickness when that is 0) and its colour its side colour (the stroke colour when 0).
void DrawBoxBorderSides(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AStrokeColor, float AThickness,
    float ACornerRadius, THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths,
    const THtmlBorderSideColors& ASideColors, bool ADashed);

}

namespace HtmlViewer {

// The band of height AContentHeight placed in ARect by AAlign (left and right kept): a
// band no taller than the rect is placed at its top, middle or bottom; one of height 0 or
// less is the rect itself, a taller one keeps the rect's top and extends below it.
TRectF AlignRectVertically(const TRectF& ARect, float AContentHeight, THtmlVerticalAlign AAlign);

}
