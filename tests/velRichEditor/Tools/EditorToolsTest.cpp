// The four editing tools bound to a shown editor surface (offscreen): the state rules with
// and without a table, keys and presses as a person gives them, the events, the focus and
// the painting, probed on grab() images.

#include "../Surface/SurfaceTestSupport.h"

#include "velRichEditor/Tools/EditorTools.h"

#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include "QtWindowWait.h"

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelHtmlEditorSurface;
using velRichEditor::TVelHtmlTableCommand;

// Each test puts a real tool beside a shown editor surface, places the caret, sends mouse or key
// events and then reads three things: the tool's state, the surface's HTML and the pixels of a
// grabbed image. The fixture builds the window and loads this two-by-two table; AddTool binds a
// tool to the surface, and callbacks count the events it raises. The order matters: the caret must
// be in its place before the column ruler is refreshed. A successful command hands the focus back
// to the editor, while a refused one leaves it on the tool.
const char* const kToolTableHtml =
    "<html><body><p>Before</p><table border=\"1\"><tr><td>a1</td><td>b1</td></tr><tr><td>a2</td><td>b2</td></tr>"
    "</table><p>After</p></body></html>";

QColor ToolPixel(const QImage& AImage, int AX, int AY) { return AImage.pixelColor(AX, AY); }

// Whether some pixel of the row from AX0 to AX1 has the colour (a dotted line leaves gaps).
bool ToolRowHolds(const QImage& AImage, int AX0, int AX1, int AY, QRgb AColor) {
  // Both ends of the row are included, and the mask drops the alpha byte so that only red, green
  // and blue are compared.
  for (int x = AX0; x <= AX1; ++x)
    if ((AImage.pixel(x, AY) & 0xFFFFFF) == (AColor & 0xFFFFFF)) return true;
  return false;
}

// Window owns the field, the surface and every tool added later through Qt's parent links, so the
// raw pointers here must not be deleted without being cleared as well.
class EditorTools : public SurfaceFixture {
protected:
  void SetUp() override {
    SurfaceFixture::SetUp();
    // A skip in the base SetUp only returns from that function. Without this check the widgets
    // below would be built although the application they need is missing.
    if (IsSkipped()) return;
    Window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Window.get());
    // A plain field outside the tools, from which the Tab test can start.
    Field = new QLineEdit(Window.get());
    layout->addWidget(Field);
    Surface = new TVelHtmlEditorSurface(Window.get());
    Surface->setMinimumSize(600, 260);
    layout->addWidget(Surface);
    Window->resize(760, 640);
    Window->show();
    Window->activateWindow();
    // Keyboard focus is given only in an active window, so the hasFocus checks of the tests depend
    // on this wait.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(Window.get()));
    Surface->LoadHtmlDocument(QString::fromUtf8(kToolTableHtml));
    Surface->SetEditable(true);
  }
  template <typename TTool>
  TTool* AddTool() {
    auto* tool = new TTool(Window.get());
    Window->layout()->addWidget(tool);
    // The fixed size at the size hint keeps the pixel positions used in the tests valid, whatever
    // room the layout has. The cast goes through QWidget, where sizeHint is public.
    tool->setFixedSize(static_cast<QWidget*>(tool)->sizeHint());
    tool->SetEditor(Surface);
    // Lets the layout place the new tool before a test asks it for bounds.
    QCoreApplication::processEvents();
    return tool;
  }
  // Offset 1 lies between the letter and the digit, well inside the cell's text.
  bool CaretInCell(std::string_view ACell) { return PlaceCaret(*Surface, ACell, 1); }
  // Counts start tags in the edited HTML. The loaded table has 4, so one inserted row adds 2.
  int CellCount() { return Surface->EditedHtml().count(QStringLiteral("<td")); }
  std::unique_ptr<QWidget> Window;
  QLineEdit* Field = nullptr;
  TVelHtmlEditorSurface* Surface = nullptr;
};

// Tells whether a handler took the key. The event starts out as accepted in Qt, so the flag is
// cleared first; otherwise an ignored key could be reported as handled.
bool SendToolKey(QWidget* ATool, Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, AKey, AModifiers);
  press.setAccepted(false);
  QCoreApplication::sendEvent(ATool, &press);
  return press.isAccepted();
}

// ---------------------------------------------------------------------------------------
// Column ruler

TEST_F(EditorTools, ColumnRulerWithoutATableIsEmptyAndIgnoresKeysAndPresses) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  // The paragraph before the table has no column, which gives index -1 and nothing to resize.
  ASSERT_TRUE(PlaceCaret(*Surface, "Before", 2));
  ruler->RefreshColumnState();
  EXPECT_EQ(ruler->ActiveColumnIndex(), -1);
  EXPECT_FALSE(ruler->CanResize());
  EXPECT_FALSE(SendToolKey(ruler, Qt::Key_Right));
  EXPECT_FALSE(ruler->CommitWidth(100));
  // Unbinding the editor must lead to the same empty state as a caret outside a table.
  ruler->SetEditor(nullptr);
  EXPECT_FALSE(ruler->CanResize());
  const QImage image = ruler->grab().toImage();
  EXPECT_EQ(ToolPixel(image, 1, 1), QColor::fromRgba(0xFFF7F7F7));
  // The empty-state text is drawn in the disabled text colour somewhere in the middle band.
  bool text = false;
  for (int y = 10; y < 30 && !text; ++y) text = ToolRowHolds(image, 100, 260, y, 0xFF9AA0A6) || text;
  bool anyDark = false;
  // Smoothed glyph edges blend with the background, so any pixel darker than grey 200 counts as
  // text; the background F7F7F7 has grey 247.
  for (int y = 10; y < 30; ++y)
    for (int x = 100; x < 260; ++x) anyDark = anyDark || qGray(image.pixel(x, y)) < 200;
  EXPECT_TRUE(anyDark) << "the empty-state text";
  EXPECT_EQ(ruler->EmptyText(), QStringLiteral("Select a table cell"));
}

TEST_F(EditorTools, ColumnRulerSettersClampTheirLimits) {
  velRichEditor::TVelHtmlTableColumnRuler ruler;
  // 10 is raised to the lower bound of 24. The maximum cannot go below it either: 12 also becomes
  // 24, while 9000 is cut to 4096.
  ruler.SetMinimumWidthPx(10);
  EXPECT_EQ(ruler.MinimumWidthPx(), 24);
  ruler.SetMaximumWidthPx(12);
  EXPECT_EQ(ruler.MaximumWidthPx(), 24);
  ruler.SetMaximumWidthPx(9000);
  EXPECT_EQ(ruler.MaximumWidthPx(), 4096);
  // The keyboard step is held between 1 and 512; 16 lies inside and passes unchanged.
  for (auto [value, expected] : {std::pair{0, 1}, std::pair{1000, 512}, std::pair{16, 16}}) {
    ruler.SetKeyboardStepPx(value);
    EXPECT_EQ(ruler.KeyboardStepPx(), expected);
  }
}

TEST_F(EditorTools, ColumnRulerArrowKeysCommitTheStepAndRaiseWidthChanged) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  ASSERT_TRUE(CaretInCell("a1"));
  ruler->RefreshColumnState();
  ASSERT_EQ(ruler->ActiveColumnIndex(), 0);
  ASSERT_EQ(ruler->ColumnWidths().size(), 2u);
  ASSERT_TRUE(ruler->CanResize());
  int changes = 0;
  ruler->SetOnWidthChanged([&](QObject* ASender) {
    EXPECT_EQ(ASender, ruler);
    ++changes;
  });
  // A commit from code raises the event just as a key does, and it gives the column a known width
  // for the arrow keys to start from.
  ASSERT_TRUE(ruler->CommitWidth(100));
  EXPECT_EQ(changes, 1);
  // The new width is the laid-out width, rounded, plus or minus the step (five steps with Shift).
  struct TArrowCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Delta;
  };
  // With the default step of 8, Shift and Right add 5 * 8 = 40, and Left alone takes away 8.
  for (const TArrowCase& c : {TArrowCase{Qt::Key_Right, Qt::ShiftModifier, 40}, TArrowCase{Qt::Key_Left, {}, -8}}) {
    ASSERT_TRUE(CaretInCell("a1"));
    ruler->RefreshColumnState();
    // Read again in each round, because the previous key has changed the layout. With a laid-out
    // width of 100.4 and Right with Shift, the HTML must hold 140px.
    const int current = int(std::nearbyint(ruler->ColumnWidths()[0]));
    ruler->setFocus();
    EXPECT_TRUE(SendToolKey(ruler, c.Key, c.Modifiers));
    const QString expected = QString::number(current + c.Delta) + QStringLiteral("px");
    EXPECT_TRUE(Surface->EditedHtml().contains(expected)) << expected.toStdString() << " in "
                                                          << Surface->EditedHtml().toStdString();
  }
  // One event from CommitWidth and one from each of the two keys.
  EXPECT_EQ(changes, 3);
  // After a change the keyboard goes back to the editor.
  EXPECT_FALSE(ruler->hasFocus());
}

TEST_F(EditorTools, ColumnRulerDragIsHeldToTheLimitsAndAnotherPressEndsItWithoutCommit) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  ASSERT_TRUE(CaretInCell("a1"));
  ruler->RefreshColumnState();
  ASSERT_TRUE(ruler->CanResize());
  int changes = 0;
  ruler->SetOnWidthChanged([&](QObject*) { ++changes; });
  const velRichEditor::TRectF handle = ruler->ResizeHandleBounds();
  // The grip is the middle of the handle; the bounds are real numbers and are cut to whole pixels.
  const QPoint grip(int((handle.Left + handle.Right) / 2), 19);
  QTest::mousePress(ruler, Qt::LeftButton, {}, grip);
  ASSERT_TRUE(ruler->Dragging());
  EXPECT_TRUE(ruler->hasFocus());
  // The pointer is pulled to the left edge, far below any valid width, so the preview stops at the
  // minimum of 24.
  QTest::mouseMove(ruler, QPoint(0, 19));
  EXPECT_EQ(ruler->PreviewWidth(), 24);
  // The limit changes in the middle of the drag, and the next move must already obey it: the far
  // right gives 50.
  ruler->SetMaximumWidthPx(50);
  QTest::mouseMove(ruler, QPoint(359, 19));
  EXPECT_EQ(ruler->PreviewWidth(), 50);
  const QString before = Surface->EditedHtml();
  // A second button cancels the drag. The releases that follow must find nothing to commit, which
  // the unchanged HTML and the event count of 0 prove.
  QTest::mousePress(ruler, Qt::RightButton, {}, QPoint(359, 19));
  EXPECT_FALSE(ruler->Dragging());
  QTest::mouseRelease(ruler, Qt::RightButton, {}, QPoint(359, 19));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(359, 19));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Surface->EditedHtml(), before);

  // A drag released commits the preview.
  ASSERT_TRUE(CaretInCell("a1"));
  ruler->RefreshColumnState();
  const velRichEditor::TRectF again = ruler->ResizeHandleBounds();
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(int((again.Left + again.Right) / 2), 19));
  // The maximum of 50 set above still holds, so the released drag writes 50px.
  QTest::mouseMove(ruler, QPoint(359, 19));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(359, 19));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("50px"))) << Surface->EditedHtml().toStdString();
}

TEST_F(EditorTools, ColumnRulerPaintsTheActiveCellTheHandleAndTheFocusOutline) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  ASSERT_TRUE(CaretInCell("a1"));
  ruler->RefreshColumnState();
  ruler->setFocus();
  // Lets the focus change take effect before the image is grabbed; the outline depends on it.
  QCoreApplication::processEvents();
  ASSERT_TRUE(ruler->hasFocus());
  const QImage image = ruler->grab().toImage();
  const velRichEditor::TRectF active = ruler->ColumnBounds(0);
  const velRichEditor::TRectF other = ruler->ColumnBounds(1);
  // Sampled 4 px inside the cell to stay off its border: light blue for the column with the caret,
  // white for the other.
  EXPECT_EQ(ToolPixel(image, int(active.Left) + 4, 9), QColor::fromRgba(0xFFEAF2FD));
  EXPECT_EQ(ToolPixel(image, int(other.Right) - 4, 9), QColor::fromRgba(0xFFFFFFFF));
  const velRichEditor::TRectF handle = ruler->ResizeHandleBounds();
  EXPECT_EQ(ToolPixel(image, int((handle.Left + handle.Right) / 2), 19), QColor::fromRgba(0xFF1565C0));
  EXPECT_TRUE(ToolRowHolds(image, 10, 340, 2, 0xFF1565C0)) << "dotted outline at y 2";
  // The outline lies 2 px inside the ruler, so the top row must not show its colour.
  EXPECT_FALSE(ToolRowHolds(image, 10, 340, 0, 0xFF1565C0));

  // Disabled: the labels turn grey and the handle goes.
  ruler->setEnabled(false);
  const QImage disabled = ruler->grab().toImage();
  // Only the absence of the handle's blue is checked; what shows in its place is left open.
  EXPECT_NE(ToolPixel(disabled, int((handle.Left + handle.Right) / 2), 19), QColor::fromRgba(0xFF1565C0));
}

TEST_F(EditorTools, FreeingTheSurfaceLeavesEveryToolEmpty) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  auto* picker = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  auto* toolbar = AddTool<velRichEditor::TVelHtmlTableToolbar>();
  auto* tabs = AddTool<velRichEditor::TVelHtmlTabRuler>();
  ASSERT_TRUE(CaretInCell("a1"));
  ruler->RefreshColumnState();
  ASSERT_EQ(ruler->ActiveColumnIndex(), 0);
  // Gives the tab ruler a stop first, so that the surface really has something to lose.
  ASSERT_TRUE(tabs->AddStopAt(48));
  // The surface goes while the four tools live on. Each must drop its link to it, or the calls
  // below would reach a deleted object.
  delete Surface;
  // The fixture's pointer is cleared along with it, so nothing can use the freed surface through
  // it.
  Surface = nullptr;
  EXPECT_EQ(ruler->Editor(), nullptr);
  EXPECT_EQ(ruler->ActiveColumnIndex(), -1);
  EXPECT_FALSE(ruler->CanResize());
  EXPECT_FALSE(picker->CanInsertSize(2, 2));
  EXPECT_FALSE(toolbar->CanExecuteCommand(TVelHtmlTableCommand::vhtcInsertRowAfter));
  EXPECT_EQ(tabs->TabStops(), nullptr);
  EXPECT_EQ(tabs->SelectedIndex(), -1);
  EXPECT_EQ(tabs->AddStopAt(60), nullptr);
  // Grabbing runs the paint code of every tool once without an editor.
  for (QWidget* tool : std::initializer_list<QWidget*>{ruler, picker, toolbar, tabs}) EXPECT_FALSE(tool->grab().isNull());
}

// ---------------------------------------------------------------------------------------
// Size picker

TEST_F(EditorTools, SizePickerInsertsOnlyWhenReleasedOverThePressedCell) {
  auto* picker = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  ASSERT_TRUE(PlaceCaret(*Surface, "After", 5));
  int inserted = 0;
  picker->SetOnTableInserted([&](QObject* ASender) {
    EXPECT_EQ(ASender, picker);
    ++inserted;
  });
  const int cells = CellCount();
  auto centre = [&](int AColumn, int ARow) {
    const velRichEditor::TRectF cell = picker->CellBounds(AColumn, ARow);
    return QPoint(int((cell.Left + cell.Right) / 2), int((cell.Top + cell.Bottom) / 2));
  };
  QTest::mousePress(picker, Qt::LeftButton, {}, centre(4, 2));
  EXPECT_EQ(picker->PressedColumns(), 4);
  EXPECT_TRUE(picker->hasFocus());
  // The pointer leaves the pressed cell before the release: the selection follows it to 5 columns,
  // but no table is inserted.
  QTest::mouseMove(picker, centre(5, 2));
  QTest::mouseRelease(picker, Qt::LeftButton, {}, centre(5, 2));
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(CellCount(), cells);
  EXPECT_EQ(picker->SelectedColumns(), 5);
  QTest::mousePress(picker, Qt::LeftButton, {}, centre(4, 2));
  QTest::mouseRelease(picker, Qt::LeftButton, {}, centre(4, 2));
  EXPECT_EQ(inserted, 1);
  // Four columns by two rows make 8 new cells, from 4 to 12.
  EXPECT_EQ(CellCount(), cells + 8);
  EXPECT_EQ(picker->SelectedColumns(), 4);
  EXPECT_EQ(picker->SelectedRows(), 2);
  EXPECT_FALSE(picker->hasFocus());  // the editor has the keyboard again
}

TEST_F(EditorTools, SizePickerKeysChooseAndInsertAndTheCaptionFollows) {
  auto* picker = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  EXPECT_EQ(picker->SelectionText(), QString::fromUtf8("3 \xC3\x97 3"));
  picker->SetSelectionTextFormat(QString::fromUtf8("%d \xC3\x97 %d Tabelle"));
  EXPECT_EQ(picker->SelectionText(), QString::fromUtf8("3 \xC3\x97 3 Tabelle"));
  // Only the first two %d take numbers. The %s and the third %d stay as plain text, and %% gives a
  // single percent sign, so a caller's odd format cannot read missing arguments.
  picker->SetSelectionTextFormat(QStringLiteral("%d x %d %s %d%%"));
  EXPECT_EQ(picker->SelectionText(), QStringLiteral("3 x 3 %s %d%"));
  picker->setFocus();
  // Follows the selection key by key. End jumps to 10 by 8, a further Right stays at the edge, and
  // after Home an Up stays at 1 by 1: the keys stop at the grid's borders and do not wrap.
  for (auto [key, columns, rows] : {std::tuple{Qt::Key_End, 10, 8}, std::tuple{Qt::Key_Right, 10, 8},
           std::tuple{Qt::Key_Up, 10, 7}, std::tuple{Qt::Key_Left, 9, 7}, std::tuple{Qt::Key_Home, 1, 1},
           std::tuple{Qt::Key_Up, 1, 1}, std::tuple{Qt::Key_Down, 1, 2}, std::tuple{Qt::Key_Home, 1, 1}}) {
    EXPECT_TRUE(SendToolKey(picker, key));
    EXPECT_EQ(picker->SelectedColumns(), columns);
    EXPECT_EQ(picker->SelectedRows(), rows);
  }
  ASSERT_TRUE(PlaceCaret(*Surface, "After", 5));
  const int cells = CellCount();
  picker->setFocus();
  EXPECT_TRUE(SendToolKey(picker, Qt::Key_Return));
  // The last Home left 1 by 1 selected, so Return inserts a table with a single cell.
  EXPECT_EQ(CellCount(), cells + 1);
}

TEST_F(EditorTools, SizePickerClampsItsGridAndARefusedInsertFiresNothingAndKeepsTheFocus) {
  velRichEditor::TVelHtmlTableSizePicker picker;
  // A smaller grid pulls the selection along: 3 columns chosen at the start become 2. The limits
  // themselves are held between 1 and 20.
  picker.SetMaxColumns(2);
  EXPECT_EQ(picker.SelectedColumns(), 2);
  picker.SetMaxColumns(25);
  EXPECT_EQ(picker.MaxColumns(), 20);
  picker.SetMaxColumns(0);
  EXPECT_EQ(picker.MaxColumns(), 1);
  picker.SetMaxRows(40);
  EXPECT_EQ(picker.MaxRows(), 20);

  auto* bound = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  Surface->SetEditable(false);
  int inserted = 0;
  bound->SetOnTableInserted([&](QObject*) { ++inserted; });
  bound->setFocus();
  EXPECT_FALSE(bound->CanInsertSize(2, 2));
  // The key counts as handled even though nothing is inserted, so it does not travel on to the
  // parent widget.
  EXPECT_TRUE(SendToolKey(bound, Qt::Key_Return));
  EXPECT_EQ(inserted, 0);
  EXPECT_TRUE(bound->hasFocus());
  // Not live: every cell in the disabled colour; the caption still follows the pointer.
  const QImage image = bound->grab().toImage();
  const velRichEditor::TRectF first = bound->CellBounds(1, 1);
  EXPECT_EQ(ToolPixel(image, int(first.Left) + 5, int(first.Top) + 5), QColor::fromRgba(0xFFE8EAED));
}

TEST_F(EditorTools, SizePickerPaintsChosenPressedAndFocusedCells) {
  auto* picker = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  ASSERT_TRUE(PlaceCaret(*Surface, "After", 5));
  // Columns and rows count from 1, so this is the second cell of the second row.
  const velRichEditor::TRectF inside = picker->CellBounds(2, 2);
  const velRichEditor::TRectF outside = picker->CellBounds(5, 5);
  // The button stays down while the image is taken, which shows the pressed colour in cell (1, 1)
  // as part of the chosen 2 by 2 block. Cell (5, 5) lies outside and keeps its resting colour.
  QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(int(inside.Left) + 5, int(inside.Top) + 5));
  QImage image = picker->grab().toImage();
  EXPECT_EQ(ToolPixel(image, int(picker->CellBounds(1, 1).Left) + 5, int(picker->CellBounds(1, 1).Top) + 5),
      QColor::fromRgba(0xFFB8D7F4));
  EXPECT_EQ(ToolPixel(image, int(outside.Left) + 5, int(outside.Top) + 5), QColor::fromRgba(0xFFF3F5F7));
  // The dotted focus outline 2 px around the chosen cell.
  EXPECT_TRUE(ToolRowHolds(image, int(inside.Left), int(inside.Right), int(inside.Top - 2), 0xFF202124));
  QTest::mouseMove(picker, QPoint(int(outside.Left) + 5, int(outside.Top) + 5));
  // Released away from the pressed cell, so no table appears. The choice is now 5 by 5 and its
  // cells take the chosen colour instead of the pressed one.
  QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(int(outside.Left) + 5, int(outside.Top) + 5));
  image = picker->grab().toImage();
  EXPECT_EQ(ToolPixel(image, int(outside.Left) + 5, int(outside.Top) + 5), QColor::fromRgba(0xFFDCEBFA));
}

// ---------------------------------------------------------------------------------------
// Toolbar

TEST_F(EditorTools, ToolbarRunsACommandOnlyWhenReleasedOverThePressedButton) {
  auto* toolbar = AddTool<velRichEditor::TVelHtmlTableToolbar>();
  ASSERT_TRUE(CaretInCell("a1"));
  int executed = 0;
  toolbar->SetOnCommandExecuted([&](QObject* ASender) {
    EXPECT_EQ(ASender, toolbar);
    ++executed;
  });
  auto centre = [&](TVelHtmlTableCommand ACommand) {
    const velRichEditor::TRectF b = toolbar->CommandBounds(ACommand);
    return QPoint(int((b.Left + b.Right) / 2), int((b.Top + b.Bottom) / 2));
  };
  const QString before = Surface->EditedHtml();
  QTest::mousePress(toolbar, Qt::LeftButton, {}, centre(TVelHtmlTableCommand::vhtcInsertRowBefore));
  EXPECT_EQ(toolbar->PressedIndex(), 0);
  EXPECT_TRUE(toolbar->hasFocus());
  // The press began on the neighbouring button, so this release runs neither command and only
  // resets the pressed index to -1.
  QTest::mouseRelease(toolbar, Qt::LeftButton, {}, centre(TVelHtmlTableCommand::vhtcInsertRowAfter));
  EXPECT_EQ(executed, 0);
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_EQ(toolbar->PressedIndex(), -1);
  const int cells = CellCount();
  QTest::mousePress(toolbar, Qt::LeftButton, {}, centre(TVelHtmlTableCommand::vhtcInsertRowAfter));
  QTest::mouseRelease(toolbar, Qt::LeftButton, {}, centre(TVelHtmlTableCommand::vhtcInsertRowAfter));
  EXPECT_EQ(executed, 1);
  // A new row in a table of two columns adds 2 cells.
  EXPECT_EQ(CellCount(), cells + 2);
  // The toolbar gives up the keyboard focus but remembers the button used, number 1, for the next
  // time it is entered.
  EXPECT_EQ(toolbar->FocusedIndex(), 1);
  EXPECT_FALSE(toolbar->hasFocus());
}

TEST_F(EditorTools, ToolbarKeysWrapAndRunTheFocusedCommandAndARefusalKeepsTheFocus) {
  auto* toolbar = AddTool<velRichEditor::TVelHtmlTableToolbar>();
  toolbar->setFocus();
  // The eight buttons are numbered 0 to 7 and the arrows wrap: Left from 0 gives 7, Right from 7
  // gives 0. The last step leaves button 1, which the keys below run.
  for (auto [key, expected] : {std::pair{Qt::Key_Left, 7}, std::pair{Qt::Key_Right, 0}, std::pair{Qt::Key_End, 7},
           std::pair{Qt::Key_Home, 0}, std::pair{Qt::Key_Right, 1}}) {
    EXPECT_TRUE(SendToolKey(toolbar, key));
    EXPECT_EQ(toolbar->FocusedIndex(), expected);
  }
  // The caret outside a table: the command is refused, nothing fires, the focus stays.
  ASSERT_TRUE(PlaceCaret(*Surface, "After", 2));
  int executed = 0;
  toolbar->SetOnCommandExecuted([&](QObject*) { ++executed; });
  toolbar->setFocus();
  // The refused key is still accepted; the event count and the focus tell the refusal apart from a
  // command that ran.
  EXPECT_TRUE(SendToolKey(toolbar, Qt::Key_Return));
  EXPECT_EQ(executed, 0);
  EXPECT_TRUE(toolbar->hasFocus());
  const QImage image = toolbar->grab().toImage();
  // Unavailable: the face at rest and a grey caption.
  const velRichEditor::TRectF b = toolbar->CommandBounds(TVelHtmlTableCommand::vhtcInsertRowAfter);
  EXPECT_EQ(ToolPixel(image, int(b.Left) + 4, int(b.Top) + 4), QColor::fromRgba(0xFFFFFFFF));
  EXPECT_TRUE(ToolRowHolds(image, int(b.Left) + 4, int(b.Right) - 4, int(b.Top) + 2, 0xFF202124))
      << "the dotted focus outline 2 px inside the focused button";

  ASSERT_TRUE(CaretInCell("b2"));
  toolbar->setFocus();
  const int cells = CellCount();
  // Space runs the focused button as Return does. Button 1 inserts a row, hence 2 more cells.
  EXPECT_TRUE(SendToolKey(toolbar, Qt::Key_Space));
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(CellCount(), cells + 2);
  EXPECT_EQ(toolbar->CommandCaption(TVelHtmlTableCommand::vhtcMergeCells), QStringLiteral("Merge"));
}

TEST_F(EditorTools, ToolbarPaintsPressedAndHoveredFaces) {
  auto* toolbar = AddTool<velRichEditor::TVelHtmlTableToolbar>();
  ASSERT_TRUE(CaretInCell("a1"));
  const velRichEditor::TRectF above = toolbar->CommandBounds(TVelHtmlTableCommand::vhtcInsertRowBefore);
  const velRichEditor::TRectF below = toolbar->CommandBounds(TVelHtmlTableCommand::vhtcInsertRowAfter);
  // No button is held, so the tool must take its hover face from plain pointer movement.
  QTest::mouseMove(toolbar, QPoint(int(below.Left) + 10, 20));
  QImage image = toolbar->grab().toImage();
  EXPECT_EQ(ToolPixel(image, int(below.Left) + 4, int(below.Top) + 4), QColor::fromRgba(0xFFEAF2FD));
  QTest::mousePress(toolbar, Qt::LeftButton, {}, QPoint(int(above.Left) + 10, 20));
  image = toolbar->grab().toImage();
  EXPECT_EQ(ToolPixel(image, int(above.Left) + 4, int(above.Top) + 4), QColor::fromRgba(0xFFD5E5FA));
  QTest::mouseRelease(toolbar, Qt::LeftButton, {}, QPoint(5, 36));
}

// ---------------------------------------------------------------------------------------
// Tab-stop ruler

TEST_F(EditorTools, TabRulerClicksAddSelectAndDeleteStops) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTabRuler>();
  // The stops belong to the surface, not to the ruler, so the test empties the list there to start
  // from a known state.
  Surface->TabStops().Clear();
  int changes = 0;
  ruler->SetOnChange([&](QObject*) { ++changes; });
  // The scale begins 12 px from the left edge: a click at x 60 means position 48.
  QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(60, 20));
  ASSERT_EQ(Surface->TabStops().Count(), 1);
  EXPECT_EQ(Surface->TabStops().GetItem(0)->PositionPx(), 48);
  EXPECT_EQ(ruler->SelectedIndex(), 0);
  EXPECT_TRUE(ruler->hasFocus());
  // Only 1 px into the scale, yet the stop lands at 8. It gets index 1, since the list keeps the
  // order of adding and not of position.
  QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(13, 20));
  ASSERT_EQ(Surface->TabStops().Count(), 2);
  EXPECT_EQ(Surface->TabStops().GetItem(1)->PositionPx(), 8);
  QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(212, 20));
  ASSERT_EQ(Surface->TabStops().Count(), 3);
  EXPECT_EQ(changes, 3);
  // A click near two markers selects the nearer; a drag moves it (snapped).
  ruler->SetSelectedIndex(-1);
  // x 58 is position 46, which is 2 px from the stop at 48 and 38 px from the one at 8.
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(58, 20));
  EXPECT_EQ(ruler->SelectedIndex(), 0);
  // x 111 is position 99, and the snapping turns it into 100.
  QTest::mouseMove(ruler, QPoint(111, 20));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(111, 20));
  EXPECT_EQ(Surface->TabStops().GetItem(0)->PositionPx(), 100);
  // Deleting the last selects the one before; deleting the first keeps index 0.
  ruler->SetSelectedIndex(2);
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Delete));
  EXPECT_EQ(ruler->SelectedIndex(), 1);
  // The right click hits the stop at 100, which has index 0. The stop at 8 moves up into its
  // place, so index 0 stays selected.
  QTest::mouseClick(ruler, Qt::RightButton, {}, QPoint(int(ruler->PositionToX(100)), 20));
  EXPECT_EQ(Surface->TabStops().Count(), 1);
  EXPECT_EQ(ruler->SelectedIndex(), 0);
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Backspace));
  EXPECT_EQ(ruler->SelectedIndex(), -1);
  // With no stop left to delete, the key is not accepted and remains free for other widgets.
  EXPECT_FALSE(SendToolKey(ruler, Qt::Key_Backspace));
}

TEST_F(EditorTools, TabRulerArrowsSpaceAndTheScaleSetters) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTabRuler>();
  Surface->TabStops().Clear();
  // Added out of order on purpose: the indices 0, 1, 2 stand for the positions 96, 48, 200, so
  // walking by index and walking by position give different results.
  ASSERT_TRUE(ruler->AddStopAt(96));
  ASSERT_TRUE(ruler->AddStopAt(48));
  ASSERT_TRUE(ruler->AddStopAt(200));
  ruler->SetSelectedIndex(-1);
  ruler->setFocus();
  // With nothing selected, Right takes the leftmost stop, 48 with index 1, and then goes on to 96
  // with index 0.
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Right));
  EXPECT_EQ(ruler->SelectedIndex(), 1);
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Right));
  EXPECT_EQ(ruler->SelectedIndex(), 0);
  ruler->SetSelectedIndex(-1);
  // Left with nothing selected starts at the far end, at 200. There is no stop to its right, so
  // the next Right is not accepted.
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Left));
  EXPECT_EQ(ruler->SelectedIndex(), 2);
  EXPECT_FALSE(SendToolKey(ruler, Qt::Key_Right));

  // Starts from the decimal alignment so that Space has to wrap round to left; the next Space
  // gives centre.
  Surface->TabStops().GetItem(2)->SetAlignment(HtmlViewer::hetaDecimal);
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Space));
  EXPECT_EQ(Surface->TabStops().GetItem(2)->Alignment(), HtmlViewer::hetaLeft);
  EXPECT_EQ(ruler->ActiveAlignment(), HtmlViewer::hetaLeft);
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Space));
  EXPECT_EQ(ruler->ActiveAlignment(), HtmlViewer::hetaCenter);
  // A new stop takes the active alignment, which Space has just changed together with the selected
  // stop.
  EXPECT_EQ(ruler->AddStopAt(300)->Alignment(), HtmlViewer::hetaCenter);

  // The scale is held between 0.05 and 20, which keeps it above zero, and a negative snap interval
  // becomes 0.
  ruler->SetScale(30);
  EXPECT_EQ(ruler->Scale(), 20);
  ruler->SetScale(0);
  EXPECT_EQ(ruler->Scale(), 0.05f);
  ruler->SetSnapIntervalPx(-3);
  EXPECT_EQ(ruler->SnapIntervalPx(), 0);
}

TEST_F(EditorTools, AReadOnlyTabRulerSelectsButChangesNothing) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTabRuler>();
  Surface->TabStops().Clear();
  // The stops are added while the ruler can still be edited; read-only mode is switched on
  // afterwards.
  ASSERT_TRUE(ruler->AddStopAt(48));
  ASSERT_TRUE(ruler->AddStopAt(96));
  ruler->SetSelectedIndex(-1);
  ruler->SetReadOnly(true);
  int changes = 0, selections = 0;
  ruler->SetOnChange([&](QObject*) { ++changes; });
  ruler->SetOnSelectionChange([&](QObject*) { ++selections; });
  QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(ruler->SelectedIndex(), 0);
  EXPECT_FALSE(ruler->Dragging());
  QTest::mouseMove(ruler, QPoint(150, 20));
  QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(150, 20));
  // On an editable ruler a click on a free spot adds a stop; here the count must stay at 2.
  QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(250, 20));
  EXPECT_TRUE(SendToolKey(ruler, Qt::Key_Right));
  EXPECT_EQ(ruler->SelectedIndex(), 1);
  EXPECT_FALSE(SendToolKey(ruler, Qt::Key_Delete));
  ruler->CycleSelectedAlignment();
  // x 108 is 96 + 12, right on the second marker, so the click would delete it if the ruler were
  // editable.
  QTest::mouseClick(ruler, Qt::RightButton, {}, QPoint(108, 20));
  EXPECT_EQ(Surface->TabStops().Count(), 2);
  EXPECT_EQ(Surface->TabStops().GetItem(0)->PositionPx(), 48);
  EXPECT_EQ(Surface->TabStops().GetItem(1)->Alignment(), HtmlViewer::hetaLeft);
  EXPECT_EQ(changes, 0);
  // One selection event comes from the press on the first marker and one from the Right key. The
  // presses and keys that were refused add none.
  EXPECT_EQ(selections, 2);
}

TEST_F(EditorTools, TabRulerPaintsTicksLabelsAndTheSelectedMarker) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTabRuler>();
  Surface->TabStops().Clear();
  ASSERT_TRUE(ruler->AddStopAt(48));
  ASSERT_TRUE(ruler->AddStopAt(144));
  ruler->SetSelectedIndex(1);
  const QImage image = ruler->grab().toImage();
  // Ticks and markers stand on the bottom edge, so the rows sampled below are counted up from the
  // height.
  const int h = ruler->height();
  EXPECT_EQ(ToolPixel(image, 5, h - 1), QColor::fromRgba(0xFF616161));  // baseline
  // The minor tick at 12 px is 5 px high: drawn at h - 4, not at h - 8.
  EXPECT_EQ(ToolPixel(image, 24, h - 4), QColor::fromRgba(0xFF616161));
  EXPECT_EQ(ToolPixel(image, 24, h - 8), QColor::fromRgba(0xFFF7F7F7));
  // Marker triangles: the unselected and the selected colour just above their tips.
  EXPECT_EQ(ToolPixel(image, 60, h - 10), QColor::fromRgba(0xFF4A6FA5));
  EXPECT_EQ(ToolPixel(image, 156, h - 10), QColor::fromRgba(0xFF1565C0));
  ruler->setFocus();
  QCoreApplication::processEvents();
  const QImage focused = ruler->grab().toImage();
  // The outline is dotted, so a stretch of the row is searched instead of one pixel.
  EXPECT_TRUE(ToolRowHolds(focused, 200, 300, 2, 0xFF616161));
}

TEST_F(EditorTools, EachToolTakesTheFocusByTab) {
  auto* ruler = AddTool<velRichEditor::TVelHtmlTableColumnRuler>();
  auto* picker = AddTool<velRichEditor::TVelHtmlTableSizePicker>();
  auto* toolbar = AddTool<velRichEditor::TVelHtmlTableToolbar>();
  auto* tabs = AddTool<velRichEditor::TVelHtmlTabRuler>();
  Field->setFocus();
  QCoreApplication::processEvents();
  std::vector<QWidget*> seen;
  for (int i = 0; i < 12; ++i) {
    // Each Tab goes to whichever widget has the focus at that moment, as it would from a real
    // keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  // The order of the stops is not checked, only that every tool was reached within the 12 presses.
  for (QWidget* tool : std::initializer_list<QWidget*>{ruler, picker, toolbar, tabs})
    EXPECT_NE(std::find(seen.begin(), seen.end(), tool), seen.end());
}

}  // namespace
