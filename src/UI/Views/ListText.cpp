/*
 * Measures, shortens and draws list texts that mix words and emoji, and supplies round sender
 * photos. Texts are split into text and emoji runs, which the run cache keeps so that repeated
 * painting need not split them again. Drawing and measuring give an emoji the same fixed width,
 * derived from the font size, so a text shortened here also fits when drawn in the same font.
 * Photos are loaded on first request, and both results and failures are remembered.
 */
#include "UI/Views/ListText.h"

#include "Core/Utf8.h"
#include "Domain/MailEntities.h"
#include "HtmlViewer/Images/QtImageReading.h"
#include "HtmlViewer/Text/EmojiAssets.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

using HtmlViewer::etrEmoji;
using HtmlViewer::hctaCenter;
using HtmlViewer::hctaLeading;
using HtmlViewer::hctaTrailing;
using HtmlViewer::TRectF;

// A list that already names an emoji or symbol font comes back without additions, so applying this
// twice is harmless: "Arial" gains the two Segoe families, and the result then matches "emoji" and
// stays as it is.
std::string FontFamilyWithEmojiFallback(std::string_view AFamilies)
{
    std::string families = Core::TrimCopy(AFamilies);
    if (families.empty())
        families = "Tervane Sans";
    const std::string lower = Core::AsciiLowerCase(families);
    for (const char* known : { "emoji", "apple symbols", "symbola" })
        if (lower.find(known) != std::string::npos)
            return families;
    return families + ", Segoe UI Emoji, Segoe UI Symbol";
}

// The reference points into the cache, or to one shared empty list for an empty text, which gets
// no entry. This method removes no entries.
const std::vector<HtmlViewer::TEmojiTextRun>& TTextRunCache::GetTextRuns(const std::string& AText)
{
    static const std::vector<HtmlViewer::TEmojiTextRun> none;
    if (AText.empty())
        return none;
    auto found = FRuns.find(AText);
    if (found == FRuns.end())
        found = FRuns.emplace(AText, HtmlViewer::SplitEmojiTextRuns(AText)).first;
    return found->second;
}

namespace {

// A line wider than the rectangle starts at its left edge under every alignment, so its beginning
// stays visible. In a rectangle from 10 to 110, a width of 40 starts at 40 centred and at 70
// trailing; a width of 140 starts at 10.
float LineStart(const TRectF& ARect, float AWidth, HtmlViewer::THtmlCanvasTextAlign AAlign)
{
    switch (AAlign) {
    case hctaCenter:
        return ARect.Left + std::max(0.0f, (ARect.Width() - AWidth) / 2);
    case hctaTrailing:
        return std::max(ARect.Left, ARect.Right - AWidth);
    case hctaLeading:
        break;
    }
    return ARect.Left;
}

// An emoji image in a square of ASide centred in the cell, else its text in the cell.
void DrawEmojiCell(HtmlViewer::IHtmlCanvas& ACanvas, const TRectF& ACell, float ASide, const std::string& AText,
    float AOpacity)
{
    // A cell narrower than ASide gives no inset, so the image is squeezed to the cell's width
    // instead of covering its neighbours.
    const float insetX = std::max(0.0f, (ACell.Width() - ASide) / 2);
    const float top = ACell.Top + std::max(0.0f, (ACell.Height() - ASide) / 2);
    const TRectF square { ACell.Left + insetX, top, ACell.Right - insetX, top + ASide };
    if (!HtmlViewer::DrawEmojiAsset(&ACanvas, AText, square, AOpacity))
        ACanvas.FillText(ACell, AText, hctaLeading, hctaCenter, HtmlViewer::mtdLtr, AOpacity);
}

enum TDrawTokenKind : uint8_t { dtText, dtEmoji, dtBreak };

struct TDrawToken {
    TDrawTokenKind Kind = dtText;
    std::string Text;
    float Width = 0;
    // Stays -1 for a token that found no line; the painting loop then skips it.
    int32_t Line = -1;
};

}

bool TryDrawEmojiText(HtmlViewer::IHtmlCanvas& ACanvas, const TRectF& ARect,
    const std::vector<HtmlViewer::TEmojiTextRun>& ARuns, const std::string& AFamily, float ASize,
    HtmlViewer::THtmlFontStyles AStyles, HtmlViewer::TAlphaColor AColor, bool AWordWrap,
    HtmlViewer::THtmlCanvasTextAlign AAlign, float AOpacity)
{
    // Both early exits come before the canvas is touched. False means nothing was drawn and the
    // caller has to paint the text itself.
    if (ARuns.empty() || ARect.Width() <= 0 || ARect.Height() <= 0)
        return false;
    if (std::none_of(ARuns.begin(), ARuns.end(), [](const auto& run) { return run.Kind == etrEmoji; }))
        return false;
    // The clip, colour and font set below last until RestoreState, which both drawing paths must
    // reach.
    ACanvas.SaveState();
    ACanvas.IntersectClipRect(ARect);
    ACanvas.SetFillColor(AColor);
    ACanvas.SetFont(ASize, AStyles, FontFamilyWithEmojiFallback(AFamily));
    const float glyph = HtmlViewer::EmojiGlyphSize(ASize);
    const float right = ARect.Right;
    if (!AWordWrap) {
        // A low row shrinks the image but not its cell: with a glyph size of 20 and a height of
        // 18, the image is 16 wide in a cell of 20, so the text positions do not change.
        const float side = std::min(std::max(1.0f, glyph), std::max(1.0f, ARect.Height() - 2));
        float total = 0;
        for (const auto& run : ARuns)
            total += run.Kind == etrEmoji ? glyph : ACanvas.TextWidth(run.Text);
        float x = LineStart(ARect, total, AAlign);
        for (const auto& run : ARuns) {
            if (run.Text.empty())
                continue;
            const float width = run.Kind == etrEmoji ? glyph : ACanvas.TextWidth(run.Text);
            const TRectF cell { x, ARect.Top, x + width, ARect.Bottom };
            if (run.Kind == etrEmoji)
                DrawEmojiCell(ACanvas, cell, side, run.Text, AOpacity);
            else
                ACanvas.FillText(cell, run.Text, hctaLeading, hctaCenter, HtmlViewer::mtdLtr, AOpacity);
            x += width;
            // What follows would lie wholly outside the clip. A run that crosses the right edge is
            // still drawn and cut there.
            if (x >= right)
                break;
        }
        ACanvas.RestoreState();
        return true;
    }

    std::vector<TDrawToken> tokens;
    // Collects the clusters of a word until a blank, a line break or an emoji ends it. It carries
    // over from one text run to the next, so adjacent text runs can form one word.
    std::string pending;
    auto flush = [&] {
        if (!pending.empty())
            tokens.push_back({ dtText, pending, ACanvas.TextWidth(pending), -1 });
        pending.clear();
    };
    for (const auto& run : ARuns) {
        if (run.Kind == etrEmoji) {
            flush();
            tokens.push_back({ dtEmoji, run.Text, glyph, -1 });
            continue;
        }
        for (std::string_view cluster : HtmlViewer::SplitGraphemeClusters(run.Text)) {
            // A CR LF pair held in one cluster gives a single break.
            if (cluster.find_first_of("\r\n") != std::string_view::npos) {
                flush();
                tokens.push_back({ dtBreak, {}, 0, -1 });
            } else if (!Core::Trim(cluster).empty()) {
                pending += cluster;
            } else {
                // Each blank is a token of its own, so a line can wrap on either side of it. Its
                // width counts towards the line, even at the end.
                flush();
                std::string blank(cluster);
                const float width = ACanvas.TextWidth(blank);
                tokens.push_back({ dtText, std::move(blank), width, -1 });
            }
        }
    }
    flush();

    // The canvas has no text-height query; 1.15 times the size covers the line box of
    // the list fonts (ascent and descent of "Mg").
    const float lineHeight = ASize * 1.15f;
    // At least one line is laid out even when the rectangle is lower than a line. Size 10 gives a
    // line height of 11.5, so a height of 40 holds three lines.
    const int lines = std::max(1, static_cast<int>(std::floor(ARect.Height() / std::max(1.0f, lineHeight))));
    std::vector<float> widths(static_cast<size_t>(lines), 0.0f);
    int line = 0;
    for (auto& token : tokens) {
        if (token.Kind == dtBreak) {
            ++line;
            if (line >= lines)
                break;
            continue;
        }
        // The first token of a line is accepted at any width, so an overlong word is clipped, not
        // split. At a width of 100, tokens of 60, 5 and 50 put the third on the next line, as 65 +
        // 50 exceeds 100.
        if (widths[static_cast<size_t>(line)] > 0 && widths[static_cast<size_t>(line)] + token.Width > ARect.Width()) {
            ++line;
            if (line >= lines)
                break;
        }
        token.Line = line;
        widths[static_cast<size_t>(line)] += token.Width;
    }
    // After an overflow, line equals lines, so line + 1 would count one too many and the loop
    // below would read past the end of widths.
    const int used = std::min(lines, line + 1);
    float y = ARect.Top + std::max(0.0f, (ARect.Height() - static_cast<float>(used) * lineHeight) / 2);
    const float side = std::min(std::max(1.0f, glyph), std::max(1.0f, lineHeight - 1));
    for (int j = 0; j < used; ++j) {
        float x = LineStart(ARect, widths[static_cast<size_t>(j)], AAlign);
        for (const auto& token : tokens) {
            if (token.Line != j || token.Kind == dtBreak)
                continue;
            const TRectF cell { x, y, x + token.Width, y + lineHeight };
            if (token.Kind == dtEmoji)
                DrawEmojiCell(ACanvas, cell, side, token.Text, AOpacity);
            else
                ACanvas.FillText(cell, token.Text, hctaLeading, hctaCenter, HtmlViewer::mtdLtr, AOpacity);
            x += token.Width;
        }
        y += lineHeight;
    }
    ACanvas.RestoreState();
    return true;
}

// Uses the canvas's current font, so the caller must set the font of the later drawing first.
float MeasureListText(HtmlViewer::IHtmlCanvas& ACanvas, std::string_view AText)
{
    float width = 0;
    const float glyph = HtmlViewer::EmojiGlyphSize(ACanvas.FontSize());
    for (const auto& run : HtmlViewer::SplitEmojiTextRuns(AText))
        width += run.Kind == etrEmoji ? glyph : ACanvas.TextWidth(run.Text);
    return width;
}

std::string TruncateText(HtmlViewer::IHtmlCanvas& ACanvas, std::string_view AText, float AMaxWidth)
{
    std::string flat(AText);
    std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::string text = Core::TrimCopy(flat);
    // A width of zero or less means no limit here: the flattened, trimmed text is returned whole.
    if (AMaxWidth <= 0 || MeasureListText(ACanvas, text) <= AMaxWidth)
        return text;
    static const std::string ellipsis = "\xE2\x80\xA6";
    // Byte ends of the clusters, so every candidate is a whole number of clusters.
    std::vector<size_t> ends;
    for (size_t index = 0; index < text.size();) {
        HtmlViewer::ReadGraphemeCluster(text, index);
        ends.push_back(index);
    }
    // Blanks before the cut are dropped, so the ellipsis follows the last word directly. A count
    // of 0 gives the ellipsis alone.
    auto candidate = [&](size_t count) {
        const std::string_view head(text.data(), count == 0 ? 0 : ends[count - 1]);
        return std::string(Core::TrimRight(head)) + ellipsis;
    };
    size_t lo = 0;
    size_t hi = ends.size();
    while (lo < hi) {
        // Rounded up so that the search ends: with lo 3 and hi 4, rounding down would try 3 again
        // and again.
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (MeasureListText(ACanvas, candidate(mid)) <= AMaxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one cluster fits, this is the bare ellipsis, which may itself be wider than
    // AMaxWidth.
    return candidate(lo);
}

QImage MakeCircularPhoto(const QImage& ASource, int ASide)
{
    if (ASource.isNull() || ASource.width() <= 0 || ASource.height() <= 0 || ASide <= 0)
        return {};
    const int w = ASource.width();
    const int h = ASource.height();
    const int side = std::min(w, h);
    // The largest centred square: a 300 by 200 source is cut to 200 by 200 from x 50.
    const QRect square((w - side) / 2, (h - side) / 2, side, side);
    // Straight (not premultiplied) ARGB, so a transparent pixel keeps its colour bits.
    QImage photo(ASide, ASide, QImage::Format_ARGB32);
    photo.fill(Qt::transparent);
    {
        // The painter's scope ends before the pixels are edited, so painting on the image is
        // finished by then.
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(0, 0, ASide, ASide), ASource, QRectF(square));
    }
    const double radius = ASide / 2.0;
    for (int y = 0; y < ASide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < ASide; ++x) {
            const double dx = x + 0.5 - radius;
            const double dy = y + 0.5 - radius;
            // Measured from pixel centres. With side 4 the radius is 2: the corner pixel gives
            // 2.25 + 2.25 = 4.5, above 4, and loses its alpha; its neighbour gives 2.5 and stays.
            if (dx * dx + dy * dy > radius * radius)
                line[x] &= 0x00FFFFFFu;
        }
    }
    return photo;
}

// The pointer leads into the cache. A later call that loads another photo may empty the cache, so
// use it at once or copy the image.
const QImage* TSenderPhotoCache::SenderPhotoBitmap(const Domain::TMailMessage& AMessage)
{
    if (Core::Trim(AMessage.SummarySenderPhotoPath).empty())
        return nullptr;
    // The version is part of the key, so a new version at the same path is loaded afresh, even
    // after a failure.
    const std::string key = AMessage.SummarySenderPhotoPath + "|" + AMessage.SummarySenderPhotoVersion;
    if (auto found = FBitmaps.find(key); found != FBitmaps.end())
        return &found->second;
    if (FFailures.count(key) != 0)
        return nullptr;
    ++FLoads;
    QImageReader reader(QString::fromStdString(AMessage.SummarySenderPhotoPath));
    // A refused or unreadable file gives a null image, which MakeCircularPhoto passes on as null,
    // so both end as a remembered failure.
    const QImage source = HtmlViewer::ImageReaderMayRead(reader) ? reader.read() : QImage();
    const QImage photo = MakeCircularPhoto(source, PhotoSide);
    if (photo.isNull()) {
        if (FFailures.size() >= Capacity)
            FFailures.clear();
        FFailures.insert(key);
        return nullptr;
    }
    // A full cache is emptied as a whole, and before the insertion, so the returned pointer refers
    // to an entry that is still there.
    if (FBitmaps.size() >= Capacity)
        FBitmaps.clear();
    return &FBitmaps.emplace(key, photo).first->second;
}

}
