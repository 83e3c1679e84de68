#pragma once

// JSON read into nlohmann's ordered_json in time in proportion to the text. The library's
// own parser looks every member name up in the members before it (its ordered map is a
// vector searched from the front), so an object of n members costs n^2/2 comparisons;
// this one finds names through a hash index once an object has more than a few.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <limits>
#include <string_view>

namespace Velmora::Core {

// The parsed text, as nlohmann::ordered_json::parse gives it: members keep the order of
// the text, a repeated name keeps its first place and takes its last value, and a text
// that is no JSON (or nests deeper than AMaxDepth) gives a discarded value; never raises.
nlohmann::ordered_json ParseOrderedJson(std::string_view AText, size_t AMaxDepth = std::numeric_limits<size_t>::max());

}
