// Find and replace of the HTML editor surface in a document of about 1 MB holding 10,000
// matches, against the landed viewer's work on the same document in the same run:
//
// 1. FindText forward (each call builds the search text anew in one walk of the model),
//    median of 15 calls, against GetDocumentText of the viewer. Goal: at most 2x, and
//    under 50 ms.
// 2. ReplaceAll of the 10,000 matches (one model step, one viewer load), median of 5,
//    against one ReparseDocument of the model plus one viewer load of the result.
//    Goal: at most 2x.
//
//   cmake --preset release && cmake --build build-release --target HtmlSurfaceFindBench -j6
//   QT_QPA_PLATFORM=offscreen build-release/bin/HtmlSurfaceFindBench

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using velRichEditor::TVelHtmlEditorSurface;

double FindBenchMedian(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

// Paragraphs of about 100 bytes, each with one "Termin" in it, until 10,000 of them.
QString FindBenchDocument() {
  QString html = QStringLiteral("<html><body>");
  for (int i = 0; i < 10000; ++i)
    html += QStringLiteral("<p>Absatz %1 mit dem Termin am Freitag, dazu etwas Text, der die Zeile "
                           "ein wenig l\u00e4nger macht.</p>\n")
                .arg(i);
  html += QStringLiteral("</body></html>");
  return html;
}

double FindBenchMs(const QElapsedTimer& ATimer) { return double(ATimer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  HtmlViewer::UsePinnedFontConfiguration();
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const QString document = FindBenchDocument();
  std::printf("document: %.2f MB, 10000 matches\n", double(document.toUtf8().size()) / 1e6);

  TVelHtmlEditorSurface surface;
  surface.resize(1024, 900);
  surface.show();
  surface.LoadHtmlDocument(document);

  std::vector<double> find, text;
  for (int i = 0; i < 15; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (!surface.FindText(QStringLiteral("Termin"), velRichEditor::vhsdForward, true, true, true)) return 1;
    find.push_back(FindBenchMs(timer));
    timer.restart();
    const std::string all = surface.GetDocumentText();
    text.push_back(FindBenchMs(timer));
    if (all.empty()) return 1;
  }
  std::vector<double> build;
  for (int i = 0; i < 15; ++i) {
    QString searchText;
    std::vector<velRichEditor::TVelHtmlSearchCharacter> characters;
    QElapsedTimer timer;
    timer.start();
    velRichEditor::BuildSearchText(surface.DocumentModel().Document(), searchText, characters);
    build.push_back(FindBenchMs(timer));
  }
  std::printf("of which the search text: %.2f ms\n", FindBenchMedian(build));
  const double findMs = FindBenchMedian(find), textMs = FindBenchMedian(text);
  std::printf("FindText %.2f ms, GetDocumentText %.2f ms, ratio %.2f (goal <= 2, and < 50 ms)\n", findMs, textMs,
      textMs > 0 ? findMs / textMs : 0);

  std::vector<double> replace, reparse;
  for (int i = 0; i < 5; ++i) {
    surface.LoadHtmlDocument(document);
    QElapsedTimer timer;
    timer.start();
    const int replaced = surface.ReplaceAll(QStringLiteral("Termin"), QStringLiteral("Treffen"), true, true);
    replace.push_back(FindBenchMs(timer));
    if (replaced != 10000) {
      std::printf("replaced %d\n", replaced);
      return 1;
    }
    timer.restart();
    surface.DocumentModel().ReparseDocument();
    const QByteArray html = surface.DocumentModel().EditingHtml();
    surface.Viewport()->LoadHtml(std::string(html.constData(), size_t(html.size())));
    reparse.push_back(FindBenchMs(timer));
  }
  const double replaceMs = FindBenchMedian(replace), reparseMs = FindBenchMedian(reparse);
  std::printf("ReplaceAll %.2f ms, ReparseDocument + load %.2f ms, ratio %.2f (goal <= 2)\n", replaceMs, reparseMs,
      reparseMs > 0 ? replaceMs / reparseMs : 0);
  return 0;
}
