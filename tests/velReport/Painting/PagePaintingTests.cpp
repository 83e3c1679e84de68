// Painting the display list on a raster page: the edge cases of fills and strokes, dashes of
// the widened minimum stroke, vertical lines, rotation about the item's centre, text cut at
// its box, images centred at their natural size and drawn with transparency. Pages are
// 100 mm square painted at 10 pixels a millimetre.

#include "GzipStored.h"
#include "ReportGuiSupport.h"

#include "velReport/Rendering/Painting.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPen>

using namespace velReport;
using namespace velReport::PaintTesting;

namespace {

constexpr double kPaintScale = 0.01;  // pixels per micrometre

QImage PaintOne(const TvrDrawItem& AItem)
{
    EnsureReportGui();
    TvrRenderedPage page(100000, 100000, 1);
    page.Add(AItem);
    return VrRenderPageImage(page, kPaintScale);
}

bool PaintIsWhite(const QImage& AImage, int AX, int AY)
{
    return AImage.pixel(AX, AY) == 0xFFFFFFFFu;
}

// Pixels that are not white inside the rectangle (pixel coordinates, right and bottom excluded).
int PaintInk(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom)
{
    int count = 0;
    for (int y = std::max(0, ATop); y < std::min(AImage.height(), ABottom); ++y)
        for (int x = std::max(0, ALeft); x < std::min(AImage.width(), ARight); ++x)
            count += !PaintIsWhite(AImage, x, y);
    return count;
}

TvrDrawItem PaintItem(TvrDrawKind AKind, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    TvrDrawItem item;
    item.Kind = AKind;
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = AWidth;
    item.Height = AHeight;
    return item;
}

std::string RedSquarePng(int ASide)
{
    QImage image(ASide, ASide, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

TEST(PagePainting, PageImageSizeAndWhiteGround)
{
    EnsureReportGui();
    TvrRenderedPage page(210000, 297000, 1);
    const QImage image = VrRenderPageImage(page, 96.0 / 25400.0);
    EXPECT_EQ(image.width(), 794);
    EXPECT_EQ(image.height(), 1123);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(PaintInk(image, 0, 0, image.width(), image.height()), 0);
    TvrRenderedPage tiny(10, 10, 1);
    EXPECT_EQ(VrRenderPageImage(tiny, kPaintScale).size(), QSize(1, 1));
}

TEST(PagePainting, FillsAndStrokesNeedAlphaAndWidth)
{
    struct Case {
        TvrDrawKind Kind;
        TvrColor Fill;
        TvrColor Stroke;
        TvrLength StrokeWidth;
        bool Ink;
    };
    const std::vector<Case> cases = {
        {vdkRect, 0x00FF0000u, 0xFF000000u, 0, false},
        {vdkRect, 0x00FF0000u, 0x00000000u, 1000, false},
        {vdkEllipse, 0x00FFFFFFu, 0xFF000000u, 0, false},
        {vdkRect, 0x80FF0000u, 0, 0, true},
        {vdkEllipse, 0, 0xFF000000u, 500, true},
        {vdkLine, 0xFF000000u, 0xFF000000u, 0, false},
    };
    for (const Case& c : cases) {
        TvrDrawItem item = PaintItem(c.Kind, 20000, 20000, 40000, 30000);
        item.FillColor = c.Fill;
        item.StrokeColor = c.Stroke;
        item.StrokeWidth = c.StrokeWidth;
        const QImage image = PaintOne(item);
        EXPECT_EQ(PaintInk(image, 0, 0, 1000, 1000) > 0, c.Ink) << c.Kind << " " << std::hex << c.Fill;
    }
}

TEST(PagePainting, MinimumStrokeAndDashesInStrokeWidths)
{
    const QPen thin = VrMakePen(0xFF000000u, 0.01, lsDash);
    EXPECT_DOUBLE_EQ(thin.widthF(), 0.1);
    EXPECT_EQ(thin.dashPattern(), (QList<qreal>{4, 2}));
    EXPECT_EQ(VrMakePen(0xFF000000u, 3, lsDot).dashPattern(), (QList<qreal>{1, 1.5}));
    EXPECT_EQ(VrMakePen(0xFF000000u, 3, lsDashDot).dashPattern(), (QList<qreal>{4, 1.5, 1, 1.5}));
    EXPECT_EQ(VrMakePen(0xFF000000u, 3, lsSolid).style(), Qt::SolidLine);

    // A dashed 1 mm line (10 px): 40 px on, 20 px off along a horizontal line.
    TvrDrawItem line = PaintItem(vdkLine, 10000, 50000, 80000, 0);
    line.StrokeColor = 0xFF000000u;
    line.StrokeWidth = 1000;
    line.LineStyle = lsDash;
    const QImage image = PaintOne(line);
    EXPECT_FALSE(PaintIsWhite(image, 100 + 20, 500));
    EXPECT_TRUE(PaintIsWhite(image, 100 + 50, 500));
    EXPECT_FALSE(PaintIsWhite(image, 100 + 80, 500));
    // The 0.1 minimum still leaves a trace where a narrower stroke would not.
    line.StrokeWidth = 1;
    line.LineStyle = lsSolid;
    EXPECT_GT(PaintInk(PaintOne(line), 100, 499, 900, 502), 0);
}

TEST(PagePainting, VerticalLineAndRotationAboutTheCentre)
{
    TvrDrawItem line = PaintItem(vdkLine, 50000, 10000, 0, 80000);
    line.StrokeColor = 0xFF000000u;
    line.StrokeWidth = 1000;
    const QImage vertical = PaintOne(line);
    EXPECT_FALSE(PaintIsWhite(vertical, 500, 500));
    EXPECT_EQ(PaintInk(vertical, 0, 0, 490, 1000), 0);
    EXPECT_EQ(PaintInk(vertical, 510, 0, 1000, 1000), 0);

    // 40 x 10 mm around (50, 50) mm, turned 90 degrees: 10 x 40 mm.
    TvrDrawItem bar = PaintItem(vdkRect, 30000, 45000, 40000, 10000);
    bar.FillColor = 0xFF000000u;
    bar.Rotation = 90;
    const QImage turned = PaintOne(bar);
    EXPECT_FALSE(PaintIsWhite(turned, 500, 320));
    EXPECT_FALSE(PaintIsWhite(turned, 500, 680));
    EXPECT_TRUE(PaintIsWhite(turned, 320, 500));
    EXPECT_TRUE(PaintIsWhite(turned, 680, 500));

    // A rotated text is clipped to its turned box.
    TvrDrawItem text = PaintItem(vdkText, 30000, 45000, 40000, 10000);
    text.Text = "WWWWWWWWWWWWWWWWWWWWWWWW";
    text.FontFamily = "DejaVu Sans";
    text.FontSize = 20;
    text.TextColor = 0xFF000000u;
    text.Rotation = 90;
    const QImage turnedText = PaintOne(text);
    EXPECT_GT(PaintInk(turnedText, 450, 300, 550, 700), 0);
    EXPECT_EQ(PaintInk(turnedText, 0, 0, 445, 1000), 0);
    EXPECT_EQ(PaintInk(turnedText, 556, 0, 1000, 1000), 0);
    EXPECT_EQ(PaintInk(turnedText, 0, 0, 1000, 295), 0);
}

TEST(PagePainting, TextIsCutAtItsBox)
{
    for (TvrHAlign align : {haLeft, haCenter, haRight}) {
        TvrDrawItem text = PaintItem(vdkText, 20000, 20000, 30000, 10000);
        text.Text = "Eine Zeile, die viel breiter ist als ihr Kasten";
        text.FontFamily = "DejaVu Sans";
        text.FontSize = 14;
        text.TextColor = 0xFF000000u;
        text.Align = align;
        const QImage image = PaintOne(text);
        // It starts at the box's left edge whatever the alignment and stops at the right one.
        EXPECT_GT(PaintInk(image, 200, 200, 215, 300), 0) << align;
        EXPECT_EQ(PaintInk(image, 500, 0, 1000, 1000), 0) << align;
        EXPECT_EQ(PaintInk(image, 0, 0, 200, 1000), 0) << align;
    }
    // Taller than its box under vaBottom: drawn from the box's top, cut at its bottom.
    TvrDrawItem tall = PaintItem(vdkText, 20000, 20000, 60000, 4000);
    tall.Text = "Hoch";
    tall.FontFamily = "DejaVu Sans";
    tall.FontSize = 30;
    tall.TextColor = 0xFF000000u;
    tall.VAlign = vaBottom;
    const QImage image = PaintOne(tall);
    EXPECT_GT(PaintInk(image, 200, 200, 800, 240), 0);
    EXPECT_EQ(PaintInk(image, 0, 240, 1000, 1000), 0);
    EXPECT_EQ(PaintInk(image, 0, 0, 1000, 200), 0);
    // A wrapping text of size 0 still paints (at one unit), and an empty one does not.
    TvrDrawItem empty = PaintItem(vdkText, 20000, 20000, 60000, 4000);
    empty.TextColor = 0xFF000000u;
    EXPECT_EQ(PaintInk(PaintOne(empty), 0, 0, 1000, 1000), 0);
}

TEST(PagePainting, ImagesCentredAndTransparent)
{
    // 96 x 96 px at 96 per inch is 25.4 mm, centred in a 50.8 mm box at (20, 20) mm.
    TvrDrawItem image = PaintItem(vdkImage, 20000, 20000, 50800, 50800);
    image.ImageData = RedSquarePng(96);
    image.ImageMode = imCenter;
    const QImage centred = PaintOne(image);
    EXPECT_EQ(centred.pixel(200 + 254, 200 + 254), 0xFFFF0000u);
    EXPECT_EQ(centred.pixel(200 + 130, 200 + 130), 0xFFFF0000u);
    EXPECT_TRUE(PaintIsWhite(centred, 200 + 124, 200 + 254));
    EXPECT_TRUE(PaintIsWhite(centred, 200 + 384, 200 + 254));
    EXPECT_EQ(centred.pixel(200 + 378, 200 + 378), 0xFFFF0000u);

    // imFit fills the shorter side; imStretch the whole box.
    image.Height = 25400;
    image.ImageMode = imFit;
    const QImage fitted = PaintOne(image);
    EXPECT_TRUE(PaintIsWhite(fitted, 210, 327));
    EXPECT_EQ(fitted.pixel(454, 327), 0xFFFF0000u);
    image.ImageMode = imStretch;
    EXPECT_EQ(PaintOne(image).pixel(210, 327), 0xFFFF0000u);

    // Transparency 0.25: 75 % red over white.
    image.Transparency = 0.25f;
    const QRgb mixed = PaintOne(image).pixel(454, 327);
    EXPECT_EQ(qRed(mixed), 255);
    EXPECT_NEAR(qGreen(mixed), 64, 1);
    EXPECT_NEAR(qBlue(mixed), 64, 1);

    // Undecodable bytes paint nothing.
    image.ImageData = "not an image";
    EXPECT_EQ(PaintInk(PaintOne(image), 0, 0, 1000, 1000), 0);
}

// An SVG reaches Qt's renderer only within the bounds the mail images keep: more than 256
// attributes on one element, 64 namespace declarations in scope or 256 nested elements
// are not drawn, and a compressed SVG does not reach Qt's SVG plugin by the raster road.
TEST(PagePainting, SvgBeyondTheReadersBoundsIsNotDrawn)
{
    auto many = [](const std::string& AUnit, int ACount) {
        std::string out;
        for (int i = 0; i < ACount; ++i)
            out += AUnit + std::to_string(i) + "='1'";
        return out;
    };
    const std::string root = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'";
    const std::string square = "<rect width='10' height='10' fill='#0000ff'/>";
    auto nested = [&](int ADepth) {
        std::string out;
        for (int i = 0; i < ADepth; ++i)
            out += "<g>";
        out += square;
        for (int i = 0; i < ADepth; ++i)
            out += "</g>";
        return out;
    };
    struct TCase {
        std::string Svg;
        bool Drawn;
    };
    const TCase cases[] = {
        {root + many(" xmlns:n", 62) + ">" + square + "</svg>", true},
        {root + many(" xmlns:n", 64) + ">" + square + "</svg>", false},
        {root + "><rect" + many(" data-a", 250) + " width='10' height='10' fill='#0000ff'/></svg>", true},
        {root + "><rect" + many(" data-a", 257) + " width='10' height='10' fill='#0000ff'/></svg>", false},
        {GzipStored(root + ">" + square + "</svg>"), false},
        {root + ">" + nested(255) + "</svg>", true},
        {root + ">" + nested(256) + "</svg>", false},
    };
    TvrDrawItem image = PaintItem(vdkImage, 20000, 20000, 40000, 40000);
    for (const TCase& test : cases) {
        image.ImageData = test.Svg;
        EXPECT_EQ(PaintOne(image).pixel(400, 400) == 0xFF0000FFu, test.Drawn) << test.Svg.substr(0, 200);
    }
}

TEST(PagePainting, PolygonsNeedTwoPointsAndFillOnlyWhenClosed)
{
    TvrDrawItem polygon = PaintItem(vdkPolygon, 20000, 20000, 60000, 60000);
    polygon.FillColor = 0xFF0000FFu;
    polygon.Points = {{0, 0}, {60000, 0}, {60000, 60000}, {0, 60000}};
    polygon.Closed = true;
    EXPECT_EQ(PaintOne(polygon).pixel(500, 500), 0xFF0000FFu);
    polygon.Closed = false;
    EXPECT_TRUE(PaintIsWhite(PaintOne(polygon), 500, 500));
    polygon.StrokeColor = 0xFF000000u;
    polygon.StrokeWidth = 1000;
    polygon.Points = {{0, 0}};
    EXPECT_EQ(PaintInk(PaintOne(polygon), 0, 0, 1000, 1000), 0);
    polygon.Points = {{0, 0}, {60000, 60000}};
    EXPECT_FALSE(PaintIsWhite(PaintOne(polygon), 500, 500));
}

TEST(PagePainting, SvgFromItsBytesOnlyAndAlwaysOpaque)
{
    const std::string blue = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>";
    TvrDrawItem image = PaintItem(vdkImage, 20000, 20000, 40000, 40000);
    image.ImageData = blue;
    image.Transparency = 0.25f;
    EXPECT_EQ(PaintOne(image).pixel(400, 400), 0xFF0000FFu);
    // imFit in a wide box keeps the square, centred.
    image.Width = 80000;
    image.ImageMode = imFit;
    const QImage fitted = PaintOne(image);
    EXPECT_EQ(fitted.pixel(600, 400), 0xFF0000FFu);
    EXPECT_TRUE(PaintIsWhite(fitted, 250, 400));

    struct Case {
        const char* Name;
        std::string Svg;
    };
    const std::vector<Case> outside = {
        {"file image", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 10 10\">"
                       "<rect width=\"10\" height=\"10\" fill=\"#0000ff\"/><image xlink:href=\"file:///usr/share/pixmaps/debian-logo.png\" "
                       "width=\"10\" height=\"10\"/></svg>"},
        {"network image", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#0000ff\"/>"
                          "<image href=\"http://127.0.0.1:9/x.png\" width=\"10\" height=\"10\"/></svg>"},
        {"relative use", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"#0000ff\"/>"
                         "<use href=\"other.svg#a\"/></svg>"},
        {"external fill", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" "
                          "fill=\"url(other.svg#g)\"/></svg>"},
    };
    image.ImageMode = imStretch;
    for (const Case& c : outside) {
        image.ImageData = c.Svg;
        EXPECT_EQ(PaintInk(PaintOne(image), 0, 0, 1000, 1000), 0) << c.Name;
    }
    // An internal reference is fine.
    image.ImageData = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs><linearGradient id=\"g\">"
                      "<stop offset=\"0\" stop-color=\"#0000ff\"/><stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient></defs>"
                      "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/></svg>";
    EXPECT_EQ(PaintOne(image).pixel(400, 400), 0xFF0000FFu);
}
