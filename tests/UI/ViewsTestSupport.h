#pragma once

// What the view tests share: a QApplication (the one the program's desktop environment
// made on its X display, else an offscreen one), the Qt text back end for canvas text,
// and the small language library of these tests.

#include "HtmlViewer/Text/QtTextBackend.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

namespace ViewsTest {

// The program's own language library (not the tests' fake one), started in that language;
// false when it was not built.
inline bool UseProgramLanguages(const char* ALanguage)
{
    const std::string library = std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so";
    if (!std::filesystem::exists(library))
        return false;
    Velmora::UI::FinalizeLocalization();
    setenv("VELMORA_LANGUAGE_LIBRARY", library.c_str(), 1);
    Velmora::UI::InitializeLocalization("Languages", ALanguage);
    return true;
}
inline void LeaveProgramLanguages()
{
    Velmora::UI::FinalizeLocalization();
    unsetenv("VELMORA_LANGUAGE_LIBRARY");
}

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

// A valid entity id that ends in the number.
inline std::string Id(int ANumber)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ANumber);
    return text;
}

inline std::string FakeLanguageLibrary() { return VELMORA_LIB_DIR "/libUiFakeLanguages.so"; }

}
