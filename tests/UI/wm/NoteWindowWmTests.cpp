// The note window under a real window manager (openbox on the private display of
// wm/main.cpp): a user drags its caption and it follows, a double click on the caption and
// the maximise button maximise and restore it, the status bar's size grip resizes it and
// the close button closes it.

#include "UI/Notes/NoteDialog.h"

#include "UI/Dialogs/WindowSizing.h"

#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"
#include "velRibbon/Window/WindowSupport.h"

#include "WmSession.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Velmora::UI;

namespace {

std::string At(QPoint APoint) { return std::to_string(APoint.x()) + " " + std::to_string(APoint.y()); }

void Pointer(const std::string& AArguments) { RunTool("xdotool " + AArguments); }

bool LeftButtonDown() { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }

int Field(const std::string& AText, const char* AName)
{
    const size_t at = AText.find(AName);
    return at == std::string::npos ? -1 : std::atoi(AText.c_str() + at + std::string(AName).size());
}

// Qt's idea of the window's place and size is the X server's (after the manager moved or
// resized it, the configure events have arrived).
bool Settled(const QWidget& AWindow)
{
    const std::string info = RunTool("xwininfo -id " + std::to_string(AWindow.winId()));
    return Field(info, "Absolute upper-left X:") == AWindow.x() && Field(info, "Absolute upper-left Y:") == AWindow.y()
        && Field(info, "Width:") == AWindow.width() && Field(info, "Height:") == AWindow.height();
}

}

TEST(NoteWindowWm, TheCaptionMovesAndMaximisesTheWindowTheGripResizesItAndItsButtonsAct)
{
    if (!WmSession::Available())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    TVelNoteDialog dialog;
    dialog.BeginNew();
    dialog.resize(760, 640);
    // Placed as its showing places it, before it maps.
    FitFormToDisplay(&dialog);
    dialog.show();
    const std::string query = "xwininfo -id " + std::to_string(dialog.winId());
    ASSERT_TRUE(WaitFor([&] { return RunTool(query).find("IsViewable") != std::string::npos; }));
    dialog.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Settled(dialog); })) << At(dialog.pos()) << " " << dialog.width() << "x" << dialog.height() << "\n"
                                                           << RunTool("xwininfo -id " + std::to_string(dialog.winId()));
    velRibbon::TVelRibbon* ribbon = dialog.Ribbon();
    const QPoint start = dialog.pos();
    const QSize size = dialog.size();

    // The caption: the ribbon's title row, right of the middle, away from the buttons.
    const QPoint caption(ribbon->width() / 2 + 120, 12);
    ASSERT_TRUE(ribbon->IsCaptionDragPoint(caption));
    const QPoint grab = ribbon->mapToGlobal(caption);
    Pointer("mousemove " + At(grab));
    ASSERT_TRUE(WaitFor([&] { return ribbon->underMouse(); }));
    Pointer("mousedown 1");
    ASSERT_TRUE(WaitFor(LeftButtonDown));
    for (const QPoint step : { QPoint(30, 10), QPoint(80, 40), QPoint(140, 70) }) {
        Pointer("mousemove " + At(grab + step));
        EXPECT_TRUE(WaitFor([&] { return dialog.pos() == start + step; }))
            << dialog.pos().x() << "," << dialog.pos().y() << " for " << At(step);
    }
    Pointer("mouseup 1");
    ASSERT_TRUE(WaitFor([] { return !LeftButtonDown(); }));
    const QPoint moved = dialog.pos();
    EXPECT_EQ(moved, start + QPoint(140, 70));
    EXPECT_EQ(dialog.size(), size);

    // A double click on the caption maximises, a second one restores.
    ASSERT_TRUE(WaitFor([&] { return Settled(dialog); }));
    Pointer("mousemove " + At(ribbon->mapToGlobal(caption)));
    Pointer("click --repeat 2 --delay 60 1");
    EXPECT_TRUE(WaitFor([&] { return dialog.isMaximized(); }));
    EXPECT_TRUE(WaitFor([&] { return dialog.width() == QGuiApplication::primaryScreen()->availableGeometry().width(); }))
        << dialog.width();
    EXPECT_TRUE(WaitFor([&] { return ribbon->width() >= dialog.width() - 2 && Settled(dialog); }));
    Pointer("mousemove " + At(ribbon->mapToGlobal(caption)));
    Pointer("click --repeat 2 --delay 60 1");
    EXPECT_TRUE(WaitFor([&] { return !dialog.isMaximized() && dialog.size() == size; })) << dialog.width();

    // The maximise button does the same.
    const auto button = [&](velRibbon::TVelRibbonWindowButton AButton) {
        return ribbon->mapToGlobal(ribbon->WindowButtonRect(AButton).center().toPoint());
    };
    const auto press = [&](velRibbon::TVelRibbonWindowButton AButton) {
        EXPECT_TRUE(WaitFor([&] { return Settled(dialog); }));
        Pointer("mousemove " + At(button(AButton)));
        Pointer("mousedown 1");
        EXPECT_TRUE(WaitFor([&] { return ribbon->PressedWindowButton() == AButton; })) << AButton;
        Pointer("mouseup 1");
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    press(velRibbon::rwbMaximize);
    EXPECT_TRUE(WaitFor([&] { return dialog.isMaximized() && ribbon->width() >= screenWidth - 2; })) << ribbon->width();
    press(velRibbon::rwbMaximize);
    EXPECT_TRUE(WaitFor([&] { return !dialog.isMaximized() && dialog.size() == size; }));

    // The size grip at the status bar's right end makes the window larger.
    ASSERT_TRUE(WaitFor([&] { return Settled(dialog); }));
    QWidget* grip = dialog.StatusBar()->SizeGripHandle();
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(grip->isVisible());
    const QPoint gripAt = grip->mapToGlobal(grip->rect().center());
    Pointer("mousemove " + At(gripAt));
    Pointer("mousedown 1");
    ASSERT_TRUE(WaitFor(LeftButtonDown));
    // The window manager takes the pointer for its resize loop in its own time: the pointer
    // goes on moving (a pixel to and fro at the target) until the window has grown.
    int wiggle = 0;
    EXPECT_TRUE(WaitFor([&] {
        Pointer("mousemove " + At(gripAt + QPoint(60 + (++wiggle % 2), 40)));
        return dialog.width() > size.width() + 30 && dialog.height() > size.height() + 20;
    })) << dialog.width() << "x" << dialog.height();
    Pointer("mouseup 1");
    // The window manager's resize loop holds the pointer until it has seen the release (the
    // program never sees it): the program can grab the pointer itself once the loop ended.
    EXPECT_TRUE(WaitFor([&] {
        QWindow* window = dialog.windowHandle();
        if (!window->setMouseGrabEnabled(true))
            return false;
        window->setMouseGrabEnabled(false);
        return true;
    }, "the window manager to end its resize loop"));

    // The close button goes through the window's close path.
    press(velRibbon::rwbClose);
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
}
