/*
 * Hands out formatting actions tied to this editor, routes loading and saving by document format,
 * and puts another editor's character styles onto its own selection. Actions() is the way to the
 * component: it creates an own one when none is set, while SetActions swaps in an outside one.
 * FActions points at the component in use; FOwnActions holds only one created here.
 */
#include "velRichEditor/Component/RichEditor.h"

#include "velRichEditor/Component/HtmlImportExport.h"

namespace velRichEditor {

TVelRichEditor::TVelRichEditor() { Actions(); }

TVelRichEditor::TVelRichEditor(IVelMemoBuffer& ABuffer) : TVelMemo(ABuffer) { Actions(); }

TVelRichEditor::~TVelRichEditor() {
  // An outside component can outlive the editor and must not keep a pointer to it.
  if (FActions) FActions->SetEditor(nullptr);
}

TVelRichEditorActions& TVelRichEditor::Actions() {
  if (!FActions) {
    FOwnActions = std::make_unique<TVelRichEditorActions>(this);
    FActions = FOwnActions.get();
  }
  // An outside component may have been bound to another editor since the last call.
  if (FActions->Editor() != this) FActions->SetEditor(this);
  return *FActions;
}

void TVelRichEditor::SetActions(TVelRichEditorActions* AActions) {
  // Without this, passing the editor's own component would free it below and then use it.
  if (AActions == FActions) return;
  // Compared before the reset, while FOwnActions still tells an own component from an outside one.
  if (FActions && FActions != FOwnActions.get()) FActions->SetEditor(nullptr);
  FOwnActions.reset();
  FActions = AActions;
  if (FActions) FActions->SetEditor(this);
}

void TVelRichEditor::LoadDocument(const QString& AFileName, TVelRichEditorDocumentFormat AFormat) {
  FDocumentFormat = AFormat;
  if (AFormat == vredfHtml) {
    TVelHtmlImport import;
    import.SetEditor(this);
    import.LoadFromFile(AFileName);
    return;
  }
  LoadTextFile(AFileName);
}

void TVelRichEditor::SaveDocument(const QString& AFileName, TVelRichEditorDocumentFormat AFormat) {
  FDocumentFormat = AFormat;
  if (AFormat == vredfHtml) {
    TVelHtmlExport exporter;
    exporter.SetEditor(this);
    exporter.SaveToFile(AFileName);
    return;
  }
  SaveTextFile(AFileName);
}

void TVelRichEditor::CopyStylesFromSelection(TVelRichEditor* ASource) {
  if (!ASource) return;
  TVelRichEditorActions& source = ASource->Actions();
  const QString family = source.SelectionFontFamily();
  const float size = source.SelectionFontSize();
  const QString color = source.SelectionTextColor();
  const bool bold = source.SelectionHasBold();
  const bool italic = source.SelectionHasItalic();
  const bool underline = source.SelectionHasUnderline();
  const bool code = source.SelectionHasCode();
  // One write-back instead of a command per attribute: a command keeps the selection's
  // numbers, so after the first added font tag the next ones would land on the tag's
  // characters; and the styles are added, not toggled, so bold stays on bold text.
  TVelRichInlineStyles add;
  if (bold) add.Include(TVelRichInlineStyle::vrisBold);
  if (italic) add.Include(TVelRichInlineStyle::vrisItalic);
  if (underline) add.Include(TVelRichInlineStyle::vrisUnderline);
  if (code) add.Include(TVelRichInlineStyle::vrisCode);
  // A size of 0 or less goes on as 0.
  Actions().ApplySelectionAttributes(family, size > 0 ? size : 0, color, add);
}

TVelRichEditorWidget::TVelRichEditorWidget(QWidget* AParent)
    : TVelMemoWidget(AParent, [](IVelMemoBuffer& ABuffer) { return std::make_unique<TVelRichEditor>(ABuffer); }) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo().SetAutoSelectAll(false);
}

}
