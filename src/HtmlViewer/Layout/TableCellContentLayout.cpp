#include "HtmlViewer/Layout/TableCellContentLayout.h"

#include <algorithm>

#include "Core/Utf8.h"

namespace HtmlViewer {

TRectF ComputeCellTextRect(const THtmlLayoutCell& ACell, const TRectF& AInnerRect)
{
    const TRectF& inner = AInnerRect;
    const float width = ResolveCellFlowContentWidth(ACell, inner.Width());
    float left = inner.Left;
    if (ACell.Align == mtaCenter)
        left = static_cast<float>(inner.Left + std::max(0.0, (double(inner.Width()) - width) * 0.5));
    else if (ACell.Align == mtaRight)
        left = std::max(inner.Left, inner.Right - width);
    if (ACell.TextIndent > 0)
        left = std::min(inner.Right - 20, left + ACell.TextIndent);
    return { left, inner.Top, std::min(inner.Right, left + width), inner.Bottom };
}

TRectF AlignBoxHorizontally(THtmlTextAlign AAlign, const TRectF& AContainer, float AWidth, float AHeight)
{
    float left;
    float right;
    if (AAlign == mtaCenter) {
        left = static_cast<float>(AContainer.Left + std::max(0.0, (double(AContainer.Width()) - AWidth) * 0.5));
        right = left + AWidth;
    } else if (AAlign == mtaRight) {
        left = AContainer.Right - AWidth;
        right = AContainer.Right;
    } else {
        left = AContainer.Left;
        right = AContainer.Left + AWidth;
    }
    return { left, AContainer.Top, right, AContainer.Top + AHeight };
}

bool TryPrepareTableCellContent(IHtmlTableCellFlowContext& AContext, const THtmlLayoutCell& ACell,
    const std::string& AText, const TRectF& ACellRect, const THtmlBitmap* ABitmap,
    THtmlPreparedTableCellContent& AContent)
{
    AContent = {};
    // The content stands inside the cell's borders and its padding; only the padding
    // gives way in a short cell, the borders keep their room.
    const double borderTop = CellContentBorderSide(ACell, hbeTop);
    const double borderBottom = CellContentBorderSide(ACell, hbeBottom);
    const float left = ACell.PaddingLeft + CellContentBorderSide(ACell, hbeLeft);
    const float right = ACell.PaddingRight + CellContentBorderSide(ACell, hbeRight);
    double top = ACell.PaddingTop;
    double bottom = ACell.PaddingBottom;
    const bool hasContent = AContext.HasMeaningfulWhitespaceNormalizedText(AText)
        || AContext.HasMeaningfulWhitespaceNormalizedText(ACell.Text) || AContext.HasMeaningfulCellRuns(ACell.Runs)
        || !Velmora::Core::Trim(AContext.GetCellStructuredHtml(ACell)).empty();
    if (hasContent) {
        // Keep one line of the text visible in a short cell: the vertical padding gives
        // way in proportion.
        double minimumLine = std::max(18.0, ACell.FontSize * 1.5);
        if (ACell.SectionKind == mlsCta)
            minimumLine = std::max(minimumLine, ACell.FontSize * 1.8);
        if (ACell.LineHeight > 0)
            minimumLine = std::max(minimumLine, double(ACell.LineHeight));
        const double room = std::max(0.0, double(ACellRect.Height()) - minimumLine);
        if (top + bottom > room) {
            const double sum = top + bottom;
            top = room * top / sum;
            bottom = room - top;
        }
    }
    top += borderTop;
    bottom += borderBottom;
    AContent.InnerRect = { ACellRect.Left + left, static_cast<float>(ACellRect.Top + top), ACellRect.Right - right,
        static_cast<float>(ACellRect.Bottom - bottom) };
    if (AContent.InnerRect.Width() <= 0 || AContent.InnerRect.Height() <= 0)
        return false;
    AContent.TextRect = ComputeCellTextRect(ACell, AContent.InnerRect);
    if (AContent.TextRect.Width() <= 0 || AContent.TextRect.Height() <= 0)
        return false;
    AContent.FlowFragments = BuildCellFlowFragments(AContext, ACell, AText, AContent.TextRect.Width(), ABitmap);
    AContent.Fragments = BuildCellContentFragments(AContext, ACell, AText, AContent.TextRect, AContent.FlowFragments);
    return true;
}

}
