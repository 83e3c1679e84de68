#pragma once

// The fixture of the tests that take mails through the whole mail road offscreen: a
// widget application, the Qt text back end and empty scene caches; and the writing of
// their files for the scripts that judge them.

#include "../WidgetTestApplication.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace HtmlViewerTests {

// Writes AText to APath whole; false where it could not.
inline bool WriteWholeFile(const std::string& APath, const std::string& AText)
{
    std::ofstream out(APath, std::ios::binary);
    out << AText;
    out.close();
    return !out.fail();
}

class TMailRoadViewportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        HtmlViewer::InstallQtTextBackend();
        HtmlViewer::ClearSceneCaches();
    }
    void TearDown() override { HtmlViewer::SetTextBackend(nullptr); }
};

}
