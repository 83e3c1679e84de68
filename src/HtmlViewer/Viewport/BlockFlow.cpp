/*
 * Places blocks vertically around floats and estimates their widths, heights and margins before or
 * without a full layout. The float functions share two lists of rects and a band top and bottom
 * derived from them; a change to the lists drops passed floats, prunes covered ones and then
 * recomputes the band, in that order. GetBlockFlowExclusions hands the lists to
 * FindBlockPlacementBesideFloats, which moves a block down until it fits. The size functions
 * prefer a kernel fragment and fall back to measured or fixed values for the block's kind.
 */
#include "HtmlViewer/Viewport/BlockFlow.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Edges that merely touch do not overlap: a float ending at 20 leaves a band starting at 20 free.
bool Overlaps(const TRectF& ARect, float AT, float AH) { return ARect.Bottom > AT && AT + AH > ARect.Top; }
// Half-open, so at the height where one float ends and another starts only the second one spans.
bool Spans(const TRectF& ARect, float AY) { return ARect.Top <= AY && AY < ARect.Bottom; }

template <typename F>
void ForEachFloat(const THtmlTextFlowExclusions& AFloats, F AVisit)
{
    for (const auto& rect : AFloats.LeftRects)
        AVisit(rect);
    for (const auto& rect : AFloats.RightRects)
        AVisit(rect);
}

// The free strip between the floats that overlap the band. Float rects are measured from the
// band's left edge at 0, so the innermost edges can be used directly. When left and right floats
// cross, AR is set to AL, which gives a width of zero and not a negative one.
void FreeBandInsets(float AT, float AH, float AWidth, const THtmlTextFlowExclusions& AFloats, float& AL, float& AR)
{
    AL = 0;
    AR = AWidth;
    for (const auto& rect : AFloats.LeftRects) {
        if (Overlaps(rect, AT, AH))
            AL = std::max(AL, rect.Right);
    }
    for (const auto& rect : AFloats.RightRects) {
        if (Overlaps(rect, AT, AH))
            AR = std::min(AR, rect.Left);
    }
    AL = std::max(AL, 0.0f);
    AR = std::min(AR, AWidth);
    if (AL > AR)
        AR = AL;
}

// The nearest height below AY at which the set of floats changes: the bottom of a float that spans
// AY or the top of a lower one. With AY at 10 and floats at 0 to 30 and 20 to 50, the result is
// 20. A result equal to AY means that no change follows.
float NextFloatEdge(float AY, const THtmlTextFlowExclusions& AFloats)
{
    bool found = false;
    float edge = AY;
    ForEachFloat(AFloats, [&](const TRectF& ARect) {
        float candidate;
        if (Spans(ARect, AY))
            candidate = ARect.Bottom;
        else if (ARect.Top > AY)
            candidate = ARect.Top;
        else
            return;
        edge = found ? std::min(edge, candidate) : candidate;
        found = true;
    });
    return edge;
}

// Cuts the height into slices at the float edges and keeps the strip that is free in every slice
// read. In a width of 600, a left float at 0 to 20 reaching to 100 and a right float at 20 to 60
// starting at 400 leave 100 to 400 for a block 50 high at 0, although the two never stand side by
// side.
void FreeBandOverHeight(float AY, float AH, float AWidth, const THtmlTextFlowExclusions& AFloats, float& AL, float& AR,
    float& ANext)
{
    AL = 0;
    AR = AWidth;
    ANext = NextFloatEdge(AY, AFloats);
    // A block without height still has to keep clear of floats, so it is probed as one pixel high.
    if (AH <= 1) {
        FreeBandInsets(AY, 1, AWidth, AFloats, AL, AR);
        return;
    }
    float cur = AY;
    while (AY + AH > cur) {
        const float edge = NextFloatEdge(cur, AFloats);
        // An edge that is not below cur means that no float changes any more, so the last slice
        // runs to the end of the block.
        const float end = cur >= edge ? AY + AH : std::min(AY + AH, edge);
        float l;
        float r;
        FreeBandInsets(cur, std::max(1.0f, end - cur), AWidth, AFloats, l, r);
        AL = std::max(AL, l);
        AR = std::min(AR, r);
        // Once the strip is closed, further slices cannot open it again. AL may then lie beyond
        // AR, so the caller has to clamp the difference.
        if (AL >= AR || cur >= end)
            break;
        cur = end;
    }
}

// The smallest bottom among the floats that meet the band, which is the first height where width
// can come free. Without such a float it falls back to the next edge.
float NextFloatBottomInBand(float AY, float AH, const THtmlTextFlowExclusions& AFloats)
{
    bool found = false;
    float bottom = 0;
    ForEachFloat(AFloats, [&](const TRectF& ARect) {
        if (Overlaps(ARect, AY, AH) || (ARect.Top > AY && ARect.Top < AY + AH)) {
            bottom = found ? std::min(bottom, ARect.Bottom) : ARect.Bottom;
            found = true;
        }
    });
    return found ? bottom : NextFloatEdge(AY, AFloats);
}

// A float that ends exactly at AY counts as passed, in line with Overlaps.
void DropPassedFloats(std::vector<TRectF>& ARects, float AY)
{
    std::erase_if(ARects, [AY](const TRectF& ARect) { return !(ARect.Bottom > AY); });
}

bool IsTextKind(THtmlLayoutBlockKind AKind)
{
    return AKind == mlbParagraph || AKind == mlbHeading || AKind == mlbQuote || AKind == mlbPreformatted
        || AKind == mlbListItem;
}

bool IsBlank(const std::string& AText) { return Trim(AText).empty(); }

// The floor wins over the available width: a value of 50 with a floor of 80 in a width of 60 gives
// 80.
float ClampFloor(float AValue, float AFloor, float AWidth) { return std::max(AFloor, std::min(AWidth, AValue)); }

// Applied last by its callers, so a maximum height also wins over their minimum heights. A
// negative maximum counts as 0.
float MaxHeightClamp(const THtmlLayoutBlock& ABlock, float AValue)
{
    return ABlock.HasMaxHeightPx ? std::min(AValue, std::max(0.0f, ABlock.MaxHeightPx)) : AValue;
}

}

void ResetBlockFlowContext(THtmlBlockFlowContext& AContext) { AContext = THtmlBlockFlowContext {}; }

// Drops rects that lie within the height of a kept one and reach no further into the text, since
// they cannot narrow the strip beyond it; of two equal rects one stays. Sorting by top puts a
// possible cover before what it covers. With equal tops the shorter rect comes first and is kept
// beside the taller one.
void PruneFloatRects(std::vector<TRectF>& ARects, bool ALeft)
{
    std::stable_sort(ARects.begin(), ARects.end(), [](const TRectF& A, const TRectF& B) {
        if (A.Top != B.Top)
            return A.Top < B.Top;
        return A.Bottom < B.Bottom;
    });
    std::vector<TRectF> kept;
    kept.reserve(ARects.size());
    for (const auto& rect : ARects) {
        const bool shadowed = std::any_of(kept.begin(), kept.end(), [&](const TRectF& AKept) {
            const bool covers = AKept.Top <= rect.Top && AKept.Bottom >= rect.Bottom;
            return covers && (ALeft ? AKept.Right >= rect.Right : AKept.Left <= rect.Left);
        });
        if (!shadowed)
            kept.push_back(rect);
    }
    ARects = std::move(kept);
}

// Without floats both ends are -1, and GetBlockFlowExclusions reads the negative top as no floats.
// The flag is needed because -1 would otherwise win the minimum against real tops.
void RecomputeFloatBand(const std::vector<TRectF>& ALeftFloatRects, const std::vector<TRectF>& ARightFloatRects,
    float& ATop, float& ABottom)
{
    ATop = -1;
    ABottom = -1;
    bool any = false;
    for (const auto* list : { &ALeftFloatRects, &ARightFloatRects }) {
        for (const auto& rect : *list) {
            ATop = any ? std::min(ATop, rect.Top) : rect.Top;
            ABottom = any ? std::max(ABottom, rect.Bottom) : rect.Bottom;
            any = true;
        }
    }
}

// Uses the context's TopPos as the height already passed, so TopPos has to be up to date before
// the call.
void RefreshBlockFlowFloats(THtmlBlockFlowContext& AContext)
{
    DropPassedFloats(AContext.LeftFloatRects, AContext.TopPos);
    DropPassedFloats(AContext.RightFloatRects, AContext.TopPos);
    PruneFloatRects(AContext.LeftFloatRects, true);
    PruneFloatRects(AContext.RightFloatRects, false);
    RecomputeFloatBand(AContext.LeftFloatRects, AContext.RightFloatRects, AContext.FloatBandTop, AContext.FloatBandBottom);
}

// Moves ATopPos below the cleared floats with 2 pixels to spare and never moves it up. From 100, a
// left float ending at 140 gives 142. The other side is not cleared by a one-sided clear, but its
// floats that end at or above the new top are dropped as well.
void ApplyBlockClearance(THtmlClearKind AClearKind, float& ATopPos, float& AFloatBandTop, float& AFloatBandBottom,
    std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects)
{
    if (AClearKind == mcNone)
        return;
    const auto clear = [&](std::vector<TRectF>& ARects) {
        for (const auto& rect : ARects)
            ATopPos = std::max(ATopPos, rect.Bottom + 2);
        ARects.clear();
    };
    if (AClearKind == mcLeft || AClearKind == mcBoth)
        clear(ALeftFloatRects);
    if (AClearKind == mcRight || AClearKind == mcBoth)
        clear(ARightFloatRects);
    DropPassedFloats(ALeftFloatRects, ATopPos);
    DropPassedFloats(ARightFloatRects, ATopPos);
    PruneFloatRects(ALeftFloatRects, true);
    PruneFloatRects(ARightFloatRects, false);
    RecomputeFloatBand(ALeftFloatRects, ARightFloatRects, AFloatBandTop, AFloatBandBottom);
}

// Floats that end at or above the new one's top are forgotten, so a later query above that top no
// longer sees them.
void AddBlockFlowFloat(THtmlFloatKind AFloatKind, const TRectF& ARect, float& AFloatBandTop, float& AFloatBandBottom,
    std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects)
{
    DropPassedFloats(ALeftFloatRects, ARect.Top);
    DropPassedFloats(ARightFloatRects, ARect.Top);
    if (AFloatKind == mfLeft)
        ALeftFloatRects.push_back(ARect);
    else if (AFloatKind == mfRight)
        ARightFloatRects.push_back(ARect);
    PruneFloatRects(ALeftFloatRects, true);
    PruneFloatRects(ARightFloatRects, false);
    RecomputeFloatBand(ALeftFloatRects, ARightFloatRects, AFloatBandTop, AFloatBandBottom);
    // A rect that is neither left nor right is in no list, yet the band is still stretched to
    // cover it.
    if (AFloatBandTop < 0)
        AFloatBandTop = ARect.Top;
    AFloatBandBottom = std::max(AFloatBandBottom, ARect.Bottom);
}

THtmlTextFlowExclusions GetBlockFlowExclusions(float AFloatBandTop, const std::vector<TRectF>& ALeftFloatRects,
    const std::vector<TRectF>& ARightFloatRects)
{
    THtmlTextFlowExclusions result;
    if (AFloatBandTop < 0)
        return result;
    result.LeftRects = ALeftFloatRects;
    result.RightRects = ARightFloatRects;
    return result;
}

// Looks for the first height from AY on where AMinimumWidth fits beside the floats along the whole
// AHeight. With a width of 600, a left float at 0 to 100 reaching to 450 and a minimum of 200,
// only 150 are free at 0, so the block goes to 102 with the full 600.
void FindBlockPlacementBesideFloats(float AY, float AWidth, float AHeight, float AMinimumWidth,
    const THtmlTextFlowExclusions& AExclusions, float& ABoxY, float& ABoxX, float& ABoxW)
{
    ABoxY = AY;
    ABoxX = 0;
    ABoxW = AWidth;
    if (AExclusions.LeftRects.empty() && AExclusions.RightRects.empty())
        return;
    while (true) {
        float l;
        float r;
        float next;
        FreeBandOverHeight(ABoxY, AHeight, AWidth, AExclusions, l, r, next);
        ABoxX = l;
        ABoxW = std::max(0.0f, r - l);
        if (ABoxW >= AMinimumWidth)
            return;
        // The next edge may be the top of a lower float, where no width comes free, so the step
        // goes at least to the first bottom within the band.
        const float g = std::max(next, NextFloatBottomInBand(ABoxY, AHeight, AExclusions));
        // Nothing is left to move past. The block gets the full width even if its minimum is wider
        // still, which also ends the loop.
        if (ABoxY >= g) {
            ABoxX = 0;
            ABoxW = AWidth;
            return;
        }
        ABoxY = g + 2;
    }
}

// Two positive margins give the larger, two negative ones the more negative, and mixed signs add
// up: 20 and 12 give 20, -10 and -4 give -10, 20 and -5 give 15.
float CollapseAdjoiningMargins(float A, float B)
{
    if (A >= 0 && B >= 0)
        return std::max(A, B);
    if (A <= 0 && B <= 0)
        return std::min(A, B);
    return A + B;
}

// A margin can only meet its neighbour if nothing separates them, so border, vertical padding,
// clipping, floating and clearing rule it out. Containers must also have no background, shadow or
// height of their own; text kinds are not tested for these.
bool BlockMarginsCanCollapse(const THtmlLayoutBlock& ABlock)
{
    const bool kind = IsTextKind(ABlock.Kind)
        || (ABlock.Kind == mlbContainer && ABlock.BackgroundColor == 0 && IsBlank(ABlock.BackgroundImageUrl)
            && !ABlock.HasLinearGradient && !ABlock.HasShadow && ABlock.HeightPx <= 0 && ABlock.MinHeightPx <= 0);
    return kind && ABlock.FloatKind == mfNone && ABlock.ClearKind == mcNone && ABlock.BorderWidth <= 0
        && ABlock.PaddingTop <= 0 && ABlock.PaddingBottom <= 0 && !ABlock.OverflowHidden;
}

bool IsEmptyMarginCollapseBlock(const THtmlLayoutBlock& ABlock)
{
    if (!(IsTextKind(ABlock.Kind) || ABlock.Kind == mlbContainer) || !BlockMarginsCanCollapse(ABlock))
        return false;
    // Background, shadow and height are tested again because BlockMarginsCanCollapse looks at them
    // for containers alone, and a text block with one of them is not empty.
    if (ABlock.PositionKind != mpStatic || !IsBlank(ABlock.MetaText) || !IsBlank(ABlock.NestedHtml) || !ABlock.Table().Cells.empty()
        || ABlock.HeightPx > 0 || ABlock.MinHeightPx > 0 || ABlock.PaddingLeft > 0 || ABlock.PaddingRight > 0
        || ABlock.BackgroundColor != 0 || !IsBlank(ABlock.BackgroundImageUrl) || ABlock.HasLinearGradient
        || ABlock.HasShadow)
        return false;
    for (const auto& run : ABlock.Runs) {
        if (run.Kind != mlrText || run.IsStructuralBreak || run.IsTabStop || run.IsEditorPlaceholder)
            return false;
        // Preserved whitespace that comes from the source takes up room, so it counts as content
        // although the text is blank.
        if (run.PreserveWhitespace && run.SourceTextLength > 0 && !run.Text.empty())
            return false;
        if (!IsBlank(run.Text))
            return false;
    }
    return true;
}

// Text blocks use the box only when a width, an automatic margin or clipping shapes it; otherwise
// the answer is false, as it is for floats of every kind.
bool BlockUsesBoxWidth(const THtmlLayoutBlock& ABlock)
{
    if (ABlock.FloatKind == mfLeft || ABlock.FloatKind == mfRight)
        return false;
    switch (ABlock.Kind) {
    case mlbTableRow:
    case mlbImage:
    case mlbRule:
    case mlbButton:
    case mlbContainer:
        return true;
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem:
        return ABlock.OverflowHidden || ABlock.MarginLeftAuto || ABlock.MarginRightAuto || ABlock.WidthPx > 0
            || ABlock.WidthPercent > 0 || ABlock.MinWidthPx > 0 || ABlock.MinWidthPercent > 0 || ABlock.MaxWidthPx > 0
            || ABlock.MaxWidthPercent > 0;
    }
    return false;
}

// Decides whether the first margin inside a container can reach through its top edge, and prepares
// the nested HTML and width to find out. Top padding, a top border, clipping, or flex and grid
// layout keep the margin inside. The outputs are complete only when the result is true.
bool NestedLeadingMarginRequest(const THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport,
    std::string& ANested, float& ANestedWidth)
{
    if (ABlock.Kind != mlbContainer || ABlock.TableIsPresentation || ABlock.IsFlexContainer || ABlock.IsGridContainer
        || ABlock.FloatKind != mfNone || ABlock.PositionKind == mpAbsolute || ABlock.OverflowHidden
        || ABlock.PaddingTop > 0.01f)
        return false;
    // BorderEdges of 0 together with a border width means that the border is on all edges, the top
    // included.
    const bool topBorder
        = ABlock.BorderWidth > 0.01f && (ABlock.BorderEdges == 0 || (ABlock.BorderEdges & BorderEdgeBit(hbeTop)) != 0);
    if (topBorder)
        return false;
    // The fast pass places such blocks on estimates: it leaves their margins as they are.
    if (AViewport && ViewportState(*AViewport).FFastLayoutPassActive)
        return false;
    ANested = BuildBlockNestedHtml(ABlock);
    if (IsBlank(ANested))
        return false;
    const float chrome = ABlock.PaddingLeft + ABlock.PaddingRight + HorizontalBorderOf(ABlock);
    // A band of 600 with margins of 10 on both sides and 20 of chrome leaves 560; a maximum width
    // of 400 then lowers this to 380. Neither step goes below 24.
    ANestedWidth = std::max(24.0f, AWidth - ABlock.MarginLeft - ABlock.MarginRight - chrome);
    if (ABlock.MaxWidthPx > 0)
        ANestedWidth = std::min(ANestedWidth, std::max(24.0f, ABlock.MaxWidthPx - chrome));
    return true;
}

// Merges the nested margin into the block's own and records it negated, so that it is not counted
// twice: 10 outside and 16 inside give a MarginTop of 16 and an adjustment of -16. Run it once per
// block, since margins of mixed signs would be added again: 20 and -5 give 15, then 10.
void CollapseNestedLeadingMargin(THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport)
{
    std::string nested;
    float width = 0;
    if (!NestedLeadingMarginRequest(ABlock, AWidth, AViewport, nested, width))
        return;
    const THtmlSharedSceneEntry entry = BuildNestedHtmlScene(nested, width, AViewport);
    if (!entry || !entry->HasLeadingCollapsibleMargin)
        return;
    ABlock.MarginTop = CollapseAdjoiningMargins(ABlock.MarginTop, entry->LeadingCollapsibleMargin);
    ABlock.NestedLeadingMarginAdjustment = -entry->LeadingCollapsibleMargin;
}

// Starts from a minimum for the kind and only raises it, so declared widths count as minimums here
// and maximum widths play no part. A paragraph with 50 percent of 600 and 20 of chrome gets 320,
// or 300 when it is border-box.
float BlockMinimumWidth(const THtmlLayoutBlock& ABlock, float AWidth)
{
    const bool presentation = ABlock.TableIsPresentation;
    float result;
    switch (ABlock.Kind) {
    case mlbImage:
    case mlbContainer:
        result = presentation ? 24 : 120;
        break;
    case mlbRule:
        result = 40;
        break;
    default:
        result = presentation ? 24 : 80;
        break;
    }
    if (ABlock.MinWidthPx > 0)
        result = std::max(result, ABlock.MinWidthPx);
    if (ABlock.WidthPx > 0)
        result = std::max(result, ABlock.WidthPx);
    // Percentages have no meaning without a known width and are skipped then.
    if (AWidth > 0) {
        const float chrome = GetBlockHorizontalChrome(ABlock);
        const bool borderBox = ABlock.BoxSizingKind == mbxBorderBox;
        if (ABlock.MinWidthPercent > 0)
            result = std::max(result, AddChromeUnlessBorderBox(AWidth * ABlock.MinWidthPercent / 100, chrome, borderBox));
        if (ABlock.WidthPercent > 0)
            result = std::max(result, AddChromeUnlessBorderBox(AWidth * ABlock.WidthPercent / 100, chrome, borderBox));
    }
    return result;
}

float ResolveBlockMinimumWidth(const THtmlLayoutBlock& ABlock, float AWidth, const THtmlTableGroupMetricsMap* AMetrics,
    const THtmlLayoutKernel& AKernel, int32_t AIndex)
{
    const bool presentation = ABlock.TableIsPresentation;
    const float floor = presentation ? 24 : 80;
    const float base = BlockMinimumWidth(ABlock, AWidth);
    // 1. A kernel fragment gives the width.
    THtmlNgFragment fragment;
    // The fragment's width is not limited to AWidth, unlike most of the estimates below.
    if (TryGetKernelFragment(AKernel, AIndex, fragment) && fragment.InlineSize > 0)
        return std::max(base, fragment.InlineSize);
    if (ABlock.Kind == mlbTableRow) {
        // 2. Measured table metrics.
        if (AMetrics && !IsBlank(ABlock.TableKey)) {
            // The key is looked up in lower case, so the map has to be filled with lower-case
            // keys.
            const auto found = AMetrics->find(Velmora::Core::AsciiLowerCase(ABlock.TableKey));
            if (found != AMetrics->end()) {
                const THtmlTableGroupMetrics& m = found->second;
                float c = 0;
                if (presentation) {
                    c = m.IntrinsicPreferredWidth;
                    // Takes the first positive width, with the later candidates scaled down: if
                    // only a content width of 500 is known, the result is 410. Other tables use
                    // the same kinds of widths unscaled and ask for the soft one first.
                    for (float next : { m.SoftPreferredWidth, 0.82f * m.ContentPreferredWidth, 0.8f * m.PreferredWidth }) {
                        if (c > 0)
                            break;
                        c = next;
                    }
                } else {
                    for (float next :
                        { m.SoftPreferredWidth, m.IntrinsicPreferredWidth, m.ContentPreferredWidth, m.PreferredWidth }) {
                        if (next > 0) {
                            c = next;
                            break;
                        }
                    }
                }
                // The measured width replaces base here; base is returned only when no usable
                // metric was found.
                if (c > 0)
                    return ClampFloor(c, floor, AWidth);
            }
        }
        return base;
    }
    switch (ABlock.Kind) {
    case mlbImage: {
        float result = base;
        if (ABlock.MetaWidth > 0)
            result = std::max(result, ABlock.MetaWidth + ABlock.PaddingLeft + ABlock.PaddingRight);
        return ClampFloor(result, floor, AWidth);
    }
    case mlbButton: {
        const float size = ABlock.FontSize > 0 ? ABlock.FontSize : 16;
        const float label = MeasureViewerTextWidth(std::string(Trim(ABlock.MetaText)), size,
            BlockFontStyles(ABlock.Bold, ABlock.Italic, ABlock.Underline), ABlock.FontFamily, 0);
        // A label 60 wide with 10 of padding on both sides needs 92, or 88 in a presentation
        // table.
        const float result = std::max(base, label + ABlock.PaddingLeft + ABlock.PaddingRight + (presentation ? 8 : 12));
        return ClampFloor(result, floor, AWidth);
    }
    case mlbContainer: {
        const float n = GetNestedHtmlPreferredWidth(BuildBlockNestedHtml(ABlock));
        float result = base;
        // A preferred width of zero or less adds nothing, so base stands and no padding is counted
        // on top of it.
        if (n > 0)
            result = std::max(result, (presentation ? 0.82f * n : n) + ABlock.PaddingLeft + ABlock.PaddingRight + 2);
        return ClampFloor(result, floor, AWidth);
    }
    case mlbParagraph:
    case mlbHeading:
    case mlbQuote:
    case mlbPreformatted:
    case mlbListItem: {
        float result = base;
        // The longest word sets the minimum, as it is the widest piece that cannot wrap at a
        // space. Words are measured run by run, each in its own font, so a word split over two
        // runs counts as two pieces.
        for (const auto& run : ABlock.Runs) {
            const float size = run.FontSize > 0 ? run.FontSize : EffectiveBlockFontSize(ABlock);
            const THtmlFontStyles styles = BlockFontStyles(run.Bold, run.Italic, run.Underline);
            size_t start = 0;
            const std::string& text = run.Text;
            // At the end of the text, end becomes the size and start goes one past it, which stops
            // the loop; an empty run passes once without measuring.
            while (start <= text.size()) {
                size_t end = text.find_first_of(" \t\r\n", start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start) {
                    const float word = MeasureViewerTextWidth(text.substr(start, end - start), size, styles, run.FontFamily, 0);
                    result = std::max(result, word + ABlock.PaddingLeft + ABlock.PaddingRight + 4);
                }
                start = end + 1;
            }
        }
        // Not limited to AWidth, so a word wider than the band keeps its full width.
        return std::max(result, ABlock.PaddingLeft + ABlock.PaddingRight + 24);
    }
    default:
        return base;
    }
}

// Gives a height without laying out running text. The box is resolved first because image, button
// and container heights depend on the content width.
float EstimateBlockHeight(const THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport,
    const THtmlTableGroupMetricsMap* AMetrics, const THtmlLayoutKernel& AKernel, int32_t AIndex)
{
    const bool presentation = ABlock.TableIsPresentation;
    const float floor = presentation ? 24 : 80;
    const float cw = ResolveTextBlockBox(ABlock, 0, AWidth, &AKernel, AIndex).ContentWidth;
    // 1. A kernel fragment gives the height.
    THtmlNgFragment fragment;
    if (TryGetKernelFragment(AKernel, AIndex, fragment) && fragment.BlockSize > 0)
        return MaxHeightClamp(ABlock, std::max(1.0f, fragment.BlockSize));
    switch (ABlock.Kind) {
    case mlbTableRow: {
        if (AMetrics && !IsBlank(ABlock.TableKey)) {
            const auto found = AMetrics->find(Velmora::Core::AsciiLowerCase(ABlock.TableKey));
            if (found != AMetrics->end() && found->second.PreferredHeight > 0)
                return MaxHeightClamp(ABlock, std::max(presentation ? 20.0f : 60.0f, found->second.PreferredHeight));
        }
        // With a font size of 16 and no padding a presentation row gets 23.2, while another row
        // comes to 44 and is raised to 60.
        const float value = presentation
            ? std::max(18.0f, 1.2f * ABlock.FontSize + ABlock.PaddingTop + ABlock.PaddingBottom + 4)
            : std::max(60.0f, 2 * ABlock.FontSize + ABlock.PaddingTop + ABlock.PaddingBottom + 12);
        return MaxHeightClamp(ABlock, value);
    }
    case mlbImage: {
        const bool fit = ABlock.WidthPercent > 0 || ABlock.MaxWidthPx > 0 || ABlock.MaxWidthPercent > 0;
        // An empty bitmap is passed, so the height has to come from the address and the stored
        // dimensions. The 16 taken off the width cannot push it below the floor.
        const float height = ComputeRenderedImageHeightForKey(
            ABlock.MetaUrl, THtmlBitmap(), ABlock.MetaWidth, ABlock.MetaHeight, std::max(floor, cw - 16), fit);
        return MaxHeightClamp(ABlock, std::max(presentation ? 24.0f : 90.0f, height));
    }
    case mlbRule:
        return 12;
    case mlbButton: {
        const float size = ABlock.FontSize > 0 ? ABlock.FontSize : 16;
        const THtmlTextAlign align = ABlock.TextAlign == mtaAuto ? mtaCenter : ABlock.TextAlign;
        const float width = std::max(floor, cw - 8);
        const auto paragraphs = BuildParagraphsFromRun(BuildButtonLabelRun(ABlock, std::string(Trim(ABlock.MetaText))));
        float height = 0;
        // The rect is far taller than a label needs, so the height comes from the wrapped text and
        // not from the rect.
        const TRectF rect { 0, 0, width, 10000 };
        // With a positive maximum height the text is laid out within what the padding leaves of
        // it; a maximum of 0 goes through the plain layout and is applied by MaxHeightClamp.
        if (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0) {
            bool truncated = false;
            THtmlTextLayoutBreakToken token;
            LayoutTextParagraphsEx(GetViewerTextLayoutMetrics(), paragraphs, rect, size, ABlock.FontFamily,
                ABlock.FontColor, align, 0, {}, height, truncated, token, ABlock.LineHeight,
                std::max(0.0f, ABlock.MaxHeightPx - ABlock.PaddingTop - ABlock.PaddingBottom), false, 0, 0, 0);
        } else {
            LayoutTextParagraphs(GetViewerTextLayoutMetrics(), paragraphs, rect, size, ABlock.FontFamily, ABlock.FontColor,
                align, 0, {}, height, ABlock.LineHeight);
        }
        const float value = height + ABlock.PaddingTop + ABlock.PaddingBottom + (presentation ? 2 : 6);
        return MaxHeightClamp(ABlock, std::max(presentation ? 18.0f : 32.0f, value));
    }
    case mlbContainer: {
        // Two pixels come off the narrower of band and content width, and nested HTML is not
        // measured at less than 24.
        const float width = std::max(24.0f, std::min(AWidth, cw) - 2);
        const bool decorated = ABlock.HasShadow || ABlock.SectionKind == mlsHero || ABlock.SectionKind == mlsCta
            || ABlock.SectionKind == mlsCard;
        const float extra = presentation ? 0 : (decorated ? 2 : 0);
        const float value = MeasureNestedHtmlHeight(BuildBlockNestedHtml(ABlock), width, AViewport) + ABlock.PaddingTop
            + ABlock.PaddingBottom + extra;
        return MaxHeightClamp(ABlock, std::max(presentation ? 18.0f : 80.0f, value));
    }
    default: {
        // Text counts as a single line however long it is: a font size of 16 without a line height
        // or padding gives 24 + 8 = 32.
        const float line = ABlock.LineHeight > 0 ? ABlock.LineHeight : 1.5f * EffectiveBlockFontSize(ABlock);
        return MaxHeightClamp(ABlock, std::max(24.0f, line + ABlock.PaddingTop + ABlock.PaddingBottom + 8));
    }
    }
}

}
