/*
 * Drives panel drags through the manager, from the first move to the drop. Most tests call
 * HandleDragBegin, HandleDragMove and HandleDragEnd with screen positions and compare
 * DropTargetAt, the indicator overlay, the ghost window and the resulting layout tree; the last
 * one sends real mouse events to a tab group instead. A release merely queues the drop, so tests
 * run processEvents before they look for its effect. Positions are computed from the live widgets,
 * which is why the fixture shows the manager and lets it lay itself out first.
 */
#include "FakeManager.h"
#include "TestFrames.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/Indicators.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

struct DragDropTest : ::testing::Test {
    FakeDockPlatform Platform;
    TTestFrames Frames;
    std::unique_ptr<TvelDockManager> Manager;
    // Building the layout in the fixture may already raise this count, so tests compare it with a
    // value read just before their own step.
    int LayoutChanges = 0;

    DragDropTest()
    {
        Platform.Areas = {QRectF(0, 0, 1920, 1040)};
        SetDockSystemAppearance([] { return false; });
        Manager = std::make_unique<TvelDockManager>();
        // On screen the manager covers x 100 to 1100 and y 100 to 700. Tests that release over
        // empty space rely on points beyond this, such as (1500, 700).
        Manager->setGeometry(100, 100, 1000, 600);
        Manager->OnLayoutChanged = [this](TvelDockManager*) { ++LayoutChanges; };
        // nav | list, notes (tabs) | preview
        for (const char* id : {"nav", "list", "notes", "preview"})
            Manager->AddFrame(id, Frames(new QLabel(id)), "");
        Manager->Dock("nav", dkLeft, "", 0.2);
        Manager->Dock("preview", dkRight, "list", 0.5);
        Manager->ActivatePanel("list");
        Manager->show();
        QCoreApplication::processEvents();
    }
    ~DragDropTest() override
    {
        // Manager is reset by hand so that it goes before the appearance callback is cleared.
        // After a test that has already reset it, this does nothing.
        Manager.reset();
        SetDockSystemAppearance({});
    }
    QWidget* Host() { return Manager->MainSiteHost(); }
    // The local point is rounded to whole pixels first, so results can be off by up to half a
    // pixel.
    QPointF Global(QWidget* AWidget, QPointF ALocal) { return QPointF(AWidget->mapToGlobal(ALocal.toPoint())); }
    // The centre of an indicator button of the main site, in screen coordinates, after a move
    // over AOver has configured the overlay for the group there.
    QPointF Button(QPointF AOver, TvelDockIndicatorKind AKind, TvelDockPosition APosition)
    {
        // Needs a drag in progress, and moves that drag as a side effect: afterwards the last drag
        // position is AOver, not the button.
        Manager->HandleDragMove(AOver);
        TvelDockIndicatorOverlay* overlay = Manager->OverlayOfSite("main");
        // Without an overlay the rectangle is empty, so the check below records a failure and the
        // test goes on with the host's corner instead of using a null pointer.
        const QRectF button = overlay ? overlay->ButtonRect(AKind, APosition) : QRectF();
        EXPECT_FALSE(button.isEmpty());
        return Global(Host(), button.center());
    }
    QPointF CentreOf(const char* APanel)
    {
        TvelDockTabGroup* group = Manager->FindGroupControl(APanel);
        // The point is centred across but sits below the middle: in a group 500 high it is at y
        // 300.
        return Global(group, QPointF(group->width() / 2.0, group->height() * 0.6));
    }
    // The node is looked up again on each call, so a test sees the one that holds the panel now,
    // even after a drop has rebuilt the tree.
    TvelDockTabNode* Node(const char* APanel) { return Manager->Layout().FindTabNode(APanel); }
};

}

TEST_F(DragDropTest, TargetsAndFeedbackOverSitesAndGroups)
{
    // The drag of notes starts over nav, away from the group under test, so the overlay has to
    // follow the later moves to preview.
    const std::string previewGroup = Node("preview")->Id();
    Manager->HandleDragBegin("notes", CentreOf("nav"));
    ASSERT_TRUE(Manager->IsDragging());
    TvelDockIndicatorOverlay* overlay = Manager->OverlayOfSite("main");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    const QRectF host(Host()->rect());
    // geometry() is relative to the parent widget; the overlay's preview is compared in those same
    // coordinates.
    const QRectF group(Manager->FindGroupControl("preview")->geometry());
    struct Case {
        const char* Name;
        QPointF At;
        std::string GroupId;
        TvelDockPosition Position;
        QRectF Preview;
    };
    // Building the table already moves the drag, once for each Button call. A drop on the site
    // takes a quarter of it: with a host 1000 wide, the right strip starts at 750 and is 250 wide.
    // A drop on a group's side takes half of the group.
    const Case cases[] = {
        {"site right", Button(CentreOf("preview"), ikSite, dkRight), "", dkRight,
            QRectF(host.right() - host.width() * 0.25, 0, host.width() * 0.25, host.height())},
        {"site top", Button(CentreOf("preview"), ikSite, dkTop), "", dkTop,
            QRectF(0, 0, host.width(), host.height() * 0.25)},
        {"group right", Button(CentreOf("preview"), ikGroup, dkRight), previewGroup, dkRight,
            QRectF(group.right() - group.width() * 0.5, group.top(), group.width() * 0.5, group.height())},
        {"group centre", Button(CentreOf("preview"), ikGroup, dkCenter), previewGroup, dkCenter, group},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The target is read before the drag moves there, which shows that it depends on the
        // position passed in and not on the last move.
        const TvelDockDropTarget target = Manager->DropTargetAt(c.At);
        EXPECT_TRUE(target.Valid);
        EXPECT_FALSE(target.Float);
        EXPECT_EQ(target.SiteId, "main");
        EXPECT_EQ(target.GroupId, c.GroupId);
        EXPECT_EQ(target.Position, c.Position);
        // An indicator names no slot in the tab strip, which is reported as -1.
        EXPECT_EQ(target.Index, -1);
        Manager->HandleDragMove(c.At);
        EXPECT_EQ(overlay->Preview(), c.Preview);
        EXPECT_TRUE(SameIndicatorHit(overlay->Hot(), MakeIndicatorHit(c.GroupId.empty() ? ikSite : ikGroup, c.Position)));
        // The ghost may not exist yet, so a null pointer counts as hidden.
        EXPECT_TRUE(Manager->Ghost() == nullptr || !Manager->Ghost()->isVisible());
    }
    // A move to the same place repaints nothing.
    const int repaints = overlay->RepaintRequests();
    Manager->HandleDragMove(cases[0].At);
    Manager->HandleDragMove(cases[0].At);
    Manager->HandleDragMove(cases[0].At);
    EXPECT_EQ(overlay->RepaintRequests(), repaints + 1);

    // Over empty screen space: a float target, the ghost shows where the window would go,
    // sized like the panel's group (clamped), and the indicators go away.
    const QPointF outside(1500, 900);
    const TvelDockDropTarget away = Manager->DropTargetAt(outside);
    EXPECT_TRUE(away.Valid);
    EXPECT_TRUE(away.Float);
    EXPECT_TRUE(away.SiteId.empty());
    Manager->HandleDragMove(outside);
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_NE(Manager->Ghost(), nullptr);
    EXPECT_TRUE(Manager->Ghost()->isVisible());
    // notes shares its group with list, so this is the size of the dragged panel's own group.
    const QSize listSize = Manager->FindGroupControl("list")->size();
    // The window is placed 40 left of the pointer and 14 above it: 1500 - 40 = 1460 and 900 - 14 =
    // 886. It is not pushed back onto the display, since even the least height of 180 reaches
    // 1066, past the work area's 1040.
    EXPECT_EQ(Manager->Ghost()->geometry(),
        QRect(1460, 886, std::clamp(listSize.width(), 240, 900), std::clamp(listSize.height(), 180, 700)));

    Manager->HandleDragEnd(outside, true);
    EXPECT_FALSE(Manager->IsDragging());
    EXPECT_FALSE(Manager->Ghost()->isVisible());
    // A drop queued by mistake would run here and show up in the window count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(Manager->FloatingWindowCount(), 0); // cancelled: nothing changed
    EXPECT_FALSE(Manager->DropTargetAt(outside).Valid); // no drag, no target
}

TEST_F(DragDropTest, OwnSinglePanelGroupOffersOnlyItsCentre)
{
    Manager->HandleDragBegin("nav", CentreOf("nav"));
    TvelDockIndicatorOverlay* overlay = Manager->OverlayOfSite("main");
    ASSERT_NE(overlay, nullptr);
    // Tests the middle of a button against the overlay as it is set up at the moment of the call,
    // so the same lambda serves before and after the move to another group.
    const auto hitAt = [&](TvelDockIndicatorKind AKind, TvelDockPosition APosition) {
        return overlay->HitTestAt(overlay->ButtonRect(AKind, APosition).center());
    };
    EXPECT_TRUE(SameIndicatorHit(hitAt(ikGroup, dkCenter), MakeIndicatorHit(ikGroup, dkCenter)));
    // nav is alone in its group, so splitting it off to one side would have nothing left to split
    // from. Another kind of hit at that spot is accepted.
    for (TvelDockPosition side : {dkLeft, dkTop, dkRight, dkBottom})
        EXPECT_NE(hitAt(ikGroup, side).Kind, ikGroup);
    EXPECT_TRUE(SameIndicatorHit(hitAt(ikSite, dkLeft), MakeIndicatorHit(ikSite, dkLeft)));
    // Over a group that holds more than the dragged panel, the sides are offered.
    Manager->HandleDragMove(CentreOf("list"));
    EXPECT_TRUE(SameIndicatorHit(hitAt(ikGroup, dkLeft), MakeIndicatorHit(ikGroup, dkLeft)));
    // Cancelled, so no drop is left in the queue.
    Manager->HandleDragEnd(CentreOf("list"), true);
}

TEST_F(DragDropTest, TabStripDropsKeepOrMoveTheIndex)
{
    TvelDockTabGroup* list = Manager->FindGroupControl("list");
    // The index sums below depend on list coming first and notes second.
    ASSERT_EQ(list->PanelIds(), (std::vector<std::string>{"list", "notes"}));
    const QRectF header = list->HeaderRect();
    const QPointF onListTab = Global(list, list->TabRectOf("list").center());
    // 20 pixels past the last tab, but still at the height of the strip, so this means the end of
    // the tabs.
    const QPointF rightOfNotes = Global(list, QPointF(list->TabRectOf("notes").right() + 20, header.center().y()));
    Manager->HandleDragBegin("list", onListTab);
    // The slot right of its own tab is where it is already.
    const QPointF slotRightOfList = Global(list, QPointF(list->TabRectOf("notes").left() + 2, header.center().y()));
    TvelDockDropTarget target = Manager->DropTargetAt(slotRightOfList);
    EXPECT_EQ(target.GroupId, list->GroupId());
    EXPECT_EQ(target.Position, dkCenter);
    // The index counts the tabs without the dragged one. The gap after list is slot 1, and taking
    // list out makes it 0, its present index.
    EXPECT_EQ(target.Index, 0);
    target = Manager->DropTargetAt(rightOfNotes);
    // By the same count, the end of the strip is slot 2, less one for list itself.
    EXPECT_EQ(target.Index, 1);
    Manager->HandleDragMove(rightOfNotes);
    EXPECT_FALSE(Manager->OverlayOfSite("main")->InsertMark().isEmpty());
    Manager->HandleDragEnd(rightOfNotes, false);
    // Carried out from the event loop, not inside the release.
    EXPECT_EQ(Node("list")->PanelsArray(), (std::vector<std::string>{"list", "notes"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(Node("list")->PanelsArray(), (std::vector<std::string>{"notes", "list"}));
}

TEST_F(DragDropTest, ReleasesDockFloatOrDoNothing)
{
    // Onto the right indicator of the preview group.
    Manager->HandleDragBegin("notes", CentreOf("list"));
    const QPointF right = Button(CentreOf("preview"), ikGroup, dkRight);
    // Read after Button, so that the count covers the release alone.
    const int changes = LayoutChanges;
    Manager->HandleDragEnd(right, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(LayoutChanges, changes + 1);
    TvelDockSplitNode* parent = Node("notes")->Parent();
    ASSERT_NE(parent, nullptr);
    // Right of preview means the next child of the same split.
    EXPECT_EQ(parent->IndexOf(Node("notes")), parent->IndexOf(Node("preview")) + 1);

    // Over empty screen space: a window at the drag's float rectangle.
    const QSize size = Manager->FindGroupControl("notes")->size();
    Manager->HandleDragBegin("notes", CentreOf("notes"));
    // There is no move before this release; the position passed to HandleDragEnd decides the
    // target by itself.
    Manager->HandleDragEnd(QPointF(1500, 700), false);
    QCoreApplication::processEvents();
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    EXPECT_EQ(Manager->FloatingWindow(0)->ScreenBounds(),
        QRectF(1460, 686, std::clamp(size.width(), 240, 900), std::clamp(size.height(), 180, 700)));

    // Its own single-panel window is skipped: over it, the main site below is hit.
    Manager->FloatPanel("notes", QRectF(300, 200, 400, 300));
    Manager->HandleDragBegin("notes", QPointF(500, 350));
    const TvelDockDropTarget below = Manager->DropTargetAt(QPointF(500, 350));
    EXPECT_EQ(below.SiteId, "main");
    Manager->HandleDragEnd(QPointF(500, 350), true);

    // A panel that may not float, released outside every site: nothing happens.
    Manager->FindPanel("nav")->SetCanFloat(false);
    // Comparing the saved text catches a change anywhere in the layout, not just around nav.
    const std::string before = Manager->Layout().SaveToString(false);
    Manager->HandleDragBegin("nav", CentreOf("nav"));
    EXPECT_FALSE(Manager->DropTargetAt(QPointF(1800, 1000)).Valid);
    Manager->HandleDragEnd(QPointF(1800, 1000), false);
    QCoreApplication::processEvents();
    EXPECT_EQ(Manager->Layout().SaveToString(false), before);
}

TEST_F(DragDropTest, InnerFloatingDropsOverTheMainSiteFloatInside)
{
    Manager->SetInnerFloating(true);
    Manager->HandleDragBegin("notes", CentreOf("list"));
    // Inside the main site but on no indicator and no tab strip.
    TvelDockTabGroup* nav = Manager->FindGroupControl("nav");
    // The lower left corner of nav, 8 pixels in from both edges.
    const QPointF at = Global(nav, QPointF(8, nav->height() - 8));
    const TvelDockDropTarget target = Manager->DropTargetAt(at);
    // The point is over the main site, yet the target is a floating one, because inner floating is
    // switched on.
    ASSERT_TRUE(target.Float);
    Manager->HandleDragEnd(at, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Manager->IsPanelInner("notes"));
    // An inner window is not included in FloatingWindowCount, so zero here rules out a separate
    // top-level window.
    EXPECT_EQ(Manager->FloatingWindowCount(), 0);
}

TEST_F(DragDropTest, DestroyingTheManagerWithdrawsAQueuedDrop)
{
    Manager->HandleDragBegin("notes", CentreOf("list"));
    // Leaves a drop waiting in the event queue when the manager is destroyed on the next line.
    Manager->HandleDragEnd(QPointF(1500, 700), false);
    Manager.reset();
    QCoreApplication::processEvents(); // nothing left to run
    // Reaching this line is the whole check: a queued drop that still ran would be using a
    // destroyed manager.
    SUCCEED();
}

TEST_F(DragDropTest, AMouseDragOutOfATabDocksThePanelWhereItIsReleased)
{
    TvelDockTabGroup* list = Manager->FindGroupControl("list");
    const QPoint onNotes = list->TabRectOf("notes").center().toPoint();
    // QTest puts a position in its events but does not move the fake pointer, so the test sets
    // Pointer itself before the events that depend on it.
    Platform.Pointer = Global(list, onNotes);
    QTest::mousePress(list, Qt::LeftButton, {}, onNotes);
    Platform.Pointer = CentreOf("list");
    QTest::mouseMove(list, onNotes + QPoint(0, 40)); // down out of the strip: a dock drag
    ASSERT_TRUE(Manager->IsDragging());
    // Button moves the drag to preview to find the button; the mouse move that follows then brings
    // it onto the button.
    Platform.Pointer = Button(CentreOf("preview"), ikGroup, dkBottom);
    QTest::mouseMove(list, onNotes + QPoint(0, 60));
    EXPECT_EQ(Manager->OverlayOfSite("main")->Hot().Position, dkBottom);
    // The events keep going to list, where the press was made, although the pointer is over
    // preview by now.
    QTest::mouseRelease(list, Qt::LeftButton, {}, onNotes + QPoint(0, 60));
    EXPECT_FALSE(Manager->IsDragging());
    QCoreApplication::processEvents();
    TvelDockSplitNode* parent = Node("notes")->Parent();
    ASSERT_NE(parent, nullptr);
    // A drop at the bottom stacks the two groups, so their split is vertical and notes follows
    // preview.
    EXPECT_EQ(parent->Orientation(), doVertical);
    EXPECT_EQ(parent->IndexOf(Node("notes")), parent->IndexOf(Node("preview")) + 1);
}
