#pragma once

// Find and replace in a markup memo: the memo's whole text as it stands (marks and
// directives included), forwards from a start position, with optional case sensitivity
// and whole-word matching.

#include <QString>

namespace velRichEditor {

class TVelMemo;

class TVelEditorSearch {
public:
  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AEditor) { FEditor = AEditor; }
  bool MatchCase() const { return FMatchCase; }
  void SetMatchCase(bool AValue) { FMatchCase = AValue; }
  bool WholeWord() const { return FWholeWord; }
  void SetWholeWord(bool AValue) { FWholeWord = AValue; }

  // The next match at or after AStartPos, or -1. A negative start is the end of the
  // selection; a start at or behind the end of the text starts over at 0.
  int FindNext(const QString& ASearchText, int AStartPos) const;
  bool SelectNext(const QString& ASearchText, int AStartPos);
  // Replaces the next match (one undo step) and selects the inserted text.
  bool ReplaceNext(const QString& ASearchText, const QString& AReplaceText, int AStartPos);
  // Replaces from the end of the selection on, each search continuing behind the last
  // replacement, so that no replaced text is searched again; one undo step.
  int ReplaceAll(const QString& ASearchText, const QString& AReplaceText);

private:
  void EnsureEditor() const;
  int FindFrom(const QString& AText, const QString& ASearchText, int AStart) const;

  TVelMemo* FEditor = nullptr;
  bool FMatchCase = false;
  bool FWholeWord = false;
};

}
