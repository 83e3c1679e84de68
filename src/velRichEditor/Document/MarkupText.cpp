/*
 * Reads a document from markup text line by line and writes it back. LoadFromMarkupText tests each
 * trimmed line against the directives and block forms in a fixed order, splits off a trailing
 * attribute group and applies it to the new block; ToMarkupText produces the same forms from the
 * blocks. The text of text blocks and table cells passes through as inline markup, without being
 * parsed here. One list of keys decides both which groups count as attributes and which settings
 * are applied. The trimming, number and brace helpers also serve the inline markup code.
 */
#include "velRichEditor/Document/RichDocument.h"

#include "velRichEditor/Document/MarkupSupport.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// The markup text of a whole document: one line per block, directive lines for the
// page layout ("%%page", "%%header", "%%footer") and for the next table ("%%table"),
// pipe tables, and an attribute group "{key=value ...}" at the end of a line.
//
// Separation: the writer puts one empty line after the directive lines (when blocks
// follow) and after every table that is not the last block, and the reader absorbs
// exactly one empty line in those two places, so that a write followed by a read gives
// back the same blocks and two tables in a row stay two tables.

namespace velRichEditor {

namespace {

bool MarkupIsLineBlank(QChar AChar) {
  const char16_t c = AChar.unicode();
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only an odd number of backslashes escapes: in "\\}" the first one escapes the second, and the
// brace is a real one.
bool MarkupIsEscapedAt(const QString& AText, qsizetype APos) {
  qsizetype backslashes = 0;
  for (qsizetype p = APos - 1; p >= 0 && AText[p] == u'\\'; --p) ++backslashes;
  return backslashes % 2 == 1;
}

// The order matters, since BlockAttributePattern is addressed by the index in this list. A key
// added here also needs a branch in ApplyBlockAttributes, or its group would be cut from the text
// without any effect.
const QStringList& KnownBlockAttributeKeys() {
  static const QStringList keys = {QStringLiteral("width"), QStringLiteral("height"),
      QStringLiteral("align"), QStringLiteral("indent"), QStringLiteral("spacing"),
      QStringLiteral("offset"), QStringLiteral("cols")};
  return keys;
}

bool IsKnownAttributeEntry(QStringView AEntry) {
  const qsizetype equals = AEntry.indexOf(u'=');
  // Both the key and the value must be non-empty. Keys are compared with their letter case, so
  // "Align=right" is no known entry.
  if (equals <= 0 || equals + 1 >= AEntry.size()) return false;
  return KnownBlockAttributeKeys().contains(AEntry.left(equals).toString());
}

struct TSplitText {
  QString Text;
  QString Attributes;
};

// "Hi {align=right}" gives the text "Hi" and the attributes "align=right". Without a group the
// text comes back unchanged, trailing blanks included.
TSplitText SplitTrailingAttributes(const QString& AText) {
  const qsizetype brace = FindTrailingAttributeBrace(AText);
  if (brace < 0) return {AText, QString()};
  qsizetype close = AText.size();
  while (close > 0 && MarkupIsLineBlank(AText[close - 1])) --close;
  qsizetype end = brace;
  while (end > 0 && MarkupIsLineBlank(AText[end - 1])) --end;
  // Takes what lies strictly between the braces: in "Hi {align=right}" the brace is at 3 and close
  // is 16, which leaves 11 characters from position 4.
  return {AText.left(end), MarkupTrim(AText.mid(brace + 1, close - 1 - brace - 1))};
}

// Leaves AResult untouched on failure, and the whole value must be a number: "12px" fails.
bool TryReadWholeNumber(const QString& AValue, int& AResult) {
  bool ok = false;
  const int value = AValue.toInt(&ok);
  if (ok) AResult = value;
  return ok;
}

// Compiled once, on first use, with one pattern per known key. A value runs up to the next blank.
const QRegularExpression& BlockAttributePattern(qsizetype AIndex) {
  static const std::vector<QRegularExpression> patterns = [] {
    std::vector<QRegularExpression> result;
    for (const QString& key : KnownBlockAttributeKeys())
      result.emplace_back(QStringLiteral("\\b") + key + QStringLiteral("=([^\\s]+)"));
    return result;
  }();
  return patterns[static_cast<size_t>(AIndex)];
}

// Settings are applied in the order of the key list, not of the text, and only the first entry of
// a repeated key counts. Unknown keys are ignored, which matters for image lines, whose group is
// not checked beforehand.
void ApplyBlockAttributes(TVelRichBlock& ABlock, const QString& AAttributes) {
  if (MarkupTrim(AAttributes).isEmpty()) return;
  const QStringList& keys = KnownBlockAttributeKeys();
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const QRegularExpressionMatch match = BlockAttributePattern(i).match(AAttributes);
    if (!match.hasMatch()) continue;
    const QString value = match.captured(1);
    const QString& key = keys[i];
    int number = 0;
    if (key == QStringLiteral("width")) {
      // An unreadable width or height keeps the block's present value, whereas a bad indent or
      // offset becomes 0 and a bad spacing 1.
      if (TryReadWholeNumber(value, number)) ABlock.SetImageWidth(number);
    } else if (key == QStringLiteral("height")) {
      if (TryReadWholeNumber(value, number)) ABlock.SetImageHeight(number);
    } else if (key == QStringLiteral("align")) {
      const QString name = value.toLower();
      // Any unknown name means left.
      ABlock.SetAlignment(name == QStringLiteral("center") ? TVelRichBlockAlignment::vrbaCenter
          : name == QStringLiteral("right")                ? TVelRichBlockAlignment::vrbaRight
          : name == QStringLiteral("justify")              ? TVelRichBlockAlignment::vrbaJustify
                                            : TVelRichBlockAlignment::vrbaLeft);
    } else if (key == QStringLiteral("indent")) {
      ABlock.SetIndent(TryReadWholeNumber(value, number) ? std::max(number, 0) : 0);
    } else if (key == QStringLiteral("spacing")) {
      bool ok = false;
      const double spacing = value.toDouble(&ok);
      // Spacing never goes below 1, so "0.5" gives 1. The decimal sign has to be a point, as
      // FormatMarkupDecimal writes it; "1,5" is unreadable and gives 1.
      ABlock.SetLineSpacing(ok && std::isfinite(spacing) ? static_cast<float>(std::max(spacing, 1.0)) : 1.0f);
    } else if (key == QStringLiteral("offset")) {
      ABlock.SetOffsetX(TryReadWholeNumber(value, number) ? number : 0);
    } else if (key == QStringLiteral("cols")) {
      std::vector<int>& widths = ABlock.MutableColumnWidths();
      // Replaces earlier widths. "200,30,x" gives 200, 60 and 160: narrow columns are raised to
      // 60, unreadable entries get the default of 160.
      widths.clear();
      for (const QString& entry : value.split(u',')) {
        int width = 0;
        widths.push_back(TryReadWholeNumber(MarkupTrim(entry), width) ? std::max(width, 60) : 160);
      }
    }
  }
}

// Changes only the fields the line names; the last entry of a repeated key wins. Page sizes are
// raised to at least 320 and margins to at least 0, and an unreadable number keeps the old value.
void ApplyPageDirective(TVelRichPageLayout& ALayout, const QString& AText) {
  static const QRegularExpression pattern(QStringLiteral("([\\w-]+)=(\"[^\"]*\"|\\S+)"));
  for (auto it = pattern.globalMatch(AText); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString key = match.captured(1).toLower();
    QString value = match.captured(2);
    // The pattern captures a quoted value with its quotes, which have to go before the number is
    // read.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
    int number = 0;
    const bool whole = TryReadWholeNumber(value, number);
    if (key == QStringLiteral("width")) {
      if (whole) ALayout.PageWidth = std::max(number, 320);
    } else if (key == QStringLiteral("height")) {
      if (whole) ALayout.PageHeight = std::max(number, 320);
    } else if (key == QStringLiteral("margin-left")) {
      if (whole) ALayout.MarginLeft = std::max(number, 0);
    } else if (key == QStringLiteral("margin-top")) {
      if (whole) ALayout.MarginTop = std::max(number, 0);
    } else if (key == QStringLiteral("margin-right")) {
      if (whole) ALayout.MarginRight = std::max(number, 0);
    } else if (key == QStringLiteral("margin-bottom")) {
      if (whole) ALayout.MarginBottom = std::max(number, 0);
    } else if (key == QStringLiteral("page-numbers")) {
      const QString flag = value.toLower();
      // Any other value switches the page numbers off.
      ALayout.ShowPageNumbers = flag == QStringLiteral("1") || flag == QStringLiteral("true") || flag == QStringLiteral("on") || flag == QStringLiteral("yes");
    }
  }
}

// The directive words are passed with their trailing blank. As lines are trimmed before the test,
// a bare "%%page" does not match and is read as a paragraph.
bool StartsWithWord(const QString& ALine, QLatin1StringView AWord) {
  return ALine.startsWith(AWord, Qt::CaseInsensitive);
}

// Expects a trimmed line. A lone "|" both starts and ends with a pipe and therefore counts, which
// the form for a table without rows relies on.
bool IsTableLine(const QString& ATrimmed) {
  return ATrimmed.startsWith(u'|') && ATrimmed.endsWith(u'|');
}

// These names must stay the ones ApplyBlockAttributes compares with; a name it does not know would
// read back as left.
QString AlignmentName(TVelRichBlockAlignment AAlignment) {
  switch (AAlignment) {
    case TVelRichBlockAlignment::vrbaCenter: return QStringLiteral("center");
    case TVelRichBlockAlignment::vrbaRight: return QStringLiteral("right");
    case TVelRichBlockAlignment::vrbaJustify: return QStringLiteral("justify");
    case TVelRichBlockAlignment::vrbaLeft: break;
  }
  return QStringLiteral("left");
}

// Writes only settings that differ from the defaults, so a plain block gets no group. The leading
// blank parts the group from the text and is cut again by SplitTrailingAttributes.
QString BlockAttributesToText(const TVelRichBlock& ABlock) {
  QStringList parts;
  if (ABlock.Alignment() != TVelRichBlockAlignment::vrbaLeft)
    parts.append(QStringLiteral("align=") + AlignmentName(ABlock.Alignment()));
  if (ABlock.Indent() != 0) parts.append(QStringLiteral("indent=") + QString::number(ABlock.Indent()));
  if (std::fabs(ABlock.LineSpacing() - 1.0) > 0.001)
    parts.append(QStringLiteral("spacing=") + FormatMarkupDecimal(ABlock.LineSpacing()));
  if (parts.isEmpty()) return QString();
  return QStringLiteral(" {") + parts.join(u' ') + u'}';
}

// An image line's description with its backslash escapes read ("\\]" is a "]").
QString MarkupUnescapeImageText(QStringView AText) {
  QString result;
  result.reserve(AText.size());
  for (qsizetype p = 0; p < AText.size(); ++p) {
    if (AText[p] == u'\\' && p + 1 < AText.size() && IsMarkupEscapable(AText[p + 1])) ++p;
    result.append(AText[p]);
  }
  return result;
}

// A line break inside a header or footer would end its directive line, and the rest would be read
// as a block of its own.
QString SingleLine(const QString& AText) {
  QString text = AText;
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  return MarkupTrim(text);
}

void AppendTableLines(QStringList& ALines, const TVelRichBlock& ABlock) {
  const std::vector<int>& widths = ABlock.ColumnWidths();
  // The same 160 that the reader uses for unreadable entries: when each column has it, no "cols"
  // entry is written.
  const bool customWidths = !widths.empty() &&
      std::any_of(widths.begin(), widths.end(), [](int AWidth) { return AWidth != 160; });
  QStringList parts;
  if (customWidths) {
    QStringList numbers;
    for (int width : widths) numbers.append(QString::number(width));
    parts.append(QStringLiteral("cols=") + numbers.join(u','));
  }
  if (ABlock.Alignment() != TVelRichBlockAlignment::vrbaLeft)
    parts.append(QStringLiteral("align=") + AlignmentName(ABlock.Alignment()));
  if (ABlock.OffsetX() != 0) parts.append(QStringLiteral("offset=") + QString::number(ABlock.OffsetX()));
  if (!parts.isEmpty()) ALines.append(QStringLiteral("%%table ") + parts.join(u' '));
  if (ABlock.Rows().empty()) {
    // A table without rows: a lone pipe reads back as one.
    ALines.append(QStringLiteral("|"));
    return;
  }
  bool first = true;
  for (const QStringList& row : ABlock.Rows()) {
    QString line = QStringLiteral("|");
    // Cells are written as they are, so a pipe inside one must already carry its backslash, or it
    // would split the cell on reading.
    for (const QString& cell : row) line += u' ' + cell + QStringLiteral(" |");
    ALines.append(line);
    // Only the first row is followed by a separator, for two cells "| --- | --- |". The reader
    // skips such lines, so it does not become a row.
    if (first) {
      ALines.append(QStringLiteral("|") + QStringLiteral(" --- |").repeated(row.size()));
      first = false;
    }
  }
}

}

QString MarkupTrim(const QString& AText) {
  qsizetype start = 0;
  qsizetype end = AText.size();
  while (start < end && AText[start].unicode() <= 0x20) ++start;
  while (end > start && AText[end - 1].unicode() <= 0x20) --end;
  return AText.mid(start, end - start);
}

// 12.5 is first "12.500" and ends as "12.5"; 12 goes from "12.000" over "12." to "12". A tiny
// negative value such as -0.0001 would end as "-0" and is written as "0".
QString FormatMarkupDecimal(double AValue) {
  QString text = QString::number(AValue, 'f', 3);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  if (text == QStringLiteral("-0")) text = QStringLiteral("0");
  return text;
}

// Looks backwards from the end of the text. "Hi {align=right}" gives 3; empty braces, an escaped
// brace or text after the group give -1.
qsizetype FindTrailingAttributeBrace(const QString& AText) {
  qsizetype close = AText.size();
  while (close > 0 && MarkupIsLineBlank(AText[close - 1])) --close;
  if (close == 0 || AText[close - 1] != u'}' || MarkupIsEscapedAt(AText, close - 1)) return -1;
  const qsizetype closeBrace = close - 1;
  qsizetype open = -1;
  for (qsizetype p = closeBrace - 1; p >= 0; --p) {
    // Another "}" before any "{" means the last brace closes no simple group.
    if (AText[p] == u'}') return -1;
    if (AText[p] == u'{') {
      open = p;
      break;
    }
  }
  if (open < 0 || open + 1 == closeBrace || MarkupIsEscapedAt(AText, open)) return -1;
  const QString inside = MarkupTrim(AText.mid(open + 1, closeBrace - open - 1));
  if (inside.isEmpty()) return -1;
  // Only a group of known settings is one: "Hallo {Vorname}" keeps its text.
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& entry : inside.split(blanks, Qt::SkipEmptyParts))
    if (!IsKnownAttributeEntry(entry)) return -1;
  return open;
}

void TVelRichDocument::LoadFromMarkupText(const QString& AText) {
  Clear();
  // An escaped "]" cannot end the description, and nothing may follow the target but an attribute
  // group directly behind the ")".
  static const QRegularExpression imagePattern(
      QStringLiteral("^!\\[((?:\\\\.|[^\\\\])*?)\\]\\((.*?)\\)(?:\\{(.*?)\\})?$"));
  // The blank after the point is required, so "3.5 kg" is a paragraph and no list item.
  static const QRegularExpression numberPattern(QStringLiteral("^(\\d+)\\.\\s+"));
  // Colons in a separator are accepted but have no effect.
  static const QRegularExpression separatorPattern(QStringLiteral("^\\|(\\s*:?-+:?\\s*\\|)+$"));
  // "\r\n" has to be the first alternative, or a Windows line end would count as two breaks.
  static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));

  // An empty text still splits into one empty line and so gives one empty paragraph.
  const QStringList lines = AText.split(lineBreaks);
  // The settings of a "%%table" line wait here for the next table. Empty lines and page directives
  // leave them in place, a further "%%table" replaces them, and any other block discards them.
  QString pending;
  // After the directive lines and after a table one empty line separates, not a block.
  bool absorbEmptyLine = false;

  // Splits the attribute group off before the block is created, so the block's text never contains
  // it. The block is returned for settings that are not part of the group, such as the item
  // number.
  auto addTextBlock = [&](TVelRichBlockKind AKind, const QString& AText, int ALevel) -> TVelRichBlock& {
    const TSplitText split = SplitTrailingAttributes(AText);
    TVelRichBlock& block = AddBlock(AKind, split.Text, ALevel);
    ApplyBlockAttributes(block, split.Attributes);
    return block;
  };

  qsizetype i = 0;
  while (i < lines.size()) {
    const QString line = MarkupTrim(lines[i]);
    // The flag holds for the very next line only: of two empty lines after a table the first is
    // absorbed and the second becomes an empty paragraph.
    const bool absorb = absorbEmptyLine;
    absorbEmptyLine = false;
    if (line.isEmpty()) {
      if (!absorb) addTextBlock(TVelRichBlockKind::vrbkParagraph, QString(), 0);
      ++i;
      continue;
    }
    if (StartsWithWord(line, QLatin1StringView("%%page "))) {
      ApplyPageDirective(FPageLayout, line.mid(7));
      absorbEmptyLine = true;
      ++i;
      continue;
    }
    if (StartsWithWord(line, QLatin1StringView("%%header "))) {
      FPageLayout.HeaderText = MarkupTrim(line.mid(9));
      absorbEmptyLine = true;
      ++i;
      continue;
    }
    if (StartsWithWord(line, QLatin1StringView("%%footer "))) {
      FPageLayout.FooterText = MarkupTrim(line.mid(9));
      absorbEmptyLine = true;
      ++i;
      continue;
    }
    // Does not set absorbEmptyLine, as the table is expected on the next line.
    if (StartsWithWord(line, QLatin1StringView("%%table "))) {
      pending = MarkupTrim(line.mid(8));
      ++i;
      continue;
    }
    // The cheap prefix test spares the pattern on other lines. A line that starts with "![" but
    // does not match runs on through the tests below.
    if (const QRegularExpressionMatch image = line.startsWith(QStringLiteral("![")) ? imagePattern.match(line) : QRegularExpressionMatch();
        image.hasMatch()) {
      // Only the description is unescaped, the counterpart of ToMarkupText, which escapes it and
      // writes the reference as it is. The zeros mean that no size is given.
      TVelRichBlock& block = AddImage(MarkupUnescapeImageText(image.captured(1)), image.captured(2), 0, 0);
      if (image.capturedStart(3) >= 0) ApplyBlockAttributes(block, image.captured(3));
      pending.clear();
      ++i;
      continue;
    }
    if (line == QStringLiteral("---") || line == QStringLiteral("***")) {
      AddBlock(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
      pending.clear();
      ++i;
      continue;
    }
    if (IsTableLine(line)) {
      TVelRichBlock& table = AddTable();
      ApplyBlockAttributes(table, pending);
      pending.clear();
      // The current line is already known to be a table line, so the loop moves on by at least
      // one. It takes in each directly following table line, which is why two tables need a line
      // between them.
      while (i < lines.size()) {
        const QString row = MarkupTrim(lines[i]);
        if (!IsTableLine(row)) break;
        if (!separatorPattern.match(row).hasMatch()) table.AddTableRow(row);
        ++i;
      }
      absorbEmptyLine = true;
      continue;
    }
    // The blank after the marker is part of the test: "#tag" is a paragraph, and so is a line with
    // four or more "#".
    if (line.startsWith(QStringLiteral("### "))) {
      addTextBlock(TVelRichBlockKind::vrbkHeading, line.mid(4), 3);
    } else if (line.startsWith(QStringLiteral("## "))) {
      addTextBlock(TVelRichBlockKind::vrbkHeading, line.mid(3), 2);
    } else if (line.startsWith(QStringLiteral("# "))) {
      addTextBlock(TVelRichBlockKind::vrbkHeading, line.mid(2), 1);
    } else if (line.startsWith(QStringLiteral("- "))) {
      addTextBlock(TVelRichBlockKind::vrbkBulletItem, line.mid(2), 0);
    } else if (line.startsWith(QStringLiteral("> "))) {
      addTextBlock(TVelRichBlockKind::vrbkQuote, line.mid(2), 0);
    } else if (const QRegularExpressionMatch number = line[0].isDigit() ? numberPattern.match(line) : QRegularExpressionMatch();
               number.hasMatch()) {
      // The match covers digits, point and blanks, so the rest of the line is the item's text.
      TVelRichBlock& block =
          addTextBlock(TVelRichBlockKind::vrbkNumberItem, MarkupTrim(line.mid(number.capturedLength(0))), 0);
      // The number as written: "24. Dezember" stays the 24th.
      bool ok = false;
      const int value = number.captured(1).toInt(&ok);
      // 0 stands for "no number of its own", and ToMarkupText then counts on by itself. It is used
      // for "0." and for a number too large for an int.
      block.SetNumber(ok && value > 0 ? value : 0);
    } else {
      addTextBlock(TVelRichBlockKind::vrbkParagraph, line, 0);
    }
    pending.clear();
    ++i;
  }
}

QString TVelRichDocument::ToMarkupText() const {
  QStringList lines;
  // Header and footer are written only along with a custom page layout. The empty line at the end
  // is the one the reader absorbs before the first block.
  if (HasCustomPageLayout()) {
    const TVelRichPageLayout& page = FPageLayout;
    lines.append(QStringLiteral("%%page width=%1 height=%2 margin-left=%3 margin-top=%4 margin-right=%5 "
                                "margin-bottom=%6 page-numbers=%7")
            .arg(page.PageWidth).arg(page.PageHeight).arg(page.MarginLeft).arg(page.MarginTop)
            .arg(page.MarginRight).arg(page.MarginBottom).arg(page.ShowPageNumbers ? 1 : 0));
    if (!MarkupTrim(page.HeaderText).isEmpty()) lines.append(QStringLiteral("%%header ") + SingleLine(page.HeaderText));
    if (!MarkupTrim(page.FooterText).isEmpty()) lines.append(QStringLiteral("%%footer ") + SingleLine(page.FooterText));
    if (!FBlocks.empty()) lines.append(QString());
  }
  // The number for the next item without one of its own. Only a paragraph resets it, so items go
  // on counting across a heading or bullet: an item written as 24 is followed by 25.
  int counter = 1;
  for (size_t index = 0; index < FBlocks.size(); ++index) {
    const TVelRichBlock& block = *FBlocks[index];
    switch (block.Kind()) {
      case TVelRichBlockKind::vrbkParagraph:
        lines.append(block.Text() + BlockAttributesToText(block));
        counter = 1;
        break;
      case TVelRichBlockKind::vrbkHeading:
        lines.append(QString(u'#').repeated(std::max(block.Level(), 0)) + u' ' + block.Text() +
            BlockAttributesToText(block));
        break;
      case TVelRichBlockKind::vrbkBulletItem:
        lines.append(QStringLiteral("- ") + block.Text() + BlockAttributesToText(block));
        break;
      case TVelRichBlockKind::vrbkNumberItem: {
        const int number = block.Number() > 0 ? block.Number() : counter;
        lines.append(QString::number(number) + QStringLiteral(". ") + block.Text() + BlockAttributesToText(block));
        counter = number + 1;
        break;
      }
      case TVelRichBlockKind::vrbkQuote:
        lines.append(QStringLiteral("> ") + block.Text() + BlockAttributesToText(block));
        break;
      case TVelRichBlockKind::vrbkHorizontalRule:
        lines.append(QStringLiteral("---"));
        break;
      case TVelRichBlockKind::vrbkImage: {
        // An image's description is plain text, unlike the text of the other blocks, and needs its
        // escapes here.
        QString line = QStringLiteral("![") + EscapeMarkupLinkPart(block.Text(), u']') + QStringLiteral("](") +
            block.Reference() + u')';
        QStringList parts;
        if (block.ImageWidth() > 0) parts.append(QStringLiteral("width=") + QString::number(block.ImageWidth()));
        if (block.ImageHeight() > 0) parts.append(QStringLiteral("height=") + QString::number(block.ImageHeight()));
        if (block.Alignment() != TVelRichBlockAlignment::vrbaLeft)
          parts.append(QStringLiteral("align=") + AlignmentName(block.Alignment()));
        if (block.OffsetX() != 0) parts.append(QStringLiteral("offset=") + QString::number(block.OffsetX()));
        // No blank before the "{", since the reader's image pattern expects the group right after
        // the ")".
        if (!parts.isEmpty()) line += u'{' + parts.join(u' ') + u'}';
        lines.append(line);
        break;
      }
      case TVelRichBlockKind::vrbkTable:
        AppendTableLines(lines, block);
        if (index + 1 < FBlocks.size()) lines.append(QString());
        break;
    }
  }
  // Joined with "\r\n"; the reader accepts "\r" or "\n" alone as well. Blanks and line breaks at
  // the very end are then cut.
  QString text = lines.join(QStringLiteral("\r\n"));
  qsizetype end = text.size();
  while (end > 0 && MarkupIsLineBlank(text[end - 1])) --end;
  text.truncate(end);
  return text;
}

}
