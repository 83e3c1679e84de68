// The HTML viewer's canvas: a small newsletter whose page colour fills the viewer around
// its content, the loading text word-wrapped in a narrow viewer, and the loading
// skeleton with its image boxes.

#include "../GalleryScene.h"

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

using namespace HtmlViewer;

// Defines three namespace-scope scene registrations whose callbacks each build a viewer widget
// when called. A callback first gets a sized viewer from the shared helper, because the layout or
// canvas width is then read back from that viewer. The mail scene lays out and loads real HTML,
// while the loading and skeleton scenes load no document and set the viewer's state fields and
// canvas size directly.
std::unique_ptr<THtmlViewerViewport> MakeViewer(const GalleryScenes::TSceneOptions& AOptions, int AWidth, int AHeight)
{
    auto viewer = std::make_unique<THtmlViewerViewport>();
    // Each axis falls back on its own when the option is zero or negative: options of 800 x 0 with
    // defaults of 600 x 420 give 800 x 420.
    viewer->resize(AOptions.Width > 0 ? AOptions.Width : AWidth, AOptions.Height > 0 ? AOptions.Height : AHeight);
    return viewer;
}

// Blocks with fills and a rule: the page colour around them comes from the body rule.
const char* const FixtureMail = R"(<html><head><style>
  body { margin:0; background-color:#e9edf2; }
</style></head><body>
<div style="margin:24px auto;width:480px;background:#ffffff">
  <div style="background:#1f4e79;height:56px"></div>
  <div style="height:24px"></div>
  <div style="margin:0 24px;height:12px;background:#c9d3de"></div>
  <div style="margin:10px 24px 0;height:12px;width:300px;background:#c9d3de"></div>
  <div style="margin:24px 24px;width:160px;height:40px;background:#f3b234"></div>
  <hr style="border:0;border-top:2px solid #1f4e79;margin:0 24px">
  <div style="background:#dfe5ec;height:36px"></div>
</div>
</body></html>)";

const GalleryScenes::Registration canvasMail("viewer.canvas-mail",
    "viewer canvas 600 x 420: a small newsletter; its page colour (body rule) fills the viewer around the content",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto viewer = MakeViewer(AOptions, 600, 420);
        // The layout is built for the width the viewer has now, so the resize must come first.
        // Both calls take the same text, so the blocks belong to the HTML loaded with them.
        viewer->LoadPreparedHtml(FixtureMail, *BuildHtmlLayoutCached(FixtureMail, viewer->GetDocumentViewportWidth()));
        return viewer;
    });

const GalleryScenes::Registration loading("viewer.canvas-loading",
    "viewer canvas 220 x 160: the loading text word-wrapped with a 16 px inset on the page colour",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto viewer = MakeViewer(AOptions, 220, 160);
        viewer->FDocumentBackgroundColor = 0xFFF4F0E8;
        viewer->FLoadingText = "HTML konnte nicht dargestellt werden.";
        // With no document loaded, the canvas gets its size by hand. The height stays 120 whatever
        // height the options ask for.
        viewer->Canvas()->resize(static_cast<int>(viewer->GetDocumentViewportWidth()), 120);
        return viewer;
    });

const GalleryScenes::Registration skeleton("viewer.skeleton",
    "viewer canvas 700 x 560: the loading skeleton with three image placeholders (one box, two tiles)",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto viewer = MakeViewer(AOptions, 700, 560);
        viewer->FShowDocumentSkeleton = true;
        viewer->FSkeletonImagePlaceholderCount = 3;
        // The cast drops the fraction, so a viewport width of 0.6 would become 0; the lower bound
        // keeps the canvas at least one pixel wide.
        viewer->Canvas()->resize(std::max(1, static_cast<int>(viewer->GetDocumentViewportWidth())), 560);
        return viewer;
    });

}
