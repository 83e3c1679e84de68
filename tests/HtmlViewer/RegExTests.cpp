/*
 * Tests the per-thread cache of compiled expressions, the helpers that search, replace and split
 * through it, and the component log hooks. The helpers take a pattern and options, get the
 * expression from the calling thread's cache and run it, so most cases go through GetCachedRegEx
 * directly or indirectly. The log tests share the Traced vector and two global hooks: each clears
 * Traced first and puts both hooks back to null at the end, which the next log test relies on.
 */
#include "HtmlViewer/Text/RegEx.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

#include "Core/Exceptions.h"
#include "HtmlViewer/Text/ComponentLog.h"

using namespace HtmlViewer;

TEST(RegEx, RingHandsOutSixCompiledCopies)
{
    const std::string pattern = "ring-test-[0-9]+";
    std::set<TRegEx*> seen;
    std::shared_ptr<TRegEx> first;
    // Each of the first six calls with one key gives a different object, and the seventh comes
    // round to the first again.
    for (int i = 0; i < 6; ++i) {
        auto regex = GetCachedRegEx(pattern, DefaultCachedRegExOptions);
        // Holding the first expression keeps its address from being reused, so the pointer
        // comparisons below mean the same object.
        if (i == 0)
            first = regex;
        seen.insert(regex.get());
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(GetCachedRegEx(pattern, DefaultCachedRegExOptions).get(), first.get());
    // Other options are another key, so another ring.
    EXPECT_NE(GetCachedRegEx(pattern, RegExOptions({ roIgnoreCase })).get(), first.get());
}

TEST(RegEx, CacheKey)
{
    // A key is the option number in decimal, a bar and the pattern as given. roNone adds nothing
    // to the number, so together with roIgnoreCase it still gives 1.
    EXPECT_EQ(RegExCacheKey("a+", DefaultCachedRegExOptions), "64|a+");
    EXPECT_EQ(RegExCacheKey("a+", RegExOptions({ roNone, roIgnoreCase })), "1|a+");
    EXPECT_EQ(RegExCacheKey("a+", 0), "0|a+");
}

TEST(RegEx, CacheIsEmptiedAtItsBoundAndTakenExpressionsSurvive)
{
    // A new thread starts with an empty cache, so the key counts are exact whatever other tests
    // have cached on the main thread.
    std::thread worker([] {
        auto kept = GetCachedRegEx("kept", DefaultCachedRegExOptions);
        // Starts at 1 because "kept" already takes one key: 1 + (RegExCacheMaxKeys - 1) fills the
        // cache exactly to its bound.
        for (size_t i = 1; i < RegExCacheMaxKeys; ++i)
            GetCachedRegEx("p" + std::to_string(i), DefaultCachedRegExOptions);
        EXPECT_EQ(CachedRegExKeyCount(), RegExCacheMaxKeys);
        GetCachedRegEx("one-more", DefaultCachedRegExOptions);
        // The key past the bound empties the whole cache before it is added, which leaves only
        // itself. The shared pointer in kept still owns its expression.
        EXPECT_EQ(CachedRegExKeyCount(), 1u);
        EXPECT_TRUE(kept->IsMatch("is kept"));
    });
    worker.join();
}

TEST(RegEx, CachedExpressionIsTheGivenViewOnly)
{
    // The cache is looked up with the pattern as a view: a view into a longer text
    // must find (and compile) exactly its own characters.
    const std::string text = "ab+c";
    // The view ends before the "c" with no terminator there; reading on to the end of the string
    // would compile "ab+c", which does not match "xabbb".
    const std::string_view pattern = std::string_view(text).substr(0, 3);
    EXPECT_EQ(GetCachedRegEx(pattern, DefaultCachedRegExOptions)->Pattern(), "ab+");
    EXPECT_TRUE(CachedRegExIsMatch("xabbb", pattern));
    EXPECT_NE(GetCachedRegEx("ab+c", DefaultCachedRegExOptions)->Pattern(), "ab+");
    // Option bit 0 (roNone) is no part of the key, as RegExCacheKey writes it.
    const auto before = CachedRegExKeyCount();
    GetCachedRegEx(pattern, static_cast<TRegExOptions>(DefaultCachedRegExOptions | 1u));
    EXPECT_EQ(CachedRegExKeyCount(), before);
}

TEST(RegEx, CountMatchesStopsAtItsLimit)
{
    // The limit caps the count, and a limit of 0 counts nothing. "x*" on "axxb" gives 1, since the
    // default cached options skip the empty matches around "xx".
    const struct {
        const char* Pattern;
        const char* Input;
        size_t Limit;
        size_t Expected;
    } cases[] = {
        { "a", "aaaa", 2, 2 },
        { "a", "aaaa", 10, 4 },
        { "a", "", 3, 0 },
        { "a", "aaaa", 0, 0 },
        { "(?i)<[a-z!/][^>]*>", "<p>x</P><br/>", 100, 3 },
        { "x*", "axxb", 10, 1 },
    };
    for (const auto& c : cases) {
        auto regex = GetCachedRegEx(c.Pattern, DefaultCachedRegExOptions);
        EXPECT_EQ(regex->CountMatches(c.Input, c.Limit), c.Expected) << c.Pattern << " on " << c.Input;
        // 1000 is above the number of matches in each case, so the count must equal the size of
        // the full match list.
        EXPECT_EQ(regex->CountMatches(c.Input, 1000), regex->Matches(c.Input).size()) << c.Pattern;
    }
}

TEST(RegEx, CacheIsPerThread)
{
    TRegEx* here = GetCachedRegEx("per-thread", 0).get();
    TRegEx* there = nullptr;
    // The worker's pointer is only compared as an address and never dereferenced after the thread
    // has ended.
    std::thread worker([&] { there = GetCachedRegEx("per-thread", 0).get(); });
    worker.join();
    EXPECT_NE(here, there);
}

TEST(RegEx, MatchGroupsReplaceSplit)
{
    const auto match = CachedRegExMatch("size: 12px", "([0-9]+)(px|em)");
    ASSERT_TRUE(match.Success);
    // Index counts from 1: "size: " is six characters long, so the match "12px" starts at 7.
    EXPECT_EQ(match.Index, 7u);
    EXPECT_EQ(match.Length, 4u);
    EXPECT_EQ(match.Groups[1].Value, "12");
    EXPECT_EQ(match.Groups[2].Value, "px");

    EXPECT_FALSE(CachedRegExIsMatch("ABC", "abc"));
    EXPECT_TRUE(CachedRegExIsMatchEx("ABC", "abc", RegExOptions({ roIgnoreCase })));
    EXPECT_EQ(CachedRegExMatches("a1b22c333", "[0-9]+").size(), 3u);
    // With "not empty" an empty-matching pattern finds only the real runs.
    EXPECT_EQ(CachedRegExMatches("a1b", "[0-9]*").size(), 1u);
    EXPECT_EQ(CachedRegExMatchesEx("ab", "x*", 0).size(), 3u); // empty matches at 0, 1, 2

    EXPECT_EQ(CachedRegExReplace("a1b22", "([0-9]+)", "<$1>"), "a<1>b<22>");
    // \1, ${1} and $0 come out alike here because group 1 spans the whole match; $$ writes one
    // dollar sign.
    EXPECT_EQ(CachedRegExReplace("a1b22", "([0-9]+)", "[\\1|${1}|$0|$$]"), "a[1|1|1|$]b[22|22|22|$]");
    EXPECT_EQ(CachedRegExReplace("abc", "x", "y"), "abc");
    EXPECT_EQ(CachedRegExReplace("h\xC3\xA9llo", "\xC3\xA9", "e"), "hello");

    using V = std::vector<std::string>;
    EXPECT_EQ(CachedRegExSplit("a, b,c", ",\\s*"), (V { "a", "b", "c" }));
    // Text captured by a group in the separator is put into the result between the parts.
    EXPECT_EQ(CachedRegExSplit("a1b2c", "([0-9])"), (V { "a", "1", "b", "2", "c" }));
    // Empty input gives an empty list, not a list with one empty string.
    EXPECT_EQ(CachedRegExSplit("", ","), V {});
    EXPECT_EQ(CachedRegExSplit("abc", ","), (V { "abc" }));
}

TEST(RegEx, ReplaceInGivesWhatReplaceGives)
{
    // The in-place replacement reads the text it rewrites: every kind of match (none,
    // at the start, at the end, patterns that could match empty, groups that grow the
    // text) must come out as Replace gives it, and the text stays untouched without a
    // match (the cached expressions never match empty).
    struct TCase {
        const char* Text;
        const char* Pattern;
        const char* Replacement;
        bool Matches;
    };
    const TCase cases[] = {
        { "abc", "x", "y", false },
        { "", "x*", "-", false },
        { "a1b", "[0-9]*", "#", true },
        { "a1b22", "([0-9]+)", "<$1$1>", true },
        { "1abc", "^[0-9]", "", true },
        { "abc9", "[0-9]$", "[$0]", true },
        { "abc", "x*", "-", false },
        { "<p>one</p><P>two</P>", "(?is)<p\\b[^>]*>(.*?)</p>", "$1 ", true },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Text) + " / " + test.Pattern);
        // The expected text comes from Replace itself, so this test pins that the two agree; the
        // literal results are pinned in MatchGroupsReplaceSplit.
        const std::string expected = CachedRegExReplace(test.Text, test.Pattern, test.Replacement);
        std::string text = test.Text;
        EXPECT_EQ(CachedRegExReplaceIn(text, test.Pattern, test.Replacement), test.Matches);
        EXPECT_EQ(text, expected);
    }
}

TEST(RegEx, UnicodeAndInvalidUtf8Subjects)
{
    // Length counts bytes: one for x, two for the accented letter and one for y.
    EXPECT_EQ(CachedRegExMatch("x\xC3\xA9y", "x.y").Length, 4u); // "." is one code point
    // The bytes FF and FE occur nowhere in valid UTF-8; the search must still get past them to the
    // "ok" behind.
    EXPECT_TRUE(CachedRegExIsMatch("bad \xFF\xFE bytes then ok", "ok"));
}

namespace {
std::vector<std::string> Traced;
void Sink(const std::string& channel, const std::string& text) { Traced.push_back(channel + ": " + text); }
bool On() { return true; }
bool Throws() { throw std::runtime_error("predicate"); }
}

TEST(RegEx, CatastrophicPatternIsBoundedAndTraced)
{
    Traced.clear();
    ComponentLogSink = &Sink;
    ComponentLogEnabledPredicate = &On;
    // Forty letters can be split among nested repeats in 2^39 ways, and the "!" makes each of them
    // fail, so an unbounded backtracking search would practically not end.
    const std::string subject(40, 'a');
    EXPECT_FALSE(CachedRegExIsMatchEx(subject + "!", "^(a+)+$", 0));
    EXPECT_FALSE(CachedRegExIsMatchEx(subject + "!", "^(?:(a|aa)+)+b", 0));
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    EXPECT_FALSE(Traced.empty());
    // EXPECT_FALSE does not stop the test, so the index needs its own guard.
    if (!Traced.empty()) {
        EXPECT_EQ(Traced[0].rfind("MAILHTML: ", 0), 0u);
    }
}

TEST(RegEx, InvalidPatternThrows)
{
    // The constructor itself reports the unclosed group, so no object exists for a pattern that
    // does not compile.
    EXPECT_THROW(TRegEx("(", 0), Velmora::Core::EArgumentException);
}

TEST(ComponentLog, HookStates)
{
    Traced.clear();
    EXPECT_FALSE(IsComponentLogEnabled());
    WriteComponentLog("MAILHTML", "nothing");
    EXPECT_TRUE(Traced.empty());
    ComponentLogSink = &Sink;
    EXPECT_FALSE(IsComponentLogEnabled()); // predicate missing
    ComponentLogEnabledPredicate = &Throws;
    // An exception from the predicate counts as "not enabled" and does not reach the caller.
    EXPECT_FALSE(IsComponentLogEnabled());
    ComponentLogEnabledPredicate = &On;
    WriteComponentLog("MAILHTML", "pipeline fell back");
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    // Exactly one line is expected: the message written while no hook was set was dropped, not
    // held back until a sink appeared.
    EXPECT_EQ(Traced, std::vector<std::string> { "MAILHTML: pipeline fell back" });
}
