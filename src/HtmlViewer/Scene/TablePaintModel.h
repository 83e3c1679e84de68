#pragma once

// What a table paint item carries besides its cells: per-row paint data copied from the
// row blocks, per-cell metadata, the column solver's diagnostics, and the paint order of
// rows and cells (z-order layers with a stable merge sort). Also the compact chrome of
// cells: a mail button built as a small table cell with a background, border or radius
// around a short link text is painted as a compact box around its one line of text,
// unless narrow empty side cells of its colour show that the button spans several cells.

#include <cstdint>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Layout/TableRowHeights.h"
#include "HtmlViewer/Text/LayoutTokens.h"

namespace HtmlViewer {

struct THtmlPaintTableRow {
    TAlphaColor BackgroundColor = 0;
    std::string BackgroundImageKey;
    TAlphaColor BorderColor = 0;
    float BorderWidth = 0;
    float BorderRadius = 0;
    bool HasShadow = false;
    THtmlPositionKind PositionKind = mpStatic;
    int32_t ZIndex = 0;
    THtmlLayoutSectionKind SectionKind = mlsNone;
    bool TableIsPresentation = false;
    THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
    THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
    bool BackgroundLayerSpansTable = false;
    bool HasBackgroundWidthPercent = false;
    bool HasBackgroundHeightPercent = false;
    float BackgroundWidthPercent = 0;
    float BackgroundHeightPercent = 0;
    float BackgroundWidthPx = 0;
    float BackgroundHeightPx = 0;
    THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
    THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
    bool HasBackgroundPositionXPercent = false;
    bool HasBackgroundPositionYPercent = false;
    bool HasBackgroundPositionXPx = false;
    bool HasBackgroundPositionYPx = false;
    float BackgroundPositionXPercent = 0;
    float BackgroundPositionYPercent = 0;
    float BackgroundPositionXPx = 0;
    float BackgroundPositionYPx = 0;
};

struct THtmlPaintTableCellMeta {
    int32_t RowIndex = 0;
    int32_t LastRowIndex = 0;
    int32_t ColumnIndex = 0;
    int32_t CellIndex = 0;
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    TRectF Rect;
    std::string TextSnippet;
    int32_t NestedHtmlLength = 0;
    std::string ImageUrl;
    bool IsSpanContinuation = false;
    bool HasTextBreakToken = false;
    THtmlTextLayoutBreakToken TextBreakToken;
    bool HasClippedText = false;
    std::string ContentResumeSignature;
};

struct THtmlPaintTableSolverTrace {
    std::string TableKey;
    std::string WidthSource;
    float AvailableWidth = 0;
    float EffectiveBlockWidth = 0;
    float TableAvailableWidth = 0;
    float PreferredWidth = 0;
    float GridMinWidth = 0;
    float IntrinsicPreferredWidth = 0;
    float SoftPreferredWidth = 0;
    float ContentPreferredWidth = 0;
    float UsedWidth = 0;
    bool UsedMeasuredHeights = false;
    std::vector<float> RowHeights;
    std::vector<THtmlPaintTableRowSpanAdjustment> RowSpanAdjustments;
};

class IHtmlTableCellChromeContext {
public:
    virtual ~IHtmlTableCellChromeContext() = default;
    virtual std::string BuildCellPlainText(const THtmlLayoutCell& ACell) = 0;
    virtual bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) = 0;
    virtual bool IsCompactActionCell(const THtmlLayoutCell& ACell) = 0;
    virtual bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell) = 0;
    virtual float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing)
        = 0;
};

std::vector<THtmlPaintTableRow> BuildPaintTableRows(const std::vector<THtmlLayoutBlock>& ARows);
TRectF OffsetRectByRelativePosition(const TRectF& ARect, const THtmlLayoutBlock& ABlock);
// 0 negative z-index, 1 unpositioned, 2 positioned with z-index 0, 3 positive z-index.
int32_t ComputeZOrderLayer(bool APositioned, int32_t AZIndex);
// (layer, z-index, index) of A lexicographically greater than that of B.
bool PaintsAfterInZOrder(int32_t ALayerA, int32_t AZIndexA, int32_t AIndexA, int32_t ALayerB, int32_t AZIndexB,
    int32_t AIndexB);
void SortTableRowPaintOrder(const std::vector<THtmlPaintTableRow>& ARows, std::vector<int32_t>& AOrder);
void SortTableCellPaintOrder(const std::vector<THtmlLayoutCell>& ACells, std::vector<int32_t>& AOrder);

bool ShouldUseCompactCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
bool HtmlHasReplacedOrStructuralTag(const std::string& AHtml);
bool IsBlankSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell);
bool HasSpacerSideCell(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
    const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells);
bool ShouldPaintCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
    const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells);
// The rectangle the cell's box is painted in and the paddings its content then keeps.
TRectF ComputeTableCellChromeRect(IHtmlTableCellChromeContext* AContext, const TRectF& ACellRect,
    const std::string& AText, const THtmlLayoutCell& ACell, float& APaddingLeft, float& APaddingTop,
    float& APaddingRight, float& APaddingBottom);

}
