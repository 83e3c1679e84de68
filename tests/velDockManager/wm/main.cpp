// The window-manager tests run on a private X display with a real window manager: the
// program starts Xvfb on a free display (-displayfd) and openbox on it, runs the cases with
// Qt's xcb platform, and stops both by their process ids. Without Xvfb or openbox every case
// is skipped.

#include "WmSession.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    WmSession session;
    if (!session.Start()) {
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
        // announces itself before it handles map requests): one window first, shown until
        // the window manager has made it active.
        if (WmSession::Available()) {
            QWidget probe;
            probe.resize(120, 80);
            for (int attempt = 0; attempt < 5; ++attempt) {
                probe.show();
                if (WaitFor([&] { return probe.isActiveWindow(); }))
                    break;
                probe.hide();
            }
        }
        result = RUN_ALL_TESTS();
    }
    session.Stop();
    return result;
}
