// The window-manager tests run on a private X display with a real window manager: the
// program starts Xvfb on a free display (-displayfd) and openbox on it, runs the cases with
// Qt's xcb platform, and stops both by their process ids. Without Xvfb or openbox every case
// is skipped.

#include "WmSession.h"

#include <QtWidgets/QApplication>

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
        result = RUN_ALL_TESTS();
    }
    session.Stop();
    return result;
}
