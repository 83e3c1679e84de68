/*
 * Runs the conversion of HTML mail to plain text, the short preview and the decoding of character
 * references on fixed inputs. The conversion and the preview decode references twice, which undoes
 * double escaping, while DecodeCharacterReferences does it once; the last test holds that
 * difference. Broken or oversized input must give a defined text and not an exception. Each table
 * row carries a name that is printed when it fails.
 */
#include "Domain/MailText.h"

#include "Core/Utf8.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;

namespace {

std::string RepeatText(std::string_view text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

}

TEST(MailText, HtmlToPlainText)
{
    struct Case {
        const char* Name;
        std::string Html;
        std::string Expected;
    };
    // Removed markup leaves a blank, and blanks are then folded, so cells and comments keep words
    // apart. "&amp;amp;" becomes "&amp;" and then "&". "&amp;nbsp;x" ends as a blank before "x",
    // which is trimmed away. A construct that is never closed stays as text. Some literals are
    // split because a hex escape takes in every hex digit that follows: in "\xAD" "b" the letter
    // would otherwise belong to the number.
    const std::vector<Case> cases {
        { "no body: converted whole, head still removed", "<html><head><title>T</title></head><p>Hallo</p><p>Welt</p></html>",
            "Hallo\r\nWelt" },
        { "only the body", "junk<BODY class=x>Inhalt</Body>more junk", "Inhalt" },
        { "body without closing angle bracket stays whole", "a<body b", "a<body b" },
        { "paragraphs separated by empty paragraphs", "<p>Eins</p><p></p><p>&nbsp;</p><p>Zwei</p>", "Eins\r\nZwei" },
        { "non-breaking space as a number", "<p>Eins</p><p>&#160;</p><p>Zwei</p>", "Eins\r\nZwei" },
        { "table row of three cells", "<table><tr><td>a</td><td>b</td><th>c</th></tr></table>", "a b c" },
        { "doubly escaped ampersand", "Fish &amp;amp; Chips", "Fish & Chips" },
        { "doubly escaped less-than", "1 &amp;lt; 2", "1 < 2" },
        { "named non-breaking space", "a&nbsp;b", "a b" },
        { "every named reference of HTML", "&eacute;t&eacute; &rsquo;&mdash; &copy &NotEqualTilde; &Auml;rger",
            "\u00e9t\u00e9 \u2019\u2014 \u00a9 \u2242\u0338 \u00c4rger" },
        { "doubly escaped named reference", "&amp;nbsp;x", "x" },
        { "unknown names and bare ampersands stay", "AT&T &bogus; & &;", "AT&T &bogus; & &;" },
        { "numeric references", "&#228;&#xF6;&#X00FC;&#$DF;&#0x20AC;&#128512;", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "unreadable numbers stay", "&#xZZ; &#; &#12a; &#1114112;", "&#xZZ; &#; &#12a; &#1114112;" },
        { "comments, scripts and styles", "a<!-- hidden\n -->b<script>var x='<p>';</script>c<STYLE>p{}</STYLE >d", "a b c d" },
        { "aria-hidden element with content", "<div>x<span aria-hidden=\"true\">preheader</span>y</div>", "x y" },
        { "line break tags", "a<br>b<BR/>c<br />d", "a\r\nb\r\nc\r\nd" },
        { "blanks around line breaks and runs", "  a \t\f\x0B b  <br>   c  ", "a b\r\nc" },
        { "CR, LF and CR LF", "a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd" },
        { "invisible characters", "a\xC2\xAD" "b\xE2\x80\x8B" "c\xEF\xBB\xBF" "d\xC2\xA0" "e", "abc d e" },
        { "list items", "<ul><li>one</li><li>two</li></ul>", "one\r\ntwo" },
        { "headings", "<h1>Title</h1>Text", "Title\r\nText" },
        { "unterminated comment after the last one stays", "a<!--x-->b<!--c", "a b<!--c" },
        { "unterminated style after the last one: only its tag goes", "<style>x</style>y<style>z", "y z" },
        { "unterminated tag stays", "a<b>c<d", "a c<d" },
        { "empty", "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlToPlainText(c.Html), c.Expected) << c.Name;
}

TEST(MailText, SecondDocumentIsDroppedAfterSixteenLineBreaks)
{
    // Exactly 16 breaks, the smallest number at which the second document goes. Its doctype is in
    // small letters, so the match must ignore case.
    const std::string first = "<!DOCTYPE html><html><body>" + RepeatText("x<br>", 16) + "</body></html>";
    const std::string second = "<!doctype html><html><body>second</body></html>";
    const std::string kept = HtmlToPlainText(first + second);
    EXPECT_EQ(kept.find("second"), std::string::npos) << kept;
    // The sixteenth break ends the text and is trimmed, so 15 remain.
    EXPECT_EQ(kept, RepeatText("x\r\n", 15) + "x");

    // With 15 line breaks the text is converted whole (its one body is the second's).
    const std::string fewer = "<!DOCTYPE html><html>" + RepeatText("x<br>", 15) + "</html>";
    EXPECT_NE(HtmlToPlainText(fewer + second).find("second"), std::string::npos);
}

TEST(MailText, MalformedUtf8AndHostileMarkupDoNotThrow)
{
    EXPECT_NO_THROW(HtmlToPlainText("\xFF\xFE<p>\xC3</p>"));
    // A byte that cannot be UTF-8 becomes one U+FFFD, the replacement character, instead of
    // vanishing.
    EXPECT_EQ(HtmlToPlainText("<p>\xFF</p>"), "\xEF\xBF\xBD");
    // Many unterminated openings: the lazy patterns must finish without scanning to the
    // end of the text from each of them.
    const std::string hostile = RepeatText("<style><div aria-hidden='true'><!--", 2000);
    EXPECT_NO_THROW(HtmlToPlainText(hostile));
    // Without a "-->" none of the 50,000 openings is a comment, so the whole text must come back.
    EXPECT_EQ(HtmlToPlainText(RepeatText("<!--", 50000) + "x"), RepeatText("<!--", 50000) + "x");
    EXPECT_EQ(HtmlToPlainText(RepeatText("<script a", 50000)), Core::TrimCopy(RepeatText("<script a", 50000)));
    // A tag may contain further "<" characters, so the text from the first one to the only ">" is
    // a single tag and nothing is left.
    EXPECT_EQ(HtmlToPlainText(RepeatText("<<", 50000) + ">"), "");
}

TEST(MailText, PreviewText)
{
    struct Case {
        const char* Name;
        std::string Text;
        int Maximum;
        std::string Expected;
    };
    // The maximum counts UTF-16 code units of the finished text, after folding and decoding.
    // "Hello world again" cut at 6 is "Hello " and loses its blank, so a preview can be shorter
    // than the maximum. An emoji takes two units: after "ab" it needs a maximum of 4, and at 3 it
    // is left out whole.
    const std::vector<Case> cases {
        { "maximum 0", "text", 0, "" },
        { "negative maximum", "text", -5, "" },
        { "only white space", " \t\r\n\xC2\xA0\xE2\x80\xA8 ", 10, "" },
        { "white space folds to one blank", "a \r\n\t b\xE2\x80\x83\xE2\x80\xA9" "c", 20, "a b c" },
        { "control and format characters dropped", "a\x01" "b\xE2\x80\x8E" "c\xC2\xAD" "d", 20, "abcd" },
        { "zero-width joiner kept", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 20, "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB" },
        { "references decoded twice", "Fish &amp;amp; Chips &#8203;x", 40, "Fish & Chips x" },
        { "cut without ellipsis, trailing blank removed", "Hello world again", 6, "Hello" },
        { "not longer than the maximum", "Hello", 5, "Hello" },
        // "ab" and an emoji (two UTF-16 code units): a cut at 3 would split the pair.
        { "surrogate pair never split", "ab\xF0\x9F\x98\x80" "cd", 3, "ab" },
        { "pair fits", "ab\xF0\x9F\x98\x80" "cd", 4, "ab\xF0\x9F\x98\x80" },
        { "counts code units, not bytes", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 3, "\xC3\xA4\xC3\xB6\xC3\xBC" },
        // Letters, dashes, quotes and currency signs beside ASCII white space, and the
        // characters next to them that are white space or invisible after all.
        { "German text with ASCII white space", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xE2\x80\x9E" "Angebot\xE2\x80\x9C \xE2\x82\xAC 5\r\n\t\x0B\x0C" "weiter", 40,
            "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 \xE2\x80\x9E" "Angebot\xE2\x80\x9C \xE2\x82\xAC 5 weiter" },
        { "no-break space from a reference", "a&#160;b \xD0\x9F\xD1\x80\xD0\xB8", 20, "a b \xD0\x9F\xD1\x80\xD0\xB8" },
        { "next line, medium space and delete", "a\xC2\x85" "b\xE2\x81\x9F" "c\x7F" "d \xCE\xB1", 20, "a b cd \xCE\xB1" },
        { "word joiner from a reference", "a&#x2060;b \xC3\xA9", 20, "ab \xC3\xA9" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePreviewText(c.Text, c.Maximum), c.Expected) << c.Name;
    const std::string longText = RepeatText("word ", 100);
    // With the largest int as maximum, a size derived from it, such as a multiple, must not
    // overflow. The text is shorter than that and loses just its last blank.
    EXPECT_EQ(MakePreviewText(longText, 2147483647), RepeatText("word ", 99) + "word");
}

// Long bodies: the preview is made from their start, and must come out as from the whole
// body even where that start shrinks to little (white space, invisible characters,
// references) or where the part would end inside a reference, a run or a character.
TEST(MailText, PreviewOfLongBodiesEqualsPreviewOfTheWhole)
{
    struct Case {
        const char* Name;
        std::string Text;
        std::string Expected;
    };
    // The unit has 17 characters, so the tail is 340,000 bytes long, far more than a preview of 60
    // needs.
    const std::string tail = RepeatText("rest of the body ", 20000);
    // The expected texts follow from the 60 units. "wort " fits 12 times and loses the last blank,
    // which leaves 11 repeats and "wort". "Hallo Welt " takes 11 units, so 49 come from the tail.
    // In the shrinking case 10 bytes of reference and blank yield 2 units, so 60 units need 300
    // bytes. In the last case the 59 letters are followed by one folded blank, which is unit 60
    // and is trimmed, so "z" never appears.
    const std::vector<Case> cases {
        {"plain words", RepeatText("wort ", 2000), RepeatText("wort ", 11) + "wort"},
        {"leading white space", RepeatText(" \r\n\t", 40000) + "Hallo Welt " + tail, "Hallo Welt " + tail.substr(0, 49)},
        {"invisible characters", RepeatText("\xE2\x80\x8B", 30000) + "x " + tail, "x " + tail.substr(0, 58)},
        {"references that shrink", RepeatText("&amp;amp; ", 3000) + tail, RepeatText("& ", 29) + "&"},
        {"reference at every place", RepeatText("a&amp;b ", 4000), RepeatText("a&b ", 14) + "a&b"},
        {"umlauts", RepeatText("\xC3\xBC", 20000) + " " + tail, RepeatText("\xC3\xBC", 60)},
        {"one long word", RepeatText("x", 100000), RepeatText("x", 60)},
        {"run across the cut", RepeatText("y", 59) + RepeatText(" ", 10000) + "z " + tail, RepeatText("y", 59)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePreviewText(c.Text, 60), c.Expected) << c.Name;
}

TEST(MailText, DecodeOnce)
{
    // "&amp;lt;" stops at "&lt;" after one pass. Names are matched with their case here, so
    // "&AMP;" stays.
    EXPECT_EQ(DecodeCharacterReferences("&amp;lt; &quot;q&quot; &apos; &AMP;"), "&lt; \"q\" ' &AMP;");
    // Zero and the surrogate D800 are not characters that text can hold, so their references are
    // left as written.
    EXPECT_EQ(DecodeCharacterReferences("&#0; &#xD800;"), "&#0; &#xD800;");
    EXPECT_EQ(DecodeCharacterReferences("&"), "&");
    // A numeric reference needs its semicolon; without it the text stays.
    EXPECT_EQ(DecodeCharacterReferences("&#65"), "&#65");
}
