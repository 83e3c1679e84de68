// The four HTML forms of one document of every block kind, byte for byte against the
// files in golden/ (CR LF line ends, numbers with a point). Set VELMORA_WRITE_GOLDEN=1 to
// write the files anew after a deliberate change, and read the difference.

#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Export/EmailRenderer.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const char* kGoldenMarkup =
    "%%page width=700 height=900 margin-left=40 margin-top=30 margin-right=40 margin-bottom=30 page-numbers=1\r\n"
    "%%header Kopf & <Zeile>\r\n"
    "%%footer Fuß\r\n"
    "\r\n"
    "# Grüße {align=center}\r\n"
    "Ein **fetter**, *kursiver* und __unterstrichener__ Text mit ~~Strich~~, H,,2,,O und x^^2^^ {indent=24 spacing=1.25}\r\n"
    "<font face=\"Georgia\" size=\"14.5\" color=\"#FF0000\">rot</font> und `code` mit [Link](https://example.test/?a=1&b=2)\r\n"
    "- Punkt eins\r\n"
    "- Punkt zwei\r\n"
    "24. Dezember geschlossen\r\n"
    "25. Dezember auch\r\n"
    "> Zitat {align=right}\r\n"
    "---\r\n"
    "![Logo \"klein\"](logo.png){width=120 height=40 align=center offset=16}\r\n"
    "%%table cols=100,200 align=right\r\n"
    "| Name | **Wert** |\r\n"
    "| --- | --- |\r\n"
    "| a < b | 1 |\r\n"
    "\r\n"
    "Ende";

std::string GoldenPath(const std::string& AName) {
  return std::string(VELMORA_TEST_DATA_DIR) + "/golden/" + AName;
}

void ExpectGolden(const std::string& AName, const QString& AHtml) {
  const std::string bytes = AHtml.toStdString();
  if (std::getenv("VELMORA_WRITE_GOLDEN")) {
    std::ofstream(GoldenPath(AName), std::ios::binary) << bytes;
    return;
  }
  std::ifstream file(GoldenPath(AName), std::ios::binary);
  ASSERT_TRUE(file) << AName;
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(bytes, expected.str()) << AName;
}

}

TEST(GoldenRender, FourFormsMatchTheFiles) {
  for (bool german : {false, true}) {
    QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    velRichEditor::TVelRichDocument document;
    document.SetTitle(QStringLiteral("Öffnungszeiten"));
    document.LoadFromMarkupText(QString::fromUtf8(kGoldenMarkup));
    ExpectGolden("document.html", document.RenderHtmlDocument());
    ExpectGolden("paged.html", document.RenderPagedHtmlDocument());
    ExpectGolden("email-body.html", document.RenderEmailBodyHtml());
    ExpectGolden("email.html", document.RenderEmailHtml());
    // The markup itself comes back as it was written.
    EXPECT_EQ(document.ToMarkupText(), QString::fromUtf8(kGoldenMarkup));
  }
  QLocale::setDefault(QLocale::c());
}

// HTML Tidy finds neither errors nor warnings in the three complete pages.
TEST(GoldenRender, TidyFindsNoFault) {
  for (const char* name : {"document.html", "paged.html", "email.html"}) {
    QProcess tidy;
    tidy.start(QStringLiteral("tidy"), {QStringLiteral("-q"), QStringLiteral("-e"), QString::fromStdString(GoldenPath(name))});
    ASSERT_TRUE(tidy.waitForFinished(-1)) << "tidy (scripts/packages/richeditor.txt) did not run";
    EXPECT_EQ(tidy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tidy.exitCode(), 0) << name << ": " << tidy.readAllStandardError().toStdString();
  }
}

// Headless Chromium builds from each rendered form the element tree html5lib builds from it
// (tests/velRichEditor/peers/dom_tree_compare.py): nothing in them relies on one parser's repair.
TEST(GoldenRender, ChromiumBuildsTheTreeHtml5libBuilds) {
  QStringList arguments{QString::fromUtf8(VELMORA_TEST_DATA_DIR) + QStringLiteral("/peers/dom_tree_compare.py"),
      QStringLiteral("/usr/bin/chromium-headless-shell")};
  for (const char* name : {"document.html", "paged.html", "email-body.html", "email.html"})
    arguments << QString::fromStdString(GoldenPath(name));
  QProcess compare;
  compare.setProcessChannelMode(QProcess::MergedChannels);
  compare.start(QStringLiteral("/usr/bin/python3"), arguments);
  ASSERT_TRUE(compare.waitForFinished(-1)) << "python3 did not run";
  const std::string output = compare.readAll().toStdString();
  EXPECT_EQ(compare.exitCode(), 0) << output;
  EXPECT_EQ(QString::fromStdString(output).count(QStringLiteral("same ")), 4) << output;
}
