/*
 * Turns what was typed or picked in an option field into a value to store: a size within bounds,
 * or a language tag. No state is kept between calls.
 */
#include "UI/Shell/OptionChoices.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>

namespace Velmora::UI {

namespace {

std::string_view TrimOptionText(std::string_view AText)
{
    const auto blank = [](char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\r' || AChar == '\n'; };
    while (!AText.empty() && blank(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back()))
        AText.remove_suffix(1);
    return AText;
}

bool OptionTextEquals(std::string_view ALeft, std::string_view ARight)
{
    return Core::AsciiEqualsIgnoreCase(ALeft, ARight);
}

}

int32_t OptionSizeFromText(std::string_view AText, int32_t ADefault, int32_t AMin, int32_t AMax)
{
    const std::string_view text = TrimOptionText(AText);
    int64_t value = 0;
    // Parsing stops at the first character that is no digit, so "12" counts, while "12pt", "12.5"
    // and "+12" give the default, as does a number too large for int64_t.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        value = ADefault;
    // The default is clamped too, and AMin must not exceed AMax. Clamping before the cast keeps
    // 5000000000 from wrapping: it becomes AMax.
    return static_cast<int32_t>(std::clamp<int64_t>(value, AMin, AMax));
}

std::string LanguageOptionText(const Core::TVelmoraLanguageInfo& ALanguage)
{
    return ALanguage.NativeName + " (" + ALanguage.Tag + ")";
}

std::optional<std::string> LanguageOptionTag(int AIndex, std::string_view AText, std::string_view AAutomaticText,
    const std::vector<Core::TVelmoraLanguageInfo>& ALanguages)
{
    if (AIndex == 0 || OptionTextEquals(AText, AAutomaticText) || OptionTextEquals(TrimOptionText(AText), "auto"))
        return std::string("auto");
    const std::string canonical = Core::NormalizeLanguageTag(TrimOptionText(AText));
    for (size_t i = 0; i < ALanguages.size(); ++i) {
        const Core::TVelmoraLanguageInfo& language = ALanguages[i];
        // Item 0 is the automatic choice, so index 3 means ALanguages[2]; with index -1 only the
        // text can match.
        if (AIndex - 1 == static_cast<int>(i) || OptionTextEquals(AText, LanguageOptionText(language))
            || (!canonical.empty() && OptionTextEquals(canonical, language.Tag)))
            return language.Tag;
    }
    return std::nullopt;
}

}
