// Structural edits shown incrementally: Enter, Shift+Enter, a deletion or an undo that
// reshapes the paragraph at the caret. Only the edited block (or, for the fragment
// variant, the HTML of the edited block or blocks) is laid out again; the result is taken
// only when it differs from the old layout in the edited block alone, optionally followed
// by one new block. Every other paint item is kept and only moved; the edited block's
// item is rebuilt (or kept when its runs and size did not change) and the new block gets
// a new item. After Enter at the end of a paragraph the selectable tokens are extended
// instead of collected again. The scene is finished here (paint order, layers, canvas)
// without the lifecycle run. Every refusal leaves the viewer unchanged.

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/EditingTokens.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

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
            block.SourceNodePath = THtmlNodePath::Child(
                AEdited.ParentNodePath, "block[vel-editor-" + std::to_string(ACaretNodeId) + "]");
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
    if (AOld.Runs.size() != ANew.Runs.size() || !AItem.CellItems.empty() || !AItem.Cells.empty()
        || !AItem.CellRects.empty() || !AItem.TableRowRects.empty())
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

// The blocks around the edited one go into the new list by move, not by copy; unless the
// update is committed they go back to the viewer's list.
struct TLentBlocks {
    THtmlLayoutBlocks* Viewer = nullptr;
    THtmlLayoutBlocks& Combined;
    int32_t Edited = -1;
    int32_t Delta = 0;
    bool Lent = false;
    ~TLentBlocks()
    {
        if (!Lent || Viewer == nullptr)
            return;
        for (int32_t m = 0; m < static_cast<int32_t>(Viewer->size()); ++m) {
            if (m != Edited)
                (*Viewer)[static_cast<size_t>(m)] = std::move(Combined[static_cast<size_t>(m < Edited ? m : m + Delta)]);
        }
    }
};

struct TSuppressResize {
    THtmlViewerViewport& Viewport;
    ~TSuppressResize() { Viewport.FSuppressResizeRebuild = false; }
};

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
    // The fragment's neighbours are lent to the new block list below: the viewer's blocks
    // become its own first (a copy only while another holder shares them).
    THtmlLayoutBlocks* ownBlocks = AFragment ? &v.FBlocks.Mutable() : nullptr;
    // 4. A plain text block.
    const THtmlPaintItem& editedItem = v.FItems[static_cast<size_t>(b)];
    const THtmlLayoutBlock& edited = v.FBlocks[static_cast<size_t>(b)];
    if (editedItem.Kind != mpiText || editedItem.SourceBlockIndex != b || editedItem.SourceBlockCount != 1
        || edited.FloatKind != mfNone || IsAbsolutelyPositionedBlock(edited) || !IsBlankStructureText(edited.NestedHtml)
        || !edited.CellItems.empty())
        return false;
    // 5.
    const auto totalStarted = TClock::now();
    auto phaseStarted = totalStarted;
    const float width = v.GetDocumentViewportWidth();
    THtmlLayoutBlocks fresh = BuildHtmlLayout(ALayoutHtml, width, 0, {});
    const int64_t fragmentLayoutMs = MsSince(phaseStarted);
    // 6.
    THtmlLayoutBlocks combined;
    int32_t delta = 0;
    TLentBlocks lent { ownBlocks, combined };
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
        combined.reserve(v.FBlocks.size() + static_cast<size_t>(delta));
        combined.insert(combined.end(), std::make_move_iterator(ownBlocks->begin()),
            std::make_move_iterator(ownBlocks->begin() + b));
        combined.insert(combined.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        combined.insert(combined.end(), std::make_move_iterator(ownBlocks->begin() + b + 1),
            std::make_move_iterator(ownBlocks->end()));
        lent.Edited = b;
        lent.Delta = delta;
        lent.Lent = true;
    } else {
        delta = static_cast<int32_t>(fresh.size()) - blockCount;
        combined = std::move(fresh);
    }
    // 7-8. The edited block plus at most one new block of its kind; nothing else changed kind.
    if (delta < 0 || delta > 1 || b + delta >= static_cast<int32_t>(combined.size()))
        return false;
    const auto target = [&](int32_t AOld) { return AOld < b ? AOld : AOld + delta; };
    for (int32_t m = 0; m < blockCount; ++m) {
        if (m == b)
            continue;
        const int32_t t = target(m);
        if (t >= static_cast<int32_t>(combined.size())
            || combined[static_cast<size_t>(t)].Kind != v.FBlocks[static_cast<size_t>(m)].Kind)
            return false;
    }
    if (combined[static_cast<size_t>(b)].Kind != edited.Kind
        || (delta == 1 && combined[static_cast<size_t>(b + 1)].Kind != edited.Kind))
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
    // 10.
    phaseStarted = TClock::now();
    THtmlLayoutKernel kernel = BuildLayoutKernel(combined, width);
    const int64_t kernelMs = MsSince(phaseStarted);
    // 11. Every other block keeps its item, moved with its box. A fragment leaves the other
    // blocks' runs as they were: their items are taken over (step 12b) once nothing can
    // refuse any more; here only their boxes are checked.
    phaseStarted = TClock::now();
    std::vector<THtmlPaintItem> items(combined.size());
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
        TranslatePaintItem(item, after.Left - before.Left, after.Top - before.Top);
        item.PaintOrder = t;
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
    for (int32_t l = 0; l <= delta; ++l) {
        const int32_t t = b + l;
        TRectF box;
        if (!OuterBox(kernel, t, box))
            return false;
        bool reused = false;
        if (AFragment && l == 0) {
            THtmlPaintItem copy = v.FItems[static_cast<size_t>(b)];
            TRectF before;
            if (RebindPaintItemSources(edited, combined[static_cast<size_t>(t)], t, copy)
                && OuterBox(v.FLayoutKernel, b, before) && SameSize(box, before)) {
                TranslatePaintItem(copy, box.Left - before.Left, box.Top - before.Top);
                copy.SourceBlockIndex = t;
                copy.SourceBlockCount = 1;
                copy.PaintOrder = t;
                items[static_cast<size_t>(t)] = std::move(copy);
                reused = true;
            }
        }
        if (reused)
            continue;
        THtmlPaintItem item = BuildTextPaintItemForBlock(combined[static_cast<size_t>(t)], box.Left + flowDx,
            box.Top + flowDy, std::max(1.0f, box.Right - box.Left), {});
        if (item.Kind != mpiText || item.TextTokens.empty())
            return false;
        item.SourceBlockIndex = t;
        item.SourceBlockCount = 1;
        item.PaintOrder = t;
        items[static_cast<size_t>(t)] = std::move(item);
    }
    const int64_t editedMs = MsSince(phaseStarted);
    // 12b. Nothing refuses from here on: the fragment's neighbours take their items over.
    phaseStarted = TClock::now();
    if (AFragment) {
        for (int32_t m = 0; m < blockCount; ++m) {
            if (m == b)
                continue;
            const int32_t t = target(m);
            THtmlPaintItem& item = items[static_cast<size_t>(t)];
            item = std::move(v.FItems[static_cast<size_t>(m)]);
            item.SourceBlockIndex = t;
            const auto [dx, dy] = shifts[static_cast<size_t>(m)];
            if (dx != 0 || dy != 0)
                TranslatePaintItem(item, dx, dy);
            item.PaintOrder = t;
        }
    }
    retainedMs += MsSince(phaseStarted);
    v.FLastSceneItemsMs = MsSince(totalStarted);
    // 13. Extending the tokens after Enter at the end of the paragraph, judged against the
    // old layout: the new paragraph's tokens go in after the caret's node, the tokens of
    // the later blocks move by the one shift every later block moved by.
    bool extended = false;
    size_t insertAt = 0;
    THtmlSelectableTextTokens added;
    float shiftX = 0, shiftY = 0;
    if (keepTokens && delta == 1 && !items[static_cast<size_t>(b + 1)].TextTokens.empty()) {
        extended = [&] {
            bool found = false;
            for (size_t i = 0; i < keptTokens.size(); ++i) {
                if (keptTokens[i].SourceNodeId == ARange.StartNodeId) {
                    insertAt = i + 1;
                    found = true;
                }
            }
            if (!found)
                return false;
            AppendItemSelectableTokens(items[static_cast<size_t>(b + 1)], added);
            if (added.empty())
                return false;
            for (const THtmlSelectableTextToken& token : added) {
                if (token.SourceNodeId != ACaretRange.StartNodeId)
                    return false;
            }
            bool haveShift = false;
            for (int32_t d = 0; d < blockCount; ++d) {
                if (d == b)
                    continue;
                TRectF before, after;
                if (!OuterBox(v.FLayoutKernel, d, before) || !OuterBox(kernel, d < b ? d : d + 1, after))
                    return false;
                const float dx = after.Left - before.Left, dy = after.Top - before.Top;
                if (d < b) {
                    if (std::fabs(dx) > 0.5f || std::fabs(dy) > 0.5f)
                        return false;
                } else if (!haveShift) {
                    shiftX = dx;
                    shiftY = dy;
                    haveShift = true;
                } else if (std::fabs(dx - shiftX) > 0.5f || std::fabs(dy - shiftY) > 0.5f) {
                    return false;
                }
            }
            return true;
        }();
    }
    // 14. Commit.
    if (!AUpdatedHtml.empty())
        v.FHtml = AUpdatedHtml;
    lent.Lent = false;
    v.FBlocks = std::move(combined);
    v.FLayoutKernel = std::move(kernel);
    v.FItems = std::move(items);
    v.FLogicalTextNodeIdsValid = false;
    v.FLogicalTextNodeIds.clear();
    ++v.FDocumentGeneration;
    ++v.FImageSceneWarmGeneration;
    v.FLastLayoutUsedPartialUpdate = true;
    v.FLastPartialLayoutRejectReason.clear();
    if (extended) {
        // In place: the new paragraph's tokens go in, the later ones move by the shift.
        THtmlSelectableTextTokens& tokens = v.FSelectionTokens;
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()));
        if (shiftX != 0 || shiftY != 0) {
            for (size_t i = insertAt + added.size(); i < tokens.size(); ++i) {
                THtmlSelectableTextToken& token = tokens[i];
                token.Rect = { token.Rect.Left + shiftX, token.Rect.Top + shiftY, token.Rect.Right + shiftX,
                    token.Rect.Bottom + shiftY };
                token.LineOriginX += shiftX;
            }
        }
        v.FSelectionTokensValid = true;
    } else {
        v.FSelectionTokens.clear();
        v.FSelectionTokensValid = false;
    }
    ResetImageEditState(v);
    phaseStarted = TClock::now();
    SortItemsIntoPaintOrder(v.FItems);
    v.FLastPrepareItemsMs = MsSince(phaseStarted);
    phaseStarted = TClock::now();
    BuildPaintLayers(v, AFragment);
    v.FLastBuildPaintLayersMs = MsSince(phaseStarted);
    v.FLastPrePaintMs = v.FLastPrepareItemsMs + v.FLastBuildPaintLayersMs;
    float height = 0;
    for (const THtmlPaintItem& item : v.FItems)
        height = std::max(height, item.Rect.Bottom);
    height = v.GetCanvasContentHeight(ExtendContentHeightToItems(height, v.FItems, &v, 8));
    v.EnsureCanvas();
    {
        v.FSuppressResizeRebuild = true;
        TSuppressResize restore { v };
        v.Canvas()->resize(static_cast<int>(std::max(1.0f, width)), static_cast<int>(std::ceil(height)));
    }
    ResetDocumentLifecycle(v);
    SetDocumentLifecyclePhase(v, hdlpComplete);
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

}
