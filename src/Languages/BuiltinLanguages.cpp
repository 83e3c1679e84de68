/*
 * Keeps a constant table of the built-in languages and copies one entry by index into the caller's
 * record, then runs that entry's builder on the caller's dictionary.
 */
#include "Languages/BuiltinLanguages.h"

namespace Velmora::Languages {

namespace {

// Holds only pointers to string literals and a builder function, so texts are copied when a
// language is requested.
struct TLanguageRecord {
    const char16_t* Tag;
    const char16_t* Name;
    const char16_t* NativeName;
    const char16_t* FallbackTag;
    const char16_t* Direction;
    void (*BuildMessages)(TStringDictionary&);
};

// German is the base language; English falls back to German, the others to English.
// "Français" and "Español" use the precomposed letters U+00E7 and U+00F1.
const TLanguageRecord Languages[] = {
    { u"de", u"German", u"Deutsch", u"", u"ltr", BuildGermanMessages },
    { u"en", u"English", u"English", u"de", u"ltr", BuildEnglishMessages },
    { u"fr", u"French", u"Fran\u00E7ais", u"en", u"ltr", BuildFrenchMessages },
    { u"es", u"Spanish", u"Espa\u00F1ol", u"en", u"ltr", BuildSpanishMessages },
    { u"it", u"Italian", u"Italiano", u"en", u"ltr", BuildItalianMessages },
    { u"mk", u"Macedonian", u"\u041C\u0430\u043A\u0435\u0434\u043E\u043D\u0441\u043A\u0438", u"en", u"ltr", BuildMacedonianMessages },
};

// Derived from the table, so the count and the range check follow when a row is added.
constexpr int LanguageTableSize = static_cast<int>(sizeof(Languages) / sizeof(Languages[0]));

}

int BuiltinLanguageCount()
{
    return LanguageTableSize;
}

void GetBuiltinLanguage(int index, TStringDictionary& dictionary, TVelmoraBuiltinLanguageInfo& info)
{
    // Comes before the range check so that a bad index cannot leave an earlier language's data in
    // the record.
    info = TVelmoraBuiltinLanguageInfo {};
    if (index < 0 || index >= LanguageTableSize)
        return;
    const TLanguageRecord& record = Languages[index];
    info.Tag = record.Tag;
    info.Name = record.Name;
    info.NativeName = record.NativeName;
    // Only passed on as a tag; the fallback language is not looked up here.
    info.FallbackTag = record.FallbackTag;
    info.Direction = record.Direction;
    record.BuildMessages(dictionary);
}

}
