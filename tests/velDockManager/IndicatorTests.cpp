/*
 * Pins where the overlay's docking buttons lie, which one a point hits, when a repaint is
 * requested and what colour the buttons get. Each test starts from a fresh overlay of 400 by 300
 * over a fake manager and calls Configure with the target group's rectangle before it asks for
 * group buttons. SetFeedback adds the hot button and the preview, and the painting test reads the
 * result back from a grabbed image.
 */
#include "FakeManager.h"

#include "velDockManager/Indicators.h"

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

struct IndicatorTest : ::testing::Test {
    FakeDockManager Manager;
    TvelDockIndicatorOverlay* Overlay;
    IndicatorTest()
        : Overlay(new TvelDockIndicatorOverlay(&Manager, &Manager))
    {
        // The site coordinates expected below follow from this size: buttons are 34 wide and stand
        // 10 from the edge, so the left one spans x 10 to 44 and, centred on y 150, 133 to 167.
        Overlay->setGeometry(0, 0, 400, 300);
    }
};

}

TEST_F(IndicatorTest, ButtonGeometry)
{
    EXPECT_EQ(Overlay->ButtonRect(ikSite, dkLeft), QRectF(QPointF(10, 133), QPointF(44, 167)));
    EXPECT_EQ(Overlay->ButtonRect(ikSite, dkBottom), QRectF(QPointF(183, 256), QPointF(217, 290)));
    EXPECT_TRUE(Overlay->ButtonRect(ikSite, dkCenter).isNull());
    EXPECT_TRUE(Overlay->ButtonRect(ikNone, dkLeft).isNull());
    Overlay->Configure(true, QRectF(100, 50, 201, 100), true, true); // centre 200.5 rounds to 200
    EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkCenter), QRectF(QPointF(183, 83), QPointF(217, 117)));
    // 200.5 + 39 = 239.5 rounds to the even 240.
    EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkRight), QRectF(QPointF(223, 83), QPointF(257, 117)));
    EXPECT_EQ(Overlay->ButtonRect(ikGroup, dkFloat), Overlay->ButtonRect(ikGroup, dkCenter));
}

TEST_F(IndicatorTest, HitsHaveTwoPixelsOfSlackAndGroupsWin)
{
    Overlay->Configure(true, QRectF(0, 100, 120, 100), true, true);
    // The group's left button overlaps the site's left button; the group button wins.
    EXPECT_TRUE(SameIndicatorHit(Overlay->HitTestAt(QPointF(21, 150)), MakeIndicatorHit(ikGroup, dkLeft)));
    const QRectF top = Overlay->ButtonRect(ikSite, dkTop);
    // The top button starts at x 183, so 182 is within the slack of 2 and 180 is past it.
    EXPECT_TRUE(SameIndicatorHit(Overlay->HitTestAt(QPointF(top.left() - 1, top.top())), MakeIndicatorHit(ikSite, dkTop)));
    EXPECT_TRUE(SameIndicatorHit(Overlay->HitTestAt(QPointF(top.left() - 3, top.top())), NoIndicatorHit()));
    // Without sides only the centre of the group cross answers.
    Overlay->Configure(true, QRectF(100, 50, 200, 200), false, false);
    EXPECT_TRUE(SameIndicatorHit(Overlay->HitTestAt(QPointF(200, 150)), MakeIndicatorHit(ikGroup, dkCenter)));
    // 239 is the group centre 200 plus 39, where the right button would sit if the sides were on.
    EXPECT_TRUE(SameIndicatorHit(Overlay->HitTestAt(QPointF(239, 150)), NoIndicatorHit()));
}

TEST_F(IndicatorTest, SettersRepaintOnlyOnChange)
{
    Overlay->Configure(true, QRectF(0, 0, 400, 300), false, false);
    const int after = Overlay->RepaintRequests();
    Overlay->Configure(true, QRectF(0, 0, 400, 300), false, false);
    Overlay->SetFeedback(MakeIndicatorHit(ikNone, dkLeft), false, {}, false, {});
    EXPECT_EQ(Overlay->RepaintRequests(), after); // empty hits are equal whatever the position
    Overlay->SetFeedback(MakeIndicatorHit(ikGroup, dkCenter), true, QRectF(0, 0, 200, 300), false, {});
    Overlay->SetFeedback(MakeIndicatorHit(ikGroup, dkCenter), true, QRectF(0, 0, 200, 300), false, {});
    EXPECT_EQ(Overlay->RepaintRequests(), after + 1);
}

TEST_F(IndicatorTest, HotButtonAndPreviewPaint)
{
    Manager.Theme.SetMode(tmLight);
    Overlay->Configure(true, QRectF(0, 0, 400, 300), false, true);
    // The preview spans x 300 to 400 and so covers the hot button too; the plain blend expected
    // below means that the button has to be drawn over it.
    Overlay->SetFeedback(MakeIndicatorHit(ikSite, dkRight), true, QRectF(300, 0, 100, 300), false, {});
    const QImage image = Overlay->grab().toImage();
    // The hot site button's face (away from its glyph) is the background blended towards the accent.
    const QRectF hot = Overlay->ButtonRect(ikSite, dkRight);
    EXPECT_EQ(image.pixel(QPointF(hot.left() + 3, hot.center().y()).toPoint()),
        BlendColors(0xFFFFFFFF, 0xFF1264A3, 0.22f));
    // A plain button keeps the indicator background.
    const QRectF plain = Overlay->ButtonRect(ikSite, dkLeft);
    EXPECT_EQ(image.pixel(QPointF(plain.left() + 3, plain.center().y()).toPoint()), 0xFFFFFFFFu);
}
