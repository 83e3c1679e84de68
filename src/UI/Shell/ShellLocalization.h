#pragma once

// Where the shell finds the language library, beside the running program. The catalogue
// itself and its text lookups are the user interface's (UI/Views/UiLocalization.h).

#include "UI/Views/UiLocalization.h"

#include <string>

namespace Velmora::Application {
struct TComposeQuoteLabels;
}

namespace Velmora::UI {

// The quote labels and subject prefixes of replies and forwards in the interface language.
Application::TComposeQuoteLabels LocalizedQuoteLabels();

// The folder "Languages" beside the running program.
std::string ProgramLanguageFolder();
// The running program's folder.
std::string ProgramFolder();

}
