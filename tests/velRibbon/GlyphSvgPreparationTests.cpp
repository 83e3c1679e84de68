/*
 * Checks the text rewrites that ready an SVG for drawing: colour replacement, clean-up, stroke
 * scaling and the resolving of class and pattern fills. Each function takes text and returns text,
 * so neither a renderer nor the catalogue is needed. Whole outputs are compared, which pins
 * attribute order, spacing and letter case along with the colours.
 */
#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <gtest/gtest.h>

using namespace velRibbon;

TEST(GlyphSvgPreparation, ColourTextDropsAlpha)
{
    EXPECT_EQ(ColorText(0xFF2A6FD6), "#2A6FD6");
    // An alpha of 0 makes no difference here; the functions that treat a colour of 0 as "leave
    // alone" have to test for it before they ask for the text.
    EXPECT_EQ(ColorText(0x002A6FD6), "#2A6FD6");
    EXPECT_EQ(ColorText(0xFF000000), "#000000");
}

TEST(GlyphSvgPreparation, BaseColourReplacesTheDrawingColourAndFillsABareRoot)
{
    struct TCase {
        const char* In;
        TAlphaColor Color;
        const char* Out;
    };
    // Colour 0 leaves the text alone. Otherwise the drawing colour is replaced in either letter
    // case, and a root without a fill gets one as its first attribute, because SVG shapes with no
    // fill would be painted black. A root that already says fill="none" keeps it, or outline
    // drawings would be filled in. A root written SVG is matched as well, but its opening tag
    // comes back in small letters.
    const TCase cases[] = {
        {"<svg a=\"1\"><path stroke=\"#2F3B46\"/></svg>", 0, "<svg a=\"1\"><path stroke=\"#2F3B46\"/></svg>"},
        {"<svg a=\"1\"><path stroke=\"#2f3b46\"/></svg>", 0xFF112233, "<svg fill=\"#112233\" a=\"1\"><path stroke=\"#112233\"/></svg>"},
        {"<svg a=\"1\"><path stroke=\"#2F3B46\"/></svg>", 0x80112233, "<svg fill=\"#112233\" a=\"1\"><path stroke=\"#112233\"/></svg>"},
        {"<svg fill=\"none\"><path fill=\"#2F3B46\"/></svg>", 0xFF112233, "<svg fill=\"none\"><path fill=\"#112233\"/></svg>"},
        {"<SVG width=\"2\"><path/></SVG>", 0xFFABCDEF, "<svg fill=\"#ABCDEF\" width=\"2\"><path/></SVG>"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ApplyBaseColor(c.In, c.Color), c.Out) << c.In;
}

TEST(GlyphSvgPreparation, CurrentColourReplacesTheKeywordInAnyCase)
{
    EXPECT_EQ(ApplyCurrentColor("<path stroke=\"currentColor\" fill=\"CURRENTCOLOR\"/>", 0xFF00FF00),
              "<path stroke=\"#00FF00\" fill=\"#00FF00\"/>");
    EXPECT_EQ(ApplyCurrentColor("<path stroke=\"currentColor\"/>", 0), "<path stroke=\"currentColor\"/>");
    EXPECT_EQ(ApplyCurrentColor("", 0xFF00FF00), "");
}

TEST(GlyphSvgPreparation, NormalizeRemovesDeclarationsAtTheStartAndMetadataAnywhere)
{
    // The leading blanks go together with the declarations, and the title is removed even though
    // its text runs over a line break.
    EXPECT_EQ(NormalizeSvg("  <?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"x\">\n<svg xmlns:xlink=\"l\" xml:space=\"p\">"
                           "<title>t\n</title><desc>d</desc><path data-name=\"n\" shape-rendering=\"a\" text-rendering=\"b\" "
                           "image-rendering=\"c\" d=\"M0 0\"/></svg>"),
              "<svg><path d=\"M0 0\"/></svg>");
    // The same declarations further inside stay.
    const std::string inside = "<svg><g><?xml version=\"1.0\"?><!DOCTYPE x></g></svg>";
    EXPECT_EQ(NormalizeSvg(inside), inside);
}

TEST(GlyphSvgPreparation, StrokeWidthsScale)
{
    // Holds the three spellings that must be found: an attribute, a style property, and an
    // attribute in capitals with blanks around the equals sign and single quotes.
    const std::string text = "<g stroke-width=\"0.74\"><path style=\"stroke-width: 1.5\"/><path STROKE-WIDTH = '2'/></g>";
    EXPECT_EQ(ScaleStrokeWidths(text, 1.0), text);
    // A factor this close to 1 counts as 1. Scaling would have turned 1.5 into 1.501 and changed
    // the text for no visible gain.
    EXPECT_EQ(ScaleStrokeWidths(text, 1.0005), text);
    EXPECT_EQ(ScaleStrokeWidths(text, 0), text);
    EXPECT_EQ(ScaleStrokeWidths(text, 2), "<g stroke-width=\"1.48\"><path style=\"stroke-width: 3\"/><path STROKE-WIDTH = '4'/></g>");
    // 1.2345 times 1.5 is 1.85175, written with at most three decimals as 1.852. The longer name
    // stroke-width-x must not be taken for stroke-width.
    EXPECT_EQ(ScaleStrokeWidths("<g stroke-width=\"1.2345\" stroke-width-x/>", 1.5), "<g stroke-width=\"1.852\" stroke-width-x/>");
}

TEST(GlyphSvgPreparation, ClassFillsBecomeFillAttributes)
{
    const std::string svg = "<svg><defs><style>.a{fill:#FF0000}.b { fill: url(#p1) }</style>"
                            "<pattern id=\"p1\"><rect fill=\"#00ff00\"/></pattern></defs>"
                            "<path class=\"a\"/><path class=\"a c\"/><path class=\"b\"/><path fill=\"url(#p1)\"/></svg>";
    // Class a becomes a fill attribute, and b is followed through url(#p1) to the colour of the
    // rectangle in the pattern. An element with two classes is left as it is. With the style sheet
    // and pattern used up, the whole defs block goes.
    EXPECT_EQ(InlineClassFills(svg), "<svg><path fill=\"#FF0000\"/><path class=\"a c\"/><path fill=\"#00ff00\"/>"
                                     "<path fill=\"#00ff00\"/></svg>");
}

// The colour is two steps away: u points to the pattern, and its rectangle is coloured by class k.
// Inside a pattern a list of classes is searched, so z, which has no rule, does not stop k from
// being found.
TEST(GlyphSvgPreparation, PatternColourFromAClassInsideThePattern)
{
    const std::string svg = "<svg><defs><style>.k{fill:#123456}.u{fill:url(#pp)}</style>"
                            "<pattern id=\"pp\" width=\"2\"><rect class=\"z k\"/></pattern></defs><path class=\"u\"/></svg>";
    EXPECT_EQ(InlineClassFills(svg), "<svg><path fill=\"#123456\"/></svg>");
}

TEST(GlyphSvgPreparation, FlattenKeepsTheStyleSheetAndDropsPatterns)
{
    const std::string svg = "<svg><defs><style>.b{fill:url(#p1)}</style><pattern id=\"p1\"><rect fill=\"#00FF00\"/></pattern>"
                            "<linearGradient id=\"g\"/></defs><path fill=\"url(#p1)\" class=\"b\"/></svg>";
    // Unlike the inlining above, this keeps class attributes and the style sheet and only swaps
    // the pattern reference for its colour, in the rule and in the attribute. The gradient, which
    // nothing refers to, is dropped with the pattern.
    EXPECT_EQ(FlattenPatternFills(svg), "<svg><defs><style>.b{fill:#00FF00}</style></defs><path fill=\"#00FF00\" class=\"b\"/></svg>");
}

TEST(GlyphSvgPreparation, EmptyTextComesBackUnchanged)
{
    EXPECT_EQ(ApplyBaseColor("", 0xFF000000), "");
    EXPECT_EQ(NormalizeSvg(""), "");
    EXPECT_EQ(InlineClassFills(""), "");
    EXPECT_EQ(FlattenPatternFills(""), "");
    EXPECT_EQ(ScaleStrokeWidths("", 2), "");
}

// The catalogue's own texts need no clean-up: every step leaves them as they are.
TEST(GlyphSvgPreparation, CatalogueTextsPassTheCleanUpUntouched)
{
    const std::string text = "<svg width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" xmlns=\"http://www.w3.org/2000/svg\">"
                             "<path d=\"M1 1\"/><defs><linearGradient id=\"a\"/></defs></svg>\n";
    // The defs block stays because it holds a gradient and neither styles nor patterns, and the
    // closing line break survives too.
    EXPECT_EQ(InlineClassFills(NormalizeSvg(text)), text);
}
