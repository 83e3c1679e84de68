// The QPlainTextEdit memo's buffer against the plain one: positions in memo units (a line
// break counts two), the text joined by CR LF, replacements over line breaks, and the
// history recorded from the widget's own change events.

#include "velRichEditor/Memo/MemoWidget.h"

#include "velRichEditor/Memo/RichEditorActions.h"

#include "MemoTestSupport.h"
#include "MemoWidgetSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>

#include <gtest/gtest.h>

using velRichEditor::IVelMemoBuffer;
using velRichEditor::TVelMemo;
using velRichEditor::TVelMemoWidget;

namespace {

// The same checks on any buffer.
void CheckMemoBufferPositions(TVelMemo& AMemo) {
  AMemo.AssignText(QStringLiteral("ab\ncd\r\n\nef"));
  EXPECT_EQ(AMemo.Text(), QStringLiteral("ab\r\ncd\r\n\r\nef"));
  struct TCase {
    int Start;
    int Length;
    const char* Marked;
  };
  const TCase cases[] = {
      {1, 0, "a‸b\ncd\n\nef"},
      {5, 0, "ab\nc‸d\n\nef"},          // after one line break
      {11, 0, "ab\ncd\n\ne‸f"},         // after three
      {8, 0, "ab\ncd\n‸\nef"},          // the empty line
      {12, 0, "ab\ncd\n\nef‸"},         // the very end
      {1, 4, "a⟦b\nc⟧d\n\nef"},         // over a line break
      {0, 12, "⟦ab\ncd\n\nef⟧"},
      {40, 0, "ab\ncd\n\nef‸"},         // clamped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Marked);
    AMemo.SetSelection(c.Start, c.Length);
    EXPECT_EQ(MemoTest::Marked(AMemo), c.Marked);
  }
  AMemo.SetSelection(12, 0);
  EXPECT_EQ(AMemo.SelStart(), 12);
  // A replacement over a line break and one that brings line breaks of all kinds.
  AMemo.ReplaceText(1, 4, QStringLiteral("X"));
  EXPECT_EQ(MemoTest::Marked(AMemo), "aX‸d\n\nef");
  AMemo.ReplaceText(0, 0, QStringLiteral("1\n2\r3\r\n"));
  EXPECT_EQ(AMemo.Text(), QStringLiteral("1\r\n2\r\n3\r\naXd\r\n\r\nef"));
  EXPECT_EQ(AMemo.SelStart(), 9);
}

}  // namespace

TEST(MemoBuffer, PlainBufferPositions) {
  TVelMemo memo;
  CheckMemoBufferPositions(memo);
}

TEST(MemoBuffer, WidgetBufferPositionsAsThePlainOne) {
  MemoTest::EnsureMemoApplication();
  TVelMemoWidget widget;
  CheckMemoBufferPositions(widget.Memo());
  EXPECT_EQ(widget.document()->blockCount(), 6);
  // The Qt cursor of memo position 11 ("e|f" on the fourth line): Qt position 8 in block 3.
  widget.Memo().AssignText(QStringLiteral("ab\ncd\n\nef"));
  widget.Memo().SetSelection(11, 0);
  EXPECT_EQ(widget.textCursor().position(), 8);
  EXPECT_EQ(widget.textCursor().block().blockNumber(), 3);
}

TEST(MemoBuffer, WidgetHistoryFollowsItsChangeEvents) {
  MemoTest::EnsureMemoApplication();
  TVelMemoWidget widget;
  TVelMemo& memo = widget.Memo();
  widget.insertPlainText(QStringLiteral("eins"));
  widget.insertPlainText(QStringLiteral("\nzwei"));
  EXPECT_EQ(memo.Text(), QStringLiteral("eins\r\nzwei"));
  EXPECT_EQ(memo.UndoCount(), 2);
  memo.UndoDocumentChange();
  EXPECT_EQ(MemoTest::Marked(memo), "eins‸");
  // An action on the widget is one step, and Qt's own undo stays off.
  memo.SetSelection(0, 4);
  velRichEditor::TVelRichEditorActions(&memo).ApplyBold();
  EXPECT_EQ(memo.Text(), QStringLiteral("**eins**"));
  EXPECT_EQ(memo.UndoCount(), 2);
  EXPECT_FALSE(widget.document()->isUndoAvailable());
  memo.UndoDocumentChange();
  EXPECT_EQ(memo.Text(), QStringLiteral("eins"));
}

TEST(MemoBuffer, WidgetClipboardCommandsAreOneStepEach) {
  MemoTest::EnsureMemoApplication();
  TVelMemoWidget widget;
  TVelMemo& memo = widget.Memo();
  MemoTest::SetMarked(memo, QStringLiteral("⟦ab⟧\ncd"));
  velRichEditor::TVelRichEditorActions actions(&memo);
  actions.CutToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
  EXPECT_TRUE(actions.CanPaste());
  memo.SetSelection(static_cast<int>(memo.Text().size()), 0);
  actions.PasteFromClipboard();
  EXPECT_EQ(memo.Text(), QStringLiteral("\r\ncdab"));
  EXPECT_EQ(memo.UndoCount(), 2);
  // Pasted line breaks of any kind become lines.
  QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
  actions.PasteFromClipboard();
  EXPECT_EQ(memo.Text(), QStringLiteral("\r\ncdabx\r\ny"));
  EXPECT_EQ(memo.UndoCount(), 3);
}

TEST(MemoBuffer, ContextMenuOffersWhatCanActNow) {
  TVelMemo memo;
  auto clipboard = std::make_shared<MemoTest::TFakeClipboard>();
  memo.SetClipboard(clipboard);
  auto enabled = [&memo] {
    std::string states;
    for (const auto& item : velRichEditor::MemoMenuItems(memo)) states += item.Enabled ? '1' : '0';
    return states;
  };
  // Undo, redo, cut, copy, paste, delete, select all.
  EXPECT_EQ(enabled(), "0000000");
  memo.ReplaceText(0, 0, QStringLiteral("abc"));
  EXPECT_EQ(enabled(), "1000001");
  memo.SetSelection(0, 2);
  clipboard->Value = QStringLiteral("x");
  EXPECT_EQ(enabled(), "1011111");
  velRichEditor::RunMemoCommand(memo, velRichEditor::vmcDelete);
  EXPECT_EQ(MemoTest::Marked(memo), "‸c");
  velRichEditor::RunMemoCommand(memo, velRichEditor::vmcUndo);
  EXPECT_EQ(memo.Text(), QStringLiteral("abc"));
  EXPECT_EQ(enabled().substr(0, 2), "11");
  velRichEditor::TVelPlainMemoBuffer readOnly;
  readOnly.SetText(QStringLiteral("abc"));
  readOnly.SetReadOnly(true);
  TVelMemo viewer(readOnly);
  viewer.SetSelection(0, 1);
  EXPECT_EQ(velRichEditor::MemoUiText(nullptr, velRichEditor::MemoMenuItems(viewer)[0].GermanText).toStdString(),
      "Rückgängig");
  std::string states;
  for (const auto& item : velRichEditor::MemoMenuItems(viewer)) states += item.Enabled ? '1' : '0';
  EXPECT_EQ(states, "0001001") << "read-only: copy and select all only";
}
