#pragma once
// The one QGuiApplication of the report test program (offscreen), made on first use with
// the pinned font set of Painting/report-fonts.conf unless FONTCONFIG_FILE is set already.

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <string>

namespace velReport::PaintTesting {

inline void EnsureReportGui()
{
    static std::unique_ptr<QGuiApplication> application;
    if (QGuiApplication::instance() != nullptr)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static const std::string conf = std::string(VELMORA_TEST_DATA_DIR) + "/Painting/report-fonts.conf";
    setenv("FONTCONFIG_FILE", conf.c_str(), 0);
    static int argc = 1;
    static char name[] = "velReportTests";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace velReport::PaintTesting
