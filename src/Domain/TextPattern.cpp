/*
 * Wraps PCRE2 for searching and replacing in text. The constructor compiles a pattern once;
 * TrySubstitute then runs PCRE2's own global substitution, while TryMatchAll walks the subject by
 * calling TryMatchFirst. Both paths share one limited match context and a flag per pattern that
 * keeps the limit message to a single line. A failed run comes back as an empty outer optional,
 * which ReplaceAll turns into an unchanged copy.
 */
#include "Domain/TextPattern.h"

#include "Core/Exceptions.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <cstdio>

namespace Velmora::Domain {

namespace {

// One match context for every pattern: it is only read while matching.
pcre2_match_context* LimitedMatchContext()
{
    // Initialised once even when several threads arrive together; if the creation throws, the next
    // call tries again.
    static pcre2_match_context* const context = [] {
        pcre2_match_context* created = pcre2_match_context_create(nullptr);
        if (created == nullptr)
            throw Core::EInvalidOperation("The match context of the mail text patterns cannot be created.");
        pcre2_set_match_limit(created, TextPatternMatchLimit);
        pcre2_set_depth_limit(created, TextPatternDepthLimit);
        pcre2_set_heap_limit(created, TextPatternHeapLimitKiB);
        return created;
    }();
    return context;
}

bool IsLimitError(int AResult)
{
    return AResult == PCRE2_ERROR_MATCHLIMIT || AResult == PCRE2_ERROR_DEPTHLIMIT || AResult == PCRE2_ERROR_HEAPLIMIT
        || AResult == PCRE2_ERROR_JIT_STACKLIMIT;
}

}

struct TTextPattern::TImpl {
    std::string Name;
    pcre2_code* Code = nullptr;
    uint32_t MatchOptions = 0;
    // Mutable because the const match methods set it, atomic because threads share the pattern.
    mutable std::atomic<bool> Reported {false};

    // Also runs when the constructor throws on a failed compile; Code is still null then.
    ~TImpl()
    {
        if (Code != nullptr)
            pcre2_code_free(Code);
    }
};

TTextPattern::TTextPattern(std::string_view AName, std::string_view APattern, uint32_t ACompileOptions, uint32_t AMatchOptions)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Name = AName;
    FImpl->MatchOptions = AMatchOptions;
    int error = 0;
    PCRE2_SIZE offset = 0;
    FImpl->Code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(), ACompileOptions, &error, &offset, nullptr);
    if (FImpl->Code == nullptr)
        throw Core::EInvalidOperation("A built-in pattern of the mail text code does not compile: " + FImpl->Name);
    // The result may be ignored: without JIT code PCRE2 matches with its interpreter.
    pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE);
}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TTextPattern::~TTextPattern() = default;

std::optional<std::string> TTextPattern::TrySubstitute(
    std::string_view ASubject, std::string_view AReplacement, bool ALiteral) const
{
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(FImpl->Code, nullptr), &pcre2_match_data_free);
    if (!match)
        return std::nullopt;
    // OVERFLOW_LENGTH makes a too small buffer report the size it needs in length; the second
    // attempt relies on that.
    const uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | FImpl->MatchOptions
        | (ALiteral ? PCRE2_SUBSTITUTE_LITERAL : 0);
    std::string output(ASubject.size() + 64, '\0');
    // A 100-byte subject gets 164 bytes. If the result takes 200, the first attempt reports 201
    // (with the closing zero) and the second succeeds with length 200.
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE length = output.size();
        const int result = pcre2_substitute(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0,
            options, match.get(), LimitedMatchContext(), reinterpret_cast<PCRE2_SPTR>(AReplacement.data()),
            AReplacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        // Counts the replacements; at 0 the output is a plain copy of the subject.
        if (result >= 0) {
            output.resize(length);
            return output;
        }
        if (result == PCRE2_ERROR_NOMEMORY) {
            output.assign(length, '\0'); // the length needed
            continue;
        }
        if (IsLimitError(result) && !FImpl->Reported.exchange(true))
            std::fprintf(stderr, "velmora: the mail text pattern \"%s\" reached its match limit; that step was left out\n",
                FImpl->Name.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::optional<TTextMatch>> TTextPattern::TryMatchFirst(std::string_view ASubject, size_t AOffset) const
{
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
        pcre2_match_data_create_from_pattern(FImpl->Code, nullptr), &pcre2_match_data_free);
    // An offset equal to the size is allowed, since an empty match can stand at the very end.
    if (!match || AOffset > ASubject.size())
        return std::nullopt;
    // The whole subject is passed with the offset, not a cut-off tail, so lookbehinds and "\b"
    // still see the text before it and positions count from the subject's start.
    const int result = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), AOffset,
        FImpl->MatchOptions, match.get(), LimitedMatchContext());
    if (result == PCRE2_ERROR_NOMATCH)
        return std::optional<TTextMatch>();
    if (result < 0) {
        if (IsLimitError(result) && !FImpl->Reported.exchange(true))
            std::fprintf(stderr, "velmora: the mail text pattern \"%s\" reached its match limit; that step was left out\n",
                FImpl->Name.c_str());
        return std::nullopt;
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match.get());
    // Covers every group of the pattern, matched or not: "(a)|(b)" on "b" gives three pairs, with
    // group 1 unset.
    const uint32_t pairs = pcre2_get_ovector_count(match.get());
    TTextMatch found;
    found.Groups.resize(pairs);
    for (uint32_t i = 0; i < pairs; ++i) {
        if (vector[2 * i] == PCRE2_UNSET)
            continue;
        found.Groups[i].Begin = vector[2 * i];
        found.Groups[i].End = vector[2 * i + 1];
    }
    return std::optional<TTextMatch>(std::move(found));
}

std::optional<std::vector<TTextMatch>> TTextPattern::TryMatchAll(std::string_view ASubject) const
{
    std::vector<TTextMatch> matches;
    size_t offset = 0;
    while (offset <= ASubject.size()) {
        auto next = TryMatchFirst(ASubject, offset);
        // Matches found so far are dropped, so a caller never gets a partial list.
        if (!next)
            return std::nullopt;
        if (!*next)
            break;
        const auto whole = (*next)->Groups[0];
        // Stepping past an empty match keeps the loop from finding it forever: "a*" on "baa"
        // matches at 0..0, 1..3 and 3..3, then offset 4 ends it.
        offset = whole.End > whole.Begin ? whole.End : whole.End + 1;
        matches.push_back(std::move(**next));
    }
    return matches;
}

std::string TTextPattern::ReplaceAll(std::string_view ASubject, std::string_view AReplacement, bool ALiteral) const
{
    if (auto replaced = TrySubstitute(ASubject, AReplacement, ALiteral))
        return std::move(*replaced);
    return std::string(ASubject);
}

}
