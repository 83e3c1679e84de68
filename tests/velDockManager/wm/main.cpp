// The window-manager tests run on a private X display with a real window manager: the
// program starts Xvfb on a free display (-displayfd) and openbox on it, runs the cases with
// Qt's xcb platform, and stops both by their process ids. Without Xvfb or openbox every case
// is skipped.

#include "WmSession.h"

#include "TestDeadline.h"

#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    WmSession session;
    if (!session.Start()) {
        // Skipped only where the tools are missing: a session that failed to come up is a fault.
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") == 0) {
            std::fprintf(stderr, "Xvfb and openbox are installed, but their session did not come up\n");
            return 1;
        }
        WmSession::Available() = false;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", session.Display().c_str());
    }
    int result;
    {
        QApplication app(argc, argv);
        // A window mapped right after openbox took the display can go unmanaged (openbox
        // announces itself before it handles map requests): one window first, shown again
        // now and then until the window manager has made it active.
        if (WmSession::Available()) {
            QWidget probe;
            probe.resize(120, 80);
            probe.show();
            int tries = 0;
            const bool active = Velmora::TestWait::WaitUntil("the window manager to activate a first window",
                [&] { return probe.isActiveWindow(); }, [&] {
                    QCoreApplication::processEvents();
                    QThread::msleep(10);
                    if (++tries % 200 == 0) {
                        probe.hide();
                        QCoreApplication::processEvents();
                        probe.show();
                    }
                });
            if (!active) {
                std::fprintf(stderr, "the window manager on %s activated no window\n", session.Display().c_str());
                session.Stop();
                return 1;
            }
        }
        result = RUN_ALL_TESTS();
    }
    session.Stop();
    return result;
}
