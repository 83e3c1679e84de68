/*
 * Covers the way from a locale in the environment to a translated, formatted text. Locale names
 * are cleaned and normalised to language tags, and the catalog picks the nearest language it has
 * for a tag. A key is then looked up along a chain of fallback languages, and the caller's own
 * text is used when the chain has none. Formatting takes a table's text only if its placeholders
 * fit the arguments exactly, so a faulty translation cannot make it read an argument that was not
 * passed. Most catalog tests use a small fake library with known gaps; the last ones walk through
 * the real tables.
 */
#include "Core/Localization.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace Velmora::Core;

namespace {

const std::string LocalizationLibDir = VELMORA_LIB_DIR;
const std::string RealLanguageLibrary = LocalizationLibDir + "/libVelmoraLanguages.so";

std::string FakeLibrary(const std::string& variant)
{
    return LocalizationLibDir + "/libFakeLanguages" + variant + ".so";
}

// A locale environment that names German, with nothing else set.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const std::string& lang = "de_DE.UTF-8")
    {
        // The first three take precedence over LANG, and the fourth would redirect the default
        // library, so a value from the developer's shell could change the results.
        for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE", "VELMORA_LANGUAGE_LIBRARY" })
            Environment.Clear(name);
        Environment.Set("LANG", lang);
    }
    // Public, so that a test can set further variables on top, such as LC_ALL.
    ScopedEnvironment Environment;
};

}

TEST(LanguageTags, Normalize)
{
    // The parts are treated by their shape: the language in lower case, a script of four letters
    // with a capital, a region of two letters in capitals. Other parts such as "419" or "posix"
    // stay as they are. Underscores become hyphens and empty parts vanish, so "de--ch" gives
    // "de-CH" and "-" gives nothing.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "EN_us", "en-US" },
        { "zh_hant_tw", "zh-Hant-TW" },
        { "es-419", "es-419" },
        { "de--ch", "de-CH" },
        { "  fr_ca ", "fr-CA" },
        { "sr_latn_rs", "sr-Latn-RS" },
        { "en-us-posix", "en-US-posix" },
        { "-", "" },
        { "   ", "" },
        { "DE", "de" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(NormalizeLanguageTag(input), expected) << input;
}

TEST(LanguageTags, ParentIsOneStepUp)
{
    // The parent is the bare language, so zh-Hant-TW goes straight to zh and not to zh-Hant. A
    // bare language has an empty parent, which ends the search.
    EXPECT_EQ(ParentLanguageTag("zh-Hant-TW"), "zh");
    EXPECT_EQ(ParentLanguageTag("de-DE"), "de");
    EXPECT_EQ(ParentLanguageTag("de"), "");
}

TEST(LanguageTags, CleanLocaleName)
{
    // Whatever follows the first "." or "@" is cut off. "C" and "posix", also with an encoding
    // attached, name no language and give an empty tag.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "de_DE.UTF-8@euro", "de-DE" },
        { "de_DE@euro", "de-DE" },
        { "C", "" },
        { "posix", "" },
        { "C.UTF-8", "" },
        { " pt_BR.ISO-8859-1 ", "pt-BR" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(CleanLocaleName(input), expected) << input;
}

TEST(LanguageTags, EnvironmentOrder)
{
    // A nullptr means that the variable is unset. The order is LC_ALL, LC_MESSAGES, the first item
    // of LANGUAGE, then LANG; a blank value is passed over like an unset one.
    struct Case {
        const char* LcAll;
        const char* LcMessages;
        const char* Language;
        const char* Lang;
        const char* Expected;
    };
    const std::vector<Case> cases {
        { "de_DE.UTF-8@euro", "fr_FR", "it", "es_ES", "de_DE.UTF-8@euro" },
        { " ", "fr_FR", "it", "es_ES", "fr_FR" },
        { nullptr, nullptr, "it:en", "es_ES", "it" },
        { nullptr, nullptr, ":fr", "es_ES", "es_ES" }, // an empty first item falls through to LANG
        { nullptr, nullptr, nullptr, " C ", "C" },
        { nullptr, nullptr, nullptr, nullptr, "" },
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        const std::pair<const char*, const char*> values[] = { { "LC_ALL", c.LcAll }, { "LC_MESSAGES", c.LcMessages },
            { "LANGUAGE", c.Language }, { "LANG", c.Lang } };
        for (const auto& [name, value] : values) {
            if (value)
                environment.Set(name, value);
            else
                environment.Clear(name);
        }
        // The name comes back trimmed but otherwise raw, with encoding and modifier still on it;
        // cleaning is the job of CleanLocaleName.
        EXPECT_EQ(EnvironmentLocaleName(), c.Expected) << c.Expected;
    }
}

TEST(LanguageTags, DetectUserLanguage)
{
    {
        LocaleEnvironment environment("C");
        // When the environment names no language, English is the answer and not an empty tag.
        EXPECT_EQ(DetectUserLanguageTag(), "en");
    }
    {
        LocaleEnvironment environment;
        environment.Environment.Set("LC_ALL", "de_DE.UTF-8@euro");
        EXPECT_EQ(DetectUserLanguageTag(), "de-DE");
    }
}

TEST(PluralRules, Categories)
{
    struct Case {
        const char* Tag;
        int64_t Count;
        TVelmoraPluralCategory Expected;
    };
    // In Russian the last digits decide: 21 is "one" and 22 "few", but 11 and 12 are "many".
    // Polish keeps "one" for 1 alone, so 21 is "many". Arabic looks at the last two digits: 103
    // counts as 3 and is "few", 111 counts as 11 and is "many", 100 is "other". The sign is
    // ignored, so -1 is "one" in English. INT64_MIN has no positive counterpart in 64 bits and
    // must still give "other".
    const std::vector<Case> cases {
        { "fr", 0, vpcOne }, { "fr", 1, vpcOne }, { "fr", 2, vpcOther }, { "pt-BR", 0, vpcOne },
        { "ru", 21, vpcOne }, { "ru", 11, vpcMany }, { "ru", 12, vpcMany }, { "ru", 22, vpcFew }, { "ru", 5, vpcMany },
        { "uk", 3, vpcFew }, { "be", 111, vpcMany },
        { "mk", 21, vpcOne }, { "mk", 11, vpcOther }, { "mk", 1, vpcOne }, { "mk", 2, vpcOther },
        { "pl", 1, vpcOne }, { "pl", 22, vpcFew }, { "pl", 12, vpcMany }, { "pl", 21, vpcMany },
        { "cs", 1, vpcOne }, { "sk", 4, vpcFew }, { "cs", 5, vpcOther },
        { "ar", 0, vpcZero }, { "ar", 1, vpcOne }, { "ar", 2, vpcTwo }, { "ar", 103, vpcFew }, { "ar", 111, vpcMany },
        { "ar", 100, vpcOther },
        { "ja", 1, vpcOther }, { "zh-Hant-TW", 1, vpcOther },
        { "en", 1, vpcOne }, { "en", -1, vpcOne }, { "de", 0, vpcOther }, { "de", 2, vpcOther },
        { "en", INT64_MIN, vpcOther },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluralCategory(c.Tag, c.Count), c.Expected) << c.Tag << " " << c.Count;
    EXPECT_EQ(PluralCategoryName(vpcFew), "few");
}

TEST(TextFormatter, PlaceholdersOfATemplate)
{
    // The result has one character per placeholder: 'd', 's', or for a decimal number the digit of
    // its precision. "%.1f von %.1f" therefore gives "11", and the "%.0f" after it adds the 0.
    // "%%" contributes nothing.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "%d Nachrichten in %s", "ds" },
        { "%.1f von %.1f MB \xE2\x80\x93 %.0f %%", "110" },
        { "% erledigt", "" },     // a bare per cent sign is no placeholder
        { "100 %", "" },
        { "%n %x %5d %1$s", "" }, // nothing else is a placeholder, %n least of all
        { "{{body}}", "" },
    };
    for (const auto& [text, kinds] : cases)
        EXPECT_EQ(FormatPlaceholders(text), kinds) << text;
}

TEST(TextFormatter, ArgumentsMustFitExactly)
{
    struct Case {
        const char* Text;
        TFormatArguments Arguments;
        bool Fits;
    };
    // Count, order and kind all have to match. A whole number may stand in for a decimal one, as 2
    // does for "%.1f", but 2.5 is refused for "%d" because its fraction would be lost.
    const std::vector<Case> cases {
        { "%d in %s", { 3, "Inbox" }, true },
        { "%d in %s", { 3 }, false },                 // too few
        { "%d in %s", { 3, "Inbox", 4 }, false },     // too many
        { "%d in %s", { "Inbox", 3 }, false },        // kinds swapped
        { "%.1f MB", { 1.5 }, true },
        { "%.1f MB", { 2 }, true },                   // a whole number is a number
        { "%d items", { 2.5 }, false },               // but a number is no whole number
        { "no placeholders", {}, true },
        { "%% done", {}, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatArgumentsFit(c.Text, c.Arguments), c.Fits) << c.Text << " with " << c.Arguments.size();
}

TEST(TextFormatter, NeverReadsPastTheArguments)
{
    // A placeholder without an argument stays in the output as written, which makes the gap
    // visible instead of reading beyond the list.
    EXPECT_EQ(FormatTemplate("%d Konten und %d Eintr\xC3\xA4ge", { 42 }), "42 Konten und %d Eintr\xC3\xA4ge");
    EXPECT_EQ(FormatTemplate("%s %s %n", {}), "%s %s %n");
    // Surplus arguments are dropped silently here; strictness about the count belongs to
    // FormatArgumentsFit.
    EXPECT_EQ(FormatTemplate("%s", { "a", "surplus" }), "a");
    EXPECT_EQ(FormatTemplate("%d%%", { 50 }), "50%");
    // The last parameter is the decimal separator, a point if omitted. The values are rounded to
    // the stated precision: 10.26 becomes 10,3 and 15.4 becomes 15.
    EXPECT_EQ(FormatTemplate("%.1f von %.1f MB \xE2\x80\x93 %.0f %%", { 1.5, 10.26, 15.4 }, ','),
        "1,5 von 10,3 MB \xE2\x80\x93 15 %");
    EXPECT_EQ(FormatTemplate("%.1f", { 3 }), "3.0");
    EXPECT_EQ(FormatTemplate("%s|%d", { 7, "x" }), "7|x"); // a mismatched kind shows its own value
    EXPECT_EQ(FormatTemplate("%s", { std::string("%d%s%n") }), "%d%s%n"); // arguments are never templates
}

TEST(TextFormatter, TypedArguments)
{
    const std::vector<int> items(3);
    EXPECT_EQ(FormatTemplate("%d items", { items.size() }), "3 items");
    // The largest unsigned 64-bit value is held at the largest signed one. A plain conversion
    // would show -1.
    EXPECT_EQ(FormatTemplate("%d", { 18446744073709551615ull }), "9223372036854775807");
    EXPECT_EQ(FormatTemplate("%d", { -5 }), "-5");
    EXPECT_EQ(ApplyProductNameDisplayForm("Velmora ist bereit"), "Velmora ist bereit");
}

TEST(TextFormatter, DecimalSeparatorFollowsTheLanguage)
{
    EXPECT_EQ(DecimalSeparatorOf("de"), ',');
    EXPECT_EQ(DecimalSeparatorOf("mk"), ',');
    // A regional tag takes the separator of its language, so fr-CA behaves like fr.
    EXPECT_EQ(DecimalSeparatorOf("fr-CA"), ',');
    EXPECT_EQ(DecimalSeparatorOf("en"), '.');
    EXPECT_EQ(DecimalSeparatorOf("ja"), '.');
}

// The order of the members matters. The catalog chooses its first language from the environment
// while it is constructed, so Locale must be declared, and thereby built, before it.
class LocalizationCatalogTest : public ::testing::Test {
protected:
    LocaleEnvironment Locale;
    TVelmoraLocalizationCatalog Catalog { "Languages", "en", FakeLibrary("Good") };
};

TEST_F(LocalizationCatalogTest, ChoosesTheUsersLanguage)
{
    EXPECT_EQ(Catalog.CurrentTag(), "de"); // LANG de_DE: de-DE has no pack, its parent has
    EXPECT_EQ(Catalog.DefaultTag(), "en");
    // The relative name "Languages" was passed in, so the catalog has made it absolute itself.
    EXPECT_TRUE(std::filesystem::path(Catalog.LanguageDirectory()).is_absolute());
}

TEST_F(LocalizationCatalogTest, ResolvesRequestedTags)
{
    // A request is normalised first, then tried as it is, then by its parent, and at last the
    // default is taken. "auto" in any letter case and a blank request both mean the user's own
    // language, here German.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "fr_ca", "fr" },
        { "pt-BR", "en" },    // neither pt-BR nor pt: the default
        { "EN_gb", "en-GB" },
        { "ar-EG", "ar" },
        { "AUTO", "de" },
        { "  ", "de" },
    };
    for (const auto& [requested, expected] : cases) {
        Catalog.SetCurrentTag(requested);
        EXPECT_EQ(Catalog.CurrentTag(), expected) << requested;
    }
    // The locale is read anew with each request for "auto", not remembered from construction, so
    // the changed variable takes effect at once.
    Locale.Environment.Set("LC_ALL", "fr_FR.UTF-8@euro");
    Catalog.SetCurrentTag("auto");
    EXPECT_EQ(Catalog.CurrentTag(), "fr");
}

TEST_F(LocalizationCatalogTest, FollowsTheFallbackChain)
{
    struct Case {
        const char* Tag;
        const char* Key;
        const char* Expected;
    };
    // The chain follows the fallback tag of each language, and a language without one continues
    // with the default. Both German and English can thus be reached from each other, as
    // "only.german" and "only.english" show. The caller's fallback appears only once the whole
    // chain has been tried.
    const std::vector<Case> cases {
        { "fr", "common.cancel", "Annuler" },
        { "fr", "only.english", "English only" }, // fr -> en
        { "fr", "only.german", "Nur Deutsch" },   // fr -> en -> de
        { "en-GB", "colour", "Colour" },
        { "en-GB", "common.cancel", "Cancel" },   // en-GB -> en
        { "de", "only.english", "English only" }, // de -> the default en
        { "ar", "only.german", "Nur Deutsch" },   // ar -> the default en -> de
        { "fr", "missing.everywhere", "fallback" },
        { "fr", "COMMON.CANCEL", "fallback" },    // keys compare exactly
        { "en", "repeated", "second" },           // a repeated key keeps its last text
    };
    for (const Case& c : cases) {
        Catalog.SetCurrentTag(c.Tag);
        EXPECT_EQ(Catalog.Translate(c.Key, "fallback"), c.Expected) << c.Tag << " " << c.Key;
    }
}

TEST_F(LocalizationCatalogTest, FormatsOnlyWhenTheTextFitsTheArguments)
{
    Catalog.SetCurrentTag("fr");
    // The French text takes a number and then a text, just as the arguments do, so it wins over
    // the caller's German wording.
    EXPECT_EQ(Catalog.TranslateFormat("mail.count", "%d Nachrichten in %s", { 3, "Inbox" }), "3 messages dans Inbox");
    // The English text wants a third number that the caller does not pass: the call
    // site's text is shown instead of reading a missing argument.
    Catalog.SetCurrentTag("en");
    EXPECT_EQ(Catalog.TranslateFormat("mail.count", "%d Nachrichten in %s", { 3, "Inbox" }), "3 Nachrichten in Inbox");
    // Arguments of the wrong kind for the table's text.
    Catalog.SetCurrentTag("fr");
    EXPECT_EQ(Catalog.TranslateFormat("mail.count", "%s: %d", { "Inbox", 3 }), "Inbox: 3");
    // Neither fits: the call site's text, filled as far as the arguments reach.
    EXPECT_EQ(Catalog.TranslateFormat("mail.count", "%d von %d", { 3 }), "3 von %d");
    // An unknown key uses the caller's text, and that text is still formatted: the argument is
    // filled in and "%%" becomes a single sign.
    EXPECT_EQ(Catalog.TranslateFormat("missing", "%d%%", { 7 }), "7%");
}

TEST_F(LocalizationCatalogTest, PluralForms)
{
    struct Case {
        const char* Tag;
        int64_t Count;
        const char* Expected;
    };
    // The category follows the rules of the current language, even where the text is then borrowed
    // from another one. Arabic with 105 counts as 5 and takes "few". The "%d" stays in the result,
    // because TranslatePlural picks the text but does not fill in the count.
    const std::vector<Case> cases {
        { "fr", 0, "Une note" },     // one in French
        { "fr", 5, "%d notes" },     // fr has no .other: found along the chain
        { "de", 1, "Eine Notiz" },
        { "de", 2, "%d Notizen" },
        { "ar", 0, "no notes" },
        { "ar", 2, "two notes" },
        { "ar", 105, "%d few notes" },
        { "ar", 111, "%d many notes" },
        { "ar", 1, "One note" },     // ar has no .one: the chain gives en's
        { "ar", 100, "%d notes" },
    };
    for (const Case& c : cases) {
        Catalog.SetCurrentTag(c.Tag);
        EXPECT_EQ(Catalog.TranslatePlural("notes.count", c.Count, "singular", "plural"), c.Expected) << c.Tag << " " << c.Count;
    }
    Catalog.SetCurrentTag("en");
    // With no table text at all, the caller's own pair is used, and -1 takes the singular just as
    // 1 does.
    EXPECT_EQ(Catalog.TranslatePlural("no.such", 1, "singular", "plural"), "singular");
    EXPECT_EQ(Catalog.TranslatePlural("no.such", -1, "singular", "plural"), "singular");
    EXPECT_EQ(Catalog.TranslatePlural("no.such", 2, "singular", "plural"), "plural");
}

TEST_F(LocalizationCatalogTest, UserInterfaceMap)
{
    Catalog.SetCurrentTag("en");
    EXPECT_TRUE(Catalog.HasUiProperty("TVelComposeForm.Ribbon.AppButtonCaption"));
    // Property paths are compared exactly, letter case included.
    EXPECT_FALSE(Catalog.HasUiProperty("tvelcomposeform.ribbon.appbuttoncaption"));
    EXPECT_EQ(Catalog.TranslateUiProperty("TVelComposeForm.Ribbon.AppButtonCaption", "Datei"), "File");
    // An unmapped path gives back the design text that was passed in.
    EXPECT_EQ(Catalog.TranslateUiProperty("TVelComposeForm.Unknown.Text", "Design"), "Design");
    Catalog.SetCurrentTag("fr");
    // French shows the English word here and not the design text "Datei"; the next path has a
    // French text of its own.
    EXPECT_EQ(Catalog.TranslateUiProperty("TVelComposeForm.Ribbon.AppButtonCaption", "Datei"), "File");
    EXPECT_EQ(Catalog.TranslateUiProperty("TVelComposeForm.CancelButton.Text", "Abbrechen"), "Annuler");
}

TEST_F(LocalizationCatalogTest, DirectionAndLanguages)
{
    Catalog.SetCurrentTag("ar");
    EXPECT_EQ(Catalog.CurrentDirection(), vmtdRightToLeft); // "RTL" in capitals
    Catalog.SetCurrentTag("en-GB");
    EXPECT_EQ(Catalog.CurrentDirection(), vmtdLeftToRight); // "Ltr"

    const auto languages = Catalog.AvailableLanguages();
    std::vector<std::string> tags;
    for (const auto& language : languages)
        tags.push_back(language.Tag);
    // By native name without regard to case: "british English" before "Deutsch".
    EXPECT_EQ(tags, (std::vector<std::string> { "en-GB", "de", "en", "fr", "ar" }));
    const auto british = languages.front();
    EXPECT_EQ(british.FallbackTag, "en");
    // The languages come out of a library, so the file name is a label made of "library:" and the
    // tag and not a path on disk.
    EXPECT_EQ(british.FileName, "library:en-GB");
    EXPECT_EQ(languages.back().Direction, vmtdRightToLeft);
}

TEST_F(LocalizationCatalogTest, ReloadKeepsTheCurrentLanguage)
{
    Catalog.SetCurrentTag("fr");
    // Reload reads the tables again but must not go back to the language of the environment, which
    // would be German here.
    Catalog.Reload();
    EXPECT_EQ(Catalog.CurrentTag(), "fr");
    EXPECT_EQ(Catalog.Translate("common.cancel", "x"), "Annuler");
}

TEST_F(LocalizationCatalogTest, LookupsAreSafeWhileTheLanguageChanges)
{
    std::atomic<bool> stop { false };
    // The readers only count oddities, and the main thread checks the total after they have ended.
    std::atomic<int> unexpected { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string text = Catalog.Translate("common.cancel", "x");
                // The language may change at any moment, so each of the three translations is
                // right. The fallback "x" would mean that a reader saw a table that was not
                // completely filled.
                if (text != "Annuler" && text != "Abbrechen" && text != "Cancel")
                    ++unexpected;
                if (Catalog.TranslateFormat("mail.count", "%d in %s", { 1, "a" }).empty())
                    ++unexpected;
            }
        });
    }
    for (int round = 0; round < 200; ++round) {
        // The rounds go through fr, de and en in turn. Reload joins in at rounds 0, 50, 100 and
        // 150, so readers meet replaced tables as well as changed tags.
        Catalog.SetCurrentTag(round % 3 == 0 ? "fr" : round % 3 == 1 ? "de" : "en");
        if (round % 50 == 0)
            Catalog.Reload();
    }
    // This has to come before the joins, since the readers loop until they see it. The joins in
    // turn must finish before the locals the threads refer to go out of scope.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected, 0);
}

TEST(LocalizationCatalog, RefusesBrokenLanguagePacks)
{
    LocaleEnvironment locale;
    try {
        // The packs are checked while the catalog is constructed, so a bad one shows up here and
        // not at the first lookup. A pack without a tag can only be named by its index, one with a
        // bad direction by its tag.
        TVelmoraLocalizationCatalog catalog("Languages", "en", FakeLibrary("NoTag"));
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "Compiled language pack 0 has no locale");
    }
    try {
        TVelmoraLocalizationCatalog catalog("Languages", "en", FakeLibrary("BadDirection"));
        FAIL();
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "Compiled language pack ar has invalid direction sideways");
    }
    // Errors of the library itself keep their own type and are not turned into EConvertError.
    EXPECT_THROW(TVelmoraLocalizationCatalog("Languages", "en", FakeLibrary("ZeroLanguages")), EVelmoraLanguageLibraryError);
    EXPECT_THROW(TVelmoraLocalizationCatalog("Languages", "en", FakeLibrary("MissingExport")), EVelmoraLanguageLibraryError);
}

TEST(LocalizationCatalog, DefaultTagIsNormalisedAndEnglishWhenBlank)
{
    LocaleEnvironment locale("C");
    TVelmoraLocalizationCatalog catalog("Languages", " ", FakeLibrary("Good"));
    EXPECT_EQ(catalog.DefaultTag(), "en");
    EXPECT_EQ(catalog.CurrentTag(), "en"); // LANG=C names no language
    TVelmoraLocalizationCatalog british("Languages", "EN_gb", FakeLibrary("Good"));
    EXPECT_EQ(british.DefaultTag(), "en-GB");
    // There is no pack for "pt", so the normalised default en-GB is chosen, not plain English.
    british.SetCurrentTag("pt");
    EXPECT_EQ(british.CurrentTag(), "en-GB");
}

TEST(LocalizationCatalog, WithTheLanguageLibrary)
{
    LocaleEnvironment locale("mk_MK.UTF-8");
    // The default place of the library: beside the program.
    TVelmoraLocalizationCatalog catalog("Languages", "en");
    EXPECT_EQ(catalog.CurrentTag(), "mk");
    EXPECT_EQ(catalog.AvailableLanguages().size(), 6u);
    EXPECT_EQ(catalog.Translate("common.cancel", "Abbrechen"), "\xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB6\xD0\xB8");

    catalog.SetCurrentTag("de");
    // Every table carries two numbers here while the caller passes one: the call site's
    // text is shown and no missing argument is read.
    EXPECT_EQ(catalog.TranslateFormat("addressBook.directory.refreshed", "%d Verzeichniseintr\xC3\xA4ge wurden aktualisiert.", { 42 }),
        "42 Verzeichniseintr\xC3\xA4ge wurden aktualisiert.");
    // The same key with two numbers fits the table's text, which now replaces the caller's bare
    // "%d".
    EXPECT_EQ(catalog.TranslateFormat("addressBook.directory.refreshed", "%d", { 2, 42 }),
        "2 Konten und 42 Verzeichniseintr\xC3\xA4ge wurden aktualisiert.");
    EXPECT_EQ(catalog.TranslateFormat("updateDialog.progress", "%.1f / %.1f MB (%.0f %%)", { 1.5, 10.26, 15.4 }),
        "1,5 von 10,3 MB \xE2\x80\x93 15 %");
    catalog.SetCurrentTag("en");
    // A hit at position 0 means that the text begins with "1.5", so English writes a point where
    // German wrote a comma.
    EXPECT_EQ(catalog.TranslateFormat("updateDialog.progress", "%.1f / %.1f MB (%.0f %%)", { 1.5, 10.26, 15.4 }).find("1.5"), 0u);
    EXPECT_EQ(catalog.TranslateUiProperty("TVelComposeForm.Ribbon.AppButtonCaption", "Datei"), "File");
}

TEST(LocalizationCatalog, FormPropertiesShowTheirTextFromTheLanguageLibrary)
{
    LocaleEnvironment locale("de_DE.UTF-8");
    TVelmoraLocalizationCatalog catalog("Languages", "en", RealLanguageLibrary);
    catalog.SetCurrentTag("de");
    EXPECT_EQ(catalog.CurrentTag(), "de");

    // Every row of the map reaches a German text; the design text passed in is only the
    // fallback, so a different one proves the text comes from the library.
    TVelmoraCompiledLanguageLibrary library(RealLanguageLibrary);
    TVelmoraTextTable map;
    library.PopulateUiMap(map);
    // The exact count notices rows that are lost or added; it has to be adjusted whenever the map
    // changes.
    EXPECT_EQ(map.size(), 1738u);
    for (const auto& [path, key] : map) {
        EXPECT_TRUE(catalog.HasUiProperty(path)) << path;
        // The fallback is a control character that no caption would contain, so getting it back
        // means that no text was found for the path.
        EXPECT_NE(catalog.TranslateUiProperty(path, "\x01"), "\x01") << path;
    }

    // The texts are expected exactly as the table has them, including the "|" in one caption and
    // the lone per cent sign in another.
    const std::vector<std::pair<std::string, std::string>> rows {
        { "TVelAccountDialog.VelAccountDialog.Caption", "Kontoeinstellungen" },
        { "TVelmoraMainForm.NewMailButton.Caption", "Neue |E-Mail" },
        { "TVelTaskDialog.PercentLabel.Text", "% erledigt" },
        { "TVelAddressBookDialog.OfficeColumn.Header", "Buero" },
        { "TVelWritingTemplateDialog.CloseButton.Text", "Abbrechen" },
    };
    for (const auto& [path, text] : rows)
        EXPECT_EQ(catalog.TranslateUiProperty(path, "-"), text) << path;

    // A path that differs in letter case only is not in the map: the design text stays.
    EXPECT_FALSE(catalog.HasUiProperty("TVelAccountDialog.velAccountDialog.Caption"));
    EXPECT_EQ(catalog.TranslateUiProperty("TVelAccountDialog.velAccountDialog.Caption", "Design"), "Design");
}

TEST(LocalizationCatalog, EveryTableTextFormatsSafelyWithItsCallersArguments)
{
    LocaleEnvironment locale("de_DE.UTF-8");
    TVelmoraLocalizationCatalog catalog("Languages", "en", RealLanguageLibrary);
    TVelmoraCompiledLanguageLibrary library(RealLanguageLibrary);
    for (const std::string tag : { "de", "en", "fr", "es", "it", "mk" }) {
        catalog.SetCurrentTag(tag);
        // A tag without a pack would silently become the default, and the loop would then test
        // English under another name.
        ASSERT_EQ(catalog.CurrentTag(), tag);
        TVelmoraTextTable german;
        TVelmoraCompiledLanguageInfo info;
        // Index 0 is German. Its placeholders serve as the reference for the arguments in all six
        // languages, so a translation that needs others is noticed.
        library.PopulateLanguage(0, german, info);
        for (const auto& [key, germanText] : german) {
            // Searching backwards from position 0 can only match at the start, so this skips the
            // keys that begin with "ui.".
            if (key.rfind("ui.", 0) == 0)
                continue;
            // The arguments a caller passes for the German placeholders.
            TFormatArguments arguments;
            // Each character stands for one placeholder. Besides 's' and 'd' only the precision
            // digits occur, and those want a decimal number.
            for (char kind : FormatPlaceholders(germanText)) {
                if (kind == 's')
                    arguments.emplace_back("<text>");
                else if (kind == 'd')
                    arguments.emplace_back(7);
                else
                    arguments.emplace_back(2.5);
            }
            const std::string text = catalog.Translate(key, "\x01");
            ASSERT_NE(text, "\x01") << key;
            const std::string formatted = catalog.TranslateFormat(key, "fallback", arguments);
            // The caller's text would appear if the translation's placeholders did not fit the
            // arguments, so this finds translations that differ from the German one in number,
            // kind or order.
            EXPECT_NE(formatted, "fallback") << key << " in " << tag;
            // The arguments contain no per cent sign, so a placeholder found in the output must be
            // one that was left unfilled.
            EXPECT_EQ(FormatPlaceholders(formatted), "") << key << " in " << tag << ": " << formatted;
            if (arguments.empty()) {
                EXPECT_EQ(formatted, text) << key << " in " << tag; // "%" alone is never a conversion
            }
            // One argument too few: the caller's own text, never a read past the arguments.
            if (!arguments.empty()) {
                // The table's text no longer fits, and "fallback" has no placeholders, so it comes
                // back unchanged even though some arguments may be left over.
                TFormatArguments fewer(arguments.begin(), arguments.end() - 1);
                EXPECT_EQ(catalog.TranslateFormat(key, "fallback", fewer), "fallback") << key << " in " << tag;
            }
        }
    }
    // The German table's own texts, not the call sites' differing fallbacks.
    catalog.SetCurrentTag("de");
    EXPECT_EQ(catalog.Translate("calendar.close", "Kalender schliessen"), "Kalender schlie\xC3\x9F" "en");
    EXPECT_EQ(catalog.Translate("outlook.permission.reviewer", "Pr\xC3\xBC" "fer"), "Leser");
    EXPECT_EQ(catalog.Translate("mailFrame.dock.folders", "Ordner"), "Ordner"); // no table carries it
}
