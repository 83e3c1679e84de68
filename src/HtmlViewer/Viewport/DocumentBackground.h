#pragma once

// The page colour of a mail document, read from its raw HTML text. Newsletters usually
// paint their page colour on the body element or on a full-width wrapper (often the
// table and cell with the ids "bodyTable" and "bodyCell") rather than on the canvas; the
// viewer fills its whole background with that colour, so that the margins around the
// mail's content match the mail. The search works on the text with regular expressions
// and simple scans and needs no document tree.

#include "HtmlViewer/Text/LayoutTokens.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace HtmlViewer {

// The first of, in this order: the body start tag; CSS rules for "body"; the start tag
// with id "bodyCell", then "bodyTable"; CSS rules for "#bodyCell", "#bodyTable" and
// "html"; the start tag of a wrapper that is the body's only content and has no width
// in pixels (a box of its own on the page, as a 600-px table is). Opaque white when
// none of them names a colour.
TAlphaColor TryExtractDocumentBackgroundColor(std::string_view AHtml);

// The value of an attribute in a start tag (trimmed); empty when absent. A plain search
// for the name followed by "=", so a longer name ending in it matches too.
std::string GetHtmlAttributeValue(std::string_view ATag, std::string_view AName);
// The colour of one property in a declaration list; the first declaration of that name
// decides, and a value that is not a colour fails.
bool TryGetStyleBackgroundColor(std::string_view ADeclarations, std::string_view AProperty, TAlphaColor& AColor);
bool TryGetBodyTagBackgroundColor(std::string_view AHtml, TAlphaColor& AColor);
bool TryGetElementIdBackgroundColor(std::string_view AHtml, std::string_view AId, TAlphaColor& AColor);
// The last rule outside any block (media queries) whose selector list holds ASelector.
bool TryGetCssRuleBackgroundColor(std::string_view AHtml, std::string_view ASelector, TAlphaColor& AColor);
// The body's only content, unless its start tag gives it a width in pixels.
bool TryGetBodyWrapperBackgroundColor(std::string_view AHtml, TAlphaColor& AColor);
bool HasPixelWidth(std::string_view ATag);
// The brace depth of CSS text before APosition, strings and parentheses respected.
int CssBraceDepthAt(std::string_view ACss, size_t APosition);

}
