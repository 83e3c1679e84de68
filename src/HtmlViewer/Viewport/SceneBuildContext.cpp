/*
 * Keeps one scene-build context per thread, which scopes copy on entry and restore on exit.
 */
#include "HtmlViewer/Viewport/SceneBuildContext.h"

#include "Core/Exceptions.h"

namespace HtmlViewer {

THtmlSceneBuildContext& CurrentSceneBuildContext()
{
    thread_local THtmlSceneBuildContext context;
    return context;
}

void CheckSceneBuildCancelled()
{
    const auto& query = CurrentSceneBuildContext().CancelQuery;
    // An empty query never cancels; calling it untested would throw std::bad_function_call.
    if (query && query())
        throw Velmora::Core::EAbort("HTML scene preparation cancelled.");
}

TSceneBuildContextScope::TSceneBuildContextScope()
    : FSaved(CurrentSceneBuildContext())
{
}

// Also runs while EAbort unwinds.
TSceneBuildContextScope::~TSceneBuildContextScope() { CurrentSceneBuildContext() = std::move(FSaved); }

}
