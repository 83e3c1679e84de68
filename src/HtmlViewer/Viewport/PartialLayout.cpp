// The partial layout update and the in-place refresh of the scene model that follows it
// (PartialLayout.h). The editing steps it calls are in PartialLayoutEditing.cpp.

#include "HtmlViewer/Viewport/PartialLayout.h"

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/PropertyTrees.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/TableGroupMetrics.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

namespace HtmlViewer {

namespace {

using TClock = std::chrono::steady_clock;

// Largest gap at which two box edges still count as equal; a gap of exactly this size passes. Near
// uses it, and so do the tests in TryPartialLayoutUpdate for a moved bottom edge and for a grown
// canvas, so a larger value lets bigger height changes through without the following items being
// shifted.
constexpr float BoxTolerance = 0.5f;
constexpr float SceneBottomMargin = 8;
// Smallest number of changed items for which RefreshSceneGeometryForItems considers its full pass.
// The changed items must also be at least half of the scene: 128 changed of 256 take the full
// pass, 128 of 300 do not, and neither do 100 of 100.
constexpr size_t FullRefreshMinimumItems = 128;

// Whole milliseconds, cut off and not rounded, so a stage of 0.9 ms shows as 0 in the trace. The
// steady clock does not jump when the system time is set, which keeps the difference from going
// negative.
int64_t MsSince(TClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

// Inclusive at the tolerance: 10.0 and 10.5 are near, 10.0 and 10.6 are not. A NaN on either side
// compares as not near, so a broken coordinate ends up as changed geometry.
bool Near(float A, float B) { return std::fabs(A - B) <= BoxTolerance; }

const char* BoolText(bool AValue) { return AValue ? "True" : "False"; }

// Both kinds are rebuilt by the table group builder and can stand for several source blocks,
// unlike the other kinds, which have to come from exactly one block to be eligible.
bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

bool Floats(const THtmlLayoutBlock& ABlock) { return ABlock.FloatKind != mfNone; }

// A text item or container carries content to lay out again when it has tokens or a
// break, or a fragment with a break token lies at or below its root.
bool ItemHasFragmentBreak(const THtmlViewerViewportState& AState, int32_t AItem)
{
    // An item with no root fragment in the scene model, or with a root index out of range, counts
    // as having no break. CollectPartialLayoutItems then decides from the item's own tokens and
    // its block's heights.
    if (!ValidIndex(AState.FItemRootFragmentIndexes, AItem))
        return false;
    const int32_t root = AState.FItemRootFragmentIndexes[AItem];
    if (!ValidIndex(AState.FLayoutFragments, root))
        return false;
    // The root is tested before the walk, which spares the common hit the visited array that is as
    // long as the whole fragment tree.
    if (AState.FLayoutFragments[root].HasTextBreakToken)
        return true;
    const int32_t start = FragmentTreeNodeOf(AState, root);
    std::vector<int32_t> stack;
    if (ValidIndex(AState.FFragmentTreeNodes, start))
        stack.push_back(start);
    // Visited marks keep the walk finite even if child links lead back to a node already seen, and
    // keep a node reachable twice from being expanded twice.
    std::vector<bool> seen(AState.FFragmentTreeNodes.size(), false);
    while (!stack.empty()) {
        const int32_t node = stack.back();
        stack.pop_back();
        if (!ValidIndex(AState.FFragmentTreeNodes, node) || seen[node])
            continue;
        seen[node] = true;
        // Node i is fragment i.
        if (ValidIndex(AState.FLayoutFragments, node) && AState.FLayoutFragments[node].HasTextBreakToken)
            return true;
        // Depth first, children in order.
        const std::vector<int32_t> children = FragmentTreeChildren(AState.FFragmentTreeNodes, node);
        // Pushed in reverse because the stack hands out the last entry first: children 4, 5, 6 go
        // in as 6, 5, 4 and are visited as 4, 5, 6.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return false;
}

// True when both tokens stand for the same stretch of the source: paragraph, fragment, node,
// offset and length. Their rectangles take no part, so a token that merely moved still compares
// equal.
bool SameTokenSource(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
    return A.SourceParagraphIndex == B.SourceParagraphIndex && A.SourceFragmentIndex == B.SourceFragmentIndex
        && A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset
        && A.SourceTextLength == B.SourceTextLength;
}

// Compares what decides how a token is shaped and painted: direction and bidi data, clusters,
// font, colors, link, text, and the image and form control keys. Script and font names ignore
// ASCII case, while text, link and keys must match exactly. Here too the position is left out.
bool SameTokenShaping(const THtmlTextLayoutToken& A, const THtmlTextLayoutToken& B)
{
    using Velmora::Core::AsciiEqualsIgnoreCase;
    return A.TextDirection == B.TextDirection && A.UnicodeBidiKind == B.UnicodeBidiKind && A.BidiLevel == B.BidiLevel
        && A.EmbeddingLevelHint == B.EmbeddingLevelHint && A.BidiContextDepth == B.BidiContextDepth
        && A.ClusterCount == B.ClusterCount && A.HasComplexClusters == B.HasComplexClusters
        && A.HasBidiControls == B.HasBidiControls && A.NeedsComplexShaping == B.NeedsComplexShaping
        && A.ShapingRunCount == B.ShapingRunCount && AsciiEqualsIgnoreCase(A.PrimaryScript, B.PrimaryScript)
        && AsciiEqualsIgnoreCase(A.ShapingFontFamily, B.ShapingFontFamily)
        && A.ShapingRunSignature == B.ShapingRunSignature && A.IsCollapsibleWhitespace == B.IsCollapsibleWhitespace
        && A.Text == B.Text && A.FontSize == B.FontSize && A.FontStyles == B.FontStyles
        && AsciiEqualsIgnoreCase(A.FontFamily, B.FontFamily) && A.FontColor == B.FontColor
        && A.BackgroundColor == B.BackgroundColor && A.LinkHref == B.LinkHref
        && A.Object().ImageKey == B.Object().ImageKey && A.FormControlKind == B.FormControlKind
        && A.Object().FormControlKey == B.Object().FormControlKey;
}

// The place in the grid and the spans must agree in either mode, because cell fragments are
// matched to cells by their order and count alone.
bool SameCellMeta(const THtmlPaintTableCellMeta& A, const THtmlPaintTableCellMeta& B, bool AEditing)
{
    if (A.RowIndex != B.RowIndex || A.LastRowIndex != B.LastRowIndex || A.ColumnIndex != B.ColumnIndex
        || A.CellIndex != B.CellIndex || A.ColSpan != B.ColSpan || A.RowSpan != B.RowSpan
        || A.IsSpanContinuation != B.IsSpanContinuation)
        return false;
    // An edit changes the content of the cell, and with it the resume signature and the break
    // state, so comparing those would refuse the very updates this path serves.
    if (AEditing)
        return true;
    // The break tokens are compared only when A has one. B then has one too, since the flags were
    // found equal just before; without a token the stored value carries no meaning.
    return A.HasTextBreakToken == B.HasTextBreakToken && A.HasClippedText == B.HasClippedText
        && A.ContentResumeSignature == B.ContentResumeSignature
        && (!A.HasTextBreakToken || A.TextBreakToken == B.TextBreakToken);
}

// The rebuilt item still has the shape the scene model was built for.
bool PaintItemShapesMatch(const THtmlViewerViewportState& AState, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew)
{
    // During a text edit the token count and the signatures may change, and the kind, row, cell
    // and break-flag counts and states are what has to hold. An edited item that goes from 5
    // tokens to 6 can pass here; outside an edit it is refused.
    const bool editing = AState.FEditableTextUpdateActive;
    if (AOld.Kind != ANew.Kind || AOld.Table().TableRowRects.size() != ANew.Table().TableRowRects.size()
        || AOld.Table().CellRects.size() != ANew.Table().CellRects.size() || AOld.Table().TableCells.size() != ANew.Table().TableCells.size()
        || AOld.Table().CellItems.size() != ANew.Table().CellItems.size() || AOld.HasTextBreakToken != ANew.HasTextBreakToken)
        return false;
    if (!editing) {
        if (AOld.TextTokens.size() != ANew.TextTokens.size())
            return false;
        if (AOld.HasTextBreakToken && !(AOld.TextBreakToken == ANew.TextBreakToken))
            return false;
        // The token signatures are built once and used twice: as input of the two item signatures
        // and for the comparison token by token below.
        std::vector<std::string> oldTokens, newTokens;
        oldTokens.reserve(AOld.TextTokens.size());
        newTokens.reserve(ANew.TextTokens.size());
        for (size_t k = 0; k < AOld.TextTokens.size(); ++k) {
            oldTokens.push_back(BuildTextTokenSignature(AOld.TextTokens[k]));
            newTokens.push_back(BuildTextTokenSignature(ANew.TextTokens[k]));
        }
        // Compared after the token counts were found equal, so the loop below can use one index
        // for both token lists.
        if (BuildPaintItemSignature(AOld, oldTokens) != BuildPaintItemSignature(ANew, newTokens))
            return false;
        for (size_t k = 0; k < AOld.TextTokens.size(); ++k) {
            const THtmlTextLayoutToken& a = AOld.TextTokens[k];
            const THtmlTextLayoutToken& b = ANew.TextTokens[k];
            if (a.Kind != b.Kind)
                return false;
            // An authoritative block update compares no more than the token kinds in this loop.
            // Source, shaping and signature of the tokens are checked one by one for the other
            // updates outside an edit.
            if (!AState.FEditableAuthoritativeBlockUpdateActive
                && !(SameTokenSource(a, b) && SameTokenShaping(a, b) && oldTokens[k] == newTokens[k]))
                return false;
        }
    }
    for (size_t k = 0; k < AOld.Table().TableCells.size(); ++k) {
        if (!SameCellMeta(AOld.Table().TableCells[k], ANew.Table().TableCells[k], editing))
            return false;
    }
    return true;
}

// The scene model's fragments of the item still match the old item.
bool CheckItemFragmentMap(THtmlViewerViewportState& AState, int32_t AItem, const THtmlPaintItem& AOld)
{
    // Refusals write their cause straight into the state, so the caller sets its general reason
    // only if this one is still empty.
    std::string& reason = AState.FLastPartialLayoutRejectReason;
    if (!ValidIndex(AState.FItemRootFragmentIndexes, AItem)) {
        reason = "scene-fragment-item-map";
        return false;
    }
    const int32_t root = AState.FItemRootFragmentIndexes[AItem];
    if (!ValidIndex(AState.FLayoutFragments, root)) {
        reason = "scene-fragment-root-map";
        return false;
    }
    const bool editing = AState.FEditableTextUpdateActive;
    // Outside an edit a replaced item must be the one the fragments were built from.
    if (!editing)
        EnsureItemResumeSignatures(AState, AItem);
    // The stored signatures can still be pending, so they are made sure of first; comparing before
    // that would refuse an item whose fragments do match.
    if (!editing && AState.FLayoutFragments[root].ResumeSignature != BuildPaintItemSignature(AOld)) {
        reason = "scene-fragment-root-signature";
        return false;
    }
    // An edited text item needs no more than a valid root: its tokens may have changed in number,
    // and the row and cell comparisons below concern tables.
    if (editing && AOld.Kind == mpiText)
        return true;
    // Fragments are gathered in index order, and the k-th one of a kind is then taken as the k-th
    // token, row or cell of the item. The parent test keeps fragments deeper down, such as those
    // inside a cell, out of the count.
    std::vector<int32_t> tokens, rows, cells;
    for (int32_t f = 0; f < static_cast<int32_t>(AState.FLayoutFragments.size()); ++f) {
        const THtmlLayoutFragment& fragment = AState.FLayoutFragments[f];
        if (fragment.ParentIndex != root || fragment.ItemIndex != AItem)
            continue;
        if (fragment.Kind == mlfTextToken)
            tokens.push_back(f);
        else if (fragment.Kind == mlfTableRow)
            rows.push_back(f);
        else if (fragment.Kind == mlfTableCell)
            cells.push_back(f);
    }
    // SyncLayoutFragmentsFromItems writes new boxes into these fragments one for one, and it
    // leaves a kind alone when its count differs. A mismatch is therefore refused here, apart from
    // the token count during an edit.
    if ((!editing && tokens.size() != AOld.TextTokens.size()) || rows.size() != AOld.Table().TableRowRects.size()
        || cells.size() != AOld.Table().CellRects.size()) {
        reason = "scene-fragment-child-count";
        return false;
    }
    if (!editing) {
        for (size_t k = 0; k < tokens.size(); ++k) {
            const THtmlLayoutFragment& fragment = AState.FLayoutFragments[tokens[k]];
            const THtmlTextLayoutToken& token = AOld.TextTokens[k];
            // The signature holds the token's source fields too.
            if (fragment.ResumeSignature != BuildTextTokenSignature(token)) {
                reason = "scene-fragment-text-signature";
                return false;
            }
        }
        // The second bound covers an item with fewer cell records than cell rectangles: only the
        // cells that have a record can be compared, the others are passed over.
        for (size_t k = 0; k < cells.size() && k < AOld.Table().TableCells.size(); ++k) {
            const THtmlLayoutFragment& fragment = AState.FLayoutFragments[cells[k]];
            const THtmlPaintTableCellMeta& meta = AOld.Table().TableCells[k];
            if (fragment.ResumeSignature != meta.ContentResumeSignature
                || fragment.HasTextBreakToken != meta.HasTextBreakToken
                || (meta.HasTextBreakToken && !(fragment.Extras().TextBreakToken == meta.TextBreakToken))) {
                reason = "scene-fragment-cell-signature";
                return false;
            }
        }
    }
    return true;
}

// The reject reason for a box that changed in a way the flow could not absorb. It puts the old
// box, the rebuilt one and the kernel's outer box side by side as position and size.
std::string FormatFlowGeometry(const TRectF& AOld, const TRectF& ANew, const TRectF& AKernel)
{
    char text[256];
    // snprintf cuts the text at the buffer's size and still terminates it, so extreme coordinates
    // shorten the message and do not overrun the buffer. The casts name the double that a variadic
    // float argument becomes anyway.
    std::snprintf(text, sizeof text,
        "flow-geometry old=%.2f,%.2f %.2fx%.2f new=%.2f,%.2f %.2fx%.2f kernel=%.2f,%.2f %.2fx%.2f",
        static_cast<double>(AOld.Left), static_cast<double>(AOld.Top), static_cast<double>(AOld.Width()),
        static_cast<double>(AOld.Height()), static_cast<double>(ANew.Left), static_cast<double>(ANew.Top),
        static_cast<double>(ANew.Width()), static_cast<double>(ANew.Height()), static_cast<double>(AKernel.Left),
        static_cast<double>(AKernel.Top), static_cast<double>(AKernel.Width()), static_cast<double>(AKernel.Height()));
    return text;
}

// Compares the four edges and not the size, so a box that moved as a whole by 2 pixels disagrees
// even though its width and height are the same.
bool RectsAgree(const TRectF& A, const TRectF& B)
{
    return Near(A.Left, B.Left) && Near(A.Top, B.Top) && Near(A.Right, B.Right) && Near(A.Bottom, B.Bottom);
}

// The new item takes the old item's boxes (a box of fixed size keeps its place).
void KeepOldBoxes(const THtmlPaintItem& AOld, THtmlPaintItem& ANew)
{
    // Boxes are all that is carried over; the tokens and other content of the new item stay as
    // rebuilt. For items other than tables the outer rectangle is enough.
    ANew.Rect = AOld.Rect;
    if (!IsTableItem(AOld))
        return;
    // Each list is taken over only when both items have equally many entries, since the lists are
    // matched by index. The cell records hold a rectangle of their own, which has to follow the
    // cell rectangles.
    if (AOld.Table().CellRects.size() == ANew.Table().CellRects.size())
        ANew.MutableTable().CellRects = AOld.Table().CellRects;
    if (AOld.Table().TableRowRects.size() == ANew.Table().TableRowRects.size())
        ANew.MutableTable().TableRowRects = AOld.Table().TableRowRects;
    if (AOld.Table().TableCells.size() == ANew.Table().TableCells.size()) {
        for (size_t k = 0; k < AOld.Table().TableCells.size(); ++k)
            ANew.MutableTable().TableCells[k].Rect = AOld.Table().TableCells[k].Rect;
    }
}

// Clears the resize suppression on every way out of the canvas resize.
struct TSuppressResizeRebuild {
    // A scope guard for the canvas resize in TryPartialLayoutUpdate. The destructor sets the flag
    // to false whatever it was before, so two of these must not be nested: the inner one would end
    // the suppression of the outer.
    THtmlViewerViewportState& State;
    explicit TSuppressResizeRebuild(THtmlViewerViewportState& AState)
        : State(AState)
    {
        State.FSuppressResizeRebuild = true;
    }
    ~TSuppressResizeRebuild() { State.FSuppressResizeRebuild = false; }
};

}

// Turns the fragments marked for layout into the list of items to lay out again, in the order
// their fragments are met. One unsuitable item refuses the whole update. On false the list may
// already hold the items accepted before the refusal, so it must be used only on true.
bool CollectPartialLayoutItems(THtmlViewerViewportState& AState, std::vector<int32_t>& AItems)
{
    AItems.clear();
    std::string& reason = AState.FLastPartialLayoutRejectReason;
    // 1.
    EnsureFragmentDirtyFlags(AState);
    const bool styleDirty = (AState.FDocumentDirtyFlags & DirtyStyle) != 0;
    const bool layoutDirty = HasDirtyFragment(AState, DirtyLayout);
    // The update patches an existing scene, so items, blocks, fragments, objects and kernel must
    // all be there. A dirty document style can reach items whose fragments carry no mark, and
    // without a layout mark there is nothing to collect.
    if (AState.FItems.empty() || AState.FBlocks.empty() || AState.FLayoutFragments.empty()
        || AState.FLayoutObjects.empty() || AState.FLayoutKernel.Fragments.empty() || styleDirty || !layoutDirty) {
        char text[256];
        std::snprintf(text, sizeof text,
            "eligibility-state items=%d blocks=%d fragments=%d objects=%d kernel=%d style=%s layout-dirty=%s",
            static_cast<int>(AState.FItems.size()), static_cast<int>(AState.FBlocks.size()),
            static_cast<int>(AState.FLayoutFragments.size()), static_cast<int>(AState.FLayoutObjects.size()),
            static_cast<int>(AState.FLayoutKernel.Fragments.size()), BoolText(styleDirty), BoolText(layoutDirty));
        reason = text;
        return false;
    }
    // An item has several fragments, and a text item may have one marked fragment per word. This
    // array lets the item in once, so that the later loop does not rebuild and patch it twice.
    std::vector<bool> taken(AState.FItems.size(), false);
    // 2.
    for (int32_t f = 0; f < static_cast<int32_t>(AState.FDirtyFragmentFlags.size()); ++f) {
        if ((AState.FDirtyFragmentFlags[f] & DirtyLayout) == 0)
            continue;
        // The way from a fragment to its item leads through the layout object. A broken link here
        // refuses the update, because skipping the fragment would leave its content laid out as
        // before.
        const int32_t object = FragmentLayoutObjectOf(AState, f);
        if (!ValidIndex(AState.FLayoutObjects, object)) {
            reason = "eligibility-layout-object";
            return false;
        }
        const int32_t itemIndex = AState.FLayoutObjects[object].ItemIndex;
        if (!ValidIndex(AState.FItems, itemIndex)) {
            reason = "eligibility-item";
            return false;
        }
        if (taken[itemIndex])
            continue;
        const THtmlPaintItem& item = AState.FItems[itemIndex];
        // 3.
        if (!ValidIndex(AState.FBlocks.Get(), item.SourceBlockIndex)) {
            reason = "eligibility-source-block";
            return false;
        }
        const THtmlLayoutBlock& block = AState.FBlocks[item.SourceBlockIndex];
        // The item kind and the kind of its first source block must tell the same story: table
        // items start at a table row block and span at least one block, other items come from one
        // block that is not a table row.
        if (IsTableItem(item)) {
            if (item.SourceBlockCount <= 0 || block.Kind != mlbTableRow) {
                reason = "eligibility-table-shape";
                return false;
            }
        } else {
            if (item.SourceBlockCount != 1) {
                reason = "eligibility-block-count";
                return false;
            }
            if (block.Kind == mlbTableRow) {
                reason = "eligibility-block-kind";
                return false;
            }
        }
        // A float or a clear ties the block's position to its neighbors, which rebuilding the one
        // item does not take into account.
        if (Floats(block) || block.ClearKind != mcNone) {
            reason = "eligibility-float-clear";
            return false;
        }
        // 4.
        if ((item.Kind == mpiText || item.Kind == mpiContainer) && item.TextTokens.empty() && !item.HasTextBreakToken
            && !ItemHasFragmentBreak(AState, itemIndex) && !(block.HeightPx > 0)
            && !(block.HasMaxHeightPx && block.MaxHeightPx > 0)) {
            // Reached by a text or container item with no tokens, no break token on it or below
            // it, and neither a positive height nor a positive maximum height on its block. There
            // is no content to lay out again and no size to go by.
            reason = "eligibility-empty-text";
            return false;
        }
        // 5.
        TRectF outer, content;
        // Asked here for the answer alone; the boxes are read again when the item is rebuilt.
        // Testing it for all candidates beforehand refuses the update while the items are still
        // untouched.
        if (!TryGetBlockFragmentBoxes(AState.FLayoutKernel, item.SourceBlockIndex, outer, content)) {
            reason = "eligibility-kernel";
            return false;
        }
        taken[itemIndex] = true;
        AItems.push_back(itemIndex);
    }
    // 6.
    if (AItems.empty()) {
        reason = "eligibility-no-items";
        return false;
    }
    return true;
}

// Rebuilds the marked items from their blocks, checks that they still fit the scene model, moves
// the content behind them if their height changed, and then refreshes fragments, bounds and layers
// in place. The order matters: items come first, then the canvas, then the fragments, then what is
// derived from the fragments. False means that the update was refused.
bool TryPartialLayoutUpdate(THtmlViewerViewport& AViewport, bool AFastLayout)
{
    THtmlViewerViewport& v = AViewport;
    std::string& reason = v.FLastPartialLayoutRejectReason;
    // 1.
    const auto started = TClock::now();
    reason.clear();
    // A scene made by the fast layout or holding placeholders for deferred content does not have
    // its final items yet, so there is nothing to patch one by one.
    if (AFastLayout || v.FSceneUsesDeferredContentPlaceholders) {
        reason = "deferred-scene";
        return false;
    }
    // 2.
    THtmlPartialLayoutWork work;
    if (!CollectPartialLayoutItems(v, work.Candidates)) {
        if (reason.empty())
            reason = "eligibility";
        return false;
    }
    const int64_t probeMs = MsSince(started);
    // 3.
    auto stage = TClock::now();
    // The token list is patched along only when an edit is active and the list is valid now.
    // Patching an invalid list would end in it being marked valid after the loop.
    work.KeepSelectionTokens = v.FEditableTextUpdateActive && v.FSelectionTokensValid;
    // One edited item (a keystroke) borrows the viewport's token list instead of copying
    // it: every way out of the loop that returns leaves the borrowed list as it was, and
    // the guard gives it back. Several items work on a copy, since a later item's refusal
    // would leave an earlier item's patch in the list.
    struct TTokenLoan {
        THtmlViewerViewport& Viewport;
        THtmlPartialLayoutWork& Work;
        bool Lent = false;
        // Clearing the mark makes a second call do nothing, so the explicit call after the loop
        // and the destructor cannot both move the list. The node spans are given up with the
        // return, since they are kept for a list that stayed in place.
        void GiveBack()
        {
            if (Lent) {
                Viewport.FSelectionTokens = std::move(Work.SelectionTokens);
                Viewport.FLogicalTextNodeSpansValid = false;
            }
            Lent = false;
        }
        ~TTokenLoan() { GiveBack(); }
    } loan { v, work };
    // The one patch of a lent list, for the kept spans of its text nodes.
    THtmlSelectionTokenPatch spanPatch;
    size_t spanPatchCount = 0;
    int spanPatches = 0;
    if (work.KeepSelectionTokens && work.Candidates.size() == 1) {
        work.SelectionTokens = std::move(v.FSelectionTokens);
        loan.Lent = true;
    } else if (work.KeepSelectionTokens) {
        work.SelectionTokens = v.FSelectionTokens;
    } else {
        // Without a list to patch, the kept tokens are dropped before the first item changes, so
        // that no selection lookup can meet tokens of the items as they were.
        v.InvalidateSelectionTokens();
    }
    const int64_t selectionMs = MsSince(stage);
    stage = TClock::now();
    // 4.
    const bool anyFloat = std::any_of(v.FBlocks.begin(), v.FBlocks.end(), Floats);
    // The width is read once and serves both the table metrics and the new canvas size, so the
    // rebuilt items and the canvas go by the same value.
    const float width = v.GetDocumentViewportWidth();
    int32_t changed = 0;
    // 5. The items change in place, here and in TryShiftFollowingItems: the bounds kept
    // from the last paint-layer build no longer hold for the items laid out again (a moved
    // item's box tells that it moved).
    if (v.FKeptItemVisualBounds.size() == v.FItems.size()) {
        // The rectangle and the token count alone cannot tell that an item was laid out again: a
        // word replaced by another in the same box may leave both equal. The stale mark makes
        // RecomputePaintChunk measure these items anew.
        for (const int32_t itemIndex : work.Candidates)
            if (ValidIndex(v.FKeptItemVisualBounds, itemIndex))
                v.FKeptItemVisualBounds[static_cast<size_t>(itemIndex)].TokenCount
                    = THtmlViewerViewportState::TKeptItemVisualBounds::Stale;
    } else {
        // The entries are matched to the items by index. With a different count they cannot be
        // assigned, and with the list empty RecomputePaintChunk measures the items directly.
        v.FKeptItemVisualBounds.clear();
    }
    for (const int32_t itemIndex : work.Candidates) {
        // 5.1
        if (!ValidIndex(v.FItems, itemIndex)) {
            reason = "item-index";
            return false;
        }
        // Taken by value: TryShiftFollowingItems changes the item array in place, while the old
        // boxes and tokens are still needed for the comparisons and for the selection patch.
        const THtmlPaintItem old = v.FItems[itemIndex];
        if (!ValidIndex(v.FBlocks.Get(), old.SourceBlockIndex)) {
            reason = "block-index";
            return false;
        }
        const int32_t blockIndex = old.SourceBlockIndex;
        const THtmlLayoutBlock& block = v.FBlocks[blockIndex];
        TRectF outer, content;
        if (!TryGetBlockFragmentBoxes(v.FLayoutKernel, blockIndex, outer, content)) {
            reason = "kernel-geometry";
            return false;
        }
        // 5.2 The rebuild.
        THtmlPaintItem item;
        if (old.Kind == mpiText) {
            // Looks at the floats of the whole document, not just those near the item, because a
            // float elsewhere can reach into the lines of this text and narrow them.
            if (anyFloat) {
                reason = "float-layout";
                return false;
            }
            // The quick way lays out the tail of the item; when it declines, the whole item is
            // built again at the old position and width. The width is kept at 1 or more, so a
            // collapsed box does not pass a zero or negative width to the line breaking.
            work.Fast = TryRelayoutTailLine(v, block, old, outer, item);
            if (!work.Fast)
                item = BuildTextPaintItemForBlock(block, old.Rect.Left, old.Rect.Top, std::max(1.0f, old.Rect.Width()), {});
        } else if (IsTableItem(old)) {
            if (anyFloat)
                return false;
            THtmlTableGroupMetricsMap metrics = BuildTableGroupMetricsMap(v.FBlocks, width, false);
            float flowBottom = 0;
            int32_t lastIndex = blockIndex;
            // The rebuilt group must cover exactly the old item's blocks. With a first block of 4
            // and a count of 3 the builder has to stop at block 6, as 6 - 4 + 1 = 3; any other end
            // would change which blocks belong to which item.
            if (!TryBuildTableGroupPaintItem(v.FBlocks, blockIndex, outer.Top, outer.Left, std::max(1.0f, outer.Width()),
                    width, &metrics, &v, v.FLayoutKernel, item, flowBottom, lastIndex)
                || lastIndex - blockIndex + 1 != old.SourceBlockCount)
                return false;
        } else {
            // The flow bottom is required by the builder and not used here. Whether the content
            // behind has to move is decided below from the rectangles of the old and the new item.
            float flowBottom = 0;
            if (!TryBuildBlockPaintItem(block, outer.Top, outer.Left, std::max(1.0f, outer.Width()), false, &v,
                    v.FLayoutKernel, blockIndex, item, flowBottom))
                return false;
        }
        // The builders leave the source blocks to their caller; the rebuild is of the
        // old item's blocks, and its signature must not differ by them alone.
        item.SourceBlockIndex = old.SourceBlockIndex;
        item.SourceBlockCount = old.SourceBlockCount;
        // 5.3
        if (v.FEditableTextUpdateActive)
            MergeContiguousTextTokens(old, item);
        // 5.4
        if (!PaintItemShapesMatch(v, old, item)) {
            // The scene model is kept and not rebuilt in this update, so an item with another
            // number of rows or cells would have no fragments to go with them.
            reason = "scene-child-shape";
            return false;
        }
        // The previous check compared the two items with each other; this one compares the old
        // item with the fragments that are about to be overwritten from the new one.
        if (!CheckItemFragmentMap(v, itemIndex, old)) {
            if (reason.empty())
                reason = "scene-fragment-shape";
            return false;
        }
        // 5.5
        if (block.PositionKind == mpRelative)
            ApplyRelativeOffsetToPaintItem(item, block);
        // 5.6 Geometry.
        if (!(IsAbsolutelyPositionedBlock(block) || RectsAgree(old.Rect, item.Rect) || KeepsEditedBox(v, old, item))) {
            // Reached when the box differs by more than the tolerance. An absolutely positioned
            // block skips this, as it is out of the flow and pushes nothing. A text growing from
            // 20 to 40 pixels has to move what follows, and the shift leaves in the work record
            // what the later steps need to move the fragments too.
            if (!TryShiftFollowingItems(v, work, itemIndex, blockIndex, old, item)) {
                // When the following items cannot be shifted, a box of fixed size can still go on
                // with its old boxes, since its neighbors do not depend on the content. Otherwise
                // the update is refused with the three boxes in the reason.
                if (!KeepsFixedBox(block, old, item)) {
                    reason = FormatFlowGeometry(old.Rect, item.Rect, outer);
                    return false;
                }
                KeepOldBoxes(old, item);
            }
        }
        // 5.7
        item.SourceBlockIndex = old.SourceBlockIndex;
        item.SourceBlockCount = old.SourceBlockCount;
        // The fragment map and the candidate list address items by index, also after the sort into
        // paint order further down, so the rebuilt item has to keep the rank of the one it
        // replaces.
        item.PaintOrder = old.PaintOrder;
        // Compares the bottom edge and not the height, since the canvas size follows from how far
        // down the items reach.
        if (std::fabs(old.Rect.Bottom - item.Rect.Bottom) > BoxTolerance)
            work.HeightChanged = true;
        // 5.8 With the tokens lent, the kept span of the item's first node says where its
        // tokens start, and the kept spans are patched with them below.
        if (work.KeepSelectionTokens) {
            // SIZE_MAX stands for no known position. The hint is looked up from the old item,
            // because at this point the list still holds the old tokens.
            size_t hint = SIZE_MAX;
            THtmlViewerViewport::TTokenSpan span;
            if (loan.Lent && TryGetKeptNodeTokenSpan(v, FirstSelectableTokenNode(old), work.SelectionTokens, span))
                hint = span.First;
            // Read before the patch, which may lengthen or shorten the list; the spans are
            // afterwards patched with this earlier count.
            spanPatchCount = work.SelectionTokens.size();
            ++spanPatches;
            // After one failed patch the list no longer follows the items. The flag then keeps
            // later items from patching it, and the code after the loop invalidates the tokens
            // instead of storing the list.
            if (!PatchSelectionTokens(work.SelectionTokens, old, item, hint, loan.Lent ? &spanPatch : nullptr))
                work.KeepSelectionTokens = false;
        }
        // 5.9 The viewport's own item array: a copy of any cached scene.
        v.FItems[itemIndex] = std::move(item);
        // Counts the items replaced and goes into the trace only; the refresh steps work from the
        // candidate and shifted lists.
        ++changed;
    }
    const int64_t itemsMs = MsSince(stage);
    // 6.
    if (work.KeepSelectionTokens) {
        // A keystroke's one patch moves the spans behind it and gives its nodes theirs (or
        // drops the list where it cannot): the next caret placement finds its node's tokens
        // without a walk from the first token.
        const bool spansPatched = loan.Lent && spanPatches == 1 && v.FLogicalTextNodeSpansValid
            && PatchLogicalTextNodeIds(v, spanPatch.At, spanPatchCount, spanPatch.Replaced, spanPatch.Added);
        // The loan ends before the list is moved into the viewport. With the mark left set, the
        // guard's destructor would move the emptied work list over it on return.
        loan.Lent = false;
        v.FSelectionTokens = std::move(work.SelectionTokens);
        v.FSelectionTokensValid = true;
        // Set last, and from the result of the span patch: after several patches, or one the spans
        // could not follow, they have to be found again from the tokens.
        v.FLogicalTextNodeSpansValid = spansPatched;
    } else if (v.FEditableTextUpdateActive) {
        // The selection is carried over by source positions, which a shift leaves alone.
        loan.GiveBack();
        v.InvalidateSelectionTokens();
    }
    // 7.
    if (work.HeightChanged) {
        // Goes over all items and not just the changed ones, because after a shrink another item
        // may be the lowest.
        float height = 0;
        for (const THtmlPaintItem& item : v.FItems)
            height = std::max(height, item.Rect.Bottom);
        height = ExtendContentHeightToItems(height, v.FItems, &v, SceneBottomMargin);
        // The canvas must exist before its height is read and its size set below.
        v.EnsureCanvas();
        float canvasHeight = v.GetCanvasContentHeight(height);
        // The flow ends below the last item by the margins after it, which no item shows:
        // with every item behind the edit moved with the flow, the document grew by as much.
        const float before = static_cast<float>(v.Canvas()->height());
        // The first test asks whether the old canvas was taller than the one that nearly empty
        // content gets; if it was not, its height says nothing about the flow. With a canvas of
        // 1000 and a shift of 18, items that account for 990 still lead to a content height of
        // 1018.
        if (work.FlowShifted && before > v.GetCanvasContentHeight(1) + BoxTolerance)
            canvasHeight = v.GetCanvasContentHeight(std::max(canvasHeight, before + work.FlowShift));
        TSuppressResizeRebuild suppress(v);
        // The height is rounded up so that the last partial pixel row is kept: 812.3 becomes 813.
        // Both sizes are at least 1 for positive content. The guard declared just before stays
        // active until the end of this block and so covers the resize.
        v.Canvas()->resize(static_cast<int>(std::max(1.0f, width)), static_cast<int>(std::ceil(canvasHeight)));
    }
    // 8.
    if (!v.FEditableTextUpdateActive)
        SortItemsIntoPaintOrder(v.FItems);
    // 9. A shift that rebuilt the kernel changed the kernel's boxes the scene model holds
    // besides the items' (its line boxes, the document's box): the pre-paint phase builds
    // the scene model again from the items, with no fragment owing a refresh.
    int64_t syncMs = 0, geometryMs = 0;
    // Items laid out again and items merely moved both need new bounds further up, so the geometry
    // refresh gets the two lists as one.
    std::vector<int32_t> touched = work.Candidates;
    touched.insert(touched.end(), work.ShiftedItems.begin(), work.ShiftedItems.end());
    if (work.KernelRebuilt) {
        ClearFragmentDirtyFlags(v);
    } else {
        stage = TClock::now();
        // A candidate has its fragments written anew from the item, while a shifted item keeps its
        // content and has its fragments moved by the same offset. Both must be done before the
        // geometry refresh, which derives its bounds from the fragments.
        SyncLayoutFragmentsFromItems(v, work.Candidates);
        OffsetFragmentsOfItems(v, work.ShiftedItems, work.ShiftedOffsets);
        syncMs = MsSince(stage);
        // 10.
        stage = TClock::now();
        RefreshSceneGeometryForItems(v, touched);
        geometryMs = MsSince(stage);
        // 11.
        EnsureFragmentDirtyFlags(v);
        // In an editable view that is not taking a snapshot, only the items laid out again get
        // paint marks, which keeps a keystroke near the top from marking the whole document behind
        // it. In the other cases the shifted items are marked as well.
        const std::vector<int32_t>& dirtied = v.FEditable && !v.FCaptureSnapshotMode ? work.Candidates : touched;
        for (const int32_t itemIndex : dirtied) {
            if (ValidIndex(v.FItemRootFragmentIndexes, itemIndex))
                AddFragmentSubtreeDirtyFlags(v, v.FItemRootFragmentIndexes[itemIndex], DirtyPrePaintAndPaint);
        }
    }
    // 12.
    if (v.FAllowRemoteImages)
        v.FLastBuiltImageGeneration = GetGlobalImageGeneration();
    // The items were just laid out with the images known now, so a refresh still waiting for them
    // is settled by this update.
    v.FPendingImageLayoutRefresh = false;
    // 13.
    char trace[256];
    std::snprintf(trace, sizeof trace,
        "editable-partial candidates=%d changed=%d shifted=%d fast=%s probe=%lldms selection=%lldms items=%lldms "
        "sync=%lldms geometry=%lldms",
        static_cast<int>(work.Candidates.size()), changed, static_cast<int>(work.ShiftedItems.size()),
        BoolText(work.Fast), static_cast<long long>(probeMs), static_cast<long long>(selectionMs),
        static_cast<long long>(itemsMs), static_cast<long long>(syncMs), static_cast<long long>(geometryMs));
    // Replaces the previous load trace on success; a refused update returns earlier and leaves
    // that trace as it was.
    v.FLastLoadTrace = trace;
    if (IsComponentLogEnabled())
        WriteComponentLog(MailHtmlLogChannel,
            "partial-layout update items=" + std::to_string(work.Candidates.size())
                + " partial-scene=" + BoolText(!v.FPaintLayers.empty()));
    // 14.
    reason.clear();
    return true;
}

// ---------------------------------------------------------------------------------------
// Scene model refresh

namespace {

// The clip rectangle, link and break token are left as they were.
template <typename TSource>
void CopyEffects(THtmlLayoutFragment& AFragment, const TSource& ASource)
{
    // Serves items and table cells alike through the template. Values are brought into range on
    // the way: an opacity of 1.4 becomes 1, a blur of -2 becomes 0, a brightness of 12 becomes 8.
    AFragment.OverflowHidden = ASource.OverflowHidden;
    AFragment.Opacity = std::clamp(ASource.Opacity, 0.0f, 1.0f);
    AFragment.IsolationIsolate = ASource.IsolationIsolate;
    AFragment.HasTransform = EffectsOf(ASource).HasTransform;
    AFragment.HasFilter = EffectsOf(ASource).HasFilter;
    AFragment.TransformOriginX = ASource.TransformOriginX;
    AFragment.TransformOriginY = ASource.TransformOriginY;
    AFragment.TransformOriginXIsPercent = ASource.TransformOriginXIsPercent;
    AFragment.TransformOriginYIsPercent = ASource.TransformOriginYIsPercent;
    // The extras are read, changed and set back as a whole, which is what keeps the fields not
    // named here, such as the clip rectangle and the break token.
    THtmlLayoutFragmentExtras e = AFragment.Extras();
    e.TransformTranslateX = EffectsOf(ASource).TransformTranslateX;
    e.TransformTranslateY = EffectsOf(ASource).TransformTranslateY;
    e.TransformScaleX = NormalizeScaleFactor(EffectsOf(ASource).TransformScaleX);
    e.TransformScaleY = NormalizeScaleFactor(EffectsOf(ASource).TransformScaleY);
    e.TransformRotationDeg = EffectsOf(ASource).TransformRotationDeg;
    e.TransformSkewXDeg = EffectsOf(ASource).TransformSkewXDeg;
    e.TransformSkewYDeg = EffectsOf(ASource).TransformSkewYDeg;
    e.FilterBlurPx = std::max(0.0f, EffectsOf(ASource).FilterBlurPx);
    e.FilterBrightness = std::clamp(EffectsOf(ASource).FilterBrightness, 0.0f, 8.0f);
    e.FilterGrayscale = std::clamp(EffectsOf(ASource).FilterGrayscale, 0.0f, 1.0f);
    AFragment.SetExtras(e);
}

// Puts a cell fragment back to a state without effects. It has to run before CopyEffects,
// SetLocalClip and SetTextBreakToken, because replacing the extras at the end also wipes the clip
// rectangle and the break token.
void ResetPaintProperties(THtmlLayoutFragment& AFragment)
{
    AFragment.ResumeSignature.clear();
    AFragment.OverflowHidden = false;
    AFragment.Opacity = 1;
    AFragment.CornerRadius = 0;
    AFragment.IsolationIsolate = false;
    AFragment.HasTransform = false;
    AFragment.HasFilter = false;
    AFragment.HasLocalClipRect = false;
    // An origin of 50 percent on both axes is the middle of the box, the initial value of
    // transform-origin in CSS.
    AFragment.TransformOriginX = 50;
    AFragment.TransformOriginY = 50;
    AFragment.TransformOriginXIsPercent = true;
    AFragment.TransformOriginYIsPercent = true;
    AFragment.SetExtras({});
}

// The bounds of a tree node's subtree, children first; each node visited once.
TRectF RecomputeTreeNode(THtmlViewerViewportState& AState, int32_t ANode, std::vector<bool>& ASeen)
{
    // A node already handled yields an empty rectangle and not its bounds, so the result is of use
    // only on the first visit. The callers here ignore it and read the bounds from the node.
    if (!ValidIndex(AState.FFragmentTreeNodes, ANode) || ASeen[ANode])
        return {};
    ASeen[ANode] = true;
    // Iterative post-order: a deep fragment tree must not exhaust the stack. Each frame
    // holds the next child to visit; the steps along sibling links are bounded by the
    // node count, so that damaged links cannot loop.
    std::vector<THtmlFragmentTreeNode>& nodes = AState.FFragmentTreeNodes;
    std::vector<std::pair<int32_t, int32_t>> stack { { ANode, nodes[ANode].FirstChildIndex } };
    // A sound tree of n nodes has at most n - 1 child links, so the budget does not run out on it.
    // Once it is used up, the frames left on the stack are finished without looking for more
    // children.
    size_t steps = nodes.size();
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        THtmlFragmentTreeNode& n = nodes[node];
        if (ValidIndex(nodes, next) && steps > 0) {
            --steps;
            const int32_t child = next;
            // The frame moves on to the next sibling before the child is pushed: the push may
            // reallocate the stack, and the two names bound to its top entry are not valid after
            // that.
            next = nodes[child].NextSiblingIndex;
            if (!ASeen[child]) {
                ASeen[child] = true;
                stack.push_back({ child, nodes[child].FirstChildIndex });
            }
            continue;
        }
        // A node spans its own fragment and the bounds of its children. The children were finished
        // earlier and hold their new values, so one level is enough here.
        TRectF bounds = ValidIndex(AState.FLayoutFragments, node) ? AState.FLayoutFragments[node].Bounds : TRectF {};
        for (const int32_t child : FragmentTreeChildren(nodes, node)) {
            if (ValidIndex(AState.FFragmentTreeNodes, child))
                bounds = UnionRect(bounds, AState.FFragmentTreeNodes[child].Bounds);
        }
        n.Bounds = bounds;
        stack.pop_back();
    }
    return AState.FFragmentTreeNodes[ANode].Bounds;
}

// The bounds of the tree node come first because they include the descendants; the root fragment's
// own box is the fallback for an object without a node. It must run after RecomputeTreeNode.
void RecomputeLayoutObject(THtmlViewerViewportState& AState, int32_t AObject)
{
    THtmlLayoutObject& object = AState.FLayoutObjects[AObject];
    if (ValidIndex(AState.FFragmentTreeNodes, object.FragmentTreeNodeIndex))
        object.Bounds = AState.FFragmentTreeNodes[object.FragmentTreeNodeIndex].Bounds;
    else if (ValidIndex(AState.FLayoutFragments, object.RootFragmentIndex))
        object.Bounds = AState.FLayoutFragments[object.RootFragmentIndex].Bounds;
    else
        object.Bounds = {};
}

void RecomputePaintChunk(THtmlViewerViewportState& AState, int32_t AChunk)
{
    THtmlPaintChunk& chunk = AState.FPaintChunks[AChunk];
    // A chunk of a long document holds hundreds of items and each a token per word: the
    // items the edit left alone take their bounds from the last build's, the others find
    // theirs again and keep them there.
    const bool kept = AState.FKeptItemVisualBounds.size() == AState.FItems.size();
    TRectF bounds;
    for (const int32_t item : chunk.ItemIndexes) {
        if (!ValidIndex(AState.FItems, item))
            continue;
        const THtmlPaintItem& paintItem = AState.FItems[item];
        if (!kept) {
            bounds = UnionRect(bounds, ComputePaintItemVisualBounds(paintItem));
            continue;
        }
        THtmlViewerViewportState::TKeptItemVisualBounds& entry = AState.FKeptItemVisualBounds[static_cast<size_t>(item)];
        // An entry is stored with the rectangle and the token count it was measured for. A shifted
        // item misses because its rectangle moved, a candidate because it was marked stale, and
        // either is measured once and then kept again.
        if (!entry.HoldsFor(paintItem.Rect, paintItem.TextTokens.size()))
            entry = { ComputePaintItemVisualBounds(paintItem), paintItem.Rect, paintItem.TextTokens.size() };
        bounds = UnionRect(bounds, entry.Bounds);
    }
    // With no visible area from the items, the chunk falls back to the boxes of their root
    // fragments. The negated form also sends NaN sizes this way. The fragments must be up to date
    // by then, which is why they are synchronized first.
    if (!(bounds.Width() > 0 && bounds.Height() > 0)) {
        bounds = {};
        for (const int32_t item : chunk.ItemIndexes) {
            if (!ValidIndex(AState.FItemRootFragmentIndexes, item))
                continue;
            const int32_t root = AState.FItemRootFragmentIndexes[item];
            if (ValidIndex(AState.FLayoutFragments, root))
                bounds = UnionRect(bounds, AState.FLayoutFragments[root].Bounds);
        }
    }
    chunk.Bounds = bounds;
}

// Joins the bounds of the context's own chunk, its further chunks and its child contexts, then
// derives its clip and property nodes from the owner fragment. Chunks and children must be current
// beforehand, so callers go from the inside out.
void RecomputeStackingContext(THtmlViewerViewportState& AState, int32_t AContext)
{
    THtmlStackingContext& context = AState.FStackingContexts[AContext];
    TRectF bounds;
    if (ValidIndex(AState.FPaintChunks, context.ChunkIndex))
        bounds = AState.FPaintChunks[context.ChunkIndex].Bounds;
    for (const int32_t chunk : context.ChunkIndexes) {
        if (ValidIndex(AState.FPaintChunks, chunk))
            bounds = UnionRect(bounds, AState.FPaintChunks[chunk].Bounds);
    }
    for (const int32_t child : context.ChildContextIndexes) {
        if (ValidIndex(AState.FStackingContexts, child))
            bounds = UnionRect(bounds, AState.FStackingContexts[child].Bounds);
    }
    context.Bounds = bounds;
    const int32_t owner = context.OwnerFragmentIndex;
    // A context without an owner fragment gets its bounds and keeps its clip and property nodes as
    // they are.
    if (!ValidIndex(AState.FLayoutFragments, owner))
        return;
    TRectF clip;
    std::vector<int32_t> clipFragments;
    context.HasClipRect = CollectFragmentClipChain(AState, owner, clip, clipFragments);
    context.ClipRect = context.HasClipRect ? clip : TRectF {};
    context.ClipFragmentIndexes = std::move(clipFragments);
    // The property-node look-ups may add nodes; the context is read again afterwards.
    const int32_t clipNode = GetClipNodeForFragment(AState, owner);
    const int32_t effectNode = GetEffectNodeForFragment(AState, owner);
    const int32_t transformNode = GetTransformNodeForFragment(AState, owner);
    THtmlStackingContext& stored = AState.FStackingContexts[AContext];
    stored.ClipNodeIndex = clipNode;
    stored.EffectNodeIndex = effectNode;
    stored.TransformNodeIndex = transformNode;
}

// Contexts and layers, children before their parents, from each root.
void RecomputeContextSubtree(THtmlViewerViewportState& AState, int32_t AContext, std::vector<bool>& ASeen)
{
    // An explicit stack in place of recursion, so deep nesting costs heap and not call stack. Each
    // entry is a context and the position of its next child.
    std::vector<std::pair<int32_t, size_t>> stack;
    if (ValidIndex(AState.FStackingContexts, AContext) && !ASeen[AContext]) {
        ASeen[AContext] = true;
        stack.push_back({ AContext, 0 });
    }
    while (!stack.empty()) {
        auto& [context, next] = stack.back();
        const std::vector<int32_t>& children = AState.FStackingContexts[context].ChildContextIndexes;
        if (next < children.size()) {
            const int32_t child = children[next++];
            if (ValidIndex(AState.FStackingContexts, child) && !ASeen[child]) {
                ASeen[child] = true;
                stack.push_back({ child, 0 });
            }
            continue;
        }
        // Copied out before the pop, because the bound name refers to the stack entry that the pop
        // destroys.
        const int32_t done = context;
        stack.pop_back();
        RecomputeStackingContext(AState, done);
    }
}

// The same walk as for the contexts, over the child lists the caller built, since a layer records
// its parent and not its children. ALayer and the listed children must be valid indices; they are
// not tested here.
void RecomputeLayerSubtree(THtmlViewerViewportState& AState, int32_t ALayer, const std::vector<std::vector<int32_t>>& AChildren)
{
    std::vector<std::pair<int32_t, size_t>> stack { { ALayer, 0 } };
    std::vector<bool> seen(AState.FPaintLayers.size(), false);
    seen[ALayer] = true;
    while (!stack.empty()) {
        auto& [layer, next] = stack.back();
        if (next < AChildren[layer].size()) {
            const int32_t child = AChildren[layer][next++];
            if (!seen[child]) {
                seen[child] = true;
                stack.push_back({ child, 0 });
            }
            continue;
        }
        const int32_t done = layer;
        stack.pop_back();
        RecomputePaintLayerGeometry(AState, done);
    }
}

}

// Writes the rebuilt items back into the fragments they already have: the root first, then tokens,
// rows and cells matched by order. It adds and removes no fragment, so the items must have passed
// the shape checks. Bounds of tree nodes and objects are left to RefreshSceneGeometryForItems.
void SyncLayoutFragmentsFromItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems)
{
    if (AState.FLayoutFragments.empty())
        return;
    for (const int32_t itemIndex : AItems) {
        if (!ValidIndex(AState.FItems, itemIndex) || !ValidIndex(AState.FItemRootFragmentIndexes, itemIndex))
            continue;
        const int32_t root = AState.FItemRootFragmentIndexes[itemIndex];
        if (!ValidIndex(AState.FLayoutFragments, root))
            continue;
        const THtmlPaintItem& item = AState.FItems[itemIndex];
        const bool editing = AState.FEditableTextUpdateActive;
        // The signatures are written here, from the new item.
        if (ValidIndex(AState.FPendingResumeSignatures, itemIndex))
            AState.FPendingResumeSignatures[itemIndex] = 0;
        // Left empty during an edit, where the signatures are not written; the token loop below
        // reads it only outside an edit.
        std::vector<std::string> tokenSignatures;
        if (!editing) {
            tokenSignatures.reserve(item.TextTokens.size());
            for (const THtmlTextLayoutToken& token : item.TextTokens)
                tokenSignatures.push_back(BuildTextTokenSignature(token));
        }
        // 1.
        THtmlLayoutFragment& r = AState.FLayoutFragments[root];
        r.Kind = PaintItemFragmentKind(item);
        r.ItemIndex = itemIndex;
        // The visual bounds can be wider than the item's rectangle, for instance where tokens or
        // effects reach beyond it.
        r.Bounds = ComputePaintItemVisualBounds(item);
        // A root that is the kernel box of the item's block spans that box too, as the
        // full build makes it.
        const std::vector<THtmlNgFragment>& kernel = AState.FLayoutKernel.Fragments;
        if (ValidIndex(kernel, root) && kernel[root].BlockIndex == item.SourceBlockIndex) {
            const THtmlRectF& box = kernel[root].Bounds;
            r.Bounds = UnionRect({ box.Left, box.Top, box.Right, box.Bottom }, r.Bounds);
        }
        r.PaintOrder = item.PaintOrder;
        r.ZIndex = item.ZIndex;
        r.PositionKind = item.PositionKind;
        r.SetLocalClip(item.HasLocalClipRect, item.LocalClipRect);
        CopyEffects(r, item);
        r.CornerRadius = std::max(0.0f, item.CornerRadius);
        r.SetTextBreakToken(item.HasTextBreakToken, item.TextBreakToken);
        // An edit leaves the signatures empty: the item changes again with the next key.
        r.ResumeSignature = editing ? std::string() : BuildPaintItemSignature(item, tokenSignatures);
        r.TextSource = mftItem;
        r.TextSourceIndex = itemIndex;
        r.SetUrl(item.Url);
        // 2.
        std::vector<int32_t> tokens, rows, cells;
        // The same test as in CheckItemFragmentMap, so that the fragments found here are the ones
        // counted there: direct children of the root that carry this item's index.
        const auto classify = [&](int32_t AFragment) {
            if (!ValidIndex(AState.FLayoutFragments, AFragment))
                return;
            const THtmlLayoutFragment& f = AState.FLayoutFragments[AFragment];
            if (f.ParentIndex != root || f.ItemIndex != itemIndex)
                return;
            if (f.Kind == mlfTextToken)
                tokens.push_back(AFragment);
            else if (f.Kind == mlfTableRow)
                rows.push_back(AFragment);
            else if (f.Kind == mlfTableCell)
                cells.push_back(AFragment);
        };
        const int32_t node = FragmentTreeNodeOf(AState, root);
        if (ValidIndex(AState.FFragmentTreeNodes, node)) {
            for (const int32_t child : FragmentTreeChildren(AState.FFragmentTreeNodes, node)) {
                if (ValidIndex(AState.FFragmentTreeNodes, child))
                    classify(child); // node i is fragment i
            }
        } else {
            // Without a tree node for the root, the fragments are searched in full. Index order
            // then takes the place of the order of the tree's children.
            for (int32_t f = 0; f < static_cast<int32_t>(AState.FLayoutFragments.size()); ++f)
                classify(f);
        }
        // 3.
        if (tokens.size() == item.TextTokens.size()) {
            // Runs when there is one token fragment per token. An edit that turned 5 tokens into 6
            // skips this loop, and the token fragments keep their previous content while the root
            // already has the new bounds.
            for (size_t k = 0; k < tokens.size(); ++k) {
                THtmlLayoutFragment& f = AState.FLayoutFragments[tokens[k]];
                const THtmlTextLayoutToken& token = item.TextTokens[k];
                f.Bounds = token.Rect;
                f.ResumeSignature = editing ? std::string() : tokenSignatures[k];
                f.TextSource = mftToken;
                f.TextSourceIndex = static_cast<int32_t>(k);
                f.SetUrl(token.LinkHref);
            }
        }
        // 4.
        if (rows.size() == item.Table().TableRowRects.size()) {
            for (size_t k = 0; k < rows.size(); ++k)
                AState.FLayoutFragments[rows[k]].Bounds = item.Table().TableRowRects[k];
        }
        // 5.
        if (cells.size() == item.Table().CellRects.size()) {
            for (size_t k = 0; k < cells.size(); ++k) {
                THtmlLayoutFragment& f = AState.FLayoutFragments[cells[k]];
                f.Bounds = item.Table().CellRects[k];
                // Clears what an earlier layout left on the fragment, so a cell without an item of
                // its own ends up with plain defaults and not with old effects.
                ResetPaintProperties(f);
                if (k < item.Table().CellItems.size()) {
                    const THtmlLayoutCell& cell = item.Table().CellItems[k];
                    CopyEffects(f, cell);
                    f.CornerRadius = std::max(0.0f, cell.BorderRadius);
                    // Starts from the value just reset and is replaced when the cell has an inset
                    // clip path. Percentages refer to the new cell rectangle, so the clip has to
                    // be worked out again whenever the cell changes size.
                    TRectF clip = f.Extras().LocalClipRect;
                    const bool clips = TryGetClipPathInsetRect(item.Table().CellRects[k], cell.HasClipPathInset,
                        cell.ClipPathInsetTop, cell.ClipPathInsetRight, cell.ClipPathInsetBottom, cell.ClipPathInsetLeft,
                        cell.ClipPathInsetTopIsPercent, cell.ClipPathInsetRightIsPercent,
                        cell.ClipPathInsetBottomIsPercent, cell.ClipPathInsetLeftIsPercent, clip);
                    f.SetLocalClip(clips, clip);
                }
                if (k < item.Table().TableCells.size()) {
                    const THtmlPaintTableCellMeta& meta = item.Table().TableCells[k];
                    // Set after the reset, which cleared the signature. Unlike the root's and the
                    // tokens' signatures, this one is written during an edit too, as it comes
                    // ready with the cell record.
                    f.ResumeSignature = meta.ContentResumeSignature;
                    f.SetTextBreakToken(meta.HasTextBreakToken, meta.TextBreakToken);
                } else {
                    f.SetTextBreakToken(false, {});
                }
            }
        }
    }
}

// Moves the fragments of shifted items without reading the items again. The two lists belong
// together by index; if their lengths differ, nothing is moved. Content, signatures and clip
// rectangles stay as they are, since just the bounds change.
void OffsetFragmentsOfItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems,
    const std::vector<TPointF>& AOffsets)
{
    if (AItems.empty() || AItems.size() != AOffsets.size() || AState.FItems.empty())
        return;
    // A table by item index turns the work into one pass over the fragments, however many items
    // moved. Should an item be listed twice, its last offset counts and the two are not added up.
    std::vector<TPointF> offsets(AState.FItems.size());
    std::vector<bool> has(AState.FItems.size(), false);
    for (size_t k = 0; k < AItems.size(); ++k) {
        if (!ValidIndex(AState.FItems, AItems[k]))
            continue;
        offsets[AItems[k]] = AOffsets[k];
        has[AItems[k]] = true;
    }
    for (THtmlLayoutFragment& fragment : AState.FLayoutFragments) {
        if (!ValidIndex(AState.FItems, fragment.ItemIndex) || !has[fragment.ItemIndex])
            continue;
        // With an offset of (0, 18), a fragment from 100 to 120 ends up from 118 to 138. Both
        // edges on an axis move by the same amount, so the size is unchanged.
        const TPointF offset = offsets[fragment.ItemIndex];
        fragment.Bounds.Left += offset.X;
        fragment.Bounds.Right += offset.X;
        fragment.Bounds.Top += offset.Y;
        fragment.Bounds.Bottom += offset.Y;
    }
}

// Carries changed fragment bounds upward: tree nodes, layout objects, paint chunks, stacking
// contexts, layers. Every stage reads the one before, so the order is fixed. Returns the number of
// recomputations, 0 when there is nothing to work on, and -1 after a full refresh.
int32_t RefreshSceneGeometryForItems(THtmlViewerViewportState& AState, const std::vector<int32_t>& AItems)
{
    if (AItems.empty() || AState.FLayoutFragments.empty() || AState.FFragmentTreeNodes.empty()
        || AState.FLayoutObjects.empty() || AState.FPaintChunks.empty() || AState.FStackingContexts.empty()
        || AState.FPaintLayers.empty())
        return 0;
    const int32_t layerCount = static_cast<int32_t>(AState.FPaintLayers.size());
    std::vector<std::vector<int32_t>> layerChildren(AState.FPaintLayers.size());
    for (int32_t l = 0; l < layerCount; ++l) {
        const int32_t parent = AState.FPaintLayers[l].ParentLayerIndex;
        // A layer naming itself as parent is not entered as its own child. One with no valid
        // parent is in no list and serves as a root in the full pass.
        if (ValidIndex(AState.FPaintLayers, parent) && parent != l)
            layerChildren[parent].push_back(l);
    }
    // Full refresh when most of the scene changed.
    if (AItems.size() >= FullRefreshMinimumItems && 2 * AItems.size() >= AState.FItems.size()) {
        std::vector<bool> seenNodes(AState.FFragmentTreeNodes.size(), false);
        for (int32_t n = 0; n < static_cast<int32_t>(AState.FFragmentTreeNodes.size()); ++n) {
            // Starts from the nodes without a valid parent; the shared visited array makes sure
            // that a node is worked out once over all roots.
            if (!ValidIndex(AState.FFragmentTreeNodes, AState.FFragmentTreeNodes[n].ParentIndex))
                RecomputeTreeNode(AState, n, seenNodes);
        }
        for (int32_t o = 0; o < static_cast<int32_t>(AState.FLayoutObjects.size()); ++o)
            RecomputeLayoutObject(AState, o);
        for (int32_t c = 0; c < static_cast<int32_t>(AState.FPaintChunks.size()); ++c)
            RecomputePaintChunk(AState, c);
        std::vector<bool> seenContexts(AState.FStackingContexts.size(), false);
        // The chunks are finished by now, and the contexts are entered from their roots so that
        // inner ones are done before the contexts around them.
        for (int32_t c = 0; c < static_cast<int32_t>(AState.FStackingContexts.size()); ++c) {
            if (!ValidIndex(AState.FStackingContexts, AState.FStackingContexts[c].ParentIndex))
                RecomputeContextSubtree(AState, c, seenContexts);
        }
        for (int32_t l = 0; l < layerCount; ++l) {
            if (!ValidIndex(AState.FPaintLayers, AState.FPaintLayers[l].ParentLayerIndex))
                RecomputeLayerSubtree(AState, l, layerChildren);
        }
        return -1;
    }
    int32_t recomputed = 0;
    std::set<int32_t> objects, chunks, contexts;
    // 1.
    std::vector<bool> seenNodes(AState.FFragmentTreeNodes.size(), false);
    for (const int32_t item : AItems) {
        if (!ValidIndex(AState.FItemRootFragmentIndexes, item))
            continue;
        const int32_t root = AState.FItemRootFragmentIndexes[item];
        if (!ValidIndex(AState.FLayoutFragments, root))
            continue;
        RecomputeTreeNode(AState, FragmentTreeNodeOf(AState, root), seenNodes);
        ++recomputed;
        // Bounds the climb by the number of objects, so that parent links forming a ring end it
        // instead of looping.
        size_t guard = AState.FLayoutObjects.size();
        for (int32_t o = FragmentLayoutObjectOf(AState, root); ValidIndex(AState.FLayoutObjects, o) && guard-- > 0;
             o = AState.FLayoutObjects[o].ParentIndex) {
            // An object already in the set was put there by an earlier climb that went on to its
            // ancestors, so the rest of the way is known too. For many items under one parent this
            // saves repeating the same climb.
            if (!objects.insert(o).second)
                break;
        }
    }
    // 2.
    for (const int32_t o : objects) {
        RecomputeLayoutObject(AState, o);
        ++recomputed;
        // A negative result means that the object belongs to no chunk. The set merges the objects
        // of one chunk, so its items are gone through once.
        const int32_t chunk = FindPaintChunkOfLayoutObject(AState, o);
        if (chunk >= 0)
            chunks.insert(chunk);
    }
    // 3.
    for (const int32_t c : chunks) {
        RecomputePaintChunk(AState, c);
        ++recomputed;
        size_t guard = AState.FStackingContexts.size();
        // No early stop here, unlike the climb through the objects: when a second chunk of the
        // same context has changed, the context and its ancestors must be joined again to include
        // that chunk's new bounds.
        for (int32_t s = AState.FPaintChunks[c].ContextIndex; ValidIndex(AState.FStackingContexts, s) && guard-- > 0;
             s = AState.FStackingContexts[s].ParentIndex) {
            RecomputeStackingContext(AState, s);
            ++recomputed;
            contexts.insert(s);
        }
    }
    // 4.
    for (int32_t l = 0; l < layerCount; ++l) {
        // A layer is affected through its chunk, through the context it owns or through the
        // context it lies in, as any of these may have new bounds or a new clip.
        const THtmlPaintLayer& layer = AState.FPaintLayers[l];
        if (!chunks.contains(layer.ChunkIndex) && !contexts.contains(layer.OwnedContextIndex)
            && !contexts.contains(layer.ContextIndex))
            continue;
        size_t guard = AState.FPaintLayers.size();
        // The ancestors are recomputed along with the layer, from the inside out, because their
        // bounds depend on what they contain. A shared ancestor is done again for each affected
        // layer below it, so its last pass sees them all.
        for (int32_t a = l; ValidIndex(AState.FPaintLayers, a) && guard-- > 0; a = AState.FPaintLayers[a].ParentLayerIndex) {
            RecomputePaintLayerGeometry(AState, a);
            ++recomputed;
        }
    }
    return recomputed;
}

}
