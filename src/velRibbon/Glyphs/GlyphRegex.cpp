/*
 * Wraps PCRE2 so that callers deal in strings, optionals and exceptions. The constructor compiles
 * the pattern and prepares a match context holding the limits; Find and ReplaceAll both run with
 * that context, and FindAll is a loop over Find. A bad pattern raises invalid_argument, while a
 * failed match or replacement raises runtime_error.
 */
#include "velRibbon/Glyphs/GlyphRegex.h"

// Must come before the include: it makes the plain pcre2_ names stand for the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace velRibbon {

namespace {

constexpr uint32_t MatchLimit = 1000000;
constexpr uint32_t DepthLimit = 10000;
// PCRE2 takes this limit in kibibytes, so the value is 16 MiB.
constexpr uint32_t HeapLimitKiB = 16 * 1024;

std::string ErrorText(int ACode)
{
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(ACode, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

}

// Owns both PCRE2 objects and keeps the PCRE2 header out of the class's own header. The destructor
// must therefore be defined in this file, where the type is complete.
struct TGlyphRegex::TImpl {
    pcre2_code* Code = nullptr;
    pcre2_match_context* Context = nullptr;
};

TGlyphRegex::TGlyphRegex(std::string_view APattern, uint32_t AOptions) : FImpl(std::make_unique<TImpl>())
{
    // The class's option bits have their own values and must be translated, not passed through. No
    // UTF option is set, so patterns and offsets work on bytes.
    uint32_t options = 0;
    if (AOptions & groIgnoreCase)
        options |= PCRE2_CASELESS;
    if (AOptions & groDotAll)
        options |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), options, &error, &offset, nullptr);
    if (!FImpl->Code)
        throw std::invalid_argument("glyph pattern does not compile: " + ErrorText(error));
    FImpl->Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(FImpl->Context, MatchLimit);
    pcre2_set_depth_limit(FImpl->Context, DepthLimit);
    pcre2_set_heap_limit(FImpl->Context, HeapLimitKiB);
}

TGlyphRegex::~TGlyphRegex()
{
    pcre2_match_context_free(FImpl->Context);
    pcre2_code_free(FImpl->Code);
}

// AStart moves the search but not the subject, so "^" still means offset 0 and "\b" sees the
// character before AStart. A start beyond the end is an error in PCRE2 and raises; the loop
// condition in FindAll prevents that.
std::optional<TGlyphRegex::TMatch> TGlyphRegex::Find(std::string_view ASubject, std::size_t AStart) const
{
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    const int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), AStart, 0, data, FImpl->Context);
    if (rc == PCRE2_ERROR_NOMATCH) {
        pcre2_match_data_free(data);
        return std::nullopt;
    }
    if (rc < 0) {
        pcre2_match_data_free(data);
        throw std::runtime_error("glyph pattern match failed: " + ErrorText(rc));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    // The match data was sized from the pattern, so Groups has one slot for each group plus the
    // whole match, and callers may index a group that took no part.
    const uint32_t pairs = pcre2_get_ovector_count(data);
    TMatch match;
    match.Begin = ovector[0];
    match.End = ovector[1];
    for (uint32_t i = 0; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            match.Groups.emplace_back();
        else
            match.Groups.emplace_back(ASubject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
    }
    pcre2_match_data_free(data);
    return match;
}

std::vector<TGlyphRegex::TMatch> TGlyphRegex::FindAll(std::string_view ASubject) const
{
    std::vector<TMatch> matches;
    std::size_t start = 0;
    while (start <= ASubject.size()) {
        auto match = Find(ASubject, start);
        if (!match)
            break;
        // An empty match must still move on by one, or the loop would never end. "a*" on "baa"
        // matches at 0 (empty), 1 to 3, and 3 (empty), then start becomes 4 and the loop stops.
        start = match->End > match->Begin ? match->End : match->End + 1;
        matches.push_back(std::move(*match));
    }
    return matches;
}

std::string TGlyphRegex::ReplaceAll(std::string_view ASubject, std::string_view AReplacement, bool ALiteral) const
{
    std::string replacement;
    if (ALiteral) {
        for (char c : AReplacement) {
            // pcre2_substitute reads "$" as the start of a group reference and "$$" as one dollar
            // sign, so a literal "$1" is passed as "$$1".
            if (c == '$')
                replacement += '$';
            replacement += c;
        }
    } else {
        replacement.assign(AReplacement);
    }
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    std::string output(ASubject.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        const int rc = pcre2_substitute(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0,
                                        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, data, FImpl->Context,
                                        reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                        reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        // With the overflow option PCRE2 reports the size it needs, closing zero included, so the
        // second attempt has room. On success length excludes that zero, and the resize below
        // trims to it.
        if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
            output.assign(length, '\0');
            continue;
        }
        pcre2_match_data_free(data);
        if (rc < 0)
            throw std::runtime_error("glyph pattern replacement failed: " + ErrorText(rc));
        output.resize(length);
        return output;
    }
    pcre2_match_data_free(data);
    throw std::runtime_error("glyph pattern replacement failed");
}

std::string TGlyphRegex::Escape(std::string_view AText)
{
    std::string result;
    for (char c : AText) {
        // PCRE2 takes a backslash before any punctuation character as that character itself, so
        // escaping "-", "/" and "#" as well does not change what matches.
        if (std::string_view("\\^$.|?*+()[]{}-/#").find(c) != std::string_view::npos)
            result += '\\';
        result += c;
    }
    return result;
}

}
