#pragma once

// The text scanners every stage of the interaction-time script runtime shares, so that
// loading, lowering, the interpreter, the evaluator and the declaration scans agree on
// what an identifier, a string, a comment, a bracketed group, a statement and a list
// item are. Texts are UTF-8 and positions are 0-based byte offsets; a position equal to
// the text's size means "at the end". Every character class is ASCII, so each byte
// above 0x7F belongs to no class and the scanners read bytes.
//
// The scanners that know comments (FindMatchingBracket, ReadStatement) share one
// lexical state machine: strings in all three quote kinds with backslash escapes, "//"
// line comments up to a line end, and "/*" block comments that close at the first "/"
// after a "*" where the "*" of the opening may serve, so "/*/" is a whole comment.
// SplitTopLevelList and ReplaceIdentifier know strings but not comments.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

struct TRegExMatch;

// The character classes are inline: every scanner and the evaluator ask them per byte.
inline bool IsScriptIdentifierStart(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || AChar == '_' || AChar == '$';
}
inline bool IsScriptIdentifierPart(char AChar) { return IsScriptIdentifierStart(AChar) || (AChar >= '0' && AChar <= '9'); }
inline bool IsScriptWhitespace(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r'; }
inline bool IsScriptQuote(char AChar) { return AChar == '"' || AChar == '\'' || AChar == '`'; }

// Removes every byte up to and including U+0020 at both ends.
std::string_view TrimScriptText(std::string_view AText);

// Advances APosition past TAB, LF, CR and space; never beyond the end.
inline void SkipScriptWhitespace(std::string_view AText, size_t& APosition)
{
    while (APosition < AText.size() && IsScriptWhitespace(AText[APosition]))
        ++APosition;
}

// The position of the close character matching the open character at AStart, skipping
// strings and comments; false (AClosePosition 0) when AStart does not hold the open
// character or the text ends first.
bool FindMatchingBracket(std::string_view AText, size_t AStart, char AOpen, char AClose, size_t& AClosePosition);

// Every open character of AText that a scan from the start reads as syntax, with the
// position of its matching close character, or npos when it never closes. From such a
// position FindMatchingBracket finds the same close; one pass answers them all.
std::unordered_map<size_t, size_t> MatchBracketsFromStart(std::string_view AText, char AOpen, char AClose);

// One statement from AStart: a braced block gives its inner text and ends after the
// "}"; otherwise the text through the first ";" outside strings, comments and
// parentheses. False (statement empty, ANext = AStart) when none ends in the text.
bool ReadStatement(std::string_view AText, size_t AStart, std::string& AStatement, size_t& ANext);

// The trimmed items of a comma-separated list at the top level of brackets; the last
// item is appended even when empty. False for unbalanced brackets or an open string.
bool SplitTopLevelList(std::string_view AText, std::vector<std::string>& AItems);

// ASource with every whole-identifier occurrence of AName outside strings replaced.
std::string ReplaceIdentifier(std::string_view ASource, std::string_view AName, std::string_view AReplacement);

// The text of group AGroup of AMatch (0 is the whole match); empty for a group out of
// range or one that took no part.
std::string GroupText(const TRegExMatch& AMatch, int AGroup);

}
