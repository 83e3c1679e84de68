/*
 * Prepares table rows and cells for painting: it copies row styles into paint records, shifts
 * relatively positioned boxes, sorts paint orders by stacking layer, and decides which cells look
 * like compact buttons and where their box lies. The sorts work on index lists and leave rows and
 * cells in place. For buttons, ShouldPaintCellChrome combines the test of the cell itself with a
 * look at its neighbours, and ComputeTableCellChromeRect then gives the rectangle and insets. The
 * functions keep no state between calls; text measuring and content questions go to the context
 * passed in.
 */
#include "HtmlViewer/Scene/TablePaintModel.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Text/TextMeasurement.h"

namespace HtmlViewer {

namespace {

bool IsBlankPaintText(const std::string& AText)
{
    return Velmora::Core::Trim(AText).empty();
}

// Sorts indexes into AItems, not the items. AKeyOf writes an item's layer and z-index through its
// reference parameters. An index outside AItems keeps layer 1 and z-index 0, as an ordinary item
// would have, and is not dereferenced.
template <typename TItem, typename TKey>
void MergeSortPaintOrder(const std::vector<TItem>& AItems, std::vector<int32_t>& AOrder, TKey AKeyOf)
{
    if (AOrder.size() < 2)
        return;
    // One buffer serves all levels of the recursion, since each merge uses only its own range and
    // copies it back before returning.
    std::vector<int32_t> scratch(AOrder.size());
    auto paintsAfter = [&](int32_t A, int32_t B) {
        int32_t layerA = 1;
        int32_t zA = 0;
        int32_t layerB = 1;
        int32_t zB = 0;
        if (A >= 0 && static_cast<size_t>(A) < AItems.size())
            AKeyOf(AItems[static_cast<size_t>(A)], layerA, zA);
        if (B >= 0 && static_cast<size_t>(B) < AItems.size())
            AKeyOf(AItems[static_cast<size_t>(B)], layerB, zB);
        return PaintsAfterInZOrder(layerA, zA, A, layerB, zB, B);
    };
    // Top-down merge sort: the right-hand element goes first only when the left-hand one
    // paints after it, so equal keys keep their order.
    auto sort = [&](auto& ASelf, size_t ALow, size_t AHigh) -> void {
        // Ranges include ALow and exclude AHigh, so one of fewer than two elements is already
        // sorted. The lambda receives itself as ASelf because it cannot refer to its own name
        // while that is being deduced.
        if (AHigh - ALow < 2)
            return;
        const size_t mid = ALow + (AHigh - ALow) / 2;
        ASelf(ASelf, ALow, mid);
        ASelf(ASelf, mid, AHigh);
        size_t left = ALow;
        size_t right = mid;
        size_t out = ALow;
        while (left < mid && right < AHigh)
            scratch[out++] = paintsAfter(AOrder[left], AOrder[right]) ? AOrder[right++] : AOrder[left++];
        while (left < mid)
            scratch[out++] = AOrder[left++];
        while (right < AHigh)
            scratch[out++] = AOrder[right++];
        std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(ALow), scratch.begin() + static_cast<std::ptrdiff_t>(AHigh),
            AOrder.begin() + static_cast<std::ptrdiff_t>(ALow));
    };
    sort(sort, 0, AOrder.size());
}

}

// Gives one record per block in the same order, so an index is valid for both lists.
std::vector<THtmlPaintTableRow> BuildPaintTableRows(const std::vector<THtmlLayoutBlock>& ARows)
{
    std::vector<THtmlPaintTableRow> rows;
    rows.reserve(ARows.size());
    for (const THtmlLayoutBlock& block : ARows) {
        THtmlPaintTableRow row;
        row.BackgroundColor = block.BackgroundColor;
        row.BackgroundImageKey = block.BackgroundImageUrl;
        row.BorderColor = block.BorderColor;
        row.BorderWidth = block.BorderWidth;
        row.BorderRadius = block.BorderRadius;
        row.HasShadow = block.HasShadow;
        row.PositionKind = block.PositionKind;
        row.ZIndex = block.ZIndex;
        row.SectionKind = block.SectionKind;
        row.TableIsPresentation = block.TableIsPresentation;
        row.BackgroundLayerSpansTable = block.BackgroundLayerSpansTable;
// Works for fields with the same name in both structures. A background field added to them must be
// listed here too, or the paint row keeps its default value.
#define VEL_COPY_FIELD(F) row.F = block.F;
        VEL_COPY_FIELD(BackgroundSize)
        VEL_COPY_FIELD(BackgroundRepeat)
        VEL_COPY_FIELD(HasBackgroundWidthPercent)
        VEL_COPY_FIELD(HasBackgroundHeightPercent)
        VEL_COPY_FIELD(BackgroundWidthPercent)
        VEL_COPY_FIELD(BackgroundHeightPercent)
        VEL_COPY_FIELD(BackgroundWidthPx)
        VEL_COPY_FIELD(BackgroundHeightPx)
        VEL_COPY_FIELD(BackgroundPositionX)
        VEL_COPY_FIELD(BackgroundPositionY)
        VEL_COPY_FIELD(HasBackgroundPositionXPercent)
        VEL_COPY_FIELD(HasBackgroundPositionYPercent)
        VEL_COPY_FIELD(HasBackgroundPositionXPx)
        VEL_COPY_FIELD(HasBackgroundPositionYPx)
        VEL_COPY_FIELD(BackgroundPositionXPercent)
        VEL_COPY_FIELD(BackgroundPositionYPercent)
        VEL_COPY_FIELD(BackgroundPositionXPx)
        VEL_COPY_FIELD(BackgroundPositionYPx)
#undef VEL_COPY_FIELD
        rows.push_back(std::move(row));
    }
    return rows;
}

// Moves the box without changing its size, and only for relative positioning. Left wins over right
// and top over bottom, as in CSS. With left 8 a box from 10 to 50 goes to 18 to 58; with only
// right 8 set it goes to 2 to 42.
TRectF OffsetRectByRelativePosition(const TRectF& ARect, const THtmlLayoutBlock& ABlock)
{
    if (ABlock.PositionKind != mpRelative)
        return ARect;
    const float dx = ABlock.HasPositionLeft ? ABlock.PositionLeftPx : ABlock.HasPositionRight ? -ABlock.PositionRightPx : 0;
    const float dy = ABlock.HasPositionTop ? ABlock.PositionTopPx : ABlock.HasPositionBottom ? -ABlock.PositionBottomPx : 0;
    return { ARect.Left + dx, ARect.Top + dy, ARect.Right + dx, ARect.Bottom + dy };
}

// Layers from back to front: 0 for a negative z-index, 1 for boxes that are not positioned, 2 for
// positioned ones at z-index 0, 3 for positioned ones above. A z-index of 5 without positioning
// therefore stays in layer 1.
int32_t ComputeZOrderLayer(bool APositioned, int32_t AZIndex)
{
    if (AZIndex < 0)
        return 0;
    if (!APositioned)
        return 1;
    return AZIndex == 0 ? 2 : 3;
}

// Compares layer, then z-index, then source position. Two different indexes are never equal, so
// exactly one of the two paints after the other, and of two otherwise equal boxes the later one
// ends up on top.
bool PaintsAfterInZOrder(int32_t ALayerA, int32_t AZIndexA, int32_t AIndexA, int32_t ALayerB, int32_t AZIndexB,
    int32_t AIndexB)
{
    if (ALayerA != ALayerB)
        return ALayerA > ALayerB;
    if (AZIndexA != AZIndexB)
        return AZIndexA > AZIndexB;
    return AIndexA > AIndexB;
}

// Reorders AOrder in place so that the row to paint first comes first and the topmost last. The
// caller fills it with the row indexes to be painted.
void SortTableRowPaintOrder(const std::vector<THtmlPaintTableRow>& ARows, std::vector<int32_t>& AOrder)
{
    MergeSortPaintOrder(ARows, AOrder, [](const THtmlPaintTableRow& ARow, int32_t& ALayer, int32_t& AZ) {
        ALayer = ComputeZOrderLayer(ARow.PositionKind != mpStatic, ARow.ZIndex);
        AZ = ARow.ZIndex;
    });
}

// The same ordering for cells, by their own position and z-index.
void SortTableCellPaintOrder(const std::vector<THtmlLayoutCell>& ACells, std::vector<int32_t>& AOrder)
{
    MergeSortPaintOrder(ACells, AOrder, [](const THtmlLayoutCell& ACell, int32_t& ALayer, int32_t& AZ) {
        ALayer = ComputeZOrderLayer(ACell.PositionKind != mpStatic, ACell.ZIndex);
        AZ = ACell.ZIndex;
    });
}

bool ShouldUseCompactCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell)
{
    if (AContext == nullptr)
        return false;
    if (ACell.HasInlineChrome)
        return true;
    // Cheap signs of a button look come first, so that the context is asked only about cells that
    // show one. They are not enough by themselves: a centred cell with a font size up to 28, an
    // unset 0 included, is merely a candidate.
    const bool candidate = ACell.SectionKind == mlsCta || (ACell.BorderWidth > 0 && ACell.BorderEdges == AllBorderEdges)
        || ACell.BorderRadius > 0 || ACell.HasShadow || (ACell.Align == mtaCenter && ACell.FontSize <= 28);
    if (!candidate)
        return false;
    return AContext->IsCompactActionCell(ACell) || AContext->HasCompactActionLinkChrome(ACell);
}

// Finds elements that show something even without text. The names are searched without a closing
// bracket, so tags with attributes match as well, and only ASCII letters are lowered, which leaves
// other UTF-8 bytes untouched.
bool HtmlHasReplacedOrStructuralTag(const std::string& AHtml)
{
    std::string lower(AHtml);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const char* tag : { "<button", "<canvas", "<hr", "<iframe", "<img", "<input", "<svg", "<table", "<video" })
        if (lower.find(tag) != std::string::npos)
            return true;
    return false;
}

// Nothing to see and nothing to click: no image, link, structural tag or visible text. The text is
// built last because the other tests are cheaper. Without a context the answer is no.
bool IsBlankSpacerCell(IHtmlTableCellChromeContext* AContext, const THtmlLayoutCell& ACell)
{
    return IsBlankPaintText(ACell.ImageUrl) && IsBlankPaintText(ACell.BackgroundImageUrl) && IsBlankPaintText(ACell.LinkHref)
        && !HtmlHasReplacedOrStructuralTag(ACell.NestedHtml) && !HtmlHasReplacedOrStructuralTag(ACell.ContentHtml)
        && AContext != nullptr && !AContext->HasMeaningfulWhitespaceNormalizedText(AContext->BuildCellPlainText(ACell));
}

// Looks for a narrow, blank cell of the same colour directly beside the given one in its row. Such
// cells serve as a button's side padding, so drawing a smaller button box inside the middle cell
// would break up the joint surface.
bool HasSpacerSideCell(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
    const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells)
{
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= ACells.size() || static_cast<size_t>(AIndex) >= AMetas.size())
        return false;
    const TAlphaColor colour = ACells[static_cast<size_t>(AIndex)].BackgroundColor;
    const size_t count = std::min({ ACells.size(), ARects.size(), AMetas.size() });
    for (size_t i = 0; i < count; ++i) {
        if (static_cast<int32_t>(i) == AIndex)
            continue;
        const THtmlPaintTableCellMeta& other = AMetas[i];
        if (other.IsSpanContinuation || other.RowIndex != AMeta.RowIndex)
            continue;
        // Column ranges touch when one ends where the other begins: for a cell at column 1
        // spanning 2, a neighbour at column 0 spanning 1 or one at column 3. A span below 1 counts
        // as 1.
        const bool touches = other.ColumnIndex + std::max(other.ColSpan, 1) == AMeta.ColumnIndex
            || other.ColumnIndex == AMeta.ColumnIndex + std::max(AMeta.ColSpan, 1);
        if (!touches || ACells[i].BackgroundColor == 0 || ACells[i].BackgroundColor != colour || ARects[i].Width() > 32)
            continue;
        if (IsBlankSpacerCell(AContext, ACells[i]))
            return true;
    }
    return false;
}

bool ShouldPaintCellChrome(IHtmlTableCellChromeContext* AContext, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex,
    const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells)
{
    // The bounds test has to stay first, as the next condition indexes ACells.
    return AIndex >= 0 && static_cast<size_t>(AIndex) < ACells.size()
        && ShouldUseCompactCellChrome(AContext, ACells[static_cast<size_t>(AIndex)])
        && !HasSpacerSideCell(AContext, AMeta, AIndex, ARects, AMetas, ACells);
}

// Returns the button's box and writes its insets to the four references, which are set on every
// path. A cell that is no button, or has no label, gets its whole rectangle and its own paddings
// back.
TRectF ComputeTableCellChromeRect(IHtmlTableCellChromeContext* AContext, const TRectF& ACellRect,
    const std::string& AText, const THtmlLayoutCell& ACell, float& APaddingLeft, float& APaddingTop,
    float& APaddingRight, float& APaddingBottom)
{
    APaddingLeft = ACell.PaddingLeft;
    APaddingTop = ACell.PaddingTop;
    APaddingRight = ACell.PaddingRight;
    APaddingBottom = ACell.PaddingBottom;
    // Also covers a null context, for which the check says no, so the calls through AContext below
    // need no test.
    if (!ShouldUseCompactCellChrome(AContext, ACell))
        return ACellRect;
    std::string label(Velmora::Core::Trim(AText));
    if (label.empty())
        label = AContext->BuildCellPlainText(ACell);
    if (label.empty())
        return ACellRect;

    TRectF r = ACellRect;
    if (ACell.HasInlineChrome) {
        // Outer insets work like margins. Each edge stops at the opposite one, so insets larger
        // than the cell leave a box of zero size and not an inverted one.
        r.Left = std::min(r.Right, r.Left + std::max(0.0f, ACell.InlineChromeOuterInsetLeft));
        r.Top = std::min(r.Bottom, r.Top + std::max(0.0f, ACell.InlineChromeOuterInsetTop));
        r.Right = std::max(r.Left, r.Right - std::max(0.0f, ACell.InlineChromeOuterInsetRight));
        r.Bottom = std::max(r.Top, r.Bottom - std::max(0.0f, ACell.InlineChromeOuterInsetBottom));
    }
    float pl;
    float pt;
    float pr;
    float pb;
    if (ACell.HasInlineChrome) {
        pl = std::max(0.0f, ACell.InlineChromePaddingLeft);
        pt = std::max(0.0f, ACell.InlineChromePaddingTop);
        pr = std::max(0.0f, ACell.InlineChromePaddingRight);
        pb = std::max(0.0f, ACell.InlineChromePaddingBottom);
    } else {
        // Side paddings are held between 12 and 40: 5 becomes 12 and 50 becomes 40. Vertical ones
        // lie between 8 and 18 with 12 when unset: 0 becomes 12, 4 becomes 8 and 30 becomes 18.
        pl = std::clamp(std::max(12.0f, ACell.PaddingLeft), 12.0f, 40.0f);
        pr = std::clamp(std::max(12.0f, ACell.PaddingRight), 12.0f, 40.0f);
        pt = std::clamp(ACell.PaddingTop > 0 ? ACell.PaddingTop : 12.0f, 8.0f, 18.0f);
        pb = std::clamp(ACell.PaddingBottom > 0 ? ACell.PaddingBottom : 12.0f, 8.0f, 18.0f);
    }
    const float bl = ResolveCellBorderSideWidth(ACell, hbeLeft);
    const float bt = ResolveCellBorderSideWidth(ACell, hbeTop);
    const float br = ResolveCellBorderSideWidth(ACell, hbeRight);
    const float bb = ResolveCellBorderSideWidth(ACell, hbeBottom);
    // The cell surface itself is the button, so the rectangle stays whole and just the insets
    // change to padding plus border.
    if (ACell.InlineChromeUsesCellSurface) {
        APaddingLeft = pl + bl;
        APaddingTop = pt + bt;
        APaddingRight = pr + br;
        APaddingBottom = pb + bb;
        return ACellRect;
    }
    if (!ACell.HasInlineChrome) {
        APaddingLeft = std::max(0.0f, ACell.PaddingLeft);
        APaddingTop = std::max(0.0f, ACell.PaddingTop);
        APaddingRight = std::max(0.0f, ACell.PaddingRight);
        APaddingBottom = std::max(0.0f, ACell.PaddingBottom);
        return ACellRect;
    }
    // From here on the cell has inline chrome with a box of its own, sized from its label. An
    // unset font size counts as 16 and an unset line height as 1.25 times the size, so 20.
    const float size = ACell.FontSize > 0 ? ACell.FontSize : 16.0f;
    const THtmlFontStyles styles = static_cast<THtmlFontStyles>(
        (ACell.Bold ? hfsBold : 0) | (ACell.Italic ? hfsItalic : 0) | (ACell.Underline ? hfsUnderline : 0));
    const std::string family = ResolveCanvasFontFamily(ACell.FontFamily, label);
    const float textWidth = AContext->MeasureTextWidth(label, size, styles, family, ACell.LetterSpacing);
    const float lineHeight = ACell.LineHeight > 0 ? ACell.LineHeight : size * 1.25f;

    // A label 60 wide with paddings of 12 and borders of 1 needs 86. One 20 wide would need 46 and
    // is raised to 72.
    float width = std::max(72.0f, textWidth + pl + pr + bl + br);
    // A pixel width goes before a percentage, and that before the cell's own width, which is
    // ignored when the chrome width is automatic. Each can widen the box but not make it narrower
    // than the label needs.
    if (ACell.InlineChromeWidthPx > 0) {
        width = std::max(width, ACell.InlineChromeWidthPx);
    } else if (ACell.InlineChromeWidthPercent > 0) {
        width = std::max(width, static_cast<float>(double(r.Width()) * ACell.InlineChromeWidthPercent / 100.0));
    } else if (!ACell.InlineChromeWidthAuto) {
        if (ACell.WidthPx > 0)
            width = std::max(width, ACell.WidthPx);
        if (ACell.WidthPercent > 0)
            width = std::max(width, static_cast<float>(double(r.Width()) * ACell.WidthPercent / 100.0));
    }
    // An explicit chrome width wider than the room is kept.
    if (!(ACell.InlineChromeWidthPx > r.Width() + 0.5f))
        width = std::min(r.Width(), width);
    float height = std::max(1.0f, lineHeight + pt + pb + bt + bb);
    // A declared cell height can stretch the button, though not beyond the room left after the
    // outer insets.
    if (ACell.HeightPx > 0)
        height = std::max(height, std::min(r.Height(), ACell.HeightPx));
    height = std::min(r.Height(), height);

    THtmlTextAlign align = ACell.InlineChromeAlign;
    // Without an alignment of its own the button takes the cell's right or centre alignment;
    // anything else means left.
    if (align == mtaAuto)
        align = ACell.Align == mtaRight || ACell.Align == mtaCenter ? ACell.Align : mtaLeft;
    float left = r.Left;
    // In a room of 200 a centred button 80 wide starts 60 from the left. One wider than the room
    // sticks out evenly: 140 in 100 starts at -20.
    if (align == mtaRight)
        left = r.Right - width;
    else if (align == mtaCenter)
        left = static_cast<float>(r.Left + (double(r.Width()) - width) * 0.5);
    APaddingLeft = pl + bl;
    APaddingTop = pt + bt;
    APaddingRight = pr + br;
    APaddingBottom = pb + bb;
    // The box begins at the top of the remaining room, and its bottom edge is held inside it.
    return { left, r.Top, left + width, std::min(r.Bottom, r.Top + height) };
}

}
