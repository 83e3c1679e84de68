/*
 * Turns an editor's or a preview's document into painted pages on a printer or in a PDF. Print and
 * ExportPdf both build a fresh preview with CreateRenderPreview, set up their device, open a
 * painter on it and pass a page list to RenderPages. That method starts new device pages through a
 * callback, so it needs no knowledge of the device. When both sources are set, the editor wins
 * over the preview for the content and the paper size.
 */
#include "velRichEditor/Printing/DocumentPrinting.h"

#include "Core/Exceptions.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

class TSystemPrintDialog : public IVelPrintDialog {
public:
  explicit TSystemPrintDialog(QWidget* AParent) : FParent(AParent) {}
  bool Execute(QPrinter& APrinter, int AMinPage, int AMaxPage) override {
    // The range is stored in the printer before the dialog is built on it, so the dialog opens
    // with these pages filled in; setMinMax then limits what can be entered.
    APrinter.setFromTo(AMinPage, AMaxPage);
    QPrintDialog dialog(&APrinter, FParent);
    dialog.setMinMax(AMinPage, AMaxPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
  }

private:
  QWidget* FParent;
};

// Ends the painter on every way out, so a failed page still closes the document.
struct TPrintingPainterEnd {
  QPainter& Painter;
  // Declared after the painter at both places of use, so it runs first, while the painter and its
  // device still exist.
  ~TPrintingPainterEnd() {
    if (Painter.isActive()) Painter.end();
  }
};

// The page frames of the preview by page index, from one walk over the scene.
std::vector<QGraphicsItem*> PrintingPageItems(TVelDocumentPreview& APreview) {
  // A page whose frame is not found keeps a null entry, so the index in this list stays equal to
  // the page index.
  std::vector<QGraphicsItem*> pages(static_cast<std::size_t>(std::max(0, APreview.PageCount())), nullptr);
  const QString prefix = QStringLiteral("page|");
  for (QGraphicsItem* item : APreview.scene()->items()) {
    const QString tag = PreviewItemTag(item);
    if (!tag.startsWith(prefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    // The whole rest of the tag must be a number: "page|3" gives 3, while "page|3|1" fails and is
    // passed over. When two items carry the same index, the first one met is kept.
    const int index = tag.mid(prefix.size()).toInt(&ok);
    if (ok && index >= 0 && index < static_cast<int>(pages.size()) && pages[static_cast<std::size_t>(index)] == nullptr)
      pages[static_cast<std::size_t>(index)] = item;
  }
  return pages;
}

// Paints one page with every other page hidden: the scene draws the whole subtree of
// the item that holds the pages, and a PDF keeps what the page's clip hides, so each page
// would carry the whole document.
void PaintOnlyPage(TVelDocumentPreview& APreview, const std::vector<QGraphicsItem*>& APages, int APage,
    QPainter& APainter, const QRectF& ATarget) {
  QGraphicsItem* wanted = APages[static_cast<std::size_t>(APage)];
  // RenderPages has already started the device page by now, so a missing frame leaves an empty
  // page and the numbering of the others holds.
  if (wanted == nullptr) return;
  std::vector<QGraphicsItem*> hidden;
  for (QGraphicsItem* page : APages) {
    // Frames that are hidden already are left out of the list, because the restore below would
    // otherwise make them visible.
    if (page == wanted || page == nullptr || !page->isVisible()) continue;
    page->setVisible(false);
    hidden.push_back(page);
  }
  // Restoring in a destructor brings the pages back even if rendering throws; without it the next
  // page to be painted could still be hidden.
  struct TShowAgain {
    std::vector<QGraphicsItem*>& Items;
    ~TShowAgain() {
      for (QGraphicsItem* item : Items) item->setVisible(true);
    }
  } showAgain{hidden};
  // The source is the frame's rectangle in scene coordinates, stretched to the target in both
  // directions, so differing proportions distort the page and leave no border.
  APreview.scene()->render(&APainter, ATarget, wanted->mapRectToScene(wanted->boundingRect()), Qt::IgnoreAspectRatio);
}

QString SaveFailureMessage(const QString& AFileName, const QString& AReason) {
  // Both values go into one arg call, so a "%2" inside the file name is kept as text and not
  // replaced by the reason.
  return QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(AFileName, AReason);
}

}  // namespace

std::shared_ptr<IVelPrintDialog> CreateSystemPrintDialog(QWidget* AParent) {
  return std::make_shared<TSystemPrintDialog>(AParent);
}

TVelDocumentPrinting::TVelDocumentPrinting() = default;
TVelDocumentPrinting::~TVelDocumentPrinting() = default;

QString TVelDocumentPrinting::ResolvedTitle() const {
  QString title = FTitle.trimmed();
  if (title.isEmpty() && FPreview != nullptr) title = FPreview->DocumentTitle().trimmed();
  if (title.isEmpty()) title = PreviewUiText("richEditor.printing.defaultTitle", "velRichEditor Dokument");
  return title;
}

QSize TVelDocumentPrinting::GetDocumentPaperSize() const {
  if (FEditor != nullptr) {
    const std::unique_ptr<TVelRichDocument> document = FEditor->BuildDocument();
    return QSize(std::max(200, document->PageLayout().PageWidth), std::max(200, document->PageLayout().PageHeight));
  }
  if (FPreview != nullptr && FPreview->Document() != nullptr) {
    const TVelRichPageLayout& layout = FPreview->Document()->PageLayout();
    return QSize(std::max(200, layout.PageWidth), std::max(200, layout.PageHeight));
  }
  return QSize(794, 1123);
}

std::unique_ptr<TVelDocumentPreview> TVelDocumentPrinting::CreateRenderPreview() const {
  if (FEditor == nullptr && FPreview == nullptr)
    throw Velmora::Core::EInvalidOperation("TVelDocumentPrinting benoetigt Editor oder Preview");
  auto preview = std::make_unique<TVelDocumentPreview>();
  // Output mode, page layout and title are set before any content is bound, since binding lays the
  // pages out at once.
  preview->SetPrintOutput(true);
  preview->UsePageLayout();
  preview->SetDocumentTitle(ResolvedTitle());
  if (FEditor != nullptr) {
    int pageWidth = 0;
    int pageHeight = 0;
    {
      const std::unique_ptr<TVelRichDocument> document = FEditor->BuildDocument();
      pageWidth = document->PageLayout().PageWidth;
      pageHeight = document->PageLayout().PageHeight;
    }
    // A page of 794 x 1123 gives a preview of 914 x 1323; smaller pages stop at 900 x 1200.
    preview->resize(std::max(900, pageWidth + 120), std::max(1200, pageHeight + 200));
    // Binding the editor lays the pages out.
    preview->SetEditor(FEditor);
  } else {
    preview->resize(std::max(900, static_cast<int>(std::lround(FPreview->width()))),
        std::max(1200, static_cast<int>(std::lround(FPreview->height()))));
    // A document lays the pages out when it is given; without one the empty page is laid
    // out here.
    if (FPreview->Document() != nullptr)
      preview->SetDocument(FPreview->Document());
    else
      preview->RefreshPreview(false);
  }
  return preview;
}

void TVelDocumentPrinting::RenderPages(QPainter& APainter, TVelDocumentPreview& APreview, const QRectF& ATarget,
    const std::vector<int>& APages, const std::function<void()>& ANewPage) const {
  // The scene is not searched when a custom page painter is set, as that path never uses the
  // frames.
  const std::vector<QGraphicsItem*> pageItems = FPagePainter ? std::vector<QGraphicsItem*>() : PrintingPageItems(APreview);
  bool first = true;
  for (const int page : APages) {
    // An index outside the document is skipped before the page break, so it leaves no blank sheet:
    // with three pages, the list 0, 9, 1 calls ANewPage once.
    if (page < 0 || page >= APreview.PageCount()) continue;
    if (!first && ANewPage) ANewPage();
    first = false;
    if (FPagePainter)
      FPagePainter(APreview, page, APainter, ATarget);
    else
      PaintOnlyPage(APreview, pageItems, page, APainter, ATarget);
  }
}

void TVelDocumentPrinting::Print() {
  // The preview has to exist before the dialog, because its page count sets the range on offer.
  std::unique_ptr<TVelDocumentPreview> preview = CreateRenderPreview();
  const int pageCount = preview->PageCount();
  QPrinter printer(QPrinter::HighResolution);
  // Full page mode puts the origin at the corner of the paper and makes width and height cover the
  // whole sheet, which the target rectangle below relies on.
  printer.setFullPage(true);
  // A dialog created here is kept for later calls.
  if (!FPrintDialog) FPrintDialog = CreateSystemPrintDialog();
  if (!FPrintDialog->Execute(printer, 1, std::max(1, pageCount))) return;
  if (!printer.isValid()) return;
  printer.setDocName(ResolvedTitle());

  // The chosen range in page order; every page when none was chosen.
  std::vector<int> pages;
  const QPageRanges ranges = printer.pageRanges();
  // Printer ranges count from 1 and RenderPages from 0, so the range 2-3 becomes the indexes 1 and
  // 2.
  for (int page = 1; page <= pageCount; ++page)
    if (ranges.isEmpty() || ranges.contains(page)) pages.push_back(page - 1);
  // A printer that cannot print copies itself gets the pages as often as asked.
  int copies = 1;
  if (!printer.supportsMultipleCopies()) {
    copies = std::max(1, printer.copyCount());
    // The copies are now written out in the page list, so the printer's own count goes back to one
    // to keep them from being multiplied.
    printer.setCopyCount(1);
  }
  std::vector<int> output;
  // Whole sets follow each other: two copies of pages 0 and 1 give 0, 1, 0, 1.
  for (int copy = 0; copy < copies; ++copy) output.insert(output.end(), pages.begin(), pages.end());

  QPainter painter;
  if (!painter.begin(&printer)) return;
  TPrintingPainterEnd end{painter};
  const QRectF target(0, 0, printer.width(), printer.height());
  RenderPages(painter, *preview, target, output, [&] { printer.newPage(); });
}

void TVelDocumentPrinting::ExportPdf(const QString& AFileName) {
  if (AFileName.isEmpty()) return;
  const QSize paper = GetDocumentPaperSize();
  std::unique_ptr<TVelDocumentPreview> preview = CreateRenderPreview();

  // Data goes to a temporary file until commit. Any exception before that destroys the object
  // uncommitted, and the target file stays untouched.
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly))
    throw Velmora::Core::Exception(SaveFailureMessage(AFileName, file.errorString()).toStdString());
  {
    // At 96 dots per inch a CSS pixel is one device pixel and three quarters of a point.
    QPdfWriter writer(&file);
    writer.setResolution(96);
    // 794 x 1123 pixels become 595.5 x 842.25 points.
    writer.setPageSize(QPageSize(QSizeF(paper.width() * 0.75, paper.height() * 0.75), QPageSize::Point));
    // With no margins the writer's width and height span the full page, so the target rectangle
    // fills it.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(ResolvedTitle());
    writer.setCreator(QStringLiteral("Velmora"));
    QPainter painter;
    if (!painter.begin(&writer))
      throw Velmora::Core::Exception(SaveFailureMessage(AFileName, file.errorString()).toStdString());
    TPrintingPainterEnd end{painter};
    std::vector<int> pages(static_cast<std::size_t>(std::max(0, preview->PageCount())));
    for (std::size_t index = 0; index < pages.size(); ++index) pages[index] = static_cast<int>(index);
    RenderPages(painter, *preview, QRectF(0, 0, writer.width(), writer.height()), pages, [&] { writer.newPage(); });
  }
  // The painter and the writer have ended with the block above, so the PDF is complete before the
  // file takes its final name.
  if (!file.commit()) throw Velmora::Core::Exception(SaveFailureMessage(AFileName, file.errorString()).toStdString());
}

}
