#pragma once

// A private X display with openbox for the window-manager tests, and the few X tools the
// cases read window state with.

#include <functional>
#include <string>
#include <sys/types.h>

class WmSession {
public:
    bool Start();
    void Stop();
    const std::string& Display() const { return FDisplay; }
    static bool& Available();

private:
    pid_t FXvfb = -1;
    pid_t FOpenbox = -1;
    std::string FDisplay;
};

// Runs a command line on the session's display and returns its standard output.
std::string RunTool(const std::string& ACommand);
// Processes Qt events until the condition holds or the tests' shared deadline passes (then
// it names AWhat); answers the condition.
bool WaitFor(const std::function<bool()>& ACondition, const char* AWhat = "a window-manager event");
