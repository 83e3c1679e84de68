#pragma once

// The process's localisation catalogue as the windows use it: started once on the
// "Languages" folder beside the program with the user's language tag, then asked for
// texts by key with the German text of the call site as fallback. Before the catalogue
// is started, and for keys it does not know, the fallback comes back.

#include <string>
#include <string_view>

namespace Velmora::UI {

// Loads the language library and selects ATag ("auto" for the user's own language).
// Raises the library's errors; a catalogue that was started before stays in use then.
void InitializeLocalization(const std::string& ALanguageFolder, const std::string& ATag);
bool IsLocalizationInitialized();
std::string LocalizedText(std::string_view AKey, std::string_view AFallback);
// The folder "Languages" beside the running program.
std::string ProgramLanguageFolder();
// The running program's folder.
std::string ProgramFolder();

}
