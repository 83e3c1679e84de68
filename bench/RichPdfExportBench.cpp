// The document printing's PDF export of a 50-page document against headless Chromium
// printing the same document's paged HTML to PDF in the same run (time and file size, and
// how often each font is embedded, from pdffonts); and the document surface's button
// update after a caret move in a markup text of 10,000 lines against 25 reads of the same
// text into a document. Ratios are printed at the end of the run.
//
//   build-release/bin/RichPdfExportBench

#include "HtmlViewer/Text/QtTextBackend.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Printing/DocumentPrinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace velRichEditor;

namespace {

// Sections of a heading, a paragraph, two bullets, a table and a quote.
QString PdfBenchText(int ASections) {
  QStringList lines{QStringLiteral("%%page width=794 height=1123 page-numbers=1"), QString()};
  for (int i = 0; i < ASections; ++i) {
    lines << QStringLiteral("## Abschnitt %1").arg(i + 1);
    lines << QStringLiteral("Ein Absatz mit **fettem** und *kursivem* Text, der über mehr als eine Zeile läuft, "
                            "damit die Seite nach einem echten Bericht aussieht, Nummer %1.").arg(i);
    lines << QStringLiteral("- Erster Punkt") << QStringLiteral("- Zweiter Punkt");
    lines << QStringLiteral("| Tag | Raum | Zeit |") << QStringLiteral("| --- | --- | --- |")
          << QStringLiteral("| Mo | A %1 | 09:00 |").arg(i) << QStringLiteral("| Fr | B %1 | 10:00 |").arg(i);
    lines << QString();
    lines << QStringLiteral("> Ein Zitat zum Schluss des Abschnitts.");
  }
  return lines.join(QStringLiteral("\r\n"));
}

// Sections until the printing's preview counts APages pages.
QString PdfBenchPages(int APages) {
  int sections = APages;
  for (;;) {
    TVelMemo memo;
    memo.AssignText(PdfBenchText(sections));
    TVelDocumentPrinting printing;
    printing.SetEditor(&memo);
    if (printing.CreateRenderPreview()->PageCount() >= APages) return memo.Text();
    sections += 2;
  }
}

QString PdfBenchTool(const QString& AProgram, const QStringList& AArguments) {
  QProcess process;
  process.start(AProgram, AArguments);
  process.waitForFinished(120000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Font lines of pdffonts and the number of distinct base names (subset tags removed).
void PdfBenchFonts(const QString& AFile, int& ALines, int& ANames) {
  const QStringList lines = PdfBenchTool(QStringLiteral("pdffonts"), {AFile}).split(u'\n', Qt::SkipEmptyParts);
  QStringList names;
  ALines = 0;
  for (int i = 2; i < lines.size(); ++i) {
    ++ALines;
    QString name = lines[i].section(u' ', 0, 0);
    if (name.size() > 7 && name[6] == u'+') name = name.mid(7);
    if (!names.contains(name)) names << name;
  }
  ANames = static_cast<int>(names.size());
}

double PdfBenchChromiumMs(const QString& AHtml, const QString& APdf) {
  QTemporaryDir dir;
  const QString html = dir.filePath(QStringLiteral("doc.html"));
  QFile file(html);
  if (!file.open(QIODevice::WriteOnly)) return -1;
  file.write(AHtml.toUtf8());
  file.close();
  QElapsedTimer timer;
  timer.start();
  QProcess chromium;
  chromium.start(QStringLiteral("chromium-headless-shell"),
      {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
          QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")), QStringLiteral("--print-to-pdf=") + APdf,
          QStringLiteral("--no-pdf-header-footer"), QStringLiteral("file://") + html});
  if (!chromium.waitForFinished(120000)) return -1;
  return QFile::exists(APdf) ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  HtmlViewer::UsePinnedFontConfiguration();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir dir;

  // PDF export of 50 pages, best of three, against Chromium, best of three.
  TVelMemo memo;
  memo.AssignText(PdfBenchPages(50));
  TVelDocumentPrinting printing;
  printing.SetEditor(&memo);
  const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
  const QString theirs = dir.filePath(QStringLiteral("chromium.pdf"));
  double oursMs = 1e18;
  double theirsMs = 1e18;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer timer;
    timer.start();
    printing.ExportPdf(ours);
    oursMs = std::min(oursMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    const double chromium = PdfBenchChromiumMs(memo.RenderPagedHtmlDocument(QStringLiteral("Bericht")), theirs);
    if (chromium > 0) theirsMs = std::min(theirsMs, chromium);
  }
  {
    QElapsedTimer layout;
    layout.start();
    const auto preview = printing.CreateRenderPreview();
    std::printf("off-screen preview of %d pages: %.1f ms\n", preview->PageCount(), static_cast<double>(layout.nsecsElapsed()) / 1e6);
  }
  int ourFontLines = 0, ourFontNames = 0, theirFontLines = 0, theirFontNames = 0;
  PdfBenchFonts(ours, ourFontLines, ourFontNames);
  PdfBenchFonts(theirs, theirFontLines, theirFontNames);
  const QString ourPages = PdfBenchTool(QStringLiteral("pdfinfo"), {ours}).section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
  const QString theirPages = PdfBenchTool(QStringLiteral("pdfinfo"), {theirs}).section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed();
  const double ourBytes = static_cast<double>(QFileInfo(ours).size());
  const double theirBytes = static_cast<double>(QFileInfo(theirs).size());
  std::printf("PDF export: ours %s pages %.1f ms %.0f KiB, fonts %d lines / %d names; chromium %s pages %.1f ms %.0f KiB, "
              "fonts %d lines / %d names\n",
      qPrintable(ourPages), oursMs, ourBytes / 1024, ourFontLines, ourFontNames, qPrintable(theirPages), theirsMs,
      theirBytes / 1024, theirFontLines, theirFontNames);
  std::printf("  time ratio %.3f (goal <= 1), size ratio %.3f (goal <= 2)\n", oursMs / theirsMs, ourBytes / theirBytes);

  // The surface's button update after a caret move on 10,000 lines.
  QStringList lines;
  for (int i = 0; i < 10000; ++i)
    lines << (i % 10 == 0 ? QStringLiteral("## Überschrift %1").arg(i) : QStringLiteral("Zeile %1 mit **fettem** Text").arg(i));
  const QString text = lines.join(QStringLiteral("\r\n"));
  TVelDocumentSurfaceController surface;
  surface.LoadMarkup(text);
  const int repeats = 20;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < repeats; ++i) {
    // A caret move, and a change so that the reads cannot use an earlier parse.
    surface.Editor().ReplaceText(i, 0, QStringLiteral("x"));
    surface.Editor().SetSelection(static_cast<int>(text.size()) / 2 + i, 0);
    surface.UpdateButtons();
  }
  const double updateMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / repeats;
  timer.restart();
  for (int i = 0; i < 3; ++i)
    for (int read = 0; read < 25; ++read) {
      TVelRichDocument document;
      document.LoadFromMarkupText(text);
    }
  const double parsesMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / 3;
  std::printf("surface button update on 10,000 lines: %.2f ms; 25 reads of the text: %.2f ms; ratio %.3f (goal <= 1.3, "
              "under 30 ms)\n",
      updateMs, parsesMs, updateMs / parsesMs);
  return 0;
}
