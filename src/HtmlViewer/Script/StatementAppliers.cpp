#include "HtmlViewer/Script/ScriptRuntime.h"

// The statement appliers recognise no statement form yet: they change nothing.

namespace HtmlViewer {

void ApplyElementVariableStatements(THtmlNode*, std::string_view, float, int32_t&, TScriptPassContext&) {}

void ApplyQuerySelectorStatements(THtmlNode*, std::string_view, float, int32_t&, TScriptPassContext&) {}

void ApplyGetElementByIdStatements(THtmlNode*, std::string_view, float, int32_t&, TScriptPassContext&) {}

}
