/*
 * Turns the document's blocks into HTML whose look is carried by style attributes on the elements.
 * A block renderer is handed to RenderRichListedBody, which walks the blocks, opens and closes the
 * lists and calls back for each block; the block renderer then goes down to runs and, for tables,
 * to cells. The full document wraps that body in a head and a base font. Run text is escaped where
 * it enters the markup, so the functions above it pass finished HTML upward and must not escape it
 * again.
 */
#include "velRichEditor/Export/EmailRenderer.h"

#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Export/HtmlSupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace velRichEditor {

namespace {

const QString kEmailCrLf = QStringLiteral("\r\n");

// The apostrophe is replaced after EscapeRichHtml; the other way round the ampersand of "&#39;"
// would itself be escaped. Line ends are dropped so that the value stays on one line.
QString EmailAttributeEscape(const QString& AText) {
  QString text = EscapeRichHtml(AText);
  text.replace(u'\'', QStringLiteral("&#39;"));
  text.remove(u'\r');
  text.remove(u'\n');
  return text;
}

// Accepts a hash with three or six hex digits and returns it in capitals: "#0563c1" gives
// "#0563C1". A name such as "red" gives an empty text, and the caller then writes no colour.
QString EmailColor(const QString& AText) {
  static const QRegularExpression pattern(QStringLiteral("^#[0-9A-F]{3}([0-9A-F]{3})?$"));
  const QString color = MarkupTrim(AText).toUpper();
  return pattern.match(color).hasMatch() ? color : QString();
}

// What is appended here overrides ABase, because the later of two CSS declarations wins. With the
// base "margin:0 0 8pt 0;" and an indent of 40, the added "margin-left:40px;" replaces only the
// left part. For a quote the indent therefore replaces the 18pt left margin and is not added to
// it.
QString EmailBlockStyle(const TVelRichBlock& ABlock, const QString& ABase) {
  QString style = ABase;
  switch (ABlock.Alignment()) {
    case TVelRichBlockAlignment::vrbaLeft: style += QStringLiteral("text-align:left;"); break;
    case TVelRichBlockAlignment::vrbaCenter: style += QStringLiteral("text-align:center;"); break;
    case TVelRichBlockAlignment::vrbaRight: style += QStringLiteral("text-align:right;"); break;
    case TVelRichBlockAlignment::vrbaJustify: style += QStringLiteral("text-align:justify;"); break;
  }
  if (ABlock.Indent() > 0) style += QStringLiteral("margin-left:%1px;").arg(ABlock.Indent());
  // The small margin above 1 keeps a spacing that is single apart from float rounding from writing
  // a line height, which would displace the one in a heading's base style.
  if (ABlock.LineSpacing() > 1.001f) style += QStringLiteral("line-height:") + FormatMarkupDecimal(ABlock.LineSpacing()) + u';';
  return style;
}

QString EmailRunHtml(const TVelRichRun& ARun) {
  // Escaping comes first, since it would otherwise turn the inserted "<br>" tags into visible
  // text. The CR LF pair is replaced before the single characters, so that one line end gives one
  // break and not two.
  QString t = EscapeRichHtml(ARun.Text());
  t.replace(kEmailCrLf, QStringLiteral("<br>"));
  t.replace(u'\r', QStringLiteral("<br>"));
  t.replace(u'\n', QStringLiteral("<br>"));
  const TVelRichInlineStyles styles = ARun.Styles();
  if (styles.Contains(TVelRichInlineStyle::vrisCode))
    t = QStringLiteral("<span style=\"font-family:Consolas,'Courier New',monospace;background:#F2F2F2;padding:1px 3px;\">") + t +
        QStringLiteral("</span>");
  static constexpr struct {
    TVelRichInlineStyle Style;
    const char* Tag;
  } kEmailWraps[] = {{TVelRichInlineStyle::vrisBold, "strong"}, {TVelRichInlineStyle::vrisItalic, "em"},
      {TVelRichInlineStyle::vrisUnderline, "u"}, {TVelRichInlineStyle::vrisStrikeout, "s"},
      {TVelRichInlineStyle::vrisSubscript, "sub"}, {TVelRichInlineStyle::vrisSuperscript, "sup"}};
  // Each pass wraps the result of the one before, so the first entry ends up innermost: bold and
  // italic "x" becomes "<em><strong>x</strong></em>". The font span and then the link go around
  // all of these.
  for (const auto& wrap : kEmailWraps) {
    if (!styles.Contains(wrap.Style)) continue;
    const QString tag = QString::fromLatin1(wrap.Tag);
    t = u'<' + tag + u'>' + t + QStringLiteral("</") + tag + u'>';
  }
  QString css;
  const QString family = RichCleanFontFamily(ARun.FontFamily());
  // The family stands in single quotes because the style attribute itself is delimited by double
  // quotes.
  if (!family.isEmpty()) css += QStringLiteral("font-family:'") + family + QStringLiteral("',Arial,sans-serif;");
  if (ARun.FontSize() > 0) css += QStringLiteral("font-size:") + FormatMarkupDecimal(ARun.FontSize()) + QStringLiteral("px;");
  const QString color = EmailColor(ARun.TextColor());
  if (!color.isEmpty()) css += QStringLiteral("color:") + color + u';';
  if (!css.isEmpty()) t = QStringLiteral("<span style=\"") + css + QStringLiteral("\">") + t + QStringLiteral("</span>");
  if (styles.Contains(TVelRichInlineStyle::vrisLink)) {
    const QString url = RichSafeLinkUrl(ARun.LinkUrl());
    // A link whose address is refused keeps its text and loses only the anchor.
    if (!url.isEmpty())
      t = QStringLiteral("<a href=\"") + EmailAttributeEscape(url) +
          QStringLiteral("\" style=\"color:#0563C1;text-decoration:underline;\">") + t + QStringLiteral("</a>");
  }
  return t;
}

QString EmailRunsHtml(const TVelRichRuns& ARuns) {
  QString html;
  for (const TVelRichRun& run : ARuns) html += EmailRunHtml(run);
  return html;
}

// The cell's text is given to a temporary paragraph block, whose runs are then rendered like those
// of any other block.
QString EmailCellHtml(const QString& ACell) {
  const TVelRichBlock cell(TVelRichBlockKind::vrbkParagraph, ACell, 0);
  return EmailRunsHtml(cell.Runs());
}

QString EmailTableHtml(const TVelRichBlock& ABlock) {
  QString html = QStringLiteral("<table role=\"table\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"") +
      EmailBlockStyle(ABlock, QStringLiteral("border-collapse:collapse;border-spacing:0;margin:8pt 0 12pt 0;")) +
      QStringLiteral("\"><tbody>") + kEmailCrLf;
  const std::vector<int>& widths = ABlock.ColumnWidths();
  for (size_t r = 0; r < ABlock.Rows().size(); ++r) {
    // The first row is the header row; its weight and background are repeated on each of its cells
    // as inline style.
    const QString tag = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
    html += QStringLiteral("<tr>");
    const QStringList& row = ABlock.Rows()[r];
    for (qsizetype c = 0; c < row.size(); ++c) {
      html += u'<' + tag;
      // A row may have more cells than there are widths, so the index is tested before the lookup.
      // With the widths 120 and 0 and three cells, only the first cell gets a width attribute.
      if (static_cast<size_t>(c) < widths.size() && widths[static_cast<size_t>(c)] > 0)
        html += QStringLiteral(" width=\"%1\"").arg(widths[static_cast<size_t>(c)]);
      html += QStringLiteral(" style=\"border:1px solid #BFBFBF;padding:5pt 7pt;vertical-align:top;");
      if (r == 0) html += QStringLiteral("font-weight:bold;background:#F2F2F2;");
      html += QStringLiteral("\">") + EmailCellHtml(row[c]) + QStringLiteral("</") + tag + u'>';
    }
    html += QStringLiteral("</tr>") + kEmailCrLf;
  }
  html += QStringLiteral("</tbody></table>");
  return html;
}

QString EmailBlockHtml(const TVelRichBlock& ABlock, const QString& AItemNumber) {
  const QString runs = EmailRunsHtml(ABlock.Runs());
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkHeading: {
      // Only h1 to h6 exist in HTML.
      const int level = std::clamp(ABlock.Level(), 1, 6);
      static const QString kBase[] = {
          QStringLiteral("margin:18pt 0 8pt 0;font-size:24pt;line-height:1.15;font-weight:bold;"),
          QStringLiteral("margin:16pt 0 7pt 0;font-size:18pt;line-height:1.2;font-weight:bold;"),
          QStringLiteral("margin:14pt 0 6pt 0;font-size:14pt;line-height:1.25;font-weight:bold;"),
          QStringLiteral("margin:12pt 0 6pt 0;font-size:12pt;line-height:1.25;font-weight:bold;")};
      // There are four base styles for six levels: level 5 keeps its h5 tag but takes the fourth
      // style, as min(5, 4) - 1 is 3. The clamp above also keeps a level of 0 from indexing before
      // the array.
      const QString base = kBase[std::min(level, 4) - 1];
      return QStringLiteral("<h%1 style=\"").arg(level) + EmailBlockStyle(ABlock, base) + QStringLiteral("\">") + runs +
          QStringLiteral("</h%1>").arg(level);
    }
    case TVelRichBlockKind::vrbkBulletItem:
    case TVelRichBlockKind::vrbkNumberItem:
      // AItemNumber is either empty or a finished attribute with its leading space, such as '
      // value="7"', so it is joined directly to the tag name.
      return QStringLiteral("<li") + AItemNumber + QStringLiteral(" style=\"") +
          EmailBlockStyle(ABlock, QStringLiteral("margin:0 0 4pt 0;padding:0;")) + QStringLiteral("\">") + runs +
          QStringLiteral("</li>");
    case TVelRichBlockKind::vrbkQuote:
      return QStringLiteral("<blockquote style=\"") +
          EmailBlockStyle(ABlock, QStringLiteral("margin:12pt 0 12pt 18pt;padding:0 0 0 12pt;border-left:2pt solid #C8C8C8;color:#5A5A5A;")) +
          QStringLiteral("\">") + runs + QStringLiteral("</blockquote>");
    case TVelRichBlockKind::vrbkHorizontalRule:
      return QStringLiteral("<div style=\"border:none;border-top:1px solid #D9D9D9;height:1px;line-height:1px;margin:12pt 0;\">&nbsp;</div>");
    case TVelRichBlockKind::vrbkImage: {
      QString html = QStringLiteral("<p class=\"MsoNormal\" style=\"") + EmailBlockStyle(ABlock, QStringLiteral("margin:0 0 8pt 0;")) +
          QStringLiteral("\"><img src=\"") + EmailAttributeEscape(ABlock.Reference()) + QStringLiteral("\" alt=\"") +
          EmailAttributeEscape(ABlock.Text()) + u'"';
      // A known size is written twice, as an attribute and as CSS, while a size of zero or less is
      // left out of both.
      if (ABlock.ImageWidth() > 0) html += QStringLiteral(" width=\"%1\"").arg(ABlock.ImageWidth());
      if (ABlock.ImageHeight() > 0) html += QStringLiteral(" height=\"%1\"").arg(ABlock.ImageHeight());
      html += QStringLiteral(" style=\"display:inline-block;max-width:100%;border:0;outline:none;text-decoration:none;");
      if (ABlock.ImageWidth() > 0) html += QStringLiteral("width:%1px;").arg(ABlock.ImageWidth());
      if (ABlock.ImageHeight() > 0) html += QStringLiteral("height:%1px;").arg(ABlock.ImageHeight());
      html += QStringLiteral("\"></p>");
      return html;
    }
    case TVelRichBlockKind::vrbkTable:
      return EmailTableHtml(ABlock);
    case TVelRichBlockKind::vrbkParagraph:
      break;
  }
  // An empty paragraph gets a non-breaking space, without which it would have no line box and the
  // blank line would collapse.
  return QStringLiteral("<p class=\"MsoNormal\" style=\"") + EmailBlockStyle(ABlock, QStringLiteral("margin:0 0 8pt 0;")) +
      QStringLiteral("\">") + (runs.isEmpty() ? QStringLiteral("&nbsp;") : runs) + QStringLiteral("</p>");
}

}

// The opening tags carry the list styles. RenderRichListedBody inserts a start number right after
// "<ol", so the number tag must begin with exactly those three characters.
QString RenderEmailBodyHtml(const TVelRichDocument* ADocument) {
  if (!ADocument) return QString();
  return RenderRichListedBody(ADocument->Blocks(), QStringLiteral("<ul style=\"margin:0 0 8pt 24pt;padding:0;\">"),
      QStringLiteral("<ol style=\"margin:0 0 8pt 24pt;padding:0;\">"), &EmailBlockHtml);
}

// Without a document the page is still complete, with an empty base-font element. The text
// declares UTF-8, so whoever turns it into bytes has to use that encoding.
QString RenderEmailHtmlDocument(const TVelRichDocument* ADocument, const QString& ATitle) {
  return QStringLiteral("<!DOCTYPE html>") + kEmailCrLf +
      QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                     "<meta name=\"Generator\" content=\"Velmora\">"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\"><title>") +
      EscapeRichHtml(ATitle) + QStringLiteral("</title>") +
      QStringLiteral("<style>p.MsoNormal{margin:0 0 8pt 0;}table{mso-cellspacing:0;mso-padding-alt:0;}img{border:0;}a{color:#0563C1;}</style>") +
      QStringLiteral("</head><body lang=\"de\" style=\"word-wrap:break-word;margin:0;padding:0;background:#FFFFFF;\">") + kEmailCrLf +
      QStringLiteral("<div style=\"font-family:Calibri,Arial,sans-serif;font-size:11pt;color:#000000;\">") + kEmailCrLf +
      RenderEmailBodyHtml(ADocument) + kEmailCrLf + QStringLiteral("</div>") + kEmailCrLf + QStringLiteral("</body></html>");
}

// The namespace is needed in the call: inside the class the plain name finds this member, which
// takes no argument.
QString TVelRichDocument::RenderEmailBodyHtml() const { return velRichEditor::RenderEmailBodyHtml(this); }

QString TVelRichDocument::RenderEmailHtml() const { return RenderEmailHtmlDocument(this, FTitle); }

}
