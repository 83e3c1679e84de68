/*
 * Checks how a tree of splits and tab groups becomes rectangles, with no widgets involved. Node
 * sizes serve as shares of the parent: the arranger takes the splitters, 3 px thick here, off the
 * length and divides the rest by share within the minimum sizes. Resizing runs the other way, from
 * pixel lengths and a drag distance back to shares stored in the nodes.
 */
#include "velDockManager/Arranger.h"

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

// Gives the group one panel named after it, "pa" for "a"; the caller owns the group until a split
// takes it over.
std::unique_ptr<TvelDockTabNode> Group(const char* AId, double AShare = 1.0)
{
    auto group = std::make_unique<TvelDockTabNode>(AId);
    group->Insert(-1, std::string("p") + AId);
    group->SetSize(AShare);
    return group;
}

std::unique_ptr<TvelDockSplitNode> Split(TvelDockOrientation AOrientation, double AShare0, double AShare1)
{
    auto split = std::make_unique<TvelDockSplitNode>(AOrientation);
    split->Add(Group("a", AShare0));
    split->Add(Group("b", AShare1));
    return split;
}

}

TEST(DockArranger, TwoGroupsAndOneSplitter)
{
    auto split = Split(doHorizontal, 0.5, 0.5);
    TvelDockArranger arranger(3);
    TvelDockArrangement result;
    // 203 less the splitter leaves 200, so the groups get 100 each and the second starts at 103.
    arranger.Arrange(split.get(), QRectF(QPointF(0, 0), QPointF(203, 100)), result);
    ASSERT_EQ(result.Groups.size(), 2u);
    EXPECT_EQ(result.Groups[0].Rect, QRectF(QPointF(0, 0), QPointF(100, 100)));
    EXPECT_EQ(result.Groups[1].Rect, QRectF(QPointF(103, 0), QPointF(203, 100)));
    ASSERT_EQ(result.Splitters.size(), 1u);
    EXPECT_EQ(result.Splitters[0].Index, 0);
    EXPECT_EQ(result.Splitters[0].Split, split.get());
    EXPECT_EQ(result.Splitters[0].Rect, QRectF(QPointF(100, 0), QPointF(103, 100)));
    QRectF rect;
    EXPECT_TRUE(result.TryGetNodeRect(split.get(), rect));
    EXPECT_EQ(rect, QRectF(QPointF(0, 0), QPointF(203, 100)));
}

TEST(DockArranger, ChildLengths)
{
    // In the first row 200 is left to share: 0.1 of it would be 20, below the group minimum of 60,
    // so the other child gets 140. In the second row 100 cannot hold two minimums of 60, and both
    // shrink to 50.
    struct Case {
        double Share0, Share1;
        float Total;
        float Length0, Length1;
    } cases[] = {
        {0.9, 0.1, 203, 140, 60}, // surplus: the small child is held at its minimum
        {0.5, 0.5, 103, 50, 50},  // deficit: both shrink with their minimums
        {0.5, 0.5, 1, 0, 0},      // less than the splitter: nothing left
        {0.25, 0.75, 403, 100, 300},
    };
    TvelDockArranger arranger(3);
    for (const Case& c : cases) {
        auto split = Split(doHorizontal, c.Share0, c.Share1);
        const auto lengths = arranger.ChildLengths(split.get(), c.Total);
        ASSERT_EQ(lengths.size(), 2u);
        EXPECT_FLOAT_EQ(lengths[0], c.Length0) << c.Total;
        EXPECT_FLOAT_EQ(lengths[1], c.Length1) << c.Total;
    }
}

TEST(DockArranger, RoundingLeftoversGoToTheLastChild)
{
    auto split = std::make_unique<TvelDockSplitNode>(doVertical);
    for (const char* id : {"a", "b", "c"})
        split->Add(Group(id, 1.0 / 3));
    // Minimums of 10 lie far below the shares, which alone decide the lengths.
    TvelDockArranger arranger(3, [](TvelDockTabNode*) { return QSizeF(10, 10); });
    TvelDockArrangement result;
    arranger.Arrange(split.get(), QRectF(QPointF(0, 0), QPointF(50, 200)), result);
    // Lengths 194/3 = 64.667 each: tops 0, round(67.667)=68, round(135.333)=135.
    ASSERT_EQ(result.Groups.size(), 3u);
    // Edges are rounded, not lengths: the second group ends at round(132.333) = 132, so the
    // heights are 65, 64 and 65 and the last one closes exactly at 200.
    EXPECT_EQ(result.Groups[0].Rect, QRectF(QPointF(0, 0), QPointF(50, 65)));
    EXPECT_EQ(result.Groups[1].Rect, QRectF(QPointF(0, 68), QPointF(50, 132)));
    EXPECT_EQ(result.Groups[2].Rect, QRectF(QPointF(0, 135), QPointF(50, 200)));
    EXPECT_EQ(result.Splitters[1].Rect, QRectF(QPointF(0, 132), QPointF(50, 135)));
}

TEST(DockArranger, ResizeSplit)
{
    TvelDockArranger arranger(3);
    auto split = Split(doHorizontal, 0.5, 0.5);
    // A drag of 70 would leave the second child 30, so it is held at its minimum of 60, and 140 to
    // 60 is stored as 0.7 and 0.3.
    arranger.ResizeSplit(split.get(), 0, {100, 100}, 70);
    EXPECT_FLOAT_EQ(split->GetChild(0)->Size(), 0.7f);
    EXPECT_FLOAT_EQ(split->GetChild(1)->Size(), 0.3f);
    arranger.ResizeSplit(split.get(), 0, {100, 100}, -70);
    EXPECT_FLOAT_EQ(split->GetChild(0)->Size(), 0.3f);
    EXPECT_FLOAT_EQ(split->GetChild(1)->Size(), 0.7f);
    // Splitter i lies between children i and i + 1, so two children have only splitter 0; other
    // indexes change nothing.
    for (int index : {-1, 1}) {
        arranger.ResizeSplit(split.get(), index, {100, 100}, 20);
        EXPECT_FLOAT_EQ(split->GetChild(0)->Size(), 0.3f);
    }
    // Three lengths for two children do not fit the split and are ignored.
    arranger.ResizeSplit(split.get(), 0, {100, 100, 100}, 20);
    EXPECT_FLOAT_EQ(split->GetChild(0)->Size(), 0.3f);
}

TEST(DockArranger, MinSizeOfNestedSplits)
{
    auto root = std::make_unique<TvelDockSplitNode>(doVertical);
    root->Add(Group("a"));
    root->Add(Split(doHorizontal, 0.5, 0.5));
    TvelDockArranger arranger(3);
    // Minimums add up along a split, and the largest counts across it. The inner split needs 60 +
    // 3 + 60 = 123 by 60, and stacking the other group on it makes the height 123 too.
    EXPECT_EQ(arranger.MinSize(root.get()), QSizeF(123, 123));
    TvelDockSplitNode empty(doHorizontal);
    EXPECT_EQ(arranger.MinSize(&empty), QSizeF(0, 0));
}

TEST(DockArranger, NoRootArrangesNothing)
{
    TvelDockArranger arranger(3);
    TvelDockArrangement result;
    // A leftover entry shows that the result is emptied even without a root.
    result.Groups.push_back({});
    arranger.Arrange(nullptr, QRectF(0, 0, 100, 100), result);
    EXPECT_TRUE(result.Groups.empty());
    EXPECT_TRUE(result.Splitters.empty());
}
