/*
 * Wraps PCRE2 for matching, replacing and splitting UTF-8 text, and keeps compiled expressions in
 * a cache for each thread. Every match runs through TImpl::Exec, which leaves its offsets in the
 * object's single match data block; Collect must copy them out before the next Exec overwrites
 * them, and ForEach repeats this pair along the text. One object therefore serves one match at a
 * time, and the cached functions take theirs from a ring that rotates through several slots. A
 * match that breaks a limit ends like no match, except in MatchFrom, which reports it separately.
 */
#include "HtmlViewer/Text/RegEx.h"

// Must come before pcre2.h, which uses it to map the generic pcre2_ names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "Core/Exceptions.h"
#include "HtmlViewer/Text/ComponentLog.h"

#include <type_traits>
#include <unordered_map>

namespace HtmlViewer {

namespace {

bool HasOption(TRegExOptions options, TRegExOption option)
{
    // The enumerator is a bit position, not a mask: an option with value 3 is tested with 1 << 3 =
    // 8.
    return (options & (1u << option)) != 0;
}

uint32_t CompileOptions(TRegExOptions options)
{
    // PCRE2_MATCH_INVALID_UTF: mail text is not always valid UTF-8; such subjects are
    // matched instead of being refused.
    uint32_t result = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (HasOption(options, roIgnoreCase))
        result |= PCRE2_CASELESS;
    if (HasOption(options, roMultiLine))
        result |= PCRE2_MULTILINE;
    if (HasOption(options, roExplicitCapture))
        result |= PCRE2_NO_AUTO_CAPTURE;
    if (HasOption(options, roSingleLine))
        result |= PCRE2_DOTALL;
    if (HasOption(options, roIgnorePatternSpace))
        result |= PCRE2_EXTENDED;
    // roNotEmpty is absent here because PCRE2 takes it at match time; the constructor puts it into
    // MatchOptions.
    return result;
}

// Length of the UTF-8 sequence that starts with this byte (1 for anything malformed).
size_t SequenceLength(unsigned char lead)
{
    // ASCII and stray continuation bytes (0x80 to 0xBF) advance by one byte; a lead byte of 0xE2
    // advances by three.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

}

// Owns the PCRE2 objects of one expression. Data is overwritten by every Exec, so an object must
// not be used by two threads at once.
struct TRegEx::TImpl {
    std::string Pattern;
    TRegExOptions Options = 0;
    pcre2_code* Code = nullptr;
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    bool Jit = false;
    // Options added to every match call, on top of the ones Exec gets for a single attempt.
    uint32_t MatchOptions = 0;

    ~TImpl()
    {
        // The PCRE2 free functions accept null, so this also works when the constructor throws
        // before all three objects exist.
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }

    // One bounded match attempt from byte offset `start`. Returns the PCRE2 result:
    // > 0 on a match, PCRE2_ERROR_NOMATCH or another negative code otherwise.
    int Exec(std::string_view subject, size_t start, uint32_t extra)
    {
        const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        int rc = pcre2_match(Code, text, subject.size(), start, MatchOptions | extra, Data, Context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            // The JIT stack is small; the interpreter keeps its frames on the heap
            // under the depth and heap limits.
            rc = pcre2_match(Code, text, subject.size(), start, MatchOptions | extra | PCRE2_NO_JIT, Data, Context);
        }
        // No match is an ordinary answer and is not logged; what remains are real errors such as a
        // match, depth or heap limit being reached. The code is still returned, so callers see the
        // failure even with the log off.
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL && IsComponentLogEnabled()) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(rc, message, sizeof message);
            WriteComponentLog(MailHtmlLogChannel,
                "regular expression gave up (" + std::string(reinterpret_cast<const char*>(message)) + "): " + Pattern);
        }
        return rc;
    }

    // Turns the offsets of the last successful Exec into a result that owns its text. The subject
    // must be the one Exec was given, because the offsets are applied to it. Groups always has one
    // entry per capture group plus entry 0 for the whole match, even for groups that took no part.
    TRegExMatch Collect(std::string_view subject, int rc) const
    {
        TRegExMatch match;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(Data);
        uint32_t groups = 0;
        pcre2_pattern_info(Code, PCRE2_INFO_CAPTURECOUNT, &groups);
        match.Groups.resize(groups + 1);
        for (uint32_t i = 0; i <= groups; ++i) {
            auto& group = match.Groups[i];
            // rc is the highest group that matched plus one. For (a)|(b), subject "a" gives rc =
            // 2, so group 2 is skipped by the first test; subject "b" gives rc = 3 and group 1 is
            // skipped as PCRE2_UNSET.
            if (static_cast<int>(i) >= rc || ovector[2 * i] == PCRE2_UNSET)
                continue;
            group.Success = true;
            // Index counts bytes from 1: matching "ab" in "xab" gives offsets 1 and 3, so Index is
            // 2 and Length is 2. Callers in this file subtract 1 again.
            group.Index = ovector[2 * i] + 1;
            group.Length = ovector[2 * i + 1] - ovector[2 * i];
            group.Value.assign(subject.substr(ovector[2 * i], group.Length));
        }
        match.Success = true;
        match.Index = match.Groups[0].Index;
        match.Length = match.Groups[0].Length;
        match.Value = match.Groups[0].Value;
        return match;
    }

    // All matches, in order, following Perl's rule for empty matches: after an empty
    // match the next attempt at the same place must not be empty, else it moves on by
    // one character.
    template <typename F>
    void ForEach(std::string_view subject, F&& onMatch)
    {
        size_t start = 0;
        uint32_t extra = 0;
        // The end of the text is a valid start, since an empty match can lie there. With a* on
        // "baa" the loop reports an empty match at 0, fails the non-empty retry, moves to 1,
        // reports "aa" and then an empty match at 3.
        while (start <= subject.size()) {
            const int rc = Exec(subject, start, extra);
            // Only the retry after an empty match failed, so the search goes on one whole
            // character later with the normal options. Stepping by a single byte could land inside
            // a UTF-8 sequence.
            if (rc == PCRE2_ERROR_NOMATCH && extra != 0) {
                if (start >= subject.size())
                    break;
                start += SequenceLength(static_cast<unsigned char>(subject[start]));
                extra = 0;
                continue;
            }
            // Reached by an ordinary no match and also by an error or limit; the matches already
            // reported stand.
            if (rc <= 0)
                break;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(Data);
            const size_t matchStart = ovector[0];
            const size_t matchEnd = ovector[1];
            if (matchEnd < matchStart)
                break; // \K tricks: stop rather than loop
            // A callback that returns bool can stop the loop by returning false; one that returns
            // void sees every match. The choice is made at compile time.
            if constexpr (std::is_same_v<decltype(onMatch(rc)), bool>) {
                if (!onMatch(rc))
                    break;
            } else {
                onMatch(rc);
            }
            start = matchEnd;
            // After a non-empty match the search simply continues at its end. After an empty one,
            // the next attempt must match at this same place and must not be empty, otherwise the
            // loop would report the same match forever.
            extra = matchStart == matchEnd ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        }
    }
};

// Compiles the pattern and sets up everything a match needs. A pattern PCRE2 refuses throws
// EArgumentException with the pattern, the byte offset of the error and PCRE2's message. Lengths
// are passed explicitly, so the view needs no terminating zero.
TRegEx::TRegEx(std::string_view APattern, TRegExOptions AOptions)
    : FImpl(std::make_unique<TImpl>())
{
    FImpl->Pattern.assign(APattern);
    FImpl->Options = AOptions;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(),
        CompileOptions(AOptions), &errorCode, &errorOffset, nullptr);
    if (FImpl->Code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, sizeof message);
        throw Velmora::Core::EArgumentException(Velmora::Core::FormatMessage("Invalid regular expression %s at %s: %s",
            { APattern, std::to_string(errorOffset), reinterpret_cast<const char*>(message) }));
    }
    // Failure here is not an error: pcre2_match uses the interpreter when there is no JIT code.
    FImpl->Jit = pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE) == 0;
    // Sized from the pattern, so there is room for every group and pcre2_match never returns 0 for
    // a vector that is too small.
    FImpl->Data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    FImpl->Context = pcre2_match_context_create(nullptr);
    // These limits bound the work a backtracking pattern can cause on a long text. Going over one
    // makes pcre2_match return a negative code instead of running on.
    pcre2_set_match_limit(FImpl->Context, RegExMatchLimit);
    pcre2_set_depth_limit(FImpl->Context, RegExDepthLimit);
    pcre2_set_heap_limit(FImpl->Context, RegExHeapLimitKiB);
    if (HasOption(AOptions, roNotEmpty))
        FImpl->MatchOptions |= PCRE2_NOTEMPTY;
}

// Defaulted here because TImpl is a complete type only in this file.
TRegEx::~TRegEx() = default;

const std::string& TRegEx::Pattern() const { return FImpl->Pattern; }
TRegExOptions TRegEx::Options() const { return FImpl->Options; }

// Counts the capture groups without the whole match, so a result's Groups has one entry more than
// this.
int TRegEx::CaptureCount() const
{
    uint32_t groups = 0;
    pcre2_pattern_info(FImpl->Code, PCRE2_INFO_CAPTURECOUNT, &groups);
    return static_cast<int>(groups);
}

// Looks anywhere in the input and skips Collect, so no text is copied. Giving up at a limit also
// answers false.
bool TRegEx::IsMatch(std::string_view AInput)
{
    return FImpl->Exec(AInput, 0, 0) > 0;
}

TRegExMatch TRegEx::Match(std::string_view AInput)
{
    const int rc = FImpl->Exec(AInput, 0, 0);
    if (rc <= 0)
        return {};
    return FImpl->Collect(AInput, rc);
}

std::vector<TRegExMatch> TRegEx::Matches(std::string_view AInput)
{
    std::vector<TRegExMatch> result;
    FImpl->ForEach(AInput, [&](int rc) { result.push_back(FImpl->Collect(AInput, rc)); });
    return result;
}

// Searches from byte AStart on; the match may begin later than AStart. The whole input is passed
// with an offset, so lookbehind and \b still see the text before it. AMatch is written only when
// raMatch is returned.
TRegExAttempt TRegEx::MatchFrom(std::string_view AInput, size_t AStart, TRegExMatch& AMatch)
{
    // PCRE2 reports an offset past the end as an error, which would come out below as raGaveUp.
    // AStart equal to the size is allowed and can still give an empty match.
    if (AStart > AInput.size())
        return raNoMatch;
    // No PCRE2_ANCHORED here: it would leave the JIT code for the interpreter, which
    // checks the UTF-8 of the whole rest of the subject on every call.
    const int rc = FImpl->Exec(AInput, AStart, 0);
    if (rc == PCRE2_ERROR_NOMATCH)
        return raNoMatch;
    if (rc <= 0)
        return raGaveUp;
    AMatch = FImpl->Collect(AInput, rc);
    return raMatch;
}

// Stops searching as soon as ALimit matches are found, so asking for "at least n" does not scan
// the rest of the text.
size_t TRegEx::CountMatches(std::string_view AInput, size_t ALimit)
{
    size_t count = 0;
    // The callback counts before it compares, so a limit of 0 would otherwise return 1 when there
    // is a match.
    if (ALimit == 0)
        return 0;
    FImpl->ForEach(AInput, [&](int) {
        ++count;
        return count < ALimit;
    });
    return count;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendGroup(std::string& out, const TRegExMatch& match, size_t group)
{
    // A group that does not exist or took no part in the match adds nothing.
    if (group < match.Groups.size() && match.Groups[group].Success)
        out += match.Groups[group].Value;
}

void ExpandReplacement(std::string& out, std::string_view replacement, const TRegExMatch& match)
{
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        const bool more = i + 1 < replacement.size();
        if (c == '$' && more) {
            const char n = replacement[i + 1];
            if (n == '$') {
                out += '$';
                ++i;
                continue;
            }
            if (n == '&') {
                AppendGroup(out, match, 0);
                ++i;
                continue;
            }
            if (IsDigit(n)) {
                size_t group = static_cast<size_t>(n - '0');
                ++i;
                // Two digits when that group exists ($12 with at least twelve groups).
                if (i + 1 < replacement.size() && IsDigit(replacement[i + 1])) {
                    const size_t two = group * 10 + static_cast<size_t>(replacement[i + 1] - '0');
                    // With three groups Groups has four entries, so $12 fails this test and means
                    // group 1 followed by a literal 2.
                    if (two < match.Groups.size()) {
                        group = two;
                        ++i;
                    }
                }
                AppendGroup(out, match, group);
                continue;
            }
            if (n == '{') {
                const size_t close = replacement.find('}', i + 2);
                // Rules out an empty ${}; like an unclosed brace, it falls through and is copied
                // literally.
                if (close != std::string_view::npos && close > i + 2) {
                    const auto digits = replacement.substr(i + 2, close - i - 2);
                    // At most four digits are accepted, and group is used only if every character
                    // was a digit. So ${name} stays in the output as text.
                    bool allDigits = digits.size() <= 4;
                    size_t group = 0;
                    for (char d : digits) {
                        allDigits = allDigits && IsDigit(d);
                        group = group * 10 + static_cast<size_t>(d - '0');
                    }
                    if (allDigits) {
                        AppendGroup(out, match, group);
                        i = close;
                        continue;
                    }
                }
            }
        } else if (c == '\\' && more) {
            const char n = replacement[i + 1];
            if (IsDigit(n)) {
                // The backslash form takes a single digit: \12 is group 1 followed by a literal 2,
                // however many groups there are.
                AppendGroup(out, match, static_cast<size_t>(n - '0'));
                ++i;
                continue;
            }
            if (n == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
}

}

std::string TRegEx::Replace(std::string_view AInput, std::string_view AReplacement)
{
    std::string result;
    // End of the last match in the input; everything before it is already in result. Replacing "-"
    // by "+" in "a-b" appends "a" and "+", sets copied to 2, and the tail "b" follows after the
    // loop.
    size_t copied = 0;
    FImpl->ForEach(AInput, [&](int rc) {
        const TRegExMatch match = FImpl->Collect(AInput, rc);
        const size_t start = match.Index - 1;
        // Room for the input at the first match, so that a long text is not copied over
        // and over while the result grows.
        if (result.capacity() < AInput.size())
            result.reserve(AInput.size());
        result.append(AInput.substr(copied, start - copied));
        ExpandReplacement(result, AReplacement, match);
        copied = start + match.Length;
    });
    // True when nothing matched, and also when the only match was an empty one at the start
    // replaced by nothing; the input is the right answer in both cases.
    if (copied == 0 && result.empty())
        return std::string(AInput);
    result.append(AInput.substr(copied));
    return result;
}

// Like Replace, but leaves AText untouched and builds no string when nothing matches. The return
// value says whether there was a match, not whether the text differs.
bool TRegEx::ReplaceIn(std::string& AText, std::string_view AReplacement)
{
    // The view points into AText, so AText must not change until the loop and the tail copy are
    // done; that is why the result is built apart and moved in last.
    const std::string_view input(AText);
    std::string result;
    size_t copied = 0;
    bool matched = false;
    FImpl->ForEach(input, [&](int rc) {
        const TRegExMatch match = FImpl->Collect(input, rc);
        const size_t start = match.Index - 1;
        if (!matched) {
            result.reserve(input.size());
            matched = true;
        }
        result.append(input.substr(copied, start - copied));
        ExpandReplacement(result, AReplacement, match);
        copied = start + match.Length;
    });
    if (!matched)
        return false;
    result.append(input.substr(copied));
    AText = std::move(result);
    return true;
}

// Returns the pieces between the matches. The tail is always added, so a text without a match
// comes back as one piece and a match at either end gives an empty piece there; an empty input
// gives no pieces at all.
std::vector<std::string> TRegEx::Split(std::string_view AInput)
{
    std::vector<std::string> result;
    if (AInput.empty())
        return result;
    const int groups = CaptureCount();
    size_t pieceStart = 0;
    FImpl->ForEach(AInput, [&](int rc) {
        const TRegExMatch match = FImpl->Collect(AInput, rc);
        const size_t start = match.Index - 1;
        result.emplace_back(AInput.substr(pieceStart, start - pieceStart));
        // Only the highest-numbered group is added between the pieces, and only if it took part:
        // splitting "a,b" by (,) gives "a", ",", "b".
        if (groups > 0 && match.Groups[static_cast<size_t>(groups)].Success)
            result.push_back(match.Groups[static_cast<size_t>(groups)].Value);
        pieceStart = start + match.Length;
    });
    result.emplace_back(AInput.substr(pieceStart));
    return result;
}

TRegExRing::TRegExRing(std::string APattern, TRegExOptions AOptions)
    : FPattern(std::move(APattern))
    , FOptions(AOptions)
{
}

// Hands out the slots in turn and compiles each on first use. The same object comes round again
// after SlotCount calls, so a caller that keeps one longer may share its match data with a later
// caller.
std::shared_ptr<TRegEx> TRegExRing::Take()
{
    if (!FCreated[FNext]) {
        FItems[FNext] = std::make_shared<TRegEx>(FPattern, FOptions);
        // Set only after construction succeeded; if the pattern is refused, the slot stays empty
        // and FNext does not move, so the next call throws again.
        FCreated[FNext] = true;
    }
    auto result = FItems[FNext];
    FNext = (FNext + 1) % SlotCount;
    return result;
}

// Text form of the cache key: options value 10 and pattern a+ give "5|a+". The number ends at the
// first bar, so bars in the pattern cause no ambiguity.
std::string RegExCacheKey(std::string_view APattern, TRegExOptions AOptions)
{
    std::string key = std::to_string((AOptions >> 1) & 0x7F);
    key += '|';
    key.append(APattern);
    return key;
}

namespace {

// The cache is keyed by the option bits of the key text and the pattern; lookups pass
// the pattern as a view, so finding a compiled expression allocates nothing.
struct TRegExCacheKey {
    unsigned Options = 0;
    std::string Pattern;
};

// Lookup form of the key. It borrows the pattern, so it must not outlive the caller's text.
struct TRegExCacheKeyView {
    unsigned Options = 0;
    std::string_view Pattern;
};

// Moves option bits 1 to 7 down to 0 to 6, the same reduction RegExCacheKey uses; 10 becomes 5.
unsigned CacheKeyOptions(TRegExOptions AOptions) { return (AOptions >> 1) & 0x7Fu; }

struct TRegExCacheHash {
    using is_transparent = void;
    size_t operator()(const TRegExCacheKeyView& AKey) const
    {
        return std::hash<std::string_view>()(AKey.Pattern) * 131u + AKey.Options;
    }
    size_t operator()(const TRegExCacheKey& AKey) const
    {
        // Hashes through the view form, because a stored key and a view with equal contents must
        // hash alike or find would miss existing entries.
        return (*this)(TRegExCacheKeyView { AKey.Options, AKey.Pattern });
    }
};

// Brings both key types to views before comparing. Like the hash, it needs is_transparent for find
// to accept a view.
struct TRegExCacheEqual {
    using is_transparent = void;
    static TRegExCacheKeyView View(const TRegExCacheKey& AKey) { return { AKey.Options, AKey.Pattern }; }
    static TRegExCacheKeyView View(const TRegExCacheKeyView& AKey) { return AKey; }
    template <typename A, typename B>
    bool operator()(const A& ALeft, const B& ARight) const
    {
        const TRegExCacheKeyView left = View(ALeft), right = View(ARight);
        return left.Options == right.Options && left.Pattern == right.Pattern;
    }
};

using TRegExCache = std::unordered_map<TRegExCacheKey, std::unique_ptr<TRegExRing>, TRegExCacheHash, TRegExCacheEqual>;

// Each thread has its own cache, so no lock is needed; a pattern used on two threads is compiled
// on both.
TRegExCache& ThreadRegExCache()
{
    thread_local TRegExCache cache;
    return cache;
}

}

// Finds or creates the ring for the pattern and options and takes its next expression. Compilation
// happens in Take, so an invalid pattern throws from here while its ring stays in the cache.
std::shared_ptr<TRegEx> GetCachedRegEx(std::string_view APattern, TRegExOptions AOptions)
{
    auto& cache = ThreadRegExCache();
    const TRegExCacheKeyView key { CacheKeyOptions(AOptions), APattern };
    auto found = cache.find(key);
    if (found == cache.end()) {
        // A full cache is emptied as a whole rather than by age. Expressions callers still hold
        // survive, since they share ownership with the ring.
        if (cache.size() >= RegExCacheMaxKeys)
            cache.clear();
        // The stored key copies the pattern, as the caller's view may end after this call.
        found = cache.emplace(TRegExCacheKey { key.Options, std::string(APattern) },
                         std::make_unique<TRegExRing>(std::string(APattern), AOptions))
                    .first;
    }
    return found->second->Take();
}

// Counts the keys of the calling thread, not the compiled expressions; one key can hold up to
// SlotCount of them.
size_t CachedRegExKeyCount()
{
    return ThreadRegExCache().size();
}

bool CachedRegExIsMatch(std::string_view AInput, std::string_view APattern)
{
    // The temporary shared pointer lives until the end of the full expression, which keeps the
    // expression alive during the match.
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->IsMatch(AInput);
}

bool CachedRegExIsMatchEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions)
{
    return GetCachedRegEx(APattern, AOptions)->IsMatch(AInput);
}

TRegExMatch CachedRegExMatch(std::string_view AInput, std::string_view APattern)
{
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->Match(AInput);
}

TRegExMatch CachedRegExMatchEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions)
{
    return GetCachedRegEx(APattern, AOptions)->Match(AInput);
}

std::vector<TRegExMatch> CachedRegExMatches(std::string_view AInput, std::string_view APattern)
{
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->Matches(AInput);
}

std::vector<TRegExMatch> CachedRegExMatchesEx(std::string_view AInput, std::string_view APattern, TRegExOptions AOptions)
{
    return GetCachedRegEx(APattern, AOptions)->Matches(AInput);
}

// The replacement may use the $ and backslash references described at ExpandReplacement.
std::string CachedRegExReplace(std::string_view AInput, std::string_view APattern, std::string_view AReplacement)
{
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->Replace(AInput, AReplacement);
}

bool CachedRegExReplaceIn(std::string& AText, std::string_view APattern, std::string_view AReplacement)
{
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->ReplaceIn(AText, AReplacement);
}

std::string CachedRegExReplaceEx(std::string_view AInput, std::string_view APattern, std::string_view AReplacement,
    TRegExOptions AOptions)
{
    return GetCachedRegEx(APattern, AOptions)->Replace(AInput, AReplacement);
}

std::vector<std::string> CachedRegExSplit(std::string_view AInput, std::string_view APattern)
{
    return GetCachedRegEx(APattern, DefaultCachedRegExOptions)->Split(AInput);
}

}
