#pragma once

// The records the expansion of helper calls in listener bodies works with: a callback
// definition of the document's scripts, a call of one inside a listener body, and the
// steps of the helper lowering that turn such a call into the helper's code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct TSimpleEventCallbackDefinition {
    std::string BodyText;
    bool DirectlyCallable = false;
    std::string EventObjectName;
    std::string Identity;
    bool ImplicitReturn = false;
    std::string ParameterText;
};

// A call of a script-defined helper inside a listener body: the helper's name, the
// text of its first argument (the event), the rest of the argument list, and the
// 0-based byte range of the call in the body.
struct TSimpleEventHelperCallSite {
    std::string HelperName;
    std::string EventArgument;
    std::string ArgumentTail;
    size_t StartPosition = 0;
    size_t Length = 0;
};

// The three steps of the helper lowering that the expansion of helper calls goes
// through. An empty step finds no site, instantiates nothing and reduces nothing, so
// every body stays as written.
struct TScriptHelperLowering {
    std::function<std::vector<TSimpleEventHelperCallSite>(std::string_view ABody, std::string_view AEventObjectName)>
        CollectHelperCallSites;
    std::function<bool(const TSimpleEventCallbackDefinition& ADefinition, std::string_view AEventArgument,
        std::string_view AArgumentTail, std::string_view AChain, int32_t ADepth, std::string& AText)>
        InstantiateHelper;
    std::function<bool(std::string_view ACandidate, std::string_view AEventArgument, std::string& AExpression)>
        ReduceHelperBody;
};

}
