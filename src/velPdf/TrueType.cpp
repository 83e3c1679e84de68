/*
 * Reads TrueType and OpenType font files, including members of collections, and writes reduced
 * TrueType files. The constructor finds the tables and reads metrics, names and the best character
 * map at once; further character maps and the glyph names of the post table are read on first use
 * and cached, which is why those lookups are not const. Multi-byte reads mostly go through ReadU16
 * and ReadU32, which throw EpdfFontError past the end of the data. Subset collects the wanted
 * glyphs and their components, rebuilds the tables that depend on them and assembles a new file
 * with fresh checksums.
 */
#include "velPdf/TrueType.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "velPdf/Encoding.h"
#include "velPdf/FontData.h"

namespace velPdf {

namespace {

const char* const KReadPastEnd = "Schriftdaten beschädigt (Lesen hinter dem Ende).";

[[noreturn]] void RaisePastEnd() { throw EpdfFontError(KReadPastEnd); }

// Bytes as characters of the same code (Latin-1), as UTF-8.
std::string Latin1ToUtf8(const uint8_t* AData, size_t ACount)
{
    std::string out;
    for (size_t i = 0; i < ACount; ++i)
        PdfAppendUtf8(out, AData[i]);
    return out;
}

// Appends in big-endian order, as sfnt files require; bits above the lower 16 are dropped.
void PutU16(TBytes& AOut, uint32_t AValue)
{
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
    AOut.push_back(static_cast<uint8_t>(AValue));
}

void PutU32(TBytes& AOut, uint32_t AValue)
{
    PutU16(AOut, AValue >> 16);
    PutU16(AOut, AValue & 0xFFFF);
}

// Overwrites four bytes that must already exist; it neither checks nor grows the buffer.
void SetU32(TBytes& AOut, size_t APos, uint32_t AValue)
{
    AOut[APos] = static_cast<uint8_t>(AValue >> 24);
    AOut[APos + 1] = static_cast<uint8_t>(AValue >> 16);
    AOut[APos + 2] = static_cast<uint8_t>(AValue >> 8);
    AOut[APos + 3] = static_cast<uint8_t>(AValue);
}

void PadTo4(TBytes& AOut)
{
    while (AOut.size() % 4 != 0)
        AOut.push_back(0);
}

}

uint32_t PdfSfntChecksum(const TBytes& AData, uint64_t AStart, uint64_t ALength)
{
    // Adds up big-endian 32-bit words modulo 2^32. A tail is filled with zeros: a table of 5 bytes
    // gives two words, the second with its one byte at the top. The result therefore equals that
    // of the table padded to a multiple of four.
    uint32_t sum = 0;
    for (uint64_t i = 0; i < ALength; i += 4) {
        uint32_t word = 0;
        for (uint64_t k = 0; k < 4; ++k) {
            const uint64_t p = AStart + i + k;
            const uint8_t b = (i + k < ALength && p < AData.size()) ? AData[p] : 0;
            word = (word << 8) | b;
        }
        sum += word;
    }
    return sum;
}

uint16_t TpdfTrueType::ReadU16(uint64_t APos) const
{
    // Positions are 64 bits wide, so sums of 32-bit offsets taken from the file do not wrap round
    // and slip past this test.
    if (APos + 2 > FData.size())
        RaisePastEnd();
    return static_cast<uint16_t>((FData[APos] << 8) | FData[APos + 1]);
}

uint32_t TpdfTrueType::ReadU32(uint64_t APos) const
{
    if (APos + 4 > FData.size())
        RaisePastEnd();
    return (uint32_t(FData[APos]) << 24) | (uint32_t(FData[APos + 1]) << 16) | (uint32_t(FData[APos + 2]) << 8) | FData[APos + 3];
}

TpdfTrueType::TpdfTrueType(TBytes AData, int AIndex) : FData(std::move(AData))
{
    if (FData.size() < 12)
        throw EpdfFontError("Schriftdatei ist zu kurz.");
    // The value is the tag "ttcf" of a collection, whose header lists one offset for each font. An
    // index out of range selects the first font. For a plain font file the index is ignored.
    if (ReadU32(0) == 0x74746366) {
        const uint32_t count = ReadU32(8);
        const uint32_t index = (AIndex < 0 || static_cast<uint32_t>(AIndex) >= count) ? 0 : static_cast<uint32_t>(AIndex);
        FBase = ReadU32(12 + 4ull * index);
    }
    ReadTableDirectory();
    // ReadHead and ReadHhea use these tables without a test of their own, so this check must come
    // first.
    if (!FindTable("head") || !FindTable("hhea") || !FindTable("maxp"))
        throw EpdfFontError("Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen).");
    FIsCFF = FindTable("CFF ") != nullptr;
    // The order matters: ReadOS2 derives missing heights from the ascender that ReadHhea sets.
    ReadHead();
    ReadHhea();
    ReadNames();
    ReadOS2();
    ReadPost();
    ReadCmap();
}

std::unique_ptr<TpdfTrueType> TpdfTrueType::LoadFromFile(const std::string& AFileName, int AIndex)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), AFileName);
    TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; bad() reports a real read error, which would
    // otherwise pass for a short file.
    if (in.bad())
        throw std::system_error(errno, std::generic_category(), AFileName);
    return std::make_unique<TpdfTrueType>(std::move(data), AIndex);
}

uint32_t TpdfTrueType::CollectionCount(const TBytes& AData)
{
    // Works on the raw bytes without building a font. Data that is not a collection counts as one
    // font.
    if (AData.size() >= 12 && AData[0] == 't' && AData[1] == 't' && AData[2] == 'c' && AData[3] == 'f')
        return (uint32_t(AData[8]) << 24) | (uint32_t(AData[9]) << 16) | (uint32_t(AData[10]) << 8) | AData[11];
    return 1;
}

void TpdfTrueType::ReadTableDirectory()
{
    const uint16_t numTables = ReadU16(uint64_t(FBase) + 4);
    for (uint32_t i = 0; i < numTables; ++i) {
        // A directory entry has 16 bytes: tag, checksum, offset and length. The checksum is not
        // verified.
        const uint64_t entry = uint64_t(FBase) + 12 + 16ull * i;
        TpdfSfntTable t;
        const uint32_t tag = ReadU32(entry);
        // The highest byte is the first character of the tag.
        for (int k = 3; k >= 0; --k)
            t.Tag.push_back(static_cast<char>((tag >> (8 * k)) & 0xFF));
        t.Offset = ReadU32(entry + 8);
        t.Length = ReadU32(entry + 12);
        // A table reaching past the end of the data is left out as if it were missing; TableData
        // relies on this when it copies without a check. If a tag occurs twice, the later entry
        // wins.
        if (uint64_t(t.Offset) + t.Length <= FData.size())
            FTables[t.Tag] = t;
    }
}

const TpdfSfntTable* TpdfTrueType::FindTable(std::string_view ATag) const
{
    // Tags have four characters, blanks included, so it must be "CFF " and "cvt ".
    auto it = FTables.find(std::string(ATag));
    return it == FTables.end() ? nullptr : &it->second;
}

TBytes TpdfTrueType::TableData(std::string_view ATag) const
{
    const TpdfSfntTable* t = FindTable(ATag);
    if (!t)
        return {};
    return TBytes(FData.begin() + t->Offset, FData.begin() + t->Offset + t->Length);
}

void TpdfTrueType::ReadHead()
{
    const uint64_t head = FindTable("head")->Offset;
    FUnitsPerEm = ReadU16(head + 18);
    // Keeps the em size from being zero.
    if (FUnitsPerEm == 0)
        FUnitsPerEm = 1000;
    FXMin = ReadI16(head + 36);
    FYMin = ReadI16(head + 38);
    FXMax = ReadI16(head + 40);
    FYMax = ReadI16(head + 42);
    FMacStyle = ReadU16(head + 44);
    // Tells GlyphData whether loca holds 16-bit or 32-bit offsets.
    FIndexToLoc = ReadI16(head + 50);
    FNumGlyphs = ReadU16(uint64_t(FindTable("maxp")->Offset) + 4);
}

void TpdfTrueType::ReadHhea()
{
    const uint64_t hhea = FindTable("hhea")->Offset;
    FAscender = ReadI16(hhea + 4);
    FDescender = ReadI16(hhea + 6);
    FLineGap = ReadI16(hhea + 8);
    // The number of full entries in hmtx. Subset rewrites the same two bytes when it extends that
    // table.
    FNumHMetrics = ReadU16(hhea + 34);
}

void TpdfTrueType::ReadNames()
{
    const TpdfSfntTable* t = FindTable("name");
    if (!t)
        return;
    const uint64_t name = t->Offset;
    const uint16_t count = ReadU16(name + 2);
    const uint16_t stringOffset = ReadU16(name + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t rec = name + 6 + 12ull * i;
        const uint16_t platform = ReadU16(rec), encoding = ReadU16(rec + 2), language = ReadU16(rec + 4);
        const uint16_t id = ReadU16(rec + 6), length = ReadU16(rec + 8), offset = ReadU16(rec + 10);
        // Family, subfamily, full name and PostScript name are kept; records with other ids are
        // skipped.
        std::string* field = id == 1 ? &FFamily : id == 2 ? &FSubfamily : id == 4 ? &FFullName : id == 6 ? &FPostScriptName : nullptr;
        if (!field)
            continue;
        // Strings are addressed from the start of the name table plus its string offset. A record
        // whose string leaves the data is skipped, and the others still count.
        const uint64_t start = name + stringOffset + offset;
        if (start + length > FData.size())
            continue;
        if (platform == 0 || platform == 3) {
            // A US English Windows name (language 0x0409) replaces whatever was found before;
            // other Unicode names only fill an empty field. The result thus hardly depends on the
            // order of the records.
            if (!(platform == 3 && language == 0x0409) && !field->empty())
                continue;
            std::u16string text;
            // UTF-16 in big-endian order; an odd last byte is ignored.
            for (uint32_t k = 0; k + 1 < length; k += 2)
                text.push_back(static_cast<char16_t>((FData[start + k] << 8) | FData[start + k + 1]));
            *field = PdfUtf16ToUtf8(text);
        } else if (platform == 1 && encoding == 0) {
            if (field->empty())
                *field = Latin1ToUtf8(FData.data() + start, length);
        }
    }
}

void TpdfTrueType::ReadOS2()
{
    FWeight = 400;
    if (const TpdfSfntTable* t = FindTable("OS/2")) {
        const uint64_t os2 = t->Offset;
        const uint16_t version = ReadU16(os2);
        FWeight = ReadU16(os2 + 4);
        FFsType = ReadU16(os2 + 8);
        // The two heights lie at bytes 86 to 89 and exist from version 2 on, so both the version
        // and the length are tested.
        if (version >= 2 && t->Length >= 90) {
            FXHeight = ReadI16(os2 + 86);
            FCapHeight = ReadI16(os2 + 88);
        }
    }
    // Also applies to a font without an OS/2 table. An ascender of 900 gives a cap height of 630
    // and an x-height of 450.
    if (FCapHeight <= 0)
        FCapHeight = static_cast<int32_t>(PdfRoundEven(FAscender * 0.7));
    if (FXHeight <= 0)
        FXHeight = static_cast<int32_t>(PdfRoundEven(FAscender * 0.5));
}

void TpdfTrueType::ReadPost()
{
    const TpdfSfntTable* t = FindTable("post");
    if (!t)
        return;
    // A signed 16.16 fixed-point number: 0xFFF40000 is -12 degrees.
    FItalicAngle = static_cast<int32_t>(ReadU32(uint64_t(t->Offset) + 4)) / 65536.0;
    FFixedPitch = ReadU32(uint64_t(t->Offset) + 12) != 0;
}

void TpdfTrueType::ReadCmap()
{
    const TpdfSfntTable* t = FindTable("cmap");
    if (!t)
        return;
    const uint64_t cmap = t->Offset;
    const uint16_t numTables = ReadU16(cmap + 2);
    // Ranks the subtables by how much of Unicode they promise: full Unicode first, then the basic
    // plane, then symbol, then Macintosh. Only a higher rank replaces the choice, so the first of
    // equals stays. If no subtable has a rank, FCmap remains empty.
    int bestRank = -1;
    uint32_t bestOffset = 0;
    int32_t bestPlatform = -1, bestEncoding = -1;
    for (uint32_t i = 0; i < numTables; ++i) {
        const uint64_t rec = cmap + 4 + 8ull * i;
        const uint16_t platform = ReadU16(rec), encoding = ReadU16(rec + 2);
        const uint32_t offset = ReadU32(rec + 4);
        int rank = -1;
        if (platform == 3 && encoding == 10)
            rank = 5;
        else if (platform == 0 && (encoding == 4 || encoding == 6))
            rank = 4;
        else if (platform == 3 && encoding == 1)
            rank = 3;
        else if (platform == 0)
            rank = 2;
        else if (platform == 3 && encoding == 0)
            rank = 1;
        else if (platform == 1 && encoding == 0)
            rank = 0;
        if (rank > bestRank) {
            bestRank = rank;
            bestOffset = offset;
            bestPlatform = platform;
            bestEncoding = encoding;
        }
    }
    if (bestRank < 0)
        return;
    // Rank 1 is the Windows symbol encoding, whose codes GlyphIndex and GlyphToUnicode must not
    // treat as ordinary Unicode.
    FSymbolCmap = bestRank == 1;
    FCmapPlatform = bestPlatform;
    FCmapEncoding = bestEncoding;
    // Damage in the chosen subtable leaves the constructor as an exception, unlike in CmapLookup,
    // which keeps what was read.
    ReadCmapSubtable(cmap + bestOffset, FCmap);
}

void TpdfTrueType::ReadCmapSubtable(uint64_t APos, TpdfCodeToGlyph& AMap) const
{
    // Overlapping segments or groups may name the same codes again; the budget bounds
    // the work of one subtable whatever it claims.
    uint64_t budget = PdfMaxCmapCodes;
    const uint16_t format = ReadU16(APos);
    switch (format) {
    case 0:
        // Stores all 256 codes, those with glyph 0 included.
        for (uint32_t code = 0; code < 256; ++code) {
            if (APos + 6 + code >= FData.size())
                RaisePastEnd();
            AMap[code] = FData[APos + 6 + code];
        }
        break;
    case 4: {
        // The table stores twice the number of segments. Four parallel arrays follow, with two
        // bytes of padding after the end codes, hence 14 for the first and 16 for the others.
        const uint32_t segX2 = ReadU16(APos + 6);
        for (uint32_t i = 0; i < segX2 / 2 && budget > 0; ++i) {
            const uint16_t endCode = ReadU16(APos + 14 + 2 * i);
            const uint16_t startCode = ReadU16(APos + 16 + segX2 + 2 * i);
            const uint16_t idDelta = ReadU16(APos + 16 + 2 * segX2 + 2 * i);
            const uint64_t p = APos + 16 + 3 * segX2 + 2 * i;
            const uint16_t idRangeOffset = ReadU16(p);
            if (endCode < startCode)
                continue;
            // The code is held in 32 bits so that counting past an end code of 0xFFFF cannot wrap.
            // 0xFFFF itself belongs to the closing segment and is not mapped.
            for (uint32_t code = startCode; code <= endCode && code != 0xFFFF && budget > 0; ++code, --budget) {
                uint16_t glyph = 0;
                if (idRangeOffset == 0) {
                    // The delta works modulo 65536: code 65 with delta 65478 gives 65543, which is
                    // cut to glyph 7.
                    glyph = static_cast<uint16_t>(code + idDelta);
                } else {
                    // The range offset counts from its own position in the file, so p is part of
                    // the address. A glyph entry past the end of the data is skipped instead of
                    // raising an error.
                    const uint64_t g = p + idRangeOffset + 2ull * (code - startCode);
                    if (g + 2 <= FData.size()) {
                        const uint16_t v = static_cast<uint16_t>((FData[g] << 8) | FData[g + 1]);
                        if (v != 0)
                            glyph = static_cast<uint16_t>(v + idDelta);
                    }
                }
                // Glyph 0 is the missing glyph; such codes stay out of the map, so a lookup
                // reports them as not found.
                if (glyph != 0)
                    AMap[code] = glyph;
            }
        }
        break;
    }
    case 6: {
        const uint16_t first = ReadU16(APos + 6), count = ReadU16(APos + 8);
        // The count has 16 bits, so this loop is bounded without the budget.
        for (uint32_t i = 0; i < count; ++i)
            AMap[first + i] = ReadU16(APos + 10 + 2 * i);
        break;
    }
    case 12: {
        const uint32_t groups = ReadU32(APos + 12);
        for (uint64_t g = 0; g < groups && budget > 0; ++g) {
            const uint64_t rec = APos + 16 + 12 * g;
            const uint32_t start = ReadU32(rec), end = ReadU32(rec + 4), glyph = ReadU32(rec + 8);
            // A reversed or implausibly wide group is skipped and the rest still read.
            if (end < start || end - start > 200000)
                continue;
            // Counts in 64 bits so that an end of 0xFFFFFFFF cannot make the loop endless. A group
            // starting at code 1000 with glyph 50 maps code 1002 to glyph 52.
            for (uint64_t c = start; c <= end && budget > 0; ++c, --budget)
                AMap[static_cast<uint32_t>(c)] = static_cast<uint16_t>(glyph + (c - start));
        }
        break;
    }
    default:
        break;
    }
}

uint16_t TpdfTrueType::GlyphIndex(uint32_t ACodePoint) const
{
    if (auto it = FCmap.find(ACodePoint); it != FCmap.end())
        return it->second;
    // Symbol fonts often place their characters at 0xF000 and above, so code 0x41 is also tried as
    // 0xF041. A result of 0 means that the font has no glyph for the code.
    if (FSymbolCmap && ACodePoint < 256)
        if (auto it = FCmap.find(ACodePoint + 0xF000); it != FCmap.end())
            return it->second;
    return 0;
}

bool TpdfTrueType::CmapLookup(uint16_t APlatform, uint16_t AEncoding, uint32_t ACode, uint16_t& AGlyph)
{
    AGlyph = 0;
    // Platform and encoding share one key: 3 and 1 give 0x00030001.
    const uint32_t key = (uint32_t(APlatform) << 16) | AEncoding;
    auto it = FSubCmaps.find(key);
    if (it == FSubCmaps.end()) {
        // The entry is made before reading, so a missing or damaged subtable is remembered too and
        // not read again on the next call.
        it = FSubCmaps.emplace(key, std::make_unique<TpdfCodeToGlyph>()).first;
        if (const TpdfSfntTable* t = FindTable("cmap")) {
            try {
                const uint64_t cmap = t->Offset;
                const uint16_t numTables = ReadU16(cmap + 2);
                for (uint32_t i = 0; i < numTables; ++i) {
                    const uint64_t rec = cmap + 4 + 8ull * i;
                    if (ReadU16(rec) == APlatform && ReadU16(rec + 2) == AEncoding) {
                        ReadCmapSubtable(cmap + ReadU32(rec + 4), *it->second);
                        break;
                    }
                }
            } catch (const EpdfFontError&) {
                // The entries read until the damage stay.
            }
        }
    }
    auto code = it->second->find(ACode);
    // False means that the code is not in the subtable. True may still come with glyph 0, since
    // some formats store it.
    if (code == it->second->end())
        return false;
    AGlyph = code->second;
    return true;
}

bool TpdfTrueType::HasCmap(uint16_t APlatform, uint16_t AEncoding)
{
    uint16_t glyph;
    // Called for its effect of loading the subtable; the result for code 0 does not matter.
    // Afterwards the entry exists, so the access below finds a valid pointer. A subtable without
    // any codes counts as absent.
    CmapLookup(APlatform, AEncoding, 0, glyph);
    return !FSubCmaps[(uint32_t(APlatform) << 16) | AEncoding]->empty();
}

void TpdfTrueType::ReadPostNames()
{
    // Created before the first read that can throw, because GlyphByName uses the map even after an
    // error and takes its existence as the sign that reading was done.
    FPostNames = std::make_unique<std::unordered_map<std::string, uint16_t>>();
    const TpdfSfntTable* t = FindTable("post");
    if (!t)
        return;
    const uint64_t post = t->Offset;
    const uint32_t version = ReadU32(post);
    if (version == 0x00010000) {
        // Version 1.0 has no names of its own: the glyphs follow the 258 standard Macintosh names
        // in order.
        for (int32_t g = 0; g < std::min(FNumGlyphs, 258); ++g)
            FPostNames->emplace(PdfMacGlyphNames[g], static_cast<uint16_t>(g));
    } else if (version == 0x00020000) {
        const uint16_t count = ReadU16(post + 32);
        std::vector<std::string> custom;
        // The names follow the index array as strings with a length byte. They are collected first
        // because an index may refer to any of them.
        uint64_t p = post + 34 + 2ull * count;
        const uint64_t end = std::min<uint64_t>(uint64_t(t->Offset) + t->Length, FData.size());
        while (p < end) {
            const uint8_t len = FData[p++];
            // A last name that runs past the data is cut off there.
            const uint64_t stop = std::min<uint64_t>(p + len, FData.size());
            custom.push_back(Latin1ToUtf8(FData.data() + p, stop - p));
            p += len;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t index = ReadU16(post + 34 + 2ull * i);
            // Up to 257 the index means a standard name; from 258 on it counts the font's own
            // names, so 260 is custom[2]. If a name occurs twice, emplace keeps the first glyph.
            if (index <= 257)
                FPostNames->emplace(PdfMacGlyphNames[index], static_cast<uint16_t>(i));
            else if (index - 258u < custom.size())
                FPostNames->emplace(custom[index - 258], static_cast<uint16_t>(i));
        }
    }
}

uint16_t TpdfTrueType::GlyphByName(std::string_view AName)
{
    if (!FPostNames) {
        try {
            ReadPostNames();
        } catch (const EpdfFontError&) {
            // The names read until the damage stay.
        }
    }
    auto it = FPostNames->find(std::string(AName));
    return it == FPostNames->end() ? 0 : it->second;
}

std::unordered_map<uint16_t, uint32_t> TpdfTrueType::GlyphToUnicode()
{
    std::unordered_map<uint16_t, uint32_t> out;
    // The codes of a symbol map are not Unicode values, so such a font relies on its glyph names
    // alone. If several codes share a glyph, the first one met is kept.
    if (!FSymbolCmap)
        for (const auto& [code, glyph] : FCmap)
            if (glyph != 0)
                out.emplace(glyph, code);
    // The result is dropped; the call makes sure that FPostNames exists before the loop below
    // dereferences it.
    GlyphByName("");
    for (const auto& [name, glyph] : *FPostNames) {
        // The character map takes precedence; names only fill the gaps.
        if (glyph == 0 || out.count(glyph))
            continue;
        const std::u16string text = PdfGlyphNameToUnicode(name);
        // One value has to stand for the glyph, so names that give several UTF-16 units, such as
        // ligatures or surrogate pairs, are left out.
        if (text.size() == 1)
            out.emplace(glyph, text[0]);
    }
    return out;
}

int32_t TpdfTrueType::Advance(uint32_t AGlyph) const
{
    const TpdfSfntTable* hmtx = FindTable("hmtx");
    if (!hmtx || FNumHMetrics == 0)
        return FUnitsPerEm / 2;
    // Glyphs after the last full entry share its advance: with 3 entries, glyph 10 reads entry 2.
    // Without usable metrics the result is half an em.
    const uint32_t g = AGlyph < uint32_t(FNumHMetrics) ? AGlyph : uint32_t(FNumHMetrics - 1);
    return ReadU16(uint64_t(hmtx->Offset) + 4ull * g);
}

TBytes TpdfTrueType::GlyphData(uint32_t AGlyph) const
{
    const TpdfSfntTable* loca = FindTable("loca");
    const TpdfSfntTable* glyf = FindTable("glyf");
    if (AGlyph >= uint32_t(FNumGlyphs) || !loca || !glyf)
        return {};
    uint64_t start, end;
    // A glyph reaches from its own offset to that of the next one, so loca has one entry more than
    // there are glyphs. The short form stores half the offset: 50 means byte 100.
    if (FIndexToLoc != 0) {
        start = ReadU32(uint64_t(loca->Offset) + 4ull * AGlyph);
        end = ReadU32(uint64_t(loca->Offset) + 4ull * AGlyph + 4);
    } else {
        start = 2ull * ReadU16(uint64_t(loca->Offset) + 2ull * AGlyph);
        end = 2ull * ReadU16(uint64_t(loca->Offset) + 2ull * AGlyph + 2);
    }
    // Equal offsets are normal for a glyph without an outline, such as a blank.
    if (end <= start || uint64_t(glyf->Offset) + end > FData.size())
        return {};
    return TBytes(FData.begin() + glyf->Offset + start, FData.begin() + glyf->Offset + end);
}

TBytes TpdfTrueType::Subset(const std::vector<uint16_t>& AGlyphs, const TBytes& ACmap, const std::vector<int32_t>& AAdvances)
{
    // Only TrueType outlines are handled, as the work is done on glyf and loca.
    if (FIsCFF)
        throw EpdfFontError("Teilmengen werden nur für TrueType-Umrisse erzeugt.");
    // The head table is rewritten up to its byte 51 (indexToLocFormat); a shorter one
    // is damaged data, not something to write past.
    const TpdfSfntTable* headTable = FindTable("head");
    if (!headTable || headTable->Length < 52)
        RaisePastEnd();

    // Close the kept set over composite components.
    const uint32_t numGlyphs = static_cast<uint32_t>(FNumGlyphs);
    // Glyph numbers do not change: the new font has as many glyphs as the old one, and those not
    // kept become empty. Codes and component references therefore stay valid.
    std::vector<uint8_t> kept(numGlyphs, 0);
    std::vector<uint16_t> stack;
    // Glyph 0, the missing glyph, is kept whether asked for or not.
    stack.push_back(0);
    for (uint16_t g : AGlyphs)
        if (g < numGlyphs)
            stack.push_back(g);
    std::vector<TBytes> data(numGlyphs);
    while (!stack.empty()) {
        const uint16_t g = stack.back();
        stack.pop_back();
        // Skipping glyphs already kept also ends the walk when components refer to each other in a
        // circle.
        if (g >= numGlyphs || kept[g])
            continue;
        kept[g] = 1;
        data[g] = GlyphData(g);
        const TBytes& d = data[g];
        // A set top bit means a negative contour count, which marks a composite glyph. Its
        // component records begin after the 10-byte header.
        if (d.size() < 10 || !(d[0] & 0x80))
            continue;
        size_t p = 10;
        for (;;) {
            if (p + 4 > d.size())
                break;
            const uint16_t flags = static_cast<uint16_t>((d[p] << 8) | d[p + 1]);
            const uint16_t component = static_cast<uint16_t>((d[p + 2] << 8) | d[p + 3]);
            if (component < numGlyphs && !kept[component])
                stack.push_back(component);
            // The record length depends on the flags: arguments as words (0x0001) take 4 bytes
            // instead of 2, and a scale adds 2, 4 or 8. Flag 0x0020 announces another record.
            // Flags 0x0021 thus make a record of 8 bytes with one more behind it.
            p += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                p += 2;
            else if (flags & 0x0040)
                p += 4;
            else if (flags & 0x0080)
                p += 8;
            if (!(flags & 0x0020))
                break;
        }
    }

    TBytes glyf;
    std::vector<uint32_t> offsets(numGlyphs + 1);
    for (uint32_t g = 0; g < numGlyphs; ++g) {
        offsets[g] = static_cast<uint32_t>(glyf.size());
        if (kept[g]) {
            glyf.insert(glyf.end(), data[g].begin(), data[g].end());
            // Keeps each offset a multiple of four, so the short loca form can halve it without
            // loss.
            PadTo4(glyf);
            // Frees the copy at once, so that the outlines are not held twice while glyf grows.
            TBytes().swap(data[g]);
        }
    }
    offsets[numGlyphs] = static_cast<uint32_t>(glyf.size());
    // 0x1FFFC is the largest multiple of four whose half fits in 16 bits; the next one, 0x20000,
    // halves to 65536.
    const bool longOffsets = glyf.size() > 0x1FFFC;
    TBytes loca;
    loca.reserve((numGlyphs + 1) * (longOffsets ? 4 : 2));
    for (uint32_t o : offsets) {
        if (longOffsets)
            PutU32(loca, o);
        else
            PutU16(loca, o / 2);
    }

    TBytes head = TableData("head");
    // Has to match the form of loca just written, not that of the source font.
    head[50] = 0;
    head[51] = longOffsets ? 1 : 0;
    // The checksum field of head must be zero while checksums are taken; its final value is set at
    // the very end.
    head[8] = head[9] = head[10] = head[11] = 0;

    TBytes hhea = TableData("hhea"), hmtx = TableData("hmtx");
    // Given advances need a full entry for each glyph, as they may differ where the old font
    // shared one. A missing or negative value keeps the font's own advance.
    if (!AAdvances.empty()) {
        const TBytes oldHmtx = hmtx;
        hmtx.clear();
        hmtx.reserve(4ull * numGlyphs);
        const uint32_t nh = static_cast<uint32_t>(FNumHMetrics);
        for (uint32_t g = 0; g < numGlyphs; ++g) {
            const int32_t given = g < AAdvances.size() ? AAdvances[g] : -1;
            PutU16(hmtx, static_cast<uint32_t>(given >= 0 ? given : Advance(g)));
            // Left side bearings are carried over. Behind the full entries the old table holds
            // bearings only: with 3 full entries, the one of glyph 5 is at 12 + 4 = 16.
            const uint64_t lsb = g < nh ? 4ull * g + 2 : 4ull * nh + 2ull * (g - nh);
            if (lsb + 2 <= oldHmtx.size()) {
                hmtx.push_back(oldHmtx[lsb]);
                hmtx.push_back(oldHmtx[lsb + 1]);
            } else {
                PutU16(hmtx, 0);
            }
        }
        if (hhea.size() > 35) {
            // The entry count must follow the extended hmtx, or readers would take its later
            // entries for bare bearings.
            hhea[34] = static_cast<uint8_t>(numGlyphs >> 8);
            hhea[35] = static_cast<uint8_t>(numGlyphs);
        }
    }

    TBytes post = TableData("post");
    if (post.size() >= 32) {
        // Version 3.0 is the bare header without glyph names, so the names are cut off.
        post.resize(32);
        SetU32(post, 0, 0x00030000);
    }

    struct TOut {
        const char* Tag;
        TBytes Data;
    };
    std::vector<TOut> tables;
    auto add = [&](const char* ATag, TBytes AData) {
        // An empty table is omitted, so tables the source lacks, or an empty ACmap, get no
        // directory entry.
        if (!AData.empty())
            tables.push_back({ATag, std::move(AData)});
    };
    // The directory must be sorted by tag in byte order, with capitals before small letters. The
    // sequence of these calls provides that, so a new table has to be added at its sorted place.
    add("OS/2", TableData("OS/2"));
    add("cmap", ACmap);
    add("cvt ", TableData("cvt "));
    add("fpgm", TableData("fpgm"));
    add("glyf", std::move(glyf));
    add("head", std::move(head));
    add("hhea", std::move(hhea));
    add("hmtx", std::move(hmtx));
    add("loca", std::move(loca));
    add("maxp", TableData("maxp"));
    add("name", TableData("name"));
    add("post", std::move(post));
    add("prep", TableData("prep"));

    const uint32_t n = static_cast<uint32_t>(tables.size());
    uint32_t power = 1, log2 = 0;
    // The header wants the largest power of two not above the table count. For 13 tables that is 8
    // with logarithm 3, giving the search fields 128, 3 and 80.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    size_t total = 12 + 16ull * n;
    for (const auto& t : tables)
        total += (t.Data.size() + 3) & ~size_t(3);
    TBytes out;
    out.reserve(total);
    PutU32(out, 0x00010000);
    PutU16(out, n);
    PutU16(out, 16 * power);
    PutU16(out, log2);
    PutU16(out, 16 * n - 16 * power);
    // Reserves the directory; its entries are filled in below as each table gets its offset.
    out.resize(12 + 16ull * n, 0);
    size_t headOffset = 0;
    bool hasHead = false;
    for (uint32_t i = 0; i < n; ++i) {
        const auto& t = tables[i];
        const size_t offset = out.size();
        out.insert(out.end(), t.Data.begin(), t.Data.end());
        PadTo4(out);
        const size_t entry = 12 + 16ull * i;
        for (int k = 0; k < 4; ++k)
            out[entry + k] = static_cast<uint8_t>(t.Tag[k]);
        SetU32(out, entry + 4, PdfSfntChecksum(t.Data, 0, t.Data.size()));
        SetU32(out, entry + 8, static_cast<uint32_t>(offset));
        // The directory records the length without padding.
        SetU32(out, entry + 12, static_cast<uint32_t>(t.Data.size()));
        if (std::string_view(t.Tag, 4) == "head") {
            headOffset = offset;
            hasHead = true;
        }
    }
    // Must come last: the sum covers the whole file, directory included, while the field itself is
    // still zero. Storing the difference to the constant makes the finished file add up to
    // 0xB1B0AFBA.
    if (hasHead)
        SetU32(out, headOffset + 8, 0xB1B0AFBAu - PdfSfntChecksum(out, 0, out.size()));
    return out;
}

}
