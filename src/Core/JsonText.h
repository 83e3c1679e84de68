#pragma once

// The one JSON string form the program writes (request bodies, roaming documents, stored
// property texts): '"' and '\' escaped, \b \t \n \f \r as one-letter escapes, every other
// character below U+0020 or above U+007F as \uXXXX with upper-case hexadecimal digits (a
// UTF-16 surrogate pair above U+FFFF). The output is pure ASCII whatever the input holds;
// malformed UTF-8 is written as U+FFFD.

#include <string>
#include <string_view>

namespace Velmora::Core {

// Appends AText as one JSON string literal, quotes included.
void AppendAsciiJsonString(std::string& AOut, std::string_view AText);

}
