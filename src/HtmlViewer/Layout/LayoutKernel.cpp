// The layout kernel: one pass over the blocks in document order places every block in
// its containing block's content box (margins, auto-margin centring, collapsing between
// sibling paragraphs, floats and absolutely positioned blocks out of flow, flex and grid
// items through their container's layout, table rows gathered into wrappers and
// sections), opening a constraint space for every formatting context. Post-passes then
// wrap the table rows the walk did not gather, rebuild the child lists, grow parents
// over their children, centre positioned blocks and size the spaces. After an edit the
// walk may stop at its end and take the earlier kernel's tail over, moved (KernelReuse.h);
// the passes then leave that tail alone but for the containers it hangs under.

#include "HtmlViewer/Layout/LayoutKernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/KernelFlex.h"
#include "HtmlViewer/Layout/KernelGrid.h"
#include "HtmlViewer/Layout/KernelMeasure.h"
#include "HtmlViewer/Layout/KernelTableColumns.h"
#include "HtmlViewer/Layout/KernelWalk.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"

namespace HtmlViewer {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::Trim;

THtmlRectF DeflateRectClamped(const THtmlRectF& ARect, float ALeft, float ATop, float ARight, float ABottom)
{
    THtmlRectF result;
    result.Left = ARect.Left + std::max(0.0f, ALeft);
    result.Top = ARect.Top + std::max(0.0f, ATop);
    result.Right = ARect.Right - std::max(0.0f, ARight);
    result.Bottom = ARect.Bottom - std::max(0.0f, ABottom);
    result.Right = std::max(result.Right, result.Left);
    result.Bottom = std::max(result.Bottom, result.Top);
    return result;
}

float TableCellSpacingOf(const THtmlLayoutBlock& ARow)
{
    return ARow.TableBorderCollapse ? 0.0f : std::max(0.0f, ARow.TableCellSpacing);
}

TKernelWalk::TKernelWalk(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks)
    : Kernel(AKernel)
    , Blocks(ABlocks)
    , Tree(ABlocks)
{
    FlexLines.resize(ABlocks.size());
}

void TKernelWalk::EnsureFragmentSlot(int32_t AIndex)
{
    if (AIndex < 0)
        return;
    // Grown by halves: every fragment asks, and a resize by one per fragment showed in
    // rebuilds of long documents. Slots past the last fragment are never read.
    const size_t size = static_cast<size_t>(AIndex) + 1;
    if (Cursor.size() < size) {
        const size_t grown = std::max(size, Cursor.size() + Cursor.size() / 2 + 16);
        Cursor.resize(grown, 0);
        LastBottomMargin.resize(grown, 0);
        LastInFlowChild.resize(grown, -1);
    }
}

int32_t TKernelWalk::AppendFragment(int32_t AParent, int32_t ASpace, int32_t ABlock, THtmlFragmentPath ASourcePath,
    THtmlNodePath AContextPath, THtmlNgFragmentKind AKind, const THtmlRectF& ARect, float AInlineSize, float ABlockSize,
    bool AIsFormattingContextRoot)
{
    // Made in place: a long document has a fragment per line, and moving each one in
    // showed in rebuilds.
    const int32_t index = static_cast<int32_t>(Kernel.Fragments.size());
    THtmlNgFragment& fragment = Kernel.Fragments.emplace_back();
    fragment.ParentIndex = AParent;
    fragment.ConstraintSpaceIndex = ASpace;
    fragment.BlockIndex = ABlock;
    fragment.SourceNodePath = std::move(ASourcePath);
    fragment.FormattingContextPath = std::move(AContextPath);
    fragment.Kind = AKind;
    fragment.FlowKind = mnffInFlow;
    fragment.Bounds = fragment.BorderBox = fragment.ContentBox = ARect;
    fragment.InlineSize = AInlineSize;
    fragment.BlockSize = ABlockSize;
    fragment.IsFormattingContextRoot = AIsFormattingContextRoot;
    if (IsFragment(AParent) && AParent != index) {
        THtmlNgFragment& parent = Kernel.Fragments[AParent];
        parent.ChildIndexes.push_back(index);
        fragment.FragmentOffsetX = ARect.Left - parent.ContentBox.Left;
        fragment.FragmentOffsetY = ARect.Top - parent.ContentBox.Top;
    }
    if (IsSpace(ASpace))
        Kernel.ConstraintSpaces[ASpace].OwnerFragmentIndex = index;
    EnsureFragmentSlot(index);
    return index;
}

int32_t TKernelWalk::AppendSpace(int32_t AParent, int32_t AOwnerBlock, THtmlNgConstraintSpaceKind AKind,
    THtmlFragmentPath AOwnerPath, THtmlNodePath AContextPath, float AAvailableInlineSize, float AOriginX, float AOriginY,
    bool AIsRoot)
{
    THtmlNgConstraintSpace space;
    space.ParentIndex = AParent;
    space.OwnerBlockIndex = AOwnerBlock;
    space.OwnerFragmentIndex = -1;
    space.Kind = AKind;
    space.OwnerNodePath = std::move(AOwnerPath);
    space.FormattingContextPath = std::move(AContextPath);
    space.AvailableInlineSize = AAvailableInlineSize;
    space.AvailableBlockSize = 0;
    space.OriginX = AOriginX;
    space.OriginY = AOriginY;
    space.IsFormattingContextRoot = AIsRoot;
    Kernel.ConstraintSpaces.push_back(std::move(space));
    return static_cast<int32_t>(Kernel.ConstraintSpaces.size()) - 1;
}

bool TKernelWalk::HasChildFragmentOfKind(int32_t AFragment, THtmlNgFragmentKind AKind) const
{
    if (!IsFragment(AFragment))
        return false;
    for (int32_t child : Kernel.Fragments[AFragment].ChildIndexes)
        if (IsFragment(child) && Kernel.Fragments[child].ParentIndex == AFragment && Kernel.Fragments[child].Kind == AKind)
            return true;
    return false;
}

void TKernelWalk::ResetOpenTable()
{
    Open = TKernelOpenTable {};
}

void TKernelWalk::TableColumns(int32_t AFirstRow, float AWidth, std::vector<float>& AWidths, std::vector<float>& AOffsets)
{
    uint32_t widthBits;
    std::memcpy(&widthBits, &AWidth, sizeof widthBits);
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(AFirstRow)) << 32) | widthBits;
    auto found = FColumns.find(key);
    if (found == FColumns.end()) {
        TColumns columns;
        SolveKernelTableColumns(Blocks[AFirstRow], AWidth, columns.Widths, columns.Offsets);
        KernelCounters::CountTableColumnSolve();
        found = FColumns.emplace(key, std::move(columns)).first;
    }
    AWidths = found->second.Widths;
    AOffsets = found->second.Offsets;
}

namespace {

    THtmlNgConstraintSpaceKind ConstraintSpaceKindForBlock(const THtmlLayoutBlock& ABlock)
    {
        if (ABlock.PositionKind == mpAbsolute)
            return mncsOutOfFlowFormattingContext;
        if (ABlock.FloatKind != mfNone)
            return mncsFloatFormattingContext;
        if (ABlock.IsFlexContainer)
            return mncsFlexFormattingContext;
        if (ABlock.IsGridContainer)
            return mncsGridFormattingContext;
        switch (ABlock.Kind) {
        case mlbTableRow:
            return mncsTableRowFormattingContext;
        case mlbParagraph:
        case mlbHeading:
        case mlbQuote:
        case mlbPreformatted:
        case mlbListItem:
            return mncsInlineFormattingContext;
        case mlbContainer:
            return mncsIndependentFormattingContext;
        default:
            return mncsBlockFormattingContext;
        }
    }

    THtmlNgFragmentKind FragmentKindForBlock(const THtmlLayoutBlock& ABlock)
    {
        switch (ABlock.Kind) {
        case mlbParagraph:
        case mlbQuote:
        case mlbPreformatted:
            return mnfInlineFormattingRoot;
        case mlbHeading:
            return mnfHeading;
        case mlbListItem:
            return mnfListItem;
        case mlbTableRow:
            return mnfTableRow;
        case mlbImage:
            return mnfImage;
        case mlbRule:
            return mnfRule;
        case mlbButton:
            return mnfButton;
        default:
            return ABlock.IsFlexContainer ? mnfFlexContainer : (ABlock.IsGridContainer ? mnfGridContainer : mnfContainer);
        }
    }

    THtmlNgFragmentFlowKind FlowKindForBlock(const THtmlLayoutBlock& ABlock)
    {
        if (ABlock.PositionKind == mpAbsolute)
            return mnffOutOfFlow;
        if (ABlock.FloatKind != mfNone)
            return mnffFloat;
        return mnffInFlow;
    }

    // Whether the paths without their last segments are equal ignoring ASCII case ("#root"
    // for a path of one segment), read along their links.
    bool HaveSameParentPath(const THtmlNodePath& A, const THtmlNodePath& B)
    {
        if (A.empty() || B.empty())
            return false;
        THtmlNodePath a = A.Parent();
        THtmlNodePath b = B.Parent();
        if (a.size() != b.size())
            return false;
        while (!a.empty() && !b.empty()) {
            if (a.SharesTextWith(b))
                return true;
            // Segments hold no "/": paths that differ in a segment differ as texts.
            if (!AsciiEqualsIgnoreCase(a.LastSegment(), b.LastSegment()))
                return false;
            a = a.Parent();
            b = b.Parent();
        }
        return a.empty() && b.empty();
    }

    // Whether the tag of a path's last segment (before its "[k]", trimmed) is ATag, ignoring
    // ASCII case; asked for every block, so without a copy.
    bool NodePathTagIs(std::string_view APath, std::string_view ATag)
    {
        std::string_view path = Trim(APath);
        size_t slash = path.rfind('/');
        if (slash != std::string_view::npos)
            path = path.substr(slash + 1);
        size_t bracket = path.find('[');
        if (bracket != std::string_view::npos)
            path = path.substr(0, bracket);
        return AsciiEqualsIgnoreCase(Trim(path), ATag);
    }

    bool CanCollapseAdjacentMargins(const THtmlLayoutBlocks& ABlocks, int32_t APrevious, int32_t ACurrent)
    {
        const auto valid = [&](int32_t AIndex) { return AIndex >= 0 && static_cast<size_t>(AIndex) < ABlocks.size(); };
        if (!valid(APrevious) || !valid(ACurrent))
            return false;
        const THtmlLayoutBlock& previous = ABlocks[APrevious];
        const THtmlLayoutBlock& current = ABlocks[ACurrent];
        if (previous.Kind != mlbParagraph || !previous.AllowAdjacentParagraphMarginCollapse)
            return false;
        bool currentFits = false;
        if (current.Kind == mlbParagraph && current.AllowAdjacentParagraphMarginCollapse)
            currentFits = !NodePathTagIs(current.SourceNodePath.LastSegment(), "p")
                || (previous.LineHeight > 0 && current.LineHeight > 0);
        else if (current.Kind == mlbButton)
            currentFits = true;
        if (!currentFits)
            return false;
        return HaveSameParentPath(previous.SourceNodePath, current.SourceNodePath);
    }

    bool NeedsPaddingResolution(const THtmlLayoutBlock& ABlock)
    {
        return ABlock.PaddingLeftPercent > 0 || ABlock.PaddingTopPercent > 0 || ABlock.PaddingRightPercent > 0
            || ABlock.PaddingBottomPercent > 0 || ABlock.PaddingLeft < 0 || ABlock.PaddingTop < 0 || ABlock.PaddingRight < 0
            || ABlock.PaddingBottom < 0;
    }

    std::string PathNumber(int32_t AValue) { return std::to_string(std::max(0, AValue)); }

    // Moves a fragment and everything below it; the space it owns moves along.
    void ShiftFragmentSubtree(THtmlLayoutKernel& AKernel, int32_t AFragment, float ADx, float ADy)
    {
        if (std::fabs(ADx) < 0.01f && std::fabs(ADy) < 0.01f)
            return;
        const auto shift = [&](THtmlRectF& ARect) {
            ARect.Left += ADx;
            ARect.Right += ADx;
            ARect.Top += ADy;
            ARect.Bottom += ADy;
        };
        const int32_t count = static_cast<int32_t>(AKernel.Fragments.size());
        std::vector<int32_t> pending { AFragment };
        std::vector<uint8_t> seen(static_cast<size_t>(count), 0);
        while (!pending.empty()) {
            const int32_t index = pending.back();
            pending.pop_back();
            if (index < 0 || index >= count || seen[index])
                continue;
            seen[index] = 1;
            THtmlNgFragment& fragment = AKernel.Fragments[index];
            shift(fragment.Bounds);
            shift(fragment.BorderBox);
            shift(fragment.ContentBox);
            const int32_t space = fragment.ConstraintSpaceIndex;
            if (space >= 0 && static_cast<size_t>(space) < AKernel.ConstraintSpaces.size()
                && AKernel.ConstraintSpaces[space].OwnerFragmentIndex == index) {
                AKernel.ConstraintSpaces[space].OriginX += ADx;
                AKernel.ConstraintSpaces[space].OriginY += ADy;
            }
            for (int32_t child : fragment.ChildIndexes)
                pending.push_back(child);
        }
    }

    // A kernel of AKernel's block fragments alone (their boxes, kinds and flows; no paths,
    // links or spaces), at the same width and with its line estimates: it tells where each
    // block was, and a build from it is a build from nothing but for those estimates.
    THtmlLayoutKernel KernelOfBlockBoxes(const THtmlLayoutKernel& AKernel)
    {
        THtmlLayoutKernel boxes;
        boxes.ViewportWidth = AKernel.ViewportWidth;
        boxes.EstimatedContentHeight = AKernel.EstimatedContentHeight;
        boxes.LineEstimates = AKernel.LineEstimates;
        const auto box = [&](const THtmlNgFragment& AFrom, int32_t ABlock) {
            THtmlNgFragment& to = boxes.Fragments.emplace_back();
            to.BlockIndex = ABlock;
            to.ParentIndex = ABlock < 0 ? -1 : 0;
            to.Kind = AFrom.Kind;
            to.FlowKind = AFrom.FlowKind;
            to.IsFormattingContextRoot = AFrom.IsFormattingContextRoot;
            to.IsOutOfFlow = AFrom.IsOutOfFlow;
            to.Bounds = AFrom.Bounds;
            to.BorderBox = AFrom.BorderBox;
            to.ContentBox = AFrom.ContentBox;
            to.InlineSize = AFrom.InlineSize;
            to.BlockSize = AFrom.BlockSize;
        };
        boxes.Fragments.reserve(AKernel.BlockToFragmentIndexes.size() + 1);
        if (!AKernel.Fragments.empty())
            box(AKernel.Fragments[0], -1);
        boxes.BlockToFragmentIndexes.assign(AKernel.BlockToFragmentIndexes.size(), -1);
        for (size_t m = 0; m < AKernel.BlockToFragmentIndexes.size(); ++m) {
            const int32_t index = AKernel.BlockToFragmentIndexes[m];
            if (index < 0 || static_cast<size_t>(index) >= AKernel.Fragments.size())
                continue;
            boxes.BlockToFragmentIndexes[m] = static_cast<int32_t>(boxes.Fragments.size());
            box(AKernel.Fragments[static_cast<size_t>(index)], static_cast<int32_t>(m));
        }
        return boxes;
    }

    class TKernelBuild {
    public:
        TKernelBuild(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks,
            std::shared_ptr<const THtmlKernelLineMemo> AEarlierLines, const THtmlKernelBlockRecords* AEarlierRecords,
            const THtmlKernelSplice& ASplice, int32_t AStaleEarlier, const THtmlLayoutKernel* AEarlierKernel,
            THtmlLayoutKernel* ATakeFrom)
            : FWalk(AKernel, ABlocks)
            , FKernel(AKernel)
            , FBlocks(ABlocks)
        {
            FWalk.Tree.TakeOverLinesFrom(std::move(AEarlierLines));
            FWalk.Records.resize(ABlocks.size());
            FWalk.Earlier = AEarlierRecords;
            FWalk.Splice = ASplice;
            FWalk.StaleEarlier = AEarlierRecords != nullptr ? AStaleEarlier : -1;
            if (FWalk.StaleEarlier >= 0)
                FStale = FWalk.StaleEarlier < ASplice.First ? FWalk.StaleEarlier
                                                            : FWalk.StaleEarlier + ASplice.NewCount - ASplice.OldCount;
            FWalk.EarlierKernel = AEarlierKernel;
            FWalk.TakeFrom = AEarlierKernel != nullptr && ATakeFrom == AEarlierKernel ? ATakeFrom : nullptr;
            FWalk.EarlierFragments = AEarlierKernel != nullptr ? &AEarlierKernel->Fragments : nullptr;
        }

        void Run()
        {
            // The blocks behind the edit follow it moved where they can (KernelReuse.h):
            // the walk places the blocks up to the end of the edit, then either takes the
            // earlier kernel's tail over or goes on placing.
            const int32_t count = static_cast<int32_t>(FBlocks.size());
            const int32_t tailStart = TailCandidate();
            // A rebuild reserved room for the fragments of the kernel it replaces: the
            // walk's per-fragment arrays take that size at once instead of growing to it
            // (a walk that may stop at the edit grows them as it goes).
            if (tailStart < 0) {
                FKernel.Fragments.reserve(FRoom);
                FWalk.EnsureFragmentSlot(std::max<int32_t>(0, static_cast<int32_t>(FKernel.Fragments.capacity()) - 1));
            } else {
                FWalk.EnsureFragmentSlot(static_cast<int32_t>(FKernel.Fragments.size()) - 1);
            }
            FWalk.ResetOpenTable();
            // Blocks the edit left alone keep their line digests: their text is not read.
            if (FWalk.Earlier != nullptr)
                for (size_t i = 0; i < FBlocks.size(); ++i)
                    if (const THtmlKernelBlockRecord* earlier = FWalk.EarlierRecord(static_cast<int32_t>(i));
                        earlier != nullptr && earlier->LineDigest != THtmlKernelBlockRecord::NoLineDigest)
                        FWalk.Tree.AdoptLineDigest(static_cast<int32_t>(i), earlier->LineDigest);
            FStaleFits = FStale >= 0 && StaleMeasuresAsBefore();
            const int32_t headEnd = HeadCandidate(tailStart);
            const bool headTaken = headEnd > 0 && TakeOverHead(headEnd);
            int32_t next = headTaken ? headEnd : 0;
            const int32_t placedFrom = next;
            for (; next < (tailStart >= 0 ? tailStart : count); ++next)
                PlaceBlock(next);
            const bool moved = tailStart >= 0 && TailFollows(tailStart) && TakeOverTail(tailStart);
            // A taken array keeps the room it has: a reserve beyond it would move the
            // blocks before the edit into new memory.
            if (!moved && tailStart >= 0 && !headTaken)
                FKernel.Fragments.reserve(FRoom);
            for (; !moved && next < count; ++next)
                PlaceBlock(next);
            KernelCounters::CountPlacedBlocks(static_cast<uint64_t>(next - placedFrom));
            const int32_t walkFragments = static_cast<int32_t>(FKernel.Fragments.size());
            const int32_t walkSpaces = static_cast<int32_t>(FKernel.ConstraintSpaces.size());
            if (!moved) {
                FTailFirst = FTailEnd = walkFragments;
                FChainChildren.clear();
                FRootCursor = FWalk.Cursor[0];
            }
            BuildRemainingTableFragments(FWalk);
            RebuildFragmentChildIndexes(moved);
            GrowParents();
            CenterPositionedFragments();
            SizeSpaces();
            FKernel.LineEstimates = FWalk.Tree.ReleaseKeptLines();
            auto records = std::make_shared<THtmlKernelBlockRecords>();
            records->Blocks = std::move(FWalk.Records);
            for (size_t i = 0; i < records->Blocks.size(); ++i)
                records->Blocks[i].LineDigest = FWalk.Tree.KnownLineDigest(static_cast<int32_t>(i));
            records->WalkFragmentCount = walkFragments;
            records->WalkSpaceCount = walkSpaces;
            records->RootCursor = FRootCursor;
            records->PlainFrom = count;
            while (records->PlainFrom > 0 && records->Blocks[static_cast<size_t>(records->PlainFrom) - 1].Plain)
                --records->PlainFrom;
            records->PlainUntil = 0;
            while (records->PlainUntil < count && records->Blocks[static_cast<size_t>(records->PlainUntil)].Plain)
                ++records->PlainUntil;
            // Blocks taken over before the edit keep the moves they were made by.
            records->TailShifts = moved ? FWalk.Earlier->TailShifts + 1 : (headTaken ? FWalk.Earlier->TailShifts : 0);
            FKernel.BlockRecords = std::move(records);
            // What the holder reads of the kernel whose array this one took: where its
            // blocks were.
            if (headTaken)
                *FWalk.TakeFrom = std::move(FHeadBoxes);
        }

        // Room for the fragments, taken once the walk places every block (a walk that
        // takes the earlier kernel's tail takes its array too).
        void ReserveWhenPlacingAll(size_t ARoom) { FRoom = ARoom; }

    private:
        TKernelWalk FWalk;
        THtmlLayoutKernel& FKernel;
        const THtmlLayoutBlocks& FBlocks;
        size_t FRoom = 0;
        // The tail taken over: fragments [FTailFirst, FTailEnd) (empty when the walk placed
        // every block), the moved children of the containers before it, parent and child,
        // in child order per parent, and the root's cursor after the walk.
        int32_t FTailFirst = 0;
        int32_t FTailEnd = 0;
        std::vector<std::pair<int32_t, int32_t>> FChainChildren;
        float FRootCursor = 0;
        // What TailFollows found: the earlier tail's fragments and spaces, the containers
        // the edit shares with the tail and the distance the tail moves.
        int32_t FEarlierTailFirst = 0;
        int32_t FEarlierTailFirstSpace = 0;
        std::vector<int32_t> FChain;
        // Per container with children behind the edit, innermost first: from which of the
        // earlier fragments and spaces on its children (and all below them) move, and by
        // how much. The tail holds the innermost container's children first, then those
        // of the container around it, and so on (document order).
        struct TTailLevel {
            int32_t FirstFragment = 0;
            int32_t FirstSpace = 0;
            float Shift = 0;
        };
        std::vector<TTailLevel> FLevels;

        // The blocks before the edit taken over (TakeOverHead): the earlier kernel's
        // fragments before FHeadFragments stay in this kernel's array (the root's made
        // anew), the others wait in FRest; the earlier root as it was and the earlier
        // kernel's block boxes, which the holder reads once the build is done.
        bool FHeadTaken = false;
        int32_t FHeadFragments = 0;
        THtmlNgFragment FEarlierRoot;
        std::vector<THtmlNgFragment> FRest;
        THtmlLayoutKernel FHeadBoxes;

        // Fragment AIndex of the earlier kernel, wherever the build keeps it now.
        const THtmlNgFragment& EarlierFragment(int32_t AIndex) const
        {
            if (!FHeadTaken)
                return FWalk.EarlierKernel->Fragments[static_cast<size_t>(AIndex)];
            if (AIndex == 0)
                return FEarlierRoot;
            if (AIndex < FHeadFragments)
                return FKernel.Fragments[static_cast<size_t>(AIndex)];
            return FRest[static_cast<size_t>(AIndex - FHeadFragments)];
        }

        // The block typed into since the earlier build (FWalk.StaleEarlier) in this list, or
        // -1; whether it measures as its earlier record says but for its lines, and those.
        int32_t FStale = -1;
        bool FStaleFits = false;
        THtmlKernelLinesPtr FStaleLines;

        // How many blocks the edit added (less: removed).
        int32_t BlockDelta() const { return FWalk.Splice.NewCount - FWalk.Splice.OldCount; }

        // Whether the block typed into since the earlier build keeps the box its record
        // and fragments tell (the same used width and height, its path) and as many lines,
        // so that a takeover of the blocks around it keeps its fragments too and gives its
        // line boxes the new lines (RefreshStaleLines); its new lines in FStaleLines.
        bool StaleMeasuresAsBefore()
        {
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            if (FWalk.EarlierKernel == nullptr || static_cast<size_t>(FWalk.StaleEarlier) >= earlier.Blocks.size()
                || !FWalk.Tree.IsBlock(FStale))
                return false;
            const THtmlKernelBlockRecord& record = earlier.Blocks[static_cast<size_t>(FWalk.StaleEarlier)];
            const THtmlLayoutBlock& block = FBlocks[FStale];
            const THtmlLayoutKernel& kernel = *FWalk.EarlierKernel;
            if (!record.Placed || !record.Plain || record.Lines == nullptr || record.FirstLineFragment < 0
                || !IsTextFlowBlock(block) || NeedsPaddingResolution(block)
                || kernel.BlockToFragmentIndexes.size() != earlier.Blocks.size()
                || record.FirstLineFragment + record.LineCount > static_cast<int32_t>(kernel.Fragments.size()))
                return false;
            const int32_t own = kernel.BlockToFragmentIndexes[static_cast<size_t>(FWalk.StaleEarlier)];
            if (own < 0 || static_cast<size_t>(own) >= kernel.Fragments.size()
                || kernel.Fragments[static_cast<size_t>(own)].SourceNodePath.Text() != block.SourceNodePath.Text()
                || kernel.Fragments[static_cast<size_t>(own)].FormattingContextPath.Text() != block.FormattingContextPath.Text())
                return false;
            // As PlaceBlock measures a plain block (step 8).
            const double available = double(record.ContainerWidth) - std::max(0.0f, block.MarginLeft)
                - std::max(0.0f, block.MarginRight);
            const float w = ResolveUsedWidth(block, static_cast<float>(available), kstFill);
            if (std::bit_cast<uint32_t>(w) != std::bit_cast<uint32_t>(record.Width)
                || std::bit_cast<uint32_t>(EstimateBlockHeight(FWalk.Tree, FStale, block, w))
                    != std::bit_cast<uint32_t>(record.Height))
                return false;
            THtmlKernelLines scratch;
            const THtmlKernelLines& lines = EstimateBlockLines(FWalk.Tree, FStale, block, record.LinesWidth, scratch);
            FStaleLines = &lines != &scratch ? FWalk.Tree.SharedLines(FStale, record.LinesWidth) : nullptr;
            return FStaleLines != nullptr && lines.Widths.size() == static_cast<size_t>(record.LineCount)
                && lines.Heights.size() == lines.Widths.size();
        }

        // A record taken over for block AIndex: the lines it keeps for the next build
        // (the stale block's new ones).
        void KeepTakenLines(int32_t AIndex, THtmlKernelBlockRecord& ARecord)
        {
            if (AIndex == FStale)
                ARecord.Lines = FStaleLines;
            if (ARecord.Lines != nullptr)
                FWalk.Tree.KeepLines(AIndex, ARecord.LinesWidth, ARecord.Lines);
        }

        // The stale block's line boxes, taken over with the blocks around it, from its new
        // lines in its content box where it lies now (as BuildLineBoxFragments makes them).
        void RefreshStaleLines()
        {
            const THtmlKernelBlockRecord& record = FWalk.Records[static_cast<size_t>(FStale)];
            const int32_t own = FKernel.BlockToFragmentIndexes[static_cast<size_t>(FStale)];
            const THtmlRectF cb = FKernel.Fragments[static_cast<size_t>(own)].ContentBox;
            const THtmlKernelLines& lines = *FStaleLines;
            double y = cb.Top;
            for (int32_t k = 0; k < record.LineCount; ++k) {
                THtmlNgFragment& line = FKernel.Fragments[static_cast<size_t>(record.FirstLineFragment + k)];
                const THtmlRectF rect = LineBoxRect(cb, y, lines.Widths[static_cast<size_t>(k)], lines.Heights[static_cast<size_t>(k)]);
                line.Bounds = line.BorderBox = line.ContentBox = rect;
                line.InlineSize = RectWidth(rect);
                line.BlockSize = RectHeight(rect);
                y += lines.Heights[static_cast<size_t>(k)];
            }
        }

        // The end of the blocks before the edit when the build may keep their fragments
        // where they lie in the earlier kernel's array, which it takes (KernelReuse.h);
        // else 0. The edit starts in the root's flow, every block before it is plain and
        // their fragments and spaces hang under each other or the root alone; and they are
        // worth it: keeping them moves the earlier fragments after them once out of the
        // array and back (a tail taken over in the array itself moves only the tail), so
        // a short run of blocks at the top is placed again instead.
        int32_t HeadCandidate(int32_t ATailStart) const
        {
            if (FWalk.Earlier == nullptr || FWalk.EarlierKernel == nullptr || FWalk.TakeFrom == nullptr)
                return 0;
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            const THtmlLayoutKernel& kernel = *FWalk.EarlierKernel;
            const int32_t head = FWalk.Splice.First;
            if (earlier.TailShifts >= THtmlKernelBlockRecords::MaxTailShifts || head <= 0
                || head >= static_cast<int32_t>(FBlocks.size()) || head >= static_cast<int32_t>(earlier.Blocks.size())
                || earlier.PlainUntil < head || FWalk.Tree.Parents[head] >= 0
                || kernel.BlockToFragmentIndexes.size() != earlier.Blocks.size()
                || kernel.Fragments.size() < static_cast<size_t>(earlier.WalkFragmentCount)
                || kernel.ConstraintSpaces.size() < static_cast<size_t>(earlier.WalkSpaceCount))
                return 0;
            if (FStale >= 0 && FStale < head && !FStaleFits)
                return 0;
            const THtmlKernelBlockRecord& first = earlier.Blocks[static_cast<size_t>(head)];
            if (!first.Placed || !first.RootFlow || first.FirstFragment <= 1 || first.FirstFragment > earlier.WalkFragmentCount
                || first.FirstSpace <= 1 || first.FirstSpace > earlier.WalkSpaceCount)
                return 0;
            const int32_t headFragments = first.FirstFragment;
            const int32_t headSpaces = first.FirstSpace;
            const size_t after = kernel.Fragments.size() - static_cast<size_t>(headFragments);
            // The tail the build would move within the array otherwise.
            const size_t moved = ATailStart >= 0 ? after : 0;
            if (static_cast<size_t>(headFragments) * 4 < moved)
                return 0;
            for (int32_t m = 0; m < head; ++m) {
                const int32_t f = kernel.BlockToFragmentIndexes[static_cast<size_t>(m)];
                if (f <= 0 || f >= headFragments)
                    return 0;
            }
            for (int32_t k = 1; k < headFragments; ++k) {
                const THtmlNgFragment& fragment = kernel.Fragments[static_cast<size_t>(k)];
                if (fragment.ParentIndex < 0 || fragment.ParentIndex >= k || fragment.ConstraintSpaceIndex < 0
                    || fragment.ConstraintSpaceIndex >= headSpaces)
                    return 0;
            }
            for (size_t k = static_cast<size_t>(headFragments); k < kernel.Fragments.size(); ++k) {
                const int32_t parent = kernel.Fragments[k].ParentIndex;
                if (parent > 0 && parent < headFragments)
                    return 0;
            }
            for (int32_t s = 1; s < headSpaces; ++s) {
                const THtmlNgConstraintSpace& space = kernel.ConstraintSpaces[static_cast<size_t>(s)];
                if (space.ParentIndex < 0 || space.ParentIndex >= s || space.OwnerFragmentIndex <= 0
                    || space.OwnerFragmentIndex >= headFragments || space.OwnerBlockIndex < 0 || space.OwnerBlockIndex >= head)
                    return 0;
            }
            return head;
        }

        // The blocks before AHead as the earlier kernel has them: its array becomes this
        // kernel's, cut after their fragments (the rest kept aside for the tail), with the
        // root made anew, their spaces, block map and records; the walk goes on from the
        // root's flow as it was before block AHead.
        bool TakeOverHead(int32_t AHead)
        {
            THtmlLayoutKernel& from = *FWalk.TakeFrom;
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            const THtmlKernelBlockRecord& first = earlier.Blocks[static_cast<size_t>(AHead)];
            FHeadFragments = first.FirstFragment;
            const int32_t headSpaces = first.FirstSpace;
            FHeadBoxes = KernelOfBlockBoxes(from);
            std::vector<THtmlNgFragment> array = std::move(from.Fragments);
            FRest.reserve(array.size() - static_cast<size_t>(FHeadFragments));
            std::move(array.begin() + FHeadFragments, array.end(), std::back_inserter(FRest));
            array.erase(array.begin() + FHeadFragments, array.end());
            FEarlierRoot = std::move(array[0]);
            array[0] = std::move(FKernel.Fragments[0]);
            FKernel.Fragments = std::move(array);
            FHeadTaken = true;
            // The line boxes of blocks placed again name no earlier fragments to copy.
            FWalk.EarlierFragments = nullptr;
            FKernel.ConstraintSpaces.insert(
                FKernel.ConstraintSpaces.end(), from.ConstraintSpaces.begin() + 1, from.ConstraintSpaces.begin() + headSpaces);
            std::copy(from.BlockToFragmentIndexes.begin(), from.BlockToFragmentIndexes.begin() + AHead,
                FKernel.BlockToFragmentIndexes.begin());
            for (int32_t m = 0; m < AHead; ++m) {
                THtmlKernelBlockRecord& record = FWalk.Records[static_cast<size_t>(m)];
                record = earlier.Blocks[static_cast<size_t>(m)];
                KeepTakenLines(m, record);
            }
            if (FStale >= 0 && FStale < AHead)
                RefreshStaleLines();
            FWalk.EnsureFragmentSlot(FHeadFragments - 1);
            FWalk.Cursor[0] = first.RootCursorBefore;
            FWalk.LastBottomMargin[0] = first.RootLastBottomMarginBefore;
            FWalk.LastInFlowChild[0] = first.RootLastInFlowChildBefore;
            return true;
        }

        // The first block behind the edit when the earlier kernel's tail may be taken over
        // from what the records tell alone; else -1.
        int32_t TailCandidate() const
        {
            if (FWalk.Earlier == nullptr || FWalk.EarlierKernel == nullptr)
                return -1;
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            const THtmlLayoutKernel& kernel = *FWalk.EarlierKernel;
            const THtmlKernelSplice& splice = FWalk.Splice;
            const int32_t tailStart = splice.First + splice.NewCount;
            const int32_t earlierStart = splice.First + splice.OldCount;
            if (earlier.TailShifts >= THtmlKernelBlockRecords::MaxTailShifts || earlier.WalkFragmentCount <= 0
                || tailStart >= static_cast<int32_t>(FBlocks.size())
                || earlierStart >= static_cast<int32_t>(earlier.Blocks.size()) || earlier.PlainFrom > earlierStart
                || kernel.BlockToFragmentIndexes.size() != earlier.Blocks.size()
                || kernel.Fragments.size() < static_cast<size_t>(earlier.WalkFragmentCount)
                || kernel.ConstraintSpaces.size() < static_cast<size_t>(earlier.WalkSpaceCount))
                return -1;
            const THtmlKernelBlockRecord& first = earlier.Blocks[static_cast<size_t>(earlierStart)];
            if (!first.Placed || first.FirstFragment <= 0 || first.FirstFragment > earlier.WalkFragmentCount
                || first.FirstSpace <= 0 || first.FirstSpace > earlier.WalkSpaceCount)
                return -1;
            return tailStart;
        }

        // After the walk placed the blocks before ATailStart: whether every container the
        // edit shares with the tail places its first child behind the edit where the walk
        // would (same width, its cursor and collapsed margin now), and by how much that
        // lies from where the earlier build placed it (FLevels).
        bool TailFollows(int32_t ATailStart)
        {
            const THtmlLayoutKernel& earlierKernel = *FWalk.EarlierKernel;
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            const THtmlKernelSplice& splice = FWalk.Splice;
            const int32_t blockDelta = BlockDelta();
            const int32_t earlierStart = ATailStart - blockDelta;
            if (FStale >= ATailStart && !FStaleFits)
                return false;
            FEarlierTailFirst = earlier.Blocks[static_cast<size_t>(earlierStart)].FirstFragment;
            FEarlierTailFirstSpace = earlier.Blocks[static_cast<size_t>(earlierStart)].FirstSpace;
            const int32_t earlierEnd = earlier.WalkFragmentCount;
            const int32_t fragmentDelta = static_cast<int32_t>(FKernel.Fragments.size()) - FEarlierTailFirst;
            // The containers: the tail's first block's ancestors, all before the edit, and
            // the root.
            FChain.clear();
            for (int32_t p = FWalk.Tree.Parents[ATailStart];; p = FWalk.Tree.Parents[p]) {
                int32_t c = 0;
                if (p >= 0) {
                    c = FKernel.BlockToFragmentIndexes[p];
                    const THtmlLayoutBlock& block = FBlocks[p];
                    if (p >= splice.First || !FWalk.IsFragment(c) || earlierKernel.BlockToFragmentIndexes[p] != c
                        || block.IsFlexContainer || block.IsGridContainer || FlowKindForBlock(block) != mnffInFlow
                        || block.Kind == mlbTableRow)
                        return false;
                }
                FChain.push_back(c);
                if (p < 0)
                    break;
            }
            FChainChildren.clear();
            FLevels.clear();
            for (const int32_t c : FChain) {
                bool first = true;
                for (const int32_t child : EarlierFragment(c).ChildIndexes) {
                    if (child < FEarlierTailFirst || child >= earlierEnd)
                        continue;
                    FChainChildren.emplace_back(c, child + fragmentDelta);
                    if (!first)
                        continue;
                    first = false;
                    // The first child behind the edit: a plain block whose container is c,
                    // at the same width; where the walk would put it now.
                    const THtmlNgFragment& placed = EarlierFragment(child);
                    const int32_t earlierBlock = placed.BlockIndex;
                    if (earlierBlock < earlierStart || static_cast<size_t>(earlierBlock) >= earlier.Blocks.size()
                        || earlierKernel.BlockToFragmentIndexes[earlierBlock] != child)
                        return false;
                    const int32_t block = earlierBlock + blockDelta;
                    const int32_t parent = FWalk.Tree.Parents[block];
                    const int32_t container = parent >= 0 ? FKernel.BlockToFragmentIndexes[parent] : 0;
                    const THtmlKernelBlockRecord& record = earlier.Blocks[static_cast<size_t>(earlierBlock)];
                    const THtmlRectF cb = Fragment(c).ContentBox;
                    if (container != c || !record.Plain
                        || std::bit_cast<uint32_t>(record.ContainerLeft) != std::bit_cast<uint32_t>(cb.Left)
                        || std::bit_cast<uint32_t>(record.ContainerRight) != std::bit_cast<uint32_t>(cb.Right))
                        return false;
                    const THtmlLayoutBlock& stored = FBlocks[block];
                    double margin = std::max(0.0f, stored.MarginTop);
                    if (CanCollapseAdjacentMargins(FBlocks, FWalk.LastInFlowChild[c], block))
                        margin = std::max(0.0, margin - FWalk.LastBottomMargin[c]);
                    const float top = static_cast<float>(double(cb.Top) + FWalk.Cursor[c] + margin);
                    if (!FLevels.empty() && FLevels.back().FirstFragment >= child)
                        return false;
                    FLevels.push_back({ child, record.FirstSpace, top - placed.Bounds.Top });
                }
            }
            return !FLevels.empty() && FLevels.front().FirstFragment == FEarlierTailFirst
                && FLevels.front().FirstSpace == FEarlierTailFirstSpace;
        }

        // The earlier kernel's tail, moved by the shifts of FLevels and renumbered, becomes this
        // kernel's; false (and nothing taken) when a fragment behind the edit hangs under
        // a fragment of another container than those TailFollows checked.
        bool TakeOverTail(int32_t ATailStart)
        {
            const THtmlLayoutKernel& earlierKernel = *FWalk.EarlierKernel;
            const THtmlKernelBlockRecords& earlier = *FWalk.Earlier;
            const int32_t blockDelta = BlockDelta();
            const int32_t earlierStart = ATailStart - blockDelta;
            const int32_t earlierEnd = earlier.WalkFragmentCount;
            const int32_t earlierSpaceEnd = earlier.WalkSpaceCount;
            const int32_t tailFirst = static_cast<int32_t>(FKernel.Fragments.size());
            const int32_t tailFirstSpace = static_cast<int32_t>(FKernel.ConstraintSpaces.size());
            const int32_t fragmentDelta = tailFirst - FEarlierTailFirst;
            const int32_t spaceDelta = tailFirstSpace - FEarlierTailFirstSpace;
            const auto mapFragment = [&](int32_t AIndex) { return AIndex >= FEarlierTailFirst ? AIndex + fragmentDelta : AIndex; };
            const auto mapSpace = [&](int32_t AIndex) { return AIndex >= FEarlierTailFirstSpace ? AIndex + spaceDelta : AIndex; };
            const auto moveRect = [](THtmlRectF& ARect, float ADy) {
                ARect.Top += ADy;
                ARect.Bottom += ADy;
            };
            std::vector<THtmlNgFragment>& fragments = FKernel.Fragments;
            // Every fragment behind the edit hangs under another of them or under one of
            // the containers checked; nothing is taken before that is known.
            for (int32_t k = FEarlierTailFirst; k < earlierEnd; ++k) {
                const int32_t parent = EarlierFragment(k).ParentIndex;
                if (parent < FEarlierTailFirst && std::find(FChain.begin(), FChain.end(), parent) == FChain.end())
                    return false;
            }
            const int32_t count = static_cast<int32_t>(FBlocks.size());
            // The root's flow before each block of it behind the edit: the walk's own
            // before the first, the earlier one moved with the blocks before the others.
            const bool rootMoves = !FChainChildren.empty() && FChainChildren.back().first == 0;
            bool firstInRoot = true;
            for (int32_t t = ATailStart; t < count; ++t) {
                const int32_t e = t - blockDelta;
                FKernel.BlockToFragmentIndexes[static_cast<size_t>(t)]
                    = mapFragment(earlierKernel.BlockToFragmentIndexes[static_cast<size_t>(e)]);
                THtmlKernelBlockRecord& record = FWalk.Records[static_cast<size_t>(t)];
                record = earlier.Blocks[static_cast<size_t>(e)];
                if (record.FirstLineFragment >= 0)
                    record.FirstLineFragment += fragmentDelta;
                record.FirstFragment += fragmentDelta;
                record.FirstSpace += spaceDelta;
                KeepTakenLines(t, record);
                if (!record.RootFlow)
                    continue;
                if (!rootMoves) {
                    record.RootFlow = false;
                } else if (firstInRoot) {
                    record.RootCursorBefore = FWalk.Cursor[0];
                    record.RootLastBottomMarginBefore = FWalk.LastBottomMargin[0];
                    record.RootLastInFlowChildBefore = FWalk.LastInFlowChild[0];
                } else {
                    record.RootCursorBefore += FLevels.back().Shift;
                    if (record.RootLastInFlowChildBefore >= earlierStart)
                        record.RootLastInFlowChildBefore += blockDelta;
                }
                firstInRoot = false;
            }
            std::vector<THtmlNgConstraintSpace>& spaces = FKernel.ConstraintSpaces;
            spaces.reserve(static_cast<size_t>(tailFirstSpace) + static_cast<size_t>(earlierSpaceEnd - FEarlierTailFirstSpace));
            size_t spaceLevel = 0;
            for (int32_t s = FEarlierTailFirstSpace; s < earlierSpaceEnd; ++s) {
                while (spaceLevel + 1 < FLevels.size() && s >= FLevels[spaceLevel + 1].FirstSpace)
                    ++spaceLevel;
                THtmlNgConstraintSpace& to = spaces.emplace_back(earlierKernel.ConstraintSpaces[static_cast<size_t>(s)]);
                to.ParentIndex = mapSpace(to.ParentIndex);
                if (to.OwnerBlockIndex >= earlierStart)
                    to.OwnerBlockIndex += blockDelta;
                to.OwnerFragmentIndex = mapFragment(to.OwnerFragmentIndex);
                // A space starts at its container's content box: a container before the
                // edit stayed.
                const int32_t parent = FWalk.Tree.IsBlock(to.OwnerBlockIndex) ? FWalk.Tree.Parents[to.OwnerBlockIndex] : -1;
                const int32_t container = parent >= 0 ? FKernel.BlockToFragmentIndexes[static_cast<size_t>(parent)] : 0;
                if (container >= tailFirst)
                    to.OriginY += FLevels[spaceLevel].Shift;
            }
            // The spaces of the containers before the edit end owned by the last fragment
            // behind it that used them.
            for (const int32_t c : FChain) {
                const int32_t space = Fragment(c).ConstraintSpaceIndex;
                if (!FWalk.IsSpace(space) || space >= tailFirstSpace
                    || static_cast<size_t>(space) >= earlierKernel.ConstraintSpaces.size())
                    continue;
                const int32_t owner = earlierKernel.ConstraintSpaces[static_cast<size_t>(space)].OwnerFragmentIndex;
                if (owner >= FEarlierTailFirst && owner < earlierEnd)
                    spaces[static_cast<size_t>(space)].OwnerFragmentIndex = owner + fragmentDelta;
            }
            // The fragments last: the earlier kernel's own array when the build may take it
            // (renumbered and moved where they lie, the edit's fragments in place of those
            // before the tail), else copies.
            THtmlLayoutKernel* takeFrom = FWalk.TakeFrom;
            const size_t tailCount = static_cast<size_t>(earlierEnd - FEarlierTailFirst);
            const auto renumber = [&](THtmlNgFragment& ATo, float ADy) {
                ATo.ParentIndex = mapFragment(ATo.ParentIndex);
                ATo.ConstraintSpaceIndex = mapSpace(ATo.ConstraintSpaceIndex);
                if (ATo.BlockIndex >= earlierStart)
                    ATo.BlockIndex += blockDelta;
                for (int32_t& child : ATo.ChildIndexes)
                    child += fragmentDelta;
                moveRect(ATo.Bounds, ADy);
                moveRect(ATo.BorderBox, ADy);
                moveRect(ATo.ContentBox, ADy);
            };
            size_t level = 0;
            const auto shiftAt = [&](int32_t AEarlier) {
                while (level + 1 < FLevels.size() && AEarlier >= FLevels[level + 1].FirstFragment)
                    ++level;
                return FLevels[level].Shift;
            };
            if (FHeadTaken) {
                // The blocks before the edit stayed in the array: the tail comes back
                // from where it waited.
                fragments.reserve(static_cast<size_t>(tailFirst) + tailCount);
                for (int32_t k = FEarlierTailFirst; k < earlierEnd; ++k)
                    renumber(fragments.emplace_back(std::move(FRest[static_cast<size_t>(k - FHeadFragments)])), shiftAt(k));
            } else if (takeFrom == nullptr) {
                fragments.reserve(static_cast<size_t>(tailFirst) + tailCount);
                for (int32_t k = FEarlierTailFirst; k < earlierEnd; ++k)
                    renumber(fragments.emplace_back(earlierKernel.Fragments[static_cast<size_t>(k)]), shiftAt(k));
            } else {
                // What the holder still reads of the earlier kernel until it takes this one:
                // where each block was.
                THtmlLayoutKernel boxes = KernelOfBlockBoxes(*takeFrom);
                std::vector<THtmlNgFragment> array = std::move(takeFrom->Fragments);
                array.erase(array.begin() + earlierEnd, array.end());
                if (tailFirst > FEarlierTailFirst) {
                    // The edit made more fragments than it replaced: the tail moves up by the
                    // difference, from its end, each fragment renumbered and moved on its way
                    // (one pass over the tail, not an insert and then a second pass).
                    const size_t gap = static_cast<size_t>(tailFirst - FEarlierTailFirst);
                    array.resize(array.size() + gap);
                    size_t back = FLevels.size() - 1;
                    for (size_t k = array.size(); k-- > static_cast<size_t>(tailFirst);) {
                        const int32_t from = static_cast<int32_t>(k) - fragmentDelta;
                        while (back > 0 && from < FLevels[back].FirstFragment)
                            --back;
                        array[k] = std::move(array[k - gap]);
                        renumber(array[k], FLevels[back].Shift);
                    }
                } else {
                    if (tailFirst < FEarlierTailFirst)
                        array.erase(array.begin() + tailFirst, array.begin() + FEarlierTailFirst);
                    for (size_t k = static_cast<size_t>(tailFirst); k < array.size(); ++k)
                        renumber(array[k], shiftAt(static_cast<int32_t>(k) - fragmentDelta));
                }
                std::move(fragments.begin(), fragments.end(), array.begin());
                fragments = std::move(array);
                *takeFrom = std::move(boxes);
            }
            FTailFirst = tailFirst;
            FTailEnd = static_cast<int32_t>(fragments.size());
            if (FStale >= ATailStart)
                RefreshStaleLines();
            FRootCursor = rootMoves ? earlier.RootCursor + FLevels.back().Shift : FWalk.Cursor[0];
            return true;
        }

        THtmlNgFragment& Fragment(int32_t AIndex) { return FKernel.Fragments[AIndex]; }

        // x of a box of width AWidth in C by its auto margins; -1e38 when neither is auto.
        static bool AutoMarginX(const THtmlLayoutBlock& ABlock, const THtmlRectF& AC, double AWidth, double& AX)
        {
            if (ABlock.MarginLeftAuto && ABlock.MarginRightAuto) {
                AX = AC.Left + std::max(0.0, (double(RectWidth(AC)) - AWidth) * 0.5);
                return true;
            }
            if (ABlock.MarginLeftAuto) {
                AX = double(AC.Right) - std::max(0.0f, ABlock.MarginRight) - AWidth;
                return true;
            }
            return false;
        }

        // Steps 21-23: the table a row belongs to, opened when needed, and its section.
        void EnterTable(int32_t AIndex, const THtmlLayoutBlock& ARow, int32_t AContainer, const THtmlRectF& AC0)
        {
            TKernelOpenTable& open = FWalk.Open;
            const std::string key(Trim(ARow.TableKey));
            if (!FWalk.IsFragment(open.Wrapper) || !AsciiEqualsIgnoreCase(open.Key, key) || open.ParentFragment != AContainer) {
                const double a0 = double(RectWidth(AC0)) - std::max(0.0f, ARow.MarginLeft) - std::max(0.0f, ARow.MarginRight);
                const float w0 = ResolveUsedWidth(ARow, static_cast<float>(a0), kstFill);
                const float h0 = EstimateBlockHeight(FWalk.Tree, AIndex, ARow, w0);
                const double y0 = double(AC0.Top) + FWalk.Cursor[AContainer] + std::max(0.0f, ARow.MarginTop);
                double x0 = 0;
                if (!AutoMarginX(ARow, AC0, w0, x0))
                    x0 = double(AC0.Left) + std::max(0.0f, ARow.MarginLeft);
                const THtmlRectF t { static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + w0),
                    static_cast<float>(y0 + h0) };
                const int32_t space = FWalk.AppendSpace(Fragment(AContainer).ConstraintSpaceIndex, AIndex,
                    mncsTableFormattingContext, key, ARow.FormattingContextPath, RectWidth(t), t.Left, t.Top, true);
                const int32_t wrapper = FWalk.AppendFragment(AContainer, space, -1, key, ARow.FormattingContextPath,
                    mnfTableWrapper, t, RectWidth(t), RectHeight(t), true);
                const THtmlRectF content = DeflateRectClamped(t, ARow.PaddingLeft + BorderSideOf(ARow, hbeLeft),
                    ARow.PaddingTop + BorderSideOf(ARow, hbeTop), ARow.PaddingRight + BorderSideOf(ARow, hbeRight),
                    ARow.PaddingBottom + BorderSideOf(ARow, hbeBottom));
                Fragment(wrapper).ContentBox = content;
                Fragment(wrapper).BlockSize = RectHeight(Fragment(wrapper).Bounds);
                open = TKernelOpenTable {};
                open.Key = key;
                open.FirstRow = AIndex;
                open.Wrapper = wrapper;
                open.TableSpace = space;
                open.ParentFragment = AContainer;
                open.Content = content;
            }
            if (!FWalk.IsFragment(open.Section) || open.SectionKind != ARow.Table().TableSectionKind) {
                open.SectionKind = ARow.Table().TableSectionKind;
                const std::string path = open.Key + "/" + TableSectionTagName(open.SectionKind);
                const float top = open.Content.Top + open.StackedHeight;
                open.SectionSpace = FWalk.AppendSpace(open.TableSpace, AIndex, mncsTableSectionFormattingContext, path,
                    open.Key, RectWidth(open.Content), open.Content.Left, top, true);
                const THtmlRectF rect { open.Content.Left, top, open.Content.Right, top };
                open.Section = FWalk.AppendFragment(open.Wrapper, open.SectionSpace, -1, path, open.Key, mnfTableSection,
                    rect, RectWidth(open.Content), 0, true);
            }
        }

        // Step 24: the section, the wrapper and the table's parent grow over the row.
        void GrowTable(const THtmlLayoutBlock& ARow, int32_t ARowFragment, const THtmlRectF& AC0)
        {
            TKernelOpenTable& open = FWalk.Open;
            if (!FWalk.IsFragment(open.Wrapper))
                return;
            const float bottom = Fragment(ARowFragment).Bounds.Bottom;
            open.StackedHeight = std::max(open.StackedHeight, bottom - open.Content.Top);
            if (FWalk.IsFragment(open.Section)) {
                THtmlNgFragment& section = Fragment(open.Section);
                if (bottom > section.Bounds.Bottom) {
                    section.Bounds.Bottom = bottom;
                    section.ContentBox.Bottom = bottom;
                    section.BlockSize = RectHeight(section.Bounds);
                }
            }
            THtmlNgFragment& wrapper = Fragment(open.Wrapper);
            if (bottom > wrapper.ContentBox.Bottom) {
                wrapper.ContentBox.Bottom = bottom;
                wrapper.Bounds.Bottom = bottom + std::max(0.0f, ARow.PaddingBottom + BorderSideOf(ARow, hbeBottom));
                wrapper.BorderBox = wrapper.Bounds;
                wrapper.BlockSize = RectHeight(wrapper.Bounds);
            }
            if (FWalk.IsFragment(open.ParentFragment)) {
                float& cursor = FWalk.Cursor[open.ParentFragment];
                cursor = std::max(cursor, wrapper.Bounds.Bottom - AC0.Top + std::max(0.0f, ARow.MarginBottom));
            }
        }

        void PlaceBlock(int32_t AIndex)
        {
            THtmlLayoutKernel& kernel = FKernel;
            THtmlKernelBlockRecord& record = FWalk.Records[static_cast<size_t>(AIndex)];
            record.FirstFragment = static_cast<int32_t>(kernel.Fragments.size());
            record.FirstSpace = static_cast<int32_t>(kernel.ConstraintSpaces.size());

            // 6. The containing fragment.
            const int32_t parentBlock = FWalk.Tree.Parents[AIndex];
            int32_t container = 0;
            if (parentBlock >= 0 && FWalk.IsFragment(kernel.BlockToFragmentIndexes[parentBlock]))
                container = kernel.BlockToFragmentIndexes[parentBlock];
            if (parentBlock < 0 && container == 0) {
                record.RootFlow = true;
                record.RootCursorBefore = FWalk.Cursor[0];
                record.RootLastBottomMarginBefore = FWalk.LastBottomMargin[0];
                record.RootLastInFlowChildBefore = FWalk.LastInFlowChild[0];
            }
            THtmlRectF c = Fragment(container).ContentBox;
            const THtmlRectF c0 = c;
            // The kernel works on the stored block unless its paddings need resolving
            // (percentages, negative values): blocks carry their nested markup, and a
            // copy of every block would copy all of it.
            const THtmlLayoutBlock& stored = FBlocks[AIndex];
            std::optional<THtmlLayoutBlock> resolved;
            if (NeedsPaddingResolution(stored)) {
                resolved.emplace(stored);
                ResolveBlockPercentPadding(*resolved, std::max(0.0f, RectWidth(c)));
            }
            const THtmlLayoutBlock& block = resolved ? *resolved : stored;
            int32_t containerBlock = Fragment(container).BlockIndex;
            bool parentIsFlex = FWalk.Tree.IsBlock(containerBlock) && FBlocks[containerBlock].IsFlexContainer;
            bool parentIsGrid = FWalk.Tree.IsBlock(containerBlock) && FBlocks[containerBlock].IsGridContainer;
            const THtmlNgFragmentFlowKind flow = FlowKindForBlock(block);

            // 7. Rows of a table are gathered into its wrapper and sections.
            const bool rowInTable = block.Kind == mlbTableRow && !Trim(block.TableKey).empty() && flow == mnffInFlow
                && !parentIsFlex && !parentIsGrid;
            if (rowInTable) {
                EnterTable(AIndex, block, container, c0);
                container = FWalk.Open.Section;
                c = Fragment(container).ContentBox;
                containerBlock = -1;
                parentIsFlex = parentIsGrid = false;
            }

            // 8. Width and height.
            const double available = rowInTable
                ? double(RectWidth(c))
                : double(RectWidth(c)) - std::max(0.0f, block.MarginLeft) - std::max(0.0f, block.MarginRight);
            const bool shrink = parentIsFlex && FBlocks[containerBlock].FlexDirection == mfdRow
                && !HasExplicitWidthConstraint(block);
            float w = ResolveUsedWidth(block, static_cast<float>(available), ShrinkToFitWhen(shrink));
            // A text-flow block's height depends on the block and its width alone (and,
            // through resolved paddings, on its containing block's width): a block the
            // edit left alone keeps the earlier build's when both are the same.
            const float containerWidth = RectWidth(c);
            const THtmlKernelBlockRecord* earlier = FWalk.EarlierRecord(AIndex);
            float h = 0;
            if (earlier != nullptr && IsTextFlowBlock(block) && std::bit_cast<uint32_t>(earlier->Width) == std::bit_cast<uint32_t>(w)
                && std::bit_cast<uint32_t>(earlier->ContainerWidth) == std::bit_cast<uint32_t>(containerWidth))
                h = earlier->Height;
            else
                h = EstimateBlockHeight(FWalk.Tree, AIndex, block, w);
            record.Placed = true;
            record.ContainerLeft = c.Left;
            record.ContainerRight = c.Right;
            record.Plain = !rowInTable && block.Kind != mlbTableRow && flow == mnffInFlow && !parentIsFlex && !parentIsGrid
                && !block.IsFlexContainer && !block.IsGridContainer && !block.PositionCenterX && !block.PositionCenterY;
            record.ContainerWidth = containerWidth;
            record.Width = w;
            record.Height = h;

            // 9-10. The block's constraint space.
            const bool outOfFlow = flow != mnffInFlow;
            const bool establishes = block.EstablishesFormattingContext || container == 0;
            int32_t space = Fragment(container).ConstraintSpaceIndex;
            if (outOfFlow || establishes)
                space = FWalk.AppendSpace(Fragment(container).ConstraintSpaceIndex, AIndex, ConstraintSpaceKindForBlock(block),
                    block.SourceNodePath, block.FormattingContextPath, static_cast<float>(std::max(0.0, available)), c.Left,
                    c.Top, establishes);

            // 11. Position.
            double x = 0, y = 0;
            int32_t line = 0;
            THtmlRectF lineRect { c.Left, c.Top, c.Right, c.Top };
            const bool flexItem = parentIsFlex && !outOfFlow;
            const bool gridItem = parentIsGrid && !outOfFlow;
            if (flexItem) {
                float fx = 0, fy = 0;
                LayoutFlexItem(FWalk.Tree, containerBlock, AIndex, c, w, h, fx, fy, line, lineRect);
                x = fx;
                y = fy;
            } else if (gridItem) {
                float gx = 0, gy = 0;
                LayoutGridItem(FWalk.Tree, containerBlock, AIndex, c, w, h, gx, gy);
                x = gx;
                y = gy;
            } else if (outOfFlow) {
                if (block.PositionCenterX)
                    x = c.Left + (double(RectWidth(c)) - w) * 0.5;
                else if (block.HasPositionLeft)
                    x = double(c.Left) + block.PositionLeftPx;
                else if (block.FloatKind == mfRight)
                    x = double(c.Right) - std::max(0.0f, block.MarginRight) - w;
                else
                    x = double(c.Left) + std::max(0.0f, block.MarginLeft);
                if (block.PositionCenterY)
                    y = c.Top + (double(RectHeight(c)) - h) * 0.5;
                else if (block.HasPositionTop)
                    y = double(c.Top) + block.PositionTopPx;
                else
                    y = double(c.Top) + FWalk.Cursor[container] + std::max(0.0f, block.MarginTop);
            } else if (rowInTable) {
                x = c.Left;
                y = double(c.Top) + FWalk.Cursor[container];
            } else {
                double margin = std::max(0.0f, block.MarginTop);
                if (CanCollapseAdjacentMargins(FBlocks, FWalk.LastInFlowChild[container], AIndex))
                    margin = std::max(0.0, margin - FWalk.LastBottomMargin[container]);
                y = double(c.Top) + FWalk.Cursor[container] + margin;
                const bool presentationBox = block.TableIsPresentation
                    && (block.Kind == mlbTableRow || block.Kind == mlbContainer)
                    && (block.WidthPx > 0 || block.WidthPercent > 0 || block.MinWidthPx > 0 || block.MinWidthPercent > 0
                        || block.MaxWidthPx > 0 || block.MaxWidthPercent > 0);
                if (AutoMarginX(block, c, w, x)) {
                } else if (presentationBox && block.TextAlign == mtaCenter) {
                    x = c.Left + std::max(0.0, (double(RectWidth(c)) - w) * 0.5);
                } else if (presentationBox && block.TextAlign == mtaRight) {
                    x = double(c.Right) - std::max(0.0f, block.MarginRight) - w;
                } else {
                    x = double(c.Left) + std::max(0.0f, block.MarginLeft);
                }
            }

            // 12. The parent fragment: the container, or a flex or grid item wrapper.
            const THtmlRectF r { static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                static_cast<float>(y + h) };
            int32_t parent = container;
            THtmlRectF reference = c;
            if (flexItem) {
                const THtmlLayoutBlock& flexContainer = FBlocks[containerBlock];
                const int32_t lineFragment = GetOrCreateFlexLineFragment(FWalk, containerBlock, container, line, lineRect);
                parent = FWalk.AppendFragment(lineFragment, Fragment(container).ConstraintSpaceIndex, -1,
                    THtmlFragmentPath(block.SourceNodePath,
                        "/flex-item[" + PathNumber(line) + "-" + PathNumber(FWalk.Tree.ChildOrdinals[AIndex]) + "]"),
                    flexContainer.FormattingContextPath, mnfFlexItem, r, w, h, false);
                reference = r;
            } else if (gridItem) {
                parent = FWalk.AppendFragment(container, Fragment(container).ConstraintSpaceIndex, -1,
                    THtmlFragmentPath(block.SourceNodePath, "/grid-item[" + PathNumber(FWalk.Tree.ChildOrdinals[AIndex]) + "]"),
                    FBlocks[containerBlock].FormattingContextPath,
                    mnfGridItem, r, w, h, false);
                reference = r;
            }

            // 13. The block's own fragment.
            THtmlNgFragment fragment;
            fragment.ParentIndex = parent;
            fragment.ConstraintSpaceIndex = space;
            fragment.BlockIndex = AIndex;
            fragment.SourceNodePath = block.SourceNodePath;
            fragment.FormattingContextPath = block.FormattingContextPath;
            fragment.Kind = FragmentKindForBlock(block);
            fragment.FlowKind = flow;
            fragment.Bounds = fragment.BorderBox = r;
            fragment.ContentBox = DeflateRectClamped(r, block.PaddingLeft + BorderSideOf(block, hbeLeft),
                block.PaddingTop + BorderSideOf(block, hbeTop), block.PaddingRight + BorderSideOf(block, hbeRight),
                block.PaddingBottom + BorderSideOf(block, hbeBottom));
            fragment.InlineSize = w;
            fragment.BlockSize = h;
            fragment.FragmentOffsetX = static_cast<float>(x - reference.Left);
            fragment.FragmentOffsetY = static_cast<float>(y - reference.Top);
            fragment.IsFormattingContextRoot = establishes;
            fragment.IsOutOfFlow = outOfFlow;
            const int32_t f = static_cast<int32_t>(kernel.Fragments.size());
            kernel.Fragments.push_back(std::move(fragment));
            FWalk.EnsureFragmentSlot(f);
            kernel.BlockToFragmentIndexes[AIndex] = f;
            if (FWalk.IsFragment(parent))
                Fragment(parent).ChildIndexes.push_back(f);
            if (FWalk.IsSpace(space))
                kernel.ConstraintSpaces[space].OwnerFragmentIndex = f;

            // 14. Line boxes and table cells.
            if (IsTextFlowBlock(block))
                BuildLineBoxFragments(FWalk, AIndex, block, f);
            if (rowInTable)
                BuildTableCellFragments(FWalk, AIndex, f);

            // 15. The flow of the container moves on for blocks in flow.
            if (outOfFlow)
                return;
            const float bottom = Fragment(f).Bounds.Bottom;
            if (rowInTable) {
                FWalk.Cursor[container] = std::max(FWalk.Cursor[container], bottom - c.Top);
                GrowTable(block, f, c0);
                return;
            }
            FWalk.Cursor[container] = std::max(FWalk.Cursor[container], bottom - c.Top + std::max(0.0f, block.MarginBottom));
            if (!parentIsFlex && !parentIsGrid) {
                FWalk.LastBottomMargin[container] = std::max(0.0f, block.MarginBottom);
                FWalk.LastInFlowChild[container] = AIndex;
            }
        }

        // The child lists and offsets from the parent links. A tail taken over keeps its
        // own (its fragments hang under each other or under the containers before it):
        // only the fragments around it are linked again, and those containers take their
        // moved children in between.
        void RebuildFragmentChildIndexes(bool ATailMoved)
        {
            std::vector<THtmlNgFragment>& fragments = FKernel.Fragments;
            const size_t size = fragments.size();
            const size_t tailFirst = static_cast<size_t>(FTailFirst);
            const size_t tailEnd = static_cast<size_t>(FTailEnd);
            if (!ATailMoved) {
                std::vector<int32_t> counts(size, 0);
                for (size_t i = 1; i < size; ++i)
                    if (FWalk.IsFragment(fragments[i].ParentIndex))
                        ++counts[fragments[i].ParentIndex];
                for (size_t i = 0; i < size; ++i) {
                    fragments[i].ChildIndexes.clear();
                    fragments[i].ChildIndexes.reserve(counts[i]);
                }
            } else {
                for (size_t i = 0; i < tailFirst; ++i)
                    fragments[i].ChildIndexes.clear();
                for (size_t i = tailEnd; i < size; ++i)
                    fragments[i].ChildIndexes.clear();
            }
            const auto link = [&](size_t AIndex) {
                const int32_t parent = fragments[AIndex].ParentIndex;
                if (!FWalk.IsFragment(parent))
                    return;
                fragments[parent].ChildIndexes.push_back(static_cast<int32_t>(AIndex));
                fragments[AIndex].FragmentOffsetX = fragments[AIndex].Bounds.Left - fragments[parent].ContentBox.Left;
                fragments[AIndex].FragmentOffsetY = fragments[AIndex].Bounds.Top - fragments[parent].ContentBox.Top;
            };
            for (size_t i = 1; i < tailFirst; ++i)
                link(i);
            for (const auto& [parent, child] : FChainChildren) {
                fragments[parent].ChildIndexes.push_back(child);
                fragments[child].FragmentOffsetX = fragments[child].Bounds.Left - fragments[parent].ContentBox.Left;
                fragments[child].FragmentOffsetY = fragments[child].Bounds.Top - fragments[parent].ContentBox.Top;
            }
            for (size_t i = std::max<size_t>(tailEnd, 1); i < size; ++i)
                link(i);
        }

        // One sweep from the last fragment up: parents grow over their in-flow children. A
        // tail taken over has grown within itself; the containers before it grow over its
        // top fragments.
        void GrowParents()
        {
            std::vector<THtmlNgFragment>& fragments = FKernel.Fragments;
            const auto grow = [&](const THtmlNgFragment& AChild) {
                if (AChild.IsOutOfFlow || !FWalk.IsFragment(AChild.ParentIndex))
                    return;
                THtmlNgFragment& parent = fragments[AChild.ParentIndex];
                parent.ContentBox.Right = std::max(parent.ContentBox.Right, AChild.Bounds.Right);
                parent.ContentBox.Bottom = std::max(parent.ContentBox.Bottom, AChild.Bounds.Bottom);
                parent.Bounds.Right = std::max(parent.Bounds.Right, AChild.Bounds.Right);
                parent.Bounds.Bottom = std::max(parent.Bounds.Bottom, AChild.Bounds.Bottom);
                parent.BlockSize = std::max(parent.BlockSize, RectHeight(parent.Bounds));
            };
            const size_t tailFirst = static_cast<size_t>(FTailFirst);
            const size_t tailEnd = std::max<size_t>(static_cast<size_t>(FTailEnd), 1);
            for (size_t i = fragments.size(); i-- > tailEnd;)
                grow(fragments[i]);
            for (auto it = FChainChildren.rbegin(); it != FChainChildren.rend(); ++it)
                grow(fragments[static_cast<size_t>(it->second)]);
            for (size_t i = std::min(tailFirst, fragments.size()); i-- > 1;)
                grow(fragments[i]);
        }

        // Positioned blocks centred in their containing block's grown box (a tail taken
        // over has none).
        void CenterPositionedFragments()
        {
            std::vector<THtmlNgFragment>& fragments = FKernel.Fragments;
            for (size_t i = 1; i < fragments.size(); ++i) {
                if (i == static_cast<size_t>(FTailFirst) && FTailEnd > FTailFirst)
                    i = static_cast<size_t>(FTailEnd);
                if (i >= fragments.size())
                    break;
                THtmlNgFragment& fragment = fragments[i];
                if (!fragment.IsOutOfFlow || !FWalk.Tree.IsBlock(fragment.BlockIndex) || !FWalk.IsFragment(fragment.ParentIndex))
                    continue;
                const THtmlLayoutBlock& block = FBlocks[fragment.BlockIndex];
                if (!block.PositionCenterX && !block.PositionCenterY)
                    continue;
                const THtmlRectF p = fragments[fragment.ParentIndex].ContentBox;
                const double dx = block.PositionCenterX
                    ? p.Left + (double(RectWidth(p)) - RectWidth(fragment.Bounds)) * 0.5 - fragment.Bounds.Left
                    : 0.0;
                const double dy = block.PositionCenterY
                    ? p.Top + (double(RectHeight(p)) - RectHeight(fragment.Bounds)) * 0.5 - fragment.Bounds.Top
                    : 0.0;
                ShiftFragmentSubtree(FKernel, static_cast<int32_t>(i), static_cast<float>(dx), static_cast<float>(dy));
                fragment.FragmentOffsetX = fragment.Bounds.Left - p.Left;
                fragment.FragmentOffsetY = fragment.Bounds.Top - p.Top;
            }
            THtmlNgFragment& root = fragments[0];
            FKernel.EstimatedContentHeight = std::max(FRootCursor, root.Bounds.Bottom);
            root.Bounds.Bottom = FKernel.EstimatedContentHeight;
            root.BorderBox = root.Bounds;
            root.ContentBox = root.Bounds;
            root.BlockSize = FKernel.EstimatedContentHeight;
        }

        void SizeSpaces()
        {
            for (THtmlNgConstraintSpace& space : FKernel.ConstraintSpaces)
                if (FWalk.IsFragment(space.OwnerFragmentIndex))
                    space.AvailableBlockSize = std::max(0.0f, RectHeight(FKernel.Fragments[space.OwnerFragmentIndex].ContentBox));
        }
    };

}

THtmlLayoutKernel StartLayoutKernel(size_t ABlockCount, float AViewportWidth)
{
    THtmlLayoutKernel result;
    result.ViewportWidth = std::max(1.0f, AViewportWidth);
    result.RootFragmentIndex = 0;
    result.RootConstraintSpaceIndex = 0;

    THtmlNgConstraintSpace root;
    root.ParentIndex = -1;
    root.OwnerBlockIndex = -1;
    root.OwnerFragmentIndex = 0;
    root.Kind = mncsViewport;
    root.OwnerNodePath = "viewport";
    root.FormattingContextPath = "viewport";
    root.AvailableInlineSize = result.ViewportWidth;
    root.AvailableBlockSize = 0;
    root.IsFormattingContextRoot = true;
    result.ConstraintSpaces.push_back(root);

    THtmlNgFragment fragment;
    fragment.ParentIndex = -1;
    fragment.ConstraintSpaceIndex = 0;
    fragment.BlockIndex = -1;
    fragment.SourceNodePath = "viewport";
    fragment.FormattingContextPath = "viewport";
    fragment.Kind = mnfViewport;
    fragment.FlowKind = mnffInFlow;
    fragment.InlineSize = result.ViewportWidth;
    fragment.BlockSize = 0;
    fragment.Bounds = { 0, 0, result.ViewportWidth, 0 };
    fragment.BorderBox = fragment.Bounds;
    fragment.ContentBox = fragment.Bounds;
    fragment.IsFormattingContextRoot = true;
    result.Fragments.push_back(fragment);

    result.BlockToFragmentIndexes.assign(ABlockCount, -1);
    return result;
}

namespace {

    // The walk grows the arrays by doubling, and the kernel lives as long as the scene
    // made from it: the spare room of a long mail's line boxes is tens of megabytes,
    // worth one move.
    // A little room stays: the first edit after a load adds a few fragments, and an array
    // without room moves them all into a new one (fresh memory, faulted in page by page).
    template <typename T> void DropSpareRoom(std::vector<T>& AArray)
    {
        const size_t spare = AArray.capacity() - AArray.size();
        if (spare <= AArray.size() / 16 + 1 && spare >= 16)
            return;
        std::vector<T> kept;
        kept.reserve(AArray.size() + AArray.size() / 64 + 64);
        std::move(AArray.begin(), AArray.end(), std::back_inserter(kept));
        AArray.swap(kept);
    }

}

void ComputeLayoutKernel(
    THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel* AEarlier)
{
    ComputeLayoutKernel(AKernel, ABlocks, AViewportWidth, AEarlier, nullptr);
}

namespace {

    void ComputeSplicedKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
        const THtmlLayoutKernel* AEarlier, const THtmlKernelSplice* ASplice, THtmlLayoutKernel* ATakeFrom)
    {
    // Held before the kernel is emptied: AEarlier may be AKernel.
    std::shared_ptr<const THtmlKernelLineMemo> earlier = AEarlier ? AEarlier->LineEstimates : nullptr;
    // The earlier records serve only the kernel exact for the blocks the splice started
    // from, at the same width, with the splice inside both lists.
    std::shared_ptr<const THtmlKernelBlockRecords> records;
    if (AEarlier != nullptr && ASplice != nullptr && AEarlier->BlockRecords != nullptr && AEarlier->BlocksRevision != 0
        && AEarlier->BlocksRevision == ASplice->EarlierRevision && AEarlier->ViewportWidth == std::max(1.0f, AViewportWidth)
        && ASplice->First >= 0 && ASplice->OldCount >= 0 && ASplice->NewCount >= 0
        && static_cast<size_t>(ASplice->First) + static_cast<size_t>(ASplice->NewCount) <= ABlocks.size()
        && AEarlier->BlockRecords->Blocks.size() + static_cast<size_t>(ASplice->NewCount)
            == ABlocks.size() + static_cast<size_t>(ASplice->OldCount)
        && static_cast<size_t>(ASplice->First) + static_cast<size_t>(ASplice->OldCount) <= AEarlier->BlockRecords->Blocks.size()
        && AEarlier->StaleBlock < static_cast<int32_t>(AEarlier->BlockRecords->Blocks.size()))
        records = AEarlier->BlockRecords;
    // A block typed into since that build which the splice leaves alone is measured again
    // (or its lines refreshed where the blocks around it are taken over).
    const int32_t stale = records != nullptr && AEarlier->StaleBlock >= 0
            && (AEarlier->StaleBlock < ASplice->First || AEarlier->StaleBlock >= ASplice->First + ASplice->OldCount)
        ? AEarlier->StaleBlock
        : -1;
    const THtmlKernelSplice splice = records != nullptr ? *ASplice : THtmlKernelSplice {};
    // Emptied below when the build replaces the earlier kernel itself.
    const THtmlLayoutKernel* earlierKernel = records != nullptr && AEarlier != &AKernel ? AEarlier : nullptr;
    const size_t fragments = AEarlier ? AEarlier->Fragments.size() : 0;
    const size_t spaces = AEarlier ? AEarlier->ConstraintSpaces.size() : 0;
    AKernel = StartLayoutKernel(ABlocks.size(), AViewportWidth);
    // An edited list has about the fragments of the one before: room for them up front
    // spares moving every fragment on each growth, and that room is kept for the next
    // edit. A first build grows by doubling and gives its spare room back.
    // A build that may take the earlier kernel's array reserves only once it places
    // every block.
    const size_t room = fragments + fragments / 8 + 16;
    AKernel.ConstraintSpaces.reserve(spaces + spaces / 8 + 16);
    {
        TKernelBuild build(AKernel, ABlocks, std::move(earlier), records.get(), splice, stale, earlierKernel, ATakeFrom);
        if (ATakeFrom == nullptr || earlierKernel == nullptr)
            AKernel.Fragments.reserve(room);
        else
            build.ReserveWhenPlacingAll(room);
        build.Run();
    }
    if (!AEarlier) {
        DropSpareRoom(AKernel.Fragments);
        DropSpareRoom(AKernel.ConstraintSpaces);
    }
    }

}

void ComputeLayoutKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    const THtmlLayoutKernel* AEarlier, const THtmlKernelSplice* ASplice)
{
    ComputeSplicedKernel(AKernel, ABlocks, AViewportWidth, AEarlier, ASplice, nullptr);
}

THtmlLayoutKernel ComputeLayoutKernelTakingTail(const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    THtmlLayoutKernel& AEarlier, const THtmlKernelSplice& ASplice)
{
    THtmlLayoutKernel kernel;
    ComputeSplicedKernel(kernel, ABlocks, AViewportWidth, &AEarlier, &ASplice, &AEarlier);
    return kernel;
}


THtmlLayoutKernel ComputeLayoutKernel(
    const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel* AEarlier)
{
    THtmlLayoutKernel kernel;
    ComputeLayoutKernel(kernel, ABlocks, AViewportWidth, AEarlier);
    return kernel;
}

THtmlLayoutKernel ComputeLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    const THtmlLayoutKernel& AEarlier, const THtmlKernelSplice& ASplice)
{
    THtmlLayoutKernel kernel;
    ComputeLayoutKernel(kernel, ABlocks, AViewportWidth, &AEarlier, &ASplice);
    return kernel;
}

}
