/*
 * Works out how strongly each live viewer depends on newly arrived images and marks it for a
 * repaint or a new layout. The dirty flags record what is stale, and RunDocumentLifecycle then
 * brings the viewer up to date. Viewers that are hidden or suspended are only marked. Those that
 * need a layout go through a timer shared by several arrivals, while repaints run at the end of
 * the call. A full rebuild takes neither shortcut: it drops the scene caches and runs every viewer
 * with HTML at once.
 */
#include "HtmlViewer/Viewport/LiveViewers.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QTimer>

namespace HtmlViewer {

namespace {


}

THtmlImageDependency GetViewportImageDependency(const THtmlViewerViewport& AViewport, std::string_view AUrl)
{
    // 1.
    if (AViewport.FShowDocumentSkeleton || AViewport.FHtml.empty() || Velmora::Core::Trim(AUrl).empty())
        return 0;
    // 2.
    THtmlImageDependency level = 0;
    // Level 2 settles the answer, since callers treat it as the strongest case. Returning early
    // also spares the scan of the HTML text.
    for (const THtmlPaintItem& item : AViewport.FItems) {
        level = MaxImageDependency(level, GetPaintItemImageDependency(item, AUrl));
        if (level >= 2)
            return level;
    }
    // 3. Content not yet in the scene counts too.
    if (!IsRemoteUrl(AUrl) || AViewport.FAllowRemoteImages)
        level = MaxImageDependency(level, GetHtmlImageDependency(AViewport.FHtml, AUrl));
    return level;
}

// Qt's isVisible is already false when an ancestor is hidden, so no walk up the parents is needed.
// Null gives false.
bool IsControlEffectivelyVisible(const QWidget* AControl) { return AControl && AControl->isVisible(); }


void THtmlViewerViewport::RebuildLiveViewers()
{
    // The caches go first, so that the lifecycle runs below can't pick up scenes built before.
    ClearSceneCaches();
    for (THtmlViewerViewport* viewport : LiveViewers()) {
        if (viewport->FHtml.empty())
            continue;
        viewport->AddDocumentDirtyFlags(DirtyFlagsOf({ hddfLayout, hddfPrePaint, hddfPaint }));
        viewport->RunDocumentLifecycle(false);
    }
}

void THtmlViewerViewport::RefreshLiveViewersForLoadedImages(const std::vector<std::string>& AUrls)
{
    // 1.
    if (AUrls.empty())
        return;
    // 2. The copy of the list; the viewers are visited without the monitor.
    std::vector<THtmlViewerViewport*> layoutList;
    std::vector<THtmlViewerViewport*> repaintList;
    bool layoutChanged = false;
    // 3.
    for (THtmlViewerViewport* viewport : LiveViewers()) {
        if (viewport->FHtml.empty())
            continue;
        // The strongest level over the URLs counts: one image that affects the layout outweighs
        // others that need just a repaint.
        THtmlImageDependency level = 0;
        for (const std::string& url : AUrls) {
            level = MaxImageDependency(level, GetViewportImageDependency(*viewport, url));
            if (level >= 2)
                break;
        }
        if (level == 0)
            continue;
        // A viewer that can't refresh now still gets its flags and layer invalidation below, so
        // the change isn't lost; only the immediate run or timer start is left out.
        const bool refreshNow = !viewport->FSuspendAsyncRefresh && IsControlEffectivelyVisible(viewport);
        // Needed at both levels: the cached layers that show these images hold outdated pixels.
        InvalidatePaintLayersForImageKeys(*viewport, AUrls);
        if (level == 1) {
            viewport->AddDocumentDirtyFlags(DirtyFlagsOf({ hddfPaint, hddfComposite }));
            if (refreshNow)
                repaintList.push_back(viewport);
            continue;
        }
        // A warm-up in flight was built without this image's size.
        ++viewport->FImageSceneWarmGeneration;
        // Set even when no timer is started here, so the viewer keeps a record that a layout is
        // due.
        viewport->FPendingImageLayoutRefresh = true;
        viewport->AddDocumentDirtyFlags(DirtyFlagsOf({ hddfLayout, hddfPrePaint, hddfPaint }));
        layoutChanged = true;
        if (refreshNow)
            layoutList.push_back(viewport);
    }
    // 4. Nested scenes built outside a viewport's build key on the global generation.
    if (layoutChanged)
        RaiseGlobalImageGeneration();
    // 5. The relayout waits 48 ms, so that images arriving meanwhile share it.
    for (THtmlViewerViewport* viewport : layoutList) {
        // A running timer is not restarted, so steady arrivals can't postpone the layout: images
        // at 0, 20 and 40 ms share the one due at 48 ms. Without a timer the layout runs at once.
        QTimer* timer = viewport->ImageLayoutRefreshTimer();
        if (!timer)
            viewport->RunDocumentLifecycle(false);
        else if (!timer->isActive())
            timer->start();
    }
    // 6.
    for (THtmlViewerViewport* viewport : repaintList)
        viewport->RunDocumentLifecycle(false);
}

}
