#pragma once

// Replacing every occurrence of a text in one pass.

#include <string>
#include <string_view>

namespace Velmora::Core {

// Every occurrence of AFrom (ASCII letters compared without case) replaced by ATo, from
// left to right without overlaps; an empty AFrom changes nothing. Linear in the text.
std::string AsciiReplaceAllIgnoreCase(std::string_view AText, std::string_view AFrom, std::string_view ATo);

}
