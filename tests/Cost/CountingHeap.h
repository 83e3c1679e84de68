#pragma once

// The live heap of the whole process (CountingHeap.cpp replaces the C library's
// allocation functions in the cost driver).

#include <cstdint>

namespace CostHeap {

int64_t LiveBytes();
// The highest live figure since the last ResetPeak.
int64_t PeakBytes();
// Starts a new peak at the bytes live now.
void ResetPeak();

}
