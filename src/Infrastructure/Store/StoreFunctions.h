#pragma once

// SQL functions that every store connection carries, so that the schema's view and
// triggers and the repositories' queries can work on the decoded text of the encoded
// columns:
//
// - velmora_search_text(x): the decoded UTF-8 text of a stored text (DecodeStoredText);
//   NULL stays NULL. The full-text index of messages is fed through it, so the
//   tokenizer sees "Büro", never the placeholder form.
// - velmora_text_contains(needle, x1, ..., xN): 1 when the decoded text of any of the
//   values holds `needle` as a substring, ASCII letters matching either case and every
//   other character only itself (what LIKE '%needle%' means with every wildcard
//   escaped); 0 otherwise. NULL values count as empty. One pass over each value.

#include <string_view>

struct sqlite3;
struct sqlite3_value;

namespace Velmora::Infrastructure {

// Registers both functions on a connection; raises nothing, returns the SQLite result
// code of the first registration that failed.
int RegisterStoreFunctions(sqlite3* db);

// The text of a function argument as UTF-8 bytes (all of them, zero bytes included);
// empty for NULL.
std::string_view SqliteValueText(sqlite3_value* value);

// Position of the first occurrence of `needle` in `text` with ASCII letters compared
// without case; npos when there is none. An empty needle is found at 0.
size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle);

}
