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
    // The flow is as wide as the text's room between the sides; its height decides how
    // much of the vertical padding a short cell keeps.
    const TRectF across = ComputeCellTextRect(ACell,
        { ACellRect.Left + left, ACellRect.Top, ACellRect.Right - right, std::max(ACellRect.Bottom, ACellRect.Top + 1) });
    if (ACellRect.Right - right - (ACellRect.Left + left) <= 0 || across.Width() <= 0)
        return false;
    AContent.FlowFragments = BuildCellFlowFragments(AContext, ACell, AText, across.Width(), ABitmap);
    if (hasContent) {
        // Keep one line of the text visible in a short cell: the vertical padding gives
        // way in proportion. A cell as tall as its content and its padding keeps both
        // (the line of its text may be shorter than the line this allows for).
        double minimumLine = std::max(18.0, ACell.FontSize * 1.5);
        if (ACell.SectionKind == mlsCta)
            minimumLine = std::max(minimumLine, ACell.FontSize * 1.8);
        if (ACell.LineHeight > 0)
            minimumLine = std::max(minimumLine, double(ACell.LineHeight));
        const double content = MeasureFlowFragmentsHeight(AContent.FlowFragments);
        if (content > 0 && content + top + bottom <= double(ACellRect.Height()) + 0.01)
            minimumLine = std::min(minimumLine, content);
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
    AContent.Fragments = BuildCellContentFragments(AContext, ACell, AText, AContent.TextRect, AContent.FlowFragments);
    return true;
}

}
