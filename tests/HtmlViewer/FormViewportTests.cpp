// The form state on the viewport's load road: loading a prepared document loads its
// forms, and the node ids the layout runs carry for form controls name the same
// controls in the form state.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

using namespace HtmlViewer;

namespace {

// Lays out HTML, hands the blocks to a viewport and compares the viewport's form state with the
// control runs in those same blocks. Each test gets a fake text backend and cleared scene caches
// before its body runs, and the backend is reset afterwards.
class ViewportFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        // The skip returns from SetUp here, so the backend stays unset and the test body does not
        // run; TearDown still does.
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

TEST_F(ViewportFormsTest, LoadingADocumentLoadsItsForms)
{
    const std::string html = "<body><form action=/s><p>Name <input name=n value=Ann> "
                             "<select name=c><option>a<option selected>b</select> "
                             "<input type=checkbox name=k checked> <button>Send</button></p></form></body>";
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    ASSERT_TRUE(viewport.FFormState);
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    viewport.LoadPreparedHtml(html, *blocks);
    // The input, the select, the checkbox and the button make 4; the two options belong to their
    // select and add nothing.
    EXPECT_EQ(viewport.FFormState->ControlCount(), 4);
    int controlRuns = 0;
    for (const THtmlLayoutBlock& block : *blocks)
        for (const THtmlLayoutRun& run : block.Runs) {
            if (run.FormControlKind == hfckNone)
                continue;
            ++controlRuns;
            THtmlViewerFormControlSnapshot snapshot;
            // Fatal, because the kind compared next means nothing unless the lookup filled the
            // snapshot.
            ASSERT_TRUE(viewport.FFormState->TryGetControl(run.SourceNodeId, snapshot)) << run.SourceNodeId;
            EXPECT_EQ(snapshot.Kind, run.FormControlKind);
        }
    // Without this, a layout that produced no control runs would pass the loop unchecked.
    EXPECT_GT(controlRuns, 0);
    // The next document replaces the controls.
    const std::string plain = "<body><p>no form</p></body>";
    // Reuses the same viewport, so controls left over from the first load would show in the count.
    viewport.LoadPreparedHtml(plain, *BuildHtmlLayoutCached(plain, 600));
    EXPECT_EQ(viewport.FFormState->ControlCount(), 0);
}

}
