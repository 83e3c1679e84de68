/*
 * Renders a rich document through nested string builders: runs become inline tags, blocks wrap
 * their runs, and RenderRichListedBody joins the blocks and puts the list elements around the
 * items. Both page documents embed the same body and share one set of CSS rules. The escaping,
 * link and font helpers and the list walk also serve the e-mail renderer, so a change to them
 * alters both outputs. Nothing is kept between calls; the state of an open list lives in the walk
 * over the blocks.
 */
#include "velRichEditor/Document/RichDocument.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Export/HtmlSupport.h"

// The rich document as HTML: the body fragment, a stand-alone page, and a paged document
// whose CSS reproduces the page size, margins, header and footer.

namespace velRichEditor {

// The ampersand has to go first: "<" becomes "&lt;", and a later ampersand pass would make that
// "&amp;lt;". The apostrophe is left alone, so the result fits text and double-quoted attributes
// but not single-quoted ones.
QString EscapeRichHtml(const QString& AText) {
  QString text = AText;
  text.replace(u'&', QStringLiteral("&amp;"));
  text.replace(u'<', QStringLiteral("&lt;"));
  text.replace(u'>', QStringLiteral("&gt;"));
  text.replace(u'"', QStringLiteral("&quot;"));
  return text;
}

// Characters below the space, such as tabs and line ends, are removed before the check, so the
// address that is tested is the very one that is returned. An empty result means that no link may
// be written, and both run renderers then keep the bare text.
QString RichSafeLinkUrl(const QString& AUrl) {
  QString url;
  url.reserve(AUrl.size());
  for (QChar c : AUrl)
    if (c.unicode() > 0x20 || c == u' ') url.append(c);
  url = MarkupTrim(url);
  if (url.isEmpty() || !HtmlViewer::IsAllowedLinkUrl(url.toStdString())) return QString();
  return url;
}

// Drops the characters that could end the CSS value or open another declaration, since the name is
// pasted into a style attribute: "Arial;x" becomes "Arialx". A name made up of nothing else comes
// back empty, and the callers then write no font family.
QString RichCleanFontFamily(const QString& AFamily) {
  QString family = MarkupTrim(AFamily);
  family.removeIf([](QChar AChar) {
    const char16_t c = AChar.unicode();
    return c == u'\'' || c == u'"' || c == u';' || c == u'\r' || c == u'\n' || c == u'(' || c == u')' ||
        c == u'{' || c == u'}';
  });
  return family;
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString HtmlRunHtml(const TVelRichRun& ARun) {
  // The text is escaped before any tag is added, so the tags built from here on stay markup.
  QString t = EscapeRichHtml(ARun.Text());
  t.replace(kCrLf, QStringLiteral("<br/>"));
  const TVelRichInlineStyles styles = ARun.Styles();
  static constexpr struct {
    TVelRichInlineStyle Style;
    const char* Tag;
  } kWraps[] = {{TVelRichInlineStyle::vrisCode, "code"}, {TVelRichInlineStyle::vrisBold, "strong"},
      {TVelRichInlineStyle::vrisItalic, "em"}, {TVelRichInlineStyle::vrisUnderline, "u"},
      {TVelRichInlineStyle::vrisStrikeout, "s"}, {TVelRichInlineStyle::vrisSubscript, "sub"},
      {TVelRichInlineStyle::vrisSuperscript, "sup"}};
  // The table runs from the innermost tag to the outermost, code first. A bold link with a font
  // size comes out as a span around the anchor around the strong element, because the link and
  // then the style are applied after this loop.
  for (const auto& wrap : kWraps) {
    if (!styles.Contains(wrap.Style)) continue;
    const QString tag = QString::fromLatin1(wrap.Tag);
    t = u'<' + tag + u'>' + t + QStringLiteral("</") + tag + u'>';
  }
  if (styles.Contains(TVelRichInlineStyle::vrisLink)) {
    const QString url = RichSafeLinkUrl(ARun.LinkUrl());
    if (!url.isEmpty()) t = QStringLiteral("<a href=\"") + EscapeRichHtml(url) + QStringLiteral("\">") + t + QStringLiteral("</a>");
  }
  QStringList declarations;
  const QString family = RichCleanFontFamily(ARun.FontFamily());
  if (!family.isEmpty()) declarations.append(QStringLiteral("font-family:") + family);
  if (ARun.FontSize() > 0) declarations.append(QStringLiteral("font-size:") + FormatMarkupDecimal(ARun.FontSize()) + QStringLiteral("px"));
  if (!MarkupTrim(ARun.TextColor()).isEmpty()) declarations.append(QStringLiteral("color:") + ARun.TextColor());
  QString style = declarations.join(u';');
  style.remove(u'"');
  if (!MarkupTrim(style).isEmpty()) {
    // The spaces are put in before escaping because entities end in a semicolon too and would be
    // split from what follows. Arial with the colour #FF0000 gives "font-family:Arial;
    // color:#FF0000".
    style.replace(u';', QStringLiteral("; "));
    t = QStringLiteral("<span style=\"") + EscapeRichHtml(style) + QStringLiteral("\">") + t + QStringLiteral("</span>");
  }
  return t;
}

QString HtmlRunsHtml(const TVelRichRuns& ARuns) {
  QString html;
  for (const TVelRichRun& run : ARuns) html += HtmlRunHtml(run);
  return html;
}

// A cell holds markup text and not finished runs, so it is parsed into a local list first.
QString HtmlCellHtml(const QString& ACell) {
  TVelRichRuns runs;
  BuildRunsFromMarkup(ACell, runs);
  return HtmlRunsHtml(runs);
}

QString HtmlTableHtml(const TVelRichBlock& ABlock) {
  int total = 0;
  for (int width : ABlock.ColumnWidths()) total += width;
  QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-collapse:collapse;");
  // The table is as wide as its columns together: 120 and 80 give 200px. Without widths, or with a
  // sum of zero, it fills the line.
  html += total <= 0 ? QStringLiteral("width:100%;") : QStringLiteral("width:%1px;").arg(total);
  // The table is placed with automatic side margins because text-align would move the text in the
  // cells and not the table itself. Left and justified both end in the default case.
  switch (ABlock.Alignment()) {
    case TVelRichBlockAlignment::vrbaCenter: html += QStringLiteral("margin-left:auto;margin-right:auto;"); break;
    case TVelRichBlockAlignment::vrbaRight: html += QStringLiteral("margin-left:auto;margin-right:0;"); break;
    default: html += QStringLiteral("margin-left:0;margin-right:auto;"); break;
  }
  // The transform shifts only the painted position, to the left when negative; the blocks around
  // it keep their places.
  if (ABlock.OffsetX() != 0) html += QStringLiteral("transform:translateX(%1px);").arg(ABlock.OffsetX());
  html += QStringLiteral("\">") + kCrLf;
  if (!ABlock.ColumnWidths().empty()) {
    html += QStringLiteral("<colgroup>");
    for (int width : ABlock.ColumnWidths()) html += QStringLiteral("<col style=\"width:%1px;\"/>").arg(width);
    html += QStringLiteral("</colgroup>") + kCrLf;
  }
  const std::vector<QStringList>& rows = ABlock.Rows();
  // The first row becomes the header, and the body element is written only when a second row
  // exists. A table without rows still gives a table element, with its column group if widths are
  // set.
  if (!rows.empty()) {
    html += QStringLiteral("<thead><tr>");
    for (const QString& cell : rows[0]) html += QStringLiteral("<th>") + HtmlCellHtml(cell) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>") + kCrLf;
    if (rows.size() > 1) {
      html += QStringLiteral("<tbody>") + kCrLf;
      for (size_t r = 1; r < rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        for (const QString& cell : rows[r]) html += QStringLiteral("<td>") + HtmlCellHtml(cell) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>") + kCrLf;
      }
      html += QStringLiteral("</tbody>") + kCrLf;
    }
  }
  html += QStringLiteral("</table>");
  return html;
}

// The alignment is set on the figure, so it moves the picture and the caption together; left and
// justified write nothing and keep the inherited alignment. The block's plain text serves as the
// alternative text, and its formatted runs form the caption.
QString HtmlImageHtml(const TVelRichBlock& ABlock) {
  QString html = QStringLiteral("<figure style=\"");
  if (ABlock.Alignment() == TVelRichBlockAlignment::vrbaCenter) html += QStringLiteral("text-align:center;");
  if (ABlock.Alignment() == TVelRichBlockAlignment::vrbaRight) html += QStringLiteral("text-align:right;");
  if (ABlock.OffsetX() != 0) html += QStringLiteral("transform:translateX(%1px);").arg(ABlock.OffsetX());
  html += QStringLiteral("\"><img src=\"") + EscapeRichHtml(ABlock.Reference()) + QStringLiteral("\" alt=\"") +
      EscapeRichHtml(ABlock.Text()) + QStringLiteral("\" style=\"max-width:100%;");
  if (ABlock.ImageWidth() > 0) html += QStringLiteral("width:%1px;").arg(ABlock.ImageWidth());
  if (ABlock.ImageHeight() > 0) html += QStringLiteral("height:%1px;").arg(ABlock.ImageHeight());
  html += QStringLiteral("\"/><figcaption>") + HtmlRunsHtml(ABlock.Runs()) + QStringLiteral("</figcaption></figure>");
  return html;
}

// The style built first applies to headings, list items, quotes and paragraphs. Images and tables
// work out their own alignment and offset in their own functions, and a rule takes no style at
// all.
QString HtmlBlockHtml(const TVelRichBlock& ABlock, const QString& AItemNumber) {
  QString style;
  switch (ABlock.Alignment()) {
    case TVelRichBlockAlignment::vrbaCenter: style += QStringLiteral("text-align:center;"); break;
    case TVelRichBlockAlignment::vrbaRight: style += QStringLiteral("text-align:right;"); break;
    case TVelRichBlockAlignment::vrbaJustify: style += QStringLiteral("text-align:justify;"); break;
    case TVelRichBlockAlignment::vrbaLeft: break;
  }
  if (ABlock.Indent() > 0) style += QStringLiteral("margin-left:%1px;").arg(ABlock.Indent());
  if (ABlock.LineSpacing() > 1.0f) style += QStringLiteral("line-height:") + FormatMarkupDecimal(ABlock.LineSpacing()) + u';';
  // The leading space belongs to the attribute, so a block without any style gives a bare "<p>".
  const QString styleAttribute = style.isEmpty() ? QString() : QStringLiteral(" style=\"") + style + u'"';
  const QString inner = HtmlRunsHtml(ABlock.Runs());
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkHeading: {
      const QString level = QString::number(ABlock.Level());
      return QStringLiteral("<h") + level + styleAttribute + u'>' + inner + QStringLiteral("</h") + level + u'>';
    }
    case TVelRichBlockKind::vrbkBulletItem:
    case TVelRichBlockKind::vrbkNumberItem:
      return QStringLiteral("<li") + AItemNumber + styleAttribute + u'>' + inner + QStringLiteral("</li>");
    case TVelRichBlockKind::vrbkQuote:
      return QStringLiteral("<blockquote") + styleAttribute + u'>' + inner + QStringLiteral("</blockquote>");
    case TVelRichBlockKind::vrbkHorizontalRule:
      return QStringLiteral("<hr/>");
    case TVelRichBlockKind::vrbkImage:
      return HtmlImageHtml(ABlock);
    case TVelRichBlockKind::vrbkTable:
      return HtmlTableHtml(ABlock);
    case TVelRichBlockKind::vrbkParagraph:
      break;
  }
  return QStringLiteral("<p") + styleAttribute + u'>' + inner + QStringLiteral("</p>");
}

// Both page documents append these after their own body rule, so a change here shows in each of
// them.
const QString kSharedRules = QStringLiteral(
    "h1,h2,h3{margin-top:24px;}code{background:#eef2f7;padding:2px 6px;border-radius:4px;font-family:Consolas,monospace;}"
    "blockquote{border-left:4px solid #d0d7e2;padding-left:12px;color:#5b6470;}li{margin:4px 0;}"
    "table{margin:16px 0;}figure{margin:18px 0;}figcaption{font-size:12px;color:#6b7280;}"
    "a{color:#0b6bcb;text-decoration:underline;}");

}

// Lists grouped; a number list carries the numbers that were written: "start" on the
// list when it does not begin at 1, "value" on an item whose number differs from the count.
QString RenderRichListedBody(const std::vector<std::unique_ptr<TVelRichBlock>>& ABlocks,
    const QString& ABulletOpen, const QString& ANumberOpen,
    QString (*ABlockHtml)(const TVelRichBlock&, const QString&)) {
  // At most one of the two flags is set at a time, since opening either list closes the other.
  // While a number list is open, count is the number a browser would give the next item.
  QString html;
  bool bulletOpen = false;
  bool numberOpen = false;
  int count = 1;
  auto line = [&](const QString& AText) { html += AText + kCrLf; };
  for (const auto& block : ABlocks) {
    QString itemNumber;
    if (block->Kind() == TVelRichBlockKind::vrbkBulletItem) {
      if (numberOpen) line(QStringLiteral("</ol>"));
      numberOpen = false;
      if (!bulletOpen) line(ABulletOpen);
      bulletOpen = true;
    } else if (block->Kind() == TVelRichBlockKind::vrbkNumberItem) {
      if (bulletOpen) line(QStringLiteral("</ul>"));
      bulletOpen = false;
      // Zero stands for an item without a usable number of its own; it simply continues the count.
      const int number = block->Number() > 0 ? block->Number() : 0;
      if (!numberOpen) {
        // Items numbered 3, 4, 7 and 0 give a list with start="3", a plain second item, a third
        // with value="7", and a fourth that the browser counts as 8.
        count = number > 0 ? number : 1;
        QString open = ANumberOpen;
        // Position 3 is just behind "<ol", so attributes already in ANumberOpen follow the new
        // one. An opening tag of another form would be torn apart.
        if (count != 1) open.insert(3, QStringLiteral(" start=\"%1\"").arg(count));
        line(open);
      } else if (number > 0 && number != count) {
        count = number;
        itemNumber = QStringLiteral(" value=\"%1\"").arg(count);
      }
      numberOpen = true;
      ++count;
    } else {
      // Any other block ends the open list, even a paragraph between two items. The next numbered
      // item then opens a new list, which goes on from its written number or starts again at 1.
      if (bulletOpen) line(QStringLiteral("</ul>"));
      if (numberOpen) line(QStringLiteral("</ol>"));
      bulletOpen = numberOpen = false;
    }
    line(ABlockHtml(*block, itemNumber));
  }
  // A list that reaches the end of the document has no following block to close it.
  if (bulletOpen) line(QStringLiteral("</ul>"));
  if (numberOpen) line(QStringLiteral("</ol>"));
  return MarkupTrim(html);
}

QString TVelRichDocument::RenderBodyHtml() const {
  return RenderRichListedBody(FBlocks, QStringLiteral("<ul>"), QStringLiteral("<ol>"), &HtmlBlockHtml);
}

QString TVelRichDocument::RenderHtmlDocument() const {
  return QStringLiteral("<!DOCTYPE html>") + kCrLf + QStringLiteral("<html><head><meta charset=\"utf-8\"/><title>") +
      EscapeRichHtml(FTitle) + QStringLiteral("</title>") +
      QStringLiteral("<style>body{font-family:Tervane Sans,Arial,sans-serif;margin:24px;color:#1f2937;}") + kSharedRules +
      QStringLiteral("</style></head><body>") + kCrLf + RenderBodyHtml() + kCrLf + QStringLiteral("</body></html>");
}

// The whole body stands in a single page box on screen. The page margins are the padding of that
// box, and the header and footer lie inside the padding with the body between them.
QString TVelRichDocument::RenderPagedHtmlDocument() const {
  const TVelRichPageLayout& page = FPageLayout;
  QString header;
  // A blank header text gives no element at all, so its dividing line does not appear either.
  if (!MarkupTrim(page.HeaderText).isEmpty())
    header = QStringLiteral("<div class=\"vr-header\">") + EscapeRichHtml(page.HeaderText) + QStringLiteral("</div>");
  QString footerText = EscapeRichHtml(page.FooterText);
  if (page.ShowPageNumbers) {
    const QString number = QStringLiteral("<span class=\"vr-page-no\">Seite 1</span>");
    // The number goes after the footer text with a space between, and it forms the footer alone
    // when there is no text. The page-number class floats it to the right.
    footerText = footerText.isEmpty() ? number : footerText + u' ' + number;
  }
  const QString footer = footerText.isEmpty() ? QString()
      : QStringLiteral("<div class=\"vr-footer\">") + footerText + QStringLiteral("</div>");
  QString html = QStringLiteral("<!DOCTYPE html>") + kCrLf + QStringLiteral("<html><head><meta charset=\"utf-8\"/><title>") +
      EscapeRichHtml(FTitle) + QStringLiteral("</title><style>");
  // The print margin is zero because the box already contains the margins; a second margin here
  // would add to them.
  html += QStringLiteral("@page{size:%1px %2px;margin:0;}").arg(page.PageWidth).arg(page.PageHeight);
  html += QStringLiteral("body{font-family:Tervane Sans,Arial,sans-serif;margin:0;padding:24px;background:#e7edf3;color:#1f2937;}");
  // With border-box sizing the padding and border count within the width: a page 794 wide with
  // side margins of 96 leaves 794 - 192 - 2 = 600 pixels for the text. The height is a minimum, so
  // longer content stretches the box.
  html += QStringLiteral(".vr-page{box-sizing:border-box;width:%1px;min-height:%2px;margin:0 auto;background:#fff;")
              .arg(page.PageWidth).arg(page.PageHeight);
  html += QStringLiteral("border:1px solid #d5dde8;box-shadow:0 10px 30px rgba(15,23,42,0.08);display:flex;");
  // CSS reads four padding values as top, right, bottom and left, which fixes the order of the
  // arguments.
  html += QStringLiteral("flex-direction:column;padding:%1px %2px %3px %4px;}")
              .arg(page.MarginTop).arg(page.MarginRight).arg(page.MarginBottom).arg(page.MarginLeft);
  // The body grows to fill the flex column, which pushes the footer to the lower edge even on a
  // short page.
  html += QStringLiteral(".vr-header,.vr-footer{font-size:12px;color:#64748b;}"
                         ".vr-header{padding-bottom:12px;border-bottom:1px solid #e2e8f0;margin-bottom:18px;}"
                         ".vr-body{flex:1 1 auto;}"
                         ".vr-footer{padding-top:12px;border-top:1px solid #e2e8f0;margin-top:24px;}"
                         ".vr-page-no{float:right;}");
  html += kSharedRules;
  // This rule must stay last: its selectors weigh the same as those above, so only their later
  // place lets them take away the screen background, frame and shadow in print.
  html += QStringLiteral("@media print{body{padding:0;background:#fff;}.vr-page{margin:0;border:0;box-shadow:none;}}"
                         "</style></head><body>") + kCrLf;
  // A missing header or footer is an empty part here and leaves just a blank line in the source.
  for (const QString& part : {QStringLiteral("<div class=\"vr-page\">"), header, QStringLiteral("<div class=\"vr-body\">"),
           RenderBodyHtml(), QStringLiteral("</div>"), footer, QStringLiteral("</div>")})
    html += part + kCrLf;
  html += QStringLiteral("</body></html>");
  return html;
}

}
