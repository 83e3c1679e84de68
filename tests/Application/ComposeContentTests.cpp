/*
 * Checks the string functions that take compose HTML apart, clean it and put it together again:
 * finding tags and markers, collecting style blocks, removing active content and swapping a stored
 * quote back in. The inputs stress quotes, letter case and unclosed tags, where plain text
 * searching goes wrong. The later tests build on the earlier pieces: a transport document consists
 * of the extracted styles and a sanitized body between marker comments, and those markers let it
 * be unpacked and built again. Many expected strings are exact, down to line breaks and marker
 * spelling.
 */
#include "Application/Compose/ComposeContent.h"

#include <gtest/gtest.h>

#include <chrono>

namespace Velmora::Application {
namespace {

TEST(ComposeContent, TagEndsElementsAndMarkers)
{
    // Position 20 is that of the closing bracket itself, not the one after it; the brackets at 11
    // and 18 stand inside quotes and are passed over. An unclosed quote swallows the rest, so no
    // end is found.
    EXPECT_EQ(FindTagEnd(R"(<a title="x>y" b='>'>rest)", 0), 20u);
    EXPECT_EQ(FindTagEnd("<a title=\"open", 0), std::string::npos);

    struct TCase {
        const char* Html;
        bool Found;
        const char* Content;
    };
    // A longer name with the same beginning is no match, an element without an end tag runs to the
    // end of the text, a self-closing one is skipped in favour of the next, and a start tag cut
    // off before its bracket gives nothing.
    std::vector<TCase> cases = {
        {"<html><bodyx>no</bodyx></html>", false, ""},
        {"<BODY class=\"a>b\" id=x>Text</body>", true, "Text"},
        {"<body>open to the end", true, "open to the end"},
        {"<body/><body>second</body>", true, "second"},
        {"<body", false, ""},
    };
    for (const TCase& c : cases) {
        std::string content;
        EXPECT_EQ(TryExtractElementContent(c.Html, "body", content), c.Found) << c.Html;
        if (c.Found) {
            EXPECT_EQ(content, c.Content) << c.Html;
        }
    }
    std::string between;
    EXPECT_TRUE(TryExtractBetween("a[x]b[y]", "[", "]", between));
    EXPECT_EQ(between, "x");
    // The closing text has to follow the opening one; here it stands before it.
    EXPECT_FALSE(TryExtractBetween("a]b[", "[", "]", between));
    // The text searched for comes first, the text searched in second. The last match begins at 5,
    // after an earlier one at 2.
    EXPECT_EQ(LastPos("ab", "xxabyab"), 5u);
    EXPECT_EQ(LastPos("q", "xx"), std::string::npos);
}

TEST(ComposeContent, ShellAndStyles)
{
    // The head goes with its content, while the html and body tags go alone; a comment between
    // them counts as content and stays.
    EXPECT_EQ(StripDocumentShell("<!DOCTYPE html><HTML lang=de><head><title>t</title></head><!--c--><Body class=x>Hi</body></html>"), "<!--c-->Hi");
    EXPECT_EQ(RemoveBaseStyle("<style data-velmora-base-style='1'>a{}</style><style>b{}</style>"), "<style>b{}</style>");
    std::string body = "<style data-velmora-base-style=\"1\">x</style><p>1</p><STYLE>p{color:red}</STYLE>";
    // The argument is changed in place. Both blocks leave the body, but the base style is dropped
    // instead of returned, since building a document writes its own.
    EXPECT_EQ(ExtractBodyStyleBlocks(body), "<STYLE>p{color:red}</STYLE>");
    EXPECT_EQ(body, "<p>1</p>");
    std::string plain = "<p>none</p>";
    EXPECT_EQ(ExtractBodyStyleBlocks(plain), "");
    EXPECT_EQ(plain, "<p>none</p>");
    // The blocks are joined with CRLF, whatever line break stood between them.
    EXPECT_EQ(ExtractHeadStyles("<head><style data-velmora-base-style=\"1\">b</style><style>h1{}</style>\n<style>h2{}</style></head>"),
        "<style>h1{}</style>\r\n<style>h2{}</style>");
    EXPECT_EQ(ExtractHeadStyles("<p>no head</p>"), "");
}

TEST(ComposeContent, SanitizerRemovesActiveContent)
{
    struct TCase {
        const char* Input;
        const char* Expected;
    };
    // Elements such as script and iframe go together with what they hold. A handler is recognised
    // at the start of an attribute name, after a blank or a slash, so data-on-x survives. A
    // javascript: address costs the tag its whole attribute, also with a blank before the address,
    // but the tag itself stays.
    std::vector<TCase> cases = {
        {"a<script type=x>alert(1)</script >b", "ab"},
        {"<SCRIPT>x</SCRIPT>", ""},
        {"<iframe src=x>inner</iframe>c", "c"},
        {"<embed src=x.swf/>d", "d"},
        {"<object data=x>", ""},
        {"<meta http-equiv=refresh><base href=x><title>T</title><link rel=stylesheet>", "T</title>"},
        {"<p onclick=\"a()\" onmouseover='b()' onload=c>x</p>", "<p>x</p>"},
        {"<div data-on-x=\"1\" class=button>k</div>", "<div data-on-x=\"1\" class=button>k</div>"},
        {"<a href=\" javascript:evil()\">1</a><a href='javascript:x'>2</a>", "<a>1</a><a>2</a>"},
        // Unquoted javascript: values and "/"-separated handlers are removed as well.
        {"<a href=javascript:evil()>3</a>", "<a>3</a>"},
        {"<img/onerror=alert(1) src=x>", "<img src=x>"},
        {"<img src=\"x\"/onerror=alert(1)>", "<img src=\"x\">"},
        {"<svg/onload=alert(1)>", "<svg>"},
        // Text and quoted values are not attributes.
        {"<p title=\"say onclick=x\">it's onclick=fine, isn't it</p>", "<p title=\"say onclick=x\">it's onclick=fine, isn't it</p>"},
        {"<a href=\"https://x.test/one=1/onsale=2\">u</a>", "<a href=\"https://x.test/one=1/onsale=2\">u</a>"},
        {"<img src=\"cid:logo@x\" alt=\"Logo\">", "<img src=\"cid:logo@x\" alt=\"Logo\">"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SanitizeComposeHtml(c.Input), c.Expected) << c.Input;
}

TEST(ComposeContent, SanitizerIsLinearOnHostileInput)
{
    // Unclosed scripts and objects: every opening would otherwise scan to the end.
    std::string hostile;
    // None of the tags opened here is closed, and 20000 rounds of 38 characters make 760000. The
    // test sets no time limit, so a scan that starts over at each opening shows as a very long
    // run, not as a failed check.
    for (int i = 0; i < 20000; ++i)
        hostile += "<p onclick='x' <script><iframe><style>";
    std::string result = SanitizeComposeHtml(hostile);
    EXPECT_EQ(result.find("onclick"), std::string::npos);
}

TEST(ComposeContent, QuotedOriginal)
{
    std::string html = "<p>Hi</p>" + WrapQuotedOriginal("<blockquote>old</blockquote>") + "<p>after</p>";
    std::string before, quote;
    // The split yields the text before the block and the content between the markers; the
    // paragraph behind the block ends up in neither.
    ASSERT_TRUE(TrySplitQuotedOriginal(html, before, quote));
    EXPECT_EQ(before, "<p>Hi</p>");
    EXPECT_EQ(quote, "<blockquote>old</blockquote>");
    // Works in place and keeps the markers, so the block can be found again later.
    ASSERT_TRUE(ReplaceQuotedBlock(html, "NEW"));
    EXPECT_EQ(html, "<p>Hi</p><!--velmora-quoted-original-start-->NEW<!--velmora-quoted-original-end--><p>after</p>");
    std::string none = "<p>x</p>";
    EXPECT_FALSE(ReplaceQuotedBlock(none, "NEW"));
    EXPECT_EQ(none, "<p>x</p>");

    // Three texts decide the outcome: preserved is the stored quote, baseline is how the editor
    // shows it, and editing is the current message. As long as the quote inside editing equals
    // baseline, it counts as untouched and preserved may replace what the export made of it.
    const std::string preserved = "<div class=\"orig\">stored &amp; exact</div>";
    const std::string baseline = "<div>as the editor shows it</div>";
    std::string editing = "<p>mine</p>" + WrapQuotedOriginal(baseline);
    // Markers kept in the export: the block is swapped for the stored quote.
    std::string exported = BuildTransportHtmlDocument("<p>mine</p>" + WrapQuotedOriginal("<div>rewritten by the editor</div>"));
    std::string restored = ReplaceQuotedOriginal(exported, editing, baseline, preserved);
    EXPECT_NE(restored.find(WrapQuotedOriginal(preserved)), std::string::npos);
    EXPECT_EQ(restored.find("rewritten by the editor"), std::string::npos);
    // Markers dropped by the editor: the stored block goes before the transport end marker.
    std::string dropped = BuildTransportHtmlDocument("<p>mine</p><div>rewritten</div>");
    restored = ReplaceQuotedOriginal(dropped, editing, baseline, preserved);
    EXPECT_NE(restored.find(WrapQuotedOriginal(preserved) + "<!--velmora-transport-body-end-->"), std::string::npos);
    // Without markers in a plain document: before </body>, else at the end.
    EXPECT_EQ(ReplaceQuotedOriginal("<body>x</BODY>", editing, baseline, "Q"), "<body>x" + WrapQuotedOriginal("Q") + "</BODY>");
    EXPECT_EQ(ReplaceQuotedOriginal("x", editing, baseline, "Q"), "x" + WrapQuotedOriginal("Q"));
    // An edited quote leaves the export alone.
    std::string edited = "<p>mine</p>" + WrapQuotedOriginal("<div>changed</div>");
    // Restoring the stored quote here would undo the user's change, so the export comes back as it
    // was.
    EXPECT_EQ(ReplaceQuotedOriginal(dropped, edited, baseline, preserved), dropped);
    // An empty baseline cannot show that the quote is untouched, so nothing is replaced.
    EXPECT_EQ(ReplaceQuotedOriginal(dropped, editing, "", preserved), dropped);
}

TEST(ComposeContent, NormalizesQuotedPlainText)
{
    // A single CRLF or CR becomes a blank, a run of breaks becomes one blank line, and repeated
    // blanks shrink to one. Blanks after a break vanish, but one before it stays, as after "five".
    EXPECT_EQ(NormalizeQuotedPlainText("  one\r\ntwo\rthree\n\n\n\n  four   five \n\nsix  "), "one two three\r\n\r\nfour five \r\n\r\nsix");
}

TEST(ComposeContent, TransportDocument)
{
    // The old base style must give way to the current one, the head style and then the body style
    // must end up in the head, and the handler must be gone from the paragraph.
    std::string source = "<html><head><style data-velmora-base-style=\"1\">old</style><style>h{}</style></head>"
                         "<body><style>b{}</style><p onclick=\"x\">Hallo</p></body></html>";
    std::string document = BuildTransportHtmlDocument(source);
    EXPECT_EQ(document,
        "<!doctype html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\r\n"
        "<style data-velmora-base-style=\"1\">html,body{margin:0;padding:0;width:100%;}table{border-collapse:collapse;}img{border:0;max-width:100%;}</style>\r\n"
        "<style>h{}</style>\r\n<style>b{}</style>\r\n"
        "</head>\r\n<body style=\"margin:0;padding:0;background-color:#ffffff;\">\r\n"
        "<table role=\"presentation\" width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" style=\"width:100%;border-collapse:collapse;background-color:#ffffff;\">"
        "<tr><td style=\"padding:16px;font-family:Tervane Sans,Calibri,Arial,sans-serif;font-size:11pt;line-height:1.35;color:#1f1f1f;\">\r\n"
        "<!--velmora-transport-body-start--><p>Hallo</p><!--velmora-transport-body-end-->\r\n"
        "</td></tr></table>\r\n</body>\r\n</html>");
    EXPECT_EQ(ExtractTransportBody(document), "<p>Hallo</p>");
    // Building again keeps content and styles and never doubles the base style.
    std::string again = BuildTransportHtmlDocument(document);
    // Equality needs the parts to be undone exactly: the content is taken from between the markers
    // and the old base style is left out. Otherwise a second build would nest another table and
    // repeat the style.
    EXPECT_EQ(again, document);
    size_t first = again.find("data-velmora-base-style");
    EXPECT_EQ(again.find("data-velmora-base-style", first + 1), std::string::npos);
    // A start marker without an end marker falls back to the body element.
    EXPECT_EQ(ExtractTransportBody("<body><!--velmora-transport-body-start-->x</body>"), "<!--velmora-transport-body-start-->x");
    // With neither markers nor a body element, the text is returned whole.
    EXPECT_EQ(ExtractTransportBody("<p>bare</p>"), "<p>bare</p>");
}

}
}
