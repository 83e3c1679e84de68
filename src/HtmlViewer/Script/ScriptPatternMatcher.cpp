/*
 * Runs regular expressions over one script block and limits those with a recognised head to the
 * places where that head can occur. Reset binds a block and forgets the previous one. Matches
 * compares the beginning of the pattern text with the known heads, takes or builds the sorted list
 * of start offsets, and tries the pattern anchored at each. A pattern without a known head scans
 * the whole block. The lists live until the next Reset, so later patterns with the same head reuse
 * them.
 */
#include "HtmlViewer/Script/ScriptPatternMatcher.h"

#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <memory>

namespace HtmlViewer {

namespace {

// What \b sees: ASCII letters, digits and "_".
bool LoadWordChar(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9')
        || AChar == '_';
}

// What \s is without Unicode properties.
bool LoadSpaceChar(char AChar) { return AChar == ' ' || (AChar >= '\t' && AChar <= '\r'); }

// True when exactly one of the two neighbouring bytes is a word byte; beyond either end counts as
// no word byte. "$" is not one either, so in "a$b" the offsets 0, 1, 2 and 3 are all boundaries.
bool LoadBoundaryAt(std::string_view AText, size_t AAt)
{
    const bool before = AAt > 0 && LoadWordChar(AText[AAt - 1]);
    const bool after = AAt < AText.size() && LoadWordChar(AText[AAt]);
    return before != after;
}

// These heads are compared byte for byte with the start of a pattern, so one spelled differently
// takes the full scan. Each begins with the seven characters "(?is)\b" that Matches cuts off.
constexpr std::string_view LoadDeclarationHead = R"re((?is)\b(?:const|let|var)\s+)re";
constexpr std::string_view LoadFunctionHead = R"re((?is)\bfunction\s+)re";
constexpr std::string_view LoadMemberHeads[] = {
    R"re((?is)\b((?!(?:window|document)\b)[A-Za-z_$][A-Za-z0-9_$]*)()\s*\.\s*)re",
    R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*)re",
    R"re((?is)\b(window|document)\s*\.\s*)re",
};

}

void TScriptPatternMatcher::Reset(std::string_view AText)
{
    FText = AText;
    FLower = AsciiLower(AText);
    FDeclarationStarts.clear();
    // The flag is separate from the list because an empty list is a valid answer: a block without
    // declarations is searched once, not once per pattern.
    FDeclarationStartsKnown = false;
    FFunctionStarts.clear();
    FFunctionStartsKnown = false;
    FMemberStartsByName.clear();
}

std::vector<size_t> TScriptPatternMatcher::KeywordStarts(
    std::initializer_list<std::string_view> AKeywords)
{
    std::vector<size_t> starts;
    for (const std::string_view keyword : AKeywords)
        for (size_t at = 0; (at = FLower.find(keyword, at)) != std::string::npos; ++at)
            if (LoadBoundaryAt(FText, at) && at + keyword.size() < FText.size()
                && LoadSpaceChar(FText[at + keyword.size()]))
                starts.push_back(at);
    // The starts were gathered keyword by keyword, but Matches needs them in text order to drop
    // overlaps.
    std::sort(starts.begin(), starts.end());
    return starts;
}

std::vector<size_t> TScriptPatternMatcher::MemberStarts(std::string_view AMember)
{
    std::vector<size_t> starts;
    for (size_t at = 0; (at = FLower.find(AMember, at)) != std::string::npos; ++at) {
        // Back over blanks, the ".", blanks and the identifier before it.
        size_t p = at;
        while (p > 0 && LoadSpaceChar(FText[p - 1]))
            --p;
        if (p == 0 || FText[p - 1] != '.')
            continue;
        --p;
        while (p > 0 && LoadSpaceChar(FText[p - 1]))
            --p;
        const size_t end = p;
        while (p > 0 && (IsScriptIdentifierPart(FText[p - 1])))
            --p;
        // The \b of a pattern can also hold inside an identifier, beside a "$": "my$el.style"
        // gives the starts 0, 2 and 3. All are kept, since the pattern may fail at the first and
        // match at a later one.
        for (size_t t = p; t < end; ++t)
            if (IsScriptIdentifierStart(FText[t]) && LoadBoundaryAt(FText, t))
                starts.push_back(t);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

std::vector<TRegExMatch> TScriptPatternMatcher::Matches(const std::string& APattern, size_t& AWorkBytes)
{
    // A pattern that begins with a declaration keyword, or with an identifier and a
    // member name, can only match where the block has them: such a pattern is tried,
    // anchored, at those places alone, in order and past the end of the last match, as
    // a scan of the whole block would find its matches.
    const std::vector<size_t>* starts = nullptr;
    const std::string_view pattern(APattern);
    if (pattern.starts_with(LoadDeclarationHead)) {
        if (!FDeclarationStartsKnown) {
            FDeclarationStarts = KeywordStarts({ "const", "let", "var" });
            FDeclarationStartsKnown = true;
        }
        starts = &FDeclarationStarts;
    } else if (pattern.starts_with(LoadFunctionHead)) {
        if (!FFunctionStartsKnown) {
            FFunctionStarts = KeywordStarts({ "function" });
            FFunctionStartsKnown = true;
        }
        starts = &FFunctionStarts;
    } else {
        for (const std::string_view member : LoadMemberHeads) {
            if (!pattern.starts_with(member))
                continue;
            size_t end = member.size();
            while (end < pattern.size() && ((pattern[end] >= 'a' && pattern[end] <= 'z') || (pattern[end] >= 'A' && pattern[end] <= 'Z')))
                ++end;
            // No letter follows the head, so there is no name to look up and the pattern falls
            // back to the full scan.
            if (end == member.size())
                break;
            const std::string name = AsciiLower(pattern.substr(member.size(), end - member.size()));
            auto known = FMemberStartsByName.find(name);
            if (known == FMemberStartsByName.end())
                known = FMemberStartsByName.emplace(name, MemberStarts(name)).first;
            starts = &known->second;
            break;
        }
    }
    if (starts == nullptr) {
        AWorkBytes += FText.size();
        return GetCachedRegEx(APattern, 0)->Matches(FText);
    }
    // An anchored attempt costs as much as 16 bytes of a scan.
    AWorkBytes += starts->size() * 16;
    // Cutting 7 characters removes "(?is)\b". The boundary was already tested against the whole
    // block; in the cut text the byte before the start is gone, so \b would wrongly fail at the
    // "$" of "a$b".
    const std::shared_ptr<TRegEx> anchored = GetCachedRegEx("(?is)^" + APattern.substr(7), 0);
    std::vector<TRegExMatch> matches;
    size_t from = 0;
    for (const size_t start : *starts) {
        // This start lies inside the previous match, which a left-to-right scan would already have
        // passed.
        if (start < from)
            continue;
        TRegExMatch match = anchored->Match(FText.substr(start));
        if (!match.Success)
            continue;
        // Ten starts with two matches of 30 bytes cost 160 + 60 = 220 in total.
        AWorkBytes += match.Length;
        // The offsets are relative to the cut text and are moved back to the block; groups that
        // took no part keep theirs.
        match.Index += start;
        for (TRegExGroup& group : match.Groups)
            if (group.Success)
                group.Index += start;
        from = start + std::max<size_t>(match.Length, 1);
        matches.push_back(std::move(match));
    }
    return matches;
}

}
