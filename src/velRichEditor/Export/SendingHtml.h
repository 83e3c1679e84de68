#pragma once

// The HTML editor's document as it goes out in a message. The editing HTML keeps the
// editor's own marks (object ids, anchors and wrap modes, caret placeholders, scaffold and
// list marks, tab spans' values) so that a draft opens again as it was; a recipient gets
// none of them: the HTML for sending has no "data-vel-" attribute and no styling span that
// carries nothing, and its plain-text alternative keeps the marks a reader needs to see
// the structure (list markers, numbers and the quote marks of quoted text).

#include <string>
#include <string_view>

namespace velRichEditor {

// The editing HTML without the editor's attributes, placeholders and empty or bare spans.
// The layout CSS of objects stays in their style attributes.
std::string HtmlForSending(std::string_view AEditingHtml);

// Two comments (their text between "<!--" and "-->") that open and close a quote in the
// editing HTML, wherever in the tree each stands; empty: none.
struct TPlainTextQuoteComments {
  std::string_view Start;
  std::string_view End;
};

// The plain text of the editing HTML: a line per block and line break, "- " before each
// item of a bullet list and "N. " before each item of a numbered one (from its start
// value), two blanks more for each level of list nesting, "> " before each line of quoted
// text (once per quote level: a blockquote, or the text between the quote comments),
// table cells separated by a tab. Preformatted text (pre, or white-space pre, pre-wrap or
// pre-line) keeps its line breaks, and pre and pre-wrap their blanks. A link is written as
// its text followed by its address in angle brackets, unless the text is the address.
// Lines end with "\r\n".
std::string PlainTextForSending(std::string_view AEditingHtml, const TPlainTextQuoteComments& AQuote = {});

}  // namespace velRichEditor
