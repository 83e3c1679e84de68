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
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Velmora::Infrastructure {

namespace {

constexpr unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A guess at how often a byte occurs in mail text, higher for more often: the two probe
// bytes of a needle are its two rarest, so that few positions pass the probe and reach
// the full comparison. Letters rank by their frequency in German and English text; the
// lead bytes of UTF-8 sequences are frequent in any text of a non-Latin script, their
// continuation bytes spread over 64 values.
constexpr std::array<uint8_t, 256> ByteFrequency = [] {
    std::array<uint8_t, 256> rank {};
    rank.fill(60);
    for (int c = '0'; c <= '9'; ++c)
        rank[c] = 120;
    for (int c = 0x80; c < 0xC0; ++c)
        rank[c] = 130;
    for (int c = 0xC0; c < 0x100; ++c)
        rank[c] = 245;
    const char* const letters = "enisratdhulocgmbfwkzpvyjxq";
    for (int i = 0; letters[i] != 0; ++i)
        rank[static_cast<unsigned char>(letters[i])] = static_cast<uint8_t>(250 - 6 * i);
    rank[' '] = 255;
    rank['.'] = rank[','] = rank['\r'] = rank['\n'] = 140;
    return rank;
}();

// A needle prepared once per statement: its ASCII-lower-cased bytes and two probe
// positions. A start position is compared in full only when the text's bytes at both
// probe positions match; the probes are tested for 32 or 16 start positions at a time
// where the processor has AVX2 or SSE2. A probe byte matches when the text's byte, with
// bit 0x20 set for a letter probe, equals the probe's lower-case byte: that is exactly
// its two cases, and every other probe byte only itself. Bytes of UTF-8 sequences are
// compared exactly; since a UTF-8 sequence never starts with a continuation byte, a
// byte-wise match always starts and ends on character boundaries.
struct TPreparedNeedle {
    std::string Lower;
    size_t Probe1 = 0;
    size_t Probe2 = 0;
    unsigned char Low1 = 0;
    unsigned char Fold1 = 0;
    unsigned char Low2 = 0;
    unsigned char Fold2 = 0;
    // ASCII without "_": every match in the decoded text is a match in the stored text
    // too (placeholders stand only for characters outside ASCII and for "_"), so a
    // stored text without a match needs no decoding.
    bool StoredFormFilters = true;
    // The database holds its texts in UTF-8, so the stored bytes of a value are its text.
    bool Utf8Database = false;

    explicit TPreparedNeedle(std::string_view needle)
    {
        Lower.reserve(needle.size());
        for (unsigned char c : needle) {
            Lower.push_back(static_cast<char>(AsciiLower(c)));
            if (c >= 0x80 || c == '_')
                StoredFormFilters = false;
        }
        const auto rank = [&](size_t i) { return ByteFrequency[static_cast<unsigned char>(Lower[i])]; };
        for (size_t i = 1; i < Lower.size(); ++i)
            if (rank(i) < rank(Probe1))
                Probe1 = i;
        // The second probe: the rarest byte of another value, else of another position.
        const auto key = [&](size_t i) { return std::pair(Lower[i] == Lower[Probe1], rank(i)); };
        bool chosen = false;
        for (size_t i = 0; i < Lower.size(); ++i)
            if (i != Probe1 && (!chosen || key(i) < key(Probe2))) {
                Probe2 = i;
                chosen = true;
            }
        if (!Lower.empty()) {
            Low1 = static_cast<unsigned char>(Lower[Probe1]);
            Low2 = static_cast<unsigned char>(Lower[Probe2]);
            Fold1 = Low1 >= 'a' && Low1 <= 'z' ? 0x20 : 0;
            Fold2 = Low2 >= 'a' && Low2 <= 'z' ? 0x20 : 0;
        }
    }

    bool MatchesAt(const unsigned char* at) const
    {
        const unsigned char* pattern = reinterpret_cast<const unsigned char*>(Lower.data());
        for (size_t j = 0; j < Lower.size(); ++j)
            if (AsciiLower(at[j]) != pattern[j])
                return false;
        return true;
    }

    size_t Find(std::string_view text) const;
};

#if defined(__x86_64__)
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The starts at..at+31 whose probe bytes both match, as a byte mask.
__attribute__((target("avx2"))) inline __m256i ProbeWide(const unsigned char* first, const unsigned char* second,
    __m256i fold1, __m256i low1, __m256i fold2, __m256i low2)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second));
    return _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_or_si256(a, fold1), low1), _mm256_cmpeq_epi8(_mm256_or_si256(b, fold2), low2));
}

// The start positions from `i` on in steps of 64 and then 32, while a whole step lies
// at or before lastStart; `i` is left at the first start not tested. Every load ends
// at most at the text's end, since both probes lie inside the needle.
__attribute__((target("avx2"))) size_t FindWide(
    const TPreparedNeedle& needle, const unsigned char* hay, size_t lastStart, size_t& i)
{
    const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(needle.Fold1));
    const __m256i low1 = _mm256_set1_epi8(static_cast<char>(needle.Low1));
    const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(needle.Fold2));
    const __m256i low2 = _mm256_set1_epi8(static_cast<char>(needle.Low2));
    const unsigned char* first = hay + needle.Probe1;
    const unsigned char* second = hay + needle.Probe2;
    const auto verify = [&](size_t at, uint32_t bits) {
        for (; bits != 0; bits &= bits - 1) {
            const size_t start = at + static_cast<size_t>(__builtin_ctz(bits));
            if (needle.MatchesAt(hay + start))
                return start;
        }
        return std::string_view::npos;
    };
    for (; i + 63 <= lastStart; i += 64) {
        const __m256i low = ProbeWide(first + i, second + i, fold1, low1, fold2, low2);
        const __m256i high = ProbeWide(first + i + 32, second + i + 32, fold1, low1, fold2, low2);
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any))
            continue;
        if (size_t found = verify(i, static_cast<uint32_t>(_mm256_movemask_epi8(low))); found != std::string_view::npos)
            return found;
        if (size_t found = verify(i + 32, static_cast<uint32_t>(_mm256_movemask_epi8(high))); found != std::string_view::npos)
            return found;
    }
    for (; i + 31 <= lastStart; i += 32) {
        const __m256i both = ProbeWide(first + i, second + i, fold1, low1, fold2, low2);
        if (size_t found = verify(i, static_cast<uint32_t>(_mm256_movemask_epi8(both))); found != std::string_view::npos)
            return found;
    }
    return std::string_view::npos;
}
#endif

size_t TPreparedNeedle::Find(std::string_view text) const
{
    const size_t n = Lower.size();
    if (n == 0)
        return 0;
    if (text.size() < n)
        return std::string_view::npos;
    const unsigned char* hay = reinterpret_cast<const unsigned char*>(text.data());
    const size_t lastStart = text.size() - n;
    size_t i = 0;
#if defined(__x86_64__)
    if (lastStart >= 31 && HasAvx2())
        if (size_t found = FindWide(*this, hay, lastStart, i); found != std::string_view::npos)
            return found;
#endif
#if defined(__SSE2__)
    const __m128i fold1 = _mm_set1_epi8(static_cast<char>(Fold1));
    const __m128i low1 = _mm_set1_epi8(static_cast<char>(Low1));
    const __m128i fold2 = _mm_set1_epi8(static_cast<char>(Fold2));
    const __m128i low2 = _mm_set1_epi8(static_cast<char>(Low2));
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + Probe1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + Probe2));
        const __m128i both
            = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold1), low1), _mm_cmpeq_epi8(_mm_or_si128(b, fold2), low2));
        for (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(both)); bits != 0; bits &= bits - 1) {
            const size_t start = i + static_cast<size_t>(__builtin_ctz(bits));
            if (MatchesAt(hay + start))
                return start;
        }
    }
#endif
    for (; i <= lastStart; ++i)
        if ((hay[i + Probe1] | Fold1) == Low1 && (hay[i + Probe2] | Fold2) == Low2 && MatchesAt(hay + i))
            return i;
    return std::string_view::npos;
}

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

// Whether the texts of the connection's databases are stored in UTF-8 (all attached
// files share the main file's encoding).
bool IsUtf8Database(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA encoding", -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    bool utf8 = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(stmt, 0);
        utf8 = name != nullptr && std::strcmp(reinterpret_cast<const char*>(name), "UTF-8") == 0;
    }
    sqlite3_finalize(stmt);
    return utf8;
}

// The text of a searched value. In a UTF-8 database the value's bytes are read as they
// are: sqlite3_value_text would copy every value that is not followed by a zero byte in
// its record (every column but a long one) only to append that byte.
std::string_view SearchedText(sqlite3_value* value, bool utf8Database)
{
    if (!utf8Database || sqlite3_value_type(value) != SQLITE_TEXT)
        return SqliteValueText(value);
    const void* bytes = sqlite3_value_blob(value);
    if (bytes == nullptr)
        return {};
    return {static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value))};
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
            needle->Utf8Database = IsUtf8Database(sqlite3_context_db_handle(context));
            sqlite3_set_auxdata(context, 0, needle, DeletePreparedNeedle);
            needle = static_cast<TPreparedNeedle*>(sqlite3_get_auxdata(context, 0));
            if (needle == nullptr) {
                sqlite3_result_error_nomem(context);
                return;
            }
        }
        const bool plain = FormOf(context) == stfPlain;
        for (int i = 1; i < argc; ++i) {
            const std::string_view stored = SearchedText(argv[i], needle->Utf8Database);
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
