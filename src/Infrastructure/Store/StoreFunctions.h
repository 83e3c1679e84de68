#pragma once

// SQL functions that every store connection carries, so that the schema's view and
// triggers and the repositories' queries can work on the decoded text of the encoded
// columns:
//
// - velmora_search_text(x): the text of a stored text; in a file of the placeholder
//   form its decoded UTF-8 text (DecodeStoredText), in a plain file the value itself.
//   NULL stays NULL. The full-text index of messages is fed through it, so the
//   tokenizer sees "Büro", never the placeholder form.
// - velmora_text_contains(needle, x1, ..., xN): 1 when the decoded text of any of the
//   values holds `needle` as a substring, ASCII letters matching either case and every
//   other character only itself (what LIKE '%needle%' means with every wildcard
//   escaped); 0 otherwise. NULL values count as empty. One pass over each value.
//
// Both learn the stored-text form of the connection's main file from its schema_info
// the first time they need it (TStoredTextFormState), unless the connection has set it.

#include "Infrastructure/Store/SqliteHelpers.h"

#include <atomic>
#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_value;

namespace Velmora::Infrastructure {

// The stored-text form of one connection's main file, shared by the connection and its
// SQL functions. Unknown until it is read or set.
struct TStoredTextFormState {
    static constexpr int Unknown = -1;
    std::atomic<int> Form {Unknown};
};

// Whether a remembered placeholder form is read again from the file: another
// connection may have migrated the file since (the plain form is final). The writers
// and readers of rows read it again (one small query per operation, for files of the
// old form only); the SQL functions, called per row, use what is known.
enum TFormRecheck : uint8_t {
    frUseKnown,
    frRecheckPlaceholders,
};

// The form held by AState, read from the file when it is unknown: plain when
// schema_info names the plain form or does not exist yet (a new file; not remembered,
// since the schema is still to be made), the placeholder form when schema_info exists
// without the row. A file that cannot be read counts as plain, not remembered.
TStoredTextForm ResolveStoredTextForm(sqlite3* db, TStoredTextFormState& AState, TFormRecheck ARecheck = frRecheckPlaceholders);

// Registers both functions on a connection, sharing AState with them (a state of their
// own when it is null); raises nothing, returns the SQLite result code of the first
// registration that failed.
int RegisterStoreFunctions(sqlite3* db, std::shared_ptr<TStoredTextFormState> AState = nullptr);

// The text of a function argument as UTF-8 bytes (all of them, zero bytes included);
// empty for NULL.
std::string_view SqliteValueText(sqlite3_value* value);

// Position of the first occurrence of `needle` in `text` with ASCII letters compared
// without case; npos when there is none. An empty needle is found at 0.
size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle);

}
