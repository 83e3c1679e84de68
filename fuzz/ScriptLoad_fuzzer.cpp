// Fuzz target of document loading: the input is a page whose scripts are loaded into
// the event runtime, after which "input", "change", "submit" and "invalid" are
// dispatched to every element with an id. Contract: no sanitizer report and no
// exception; the load keeps at most the registry's cap of live listeners, every
// dispatch to a loaded element is accepted and ends its diagnostic with the summary,
// and its result follows defaultPrevented. The clock stands still, so every stop comes
// from a step, loop, depth or size limit.

#include "FuzzSupport.h"

#include "HtmlViewer/Script/EventRuntime.h"

#include <string>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 262144)
        return 0;
    const std::string html(VelmoraFuzz::Text(data, size));
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.SetClock([] { return int64_t(0); });
    runtime.LoadHtml(html);
    Check(runtime.ListenerCount() <= TScriptListenerRegistry::MaxLiveListeners);
    struct TFuzzLoadEvent {
        const char* Type;
        bool Bubbles, Cancelable;
    };
    static const TFuzzLoadEvent events[] = {
        { "input", true, false }, { "change", true, false }, { "submit", true, true }, { "invalid", false, true } };
    int dispatched = 0;
    for (const auto& [id, node] : runtime.NodeByElementId()) {
        for (const TFuzzLoadEvent& event : events) {
            if (++dispatched > 256)
                return 0;
            THtmlViewerDomEventResult result;
            Check(runtime.DispatchEvent(event.Type, node, event.Bubbles, event.Cancelable, result));
            Check(result.DiagnosticText.find(std::string("DOM event ") + event.Type + " dispatched to ")
                != std::string::npos);
            Check(result.DispatchReturnValue == !result.DefaultPrevented);
        }
    }
    return 0;
}
