/*
 * Empties the runtime's per-document state and answers lookups in it, each lookup resetting its
 * result before it can fail.
 */
#include "HtmlViewer/Script/EventRuntime.h"

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"

namespace HtmlViewer {

// The helper lowering, the dispatch observer and the clock are settings, not document state, so
// they stay set across a clear.
void THtmlViewerJavaScriptEventRuntime::Clear()
{
    FDocumentNodeId = 0;
    FStartupDispatches.clear();
    FParentByNodeId.clear();
    FNodeByElementId.clear();
    FListeners.Clear();
}

bool THtmlViewerJavaScriptEventRuntime::TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const
{
    AResult = {};
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= FStartupDispatches.size())
        return false;
    AResult = FStartupDispatches[static_cast<size_t>(AIndex)];
    return true;
}

bool THtmlViewerJavaScriptEventRuntime::TryFindElementNodeId(std::string_view AElementId, uint64_t& ANodeId) const
{
    ANodeId = 0;
    // The map's keys are trimmed and lower-cased, so the lookup folds its argument the same way.
    auto found = FNodeByElementId.find(CssTrimLower(AElementId));
    if (found == FNodeByElementId.end())
        return false;
    ANodeId = found->second;
    return true;
}

}
