#pragma once

// The user interface's own texts: keys the program asks for that no table of the language
// library carries (the library's tables follow their designed sizes), each with its German
// text, the same as the call site's fallback, and an English one. LocalizedText and
// LocalizedFormat read this table for a key the catalogue does not know, so that such a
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

}
