/*
 * Checks the helpers that turn mail text into HTML documents and back, from surrogate repair and
 * escaping to body slicing and style extraction. Most tests compare a call with literal output,
 * reading documents through Body so that the markup around the body does not matter.
 * RemoveOfficeNoise and ExtractStyleBlocks are held against slower reference versions built here
 * from regular expressions, on chosen inputs first and then on seeded random ones. A change to
 * either helper must therefore keep its output byte for byte equal to the reference.
 */
#include "HtmlViewer/MailPrep/MailText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
#include "HtmlViewer/Text/RegEx.h"

using namespace HtmlViewer;

namespace {

// An encoded surrogate half as converters from broken UTF-16 leave it.
std::string Half(unsigned AUnit)
{
    // Writes the unit as a three-byte UTF-8 sequence. The lead byte is fixed, so the result is
    // right for units from 0xD000 to 0xDFFF. 0xD800 gives ED A0 80 and 0xDC00 gives ED B0 80.
    return { '\xED', static_cast<char>(0x80 | ((AUnit >> 6) & 0x3F)), static_cast<char>(0x80 | (AUnit & 0x3F)) };
}

// RemoveOfficeNoise as it reads without any test of the text: every expression runs.
std::string RemoveOfficeNoiseByEveryStep(std::string_view AHtml)
{
    // The order of the steps is part of the reference: a replacement can bring together markup
    // that a later step then matches, so moving a step changes the result.
    std::string t = ReplaceUnpairedSurrogates(std::string(AHtml));
    ReplaceHtmlCommentsIn(t, " ");
    CachedRegExReplaceIn(t, "(?is)<noscript\\b[^>]*>", " ");
    CachedRegExReplaceIn(t, "(?is)<\\?xml\\b.*?\\?>", " ");
    CachedRegExReplaceIn(t, "(?is)<xml\\b[^>]*>.*?</xml>", " ");
    // Keeps the paragraph's content through $1. It must run before the next step, whose general o:
    // pattern also matches this element and would drop the text with the tags.
    CachedRegExReplaceIn(t, "(?is)<o:p\\b[^>]*>(.*?)</o:p>", "$1");
    CachedRegExReplaceIn(t, "(?is)<o:[^>]+>.*?</o:[^>]+>", " ");
    CachedRegExReplaceIn(t, "(?is)</?v:[^>]+>", " ");
    CachedRegExReplaceIn(t, "(?is)</?w:[^>]+>", " ");
    // Runs last because the steps above leave spaces beside those already there, and these have to
    // become one.
    return CollapseWhiteSpaceOutsidePre(t);
}

std::string Body(const std::string& ADocument)
{
    // Expects a lower-case body tag with no ">" inside its attributes. With no body tag, find
    // returns npos, adding 1 wraps it to 0, and the whole document comes back, so a mismatch shows
    // up in the failure message.
    const size_t start = ADocument.find('>', ADocument.find("<body")) + 1;
    return ADocument.substr(start, ADocument.find("</body>") - start);
}

}

TEST(MailPrepMailText, SurrogateRepair)
{
    EXPECT_EQ(ReplaceUnpairedSurrogates("a" + Half(0xD800) + "b"), "a?b");
    EXPECT_EQ(ReplaceUnpairedSurrogates(Half(0xDC00)), "?");
    EXPECT_EQ(ReplaceUnpairedSurrogates("x" + Half(0xD83D)), "x?");
    // The two halves join into one character: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, in UTF-8
    // F0 9F 98 80.
    EXPECT_EQ(ReplaceUnpairedSurrogates(Half(0xD83D) + Half(0xDE00)), "\xF0\x9F\x98\x80");
    // A high half followed by another high half is unpaired and becomes "?", but the second one
    // must still be free to pair with the low half after it.
    EXPECT_EQ(ReplaceUnpairedSurrogates(Half(0xD83D) + Half(0xD83D) + Half(0xDE00)), "?\xF0\x9F\x98\x80");
    // ED 9F BF is U+D7FF, the last character before the surrogates. It shares their lead byte, so
    // the second byte has to be looked at as well.
    EXPECT_EQ(ReplaceUnpairedSurrogates("caf\xC3\xA9 \xED\x9F\xBF"), "caf\xC3\xA9 \xED\x9F\xBF");
}

TEST(MailPrepMailText, SurrogateTestSaysWhetherTheRepairChangesTheText)
{
    // The cut-off sequences ED and ED A0 are here because a test that reads three bytes must not
    // run past the end. The literal before "b" is split since b is a hex digit and would be taken
    // into the escape.
    const std::string cases[] = { "", "plain", "caf\xC3\xA9", "\xED\x9F\xBF", "\xED", "\xED\xA0", "a\xED\xA0\x80",
        "\xED\xA0\x80" "b", Half(0xDC00), Half(0xD83D) + Half(0xDE00), "x\xED\x9F\xBF" + Half(0xD800) };
    for (const std::string& text : cases)
        EXPECT_EQ(HoldsEncodedSurrogate(text), ReplaceUnpairedSurrogates(text) != text) << text;
    // The readers that test first give what the repaired copy gives.
    EXPECT_EQ(ExtractStyleBlocks("<style>a{content:'" + Half(0xD800) + "'}</style>"), "<style>a{content:'?'}</style>\r\n");
    EXPECT_TRUE(IsPlainTextBody(Half(0xD800) + " a < b"));
    EXPECT_FALSE(IsPlainTextBody(" " + Half(0xDC00) + "<b>x</b>"));
}

TEST(MailPrepMailText, EscapingAndPlainDocuments)
{
    EXPECT_EQ(EscapeMailText("a<b & c>"), "a&lt;b &amp; c&gt;");
    EXPECT_EQ(EscapeMailText("&amp;"), "&amp;amp;");
    // CR LF counts as one break, not two, and a CR on its own stays as it is.
    EXPECT_EQ(Body(WrapTextAsHtmlDocument("x\r\ny\nz\rw")), "x<br/>y<br/>z\rw");

    const std::string spacer = "<div style=\"min-height:1.35em;\">&#160;</div>";
    const std::string line = "<div style=\"margin:0; white-space:pre-wrap; overflow-wrap:break-word;\">";
    // Five blank lines stand between the texts, one of them holding two spaces, and they shrink to
    // two spacers. The tab becomes four spaces, and the final line break adds no spacer.
    EXPECT_EQ(Body(PlainTextToHtmlDocument("a\r\n\r\n  \r\n\n\n\nb\tc\n")),
        line + "a</div>" + spacer + spacer + line + "b    c</div>");
    EXPECT_EQ(Body(PlainTextToHtmlDocument("")), "");
}

TEST(MailPrepMailText, BodyRecognition)
{
    EXPECT_TRUE(IsPlainTextBody("a < b and c > d"));
    EXPECT_FALSE(IsPlainTextBody("Hello <b>x</b>"));
    EXPECT_FALSE(IsPlainTextBody(" \r\n"));
    EXPECT_TRUE(IsFlattenedTextHtml("<p>Offer</p> see https://x.example"));
    EXPECT_FALSE(IsFlattenedTextHtml("<p>Offer</p> <a href=\"https://x.example\">x</a>"));
    EXPECT_FALSE(IsFlattenedTextHtml("<p>a</p><br> https://x.example"));
    EXPECT_FALSE(IsFlattenedTextHtml("<p>plain words</p>"));
}

TEST(MailPrepMailText, Reflow)
{
    const struct {
        const char* Input;
        const char* Expected;
    } cases[] = {
        { "Danke. Weitere Informationen", "Danke.\r\n\r\nWeitere Informationen" },
        { "see https://x.example/a now", "see\r\nhttps://x.example/a now" },
        { "Max Muster Tel.: 0123", "Max Muster\r\nTel.: 0123" },
        { "a\r\n\r\n\r\n\r\nb", "a\r\n\r\nb" },
        { "p { margin:0 } Hallo", "Hallo" },
        { "x &amp;lt;b&amp;gt; y", "x <b> y" },
    };
    // The last row is escaped twice: "&amp;lt;" becomes "&lt;" and then "<", so one round of
    // decoding would not be enough.
    for (const auto& c : cases)
        EXPECT_EQ(ReflowFlattenedMailText(c.Input), c.Expected) << c.Input;
}

TEST(MailPrepMailText, FallbackDocument)
{
    // Once the script is dropped no text is left, so the body holds a fixed message instead of
    // being empty.
    EXPECT_EQ(Body(BuildFallbackHtmlDocument("<html><body><script>x</script></body></html>")),
        "HTML-Inhalt konnte nicht direkt dargestellt werden.");
    // The text is decoded down to "<b>" and then escaped once for output, so it shows as text and
    // does not become a tag.
    EXPECT_EQ(Body(BuildFallbackHtmlDocument("<body>&amp;lt;b&amp;gt;</body>")), "&lt;b&gt;");
    EXPECT_EQ(Body(BuildFallbackHtmlDocument("<p>k<span aria-hidden=\"true\">gone</span></p>")), "k");
    // Both the br and the paragraph's end tag turn into a break, even though no start tag opened
    // that paragraph.
    EXPECT_EQ(Body(BuildFallbackHtmlDocument("a<br>b</p>c")), "a<br/>b<br/>c");
    EXPECT_EQ(BuildFallbackHtmlDocument("just text"), PlainTextToHtmlDocument("just text"));
}

TEST(MailPrepMailText, MarkupSlices)
{
    EXPECT_EQ(SliceBodyInnerHtml("no body here"), "no body here");
    EXPECT_EQ(SliceBodyInnerHtml("<BODY class=x>abc"), "abc");
    EXPECT_EQ(SliceBodyInnerHtml("<body>in</BODY>out"), "in");
    // Style blocks are gathered from the whole text in the order they are written, not just from
    // before the first content.
    EXPECT_EQ(ExtractOrBuildHead("<style>a{}</style><p>x</p><style>b{}</style>"),
        "<head><meta charset=\"utf-8\"><style>a{}</style>\r\n<style>b{}</style>\r\n</head>");
    EXPECT_EQ(ExtractOrBuildHead("<HEAD><title>t</title></head><body>"), "<HEAD><title>t</title></head>");
    // Office noise goes, preformatted text stays exactly.
    EXPECT_EQ(RemoveOfficeNoise("<p>a  <!-- c --> <o:p>b</o:p></p><pre>1\r\n\r\n  2</pre>"),
        "<p>a b</p><pre>1\r\n\r\n  2</pre>");

    const auto document = THtmlDomDocument::Parse("<div><p>x</p><section><P>y</P></section></div>");
    // The name is matched in any case, and the first element in document order wins: "x" in the
    // div comes before "y" in the section.
    THtmlNode* first = FindFirstElementByTag(document->Root(), "P");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Children[0]->Text, "x");
    EXPECT_EQ(FindFirstElementByTag(document->Root(), "table"), nullptr);
    EXPECT_EQ(FindFirstElementByTag(nullptr, "p"), nullptr);
}

TEST(MailPrepMailText, OfficeNoiseStepsThatAreSkippedCouldNotHaveMatched)
{
    // Each input is made so that a step matches only when a start that the skip test
    // looks for is read right: in any case, after an end tag's "/", written with the long
    // s, at the end of the text, or made by an earlier step.
    const char* const cases[] = {
        "<p>plain</p>",
        "<NOSCRIPT>a</NoScript>b",
        "<no\xC5\xBF" "cript>a</noscript>b", // the long s is an "s" to a caseless expression
        "<noscript >x",
        "<?XML version=1?>x<?xml?>",
        "<XmL a='>'>x</xml>y",
        "<O:P class=x>kept</o:P>",
        "<o:Pixels>1</o:Pixels><o:p></o:p>",
        "<o:x>a</o:x><o:y>b",
        "<V:rect>a</V:RECT><w:WordDocument>b</W:WordDocument>",
        "a</v:shape>b</w:x>c",
        "<v:",
        "</w:",
        "<",
        "x<o:p>",
        "<!-- <v:x> --><w:y>z",
        "<!-- unclosed <o:p>x</o:p>",
        // What the paragraph step keeps joins a "<" before it with its content.
        "<<o:p>v:shape>x</o:p>",
        "<<o:p>/w:x></o:p>",
        "<<o:p>o:a>b</o:a></o:p>",
        "<<O:P>noscript>z</noscript></o:p>",
        "<pre>  <v:x>  </pre> <w:y>  a",
        "<noscript><o:p>x</o:p></noscript><xml>y</xml>",
    };
    // EXPECT lets the remaining inputs run after a mismatch, while the random loop below stops at
    // its first one.
    for (const char* input : cases)
        EXPECT_EQ(RemoveOfficeNoise(input), RemoveOfficeNoiseByEveryStep(input)) << input;

    // Random texts of the pieces those expressions are made of, with a fixed seed.
    const std::vector<std::string> pieces = { "<", ">", "/", ":", "o", "O", "p", "P", "v", "V", "w", "W", "x", "m", "l",
        "no", "NO", "script", "\xC5\xBF", "?", "?>", " ", "  ", "\n", "a", "<o:p>", "</o:p>", "<O:", "</o:x>", "<v:",
        "</V:", "<w:", "<noscript>", "</noscript>", "<?xml", "<xml>", "</xml>", "<!--", "-->", "<pre>", "</pre>", "'" };
    // Taking the remainder of the generator's own output, which the C++ standard fixes for a seed,
    // gives the same texts with any standard library.
    std::mt19937 random(20261220);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        const size_t count = 1 + random() % 14;
        for (size_t i = 0; i < count; ++i)
            input += pieces[random() % pieces.size()];
        ASSERT_EQ(RemoveOfficeNoise(input), RemoveOfficeNoiseByEveryStep(input)) << input;
    }
}

TEST(MailPrepMailText, StyleBlocksAreTheExpressionsMatches)
{
    // Repairs surrogates before matching, as the blocks must hold the repaired text. Matches do
    // not overlap and end at the nearest end tag, so "<style>a<style>b</style>c</style>" gives one
    // block that stops after b.
    const auto byExpression = [](const std::string& AHtml) {
        std::string out;
        for (const auto& match :
            CachedRegExMatches(ReplaceUnpairedSurrogates(AHtml), "(?is)<style\\b[^>]*>.*?</style>")) {
            out += match.Value;
            out += "\r\n";
        }
        return out;
    };
    // In any case, the long s for either "s", a name that runs on ("<styles>"), no ">" or no
    // end, an end before the next start, nested starts, malformed UTF-8 (the expression
    // matches no character of it).
    const char* const cases[] = {
        "<style>a{}</style>",
        "x<STYLE type=text/css>a{}</StYlE>y<style>b{}</style>",
        "<\xC5\xBFtyle>a</style><style>b</\xC5\xBFtyle>",
        "<styles>a</style><style_x>b</style><style1>c</style><style-x>d</style>",
        "<style",
        "<style a=1",
        "<style>unclosed",
        "</style><style>a<style>b</style>c</style>",
        "<style>\n</style\n></style>",
        "<style\t>a</style >b</style>",
        "<style>caf\xC3\xA9</style>",
        "<style>\xC3</style><style>b</style>",
        "<style>a</style>\xFF<style>b</style>",
    };
    for (const char* html : cases)
        EXPECT_EQ(ExtractStyleBlocks(html), byExpression(html)) << html;
    // Holds "<", "s" and "tyle" apart as well, so that a tag can also come together from separate
    // pieces.
    const std::vector<std::string> pieces = { "<style", "<STYLE", "<\xC5\xBFtyle", "</style>", "</STYLE>",
        "</\xC5\xBFtyle>", "<", ">", "/", "s", "x", " ", "_", "1", "\n", "\xC3\xA9", "\xC3", "tyle" };
    std::mt19937 random(2718);
    for (int round = 0; round < 5000; ++round) {
        std::string html;
        const size_t count = 1 + random() % 16;
        for (size_t i = 0; i < count; ++i)
            html += pieces[random() % pieces.size()];
        ASSERT_EQ(ExtractStyleBlocks(html), byExpression(html)) << html;
    }
    // Past the bound on the lazy part the expression decides; on both sides of it the
    // blocks are the same.
    for (size_t length : { 400000, 700000, 1200000 }) {
        // The short second block shows that reading goes on at the right place after the long one.
        const std::string html = "<style>" + std::string(length, 'a') + "</style><style>b</style>";
        EXPECT_EQ(ExtractStyleBlocks(html), byExpression(html)) << length;
    }
}
