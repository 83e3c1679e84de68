#pragma once

// The state a document load leaves in the script event runtime, as one JSON object:
// the listener registry (targets, types, identities, event object names, flags,
// signals, sequences, source positions) and the start-up dispatch results. Targets are
// written as "window", "document", "#id" for an element with an id (its first id in
// the document's id map) or the node id.

#include <string>

namespace HtmlViewer {

class THtmlViewerJavaScriptEventRuntime;
struct THtmlViewerDomEventResult;

std::string DumpLoadedScriptState(const THtmlViewerJavaScriptEventRuntime& ARuntime);
// One dispatch result as the dump writes the start-up results.
std::string DumpScriptDispatchResult(const THtmlViewerJavaScriptEventRuntime& ARuntime,
    const THtmlViewerDomEventResult& AResult);

}
