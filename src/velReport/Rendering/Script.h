#pragma once
// The report's script during a render pass: the report, its bands and their objects are
// shown to the script as named proxy objects, four report functions are registered, the
// script's main block runs and the event routines named by bands and objects are called.
// Every engine failure comes back as an EvrError that names the element and the event.
//
// Scripts come with report files from outside, so they reach only the proxies' listed
// members (never the model objects behind them), property writes go through the
// non-interactive entry (no "file:" reads), and a pass is bounded by the step limit, the
// engine's memory budget and a wall-clock limit.

#include "velReport/Data/Values.h"
#include "velReport/Document/Report.h"
#include "velReport/Rendering/RenderEngine.h"
#include "velPascalScript/Engine.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace velReport {

using TvrScriptValueFunc = std::function<TvrValue(const std::string& AExpression)>;
using TvrScriptIntFunc = std::function<int32_t()>;

// What a script sees of a band or an object.
class TvrScriptElement final : public velPascalScript::TvpsObject {
public:
    explicit TvrScriptElement(TvrElement& AElement) : FElement(AElement) {}
    velPascalScript::TvpsText ClassName() const override { return u"TvrScriptElement"; }
    const velPascalScript::TvpsClassInfo* ClassInfo() const override;

    TvrElement& Element() const { return FElement; }
    // Where the element keeps the name of its before-print routine (a band's or an
    // object's), found once as the proxy is made; nullptr for other elements.
    const std::string* BeforePrintRoutine = nullptr;
    // The value text of the row whose key is AKey exactly; EvrError when there is none.
    std::string GetProp(const std::string& AKey) const;
    // Through the element's SetProperty; EvrError when it does not take the key.
    void SetProp(const std::string& AKey, const std::string& AValue);

private:
    TvrElement& FElement;
};

// What a script sees of the report: its title and the page numbers of the pass.
class TvrScriptReport final : public velPascalScript::TvpsObject {
public:
    explicit TvrScriptReport(TvrReport& AReport) : FReport(AReport) {}
    velPascalScript::TvpsText ClassName() const override { return u"TvrScriptReport"; }
    const velPascalScript::TvpsClassInfo* ClassInfo() const override;

    TvrReport& FReport;
    int32_t FPage = 0;
    int32_t FPageCount = 0;
};

// True when the report has script text or names an event routine anywhere: only then does
// a render pass need a bridge.
bool VrReportUsesScript(const TvrReport& AReport);

class TvrReportScript {
public:
    // The wall-clock limit of one pass: the user interface cannot stop a script while it
    // renders.
    static constexpr int64_t DefaultTimeLimitMs = 10000;

    TvrReportScript(TvrReport& AReport, TvrScriptValueFunc AValue, TvrScriptIntFunc APage, TvrScriptIntFunc ALine,
                    TvrScriptIntFunc APageCount, bool ACompile);
    ~TvrReportScript();
    TvrReportScript(const TvrReportScript&) = delete;
    TvrReportScript& operator=(const TvrReportScript&) = delete;

    static bool CheckScript(TvrReport& AReport, velPascalScript::TvpsErrorInfo& AError);
    static std::vector<std::string> EventRoutines(TvrReport& AReport);

    void RunMain();
    void BeforePrint(TvrElement& AElement);
    void AfterPrint(TvrBand& ABand);
    bool TryGetVariable(const std::string& AName, TvrValue& AValue) const;
    void SetPage(int32_t APage, int32_t APageCount);
    // Restarts the pass's wall-clock limit with another length (0: none).
    void StartTimeLimit(int64_t AMilliseconds) { FScript.StartTimeLimit(AMilliseconds); }

    velPascalScript::TvelPascalScript& Engine() { return FScript; }

private:
    TvrScriptElement& Proxy(TvrElement& AElement);
    // AWhen completes the element's name to the context of an error message, which is
    // built only when there is one.
    void CallEvent(const std::string& ARoutine, TvrScriptElement& AProxy, const char* AWhen);
    [[noreturn]] void RaiseReportError(const std::string& AContext) const;

    velPascalScript::TvelPascalScript FScript;
    std::unordered_map<const TvrElement*, std::unique_ptr<TvrScriptElement>> FProxies;
    std::unique_ptr<TvrScriptReport> FReportProxy;
    std::unordered_map<std::string, velPascalScript::TvpsRoutineInfo> FRoutineCache;
    TvrScriptValueFunc FValue;
    TvrScriptIntFunc FPage;
    TvrScriptIntFunc FLine;
};

// The bridge as the render engine's script for one pass: the engine's factory makes one for
// every scripted pass over that pass's render copy.
class TvrBridgeRenderScript final : public IvrRenderScript {
public:
    TvrBridgeRenderScript(TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks);

    void RunMain() override { FBridge.RunMain(); }
    void BeforePrint(TvrElement& AElement) override { FBridge.BeforePrint(AElement); }
    void AfterPrint(TvrBand& ABand) override { FBridge.AfterPrint(ABand); }
    bool TryGetVariable(const std::string& AName, TvrValue& AValue) override { return FBridge.TryGetVariable(AName, AValue); }
    void SetPage(int APage, int APageCount) override { FBridge.SetPage(APage, APageCount); }

    TvrReportScript& Bridge() { return FBridge; }

private:
    TvrReportScript FBridge;
};

// The engine's default script factory.
std::unique_ptr<IvrRenderScript> VrCreateBridgeRenderScript(TvrReport& ACopy, const TvrRenderScriptCallbacks& ACallbacks);

// Report values and script values, both ways.
velPascalScript::TvpsValue VrToScriptValue(const TvrValue& AValue);
TvrValue VrFromScriptValue(const velPascalScript::TvpsValue& AValue);

} // namespace velReport
