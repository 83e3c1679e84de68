#pragma once

// Small routines that turn document text into model values the same way for every
// reader (dates, decimals, note subject codes), the date form of the CII writer, and the
// ISO 3166-1 country table. None of them raises on bad input: what cannot be read is
// absent (the zero date, a decimal without value, an empty text).

#include <string>
#include <string_view>

#include "velEInvoice/Invoice.h"

namespace velEInvoice {

// The 249 officially assigned codes of ISO 3166-1 in ascending order of the alpha-2
// code: alpha-2, alpha-3 and English name (the "name" of Debian's iso-codes).
inline constexpr int EiCountryCount = 249;
extern const char* const EiCountries[EiCountryCount][3];

// A date in the ISO 8601 extended form (yyyy-mm-dd, anything after the day ignored) or
// the compact form yyyymmdd (anything after the 8th character ignored), surrounding
// blanks and control characters removed; the zero date when it holds no valid date.
TeiDate EiParseDate(std::string_view AText);
// "yyyymmdd" (CII date format 102); empty for the zero date.
std::string EiFormatDate(TeiDate ADate);
// The decimal of the text, Empty when it is none ("12,50" is none).
TeiDecimal EiParseDecimal(std::string_view AText);
// The shortest text of the decimal; empty without value.
std::string EiDecimalText(const TeiDecimal& AValue);
// "#CODE#text" with a code of 1 to 3 characters gives the code and the text after the
// second "#"; anything else gives an empty code and the whole input.
void EiSplitNoteSubject(std::string_view AText, std::string& ACode, std::string& ANoteText);
// Standard base64 (RFC 4648 §4) read strictly: space, tab, CR and LF are removed; any
// other character outside the alphabet, padding anywhere but at the end, or a length
// that is no multiple of 4 makes it false (and AData empty).
bool EiDecodeBase64Strict(std::string_view AText, std::string& AData);
// The charge indicator of an allowance or charge: "true" in any letter case or "1",
// surrounding white space trimmed, is a charge; anything else an allowance.
bool EiIsChargeIndicator(std::string_view AText);
// The two texts equal with the ASCII letters A to Z taken as a to z.
bool EiEqualsIgnoringCase(std::string_view A, std::string_view B);
// The first row whose column (0, 1 or 2) equals the upper-cased code exactly; -1 for none.
int EiFindCountry(int AColumn, std::string_view ACode);
// The alpha-2 code of an alpha-3 code ("deu" and "DEU" give "DE"); empty for none.
std::string EiCountryAlpha2(std::string_view AAlpha3);

}
