/*
 * Turns a layout block and a horizontal band into the block's left edge, box width and content
 * width. ResolveTextBlockBox first works from the block's own properties: it collects the limits,
 * picks a width and lets PlaceBoxLeft choose the edge. When a kernel holds a fragment for the
 * block, its box replaces that result and goes through the same limits again, so the limits must
 * be complete before this correction starts.
 */
#include "HtmlViewer/Viewport/BlockBox.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

TRectF ToRect(const THtmlRectF& ARect) { return { ARect.Left, ARect.Top, ARect.Right, ARect.Bottom }; }

// In a presentation table these kinds take no level indentation; a block of another kind keeps it.
bool IsPresentationReplacedKind(const THtmlLayoutBlock& ABlock)
{
    return ABlock.Kind == mlbTableRow || ABlock.Kind == mlbImage || ABlock.Kind == mlbButton
        || ABlock.Kind == mlbContainer;
}

bool BorderBox(const THtmlLayoutBlock& ABlock) { return ABlock.BoxSizingKind == mbxBorderBox; }

// The limits of steps 1 to 6 that the kernel correction reuses.
struct TBoxLimits {
    // Absolute position that already includes indentation, left margin and marker gap, so
    // alignment starting from it works with Avail and not with the whole band.
    float X0 = 0;
    float Avail = 1;
    // MinBox bounds the box and MinContent the content inside it. Both start no larger than Avail,
    // but declared minimums may lift MinBox past it.
    float MinBox = 0;
    float MinContent = 0;
    // Zero means that no width was declared; the box then starts from Avail.
    float Declared = 0;
    // TextAlign moves the box itself only when this is set.
    bool Sized = false;
};

// Lowers ABox to the caps and never raises it. The pixel cap is compared as it stands, while the
// percentage is taken of the band and gets chrome added unless the block is border-box: a band of
// 600, 50 percent and 20 of chrome cap at 320.
float MaxWidthCap(const THtmlLayoutBlock& ABlock, float AW, float ABox)
{
    const float chrome = GetBlockHorizontalChrome(ABlock);
    if (ABlock.MaxWidthPx > 0)
        ABox = std::min(ABox, ABlock.MaxWidthPx);
    if (ABlock.MaxWidthPercent > 0)
        ABox = std::min(ABox, AddChromeUnlessBorderBox(AW * ABlock.MaxWidthPercent / 100, chrome, BorderBox(ABlock)));
    return ABox;
}

// Step 8 (or its repetition): the box's left edge; the 24-pixel free-width rule only on
// the first placement.
float PlaceBoxLeft(const THtmlLayoutBlock& ABlock, float AX, float AW, float ABoxWidth, const TBoxLimits& ALimits,
    bool AFreeWidthRule, bool& APlaced)
{
    APlaced = true;
    if (ABlock.MarginLeftAuto && ABlock.MarginRightAuto) {
        // Two automatic margins centre the box in the whole band. On the first placement a table
        // row or container with under 24 pixels free stays at X0: band 600, box 580 and no margins
        // leave 20, so it is not centred, while a placement without the rule would start it 10 in.
        const float free = std::max(0.0f, AW - ABlock.MarginLeft - ABlock.MarginRight - ABoxWidth);
        if (AFreeWidthRule && (ABlock.Kind == mlbTableRow || ABlock.Kind == mlbContainer) && free < 24)
            return ALimits.X0;
        return AX + std::max(0.0f, (AW - ABoxWidth) * 0.5f);
    }
    if (ABlock.MarginLeftAuto)
        return AX + std::max(0.0f, AW - ABlock.MarginRight - ABoxWidth);
    if (ABlock.MarginRightAuto)
        return ALimits.X0;
    if (ALimits.Sized && ABlock.TextAlign == mtaCenter)
        return ALimits.X0 + std::max(0.0f, (ALimits.Avail - ABoxWidth) * 0.5f);
    if (ALimits.Sized && ABlock.TextAlign == mtaRight)
        return ALimits.X0 + std::max(0.0f, ALimits.Avail - ABoxWidth);
    // Neither a margin nor an alignment chose the edge. The flag lets step 14 tell this X0 from a
    // chosen one and keep the fragment's edge.
    APlaced = false;
    return ALimits.X0;
}

}

// Copies the fragment out. AFragment is reset first, so a false return leaves it at its defaults,
// whether the block index or the fragment index stored for it is out of range.
bool TryGetKernelFragment(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, THtmlNgFragment& AFragment)
{
    AFragment = {};
    if (ABlockIndex < 0 || ABlockIndex >= static_cast<int32_t>(AKernel.BlockToFragmentIndexes.size()))
        return false;
    const int32_t index = AKernel.BlockToFragmentIndexes[ABlockIndex];
    if (index < 0 || index >= static_cast<int32_t>(AKernel.Fragments.size()))
        return false;
    AFragment = AKernel.Fragments[index];
    return true;
}

bool TryGetBlockFragmentBoxes(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex, TRectF& AOuter, TRectF& AContent)
{
    AOuter = {};
    AContent = {};
    // Read in place: an edit asks for the boxes of every block, and a copy of the fragment
    // copies its paths.
    if (ABlockIndex < 0 || ABlockIndex >= static_cast<int32_t>(AKernel.BlockToFragmentIndexes.size()))
        return false;
    const int32_t index = AKernel.BlockToFragmentIndexes[ABlockIndex];
    if (index < 0 || index >= static_cast<int32_t>(AKernel.Fragments.size()))
        return false;
    const THtmlNgFragment& fragment = AKernel.Fragments[index];
    const TRectF bounds = ToRect(fragment.Bounds);
    // One positive side is enough for the bounds to count, so a fragment with a width but no
    // height still uses them.
    AOuter = (bounds.Width() > 0 || bounds.Height() > 0) ? bounds : ToRect(fragment.BorderBox);
    const TRectF content = ToRect(fragment.ContentBox);
    // Where the two rects do not meet, clipping leaves no usable content area, so the content
    // width has to be tested before use.
    AContent = { std::max(content.Left, AOuter.Left), std::max(content.Top, AOuter.Top),
        std::min(content.Right, AOuter.Right), std::min(content.Bottom, AOuter.Bottom) };
    return true;
}

// A width of zero or less stands for none and comes back unchanged; adding chrome would turn it
// into a real width. Negative chrome counts as zero.
float AddChromeUnlessBorderBox(float AWidth, float AChrome, bool ABorderBox)
{
    if (ABorderBox)
        return AWidth;
    return AWidth > 0 ? AWidth + std::max(0.0f, AChrome) : AWidth;
}

// An inset of 24 with a marker 10 wide leaves a gap of 14, and a marker wider than the inset
// leaves 0. Without marker text the whole inset is the gap.
float GetListMarkerGap(const THtmlLayoutBlock& ABlock)
{
    const float inset = std::max(0.0f, ABlock.ListContentInset);
    if (ABlock.Kind != mlbListItem || inset == 0)
        return 0;
    if (ABlock.ListMarkerText.empty())
        return inset;
    const float marker = MeasureViewerTextWidth(ABlock.ListMarkerText, std::max(10.0f, ABlock.FontSize),
        BlockFontStyles(ABlock.Bold, ABlock.Italic, ABlock.Underline),
        ABlock.FontFamily, ABlock.LetterSpacing);
    return std::max(0.0f, inset - marker);
}

THtmlBlockBox ResolveTextBlockBox(const THtmlLayoutBlock& ABlock, float AX, float AW, const THtmlLayoutKernel* AKernel,
    int32_t ABlockIndex)
{
    const bool presentation = ABlock.TableIsPresentation;
    const float chrome = GetBlockHorizontalChrome(ABlock);
    const float gap = GetListMarkerGap(ABlock);
    TBoxLimits limits;
    // 1. Indentation.
    float indent = std::max(0.0f, (ABlock.Level - 1) * 14.0f);
    if (presentation && IsPresentationReplacedKind(ABlock))
        indent = 0;
    // 2. Left edge after indent, margin and marker; the width left.
    limits.X0 = AX + indent + ABlock.MarginLeft + gap;
    // X0 - AX is what indentation, margin and gap use up. A band of 300 with 14, 10 and 0 of these
    // and a right margin of 20 leaves 256.
    limits.Avail = std::max(1.0f, AW - (limits.X0 - AX) - ABlock.MarginRight);
    // 3-4. Minimum widths.
    limits.MinBox = presentation ? std::min(24.0f, limits.Avail) : std::min(80.0f, limits.Avail);
    limits.MinContent = presentation ? std::min(1.0f, limits.Avail) : std::min(40.0f, limits.Avail);
    if (ABlock.MinWidthPercent > 0)
        limits.MinBox = std::max(limits.MinBox,
            AddChromeUnlessBorderBox(AW * ABlock.MinWidthPercent / 100, chrome, BorderBox(ABlock)));
    if (ABlock.MinWidthPx > 0)
        limits.MinBox = std::max(limits.MinBox, ABlock.MinWidthPx);
    // 5. Containers of nested tables keep the nested minimum width.
    if (ABlock.Kind == mlbContainer && !Velmora::Core::Trim(ABlock.NestedHtml).empty() && !ABlock.OverflowHidden
        && !(ABlock.WidthPercent > 0) && !(ABlock.MaxWidthPx > 0) && !(ABlock.MaxWidthPercent > 0)
        && (ABlock.Table().PreserveNestedTableMinContent || presentation
            || (ABlock.MarginLeftAuto && ABlock.MarginRightAuto
                && Velmora::Core::AsciiFindIgnoreCase(ABlock.NestedHtml, "<table") != std::string::npos))) {
        float minimum = 0;
        float preferred = 0;
        // A clipped, percentage-wide or capped container may be narrower than its content and does
        // not get here. Chrome is added below because the limit is for the box, not for the
        // content alone.
        ExtractNestedHtmlIntrinsicWidths(BuildBlockNestedHtml(ABlock), minimum, preferred);
        if (minimum > 0)
            limits.MinBox = std::max(limits.MinBox, minimum + chrome);
    }
    // 6. Declared width, caps.
    if (ABlock.WidthPercent > 0)
        limits.Declared = AddChromeUnlessBorderBox(AW * ABlock.WidthPercent / 100, chrome, BorderBox(ABlock));
    else if (ABlock.WidthPx > 0)
        limits.Declared = ABlock.WidthPx;
    // The minimum is applied again after the cap, so it wins over a smaller maximum: declared 500,
    // maximum 300 and minimum 350 go 500, 300, 350.
    float box = limits.Declared > 0 ? std::max(limits.Declared, limits.MinBox) : std::max(limits.Avail, limits.MinBox);
    box = MaxWidthCap(ABlock, AW, box);
    box = std::max(box, limits.MinBox);
    // 7. Sized blocks align by their text alignment.
    const bool anyWidth = ABlock.WidthPx > 0 || ABlock.WidthPercent > 0 || ABlock.MinWidthPx > 0
        || ABlock.MinWidthPercent > 0 || ABlock.MaxWidthPx > 0 || ABlock.MaxWidthPercent > 0;
    limits.Sized = ABlock.Kind == mlbImage || ABlock.Kind == mlbButton
        || ((ABlock.Kind == mlbTableRow || ABlock.Kind == mlbContainer) && presentation && !ABlock.MarginLeftAuto
            && !ABlock.MarginRightAuto && anyWidth);
    // 8. Left edge.
    bool placed = false;
    THtmlBlockBox result;
    result.Width = box;
    result.Left = PlaceBoxLeft(ABlock, AX, AW, box, limits, true, placed);
    // 9. Content width.
    result.ContentWidth
        = std::max(limits.MinContent, box - HorizontalChromeOf(ABlock));

    TRectF outer;
    TRectF content;
    // X0 already contains the marker gap, so this early return needs no step 16.
    if (!AKernel || !TryGetBlockFragmentBoxes(*AKernel, ABlockIndex, outer, content))
        return result;
    bool changed = false;
    bool raised = false;
    // 10. The fragment's box.
    if (outer.Width() > 0) {
        result.Left = outer.Left;
        // A float with a declared width takes just its position from the fragment.
        const bool floats = ABlock.FloatKind == mfLeft || ABlock.FloatKind == mfRight;
        result.Width = floats && limits.Declared > 0 ? std::max(limits.Declared, limits.MinBox)
                                                     : std::max(1.0f, outer.Width());
    }
    // 11. Maximum widths.
    const float capped = MaxWidthCap(ABlock, AW, result.Width);
    if (capped < result.Width) {
        result.Width = capped;
        changed = true;
    }
    // 12. Narrow bands.
    const bool narrow = AW < 80 && !(ABlock.WidthPx > 0) && !(ABlock.MinWidthPx > 0)
        && !(ABlock.Kind == mlbTableRow && !presentation);
    // In a band of 60 with nothing indented, a fragment 90 wide is cut to 60. Such bands also skip
    // step 13, which could widen the box again.
    if (narrow && result.Width > limits.Avail) {
        result.Width = limits.Avail;
        changed = true;
    }
    if (!narrow && result.Width < limits.MinBox) {
        // 13. Raised to the minimum and placed again.
        result.Width = limits.MinBox;
        raised = true;
        // The edge has to follow the new width, or a centred box would grow to the right only.
        result.Left = PlaceBoxLeft(ABlock, AX, AW, result.Width, limits, false, placed);
    } else if ((ABlock.Kind == mlbImage || ABlock.Kind == mlbButton)
        && result.Width < AW - ABlock.MarginLeft - ABlock.MarginRight - 0.5f) {
        // 14. Narrow images and buttons align again.
        const float left = PlaceBoxLeft(ABlock, AX, AW, result.Width, limits, false, placed);
        if (placed)
            result.Left = left;
    }
    // 15. Content width.
    if (!changed && !raised && content.Width() > 0)
        result.ContentWidth = std::max(1.0f, content.Width());
    else
        result.ContentWidth
            = std::max(limits.MinContent, result.Width - HorizontalChromeOf(ABlock));
    // 16. The marker gap, which the fragment does not include.
    if (gap > 0) {
        // A fragment at 0, 300 wide, with a gap of 14 becomes a box at 14, 286 wide.
        result.Left += gap;
        result.Width = std::max(80.0f, result.Width - gap);
        result.ContentWidth = std::max(40.0f, result.ContentWidth - gap);
    }
    return result;
}

}
