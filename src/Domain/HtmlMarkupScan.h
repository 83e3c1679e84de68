#pragma once

// The markup removals of the plain text of HTML mail, as scans. Each does what its
// regular expression (written beside it; "(?is)", ASCII \w, \s and \b) does with a
// global replacement by one blank, in one pass that never restarts: a search that found
// nothing ahead of one position finds nothing ahead of a later one either, and a result
// that still lies ahead is reused. Hostile markup (thousands of unclosed openings, or
// one ">" at the very end) therefore costs time linear in its length, where the
// expressions scan to the end of the text from every opening.

#include <cstddef>
#include <string>
#include <string_view>

namespace Velmora::Domain {

inline constexpr size_t NoPosition = std::string::npos;

// Writes the text with the given ranges (ascending, not overlapping) replaced by AWith.
class TRangeReplacer {
public:
    TRangeReplacer(std::string_view AText, std::string_view AWith)
        : FText(AText)
        , FWith(AWith)
    {
    }

    void Replace(size_t ABegin, size_t AEnd)
    {
        FOut.append(FText.substr(FCopied, ABegin - FCopied));
        FOut.append(FWith);
        FCopied = AEnd;
    }

    std::string Finish()
    {
        if (FCopied == 0 && FOut.empty())
            return std::string(FText);
        FOut.append(FText.substr(FCopied));
        return std::move(FOut);
    }

private:
    std::string_view FText;
    std::string_view FWith;
    std::string FOut;
    size_t FCopied = 0;
};

// "<!--.*?-->".
std::string RemoveComments(std::string_view AText);
// "<(?:head|style|script|noscript|template|title|svg|canvas)\b[^>]*>.*?</(?:the same
// names)\s*>".
std::string RemoveInvisibleElements(std::string_view AText);
// "<([a-z][\w:-]*)\b[^>]*\baria-hidden\s*=\s*["']true["'][^>]*>.*?</\1\s*>": elements
// hidden from screen readers, with their content. Names longer than
// LongestHiddenElementName are not looked for.
inline constexpr size_t LongestHiddenElementName = 256;
std::string RemoveAriaHiddenElements(std::string_view AText);
// "<[^>]+>".
std::string RemoveTags(std::string_view AText);

}
