#pragma once

// Drawing and shortening the texts of the painted mail views: emoji are drawn as images,
// one-line texts are cut with "…" at grapheme boundaries to fit their cell, and sender
// photos become small circular bitmaps, decoded once and cached.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/Graphemes.h"

#include <QtGui/QImage>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velmora::Domain {
struct TMailMessage;
}

namespace Velmora::UI {

// The family list with the emoji fonts appended ("Tervane Sans" when blank), unless it
// names an emoji or symbol font already.
std::string FontFamilyWithEmojiFallback(std::string_view AFamilies);

// Runs of texts drawn since the last snapshot, by the exact text.
class TTextRunCache {
public:
    const std::vector<HtmlViewer::TEmojiTextRun>& GetTextRuns(const std::string& AText);
    void Clear() { FRuns.clear(); }
    size_t Size() const { return FRuns.size(); }

private:
    std::unordered_map<std::string, std::vector<HtmlViewer::TEmojiTextRun>> FRuns;
};

// Draws a text holding at least one emoji with the emoji as images, in one line or
// wrapped at blanks and line breaks (no ellipsis; the rectangle clips). False, drawing
// nothing, when the text or rectangle is empty or no run is an emoji.
bool TryDrawEmojiText(HtmlViewer::IHtmlCanvas& ACanvas, const HtmlViewer::TRectF& ARect,
    const std::vector<HtmlViewer::TEmojiTextRun>& ARuns, const std::string& AFamily, float ASize,
    HtmlViewer::THtmlFontStyles AStyles, HtmlViewer::TAlphaColor AColor, bool AWordWrap,
    HtmlViewer::THtmlCanvasTextAlign AAlign, float AOpacity);

// The width of a text with the canvas's current font, emoji counted as squares of the
// font size.
float MeasureListText(HtmlViewer::IHtmlCanvas& ACanvas, std::string_view AText);
// One line that fits AMaxWidth with the canvas's current font: line breaks become blanks,
// the ends are trimmed, and a text too wide keeps as many whole grapheme clusters as fit
// before "…" (the ellipsis alone at least).
std::string TruncateText(HtmlViewer::IHtmlCanvas& ACanvas, std::string_view AText, float AMaxWidth);

// The centred square of an image scaled to ASide × ASide (fast scaling), everything outside
// the inscribed circle made transparent with its colour kept. Null for an empty image.
QImage MakeCircularPhoto(const QImage& ASource, int ASide);

// The message list's sender photos: 64 × 64 circles by photo key (path "|" version), at
// most 128, and at most 128 remembered failures; each cache is emptied whole when full.
class TSenderPhotoCache {
public:
    static constexpr int PhotoSide = 64;
    static constexpr size_t Capacity = 128;

    // Null when the message has no photo or its file cannot be read.
    const QImage* SenderPhotoBitmap(const Domain::TMailMessage& AMessage);
    size_t BitmapCount() const { return FBitmaps.size(); }
    size_t FailureCount() const { return FFailures.size(); }
    // Files decoded so far (a probe for tests: cached photos are not decoded again).
    size_t LoadCount() const { return FLoads; }

private:
    std::unordered_map<std::string, QImage> FBitmaps;
    std::set<std::string> FFailures;
    size_t FLoads = 0;
};

}
