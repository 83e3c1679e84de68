// The HTML scroll self-test of the real program on the private X display with openbox:
// the synthetic message passes in the message window and the reading pane, with its nine
// screenshots, and the program ends through its ordinary shutdown.

#include "ProgramWmFixture.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace Velmora::UI::ShellTesting;

namespace {

class HtmlScrollWm : public TProgramWmFixture {
protected:
    void SetUp() override { PrepareProgramFolder("wm-scroll"); }
};

}

TEST_F(HtmlScrollWm, TheSyntheticMessageScrollsToItsEndOnARealDisplay)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    run.Environment["QT_QPA_PLATFORM"] = "xcb";
    run.Environment["VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID"] = "synthetic-html-scroll";
    run.Environment["VELMORA_HTML_SCROLL_SMOKE_DIR"] = FFolder + "/shots";
    run.Environment["VELMORA_HTML_SCROLL_SMOKE_RESULT"] = FFolder + "/result.txt";
    ASSERT_EQ(run.Run(), 0) << run.Output();
    const std::string result = ReadFile(FFolder + "/result.txt");
    EXPECT_EQ(result.rfind("\xEF\xBB\xBFPASS: standalone=", 0), 0u) << result;
    for (const char* shot : { "html-scroll-blocked.png", "html-scroll-top.png", "html-scroll-middle.png", "html-scroll-bottom.png",
             "html-scroll-reopen.png", "html-scroll-reading-right-top.png", "html-scroll-reading-right-bottom.png",
             "html-scroll-reading-bottom-top.png", "html-scroll-reading-bottom-bottom.png" }) {
        const QImage image(QString::fromStdString(FFolder + "/shots/" + shot));
        EXPECT_FALSE(image.isNull()) << shot;
        EXPECT_GT(image.width(), 100) << shot;
    }
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "FORM_DESTROY_COMPLETE"), steps.end());
    for (const std::string& step : steps) {
        EXPECT_EQ(step.find("UNHANDLED_EXCEPTION="), std::string::npos) << step;
        EXPECT_EQ(step.find("SHUTDOWN_TIMEOUT_"), std::string::npos) << step;
    }
}
