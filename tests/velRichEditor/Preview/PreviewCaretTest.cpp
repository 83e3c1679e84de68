// The preview's caret and selection over the surface text, vertical moves, and the
// mapping of points to offsets through hit zones built by hand as the block rendering
// builds them; scrolling keeps margins of 24. The view is never shown.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsScene>

#include <gtest/gtest.h>

namespace {

using velRichEditor::TPreviewRunHitZone;
using velRichEditor::TPreviewSourceRange;
using velRichEditor::TPreviewTextBlockHitZone;
using velRichEditor::TVelDocumentPreview;

class PreviewCaret : public ::testing::Test {
protected:
  static void SetUpTestSuite() { PreviewTest::EnsurePreviewApplication(); }
  void Surface(const QString& AText) { Preview.SetSurfaceText(AText, false); }
  TVelDocumentPreview Preview;
};

TEST_F(PreviewCaret, StoredSelectionsAreClampedWhenRead) {
  Surface(QString(40, u'x'));
  Preview.StoreRawSelection(50, 10, 0);
  EXPECT_EQ(Preview.SurfaceSelStart(), 40);
  EXPECT_EQ(Preview.SurfaceSelLength(), 0);
  Preview.StoreRawSelection(35, 10, 0);
  EXPECT_EQ(Preview.SurfaceSelLength(), 5);
  Preview.StoreRawSelection(-3, 2, 0);
  EXPECT_EQ(Preview.SurfaceSelStart(), 0);
}

TEST_F(PreviewCaret, AnchorRulesOfTheSelection) {
  Surface(QString(40, u'x'));
  struct Case {
    int Anchor;
    int StoredAnchor;
    int Caret;
  };
  const Case cases[] = {{12, 12, 15}, {3, 15, 10}, {10, 10, 15}, {15, 15, 10}, {30, 15, 10}};
  for (const Case& c : cases) {
    Preview.StoreRawSelection(0, 0, c.Anchor);
    Preview.SetSurfaceSelection(10, 5, false);
    EXPECT_EQ(Preview.SurfaceSelectionAnchor(), c.StoredAnchor) << c.Anchor;
    EXPECT_EQ(Preview.CaretPosition(), c.Caret) << c.Anchor;
  }
  Preview.SetSurfaceSelection(7, 0, false);
  EXPECT_EQ(Preview.SurfaceSelectionAnchor(), 7);
  EXPECT_EQ(Preview.CaretPosition(), 7);
  Preview.SelectSurfaceRange(30, 20, false);
  EXPECT_EQ(Preview.SurfaceSelStart(), 20);
  EXPECT_EQ(Preview.SurfaceSelLength(), 10);
  EXPECT_EQ(Preview.CaretPosition(), 20);
  Preview.SelectSurfaceRange(-5, 99, false);
  EXPECT_EQ(Preview.SurfaceSelStart(), 0);
  EXPECT_EQ(Preview.SurfaceSelLength(), 40);
}

TEST_F(PreviewCaret, PlacingTheCaretWithAndWithoutShift) {
  velRichEditor::TVelMemo memo;
  memo.AssignText(QStringLiteral("Hallo schöne Welt"));
  Preview.SetEditor(&memo);
  int changes = 0;
  Preview.SetOnSelectionChanged([&](TVelDocumentPreview&) { ++changes; });
  Preview.PlaceSurfaceCaret(6, false, true);
  EXPECT_EQ(Preview.SurfaceSelStart(), 6);
  EXPECT_TRUE(Preview.SurfaceSelecting());
  EXPECT_TRUE(Preview.SurfaceFocused());
  Preview.PlaceSurfaceCaret(12, true, false);
  EXPECT_EQ(Preview.SurfaceSelStart(), 6);
  EXPECT_EQ(Preview.SurfaceSelLength(), 6);
  EXPECT_EQ(Preview.CaretPosition(), 12);
  EXPECT_FALSE(Preview.SurfaceSelecting());
  EXPECT_EQ(changes, 2);
  // Pushed to the editor.
  EXPECT_EQ(memo.SelStart(), 6);
  EXPECT_EQ(memo.SelLength(), 6);
  Preview.PlaceSurfaceCaret(2, true, false);
  EXPECT_EQ(Preview.SurfaceSelStart(), 2);
  EXPECT_EQ(Preview.SurfaceSelLength(), 4);
  EXPECT_EQ(Preview.CaretPosition(), 2);
  Preview.PlaceSurfaceCaret(500, false, false);
  EXPECT_EQ(Preview.SurfaceSelStart(), memo.Text().size());
}

TEST_F(PreviewCaret, RangesAgainstTheSelection) {
  Surface(QString(40, u'x'));
  Preview.DoEnter();
  Preview.SetSurfaceSelection(10, 0, false);
  struct Case {
    TPreviewSourceRange Range;
    bool Intersects;
    bool HoldsCaret;
  };
  const Case empty[] = {
      {{-1, 5}, false, false}, {{10, 0}, true, true}, {{5, 5}, false, true}, {{8, 3}, true, true}, {{11, 4}, false, false},
  };
  for (const Case& c : empty) {
    EXPECT_EQ(Preview.RangeIntersectsSelection(c.Range), c.Intersects) << c.Range.Start << "+" << c.Range.Length;
    EXPECT_EQ(Preview.RangeHoldsCaret(c.Range), c.HoldsCaret) << c.Range.Start << "+" << c.Range.Length;
  }
  Preview.SetSurfaceSelection(10, 5, false);
  const Case selected[] = {
      {{10, 5}, true, true}, {{14, 3}, true, false}, {{15, 3}, false, false}, {{9, 1}, false, false}, {{12, 0}, true, false},
  };
  for (const Case& c : selected) {
    EXPECT_EQ(Preview.RangeIntersectsSelection(c.Range), c.Intersects) << c.Range.Start << "+" << c.Range.Length;
    EXPECT_EQ(Preview.RangeHoldsCaret(c.Range), c.HoldsCaret) << c.Range.Start << "+" << c.Range.Length;
  }
  Preview.DoExit();
  EXPECT_FALSE(Preview.RangeHoldsCaret({10, 5}));
}

TEST_F(PreviewCaret, VerticalMoves) {
  Surface(QStringLiteral("abcdefgh\r\n\r\nxy"));
  struct Case {
    int Caret;
    int Direction;
    int Target;
  };
  const Case cases[] = {
      {3, -1, 0},    // up from the first line
      {13, 1, 14},   // down from the last line: the text end
      {7, 1, 14},    // column 7 over the empty line into "xy": its end
      {14, -1, 2},   // back up over the empty line, column 2
      {10, 1, 12},   // from the empty line down into "xy" at column 0
  };
  for (const Case& c : cases) {
    Preview.SetSurfaceSelection(c.Caret, 0, false);
    ASSERT_TRUE(Preview.MoveCaretVertically(c.Direction, false));
    EXPECT_EQ(Preview.CaretPosition(), c.Target) << c.Caret << " " << c.Direction;
    EXPECT_EQ(Preview.SurfaceSelLength(), 0);
  }
  EXPECT_FALSE(Preview.MoveCaretVertically(0, false));
  // A selection collapses to its start going up, to its end going down.
  Preview.SetSurfaceSelection(2, 5, false);
  Preview.MoveCaretVertically(-1, false);
  EXPECT_EQ(Preview.CaretPosition(), 2);
  Preview.SetSurfaceSelection(2, 5, false);
  Preview.MoveCaretVertically(1, false);
  EXPECT_EQ(Preview.CaretPosition(), 7);
  // Extending keeps the anchor.
  Preview.SetSurfaceSelection(7, 0, false);
  Preview.MoveCaretVertically(1, true);
  EXPECT_EQ(Preview.SurfaceSelStart(), 7);
  EXPECT_EQ(Preview.SurfaceSelLength(), 7);
  EXPECT_EQ(Preview.CaretPosition(), 14);
}

TEST_F(PreviewCaret, OffsetInATokenLandsOnTheNearerClusterBoundary) {
  const QString family = QStringLiteral("Georgia");
  const double a = Preview.MeasuredWidth(QStringLiteral("W"), 15, 0, family);
  const double b = Preview.MeasuredWidth(QStringLiteral("i"), 15, 0, family);
  const QString token = QStringLiteral("Wi");
  EXPECT_EQ(Preview.TextOffsetAtX(token, 15, 0, family, -5), 0);
  EXPECT_EQ(Preview.TextOffsetAtX(token, 15, 0, family, a / 2 - 0.01), 0);
  EXPECT_EQ(Preview.TextOffsetAtX(token, 15, 0, family, a + b / 2 - 0.01), 1);
  EXPECT_EQ(Preview.TextOffsetAtX(token, 15, 0, family, a + b / 2), 2);
  EXPECT_EQ(Preview.TextOffsetAtX(token, 15, 0, family, 1000), 2);
  // A surrogate-pair emoji counts as its two code units.
  const QString emoji = QString::fromUcs4(U"\U0001F600") + QStringLiteral("a");
  EXPECT_EQ(Preview.TextOffsetAtX(emoji, 15, 0, family, 1000), 3);
}

// A text block zone at (40, 200) with two lines, and a run zone over its first token.
struct PreviewHitScene {
  TPreviewTextBlockHitZone* Zone = nullptr;
  TPreviewRunHitZone* Run = nullptr;
};

PreviewHitScene BuildPreviewHitScene(TVelDocumentPreview& APreview, bool AWithRun) {
  PreviewHitScene scene;
  scene.Zone = new TPreviewTextBlockHitZone(0, 0, 400, 60);
  scene.Zone->setPos(40, 200);
  scene.Zone->DocumentStart = 5;
  scene.Zone->DocumentEnd = 25;
  scene.Zone->LineTargets.push_back({22, 15, 0, 300, 5, 2});
  scene.Zone->LineTargets.push_back({44, 25, 0, 200, 16, 24});
  APreview.scene()->addItem(scene.Zone);
  if (AWithRun) {
    scene.Run = new TPreviewRunHitZone(0, 0, 80, 20, scene.Zone);
    scene.Run->setPos(0, 2);
    scene.Run->TokenText = QStringLiteral("Hallo");
    scene.Run->TokenDocumentStart = 5;
    scene.Run->FontFamily = QStringLiteral("Georgia");
    scene.Run->FontSize = 15;
    velRichEditor::SetPreviewItemTag(scene.Run, QStringLiteral("1|0|0"));
  }
  return scene;
}

TEST_F(PreviewCaret, PointsInATextBlockZone) {
  Surface(QString(30, u'x'));
  const PreviewHitScene scene = BuildPreviewHitScene(Preview, false);
  struct Case {
    QPointF Point;
    int Offset;
  };
  const Case cases[] = {
      {{10, -50}, 5},     // far above the first line
      {{10, 500}, 25},    // far below the last line
      {{10, 10}, 5},      // left half of line 1
      {{200, 10}, 15},    // right half of line 1
      {{-4, 30}, 16},     // left of line 2
      {{250, 30}, 25},    // right of line 2
      {{10, 23}, 5},      // in the gap, within 3 of line 1's bottom
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Preview.OffsetInTextBlock(scene.Zone, c.Point), c.Offset) << c.Point.x() << "," << c.Point.y();
    // Through the view, with the point in the zone's coordinates.
    EXPECT_EQ(Preview.OffsetAtPoint(scene.Zone, c.Point), c.Offset) << c.Point.x() << "," << c.Point.y();
  }
  auto* other = Preview.scene()->addRect(0, 0, 10, 10);
  EXPECT_EQ(Preview.OffsetInTextBlock(other, {1, 1}), 30);
  scene.Zone->LineTargets.clear();
  EXPECT_EQ(Preview.OffsetInTextBlock(scene.Zone, {1, 1}), 25);
}

TEST_F(PreviewCaret, PointsOnARunZoneMeasureItsToken) {
  Surface(QString(30, u'x'));
  const PreviewHitScene scene = BuildPreviewHitScene(Preview, true);
  const double h = Preview.MeasuredWidth(QStringLiteral("H"), 15, 0, QStringLiteral("Georgia"));
  const double a = Preview.MeasuredWidth(QStringLiteral("a"), 15, 0, QStringLiteral("Georgia"));
  // In the run's coordinates: one unit left of the point counts.
  EXPECT_EQ(Preview.OffsetAtPoint(scene.Run, QPointF(h + a / 2 + 1 + 0.2, 5)), 5 + 2);
  EXPECT_EQ(Preview.OffsetAtPoint(scene.Run, QPointF(h + a / 2 + 1 - 0.2, 5)), 5 + 1);
  // Far below the run, the nearest text block zone answers.
  EXPECT_EQ(Preview.OffsetAtPoint(scene.Zone, QPointF(10, 500)), 25);
  // With no zones: the upper half of the sender gives 0, the lower the text length.
  TVelDocumentPreview bare;
  bare.SetSurfaceText(QString(12, u'y'), false);
  auto* page = bare.scene()->addRect(0, 0, 100, 100);
  EXPECT_EQ(bare.OffsetAtPoint(page, {5, 10}), 0);
  EXPECT_EQ(bare.OffsetAtPoint(page, {5, 90}), 12);
}

TEST_F(PreviewCaret, CaretZonesBindingsAndScrolling) {
  velRichEditor::TVelMemo memo;
  memo.AssignText(QStringLiteral("Eins **zwei**\r\n| A | B |"));
  Preview.SetEditor(&memo);
  Preview.resize(500, 400);
  Preview.DoEnter();
  const PreviewHitScene scene = BuildPreviewHitScene(Preview, true);

  Preview.SetSurfaceSelection(7, 0, false);
  EXPECT_EQ(Preview.FindCaretHitZone(), scene.Run);
  Preview.SetSurfaceSelection(20, 0, false);
  EXPECT_EQ(Preview.FindCaretHitZone(), scene.Zone);
  Preview.SetSurfaceSelection(2, 0, false);
  EXPECT_EQ(Preview.FindCaretHitZone(), nullptr);

  Preview.SetSurfaceSelection(8, 0, false);
  EXPECT_EQ(Preview.CaretBinding(), QStringLiteral("1|0|1"));
  const int cell = static_cast<int>(Preview.SurfaceText().indexOf(u'B'));
  Preview.SetSurfaceSelection(cell, 0, false);
  EXPECT_EQ(Preview.CaretBinding(), QStringLiteral("3|1|0|1"));
  auto* cellItem = Preview.scene()->addRect(0, 900, 50, 30);
  velRichEditor::SetPreviewItemTag(cellItem, QStringLiteral("3|1|0|1"));
  EXPECT_EQ(Preview.FindBoundControl(nullptr, QStringLiteral("3|1|0|1")), cellItem);
  Preview.SetSurfaceSelection(5, 0, false);
  EXPECT_EQ(Preview.FindBoundControl(nullptr, QStringLiteral("1|0|0")), scene.Run);
  Preview.SetSurfaceSelection(12, 0, false);
  EXPECT_EQ(Preview.FindBoundControl(nullptr, QStringLiteral("1|0|0")), nullptr);

  // A rectangle below the view: its bottom 24 above the view's bottom.
  auto* far = Preview.scene()->addRect(0, 0, 100, 20);
  far->setPos(0, 1000);
  Preview.SetViewportPosition({0, 0});
  Preview.ScrollRectIntoView(far, QRectF(0, 0, 100, 20));
  EXPECT_EQ(Preview.ViewportPosition(), QPointF(0, 1020 - 400 + 24));
  // Above the view: its top 24 below the view's top.
  Preview.SetViewportPosition({0, 1500});
  Preview.ScrollRectIntoView(far, QRectF(0, 0, 100, 20));
  EXPECT_EQ(Preview.ViewportPosition(), QPointF(0, 1000 - 24));
  // Inside the view: nothing moves; right of it: the left follows with 24.
  Preview.ScrollRectIntoView(far, QRectF(0, 0, 100, 20));
  EXPECT_EQ(Preview.ViewportPosition(), QPointF(0, 976));
  Preview.ScrollRectIntoView(far, QRectF(600, 0, 100, 20));
  EXPECT_EQ(Preview.ViewportPosition(), QPointF(700 - 500 + 24, 976));

  // The caret in the table cell without a zone: scrolled to the bound cell.
  delete scene.Zone;
  Preview.SetViewportPosition({0, 0});
  Preview.SetSurfaceSelection(cell, 0, false);
  Preview.ScrollCaretIntoView();
  EXPECT_EQ(Preview.ViewportPosition(), QPointF(0, 930 - 400 + 24));
}

}  // namespace
