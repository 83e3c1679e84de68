/*
 * Searches the memo's current text and writes changes back by position. The public methods start
 * in FindNext, which checks the editor, settles the start position and leaves the matching to
 * FindFrom; ReplaceAll calls FindFrom directly from its second search on. Positions and lengths
 * count UTF-16 units, and a match is exactly as long as the search text, which the selecting and
 * replacing calls rely on. Replacements run between BeginDocumentChange and CommitDocumentChange.
 */
#include "velRichEditor/Component/EditorSearch.h"

#include "velRichEditor/Memo/Memo.h"

#include "Core/Exceptions.h"

#include <QLocale>

#include <algorithm>

namespace velRichEditor {

namespace {

bool SearchIsWordChar(QChar AChar) { return AChar.isLetterOrNumber() || AChar == u'_'; }

// A candidate cannot match when both first characters are ASCII and differ without
// regard to ASCII case: a locale's lower case of an ASCII letter is that letter's ASCII
// lower case or a character outside ASCII.
bool SearchFirstCharMayMatch(QChar ACandidate, QChar AFoldedFirst) {
  if (ACandidate.unicode() >= 0x80 || AFoldedFirst.unicode() >= 0x80) return true;
  char16_t c = ACandidate.unicode();
  if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return c == AFoldedFirst.unicode();
}

}  // namespace

void TVelEditorSearch::EnsureEditor() const {
  if (!FEditor) throw Velmora::Core::EInvalidOperation("Editor ist nicht zugewiesen.");
}

int TVelEditorSearch::FindFrom(const QString& AText, const QString& ASearchText, int AStart) const {
  const int length = static_cast<int>(ASearchText.size());
  const int textLength = static_cast<int>(AText.size());
  if (length == 0 || length > textLength) return -1;
  const QLocale locale = QLocale::system();
  // Without case matching both sides are lowered by the system locale's rules: the search text
  // once here, the slice of the text at each position that passes the first-character test.
  const QString folded = FMatchCase ? ASearchText : locale.toLower(ASearchText);
  for (int p = std::max(AStart, 0); p <= textLength - length; ++p) {
    if (FMatchCase) {
      // Jumps to the next exact match and moves p there, so that a match refused by the whole-word
      // test below lets the loop go on one character further.
      const qsizetype at = QStringView(AText).indexOf(ASearchText, p);
      if (at < 0) return -1;
      p = static_cast<int>(at);
      if (p > textLength - length) return -1;
    } else {
      if (!folded.isEmpty() && !SearchFirstCharMayMatch(AText[p], folded[0])) continue;
      if (locale.toLower(AText.mid(p, length)) != folded) continue;
    }
    // The two ends of the text count as word boundaries. Searching "cat" in "concat cat" refuses
    // the match at 3, because a letter precedes it, and returns 7.
    if (FWholeWord && ((p > 0 && SearchIsWordChar(AText[p - 1])) || (p + length < textLength && SearchIsWordChar(AText[p + length]))))
      continue;
    return p;
  }
  return -1;
}

int TVelEditorSearch::FindNext(const QString& ASearchText, int AStartPos) const {
  EnsureEditor();
  if (ASearchText.isEmpty()) return -1;
  const QString text = FEditor->Text();
  int start = AStartPos < 0 ? FEditor->SelStart() + FEditor->SelLength() : AStartPos;
  // Just the start is reset: a search from inside the text that finds nothing behind it returns -1
  // and does not go on at 0.
  if (start >= text.size()) start = 0;
  return FindFrom(text, ASearchText, start);
}

bool TVelEditorSearch::SelectNext(const QString& ASearchText, int AStartPos) {
  const int at = FindNext(ASearchText, AStartPos);
  if (at < 0) return false;
  FEditor->SetSelection(at, static_cast<int>(ASearchText.size()));
  FEditor->SetFocus();
  return true;
}

bool TVelEditorSearch::ReplaceNext(const QString& ASearchText, const QString& AReplaceText, int AStartPos) {
  const int at = FindNext(ASearchText, AStartPos);
  if (at < 0) return false;
  FEditor->BeginDocumentChange();
  try {
    FEditor->ReplaceText(at, static_cast<int>(ASearchText.size()), AReplaceText);
    FEditor->SetSelection(at, static_cast<int>(NormalizeMemoLineBreaks(AReplaceText).size()));
  } catch (...) {
    // Committed on the error path too, so that the begin and commit calls stay paired; the
    // exception still reaches the caller.
    FEditor->CommitDocumentChange();
    throw;
  }
  FEditor->CommitDocumentChange();
  return true;
}

int TVelEditorSearch::ReplaceAll(const QString& ASearchText, const QString& AReplaceText) {
  int at = FindNext(ASearchText, -1);
  if (at < 0) return 0;
  // Measured after line-break normalization, as the raw text can differ in length. A match at 10
  // with 3 inserted units continues at 13; an empty replacement continues at the same position in
  // the shortened text.
  const int inserted = static_cast<int>(NormalizeMemoLineBreaks(AReplaceText).size());
  int count = 0;
  FEditor->BeginDocumentChange();
  try {
    // Each search starts behind the last replacement and does not start over: a
    // replacement that holds the search text is never searched again, so this ends.
    while (at >= 0) {
      FEditor->ReplaceText(at, static_cast<int>(ASearchText.size()), AReplaceText);
      ++count;
      at = FindFrom(FEditor->Text(), ASearchText, at + inserted);
    }
  } catch (...) {
    FEditor->CommitDocumentChange();
    throw;
  }
  FEditor->CommitDocumentChange();
  return count;
}

}
