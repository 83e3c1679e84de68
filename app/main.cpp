// The program velmora. Its start-up sequence (single instance, store, main window) is not
// built yet; so far it prepares the text back end (the pinned fonts and the Qt back end
// as the process back end), says what is missing and ends.

#include "HtmlViewer/Text/QtTextBackend.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Fontconfig reads its configuration when Qt first asks for fonts: set it before any
    // Qt object exists.
    HtmlViewer::UsePinnedFontConfiguration();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr
        && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        std::fputs("Velmora: no display (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) to show the program on.\n",
            stderr);
        return 1;
    }
    QGuiApplication application(argc, argv);
    HtmlViewer::InstallQtTextBackend();
    std::fputs("Velmora: the program's start-up sequence is not built yet; nothing to show.\n", stderr);
    return 0;
}
