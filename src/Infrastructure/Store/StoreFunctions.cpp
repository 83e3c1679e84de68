#include "Infrastructure/Store/StoreFunctions.h"

#include "Infrastructure/Store/SqliteHelpers.h"

#ifdef VELMORA_SQLITE_EXTENSION
// Built into the shell extension as well, where SQLite is reached through the routines
// the loading shell hands over.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace Velmora::Infrastructure {

namespace {

constexpr unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A needle prepared once per statement: its ASCII-lower-cased bytes and the
// Boyer-Moore-Horspool shift table over lower-cased bytes. Bytes of UTF-8 sequences are
// compared exactly; since a UTF-8 sequence never starts with a continuation byte, a
// byte-wise match always starts and ends on character boundaries.
struct TPreparedNeedle {
    std::string Lower;
    std::array<size_t, 256> Shift {};
    // ASCII without "_": every match in the decoded text is a match in the stored text
    // too (placeholders stand only for characters outside ASCII and for "_"), so a
    // stored text without a match needs no decoding.
    bool StoredFormFilters = true;

    explicit TPreparedNeedle(std::string_view needle)
    {
        Lower.reserve(needle.size());
        for (unsigned char c : needle) {
            Lower.push_back(static_cast<char>(AsciiLower(c)));
            if (c >= 0x80 || c == '_')
                StoredFormFilters = false;
        }
        Shift.fill(Lower.size());
        for (size_t i = 0; i + 1 < Lower.size(); ++i)
            Shift[static_cast<unsigned char>(Lower[i])] = Lower.size() - 1 - i;
    }

    size_t Find(std::string_view text) const
    {
        const size_t n = Lower.size();
        if (n == 0)
            return 0;
        if (text.size() < n)
            return std::string_view::npos;
        const unsigned char* hay = reinterpret_cast<const unsigned char*>(text.data());
        const unsigned char* pattern = reinterpret_cast<const unsigned char*>(Lower.data());
        const unsigned char last = pattern[n - 1];
        size_t i = 0;
        while (i + n <= text.size()) {
            const unsigned char c = AsciiLower(hay[i + n - 1]);
            if (c == last) {
                size_t j = 0;
                while (j + 1 < n && AsciiLower(hay[i + j]) == pattern[j])
                    ++j;
                if (j + 1 >= n)
                    return i;
            }
            i += Shift[c];
        }
        return std::string_view::npos;
    }
};

TStoredTextForm FormOf(sqlite3_context* context)
{
    auto* state = static_cast<std::shared_ptr<TStoredTextFormState>*>(sqlite3_user_data(context));
    return ResolveStoredTextForm(sqlite3_context_db_handle(context), **state, frUseKnown);
}

void DeleteFormState(void* state)
{
    delete static_cast<std::shared_ptr<TStoredTextFormState>*>(state);
}

// One value of schema_info's key-value table; `found` tells whether the table and the
// row exist. False when the file cannot be read.
bool ReadSchemaInfo(sqlite3* db, std::string_view key, bool& tableFound, bool& rowFound, std::string& value)
{
    tableFound = rowFound = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_info'", -1, &stmt, nullptr)
        != SQLITE_OK)
        return false;
    int rc = sqlite3_step(stmt);
    tableFound = rc == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return false;
    if (!tableFound)
        return true;
    if (sqlite3_prepare_v2(db, "SELECT value FROM schema_info WHERE key = ?1", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        rowFound = true;
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        value.assign(text != nullptr ? reinterpret_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

void SearchTextFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (FormOf(context) == stfPlain) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const std::string_view stored = SqliteValueText(argv[0]);
    if (stored.find(StoredTextMarker) == std::string_view::npos) {
        sqlite3_result_text(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        return;
    }
    try {
        const std::string decoded = DecodeStoredText(stored);
        sqlite3_result_text(context, decoded.data(), static_cast<int>(decoded.size()), SQLITE_TRANSIENT);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

void DeletePreparedNeedle(void* needle)
{
    delete static_cast<TPreparedNeedle*>(needle);
}

void TextContainsFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc < 1) {
        sqlite3_result_error(context, "velmora_text_contains needs a needle", -1);
        return;
    }
    try {
        // The needle is bound once per statement; keep its prepared form with it.
        auto* needle = static_cast<TPreparedNeedle*>(sqlite3_get_auxdata(context, 0));
        if (needle == nullptr) {
            needle = new TPreparedNeedle(SqliteValueText(argv[0]));
            sqlite3_set_auxdata(context, 0, needle, DeletePreparedNeedle);
            needle = static_cast<TPreparedNeedle*>(sqlite3_get_auxdata(context, 0));
            if (needle == nullptr) {
                sqlite3_result_error_nomem(context);
                return;
            }
        }
        const bool plain = FormOf(context) == stfPlain;
        for (int i = 1; i < argc; ++i) {
            const std::string_view stored = SqliteValueText(argv[i]);
            bool found = false;
            if (plain) {
                found = needle->Find(stored) != std::string_view::npos;
            } else if (needle->StoredFormFilters) {
                // One pass over the stored text; only a hit near placeholders decodes.
                found = needle->Find(stored) != std::string_view::npos
                    && (stored.find(StoredTextMarker) == std::string_view::npos
                        || needle->Find(DecodeStoredText(stored)) != std::string_view::npos);
            } else {
                found = stored.find(StoredTextMarker) == std::string_view::npos
                    ? needle->Find(stored) != std::string_view::npos
                    : needle->Find(DecodeStoredText(stored)) != std::string_view::npos;
            }
            if (found) {
                sqlite3_result_int(context, 1);
                return;
            }
        }
        sqlite3_result_int(context, 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

}

TStoredTextForm ResolveStoredTextForm(sqlite3* db, TStoredTextFormState& AState, TFormRecheck ARecheck)
{
    const int known = AState.Form.load(std::memory_order_relaxed);
    if (known == stfPlain || (known != TStoredTextFormState::Unknown && ARecheck == frUseKnown))
        return static_cast<TStoredTextForm>(known);
    bool tableFound = false;
    bool rowFound = false;
    std::string value;
    if (!ReadSchemaInfo(db, StoredTextFormKey, tableFound, rowFound, value) || !tableFound)
        return stfPlain;
    const TStoredTextForm form = rowFound && value == StoredTextFormPlainValue ? stfPlain : stfPlaceholders;
    AState.Form.store(form, std::memory_order_relaxed);
    return form;
}

int RegisterStoreFunctions(sqlite3* db, std::shared_ptr<TStoredTextFormState> AState)
{
    if (!AState)
        AState = std::make_shared<TStoredTextFormState>();
    // Deterministic within a statement: the form changes only between statements.
    constexpr int Flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = sqlite3_create_function_v2(db, "velmora_search_text", 1, Flags, new std::shared_ptr<TStoredTextFormState>(AState),
        SearchTextFunction, nullptr, nullptr, DeleteFormState);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "velmora_text_contains", -1, Flags, new std::shared_ptr<TStoredTextFormState>(AState),
            TextContainsFunction, nullptr, nullptr, DeleteFormState);
    return rc;
}

std::string_view SqliteValueText(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    if (text == nullptr)
        return {};
    return {reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))};
}

size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle)
{
    return TPreparedNeedle(needle).Find(text);
}

}
