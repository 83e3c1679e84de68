#pragma once

// The interaction-time script event runtime, owned by the form state, which creates,
// clears, loads and dispatches through it. It keeps the loaded document's nodes,
// parents and element ids, the start-up dispatch results and the listener registry.
//
// A dispatch builds the event path from the target up to the window, runs the
// capturing, at-target and bubbling passes, executes each matching listener's body with
// the statement interpreter in an environment of its own, and reads the listener's
// effects on the event (cancelling, stopping propagation, custom validity messages)
// from the text the body executed. One dispatch draws from one work budget with a
// deadline on the runtime's clock; listeners that have not started when it has passed
// do not run.
//
// Loading runs no script either: LoadDocument indexes the tree and reads the
// registrations, removals, aborts and start-up dispatches from the shapes of the
// statements in the document's script blocks (DocumentLoad.h). A load that runs out of
// its work budget or deadline keeps the tree's maps but no listeners and no start-up
// results, so the page acts as if it had no scripts.

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ListenerRegistry.h"
#include "HtmlViewer/Script/ScriptBudget.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

class THtmlViewerJavaScriptEventRuntime {
public:
    // Sees every accepted dispatch's result once it is complete; it cannot change it.
    using TDispatchObserver = std::function<void(const THtmlViewerDomEventResult&)>;

    static constexpr int32_t MaxPathLength = 256;
    static constexpr int64_t DispatchDeadlineMs = 50;
    // The deadline of one load, its start-up dispatches included.
    static constexpr int64_t LoadDeadlineMs = 200;
    // The longest custom validity message and thrown-value text a dispatch hands on.
    static constexpr size_t MaxReportedTextUnits = 1024;

    // Drops the document's maps, listeners and start-up dispatches.
    void Clear();
    // Learns the tree below ARoot: its node ids, their parents (the root's parent is the
    // window) and the element ids (trimmed, lower-cased, first in document order wins);
    // then loads the listeners and start-up dispatches of the script blocks of AHtml,
    // whose ids, selectors and node ids are resolved against that tree. Nothing is
    // loaded when AHtml is blank or there is no root.
    void LoadDocument(std::string_view AHtml, const THtmlNode* ARoot);
    // Parses AHtml and loads its scripts against its own tree.
    void LoadHtml(std::string_view AHtml);
    uint64_t DocumentNodeId() const { return FDocumentNodeId; }
    int32_t ListenerCount() const { return FListeners.ListenerCount(); }
    const std::vector<TScriptListenerRegistry::TListener>& Listeners() const { return FListeners.Listeners(); }
    int64_t StartupDispatchCount() const { return static_cast<int64_t>(FStartupDispatches.size()); }
    // AResult is emptied first; false for an index out of range.
    bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const;
    // A trusted event without detail, as the user's actions raise them. AResult is
    // emptied first; true when the type is not empty after trimming and the target is a
    // node of the loaded document, the document or the window.
    bool DispatchEvent(std::string_view AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
        THtmlViewerDomEventResult& AResult);
    bool DispatchEventCore(std::string_view AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
        bool AComposed, bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind, std::string_view ADetailText,
        THtmlViewerDomEventResult& AResult);
    bool TryFindElementNodeId(std::string_view AElementId, uint64_t& ANodeId) const;
    // Trimmed, lower-cased element id to node id.
    const std::unordered_map<std::string, uint64_t>& NodeByElementId() const { return FNodeByElementId; }
    void AddStartupDispatch(const THtmlViewerDomEventResult& AResult) { FStartupDispatches.push_back(AResult); }
    // The registry operations of the load-time code (see TScriptListenerRegistry).
    void AddListener(uint64_t ATargetNodeId, std::string_view AEventType, std::string_view ACallbackIdentity,
        std::string_view AEventObjectName, std::string_view ABodyText, std::string_view AOptionsText,
        std::string_view ASignalIdentity, int32_t ASourceIndex)
    {
        FListeners.AddListener(ATargetNodeId, AEventType, ACallbackIdentity, AEventObjectName, ABodyText, AOptionsText,
            ASignalIdentity, ASourceIndex);
    }
    void RemoveListener(uint64_t ATargetNodeId, std::string_view AEventType, std::string_view ACallbackIdentity,
        std::string_view AOptionsText)
    {
        FListeners.RemoveListener(ATargetNodeId, AEventType, ACallbackIdentity, AOptionsText);
    }
    void AbortSignal(std::string_view ASignalIdentity) { FListeners.AbortSignal(ASignalIdentity); }

    // The steps that expand helper calls in listener bodies at registration (the
    // program's own lowering unless another is set); with empty steps every body is
    // registered as written.
    void SetHelperLowering(TScriptHelperLowering ALowering) { FHelperLowering = std::move(ALowering); }
    void SetDispatchObserver(TDispatchObserver AObserver) { FDispatchObserver = std::move(AObserver); }
    // The clock of the dispatch deadline (milliseconds); the steady clock without one.
    void SetClock(TScriptWorkBudget::TClock AClock) { FClock = std::move(AClock); }

private:
    struct TDispatchRun;
    struct TDocumentLoad;
    void InvokeListeners(uint64_t ATarget, uint64_t ACurrent, THtmlViewerDomEventPhase APhase, bool ACapture,
        TDispatchRun& ARun, THtmlViewerDomEventResult& AResult);
    void ExecuteListener(const TScriptListenerRegistry::TListener& AListener, uint64_t ATarget, uint64_t ACurrent,
        TDispatchRun& ARun, THtmlViewerDomEventResult& AResult);

    uint64_t FDocumentNodeId = 0;
    std::unordered_map<std::string, uint64_t> FNodeByElementId;
    std::unordered_map<uint64_t, uint64_t> FParentByNodeId;
    std::vector<THtmlViewerDomEventResult> FStartupDispatches;
    // The registry, with the aborted signals.
    TScriptListenerRegistry FListeners;
    TScriptHelperLowering FHelperLowering = ScriptHelperLowering();
    // While a load runs, its budget, which its start-up dispatches draw from as well.
    TScriptWorkBudget* FLoadBudget = nullptr;
    TDispatchObserver FDispatchObserver;
    TScriptWorkBudget::TClock FClock;
};

}
