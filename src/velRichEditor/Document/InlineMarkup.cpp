/*
 * Turns the inline markup of a block into styled text runs and writes runs back as markup. Reading
 * goes through ScanInlineMarkup: BuildRunsFromMarkup asks it for runs, BuildRunTextRanges for
 * source positions, and both see the same state of styles, font and buffered text. Writing goes
 * through RunsToMarkup, which wraps each run in its own marks and escapes its text. Both
 * directions depend on IsMarkupEscapable: a character the writer escapes has to be listed there,
 * or the reader would keep the backslash as text. The tag attribute reader and the table line
 * splitter work on raw text and stand apart from the scanner.
 */
#include "velRichEditor/Document/RichDocument.h"

#include "velRichEditor/Document/MarkupSupport.h"

#include <cmath>

// The inline markup of one block: style toggles ("**" bold, "*" italic, "__" underline,
// "~~" strikeout, ",," subscript, "^^" superscript, a backtick for code), links
// "[text](target)", font scopes "<font face size color>" ... "</font>", and a backslash
// before one of the mark characters for that character itself. The reader and the run
// ranges share one scanner, so the i-th range always belongs to the i-th run.

namespace velRichEditor {

namespace {

// The font values in force at a point of the scan. A size of 0 and empty strings mean "not set",
// and RunsToMarkup writes no size attribute for 0.
struct TInlineFontState {
  QString Family;
  float Size = 0;
  QString Color;
};

bool InlineIsTagSpace(QChar AChar) {
  const char16_t c = AChar.unicode();
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool InlineIsAttributeNameChar(QChar AChar) {
  const char16_t c = AChar.unicode();
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
      c == u'-' || c == u'_' || c == u':';
}

// A backslash before a letter, or as the last character, is plain text. Callers must walk from
// left to right and skip both characters of an escape: in "\\*" the first backslash takes the
// second, and the star is a mark again.
bool InlineIsEscapeAt(const QString& AText, qsizetype APos) {
  return AText[APos] == u'\\' && APos + 1 < AText.size() && IsMarkupEscapable(AText[APos + 1]);
}

// The first unescaped AWanted at or after AFrom, or -1.
qsizetype InlineFindUnescaped(const QString& AText, qsizetype AFrom, QChar AWanted) {
  for (qsizetype p = AFrom; p < AText.size(); ++p) {
    if (InlineIsEscapeAt(AText, p)) {
      // Together with the loop's own step this passes the escaped character, so an escaped AWanted
      // is not found.
      ++p;
      continue;
    }
    if (AText[p] == AWanted) return p;
  }
  return -1;
}

// InlineFindUnescaped over one text with the last answer kept. Every search starts right
// after a character that is no backslash, where any earlier scan that passed it reads the
// same escapes from there on: an answer at or after the new start (or none at all) holds
// again, so unclosed brackets cost one scan of the text together, not one each.
class TInlineFinder {
 public:
  // Keeps a reference to the text, which must outlive the finder and stay unchanged while its
  // cached position is in use.
  TInlineFinder(const QString& AText, QChar AWanted) : FText(AText), FWanted(AWanted) {}
  qsizetype Next(qsizetype AFrom) {
    // A new scan is needed on first use, for a start before the cached one, or when the cached hit
    // lies behind the new start. A cached -1 stays valid for later starts.
    if (FFrom < 0 || AFrom < FFrom || (FFound >= 0 && FFound < AFrom)) {
      FFrom = AFrom;
      FFound = InlineFindUnescaped(FText, AFrom, FWanted);
    }
    return FFound;
  }

 private:
  const QString& FText;
  QChar FWanted;
  qsizetype FFrom = -1;
  qsizetype FFound = -1;
};

// Drops the backslash of an escape and keeps what follows: "a\]b" becomes "a]b", while "a\b" stays
// as it is.
QString InlineUnescape(QStringView AText) {
  QString result;
  result.reserve(AText.size());
  for (qsizetype p = 0; p < AText.size(); ++p) {
    if (AText[p] == u'\\' && p + 1 < AText.size() && IsMarkupEscapable(AText[p + 1])) ++p;
    result.append(AText[p]);
  }
  return result;
}

// "12,5px" gives 12.5. Text that is no number, and an infinite or NaN value, gives 0, the value
// for "no size".
float InlineParseFontSize(const QString& AValue) {
  QString value = MarkupTrim(AValue.toLower());
  if (value.endsWith(QStringLiteral("px"))) value.chop(2);
  value.replace(u',', u'.');
  bool ok = false;
  const double size = value.toDouble(&ok);
  if (!ok || !std::isfinite(size)) return 0;
  return static_cast<float>(size);
}

bool StartsWithIgnoringCase(const QString& AText, qsizetype APos, QLatin1StringView AWord) {
  return AText.size() - APos >= AWord.size() &&
      QStringView(AText).mid(APos, AWord.size()).compare(AWord, Qt::CaseInsensitive) == 0;
}

// One pass over the markup; ARuns and ARanges may each be null.
void ScanInlineMarkup(const QString& AText, TVelRichRuns* ARuns, std::vector<QPoint>* ARanges) {
  // Styles and font carry on from run to run until a mark or tag changes them. The buffer holds
  // text without backslashes, while bufferStart and bufferEnd count source characters: "a\*b"
  // gives the text "a*b" with start 0 and length 4.
  TVelRichInlineStyles styles;
  TInlineFontState font;
  std::vector<TInlineFontState> saved;
  QString buffer;
  qsizetype bufferStart = -1;
  qsizetype bufferEnd = -1;

  // Takes the font from the state at the time of the call, so buffered text has to be flushed
  // before a tag changes that state.
  auto addRun = [&](const QString& AText, const QString& ALink, TVelRichInlineStyles AStyles,
                    qsizetype AStart, qsizetype ALength) {
    if (ARuns) ARuns->emplace_back(AText, AStyles, ALink, font.Family, font.Size, font.Color);
    if (ARanges) ARanges->emplace_back(static_cast<int>(AStart), static_cast<int>(ALength));
  };
  // An empty buffer adds no run, so marks that follow each other directly leave no empty runs.
  // Resetting bufferStart lets the next append set a new start.
  auto flush = [&]() {
    if (!buffer.isEmpty()) addRun(buffer, QString(), styles, bufferStart, bufferEnd - bufferStart);
    buffer.clear();
    bufferStart = -1;
  };
  auto append = [&](QChar AChar, qsizetype AFrom, qsizetype ATo) {
    if (bufferStart < 0) bufferStart = AFrom;
    bufferEnd = ATo;
    buffer.append(AChar);
  };

  // These marks count only in pairs here; a single "*" and the backtick are tested later. Any
  // other single character of this table is text.
  static constexpr struct {
    char16_t Mark;
    TVelRichInlineStyle Style;
  } kDoubleTokens[] = {
      {u'*', TVelRichInlineStyle::vrisBold}, {u'_', TVelRichInlineStyle::vrisUnderline},
      {u'~', TVelRichInlineStyle::vrisStrikeout}, {u',', TVelRichInlineStyle::vrisSubscript},
      {u'^', TVelRichInlineStyle::vrisSuperscript}};

  const qsizetype length = AText.size();
  TInlineFinder closeTexts(AText, u']');
  TInlineFinder closeTargets(AText, u')');
  // The first '>' at or after the last "<font" looked at: -1 when there is none.
  qsizetype tagCloseFrom = -1;
  qsizetype tagClose = -1;
  qsizetype p = 0;
  while (p < length) {
    const QChar c = AText[p];
    // Has to come before the mark tests, or an escaped mark would still toggle its style. The
    // source range takes in the backslash.
    if (InlineIsEscapeAt(AText, p)) {
      append(AText[p + 1], p, p + 2);
      p += 2;
      continue;
    }
    // Flushing first gives the text before the tag the inner font. A closing tag without an open
    // one resets the font to "not set".
    if (c == u'<' && StartsWithIgnoringCase(AText, p, QLatin1StringView("</font>"))) {
      flush();
      if (!saved.empty()) {
        font = saved.back();
        saved.pop_back();
      } else {
        font = TInlineFontState{};
      }
      p += 7;
      continue;
    }
    if (c == u'<' && StartsWithIgnoringCase(AText, p, QLatin1StringView("<font"))) {
      // The position of ">" is searched again only when the last one lies before this tag's
      // attributes. Once a search has found none, later "<font" starts reuse that answer instead
      // of scanning to the end again.
      if (tagCloseFrom < 0 || (tagClose >= 0 && tagClose < p + 5)) {
        tagCloseFrom = p + 5;
        tagClose = AText.indexOf(u'>', p + 5);
      }
      const qsizetype close = tagClose;
      if (close >= 0) {
        flush();
        // Pushed even when the tag sets nothing, so that its "</font>" has an entry to pop.
        // Attributes that are not given keep the outer value: a color tag inside a size tag keeps
        // the size.
        saved.push_back(font);
        const QString tag = AText.mid(p, close - p + 1);
        const QString face = ReadTagAttribute(tag, QStringLiteral("face"));
        const QString size = ReadTagAttribute(tag, QStringLiteral("size"));
        const QString color = ReadTagAttribute(tag, QStringLiteral("color"));
        if (!face.isEmpty()) font.Family = face;
        // A size that is given but unreadable becomes 0 and does not fall back to the outer size.
        if (!size.isEmpty()) font.Size = InlineParseFontSize(size);
        if (!color.isEmpty()) font.Color = TVelRichRun::NormalizeColor(color);
        p = close + 1;
        continue;
      }
    }
    // Pairs are tested before the single star, so "**" is bold and not italic twice; "***" toggles
    // bold, then italic.
    if (p + 1 < length) {
      bool toggled = false;
      for (const auto& token : kDoubleTokens) {
        if (c == token.Mark && AText[p + 1] == token.Mark) {
          flush();
          styles.Toggle(token.Style);
          p += 2;
          toggled = true;
          break;
        }
      }
      if (toggled) continue;
    }
    if (c == u'*' || c == u'`') {
      flush();
      styles.Toggle(c == u'*' ? TVelRichInlineStyle::vrisItalic : TVelRichInlineStyle::vrisCode);
      ++p;
      continue;
    }
    // The first unescaped "]" ends the text, so "[a [b](u)" is one link with the text "a [b". When
    // "(" does not follow directly or ")" is missing, the "[" falls through and is kept as text.
    if (c == u'[') {
      const qsizetype closeText = closeTexts.Next(p + 1);
      if (closeText >= 0 && closeText + 1 < length && AText[closeText + 1] == u'(') {
        const qsizetype closeTarget = closeTargets.Next(closeText + 2);
        if (closeTarget >= 0) {
          flush();
          const QString text = InlineUnescape(QStringView(AText).mid(p + 1, closeText - p - 1));
          const QString target =
              InlineUnescape(QStringView(AText).mid(closeText + 2, closeTarget - closeText - 2));
          // A link with an empty text adds no run, but its markup is still consumed.
          if (!text.isEmpty()) {
            TVelRichInlineStyles linkStyles = styles;
            linkStyles.Include(TVelRichInlineStyle::vrisLink);
            // The range covers the text between the brackets in its escaped form: "[ab](u)" gives
            // start 1 and length 2.
            addRun(text, target, linkStyles, p + 1, closeText - p - 1);
          }
          p = closeTarget + 1;
          continue;
        }
      }
    }
    append(c, p, p + 1);
    ++p;
  }
  flush();
}

// The star is left out on purpose of the pair rule: a single one is already a mark and needs its
// own escape.
bool IsDoubledMark(QChar AChar) {
  const char16_t c = AChar.unicode();
  return c == u'_' || c == u'~' || c == u',' || c == u'^';
}

// A backslash stays itself unless a mark character follows it, or it ends the text (what
// the writer puts after it may be a mark).
bool BackslashNeedsEscape(const QString& AText, qsizetype APos) {
  return APos + 1 >= AText.size() || IsMarkupEscapable(AText[APos + 1]);
}

// Escapes only what the scanner would take for a mark, so "snake_case" stays readable. "a__b"
// becomes "a\__b": one backslash is enough, because the second underscore then stands alone.
void AppendEscapedPlain(QString& AOut, const QString& AText) {
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    bool escape = false;
    if (c == u'*' || c == u'`' || c == u'[') {
      escape = true;
    } else if (IsDoubledMark(c)) {
      // Only a pair opens or closes a mark; at the end the next mark may make one.
      escape = i + 1 >= AText.size() || AText[i + 1] == c;
    } else if (c == u'\\') {
      escape = BackslashNeedsEscape(AText, i);
    } else if (c == u'<') {
      escape = StartsWithIgnoringCase(AText, i, QLatin1StringView("<font")) ||
          StartsWithIgnoringCase(AText, i, QLatin1StringView("</font>"));
    }
    if (escape) AOut.append(u'\\');
    AOut.append(c);
  }
}

// Inside a link's text only "]" ends it, inside its target only ")".
void AppendEscapedLinkPart(QString& AOut, const QString& AText, QChar AClose) {
  // Style marks need no backslash here, since the scanner only unescapes link parts and looks for
  // no styles in them.
  for (qsizetype i = 0; i < AText.size(); ++i) {
    const QChar c = AText[i];
    if (c == AClose || (c == u'\\' && BackslashNeedsEscape(AText, i))) AOut.append(u'\\');
    AOut.append(c);
  }
}

QString EscapeFontAttribute(const QString& AValue) {
  QString value = AValue;
  // The ampersand goes first, or the "&" of a new "&quot;" would be escaped once more.
  value.replace(u'&', QStringLiteral("&amp;"));
  value.replace(u'"', QStringLiteral("&quot;"));
  return value;
}

}

bool IsMarkupEscapable(QChar AChar) {
  switch (AChar.unicode()) {
    case u'*': case u'_': case u'~': case u',': case u'^': case u'`':
    case u'[': case u']': case u'(': case u')': case u'{': case u'}':
    case u'|': case u'!': case u'\\': case u'<':
    // Escaped only where a line would otherwise start with a marker ("# ", "- ", "> ",
    // "1. ", "%%", "---").
    case u'#': case u'-': case u'>': case u'%': case u'.':
      return true;
    default:
      return false;
  }
}

QString ReadTagAttribute(const QString& ATag, const QString& AName) {
  QString value = ReadRawTagAttribute(ATag, AName);
  // Decoded in the reverse order of EscapeFontAttribute. With "&amp;" first, a stored "&amp;quot;"
  // would end as a quote instead of the text "&quot;".
  value.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
  value.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
  return value;
}

QString EscapeMarkupText(const QString& AText) {
  QString out;
  AppendEscapedPlain(out, AText);
  return out;
}

QString EscapeMarkupLinkPart(const QString& AText, QChar AClose) {
  QString out;
  AppendEscapedLinkPart(out, AText, AClose);
  return out;
}

// Expects the tag to start with "<"; position 1 is where its name begins. The first attribute with
// the name wins, whatever its letter case, and values are stepped over whole, so title="size=3" is
// no size.
QString ReadRawTagAttribute(const QString& ATag, const QString& AName) {
  const qsizetype length = ATag.size();
  qsizetype p = 1;
  while (p < length && !InlineIsTagSpace(ATag[p]) && ATag[p] != u'/' && ATag[p] != u'>') ++p;
  while (p < length) {
    while (p < length && (InlineIsTagSpace(ATag[p]) || ATag[p] == u'/')) ++p;
    if (p >= length || ATag[p] == u'>') break;
    const qsizetype nameStart = p;
    while (p < length && InlineIsAttributeNameChar(ATag[p])) ++p;
    // No name can start here; stepping over the character keeps the loop moving.
    if (p == nameStart) {
      ++p;
      continue;
    }
    const QStringView name = QStringView(ATag).mid(nameStart, p - nameStart);
    while (p < length && InlineIsTagSpace(ATag[p])) ++p;
    // A name without "=" has no value, and the search goes on with the next name.
    if (p >= length || ATag[p] != u'=') continue;
    ++p;
    while (p < length && InlineIsTagSpace(ATag[p])) ++p;
    qsizetype valueStart = p;
    qsizetype valueEnd = p;
    if (p < length && (ATag[p] == u'"' || ATag[p] == u'\'')) {
      const QChar quote = ATag[p];
      valueStart = p + 1;
      qsizetype close = ATag.indexOf(quote, valueStart);
      // A missing closing quote lets the value run to the end of the tag text.
      if (close < 0) close = length;
      valueEnd = close;
      p = close < length ? close + 1 : length;
    } else {
      while (p < length && !InlineIsTagSpace(ATag[p]) && ATag[p] != u'>') ++p;
      valueEnd = p;
    }
    if (name.compare(AName, Qt::CaseInsensitive) == 0) return ATag.mid(valueStart, valueEnd - valueStart);
  }
  return QString();
}

void BuildRunsFromMarkup(const QString& AText, TVelRichRuns& ARuns) {
  ARuns.clear();
  ScanInlineMarkup(AText, &ARuns, nullptr);
}

// In each point x is the start and y the length, counted in AText with its backslashes.
std::vector<QPoint> BuildRunTextRanges(const QString& AText) {
  std::vector<QPoint> ranges;
  ScanInlineMarkup(AText, nullptr, &ranges);
  return ranges;
}

QString RunsToMarkup(const TVelRichRuns& ARuns) {
  // Marks open in this order and close in reverse, so bold and underline on "a" give "**__a__**".
  // A link is missing here because it is written as brackets around the text.
  static constexpr struct {
    TVelRichInlineStyle Style;
    const char16_t* Token;
  } kTokens[] = {{TVelRichInlineStyle::vrisBold, u"**"}, {TVelRichInlineStyle::vrisItalic, u"*"},
      {TVelRichInlineStyle::vrisUnderline, u"__"}, {TVelRichInlineStyle::vrisStrikeout, u"~~"},
      {TVelRichInlineStyle::vrisSubscript, u",,"}, {TVelRichInlineStyle::vrisSuperscript, u"^^"},
      {TVelRichInlineStyle::vrisCode, u"`"}};
  QString out;
  for (const TVelRichRun& run : ARuns) {
    if (run.Text().isEmpty()) continue;
    const bool fontTag = run.HasFontAttributes();
    if (fontTag) {
      out += QStringLiteral("<font");
      if (!MarkupTrim(run.FontFamily()).isEmpty())
        out += QStringLiteral(" face=\"") + EscapeFontAttribute(run.FontFamily()) + u'"';
      if (run.FontSize() > 0) out += QStringLiteral(" size=\"") + FormatMarkupDecimal(run.FontSize()) + u'"';
      const QString color = TVelRichRun::NormalizeColor(run.TextColor());
      if (!color.isEmpty()) out += QStringLiteral(" color=\"") + EscapeFontAttribute(color) + u'"';
      out += u'>';
    }
    const TVelRichInlineStyles styles = run.Styles();
    for (const auto& token : kTokens)
      if (styles.Contains(token.Style)) out += QStringView(token.Token);
    if (styles.Contains(TVelRichInlineStyle::vrisLink)) {
      out += u'[';
      AppendEscapedLinkPart(out, run.Text(), u']');
      out += QStringLiteral("](");
      AppendEscapedLinkPart(out, run.LinkUrl(), u')');
      out += u')';
    } else {
      AppendEscapedPlain(out, run.Text());
    }
    for (auto it = std::rbegin(kTokens); it != std::rend(kTokens); ++it)
      if (styles.Contains(it->Style)) out += QStringView(it->Token);
    if (fontTag) out += QStringLiteral("</font>");
  }
  // A text that ends in what reads as an attribute group keeps it as text.
  const qsizetype brace = FindTrailingAttributeBrace(out);
  // "x {indent=2}" becomes "x \{indent=2}": FindTrailingAttributeBrace then rejects the group, and
  // the scanner drops the backslash again.
  if (brace >= 0) out.insert(brace, u'\\');
  return out;
}

// "| a | | b |" gives "a", an empty cell and "b". Blank pieces are dropped only at the two ends,
// so "a | b" without outer pipes gives two cells as well, and a lone "|" gives none.
QStringList SplitTableLine(const QString& ALine) {
  QStringList pieces;
  QString piece;
  for (qsizetype p = 0; p < ALine.size(); ++p) {
    // An escaped pipe does not split, and its backslash stays, so the cell is still markup text.
    if (ALine[p] == u'\\' && p + 1 < ALine.size() && ALine[p + 1] == u'|') {
      piece += ALine[p];
      piece += ALine[p + 1];
      ++p;
    } else if (ALine[p] == u'|') {
      pieces.append(piece);
      piece.clear();
    } else {
      piece += ALine[p];
    }
  }
  pieces.append(piece);
  QStringList cells;
  if (pieces.size() < 2) {
    // No pipe at all: the one piece counts only when it is not blank.
    if (!MarkupTrim(pieces.front()).isEmpty()) cells.append(MarkupTrim(pieces.front()));
    return cells;
  }
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const bool outer = i == 0 || i == pieces.size() - 1;
    const QString cell = MarkupTrim(pieces[i]);
    if (outer && cell.isEmpty()) continue;
    cells.append(cell);
  }
  return cells;
}

}
