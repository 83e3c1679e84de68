/*
 * Tests the process environment against a fixed, ordered table of switches and gives back the name
 * of the first one that is on. The environment is read anew on every call, so an answer follows a
 * change made while the process runs.
 */
#include "Core/SelfTestModes.h"

#include "Core/Utf8.h"

#include <array>
#include <cstdlib>
#include <string>

namespace Velmora::Core {

namespace {

constexpr std::array<TSelfTestSwitch, 8> Switches {{
    {"VELMORA_STARTUP_SMOKE", stkIsOne},
    {"VELMORA_LIVE_PROFILE_STARTUP_SMOKE", stkIsOne},
    {"VELMORA_DIALOG_SMOKE", stkIsOne},
    {"VELMORA_EDITOR_SMOKE", stkIsOne},
    {"VELMORA_MESSAGE_OPEN_SMOKE", stkIsOne},
    {"VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", stkNotBlank},
    {"VELMORA_REPLY_SMOKE_MESSAGE_ID", stkNotBlank},
    {"VELMORA_RIBBON_SMOKE_DIR", stkNotBlank},
}};

}

std::span<const TSelfTestSwitch> SelfTestSwitches() { return Switches; }

bool IsSelfTestSwitchOn(const TSelfTestSwitch& ASwitch)
{
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(ASwitch.Name).c_str());
    if (!value)
        return false;
    if (ASwitch.Kind == stkIsOne)
        return std::string_view(value) == "1";
    return !Trim(value).empty();
}

std::string_view ActiveSelfTestSwitch()
{
    for (const TSelfTestSwitch& entry : Switches)
        if (IsSelfTestSwitchOn(entry))
            return entry.Name;
    return {};
}

}
