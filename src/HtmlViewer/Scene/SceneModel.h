#pragma once

// The retained scene model of a viewport, derived from its paint items and layout kernel:
// layout fragments (kernel boxes, items, text tokens, table rows and cells), layout
// objects (the fragments of one paint item) with the fragment tree, paint chunks (runs of
// objects painted together), stacking contexts with their clip, effect and transform
// property nodes, and the paint layers cached as bitmaps. The arrays are linked by 32-bit
// indexes, -1 meaning none; a reader tests every index against the array it names.

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/SharedText.h"
#include "HtmlViewer/Text/SideRecord.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace HtmlViewer {

enum THtmlLayoutFragmentKind : uint8_t { mlfBlock, mlfTextToken, mlfImage, mlfTableRow, mlfTableCell, mlfContainer };
enum THtmlPaintChunkKind : uint8_t { mpcNormalFlow, mpcFloat, mpcPositioned, mpcStackingContext };
enum THtmlStackingContextPhase : uint8_t { mscpNegativeZ, mscpInFlow, mscpFloat, mscpPositionedAuto, mscpPositiveZ };
enum THtmlLayoutObjectKind : uint8_t { mloBlock, mloImage, mloTableRow, mloContainer };
// Where a layout fragment's text lives: a long mail has a fragment per word and per line
// break, and a copy of each word beside its token was a fifth of the fragment.
enum THtmlLayoutFragmentTextSource : uint8_t {
    mftNone,
    // The token TextSourceIndex of the fragment's item.
    mftToken,
    // The paint item TextSourceIndex.
    mftItem,
    // The meta text of block TextSourceIndex.
    mftBlock
};

// The rarely set values of a layout fragment: its link, clip rectangle, transform and
// filter, and the break token of an item's root or a table cell. The word and line-break
// fragments of a long mail have the defaults, so a fragment holds them apart (see
// THtmlLayoutFragment::Extras).
struct THtmlLayoutFragmentExtras {
    std::string Url;
    TRectF LocalClipRect;
    float TransformTranslateX = 0;
    float TransformTranslateY = 0;
    float TransformScaleX = 1;
    float TransformScaleY = 1;
    float TransformRotationDeg = 0;
    float TransformSkewXDeg = 0;
    float TransformSkewYDeg = 0;
    float FilterBlurPx = 0;
    float FilterBrightness = 1;
    float FilterGrayscale = 0;
    THtmlTextLayoutBreakToken TextBreakToken;
    bool operator==(const THtmlLayoutFragmentExtras&) const = default;
};

struct THtmlLayoutFragment {
    // Grouped by alignment (texts, four-byte fields, flags and kinds): a long mail has a
    // fragment per word and per line break. Most scenes never build a signature (see
    // EnsureResumeSignatures): an empty one is a null pointer, not a string's record.
    THtmlSharedName ResumeSignature;
    int32_t ParentIndex = -1;
    int32_t ItemIndex = -1;
    TRectF Bounds;
    // A text token's paragraph, fragment and source offsets are read from its token, as
    // its text is (LayoutFragmentToken): a copy per word and line break was a sixth of the
    // fragment.
    int32_t PaintOrder = 0;
    int32_t ZIndex = 0;
    float Opacity = 1;
    float CornerRadius = 0;
    // The origin stays with the fragment: items and cells that were never styled give it
    // other defaults than a styled box, so it would make a side record for most of them.
    float TransformOriginX = 50;
    float TransformOriginY = 50;
    // The text is read where it lives (LayoutFragmentText).
    int32_t TextSourceIndex = -1;
    THtmlLayoutFragmentTextSource TextSource = mftNone;
    THtmlLayoutFragmentKind Kind = mlfBlock;
    THtmlPositionKind PositionKind = mpStatic;
    // One bit each: as bytes they pushed the record past its next eight-byte boundary.
    bool OverflowHidden : 1 = false;
    bool HasLocalClipRect : 1 = false;
    bool IsolationIsolate : 1 = false;
    bool HasTransform : 1 = false;
    bool HasFilter : 1 = false;
    bool HasTextBreakToken : 1 = false;
    bool TransformOriginXIsPercent : 1 = true;
    bool TransformOriginYIsPercent : 1 = true;

    // The rare values: the shared defaults for a fragment that has none of its own.
    // SetExtras keeps a record only for values that differ from them.
    const THtmlLayoutFragmentExtras& Extras() const { return FExtras.Get(); }
    THtmlLayoutFragmentExtras& MutableExtras() { return FExtras.Mutable(); }
    void SetExtras(const THtmlLayoutFragmentExtras& AExtras)
    {
        if (AExtras == THtmlLayoutFragmentExtras())
            FExtras.Clear();
        else if (!(AExtras == Extras()))
            FExtras.Mutable() = AExtras;
    }
    bool HasExtras() const { return FExtras.IsSet(); }
    // The record of AFragment, shared (the word fragments of one link share their link's).
    void ShareExtras(const THtmlLayoutFragment& AFragment) { FExtras = AFragment.FExtras; }
    void SetUrl(const std::string& AUrl)
    {
        if (Extras().Url == AUrl)
            return;
        THtmlLayoutFragmentExtras extras = Extras();
        extras.Url = AUrl;
        SetExtras(extras);
    }
    // The local clip: the rectangle when AHasClip, else none.
    void SetLocalClip(bool AHasClip, const TRectF& AClip)
    {
        HasLocalClipRect = AHasClip;
        const TRectF clip = AHasClip ? AClip : TRectF {};
        if (Extras().LocalClipRect == clip)
            return;
        THtmlLayoutFragmentExtras extras = Extras();
        extras.LocalClipRect = clip;
        SetExtras(extras);
    }
    // The break token: AToken when AHasToken, else none.
    void SetTextBreakToken(bool AHasToken, const THtmlTextLayoutBreakToken& AToken)
    {
        HasTextBreakToken = AHasToken;
        const THtmlTextLayoutBreakToken token = AHasToken ? AToken : THtmlTextLayoutBreakToken {};
        if (Extras().TextBreakToken == token)
            return;
        THtmlLayoutFragmentExtras extras = Extras();
        extras.TextBreakToken = token;
        SetExtras(extras);
    }

private:
    TSharedSideRecord<THtmlLayoutFragmentExtras> FExtras;
};

// The clip, transform, filter and break-token values of a fragment, an object or an
// item, by the same names.
inline const THtmlLayoutFragmentExtras& ExtrasOf(const THtmlLayoutFragment& AFragment) { return AFragment.Extras(); }
template <typename TBox> const TBox& ExtrasOf(const TBox& ABox) { return ABox; }

struct THtmlLayoutObject {
    THtmlLayoutObjectKind Kind = mloBlock;
    int32_t ParentIndex = -1;
    int32_t ItemIndex = -1;
    int32_t RootFragmentIndex = -1;
    int32_t FragmentTreeNodeIndex = -1;
    std::vector<int32_t> ChildObjectIndexes;
    TRectF Bounds;
    int32_t PaintOrder = 0;
    int32_t ZIndex = 0;
    THtmlPositionKind PositionKind = mpStatic;
    bool OverflowHidden = false;
    float Opacity = 1;
    float CornerRadius = 0;
    bool HasLocalClipRect = false;
    TRectF LocalClipRect;
    bool IsolationIsolate = false;
    bool HasTransform = false;
    float TransformTranslateX = 0;
    float TransformTranslateY = 0;
    float TransformScaleX = 1;
    float TransformScaleY = 1;
    float TransformRotationDeg = 0;
    float TransformOriginX = 50;
    float TransformOriginY = 50;
    bool TransformOriginXIsPercent = true;
    bool TransformOriginYIsPercent = true;
    float TransformSkewXDeg = 0;
    float TransformSkewYDeg = 0;
    bool HasFilter = false;
    float FilterBlurPx = 0;
    float FilterBrightness = 1;
    float FilterGrayscale = 0;
};

// Node i of the fragment tree describes fragment i, so it names neither its fragment nor
// (beside LayoutObjectIndex) a map to it. A node links to its first child and its next
// sibling, children in ascending order: a long mail's block has a child per word and per
// line break, and a list of children per node was a third of the node.
struct THtmlFragmentTreeNode {
    int32_t ParentIndex = -1;
    int32_t LayoutObjectIndex = -1;
    int32_t FirstChildIndex = -1;
    int32_t NextSiblingIndex = -1;
    TRectF Bounds;
    THtmlLayoutFragmentKind Kind = mlfBlock;
    bool IsLayoutObjectRoot = false;
};

// The children of node ANode in order; a link that leaves the array or comes back to a
// child already met ends the list.
inline std::vector<int32_t> FragmentTreeChildren(const std::vector<THtmlFragmentTreeNode>& ANodes, int32_t ANode)
{
    std::vector<int32_t> children;
    if (ANode < 0 || ANode >= static_cast<int32_t>(ANodes.size()))
        return children;
    size_t guard = ANodes.size();
    for (int32_t child = ANodes[ANode].FirstChildIndex;
         child >= 0 && child < static_cast<int32_t>(ANodes.size()) && guard-- > 0;
         child = ANodes[child].NextSiblingIndex)
        children.push_back(child);
    return children;
}

struct THtmlPaintChunk {
    THtmlPaintChunkKind Kind = mpcNormalFlow;
    int32_t PaintOrder = 0;
    int32_t ZIndex = 0;
    THtmlPositionKind PositionKind = mpStatic;
    bool OverflowHidden = false;
    bool IsStackingContext = false;
    int32_t ContextIndex = -1;
    TRectF Bounds;
    std::vector<int32_t> ItemIndexes;
    std::vector<int32_t> FragmentIndexes;
};

struct THtmlStackingContext {
    int32_t ParentIndex = -1;
    int32_t ChunkIndex = -1;
    int32_t OwnerFragmentIndex = -1;
    int32_t OwnerLayoutObjectIndex = -1;
    int32_t OwnerFragmentTreeNodeIndex = -1;
    std::vector<int32_t> ChildContextIndexes;
    std::vector<int32_t> ChunkIndexes;
    TRectF Bounds;
    int32_t PaintOrder = 0;
    int32_t ZIndex = 0;
    THtmlPositionKind PositionKind = mpStatic;
    THtmlStackingContextPhase Phase = mscpInFlow;
    bool IsRoot = false;
    bool HasClipRect = false;
    TRectF ClipRect;
    std::vector<int32_t> ClipFragmentIndexes;
    int32_t ClipNodeIndex = 0;
    int32_t EffectNodeIndex = 0;
    int32_t TransformNodeIndex = 0;
};

struct THtmlClipPropertyNode {
    int32_t ParentIndex = -1;
    int32_t FragmentIndex = -1;
    bool HasClipRect = false;
    TRectF ClipRect;
    bool HasCombinedClipRect = false;
    TRectF CombinedClipRect;
    bool IsRoot = false;
};

struct THtmlEffectPropertyNode {
    int32_t ParentIndex = -1;
    int32_t FragmentIndex = -1;
    float LocalOpacity = 1;
    float CombinedOpacity = 1;
    float LocalBlurPx = 0;
    float CombinedBlurPx = 0;
    float LocalBrightness = 1;
    float CombinedBrightness = 1;
    float LocalGrayscale = 0;
    float CombinedGrayscale = 0;
    bool IsRoot = false;
};

struct THtmlTransformPropertyNode {
    int32_t ParentIndex = -1;
    int32_t FragmentIndex = -1;
    float TranslateX = 0;
    float TranslateY = 0;
    float ScaleX = 1;
    float ScaleY = 1;
    float RotationDeg = 0;
    float OriginX = 50;
    float OriginY = 50;
    bool OriginXIsPercent = true;
    bool OriginYIsPercent = true;
    float SkewXDeg = 0;
    float SkewYDeg = 0;
    TMatrix LocalMatrix;
    TMatrix CombinedMatrix;
    bool IsRoot = false;
    bool IsIdentity = true;
};

// A unit that is cached as a bitmap and composited: a chunk layer paints the items of one
// paint chunk, a group layer stands for a stacking context that needs isolation and
// paints its child layers. A parent is stored before its children.
struct THtmlPaintLayer {
    int32_t ParentLayerIndex = -1;
    int32_t ContextIndex = -1;
    int32_t OwnedContextIndex = -1;
    int32_t ChunkIndex = -1;
    int32_t ClipNodeIndex = 0;
    int32_t EffectNodeIndex = 0;
    int32_t TransformNodeIndex = 0;
    std::vector<int32_t> ChildLayerIndexes;
    std::vector<int32_t> ItemIndexes;
    std::vector<int32_t> FragmentIndexes;
    TRectF Bounds;
    bool HasClipRect = false;
    TRectF ClipRect;
    std::vector<int32_t> ClipFragmentIndexes;
    float CompositeOpacity = 1;
    float RelativeTransformX = 0;
    float RelativeTransformY = 0;
    float RelativeScaleX = 1;
    float RelativeScaleY = 1;
    float RelativeRotationDeg = 0;
    TMatrix RelativeTransformMatrix;
    float LocalBlurPx = 0;
    float LocalBrightness = 1;
    float LocalGrayscale = 0;
    float CornerRadius = 0;
    bool HasRoundedClip = false;
    // Owned by the layer: dropped with it.
    THtmlBitmap Bitmap;
    THtmlBitmap ViewportBitmap;
    TRectF ViewportBitmapBounds;
    // The rows of Bitmap painted so far, [top, bottom): all of them after a whole-layer
    // paint; a capture paints a plain layer's rows as compositing first needs them.
    int32_t BitmapPaintedTop = 0;
    int32_t BitmapPaintedBottom = 0;
    bool Dirty = true;
    bool IsStackingContext = false;
    bool IsGroupLayer = false;
};

}
