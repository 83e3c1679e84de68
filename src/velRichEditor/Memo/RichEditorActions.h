#pragma once

// The formatting commands of the markup editor, over one bound memo. Text commands
// replace a range of the memo text (links, headings, lists, rules, images, tables);
// document commands parse the whole text into a rich document, change blocks or runs and
// write the whole document back (inline styles, fonts, alignment, indent, spacing). Each
// command is one undo step, and every command and query recomputes from the memo: the
// component keeps nothing but the memo it is bound to.

#include "velRichEditor/Document/RichDocument.h"

#include <QString>

#include <vector>

namespace velRichEditor {

class TVelMemo;

// A memo range: start and length in memo positions.
struct TVelMemoRange {
  int Start = 0;
  int Length = 0;
  int End() const { return Start + Length; }
  friend bool operator==(const TVelMemoRange&, const TVelMemoRange&) = default;
};

// One block of the memo text as the markup reader makes it: its index and memo range.
struct TVelMemoBlockSpan {
  int Index = 0;
  TVelMemoRange Range;
  int FirstLine = 0;
  bool IsTable = false;
};

// The blocks in reader order with their line ranges (directive lines make none, a table
// takes in its adjacent table lines, the one blank line after a directive or a table
// makes none).
std::vector<TVelMemoBlockSpan> BuildMemoBlockSpans(const QString& AText);
// From the start of the line holding APosition to the end of the line holding
// APosition + ALength, line breaks excluded.
TVelMemoRange MemoLineRangeAt(const QString& AText, int APosition, int ALength);

// The caret cell of a pipe-table line.
struct TVelMemoTableCell {
  TVelMemoRange LineRange;
  TVelMemoRange CellRange;
  TVelMemoRange ContentRange;
  int CellIndex = 0;
  int CellCount = 0;
};

class TVelRichEditorActions {
public:
  TVelRichEditorActions() = default;
  explicit TVelRichEditorActions(TVelMemo* AEditor) : FEditor(AEditor) {}

  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AEditor) { FEditor = AEditor; }

  // Inline styles toggle on the selection, or on the run or word at the caret.
  void ApplyBold();
  void ApplyItalic();
  void ApplyUnderline();
  void ApplyStrikeout();
  void ApplySubscript();
  void ApplySuperscript();
  void ApplyCode();
  void ApplyLink(const QString& AUrl);
  void ClearSelectionFormatting();
  void SetSelectionFontName(const QString& AFontFamily);
  void SetSelectionFontSize(float AFontSize);
  void SetSelectionTextColor(const QString& ATextColor);
  void IncreaseSelectionFontSize();
  void DecreaseSelectionFontSize();
  // Family, size and colour (each when given) and the styles added to the selection, in
  // one write-back: one undo step, and every attribute lands on the same characters.
  void ApplySelectionAttributes(const QString& AFamily, float ASize, const QString& AColor, TVelRichInlineStyles AAdd);
  void SelectCurrentRun();
  void SelectAll();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void Redo();

  bool HasSelection() const;
  int SelectionLength() const;
  bool SelectionHasBold() const { return SelectionHasStyle(TVelRichInlineStyle::vrisBold); }
  bool SelectionHasItalic() const { return SelectionHasStyle(TVelRichInlineStyle::vrisItalic); }
  bool SelectionHasUnderline() const { return SelectionHasStyle(TVelRichInlineStyle::vrisUnderline); }
  bool SelectionHasStrikeout() const { return SelectionHasStyle(TVelRichInlineStyle::vrisStrikeout); }
  bool SelectionHasSubscript() const { return SelectionHasStyle(TVelRichInlineStyle::vrisSubscript); }
  bool SelectionHasSuperscript() const { return SelectionHasStyle(TVelRichInlineStyle::vrisSuperscript); }
  bool SelectionHasCode() const { return SelectionHasStyle(TVelRichInlineStyle::vrisCode); }
  bool SelectionHasLink() const { return SelectionHasStyle(TVelRichInlineStyle::vrisLink); }
  QString SelectionFontFamily() const;
  float SelectionFontSize() const;
  QString SelectionTextColor() const;

  bool CanFormatSelection() const;
  bool CanInsertTable() const { return CanFormatSelection(); }
  bool CanInsertObjects() const { return CanFormatSelection(); }
  bool CanCopy() const { return HasSelection(); }
  bool CanCut() const { return HasSelection() && CanFormatSelection(); }
  bool CanPaste() const;
  bool CanUndo() const;
  bool CanRedo() const;

  // Lines and blocks.
  void ApplyHeading(int ALevel);
  void ApplyBulletList();
  void ApplyQuote();
  void ApplyNumberedList();
  void InsertHorizontalRule();
  void InsertImage(const QString& ASource, const QString& AAltText, int AWidth, int AHeight);
  void AlignCurrentBlockLeft();
  void AlignCurrentBlockCenter();
  void AlignCurrentBlockRight();
  void AlignCurrentBlockJustify();
  void IncreaseCurrentBlockIndent();
  void DecreaseCurrentBlockIndent();
  void SetCurrentBlockSingleSpacing();
  void SetCurrentBlockWideSpacing();
  void IncreaseCurrentBlockLineSpacing();
  void DecreaseCurrentBlockLineSpacing();

  QString CurrentBlockKind() const;
  bool CurrentBlockKindMixed() const;
  TVelRichBlockAlignment CurrentBlockAlignment() const;
  bool CurrentBlockAlignmentMixed() const;
  int CurrentBlockIndent() const;
  bool CurrentBlockIndentMixed() const;
  int CurrentBlockLevel() const;
  bool CurrentBlockLevelMixed() const;
  float CurrentBlockLineSpacing() const;
  bool CurrentBlockLineSpacingMixed() const;
  bool SelectionHasRuleBlock() const;

  // Pipe tables.
  void InsertTable(int AColumns, int ARows);
  void InsertTableRow();
  void InsertTableColumn();
  void MoveToNextTableCell();
  void MoveToPreviousTableCell();
  void UpdateCurrentTableCell(const QString& AValue);
  QString CurrentTableCell() const;
  QString CurrentTableCellAddress() const;

  // The range a command without a selection works on: the selection, else the marked
  // run or the word at the caret.
  TVelMemoRange GetEffectiveRange() const;
  // The caret's table cell; false outside a cell.
  bool FindTableCell(TVelMemoTableCell& ACell) const;

private:
  struct TBlockQuery;

  void EnsureEditor() const;
  bool EnsureSelection();
  void ReplaceAndSelect(int AStart, int ALength, const QString& AText);
  void WriteBackDocument(const TVelRichDocument& ADocument, TVelMemoRange ARange);
  void ToggleInlineStyle(TVelRichInlineStyle AStyle);
  void ApplyFontAttributes(const QString& AFamily, float ASize, const QString& AColor, TVelRichInlineStyles AAdd = {});
  bool SelectionHasStyle(TVelRichInlineStyle AStyle) const;
  void TogglePrefix(const QString& APrefix);
  template <typename TChange>
  void ChangeSelectedBlocks(TChange&& AChange);
  bool QueryBlocks(TBlockQuery& AQuery) const;

  TVelMemo* FEditor = nullptr;
};

}
