#pragma once

// Text routines of the compose window that need no window: the default body font written
// into a message's HTML, the spelling language the spell checker is asked for, the match
// test and the plain-text halves of find and replace, change case, the line-height steps,
// the word count and the plain body's text.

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

// The five ways of "Groß-/Kleinschreibung".
enum TComposeCaseKind : uint8_t { cckSentence, cckLower, cckUpper, cckTitle, cckToggle };

// The text in the chosen case (Unicode case mapping, not only A to Z). Title case starts
// every run of letters and digits with a capital, sentence case only the first letter.
QString ChangeComposeTextCase(const QString& AText, TComposeCaseKind AKind);
// An empty range grows from the caret over the letters and digits on both sides.
void ExpandComposeCaseRange(const QString& AText, int& AStart, int& ALength);

// The line heights 0,5 to 1,5 as list indexes 0 to 10 (5 is 1,0).
inline constexpr int kComposeLineHeightCount = 11;
inline constexpr int kComposeNormalLineHeightIndex = 5;
inline float ComposeLineHeightOfIndex(int AIndex) { return 0.5F + 0.1F * static_cast<float>(AIndex); }
// One step down (ADelta -1) or up (+1) from AIndex, no index counting as the normal one;
// the ends stay where they are.
int StepComposeLineHeightIndex(int AIndex, int ADelta);

// Where the next (AForward) or previous match starts in a plain text, searched from the
// selection and wrapped around, so that a single match is found again from itself; -1
// for none.
int FindComposeTextMatch(const QString& AText, const QString& ASearch, int ASelStart, int ASelLength, bool AForward,
    bool AMatchCase, bool AWholeWord);
// Every match replaced, left to right against the unchanged text: matches never overlap
// and a replacement is not searched again. AText unchanged when the count is 0.
QString ReplaceAllComposeText(const QString& AText, const QString& ASearch, const QString& AReplacement, bool AMatchCase,
    bool AWholeWord, int& ACount);

// A plain body from the HTML editor's document text: a line that holds nothing but spaces
// and no-break spaces (the text of an empty paragraph) becomes empty, and a text of such
// lines alone becomes empty.
QString ComposePlainTextFromDocumentText(const QString& AText);
// The plain body as it goes out: without the zero-width spaces with which the preview
// holds the place of a new, still empty line (at the start of a line).
QString ComposePlainTextForSending(const QString& AText);

// Words: the pieces between spaces, tabs and line breaks; a straight double quote, or an
// apostrophe that does not stand between two letters, opens a stretch up to the next such
// mark in which these do not split. Characters: UTF-16 units, breaks included.
struct TComposeWordCount {
    int Words = 0;
    int Characters = 0;
};
TComposeWordCount CountComposeWords(const QString& AText);

}
