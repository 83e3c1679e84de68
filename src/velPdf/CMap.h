#pragma once

// CMaps of PDF fonts (ISO 32000-1 §9.7.5, §9.10.3; Adobe TN 5014): the encoding CMap of a
// composite font (bytes to codes, codes to CIDs) and the ToUnicode CMap (codes to text).
// Only the sections that matter for glyph selection and text are read; predefined CMaps
// other than Identity-H/V are not loaded.
//
// Look-ups answer what a scan of the ranges in file order would (the first range that
// holds the code wins), through indexes built once after parsing, so a CMap with many
// ranges costs a bisection per look-up.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

struct TpdfCodeRange {
    uint32_t Low = 0, High = 0;
    int Bytes = 0;
};

struct TpdfCidRange {
    uint32_t Low = 0, High = 0, Cid = 0;
};

struct TpdfUniRange {
    uint32_t Low = 0, High = 0;
    std::u16string Base;
};

// Disjoint segments giving, for every value, the lowest index of the ranges that hold it.
class TpdfFirstMatchIndex {
public:
    void Build(const std::vector<std::pair<uint32_t, uint32_t>>& ARanges);
    // The index of the first range holding AValue, -1 if none.
    int Find(uint32_t AValue) const;

private:
    struct TSegment {
        uint32_t Low, High;
        int Index;
    };
    std::vector<TSegment> FSegments;
};

// The text of a ToUnicode CMap: codes of ACodeBytes bytes to their UTF-16 texts.
std::string PdfToUnicodeCMapText(const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes);
// The text with each Latin ligature character (U+FB00 to U+FB06) replaced by the letters
// it stands for; true when there was one.
bool PdfSpellOutLigatures(std::u16string& AText);

class TpdfCMap {
public:
    TpdfCMap() = default;
    static std::unique_ptr<TpdfCMap> CreateIdentity(bool AVertical);
    static std::unique_ptr<TpdfCMap> Parse(const TBytes& AData);

    const std::string& Name() const { return FName; }
    bool Vertical() const { return FVertical; }
    bool IsIdentity() const { return FIdentity; }

    // One character code at APos; ALength is how far to advance (always at least 1).
    uint32_t ReadCode(const TBytes& AData, int APos, int& ALength) const;
    uint32_t CodeToCid(uint32_t ACode) const;
    bool CodeToUnicode(uint32_t ACode, std::u16string& AText) const;
    bool HasUnicode() const { return !FUniChars.empty() || !FUniRanges.empty(); }
    // Every code with a text, as CodeToUnicode answers; false (and AMap incomplete) when
    // there are more than ALimit of them.
    bool UnicodeMap(std::map<uint32_t, std::u16string>& AMap, size_t ALimit) const;
    // How many bytes the codes of the first codespace range have (1 without ranges).
    int CodeBytes() const { return FCodeRanges.empty() ? 1 : FCodeRanges.front().Bytes; }

    const std::vector<TpdfCodeRange>& CodeRanges() const { return FCodeRanges; }
    const std::vector<TpdfCidRange>& CidRanges() const { return FCidRanges; }
    const std::vector<TpdfUniRange>& UniRanges() const { return FUniRanges; }

private:
    void ParseData(const TBytes& AData);
    void BuildIndexes();

    std::string FName;
    bool FVertical = false;
    std::vector<TpdfCodeRange> FCodeRanges;
    std::vector<TpdfCidRange> FCidRanges;
    std::unordered_map<uint32_t, std::u16string> FUniChars;
    std::vector<TpdfUniRange> FUniRanges;
    bool FIdentity = false;

    // Indexes into the lists above: code ranges by byte count 1 to 4 (indexes into
    // FCodeRanges), CID ranges and Unicode ranges.
    TpdfFirstMatchIndex FCodeIndex[4];
    TpdfFirstMatchIndex FCidIndex;
    TpdfFirstMatchIndex FUniIndex;
    int FMinBytes = 1;
};

}
