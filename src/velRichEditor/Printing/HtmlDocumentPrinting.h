#pragma once

// Printing and PDF output of the HTML editor surface: its document HTML is turned into
// markup text in a temporary rich editor, which a document printing then prints.

#include "velRichEditor/Printing/DocumentPrinting.h"

namespace velRichEditor {

class TVelHtmlEditorSurface;

class TVelHtmlDocumentPrinting {
public:
  // The surface to print; not owned.
  TVelHtmlEditorSurface* Editor() const { return FEditor; }
  void SetEditor(TVelHtmlEditorSurface* AValue) { FEditor = AValue; }
  // Passed on as the title of the document printing.
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }
  // Passed on to the document printing (the system dialog when none is set).
  void SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog) { FPrintDialog = std::move(ADialog); }

  void Print();
  // A name of blanks does nothing.
  void ExportPdf(const QString& AFileName);

private:
  template <typename TAction>
  void RunOnMarkup(TAction&& AAction);

  TVelHtmlEditorSurface* FEditor = nullptr;
  QString FTitle;
  std::shared_ptr<IVelPrintDialog> FPrintDialog;
};

}
