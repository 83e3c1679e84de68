#pragma once

// Hash and equality over texts for unordered maps keyed by std::string that are looked
// up with a std::string_view, without building a string for the look-up.

#include <cstddef>
#include <functional>
#include <string_view>

namespace HtmlViewer {

struct TTextHash {
    using is_transparent = void;
    size_t operator()(std::string_view AText) const { return std::hash<std::string_view> {}(AText); }
};

struct TTextEqual {
    using is_transparent = void;
    bool operator()(std::string_view A, std::string_view B) const { return A == B; }
};

}
