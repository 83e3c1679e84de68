/*
 * Reads sizes out of raw markup text and answers yes-or-no questions about images and text
 * fragments. The element height joins two of the readers: the inline style is searched first, and
 * the length parser sees the height attribute only when no inline height is declared. The two
 * pixel tests share one body, the stricter adding a check on the size. The three length functions
 * are thin wrappers around one comment-skipping counter and differ in the bound they pass.
 */
#include "HtmlViewer/Layout/LayoutInput.h"

#include <algorithm>
#include <cstdint>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiFindIgnoreCase;
    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    // Compares exactly, so callers pass text already in lower case.
    bool IsOneOf(std::string_view AText, std::initializer_list<std::string_view> AWords)
    {
        return std::find(AWords.begin(), AWords.end(), AText) != AWords.end();
    }

}

float Layout::ParseCssLengthPx(std::string_view AText, float AFallback)
{
    std::string text(Trim(AText));
    if (text.empty())
        return AFallback;
    if (IsOneOf(AsciiLowerCase(text), { "auto", "none", "inherit", "initial", "unset", "revert" }))
        return 0;
    size_t px = AsciiFindIgnoreCase(text, "px", 0);
    if (px != std::string::npos)
        text.erase(px, 2);
    // Tested before the number is parsed, so "50%" gives the fallback and not the 0 of unreadable
    // text.
    if (text.find('%') != std::string::npos)
        return AFallback;
    float value = 0;
    if (!TryStrToFloatInvariant(text, value))
        return 0;
    // Any number that parses comes back as at least 1, even "0"; a result of 0 comes from a
    // keyword, unreadable text or the fallback.
    return std::clamp(value, 1.0f, 32768.0f);
}

bool TryGetLastInlineDeclaration(std::string_view AStyle, std::string_view AName, std::string& AValue)
{
    bool found = false;
    size_t at = 0;
    while (at < AStyle.size()) {
        size_t end = AStyle.find(';', at);
        std::string_view part = AStyle.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        size_t colon = part.find(':');
        if (colon != std::string_view::npos && AsciiLowerCase(Trim(part.substr(0, colon))) == AName) {
            // Each match overwrites the one before, so "height:10px; HEIGHT: 20px" yields "20px".
            // Without a match AValue keeps what the caller had in it.
            AValue = std::string(Trim(part.substr(colon + 1)));
            found = true;
        }
        // Needed before the step below: npos + 1 wraps to 0 and the scan would start over without
        // end.
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return found;
}

float GetStyleHeightPx(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle)
{
    if (AElement == nullptr)
        return 0;
    std::string value;
    bool declared = TryGetLastInlineDeclaration(AElement->Attr("style"), "height", value);
    // The declared text only decides between a keyword and a length; the number itself comes from
    // AStyle. Even "height:auto" keeps the height attribute from being read.
    if (declared) {
        value = AsciiLowerCase(value);
        size_t important = value.find("!important");
        // Removes the 10 characters of "!important", so that "auto !important" is still recognised
        // as a keyword.
        if (important != std::string::npos)
            value.erase(important, 10);
        value = std::string(Trim(value));
        if (IsOneOf(value, { "auto", "none", "inherit", "initial", "unset", "revert", "revert-layer" }))
            return 0;
        return std::max(0.0f, AStyle.HeightPx);
    }
    std::string attribute = AElement->Attr("height");
    return attribute.empty() ? 0 : Layout::ParseCssLengthPx(attribute, 0);
}

bool IsTrackingPixelImage(float AWidth, float AHeight, std::string_view AUrl, std::string_view AAlt)
{
    std::string url = AsciiLowerCase(Trim(AUrl));
    // One small side is enough, and a size of 0 counts as small here.
    if (url.empty() || !(AWidth <= 1 || AHeight <= 1))
        return false;
    bool marked = url.find("track") != std::string::npos || url.find("/q/") != std::string::npos
        || url.find("open") != std::string::npos;
    return marked && Trim(AAlt).empty();
}

bool IsStatedTrackingPixelImage(float AWidth, float AHeight, std::string_view AUrl, std::string_view AAlt)
{
    // A 0 by 0 image stops here although the looser test would accept its size; 1 by 0 goes on.
    bool small = (AWidth > 0 && AWidth <= 1) || (AHeight > 0 && AHeight <= 1);
    return small && IsTrackingPixelImage(AWidth, AHeight, AUrl, AAlt);
}

bool ContainsAnyText(std::string_view AText, std::initializer_list<std::string_view> AFragments)
{
    for (std::string_view fragment : AFragments)
        if (!fragment.empty() && AsciiFindIgnoreCase(AText, fragment, 0) != std::string_view::npos)
            return true;
    return false;
}

namespace {

// The UTF-16 length of AHtml outside complete comments, counted until it reaches ABound
// (the result may then pass it by a few units).
size_t CommentFreeLengthUpTo(std::string_view AHtml, size_t ABound)
{
    size_t length = 0;
    size_t at = 0;
    while (at < AHtml.size() && length < ABound) {
        size_t open = AHtml.find("<!--", at);
        // The search starts behind the four characters of the opening, so the dashes in "<!-->"
        // cannot also serve as its end. For "ab<!--x-->cd" the parts "ab" and "cd" are counted, 4
        // units in all.
        size_t close = open == std::string_view::npos ? std::string_view::npos : AHtml.find("-->", open + 4);
        // No complete comment from here on: the rest counts as it stands.
        const std::string_view part = close == std::string_view::npos ? AHtml.substr(at) : AHtml.substr(at, open - at);
        // The loop condition keeps length below ABound, so the remaining bound cannot wrap below
        // zero.
        length += Utf16LengthUpTo(part, ABound - length);
        if (close == std::string_view::npos)
            break;
        at = close + 3;
    }
    return length;
}

}

size_t TextLengthWithoutComments(std::string_view AHtml) { return CommentFreeLengthUpTo(AHtml, SIZE_MAX); }

size_t TextLengthWithoutCommentsUpTo(std::string_view AHtml, size_t ABound) { return CommentFreeLengthUpTo(AHtml, ABound); }

bool TextLengthWithoutCommentsExceeds(std::string_view AHtml, size_t ALimit)
{
    // Counting to one past the limit tells "equal" from "more". SIZE_MAX is answered first because
    // adding 1 would wrap it to 0, and no length can exceed it.
    return ALimit != SIZE_MAX && CommentFreeLengthUpTo(AHtml, ALimit + 1) > ALimit;
}

}
