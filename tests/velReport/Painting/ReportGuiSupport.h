#pragma once
// The one QApplication of the report test program (offscreen; the preview view is a widget), made on first use with
// the pinned font set of Painting/report-fonts.conf unless FONTCONFIG_FILE is set already.

#include <QApplication>

#include <cstdlib>
#include <string>

namespace velReport::PaintTesting {

inline void EnsureReportGui()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static const std::string conf = std::string(VELMORA_TEST_DATA_DIR) + "/Painting/report-fonts.conf";
    setenv("FONTCONFIG_FILE", conf.c_str(), 0);
    static int argc = 1;
    static char name[] = "velReportTests";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroyed among the other statics at exit it would
    // outlive the Qt state it needs.
    new QApplication(argc, argv);
}

} // namespace velReport::PaintTesting
