#pragma once

// Bidirectional character classes as the paragraph model, the tokeniser and the
// token-level bidi resolution see them: one classifier over the Bidi_Class tables, the
// bracket pairs, and the first-strong-direction test. Texts are UTF-8.

#include "HtmlViewer/Style/ResolvedStyle.h"

#include <cstdint>
#include <string_view>

namespace HtmlViewer {

enum THtmlBidiTokenClass : uint8_t {
    hbtcStrongLtr, // L
    hbtcStrongRtl, // R
    hbtcArabicLetter, // AL
    hbtcEuropeanNumber, // EN
    hbtcArabicNumber, // AN
    hbtcEuropeanSeparator, // ES
    hbtcEuropeanTerminator, // ET
    hbtcCommonSeparator, // CS
    hbtcNonSpacingMark, // NSM
    hbtcWhitespace, // WS
    hbtcBoundaryNeutral, // BN
    hbtcNeutral, // ON (also the Unicode classes B and S)
};

// The explicit embedding, override and isolate controls give BN; a code point in no
// table is ON.
THtmlBidiTokenClass BidiClassOfCodePoint(char32_t ACodePoint);

// True, with the pair number (1..n) and whether it opens, for a bracket of the
// BidiBrackets data; false with 0 and false otherwise.
bool LookupBidiBracket(char32_t ACodePoint, int32_t& APairNumber, bool& AOpening);

// The direction of the first L (ltr) or R/AL (rtl) code point; mtdAuto when none.
THtmlTextDirectionKind FirstStrongTextDirection(std::string_view AText);

}
