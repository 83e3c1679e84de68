/*
 * Checks the arithmetic that maps logical sizes to device pixels, the image control that paints
 * SVG glyphs, and the glyphs of menu items. The control is painted into a transparent bitmap
 * without being shown, so that pixels can be examined for colour and coverage. A subclass fixes
 * the display scale and counts repaint requests, which makes both independent of the screen. The
 * size of the glyph cache serves as evidence of which bitmap a paint asked for.
 */
#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"
#include "velRibbon/Glyphs/SvgImage.h"

#include "GlyphTestSupport.h"

#include <QtCore/QRectF>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtGui/QPainter>

using namespace velRibbon;
using velRibbon::testing::ColourThenWhite;
using velRibbon::testing::GlyphRendererTest;
using velRibbon::testing::HasColourNear;
using velRibbon::testing::OpaqueColours;

namespace {

// An image control at a chosen display scale that counts its repaint requests.
class TScaledSvgImage : public TVelSvgImage {
public:
    explicit TScaledSvgImage(double AScale = 1) : FScale(AScale) {}
    int Repaints = 0;

protected:
    // Fixing both scales here lets a test ask for 1.5 on any display.
    double PixelScaleX() const override { return FScale; }
    double PixelScaleY() const override { return FScale; }
    // Counts first and then passes the request on, so the control behaves as it does without the
    // counter.
    void Repaint() override
    {
        ++Repaints;
        TVelSvgImage::Repaint();
    }

private:
    double FScale;
};

// The bitmap starts out transparent and the flags leave out the window background, so every
// visible pixel was drawn by the widget itself. Its size is the logical one, whatever scale the
// control reports.
QImage Paint(QWidget& AWidget)
{
    QImage image(AWidget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AWidget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Any coverage counts, so a half-transparent edge pixel is opaque in this sense too.
bool Opaque(const QImage& AImage, int AX, int AY)
{
    return qAlpha(AImage.pixel(AX, AY)) > 0;
}

}

TEST(DevicePixels, PixelScaleAndSizes)
{
    EXPECT_EQ(ControlPixelScale(nullptr), 1);
    EXPECT_EQ(ControlPixelScale(1, 1, 1.5), 1.5);
    EXPECT_EQ(ControlPixelScale(-2, 1, 1), 2);  // mirrored
    // A reduction is not followed: 0.5 gives 1.
    EXPECT_EQ(ControlPixelScale(0.5, 0.5, 1), 1);
    struct TCase {
        double Scale, Length;
        int Pixels;
    };
    // Products are rounded up: 1.5 x 21 = 31.5 gives 32, and 2 x 10.2 = 20.4 gives 21. A length
    // below 1 is treated as 1 first, so 0.5 at scale 1.5 gives 1.5 and then 2, and a length of 0
    // still gives one pixel.
    for (const TCase& c : {TCase{1.5, 20, 30}, TCase{1.5, 21, 32}, TCase{1.5, 0.5, 2}, TCase{1, 0, 1}, TCase{2, 10.2, 21}})
        EXPECT_EQ(ScaledPixelSize(c.Scale, c.Length), c.Pixels) << c.Scale << " " << c.Length;
}

TEST(DevicePixels, RectanglesSnapToTheGrid)
{
    // At scale 2 the grid step is 0.5: 10.3 x 2 = 20.6 rounds to 21, which is 10.5, and 0.2 x 2 =
    // 0.4 rounds to 0.
    EXPECT_EQ(SnapRectToPixels(QRectF(QPointF(0.2, 0.2), QPointF(10.3, 10.3)), 2), QRectF(QPointF(0, 0), QPointF(10.5, 10.5)));
    // A scale of 0.5 acts like 1, so the edges land on whole numbers. Halves go to the even one:
    // 10.5 becomes 10 and 11.5 becomes 12.
    EXPECT_EQ(SnapRectToPixels(QRectF(QPointF(0.6, 0.4), QPointF(10.5, 11.5)), 0.5), QRectF(QPointF(1, 0), QPointF(10, 12)));
}

TEST(DevicePixels, ArrowTriangles)
{
    struct TCase {
        double Width;
        double HalfWidth;
    };
    // 7 gives 3.5 -> 4 and 5 gives 2.5 -> 2 (halves to even); 1 counts as 2.
    for (const TCase& c : {TCase{7, 4}, TCase{5, 2}, TCase{1, 1}}) {
        const TArrowTriangle t = ArrowTriangle(1, 10, 10, c.Width, c.Width, adDown);
        EXPECT_EQ(t.X[1] - 10, c.HalfWidth) << c.Width;
    }
    // Points 0 and 1 are the ends of the base and point 2 is the tip. With a width of 8 and a
    // height of 4 around (10, 10), the base lies at y = 12 and starts at x = 6, and the tip is at
    // y = 8.
    const TArrowTriangle up = ArrowTriangle(1, 10, 10, 8, 4, adUp);
    EXPECT_EQ(up.X[0], 6);
    EXPECT_EQ(up.Y[0], 12);
    EXPECT_EQ(up.X[2], 10);
    EXPECT_EQ(up.Y[2], 8);
    // Width and height describe the box and don't turn with the arrow: the tip lies half the width
    // to the right, 10 + 4 = 14.
    const TArrowTriangle right = ArrowTriangle(1, 10, 10, 8, 4, adRight);
    EXPECT_EQ(right.X[2], 14);
    EXPECT_EQ(right.Y[2], 10);
    const TArrowTriangle odd = ArrowTriangle(1, 10, 10, 8, 4, 7);
    EXPECT_EQ(odd.Y[2], 12);  // every other value points down

    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    FillArrowTriangle(nullptr, &painter, QPointF(10, 10), 10, 10, adDown, 0xFFFF0000, 1);
    // A null painter is accepted and draws nothing.
    FillArrowTriangle(nullptr, nullptr, QPointF(10, 10), 10, 10, adDown, 0xFFFF0000, 1);
    painter.end();
    // The arrow spans y from 5 to 15 with its broad side on top, so (10, 7) lies inside and (10,
    // 17) below the tip.
    EXPECT_EQ(image.pixel(10, 7), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(image.pixel(10, 17)), 0);
}

TEST_F(GlyphRendererTest, SvgImageDefaultsAndCollections)
{
    TVelSvgImage image;
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_TRUE(image.KeepAspect());
    EXPECT_EQ(image.GlyphCollections(), "RibbonIconsColor;RibbonIconsWhite");
    struct TCase {
        const char* Text;
        std::vector<std::string> Collections;
    };
    // Commas and semicolons both separate names, blanks around a name are trimmed and empty parts
    // are dropped. The order is kept, and if no name is left the default pair applies.
    const TCase cases[] = {
        {" RibbonIconsWhite , RibbonIconsColor ", {"RibbonIconsWhite", "RibbonIconsColor"}},
        {"", {"RibbonIconsColor", "RibbonIconsWhite"}},
        {"  ;, ;", {"RibbonIconsColor", "RibbonIconsWhite"}},
        {"QuickAccessColor;;RibbonIconsColor", {"QuickAccessColor", "RibbonIconsColor"}},
    };
    for (const TCase& c : cases) {
        image.SetGlyphCollections(c.Text);
        EXPECT_EQ(image.Collections(), c.Collections) << c.Text;
    }
}

TEST_F(GlyphRendererTest, SvgImageKeepsTheAspectInACentredSquare)
{
    TScaledSvgImage image;
    image.resize(40, 20);
    image.SetGlyph("mail");
    // The square takes the shorter side, 20, and is centred: (40 - 20) / 2 = 10. The columns 3 and
    // 36 tested below lie outside its range from 10 to 30.
    EXPECT_EQ(image.TargetRect(), QRectF(10, 0, 20, 20));
    const QImage withAspect = Paint(image);
    EXPECT_FALSE(Opaque(withAspect, 3, 10));
    EXPECT_FALSE(Opaque(withAspect, 36, 10));
    EXPECT_TRUE(OpaqueColours(withAspect, 1).size() > 0);
    image.SetKeepAspect(false);
    EXPECT_EQ(image.TargetRect(), QRectF(0, 0, 40, 20));
    EXPECT_EQ(TVelSvgImage::BitmapSize(image.TargetRect(), 1, 1), QSize(40, 20));
    // The renderer still fits the glyph with its proportions into the 40 x 20 bitmap.
    EXPECT_NE(RenderGlyphBitmap("mail", ColourThenWhite(), 40, 20, 0, 0), nullptr);
}

TEST_F(GlyphRendererTest, SvgImageAsksForDevicePixels)
{
    EXPECT_EQ(TVelSvgImage::BitmapSize(QRectF(0, 0, 32, 32), 1.5, 1.5), QSize(48, 48));
    // 0.2 x 0.5 = 0.1 would leave no pixel, so each side is at least 1.
    EXPECT_EQ(TVelSvgImage::BitmapSize(QRectF(0, 0, 0.2, 3), 0.5, 1), QSize(1, 3));
    TScaledSvgImage image(1.5);
    image.SetGlyph("mail");
    image.SetFixedColor(0xFF336699);
    // Painted only for its effect on the cache: at the default size of 32 and a scale of 1.5 the
    // control should ask for 48 pixels.
    Paint(image);
    const std::size_t cached = GlyphCacheSize();
    EXPECT_EQ(cached, 1u);
    // The painted request was the 48 x 48 one: asking for it again is a cache hit.
    EXPECT_NE(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 48, 0xFF336699, 0xFF336699), nullptr);
    // Any other size or colour in the painted request would have made this second one a new entry
    // and the count 2.
    EXPECT_EQ(GlyphCacheSize(), cached);
}

TEST_F(GlyphRendererTest, SvgImageTintsWithTheFixedColour)
{
    TScaledSvgImage image;
    image.resize(48, 48);
    image.SetGlyph("mail_add_thin");
    image.SetFixedColor(0xFF008000);
    const QImage painted = Paint(image);
    EXPECT_TRUE(HasColourNear(painted, 0x008000));
    EXPECT_FALSE(HasColourNear(painted, 0x2F3B46));
}

TEST_F(GlyphRendererTest, SvgTextWinsOverTheGlyphEvenWhenItDoesNotRender)
{
    TScaledSvgImage image;
    image.SetGlyph("mail");
    image.SetSvgText("<svg this is not svg");
    // Text that can't be rendered leaves the image empty; the control does not fall back to
    // "mail", which is still set.
    EXPECT_TRUE(OpaqueColours(Paint(image), 1).empty());
    image.SetSvgText("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" fill=\"#2F3B46\"/></svg>");
    image.SetFixedColor(0xFFAA0000);
    // The rectangle fills the whole view box, so with the tint applied no other colour may remain.
    EXPECT_EQ(OpaqueColours(Paint(image)), std::vector<QRgb>{0xAA0000});
    EXPECT_EQ(GlyphCacheSize(), 0u);  // raw text is never cached
}

TEST_F(GlyphRendererTest, SvgImageRepaintsOnlyOnChange)
{
    TScaledSvgImage image;
    image.SetGlyph("mail");
    image.SetGlyph("mail");
    image.SetFixedColor(0);
    image.SetKeepAspect(true);
    image.SetGlyphCollections("RibbonIconsColor;RibbonIconsWhite");
    image.SetSvgText("");
    // Only the first SetGlyph changed something. The calls after it repeat the current value or
    // the default.
    EXPECT_EQ(image.Repaints, 1);
    image.SetGlyph("Mail");
    image.SetFixedColor(1);
    image.SetKeepAspect(false);
    image.SetGlyphCollections("RibbonIconsWhite");
    image.SetSvgText("<svg/>");
    // Five real changes on top of the first make six. "Mail" counts as one because names are
    // compared with their case.
    EXPECT_EQ(image.Repaints, 6);
}

TEST_F(GlyphRendererTest, UnknownGlyphLeavesTheImageEmpty)
{
    TScaledSvgImage image;
    image.SetGlyph("Bold");
    EXPECT_TRUE(OpaqueColours(Paint(image), 1).empty());
    // An unknown glyph name is passed over silently: no picture and no notice.
    EXPECT_TRUE(Notices.empty());
}

TEST_F(GlyphRendererTest, MenuGlyphCollectionsFollowTheTextColour)
{
    const std::vector<std::string> colourFirst{"RibbonIconsColor", "RibbonIconsWhite"};
    const std::vector<std::string> whiteFirst{"RibbonIconsWhite", "RibbonIconsColor"};
    EXPECT_EQ(MenuGlyphCollections(0xFF000000), colourFirst);
    EXPECT_EQ(MenuGlyphCollections(0xFFFFFFFF), whiteFirst);
    // The sum of the three channels decides: 0xBE is 190, so 3 x 190 = 570 already takes the white
    // set first, while 189 + 190 + 190 = 569 doesn't.
    EXPECT_EQ(MenuGlyphCollections(0xFFBEBEBE), whiteFirst);  // 570: light
    EXPECT_EQ(MenuGlyphCollections(0xFFBDBEBE), colourFirst);  // 569: dark
    EXPECT_EQ(MenuGlyphCollections(0x00BEBEBE), whiteFirst);  // alpha is ignored
}

TEST_F(GlyphRendererTest, MenuItemsGetA32PixelGlyphAtHalfScale)
{
    // A null item is accepted and ignored.
    SetMenuItemGlyph(nullptr, "mail", 0xFF000000);
    QAction item;
    SetMenuItemGlyph(&item, "wifi", 0xFF000000);
    ASSERT_FALSE(item.icon().isNull());
    // 16 logical pixels at a ratio of 2 need 32 device pixels, so the glyph is shown without being
    // scaled up.
    const QPixmap dark = item.icon().pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(dark.devicePixelRatio(), 2.0);
    EXPECT_EQ(dark.size(), QSize(32, 32));
    EXPECT_FALSE(HasColourNear(dark.toImage(), 0xFFFFFF, 2));  // the gradient of the colour set
    SetMenuItemGlyph(&item, "wifi", 0xFFBEBEBE);
    const QImage light = item.icon().pixmap(QSize(16, 16), 2.0).toImage();
    EXPECT_EQ(OpaqueColours(light), std::vector<QRgb>{0xFFFFFF});  // the white set
    // The renderer's own bitmap is not handed out.
    const QImage* cached = RenderGlyphBitmapSquare("wifi", MenuGlyphCollections(0xFFBEBEBE), 32, 0xFFBEBEBE, 0xFFBEBEBE);
    ASSERT_NE(cached, nullptr);
    // The icon's bitmap has a ratio of 2. Had that been set on the cached bitmap itself, other
    // users of the cache would get it at half size.
    EXPECT_EQ(cached->devicePixelRatio(), 1.0);
    SetMenuItemGlyph(&item, "Bold", 0xFF000000);
    // An unknown name removes the icon, so the item doesn't keep the glyph it had before.
    EXPECT_TRUE(item.icon().isNull());
}
