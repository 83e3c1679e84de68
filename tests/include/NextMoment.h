#pragma once

// Waits until the clock shows its next millisecond, the unit a queued local change keeps
// its time in: the user's next change is then of a later moment, as a person's is.

#include "Core/DateTime.h"

#include <string>
#include <thread>

namespace Velmora::Testing {

inline void NextMoment()
{
    const std::string now = Core::TDateTime::Now().ToIso8601();
    while (Core::TDateTime::Now().ToIso8601() == now)
        std::this_thread::yield();
}

}
