#pragma once

// The built-in language data: the six language records and the builders that fill a
// dictionary with the user-interface map and with each language's messages. This part
// needs no initialisation of its own; the library's main module calls it once while the
// library is being loaded.

#include <cstddef>
#include <string>
#include <unordered_map>

namespace Velmora::Languages {

// Message key or component path to text; exact, case-sensitive keys. Adding a key that
// is already present replaces its text.
using TStringDictionary = std::unordered_map<std::u16string, std::u16string>;

struct TVelmoraBuiltinLanguageInfo {
    std::u16string Tag;
    std::u16string Name;
    std::u16string NativeName;
    std::u16string FallbackTag; // empty for the base language
    std::u16string Direction;   // "ltr" or "rtl"
};

struct TMessageRow {
    const char16_t* Key;
    const char16_t* Text;
};

// Adds every row with add-or-replace semantics.
template <size_t N>
void AddMessages(TStringDictionary& dictionary, const TMessageRow (&rows)[N])
{
    for (const TMessageRow& row : rows)
        dictionary.insert_or_assign(std::u16string(row.Key), std::u16string(row.Text));
}

// Six: de, en, fr, es, it, mk, in this index order.
int BuiltinLanguageCount();

// Empties the record, then, for an index from 0 to 5, fills it with that language's
// record and adds the language's messages to the dictionary. Any other index leaves the
// record empty and the dictionary untouched.
void GetBuiltinLanguage(int index, TStringDictionary& dictionary, TVelmoraBuiltinLanguageInfo& info);

void BuildBuiltinUiMap(TStringDictionary& dictionary);
void BuildGermanMessages(TStringDictionary& dictionary);
void BuildEnglishMessages(TStringDictionary& dictionary);
void BuildFrenchMessages(TStringDictionary& dictionary);
void BuildSpanishMessages(TStringDictionary& dictionary);
void BuildItalianMessages(TStringDictionary& dictionary);
void BuildMacedonianMessages(TStringDictionary& dictionary);

// The German design texts of the user-interface map's keys.
void AddUiDesignTexts(TStringDictionary& dictionary);
// The German texts of the named keys.
void AddGermanNamedTexts(TStringDictionary& dictionary);

}
