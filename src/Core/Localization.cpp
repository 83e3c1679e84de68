/*
 * Finds user-visible texts by key in the current language and fills in plural forms and
 * placeholders. Loading copies the compiled library into new tables, which are published together
 * with the chosen language tag as one immutable snapshot, swapped in under a lock. A lookup first
 * takes its own shared pointer to the snapshot and works on that alone, so it sees one consistent
 * language while another thread switches or reloads. It then walks from the current language
 * through its fallbacks, and if none has the key, the text supplied by the caller is used.
 */
#include "Core/Localization.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace Velmora::Core {

namespace {

// The product name's ordinary spelling and the spelling the user sees. They may
// differ only in letter case.
constexpr std::string_view ProductNameOrdinary = "Velmora";
constexpr std::string_view ProductNameDisplay = "Velmora";

// Empty parts are dropped: "en--us-" gives "en" and "us", and an empty tag gives no parts at all.
std::vector<std::string> SplitTagParts(std::string_view tag)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= tag.size()) {
        size_t end = tag.find('-', start);
        if (end == std::string_view::npos)
            end = tag.size();
        if (end > start)
            parts.emplace_back(tag.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Unset, empty and blank variables all come back as the empty text, so callers have one case to
// test.
std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : TrimCopy(value);
}

// Simple lower-case folding for sorting language names: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals, the scripts of language names.
char32_t FoldCase(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // The small letter lies 32 further on. U+00D7 is the multiplication sign among the Latin-1
    // capitals, and U+03A2 is unassigned.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    // This Cyrillic block lies 80 from its small letters: U+0401 folds to U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Capital and small letter are neighbours here, but the capital is the even one up to
        // U+0137 and from U+014A to U+0177, and the odd one in between and from U+0179 on: U+010C
        // folds to U+010D, U+0141 to U+0142.
        const bool evenIsCapital = (c < 0x139) || (c >= 0x14A && c < 0x178);
        if (evenIsCapital ? (c % 2 == 0) : (c % 2 == 1 && c != 0x178))
            return c + 1;
    }
    return c;
}

// Makes a sort key that is compared code point by code point; it is not meant for display.
std::u32string FoldedCodePoints(std::string_view text)
{
    std::u32string result;
    size_t offset = 0;
    char32_t c;
    while (NextCodePoint(text, offset, c))
        result += FoldCase(c);
    return result;
}

void AppendFixed(std::string& out, double value, int decimals, char separator)
{
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : (value > 0 ? "INF" : "-INF");
        return;
    }
    // The largest double has 309 digits before the point. With a sign, the point and the one
    // decimal that callers ask for at most, it fits; many more decimals would need a larger
    // buffer.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // to_chars() ignores the process locale and writes '.', so the language's separator is put in
    // afterwards.
    if (separator != '.')
        std::replace(text.begin(), text.end(), '.', separator);
    out += text;
}

// Reads the placeholder at text[i] (text[i] is '%'); returns its kind and length, or
// kind 0 for a "%" that is no placeholder.
struct TPlaceholder {
    // '1' and '0' are the number of decimals in "%.1f" and "%.0f".
    char Kind; // 's', 'd', '1', '0', '%' or 0
    size_t Length;
};

// Only the exact spellings count. "%5d" or "%.2f" gives kind 0 and length 1, so the "%" passes as
// plain text and the scan goes on with the character after it.
TPlaceholder ReadPlaceholder(std::string_view text, size_t i)
{
    const std::string_view rest = text.substr(i);
    if (rest.size() >= 2 && (rest[1] == 's' || rest[1] == 'd' || rest[1] == '%'))
        return { rest[1], 2 };
    // Near the end of the text substr() just returns fewer characters, so the comparison fails
    // without a separate length test.
    if (rest.substr(0, 4) == "%.1f")
        return { '1', 4 };
    if (rest.substr(0, 4) == "%.0f")
        return { '0', 4 };
    return { 0, 1 };
}

// The kind shapes numbers only; a text goes in unchanged under each kind. A double gets one
// decimal under 's' and none under 'd': 2.5 under 's' with ',' gives "2,5". Mismatched pairs do
// arrive here, because TranslateFormat fills the caller's own text without checking it against the
// arguments.
void AppendArgument(std::string& out, char kind, const TFormatArgument& argument, char separator)
{
    const auto& value = argument.Value();
    switch (kind) {
    case 's':
    case 'd':
        if (const auto* text = std::get_if<std::string>(&value))
            out += *text;
        else if (const auto* integer = std::get_if<int64_t>(&value))
            out += std::to_string(*integer);
        else if (kind == 'd')
            AppendFixed(out, std::get<double>(value), 0, separator);
        else
            AppendFixed(out, std::get<double>(value), 1, separator);
        break;
    default: {
        const int decimals = kind == '1' ? 1 : 0;
        if (const auto* text = std::get_if<std::string>(&value))
            out += *text;
        else if (const auto* integer = std::get_if<int64_t>(&value))
            AppendFixed(out, static_cast<double>(*integer), decimals, separator);
        else
            AppendFixed(out, std::get<double>(value), decimals, separator);
        break;
    }
    }
}

}

// The names become the last part of a message key, such as ".few", so they must match the spelling
// used in the language tables.
std::string_view PluralCategoryName(TVelmoraPluralCategory category)
{
    switch (category) {
    case vpcZero:
        return "zero";
    case vpcOne:
        return "one";
    case vpcTwo:
        return "two";
    case vpcFew:
        return "few";
    case vpcMany:
        return "many";
    case vpcOther:
        break;
    }
    return "other";
}

TVelmoraPluralCategory PluralCategory(std::string_view tag, int64_t count)
{
    const std::string normalized = NormalizeLanguageTag(tag);
    // Only the language part chooses the rule: "pt-BR" is handled as "pt".
    const std::string language = normalized.substr(0, normalized.find('-'));
    // The absolute value without overflow for the most negative count.
    const uint64_t n = count < 0 ? uint64_t(0) - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    // The last digit and the last two digits of the count, on which most of the rules below turn.
    const uint64_t u = n % 10;
    const uint64_t t = n % 100;
    auto is = [&](std::initializer_list<std::string_view> languages) {
        return std::find(languages.begin(), languages.end(), language) != languages.end();
    };
    if (is({ "ja", "ko", "th", "vi", "zh" }))
        return vpcOther;
    // Beyond 2 the last two digits decide: 103 is few, 111 is many, while 100, 101 and 102 are
    // other.
    if (is({ "ar" })) {
        if (n == 0)
            return vpcZero;
        if (n == 1)
            return vpcOne;
        if (n == 2)
            return vpcTwo;
        if (t >= 3 && t <= 10)
            return vpcFew;
        if (t >= 11 && t <= 99)
            return vpcMany;
        return vpcOther;
    }
    // 21 is one and 22 is few, but 11 and 12 are many, as are 0 and 5.
    if (is({ "ru", "uk", "be" })) {
        if (u == 1 && t != 11)
            return vpcOne;
        if (u >= 2 && u <= 4 && !(t >= 12 && t <= 14))
            return vpcFew;
        return vpcMany;
    }
    // Unlike the rule above, one is for exactly 1: 21 is many here, while 22 is still few.
    if (is({ "pl" })) {
        if (n == 1)
            return vpcOne;
        if (u >= 2 && u <= 4 && !(t >= 12 && t <= 14))
            return vpcFew;
        return vpcMany;
    }
    // The whole count is compared, not its last digit, so 22 is other.
    if (is({ "cs", "sk" })) {
        if (n == 1)
            return vpcOne;
        if (n >= 2 && n <= 4)
            return vpcFew;
        return vpcOther;
    }
    if (is({ "mk" }))
        return u == 1 && t != 11 ? vpcOne : vpcOther;
    // 0 takes the singular here, as does 1.
    if (is({ "fr", "pt" }))
        return n <= 1 ? vpcOne : vpcOther;
    return n == 1 ? vpcOne : vpcOther;
}

// The form used for table keys and comparisons: "ZH_hant_tw" becomes "zh-Hant-TW" and "es_419"
// becomes "es-419". Case follows the length of a part, except that the first part stays
// lower-case. Normalizing a second time changes nothing, and blank text gives an empty tag.
std::string NormalizeLanguageTag(std::string_view tag)
{
    std::string text = TrimCopy(tag);
    std::replace(text.begin(), text.end(), '_', '-');
    const std::vector<std::string> parts = SplitTagParts(text);
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = AsciiLowerCase(parts[i]);
        if (i > 0) {
            if (part.size() == 4)
                part[0] = AsciiToUpper(part[0]); // script
            else if (part.size() == 2 || (part.size() == 3 && part[0] >= '0' && part[0] <= '9'))
                part = AsciiUpperCase(part); // region
            result += '-';
        }
        result += part;
    }
    return result;
}

// Cuts at the first hyphen, so "zh-Hant-TW" goes straight to "zh", not to "zh-Hant". A tag without
// a hyphen has no parent and gives the empty text.
std::string ParentLanguageTag(std::string_view tag)
{
    const size_t dash = tag.find('-');
    return dash == std::string_view::npos ? std::string() : std::string(tag.substr(0, dash));
}

std::string CleanLocaleName(std::string_view name)
{
    std::string_view text = Trim(name);
    // The encoding and the modifier go before the comparison: "C.UTF-8" is recognized as "C" and
    // gives an empty tag, while "de_DE.UTF-8@euro" becomes "de-DE".
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    if (AsciiEqualsIgnoreCase(text, "C") || AsciiEqualsIgnoreCase(text, "POSIX"))
        return {};
    return NormalizeLanguageTag(text);
}

std::string EnvironmentLocaleName()
{
    std::string value = EnvironmentValue("LC_ALL");
    if (value.empty())
        value = EnvironmentValue("LC_MESSAGES");
    if (value.empty())
        value = EnvironmentValue("LANGUAGE");
    // LANGUAGE may hold a list such as "de:fr", of which the first entry is taken. LANG is asked
    // only after the cut, so a list that starts with ':' and leaves nothing still falls through to
    // it.
    if (value.find(':') != std::string::npos)
        value = value.substr(0, value.find(':'));
    if (value.empty())
        value = EnvironmentValue("LANG");
    return value;
}

std::string DetectUserLanguageTag()
{
    // The desktop has no separate user-interface language setting: the locale
    // environment decides.
    const std::string tag = CleanLocaleName(EnvironmentLocaleName());
    return tag.empty() ? std::string("en") : tag;
}

std::string ApplyProductNameDisplayForm(std::string_view text)
{
    std::string result(text);
    // While both spellings are equal, the text comes back as a plain copy.
    if (ProductNameOrdinary == ProductNameDisplay)
        return result;
    // The search resumes behind the inserted name, so a replacement is never examined again and
    // the loop must end.
    for (size_t at = result.find(ProductNameOrdinary); at != std::string::npos;
         at = result.find(ProductNameOrdinary, at + ProductNameDisplay.size()))
        result.replace(at, ProductNameOrdinary.size(), ProductNameDisplay);
    return result;
}

// Gives one character per argument the text expects, in order: "%s: %d%%" gives "sd". "%%" is
// consumed as a pair, so "%%s" expects nothing.
std::string FormatPlaceholders(std::string_view text)
{
    std::string kinds;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        const TPlaceholder placeholder = ReadPlaceholder(text, i);
        if (placeholder.Kind != 0 && placeholder.Kind != '%')
            kinds += placeholder.Kind;
        i += placeholder.Length;
    }
    return kinds;
}

bool FormatArgumentsFit(std::string_view text, const TFormatArguments& arguments)
{
    const std::string kinds = FormatPlaceholders(text);
    if (kinds.size() != arguments.size())
        return false;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const TFormatArgument& argument = arguments[i];
        // 's' takes only a text and 'd' only an integer; the two decimal forms take either kind of
        // number.
        const bool fits = kinds[i] == 's' ? argument.IsText() : kinds[i] == 'd' ? argument.IsInteger() : !argument.IsText();
        if (!fits)
            return false;
    }
    return true;
}

// One pass from left to right: an inserted argument is not scanned again, so a "%s" inside it
// stays as it is. A placeholder with no argument left remains visible, and surplus arguments are
// ignored.
std::string FormatTemplate(std::string_view text, const TFormatArguments& arguments, char decimalSeparator)
{
    std::string result;
    result.reserve(text.size() + 16);
    size_t next = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            result += text[i++];
            continue;
        }
        const TPlaceholder placeholder = ReadPlaceholder(text, i);
        if (placeholder.Kind == '%')
            result += '%';
        else if (placeholder.Kind == 0 || next >= arguments.size())
            result.append(text.substr(i, placeholder.Length));
        else
            AppendArgument(result, placeholder.Kind, arguments[next++], decimalSeparator);
        i += placeholder.Length;
    }
    return result;
}

char DecimalSeparatorOf(std::string_view tag)
{
    static const std::set<std::string, std::less<>> commaLanguages { "be", "bg", "cs", "da", "de", "el", "es", "fi", "fr", "hr",
        "hu", "id", "it", "lt", "lv", "mk", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sr", "sv", "tr", "uk" };
    const std::string normalized = NormalizeLanguageTag(tag);
    // Only the language part is looked up, so each region of a listed language gets the comma; an
    // unlisted or empty tag gets the point.
    return commaLanguages.count(normalized.substr(0, normalized.find('-'))) ? ',' : '.';
}

TVelmoraLocalizationCatalog::TVelmoraLocalizationCatalog(const std::string& languageDirectory, const std::string& defaultTag,
    const std::string& libraryFileName)
{
    std::error_code error;
    const auto directory = std::filesystem::absolute(std::filesystem::path(languageDirectory), error);
    FLanguageDirectory = error ? languageDirectory : directory.lexically_normal().string();
    FDefaultTag = NormalizeLanguageTag(defaultTag);
    if (FDefaultTag.empty())
        FDefaultTag = "en";
    // Reload() begins by reading the current tag through FSnapshot, so an empty snapshot has to be
    // in place before it runs.
    FSnapshot = std::make_shared<const TSnapshot>(
        TSnapshot { {}, std::make_shared<const TPackTable>(), std::make_shared<const TVelmoraTextTable>() });
    FLanguageLibrary = std::make_unique<TVelmoraCompiledLanguageLibrary>(libraryFileName);
    Reload();
}

TVelmoraLocalizationCatalog::~TVelmoraLocalizationCatalog() = default;

// The lock covers only the copy of the pointer. The tables behind it are const and need no lock,
// and a replaced snapshot lives on until its last reader lets go.
std::shared_ptr<const TVelmoraLocalizationCatalog::TSnapshot> TVelmoraLocalizationCatalog::Snapshot() const
{
    std::lock_guard lock(FSnapshotLock);
    return FSnapshot;
}

void TVelmoraLocalizationCatalog::Publish(std::shared_ptr<const TPackTable> packs, std::shared_ptr<const TVelmoraTextTable> uiMap,
    const std::string& tag)
{
    std::string requested;
    const std::string_view trimmed = Trim(tag);
    if (trimmed.empty() || AsciiEqualsIgnoreCase(trimmed, "auto")) {
        requested = CleanLocaleName(DetectUserLanguageTag());
        if (requested.empty())
            requested = "en";
    } else {
        requested = NormalizeLanguageTag(trimmed);
    }
    // Has to come before the next line, which moves packs away and leaves the pointer null.
    std::string current = ResolveAvailableTag(*packs, requested);
    auto snapshot = std::make_shared<const TSnapshot>(TSnapshot { std::move(current), std::move(packs), std::move(uiMap) });
    // Resolving and building are done by now, so the lock is held just for the swap, and an
    // exception before this point leaves the old snapshot in force.
    std::lock_guard lock(FSnapshotLock);
    FSnapshot = std::move(snapshot);
}

void TVelmoraLocalizationCatalog::Reload()
{
    // This is the resolved tag, not the word "auto", so a reload keeps the language in use even if
    // the environment has changed since.
    const std::string remembered = CurrentTag();
    // Both tables are built apart from the published ones; if any pack fails to load, the
    // exception leaves and readers keep the old texts.
    auto uiMap = std::make_shared<TVelmoraTextTable>();
    FLanguageLibrary->PopulateUiMap(*uiMap);
    auto packs = std::make_shared<TPackTable>();
    const int count = FLanguageLibrary->LanguageCount();
    for (int i = 0; i < count; ++i) {
        std::shared_ptr<const TLanguagePack> pack = LoadLanguagePack(i);
        (*packs)[pack->Info.Tag] = std::move(pack); // replaces an earlier pack of the same tag
    }
    // At creation the remembered tag is empty, which means the user's language.
    Publish(std::move(packs), std::move(uiMap), remembered);
}

// Reuses the tables already loaded and does not call the library. An unknown tag is no error:
// Publish settles on the nearest available language.
void TVelmoraLocalizationCatalog::SetCurrentTag(const std::string& tag)
{
    const auto snapshot = Snapshot();
    Publish(snapshot->Packs, snapshot->UiMap, tag);
}

std::shared_ptr<const TVelmoraLocalizationCatalog::TLanguagePack> TVelmoraLocalizationCatalog::LoadLanguagePack(int index) const
{
    auto pack = std::make_shared<TLanguagePack>();
    TVelmoraCompiledLanguageInfo info;
    FLanguageLibrary->PopulateLanguage(index, pack->Messages, info);
    const std::string tag = NormalizeLanguageTag(info.Tag);
    // The tag is the pack's key in the table and an empty one ends the fallback walk, so a pack
    // without a tag could never be found.
    if (tag.empty())
        throw EConvertError(FormatMessage("Compiled language pack %s has no locale", { std::to_string(index) }));
    pack->Info.Tag = tag;
    pack->Info.Name = info.Name;
    pack->Info.NativeName = info.NativeName;
    // May be empty; the lookup then goes on with the parent tag.
    pack->Info.FallbackTag = NormalizeLanguageTag(info.FallbackTag);
    if (AsciiEqualsIgnoreCase(info.Direction, "rtl"))
        pack->Info.Direction = vmtdRightToLeft;
    else if (AsciiEqualsIgnoreCase(info.Direction, "ltr"))
        pack->Info.Direction = vmtdLeftToRight;
    else
        throw EConvertError(FormatMessage("Compiled language pack %s has invalid direction %s", { tag, info.Direction }));
    pack->Info.FileName = "library:" + tag;
    return pack;
}

// With packs "de" and "en" and default "en", "de-AT" resolves to "de" and "ja" to "en". The first
// pack in the table is the last resort when the default has none.
std::string TVelmoraLocalizationCatalog::ResolveAvailableTag(const TPackTable& packs, const std::string& requested) const
{
    const std::string tag = NormalizeLanguageTag(requested);
    for (const std::string& candidate : { tag, ParentLanguageTag(tag) })
        if (!candidate.empty() && packs.count(candidate))
            return candidate;
    if (packs.count(FDefaultTag) || packs.empty())
        return FDefaultTag;
    return packs.begin()->first; // the table enumerates its tags in ordinal order
}

// Returns a copy, because the temporary snapshot may be the last owner of the string.
std::string TVelmoraLocalizationCatalog::CurrentTag() const
{
    return Snapshot()->CurrentTag;
}

std::vector<TVelmoraLanguageInfo> TVelmoraLocalizationCatalog::AvailableLanguages() const
{
    const auto snapshot = Snapshot();
    std::vector<std::pair<std::u32string, TVelmoraLanguageInfo>> keyed;
    for (const auto& [tag, pack] : *snapshot->Packs)
        keyed.emplace_back(FoldedCodePoints(pack->Info.NativeName), pack->Info);
    // Sorts by the folded native name; the stable sort leaves languages with equal names in the
    // table's tag order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TVelmoraLanguageInfo> result;
    for (auto& entry : keyed)
        result.push_back(std::move(entry.second));
    return result;
}

// The result points into the snapshot, so the caller must hold its shared pointer for as long as
// it uses the text. Null means that no language on the walk has the key.
const std::string* TVelmoraLocalizationCatalog::TryTranslate(const TSnapshot& snapshot, std::string_view key) const
{
    std::set<std::string, std::less<>> visited;
    std::string tag = snapshot.CurrentTag;
    // The visited set ends the walk when two packs name each other as fallback.
    while (!tag.empty() && !visited.count(tag)) {
        visited.insert(tag);
        const auto pack = snapshot.Packs->find(tag);
        std::string next;
        if (pack != snapshot.Packs->end()) {
            const auto& messages = pack->second->Messages;
            // Heterogeneous lookup needs C++20's transparent unordered_map; a copy of
            // the key is cheap next to the rest of a lookup.
            const auto found = messages.find(std::string(key));
            if (found != messages.end())
                return &found->second;
            next = pack->second->Info.FallbackTag;
        }
        // A pack's own fallback comes first, then the parent, then the default: "de-AT" without a
        // stated fallback tries "de" and, if that names none either, the default tag. At the
        // default itself nothing follows, and the loop ends.
        if (next.empty())
            next = ParentLanguageTag(tag);
        if (next.empty() && !AsciiEqualsIgnoreCase(tag, FDefaultTag))
            next = FDefaultTag;
        tag = NormalizeLanguageTag(next);
    }
    return nullptr;
}

std::string TVelmoraLocalizationCatalog::Translate(std::string_view key, std::string_view fallback) const
{
    const auto snapshot = Snapshot();
    const std::string* text = TryTranslate(*snapshot, key);
    return ApplyProductNameDisplayForm(text != nullptr ? std::string_view(*text) : fallback);
}

bool TVelmoraLocalizationCatalog::HasText(std::string_view key) const
{
    const auto snapshot = Snapshot();
    return TryTranslate(*snapshot, key) != nullptr;
}

std::string TVelmoraLocalizationCatalog::TranslateFormat(std::string_view key, std::string_view fallback,
    const TFormatArguments& arguments) const
{
    const auto snapshot = Snapshot();
    const char separator = DecimalSeparatorOf(snapshot->CurrentTag);
    const std::string* found = TryTranslate(*snapshot, key);
    // The product name is replaced before the arguments go in, so a user's text containing the
    // name is shown as it was passed.
    if (found != nullptr && FormatArgumentsFit(*found, arguments))
        return FormatTemplate(ApplyProductNameDisplayForm(*found), arguments, separator);
    // The table's text does not fit what the caller passes (a translation with other
    // placeholders, or a replaced library): the call site's own text is shown, and it is
    // filled only as far as the arguments reach.
    return FormatTemplate(ApplyProductNameDisplayForm(fallback), arguments, separator);
}

// For "ru" and a count of 3 the order is key + ".few", key + ".other", then the plural fallback.
// Each key is searched through the whole chain of languages before the next one is tried.
std::string TVelmoraLocalizationCatalog::TranslatePlural(std::string_view key, int64_t count, std::string_view singularFallback,
    std::string_view pluralFallback) const
{
    const auto snapshot = Snapshot();
    const TVelmoraPluralCategory category = PluralCategory(snapshot->CurrentTag, count);
    std::string name = std::string(key) + "." + std::string(PluralCategoryName(category));
    if (const std::string* text = TryTranslate(*snapshot, name))
        return ApplyProductNameDisplayForm(*text);
    // For vpcOther the first lookup already asked for ".other", so a repeat could find nothing
    // new.
    if (category != vpcOther) {
        if (const std::string* text = TryTranslate(*snapshot, std::string(key) + ".other"))
            return ApplyProductNameDisplayForm(*text);
    }
    return ApplyProductNameDisplayForm(category == vpcOne ? singularFallback : pluralFallback);
}

// Two steps: the map turns the property's path into a message key, and the key is then translated
// like any other.
std::string TVelmoraLocalizationCatalog::TranslateUiProperty(std::string_view propertyKey, std::string_view fallback) const
{
    const auto snapshot = Snapshot();
    const auto found = snapshot->UiMap->find(std::string(propertyKey));
    // A property missing from the map gets the fallback exactly as passed, without the product
    // name step.
    if (found == snapshot->UiMap->end())
        return std::string(fallback);
    const std::string* text = TryTranslate(*snapshot, found->second);
    return ApplyProductNameDisplayForm(text != nullptr ? std::string_view(*text) : fallback);
}

// Tells only that the map has a row; the message it names may still lack a text.
bool TVelmoraLocalizationCatalog::HasUiProperty(std::string_view propertyKey) const
{
    return Snapshot()->UiMap->count(std::string(propertyKey)) > 0;
}

TVelmoraTextDirection TVelmoraLocalizationCatalog::CurrentDirection() const
{
    const auto snapshot = Snapshot();
    const auto pack = snapshot->Packs->find(snapshot->CurrentTag);
    // The current tag can be the default without a pack behind it, in which case the text runs
    // left to right.
    return pack == snapshot->Packs->end() ? vmtdLeftToRight : pack->second->Info.Direction;
}

}
