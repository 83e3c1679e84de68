// Structural edits shown incrementally: Enter, Shift+Enter, a deletion or an undo that
// reshapes the paragraph at the caret. Only the edited block (or, for the fragment
// variant, the HTML of the edited block or blocks) is laid out again; the result is taken
// only when it differs from the old layout in the edited block alone, optionally followed
// by one new block. Every other paint item is kept and only moved; the edited block's
// item is rebuilt (or kept when its runs and size did not change) and the new block gets
// a new item. The fragment roads change the viewer's block and item lists in place: the
// new blocks and items take the replaced ones' slots, the others stay where they are. After
// Enter at the end of a paragraph the selectable tokens are extended instead of collected
// again. The scene is finished here (paint order, layers, canvas) without the lifecycle
// run. Every refusal leaves the viewer unchanged: a road refuses before it changes an item,
// and puts the replaced blocks back when it refuses after their splice.

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/KernelReuse.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/EditingTokens.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace HtmlViewer {

namespace {

using TClock = std::chrono::steady_clock;

int64_t MsSince(TClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

bool IsBlankStructureText(std::string_view AText) { return Velmora::Core::Trim(AText).empty(); }

bool SameSize(const TRectF& A, const TRectF& B)
{
    return std::fabs((A.Right - A.Left) - (B.Right - B.Left)) <= 0.5f
        && std::fabs((A.Bottom - A.Top) - (B.Bottom - B.Top)) <= 0.5f;
}

bool OuterBox(const THtmlLayoutKernel& AKernel, int32_t ABlock, TRectF& AOuter)
{
    TRectF content;
    return TryGetBlockFragmentBoxes(AKernel, ABlock, AOuter, content);
}

// The segment of a new block's path below the edited blocks' parent: its element's tag
// (the kernel collapses margins by the tag, as it does for the block a reload gives) and a
// name of the editor's own in place of the index.
std::string NewBlockPathSegment(const THtmlLayoutBlock& ABlock, std::string_view AName)
{
    std::string_view tag = ABlock.SourceNodePath.LastSegment();
    tag = tag.substr(0, tag.find('['));
    if (tag.empty())
        tag = "block";
    std::string segment(tag);
    segment += "[vel-editor-";
    segment += AName;
    segment += ']';
    return segment;
}

// The paths of the fragment's blocks in the document's terms: the first takes the edited
// block's place, a second one becomes a new child of the edited block's parent named
// after the caret's node.
void RebaseFragmentBlockPaths(const THtmlLayoutBlock& AEdited, uint64_t ACaretNodeId, THtmlLayoutBlocks& ABlocks)
{
    for (size_t i = 0; i < ABlocks.size(); ++i) {
        THtmlLayoutBlock& block = ABlocks[i];
        const std::string source = block.SourceNodePath;
        const std::string parent = block.ParentNodePath;
        const std::string context = block.FormattingContextPath;
        if (i == 0) {
            block.SourceNodePath = AEdited.SourceNodePath;
        } else {
            block.SourceNodePath
                = THtmlNodePath::Child(AEdited.ParentNodePath, NewBlockPathSegment(block, std::to_string(ACaretNodeId)));
        }
        block.ParentNodePath = AEdited.ParentNodePath;
        if (Velmora::Core::AsciiEqualsIgnoreCase(context, source))
            block.FormattingContextPath = block.SourceNodePath;
        else if (Velmora::Core::AsciiEqualsIgnoreCase(context, parent))
            block.FormattingContextPath = block.ParentNodePath;
    }
}

// The item of an old block, its node ids taken over from the block that replaces it;
// false when the blocks' runs differ or the item shows cells.
bool RebindPaintItemSources(
    const THtmlLayoutBlock& AOld, const THtmlLayoutBlock& ANew, int32_t ANewIndex, THtmlPaintItem& AItem)
{
    if (AOld.Runs.size() != ANew.Runs.size() || !AItem.Table().CellItems.empty() || !AItem.Table().Cells.empty()
        || !AItem.Table().CellRects.empty() || !AItem.Table().TableRowRects.empty())
        return false;
    for (size_t r = 0; r < AOld.Runs.size(); ++r) {
        const THtmlLayoutRun& a = AOld.Runs[r];
        const THtmlLayoutRun& b = ANew.Runs[r];
        if (a.Kind != b.Kind || a.Text != b.Text || a.SourceTextOffset != b.SourceTextOffset
            || a.SourceTextLength != b.SourceTextLength)
            return false;
    }
    const auto rebind = [&](uint64_t& ANode) {
        for (size_t r = 0; r < AOld.Runs.size(); ++r) {
            if (AOld.Runs[r].SourceNodeId == ANode) {
                ANode = ANew.Runs[r].SourceNodeId;
                return true;
            }
        }
        return false;
    };
    for (THtmlTextLayoutToken& token : AItem.TextTokens) {
        if (token.SourceNodeId != 0 && !rebind(token.SourceNodeId))
            return false;
    }
    if (AItem.SourceNodeId != 0 && !rebind(AItem.SourceNodeId))
        return false;
    AItem.SourceBlockIndex = ANewIndex;
    return true;
}

// The elements [AFirst, AFirst + AOldCount) of AList replaced by ANew where they lie: as
// many as both hold are assigned in their slots, the rest inserted or erased behind them,
// so that the elements around keep their memory.
template <typename T> void ReplaceInPlace(std::vector<T>& AList, int32_t AFirst, int32_t AOldCount, std::vector<T>&& ANew)
{
    const int32_t newCount = static_cast<int32_t>(ANew.size());
    const int32_t common = std::min(AOldCount, newCount);
    for (int32_t i = 0; i < common; ++i)
        AList[static_cast<size_t>(AFirst + i)] = std::move(ANew[static_cast<size_t>(i)]);
    const auto at = AList.begin() + AFirst + common;
    if (newCount > AOldCount)
        AList.insert(at, std::make_move_iterator(ANew.begin() + common), std::make_move_iterator(ANew.end()));
    else if (newCount < AOldCount)
        AList.erase(at, at + (AOldCount - newCount));
}

// The new blocks of an edit in place of the replaced ones [First, First + OldCount) in the
// viewer's own list, spliced there: the blocks around stay where they are (a block behind
// moves by one slot per block the edit adds or removes). Unless the update is committed
// the replaced blocks go back, and the list holds what it held before.
class TSplicedBlocks {
public:
    TSplicedBlocks() = default;
    TSplicedBlocks(const TSplicedBlocks&) = delete;
    TSplicedBlocks& operator=(const TSplicedBlocks&) = delete;
    ~TSplicedBlocks()
    {
        if (FBlocks != nullptr && !FCommitted)
            ReplaceInPlace(*FBlocks, FFirst, FNewCount, std::move(FOld));
    }

    void Splice(THtmlLayoutBlocks& ABlocks, int32_t AFirst, int32_t AOldCount, THtmlLayoutBlocks&& ANew)
    {
        const auto at = ABlocks.begin() + AFirst;
        FOld.assign(std::make_move_iterator(at), std::make_move_iterator(at + AOldCount));
        FBlocks = &ABlocks;
        FFirst = AFirst;
        FNewCount = static_cast<int32_t>(ANew.size());
        ReplaceInPlace(ABlocks, AFirst, AOldCount, std::move(ANew));
    }
    // Replaced block AIndex (0 for the first) as it was before the edit.
    const THtmlLayoutBlock& Old(int32_t AIndex) const { return FOld[static_cast<size_t>(AIndex)]; }
    void Commit() { FCommitted = true; }

private:
    THtmlLayoutBlocks* FBlocks = nullptr;
    THtmlLayoutBlocks FOld;
    int32_t FFirst = 0;
    int32_t FNewCount = 0;
    bool FCommitted = false;
};

// Two adjoining vertical margins as the flow collapses them.
float CollapsedMargin(float A, float B)
{
    if (A >= 0 && B >= 0)
        return std::max(A, B);
    if (A < 0 && B < 0)
        return std::min(A, B);
    return A + B;
}

// Whether the blocks in front of the replaced ones [AFirst, ALast] stayed and those behind
// all moved alike in the new kernel: then the new items go where the flow puts them, one
// below the other from the first replaced item's top, and the blocks behind move by what
// the bottom moved. The kernel's heights are estimates, which differ from the lines the
// items measure (by a line after Enter in a paragraph, and over a long paste they add up).
bool FlowPlacesReplacedItems(const std::vector<std::pair<float, float>>& AShifts, int32_t AFirst, int32_t ALast)
{
    bool haveShift = false;
    float shift = 0;
    for (int32_t m = 0; m < static_cast<int32_t>(AShifts.size()); ++m) {
        if (m >= AFirst && m <= ALast)
            continue;
        const auto [dx, dy] = AShifts[static_cast<size_t>(m)];
        if (std::fabs(dx) > 0.5f || (m < AFirst && std::fabs(dy) > 0.5f))
            return false;
        if (m > ALast && !haveShift) {
            shift = dy;
            haveShift = true;
        } else if (m > ALast && std::fabs(dy - shift) > 0.5f) {
            return false;
        }
    }
    return true;
}

struct TSuppressResize {
    THtmlViewerViewport& Viewport;
    ~TSuppressResize() { Viewport.FSuppressResizeRebuild = false; }
};

// The items after an edit that replaced the blocks [AFirst, AFirst + AOldCount) by as many
// blocks as ANew holds items, changed in place in the viewer's list: every other item stays
// in its slot (one behind the edit moves by one slot per item the edit adds or removes) and
// moves by its block's shift (its tokens take the move when they are read next). ABounds
// (its memory reused) gets every item's visual bounds by its new index: a kept item's are
// the last build's when it stayed, else found while its tokens are at hand. Nothing may
// refuse the edit after this.
void SpliceEditedItems(THtmlViewerViewport& v, int32_t AFirst, int32_t AOldCount, std::vector<THtmlPaintItem>&& ANew,
    const std::vector<std::pair<float, float>>& AShifts, std::vector<TRectF>& ABounds)
{
    const int32_t count = static_cast<int32_t>(v.FItems.size());
    const int32_t newCount = static_cast<int32_t>(ANew.size());
    const int32_t delta = newCount - AOldCount;
    ABounds.resize(static_cast<size_t>(count + delta));
    // The kept bounds are found by the items' indexes before the edit: before the list changes.
    for (int32_t m = 0; m < count; ++m) {
        if (m >= AFirst && m < AFirst + AOldCount)
            continue;
        const int32_t t = m < AFirst ? m : m + delta;
        THtmlPaintItem& item = v.FItems[static_cast<size_t>(m)];
        const auto [dx, dy] = AShifts[static_cast<size_t>(m)];
        ABounds[static_cast<size_t>(t)] = KeptItemVisualBounds(v, m, item, dx, dy);
        item.SourceBlockIndex = t;
        item.PaintOrder = t;
    }
    ReplaceInPlace(v.FItems, AFirst, AOldCount, std::move(ANew));
    for (int32_t l = 0; l < newCount; ++l)
        ABounds[static_cast<size_t>(AFirst + l)] = ComputePaintItemVisualBounds(v.FItems[static_cast<size_t>(AFirst + l)]);
}

// The edited layout becomes the viewport's: its blocks, kernel and paint items. With
// APatchTokens the selection tokens keep their list: those in [AFrom, ATo) give way to
// AAdded and the later ones move by the shift; without, they go and are collected again.
void CommitEditableLayout(THtmlViewerViewport& v, THtmlLayoutBlocks&& ABlocks, THtmlLayoutKernel&& AKernel,
    std::vector<THtmlPaintItem>&& AItems, bool APatchTokens, size_t AFrom, size_t ATo, THtmlSelectableTextTokens&& AAdded,
    float AShiftX, float AShiftY)
{
    // A road that changed the viewer's own lists in place hands them over as they are (the
    // block list took a new revision when it was made the viewer's own).
    if (&ABlocks != &v.FBlocks.Get())
        v.FBlocks = std::move(ABlocks);
    v.FLayoutKernel = std::move(AKernel);
    // Built from these very blocks: the next edit's kernel may take it over.
    v.FLayoutKernel.BlocksRevision = v.FBlocks.Revision();
    if (&AItems != &v.FItems)
        v.FItems = std::move(AItems);
    ++v.FDocumentGeneration;
    ++v.FImageSceneWarmGeneration;
    v.FLastLayoutUsedPartialUpdate = true;
    v.FLastPartialLayoutRejectReason.clear();
    if (!APatchTokens) {
        v.DropLogicalTextNodeIds();
        v.FSelectionTokens.clear();
        v.FSelectionTokensValid = false;
        return;
    }
    // The list of text nodes follows the tokens (or goes, to be walked again when asked).
    PatchLogicalTextNodeIds(v, AFrom, ATo, AAdded);
    // The list moves what lies behind the stretch by one shift per chunk of tokens, not
    // token by token: the cost follows the edit, not the text behind it.
    v.FSelectionTokens.Splice(AFrom, ATo, std::move(AAdded), AShiftX, AShiftY);
    v.FSelectionTokensValid = true;
}

// Whether an edit that laid out the blocks AFirst to ALast again left the others as the
// token patch needs them: nothing in front of it moved, and every block behind it moved by
// one shift, given in AShiftX and AShiftY (left as they are when no block follows).
bool OneShiftBehindTheEdit(const std::vector<std::pair<float, float>>& AShifts, int32_t AFirst, int32_t ALast,
    float& AShiftX, float& AShiftY)
{
    bool haveShift = false;
    for (int32_t m = 0; m < static_cast<int32_t>(AShifts.size()); ++m) {
        if (m >= AFirst && m <= ALast)
            continue;
        const auto [dx, dy] = AShifts[static_cast<size_t>(m)];
        if (m < AFirst) {
            if (std::fabs(dx) > 0.5f || std::fabs(dy) > 0.5f)
                return false;
        } else if (!haveShift) {
            AShiftX = dx;
            AShiftY = dy;
            haveShift = true;
        } else if (std::fabs(dx - AShiftX) > 0.5f || std::fabs(dy - AShiftY) > 0.5f) {
            return false;
        }
    }
    return true;
}

// 7. The selectable tokens patched instead of collected again after the blocks AFirst to
// ALast became the items ABuilt: the replaced items' tokens (one stretch of the list) give way
// to the new items', the later ones move by the one shift every later block moved by (AShifts,
// by the old block index); nothing in front of the edit moved. False when the tokens are not
// collected or the edit does not allow it (they are collected again when next asked).
bool PatchReplacedTokens(const THtmlViewerViewport& v, int32_t AFirst, int32_t ALast,
    const std::vector<std::pair<float, float>>& AShifts, const std::vector<THtmlPaintItem>& ABuilt, size_t& AFrom,
    size_t& ATo, THtmlSelectableTextTokens& AAdded, float& AShiftX, float& AShiftY)
{
    AAdded.clear();
    if (!v.FSelectionTokensValid)
        return false;
    const THtmlSelectableTextTokens& tokens = v.FSelectionTokens;
    if (!OneShiftBehindTheEdit(AShifts, AFirst, ALast, AShiftX, AShiftY))
        return false;
    std::unordered_set<uint64_t> replacedIds;
    bool onlyText = true;
    for (int32_t m = AFirst; m <= ALast; ++m) {
        for (const THtmlTextLayoutToken& token : v.FItems[static_cast<size_t>(m)].TextTokens) {
            replacedIds.insert(token.SourceNodeId);
            onlyText = onlyText && token.Kind == mlrText;
        }
    }
    replacedIds.erase(0);
    bool found = false;
    // The kept spans of the text nodes give the stretch without a walk of every token: it
    // runs from the first token of the replaced nodes to their last, and holds theirs only.
    // Objects have no span, so replaced items with one are looked for token by token.
    const std::vector<uint64_t>& ids = v.FLogicalTextNodeIds;
    const std::vector<THtmlViewerViewport::TTokenSpan>& spans = v.FLogicalTextNodeSpans;
    if (onlyText && v.FLogicalTextNodeIdsValid && v.FLogicalTextNodeSpansValid && spans.size() == ids.size()) {
        for (size_t k = 0; k < ids.size(); ++k) {
            if (replacedIds.count(ids[k]) == 0)
                continue;
            if (spans[k].Last >= tokens.size() || spans[k].First > spans[k].Last)
                return false;
            AFrom = found ? std::min<size_t>(AFrom, spans[k].First) : spans[k].First;
            ATo = found ? std::max<size_t>(ATo, spans[k].Last + size_t { 1 }) : spans[k].Last + size_t { 1 };
            found = true;
        }
        if (!found)
            return false;
        for (size_t i = AFrom; i < ATo; ++i) {
            if (tokens[i].SourceNodeId == 0 || replacedIds.count(tokens[i].SourceNodeId) == 0)
                return false;
        }
        for (const THtmlPaintItem& item : ABuilt)
            AppendItemSelectableTokens(item, AAdded);
        return !AAdded.empty();
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        const bool replacedToken = tokens[i].SourceNodeId != 0 && replacedIds.count(tokens[i].SourceNodeId) != 0;
        if (!replacedToken)
            continue;
        if (!found) {
            AFrom = i;
            found = true;
        } else if (i != ATo) {
            return false;
        }
        ATo = i + 1;
    }
    if (!found)
        return false;
    for (const THtmlPaintItem& item : ABuilt)
        AppendItemSelectableTokens(item, AAdded);
    return !AAdded.empty();
}

// The canvas rows an edit that replaces the items AFirst to ALast by ABuilt changes, for the
// gathered repaint: the old items' rows and the new ones' (their visual bounds), and all below
// when the count of blocks changed or a block behind them moved (AShifts, by old index).
struct TEditRows {
    float Top = 0;
    float Bottom = 0;
    bool ToEnd = false;
};
TEditRows ReplacedItemRows(const THtmlViewerViewport& v, int32_t AFirst, int32_t ALast,
    const std::vector<THtmlPaintItem>& ABuilt, const std::vector<std::pair<float, float>>& AShifts, bool ACountChanged)
{
    TEditRows rows { std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), ACountChanged };
    const auto take = [&](const THtmlPaintItem& AItem) {
        const TRectF bounds = ComputePaintItemVisualBounds(AItem);
        rows.Top = std::min(rows.Top, bounds.Top);
        rows.Bottom = std::max(rows.Bottom, bounds.Bottom);
    };
    for (int32_t m = AFirst; m <= ALast; ++m)
        take(v.FItems[static_cast<size_t>(m)]);
    for (const THtmlPaintItem& item : ABuilt)
        take(item);
    for (size_t m = static_cast<size_t>(ALast) + 1; !rows.ToEnd && m < AShifts.size(); ++m)
        rows.ToEnd = AShifts[m].first != 0 || AShifts[m].second != 0;
    return rows;
}

// The scene after the items changed in place: paint order, layers and the canvas's size,
// without the lifecycle run.
// ATailShift: how far the end of the document's last block moved (the canvas grows by it:
// the margins below the last item show in no item). ABounds: each item's visual bounds, by
// its index before the paint order.
void FinishEditableScene(
    THtmlViewerViewport& v, float AWidth, bool AKeepLayers, const float* ATailShift, std::vector<TRectF>&& ABounds)
{
    ResetImageEditState(v);
    auto phaseStarted = TClock::now();
    SortItemsIntoPaintOrder(v.FItems);
    // The bounds go with the items only where the paint order kept every item in place.
    bool inPlace = ABounds.size() == v.FItems.size();
    for (size_t i = 0; inPlace && i < v.FItems.size(); ++i)
        inPlace = v.FItems[i].SourceBlockIndex == static_cast<int32_t>(i);
    v.FPreparedItemVisualBounds.clear();
    if (inPlace)
        v.FPreparedItemVisualBounds = std::move(ABounds);
    v.FLastPrepareItemsMs = MsSince(phaseStarted);
    phaseStarted = TClock::now();
    BuildPaintLayers(v, AKeepLayers);
    v.FLastBuildPaintLayersMs = MsSince(phaseStarted);
    v.FLastPrePaintMs = v.FLastPrepareItemsMs + v.FLastBuildPaintLayersMs;
    float height = 0;
    for (const THtmlPaintItem& item : v.FItems)
        height = std::max(height, item.Rect.Bottom);
    height = v.GetCanvasContentHeight(ExtendContentHeightToItems(height, v.FItems, &v, 8));
    // The flow ends below the last item by the margins after it, which no item shows: the
    // document grew by the distance the end of its last block moved.
    if (ATailShift != nullptr && v.Canvas() != nullptr) {
        const float before = static_cast<float>(v.Canvas()->height());
        if (before > v.GetCanvasContentHeight(1) + 0.5f)
            height = v.GetCanvasContentHeight(std::max(height, before + *ATailShift));
    }
    v.EnsureCanvas();
    {
        v.FSuppressResizeRebuild = true;
        TSuppressResize restore { v };
        v.Canvas()->resize(static_cast<int>(std::max(1.0f, AWidth)), static_cast<int>(std::ceil(height)));
    }
    ResetDocumentLifecycle(v);
    SetDocumentLifecyclePhase(v, hdlpComplete);
}

}

bool TryApplyEditableStructuralUpdate(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml)
{
    return ApplyEditableStructure(AViewport, ARange, ACaretRange, AUpdatedHtml, AUpdatedHtml, false);
}

bool TryApplyEditableStructuralFragment(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& AFragmentHtml)
{
    return ApplyEditableStructure(AViewport, ARange, ACaretRange, AUpdatedHtml, AFragmentHtml, true);
}

bool ApplyEditableStructure(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& ALayoutHtml,
    bool AFragment)
{
    THtmlViewerViewport& v = AViewport;
    // 1. An edit inside a table cell.
    if (AFragment && TryApplyEditableTableStructure(v, ARange, ACaretRange, AUpdatedHtml, ALayoutHtml))
        return true;
    // 2.
    if (!v.FEditable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId
        || ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 || IsBlankStructureText(ALayoutHtml))
        return false;
    if (!AFragment && (IsBlankStructureText(AUpdatedHtml) || !IsBlankStructureText(v.FEmbeddedStylesText)))
        return false;
    if (v.FBlocks.empty() || v.FItems.size() != v.FBlocks.size())
        return false;
    // 3. The edited block: the one whose own runs hold the caret's node.
    int32_t b = -1;
    const int32_t blockCount = static_cast<int32_t>(v.FBlocks.size());
    if (v.FEditableTextCachedCellIndex < 0 && v.FEditableTextCachedRunIndex >= 0 && v.FEditableTextCachedBlockIndex >= 0
        && v.FEditableTextCachedBlockIndex < blockCount) {
        const auto& runs = v.FBlocks[static_cast<size_t>(v.FEditableTextCachedBlockIndex)].Runs;
        if (v.FEditableTextCachedRunIndex < static_cast<int32_t>(runs.size())
            && runs[static_cast<size_t>(v.FEditableTextCachedRunIndex)].SourceNodeId == ARange.StartNodeId)
            b = v.FEditableTextCachedBlockIndex;
    }
    if (b < 0) {
        int32_t matches = 0;
        for (int32_t i = 0; i < blockCount; ++i) {
            for (const THtmlLayoutRun& run : v.FBlocks[static_cast<size_t>(i)].Runs) {
                if (run.SourceNodeId == ARange.StartNodeId) {
                    ++matches;
                    b = i;
                }
            }
        }
        if (matches != 1)
            return false;
    }
    // The fragment's blocks go into the viewer's own list in the edited block's place (below,
    // once nothing but the kernel's boxes can refuse): the list becomes the viewer's own
    // first (a copy only while another holder shares it). The kernel's splice is told the
    // revision from before.
    const uint64_t blocksRevision = v.FBlocks.Revision();
    THtmlLayoutBlocks* ownBlocks = AFragment ? &v.FBlocks.Mutable() : nullptr;
    // 4. A plain text block.
    const THtmlPaintItem& editedItem = v.FItems[static_cast<size_t>(b)];
    const THtmlLayoutBlock& edited = v.FBlocks[static_cast<size_t>(b)];
    if (editedItem.Kind != mpiText || editedItem.SourceBlockIndex != b || editedItem.SourceBlockCount != 1
        || edited.FloatKind != mfNone || IsAbsolutelyPositionedBlock(edited) || !IsBlankStructureText(edited.NestedHtml)
        || !edited.Table().CellItems.empty())
        return false;
    // 5.
    const auto totalStarted = TClock::now();
    auto phaseStarted = totalStarted;
    const float width = v.GetDocumentViewportWidth();
    // Laid out in the mode of the document it belongs to.
    const TDoctypelessModeScope documentMode(ViewportState(AViewport).FDocumentMode);
    THtmlLayoutBlocks fresh = BuildHtmlLayout(ALayoutHtml, width, 0, {});
    const int64_t fragmentLayoutMs = MsSince(phaseStarted);
    v.FLastEditLaidOutBlocks = static_cast<int32_t>(fresh.size());
    // 6.
    THtmlLayoutBlocks wholeBlocks;
    int32_t delta = 0;
    if (AFragment) {
        if (fresh.empty() || fresh.size() > 2)
            return false;
        const int32_t levelShift = edited.Level - fresh[0].Level;
        if (levelShift != 0) {
            for (THtmlLayoutBlock& block : fresh)
                block.Level += levelShift;
        }
        RebaseFragmentBlockPaths(edited, ACaretRange.StartNodeId, fresh);
        // Laid out on its own, the fragment's outer blocks collapse their margins with its
        // body's; in the document the outer edges keep the edited block's margins.
        fresh.front().MarginTop = edited.MarginTop;
        fresh.back().MarginBottom = edited.MarginBottom;
        delta = static_cast<int32_t>(fresh.size()) - 1;
    } else {
        delta = static_cast<int32_t>(fresh.size()) - blockCount;
        // Swapped, not moved: the fragment's path below moves fresh again, and a check of
        // moved objects cannot tell that the two paths never meet.
        wholeBlocks.swap(fresh);
    }
    // 7-8. The edited block plus at most one new block of its kind; nothing else changed kind
    // (a fragment leaves every other block as it is).
    if (delta < 0 || delta > 1 || (!AFragment && b + delta >= static_cast<int32_t>(wholeBlocks.size())))
        return false;
    const auto target = [&](int32_t AOld) { return AOld < b ? AOld : AOld + delta; };
    for (int32_t m = 0; !AFragment && m < blockCount; ++m) {
        if (m == b)
            continue;
        const int32_t t = target(m);
        if (t >= static_cast<int32_t>(wholeBlocks.size())
            || wholeBlocks[static_cast<size_t>(t)].Kind != v.FBlocks[static_cast<size_t>(m)].Kind)
            return false;
    }
    const THtmlLayoutBlocks& editBlocks = AFragment ? fresh : wholeBlocks;
    const size_t editFrom = AFragment ? 0 : static_cast<size_t>(b);
    if (editBlocks[editFrom].Kind != edited.Kind || (delta == 1 && editBlocks[editFrom + 1].Kind != edited.Kind))
        return false;
    // 9. Enter with the caret at the end of the paragraph's text keeps the tokens.
    bool keepTokens = false;
    if (AFragment && delta == 1 && v.FSelectionTokensValid) {
        for (const THtmlLayoutRun& run : edited.Runs) {
            if (run.SourceNodeId == ARange.StartNodeId
                && (run.SourceTextOffset + run.SourceTextLength == ARange.StartTextOffset
                    || (run.IsEditorPlaceholder && ARange.StartTextOffset == 0)))
                keepTokens = true;
        }
    }
    const THtmlSelectableTextTokens& keptTokens = v.FSelectionTokens;
    // 10. The fragment's blocks in the edited block's place; from here on a refusal puts the
    // edited block back. The edited block as it was is the spliced list's old block.
    TSplicedBlocks spliced;
    if (AFragment)
        spliced.Splice(*ownBlocks, b, 1, std::move(fresh));
    const THtmlLayoutBlock& oldEdited = AFragment ? spliced.Old(0) : edited;
    THtmlLayoutBlocks& combined = AFragment ? *ownBlocks : wholeBlocks;
    phaseStarted = TClock::now();
    // A fragment replaced block b alone; the blocks around are the kernel's, moved. The
    // fragments behind the edit move out of the viewer's kernel, which this one replaces:
    // what it keeps tells where its blocks were, all the road reads of it below, and the
    // whole layout after a refusal builds anew.
    THtmlLayoutKernel kernel = AFragment
        ? ComputeLayoutKernelTakingTail(combined, width, v.FLayoutKernel, THtmlKernelSplice { blocksRevision, b, 1, 1 + delta })
        : BuildLayoutKernel(combined, width, v.FLayoutKernel);
    const int64_t kernelMs = MsSince(phaseStarted);
    // 11. Every other block keeps its item, moved with its box. A fragment leaves the other
    // blocks' runs as they were: their items stay in the viewer's list and move (step 12b)
    // once nothing can refuse any more; here only their boxes are checked.
    phaseStarted = TClock::now();
    std::vector<THtmlPaintItem> items(AFragment ? 0 : combined.size());
    std::vector<TRectF> bounds(AFragment ? 0 : combined.size());
    std::vector<std::pair<float, float>> shifts(static_cast<size_t>(blockCount));
    for (int32_t m = 0; m < blockCount; ++m) {
        if (m == b)
            continue;
        const int32_t t = target(m);
        TRectF before, after;
        if (!OuterBox(v.FLayoutKernel, m, before) || !OuterBox(kernel, t, after) || !SameSize(before, after))
            return false;
        shifts[static_cast<size_t>(m)] = { after.Left - before.Left, after.Top - before.Top };
        if (AFragment)
            continue;
        THtmlPaintItem item = v.FItems[static_cast<size_t>(m)];
        if (!RebindPaintItemSources(v.FBlocks[static_cast<size_t>(m)], combined[static_cast<size_t>(t)], t, item))
            return false;
        item.PaintOrder = t;
        bounds[static_cast<size_t>(t)]
            = TranslatePaintItemWithVisualBounds(item, after.Left - before.Left, after.Top - before.Top);
        items[static_cast<size_t>(t)] = std::move(item);
    }
    int64_t retainedMs = MsSince(phaseStarted);
    // 12. The edited block's item (kept when nothing about it changed) and the new block's.
    // The scene builder places an item where the flow puts it, which can lie off its
    // kernel box (collapsed margins); new items keep the edited item's offset from its box
    // so that they line up with the items around them.
    phaseStarted = TClock::now();
    float flowDx = 0, flowDy = 0;
    if (TRectF editedBox; OuterBox(v.FLayoutKernel, b, editedBox)) {
        flowDx = editedItem.Rect.Left - editedBox.Left;
        flowDy = editedItem.Rect.Top - editedBox.Top;
    }
    // The items follow the flow where the blocks around moved alike (see
    // FlowPlacesReplacedItems).
    const bool flowPlaced = FlowPlacesReplacedItems(shifts, b, b);
    float flowTop = editedItem.Rect.Top;
    std::vector<THtmlPaintItem> built(static_cast<size_t>(delta + 1));
    for (int32_t l = 0; l <= delta; ++l) {
        const int32_t t = b + l;
        TRectF box;
        if (!OuterBox(kernel, t, box))
            return false;
        const float top = flowPlaced ? flowTop : box.Top + flowDy;
        bool reused = false;
        if (AFragment && l == 0) {
            THtmlPaintItem copy = v.FItems[static_cast<size_t>(b)];
            TRectF before;
            if (RebindPaintItemSources(oldEdited, combined[static_cast<size_t>(t)], t, copy)
                && OuterBox(v.FLayoutKernel, b, before) && SameSize(box, before)) {
                TranslatePaintItem(copy, box.Left - before.Left, flowPlaced ? top - copy.Rect.Top : box.Top - before.Top);
                copy.SourceBlockIndex = t;
                copy.SourceBlockCount = 1;
                copy.PaintOrder = t;
                built[static_cast<size_t>(l)] = std::move(copy);
                reused = true;
            }
        }
        if (!reused) {
            THtmlPaintItem item = BuildTextPaintItemForBlock(combined[static_cast<size_t>(t)], box.Left + flowDx, top,
                std::max(1.0f, box.Right - box.Left), {});
            if (item.Kind != mpiText || item.TextTokens.empty())
                return false;
            item.SourceBlockIndex = t;
            item.SourceBlockCount = 1;
            item.PaintOrder = t;
            built[static_cast<size_t>(l)] = std::move(item);
        }
        if (l < delta)
            flowTop = built[static_cast<size_t>(l)].Rect.Bottom
                + CollapsedMargin(combined[static_cast<size_t>(t)].MarginBottom, combined[static_cast<size_t>(t) + 1].MarginTop);
    }
    if (flowPlaced) {
        const float moved = built[static_cast<size_t>(delta)].Rect.Bottom - editedItem.Rect.Bottom;
        for (int32_t m = 0; m < blockCount; ++m) {
            if (m == b)
                continue;
            const float dy = m < b ? 0.0f : moved;
            // Without a fragment the other items moved by the kernel's shift already (step 11).
            const float extra = dy - shifts[static_cast<size_t>(m)].second;
            if (!AFragment && (shifts[static_cast<size_t>(m)].first != 0 || extra != 0)) {
                const size_t t = static_cast<size_t>(target(m));
                bounds[t] = TranslatePaintItemWithVisualBounds(items[t], -shifts[static_cast<size_t>(m)].first, extra);
            }
            shifts[static_cast<size_t>(m)] = { 0.0f, dy };
        }
    }
    const int64_t editedMs = MsSince(phaseStarted);
    // 13. Extending the tokens after Enter at the end of the paragraph, judged against the
    // old layout: the new paragraph's tokens go in after the caret's node, the tokens of
    // the later blocks move by the one shift every later block moved by.
    bool extended = false;
    size_t insertAt = 0;
    THtmlSelectableTextTokens added;
    float shiftX = 0, shiftY = 0;
    if (keepTokens && delta == 1 && !built[1].TextTokens.empty()) {
        extended = [&] {
            // After the caret node's last token: from its kept span where there is one (the
            // tokens behind it are not read, so their shift stays pending), else by a walk.
            THtmlViewerViewport::TTokenSpan span;
            bool found = TryGetKeptNodeTokenSpan(v, ARange.StartNodeId, keptTokens, span);
            if (found) {
                insertAt = span.Last + size_t { 1 };
            } else {
                for (size_t i = 0; i < keptTokens.size(); ++i) {
                    if (keptTokens[i].SourceNodeId == ARange.StartNodeId) {
                        insertAt = i + 1;
                        found = true;
                    }
                }
            }
            if (!found)
                return false;
            AppendItemSelectableTokens(built[1], added);
            if (added.empty())
                return false;
            for (const THtmlSelectableTextToken& token : added) {
                if (token.SourceNodeId != ACaretRange.StartNodeId)
                    return false;
            }
            // The shift of each block as its item moved (the kernel's, or the flow's).
            return OneShiftBehindTheEdit(shifts, b, b, shiftX, shiftY);
        }();
    }
    // Elsewhere in the paragraph (or when the extension refused) the edited item's tokens
    // give way to the new items', as after a blocks fragment: a split in the middle of a
    // paragraph of a long document collects no token of the others again.
    size_t tokensFrom = insertAt, tokensTo = insertAt;
    const bool patched = extended
        || (AFragment && PatchReplacedTokens(v, b, b, shifts, built, tokensFrom, tokensTo, added, shiftX, shiftY));
    // The flow's end moves with the document's last block: a kept one by its shift, the
    // edited one (with the block it added) by what its bottom moved.
    const float tailShift = b + 1 < blockCount ? shifts[static_cast<size_t>(blockCount - 1)].second
                                               : built.back().Rect.Bottom - editedItem.Rect.Bottom;
    // The rows the gathered repaint takes (the built items are in place already).
    const TEditRows damage = ReplacedItemRows(v, b, b, built, shifts, delta != 0);
    // 14. Nothing refuses from here on: the edited items go into the list, the others move.
    // A fragment changes the viewer's item list in place, its bounds in the memory of the
    // last edit's.
    phaseStarted = TClock::now();
    if (AFragment) {
        bounds = std::move(v.FPreparedItemVisualBounds);
        SpliceEditedItems(v, b, 1, std::move(built), shifts, bounds);
    } else {
        for (int32_t l = 0; l <= delta; ++l) {
            const size_t t = static_cast<size_t>(b + l);
            items[t] = std::move(built[static_cast<size_t>(l)]);
            bounds[t] = ComputePaintItemVisualBounds(items[t]);
        }
    }
    retainedMs += MsSince(phaseStarted);
    v.FLastSceneItemsMs = MsSince(totalStarted);
    // 15. Commit.
    if (!AUpdatedHtml.empty())
        v.FHtml = AUpdatedHtml;
    spliced.Commit();
    // In place when extended: the new paragraph's tokens go in, the later ones move by the shift.
    CommitEditableLayout(v, std::move(combined), std::move(kernel), std::move(AFragment ? v.FItems : items), patched,
        tokensFrom, tokensTo, std::move(added), shiftX, shiftY);
    FinishEditableScene(v, width, AFragment, &tailShift, std::move(bounds));
    v.NoteEditDamage(damage.Top, damage.Bottom, damage.ToEnd);
    char trace[320];
    std::snprintf(trace, sizeof trace,
        "editable-structure blocks=%d delta=%d fragment=%s snapshot=%s items=%lld fragment_layout=%lldms "
        "kernel=%lldms retained=%lldms edited=%lldms layers=%lld",
        static_cast<int>(v.FBlocks.size()), delta, AFragment ? "True" : "False",
        AUpdatedHtml.empty() ? "deferred" : "current", static_cast<long long>(v.FLastSceneItemsMs),
        static_cast<long long>(fragmentLayoutMs), static_cast<long long>(kernelMs), static_cast<long long>(retainedMs),
        static_cast<long long>(editedMs), static_cast<long long>(v.FLastBuildPaintLayersMs));
    v.FLastLoadTrace = trace;
    v.RepaintCanvas();
    return SetEditingSelectionSourceRange(v, ACaretRange);
}

namespace {

// The blocks that hold a node's runs: exactly one, else -1.
int32_t SoleBlockOfNode(const THtmlLayoutBlocks& ABlocks, uint64_t ANodeId)
{
    int32_t found = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(ABlocks.size()); ++i) {
        for (const THtmlLayoutRun& run : ABlocks[static_cast<size_t>(i)].Runs) {
            if (run.SourceNodeId != ANodeId)
                continue;
            if (found >= 0 && found != i)
                return -1;
            found = i;
            break;
        }
    }
    return found;
}

bool IsPlainTextBlock(const THtmlLayoutBlock& ABlock)
{
    return ABlock.FloatKind == mfNone && !IsAbsolutelyPositionedBlock(ABlock) && IsBlankStructureText(ABlock.NestedHtml)
        && ABlock.Table().CellItems.empty();
}

}

bool TryApplyEditableBlocksFragment(THtmlViewerViewport& AViewport, uint64_t AFirstNodeId, uint64_t ALastNodeId,
    const THtmlTextSourceRange& ASelectionRange, const std::string& AFragmentHtml, uint64_t AContextBeforeNodeId,
    uint64_t AContextAfterNodeId)
{
    THtmlViewerViewport& v = AViewport;
    if (!v.FEditable || AFirstNodeId == 0 || ALastNodeId == 0 || ASelectionRange.StartNodeId == 0
        || IsBlankStructureText(AFragmentHtml) || !IsBlankStructureText(v.FEmbeddedStylesText))
        return false;
    if (v.FBlocks.empty() || v.FItems.size() != v.FBlocks.size())
        return false;
    // 1. The replaced blocks: from the one that holds the first node to the one that holds
    // the last, each a plain text block with an item of its own.
    const int32_t blockCount = static_cast<int32_t>(v.FBlocks.size());
    const int32_t first = SoleBlockOfNode(v.FBlocks, AFirstNodeId);
    const int32_t last = SoleBlockOfNode(v.FBlocks, ALastNodeId);
    if (first < 0 || last < first)
        return false;
    for (int32_t m = first; m <= last; ++m) {
        const THtmlPaintItem& item = v.FItems[static_cast<size_t>(m)];
        if (item.Kind != mpiText || item.SourceBlockIndex != m || item.SourceBlockCount != 1
            || !IsPlainTextBlock(v.FBlocks[static_cast<size_t>(m)]))
            return false;
    }
    // 2. The new blocks, laid out alone: text blocks of the same kind at the same level.
    // Their words are measured and analysed once each, as in a layout of the document:
    // a paste repeats its words, and so does a paragraph.
    TTextWidthMemoScope textWidths;
    const auto totalStarted = TClock::now();
    auto phaseStarted = totalStarted;
    const float width = v.GetDocumentViewportWidth();
    // Laid out in the mode of the document it belongs to.
    const TDoctypelessModeScope documentMode(ViewportState(AViewport).FDocumentMode);
    THtmlLayoutBlocks fresh = BuildHtmlLayout(AFragmentHtml, width, 0, {});
    const int64_t fragmentLayoutMs = MsSince(phaseStarted);
    v.FLastEditLaidOutBlocks = static_cast<int32_t>(fresh.size());
    // The unchanged paragraphs laid out around the changed ones go: from the block of the
    // context behind on, and up to the block of the context in front.
    if (AContextAfterNodeId != 0) {
        const int32_t after = SoleBlockOfNode(fresh, AContextAfterNodeId);
        if (after < 0)
            return false;
        fresh.erase(fresh.begin() + after, fresh.end());
    }
    if (AContextBeforeNodeId != 0) {
        const int32_t before = SoleBlockOfNode(fresh, AContextBeforeNodeId);
        if (before < 0)
            return false;
        fresh.erase(fresh.begin(), fresh.begin() + before + 1);
    }
    if (fresh.empty())
        return false;
    const THtmlLayoutBlock& head = v.FBlocks[static_cast<size_t>(first)];
    const int32_t levelShift = head.Level - fresh[0].Level;
    const int32_t replaced = last - first + 1;
    for (size_t i = 0; i < fresh.size(); ++i) {
        THtmlLayoutBlock& block = fresh[i];
        block.Level += levelShift;
        if (block.Kind != head.Kind || block.Level != head.Level || !IsPlainTextBlock(block))
            return false;
        // The document's paths: the replaced blocks' own, then new children of their parent.
        const std::string source = block.SourceNodePath;
        const std::string parent = block.ParentNodePath;
        const std::string context = block.FormattingContextPath;
        block.SourceNodePath = static_cast<int32_t>(i) < replaced
            ? v.FBlocks[static_cast<size_t>(first) + i].SourceNodePath
            : THtmlNodePath::Child(head.ParentNodePath,
                  NewBlockPathSegment(block, std::to_string(AFirstNodeId) + "-" + std::to_string(i)));
        block.ParentNodePath = head.ParentNodePath;
        if (Velmora::Core::AsciiEqualsIgnoreCase(context, source))
            block.FormattingContextPath = block.SourceNodePath;
        else if (Velmora::Core::AsciiEqualsIgnoreCase(context, parent))
            block.FormattingContextPath = block.ParentNodePath;
    }
    // Laid out alone, the outer blocks collapse their margins with the fragment's body's; in
    // the document the outer edges keep the replaced blocks' margins.
    fresh.front().MarginTop = head.MarginTop;
    fresh.back().MarginBottom = v.FBlocks[static_cast<size_t>(last)].MarginBottom;
    const int32_t freshCount = static_cast<int32_t>(fresh.size());
    const int32_t delta = freshCount - replaced;
    // 3. The new blocks in the replaced ones' place in the viewer's own list (a copy first
    // only while another holder shares it); a refusal puts the replaced blocks back. The
    // kernel's splice is told the revision from before.
    const uint64_t blocksRevision = v.FBlocks.Revision();
    THtmlLayoutBlocks& combined = v.FBlocks.Mutable();
    TSplicedBlocks spliced;
    spliced.Splice(combined, first, replaced, std::move(fresh));
    const auto target = [&](int32_t AOld) { return AOld < first ? AOld : AOld + delta; };
    // 4.
    phaseStarted = TClock::now();
    THtmlLayoutKernel kernel = ComputeLayoutKernelTakingTail(combined, width, v.FLayoutKernel,
        THtmlKernelSplice { blocksRevision, first, replaced, replaced + delta });
    const int64_t kernelMs = MsSince(phaseStarted);
    // 5. Every other block keeps its size; its item only moves (taken over once nothing can
    // refuse any more).
    phaseStarted = TClock::now();
    std::vector<std::pair<float, float>> shifts(static_cast<size_t>(blockCount));
    for (int32_t m = 0; m < blockCount; ++m) {
        if (m >= first && m <= last)
            continue;
        TRectF before, after;
        if (!OuterBox(v.FLayoutKernel, m, before) || !OuterBox(kernel, target(m), after) || !SameSize(before, after))
            return false;
        shifts[static_cast<size_t>(m)] = { after.Left - before.Left, after.Top - before.Top };
    }
    // 6. The new blocks' items, with the replaced item's offset from its kernel box (the
    // scene builder places an item where the flow puts it: collapsed margins).
    float flowDx = 0, flowDy = 0;
    if (TRectF headBox; OuterBox(v.FLayoutKernel, first, headBox)) {
        flowDx = v.FItems[static_cast<size_t>(first)].Rect.Left - headBox.Left;
        flowDy = v.FItems[static_cast<size_t>(first)].Rect.Top - headBox.Top;
    }
    // When the blocks in front stayed and those behind all moved alike, the new items go
    // where the flow puts them: the first where the replaced first stood, each next below
    // the one before by the margins between them, and the blocks behind move by what the
    // bottom moved. The kernel's heights are estimates, which over a long paste add up.
    const bool flowPlaced = FlowPlacesReplacedItems(shifts, first, last);
    float flowTop = v.FItems[static_cast<size_t>(first)].Rect.Top;
    std::vector<THtmlPaintItem> built(static_cast<size_t>(freshCount));
    for (int32_t l = 0; l < freshCount; ++l) {
        const int32_t t = first + l;
        TRectF box;
        if (!OuterBox(kernel, t, box))
            return false;
        const float top = flowPlaced ? flowTop : box.Top + flowDy;
        THtmlPaintItem item = BuildTextPaintItemForBlock(
            combined[static_cast<size_t>(t)], box.Left + flowDx, top, std::max(1.0f, box.Right - box.Left), {});
        if (item.Kind != mpiText || item.TextTokens.empty())
            return false;
        if (l + 1 < freshCount)
            flowTop = item.Rect.Bottom
                + CollapsedMargin(combined[static_cast<size_t>(t)].MarginBottom,
                    combined[static_cast<size_t>(t) + 1].MarginTop);
        item.SourceBlockIndex = t;
        item.SourceBlockCount = 1;
        item.PaintOrder = t;
        built[static_cast<size_t>(l)] = std::move(item);
    }
    if (flowPlaced) {
        const float moved = built.back().Rect.Bottom - v.FItems[static_cast<size_t>(last)].Rect.Bottom;
        for (int32_t m = 0; m < blockCount; ++m) {
            if (m >= first && m <= last)
                continue;
            shifts[static_cast<size_t>(m)] = { 0.0f, m < first ? 0.0f : moved };
        }
    }
    const int64_t editedMs = MsSince(phaseStarted);
    // 7. The selectable tokens patched instead of collected again.
    size_t tokensFrom = 0, tokensTo = 0;
    float shiftX = 0, shiftY = 0;
    THtmlSelectableTextTokens added;
    const bool patchTokens
        = PatchReplacedTokens(v, first, last, shifts, built, tokensFrom, tokensTo, added, shiftX, shiftY);
    // The flow's end moves with the document's last block: a kept one by its shift, the last
    // replaced one by what the bottom of the new ones moved.
    const float tailShift = last + 1 < blockCount ? shifts[static_cast<size_t>(blockCount - 1)].second
                                                  : built.back().Rect.Bottom - v.FItems[static_cast<size_t>(last)].Rect.Bottom;
    const TEditRows damage = ReplacedItemRows(v, first, last, built, shifts, delta != 0);
    // 8. Nothing refuses from here on: the new items go into the viewer's list in place of
    // the replaced ones, the others move; their bounds in the memory of the last edit's.
    phaseStarted = TClock::now();
    std::vector<TRectF> bounds = std::move(v.FPreparedItemVisualBounds);
    SpliceEditedItems(v, first, replaced, std::move(built), shifts, bounds);
    const int64_t retainedMs = MsSince(phaseStarted);
    v.FLastSceneItemsMs = MsSince(totalStarted);
    // 9. Commit.
    spliced.Commit();
    CommitEditableLayout(v, std::move(combined), std::move(kernel), std::move(v.FItems), patchTokens, tokensFrom,
        tokensTo, std::move(added), shiftX, shiftY);
    FinishEditableScene(v, width, true, &tailShift, std::move(bounds));
    v.NoteEditDamage(damage.Top, damage.Bottom, damage.ToEnd);
    char trace[320];
    std::snprintf(trace, sizeof trace,
        "editable-blocks blocks=%d replaced=%d fresh=%d items=%lld fragment_layout=%lldms kernel=%lldms "
        "retained=%lldms edited=%lldms layers=%lld",
        static_cast<int>(v.FBlocks.size()), static_cast<int>(replaced), static_cast<int>(delta + replaced),
        static_cast<long long>(v.FLastSceneItemsMs), static_cast<long long>(fragmentLayoutMs),
        static_cast<long long>(kernelMs), static_cast<long long>(retainedMs), static_cast<long long>(editedMs),
        static_cast<long long>(v.FLastBuildPaintLayersMs));
    v.FLastLoadTrace = trace;
    v.RepaintCanvas();
    // The blocks are shown: a selection the tokens cannot hold as it is (a caret inside
    // the blanks that end a line) is left for the caller to place.
    SetEditingSelectionSourceRange(v, ASelectionRange);
    return true;
}

}
