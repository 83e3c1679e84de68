#pragma once

// Printing a markup document and writing it as a PDF file. The document is laid out in
// an off-screen page preview that lives for one call, and its pages are painted one by
// one onto the printer or the PDF writer, each scaled to fill the page. The preview
// draws no caret and no selection on these pages.

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace velRichEditor {

class TVelDocumentPreview;
class TVelMemo;

// The print dialog the printing shows; the program's form is the system dialog.
class IVelPrintDialog {
public:
  virtual ~IVelPrintDialog() = default;
  // Offers pages AMinPage to AMaxPage with the whole range preset. On acceptance the
  // printer holds the chosen printer, page range and number of copies.
  virtual bool Execute(QPrinter& APrinter, int AMinPage, int AMaxPage) = 0;
};

// The system print dialog (modal, over AParent).
std::shared_ptr<IVelPrintDialog> CreateSystemPrintDialog(QWidget* AParent = nullptr);

class TVelDocumentPrinting {
public:
  // Paints one page of the preview into a rectangle of the painter.
  using TPagePainter = std::function<void(TVelDocumentPreview&, int, QPainter&, const QRectF&)>;

  TVelDocumentPrinting();
  ~TVelDocumentPrinting();

  // The memo whose document is printed; not owned.
  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AValue) { FEditor = AValue; }
  // The preview whose document is printed when no editor is set; not owned.
  TVelDocumentPreview* Preview() const { return FPreview; }
  void SetPreview(TVelDocumentPreview* AValue) { FPreview = AValue; }
  // The print job's and the PDF's title; when blank the preview's title is used.
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }
  // The system print dialog unless a host or test sets another.
  void SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog) { FPrintDialog = std::move(ADialog); }
  // The preview's own page painting unless a test sets another.
  void SetPagePainter(TPagePainter APainter) { FPagePainter = std::move(APainter); }

  // Shows the print dialog and prints the chosen pages in the chosen number of copies.
  // A cancelled dialog or a missing printer prints nothing.
  void Print();
  // Writes the document as a PDF file; an empty name does nothing. The file is replaced
  // only when it is written whole: after a failure an earlier file stays as it was.
  void ExportPdf(const QString& AFileName);

  // The page size in CSS pixels: the document's page (each side at least 200), or 794 x
  // 1123 without a document. A PDF page measures three quarters of it in points.
  QSize GetDocumentPaperSize() const;
  // The off-screen preview the pages are painted from; the caller owns it.
  std::unique_ptr<TVelDocumentPreview> CreateRenderPreview() const;
  // Paints the pages (0-based, in this order) each into ATarget; ANewPage starts every
  // page but the first.
  void RenderPages(QPainter& APainter, TVelDocumentPreview& APreview, const QRectF& ATarget,
      const std::vector<int>& APages, const std::function<void()>& ANewPage) const;
  // The trimmed title, else the preview's trimmed title, else the default title.
  QString ResolvedTitle() const;

private:
  TVelMemo* FEditor = nullptr;
  TVelDocumentPreview* FPreview = nullptr;
  QString FTitle;
  std::shared_ptr<IVelPrintDialog> FPrintDialog;
  TPagePainter FPagePainter;
};

}
