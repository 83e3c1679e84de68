#pragma once

// The Outlook categories of Exchange mail items as local categories and message
// assignments. Categories missing locally are created under a stable id of their
// lower-case name, with a colour guessed from words in the name.

#include "Application/Contracts.h"
#include "Infrastructure/Ews/EwsTypes.h"

#include <cstdint>
#include <string_view>

namespace Velmora::Infrastructure {

// Red, orange, yellow, green or purple when the name holds one of their words (in
// German, English, French, Spanish or Italian), else blue.
uint32_t CategoryColorForName(std::string_view AName);

// Makes the message's category assignments equal to the item's category names; nothing
// happens without a repository. Repository errors propagate.
void SynchronizeMessageCategories(Application::ICategoryRepository* ACategories, const TEwsMailItem& AItem);

}
