/*
 * Print and ExportPdf check that a surface is set and then differ in one call, which they hand to
 * RunOnMarkup as an action. The converted content lives just as long as that action runs.
 */
#include "velRichEditor/Printing/HtmlDocumentPrinting.h"

#include "Core/Exceptions.h"
#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

namespace velRichEditor {

template <typename TAction>
void TVelHtmlDocumentPrinting::RunOnMarkup(TAction&& AAction) {
  TVelRichEditor editor;
  {
    TVelHtmlImport import;
    import.SetEditor(&editor);
    import.LoadFromHtml(FEditor->ExportContent(TVelEditorOutputFormat::veofDocumentHtml));
  }
  // Declared after the editor it points to, so it is destroyed first.
  TVelDocumentPrinting printing;
  printing.SetEditor(&editor);
  printing.SetTitle(FTitle);
  if (FPrintDialog) printing.SetPrintDialog(FPrintDialog);
  AAction(printing);
}

void TVelHtmlDocumentPrinting::Print() {
  if (FEditor == nullptr) throw Velmora::Core::EInvalidOperation("Kein Dokumenteditor zugewiesen.");
  RunOnMarkup([](TVelDocumentPrinting& APrinting) { APrinting.Print(); });
}

void TVelHtmlDocumentPrinting::ExportPdf(const QString& AFileName) {
  if (FEditor == nullptr) throw Velmora::Core::EInvalidOperation("Kein Dokumenteditor zugewiesen.");
  // Tested here because the document printing rejects just an empty name, not one of blanks.
  if (AFileName.trimmed().isEmpty()) return;
  RunOnMarkup([&](TVelDocumentPrinting& APrinting) { APrinting.ExportPdf(AFileName); });
}

}
