// The page colour of a mail read from its HTML text: the order of the places it is
// looked for, attribute and declaration parsing, CSS rules outside blocks, and the body
// wrapper that counts only when it is the body's only content.

#include "HtmlViewer/Viewport/DocumentBackground.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;

namespace {

// Each row runs the whole lookup on one text. White, 0xFFFFFFFF, is the answer both when no place
// holds a colour and when a wrapper is turned down, so a row that expects white shows only that no
// other colour got through.
TEST(DocumentBackground, SearchOrderAndEdgeCases)
{
    struct TCase {
        const char* Name;
        const char* Html;
        // Alpha is the top byte, then red, green and blue: #336699 is expected as 0xFF336699,
        // fully opaque.
        TAlphaColor Color;
    };
    // A place whose value does not parse does not end the search: bgcolor="nonsense" is passed
    // over and the body rule's #abcdef decides. Where two places do hold a colour, the row's name
    // says which one comes first.
    const TCase cases[] = {
        { "nothing found is white", "<html><body><p>Hi</p></body></html>", 0xFFFFFFFF },
        { "bgcolor before the style", "<body bgcolor=\"#336699\" style=\"background-color:#ff0000\">", 0xFF336699 },
        { "style background-color", "<BODY style='color:red; background-color: #00ff00'>", 0xFF00FF00 },
        { "style background shorthand", "<body style=\"background: url(x.png) #123456 no-repeat\">", 0xFF123456 },
        { "not a colour, then the body rule",
            "<style>body { background-color: #abcdef }</style><body bgcolor=\"nonsense\">", 0xFFABCDEF },
        { "the last body rule wins",
            "<style>body{background:#111111}</style><style>p{color:red} body , td {background-color:#222222}</style>"
            "<body>",
            0xFF222222 },
        { "a body rule inside a media query is ignored",
            "<style>body{background:#111111} @media (max-width:600px){ body{background:#333333} }</style><body>",
            0xFF111111 },
        { "comments in style elements are dropped",
            "<style>/* body{background:#444444} */ div{color:red}</style><body><p>x</p>", 0xFFFFFFFF },
        { "bodyCell before bodyTable",
            "<body><table id=\"bodyTable\" bgcolor=\"#010101\"><tr><td id='bodyCell' "
            "style=\"background-color:#020202\">x</td></tr></table>text</body>",
            0xFF020202 },
        { "#bodyTable rule", "<style>#bodyTable{background-color:#0a0b0c}</style><body><p>x</p>y</body>",
            0xFF0A0B0C },
        { "html rule", "<style>html{background:#f0f0f0}</style><body><p>x</p>y</body>", 0xFFF0F0F0 },
        { "the body's only child table",
            "<body>\n<!-- wrapper -->\n<table bgcolor=\"#f4f4f4\"><tr><td><table><tr><td>x</td></tr></table></td></tr>"
            "</table>&nbsp;\n</body>",
            0xFFF4F4F4 },
        { "text after the wrapper gives white",
            "<body><table bgcolor=\"#f4f4f4\"><tr><td>x</td></tr></table>more text</body>", 0xFFFFFFFF },
        { "an unclosed wrapper gives white", "<body><div style=\"background:#999999\"><div>x</div>", 0xFFFFFFFF },
        // A wrapper with a width in pixels is a box on the page, whatever its colour.
        { "a wrapper of 616 px gives white",
            "<body><table width=616 bgcolor=\"#000000\"><tr><td>x</td></tr></table></body>", 0xFFFFFFFF },
        { "a wrapper of width:600px gives white",
            "<body><div style=\"background:#222222; width: 600px\">x</div></body>", 0xFFFFFFFF },
        { "a full-width wrapper gives its colour",
            "<body><table width=\"100%\" bgcolor=\"#f4f4f4\"><tr><td>x</td></tr></table></body>", 0xFFF4F4F4 },
        { "a maximum width leaves the colour",
            "<body><div style=\"max-width:600px;background:#eeeeee\">x</div></body>", 0xFFEEEEEE },
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed name tells which row it
    // was.
    for (const TCase& c : cases)
        EXPECT_EQ(TryExtractDocumentBackgroundColor(c.Html), c.Color) << c.Name;
}

// An empty result stands for a missing attribute and for one that could not be read alike, so a
// caller cannot tell the two apart.
TEST(DocumentBackground, AttributeValues)
{
    // The "=" has to follow the name directly. The blank before it makes the attribute count as
    // absent, though the upper-case name would match.
    EXPECT_EQ(GetHtmlAttributeValue("<td BGCOLOR = '#fff'>", "bgcolor"), "");
    // Blanks after the "=" are skipped and the quoted value is trimmed.
    EXPECT_EQ(GetHtmlAttributeValue("<td BGCOLOR=  '#fff '>", "bgcolor"), "#fff");
    // Without quotes the value ends at the first blank, so width=3 is no part of it.
    EXPECT_EQ(GetHtmlAttributeValue("<td bgcolor=red width=3>", "bgcolor"), "red");
    // A quote that is never closed takes the rest of the text as the value.
    EXPECT_EQ(GetHtmlAttributeValue("<td bgcolor=\"red", "bgcolor"), "red");
    // A plain search: a longer name ending in the wanted one matches too.
    EXPECT_EQ(GetHtmlAttributeValue("<td data-bgcolor=blue>", "bgcolor"), "blue");
    EXPECT_EQ(GetHtmlAttributeValue("<td>", "bgcolor"), "");
}

TEST(DocumentBackground, DeclarationsAndBraceDepth)
{
    // The calls below share this variable, so a colour has to be checked directly after the call
    // that set it.
    TAlphaColor color = 0;
    EXPECT_FALSE(TryGetStyleBackgroundColor("background-color: inherit; background-color: red", "background-color",
        color)); // the first declaration decides
    // The property name matches in any case and with a blank before the colon; rgb(1,2,3) becomes
    // 0xFF010203.
    EXPECT_TRUE(TryGetStyleBackgroundColor("margin:0;BACKGROUND-COLOR : rgb(1,2,3)", "background-color", color));
    EXPECT_EQ(color, 0xFF010203u);
    // A blank id finds nothing, although the tag has both an id and a colour.
    EXPECT_FALSE(TryGetElementIdBackgroundColor("<div id=\"a.b\" bgcolor=red>", " ", color));
    EXPECT_TRUE(TryGetElementIdBackgroundColor("<div id=\"a.b\" bgcolor=red>", "a.b", color));
    // The dot stands for itself. Were the id used as a search pattern, "a.b" would match "aXb" as
    // well.
    EXPECT_FALSE(TryGetElementIdBackgroundColor("<div id=\"aXb\" bgcolor=red>", "a.b", color));

    // A position past the end counts the whole text, here two braces still open.
    EXPECT_EQ(CssBraceDepthAt("@media x { a { b", 100), 2);
    // The brace inside the string does not count, and the escaped quote after it does not end the
    // string: one opened, one closed, depth 0.
    EXPECT_EQ(CssBraceDepthAt("a { content: \"{\\\"{\" } b", 100), 0);
    // The brace at index 9 counts, because the quoted "(" before it opens no parenthesis that
    // would hide it. Index 15 is the brace inside url(.
    EXPECT_EQ(CssBraceDepthAt("a[x=\"(\"] { url({) }", 15), 1);
    // Closing braces with no partner leave the depth at 0, so the one that opens afterwards gives
    // 1 and not -1.
    EXPECT_EQ(CssBraceDepthAt("} } a {", 100), 1);
}

}
