// A borderless window under a real X server and window manager (Xvfb and openbox, started
// here on a display Xvfb picks itself): the gallery shows its frameless-window scene, xdotool
// drags its edges like a user would, and the window manager's geometry is read back.

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

#include <signal.h>
#include "TestDeadline.h"

namespace {

struct TGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TGeometry&) const = default;
};

class X11WindowChrome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FLog.open());
        // Only the display number is read (from standard output); what the servers print
        // goes to a file, so that a full pipe never stops them.
        FXvfb.setStandardErrorFile(FLog.fileName(), QIODevice::Append);
        FXvfb.setProgram(QStringLiteral("Xvfb"));
        FXvfb.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
        FXvfb.start();
        if (!FXvfb.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()))
            GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
        QByteArray number;
        Velmora::TestWait::WaitUntil("Xvfb to report its display", [&] {
            number += FXvfb.readAllStandardOutput();
            return number.contains('\n') || FXvfb.state() == QProcess::NotRunning;
        }, [&] { FXvfb.waitForReadyRead(100); });
        ASSERT_TRUE(number.contains('\n')) << "Xvfb reported no display";
        FDisplay = ":" + QString::fromLatin1(number.trimmed());
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("DISPLAY", FDisplay);
        FEnvironment.insert("QT_QPA_PLATFORM", "xcb");
        FEnvironment.remove("WAYLAND_DISPLAY");
        FOpenbox.setProcessEnvironment(FEnvironment);
        FOpenbox.setStandardOutputFile(QProcess::nullDevice());
        FOpenbox.setStandardErrorFile(FLog.fileName(), QIODevice::Append);
        // The window manager is up once it announces itself on the root window. On a loaded
        // machine, where several window-manager test programs start at once, openbox now and
        // then ends at start without a word; it is started again, up to three times.
        std::string ended;
        bool managed = false;
        for (int attempt = 0; attempt < 3 && !managed; ++attempt) {
            FOpenbox.start(QStringLiteral("openbox"), {});
            if (!FOpenbox.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()))
                GTEST_SKIP() << "openbox is not installed (package openbox)";
            Velmora::TestWait::WaitUntil("openbox to take the display", [&] {
                managed = Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
                return managed || FOpenbox.state() != QProcess::Running;
            }, [&] { FOpenbox.waitForFinished(25); });
            if (!managed && FOpenbox.state() == QProcess::NotRunning)
                ended += " openbox ended with " + std::to_string(FOpenbox.exitCode())
                    + (FOpenbox.exitStatus() == QProcess::CrashExit ? " (crashed);" : ";");
        }
        ASSERT_TRUE(managed) << "openbox did not take the display " << FDisplay.toStdString() << ":" << ended
                             << " Xvfb " << (FXvfb.state() == QProcess::Running ? "running" : "ended")
                             << "; they printed:\n" << ServerLog();
    }

    void TearDown() override
    {
        for (QProcess* process : {&FGallery, &FOpenbox, &FXvfb})
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()))
                    process->kill();
                process->waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
            }
    }

    QByteArray Run(const QString& AProgram, const QStringList& AArguments)
    {
        QProcess process;
        process.setProcessEnvironment(FEnvironment);
        process.start(AProgram, AArguments);
        if (!process.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds())) {
            ADD_FAILURE() << AProgram.toStdString() << " is not installed";
            return {};
        }
        if (!process.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()))
            ADD_FAILURE() << AProgram.toStdString() << " did not end within the tests' deadline";
        return process.readAllStandardOutput();
    }

    QString ShowScene(const QString& AScene, const QString& ASize = QStringLiteral("400x300"))
    {
        FGallery.setProcessEnvironment(FEnvironment);
        FGallery.start(QString::fromStdString(VELMORA_BIN_DIR "/velgallery"), {"--scene", AScene, "--size", ASize});
        EXPECT_TRUE(FGallery.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()));
        return QString::fromLatin1(Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "velgallery: " + AScene}))
            .section('\n', 0, 0)
            .trimmed();
    }

    TGeometry Geometry(const QString& AWindow)
    {
        TGeometry g;
        for (const QByteArray& line : Run("xdotool", {"getwindowgeometry", "--shell", AWindow}).split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X="))
                g.X = value;
            else if (line.startsWith("Y="))
                g.Y = value;
            else if (line.startsWith("WIDTH="))
                g.Width = value;
            else if (line.startsWith("HEIGHT="))
                g.Height = value;
        }
        return g;
    }

    // The window manager applies a change a little later, and a drag's steps one by one:
    // wait until the geometry differs, then until it holds still for four readings (on a
    // loaded machine the first different reading can be a step in between). The first wait is
    // bounded in time, not in readings: under load each reading (a process of its own) takes
    // longer, and the program answers later.
    // The window's geometry once AReached holds for it (at most the tests' shared deadline): a
    // resize or move under load reaches the window in several steps with pauses between them,
    // so only the geometry the step should end at says that it has ended. ANudge, when given,
    // runs every second of the wait (it sends an input again that the window may have missed).
    template <typename TReached>
    TGeometry GeometryWhen(const QString& AWindow, TReached AReached, const std::function<void()>& ANudge = {})
    {
        TGeometry now = Geometry(AWindow);
        QElapsedTimer sinceNudge;
        sinceNudge.start();
        Velmora::TestWait::WaitUntil("the window's geometry", [&] { return AReached(now); }, [&] {
            QThread::msleep(25);
            if (ANudge && sinceNudge.elapsed() >= 1000) {
                ANudge();
                sinceNudge.restart();
            }
            now = Geometry(AWindow);
        });
        return now;
    }

    void DragFromTo(int AX, int AY, int AToX, int AToY)
    {
        Run("xdotool", {"mousemove", QString::number(AX), QString::number(AY)});
        Run("xdotool", {"mousedown", "1"});
        for (int step = 1; step <= 4; ++step)
            Run("xdotool", {"mousemove", QString::number(AX + (AToX - AX) * step / 4), QString::number(AY + (AToY - AY) * step / 4)});
        Run("xdotool", {"mouseup", "1"});
    }

    // A drag on a sizing handle that waits, after each step, until the window has taken
    // that step's size: under load the window may still be sizing to an earlier step when
    // the button goes up, and would then stop short.
    void ResizeDrag(const QString& AWindow, int AX, int AY, int ADeltaX, int ADeltaY)
    {
        const TGeometry start = Geometry(AWindow);
        Run("xdotool", {"mousemove", QString::number(AX), QString::number(AY)});
        Run("xdotool", {"mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            Run("xdotool", {"mousemove", QString::number(AX + ADeltaX * step / 4), QString::number(AY + ADeltaY * step / 4)});
            const int width = start.Width + ADeltaX * step / 4;
            const int height = start.Height + ADeltaY * step / 4;
            const auto reached = [&](const TGeometry& AGeometry) {
                return std::abs(AGeometry.Width - width) <= 3 && std::abs(AGeometry.Height - height) <= 3;
            };
            // On a loaded machine a motion can go unseen by the window: the pointer is
            // moved off by one and back now and then, which sends the step's position again.
            const int x = AX + ADeltaX * step / 4, y = AY + ADeltaY * step / 4;
            GeometryWhen(AWindow, reached, [&] {
                Run("xdotool", {"mousemove", QString::number(x - 1), QString::number(y)});
                Run("xdotool", {"mousemove", QString::number(x), QString::number(y)});
            });
        }
        Run("xdotool", {"mouseup", "1"});
    }

    std::string ServerLog()
    {
        QFile log(FLog.fileName());
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000).toStdString() : std::string();
    }

    QTemporaryFile FLog{QDir::tempPath() + QStringLiteral("/velribbon-x11-XXXXXX.log")};
    QProcess FXvfb, FOpenbox, FGallery;
    QString FDisplay;
    QProcessEnvironment FEnvironment;
};

}

TEST_F(X11WindowChrome, EdgeDragsResizeAFramelessWindowUnlessItIsMaximised)
{
    const QString window = ShowScene(QStringLiteral("ribbon.frameless-window"));
    ASSERT_FALSE(window.isEmpty());
    const TGeometry start = Geometry(window);
    ASSERT_EQ(start.Width, 400);
    ASSERT_EQ(start.Height, 300);

    // The right edge, then the bottom-right grip.
    ResizeDrag(window, start.X + start.Width - 2, start.Y + 150, 100, 0);
    const TGeometry wider = GeometryWhen(window, [](const TGeometry& AGeometry) { return std::abs(AGeometry.Width - 500) <= 3; });
    EXPECT_NEAR(wider.Width, 500, 3);
    EXPECT_EQ(wider.Height, 300);
    EXPECT_EQ(wider.X, start.X);
    ResizeDrag(window, wider.X + wider.Width - 4, wider.Y + wider.Height - 4, 50, 60);
    const TGeometry larger = GeometryWhen(window, [&](const TGeometry& AGeometry) {
        return std::abs(AGeometry.Width - (wider.Width + 50)) <= 3 && std::abs(AGeometry.Height - 360) <= 3;
    });
    EXPECT_NEAR(larger.Width, wider.Width + 50, 3);
    EXPECT_NEAR(larger.Height, 360, 3);

    // Maximised by the window manager, the handles start no sizing.
    Run("wmctrl", {"-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"});
    const TGeometry maximised = GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width > 1000; });
    ASSERT_GT(maximised.Width, 1000);
    DragFromTo(maximised.X + maximised.Width - 2, maximised.Y + 300, maximised.X + maximised.Width - 200, maximised.Y + 300);
    for (int i = 0; i < 8; ++i) {
        QThread::msleep(25);
        EXPECT_EQ(Geometry(window), maximised);
    }
}

// The program busy when the button goes down on an edge: the press and the first motion wait in
// its queue together (the program is stopped meanwhile). The window manager's resize has to
// start where the button went down, not where the pointer was when the program read the press,
// or the edge stays behind the pointer by that distance for the whole drag.
TEST_F(X11WindowChrome, AResizeReadLateStartsWhereTheButtonWentDown)
{
    const QString window = ShowScene(QStringLiteral("ribbon.frameless-window"));
    ASSERT_FALSE(window.isEmpty());
    const TGeometry start = Geometry(window);
    ASSERT_EQ(start.Width, 400);
    const int x = start.X + start.Width - 2, y = start.Y + 150;
    Run("xdotool", {"mousemove", QString::number(x), QString::number(y)});
    const auto pid = static_cast<pid_t>(FGallery.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    Run("xdotool", {"mousedown", "1"});
    Run("xdotool", {"mousemove", QString::number(x + 25), QString::number(y)});
    Run("xdotool", {"getmouselocation"}); // both reached the server
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    // Motions reach the program until the window manager holds the pointer; from then on
    // each one sizes the window.
    int motion = 0;
    Run("xdotool", {"mousemove", QString::number(x + 24), QString::number(y)});
    GeometryWhen(window, [&](const TGeometry& AGeometry) { return AGeometry.Width != start.Width; },
        [&] { Run("xdotool", {"mousemove", QString::number(x + 24 + ++motion % 2), QString::number(y)}); });
    Run("xdotool", {"mousemove", QString::number(x + 25), QString::number(y)});
    EXPECT_EQ(GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width == 425; }).Width, 425);
    Run("xdotool", {"mousemove", QString::number(x + 100), QString::number(y)});
    EXPECT_EQ(GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width == 500; }).Width, 500);
    Run("xdotool", {"mouseup", "1"});
    const TGeometry end = GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width == 500; });
    EXPECT_EQ(end.Width, 500);
    EXPECT_EQ(end.X, start.X);
}

// The ribbon as the caption bar of a borderless window: a drag on the caption moves the window,
// a double click maximises and restores it, a right click opens the system menu, and the window
// buttons maximise and close it.
TEST_F(X11WindowChrome, RibbonCaptionMovesMaximisesAndOpensTheSystemMenu)
{
    const QString window = ShowScene(QStringLiteral("ribbon.window"), QStringLiteral("900x400"));
    ASSERT_FALSE(window.isEmpty());
    const TGeometry start = Geometry(window);
    ASSERT_EQ(start.Width, 900);
    // The caption: the ribbon's title row (30 px), away from its buttons and the top edge.
    const int captionX = start.X + 600, captionY = start.Y + 16;

    // At a person's pace, in steps.
    Run("xdotool", {"mousemove", QString::number(captionX), QString::number(captionY)});
    Run("xdotool", {"mousedown", "1"});
    QThread::msleep(40);
    Run("xdotool", {"mousemove", QString::number(captionX + 1), QString::number(captionY + 1)});
    for (int step = 1; step <= 6; ++step) {
        QThread::msleep(40);
        Run("xdotool", {"mousemove", QString::number(captionX + 1 + 20 * step), QString::number(captionY + 1 + 70 * step / 6)});
    }
    QThread::msleep(40);
    Run("xdotool", {"mouseup", "1"});
    const TGeometry moved = GeometryWhen(window, [&](const TGeometry& AGeometry) {
        return std::abs(AGeometry.X - (start.X + 120)) <= 3 && std::abs(AGeometry.Y - (start.Y + 70)) <= 3;
    });
    EXPECT_NEAR(moved.X, start.X + 120, 3);
    EXPECT_NEAR(moved.Y, start.Y + 70, 3);
    EXPECT_EQ(moved.Width, 900);

    QThread::msleep(600); // the drag's release is not the first click of a double click
    Run("xdotool", {"mousemove", QString::number(moved.X + 600), QString::number(moved.Y + 16)});
    Run("xdotool", {"click", "--repeat", "2", "--delay", "60", "1"});
    const TGeometry maximised = GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width == 1280; });
    EXPECT_EQ(maximised.Width, 1280);
    QThread::msleep(600);
    Run("xdotool", {"mousemove", "600", "16"});
    Run("xdotool", {"click", "--repeat", "2", "--delay", "60", "1"});
    const TGeometry restored = GeometryWhen(window, [&](const TGeometry& AGeometry) { return AGeometry == moved; });
    EXPECT_EQ(restored, moved);

    // The system menu is a window of its own.
    const auto visibleWindows = [this] {
        return Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(FGallery.processId())}).trimmed().split('\n').size();
    };
    const qsizetype before = visibleWindows();
    QThread::msleep(600);
    Run("xdotool", {"mousemove", QString::number(restored.X + 600), QString::number(restored.Y + 16)});
    Run("xdotool", {"click", "3"});
    const auto visibleWindowsOnceNot = [&](qsizetype ACount) {
        QElapsedTimer clock;
        clock.start();
        qsizetype now = visibleWindows();
        while (now == ACount && clock.elapsed() < Velmora::TestWait::WaitDeadline().count()) {
            QThread::msleep(25);
            now = visibleWindows();
        }
        return now;
    };
    const qsizetype withMenu = visibleWindowsOnceNot(before);
    EXPECT_GT(withMenu, before);
    // The menu holds the pointer until it is gone: a click before that only closes it.
    Run("xdotool", {"key", "Escape"});
    EXPECT_EQ(visibleWindowsOnceNot(withMenu), before);

    // Maximise button (second from the right), then the close button ends the scene.
    const int buttonsY = restored.Y + 1 + 15;
    Run("xdotool", {"mousemove", QString::number(restored.X + 1 + 900 - 6 - 38 - 19), QString::number(buttonsY)});
    Run("xdotool", {"click", "1"});
    const TGeometry byButton = GeometryWhen(window, [](const TGeometry& AGeometry) { return AGeometry.Width == 1280; });
    EXPECT_EQ(byButton.Width, 1280);
    Run("xdotool", {"mousemove", QString::number(1280 - 6 - 19), "16"});
    Run("xdotool", {"click", "1"});
    EXPECT_TRUE(FGallery.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()));
}
