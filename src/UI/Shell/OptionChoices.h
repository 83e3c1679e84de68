#pragma once

// The rules of the File view's option choices, apart from the controls: the fixed lists,
// typed sizes and the language a choice stands for.

#include "Core/Localization.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

inline constexpr std::array<const char*, 8> OptionFontFamilies { "Aptos", "Arial", "Calibri", "Courier New", "Georgia",
    "Tervane Sans", "Tahoma", "Times New Roman" };
inline constexpr std::array<int32_t, 11> OptionTypographySizes { 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20 };
inline constexpr std::array<int32_t, 12> OptionComposeSizes { 8, 9, 10, 11, 12, 14, 15, 16, 18, 20, 24, 36 };

// A typed size: its whole number (blanks around it allowed), else the default; then
// clamped to AMin..AMax.
int32_t OptionSizeFromText(std::string_view AText, int32_t ADefault, int32_t AMin, int32_t AMax);

// A language's item in the list: its native name, " (", its tag and ")".
std::string LanguageOptionText(const Core::TVelmoraLanguageInfo& ALanguage);

// What a language choice stands for: "auto" for item 0, the automatic item's text or
// "auto" typed; else the tag of the first language (in list order) at the item's position,
// with the item's text, or whose tag the text is in canonical form (letter case ignored
// throughout); nothing when no language matches.
std::optional<std::string> LanguageOptionTag(int AIndex, std::string_view AText, std::string_view AAutomaticText,
    const std::vector<Core::TVelmoraLanguageInfo>& ALanguages);

}
