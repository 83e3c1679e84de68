// The memo's own keys: formatting shortcuts, continuation of lists, quotes and pipe tables
// on Enter, and Tab and Shift+Tab for table cells and indentation. Every change made
// here is one undo step; formatting runs on a temporary actions object bound to the memo.

#include "velRichEditor/Memo/Memo.h"

#include "velRichEditor/Memo/RichEditorActions.h"
#include "velRichEditor/Memo/RichEditorActionsSupport.h"

#include <QRegularExpression>

#include <limits>

namespace velRichEditor {

namespace {

// A separator row for Enter: every cell, trimmed, is non-empty and dashes only (no
// alignment colons).
bool KeysIsPlainSeparatorRow(const QString& ALine) {
  // The range check comes first because only a pipe table line can be split into cells;
  // "|---|---|" passes, while "|:--|---|" fails at the colon.
  if (!IsMemoTableLine(ALine)) return false;
  const QStringList cells = SplitMemoTableCells(ALine);
  if (cells.isEmpty()) return false;
  for (const QString& cell : cells) {
    const QString trimmed = cell.trimmed();
    // A blank cell has no characters for the loop below to reject, so without this test an empty
    // row like the "|  |  |" that HandleEnter inserts would count as a separator.
    if (trimmed.isEmpty()) return false;
    for (QChar c : trimmed)
      if (c != u'-') return false;
  }
  return true;
}

}  // namespace

bool TVelMemo::KeyDown(TVelMemoKey& AKey) {
  // A read-only memo takes no key, not even Ctrl+A, and leaves all of them to the caller's default
  // handling.
  if (ReadOnly()) return false;
  // The handlers run in this order and stop at the first that takes the key. Ctrl+Enter therefore
  // passes HandleShortcut, which has no case for it, and is then declined by HandleEnter.
  const bool handled = HandleShortcut(AKey) || (AKey.Key == 13 && HandleEnter(AKey)) || (AKey.Key == 9 && HandleTab(AKey));
  if (handled) {
    AKey.Key = 0;
    AKey.KeyChar = QChar();
  }
  return handled;
}

bool TVelMemo::HandleShortcut(const TVelMemoKey& AKey) {
  // Ctrl with Alt is declined because Windows reports AltGr that way, and characters typed with it
  // must still reach the text.
  if (!(AKey.Shift & ssCtrl) || (AKey.Shift & ssAlt)) return false;
  const bool shift = (AKey.Shift & ssShift) != 0;
  std::uint16_t key = AKey.Key;
  // Lower-case letter codes are folded onto the upper-case ones of the switch, for example 98 (b)
  // to 66 (B).
  if (key >= u'a' && key <= u'z') key = static_cast<std::uint16_t>(key - 32);
  TVelRichEditorActions actions(this);
  switch (key) {
    case u'1': actions.SetCurrentBlockSingleSpacing(); return true;
    case u'5': actions.SetCurrentBlockWideSpacing(); return true;
    case u'A': SelectAll(); return true;
    case u'B':
    case u'I':
    case u'U':
      // These three act on selected text only. Without a selection the key stays unhandled,
      // whereas the block commands above and below need none.
      if (SelLength() <= 0) return false;
      if (key == u'B') actions.ApplyBold();
      else if (key == u'I') actions.ApplyItalic();
      else actions.ApplyUnderline();
      return true;
    case u'E': actions.AlignCurrentBlockCenter(); return true;
    case u'R': actions.AlignCurrentBlockRight(); return true;
    case u'L':
      if (shift) actions.ApplyBulletList();
      else actions.AlignCurrentBlockLeft();
      return true;
    case u'M':
      if (shift) actions.DecreaseCurrentBlockIndent();
      else actions.IncreaseCurrentBlockIndent();
      return true;
    // Undo and redo report the key as handled whether or not a step was there to take, so the
    // caller's default handling does not see it.
    case u'Y': RedoDocumentChange(); return true;
    case u'Z':
      if (shift) RedoDocumentChange();
      else UndoDocumentChange();
      return true;
    default: return false;
  }
}

bool TVelMemo::HandleEnter(const TVelMemoKey& AKey) {
  // A selection or any modifier leaves Enter to the caller, so Shift+Enter starts a new line
  // without continuing a list or table.
  if (SelLength() > 0 || (AKey.Shift & (ssShift | ssCtrl | ssAlt | ssCommand))) return false;
  const QString text = Text();
  const int caret = SelStart();
  const TVelMemoRange line = MemoLineRangeAt(text, caret, 0);
  const QString lineText = text.mid(line.Start, line.Length);

  if (IsMemoTableLine(lineText)) {
    // The new row normally goes below the caret's row. From a header row it goes below the
    // separator instead, because a row between "| A | B |" and "|---|---|" would tear the table's
    // head apart.
    TVelMemoRange anchor = line;
    TVelMemoRange next;
    if (!KeysIsPlainSeparatorRow(lineText) && NextMemoLineRange(text, line, next) &&
        KeysIsPlainSeparatorRow(text.mid(next.Start, next.Length)))
      anchor = next;
    const int cells = static_cast<int>(SplitMemoTableCells(lineText).size());
    if (cells == 0) return false;
    // Two cells give "|  |  |": one opening pipe, then two spaces and a pipe for each cell.
    const QString row = u'|' + QStringLiteral("  |").repeated(cells);
    InBatch([&] {
      FBuffer->Replace(anchor.End(), 0, QStringLiteral("\r\n") + row);
      // The 4 skips the CR LF, the pipe and the first space. With the anchor ending at 20, the
      // caret lands at 24, between the two spaces of the first cell.
      FBuffer->SetSelection(anchor.End() + 4, 0);
    });
    return true;
  }

  static const QRegularExpression bullet(QStringLiteral("^([ \\t]*[-*] )"));
  static const QRegularExpression quote(QStringLiteral("^([ \\t]*(?:> *)+)"));
  static const QRegularExpression number(QStringLiteral("^([ \\t]*)(\\d+)\\. "));
  QString prefix;
  qsizetype markerLength = 0;
  // The first pattern that matches decides, and its marker, indentation included, is repeated on
  // the next line. "  - > x" thus continues as a bullet and not as a quote.
  if (const QRegularExpressionMatch match = bullet.match(lineText); match.hasMatch()) {
    prefix = match.captured(1);
    markerLength = match.capturedLength(0);
  } else if (const QRegularExpressionMatch quoted = quote.match(lineText); quoted.hasMatch()) {
    prefix = quoted.captured(1);
    markerLength = quoted.capturedLength(0);
  } else if (const QRegularExpressionMatch numbered = number.match(lineText); numbered.hasMatch()) {
    bool ok = false;
    const int value = numbered.captured(2).toInt(&ok);
    // Digits that do not fit an int, and the largest int itself, are declined since no next number
    // can be formed. Otherwise "  9. x" continues with "  10. ".
    if (!ok || value == std::numeric_limits<int>::max()) return false;
    prefix = numbered.captured(1) + QString::number(value + 1) + QStringLiteral(". ");
    markerLength = numbered.capturedLength(0);
  } else {
    return false;
  }
  const QString item = lineText.mid(markerLength).trimmed();
  if (!item.isEmpty()) {
    InBatch([&] {
      // The break goes in at the caret, so the rest of the line moves into the new item: "- ab"
      // and "- cd" result from Enter in the middle of "- abcd".
      FBuffer->Replace(caret, 0, QStringLiteral("\r\n") + prefix);
      FBuffer->SetSelection(caret + 2 + static_cast<int>(prefix.size()), 0);
    });
  } else {
    InBatch([&] {
      // Enter on an item without text ends the list. The marker line becomes an empty line and the
      // caret moves to the line after it: a "- " at 10 to 12 is replaced by a break, and the caret
      // goes to 12.
      FBuffer->Replace(line.Start, line.Length, QStringLiteral("\r\n"));
      FBuffer->SetSelection(line.Start + 2, 0);
    });
  }
  return true;
}

bool TVelMemo::HandleTab(const TVelMemoKey& AKey) {
  const bool back = (AKey.Shift & ssShift) != 0;
  const int start = SelStart();
  const int length = SelLength();
  {
    TVelRichEditorActions actions(this);
    if (back) actions.MoveToPreviousTableCell();
    else actions.MoveToNextTableCell();
    // The cell moves return nothing here, so a changed selection is the sign that one took place.
    // If it is unchanged, Tab goes on to indentation.
    if (SelStart() != start || SelLength() != length) return true;
  }
  const QString text = Text();
  if (length <= 0) {
    if (back) {
      const TVelMemoRange line = MemoLineRangeAt(text, start, 0);
      int removed = 0;
      // Shift+Tab removes one tab or up to four spaces directly before the caret, never past the
      // line start. Six spaces leave two.
      if (start > line.Start && text[start - 1] == u'\t') {
        removed = 1;
      } else {
        while (removed < 4 && start - removed > line.Start && text[start - removed - 1] == u' ') ++removed;
      }
      if (removed > 0)
        InBatch([&] {
          FBuffer->Replace(start - removed, removed, QString());
          FBuffer->SetSelection(start - removed, 0);
        });
      // The key counts as handled even if nothing was removed; in that case no batch is opened.
      return true;
    }
    InBatch([&] {
      FBuffer->Replace(start, 0, QStringLiteral("    "));
      FBuffer->SetSelection(start + 4, 0);
    });
    return true;
  }
  const TVelMemoRange range = MemoLineRangeAt(text, start, length);
  if (range.Length <= 0) return false;
  QStringList lines = text.mid(range.Start, range.Length).split(QStringLiteral("\r\n"));
  for (QString& line : lines) {
    if (!back) {
      // Every line of the range gets four spaces, empty ones included; Shift+Tab below takes off
      // one leading tab or at most four leading spaces per line.
      line.prepend(QStringLiteral("    "));
    } else if (line.startsWith(u'\t')) {
      line.remove(0, 1);
    } else {
      int spaces = 0;
      while (spaces < 4 && spaces < line.size() && line[spaces] == u' ') ++spaces;
      line.remove(0, spaces);
    }
  }
  const QString replaced = lines.join(QStringLiteral("\r\n"));
  InBatch([&] {
    FBuffer->Replace(range.Start, range.Length, replaced);
    // The rewritten lines stay selected, so pressing Tab or Shift+Tab again works on the same
    // lines.
    FBuffer->SetSelection(range.Start, static_cast<int>(replaced.size()));
  });
  return true;
}

}
