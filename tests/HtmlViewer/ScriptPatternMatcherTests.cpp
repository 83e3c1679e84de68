// The loader's pattern matcher against a plain scan of the whole text: for the
// declaration, function and member heads it tries only where a head can begin, and it
// must still find exactly the matches (positions, lengths, groups) of a scan.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "HtmlViewer/Script/ScriptPatternMatcher.h"
#include "HtmlViewer/Text/RegEx.h"

using namespace HtmlViewer;

namespace {

// Builds random script texts from short pieces and checks, pattern by pattern, that
// TScriptPatternMatcher reports the same matches as a cached TRegEx run over the whole text. One
// matcher is reset for each text and then serves all the patterns. Both match lists are turned
// into strings, so a mismatch prints readably, and the scan's matches are totalled to show that
// the comparisons were not all between empty lists.
const char* const MatcherTestPatterns[] = {
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.getElementById\(\s*(['"])(.*?)\2\s*\)\s*;?)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(?:\(\s*((?:[^()]|\([^()]*\))*)\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>(?!\s*\{)\s*([^;]+)\s*;)re",
    R"re((?is)\bfunction\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\(((?:[^()]|\([^()]*\))*)\)\s*\{)re",
    R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*id\s*=\s*(['"])(.*?)\2\s*;)re",
    R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*abort\s*\(\s*[^)]*\)\s*;?)re",
    R"re((?is)\b((?!(?:window|document)\b)[A-Za-z_$][A-Za-z0-9_$]*)()\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\3\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:,\s*([^)]*?))?\s*\)\s*;?)re",
    R"re((?is)\b(window|document)\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\2\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:,\s*([^)]*?))?\s*\)\s*;?)re",
    R"re((?is)document\s*\.\s*getElementById\s*\(\s*(['"])([^'"]+)\1\s*\))re",
};

// Pieces join without a separator, so keywords also land inside longer words: "outlet " ends in
// let with no word boundary before it, while Xdocument.getElementById('x') still matches the last
// pattern, which has no leading \b.
const char* const MatcherTestPieces[] = {"const ", "let ", "var ", "Const\t", "function ", "a", "$b", "x1", "a$b",
    "_", ".", " ", "\n", "=", "=>", "(", ")", "'", "\"", ";", ",", "{", "}", "document", "window", "Window",
    "addEventListener", "ADDEVENTLISTENER", "id", "Id", "abort", "getElementById", "'click'", "'x'", "h", "9",
    "constant", "outlet ", "Xdocument",
    // Whole statements, so that matches are frequent and meet the pieces around them.
    "const a = document.getElementById('x');", "a.id = 'y';", "b.addEventListener('click', h);",
    "document.addEventListener('x', h, true);", "function f(e) {", "c.abort();", "let v = w;",
    "var g = (e) => e.x;", "Window.AddEventListener(\"k\", h2, {once: true})", "a$b.ID='z';",
    "const c = document.GetElementById(\"q\")"};

std::string MatcherTestDescribe(const std::vector<TRegExMatch>& AMatches)
{
    // For the text c.abort(); the abort pattern gives "0+10[0:c|] ". A group that took no part
    // prints "-", which keeps it distinct from a group that matched an empty string.
    std::string text;
    for (const TRegExMatch& match : AMatches) {
        text += std::to_string(match.Index) + "+" + std::to_string(match.Length) + "[";
        for (size_t g = 1; g < match.Groups.size(); ++g)
            text += (match.Groups[g].Success ? std::to_string(match.Groups[g].Index) + ":" + match.Groups[g].Value : "-")
                + "|";
        text += "] ";
    }
    return text;
}

TEST(ScriptPatternMatcher, FindsWhatAScanOfTheWholeTextFinds)
{
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<size_t> piece(0, std::size(MatcherTestPieces) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += MatcherTestPieces[piece(random)];
        TScriptPatternMatcher matcher;
        matcher.Reset(text);
        for (const char* pattern : MatcherTestPatterns) {
            size_t work = 0;
            const std::vector<TRegExMatch> ours = matcher.Matches(pattern, work);
            const std::vector<TRegExMatch> scan = GetCachedRegEx(pattern, 0)->Matches(text);
            // ASSERT ends the test at the first difference, with the pattern and the generated
            // text in the message.
            ASSERT_EQ(MatcherTestDescribe(ours), MatcherTestDescribe(scan)) << pattern << "\n" << text;
            // Counted from the scan, not from the matcher under test.
            matched += static_cast<int>(scan.size());
        }
    }
    // The pieces make matches of every kind often enough to mean something.
    EXPECT_GT(matched, 1000);
}

}
