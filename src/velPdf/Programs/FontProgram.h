#pragma once

// Glyph programs of fonts embedded in PDF files: the common interface, CFF data (Adobe
// TN 5176, name-keyed and CID-keyed, with Type 2 charstrings after TN 5177) and Type 1
// fonts (Adobe Type 1 Font Format, as a FontFile stream holds them).
//
// A program is built once from the bytes of a font file and then answers glyph count,
// lookups by name, one-byte code and CID, glyph names, outlines and advance widths.
// Outlines and widths are in charstring units; FontMatrix maps them to text space.
//
// Hostile data: every read of the font bytes is bounded by the data; charstring runs
// keep their operand stacks in fixed arrays, nest subroutines at most ten deep and
// components three deep, and all runs of one program together interpret at most
// PdfGlyphWorkBase + PdfGlyphWorkPerByte x (data size) charstring bytes, so subroutines
// that call each other many times over end in a failed run instead of an exponential
// walk. A failed run is reported as false and leaves the program usable.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velPdf/Objects.h"
#include "velPdf/Programs/Path.h"
#include "velPdf/Types.h"

namespace velPdf {

constexpr int64_t PdfGlyphWorkBase = int64_t(1) << 20;
constexpr int64_t PdfGlyphWorkPerByte = 16;

class TpdfFontProgram {
public:
    // The font matrix starts as [0.001 0 0 0.001 0 0].
    TpdfFontProgram();
    virtual ~TpdfFontProgram() = default;
    TpdfFontProgram(const TpdfFontProgram&) = delete;
    TpdfFontProgram& operator=(const TpdfFontProgram&) = delete;

    virtual int32_t GlyphCount() const = 0;
    // The outline of a glyph, from the cache after the first successful run; false when
    // the glyph does not exist or its run failed (APath then holds what was built).
    virtual bool GlyphPath(int32_t AGid, TpdfPath& APath) = 0;
    virtual int32_t GidByName(std::string_view AName) const;
    virtual int32_t GidByCode(int32_t ACode) const;
    virtual std::string GlyphName(int32_t AGid) const;
    virtual int32_t GidByCid(int32_t ACid) const;
    // The advance width in charstring units, -1 when the glyph has none.
    virtual double Advance(int32_t AGid);

    const TpdfMatrix& FontMatrix() const { return FMatrix; }
    // Charstring runs of requested glyphs so far (components not counted).
    int32_t Runs() const { return FRuns; }

protected:
    TpdfMatrix FMatrix;
    int32_t FRuns = 0;
    int64_t FWorkLeft = 0;
};

// Bounds-checked reads of CFF data: a byte outside the data reads as 0.
struct TCffReader {
    std::span<const uint8_t> Data;

    uint8_t U8(int64_t P) const { return P >= 0 && P < static_cast<int64_t>(Data.size()) ? Data[static_cast<size_t>(P)] : 0; }
    uint16_t U16(int64_t P) const { return static_cast<uint16_t>(U8(P) * 256 + U8(P + 1)); }
    uint32_t OffsetAt(int64_t P, int ASize) const;
    struct TIndex;
    // The INDEX at P, with P moved past it.
    TIndex ReadIndex(int64_t& P) const;
};

// An INDEX read in place: entries are cut from the data when asked for, so an INDEX of
// overlapping entries costs no more than its offsets. An entry whose end lies below its
// start or beyond the data is empty.
struct TCffReader::TIndex {
    TCffReader Reader;
    int64_t OffsetsPos = 0;
    int64_t Base = 0;
    int32_t Count = 0;
    int OffSize = 0;

    std::span<const uint8_t> At(int32_t K) const;
    std::vector<TBytes> ToArrays() const;
};

using TCffIndex = TCffReader::TIndex;
// A DICT: operator key (b, or 1200 + b for 12 b) to its operands.
using TCffDict = std::map<int32_t, std::vector<double>>;

TCffDict PdfCffReadDict(std::span<const uint8_t> AData);
int32_t PdfCffDictInt(const TCffDict& ADict, int32_t AKey, size_t AIndex, int32_t ADefault);
int32_t PdfCffSubrBias(int32_t ACount);

class TpdfCffProgram : public TpdfFontProgram {
public:
    // EpdfError "CFF-Daten zu kurz." for fewer than 4 bytes, "CFF ohne Top DICT." for an
    // empty Top DICT INDEX; no other damage raises.
    explicit TpdfCffProgram(TBytes AData);
    ~TpdfCffProgram() override;

    int32_t GlyphCount() const override { return FCharStrings.Count; }
    bool GlyphPath(int32_t AGid, TpdfPath& APath) override;
    int32_t GidByName(std::string_view AName) const override;
    int32_t GidByCode(int32_t ACode) const override;
    std::string GlyphName(int32_t AGid) const override;
    int32_t GidByCid(int32_t ACid) const override;
    double Advance(int32_t AGid) override;

    bool CIDKeyed() const { return FCIDKeyed; }
    std::string SidToString(int32_t ASid) const;
    // Font DICT index of a glyph (0 for name-keyed fonts), its default and nominal width.
    int32_t FontDictOf(int32_t AGid) const;
    double DefaultWidth(int32_t AFontDict) const { return FDefaultWidth.at(static_cast<size_t>(AFontDict)); }
    double NominalWidth(int32_t AFontDict) const { return FNominalWidth.at(static_cast<size_t>(AFontDict)); }

    struct TRun;

private:
    void Parse();
    void ReadPrivate(const TCffDict& ADict, size_t AFontDict);
    std::string_view SidView(int32_t ASid) const;
    bool RunGlyph(int32_t AGid, TpdfPath& APath, int ADepth, TpdfPoint AOffset);
    bool RunCharString(TRun& ARun, std::span<const uint8_t> AData, int ALevel);

    TBytes FData;
    TCffIndex FCharStrings;
    TCffIndex FGSubrs;
    std::vector<TCffIndex> FSubrs;
    std::vector<double> FDefaultWidth;
    std::vector<double> FNominalWidth;
    std::vector<uint8_t> FFDSelect;
    std::vector<int32_t> FCharset;
    std::array<int32_t, 256> FEncoding{};
    bool FCIDKeyed = false;
    TCffIndex FStrings;
    std::unordered_map<std::string_view, int32_t> FNames;
    std::unordered_map<int32_t, int32_t> FCidToGid;
    std::unordered_map<int32_t, TpdfPath> FCache;
    std::unordered_map<int32_t, double> FWidths;
};

class TpdfType1Program : public TpdfFontProgram {
public:
    // AData: the decoded FontFile stream; ALength1 its /Length1 (0 when absent). Damaged
    // data does not raise; it yields fewer glyphs or none.
    TpdfType1Program(const TBytes& AData, int32_t ALength1);
    ~TpdfType1Program() override;

    int32_t GlyphCount() const override { return static_cast<int32_t>(FGlyphs.size()); }
    bool GlyphPath(int32_t AGid, TpdfPath& APath) override;
    int32_t GidByName(std::string_view AName) const override;
    int32_t GidByCode(int32_t ACode) const override;
    std::string GlyphName(int32_t AGid) const override;
    double Advance(int32_t AGid) override;

    int32_t LenIV() const { return FLenIV; }
    const std::string& EncodingName(int32_t ACode) const { return FEncoding.at(static_cast<size_t>(ACode)); }

    struct TRun;

private:
    void Parse(const TBytes& AData, int32_t ALength1);
    bool RunGlyph(int32_t AGid, TpdfPath& APath, int ADepth, TpdfPoint AOffset, double& AWidth);
    bool RunCharString(TRun& ARun, std::span<const uint8_t> AData, int ALevel);

    std::vector<TBytes> FSubrs;
    std::vector<std::string> FGlyphNames;
    std::vector<TBytes> FGlyphs;
    std::unordered_map<std::string, int32_t> FByName;
    std::array<std::string, 256> FEncoding;
    std::unordered_map<int32_t, TpdfPath> FCache;
    std::unordered_map<int32_t, double> FWidths;
    int32_t FLenIV = 4;
};

// Type 1 decryption (eexec key 55665, charstring key 4330): ACount bytes from AStart,
// the first ASkip plain bytes dropped; bytes past the end of the data decrypt as 0.
TBytes PdfType1Decrypt(std::span<const uint8_t> AData, int64_t AStart, int64_t ACount, uint16_t AKey, int32_t ASkip);

}
