// The design surface's mouse logic on synthetic points: snapping, selection by click,
// modifier and rubber band, moving, resizing, band heights and guides.

#include "SurfaceTestSupport.h"

using namespace velReport;
using namespace velReport::SurfaceTesting;

namespace {

// Drives the design surface with synthetic mouse presses, moves and releases and checks the
// outcome on the report's objects, the selection and the guides. The tests place objects in the
// fixture's header and data bands, take pixel points from the surface's own rectangles and compare
// positions in micrometres. The fixture's counters of modifications and selection changes show
// whether an action was reported, and how often. Rectangles have to be read again once a band's
// height has changed.
class SurfaceInteraction : public SurfaceFixture {};

} // namespace

TEST_F(SurfaceInteraction, SnapGoesToTheNearestStepWithHalvesToEven)
{
    struct TSnapCase {
        bool Grid;
        TvrLength Value;
        TvrLength Expected;
    };
    // With the grid on the step is 2500: 3750 is 1.5 steps and goes up to the even 2, giving 5000,
    // while 6250 is 2.5 steps and goes down to 2 as well. With the grid off the step is 100, so
    // 1250 ends at 1200 but 1350 at 1400.
    const TSnapCase cases[] = {
        {true, 11200, 10000}, {true, 11300, 12500}, {true, 1250, 0}, {true, 3750, 5000}, {true, 6250, 5000},
        {true, -1250, 0}, {true, -1300, -2500}, {false, 1249, 1200}, {false, 1250, 1200}, {false, 1350, 1400},
    };
    for (const TSnapCase& c : cases) {
        Surface.SetSnapToGrid(c.Grid);
        EXPECT_EQ(Surface.Snap(c.Value), c.Expected) << c.Value << (c.Grid ? " on the grid" : " in 0.1 mm");
    }
}

TEST_F(SurfaceInteraction, DragOfAnObjectSnapsToTheGrid)
{
    struct TDragCase {
        bool Grid;
        TvrLength Start;
        double DxMm;
        TvrLength Expected;
    };
    // 10000 plus 1.3 mm makes 11300, which snaps to 12500; 1.25 mm from 0 is exactly half a step
    // and falls back to 0. Without the grid, 11230 is still rounded to 11200.
    const TDragCase cases[] = {
        {true, 10000, 1.2, 10000}, {true, 10000, 1.3, 12500}, {true, 0, 1.25, 0}, {true, 0, 3.75, 5000}, {false, 10000, 1.23, 11200},
    };
    for (const TDragCase& c : cases) {
        auto* text = Place<TvrTextObject>(Data, c.Start, 5000, 20000, 5000);
        Surface.SetSnapToGrid(c.Grid);
        const int modifications = Modifications;
        const TvrSurfacePoint from = Centre(text);
        Drag(from, Offset(from, c.DxMm, 0));
        EXPECT_EQ(text->Left(), c.Expected) << c.DxMm << " mm from " << c.Start;
        EXPECT_EQ(text->Top(), 5000);
        // A drag that snaps back to its start must not count as a modification; one that moves the
        // object counts once.
        EXPECT_EQ(Modifications - modifications, c.Expected != c.Start ? 1 : 0);
        Data->RemoveObject(text);
        // The surface is laid out again without the old object, so the next case's press cannot
        // meet it.
        Surface.Rebuild();
    }
}

TEST_F(SurfaceInteraction, ShiftClickOnTheOnlySelectedObjectEmptiesTheSelectionWithoutADrag)
{
    auto* text = Place<TvrTextObject>(Data, 10000, 5000, 20000, 5000);
    Surface.SetSelected(text);
    Surface.MouseDown(true, vssShift, Centre(text));
    EXPECT_EQ(Surface.SelectionCount(), 0);
    EXPECT_EQ(Surface.Selected(), nullptr);
    EXPECT_FALSE(Surface.Dragging());
    // The press has already emptied the selection, so this 10 mm move has nothing to carry.
    Surface.MouseMove(vssShift, Offset(Centre(text), 10, 0));
    Surface.MouseUp(true, vssShift, Offset(Centre(text), 10, 0));
    EXPECT_EQ(text->Left(), 10000);
    EXPECT_EQ(Modifications, 0);
}

TEST_F(SurfaceInteraction, ClickInAMultipleSelectionMakesThePrimaryAndMovesAllByItsSnappedOffset)
{
    auto* a = Place<TvrTextObject>(Data, 10000, 5000, 20000, 5000);
    auto* b = Place<TvrTextObject>(Data, 50000, 10000, 20000, 5000);
    auto* off = Place<TvrTextObject>(Data, 101000, 1000, 10000, 5000);
    Surface.SelectObjects({a, b, off}, a);
    // The count so far is kept, so that only the changes caused by the drag are measured.
    const int changes = SelectionChanges;
    Drag(Centre(b), Offset(Centre(b), 6.4, 1.3));
    EXPECT_EQ(Surface.SelectionCount(), 3);
    EXPECT_EQ(Surface.Selected(), b);
    // Pressing b only passes the primary role from a to b; all three stay selected and one change
    // is reported.
    EXPECT_EQ(SelectionChanges, changes + 1);
    // b: 50 + 6.4 = 56.4 mm snaps to 57.5; 10 + 1.3 = 11.3 snaps to 12.5. Everyone moves by
    // (7.5, 2.5) mm, so the object off the grid stays off it.
    EXPECT_EQ(b->Left(), 57500);
    EXPECT_EQ(b->Top(), 12500);
    EXPECT_EQ(a->Left(), 17500);
    EXPECT_EQ(a->Top(), 7500);
    EXPECT_EQ(off->Left(), 108500);
    EXPECT_EQ(off->Top(), 3500);
    // Three objects moved, yet the whole drag is one modification.
    EXPECT_EQ(Modifications, 1);
}

TEST_F(SurfaceInteraction, AtTheRightMarginOneObjectStopsWhileTheOtherMovesOn)
{
    // Content width 180 mm.
    auto* nearEdge = Place<TvrTextObject>(Data, 150000, 0, 20000, 5000);
    auto* farFromEdge = Place<TvrTextObject>(Data, 10000, 10000, 20000, 5000);
    Surface.SelectObjects({nearEdge, farFromEdge}, nearEdge);
    // The others follow the full 20 mm although the primary can travel only 10: with a width of 20
    // its left edge may go no further than 180 - 20 = 160. Each object is limited on its own, so
    // the distance between the two shrinks.
    Drag(Centre(nearEdge), Offset(Centre(nearEdge), 20, 0));
    EXPECT_EQ(nearEdge->Left(), 160000);
    EXPECT_EQ(farFromEdge->Left(), 30000);
    // Nor does anything leave its band downwards.
    Drag(Centre(farFromEdge), Offset(Centre(farFromEdge), 0, 40));
    // The data band is 30 mm tall, so an object 5 mm high stops at 25. Pressing a selected object
    // keeps both selected, which is why nearEdge comes along and ends on the same line.
    EXPECT_EQ(farFromEdge->Top(), 25000);
    EXPECT_EQ(nearEdge->Top(), 25000);
}

TEST_F(SurfaceInteraction, ResizingStopsAtOneMillimetreForTextAndZeroForLines)
{
    auto* text = Place<TvrTextObject>(Data, 10000, 5000, 20000, 5000);
    Surface.SetSelected(text);
    // Handle 3 is the right edge's centre.
    const TvrSurfacePoint right = Surface.HandlePoint(3);
    EXPECT_EQ(Surface.HandleAt(right), 3);
    EXPECT_EQ(Surface.CursorAt(right), scSizeWE);
    // The right edge would end 20 mm to the left of the left edge. The left edge has to hold still
    // and the width to stop at its minimum instead of turning negative.
    Drag(right, Offset(right, -40, 0));
    EXPECT_EQ(text->Left(), 10000);
    EXPECT_EQ(text->Width(), 1000);
    EXPECT_EQ(Modifications, 1);

    auto* line = Place<TvrLineObject>(Data, 10000, 20000, 20000, 0);
    // Handles exist for a single selected object only, so the line is selected before its handle
    // point is asked for.
    Surface.SetSelected(line);
    const TvrSurfacePoint lineRight = Surface.HandlePoint(3);
    Drag(lineRight, Offset(lineRight, -40, 0));
    EXPECT_EQ(line->Width(), 0);
    // The bottom-right handle snaps both edges to the grid.
    Surface.SetSelected(text);
    const TvrSurfacePoint corner = Surface.HandlePoint(4);
    // The text is 1 mm wide by now, so its right edge starts at 11 mm: 11 + 13.7 = 24.7 snaps to
    // 25 and leaves a width of 15. The bottom edge goes from 10 to 14.4, snaps to 15 and leaves a
    // height of 10.
    Drag(corner, Offset(corner, 13.7, 4.4));
    EXPECT_EQ(text->Width(), 15000);
    EXPECT_EQ(text->Height(), 10000);
}

TEST_F(SurfaceInteraction, TheBandEdgeChangesTheHeightInGridStepsDownToTwoMillimetres)
{
    // This is a copy: the moves below lay the bands out again, while the points of the drag are
    // still worked out from the old edge.
    const TvrSurfaceBand header = Surface.Bands()[0];
    const TvrSurfacePoint edge {header.Body.Left + 300, header.Body.Bottom};
    EXPECT_EQ(Surface.CursorAt(edge), scSizeNS);
    Surface.MouseDown(true, 0, edge);
    EXPECT_EQ(Surface.Selected(), Header);
    Surface.MouseMove(0, Offset(edge, 0, 6.5));
    // 20 + 6.5 = 26.5 mm snaps to 27.5.
    EXPECT_EQ(Header->Height(), 27500);
    // The data band's bar moved with it at once.
    EXPECT_NEAR(Surface.Bands()[1].Bar.Top, Surface.Bands()[0].Body.Bottom + 2, 1e-3);
    Surface.MouseMove(0, Offset(edge, 0, -30));
    // 20 - 30 would be negative, so the lower limit applies; 2 mm is not a multiple of the grid
    // step.
    EXPECT_EQ(Header->Height(), 2000);
    Surface.MouseUp(true, 0, Offset(edge, 0, -30));
    // Both moves belong to one press and count as one modification.
    EXPECT_EQ(Modifications, 1);

    // An object lying over the edge is dragged instead.
    auto* over = Place<TvrTextObject>(Header, 20000, 0, 20000, 2000);
    // The band is only 2 mm tall now, so its edge has to be read from the current layout. The
    // object is 2 mm high too, so its lower edge lies on the band's edge and the press could mean
    // either.
    const TvrSurfaceBand shrunk = Surface.Bands()[0];
    const TvrSurfacePoint onObject {Centre(over).X, shrunk.Body.Bottom};
    Drag(onObject, Offset(onObject, 10, 0));
    EXPECT_EQ(Header->Height(), 2000);
    EXPECT_EQ(over->Left(), 30000);
}

TEST_F(SurfaceInteraction, ARubberBandOfThreePixelsKeepsThePressedElement)
{
    auto* text = Place<TvrTextObject>(Data, 10000, 5000, 20000, 5000);
    const TvrSurfaceBand data = Surface.Bands()[1];
    const TvrSurfacePoint empty {data.Body.Right - 20, data.Body.Bottom - 20};
    // Three pixels each way still count as a click, so the band under the press is selected.
    Drag(empty, {empty.X - 3, empty.Y - 3});
    EXPECT_EQ(Surface.Selected(), Data);
    EXPECT_EQ(Surface.SelectionCount(), 1);
    // Dragged further it selects what it touches, and nothing touched leaves the band.
    const TvrSurfaceRect r = Surface.ObjectRect(text);
    // The rectangle overlaps the text by only 2 pixels at its corner, which shows that an object
    // need not be enclosed.
    Drag(empty, {r.Right - 2, r.Bottom - 2});
    EXPECT_EQ(Surface.Selected(), text);
    // Ten pixels are more than a click, but the rectangle meets no object, so the selection goes
    // back to the band it was started in.
    Drag(empty, {empty.X - 10, empty.Y - 10});
    EXPECT_EQ(Surface.Selected(), Data);
    EXPECT_EQ(Modifications, 0);
}

TEST_F(SurfaceInteraction, RubberBandWithShiftAddsToTheSelection)
{
    auto* a = Place<TvrTextObject>(Data, 10000, 5000, 10000, 5000);
    auto* b = Place<TvrTextObject>(Data, 100000, 5000, 10000, 5000);
    Surface.SetSelected(a);
    const TvrSurfaceRect rb = Surface.ObjectRect(b);
    // The rectangle ends 2 pixels inside b's far corner. It never comes near a, whose right edge
    // is 80 mm further left, so a stays selected only because shift is held.
    Drag({rb.Right + 20, rb.Bottom + 20}, {rb.Left + 2, rb.Top + 2}, vssShift);
    EXPECT_EQ(Surface.SelectedObjects(), (std::vector<TvrObject*> {a, b}));
    EXPECT_EQ(Surface.Selected(), b);
}

TEST_F(SurfaceInteraction, AGuideFromTheTopRulerIsRemovedAboveThePageAndKeptSnappedOnIt)
{
    const TvrSurfaceRect page = Surface.PageRect(Page);
    const TvrSurfaceRect ruler = Surface.RulerTop(Page);
    // 31.1 mm is 12.44 grid steps and rounds to 12, hence 30000. The position counts from the
    // paper's edge, not from the margin.
    const TvrSurfacePoint press {page.Left + Mm(31.1), (ruler.Top + ruler.Bottom) / 2};
    Surface.MouseDown(true, 0, press);
    // The guide exists from the press on, before any move. The assertion ends the test if it does
    // not, since reading a guide by a bad index throws.
    ASSERT_EQ(Surface.GuideCount(), 1);
    EXPECT_EQ(Surface.Guide(0).Pos, 30000);
    Surface.MouseMove(0, {page.Left + Mm(42.4), page.Top - 5});
    // Five pixels above the paper is still on the ruler, so letting go there discards the guide.
    Surface.MouseUp(true, 0, {page.Left + Mm(42.4), page.Top - 5});
    EXPECT_EQ(Surface.GuideCount(), 0);

    Surface.MouseDown(true, 0, press);
    Surface.MouseMove(0, {page.Left + Mm(42.4), page.Top + 200});
    Surface.MouseUp(true, 0, {page.Left + Mm(42.4), page.Top + 200});
    ASSERT_EQ(Surface.GuideCount(), 1);
    EXPECT_TRUE(Surface.Guide(0).Vertical);
    EXPECT_EQ(Surface.Guide(0).Page, Page);
    EXPECT_EQ(Surface.Guide(0).Pos, 42500);
    EXPECT_EQ(Modifications, 0);
    // The guide is found again on its line, and pressing it drags it.
    const TvrSurfacePoint onLine {page.Left + Mm(42.5), page.Top + 300};
    EXPECT_EQ(Surface.GuideAt(onLine), 0);
    EXPECT_EQ(Surface.CursorAt(onLine), scSizeWE);
    Drag(onLine, {onLine.X + Mm(10), onLine.Y});
    EXPECT_EQ(Surface.Guide(0).Pos, 52500);
    EXPECT_THROW(Surface.Guide(1), std::out_of_range);
}

TEST_F(SurfaceInteraction, AGuideFromTheLeftRulerBelongsToTheBandItIsPressedBeside)
{
    const TvrSurfaceBand data = Surface.Bands()[1];
    const TvrSurfaceRect ruler = Surface.RulerLeft(Page);
    // A horizontal guide counts from the top of its band's body: 9.9 mm snaps to 10000.
    Surface.MouseDown(true, 0, {(ruler.Left + ruler.Right) / 2, data.Body.Top + Mm(9.9)});
    ASSERT_EQ(Surface.GuideCount(), 1);
    EXPECT_FALSE(Surface.Guide(0).Vertical);
    EXPECT_EQ(Surface.Guide(0).Band, Data);
    EXPECT_EQ(Surface.Guide(0).Pos, 10000);
    // Moved up into the header band it changes band.
    const TvrSurfaceBand header = Surface.Bands()[0];
    // The zero point changes with the band: 5 mm below the top of the header's body is 5000,
    // wherever the guide was before.
    Surface.MouseMove(0, {data.Body.Left + 50, header.Body.Top + Mm(5)});
    Surface.MouseUp(true, 0, {data.Body.Left + 50, header.Body.Top + Mm(5)});
    ASSERT_EQ(Surface.GuideCount(), 1);
    EXPECT_EQ(Surface.Guide(0).Band, Header);
    EXPECT_EQ(Surface.Guide(0).Pos, 5000);
}

TEST_F(SurfaceInteraction, WithinFivePixelsTheLeftEdgeSnapsToAGuideElseTheRightEdge)
{
    // With the grid off, a snapped position can only come from the guide.
    Surface.SetSnapToGrid(false);
    // A vertical guide 65 mm from the paper edge is 50 mm into the content.
    Surface.AddGuide(true, Page, nullptr, 65000);
    auto* text = Place<TvrTextObject>(Data, 40000, 5000, 20000, 5000);
    struct TGuideCase {
        TvrLength Left;
        TvrLength Expected;
        bool Snapped;
    };
    // Five pixels at zoom 1 are 1.323 mm.
    const TGuideCase cases[] = {{48700, 50000, true}, {51300, 50000, true}, {48600, 48600, false}, {28800, 30000, true}, {31300, 30000, true},
        {31400, 31400, false}};
    // 48700 is 1.3 mm from the guide and jumps to it, while 48600 is 1.4 mm away and stays. For
    // 28800 the left edge is far off, but the right edge at 48800 is 1.2 mm away, so the left edge
    // becomes 50000 - 20000 = 30000.
    for (const TGuideCase& c : cases) {
        // The call changes both positions in place, so each case starts from fresh variables.
        TvrLength left = c.Left;
        TvrLength top = 5000;
        EXPECT_EQ(Surface.SnapToGuides(*text, left, top, 20000, 5000), c.Snapped) << c.Left;
        EXPECT_EQ(left, c.Expected) << c.Left;
        EXPECT_EQ(top, 5000);
    }
    // A drag ends on the guide (pressed beside the guide, which crosses the object's middle
    // and would be dragged itself).
    const TvrSurfacePoint from {Surface.ObjectRect(text).Left + Mm(2), Centre(text).Y};
    // 40 + 8.9 = 48.9 mm leaves the left edge 1.1 mm short of the guide, within reach.
    Drag(from, Offset(from, 8.9, 0));
    EXPECT_EQ(text->Left(), 50000);
}

TEST_F(SurfaceInteraction, CursorsAndHitsOfHandlesObjectsAndBands)
{
    auto* text = Place<TvrTextObject>(Data, 10000, 5000, 20000, 5000);
    EXPECT_EQ(Surface.CursorAt(Centre(text)), scMove);
    EXPECT_EQ(Surface.HandleAt(Centre(text)), -1);
    Surface.SetSelected(text);
    // Handles run clockwise from the top-left corner: even numbers are corners with diagonal
    // cursors, odd ones the centres of the edges.
    const TvrSurfaceCursor expected[] = {scSizeNWSE, scSizeNS, scSizeNESW, scSizeWE, scSizeNWSE, scSizeNS, scSizeNESW, scSizeWE};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Surface.CursorAt(Surface.HandlePoint(i)), expected[i]) << i;
    // The 3 px margin around an object belongs to it; the bar to its band; beside the
    // bands the page; beside the page nothing.
    const TvrSurfaceRect r = Surface.ObjectRect(text);
    EXPECT_EQ(Surface.ElementAt({r.Left - 3, r.Top}), text);
    EXPECT_EQ(Surface.ElementAt({Surface.Bands()[1].Bar.Left + 5, Surface.Bands()[1].Bar.Top + 5}), Data);
    // The paper starts at 24 pixels in both directions, so 30 is in the page's margin and 5 is
    // outside the paper.
    EXPECT_EQ(Surface.ElementAt({30, 30}), Page);
    EXPECT_EQ(Surface.ElementAt({5, 5}), nullptr);
    // Two selected: no handles.
    auto* other = Place<TvrTextObject>(Data, 50000, 5000, 20000, 5000);
    Surface.ToggleSelection(other);
    // Without handles the point lies far outside the surface, so it cannot be taken for a place on
    // it.
    EXPECT_EQ(Surface.HandlePoint(0).X, -1000000);
    EXPECT_EQ(Surface.HandleAt({r.Left - 1, r.Top - 1}), -1);
}

TEST_F(SurfaceInteraction, SelectionOperationsKeepTheirInvariants)
{
    // The two objects lie in different bands, so the selections below span bands.
    auto* a = Place<TvrTextObject>(Data, 0, 0, 10000, 5000);
    auto* b = Place<TvrTextObject>(Header, 0, 0, 10000, 5000);
    Surface.SetSelected(Data);
    // A band in the selection gives way to the first toggled object.
    Surface.ToggleSelection(a);
    EXPECT_EQ(Surface.SelectionCount(), 1);
    EXPECT_EQ(Surface.Selected(), a);
    Surface.ToggleSelection(b);
    // The second toggle takes b out again, and the primary falls back to a.
    Surface.ToggleSelection(b);
    EXPECT_EQ(Surface.Selected(), a);
    // The null entry and the second a are dropped, which leaves two objects. With no primary
    // given, the last one, b, takes the role.
    Surface.SelectObjects({a, nullptr, a, b}, nullptr);
    EXPECT_EQ(Surface.SelectionCount(), 2);
    EXPECT_EQ(Surface.Selected(), b);
    EXPECT_THROW(Surface.GetSelectionItem(2), std::out_of_range);
    Surface.SetSelected(nullptr);
    Surface.SelectAllObjects();
    // Band order: the header's object first; the last becomes the primary.
    EXPECT_EQ(Surface.SelectedObjects(), (std::vector<TvrObject*> {b, a}));
    EXPECT_EQ(Surface.Selected(), a);
}
