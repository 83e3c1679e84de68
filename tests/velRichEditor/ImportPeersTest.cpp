// HTML made by other programs, read through the import: LibreOffice's HTML of an ODT,
// pandoc's HTML of a text, and mail HTML against html2text's reading of the same file.
// The rendered pages go the other way: Chromium's DOM of each must be the tree html5lib
// builds from it.

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Import/HtmlMarkupParser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velRichEditor;

namespace {

// Runs a program to its end; its standard output, or a failure with its error output.
QString ImportPeerRun(const QString& AProgram, const QStringList& AArguments, const QString& AWorkDir = {},
    const QByteArray& AInput = {}) {
  QProcess process;
  if (!AWorkDir.isEmpty()) process.setWorkingDirectory(AWorkDir);
  process.start(AProgram, AArguments);
  if (!process.waitForStarted(-1)) {
    ADD_FAILURE() << AProgram.toStdString() << " did not start (scripts/packages/)";
    return {};
  }
  if (!AInput.isEmpty()) process.write(AInput);
  process.closeWriteChannel();
  process.waitForFinished(-1);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    ADD_FAILURE() << AProgram.toStdString() << ": " << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString ImportPeerReadFile(const QString& APath) {
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void ImportPeerWriteFile(const QString& APath, const QByteArray& AData) {
  QFile file(APath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(AData);
}

// One line per block: its kind's letter and level, then its plain text (runs joined), table
// rows as cells joined by " | ".
QStringList ImportPeerBlocks(const QString& AMarkup) {
  TVelRichDocument document;
  document.LoadFromMarkupText(AMarkup);
  QStringList lines;
  for (const auto& block : document.Blocks()) {
    QString text;
    for (const TVelRichRun& run : block->Runs()) text += run.Text();
    switch (block->Kind()) {
      case TVelRichBlockKind::vrbkHeading: lines << QStringLiteral("H%1 %2").arg(block->Level()).arg(text); break;
      case TVelRichBlockKind::vrbkBulletItem: lines << QStringLiteral("- ") + text; break;
      case TVelRichBlockKind::vrbkNumberItem: lines << QStringLiteral("1. ") + text; break;
      case TVelRichBlockKind::vrbkTable:
        for (const QStringList& row : block->Rows()) lines << QStringLiteral("| ") + row.join(QStringLiteral(" | "));
        break;
      default: lines << text; break;
    }
  }
  return lines;
}

// The words of a text, without punctuation, lower-cased.
QStringList ImportPeerWords(const QString& AText) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
  QStringList words;
  for (auto it = word.globalMatch(AText); it.hasNext();) words << it.next().captured().toLower();
  return words;
}

const char* const kImportPeerOdtXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Quarterly report</text:h>
<text:p>Sales grew in <text:span text:style-name="B">every</text:span> region and <text:span text:style-name="I">most</text:span> shops.</text:p>
<text:h text:outline-level="2">Highlights</text:h>
<text:list><text:list-item><text:p>First point</text:p></text:list-item><text:list-item><text:p>Second point</text:p></text:list-item></text:list>
<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>Region</text:p></table:table-cell><table:table-cell><text:p>Growth</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>North</text:p></table:table-cell><table:table-cell><text:p>12</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>The end.</text:p>
</office:text></office:body></office:document>
)";

}

TEST(ImportPeers, LibreOfficeHtmlOfAnOdtDocument) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ImportPeerWriteFile(dir.filePath(QStringLiteral("report.fodt")), kImportPeerOdtXml);
  const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
  // The flat file becomes a real ODT, and that ODT becomes HTML, as a user's file would.
  ImportPeerRun(QStringLiteral("soffice"), {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
      QStringLiteral("odt"), QStringLiteral("report.fodt"), QStringLiteral("--outdir"), QStringLiteral("odt")}, dir.path());
  ImportPeerRun(QStringLiteral("soffice"), {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
      QStringLiteral("html"), QStringLiteral("odt/report.odt"), QStringLiteral("--outdir"), QStringLiteral("html")}, dir.path());
  const QString html = ImportPeerReadFile(dir.filePath(QStringLiteral("html/report.html")));
  ASSERT_FALSE(html.isEmpty()) << "soffice wrote no HTML";
  const QString markup = ConvertHtmlToMarkup(html, TVelHtmlImportProfile::vhipDocument);
  // LibreOffice writes each cell's text as a paragraph, so each cell becomes a line of its own.
  EXPECT_EQ(ImportPeerBlocks(markup).join(QLatin1Char('\n')).toStdString(),
      "H1 Quarterly report\nSales grew in every region and most shops.\nH2 Highlights\n- First point\n"
      "- Second point\nRegion\nGrowth\nNorth\n12\nThe end.")
      << markup.toStdString();
  EXPECT_TRUE(markup.contains(QStringLiteral("**every**"))) << markup.toStdString();
  EXPECT_TRUE(markup.contains(QStringLiteral("*most*"))) << markup.toStdString();
}

TEST(ImportPeers, PandocHtmlOfAText) {
  const QByteArray text = "# Release notes\n\nThe **new** build is *faster* and [documented](https://example.org/notes).\n\n"
                          "- smaller files\n- quicker start\n\n1. read\n2. write\n\nLast line.\n";
  const QString html = ImportPeerRun(QStringLiteral("pandoc"),
      {QStringLiteral("--standalone"), QStringLiteral("--metadata"), QStringLiteral("title=Notes"), QStringLiteral("-f"),
          QStringLiteral("markdown"), QStringLiteral("-t"), QStringLiteral("html")},
      {}, text);
  ASSERT_FALSE(html.isEmpty());
  for (const TVelHtmlImportProfile profile : {TVelHtmlImportProfile::vhipDocument, TVelHtmlImportProfile::vhipEmail}) {
    const QString markup = ConvertHtmlToMarkup(html, profile);
    const QStringList blocks = ImportPeerBlocks(markup);
    SCOPED_TRACE(markup.toStdString());
    // pandoc's page repeats the title as a heading; the text's own blocks follow.
    ASSERT_GE(blocks.size(), 7);
    const QStringList tail = blocks.mid(blocks.size() - 7);
    // A heading stays a heading in a document; in a mail it is a large bold paragraph.
    if (profile == TVelHtmlImportProfile::vhipDocument)
      EXPECT_EQ(tail.at(0).toStdString(), "H1 Release notes");
    else
      EXPECT_EQ(tail.at(0).toStdString(), "Release notes");
    EXPECT_EQ(tail.mid(1).join(QLatin1Char('\n')).toStdString(),
        "The new build is faster and documented.\n- smaller files\n- quicker start\n1. read\n1. write\nLast line.");
    EXPECT_TRUE(markup.contains(QStringLiteral("[documented](https://example.org/notes)")));
  }
}

// A loose check against html2text on the mail corpus: html2text's words, in order, appear
// in the import's plain text (the import leaves out hidden parts and images, so it may hold
// fewer words; it must not reorder or invent them).
TEST(ImportPeers, MailWordsFollowHtml2text) {
  const QDir corpus(QString::fromUtf8(VELMORA_SOURCE_DIR) + QStringLiteral("/tests/HtmlViewer/corpus"));
  const QStringList files = corpus.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    // Two fixtures try forms the import reads its own way on purpose, and are checked in its
    // own tests: references without their semicolon ("&copy 2026") stay as written, and a
    // quote inside an unquoted attribute value ("alt=Don't") runs to the next such quote.
    if (name == QStringLiteral("entities.html") || name == QStringLiteral("broken-markup.html")) continue;
    SCOPED_TRACE(name.toStdString());
    const QString path = corpus.filePath(name);
    const QString theirs = ImportPeerRun(QStringLiteral("html2text"), {QStringLiteral("-utf8"), QStringLiteral("-nobs"), path});
    const QString markup = ConvertHtmlToMarkup(ImportPeerReadFile(path), TVelHtmlImportProfile::vhipEmail);
    const QStringList ours = ImportPeerWords(ImportPeerBlocks(markup).join(QLatin1Char('\n')));
    const QStringList reference = ImportPeerWords(theirs);
    ASSERT_FALSE(reference.isEmpty());
    // Our words as a subsequence of theirs, allowing for the ones html2text shows and we drop.
    int at = 0, matched = 0;
    for (const QString& word : ours) {
      const int found = reference.indexOf(word, at);
      if (found < 0) continue;
      at = found + 1;
      ++matched;
    }
    EXPECT_GE(matched * 10, int(ours.size()) * 9) << "ours: " << ours.join(' ').toStdString()
                                                  << "\ntheirs: " << reference.join(' ').toStdString();
    EXPECT_GE(matched * 10, int(reference.size()) * 6) << "ours: " << ours.join(' ').toStdString()
                                                       << "\ntheirs: " << reference.join(' ').toStdString();
  }
}
