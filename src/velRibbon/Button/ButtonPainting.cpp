// How a ribbon button measures and paints itself: caption wrapping, the preferred width, the
// caption rectangle of the large layout and the painting of every state.

#include "velRibbon/Button/RibbonButton.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// These values go into the measuring of large captions, while TLargeCaptionFont applies the same
// rule to the painter: size 12 becomes 11, and 9 stays 9. Change both together, or the measured
// width no longer fits the painted text.
constexpr float LargeDelta = -1;
constexpr float LargeMinimum = 9;

int Ceil(double AValue)
{
    return static_cast<int>(std::ceil(AValue - 1e-6));
}

// Pieces of a caption split at any of ASeparators, empty pieces left out.
std::vector<QString> Pieces(const QString& ACaption, const QString& ASeparators)
{
    std::vector<QString> pieces;
    QString current;
    // PrepareCaption has already turned each bar into a line break, so "Copy|Format" splits in two
    // for both separator sets used below.
    for (QChar c : PrepareCaption(ACaption)) {
        if (ASeparators.contains(c)) {
            if (!current.isEmpty())
                pieces.push_back(current);
            current.clear();
        } else
            current += c;
    }
    // The last piece has no separator after it and must be added here.
    if (!current.isEmpty())
        pieces.push_back(current);
    return pieces;
}

// Adds 4 pixels of slack to the widest piece. With no pieces the result is 0, without the slack.
float WidestPiece(const std::vector<QString>& APieces, float AFontSize, float ASizeDelta, float AMinSize)
{
    if (APieces.empty())
        return 0;
    float widest = 0;
    for (const QString& piece : APieces)
        widest = std::max(widest, MeasureCaptionWidth(piece, AFontSize, ASizeDelta, AMinSize, 0));
    return widest + 4;
}

// The greedy wrap: paragraphs at line breaks, words joined by one space while they fit.
template <typename TMeasure>
std::vector<QString> GreedyWrap(const QString& ACaption, double AMaxWidth, TMeasure&& AMeasure)
{
    std::vector<QString> lines;
    // An empty caption gives no lines at all, whereas a caption holding just one line break gives
    // two empty lines.
    if (ACaption.isEmpty())
        return lines;
    const QString text = PrepareCaption(ACaption);
    std::vector<QString> paragraphs;
    QString paragraph;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            paragraphs.push_back(paragraph);
            paragraph.clear();
            // Skips the second half of a "\r\n" pair; otherwise a bar in the caption would produce
            // an extra blank line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else
            paragraph += c;
    }
    paragraphs.push_back(paragraph);
    // A negative width becomes 0, and 0 turns off wrapping by width, leaving just the explicit
    // breaks.
    const double maxWidth = std::max(0.0, AMaxWidth);
    for (const QString& raw : paragraphs) {
        const QString trimmed = raw.trimmed();
        if (trimmed.isEmpty()) {
            // A blank paragraph keeps its row, so two breaks in a row show as a gap.
            lines.emplace_back();
            continue;
        }
        QString line;
        for (const QString& piece : trimmed.split(u' ')) {
            const QString word = piece.trimmed();
            if (word.isEmpty())
                continue;
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            // Measures the whole joined line, not the sum of its words. With a limit of 60,
            // "Paste" at 30 stays, but "Paste Special" at 75 moves "Special" to a new line. A
            // single word wider than the limit is kept whole on its own line, and the test for a
            // non-empty line prevents a blank row before it.
            if (!line.isEmpty() && maxWidth > 0 && AMeasure(joined) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else
                line = joined;
        }
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

// Sets the painter's font to the large caption size for the lifetime of the object.
class TLargeCaptionFont {
public:
    // Takes the size from the painter's current font, so nesting two objects would shrink twice,
    // 12 to 11 to 10. The painter must outlive the object, because the destructor puts the old
    // font back.
    explicit TLargeCaptionFont(QPainter* ACanvas) : FCanvas(ACanvas), FFont(ACanvas->font())
    {
        QFont font = FFont;
        SetFontSizePx(font, std::max(9.0, FontSizePx(FFont) - 1));
        ACanvas->setFont(font);
    }
    ~TLargeCaptionFont() { FCanvas->setFont(FFont); }

private:
    QPainter* FCanvas;
    QFont FFont;
};

QPainterPath RoundedRect(const QRectF& ARect, double ARadius)
{
    QPainterPath path;
    path.addRoundedRect(ARect, ARadius, ARadius);
    return path;
}

}

// The bar is the caption's way to write a line break and so cannot appear as a character. Running
// this twice is harmless, since the first pass leaves no bars.
QString PrepareCaption(const QString& ACaption)
{
    QString prepared = ACaption;
    prepared.replace(u'|', QStringLiteral("\r\n"));
    return prepared;
}

// Spaces do not split here: "Paste Special|Now" is measured as "Paste Special" and "Now". This is
// the width needed when lines break only where the caption says so.
float WidestCaptionLine(const QString& ACaption, float AFontSize, float ASizeDelta, float AMinSize)
{
    return WidestPiece(Pieces(ACaption, QStringLiteral("\r\n")), AFontSize, ASizeDelta, AMinSize);
}

// Splits at spaces and tabs as well, which gives the width below which some word would stick out.
float WidestCaptionWord(const QString& ACaption, float AFontSize, float ASizeDelta, float AMinSize)
{
    return WidestPiece(Pieces(ACaption, QStringLiteral("\t\n\r ")), AFontSize, ASizeDelta, AMinSize);
}

bool CaptionHasLineBreak(const QString& ACaption)
{
    const QString text = PrepareCaption(ACaption);
    return text.contains(u'\r') || text.contains(u'\n');
}

// Tells whether GreedyWrap has a place to break. A tab alone does not count, as the wrap splits
// words only at spaces.
bool CaptionHasWhitespace(const QString& ACaption)
{
    return CaptionHasLineBreak(ACaption) || ACaption.contains(u' ');
}

// Measures from font parameters without a painter, so PreferredWidth can use it outside painting.
// WrapCaptionLines runs the same wrap with the painter's current font.
int CountWrappedLines(const QString& ACaption, double AMaxWidth, float AFontSize, float ASizeDelta, float AMinSize)
{
    return static_cast<int>(GreedyWrap(ACaption, AMaxWidth, [&](const QString& AText) {
                                return MeasureCaptionWidth(AText, AFontSize, ASizeDelta, AMinSize, 0);
                            }).size());
}

std::vector<QString> WrapCaptionLines(QPainter* ACanvas, const QString& ACaption, double AMaxWidth)
{
    return GreedyWrap(ACaption, AMaxWidth, [&](const QString& AText) { return CachedTextWidth(ACanvas, AText); });
}

// Tries whole widths upwards and returns the first that meets the line limit, wrapping the caption
// anew at each step. For 40.2 to 60 it tests 41, 42 and so on up to 60. If none fits, the upper
// bound is returned although the caption still has too many lines there.
int NarrowestWidthForLines(const QString& ACaption, double ALow, double AHigh, int ALineLimit, float AFontSize,
                           float ASizeDelta, float AMinSize)
{
    const int low = std::max(1, Ceil(ALow));
    const int high = std::max(Ceil(AHigh), low);
    for (int w = low; w <= high; ++w)
        if (CountWrappedLines(ACaption, w, AFontSize, ASizeDelta, AMinSize) <= ALineLimit)
            return w;
    return high;
}

void DrawCaptionLines(QPainter* ACanvas, const QRectF& ARect, const QString& ACaption, double AOpacity, TTextAlign AHorzAlign,
                      int AVerticalPlacement, double ALineSpacing)
{
    if (!ACanvas || ARect.width() <= 0 || ARect.height() <= 0)
        return;
    const std::vector<QString> lines = WrapCaptionLines(ACanvas, ACaption, ARect.width());
    if (lines.empty())
        return;
    // The height of a fixed sample serves all rows, so the spacing does not depend on which
    // letters a line contains.
    const double h = std::max(1.0f, CachedTextHeight(ACanvas, QStringLiteral("Ag")));
    const double step = std::max(1.0, h * ALineSpacing);
    // The last row counts in full and the others by the step: three rows of height 12 at spacing
    // 0.9 make 12 + 2 * 10.8 = 33.6.
    const double block = lines.size() == 1 ? h : h + (lines.size() - 1) * step;
    // Placement 1 aligns to the top, 2 to the bottom, and other values centre. A block taller than
    // the rectangle starts at the top when centred, but rises above it when bottom-aligned.
    double top = ARect.top();
    if (AVerticalPlacement == 2)
        top = ARect.bottom() - block;
    else if (AVerticalPlacement != 1)
        top = ARect.top() + std::max(0.0, (ARect.height() - block) * 0.5);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRectF line(QPointF(ARect.left(), top + i * step), QPointF(ARect.right(), top + i * step + h));
        DrawCachedText(ACanvas, line, lines[i], false, AOpacity, ftNone, AHorzAlign, taLeading);
    }
}

// The text is measured at size 8, the size paintEvent draws it in, plus 8 for the rounded ends: a
// text of 9.3 gives 10 + 8 = 18.
float BadgeWidth(const QString& ABadge)
{
    if (ABadge.isEmpty())
        return 0;
    return static_cast<float>(Ceil(MeasureCaptionWidth(ABadge, 8, 0, 0, 0)) + 8);
}

QRectF FitGlyphRect(const QRectF& AArea, const QRectF& ASource, double AMaxWidth, double AMaxHeight)
{
    if (AArea.width() <= 0 || AArea.height() <= 0)
        return QRectF(0, 0, 0, 0);
    const double sw = std::max(1.0, ASource.width());
    const double sh = std::max(1.0, ASource.height());
    // Keeps the proportions by taking the smallest of the scale factors. A 64 by 32 source in a 30
    // by 44 area with maxima of 32 gets 30 / 64, so it becomes 30 by 15, centred 14.5 below the
    // top. Small sources are enlarged in the same way, and a maximum of 0 or less sets no limit.
    double f = std::min(AArea.width() / sw, AArea.height() / sh);
    if (AMaxWidth > 0)
        f = std::min(f, AMaxWidth / sw);
    if (AMaxHeight > 0)
        f = std::min(f, AMaxHeight / sh);
    if (f <= 0)
        f = 1;
    const double w = sw * f;
    const double h = sh * f;
    return QRectF(AArea.left() + (AArea.width() - w) / 2, AArea.top() + (AArea.height() - h) / 2, w, h);
}

QRect OpaqueBounds(const QImage* ABitmap)
{
    if (!ABitmap || ABitmap->isNull() || ABitmap->width() == 0 || ABitmap->height() == 0)
        return QRect(0, 0, 0, 0);
    // A known 32-bit format is needed before the rows can be read as QRgb values.
    const QImage image = ABitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // No visible pixel was found, so the whole image counts and the caller still gets a non-empty
    // source.
    if (right < 0)
        return QRect(0, 0, image.width(), image.height());
    // Both corners are inclusive: columns 2 to 13 give a width of 12.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

double TVelRibbonButton::PreferredWidth() const
{
    if (FLayout == blSmall) {
        if (!FShowCaption)
            return 24;
        // With trailing padding 6, an image and a widest line of 40, this adds up to 6 + 6 + 13 +
        // 44 + 4 = 73; the 44 already contains the slack from WidestPiece. A badge adds its width
        // plus a gap of 3, which paintEvent takes off the caption again.
        double w = TrailingPadding() + 6;
        if (HasImage())
            w += 13;
        w += WidestCaptionLine(FCaption, 0, 0, 0) + 4;
        if (!FBadge.isEmpty())
            w += BadgeWidth(FBadge) + 3;
        return std::max(Ceil(w), IsCompact() ? 26 : 34);
    }
    const bool compact = IsCompact();
    const double m = compact ? 44 : 52;
    const double M = compact ? 52 : 64;
    const double p = std::max(compact ? 6.0 : 8.0, LeftPadding() + RightPadding());
    double L = WidestCaptionLine(FCaption, 0, LargeDelta, LargeMinimum) + p;
    const double W = WidestCaptionWord(FCaption, 0, LargeDelta, LargeMinimum) + p;
    if (HasImage())
        L = std::max(L, 28.0);
    // A manual width replaces the measured one but never goes below 28. Zero or a negative value
    // falls through to the automatic width.
    if (FLargeWidthMode == bwmManual && FLargeWidth > 0)
        return std::max(Ceil(FLargeWidth), 28);
    // Explicit breaks or a single word leave no wrapping to choose, so the widest line decides and
    // the upper bound M does not apply.
    if (CaptionHasLineBreak(FCaption) || !CaptionHasWhitespace(FCaption))
        return std::max(m, static_cast<double>(Ceil(L)));
    // Starts with the full line held between m and M, then widens to the longest word. If that
    // needs more than two lines, the search looks for the narrowest width that gives two. With p 8
    // and L 120.3, t starts at 64 and the search covers text widths 56 to 113; a hit at 70 gives
    // 78. The padding p is removed for measuring and added back afterwards.
    double t = std::max(static_cast<double>(ClampFloat(Ceil(L), m, M)), W);
    if (CountWrappedLines(FCaption, std::max(1.0, t - p), 0, LargeDelta, LargeMinimum) > 2)
        t = NarrowestWidthForLines(FCaption, t - p, std::max(1.0, L - p), 2, 0, LargeDelta, LargeMinimum) + p;
    return std::max(m, static_cast<double>(Ceil(t)));
}

QRectF TVelRibbonButton::CaptionRect(QPainter* ACanvas, bool AHasGlyph, const QRectF& AGlyphArea) const
{
    if (!FShowCaption)
        return QRectF();
    double bottom = height() - BottomPadding();
    const double available = std::max(0.0, width() - LeftPadding() - RightPadding());
    double top = 5;
    if (ACanvas && available > 0 && AHasGlyph) {
        // The lines must be counted in the font the caption is later drawn with, otherwise the
        // block height would not match the painted rows.
        TLargeCaptionFont font(ACanvas);
        const int n = std::max<int>(1, static_cast<int>(WrapCaptionLines(ACanvas, FCaption, available).size()));
        const double h = std::max(1.0f, CachedTextHeight(ACanvas, QStringLiteral("Ag")));
        const double s = std::max(1.0, h * LineSpacing());
        const double block = n == 1 ? h : h + (n - 1) * s;
        const double g = std::min(GlyphSize(), std::max(0.0, AGlyphArea.height()));
        // Repeats the centring of the glyph in its area: height 44 and size 32 put the bottom edge
        // at 6 + 32 = 38.
        const double glyphBottom = g > 0 ? AGlyphArea.top() + (AGlyphArea.height() - g) * 0.5 + g : AGlyphArea.bottom();
        top = glyphBottom + CaptionGap();
        // A caption of several lines may move up so that its last row still fits. With the bottom
        // at 64, two rows of 12 and a wanted top of 41, it starts at 40. A single line stays below
        // the glyph, and neither starts above 5.
        top = n > 1 ? std::max(5.0, std::min(top, bottom - block)) : std::max(5.0, top);
    }
    // With 6 pixels or less left, the bottom padding is given up and the rectangle reaches to 2
    // above the edge.
    if (top + 6 >= bottom)
        bottom = height() - 2;
    return QRectF(QPointF(LeftPadding(), top), QPointF(width() - RightPadding(), bottom));
}

void TVelRibbonButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TVelRibbon* ribbon = Ribbon();
    const bool q = InQuickAccessBar();
    const bool m = EnclosingPopupMenu() != nullptr;
    const bool c = m && CompactPresentation();
    const bool open = DropDownOpen();
    const bool arrowHot = open || FHotArrowZone;
    const bool enabled = isEnabled();
    const bool splitWithDropDown = FSplitButton && FDropDownControl;
    TAlphaColor fill = 0;
    bool border = false;
    bool partHighlight = false;
    TAlphaColor text = ribbon ? ribbon->TextColor() : 0xFF1F2933;
    if (c) {
        const TVelRibbonCompactPalette palette = CompactPaletteFor(ribbon->MacTheme());
        if (enabled) {
            // Here pressed beats checked. In the ribbon branches below, checked is tested before
            // pressed and hover, so a checked button keeps its checked colour under the mouse.
            fill = (open || FMouseDown) ? palette.Pressed : FChecked ? palette.Checked : FMouseOver ? palette.Hover : 0;
            border = qAlpha(fill) > 0;
            text = palette.Text;
        } else
            text = palette.MutedText;
    } else if (!enabled) {
        text = ribbon ? ribbon->MutedTextColor() : 0xFF677482;
    } else if (open && ribbon) {
        fill = q ? ribbon->QATButtonPressedColor() : ribbon->ButtonPressedColor();
        border = true;
        partHighlight = FSplitButton;
    } else if (q && ribbon && FChecked) {
        fill = ribbon->QATButtonCheckedColor();
    } else if (q && ribbon && FMouseDown) {
        fill = ribbon->QATButtonPressedColor();
        partHighlight = splitWithDropDown;
    } else if (q && ribbon && FMouseOver) {
        fill = ribbon->QATButtonHotColor();
        partHighlight = splitWithDropDown;
    } else if (ribbon && FChecked) {
        fill = ribbon->ButtonCheckedColor();
        border = m;
    } else if (ribbon && FMouseDown) {
        fill = ribbon->ButtonPressedColor();
        border = m;
        partHighlight = splitWithDropDown;
    } else if (ribbon && FMouseOver) {
        fill = ribbon->ButtonHotColor();
        border = m;
        partHighlight = splitWithDropDown;
    } else {
        // Reached when no state applies, and also for enabled buttons without a ribbon. A
        // transparent colour leaves the background untouched and draws no border.
        fill = FButtonColor;
        border = FButtonColor != 0 && qAlpha(FButtonColor) > 0;
    }

    const QRectF whole(0, 0, width(), height());
    painter.setPen(Qt::NoPen);
    if (qAlpha(fill) > 0) {
        painter.setBrush(QColor::fromRgba(fill));
        // A split button fills one part only: the arrow while its menu is open or the pointer is
        // over the arrow, else the main part. An outline in the same colour holds both parts
        // together.
        if (partHighlight) {
            painter.drawPath(RoundedRect(arrowHot ? DropDownArrowPart() : DropDownMainPart(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor::fromRgba(fill), 1));
            painter.drawPath(RoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(width() - 0.5, height() - 0.5)), 1));
            painter.setPen(Qt::NoPen);
        } else
            painter.drawPath(RoundedRect(whole, 1));
    }
    if (border) {
        TAlphaColor line = ribbon ? ribbon->BorderColor() : 0xFFB7C1CC;
        if (c)
            line = CompactPaletteFor(ribbon->MacTheme()).Line;
        else if (q && ribbon)
            line = ribbon->QATBorderColor();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgba(line), 1));
        painter.drawPath(RoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 1));
        painter.setPen(Qt::NoPen);
    }
    // An enabled checked entry in a popup menu gets a bar along its left edge, from x 1 to 4.
    if (enabled && FChecked && m)
        painter.fillRect(QRectF(QPointF(1, 4), QPointF(4, height() - 4)), QColor::fromRgba(ribbon ? ribbon->TextColor() : 0xFF1F2933));

    // The picture: an image-list bitmap first, else the catalogue glyph.
    const bool large = FLayout == blLarge;
    const QImage* listBitmap = nullptr;
    TVelImageList* list = nullptr;
    int index = -1;
    if (ImageSource(list, index))
        listBitmap = list->Bitmap(index, large ? 32 : 16);
    QRectF glyphArea;
    QRectF captionRect;
    if (large) {
        glyphArea = FShowCaption ? QRectF(QPointF(1, 0), QPointF(width() - 1, IsCompact() ? 41 : 44))
                                 : QRectF(QPointF(2, 2), QPointF(width() - 2, height() - 2));
        if (FShowCaption)
            captionRect = CaptionRect(&painter, listBitmap != nullptr || !FGlyph.isEmpty(), glyphArea);
    } else
        glyphArea = FShowCaption ? QRectF(QPointF(1, 0), QPointF(21, height())) : QRectF(QPointF(1, 1), QPointF(width() - 1, height() - 1));
    const QImage* glyph = nullptr;
    if (!listBitmap && !FGlyph.isEmpty())
        glyph = GlyphBitmap(GlyphSize(), GlyphSize());
    const QImage* bitmap = listBitmap ? listBitmap : glyph;
    if (bitmap) {
        // List bitmaps are cropped to their visible pixels, so transparent margins do not make the
        // picture look too small. Rendered glyphs are used whole.
        const QRectF source = listBitmap ? QRectF(OpaqueBounds(listBitmap)) : QRectF(bitmap->rect());
        QRectF target = FitGlyphRect(glyphArea, source, GlyphSize(), GlyphSize());
        if (large)
            target.translate(0, LargeGlyphOffset());
        // A glyph was rendered for its size, so it is aligned to device pixels and drawn without
        // smoothing. List bitmaps may be scaled and need the smoothing.
        if (!listBitmap)
            target = SnapRectToPixels(target, PixelScale());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, listBitmap != nullptr);
        painter.drawImage(target, *bitmap, source);
        painter.restore();
    }
    painter.setPen(QColor::fromRgba(text));
    if (large && FShowCaption) {
        // CaptionRect has already restored the normal font, so the large caption font is set again
        // to give the same wrapping.
        TLargeCaptionFont font(&painter);
        painter.setPen(QColor::fromRgba(text));
        DrawCaptionLines(&painter, captionRect, FCaption, 1, taCenter, CaptionVerticalAlign(), LineSpacing());
    } else if (!large && FShowCaption) {
        // The text begins at 22, right after the glyph area that ends at 21, or at 3 when there is
        // no picture.
        QRectF rect(QPointF(bitmap ? 22 : 3, 0), QPointF(width() - TrailingPadding(), height()));
        if (!FBadge.isEmpty())
            rect.setRight(rect.right() - BadgeWidth(FBadge) - 3);
        DrawCachedText(&painter, rect, PrepareCaption(FCaption), false, 1, ftNone, taLeading, taCenter);
    }
    if (!FBadge.isEmpty()) {
        double right = width() - 2, top = 2;
        if (!large && !FShowCaption) {
            right = width() - 1;
            top = 1;
        } else if (!large) {
            right = width() - TrailingPadding();
            // Centres the pill of height 13 beside the caption: a button 22 high puts it at 4.5.
            top = (height() - 13) / 2.0;
        }
        const QRectF pill(QPointF(right - BadgeWidth(FBadge), top), QPointF(right, top + 13));
        painter.setPen(Qt::NoPen);
        // An accent of 0 counts as not set and selects the default colour.
        painter.setBrush(QColor::fromRgba(FGlyphAccentColor != 0 ? FGlyphAccentColor : 0xFF2D7BD6));
        // The radius is half the height of 13, which makes the ends fully round.
        painter.drawPath(RoundedRect(pill, 6.5));
        const QFont before = painter.font();
        QFont small = before;
        SetFontSizePx(small, 8);
        painter.setFont(small);
        painter.setPen(QColor(0xFF, 0xFF, 0xFF));
        DrawCachedText(&painter, pill, FBadge, false, 1, ftNone, taCenter, taCenter);
        painter.setFont(before);
    }
}

}
