#pragma once

// A count of the steps that the scans over outside input (mail text, markup, server
// lines) take on this thread. Each scan adds what it stepped over; tests read the
// difference around a call to show that the work grows linearly with the input, with
// no clock involved. Counting is one addition per scan or per matched item.

#include <cstdint>

namespace Velmora::Core {

inline thread_local uint64_t ScanWorkSteps = 0;

inline void CountScanWork(uint64_t ASteps) { ScanWorkSteps += ASteps; }

// Steps counted on this thread while AWork runs.
template <typename TWork>
uint64_t MeasureScanWork(TWork&& AWork)
{
    const uint64_t before = ScanWorkSteps;
    AWork();
    return ScanWorkSteps - before;
}

}
