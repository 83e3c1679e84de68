/*
 * Checks which environment values switch a self-test mode on and which switch wins when several
 * are set. Each case starts from a TCleanSwitches object, sets its variables through Env and then
 * asks the function under test. When the object goes out of scope, the variables get back the
 * values they had before.
 */
#include "Core/SelfTestModes.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmora::Core;

namespace {

// Clears every switch for the test, then sets the given ones.
struct TCleanSwitches {
    TCleanSwitches()
    {
        for (const TSelfTestSwitch& entry : SelfTestSwitches())
            Env.Clear(std::string(entry.Name));
    }
    ScopedEnvironment Env;
};

TEST(SelfTestModes, ValuesThatSwitchAModeOnOrNot)
{
    // Two rules show in the rows: VELMORA_STARTUP_SMOKE needs exactly "1", so " 1" and "true"
    // leave it off, while the message id and ribbon folder switches take other text but not a
    // blank or empty value.
    struct TCase {
        const char* Name;
        const char* Value;
        bool On;
    } cases[] = {
        {"VELMORA_STARTUP_SMOKE", "1", true},
        {"VELMORA_STARTUP_SMOKE", " 1", false},
        {"VELMORA_STARTUP_SMOKE", "true", false},
        {"VELMORA_STARTUP_SMOKE", "0", false},
        {"VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "1", true},
        {"VELMORA_DIALOG_SMOKE", "1", true},
        {"VELMORA_EDITOR_SMOKE", "1", true},
        {"VELMORA_MESSAGE_OPEN_SMOKE", "1", true},
        {"VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", "synthetic-1", true},
        {"VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", " \t ", false},
        {"VELMORA_REPLY_SMOKE_MESSAGE_ID", "x", true},
        {"VELMORA_RIBBON_SMOKE_DIR", "/tmp/shots", true},
        {"VELMORA_RIBBON_SMOKE_DIR", "", false},
        // Companions of a run are no switches of their own.
        {"VELMORA_REPLY_SMOKE_RESULT", "/tmp/result", false},
        {"VELMORA_HTML_SCROLL_SMOKE_DIR", "/tmp/shots", false},
        {"VELMORA_DIALOG_SMOKE_DIR", "/tmp/shots", false},
    };
    for (const TCase& c : cases) {
        // Built anew for each row, since a switch left on by an earlier row would make the later
        // "off" rows fail.
        TCleanSwitches clean;
        clean.Env.Set(c.Name, c.Value);
        EXPECT_EQ(IsSelfTestModeActive(), c.On) << c.Name << "=" << c.Value;
    }
}

TEST(SelfTestModes, TheFirstSwitchInOrderDecides)
{
    TCleanSwitches clean;
    EXPECT_EQ(ActiveSelfTestSwitch(), "");
    clean.Env.Set("VELMORA_RIBBON_SMOKE_DIR", "/tmp/shots");
    EXPECT_EQ(ActiveSelfTestSwitch(), "VELMORA_RIBBON_SMOKE_DIR");
    // This switch is set last and still wins, so the order of the switches counts and not the
    // order of setting them.
    clean.Env.Set("VELMORA_STARTUP_SMOKE", "1");
    EXPECT_EQ(ActiveSelfTestSwitch(), "VELMORA_STARTUP_SMOKE");
}

}
