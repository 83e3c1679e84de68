// Key editing on the preview: every key works on the markup text itself. Typing, deleting
// and pasting replace stretches of it (one undo step of the editor each); Enter continues
// list items, quotes, numbered items and table rows; Tab moves between table cells or
// indents lines; the formatting shortcuts run on the bound editor.

#include "DocumentPreview.h"

#include "PreviewText.h"

#include "velRichEditor/Memo/MemoWidget.h"
#include "velRichEditor/Memo/RichEditorActions.h"

#include <QRegularExpression>

namespace velRichEditor {

namespace {

// The values are the Windows virtual-key codes that ProcessSurfaceKey switches on. Letter keys
// have the codes of their capitals there, so the same switch can test them as character literals
// such as 'A' (65).
constexpr std::uint16_t kPreviewKeyBackspace = 8;
constexpr std::uint16_t kPreviewKeyTab = 9;
constexpr std::uint16_t kPreviewKeyEnter = 13;
constexpr std::uint16_t kPreviewKeyEscape = 27;
constexpr std::uint16_t kPreviewKeyPageUp = 33;
constexpr std::uint16_t kPreviewKeyPageDown = 34;
constexpr std::uint16_t kPreviewKeyEnd = 35;
constexpr std::uint16_t kPreviewKeyHome = 36;
constexpr std::uint16_t kPreviewKeyLeft = 37;
constexpr std::uint16_t kPreviewKeyUp = 38;
constexpr std::uint16_t kPreviewKeyRight = 39;
constexpr std::uint16_t kPreviewKeyDown = 40;
constexpr std::uint16_t kPreviewKeyInsert = 45;
constexpr std::uint16_t kPreviewKeyDelete = 46;
// Enter at a line end puts this character on the new line as a placeholder; the next insertion at
// its offset replaces it.
constexpr QChar kPreviewZeroWidthSpace(0x200B);

bool PreviewKeyIsLineBreak(QChar AChar) { return AChar == u'\r' || AChar == u'\n'; }

}  // namespace

// The lambda captures nothing and works on the preview handed to it. Its result says whether the
// key was consumed; false leaves it to whatever handling follows.
void TVelDocumentPreview::UseKeyEditing() {
  SetSurfaceKeyHandler([](TVelDocumentPreview& APreview, TVelMemoKey& AKey) {
    return APreview.ProcessSurfaceKey(AKey.Key, AKey.KeyChar, AKey.Shift);
  });
}

// Control characters and DEL are refused, and so is Ctrl on its own. Ctrl together with Alt
// passes, because AltGr arrives as that pair and types characters such as '@' on many keyboard
// layouts.
bool TVelDocumentPreview::IsPrintableKey(QChar AChar, std::uint8_t AShift) {
  if (AChar.unicode() < 32 || AChar.unicode() == 127) return false;
  return !((AShift & ssCtrl) && !(AShift & ssAlt));
}

// A line holding a single '|' passes both tests, so callers that count cells must cope with fewer
// than two pipes.
bool TVelDocumentPreview::IsTableRowLine(const QString& ALine) {
  const QString line = ALine.trimmed();
  return line.startsWith(u'|') && line.endsWith(u'|');
}

// Needs at least one cell made of dashes with optional colons at its ends: "|---|:-:|" matches, "|
// a |" does not.
bool TVelDocumentPreview::IsTableSeparatorLine(const QString& ALine) {
  static const QRegularExpression pattern(QStringLiteral("^\\|(\\s*:?-+:?\\s*\\|)+$"));
  return pattern.match(ALine.trimmed()).hasMatch();
}

// Creates the clipboard on first use. FClipboard keeps ownership, so callers borrow the pointer
// and must not delete it.
IVelMemoClipboard* TVelDocumentPreview::ActiveClipboard() const {
  if (!FClipboard) FClipboard = CreateQtMemoClipboard();
  return FClipboard.get();
}

void TVelDocumentPreview::CopySurfaceSelection() {
  if (SurfaceSelLength() <= 0) return;
  if (IVelMemoClipboard* clipboard = ActiveClipboard())
    clipboard->SetText(FSurfaceText.mid(SurfaceSelStart(), SurfaceSelLength()));
}

QString TVelDocumentPreview::ClipboardText() const {
  IVelMemoClipboard* clipboard = ActiveClipboard();
  if (clipboard == nullptr || !clipboard->HasText()) return {};
  QString text = clipboard->Text();
  // The order matters: pairs are folded first, then lone carriage returns, then all breaks become
  // "\r\n". If the lone '\r' were replaced first, a pair would turn into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text;
}

// Returns the end of the selection that stays put while the other end moves. With start 5 and
// length 4, an anchor at 9 gives 9, and an anchor at 5 gives 5. Without a selection both ends are
// the caret.
int TVelDocumentPreview::FixedSelectionEnd() const {
  const int start = SurfaceSelStart();
  const int length = SurfaceSelLength();
  if (length == 0) return CaretPosition();
  if (FSurfaceSelectionAnchor > start && FSurfaceSelectionAnchor >= start + length) return start + length;
  return start;
}

// The target is clamped to the text, so callers may pass offsets that lie outside it. Extending
// keeps the fixed end and moves the other; otherwise the selection collapses at the target.
void TVelDocumentPreview::MoveSurfaceCaret(int ATarget, bool AExtend) {
  const int target = std::clamp(ATarget, 0, static_cast<int>(FSurfaceText.size()));
  if (AExtend) {
    SelectSurfaceRange(FixedSelectionEnd(), target, true);
    return;
  }
  FSurfaceSelectionAnchor = target;
  SetSurfaceSelection(target, 0, true);
}

// Gives the number of characters an insertion has to replace: the whole selection, or 1 for a
// placeholder standing at AOffset, or 0.
int TVelDocumentPreview::ZeroWidthPlaceholderLength(int AOffset) const {
  if (SurfaceSelLength() > 0) return SurfaceSelLength();
  return AOffset >= 0 && AOffset < FSurfaceText.size() && FSurfaceText.at(AOffset) == kPreviewZeroWidthSpace ? 1 : 0;
}

void TVelDocumentPreview::InsertSurfaceText(const QString& AText) {
  // The start is read before the replacement, since the caret position afterwards is computed from
  // the old start plus the length of the new text.
  const int start = SurfaceSelStart();
  ReplaceSurfaceRange(start, ZeroWidthPlaceholderLength(start), AText, true);
  MoveSurfaceCaret(start + static_cast<int>(AText.size()), false);
}

void TVelDocumentPreview::DeleteSurfaceRange(int AStart, int ACount) {
  ReplaceSurfaceRange(AStart, ACount, QString(), true);
  MoveSurfaceCaret(AStart, false);
}

// Skips a whole run of breaks, so blank lines are passed over: in "a\r\n\r\nb" the result from
// offset 0 is 5. On the last line it is the text size.
int TVelDocumentPreview::NextLineStart(int AOffset) const {
  int offset = PreviewText::LineEndOffset(FSurfaceText, AOffset);
  while (offset < FSurfaceText.size() && PreviewKeyIsLineBreak(FSurfaceText.at(offset))) ++offset;
  return offset;
}

// Inside a line this is the line's own start. At a line start it goes back over all breaks to the
// start of the line before them: in "ab\r\n\r\ncd" offset 7 gives 6, and offset 6 gives 0.
int TVelDocumentPreview::ParagraphStartBefore(int AOffset) const {
  const int lineStart = PreviewText::LineStartOffset(FSurfaceText, AOffset);
  if (lineStart < AOffset) return lineStart;
  int offset = lineStart;
  while (offset > 0 && PreviewKeyIsLineBreak(FSurfaceText.at(offset - 1))) --offset;
  if (offset <= 0) return 0;
  return PreviewText::LineStartOffset(FSurfaceText, offset);
}

// Positions inside the removed stretch collapse to its start. For 4 characters removed at 10,
// position 9 stays, 12 becomes 10 and 15 becomes 11.
int TVelDocumentPreview::ShiftPositionForDelete(int APosition, int AAt, int ACount) {
  if (APosition <= AAt) return APosition;
  if (APosition > AAt + ACount) return APosition - ACount;
  return AAt;
}

// A position exactly at the insertion point moves too, so it stays in front of the same character:
// 10 becomes 14 when 4 characters go in at 10.
int TVelDocumentPreview::ShiftPositionForInsert(int APosition, int AAt, int ACount) {
  return APosition >= AAt ? APosition + ACount : APosition;
}

// Takes Ctrl without Alt, and only with an editor bound. Unlisted keys return false before any
// state is exchanged, which lets Ctrl+A, C, V and X reach the switch in ProcessSurfaceKey.
bool TVelDocumentPreview::HandleShortcut(std::uint16_t AKey, std::uint8_t AShift) {
  if (FEditor == nullptr || !(AShift & ssCtrl) || (AShift & ssAlt)) return false;
  // Every shortcut here changes the text: a read-only view leaves them to its ordinary
  // key handling.
  if (IsReadOnly()) return false;
  const std::uint16_t key = AKey >= 'a' && AKey <= 'z' ? static_cast<std::uint16_t>(AKey - 32) : AKey;
  const bool shift = (AShift & ssShift) != 0;
  std::function<void(TVelRichEditorActions&)> command;
  bool history = false;
  switch (key) {
    case '1': command = [](TVelRichEditorActions& A) { A.SetCurrentBlockSingleSpacing(); }; break;
    case '5': command = [](TVelRichEditorActions& A) { A.SetCurrentBlockWideSpacing(); }; break;
    case 'B': command = [](TVelRichEditorActions& A) { A.ApplyBold(); }; break;
    case 'E': command = [](TVelRichEditorActions& A) { A.AlignCurrentBlockCenter(); }; break;
    case 'I': command = [](TVelRichEditorActions& A) { A.ApplyItalic(); }; break;
    case 'L':
      // Each lambda has a type of its own; the explicit std::function gives both branches a common
      // one.
      command = shift ? std::function<void(TVelRichEditorActions&)>([](TVelRichEditorActions& A) { A.ApplyBulletList(); })
                      : [](TVelRichEditorActions& A) { A.AlignCurrentBlockLeft(); };
      break;
    case 'M':
      command = shift ? std::function<void(TVelRichEditorActions&)>(
                            [](TVelRichEditorActions& A) { A.DecreaseCurrentBlockIndent(); })
                      : [](TVelRichEditorActions& A) { A.IncreaseCurrentBlockIndent(); };
      break;
    case 'R': command = [](TVelRichEditorActions& A) { A.AlignCurrentBlockRight(); }; break;
    case 'U': command = [](TVelRichEditorActions& A) { A.ApplyUnderline(); }; break;
    case 'Z':
    case 'Y': history = true; break;
    default: return false;
  }
  // The commands work on the bound editor and not on FSurfaceText, so the state is pushed before
  // the command runs and the result is pulled back after it.
  PushEditorState(false);
  if (history) {
    // Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y both redo.
    if (key == 'Z' && !shift)
      FEditor->UndoDocumentChange();
    else
      FEditor->RedoDocumentChange();
  } else {
    TVelRichEditorActions actions(FEditor);
    command(actions);
  }
  PullEditorState();
  FSurfaceFocused = true;
  return true;
}

// Handles only a bare Enter without a selection. A false result makes the caller insert an
// ordinary line break.
bool TVelDocumentPreview::ContinueStructureOnEnter(std::uint8_t AShift) {
  if (SurfaceSelLength() != 0 || (AShift & (ssShift | ssCtrl | ssAlt | ssCommand))) return false;
  const int caret = CaretPosition();
  const int lineStart = PreviewText::LineStartOffset(FSurfaceText, caret);
  const int lineEnd = PreviewText::LineEndOffset(FSurfaceText, caret);
  const QString line = FSurfaceText.mid(lineStart, lineEnd - lineStart);

  if (IsTableRowLine(line)) {
    const int pipes = static_cast<int>(line.count(u'|'));
    // A row has one cell fewer than pipes: "|a|b|" has three pipes and is followed by "|  |  |". A
    // lone '|' counts as one cell.
    const int cells = pipes >= 2 ? pipes - 1 : 1;
    const QString row = QStringLiteral("|") + QStringLiteral("  |").repeated(cells);
    int at = lineEnd;
    const int next = NextLineStart(caret);
    if (next < FSurfaceText.size()) {
      const int nextEnd = PreviewText::LineEndOffset(FSurfaceText, next);
      // When the separator follows, the caret is in the header row. The new row then goes below
      // the separator, because a row between the two would break up the table.
      if (IsTableSeparatorLine(FSurfaceText.mid(next, nextEnd - next))) at = nextEnd;
    }
    ReplaceSurfaceRange(at, 0, QStringLiteral("\r\n") + row, true);
    // Steps over the line break (2), the first pipe and one space, which puts the caret between
    // the two spaces of the first cell.
    MoveSurfaceCaret(at + 4, false);
    return true;
  }

  // White space is required after the marker, so a line starting with "**bold**" is not taken for
  // a list item. The quote pattern captures nested markers whole, such as "> > ".
  static const QRegularExpression bullet(QStringLiteral("^(\\s*[-*+]\\s+)(.*)$"));
  static const QRegularExpression quote(QStringLiteral("^(\\s*(?:>\\s*)+)(.*)$"));
  static const QRegularExpression numbered(QStringLiteral("^(\\s*)(\\d+)(\\.\\s+)(.*)$"));
  QString prefix;
  QString content;
  if (const QRegularExpressionMatch m = bullet.match(line); m.hasMatch()) {
    prefix = m.captured(1);
    content = m.captured(2);
  } else if (const QRegularExpressionMatch m = quote.match(line); m.hasMatch()) {
    prefix = m.captured(1);
    content = m.captured(2);
  } else if (const QRegularExpressionMatch m = numbered.match(line); m.hasMatch()) {
    bool ok = false;
    const qlonglong number = m.captured(2).toLongLong(&ok);
    // "9. x" is continued with "10. ", keeping indentation and spacing. Digits too long for a
    // 64-bit number count as 0, so the next item becomes 1.
    prefix = m.captured(1) + QString::number((ok ? number : 0) + 1) + m.captured(3);
    content = m.captured(4);
  } else {
    return false;
  }
  // Enter on an item without content ends the structure: the marker is removed and the caret stays
  // on the emptied line.
  if (content.trimmed().isEmpty()) {
    ReplaceSurfaceRange(lineStart, lineEnd - lineStart, QString(), true);
    MoveSurfaceCaret(lineStart, false);
    return true;
  }
  // The break goes in at the caret, so the text right of it moves into the new item: "- abcd"
  // split after "ab" gives "- ab" and "- cd".
  const QString inserted = QStringLiteral("\r\n") + prefix;
  ReplaceSurfaceRange(caret, 0, inserted, true);
  MoveSurfaceCaret(caret + static_cast<int>(inserted.size()), false);
  return true;
}

// Works on a document parsed from the current markup. It returns false when no cell is selected or
// when Shift+Tab is pressed in the first cell, and the caller then falls back to indenting.
bool TVelDocumentPreview::MoveToAdjacentCell(int ADirection) {
  if (ADirection == 0) return false;
  std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
  const auto& blocks = document->Blocks();
  for (int b = 0; b < static_cast<int>(blocks.size()); ++b) {
    TVelRichBlock& block = *blocks[static_cast<std::size_t>(b)];
    if (block.Kind() != TVelRichBlockKind::vrbkTable) continue;
    int row = 0;
    int column = 0;
    if (!FindSelectedCell(b, block, row, column)) continue;
    if (block.Rows().empty()) return false;
    const int width = std::max<int>(1, static_cast<int>(block.Rows()[static_cast<std::size_t>(row)].size()));
    if (ADirection < 0) {
      if (column > 0) {
        --column;
      } else if (row > 0) {
        --row;
        // Rows may differ in length, so the last column is taken from the row moved to.
        column = std::max<int>(0, static_cast<int>(block.Rows()[static_cast<std::size_t>(row)].size()) - 1);
      } else {
        return false;
      }
    } else if (column + 1 < width) {
      ++column;
    } else {
      ++row;
      column = 0;
      // Tab in the last cell appends an empty row as wide as the current one: from row 1, column 2
      // of a 2 by 3 table it goes to row 2, column 0.
      if (row >= static_cast<int>(block.Rows().size())) {
        QStringList empty;
        for (int i = 0; i < width; ++i) empty << QString();
        block.AddTableRow(empty);
      }
    }
    // The change is applied before the range is looked up, because the cell's offsets must refer
    // to the rewritten markup.
    ApplyDocumentChange(document.get());
    TPreviewSourceRange range;
    if (TryGetCellSourceRange({3, b, row, column}, range)) SelectSurfaceRange(range.Start, range.Start + range.Length, true);
    return true;
  }
  return false;
}

bool TVelDocumentPreview::IndentSelectedLines(bool AOutdent) {
  QString text = FSurfaceText;
  const int start = SurfaceSelStart();
  int end = start;
  if (SurfaceSelLength() > 0) {
    end = SurfaceSelEnd();
    // A selection that ends just after a line break must not take in the line that follows it.
    if (end > start && PreviewKeyIsLineBreak(text.at(end - 1))) --end;
  }
  // The line starts are collected before the text changes. Runs of breaks are skipped, so blank
  // lines between the selected ones stay as they are.
  std::vector<int> starts;
  int lineStart = PreviewText::LineStartOffset(text, start);
  while (lineStart <= end) {
    starts.push_back(lineStart);
    int next = PreviewText::LineEndOffset(text, lineStart);
    if (next >= text.size()) break;
    while (next < text.size() && PreviewKeyIsLineBreak(text.at(next))) ++next;
    if (next > end) break;
    lineStart = next;
  }
  int fixedEnd = FixedSelectionEnd();
  int caret = CaretPosition();
  bool changed = false;
  // Going from the last line to the first keeps the offsets still to be handled valid, since each
  // change only moves text behind it.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    const int at = *it;
    if (!AOutdent) {
      text.insert(at, QStringLiteral("    "));
      fixedEnd = ShiftPositionForInsert(fixedEnd, at, 4);
      caret = ShiftPositionForInsert(caret, at, 4);
      changed = true;
      continue;
    }
    int count = 0;
    // Outdenting takes one tab or up to four spaces: a line with two leading spaces loses just
    // those two.
    if (at < text.size() && text.at(at) == u'\t') {
      count = 1;
    } else {
      while (count < 4 && at + count < text.size() && text.at(at + count) == u' ') ++count;
    }
    if (count == 0) continue;
    text.remove(at, count);
    fixedEnd = ShiftPositionForDelete(fixedEnd, at, count);
    caret = ShiftPositionForDelete(caret, at, count);
    changed = true;
  }
  if (!changed) return false;
  // The new text has to be in place before the selection is set, because both ends were shifted to
  // offsets in it.
  FSurfaceText = text;
  const int length = static_cast<int>(text.size());
  fixedEnd = std::clamp(fixedEnd, 0, length);
  caret = std::clamp(caret, 0, length);
  SelectSurfaceRange(fixedEnd, caret, false);
  PushEditorState(true);
  return true;
}

// Tries the editor shortcuts first, then the navigation and editing keys, and last the typed
// character. Keys that change the text return false in a read-only view.
bool TVelDocumentPreview::ProcessSurfaceKey(std::uint16_t AKey, QChar AChar, std::uint8_t AShift) {
  if (HandleShortcut(AKey, AShift)) return true;
  // t refers to the live text, while c, s, n and length are values from before the key. Whatever
  // is needed from the old text must be computed before an edit.
  const QString& t = FSurfaceText;
  const int c = CaretPosition();
  const int s = SurfaceSelStart();
  const int n = SurfaceSelLength();
  const int length = static_cast<int>(t.size());
  const bool shift = (AShift & ssShift) != 0;
  const bool ctrl = (AShift & ssCtrl) != 0;
  const bool readOnly = IsReadOnly();
  switch (AKey) {
    case kPreviewKeyBackspace: {
      if (readOnly) return false;
      if (n > 0) {
        DeleteSurfaceRange(s, n);
        return true;
      }
      if (ctrl) {
        const int from = PreviewText::PreviousWordStart(t, c);
        if (from < c) DeleteSurfaceRange(from, c - from);
        return true;
      }
      // Removes a whole grapheme, so an emoji or an accented letter made of several code units
      // goes at once. At the text start nothing is deleted, but the key still counts as handled.
      const int from = std::max(0, s - PreviewText::PreviousGraphemeLength(t, c));
      if (from < s) DeleteSurfaceRange(from, s - from);
      return true;
    }
    case kPreviewKeyTab:
      if (readOnly) return false;
      if (MoveToAdjacentCell(shift ? -1 : 1)) return true;
      if (shift)
        IndentSelectedLines(true);
      else if (n == 0)
        InsertSurfaceText(QStringLiteral("    "));
      else
        IndentSelectedLines(false);
      return true;
    case kPreviewKeyEnter:
      if (readOnly) return false;
      if (ContinueStructureOnEnter(AShift)) return true;
      {
        // At a line end the placeholder follows the break. InsertSurfaceText leaves the caret
        // behind everything inserted, so it is then set back to s + 2, in front of the
        // placeholder, where the next typed character replaces it.
        const QString inserted = PreviewText::IsAtLineEnd(t, s) ? QStringLiteral("\r\n") + kPreviewZeroWidthSpace
                                                                : QStringLiteral("\r\n");
        InsertSurfaceText(inserted);
        MoveSurfaceCaret(s + 2, false);
      }
      return true;
    case kPreviewKeyEscape:
      // Escape first ends a running selection gesture, then collapses a selection to the caret.
      // With neither, it falls through and returns false.
      if (FSurfaceSelecting) {
        FSurfaceSelecting = false;
        return true;
      }
      if (n > 0) {
        MoveSurfaceCaret(c, false);
        return true;
      }
      break;
    case kPreviewKeyPageUp:
    case kPreviewKeyPageDown: {
      // A page is the view height divided by an estimated line height, at least 4 steps: 600 units
      // at body size 15 give 600 / 25.5, so 23.
      const int steps = std::max(4, static_cast<int>(height() / std::max(1.0, 1.7 * FBodyFontSize)));
      for (int i = 0; i < steps; ++i)
        if (!MoveCaretVertically(AKey == kPreviewKeyPageUp ? -1 : 1, shift)) break;
      return true;
    }
    case kPreviewKeyHome:
      MoveSurfaceCaret(ctrl ? 0 : PreviewText::LineStartOffset(t, c), shift);
      return true;
    case kPreviewKeyEnd:
      MoveSurfaceCaret(ctrl ? length : PreviewText::LineEndOffset(t, c), shift);
      return true;
    case kPreviewKeyLeft: {
      // Without Shift, an existing selection collapses to its start; the Right key takes its end
      // instead.
      int target = s;
      if (n == 0 || shift) target = ctrl ? PreviewText::PreviousWordStart(t, c) : std::max(0, c - PreviewText::PreviousGraphemeLength(t, c));
      MoveSurfaceCaret(target, shift);
      return true;
    }
    case kPreviewKeyRight: {
      int target = s + n;
      if (n == 0 || shift) target = ctrl ? PreviewText::NextWordEnd(t, c) : std::min(length, c + PreviewText::NextGraphemeLength(t, c));
      MoveSurfaceCaret(target, shift);
      return true;
    }
    case kPreviewKeyUp:
      if (ctrl)
        MoveSurfaceCaret(ParagraphStartBefore(c), shift);
      else
        MoveCaretVertically(-1, shift);
      return true;
    case kPreviewKeyDown:
      if (ctrl)
        MoveSurfaceCaret(NextLineStart(c), shift);
      else
        MoveCaretVertically(1, shift);
      return true;
    case kPreviewKeyInsert:
      if (ctrl && n > 0) {
        CopySurfaceSelection();
        return true;
      }
      if (shift && !readOnly) {
        InsertSurfaceText(ClipboardText());
        return true;
      }
      break;
    case kPreviewKeyDelete: {
      if (readOnly) return false;
      // Shift+Delete cuts, so the copy has to come before the deletion.
      if (shift && n > 0) CopySurfaceSelection();
      if (n > 0) {
        DeleteSurfaceRange(s, n);
        return true;
      }
      const int count = ctrl ? PreviewText::NextWordEnd(t, c) - c : PreviewText::NextGraphemeLength(t, c);
      if (count > 0) DeleteSurfaceRange(ctrl ? c : s, count);
      return true;
    }
    case 'A':
      // Without Ctrl, the letter cases break out of the switch and the key is typed as an ordinary
      // character.
      if (ctrl) {
        SelectSurfaceRange(0, length, true);
        return true;
      }
      break;
    case 'C':
      if (ctrl && n > 0) {
        CopySurfaceSelection();
        return true;
      }
      break;
    case 'V':
      if (ctrl && !readOnly) {
        InsertSurfaceText(ClipboardText());
        return true;
      }
      break;
    case 'X':
      if (ctrl && n > 0 && !readOnly) {
        CopySurfaceSelection();
        DeleteSurfaceRange(s, n);
        return true;
      }
      break;
    default:
      break;
  }
  if (!IsPrintableKey(AChar, AShift)) return false;
  if (readOnly) return false;
  InsertSurfaceText(QString(AChar));
  return true;
}

}
