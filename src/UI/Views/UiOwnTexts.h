#pragma once

// The user interface's own texts: keys the program asks for that no table of the language
// library carries (the library's tables follow their designed sizes), each with its German
// text, the same as the call site's fallback, and an English one; French, Spanish, Italian
// and Macedonian come from tables of their own by the same keys. LocalizedText and
// LocalizedFormat read these tables for a key the catalogue does not know, so that such a
// text follows the program's language instead of staying German.

#include <string_view>

namespace Velmora::UI {

struct TUiOwnTextRow {
    const char* Key;
    const char* German;
    const char* English;
};

// The row of AKey, or null.
const TUiOwnTextRow* FindUiOwnText(std::string_view AKey);
// Every row, sorted by key (for the tests that check the table against its call sites).
const TUiOwnTextRow* UiOwnTextRows(int& ACount);

struct TUiOwnTranslationRow {
    const char* Key;
    const char* Text;
};

// The rows of one of "fr", "es", "it" and "mk", sorted by key; null with a count of 0 for
// any other language.
const TUiOwnTranslationRow* UiOwnTranslationRows(std::string_view ALanguage, int& ACount);
// The text of AKey in ALanguage ("de", "en", "fr", "es", "it" or "mk"; a region after a
// hyphen is ignored): the language's own row, else the English text; null for a key the
// table does not have.
const char* UiOwnTextIn(std::string_view ALanguage, std::string_view AKey);

}
