/*
 * Turns laid-out blocks into paint items: the rectangle, the text tokens or image data, and the
 * visual fields a painter needs. TryBuildBlockPaintItem picks a builder by block kind, while text
 * blocks and runs of table rows have entry points of their own. The builders for images, rules,
 * buttons and containers resolve the block's box, look at the kernel's fragment where it matters,
 * settle a height, set Rect and then copy the visual fields. That order matters, because the clip
 * rectangle is derived from Rect during the copy. Besides the item, those builders and the table
 * one report the flow bottom, the y at which the flow goes on; it can lie below the item's own
 * bottom.
 */
#include "HtmlViewer/Viewport/BlockPaintItems.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Which optional groups of the common visual fields a builder copies.
enum TCommonFieldGroups : uint8_t {
    // The values are bits, so that a builder can join groups with |; 0 copies just the fields that
    // have no group.
    cfgFloat = 1,
    cfgBackground = 2,
    cfgOverflow = 4,
    cfgEscaping = 8,
};

// Rect must be final before this call, since the clip rectangle at the end is computed from it.
// Fields of a chosen group are overwritten, so a builder that wants its own value for one of them
// has to set it afterwards.
void CopyCommonFields(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, uint8_t AGroups, bool AKeepOpacity = false)
{
    AItem.PositionKind = ABlock.PositionKind;
    AItem.ZIndex = ABlock.ZIndex;
    if (AGroups & cfgFloat)
        AItem.FloatKind = ABlock.FloatKind;
    // With AKeepOpacity the item keeps the opacity it already has: the reset value for a rule, the
    // clamped one for a table.
    if (!AKeepOpacity)
        AItem.Opacity = ABlock.Opacity;
    AItem.IsolationIsolate = ABlock.IsolationIsolate;
    // The effects record is made only for an item whose block sets one of them (or that
    // has one already): a long mail's items share the default record.
    AItem.TransformOriginX = ABlock.TransformOriginX;
    AItem.TransformOriginY = ABlock.TransformOriginY;
    AItem.TransformOriginXIsPercent = ABlock.TransformOriginXIsPercent;
    AItem.TransformOriginYIsPercent = ABlock.TransformOriginYIsPercent;
    // Works on a copy that starts from the item's present effects, so values set earlier, such as
    // the object-fit fields of an image, survive the write-back below.
    THtmlPaintItemEffects effects = AItem.Effects();
#define VEL_COPY(name) effects.name = ABlock.name;
    VEL_COPY(HasTransform)
    VEL_COPY(TransformTranslateX)
    VEL_COPY(TransformTranslateY)
    VEL_COPY(TransformScaleX)
    VEL_COPY(TransformScaleY)
    VEL_COPY(TransformRotationDeg)
    VEL_COPY(TransformSkewXDeg)
    VEL_COPY(TransformSkewYDeg)
    VEL_COPY(HasFilter)
    VEL_COPY(FilterBlurPx)
    VEL_COPY(FilterBrightness)
    VEL_COPY(FilterGrayscale)
    if (AGroups & cfgBackground) {
        // Without this group the background geometry keeps what the item had, even if the block
        // declares a size or position.
        VEL_COPY(BackgroundSize)
        VEL_COPY(BackgroundRepeat)
        VEL_COPY(HasBackgroundWidthPercent)
        VEL_COPY(HasBackgroundHeightPercent)
        VEL_COPY(BackgroundWidthPercent)
        VEL_COPY(BackgroundHeightPercent)
        VEL_COPY(BackgroundWidthPx)
        VEL_COPY(BackgroundHeightPx)
        VEL_COPY(BackgroundPositionX)
        VEL_COPY(BackgroundPositionY)
        VEL_COPY(HasBackgroundPositionXPercent)
        VEL_COPY(HasBackgroundPositionYPercent)
        VEL_COPY(HasBackgroundPositionXPx)
        VEL_COPY(HasBackgroundPositionYPx)
        VEL_COPY(BackgroundPositionXPercent)
        VEL_COPY(BackgroundPositionYPercent)
        VEL_COPY(BackgroundPositionXPx)
        VEL_COPY(BackgroundPositionYPx)
    }
#undef VEL_COPY
    // MutableEffects is called just when a value differs, which is what keeps a plain item on the
    // shared record.
    if (!(effects == AItem.Effects()))
        AItem.MutableEffects() = effects;
// The macro is defined anew with the item itself as target: the groups below are direct fields of
// the item, not of its effects.
#define VEL_COPY(name) AItem.name = ABlock.name;
    if (AGroups & cfgOverflow) {
        VEL_COPY(OverflowHidden)
        VEL_COPY(VisibilityHidden)
    }
    if (AGroups & cfgEscaping) {
        VEL_COPY(HasEscapingPositiveZIndex)
        VEL_COPY(EscapingPositiveZIndex)
    }
#undef VEL_COPY
    // A block without an inset, or with one that leaves no area, gets HasLocalClipRect false and
    // an empty LocalClipRect.
    AItem.HasLocalClipRect = TryGetClipPathInsetRect(AItem.Rect, ABlock.HasClipPathInset, ABlock.ClipPathInsetTop,
        ABlock.ClipPathInsetRight, ABlock.ClipPathInsetBottom, ABlock.ClipPathInsetLeft, ABlock.ClipPathInsetTopIsPercent,
        ABlock.ClipPathInsetRightIsPercent, ABlock.ClipPathInsetBottomIsPercent, ABlock.ClipPathInsetLeftIsPercent,
        AItem.LocalClipRect);
}

// The image URL itself serves as the key of the background image. A table group does not use this
// helper, as its fill comes from the table's fields and not from the row's.
void CopyFill(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
    AItem.FillColor = ABlock.BackgroundColor;
    AItem.HasLinearGradient = ABlock.HasLinearGradient;
    AItem.LinearGradientAngleDeg = ABlock.LinearGradientAngleDeg;
    AItem.LinearGradientStops = ABlock.LinearGradientStops;
    AItem.BackgroundImageKey = ABlock.BackgroundImageUrl;
}

// The width of one side of the block's border: 0 for a side that is off (a transparent
// side takes its room too).
float BlockBorderSideWidth(const THtmlLayoutBlock& ABlock, THtmlBorderEdge ASide)
{
    // BorderWidth is the master switch: at 0 or below the per-side widths are not looked at, even
    // if one of them is set.
    return ABlock.BorderWidth <= 0 ? 0.0f : BorderSideOf(ABlock, ASide);
}

// Copies without looking at whether there is a border; a caller that wants the item's default
// stroke for a borderless block must test BorderWidth first, as the text builder does.
void CopyStroke(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
    AItem.StrokeColor = ABlock.BorderColor;
    AItem.StrokeThickness = ABlock.BorderWidth;
    AItem.StrokeDashed = ABlock.BorderDashed;
    AItem.StrokeEdges = ABlock.BorderEdges;
    AItem.StrokeSideWidths = ABlock.BorderSideWidths;
    AItem.StrokeSideColors = ABlock.BorderSideColors;
}

void CopyPaddings(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
    AItem.PaddingLeft = ABlock.PaddingLeft;
    AItem.PaddingTop = ABlock.PaddingTop;
    AItem.PaddingRight = ABlock.PaddingRight;
    AItem.PaddingBottom = ABlock.PaddingBottom;
}

bool IsCardOrHero(const THtmlLayoutBlock& ABlock) { return ABlock.SectionKind == mlsHero || ABlock.SectionKind == mlsCard; }

// The height limit of a text or label: a form control's own height, else the declared
// or maximum height less the vertical paddings; negative when there is none.
float TextHeightLimit(const THtmlLayoutBlock& ABlock, bool AFormControl)
{
    // A form control keeps its paddings in the limit, other blocks lose them. With HeightPx 40 and
    // paddings of 6 and 6 the limit is 40 for a control and 28 for plain text.
    if (AFormControl && ABlock.HeightPx > 0)
        return ABlock.HeightPx;
    // A declared height wins over a maximum height. Paddings larger than the height give 0, not a
    // negative number, because a negative result would mean that there is no limit.
    if (ABlock.HeightPx > 0)
        return std::max(0.0f, ABlock.HeightPx - ABlock.PaddingTop - ABlock.PaddingBottom);
    if (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0)
        return std::max(0.0f, ABlock.MaxHeightPx - ABlock.PaddingTop - ABlock.PaddingBottom);
    return -1;
}

// Shared by the text and button builders. AHeight returns the height of the laid-out text without
// paddings. The item is touched just when a limit cut the text: then it keeps the break token that
// tells where the layout stopped.
std::vector<THtmlTextLayoutToken> LayoutBlockText(IHtmlParagraphChunks& AParagraphs, const TRectF& ARect,
    float AFontSize, const THtmlLayoutBlock& ABlock, THtmlTextAlign AAlign, float AIndent,
    const THtmlTextFlowExclusions& AExclusions, float ALimit, float& AHeight, THtmlPaintItem& AItem)
{
    // LayoutTextParagraphsWithViewerMetrics with a limit, LayoutTextTokensForViewer without.
    AHeight = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken token;
    auto tokens = LayoutTextParagraphChunksEx(GetViewerTextLayoutMetrics(), AParagraphs, ARect, AFontSize,
        ABlock.FontFamily, ABlock.FontColor, AAlign, AIndent, AExclusions, AHeight, truncated, token, ABlock.LineHeight,
        ALimit >= 0 ? ALimit : 0, false, 0, 0, 0, ABlock.DocumentMode);
    // A negative ALimit stands for no limit, so a truncation flag is then not taken over into the
    // item.
    if (ALimit >= 0 && truncated) {
        AItem.HasTextBreakToken = true;
        AItem.TextBreakToken = token;
    }
    return tokens;
}

// The item is a horizontal line: Rect has equal top and bottom, and the thickness is carried by
// StrokeThickness alone. Anything that needs the painted extent has to take the stroke into
// account.
bool BuildRulePaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, bool ARoot,
    const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem, float& AFlowBottom)
{
    const THtmlBlockBox box = ResolveTextBlockBox(ABlock, AX, AW, &AKernel, AIndex);
    AItem.Kind = mpiRule;
    AItem.SourceNodeId = ABlock.SourceNodeId;
    // A rule that draws a border of its own (or fills a height of its own) shows that
    // colour and thickness instead of the plain grey line.
    TAlphaColor color = 0xFFD7DDE4;
    // This grey and the thickness 1 are also compared with further down, to tell whether a border
    // side has replaced them; change the values in both places.
    float thickness = 1;
    // Top is tried before bottom and the first visible side wins, so a rule with both borders is
    // drawn once, in the look of the top one.
    for (const THtmlBorderEdge side : { hbeTop, hbeBottom }) {
        const float width = BlockBorderSideWidth(ABlock, side);
        const size_t index = static_cast<size_t>(side);
        // A side colour of 0 means not set and falls back to the common border colour.
        const TAlphaColor sideColor = ABlock.BorderSideColors[index] != 0 ? ABlock.BorderSideColors[index] : ABlock.BorderColor;
        // The top byte of the colour is its alpha. A fully transparent side has a width but
        // nothing to show, so the search goes on to the next side.
        if (width > 0 && (sideColor >> 24) != 0) {
            color = sideColor;
            thickness = width;
            break;
        }
    }
    // Reached with the defaults still in place, a rule that has a height and a visible background
    // becomes a line as thick as that height.
    if (thickness == 1 && color == 0xFFD7DDE4 && ABlock.HeightPx > 0 && (ABlock.BackgroundColor >> 24) != 0) {
        color = ABlock.BackgroundColor;
        thickness = ABlock.HeightPx;
    }
    // The cap comes before the position and the flow bottom are computed, so both follow the drawn
    // thickness. A root rule 200 high is drawn 64 thick and moves the flow by 14 + 63 = 77.
    thickness = std::min(thickness, 64.0f);
    // A thicker line starts at the place of the plain one and pushes what follows.
    const float lineY = AY + (ARoot ? 8 : 4) + (thickness > 1 ? thickness / 2 : 0);
    // Example for a root rule at AY 100: thickness 1 gives the line at 108 and a flow bottom of
    // 114; thickness 4 gives the line at 108 + 2 = 110 and a flow bottom of 117.
    AItem.Rect = { box.Left, lineY, box.Left + box.Width, lineY };
    AItem.StrokeColor = color;
    AItem.StrokeThickness = thickness;
    AFlowBottom = AY + (ARoot ? 14 : 10) + (thickness - 1);
    // No optional group is wanted here, and the opacity stays as TryBuildBlockPaintItem reset it.
    CopyCommonFields(AItem, ABlock, 0, true);
    return true;
}

// The steps depend on each other: the width has to be final before the label is laid out, the
// label's height decides the button's height, and only then can Rect be set and the common fields
// be copied.
bool BuildButtonPaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, const THtmlLayoutKernel& AKernel,
    int32_t AIndex, THtmlPaintItem& AItem, float& AFlowBottom)
{
    // 1. Font and alignment.
    const THtmlFontStyles styles = BlockFontStyles(ABlock.Bold, ABlock.Italic, ABlock.Underline);
    const float fontSize = ABlock.FontSize > 0 ? ABlock.FontSize : 16;
    // An unset alignment means centred for a button. The same value places the label inside the
    // button and, without auto margins, the shrunk button inside its box.
    const THtmlTextAlign align = ABlock.TextAlign == mtaAuto ? mtaCenter : ABlock.TextAlign;
    // 2. The box.
    const THtmlBlockBox box = ResolveTextBlockBox(ABlock, AX, AW, &AKernel, AIndex);
    THtmlNgFragment fragment;
    const bool hasFragment = TryGetKernelFragment(AKernel, AIndex, fragment);
    float buttonX = box.Left;
    float buttonW = box.Width;
    const std::string label(Trim(ABlock.MetaText));
    // 3. Shrink to the label.
    const bool noWidth = !(ABlock.WidthPx > 0) && !(ABlock.WidthPercent > 0) && !(ABlock.MinWidthPx > 0)
        && !(ABlock.MinWidthPercent > 0);
    // A button with a kernel fragment keeps the resolved box width. Without one it shrinks if it
    // is a presentation table, even with a declared width, or if no width or minimum width is
    // declared at all.
    if (!hasFragment && (ABlock.TableIsPresentation || noWidth)) {
        // Declared side paddings get 8 extra units; a label without any gets 24, so that the text
        // does not touch the edges.
        const bool padded = ABlock.PaddingLeft > 0 || ABlock.PaddingRight > 0;
        const float needed = MeasureViewerTextWidth(label, fontSize, styles, ABlock.FontFamily, 0) + ABlock.PaddingLeft
            + ABlock.PaddingRight + (padded ? 8 : 24);
        // Shrinking has to save more than 20 units, otherwise the button fills its box. A label 60
        // wide with paddings of 12 and 12 needs 92; in a box of 300 that is below 280, so the
        // button becomes 92 wide.
        if (needed > 0 && needed < box.Width - 20) {
            // Short labels stop at 72: a label of 30 without paddings needs 54 and still gets 72.
            buttonW = std::max(72.0f, std::min(box.Width, needed));
            // Auto margins go before text alignment. With both auto, a button of 92 in a box of
            // 300 leaves 208 free and moves right by 104; a left-aligned one without auto margins
            // stays at the left of the box.
            const float free = box.Width - buttonW;
            if (ABlock.MarginLeftAuto && ABlock.MarginRightAuto)
                buttonX = box.Left + free / 2;
            else if (ABlock.MarginLeftAuto)
                buttonX = box.Left + free;
            else if (align == mtaCenter)
                buttonX = box.Left + free / 2;
            else if (align == mtaRight)
                buttonX = box.Left + free;
        }
    }
    // 4. The label.
    const bool formControl = ABlock.FormControlKind != hfckNone;
    // The bottom lies 10000 below the top just to leave room: the real height comes back in
    // textHeight, and a declared height acts through the limit below.
    const TRectF content { buttonX + ABlock.PaddingLeft, AY + ABlock.PaddingTop, buttonX + buttonW - ABlock.PaddingRight,
        AY + 10000 };
    const auto paragraphs = BuildParagraphsFromRun(BuildButtonLabelRun(ABlock, label));
    THtmlParagraphListChunks paragraphChunks(paragraphs);
    float textHeight = 0;
    // Differs from TextHeightLimit in that the paddings are taken off for form controls as well:
    // HeightPx 30 with paddings of 8 and 8 leaves 14 for the label.
    float limit = -1;
    if (ABlock.HeightPx > 0)
        limit = std::max(0.0f, ABlock.HeightPx - ABlock.PaddingTop - ABlock.PaddingBottom);
    else if (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0)
        limit = std::max(0.0f, ABlock.MaxHeightPx - ABlock.PaddingTop - ABlock.PaddingBottom);
    AItem.TextTokens = LayoutBlockText(paragraphChunks, content, fontSize, ABlock, align, 0, {}, limit, textHeight, AItem);
    // 5. Kind.
    AItem.Kind = mpiText;
    AItem.FormControlKind = ABlock.FormControlKind;
    // The source node is recorded for form controls only, the same rule as in
    // BuildTextPaintItemForBlock.
    if (formControl)
        AItem.SourceNodeId = ABlock.SourceNodeId;
    // 6. Height.
    const float vertical = ABlock.PaddingTop + ABlock.PaddingBottom;
    float height;
    // An inline-block button whose text fits its line height is as tall as that line plus paddings
    // and border, without the floors below. The half unit allows for rounding: at a line height of
    // 24 a text of 24.3 still fits, two lines of 48 do not.
    if (!formControl && ABlock.IsInlineBlock && !(ABlock.HeightPx > 0) && ABlock.LineHeight > 0
        && ABlock.LineHeight >= textHeight - 0.5f)
        height = ABlock.LineHeight + vertical + VerticalBorderOf(ABlock);
    else if (formControl && hasFragment && fragment.BlockSize > 0)
        height = fragment.BlockSize;
    else if (ABlock.TableIsPresentation)
        height = std::max(20.0f, textHeight + vertical + 1);
    else
        height = std::max(32.0f, textHeight + vertical + 4);
    // The fragment can make the button taller but not shorter, so a label that wraps here into
    // more lines than the kernel counted on still has room.
    if (hasFragment && fragment.BlockSize > 0)
        height = std::max(height, fragment.BlockSize);
    // 7. Rect.
    AItem.Rect = { buttonX, AY, buttonX + buttonW, AY + height };
    // HeightPx works as a minimum for the box. Together with the limit above, a declared height
    // stops the label from growing but does not remove the height floors.
    if (ABlock.HeightPx > 0)
        AItem.Rect.Bottom = std::max(AItem.Rect.Bottom, AY + ABlock.HeightPx);
    AFlowBottom = AItem.Rect.Bottom;
    // 8. Fields.
    AItem.Text = label;
    AItem.FontSize = fontSize;
    AItem.FontStyles = styles;
    AItem.FontFamily = ABlock.FontFamily;
    AItem.FontColor = ABlock.FontColor;
    AItem.StrikeThrough = ABlock.StrikeThrough;
    CopyFill(AItem, ABlock);
    CopyPaddings(AItem, ABlock);
    CopyStroke(AItem, ABlock);
    AItem.TextAlign = align;
    AItem.Url = ABlock.MetaUrl;
    // A button without a radius is rounded by 8, whereas a form control stays square unless the
    // block sets a radius.
    AItem.CornerRadius = formControl ? std::max(0.0f, ABlock.BorderRadius) : (ABlock.BorderRadius > 0 ? ABlock.BorderRadius : 8);
    AItem.HasShadow = ABlock.HasShadow || ABlock.SectionKind == mlsCard;
    CopyCommonFields(AItem, ABlock, cfgFloat | cfgBackground | cfgOverflow);
    return true;
}

// First finds the size hints, then the rendered size, then the place across and the height. The
// drawn rectangle can differ from the rendered image size, because floors, declared heights and
// hero sections enlarge it.
bool BuildImagePaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, bool ARoot,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
    float& AFlowBottom)
{
    // 1. Spacer and aspect.
    AItem.Kind = mpiImage;
    AItem.SourceNodeId = ABlock.SourceNodeId;
    const std::string alt(Trim(ABlock.MetaText));
    // A small image without alternative text counts as a spacer, for example 1 by 20. It must keep
    // its tiny size, so the floors for ordinary images are not applied to it. A missing height (0)
    // still qualifies, a missing width does not.
    const bool spacer = alt.empty() && ABlock.MetaWidth > 0 && ABlock.MetaWidth <= 48 && ABlock.MetaHeight <= 48;
    // 0 means no usable ratio. The lower bound keeps a zero or almost zero side from reaching the
    // division.
    const float aspect = ABlock.HasAspectRatio && ABlock.AspectRatioWidth > 0.001f && ABlock.AspectRatioHeight > 0.001f
        ? ABlock.AspectRatioWidth / ABlock.AspectRatioHeight
        : 0;
    const bool presentation = ABlock.TableIsPresentation;
    const bool heroOrCard = IsCardOrHero(ABlock);
    // 2. The box and the fragment.
    const THtmlBlockBox box = ResolveTextBlockBox(ABlock, AX, AW, &AKernel, AIndex);
    THtmlNgFragment fragment;
    const bool hasFragment = TryGetKernelFragment(AKernel, AIndex, fragment);
    // 3. Floors.
    float boxFloor = 80;
    float availFloor = 40;
    if (spacer) {
        boxFloor = 1;
        availFloor = 1;
    } else if (presentation) {
        boxFloor = 24;
        availFloor = 24;
    }
    const float boxW = std::max(boxFloor, box.Width - ABlock.PaddingLeft - ABlock.PaddingRight);
    float avail = std::max(availFloor, box.ContentWidth);
    // A percentage width is held to the document's width, so a box wider than the document does
    // not blow the image up.
    if (ABlock.WidthPercent > 0 && AViewport) {
        const float documentWidth = ViewportDocumentWidth(*AViewport);
        if (documentWidth > 0)
            avail = std::min(avail, documentWidth);
    }
    // 4. Hints.
    float b = ABlock.WidthPercent > 0 ? avail : ABlock.MetaWidth;
    if (b <= 0 && ABlock.WidthPx > 0)
        b = avail;
    float c = ABlock.MetaHeight;
    // The ratio fills in a missing height only if a width is known: 320 wide at 16 to 9 gives 180.
    if (c <= 0 && aspect > 0 && b > 0)
        c = b / aspect;
    // 5. Bitmap and natural size.
    THtmlBitmap bitmap;
    // Without a viewport the bitmap stays null and the size has to come from the hints and the
    // natural size.
    if (AViewport)
        TryGetCachedImageBitmap(ABlock.MetaUrl, bitmap);
    TSizeF natural;
    // The natural size is looked up apart from the bitmap; knowing it is enough for the image to
    // count as sized below, even while no bitmap is at hand.
    const bool known = TryGetImageNaturalSize(ABlock.MetaUrl, natural);
    const bool fit = ABlock.WidthPercent > 0 || ABlock.MaxWidthPx > 0 || ABlock.MaxWidthPercent > 0;
    float iw = 0;
    float ih = 0;
    ComputeRenderedImageSize(ABlock.MetaUrl, bitmap, b, c, avail, fit, iw, ih);
    // 6. Maximum height.
    if (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0 && ABlock.MaxHeightPx < ih) {
        // Cutting to the maximum height keeps the proportions: 600 by 400 with a maximum of 200
        // becomes 300 by 200. If a height is declared, the width is left alone.
        if (ABlock.HeightPx <= 0 && ih > 0)
            iw = iw * ABlock.MaxHeightPx / ih;
        ih = ABlock.MaxHeightPx;
    }
    // 7. Sized.
    const bool sized = ih > 0.5f && (!bitmap.IsNull() || known || ABlock.MetaWidth > 0 || c > 0 || aspect > 0);
    // 8. Horizontal placement.
    float drawW = boxW;
    float left = box.Left;
    // The margin of 0.01 keeps rounding noise from counting as a narrower image. Auto margins go
    // before text alignment, as for buttons.
    if (ABlock.SectionKind != mlsHero && iw > 0 && iw < boxW - 0.01f) {
        drawW = iw;
        const float free = std::max(0.0f, boxW - drawW);
        if (ABlock.MarginLeftAuto && ABlock.MarginRightAuto)
            left = box.Left + free / 2;
        else if (ABlock.MarginLeftAuto)
            left = box.Left + free;
        else if (ABlock.TextAlign == mtaCenter)
            left = box.Left + free / 2;
        else if (ABlock.TextAlign == mtaRight)
            left = box.Left + free;
    }
    // An image that is neither a percentage wide nor held by a maximum width may stick out of its
    // box to the right instead of being squeezed.
    if (!fit && iw > drawW + 0.01f)
        drawW = iw;
    // For a block in normal flow with a fragment, the place is worked out again over the whole
    // flow width AW and replaces the one above. An image of 200 centred in 600 starts at AX + 200;
    // without auto margins, centring or right alignment the earlier place stays.
    if (hasFragment && ABlock.PositionKind == mpStatic && ABlock.FloatKind == mfNone && drawW < AW - 0.01f) {
        const float free = std::max(0.0f, AW - drawW);
        if ((ABlock.MarginLeftAuto && ABlock.MarginRightAuto) || ABlock.TextAlign == mtaCenter)
            left = AX + free / 2;
        else if (ABlock.MarginLeftAuto || ABlock.TextAlign == mtaRight)
            left = AX + free;
    }
    // 9. Height.
    float ih2 = ih;
    // The fragment's height helps only while the image's own size is unknown; a sized image keeps
    // its own height.
    if (hasFragment && !sized && fragment.BlockSize > 0)
        ih2 = std::max(ih, fragment.BlockSize);
    float height;
    if (spacer) {
        height = std::max(1.0f, ih2);
        drawW = std::max(1.0f, drawW);
    } else if (!presentation || heroOrCard) {
        // Tall means a given height above 480 or more than 1.2 times the width: 200 by 300 has 1.5
        // and is tall. This is tested first, so a tall hero image gets the floor of 160, not 220.
        const bool tall = ABlock.MetaHeight > 480 || (ABlock.MetaWidth > 0 && ABlock.MetaHeight / ABlock.MetaWidth > 1.2f);
        if (tall)
            height = std::max(160.0f, ih2);
        else if (ABlock.SectionKind == mlsHero)
            height = std::max(220.0f, ih2);
        else if (sized)
            height = std::max(1.0f, ih2);
        else
            height = std::max(ARoot ? 80.0f : 72.0f, ih2);
    } else {
        // Inside a presentation table the image's own height counts, not the one raised by the
        // fragment, with 24 as the floor.
        height = std::max(24.0f, ih);
    }
    // Bounds the height derived from image data; a larger HeightPx can still extend the rectangle
    // afterwards.
    height = std::min(height, 32768.0f);
    AItem.Rect = { left, AY, left + drawW, AY + height };
    if (ABlock.HeightPx > 0)
        AItem.Rect.Bottom = std::max(AItem.Rect.Bottom, AY + ABlock.HeightPx);
    // 10. Fields.
    AItem.FontColor = ABlock.FontColor;
    AItem.FontSize = ABlock.FontSize;
    AItem.FontFamily = ABlock.FontFamily;
    // Url is the link around the image, whereas ImageKey is the source of the image itself. For a
    // button, Url comes from MetaUrl instead.
    AItem.Url = ABlock.LinkHref;
    AItem.ImageKey = ABlock.MetaUrl;
    // The resolved hints are stored, not the raw attributes, so a height derived from the ratio is
    // included.
    AItem.ImageWidthHint = b;
    AItem.ImageHeightHint = c;
    AItem.ImageAlt = alt;
    // Same copy, compare and write back as in CopyCommonFields, so that an image with default
    // object-fit values does not get an effects record of its own.
    THtmlPaintItemEffects objectFit = AItem.Effects();
    objectFit.ObjectFit = ABlock.ObjectFit;
    objectFit.ObjectPositionX = ABlock.ObjectPositionX;
    objectFit.ObjectPositionY = ABlock.ObjectPositionY;
    objectFit.HasObjectPositionXPercent = ABlock.HasObjectPositionXPercent;
    objectFit.HasObjectPositionYPercent = ABlock.HasObjectPositionYPercent;
    objectFit.HasObjectPositionXPx = ABlock.HasObjectPositionXPx;
    objectFit.HasObjectPositionYPx = ABlock.HasObjectPositionYPx;
    objectFit.ObjectPositionXPercent = ABlock.ObjectPositionXPercent;
    objectFit.ObjectPositionYPercent = ABlock.ObjectPositionYPercent;
    objectFit.ObjectPositionXPx = ABlock.ObjectPositionXPx;
    objectFit.ObjectPositionYPx = ABlock.ObjectPositionYPx;
    if (!(objectFit == AItem.Effects()))
        AItem.MutableEffects() = objectFit;
    AItem.CornerRadius = std::max(0.0f, ABlock.BorderRadius);
    AItem.HasShadow = ABlock.HasShadow || (!presentation && heroOrCard);
    CopyCommonFields(AItem, ABlock, cfgFloat | cfgBackground | cfgOverflow);
    // Must follow CopyCommonFields, which sets OverflowHidden from the block alone. Rounded
    // corners need the clipping too, or the image's square corners would show.
    AItem.OverflowHidden = ABlock.OverflowHidden || AItem.CornerRadius > 0.01f;
    // 11. Flow bottom. In the quirks modes the line of an image alone is as tall as the
    // image (the line height calculation quirk).
    AFlowBottom = AItem.Rect.Bottom + (spacer && ARoot && !HasLineHeightQuirks(ABlock.DocumentMode) ? 2 : 0);
    return true;
}

// The nested HTML is measured first, then margins, chrome and minimum heights turn that measure
// into the container's height. The item carries the nested HTML itself; the scene built here
// serves for its height and trailing margin.
bool BuildContainerPaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, bool ARoot,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
    float& AFlowBottom)
{
    // 1. Box, fragment and nested HTML.
    const THtmlBlockBox box = ResolveTextBlockBox(ABlock, AX, AW, &AKernel, AIndex);
    THtmlNgFragment fragment;
    const bool hasFragment = TryGetKernelFragment(AKernel, AIndex, fragment);
    const std::string nested = BuildBlockNestedHtml(ABlock);
    // Whether the nested HTML shows anything parses it, and whether it sets a height
    // searches it: both are asked only where the answer decides (an unadorned container,
    // a hero or card without content height).
    int meaningfulState = -1;
    const auto meaningful = [&] {
        if (meaningfulState < 0)
            meaningfulState = NestedHtmlHasMeaningfulContent(nested) ? 1 : 0;
        return meaningfulState == 1;
    };
    const auto explicitHeight = [&] { return NestedHtmlHasExplicitHeight(nested); };
    const bool presentation = ABlock.TableIsPresentation;
    // 2. The nested scene; the fast pass estimates its height instead of building it.
    const float nestedWidth = std::max(24.0f, std::min(AW, box.ContentWidth));
    const bool estimate = AViewport && ViewportState(*AViewport).FFastLayoutPassActive;
    // May be null, on purpose in the fast pass; the height then comes from the estimate or is 0,
    // and no trailing margin is taken.
    const THtmlSharedSceneEntry entry = estimate ? nullptr : BuildNestedHtmlScene(nested, nestedWidth, AViewport);
    const float nestedHeight = estimate ? EstimateNestedHtmlHeight(nested, nestedWidth) : entry ? entry->Height : 0;
    // The adjustment changes the height here and is handed on as NestedContentOffsetY, so the two
    // stay in step: a nested height of 100 with an adjustment of -16 leaves 84. The result does
    // not go below 0.
    float contentH = std::max(0.0f, nestedHeight + ABlock.NestedLeadingMarginAdjustment);
    // 3. A trailing margin escapes a container without bottom chrome.
    float escape = 0;
    // Bottom padding, a border, clipping, flex or grid layout, or a declared height holds the
    // margin inside. Otherwise it leaves the content height and joins the flow bottom, less the
    // block's own bottom margin: a nested height of 120 with a margin of 16 gives 104, and with a
    // MarginBottom of 10 the flow bottom gains 6.
    if (entry && entry->HasTrailingCollapsibleMargin && entry->TrailingCollapsibleMargin > 0 && ABlock.PaddingBottom <= 0
        && ABlock.BorderWidth <= 0 && !ABlock.OverflowHidden && !ABlock.IsFlexContainer && !ABlock.IsGridContainer
        && !(ABlock.HeightPx > 0) && !(ABlock.MinHeightPx > 0)) {
        contentH = std::max(0.0f, contentH - entry->TrailingCollapsibleMargin);
        escape = entry->TrailingCollapsibleMargin;
    }
    // 4. Chrome.
    const TAlphaColor documentBackground
        = AViewport ? ViewportState(*AViewport).FDocumentBackgroundColor : DefaultDocumentBackgroundColor;
    const bool sectionChrome = ABlock.SectionKind == mlsHero || ABlock.SectionKind == mlsCta || ABlock.SectionKind == mlsCard;
    // A background equal to the document's cannot be seen and does not count as chrome, so it does
    // not keep an otherwise empty container open.
    const bool chrome = ABlock.HasLinearGradient || (ABlock.BackgroundColor != 0 && ABlock.BackgroundColor != documentBackground)
        || !Trim(ABlock.BackgroundImageUrl).empty() || ABlock.BorderWidth > 0 || ABlock.HasShadow || sectionChrome;
    const bool decorated = ABlock.HasShadow || sectionChrome;
    // 5. An empty plain container has no height of its own.
    if (!chrome && !(ABlock.HeightPx > 0) && !explicitHeight() && !meaningful())
        contentH = 0;
    // 6. Placeholder.
    const bool placeholder = !Trim(ABlock.BackgroundImageUrl).empty()
        || ((ABlock.SectionKind == mlsHero || ABlock.SectionKind == mlsCard) && contentH <= 0 && !meaningful());
    // 7. Minimum height.
    const float vertical = ABlock.PaddingTop + ABlock.PaddingBottom;
    // Only a container with chrome gets a minimum from this step. A placeholder needs a visible
    // area, 120 at the root and 88 elsewhere, whereas simpler boxes just cover their paddings and
    // border.
    float minimum = 0;
    if (chrome) {
        if (presentation && ABlock.SectionKind == mlsNone && !placeholder)
            minimum = vertical + VerticalBorderOf(ABlock);
        else if (placeholder)
            minimum = ARoot ? 120 : 88;
        else if (contentH > 0 && presentation)
            minimum = ARoot ? 48 : 32;
        else
            minimum = vertical + VerticalBorderOf(ABlock);
    }
    // Applies without chrome too, so an empty container with a declared height keeps its space.
    if (ABlock.HeightPx > 0)
        minimum = std::max(minimum, ABlock.HeightPx);
    // 8. Height.
    float height
        = std::max(minimum, contentH + vertical + VerticalBorderOf(ABlock) + (decorated && !presentation ? 2 : 0));
    // As for buttons, the kernel's height can enlarge the container but not shrink it.
    if (hasFragment && fragment.BlockSize > 0)
        height = std::max(height, fragment.BlockSize);
    // Comes last, so the maximum wins over the content, the fragment and HeightPx: HeightPx 300
    // with a maximum of 200 gives 200. Unlike in the text limits, a maximum of 0 counts and gives
    // height 0.
    if (ABlock.HasMaxHeightPx)
        height = std::min(height, std::max(0.0f, ABlock.MaxHeightPx));
    // 9. The item.
    AItem.Kind = mpiContainer;
    AItem.SourceNodeId = ABlock.SourceNodeId;
    AItem.Url = ABlock.LinkHref;
    CopyPaddings(AItem, ABlock);
    AItem.VerticalAlign = ABlock.VerticalAlign;
    AItem.Rect = { box.Left, AY, box.Left + box.Width, AY + height };
    AItem.NestedHtml = nested;
    // The content height after the margin steps, without paddings; it is not cut by the maximum
    // height and can therefore exceed Rect.
    AItem.NestedVisualHeight = contentH;
    AItem.NestedContentOffsetY = ABlock.NestedLeadingMarginAdjustment;
    CopyFill(AItem, ABlock);
    CopyStroke(AItem, ABlock);
    AItem.CornerRadius = ABlock.BorderRadius;
    AItem.HasShadow = ABlock.HasShadow || (!presentation && IsCardOrHero(ABlock));
    // Containers pass on the escaping z-index fields but not the float kind; the text builder
    // passes on both.
    CopyCommonFields(AItem, ABlock, cfgBackground | cfgOverflow | cfgEscaping);
    // 10. Flow bottom.
    AFlowBottom = AItem.Rect.Bottom + (chrome && decorated && !presentation ? (ARoot ? 6 : 4) : 0)
        + std::max(0.0f, escape - std::max(0.0f, ABlock.MarginBottom));
    return true;
}

}

// Returns false and an empty rectangle both when there is no inset and when the insets use up the
// whole area, so the result alone does not tell the two apart.
bool TryGetClipPathInsetRect(const TRectF& ARect, bool AHasInset, float ATop, float ARight, float ABottom, float ALeft,
    bool ATopIsPercent, bool ARightIsPercent, bool ABottomIsPercent, bool ALeftIsPercent, TRectF& AClipRect)
{
    AClipRect = {};
    if (!AHasInset)
        return false;
    const float width = std::max(0.0f, ARect.Width());
    const float height = std::max(0.0f, ARect.Height());
    // Percentages of left and right refer to the width, those of top and bottom to the height. On
    // a rectangle of 200 by 100, 10 percent from the left is 20 and 10 percent from the top is 10.
    const auto inset = [](float AValue, bool APercent, float ABase) { return APercent ? ABase * AValue * 0.01f : AValue; };
    const TRectF clip { ARect.Left + inset(ALeft, ALeftIsPercent, width), ARect.Top + inset(ATop, ATopIsPercent, height),
        ARect.Right - inset(ARight, ARightIsPercent, width), ARect.Bottom - inset(ABottom, ABottomIsPercent, height) };
    // Written as a negated comparison so that a width or height that is not a number is refused as
    // well.
    if (!(clip.Width() > 0) || !(clip.Height() > 0))
        return false;
    AClipRect = clip;
    return true;
}

// The variant without a height limit: no truncation is reported, and ATextHeight returns the full
// height of the text.
std::vector<THtmlTextLayoutToken> LayoutTextTokensForViewer(const std::vector<THtmlParagraph>& AParagraphs,
    const TRectF& AContentRect, float AFontSize, const std::string& AFontFamily, TAlphaColor AFontColor,
    THtmlTextAlign AAlign, float ATextIndent, const THtmlTextFlowExclusions& AExclusions, float ALineHeight,
    float& ATextHeight, THtmlDocumentMode ADocumentMode)
{
    ATextHeight = 0;
    return LayoutTextParagraphs(GetViewerTextLayoutMetrics(), AParagraphs, AContentRect, AFontSize, AFontFamily, AFontColor,
        AAlign, ATextIndent, AExclusions, ATextHeight, ALineHeight, ADocumentMode);
}

// The variant with a height limit. AItem is written to only when the text was cut, so a caller
// that reuses an item must clear an old break token itself.
std::vector<THtmlTextLayoutToken> LayoutTextParagraphsWithViewerMetrics(const std::vector<THtmlParagraph>& AParagraphs,
    const TRectF& AContentRect, float AFontSize, const std::string& AFontFamily, TAlphaColor AFontColor,
    THtmlTextAlign AAlign, float ATextIndent, const THtmlTextFlowExclusions& AExclusions, float ALineHeight,
    float AMaxHeight, float& ATextHeight, THtmlPaintItem& AItem, THtmlDocumentMode ADocumentMode)
{
    ATextHeight = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken token;
    auto tokens = LayoutTextParagraphsEx(GetViewerTextLayoutMetrics(), AParagraphs, AContentRect, AFontSize, AFontFamily,
        AFontColor, AAlign, ATextIndent, AExclusions, ATextHeight, truncated, token, ALineHeight, AMaxHeight, false, 0, 0, 0,
        ADocumentMode);
    if (truncated) {
        AItem.HasTextBreakToken = true;
        AItem.TextBreakToken = token;
    }
    return tokens;
}

// Takes the place and width as given and asks neither the kernel nor the viewport, so the caller
// must pass the final AX and AW. The exclusions let the lines run beside floats; the item's
// rectangle still spans the whole width.
THtmlPaintItem BuildTextPaintItemForBlock(const THtmlLayoutBlock& ABlock, float AX, float AY, float AW,
    const THtmlTextFlowExclusions& AExclusions)
{
    THtmlPaintItem item;
    // 1. Paragraphs (made a chunk at a time as the layout takes them) and font size.
    THtmlBlockParagraphChunks paragraphs(ABlock);
    // The same size has to be used for the layout and for the item's FontSize, or the tokens would
    // not match the field.
    const float fontSize = EffectiveBlockFontSize(ABlock);
    // 2. Content rect.
    const TRectF content { AX + ABlock.PaddingLeft, AY + ABlock.PaddingTop, AX + AW - ABlock.PaddingRight, AY + 10000 };
    // 3. Kind.
    item.Kind = mpiText;
    item.FormControlKind = ABlock.FormControlKind;
    const bool formControl = ABlock.FormControlKind != hfckNone;
    if (formControl)
        item.SourceNodeId = ABlock.SourceNodeId;
    // 4-5. Tokens, with a height limit where the block has one.
    float textHeight = 0;
    item.TextTokens = LayoutBlockText(paragraphs, content, fontSize, ABlock, ABlock.TextAlign, ABlock.TextIndent, AExclusions,
        TextHeightLimit(ABlock, formControl), textHeight, item);
    // 6. Rect.
    item.Rect = { AX, AY, AX + AW, AY + textHeight + ABlock.PaddingTop + ABlock.PaddingBottom };
    // A declared height raises the bottom but does not lower it. Text of 20 with paddings of 5 and
    // 5 gives 30, and HeightPx 50 makes it 50.
    if (ABlock.HeightPx > 0)
        item.Rect.Bottom = std::max(item.Rect.Bottom, AY + ABlock.HeightPx);
    // A block without text that draws a top or bottom border (a divider) is as tall as
    // those borders, so that they show.
    if (item.TextTokens.empty())
        item.Rect.Bottom = std::max(item.Rect.Bottom,
            AY + ABlock.PaddingTop + ABlock.PaddingBottom + BlockBorderSideWidth(ABlock, hbeTop)
                + BlockBorderSideWidth(ABlock, hbeBottom));
    // 7. Fields.
    item.FontSize = fontSize;
    item.FontStyles = 0;
    item.FontFamily = ABlock.FontFamily;
    item.FontColor = ABlock.FontColor;
    item.StrikeThrough = ABlock.StrikeThrough;
    CopyFill(item, ABlock);
    // Without a border the stroke fields keep the defaults of a fresh item, so leftover side
    // widths or colours do not reach the painter.
    if (ABlock.BorderWidth > 0)
        CopyStroke(item, ABlock);
    item.TextAlign = ABlock.TextAlign;
    item.CornerRadius = ABlock.BorderRadius;
    item.HasShadow = ABlock.HasShadow || ABlock.SectionKind == mlsCard;
    item.TextIndent = ABlock.TextIndent;
    CopyCommonFields(item, ABlock, cfgFloat | cfgBackground | cfgOverflow | cfgEscaping);
    return item;
}

// Returns false for kinds that are not built here, such as table rows, which go through
// TryBuildTableGroupPaintItem.
bool TryBuildBlockPaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, bool ARoot,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
    float& AFlowBottom)
{
    // Item and flow bottom are reset before the choice, so a false result leaves an empty item and
    // a flow that has not moved.
    AItem = {};
    AFlowBottom = AY;
    switch (ABlock.Kind) {
    case mlbImage:
        return BuildImagePaintItem(ABlock, AY, AX, AW, ARoot, AViewport, AKernel, AIndex, AItem, AFlowBottom);
    case mlbRule:
        return BuildRulePaintItem(ABlock, AY, AX, AW, ARoot, AKernel, AIndex, AItem, AFlowBottom);
    case mlbButton:
        return BuildButtonPaintItem(ABlock, AY, AX, AW, AKernel, AIndex, AItem, AFlowBottom);
    case mlbContainer:
        return BuildContainerPaintItem(ABlock, AY, AX, AW, ARoot, AViewport, AKernel, AIndex, AItem, AFlowBottom);
    default:
        return false;
    }
}

// Joins the adjacent rows of one table, starting at AIndex, into a single item. ALastIndex returns
// the last row taken, so the caller should go on after it to avoid building those rows twice. If
// AIndex is out of range or not a table row, the result is false and ALastIndex equals AIndex.
bool TryBuildTableGroupPaintItem(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, float AY, float AX, float AW,
    float AWidth, THtmlTableGroupMetricsMap* AMetrics, THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel,
    THtmlPaintItem& AItem, float& AFlowBottom, int32_t& ALastIndex)
{
    AItem = {};
    AFlowBottom = AY;
    ALastIndex = AIndex;
    // 1. The rows of the table.
    if (AIndex < 0 || AIndex >= static_cast<int32_t>(ABlocks.size()) || ABlocks[AIndex].Kind != mlbTableRow)
        return false;
    const THtmlLayoutBlock& first = ABlocks[AIndex];
    // A row without a key stands alone, otherwise neighbouring rows of unrelated tables without
    // keys would merge.
    if (!Trim(first.TableKey).empty()) {
        // Keys match without regard to ASCII case, and the run ends at the first other block: rows
        // keyed T1, t1, T2 give a group of two from index 0.
        while (ALastIndex + 1 < static_cast<int32_t>(ABlocks.size()) && ABlocks[ALastIndex + 1].Kind == mlbTableRow
            && Velmora::Core::AsciiEqualsIgnoreCase(ABlocks[ALastIndex + 1].TableKey, first.TableKey))
            ++ALastIndex;
    }
    // 2. The solved table layout.
    LayoutTableGroup(ABlocks, AIndex, ALastIndex, AY, AX, AW, AWidth, AMetrics, AViewport, AKernel, AItem);
    // 3. Kind and the table's own chrome.
    AItem.Kind = ALastIndex > AIndex ? mpiTableGroup : mpiTableRow;
    // The table's own look is read from the first row alone; differing values in later rows have
    // no effect here. It is set after LayoutTableGroup, which fills the same item.
    AItem.FillColor = first.Table().TableBackgroundColor;
    AItem.CornerRadius = first.Table().TableBorderRadius;
    // Opacity is held between 0 and 1 here, and the common copy below is told to leave it alone.
    AItem.Opacity = std::clamp(first.Opacity, 0.0f, 1.0f);
    AItem.IsolationIsolate = first.IsolationIsolate;
    const float opacity = AItem.Opacity;
    // Needs the Rect that LayoutTableGroup has set, as the clip rectangle is measured from it.
    CopyCommonFields(AItem, first, 0, true);
    AItem.Opacity = opacity;
    // Both a width and at least one edge are required for the table's border to be taken over into
    // the stroke fields.
    if (first.Table().TableBorderWidth > 0 && first.Table().TableBorderEdges != 0) {
        AItem.StrokeColor = first.Table().TableBorderColor;
        AItem.StrokeThickness = first.Table().TableBorderWidth;
        AItem.StrokeDashed = first.Table().TableBorderDashed;
        AItem.StrokeEdges = first.Table().TableBorderEdges;
        AItem.StrokeSideWidths = first.Table().TableBorderSideWidths;
        AItem.StrokeSideColors = first.Table().TableBorderSideColors;
    }
    // 4. Flow bottom.
    AFlowBottom = AItem.Rect.Bottom;
    return true;
}

}
