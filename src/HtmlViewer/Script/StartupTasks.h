#pragma once

// The start-up tasks of one script block: DOMContentLoaded handlers, microtasks and
// timers registered with an inline function, found by their written form and cut out
// of the block's text so that the prepare-time pass applies their bodies at their own
// moments.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

enum TSimpleScriptTaskKind : uint8_t { sstMicrotask, sstDomContentLoaded, sstTimer };

struct TSimpleScriptTask {
    std::string BodyText; // between the handler's braces, untrimmed
    int32_t DueTimeMs = 0; // the timer's delay; -1 marks a microtask that has run
    TSimpleScriptTaskKind Kind = sstMicrotask;
    int32_t Sequence = 0;
};

// Appends the block's tasks to ATasks (DOMContentLoaded handlers, then microtasks, then
// timers, each group in text order), numbering them from ANextSequence, and returns in
// ARemainingText the block without the registrations, each with its trailing blanks or
// semicolon. The three forms are matched case-blind:
//   [window. | document.] addEventListener('DOMContentLoaded', HANDLER)
//   [window.] queueMicrotask(HANDLER)
//   [window.] setTimeout(HANDLER, DIGITS)
// where HANDLER is "function (...) {BODY}" or "(...) => {BODY}" and BODY runs to the
// first closing brace that the rest of the form follows. A timer whose delay does not
// fit a 32-bit signed integer is never due: it is cut out but gives no task.
// Registrations that lie inside another one are tasks of their own; the text removed is
// the union of all registrations. Work is linear in the length of the text.
void ExtractSimpleStartupTasks(std::string_view AScriptText, std::vector<TSimpleScriptTask>& ATasks,
    int32_t& ANextSequence, std::string& ARemainingText);

}
