// Loading, files and the exports of the editor surface: the new document of each profile,
// the page-layout style element with its clamped numbers and CSS strings, plain-text
// files, Office markup cleaned before loading, saves that replace a file only when whole.

#include "SurfaceTestSupport.h"

#include "Core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelEditorCapability;
using velRichEditor::TVelEditorDocumentProfile;
using velRichEditor::TVelEditorOutputFormat;
using velRichEditor::TVelEditorPageLayout;

// These tests feed HTML and files to a shown editor surface, and page layouts to
// ApplyDocumentLayoutStyle, then compare the resulting strings and bytes. Most checks count
// substrings: the layout marker must occur once in a document and not at all in a new e-mail,
// however often the markup is exported and loaded again. The file tests work in a temporary folder
// and cover the way in, the way out and a write that breaks off. A surface starts in the e-mail
// profile, so tests of the document profile switch to it first.
int SurfaceCountOf(const QString& AText, const QString& ANeedle) { return static_cast<int>(AText.count(ANeedle)); }

// The attribute stands in the start tag of the layout element, so counting this string counts the
// elements: 0 means the element was lost, 2 means a reload added a second one.
const QString kLayoutMarker = QStringLiteral("data-vel-document-layout=\"1\"");

// The open is checked with EXPECT because an ASSERT needs a function returning void. After a
// failed open the caller gets an empty array, and its own comparison then fails too.
QByteArray ReadSurfaceFile(const QString& AName) {
  QFile file(AName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
  return file.readAll();
}

// The ASSERT leaves this helper only, not the calling test. The file object closes at the end of
// the function, so the bytes are on disk before the caller lets the surface read them.
void WriteSurfaceFile(const QString& AName, const QByteArray& ABytes) {
  QFile file(AName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(ABytes);
}

class SurfaceLoadExport : public SurfaceFixture {};

TEST_F(SurfaceLoadExport, ANewDocumentCarriesTheLayoutElementOnlyInTheDocumentProfile) {
  auto surface = MakeShownSurface();
  surface->NewDocument();
  EXPECT_TRUE(surface->Editable());
  EXPECT_EQ(surface->EditedHtml(), QStringLiteral("<p></p>"));
  EXPECT_EQ(SurfaceCountOf(surface->DocumentModel().DocumentHtml(), kLayoutMarker), 0);

  surface->SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  // The profile is switched first and the document made anew afterwards; the same call gave a bare
  // paragraph under the e-mail profile.
  surface->NewDocument();
  EXPECT_EQ(SurfaceCountOf(surface->DocumentModel().DocumentHtml(), kLayoutMarker), 1)
      << surface->DocumentModel().DocumentHtml().toStdString();
  const QString exported = surface->ExportContent(TVelEditorOutputFormat::veofDocumentHtml);
  EXPECT_EQ(SurfaceCountOf(exported, kLayoutMarker), 1) << exported.toStdString();
  // The export already holds a layout element when it is loaded. The next export must still count
  // 1, so the loaded element may not stand beside a freshly written one.
  surface->LoadHtmlDocument(exported);
  EXPECT_EQ(SurfaceCountOf(surface->ExportContent(TVelEditorOutputFormat::veofDocumentHtml), kLayoutMarker), 1);
}

TEST_F(SurfaceLoadExport, TheLayoutElementWrapsTextWithoutHtmlAndWritesTheDefaultPage) {
  // An untouched layout is a page of 794 by 1123 px, which is A4 at 96 px per inch (210 mm / 25.4
  // * 96 = 793.7), with 72 px margins and page numbers on.
  const TVelEditorPageLayout defaults;
  const QString result = velRichEditor::ApplyDocumentLayoutStyle(QStringLiteral("<p>x</p>"), defaults);
  const QString element = QStringLiteral(
      "<style data-vel-document-layout=\"1\">@page{size:794px 1123px;margin:72px 72px 72px 72px;"
      "@top-center{content:\"\";}@bottom-center{content:counter(page);}}html{background:#e9edf2;}"
      "body{box-sizing:border-box;width:794px;min-height:1123px;margin:24px auto;padding:72px 72px 72px 72px;"
      "background:#fff;color:#111;font-family:\"Tervane Sans\",sans-serif;font-size:16px;line-height:1.25;"
      "box-shadow:0 2px 12px rgba(0,0,0,.16);}</style>");
  // The whole string is compared, not a part, so a change in the order or spelling of a CSS
  // declaration shows up here.
  EXPECT_EQ(result, QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + element +
                        QStringLiteral("</head><body><p>x</p></body></html>"));
  // An html element without a head gets one right after its start tag; an existing head
  // takes the element before its end, and an earlier element is replaced.
  EXPECT_EQ(velRichEditor::ApplyDocumentLayoutStyle(QStringLiteral("<HTML lang=de><body>b</body></HTML>"), defaults),
      QStringLiteral("<HTML lang=de><head><meta charset=\"utf-8\">") + element +
          QStringLiteral("</head><body>b</body></HTML>"));
  // Applying the same layout to its own result must change nothing, byte for byte. If the old
  // element were left in place, the count would be 2.
  const QString again = velRichEditor::ApplyDocumentLayoutStyle(result, defaults);
  EXPECT_EQ(SurfaceCountOf(again, kLayoutMarker), 1);
  EXPECT_EQ(again, result);
}

TEST_F(SurfaceLoadExport, PageNumbersMarginsHeadersAndFootersBecomeTheirCssValues) {
  // One row sets the values in which it may differ from the defaults; Expected is the fragment of
  // the CSS that those values must produce.
  struct TLayoutCase {
    const char* Name;
    float Width;
    float MarginTop;
    QString Header;
    QString Footer;
    bool PageNumbers;
    QString Expected;
  };
  const QString dot = QString(QChar(0x00B7));
  const std::vector<TLayoutCase> cases = {
      {"narrow page", 100, 72, {}, {}, true, QStringLiteral("@page{size:240px 1123px;")},
      {"negative margin", 794, -5, {}, {}, true, QStringLiteral(";margin:0px 72px 72px 72px;")},
      {"three decimals", 794, 12.34567f, {}, {}, true, QStringLiteral(";margin:12.346px 72px")},
      {"footer with numbers", 794, 72, {}, QStringLiteral("Seite"), true,
          QStringLiteral("@bottom-center{content:\"Seite ") + dot + QStringLiteral(" \" counter(page);}")},
      {"blank footer with numbers", 794, 72, {}, QStringLiteral("  "), true,
          QStringLiteral("@bottom-center{content:counter(page);}")},
      {"quoted footer", 794, 72, {}, QStringLiteral("a\"b\\c"), false,
          QStringLiteral("@bottom-center{content:\"a\\\"b\\\\c\";}")},
      {"header line break", 794, 72, QStringLiteral("Kopf\r\nzeile"), {}, true,
          QStringLiteral("@top-center{content:\"Kopf  zeile\";}")},
      // A header cannot end the style element: "<" is written as the CSS escape.
      {"header closing the style", 794, 72, QStringLiteral("x</style><script>"), {}, true,
          QStringLiteral("@top-center{content:\"x\\3C /style>\\3C script>\";}")},
  };
  // A fresh layout in each round keeps one case's header or footer out of the next.
  for (const TLayoutCase& test : cases) {
    TVelEditorPageLayout layout;
    // Numbers are limited and rounded on their way into the CSS: a width of 100 comes out as
    // 240px, a top margin of -5 as 0px, and 12.34567 as 12.346px.
    layout.SetPageWidth(test.Width);
    layout.SetMarginTop(test.MarginTop);
    layout.SetHeaderText(test.Header);
    layout.SetFooterText(test.Footer);
    layout.SetShowPageNumbers(test.PageNumbers);
    const QString result = velRichEditor::ApplyDocumentLayoutStyle(QStringLiteral("<p>t</p>"), layout);
    EXPECT_TRUE(result.contains(test.Expected)) << test.Name << ": " << result.toStdString();
    // The header case contains a closing style tag of its own. A count of 1 proves that it was
    // escaped and that the element's real end tag is the one left; the space after \3C belongs to
    // the CSS escape.
    EXPECT_EQ(SurfaceCountOf(result, QStringLiteral("</style>")), 1) << test.Name;
    EXPECT_EQ(SurfaceCountOf(result, QStringLiteral("<script")), 0) << test.Name;
  }
}

TEST_F(SurfaceLoadExport, CapabilitiesOfTheEmailProfileLackTextBoxesAndPageLayout) {
  auto surface = MakeShownSurface();
  // Taken before the profile changes, so these are the capabilities of the e-mail profile a new
  // surface starts with.
  const auto email = surface->Capabilities();
  EXPECT_FALSE(email.Contains(TVelEditorCapability::vecTextBoxes));
  EXPECT_FALSE(email.Contains(TVelEditorCapability::vecPageLayout));
  EXPECT_TRUE(email.Contains(TVelEditorCapability::vecTables));
  surface->SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  // The loop walks the numeric values from 0 up to vecFilePersistence. A capability numbered above
  // that one would not be checked here.
  for (int i = 0; i <= static_cast<int>(TVelEditorCapability::vecFilePersistence); ++i)
    EXPECT_TRUE(surface->Capabilities().Contains(static_cast<TVelEditorCapability>(i))) << i;
}

TEST_F(SurfaceLoadExport, OfficeMarkupIsCleanedBeforeLoading) {
  // Gone is searched without regard to case, Kept exactly as written. So a lower-case "o:p" also
  // catches an upper-case tag that survived.
  struct TOfficeCase {
    const char* Name;
    QString Html;
    QString Gone;
    QString Kept;
  };
  const std::vector<TOfficeCase> cases = {
      {"upper-case o:P", QStringLiteral("<html><body><p>eins<o:P>&nbsp;</o:P></p><p>zwei</p></body></html>"),
          QStringLiteral("o:p"), QStringLiteral("zwei")},
      {"namespace in an attribute only",
          QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><body><p>drei</p></body></html>"),
          QStringLiteral("schemas-microsoft-com"), QStringLiteral("drei")},
      // Found by its colon: the one of the namespace, and colons of CSS around it.
      {"upper-case namespace among styles",
          QStringLiteral("<html XMLNS:O=\"URN:SCHEMAS-MICROSOFT-COM:OFFICE:OFFICE\"><body style=\"margin:0\"><p>vier</p></body></html>"),
          QStringLiteral("schemas-microsoft-com"), QStringLiteral("vier")},
  };
  for (const TOfficeCase& test : cases) {
    // Each case gets its own surface, so the text found afterwards can come only from that case's
    // markup.
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(test.Html);
    EXPECT_FALSE(surface->EditedHtml().contains(test.Gone, Qt::CaseInsensitive))
        << test.Name << ": " << surface->EditedHtml().toStdString();
    EXPECT_TRUE(surface->EditedHtml().contains(test.Kept)) << test.Name;
  }
}

TEST_F(SurfaceLoadExport, TheCleanUpLeavesTheKeptCommentsAndRemovesTheOthers) {
  auto surface = MakeShownSurface();
  // The list has to be in place before the load, since the clean-up runs as part of loading.
  surface->SetKeptComments({QStringLiteral("<!--anfang-->"), QStringLiteral("<!--ende-->")});
  surface->LoadHtmlDocument(QStringLiteral("<p>vor<!-- weg 1 --></p><!--anfang--><p>mitte<o:p></o:p><!-- weg 2 --></p>"
                                           "<!--ende--><p>nach<!--anfang--></p>"));
  const QString html = surface->EditedHtml();
  // The same kept comment stands once between paragraphs and once inside the last one. Both must
  // survive, so the list works by text and is not used up by the first match.
  EXPECT_EQ(html.count(QStringLiteral("<!--anfang-->")), 2) << html.toStdString();
  EXPECT_EQ(html.count(QStringLiteral("<!--ende-->")), 1) << html.toStdString();
  // The word occurs only inside the two comments that are not on the list, one before the kept
  // range and one within it.
  EXPECT_FALSE(html.contains(QStringLiteral("weg"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("o:p"))) << html.toStdString();
  // indexOf finds the first occurrence, so these two lines check that the kept comments stay
  // behind the text they followed, not merely that they exist.
  EXPECT_LT(html.indexOf(QStringLiteral("vor")), html.indexOf(QStringLiteral("<!--anfang-->")));
  EXPECT_LT(html.indexOf(QStringLiteral("mitte")), html.indexOf(QStringLiteral("<!--ende-->")));
}

TEST_F(SurfaceLoadExport, FilesLoadAsTextOrHtmlAndSaveWithAByteOrderMark) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto surface = MakeShownSurface();
  const QString plain = folder.filePath(QStringLiteral("plain.txt"));
  // The literal is split after \xBF because a hex escape takes every hex digit that follows:
  // written in one piece, the "a" would become part of the escape.
  WriteSurfaceFile(plain, QByteArrayLiteral("\xEF\xBB\xBF" "a<b\r\nc"));
  surface->LoadFromFile(plain, TVelEditorOutputFormat::veofPlainText);
  // The byte order mark is gone, "<" is escaped as text, and the pair \r\n gives one line break
  // instead of two.
  EXPECT_EQ(surface->EditedHtml(), QStringLiteral("<p>a&lt;b<br>c</p>"));
  EXPECT_EQ(surface->DocumentProfile(), TVelEditorDocumentProfile::vedpEmail);

  // A document saved and read back keeps its profile and one layout element.
  surface->SetDocumentProfile(TVelEditorDocumentProfile::vedpDocument);
  surface->NewDocument();
  const QString saved = folder.filePath(QStringLiteral("doc.html"));
  surface->SaveToFile(saved, TVelEditorOutputFormat::veofDocumentHtml);
  const QByteArray bytes = ReadSurfaceFile(saved);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE html>") || bytes.startsWith("\xEF\xBB\xBF<html"))
      << bytes.left(40).toStdString();
  // Back to the e-mail profile before the load, so that the document profile found afterwards must
  // come from the file and not from the surface's earlier state.
  surface->SetDocumentProfile(TVelEditorDocumentProfile::vedpEmail);
  surface->LoadFromFile(saved, TVelEditorOutputFormat::veofDocumentHtml);
  EXPECT_EQ(surface->DocumentProfile(), TVelEditorDocumentProfile::vedpDocument);
  EXPECT_EQ(SurfaceCountOf(surface->ExportContent(TVelEditorOutputFormat::veofDocumentHtml), kLayoutMarker), 1);

  // Blank names raise before any file is touched; a missing file raises.
  for (const QString& name : {QString(), QStringLiteral(" \t ")}) {
    try {
      surface->SaveToFile(name, TVelEditorOutputFormat::veofEmailHtml);
      // Reached only when SaveToFile returned normally; without this line a missing exception
      // would pass unnoticed.
      ADD_FAILURE() << "no error for a blank name";
    } catch (const Velmora::Core::EArgumentException& error) {
      EXPECT_STREQ(error.what(), "File name must not be empty.");
    }
    EXPECT_THROW(surface->LoadFromFile(name, TVelEditorOutputFormat::veofEmailHtml),
        Velmora::Core::EArgumentException);
  }
  EXPECT_THROW(surface->LoadFromFile(folder.filePath(QStringLiteral("missing.html")),
                   TVelEditorOutputFormat::veofEmailHtml),
      Velmora::Core::Exception);
}

TEST_F(SurfaceLoadExport, ASaveThatFailsHalfwayLeavesTheEarlierFileWhole) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString name = folder.filePath(QStringLiteral("mail.html"));
  const QByteArray earlier = QByteArrayLiteral("<p>the earlier file</p>");
  WriteSurfaceFile(name, earlier);
  auto surface = MakeShownSurface();
  // The 4096 characters make the saved text longer than the 1024 bytes allowed below, so the write
  // is certain to hit the limit.
  surface->LoadHtmlDocument(QStringLiteral("<p>") + QString(4096, u'x') + QStringLiteral("</p>"));

  // Writes stop at 1 KiB: the save fails in the middle of the new text.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write return an
  // error, which the save can then report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without special rights.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The outcome is noted here and checked later, because the limit holds for the whole process and
  // would also cut short test output written to a file.
  bool raised = false;
  try {
    surface->SaveToFile(name, TVelEditorOutputFormat::veofEmailHtml);
  } catch (const Velmora::Core::Exception&) {
    raised = true;
  }
  // Limit and signal handler go back before any check runs, so a failing check cannot leave them
  // changed for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(raised);
  EXPECT_EQ(ReadSurfaceFile(name), earlier);
  // The listing must hold just the original name: a half-written helper file left in the folder
  // would appear as a second entry.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("mail.html")});
}

}  // namespace
