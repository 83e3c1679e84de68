/*
 * Turns the listener list and dispatch results of a script event runtime into JSON text by plain
 * string concatenation. A TLoadedDumpTargets is built first from the runtime's id map, and every
 * node id then goes through its Name method to become a readable target. Both public functions
 * write a dispatch result through LoadedDumpResult, so the two outputs have the same shape. Keys
 * are written in a fixed order.
 */
#include "HtmlViewer/Script/LoadedScriptDump.h"

#include "HtmlViewer/Script/EventRuntime.h"

#include <cstdio>
#include <unordered_map>

namespace HtmlViewer {

namespace {

// Returns the text with its surrounding quotes, so callers add none. Bytes from 0x20 up, UTF-8
// included, are copied as they are unless they are a quote or a backslash.
std::string LoadedDumpQuoted(std::string_view AText)
{
    std::string out = "\"";
    for (const char c : AText) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // count as less than 0x20 and be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

const char* LoadedDumpFlag(bool AValue) { return AValue ? "true" : "false"; }

// Turns the runtime's map from element id to node around, so that a node can be looked up by its
// number.
class TLoadedDumpTargets {
public:
    explicit TLoadedDumpTargets(const THtmlViewerJavaScriptEventRuntime& ARuntime) : FDocument(ARuntime.DocumentNodeId())
    {
        // emplace does not overwrite, so a node listed under several ids keeps the one met first.
        for (const auto& [id, node] : ARuntime.NodeByElementId())
            FIds.emplace(node, id);
    }

    // The result is a finished JSON value, either a quoted string or a bare number, and must not
    // be quoted again.
    std::string Name(uint64_t ANodeId) const
    {
        if (ANodeId == WindowNodeId)
            return "\"window\"";
        // Node id 0 is never reported as the document, even when the runtime has no document node
        // and FDocument is 0 as well.
        if (ANodeId == FDocument && ANodeId != 0)
            return "\"document\"";
        const auto found = FIds.find(ANodeId);
        // The "#" keeps an element whose id is "window" or "document" apart from the real window
        // and document.
        if (found != FIds.end())
            return LoadedDumpQuoted("#" + found->second);
        return std::to_string(ANodeId);
    }

private:
    uint64_t FDocument;
    std::unordered_map<uint64_t, std::string> FIds;
};

const char* LoadedDumpDetailKind(THtmlViewerDomEventDetailKind AKind)
{
    switch (AKind) {
    case hdedUndefined:
        return "undefined";
    case hdedNull:
        return "null";
    case hdedBoolean:
        return "boolean";
    case hdedNumber:
        return "number";
    case hdedString:
        return "string";
    }
    // Reached only by a value outside the enumeration, which is written like undefined.
    return "undefined";
}

std::string LoadedDumpResult(const TLoadedDumpTargets& ATargets, const THtmlViewerDomEventResult& AResult)
{
    // Indexed by the Phase number of an invocation: 0 is capturing, 1 at-target, 2 bubbling. A
    // number of 3 or more is written as "?".
    static const char* phases[] = { "capturing", "at-target", "bubbling" };
    std::string out = "{\"type\":" + LoadedDumpQuoted(AResult.EventType) + ",\"target\":" + ATargets.Name(AResult.TargetNodeId)
        + ",\"bubbles\":" + LoadedDumpFlag(AResult.Bubbles) + ",\"cancelable\":" + LoadedDumpFlag(AResult.Cancelable)
        + ",\"composed\":" + LoadedDumpFlag(AResult.Composed) + ",\"isTrusted\":" + LoadedDumpFlag(AResult.IsTrusted)
        + ",\"detailKind\":\"" + LoadedDumpDetailKind(AResult.DetailKind) + "\",\"detailText\":"
        + LoadedDumpQuoted(AResult.DetailText) + ",\"invocations\":[";
    for (size_t i = 0; i < AResult.Invocations.size(); ++i) {
        const THtmlViewerDomEventInvocation& invocation = AResult.Invocations[i];
        // The std::string makes the first "+" a string concatenation; two character pointers
        // cannot be added.
        out += std::string(i ? "," : "") + "{\"currentTarget\":" + ATargets.Name(invocation.CurrentTargetNodeId)
            + ",\"phase\":\"" + (invocation.Phase < 3 ? phases[invocation.Phase] : "?")
            + "\",\"sequence\":" + std::to_string(invocation.ListenerSequence) + "}";
    }
    out += std::string("],\"defaultPrevented\":") + LoadedDumpFlag(AResult.DefaultPrevented)
        + ",\"dispatchReturnValue\":" + LoadedDumpFlag(AResult.DispatchReturnValue) + ",\"validity\":[";
    for (size_t i = 0; i < AResult.CustomValidityChanges.size(); ++i)
        out += std::string(i ? "," : "") + "{\"target\":" + ATargets.Name(AResult.CustomValidityChanges[i].TargetNodeId)
            + ",\"message\":" + LoadedDumpQuoted(AResult.CustomValidityChanges[i].MessageText) + "}";
    out += "],\"diagnostic\":" + LoadedDumpQuoted(AResult.DiagnosticText) + "}";
    return out;
}

}

std::string DumpScriptDispatchResult(
    const THtmlViewerJavaScriptEventRuntime& ARuntime, const THtmlViewerDomEventResult& AResult)
{
    // Builds the id table for this one call, at a cost that grows with the id map.
    return LoadedDumpResult(TLoadedDumpTargets(ARuntime), AResult);
}

std::string DumpLoadedScriptState(const THtmlViewerJavaScriptEventRuntime& ARuntime)
{
    // One table serves all listeners and start-up results below.
    const TLoadedDumpTargets targets(ARuntime);
    std::string out = "{\"listeners\":[";
    bool first = true;
    // Dead listeners are written too and can be told apart by their "removed" flag.
    for (const TScriptListenerRegistry::TListener& listener : ARuntime.Listeners()) {
        out += std::string(first ? "" : ",") + "{\"target\":" + targets.Name(listener.TargetNodeId)
            + ",\"type\":" + LoadedDumpQuoted(listener.EventType) + ",\"identity\":"
            + LoadedDumpQuoted(listener.CallbackIdentity) + ",\"event\":" + LoadedDumpQuoted(listener.EventObjectName)
            + ",\"capture\":" + LoadedDumpFlag(listener.Capture) + ",\"once\":" + LoadedDumpFlag(listener.Once)
            + ",\"passive\":" + LoadedDumpFlag(listener.Passive) + ",\"removed\":" + LoadedDumpFlag(listener.Removed)
            + ",\"signal\":" + LoadedDumpQuoted(listener.SignalIdentity)
            + ",\"sequence\":" + std::to_string(listener.Sequence)
            + ",\"sourceIndex\":" + std::to_string(listener.SourceIndex) + ",\"body\":"
            + LoadedDumpQuoted(listener.BodyText) + "}";
        first = false;
    }
    out += "],\"startup\":[";
    for (int32_t i = 0; i < ARuntime.StartupDispatchCount(); ++i) {
        THtmlViewerDomEventResult result;
        if (ARuntime.TryGetStartupDispatch(i, result))
            out += std::string(i ? "," : "") + LoadedDumpResult(targets, result);
    }
    out += "]}";
    return out;
}

}
