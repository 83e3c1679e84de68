/*
 * Loads short markup texts into rich documents and compares the HTML they render to, character for
 * character, line ends included. Body and EmailBody build a new document on each call and differ
 * only in the renderer they ask, one for the page body and one for mail. Content that is awkward
 * or impossible to write as markup is put into the document through AddBlock and its runs instead.
 * The paged document and the mail skeleton are checked around nearly or wholly empty content. One
 * test changes the locale of the whole process and has to set it back, since other tests here
 * expect decimal points too.
 */
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Export/EmailRenderer.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

using namespace velRichEditor;

namespace {

// Decodes UTF-8 whatever the locale is, so it also works while NumbersIgnoreTheLocale has German
// set.
QString U(const char* AText) { return QString::fromUtf8(AText); }

// Hands back the caller's own document so that a render call can follow directly. The caller has
// to keep that document alive.
TVelRichDocument& Load(TVelRichDocument& ADocument, const char* AMarkup) {
  ADocument.LoadFromMarkupText(U(AMarkup));
  return ADocument;
}

// The result is a copy, so it outlives the local document; as a std::string, gtest prints it
// readably when a comparison fails.
std::string Body(const char* AMarkup) {
  TVelRichDocument document;
  return Load(document, AMarkup).RenderBodyHtml().toStdString();
}

// Fits cases that need nothing between loading and rendering. EmailRender's table loads its
// documents itself because it changes column widths in between.
std::string EmailBody(const char* AMarkup) {
  TVelRichDocument document;
  return Load(document, AMarkup).RenderEmailBodyHtml().toStdString();
}

}

// Blocks are joined by CR LF with none after the last. A change of marker ends a list: "- a", "-
// b", "1. n" give a ul with two items, then an ol with one. A table's width is the sum of its
// columns, 100 + 200 = 300px, and a row with fewer cells is not filled up: "| c |" gives a single
// td. Empty markup still renders one empty paragraph.
TEST(HtmlRender, Blocks) {
  const struct {
    const char* Markup;
    const char* Html;
  } cases[] = {
      {"- a\n- b\n1. n\np", "<ul>\r\n<li>a</li>\r\n<li>b</li>\r\n</ul>\r\n<ol>\r\n<li>n</li>\r\n</ol>\r\n<p>p</p>"},
      {"x {align=justify}", "<p style=\"text-align:justify;\">x</p>"},
      {"x {indent=24 spacing=1.5}", "<p style=\"margin-left:24px;line-height:1.5;\">x</p>"},
      {"", "<p></p>"},
      {"***`x`***", "<p><em><strong><code>x</code></strong></em></p>"},
      {"<font face=\"Georgia\">[t](u)</font>", "<p><span style=\"font-family:Georgia\"><a href=\"u\">t</a></span></p>"},
      {"<font face=\"Georgia\" size=\"14\" color=\"#FF0000\">t</font>", "<p><span style=\"font-family:Georgia; font-size:14px; color:#FF0000\">t</span></p>"},
      {"a<b", "<p>a&lt;b</p>"},
      {"![al\"t](a\"b.png){width=5 align=center offset=-3}",
          "<figure style=\"text-align:center;transform:translateX(-3px);\"><img src=\"a&quot;b.png\" alt=\"al&quot;t\" "
          "style=\"max-width:100%;width:5px;\"/><figcaption>al&quot;t</figcaption></figure>"},
      {"%%table cols=100,200 align=center\n| **h** | i |\n| c |",
          "<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-collapse:collapse;width:300px;margin-left:auto;margin-right:auto;\">\r\n"
          "<colgroup><col style=\"width:100px;\"/><col style=\"width:200px;\"/></colgroup>\r\n"
          "<thead><tr><th><strong>h</strong></th><th>i</th></tr></thead>\r\n<tbody>\r\n<tr><td>c</td></tr>\r\n</tbody>\r\n</table>"},
      {"|", "<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-collapse:collapse;width:100%;margin-left:0;margin-right:auto;\">\r\n</table>"},
      // The numbers that were written stay: start on the list, value where one jumps.
      {"24. Dezember geschlossen", "<ol start=\"24\">\r\n<li>Dezember geschlossen</li>\r\n</ol>"},
      {"3. a\n10. b\n11. c", "<ol start=\"3\">\r\n<li>a</li>\r\n<li value=\"10\">b</li>\r\n<li>c</li>\r\n</ol>"},
      // Only links the program follows get an href.
      {"[x](javascript:alert(1\\)) [y]( vbscript:x) [z](data:text/html,hi) [w](https://a.example/)",
          "<p>x y z <a href=\"https://a.example/\">w</a></p>"},
      {"[x]()", "<p>x</p>"},
      // A family cannot add a declaration of its own.
      {"<font face=\"x;background:url(evil)\">t</font>", "<p><span style=\"font-family:xbackground:urlevil\">t</span></p>"},
  };
  // Every case fails on this same line, so the markup is printed to tell which one it was.
  for (const auto& c : cases) EXPECT_EQ(Body(c.Markup), c.Html) << c.Markup;

  TVelRichDocument document;
  document.AddBlock(TVelRichBlockKind::vrbkHeading, U("Five"), 5);
  // The line break is set on the run directly, because in markup a new line would start a new
  // block. CR LF has to become one br, not two.
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, U("a"), 0).MutableRuns()[0].SetText(U("a\r\nb"));
  EXPECT_EQ(document.RenderBodyHtml(), U("<h5>Five</h5>\r\n<p>a<br/>b</p>"));
}

// One document goes through three states in turn, so each step builds on the settings the step
// before left behind.
TEST(HtmlRender, PagedFooter) {
  TVelRichDocument document;
  document.PageLayout().ShowPageNumbers = true;
  EXPECT_TRUE(document.RenderPagedHtmlDocument().contains(
      U("<div class=\"vr-footer\"><span class=\"vr-page-no\">Seite 1</span></div>")));
  // With page numbers off, the footer depends on the text alone. Three spaces are not empty: the
  // footer div is still written and keeps them untrimmed.
  document.PageLayout().ShowPageNumbers = false;
  document.PageLayout().FooterText = U("   ");
  EXPECT_TRUE(document.RenderPagedHtmlDocument().contains(U("<div class=\"vr-footer\">   </div>")));
  // Clearing the text removes the last reason for a footer. The expected piece below runs from the
  // page div to the closing html tag, so a leftover footer div would break the match. The body div
  // holds only line ends because no block was ever added.
  document.PageLayout().FooterText.clear();
  document.PageLayout().HeaderText = U("K<");
  const QString html = document.RenderPagedHtmlDocument();
  EXPECT_TRUE(html.contains(U("<div class=\"vr-page\">\r\n<div class=\"vr-header\">K&lt;</div>\r\n<div class=\"vr-body\">\r\n\r\n</div>\r\n\r\n</div>\r\n</body></html>")))
      << html.toStdString();
}

TEST(HtmlRender, NumbersIgnoreTheLocale) {
  // With a null locale setlocale only asks for the current name and changes nothing.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because the returned pointer belongs to the C library and the next setlocale
  // call may overwrite its text.
  const std::string saved = previous ? previous : "C";
  // The C locale and Qt's default both German, where the system has de_DE.UTF-8.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // German writes 1,25, which CSS does not accept as a number. The checks from here on are EXPECT:
  // an ASSERT would return before the locales are set back and leave German on for the tests that
  // follow.
  EXPECT_EQ(Body("x {spacing=1.25}"), "<p style=\"line-height:1.25;\">x</p>");
  // A size written with a decimal comma is read as 10.5 and comes out with a point.
  EXPECT_EQ(EmailBody("<font size=\"10,5\">x</font>"),
      "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\"><span style=\"font-size:10.5px;\">x</span></p>");
  TVelRichDocument document;
  // 1.5 is exact in a float, so the markup can be expected to show it without rounding digits.
  // This covers writing markup, where the checks above cover HTML.
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, U("x"), 0).SetLineSpacing(1.5f);
  EXPECT_EQ(document.ToMarkupText(), U("x {spacing=1.5}"));
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, saved.c_str());
}

// Mail output is stricter about styles than the page body. Of three colours only "#ff0000" is
// kept, in capitals; "red" and the eight-digit form are dropped, so b and c follow as plain text
// without a span. The font name loses its semicolon and quotes and gets fallback families. A
// table's first row becomes header cells, and empty markup gives a paragraph with a non-breaking
// space.
TEST(EmailRender, Blocks) {
  const struct {
    const char* Markup;
    const char* Html;
  } cases[] = {
      {"", "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\">&nbsp;</p>"},
      {"x {spacing=1.25}", "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;line-height:1.25;\">x</p>"},
      {"<font color=\"#ff0000\">a</font><font color=\"red\">b</font><font color=\"#ff000080\">c</font>",
          "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\"><span style=\"color:#FF0000;\">a</span>bc</p>"},
      {"<font face=\"Segoe; &quot;UI'\">a</font>",
          "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\"><span style=\"font-family:'Segoe UI',Arial,sans-serif;\">a</span></p>"},
      {"**[b](https://x.example/it's)**",
          "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\"><a href=\"https://x.example/it&#39;s\" "
          "style=\"color:#0563C1;text-decoration:underline;\"><strong>b</strong></a></p>"},
      {"[b]( JAVASCRIPT:x)", "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\">b</p>"},
      {"| a | b | c |\n| d | e | f |",
          "<table role=\"table\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"border-collapse:collapse;border-spacing:0;margin:8pt 0 12pt 0;text-align:left;\"><tbody>\r\n"
          "<tr><th width=\"100\" style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;font-weight:bold;background:#F2F2F2;\">a</th>"
          "<th style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;font-weight:bold;background:#F2F2F2;\">b</th>"
          "<th width=\"80\" style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;font-weight:bold;background:#F2F2F2;\">c</th></tr>\r\n"
          "<tr><td width=\"100\" style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;\">d</td>"
          "<td style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;\">e</td>"
          "<td width=\"80\" style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;\">f</td></tr>\r\n</tbody></table>"},
      {"3. a\n10. b", "<ol start=\"3\" style=\"margin:0 0 8pt 24pt;padding:0;\">\r\n"
                      "<li style=\"margin:0 0 4pt 0;padding:0;text-align:left;\">a</li>\r\n"
                      "<li value=\"10\" style=\"margin:0 0 4pt 0;padding:0;text-align:left;\">b</li>\r\n</ol>"},
  };
  for (const auto& c : cases) {
    // New for each case, so the widths set below cannot carry over to the next one.
    TVelRichDocument document;
    Load(document, c.Markup);
    // A width of 0 (no width attribute) comes only from code: the reader gives at least 60.
    if (!document.Blocks().empty() && document.Blocks()[0]->Kind() == TVelRichBlockKind::vrbkTable)
      document.Blocks()[0]->MutableColumnWidths() = {100, 0, 80};
    // For the table case the widths 100, 0 and 80 put a width attribute on the first and third
    // cell of each row and none on the middle one.
    EXPECT_EQ(document.RenderEmailBodyHtml().toStdString(), c.Html) << c.Markup;
  }

  TVelRichDocument document;
  // Levels outside 1 to 6 are drawn to the nearest end: 9 renders as h6 and 0 as h1, each with
  // that level's font size and margins.
  document.AddBlock(TVelRichBlockKind::vrbkHeading, U("Nine"), 9);
  document.AddBlock(TVelRichBlockKind::vrbkHeading, U("Zero"), 0);
  // A lone LF in a run becomes a line break as well, written as br without the slash the page body
  // uses.
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, U("a"), 0).MutableRuns()[0].SetText(U("a\nb"));
  EXPECT_EQ(document.RenderEmailBodyHtml(),
      U("<h6 style=\"margin:12pt 0 6pt 0;font-size:12pt;line-height:1.25;font-weight:bold;text-align:left;\">Nine</h6>\r\n"
        "<h1 style=\"margin:18pt 0 8pt 0;font-size:24pt;line-height:1.15;font-weight:bold;text-align:left;\">Zero</h1>\r\n"
        "<p class=\"MsoNormal\" style=\"margin:0 0 8pt 0;text-align:left;\">a<br>b</p>"));
  // A null document gives an empty string.
  EXPECT_TRUE(RenderEmailBodyHtml(nullptr).isEmpty());
}

TEST(EmailRender, SkeletonOfAnEmptyDocument) {
  // A document nothing was loaded into has no blocks, so the inner div stays empty. Loading empty
  // markup is different: that renders one paragraph. The title is plain text and gets escaped,
  // "A&B" to "A&amp;B".
  const TVelRichDocument document;
  EXPECT_EQ(RenderEmailHtmlDocument(&document, U("A&B")),
      U("<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<meta name=\"Generator\" content=\"Velmora\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
        "<title>A&amp;B</title><style>p.MsoNormal{margin:0 0 8pt 0;}table{mso-cellspacing:0;mso-padding-alt:0;}img{border:0;}"
        "a{color:#0563C1;}</style></head><body lang=\"de\" style=\"word-wrap:break-word;margin:0;padding:0;background:#FFFFFF;\">\r\n"
        "<div style=\"font-family:Calibri,Arial,sans-serif;font-size:11pt;color:#000000;\">\r\n\r\n</div>\r\n</body></html>"));
}
