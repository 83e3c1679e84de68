/*
 * Checks the control bar that arranges several bands in rows: packing, row numbering, dragging
 * between rows, locking, the band menu and saved layouts. Bands are children of the bar, which
 * also acts as their host, so a drag on a band's grip ends in a new arrangement by the bar. The
 * fixture counts calls of OnLayoutChanged. The tests use that count to separate changes made by
 * dragging, locking, hiding or resetting, which are reported, from adding bands and loading a
 * layout, which are not.
 */
#include "ToolBarTestSupport.h"

#include "velToolBar/ControlBar.h"

#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velToolBar;
using namespace ToolBarTest;

namespace {

constexpr const char* GlyphFolder = "M3 7h6l2 2h10v10H3z";

// The bar is the band's parent and deletes it. Arrange comes last because the band's place depends
// on its row, its position and the width its buttons give it.
TvelToolBar* AddBand(TvelControlBar& ABar, const char* AName, int AButtons, int ARow = 0, float ALeft = 0)
{
    auto* band = new TvelToolBar(&ABar);
    band->setObjectName(AName);
    band->SetRow(ARow);
    band->SetBandLeft(ALeft);
    for (int i = 0; i < AButtons; ++i)
        band->AddButton(GlyphFolder, "Neu", {});
    band->show();
    ABar.Arrange();
    return band;
}

struct ControlBarTest : ::testing::Test {
    TvelControlBar Bar;
    int Changes = 0;
    void SetUp() override
    {
        Bar.resize(600, 34);
        Bar.show(); // a hidden widget hears of its resizes only when shown
        Bar.Theme().SetMode(ttmLight);
        Bar.OnLayoutChanged = [this] { ++Changes; };
    }
};

TEST_F(ControlBarTest, PacksBandsOrPlacesThemAtTheirPositions)
{
    TvelToolBar* a = AddBand(Bar, "tbStandard", 3, 0, 100);
    TvelToolBar* b = AddBand(Bar, "tbInsert", 2, 0, 300);
    EXPECT_EQ(a->geometry(), QRect(2, 3, 95, 28));
    // Packed bands ignore the positions 100 and 300 they were given: b follows a's 95 with a gap
    // of 3.
    EXPECT_EQ(b->x(), 2 + 95 + 3);
    Bar.SetPackBands(false);
    EXPECT_EQ(a->x(), 100);
    EXPECT_EQ(b->x(), 300);
    Bar.resize(320, 34);
    // At 300 with a width of 68, b would end at 368, outside the bar, so it is pushed left to 320
    // - 2 - 68 = 250.
    EXPECT_EQ(b->x(), 320 - 2 - b->width());
    EXPECT_EQ(Bar.BandCount(), 2);
    // Names are found regardless of case.
    EXPECT_EQ(Bar.FindBand("TBINSERT"), b);
    EXPECT_EQ(Bar.FindBand("tbZoom"), nullptr);
    EXPECT_EQ(Bar.GetBand(1), b);
    try {
        Bar.GetBand(2);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Bar-Index außerhalb des Bereichs.");
    }
    EXPECT_EQ(Changes, 0);
}

TEST_F(ControlBarTest, RowsAreRenumberedAndTheHeightFollows)
{
    TvelToolBar* a = AddBand(Bar, "a", 1, 0);
    TvelToolBar* b = AddBand(Bar, "b", 1, 5);
    EXPECT_EQ(Bar.RowCount(), 2);
    // Row 5 was asked for, but empty rows are closed up, so b lands in row 1.
    EXPECT_EQ(b->Row(), 1);
    EXPECT_EQ(a->y(), 3);
    EXPECT_EQ(b->y(), 1 + 32 + 2);
    // A row takes 32 and the bar adds 1 above and below: 1 + 2 x 32 + 1 = 66, or 34 for one row.
    EXPECT_EQ(Bar.height(), 66);
    Bar.SetBandVisible("b", false);
    EXPECT_EQ(Bar.height(), 34);
    EXPECT_EQ(Changes, 1);
}

// Drags through the band's grip with the mouse, in the bar's coordinates.
void DragBand(TvelToolBar* ABand, QPointF ATo, bool AEscape = false)
{
    const QPointF grip(4, 10);
    Press(ABand, grip);
    // Five pixels pass the drag threshold, so the drag has begun before the move to the target.
    Move(ABand, grip + QPointF(5, 0));
    // The band may have moved since the last event, so ATo is converted with its current position,
    // here and again for the release.
    Move(ABand, ATo - QPointF(ABand->pos()) );
    if (AEscape)
        Key(ABand, Qt::Key_Escape);
    else
        Release(ABand, ATo - QPointF(ABand->pos()));
}

TEST_F(ControlBarTest, DraggingMakesNewRowsAboveAndBelow)
{
    TvelToolBar* a = AddBand(Bar, "a", 2);
    TvelToolBar* b = AddBand(Bar, "b", 2);
    // Above the first row by more than a quarter row: a new first row of its own.
    DragBand(b, {200, 1 - 9});
    EXPECT_EQ(Bar.RowCount(), 2);
    EXPECT_EQ(b->Row(), 0);
    EXPECT_EQ(a->Row(), 1);
    EXPECT_EQ(Changes, 1);
    // Below the last row by a quarter row: a new last row.
    DragBand(b, {50, 1 + 64 + 8});
    // Still two rows: the one b left is empty and disappears, a moves up to row 0, and b gets the
    // new last row.
    EXPECT_EQ(Bar.RowCount(), 2);
    EXPECT_EQ(a->Row(), 0);
    EXPECT_EQ(b->Row(), 1);
    EXPECT_EQ(Bar.height(), 66);
    // Back into the first row, to the right of a.
    DragBand(b, {300, 10});
    EXPECT_EQ(Bar.RowCount(), 1);
    EXPECT_EQ(b->Row(), 0);
    EXPECT_GT(b->x(), a->x());
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(Bar.DraggedBand(), nullptr);
}

TEST_F(ControlBarTest, EscapeRestoresTheLayoutFromBeforeTheDrag)
{
    TvelToolBar* a = AddBand(Bar, "a", 2);
    TvelToolBar* b = AddBand(Bar, "b", 2);
    const QRect before = b->geometry();
    // The target lies well below the only row, so a release here instead of Escape would have put
    // b in a row of its own.
    DragBand(b, {200, 1 + 64 + 8}, true);
    EXPECT_EQ(b->geometry(), before);
    EXPECT_EQ(b->Row(), 0);
    EXPECT_EQ(a->x(), 2);
    EXPECT_EQ(Bar.RowCount(), 1);
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(b->IsDragging());
}

TEST_F(ControlBarTest, LockingHidesGripsAndStopsDrags)
{
    TvelToolBar* a = AddBand(Bar, "a", 3);
    TvelToolBar* b = AddBand(Bar, "b", 1);
    EXPECT_EQ(a->width(), 95);
    // Locking during a drag cancels it.
    Press(b, {4, 10});
    Move(b, {12, 10});
    ASSERT_TRUE(b->IsDragging());
    Bar.SetLocked(true);
    EXPECT_FALSE(b->IsDragging());
    EXPECT_EQ(Bar.DraggedBand(), nullptr);
    // Cancelling the drag adds no report; the single change is the locking itself.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(a->width(), 87);
    EXPECT_EQ(a->children().size() > 0 ? qobject_cast<QWidget*>(a->children()[0])->x() : -1, 3);
    // The bar rearranges by itself on locking: a lost the 8 of its grip, and b moved up behind it.
    EXPECT_EQ(b->x(), 2 + 87 + 3);
    DragBand(b, {300, 60});
    EXPECT_EQ(b->Row(), 0);
    EXPECT_EQ(Bar.RowCount(), 1);
    EXPECT_EQ(Changes, 1);
}

TEST_F(ControlBarTest, BandMenuTogglesBandsLocksAndResets)
{
    TvelToolBar* a = AddBand(Bar, "tbStandard", 1);
    a->SetCaption("Standard");
    AddBand(Bar, "tbZoom", 1, 1, 40);
    // Stores the present arrangement as the one that "Standardanordnung" returns to.
    Bar.TakeDefaultLayout();
    QMenu* menu = Bar.BuildBandMenu();
    QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Standard");
    // A band without a caption is listed under its object name.
    EXPECT_EQ(actions[1]->text(), "tbZoom");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Leisten fixieren");
    EXPECT_EQ(actions[4]->text(), "Standardanordnung");
    actions[0]->trigger();
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(Changes, 1);
    // The menu is built anew so that its check marks show the present state.
    actions = Bar.BuildBandMenu()->actions();
    EXPECT_FALSE(actions[0]->isChecked());
    actions[3]->trigger();
    EXPECT_TRUE(Bar.Locked());
    EXPECT_TRUE(Bar.BuildBandMenu()->actions()[3]->isChecked());
    EXPECT_EQ(Changes, 2);
    Bar.BuildBandMenu()->actions()[4]->trigger();
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(a->x(), 2);
    EXPECT_TRUE(Bar.Locked()); // reset keeps the lock
    EXPECT_EQ(Changes, 3);
}

TEST_F(ControlBarTest, SavesAndLoadsLayouts)
{
    TvelToolBar* a = AddBand(Bar, "tbStandard", 3, 0, 50);
    TvelToolBar* b = AddBand(Bar, "tbInsert", 2, 0, 400);
    // While packed, the saved left is where the band stands, 2 and 100, not the 50 and 400 it was
    // given. The text is compared exactly, so the order of the keys counts too.
    EXPECT_EQ(Bar.SaveLayout(), R"({"format":"velToolBar.Layout","version":1,"locked":false,"bands":[{"name":"tbStandard","row":0,"left":2,"visible":true},{"name":"tbInsert","row":0,"left":100,"visible":true}]})");
    const std::string packed = Bar.SaveLayout();
    Bar.SetPackBands(false);
    // Packing did not overwrite the given position, so it returns once packing is off. The load
    // below then replaces it with the saved 100.
    EXPECT_EQ(b->x(), 400);
    ASSERT_TRUE(Bar.LoadLayout(packed));
    EXPECT_EQ(a->x(), 2);
    EXPECT_EQ(b->x(), 100);
    EXPECT_EQ(Changes, 0);

    ASSERT_TRUE(Bar.LoadLayout(R"({"format":"velToolBar.Layout","version":1,"locked":true,"bands":[{"name":"tbInsert","row":3,"left":10},{"name":"tbGone","row":0}]})"));
    EXPECT_TRUE(Bar.Locked());
    // The layout asks for row 3, but tbStandard, which it does not mention, stays in row 0, so
    // tbInsert closes up to row 1. The unknown tbGone is skipped without failing the load.
    EXPECT_EQ(b->Row(), 1);
    EXPECT_EQ(Bar.RowCount(), 2);
    EXPECT_EQ(Changes, 0);

    const std::string current = Bar.SaveLayout();
    EXPECT_FALSE(Bar.LoadLayout("{\"format\":\"velToolBar.Layout\",\"version\":2}"));
    EXPECT_FALSE(Bar.LoadLayout(""));
    // A refused layout, here one of another version and an empty text, leaves the arrangement as
    // it was.
    EXPECT_EQ(Bar.SaveLayout(), current);

    // The default is the arrangement from before the first load.
    Bar.ResetLayout();
    EXPECT_EQ(b->Row(), 0);
    // The position is 400 again and not the 100 of the first loaded layout, so loading had kept
    // the earlier arrangement.
    EXPECT_EQ(b->x(), 400);
    EXPECT_EQ(Changes, 1);
}

}
