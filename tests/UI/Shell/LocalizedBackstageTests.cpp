// The File view's localised bottom button: the base control's pixels while no caption is
// set, its own fills over the accent colour, and repaints only when something changes.

#include "UI/Shell/LocalizedBackstage.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include "QtWindowWait.h"

using namespace Velmora::UI;

namespace {

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    // The test sets this back to zero before each step, so a count covers that step alone.
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            ++Count;
        // False passes the event on, so the widget still paints while it is being counted.
        return false;
    }
};

void PrepareBackstage(velRibbon::TVelRibbonBackstage& ABackstage)
{
    // Both controls need the same fixed size, since their images are compared as a whole.
    ABackstage.resize(640, 420);
    ABackstage.SetBottomButtonMode(velRibbon::bbmExit);
    ABackstage.SetBottomButtonVisible(true);
}

// The colour white at AAlpha over AColour.
QColor OverWhite(QColor AColour, int AAlpha)
{
    // Integer division rounds the added part down: red 45 at alpha 20 gives 45 + 210 * 20 / 255 =
    // 45 + 16 = 61. Alpha 0 keeps the channel and 255 makes it white.
    auto mix = [AAlpha](int AChannel) { return AChannel + (255 - AChannel) * AAlpha / 255; };
    return QColor(mix(AColour.red()), mix(AColour.green()), mix(AColour.blue()));
}

void MoveOver(QWidget& AWidget, QPoint APoint)
{
    // The real pointer stays where it is. With no button held, Qt delivers such a move only to a
    // widget that has mouse tracking on.
    QMouseEvent move(QEvent::MouseMove, QPointF(APoint), AWidget.mapToGlobal(QPointF(APoint)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&AWidget, &move);
}

// Two steps per channel allow for blending that rounds differently from OverWhite.
bool Near(QColor A, QColor B) { return std::abs(A.red() - B.red()) <= 2 && std::abs(A.green() - B.green()) <= 2 && std::abs(A.blue() - B.blue()) <= 2; }

TEST(LocalizedBackstage, WithoutACaptionItIsTheBaseControl)
{
    ViewsTest::EnsureWidgetApplication();
    velRibbon::TVelRibbonBackstage base;
    TVelmoraLocalizedBackstage localized;
    PrepareBackstage(base);
    PrepareBackstage(localized);
    // This comparison is exact, without the tolerance of Near, and needs no shown window because
    // grab renders the widget itself.
    EXPECT_EQ(base.grab().toImage(), localized.grab().toImage());
}

TEST(LocalizedBackstage, TheCaptionSitsOnItsOwnFillsAndHoverRepaintsOnEntryAndExitOnly)
{
    ViewsTest::EnsureWidgetApplication();
    TVelmoraLocalizedBackstage backstage;
    PrepareBackstage(backstage);
    backstage.SetBottomButtonText(QStringLiteral("Exit"));
    backstage.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&backstage));
    const QRectF button = backstage.BottomButtonRect();
    // A point of the caption's fill away from the text, and one in the glyph's band.
    const QPoint fill(static_cast<int>(button.right()) - 3, static_cast<int>(button.top()) + 3);
    const QColor accent(0x2D, 0x4B, 0x73);
    QImage normal = backstage.grab().toImage();
    EXPECT_TRUE(Near(normal.pixelColor(fill), OverWhite(accent, 0x14))) << normal.pixelColor(fill).name().toStdString();

    TPaintCounter paints;
    backstage.installEventFilter(&paints);
    // Paints still pending from showing the window are delivered first and then cleared from the
    // count; otherwise they would be taken for the hover's repaint.
    QCoreApplication::processEvents();
    paints.Count = 0;
    const QPoint inside = button.center().toPoint();
    MoveOver(backstage, inside);
    QCoreApplication::processEvents();
    EXPECT_TRUE(backstage.BottomButtonHot());
    EXPECT_EQ(paints.Count, 1) << "entry";
    // The point is still inside the button, so the hot state does not change and the count stays
    // at 1.
    MoveOver(backstage, inside + QPoint(20, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.Count, 1) << "moving within";
    const QImage hot = backstage.grab().toImage();
    // The hot fill is the stronger one: alpha 50 instead of 20 lifts red from 45 to 86 instead of
    // 61.
    EXPECT_TRUE(Near(hot.pixelColor(fill), OverWhite(accent, 0x32))) << hot.pixelColor(fill).name().toStdString();
    // Grabbing the image sends a paint event through the filter as well, so the count starts again
    // before the pointer leaves.
    paints.Count = 0;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&backstage, &leave);
    QCoreApplication::processEvents();
    EXPECT_FALSE(backstage.BottomButtonHot());
    EXPECT_EQ(paints.Count, 1) << "exit";

    paints.Count = 0;
    backstage.SetBottomButtonText(QStringLiteral("Beenden"));
    backstage.SetBottomButtonText(QStringLiteral("Beenden"));
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.Count, 1) << "the same caption twice";
    EXPECT_EQ(backstage.BottomButtonCaption(), QStringLiteral("Beenden"));
    // The counter is declared after the backstage and destroyed before it, so it is detached while
    // both still exist.
    backstage.removeEventFilter(&paints);
}

}
