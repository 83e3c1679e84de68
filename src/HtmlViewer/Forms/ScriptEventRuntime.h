#pragma once

// The event runtime of the script subset as the form state sees it: the records of one
// DOM event dispatch and the runtime object the form state creates, clears, loads and
// dispatches through.
//
// The script subset itself is not part of the program yet. Until it is, this runtime is
// a stand-in with the runtime's interface: it learns the nodes, parents and element ids
// of the loaded document, has no listeners and runs no script, so every dispatch to a
// known node succeeds with nothing invoked and no start-up dispatches exist. A host or a
// test may play the part of the document's listeners through SetStandIn.

#include "HtmlViewer/Script/ListenerRegistry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

enum THtmlViewerDomEventPhase : uint8_t { hdepCapturing, hdepAtTarget, hdepBubbling };
enum THtmlViewerDomEventDetailKind : uint8_t { hdedUndefined, hdedNull, hdedBoolean, hdedNumber, hdedString };

// The target id that stands for the window object.
inline constexpr uint64_t WindowNodeId = UINT64_MAX;

struct THtmlViewerDomEventInvocation {
    std::string EventType;
    uint64_t TargetNodeId = 0;
    uint64_t CurrentTargetNodeId = 0;
    THtmlViewerDomEventPhase Phase = hdepCapturing;
    int32_t ListenerSequence = 0;
    bool Capture = false;
};

// A custom validity message a listener set on a control; empty clears it.
struct THtmlViewerDomCustomValidityChange {
    uint64_t TargetNodeId = 0;
    std::string MessageText;
};

struct THtmlViewerDomEventResult {
    bool Bubbles = false;
    bool Cancelable = false;
    bool Composed = false;
    bool DefaultPrevented = false;
    THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
    std::string DetailText;
    bool DispatchReturnValue = false;
    std::string EventType;
    bool PropagationStopped = false;
    bool ImmediatePropagationStopped = false;
    bool IsTrusted = false;
    uint64_t TargetNodeId = 0;
    std::vector<THtmlViewerDomEventInvocation> Invocations;
    std::vector<THtmlViewerDomCustomValidityChange> CustomValidityChanges;
    std::string DiagnosticText;
};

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
