// Content shapes: label texts, inline style values, gradient fallback colours, the
// simple colour parser, and the bounded tests of what an element holds.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/ContentShapes.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Text/RegEx.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElementById;

namespace {

TEST(LayoutContentShapes, ValuesAndColours)
{
    EXPECT_EQ(GradientFallbackColorText("linear-gradient(to right, #FF0000, #0000ff)"), "#ff0000");
    EXPECT_EQ(GradientFallbackColorText("linear-gradient(to right, rgba(0,0,0,0), #0000ff)"), "");
    EXPECT_EQ(GradientFallbackColorText("linear-gradient(transparent, #0000ff)"), "");
    EXPECT_EQ(GradientFallbackColorText("linear-gradient(red, white)"), "white") << "list order wins";
    EXPECT_EQ(GradientFallbackColorText("linear-gradient(90deg, rgb(10,20,30), blue)"), "rgb(10,20,30)");
    EXPECT_EQ(GradientFallbackColorText("#fff"), "");

    struct TCase {
        const char* Text;
        bool Parsed;
        TAlphaColor Color;
    } colours[] = {
        { "#fff", true, 0xFFFFFFFF },
        { "#ffffff80", false, 0 },
        { "#zzzzzz", true, 0xFF000000 },
        { "rgb(300, 0, 0)", true, 0xFFFF0000 },
        { "rgba(1,2,3,1)", false, 0 },
        { "linear-gradient(red, white)", false, 0 },
        { "linear-gradient(90deg, rgb(10,20,30), blue)", true, 0xFF0A141E },
        { "  ", false, 0 },
    };
    for (const TCase& test : colours) {
        TAlphaColor color = 0;
        EXPECT_EQ(TryParseSimpleColor(test.Text, color), test.Parsed) << test.Text;
        if (test.Parsed) {
            EXPECT_EQ(color, test.Color) << test.Text;
        }
    }
    std::string value;
    EXPECT_TRUE(TryGetInlineStyleValue("color:red;COLOR: blue", "color", value));
    EXPECT_EQ(value, "blue");
    EXPECT_FALSE(TryGetInlineStyleValue("background-color:red", "color", value));
    EXPECT_EQ(NormalizeRunText("\xE2\x80\xA8" "Buy\xC2\xA0", THtmlResolvedStyle()), "Buy");
}

// A style text that does not name the property is answered without the expression; the
// rows where the name is there in another case or only through a letter the expression
// folds (the Kelvin sign, U+212A, matches k) must still find it.
TEST(LayoutContentShapes, InlineStyleValuesWithAndWithoutTheName)
{
    struct TCase {
        const char* Style;
        const char* Name;
        bool Found;
        const char* Value;
    } cases[] = {
        { "color:red", "background", false, "" },
        { "margin:0;padding:0", "width", false, "" },
        { "BACKGROUND: #fff ; color:red", "background", true, "#fff" },
        { "  width : 40%  ", " width ", true, "40%" },
        { "font-family:\"Caf\xC3\xA9\";color:red", "width", false, "" },
        { "bac\xE2\x84\xAAground:#123456", "background", true, "#123456" },
        { "max-width:10px", "width", false, "" },
        { "x;width:5px", "width", true, "5px" },
    };
    for (const TCase& test : cases) {
        std::string value = "stale";
        EXPECT_EQ(TryGetInlineStyleValue(test.Style, test.Name, value), test.Found) << test.Style;
        EXPECT_EQ(value, test.Value) << test.Style;
    }
}

// ASCII style texts are read without the expression: what is found is what the
// expression's last match gives, for declarations repeated in other cases, every kind of
// its white space (vertical tab and form feed included, other control characters not),
// a longer property that starts with the name, a name inside a value, empty values,
// leading and doubled semicolons and colons inside a value.
TEST(LayoutContentShapes, InlineStyleValuesAreTheExpressionsLastMatch)
{
    const char* const styles[] = { "background:red", "background:red;BACKGROUND : blue", "Background\t:\n #fff ;",
        "\x0b\x0c" "background\r:\x0b" "lime\x0c", "\x01" "background:red", "background\x01:red", "background:\x01red\x01",
        "background-color:#123;background:none", "background-color:#123", "x-background:red", "color:background:red",
        "color:red;background", "background:;color:red", "background:   ;", ";background:red", ";;background:url(a:b);;",
        "font:1px/2px a;background:rgb(1,2,3) url(http://x/y.png)", "background :red;background: ", "backgroundcolor:red",
        "  background:a;  background:b  ", "background:a;\tbackground\t:\tb\t;background-x:c", ";", "", "background",
        "background:" };
    for (const char* style : styles) {
        for (const char* name : { "background", "BACKGROUND", "background-color" }) {
            const std::vector<TRegExMatch> matches = CachedRegExMatches(
                style, std::string("(?i)(?:^|;)\\s*") + name + "\\s*:\\s*([^;]*)"); // no name needs escaping
            std::string expected = matches.empty() || matches.back().Groups.size() < 2
                ? std::string()
                : std::string(Velmora::Core::Trim(matches.back().Groups[1].Value));
            std::string value = "stale";
            EXPECT_EQ(TryGetInlineStyleValue(style, name, value), !expected.empty()) << style << " / " << name;
            EXPECT_EQ(value, expected) << style << " / " << name;
        }
    }
}

TEST(LayoutContentShapes, ShapesOfCellContent)
{
    auto tree = ParseHtmlTreeLight(
        "<div id=caption30><img src=a.png><div>" + std::string(30, 'c') + "</div></div>"
        + "<div id=caption20><img src=a.png><div>" + std::string(20, 'c') + "</div></div>"
        + "<div id=gallery><a href=1><img src=1.png></a><a href=2><img src=2.png></a></div>"
        + "<div id=lone><a href=x><img src=l.png></a><span>caption</span></div>"
        + "<div id=plain><p>Just words in a paragraph.</p></div>"
        + "<div id=deep7><b><b><b><b><b><b><a style=\"display: block\"><p>one</p><p>two</p></a></b></b></b></b></b></b></div>"
        + "<div id=deep8><b><b><b><b><b><b><b><a style=\"display: block\"><p>one</p><p>two</p></a></b></b></b></b></b></b>"
          "</b></div>");
    EXPECT_TRUE(IsImageWithTextContent(FindElementById(tree.get(), "caption30")));
    EXPECT_FALSE(IsImageWithTextContent(FindElementById(tree.get(), "caption20")));
    EXPECT_TRUE(IsImageLinkGallery(FindElementById(tree.get(), "gallery")));
    EXPECT_TRUE(IsLoneImageBlock(FindElementById(tree.get(), "lone")));
    EXPECT_TRUE(IsPlainParagraphContent(FindElementById(tree.get(), "plain")));
    EXPECT_FALSE(IsPlainParagraphContent(FindElementById(tree.get(), "caption30")));
    EXPECT_TRUE(HasBlockLinkList(FindElementById(tree.get(), "deep7")));
    EXPECT_FALSE(HasBlockLinkList(FindElementById(tree.get(), "deep8")));
    EXPECT_TRUE(HtmlHasUnstyledTextBlocks("<p>a</p>"));
    EXPECT_FALSE(HtmlHasUnstyledTextBlocks("<p style=\"padding:4px\">a</p>"));
    EXPECT_TRUE(HtmlHasTextFormatting("<p>a</p><p>b</p>"));
    EXPECT_FALSE(HtmlHasTextFormatting("<p>a</p>"));
}

// The walk reads the colour of a gradient-only background from the style attribute.
TEST(LayoutContentShapes, TheWalkFallsBackToAGradientsColour)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<!DOCTYPE html><body><p style=\"background: linear-gradient(90deg, #336699, #ffffff)\">banner</p></body>", 800);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].BackgroundColor, 0xFF336699u);
}

}
