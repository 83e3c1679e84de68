#pragma once

// Code-point tables of the text primitives, written by scripts/generate-text-tables.py
// (UnicodeTables.cpp): bidi classes and bracket pairs, White_Space, the BMP letters,
// and the engine's fixed cluster and emoji classes. Every table is sorted by code point
// and holds inclusive ranges that do not overlap.

#include <cstddef>
#include <cstdint>

namespace HtmlViewer::UnicodeTables {

struct TCodePointRange {
    char32_t First;
    char32_t Last;
};

struct TBidiClassTable {
    const TCodePointRange* Ranges;
    size_t Count;
};

struct TBidiBracketEntry {
    char32_t CodePoint;
    int32_t PairNumber; // 1..n
    bool Opening;
};

// One table per class, in the order L, R, AL, EN, AN, ES, ET, CS, NSM, WS, BN.
extern const TBidiClassTable BidiClassTables[11];
extern const TBidiBracketEntry BidiBrackets[];
extern const size_t BidiBracketCount;

#define VELMORA_UNICODE_TABLE(Name)        \
    extern const TCodePointRange Name[];   \
    extern const size_t Name##Count;
VELMORA_UNICODE_TABLE(WhiteSpace)
VELMORA_UNICODE_TABLE(BmpLetters)
VELMORA_UNICODE_TABLE(VariationSelector)
VELMORA_UNICODE_TABLE(EmojiSkinToneModifier)
VELMORA_UNICODE_TABLE(RegionalIndicator)
VELMORA_UNICODE_TABLE(EmojiTagCharacter)
VELMORA_UNICODE_TABLE(CombiningDiacritic)
VELMORA_UNICODE_TABLE(EmojiPresentation)
VELMORA_UNICODE_TABLE(EmojiCapableExtra)
#undef VELMORA_UNICODE_TABLE

// Bisection over one range table.
bool InRanges(const TCodePointRange* ARanges, size_t ACount, char32_t ACodePoint);

}
