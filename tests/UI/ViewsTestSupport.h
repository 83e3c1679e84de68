#pragma once

// What the view tests share: a QApplication (the one the program's desktop environment
// made on its X display, else an offscreen one), the Qt text back end for canvas text,
// and the small language library of these tests.

#include "HtmlViewer/Text/QtTextBackend.h"

#include <QtWidgets/QApplication>

#include <cstdlib>
#include <string>

namespace ViewsTest {

inline void EnsureWidgetApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "UITests";
        static char* argv[] = { name, nullptr };
        new QApplication(argc, argv);
    }
    static const bool installed = [] {
        HtmlViewer::InstallQtTextBackend();
        return true;
    }();
    (void)installed;
}

inline std::string FakeLanguageLibrary() { return VELMORA_LIB_DIR "/libUiFakeLanguages.so"; }

}
