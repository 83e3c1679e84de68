/*
 * Drives real top-level widgets with synthetic mouse events and compares their geometry, cursor
 * and window state with numbers worked out from a fixed start rectangle. Most window tests build a
 * TFramelessForm, which shows a form with one handle on its right edge and waits for exposure
 * before the test goes on. Drags then go through the handle, while maximising and restoring go
 * through free functions that take the form. State changes are followed by Settle before anything
 * is read back. The palette and Mac window tests at the end show no widget.
 */
#include "velRibbon/Window/CompactPalette.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// A frameless top-level window with a handle along its right edge, and a layout client that
// counts how often the window asks it to re-lay out.
class TLayoutCounter : public QObject, public IVelRibbonLayoutClient {
public:
    // The parent is the only link between counter and form: nothing here registers the client, and
    // the parent also deletes it.
    explicit TLayoutCounter(QObject* AParent) : QObject(AParent) {}
    void UpdateLayout() override { ++Count; }
    int Count = 0;
};

// The window system reports geometry and state changes asynchronously.
void Settle()
{
    // One pass may end before the answer to a request has arrived, so the queue is pumped several
    // times.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Form owns the handle and the counter as child objects. Right and Layouts are plain pointers that
// are valid only while Form lives and must not be deleted.
struct TFramelessForm {
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    TVelRibbonResizeHandle* Right = nullptr;
    TLayoutCounter* Layouts = nullptr;

    explicit TFramelessForm(bool AFrameless = true)
    {
        // Done before show(), because changing the flags of a visible widget hides it.
        if (!AFrameless)
            Form->setWindowFlags(Qt::Window);
        // The rectangles expected in the tests below are derived from this one, so changing it
        // means recalculating them.
        Form->setGeometry(100, 100, 400, 300);
        Right = new TVelRibbonResizeHandle(Form.get());
        Right->SetResizeEdge(vreRight);
        // 396 + 4 = 400, so the handle ends exactly at the form's right edge and covers its full
        // height.
        Right->setGeometry(396, 0, 4, 300);
        Layouts = new TLayoutCounter(Form.get());
        Form->show();
        // EXPECT instead of ASSERT, as a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(Velmora::TestWait::WaitForWindowExposed(Form.get()));
    }

    // Presses on the handle, moves the pointer by ADelta and releases.
    void DragHandle(QWidget* AHandle, QPoint ADelta, Qt::MouseButton AButton = Qt::LeftButton)
    {
        // The pointer stays where it is while the window follows it.
        const QPoint start(2, 2);
        // Fixed in screen coordinates before the press, since the handle's own coordinates shift
        // once the window moves.
        const QPoint target = AHandle->mapToGlobal(start + ADelta);
        QTest::mousePress(AHandle, AButton, {}, start);
        QTest::mouseMove(AHandle, AHandle->mapFromGlobal(target));
        // Mapped again because the move may have carried the handle along. Dragging a top-left
        // handle by (50, 30) aims at (152, 132) on screen; with the form now at (150, 130), that
        // is local (2, 2) again.
        QTest::mouseRelease(AHandle, AButton, {}, AHandle->mapFromGlobal(target));
    }
};

}

TEST(RibbonWindowSupport, EdgeTable)
{
    EXPECT_EQ(ResizeEdgeSides(vreTopRight), Qt::TopEdge | Qt::RightEdge);
    EXPECT_EQ(ResizeEdgeSides(vreNone), Qt::Edges());
    EXPECT_EQ(ResizeEdgeCursor(vreBottomLeft), Qt::SizeBDiagCursor);
    EXPECT_EQ(ResizeEdgeCursor(vreNone), Qt::ArrowCursor);
    // Corners count as horizontal too, because they include the left or right side.
    for (TVelRibbonResizeEdge edge : {vreLeft, vreRight, vreTopLeft, vreTopRight, vreBottomLeft, vreBottomRight})
        EXPECT_TRUE(ResizeEdgeHasHorizontalPart(edge)) << int(edge);
    for (TVelRibbonResizeEdge edge : {vreNone, vreTop, vreBottom})
        EXPECT_FALSE(ResizeEdgeHasHorizontalPart(edge)) << int(edge);
    // Pins the numeric value, so inserting an enumerator before it or reordering the list fails
    // here.
    EXPECT_EQ(static_cast<int>(vreBottomRight), 8);
    const QPoint area = GetDoubleClickArea();
    // Only a lower bound is checked; the exact area is left open.
    EXPECT_GE(area.x(), 2);
    EXPECT_GE(area.y(), 2);
}

TEST(RibbonWindowSupport, EdgeDragResizesWithoutWindowManager)
{
    TFramelessForm window;
    ASSERT_TRUE(CanResizeBorderlessForm(window.Form.get()));
    EXPECT_EQ(window.Right->cursor().shape(), Qt::SizeHorCursor);
    // Local to the handle: inside its 4 pixels of width and halfway down its 300 pixels of height.
    const QPoint start(2, 150);
    QTest::mousePress(window.Right, Qt::LeftButton, {}, start);
    // The resize counts as running from the press on, before the pointer has moved at all.
    EXPECT_TRUE(IsFormEdgeResizing(window.Form.get()));
    EXPECT_TRUE(IsFormResizingHorizontally(window.Form.get()));
    // Plain local points are enough here, unlike in DragHandle, because a right-edge drag leaves
    // the form's origin in place. The 60 pixels go into the width alone: 400 + 60 = 460.
    QTest::mouseMove(window.Right, start + QPoint(60, 0));
    QTest::mouseRelease(window.Right, Qt::LeftButton, {}, start + QPoint(60, 0));
    EXPECT_FALSE(IsFormEdgeResizing(window.Form.get()));
    EXPECT_EQ(window.Form->geometry(), QRect(100, 100, 460, 300));
    EXPECT_GE(window.Layouts->Count, 2);  // while the size changed and when the drag ended
}

TEST(RibbonWindowSupport, LeftAndTopEdgesKeepTheMinimumSize)
{
    TFramelessForm window;
    window.Form->setMinimumSize(200, 100);
    auto* topLeft = new TVelRibbonResizeHandle(window.Form.get());
    topLeft->SetResizeEdge(vreTopLeft);
    topLeft->setGeometry(0, 0, 6, 6);
    // A child added after its parent was shown stays hidden until it is shown itself.
    topLeft->show();
    // The origin moves by the drag and the size shrinks by the same amount: 100 + 50 = 150 and 400
    // - 50 = 350 across, 100 + 30 = 130 and 300 - 30 = 270 down.
    window.DragHandle(topLeft, QPoint(50, 30));
    EXPECT_EQ(window.Form->geometry(), QRect(150, 130, 350, 270));
    // The opposite corner stays at (500, 400). The minimum size of 200 x 100 stops the drag early,
    // at 500 - 200 = 300 and 400 - 100 = 300; the form is not pushed along by the rest of the
    // movement.
    window.DragHandle(topLeft, QPoint(500, 500));
    EXPECT_EQ(window.Form->geometry(), QRect(300, 300, 200, 100));
}

TEST(RibbonWindowSupport, HandlesDoNothingForOtherButtonsAndFramedOrMaximisedWindows)
{
    {
        TFramelessForm window;
        window.DragHandle(window.Right, QPoint(60, 0), Qt::RightButton);
        window.DragHandle(window.Right, QPoint(60, 0), Qt::MiddleButton);
        EXPECT_EQ(window.Form->geometry(), QRect(100, 100, 400, 300));
    }
    {
        TFramelessForm framed(false);
        EXPECT_FALSE(CanResizeBorderlessForm(framed.Form.get()));
        EXPECT_FALSE(CanMoveBorderlessForm(framed.Form.get()));
        // Read back instead of assumed, since a window with a system frame may not sit exactly
        // where it was asked to.
        const QRect before = framed.Form->geometry();
        framed.DragHandle(framed.Right, QPoint(60, 0));
        EXPECT_EQ(framed.Form->geometry(), before);
    }
    {
        TFramelessForm window;
        ApplyFormWindowState(window.Form.get(), fwsMaximized);
        Settle();
        // Fatal, because the checks after it mean nothing if the form never became maximised.
        ASSERT_TRUE(IsFormMaximized(window.Form.get()));
        // Maximised forms refuse resizing but still allow moving, so the two answers differ here,
        // while for the framed form both were false.
        EXPECT_FALSE(CanResizeBorderlessForm(window.Form.get()));
        EXPECT_TRUE(CanMoveBorderlessForm(window.Form.get()));
        const QRect maximised = window.Form->geometry();
        // The cursor is read after a pointer move over the handle, in the maximised state and
        // again after restoring.
        QTest::mouseMove(window.Right, QPoint(1, 10));
        EXPECT_EQ(window.Right->cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(window.Right, Qt::LeftButton, {}, QPoint(1, 10));
        EXPECT_FALSE(IsFormEdgeResizing(window.Form.get()));
        QTest::mouseRelease(window.Right, Qt::LeftButton, {}, QPoint(1, 10));
        EXPECT_EQ(window.Form->geometry(), maximised);
        ApplyFormWindowState(window.Form.get(), fwsNormal);
        Settle();
        // A different point from the (1, 10) used before, so the pointer really moves.
        QTest::mouseMove(window.Right, QPoint(1, 12));
        EXPECT_EQ(window.Right->cursor().shape(), Qt::SizeHorCursor);
    }
}

TEST(RibbonWindowSupport, MoveFollowsThePointerWithoutWindowManager)
{
    TFramelessForm window;
    const QPoint start = window.Form->mapToGlobal(QPoint(50, 10));
    // Both points are taken before the move starts, while the form is still at (100, 100). They
    // differ by (30, 20), which gives the final position (130, 120).
    const QPoint target = window.Form->mapToGlobal(QPoint(80, 30));
    QTest::mousePress(window.Form.get(), Qt::LeftButton, {}, QPoint(50, 10));
    // Takes the press position in screen coordinates and relies on the button already being down.
    StartNativeFormMove(window.Form.get(), start);
    QTest::mouseMove(window.Form.get(), window.Form->mapFromGlobal(target));
    QTest::mouseRelease(window.Form.get(), Qt::LeftButton, {}, window.Form->mapFromGlobal(target));
    EXPECT_EQ(window.Form->pos(), QPoint(130, 120));
    EXPECT_EQ(window.Form->size(), QSize(400, 300));
    // Moving must not be reported as an edge resize.
    EXPECT_FALSE(IsFormEdgeResizing(window.Form.get()));
}

TEST(RibbonWindowSupport, RestoreAfterMaximiseReturnsToTheNormalBounds)
{
    TFramelessForm window;
    // The area without panels or task bars; a maximised frameless form has to fill this and not
    // the whole screen.
    const QRect work = window.Form->screen()->availableGeometry();
    ToggleFormMaximized(window.Form.get());
    Settle();
    ASSERT_TRUE(IsFormMaximized(window.Form.get()));
    EXPECT_EQ(window.Form->geometry(), work);
    QRectF restore;
    // Asked while maximised, so the answer has to be the earlier normal rectangle and not the
    // current geometry.
    ASSERT_TRUE(TryGetRestoreBounds(window.Form.get(), restore));
    EXPECT_EQ(restore, QRectF(100, 100, 400, 300));
    // Fitting again changes nothing.
    FitMaximizedFormToWorkArea(window.Form.get());
    Settle();
    EXPECT_EQ(window.Form->geometry(), work);
    ToggleFormMaximized(window.Form.get());
    Settle();
    EXPECT_FALSE(IsFormMaximized(window.Form.get()));
    EXPECT_EQ(window.Form->geometry(), QRect(100, 100, 400, 300));
}

TEST(RibbonWindowSupport, NormalBoundsOfAWindowMaximisedAtStartComeFromTheRestoreState)
{
    QWidget form(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Fractions are rounded to the nearest pixel, a half upwards: 40.4 gives 40, 60.6 gives 61 and
    // 300.5 gives 301.
    ApplyWindowBounds(&form, QRectF(40.4, 60.6, 300.5, 200));
    EXPECT_EQ(form.geometry(), QRect(40, 61, 301, 200));
    // Maximised before the first show, so the form has never been on screen with its normal bounds
    // and they must be remembered separately.
    ApplyFormWindowState(&form, fwsMaximized);
    Settle();
    form.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
    ASSERT_TRUE(IsFormMaximized(&form));
    QRectF restore;
    ASSERT_TRUE(TryGetRestoreBounds(&form, restore));
    EXPECT_EQ(restore, QRectF(40, 61, 301, 200));
    ApplyFormWindowState(&form, fwsNormal);
    Settle();
    EXPECT_EQ(form.geometry(), QRect(40, 61, 301, 200));
    // An unusable rectangle changes nothing; no restore state is made by a query.
    ApplyWindowBounds(&form, QRectF(0, 0, 0.5, 10));
    EXPECT_EQ(form.geometry(), QRect(40, 61, 301, 200));
    QWidget fresh;
    EXPECT_FALSE(TryGetRestoreBounds(nullptr, restore));
    // With false as second argument the lookup only searches, so a widget without a restore state
    // yields null.
    EXPECT_EQ(FindWindowRestoreState(&fresh, false), nullptr);
}

TEST(RibbonWindowSupport, SizeGripPaintsFourStrokesInItsColour)
{
    TVelRibbonSizeGripHandle grip;
    EXPECT_EQ(grip.ResizeEdge(), vreBottomRight);
    grip.SetGripColor(0xFFFF0000);
    grip.resize(24, 24);
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, any alpha found later comes from the grip's painting.
    image.fill(Qt::transparent);
    // The empty flags leave out the window background that render() draws by default and that
    // would fill the corner checked below.
    grip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // On the first stroke's diagonal (from (14, 23) to (23, 14)), nothing in the top-left corner.
    EXPECT_GT(qAlpha(image.pixel(18, 19)), 100);
    // 18 + 19 equals 14 + 23, which puts this pixel on the stroke; red confirms the colour that
    // was set.
    EXPECT_GT(qRed(image.pixel(18, 19)), 100);
    EXPECT_EQ(qAlpha(image.pixel(3, 3)), 0);
}

TEST(RibbonCompactPalette, LightDarkAndSystem)
{
    // The system theme resolves to light, so both requests must give equal palettes.
    EXPECT_EQ(CompactPaletteFor(rmtSystem), CompactPaletteFor(rmtLight));
    EXPECT_EQ(ResolveCompactTheme(rmtSystem), rmtLight);
    const TVelRibbonCompactPalette light = CompactPaletteFor(rmtLight);
    const TVelRibbonCompactPalette dark = CompactPaletteFor(rmtDark);
    EXPECT_EQ(light.Background, 0xFFF4F4F5u);
    EXPECT_EQ(light.Accent, 0xFF3276D2u);
    EXPECT_EQ(dark.Text, 0xFFF5F5F7u);
    EXPECT_EQ(dark.Checked, 0xFF454B56u);
}

TEST(RibbonCompactPalette, MacWindowNeverHandsTheTitleBarToTheSystem)
{
    // Held by pointer so that the test can destroy it while the window object still refers to it.
    auto source = std::make_unique<QObject>();
    TVelRibbonMacWindow window;
    window.SetSourceRoot(source.get());
    window.SetActive(true);
    EXPECT_TRUE(window.Active());
    // Being active and having native chrome are separate: the first follows SetActive, the second
    // stays false through every change below.
    EXPECT_FALSE(window.NativeChromeActive());
    window.SetTitle(QStringLiteral("Posteingang"));
    window.SetResizable(false);
    window.SetShowZoom(false);
    window.Refresh();
    EXPECT_FALSE(window.NativeChromeActive());
    // Destroying the source must clear the stored root and end the active state without any call
    // on the window.
    source.reset();
    EXPECT_EQ(window.SourceRoot(), nullptr);
    EXPECT_FALSE(window.Active());
    EXPECT_FALSE(window.NativeChromeActive());
}
