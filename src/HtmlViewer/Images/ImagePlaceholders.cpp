#include "HtmlViewer/Images/ImagePlaceholders.h"

#include "HtmlViewer/Text/TextMeasurement.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

std::string TrimSpaces(const std::string& AText)
{
    const size_t first = AText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = AText.find_last_not_of(" \t\r\n");
    return AText.substr(first, last - first + 1);
}

}

void DrawMissingImageIcon(IHtmlCanvas& ACanvas, const TRectF& ARect)
{
    const TRectF box { ARect.Left + 6, ARect.Top + 6, std::min(ARect.Right - 6, ARect.Left + 28),
        std::min(ARect.Bottom - 6, ARect.Top + 28) };
    if (box.Right - box.Left < 10 || box.Bottom - box.Top < 10)
        return;
    ACanvas.StrokeRect(box, 2, MissingImageIconColor, 1, false);
    ACanvas.DrawLine({ box.Left + 2, box.Top + 2 }, { box.Right - 2, box.Bottom - 2 }, MissingImageIconColor, 1, false, 1);
    ACanvas.DrawLine({ box.Left + 2, box.Bottom - 2 }, { box.Right - 2, box.Top + 2 }, MissingImageIconColor, 1, false, 1);
}

void DrawImagePlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& ACaption)
{
    ACanvas.FillRect(ARect, 2, ImagePlaceholderFillColor, 1);
    ACanvas.StrokeRect(ARect, 2, ImagePlaceholderStrokeColor, 1, false);
    const TRectF inner { ARect.Left + 6, ARect.Top + 6, ARect.Right - 6, ARect.Bottom - 6 };
    const float icon = std::min({ 22.0f, inner.Right - inner.Left, inner.Bottom - inner.Top });
    TRectF caption = inner;
    // Below 10 the icon routine draws nothing, so the caption keeps the full inner width. For a
    // 100 x 40 rectangle the inner box is 88 x 28, the icon 22, and the caption starts 6 + 22 + 6
    // = 34 from the left edge.
    if (icon >= 10) {
        DrawMissingImageIcon(ACanvas, { inner.Left - 6, inner.Top - 6, inner.Left + icon + 6, inner.Top + icon + 6 });
        caption.Left = inner.Left + icon + 6;
    }
    // Set before wrapping, because the line breaks and the line height are taken from the current
    // font.
    ACanvas.SetFont(CanvasFontSize(12), ACanvas.FontStyles(), std::string());
    ACanvas.SetFillColor(ImagePlaceholderTextColor);
    FillTextWordWrapped(ACanvas, caption, ACaption);
}

void DrawBrowserImageFallback(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AAltText,
    TAlphaColor AFontColor, float AFontSize, const std::string& AFontFamily)
{
    // The negated comparisons refuse a NaN extent as well as an empty or inverted rectangle.
    if (!(ARect.Right - ARect.Left > 0) || !(ARect.Bottom - ARect.Top > 0))
        return;
    DrawMissingImageIcon(ACanvas, { ARect.Left - 6, ARect.Top - 6, std::min(ARect.Right + 6, ARect.Left + 28),
        std::min(ARect.Bottom + 6, ARect.Top + 28) });
    if (TrimSpaces(AAltText).empty())
        return;
    const TRectF text { std::min(ARect.Right, ARect.Left + 18), ARect.Top, ARect.Right, ARect.Bottom };
    const std::string family = ResolveCanvasFontFamily(AFontFamily, AAltText);
    ACanvas.SetFont(CanvasFontSize(AFontSize > 0 ? AFontSize : 16), ACanvas.FontStyles(), family);
    // Only a zero alpha byte selects black; a partly transparent colour is used as given.
    ACanvas.SetFillColor((AFontColor >> 24) != 0 ? AFontColor : 0xFF000000);
    ACanvas.FillText(text, AAltText, hctaLeading, hctaCenter, mtdLtr, 1);
}

void FillTextWordWrapped(IHtmlCanvas& ACanvas, const TRectF& ARect, const std::string& AText)
{
    const float width = ARect.Right - ARect.Left;
    if (AText.empty() || !(width > 0) || !(ARect.Bottom > ARect.Top))
        return;
    // The line height of the font: the advance of one line of a tall glyph pair is not
    // what we need, so lines are spaced by 1.25 times the font size.
    const float lineHeight = std::max(1.0f, ACanvas.FontSize() * 1.25f);
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < AText.size()) {
        // Without a further space, end is the text's length and at moves past it, which ends the
        // loop. Leading or doubled spaces give empty words, skipped below, so a run of spaces
        // shrinks to one.
        const size_t end = std::min(AText.find(' ', at), AText.size());
        const std::string word = AText.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && ACanvas.TextWidth(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    float top = ARect.Top;
    for (const std::string& text : lines) {
        // Only the line's top is tested, so the last line may reach below the rectangle. At font
        // size 12 lines are 15 apart: a height of 28 takes lines at 0 and 15, not the third at 30.
        if (top >= ARect.Bottom)
            break;
        ACanvas.FillText({ ARect.Left, top, ARect.Right, top + lineHeight }, text, hctaLeading, hctaLeading, mtdLtr, 1);
        top += lineHeight;
    }
}

}
