/*
 * Hands a prepared document to the viewer's scene cache; the fixed false is the remote image
 * switch, and the caller's cancel query passes through.
 */
#include "UI/Mail/ReadingPaneWarmup.h"

#include "HtmlViewer/Viewport/ScenePaintOrder.h"

namespace Velmora::UI {

bool WarmReadingPaneScene(const std::string& APreparedHtml, const HtmlViewer::THtmlLayoutBlocks& ABlocks,
    const std::vector<HtmlViewer::THtmlBrowserPreloadHint>& AHints, float AWidth, std::function<bool()> ACancel)
{
    return HtmlViewer::WarmSceneCache(APreparedHtml, ABlocks, AHints, AWidth, false, ACancel);
}

}
