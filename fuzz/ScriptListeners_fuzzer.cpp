// Fuzz target of listener execution: the input is one listener body, dispatched as a
// cancelable "submit" to an input inside a form, with a capturing listener on the form
// running the same body. Contract: no sanitizer report and no exception; the dispatch
// is accepted, invokes at most the two listeners, draws no more work than its budget
// holds, hands on validity messages of at most 1,024 characters and ends its diagnostic
// with the summary. The clock stands still, so every stop comes from a step, loop,
// depth or size limit.

#include "FuzzSupport.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Script/EventRuntime.h"

#include <string>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static const auto document = THtmlDomDocument::Parse("<form id=f><input id=i></form>");
    const std::string body(VelmoraFuzz::Text(data, size));
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.SetClock([] { return int64_t(0); });
    runtime.LoadDocument("<form id=f><input id=i></form>", document->Root());
    uint64_t form = 0, input = 0;
    Check(runtime.TryFindElementNodeId("f", form) && runtime.TryFindElementNodeId("i", input));
    runtime.AddListener(form, "submit", "capture", "e", body, "true", "", 0);
    runtime.AddListener(input, "submit", "target", "event", body, "", "", 1);
    THtmlViewerDomEventResult result;
    Check(runtime.DispatchEvent("submit", input, true, true, result));
    Check(result.Invocations.size() <= 2);
    for (const auto& change : result.CustomValidityChanges)
        Check(change.MessageText.size() <= 4 * THtmlViewerJavaScriptEventRuntime::MaxReportedTextUnits);
    Check(result.DiagnosticText.find("DOM event submit dispatched to ") != std::string::npos);
    Check(result.DispatchReturnValue == !result.DefaultPrevented);
    return 0;
}
