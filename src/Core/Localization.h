#pragma once

// The localisation catalogue: the texts of every language of the language library,
// the choice of the current language, and the lookups of the program's texts with
// fallback texts, format arguments and plural forms.
//
// Every lookup reads one immutable snapshot of the catalogue (packs, user-interface map
// and current tag); a reload or a change of language publishes a new one. So lookups
// are safe from any thread, also while the main thread reloads or changes language.
//
// Texts from the library are never handed to printf-style formatting: the library is a
// replaceable file. FormatTemplate knows exactly the placeholders the tables use
// ("%s", "%d", "%.1f", "%.0f" and "%%"), checks them against the typed arguments, and
// TranslateFormat falls back to the call site's text when they do not match.

#include "Core/LanguageLibrary.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Velmora::Core {

enum TVelmoraTextDirection : uint8_t {
    vmtdLeftToRight,
    vmtdRightToLeft,
};

struct TVelmoraLanguageInfo {
    std::string Tag;
    std::string Name;
    std::string NativeName;
    std::string FallbackTag;
    TVelmoraTextDirection Direction = vmtdLeftToRight;
    std::string FileName; // "library:" followed by the tag
};

enum TVelmoraPluralCategory : uint8_t {
    vpcZero,
    vpcOne,
    vpcTwo,
    vpcFew,
    vpcMany,
    vpcOther,
};

// "zero", "one", "two", "few", "many", "other".
std::string_view PluralCategoryName(TVelmoraPluralCategory category);

// The plural category of a count in a language (the first part of the tag).
TVelmoraPluralCategory PluralCategory(std::string_view tag, int64_t count);

// "EN_us" gives "en-US", "zh_hant_tw" "zh-Hant-TW", "de--ch" "de-CH"; a blank tag "".
std::string NormalizeLanguageTag(std::string_view tag);
// The part before the first "-" of a normalised tag; "" for a tag without one.
std::string ParentLanguageTag(std::string_view tag);
// A POSIX locale name without character set and modifier, normalised; "" for C/POSIX.
std::string CleanLocaleName(std::string_view name);
// LC_ALL, else LC_MESSAGES, else LANGUAGE (its first ":" item), else LANG.
std::string EnvironmentLocaleName();
// The user's language from the environment, cleaned; "en" when it names none.
std::string DetectUserLanguageTag();
// Replaces the product name's ordinary spelling by its display spelling.
std::string ApplyProductNameDisplayForm(std::string_view text);

// One argument of a formatted text: a text, a whole number or a number.
class TFormatArgument {
public:
    TFormatArgument(std::string_view text)
        : FValue(std::string(text))
    {
    }
    TFormatArgument(const char* text)
        : FValue(std::string(text == nullptr ? "" : text))
    {
    }
    TFormatArgument(const std::string& text)
        : FValue(text)
    {
    }
    TFormatArgument(int value)
        : FValue(static_cast<int64_t>(value))
    {
    }
    TFormatArgument(long value)
        : FValue(static_cast<int64_t>(value))
    {
    }
    TFormatArgument(long long value)
        : FValue(static_cast<int64_t>(value))
    {
    }
    TFormatArgument(unsigned value)
        : FValue(static_cast<int64_t>(value))
    {
    }
    // Counts such as a container's size; values above the signed range are clamped.
    TFormatArgument(unsigned long value)
        : FValue(static_cast<int64_t>(std::min<unsigned long long>(value, INT64_MAX)))
    {
    }
    TFormatArgument(unsigned long long value)
        : FValue(static_cast<int64_t>(std::min<unsigned long long>(value, INT64_MAX)))
    {
    }
    TFormatArgument(double value)
        : FValue(value)
    {
    }

    bool IsText() const { return std::holds_alternative<std::string>(FValue); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(FValue); }
    bool IsNumber() const { return std::holds_alternative<double>(FValue); }
    const std::variant<std::string, int64_t, double>& Value() const { return FValue; }

private:
    std::variant<std::string, int64_t, double> FValue;
};

using TFormatArguments = std::vector<TFormatArgument>;

// The placeholders of a text in order: 's', 'd', '1' (for "%.1f") and '0' (for
// "%.0f"). "%%" is a per cent sign and takes no argument; any other "%" is literal.
std::string FormatPlaceholders(std::string_view text);
// True when the arguments fit the placeholders exactly: as many, "%s" a text, "%d" a
// whole number, "%.1f" and "%.0f" a number or a whole number.
bool FormatArgumentsFit(std::string_view text, const TFormatArguments& arguments);
// Fills the placeholders in order. Never reads past the arguments: a placeholder
// without an argument stays as written, surplus arguments are ignored, and an
// argument of another kind is shown as its own value. `decimalSeparator` is used by
// "%.1f" and "%.0f".
std::string FormatTemplate(std::string_view text, const TFormatArguments& arguments, char decimalSeparator = '.');
// "," for the languages that write a decimal comma, "." otherwise.
char DecimalSeparatorOf(std::string_view tag);

class TVelmoraLocalizationCatalog {
public:
    struct TLanguagePack {
        TVelmoraLanguageInfo Info;
        TVelmoraTextTable Messages;
    };

    // Loads the language library (`libraryFileName`, or its default place when blank),
    // reads every language and chooses the user's language. Throws the library's
    // errors and EConvertError for a pack without a tag or with an unknown direction.
    TVelmoraLocalizationCatalog(const std::string& languageDirectory, const std::string& defaultTag,
        const std::string& libraryFileName = {});
    ~TVelmoraLocalizationCatalog();
    TVelmoraLocalizationCatalog(const TVelmoraLocalizationCatalog&) = delete;
    TVelmoraLocalizationCatalog& operator=(const TVelmoraLocalizationCatalog&) = delete;

    // Rebuilds everything from the library and keeps the current tag. On failure the
    // catalogue keeps what it held before and the error propagates.
    void Reload();
    // An explicit tag, or blank or "auto" for the user's own language; resolved to an
    // available pack along the tag and its parent, then the default tag.
    void SetCurrentTag(const std::string& tag);

    std::string CurrentTag() const;
    const std::string& DefaultTag() const { return FDefaultTag; }
    const std::string& LanguageDirectory() const { return FLanguageDirectory; }

    // All languages, sorted by native name without regard to letter case.
    std::vector<TVelmoraLanguageInfo> AvailableLanguages() const;

    std::string Translate(std::string_view key, std::string_view fallback) const;
    // Whether the current language or one it falls back to has a text for the key.
    bool HasText(std::string_view key) const;
    std::string TranslateFormat(std::string_view key, std::string_view fallback, const TFormatArguments& arguments) const;
    std::string TranslatePlural(std::string_view key, int64_t count, std::string_view singularFallback,
        std::string_view pluralFallback) const;
    std::string TranslateUiProperty(std::string_view propertyKey, std::string_view fallback) const;
    bool HasUiProperty(std::string_view propertyKey) const;
    TVelmoraTextDirection CurrentDirection() const;

private:
    using TPackTable = std::map<std::string, std::shared_ptr<const TLanguagePack>, std::less<>>;
    struct TSnapshot {
        std::string CurrentTag;
        std::shared_ptr<const TPackTable> Packs;
        std::shared_ptr<const TVelmoraTextTable> UiMap;
    };

    std::shared_ptr<const TSnapshot> Snapshot() const;
    void Publish(std::shared_ptr<const TPackTable> packs, std::shared_ptr<const TVelmoraTextTable> uiMap, const std::string& tag);
    std::shared_ptr<const TLanguagePack> LoadLanguagePack(int index) const;
    std::string ResolveAvailableTag(const TPackTable& packs, const std::string& requested) const;
    const std::string* TryTranslate(const TSnapshot& snapshot, std::string_view key) const;

    std::string FDefaultTag;
    std::string FLanguageDirectory;
    std::unique_ptr<TVelmoraCompiledLanguageLibrary> FLanguageLibrary;
    // Guards the pointer only; the snapshot it points to is immutable.
    mutable std::mutex FSnapshotLock;
    std::shared_ptr<const TSnapshot> FSnapshot;
};

}
