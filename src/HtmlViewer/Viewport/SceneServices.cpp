#include "HtmlViewer/Viewport/SceneServices.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <atomic>

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

std::atomic<TTableGroupLayoutHook> TableGroupLayoutHook { nullptr };
std::atomic<TIntrinsicWidthsHook> NestedIntrinsicWidthsHook { nullptr };

// The text layout metrics of scene building: widths and heights through the shared
// measure cache, the document width of the build's viewport (else its CSS viewport
// width), inline images sized by the viewer's image sizing rule.
class TViewerTextLayoutMetrics final : public IHtmlTextLayoutMetrics {
public:
    float MeasureTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily, float ALetterSpacing) override
    {
        return MeasureViewerTextWidth(AText, AFontSize, AStyles, AFontFamily, ALetterSpacing);
    }
    float MeasureTextHeight(const std::string& AText, float AWidth, float AFontSize, THtmlFontStyles AStyles,
        const std::string& AFontFamily) override
    {
        return HtmlViewer::MeasureTextHeight(GetViewerTextMeasureCache(), AText, AWidth, AFontSize, AStyles, AFontFamily);
    }
    float GetDocumentViewportWidth() override
    {
        const THtmlSceneBuildContext& context = CurrentSceneBuildContext();
        if (context.ActiveViewport)
            return ViewportDocumentWidth(*context.ActiveViewport);
        return context.CssViewportWidth;
    }
    void ResolveInlineImageDimensions(const std::string& AImageKey, float AWidthHint, float AHeightHint, float& AWidth,
        float& AHeight) override
    {
        ComputeRenderedImageSize(AImageKey, THtmlBitmap(), AWidthHint, AHeightHint, std::max(1.0f, GetDocumentViewportWidth()),
            false, AWidth, AHeight);
    }
};

// Tables without the table solver: the rows stacked, the columns sharing the width
// evenly, each row as high as its tallest cell's paragraphs.
void LayoutTableGroupEvenly(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, int32_t ALastIndex, float AY, float AX,
    float AW, float, THtmlTableGroupMetricsMap*, THtmlViewerViewport*, const THtmlLayoutKernel&, THtmlPaintItem& AItem)
{
    const THtmlLayoutBlock& first = ABlocks[AIndex];
    const float spacing = std::max(0.0f, first.TableCellSpacing);
    int32_t columns = std::max(1, first.TableColumnCount);
    for (int32_t r = AIndex; r <= ALastIndex; ++r) {
        for (const auto& cell : ABlocks[r].CellItems)
            columns = std::max(columns, cell.ColumnIndex + std::max(1, cell.ColSpan));
    }
    columns = std::min(columns, MaxLayoutTableColumns);
    const float inner = std::max(1.0f, AW - first.TablePaddingLeft - first.TablePaddingRight);
    const float column = std::max(1.0f, (inner - spacing * (columns + 1)) / columns);
    AItem.TableKey = first.TableKey;
    AItem.TableCellSpacing = spacing;
    AItem.TableBorderCollapse = first.TableBorderCollapse;
    AItem.TableColumnWidths.assign(columns, column);
    float y = AY + first.TablePaddingTop + spacing;
    for (int32_t r = AIndex; r <= ALastIndex; ++r) {
        const THtmlLayoutBlock& row = ABlocks[r];
        float rowHeight = std::max(0.0f, row.HeightPx);
        std::vector<TRectF> rects;
        for (const auto& cell : row.CellItems) {
            const float left = AX + first.TablePaddingLeft + spacing + cell.ColumnIndex * (column + spacing);
            const int32_t span = std::max(1, std::min(cell.ColSpan, columns - cell.ColumnIndex));
            const TRectF rect { left, y, left + span * column + (span - 1) * spacing, y + 10000 };
            float height = 0;
            BuildTableCellParagraphTokens(GetViewerTextLayoutMetrics(), cell, rect, height);
            rowHeight = std::max({ rowHeight, height + cell.PaddingTop + cell.PaddingBottom, cell.HeightPx, cell.MinHeightPx });
            rects.push_back(rect);
        }
        for (size_t c = 0; c < rects.size(); ++c) {
            rects[c].Bottom = y + rowHeight;
            AItem.CellItems.push_back(row.CellItems[c]);
            AItem.CellRects.push_back(rects[c]);
            AItem.Cells.push_back(row.CellItems[c].Text);
            AItem.CellPaintOrder.push_back(static_cast<int32_t>(AItem.CellPaintOrder.size()));
        }
        AItem.TableRowRects.push_back({ AX, y, AX + AW, y + rowHeight });
        AItem.TableRowPaintOrder.push_back(r - AIndex);
        y += rowHeight + spacing;
    }
    AItem.Rect = { AX, AY, AX + AW, std::max(AY + first.TableHeightPx, y + first.TablePaddingBottom) };
}

}

float MeasureViewerTextWidth(const std::string& AText, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily, float ALetterSpacing)
{
    return MeasureShapedTextWidth(GetViewerTextMeasureCache(), AText, AFontSize, AStyles, AFontFamily, ALetterSpacing, mtdAuto);
}

IHtmlTextLayoutMetrics* GetViewerTextLayoutMetrics()
{
    static TViewerTextLayoutMetrics metrics;
    return &metrics;
}

float EffectiveBlockFontSize(const THtmlLayoutBlock& ABlock) { return ABlock.FontSize > 0 ? ABlock.FontSize : 13; }

THtmlLayoutRun BuildButtonLabelRun(const THtmlLayoutBlock& ABlock, const std::string& AText)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AText;
    run.FontSize = ABlock.FontSize;
    run.FontFamily = ABlock.FontFamily;
    run.FontColor = ABlock.FontColor;
    run.BackgroundColor = ABlock.BackgroundColor;
    run.Bold = ABlock.Bold;
    run.Italic = ABlock.Italic;
    run.Underline = ABlock.Underline;
    run.StrikeThrough = ABlock.StrikeThrough;
    run.LineHeight = ABlock.LineHeight;
    run.LetterSpacing = ABlock.LetterSpacing;
    run.TextDirection = ABlock.TextDirection;
    run.UnicodeBidiKind = ABlock.UnicodeBidiKind;
    run.PreserveWhitespace = ABlock.PreserveWhitespace;
    run.PreserveLineBreaks = ABlock.PreserveLineBreaks;
    run.NoWrapText = ABlock.NoWrapText;
    run.WordBreakKind = ABlock.WordBreakKind;
    run.OverflowWrapKind = ABlock.OverflowWrapKind;
    run.LinkHref = ABlock.MetaUrl;
    return run;
}

float GetBlockHorizontalChrome(const THtmlLayoutBlock& ABlock)
{
    return ABlock.PaddingLeft + ABlock.PaddingRight + 2 * ABlock.BorderWidth;
}

bool NestedHtmlHasExplicitHeight(const std::string& AHtml)
{
    const std::string key = "explicit-height-html|" + Md5Hex(AHtml);
    float value = 0;
    if (TryGetMeasureCacheValue(key, value))
        return value > 0;
    const bool result = CachedRegExIsMatch(AHtml, R"re((?is)(?<!line-)height\s*:\s*(?:[1-9]\d*|0?\.\d*[1-9]))re")
        || CachedRegExIsMatch(AHtml, R"re((?is)(?<!line-)height\s*=\s*(?:["']\s*)?(?:[1-9]\d*|0?\.\d*[1-9]))re");
    StoreMeasureCacheValue(key, result ? 1 : 0);
    return result;
}

void ExtractNestedHtmlIntrinsicWidths(const std::string& AHtml, float& AMinimum, float& APreferred)
{
    AMinimum = 0;
    APreferred = 0;
    if (const TIntrinsicWidthsHook hook = NestedIntrinsicWidthsHook.load())
        hook(AHtml, AMinimum, APreferred);
}

float GetNestedHtmlPreferredWidth(const std::string& AHtml)
{
    float minimum = 0;
    float preferred = 0;
    ExtractNestedHtmlIntrinsicWidths(AHtml, minimum, preferred);
    return preferred;
}

void ComputeBlockIntrinsicWidths(const THtmlLayoutBlock& ABlock, float& AMinimum, float& APreferred)
{
    AMinimum = 0;
    APreferred = 0;
    const float chrome = GetBlockHorizontalChrome(ABlock);
    if (ABlock.Kind == mlbContainer && !Trim(ABlock.NestedHtml).empty()) {
        ExtractNestedHtmlIntrinsicWidths(BuildBlockNestedHtml(ABlock), AMinimum, APreferred);
        if (AMinimum > 0)
            AMinimum += chrome;
        if (APreferred > 0)
            APreferred += chrome;
        return;
    }
    std::string text;
    for (const auto& run : ABlock.Runs) {
        if (Trim(run.Text).empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += std::string(Trim(run.Text));
    }
    if (text.empty())
        text = std::string(Trim(ABlock.MetaText));
    if (text.empty())
        return;
    const float size = EffectiveBlockFontSize(ABlock);
    const THtmlFontStyles styles = BlockFontStyles(ABlock.Bold, ABlock.Italic, ABlock.Underline);
    AMinimum = MeasureMinContentWidth(GetViewerTextMeasureCache(), text, size, styles, ABlock.FontFamily, ABlock.LetterSpacing)
        + chrome + 12;
    APreferred = std::min(1200.0f, MeasureViewerTextWidth(text, size, styles, ABlock.FontFamily, ABlock.LetterSpacing) + chrome + 16);
}

void SetTableGroupLayoutHook(TTableGroupLayoutHook AHook) { TableGroupLayoutHook = AHook; }

void SetNestedIntrinsicWidthsHook(TIntrinsicWidthsHook AHook) { NestedIntrinsicWidthsHook = AHook; }

void LayoutTableGroup(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, int32_t ALastIndex, float AY, float AX, float AW,
    float AWidth, THtmlTableGroupMetricsMap* AMetrics, THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel,
    THtmlPaintItem& AItem)
{
    const TTableGroupLayoutHook hook = TableGroupLayoutHook.load();
    (hook ? hook : &LayoutTableGroupEvenly)(ABlocks, AIndex, ALastIndex, AY, AX, AW, AWidth, AMetrics, AViewport, AKernel, AItem);
}

}
