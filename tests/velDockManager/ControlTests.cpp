/*
 * Exercises single docking widgets against FakeDockManager, without a real manager or layout
 * behind them. Each test sends events or calls straight to one widget, then checks its pixels, its
 * geometry, its callbacks or the fake's log.
 */
#include "FakeManager.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/InnerWindow.h"
#include "velDockManager/Splitter.h"

#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace velDockManager;

TEST(DockSplitterPaint, ThinBarsShowNoGrip)
{
    FakeDockManager manager;
    manager.Theme.SetMode(tmLight);
    TvelDockSplitNode split(doHorizontal);
    // Both widths are hovered, so the bar colour is the same and the centre pixel alone tells
    // whether a grip was drawn.
    for (int width : {2, 6}) {
        TvelDockSplitter splitter(&manager, &manager);
        splitter.Assign(&split, 0);
        splitter.setGeometry(0, 0, width, 60);
        // The enter event is sent by hand, so hovering does not depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(1, 30), QPointF(1, 30), QPointF(1, 30));
        QApplication::sendEvent(&splitter, &enter);
        ASSERT_TRUE(splitter.Hover());
        const QImage image = splitter.grab().toImage();
        const QRgb centre = image.pixel(width / 2, 30);
        // Row 5 is far from the middle row 30, so it shows the plain bar even when there is a
        // grip.
        EXPECT_EQ(image.pixel(0, 5), manager.Theme.SplitterHover());
        if (width == 2)
            EXPECT_EQ(centre, manager.Theme.SplitterHover()) << "no grip on a 2 px bar";
        else
            EXPECT_NE(centre, manager.Theme.SplitterHover()) << "grip dot at the centre";
    }
}

TEST(DockSiteHost, ResizeReportsItsOwnSite)
{
    FakeDockManager manager;
    auto* host = new TvelDockSiteHost(&manager, &manager, "f7");
    // Qt holds back resize events for hidden widgets, so the manager is shown before the host is
    // resized.
    manager.show();
    host->resize(120, 80);
    QCoreApplication::processEvents();
    // One matching entry is enough; showing the window may add further resize reports.
    EXPECT_NE(std::find(manager.Log.begin(), manager.Log.end(), "resized f7"), manager.Log.end());
}

TEST(DockGhostWindow, ShowAtMovesAndHideIsIdempotent)
{
    FakeDockManager manager;
    TvelDockGhostWindow ghost(&manager);
    ghost.HideGhost(); // hidden: nothing
    EXPECT_FALSE(ghost.isVisible());
    ghost.ShowAt(QRectF(QPointF(10.5, 20.4), QPointF(310.6, 220.5)));
    EXPECT_TRUE(ghost.isVisible());
    // Fractions are dropped: the left edge 10.5 becomes 10, not 11, and the size 300.1 by 200.1
    // becomes 300 by 200.
    EXPECT_EQ(ghost.geometry(), QRect(10, 20, 300, 200));
    ghost.ShowAt(QRectF(40, 50, 300, 200));
    EXPECT_EQ(ghost.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(ghost.testAttribute(Qt::WA_TranslucentBackground));
    ghost.HideGhost();
    EXPECT_FALSE(ghost.isVisible());
}

TEST(DockInnerWindowInput, CaptionDoubleClickDocksWithoutMoving)
{
    FakeDockManager manager;
    manager.resize(800, 600);
    auto* inner = new TvelDockInnerWindow(&manager, "f1");
    inner->setParent(&manager);
    inner->setGeometry(100, 100, 300, 200);
    manager.show();
    int docks = 0;
    int moves = 0;
    int activations = 0;
    // The handler just counts the request and docks nothing, so the window is still there for the
    // geometry check below.
    inner->OnDockRequest = [&](TvelDockInnerWindow*) { ++docks; };
    inner->OnBoundsChanged = [&](TvelDockInnerWindow*) { ++moves; };
    inner->OnActivated = [&](TvelDockInnerWindow*) { ++activations; };
    QTest::mouseMove(inner, QPoint(100, 15)); // over the caption
    QTest::mouseDClick(inner, Qt::LeftButton, {}, QPoint(100, 15));
    // A move after the double click must not be taken for the start of a caption drag.
    QTest::mouseMove(inner, QPoint(160, 15));
    EXPECT_EQ(docks, 1);
    EXPECT_EQ(moves, 0);
    // A double click contains more than one press, so the exact number of activations is left
    // open.
    EXPECT_GE(activations, 1);
    EXPECT_EQ(inner->geometry(), QRect(100, 100, 300, 200));
    EXPECT_FALSE(inner->IsDragging());
}
