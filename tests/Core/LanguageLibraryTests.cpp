/*
 * Runs the loader for compiled language and resource libraries against the real libraries and
 * against fakes that each break one rule. A TVelmoraCompiledLanguageLibrary opens its file in the
 * constructor, hands out texts by language index through PopulateLanguage and closes the file when
 * destroyed. Named resources take another path: TryReadLibraryResource loads the library for one
 * call and reports trouble as false, not as an exception. Environment variables can redirect both,
 * so tests of the default names clear them first.
 */
#include "Core/LanguageLibrary.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using namespace Velmora::Core;

namespace {

const std::string LibDir = VELMORA_LIB_DIR;
const std::string RealLibrary = LibDir + "/libVelmoraLanguages.so";

std::string Fake(const std::string& variant)
{
    return LibDir + "/libFakeLanguages" + variant + ".so";
}

bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD yields a handle only if the library is in the process already, so asking does
    // not load it. Such a handle still adds a reference, and without the dlclose the check itself
    // would keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

template <typename TAction>
std::string ErrorOf(const TAction& action)
{
    try {
        action();
    } catch (const EVelmoraLanguageLibraryError& error) {
        return error.Message();
    }
    // A call that throws nothing gives this text, so a comparison with the expected message fails
    // visibly. Exceptions of other types pass through to the test framework.
    return "(no EVelmoraLanguageLibraryError)";
}

}

TEST(LanguageLibraryLoader, ReadsTheRealLibrary)
{
    TVelmoraCompiledLanguageLibrary library(RealLibrary);
    EXPECT_EQ(library.LibraryFileName(), RealLibrary);
    // The calls below use indices up to 5, so a smaller count has to end the test here.
    ASSERT_EQ(library.LanguageCount(), 6);

    TVelmoraTextTable messages;
    TVelmoraCompiledLanguageInfo info;
    library.PopulateLanguage(2, messages, info);
    EXPECT_EQ(info.Tag, "fr");
    EXPECT_EQ(info.Name, "French");
    EXPECT_EQ(info.NativeName, "Fran\xC3\xA7" "ais");
    EXPECT_EQ(info.FallbackTag, "en");
    EXPECT_EQ(info.Direction, "ltr");
    EXPECT_EQ(messages.at("common.cancel"), "Annuler");

    library.PopulateLanguage(0, messages, info);
    EXPECT_EQ(info.FallbackTag, ""); // an empty text reads as empty
    EXPECT_EQ(messages.at("common.cancel"), "Abbrechen"); // added or replaced

    library.PopulateLanguage(5, messages, info);
    EXPECT_EQ(info.NativeName, "\xD0\x9C\xD0\xB0\xD0\xBA\xD0\xB5\xD0\xB4\xD0\xBE\xD0\xBD\xD1\x81\xD0\xBA\xD0\xB8");

    TVelmoraTextTable map;
    library.PopulateUiMap(map);
    EXPECT_EQ(map.at("TVelComposeForm.Ribbon.AppButtonCaption"), "ui.e9028a569297f9f3");
}

TEST(LanguageLibraryLoader, BadLanguageIndexIsOutOfRange)
{
    TVelmoraCompiledLanguageLibrary library(RealLibrary);
    TVelmoraTextTable messages;
    TVelmoraCompiledLanguageInfo info;
    // With six languages the valid indices are 0 to 5; both neighbours of that range are tried.
    EXPECT_THROW(library.PopulateLanguage(-1, messages, info), EArgumentOutOfRangeException);
    EXPECT_THROW(library.PopulateLanguage(6, messages, info), EArgumentOutOfRangeException);
}

TEST(LanguageLibraryLoader, DefaultFileNameLiesInTheLibFolderBesideTheProgram)
{
    ScopedEnvironment environment;
    environment.Clear("VELMORA_LANGUAGE_LIBRARY");
    // The test program lives in bin/, the libraries in lib/ of the same tree.
    EXPECT_EQ(std::filesystem::weakly_canonical(TVelmoraCompiledLanguageLibrary::DefaultLibraryFileName()),
        std::filesystem::weakly_canonical(RealLibrary));
    TVelmoraCompiledLanguageLibrary library;
    EXPECT_EQ(library.LanguageCount(), 6);

    // A blank value counts as not set, so the default place applies again.
    environment.Set("VELMORA_LANGUAGE_LIBRARY", "   ");
    EXPECT_EQ(std::filesystem::weakly_canonical(TVelmoraCompiledLanguageLibrary::DefaultLibraryFileName()),
        std::filesystem::weakly_canonical(RealLibrary));
}

TEST(LanguageLibraryLoader, EnvironmentOverridesTheDefaultAndRelativeNamesBecomeAbsolute)
{
    ScopedEnvironment environment;
    environment.Set("VELMORA_LANGUAGE_LIBRARY", "  " + Fake("Good") + " ");
    EXPECT_EQ(TVelmoraCompiledLanguageLibrary::DefaultLibraryFileName(), Fake("Good"));
    // A blank file name passed to the constructor means the default name, which the environment
    // decides at this moment.
    TVelmoraCompiledLanguageLibrary fromEnvironment("  ");
    EXPECT_EQ(fromEnvironment.LibraryFileName(), Fake("Good"));
    EXPECT_EQ(fromEnvironment.LanguageCount(), 5);

    const auto relative = std::filesystem::relative(Fake("Good"));
    TVelmoraCompiledLanguageLibrary fromRelative(relative.string());
    EXPECT_TRUE(std::filesystem::path(fromRelative.LibraryFileName()).is_absolute());
}

TEST(LanguageLibraryLoader, RefusesBrokenLibrariesAndLeavesNothingLoaded)
{
    const std::string missing = LibDir + "/libDoesNotExist.so";
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary library(missing); }),
        "Compiled language library could not be loaded: " + missing);
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary library(Fake("MissingExport")); }),
        "Language-library export VelmoraLanguageField is missing in " + Fake("MissingExport"));
    // A constructor that throws gets no destructor call, so it has to release the opened library
    // itself before the exception leaves. The check shows that no reference stays behind.
    EXPECT_FALSE(IsLoaded(Fake("MissingExport")));
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary library(Fake("WrongVersion")); }),
        "Unsupported language-library ABI 2 in " + Fake("WrongVersion"));
    EXPECT_FALSE(IsLoaded(Fake("WrongVersion")));

    // A file that is no shared library at all.
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary library(std::string(VELMORA_TEST_DATA_DIR) + "/CMakeLists.txt"); }),
        "Compiled language library could not be loaded: " + std::string(VELMORA_TEST_DATA_DIR) + "/CMakeLists.txt");
}

TEST(LanguageLibraryLoader, KeepsTheLoaderErrorAsDetail)
{
    try {
        TVelmoraCompiledLanguageLibrary library(LibDir + "/libDoesNotExist.so");
        FAIL();
    } catch (const EVelmoraLanguageLibraryError& error) {
        // The message carries just the fixed sentence and the path; the system loader's own
        // explanation is kept apart in Detail.
        EXPECT_NE(error.Detail().find("libDoesNotExist.so"), std::string::npos) << error.Detail();
    }
}

TEST(LanguageLibraryLoader, RefusesTablesOutsideTheirRanges)
{
    TVelmoraTextTable table;
    TVelmoraCompiledLanguageInfo info;
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary(Fake("ZeroLanguages")).LanguageCount(); }),
        "Invalid compiled language count: 0");
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary(Fake("EmptyUiMap")).PopulateUiMap(table); }),
        "Invalid compiled UI-map count: 0");
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary(Fake("EmptyMessages")).PopulateLanguage(1, table, info); }),
        "Invalid message count for language 1: 0");
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary(Fake("ChangingLength")).PopulateLanguage(0, table, info); }),
        "The language library changed a value while it was being read.");
    // A reported length of 0 is an error of its own. It differs from an empty text, such as the
    // fallback tag of language 0 in the real library, which is read without complaint.
    EXPECT_EQ(ErrorOf([&] { TVelmoraCompiledLanguageLibrary(Fake("ZeroLength")).PopulateUiMap(table); }),
        "Invalid language-library text length: 0");
}

TEST(LanguageLibraryLoader, RefusesALibraryWhoseBuildStoppedPartWay)
{
    TVelmoraCompiledLanguageLibrary library(LibDir + "/libVelmoraLanguagesFailing.so");
    TVelmoraTextTable table;
    TVelmoraCompiledLanguageInfo info;
    // Language 2 still reads normally, so the damage comes to light only when language 3 is asked
    // for.
    library.PopulateLanguage(2, table, info);
    EXPECT_EQ(ErrorOf([&] { library.PopulateLanguage(3, table, info); }), "Invalid message count for language 3: 0");
}

TEST(LanguageLibraryLoader, DestructionUnloadsTheLibrary)
{
    {
        // The inner block ends the object's life before the second check.
        TVelmoraCompiledLanguageLibrary library(Fake("Good"));
        EXPECT_TRUE(IsLoaded(Fake("Good")));
    }
    EXPECT_FALSE(IsLoaded(Fake("Good")));
}

TEST(LibraryResources, ReadsNamedResourcesWithinTheirLimits)
{
    ScopedEnvironment environment;
    environment.Set("VELMORA_RESOURCE_LIBRARY", LibDir + "/libFakeResourcesGood.so");
    // The vector starts with other bytes, so the exact comparison below also proves that old
    // contents are replaced and not extended.
    std::vector<uint8_t> bytes { 1, 2, 3 };

    ASSERT_TRUE(TryReadLibraryResource("STYLE_HELL", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "light style");

    ASSERT_TRUE(TryReadLibraryResource("EXACT", bytes)); // exactly 64 MiB
    // 64 * 1024 * 1024 is 67108864. The limit is inclusive: this size is read whole, as the last
    // byte shows, while TOO_BIG with one byte more is refused.
    EXPECT_EQ(bytes.size(), 67108864u);
    EXPECT_EQ(bytes.back(), 0x5A);

    struct Case {
        const char* Name;
        const char* Why;
    };
    for (const Case& c : { Case { "TOO_BIG", "one byte above 64 MiB" }, Case { "ZERO", "size 0" }, Case { "SHORT", "short read" },
             Case { "UNKNOWN", "no such resource" }, Case { "  ", "blank name" } }) {
        // One byte is put in before each call, so an empty vector afterwards means that the failed
        // call cleared it.
        bytes = { 1 };
        EXPECT_FALSE(TryReadLibraryResource(c.Name, bytes)) << c.Why;
        EXPECT_TRUE(bytes.empty()) << c.Why;
    }
    EXPECT_FALSE(IsLoaded(LibDir + "/libFakeResourcesGood.so")); // loaded anew for every call
}

TEST(LibraryResources, AnUnusableLibraryGivesFalse)
{
    ScopedEnvironment environment;
    std::vector<uint8_t> bytes;
    // Three ways to be unusable are tried: a wrong version, a file that does not exist and a
    // library that loads but lacks the functions needed.
    environment.Set("VELMORA_RESOURCE_LIBRARY", LibDir + "/libFakeResourcesWrongVersion.so");
    EXPECT_FALSE(TryReadLibraryResource("STYLE_HELL", bytes));
    environment.Set("VELMORA_RESOURCE_LIBRARY", LibDir + "/libNoSuchResources.so");
    EXPECT_FALSE(TryReadLibraryResource("STYLE_HELL", bytes));
    environment.Set("VELMORA_RESOURCE_LIBRARY", RealLibrary); // a library without the three exports
    EXPECT_FALSE(TryReadLibraryResource("STYLE_HELL", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(LibraryResources, DefaultFileNameLiesBesideTheLanguageLibrary)
{
    ScopedEnvironment environment;
    environment.Clear("VELMORA_RESOURCE_LIBRARY");
    EXPECT_EQ(std::filesystem::weakly_canonical(DefaultResourceLibraryFileName()),
        std::filesystem::weakly_canonical(LibDir + "/libVelmoraResources.so"));
}
