// The editing tools' geometry as plain values: the column ruler's cells and handle, the
// size picker's grid, the toolbar's buttons and the tab ruler's scale, snapping and hits.

#include "velRichEditor/Tools/ToolGeometry.h"

#include <gtest/gtest.h>

namespace {

using velRichEditor::TRectF;

// Checks each edge on its own. Failures are reported from inside this helper, so AWhat is what
// tells the calling checks apart. The 0.001 tolerance absorbs float rounding in divided widths.
void ExpectToolRect(const TRectF& AActual, float ALeft, float ATop, float ARight, float ABottom, const char* AWhat) {
  EXPECT_NEAR(AActual.Left, ALeft, 0.001) << AWhat;
  EXPECT_NEAR(AActual.Top, ATop, 0.001) << AWhat;
  EXPECT_NEAR(AActual.Right, ARight, 0.001) << AWhat;
  EXPECT_NEAR(AActual.Bottom, ABottom, 0.001) << AWhat;
}

TEST(ToolGeometry, ColumnRulerCellsFillTheBarAndZeroWidthsShowAsOnePixel) {
  velRichEditor::TVelColumnRulerLayout one;
  one.ColumnWidths = {250};
  one.ActiveColumnIndex = 0;
  ExpectToolRect(one.ColumnBounds(0), 6, 6, 354, 32, "one column");
  // The handle is centred on the active column's right edge, 354 - 5 to 354 + 5, and reaches 3 px
  // beyond the cell at the top and bottom.
  ExpectToolRect(one.ResizeHandleBounds(), 349, 3, 359, 35, "handle");
  // An index past the last column yields an empty rectangle at the origin.
  ExpectToolRect(one.ColumnBounds(1), 0, 0, 0, 0, "outside");

  velRichEditor::TVelColumnRulerLayout zeros;
  zeros.ColumnWidths = {0, 0};
  EXPECT_EQ(zeros.DisplayedWidth(0), 1);
  // Both zeros count as 1, so they share the bar equally: 348 px less a 2 px gap is 346, or 173
  // each.
  ExpectToolRect(zeros.ColumnBounds(0), 6, 6, 179, 32, "first zero column");
  ExpectToolRect(zeros.ColumnBounds(1), 181, 6, 354, 32, "second zero column");
  ExpectToolRect(zeros.ResizeHandleBounds(), 0, 0, 0, 0, "no active column");

  // The preview replaces the active width, and the whole scale follows it.
  velRichEditor::TVelColumnRulerLayout preview;
  preview.ColumnWidths = {100, 100};
  preview.ActiveColumnIndex = 0;
  preview.PreviewWidth = 300;
  EXPECT_EQ(preview.DisplayedWidth(0), 300);
  // Widths of 300 and 100 split the same 346 px into 259.5 and 86.5, so dragging one column also
  // shrinks the other's cell.
  EXPECT_NEAR(preview.ColumnBounds(0).Width(), 3 * preview.ColumnBounds(1).Width(), 0.01);

  velRichEditor::TVelColumnRulerLayout tiny;
  tiny.Width = 4;
  tiny.Height = 4;
  tiny.ColumnWidths = {10};
  // The 6 px insets at top and bottom exceed a height of 4, yet the cell must not turn inside out.
  EXPECT_GE(tiny.ColumnBounds(0).Bottom, tiny.ColumnBounds(0).Top);
}

TEST(ToolGeometry, SizePickerGridCellsAndHits) {
  velRichEditor::TVelTableSizeGrid grid;
  ExpectToolRect(grid.GridBounds(), 8, 8, 236, 156, "grid");
  // Ten columns with nine 3 px gaps fill 228 px, so a cell is (228 - 27) / 10 = 20.1 wide. Eight
  // rows with seven gaps fill 148 px, which gives (148 - 21) / 8 = 15.875. Column and row numbers
  // start at 1.
  ExpectToolRect(grid.CellBounds(1, 1), 8, 8, 28.1f, 23.875f, "first cell");
  EXPECT_NEAR(grid.CellBounds(10, 8).Right, 236, 0.01);
  EXPECT_NEAR(grid.CellBounds(10, 8).Bottom, 156, 0.01);
  ExpectToolRect(grid.CellBounds(0, 1), 0, 0, 0, 0, "column 0");
  ExpectToolRect(grid.CellBounds(11, 1), 0, 0, 0, 0, "column 11");
  struct THitCase {
    float X, Y;
    int Columns, Rows;
  };
  // 28.2 lies in the gap between 28.1 and 31.1, while 31.2 is just inside column 2. The right edge
  // at 236 is already outside.
  for (const THitCase& c : {THitCase{8, 8, 1, 1}, THitCase{28.2f, 10, 0, 0}, THitCase{31.2f, 27, 2, 2},
           THitCase{235.9f, 155.9f, 10, 8}, THitCase{236, 100, 0, 0}, THitCase{100, 170, 0, 0}, THitCase{4, 4, 0, 0}}) {
    // Starting from -1 proves that a miss writes 0 to both outputs and does not leave them
    // untouched.
    int columns = -1, rows = -1;
    EXPECT_EQ(grid.CellAtPoint(c.X, c.Y, columns, rows), c.Columns > 0) << c.X << "," << c.Y;
    EXPECT_EQ(columns, c.Columns) << c.X << "," << c.Y;
    EXPECT_EQ(rows, c.Rows) << c.X << "," << c.Y;
  }
  velRichEditor::TVelTableSizeGrid small;
  small.Width = 10;
  small.Height = 12;
  const TRectF bounds = small.GridBounds();
  EXPECT_GE(bounds.Width(), 0);
  EXPECT_GE(bounds.Height(), 0);
  // Gaps alone need more room than this picker has, so cells collapse to zero width and nothing
  // can be hit.
  EXPECT_EQ(small.CellBounds(1, 1).Width(), 0);
  int columns = -1, rows = -1;
  EXPECT_FALSE(small.CellAtPoint(8, 8, columns, rows));
}

TEST(ToolGeometry, ToolbarButtonsShareTheBarAndANarrowBarHasNoneToHit) {
  velRichEditor::TVelTableToolbarLayout bar;
  const float lefts[] = {4, 93.5f, 183};
  // Eight buttons with 4 px gaps and margins: each left edge is 85.5 + 4 = 89.5 after the previous
  // one, and the last button ends at 4 + 7 * 89.5 + 85.5 = 716.
  for (int i = 0; i < 3; ++i) ExpectToolRect(bar.ButtonBounds(i), lefts[i], 4, lefts[i] + 85.5f, 34, "button");
  EXPECT_NEAR(bar.ButtonBounds(7).Right, 716, 0.001);
  EXPECT_EQ(bar.ButtonAtPoint(4, 4), 0);
  EXPECT_EQ(bar.ButtonAtPoint(90, 20), -1);  // the gap
  EXPECT_EQ(bar.ButtonAtPoint(93.5f, 20), 1);
  // The bottom edge at 34 no longer belongs to the button.
  EXPECT_EQ(bar.ButtonAtPoint(100, 34), -1);
  velRichEditor::TVelTableToolbarLayout narrow;
  narrow.Width = 30;
  // Margins of 8 and gaps of 28 exceed 30, so the width is held at 0 and does not go negative.
  EXPECT_EQ(narrow.ButtonBounds(0).Width(), 0);
  for (float x = 0; x < 30; x += 0.5f) EXPECT_EQ(narrow.ButtonAtPoint(x, 10), -1) << x;
}

TEST(ToolGeometry, TabRulerSnapsScalesAndHitsTheNearerMarker) {
  velRichEditor::TVelTabRulerScale scale;
  struct TSnapCase {
    float SnapInterval;
    float X;
    float Expected;
  };
  // Position 0 sits at x = 12. So 13 gives position 1, which is raised to the smallest stop, 8.
  // Exact halves go to the even step: 12.5 / 5 = 2.5 becomes 2, or 10, and 17.5 / 5 = 3.5 becomes
  // 4, or 20. An interval of 0 turns snapping off.
  for (const TSnapCase& c : {TSnapCase{4, 60, 48}, TSnapCase{4, 13, 8}, TSnapCase{5, 24.5f, 10},
           TSnapCase{5, 29.5f, 20}, TSnapCase{0, 30.3f, 18.3f}}) {
    scale.SnapIntervalPx = c.SnapInterval;
    EXPECT_NEAR(scale.Snap(scale.XToPosition(c.X)), c.Expected, 0.001) << c.X << " snap " << c.SnapInterval;
  }
  // Left of the origin the position is held at 0, not -12.
  EXPECT_EQ(scale.XToPosition(0), 0);

  velRichEditor::TVelTabRulerScale doubled;
  doubled.Scale = 2;
  std::vector<float> labelled;
  for (const auto& tick : doubled.Ticks(320))
    if (tick.Major && tick.Position > 0) labelled.push_back(tick.X);
  ASSERT_GE(labelled.size(), 2u);
  // The 12 px origin is not scaled: 12 + 48 * 2 = 108 and 12 + 96 * 2 = 204.
  EXPECT_EQ(labelled[0], 108);
  EXPECT_EQ(labelled[1], 204);
  EXPECT_LE(doubled.Ticks(320).back().X, 320);

  const std::vector<float> positions = {48, 56, 100};
  EXPECT_EQ(velRichEditor::TabRulerMarkerAt(positions, scale, 62), 0);  // 2 px from 48, 6 px from 56
  EXPECT_EQ(velRichEditor::TabRulerMarkerAt(positions, scale, 66), 1);
  EXPECT_EQ(velRichEditor::TabRulerMarkerAt(positions, scale, 64), 0);  // a tie: the lower index
  // The markers stand at 60, 68 and 112; 90 is 22 px from the nearest ones, beyond the reach of a
  // hit.
  EXPECT_EQ(velRichEditor::TabRulerMarkerAt(positions, scale, 90), -1);

  const std::vector<float> unordered = {100, 48, 200, 48};
  // Steps follow position, not list order, and the results are list indexes. With -1 as the start,
  // forward finds the leftmost stop and backward the rightmost; of the two stops at 48 the lower
  // index is returned.
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop(unordered, -1, true), 1);
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop(unordered, -1, false), 2);
  // From 48 the step passes over the equal stop at index 3 and goes on to 100.
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop(unordered, 1, true), 0);
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop(unordered, 0, false), 1);
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop(unordered, 2, true), -1);
  EXPECT_EQ(velRichEditor::TabRulerAdjacentStop({}, -1, true), -1);
}

}  // namespace
