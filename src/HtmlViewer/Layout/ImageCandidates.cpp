/*
 * Finds the one address from which an image or picture element is loaded. ReadImageSourceUrl first
 * settles the wanted width, from the caller, the sizes attribute or the inner img, then asks the
 * picture's sources and after them the element itself. Both go through ReadFromAttributes, which
 * lets ChooseSrcsetCandidate pick from a source set before it tries the plain attributes. An empty
 * address or a width of 0 means "none found" and passes the question on to the next step.
 */
#include "HtmlViewer/Layout/ImageCandidates.h"

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    // Only the text is lower-cased, so the suffix has to be given in lower case.
    bool EndsWithIgnoreCase(std::string_view AText, std::string_view ASuffix)
    {
        return AText.size() >= ASuffix.size()
            && AsciiLowerCase(AText.substr(AText.size() - ASuffix.size())) == ASuffix;
    }

    // A decimal number with a full stop; ADefault when the text is none.
    float DecimalOr(std::string_view AText, float ADefault)
    {
        float value = 0;
        return TryStrToFloatInvariant(AText, value) ? value : ADefault;
    }

    // The order is the priority. src stands last because lazily loaded images often keep a mere
    // placeholder there and the real address in a data attribute.
    constexpr std::string_view PictureSourceAttributes[] = { "data-src", "data-lazy-src", "data-actualsrc",
        "data-original", "data-orig-src", "data-fallback-src", "src" };
    constexpr std::string_view ImageAttributes[] = { "data-src", "data-lazy-src", "data-actualsrc", "data-original",
        "data-orig-src", "original", "data-image", "data-url", "data-fallback-src", "data-src-retina", "src" };

    // A source set first, then the plain address attributes in their order.
    template <size_t N>
    std::string ReadFromAttributes(const THtmlNode* ANode, float AWantedWidth, const std::string_view (&AAttributes)[N])
    {
        for (std::string_view name : { std::string_view("srcset"), std::string_view("data-srcset") }) {
            std::string url = ChooseSrcsetCandidate(ANode->Attr(name), AWantedWidth);
            if (!url.empty())
                return url;
        }
        for (std::string_view name : AAttributes) {
            std::string url = CleanImageCandidateUrl(ANode->Attr(name));
            if (!url.empty())
                return url;
        }
        return {};
    }

}

// Line breaks and tabs are removed inside the text too, which rejoins an address folded over
// several lines; inner spaces stay, as a source set needs them to separate its descriptors. One
// matching pair of quotes is taken off, and the second trim removes blanks that stood inside them.
std::string CleanImageCandidateUrl(std::string_view AText)
{
    std::string text;
    for (char c : Trim(AText))
        if (c != '\r' && c != '\n' && c != '\t')
            text += c;
    if (text.size() > 1 && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        text = text.substr(1, text.size() - 2);
    return std::string(Trim(text));
}

// The result is a view into the argument and lives only as long as that text. "1.5x" gives "1.5";
// a sign is not accepted, so "-2" gives an empty view.
std::string_view ReadLeadingNumber(std::string_view AText)
{
    size_t length = 0;
    while (length < AText.size() && ((AText[length] >= '0' && AText[length] <= '9') || AText[length] == '.'))
        ++length;
    return AText.substr(0, length);
}

// Only the last entry is read, which by convention is the one without a media condition:
// "(max-width: 600px) 100vw, 50vw" at a viewport of 600 gives 300. 0 means that no width could be
// told.
float ResolveSizesWidth(std::string_view ASizes, float AViewportWidth)
{
    if (Trim(ASizes).empty())
        return 0;
    // Relative sizes are taken from at least 320 px, so 100vw at a viewport of 200 gives 320.
    float reference = std::max(320.0f, AViewportWidth);
    size_t comma = ASizes.rfind(',');
    std::string_view piece = Trim(comma == std::string_view::npos ? ASizes : ASizes.substr(comma + 1));
    if (piece.empty())
        return 0;
    // Cuts off a media condition before the size. An expression such as "calc(100vw - 40px)" ends
    // with the bracket, so nothing is left and the result is 0.
    size_t close = piece.find(')');
    if (close != std::string_view::npos)
        piece = Trim(piece.substr(close + 1));
    std::string_view number = ReadLeadingNumber(piece);
    if (number.empty())
        return 0;
    if (EndsWithIgnoreCase(piece, "vw") || EndsWithIgnoreCase(piece, "%"))
        return std::max(1.0f, static_cast<float>(double(DecimalOr(number, 100)) / 100.0 * reference));
    if (!EndsWithIgnoreCase(piece, "px") && piece.find(' ') != std::string_view::npos)
        return 0;
    return std::max(1.0f, DecimalOr(number, 0));
}

// Each candidate gets a score and the lowest wins; on a tie the earlier one stays. An empty result
// means there was no usable candidate.
std::string ChooseSrcsetCandidate(std::string_view ASrcset, float AWantedWidth)
{
    std::string best;
    float bestScore = 1e30f;
    size_t at = 0;
    while (at <= ASrcset.size()) {
        size_t comma = ASrcset.find(',', at);
        std::string_view rawPiece = ASrcset.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        // Moving past the end of the text is what ends the loop after the last piece, since a
        // position equal to the size still counts as a piece.
        at = comma == std::string_view::npos ? ASrcset.size() + 1 : comma + 1;
        std::string piece = CleanImageCandidateUrl(rawPiece);
        if (piece.empty())
            continue;
        std::string url;
        std::string descriptor;
        int tokens = 0;
        size_t position = 0;
        // The first token is the address and the second its descriptor; repeated spaces give empty
        // tokens, which are not counted, and anything after the second is ignored.
        while (position < piece.size() && tokens < 2) {
            size_t space = piece.find(' ', position);
            std::string_view token = Trim(std::string_view(piece).substr(
                position, space == std::string::npos ? std::string::npos : space - position));
            position = space == std::string::npos ? piece.size() : space + 1;
            if (token.empty())
                continue;
            if (tokens++ == 0)
                url = CleanImageCandidateUrl(token);
            else
                descriptor = std::string(token);
        }
        if (url.empty())
            continue;
        // A candidate without a readable descriptor keeps these values and counts as 1x.
        float density = 1;
        float width = 0;
        std::string_view number = ReadLeadingNumber(descriptor);
        if (!number.empty()) {
            if (EndsWithIgnoreCase(descriptor, "x"))
                density = std::max(0.1f, DecimalOr(number, 1));
            else if (EndsWithIgnoreCase(descriptor, "w"))
                width = std::max(1.0f, DecimalOr(number, 0));
        }
        float score;
        // Too wide beats too narrow: for a wanted 600, 800w scores 200, 1200w scores 600 and 400w
        // scores 100200, so 800w is taken. With no wanted width the smallest image wins, and among
        // densities the one nearest to 1x.
        if (width > 0 && AWantedWidth > 0)
            score = width >= AWantedWidth ? width - AWantedWidth : AWantedWidth - width + 100000;
        else if (width > 0)
            score = width + 10000;
        else
            score = std::fabs(density - 1);
        if (score < bestScore) {
            bestScore = score;
            best = std::move(url);
        }
    }
    return best;
}

// Goes through the source children in document order and stops at the first that yields an
// address, so a later source is not compared with it.
std::string ReadPictureSourceUrl(const THtmlNode* APicture, float AWantedWidth)
{
    if (APicture == nullptr)
        return {};
    for (int i = 0; i < APicture->Children.Count(); ++i) {
        const THtmlNode* source = APicture->Children[i];
        if (!source->IsTag("source"))
            continue;
        std::string url = ReadFromAttributes(source, AWantedWidth, PictureSourceAttributes);
        if (!url.empty())
            return url;
    }
    return {};
}

std::string ReadImageSourceUrl(const THtmlNode* AImage, float AWantedWidth)
{
    if (AImage == nullptr || AImage->Kind != hnElement)
        return {};
    // The caller's width has priority; 600 is only the viewport against which relative sizes are
    // resolved. If the width stays 0, the choice from a source set is made without a target.
    float wanted = AWantedWidth;
    if (wanted <= 0)
        wanted = ResolveSizesWidth(AImage->Attr("sizes"), 600);
    bool isPicture = AImage->IsTag("picture");
    // A picture seldom states a size itself, so its first img child is asked, by width attribute
    // and then by sizes. The loop ends there even if that img gives nothing.
    if (wanted <= 0 && isPicture) {
        for (int i = 0; i < AImage->Children.Count(); ++i) {
            const THtmlNode* child = AImage->Children[i];
            if (!child->IsTag("img"))
                continue;
            wanted = DecimalOr(child->Attr("width"), 0);
            if (wanted <= 0)
                wanted = ResolveSizesWidth(child->Attr("sizes"), 600);
            break;
        }
    }
    std::string url;
    if (isPicture)
        url = ReadPictureSourceUrl(AImage, wanted);
    else if (AImage->IsTag("img") && AImage->Parent != nullptr && AImage->Parent->IsTag("picture"))
        url = ReadPictureSourceUrl(AImage->Parent, wanted);
    if (url.empty())
        url = ReadFromAttributes(AImage, wanted, ImageAttributes);
    return url;
}

}
