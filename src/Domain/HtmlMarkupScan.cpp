#include "Domain/HtmlMarkupScan.h"

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Velmora::Domain {

using Core::AsciiLowerCase;
using Core::CountScanWork;

namespace {

bool IsWordCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// \s without Unicode properties.
bool IsPatternSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\x0B' || c == '\f' || c == '\r';
}

// \b between AText[AAt - 1] and AText[AAt].
bool IsWordBoundary(std::string_view AText, size_t AAt)
{
    const bool before = AAt > 0 && IsWordCharacter(AText[AAt - 1]);
    const bool after = AAt < AText.size() && IsWordCharacter(AText[AAt]);
    return before != after;
}

bool StartsWithIgnoreCase(std::string_view AText, size_t AAt, std::string_view APrefix)
{
    return AText.size() - AAt >= APrefix.size() && Core::AsciiEqualsIgnoreCase(AText.substr(AAt, APrefix.size()), APrefix);
}

// The next "<" from a position on, the bytes stepped over counted.
size_t NextOpening(std::string_view AText, size_t AFrom)
{
    const size_t open = AText.find('<', AFrom);
    CountScanWork((open == NoPosition ? AText.size() : open) - AFrom);
    return open;
}

// The first occurrence at or after a position, for positions that never decrease: the
// last answer is kept while it still lies ahead, so that all queries together search
// the text once. AFind(from) gives the occurrence's start and end (start NoPosition
// when there is none).
template <typename TFind>
class TForwardSearch {
public:
    explicit TForwardSearch(TFind AFind)
        : FFind(std::move(AFind))
    {
    }

    std::pair<size_t, size_t> From(size_t AFrom)
    {
        if (FSearched && (FFound.first == NoPosition || FFound.first >= AFrom))
            return FFound;
        FSearched = true;
        FFound = FFind(AFrom);
        return FFound;
    }

private:
    TFind FFind;
    bool FSearched = false;
    std::pair<size_t, size_t> FFound {NoPosition, NoPosition};
};

// The first ACharacter at or after AFrom, as a one-byte occurrence.
auto CharacterSearch(std::string_view AText, char ACharacter)
{
    auto find = [AText, ACharacter](size_t AFrom) -> std::pair<size_t, size_t> {
        const size_t at = AFrom < AText.size() ? AText.find(ACharacter, AFrom) : NoPosition;
        CountScanWork((at == NoPosition ? AText.size() : at) - std::min(AFrom, AText.size()));
        return {at, at == NoPosition ? NoPosition : at + 1};
    };
    return TForwardSearch<decltype(find)>(find);
}

}

// "<!--.*?-->" by a blank.
std::string RemoveComments(std::string_view AText)
{
    TRangeReplacer out(AText, " ");
    size_t position = 0;
    for (;;) {
        const size_t open = AText.find("<!--", position);
        if (open == NoPosition)
            break;
        const size_t close = AText.find("-->", open + 4);
        CountScanWork((close == NoPosition ? AText.size() : close + 3) - position);
        if (close == NoPosition)
            break; // no later opening has an end either
        out.Replace(open, close + 3);
        position = close + 3;
    }
    return out.Finish();
}

namespace {

constexpr std::string_view InvisibleElementNames[] = {
    "head", "style", "script", "noscript", "template", "title", "svg", "canvas"};

// The length of the invisible element name at AAt followed by \b, or 0.
size_t InvisibleNameAt(std::string_view AText, size_t AAt)
{
    for (std::string_view name : InvisibleElementNames)
        if (StartsWithIgnoreCase(AText, AAt, name) && IsWordBoundary(AText, AAt + name.size()))
            return name.size();
    return 0;
}

// "</(?:head|style|...)\s*>" at AAt: the end of the tag, or NoPosition.
size_t InvisibleEndTagAt(std::string_view AText, size_t AAt)
{
    if (AText.compare(AAt, 2, "</") != 0)
        return NoPosition;
    for (std::string_view name : InvisibleElementNames)
        if (StartsWithIgnoreCase(AText, AAt + 2, name)) {
            size_t end = AAt + 2 + name.size();
            while (end < AText.size() && IsPatternSpace(AText[end]))
                ++end;
            CountScanWork(end - AAt);
            if (end < AText.size() && AText[end] == '>')
                return end + 1;
        }
    return NoPosition;
}

}

// "<(?:head|style|script|noscript|template|title|svg|canvas)\b[^>]*>.*?</(?:the same
// names)\s*>" by a blank.
std::string RemoveInvisibleElements(std::string_view AText)
{
    auto tagEnd = CharacterSearch(AText, '>');
    auto findEndTag = [AText](size_t AFrom) -> std::pair<size_t, size_t> {
        for (size_t at = AText.find("</", AFrom); at != NoPosition; at = AText.find("</", at + 1)) {
            const size_t end = InvisibleEndTagAt(AText, at);
            if (end != NoPosition) {
                CountScanWork(at - AFrom);
                return {at, end};
            }
        }
        CountScanWork(AText.size() - std::min(AFrom, AText.size()));
        return {NoPosition, NoPosition};
    };
    TForwardSearch<decltype(findEndTag)> endTag(findEndTag);
    TRangeReplacer out(AText, " ");
    size_t position = 0;
    for (;;) {
        const size_t open = NextOpening(AText, position);
        if (open == NoPosition)
            break;
        const size_t name = InvisibleNameAt(AText, open + 1);
        if (name == 0) {
            position = open + 1;
            continue;
        }
        const size_t close = tagEnd.From(open + 1 + name).first;
        if (close == NoPosition)
            break;
        const auto [endOpen, endClose] = endTag.From(close + 1);
        if (endOpen == NoPosition)
            break;
        out.Replace(open, endClose);
        position = endClose;
    }
    return out.Finish();
}

namespace {


// "aria-hidden\s*=\s*["']true["']" (ignoring case) at AAt, after a \b.
bool AriaHiddenAt(std::string_view AText, size_t AAt)
{
    if (!StartsWithIgnoreCase(AText, AAt, "aria-hidden") || !IsWordBoundary(AText, AAt))
        return false;
    size_t at = AAt + 11;
    while (at < AText.size() && IsPatternSpace(AText[at]))
        ++at;
    if (at >= AText.size() || AText[at] != '=')
        return false;
    ++at;
    while (at < AText.size() && IsPatternSpace(AText[at]))
        ++at;
    CountScanWork(at - AAt);
    if (at >= AText.size() || (AText[at] != '"' && AText[at] != '\''))
        return false;
    ++at;
    if (!StartsWithIgnoreCase(AText, at, "true"))
        return false;
    at += 4;
    return at < AText.size() && (AText[at] == '"' || AText[at] == '\'');
}

bool IsNameCharacter(char c)
{
    return IsWordCharacter(c) || c == ':' || c == '-';
}

}

// "<([a-z][\w:-]*)\b[^>]*\baria-hidden\s*=\s*["']true["'][^>]*>.*?</\1\s*>" by a blank:
// elements hidden from screen readers, with their content.
std::string RemoveAriaHiddenElements(std::string_view AText)
{
    if (Core::AsciiFindIgnoreCase(AText, "aria-hidden") == NoPosition)
        return std::string(AText);
    // Every end tag "</name\s*>" by its lower-case name, in text order.
    std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> endTags;
    for (size_t at = AText.find("</"); at != NoPosition; at = AText.find("</", at + 2)) {
        size_t end = at + 2;
        if (end >= AText.size() || !IsAsciiLetter(AText[end]))
            continue;
        while (end < AText.size() && IsNameCharacter(AText[end]))
            ++end;
        const size_t nameEnd = end;
        while (end < AText.size() && IsPatternSpace(AText[end]))
            ++end;
        CountScanWork(end - at);
        if (end < AText.size() && AText[end] == '>' && nameEnd - at - 2 <= LongestHiddenElementName)
            endTags[AsciiLowerCase(AText.substr(at + 2, nameEnd - at - 2))].emplace_back(at, end + 1);
    }
    auto tagEnd = CharacterSearch(AText, '>');
    // The last "aria-hidden" attribute of the tag that ends at a ">" (NoPosition when the
    // tag has none); the tag is everything after the ">" before it.
    size_t attributeTagEnd = NoPosition;
    size_t attributeAt = NoPosition;
    size_t previousTagEnd = 0;
    auto lastAttributeBefore = [&](size_t AClose) {
        if (attributeTagEnd == AClose)
            return attributeAt;
        const size_t from = attributeTagEnd == NoPosition ? previousTagEnd : attributeTagEnd + 1;
        attributeAt = NoPosition;
        for (size_t at = Core::AsciiFindIgnoreCase(AText.substr(0, AClose), "aria-hidden", from); at != NoPosition;
             at = Core::AsciiFindIgnoreCase(AText.substr(0, AClose), "aria-hidden", at + 1))
            if (AriaHiddenAt(AText, at))
                attributeAt = at;
        CountScanWork(AClose - std::min(from, AClose));
        attributeTagEnd = AClose;
        return attributeAt;
    };
    TRangeReplacer out(AText, " ");
    std::string name;
    size_t position = 0;
    for (;;) {
        const size_t open = NextOpening(AText, position);
        if (open == NoPosition)
            break;
        position = open + 1;
        if (open + 1 >= AText.size() || !IsAsciiLetter(AText[open + 1]))
            continue;
        size_t nameEnd = open + 2;
        while (nameEnd < AText.size() && IsNameCharacter(AText[nameEnd]))
            ++nameEnd;
        CountScanWork(nameEnd - open);
        const size_t close = tagEnd.From(nameEnd).first;
        if (close == NoPosition)
            break; // no later tag is closed either
        const size_t attribute = lastAttributeBefore(close);
        previousTagEnd = close + 1;
        if (attribute == NoPosition) {
            position = nameEnd;
            continue;
        }
        // The name as the expression backtracks over it: the longest that ends at a
        // word boundary and still leaves the attribute after it, with an end tag ahead.
        bool removed = false;
        for (size_t length = std::min(nameEnd - open - 1, LongestHiddenElementName); length >= 1 && !removed; --length) {
            const size_t end = open + 1 + length;
            if (!IsWordBoundary(AText, end) || end > attribute)
                continue;
            name = AsciiLowerCase(AText.substr(open + 1, length));
            const auto found = endTags.find(name);
            if (found == endTags.end())
                continue;
            const auto& positions = found->second;
            const auto next = std::lower_bound(positions.begin(), positions.end(), std::pair<size_t, size_t>(close + 1, 0));
            CountScanWork(length);
            if (next == positions.end())
                continue;
            out.Replace(open, next->second);
            position = next->second;
            removed = true;
        }
        if (!removed)
            position = nameEnd;
    }
    return out.Finish();
}

// "<[^>]+>" by a blank.
std::string RemoveTags(std::string_view AText)
{
    TRangeReplacer out(AText, " ");
    size_t position = 0;
    for (;;) {
        const size_t open = AText.find('<', position);
        if (open == NoPosition || open + 1 >= AText.size()) {
            CountScanWork(AText.size() - position);
            break;
        }
        if (AText[open + 1] == '>') {
            CountScanWork(open + 2 - position);
            position = open + 1;
            continue;
        }
        const size_t close = AText.find('>', open + 2);
        CountScanWork((close == NoPosition ? AText.size() : close + 1) - position);
        if (close == NoPosition)
            break;
        out.Replace(open, close + 1);
        position = close + 1;
    }
    return out.Finish();
}

}
