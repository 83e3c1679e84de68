// Key editing through real key events on the preview bound to a markup memo: typing over
// the placeholder, Enter and its continuation rules, Tab in tables and over lines, paging,
// the shortcuts on the editor (and not on a read-only one), keys left unconsumed, and one
// undo step per key.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelMemo;

// A clipboard of the test's own.
class TPreviewKeysClipboard final : public velRichEditor::IVelMemoClipboard {
public:
  // Tests read here what a copy wrote and preset here what a paste will insert.
  QString Value;
  bool HasText() const override { return !Value.isEmpty(); }
  QString Text() const override { return Value; }
  void SetText(const QString& AText) override { Value = AText; }
};

// Gives a zero-based line number by counting the CR LF pairs before the offset. In "ab\r\ncd",
// offset 4 yields 1, while offset 3, between CR and LF, still yields 0.
int PreviewKeysLineOf(const QString& AText, int AOffset) {
  return static_cast<int>(AText.left(AOffset).count(QStringLiteral("\r\n")));
}

void SetPreviewKeysReadOnly(TVelMemo& AMemo, bool AValue) {
  // The cast is unchecked, so the memo's buffer must really be a TVelPlainMemoBuffer.
  static_cast<velRichEditor::TVelPlainMemoBuffer&>(AMemo.Buffer()).SetReadOnly(AValue);
}

// Bases are constructed before members. Inheriting from this struct makes the application exist
// before the fixture's Preview widget, which a body of the fixture's constructor would do too
// late.
struct TPreviewKeysApplication {
  TPreviewKeysApplication() { PreviewTest::EnsurePreviewApplication(); }
};

class PreviewKeys : public ::testing::Test, private TPreviewKeysApplication {
protected:
  PreviewKeys() {
    Preview.resize(700, 500);
    Preview.UsePageLayout();
    Preview.UseKeyEditing();
    Clipboard = std::make_shared<TPreviewKeysClipboard>();
    Preview.SetClipboard(Clipboard);
  }

  // The text with "^" marking the caret (or "[" and "]" a selection, caret at "]").
  void Start(QString AText) {
    // The text needs either one "^" or a "[" followed by a "]". The markers are removed one at a
    // time so that both offsets fit the final text: "- [Punkt]" gives anchor 2, and with "[" gone
    // "]" is found at 7, the end of "- Punkt".
    int anchor = -1;
    int caret = static_cast<int>(AText.indexOf(u'^'));
    if (caret >= 0) {
      AText.remove(caret, 1);
      anchor = caret;
    } else {
      anchor = static_cast<int>(AText.indexOf(u'['));
      AText.remove(anchor, 1);
      caret = static_cast<int>(AText.indexOf(u']'));
      AText.remove(caret, 1);
    }
    Memo.AssignText(AText);
    // The memo takes a start and a length, hence the minimum and the absolute difference. The
    // surface below takes anchor and caret separately, which keeps the direction of the selection.
    Memo.SetSelection(std::min(anchor, caret), std::abs(caret - anchor));
    Preview.SetEditor(&Memo);
    Preview.SelectSurfaceRange(anchor, caret, true);
  }

  // The editor's text with "^" at the caret.
  QString Marked() const {
    // The text comes from the memo but the caret from the preview, so one comparison also shows
    // whether the two have drifted apart.
    QString text = Memo.Text();
    text.insert(Preview.CaretPosition(), u'^');
    return text;
  }

  // Sends the key synchronously, so results can be checked right after the call. It returns true
  // if the surface text changed or the event was accepted; the second half is what reports keys
  // that only move the caret.
  bool Press(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier, const QString& AText = QString()) {
    QKeyEvent event(QEvent::KeyPress, AKey, AModifiers, AText);
    // A new QKeyEvent starts out accepted. Without this reset, acceptance would say nothing about
    // whether the preview handled the key.
    event.setAccepted(false);
    Before = Preview.SurfaceText();
    QCoreApplication::sendEvent(&Preview, &event);
    return Preview.SurfaceText() != Before || event.isAccepted();
  }

  // Declared before Preview, so it is destroyed after the preview that is bound to its address.
  TVelMemo Memo;
  TVelDocumentPreview Preview;
  std::shared_ptr<TPreviewKeysClipboard> Clipboard;
  QString Before;
};

TEST_F(PreviewKeys, TypingAndEnter) {
  struct TCase {
    const char* Name;
    QString Text;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QString Typed;
    QString Expected;
  };
  // The zero-width space is invisible in printed text, so two strings that look alike in a failure
  // message may differ by just this character.
  const QString zw(QChar(0x200B));
  // Continuing a line keeps its spacing: "  9.  Schritt" leads to "  10.  ", with the indent and
  // both spaces after the dot. A new table row goes below the separator, which has to stay
  // directly under the header. An empty bullet loses its marker without gaining a line break.
  const TCase cases[] = {
      {"typing over the placeholder", QStringLiteral("Hallo\r\n^") + zw, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"),
          QStringLiteral("Hallo\r\na^")},
      {"Enter at a line end leaves a placeholder", QStringLiteral("Hallo^"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("Hallo\r\n^") + zw},
      {"Enter in the middle splits", QStringLiteral("Hal^lo"), Qt::Key_Enter, Qt::NoModifier, QString(),
          QStringLiteral("Hal\r\n^lo")},
      {"a bullet continues", QStringLiteral("- Punkt^"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("- Punkt\r\n- ^")},
      {"an empty bullet ends the list", QStringLiteral("- Punkt\r\n- ^"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("- Punkt\r\n^")},
      {"a number counts on", QStringLiteral("  9.  Schritt^"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("  9.  Schritt\r\n  10.  ^")},
      {"a nested quote continues", QStringLiteral("> > zitiert^"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("> > zitiert\r\n> > ^")},
      {"a header row adds a row after the separator", QStringLiteral("| A | B ^|\r\n|---|---|\r\n| 1 | 2 |"),
          Qt::Key_Return, Qt::NoModifier, QString(), QStringLiteral("| A | B |\r\n|---|---|\r\n| ^ |  |\r\n| 1 | 2 |")},
      {"Shift+Enter never continues", QStringLiteral("- Punkt^"), Qt::Key_Return, Qt::ShiftModifier, QString(),
          QStringLiteral("- Punkt\r\n^") + zw},
      {"Enter over a selection never continues", QStringLiteral("- [Punkt]"), Qt::Key_Return, Qt::NoModifier, QString(),
          QStringLiteral("- \r\n^")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Start(c.Text);
    // Read after Start, so that setting up the text cannot count as a step of the key.
    const int undo = Memo.UndoCount();
    EXPECT_TRUE(Press(c.Key, c.Modifiers, c.Typed));
    EXPECT_EQ(Marked(), c.Expected);
    // Replacing the placeholder, or adding a break together with its list marker, must be undone
    // in one go.
    EXPECT_EQ(Memo.UndoCount(), undo + 1);
  }
}

TEST_F(PreviewKeys, TabInTablesAndOverLines) {
  // Tab in the last cell appends a row of as many cells and selects its first cell.
  Start(QStringLiteral("| A | B |\r\n| --- | --- |\r\n| 1 | ^2 |"));
  EXPECT_TRUE(Press(Qt::Key_Tab));
  const QStringList lines = Memo.Text().split(QStringLiteral("\r\n"));
  // Stops the test before lines[3] would be read out of range.
  ASSERT_GE(lines.size(), 4) << Memo.Text().toStdString();
  // Three bars enclose two cells, as in the rows above.
  EXPECT_EQ(lines[3].count(u'|'), 3);
  EXPECT_EQ(PreviewKeysLineOf(Memo.Text(), Preview.CaretPosition()), 3);

  // Shift+Tab in the first cell of the first row outdents the line instead.
  Start(QStringLiteral("  | ^A | B |\r\n| --- | --- |"));
  // Qt reports Shift+Tab as its own key, Key_Backtab.
  EXPECT_TRUE(Press(Qt::Key_Backtab, Qt::ShiftModifier));
  EXPECT_TRUE(Memo.Text().startsWith(QStringLiteral("| A | B |")));

  // A selection over three lines, the third up to its start: two lines change, one step.
  Start(QStringLiteral("[eins\r\nzwei\r\n]drei"));
  int undo = Memo.UndoCount();
  EXPECT_TRUE(Press(Qt::Key_Tab));
  EXPECT_EQ(Memo.Text(), QStringLiteral("    eins\r\n    zwei\r\ndrei"));
  EXPECT_EQ(Memo.UndoCount(), undo + 1);
  Start(QStringLiteral("[\teins\r\n      zwei\r\n]drei"));
  undo = Memo.UndoCount();
  EXPECT_TRUE(Press(Qt::Key_Backtab, Qt::ShiftModifier));
  // One outdent takes a single tab or up to four spaces: "eins" loses its tab, and "zwei" goes
  // from six spaces to two.
  EXPECT_EQ(Memo.Text(), QStringLiteral("eins\r\n  zwei\r\ndrei"));
  EXPECT_EQ(Memo.UndoCount(), undo + 1);
}

TEST_F(PreviewKeys, PageDownMovesByTheViewHeight) {
  struct TCase {
    int Height;
    int Lines;
  };
  // The distance is not simply proportional to the height: 60 is less than a fifth of 340, yet the
  // caret still moves four lines.
  for (const TCase c : {TCase{340, 10}, TCase{60, 4}}) {
    SCOPED_TRACE(c.Height);
    QStringList lines;
    // Padding to two digits, "Zeile 00" to "Zeile 29", keeps the lines equally long, and thirty of
    // them leave room below the furthest expected line.
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("Zeile %1").arg(i, 2, 10, QLatin1Char('0'));
    Preview.SetBodyFontSize(20);
    Preview.resize(700, c.Height);
    Start(QStringLiteral("^") + lines.join(QStringLiteral("\r\n")));
    EXPECT_TRUE(Press(Qt::Key_PageDown));
    EXPECT_EQ(PreviewKeysLineOf(Memo.Text(), Preview.CaretPosition()), c.Lines);
  }
}

TEST_F(PreviewKeys, ShortcutsRunOnTheEditorUnlessItIsReadOnly) {
  Start(QStringLiteral("Ein Pu^nkt"));
  EXPECT_TRUE(Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(Memo.Text().startsWith(QStringLiteral("- Ein Punkt")));
  // Left alignment is written as no attribute at all, so Ctrl+L removes "{align=center}" along
  // with the space before it.
  Start(QStringLiteral("Mitte^ {align=center}"));
  EXPECT_TRUE(Press(Qt::Key_L, Qt::ControlModifier));
  EXPECT_EQ(Memo.Text(), QStringLiteral("Mitte"));

  // Read-only: the shortcuts that change text reach the ordinary key handling; copying,
  // selecting everything and moving the caret still work.
  std::vector<int> unhandled;
  Preview.SetOnKeyDown([&](velRichEditor::TVelMemoKey& AKey) { unhandled.push_back(AKey.Key); });
  Start(QStringLiteral("[fett]"));
  // Set after Start, which first has to put the text and selection in place.
  SetPreviewKeysReadOnly(Memo, true);
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  } changing[] = {{Qt::Key_B, Qt::ControlModifier}, {Qt::Key_I, Qt::ControlModifier}, {Qt::Key_U, Qt::ControlModifier},
      {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_E, Qt::ControlModifier},
      {Qt::Key_1, Qt::ControlModifier}, {Qt::Key_M, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier},
      {Qt::Key_Y, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_V, Qt::ControlModifier}};
  for (const auto& key : changing) Press(key.Key, key.Modifiers);
  EXPECT_EQ(Memo.Text(), QStringLiteral("fett"));
  // Each of the eleven shortcuts must arrive at the handler exactly once.
  EXPECT_EQ(unhandled.size(), std::size(changing));
  // Emptied so that the final check covers just the copy, End and select-all keys.
  unhandled.clear();
  Press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard->Value, QStringLiteral("fett"));
  Press(Qt::Key_End);
  EXPECT_EQ(Preview.CaretPosition(), 4);
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Preview.SurfaceSelLength(), 4);
  EXPECT_TRUE(unhandled.empty());
  SetPreviewKeysReadOnly(Memo, false);
}

TEST_F(PreviewKeys, UnconsumedKeysClipboardAndUndo) {
  std::vector<int> unhandled;
  Preview.SetOnKeyDown([&](velRichEditor::TVelMemoKey& AKey) { unhandled.push_back(AKey.Key); });
  Start(QStringLiteral("Text^"));
  Press(Qt::Key_C, Qt::ControlModifier);
  Press(Qt::Key_Escape);
  // Without a selection Ctrl+C has nothing to copy and is passed on. The handler receives the
  // memo's key codes, so Escape arrives as 27 and not as Qt::Key_Escape.
  EXPECT_EQ(unhandled, (std::vector<int>{'C', 27}));

  // Pasted text comes with CR LF line breaks; the paste is one undo step and undo
  // brings the text back.
  Clipboard->Value = QStringLiteral("a\nb\rc");
  const int undo = Memo.UndoCount();
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Marked(), QStringLiteral("Texta\r\nb\r\nc^"));
  EXPECT_EQ(Memo.UndoCount(), undo + 1);
  Press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Memo.Text(), QStringLiteral("Text"));
  // The surface follows the undo at once, with no refresh call in between.
  EXPECT_EQ(Preview.SurfaceText(), QStringLiteral("Text"));

  // Typed punctuation is text, not a navigation key.
  Start(QStringLiteral("Ja^"));
  // Qt::Key_Exclam is 33 and Qt::Key_Period is 46, the same numbers as the Windows virtual keys
  // for Page Up and Delete. Mixing up the two numberings would move the caret or delete instead of
  // typing.
  Press(Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
  Press(Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
  EXPECT_EQ(Marked(), QStringLiteral("Ja!.^"));
  // Backspace removes the full stop, leaving "Ja!^", and Left then steps back over the exclamation
  // mark.
  Press(Qt::Key_Backspace);
  Press(Qt::Key_Left);
  EXPECT_EQ(Marked(), QStringLiteral("Ja^!"));
}

}
