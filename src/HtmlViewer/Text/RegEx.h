#pragma once

// Perl-compatible regular expressions over UTF-8 text (PCRE2, 8-bit library, UTF
// mode, JIT where the platform has it) and the per-thread cache of compiled
// expressions that the engine's fixed patterns go through.
//
// Every pattern may run on hostile mail, so matching is bounded: a match that exceeds
// the match, depth or heap limit counts as "no match" (and is traced on "MAILHTML"),
// never as an error and never as unbounded work. Subjects that are not valid UTF-8
// are matched as they are (invalid sequences simply never match a character).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// Option bits; the ordinal is the bit number.
enum TRegExOption : uint8_t {
    roNone,
    roIgnoreCase,
    roMultiLine,
    roExplicitCapture,
    roCompiled,
    roSingleLine,
    roIgnorePatternSpace,
    roNotEmpty, // an empty match is not accepted
};

// A set of TRegExOption: bit n set means the option with ordinal n.
using TRegExOptions = uint16_t;

constexpr TRegExOptions RegExOptions(std::initializer_list<TRegExOption> AOptions)
{
    TRegExOptions result = 0;
    for (auto option : AOptions)
        result = static_cast<TRegExOptions>(result | (1u << option));
    return result;
}

// The set the short forms of the cached operations use.
inline constexpr TRegExOptions DefaultCachedRegExOptions = RegExOptions({ roNotEmpty });

// One group of a match. Index is the 1-based byte position in the subject; a group
// that did not take part in the match has Success false and Index 0.
struct TRegExGroup {
    bool Success = false;
    size_t Index = 0;
    size_t Length = 0;
    std::string Value;
};

// One match: Groups[0] is the whole match, then the capturing groups by number.
struct TRegExMatch {
    bool Success = false;
    size_t Index = 0; // 1-based byte position; 0 without a match
    size_t Length = 0;
    std::string Value;
    std::vector<TRegExGroup> Groups;
};

// The outcome of one match attempt at a given place.
enum TRegExAttempt : uint8_t {
    raNoMatch,
    raMatch,
    raGaveUp, // a match, depth or heap limit ended the attempt
};

// Limits every match of every expression obeys.
inline constexpr uint32_t RegExMatchLimit = 1000000;
inline constexpr uint32_t RegExDepthLimit = 10000;
inline constexpr uint32_t RegExHeapLimitKiB = 16 * 1024;

// A compiled expression with its own matching state. Not for use by two threads at
// once. Compiling an invalid pattern throws Velmora::Core::EArgumentException: patterns
// are written by the program, and text taken from content must be escaped first.
class TRegEx {
public:
    TRegEx(std::string_view APattern, TRegExOptions AOptions);
    ~TRegEx();
    TRegEx(const TRegEx&) = delete;
    TRegEx& operator=(const TRegEx&) = delete;

    const std::string& Pattern() const;
    TRegExOptions Options() const;
    int CaptureCount() const;

    bool IsMatch(std::string_view AInput);
    TRegExMatch Match(std::string_view AInput);
    std::vector<TRegExMatch> Matches(std::string_view AInput);
    // The first match that starts at byte AStart of AInput or later: the search Matches
    // makes after a match that ended at AStart. The text before AStart still counts for
    // \b and lookbehinds, and a pattern that begins with \G matches only at AStart.
    // AMatch is filled only on raMatch. AStart must not point inside a UTF-8 sequence.
    TRegExAttempt MatchFrom(std::string_view AInput, size_t AStart, TRegExMatch& AMatch);
    // The number of matches Matches gives, counting no further than ALimit.
    size_t CountMatches(std::string_view AInput, size_t ALimit);
    // Replaces every match. The replacement may name groups as $n, ${n}, \n (n a group
    // number; $0 and $& are the whole match); "$$" is one "$", "\\" one backslash.
    std::string Replace(std::string_view AInput, std::string_view AReplacement);
    // AText = Replace(AText, AReplacement), except that a text without a match is left
    // where it is instead of copied; true when something matched.
    bool ReplaceIn(std::string& AText, std::string_view AReplacement);
    // The pieces between matches; with capturing groups the last group of each match
    // follows the piece before it. Empty input gives no pieces.
    std::vector<std::string> Split(std::string_view AInput);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Six compiled copies of one pattern, handed out in turn, so that a caller holding a
// match of one copy is not disturbed by the next take.
class TRegExRing {
public:
    static constexpr int SlotCount = 6;

    TRegExRing(std::string APattern, TRegExOptions AOptions);

    // The expression in slot FNext (compiled on first use), then FNext advances.
    std::shared_ptr<TRegEx> Take();

private:
    std::string FPattern;
    TRegExOptions FOptions;
    std::shared_ptr<TRegEx> FItems[SlotCount];
    bool FCreated[SlotCount] = {};
    int FNext = 0;
};

// Bound of the per-thread cache: a new key arriving at this many empties it first.
inline constexpr size_t RegExCacheMaxKeys = 2048;

// The decimal value of option bits 1 to 7, "|", then the pattern.
std::string RegExCacheKey(std::string_view APattern, TRegExOptions AOptions);

// The next expression of the calling thread's ring for pattern and options. Taken
// expressions are shared references and stay usable after the cache is emptied.
std::shared_ptr<TRegEx> GetCachedRegEx(std::string_view APattern, TRegExOptions AOptions);

// Number of keys in the calling thread's cache.
size_t CachedRegExKeyCount();

bool CachedRegExIsMatch(std::string_view AInput, std::string_view APattern);
bool CachedRegExIsMatchEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions);
TRegExMatch CachedRegExMatch(std::string_view AInput, std::string_view APattern);
TRegExMatch CachedRegExMatchEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions);
std::vector<TRegExMatch> CachedRegExMatches(std::string_view AInput, std::string_view APattern);
std::vector<TRegExMatch> CachedRegExMatchesEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions);
std::string CachedRegExReplace(std::string_view AInput, std::string_view APattern, std::string_view AReplacement);
// AText = CachedRegExReplace(AText, APattern, AReplacement), without the copy of a text
// that has no match; true when something matched.
bool CachedRegExReplaceIn(std::string& AText, std::string_view APattern, std::string_view AReplacement);
std::string CachedRegExReplaceEx(std::string_view AInput, std::string_view APattern, std::string_view AReplacement,
    TRegExOptions AOptions);
std::vector<std::string> CachedRegExSplit(std::string_view AInput, std::string_view APattern);

}
