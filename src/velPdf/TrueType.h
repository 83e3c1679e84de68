#pragma once

// Reader of sfnt font files (TrueType and OpenType, "glyf" or "CFF " outlines, and "ttcf"
// collections) and the TrueType subsetter that keeps glyph ids.
//
// The whole file is held in memory and tables are read in place; every read is checked
// against the data and a read past its end raises EpdfFontError. A cmap subtable
// expands at most PdfMaxCmapCodes codes in all, whatever its segments or groups say.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

constexpr uint32_t PdfMaxCmapCodes = 0x220000;

struct TpdfSfntTable {
    std::string Tag;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

using TpdfCodeToGlyph = std::unordered_map<uint32_t, uint16_t>;

class TpdfTrueType {
public:
    TpdfTrueType(TBytes AData, int AIndex = 0);
    // Reads the whole file (read-only) and creates the font from its bytes.
    static std::unique_ptr<TpdfTrueType> LoadFromFile(const std::string& AFileName, int AIndex = 0);
    static uint32_t CollectionCount(const TBytes& AData);

    bool HasTable(std::string_view ATag) const { return FTables.count(std::string(ATag)) != 0; }
    TBytes TableData(std::string_view ATag) const;
    uint16_t GlyphIndex(uint32_t ACodePoint) const;
    bool HasChar(uint32_t ACodePoint) const { return GlyphIndex(ACodePoint) != 0; }
    bool CmapLookup(uint16_t APlatform, uint16_t AEncoding, uint32_t ACode, uint16_t& AGlyph);
    bool HasCmap(uint16_t APlatform, uint16_t AEncoding);
    uint16_t GlyphByName(std::string_view AName);
    std::unordered_map<uint16_t, uint32_t> GlyphToUnicode();
    int32_t Advance(uint32_t AGlyph) const;
    double Advance1000(uint32_t AGlyph) const { return Advance(AGlyph) * 1000.0 / FUnitsPerEm; }
    TBytes GlyphData(uint32_t AGlyph) const;
    bool CanEmbed() const { return (FFsType & 0x000F) != 2; }
    bool CanSubset() const { return (FFsType & 0x0100) == 0; }
    bool IsBold() const { return FWeight >= 600 || (FMacStyle & 1) != 0; }
    bool IsItalic() const { return !(FItalicAngle == 0) || (FMacStyle & 2) != 0; }
    // A TrueType font program keeping AGlyphs (closed over composites) with their ids;
    // ACmap is embedded as the "cmap" table, AAdvances (when not empty) override widths.
    TBytes Subset(const std::vector<uint16_t>& AGlyphs, const TBytes& ACmap = {}, const std::vector<int32_t>& AAdvances = {});

    int32_t UnitsPerEm() const { return FUnitsPerEm; }
    int32_t NumGlyphs() const { return FNumGlyphs; }
    int32_t Ascender() const { return FAscender; }
    int32_t Descender() const { return FDescender; }
    int32_t LineGap() const { return FLineGap; }
    int32_t CapHeight() const { return FCapHeight; }
    int32_t XHeight() const { return FXHeight; }
    int32_t Weight() const { return FWeight; }
    double ItalicAngle() const { return FItalicAngle; }
    bool FixedPitch() const { return FFixedPitch; }
    uint16_t MacStyle() const { return FMacStyle; }
    uint16_t FsType() const { return FFsType; }
    int32_t XMin() const { return FXMin; }
    int32_t YMin() const { return FYMin; }
    int32_t XMax() const { return FXMax; }
    int32_t YMax() const { return FYMax; }
    const std::string& Family() const { return FFamily; }
    const std::string& Subfamily() const { return FSubfamily; }
    const std::string& FullName() const { return FFullName; }
    const std::string& PostScriptName() const { return FPostScriptName; }
    bool IsCFF() const { return FIsCFF; }
    bool SymbolCmap() const { return FSymbolCmap; }
    const TBytes& Data() const { return FData; }
    int32_t NumHMetrics() const { return FNumHMetrics; }
    int32_t IndexToLoc() const { return FIndexToLoc; }
    const TpdfCodeToGlyph& Cmap() const { return FCmap; }
    // Platform and encoding of the subtable FCmap was read from; -1 when none was chosen.
    int32_t CmapPlatform() const { return FCmapPlatform; }
    int32_t CmapEncoding() const { return FCmapEncoding; }
    const std::map<std::string, TpdfSfntTable>& Tables() const { return FTables; }

private:
    uint16_t ReadU16(uint64_t APos) const;
    int16_t ReadI16(uint64_t APos) const { return static_cast<int16_t>(ReadU16(APos)); }
    uint32_t ReadU32(uint64_t APos) const;
    void ReadTableDirectory();
    const TpdfSfntTable* FindTable(std::string_view ATag) const;
    void ReadHead();
    void ReadHhea();
    void ReadNames();
    void ReadOS2();
    void ReadPost();
    void ReadCmap();
    void ReadCmapSubtable(uint64_t APos, TpdfCodeToGlyph& AMap) const;
    void ReadPostNames();

    TBytes FData;
    uint32_t FBase = 0;
    std::map<std::string, TpdfSfntTable> FTables;
    int32_t FUnitsPerEm = 1000;
    int32_t FIndexToLoc = 0;
    int32_t FNumGlyphs = 0;
    int32_t FNumHMetrics = 0;
    int32_t FAscender = 0, FDescender = 0, FLineGap = 0;
    int32_t FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0;
    int32_t FCapHeight = 0, FXHeight = 0;
    int32_t FWeight = 400;
    uint16_t FFsType = 0;
    double FItalicAngle = 0;
    bool FFixedPitch = false;
    uint16_t FMacStyle = 0;
    std::string FFamily, FSubfamily, FFullName, FPostScriptName;
    TpdfCodeToGlyph FCmap;
    std::unordered_map<uint32_t, std::unique_ptr<TpdfCodeToGlyph>> FSubCmaps;
    std::unique_ptr<std::unordered_map<std::string, uint16_t>> FPostNames;
    bool FSymbolCmap = false;
    bool FIsCFF = false;
    int32_t FCmapPlatform = -1, FCmapEncoding = -1;
};

// The sfnt table checksum: the sum of big-endian 32-bit words, a last partial word and
// bytes past the data counting as zero.
uint32_t PdfSfntChecksum(const TBytes& AData, uint64_t AStart, uint64_t ALength);

}
