#pragma once

// The geometry of the four editing tools of the HTML editor (column ruler, table size
// picker, table toolbar, tab-stop ruler) as plain values: cells, handles, buttons, ticks,
// snapping and hit tests, computed from a size and the tool's state without a widget.
// Rectangles contain their left and top edges and not their right and bottom ones; an
// empty rectangle is all zero.

#include "HtmlViewer/Text/LayoutTokens.h"

#include <vector>

namespace velRichEditor {

using HtmlViewer::TRectF;

bool ToolRectContains(const TRectF& ARect, float AX, float AY);
bool ToolRectIsEmpty(const TRectF& ARect);

// The column ruler: proportional cells that always fill the bar, 6 px padding at each end
// and 2 px between cells; a 10 px handle around the active cell's right edge.
struct TVelColumnRulerLayout {
  float Width = 360;
  float Height = 38;
  std::vector<float> ColumnWidths;
  int ActiveColumnIndex = -1;
  // The active column's width during a drag; 0 when none.
  float PreviewWidth = 0;

  // The preview for the active column during a drag, else at least 1 px; 0 for no column.
  float DisplayedWidth(int AIndex) const;
  // Ruler px per table px.
  float Scale() const;
  TRectF ColumnBounds(int AIndex) const;
  TRectF ResizeHandleBounds() const;
};

// The table size picker: a grid of MaxColumns x MaxRows cells with 3 px gaps inside 8 px
// margins, above a 26 px caption band.
struct TVelTableSizeGrid {
  float Width = 244;
  float Height = 190;
  int MaxColumns = 10;
  int MaxRows = 8;

  TRectF GridBounds() const;
  // Columns and rows count from 1.
  TRectF CellBounds(int AColumn, int ARow) const;
  // False with both outputs 0 when the point is on no cell.
  bool CellAtPoint(float AX, float AY, int& AColumns, int& ARows) const;
};

// The table toolbar: eight equal buttons with 4 px margins and gaps.
struct TVelTableToolbarLayout {
  static constexpr int kButtonCount = 8;
  float Width = 720;
  float Height = 38;

  TRectF ButtonBounds(int AIndex) const;
  // The first button holding the point; -1 when none.
  int ButtonAtPoint(float AX, float AY) const;
};

// The tab-stop ruler's scale: ruler x of document positions, snapping and the ticks.
struct TVelTabRulerScale {
  float OriginX = 12;
  float Scale = 1;
  float MajorIntervalPx = 48;
  float MinorIntervalPx = 12;
  float SnapIntervalPx = 4;

  struct TTick {
    float X = 0;
    float Position = 0;
    bool Major = false;
  };

  float PositionToX(float APositionPx) const;
  float XToPosition(float AX) const;
  // At least 8, then to the nearest multiple of the snap interval (halves to even).
  float Snap(float APositionPx) const;
  // Every tick from position 0 while its x lies within the width (at most 10001).
  std::vector<TTick> Ticks(float AWidth) const;
};

// The stop whose marker lies at most 9 px from AX and nearest to it (the lower index on a
// tie); -1 when none.
int TabRulerMarkerAt(const std::vector<float>& APositions, const TVelTabRulerScale& AScale, float AX);
// The nearest stop to the right (AForward) or left of the selected one, by position; with
// no selection the leftmost or the rightmost; the lower index on equal positions. -1 when none.
int TabRulerAdjacentStop(const std::vector<float>& APositions, int ASelectedIndex, bool AForward);

}  // namespace velRichEditor
