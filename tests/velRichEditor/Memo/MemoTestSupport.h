#pragma once

// Memo states written as text: "‸" marks the caret, "⟦" and "⟧" the selection; lines
// are written with "\n" and stored with CR LF.

#include "velRichEditor/Memo/Memo.h"

#include <QString>

#include <string>

namespace MemoTest {

// Sets the memo's text and selection from the marked text, then clears the history.
inline void SetMarked(velRichEditor::TVelMemo& AMemo, const QString& AMarked) {
  QString text = velRichEditor::NormalizeMemoLineBreaks(AMarked);
  int start = -1;
  int end = -1;
  if (const qsizetype caret = text.indexOf(QChar(0x2038)); caret >= 0) {
    start = end = static_cast<int>(caret);
    text.remove(caret, 1);
  } else if (const qsizetype open = text.indexOf(QChar(0x27E6)); open >= 0) {
    text.remove(open, 1);
    const qsizetype close = text.indexOf(QChar(0x27E7));
    text.remove(close, 1);
    start = static_cast<int>(open);
    end = static_cast<int>(close);
  }
  AMemo.AssignText(text);
  if (start >= 0) AMemo.SetSelection(start, end - start);
  AMemo.ClearHistory();
}

// The memo's text with its selection marked, line breaks as "\n".
inline std::string Marked(const velRichEditor::TVelMemo& AMemo) {
  QString text = AMemo.Text();
  const int start = AMemo.SelStart();
  const int length = AMemo.SelLength();
  if (length == 0) {
    text.insert(start, QChar(0x2038));
  } else {
    text.insert(start + length, QChar(0x27E7));
    text.insert(start, QChar(0x27E6));
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.toStdString();
}

class TFakeClipboard final : public velRichEditor::IVelMemoClipboard {
public:
  bool HasText() const override { return !Value.trimmed().isEmpty(); }
  QString Text() const override { return Value; }
  void SetText(const QString& AText) override { Value = AText; }
  QString Value;
};

}
