// Fuzz target of the prepare-time script pass with the engine switched on. Contract: no
// sanitizer report, only our exceptions escape, the pass never draws more work than
// its budget holds, and unless it answers true it hands back the input unchanged with
// one of its outcome texts. The budget's clock stands still here, so every stop comes
// from a size, count or step limit and the run does not depend on the machine's speed.

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Script/ScriptRuntime.h"

#include <string>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(VelmoraFuzz::Text(data, size));
    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    try {
        TScriptPassContext context { TScriptWorkBudget([] { return int64_t(0); }), {} };
        std::string output;
        std::string diagnostic;
        const bool applied = ApplyInternalJavaScriptRuntime(input, options, output, diagnostic, &context);
        Check(context.Budget.StepsDrawn() <= TScriptWorkBudget::MaxSteps + 1);
        if (!applied) {
            Check(output == input);
            Check(diagnostic == "Internal JS runtime found no script blocks"
                || diagnostic == "Internal JS runtime found no supported DOM mutations"
                || diagnostic == ScriptPassWorkLimitText);
        }
        THtmlViewerJavaScriptResult result;
        Check(ApplyJavaScriptRuntime(input, options, result) == result.Applied);
    } catch (const Velmora::Core::Exception&) {
    }
    return 0;
}
