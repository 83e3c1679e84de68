#pragma once

// The markup editor that windows place: a memo that owns a formatting-actions component
// bound to itself and offers its commands and state as its own, loads and saves markup,
// plain text or HTML, renders its three HTML forms and copies character styles from
// another editor. TVelRichEditorWidget is its QPlainTextEdit.

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/MemoWidget.h"
#include "velRichEditor/Memo/RichEditorActions.h"

#include <cstdint>
#include <memory>

namespace velRichEditor {

enum TVelRichEditorDocumentFormat : std::uint8_t { vredfPlainText, vredfRichText, vredfHtml };

class TVelRichEditor : public TVelMemo {
public:
  TVelRichEditor();
  explicit TVelRichEditor(IVelMemoBuffer& ABuffer);
  ~TVelRichEditor() override;

  // Created on demand and always bound to this editor when handed out.
  TVelRichEditorActions& Actions();
  // An outside component (not owned; none frees nothing and the next read makes a new
  // own one); the editor's own one is freed.
  void SetActions(TVelRichEditorActions* AActions);
  void RefreshActionState() { Actions().SetEditor(this); }
  TVelRichEditorDocumentFormat DocumentFormat() const { return FDocumentFormat; }
  void SetDocumentFormat(TVelRichEditorDocumentFormat AValue) { FDocumentFormat = AValue; }

  // State.
  bool CanCopy() { return Actions().CanCopy(); }
  bool CanCut() { return Actions().CanCut(); }
  bool CanPaste() { return Actions().CanPaste(); }
  bool CanUndo() { return Actions().CanUndo(); }
  bool CanRedo() { return Actions().CanRedo(); }
  bool CanFormatSelection() { return Actions().CanFormatSelection(); }
  bool CanInsertObjects() { return Actions().CanInsertObjects(); }
  bool CanInsertTable() { return Actions().CanInsertTable(); }
  TVelRichBlockAlignment CurrentBlockAlignment() { return Actions().CurrentBlockAlignment(); }
  bool CurrentBlockAlignmentMixed() { return Actions().CurrentBlockAlignmentMixed(); }
  bool CurrentBlockIndentMixed() { return Actions().CurrentBlockIndentMixed(); }
  bool CurrentBlockKindMixed() { return Actions().CurrentBlockKindMixed(); }
  bool CurrentBlockLevelMixed() { return Actions().CurrentBlockLevelMixed(); }
  bool CurrentBlockLineSpacingMixed() { return Actions().CurrentBlockLineSpacingMixed(); }
  int CurrentBlockIndent() { return Actions().CurrentBlockIndent(); }
  int CurrentBlockLevel() { return Actions().CurrentBlockLevel(); }
  QString CurrentBlockKind() { return Actions().CurrentBlockKind(); }
  float CurrentBlockLineSpacing() { return Actions().CurrentBlockLineSpacing(); }
  QString CurrentTableCell() { return Actions().CurrentTableCell(); }
  QString CurrentTableCellAddress() { return Actions().CurrentTableCellAddress(); }
  bool HasSelection() { return Actions().HasSelection(); }
  bool SelectionHasRuleBlock() { return Actions().SelectionHasRuleBlock(); }
  bool SelectionHasBold() { return Actions().SelectionHasBold(); }
  bool SelectionHasCode() { return Actions().SelectionHasCode(); }
  bool SelectionHasItalic() { return Actions().SelectionHasItalic(); }
  bool SelectionHasLink() { return Actions().SelectionHasLink(); }
  bool SelectionHasStrikeout() { return Actions().SelectionHasStrikeout(); }
  bool SelectionHasSubscript() { return Actions().SelectionHasSubscript(); }
  bool SelectionHasSuperscript() { return Actions().SelectionHasSuperscript(); }
  bool SelectionHasUnderline() { return Actions().SelectionHasUnderline(); }
  QString SelectionFontFamily() { return Actions().SelectionFontFamily(); }
  QString SelectionTextColor() { return Actions().SelectionTextColor(); }
  float SelectionFontSize() { return Actions().SelectionFontSize(); }
  int SelectionLength() { return Actions().SelectionLength(); }

  // Commands of the actions.
  void ApplyBold() { Actions().ApplyBold(); }
  void ApplyItalic() { Actions().ApplyItalic(); }
  void ApplyUnderline() { Actions().ApplyUnderline(); }
  void ApplyStrikeout() { Actions().ApplyStrikeout(); }
  void ApplySubscript() { Actions().ApplySubscript(); }
  void ApplySuperscript() { Actions().ApplySuperscript(); }
  void ApplyCode() { Actions().ApplyCode(); }
  void ApplyLink(const QString& AUrl) { Actions().ApplyLink(AUrl); }
  void ClearSelectionFormatting() { Actions().ClearSelectionFormatting(); }
  void ApplyHeading(int ALevel) { Actions().ApplyHeading(ALevel); }
  void ApplyBulletList() { Actions().ApplyBulletList(); }
  void ApplyNumberedList() { Actions().ApplyNumberedList(); }
  void ApplyQuote() { Actions().ApplyQuote(); }
  void InsertHorizontalRule() { Actions().InsertHorizontalRule(); }
  void AlignCurrentBlockLeft() { Actions().AlignCurrentBlockLeft(); }
  void AlignCurrentBlockCenter() { Actions().AlignCurrentBlockCenter(); }
  void AlignCurrentBlockRight() { Actions().AlignCurrentBlockRight(); }
  void AlignCurrentBlockJustify() { Actions().AlignCurrentBlockJustify(); }
  void SetCurrentBlockSingleSpacing() { Actions().SetCurrentBlockSingleSpacing(); }
  void SetCurrentBlockWideSpacing() { Actions().SetCurrentBlockWideSpacing(); }
  void IncreaseCurrentBlockLineSpacing() { Actions().IncreaseCurrentBlockLineSpacing(); }
  void DecreaseCurrentBlockLineSpacing() { Actions().DecreaseCurrentBlockLineSpacing(); }
  void IncreaseCurrentBlockIndent() { Actions().IncreaseCurrentBlockIndent(); }
  void DecreaseCurrentBlockIndent() { Actions().DecreaseCurrentBlockIndent(); }
  void SetSelectionFontName(const QString& AFontFamily) { Actions().SetSelectionFontName(AFontFamily); }
  void SetSelectionFontSize(float AFontSize) { Actions().SetSelectionFontSize(AFontSize); }
  void IncreaseSelectionFontSize() { Actions().IncreaseSelectionFontSize(); }
  void DecreaseSelectionFontSize() { Actions().DecreaseSelectionFontSize(); }
  void SetSelectionTextColor(const QString& ATextColor) { Actions().SetSelectionTextColor(ATextColor); }
  void InsertImage(const QString& ASource, const QString& AAltText, int AWidth, int AHeight) {
    Actions().InsertImage(ASource, AAltText, AWidth, AHeight);
  }
  void InsertTable(int AColumns, int ARows) { Actions().InsertTable(AColumns, ARows); }
  void InsertTableColumn() { Actions().InsertTableColumn(); }
  void InsertTableRow() { Actions().InsertTableRow(); }
  void MoveToNextTableCell() { Actions().MoveToNextTableCell(); }
  void MoveToPreviousTableCell() { Actions().MoveToPreviousTableCell(); }
  void SelectCurrentRun() { Actions().SelectCurrentRun(); }
  void Undo() { Actions().Undo(); }
  void Redo() { Actions().Redo(); }

  // Files: markup and plain text through the memo, HTML through the import and export.
  void LoadDocument(const QString& AFileName, TVelRichEditorDocumentFormat AFormat);
  void SaveDocument(const QString& AFileName, TVelRichEditorDocumentFormat AFormat);
  QString RenderHtml(const QString& ATitle) const { return RenderHtmlDocument(ATitle); }
  QString RenderEmailHtml(const QString& ATitle) const { return RenderEmailHtmlDocument(ATitle); }
  QString RenderPagedHtml(const QString& ATitle) const { return RenderPagedHtmlDocument(ATitle); }
  // Family, size, colour, bold, italic, underline and code of ASource's selection onto
  // this editor's selection.
  void CopyStylesFromSelection(TVelRichEditor* ASource);

private:
  std::unique_ptr<TVelRichEditorActions> FOwnActions;
  TVelRichEditorActions* FActions = nullptr;
  TVelRichEditorDocumentFormat FDocumentFormat = vredfRichText;
};

// The rich editor as a widget: word wrap on, the selection kept shown without the focus,
// auto-select off.
class TVelRichEditorWidget : public TVelMemoWidget {
public:
  explicit TVelRichEditorWidget(QWidget* AParent = nullptr);
  TVelRichEditor& Editor() { return static_cast<TVelRichEditor&>(Memo()); }
};

}
