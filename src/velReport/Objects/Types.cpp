/*
 * Converts the report model's plain values to and from text, and classifies or checks raw input
 * such as image bytes, page sizes and element names. Each enumeration is bound to a constant table
 * whose row number is the enumerator's value; the templates VrEnumKeyOf, VrEnumCaptionOf and
 * VrEnumParse do the work for the thin public functions below them. Paper lookups by key, index or
 * size share one further table. The tables are not written after they are set up, so calls need no
 * particular order.
 */
#include "velReport/Objects/Types.h"

#include "Core/Utf8.h"

#include <cmath>
#include <cstdio>

namespace velReport {

namespace {

// The row does not name its enumerator; its position in the table stands for it. Key is the text
// the parsers accept, Caption the German wording.
struct TvrEnumEntry {
    const char* Key;
    const char* Caption;
};

// Lookup is by position: bkMasterData is 3 and finds "masterData" in row 3. A new enumerator needs
// its row at the same place, or the later kinds would get a neighbour's key. The same holds for
// the tables that follow.
constexpr TvrEnumEntry VrBandKindTable[] = {
    {"reportTitle", "Reportkopf"},   {"pageHeader", "Seitenkopf"},   {"groupHeader", "Gruppenkopf"},
    {"masterData", "Daten"},         {"detailHeader", "Detailkopf"}, {"detailData", "Detaildaten"},
    {"detailFooter", "Detailfuß"},   {"groupFooter", "Gruppenfuß"},  {"pageFooter", "Seitenfuß"},
    {"reportSummary", "Reportfuß"}};
constexpr TvrEnumEntry VrHAlignTable[] = {
    {"left", "Links"}, {"center", "Zentriert"}, {"right", "Rechts"}, {"justify", "Blocksatz"}};
constexpr TvrEnumEntry VrVAlignTable[] = {{"top", "Oben"}, {"center", "Mitte"}, {"bottom", "Unten"}};
constexpr TvrEnumEntry VrOrientationTable[] = {{"portrait", "Hochformat"}, {"landscape", "Querformat"}};
constexpr TvrEnumEntry VrLineStyleTable[] = {
    {"solid", "Durchgezogen"}, {"dash", "Gestrichelt"}, {"dot", "Gepunktet"}, {"dashDot", "Strich-Punkt"}};
constexpr TvrEnumEntry VrBorderSideTable[] = {
    {"left", "Links"}, {"top", "Oben"}, {"right", "Rechts"}, {"bottom", "Unten"}};
constexpr TvrEnumEntry VrImageModeTable[] = {
    {"stretch", "Strecken"}, {"fit", "Einpassen (Seitenverhältnis)"}, {"center", "Mittig, Originalgröße"}};
constexpr TvrEnumEntry VrTextDirectionTable[] = {
    {"ltr", "Links nach rechts"}, {"rtl", "Rechts nach links"}};

// N comes from the array itself, so the range check follows the table when rows are added. A value
// past the last row, as a cast from a number can produce, gives the empty text instead of a read
// beyond the table.
template <size_t N>
std::string VrEnumKeyOf(const TvrEnumEntry (&ATable)[N], unsigned AIndex)
{
    return AIndex < N ? ATable[AIndex].Key : "";
}

template <size_t N>
std::string VrEnumCaptionOf(const TvrEnumEntry (&ATable)[N], unsigned AIndex)
{
    return AIndex < N ? ATable[AIndex].Caption : "";
}

// Turns the number of the first matching row back into the enumerator: "RIGHT" in the horizontal
// table stops at i = 2 and gives haRight. AValue is written on both paths, so it holds ADefault
// after a miss.
template <typename T, size_t N>
bool VrEnumParse(const TvrEnumEntry (&ATable)[N], std::string_view AText, T& AValue, T ADefault)
{
    for (size_t i = 0; i < N; ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AText, ATable[i].Key)) {
            AValue = static_cast<T>(i);
            return true;
        }
    AValue = ADefault;
    return false;
}

// Width is the shorter side in each row, in micrometres: Letter is 8.5 × 25400 = 215900. The rows
// hold std::string, so the table is filled during program start, and static initialisers of other
// units cannot rely on it.
const TvrPaperSize VrPaperTable[] = {
    {"a4", "A4 (210 × 297 mm)", 210000, 297000},
    {"a3", "A3 (297 × 420 mm)", 297000, 420000},
    {"a5", "A5 (148 × 210 mm)", 148000, 210000},
    {"a6", "A6 (105 × 148 mm)", 105000, 148000},
    {"a2", "A2 (420 × 594 mm)", 420000, 594000},
    {"a1", "A1 (594 × 841 mm)", 594000, 841000},
    {"a0", "A0 (841 × 1189 mm)", 841000, 1189000},
    {"a7", "A7 (74 × 105 mm)", 74000, 105000},
    {"b4", "B4 (250 × 353 mm)", 250000, 353000},
    {"b5", "B5 (176 × 250 mm)", 176000, 250000},
    {"b6", "B6 (125 × 176 mm)", 125000, 176000},
    {"c4", "Umschlag C4 (229 × 324 mm)", 229000, 324000},
    {"c5", "Umschlag C5 (162 × 229 mm)", 162000, 229000},
    {"c6", "Umschlag C6 (114 × 162 mm)", 114000, 162000},
    {"dl", "Umschlag DL (110 × 220 mm)", 110000, 220000},
    {"letter", "Letter (8,5 × 11 in)", 215900, 279400},
    {"legal", "Legal (8,5 × 14 in)", 215900, 355600},
    {"tabloid", "Tabloid (11 × 17 in)", 279400, 431800},
    {"executive", "Executive (7,25 × 10,5 in)", 184150, 266700},
    {"statement", "Statement (5,5 × 8,5 in)", 139700, 215900},
    {"env10", "Umschlag #10 (4,125 × 9,5 in)", 104775, 241300},
    {"label100x150", "Etikett 100 × 150 mm", 100000, 150000},
    {"label62x100", "Etikett 62 × 100 mm", 62000, 100000},
};
constexpr int VrPaperTableSize = static_cast<int>(sizeof(VrPaperTable) / sizeof(VrPaperTable[0]));
// Half a millimetre, applied to width and height separately.
constexpr TvrLength VrPaperTolerance = 500;

// Unsigned difference: page sizes from a file may lie anywhere in the 64-bit range.
bool VrWithinPaperTolerance(TvrLength A, TvrLength B)
{
    // The smaller value is taken from the larger, so the modulo arithmetic yields the true
    // distance even across zero: 5 and -3 give 8. Against 210000, a side of 210500 still matches
    // and 210501 does not.
    uint64_t distance = A >= B ? static_cast<uint64_t>(A) - static_cast<uint64_t>(B)
                               : static_cast<uint64_t>(B) - static_cast<uint64_t>(A);
    return distance <= static_cast<uint64_t>(VrPaperTolerance);
}

// These range tests do not depend on the locale, and bytes above 0x7F fail them whether char is
// signed or not.
bool VrIsAsciiLowerLetter(char C) { return C >= 'a' && C <= 'z'; }
bool VrIsAsciiDigit(char C) { return C >= '0' && C <= '9'; }

}

// AMm must be finite and its thousandfold must fit in 64 bits, because converting any other double
// to an integer is undefined. 12.3456 mm becomes 12345.6 and then 12346.
TvrLength VrMmToLength(double AMm)
{
    // nearbyint rounds in the current rounding mode, which is to nearest with ties to even.
    return static_cast<TvrLength>(std::nearbyint(AMm * 1000.0));
}

double VrLengthToMm(TvrLength ALength) { return static_cast<double>(ALength) / 1000.0; }

// The product is a whole number and exact for lengths within the model's limits, which leaves the
// division as the one rounding step: 25400 gives exactly 72, 210000 about 595.28.
double VrLengthToPoints(TvrLength ALength) { return (72.0 * static_cast<double>(ALength)) / 25400.0; }

std::string VrBandKindKey(TvrBandKind AKind) { return VrEnumKeyOf(VrBandKindTable, AKind); }
std::string VrBandKindCaption(TvrBandKind AKind) { return VrEnumCaptionOf(VrBandKindTable, AKind); }
// The fallback is not the enumeration's zero value here, nor for vertical alignment and image
// mode, so a zero-initialised variable is no substitute for it.
bool VrTryParseBandKind(std::string_view AText, TvrBandKind& AKind)
{
    return VrEnumParse(VrBandKindTable, AText, AKind, bkMasterData);
}

std::string VrHAlignKey(TvrHAlign AValue) { return VrEnumKeyOf(VrHAlignTable, AValue); }
std::string VrHAlignCaption(TvrHAlign AValue) { return VrEnumCaptionOf(VrHAlignTable, AValue); }
bool VrTryParseHAlign(std::string_view AText, TvrHAlign& AValue)
{
    return VrEnumParse(VrHAlignTable, AText, AValue, haLeft);
}

std::string VrVAlignKey(TvrVAlign AValue) { return VrEnumKeyOf(VrVAlignTable, AValue); }
std::string VrVAlignCaption(TvrVAlign AValue) { return VrEnumCaptionOf(VrVAlignTable, AValue); }
bool VrTryParseVAlign(std::string_view AText, TvrVAlign& AValue)
{
    return VrEnumParse(VrVAlignTable, AText, AValue, vaCenter);
}

std::string VrOrientationKey(TvrOrientation AValue) { return VrEnumKeyOf(VrOrientationTable, AValue); }
std::string VrOrientationCaption(TvrOrientation AValue) { return VrEnumCaptionOf(VrOrientationTable, AValue); }
bool VrTryParseOrientation(std::string_view AText, TvrOrientation& AValue)
{
    return VrEnumParse(VrOrientationTable, AText, AValue, orPortrait);
}

std::string VrLineStyleKey(TvrLineStyle AValue) { return VrEnumKeyOf(VrLineStyleTable, AValue); }
std::string VrLineStyleCaption(TvrLineStyle AValue) { return VrEnumCaptionOf(VrLineStyleTable, AValue); }
bool VrTryParseLineStyle(std::string_view AText, TvrLineStyle& AValue)
{
    return VrEnumParse(VrLineStyleTable, AText, AValue, lsSolid);
}

std::string VrImageModeKey(TvrImageMode AValue) { return VrEnumKeyOf(VrImageModeTable, AValue); }
std::string VrImageModeCaption(TvrImageMode AValue) { return VrEnumCaptionOf(VrImageModeTable, AValue); }
bool VrTryParseImageMode(std::string_view AText, TvrImageMode& AValue)
{
    return VrEnumParse(VrImageModeTable, AText, AValue, imFit);
}

std::string VrTextDirectionKey(TvrTextDirection AValue) { return VrEnumKeyOf(VrTextDirectionTable, AValue); }
std::string VrTextDirectionCaption(TvrTextDirection AValue) { return VrEnumCaptionOf(VrTextDirectionTable, AValue); }

std::string VrBorderSideKey(TvrBorderSide ASide) { return VrEnumKeyOf(VrBorderSideTable, ASide); }
std::string VrBorderSideCaption(TvrBorderSide ASide) { return VrEnumCaptionOf(VrBorderSideTable, ASide); }

// Walks the sides by number, so the result does not depend on how the set was built: 9 is binary
// 1001 and gives "left,bottom". An empty set gives the empty text, and bits above bsBottom are
// ignored.
std::string VrBorderSidesToText(TvrBorderSides ASides)
{
    std::string text;
    for (unsigned side = bsLeft; side <= bsBottom; ++side)
        if (ASides & VrBorderSideBit(static_cast<TvrBorderSide>(side))) {
            if (!text.empty())
                text += ',';
            text += VrBorderSideTable[side].Key;
        }
    return text;
}

// Sides are collected with OR, so order and repetition do not matter: "bottom, left" gives 8 | 1 =
// 9. An empty text is valid and gives 0, which matches what VrBorderSidesToText writes for no
// border.
bool VrTryParseBorderSides(std::string_view AText, TvrBorderSides& ASides)
{
    ASides = 0;
    size_t start = 0;
    // A start equal to the size is still a valid, empty piece, as after the comma in "left,". The
    // last piece moves start to size + 1, which ends the loop.
    while (start <= AText.size()) {
        size_t comma = AText.find(',', start);
        if (comma == std::string_view::npos)
            comma = AText.size();
        std::string_view piece = Velmora::Core::Trim(AText.substr(start, comma - start));
        if (!piece.empty()) {
            bool known = false;
            for (unsigned side = bsLeft; side <= bsBottom; ++side)
                if (Velmora::Core::AsciiEqualsIgnoreCase(piece, VrBorderSideTable[side].Key)) {
                    ASides |= VrBorderSideBit(static_cast<TvrBorderSide>(side));
                    known = true;
                    break;
                }
            if (!known)
                return false;
        }
        start = comma + 1;
    }
    return true;
}

std::string VrColorToText(TvrColor AColor)
{
    // "#", eight digits and the closing zero fill the ten bytes exactly. %08X keeps leading zeros,
    // so transparent white becomes "#00FFFFFF".
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(AColor));
    return text;
}

bool VrTryTextToColor(std::string_view AText, TvrColor& AColor)
{
    // Set before the checks, so that both early returns leave opaque black behind.
    AColor = VrColorBlack;
    if (AText.size() != 9 || AText[0] != '#')
        return false;
    // The digits gather in a local, so a bad digit cannot leave half a colour in AColor. Eight
    // shifts of four bits fill the 32 bits without losing a digit.
    uint32_t value = 0;
    for (size_t i = 1; i < 9; ++i) {
        int digit = Velmora::Core::HexDigitValue(AText[i]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    AColor = value;
    return true;
}

// Goes by the leading bytes alone, so a format name does not promise that the image can be
// decoded. The fixed signatures are tried first and the SVG text search last.
std::string VrDetectImageFormat(std::string_view AData)
{
    // Past this check the fixed offsets used below, up to byte 9, exist.
    if (AData.size() < 12)
        return "";
    // char may be signed, and then 0x89 or 0xFF would compare as a negative number.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(AData[i]); };
    if (byte(0) == 0x89 && AData.substr(1, 3) == "PNG")
        return "png";
    if (byte(0) == 0xFF && byte(1) == 0xD8)
        return "jpeg";
    if (AData.substr(0, 3) == "GIF")
        return "gif";
    if (AData.substr(0, 2) == "BM")
        return "bmp";
    if (AData.substr(0, 2) == "RI" && AData.substr(8, 2) == "WE")
        return "webp";
    if (VrLooksLikeSvg(AData))
        return "svg";
    return "";
}

// Since "<svg" need not be the first tag, an XML declaration, a comment or a doctype may stand
// before the root element. Other text before the first "<" is refused.
bool VrLooksLikeSvg(std::string_view AData)
{
    size_t at = 0;
    if (AData.size() > 2 && AData.substr(0, 3) == "\xEF\xBB\xBF")
        at = 3;
    while (at < AData.size() && (AData[at] == '\t' || AData[at] == '\n' || AData[at] == '\r' || AData[at] == ' '))
        ++at;
    if (at >= AData.size() || AData[at] != '<')
        return false;
    // The first 4096 bytes from the "<", compared ignoring ASCII case: the lower-casing of
    // the decoded text can only make "<svg" out of ASCII letters.
    std::string_view window = AData.substr(at, 4096);
    return Velmora::Core::AsciiFindIgnoreCase(window, "<svg") != std::string_view::npos;
}

int VrPaperSizeCount() { return VrPaperTableSize; }

// Returns a copy, so a caller can change it without touching the table. Valid indexes run from 0
// to VrPaperSizeCount() - 1.
TvrPaperSize VrPaperSizeAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= VrPaperTableSize)
        throw Velmora::Core::EArgumentOutOfRangeException("Papierformat " + std::to_string(AIndex) + " gibt es nicht.");
    return VrPaperTable[AIndex];
}

// The key is not trimmed. A miss resets APaper to empty texts and zero sizes, so nothing from an
// earlier search survives in it.
bool VrTryFindPaperSize(std::string_view AKey, TvrPaperSize& APaper)
{
    for (const TvrPaperSize& paper : VrPaperTable)
        if (Velmora::Core::AsciiEqualsIgnoreCase(AKey, paper.Key)) {
            APaper = paper;
            return true;
        }
    APaper = TvrPaperSize{};
    return false;
}

std::string VrPaperCaption(std::string_view AKey)
{
    TvrPaperSize paper;
    return VrTryFindPaperSize(AKey, paper) ? paper.Caption : "Benutzerdefiniert";
}

std::string VrMatchPaperSize(TvrLength AWidth, TvrLength AHeight, bool& ALandscape)
{
    // A square page does not count as landscape. 297000 × 210000 sets the flag and matches "a4"
    // through the turned test below. "custom" is no key of the table, so VrPaperCaption answers
    // "Benutzerdefiniert" for it.
    ALandscape = AHeight < AWidth;
    for (const TvrPaperSize& paper : VrPaperTable) {
        bool upright = VrWithinPaperTolerance(paper.Width, AWidth) && VrWithinPaperTolerance(paper.Height, AHeight);
        bool turned = VrWithinPaperTolerance(paper.Width, AHeight) && VrWithinPaperTolerance(paper.Height, AWidth);
        if (upright || turned)
            return paper.Key;
    }
    return "custom";
}

bool VrIsValidElementName(std::string_view AText)
{
    // The empty test must come first, because AText[0] needs a character. "band_1" passes, while
    // "1band", "_x" and "Band" fail on their first character.
    if (AText.empty() || AText.size() > 64 || !VrIsAsciiLowerLetter(AText[0]))
        return false;
    for (char c : AText)
        if (!VrIsAsciiLowerLetter(c) && !VrIsAsciiDigit(c) && c != '_')
            return false;
    return true;
}

}
