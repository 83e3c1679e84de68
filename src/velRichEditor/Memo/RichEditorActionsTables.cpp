// The formatting actions on pipe tables: inserting a table, a row or a column, moving
// between cells and reading or replacing the caret cell. A cell is the text between two
// bars, read plainly: a double quote at its start is ordinary text, not the start of a
// quoted value.

#include "velRichEditor/Memo/RichEditorActions.h"

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActionsSupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace velRichEditor {

namespace {

// The content of a cell range: without the spaces at both ends, or empty at its start.
TVelMemoRange TablesContentRange(const QString& AText, TVelMemoRange ACell) {
  int start = ACell.Start;
  int end = ACell.End();
  while (start < end && AText[start] == u' ') ++start;
  while (end > start && AText[end - 1] == u' ') --end;
  // A cell of spaces only yields an empty range directly behind its opening bar, which gives the
  // cell moves a caret position. Otherwise " ab " at 10 with length 4 yields start 11 and length
  // 2.
  if (end <= start) return {ACell.Start, 0};
  return {start, end - start};
}

// The cells of the line [ALine) as (cell range, content range); the bars counted on the
// untrimmed line.
std::vector<std::pair<TVelMemoRange, TVelMemoRange>> TablesLineCells(const QString& AText, TVelMemoRange ALine) {
  // Bar positions are absolute in the text. For "| a | b |" at 0 the bars are 0, 4 and 8, giving
  // the cells (1, 3) and (5, 3) with the contents (2, 1) and (6, 1). Fewer than two bars give no
  // cell.
  std::vector<int> bars;
  for (int i = ALine.Start; i < ALine.End(); ++i)
    if (AText[i] == u'|') bars.push_back(i);
  std::vector<std::pair<TVelMemoRange, TVelMemoRange>> cells;
  for (size_t i = 0; i + 1 < bars.size(); ++i) {
    const TVelMemoRange cell{bars[i] + 1, std::max(0, bars[i + 1] - bars[i] - 1)};
    cells.emplace_back(cell, TablesContentRange(AText, cell));
  }
  return cells;
}

// The next table row below (above) ALine, separator lines skipped; false at the end of
// the text or at a line that is not a table line.
bool TablesAdjacentRow(const QString& AText, TVelMemoRange ALine, bool ADown, TVelMemoRange& ARow) {
  TVelMemoRange line = ALine;
  while (true) {
    TVelMemoRange next;
    if (!(ADown ? NextMemoLineRange(AText, line, next) : PreviousMemoLineRange(AText, line, next))) return false;
    const QString text = AText.mid(next.Start, next.Length);
    if (!IsMemoTableLine(text)) return false;
    // A separator line is stepped over rather than returned, so moving down from the header lands
    // in the first data row.
    if (!IsMemoTableSeparatorLine(text)) {
      ARow = next;
      return true;
    }
    line = next;
  }
}

}  // namespace

bool IsMemoTableSeparatorLine(const QString& ALine) {
  // Each cell needs at least one dash, so "|---|:-:|" matches but a row of empty cells does not.
  // The line is trimmed first, so indentation has no effect.
  static const QRegularExpression separator(QStringLiteral("^\\|(\\s*:?-+:?\\s*\\|)+$"));
  return separator.match(ALine.trimmed()).hasMatch();
}

QStringList SplitMemoTableCells(const QString& ALine) {
  QString inner = ALine.trimmed();
  // Just one bar is taken off each end, so "|a|b|" splits into "a" and "b", and an empty cell
  // beside an outer bar survives as an empty string. Spaces around the cell text are kept;
  // BuildMemoTableRow trims them.
  if (inner.startsWith(u'|')) inner.remove(0, 1);
  if (inner.endsWith(u'|')) inner.chop(1);
  return inner.split(u'|');
}

QString BuildMemoTableRow(const QStringList& ACells) {
  QString row = QStringLiteral("|");
  for (const QString& cell : ACells) row += u' ' + cell.trimmed() + QStringLiteral(" |");
  return row;
}

bool NextMemoLineRange(const QString& AText, TVelMemoRange ALine, TVelMemoRange& ANext) {
  int position = ALine.End();
  const int length = static_cast<int>(AText.size());
  while (position < length && (AText[position] == u'\r' || AText[position] == u'\n')) ++position;
  // No line follows when only line breaks are left, or when no break stands at the end of ALine.
  // Several breaks in a row are passed together, so empty lines are skipped.
  if (position >= length || position == ALine.End()) return false;
  ANext = MemoLineRangeAt(AText, position, 0);
  return true;
}

bool PreviousMemoLineRange(const QString& AText, TVelMemoRange ALine, TVelMemoRange& APrevious) {
  int position = ALine.Start;
  while (position > 0 && (AText[position - 1] == u'\r' || AText[position - 1] == u'\n')) --position;
  if (position == ALine.Start) return false;
  // After the loop the position is the end of the line above, and the line range at that position
  // is that whole line.
  APrevious = MemoLineRangeAt(AText, position, 0);
  return true;
}

bool TVelRichEditorActions::FindTableCell(TVelMemoTableCell& ACell) const {
  if (!FEditor) return false;
  const QString text = FEditor->Text();
  // Only the start of the selection counts, so with several cells selected the first one is the
  // current cell.
  const int caret = FEditor->SelStart();
  const TVelMemoRange line = MemoLineRangeAt(text, caret, 0);
  const QString lineText = text.mid(line.Start, line.Length);
  if (!IsMemoTableLine(lineText) || IsMemoTableSeparatorLine(lineText)) return false;
  // Columns and bar positions count from 1 here. In "| a | b |" the bars are 1, 5 and 9: a caret 2
  // characters into the line has column 3 and is in cell 0, and directly before the second bar it
  // has column 5 and is still in cell 0. Before the first bar or behind the last one it is in no
  // cell.
  const int column = std::clamp(caret - line.Start + 1, 1, line.Length + 1);
  std::vector<int> bars;
  for (int i = 0; i < line.Length; ++i)
    if (lineText[i] == u'|') bars.push_back(i + 1);
  if (bars.size() < 2) return false;
  for (size_t i = 0; i + 1 < bars.size(); ++i) {
    if (bars[i] + 1 <= column && column <= bars[i + 1]) {
      ACell.LineRange = line;
      // A bar position counted from 1 equals the offset just behind that bar, so it serves
      // directly as the start of the cell.
      ACell.CellRange = {line.Start + bars[i], std::max(0, bars[i + 1] - bars[i] - 1)};
      ACell.ContentRange = TablesContentRange(text, ACell.CellRange);
      ACell.CellIndex = static_cast<int>(i);
      ACell.CellCount = static_cast<int>(bars.size()) - 1;
      return true;
    }
  }
  return false;
}

void TVelRichEditorActions::InsertTable(int AColumns, int ARows) {
  EnsureEditor();
  // Zero or negative counts become 1, so the result has a header, a separator and at least one
  // data row.
  const int columns = AColumns <= 0 ? 1 : AColumns;
  const int rows = ARows <= 0 ? 1 : ARows;
  QString header = QStringLiteral("|");
  QString separator = QStringLiteral("|");
  for (int c = 1; c <= columns; ++c) {
    header += QStringLiteral(" Spalte %1 |").arg(c);
    separator += QStringLiteral(" --- |");
  }
  QString table = header + QStringLiteral("\r\n") + separator + QStringLiteral("\r\n");
  for (int r = 1; r <= rows; ++r) {
    table += u'|';
    for (int c = 1; c <= columns; ++c) table += QStringLiteral(" Wert %1-%2 |").arg(r).arg(c);
    table += QStringLiteral("\r\n");
  }
  // The last line break is cut off, so the text behind the insertion point follows the last row
  // directly.
  ReplaceAndSelect(FEditor->SelStart(), FEditor->SelLength(), TrimMemoTrailingLineBreaks(table));
}

void TVelRichEditorActions::InsertTableRow() {
  EnsureEditor();
  const QString text = FEditor->Text();
  const TVelMemoRange line = MemoLineRangeAt(text, FEditor->SelStart(), 0);
  const QString lineText = text.mid(line.Start, line.Length);
  if (!IsMemoTableLine(lineText)) return;
  // The new row goes below the caret line, except when a separator follows it: then it goes below
  // the separator, which has to stay directly under the header.
  TVelMemoRange anchor = line;
  TVelMemoRange next;
  if (!IsMemoTableSeparatorLine(lineText) && NextMemoLineRange(text, line, next) &&
      IsMemoTableSeparatorLine(text.mid(next.Start, next.Length)))
    anchor = next;
  // The new row takes its cell count from the caret line, not from the widest row of the table.
  const int cells = static_cast<int>(SplitMemoTableCells(lineText).size());
  QString row = QStringLiteral("|");
  for (int i = 1; i <= cells; ++i) row += QStringLiteral(" Wert neu-%1 |").arg(i);
  // Inserting in front of the anchor's own line break and starting with a new one also works when
  // the anchor is the last line of the text.
  ReplaceAndSelect(anchor.End(), 0, QStringLiteral("\r\n") + row);
}

void TVelRichEditorActions::InsertTableColumn() {
  EnsureEditor();
  const QString text = FEditor->Text();
  const int caret = FEditor->SelStart();
  const TVelMemoRange caretLine = MemoLineRangeAt(text, caret, 0);
  if (!IsMemoTableLine(text.mid(caretLine.Start, caretLine.Length))) return;
  // The run of adjacent table lines around the caret line.
  TVelMemoRange first = caretLine;
  TVelMemoRange last = caretLine;
  // A line break is the two characters CR LF, so Start - 2 is the end of the line above. An empty
  // line is not a table line and ends the search, which keeps a neighbouring table out of the
  // change.
  while (first.Start >= 2) {
    const TVelMemoRange above = MemoLineRangeAt(text, first.Start - 2, 0);
    if (!IsMemoTableLine(text.mid(above.Start, above.Length))) break;
    first = above;
  }
  while (last.End() + 2 <= text.size() && text[last.End()] == u'\r') {
    const TVelMemoRange below = MemoLineRangeAt(text, last.End() + 2, 0);
    if (!IsMemoTableLine(text.mid(below.Start, below.Length))) break;
    last = below;
  }
  const TVelMemoRange range{first.Start, last.End() - first.Start};
  QStringList lines = text.mid(range.Start, range.Length).split(QStringLiteral("\r\n"));
  if (lines.isEmpty()) return;
  TVelMemoTableCell cell;
  // The caret cell must be found before the rows are rewritten. Without one, for instance with the
  // caret on the separator line, each row gets the new column at its end.
  const bool inCell = FindTableCell(cell);
  int dataRow = 0;
  for (QString& line : lines) {
    if (!IsMemoTableLine(line)) continue;
    QStringList cells = SplitMemoTableCells(line);
    const int position = inCell ? cell.CellIndex + 1 : static_cast<int>(cells.size());
    // Rows may differ in length; a row shorter than the insert position gets the cell at its end.
    const int k = std::min(position, static_cast<int>(cells.size()));
    const bool separator = IsMemoTableSeparatorLine(line);
    // The first row that is no separator is the header, later ones are numbered from 1. With the
    // caret in the first column k is 1: the header gets "Spalte 2", the separator "---" and the
    // first data row "Wert 1-2".
    if (separator) cells.insert(k, QStringLiteral("---"));
    else if (dataRow > 0) cells.insert(k, QStringLiteral("Wert %1-%2").arg(dataRow).arg(k + 1));
    else cells.insert(k, QStringLiteral("Spalte %1").arg(k + 1));
    line = BuildMemoTableRow(cells);
    if (!separator) ++dataRow;
  }
  ReplaceAndSelect(range.Start, range.Length, TrimMemoTrailingLineBreaks(lines.join(QStringLiteral("\r\n"))));
}

void TVelRichEditorActions::MoveToNextTableCell() {
  TVelMemoTableCell cell;
  if (!FindTableCell(cell)) return;
  const QString text = FEditor->Text();
  if (cell.CellIndex < cell.CellCount - 1) {
    const auto cells = TablesLineCells(text, cell.LineRange);
    // The index from FindTableCell fits this list because both count every bar of the untrimmed
    // line.
    const TVelMemoRange content = cells[static_cast<size_t>(cell.CellIndex) + 1].second;
    FEditor->SetSelection(content.Start, content.Length);
    return;
  }
  TVelMemoRange row;
  // From the last cell the move goes on to the first cell of the next row. At the end of the table
  // the selection stays as it is and no row is added.
  if (!TablesAdjacentRow(text, cell.LineRange, true, row)) return;
  const auto cells = TablesLineCells(text, row);
  if (cells.empty()) return;
  FEditor->SetSelection(cells.front().second.Start, cells.front().second.Length);
}

void TVelRichEditorActions::MoveToPreviousTableCell() {
  TVelMemoTableCell cell;
  if (!FindTableCell(cell)) return;
  const QString text = FEditor->Text();
  if (cell.CellIndex > 0) {
    const auto cells = TablesLineCells(text, cell.LineRange);
    const TVelMemoRange content = cells[static_cast<size_t>(cell.CellIndex) - 1].second;
    FEditor->SetSelection(content.Start, content.Length);
    return;
  }
  TVelMemoRange row;
  // From the first cell the move goes back to the last cell of the row above; in the top row
  // nothing changes.
  if (!TablesAdjacentRow(text, cell.LineRange, false, row)) return;
  const auto cells = TablesLineCells(text, row);
  if (cells.empty()) return;
  FEditor->SetSelection(cells.back().second.Start, cells.back().second.Length);
}

void TVelRichEditorActions::UpdateCurrentTableCell(const QString& AValue) {
  TVelMemoTableCell cell;
  if (!FindTableCell(cell)) return;
  TVelMemo& memo = *FEditor;
  // The bracket holds the replacement and the new selection together as one document change. The
  // catch block commits before rethrowing, so a failure does not leave the change open.
  memo.BeginDocumentChange();
  try {
    ReplaceAndSelect(cell.CellRange.Start, cell.CellRange.Length, u' ' + AValue + u' ');
    // The value is written with a space on both sides, so it starts one character behind the cell
    // start; selecting it leaves the padding out.
    memo.SetSelection(cell.CellRange.Start + 1, static_cast<int>(AValue.size()));
  } catch (...) {
    memo.CommitDocumentChange();
    throw;
  }
  memo.CommitDocumentChange();
}

QString TVelRichEditorActions::CurrentTableCell() const {
  TVelMemoTableCell cell;
  if (!FindTableCell(cell)) return {};
  // An empty cell and a caret outside any cell both give an empty string; FindTableCell tells them
  // apart.
  return FEditor->Text().mid(cell.CellRange.Start, cell.CellRange.Length).trimmed();
}

QString TVelRichEditorActions::CurrentTableCellAddress() const {
  TVelMemoTableCell cell;
  if (!FindTableCell(cell)) return {};
  const QString text = FEditor->Text();
  int row = 1;
  TVelMemoRange line = cell.LineRange;
  TVelMemoRange above;
  // Rows are counted upwards from the caret line, leaving separators out, so the header is row 1.
  // From the second cell of the first data row the separator is passed, the header raises the
  // count to 2, and the address is "B2".
  while (PreviousMemoLineRange(text, line, above)) {
    const QString aboveText = text.mid(above.Start, above.Length);
    if (!IsMemoTableLine(aboveText)) break;
    if (!IsMemoTableSeparatorLine(aboveText)) ++row;
    line = above;
  }
  return QString(QChar(65 + cell.CellIndex)) + QString::number(row);
}

}
