#pragma once

// Single-pass repairs of broken mail markup, done on the token stream before the DOM
// parser sees it: RepairTableStructure moves stray content of table sections and rows
// into synthetic cells, BalanceHtmlTags closes what is open, drops end tags that close
// nothing and keeps inline formatting from spanning tables and lists. Also the token
// functions and the start-tag reader that the markup clean-ups share.

#include "Core/ScanWork.h"
#include "Core/Utf8.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HtmlViewer {

// One token of mail markup: a tag ("<...>") or a run of text.
struct TMarkupToken {
    bool IsTag = false;
    std::string Text;
};

// Splits markup into tag and text tokens. A tag runs from "<" to the next ">"; a "<"
// that cannot start a tag (not followed by a letter, "/", "!" or "?", or with no ">"
// after it) is text and comes out escaped as "&lt;", so no text is ever lost. Linear
// in the size of the input.
std::vector<TMarkupToken> TokenizeMarkup(std::string_view AHtml);
// The same tokens, handed to AOnToken one by one as (is a tag, text) without building
// the list; the text is valid only during the call.
void ForEachMarkupToken(std::string_view AHtml, const std::function<void(bool, std::string_view)>& AOnToken);

// An open element of a repair stack.
struct TOpenRepairTag {
    std::string TagName;         // lower case
    std::string StartToken;      // the start tag as it stood in the input
    std::string SyntheticSuffix; // end tags written after this element's own end tag
    int SyntheticWrapperCount = 0;
};

using TTagAttributes = std::vector<std::pair<std::string, std::string>>;

bool IsVoidRepairTag(std::string_view ALowerName);
bool IsInlineFormattingTag(std::string_view ALowerName);
bool IsReopenableTag(std::string_view ALowerName);
bool IsBlockRepairTag(std::string_view ALowerName);
bool IsTableRepairTag(std::string_view ALowerName);
bool IsFormattingBoundaryTag(std::string_view ALowerName);

// The lower-case name of a tag token ("!--" for a comment, "!doctype" for a doctype),
// possibly empty.
std::string ExtractTagName(std::string_view AToken);
bool IsEndTagToken(std::string_view AToken);
bool IsSelfClosingToken(std::string_view AToken);

// Innermost open element named AName (ignoring case), or -1.
int FindLastOpenTag(const std::vector<TOpenRepairTag>& AStack, std::string_view AName);

// Reads a start tag: its lower-case name and whether it ends with "/>"; each attribute's
// name (as written) and value (without its quotes; empty when it has none) go to
// AOnAttribute in the tag's order. False for end tags, comments, declarations and
// processing instructions, and for a tag without a name.
template <typename TOnAttribute>
bool ScanStartTag(std::string_view AToken, std::string& AName, bool& ASelfClosing, TOnAttribute&& AOnAttribute)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    AName.clear();
    ASelfClosing = false;
    const std::string_view text = Velmora::Core::Trim(AToken);
    if (!text.starts_with("<") || text.starts_with("</") || text.starts_with("<!") || text.starts_with("<?"))
        return false;
    ASelfClosing = text.ends_with("/>");
    size_t i = 1;
    const size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    size_t start = i;
    while (i < n && !isSpace(text[i]) && text[i] != '/' && text[i] != '>')
        ++i;
    AName.assign(text.substr(start, i - start));
    for (char& c : AName)
        c = Velmora::Core::AsciiToLower(c);
    if (AName.empty())
        return false;
    while (true) {
        while (i < n && (isSpace(text[i]) || text[i] == '/'))
            ++i;
        if (i >= n || text[i] == '>')
            break;
        start = i;
        while (i < n && !isSpace(text[i]) && text[i] != '/' && text[i] != '=' && text[i] != '>')
            ++i;
        const std::string_view name = Velmora::Core::Trim(text.substr(start, i - start));
        if (name.empty())
            break;
        while (i < n && isSpace(text[i]))
            ++i;
        std::string_view value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isSpace(text[i]))
                ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                start = i;
                while (i < n && text[i] != quote)
                    ++i;
                value = text.substr(start, i - start);
                if (i < n)
                    ++i;
            } else {
                start = i;
                while (i < n && !isSpace(text[i]) && text[i] != '>')
                    ++i;
                value = text.substr(start, i - start);
            }
        }
        AOnAttribute(name, value);
    }
    Velmora::Core::CountScanWork(n);
    return true;
}

// ScanStartTag with the attributes kept: names lower case; attributes without a value or
// with an empty one are absent; a repeated name keeps its last value.
bool ParseStartTag(std::string_view AToken, std::string& AName, TTagAttributes& AAttributes, bool& ASelfClosing);
int IndexOfAttribute(const TTagAttributes& AAttributes, std::string_view AName);

std::string BalanceHtmlTags(std::string_view AHtml);
std::string RepairTableStructure(std::string_view AHtml);

}
