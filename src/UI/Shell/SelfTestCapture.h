#pragma once

// What the built-in self-test runs share: one pump step (waiting events and posted calls,
// then a short sleep), a wait for a condition against a wall-clock deadline, and the
// capture of a window's client area into a PNG file.
//
// Main thread only.

#include <functional>
#include <string>

class QWidget;

namespace Velmora::UI {

// The reserved, never resolving domain of the self-tests' synthetic addresses.
inline constexpr const char* SelfTestDomain = "selftest.velmora.invalid";

// processEvents and sendPostedEvents, then a sleep of ASleepMs milliseconds.
void SelfTestPump(int ASleepMs = 5);
// Pumps with ASleepMs sleeps until ADone answers true or ATimeoutMs have passed; true
// when it got there.
bool SelfTestWaitFor(const std::function<bool()>& ADone, int ATimeoutMs, int ASleepMs = 25);
// The window's client area painted into an image cleared to transparent, saved as
// AFolder/AFileName; false when the window is missing or the file cannot be written.
bool SaveFormScreenshot(QWidget* AWindow, const std::string& AFolder, const std::string& AFileName);

}
