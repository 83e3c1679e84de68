// Pointer interaction through real mouse events on the laid-out preview (double click on
// a word, a drag that survives a right-button release, clicks on pictures) and the picture
// and table commands on the markup text.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>
#include "QtTestWait.h"

namespace {

using velRichEditor::PreviewItemTag;
using velRichEditor::TPreviewRunHitZone;
using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelMemo;

struct TPreviewPointerApplication {
  TPreviewPointerApplication() { PreviewTest::EnsurePreviewApplication(); }
};

class PreviewPointer : public ::testing::Test, private TPreviewPointerApplication {
protected:
  PreviewPointer() {
    Preview.resize(800, 600);
    Preview.UsePageLayout();
  }

  void Start(const QString& AText) {
    Memo.AssignText(AText);
    Memo.SetSelection(0, 0);
    Preview.SetEditor(&Memo);
  }

  // Sends a mouse event at a scene point.
  void Mouse(QEvent::Type AType, QPointF AScene, Qt::MouseButton AButton, Qt::MouseButtons AButtons) {
    const QPointF local = Preview.mapFromScene(AScene);
    QMouseEvent event(AType, local, Preview.viewport()->mapToGlobal(local), AButton, AButtons, Qt::NoModifier);
    QCoreApplication::sendEvent(Preview.viewport(), &event);
  }

  QPointF RunPoint(const QString& AToken, double AFraction) {
    for (QGraphicsItem* item : Preview.scene()->items())
      if (auto* zone = dynamic_cast<TPreviewRunHitZone*>(item); zone && zone->TokenText == AToken)
        return zone->mapToScene(QPointF(zone->rect().width() * AFraction, zone->rect().height() / 2));
    ADD_FAILURE() << "no zone for " << AToken.toStdString();
    return {};
  }

  QString Selected() const { return Preview.SurfaceText().mid(Preview.SurfaceSelStart(), Preview.SurfaceSelLength()); }

  TVelMemo Memo;
  TVelDocumentPreview Preview;
};

TEST_F(PreviewPointer, DoubleClickSelectsTheWordAndARightReleaseKeepsADrag) {
  Start(QStringLiteral("foo bar"));
  // The space just after "foo": its zone's left edge.
  const QPointF space = RunPoint(QStringLiteral(" "), 0.1);
  Mouse(QEvent::MouseButtonDblClick, space, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(Selected(), QStringLiteral("foo"));
  EXPECT_FALSE(Preview.SurfaceSelecting());

  Mouse(QEvent::MouseButtonPress, RunPoint(QStringLiteral("foo"), 0.02), Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(Preview.SurfaceSelecting());
  Mouse(QEvent::MouseButtonRelease, RunPoint(QStringLiteral("bar"), 0.5), Qt::RightButton, Qt::LeftButton);
  EXPECT_TRUE(Preview.SurfaceSelecting());
  Mouse(QEvent::MouseMove, RunPoint(QStringLiteral("bar"), 0.98), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, RunPoint(QStringLiteral("bar"), 0.98), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Preview.SurfaceSelecting());
  EXPECT_EQ(Selected(), QStringLiteral("foo bar"));
}

TEST_F(PreviewPointer, ClickingAPictureSelectsItsDescriptionOrTheWholeBlock) {
  struct TCase {
    QString Text;
    QString Selected;
  };
  const TCase cases[] = {
      {QStringLiteral("Oben\r\n![](/nonexistent/a.png)"), QStringLiteral("![](/nonexistent/a.png)")},
      {QStringLiteral("Oben\r\n![Ein Hund](/nonexistent/a.png)"), QStringLiteral("Ein Hund")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    Start(c.Text);
    QGraphicsItem* frame = nullptr;
    for (QGraphicsItem* item : Preview.scene()->items())
      if (PreviewItemTag(item) == QStringLiteral("2|1") && dynamic_cast<QGraphicsRectItem*>(item)) frame = item;
    ASSERT_NE(frame, nullptr);
    const QPointF inside = frame->mapToScene(frame->boundingRect().center() + QPointF(0, 30));
    Mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Selected(), c.Selected);
  }
}

TEST_F(PreviewPointer, PictureCommands) {
  Start(QStringLiteral("![Bild](/nonexistent/a.png)"));
  Preview.ImageOffsetTracking(0, 37.6);
  EXPECT_EQ(Preview.ParseSurfaceDocument()->Blocks().front()->OffsetX(), 38);
  Preview.ImageAlignButtonClick(0, 1);
  EXPECT_EQ(Preview.ParseSurfaceDocument()->Blocks().front()->Alignment(), velRichEditor::TVelRichBlockAlignment::vrbaCenter);
  Preview.ImageFrameChange(0, QRectF(8, 8, 50, 40));
  const auto document = Preview.ParseSurfaceDocument();
  EXPECT_EQ(document->Blocks().front()->ImageWidth(), 80);
  EXPECT_EQ(document->Blocks().front()->ImageHeight(), 60);
}

TEST_F(PreviewPointer, TableCommands) {
  struct TCase {
    const char* Name;
    QString Text;
    QString CaretIn;  // the cell text to put the caret in; empty: no cell
    int Command;
    std::vector<QStringList> Rows;
    std::vector<int> Widths;
  };
  const QString three = QStringLiteral("%%table cols=100,200\r\n| a | b |\r\n| --- | --- |\r\n| c | d |\r\n| e | f |");
  const TCase cases[] = {
      {"Row + after row 1", three, QStringLiteral("c"), 0,
          {{"a", "b"}, {"c", "d"}, {"", ""}, {"e", "f"}}, {100, 200}},
      {"Row + without a cell appends", three, QString(), 0,
          {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"", ""}}, {100, 200}},
      {"Col + after column 0", three, QStringLiteral("a"), 2,
          {{"a", "", "b"}, {"c", "", "d"}, {"e", "", "f"}}, {100, 160, 200}},
      {"Row - on one row empties it", QStringLiteral("| a | b |"), QStringLiteral("a"), 1, {{"", ""}}, {}},
      {"Col - on one column empties it", QStringLiteral("%%table cols=90\r\n| a |\r\n| --- |\r\n| b |"), QStringLiteral("a"), 3,
          {{""}, {""}}, {160}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Text + QStringLiteral("\r\nDanach"));
    if (!c.CaretIn.isEmpty()) {
      const int at = static_cast<int>(Preview.SurfaceText().indexOf(QStringLiteral("| ") + c.CaretIn + QStringLiteral(" |")));
      ASSERT_GE(at, 0);
      Preview.SetSurfaceSelection(at + 2, 0, false);
    } else {
      Preview.SetSurfaceSelection(static_cast<int>(Preview.SurfaceText().size()), 0, false);
    }
    const int undo = Memo.UndoCount();
    Preview.TableCommandClick(0, c.Command);
    const auto document = Preview.ParseSurfaceDocument();
    const auto& table = *document->Blocks().front();
    ASSERT_EQ(table.Rows().size(), c.Rows.size()) << Preview.SurfaceText().toStdString();
    for (std::size_t r = 0; r < c.Rows.size(); ++r) EXPECT_EQ(table.Rows()[r], c.Rows[r]) << r;
    if (!c.Widths.empty()) { EXPECT_EQ(table.ColumnWidths(), c.Widths); }
    EXPECT_EQ(Memo.UndoCount(), undo + 1);
  }
}

TEST_F(PreviewPointer, AStripButtonRunsItsCommandAfterItsEvent) {
  Start(QStringLiteral("| a | b |\r\n| --- | --- |\r\n| c | d |\r\nDanach"));
  const int at = static_cast<int>(Preview.SurfaceText().indexOf(QStringLiteral("| c")));
  Preview.SetSurfaceSelection(at + 2, 0, false);
  Preview.RefreshPreview(false);
  QGraphicsItem* button = nullptr;
  for (QGraphicsItem* item : Preview.scene()->items())
    if (PreviewItemTag(item) == QStringLiteral("10|0|0") && dynamic_cast<QGraphicsRectItem*>(item)) button = item;
  ASSERT_NE(button, nullptr);
  const QPointF centre = button->mapToScene(button->boundingRect().center());
  const QString before = Preview.SurfaceText();
  Mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  // The button and its scene are still whole here; the new row comes after the event.
  EXPECT_EQ(Preview.SurfaceText(), before);
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("Preview.SurfaceText() != before", [&] { return Preview.SurfaceText() != before; }));
  EXPECT_EQ(Preview.ParseSurfaceDocument()->Blocks().front()->Rows().size(), 3u);
  EXPECT_EQ(Memo.Text(), Preview.SurfaceText());
}

// The offset bar of a selected picture or table follows a drag: each value under the
// pointer is stored after the event that brought it, the bar is rebuilt where it stood
// with the new value, and the release stores the last one.
TEST_F(PreviewPointer, TheOffsetBarDragsThePictureOrTableSideways) {
  struct TCase {
    const char* Name;
    QString Text;
    QString SelectIn;  // selected to show the block's strip
  };
  const TCase cases[] = {
      {"picture", QStringLiteral("![Ein Hund](/nonexistent/a.png)\r\nDanach"), QStringLiteral("Ein Hund")},
      {"table", QStringLiteral("| a | b |\r\n| --- | --- |\r\n| c | d |\r\nDanach"), QStringLiteral("c")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Text);
    const int at = static_cast<int>(Preview.SurfaceText().indexOf(c.SelectIn));
    Preview.SetSurfaceSelection(at, 1, false);
    Preview.RefreshPreview(false);
    auto bar = [&]() -> velRichEditor::TPreviewTrackBar* {
      for (QGraphicsItem* item : Preview.scene()->items())
        if (auto* found = dynamic_cast<velRichEditor::TPreviewTrackBar*>(item); found && PreviewItemTag(item) == QStringLiteral("9|0"))
          return found;
      return nullptr;
    };
    ASSERT_NE(bar(), nullptr);
    EXPECT_DOUBLE_EQ(bar()->Value(), 0);
    EXPECT_DOUBLE_EQ(bar()->Minimum(), -120);
    EXPECT_DOUBLE_EQ(bar()->Maximum(), 120);
    const QRectF track = bar()->mapRectToScene(bar()->rect());
    auto pointAt = [&](double AFraction) { return QPointF(track.left() + AFraction * track.width(), track.center().y()); };
    auto storedOffset = [&] { return Preview.ParseSurfaceDocument()->Blocks().front()->OffsetX(); };

    // Pressed at the middle (0): nothing to store. Dragged to three quarters: 60 once the
    // event has returned.
    const int undo = Memo.UndoCount();
    Mouse(QEvent::MouseButtonPress, pointAt(0.5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(Preview.TrackDragActive());
    Mouse(QEvent::MouseMove, pointAt(0.75), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(storedOffset(), 0);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("storedOffset() == 60", [&] { return storedOffset() == 60; }));
    ASSERT_NE(bar(), nullptr);
    EXPECT_DOUBLE_EQ(bar()->Value(), 60);
    // Past the left end, released there: the bar's minimum.
    Mouse(QEvent::MouseMove, pointAt(-0.5), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, pointAt(-0.5), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Preview.TrackDragActive());
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("storedOffset() == -120", [&] { return storedOffset() == -120; }));
    EXPECT_EQ(Memo.UndoCount(), undo + 2);
    EXPECT_EQ(Memo.Text(), Preview.SurfaceText());
    // A move after the release drags nothing.
    Mouse(QEvent::MouseMove, pointAt(0.9), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(storedOffset(), -120);
  }
}

// The resize frame of a selected picture: a grip dragged resizes the frame and the picture
// follows at once; the release stores the size (at least 80 x 60) after its event. The
// inside of the frame moves the picture sideways.
TEST_F(PreviewPointer, TheResizeFrameResizesAndMovesThePicture) {
  Start(QStringLiteral("![Ein Hund](/nonexistent/a.png){width=300 height=200}\r\nDanach"));
  const int at = static_cast<int>(Preview.SurfaceText().indexOf(QStringLiteral("Ein Hund")));
  Preview.SetSurfaceSelection(at, 3, false);
  Preview.RefreshPreview(false);
  auto frame = [&]() -> velRichEditor::TPreviewResizeFrame* {
    for (QGraphicsItem* item : Preview.scene()->items())
      if (auto* found = dynamic_cast<velRichEditor::TPreviewResizeFrame*>(item); found && PreviewItemTag(item) == QStringLiteral("4|0"))
        return found;
    return nullptr;
  };
  auto picture = [&]() -> QGraphicsRectItem* {
    for (QGraphicsItem* item : Preview.scene()->items())
      if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item);
          rect && PreviewItemTag(item) == QStringLiteral("2|0") && rect->parentItem() && PreviewItemTag(rect->parentItem()) == QStringLiteral("15|0"))
        return rect;
    return nullptr;
  };
  auto stored = [&] {
    const auto document = Preview.ParseSurfaceDocument();
    const auto& block = *document->Blocks().front();
    return std::vector<int>{block.ImageWidth(), block.ImageHeight(), block.OffsetX()};
  };
  ASSERT_NE(frame(), nullptr);
  ASSERT_NE(picture(), nullptr);
  EXPECT_EQ(frame()->rect().size(), QSizeF(300, 200));
  // The frame lies over the picture, 8 inside its rounded rectangle; the strip takes 40.
  EXPECT_EQ(frame()->pos(), QPointF(8, 40 + 8));

  const int undo = Memo.UndoCount();
  const QPointF corner = frame()->mapToScene(frame()->rect().bottomRight());
  Mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(Preview.FrameDragActive());
  Mouse(QEvent::MouseMove, corner - QPointF(250, 160), Qt::NoButton, Qt::LeftButton);
  // While dragging: the frame is 50 x 40 and the picture's rectangle follows; nothing stored.
  EXPECT_EQ(frame()->rect().size(), QSizeF(50, 40));
  EXPECT_EQ(picture()->rect().size(), QSizeF(66, 56));
  // Further in than the minimum size: the frame keeps 40 x 40.
  Mouse(QEvent::MouseMove, corner - QPointF(290, 190), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(frame()->rect().size(), QSizeF(40, 40));
  Mouse(QEvent::MouseMove, corner - QPointF(250, 160), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(stored(), (std::vector<int>{300, 200, 0}));
  Mouse(QEvent::MouseButtonRelease, corner - QPointF(250, 160), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Preview.FrameDragActive());
  EXPECT_EQ(stored(), (std::vector<int>{300, 200, 0}));
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("stored()[0] == 80", [&] { return stored()[0] == 80; }));
  EXPECT_EQ(stored(), (std::vector<int>{80, 60, 0}));
  EXPECT_EQ(Memo.UndoCount(), undo + 1);

  // The rebuilt frame, dragged by its inside 30 to the right: the offset is 30.
  ASSERT_NE(frame(), nullptr);
  EXPECT_EQ(frame()->rect().size(), QSizeF(80, 60));
  const QPointF inside = frame()->mapToScene(frame()->rect().center());
  Mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, inside + QPointF(30, 25), Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, inside + QPointF(30, 25), Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("stored()[2] == 30", [&] { return stored()[2] == 30; }));
  EXPECT_EQ(stored(), (std::vector<int>{80, 60, 30}));

  // A press and release without a move stores nothing.
  const int before = Memo.UndoCount();
  const QPointF again = frame()->mapToScene(frame()->rect().center());
  Mouse(QEvent::MouseButtonPress, again, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, again, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(Memo.UndoCount(), before);
}

// A table dragged by a cell moves sideways with the pointer and is stored where it is
// dropped, selected; the click that ends the drag selects no cell. A press and release
// without a move is an ordinary click on the cell.
TEST_F(PreviewPointer, ATableDraggedByACellIsStoredWhereItIsDropped) {
  Start(QStringLiteral("%%table cols=100,100\r\n| a | b |\r\n| --- | --- |\r\n| c | d |\r\nDanach"));
  auto cell = [&](const char* ATag) -> QGraphicsRectItem* {
    for (QGraphicsItem* item : Preview.scene()->items())
      if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item); rect && PreviewItemTag(item) == QLatin1String(ATag)) return rect;
    return nullptr;
  };
  ASSERT_NE(cell("3|0|1|0"), nullptr);
  const QPointF start = cell("3|0|1|0")->mapToScene(cell("3|0|1|0")->rect().center());

  // A click without a move selects the cell's text.
  Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Selected(), QStringLiteral("c"));
  EXPECT_FALSE(Preview.TableDragActive());

  ASSERT_NE(cell("3|0|1|0"), nullptr);
  const QPointF from = cell("3|0|1|0")->mapToScene(cell("3|0|1|0")->rect().center());
  const int undo = Memo.UndoCount();
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(Preview.TableDragActive());
  Mouse(QEvent::MouseMove, from + QPointF(45, 3), Qt::NoButton, Qt::LeftButton);
  // The table follows the pointer before anything is stored.
  QGraphicsItem* host = nullptr;
  for (QGraphicsItem* item : Preview.scene()->items())
    if (PreviewItemTag(item) == QStringLiteral("16|0")) host = item;
  ASSERT_NE(host, nullptr);
  EXPECT_DOUBLE_EQ(host->x(), 45);
  EXPECT_EQ(Memo.UndoCount(), undo);
  Mouse(QEvent::MouseButtonRelease, from + QPointF(45, 3), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(Preview.TableDragActive());
  EXPECT_EQ(Preview.ParseSurfaceDocument()->Blocks().front()->OffsetX(), 45);
  EXPECT_EQ(Memo.UndoCount(), undo + 1);
  EXPECT_EQ(Memo.Text(), Preview.SurfaceText());
  // The whole table is selected, not the cell under the pointer.
  EXPECT_TRUE(Selected().startsWith(QStringLiteral("| a | b |"))) << Selected().toStdString();
  EXPECT_TRUE(Selected().contains(QStringLiteral("| c | d |"))) << Selected().toStdString();
  EXPECT_EQ(Preview.SuppressClickBlockIndex(), -1);
}

// The width bars over the columns of a selected table show each column's width (60 to
// 360); a drag stores the width under the pointer for its column only, and the table stays
// selected with its bars.
TEST_F(PreviewPointer, ColumnWidthBarsStoreTheWidthOfTheirColumn) {
  struct TCase {
    const char* Name;
    QString Text;
    std::vector<double> BarValues;
    int Column;
    double DropFraction;  // of the bar's width, past an end to reach its limit
    std::vector<int> Stored;
  };
  const QString rows = QStringLiteral("| a | b |\r\n| --- | --- |\r\n| c | d |\r\nDanach");
  const TCase cases[] = {
      {"stored widths, first column to the maximum", QStringLiteral("%%table cols=100,200\r\n") + rows, {100, 200}, 0, 1.5,
          {360, 200}},
      {"default widths, second column to the minimum", rows, {160, 160}, 1, -0.5, {160, 60}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Text);
    Memo.SetSelection(static_cast<int>(Memo.Text().indexOf(QStringLiteral("| c"))) + 2, 0);
    Preview.RefreshPreview(false);
    auto bar = [&](int AColumn) -> velRichEditor::TPreviewTrackBar* {
      for (QGraphicsItem* item : Preview.scene()->items())
        if (auto* found = dynamic_cast<velRichEditor::TPreviewTrackBar*>(item);
            found && PreviewItemTag(item) == QStringLiteral("7|0|%1").arg(AColumn))
          return found;
      return nullptr;
    };
    ASSERT_NE(bar(0), nullptr);
    ASSERT_NE(bar(1), nullptr);
    EXPECT_EQ(bar(2), nullptr);
    for (std::size_t k = 0; k < c.BarValues.size(); ++k) {
      EXPECT_DOUBLE_EQ(bar(static_cast<int>(k))->Value(), c.BarValues[k]);
      EXPECT_DOUBLE_EQ(bar(static_cast<int>(k))->rect().width(), c.BarValues[k]);
    }
    auto storedWidths = [&] { return Preview.ParseSurfaceDocument()->Blocks().front()->ColumnWidths(); };
    const std::vector<int> before = storedWidths();
    const QRectF track = bar(c.Column)->mapRectToScene(bar(c.Column)->rect());
    const QPointF from(track.center());
    const QPointF to(track.left() + track.width() * c.DropFraction, track.center().y());
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    // Stored after the move's event has returned.
    EXPECT_EQ(storedWidths(), before);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("storedWidths() == c.Stored", [&] { return storedWidths() == c.Stored; }));
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Preview.TrackDragActive());
    EXPECT_EQ(Memo.Text(), Preview.SurfaceText());
    EXPECT_TRUE(Memo.Text().startsWith(QStringLiteral("%%table cols=%1,%2").arg(c.Stored[0]).arg(c.Stored[1])))
        << Memo.Text().toStdString();
    // The table keeps its bars, the dragged one at its new value and width.
    ASSERT_NE(bar(c.Column), nullptr);
    EXPECT_DOUBLE_EQ(bar(c.Column)->Value(), c.Stored[static_cast<std::size_t>(c.Column)]);
    EXPECT_DOUBLE_EQ(bar(c.Column)->rect().width(), c.Stored[static_cast<std::size_t>(c.Column)]);
  }
}

}

namespace {

// The separator handles between the columns of a selected table: a drag moves the handle
// between its neighbouring column edges (60 from each) and the table's bars, rows and cells
// follow at once while nothing is written; the release stores the widths as one undo step
// after its event, and the table keeps its controls.
TEST_F(PreviewPointer, AColumnSeparatorDragResizesTheColumnsLive) {
  Start(QStringLiteral("%%table cols=100,200,300\r\n| a | b | c |\r\n| --- | --- | --- |\r\n| d | e | f |\r\nDanach"));
  Memo.SetSelection(static_cast<int>(Memo.Text().indexOf(QStringLiteral("| d"))) + 2, 0);
  Preview.RefreshPreview(false);
  auto tagged = [&](const QString& ATag) -> QGraphicsItem* {
    for (QGraphicsItem* item : Preview.scene()->items())
      if (PreviewItemTag(item) == ATag && dynamic_cast<QGraphicsTextItem*>(item) == nullptr) return item;
    return nullptr;
  };
  auto width = [&](const QString& ATag) {
    auto* item = dynamic_cast<QGraphicsRectItem*>(tagged(ATag));
    return item == nullptr ? -1.0 : item->rect().width();
  };
  QGraphicsItem* first = tagged(QStringLiteral("12|0|0"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(tagged(QStringLiteral("12|0|1")), nullptr);
  EXPECT_EQ(tagged(QStringLiteral("12|0|2")), nullptr);
  EXPECT_EQ(first->pos(), QPointF(100, 12));
  EXPECT_EQ(tagged(QStringLiteral("12|0|1"))->pos(), QPointF(300, 12));
  const QString text = Memo.Text();
  const int undo = Memo.UndoCount();

  struct TStep {
    double Delta;  // from the press, in scene units
    double HandleX;
    double First;
    double Second;
  };
  // Right by 50, then far past the right limit (300 - 60), then past the left one (60).
  const TStep steps[] = {{50, 150, 150, 150}, {500, 240, 240, 60}, {-400, 60, 60, 240}, {30, 130, 130, 170}};
  const QPointF press = first->mapToScene(QPointF(0, 0));
  Mouse(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Delta);
    Mouse(QEvent::MouseMove, press + QPointF(step.Delta, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(tagged(QStringLiteral("12|0|0"))->x(), step.HandleX);
    EXPECT_DOUBLE_EQ(tagged(QStringLiteral("12|0|1"))->x(), 300);
    EXPECT_DOUBLE_EQ(width(QStringLiteral("7|0|0")), step.First);
    EXPECT_DOUBLE_EQ(tagged(QStringLiteral("7|0|1"))->x(), step.First);
    EXPECT_DOUBLE_EQ(width(QStringLiteral("7|0|1")), step.Second);
    for (int row = 0; row < 2; ++row) {
      EXPECT_DOUBLE_EQ(width(QStringLiteral("3|0|%1|0").arg(row)), step.First);
      EXPECT_DOUBLE_EQ(tagged(QStringLiteral("3|0|%1|1").arg(row))->x(), step.First);
      EXPECT_DOUBLE_EQ(width(QStringLiteral("3|0|%1|1").arg(row)), step.Second);
      EXPECT_DOUBLE_EQ(tagged(QStringLiteral("3|0|%1|2").arg(row))->x(), 300);
      EXPECT_DOUBLE_EQ(width(QStringLiteral("14|0|%1").arg(row)), 600);
    }
    EXPECT_EQ(Memo.Text(), text);
  }
  Mouse(QEvent::MouseButtonRelease, press + QPointF(30, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Memo.Text(), text);
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("Memo.Text() != text", [&] { return Memo.Text() != text; }));
  EXPECT_EQ(Preview.ParseSurfaceDocument()->Blocks().front()->ColumnWidths(), (std::vector<int>{130, 170, 300}));
  EXPECT_EQ(Memo.UndoCount(), undo + 1);
  EXPECT_EQ(Memo.Text(), Preview.SurfaceText());
  ASSERT_NE(tagged(QStringLiteral("12|0|0")), nullptr);
  EXPECT_DOUBLE_EQ(tagged(QStringLiteral("12|0|0"))->x(), 130);

  // A move after the release drags nothing.
  Mouse(QEvent::MouseMove, press + QPointF(90, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(tagged(QStringLiteral("12|0|0"))->x(), 130);
}

}  // namespace
