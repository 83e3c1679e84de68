// Font files and CMaps as the PDF library reads them. The first byte chooses: even, a
// font (the second byte its collection index) with every query and a subset; odd, a
// CMap parsed and read code by code. Contract: no sanitizer report; only EpdfError
// (EpdfFontError for fonts) may escape the readers.

#include <cstddef>
#include <cstdint>

#include "velPdf/CMap.h"
#include "velPdf/TrueType.h"

namespace {

using namespace velPdf;

void Font(const TBytes& AData, int AIndex)
{
    std::unique_ptr<TpdfTrueType> f;
    try {
        f = std::make_unique<TpdfTrueType>(AData, AIndex);
    } catch (const EpdfFontError&) {
        return;
    }
    TpdfTrueType::CollectionCount(AData);
    for (const char* tag : {"head", "glyf", "loca", "CFF ", "OS/2", "nope"}) {
        f->HasTable(tag);
        f->TableData(tag);
    }
    for (uint32_t cp : {0u, 0x20u, 0x41u, 0xE9u, 0x20ACu, 0xF041u, 0xFFFFu, 0x1F600u, 0x10FFFFu}) {
        f->GlyphIndex(cp);
        f->HasChar(cp);
    }
    uint16_t glyph = 0;
    for (auto [platform, encoding] : {std::pair{3, 1}, {3, 10}, {3, 0}, {1, 0}, {0, 3}, {0, 4}}) {
        f->CmapLookup(platform, encoding, 0x41, glyph);
        f->HasCmap(platform, encoding);
    }
    f->GlyphByName("A");
    f->GlyphByName(".notdef");
    f->GlyphToUnicode();
    f->CanEmbed();
    f->CanSubset();
    f->IsBold();
    f->IsItalic();
    std::vector<uint16_t> glyphs;
    try {
        const int32_t n = std::min(f->NumGlyphs(), 512);
        for (int32_t g = 0; g <= n; ++g) {
            f->Advance(g);
            f->Advance1000(g);
            if (!f->GlyphData(g).empty() && glyphs.size() < 64)
                glyphs.push_back(static_cast<uint16_t>(g));
        }
    } catch (const EpdfFontError&) {
    }
    try {
        f->Subset(glyphs);
        f->Subset(glyphs, f->TableData("cmap"), {-1, 700, 0});
    } catch (const EpdfFontError&) {
    }
}

void CMap(const TBytes& AData)
{
    std::unique_ptr<TpdfCMap> map;
    try {
        map = TpdfCMap::Parse(AData);
    } catch (const EpdfError&) {
        return;
    }
    std::u16string text;
    int length = 0;
    for (int pos = 0; pos < static_cast<int>(AData.size()); pos += length) {
        const uint32_t code = map->ReadCode(AData, pos, length);
        if (length < 1)
            std::abort();
        map->CodeToCid(code);
        map->CodeToUnicode(code, text);
    }
    map->HasUnicode();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TBytes input(data + 2, data + size);
    if (data[0] % 2 == 0)
        Font(input, static_cast<int8_t>(data[1]));
    else
        CMap(input);
    return 0;
}
