/*
 * Checks the ribbon's shared basics: clamping, mode resolution, caption width estimates, and the
 * caches behind text measuring and drawing. The caches, the shared font and the work counter are
 * global state, so the cache tests use a fixture that resets before and after each one. Most of
 * them observe a cache from outside, through its size or the number of text engine runs, and so
 * depend on the exact order of the calls. Drawing is checked by looking for ink in an image.
 */
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include "RibbonTestSupport.h"

using namespace velRibbon;

namespace {

// Starts each test with empty caches and real font measuring. Both are put back afterwards, since
// a test may switch the canvas off and would otherwise change what later tests measure.
class RibbonTextCaches : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextCaches();
        SetMeasureCanvasAvailableForTesting(true);
    }
    void TearDown() override
    {
        SetMeasureCanvasAvailableForTesting(true);
        ResetTextCaches();
    }
};

// A painter over a transparent image, with a known font and pen colour.
struct TCanvas {
    // Image is declared before Painter, so the painter is destroyed first. A QPainter must not
    // outlive the device it is active on.
    QImage Image{200, 60, QImage::Format_ARGB32_Premultiplied};
    QPainter Painter;
    TCanvas()
    {
        Image.fill(Qt::transparent);
        Painter.begin(&Image);
        QFont font(QStringLiteral("DejaVu Sans"));
        // The size is fixed in pixels, which keeps ink positions independent of the screen's
        // resolution.
        SetFontSizePx(font, 12);
        Painter.setFont(font);
        Painter.setPen(QColor(0xFF, 0, 0));
    }
};

using velRibbon::testing::InkColumns;

}

TEST(RibbonTypes, ClampAndPresentationMode)
{
    // When the bounds are crossed, as with 10 and 8, the lower bound wins.
    EXPECT_EQ(ClampFloat(5, 10, 8), 10);
    EXPECT_EQ(ClampFloat(5, 1, 8), 5);
    EXPECT_EQ(ClampFloat(9, 1, 8), 8);
    EXPECT_EQ(ResolvePresentationMode(rpmAuto), rpmClassic);
    EXPECT_EQ(ResolvePresentationMode(rpmClassic), rpmClassic);
    EXPECT_EQ(ResolvePresentationMode(rpmMacToolbar), rpmMacToolbar);
    // Size and numeric values of these enums are pinned down, so inserting or reordering a value
    // is noticed here.
    static_assert(sizeof(TVelRibbonButtonLayout) == 1 && sizeof(TVelRibbonMacTheme) == 1);
    EXPECT_EQ(static_cast<int>(rmtDark), 2);
    EXPECT_EQ(static_cast<int>(bwmManual), 1);
}

TEST(RibbonTypes, EstimateCaptionWidth)
{
    struct TCase {
        const char16_t* Text;
        float Size, Delta, Min;
        int Style;
        float Expected;
    };
    // The width is characters * size * 0.56, plus 0.3 of the size for the space and 0.18 of it for
    // bold. For "Start" that is 33.6 + 2.16 = 35.76. A size of 0 means 12, and italic adds
    // nothing.
    const TCase cases[] = {
        {u"Start", 0, 0, 0, fsBold, 35.76f},        // size 12: 5*12*0.56 + 12*0.18
        {u"a b", 4, 0, 0, 0, 15.84f},               // raised to 8: 3*8*0.56 + 8*0.3
        {u"", 0, 0, 0, fsBold | fsItalic, 2.16f},   // nothing but the bold addition
        {u"ab", 0, 2, 0, 0, 2 * 14 * 0.56f},        // delta on 12
        {u"ab", 10, 0, 16, 0, 2 * 16 * 0.56f},      // the minimum wins
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(EstimateCaptionWidth(QString::fromUtf16(c.Text), c.Size, c.Delta, c.Min, c.Style), c.Expected, 1e-4)
            << QString::fromUtf16(c.Text).toStdString();
}

TEST_F(RibbonTextCaches, MeasureCaptionWidthMeasuresOncePlusOne)
{
    const QString text = QStringLiteral("Posteingang");
    SetMeasureCanvasAvailableForTesting(false);
    EXPECT_FLOAT_EQ(MeasureCaptionWidth(text, 12, 0, 0, 0), EstimateCaptionWidth(text, 12, 0, 0, 0));
    // An estimate is not stored, so no estimated width can be returned later once real measuring
    // is available.
    EXPECT_EQ(TextMetricCacheSize(), 0u);

    SetMeasureCanvasAvailableForTesting(true);
    QFont font = SharedMeasureFont();
    SetFontSizePx(font, 12);
    const float expected = static_cast<float>(QFontMetricsF(font).horizontalAdvance(text) + 1);
    // The counter is compared as a difference, which makes the test independent of its starting
    // value. Two equal calls raise it by one, as the second is answered from the cache.
    const uint64_t before = TextEngineWork();
    EXPECT_FLOAT_EQ(MeasureCaptionWidth(text, 12, 0, 0, 0), expected);
    EXPECT_FLOAT_EQ(MeasureCaptionWidth(text, 12, 0, 0, 0), expected);
    EXPECT_EQ(TextEngineWork() - before, 1u);
    // Another style or size is another entry.
    MeasureCaptionWidth(text, 12, 0, 0, fsBold);
    MeasureCaptionWidth(text, 13, 0, 0, 0);
    EXPECT_EQ(TextEngineWork() - before, 3u);
    EXPECT_EQ(MeasureCaptionWidth(QString(), 12, 0, 0, 0), 0);
}

TEST_F(RibbonTextCaches, MetricCacheEmptiesAtItsLimit)
{
    // One below the limit of 20000, so that the next new key fills the cache exactly. Only the key
    // after that empties it, and since that key is then stored itself, the size ends at 1 and not
    // 0.
    FillTextMetricCacheForTesting(19999);
    MeasureCaptionWidth(QStringLiteral("one"), 12, 0, 0, 0);
    EXPECT_EQ(TextMetricCacheSize(), 20000u);
    // A key already held is answered without storing.
    MeasureCaptionWidth(QStringLiteral("one"), 12, 0, 0, 0);
    EXPECT_EQ(TextMetricCacheSize(), 20000u);
    MeasureCaptionWidth(QStringLiteral("two"), 12, 0, 0, 0);
    EXPECT_EQ(TextMetricCacheSize(), 1u);
}

TEST_F(RibbonTextCaches, CachedWidthAndHeight)
{
    TCanvas canvas;
    // Without a painter there is no font to measure with; the result is 0 and nothing is stored.
    EXPECT_EQ(CachedTextWidth(nullptr, QStringLiteral("x")), 0);
    EXPECT_EQ(CachedTextHeight(nullptr, QStringLiteral("x")), 0);
    EXPECT_EQ(CachedTextWidth(&canvas.Painter, QString()), 0);
    EXPECT_EQ(TextMetricCacheSize(), 0u);
    // The height of an empty text is measured and kept.
    EXPECT_GT(CachedTextHeight(&canvas.Painter, QString()), 0);
    EXPECT_EQ(TextMetricCacheSize(), 1u);
    // The reference metrics use the painter's font and device, because a font's metrics can depend
    // on the resolution of what it is drawn on.
    const QFontMetricsF metrics(canvas.Painter.font(), canvas.Painter.device());
    const uint64_t before = TextEngineWork();
    EXPECT_FLOAT_EQ(CachedTextWidth(&canvas.Painter, QStringLiteral("Datei")), metrics.horizontalAdvance(QStringLiteral("Datei")));
    EXPECT_FLOAT_EQ(CachedTextWidth(&canvas.Painter, QStringLiteral("Datei")), metrics.horizontalAdvance(QStringLiteral("Datei")));
    EXPECT_EQ(TextEngineWork() - before, 1u);
    // Width and height of one text are two entries.
    CachedTextHeight(&canvas.Painter, QStringLiteral("Datei"));
    // The three entries are the height of the empty text, the width of "Datei" and its height.
    EXPECT_EQ(TextMetricCacheSize(), 3u);
}

// Empty text, zero width, negative height and a missing painter must each return before a layout
// is built. Hence both the cache and the image stay empty.
TEST_F(RibbonTextCaches, DrawCachedTextSkipsEmptyInput)
{
    TCanvas canvas;
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 20), QString(), false, 1, ftNone, taCenter, taCenter);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 0, 20), QStringLiteral("x"), false, 1, ftNone, taCenter, taCenter);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 20, -1), QStringLiteral("x"), false, 1, ftNone, taCenter, taCenter);
    DrawCachedText(nullptr, QRectF(0, 0, 20, 20), QStringLiteral("x"), false, 1, ftNone, taCenter, taCenter);
    EXPECT_EQ(TextLayoutCacheSize(), 0u);
    canvas.Painter.end();
    EXPECT_EQ(InkColumns(canvas.Image, 0, 200), 0);
}

TEST_F(RibbonTextCaches, FreeLayoutsAreSharedAcrossRectangles)
{
    TCanvas canvas;
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("Senden"), false, 1, ftNone, taCenter, taCenter);
    // Position, size and alignment all differ from the first call, yet the layout is reused:
    // without word wrap they matter only for where it is placed.
    DrawCachedText(&canvas.Painter, QRectF(100, 30, 60, 30), QStringLiteral("Senden"), false, 1, ftNone, taLeading, taTrailing);
    EXPECT_EQ(TextLayoutCacheSize(), 1u);
    // Another colour or opacity is another layout.
    canvas.Painter.setPen(QColor(0, 0, 0xFF));
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("Senden"), false, 1, ftNone, taCenter, taCenter);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("Senden"), false, 0.5, ftNone, taCenter, taCenter);
    EXPECT_EQ(TextLayoutCacheSize(), 3u);
    // Word-wrapped layouts depend on the rectangle's size, not its place.
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("Senden"), true, 1, ftNone, taCenter, taCenter);
    DrawCachedText(&canvas.Painter, QRectF(50, 10, 100, 30), QStringLiteral("Senden"), true, 1, ftNone, taCenter, taCenter);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 90, 30), QStringLiteral("Senden"), true, 1, ftNone, taCenter, taCenter);
    // Two wrapped sizes, 100 by 30 and 90 by 30, come on top of the three free layouts. The
    // rectangle moved to 50, 10 adds none.
    EXPECT_EQ(TextLayoutCacheSize(), 5u);
}

TEST_F(RibbonTextCaches, FreeLayoutIsPlacedByAlignmentAndClipped)
{
    const QString text = QStringLiteral("Antworten");
    // Returns the first and last column with ink, or -1 for both when nothing was drawn. Each call
    // paints on its own canvas, so spans don't mix.
    auto inkSpan = [&](TTextAlign AAlign, const QRectF& ARect) {
        TCanvas canvas;
        DrawCachedText(&canvas.Painter, ARect, text, false, 1, ftNone, AAlign, taCenter);
        canvas.Painter.end();
        int first = -1, last = -1;
        // A range of one column makes InkColumns answer whether that single column holds ink.
        for (int x = 0; x < canvas.Image.width(); ++x)
            if (InkColumns(canvas.Image, x, x + 1) > 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return std::pair<int, int>(first, last);
    };
    const auto leading = inkSpan(taLeading, QRectF(0, 0, 200, 60));
    const auto trailing = inkSpan(taTrailing, QRectF(0, 0, 200, 60));
    const auto centred = inkSpan(taCenter, QRectF(0, 0, 200, 60));
    // A few pixels are allowed at either end, since a glyph's ink need not start or stop exactly
    // at its advance.
    EXPECT_LE(leading.first, 2);
    EXPECT_GE(trailing.second, 196);
    EXPECT_NEAR((centred.first + centred.second) / 2.0, 100, 3);
    // A rectangle narrower than the text cuts it at its edges.
    const auto clipped = inkSpan(taCenter, QRectF(80, 0, 40, 60));
    EXPECT_GE(clipped.first, 80);
    EXPECT_LT(clipped.second, 120);
}

TEST_F(RibbonTextCaches, LayoutCacheEmptiesAtItsLimit)
{
    TCanvas canvas;
    // Works like the metric cache with a limit of 4000: "a" fills it, drawing "a" again is a hit,
    // and "b" empties it and stays as the single entry.
    FillTextLayoutCacheForTesting(3999);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("a"), false, 1, ftNone, taCenter, taCenter);
    EXPECT_EQ(TextLayoutCacheSize(), 4000u);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("a"), false, 1, ftNone, taCenter, taCenter);
    EXPECT_EQ(TextLayoutCacheSize(), 4000u);
    DrawCachedText(&canvas.Painter, QRectF(0, 0, 100, 30), QStringLiteral("b"), false, 1, ftNone, taCenter, taCenter);
    EXPECT_EQ(TextLayoutCacheSize(), 1u);
}

TEST_F(RibbonTextCaches, ResetDropsTheSharedFont)
{
    // This first measurement creates the shared font from the application font of that moment; a
    // later change of the application font doesn't reach it until the caches are reset.
    MeasureCaptionWidth(QStringLiteral("x"), 12, 0, 0, 0);
    const QFont before = QGuiApplication::font();
    QFont changed = before;
    changed.setFamily(QStringLiteral("DejaVu Serif"));
    QGuiApplication::setFont(changed);
    EXPECT_NE(SharedMeasureFont().family(), QStringLiteral("DejaVu Serif"));
    ResetTextCaches();
    EXPECT_EQ(TextMetricCacheSize(), 0u);
    EXPECT_EQ(SharedMeasureFont().family(), QStringLiteral("DejaVu Serif"));
    // The application font is not covered by the fixture's reset, so the test has to restore it
    // itself.
    QGuiApplication::setFont(before);
}
