/*
 * Checks the way from a glyph name to a cached bitmap: the name is resolved, the collections are
 * asked in order, the SVG text is coloured and fitted into the requested size, and the result is
 * kept under a key made of all parameters. In the render calls the accent colour comes before the
 * base colour. A glyph that is merely absent or a size that is not positive gives null silently,
 * whereas an exception from the rasterizer or the pack source shows one notice and switches glyphs
 * off. Cache, notices and the off switch carry over between calls, so the tests depend on starting
 * with all three cleared.
 */
#include "velRibbon/Glyphs/Glyphs.h"

#include "GlyphTestSupport.h"

#include <QtGui/QImage>

#include <stdexcept>

using namespace velRibbon;
using velRibbon::testing::ColourThenWhite;
using velRibbon::testing::GlyphRendererTest;
using velRibbon::testing::HasColourNear;
using velRibbon::testing::OpaqueColours;

namespace {

// Lists with a single collection, so a glyph found through them cannot have come from a fallback
// set.
const std::vector<std::string> WhiteOnly{"RibbonIconsWhite"};
const std::vector<std::string> ColourOnly{"RibbonIconsColor"};

// The rectangle is far larger than the view boxes used here, so every pixel inside the fitted view
// box is opaque and a transparent pixel must lie outside it. AExtra is placed in the root tag as
// raw attribute text.
std::string Square(const char* AViewBox, const char* AExtra = "")
{
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + AExtra + " viewBox=\"" + AViewBox +
           "\"><rect x=\"0\" y=\"0\" width=\"1000\" height=\"1000\" fill=\"#000000\"/></svg>";
}

}

TEST_F(GlyphRendererTest, CacheKeyHasTheDocumentedForm)
{
    // Accent comes before base, each as eight hex digits with alpha first, so an accent of 0
    // appears as 00000000. The stroke and thin settings are part of the key even at their default
    // values.
    EXPECT_EQ(GlyphCacheKey("VRSVG_RibbonIconsColor__mail", 20, 20, 0, 0xFF2F3B46),
              "VRSVG_RibbonIconsColor__mail|20x20|00000000|FF2F3B46|stroke=1|thin=0|thinrange=0-2147483647");
}

TEST_F(GlyphRendererTest, NamesResolveToTheCatalogueSpelling)
{
    struct TCase {
        const char* Asked;
        const char* Resolved;
    };
    // Surrounding blanks are trimmed before the search. Bold is not in the catalogue and comes
    // back as asked, so a resolved name is no proof that the glyph exists; blanks alone resolve to
    // an empty name.
    const TCase cases[] = {
        {" Mail_Settings ", "mail_settings"}, {"delete", "Delete"},   {"calendar", "Calendar"}, {"image", "Image"},
        {"mail_add", "MAIL_ADD"},             {"arrow_hook_up_left", "ARROW_HOOK_UP_LEFT"},     {"Bold", "Bold"},
        {"   ", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ResolveGlyphName(c.Asked), c.Resolved) << c.Asked;
}

// The names that only some collections spell in the resolved letter case still find their
// glyph in every collection that holds them in any case.
TEST_F(GlyphRendererTest, EachCollectionIsAskedInItsOwnSpelling)
{
    // Both spellings resolve to MAIL_ADD, which the white set does not file. The render call
    // therefore has to look the name up again in each collection instead of joining the resolved
    // name to the collection.
    EXPECT_NE(RenderGlyphBitmapSquare("mail_add", WhiteOnly, 20, 0, 0), nullptr);
    EXPECT_NE(RenderGlyphBitmapSquare("MAIL_ADD", WhiteOnly, 20, 0, 0), nullptr);
    EXPECT_NE(RenderGlyphBitmapSquare("arrow_hook_up_left", ColourOnly, 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_NE(RenderGlyphBitmapSquare("ARROW_HOOK_UP_RIGHT", ColourOnly, 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_NE(RenderGlyphBitmapSquare("arrow_hook_up_left", {"QuickAccessColor"}, 20, 0, 0xFF2F3B46), nullptr);
    // The ribbon and quick-access arrows are different drawings, cached apart.
    const QImage* ribbon = RenderGlyphBitmapSquare("arrow_hook_up_left", ColourOnly, 24, 0, 0xFF000000);
    const QImage* quick = RenderGlyphBitmapSquare("arrow_hook_up_left", {"QuickAccessColor"}, 24, 0, 0xFF000000);
    ASSERT_TRUE(ribbon && quick);
    EXPECT_NE(ribbon, quick);
    // The first bitmap is read after the second request has added its own entry, so images already
    // in the cache have to stay where they are when it grows.
    EXPECT_NE(*ribbon, *quick);
}

TEST_F(GlyphRendererTest, MissingGlyphsAndBadSizesGiveNothingAndCacheNothing)
{
    EXPECT_EQ(RenderGlyphBitmapSquare("Bold", ColourThenWhite(), 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderGlyphBitmapSquare("mail", {}, 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderGlyphBitmapSquare("mail", {"RibbonLargeIconsColor"}, 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderGlyphBitmap("mail", ColourThenWhite(), 0, 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderGlyphBitmap("mail", ColourThenWhite(), 20, -1, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderGlyphBitmapSquare("", ColourThenWhite(), 20, 0, 0xFF2F3B46), nullptr);
    // Failed requests leave no entry behind, so a caller asking for unknown names does not fill
    // the cache.
    EXPECT_EQ(GlyphCacheSize(), 0u);
    EXPECT_TRUE(Notices.empty());
}

TEST_F(GlyphRendererTest, CollectionsAreTriedInOrder)
{
    // wifi keeps its gradient colours in the colour set and is white in the white set.
    const QImage* colour = RenderGlyphBitmapSquare("wifi", ColourThenWhite(), 32, 0, 0);
    const QImage* white = RenderGlyphBitmapSquare("wifi", {"RibbonIconsWhite", "RibbonIconsColor"}, 32, 0, 0);
    ASSERT_TRUE(colour && white);
    // Together with the next check this shows which set answered: both sets hold wifi, and only
    // the order of the list differs between the two calls.
    EXPECT_FALSE(HasColourNear(*colour, 0xFFFFFF, 2));
    EXPECT_EQ(OpaqueColours(*white), std::vector<QRgb>{0xFFFFFF});
    // A collection that lacks the glyph hands over to the next one.
    EXPECT_NE(RenderGlyphBitmapSquare("wifi", {"QuickAccessColor", "RibbonIconsWhite"}, 32, 0, 0), nullptr);
}

TEST_F(GlyphRendererTest, TheCacheServesTheSameBitmapAndSeparatesEveryParameter)
{
    const QImage* first = RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0, 0xFF2F3B46);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSize(20, 20));
    // Comparing pointers proves a cache hit. MAIL reaches the same entry because the name is
    // resolved before the key is formed.
    EXPECT_EQ(RenderGlyphBitmapSquare("MAIL", ColourThenWhite(), 20, 0, 0xFF2F3B46), first);
    const std::size_t size = GlyphCacheSize();
    EXPECT_NE(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 21, 0, 0xFF2F3B46), first);
    // Only alpha differs here. The colour text written into the SVG has no alpha, yet the key
    // keeps all eight digits, so this is a separate entry.
    EXPECT_NE(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0, 0x802F3B46), first);
    EXPECT_NE(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0xFF0000FF, 0xFF2F3B46), first);
    // One new entry each for size, base and accent; the repeated request under another spelling
    // added none.
    EXPECT_EQ(GlyphCacheSize(), size + 3);
}

TEST_F(GlyphRendererTest, PlainGlyphsTakeTheGlyphColourEntirely)
{
    const QImage* bitmap = RenderGlyphBitmapSquare("mail", ColourOnly, 48, 0, 0xFF1060C0);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<QRgb> colours = OpaqueColours(*bitmap, 255);
    // An empty list would let the loop below pass without checking a single pixel.
    ASSERT_FALSE(colours.empty());
    for (QRgb c : colours)
        EXPECT_TRUE(std::abs(qRed(c) - 0x10) <= 1 && std::abs(qGreen(c) - 0x60) <= 1 && std::abs(qBlue(c) - 0xC0) <= 1) << std::hex << c;
}

TEST_F(GlyphRendererTest, TwoToneGlyphsTakeBaseAndAccentAndKeepSignalColours)
{
    const QImage* thin = RenderGlyphBitmapSquare("mail_add_thin", ColourOnly, 96, 0xFF00C000, 0xFF0000C0);
    ASSERT_NE(thin, nullptr);
    // The base colour 0000C0 draws the main shape and the accent 00C000 the second tone, so both
    // must turn up in the same bitmap.
    EXPECT_TRUE(HasColourNear(*thin, 0x0000C0));
    EXPECT_TRUE(HasColourNear(*thin, 0x00C000));
    const QImage* deleted = RenderGlyphBitmapSquare("Delete", ColourOnly, 96, 0xFF00C000, 0xFF0000C0);
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(HasColourNear(*deleted, 0xD64545));
    // The second tone of Delete is a fixed signal colour, so the accent passed in must not appear
    // anywhere.
    EXPECT_FALSE(HasColourNear(*deleted, 0x00C000));
    const QImage* junk = RenderGlyphBitmapSquare("JunkMail", ColourOnly, 96, 0xFF00C000, 0xFF0000C0);
    ASSERT_NE(junk, nullptr);
    EXPECT_TRUE(HasColourNear(*junk, 0xD68B00));
}

TEST_F(GlyphRendererTest, WhiteGlyphsStayWhiteExceptTheSwatch)
{
    // Accent and base are set to strong colours on purpose: if either leaked into a white glyph,
    // the list of opaque colours would hold more than pure white.
    for (const char* name : {"mail", "mail_add_thin", "flag_pride", "wifi", "Delete"}) {
        const QImage* bitmap = RenderGlyphBitmapSquare(name, WhiteOnly, 48, 0xFF00C000, 0xFF0000C0);
        ASSERT_NE(bitmap, nullptr) << name;
        EXPECT_EQ(OpaqueColours(*bitmap), std::vector<QRgb>{0xFFFFFF}) << name;
    }
    const QImage* swatch = RenderGlyphBitmapSquare("color_swatch", WhiteOnly, 48, 0xFF00C000, 0xFF0000C0);
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(HasColourNear(*swatch, 0x00C000));
    // Fixed colours of the flags stay in the colour set.
    const QImage* flag = RenderGlyphBitmapSquare("flag_pride", ColourOnly, 48, 0xFF00C000, 0xFF0000C0);
    ASSERT_NE(flag, nullptr);
    // Had the base or accent replaced the fixed fills, fewer than four distinct colours would be
    // left.
    EXPECT_GE(OpaqueColours(*flag).size(), 4u);
}

TEST_F(GlyphRendererTest, TheOneWideCanvasIsFittedWithItsProportions)
{
    EXPECT_EQ(GlyphSourceSize(GetGlyphSvg("VRSVG_RibbonIconsColor__mail_rewind")).Width, 25);
    EXPECT_EQ(GlyphSourceSize(GetGlyphSvg("VRSVG_RibbonIconsWhite__mail_rewind")).Height, 24);
}

TEST_F(GlyphRendererTest, SourceSizeComesFromViewBoxThenWidthAndHeight)
{
    struct TCase {
        std::string Svg;
        double Width, Height;
    };
    // A view box counts only if both its sides are usable; next come width and height, and last 24
    // x 24. The unusable viewbox='x' is passed over for the later VIEWBOX, whose commas separate
    // as well as blanks do. A view box of height 0 falls through to 40px and 30, with the unit
    // dropped, while a percentage or a word is no size at all.
    const TCase cases[] = {
        {"<svg viewBox=\"0 0 20 16\"></svg>", 20, 16},
        {"<svg viewbox='x' VIEWBOX=\"0,0,30,10\"></svg>", 30, 10},
        {"<svg width=\"40px\" height=\"30\" viewBox=\"0 0 20 0\"></svg>", 40, 30},
        {"<svg viewBox=\"0 0 20 0\"></svg>", 24, 24},
        {"<svg width=\"50%\" height=\"abc\"></svg>", 24, 24},
        {"<svg width=\" 12.5 \" height=\"8\"></svg>", 12.5, 8},
        {"<svg></svg>", 24, 24},
    };
    for (const TCase& c : cases) {
        const TGlyphSourceSize size = GlyphSourceSize(c.Svg);
        EXPECT_EQ(size.Width, c.Width) << c.Svg;
        EXPECT_EQ(size.Height, c.Height) << c.Svg;
    }
}

TEST_F(GlyphRendererTest, FitRuleCentresAndKeepsProportions)
{
    // A 20 x 10 source drawn into 20 x 20 fills rows 5 to 14 only.
    const auto bitmap = RenderSvgText(Square("0 0 20 10", "width=\"20\" height=\"10\""), 20, 20);
    ASSERT_NE(bitmap, nullptr);
    // The scale is the smaller of 20/20 and 20/10, so 1. The drawing stays 10 high and the 10
    // spare rows are split into 5 above and 5 below. Rows 4 and 15 are the last empty ones, 5 and
    // 14 the outermost filled ones.
    for (int y : {0, 4, 15, 19})
        EXPECT_EQ(qAlpha(bitmap->pixel(10, y)), 0) << y;
    for (int y : {5, 10, 14})
        EXPECT_EQ(qAlpha(bitmap->pixel(10, y)), 255) << y;
    // The full width is used, but the outer columns only need to be nearly opaque.
    for (int x : {0, 19})
        EXPECT_GT(qAlpha(bitmap->pixel(x, 10)), 200) << x;
}

TEST_F(GlyphRendererTest, InvalidOrEmptyOrTransparentTextGivesNothing)
{
    EXPECT_EQ(RenderSvgText("", 20, 20), nullptr);
    EXPECT_EQ(RenderSvgText("<svg", 20, 20), nullptr);
    EXPECT_EQ(RenderSvgText("not svg at all", 20, 20), nullptr);
    // Well-formed SVG with nothing to draw counts as a failure too: a fully transparent result is
    // returned as null.
    EXPECT_EQ(RenderSvgText("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"></svg>", 20, 20), nullptr);
    EXPECT_EQ(RenderGlyphSvg(Square("0 0 24 24"), 0, 20, 0, 0), nullptr);
    // Bad text is the caller's problem, not a broken runtime, so no notice appears and glyphs stay
    // on.
    EXPECT_TRUE(Notices.empty());
}

TEST_F(GlyphRendererTest, ATransparentGlyphIsRenderedAgainOnTheNextRequest)
{
    const std::string id = "VRSVG_RibbonIconsColor__ghost";
    const std::string pack = "velRibbonGlyphs 1 1\n" + id + " 79\n" +
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M0 0\"/></svg>\n";
    SetGlyphCatalogSourceForTesting([pack] { return pack; });
    int renders = 0;
    SetSvgRasterizerForTesting([&] { ++renders; });
    EXPECT_EQ(RenderGlyphBitmapSquare("ghost", ColourOnly, 20, 0, 0xFF000000), nullptr);
    const int first = renders;
    EXPECT_GT(first, 0);
    EXPECT_EQ(RenderGlyphBitmapSquare("ghost", ColourOnly, 20, 0, 0xFF000000), nullptr);
    EXPECT_EQ(renders, 2 * first);
    EXPECT_EQ(GlyphCacheSize(), 0u);
}

TEST_F(GlyphRendererTest, AMissingSvgRuntimeShowsOneNoticeAndSwitchesGlyphsOff)
{
    SetSvgRasterizerForTesting([] { throw std::runtime_error("libQt6Svg.so.6: cannot open shared object file"); });
    EXPECT_EQ(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0, 0xFF2F3B46), nullptr);
    ASSERT_EQ(Notices.size(), 1u);
    // The notice text, the expected file and the loader's message are joined by blank lines with
    // CRLF line ends. The match is exact, so any change of wording shows up here.
    EXPECT_EQ(Notices[0], std::string(GlyphSkiaNotice) +
                              "\r\n\r\nErwartete Runtime-Datei: libQt6Svg.so.6"
                              "\r\n\r\nTechnische Meldung: libQt6Svg.so.6: cannot open shared object file");
    EXPECT_TRUE(GlyphsDisabled());
    // The rasterizer works again from here on, yet the requests below still give null: the off
    // switch holds after the cause is gone, for glyphs and for plain SVG text alike, and no second
    // notice follows.
    SetSvgRasterizerForTesting(nullptr);
    EXPECT_EQ(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0, 0xFF2F3B46), nullptr);
    EXPECT_EQ(RenderSvgText(Square("0 0 24 24"), 20, 20), nullptr);
    EXPECT_EQ(Notices.size(), 1u);
}

TEST_F(GlyphRendererTest, BrokenGlyphDataShowsTheDataNotice)
{
    // The return type must be spelled out, since a lambda that only throws would be deduced to
    // return void. An exception from the pack source selects the data notice instead of the one
    // for the rasterizer.
    SetGlyphCatalogSourceForTesting([]() -> std::string { throw std::runtime_error(" "); });
    EXPECT_EQ(RenderGlyphBitmapSquare("mail", ColourThenWhite(), 20, 0, 0xFF2F3B46), nullptr);
    // The file name still appears although the message is blank, so it does not come from the
    // exception text.
    ASSERT_EQ(Notices.size(), 1u);
    // A blank technical message is left out.
    EXPECT_EQ(Notices[0], std::string(GlyphDataNotice) + "\r\n\r\nErwartete Runtime-Datei: libQt6Svg.so.6");
    EXPECT_TRUE(GlyphsDisabled());
}
