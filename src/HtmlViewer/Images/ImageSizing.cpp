/*
 * Works out the size at which an image is laid out, from its natural size, the width and height
 * hints and the content width, and measures table rows whose cells may hold images. The sizing
 * entry points differ in where the natural size comes from, a bitmap or the image store, and all
 * end in one fitting routine. The two row measures differ in whether a cell's cached bitmap is
 * looked up.
 */
#include "HtmlViewer/Images/ImageSizing.h"

#include "HtmlViewer/Images/ImageStore.h"

#include <algorithm>

namespace HtmlViewer {

void ComputeFittedImageSize(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
    // 1. Terms.
    const double naturalWidth = std::max(0.0f, ANaturalWidth);
    // Negative or NaN sizes become 0, which stands for unknown from here on.
    const double naturalHeight = std::max(0.0f, ANaturalHeight);
    const bool widthHint = AKnownWidth > 0;
    const bool heightHint = AKnownHeight > 0;
    const bool naturalKnown = naturalWidth > 0 && naturalHeight > 0;
    // A natural width without a natural height does not count as sized, so such an image gets the
    // looser limits for unknown images below.
    const bool sized = widthHint || heightHint || naturalKnown;
    // 2. First width.
    bool fromAspect = false;
    double width;
    // A 400 x 200 image with only a height hint of 400 starts at 400 * 400 / 200 = 800 wide.
    // fromAspect exempts that width from the natural-width bound in step 4, which would otherwise
    // cut it back to 400 and defeat the hint.
    if (widthHint) {
        width = AKnownWidth;
    } else if (heightHint && naturalKnown) {
        width = AKnownHeight * naturalWidth / naturalHeight;
        fromAspect = true;
    } else if (naturalWidth > 0) {
        width = naturalWidth;
    } else {
        // Nothing gives a width: 8% of the content width, held to 16..28. A content width of 300
        // gives 24; one of 100 gives 16, which step 3 raises to 24 unless a height hint makes the
        // image sized.
        width = std::min(std::clamp(0.08 * AContentWidth, 16.0, 28.0), std::max(16.0, static_cast<double>(AContentWidth)));
    }
    // 3. Clamp.
    if (AConstrainToContent && sized)
        width = std::max(1.0, std::min(std::max(1.0, static_cast<double>(AContentWidth)), width));
    else if (sized)
        width = std::min(32768.0, std::max(1.0, width));
    else
        width = std::max(24.0, std::min(std::max(40.0, static_cast<double>(AContentWidth)), width));
    // 4. The natural width bounds an image without a width hint.
    if (!widthHint && !fromAspect && naturalWidth > 0)
        width = std::min(width, naturalWidth);
    // 5. Height.
    double height;
    // The height follows the clamped width, so the proportions survive the clamp: hints of 800 x
    // 400 constrained to 600 give 600 x 300. Two hints override the natural ratio; a known ratio
    // in turn overrides a lone height hint once the width was cut.
    if (widthHint && heightHint)
        height = width * AKnownHeight / AKnownWidth;
    else if (naturalKnown)
        height = width * naturalHeight / naturalWidth;
    else if (heightHint)
        height = AKnownHeight;
    else if (widthHint)
        height = 18;
    else
        height = std::min(28.0, std::max(16.0, width));
    // 6. Clamp.
    height = sized ? std::min(32768.0, std::max(1.0, height)) : std::min(32768.0, std::max(24.0, height));
    AWidth = static_cast<float>(width);
    AHeight = static_cast<float>(height);
}

void ComputeRenderedImageSizeForBitmap(const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
    float width = 0;
    float height = 0;
    if (!ABitmap.IsNull() && ABitmap.Width() > 0 && ABitmap.Height() > 0) {
        width = static_cast<float>(ABitmap.Width());
        height = static_cast<float>(ABitmap.Height());
    }
    TSizeF natural;
    // The recorded size replaces the pixel size, because decoding reduces large bitmaps: a 4096 x
    // 1024 image held as 2048 x 512 must still be laid out from 4096 x 1024. Both sides are
    // replaced together, so the ratio is never mixed.
    if (TryGetBitmapNaturalSize(ABitmap, natural) && natural.Width > 0 && natural.Height > 0) {
        width = natural.Width;
        height = natural.Height;
    }
    ComputeFittedImageSize(width, height, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth, AHeight);
}

void ComputeRenderedImageSize(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight)
{
    if (!ABitmap.IsNull()) {
        ComputeRenderedImageSizeForBitmap(ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, AWidth,
            AHeight);
        return;
    }
    // Starts at 0 x 0, so if the lookup leaves it untouched the size comes from the hints or the
    // unknown-image defaults.
    TSizeF natural;
    TryGetImageNaturalSize(AImageKey, natural);
    ComputeFittedImageSize(natural.Width, natural.Height, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent,
        AWidth, AHeight);
}

// Runs the full size computation and drops the width, so the height agrees with
// ComputeRenderedImageSize for the same arguments.
float ComputeRenderedImageHeightForKey(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth,
    float AKnownHeight, float AContentWidth, bool AConstrainToContent)
{
    float width = 0;
    float height = 0;
    ComputeRenderedImageSize(AImageKey, ABitmap, AKnownWidth, AKnownHeight, AContentWidth, AConstrainToContent, width, height);
    return height;
}

namespace {

// Measures a cell with its image's cached bitmap when there is one. It keeps only a reference to
// the flow context, which must outlive it.
class TViewerTableCellHeightMeasure : public IHtmlTableCellHeightMeasure {
public:
    explicit TViewerTableCellHeightMeasure(IHtmlTableCellFlowContext& AContext)
        : FContext(AContext)
    {
    }
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
    {
        // The measure holds its own share of the bitmap for as long as it measures.
        THtmlBitmap bitmap;
        if (TryGetCachedImageBitmap(ACell.ImageUrl, bitmap) && !bitmap.IsNull())
            return MeasureTableCellHeightWithBitmaps(FContext, ACell, ASpanWidth, &bitmap);
        return MeasureTableCellHeight(FContext, ACell, ASpanWidth);
    }

private:
    IHtmlTableCellFlowContext& FContext;
};

// Leaves the image cache out: it never looks up a bitmap, so it does not itself make a height
// depend on what has been loaded.
class TMeasuredTableCellHeightMeasure : public IHtmlTableCellHeightMeasure {
public:
    explicit TMeasuredTableCellHeightMeasure(IHtmlTableCellFlowContext& AContext)
        : FContext(AContext)
    {
    }
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
    {
        return MeasureTableCellHeight(FContext, ACell, ASpanWidth);
    }

private:
    IHtmlTableCellFlowContext& FContext;
};

}

void MeasureTableRowHeights(IHtmlTableCellFlowContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments)
{
    // Cleared first, so vectors reused by the caller carry no rows or adjustments over from an
    // earlier table.
    AHeights.clear();
    AAdjustments.clear();
    TViewerTableCellHeightMeasure measure(AContext);
    ComputeTableRowHeights(measure, ARows, AColumnWidths, ACellSpacing, AHeights, AAdjustments);
}

void MeasureTableRowHeightsWithoutViewer(IHtmlTableCellFlowContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments)
{
    AHeights.clear();
    AAdjustments.clear();
    TMeasuredTableCellHeightMeasure measure(AContext);
    ComputeTableRowHeights(measure, ARows, AColumnWidths, ACellSpacing, AHeights, AAdjustments);
}

}
