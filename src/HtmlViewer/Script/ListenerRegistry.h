#pragma once

// The listener registry of the interaction-time script runtime: which listeners a
// loaded document registered, with the add, remove and abort rules. Entries leave the
// list only through Clear; removal, abort and the once rule mark them dead. Two live
// listeners never share an identity (target, type and callback ignoring ASCII case,
// capture flag); the identities are hashed, so registering stays linear. A document
// keeps at most MaxLiveListeners live listeners: hostile markup cannot make dispatch
// walk an unbounded list.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace HtmlViewer {

class TScriptListenerRegistry {
public:
    static constexpr int32_t MaxLiveListeners = 1024;

    struct TListener {
        std::string BodyText;
        bool Capture = false;
        std::string CallbackIdentity;
        std::string EventObjectName;
        std::string EventType; // trimmed, lower-cased
        bool Once = false;
        bool Passive = false;
        bool Removed = false;
        int32_t Sequence = 0;
        std::string SignalIdentity;
        int32_t SourceIndex = 0;
        uint64_t TargetNodeId = 0;
    };

    void Clear();

    // Adds the listener unless the target is 0, the type or callback identity is empty
    // after trimming, the signal was aborted, a live listener has the same identity, or
    // the document already has MaxLiveListeners live listeners (traced).
    void AddListener(uint64_t ATargetNodeId, std::string_view AEventType, std::string_view ACallbackIdentity,
        std::string_view AEventObjectName, std::string_view ABodyText, std::string_view AOptionsText,
        std::string_view ASignalIdentity, int32_t ASourceIndex);
    void RemoveListener(
        uint64_t ATargetNodeId, std::string_view AEventType, std::string_view ACallbackIdentity, std::string_view AOptionsText);
    void AbortSignal(std::string_view ASignalIdentity);
    // Marks one listener dead (the once rule).
    void MarkRemoved(size_t AIndex);

    // Orders the list by source position (equal positions keep registration order) and
    // renumbers Sequence.
    void SortBySourceIndex();

    int32_t ListenerCount() const { return FLiveCount; }
    const std::vector<TListener>& Listeners() const { return FListeners; }
    bool IsSignalAborted(std::string_view ASignalIdentity) const;
    // The positions in Listeners() of every listener (dead ones too) on one target, in
    // list order, so that a dispatch does not walk the whole list for each node.
    const std::vector<size_t>& ListenersOf(uint64_t ATargetNodeId) const;

    // The capture, once and passive flags an options text asks for.
    static bool OptionsCapture(std::string_view AOptionsText);
    static bool OptionsOnce(std::string_view AOptionsText);
    static bool OptionsPassive(std::string_view AOptionsText);

private:
    static std::string IdentityKey(uint64_t ATarget, std::string_view AType, std::string_view ACallback, bool ACapture);
    void RebuildIndexes();

    std::unordered_set<std::string> FAbortedSignals;
    std::unordered_map<uint64_t, std::vector<size_t>> FByTarget;
    std::vector<TListener> FListeners;
    // Live listeners by identity, and by lower-cased signal identity.
    std::unordered_map<std::string, size_t> FLiveByIdentity;
    std::unordered_map<std::string, std::vector<size_t>> FLiveBySignal;
    int32_t FLiveCount = 0;
};

}
