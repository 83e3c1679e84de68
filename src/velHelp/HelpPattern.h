#pragma once

// Regular expressions of the help conversation: 8-bit PCRE2 in UTF mode (without UCP, so
// \w and \s stay ASCII on the conversation's lower-case normal form), with match and depth
// limits. Compiled patterns are kept per text; the conversation runs on one thread.

#include <string>
#include <vector>

namespace velHelp {

// Fails with EVelHelpChatPack when the pattern does not compile or a match hits a limit.
bool HelpPatternMatches(const std::string& APattern, const std::string& AText, bool ACaseless = false);
// The groups of the first match (0 is the whole match, an unset group is empty); empty
// when there is no match.
std::vector<std::string> HelpPatternFirst(const std::string& APattern, const std::string& AText, bool ACaseless = false);
// Start offsets of every match, left to right.
std::vector<size_t> HelpPatternOffsets(const std::string& APattern, const std::string& AText, bool ACaseless = false);
// Every match replaced by the literal replacement.
std::string HelpPatternReplace(const std::string& APattern, const std::string& AText, const std::string& AReplacement,
    bool ACaseless = false);
// Every character that a pattern treats specially escaped with a backslash.
std::string HelpPatternQuote(const std::string& AText);

}
