#pragma once

// What the hostile-input benches print for one input: the best time of a few runs and
// the peak resident memory of a child process that does the work once (forked before the
// work grew the heap), beside the same for an ordinary input of the same size.

#include "ChildPeakMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace HostileFileBench {

struct TFigures {
    double Seconds = 0;
    long PeakKiB = 0;
};

inline TFigures Measure(const std::function<void()>& AWork, int ARuns = 3)
{
    TFigures figures;
    figures.PeakKiB = ChildPeakKiB(AWork);
    figures.Seconds = 1e9;
    for (int i = 0; i < ARuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        AWork();
        figures.Seconds = std::min(figures.Seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return figures;
}

// One line: the label, the input's size, the hostile and the ordinary figures and their
// ratio.
inline void PrintRow(const std::string& ALabel, size_t ABytes, const TFigures& AHostile, const TFigures& AOrdinary)
{
    std::printf("%-14s %9zu bytes  hostile %9.3f ms %8ld KiB   ordinary %9.3f ms %8ld KiB   time x%.2f\n", ALabel.c_str(), ABytes,
        AHostile.Seconds * 1e3, AHostile.PeakKiB, AOrdinary.Seconds * 1e3, AOrdinary.PeakKiB,
        AOrdinary.Seconds > 0 ? AHostile.Seconds / AOrdinary.Seconds : 0.0);
}

inline void PrintLoad()
{
    double load[3] = {};
    if (::getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

}
