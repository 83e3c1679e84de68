/*
 * Checks the language library from outside, through its plain C interface, and then the builder
 * functions behind it by direct calls. TLoadedLibrary opens the shared object, binds the entry
 * points by name and turns the two-call text convention into strings; the fixture gives each of
 * its tests a freshly opened one. Languages are addressed by index in the order de, en, fr, es,
 * it, mk, and German serves as the reference for keys and placeholders. Texts travel as UTF-16
 * code units, and the lengths include the terminator. One test uses a second library whose build
 * stops part of the way.
 */
#include "Languages/BuiltinLanguages.h"
#include "Languages/VelmoraLanguages.h"
#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Velmora::Languages;

namespace {

const std::string LibraryPath = std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so";
// Offers the same interface, but its tables from language 3 onwards stay empty; only the build
// failure test near the end opens it.
const std::string FailingLibraryPath = std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguagesFailing.so";

// The library as a client sees it: loaded with dlopen(), bound by name.
class TLoadedLibrary {
public:
    // Either all entry points are bound or the constructor throws, so a finished object never
    // holds a null function pointer.
    explicit TLoadedLibrary(const std::string& path)
    {
        // RTLD_NOW resolves undefined symbols at once, so a missing dependency shows up here and
        // not in the middle of a later call. RTLD_LOCAL keeps the library's symbols from serving
        // other lookups, which matters because this program also calls the builders directly.
        FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (FHandle == nullptr)
            throw std::runtime_error(dlerror());
        // The pointer type is taken from the member declaration, so each signature is written down
        // once. Lookup by name does not check it: if the interface changes, the declarations below
        // must be adapted by hand.
        AbiVersion = Bind<decltype(AbiVersion)>("VelmoraLanguagesAbiVersion");
        LanguageCount = Bind<decltype(LanguageCount)>("VelmoraLanguageCount");
        LanguageField = Bind<decltype(LanguageField)>("VelmoraLanguageField");
        MessageCount = Bind<decltype(MessageCount)>("VelmoraLanguageMessageCount");
        MessageField = Bind<decltype(MessageField)>("VelmoraLanguageMessageField");
        UiMapCount = Bind<decltype(UiMapCount)>("VelmoraUiMapCount");
        UiMapField = Bind<decltype(UiMapField)>("VelmoraUiMapField");
    }
    // Gives back the one reference taken by dlopen(). The unloading tests depend on this happening
    // at the end of the object's scope.
    ~TLoadedLibrary()
    {
        if (FHandle != nullptr)
            dlclose(FHandle);
    }
    // A copy would close the same handle a second time and leave the other object with pointers
    // into an unloaded library.
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

    // These point into the loaded object and are valid only as long as this instance lives. The
    // calls that return text take their indexes first, then buffer and capacity in code units.
    int32_t (*AbiVersion)() = nullptr;
    int32_t (*LanguageCount)() = nullptr;
    // Arguments are language and field; the fields 0 to 4 are tag, English name, native name,
    // fallback tag and direction.
    int32_t (*LanguageField)(int32_t, int32_t, char16_t*, int32_t) = nullptr;
    int32_t (*MessageCount)(int32_t) = nullptr;
    // Arguments are language, row and part; part 0 is the key and part 1 the text.
    int32_t (*MessageField)(int32_t, int32_t, int32_t, char16_t*, int32_t) = nullptr;
    int32_t (*UiMapCount)() = nullptr;
    // Arguments are row and part; part 0 is the property path and part 1 the message key it leads
    // to.
    int32_t (*UiMapField)(int32_t, int32_t, char16_t*, int32_t) = nullptr;

    // The two-call read of one text.
    static std::u16string Read(const std::function<int32_t(char16_t*, int32_t)>& field)
    {
        // The length query counts the terminator, so "Français" answers 9 and a valid empty text
        // answers 1. Zero is therefore free to mean a bad argument, and it ends in an exception
        // here.
        const int32_t size = field(nullptr, 0);
        if (size <= 0)
            throw std::runtime_error("bad field");
        // Filled with a non-zero unit so that the terminator check below proves the library wrote
        // it; a buffer of zeros would pass without any writing.
        std::u16string buffer(static_cast<size_t>(size), u'\xFFFF');
        if (field(buffer.data(), size) != size)
            throw std::runtime_error("length changed");
        EXPECT_EQ(buffer.back(), u'\0');
        // Removes the terminator from the string itself, so size() gives the length of the text: 8
        // for "Français", not 9.
        buffer.pop_back();
        return buffer;
    }
    std::u16string Language(int32_t language, int32_t field) const
    {
        return Read([&](char16_t* b, int32_t c) { return LanguageField(language, field, b, c); });
    }
    std::u16string Message(int32_t language, int32_t index, int32_t part) const
    {
        return Read([&](char16_t* b, int32_t c) { return MessageField(language, index, part, b, c); });
    }
    std::u16string UiMap(int32_t index, int32_t part) const
    {
        return Read([&](char16_t* b, int32_t c) { return UiMapField(index, part, b, c); });
    }

private:
    template <typename T>
    T Bind(const char* name)
    {
        // None of the interface functions can sit at address null, so a null result simply means
        // that the name is not exported.
        void* symbol = dlsym(FHandle, name);
        if (symbol == nullptr)
            throw std::runtime_error(std::string("missing ") + name);
        // Converting an object pointer to a function pointer is only conditionally supported in
        // C++, but POSIX requires it to work for the result of dlsym().
        return reinterpret_cast<T>(symbol);
    }
    void* FHandle = nullptr;
};

std::string RunCommand(const std::string& command)
{
    // The exit status is dropped on purpose of brevity: callers judge by the output alone, and
    // they add 2>&1 so that an error message lands in the text they compare.
    int status = 0;
    return Velmora::Languages::Testing::CommandOutput(command, status);
}

// A buffer filled with a sentinel, to see exactly which code units a call wrote.
constexpr char16_t Sentinel = u'\x7777';
// Sixteen units are more than the longest write expected in these tests, 9, and more than the
// largest capacity passed with a partial fill, 12, so there is room to see a write past the end.
std::vector<char16_t> SentinelBuffer(size_t size = 16)
{
    return std::vector<char16_t>(size, Sentinel);
}

}

// Compares the complete set, so an internal function that becomes visible fails just as a missing
// entry point does.
TEST(LanguageLibraryExports, ExactlyTheSevenInterfaceFunctionsAreExported)
{
    // The option -D reads the dynamic symbol table, the one dlsym() searches, and --defined-only
    // leaves out what the library imports from others.
    const std::string output = RunCommand("nm -D --defined-only '" + LibraryPath + "' 2>&1");
    std::set<std::string> names;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Each line has the form address, type, name. A line with fewer fields leaves the name
        // empty and stops the test, since it cannot be a normal symbol line.
        fields >> address >> type >> name;
        ASSERT_FALSE(name.empty()) << line;
        names.insert(name);
    }
    const std::set<std::string> expected { "VelmoraLanguagesAbiVersion", "VelmoraLanguageCount", "VelmoraLanguageField",
        "VelmoraLanguageMessageCount", "VelmoraLanguageMessageField", "VelmoraUiMapCount", "VelmoraUiMapField" };
    EXPECT_EQ(names, expected) << output;
}

TEST(LanguageLibraryExports, LinksAgainstNoLibraryOfTheProgram)
{
    const std::string output = RunCommand("readelf -d '" + LibraryPath + "' 2>&1");
    // Without this, empty output or an error message from readelf would let the loop below pass
    // with nothing examined.
    ASSERT_NE(output.find("NEEDED"), std::string::npos) << output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Only dependency entries count. Other dynamic entries may contain the library's own name
        // and would otherwise trip the checks.
        if (line.find("NEEDED") == std::string::npos)
            continue;
        EXPECT_EQ(line.find("Velmora"), std::string::npos) << line;
        EXPECT_EQ(line.find("Core"), std::string::npos) << line;
    }
    // Nothing may keep the object loaded after the last dlclose().
    EXPECT_EQ(output.find("NODELETE"), std::string::npos) << output;
}

TEST(LanguageLibraryExports, AnIndependentClientReadsTheInterface)
{
    // Python's ctypes binds the seven functions by name as plain C, like the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer-built library loads only into sanitizer-built programs";
#endif
    const std::string output = RunCommand("/usr/bin/python3 '" + std::string(VELMORA_TEST_DATA_DIR) + "/Fixtures/read_with_ctypes.py' '"
        + LibraryPath + "' 2>&1");
    // The literal is split after \xA7 because a hexadecimal escape takes in all hex digits that
    // follow, and the a of "ais" is one. The second line matches the cut-short case of
    // CopyConvention: 9 reported, "Fran" written, a terminator, then 30583, which is the sentinel
    // 0x7777 in decimal.
    EXPECT_EQ(output, "Fran\xC3\xA7" "ais\n9 Fran 0 30583\nTrue\n");
}

TEST(LanguageLibraryLifetime, TheLastCloseUnloadsTheLibrary)
{
    {
        // The inner scope ends the object's life before the second probe. The first probe shows
        // that RTLD_NOLOAD does find the library while it is open, so the null result afterwards
        // carries meaning.
        TLoadedLibrary library(LibraryPath);
        EXPECT_EQ(library.AbiVersion(), 1);
        // A successful RTLD_NOLOAD probe takes a reference of its own; drop it again.
        void* probe = dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(probe, nullptr);
        if (probe != nullptr)
            dlclose(probe);
    }
    // With RTLD_NOLOAD the call never loads anything; it returns null when the object is no longer
    // resident. A handle left open elsewhere in the process would make this fail.
    void* probe = dlopen(LibraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(probe, nullptr);
    if (probe != nullptr)
        dlclose(probe);
}

TEST(LanguageLibraryLifetime, LoadingAgainRebuildsTheSameTables)
{
    std::vector<std::u16string> first, second;
    // The object is created inside the loop body, so the library is closed before the second pass
    // opens it again. Language 5 is the last one in the order.
    for (auto* target : { &first, &second }) {
        TLoadedLibrary library(LibraryPath);
        for (int32_t i = 0; i < library.MessageCount(5); ++i)
            target->push_back(library.Message(5, i, 1));
    }
    // Two empty lists would also be equal, so the comparison needs at least one text.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// GoogleTest creates a new fixture object per test, so each test opens and closes the library
// itself. If loading throws, the test is reported as failed before its body runs.
class LanguageLibraryTest : public ::testing::Test {
protected:
    TLoadedLibrary Library { LibraryPath };
};

TEST_F(LanguageLibraryTest, CountsAndVersion)
{
    EXPECT_EQ(Library.AbiVersion(), 1);
    EXPECT_EQ(Library.LanguageCount(), 6);
    EXPECT_EQ(Library.UiMapCount(), 1738);
    const int32_t messages = Library.MessageCount(0);
    EXPECT_EQ(messages, 2550);
    // All languages must have as many rows as German, because the tests below use one row index
    // across languages.
    for (int32_t language = 1; language < 6; ++language)
        EXPECT_EQ(Library.MessageCount(language), messages) << language;
    // An index on either side of the valid range 0 to 5 gives a count of zero, so a loop over the
    // messages simply does not run.
    EXPECT_EQ(Library.MessageCount(-1), 0);
    EXPECT_EQ(Library.MessageCount(6), 0);
}

TEST_F(LanguageLibraryTest, LanguageRecords)
{
    const std::vector<std::array<std::u16string, 5>> expected {
        { u"de", u"German", u"Deutsch", u"", u"ltr" },
        { u"en", u"English", u"English", u"de", u"ltr" },
        { u"fr", u"French", u"Fran\u00E7ais", u"en", u"ltr" },
        { u"es", u"Spanish", u"Espa\u00F1ol", u"en", u"ltr" },
        { u"it", u"Italian", u"Italiano", u"en", u"ltr" },
        { u"mk", u"Macedonian", u"\u041C\u0430\u043A\u0435\u0434\u043E\u043D\u0441\u043A\u0438", u"en", u"ltr" },
    };
    for (int32_t language = 0; language < 6; ++language)
        for (int32_t field = 0; field < 5; ++field)
            EXPECT_EQ(Library.Language(language, field), expected[static_cast<size_t>(language)][static_cast<size_t>(field)])
                << language << "/" << field;
    // Sizes are in code units and show that accented letters are stored composed: ç as U+00E7
    // gives 8 for "Français", while c with a separate cedilla would give 9.
    EXPECT_EQ(Library.Language(2, 2).size(), 8u);
    EXPECT_EQ(Library.Language(3, 2).size(), 7u);
    EXPECT_EQ(Library.Language(5, 2).size(), 10u);
}

// German ends the fallback chain: Italian leads to English, English to German, and German to
// nothing. An empty text must still be told apart from an error, hence the answer 1 for the
// terminator alone.
TEST_F(LanguageLibraryTest, EmptyFallbackTagOfGerman)
{
    EXPECT_EQ(Library.LanguageField(0, 3, nullptr, 0), 1);
    auto buffer = SentinelBuffer();
    EXPECT_EQ(Library.LanguageField(0, 3, buffer.data(), 1), 1);
    EXPECT_EQ(buffer[0], u'\0');
    // A capacity of 1 leaves room for the terminator only, so the next unit must still hold the
    // sentinel.
    EXPECT_EQ(buffer[1], Sentinel);
}

TEST_F(LanguageLibraryTest, CopyConvention)
{
    // "Français": 8 code units, so every valid call answers 9.
    struct Case {
        int32_t Capacity;
        bool NullBuffer;
        std::u16string Written; // what lands in the buffer, terminator included
    };
    // Strings holding a NUL are built from a count or by appending, because constructing from a
    // literal stops at the first NUL and would lose the terminator. The capacities cover nothing,
    // a negative value, terminator only, a cut, an exact fit and room to spare.
    const std::vector<Case> cases {
        { 0, true, u"" },
        { 5, true, u"" },                             // a null buffer is a length query whatever the capacity
        { 0, false, u"" },
        { -3, false, u"" },
        { 1, false, std::u16string(1, u'\0') },
        { 5, false, std::u16string(u"Fran") + u'\0' }, // cut short: result exceeds the capacity
        { 9, false, std::u16string(u"Fran\u00E7ais") + u'\0' },
        { 12, false, std::u16string(u"Fran\u00E7ais") + u'\0' },
    };
    for (const Case& c : cases) {
        auto buffer = SentinelBuffer();
        // The answer is the full length needed, whatever was copied. A caller recognises a cut
        // text by comparing: with capacity 5 the answer 9 is larger, so a buffer of 9 is required.
        EXPECT_EQ(Library.LanguageField(2, 2, c.NullBuffer ? nullptr : buffer.data(), c.Capacity), 9) << c.Capacity;
        // Walks the whole buffer, not just the written part. For capacity 5, positions 0 to 3 hold
        // "Fran", position 4 the terminator, and 5 to 15 must still be sentinels.
        for (size_t i = 0; i < buffer.size(); ++i) {
            const char16_t expected = i < c.Written.size() ? c.Written[i] : Sentinel;
            EXPECT_EQ(buffer[i], expected) << "capacity " << c.Capacity << ", position " << i;
        }
    }
}

TEST_F(LanguageLibraryTest, BadArgumentsGiveZeroAndWriteNothing)
{
    // The counts serve as indexes one past the last row, the nearest invalid value and the one an
    // off-by-one loop would reach.
    const int32_t messages = Library.MessageCount(0);
    const int32_t rows = Library.UiMapCount();
    const std::vector<std::pair<const char*, std::function<int32_t(char16_t*, int32_t)>>> calls {
        { "language field 5", [&](char16_t* b, int32_t c) { return Library.LanguageField(0, 5, b, c); } },
        { "language field -1", [&](char16_t* b, int32_t c) { return Library.LanguageField(0, -1, b, c); } },
        { "language -1", [&](char16_t* b, int32_t c) { return Library.LanguageField(-1, 0, b, c); } },
        { "language 6", [&](char16_t* b, int32_t c) { return Library.LanguageField(6, 0, b, c); } },
        { "message part 2", [&](char16_t* b, int32_t c) { return Library.MessageField(0, 0, 2, b, c); } },
        { "message part -1", [&](char16_t* b, int32_t c) { return Library.MessageField(0, 0, -1, b, c); } },
        { "message index = count", [&](char16_t* b, int32_t c) { return Library.MessageField(0, messages, 0, b, c); } },
        { "message index -1", [&](char16_t* b, int32_t c) { return Library.MessageField(0, -1, 0, b, c); } },
        { "message language 6", [&](char16_t* b, int32_t c) { return Library.MessageField(6, 0, 0, b, c); } },
        { "ui map part 2", [&](char16_t* b, int32_t c) { return Library.UiMapField(0, 2, b, c); } },
        { "ui map part -1", [&](char16_t* b, int32_t c) { return Library.UiMapField(0, -1, b, c); } },
        { "ui map index = count", [&](char16_t* b, int32_t c) { return Library.UiMapField(rows, 0, b, c); } },
        { "ui map index -1", [&](char16_t* b, int32_t c) { return Library.UiMapField(-1, 1, b, c); } },
    };
    for (const auto& [name, call] : calls) {
        auto buffer = SentinelBuffer();
        // Both call forms are tried, because a client normally meets a bad index first in the
        // length query. Zero differs from the 1 that a valid empty text gives.
        EXPECT_EQ(call(buffer.data(), static_cast<int32_t>(buffer.size())), 0) << name;
        EXPECT_EQ(call(nullptr, 0), 0) << name;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char16_t u) { return u == Sentinel; })) << name;
    }
}

TEST_F(LanguageLibraryTest, KeysAreAscendingAndTheSameInEveryLanguage)
{
    const int32_t count = Library.MessageCount(0);
    std::vector<std::u16string> keys;
    for (int32_t i = 0; i < count; ++i)
        keys.push_back(Library.Message(0, i, 0));
    // Comparison goes by code unit, independent of any locale. Strictly ascending keys allow a
    // binary search and rule out duplicates in the same step.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << i; // strictly: unique and in ordinal order
    EXPECT_EQ(keys.back(), *std::max_element(keys.begin(), keys.end()));
    // The same key stands at the same row in each language, so row i can be paired across
    // languages without a lookup; the placeholder test below does exactly that.
    for (int32_t language = 1; language < 6; ++language)
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(Library.Message(language, i, 0), keys[static_cast<size_t>(i)]) << language << "/" << i;
}

TEST_F(LanguageLibraryTest, EveryMapRowNamesAKeyOfEveryLanguage)
{
    // The keys of each language read once: a scan of every language's messages per map row
    // took seconds in a debug build.
    std::array<std::set<std::u16string>, 6> keys;
    for (int32_t language = 0; language < 6; ++language)
        for (int32_t m = 0; m < Library.MessageCount(language); ++m)
            keys[static_cast<size_t>(language)].insert(Library.Message(language, m, 0));
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < Library.UiMapCount(); ++i) {
        paths.push_back(Library.UiMap(i, 0));
        const std::u16string key = Library.UiMap(i, 1);
        // A map row is shared by all languages, so a key that is absent from just one of them
        // would leave that property without a text there.
        for (int32_t language = 0; language < 6; ++language)
            EXPECT_TRUE(keys[static_cast<size_t>(language)].contains(key)) << i << " in language " << language;
    }
    // Sorted order only; equal neighbours would pass, unlike in the strict check of the message
    // keys above.
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST_F(LanguageLibraryTest, TextsAreCleanAndKeepTheGermanPlaceholders)
{
    // Placeholders are %s, %d, %.1f, %.0f and %%; every language keeps the German
    // sequence of its key. No text is empty or holds a line break, tab, NBSP or NUL.
    const std::regex placeholder(R"(%(\.1f|\.0f|[sd%]))");
    auto placeholders = [&](const std::u16string& text) {
        std::string narrow;
        // The regex works on char, so units beyond ASCII become a question mark. Replacing them,
        // not dropping them, keeps a percent sign and a later letter from moving together into a
        // false placeholder.
        for (char16_t u : text)
            narrow += u < 0x80 ? static_cast<char>(u) : '?';
        std::vector<std::string> found;
        for (auto it = std::sregex_iterator(narrow.begin(), narrow.end(), placeholder); it != std::sregex_iterator(); ++it)
            found.push_back(it->str());
        return found;
    };
    const int32_t count = Library.MessageCount(0);
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string key = Library.Message(0, i, 0);
        const bool isUiKey = key.rfind(u"ui.", 0) == 0;
        const auto german = placeholders(Library.Message(0, i, 1));
        for (int32_t language = 0; language < 6; ++language) {
            const std::u16string text = Library.Message(language, i, 1);
            EXPECT_FALSE(text.empty());
            // The NUL is appended separately because a literal would end at it. Finding one inside
            // a text would mean that a client reading up to the terminator sees only part of it.
            EXPECT_EQ(text.find_first_of(std::u16string(u"\r\n\t\u00A0") + u'\0'), std::u16string::npos) << i;
            // Form texts are left out of the placeholder comparison, since a percent sign there
            // can be plain text, as in "% completato".
            if (!isUiKey) {
                EXPECT_EQ(placeholders(text), german) << "message " << i << " in language " << language;
            }
        }
    }
}

TEST_F(LanguageLibraryTest, ConcurrentReadersSeeTheSameTexts)
{
    auto readAll = [&] {
        std::vector<std::u16string> texts;
        for (int32_t language = 0; language < Library.LanguageCount(); ++language) {
            for (int32_t field = 0; field < 5; ++field)
                texts.push_back(Library.Language(language, field));
            for (int32_t i = 0; i < Library.MessageCount(language); ++i) {
                texts.push_back(Library.Message(language, i, 0));
                texts.push_back(Library.Message(language, i, 1));
            }
        }
        for (int32_t i = 0; i < Library.UiMapCount(); ++i) {
            texts.push_back(Library.UiMap(i, 0));
            texts.push_back(Library.UiMap(i, 1));
        }
        return texts;
    };
    // Read on one thread first, as the reference. Comparing the two threads only with each other
    // would miss an error that both make in the same way.
    const auto alone = readAll();
    std::vector<std::u16string> first, second;
    // Each thread fills its own vector and shares nothing but the library, and the vectors are
    // compared only after both joins.
    std::thread a([&] { first = readAll(); });
    std::thread b([&] { second = readAll(); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

// A failure while the tables are built must not prevent loading. The interface still reports six
// languages; the first three are usable, and the rest answer as valid but empty records.
TEST(LanguageLibraryBuild, AFailedBuildStillLoadsWithTheUnreachedTablesEmpty)
{
    TLoadedLibrary library(FailingLibraryPath);
    EXPECT_EQ(library.AbiVersion(), 1);
    EXPECT_EQ(library.LanguageCount(), 6);
    EXPECT_GT(library.UiMapCount(), 0);
    for (int32_t language = 0; language < 3; ++language) {
        EXPECT_GT(library.MessageCount(language), 0) << language;
        EXPECT_FALSE(library.Language(language, 0).empty());
    }
    for (int32_t language = 3; language < 6; ++language) {
        EXPECT_EQ(library.MessageCount(language), 0) << language;
        // Row 0 is already out of range when the count is zero, so the answer is 0. The record
        // fields below answer 1 instead, because the record exists and its texts are empty.
        EXPECT_EQ(library.MessageField(language, 0, 0, nullptr, 0), 0);
        for (int32_t field = 0; field < 5; ++field)
            EXPECT_EQ(library.LanguageField(language, field, nullptr, 0), 1) << language << "/" << field;
    }
}

TEST(BuiltinLanguages, IndexOutsideTheTableLeavesRecordEmptyAndDictionaryUntouched)
{
    // Both arguments start with content, so that clearing the record and leaving the dictionary
    // alone can each be observed.
    TStringDictionary dictionary { { u"kept", u"as is" } };
    TVelmoraBuiltinLanguageInfo info { u"x", u"x", u"x", u"x", u"x" };
    GetBuiltinLanguage(6, dictionary, info);
    EXPECT_TRUE(info.Tag.empty() && info.Name.empty() && info.NativeName.empty() && info.FallbackTag.empty() && info.Direction.empty());
    EXPECT_EQ(dictionary, (TStringDictionary { { u"kept", u"as is" } }));
    GetBuiltinLanguage(-1, dictionary, info);
    EXPECT_EQ(dictionary.size(), 1u);

    // The same variables are used again with a valid index: the record is filled anew, and the
    // messages are added to a dictionary that already has an entry.
    GetBuiltinLanguage(1, dictionary, info);
    EXPECT_EQ(info.Tag, u"en");
    EXPECT_EQ(info.FallbackTag, u"de");
    EXPECT_GT(dictionary.size(), 1u);
    EXPECT_EQ(BuiltinLanguageCount(), 6);
}

TEST(BuiltinLanguages, BuildersAddOrReplace)
{
    // The old value is planted under a real key. A builder that only inserted missing keys would
    // leave "old" in place.
    TStringDictionary dictionary { { u"common.cancel", u"old" } };
    BuildGermanMessages(dictionary);
    EXPECT_EQ(dictionary.at(u"common.cancel"), u"Abbrechen");
}

TEST(BuiltinLanguages, EveryMapKeyHasAGermanDesignText)
{
    // A map key is "ui." and 16 hexadecimal digits; German carries its design text.
    TStringDictionary map, german;
    BuildBuiltinUiMap(map);
    BuildGermanMessages(german);
    const std::u16string expectedKeyOfDatei = u"ui.e9028a569297f9f3";
    // One path is followed to its text with fixed values, path to key and key to "Datei", so a
    // change in how keys are formed is noticed even if map and table still agree with each other.
    EXPECT_EQ(map.at(u"TVelComposeForm.Ribbon.AppButtonCaption"), expectedKeyOfDatei);
    EXPECT_EQ(german.at(expectedKeyOfDatei), u"Datei");
    for (const auto& [path, key] : map) {
        // Three characters for "ui." and sixteen digits make 19.
        EXPECT_EQ(key.size(), 19u);
        EXPECT_EQ(key.rfind(u"ui.", 0), 0u);
        // The path is narrowed unit by unit for the failure message only; the lookup itself uses
        // the full key.
        EXPECT_TRUE(german.count(key)) << std::string(path.begin(), path.end());
    }
}
