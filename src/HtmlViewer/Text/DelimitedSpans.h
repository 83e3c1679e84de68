#pragma once

// Replacing the spans that a lazy expression "(?is)OPEN.*?CLOSE" matches, with literal
// OPEN and CLOSE, in one pass over the text. The expression would try every OPEN of a
// text and scan to its end each time an OPEN has no CLOSE after it; here the first OPEN
// without a CLOSE ends the pass, since no later one can have a CLOSE either.

#include <functional>
#include <string>
#include <string_view>

namespace HtmlViewer {

// Whether the OPEN found at AAt (a byte offset into AText) starts a span; an OPEN that
// does not is passed over, as a failed look-ahead or word boundary would be.
using TSpanOpenerTest = std::function<bool(std::string_view AText, size_t AAt)>;

// Both literals are matched ignoring ASCII case; every span becomes AReplacement. The
// CLOSE is looked for after the whole OPEN, so "<!-->" is no complete comment.
void ReplaceDelimitedSpansIn(std::string& AText, std::string_view AOpen, std::string_view AClose,
    std::string_view AReplacement, const TSpanOpenerTest& AAccepts = {});

// "(?is)<!--.*?-->" by AReplacement.
void ReplaceHtmlCommentsIn(std::string& AText, std::string_view AReplacement);

}
