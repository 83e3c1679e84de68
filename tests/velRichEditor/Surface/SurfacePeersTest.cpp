// The surface's exports read by real programs: Chromium prints the document HTML on A4
// pages with the header and the page numbers of its layout element, and w3m reads the
// e-mail export with the same words in the same order as the surface's plain text.

#include "SurfaceTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "TestDeadline.h"

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelEditorDocumentProfile;
using velRichEditor::TVelEditorOutputFormat;

// Programs outside the test process check what the surface writes: the surface is filled, saved to
// a temporary folder, and the file is handed to a command-line program whose output is searched.
// RunSurfacePeer starts the programs and SurfaceWords reduces text to bare words, so that layout
// differences do not count. The tests skip themselves when Chromium, pdfinfo or w3m is not found
// at its expected path.
const char* const kSurfaceChromium = "/usr/bin/chromium-headless-shell";

// Runs a program to its end; its standard output, or a null string when it failed.
QString RunSurfacePeer(const QString& AProgram, const QStringList& AArguments) {
  QProcess process;
  process.start(AProgram, AArguments);
  // The conditions run from left to right: the exit status means something only once the program
  // has started and ended. The run itself may take 120 seconds.
  if (!process.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()) || !process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return QString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Splits at every run of characters that are neither letters nor digits, so bullets, quote marks
// and wrapped lines vanish: "Hallo Max, anbei" gives Hallo, Max, anbei. Upper and lower case still
// count.
QStringList SurfaceWords(const QString& AText) {
  QStringList words;
  for (const QString& token : AText.split(QRegularExpression(QStringLiteral("[^\\p{L}\\p{N}]+")), Qt::SkipEmptyParts))
    words.append(token);
  return words;
}

class SurfacePeers : public SurfaceFixture {};

TEST_F(SurfacePeers, ChromiumPrintsTheDocumentExportOnA4PagesWithHeaderAndPageNumbers) {
  if (!QFileInfo::exists(QString::fromLatin1(kSurfaceChromium)) || !QFileInfo::exists(QStringLiteral("/usr/bin/pdfinfo")))
    GTEST_SKIP() << "chromium-headless-shell or poppler-utils is not installed (scripts/install-deps.sh installs them)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto surface = MakeShownSurface();
  surface->SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  velRichEditor::TVelEditorPageLayout layout;
  layout.SetHeaderText(QStringLiteral("Kopfzeile Velmora"));
  layout.SetFooterText(QStringLiteral("Seite"));
  // Header and footer are set before NewDocument, so the document is created with this layout
  // already in force.
  surface->SetPageLayout(&layout);
  surface->NewDocument();
  // The new document's one paragraph takes the caret and the first text.
  ASSERT_TRUE(surface->SelectSourceRangeOrNearest({}));
  ASSERT_TRUE(surface->ReplaceSelectionText(QStringLiteral("Erste")));
  // Three pages: text, a page break, text, a page break, text.
  for (const char* text : {"Zweite", "Dritte"}) {
    // A break followed by text starts one more page: two rounds after "Erste" make three pages.
    ASSERT_TRUE(surface->InsertPageBreak());
    ASSERT_TRUE(surface->ReplaceSelectionText(QString::fromLatin1(text)));
  }
  const QString html = folder.filePath(QStringLiteral("doc.html"));
  surface->SaveToFile(html, TVelEditorOutputFormat::veofDocumentHtml);
  const QString pdf = folder.filePath(QStringLiteral("doc.pdf"));
  // The result is not looked at; whether the PDF exists decides below. The browser's own header
  // and footer are switched off, so the header found later can come only from the layout element,
  // and its profile stays in the temporary folder.
  RunSurfacePeer(QString::fromLatin1(kSurfaceChromium),
      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
          QStringLiteral("--no-pdf-header-footer"), QStringLiteral("--user-data-dir=") + folder.filePath("profile"),
          QStringLiteral("--print-to-pdf=") + pdf, QStringLiteral("file://") + html});
  if (!QFileInfo::exists(pdf)) GTEST_SKIP() << "chromium-headless-shell did not run on this machine";

  const QString info = RunSurfacePeer(QStringLiteral("pdfinfo"), {pdf});
  // The word boundary keeps 30 or more pages from passing as 3.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  ASSERT_TRUE(size.hasMatch()) << info.toStdString();
  // A CSS pixel is 0.75 pt, so 794 by 1123 px gives 595.5 by 842.25 pt. The tolerance of 1 pt
  // covers the rounding against exact A4.
  EXPECT_NEAR(size.captured(1).toDouble(), 595.3, 1.0);
  EXPECT_NEAR(size.captured(2).toDouble(), 841.9, 1.0);

  const QString text = RunSurfacePeer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_EQ(text.count(QStringLiteral("Kopfzeile Velmora")), 3) << text.toStdString();
  // Each page must show its own number behind the footer text, so a counter stuck at 1 fails on
  // page 2.
  for (int page = 1; page <= 3; ++page)
    EXPECT_TRUE(text.contains(QStringLiteral("Seite \u00B7 %1").arg(page))) << page << ": " << text.toStdString();
  const qsizetype first = text.indexOf(QStringLiteral("Erste"));
  const qsizetype second = text.indexOf(QStringLiteral("Zweite"));
  const qsizetype third = text.indexOf(QStringLiteral("Dritte"));
  // Checking the first index against -1 is enough: the other two must be larger, so they were
  // found as well.
  EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
}

TEST_F(SurfacePeers, W3mReadsTheSameWordsInTheSameOrderAsThePlainTextExport) {
  if (!QFileInfo::exists(QStringLiteral("/usr/bin/w3m")))
    GTEST_SKIP() << "w3m is not installed (scripts/install-deps.sh installs it)";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral(
      "<html><body><h2>Besprechung am Freitag</h2><p>Hallo <b>Max</b>, anbei die Punkte f\u00FCr "
      "<a href=\"https://example.test/\">morgen</a>:</p><ul><li>Budget 2027</li><li>Stra\u00DFenfest im Mai</li></ul>"
      "<blockquote><p>Alte Nachricht mit Zitat</p></blockquote><p>Gr\u00FC\u00DFe<br>Erika</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*surface, "Hallo", 0));
  // Typing through the canvas makes the export carry an edit as well as the loaded markup.
  QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Neu "));
  const QString file = folder.filePath(QStringLiteral("mail.html"));
  surface->SaveToFile(file, TVelEditorOutputFormat::veofEmailHtml);
  const QString dumped = RunSurfacePeer(QStringLiteral("w3m"),
      {QStringLiteral("-dump"), QStringLiteral("-T"), QStringLiteral("text/html"), QStringLiteral("-I"),
          QStringLiteral("UTF-8"), QStringLiteral("-O"), QStringLiteral("UTF-8"), file});
  // A failed run gives a null string, which is also empty, so the test stops here with a clear
  // cause.
  ASSERT_FALSE(dumped.isEmpty());
  const QStringList expected = SurfaceWords(surface->ExportContent(TVelEditorOutputFormat::veofPlainText));
  EXPECT_EQ(SurfaceWords(dumped), expected) << dumped.toStdString();
  // These fixed words keep the comparison honest: two exports that both lost the heading or the
  // typed word would still agree with each other.
  EXPECT_EQ(expected.first(), QStringLiteral("Besprechung"));
  EXPECT_TRUE(expected.contains(QStringLiteral("Neu")));
}

}  // namespace
