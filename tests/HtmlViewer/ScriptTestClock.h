#pragma once

// The clock of a script work budget that stands still. A case that checks what a script
// does, or one of the budget's other limits, must not end at the 200 ms deadline because a
// busy machine ran it slowly; the deadline itself is tested with clocks the cases move.

#include <cstdint>

namespace HtmlViewer {

inline int64_t StoppedScriptClock()
{
    return 0;
}

}
