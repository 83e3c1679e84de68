#pragma once

// The engine state of one displayed document, apart from the widgets that show it: the
// HTML and its layout blocks, the kernel and the scene, selection and editing state,
// image and load state, lifecycle and timing fields. The viewport widget
// (ViewerViewport.h) carries one of these; code that only needs the state (scene
// building, image generations, caches) reads it through ViewportState() without
// pulling in the widget classes.

#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Layout/LayoutBlockArray.h"
#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Scene/SceneModel.h"
#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Text/SharedText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

enum THtmlDocumentLifecyclePhase : uint8_t {
    hdlpIdle,
    hdlpDomReady,
    hdlpPreloadScan,
    hdlpStyle,
    hdlpLayout,
    hdlpPrePaint,
    hdlpPaint,
    hdlpComposite,
    hdlpComplete,
};
enum THtmlDocumentDirtyFlag : uint8_t { hddfStyle, hddfLayout, hddfPrePaint, hddfPaint, hddfComposite };
// Bit n: the flag of ordinal n.
using THtmlDocumentDirtyFlags = uint8_t;
// What a new layout of the document owes: layout, pre-paint and paint.
inline constexpr THtmlDocumentDirtyFlags DocumentRelayoutFlags = (1u << hddfLayout) | (1u << hddfPrePaint) | (1u << hddfPaint);


inline constexpr TAlphaColor DefaultDocumentBackgroundColor = 0xFFFFFFFF;
// Inner padding of the viewport on every side.
inline constexpr float ViewportPadding = 12;
inline constexpr float MinDocumentViewportWidth = 120;

// An editor's edits change its item list in place, one more item per paragraph they add:
// its list is made with room for them, so that the first edits after a load neither move
// every item into new memory nor touch pages the load did not. The room stays under what
// the scene build trims (TrimLargeSpareCapacity).
inline size_t EditableItemCapacity(size_t AItems) { return AItems + AItems / 16; }

struct THtmlViewerViewportState {
    // The prepared document's buffer itself, not a copy (an edit makes a new one).
    THtmlSharedText FHtml;
    THtmlLayoutBlockArray FBlocks;
    THtmlLayoutKernel FLayoutKernel;
    std::vector<THtmlPaintItem> FItems;
    bool FEditable = false;
    std::string FHoveredLink;
    THtmlTextSelection FSelection;
    bool FSelectionActive = false;
    THtmlSelectableTextTokens FSelectionTokens;
    bool FSelectionTokensValid = false;
    uint64_t FSelectionTokenBuildCount = 0;
    // The selection as source positions when its tokens were dropped, so that the rebuilt
    // list (which may cut the text into other tokens) finds the same text again.
    THtmlTextSourceRange FSelectionSourceAcrossRebuild;
    bool FSelectionSourceAcrossRebuildValid = false;
    std::vector<uint64_t> FLogicalTextNodeIds;
    bool FLogicalTextNodeIdsValid = false;
    // Per logical text node: the indexes of its first and last selection token, while the
    // token list is the one they were found in (an edit that patches the tokens patches the
    // list of nodes with them instead of walking every token again).
    struct TTokenSpan {
        uint32_t First = 0;
        uint32_t Last = 0;
    };
    std::vector<TTokenSpan> FLogicalTextNodeSpans;
    bool FLogicalTextNodeSpansValid = false;
    // Per node of FLogicalTextNodeIds: 1 where one of its tokens shows text of the logical
    // text order (HtmlViewer/Editing/LogicalText.h), 0 for a node of white space alone.
    // Kept with the ids; a length other than theirs means it was not.
    std::vector<uint8_t> FLogicalTextNodeShown;
    // The list of logical text nodes dropped (walked again when next asked for), its token
    // spans with it.
    void DropLogicalTextNodeIds()
    {
        FLogicalTextNodeIdsValid = false;
        FLogicalTextNodeIds.clear();
        FLogicalTextNodeSpansValid = false;
    }
    bool FImageResizeActive = false;
    THtmlImageResizeHandle FImageResizeHandle = hirhNone;
    uint64_t FImageResizeNodeId = 0;
    TRectF FImageResizeStartBounds;
    TRectF FImageResizePreviewBounds;
    bool FImageMoveActive = false;
    bool FImageMoveMoved = false;
    uint64_t FImageMoveNodeId = 0;
    TPointF FImageMoveStartPoint;
    TRectF FImageMoveStartBounds;
    TRectF FImageMovePreviewBounds;
    THtmlTextSourceRange FImageMoveTargetRange;
    bool FImageMoveTargetValid = false;
    uint64_t FSelectedObjectNodeId = 0;
    bool FEditableTextUpdateActive = false;
    bool FEditableAuthoritativeBlockUpdateActive = false;
    THtmlTextSourceRange FEditableTextRange;
    std::string FEditableTextReplacement;
    bool FEditableSceneDetached = false;
    // The width the loader laid the blocks out at from FHtml (BuildHtmlLayout without a CSS
    // viewport width or extra CSS; 0 when it did not say), and the revision of the block
    // array as loaded: while FBlocks carries that revision, they are those blocks.
    float FLoadedBlocksLayoutWidth = 0;
    uint64_t FLoadedBlocksRevision = 0;
    uint64_t FEditableTextCachedNodeId = 0;
    int32_t FEditableTextCachedBlockIndex = 0;
    int32_t FEditableTextCachedCellIndex = 0;
    int32_t FEditableTextCachedRunIndex = 0;
    bool FLastLayoutUsedPartialUpdate = false;
    std::string FLastPartialLayoutRejectReason;
    float FNavigationGoalX = 0;
    bool FNavigationGoalXValid = false;
    std::string FLastSceneKey;
    std::string FLoadingText;
    TAlphaColor FDocumentBackgroundColor = DefaultDocumentBackgroundColor;
    std::string FEmbeddedStylesText;
    // The mode of the document shown, which its nested scenes and edits keep; the mode of
    // a document without a doctype (quirks for mail, standards for the editor's own).
    THtmlDocumentMode FDocumentMode = hdmQuirks;
    THtmlDocumentMode FDoctypelessMode = hdmQuirks;
    int64_t FLastBackgroundScanMs = 0;
    int64_t FLastEmbeddedStyleScanMs = 0;
    std::string FLastLoadTrace;
    bool FAllowRemoteImages = false;
    // Remote image keys this viewport registered as demanded.
    std::map<std::string, uint8_t> FRemoteImageDemandKeys;
    bool FCaptureSnapshotMode = false;
    bool FSuspendAsyncRefresh = false;
    bool FSuspendLiveCanvasRepaint = false;
    int64_t FLastBuiltImageGeneration = 0;
    int64_t FActiveBuildImageGeneration = 0;
    bool FPendingImageLayoutRefresh = false;
    bool FBuildSceneBusy = false;
    bool FBuildScenePending = false;
    bool FSuppressResizeRebuild = false;
    bool FResizeLayoutPending = false;
    int32_t FImageSceneWarmGeneration = 0;
    bool FPreferDeferredFirstPaint = false;
    int32_t FDeferredExactRefineGeneration = 0;
    bool FFastLayoutPassActive = false;
    bool FPaintingLayerBitmap = false;
    bool FHasPaintVisibleRectOverride = false;
    TRectF FPaintVisibleRectOverride;
    bool FSceneUsesDeferredContentPlaceholders = false;
    // The fast pass builds the blocks of the first screens exactly: the root blocks before
    // FFastSceneExactBlocks, whose items are what the exact scene will show above
    // FFastSceneExactBottom (no estimated item reaches above it).
    int32_t FFastSceneExactBlocks = 0;
    // The next top-level layer whose bitmap the idle refresh makes; -1 when none waits.
    int32_t FFarLayerRefreshNext = -1;
    float FFastSceneExactBottom = 0;
    // While the fast pass builds a root table that starts in its exact part: the height
    // down to which that table's rows are measured (0 otherwise). The rows below it are
    // placed on an estimate; FFastTableEstimateTop is where the first of them starts
    // (negative when no table placed rows so).
    float FFastTableExactUntil = 0;
    float FFastTableEstimateTop = -1;
    bool FShowDocumentSkeleton = false;
    int32_t FSkeletonImagePlaceholderCount = 0;
    bool FDeferredRefineQueued = false;
    bool FDeferredExactRefineQueued = false;
    int32_t FDocumentGeneration = 0;
    THtmlDocumentLifecyclePhase FDocumentLifecyclePhase = hdlpIdle;
    THtmlDocumentDirtyFlags FDocumentDirtyFlags = 0;
    std::vector<THtmlBrowserPreloadHint> FDocumentPreloadHints;
    bool FDocumentPreloadsQueued = false;
    bool FDocumentPreloadsCompleted = true;
    int64_t FLastLivePaintElapsedUs = 0;
    int64_t FLastLivePaintCompletedTicks = 0;
    int64_t FLastSceneKernelMs = 0;
    int64_t FLastSceneItemsMs = 0;
    // The blocks the last incremental edit laid out from HTML; it kept and moved the others.
    int32_t FLastEditLaidOutBlocks = 0;
    // A key gathers the repaints its handling asks for (RepaintCanvas): the canvas is then
    // repainted over the rows the edit's road changed (NoteEditDamage; open below when the
    // blocks behind it moved) and where the caret stood and stands, or whole when the scene
    // changed without a road saying where.
    int32_t FRepaintGatherDepth = 0;
    bool FRepaintGathered = false;
    bool FGatherCaretKnown = false;
    TRectF FGatherCaret;
    int32_t FGatherGeneration = 0;
    bool FEditDamageKnown = false;
    bool FEditDamageToEnd = false;
    float FEditDamageTop = 0;
    float FEditDamageBottom = 0;
    int32_t FEditDamageGeneration = 0;
    int64_t FLastPrePaintMs = 0;
    int64_t FLastPrepareItemsMs = 0;
    int64_t FLastBuildPaintLayersMs = 0;
    std::string FLastPaintLayersTrace;
    int32_t FLivePaintCount = 0;
    int64_t FLivePaintTotalUs = 0;
    // Forms and controls of the document, loaded with it.
    std::unique_ptr<THtmlViewerFormState> FFormState = std::make_unique<THtmlViewerFormState>();
    uint64_t FActiveFormControlNodeId = 0;
    uint64_t FFieldNodeId = 0;
    int32_t FFieldCaret = 0;
    int32_t FFieldAnchor = 0;
    float FFieldScroll = 0;
    bool FFieldDragging = false;
    uint64_t FReportedFormControlNodeId = 0;
    uint64_t FOpenSelectNodeId = 0;
    int32_t FOpenSelectTopOptionIndex = 0;
    int32_t FOpenSelectVisibleOptionCount = 0;
    uint64_t FSelectTypeAheadNodeId = 0;
    std::string FSelectTypeAheadText;
    int64_t FSelectTypeAheadTicks = 0;
    bool FCaretVisible = false;
    // A typed high surrogate waiting for its low half before it reaches a form field.
    char16_t FFormPendingHighSurrogate = 0;
    // The retained scene model and its paint layers (rebuilt with the scene), and one
    // dirty-flag set per element of each array.
    std::vector<THtmlLayoutFragment> FLayoutFragments;
    std::vector<int32_t> FItemRootFragmentIndexes;
    // An editor's room for the first structural build after a load (a root per item, no
    // fragment per word), made with the load's scene and its pages touched: that build
    // takes it instead of a new list and tree, whose pages the first Enter would fault in.
    std::vector<THtmlLayoutFragment> FEditFragmentRoom;
    std::vector<THtmlFragmentTreeNode> FEditTreeNodeRoom;
    // Per item, handed from an edit to the next paint-layer build: the item's visual
    // bounds, found while its tokens were at hand (the items were moved or built just
    // before). Taken only when it has one entry per item; every build clears it.
    std::vector<TRectF> FPreparedItemVisualBounds;
    // Per item, from the last paint-layer build of an editable viewer: the item's visual
    // bounds, with its box and token count as they were then. An edit that keeps an item
    // where it stood takes its bounds from here instead of walking its tokens again. Every
    // road that changes items without that build clears it (the scene build), or marks
    // the entries of the items it lays out again stale (the partial layout: an item it only
    // moves shows that by its box); the partial geometry refresh finds a stale or moved
    // item's bounds again and keeps them here. See KeptItemVisualBounds.
    struct TKeptItemVisualBounds {
        TRectF Bounds;
        TRectF Rect;
        size_t TokenCount = 0;

        static constexpr size_t Stale = ~size_t { 0 };
        bool HoldsFor(const TRectF& ARect, size_t ATokenCount) const
        {
            return TokenCount == ATokenCount && Rect.Left == ARect.Left && Rect.Top == ARect.Top
                && Rect.Right == ARect.Right && Rect.Bottom == ARect.Bottom;
        }
    };
    std::vector<TKeptItemVisualBounds> FKeptItemVisualBounds;
    // How often a paint found an item's visual bounds by walking its tokens (diagnostics).
    uint64_t FPaintBoundsWalkCount = 0;
    // Per item: its root and token fragments still owe their resume signatures (built
    // when first asked for, see EnsureItemResumeSignatures).
    std::vector<uint8_t> FPendingResumeSignatures;
    std::vector<THtmlLayoutObject> FLayoutObjects;
    std::vector<THtmlFragmentTreeNode> FFragmentTreeNodes;
    std::vector<THtmlPaintChunk> FPaintChunks;
    std::vector<THtmlStackingContext> FStackingContexts;
    std::vector<THtmlClipPropertyNode> FClipNodes;
    std::vector<THtmlEffectPropertyNode> FEffectNodes;
    std::vector<THtmlTransformPropertyNode> FTransformNodes;
    std::vector<THtmlPaintLayer> FPaintLayers;
    std::vector<THtmlDocumentDirtyFlags> FDirtyFragmentFlags;
    std::vector<THtmlDocumentDirtyFlags> FDirtyFragmentTreeNodeFlags;
    std::vector<THtmlDocumentDirtyFlags> FDirtyLayoutObjectFlags;
    std::vector<THtmlDocumentDirtyFlags> FDirtyPaintChunkFlags;
    std::vector<THtmlDocumentDirtyFlags> FDirtyContextFlags;
    std::vector<THtmlDocumentDirtyFlags> FDirtyPaintLayerFlags;
    // A scene model built apart from the viewport (a worker's, BuildPreparedSceneModel) for
    // the scene of FPreparedSceneModelKey: the next pre-paint of that scene takes it
    // instead of building its own; any other pre-paint drops it.
    std::string FPreparedSceneModelKey;
    // How often this state's scene model was built (BuildPaintLayers).
    uint64_t FSceneModelBuildCount = 0;
    std::unique_ptr<THtmlViewerViewportState> FPreparedSceneModel;
};

// The engine state of a viewport widget.
const THtmlViewerViewportState& ViewportState(const THtmlViewerViewport& AViewport);
THtmlViewerViewportState& ViewportState(THtmlViewerViewport& AViewport);
// The width layout and scene building use: control width less the padding, at least 120.
float ViewportDocumentWidth(const THtmlViewerViewport& AViewport);

}
