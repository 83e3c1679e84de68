/*
 * Feeds literal HTML through the import and compares the resulting markup, covering inline
 * formatting, lists, tables, images, links, entities, hidden content and broken tags.
 * ConvertHtmlToMarkup does the work, with the document profile except for one mail case that shows
 * where the profiles part. Escaping is also judged by its effect: the markup is loaded into a
 * TVelRichDocument and must read back as the plain text it came from. The remaining tests cover
 * where a second page appended to the first is cut off, and the error text of a failed import.
 */
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Export/EmailRenderer.h"

#include <gtest/gtest.h>

using namespace velRichEditor;

namespace {

// Goes from UTF-8 to QString and back to UTF-8, so the expected strings can spell non-ASCII
// letters as bytes, such as C3 84 for the letter that "&Auml;" names.
std::string ImportDocument(const char* AHtml) {
  return ConvertHtmlToMarkup(QString::fromUtf8(AHtml), TVelHtmlImportProfile::vhipDocument).toStdString();
}

std::string ImportEmail(const char* AHtml) {
  return ConvertHtmlToMarkup(QString::fromUtf8(AHtml), TVelHtmlImportProfile::vhipEmail).toStdString();
}

}

TEST(HtmlImport, Conversions) {
  // Blocks are joined by CR LF, while a line end inside pre comes out as a bare LF. Some rows
  // convert values: 12pt at 96 pixels to 72 points is size 16, a line height of 150% is spacing
  // 1.5, and a list starting at 3 whose second item says 10 counts 3, 10, 11.
  const struct {
    const char* Html;
    const char* Markup;
  } cases[] = {
      {"<p>One</p><p>Two</p>", "One\r\nTwo"},
      {"<p>A<br><br><br><br>B</p>", "A\r\n\r\n\r\nB"},
      {"<b>Hello</b> <i>world</i>", "**Hello** *world*"},
      {"<b>Hello <i>World</i></b>", "**Hello *****World***"},
      {"<h2>Title</h2>", "## **Title**"},
      {"<h5>T</h5>", "### **T**"},
      {"<ol start=\"3\"><li>a</li><li value=\"10\">b</li><li>c</li></ol>", "3. a\r\n10. b\r\n11. c"},
      {"<li>x</li>", "- x"},
      {"<ul><li>a<li>b</ul>", "- a\r\nb"},
      {"<table><tr><td>x</td><td>y</td></tr></table>", "x y"},
      {"<table><tr><td>x<td>y<th>z</table>", "x y z"},
      {"<p style=\"text-align:center;margin-left:20px;line-height:150%\">t</p>", "t {align=center indent=20 spacing=1.5}"},
      {"<span style=\"color:rgb(255,0,0);font-size:12pt\">r</span>", "<font size=\"16\" color=\"#FF0000\">r</font>"},
      {"<span style=\"font-family: Arial, sans-serif\">a</span>", "<font face=\"Arial\">a</font>"},
      {"<span style=\"font-family: sans-serif\">a</span>", "a"},
      {"<img src=\"a b.png\" width=\"1\" height=\"1\">", ""},
      {"<img src=\"a b.png\" width=\"1\" height=\"1\" alt=\"x\">", "![x](a%20b.png){width=1 height=1}"},
      {"<p align=\"center\"><img src=\"x.png\" width=\"10\"></p>", "![](x.png){width=10 align=center}"},
      {"<ul><li><img src=\"x.png\"></li></ul>", "![](x.png)"},
      {"<img data-src=\"real.png\" src=\"placeholder.gif\">", "![](real.png)"},
      {"<img srcset=\"s1.png 1x, s2.png 2x\">", "![](s1.png)"},
      {"<div style=\"display:none\">x</div><span hidden=\"hidden\">y</span><span aria-hidden=\"TRUE\">z</span>", ""},
      {"<span hidden>x</span>", "x"},
      {"<a href=\"javascript:alert(1)\">x</a>", "x"},
      {"<a href=\"page(1).html\">x</a>", "[x](page%281%29.html)"},
      // Links are checked after decoding, as they will be followed.
      {"<a href=\"&#106;avascript:alert(1)\">x</a>", "x"},
      {"<a href=\" javascript:alert(1)\">x</a>", "x"},
      {"<a href=\"java&#x09;script:alert(1)\">x</a>", "x"},
      {"<a href=\"vbscript:msgbox\">x</a>", "x"},
      {"<a href=\"data:text/html,hi\">x</a>", "x"},
      {"<a href=\"https://a.example/?a=1&amp;b=2\">x</a>", "[x](https://a.example/?a=1&b=2)"},
      {"1 < 2 and 3 > 2", "1  2"},
      {"<p>kept</p><p>lost <b", "kept\r\nlost"},
      {"A <span> B</span>", "A  B"},
      {"&Auml; &AUML; &MDASH;", "\xC3\x84 &AUML; \xE2\x80\x94"},
      // Every name HTML defines decodes when written with its semicolon; "&notit;" is no name.
      {"caf&eacute; cr&egrave;me &Omega; &notit; &eacute", "caf\xC3\xA9 cr\xC3\xA8me \xCE\xA9 &notit; &eacute"},
      {"<p>a<p>b", "a\r\nb"},
      {"<html><head><title>T</title></head><body><!-- c --><script>x()</script>Hi</body></html>", "Hi"},
      // A body start ends a head left open.
      {"<html><head><meta charset=\"utf-8\"><body>Hi</body></html>", "Hi"},
      {"<head></head>x<body>y", "xy"},
      {"<style>.big { font-weight: bold } p.c, .i:hover { font-style: italic }</style><span class=\"big I\">x</span>",
          "***x***"},
      {"<pre>a\r\n  b</pre>", "a\n  b"},
      // Text that would read as formatting or as a line marker stays text.
      {"<p>5*3*2 a__b 1,,2 [x](y)</p>", "5\\*3\\*2 a\\__b 1\\,,2 \\[x](y)"},
      {"<p># no</p><p>- no</p><p>&gt; no</p><p>1. no</p><p>|a|</p><p>%%page x</p><p>---</p><p>Hallo {Vorname}</p><p>x {align=center}</p>",
          "\\# no\r\n\\- no\r\n\\> no\r\n1\\. no\r\n\\|a|\r\n\\%%page x\r\n\\---\r\nHallo {Vorname}\r\nx \\{align=center}"},
      {"", ""},
      {"<!-- never closed <p>x</p>", "x"},
      {"<script>never closed<p>x</p>", ""},
  };
  // The actual side is a std::string, so this compares contents, not pointers. A failing row
  // prints its HTML and the loop goes on to the next.
  for (const auto& c : cases) EXPECT_EQ(ImportDocument(c.Html), c.Markup) << c.Html;
  // The same heading is "## **Title**" under the document profile; for mail it becomes bold text
  // with an explicit font size.
  EXPECT_EQ(ImportEmail("<h2>Title</h2>"), "**<font size=\"24\">Title</font>**");
}

TEST(HtmlImport, EscapedTextReadsBackAsWritten) {
  TVelRichDocument document;
  // Each paragraph here starts with or contains something the markup would read as syntax, so a
  // missing escape would change a block's kind, its text or its number of runs.
  document.LoadFromMarkupText(QString::fromStdString(ImportDocument(
      "<p># no</p><p>1. no</p><p>|a|</p><p>---</p><p>5*3*2 a__b</p><p>x {align=center}</p><ol start=\"24\"><li>Dezember</li></ol>")));
  // Six paragraphs and one list item. The count has to be fatal, because the checks below index up
  // to block 6.
  ASSERT_EQ(document.Blocks().size(), 7u);
  const char* texts[] = {"# no", "1. no", "|a|", "---", "5*3*2 a__b", "x {align=center}"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(document.Blocks()[i]->Kind(), TVelRichBlockKind::vrbkParagraph) << i;
    // A single run shows that the escapes left no formatting behind; "5*3*2" with live asterisks
    // would split into several runs.
    ASSERT_EQ(document.Blocks()[i]->Runs().size(), 1u) << i;
    EXPECT_EQ(document.Blocks()[i]->Runs()[0].Text().toStdString(), texts[i]);
  }
  // The start number has to survive twice: from the HTML into the block, and from there into the
  // rendered mail list.
  EXPECT_EQ(document.Blocks()[6]->Number(), 24);
  EXPECT_TRUE(document.RenderEmailBodyHtml().contains(QStringLiteral("<ol start=\"24\"")));
}

TEST(HtmlImport, DuplicatedDocumentIsCutAfterSixteenBreaks) {
  // These are the two sides of the limit: after 15 breaks the second page is still imported, after
  // 16 it is dropped.
  for (int breaks : {15, 16}) {
    QString html = QStringLiteral("<!doctype html><html><body>first");
    for (int i = 0; i < breaks; ++i) html += QStringLiteral("<br>");
    // The second doctype is in capitals and follows a line end, unlike the first one.
    html += QStringLiteral("\n<!DOCTYPE html><html><body>second</body></html>");
    const QString markup = ConvertHtmlToMarkup(html, TVelHtmlImportProfile::vhipDocument);
    EXPECT_TRUE(markup.startsWith(QStringLiteral("first"))) << breaks;
    EXPECT_EQ(markup.contains(QStringLiteral("second")), breaks == 15) << breaks;
  }
}

TEST(HtmlImport, FailureNamesTheStep) {
  TVelHtmlMarkupParser parser(TVelHtmlImportProfile::vhipDocument);
  // The stage name has to match a step this input reaches, here the style attribute of its span;
  // otherwise Parse would not throw.
  parser.FailAtStageForTest(QStringLiteral("style attribute on span"));
  try {
    parser.Parse(QStringLiteral("<p><span style=\"color:red\">x</span></p>"));
    // Reached only when Parse returns normally; FAIL then leaves the test.
    FAIL() << "no failure";
  } catch (const EHtmlImportError& error) {
    EXPECT_STREQ(error.what(), "HTML import failed at style attribute on span: forced failure");
  }
}
