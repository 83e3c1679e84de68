/*
 * Measures and draws ribbon text through two process-wide caches, one for widths and heights and
 * one for prepared layouts, and converts font sizes and styles to and from the ribbon's own units.
 * A request builds a key from everything that affects its result, looks it up, and goes to Qt's
 * text engine only on a miss, which also raises a work counter. Caption widths are measured with a
 * shared font and fall back to an arithmetic estimate while no application object exists. The
 * caches have no lock, and the shared font is kept until the caches are reset.
 */
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QStaticText>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velRibbon {

namespace {

// Reaching a limit empties the whole cache instead of evicting single entries; texts still in use
// are then measured or laid out again on their next request.
constexpr std::size_t MetricCacheLimit = 20000;
constexpr std::size_t LayoutCacheLimit = 4000;
// Separates the parts of every cache key.
const QChar KeySeparator(u'\x01');

// A prepared text: the text engine's layout with what it is drawn in.
struct TCachedLayout {
    QStaticText Text;
    QFont Font;
    QColor Color;
    double Opacity = 1;
    // A free layout carries no box, so VertAlign and BoxHeight keep their defaults and are not
    // read when it is drawn.
    bool Free = false;
    TTextAlign VertAlign = taCenter;
    double BoxHeight = 0;
};

// The key of a measured text: what it measures ('C' a canvas width, 'H' a canvas height,
// '\0' a caption width), the font's family, pixel size and style bits, and the text. Made
// without building a string: the ribbon's layout asks for every caption on every pass.
struct TMetricKey {
    QChar Kind;
    QString Family;
    double Size = 0;
    int Style = 0;
    QString Text;
    bool operator==(const TMetricKey&) const = default;
};

// Mixes in every field that equality compares. A field added to TMetricKey should be added here
// too, or keys differing only in it would all land in the same bucket.
struct TMetricKeyHash {
    std::size_t operator()(const TMetricKey& AKey) const noexcept
    {
        std::size_t hash = qHash(AKey.Text);
        const auto mix = [&hash](std::size_t AValue) { hash ^= AValue + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2); };
        mix(qHash(AKey.Family));
        mix(std::hash<double>()(AKey.Size));
        mix(static_cast<std::size_t>(AKey.Style));
        mix(AKey.Kind.unicode());
        return hash;
    }
};

// EngineWork counts cache misses that reached the text engine. It and MeasureCanvasAvailable
// survive ResetTextCaches.
struct TTextCaches {
    std::unordered_map<TMetricKey, float, TMetricKeyHash> Metrics;
    std::unordered_map<std::u16string, std::unique_ptr<TCachedLayout>> Layouts;
    std::optional<QFont> MeasureFont;
    bool MeasureCanvasAvailable = true;
    uint64_t EngineWork = 0;
};

TTextCaches& Caches()
{
    static TTextCaches caches;
    return caches;
}

std::u16string KeyOf(const QString& AKey)
{
    // The length is passed explicitly, so a null character inside a caption does not cut the key
    // short.
    return std::u16string(reinterpret_cast<const char16_t*>(AKey.utf16()), static_cast<std::size_t>(AKey.size()));
}

QString Number(double AValue)
{
    // Seventeen significant digits tell any two different doubles apart, so close sizes or
    // opacities do not share a key.
    return QString::number(AValue, 'g', 17);
}

void StoreMetric(const TMetricKey& AKey, float AValue)
{
    auto& metrics = Caches().Metrics;
    if (metrics.size() >= MetricCacheLimit)
        metrics.clear();
    metrics[AKey] = AValue;
}

// The measuring canvas stands for the text engine as a whole: fonts can be measured only
// once the application's font database exists.
bool MeasureCanvasExists()
{
    return Caches().MeasureCanvasAvailable && QGuiApplication::instance() != nullptr;
}

QString FontKey(const QFont& AFont)
{
    return AFont.family() + KeySeparator + Number(FontSizePx(AFont)) + KeySeparator + QString::number(FontStyleBits(AFont));
}

QString AlignDigit(TTextAlign AAlign)
{
    return QString::number(static_cast<int>(AAlign));
}

// Works for either axis. From 10 to 110 with an extent of 40, centre gives 10 + (100 - 40) / 2 =
// 40, trailing gives 70 and leading 10. An extent longer than the span is not limited: 120 centred
// starts at 0, before the span.
double PlaceAlong(TTextAlign AAlign, double AStart, double AEnd, double AExtent)
{
    switch (AAlign) {
    case taCenter:
        return AStart + (AEnd - AStart - AExtent) / 2;
    case taTrailing:
        return AEnd - AExtent;
    default:
        return AStart;
    }
}

Qt::Alignment HorizontalAlignment(TTextAlign AAlign)
{
    switch (AAlign) {
    case taCenter:
        return Qt::AlignHCenter;
    case taTrailing:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Font and colour are taken from the painter's state at this moment, so DrawCachedText has to put
// the same state into its key. Whatever else is made to influence the layout must enter that key
// as well.
std::unique_ptr<TCachedLayout> PrepareLayout(QPainter* ACanvas, const QRectF& ARect, const QString& AText, bool AWordWrap,
                                             double AOpacity, bool ARightToLeft, bool AFree, TTextAlign AHorzAlign,
                                             TTextAlign AVertAlign)
{
    auto layout = std::make_unique<TCachedLayout>();
    layout->Font = ACanvas->font();
    layout->Color = ACanvas->pen().color();
    layout->Opacity = AOpacity;
    layout->Free = AFree;
    QTextOption option;
    option.setWrapMode(AWordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(ARightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (AFree) {
        // Free text gets neither a width nor its real alignment; it is positioned at draw time,
        // which lets one layout serve boxes of different sizes.
        option.setAlignment(Qt::AlignLeft);
    } else {
        option.setAlignment(HorizontalAlignment(AHorzAlign));
        layout->Text.setTextWidth(ARect.width());
        layout->VertAlign = AVertAlign;
        layout->BoxHeight = ARect.height();
    }
    // Without this QStaticText guesses the format, and a caption that looks like markup would be
    // shown as rich text.
    layout->Text.setTextFormat(Qt::PlainText);
    layout->Text.setTextOption(option);
    layout->Text.setText(AText);
    layout->Text.prepare(QTransform(), layout->Font);
    ++Caches().EngineWork;
    return layout;
}

void RenderLayout(QPainter* ACanvas, const TCachedLayout& ALayout, const QPointF& ATopLeft)
{
    ACanvas->setFont(ALayout.Font);
    ACanvas->setPen(ALayout.Color);
    ACanvas->setOpacity(ACanvas->opacity() * ALayout.Opacity);
    ACanvas->drawStaticText(ATopLeft, ALayout.Text);
}

}

// The low bound is applied last and wins if the bounds cross: 5 with low 10 and high 3 gives 10.
// std::clamp does not define that case.
float ClampFloat(float AValue, float ALow, float AHigh)
{
    return std::max(ALow, std::min(AHigh, AValue));
}

TVelRibbonPresentationMode ResolvePresentationMode(TVelRibbonPresentationMode AMode)
{
    return AMode == rpmAuto ? rpmClassic : AMode;
}

int FontStyleBits(const QFont& AFont)
{
    return (AFont.bold() ? fsBold : 0) | (AFont.italic() ? fsItalic : 0) | (AFont.underline() ? fsUnderline : 0)
           | (AFont.strikeOut() ? fsStrikeOut : 0);
}

// Sets all four attributes, so a bit missing from AStyle clears that attribute instead of leaving
// the font's own.
void SetFontStyleBits(QFont& AFont, int AStyle)
{
    AFont.setBold((AStyle & fsBold) != 0);
    AFont.setItalic((AStyle & fsItalic) != 0);
    AFont.setUnderline((AStyle & fsUnderline) != 0);
    AFont.setStrikeOut((AStyle & fsStrikeOut) != 0);
}

namespace {

// Logical pixels per point on the screen text is measured for.
double PixelsPerPoint()
{
    // Without an application object, a screen or a positive resolution, 96 dots per inch is
    // assumed, which makes one point 96 / 72 = 1.33 pixels.
    const QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return (dpi > 0 ? dpi : 96.0) / 72.0;
}

}

// Ribbon sizes are logical pixels. Qt keeps whole sizes as pixels and fractional ones only in
// points, which the screen's logical resolution turns into pixels.
double FontSizePx(const QFont& AFont)
{
    // Qt reports -1 here for a font sized in points; such a font is converted, so 9 points at 96
    // dots per inch reads as 12.
    if (AFont.pixelSize() > 0)
        return AFont.pixelSize();
    return AFont.pointSizeF() * PixelsPerPoint();
}

// A size of zero or less leaves the font untouched. 13 is stored as pixels; 13.5 at 96 dots per
// inch is stored as 10.125 points, which FontSizePx turns back into 13.5.
void SetFontSizePx(QFont& AFont, double ASize)
{
    if (ASize <= 0)
        return;
    if (ASize == std::floor(ASize))
        AFont.setPixelSize(static_cast<int>(ASize));
    else
        AFont.setPointSizeF(ASize / PixelsPerPoint());
}

// Needs no font system. The size is AFontSize, or 12 plus the delta when that is not positive,
// then raised to the minimum and to at least 8. "Save As" in bold at 12 gives 7 * 12 * 0.56 =
// 47.04, plus 3.6 for containing a space and 2.16 for bold, so 52.8. The space allowance is added
// once however many spaces there are.
float EstimateCaptionWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinFontSize, int AStyle)
{
    double size = AFontSize;
    if (size <= 0)
        size = ASizeDelta + 12;
    if (AMinFontSize > 0)
        size = std::max<double>(size, AMinFontSize);
    size = std::max(size, 8.0);
    double width = static_cast<double>(AText.size()) * size * 0.56;
    if (AText.contains(u' '))
        width += size * 0.3;
    if ((AStyle & fsBold) != 0)
        width += size * 0.18;
    return static_cast<float>(width);
}

float MeasureCaptionWidth(const QString& AText, float AFontSize, float ASizeDelta, float AMinFontSize, int AStyle)
{
    if (AText.isEmpty())
        return 0;
    // Estimates are not stored, so real measurements take over as soon as an application object
    // exists.
    if (!MeasureCanvasExists())
        return EstimateCaptionWidth(AText, AFontSize, ASizeDelta, AMinFontSize, AStyle);
    const QFont& shared = SharedMeasureFont();
    // The delta counts only when no explicit size is given; it is then relative to the shared
    // font, not to the fixed 12 of the estimate.
    double size = AFontSize > 0 ? AFontSize : FontSizePx(shared) + ASizeDelta;
    if (AMinFontSize > 0)
        size = std::max<double>(size, AMinFontSize);
    // The null kind keeps these widths apart from painter widths of the same text, which are
    // measured for the painter's device and lack the extra pixel added below.
    const TMetricKey key { QChar(u'\0'), shared.family(), size, AStyle, AText };
    auto& metrics = Caches().Metrics;
    if (const auto found = metrics.find(key); found != metrics.end())
        return found->second;
    // The measuring canvas's own font is a copy here, so nothing needs restoring afterwards.
    QFont font = shared;
    SetFontSizePx(font, size);
    SetFontStyleBits(font, AStyle);
    ++Caches().EngineWork;
    const float width = static_cast<float>(QFontMetricsF(font).horizontalAdvance(AText) + 1);
    if (width <= 0)
        return EstimateCaptionWidth(AText, AFontSize, ASizeDelta, AMinFontSize, AStyle);
    StoreMetric(key, width);
    return width;
}

namespace {

// AKind is part of the key and also selects the measurement: 'C' gives the advance width, any
// other kind the font's line height. Metrics are taken for the painter's own device, whose
// resolution can differ from the screen's.
float CachedTextMetric(QPainter* ACanvas, const QString& AText, QChar AKind)
{
    const QFont font = ACanvas->font();
    const TMetricKey key { AKind, font.family(), FontSizePx(font), FontStyleBits(font), AText };
    auto& metrics = Caches().Metrics;
    if (const auto found = metrics.find(key); found != metrics.end())
        return found->second;
    ++Caches().EngineWork;
    const QFontMetricsF metricsOfFont(font, ACanvas->device());
    const float value = static_cast<float>(AKind == u'C' ? metricsOfFont.horizontalAdvance(AText) : metricsOfFont.height());
    StoreMetric(key, value);
    return value;
}

}

float CachedTextWidth(QPainter* ACanvas, const QString& AText)
{
    if (!ACanvas || AText.isEmpty())
        return 0;
    return CachedTextMetric(ACanvas, AText, u'C');
}

// Empty text is accepted here, unlike for the width, because the result is the height of one line
// in the painter's font whatever the text says. It does not account for wrapping or line breaks.
float CachedTextHeight(QPainter* ACanvas, const QString& AText)
{
    if (!ACanvas)
        return 0;
    return CachedTextMetric(ACanvas, AText, u'H');
}

void DrawCachedText(QPainter* ACanvas, const QRectF& ARect, const QString& AText, bool AWordWrap, double AOpacity,
                    int AFlags, TTextAlign AHorzAlign, TTextAlign AVertAlign)
{
    if (!ACanvas || AText.isEmpty() || ARect.width() <= 0 || ARect.height() <= 0)
        return;
    const bool rightToLeft = (AFlags & ftRightToLeft) != 0;
    // Only unwrapped left-to-right text can be laid out without a box; wrapping and right-to-left
    // text need the width while the layout is made.
    const bool free = !AWordWrap && !rightToLeft;
    const QFont font = ACanvas->font();
    QString key = QStringLiteral("QStaticText") + KeySeparator + FontKey(font) + KeySeparator
                  + QString::number(ACanvas->pen().color().rgba(), 16).toUpper().rightJustified(8, u'0') + KeySeparator
                  + Number(AOpacity) + KeySeparator;
    // The free key omits box and alignment, so a caption drawn in several places shares one
    // layout. The "F" stands where the other form has the digits of the width, so the two forms
    // cannot collide.
    if (free)
        key += QStringLiteral("F") + KeySeparator + AText;
    else
        key += Number(ARect.width()) + KeySeparator + Number(ARect.height()) + KeySeparator + QString::number(AWordWrap ? 1 : 0)
               + AlignDigit(AHorzAlign) + AlignDigit(AVertAlign) + QString::number(rightToLeft ? 1 : 0) + KeySeparator + AText;
    const std::u16string cacheKey = KeyOf(key);
    auto& layouts = Caches().Layouts;
    auto found = layouts.find(cacheKey);
    if (found == layouts.end()) {
        // The cache is emptied before the new entry goes in, never after, because the reference
        // taken below must stay valid until the text is drawn.
        if (layouts.size() >= LayoutCacheLimit)
            layouts.clear();
        found = layouts
                    .emplace(cacheKey, PrepareLayout(ACanvas, ARect, AText, AWordWrap, AOpacity, rightToLeft, free, AHorzAlign,
                                                     AVertAlign))
                    .first;
    }
    const TCachedLayout& layout = *found->second;
    const QSizeF textSize = layout.Text.size();
    ACanvas->save();
    if (layout.Free) {
        const QPointF at(PlaceAlong(AHorzAlign, ARect.left(), ARect.right(), textSize.width()),
                         PlaceAlong(AVertAlign, ARect.top(), ARect.bottom(), textSize.height()));
        // Free text wider than its box would run over its neighbours, so it is cut at the box.
        // Intersecting keeps any clip the caller has already set.
        ACanvas->setClipRect(ARect, Qt::IntersectClip);
        RenderLayout(ACanvas, layout, at);
    } else {
        // The box layout aligns its lines horizontally itself; vertically inside its box.
        const double y = PlaceAlong(layout.VertAlign, ARect.top(), ARect.top() + layout.BoxHeight, textSize.height());
        // Text taller than its box is held at the top edge so its first line stays visible: height
        // 32 centred in a box of 20 would start 6 above the top and is moved down to it. This
        // branch sets no clip, so the rest extends below the box.
        RenderLayout(ACanvas, layout, QPointF(ARect.left(), std::max(ARect.top(), y)));
    }
    ACanvas->restore();
}

// Needed after the application font changes, since the shared font is a copy taken once.
// References obtained from SharedMeasureFont are invalid afterwards.
void ResetTextCaches()
{
    auto& caches = Caches();
    caches.MeasureFont.reset();
    caches.Metrics.clear();
    caches.Layouts.clear();
}

const QFont& SharedMeasureFont()
{
    auto& caches = Caches();
    if (!caches.MeasureFont) {
        QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
        // A font that reports no usable size gets 12 pixels, so that sizes derived from it by a
        // delta have a sensible base.
        if (FontSizePx(font) <= 0)
            SetFontSizePx(font, 12);
        caches.MeasureFont = font;
    }
    return *caches.MeasureFont;
}

std::size_t TextMetricCacheSize()
{
    return Caches().Metrics.size();
}

std::size_t TextLayoutCacheSize()
{
    return Caches().Layouts.size();
}

// The counter only grows, so compare two readings: an unchanged value means the calls in between
// were answered from the caches.
uint64_t TextEngineWork()
{
    return Caches().EngineWork;
}

// False forces caption widths onto the estimate, even for captions already cached, because the
// check comes before the lookup. Painter metrics and drawing are not affected.
void SetMeasureCanvasAvailableForTesting(bool AAvailable)
{
    Caches().MeasureCanvasAvailable = AAvailable;
}

void FillTextMetricCacheForTesting(std::size_t ACount)
{
    auto& metrics = Caches().Metrics;
    // Entries already present count towards ACount. The kind 'F' is not used by real measurements,
    // so filler cannot answer a real request. The size limit is not applied here; it takes effect
    // at the next StoreMetric.
    for (std::size_t i = 0; metrics.size() < ACount; ++i)
        metrics[TMetricKey { QChar(u'F'), QString(), 0, 0, QString::number(i) }] = 1;
}

void FillTextLayoutCacheForTesting(std::size_t ACount)
{
    auto& layouts = Caches().Layouts;
    // The "fill" prefix differs from the one DrawCachedText uses, so these empty layouts are never
    // drawn.
    for (std::size_t i = 0; layouts.size() < ACount; ++i)
        layouts[KeyOf(QStringLiteral("fill") + KeySeparator + QString::number(i))] = std::make_unique<TCachedLayout>();
}

}
