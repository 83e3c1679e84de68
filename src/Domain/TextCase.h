#pragma once

// Lower-casing by Unicode's rules for texts such as mailbox addresses, where letters
// beyond ASCII must fold too. The root locale is used, so "I" becomes "i" whatever the
// user's language (no Turkish dotless i).

#include <string>
#include <string_view>

namespace Velmora::Domain {

std::string LinguisticLowerCase(std::string_view AText);

}
