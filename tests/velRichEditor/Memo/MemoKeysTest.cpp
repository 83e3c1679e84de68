// The memo's keys: first on the window-free memo (Enter continuation, Tab, shortcuts),
// then through QTest on the QPlainTextEdit memo, where each key must reach the memo or
// pass on to Qt as the table says.

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/MemoWidget.h"

#include "MemoTestSupport.h"
#include "MemoWidgetSupport.h"

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include "QtWindowWait.h"

using velRichEditor::TVelMemo;
using velRichEditor::TVelMemoKey;
using velRichEditor::TVelMemoWidget;

namespace {

// Before and After use the marked notation of the test support. Handled is what KeyDown returns;
// where it is false, After equals Before, because the memo without a window inserts nothing for a
// key it does not take.
struct TKeysCase {
  const char* Name;
  const char* Before;
  TVelMemoKey Key;
  bool Handled;
  const char* After;
};

const TVelMemoKey kKeysEnter{13, QChar(13), 0};
const TVelMemoKey kKeysTab{9, QChar(9), 0};
const TVelMemoKey kKeysShiftTab{9, QChar(9), velRichEditor::ssShift};

}  // namespace

// Enter repeats the line's list or quote prefix, counting numbers up, and adds an empty row with
// as many cells in a table. Tab steps through table cells, indents selected lines or inserts
// spaces; Shift+Tab does the reverse. A plain line, a selection or Shift leaves Enter unhandled.
TEST(MemoKeys, EnterAndTabOnTheMemo) {
  const TKeysCase cases[] = {
      {"bullet", "- item‸", kKeysEnter, true, "- item\n- ‸"},
      {"indented star", "  * item‸", kKeysEnter, true, "  * item\n  * ‸"},
      {"nested quote", "> > quoted‸", kKeysEnter, true, "> > quoted\n> > ‸"},
      {"number 9 to 10", "9. x‸", kKeysEnter, true, "9. x\n10. ‸"},
      {"split a numbered item", "1. abc‸def", kKeysEnter, true, "1. abc\n2. ‸def"},
      {"empty item ends the list", "- a\n- ‸", kKeysEnter, true, "- a\n\n‸"},
      {"header row: below the separator", "| a‸ | b |\n| --- | --- |\n| x | y |", kKeysEnter, true,
          "| a | b |\n| --- | --- |\n| ‸ |  |\n| x | y |"},
      {"colon row is no separator here", "| a‸ | b |\n| :--- | --- |", kKeysEnter, true,
          "| a | b |\n| ‸ |  |\n| :--- | --- |"},
      {"plain line", "text‸", kKeysEnter, false, "text‸"},
      {"shift enter", "- item‸", {13, QChar(13), velRichEditor::ssShift}, false, "- item‸"},
      {"enter over a selection", "- ⟦item⟧", kKeysEnter, false, "- ⟦item⟧"},
      {"tab to the next cell", "| ‸a | b |", kKeysTab, true, "| a | ⟦b⟧ |"},
      {"shift tab to the previous cell", "| a | ‸b |", kKeysShiftTab, true, "| ⟦a⟧ | b |"},
      {"tab in the last cell indents the row", "| a | b |\n| --- | --- |\n| x | ⟦y⟧ |", kKeysTab, true,
          "| a | b |\n| --- | --- |\n⟦    | x | y |⟧"},
      {"tab inserts four spaces", "ab‸c", kKeysTab, true, "ab    ‸c"},
      {"shift tab removes two spaces", "ab  ‸c", kKeysShiftTab, true, "ab‸c"},
      {"shift tab removes one tab only", "ab \t‸c", kKeysShiftTab, true, "ab ‸c"},
      {"shift tab with nothing to remove", "ab‸c", kKeysShiftTab, true, "ab‸c"},
      {"tab over three lines", "⟦a\nb\nc⟧", kKeysTab, true, "⟦    a\n    b\n    c⟧"},
      {"shift tab over lines", "⟦    a\n\tb\n  c⟧", kKeysShiftTab, true, "⟦a\nb\nc⟧"},
  };
  for (const TKeysCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelMemo memo;
    MemoTest::SetMarked(memo, QString::fromUtf8(c.Before));
    // KeyDown changes the key it is given, so it gets a copy and the table stays as written.
    TVelMemoKey key = c.Key;
    EXPECT_EQ(memo.KeyDown(key), c.Handled);
    EXPECT_EQ(MemoTest::Marked(memo), c.After);
    if (c.Handled) {
      // A handled key comes back as 0.
      EXPECT_EQ(key.Key, 0);
    }
    // This second memo holds the same text without the marks. Comparing with it tells a change of
    // the text, which must record a step, from a mere move of the selection, such as a Tab to the
    // next cell.
    TVelMemo before;
    MemoTest::SetMarked(before, QString::fromUtf8(c.Before));
    if (memo.Text() != before.Text()) {
      EXPECT_EQ(memo.UndoCount(), 1) << "each change is one step";
    }
    // SetMarked cleared the history, so a step found here comes from this key alone. Undoing it
    // must bring back the selection as well as the text.
    if (memo.UndoCount() > 0) {
      EXPECT_EQ(memo.UndoCount(), 1) << "one key, one undo step";
      memo.UndoDocumentChange();
      EXPECT_EQ(MemoTest::Marked(memo), c.Before);
    }
  }
}

// The calls build on each other, each starting from the text the one before left. Paragraph
// settings stand in braces at the end of the line, and the braces go away with the last setting.
TEST(MemoKeys, ShortcutsOnTheMemo) {
  TVelMemo memo;
  MemoTest::SetMarked(memo, QStringLiteral("Ab‸satz"));
  TVelMemoKey ctrlB{'B', QChar(), velRichEditor::ssCtrl};
  EXPECT_FALSE(memo.KeyDown(ctrlB)) << "bold needs a selection";
  TVelMemoKey ctrlM{'m', QChar(), velRichEditor::ssCtrl};
  EXPECT_TRUE(memo.KeyDown(ctrlM)) << "a lower-case letter counts as the upper-case one";
  EXPECT_EQ(memo.Text(), QStringLiteral("Absatz {indent=24}"));
  TVelMemoKey ctrlShiftM{'M', QChar(), velRichEditor::ssCtrl | velRichEditor::ssShift};
  EXPECT_TRUE(memo.KeyDown(ctrlShiftM));
  EXPECT_EQ(memo.Text(), QStringLiteral("Absatz"));
  // Alt makes it another key combination, so the memo leaves it alone although Ctrl+M is a
  // shortcut.
  TVelMemoKey ctrlAltM{'M', QChar(), velRichEditor::ssCtrl | velRichEditor::ssAlt};
  EXPECT_FALSE(memo.KeyDown(ctrlAltM));
  TVelMemoKey ctrlQ{'Q', QChar(), velRichEditor::ssCtrl};
  EXPECT_FALSE(memo.KeyDown(ctrlQ));
  TVelMemoKey ctrl5{'5', QChar(), velRichEditor::ssCtrl};
  EXPECT_TRUE(memo.KeyDown(ctrl5));
  EXPECT_EQ(memo.Text(), QStringLiteral("Absatz {spacing=1.5}"));
  TVelMemoKey ctrlE{'E', QChar(), velRichEditor::ssCtrl};
  EXPECT_TRUE(memo.KeyDown(ctrlE));
  // The new setting joins the braces that are already there and is written before the spacing, not
  // in a second pair.
  EXPECT_EQ(memo.Text(), QStringLiteral("Absatz {align=center spacing=1.5}"));
}

// Runs the keys through a real window. A key press the memo does not accept travels on to its
// parent, the window, where FPassed sees it; a press the memo uses up never gets there.
class MemoWidgetKeys : public ::testing::Test {
protected:
  void SetUp() override {
    // The application has to exist before the first widget is made.
    MemoTest::EnsureMemoApplication();
    FWindow = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(FWindow.get());
    FMemo = new TVelMemoWidget(FWindow.get());
    // A second widget that accepts Tab focus gives the focus somewhere to go, without which a Tab
    // leaving the memo could not be noticed.
    FOther = new QWidget(FWindow.get());
    FOther->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(FMemo);
    layout->addWidget(FOther);
    FWindow->installEventFilter(&FPassed);
    FWindow->resize(400, 300);
    FWindow->show();
    FWindow->activateWindow();
    // A widget has the keyboard focus only while its window is active, so setFocus has to wait for
    // this.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(FWindow.get()));
    FMemo->setFocus();
    ASSERT_TRUE(FMemo->hasFocus());
  }

  // Setting a marked text also clears the history, so undo counts in the tests run from the last
  // Set.
  void Set(const char* AMarked) { MemoTest::SetMarked(FMemo->Memo(), QString::fromUtf8(AMarked)); }
  std::string Marked() { return MemoTest::Marked(FMemo->Memo()); }

  // Counts the key presses that the memo passed on to its parent.
  class TPassedKeys : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* AEvent) override {
      // QTest presses the modifier keys first: only the key itself counts.
      if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_B) ++Count;
      // Returning false lets the event continue to the window; the filter only watches.
      return false;
    }
    int Count = 0;
  } FPassed;
  // Owns the memo and the other widget as Qt children, so the plain pointers below need no delete.
  // It is declared after FPassed and therefore destroyed before it, which keeps the filter alive
  // as long as the window.
  std::unique_ptr<QWidget> FWindow;
  TVelMemoWidget* FMemo = nullptr;
  QWidget* FOther = nullptr;
};

// Each typed character is a step of its own, so one Ctrl+Z turns "ab" into "a". Ctrl+Y and
// Ctrl+Shift+Z both redo.
TEST_F(MemoWidgetKeys, TypedTextIsOneStepPerChange) {
  Set("‸");
  QTest::keyClicks(FMemo, QStringLiteral("ab"));
  EXPECT_EQ(Marked(), "ab‸");
  EXPECT_EQ(FMemo->Memo().UndoCount(), 2);
  QTest::keyClick(FMemo, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Marked(), "a‸");
  QTest::keyClick(FMemo, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Marked(), "ab‸");
  QTest::keyClick(FMemo, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(FMemo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Marked(), "ab‸");
}

TEST_F(MemoWidgetKeys, CtrlBReachesQtWithoutSelectionAndTogglesBoldWithOne) {
  Set("ein Wo‸rt");
  QTest::keyClick(FMemo, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(FPassed.Count, 1) << "Qt's handling saw the key and passed it on";
  EXPECT_EQ(FMemo->Memo().Text(), QStringLiteral("ein Wort"));
  Set("ein ⟦Wort⟧");
  QTest::keyClick(FMemo, Qt::Key_B, Qt::ControlModifier);
  // The count stays at 1 from the first press, so this press was used up by the memo.
  EXPECT_EQ(FPassed.Count, 1);
  // The selection keeps its start 4 and length 4. With the two stars put in front of the word,
  // those four characters are now "**Wo".
  EXPECT_EQ(Marked(), "ein ⟦**Wo⟧rt**");
  EXPECT_EQ(FMemo->Memo().UndoCount(), 1);
}

TEST_F(MemoWidgetKeys, ListIndentAndEnterKeys) {
  Set("Pun‸kt");
  QTest::keyClick(FMemo, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Marked(), "⟦- Punkt⟧");
  // "- Punkt" has seven characters, so this drops the selection and puts the caret at the end,
  // where Enter can continue the list.
  FMemo->Memo().SetSelection(7, 0);
  QTest::keyClick(FMemo, Qt::Key_Return);
  EXPECT_EQ(Marked(), "- Punkt\n- ‸");
  // Key_Enter is the key on the number pad and must act like Key_Return. The item is still empty,
  // so its marker is removed and the list ends.
  QTest::keyClick(FMemo, Qt::Key_Enter);
  EXPECT_EQ(Marked(), "- Punkt\n\n‸");
  // One step each for making the list, continuing it and ending it.
  EXPECT_EQ(FMemo->Memo().UndoCount(), 3);
  Set("Abs‸atz");
  QTest::keyClick(FMemo, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(FMemo->Memo().Text(), QStringLiteral("Absatz {indent=24}"));
  QTest::keyClick(FMemo, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(FMemo->Memo().Text(), QStringLiteral("Absatz"));
  // Shift+Enter and Enter over a selection: a plain line break, one block more.
  Set("- item‸");
  QTest::keyClick(FMemo, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Marked(), "- item\n‸");
  // Two blocks show a real new line. A line separator character, which Qt's text controls insert
  // for Shift+Enter by default, would stay within one block and leave the count at 1.
  EXPECT_EQ(FMemo->document()->blockCount(), 2);
  Set("- ⟦item⟧");
  QTest::keyClick(FMemo, Qt::Key_Return);
  EXPECT_EQ(Marked(), "- \n‸");
  // Removing the selected word and adding the line break count as one step together.
  EXPECT_EQ(FMemo->Memo().UndoCount(), 1);
}

TEST_F(MemoWidgetKeys, TabStaysInTheMemo) {
  Set("| ‸a | b |\n| --- | --- |\n| x | y |");
  QTest::keyClick(FMemo, Qt::Key_Tab);
  EXPECT_TRUE(FMemo->hasFocus());
  EXPECT_EQ(Marked(), "| a | ⟦b⟧ |\n| --- | --- |\n| x | y |");
  // From the last header cell Tab skips the separator row and selects "x" in the first row below
  // it.
  QTest::keyClick(FMemo, Qt::Key_Tab);
  EXPECT_EQ(Marked(), "| a | b |\n| --- | --- |\n| ⟦x⟧ | y |");
  // Qt reports Shift+Tab as Key_Backtab, not as Tab with a modifier, so the widget has to treat it
  // as the memo's Tab with Shift.
  QTest::keyClick(FMemo, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Marked(), "| a | ⟦b⟧ |\n| --- | --- |\n| x | y |");
  Set("⟦a\nb\nc⟧");
  QTest::keyClick(FMemo, Qt::Key_Tab);
  EXPECT_EQ(Marked(), "⟦    a\n    b\n    c⟧");
  QTest::keyClick(FMemo, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Marked(), "⟦a\nb\nc⟧");
  // The last Set cleared the history, so these two steps are the indent and its reversal, one for
  // all three lines each time.
  EXPECT_EQ(FMemo->Memo().UndoCount(), 2);
}

// The selected "- item" would turn bold with Ctrl+B or be replaced by Enter in a writable memo, so
// the unchanged text and the empty history show that neither key had an effect.
TEST_F(MemoWidgetKeys, ReadOnlyMemoPassesEveryKeyToQt) {
  Set("⟦- item⟧");
  FMemo->setReadOnly(true);
  QTest::keyClick(FMemo, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(FMemo, Qt::Key_Return);
  EXPECT_EQ(FMemo->Memo().Text(), QStringLiteral("- item"));
  EXPECT_EQ(FMemo->Memo().UndoCount(), 0);
  // Tab moves the focus on, as in any read-only text view.
  QTest::keyClick(FMemo, Qt::Key_Tab);
  EXPECT_EQ(FMemo->Memo().Text(), QStringLiteral("- item"));
  EXPECT_FALSE(FMemo->hasFocus());
}
