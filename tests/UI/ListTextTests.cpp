// Shortening list texts at grapheme boundaries, the emoji drawing decision, circular
// sender photos and their caches, and the sender avatar's colour, initials and photo.

#include "UI/Views/ListText.h"
#include "UI/Views/MailSenderAvatar.h"

#include "Domain/MailEntities.h"
#include "ViewsTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// The ellipsis is one character but three bytes in UTF-8. The cluster test below cuts it off by
// byte length, so a different ending would need no change there.
const std::string Ellipsis = "\xE2\x80\xA6";

// The widget application is set up before the canvas chooses a font. Target is declared before
// Canvas, so on destruction the canvas goes first and never outlives the bitmap it was made for.
struct TCanvas {
    TCanvas()
    {
        ViewsTest::EnsureWidgetApplication();
        Target = HtmlViewer::THtmlBitmap::CreateSurface(200, 40);
        Canvas = HtmlViewer::CreateBitmapCanvas(Target);
        Canvas->SetFont(14, 0, "DejaVu Sans");
    }
    HtmlViewer::THtmlBitmap Target;
    std::unique_ptr<HtmlViewer::IHtmlCanvas> Canvas;
};

// An image whose left, middle and right parts have three colours.
QImage ThreeBands(int AWidth, int AHeight)
{
    // At 200 by 100 the blue band runs from x = 50 to 149, exactly the central square; red lies
    // left of it and green right. An image no wider than it is high comes out all blue.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, x < (AWidth - AHeight) / 2 ? 0xFFFF0000 : x >= (AWidth + AHeight) / 2 ? 0xFF00FF00 : 0xFF0000FF);
    return image;
}

}

TEST(ListText, TruncateKeepsWholeClustersBeforeTheEllipsis)
{
    TCanvas c;
    auto& canvas = *c.Canvas;
    const std::string text = "Abcdefg hijk";
    // Seven characters and the ellipsis fit, eight do not: the blank before it goes.
    const float width = MeasureListText(canvas, "Abcdefg" + Ellipsis) + 0.1f;
    // Guards the premise: if one more letter fitted too, the cut expected next would be wrong on
    // this font and the failure would mislead.
    ASSERT_GT(MeasureListText(canvas, "Abcdefg h" + Ellipsis), width);
    EXPECT_EQ(TruncateText(canvas, text, width), "Abcdefg" + Ellipsis);
    // A width of 1 has no room even for the ellipsis, yet the result is the ellipsis and not an
    // empty text.
    EXPECT_EQ(TruncateText(canvas, text, 1), Ellipsis);
    // A width of 0 shortens nothing, but the text is still cleaned: the outer blanks go, and CR
    // and LF become one blank each, which is why two stand between the words.
    EXPECT_EQ(TruncateText(canvas, " Zeile\r\neins ", 0), "Zeile  eins");
    EXPECT_EQ(TruncateText(canvas, text, 1000), text);

    // A family emoji (one cluster of several code points) is kept whole or dropped whole.
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string withEmoji = "ab" + family + "cdefghijkl";
    // Widths from 5 upwards in steps of 3 stay below the full width, so each pass has to shorten
    // and the cut point moves across the emoji.
    for (float w = 5; w < MeasureListText(canvas, withEmoji); w += 3) {
        const std::string cut = TruncateText(canvas, withEmoji, w);
        const std::string head = cut.substr(0, cut.size() - Ellipsis.size());
        // A head that ends inside the family, such as "ab" and the first woman alone, matches none
        // of the four forms and fails.
        EXPECT_TRUE(head == "" || head == "a" || head == "ab" || head.rfind("ab" + family, 0) == 0) << w << " " << cut;
    }
}

TEST(ListText, OnlyTextsWithEmojiAreDrawnAsRuns)
{
    TCanvas c;
    TTextRunCache runs;
    const HtmlViewer::TRectF rect { 0, 0, 200, 40 };
    // False means that nothing was drawn as runs, so the caller still has to draw the text itself.
    EXPECT_FALSE(TryDrawEmojiText(*c.Canvas, rect, runs.GetTextRuns("Nur Text"), "DejaVu Sans", 14, 0, 0xFF000000,
        false, HtmlViewer::hctaLeading, 1));
    EXPECT_FALSE(TryDrawEmojiText(*c.Canvas, rect, runs.GetTextRuns(""), "DejaVu Sans", 14, 0, 0xFF000000, false,
        HtmlViewer::hctaLeading, 1));
    EXPECT_TRUE(TryDrawEmojiText(*c.Canvas, rect, runs.GetTextRuns("\xF0\x9F\x98\x80 Hallo"), "DejaVu Sans", 14, 0,
        0xFF000000, true, HtmlViewer::hctaLeading, 1));
    // Three texts were looked up but two entries are held, so one of these lookups leaves nothing
    // in the cache.
    EXPECT_EQ(runs.Size(), 2u);
}

TEST(ListText, FontFamiliesGetTheEmojiFallback)
{
    // A blank family counts as none and gets the default font in front of the fallbacks.
    EXPECT_EQ(FontFamilyWithEmojiFallback("  "), "Tervane Sans, Segoe UI Emoji, Segoe UI Symbol");
    EXPECT_EQ(FontFamilyWithEmojiFallback("Arial"), "Arial, Segoe UI Emoji, Segoe UI Symbol");
    // A list that already names an emoji font is only trimmed; a second fallback is not appended.
    EXPECT_EQ(FontFamilyWithEmojiFallback(" Arial, Noto Color Emoji "), "Arial, Noto Color Emoji");
    EXPECT_EQ(FontFamilyWithEmojiFallback("Symbola"), "Symbola");
}

TEST(ListText, APhotoIsTheCentralSquareInACircle)
{
    ViewsTest::EnsureWidgetApplication();
    // The photo is twice as wide as high, so squeezing it instead of cropping it would bring red
    // and green to the edges of the circle.
    const QImage photo = MakeCircularPhoto(ThreeBands(200, 100), 64);
    ASSERT_EQ(photo.size(), QSize(64, 64));
    EXPECT_EQ(photo.pixel(32, 32), 0xFF0000FFu);
    // The left and right edges of the circle come from the middle band only.
    EXPECT_EQ(photo.pixel(1, 32), 0xFF0000FFu);
    EXPECT_EQ(photo.pixel(62, 32), 0xFF0000FFu);
    // Outside the circle: transparent, colour kept.
    EXPECT_EQ(photo.pixel(0, 0), 0x000000FFu);
    EXPECT_TRUE(MakeCircularPhoto(QImage(), 64).isNull());
}

TEST(ListText, ThePhotoCacheEmptiesWhenFull)
{
    ViewsTest::EnsureWidgetApplication();
    QTemporaryDir folder;
    const std::string path = folder.filePath("photo.png").toStdString();
    ASSERT_TRUE(ThreeBands(20, 10).save(QString::fromStdString(path)));
    TSenderPhotoCache cache;
    Domain::TMailMessage message;
    message.SummarySenderPhotoPath = path;
    // The version is part of the cache key, so one file under 128 versions makes 128 entries and
    // 128 loads.
    for (int version = 0; version < 128; ++version) {
        message.SummarySenderPhotoVersion = std::to_string(version);
        ASSERT_NE(cache.SenderPhotoBitmap(message), nullptr);
    }
    EXPECT_EQ(cache.BitmapCount(), 128u);
    // Version 0 is the oldest entry. That it costs no further load shows that nothing has been
    // dropped up to here.
    message.SummarySenderPhotoVersion = "0";
    cache.SenderPhotoBitmap(message);
    EXPECT_EQ(cache.LoadCount(), 128u);
    // The 129th key finds the cache full: all entries go, then the new one is stored, which leaves
    // 1.
    message.SummarySenderPhotoVersion = "128";
    cache.SenderPhotoBitmap(message);
    EXPECT_EQ(cache.BitmapCount(), 1u);

    message.SummarySenderPhotoPath = folder.filePath("missing.png").toStdString();
    EXPECT_EQ(cache.SenderPhotoBitmap(message), nullptr);
    // The second request is answered from the remembered failure. The loads therefore reach 130:
    // 128 versions, version 128 and one try at the missing file.
    EXPECT_EQ(cache.SenderPhotoBitmap(message), nullptr);
    EXPECT_EQ(cache.FailureCount(), 1u);
    EXPECT_EQ(cache.LoadCount(), 130u);
    message.SummarySenderPhotoPath = "  ";
    EXPECT_EQ(cache.SenderPhotoBitmap(message), nullptr);
}

// A contact's photo as a server stored it, under the name the synchronizer gives it: an
// SVG is drawn only within the mail images' bounds.
TEST(ListText, AnSvgPhotoIsDrawnOnlyWithinTheMailImagesBounds)
{
    ViewsTest::EnsureWidgetApplication();
    QTemporaryDir folder;
    // Both SVG files differ only in these 257 extra attributes on the rectangle, so they alone
    // decide whether the photo is drawn.
    std::string attributes;
    for (int i = 0; i < 257; ++i)
        attributes += " data-a" + std::to_string(i) + "='1'";
    const std::string root = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' fill='#0000ff'";
    const struct {
        std::string Svg;
        bool Drawn;
    } cases[] = {{root + "/></svg>", true}, {root + attributes + "/></svg>", false}};
    int version = 0;
    for (const auto& test : cases) {
        // The name ends in .jpg while the content is SVG, so the first case passes only if the
        // content decides the format.
        const QString path = folder.filePath("graph-contact-photo.jpg");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(test.Svg.data(), static_cast<qint64>(test.Svg.size()));
        file.close();
        // Both cases write to the same path. A new cache and a new version keep the first result
        // from answering for the second.
        TSenderPhotoCache cache;
        Domain::TMailMessage message;
        message.SummarySenderPhotoPath = path.toStdString();
        message.SummarySenderPhotoVersion = std::to_string(++version);
        EXPECT_EQ(cache.SenderPhotoBitmap(message) != nullptr, test.Drawn) << test.Svg.substr(0, 120);
    }
}

TEST(MailSenderAvatar, ColourFromTheHashOfAddressAndName)
{
    // Empty name and address still give a fixed colour, so an unknown sender is drawn like any
    // other.
    EXPECT_EQ(TMailSenderAvatar::ColorFor("", ""), 0xFF00796Bu);
    EXPECT_EQ(TMailSenderAvatar::ColorFor("Team", ""), 0xFF2B78C5u);
    // Letter case does not reach the hash: the same name in capitals keeps its colour.
    EXPECT_EQ(TMailSenderAvatar::ColorFor("TEAM", ""), 0xFF2B78C5u);
}

TEST(MailSenderAvatar, Initials)
{
    // Blanks, hyphens and underscores part the words, and two words give their first letters.
    // ASCII letters are raised but "ü" stays small. A single address part gives its first two
    // characters, so "max.muster" becomes "MA" and not "MM".
    const struct {
        const char* Name;
        const char* Address;
        const char* Expected;
    } cases[] = {
        { "Team-Support", "", "TS" },
        { "über uns", "", "üU" },
        { "\"Anna Berg\"", "", "AB" },
        { "", "", "?" },
        { "", "max.muster@example.org", "MA" },
        { "", "@example.org", "@E" },
        { "A", "", "A" },
        { "anna_maria berg", "", "AB" },
        // Letters outside the Basic Multilingual Plane and emoji stay whole.
        { "\xF0\x9D\x92\x9C" "lice \xF0\x9D\x92\xB7" "ob", "", "\xF0\x9D\x92\x9C\xF0\x9D\x92\xB7" },
        { "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMailSenderAvatar::InitialsFor(c.Name, c.Address), c.Expected) << c.Name << "|" << c.Address;
}

TEST(MailSenderAvatar, PhotosLoadOncePerPathAndVersionCompareExactly)
{
    ViewsTest::EnsureWidgetApplication();
    QTemporaryDir folder;
    const std::string lower = folder.filePath("a.png").toStdString();
    const std::string upper = folder.filePath("A.png").toStdString();
    ASSERT_TRUE(ThreeBands(200, 100).save(QString::fromStdString(lower)));
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(0xFFFF0000);
    ASSERT_TRUE(red.save(QString::fromStdString(upper)));

    TMailSenderAvatar avatar;
    avatar.SetIdentity("Anna", "anna@example.org", lower, "1");
    ASSERT_EQ(avatar.PreparedPhoto().size(), QSize(96, 96));
    EXPECT_EQ(avatar.PreparedPhoto().pixel(48, 48), 0xFF0000FFu);
    EXPECT_EQ(avatar.PreparedPhoto().pixel(1, 48), 0xFF0000FFu);
    EXPECT_EQ(qAlpha(avatar.PreparedPhoto().pixel(0, 0)), 0);
    // Painting uses the photo already prepared, so the count stays at 1.
    avatar.grab();
    EXPECT_EQ(avatar.PhotoLoadCount(), 1);

    // The path is unchanged; the new version alone makes the next request read the file again.
    avatar.SetPhotoVersion("2");
    avatar.PreparedPhoto();
    EXPECT_EQ(avatar.PhotoLoadCount(), 2);
    // Another letter case is another file on Linux.
    avatar.SetPhotoPath(upper);
    EXPECT_EQ(avatar.PreparedPhoto().pixel(48, 48), 0xFFFF0000u);

    // A broken file leaves the initials and is not read again.
    avatar.SetPhotoPath(folder.filePath("broken.png").toStdString());
    EXPECT_TRUE(avatar.PreparedPhoto().isNull());
    avatar.PreparedPhoto();
    // Four loads: a.png under versions 1 and 2, A.png, and one try at the broken file.
    EXPECT_EQ(avatar.PhotoLoadCount(), 4);
    const QImage disc = avatar.grab().toImage();
    // This point shows the plain disc. Only red, green and blue are compared, because the alpha of
    // a grabbed picture is not under test.
    EXPECT_EQ(disc.pixel(21, 8) & 0xFFFFFF, TMailSenderAvatar::ColorFor("Anna", "anna@example.org") & 0xFFFFFF);
}
