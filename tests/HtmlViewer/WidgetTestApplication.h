#pragma once

// The widget application of the viewer's widget tests: the pinned fonts, the offscreen
// platform and one QApplication for the process. A process whose first suite made a
// GUI application without widgets cannot host widgets; WidgetTestApplicationRunning
// tells the cases to skip there.

#include "HtmlViewer/Text/QtTextBackend.h"

#include <QApplication>

#include <cstdlib>

namespace HtmlViewerTests {

inline void StartWidgetTestApplication()
{
    HtmlViewer::UsePinnedFontConfiguration();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "HtmlViewerTests";
        static char* argv[] = { name, nullptr };
        new QApplication(argc, argv);
    }
}

inline bool WidgetTestApplicationRunning()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}
