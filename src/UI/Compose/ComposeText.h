#pragma once

// Text routines of the compose window that need no window: the default body font written
// into a message's HTML, the spelling language the spell checker is asked for, and the
// match test of find and replace.

#include <cstdint>
#include <string>
#include <string_view>

class QString;

namespace Velmora::UI {

inline constexpr const char* kComposeDefaultFontFamily = "Tervane Sans";
inline constexpr float kComposeDefaultFontSize = 15.0F;
inline constexpr uint32_t kComposeDefaultFontColor = 0xFF000000;

// The paragraph a new message's typing starts in.
inline constexpr std::string_view kComposeTypingParagraph = "<p style=\"margin:0;line-height:1.18\"></p>";

// The family without apostrophes and double quotes; the default family when that leaves
// nothing.
std::string ComposeFontFamilyName(std::string_view AFamily);

// The first default paragraph style (found without case) takes the family, the size in
// px and the colour (RRGGBB, alpha dropped); an empty text becomes the typing paragraph.
std::string ApplyDefaultFontToHtml(const std::string& AHtml, std::string_view AFamily, float ASize, uint32_t AColor);

// Which spelling languages the installed spell checker has.
class IComposeSpellChecker {
public:
    virtual ~IComposeSpellChecker() = default;
    virtual bool IsLanguageSupported(const std::string& ALanguageTag) = 0;
};

// "de" "de-DE", "en" "en-US", "fr" "fr-FR", "es" "es-ES", "it" "it-IT" (without case);
// any other tag unchanged.
std::string ComposeSpellCheckLocale(std::string_view ALanguageTag);
// The interface language's locale when supported, else the system language's, else
// "en-US" when supported, else an empty text.
std::string DefaultSpellCheckLanguage(IComposeSpellChecker& AChecker, std::string_view AInterfaceLanguage,
    std::string_view ASystemLanguage);

// Whether ASearch stands in AText at APosition (UTF-16 units): exactly with match case,
// else with A to Z compared without case; with whole word, not preceded or followed by a
// word character (letter, mark, number, connector punctuation; a surrogate pair read as
// one code point).
bool SearchTextMatchesAt(const QString& AText, const QString& ASearch, int APosition, bool AMatchCase, bool AWholeWord);

}
