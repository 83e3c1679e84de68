/*
 * Turns a tree of split and tab nodes into rectangles. MinSize works upwards from the groups,
 * ChildLengths divides the length of a split among its children, and ArrangeNode walks down the
 * tree with those lengths, noting a rectangle for every node, the groups and the splitters between
 * children. ResizeSplit goes the other way and turns pixel lengths back into the relative sizes
 * stored in the nodes, which the next Arrange reads.
 */
#include "velDockManager/Arranger.h"

#include <algorithm>
#include <cmath>

namespace velDockManager {

namespace {

double AxisLength(const QSizeF& ASize, TvelDockOrientation AOrientation)
{
    return AOrientation == doHorizontal ? ASize.width() : ASize.height();
}

}

void TvelDockArrangement::Clear()
{
    Groups.clear();
    Splitters.clear();
    FNodeRects.clear();
}

// ARect is left untouched when the node is not in the last arrangement.
bool TvelDockArrangement::TryGetNodeRect(const TvelDockNode* ANode, QRectF& ARect) const
{
    auto it = FNodeRects.find(ANode);
    if (it == FNodeRects.end())
        return false;
    ARect = it->second;
    return true;
}

TvelDockArranger::TvelDockArranger(float ASplitterSize, TvelDockMinSizeFunc AMinSizeFunc)
    : FSplitterSize(ASplitterSize)
    , FMinSizeFunc(std::move(AMinSizeFunc))
{
}

// Along the split the children's minimums and the splitters add up; across it the largest child
// counts. Two groups of 60 by 60 side by side with a splitter of 4 need 124 by 60.
QSizeF TvelDockArranger::MinSize(TvelDockNode* ANode) const
{
    if (!ANode)
        return {0, 0};
    if (TvelDockTabNode* group = ANode->AsTabNode())
        return FMinSizeFunc ? FMinSizeFunc(group) : QSizeF(60, 60);
    TvelDockSplitNode* split = ANode->AsSplitNode();
    double along = 0;
    double across = 0;
    const bool horizontal = split->Orientation() == doHorizontal;
    for (int i = 0; i < split->Count(); ++i) {
        const QSizeF child = MinSize(split->GetChild(i));
        along += horizontal ? child.width() : child.height();
        across = std::max(across, horizontal ? child.height() : child.width());
    }
    // Without this test a split with no children would have one splitter subtracted.
    if (split->Count() >= 2)
        along += FSplitterSize * (split->Count() - 1);
    return horizontal ? QSizeF(along, across) : QSizeF(across, along);
}

std::vector<float> TvelDockArranger::ChildLengths(TvelDockSplitNode* ASplit, float ATotal) const
{
    std::vector<float> lengths;
    const int n = ASplit ? ASplit->Count() : 0;
    if (n == 0)
        return lengths;
    // Only the space between splitters is shared out, and it is never negative however small the
    // split becomes.
    const float available = std::max(0.0f, ATotal - FSplitterSize * static_cast<float>(n - 1));
    std::vector<float> mins(static_cast<size_t>(n));
    float minSum = 0;
    for (int i = 0; i < n; ++i) {
        mins[static_cast<size_t>(i)] =
            static_cast<float>(AxisLength(MinSize(ASplit->GetChild(i)), ASplit->Orientation()));
        minSum += mins[static_cast<size_t>(i)];
    }
    lengths.assign(static_cast<size_t>(n), 0.0f);
    // Too little room for all minimums: they shrink in proportion, so minimums of 100 and 200 in
    // 150 pixels give 50 and 100. If all minimums are zero, the children share equally.
    if (minSum >= available) {
        for (size_t i = 0; i < lengths.size(); ++i)
            lengths[i] = minSum > 0 ? mins[i] * available / minSum : available / static_cast<float>(n);
        return lengths;
    }
    // The floor keeps the sum of weights above zero even when every stored size is 0.
    auto share = [&](int i) { return std::max(ASplit->GetChild(i)->Size(), 0.0001); };
    std::vector<bool> fixed(static_cast<size_t>(n), false);
    // Each pass fixes at least one more child or ends, so there are at most n passes.
    for (bool fixedMore = true; fixedMore;) {
        // With 300 available, minimums 100, 50, 50 and sizes 0.1, 0.45, 0.45, the first pass gives
        // 30, 135, 135 and fixes the first child at 100; the second shares the other 200 as 100
        // and 100. Since the minimums sum to less than the space, some child stays unfixed and
        // weights is not zero.
        fixedMore = false;
        float rest = available;
        double weights = 0;
        for (int i = 0; i < n; ++i) {
            if (fixed[static_cast<size_t>(i)])
                rest -= mins[static_cast<size_t>(i)];
            else
                weights += share(i);
        }
        for (int i = 0; i < n; ++i) {
            const size_t k = static_cast<size_t>(i);
            lengths[k] = fixed[k] ? mins[k] : static_cast<float>(rest * share(i) / weights);
        }
        for (size_t k = 0; k < lengths.size(); ++k)
            if (!fixed[k] && mins[k] > lengths[k]) {
                fixed[k] = true;
                fixedMore = true;
            }
    }
    return lengths;
}

// The old result is cleared first, so a null root gives an empty arrangement.
void TvelDockArranger::Arrange(TvelDockNode* ARoot, const QRectF& ARect, TvelDockArrangement& AResult) const
{
    AResult.Clear();
    if (ARoot)
        ArrangeNode(ARoot, ARect, AResult);
}

void TvelDockArranger::ArrangeNode(TvelDockNode* ANode, const QRectF& ARect, TvelDockArrangement& AResult) const
{
    AResult.FNodeRects[ANode] = ARect;
    if (TvelDockTabNode* group = ANode->AsTabNode()) {
        AResult.Groups.push_back({group, ARect});
        return;
    }
    TvelDockSplitNode* split = ANode->AsSplitNode();
    const bool horizontal = split->Orientation() == doHorizontal;
    const double total = horizontal ? ARect.width() : ARect.height();
    const double farEdge = horizontal ? ARect.right() : ARect.bottom();
    double position = horizontal ? ARect.left() : ARect.top();
    const auto lengths = ChildLengths(split, static_cast<float>(total));
    const int n = split->Count();
    auto span = [&](double AStart, double AEnd) {
        return horizontal ? QRectF(QPointF(AStart, ARect.top()), QPointF(AEnd, ARect.bottom()))
                          : QRectF(QPointF(ARect.left(), AStart), QPointF(ARect.right(), AEnd));
    };
    for (int i = 0; i < n; ++i) {
        // Whole pixels, halves to even; the running position itself is never rounded, and
        // what rounding leaves over goes to the last child.
        const double start = std::nearbyint(position);
        position += lengths[static_cast<size_t>(i)];
        // For 101 pixels, a splitter of 4 and two equal children with small minimums, each length
        // is 48.5: the first child covers 0 to 48, the splitter 48 to 52 and the second child 52
        // to 101.
        const double end = i == n - 1 ? farEdge : std::nearbyint(position);
        ArrangeNode(split->GetChild(i), span(start, end), AResult);
        if (i < n - 1) {
            // The index is that of the child before the splitter, the same meaning AIndex has in
            // ResizeSplit.
            AResult.Splitters.push_back({split, i, span(end, end + FSplitterSize)});
            position += FSplitterSize;
        }
    }
}

// ADelta is measured from AStartLengths and not from the current sizes, so repeated calls during a
// drag do not add up.
void TvelDockArranger::ResizeSplit(TvelDockSplitNode* ASplit, int AIndex,
    const std::vector<float>& AStartLengths, float ADelta) const
{
    // The last child is refused because no splitter follows it.
    if (!ASplit || AIndex < 0 || AIndex >= ASplit->Count() - 1
        || AStartLengths.size() != static_cast<size_t>(ASplit->Count()))
        return;
    std::vector<float> lengths = AStartLengths;
    const size_t k = static_cast<size_t>(AIndex);
    const float m1 = static_cast<float>(AxisLength(MinSize(ASplit->GetChild(AIndex)), ASplit->Orientation()));
    const float m2 = static_cast<float>(AxisLength(MinSize(ASplit->GetChild(AIndex + 1)), ASplit->Orientation()));
    float a = lengths[k];
    const float pair = a + lengths[k + 1];
    // If the pair cannot hold both minimums, the delta is ignored; std::clamp also requires its
    // lower bound not to exceed the upper. Otherwise lengths 100, 200, 300 with index 0, delta 30
    // and minimums of 60 become 130, 170, 300.
    if (pair >= m1 + m2)
        a = std::clamp(a + ADelta, m1, pair - m2);
    lengths[k] = a;
    lengths[k + 1] = pair - a;
    double total = 0;
    for (float length : lengths)
        total += length;
    // All children are rewritten, not just the pair, so that their sizes share one scale and add
    // up to 1.
    if (total > 0)
        for (int i = 0; i < ASplit->Count(); ++i)
            ASplit->GetChild(i)->SetSize(lengths[static_cast<size_t>(i)] / total);
}

}
