#pragma once

// The start modes of the program, read from the environment each time they are needed
// (never cached), and the single-instance name that fits them.
//
// A switch counts as set when its value is exactly "1" (" 1", "yes" and "true" do
// not count); a path counts as set when it is not blank after trimming, and the
// trimmed value is what is used.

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
// An error that escapes the event loop ends the process with exit code 1 instead of
// going on to the last-chance handler (VELMORA_DIALOG_SMOKE or VELMORA_EDITOR_SMOKE).
bool SwallowsEscapedErrors();

}
