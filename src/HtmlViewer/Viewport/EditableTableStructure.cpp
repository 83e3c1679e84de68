// Enter or Shift+Enter inside a table cell: the table's HTML is laid out again, and taken
// when it has the same rows and cells as before. The runs that did not change keep their
// source positions; the edited run is split into the text before the caret (bound to the
// old node) and the text after it (bound to the caret's new node). The new row blocks
// replace the old ones and the lifecycle lays the table item out again. Most refusals
// leave their reason in FLastPartialLayoutRejectReason ("table-structure-...").

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <chrono>
#include <cstdio>

namespace HtmlViewer {

namespace {

using TClock = std::chrono::steady_clock;

// Three UTF-8 bytes but a single UTF-16 unit, so byte positions found with it must not be mixed
// with source offsets.
constexpr std::string_view LineBreakChar = "\xE2\x80\xA9"; // U+2029
constexpr std::string_view NoBreakSpace = "\xC2\xA0";
// Set both on the table's root fragment and on the whole document in step 12, so the two always
// ask for the same passes.
constexpr THtmlDocumentDirtyFlags EditDirtySet = DirtyLayout | DirtyPrePaint | DirtyPaint;

bool IsBlankTableText(std::string_view AText) { return Velmora::Core::Trim(AText).empty(); }

bool IsTableItem(const THtmlPaintItem& AItem) { return AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup; }

// Returns the text with each break character cut out and the rest joined, so "ab", break, "cd"
// gives "abcd". The search moves on by the full three bytes of the character, which keeps the
// neighbouring UTF-8 sequences whole. Text without a break comes back unchanged.
std::string WithoutLineBreaks(std::string_view AText)
{
    std::string result;
    size_t from = 0;
    for (size_t at = AText.find(LineBreakChar); at != std::string_view::npos; at = AText.find(LineBreakChar, from)) {
        result.append(AText.substr(from, at - from));
        from = at + LineBreakChar.size();
    }
    result.append(AText.substr(from));
    return result;
}

// Source offsets and lengths count UTF-16 units while run text is UTF-8. "é" is two bytes but one
// unit, and a character outside the basic plane is four bytes and two units.
int32_t Units(std::string_view AText) { return static_cast<int32_t>(Velmora::Core::Utf8ToUtf16(AText).size()); }

// Leaves the source node, offset and length out of the comparison: those are what the caller
// copies from the old run to the new one once the two are found equal.
bool RunsEquivalent(const THtmlLayoutRun& A, const THtmlLayoutRun& B)
{
    return A.Kind == B.Kind && A.Text == B.Text && A.IsStructuralBreak == B.IsStructuralBreak
        && A.IsTabStop == B.IsTabStop && A.IsEditorPlaceholder == B.IsEditorPlaceholder;
}

// Used in step 4 to find the cell that the edit changed. Run order matters, and the run counts are
// compared first so that the loop can index both lists with the same number.
bool CellsEquivalent(const THtmlLayoutCell& A, const THtmlLayoutCell& B)
{
    if (A.Text != B.Text || A.ContentHtml != B.ContentHtml || A.NestedHtml != B.NestedHtml || A.ImageUrl != B.ImageUrl
        || A.Runs.size() != B.Runs.size())
        return false;
    for (size_t r = 0; r < A.Runs.size(); ++r) {
        if (!RunsEquivalent(A.Runs[r], B.Runs[r]))
            return false;
    }
    return true;
}

// State shared by the rebinding of all cells in one update. Both ranges are references, so the
// caller's arguments must outlive it. EditedRun indexes the old cell's runs, not the new ones, and
// Detail collects a trace that ends up in the reject reason.
struct TCellRebind {
    const THtmlTextSourceRange& Range;
    const THtmlTextSourceRange& Caret;
    int32_t EditedRun = -1;
    std::string Detail;
};

// Carries the source positions of the old cell's runs over to the new cell's; for the
// edited cell binds the halves of the split run.
bool RebindCellRuns(const THtmlLayoutCell& AOld, THtmlLayoutCell& ANew, bool AEdited, TCellRebind& ARebind)
{
    std::vector<THtmlLayoutRun>& runs = ANew.Runs;
    // 1. Carry-over.
    size_t cursor = 0;
    // Matches greedily and in order. The cursor moves only past a matched run, so two equal runs
    // cannot claim the same new run. With old runs A, B, C, where B is edited, and new runs A, B1,
    // B2, C, A goes to 0 and C to 3, provided neither half of B equals C.
    for (size_t i = 0; i < AOld.Runs.size(); ++i) {
        // The edited run's text is divided between two nodes, so its old position cannot be copied
        // as a whole; step 8 sets the positions of its halves.
        if (AEdited && static_cast<int32_t>(i) == ARebind.EditedRun)
            continue;
        for (size_t k = cursor; k < runs.size(); ++k) {
            if (RunsEquivalent(AOld.Runs[i], runs[k])) {
                runs[k].SourceNodeId = AOld.Runs[i].SourceNodeId;
                runs[k].SourceTextOffset = AOld.Runs[i].SourceTextOffset;
                runs[k].SourceTextLength = AOld.Runs[i].SourceTextLength;
                cursor = k + 1;
                break;
            }
        }
    }
    // 2.
    if (!AEdited)
        return AOld.Runs.size() == runs.size();
    // 3.
    const int32_t idx = ARebind.EditedRun;
    // The index is checked before it is used, and only a text run can be split at a caret offset.
    if (idx < 0 || idx >= static_cast<int32_t>(AOld.Runs.size()) || AOld.Runs[static_cast<size_t>(idx)].Kind != mlrText)
        return false;
    const THtmlLayoutRun& old = AOld.Runs[static_cast<size_t>(idx)];
    // 4. An empty cell's placeholder that the new layout shows as one run.
    if (old.IsEditorPlaceholder && runs.size() == 1) {
        // A copy, not a reference, because assigning to runs below destroys the element it came
        // from.
        const THtmlLayoutRun only = runs[0];
        const size_t pos = only.Text.find(LineBreakChar);
        // The position is in bytes. For no-break space, break, no-break space it is 2, so the
        // first half keeps 5 bytes including the break and the second half keeps the last space. A
        // break at position 0 has no text before it, and the run is then left whole.
        if (pos != std::string::npos && pos >= 1) {
            THtmlLayoutRun first = only, second = only;
            first.Text = only.Text.substr(0, pos + LineBreakChar.size());
            second.Text = only.Text.substr(pos + LineBreakChar.size());
            first.IsEditorPlaceholder = second.IsEditorPlaceholder = true;
            runs = { first, second };
        } else if (pos == std::string::npos && Units(only.Text) >= 2) {
            // Here the run has two or more units but no break character to cut at. The halves are
            // written out as a space with a break and a lone space, so that step 7 finds a
            // placeholder on each side of a break.
            THtmlLayoutRun first = only, second = only;
            first.Text = std::string(NoBreakSpace) + std::string(LineBreakChar);
            first.PreserveLineBreaks = true;
            second.Text = NoBreakSpace;
            first.IsEditorPlaceholder = second.IsEditorPlaceholder = true;
            runs = { first, second };
        }
    }
    // 5. Prefix and suffix of the old text at the caret.
    const int32_t caret = ARebind.Range.StartTextOffset - old.SourceTextOffset;
    // A placeholder's space is not document text, so it counts as empty here. Only caret 0 then
    // passes the check below, and both halves come out empty.
    const std::u16string oldText
        = old.IsEditorPlaceholder ? std::u16string() : Velmora::Core::Utf8ToUtf16(WithoutLineBreaks(old.Text));
    // The caret is relative to the run: with the run at source offset 5 and the range at 8 it is
    // 3, which cuts "Hello" into "Hel" and "lo". A caret equal to the length is allowed and means
    // Enter at the end of the run.
    if (caret < 0 || caret > static_cast<int32_t>(oldText.size()))
        return false;
    // The cut is made in UTF-16 because the caret counts those units; the same number used as a
    // byte index could fall inside a character.
    const std::string prefix = Velmora::Core::Utf16ToUtf8(oldText.substr(0, static_cast<size_t>(caret)));
    const std::string suffix = Velmora::Core::Utf16ToUtf8(oldText.substr(static_cast<size_t>(caret)));
    // 6.
    ARebind.Detail = "prefix=" + prefix + " suffix=" + suffix + " old=" + std::to_string(AOld.Runs.size())
        + " new=" + std::to_string(runs.size());
    // 7.
    int32_t prefixRun = -1, suffixRun = -1;
    // Turns true at a structural break run or after a text run that contains the break character.
    // The prefix is looked for before that point and the suffix after it, which keeps equal halves
    // such as "a" and "a" apart.
    bool breakSeen = false;
    for (size_t i = 0; i < runs.size(); ++i) {
        const THtmlLayoutRun& run = runs[i];
        if (run.IsStructuralBreak) {
            ARebind.Detail += " [" + std::to_string(i) + ":break:" + run.Text + "]";
            breakSeen = true;
            continue;
        }
        const std::string plain = WithoutLineBreaks(run.Text);
        ARebind.Detail += " [" + std::to_string(i) + ":text:" + plain + ":ph="
            + (run.IsEditorPlaceholder ? "True" : "False") + "]";
        // The first match wins. An empty prefix has no text to compare, so a placeholder run
        // stands for it.
        if (prefixRun < 0 && !breakSeen
            && ((!prefix.empty() && prefix == plain) || (prefix.empty() && run.IsEditorPlaceholder)))
            prefixRun = static_cast<int32_t>(i);
        // Tested before this run's own break is taken into account, so the run that ends the first
        // line cannot also be taken as the suffix. For "Hel" with a break, then "lo", run 0
        // becomes the prefix and run 1 the suffix.
        if (breakSeen && ((!suffix.empty() && suffix == plain) || (suffix.empty() && run.IsEditorPlaceholder))) {
            suffixRun = static_cast<int32_t>(i);
            break;
        }
        if (run.Text.find(LineBreakChar) != std::string::npos)
            breakSeen = true;
    }
    // 8.
    if (suffixRun >= 0) {
        // A missing prefix run does not refuse the update; finding the suffix is enough, since it
        // is the run that receives the caret's node.
        if (prefixRun >= 0) {
            THtmlLayoutRun& run = runs[static_cast<size_t>(prefixRun)];
            run.SourceNodeId = ARebind.Range.StartNodeId;
            run.SourceTextOffset = old.SourceTextOffset;
            // A placeholder's length covers its visible space, usually one unit, while real text
            // takes the length of the prefix without the break.
            run.SourceTextLength = run.IsEditorPlaceholder ? Units(WithoutLineBreaks(run.Text)) : Units(prefix);
        }
        THtmlLayoutRun& run = runs[static_cast<size_t>(suffixRun)];
        run.SourceNodeId = ARebind.Caret.StartNodeId;
        // The text after the caret now begins its own node, so its offset restarts at 0 whatever
        // the old run's offset was.
        run.SourceTextOffset = 0;
        run.SourceTextLength = run.IsEditorPlaceholder ? Units(WithoutLineBreaks(run.Text)) : Units(suffix);
        return true;
    }
    // Enter at the end of the run, where the new layout shows no separate run for the empty second
    // line. The list is rebuilt from the old runs, which already carry their positions, with the
    // edited run replaced by a head and a placeholder tail.
    if (prefixRun >= 0 && suffix.empty()) {
        std::vector<THtmlLayoutRun> rebuilt(AOld.Runs.begin(), AOld.Runs.begin() + idx);
        // If the new layout already has a break, its prefix run is used as it is. Otherwise the
        // old run is copied and the break is appended, so "Hello" becomes "Hello" plus break.
        THtmlLayoutRun head = breakSeen ? runs[static_cast<size_t>(prefixRun)] : old;
        if (!breakSeen)
            head.Text = prefix + std::string(LineBreakChar);
        head.PreserveLineBreaks = true;
        head.IsEditorPlaceholder = prefix.empty();
        head.SourceNodeId = ARebind.Range.StartNodeId;
        // The break is not counted: "Hello" plus break still has length 5.
        head.SourceTextLength = Units(prefix);
        rebuilt.push_back(head);
        THtmlLayoutRun tail = old;
        // The new line needs something to show and to hold the caret, so the tail is one no-break
        // space with length 1 at offset 0 of the caret's node.
        tail.Text = NoBreakSpace;
        tail.PreserveLineBreaks = false;
        tail.IsEditorPlaceholder = true;
        tail.SourceNodeId = ARebind.Caret.StartNodeId;
        tail.SourceTextOffset = 0;
        tail.SourceTextLength = 1;
        rebuilt.push_back(tail);
        rebuilt.insert(rebuilt.end(), AOld.Runs.begin() + idx + 1, AOld.Runs.end());
        runs = std::move(rebuilt);
        return true;
    }
    return false;
}

// Clears the update flags, range and replacement text when the scope ends, also when the lifecycle
// run throws, so that later layouts are not treated as part of this edit.
struct TEditableUpdateWindow {
    THtmlViewerViewport& Viewport;
    ~TEditableUpdateWindow()
    {
        Viewport.FEditableAuthoritativeBlockUpdateActive = false;
        Viewport.FEditableTextUpdateActive = false;
        Viewport.FEditableTextRange = {};
        Viewport.FEditableTextReplacement.clear();
    }
};

// Always returns false, so a refusal can record its reason and leave in one statement.
bool Reject(THtmlViewerViewport& AViewport, const std::string& AReason)
{
    AViewport.FLastPartialLayoutRejectReason = "table-structure-" + AReason;
    return false;
}

}

// Up to step 11 everything happens in local copies, so a refusal there leaves the viewer's blocks
// and HTML as they were.
bool TryApplyEditableTableStructure(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange,
    const THtmlTextSourceRange& ACaretRange, const std::string& AUpdatedHtml, const std::string& AFragmentHtml)
{
    THtmlViewerViewport& v = AViewport;
    // 1.
    if (!v.FEditable || ARange.StartNodeId == 0 || ARange.StartNodeId != ARange.EndNodeId
        || ARange.StartTextOffset != ARange.EndTextOffset || ACaretRange.StartNodeId == 0 || IsBlankTableText(AUpdatedHtml)
        || IsBlankTableText(AFragmentHtml) || v.FBlocks.empty() || v.FItems.empty())
        return Reject(v, "state");
    const int32_t blockCount = static_cast<int32_t>(v.FBlocks.size());
    // 2. The edited run among the layout cells.
    int32_t matches = 0, editedBlock = -1, editedCell = -1, editedRun = -1;
    // A copy, because step 3 may fill it from a paint item and step 4 may give it a placeholder
    // run that the viewer's own blocks do not have.
    THtmlLayoutCell oldCell;
    for (int32_t bi = 0; bi < blockCount; ++bi) {
        const THtmlLayoutBlock& block = v.FBlocks[static_cast<size_t>(bi)];
        for (size_t c = 0; c < block.Table().CellItems.size(); ++c) {
            const auto& runs = block.Table().CellItems[c].Runs;
            for (size_t r = 0; r < runs.size(); ++r) {
                if (runs[r].SourceNodeId == ARange.StartNodeId) {
                    // The search goes on after a hit, so a node shown by several runs is counted
                    // several times and refused in step 5, for example as "match-2".
                    ++matches;
                    editedBlock = bi;
                    editedCell = static_cast<int32_t>(c);
                    editedRun = static_cast<int32_t>(r);
                    oldCell = block.Table().CellItems[c];
                }
            }
        }
    }
    // 3. Else among the cells the table items show.
    if (matches == 0) {
        for (const THtmlPaintItem& item : v.FItems) {
            if (!IsTableItem(item))
                continue;
            // The two lists are read side by side: one holds the runs, the other the row and cell
            // numbers. The shorter one sets the limit.
            const size_t cells = std::min(item.Table().CellItems.size(), item.Table().TableCells.size());
            for (size_t m = 0; m < cells; ++m) {
                const auto& runs = item.Table().CellItems[m].Runs;
                for (size_t r = 0; r < runs.size(); ++r) {
                    if (runs[r].SourceNodeId != ARange.StartNodeId)
                        continue;
                    // Inclusive and clamped to the block list: an item that starts at block 4 with
                    // 3 blocks ends at 6.
                    const int32_t last = std::min(item.SourceBlockIndex + item.SourceBlockCount - 1, blockCount - 1);
                    for (int32_t bi = std::max(0, item.SourceBlockIndex); bi <= last; ++bi) {
                        const THtmlLayoutBlock& block = v.FBlocks[static_cast<size_t>(bi)];
                        if (block.Table().TableRowIndex != item.Table().TableCells[m].RowIndex)
                            continue;
                        const int32_t cell = item.Table().TableCells[m].CellIndex;
                        if (cell >= 0 && cell < static_cast<int32_t>(block.Table().CellItems.size())) {
                            ++matches;
                            editedBlock = bi;
                            editedCell = cell;
                            editedRun = static_cast<int32_t>(r);
                            // Taken from the item and not from the block, since it is the item's
                            // run that holds the edited node's id.
                            oldCell = item.Table().CellItems[m];
                        }
                        break;
                    }
                }
            }
        }
    }
    // 4. Else the edited node is new: the one cell that differs in the table's layout.
    THtmlLayoutBlocks fragment;
    bool laidOut = false;
    const float width = v.GetDocumentViewportWidth();
    if (matches == 0) {
        // Laid out in the mode of the document it belongs to.
        const TDoctypelessModeScope documentMode(ViewportState(AViewport).FDocumentMode);
        fragment = BuildHtmlLayout(AFragmentHtml, width, 0, {});
        // Lets step 9 use this layout again instead of building it twice.
        laidOut = true;
        for (const THtmlLayoutBlock& block : fragment) {
            if (block.Kind != mlbTableRow)
                return false;
        }
        int32_t candidates = 0, candidateBlock = -1, candidateCell = -1;
        for (const THtmlPaintItem& item : v.FItems) {
            if (!IsTableItem(item) || item.SourceBlockCount != static_cast<int32_t>(fragment.size())
                || item.SourceBlockIndex < 0 || item.SourceBlockIndex + item.SourceBlockCount > blockCount)
                continue;
            int32_t differing = 0, lastP = -1, lastC = -1;
            bool dropped = false;
            for (int32_t p = 0; p < item.SourceBlockCount && !dropped; ++p) {
                const THtmlLayoutBlock& old = v.FBlocks[static_cast<size_t>(item.SourceBlockIndex + p)];
                const THtmlLayoutBlock& fresh = fragment[static_cast<size_t>(p)];
                // Rows are compared by position, so a differing kind or cell count rules the whole
                // item out before its cells are indexed.
                if (old.Kind != mlbTableRow || fresh.Kind != mlbTableRow || old.Table().CellItems.size() != fresh.Table().CellItems.size()) {
                    dropped = true;
                    break;
                }
                for (size_t c = 0; c < old.Table().CellItems.size(); ++c) {
                    if (!CellsEquivalent(old.Table().CellItems[c], fresh.Table().CellItems[c])) {
                        ++differing;
                        lastP = p;
                        lastC = static_cast<int32_t>(c);
                    }
                }
            }
            // Exactly one changed cell is needed. No difference gives no place for the edit, and
            // several make it ambiguous.
            if (dropped || differing != 1)
                continue;
            const int32_t voteBlock = item.SourceBlockIndex + lastP;
            // An item that points to the same cell as the current candidate adds no vote. For an
            // item starting at block 4 whose second row differs, the vote is for block 5.
            if (candidates == 0 || voteBlock != candidateBlock || lastC != candidateCell) {
                ++candidates;
                candidateBlock = voteBlock;
                candidateCell = lastC;
            }
        }
        if (candidates != 1)
            return false;
        oldCell = v.FBlocks[static_cast<size_t>(candidateBlock)].Table().CellItems[static_cast<size_t>(candidateCell)];
        editedRun = -1;
        for (size_t r = 0; r < oldCell.Runs.size(); ++r) {
            if (oldCell.Runs[r].Kind == mlrText && oldCell.Runs[r].IsEditorPlaceholder) {
                editedRun = static_cast<int32_t>(r);
                break;
            }
        }
        // No placeholder was found, so the copied cell is treated as empty and gets a single
        // placeholder run for the split to work on.
        if (editedRun < 0) {
            THtmlLayoutRun placeholder;
            placeholder.Kind = mlrText;
            placeholder.Text = NoBreakSpace;
            placeholder.IsEditorPlaceholder = true;
            oldCell.Runs = { placeholder };
            editedRun = 0;
        }
        THtmlLayoutRun& run = oldCell.Runs[static_cast<size_t>(editedRun)];
        // Binds the run to the edited node from offset 0, as if step 2 had found it. As a
        // placeholder has no text of its own, RebindCellRuns then accepts only a caret at offset
        // 0.
        run.SourceNodeId = ARange.StartNodeId;
        run.SourceTextOffset = 0;
        run.SourceTextLength = 1;
        editedBlock = candidateBlock;
        editedCell = candidateCell;
        matches = 1;
    }
    // 5.
    if (matches != 1 || editedBlock < 0 || editedCell < 0 || editedRun < 0)
        return Reject(v, "match-" + std::to_string(matches));
    // 6-8. The table item and its root fragment.
    int32_t itemIndex = -1;
    // Exactly one table item may cover the edited block, because only one item's rows are
    // replaced. The range is half open: start 4 with count 3 covers blocks 4 to 6.
    for (size_t i = 0; i < v.FItems.size(); ++i) {
        const THtmlPaintItem& item = v.FItems[i];
        if (!IsTableItem(item) || editedBlock < item.SourceBlockIndex
            || editedBlock >= item.SourceBlockIndex + item.SourceBlockCount)
            continue;
        if (itemIndex >= 0)
            return Reject(v, "multiple-items");
        itemIndex = static_cast<int32_t>(i);
    }
    // The root fragment list is indexed like the item list, so its length is checked before the
    // lookup.
    if (itemIndex < 0 || itemIndex >= static_cast<int32_t>(v.FItemRootFragmentIndexes.size()))
        return Reject(v, "item");
    const int32_t rootFragment = v.FItemRootFragmentIndexes[static_cast<size_t>(itemIndex)];
    if (rootFragment < 0 || rootFragment >= static_cast<int32_t>(v.FLayoutFragments.size()))
        return Reject(v, "root-fragment");
    const int32_t first = v.FItems[static_cast<size_t>(itemIndex)].SourceBlockIndex;
    const int32_t count = v.FItems[static_cast<size_t>(itemIndex)].SourceBlockCount;
    if (count < 1 || first < 0 || first + count > blockCount)
        return Reject(v, "block-range");
    // 9.
    const auto buildStarted = TClock::now();
    if (!laidOut) {
        // Laid out in the mode of the document it belongs to.
        const TDoctypelessModeScope documentMode(ViewportState(AViewport).FDocumentMode);
        fragment = BuildHtmlLayout(AFragmentHtml, width, 0, {});
    }
    // The new rows are moved over the old ones in place. An equal count keeps the index of every
    // later block, and with it the block ranges of the other items, valid.
    if (static_cast<int32_t>(fragment.size()) != count)
        return Reject(v, "fragment-count-" + std::to_string(fragment.size()) + "-" + std::to_string(count));
    // 10. Rows and cells as before; runs rebound.
    TCellRebind rebind { ARange, ACaretRange, editedRun, {} };
    for (int32_t p = 0; p < count; ++p) {
        const THtmlLayoutBlock& old = v.FBlocks[static_cast<size_t>(first + p)];
        THtmlLayoutBlock& fresh = fragment[static_cast<size_t>(p)];
        if (fresh.Kind != mlbTableRow || old.Kind != mlbTableRow || fresh.Table().CellItems.size() != old.Table().CellItems.size())
            return Reject(v, "row-shape-" + std::to_string(p));
        // The fragment was laid out apart from the document, so the fields that tie a row to its
        // table and its source nodes are taken from the row it replaces.
        fresh.TableKey = old.TableKey;
        // Laid out alone, the table's rows collapse their margins with the fragment's body's;
        // in the document they keep their own.
        fresh.MarginTop = old.MarginTop;
        fresh.MarginBottom = old.MarginBottom;
        fresh.MarginLeft = old.MarginLeft;
        fresh.MarginRight = old.MarginRight;
        fresh.SourceNodeId = old.SourceNodeId;
        fresh.SourceNodePath = old.SourceNodePath;
        fresh.ParentNodePath = old.ParentNodePath;
        fresh.FormattingContextPath = old.FormattingContextPath;
        for (size_t c = 0; c < fresh.Table().CellItems.size(); ++c) {
            const bool isEdited = first + p == editedBlock && static_cast<int32_t>(c) == editedCell;
            // The edited cell is compared with oldCell, which may come from a paint item or hold
            // the placeholder made in step 4; the others are compared with the block's own cell.
            if (!RebindCellRuns(isEdited ? oldCell : old.Table().CellItems[c], fresh.MutableTable().CellItems[c], isEdited, rebind))
                return Reject(v, "run-rebind-" + std::to_string(p) + "-" + std::to_string(c) + "-" + rebind.Detail);
        }
    }
    // 11. Commit. The split run's second half is a new text node: the list of text nodes
    // is walked again. The blocks are this viewer's, with its nodes, not a layout of
    // FHtml: a scene of FHtml's key is not theirs.
    std::move(fragment.begin(), fragment.end(), v.FBlocks.Mutable().begin() + first);
    v.FHtml = AUpdatedHtml;
    v.FEditableSceneDetached = true;
    v.DropLogicalTextNodeIds();
    ++v.FDocumentGeneration;
    ++v.FImageSceneWarmGeneration;
    // 12.
    {
        // Created before the flags are set, so its destructor covers every way out. It ends before
        // step 13, so the selection is set with the flags already cleared.
        TEditableUpdateWindow window { v };
        v.FEditableTextUpdateActive = true;
        v.FEditableAuthoritativeBlockUpdateActive = true;
        v.FEditableTextRange = ARange;
        v.FEditableTextReplacement.clear();
        // Called before the flags are indexed; the bound check below then skips the root fragment
        // if the list still does not reach it.
        EnsureFragmentDirtyFlags(v);
        if (rootFragment < static_cast<int32_t>(v.FDirtyFragmentFlags.size()))
            v.FDirtyFragmentFlags[static_cast<size_t>(rootFragment)] |= EditDirtySet;
        AddDocumentDirtyFlags(v, EditDirtySet);
        RunEditingDocumentLifecycle(v);
        // Covers the rebinding, the commit and the lifecycle run as well as the layout in step 9.
        // A layout already made in step 4 is not included.
        const long long buildMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - buildStarted).count();
        char head[128];
        std::snprintf(head, sizeof head, "editable-table-structure blocks=%d build=%lldms partial=%s ", count, buildMs,
            v.FLastLayoutUsedPartialUpdate ? "True" : "False");
        v.FLastLoadTrace = head + v.FLastLoadTrace;
    }
    // 13.
    if (SetEditingSelectionSourceRange(v, ACaretRange))
        return true;
    // The new blocks and HTML are already in place here. This false says only that the caret could
    // not be set, and the trace names the node it was meant for.
    v.FLastLoadTrace += " selection-rebind=False caret=" + std::to_string(ACaretRange.StartNodeId);
    return false;
}

}
