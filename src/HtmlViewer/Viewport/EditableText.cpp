// The incremental display of an edit inside the text of one block or table cell: the
// text of the edited layout runs is patched in the viewport's own copy of the blocks, the
// edited item's root fragment is flagged for layout, and the lifecycle lays it out again.
//
// Run texts may hold U+2029, the layout's line break, which is not source text: source
// offsets are mapped into a run's text by skipping it. An offset that falls right at a
// break (before or after it is the same source position) or a replaced span that holds a
// break cannot be placed without guessing, so such an edit is refused and the caller
// reloads the edited HTML.

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace HtmlViewer {

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::string_view TextLineBreakChar = "\xE2\x80\xA9"; // U+2029
constexpr std::string_view TextNoBreakSpace = "\xC2\xA0";
constexpr THtmlDocumentDirtyFlags TextEditDirtySet = DirtyLayout | DirtyPrePaint | DirtyPaint;

int64_t TextMsSince(TClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

struct TRunPosition {
    int32_t Block = -1;
    int32_t Cell = -1;
    int32_t Run = -1;
};

std::vector<THtmlLayoutRun>* RunsAt(THtmlLayoutBlocks& ABlocks, int32_t ABlock, int32_t ACell)
{
    if (ABlock < 0 || ABlock >= static_cast<int32_t>(ABlocks.size()))
        return nullptr;
    THtmlLayoutBlock& block = ABlocks[static_cast<size_t>(ABlock)];
    if (ACell < 0)
        return &block.Runs;
    if (ACell >= static_cast<int32_t>(block.Table().CellItems.size()))
        return nullptr;
    return &block.MutableTable().CellItems[static_cast<size_t>(ACell)].Runs;
}

bool IsConsistent(const THtmlLayoutRun& ARun) { return ARun.SourceTextLength == RunSourceLength(ARun); }

// The byte index in AText of source offset AOffset (UTF-16 units, U+2029 not counted);
// false when the offset lies beyond the text or right at a line break.
bool TrySourceOffsetToIndex(std::string_view AText, int32_t AOffset, size_t& AIndex)
{
    size_t offset = 0;
    int32_t units = 0;
    while (units < AOffset) {
        char32_t codePoint = 0;
        if (!Velmora::Core::NextCodePoint(AText, offset, codePoint))
            return false;
        if (codePoint != 0x2029)
            units += codePoint > 0xFFFF ? 2 : 1;
    }
    if (units != AOffset)
        return false;
    // The loop stops before any break that follows the last counted character.
    if (AText.substr(offset, TextLineBreakChar.size()) == TextLineBreakChar)
        return false;
    AIndex = offset;
    return true;
}

// Closes the editable update window on every way out.
struct TEditableTextUpdateWindow {
    THtmlViewerViewport& Viewport;
    ~TEditableTextUpdateWindow()
    {
        Viewport.FEditableAuthoritativeBlockUpdateActive = false;
        Viewport.FEditableTextUpdateActive = false;
        Viewport.FEditableTextRange = {};
        Viewport.FEditableTextReplacement.clear();
    }
};

}

int32_t RunSourceLength(const THtmlLayoutRun& ARun)
{
    int32_t units = 0;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (Velmora::Core::NextCodePoint(ARun.Text, offset, codePoint)) {
        if (codePoint != 0x2029)
            units += codePoint > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool TryApplyEditableTextReplacement(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const std::string& AReplacement, const std::string& AUpdatedHtml, bool ANormalizeLeadingSplitSpace)
{
    THtmlViewerViewport& v = AViewport;
    // 1.
    if (ARange.StartNodeId == 0 || ARange.EndNodeId == 0 || ARange.StartTextOffset < 0 || v.FBlocks.empty()
        || v.FItems.empty() || v.FLayoutFragments.empty())
        return false;
    // 2.
    if (ARange.StartNodeId != ARange.EndNodeId) {
        v.DropLogicalTextNodeIds();
    }
    // 3.
    const auto started = TClock::now();
    // The kernel as the edit finds it: exact for the blocks (but for a block typed into
    // before), and which one it is, to tell afterwards whether the layout left it alone.
    const THtmlLayoutKernel& kernelBefore = v.FLayoutKernel;
    const uint64_t kernelRevision = kernelBefore.BlocksRevision;
    const bool kernelExact = kernelRevision != 0 && kernelRevision == v.FBlocks.Revision();
    const int32_t kernelStaleBlock = kernelBefore.StaleBlock;
    const THtmlNgFragment* kernelFragments = kernelBefore.Fragments.data();
    const THtmlKernelBlockRecords* kernelRecords = kernelBefore.BlockRecords.get();
    // 4. Locate the start and end runs: the cached position, else a scan.
    TRunPosition start, end;
    int32_t startMatches = 0, endMatches = 0;
    if (ARange.StartNodeId == ARange.EndNodeId && ARange.StartNodeId == v.FEditableTextCachedNodeId
        && v.FEditableTextCachedRunIndex >= 0) {
        const std::vector<THtmlLayoutRun>* runs
            = RunsAt(v.FBlocks.Mutable(), v.FEditableTextCachedBlockIndex, v.FEditableTextCachedCellIndex);
        if (runs && v.FEditableTextCachedRunIndex < static_cast<int32_t>(runs->size())
            && (*runs)[static_cast<size_t>(v.FEditableTextCachedRunIndex)].SourceNodeId == ARange.StartNodeId) {
            start = { v.FEditableTextCachedBlockIndex, v.FEditableTextCachedCellIndex, v.FEditableTextCachedRunIndex };
            end = start;
            startMatches = endMatches = 1;
        }
    }
    if (startMatches == 0) {
        const auto visit = [&](const std::vector<THtmlLayoutRun>& ARuns, int32_t ABlock, int32_t ACell) {
            for (size_t r = 0; r < ARuns.size(); ++r) {
                if (ARuns[r].SourceNodeId == ARange.StartNodeId) {
                    ++startMatches;
                    start = { ABlock, ACell, static_cast<int32_t>(r) };
                }
                if (ARuns[r].SourceNodeId == ARange.EndNodeId) {
                    ++endMatches;
                    end = { ABlock, ACell, static_cast<int32_t>(r) };
                }
            }
        };
        for (size_t b = 0; b < v.FBlocks.size(); ++b) {
            const THtmlLayoutBlock& block = v.FBlocks[b];
            visit(block.Runs, static_cast<int32_t>(b), -1);
            for (size_t c = 0; c < block.Table().CellItems.size(); ++c)
                visit(block.Table().CellItems[c].Runs, static_cast<int32_t>(b), static_cast<int32_t>(c));
        }
    }
    if (startMatches != 1 || endMatches != 1 || start.Block != end.Block || start.Cell != end.Cell || start.Run < 0
        || end.Run < start.Run)
        return false;
    // 5.
    if (ARange.StartNodeId == ARange.EndNodeId) {
        v.FEditableTextCachedNodeId = ARange.StartNodeId;
        v.FEditableTextCachedBlockIndex = start.Block;
        v.FEditableTextCachedCellIndex = start.Cell;
        v.FEditableTextCachedRunIndex = start.Run;
    }
    // 6.
    std::vector<THtmlLayoutRun>& runs = *RunsAt(v.FBlocks.Mutable(), start.Block, start.Cell);
    const THtmlLayoutRun& s = runs[static_cast<size_t>(start.Run)];
    const THtmlLayoutRun& e = runs[static_cast<size_t>(end.Run)];
    const bool sameRun = start.Run == end.Run;
    if (s.Kind != mlrText || !IsConsistent(s) || ARange.StartTextOffset < s.SourceTextOffset
        || ARange.StartTextOffset > s.SourceTextOffset + s.SourceTextLength)
        return false;
    if (e.Kind != mlrText || !IsConsistent(e) || ARange.EndTextOffset < e.SourceTextOffset
        || ARange.EndTextOffset > e.SourceTextOffset + e.SourceTextLength)
        return false;
    if (sameRun && ARange.EndTextOffset < ARange.StartTextOffset)
        return false;
    for (int32_t r = start.Run + 1; r < end.Run; ++r) {
        const THtmlLayoutRun& between = runs[static_cast<size_t>(r)];
        if (between.Kind != mlrText || between.SourceNodeId == 0 || !IsConsistent(between))
            return false;
    }
    // 7. The one paint item that shows the run, and its root fragment.
    int32_t itemIndex = -1;
    for (size_t i = 0; i < v.FItems.size(); ++i) {
        const THtmlPaintItem& item = v.FItems[i];
        const bool shows = start.Cell < 0
            ? item.SourceBlockIndex == start.Block && item.SourceBlockCount == 1
            : (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) && start.Block >= item.SourceBlockIndex
                && start.Block < item.SourceBlockIndex + item.SourceBlockCount;
        if (!shows)
            continue;
        if (itemIndex >= 0)
            return false;
        itemIndex = static_cast<int32_t>(i);
    }
    if (itemIndex < 0 || itemIndex >= static_cast<int32_t>(v.FItemRootFragmentIndexes.size()))
        return false;
    const int32_t rootFragment = v.FItemRootFragmentIndexes[static_cast<size_t>(itemIndex)];
    if (rootFragment < 0 || rootFragment >= static_cast<int32_t>(v.FLayoutFragments.size()))
        return false;
    const int64_t scanMs = TextMsSince(started);
    // The rows the item covered, for the gathered repaint.
    const TRectF oldBounds = ComputePaintItemVisualBounds(v.FItems[static_cast<size_t>(itemIndex)]);
    const size_t itemCount = v.FItems.size();
    // 8. The new texts.
    const bool placeholder = s.IsEditorPlaceholder && sameRun && ARange.StartNodeId == ARange.EndNodeId
        && ARange.StartTextOffset == ARange.EndTextOffset && !AReplacement.empty();
    std::string newStart, newEnd;
    if (placeholder) {
        newStart = AReplacement;
        newEnd = newStart;
    } else {
        size_t startIndex = 0, endIndex = 0;
        if (!TrySourceOffsetToIndex(s.Text, ARange.StartTextOffset - s.SourceTextOffset, startIndex))
            return false;
        const std::string& endText = sameRun ? s.Text : e.Text;
        if (!TrySourceOffsetToIndex(endText, ARange.EndTextOffset - e.SourceTextOffset, endIndex))
            return false;
        if (sameRun) {
            if (std::string_view(s.Text).substr(startIndex, endIndex - startIndex).find(TextLineBreakChar)
                != std::string_view::npos)
                return false;
            newStart = s.Text.substr(0, startIndex) + AReplacement + s.Text.substr(endIndex);
            if (ANormalizeLeadingSplitSpace && startIndex == 0 && endIndex == 0 && !AReplacement.empty()
                && newStart.size() > AReplacement.size()
                && std::string_view(newStart).substr(AReplacement.size(), TextNoBreakSpace.size()) == TextNoBreakSpace)
                newStart.replace(AReplacement.size(), TextNoBreakSpace.size(), " ");
            newEnd = newStart;
        } else {
            if (std::string_view(s.Text).substr(startIndex).find(TextLineBreakChar) != std::string_view::npos
                || std::string_view(e.Text).substr(0, endIndex).find(TextLineBreakChar) != std::string_view::npos)
                return false;
            newStart = s.Text.substr(0, startIndex) + AReplacement;
            newEnd = e.Text.substr(endIndex);
        }
    }
    // 9.
    if (AReplacement.find_first_of("\r\n") != std::string::npos)
        return false;
    const bool emptyResult = newStart.empty() && newEnd.empty();
    const float width = v.GetDocumentViewportWidth();
    if (emptyResult) {
        // 10. Nothing of the runs is left: the edited document is laid out whole.
        if (AUpdatedHtml.empty())
            return false;
        // Laid out in the mode of the document it belongs to.
        const TDoctypelessModeScope documentMode(ViewportState(AViewport).FDocumentMode);
        THtmlLayoutBlocks blocks = BuildHtmlLayout(AUpdatedHtml, width, 0, {});
        if (blocks.size() != v.FBlocks.size())
            return false;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].Kind != v.FBlocks[b].Kind)
                return false;
        }
        v.FBlocks = std::move(blocks);
    } else {
        // 11. The viewport's blocks, items and kernel are its own values, so the runs
        // are patched in place.
        THtmlLayoutRun& startRun = runs[static_cast<size_t>(start.Run)];
        startRun.Text = newStart;
        startRun.SourceTextLength = RunSourceLength(startRun);
        THtmlLayoutBlock& block = v.FBlocks.Mutable()[static_cast<size_t>(start.Block)];
        if (placeholder) {
            startRun.IsEditorPlaceholder = false;
            startRun.FontColor
                = start.Cell >= 0 ? block.Table().CellItems[static_cast<size_t>(start.Cell)].FontColor : block.FontColor;
        }
        if (!sameRun) {
            for (int32_t r = start.Run + 1; r < end.Run; ++r) {
                runs[static_cast<size_t>(r)].Text.clear();
                runs[static_cast<size_t>(r)].SourceTextLength = 0;
            }
            THtmlLayoutRun& endRun = runs[static_cast<size_t>(end.Run)];
            endRun.Text = newEnd;
            endRun.SourceTextLength = RunSourceLength(endRun);
        }
        if (start.Cell >= 0) {
            THtmlLayoutCell& cell = block.MutableTable().CellItems[static_cast<size_t>(start.Cell)];
            cell.Text.clear();
            for (const THtmlLayoutRun& run : cell.Runs)
                cell.Text += run.Text;
            if (start.Cell < static_cast<int32_t>(block.Table().Cells.size()))
                block.MutableTable().Cells[static_cast<size_t>(start.Cell)] = cell.Text;
        }
    }
    v.FEditableSceneDetached = true;
    // 12.
    if (!AUpdatedHtml.empty())
        v.FHtml = AUpdatedHtml;
    ++v.FDocumentGeneration;
    ++v.FImageSceneWarmGeneration;
    const int64_t prepareMs = TextMsSince(started) - scanMs;
    // 13. The update window the layout phase reads.
    {
        TEditableTextUpdateWindow window { v };
        v.FEditableTextUpdateActive = true;
        v.FEditableAuthoritativeBlockUpdateActive = emptyResult || placeholder;
        v.FEditableTextRange = ARange;
        v.FEditableTextReplacement = AReplacement;
        EnsureFragmentDirtyFlags(v);
        if (emptyResult) {
            for (const int32_t fragment : v.FItemRootFragmentIndexes) {
                if (fragment >= 0 && fragment < static_cast<int32_t>(v.FDirtyFragmentFlags.size()))
                    v.FDirtyFragmentFlags[static_cast<size_t>(fragment)] |= TextEditDirtySet;
            }
        } else if (rootFragment < static_cast<int32_t>(v.FDirtyFragmentFlags.size())) {
            v.FDirtyFragmentFlags[static_cast<size_t>(rootFragment)] |= TextEditDirtySet;
        }
        AddDocumentDirtyFlags(v, TextEditDirtySet);
        const auto lifecycleStarted = TClock::now();
        RunEditingDocumentLifecycle(v);
        const int64_t lifecycleMs = TextMsSince(lifecycleStarted);
        char head[160];
        std::snprintf(head, sizeof head, "editable-text scan=%lldms prepare=%lldms lifecycle=%lldms partial=%s snapshot=%s ",
            static_cast<long long>(scanMs), static_cast<long long>(prepareMs), static_cast<long long>(lifecycleMs),
            v.FLastLayoutUsedPartialUpdate ? "True" : "False", AUpdatedHtml.empty() ? "deferred" : "current");
        v.FLastLoadTrace = head + v.FLastLoadTrace;
    }
    // 14. A kernel the layout kept as it was is still exact for every block but the edited
    // one, whose boxes did not move: an Enter in that block next splices it (and the tail
    // behind it) instead of placing every block again.
    const bool kernelKept = v.FLayoutKernel.BlocksRevision == kernelRevision
        && v.FLayoutKernel.Fragments.data() == kernelFragments && v.FLayoutKernel.BlockRecords.get() == kernelRecords;
    if (kernelExact && !emptyResult && (kernelStaleBlock < 0 || kernelStaleBlock == start.Block) && kernelKept) {
        v.FLayoutKernel.BlocksRevision = v.FBlocks.Revision();
        v.FLayoutKernel.StaleBlock = start.Block;
    }
    // The gathered repaint: the item's rows, before and after; and all below them unless
    // the layout kept every other box where it was (the same kernel, the same items, the
    // item as tall as before).
    if (!emptyResult && v.FItems.size() == itemCount && itemIndex < static_cast<int32_t>(itemCount)) {
        const THtmlPaintItem& item = v.FItems[static_cast<size_t>(itemIndex)];
        const TRectF newBounds = ComputePaintItemVisualBounds(item);
        const bool sameItem = start.Cell < 0 ? item.SourceBlockIndex == start.Block && item.SourceBlockCount == 1
                                             : start.Block >= item.SourceBlockIndex
                && start.Block < item.SourceBlockIndex + item.SourceBlockCount;
        const bool stayed = kernelKept && sameItem && std::fabs(newBounds.Top - oldBounds.Top) < 0.01f
            && std::fabs(newBounds.Bottom - oldBounds.Bottom) < 0.01f;
        v.NoteEditDamage(std::min(oldBounds.Top, newBounds.Top), std::max(oldBounds.Bottom, newBounds.Bottom), !stayed);
    }
    // 15.
    return true;
}

}
