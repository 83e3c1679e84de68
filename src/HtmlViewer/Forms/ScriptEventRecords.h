#pragma once

// The records of one DOM event dispatch of the script event runtime: its result, the
// listener invocations and the custom-validity changes it reports.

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

}
