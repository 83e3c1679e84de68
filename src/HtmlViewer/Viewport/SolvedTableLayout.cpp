/*
 * Turns the rows of one table into a placed table: its width and left edge, column widths, row
 * heights and the rects of rows and cells, which are then moved or copied into a paint item.
 * SolveTableGroupLayout first tries the shorter way for one-column tables and, when that declines,
 * solves the widths in full, with group metrics where the caller has them. The order is fixed, as
 * row heights need the column widths, row rects need the heights and FillSolvedTableCells needs
 * both. In the fast layout pass a limit is taken from the viewport state, and the top of the first
 * row that was only estimated is written back there.
 */
#include "HtmlViewer/Viewport/SolvedTableLayout.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"
#include "HtmlViewer/Layout/TableSolver.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/CellHtml.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/IntrinsicWidths.h"
#include "HtmlViewer/Viewport/TableWidthRules.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace HtmlViewer {

namespace {

    // Column widths of the table model when AWidths add up to at least what the model's
    // columns want (within half a pixel); otherwise AWidths stay.
    void DistributeModelColumnWidths(const std::vector<float>& AWanted, const std::vector<bool>& APx, std::vector<float>& AWidths)
    {
        // The sums are kept in double so that many small columns do not lose the half pixel this
        // decision rests on.
        const double total = SumColumnWidths(AWidths);
        const double wanted = SumColumnWidths(AWanted);
        if (total < wanted - 0.5)
            return;
        const double extra = std::max(0.0, total - wanted);
        double autoWeight = 0;
        double pxWeight = 0;
        size_t autoCount = 0;
        for (size_t i = 0; i < AWanted.size(); ++i) {
            // Only auto columns that want some width take part in the sharing; an auto column
            // wanting 0 stays at 0.
            if (APx[i])
                pxWeight += AWanted[i];
            else if (AWanted[i] > 0) {
                autoWeight += AWanted[i];
                ++autoCount;
            }
        }
        std::vector<float> result = AWanted;
        // With a px column wanting 100 and auto columns wanting 50 and 150, a total of 400 leaves
        // 100 over. The auto columns get 25 and 75 of it, giving 100, 75 and 225.
        if (extra > 0.5) {
            for (size_t i = 0; i < result.size(); ++i) {
                double share = 0;
                // The count and weight tests also keep the divisions from meeting a zero. If no
                // column wants anything, the shares are 0.
                if (autoCount > 0)
                    share = !APx[i] && AWanted[i] > 0 ? extra * AWanted[i] / autoWeight : 0;
                else if (pxWeight > 0)
                    share = APx[i] ? extra * AWanted[i] / pxWeight : 0;
                result[i] = static_cast<float>(AWanted[i] + share);
            }
        }
        // The wanted widths replace the old ones even when nothing is left over, so the sum may
        // then shift by up to half a pixel.
        AWidths = std::move(result);
    }


using Velmora::Core::Trim;

bool IsBlank(std::string_view AText) { return Trim(AText).empty(); }

// Negative lengths count as none, so they cannot make a table's box larger or its content wider
// than the table.
float Positive(float AValue) { return std::max(0.0f, AValue); }

// The spacing counts twice, once before the first column and once after the last. Padding 10 on
// both sides and spacing 2 give 24. Gaps between columns are not included and are taken off
// separately.
float HorizontalChrome(const THtmlLayoutBlock& R)
{
    return Positive(R.Table().TablePaddingLeft) + Positive(R.Table().TablePaddingRight) + 2 * Positive(R.TableCellSpacing);
}

float VerticalChrome(const THtmlLayoutBlock& R)
{
    return Positive(R.Table().TablePaddingTop) + Positive(R.Table().TablePaddingBottom) + 2 * Positive(R.TableCellSpacing);
}

// Height and minimum height both act as a lower bound only, so higher rows still make the table
// higher. 0 means no bound.
float HeightFloor(const THtmlLayoutBlock& R) { return std::max(R.Table().TableHeightPx, R.Table().TableMinHeightPx); }

bool Floats(const THtmlLayoutBlock& R) { return R.FloatKind == mfLeft || R.FloatKind == mfRight; }

// Grows ARect in place and does not shrink it.
void Unite(TRectF& ARect, const TRectF& AOther)
{
    ARect.Left = std::min(ARect.Left, AOther.Left);
    ARect.Top = std::min(ARect.Top, AOther.Top);
    ARect.Right = std::max(ARect.Right, AOther.Right);
    ARect.Bottom = std::max(ARect.Bottom, AOther.Bottom);
}

// Total height of the rows with the spacing between them, then the vertical chrome and
// the table's own height.
float TableHeight(const THtmlLayoutBlock& R, const std::vector<float>& AHeights)
{
    // Rows of 20 and 30 with spacing 2 make 52. Padding 5 above and below and the outer spacing
    // add 14, so the table is 66 high, or 100 if its own height is 100.
    double total = 0;
    for (float height : AHeights)
        total += height;
    if (AHeights.size() > 1)
        total += double(AHeights.size() - 1) * R.TableCellSpacing;
    return std::max(static_cast<float>(total) + VerticalChrome(R), HeightFloor(R));
}

// One rect per row from the first row top down, each moved by its row's relative position.
std::vector<TRectF> BuildRowRects(const std::vector<THtmlLayoutBlock>& ARows, const std::vector<float>& AHeights,
    float AContentLeft, float ATop, float AWidth, float ASpacing)
{
    std::vector<TRectF> rects;
    rects.reserve(AHeights.size());
    float top = ATop;
    for (size_t i = 0; i < AHeights.size(); ++i) {
        const TRectF rect { AContentLeft, top, AContentLeft + AWidth, top + AHeights[i] };
        // The next row's top is counted from the heights alone, so a relatively positioned row
        // moves by itself and the rows after it stay where they were.
        rects.push_back(i < ARows.size() ? OffsetRectByRelativePosition(rect, ARows[i]) : rect);
        top += AHeights[i] + ASpacing;
    }
    return rects;
}

void LogTableDiagnostics(const THtmlSolvedTableLayout& ALayout, const THtmlTableWidthSolution& S, float AWidth)
{
    // Leaving early matters because the lines below measure each cell's intrinsic widths just for
    // the log.
    if (!IsComponentLogEnabled())
        return;
    // Cutting the key by code points keeps a character from being split, and snprintf cuts a line
    // that is still too long for the buffer and ends it with a zero.
    const std::string key = std::string(Velmora::Core::LeftCodePoints(ALayout.TableKey, 160));
    char line[1024];
    std::snprintf(line, sizeof line,
        "auto-table metrics key=%s cols=%d min=%.2f intrinsic=%.2f soft=%.2f content=%.2f used=%.2f pref=%.2f solved=%s",
        key.c_str(), ALayout.TableModel.ColumnCount, S.GridMinWidth, S.IntrinsicPreferredWidth, S.SoftPreferredWidth,
        S.ContentPreferredWidth, S.UsedWidth, AWidth, FormatWidthList(ALayout.TableColumnWidths).c_str());
    WriteComponentLog(MailHtmlLogChannel, line);
    for (const THtmlTableModelCell& cell : ALayout.TableModel.Cells) {
        std::snprintf(line, sizeof line,
            "auto-table cell key=%s row=%d col=%d span=%d min=%.2f pref=%.2f widthPx=%.2f pct=%.2f text=\"%s\"",
            key.c_str(), cell.RowIndex, cell.ColumnIndex, cell.Cell.ColSpan, ComputeCellIntrinsicMinWidth(cell.Cell),
            ComputeCellIntrinsicPreferredWidth(cell.Cell), cell.Cell.WidthPx, cell.Cell.WidthPercent,
            CellLogText(cell.Cell).c_str());
        WriteComponentLog(MailHtmlLogChannel, line);
    }
}

}

bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText)
{
    std::string text;
    text.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        // The bytes C2 A0 are the no-break space in UTF-8. It is turned into a plain space before
        // trimming, so a text made up only of such spaces and line breaks counts as empty.
        if (c == '\xC2' && i + 1 < AText.size() && AText[i + 1] == '\xA0') {
            text += ' ';
            ++i;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            text += ' ';
        } else {
            text += c;
        }
    }
    return !Trim(text).empty();
}

// An image run counts only with an address, while a form control or an editor placeholder counts
// without any text. An empty list has no meaningful content.
bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns)
{
    for (const THtmlLayoutRun& run : ARuns) {
        if (run.IsEditorPlaceholder || (run.Kind == mlrImage && !IsBlank(run.Object().ImageUrl))
            || run.Kind == mlrFormControl || HasMeaningfulWhitespaceNormalizedText(run.Text))
            return true;
    }
    return false;
}

// A cell with a height of its own and nothing to show in it. A background colour is not looked at,
// so a coloured bar still counts as a spacer.
bool IsExplicitSpacerCell(const THtmlLayoutCell& ACell)
{
    return ACell.HeightPx > 0 && IsBlank(ACell.ImageUrl) && IsBlank(ACell.ContentHtml) && IsBlank(ACell.NestedHtml)
        && IsBlank(ACell.BackgroundImageUrl) && !HasMeaningfulCellRuns(ACell.Runs)
        && !HasMeaningfulWhitespaceNormalizedText(ACell.Text);
}

// A cell whose only content is an image that fits its px width: a cell 20 wide with an image 10
// wide qualifies, one with an image 30 wide or without a stated image width does not.
bool IsImageSpacerCell(const THtmlLayoutCell& ACell)
{
    return ACell.WidthPx > 0 && ACell.WidthPercent <= 0 && ACell.ColSpan == 1 && !IsBlank(ACell.ImageUrl)
        && ACell.ImageWidth > 0 && ACell.ImageWidth <= ACell.WidthPx && IsBlank(ACell.ContentHtml)
        && IsBlank(ACell.NestedHtml) && !HasMeaningfulCellRuns(ACell.Runs) && !HasMeaningfulWhitespaceNormalizedText(ACell.Text);
}

bool IsImageSpacerTable(const THtmlTableModel& AModel)
{
    // The empty model is ruled out first, as all_of is true for an empty list.
    return !AModel.Cells.empty()
        && std::all_of(AModel.Cells.begin(), AModel.Cells.end(),
            [](const THtmlTableModelCell& ACell) { return IsImageSpacerCell(ACell.Cell); });
}

// Anything that would have to be drawn or handled besides the image rules the cell out, such as a
// link, background, border, shadow or visible text.
bool IsPlainImageCell(const THtmlLayoutCell& ACell)
{
    return !IsBlank(ACell.ImageUrl) && IsBlank(ACell.LinkHref) && IsBlank(ACell.ContentHtml) && IsBlank(ACell.NestedHtml)
        && IsBlank(ACell.BackgroundImageUrl) && ACell.BackgroundColor == 0 && ACell.BorderWidth <= 0
        && ACell.BorderRadius <= 0 && !ACell.HasShadow && !ACell.OverflowHidden && !ACell.VisibilityHidden
        && ACell.SectionKind == mlsNone && !HasMeaningfulCellRuns(ACell.Runs)
        && !HasMeaningfulWhitespaceNormalizedText(ACell.Text);
}

float WidestNaturalCellImageWidth(const THtmlTableModel& AModel)
{
    float result = 0;
    for (const THtmlTableModelCell& modelCell : AModel.Cells) {
        const THtmlLayoutCell& cell = modelCell.Cell;
        // Images with a width or a width limit of their own are left out, and so are cells that
        // hide their overflow, because their images are not meant to widen the table.
        if (IsBlank(cell.ImageUrl) || cell.ImageWidth > 0 || cell.ImageWidthPercent > 0 || cell.ImageMaxWidthPx > 0
            || cell.ImageMaxWidthPercent > 0 || cell.OverflowHidden)
            continue;
        float width = 0;
        float height = 0;
        ResolveInlineImageDimensions(cell.ImageUrl, cell.ImageWidth, cell.ImageHeight, width, height);
        // 16 x 16 is the size of an image whose natural size is not known yet.
        const bool fallback = std::fabs(width - 16) <= 0.01f && std::fabs(height - 16) <= 0.01f;
        // An image 640 wide in a cell with padding 10 on both sides and no border gives 660. The
        // sum is capped at 1200, and the result is 0 when no image counts.
        if (width > 0 && height > 0 && !fallback)
            result = std::max(result,
                std::min(1200.0f, width + cell.PaddingLeft + cell.PaddingRight + HorizontalBorderOf(cell)));
    }
    return result;
}

bool CellsDeclareFullWidth(const THtmlTableModel& AModel)
{
    for (const THtmlTableModelCell& modelCell : AModel.Cells) {
        // Lower-casing and removing white space lets one spelling stand for many, so "WIDTH: 100
        // %" is found as "width:100%". The text is searched and not parsed, so an element at any
        // depth of the cell's HTML counts.
        std::string html = Velmora::Core::AsciiLowerCase(ResolveCellStructuredHtml(modelCell.Cell));
        std::erase_if(html, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        if (html.find("width:100%") != std::string::npos || html.find("width=100%") != std::string::npos
            || html.find("width=\"100%\"") != std::string::npos || html.find("width='100%'") != std::string::npos)
            return true;
    }
    return false;
}

TRectF OffsetCellRectByRelativePosition(const TRectF& ARect, const THtmlLayoutCell& ACell)
{
    if (ACell.PositionKind != mpRelative)
        return ARect;
    float dx = 0;
    float dy = 0;
    // Left wins over right and top over bottom when both are set. A right offset of 5 moves the
    // cell 5 to the left; the size does not change.
    if (ACell.HasPositionLeft)
        dx = ACell.PositionLeftPx;
    else if (ACell.HasPositionRight)
        dx = -ACell.PositionRightPx;
    if (ACell.HasPositionTop)
        dy = ACell.PositionTopPx;
    else if (ACell.HasPositionBottom)
        dy = -ACell.PositionBottomPx;
    return { ARect.Left + dx, ARect.Top + dy, ARect.Right + dx, ARect.Bottom + dy };
}

// Finds out where a cell's text is cut off by laying it out once more under a height limit and
// reading the break token that this leaves behind.
void TryGetCellTextBreak(const THtmlLayoutCell& ACell, const std::string& AText, const TRectF& ARect, bool& AHasBreak,
    THtmlTextLayoutBreakToken& AToken)
{
    // The results are reset first, so each early return below means "no break".
    AHasBreak = false;
    AToken = {};
    if (!(ARect.Width() > 0) || !(ARect.Height() > 0) || !IsBlank(ACell.ImageUrl) || !IsBlank(ACell.NestedHtml)
        || !IsBlank(ACell.ContentHtml))
        return;
    // Runs with content are preferred, and the plain cell text is used only when there are none.
    std::vector<THtmlParagraph> paragraphs;
    if (HasMeaningfulCellRuns(ACell.Runs))
        paragraphs = BuildParagraphsFromRuns(ACell.Runs);
    else if (HasMeaningfulWhitespaceNormalizedText(std::string(Trim(AText))))
        paragraphs = BuildParagraphsFromRun(BuildPlainCellTextRun(ACell, std::string(Trim(AText))));
    if (paragraphs.empty())
        return;
    // A cell with HeightPx 40 and padding 5 above and below has a limit of 30. Without a height
    // the cell's rect sets the limit, but only if overflow is hidden; otherwise the cell grows
    // with its text and nothing is cut.
    float limit = 0;
    if (ACell.HeightPx > 0)
        limit = std::max(0.0f, ACell.HeightPx - ACell.PaddingTop - ACell.PaddingBottom);
    else if (ACell.OverflowHidden)
        limit = std::max(0.0f, ARect.Height() - ACell.PaddingTop - ACell.PaddingBottom);
    else
        return;
    if (!(limit > 0))
        return;
    // The box is 10000 high so that the limit passed below, and not the bottom of the box, bounds
    // the text.
    const TRectF box { ARect.Left + ACell.PaddingLeft, ARect.Top + ACell.PaddingTop, ARect.Right - ACell.PaddingRight,
        ARect.Top + 10000 };
    if (!(box.Width() > 0))
        return;
    // The scratch item receives the laid-out text only to be read for its break token and is then
    // thrown away.
    THtmlPaintItem scratch;
    float height = 0;
    LayoutTextParagraphsWithViewerMetrics(paragraphs, box, ACell.FontSize > 0 ? ACell.FontSize : 13, ACell.FontFamily,
        ACell.FontColor, ACell.Align, ACell.TextIndent, {}, ACell.LineHeight, limit, height, scratch,
        ACell.DocumentMode);
    AHasBreak = scratch.HasTextBreakToken;
    AToken = scratch.TextBreakToken;
}

int32_t EffectiveTableColumnCount(const THtmlLayoutBlock& ABlock)
{
    // The number of cells is capped at 96 before it is narrowed to 32 bits. The larger of the
    // stated column count and the one the cells reach is used.
    const int32_t reached = ComputeTableColumnCount(ABlock.Table().CellItems, static_cast<int32_t>(std::min<size_t>(ABlock.Table().Cells.size(), 96)));
    return ClampTableColumnCount(std::max(ABlock.Table().TableColumnCount, reached));
}

// Works on a copy, so the table block itself keeps its limits. Minimum widths are not cleared and
// still apply.
THtmlLayoutBlock CopyBlockWithoutWidthLimits(const THtmlLayoutBlock& ABlock)
{
    THtmlLayoutBlock copy = ABlock;
    copy.WidthPx = 0;
    copy.WidthPercent = 0;
    copy.MaxWidthPx = 0;
    copy.MaxWidthPercent = 0;
    return copy;
}

void MeasureTableRowHeights(THtmlViewerViewport* AViewport, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments)
{
    // This function and the one below share the same row height computation and differ only in the
    // object that measures a cell.
    TViewerTableCellHeightMeasure measure(AViewport);
    ComputeTableRowHeights(measure, ARows, AColumnWidths, ACellSpacing, ARowHeights, ASpanAdjustments);
}

void MeasureTableRowHeightsWithoutViewer(const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& ARowHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& ASpanAdjustments)
{
    TMeasuredTableCellHeightMeasure measure;
    ComputeTableRowHeights(measure, ARows, AColumnWidths, ACellSpacing, ARowHeights, ASpanAdjustments);
}

// What the one-column path asks of the table block itself, before its model is built.
static bool SingleColumnFastPathTableBlock(const THtmlLayoutBlock& R)
{
    // These features send the table to the general solver whatever its width is.
    if (!IsBlank(R.BackgroundImageUrl) || R.HasShadow || R.SectionKind != mlsNone || R.OverflowHidden || R.VisibilityHidden)
        return false;
    // One of these is enough: a presentation table, a px width, a width of at least 90 percent, or
    // auto margins on both sides. An ordinary table 50 percent wide without auto margins is
    // refused.
    return R.TableIsPresentation || R.WidthPx > 0 || R.WidthPercent >= 90 || (R.MarginLeftAuto && R.MarginRightAuto);
}

bool IsSingleColumnFastPathTable(const THtmlLayoutBlock& R, const THtmlTableModel& AModel)
{
    // Tells whether a table can be solved as a plain stack of cells: one column and exactly one
    // unspanned cell in each row.
    if (AModel.ColumnCount != 1 || AModel.Rows.empty() || AModel.Cells.empty())
        return false;
    if (!SingleColumnFastPathTableBlock(R))
        return false;
    // With a width or maximum width of its own, a table may hold any content here. Without one,
    // its width would depend on its content, so only spacers and plain images are accepted below.
    const bool ownWidth = R.WidthPx > 0 || R.WidthPercent > 0 || R.MaxWidthPx > 0 || R.MaxWidthPercent > 0;
    std::vector<int32_t> cellsPerRow(AModel.Rows.size(), 0);
    for (const THtmlTableModelCell& modelCell : AModel.Cells) {
        const THtmlLayoutCell& cell = modelCell.Cell;
        // The row index is checked here so that the counting below, and later the height list of
        // TrySolveSingleColumnTableLayout, can use it as an index.
        if (modelCell.ColumnIndex != 0 || cell.ColSpan > 1 || cell.RowSpan > 1 || cell.IsSpanContinuation
            || modelCell.LastRowIndex != modelCell.RowIndex || modelCell.RowIndex < 0
            || modelCell.RowIndex >= static_cast<int32_t>(AModel.Rows.size()))
            return false;
        if (!ownWidth
            && (!IsBlank(ResolveCellStructuredHtml(cell)) || !IsBlank(cell.ContentHtml) || !IsBlank(cell.NestedHtml)
                || !IsBlank(cell.BackgroundImageUrl) || !(IsExplicitSpacerCell(cell) || IsPlainImageCell(cell))))
            return false;
        ++cellsPerRow[static_cast<size_t>(modelCell.RowIndex)];
    }
    // A row without a cell fails as well as a row with two.
    return std::all_of(cellsPerRow.begin(), cellsPerRow.end(), [](int32_t ACount) { return ACount == 1; });
}

bool TrySolveSingleColumnTableLayout(const std::vector<THtmlLayoutBlock>& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, THtmlViewerViewport* AViewport,
    const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlSolvedTableLayout& ALayout)
{
    // Cleared at once, so a false result leaves an empty layout behind. The work is done in a
    // local layout that is moved out only at the end.
    ALayout = {};
    if (ARows.empty())
        return false;
    const THtmlLayoutBlock& R = ARows.front();
    // This cheap test comes before the rows are copied and the model is built, so most of the cost
    // is avoided for tables that fail it.
    if (!SingleColumnFastPathTableBlock(R))
        return false;
    THtmlSolvedTableLayout layout;
    layout.TableRows = ARows;
    layout.TableModel = BuildTableModel(ARows);
    if (!IsSingleColumnFastPathTable(R, layout.TableModel))
        return false;
    // Width: the box, an image wider than it, or the content of a shrink-wrapped table.
    const THtmlBlockBox box = ResolveTextBlockBox(R, AX, AAvailableWidth, &AKernel, ABlockIndex);
    // A presentation table may be as narrow as 24, any other has a floor of 80: a box 50 wide
    // stays 50 for the first and becomes 80 for the second.
    const float boxWidth = R.TableIsPresentation ? std::max(24.0f, box.Width) : std::max(80.0f, box.Width);
    float tableWidth = boxWidth;
    float intrinsic = 0;
    const float image = WidestNaturalCellImageWidth(layout.TableModel);
    // An image of unlimited natural width pushes the table beyond its box: with a box of 600 and a
    // need of 660 the table becomes 660 wide.
    if (image > tableWidth) {
        tableWidth = image;
        intrinsic = image;
    }
    const bool autoMargin = R.MarginLeftAuto || R.MarginRightAuto;
    const bool limited = R.MaxWidthPx > 0 || R.MaxWidthPercent > 0;
    // Shrinks a presentation table without a width to its content when it floats or has an auto
    // margin. If it also has a maximum width, this happens only when its column hints cover less
    // than 60 percent and no cell asks for the full width.
    if (R.TableIsPresentation && !(R.WidthPx > 0) && !(R.WidthPercent > 0) && (autoMargin || Floats(R))
        && (!limited || (TableHintPercentCoverage(R) < 0.6f && !CellsDeclareFullWidth(layout.TableModel)))) {
        const THtmlTableWidthSolution S
            = SolveTableWidthsForViewer(layout.TableModel, R, std::max(boxWidth, AAvailableWidth));
        intrinsic = ResolvePreferredTableWidth(R, S, THtmlTableGroupMetrics(), false, boxWidth);
        // The grid's maximum caps the width, but not below the table's minimum.
        if (S.GridMaxWidth > 0)
            intrinsic = std::min(intrinsic, std::max(S.MinTableWidth, S.GridMaxWidth));
        // The upper bound includes the lower one, so the range is valid even if the minimum
        // exceeds the box. With minimum 120 and box 500, a content width of 300 stays 300 and one
        // of 700 becomes 500. The result replaces a width taken from an image above.
        if (intrinsic > 0)
            tableWidth = ClampLowFirst(
                intrinsic, std::max(24.0f, S.MinTableWidth), std::max({ 24.0f, S.MinTableWidth, boxWidth }));
    }
    // A table wider than its area may use the outer box.
    float left = AX;
    float span = AAvailableWidth;
    float rightMargin = R.MarginRight;
    if (tableWidth > AAvailableWidth + 0.5f) {
        // With an outer box from 0 to 700 and margins of 10, the table is placed from 10 within a
        // span of 680.
        left = AOuterLeft + Positive(R.MarginLeft);
        span = std::max(AAvailableWidth, AOuterWidth - Positive(R.MarginLeft) - Positive(R.MarginRight));
        // The span already has the right margin taken off, so it must not be subtracted a second
        // time below.
        rightMargin = 0;
    }
    // Text alignment moves the table only when neither a float nor an auto margin decides its
    // place and it has some width setting of its own.
    const bool sized = R.TableIsPresentation && !Floats(R) && !autoMargin
        && (R.WidthPx > 0 || R.WidthPercent > 0 || R.MinWidthPx > 0 || R.MinWidthPercent > 0 || R.MaxWidthPx > 0
            || R.MaxWidthPercent > 0);
    // Floats come first, then auto margins, then text alignment. The offsets are kept from going
    // negative, so a table wider than its span starts at the left edge: in a span of 600, a
    // centred table of 400 starts at 100 and one of 700 at 0.
    float h = box.Left;
    if (R.FloatKind == mfRight)
        h = left + std::max(0.0f, span - rightMargin - tableWidth);
    else if (R.FloatKind == mfLeft)
        h = box.Left;
    else if (R.MarginLeftAuto && R.MarginRightAuto)
        h = left + std::max(0.0f, (span - tableWidth) * 0.5f);
    else if (R.MarginLeftAuto)
        h = left + std::max(0.0f, span - rightMargin - tableWidth);
    else if (sized && R.TextAlign == mtaCenter)
        h = left + std::max(0.0f, (span - tableWidth) * 0.5f);
    else if (sized && R.TextAlign == mtaRight)
        h = left + std::max(0.0f, span - tableWidth);
    // The one column and its rows, each as high as its cell.
    const float column = std::max(1.0f, tableWidth - HorizontalChrome(R));
    layout.TableColumnWidths = { column };
    layout.TableCellSpacing = R.TableCellSpacing;
    layout.TableBorderCollapse = R.TableBorderCollapse;
    layout.TableKey = R.TableKey;
    std::vector<float> heights(layout.TableModel.Rows.size(), 0);
    for (const THtmlTableModelCell& modelCell : layout.TableModel.Cells) {
        THtmlBitmap bitmap;
        float height = 0;
        // With a viewer, a bitmap already in the cache is handed to the measuring so that the row
        // fits the actual image. Otherwise the cell is measured from its own data.
        if (AViewport && !IsBlank(modelCell.Cell.ImageUrl) && TryGetCachedImageBitmap(modelCell.Cell.ImageUrl, bitmap)
            && !bitmap.IsNull())
            height = MeasureTableCellHeightWithBitmaps(*GetViewerTableCellFlowContext(), modelCell.Cell, column, &bitmap);
        else
            height = MeasureTableCellHeight(*GetViewerTableCellFlowContext(), modelCell.Cell, column);
        float& row = heights[static_cast<size_t>(modelCell.RowIndex)];
        row = std::max(row, height);
    }
    // The helper named for column widths is used for row heights here. With a table height of 200
    // and vertical chrome of 14, the rows and their gaps are to fill 186; without a table height
    // the target is 0.
    ExpandColumnWidthsToTarget(std::max(0.0f, HeightFloor(R) - VerticalChrome(R)), R.TableCellSpacing, heights);
    layout.Rect = { h, AY, h + tableWidth, AY + TableHeight(R, heights) };
    layout.TableRowRects = BuildRowRects(ARows, heights, h + Positive(R.Table().TablePaddingLeft) + Positive(R.TableCellSpacing),
        AY + Positive(R.Table().TablePaddingTop) + Positive(R.TableCellSpacing), column, R.TableCellSpacing);
    // Needs the rows, the model, the column widths, the spacing and the row rects, so it comes
    // after all of them are set.
    FillSolvedTableCells(layout);
    THtmlPaintTableSolverTrace& trace = layout.SolverTrace;
    trace.TableKey = R.TableKey;
    // The "intrinsic" label is used only when the content width exceeds the box by more than 8.
    trace.WidthSource = intrinsic > boxWidth + 8 ? "single-column-fast-path-intrinsic" : "single-column-fast-path";
    trace.AvailableWidth = AAvailableWidth;
    trace.EffectiveBlockWidth = box.Width;
    trace.TableAvailableWidth = std::max(boxWidth, tableWidth);
    // There is just one width on this path, so the trace reports it for all the measures that the
    // general path tells apart.
    trace.PreferredWidth = trace.GridMinWidth = trace.IntrinsicPreferredWidth = trace.SoftPreferredWidth
        = trace.ContentPreferredWidth = trace.UsedWidth = tableWidth;
    trace.UsedMeasuredHeights = AViewport == nullptr;
    trace.RowHeights = heights;
    ALayout = std::move(layout);
    return true;
}

THtmlSolvedTableLayout SolveTableGroupLayout(const std::vector<THtmlLayoutBlock>& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AMetrics,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
    // Copies the rows and hands the copy to the overload below, which may take it apart. Callers
    // that no longer need their rows save the copy by moving them in.
    return SolveTableGroupLayout(std::vector<THtmlLayoutBlock>(ARows), AX, AY, AAvailableWidth, AOuterLeft, AOuterWidth,
        AMetrics, AViewport, AKernel, ABlockIndex);
}

THtmlSolvedTableLayout SolveTableGroupLayout(std::vector<THtmlLayoutBlock>&& ARows, float AX, float AY,
    float AAvailableWidth, float AOuterLeft, float AOuterWidth, const THtmlTableGroupMetricsMap* AMetrics,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
    THtmlSolvedTableLayout layout;
    // The fast pass's limit for this table alone: taken before any cell is measured, so a
    // table nested in a cell (whose scene is kept for the exact pass too) is whole.
    float exactUntil = 0;
    if (AViewport) {
        // Written only when set (by the fast pass), so that the nested builds of the
        // exact pass, which may run on several threads, only read the viewport.
        THtmlViewerViewportState& state = ViewportState(*AViewport);
        // 0 means that no limit was set. The limit is taken even if the table turns out empty or
        // is solved by the one-column path, so it cannot reach a later table.
        exactUntil = state.FFastTableExactUntil;
        if (exactUntil != 0)
            state.FFastTableExactUntil = 0;
    }
    if (ARows.empty())
        return layout;
    if (TrySolveSingleColumnTableLayout(ARows, AX, AY, AAvailableWidth, AOuterLeft, AOuterWidth, AViewport, AKernel,
            ABlockIndex, layout))
        return layout;
    // Moved only after the one-column path has declined, because that path reads ARows. From here
    // on ARows is not used; rows and R refer into layout.TableRows, which must therefore stay
    // unchanged.
    layout.TableRows = std::move(ARows);
    const std::vector<THtmlLayoutBlock>& rows = layout.TableRows;
    const THtmlLayoutBlock& R = rows.front();
    layout.TableModel = BuildTableModel(rows);
    layout.TableCellSpacing = R.TableCellSpacing;
    layout.TableBorderCollapse = R.TableBorderCollapse;
    layout.TableKey = R.TableKey;
    const float spacing = R.TableCellSpacing;
    // 4. and 5. The box and the width the table may take.
    float boxAvailable = AAvailableWidth;
    // A floating table with a percentage width, minimum or maximum is resolved against the outer
    // width where that is larger than the available one.
    if (Floats(R) && (R.WidthPercent > 0 || R.MinWidthPercent > 0 || R.MaxWidthPercent > 0))
        boxAvailable = std::max(AAvailableWidth, AOuterWidth);
    const THtmlBlockBox box = ResolveTextBlockBox(R, AX, boxAvailable, &AKernel, ABlockIndex);
    // A fit-content table may use the whole available width instead of its resolved box. Either
    // way the floor is 80.
    const bool fitContent = R.WidthIntrinsicSize.Kind == misFitContent;
    float available = fitContent ? std::max(80.0f, AAvailableWidth) : std::max(80.0f, box.Width);
    // The cells' widths are measured once for the solves below (until the columns stand).
    std::optional<THtmlCellIntrinsicMemoScope> cellWidthMemo;
    // The memo belongs to the model it was created with, so it has to be dropped before that model
    // is replaced and made anew for the next one.
    cellWidthMemo.emplace(layout.TableModel);
    THtmlTableWidthSolution S = SolveTableWidthsForViewer(layout.TableModel, R, available);
    // 7. The table's group metrics.
    THtmlTableGroupMetrics M;
    bool hasMetrics = false;
    // Tables without a key have no entry to look up and go on with the widths solved above.
    if (!IsBlank(R.TableKey) && AMetrics) {
        const auto found = AMetrics->find(R.TableKey);
        if (found != AMetrics->end()) {
            hasMetrics = true;
            M = found->second;
            // Metrics that bring their own model replace the one built here, and the widths are
            // solved again for it. Metrics without a model still lend their column and preferred
            // widths below.
            if (!M.Model.Rows.empty()) {
                cellWidthMemo.reset();
                layout.TableModel = M.Model;
                cellWidthMemo.emplace(layout.TableModel);
                S = SolveTableWidthsForViewer(layout.TableModel, R, available);
            }
        }
    }
    // 8. An auto table grows to its minimum width where there is room.
    if (!R.TableLayoutFixed && S.MinTableWidth > available + 0.5f && AAvailableWidth > available + 0.5f)
        available = std::min(AAvailableWidth, S.MinTableWidth);
    // Decides only whether diagnostics are written; the layout does not depend on it.
    const bool logThis = IsShrinkToFitPresentationTable(R, TableHintPercentCoverage(R)) && layout.TableModel.ColumnCount >= 2
        && layout.TableModel.ColumnCount <= 6 && S.ContentPreferredWidth - S.GridMinWidth > 8;
    // 10. and 11. The table's width.
    float preferred = ResolvePreferredTableWidth(R, S, M, hasMetrics, available);
    if (ShouldTableFillAvailableWidth(R, layout.TableModel, S, available))
        preferred = available;
    // The width from the metrics is a fallback for when the rules above gave no positive width.
    if (hasMetrics && preferred <= 0 && M.PreferredWidth > 0)
        preferred = M.PreferredWidth;
    // Keeps a presentation table from falling below 96 percent of its used width, as far as there
    // is room: a used width of 500 gives at least 480.
    if (R.TableIsPresentation)
        preferred = std::max(preferred, std::min(available, 0.96f * S.UsedWidth));
    // The available width is at least 80 here, so the result lies between 80 and that width. With
    // 600 available, a preferred width of 40 becomes 80 and one of 900 becomes 600.
    float width = std::min(available, std::max(80.0f, preferred));
    // A table of width auto whose cells are all image spacers is as wide as their widths
    // (with its spacing and padding), as the table model says: no floor widens it.
    if (R.WidthPx <= 0 && R.WidthPercent <= 0 && !fitContent && IsImageSpacerTable(layout.TableModel))
        width = std::min(available, std::max(S.MinTableWidth, S.ModelPreferredWidth + HorizontalChrome(R)));
    // 12. Its left edge.
    float h = box.Left;
    // A table wider than its box is centred in the whole available width, a narrower one within
    // the box. With 600 available from 0 and a box of 400 at 100, a table of 500 starts at 50 and
    // one of 300 at 150.
    const bool bothAuto = R.MarginLeftAuto && R.MarginRightAuto;
    if (R.FloatKind == mfRight)
        h = AX + std::max(0.0f, AAvailableWidth - R.MarginRight - width);
    else if (R.FloatKind == mfLeft)
        h = box.Left;
    else if (bothAuto && (fitContent || width > box.Width + 0.5f))
        h = AX + std::max(0.0f, (AAvailableWidth - width) * 0.5f);
    else if (bothAuto)
        h = box.Left + std::max(0.0f, (box.Width - width) * 0.5f);
    else if (R.MarginLeftAuto)
        h = box.Left + std::max(0.0f, box.Width - width);
    // 13. Column widths: the metrics' widths as they are, scaled as a seed, or solved.
    const float columnsWidth = std::max(1.0f, width - HorizontalChrome(R));
    // The larger count is used, so a column stated by the table block but not reached by any cell
    // in the model still gets a width.
    const int32_t columnCount = std::max(layout.TableModel.ColumnCount, EffectiveTableColumnCount(R));
    std::string label = "computed";
    std::vector<float> widths;
    std::vector<float> seed;
    if (hasMetrics && !M.ColumnWidths.empty()) {
        const int32_t n = static_cast<int32_t>(M.ColumnWidths.size());
        const float sum = SumColumnWidths(M.ColumnWidths);
        // The gaps between columns are taken off, as the column widths do not contain them: 600
        // with three columns and spacing 5 leaves 590.
        const float target = std::max(1.0f, columnsWidth - std::max(0, n - 1) * Positive(spacing));
        const float drift = target > 0 ? std::fabs(sum - target) / target : 0;
        // A sum within 1.5 of the target, or 2.5 for presentation tables, is close enough to use
        // the metrics' widths unchanged.
        if (n == columnCount && std::fabs(sum - target) <= (R.TableIsPresentation ? 2.5f : 1.5f)) {
            widths = M.ColumnWidths;
            // Further off, the widths serve only as a scaled seed. For a target of 590, a sum of
            // 500 drifts by about 0.15 and is used, while a sum of 400 drifts by about 0.32 and is
            // ignored. A different column count rules out both uses.
            label = "metrics-cached";
        } else if (n == columnCount && sum > 0 && drift <= (R.TableIsPresentation ? 0.3f : 0.2f)) {
            seed = ScaleWidthsToTotal(M.ColumnWidths, target);
            label = "metrics-seeded";
        }
    }
    if (widths.empty()) {
        widths = SolveSeededColumnWidthsForViewer(layout.TableModel, columnsWidth, columnCount, R.Table().TableColumnHints, spacing,
            R.TableLayoutFixed, R.TableIsPresentation);
        // The seed is mixed in only when the solver returned as many columns as it has. The
        // changed label also keeps the model's distribution below from overwriting the blend.
        if (!seed.empty() && seed.size() == widths.size()) {
            widths = BlendWidths(widths, seed, 0.25f);
            label = "computed+seed";
        }
    }
    // An automatic table at least as wide as its columns want by the table model (px
    // columns, the others auto) gives each column what it wants; the width beyond that goes
    // to the auto columns by their widths, or with none to the px columns by theirs.
    if (label == "computed" && !R.TableLayoutFixed && S.PxWidthColumns > 0 && S.PercentWidthColumns == 0
        && S.ModelColumnWidths.size() == widths.size() && S.ModelPxColumns.size() == widths.size())
        DistributeModelColumnWidths(S.ModelColumnWidths, S.ModelPxColumns, widths);
    cellWidthMemo.reset();
    layout.TableColumnWidths = widths;
    if (logThis)
        LogTableDiagnostics(layout, S, width);
    // 14. and 15. Rows, grown to the table's own height, and the table's rect.
    std::vector<float> heights;
    std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
    // The same top is used for the measuring limit, the estimate and the row rects, so the three
    // agree on where each row lies.
    const float firstRowTop = AY + Positive(R.Table().TablePaddingTop) + Positive(spacing);
    // The limit is not used for a table with its own height, because its rows are stretched
    // afterwards and would no longer end where they were measured.
    if (AViewport && exactUntil > 0 && !(HeightFloor(R) > 0)) {
        TViewerTableCellHeightMeasure measure(AViewport);
        const int32_t measured = ComputeTableRowHeightsUntil(
            measure, layout.TableRows, widths, spacing, firstRowTop, exactUntil, heights, adjustments);
        // Fewer measured rows than heights means that the remaining heights are estimates,
        // beginning at row "measured".
        if (measured < static_cast<int32_t>(heights.size())) {
            layout.EstimatedFromRow = measured;
            // Walks down to the top of the first estimated row: from 12, with rows of 20 and 30
            // and spacing 2, that is 66.
            double top = firstRowTop;
            for (int32_t r = 0; r < measured; ++r)
                top += double(heights[static_cast<size_t>(r)]) + Positive(spacing);
            THtmlViewerViewportState& state = ViewportState(*AViewport);
            const float estimateTop = static_cast<float>(top);
            // A negative value means that no estimate has been noted yet. Otherwise the uppermost
            // one is kept, since everything below it may still move.
            state.FFastTableEstimateTop
                = state.FFastTableEstimateTop < 0 ? estimateTop : std::min(state.FFastTableEstimateTop, estimateTop);
        }
    } else if (AViewport)
        MeasureTableRowHeights(AViewport, layout.TableRows, widths, spacing, heights, adjustments);
    else
        MeasureTableRowHeightsWithoutViewer(layout.TableRows, widths, spacing, heights, adjustments);
    ExpandColumnWidthsToTarget(std::max(0.0f, HeightFloor(R) - VerticalChrome(R)), spacing, heights);
    layout.Rect = { h, AY, h + width, AY + TableHeight(R, heights) };
    // 16. and 17. Row and cell rects; relatively positioned ones widen the table's rect.
    layout.TableRowRects = BuildRowRects(
        layout.TableRows, heights, h + Positive(R.Table().TablePaddingLeft) + Positive(spacing), firstRowTop, columnsWidth, spacing);
    // Only rows and cells moved out of the table's rect change it; the others already lie inside
    // or merely touch its edges.
    for (const TRectF& rect : layout.TableRowRects)
        Unite(layout.Rect, rect);
    // Runs after EstimatedFromRow has been set, as that decides which cells are searched for a
    // text break.
    FillSolvedTableCells(layout);
    for (const TRectF& rect : layout.CellRects)
        Unite(layout.Rect, rect);
    // 18. The trace.
    THtmlPaintTableSolverTrace& trace = layout.SolverTrace;
    trace.TableKey = R.TableKey;
    trace.WidthSource = label;
    trace.AvailableWidth = AAvailableWidth;
    trace.EffectiveBlockWidth = box.Width;
    trace.TableAvailableWidth = available;
    // The trace's preferred width is the final table width, while its used width is the sum of the
    // columns without spacing and padding.
    trace.PreferredWidth = width;
    trace.GridMinWidth = S.GridMinWidth;
    trace.IntrinsicPreferredWidth = S.IntrinsicPreferredWidth;
    trace.SoftPreferredWidth = S.SoftPreferredWidth;
    trace.ContentPreferredWidth = S.ContentPreferredWidth;
    trace.UsedWidth = SumColumnWidths(widths);
    trace.UsedMeasuredHeights = AViewport == nullptr;
    trace.RowHeights = heights;
    trace.RowSpanAdjustments = adjustments;
    return layout;
}

// Builds four parallel lists from the model: the same index in Cells, CellItems, CellRects and
// TableCells means the same cell. A cell that is skipped must therefore be missing from all of
// them.
void FillSolvedTableCells(THtmlSolvedTableLayout& ALayout)
{
    ALayout.Cells.clear();
    ALayout.CellItems.clear();
    ALayout.CellRects.clear();
    ALayout.TableCells.clear();
    if (ALayout.TableRows.empty() || ALayout.TableRowRects.empty() || ALayout.TableColumnWidths.empty())
        return;
    const float spacing = ALayout.TableCellSpacing;
    const std::vector<float>& columns = ALayout.TableColumnWidths;
    for (const THtmlTableModelCell& modelCell : ALayout.TableModel.Cells) {
        // Cells whose first or last row lies outside the known rows are skipped, because both are
        // used below as indexes into the row rects.
        if (modelCell.RowIndex < 0 || modelCell.RowIndex >= static_cast<int32_t>(ALayout.TableRows.size())
            || modelCell.LastRowIndex < modelCell.RowIndex
            || modelCell.LastRowIndex >= static_cast<int32_t>(ALayout.TableRowRects.size()))
            continue;
        const THtmlLayoutCell& source = modelCell.Cell;
        const int32_t span = std::max(1, source.ColSpan);
        const float width = SumSpannedColumnWidths(columns, modelCell.ColumnIndex, span, spacing);
        const TRectF& row = ALayout.TableRowRects[static_cast<size_t>(modelCell.RowIndex)];
        double left = row.Left;
        // Each column before the cell adds its width and one spacing: after columns of 100 and 50
        // with spacing 2, the third column starts 154 to the right of the row's left edge.
        for (int32_t c = 0; c < modelCell.ColumnIndex && c < static_cast<int32_t>(columns.size()); ++c)
            left += double(columns[static_cast<size_t>(c)]) + spacing;
        // The percentage padding is resolved in a copy, because it depends on the solved width and
        // the model must keep the original values.
        THtmlLayoutCell cell = source;
        ResolveCellPercentPadding(cell, width);
        // The rect runs from the top of the first row to the bottom of the last, which covers row
        // spans. The row rects already contain a row's relative offset, so the cell's own offset
        // comes on top of that.
        const TRectF rect = OffsetCellRectByRelativePosition(
            { static_cast<float>(left), row.Top, static_cast<float>(left + width),
                ALayout.TableRowRects[static_cast<size_t>(modelCell.LastRowIndex)].Bottom },
            source);
        THtmlPaintTableCellMeta meta;
        meta.RowIndex = modelCell.RowIndex;
        meta.LastRowIndex = modelCell.LastRowIndex;
        meta.ColumnIndex = modelCell.ColumnIndex;
        meta.CellIndex = modelCell.CellIndex;
        meta.ColSpan = std::max(1, source.ColSpan);
        meta.RowSpan = std::max(1, source.RowSpan);
        meta.Rect = rect;
        meta.TextSnippet = std::string(Velmora::Core::LeftCodePoints(Trim(modelCell.CellText), 160));
        // The length is counted in UTF-16 units, not in the bytes of the stored text.
        meta.NestedHtmlLength = static_cast<int32_t>(Utf16Length(Trim(source.NestedHtml)));
        meta.ImageUrl = source.ImageUrl;
        meta.IsSpanContinuation = source.IsSpanContinuation;
        // Only rows above the first estimated one have a measured height to judge clipped text by.
        // Cells in later rows keep the defaults of these fields.
        if (modelCell.RowIndex < ALayout.EstimatedFromRow) {
            TryGetCellTextBreak(cell, modelCell.CellText, rect, meta.HasTextBreakToken, meta.TextBreakToken);
            meta.HasClippedText = meta.HasTextBreakToken;
            meta.ContentResumeSignature = BuildCellContentResumeSignature(cell, modelCell.CellText);
        }
        ALayout.Cells.push_back(modelCell.CellText);
        // The cell is moved away here, so everything that reads it, such as the break search
        // above, has to come first.
        ALayout.CellItems.push_back(std::move(cell));
        ALayout.CellRects.push_back(rect);
        ALayout.TableCells.push_back(std::move(meta));
    }
}

// Takes the lists out of ALayout, which must not be read for them afterwards. The rows are the
// exception: they are converted to their paint form and not moved.
void ApplySolvedTableLayoutToPaintItem(THtmlPaintItem& AItem, THtmlSolvedTableLayout&& ALayout)
{
    AItem.Rect = ALayout.Rect;
    AItem.MutableTable().TableRows = BuildPaintTableRows(ALayout.TableRows);
    AItem.MutableTable().TableRowRects = std::move(ALayout.TableRowRects);
    AItem.MutableTable().TableColumnWidths = std::move(ALayout.TableColumnWidths);
    AItem.TableCellSpacing = ALayout.TableCellSpacing;
    AItem.TableBorderCollapse = ALayout.TableBorderCollapse;
    AItem.TableKey = std::move(ALayout.TableKey);
    AItem.MutableTable().Cells = std::move(ALayout.Cells);
    AItem.MutableTable().CellItems = std::move(ALayout.CellItems);
    AItem.MutableTable().CellRects = std::move(ALayout.CellRects);
    AItem.MutableTable().TableCells = std::move(ALayout.TableCells);
    AItem.MutableTable().TableSolverTrace = std::move(ALayout.SolverTrace);
}

// Copies everything, so one solved layout can be applied to several items. A field added to one of
// the two overloads has to be added to the other, or items would differ by how they were filled.
void ApplySolvedTableLayoutToPaintItem(THtmlPaintItem& AItem, const THtmlSolvedTableLayout& ALayout)
{
    AItem.Rect = ALayout.Rect;
    AItem.MutableTable().TableRows = BuildPaintTableRows(ALayout.TableRows);
    AItem.MutableTable().TableRowRects = ALayout.TableRowRects;
    AItem.MutableTable().TableColumnWidths = ALayout.TableColumnWidths;
    AItem.TableCellSpacing = ALayout.TableCellSpacing;
    AItem.TableBorderCollapse = ALayout.TableBorderCollapse;
    AItem.TableKey = ALayout.TableKey;
    AItem.MutableTable().Cells = ALayout.Cells;
    AItem.MutableTable().CellItems = ALayout.CellItems;
    AItem.MutableTable().CellRects = ALayout.CellRects;
    AItem.MutableTable().TableCells = ALayout.TableCells;
    AItem.MutableTable().TableSolverTrace = ALayout.SolverTrace;
}

}
