#pragma once

// Loading the language library and the optional resource library.
//
// TVelmoraCompiledLanguageLibrary loads libVelmoraLanguages.so with dlopen(), binds its
// seven exports by name, checks the interface version and copies the language
// records, messages and user-interface map, text by text, into strings the program
// owns (UTF-8). The library stays loaded for the loader's lifetime and is unloaded by
// its destructor; nothing read from it points into its memory.
//
// TryReadLibraryResource loads the resource library for one read and unloads it again.

#include "Core/Exceptions.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmora::Core {

// Every failure of the language library (but a bad index, which is an
// EArgumentOutOfRangeException).
class EVelmoraLanguageLibraryError : public Exception {
public:
    explicit EVelmoraLanguageLibraryError(const std::string& message, std::string detail = {})
        : Exception(message)
        , FDetail(std::move(detail))
    {
    }
    // What the dynamic loader said, when it said something (dlerror()).
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};

struct TVelmoraCompiledLanguageInfo {
    std::string Tag;
    std::string Name;
    std::string NativeName;
    std::string FallbackTag;
    std::string Direction;
};

// Message key to text, or component path to message key; exact, case-sensitive keys.
using TVelmoraTextTable = std::unordered_map<std::string, std::string>;

class TVelmoraCompiledLanguageLibrary {
public:
    // A blank name loads DefaultLibraryFileName(); any other name is trimmed and made
    // absolute. Throws EVelmoraLanguageLibraryError when the file cannot be loaded,
    // lacks an export or speaks another interface version; the library is unloaded
    // again before the error leaves.
    explicit TVelmoraCompiledLanguageLibrary(const std::string& fileName = {});
    ~TVelmoraCompiledLanguageLibrary();
    TVelmoraCompiledLanguageLibrary(const TVelmoraCompiledLanguageLibrary&) = delete;
    TVelmoraCompiledLanguageLibrary& operator=(const TVelmoraCompiledLanguageLibrary&) = delete;

    // VELMORA_LANGUAGE_LIBRARY (trimmed, made absolute) when set and not blank;
    // otherwise libVelmoraLanguages.so in the lib folder beside the program's folder
    // (<folder of the executable>/../lib), the layout of the build tree and of an
    // installation under a common prefix.
    static std::string DefaultLibraryFileName();

    const std::string& LibraryFileName() const { return FLibraryFileName; }

    // The number of languages, 1 to 10000.
    int LanguageCount() const;

    // Reads the record of one language into `info` and adds or replaces its messages in
    // `target`. Index 0 to LanguageCount() - 1; the message count must be 1 to 1000000.
    void PopulateLanguage(int index, TVelmoraTextTable& target, TVelmoraCompiledLanguageInfo& info) const;

    // Adds or replaces every row of the user-interface map (path to message key).
    void PopulateUiMap(TVelmoraTextTable& target) const;

private:
    using TCountFunction = int32_t (*)();
    using TLanguageFieldFunction = int32_t (*)(int32_t, int32_t, char16_t*, int32_t);
    using TMessageCountFunction = int32_t (*)(int32_t);
    using TMessageFieldFunction = int32_t (*)(int32_t, int32_t, int32_t, char16_t*, int32_t);

    std::string ReadLanguageField(int language, int field) const;
    std::string ReadLanguageMessageField(int language, int message, int part) const;
    std::string ReadUiMapField(int index, int part) const;

    void* FHandle = nullptr;
    std::string FLibraryFileName;
    TCountFunction FLanguageCount = nullptr;
    TLanguageFieldFunction FLanguageField = nullptr;
    TMessageCountFunction FLanguageMessageCount = nullptr;
    TMessageFieldFunction FLanguageMessageField = nullptr;
    TCountFunction FUiMapCount = nullptr;
    TLanguageFieldFunction FUiMapField = nullptr;
};

// VELMORA_RESOURCE_LIBRARY (trimmed, made absolute) when set and not blank; otherwise
// libVelmoraResources.so beside the language library's default place.
std::string DefaultResourceLibraryFileName();

// Reads one named resource (such as "STYLE_HELL") from the resource library. False,
// with `bytes` empty, for a blank name, a library that is missing, incomplete or of
// another version, a size of 0 or above 64 MiB, or a short read. Never throws for an
// unusable library; keeps no state and may run on any thread.
bool TryReadLibraryResource(const std::string& name, std::vector<uint8_t>& bytes);

// The folder of the running program (from /proc/self/exe).
std::string ProgramDirectory();

}
