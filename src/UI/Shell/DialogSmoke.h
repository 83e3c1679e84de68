#pragma once

// The dialog self-test's checks that need no window, with the messages its failures raise.

#include <string>

namespace Velmora::UI {

inline constexpr const char* DialogSmokePromptOrderError
    = "Confirmation dialogs do not place the default affirmative button left of the negative button.";
inline constexpr const char* DialogSmokeRecipientPreserveError
    = "The Compose recipient field did not preserve semicolon-separated addresses.";
inline constexpr const char* DialogSmokeRecipientChipError = "The Compose recipient field did not commit completed addresses as chips.";

// OK is the default button, cancel the cancel button, and OK stands left of cancel.
bool DialogSmokePromptOrderOk(bool AOkIsDefault, bool ACancelIsCancel, int AOkLeft, int ACancelLeft);
// The recipient text read back is exactly what was set, and nothing is left pending.
bool DialogSmokeRecipientsPreserved(const std::string& ASet, const std::string& AReadBack);
bool DialogSmokeRecipientsCommitted(const std::string& APending);

}
