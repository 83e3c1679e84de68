#include "PreviewSourceMap.h"

#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Document/RichDocument.h"

#include <QRegularExpression>

#include <vector>

namespace velRichEditor::PreviewSourceMap {

namespace {

struct TPreviewSourceLine {
  int Offset = 0;
  QString Text;
};

// A table directive only holds attributes for the next table; the page directives are
// followed by one empty line that separates and is no block, as after a table.
enum class TPreviewLineRole { PageDirective, TableDirective, Table, Empty, Other };

// One block of the line model: its first and last line.
struct TPreviewSourceBlock {
  int FirstLine = 0;
  int LastLine = 0;
  bool IsTable = false;
};

// The lines and where each starts; a line break (CR LF, CR or LF) follows every line but
// the last.
std::vector<TPreviewSourceLine> SplitPreviewSourceLines(const QString& AText) {
  std::vector<TPreviewSourceLine> lines;
  int start = 0;
  int i = 0;
  while (i < AText.size()) {
    const QChar c = AText.at(i);
    if (c == u'\r' || c == u'\n') {
      lines.push_back({start, AText.mid(start, i - start)});
      i += (c == u'\r' && i + 1 < AText.size() && AText.at(i + 1) == u'\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  lines.push_back({start, AText.mid(start)});
  return lines;
}

TPreviewLineRole PreviewLineRole(const QString& ALine) {
  const QString trimmed = MarkupTrim(ALine);
  if (trimmed.isEmpty()) return TPreviewLineRole::Empty;
  for (const char* directive : {"%%page ", "%%header ", "%%footer "})
    if (trimmed.startsWith(QLatin1String(directive), Qt::CaseInsensitive)) return TPreviewLineRole::PageDirective;
  if (trimmed.startsWith(QLatin1String("%%table "), Qt::CaseInsensitive)) return TPreviewLineRole::TableDirective;
  if (trimmed.startsWith(u'|') && trimmed.endsWith(u'|')) return TPreviewLineRole::Table;
  return TPreviewLineRole::Other;
}

std::vector<TPreviewSourceBlock> BuildPreviewSourceBlocks(const std::vector<TPreviewSourceLine>& ALines) {
  // Numbered as the markup reader numbers them: the one empty line right after a page
  // directive or a table is absorbed and is no block.
  std::vector<TPreviewSourceBlock> blocks;
  const int count = static_cast<int>(ALines.size());
  bool absorbEmptyLine = false;
  for (int i = 0; i < count; ++i) {
    const TPreviewLineRole role = PreviewLineRole(ALines[i].Text);
    const bool absorb = absorbEmptyLine;
    absorbEmptyLine = false;
    switch (role) {
      case TPreviewLineRole::Empty:
        if (!absorb) blocks.push_back({i, i, false});
        break;
      case TPreviewLineRole::PageDirective:
        absorbEmptyLine = true;
        break;
      case TPreviewLineRole::TableDirective:
        break;
      case TPreviewLineRole::Table: {
        int last = i;
        while (last + 1 < count && PreviewLineRole(ALines[last + 1].Text) == TPreviewLineRole::Table) ++last;
        blocks.push_back({i, last, true});
        i = last;
        absorbEmptyLine = true;
        break;
      }
      case TPreviewLineRole::Other:
        blocks.push_back({i, i, false});
        break;
    }
  }
  return blocks;
}

// The line and block model of the last text asked about: the layout asks for the ranges
// of every block, run and cell of one text in a row, so the model is built once per text.
// A copy of the text is kept; a changed text never shares its buffer with that copy.
struct TPreviewSourceModel {
  QString Text;
  bool Valid = false;
  std::vector<TPreviewSourceLine> Lines;
  std::vector<TPreviewSourceBlock> Blocks;
};

const TPreviewSourceModel& PreviewSourceModelOf(const QString& AText) {
  thread_local TPreviewSourceModel model;
  if (model.Valid && model.Text.size() == AText.size() && model.Text.constData() == AText.constData())
    return model;
  const bool same = model.Valid && model.Text == AText;
  // The text is kept in the caller's buffer, also when only its buffer changed, so that
  // the calls after this one find it by the buffer instead of comparing the whole text.
  model.Text = AText;
  if (!same) {
    model.Lines = SplitPreviewSourceLines(AText);
    model.Blocks = BuildPreviewSourceBlocks(model.Lines);
    model.Valid = true;
  }
  return model;
}

// The block of that index, with the lines it stands on.
bool FindPreviewSourceBlock(const QString& AText, int ABlockIndex, const std::vector<TPreviewSourceLine>*& ALines,
    TPreviewSourceBlock& ABlock) {
  if (ABlockIndex < 0) return false;
  const TPreviewSourceModel& model = PreviewSourceModelOf(AText);
  ALines = &model.Lines;
  if (ABlockIndex >= static_cast<int>(model.Blocks.size())) return false;
  ABlock = model.Blocks[static_cast<size_t>(ABlockIndex)];
  return true;
}

int PreviewLeadingBlanks(const QString& ALine) {
  int i = 0;
  while (i < ALine.size() && (ALine.at(i) == u' ' || ALine.at(i) == u'\t')) ++i;
  return i;
}

}  // namespace

bool IsTableSeparatorLine(const QString& ATrimmedLine) {
  static const QRegularExpression separator(QStringLiteral("^\\|(\\s*:?-+:?\\s*\\|)+$"));
  return separator.match(ATrimmedLine).hasMatch();
}

bool TryGetBlockSourceRange(const QString& AText, int ABlockIndex, TPreviewSourceRange& ARange) {
  const std::vector<TPreviewSourceLine>* linesOf = nullptr;
  TPreviewSourceBlock block;
  if (!FindPreviewSourceBlock(AText, ABlockIndex, linesOf, block)) return false;
  const std::vector<TPreviewSourceLine>& lines = *linesOf;
  const TPreviewSourceLine& first = lines[static_cast<size_t>(block.FirstLine)];
  if (block.IsTable) {
    // Up to the start of the next line, so the last row's line break belongs to the table.
    const bool hasNext = block.LastLine + 1 < static_cast<int>(lines.size());
    const TPreviewSourceLine& last = lines[static_cast<size_t>(block.LastLine)];
    const int end = hasNext ? lines[static_cast<size_t>(block.LastLine + 1)].Offset : last.Offset + last.Text.size();
    ARange = {first.Offset, end - first.Offset};
  } else {
    ARange = {first.Offset, static_cast<int>(first.Text.size())};
  }
  return true;
}

bool TryGetCellSourceRange(const QString& AText, int ABlockIndex, int ARow, int AColumn, TPreviewSourceRange& ARange) {
  const std::vector<TPreviewSourceLine>* linesOf = nullptr;
  TPreviewSourceBlock block;
  if (ARow < 0 || AColumn < 0 || !FindPreviewSourceBlock(AText, ABlockIndex, linesOf, block) || !block.IsTable)
    return false;
  const std::vector<TPreviewSourceLine>& lines = *linesOf;
  int row = 0;
  for (int i = block.FirstLine; i <= block.LastLine; ++i) {
    const TPreviewSourceLine& line = lines[static_cast<size_t>(i)];
    if (IsTableSeparatorLine(MarkupTrim(line.Text))) continue;
    if (row++ != ARow) continue;
    std::vector<int> pipes;
    for (int k = 0; k < line.Text.size(); ++k)
      if (line.Text.at(k) == u'|') pipes.push_back(k);
    if (AColumn >= static_cast<int>(pipes.size()) - 1) return false;
    int first = pipes[static_cast<size_t>(AColumn)] + 1;
    int end = pipes[static_cast<size_t>(AColumn + 1)];
    const int opening = first;
    while (first < end && line.Text.at(first) == u' ') ++first;
    while (end > first && line.Text.at(end - 1) == u' ') --end;
    ARange = end > first ? TPreviewSourceRange{line.Offset + first, end - first} : TPreviewSourceRange{line.Offset + opening, 0};
    return true;
  }
  return false;
}

bool TryGetImageAltRange(const QString& AText, int ABlockIndex, TPreviewSourceRange& ARange) {
  const std::vector<TPreviewSourceLine>* linesOf = nullptr;
  TPreviewSourceBlock block;
  if (!FindPreviewSourceBlock(AText, ABlockIndex, linesOf, block) || block.IsTable) return false;
  const std::vector<TPreviewSourceLine>& lines = *linesOf;
  const TPreviewSourceLine& line = lines[static_cast<size_t>(block.FirstLine)];
  const int lead = PreviewLeadingBlanks(line.Text);
  const QString trimmed = MarkupTrim(line.Text);
  const int open = static_cast<int>(trimmed.indexOf(QStringLiteral("![")));
  if (open < 0) return false;
  const int close = static_cast<int>(trimmed.indexOf(QStringLiteral("]("), open + 2));
  if (close < open + 2) return false;
  ARange = {line.Offset + lead + open + 2, close - open - 2};
  return true;
}

bool TryGetRunSourceRange(const QString& AText, int ABlockIndex, const TVelRichBlock& ABlock, int ARunIndex,
    TPreviewSourceRange& ARange) {
  QPoint runRange;
  if (!ABlock.TryGetRunTextRange(ARunIndex, runRange)) return false;
  const std::vector<TPreviewSourceLine>* linesOf = nullptr;
  TPreviewSourceBlock block;
  if (!FindPreviewSourceBlock(AText, ABlockIndex, linesOf, block) || block.IsTable) return false;
  const std::vector<TPreviewSourceLine>& lines = *linesOf;
  const TPreviewSourceLine& line = lines[static_cast<size_t>(block.FirstLine)];
  const QString trimmed = MarkupTrim(line.Text);
  int prefix = 0;
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkHeading:
      prefix = ABlock.Level() + 1;
      break;
    case TVelRichBlockKind::vrbkBulletItem:
    case TVelRichBlockKind::vrbkQuote:
      prefix = 2;
      break;
    case TVelRichBlockKind::vrbkNumberItem: {
      static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s+"));
      const QRegularExpressionMatch match = number.match(trimmed);
      prefix = match.hasMatch() ? static_cast<int>(match.capturedLength()) : 0;
      break;
    }
    default:
      break;
  }
  ARange = {line.Offset + PreviewLeadingBlanks(line.Text) + prefix + runRange.x(), runRange.y()};
  return true;
}

}
