#pragma once

// The start modes of the program, read from the environment each time they are needed
// (never cached), and the single-instance name that fits them.
//
// A switch counts as set when its value is exactly "1" (" 1", "yes" and "true" do
// not count); a path counts as set when it is not blank after trimming, and the
// trimmed value is what is used.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::UI {

// The base instance name: the logon's local namespace, the product's fixed name.
inline constexpr std::string_view SingleInstanceBaseName = "Local\\Tervane.Brimvale.{C11E8F3A-F4B0-49B4-A129-E7F10A28A21E}";

bool IsStartSwitchSet(const char* AVariable);
// The trimmed value, empty when unset or blank.
std::string StartPath(const char* AVariable);
inline bool IsStartPathSet(const char* AVariable) { return !StartPath(AVariable).empty(); }

// VELMORA_STORAGE_REOPEN_SMOKE set and VELMORA_STARTUP_SMOKE_RESULT naming a file.
bool IsStorageReopenSelfTest();
// The headless start-up self-test runs instead of the user interface.
bool IsHeadlessStartupSelfTest();
// The base name, with ".StartupSmoke", ".DialogSmoke" or ".RibbonSmoke" for the
// self-test start modes (the first rule that holds decides).
std::string SingleInstanceName();
// The built-in run the main window's first show starts in a self-test mode: the first of
// this order whose switch is on.
enum TVelSelfTestRun : uint8_t {
    strNone,
    // VELMORA_STARTUP_SMOKE or VELMORA_LIVE_PROFILE_STARTUP_SMOKE is 1.
    strStartup,
    // VELMORA_DIALOG_SMOKE is 1.
    strDialog,
    // VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID is not blank.
    strHtmlScroll,
    // VELMORA_REPLY_SMOKE_MESSAGE_ID is not blank.
    strReply,
    // VELMORA_EDITOR_SMOKE is 1.
    strEditor,
    // VELMORA_MESSAGE_OPEN_SMOKE is 1.
    strMessageOpen,
    // VELMORA_RIBBON_SMOKE_DIR is not blank.
    strRibbon,
};
TVelSelfTestRun SelfTestRunToStart();

// The steps before the run: the push notifications are refreshed (their workers start)
// when working online outside the ribbon run; a pending outbox send is queued once when
// working online.
struct TVelSelfTestStartSteps {
    bool RefreshPushNotifications = false;
    bool QueueOutboxSend = false;
};
TVelSelfTestStartSteps SelfTestStartSteps(bool AWorkOffline, bool ARibbonRun, bool AOutboxSendPending);

// An error that escapes the event loop ends the process with exit code 1 instead of
// going on to the last-chance handler (VELMORA_DIALOG_SMOKE or VELMORA_EDITOR_SMOKE).
bool SwallowsEscapedErrors();

}
