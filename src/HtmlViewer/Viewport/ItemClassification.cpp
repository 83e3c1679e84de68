/*
 * Sorts paint items by the way they have to be painted and tells how strongly an item depends on
 * an image. The predicates build on each other: an item that needs a stacking context also needs
 * containment, and one that needs containment also forms a layout object. The chunk kind starts
 * from the same stacking test, and the stacking phase is then chosen from chunk kind, z-index and
 * position. The functions keep no state between calls; the remaining ones turn phases and flags
 * into text.
 */
#include "HtmlViewer/Viewport/ItemClassification.h"

#include "HtmlViewer/Scene/TablePaintModel.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutCell.h"

#include <cmath>

namespace HtmlViewer {

THtmlLayoutFragmentKind PaintItemFragmentKind(const THtmlPaintItem& AItem)
{
    switch (AItem.Kind) {
    case mpiImage:
        return mlfImage;
    case mpiTableRow:
    case mpiTableGroup:
        return mlfTableRow;
    case mpiContainer:
        return mlfContainer;
    default:
        return mlfBlock;
    }
}

bool PaintItemNeedsStackingContext(const THtmlPaintItem& I)
{
    // A z-index counts only on a positioned item.
    if (I.PositionKind != mpStatic && I.ZIndex != 0)
        return true;
    if (I.IsolationIsolate || I.HasLocalClipRect || std::fabs(I.Opacity - 1) > 0.001f)
        return true;
    // A filter that changes nothing visible, such as a blur of 0 with a brightness of 1, does not
    // force a stacking context. The tolerances absorb rounding.
    if (I.Effects().HasFilter && (I.Effects().FilterBlurPx > 0.01f || std::fabs(I.Effects().FilterBrightness - 1) > 0.001f || I.Effects().FilterGrayscale > 0.001f))
        return true;
    // The same holds for a transform that amounts to the identity, such as a scale of 1 without
    // any shift, rotation or skew.
    return I.Effects().HasTransform
        && (std::fabs(I.Effects().TransformTranslateX) > 0.01f || std::fabs(I.Effects().TransformTranslateY) > 0.01f
            || std::fabs(I.Effects().TransformScaleX - 1) > 0.001f || std::fabs(I.Effects().TransformScaleY - 1) > 0.001f
            || std::fabs(I.Effects().TransformRotationDeg) > 0.01f || std::fabs(I.Effects().TransformSkewXDeg) > 0.01f
            || std::fabs(I.Effects().TransformSkewYDeg) > 0.01f);
}

bool PaintItemNeedsContainment(const THtmlPaintItem& AItem)
{
    return PaintItemNeedsStackingContext(AItem) || AItem.OverflowHidden || AItem.HasLocalClipRect
        || (AItem.Kind == mpiContainer && !Velmora::Core::Trim(AItem.NestedHtml).empty());
}

bool PaintItemFormsLayoutObject(const THtmlPaintItem& AItem)
{
    return PaintItemNeedsContainment(AItem) || AItem.FloatKind != mfNone || AItem.Kind == mpiTableRow
        || AItem.Kind == mpiTableGroup || AItem.Kind == mpiContainer;
}

THtmlPaintChunkKind GetPaintItemChunkKind(const THtmlPaintItem& AItem)
{
    // The first match wins: a float with reduced opacity is a stacking context, and a float that
    // is also positioned is a float.
    if (PaintItemNeedsStackingContext(AItem))
        return mpcStackingContext;
    if (AItem.FloatKind != mfNone)
        return mpcFloat;
    if (AItem.PositionKind != mpStatic)
        return mpcPositioned;
    return mpcNormalFlow;
}

THtmlStackingContextPhase GetChunkStackingPhase(THtmlPaintChunkKind AKind, int32_t AZIndex, THtmlPositionKind APosition)
{
    // The order of the tests matters. A negative z-index comes before the chunk kind, but a
    // positive one comes after it, so a float with z-index 3 stays in the float phase. Position
    // decides only at z-index 0.
    if (AZIndex < 0)
        return mscpNegativeZ;
    if (AKind == mpcFloat)
        return mscpFloat;
    if (AZIndex > 0)
        return mscpPositiveZ;
    if (APosition != mpStatic)
        return mscpPositionedAuto;
    return mscpInFlow;
}

THtmlImageDependency GetPaintItemImageDependency(const THtmlPaintItem& AItem, std::string_view AUrl)
{
    THtmlImageDependency level = 0;
    // 1. The item's own image.
    if (SameImageUrl(AItem.ImageKey, AUrl)) {
        // Without both size hints the item depends on the image at level 2, the strongest, and
        // nothing further needs checking.
        if (!(AItem.ImageWidthHint > 0 && AItem.ImageHeightHint > 0))
            return 2;
        level = 1;
    }
    // 2. Its background.
    if (SameImageUrl(AItem.BackgroundImageKey, AUrl))
        level = MaxImageDependency(level, 1);
    // 3. Nested HTML decides alone once it names the image.
    const THtmlImageDependency nested = GetHtmlImageDependency(AItem.NestedHtml, AUrl);
    // The result keeps the level found so far as a floor; text tokens and cells are not looked at
    // any more.
    if (nested != 0)
        return MaxImageDependency(level, ClampImageDependencyForClip(nested, AItem.OverflowHidden));
    // 4. Inline images in the text.
    for (const auto& token : AItem.TextTokens) {
        if (token.Kind == mlrImage && SameImageUrl(token.Object().ImageKey, AUrl))
            return 2;
    }
    // 5. Cells.
    for (const auto& cell : AItem.Table().CellItems) {
        level = MaxImageDependency(level, GetLayoutCellImageDependency(cell, AUrl));
        // No later cell can raise level 2, so the search stops.
        if (level == 2)
            return 2;
    }
    return level;
}

std::string LifecyclePhaseName(THtmlDocumentLifecyclePhase APhase)
{
    static const char* const names[] = { "idle", "dom-ready", "preload-scan", "style", "layout", "prepaint", "paint",
        "composite", "complete" };
    // The names are indexed by the phase value, so the table must follow the order of the enum up
    // to hdlpComplete.
    return APhase <= hdlpComplete ? names[APhase] : "unknown";
}

std::string DirtyFlagsToText(THtmlDocumentDirtyFlags AFlags)
{
    static const char* const names[] = { "style", "layout", "prepaint", "paint", "composite" };
    std::string text;
    for (int i = 0; i < 5; ++i) {
        // Bit i belongs to names[i]: flags of 5 give "style,prepaint". Higher bits are ignored, so
        // 32 alone gives "none".
        if (AFlags & (1u << i)) {
            if (!text.empty())
                text += ',';
            text += names[i];
        }
    }
    return text.empty() ? "none" : text;
}

int32_t ComputeZOrderLayer(THtmlPositionKind APosition, int32_t AZIndex)
{
    // The bool argument selects another overload, so this is not a recursive call.
    return ComputeZOrderLayer(APosition != mpStatic, AZIndex);
}

}
