// The table size picker: a grid whose highlighted rectangle of cells is the size of the
// table a click or Enter inserts.

#include "velRichEditor/Tools/EditorTools.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velRichEditor {

TVelHtmlTableSizePicker::TVelHtmlTableSizePicker(QWidget* AParent) : TVelEditorToolControl(AParent) {
  resize(244, 190);
}

void TVelHtmlTableSizePicker::SetMaxColumns(int AValue) {
  const int value = std::clamp(AValue, 1, 20);
  if (value == FMaxColumns) return;
  FMaxColumns = value;
  // A smaller grid pulls the highlighted size in with it: 8 focused columns become 5 when the
  // maximum drops to 5. The focused cell thus stays on the grid, which painting and Enter depend
  // on.
  FFocusedColumns = std::clamp(FFocusedColumns, 1, value);
  update();
}

void TVelHtmlTableSizePicker::SetMaxRows(int AValue) {
  const int value = std::clamp(AValue, 1, 20);
  if (value == FMaxRows) return;
  FMaxRows = value;
  FFocusedRows = std::clamp(FFocusedRows, 1, value);
  update();
}

void TVelHtmlTableSizePicker::SetSelectionTextFormat(const QString& AValue) {
  if (FSelectionTextFormat == AValue) return;
  FSelectionTextFormat = AValue;
  update();
}

QString TVelHtmlTableSizePicker::SelectionText() const {
  // Only the two %d of the format are filled in: the format is the host's text, and a
  // stray conversion in it must not read arguments that are not there.
  QString text;
  // Counts the %d already filled: the first takes the columns, the second the rows, and a third is
  // copied as it stands. For 3 columns and 2 rows "%d x %d" gives "3 x 2".
  int argument = 0;
  for (qsizetype i = 0; i < FSelectionTextFormat.size(); ++i) {
    const QChar ch = FSelectionTextFormat[i];
    if (ch == u'%' && i + 1 < FSelectionTextFormat.size()) {
      const QChar next = FSelectionTextFormat[i + 1];
      if (next == u'd' && argument < 2) {
        text += QString::number(argument++ == 0 ? FFocusedColumns : FFocusedRows);
        // Steps over the second character of the pair, which would otherwise be copied as text.
        ++i;
        continue;
      }
      if (next == u'%') {
        text += u'%';
        ++i;
        continue;
      }
    }
    // Other conversions such as %s, and a percent sign at the very end, arrive here and stay as
    // written.
    text += ch;
  }
  return text;
}

TVelTableSizeGrid TVelHtmlTableSizePicker::Grid() const {
  // The grid is built from the current size and limits at each call, so there is no stored copy to
  // refresh after a change.
  TVelTableSizeGrid grid;
  grid.Width = float(width());
  grid.Height = float(height());
  grid.MaxColumns = FMaxColumns;
  grid.MaxRows = FMaxRows;
  return grid;
}

void TVelHtmlTableSizePicker::SelectSize(int AColumns, int ARows) {
  // The arrow keys rely on this clamp and do no range checks of their own: Left in column 1 asks
  // for 0, gets 1 and changes nothing.
  const int columns = std::clamp(AColumns, 1, FMaxColumns);
  const int rows = std::clamp(ARows, 1, FMaxRows);
  if (columns == FFocusedColumns && rows == FFocusedRows) return;
  FFocusedColumns = columns;
  FFocusedRows = rows;
  update();
}

bool TVelHtmlTableSizePicker::CanInsertSize(int AColumns, int ARows) const {
  // Sizes outside the grid are refused before the editor is asked, so a caller's 0 or an oversized
  // value does not reach it.
  return EditorUsable() && AColumns >= 1 && AColumns <= FMaxColumns && ARows >= 1 && ARows <= FMaxRows &&
         Editor()->CanInsertTable(AColumns, ARows);
}

bool TVelHtmlTableSizePicker::ExecuteSize(int AColumns, int ARows) {
  if (!CanInsertSize(AColumns, ARows) || !Editor()->InsertTable(AColumns, ARows)) return false;
  // The highlight moves only after the insertion has succeeded, and it also follows a size passed
  // in by other code. The callback comes last and so sees the final state.
  SelectSize(AColumns, ARows);
  GiveFocusToEditor();
  update();
  if (FOnTableInserted) FOnTableInserted(this);
  return true;
}

void TVelHtmlTableSizePicker::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  // Zero stands for no press, since cells count from 1. Every press starts by clearing the old
  // one, so a press beside the grid or with another button cannot complete an earlier click.
  FPressedColumns = 0;
  FPressedRows = 0;
  int columns = 0, rows = 0;
  const QPointF point = AEvent->position();
  if (AEvent->button() == Qt::LeftButton && CellAtPoint(float(point.x()), float(point.y()), columns, rows) &&
      CanInsertSize(columns, rows)) {
    setFocus(Qt::MouseFocusReason);
    SelectSize(columns, rows);
    FPressedColumns = columns;
    FPressedRows = rows;
  }
  update();
}

void TVelHtmlTableSizePicker::mouseMoveEvent(QMouseEvent* AEvent) {
  int columns = 0, rows = 0;
  const QPointF point = AEvent->position();
  // The highlight follows the pointer without a button held, and off the cells it keeps its last
  // size. The pressed cell is remembered separately and does not move with it.
  if (CellAtPoint(float(point.x()), float(point.y()), columns, rows)) SelectSize(columns, rows);
}

void TVelHtmlTableSizePicker::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton) return;
  // The press is copied and cleared before anything is inserted, so the callback run by
  // ExecuteSize already finds the picker at rest.
  const int pressedColumns = FPressedColumns, pressedRows = FPressedRows;
  FPressedColumns = 0;
  FPressedRows = 0;
  update();
  int columns = 0, rows = 0;
  const QPointF point = AEvent->position();
  // A click counts only when it ends on the cell where it began. Dragging to another cell before
  // letting go therefore cancels the insertion.
  if (pressedColumns > 0 && CellAtPoint(float(point.x()), float(point.y()), columns, rows) &&
      columns == pressedColumns && rows == pressedRows)
    ExecuteSize(pressedColumns, pressedRows);
}

void TVelHtmlTableSizePicker::keyPressEvent(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The result is not looked at: the key counts as handled even when the editor refuses the
      // table.
      ExecuteSize(FFocusedColumns, FFocusedRows);
      break;
    case Qt::Key_End:
      SelectSize(FMaxColumns, FMaxRows);
      break;
    case Qt::Key_Home:
      SelectSize(1, 1);
      break;
    case Qt::Key_Left:
      SelectSize(FFocusedColumns - 1, FFocusedRows);
      break;
    case Qt::Key_Right:
      SelectSize(FFocusedColumns + 1, FFocusedRows);
      break;
    case Qt::Key_Up:
      SelectSize(FFocusedColumns, FFocusedRows - 1);
      break;
    case Qt::Key_Down:
      SelectSize(FFocusedColumns, FFocusedRows + 1);
      break;
    default:
      QWidget::keyPressEvent(AEvent);
      return;
  }
  AEvent->accept();
  update();
}

void TVelHtmlTableSizePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  BeginToolPaint(painter, FBackgroundColor);
  // One question about the largest size decides whether the whole grid looks enabled. The size
  // really wanted is checked again on press and on insertion.
  const bool live = CanInsertSize(FMaxColumns, FMaxRows);
  const TVelTableSizeGrid grid = Grid();
  for (int r = 1; r <= FMaxRows; ++r)
    for (int c = 1; c <= FMaxColumns; ++c) {
      // The tests run from strongest to weakest: disabled, outside the highlight, inside the
      // pressed size, merely highlighted. If 3 x 2 was pressed and the pointer has moved to 5 x 4,
      // the inner 3 x 2 cells show the selected colour and the rest of the 5 x 4 the hot one.
      TVelAlphaColor face = FHotColor;
      if (!live)
        face = FDisabledCellColor;
      else if (c > FFocusedColumns || r > FFocusedRows)
        face = FCellColor;
      else if (FPressedColumns > 0 && c <= FPressedColumns && r <= FPressedRows)
        face = FSelectedColor;
      PaintToolRect(painter, grid.CellBounds(c, r), 1.5, face, FBorderColor);
    }
  if (hasFocus()) {
    // The outline surrounds only the corner cell that sets the size. At 2 px outside the cell it
    // still fits into the 3 px gap.
    const TRectF cell = grid.CellBounds(FFocusedColumns, FFocusedRows);
    PaintFocusOutline(painter, {cell.Left - 2, cell.Top - 2, cell.Right + 2, cell.Bottom + 2}, 1.5, FTextColor);
  }
  if (!FSelectionTextFormat.isEmpty()) {
    SetToolFont(painter, 10);
    painter.setPen(QColor::fromRgba(FTextColor));
    // The caption uses the bottom 26 px, which GridBounds leaves free of cells.
    painter.drawText(QRectF(QPointF(8, height() - 26), QPointF(width() - 8, height())),
        Qt::AlignLeading | Qt::AlignVCenter, SelectionText());
  }
}

}  // namespace velRichEditor
