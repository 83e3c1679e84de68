#include "Languages/VelmoraLanguages.h"

#include "Languages/BuiltinLanguages.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

// The library's main module: the in-memory tables, their build when the library is
// loaded, their release when it is unloaded, and the seven exported functions.
//
// The tables live behind one pointer that the ELF constructor sets before dlopen()
// returns and the ELF destructor clears at the last dlclose(); in between nothing
// writes them. Holding them behind a pointer (rather than as static objects) keeps
// their lifetime entirely in the hands of these two functions, independent of the
// order in which static constructors and destructors run.

namespace Velmora::Languages {

namespace {

struct TVelmoraLanguageCache {
    TVelmoraBuiltinLanguageInfo Info;
    std::vector<std::u16string> Keys;   // ascending ordinal order, unique
    std::vector<std::u16string> Values; // Values[i] is the text of Keys[i]
};

struct TLanguageTables {
    std::vector<TVelmoraLanguageCache> LanguageCaches;
    std::vector<std::u16string> UiMapKeys;
    std::vector<std::u16string> UiMapValues;
};

TLanguageTables* Tables = nullptr;

// Longest text the interface hands out, so that L + 1 always fits the result.
constexpr size_t MaxTextLength = 16'777'215;

// Ordinal order: code units compared as unsigned 16-bit numbers, first difference
// decides, a proper prefix first. char16_t is unsigned, so std::u16string's operator<
// is exactly this order.
void DictionaryToSortedArrays(const TStringDictionary& dictionary, std::vector<std::u16string>& keys, std::vector<std::u16string>& values)
{
    keys.clear();
    values.clear();
    keys.reserve(dictionary.size());
    for (const auto& entry : dictionary)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    values.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        values[i] = dictionary.at(keys[i]);
}

void BuildLanguageTables()
{
    Tables = new TLanguageTables;
    // One dictionary serves all seven tables; it is freed however the build ends.
    TStringDictionary dictionary;
    BuildBuiltinUiMap(dictionary);
    DictionaryToSortedArrays(dictionary, Tables->UiMapKeys, Tables->UiMapValues);
    Tables->LanguageCaches.resize(static_cast<size_t>(BuiltinLanguageCount()));
    for (int i = 0; i < BuiltinLanguageCount(); ++i) {
#ifdef VELMORA_LANGUAGES_FAIL_BEFORE_LANGUAGE
        // Test builds only: simulate memory running out part-way through the build.
        if (i == VELMORA_LANGUAGES_FAIL_BEFORE_LANGUAGE)
            throw std::bad_alloc();
#endif
        TVelmoraLanguageCache& cache = Tables->LanguageCaches[static_cast<size_t>(i)];
        dictionary.clear();
        GetBuiltinLanguage(i, dictionary, cache.Info);
        DictionaryToSortedArrays(dictionary, cache.Keys, cache.Values);
    }
}

void FreeLanguageTables() noexcept
{
    delete Tables;
    Tables = nullptr;
}

// Runs inside dlopen() on the loading thread. Loading succeeds even when the build
// fails part-way: what was completed stays readable, the rest reads as empty, and the
// program refuses such a library by its own range checks. No exception may leave an
// ELF constructor (it would end the process).
__attribute__((constructor)) void LoadLanguageTables() noexcept
{
    try {
        BuildLanguageTables();
    } catch (...) {
    }
}

__attribute__((destructor)) void UnloadLanguageTables() noexcept
{
    FreeLanguageTables();
}

// A table's usable length: a key array whose text array was never filled (a build that
// stopped between the two) answers as empty rather than reading a missing text.
size_t TableLength(const std::vector<std::u16string>& keys, const std::vector<std::u16string>& values)
{
    return keys.size() == values.size() ? keys.size() : 0;
}

bool IsIndex(int32_t index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

int32_t CopyToWideBuffer(const std::u16string& text, char16_t* buffer, int32_t capacity)
{
    if (text.size() > MaxTextLength)
        return 0;
    const auto length = static_cast<int32_t>(text.size());
    if (buffer != nullptr && capacity > 0) {
        const int32_t n = std::min(length, capacity - 1);
        std::copy_n(text.data(), n, buffer);
        buffer[n] = u'\0';
    }
    return length + 1;
}

const TVelmoraLanguageCache* LanguageAt(int32_t languageIndex)
{
    if (Tables == nullptr || !IsIndex(languageIndex, Tables->LanguageCaches.size()))
        return nullptr;
    return &Tables->LanguageCaches[static_cast<size_t>(languageIndex)];
}

}

}

using namespace Velmora::Languages;

extern "C" {

int32_t VelmoraLanguagesAbiVersion(void) noexcept
{
    return VELMORA_LANGUAGES_ABI_VERSION;
}

int32_t VelmoraLanguageCount(void) noexcept
{
    return Tables == nullptr ? 0 : static_cast<int32_t>(Tables->LanguageCaches.size());
}

int32_t VelmoraLanguageField(int32_t ALanguageIndex, int32_t AFieldIndex, char16_t* ABuffer, int32_t ACapacity) noexcept
{
    const TVelmoraLanguageCache* cache = LanguageAt(ALanguageIndex);
    if (cache == nullptr)
        return 0;
    const TVelmoraBuiltinLanguageInfo& info = cache->Info;
    switch (AFieldIndex) {
    case VELMORA_LANGUAGE_FIELD_TAG:
        return CopyToWideBuffer(info.Tag, ABuffer, ACapacity);
    case VELMORA_LANGUAGE_FIELD_NAME:
        return CopyToWideBuffer(info.Name, ABuffer, ACapacity);
    case VELMORA_LANGUAGE_FIELD_NATIVE_NAME:
        return CopyToWideBuffer(info.NativeName, ABuffer, ACapacity);
    case VELMORA_LANGUAGE_FIELD_FALLBACK_TAG:
        return CopyToWideBuffer(info.FallbackTag, ABuffer, ACapacity);
    case VELMORA_LANGUAGE_FIELD_DIRECTION:
        return CopyToWideBuffer(info.Direction, ABuffer, ACapacity);
    default:
        return 0;
    }
}

int32_t VelmoraLanguageMessageCount(int32_t ALanguageIndex) noexcept
{
    const TVelmoraLanguageCache* cache = LanguageAt(ALanguageIndex);
    return cache == nullptr ? 0 : static_cast<int32_t>(TableLength(cache->Keys, cache->Values));
}

int32_t VelmoraLanguageMessageField(int32_t ALanguageIndex, int32_t AMessageIndex, int32_t AFieldIndex, char16_t* ABuffer,
    int32_t ACapacity) noexcept
{
    const TVelmoraLanguageCache* cache = LanguageAt(ALanguageIndex);
    if (cache == nullptr || !IsIndex(AMessageIndex, TableLength(cache->Keys, cache->Values)))
        return 0;
    const auto i = static_cast<size_t>(AMessageIndex);
    switch (AFieldIndex) {
    case VELMORA_FIELD_KEY:
        return CopyToWideBuffer(cache->Keys[i], ABuffer, ACapacity);
    case VELMORA_FIELD_VALUE:
        return CopyToWideBuffer(cache->Values[i], ABuffer, ACapacity);
    default:
        return 0;
    }
}

int32_t VelmoraUiMapCount(void) noexcept
{
    return Tables == nullptr ? 0 : static_cast<int32_t>(TableLength(Tables->UiMapKeys, Tables->UiMapValues));
}

int32_t VelmoraUiMapField(int32_t AIndex, int32_t AFieldIndex, char16_t* ABuffer, int32_t ACapacity) noexcept
{
    if (Tables == nullptr || !IsIndex(AIndex, TableLength(Tables->UiMapKeys, Tables->UiMapValues)))
        return 0;
    const auto i = static_cast<size_t>(AIndex);
    switch (AFieldIndex) {
    case VELMORA_FIELD_KEY:
        return CopyToWideBuffer(Tables->UiMapKeys[i], ABuffer, ACapacity);
    case VELMORA_FIELD_VALUE:
        return CopyToWideBuffer(Tables->UiMapValues[i], ABuffer, ACapacity);
    default:
        return 0;
    }
}

}
