#pragma once

// How long a test waits for something it needs before it calls the wait a fault.
//
// A wait that ends as soon as its condition holds costs nothing when the test passes, so the
// deadline is long: only a real fault reaches it, never a busy machine. Every wait helper of
// the tests (event loops, peers' start-up, sockets, child processes, windows, screenshots)
// waits through WaitUntil, or at least for WaitDeadline(), and says what it awaited when the
// time runs out. On a machine slower than any seen so far, VELMORA_TEST_TIME_SCALE (a
// positive number) multiplies the deadline.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Velmora::TestWait {

// 60 s times VELMORA_TEST_TIME_SCALE (1 when unset or not a positive number).
inline std::chrono::milliseconds WaitDeadline()
{
    static const std::chrono::milliseconds deadline = [] {
        double scale = 1.0;
        if (const char* text = std::getenv("VELMORA_TEST_TIME_SCALE")) {
            char* end = nullptr;
            const double value = std::strtod(text, &end);
            if (end != text && value > 0)
                scale = value;
        }
        return std::chrono::milliseconds(static_cast<long long>(60000.0 * scale));
    }();
    return deadline;
}

// The deadline in whole seconds (at least 1), for tools and peers that take seconds.
inline int WaitDeadlineSeconds()
{
    const long long seconds = WaitDeadline().count() / 1000;
    return seconds < 1 ? 1 : static_cast<int>(seconds);
}

// The deadline in milliseconds, for the APIs that take an int (Qt's waits).
inline int WaitDeadlineMilliseconds()
{
    const long long milliseconds = WaitDeadline().count();
    return milliseconds > 0x7fffffff ? 0x7fffffff : static_cast<int>(milliseconds);
}

// Tries ACondition until it holds, running AStep between tries (AStep blocks briefly: it
// processes events or sleeps). When the deadline passes it tries once more, then writes
// what was awaited to the standard error and answers false.
template <typename TCondition, typename TStep>
bool WaitUntil(const char* AWhat, TCondition&& ACondition, TStep&& AStep)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + WaitDeadline();
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() >= end) {
            if (ACondition())
                return true;
            std::fprintf(stderr, "test wait: gave up after %lld s waiting for %s\n",
                static_cast<long long>(WaitDeadline().count() / 1000), AWhat ? AWhat : "a condition");
            return false;
        }
        AStep();
    }
    return true;
}

// The same, sleeping a few milliseconds between tries.
template <typename TCondition>
bool WaitUntil(const char* AWhat, TCondition&& ACondition)
{
    return WaitUntil(AWhat, ACondition, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

}
