#include "HtmlViewer/Viewport/SceneBuilder.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/NestedScenePrebuild.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/SpareCapacity.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace HtmlViewer {

namespace {

std::string Format(const char* AFormat, auto... AArgs)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, AFormat, AArgs...);
    return buffer;
}

void Log(const std::string& AText) { WriteComponentLog(MailHtmlLogChannel, AText); }

const char* SceneBoolText(bool AValue) { return AValue ? "True" : "False"; }

bool BlockFloats(const THtmlLayoutBlock& ABlock) { return ABlock.FloatKind == mfLeft || ABlock.FloatKind == mfRight; }

bool FloatsActive(const THtmlBlockFlowContext& AFlow) { return AFlow.FloatBandTop >= 0; }

// The room to reserve for the items of ABlocks: a block each, but for the empty blocks
// that only pass their margins through (a container, a grid container or a block whose
// percent paddings are yet to resolve may paint all the same, and is counted). Reserving
// the block count left the finished array of a mail of many empty blocks more than an
// eighth to spare, and its trim held the old array beside the copy: the reading pane's
// peak.
size_t PaintItemCountEstimate(const THtmlLayoutBlocks& ABlocks)
{
    size_t count = 0;
    for (const THtmlLayoutBlock& block : ABlocks)
        if (block.Kind == mlbContainer || block.IsGridContainer || BlockPaddingNeedsResolving(block)
            || !IsEmptyMarginCollapseBlock(block))
            ++count;
    return std::max<size_t>(count, 1);
}

void EmitSceneItem(std::vector<THtmlPaintItem>& AItems, THtmlPaintItem&& AItem)
{
    if (AItems.size() == AItems.capacity())
        AItems.reserve(std::max<size_t>(8, AItems.capacity() * 2));
    AItems.push_back(std::move(AItem));
    AItems.back().PaintOrder = static_cast<int32_t>(AItems.size() - 1);
}

void EmitFormControlItem(std::vector<THtmlPaintItem>& AItems, const THtmlPaintItem& AParent,
    const THtmlTextLayoutToken& AToken, float AOpacity, bool AHidden, THtmlPositionKind APosition, int32_t AZIndex)
{
    if (AToken.Kind != mlrFormControl || AToken.FormControlKind == hfckNone || AToken.FormControlKind == hfckHidden
        || AToken.SourceNodeId == 0)
        return;
    THtmlPaintItem item;
    item.Kind = mpiText;
    item.SourceNodeId = AToken.SourceNodeId;
    item.SourceBlockIndex = AParent.SourceBlockIndex;
    item.SourceBlockCount = AParent.SourceBlockCount;
    item.FormControlKind = AToken.FormControlKind;
    const THtmlTextLayoutTokenObject& control = AToken.Object();
    item.FormControlKey = control.FormControlKey;
    item.Rect = { AToken.Rect.Left + std::max(0.0f, control.FormControlMarginLeft),
        AToken.Rect.Top + std::max(0.0f, control.FormControlMarginTop),
        AToken.Rect.Right - std::max(0.0f, control.FormControlMarginRight),
        AToken.Rect.Bottom - std::max(0.0f, control.FormControlMarginBottom) };
    if (!(item.Rect.Width() > 0) || !(item.Rect.Height() > 0))
        return;
    item.FontSize = AToken.FontSize;
    item.FontStyles = AToken.FontStyles;
    item.FontFamily = AToken.FontFamily;
    item.FontColor = AToken.FontColor;
    item.FillColor = AToken.BackgroundColor;
    item.StrokeColor = control.FormControlBorderColor;
    item.StrokeThickness = control.FormControlBorderWidth;
    if (item.StrokeThickness > 0)
        item.StrokeEdges = AllBorderEdges;
    item.CornerRadius = control.FormControlBorderRadius;
    item.HasLinearGradient = control.FormControlHasLinearGradient;
    item.LinearGradientAngleDeg = control.FormControlLinearGradientAngleDeg;
    item.LinearGradientStops = control.FormControlLinearGradientStops;
    item.HasShadow = control.FormControlHasShadow;
    item.PaddingLeft = control.FormControlPaddingLeft;
    item.PaddingTop = control.FormControlPaddingTop;
    item.PaddingRight = control.FormControlPaddingRight;
    item.PaddingBottom = control.FormControlPaddingBottom;
    item.TextAlign = control.FormControlTextAlign;
    item.Opacity = AOpacity;
    item.VisibilityHidden = AHidden;
    item.PositionKind = APosition;
    item.ZIndex = AZIndex;
    EmitSceneItem(AItems, std::move(item));
}

// A container with an escaping positive z-index becomes its box and, above it, its content;
// the item's form controls follow it. The item moves into the list (its text tokens are
// not copied): the form controls are made from it first.
void EmitPaintItemWithFormControls(std::vector<THtmlPaintItem>& AItems, THtmlPaintItem&& AItem)
{
    std::vector<THtmlPaintItem> controls;
    if (AItem.FormControlKind == hfckNone) {
        for (const auto& token : AItem.TextTokens)
            EmitFormControlItem(controls, AItem, token, AItem.Opacity, AItem.VisibilityHidden, AItem.PositionKind, AItem.ZIndex);
    }
    if (AItem.Kind == mpiTableRow || AItem.Kind == mpiTableGroup) {
        const size_t count = std::min(AItem.Table().CellItems.size(), AItem.Table().CellRects.size());
        for (size_t i = 0; i < count; ++i) {
            const THtmlLayoutCell& cell = AItem.Table().CellItems[i];
            if (cell.VisibilityHidden || !CellHasFormControls(cell))
                continue;
            float height = 0;
            const auto tokens = BuildTableCellParagraphTokens(GetViewerTextLayoutMetrics(), cell, AItem.Table().CellRects[i], height);
            for (const auto& token : tokens)
                EmitFormControlItem(controls, AItem, token, cell.Opacity, cell.VisibilityHidden, cell.PositionKind, cell.ZIndex);
        }
    }
    if (AItem.Kind == mpiContainer && AItem.HasEscapingPositiveZIndex) {
        THtmlPaintItem box = AItem;
        box.NestedHtml.clear();
        box.NestedVisualHeight = 0;
        box.NestedContentOffsetY = 0;
        box.HasEscapingPositiveZIndex = false;
        box.EscapingPositiveZIndex = 0;
        EmitSceneItem(AItems, std::move(box));
        THtmlPaintItem content = std::move(AItem);
        content.FillColor = 0;
        content.HasLinearGradient = false;
        content.LinearGradientStops.clear();
        content.BackgroundImageKey.clear();
        content.StrokeThickness = 0;
        content.HasShadow = false;
        EmitSceneItem(AItems, std::move(content));
    } else {
        EmitSceneItem(AItems, std::move(AItem));
    }
    for (THtmlPaintItem& control : controls)
        EmitSceneItem(AItems, std::move(control));
}

// The fragment of the grid or flex container whose item the block is (a flex item's
// parent is its line); -1 when it is none.
int32_t KernelItemContainerOf(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
    const auto valid = [&](int32_t AIndex) { return AIndex >= 0 && static_cast<size_t>(AIndex) < AKernel.Fragments.size(); };
    const auto kind = [&](int32_t AIndex) { return AKernel.Fragments[static_cast<size_t>(AIndex)].Kind; };
    const auto parent = [&](int32_t AIndex) { return AKernel.Fragments[static_cast<size_t>(AIndex)].ParentIndex; };
    if (ABlockIndex < 0 || static_cast<size_t>(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size())
        return -1;
    const int32_t own = AKernel.BlockToFragmentIndexes[static_cast<size_t>(ABlockIndex)];
    if (!valid(own))
        return -1;
    const int32_t item = parent(own);
    if (!valid(item))
        return -1;
    if (kind(item) == mnfGridItem) {
        const int32_t container = parent(item);
        return valid(container) && kind(container) == mnfGridContainer ? container : -1;
    }
    if (kind(item) != mnfFlexItem)
        return -1;
    int32_t container = parent(item);
    if (valid(container) && kind(container) == mnfFlexLine)
        container = parent(container);
    return valid(container) && kind(container) == mnfFlexContainer ? container : -1;
}

// Whether the block's own fragment is a grid or flex container.
bool IsKernelItemContainer(const THtmlLayoutKernel& AKernel, int32_t ABlockIndex)
{
    if (ABlockIndex < 0 || static_cast<size_t>(ABlockIndex) >= AKernel.BlockToFragmentIndexes.size())
        return false;
    const int32_t own = AKernel.BlockToFragmentIndexes[static_cast<size_t>(ABlockIndex)];
    if (own < 0 || static_cast<size_t>(own) >= AKernel.Fragments.size())
        return false;
    const THtmlNgFragmentKind kind = AKernel.Fragments[static_cast<size_t>(own)].Kind;
    return kind == mnfGridContainer || kind == mnfFlexContainer;
}

// The items of a grid or flex container stand where the kernel placed them in the
// container's box: its left edges and widths, and its rows (flex lines) one below the
// other, each as tall as the tallest item built in it (the kernel only estimates the
// heights of text). Items that fill their row in the kernel fill it in the scene.
struct TGridRows {
    struct TRowItem {
        size_t Item = 0;
        float KernelTop = 0;
        float KernelBottom = 0;
        bool Stretches = false;
    };
    int32_t Container = -1;
    size_t ContainerItem = 0;
    float KernelTop = 0;
    float KernelBottom = 0;
    float SceneTop = 0;
    float SceneBottom = 0;
    // How much further down the scene's rows stand than the kernel's.
    float Shift = 0;
    float RowKernelTop = 0;
    float RowKernelBottom = 0;
    float RowSceneBottom = 0;
    // Rows as tall as their items built, also where the kernel estimated them taller
    // (not where the container's rows or height are given).
    bool RowsFitItems = true;
    // The container's bottom padding and border, and the lowest row bottom built.
    float ChromeBottom = 0;
    float ContentBottom = 0;
    std::vector<TRowItem> Row;

    float SceneY(float AKernelY) const { return SceneTop + (AKernelY - KernelTop) + Shift; }

    void FinishRow(std::vector<THtmlPaintItem>& AItems)
    {
        if (Row.empty())
            return;
        const float mapped = SceneY(RowKernelBottom);
        const float bottom = RowsFitItems ? RowSceneBottom : std::max(mapped, RowSceneBottom);
        for (const TRowItem& entry : Row) {
            if (entry.Stretches && std::fabs(entry.KernelTop - RowKernelTop) < 0.5f
                && std::fabs(entry.KernelBottom - RowKernelBottom) < 0.5f && entry.Item < AItems.size())
                AItems[entry.Item].Rect.Bottom = std::max(AItems[entry.Item].Rect.Bottom, bottom);
        }
        Shift += bottom - mapped;
        ContentBottom = std::max(ContentBottom, bottom);
        Row.clear();
    }

    // The scene top of an item the kernel placed from AKernelTop to AKernelBottom.
    float Place(std::vector<THtmlPaintItem>& AItems, float AKernelTop, float AKernelBottom)
    {
        if (!Row.empty() && AKernelTop >= RowKernelBottom - 0.5f)
            FinishRow(AItems);
        if (Row.empty()) {
            RowKernelTop = AKernelTop;
            RowKernelBottom = AKernelBottom;
            RowSceneBottom = 0;
        } else {
            RowKernelBottom = std::max(RowKernelBottom, AKernelBottom);
        }
        return SceneY(AKernelTop);
    }

    // Ends the grid: its box reaches below its last row; the flow goes on below it.
    void Close(std::vector<THtmlPaintItem>& AItems, THtmlBlockFlowContext& AFlow, float& AMaxBottom)
    {
        FinishRow(AItems);
        const float fitted = ContentBottom + ChromeBottom;
        const float grown = (RowsFitItems ? fitted : std::max(fitted, SceneY(KernelBottom))) - SceneBottom;
        if ((grown > 0 || (grown < 0 && RowsFitItems)) && ContainerItem < AItems.size()) {
            AItems[ContainerItem].Rect.Bottom += grown;
            AFlow.TopPos += grown;
            AMaxBottom = std::max(AMaxBottom, AItems[ContainerItem].Rect.Bottom);
        }
        Container = -1;
        Shift = 0;
        Row.clear();
    }
};

// Whether every item of the container block AContainer is a block the scene places on
// the kernel's box (one with a box width of its own or a replaced kind), not floating.
bool ItemsTakeKernelBoxes(const THtmlLayoutBlocks& ABlocks, const THtmlLayoutKernel& AKernel, int32_t AContainer)
{
    const int32_t container = AKernel.BlockToFragmentIndexes[static_cast<size_t>(AContainer)];
    bool any = false;
    size_t j = static_cast<size_t>(AContainer) + 1;
    for (; j < ABlocks.size(); ++j) {
        if (KernelItemContainerOf(AKernel, static_cast<int32_t>(j)) != container)
            break;
        const THtmlLayoutBlock& item = ABlocks[j];
        const bool replacedKind = item.Kind == mlbTableRow || item.Kind == mlbImage || item.Kind == mlbRule
            || item.Kind == mlbButton || item.Kind == mlbContainer;
        if (!(BlockUsesBoxWidth(item) || replacedKind) || BlockFloats(item) || IsAbsolutelyPositionedBlock(item))
            return false;
        any = true;
    }
    // The items follow each other: a block of something else between two of them (a
    // block inside an item) leaves the container to the flow.
    for (size_t k = j; k < ABlocks.size() && k < j + 64; ++k) {
        if (KernelItemContainerOf(AKernel, static_cast<int32_t>(k)) == container)
            return false;
    }
    return any;
}

struct TDeferredAbsolute {
    THtmlPaintItem Item;
    THtmlLayoutBlock Block;
};

}

bool HtmlHasFormControlTag(std::string_view AHtml)
{
    for (const char* tag : { "<input", "<select", "<textarea", "<button" }) {
        if (Velmora::Core::AsciiFindIgnoreCase(AHtml, tag) != std::string_view::npos)
            return true;
    }
    return false;
}

bool CellHasFormControls(const THtmlLayoutCell& ACell)
{
    for (const auto& run : ACell.Runs) {
        if (run.Kind == mlrFormControl && run.FormControlKind != hfckNone && run.FormControlKind != hfckHidden)
            return true;
    }
    return HtmlHasFormControlTag(ACell.ContentHtml) || HtmlHasFormControlTag(ACell.NestedHtml);
}

float BuildSceneItems(const THtmlLayoutBlocks& ABlocks, float AWidth, bool ARoot, THtmlViewerViewport* AViewport,
    const THtmlLayoutKernel& AKernel, std::vector<THtmlPaintItem>& AItems)
{
    // 1. Start. Without a viewport, the nested scenes of the blocks are laid out in the
    // mode of the document the blocks come from (unless an outer build named it).
    THtmlSceneBuildContext& buildContext = CurrentSceneBuildContext();
    struct TDocumentModeOfBlocks {
        THtmlSceneBuildContext& Context;
        bool Set;
        ~TDocumentModeOfBlocks()
        {
            if (Set)
                Context.HasDocumentMode = false;
        }
    } documentMode { buildContext, AViewport == nullptr && !buildContext.HasDocumentMode && !ABlocks.empty() };
    if (documentMode.Set) {
        buildContext.HasDocumentMode = true;
        buildContext.DocumentMode = ABlocks.front().DocumentMode;
    }
    AItems.clear();
    AItems.reserve(PaintItemCountEstimate(ABlocks));
    std::vector<TDeferredAbsolute> deferred;
    THtmlBlockFlowContext flow;
    ResetBlockFlowContext(flow);
    float maxBottom = 0;
    THtmlTableGroupMetricsMap metrics;
    TGridRows grid;

    const auto deferAbsolute = [&](THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock) {
        if (deferred.size() == deferred.capacity())
            deferred.reserve(std::max<size_t>(4, deferred.capacity() * 2));
        deferred.push_back({ std::move(AItem), ABlock });
    };

    int32_t i = 0;
    const int32_t count = static_cast<int32_t>(ABlocks.size());
    // The fast pass builds the blocks that start within the first two screens as the exact
    // pass does, so that its first paint shows them as they will stay; only the blocks
    // after them are placed on estimates.
    THtmlViewerViewportState* fast
        = ARoot && AViewport && ViewportState(*AViewport).FFastLayoutPassActive ? &ViewportState(*AViewport) : nullptr;
    const float exactUntil = fast ? 2.0f * static_cast<float>(std::max(1, AViewport->height())) : 0;
    int32_t exactBlocks = count;
    float exactBottom = 0;
    if (fast) {
        fast->FFastTableExactUntil = 0;
        fast->FFastTableEstimateTop = -1;
    }
    // The exact pass finds the nested scenes of the top-level containers built ahead.
    std::unique_ptr<TNestedScenePrebuild> prebuild;
    if (ARoot && !fast && NestedScenePrebuildHelpers() > 0)
        prebuild = std::make_unique<TNestedScenePrebuild>(ABlocks, AWidth, AViewport);
    while (i < count) {
        // 2. Cancellation.
        CheckSceneBuildCancelled();
        if (fast) {
            if (exactBlocks == count && flow.TopPos + flow.PendingBottomMargin >= exactUntil) {
                exactBlocks = i;
                exactBottom = flow.TopPos;
            }
            fast->FFastLayoutPassActive = i >= exactBlocks;
        }
        if (prebuild)
            prebuild->Reach(i);
        // 3. The working copy, made only for a block the flow adjusts (percent paddings
        // resolved against the width, a container's top margin collapsed with its nested
        // content's); any other block is read in place, for the runs of one paragraph can
        // hold a long mail's whole text.
        std::optional<THtmlLayoutBlock> adjusted;
        if (ABlocks[i].Kind == mlbContainer || BlockPaddingNeedsResolving(ABlocks[i])) {
            adjusted.emplace(ABlocks[i]);
            ResolveBlockPercentPadding(*adjusted, std::max(0.0f, AWidth));
            CollapseNestedLeadingMargin(*adjusted, AWidth, AViewport);
        }
        const THtmlLayoutBlock& block = adjusted ? *adjusted : ABlocks[i];
        const bool gridItem = grid.Container >= 0 && KernelItemContainerOf(AKernel, i) == grid.Container;
        if (grid.Container >= 0 && !gridItem)
            grid.Close(AItems, flow, maxBottom);
        // 4. Empty blocks pass their margins through (a grid item leaves the flow alone).
        if (gridItem && IsEmptyMarginCollapseBlock(block)) {
            ++i;
            continue;
        }
        // A grid or flex container whose items all take the kernel's box opens their rows.
        const bool gridContainer = !gridItem && IsKernelItemContainer(AKernel, i) && ItemsTakeKernelBoxes(ABlocks, AKernel, i);
        if (!gridContainer && IsEmptyMarginCollapseBlock(block)) {
            if (flow.PreviousCollapsible && !FloatsActive(flow)) {
                flow.PendingBottomMargin = CollapseAdjoiningMargins(
                    CollapseAdjoiningMargins(flow.PendingBottomMargin, block.MarginTop), block.MarginBottom);
            } else {
                flow.TopPos += flow.PendingBottomMargin;
                flow.PendingBottomMargin = CollapseAdjoiningMargins(block.MarginTop, block.MarginBottom);
            }
            flow.PreviousCollapsible = true;
            if (ARoot)
                Log(Format("scene-block idx=%d empty-margin-collapse pending=%.1f", i, flow.PendingBottomMargin));
            ++i;
            continue;
        }
        // 5. Fragment.
        TRectF outer;
        TRectF content;
        const bool hasFragment = TryGetBlockFragmentBoxes(AKernel, i, outer, content);
        // 6. Diagnostics.
        std::string prefix;
        const auto started = std::chrono::steady_clock::now();
        if (ARoot) {
            prefix = Format("scene-block idx=%d kind=%d rows=%d cells=%d nestedLen=%d tableKey=%s", i,
                static_cast<int>(block.Kind), block.Table().TableRowIndex, static_cast<int>(block.Table().Cells.size()),
                static_cast<int>(block.NestedHtml.size()), block.TableKey.substr(0, 40).c_str());
            Log(prefix + " start");
        }
        const auto done = [&](const std::string& ASuffix) {
            if (!ARoot)
                return;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                                .count();
            Log(prefix + Format(" done ms=%d", static_cast<int>(ms)) + ASuffix);
        };

        THtmlPaintItem item;
        float flowBottom = 0;
        int32_t last = i;
        // 7. Absolutely positioned blocks wait for the final flow height.
        if (IsAbsolutelyPositionedBlock(block)) {
            float x;
            float y;
            float w;
            if (hasFragment) {
                x = outer.Left;
                y = outer.Top;
                w = std::max(1.0f, outer.Width());
            } else {
                x = block.HasPositionLeft ? block.PositionLeftPx : 0;
                w = std::max(80.0f, AWidth - x);
                if (block.HasPositionRight)
                    w = std::max(80.0f, w - block.PositionRightPx);
                w = ClampAbsoluteBlockWidth(block, w);
                y = 0;
            }
            if (TryBuildBlockPaintItem(block, y, x, w, ARoot, AViewport, AKernel, i, item, flowBottom)) {
                item.SourceBlockIndex = i;
                item.SourceBlockCount = 1;
                deferAbsolute(item, block);
                ++i;
                done(" abs-item");
            } else if (TryBuildTableGroupPaintItem(ABlocks, i, y, x, w, AWidth, &metrics, AViewport, AKernel, item,
                           flowBottom, last)) {
                item.ZIndex = block.ZIndex;
                item.PositionKind = block.PositionKind;
                item.SourceBlockIndex = i;
                item.SourceBlockCount = last - i + 1;
                deferAbsolute(item, block);
                done(Format(" abs-table next=%d", last));
                i = last + 1;
            } else {
                const THtmlBlockBox box = ResolveTextBlockBox(block, x, w, &AKernel, i);
                item = BuildTextPaintItemForBlock(block, box.Left, hasFragment ? outer.Top : 0, box.Width, {});
                if (!item.TextTokens.empty() || item.Rect.Height() > 0) {
                    item.SourceBlockIndex = i;
                    item.SourceBlockCount = 1;
                    deferAbsolute(item, block);
                }
                ++i;
                done(" abs-text");
            }
            continue;
        }

        // 8. Top margin, clearance and floats.
        const THtmlBlockFlowContext flowBeforeItem = gridItem ? flow : THtmlBlockFlowContext {};
        const bool usesBox = BlockUsesBoxWidth(block);
        const bool canCollapse = BlockMarginsCanCollapse(block);
        const bool floats = BlockFloats(block);
        if (flow.PreviousCollapsible && canCollapse && !FloatsActive(flow))
            flow.TopPos += std::max(flow.PendingBottomMargin, block.MarginTop);
        else
            flow.TopPos += flow.PendingBottomMargin + block.MarginTop;
        flow.PendingBottomMargin = 0;
        ApplyBlockClearance(block.ClearKind, flow.TopPos, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
            flow.RightFloatRects);
        RefreshBlockFlowFloats(flow);
        const THtmlTextFlowExclusions exclusions
            = GetBlockFlowExclusions(flow.FloatBandTop, flow.LeftFloatRects, flow.RightFloatRects);
        float boxY = flow.TopPos;
        float boxX = 0;
        float boxW = AWidth;
        if (usesBox || floats) {
            const float height = EstimateBlockHeight(block, AWidth, AViewport, &metrics, AKernel, i);
            const float minimum = ResolveBlockMinimumWidth(block, AWidth, &metrics, AKernel, i);
            FindBlockPlacementBesideFloats(flow.TopPos, AWidth, height, minimum, exclusions, boxY, boxX, boxW);
        }
        // 9. The kernel's box, for placed blocks that do not float.
        const bool replacedKind = block.Kind == mlbTableRow || block.Kind == mlbImage || block.Kind == mlbRule
            || block.Kind == mlbButton || block.Kind == mlbContainer;
        if (hasFragment && !floats && (usesBox || replacedKind)) {
            if (block.Kind == mlbImage && !block.ReplacedIsBlock && block.PositionKind == mpStatic
                && (block.TextAlign == mtaCenter || block.TextAlign == mtaRight) && outer.Width() < AWidth - 0.01f) {
                boxX = 0;
                boxW = AWidth;
            } else if (!(block.Kind == mlbTableRow && block.WidthIntrinsicSize.Kind == misFitContent)) {
                boxX = outer.Left;
                boxW = std::max(1.0f, outer.Width());
                if (!ARoot && AWidth < 80)
                    boxW = std::min(boxW, std::max(1.0f, AWidth - std::max(0.0f, boxX)));
            }
        }

        if (gridItem && hasFragment)
            boxY = grid.Place(AItems, outer.Top, outer.Bottom);

        bool emitted = false;
        TRectF placed;
        // A long table in the fast pass's exact part measures only the rows the first
        // screens show (the limit is taken and cleared by the table's own solve, before
        // any table nested in it is laid out).
        const auto buildTable = [&] {
            if (fast && i < exactBlocks && !floats)
                fast->FFastTableExactUntil = exactUntil;
            const bool built = TryBuildTableGroupPaintItem(
                ABlocks, i, boxY, boxX, boxW, AWidth, &metrics, AViewport, AKernel, item, flowBottom, last);
            if (fast)
                fast->FFastTableExactUntil = 0;
            return built;
        };
        if (TryBuildBlockPaintItem(block, boxY, boxX, boxW, ARoot, AViewport, AKernel, i, item, flowBottom)) {
            // 10. Replaced block.
            item.SourceBlockIndex = i;
            item.SourceBlockCount = 1;
            placed = item.Rect;
            if (floats) {
                flow.TopPos = boxY;
                flow.PendingBottomMargin = 0;
                flow.PreviousCollapsible = false;
            } else {
                flow.TopPos = placed.Bottom;
                flow.PendingBottomMargin = block.MarginBottom + std::max(0.0f, flowBottom - placed.Bottom);
                flow.PreviousCollapsible = canCollapse;
            }
            emitted = true;
            done(" block-item");
            last = i;
        } else if (buildTable()) {
            // 11. Table.
            item.ZIndex = block.ZIndex;
            item.PositionKind = block.PositionKind;
            item.SourceBlockIndex = i;
            item.SourceBlockCount = last - i + 1;
            placed = item.Rect;
            if (floats) {
                flow.TopPos = boxY;
                flow.PendingBottomMargin = 0;
            } else {
                flow.TopPos = placed.Bottom;
                flow.PendingBottomMargin = block.MarginBottom + std::max(0.0f, flowBottom - placed.Bottom);
            }
            flow.PreviousCollapsible = false;
            emitted = true;
            done(Format(" table next=%d", last));
        } else {
            // 12. Text fall-back.
            const float indent = std::max(0.0f, 14.0f * (block.Level - 1));
            const float floatLeft = indent + block.MarginLeft;
            THtmlBlockBox box;
            THtmlTextFlowExclusions textExclusions;
            if (usesBox) {
                box = ResolveTextBlockBox(block, boxX, boxW, &AKernel, i);
            } else {
                box = ResolveTextBlockBox(block, 0, AWidth, &AKernel, i);
                textExclusions = exclusions;
            }
            float textX = box.Left;
            float textW = box.Width;
            if (floats) {
                textW = std::min(textW, std::max(180.0f, 0.48f * AWidth));
                textX = block.FloatKind == mfLeft ? floatLeft : AWidth - block.MarginRight - textW;
            }
            item = BuildTextPaintItemForBlock(block, textX, boxY, textW, textExclusions);
            if (!item.TextTokens.empty() || item.Rect.Height() > 0) {
                item.SourceBlockIndex = i;
                item.SourceBlockCount = 1;
                placed = item.Rect;
                if (floats) {
                    flow.TopPos = boxY;
                    flow.PendingBottomMargin = 0;
                    flow.PreviousCollapsible = false;
                } else {
                    flow.TopPos = placed.Bottom;
                    flow.PendingBottomMargin = block.MarginBottom;
                    flow.PreviousCollapsible = canCollapse;
                }
                emitted = true;
            }
            if (flow.PendingBottomMargin <= 0)
                flow.PendingBottomMargin = block.MarginBottom;
            done(" text-fallback");
            last = i;
        }
        // 13. Common tail.
        if (emitted) {
            if (block.PositionKind == mpRelative)
                ApplyRelativeOffsetToPaintItem(item, block);
            maxBottom = std::max(maxBottom, item.Rect.Bottom);
            const size_t emittedAt = AItems.size();
            EmitPaintItemWithFormControls(AItems, std::move(item));
            if (floats)
                AddBlockFlowFloat(block.FloatKind, placed, flow.FloatBandTop, flow.FloatBandBottom, flow.LeftFloatRects,
                    flow.RightFloatRects);
            // 14. Grids: an item leaves the flow where its grid put it; a grid's box
            // opens the rows of its items.
            if (gridItem) {
                flow = flowBeforeItem;
                if (hasFragment) {
                    grid.Row.push_back({ emittedAt, outer.Top, outer.Bottom,
                        !(block.HeightPx > 0) && !block.HasMaxHeightPx && block.Kind == mlbContainer });
                    grid.RowSceneBottom = std::max(grid.RowSceneBottom, placed.Bottom);
                }
            } else if (gridContainer && hasFragment && last == i && !floats) {
                grid.Container = AKernel.BlockToFragmentIndexes[static_cast<size_t>(i)];
                grid.ContainerItem = emittedAt;
                grid.KernelTop = outer.Top;
                grid.KernelBottom = outer.Bottom;
                grid.SceneTop = placed.Top;
                grid.SceneBottom = placed.Bottom;
                grid.Shift = 0;
                grid.ContentBottom = placed.Top;
                grid.ChromeBottom = std::max(0.0f, block.PaddingBottom)
                    + ((block.BorderEdges == 0 || (block.BorderEdges & BorderEdgeBit(hbeBottom)) != 0)
                            ? std::max(0.0f, block.BorderWidth)
                            : 0.0f);
                grid.RowsFitItems = !(block.HeightPx > 0) && !(block.MinHeightPx > 0)
                    && block.GridTemplateRowsText.empty() && block.GridAutoRowsText.empty();
                grid.Row.clear();
            }
        } else if (gridItem) {
            flow = flowBeforeItem;
        }
        i = last + 1;
    }

    if (grid.Container >= 0)
        grid.Close(AItems, flow, maxBottom);
    // 15. The flow height.
    const float flowHeight = flow.TopPos + flow.PendingBottomMargin;
    // 16. Absolute items against the final flow.
    float absoluteTop = std::numeric_limits<float>::max();
    for (auto& entry : deferred) {
        THtmlPaintItem& item = entry.Item;
        const THtmlLayoutBlock& block = entry.Block;
        TRectF outer;
        TRectF content;
        const bool hasFragment = TryGetBlockFragmentBoxes(AKernel, item.SourceBlockIndex, outer, content);
        Log(Format("absolute-final mode=%d block=%d parent=%s center=%s/%s rect=%.0f,%.0f %.0fx%.0f flowItems=%d kernel=%s",
            ARoot ? 1 : 0, item.SourceBlockIndex, block.ParentNodePath.substr(0, 120).c_str(), SceneBoolText(block.PositionCenterX),
            SceneBoolText(block.PositionCenterY), item.Rect.Left, item.Rect.Top, item.Rect.Width(), item.Rect.Height(),
            static_cast<int>(AItems.size()), SceneBoolText(hasFragment)));
        if (TryCenterAbsoluteItemOverFlow(item, block, AItems)) {
            const TRectF& f = AItems[0].Rect;
            Log(Format("absolute-final centered-over-flow rect=%.0f,%.0f %.0fx%.0f flow=%.0f,%.0f %.0fx%.0f", item.Rect.Left,
                item.Rect.Top, item.Rect.Width(), item.Rect.Height(), f.Left, f.Top, f.Width(), f.Height()));
        } else if (!hasFragment) {
            PositionAbsolutePaintItem(item, block, AWidth, flowHeight);
        }
        maxBottom = std::max(maxBottom, item.Rect.Bottom);
        absoluteTop = std::min(absoluteTop, ComputePaintItemVisualBounds(item).Top);
        EmitPaintItemWithFormControls(AItems, std::move(item));
    }
    // 17. Result.
    TrimLargeSpareCapacity(AItems);
    if (fast) {
        fast->FFastLayoutPassActive = true;
        if (exactBlocks == count)
            exactBottom = std::max(flowHeight, maxBottom);
        // An estimated item that reaches up into the exact part (a negative margin, an
        // absolute position) leaves only what lies above it exact, and so does any
        // absolute item: it is placed against the flow's estimated height.
        exactBottom = std::min(exactBottom, absoluteTop);
        // So does a table whose later rows stand on an estimate.
        if (fast->FFastTableEstimateTop >= 0)
            exactBottom = std::min(exactBottom, fast->FFastTableEstimateTop);
        for (const auto& item : AItems) {
            if (item.SourceBlockIndex >= exactBlocks)
                exactBottom = std::min(exactBottom, ComputePaintItemVisualBounds(item).Top);
        }
        fast->FFastSceneExactBlocks = exactBlocks;
        fast->FFastSceneExactBottom = std::max(0.0f, exactBottom);
    }
    return std::max(flowHeight, maxBottom);
}

}
