// The editing steps of the partial layout update (PartialLayout.h): the last line of a
// paragraph laid out again when text is typed at its end, contiguous text tokens joined,
// the cached selection tokens kept in step with a rebuilt item, the tests whether an
// item's box may stay, and the shift of later items with a cheap kernel patch for a
// paragraph that grew by up to 64 px.

#include "HtmlViewer/Viewport/PartialLayout.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

constexpr float EditingBoxTolerance = 0.5f;
// Tighter than the box tolerance because it decides whether an item has moved at all: an offset of
// 0.3 px is still applied, although two boxes 0.3 px apart count as equal.
constexpr float OffsetTolerance = 0.01f;
constexpr float MaxKernelLineGrowth = 64;
constexpr std::string_view ObjectReplacement = "\xEF\xBF\xBC"; // U+FFFC

bool NearEditing(float A, float B) { return std::fabs(A - B) <= EditingBoxTolerance; }

// Odd bidi levels run right to left in the Unicode algorithm, so a token at level 1 counts even
// when its own direction is not mtdRtl.
bool IsRtl(const THtmlTextLayoutToken& AToken) { return AToken.TextDirection == mtdRtl || (AToken.BidiLevel & 1) != 0; }

bool IsPlainTextToken(const THtmlTextLayoutToken& AToken)
{
    return AToken.Kind == mlrText && !AToken.IsStructuralBreak && !AToken.IsEditorPlaceholder && !AToken.IsTabStop;
}

// The item kinds that KeepsEditedBox and TryShiftFollowingItems accept; every other kind makes
// both of them return false.
bool IsFlowKind(const THtmlPaintItem& AItem)
{
    return AItem.Kind == mpiText || AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup;
}

void MoveBox(THtmlRectF& ABox, float ADy)
{
    ABox.Top += ADy;
    ABox.Bottom += ADy;
}

}

// Finds the last visual line of AOld, lays the text out again from that line's first token and
// puts the result behind the untouched earlier tokens. Most refusals come before ANew is written,
// but the last test runs after it, so ANew may be used only when the result is true.
bool TryRelayoutTailLine(const THtmlViewerViewportState& AState, const THtmlLayoutBlock& ABlock,
    const THtmlPaintItem& AOld, const TRectF& AOuter, THtmlPaintItem& ANew)
{
    // Only a pure insertion at one point of one node qualifies: a range with two different ends,
    // an empty replacement (a deletion) or a line break in the typed text declines, because lines
    // above the last one could then change too.
    const THtmlTextSourceRange& range = AState.FEditableTextRange;
    const std::string& replacement = AState.FEditableTextReplacement;
    // 1.
    if (!AState.FEditableTextUpdateActive || AState.FEditableAuthoritativeBlockUpdateActive || range.StartNodeId == 0
        || range.StartNodeId != range.EndNodeId || range.StartTextOffset != range.EndTextOffset || replacement.empty()
        || replacement.find_first_of("\r\n") != std::string::npos)
        return false;
    // 2.
    if (ABlock.Runs.size() != 1 || AOld.TextTokens.empty() || ABlock.HeightPx > 0 || ABlock.HasMaxHeightPx)
        return false;
    // 3.
    const THtmlLayoutRun& run = ABlock.Runs.front();
    // The node comparison also rules out a run without a source node, since the range's node was
    // found to be non-zero above.
    if (run.Kind != mlrText || run.SourceNodeId != range.StartNodeId || run.IsStructuralBreak || run.IsTabStop
        || run.PreserveLineBreaks || run.TextDirection == mtdRtl)
        return false;
    // 4. The insertion point is at the end of the run's text.
    const int32_t replacementLength = static_cast<int32_t>(Velmora::Core::Utf8ToUtf16(replacement).size());
    // Offsets count UTF-16 units and the run already contains the typed text, so its length is
    // taken off again. With a run from offset 0 that is now 12 units long and a typed "é" (two
    // UTF-8 bytes, one UTF-16 unit), the insertion must have started at 11.
    if (range.StartTextOffset != run.SourceTextOffset + RunSourceLength(run) - replacementLength)
        return false;
    // 5.
    const THtmlTextLayoutToken& last = AOld.TextTokens.back();
    if (!IsPlainTextToken(last) || last.SourceNodeId != run.SourceNodeId || last.SourceParagraphIndex != 0 || IsRtl(last))
        return false;
    // 6. The last line: tokens whose top is within 0.5 of the last token's.
    size_t first = AOld.TextTokens.size() - 1;
    // Each token is compared with the last one, not with its neighbour, so small differences
    // cannot add up across lines. Tops of 10, 10, 30 and 30.2 stop the walk with first at 2.
    while (first > 0 && NearEditing(AOld.TextTokens[first - 1].Rect.Top, last.Rect.Top))
        --first;
    const THtmlTextLayoutToken& head = AOld.TextTokens[first];
    // 7. One paragraph with one fragment of the run's node, holding the line's start.
    const std::vector<THtmlParagraph> paragraphs = BuildBlockParagraphs(ABlock);
    // The start position handed to the layout below names one place in one fragment; more
    // paragraphs or fragments would need a mapping that is not made here.
    if (paragraphs.size() != 1 || paragraphs.front().Fragments.size() != 1)
        return false;
    const THtmlParagraphFragment& fragment = paragraphs.front().Fragments.front();
    if (fragment.SourceNodeId != run.SourceNodeId)
        return false;
    // The line's start counted from the fragment's start, the form in which the layout call takes
    // it. A head token at offset 45 in a fragment that begins at 5 gives 40.
    const int32_t offset = head.SourceTextOffset - fragment.SourceTextOffset;
    if (offset < 0 || offset > fragment.SourceTextLength)
        return false;
    // The layout from the line's start.
    const float fontSize = EffectiveBlockFontSize(ABlock);
    float lineHeight = head.LineHeight > 0 ? head.LineHeight : ABlock.LineHeight;
    const float tokenHeight = head.Rect.Height();
    // A normal line height: the line is as tall as its text (the font's own height).
    if (!(lineHeight > 0))
        lineHeight = tokenHeight;
    // The space a line has beyond its text is split evenly above and below. A 20 px line with 16
    // px text gives 2, so the new layout starts 2 px above the head token's top. Text taller than
    // the line gives 0, never a negative value.
    const float halfLeading = (std::max(lineHeight, tokenHeight) - tokenHeight) / 2;
    // The width is the outer box less the paddings, and the top is that of the last line rather
    // than of the paragraph. The 10000 px are room for the tail to wrap into further lines;
    // whether text was cut is still read from truncated.
    const TRectF rect { AOuter.Left + ABlock.PaddingLeft, head.Rect.Top - halfLeading, AOuter.Right - ABlock.PaddingRight,
        head.Rect.Top - halfLeading + 10000 };
    // A line that starts the paragraph keeps its indent, as in the full layout.
    const float indent = first == 0 ? ABlock.TextIndent : 0;
    float height = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken breakToken;
    // The head's paragraph and fragment index and the offset make the layout begin in the middle
    // of the text, so only tokens of the last line and of lines it wraps into come back.
    std::vector<THtmlTextLayoutToken> tail = LayoutTextParagraphsEx(GetViewerTextLayoutMetrics(), paragraphs, rect,
        fontSize, ABlock.FontFamily, ABlock.FontColor, ABlock.TextAlign, indent, {}, height, truncated, breakToken,
        ABlock.LineHeight, 0, true, head.SourceParagraphIndex, head.SourceFragmentIndex, offset, ABlock.DocumentMode);
    if (tail.empty())
        return false;
    ANew = AOld;
    // Tokens in front of the last line are taken over as they were; the old tokens from first on
    // are dropped, since the tail covers their text again together with the typed part.
    ANew.TextTokens.assign(AOld.TextTokens.begin(), AOld.TextTokens.begin() + static_cast<std::ptrdiff_t>(first));
    ANew.TextTokens.insert(ANew.TextTokens.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    ANew.HasTextBreakToken = truncated;
    ANew.TextBreakToken = truncated ? breakToken : THtmlTextLayoutBreakToken {};
    // Only the bottom edge changes; left, top and right stay those of AOld. With rect.Top at 118,
    // a tail 40 px high and 4 px of padding, the new bottom is 162.
    ANew.Rect.Bottom = rect.Top + height + ABlock.PaddingBottom;
    return !(ANew.Rect.Bottom < ANew.Rect.Top);
}

// Joins neighbouring tokens that continue each other in source, style and position. It starts only
// when ANew has more tokens than AOld, but then joins every pair that fits and does not stop at
// the old count.
void MergeContiguousTextTokens(const THtmlPaintItem& AOld, THtmlPaintItem& ANew)
{
    if (ANew.TextTokens.size() <= AOld.TextTokens.size())
        return;
    using Velmora::Core::AsciiEqualsIgnoreCase;
    const auto joinable = [](const THtmlTextLayoutToken& A) {
        return A.Kind == mlrText && !A.IsStructuralBreak && !A.IsEditorPlaceholder && !A.IsTabStop;
    };
    // Tokens are copied, not moved, into this list, because ANew keeps its own list when nothing
    // could be joined.
    std::vector<THtmlTextLayoutToken> merged;
    merged.reserve(ANew.TextTokens.size());
    for (const THtmlTextLayoutToken& token : ANew.TextTokens) {
        if (!merged.empty()) {
            // Comparing with the last merged token lets a whole chain collapse into one. The
            // reference stays valid because the joining branch continues before anything is
            // pushed.
            THtmlTextLayoutToken& p = merged.back();
            // The source ranges must touch: offset 0 with length 5 joins a token at offset 5, not
            // one at 6. The box tests keep tokens on different lines apart, since the right edge
            // must meet the next left edge at the same top and bottom. Tokens without a source
            // node are never joined.
            if (joinable(p) && joinable(token) && p.SourceNodeId != 0 && p.SourceNodeId == token.SourceNodeId
                && p.SourceParagraphIndex == token.SourceParagraphIndex
                && p.SourceFragmentIndex == token.SourceFragmentIndex
                && p.SourceTextOffset + p.SourceTextLength == token.SourceTextOffset
                && p.TextDirection == token.TextDirection && p.UnicodeBidiKind == token.UnicodeBidiKind
                && p.BidiLevel == token.BidiLevel && p.EmbeddingLevelHint == token.EmbeddingLevelHint
                && p.BidiContextDepth == token.BidiContextDepth && p.PreserveWhitespace == token.PreserveWhitespace
                && p.FontSize == token.FontSize && p.FontStyles == token.FontStyles
                && AsciiEqualsIgnoreCase(p.FontFamily, token.FontFamily) && p.FontColor == token.FontColor
                && p.BackgroundColor == token.BackgroundColor && p.StrikeThrough == token.StrikeThrough
                && p.LineHeight == token.LineHeight && p.LetterSpacing == token.LetterSpacing
                && AsciiEqualsIgnoreCase(p.LinkHref, token.LinkHref) && NearEditing(p.Rect.Top, token.Rect.Top)
                && NearEditing(p.Rect.Bottom, token.Rect.Bottom) && NearEditing(p.Rect.Right, token.Rect.Left)) {
                // Only the right edge moves, as the boxes are known to touch: 10 to 50 and 50.3 to
                // 80 become 10 to 80. Lengths, widths and counts are summed so that the joined
                // token stands for both source ranges.
                p.Text += token.Text;
                p.Rect.Right = token.Rect.Right;
                p.SourceTextLength += token.SourceTextLength;
                p.CollapsedTrailingWidth += token.CollapsedTrailingWidth;
                p.ClusterCount += token.ClusterCount;
                p.ShapingRunCount += token.ShapingRunCount;
                p.ShapingRunSignature = JoinShapingRunSignatures(p.ShapingRunSignature, token.ShapingRunSignature);
                // Whitespace must hold for both parts, so a space joined with a letter is no
                // longer collapsible. The three flags after it work the other way round: one
                // complex part makes the whole token complex.
                p.IsCollapsibleWhitespace = p.IsCollapsibleWhitespace && token.IsCollapsibleWhitespace;
                p.HasComplexClusters = p.HasComplexClusters || token.HasComplexClusters;
                p.HasBidiControls = p.HasBidiControls || token.HasBidiControls;
                p.NeedsComplexShaping = p.NeedsComplexShaping || token.NeedsComplexShaping;
                continue;
            }
        }
        merged.push_back(token);
    }
    if (merged.size() < ANew.TextTokens.size())
        ANew.TextTokens = std::move(merged);
}

// Tells that an edit left the place and height of the item as they were, each within 0.5 px. The
// width is not compared.
bool KeepsEditedBox(const THtmlViewerViewportState& AState, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew)
{
    return AState.FEditableTextUpdateActive && AOld.Kind == ANew.Kind && IsFlowKind(AOld) && NearEditing(AOld.Rect.Left, ANew.Rect.Left)
        && NearEditing(AOld.Rect.Top, ANew.Rect.Top) && NearEditing(AOld.Rect.Height(), ANew.Rect.Height());
}

// For an item whose text was already cut and whose height is bound by the block or by hidden
// overflow. The height is therefore not compared, only left, top and width. A maximum height of 0
// does not count as a bound.
bool KeepsFixedBox(const THtmlLayoutBlock& ABlock, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew)
{
    // The cut may lie in the item's own text or in any one of its table cells.
    const bool broken = AOld.HasTextBreakToken
        || std::any_of(AOld.Table().TableCells.begin(), AOld.Table().TableCells.end(),
            [](const THtmlPaintTableCellMeta& AMeta) { return AMeta.HasTextBreakToken; });
    const bool fixed = ABlock.HeightPx > 0 || (ABlock.HasMaxHeightPx && ABlock.MaxHeightPx > 0) || AOld.OverflowHidden
        || ANew.OverflowHidden;
    return broken && fixed && NearEditing(AOld.Rect.Left, ANew.Rect.Left) && NearEditing(AOld.Rect.Top, ANew.Rect.Top)
        && NearEditing(AOld.Rect.Width(), ANew.Rect.Width());
}

// Every test comes before the first write, so false leaves AKernel as it was. The paragraph must
// be a direct child of the root fragment, and it and all its later siblings must be in normal
// flow; a NaN growth also fails the first test.
bool TryGrowKernelLine(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, int32_t ABlockIndex, float ADelta)
{
    if (!(ADelta > EditingBoxTolerance) || ADelta > MaxKernelLineGrowth || !ValidIndex(ABlocks, ABlockIndex)
        || ABlocks[ABlockIndex].Kind != mlbParagraph)
        return false;
    std::vector<THtmlNgFragment>& fragments = AKernel.Fragments;
    const int32_t root = AKernel.RootFragmentIndex;
    if (!ValidIndex(fragments, root) || !ValidIndex(AKernel.BlockToFragmentIndexes, ABlockIndex))
        return false;
    const int32_t block = AKernel.BlockToFragmentIndexes[ABlockIndex];
    if (!ValidIndex(fragments, block) || fragments[block].ParentIndex != root)
        return false;
    const auto inFlow = [&](int32_t AFragment) {
        const THtmlNgFragment& f = fragments[AFragment];
        return f.FlowKind == mnffInFlow && !f.IsOutOfFlow;
    };
    // This has to be a copy: the new line box is appended to fragments below, which may move the
    // elements in memory. A reference to the child list would not survive that, while this list
    // and the iterators into it do.
    const std::vector<int32_t> siblings = fragments[root].ChildIndexes;
    const auto at = std::find(siblings.begin(), siblings.end(), block);
    if (at == siblings.end() || !inFlow(block))
        return false;
    // Only siblings behind the paragraph are tested, since the earlier ones do not move. One that
    // is out of flow or has another parent declines the whole patch.
    for (auto it = at + 1; it != siblings.end(); ++it) {
        if (!ValidIndex(fragments, *it) || fragments[*it].ParentIndex != root || !inFlow(*it))
            return false;
    }
    // 1.
    THtmlNgFragment& b = fragments[block];
    // Kept before the box grows, because the old content bottom is the top of the added line. A
    // content box from 100 to 120 that grows by 20 ends at 140, and the line box covers 120 to
    // 140.
    const float oldContentBottom = b.ContentBox.Bottom;
    b.Bounds.Bottom += ADelta;
    b.BorderBox.Bottom += ADelta;
    b.ContentBox.Bottom += ADelta;
    b.BlockSize += ADelta;
    // 2. The added line as a line box under the paragraph.
    THtmlNgFragment line;
    line.ParentIndex = block;
    line.ConstraintSpaceIndex = b.ConstraintSpaceIndex;
    line.BlockIndex = -1;
    line.SourceNodePath = THtmlFragmentPath(b.SourceNodePath.Base(), b.SourceNodePath.Suffix() + "/partial-line");
    line.FormattingContextPath = b.FormattingContextPath;
    line.Kind = mnfLineBox;
    line.FlowKind = mnffInFlow;
    line.Bounds = { b.ContentBox.Left, oldContentBottom, b.ContentBox.Right, b.ContentBox.Bottom };
    line.BorderBox = line.Bounds;
    line.ContentBox = line.Bounds;
    line.InlineSize = line.Bounds.Right - line.Bounds.Left;
    line.BlockSize = line.Bounds.Bottom - line.Bounds.Top;
    // The index is read before the append. From the append on, b may dangle, so the paragraph is
    // reached through fragments[block] again.
    const int32_t lineIndex = static_cast<int32_t>(fragments.size());
    fragments.push_back(std::move(line));
    fragments[block].ChildIndexes.push_back(lineIndex);
    // 3. Later siblings and their descendants move down.
    std::vector<bool> moved(fragments.size(), false);
    for (auto it = at + 1; it != siblings.end(); ++it) {
        // Only the siblings themselves get a new offset; their descendants have just their boxes
        // moved, along with the parent's.
        fragments[*it].FragmentOffsetY += ADelta;
        std::vector<int32_t> stack { *it };
        while (!stack.empty()) {
            const int32_t f = stack.back();
            stack.pop_back();
            // A fragment reached a second time must not move twice, and this mark also ends the
            // walk if child links form a loop.
            if (!ValidIndex(fragments, f) || moved[f])
                continue;
            moved[f] = true;
            THtmlNgFragment& fragment = fragments[f];
            MoveBox(fragment.Bounds, ADelta);
            MoveBox(fragment.BorderBox, ADelta);
            MoveBox(fragment.ContentBox, ADelta);
            // A constraint space can be named by several fragments. Moving it only with its owner
            // shifts its origin once.
            if (ValidIndex(AKernel.ConstraintSpaces, fragment.ConstraintSpaceIndex)
                && AKernel.ConstraintSpaces[fragment.ConstraintSpaceIndex].OwnerFragmentIndex == f)
                AKernel.ConstraintSpaces[fragment.ConstraintSpaceIndex].OriginY += ADelta;
            stack.insert(stack.end(), fragment.ChildIndexes.begin(), fragment.ChildIndexes.end());
        }
    }
    // 4.
    for (THtmlNgConstraintSpace& space : AKernel.ConstraintSpaces) {
        if (space.OwnerFragmentIndex == block)
            space.AvailableBlockSize += ADelta;
    }
    // The root takes in the added height as well, so that it still encloses the siblings that
    // moved down, and the estimated content height grows by the same amount.
    THtmlNgFragment& r = fragments[root];
    r.Bounds.Bottom += ADelta;
    r.BorderBox.Bottom += ADelta;
    r.ContentBox.Bottom += ADelta;
    r.BlockSize += ADelta;
    AKernel.EstimatedContentHeight += ADelta;
    return true;
}

// Compares the kernel before and after the edit and moves the items of later blocks by the
// difference. The new kernel is built in a copy, and items, tokens and the viewport's kernel are
// written only after the last test has passed. On false only AWork.KernelPatched may have changed.
bool TryShiftFollowingItems(THtmlViewerViewport& AViewport, THtmlPartialLayoutWork& AWork, int32_t AItem,
    int32_t ABlockIndex, const THtmlPaintItem& AOld, const THtmlPaintItem& ANew)
{
    THtmlViewerViewport& v = AViewport;
    // 1.
    if (!v.FEditableTextUpdateActive || AWork.Candidates.size() != 1
        || std::any_of(v.FBlocks.begin(), v.FBlocks.end(), [](const THtmlLayoutBlock& B) { return B.FloatKind != mfNone; }))
        return false;
    // The width has to stay for text items only; table rows and groups may change theirs.
    if (AOld.Kind != ANew.Kind || !IsFlowKind(AOld) || !NearEditing(AOld.Rect.Left, ANew.Rect.Left)
        || !NearEditing(AOld.Rect.Top, ANew.Rect.Top) || (AOld.Kind == mpiText && !NearEditing(AOld.Rect.Width(), ANew.Rect.Width())))
        return false;
    // 2. The kernel after the change: a patch for a paragraph of a set line height that
    // gained a line or two of it, else a rebuild from the blocks. The kernel estimates a
    // line of normal height apart from the line the item measures, so the patch would put
    // the blocks behind off where a rebuild puts them.
    const float growth = ANew.Rect.Height() - AOld.Rect.Height();
    // An invalid block index gives 0, which rules out the patch and leads to the rebuild.
    const float lineHeight = ValidIndex(v.FBlocks.Get(), ABlockIndex) ? v.FBlocks[ABlockIndex].LineHeight : 0.0f;
    THtmlLayoutKernel kernel = v.FLayoutKernel;
    // The growth must be a whole number of lines within 0.5 px. With a line height of 20, a growth
    // of 40.3 rounds to 2 lines and is patched, while 30 also rounds to 2 lines but misses 40 and
    // rebuilds. Shrinking by 20 passes this test and is then refused by TryGrowKernelLine. Testing
    // the line height first avoids a division by zero.
    AWork.KernelPatched = lineHeight > 0 && NearEditing(growth, lineHeight * std::round(growth / lineHeight))
        && TryGrowKernelLine(kernel, v.FBlocks, ABlockIndex, growth);
    if (!AWork.KernelPatched)
        kernel = BuildLayoutKernel(v.FBlocks, v.GetDocumentViewportWidth(), v.FLayoutKernel);
    // 3.
    TRectF oldOuter, oldContent, newOuter, newContent;
    // The edited block may change only its height between the two kernels. If its left, top or
    // width differ, a plain shift of what follows would not be enough.
    if (!TryGetBlockFragmentBoxes(v.FLayoutKernel, ABlockIndex, oldOuter, oldContent)
        || !TryGetBlockFragmentBoxes(kernel, ABlockIndex, newOuter, newContent) || !NearEditing(oldOuter.Left, newOuter.Left)
        || !NearEditing(oldOuter.Top, newOuter.Top) || !NearEditing(oldOuter.Width(), newOuter.Width()))
        return false;
    // 4. Every later block moves by what the kernel says; all or nothing. Where the kernel
    // moved them all alike, they move with the flow instead: by what the edited item's
    // bottom moved, as a layout of the whole document places them (the kernel's estimate
    // of the paragraph's lines differs from the lines its item measures, and may even
    // keep the line count the item changed).
    std::vector<int32_t> items;
    std::vector<TPointF> offsets;
    bool haveCommon = false;
    TPointF common;
    bool keepTokens = AWork.KeepSelectionTokens;
    bool alike = true;
    TPointF first;
    std::vector<int32_t> later;
    for (int32_t i = 0; i < static_cast<int32_t>(v.FItems.size()); ++i) {
        // Items of the same or an earlier block stay where they are.
        if (i == AItem || v.FItems[i].SourceBlockIndex <= ABlockIndex)
            continue;
        const int32_t block = v.FItems[i].SourceBlockIndex;
        TRectF a, ac, b, bc;
        // A later block whose size changed needs a new layout, not a move. The viewport still
        // holds the old kernel here, which is what makes the comparison possible.
        if (!TryGetBlockFragmentBoxes(v.FLayoutKernel, block, a, ac) || !TryGetBlockFragmentBoxes(kernel, block, b, bc)
            || !NearEditing(a.Width(), b.Width()) || !NearEditing(a.Height(), b.Height()))
            return false;
        const TPointF offset { b.Left - a.Left, b.Top - a.Top };
        if (later.empty())
            first = offset;
        alike = alike && std::fabs(offset.X - first.X) <= OffsetTolerance
            && std::fabs(offset.Y - first.Y) <= EditingBoxTolerance;
        later.push_back(i);
        // Such an item is left out of the list of moves but is already in later, so it does move
        // if the flow shift below applies.
        if (std::fabs(offset.X) <= OffsetTolerance && std::fabs(offset.Y) <= OffsetTolerance)
            continue;
        // Offsets that differ do not decline the update; each item has its own. Only the kept
        // selection tokens are given up, because they can follow just one common offset.
        if (!haveCommon) {
            common = offset;
            haveCommon = true;
        } else if (std::fabs(offset.X - common.X) > EditingBoxTolerance || std::fabs(offset.Y - common.Y) > EditingBoxTolerance) {
            keepTokens = false;
        }
        items.push_back(i);
        offsets.push_back(offset);
    }
    AWork.FlowShifted = alike && !later.empty() && std::fabs(first.X) <= OffsetTolerance;
    if (AWork.FlowShifted) {
        // The measured item decides, not the kernel's estimate. If the kernel moved the later
        // blocks by 20 but the item's bottom went from 120 to 142.5, all of them move by 22.5,
        // including those the kernel left in place.
        common = { 0, ANew.Rect.Bottom - AOld.Rect.Bottom };
        AWork.FlowShift = common.Y;
        items = std::move(later);
        offsets.assign(items.size(), common);
    }
    // Nothing from here on can decline, so either all listed items move or none. The two lists in
    // AWork are filled in step: the k-th offset belongs to the k-th item.
    for (size_t k = 0; k < items.size(); ++k) {
        TranslatePaintItem(v.FItems[items[k]], offsets[k].X, offsets[k].Y);
        AWork.ShiftedItems.push_back(items[k]);
        AWork.ShiftedOffsets.push_back(offsets[k]);
    }
    // 5. Selection tokens below the old item follow the common offset.
    AWork.KeepSelectionTokens = keepTokens;
    if (!items.empty() && keepTokens) {
        for (THtmlSelectableTextToken& token : AWork.SelectionTokens) {
            // The old bottom is the border, since the tokens still have their old places. With a
            // bottom of 120, a token at 119.6 moves and one at 119 stays.
            if (token.Rect.Top >= AOld.Rect.Bottom - EditingBoxTolerance) {
                token.Rect.Left += common.X;
                token.Rect.Right += common.X;
                token.Rect.Top += common.Y;
                token.Rect.Bottom += common.Y;
                token.LineOriginX += common.X;
            }
        }
    }
    // 6.
    v.FLayoutKernel = std::move(kernel);
    AWork.KernelRebuilt = !AWork.KernelPatched;
    return true;
}

// Turns a layout token into a selectable one. False means that the token cannot be selected, and
// AResult is then left untouched.
bool ToSelectableTextToken(const THtmlTextLayoutToken& AToken, bool AStartsTextBlock, THtmlSelectableTextToken& AResult)
{
    TRectF rect = AToken.Rect;
    // A break without width gets 8 px, or the test below would drop it. It grows in reading
    // direction: at x = 50 it covers 50 to 58 from left to right and 42 to 50 from right to left.
    if (AToken.IsStructuralBreak && !(rect.Width() > 0)) {
        if (AToken.TextDirection == mtdRtl)
            rect.Left = rect.Right - 8;
        else
            rect.Right = rect.Left + 8;
    }
    if (!(rect.Width() > 0 && rect.Height() > 0))
        return false;
    if (AToken.Kind == mlrText && AToken.Text.empty() && !AToken.IsStructuralBreak)
        return false;
    if ((AToken.Kind == mlrImage || AToken.Kind == mlrFormControl) && AToken.SourceNodeId == 0)
        return false;
    // Images, form controls and breaks count as a single character: one U+FFFC with source offset
    // 0 and length 1, whatever the layout token says.
    const bool object = AToken.Kind == mlrImage || AToken.Kind == mlrFormControl || AToken.IsStructuralBreak;
    AResult = {};
    AResult.Rect = rect;
    AResult.Text = object ? std::string(ObjectReplacement) : AToken.Text;
    AResult.Direction = AToken.TextDirection;
    AResult.SourceNodeId = AToken.SourceNodeId;
    AResult.SourceTextOffset = object ? 0 : AToken.SourceTextOffset;
    AResult.SourceTextLength = object ? 1 : AToken.SourceTextLength;
    AResult.CollapsedTrailingWidth = object ? 0 : AToken.CollapsedTrailingWidth;
    AResult.LineOriginX = AToken.LineOriginX;
    AResult.LineAvailableWidth = AToken.LineAvailableWidth;
    AResult.FontSize = AToken.FontSize;
    AResult.FontFamily = AToken.FontFamily;
    AResult.FontColor = AToken.FontColor;
    AResult.BackgroundColor = AToken.BackgroundColor;
    AResult.FontStyles = AToken.FontStyles;
    AResult.StrikeThrough = AToken.StrikeThrough;
    AResult.IsObject = object;
    AResult.IsImage = AToken.Kind == mlrImage;
    if (AResult.IsImage)
        AResult.ImageUrl = AToken.Object().ImageKey;
    AResult.IsLineBreak = AToken.IsStructuralBreak;
    AResult.IsEditorPlaceholder = AToken.IsEditorPlaceholder;
    AResult.StartsTextBlock = AStartsTextBlock;
    return true;
}

namespace {

// Only the first layout token of a text item can be marked as starting the block. If that token is
// not selectable, no token of the run carries the mark.
std::vector<THtmlSelectableTextToken> SelectableTokensOf(const THtmlPaintItem& AItem)
{
    std::vector<THtmlSelectableTextToken> tokens;
    tokens.reserve(AItem.TextTokens.size());
    for (size_t k = 0; k < AItem.TextTokens.size(); ++k) {
        THtmlSelectableTextToken token;
        if (ToSelectableTextToken(AItem.TextTokens[k], AItem.Kind == mpiText && k == 0, token))
            tokens.push_back(std::move(token));
    }
    return tokens;
}

// Text and size are not compared, only the source position and the top left corner.
bool SameSelectableToken(const THtmlSelectableTextToken& A, const THtmlSelectableTextToken& B)
{
    return A.SourceNodeId == B.SourceNodeId && A.SourceTextOffset == B.SourceTextOffset && NearEditing(A.Rect.Left, B.Rect.Left)
        && NearEditing(A.Rect.Top, B.Rect.Top);
}

}

// Applies the same conversion as SelectableTokensOf, so tokens that would be dropped there are
// passed over here too.
uint64_t FirstSelectableTokenNode(const THtmlPaintItem& AItem)
{
    for (size_t k = 0; k < AItem.TextTokens.size(); ++k) {
        THtmlSelectableTextToken token;
        if (ToSelectableTextToken(AItem.TextTokens[k], AItem.Kind == mpiText && k == 0, token))
            return token.SourceNodeId;
    }
    return 0;
}

bool PatchSelectionTokens(THtmlSelectableTextTokens& ATokens, const THtmlPaintItem& AOld,
    const THtmlPaintItem& ANew, size_t AHint, THtmlSelectionTokenPatch* APatch)
{
    return PatchSelectionTokenRun(ATokens, SelectableTokensOf(AOld), SelectableTokensOf(ANew), AHint, APatch);
}

// Locates AOldRun in the kept list and puts ANewRun in its place. On false neither ATokens nor
// APatch has been touched.
bool PatchSelectionTokenRun(THtmlSelectableTextTokens& ATokens, const std::vector<THtmlSelectableTextToken>& AOldRun,
    std::vector<THtmlSelectableTextToken> ANewRun, size_t AHint, THtmlSelectionTokenPatch* APatch)
{
    const std::vector<THtmlSelectableTextToken>& oldRun = AOldRun;
    // An empty old run gives no place to put the new tokens. The size test also keeps the unsigned
    // subtraction below from wrapping.
    if (oldRun.empty() || oldRun.size() > ATokens.size())
        return false;
    const auto matchesAt = [&](size_t AStart) {
        // Node and offset first, read without the shifts still pending behind an earlier
        // edit: the boxes (which apply them) only where those match.
        const THtmlSelectableTextToken& head = ATokens.SourceAt(AStart);
        if (head.SourceNodeId != oldRun[0].SourceNodeId || head.SourceTextOffset != oldRun[0].SourceTextOffset)
            return false;
        bool match = true;
        for (size_t k = 0; k < oldRun.size() && match; ++k)
            match = SameSelectableToken(ATokens[AStart + k], oldRun[k]);
        return match;
    };
    // The kept span of the run's first node holds every token of that node: a run found
    // where it starts is the only one.
    size_t at = 0;
    // The default hint of SIZE_MAX fails the range test, so an unknown start goes straight to the
    // search.
    if (AHint <= ATokens.size() - oldRun.size() && matchesAt(AHint)) {
        at = AHint;
    } else {
        // The old run must occur exactly once in the kept list.
        size_t found = 0;
        // The search continues after the first match, because a second one would leave open which
        // run is meant.
        for (size_t start = 0; start + oldRun.size() <= ATokens.size(); ++start) {
            if (matchesAt(start)) {
                if (++found > 1)
                    return false;
                at = start;
            }
        }
        if (found != 1)
            return false;
    }
    std::vector<THtmlSelectableTextToken> newRun = std::move(ANewRun);
    // Filled before newRun is moved into the list, after which its contents would be gone.
    if (APatch != nullptr) {
        APatch->At = at;
        APatch->Replaced = oldRun;
        APatch->Added = newRun;
    }
    // With equal counts the tokens are overwritten in place and no index behind them changes.
    // Otherwise the list is spliced; an empty new run then simply removes the old one.
    if (newRun.size() == oldRun.size()) {
        std::move(newRun.begin(), newRun.end(), ATokens.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    }
    ATokens.Splice(at, at + oldRun.size(), std::move(newRun), 0, 0);
    return true;
}

}
