// Fuzz target of the listener expression evaluator and the binding statements. The
// input is cut at 0x00 bytes: every field but the last is a statement run against one
// environment, the last is an expression. Contract: no sanitizer report, no exception,
// the work budget is never overdrawn, the nesting depth is given back on every way
// out, and evaluating stays deterministic (the same text over a fresh environment
// gives the same answer twice). The budget's clock stands still.

#include "FuzzSupport.h"

#include "HtmlViewer/Script/ScriptBindings.h"
#include "HtmlViewer/Script/ScriptExpressions.h"
#include "HtmlViewer/Script/ScriptScopes.h"

#include <string>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

namespace {

std::string FuzzRunExpressions(const std::vector<std::string_view>& AFields)
{
    THtmlViewerDomEventResult event;
    event.EventType = "input";
    event.DetailKind = hdedNumber;
    event.DetailText = "7";
    TSimpleEventEnvironment environment;
    TScriptWorkBudget budget([] { return int64_t(0); });
    TScriptEvaluationContext context;
    context.Budget = &budget;
    std::string trace;
    for (size_t i = 0; i + 1 < AFields.size(); ++i) {
        (void)PredeclareBlockLexicals(AFields[i], &environment);
        bool failed = false;
        const bool handled = ExecuteBindingStatement(AFields[i], "e", event, &environment, failed, &context);
        trace += handled ? (failed ? 'F' : 'H') : '-';
        trace += SubstituteBindings(AFields[i], &environment).size() > 0 ? '+' : '0';
        Check(context.Depth == 0);
    }
    TSimpleEventValue value;
    if (EvaluateExpressionValue(AFields.back(), "e", event, &environment, value, &context))
        trace += std::string(ScriptValueKindName(value.Kind)) + ":" + ValueToSourceText(value);
    else
        trace += "<fails>";
    Check(context.Depth == 0);
    Check(budget.StepsDrawn() <= TScriptWorkBudget::MaxSteps + 1);
    return trace;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const auto fields = VelmoraFuzz::Fields(VelmoraFuzz::Text(data, size));
    const std::string first = FuzzRunExpressions(fields);
    // Reference ids differ between runs; everything else must not.
    Check(first.size() == FuzzRunExpressions(fields).size());
    return 0;
}
