#include "HtmlViewer/Layout/TableCells.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/DocumentWalk.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/LayoutStyleFields.h"
#include "HtmlViewer/Layout/TableGridSlots.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    bool HasDescendantTag(const THtmlNode* ANode, std::string_view ATag)
    {
        bool found = false;
        WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* AChild) {
            if (AChild != ANode && AChild->IsTag(ATag))
                found = true;
            return !found;
        });
        return found;
    }

    std::string SerializeChildren(const THtmlNode* ANode)
    {
        std::string html;
        for (int i = 0; i < ANode->Children.Count(); ++i)
            html += SerializeNodeHtml(ANode->Children[i]);
        return html;
    }

    std::string RunsText(const std::vector<THtmlLayoutRun>& ARuns)
    {
        std::string text;
        for (const THtmlLayoutRun& run : ARuns)
            text += run.Text;
        return TrimCopy(text);
    }

    bool IsTrimmableRun(const THtmlLayoutRun& ARun)
    {
        return ARun.Kind == mlrText && !ARun.IsStructuralBreak && !ARun.IsTabStop && !ARun.PreserveWhitespace
            && !ARun.PreserveLineBreaks;
    }

    bool IsRunBlank(char c)
    {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    }

    // Leading blanks off the first runs and trailing ones off the last, keeping the
    // source offsets of what stays.
    void TrimRunWhitespace(std::vector<THtmlLayoutRun>& ARuns)
    {
        for (THtmlLayoutRun& run : ARuns) {
            if (!IsTrimmableRun(run))
                break;
            size_t removed = 0;
            while (removed < run.Text.size() && IsRunBlank(run.Text[removed]))
                ++removed;
            run.Text.erase(0, removed);
            if (run.SourceNodeId != 0) {
                run.SourceTextOffset += static_cast<int32_t>(removed);
                run.SourceTextLength = std::max(0, run.SourceTextLength - static_cast<int32_t>(removed));
            }
            if (!run.Text.empty())
                break;
        }
        for (auto run = ARuns.rbegin(); run != ARuns.rend(); ++run) {
            if (!IsTrimmableRun(*run))
                break;
            size_t kept = run->Text.size();
            while (kept > 0 && IsRunBlank(run->Text[kept - 1]))
                --kept;
            int32_t removed = static_cast<int32_t>(run->Text.size() - kept);
            run->Text.resize(kept);
            if (run->SourceNodeId != 0)
                run->SourceTextLength = std::max(0, run->SourceTextLength - removed);
            if (!run->Text.empty())
                break;
        }
        std::erase_if(ARuns, [](const THtmlLayoutRun& ARun) { return ARun.Kind == mlrText && ARun.Text.empty(); });
    }

    bool IsTextBlockKind(THtmlLayoutBlockKind AKind)
    {
        return AKind == mlbParagraph || AKind == mlbHeading || AKind == mlbQuote || AKind == mlbPreformatted
            || AKind == mlbListItem;
    }

    // The cell's content laid out by the walk into a context of its own: text blocks
    // become the cell's runs (a line break between blocks), a lone image becomes the
    // cell image, anything else (nested tables, buttons, containers) makes the cell's
    // content the HTML of its children, which the viewer lays out on its own.
    void CollectCellContent(THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
        THtmlLayoutCell& ACellItem)
    {
        if (HasDescendantTag(ACell, "table")) {
            ACellItem.ContentHtml = SerializeChildren(ACell);
            return;
        }
        THtmlLayoutBuildContext scratch;
        scratch.Stylesheet = AContext.Stylesheet;
        scratch.Document = AContext.Document;
        scratch.StyleMap = AContext.StyleMap;
        scratch.BaseStyle = AContext.BaseStyle;
        scratch.BodyStyle = AContext.BodyStyle;
        scratch.HasBodyStyle = AContext.HasBodyStyle;
        scratch.HasHtmlDoctype = AContext.HasHtmlDoctype;
        ResetPendingParagraph(scratch);
        for (int i = 0; i < ACell->Children.Count(); ++i)
            BuildLayoutBlocksFromDom(scratch, ACell->Children[i], AStyle, mtaAuto);
        FlushPendingParagraph(scratch);

        std::vector<THtmlLayoutRun> runs;
        const THtmlLayoutBlock* image = nullptr;
        for (const THtmlLayoutBlock& block : scratch.Blocks) {
            if (block.Kind == mlbImage && image == nullptr) {
                image = &block;
                continue;
            }
            if (!IsTextBlockKind(block.Kind)) {
                ACellItem.ContentHtml = SerializeChildren(ACell);
                return;
            }
            if (!runs.empty() && !block.Runs.empty()) {
                THtmlLayoutRun lineBreak = block.Runs.front();
                lineBreak.Kind = mlrText;
                lineBreak.Text = "\r\n";
                lineBreak.SourceNodeId = 0;
                lineBreak.SourceTextOffset = lineBreak.SourceTextLength = 0;
                lineBreak.IsStructuralBreak = true;
                runs.push_back(std::move(lineBreak));
            }
            runs.insert(runs.end(), block.Runs.begin(), block.Runs.end());
        }
        if (image != nullptr && scratch.Blocks.size() > 1) {
            ACellItem.ContentHtml = SerializeChildren(ACell);
            return;
        }
        if (image != nullptr) {
            ACellItem.ImageUrl = image->MetaUrl;
            ACellItem.ImageAlt = image->MetaText;
            ACellItem.ImageSourceNodeId = image->SourceNodeId;
            ACellItem.ImageWidth = image->MetaWidth;
            ACellItem.ImageHeight = image->MetaHeight;
            ACellItem.ImageWidthPercent = image->WidthPercent;
            ACellItem.ImageMaxWidthPercent = image->MaxWidthPercent;
            ACellItem.ImageMaxWidthPx = image->MaxWidthPx;
            ACellItem.ImageMaxHeightPx = image->HasMaxHeightPx ? image->MaxHeightPx : 0;
            ACellItem.ImageBorderRadius = std::max(0.0f, image->BorderRadius);
            return;
        }
        TrimRunWhitespace(runs);
        ACellItem.Runs = std::move(runs);
        ACellItem.Text = RunsText(ACellItem.Runs);
    }

    THtmlTextAlign AlignFromAttribute(const std::string& AValue)
    {
        std::string value = AsciiLowerCase(AValue);
        return value == "center" ? mtaCenter
            : value == "right"   ? mtaRight
            : value == "justify" ? mtaJustify
            : value == "left"    ? mtaLeft
                                 : mtaAuto;
    }

    THtmlVerticalAlign VerticalAlignFromAttribute(const std::string& AValue)
    {
        std::string value = AsciiLowerCase(AValue);
        return value == "middle" || value == "center" ? mvaMiddle : value == "bottom" ? mvaBottom : mvaTop;
    }

    void TakeRadius(THtmlLayoutCell& ACell, float ARadius)
    {
        if (ACell.BorderRadius <= 0 && ARadius > 0)
            ACell.BorderRadius = ARadius;
    }

}

void AppendRowCell(THtmlLayoutBuildContext& AContext, THtmlLayoutCell ACell)
{
    AContext.CurrentBlock.Cells.push_back(ACell.Text);
    AContext.CurrentBlock.CellItems.push_back(std::move(ACell));
}

bool BuildTableCell(THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    int32_t AColumn, std::vector<TPendingRowSpan>& ASpans, const THtmlTableCellContext& ATable)
{
    if (AColumn >= MaxLayoutTableColumns)
        return false;
    const THtmlResolvedStyle& style = ACellStyle;
    THtmlLayoutCell cell;

    // Content.
    CollectCellContent(AContext, ACell, style, cell);
    cell.BackgroundImageUrl = style.BackgroundImageUrl;
    cell.SectionKind = ClassifySectionKind(ACell, style);
    cell.BoxSizingKind = style.BoxSizingKind;

    // Box fields.
#define VEL_COPY_FIELD(F) cell.F = style.F;
    VEL_LAYOUT_CELL_BOX_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD

    // Grid.
    cell.ColumnIndex = AColumn;
    int colSpan = 1;
    if (!TryStrToIntInvariant(ACell->Attr("colspan"), colSpan))
        colSpan = 1;
    cell.ColSpan = ClampColumnSpan(colSpan);
    cell.RowSpan = GetCellRowSpan(ACell);

    // Alignment, first pass: own style, then the align attribute.
    cell.Align = style.TextAlign;
    THtmlTextAlign own = ResolveElementStyle(ACell, DefaultResolvedStyle(), AContext.Stylesheet).TextAlign;
    bool cellExplicit = own != mtaAuto;
    if (cellExplicit)
        cell.Align = own;
    else {
        THtmlTextAlign attribute = AlignFromAttribute(ACell->Attr("align"));
        if (attribute != mtaAuto) {
            cell.Align = attribute;
            cellExplicit = true;
        }
    }

    // Typography, borders and flags.
#define VEL_COPY_FIELD(F) cell.F = style.F;
    VEL_LAYOUT_CELL_TEXT_FIELDS(VEL_COPY_FIELD)
    VEL_LAYOUT_CELL_BORDER_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
    cell.Bold = style.Bold || style.IsTableHeader;
    cell.HeightPx = style.HeightPx;
    if (cell.HeightPx <= 0 && !ACell->Attr("height").empty())
        cell.HeightPx = Layout::ParseCssLengthPx(ACell->Attr("height"), 0);
    cell.TableIsPresentation = ATable.IsPresentation;
    cell.IsSpanContinuation = false;
    cell.IsDivider = Trim(cell.Text).empty() && Trim(cell.ImageUrl).empty() && cell.BorderWidth > 0
        && AsciiLowerCase(ACell->Attr("style")).find("border-top") != std::string::npos;

    // Header cells.
    if (style.IsTableHeader && cell.Align == mtaAuto)
        cell.Align = mtaLeft;
    if (style.IsTableHeader && cell.WidthPx > 0
        && !(ATable.IsPresentation && !ATable.IsLayoutFixed && ATable.WidthPercent > 0
            && (ATable.MinWidthPercent > 0 || ATable.MaxWidthPercent > 0)))
        cell.MinWidthPx = std::max(cell.MinWidthPx, cell.WidthPx);

    // Background from presentational markup.
    if (cell.BackgroundColor == 0)
        cell.BackgroundColor = ReadPresentationalBackground(ACell);

    // The row completes what the cell leaves open.
    const THtmlNode* row = ACell->Parent != nullptr && ACell->Parent->IsTag("tr") ? ACell->Parent : nullptr;
    bool rowExplicit = false;
    THtmlResolvedStyle rowStyle;
    if (row != nullptr) {
        rowStyle = ResolveElementStyle(row, style, AContext.Stylesheet);
        THtmlTextAlign rowOwn = ResolveElementStyle(row, DefaultResolvedStyle(), AContext.Stylesheet).TextAlign;
        rowExplicit = rowOwn != mtaAuto;
        if (!cellExplicit) {
            if (rowOwn != mtaAuto)
                cell.Align = rowOwn;
            else {
                THtmlTextAlign attribute = AlignFromAttribute(row->Attr("align"));
                if (attribute != mtaAuto) {
                    cell.Align = attribute;
                    rowExplicit = true;
                }
            }
        }
        if (cell.BackgroundColor == 0 && rowStyle.BackgroundColor != 0 && !rowStyle.HasLinearGradient
            && Trim(rowStyle.BackgroundImageUrl).empty()) {
            cell.BackgroundColor = rowStyle.BackgroundColor;
            TakeRadius(cell, rowStyle.BorderRadius);
        }
        if (cell.Align == mtaAuto)
            cell.Align = rowStyle.TextAlign;
        if (cell.VerticalAlign == mvaTop)
            cell.VerticalAlign = rowStyle.VerticalAlign;
        if (cell.ZIndex == 0)
            cell.ZIndex = rowStyle.ZIndex;
        if (cell.Align == mtaAuto)
            cell.Align = AlignFromAttribute(row->Attr("align"));
        if (cell.VerticalAlign == mvaTop)
            cell.VerticalAlign = VerticalAlignFromAttribute(row->Attr("valign"));
        if (cell.HeightPx <= 0 && rowStyle.HeightPx > 0)
            cell.HeightPx = rowStyle.HeightPx;
        if (cell.MinHeightPx <= 0 && rowStyle.MinHeightPx > 0)
            cell.MinHeightPx = rowStyle.MinHeightPx;
    }

    // Then the table.
    if (const THtmlNode* table = FindNearestTable(ACell->Parent)) {
        THtmlResolvedStyle tableStyle = ResolveElementStyle(table, style, AContext.Stylesheet);
        THtmlTextAlign tableOwn = ResolveElementStyle(table, DefaultResolvedStyle(), AContext.Stylesheet).TextAlign;
        if (!cellExplicit && !rowExplicit && tableOwn != mtaAuto)
            cell.Align = tableOwn;
        if (cell.BackgroundColor == 0 && tableStyle.BackgroundColor != 0 && !tableStyle.HasLinearGradient
            && Trim(tableStyle.BackgroundImageUrl).empty()) {
            cell.BackgroundColor = tableStyle.BackgroundColor;
            TakeRadius(cell, tableStyle.BorderRadius);
        }
        if (cell.Align == mtaAuto)
            cell.Align = tableStyle.TextAlign;
        if (cell.VerticalAlign == mvaTop)
            cell.VerticalAlign = tableStyle.VerticalAlign;
        if (cell.ZIndex == 0)
            cell.ZIndex = tableStyle.ZIndex;
        if (cell.VerticalAlign == mvaTop)
            cell.VerticalAlign = VerticalAlignFromAttribute(table->Attr("valign"));
    }

    // A cell without a link of its own takes its first run's.
    if (cell.LinkHref.empty() && !cell.Runs.empty())
        cell.LinkHref = cell.Runs.front().LinkHref;

    // Border-box widths.
    if (cell.MinHeightPx > 0)
        cell.HeightPx = std::max(cell.HeightPx, cell.MinHeightPx);
    AddChromeToContentWidths(cell.MinWidthPx, cell.WidthPx, cell.MaxWidthPx, cell.PaddingLeft, cell.PaddingRight,
        cell.BorderWidth, cell.BoxSizingKind);
    if (cell.WidthPx > 0 && cell.MaxWidthPx > 0)
        cell.WidthPx = std::min(cell.WidthPx, cell.MaxWidthPx);

    // Append, and leave a continuation for the rows below.
    if (cell.RowSpan > 1) {
        TPendingRowSpan span;
        span.ColumnIndex = std::clamp(AColumn, 0, MaxLayoutTableColumns - 1);
        span.RemainingRows = cell.RowSpan - 1;
        span.Cell = cell;
        THtmlLayoutCell& continuation = span.Cell;
        continuation.Text.clear();
        continuation.Runs.clear();
        continuation.ContentHtml.clear();
        continuation.NestedHtml.clear();
        continuation.ImageUrl.clear();
        continuation.ImageAlt.clear();
        continuation.ImageWidth = continuation.ImageHeight = continuation.ImageWidthPercent = 0;
        continuation.ImageMaxWidthPercent = continuation.ImageMaxWidthPx = continuation.ImageMaxHeightPx = 0;
        continuation.HeightPx = 0;
        continuation.RowSpan = 1;
        continuation.IsSpanContinuation = true;
        ASpans.push_back(std::move(span));
    }
    AppendRowCell(AContext, std::move(cell));
    return true;
}

}
