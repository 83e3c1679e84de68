#pragma once

// Small readers of layout input: lengths and heights written in attributes and inline
// styles, the tracking-pixel test, a fragment test for class and style texts, and the
// size of a document without its comments.

#include <initializer_list>
#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;

namespace Layout {

    // A pixel length as mail markup writes it in attributes: empty gives AFallback,
    // a CSS keyword (auto, none, inherit, initial, unset, revert) 0, a percentage
    // AFallback, text that is no number 0; "px" in any case is dropped and the number
    // is held to 1..32768.
    float ParseCssLengthPx(std::string_view AText, float AFallback);

}

// The value (trimmed) of the last declaration of AName (lower case) in an inline style
// text; false when there is none. Names compare ASCII case folded.
bool TryGetLastInlineDeclaration(std::string_view AStyle, std::string_view AName, std::string& AValue);

// The height of an element: when its style attribute declares a height (the last one
// wins), 0 for a keyword and the resolved height otherwise; else its height attribute.
float GetStyleHeightPx(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle);

// An image at most 1 px wide or high whose address holds "track", "/q/" or "open"
// (any case) and that has no alt text.
bool IsTrackingPixelImage(float AWidth, float AHeight, std::string_view AUrl, std::string_view AAlt);

// A tracking pixel whose markup states the small size (a width or height above 0 and
// at most 1): the stricter test for images outside table cells, where an image without
// any size is left alone.
bool IsStatedTrackingPixelImage(float AWidth, float AHeight, std::string_view AUrl, std::string_view AAlt);

// Whether any non-empty fragment occurs in AText, ASCII case folded.
bool ContainsAnyText(std::string_view AText, std::initializer_list<std::string_view> AFragments);

// UTF-16 length of the text with every "<!--" ... "-->" removed (the shortest match).
size_t TextLengthWithoutComments(std::string_view AHtml);
// TextLengthWithoutComments(AHtml) > ALimit, counting no further than past the limit
// (the containers of a long mail hold most of it).
bool TextLengthWithoutCommentsExceeds(std::string_view AHtml, size_t ALimit);
// TextLengthWithoutComments(AHtml), counted until it reaches ABound (the count then is at
// least ABound, not the full one).
size_t TextLengthWithoutCommentsUpTo(std::string_view AHtml, size_t ABound);

}
