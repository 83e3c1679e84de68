/*
 * Breaks UTF-16 text into code points and clusters, and steps a caret through it by line, word or
 * cluster. CodePointAt is the base: NextGrapheme reads through it, and the splitting and cluster
 * length functions call NextGrapheme in a loop until the text ends. The functions keep no state
 * between calls, so a position travels in the caller's index or offset. Binding tags, run colours
 * and range sums are separate small helpers at the end.
 */
#include "PreviewText.h"

#include <QChar>

#include <algorithm>

namespace velRichEditor::PreviewText {

namespace {

bool PreviewCodeInRange(char32_t ACode, char32_t AFirst, char32_t ALast) { return ACode >= AFirst && ACode <= ALast; }

// A code point that stays with the cluster before it.
bool PreviewClusterExtender(char32_t ACode) {
  // These marks have no cluster of their own unless they open the text or follow a line break
  // handled elsewhere; NextGrapheme glues them to what stands before.
  return IsCombiningMark(ACode) || IsVariationSelector(ACode) || IsEmojiModifier(ACode);
}

bool PreviewIsBreakChar(QChar AChar) { return AChar == u'\r' || AChar == u'\n'; }

}  // namespace

bool IsCombiningMark(char32_t ACode) {
  return PreviewCodeInRange(ACode, 0x0300, 0x036F) || PreviewCodeInRange(ACode, 0x1AB0, 0x1AFF) ||
         PreviewCodeInRange(ACode, 0x1DC0, 0x1DFF) || PreviewCodeInRange(ACode, 0x20D0, 0x20FF) ||
         PreviewCodeInRange(ACode, 0xFE20, 0xFE2F);
}

bool IsEmojiModifier(char32_t ACode) { return PreviewCodeInRange(ACode, 0x1F3FB, 0x1F3FF); }

bool IsRegionalIndicator(char32_t ACode) { return PreviewCodeInRange(ACode, 0x1F1E6, 0x1F1FF); }

bool IsRightToLeftChar(char32_t ACode) {
  return PreviewCodeInRange(ACode, 0x0590, 0x08FF) || PreviewCodeInRange(ACode, 0xFB1D, 0xFDFF) ||
         PreviewCodeInRange(ACode, 0xFE70, 0xFEFF) || PreviewCodeInRange(ACode, 0x10800, 0x10FFF) ||
         PreviewCodeInRange(ACode, 0x1E800, 0x1EEFF);
}

bool IsVariationSelector(char32_t ACode) {
  return PreviewCodeInRange(ACode, 0xFE00, 0xFE0F) || PreviewCodeInRange(ACode, 0xE0100, 0xE01EF);
}

bool ContainsLineBreak(const QString& AText) { return AText.contains(u'\n') || AText.contains(u'\r'); }

bool IsBlankText(const QString& AText) {
  // Empty text counts as not blank, so "blank" here means there is at least one character to show
  // as space.
  if (AText.isEmpty()) return false;
  for (QChar c : AText)
    if (!(c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13))) return false;
  return true;
}

bool ContainsRightToLeft(const QString& AText) {
  char32_t code = 0;
  int length = 0;
  for (int i = 0; CodePointAt(AText, i, code, length); i += length)
    if (IsRightToLeftChar(code)) return true;
  return false;
}

bool CodePointAt(const QString& AText, int AIndex, char32_t& ACode, int& ALength) {
  if (AIndex < 0 || AIndex >= AText.size()) return false;
  const QChar c = AText.at(AIndex);
  // A surrogate without its partner falls to the other branch and counts as one unit. The length
  // is therefore at least 1 on success, which keeps loops that add it moving forward.
  if (c.isHighSurrogate() && AIndex + 1 < AText.size() && AText.at(AIndex + 1).isLowSurrogate()) {
    ACode = QChar::surrogateToUcs4(c, AText.at(AIndex + 1));
    ALength = 2;
  } else {
    ACode = c.unicode();
    ALength = 1;
  }
  return true;
}

// A man, a joiner and a woman emoji take 2 + 1 + 2 units, so AIndex moves by 5 and one cluster
// comes back. A carriage return and a line feed are two clusters.
QString NextGrapheme(const QString& AText, int& AIndex) {
  const int start = AIndex;
  char32_t code = 0;
  int length = 0;
  if (!CodePointAt(AText, AIndex, code, length)) return {};
  AIndex += length;
  // One partner at most is taken, so four regional indicators in a row give two flags and not one
  // long cluster.
  if (IsRegionalIndicator(code) && CodePointAt(AText, AIndex, code, length) && IsRegionalIndicator(code))
    AIndex += length;
  while (CodePointAt(AText, AIndex, code, length)) {
    if (PreviewClusterExtender(code)) {
      AIndex += length;
    } else if (code == 0x200D) {
      AIndex += length;
      // A joiner at the end of the text stays in the cluster. Otherwise the code point behind it
      // is taken whatever it is, followed by its own marks.
      if (!CodePointAt(AText, AIndex, code, length)) break;
      AIndex += length;
      while (CodePointAt(AText, AIndex, code, length) && PreviewClusterExtender(code)) AIndex += length;
    } else {
      break;
    }
  }
  return AText.mid(start, AIndex - start);
}

QStringList SplitGraphemes(const QString& AText) {
  QStringList clusters;
  int i = 0;
  while (i < AText.size()) {
    const QString cluster = NextGrapheme(AText, i);
    if (cluster.isEmpty()) break;
    clusters.append(cluster);
  }
  return clusters;
}

QStringList SplitWordsAndSpaces(const QString& AText) {
  QStringList chunks;
  QString current;
  bool currentBlank = false;
  const auto close = [&] {
    if (!current.isEmpty()) chunks.append(current);
    current.clear();
  };
  // "ab", two spaces, a line feed and "cd" give the chunks "ab", two spaces and "cd".
  for (const QString& cluster : SplitGraphemes(AText)) {
    if (ContainsLineBreak(cluster)) {
      close();
      continue;
    }
    const bool blank = IsBlankText(cluster);
    if (!current.isEmpty() && blank != currentBlank) close();
    if (current.isEmpty()) {
      currentBlank = blank;
      // Just the opening cluster of a blank chunk is rewritten; later ones are appended unchanged,
      // so two tabs become a space and a tab.
      current = blank ? QStringLiteral(" ") : cluster;
    } else {
      current += cluster;
    }
  }
  close();
  return chunks;
}

int LineStartOffset(const QString& AText, int AOffset) {
  // Offsets outside the text are clamped first. In "ab\ncd" offset 4 steps back to 3, just behind
  // the break.
  int i = std::clamp(AOffset, 0, static_cast<int>(AText.size()));
  while (i > 0 && !PreviewIsBreakChar(AText.at(i - 1))) --i;
  return i;
}

int LineEndOffset(const QString& AText, int AOffset) {
  int i = std::clamp(AOffset, 0, static_cast<int>(AText.size()));
  while (i < AText.size() && !PreviewIsBreakChar(AText.at(i))) ++i;
  return i;
}

bool IsWordChar(QChar AChar) {
  return AChar.isLetter() || AChar.category() == QChar::Number_DecimalDigit || AChar == u'_';
}

// Skips separators first and then the word: in "ab, cd" offset 2 leads to 6. PreviousWordStart
// mirrors this, from 4 back to 0.
int NextWordEnd(const QString& AText, int AOffset) {
  int i = std::clamp(AOffset, 0, static_cast<int>(AText.size()));
  while (i < AText.size() && !IsWordChar(AText.at(i))) ++i;
  while (i < AText.size() && IsWordChar(AText.at(i))) ++i;
  return i;
}

int PreviousWordStart(const QString& AText, int AOffset) {
  int i = std::clamp(AOffset, 0, static_cast<int>(AText.size()));
  while (i > 0 && !IsWordChar(AText.at(i - 1))) --i;
  while (i > 0 && IsWordChar(AText.at(i - 1))) --i;
  return i;
}

int NextGraphemeLength(const QString& AText, int AOffset) {
  if (AOffset < 0 || AOffset >= AText.size()) return 0;
  // The walk begins at the start of the text because cluster borders depend on what comes before,
  // such as the pairing of flags. An offset inside a cluster gives the rest of that cluster.
  int i = 0;
  while (i < AText.size()) {
    const int start = i;
    NextGrapheme(AText, i);
    if (i <= start) return 0;
    if (i > AOffset) return i - AOffset;
  }
  return 0;
}

int PreviousGraphemeLength(const QString& AText, int AOffset) {
  if (AOffset <= 0) return 0;
  const int offset = std::min(AOffset, static_cast<int>(AText.size()));
  int i = 0;
  while (i < AText.size()) {
    const int start = i;
    NextGrapheme(AText, i);
    if (i <= start) break;
    // The first cluster that reaches the offset is the one before the caret. Inside a cluster this
    // gives the distance back to its start.
    if (i >= offset) return offset - start;
  }
  return 0;
}

bool IsAtLineEnd(const QString& AText, int AOffset) {
  int i = std::max(0, AOffset);
  while (i < AText.size() && AText.at(i) == QChar(0x200B)) ++i;
  return i >= AText.size() || PreviewIsBreakChar(AText.at(i));
}

QString BindingText(const std::vector<int>& AValues, int ALastIndex) {
  QStringList parts;
  // The values 3, 1, 2 with last index 1 give "3|1"; an index past the end takes what there is.
  for (int i = 0; i <= ALastIndex && i < static_cast<int>(AValues.size()); ++i) parts.append(QString::number(AValues[i]));
  return parts.join(u'|');
}

bool ParseBinding(const QString& ATag, std::vector<int>& AValues) {
  AValues.clear();
  if (ATag.isEmpty()) return false;
  for (const QString& part : ATag.split(u'|')) {
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    // A bad part keeps its place as -1, so the later parts hold their positions: "3||x" gives 3,
    // -1, -1.
    AValues.push_back(ok ? value : -1);
  }
  return !AValues.empty();
}

QColor ParseRunColor(const QString& AText, const QColor& ADefault) {
  QString text = AText.trimmed();
  if (text.startsWith(u'#')) text.remove(0, 1);
  if (text.isEmpty() || text.size() > 8) return ADefault;
  bool ok = false;
  quint32 value = text.toUInt(&ok, 16);
  if (!ok) return ADefault;
  // Up to six digits carry no alpha, so full opacity is added; with eight, as in "80FF0000", the
  // leading 80 is the alpha. Short forms are not expanded: "FFF" is read as 000FFF.
  if (text.size() <= 6) value |= 0xFF000000u;
  return QColor::fromRgba(value);
}

double SumRange(const std::vector<double>& AValues, int AFirst, int ACount) {
  double sum = 0;
  if (ACount <= 0) return 0;
  // A negative start is cut off and does not shift the window: first -1 with count 3 adds indexes
  // 0 and 1.
  for (int i = std::max(0, AFirst); i < AFirst + ACount && i < static_cast<int>(AValues.size()); ++i) sum += AValues[i];
  return sum;
}

}
