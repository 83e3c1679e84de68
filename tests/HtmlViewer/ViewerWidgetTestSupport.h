#pragma once

// Support of the tests that drive viewer widgets offscreen: one widget application per
// process, the fake text back end, empty caches, and the engine's trace lines collected
// for assertions.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "TestDeadline.h"

namespace HtmlViewerTests {

// The trace lines of the engine since the last Clear (any thread).
class TTraceLines {
public:
    static TTraceLines& Instance()
    {
        static TTraceLines lines;
        return lines;
    }
    void Install()
    {
        HtmlViewer::ComponentLogSink = &Sink;
        HtmlViewer::ComponentLogEnabledPredicate = &Enabled;
    }
    void Uninstall()
    {
        HtmlViewer::ComponentLogSink = nullptr;
        HtmlViewer::ComponentLogEnabledPredicate = nullptr;
    }
    void Clear()
    {
        std::lock_guard lock(FMonitor);
        FLines.clear();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(FMonitor);
        return FLines;
    }
    // Lines that begin with APrefix.
    int Count(const std::string& APrefix)
    {
        std::lock_guard lock(FMonitor);
        return static_cast<int>(std::count_if(
            FLines.begin(), FLines.end(), [&](const std::string& ALine) { return ALine.rfind(APrefix, 0) == 0; }));
    }

private:
    std::mutex FMonitor;
    std::vector<std::string> FLines;

    static bool Enabled() { return true; }
    static void Sink(const std::string&, const std::string& AText)
    {
        TTraceLines& self = Instance();
        std::lock_guard lock(self.FMonitor);
        self.FLines.push_back(AText);
    }
};

// Processes main-thread events until ADone answers true or the tests' shared deadline passes.
inline bool ProcessEventsUntil(const std::function<bool()>& ADone)
{
    QCoreApplication::processEvents();
    return Velmora::TestWait::WaitUntil("the viewer's main-thread work", ADone, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QCoreApplication::processEvents();
    });
}

// Processes main-thread events for about ATurns times 10 ms, for work that must not happen.
inline void ProcessEventsFor(int ATurns)
{
    for (int i = 0; i < ATurns; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QCoreApplication::processEvents();
}

class TViewerWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        HtmlViewer::SetTextBackend(HtmlViewer::CreateFakeTextBackend());
        HtmlViewer::ClearSceneCaches();
        HtmlViewer::ResetImageStore();
        TTraceLines::Instance().Clear();
        TTraceLines::Instance().Install();
    }
    void TearDown() override
    {
        // Work queued for the main thread by this case runs before the next one starts.
        QCoreApplication::processEvents();
        HtmlViewer::SetViewportSceneBuildProbe(nullptr);
        TTraceLines::Instance().Uninstall();
        HtmlViewer::SetTextBackend(nullptr);
    }
    static int Count(const std::string& APrefix) { return TTraceLines::Instance().Count(APrefix); }
};

}
