#pragma once

// The compiled regular expressions (PCRE2) of the mail text code. Every match runs
// with match, depth and heap limits, since every subject is outside input; a step
// whose match hits a limit leaves its text as it was (as if nothing had matched) and
// says so once per pattern on the standard error stream. Compiled code is read-only
// and shared by all threads; match data is per call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Domain {

// One match: group 0 is the whole match; an unset group has Begin == npos.
struct TTextMatch {
    struct TGroup {
        size_t Begin = std::string_view::npos;
        size_t End = std::string_view::npos;
        bool IsSet() const { return Begin != std::string_view::npos; }
    };
    std::vector<TGroup> Groups;

    std::string_view Group(std::string_view ASubject, size_t AIndex) const
    {
        if (AIndex >= Groups.size() || !Groups[AIndex].IsSet())
            return {};
        return ASubject.substr(Groups[AIndex].Begin, Groups[AIndex].End - Groups[AIndex].Begin);
    }
};

// The limits every match obeys (as the HTML engine's expressions do).
inline constexpr uint32_t TextPatternMatchLimit = 1000000;
inline constexpr uint32_t TextPatternDepthLimit = 10000;
inline constexpr uint32_t TextPatternHeapLimitKiB = 16 * 1024;

class TTextPattern {
public:
    // APattern in PCRE2 syntax with the pcre2_compile options; AMatchOptions go with
    // every match (PCRE2_NO_UTF_CHECK for subjects known to be valid UTF-8). Raises
    // EInvalidOperation when the built-in pattern does not compile.
    TTextPattern(std::string_view AName, std::string_view APattern, uint32_t ACompileOptions, uint32_t AMatchOptions = 0);
    ~TTextPattern();
    TTextPattern(const TTextPattern&) = delete;
    TTextPattern& operator=(const TTextPattern&) = delete;

    // Every match replaced by AReplacement, taken literally or with "$1" for groups.
    // Nothing when a limit stopped the match (or the engine refused the subject).
    std::optional<std::string> TrySubstitute(std::string_view ASubject, std::string_view AReplacement, bool ALiteral) const;
    // Every match from left to right (an empty match moves on by one character);
    // nothing when a limit stopped a match.
    std::optional<std::vector<TTextMatch>> TryMatchAll(std::string_view ASubject) const;
    // The first match at or after AOffset: an empty optional inside when there is none,
    // nothing when a limit stopped the match.
    std::optional<std::optional<TTextMatch>> TryMatchFirst(std::string_view ASubject, size_t AOffset = 0) const;
    // The same, with the subject itself standing in for a stopped match.
    std::string ReplaceAll(std::string_view ASubject, std::string_view AReplacement, bool ALiteral = true) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}
