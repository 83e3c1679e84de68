// Window placement under a real window manager (openbox on a private Xvfb display of
// 1280 × 1024, started by wm/main.cpp of the dock tests): a window fitted before it shows
// stays where the fitting put it, a window partly off the display is moved back onto it,
// stored bounds come back and a stored maximised window is maximised by the manager.

#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"

#include "WmSession.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace Velmora::UI;

namespace {

class PlacementWm : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        FFolder = (std::filesystem::temp_directory_path() / ("velmora-placement-wm-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(FFolder);
        InitializeWindowSettingsFile(FFolder);
    }
    void TearDown() override
    {
        FinalizeWindowSettings();
        std::filesystem::remove_all(FFolder);
    }
    static std::unique_ptr<QWidget> Window(const char* AName, int AWidth, int AHeight)
    {
        auto window = std::make_unique<QWidget>();
        window->setObjectName(QString::fromLatin1(AName));
        window->resize(AWidth, AHeight);
        // In the program's list of windows, as every window of the program is.
        RegisterForm(window.get());
        return window;
    }
    // Shown and placed by the window manager.
    static void Show(QWidget& AWindow)
    {
        AWindow.show();
        // Mapped on the X server (asked of the server itself, not of Qt's idea of it).
        const std::string query = "xwininfo -id " + std::to_string(AWindow.winId());
        ASSERT_TRUE(WaitFor([&] { return RunTool(query).find("IsViewable") != std::string::npos; }))
            << AWindow.pos().x() << "," << AWindow.pos().y() << " " << AWindow.width() << "x" << AWindow.height() << "\n"
            << RunTool(query);
    }
    // Maximised as the window manager sees it: its state property on the X server names both
    // directions. Qt calls the window maximised as soon as it asked for it, before the manager
    // has done it; a request to restore that reaches the manager earlier is lost.
    static bool MaximisedOnTheServer(const QWidget& AWindow)
    {
        const std::string state = RunTool("xprop -id " + std::to_string(AWindow.winId()) + " _NET_WM_STATE");
        return state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos
            && state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
    }
    std::string FFolder;
};

}

TEST_F(PlacementWm, AWindowFittedBeforeItShowsStaysCentredOnTheWorkArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1280, 1024));
    auto window = Window("BigDialog", 2000, 1200);
    FitFormToDisplay(window.get());
    EXPECT_EQ(window->size(), QSize(1256, 1000));
    Show(*window);
    // The manager keeps the program's position and size.
    EXPECT_TRUE(WaitFor([&] { return window->pos() == QPoint(12, 12); })) << window->pos().x() << "," << window->pos().y();
    EXPECT_EQ(window->size(), QSize(1256, 1000));
}

TEST_F(PlacementWm, AWindowPartlyOffTheDisplayIsMovedBackOntoIt)
{
    auto window = Window("HalfOutside", 400, 300);
    window->move(100, 100);
    Show(*window);
    // Moved partly off the display (the manager may already pull it in a little): once the
    // window stands beyond the place the clamp gives it.
    window->move(1100, 900);
    WaitFor([&] { return window->pos().x() > 880 || window->pos().y() > 724; }, "the window to move partly off the display");
    ClampFormToDisplay(window.get());
    EXPECT_TRUE(WaitFor([&] { return window->pos() == QPoint(880, 724); })) << window->pos().x() << "," << window->pos().y();
    EXPECT_EQ(window->size(), QSize(400, 300));
}

TEST_F(PlacementWm, StoredBoundsComeBackAndAMaximisedWindowIsMaximisedAgain)
{
    {
        auto compose = Window("ComposeForm", 700, 500);
        compose->move(150, 90);
        Show(*compose);
        ASSERT_TRUE(WaitFor([&] { return compose->pos() == QPoint(150, 90); }));
        SaveWindowPlacement(compose.get(), " Compose ");
    }
    {
        auto compose = Window("ComposeForm", 300, 300);
        ASSERT_TRUE(RestoreWindowPlacement(compose.get(), "Compose"));
        Show(*compose);
        EXPECT_TRUE(WaitFor([&] { return compose->pos() == QPoint(150, 90) && compose->size() == QSize(700, 500); }))
            << compose->pos().x() << "," << compose->pos().y() << " " << compose->width() << "x" << compose->height();
        // Maximised by the manager; the normal bounds are what is stored.
        compose->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return compose->isMaximized() && compose->width() > 1000 && MaximisedOnTheServer(*compose); }));
        SaveWindowPlacement(compose.get(), "Compose");
    }
    auto compose = Window("ComposeForm", 300, 300);
    ASSERT_TRUE(RestoreWindowPlacement(compose.get(), "Compose"));
    Show(*compose);
    ASSERT_TRUE(WaitFor([&] { return compose->isMaximized() && compose->width() > 1000 && MaximisedOnTheServer(*compose); }));
    compose->showNormal();
    // Restored by the manager. The size it gives back is the manager's own memory of the
    // window: on a loaded machine openbox now and then gives back the full area of a window
    // that was maximised when it first appeared, and Qt then takes that area for the
    // window's normal bounds too, whatever the program asked for (the bounds the program
    // restores are checked above, on the window shown normal).
    EXPECT_TRUE(WaitFor([&] { return !compose->isMaximized() && !MaximisedOnTheServer(*compose); }))
        << compose->width() << "x" << compose->height();
}

// Every window is fitted when the main window shows: one larger than the display shrinks
// onto it.
TEST_F(PlacementWm, FittingAllWindowsShrinksTheOnesLargerThanTheDisplay)
{
    auto main = Window("MainForm", 800, 600);
    main->setProperty("velmoraMainForm", true);
    auto wide = Window("WideWindow", 1900, 500);
    auto small = Window("SmallWindow", 500, 400);
    FitAllFormsToDisplay();
    EXPECT_EQ(wide->size(), QSize(1256, 500));
    EXPECT_EQ(wide->pos(), QPoint(12, 262));
    EXPECT_EQ(small->size(), QSize(500, 400));
    Show(*wide);
    EXPECT_TRUE(WaitFor([&] { return wide->pos() == QPoint(12, 262); })) << wide->pos().x() << "," << wide->pos().y();
}
