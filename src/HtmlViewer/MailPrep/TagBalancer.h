#pragma once

// Single-pass repairs of broken mail markup, done on the token stream before the DOM
// parser sees it: RepairTableStructure moves stray content of table sections and rows
// into synthetic cells, BalanceHtmlTags closes what is open, drops end tags that close
// nothing and keeps inline formatting from spanning tables and lists. Also the token
// functions and the start-tag reader that the markup clean-ups share.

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

// Reads a start tag: its lower-case name, its attributes (names lower case; attributes
// without a value or with an empty one are absent; a repeated name keeps its last
// value) and whether it ends with "/>". False for end tags, comments, declarations
// and processing instructions, and for a tag without a name.
bool ParseStartTag(std::string_view AToken, std::string& AName, TTagAttributes& AAttributes, bool& ASelfClosing);
int IndexOfAttribute(const TTagAttributes& AAttributes, std::string_view AName);

std::string BalanceHtmlTags(std::string_view AHtml);
std::string RepairTableStructure(std::string_view AHtml);

}
