#pragma once

// How values reach the columns of the store files (module
// Velmora.Infrastructure.SqliteHelpers).
//
// - Stored text has one of two forms per file, told by the file's "stored_text_form"
//   row in schema_info (see TStoredTextForm): plain UTF-8 in files made or migrated by
//   this build, the placeholder form below in files written before it.
// - Placeholder form: every code point above U+007F is written as a 24-character ASCII
//   placeholder, "__VELMORA_UTF32_" + six upper-case hex digits + "__" ("é" is
//   "__VELMORA_UTF32_0000E9__"), so encoded columns are pure ASCII and NOCASE, LIKE
//   and the full-text tokenizer all work on them. A text that holds the marker
//   "__VELMORA_UTF32_" literally has the first "_" of each such marker written as the
//   placeholder of U+005F, so that decoding gives back exactly what was encoded;
//   every other text encodes as it always did.
// - Stored date: UTC as "YYYY-MM-DDThh:mm:ss.fffZ"; no date is the empty text.
// - Stored Boolean: 0 or 1.
//
// None of these fail; they keep no state.

#include "Core/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline constexpr std::string_view StoredTextMarker = "__VELMORA_UTF32_";

// The form of the encoded text columns of one store file. Plain: well-formed UTF-8,
// read exactly as stored, so NOCASE, LIKE, the indexes and the full-text tokenizer see
// the characters themselves. Placeholders: the form of files written before the plain
// form existed, kept for files that are opened without their migration.
enum TStoredTextForm : uint8_t {
    stfPlain,
    stfPlaceholders,
};

// The schema_info row that names the form; a file with schema_info but without the row
// holds placeholders.
inline constexpr std::string_view StoredTextFormKey = "stored_text_form";
inline constexpr std::string_view StoredTextFormPlainValue = "utf8";

// The stored form of a UTF-8 text. A well-formed code point above U+007F becomes its
// placeholder; an encoded surrogate (U+D800..U+DFFF written as three bytes) becomes
// the placeholder of its own value; any other malformed byte becomes the placeholder
// of U+FFFD.
std::string EncodeStoredText(std::string_view text);

// The text of a stored form. Placeholders that are incomplete or hold no valid value
// (not hexadecimal, below 128 other than U+005F, a surrogate, above U+10FFFF) are
// copied unchanged.
std::string DecodeStoredText(std::string_view storedText);

// The stored text of AText in the form of a file. Plain: AText with each malformed byte
// as U+FFFD and a surrogate pair written as two three-byte sequences joined into its
// code point, the way the placeholder form reads them; a lone surrogate is U+FFFD.
std::string EncodeStoredText(std::string_view text, TStoredTextForm form);
// The text of a column in the form of a file; plain text is returned exactly.
std::string DecodeStoredText(std::string_view storedText, TStoredTextForm form);
// True when the plain stored text of AText is AText itself (well-formed UTF-8).
bool IsPlainStoredTextAsGiven(std::string_view text);

// "2024-03-09T07:05:00.250Z"; the empty text for no date.
std::string DateToStoredText(Core::TDateTime value);

// Reads an ISO 8601 date and time ("2024-03-09", "2024-03-09T07:05", "...:00.250Z",
// "...+01:00"; a space may stand for "T"; without a zone the time is UTC) as the UTC
// moment; no date for the empty text, blanks only, or a text that is no such date.
Core::TDateTime StoredTextToDate(std::string_view text);

constexpr int64_t BoolToSqlInteger(bool value) { return value ? 1 : 0; }

}
