// The rich document's markup text and the HTML to markup converter, timed in one run:
//   Read+write 10,000 lines   LoadFromMarkupText then ToMarkupText, beside splitting the
//                             same text into lines and joining it again
//                             goal: at most 15x the split and join, and under 5 ms
//   Convert hostile HTML      ConvertHtmlToMarkup (e-mail profile) of a 500 KB text that
//                             ends in an unclosed "<script", and of one that ends in an
//                             unclosed "<!--", then of the same texts doubled
//                             goal: doubling the input at most 2.5x the time
//   Against html2text          the same conversion of each text above and of the mail
//                             corpus's newsletter repeated to about 1 MB, beside html2text
//                             (its process start included) over the same files
//                             goal: at most 3x html2text's time
// Each figure is the best of several rounds; the program prints the ratios.
//
//   cmake --preset release && cmake --build build-release --target RichMarkupBench
//   build-release/bin/RichMarkupBench

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

double BestMilliseconds(int ARounds, const std::function<void()>& AWork) {
  double best = 1e300;
  for (int round = 0; round < ARounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    AWork();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

QString MarkupLines(int ACount) {
  const char* forms[] = {"# Heading {align=center}", "Some **bold** and *italic* text with a [link](https://example.test/)",
      "- bullet <font face=\"Arial\" size=\"12\">item</font>", "12. numbered ~~item~~", "> quoted ,,text,,", "| a | b | c |",
      "plain paragraph with 5\\*3 escaped"};
  QStringList lines;
  for (int i = 0; i < ACount; ++i) lines.append(QString::fromUtf8(forms[i % 7]));
  return lines.join(QStringLiteral("\r\n"));
}

QString HostileHtml(qsizetype ASize, const char* ATail) {
  QString html = QStringLiteral("<html><body>");
  while (html.size() < ASize) html += QStringLiteral("<p>Newsletter <b>text</b> with <a href=\"https://example.test/\">a link</a> &amp; more.</p>\n");
  return html + QString::fromUtf8(ATail);
}

// html2text over a file, the best of three runs; negative when it could not run.
double Html2textMilliseconds(const QString& APath) {
  return BestMilliseconds(3, [&] {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("html2text"), {QStringLiteral("-utf8"), APath});
    process.waitForFinished(-1);
  });
}

void CompareWithHtml2text(const QString& AName, const QString& AHtml, const QTemporaryDir& ADir) {
  const QString path = ADir.filePath(AName);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(AHtml.toUtf8());
  file.close();
  volatile qsizetype sink = 0;
  const double ours = BestMilliseconds(3, [&] {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    sink = velRichEditor::ConvertHtmlToMarkup(QString::fromUtf8(in.readAll()), velRichEditor::TVelHtmlImportProfile::vhipEmail).size();
  });
  (void)sink;
  const double theirs = Html2textMilliseconds(path);
  std::printf("%s (%lld KB): convert %.1f ms, html2text %.1f ms, ratio %.2fx (goal <= 3x)\n", qPrintable(AName),
      static_cast<long long>(AHtml.size() / 1024), ours, theirs, ours / theirs);
}

}

int main() {
  const QString markup = MarkupLines(10000);
  volatile qsizetype sink = 0;
  const double split = BestMilliseconds(20, [&] {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    sink = markup.split(breaks).join(QStringLiteral("\r\n")).size();
  });
  const double readWrite = BestMilliseconds(20, [&] {
    velRichEditor::TVelRichDocument document;
    document.LoadFromMarkupText(markup);
    sink = document.ToMarkupText().size();
  });
  std::printf("markup 10,000 lines: read+write %.3f ms, split+join %.3f ms, ratio %.1fx (goal <= 15x, < 5 ms)\n",
      readWrite, split, readWrite / split);

  for (const char* tail : {"<script>never closed", "<!-- never closed"}) {
    const QString once = HostileHtml(500 * 1024, tail);
    const QString twice = HostileHtml(1000 * 1024, tail);
    const double single = BestMilliseconds(3, [&] {
      sink = velRichEditor::ConvertHtmlToMarkup(once, velRichEditor::TVelHtmlImportProfile::vhipEmail).size();
    });
    const double doubled = BestMilliseconds(3, [&] {
      sink = velRichEditor::ConvertHtmlToMarkup(twice, velRichEditor::TVelHtmlImportProfile::vhipEmail).size();
    });
    std::printf("convert 500 KB ending in \"%s\": %.1f ms, doubled %.1f ms, ratio %.2fx (goal <= 2.5x)\n", tail, single,
        doubled, doubled / single);
  }

  QTemporaryDir dir;
  CompareWithHtml2text(QStringLiteral("script-tail.html"), HostileHtml(500 * 1024, "<script>never closed"), dir);
  CompareWithHtml2text(QStringLiteral("comment-tail.html"), HostileHtml(500 * 1024, "<!-- never closed"), dir);
  QFile newsletter(QString::fromUtf8(VELMORA_SOURCE_DIR) + QStringLiteral("/tests/HtmlViewer/corpus/newsletter-nested-tables.html"));
  if (newsletter.open(QIODevice::ReadOnly)) {
    const QString html = QString::fromUtf8(newsletter.readAll());
    const qsizetype bodyStart = html.indexOf(QStringLiteral("<body"));
    const qsizetype bodyEnd = html.lastIndexOf(QStringLiteral("</body>"));
    QString large = html.left(bodyEnd);
    while (large.size() < 1024 * 1024 && bodyStart > 0) large += html.mid(bodyStart, bodyEnd - bodyStart);
    CompareWithHtml2text(QStringLiteral("newsletter.html"), large + QStringLiteral("</body></html>"), dir);
  }
  (void)sink;
  return 0;
}
