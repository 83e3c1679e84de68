#pragma once

// Measuring for the layout kernel, before any text is shaped: widths come from character
// counts times a fixed fraction of the font size, line heights from the font size, and
// the only real text measurement is the label of a plain button. The kernel asks for a
// block's used width in its containing block, its min-content, preferred and max-content
// widths (intrinsic sizing, flex and grid tracks), its height at a width and the line
// boxes of text-flow blocks.
//
// Widths are border-box widths (padding and border included), heights from
// EstimateBlockHeight border-box heights. Arithmetic runs in double precision; results
// are stored as float. clamp(v, lo, hi) lets the lower bound win when lo > hi.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Layout/KernelLineMemo.h"
#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

class THtmlKernelBlockTree;

bool IsTextFlowBlock(const THtmlLayoutBlock& ABlock);
bool HasExplicitWidthConstraint(const THtmlLayoutBlock& ABlock);
bool HasExplicitHeightConstraint(const THtmlLayoutBlock& ABlock);
// Width / height of the aspect ratio, 0 when there is none.
float GetBlockAspectRatio(const THtmlLayoutBlock& ABlock);

// LineHeight when set, else max(14, 1.28 x font size).
float BlockLineHeight(const THtmlLayoutBlock& ABlock);
std::string CollectBlockPlainText(const THtmlLayoutBlock& ABlock);
// The longest run of characters without tab, line feed, carriage return or space, in
// UTF-16 code units.
int32_t FindLongestWordLength(std::string_view AText);
int32_t CountRunTextWeight(const std::vector<THtmlLayoutRun>& ARuns);
int32_t CountCellTextWeight(const THtmlLayoutCell& ACell);
int32_t CountBlockTextWeight(const THtmlLayoutBlock& ABlock);
float ResolveRunLineHeight(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun);
float EstimateRunCharAdvance(const THtmlLayoutBlock& ABlock, const THtmlLayoutRun& ARun);
float ResolveFitContentLimit(const THtmlIntrinsicSizeSpec& ASpec, float AAvailable);

// In [12, max(12, A)].
float EstimateMinContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimatePreferredWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float EstimateMaxContentWidth(const THtmlLayoutBlock& ABlock, float AAvailable);
float ResolveIntrinsicWidth(const THtmlLayoutBlock& ABlock, float AAvailable, const THtmlIntrinsicSizeSpec& ASpec);
float ResolveIntrinsicHeight(float AHeight, const THtmlIntrinsicSizeSpec& ASpec);

// Shrink-to-fit or not: the width of a block that is a row flex item without a width of
// its own is its preferred width rather than the whole available width.
enum TKernelShrinkToFit : uint8_t { kstFill, kstShrinkToFit };
inline TKernelShrinkToFit ShrinkToFitWhen(bool AValue) { return AValue ? kstShrinkToFit : kstFill; }
// At least 12.
float ResolveUsedWidth(const THtmlLayoutBlock& ABlock, float AAvailable, TKernelShrinkToFit AShrinkToFit);

// The border-box height of ABlock (the block stored at AIndex, or a copy of it) at the
// border-box width AWidth. Flex and grid containers lay out their items to find it.
float EstimateBlockHeight(THtmlKernelBlockTree& ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AWidth);

// The estimated line boxes of a text-flow block at a maximum width: both arrays cleared
// first and of equal length; empty for other blocks, else at least one line, every
// width in [1, max(12, maximum width)] and every height at least 1.
void EstimateBlockLines(const THtmlLayoutBlock& ABlock, float AMaxWidth, std::vector<float>& ALineWidths,
    std::vector<float>& ALineHeights);

// The same for block AIndex of the tree's build, remembered for the stored block (the
// lines do not depend on the paddings a copy resolves, but only the stored block is
// known to be the one at AIndex): the tree's memo entry for the stored block, AScratch
// (filled) for a copy. The entry lives as long as the tree.
const THtmlKernelLines& EstimateBlockLines(
    THtmlKernelBlockTree& ATree, int32_t AIndex, const THtmlLayoutBlock& ABlock, float AMaxWidth, THtmlKernelLines& AScratch);

float EstimateItemBaseline(const THtmlLayoutBlock& ABlock, float AHeight);

}
