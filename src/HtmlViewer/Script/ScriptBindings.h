#pragma once

// The statements that change a local binding of a listener run: an update with "++" or
// "--", the declaration of one name with let, const or var, and an assignment (plain or
// compound) to a plain identifier. Every other statement is not run here; its text is
// passed on with the current values of the bindings it names written in as literals.

#include "HtmlViewer/Script/ScriptExpressions.h"

#include <string>
#include <string_view>

namespace HtmlViewer {

// True when the statement had one of the three forms (it was handled, successfully or
// not); AFailed tells whether it failed. Changes made before a failure remain.
bool ExecuteBindingStatement(std::string_view AStatement, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AEnvironment, bool& AFailed,
    TScriptEvaluationContext* AContext = nullptr);

// AText with every bound identifier outside strings and not after "." replaced by the
// source text of its value. A binding in its dead zone stays and sets the
// environment's access flag.
std::string SubstituteBindings(std::string_view AText, TSimpleEventEnvironment* AEnvironment);

}
