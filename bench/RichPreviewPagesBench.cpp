// The document preview's page layout: a page-mode refresh of documents of about 10, 50
// and 200 pages (headings, lists, tables, pictures; the pages near the view get their
// blocks' items), with the scene's item count, and
// headless Chromium printing the same document's paged HTML to PDF in the same run; and
// the mail surface of 2,000 blocks, whose rebuild after a scroll draws only the blocks
// near the view, against a page-mode refresh of the same document. Ratios are printed
// at the end of the run.
//
//   build-release/bin/RichPreviewPagesBench

#include "HtmlViewer/Text/QtTextBackend.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsScene>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace velRichEditor;

namespace {

// Sections of nine blocks (a heading, a paragraph, two bullets, two numbered items, a
// table, a picture and a quote); a section fills about 0.56 of a page in a view 900 wide.
QString PreviewBenchSections(int ASections) {
  QStringList lines;
  for (int i = 0; i < ASections; ++i) {
    lines << QStringLiteral("## Abschnitt %1").arg(i + 1);
    lines << QStringLiteral("Ein Absatz mit **fettem** und *kursivem* Text, der über mehr als eine Zeile läuft, "
                            "damit die Seite nach einem echten Bericht aussieht, Nummer %1.").arg(i);
    lines << QStringLiteral("- Erster Punkt") << QStringLiteral("- Zweiter Punkt");
    lines << QStringLiteral("1. Schritt") << QStringLiteral("2. Schritt");
    lines << QStringLiteral("| Tag | Raum | Zeit |") << QStringLiteral("| --- | --- | --- |")
          << QStringLiteral("| Mo | A %1 | 09:00 |").arg(i) << QStringLiteral("| Fr | B %1 | 10:00 |").arg(i);
    lines << QString();
    lines << QStringLiteral("![Bild %1](/nonexistent/bild-%1.png)").arg(i);
    lines << QStringLiteral("> Ein Zitat zum Schluss des Abschnitts.");
  }
  return lines.join(QStringLiteral("\r\n"));
}

// A document of about APages pages.
QString PreviewBenchText(int APages) { return PreviewBenchSections(APages * 9 / 5); }

std::map<int, double> GPageRefreshMs;
std::map<int, int> GPageCounts;
std::map<int, int> GItemCounts;
double GMailWindowMs = 0;
double GMailFullMs = 0;

void PreviewPageRefresh(benchmark::State& AState) {
  const int pages = static_cast<int>(AState.range(0));
  TVelRichDocument document;
  document.LoadFromMarkupText(PreviewBenchText(pages));
  TVelDocumentPreview preview;
  preview.resize(900, 700);
  preview.UsePageLayout();
  preview.SetDocument(&document);
  for (auto _ : AState) {
    preview.RefreshPreview(false);
    QCoreApplication::processEvents();
  }
  GPageCounts[pages] = preview.PageCount();
  GItemCounts[pages] = static_cast<int>(preview.scene()->items().size());
  AState.counters["pages"] = preview.PageCount();
  AState.counters["items"] = GItemCounts[pages];
}

// Page mode timed outside the benchmark loop for the ratios.
double PreviewTimedRefreshMs(TVelDocumentPreview& APreview, int ARepeats) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < ARepeats; ++i) {
    APreview.RefreshPreview(false);
    QCoreApplication::processEvents();
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e6 / ARepeats;
}

double ChromiumPrintMs(const QString& AHtml) {
  QTemporaryDir dir;
  const QString html = dir.filePath(QStringLiteral("doc.html"));
  const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
  QFile file(html);
  if (!file.open(QIODevice::WriteOnly)) return -1;
  file.write(AHtml.toUtf8());
  file.close();
  QElapsedTimer timer;
  timer.start();
  QProcess chromium;
  chromium.start(QStringLiteral("chromium-headless-shell"),
      {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"), QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile")),
          QStringLiteral("--print-to-pdf=") + pdf, QStringLiteral("--no-pdf-header-footer"), QStringLiteral("file://") + html});
  if (!chromium.waitForFinished(120000)) return -1;
  return QFile::exists(pdf) ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

BENCHMARK(PreviewPageRefresh)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  HtmlViewer::UsePinnedFontConfiguration();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  std::printf("\npage mode (ms per refresh, own timing; Chromium print-to-pdf of the paged HTML):\n");
  for (int pages : {10, 50, 200}) {
    TVelRichDocument document;
    document.LoadFromMarkupText(PreviewBenchText(pages));
    TVelDocumentPreview preview;
    preview.resize(900, 700);
    preview.UsePageLayout();
    preview.SetDocument(&document);
    GPageRefreshMs[pages] = PreviewTimedRefreshMs(preview, pages >= 200 ? 3 : 10);
    const double chromium = ChromiumPrintMs(document.RenderPagedHtmlDocument());
    std::printf("  %3d pages asked: %4d pages, %6d items, refresh %8.2f ms, chromium %8.2f ms, ratio %.3f\n", pages,
        preview.PageCount(), static_cast<int>(preview.scene()->items().size()), GPageRefreshMs[pages], chromium,
        chromium > 0 ? GPageRefreshMs[pages] / chromium : -1.0);
  }
  std::printf("  goal: a refresh of about 50 pages under 50 ms: %.2f ms (%s)\n", GPageRefreshMs[50], GPageRefreshMs[50] < 50 ? "met" : "missed");
  if (GPageRefreshMs[50] > 0)
    std::printf("  200 / 50 refresh ratio %.2f (goal: at most 4, the growth of the pages)\n", GPageRefreshMs[200] / GPageRefreshMs[50]);

  // The mail surface of 2,000 blocks scrolled to the middle: the 16 ms timer's rebuild.
  TVelRichDocument mail;
  mail.LoadFromMarkupText(PreviewBenchSections((2000 + 8) / 9));
  TVelDocumentPreview surface;
  surface.resize(700, 600);
  surface.UsePageLayout();
  surface.SetMailSurfaceMode(true);
  surface.SetDocument(&mail);
  surface.SetViewportPosition(QPointF(0, surface.scene()->sceneRect().height() / 2));
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < 20; ++i) {
    surface.ScheduleVirtualRefresh(false);
    surface.VirtualRefreshTimerTick();
  }
  GMailWindowMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / 20;
  TVelDocumentPreview paged;
  paged.resize(700, 600);
  paged.UsePageLayout();
  paged.SetDocument(&mail);
  GMailFullMs = PreviewTimedRefreshMs(paged, 3);
  std::printf("mail surface, %d blocks: window rebuild %.2f ms, %d items; page-mode refresh %.2f ms; ratio %.3f\n",
      static_cast<int>(mail.Blocks().size()), GMailWindowMs, static_cast<int>(surface.scene()->items().size()), GMailFullMs,
      GMailFullMs > 0 ? GMailWindowMs / GMailFullMs : -1.0);
  benchmark::Shutdown();
  return 0;
}
