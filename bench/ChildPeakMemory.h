#pragma once

// The peak resident memory of work done once in a child process, in KiB: the child forks
// before the work grows the heap, so what it prints is the work's, not the bench's.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

inline long ChildPeakKiB(const std::function<void()>& AWork)
{
    const pid_t child = ::fork();
    if (child == 0) {
        AWork();
        std::_Exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) < 0)
        return -1;
    return usage.ru_maxrss;
}
