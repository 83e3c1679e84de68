#pragma once

// The interaction-time script event runtime, owned by the form state, which creates,
// clears, loads and dispatches through it. It keeps the loaded document's nodes,
// parents and element ids, the start-up dispatch results and the listener registry.
//
// Loading and dispatch are still stand-ins: LoadDocument indexes the tree but runs no
// script, and a dispatch to a known node succeeds with nothing invoked. A host or a test
// may play the part of the document's scripts through SetStandIn; what it registers
// through AddListener, RemoveListener and AbortSignal goes into the real registry.

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/ListenerRegistry.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

class THtmlViewerJavaScriptEventRuntime {
public:
    // What stands in for the document's scripts: OnLoad runs at the end of LoadDocument
    // (it may add start-up dispatches), OnDispatch inside every successful dispatch with
    // the live result (it may cancel, stop propagation or set custom validity messages).
    struct TStandIn {
        std::function<void(THtmlViewerJavaScriptEventRuntime&, std::string_view AHtml)> OnLoad;
        std::function<void(THtmlViewerDomEventResult&)> OnDispatch;
    };

    // Drops the document's maps and start-up dispatches (the stand-in stays).
    void Clear();
    // Learns the tree below ARoot: its node ids, their parents (the root's parent is the
    // window) and the element ids (trimmed, lower-cased, first in document order wins).
    void LoadDocument(std::string_view AHtml, const THtmlNode* ARoot);
    uint64_t DocumentNodeId() const { return FDocumentNodeId; }
    int32_t ListenerCount() const { return FListeners.ListenerCount(); }
    const std::vector<TScriptListenerRegistry::TListener>& Listeners() const { return FListeners.Listeners(); }
    int64_t StartupDispatchCount() const { return static_cast<int64_t>(FStartupDispatches.size()); }
    // AResult is emptied first; false for an index out of range.
    bool TryGetStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const;
    // AResult is emptied first; true when the type is not empty after trimming and the
    // target is a node of the loaded document, the document or the window.
    bool DispatchEvent(std::string_view AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
        THtmlViewerDomEventResult& AResult);
    bool TryFindElementNodeId(std::string_view AElementId, uint64_t& ANodeId) const;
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

    void SetStandIn(TStandIn AStandIn) { FStandIn = std::move(AStandIn); }

private:
    uint64_t FDocumentNodeId = 0;
    std::unordered_map<std::string, uint64_t> FNodeByElementId;
    std::unordered_map<uint64_t, uint64_t> FParentByNodeId;
    std::vector<THtmlViewerDomEventResult> FStartupDispatches;
    // The registry, with the aborted signals.
    TScriptListenerRegistry FListeners;
    TStandIn FStandIn;
};

}
