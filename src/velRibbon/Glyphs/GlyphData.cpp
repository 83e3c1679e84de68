/*
 * Serves SVG glyph texts and glyph names from a catalogue parsed out of one packed text. The first
 * look-up that needs it runs EnsureGlyphCatalog, which reads the pack, registers each glyph in
 * several tables, sorts the names and publishes the result in the file-wide Catalog. Later
 * look-ups reuse that object until the testing hook drops it. A damaged pack raises an exception
 * out of the look-up that started the build.
 */
#include "velRibbon/Glyphs/GlyphData.h"

#include "velRibbon/Glyphs/GlyphText.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace velRibbon {

namespace {

// Only sizes the tables in advance; the number of glyphs read comes from the pack's header, so a
// different count there costs some rehashing and loses nothing.
constexpr std::size_t GlyphCount = 6154;
constexpr std::string_view IdPrefix = "VRSVG_";
constexpr std::string_view PackHeader = "velRibbonGlyphs 1 ";

// The catalogue while it exists. GlyphSvgTable maps identifiers to texts (exact keys);
// the name list keeps each name once, first registration winning; the per-collection index
// maps collection + lower-case name to the identifier that the collection files.
struct TGlyphCatalog {
    std::unordered_map<std::string, std::string> GlyphSvgTable;
    // Lower-case name to the spelling registered first; GlyphNameList is filled from these values.
    std::unordered_map<std::string, std::string> NameByLowerCase;
    std::vector<std::string> GlyphNameList;
    // The key is collection + "|" + lower-case name; the bar keeps "ab" + "c" apart from "a" +
    // "bc".
    std::unordered_map<std::string, std::string> IdByCollectionAndLowerName;
};

std::unique_ptr<TGlyphCatalog> Catalog;
// Counts over all builds, failed ones included; dropping the catalogue does not set it back.
std::size_t Registrations = 0;
std::function<std::string()> SourceOverride;

std::string CompiledInPack()
{
    QFile file(QStringLiteral(":/velRibbon/glyphs.pack"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("glyph catalogue: the packed glyph data is not compiled in");
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void RegisterGlyph(TGlyphCatalog& ACatalog, std::string AId, std::string_view AName, std::string ASvg)
{
    const std::string lowerName = AsciiLower(AName);
    // What remains after taking off the prefix, the name and the two underscores:
    // "VRSVG_Menu__cut" has 15 characters, and 15 - 6 - 3 - 2 leaves the 4 of "Menu". The view
    // points into AId, so it must be used before AId is moved below.
    const std::string_view collection = std::string_view(AId).substr(IdPrefix.size(), AId.size() - IdPrefix.size() - AName.size() - 2);
    // Two names in one collection that differ only in letter case both reach GlyphSvgTable, but
    // this index keeps the first.
    ACatalog.IdByCollectionAndLowerName.try_emplace(std::string(collection) + "|" + lowerName, AId);
    if (!ACatalog.GlyphSvgTable.emplace(std::move(AId), std::move(ASvg)).second)
        throw std::runtime_error("glyph catalogue: identifier registered twice");
    ACatalog.NameByLowerCase.try_emplace(lowerName, AName);
    ++Registrations;
}

// Reads the pack: a header line with the count, then per glyph "<id> <length>\n<bytes>\n".
void RegisterAll(TGlyphCatalog& ACatalog, const std::string& APack)
{
    if (APack.compare(0, PackHeader.size(), PackHeader) != 0)
        throw std::runtime_error("glyph catalogue: the packed glyph data has an unknown form");
    std::size_t pos = APack.find('\n');
    if (pos == std::string::npos)
        throw std::runtime_error("glyph catalogue: the packed glyph data is truncated");
    const std::size_t count = std::strtoul(APack.c_str() + PackHeader.size(), nullptr, 10);
    ++pos;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t lineEnd = APack.find('\n', pos);
        const std::size_t space = APack.find(' ', pos);
        // A space beyond the line end belongs to later data, which means this line has no length
        // field.
        if (lineEnd == std::string::npos || space == std::string::npos || space > lineEnd)
            throw std::runtime_error("glyph catalogue: the packed glyph data is truncated");
        std::string id = APack.substr(pos, space - pos);
        const std::size_t length = std::strtoul(APack.c_str() + space + 1, nullptr, 10);
        // The first double underscore ends the collection, so a name may contain another one but a
        // collection may not.
        const std::size_t separator = id.find("__");
        if (id.compare(0, IdPrefix.size(), IdPrefix) != 0 || separator == std::string::npos || lineEnd + 1 + length > APack.size())
            throw std::runtime_error("glyph catalogue: the packed glyph data is damaged");
        // A copy of its own, because RegisterGlyph still reads the name after the identifier has
        // been moved into the table.
        const std::string name = id.substr(separator + 2);
        RegisterGlyph(ACatalog, std::move(id), name, APack.substr(lineEnd + 1, length));
        // Steps over the text and its closing line feed: with lineEnd 20 and length 100 the next
        // entry starts at 122. Going by length lets the SVG text itself contain line feeds.
        pos = lineEnd + 1 + length + 1;
    }
}

TGlyphCatalog& EnsureGlyphCatalog()
{
    if (Catalog)
        return *Catalog;
    auto catalog = std::make_unique<TGlyphCatalog>();
    catalog->GlyphSvgTable.reserve(GlyphCount);
    catalog->NameByLowerCase.reserve(GlyphCount);
    catalog->IdByCollectionAndLowerName.reserve(GlyphCount);
    // A failure below frees the partial catalogue (the unique_ptr) and reaches the caller;
    // nothing is published until the whole build has succeeded.
    RegisterAll(*catalog, SourceOverride ? SourceOverride() : CompiledInPack());
    // The hash table yields names in no useful order, so the list is sorted once here and
    // ListGlyphNames can simply copy it.
    catalog->GlyphNameList.reserve(catalog->NameByLowerCase.size());
    for (const auto& entry : catalog->NameByLowerCase)
        catalog->GlyphNameList.push_back(entry.second);
    // Ascending, ignoring case; ties cannot occur since names are unique ignoring case.
    std::sort(catalog->GlyphNameList.begin(), catalog->GlyphNameList.end(),
              [](const std::string& a, const std::string& b) { return AsciiLower(a) < AsciiLower(b); });
    Catalog = std::move(catalog);
    return *Catalog;
}

}

std::string GetGlyphSvg(std::string_view AId)
{
    if (AId.empty())
        return {};
    const TGlyphCatalog& catalog = EnsureGlyphCatalog();
    const auto it = catalog.GlyphSvgTable.find(std::string(AId));
    return it == catalog.GlyphSvgTable.end() ? std::string() : it->second;
}

void ListGlyphNames(std::vector<std::string>* ATarget)
{
    if (!ATarget)
        return;
    // Built before the target is touched, so a failed build leaves the caller's list as it was.
    const TGlyphCatalog& catalog = EnsureGlyphCatalog();
    ATarget->insert(ATarget->end(), catalog.GlyphNameList.begin(), catalog.GlyphNameList.end());
}

// Only joins the parts; unlike FindGlyphId it does not check that such a glyph exists and keeps
// the letter case given.
std::string ComposeGlyphId(std::string_view ACollection, std::string_view AName)
{
    std::string id(IdPrefix);
    id.append(ACollection).append("__").append(AName);
    return id;
}

std::string FindGlyphId(std::string_view ACollection, std::string_view AName)
{
    if (ACollection.empty() || AName.empty())
        return {};
    const TGlyphCatalog& catalog = EnsureGlyphCatalog();
    // Letter case is ignored for the name but counts for the collection.
    const auto it = catalog.IdByCollectionAndLowerName.find(std::string(ACollection) + "|" + AsciiLower(AName));
    return it == catalog.IdByCollectionAndLowerName.end() ? std::string() : it->second;
}

bool IsGlyphCatalogBuilt()
{
    return Catalog != nullptr;
}

std::size_t GlyphRegistrationCount()
{
    return Registrations;
}

void SetGlyphCatalogSourceForTesting(std::function<std::string()> ASource)
{
    SourceOverride = std::move(ASource);
    Catalog.reset();
}

}
