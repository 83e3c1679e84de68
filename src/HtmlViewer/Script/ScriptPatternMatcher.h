#pragma once

// The matches of the document loader's fixed patterns over one script block. Every
// match is the one a scan of the whole block finds (non-overlapping, from left to
// right), but a pattern that begins with a declaration keyword ("const", "let", "var"),
// "function", or an identifier followed by "." and a member name can only begin where
// the block has that head: such a pattern is tried, anchored, at those places alone.
// The places are found once per block.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

struct TRegExMatch;

class TScriptPatternMatcher {
public:
    // The text must stay alive while the matcher is used.
    void Reset(std::string_view AText);
    // The matches of APattern over the text, with the bytes of work they cost added to
    // AWorkBytes.
    std::vector<TRegExMatch> Matches(const std::string& APattern, size_t& AWorkBytes);

private:
    std::vector<size_t> KeywordStarts(std::initializer_list<std::string_view> AKeywords);
    std::vector<size_t> MemberStarts(std::string_view AMember);

    std::string_view FText;
    std::string FLower;
    std::vector<size_t> FDeclarationStarts;
    bool FDeclarationStartsKnown = false;
    std::vector<size_t> FFunctionStarts;
    bool FFunctionStartsKnown = false;
    std::unordered_map<std::string, std::vector<size_t>> FMemberStartsByName;
};

}
