#pragma once

// Advance widths of single runs shaped by HarfBuzz over the very face Qt resolved for a
// font (its tables read through QRawFont, so family matching, aliases and web fonts stay
// Qt's), at the measuring scale of the Qt back end: the whole pixel size P of
// TQtScaledFont in 1/64 px, as Qt's layout computes it. Qt's layout asks the font engine
// for every glyph anew on each shaping call; HarfBuzz reads advances from the font's
// own tables, so a cold layout of many distinct words costs a shaping call per word and
// nothing per glyph. Where the face's layout tables allow it (see AnalyseLayout in the
// source), a printable ASCII word that no lookup of the face but pair adjustments can
// act on is its glyphs' advances plus the adjustments of its pairs, without a shaping
// call (a pair is shaped once per size to learn its adjustment).
//
// Only runs that Qt's layout would shape as one item in the one face are measured here:
// left to right, one script (plus common characters), no control or formatting
// characters, every character in the face, no synthesised bold or italic. Everything
// else is left to Qt (TryMeasure returns false). Only for the Qt sources of this folder.

#include "HtmlViewer/Text/Qt/QtFonts.h"

#include <cstdint>
#include <string_view>

namespace HtmlViewer {

// Measures like the Qt back end's layout of one unwrapped line; false when the run needs
// Qt (fallback fonts, other scripts, right to left, tabs and controls).
bool TryMeasureRunWidthWithHarfBuzz(std::string_view AText, const TQtScaledFont& AFont, THtmlFontStyles AStyles,
    THtmlTextDirectionKind ADirection, float& AWidth);

// Whether runs in the font are measured here at all (the face Qt resolved for it is one
// HarfBuzz measures as Qt's layout would); false: every run is left to Qt.
bool HarfBuzzMeasuresFont(const TQtScaledFont& AFont, THtmlFontStyles AStyles);

// Whether words of untouched characters are summed without shaping (on; off only to
// hold them against shaping, in tests).
void SetHarfBuzzShortcuts(bool AEnabled);

// Forgets the faces (after a web font is removed, its family's face must not be used).
void ForgetHarfBuzzFaces();

// Forgets, on every thread, the glyph advances and pair adjustments learnt per size for
// the shortcut (with the back end's widths, so that a cold measurement starts without
// them).
void ForgetHarfBuzzLearntWidths();

// How many runs the calling thread measured with HarfBuzz and how many it left to Qt
// (for tests).
struct THarfBuzzWidthCounts {
    uint64_t Measured = 0;
    uint64_t LeftToQt = 0;
    uint64_t ShapeCalls = 0; // HarfBuzz shaping calls
};
THarfBuzzWidthCounts HarfBuzzWidthCounts();

}
