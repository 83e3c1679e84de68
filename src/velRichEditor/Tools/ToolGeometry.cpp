// The editing tools' geometry.

#include "velRichEditor/Tools/ToolGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velRichEditor {

bool ToolRectContains(const TRectF& ARect, float AX, float AY) {
  // With the right and bottom edges left out, cells that touch never both claim a point, and the
  // all-zero rectangle contains none.
  return AX >= ARect.Left && AX < ARect.Right && AY >= ARect.Top && AY < ARect.Bottom;
}

bool ToolRectIsEmpty(const TRectF& ARect) {
  // This looks for the all-zero marker and not for a missing area: a rectangle from 8,8 to 8,8
  // does not count as empty.
  return ARect.Left == 0 && ARect.Top == 0 && ARect.Right == 0 && ARect.Bottom == 0;
}

// ---------------------------------------------------------------------------------------
// Column ruler

float TVelColumnRulerLayout::DisplayedWidth(int AIndex) const {
  if (AIndex < 0 || AIndex >= int(ColumnWidths.size())) return 0;
  if (AIndex == ActiveColumnIndex && PreviewWidth > 0) return PreviewWidth;
  // The floor of 1 px keeps a column of width 0 visible and makes the sum in Scale positive as
  // soon as there is a column.
  return std::max(1.0f, ColumnWidths[size_t(AIndex)]);
}

float TVelColumnRulerLayout::Scale() const {
  const int count = int(ColumnWidths.size());
  // The fixed parts come off first: 12 px of padding and 2 px for each gap. For three columns in
  // 360 px that leaves 344, and widths of 100, 100 and 200 then give a scale of 0.86.
  const float drawable = std::max(1.0f, Width - 12 - float(std::max(count - 1, 0)) * 2);
  float sum = 0;
  // The sum includes the preview, so all cells change their size while one column is dragged.
  for (int i = 0; i < count; ++i) sum += DisplayedWidth(i);
  return sum > 0 ? drawable / sum : 1;
}

TRectF TVelColumnRulerLayout::ColumnBounds(int AIndex) const {
  if (AIndex < 0 || AIndex >= int(ColumnWidths.size())) return {};
  const float scale = Scale();
  float left = 6;
  // Each earlier cell adds its scaled width and one gap. At a scale of 0.86 the widths 100, 100
  // and 200 give cells from 6 to 92, 94 to 180 and 182 to 354, which ends 6 px before the bar
  // does.
  for (int i = 0; i < AIndex; ++i) left += DisplayedWidth(i) * scale + 2;
  return {left, 6, left + DisplayedWidth(AIndex) * scale, std::max(6.0f, Height - 6)};
}

TRectF TVelColumnRulerLayout::ResizeHandleBounds() const {
  const TRectF cell = ColumnBounds(ActiveColumnIndex);
  // Without an active column the handle is all zero too, and so it cannot be hit.
  if (ToolRectIsEmpty(cell)) return {};
  return {cell.Right - 5, 3, cell.Right + 5, Height - 3};
}

// ---------------------------------------------------------------------------------------
// Table size picker

TRectF TVelTableSizeGrid::GridBounds() const {
  // At 244 x 190 this is the area from 8,8 to 236,156. On a very small widget it shrinks to
  // nothing but does not turn inside out.
  return {8, 8, std::max(8.0f, Width - 8), std::max(8.0f, Height - 26 - 8)};
}

TRectF TVelTableSizeGrid::CellBounds(int AColumn, int ARow) const {
  // This test also guards the divisions below, since nothing passes it when a maximum is 0.
  if (AColumn < 1 || AColumn > MaxColumns || ARow < 1 || ARow > MaxRows) return {};
  const TRectF grid = GridBounds();
  // The gaps come off before the division. For 10 columns in 228 px a cell is (228 - 27) / 10 =
  // 20.1 px wide, so column 3 starts at 8 + 2 * 23.1 = 54.2.
  const float w = std::max(0.0f, (grid.Width() - float(MaxColumns - 1) * 3) / float(MaxColumns));
  const float h = std::max(0.0f, (grid.Height() - float(MaxRows - 1) * 3) / float(MaxRows));
  const float left = grid.Left + float(AColumn - 1) * (w + 3);
  const float top = grid.Top + float(ARow - 1) * (h + 3);
  return {left, top, left + w, top + h};
}

bool TVelTableSizeGrid::CellAtPoint(float AX, float AY, int& AColumns, int& ARows) const {
  // Testing the very rectangles that are painted keeps hits and drawing in step, and a point in a
  // gap is on no cell.
  for (int r = 1; r <= MaxRows; ++r)
    for (int c = 1; c <= MaxColumns; ++c)
      if (ToolRectContains(CellBounds(c, r), AX, AY)) {
        AColumns = c;
        ARows = r;
        return true;
      }
  AColumns = 0;
  ARows = 0;
  return false;
}

// ---------------------------------------------------------------------------------------
// Table toolbar

TRectF TVelTableToolbarLayout::ButtonBounds(int AIndex) const {
  const int index = std::clamp(AIndex, 0, kButtonCount - 1);
  // The 36 px are nine spaces of 4 px, two margins and seven gaps. At a width of 720 each button
  // is 85.5 px wide, and the last ends at 716.
  const float w = std::max(0.0f, Width - 36) / 8;
  const float left = float(index) * (w + 4) + 4;
  return {left, 4, left + w, std::max(4.0f, Height - 4)};
}

int TVelTableToolbarLayout::ButtonAtPoint(float AX, float AY) const {
  for (int i = 0; i < kButtonCount; ++i)
    if (ToolRectContains(ButtonBounds(i), AX, AY)) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Tab-stop ruler

float TVelTabRulerScale::PositionToX(float APositionPx) const { return OriginX + APositionPx * Scale; }

float TVelTabRulerScale::XToPosition(float AX) const {
  // This reverses PositionToX and gives 0 for points left of the origin. With the origin at 12 and
  // a scale of 2, x 112 is position 50. The floor on the scale avoids a division by zero.
  return std::max(0.0f, (AX - OriginX) / std::max(0.05f, Scale));
}

float TVelTabRulerScale::Snap(float APositionPx) const {
  // With an interval of 4, position 3 is first raised to 8, 10 goes to 8 and 14 to 16. An interval
  // of 0 turns the snapping off.
  float position = std::max(8.0f, APositionPx);
  // nearbyint rounds halves to even in the default rounding mode.
  if (SnapIntervalPx > 0) position = float(std::nearbyint(double(position) / SnapIntervalPx)) * SnapIntervalPx;
  return position;
}

std::vector<TVelTabRulerScale::TTick> TVelTabRulerScale::Ticks(float AWidth) const {
  std::vector<TTick> ticks;
  // The limit ends the loop even when x does not grow, as with a minor interval of 0.
  for (int i = 0; i <= 10000; ++i) {
    const float position = float(i) * MinorIntervalPx;
    const float x = PositionToX(position);
    if (x > AWidth) break;
    const double ratio = double(position) / double(MajorIntervalPx);
    // A tick is major when its position is a whole multiple of the major interval, with a small
    // tolerance for float error. At intervals of 12 and 48, position 36 gives 0.75 and is minor,
    // while 96 gives 2 and is major.
    ticks.push_back({x, position, std::abs(ratio - std::round(ratio)) <= 0.001});
  }
  return ticks;
}

int TabRulerMarkerAt(const std::vector<float>& APositions, const TVelTabRulerScale& AScale, float AX) {
  int best = -1;
  float bestDistance = 0;
  for (int i = 0; i < int(APositions.size()); ++i) {
    const float distance = std::abs(AScale.PositionToX(APositions[size_t(i)]) - AX);
    if (distance <= 9 && (best < 0 || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int TabRulerAdjacentStop(const std::vector<float>& APositions, int ASelectedIndex, bool AForward) {
  const int count = int(APositions.size());
  // Without a valid selection the reference lies beyond every stop, so the same search finds the
  // first or last one.
  float reference = AForward ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  if (ASelectedIndex >= 0 && ASelectedIndex < count) reference = APositions[size_t(ASelectedIndex)];
  int best = -1;
  for (int i = 0; i < count; ++i) {
    const float p = APositions[size_t(i)];
    // The tolerance leaves out the selected stop and others at its place, so each step really
    // moves. The list need not be sorted: for 96, 48, 144 with 48 selected, going forward gives
    // index 0.
    if (AForward ? p > reference + 0.001f : p < reference - 0.001f)
      if (best < 0 || (AForward ? p < APositions[size_t(best)] : p > APositions[size_t(best)])) best = i;
  }
  return best;
}

}  // namespace velRichEditor
