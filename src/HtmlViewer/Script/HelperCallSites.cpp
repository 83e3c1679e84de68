// Helper calls in listener bodies: finding them, binding a helper's body to one call's
// arguments, and the program's lowering steps.

#include "HtmlViewer/Script/ArrayFolds.h"
#include "HtmlViewer/Script/DocumentLoad.h"
#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ScriptExpressions.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"

namespace HtmlViewer {

namespace {

bool CallSitesSameText(std::string_view A, std::string_view B) { return AsciiLower(A) == AsciiLower(B); }

// True when the identifier starting at AStart follows a "." (a property name).
bool CallSitesAfterDot(std::string_view AText, size_t AStart)
{
    // Steps back over whitespace first, so in "a . run" the name "run" still counts as a property.
    size_t at = AStart;
    while (at > 0 && IsScriptWhitespace(AText[at - 1]))
        --at;
    return at > 0 && AText[at - 1] == '.';
}

// AText with the identifier AName replaced, failing when the result passes the cap.
bool CallSitesReplace(std::string& AText, std::string_view AName, std::string_view AReplacement,
    THelperExpansionState& AState)
{
    AText = ReplaceIdentifier(AText, AName, AReplacement);
    // The work drawn is the length of the text after replacement, so replacements that make the
    // body grow cost more of the budget.
    return AState.WithinCap(AText) && AState.DrawWork(AText.size());
}

} // namespace

// Walks the body once and returns the calls in text order. Sites do not overlap: after an accepted
// call the scan resumes behind its closing bracket, so a helper call inside its arguments is not
// listed. InstantiateHelper expands those when it binds the arguments.
std::vector<TSimpleEventHelperCallSite> CollectHelperCallSites(
    std::string_view ABody, std::string_view AEventObjectName, const TSimpleEventCallbackTable& ACallbacks)
{
    std::vector<TSimpleEventHelperCallSite> sites;
    std::string_view eventName = TrimScriptText(AEventObjectName);
    if (eventName.empty())
        eventName = "event";
    // Comments and strings are stepped over by state, so a helper name written inside one is not
    // taken for a call.
    enum { normal, lineComment, blockComment, inString } state = normal;
    char quote = 0;
    size_t i = 0;
    while (i < ABody.size()) {
        const char c = ABody[i];
        switch (state) {
        case lineComment:
            if (c == '\n' || c == '\r')
                state = normal;
            ++i;
            continue;
        case blockComment:
            if (c == '*' && i + 1 < ABody.size() && ABody[i + 1] == '/') {
                state = normal;
                i += 2;
            } else {
                ++i;
            }
            continue;
        case inString:
            // An escape skips two characters, so an escaped quote does not end the string. This
            // can move the index past the end of the body, which the loop condition catches.
            if (c == '\\')
                i += 2;
            else {
                if (c == quote)
                    state = normal;
                ++i;
            }
            continue;
        case normal:
            break;
        }
        if (c == '/' && i + 1 < ABody.size() && (ABody[i + 1] == '/' || ABody[i + 1] == '*')) {
            state = ABody[i + 1] == '/' ? lineComment : blockComment;
            i += 2;
            continue;
        }
        if (IsScriptQuote(c)) {
            state = inString;
            quote = c;
            ++i;
            continue;
        }
        if (!IsScriptIdentifierStart(c)) {
            // Digits and the letters after them are one token, never a call.
            if (c >= '0' && c <= '9')
                while (i < ABody.size() && IsScriptIdentifierPart(ABody[i]))
                    ++i;
            else
                ++i;
            continue;
        }
        const size_t start = i;
        while (i < ABody.size() && IsScriptIdentifierPart(ABody[i]))
            ++i;
        const std::string_view name = ABody.substr(start, i - start);
        // The index already stands behind the name here and at the rejections below, so each of
        // them goes on scanning right after the name.
        if (CallSitesAfterDot(ABody, start))
            continue;
        // The callback table is looked up by lower-cased name, while the site keeps the name as
        // the body spells it.
        const auto found = ACallbacks.find(AsciiLower(name));
        if (found == ACallbacks.end() || !found->second.DirectlyCallable)
            continue;
        size_t open = i;
        SkipScriptWhitespace(ABody, open);
        size_t close = 0;
        if (open >= ABody.size() || !FindMatchingBracket(ABody, open, '(', ')', close))
            continue;
        std::vector<std::string> parts;
        if (!SplitTopLevelList(ABody.substr(open + 1, close - open - 1), parts) || parts.empty())
            continue;
        // Only a call that hands on the event as its first argument is a site. For
        // "outer(inner(event))" the first argument is "inner(event)", so "outer" is passed over
        // and the scan, resuming behind that name, still finds "inner".
        if (!CallSitesSameText(parts[0], eventName) && !CallSitesSameText(parts[0], "event"))
            continue;
        TSimpleEventHelperCallSite site;
        site.HelperName = std::string(name);
        site.EventArgument = parts[0];
        // Each further argument is added behind a comma. The tail is therefore empty for a call
        // with the event alone and otherwise starts with a comma, the form SplitArgumentTail
        // expects.
        for (size_t k = 1; k < parts.size(); ++k)
            site.ArgumentTail += "," + parts[k];
        site.StartPosition = start;
        // The length runs from the first letter of the name through the closing bracket: "f(e)" at
        // position 10 closes at 13 and has length 4.
        site.Length = close - start + 1;
        sites.push_back(std::move(site));
        i = close + 1;
    }
    return sites;
}

// An empty tail is a valid list of no arguments. A tail that does not start with a comma, or has
// nothing behind it, fails.
bool SplitArgumentTail(std::string_view ATail, std::vector<std::string>& AArguments)
{
    AArguments.clear();
    const std::string_view tail = TrimScriptText(ATail);
    if (tail.empty())
        return true;
    if (tail[0] != ',')
        return false;
    const std::string_view rest = TrimScriptText(tail.substr(1));
    if (rest.empty())
        return false;
    return SplitTopLevelList(rest, AArguments);
}

// Tries an argument out by evaluating it once against a made-up event, with the number 2 standing
// in for the names it uses. Only whether the evaluator succeeds matters; the value itself is
// dropped. InstantiateHelper refuses to paste an argument that fails here.
bool ProbeHelperArgument(std::string_view AText, std::string_view AEventObjectName)
{
    if (TrimScriptText(AText).empty())
        return false;
    THtmlViewerDomEventResult probe;
    probe.Bubbles = probe.Cancelable = probe.Composed = true;
    probe.DetailKind = hdedNumber;
    probe.DetailText = "2";
    probe.EventType = "probe";
    TSimpleEventEnvironment environment;
    TSimpleEventValue two = MakeNumberValue(2);
    two.StringValue = "2";
    const std::string_view eventName = TrimScriptText(AEventObjectName);
    size_t i = 0;
    while (i < AText.size()) {
        const char c = AText[i];
        if (IsScriptQuote(c)) {
            // Steps over a string literal, escapes included, so words inside it are not bound as
            // names.
            for (++i; i < AText.size() && AText[i] != c; ++i)
                if (AText[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        // A letter that follows an identifier character belongs to a longer token: the "e" in
        // "1e3" follows a digit and is not read as a name.
        if (!IsScriptIdentifierStart(c) || (i > 0 && IsScriptIdentifierPart(AText[i - 1]))) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < AText.size() && IsScriptIdentifierPart(AText[i]))
            ++i;
        const std::string name(AText.substr(start, i - start));
        if (CallSitesAfterDot(AText, start))
            continue;
        const std::string lower = AsciiLower(name);
        // The event's own name and the literal words are left unbound, so that the evaluator gives
        // them their own meaning instead of 2.
        if ((!eventName.empty() && lower == AsciiLower(eventName)) || lower == "event" || lower == "true"
            || lower == "false" || lower == "null" || lower == "undefined")
            continue;
        environment.Assign(name, two, true);
    }
    TSimpleEventValue value;
    return EvaluateExpressionValue(AText, eventName, probe, &environment, value);
}

// Turns a helper's body into text for one call by replacing its parameters with the call's
// arguments. The result is handed over only at the successful ends; on every failure AText stays
// empty and the call cannot be expanded.
bool InstantiateHelper(const TSimpleEventCallbackDefinition& ADefinition, std::string_view AEventArgument,
    std::string_view AArgumentTail, std::string_view AChain, int32_t ADepth, THelperExpansionState& AState,
    std::string& AText)
{
    AText.clear();
    if (!AState.DrawWork(ADefinition.BodyText.size() + AArgumentTail.size()))
        return false;
    std::string text = ADefinition.BodyText;
    // A helper without a parameter list can only have its event name replaced, so a call that
    // passes it more than the event fails.
    if (TrimScriptText(ADefinition.ParameterText).empty()) {
        if (!TrimScriptText(AArgumentTail).empty())
            return false;
        const std::string_view eventName = TrimScriptText(ADefinition.EventObjectName);
        if (!eventName.empty() && !CallSitesReplace(text, eventName, AEventArgument, AState))
            return false;
        AText = std::move(text);
        return true;
    }
    std::string arrayParameters, arrayTail, parameters, tail;
    // Array patterns are flattened first, and the object step works on that output, so parameters
    // and argument tail stay matched through both steps.
    if (!FlattenArrayPatternParameters(ADefinition.ParameterText, AArgumentTail, arrayParameters, arrayTail)
        || !FlattenObjectPatternParameters(arrayParameters, arrayTail, parameters, tail))
        return false;
    std::vector<std::string> names, defaults, arguments;
    int32_t restIndex = -1;
    if (!ParseHelperParameters(parameters, names, defaults, restIndex) || names.empty())
        return false;
    if (!SplitArgumentTail(tail, arguments))
        return false;
    // The first name is the event parameter and has no entry in the arguments, so parameter i
    // takes argument i - 1. Surplus arguments fail unless a rest parameter collects them.
    if (restIndex < 0 && arguments.size() > names.size() - 1)
        return false;
    std::vector<std::string> bound(names.size());
    bound[0] = std::string(AEventArgument);
    // Calls inside the arguments are expanded one level deeper, with this helper's identity added
    // to the chain.
    const std::string innerChain = std::string(AChain) + ADefinition.Identity + "|";
    const int32_t innerDepth = ADepth + 1;
    // An argument's own helper calls are expanded first; one of them meeting the cap
    // makes this instantiation meet it too.
    const auto expand = [&](const std::string& AValue, std::string_view AEventName, std::string& AResult) {
        const bool outerCap = AState.CapExceeded;
        // The flag is lowered so that a hit during this expansion can be told from an earlier one.
        // The hit counter is compared as well, and afterwards the earlier state is merged back so
        // that no hit is lost.
        AState.CapExceeded = false;
        const size_t before = AState.CapHits;
        AResult = ExpandHelperCalls(AValue, AEventName, innerChain, innerDepth, AState);
        const bool hit = AState.CapExceeded || AState.CapHits != before;
        AState.CapExceeded = outerCap || hit;
        return !hit && !AState.OutOfWork;
    };
    for (size_t i = 1; i < names.size(); ++i) {
        if (static_cast<int32_t>(i) == restIndex) {
            std::vector<std::string> values;
            // The rest parameter takes every argument from its own place on, possibly none. With
            // the parameters "e, a, ...r" and the arguments 1, 2, 3 it stands at index 2, starts
            // at argument 1 and collects 2 and 3.
            for (size_t k = i - 1; k < arguments.size(); ++k) {
                std::string value;
                if (!expand(arguments[k], AEventArgument, value) || !ProbeHelperArgument(value, AEventArgument))
                    return false;
                values.push_back(std::move(value));
            }
            std::string rewritten;
            if (!RewriteCollectionReferences(text, names[i], values, true, rewritten))
                return false;
            text = std::move(rewritten);
            if (!AState.WithinCap(text))
                return false;
            continue;
        }
        std::string value;
        bool useDefault = false;
        if (i - 1 < arguments.size()) {
            value = arguments[i - 1];
            // As in JavaScript, an explicit "undefined" selects the default. Without a default the
            // word itself is bound.
            useDefault = CallSitesSameText(TrimScriptText(value), "undefined") && !defaults[i].empty();
        } else {
            // An omitted argument without a default fails the instantiation; it is not filled in
            // as undefined.
            if (defaults[i].empty())
                return false;
            useDefault = true;
        }
        if (useDefault) {
            value = defaults[i];
            // A default may use the parameters before it, so their bound values are put in first.
            // The event parameter is left out of this loop, which is why the default is expanded
            // and probed under the helper's own event name.
            for (size_t k = 1; k < i; ++k)
                if (!CallSitesReplace(value, names[k], "(" + bound[k] + ")", AState))
                    return false;
            std::string expanded;
            if (!expand(value, names[0], expanded) || !ProbeHelperArgument(expanded, names[0]))
                return false;
            value = std::move(expanded);
        } else {
            std::string expanded;
            if (!expand(value, AEventArgument, expanded) || !ProbeHelperArgument(expanded, AEventArgument))
                return false;
            value = std::move(expanded);
        }
        bound[i] = value;
        // The brackets keep the argument one operand: "1+2" bound to n turns "n*3" into "(1+2)*3".
        if (!CallSitesReplace(text, names[i], "(" + value + ")", AState))
            return false;
    }
    // The event name is replaced last, so that it is also replaced where a pasted default mentions
    // it.
    if (!CallSitesReplace(text, names[0], AEventArgument, AState))
        return false;
    AText = std::move(text);
    return true;
}

TScriptHelperLowering ScriptHelperLowering()
{
    TScriptHelperLowering lowering;
    lowering.CollectHelperCallSites = &CollectHelperCallSites;
    lowering.InstantiateHelper = &InstantiateHelper;
    // ReduceHelperBody takes the expansion state as a pointer, so this step adapts the reference
    // it is given.
    lowering.ReduceHelperBody = [](std::string_view ACandidate, std::string_view AEventArgument,
                                    THelperExpansionState& AState, std::string& AExpression) {
        return ReduceHelperBody(ACandidate, AEventArgument, &AState, AExpression);
    };
    return lowering;
}

}
