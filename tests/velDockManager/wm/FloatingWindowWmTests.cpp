/*
 * Runs the dock manager under a real window manager and checks that the two agree about floating
 * windows. The fixture shows a main window with two panels; each case floats the editor panel,
 * then acts on its window from outside through X tools or reads its properties, and compares the
 * manager's state. Answers from the window manager arrive later as events, so the cases wait with
 * WaitFor, which keeps Qt's event loop turning, before they check.
 */
#include "WmSession.h"
#include "../TestFrames.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/TabGroup.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

// Members are destroyed in reverse order, so Window goes before Frames. Manager is a plain pointer
// that the fixture does not delete; it receives Window at construction.
struct WmTest : ::testing::Test {
    TTestFrames Frames;
    std::unique_ptr<QWidget> Window;
    TvelDockManager* Manager = nullptr;

    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so no case meets the null Manager.
        // The flag is set once by the program before the cases start.
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        Window = std::make_unique<QWidget>();
        Window->setGeometry(50, 50, 800, 500);
        Manager = new TvelDockManager(Window.get());
        Manager->setGeometry(0, 0, 800, 500);
        Manager->AddFrame("list", Frames(new QLabel("Liste")), "Liste");
        Manager->AddFrame("editor", Frames(new QLineEdit), "Editor");
        Window->show();
        // The window has to be managed and active first, otherwise the focus and activation cases
        // would start from an unknown state. A failed assertion here also keeps the body from
        // running.
        ASSERT_TRUE(WaitFor([&] { return Window->isActiveWindow(); }));
    }
    // The decimal form of the native id, as the X tools take it. winId() creates the native window
    // if there is none yet.
    std::string WindowId(QWidget* AWidget) { return std::to_string(AWidget->winId()); }
};

}

TEST_F(WmTest, FloatingWindowIsAToolWindowOfTheMainWindow)
{
    Manager->FloatPanel("editor", QRectF(300, 200, 400, 300));
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    TvelDockFloatingWindow* floating = Manager->FloatingWindow(0);
    // isVisible() tells only Qt's side. The xprop call confirms that the X server knows the
    // window, since a failing xprop leaves the output empty.
    ASSERT_TRUE(WaitFor([&] { return floating->isVisible() && !RunTool("xprop -id " + WindowId(floating)).empty(); }));
    const std::string props = RunTool("xprop -id " + WindowId(floating) + " _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR");
    EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id"), std::string::npos) << props;
    // The window manager placed it where the layout asked (frame decorations aside).
    EXPECT_TRUE(WaitFor([&] { return floating->geometry().size() == QSize(400, 300); }));
}

TEST_F(WmTest, CloseThroughTheWindowManagerIsDecidedByTheManager)
{
    Manager->FloatPanel("editor", QRectF(300, 200, 400, 300));
    // Closing may delete the window, so it is held by a QPointer; the wait after the second
    // request accepts either a deleted or a hidden window.
    QPointer<TvelDockFloatingWindow> floating = Manager->FloatingWindow(0);
    ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
    int asked = 0;
    bool allow = false;
    Manager->OnPanelClose = [&](TvelDockManager*, TvelDockPanel*, bool& ACanClose) {
        ++asked;
        ACanClose = allow;
    };
    // wmctrl asks the window manager to close the window, which sends WM_DELETE_WINDOW.
    RunTool("wmctrl -i -c " + WindowId(floating));
    ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
    EXPECT_TRUE(floating->isVisible()); // refused: the window stays
    EXPECT_TRUE(Manager->IsPanelFloating("editor"));

    allow = true;
    RunTool("wmctrl -i -c " + WindowId(floating));
    ASSERT_TRUE(WaitFor([&] { return asked == 2; }));
    EXPECT_TRUE(WaitFor([&] { return floating.isNull() || !floating->isVisible(); }));
    // An accepted close hides the panel; it does not dock back into the main window.
    EXPECT_FALSE(Manager->IsPanelVisible("editor"));
    EXPECT_EQ(Manager->FloatingWindowCount(), 0);
}

TEST_F(WmTest, FocusInAFloatingWindowMakesItsGroupActive)
{
    Manager->FloatPanel("editor", QRectF(300, 200, 400, 300));
    TvelDockFloatingWindow* floating = Manager->FloatingWindow(0);
    ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
    // Makes the other panel active first, so that the change of group awaited below can come only
    // from the floating window.
    Manager->ActivatePanel("list");
    const std::string mainGroup = Manager->Layout().ActiveGroupId();
    RunTool("wmctrl -i -a " + WindowId(floating));
    ASSERT_TRUE(WaitFor([&] { return floating->isActiveWindow(); }));
    Manager->FindPanel("editor")->Content()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Manager->Layout().ActiveGroupId() != mainGroup; }));
    EXPECT_EQ(Manager->ActivePanel()->Id(), "editor");
    // The window title is the panel's caption, not its id "editor".
    EXPECT_EQ(floating->windowTitle(), "Editor");
}

TEST_F(WmTest, MovedWindowBoundsAreReadBack)
{
    Manager->FloatPanel("editor", QRectF(300, 200, 400, 300));
    TvelDockFloatingWindow* floating = Manager->FloatingWindow(0);
    ASSERT_TRUE(WaitFor([&] { return floating->isVisible(); }));
    // The move comes from outside the program, so the manager can learn the new position only from
    // the window's events.
    RunTool("xdotool windowmove " + WindowId(floating) + " 500 400");
    ASSERT_TRUE(WaitFor([&] { return floating->ScreenBounds().left() != 300; }));
    // The frame the window manager adds sits around the client: the client moved right and
    // down by at most the frame's size.
    EXPECT_GE(floating->ScreenBounds().left(), 500);
    // Leaves up to 39 pixels for the frame on the left side.
    EXPECT_LT(floating->ScreenBounds().left(), 540);
}

TEST_F(WmTest, DraggingOverAFloatingWindowTargetsItsSite)
{
    // A third panel is needed as the thing dragged, because the editor already fills the floating
    // window.
    Manager->AddFrame("notes", Frames(new QLabel("Notizen")), "Notizen");
    Manager->FloatPanel("editor", QRectF(500, 300, 400, 300));
    TvelDockFloatingWindow* floating = Manager->FloatingWindow(0);
    ASSERT_TRUE(WaitFor([&] { return floating->isVisible() && floating->geometry().size() == QSize(400, 300); }));
    TvelDockTabGroup* group = Manager->FindGroupControl("editor");
    ASSERT_NE(group, nullptr);
    // Wait until the window manager has placed it, so that screen positions are final.
    ASSERT_TRUE(WaitFor([&] { return !group->mapToGlobal(QPoint(0, 0)).isNull(); }));
    const QPointF overWindow = QPointF(group->mapToGlobal(QPoint(group->width() / 2, group->height() / 2)));
    // The drag is driven by direct calls with screen positions, without any mouse events.
    Manager->HandleDragBegin("notes", overWindow);
    TvelDockDropTarget target = Manager->DropTargetAt(overWindow);
    EXPECT_TRUE(target.Valid);
    EXPECT_EQ(target.SiteId, floating->SiteId());
    // The floating window's own panel is all it holds: dragging it there skips the window.
    Manager->HandleDragEnd(overWindow, true);
    // This part needs the editor to be alone in its window still, so the drag of "notes" that just
    // ended must not have docked there.
    Manager->HandleDragBegin("editor", overWindow);
    target = Manager->DropTargetAt(overWindow);
    EXPECT_NE(target.SiteId, floating->SiteId());
    Manager->HandleDragEnd(overWindow, true);
    EXPECT_EQ(Manager->FloatingWindowCount(), 1);
}
