#pragma once

// Where the shell finds the language library, beside the running program. The catalogue
// itself and its text lookups are the user interface's (UI/Views/UiLocalization.h).

#include "UI/Views/UiLocalization.h"

#include <string>

namespace Velmora::UI {

// The folder "Languages" beside the running program.
std::string ProgramLanguageFolder();
// The running program's folder.
std::string ProgramFolder();

}
