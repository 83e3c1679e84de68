// The document printing on a markup memo and on a preview: the off-screen preview's size,
// the paper size and title rules, missing sources and file names, PDF files read back by
// poppler, qpdf and mutool, a failing painter that leaves an earlier file whole and frees
// the preview, and the HTML surface's printing.

#include "PrintingTestSupport.h"

#include "Core/Exceptions.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Printing/HtmlDocumentPrinting.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

namespace PrintingTest {

// Finds the smallest number of paragraphs that fills the wanted number of pages by laying the text
// out for real, so the tests do not depend on line heights. It counts up in steps of four, then
// back one at a time, which relies on the page count not falling as paragraphs are added.
QString PagedMarkup(int APages, int AWidth, int AHeight) {
  // The margins are written out so that the layout does not hang on defaults, and page numbers are
  // switched on because the three-page test looks for "Seite 1 / 3".
  const QString head = QStringLiteral("%%page width=%1 height=%2 margin-left=48 margin-top=48 margin-right=48 "
                                      "margin-bottom=48 page-numbers=1\n\n")
                           .arg(AWidth)
                           .arg(AHeight);
  // Writes the tried markup to AText as well as returning its page count, so after a search AText
  // holds the last attempt, not necessarily the one that fitted. The memo is declared before the
  // printing that points to it and so outlives it.
  const auto pagesOf = [&](int AParagraphs, QString& AText) {
    AText = head;
    for (int index = 1; index <= AParagraphs; ++index) AText += QStringLiteral("Absatz %1\n\n").arg(index);
    velRichEditor::TVelMemo memo;
    memo.AssignText(AText);
    velRichEditor::TVelDocumentPrinting printing;
    printing.SetEditor(&memo);
    return printing.CreateRenderPreview()->PageCount();
  };
  QString text;
  int paragraphs = 1;
  while (pagesOf(paragraphs, text) < APages) paragraphs += 4;
  while (paragraphs > 1 && pagesOf(paragraphs - 1, text) >= APages) --paragraphs;
  // The walk back ends with an attempt that was one paragraph too short. If 11 paragraphs are the
  // minimum, AText holds the text with 10 at this point, so it is built again.
  pagesOf(paragraphs, text);
  return text;
}

}

namespace {

using PrintingTest::ReadPdfFacts;
using PrintingTest::RunPrintingTool;
using PrintingTest::TToolResult;
using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelDocumentPrinting;
using velRichEditor::TVelHtmlDocumentPrinting;
using velRichEditor::TVelMemo;
using velRichEditor::TVelRichDocument;

// GoogleTest makes a new fixture object for each test, so each one gets its own temporary folder,
// removed with its files when the fixture goes. Tests may therefore reuse file names and check the
// folder's whole listing.
class DocumentPrinting : public ::testing::Test {
protected:
  void SetUp() override {
    PreviewTest::EnsurePreviewApplication();
    // A folder that could not be made stops the test here, before exports fail for an unrelated
    // reason.
    ASSERT_TRUE(FTemp.isValid());
  }
  QString TempFile(const QString& AName) const { return FTemp.filePath(AName); }
  QTemporaryDir FTemp;
};

// Counts the living previews among the application's widgets, including those a test holds itself.
// Callers compare it with a count taken earlier rather than with zero.
int PrintingPreviewWidgets() {
  int count = 0;
  for (QWidget* widget : QApplication::allWidgets())
    if (dynamic_cast<TVelDocumentPreview*>(widget) != nullptr) ++count;
  return count;
}

TEST_F(DocumentPrinting, RenderPreviewIsSizedSoThatAPageFrameIsThePageLayout) {
  struct TCase {
    int PageWidth, PageHeight, PreviewWidth, PreviewHeight;
  };
  // The preview is the page plus 120 in width and 200 in height, but at least 900 x 1200. For 1000
  // x 1400 that gives 1120 x 1600, while 600 x 800 would give 720 x 1000 and is raised to the
  // minimum.
  for (const TCase& c : {TCase{600, 800, 900, 1200}, TCase{1000, 1400, 1120, 1600}, TCase{794, 1123, 914, 1323}}) {
    SCOPED_TRACE(c.PageWidth);
    TVelMemo memo;
    memo.AssignText(QStringLiteral("%%page width=%1 height=%2\n\nText").arg(c.PageWidth).arg(c.PageHeight));
    TVelDocumentPrinting printing;
    printing.SetEditor(&memo);
    const std::unique_ptr<TVelDocumentPreview> preview = printing.CreateRenderPreview();
    EXPECT_EQ(preview->width(), c.PreviewWidth);
    EXPECT_EQ(preview->height(), c.PreviewHeight);
    ASSERT_EQ(preview->PageCount(), 1);
    // The frame's own rectangle (without its outline) measures the page at scale 1.
    const auto* frame = dynamic_cast<const QGraphicsRectItem*>(preview->FindPageControl(0));
    ASSERT_NE(frame, nullptr);
    // If the page were scaled to fit the preview, the frame would miss the page's size by more
    // than the half pixel allowed for rounding.
    EXPECT_NEAR(frame->rect().width(), c.PageWidth, 0.5);
    EXPECT_NEAR(frame->rect().height(), c.PageHeight, 0.5);
    EXPECT_EQ(printing.GetDocumentPaperSize(), QSize(c.PageWidth, c.PageHeight));
  }
}

TEST_F(DocumentPrinting, PaperSizeWithoutAnEditorDocument) {
  TVelDocumentPreview source;
  TVelDocumentPrinting printing;
  printing.SetPreview(&source);
  // With neither an editor nor a document in the preview, the paper falls back to A4 at 96 dpi.
  EXPECT_EQ(printing.GetDocumentPaperSize(), QSize(794, 1123));
  TVelRichDocument document;
  document.PageLayout().PageWidth = 150;
  document.PageLayout().PageHeight = 150;
  source.SetDocument(&document);
  // A page of 150 is raised to the lower limit of 200 in both directions.
  EXPECT_EQ(printing.GetDocumentPaperSize(), QSize(200, 200));
  // The preview route copies the source's size, at least 900 x 1200.
  source.resize(1300, 700);
  const std::unique_ptr<TVelDocumentPreview> preview = printing.CreateRenderPreview();
  EXPECT_EQ(preview->size(), QSize(1300, 1200));
  // The render preview refers to the same document object and takes no copy, so the document has
  // to live as long as that preview is used.
  EXPECT_EQ(preview->Document(), &document);
}

TEST_F(DocumentPrinting, TitleIsTheTitleElseThePreviewsElseTheDefault) {
  TVelDocumentPreview source;
  TVelDocumentPrinting printing;
  // Asking for a title needs no source; without one the default answers.
  EXPECT_EQ(printing.ResolvedTitle(), QStringLiteral("velRichEditor Dokument"));
  printing.SetPreview(&source);
  source.SetDocumentTitle(QStringLiteral("  Angebot  "));
  EXPECT_EQ(printing.ResolvedTitle(), QStringLiteral("Angebot"));
  // A title of blanks counts as none, because trimming comes before the test for empty. That is
  // why the default appears again and not an empty title.
  source.SetDocumentTitle(QStringLiteral("   "));
  EXPECT_EQ(printing.ResolvedTitle(), QStringLiteral("velRichEditor Dokument"));
  printing.SetTitle(QStringLiteral(" Brief "));
  EXPECT_EQ(printing.ResolvedTitle(), QStringLiteral("Brief"));
  // The trimmed title is handed on to the render preview, not only to the caller.
  EXPECT_EQ(printing.CreateRenderPreview()->DocumentTitle(), QStringLiteral("Brief"));
}

TEST_F(DocumentPrinting, MissingSourcesAndFileNames) {
  TVelDocumentPrinting printing;
  // An empty name returns before the source is looked at; blanks are a name here.
  EXPECT_NO_THROW(printing.ExportPdf(QString()));
  try {
    // Two blanks pass the check for an empty name, so the call gets as far as looking for its
    // source and throws there. The message is compared literally, so rewording it breaks this
    // test.
    printing.ExportPdf(QStringLiteral("  "));
    FAIL() << "no exception";
  } catch (const Velmora::Core::EInvalidOperation& error) {
    EXPECT_STREQ(error.what(), "TVelDocumentPrinting benoetigt Editor oder Preview");
  }
  EXPECT_THROW(printing.Print(), Velmora::Core::EInvalidOperation);

  TVelHtmlDocumentPrinting html;
  // Both actions run without an editor and must fail with the same message. The export is given a
  // usable file name, so the missing editor is the only reason left.
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { html.Print(); }, [&] { html.ExportPdf(TempFile(QStringLiteral("a.pdf"))); }}) {
    try {
      action();
      FAIL() << "no exception";
    } catch (const Velmora::Core::EInvalidOperation& error) {
      EXPECT_STREQ(error.what(), "Kein Dokumenteditor zugewiesen.");
    }
  }
  // The HTML printing trims the name: blanks write nothing.
  velRichEditor::TVelHtmlEditorSurface surface;
  // An editor is assigned first; otherwise the export of a blank name could not be told apart from
  // the missing editor tested above.
  html.SetEditor(&surface);
  EXPECT_NO_THROW(html.ExportPdf(QStringLiteral("   ")));
  // The folder must be empty, which also shows that the refused export to "a.pdf" created no file.
  EXPECT_TRUE(QDir(FTemp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// Three A4 pages as poppler, qpdf and mutool read them.
TEST_F(DocumentPrinting, ThreePagePdfPassesThePdfTools) {
  TVelMemo memo;
  memo.AssignText(PrintingTest::PagedMarkup(3));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  printing.SetTitle(QStringLiteral("Drei Seiten"));
  const QString file = TempFile(QStringLiteral("drei.pdf"));
  printing.ExportPdf(file);

  // Checks the file's structure with a reader independent of the one that counts the pages. The
  // output is searched as well, so a warning fails the test in addition to a bad exit code.
  const TToolResult check = RunPrintingTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
  EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
  EXPECT_FALSE(check.Output.contains(QStringLiteral("WARNING"))) << check.Output.toStdString();

  const PrintingTest::TPdfFacts facts = ReadPdfFacts(file);
  EXPECT_EQ(facts.Pages, 3);
  EXPECT_TRUE(facts.PageSize.startsWith(QStringLiteral("595 x 842 pts"))) << facts.PageSize.toStdString();
  // The title set on the printing has to arrive in the PDF's document information, not just in the
  // preview.
  const TToolResult info = RunPrintingTool(QStringLiteral("pdfinfo"), {file});
  EXPECT_TRUE(info.Output.contains(QStringLiteral("Drei Seiten"))) << info.Output.toStdString();

  // Every font embedded (as a subset) with its ToUnicode map.
  const TToolResult fonts = RunPrintingTool(QStringLiteral("pdffonts"), {file});
  const QStringList lines = fonts.Output.split(u'\n', Qt::SkipEmptyParts);
  // pdffonts prints two heading lines first. Without this check a file that lists no fonts would
  // pass, since the loop below would not run at all.
  ASSERT_GT(lines.size(), 2) << fonts.Output.toStdString();
  for (int index = 2; index < lines.size(); ++index) {
    const QStringList columns = lines[index].split(u' ', Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 5) << lines[index].toStdString();
    // name ... emb sub uni object ID
    EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << lines[index].toStdString();
    EXPECT_EQ(columns[columns.size() - 3], QStringLiteral("yes")) << lines[index].toStdString();
  }

  // The "-" sends the extracted text to standard output, where the helper picks it up.
  const TToolResult text = RunPrintingTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Absatz 1"))) << text.Output.toStdString();
  for (const char* number : {"Seite 1 / 3", "Seite 2 / 3", "Seite 3 / 3"})
    EXPECT_TRUE(text.Output.contains(QString::fromUtf8(number))) << number;

  // A further PDF reader has to open the file and find the trailer with its document root.
  const TToolResult shown = RunPrintingTool(QStringLiteral("mutool"), {QStringLiteral("show"), file, QStringLiteral("trailer")});
  EXPECT_EQ(shown.ExitCode, 0) << shown.Output.toStdString();
  EXPECT_TRUE(shown.Output.contains(QStringLiteral("/Root"))) << shown.Output.toStdString();
}

TEST_F(DocumentPrinting, PdfPageSizeIsThreeQuartersOfThePixelsInPoints) {
  struct TCase {
    QString Markup;
    bool ThroughPreview;
    QString Size;
  };
  // The page size is set again after loading, so that 150 holds whatever loading the markup does
  // to the layout.
  TVelRichDocument small;
  small.PageLayout().PageWidth = 150;
  small.PageLayout().PageHeight = 150;
  small.LoadFromMarkupText(QStringLiteral("Klein"));
  small.PageLayout().PageWidth = 150;
  small.PageLayout().PageHeight = 150;
  // Pixels at 96 per inch become points at 72 per inch: 600 x 800 gives 450 x 600. The 150 pixel
  // page is first raised to 200, and 200 * 0.75 is 150 points again.
  for (const TCase& c : {TCase{QStringLiteral("%%page width=600 height=800\n\nText"), false, QStringLiteral("450 x 600 pts")},
           TCase{QStringLiteral("Text"), false, QStringLiteral("595 x 842 pts")},
           TCase{QString(), true, QStringLiteral("150 x 150 pts")}}) {
    SCOPED_TRACE(c.Size.toStdString());
    TVelMemo memo;
    TVelDocumentPreview source;
    TVelDocumentPrinting printing;
    // Only one of the two sources is attached in each pass. The small document goes through the
    // preview because its size is set on the layout object and not in markup.
    if (c.ThroughPreview) {
      source.SetDocument(&small);
      printing.SetPreview(&source);
    } else {
      memo.AssignText(c.Markup);
      printing.SetEditor(&memo);
    }
    const QString file = TempFile(QStringLiteral("size.pdf"));
    printing.ExportPdf(file);
    EXPECT_TRUE(ReadPdfFacts(file).PageSize.startsWith(c.Size)) << ReadPdfFacts(file).PageSize.toStdString();
  }
}

// Each page carries its own content only: painting the scene draws the subtree of the
// item that holds all pages under one page's clip, and a PDF keeps all of it, so the file
// grew with the square of the page count.
TEST_F(DocumentPrinting, PdfGrowsWithThePageCount) {
  // Each size gets a memo, printing and file of its own, so the two measurements share nothing but
  // the fixture's folder.
  const auto exportedSize = [&](int APages) {
    TVelMemo memo;
    memo.AssignText(PrintingTest::PagedMarkup(APages));
    TVelDocumentPrinting printing;
    printing.SetEditor(&memo);
    const QString file = TempFile(QStringLiteral("seiten-%1.pdf").arg(APages));
    printing.ExportPdf(file);
    return static_cast<double>(QFileInfo(file).size());
  };
  const double three = exportedSize(3);
  const double twelve = exportedSize(12);
  // Guards the division below against an empty or missing file.
  ASSERT_GT(three, 0);
  // Four times the pages should give about four times the bytes; growth with the square would come
  // near 16. The limit of 4.5 leaves a little room above linear growth.
  EXPECT_LT(twelve / three, 4.5) << three << " " << twelve;
}

// A preview without a document prints the empty page.
TEST_F(DocumentPrinting, PreviewWithoutDocumentWritesTheEmptyPage) {
  TVelDocumentPreview source;
  TVelDocumentPrinting printing;
  printing.SetPreview(&source);
  const QString file = TempFile(QStringLiteral("leer.pdf"));
  printing.ExportPdf(file);
  // Having no document is not the same as having no source: the export succeeds with one page that
  // carries the preview's prompt for an empty document.
  EXPECT_EQ(ReadPdfFacts(file).Pages, 1);
  const TToolResult text = RunPrintingTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(source.EmptyDocumentPrompt())) << text.Output.toStdString();
}

// Page 1 rasterised by poppler at 96 dpi is the preview's page: no caret and no selection
// although the memo has both.
TEST_F(DocumentPrinting, PdfPageLooksLikeThePreviewPageWithoutCaretOrSelection) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("# Titel\n\nEin Absatz mit **fettem** Text.\n\n- Punkt eins\n- Punkt zwei"));
  // Gives the memo a selection of 9 characters from offset 12, which the export has to ignore.
  memo.SetSelection(12, 9);
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  const QString file = TempFile(QStringLiteral("bild.pdf"));
  printing.ExportPdf(file);
  // With -singlefile, pdftoppm adds only ".png" to the given base name and no page number, so the
  // image is found as "bild.png".
  const TToolResult raster = RunPrintingTool(QStringLiteral("pdftoppm"),
      {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"), file,
          TempFile(QStringLiteral("bild"))});
  ASSERT_EQ(raster.ExitCode, 0) << raster.Output.toStdString();
  QImage fromPdf(TempFile(QStringLiteral("bild.png")));
  ASSERT_FALSE(fromPdf.isNull());
  fromPdf = fromPdf.convertToFormat(QImage::Format_RGB32);

  // The same page painted by the preview the printing builds.
  const std::unique_ptr<TVelDocumentPreview> preview = printing.CreateRenderPreview();
  // The canvas takes its size from the rasterised page, so both images can be compared pixel by
  // pixel without scaling either.
  QImage fromScene(fromPdf.size(), QImage::Format_RGB32);
  fromScene.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before the pixels
    // are read.
    QPainter painter(&fromScene);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    preview->PaintPageToCanvas(0, &painter, QRectF(QPointF(0, 0), QSizeF(fromScene.size())));
  }
  double difference = 0;
  int selectionPixels = 0;
  int caretPixels = 0;
  for (int y = 0; y < fromPdf.height(); ++y)
    for (int x = 0; x < fromPdf.width(); ++x) {
      const QRgb a = fromPdf.pixel(x, y);
      const QRgb b = fromScene.pixel(x, y);
      difference += std::abs(qGray(a) - qGray(b));
      // The selection colour is matched with a tolerance of 5 per channel, as rasterising may
      // shift it slightly. White is not counted: its red of 255 is 51 away from 0xCC. The caret
      // colour below must match exactly.
      if (std::abs(qRed(a) - 0xCC) < 6 && std::abs(qGreen(a) - 0xE3) < 6 && std::abs(qBlue(a) - 0xFF) < 6) ++selectionPixels;
      if (a == qRgb(0x0F, 0x17, 0x2A)) ++caretPixels;
    }
  // The mean grey difference per pixel has to stay under 2 of 255. An average forgives different
  // smoothing at the edges of letters, but not missing or displaced text on a larger scale.
  EXPECT_LT(difference / (fromPdf.width() * fromPdf.height()), 2.0);
  EXPECT_EQ(selectionPixels, 0);
  EXPECT_EQ(caretPixels, 0);
}

// The marks the preview draws while it edits are not on the pages it prints.
TEST_F(DocumentPrinting, PrintOutputPreviewDrawsNoCaretAndNoSelection) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Ein Absatz mit Text."));
  // Builds a fresh preview for each call and counts the visible rectangles in the caret's and the
  // selection's colours. Marks are recognised by fill colour alone, so changing these colours in
  // the preview means changing them here and in the raster test above.
  const auto countMarks = [&](bool APrintOutput, int ASelLength, int& ACarets, int& ASelections) {
    // Length 0 leaves a bare caret before "Absatz"; length 6 selects just that word.
    memo.SetSelection(4, ASelLength);
    TVelDocumentPreview preview;
    preview.SetPrintOutput(APrintOutput);
    preview.UsePageLayout();
    preview.resize(914, 1323);
    preview.SetEditor(&memo);
    // Editing is switched on in both modes, so a missing mark is due to the print output setting
    // and not to an inactive preview.
    preview.ActivateEditing();
    preview.RefreshPreview(false);
    ACarets = ASelections = 0;
    for (QGraphicsItem* item : preview.scene()->items()) {
      auto* rect = dynamic_cast<QGraphicsRectItem*>(item);
      // An item may stay in the scene while hidden, so only visible rectangles count as drawn.
      if (rect == nullptr || !rect->isVisible()) continue;
      if (rect->brush().color() == QColor(0xFF0F172A)) ++ACarets;
      if (rect->brush().color() == QColor(0xFFCCE3FF)) ++ASelections;
    }
  };
  int carets = 0;
  int selections = 0;
  // The two calls without print output show that this way of counting does find the marks. Without
  // them, the zeros expected afterwards would prove nothing.
  countMarks(false, 0, carets, selections);
  EXPECT_EQ(carets, 1);
  countMarks(false, 6, carets, selections);
  EXPECT_GT(selections, 0);
  countMarks(true, 0, carets, selections);
  EXPECT_EQ(carets, 0);
  countMarks(true, 6, carets, selections);
  EXPECT_EQ(selections, 0);
}

// A painter that fails on page 2: the exception reaches the caller, the earlier file is
// whole, no partial file is left and the off-screen preview is gone.
TEST_F(DocumentPrinting, FailedExportLeavesTheEarlierFileAndFreesThePreview) {
  const QString file = TempFile(QStringLiteral("alt.pdf"));
  {
    // The block closes the file, so the old content is on disk before the export starts.
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("die alte Datei");
  }
  TVelMemo memo;
  memo.AssignText(PrintingTest::PagedMarkup(3));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  // Taken before the export, so the comparison also holds if other previews are alive.
  const int widgetsBefore = PrintingPreviewWidgets();
  int painted = 0;
  // Replaces the painting of single pages. Page numbers start at 0: page 0 is painted and counted,
  // page 1 throws, so the export breaks off with work already done. During painting exactly one
  // more preview must exist.
  printing.SetPagePainter([&](TVelDocumentPreview& APreview, int APage, QPainter& APainter, const QRectF& ARect) {
    EXPECT_EQ(PrintingPreviewWidgets(), widgetsBefore + 1);
    if (APage == 1) throw std::runtime_error("Malfehler");
    ++painted;
    APreview.PaintPageToCanvas(APage, &APainter, ARect);
  });
  EXPECT_THROW(printing.ExportPdf(file), std::runtime_error);
  EXPECT_EQ(painted, 1);
  // The off-screen preview has to be released while the exception unwinds, not only after a
  // successful export.
  EXPECT_EQ(PrintingPreviewWidgets(), widgetsBefore);
  QFile earlier(file);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), QByteArray("die alte Datei"));
  // The listing names the old file alone, so a leftover partial file under another name would be
  // noticed too.
  EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("alt.pdf")});

  // A folder that does not exist: the file error reaches the caller, the preview is gone.
  printing.SetPagePainter({});
  EXPECT_THROW(printing.ExportPdf(TempFile(QStringLiteral("fehlt/neu.pdf"))), Velmora::Core::Exception);
  EXPECT_EQ(PrintingPreviewWidgets(), widgetsBefore);
}

// The HTML surface's document is printed through its markup.
TEST_F(DocumentPrinting, HtmlSurfaceExportsItsTextAsPdf) {
  velRichEditor::TVelHtmlEditorSurface surface;
  // The profile is chosen before the HTML is loaded, so the surface takes the text in as a
  // document.
  surface.SetDocumentProfile(velRichEditor::TVelEditorDocumentProfile::vedpDocument);
  surface.LoadHtmlDocument(QStringLiteral("<html><body><h1>Rechnung</h1><p>Vielen Dank f\u00fcr Ihren Auftrag.</p></body></html>"));
  TVelHtmlDocumentPrinting printing;
  printing.SetEditor(&surface);
  printing.SetTitle(QStringLiteral("Rechnung 7"));
  const QString file = TempFile(QStringLiteral("html.pdf"));
  printing.ExportPdf(file);
  const TToolResult text = RunPrintingTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Rechnung"))) << text.Output.toStdString();
  // The umlaut has to survive the whole way from HTML over markup to the PDF's text, which
  // extraction can only show if the characters are mapped correctly.
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Vielen Dank f\u00fcr Ihren Auftrag."))) << text.Output.toStdString();
  // The title comes from the printing object and has to reach the PDF's information on the HTML
  // route as well.
  EXPECT_TRUE(RunPrintingTool(QStringLiteral("pdfinfo"), {file}).Output.contains(QStringLiteral("Rechnung 7")));
}

}
