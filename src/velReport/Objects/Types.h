#pragma once

// The value types the report model rests on: report lengths (signed micrometres), ARGB
// colours and their "#AARRGGBB" text, the enumerations of the model with their storage keys
// and German captions, the recognition of image data, the paper table, the element-name
// rule, UTC time stamps and the exception classes of the report suite.
//
// Everything here is free functions over constant tables; nothing keeps state and every
// function may run on any thread. The parse functions never raise: they answer false and
// give the family's default (the raising forms with German messages belong to the
// property protocol, Model.h).

#include "Core/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velReport {

// A report length counts micrometres: 1 mm is 1000, 1 inch is 25400.
using TvrLength = int64_t;
// A colour is ARGB: alpha in bits 24-31 (255 opaque), then red, green and blue.
using TvrColor = uint32_t;

// The largest absolute coordinate and the largest size of the model (5 m).
inline constexpr TvrLength VrMaxLength = 5000000;
// The smallest page width or height (10 mm).
inline constexpr TvrLength VrMinPageSize = 10000;

inline constexpr TvrColor VrColorBlack = 0xFF000000u;
// The empty fill of text, rectangle and image objects: transparent white.
inline constexpr TvrColor VrColorTransparentWhite = 0x00FFFFFFu;

// The report suite's exception: a message (German for everything a user can cause) and
// nothing else.
class EvrError : public Velmora::Core::Exception {
public:
    using Exception::Exception;
};

// A malformed report file or report identity.
class EvrFormatError : public EvrError {
public:
    using EvrError::EvrError;
};

// The order of the band kinds is the order of the bands on a page.
enum TvrBandKind : uint8_t {
    bkReportTitle,
    bkPageHeader,
    bkGroupHeader,
    bkMasterData,
    bkDetailHeader,
    bkDetailData,
    bkDetailFooter,
    bkGroupFooter,
    bkPageFooter,
    bkReportSummary
};

enum TvrHAlign : uint8_t { haLeft, haCenter, haRight, haJustify };
enum TvrVAlign : uint8_t { vaTop, vaCenter, vaBottom };
enum TvrOrientation : uint8_t { orPortrait, orLandscape };
enum TvrLineStyle : uint8_t { lsSolid, lsDash, lsDot, lsDashDot };
enum TvrBorderSide : uint8_t { bsLeft, bsTop, bsRight, bsBottom };
enum TvrImageMode : uint8_t { imStretch, imFit, imCenter };
enum TvrTextDirection : uint8_t { tdLeftToRight, tdRightToLeft };

// A set of border sides: bit (1 << side) for each side in the set; 0 is no border.
using TvrBorderSides = uint8_t;
constexpr TvrBorderSides VrBorderSideBit(TvrBorderSide ASide) { return static_cast<TvrBorderSides>(1u << ASide); }

// A paper size, given upright.
struct TvrPaperSize {
    std::string Key;
    std::string Caption;
    TvrLength Width = 0;
    TvrLength Height = 0;
};

// Lengths.
TvrLength VrMmToLength(double AMm);  // mm x 1000, nearest, ties to even
double VrLengthToMm(TvrLength ALength);
double VrLengthToPoints(TvrLength ALength);  // PDF points, 72 per inch

// Enumerations: the key, the caption, and the parse that compares the text with the keys in
// order ignoring ASCII letter case (no trimming) and gives the family's default when none
// matches.
std::string VrBandKindKey(TvrBandKind AKind);
std::string VrBandKindCaption(TvrBandKind AKind);
bool VrTryParseBandKind(std::string_view AText, TvrBandKind& AKind);  // default bkMasterData

std::string VrHAlignKey(TvrHAlign AValue);
std::string VrHAlignCaption(TvrHAlign AValue);
bool VrTryParseHAlign(std::string_view AText, TvrHAlign& AValue);  // default haLeft

std::string VrVAlignKey(TvrVAlign AValue);
std::string VrVAlignCaption(TvrVAlign AValue);
bool VrTryParseVAlign(std::string_view AText, TvrVAlign& AValue);  // default vaCenter

std::string VrOrientationKey(TvrOrientation AValue);
std::string VrOrientationCaption(TvrOrientation AValue);
bool VrTryParseOrientation(std::string_view AText, TvrOrientation& AValue);  // default orPortrait

std::string VrLineStyleKey(TvrLineStyle AValue);
std::string VrLineStyleCaption(TvrLineStyle AValue);
bool VrTryParseLineStyle(std::string_view AText, TvrLineStyle& AValue);  // default lsSolid

std::string VrImageModeKey(TvrImageMode AValue);
std::string VrImageModeCaption(TvrImageMode AValue);
bool VrTryParseImageMode(std::string_view AText, TvrImageMode& AValue);  // default imFit

std::string VrTextDirectionKey(TvrTextDirection AValue);
std::string VrTextDirectionCaption(TvrTextDirection AValue);

std::string VrBorderSideKey(TvrBorderSide ASide);
std::string VrBorderSideCaption(TvrBorderSide ASide);
// The keys of the sides in the set in the order left, top, right, bottom, joined by ",".
std::string VrBorderSidesToText(TvrBorderSides ASides);
// Pieces split at ",", trimmed, empty ones skipped; the first piece that is no key ends the
// reading with false (the sides read before it stay in ASides).
bool VrTryParseBorderSides(std::string_view AText, TvrBorderSides& ASides);

// Colours.
std::string VrColorToText(TvrColor AColor);  // "#AARRGGBB", upper-case digits
// Exactly "#" and eight hexadecimal digits; otherwise false and opaque black.
bool VrTryTextToColor(std::string_view AText, TvrColor& AColor);

// Images: "png", "jpeg", "gif", "bmp", "webp", "svg", or the empty text.
std::string VrDetectImageFormat(std::string_view AData);
bool VrLooksLikeSvg(std::string_view AData);

// The paper table (23 entries; the order decides which key a size matches first).
int VrPaperSizeCount();
TvrPaperSize VrPaperSizeAt(int AIndex);
bool VrTryFindPaperSize(std::string_view AKey, TvrPaperSize& APaper);
std::string VrPaperCaption(std::string_view AKey);  // "Benutzerdefiniert" for no entry
// The key of the first paper within 500 µm (inclusive) upright or turned, else "custom";
// ALandscape is set when the height is less than the width, whatever the match.
std::string VrMatchPaperSize(TvrLength AWidth, TvrLength AHeight, bool& ALandscape);

// 1 to 64 characters, the first a-z, the others a-z, 0-9 or "_".
bool VrIsValidElementName(std::string_view AText);

// The current time in UTC, ISO 8601 with milliseconds and "Z": 2024-05-01T08:15:30.250Z.
std::string VrNowUtcText();
// True when the text ends with "Z" and reads as an ISO 8601 date and time.
bool VrIsUtcTimestamp(std::string_view AText);

// An ISO 8601 date ("2024-12-31") or date and time ("2024-12-31T10:00:00.5+01:00") read
// into milliseconds since 1970 UTC. A time without a zone designator is taken as UTC.
// AHasTime tells whether a time part was present, AHasZone whether a designator was.
bool VrTryParseIso8601(std::string_view AText, int64_t& AUnixMs, bool& AHasTime, bool& AHasZone);

}
