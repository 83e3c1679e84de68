#pragma once

// The fixture of the tests that take mails through the whole mail road offscreen: a
// widget application, the Qt text back end and empty scene caches.

#include "../WidgetTestApplication.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"

#include <gtest/gtest.h>

namespace HtmlViewerTests {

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
