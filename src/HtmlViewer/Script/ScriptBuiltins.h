#pragma once

// Members, method calls, indexing and construction of the built-in objects of the
// interaction-time script runtime: the Error family, Set and Map, Object.keys, values
// and entries, Array.from, and the properties and methods of arrays, strings, errors,
// Sets, Maps, iterators and plain objects. The surface is exactly this; every other
// member or call fails. Member names ignore ASCII case, except the property names of
// plain objects.

#include "HtmlViewer/Script/ScriptExpressions.h"

#include <string_view>
#include <vector>

namespace HtmlViewer {

// AMemberName is empty for a direct call of the value. AUpdatedTarget is meaningful
// only on success with ATargetChanged set (add, set, next).
bool TryEvaluateMember(const TSimpleEventValue& ATarget, std::string_view AMemberName, bool AIsCall,
    const std::vector<TSimpleEventValue>& AArguments, const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult,
    TSimpleEventValue& AUpdatedTarget, bool& ATargetChanged);
bool TryEvaluateIndex(const TSimpleEventValue& ATarget, const TSimpleEventValue& AIndex,
    const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult);
bool TryConstructBuiltin(std::string_view AName, const std::vector<TSimpleEventValue>& AArguments,
    const TScriptEvaluationSite& ASite, TSimpleEventValue& AResult);

// The built-in names an identifier may stand for (ASCII case ignored).
bool IsScriptBuiltinName(std::string_view AName);
bool IsScriptErrorTypeName(std::string_view AName);

}
