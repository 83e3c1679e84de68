#pragma once

// The program's self-test modes, switched on by environment variables. This is the one
// list that the application shell (which runs the self-tests) and the application
// context (which then picks the self-test credential vault) both read.
//
// In order, the first hit decides:
//   VELMORA_STARTUP_SMOKE, VELMORA_LIVE_PROFILE_STARTUP_SMOKE, VELMORA_DIALOG_SMOKE,
//   VELMORA_EDITOR_SMOKE, VELMORA_MESSAGE_OPEN_SMOKE      on when the value is exactly "1"
//   VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID, VELMORA_REPLY_SMOKE_MESSAGE_ID,
//   VELMORA_RIBBON_SMOKE_DIR                             on when not blank after trimming
// A switch set to "true" or to " 1" does not count.

#include <span>
#include <string_view>

namespace Velmora::Core {

enum TSelfTestSwitchKind : unsigned char {
    stkIsOne,    // the value is exactly "1"
    stkNotBlank, // the value is not blank after trimming
};

struct TSelfTestSwitch {
    std::string_view Name;
    TSelfTestSwitchKind Kind;
};

// The switches in the order they are tested.
std::span<const TSelfTestSwitch> SelfTestSwitches();
// Whether the switch is on in the process's environment.
bool IsSelfTestSwitchOn(const TSelfTestSwitch& ASwitch);
// The name of the first switch that is on, or empty when no self-test mode runs.
std::string_view ActiveSelfTestSwitch();
inline bool IsSelfTestModeActive() { return !ActiveSelfTestSwitch().empty(); }

}
