// The document workspace's logic on a real HTML editor surface: the status line through
// new, open, change and save; file formats by name; open and save failures that change
// nothing; the PDF name; the line-height steps at both ends; the font size in pixels;
// pictures as data addresses with their media types; cancelled dialogs; the commands.

#include "../Preview/PreviewTestSupport.h"
#include "../Printing/PrintingTestSupport.h"
#include "../Surface/SurfaceTestSupport.h"

#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Workspace/DocumentWorkspace.h"

#include <QFile>
#include <QImage>

#include "Core/Exceptions.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using velRichEditor::TVelDocumentWorkspaceController;
using velRichEditor::TVelEditorOutputFormat;

// Stands in for the file dialogs so that tests run without user input. An empty Answer acts as a
// cancel; otherwise the same Answer is returned for opening and saving, and the file name is left
// alone on a cancel.
class TWorkspaceFileDialog : public velRichEditor::IVelFileDialog {
public:
  QString Answer;
  // Every request in order of arrival, cancelled ones included, so tests can check the proposed
  // names and filters.
  std::vector<velRichEditor::TVelFileDialogRequest> Asked;
  bool OpenFile(const velRichEditor::TVelFileDialogRequest& ARequest, QString& AFileName) override {
    return Reply(ARequest, AFileName);
  }
  bool SaveFile(const velRichEditor::TVelFileDialogRequest& ARequest, QString& AFileName) override {
    return Reply(ARequest, AFileName);
  }

private:
  bool Reply(const velRichEditor::TVelFileDialogRequest& ARequest, QString& AFileName) {
    // Recorded before the cancel check; otherwise a cancelled dialog would leave no trace to
    // examine.
    Asked.push_back(ARequest);
    if (Answer.isEmpty()) return false;
    AFileName = Answer;
    return true;
  }
};

// Gives each test a fresh surface, controller, dialog and temporary folder. The controller works
// on the surface by reference, so the surface is created first and destroyed last.
class DocumentWorkspace : public ::testing::Test {
protected:
  void SetUp() override {
    // Widgets need a running Qt application, so this must come before the surface is constructed.
    PreviewTest::EnsurePreviewApplication();
    ASSERT_TRUE(FTemp.isValid());
    FEditorOwner = std::make_unique<velRichEditor::TVelHtmlEditorSurface>();
    FEditorOwner->resize(900, 700);
    FEditorOwner->show();
    FWorkspace = std::make_unique<TVelDocumentWorkspaceController>(*FEditorOwner);
    // The fixture keeps its own share of the dialog, so a test can set Answer and read Asked after
    // the controller has received it.
    FDialog = std::make_shared<TWorkspaceFileDialog>();
    FWorkspace->SetFileDialog(FDialog);
  }
  void TearDown() override {
    // The controller goes first because it was built on a reference to the editor. Resetting is
    // also harmless if SetUp stopped early and left the pointers null.
    FWorkspace.reset();
    FEditorOwner.reset();
  }
  // Writes a file into the test's temporary folder and returns its full path. The QFile closes on
  // return, so the content is on disk before the caller opens it. EXPECT is used because ASSERT
  // cannot be used in a function that returns a value.
  QString WriteWorkspaceFile(const QString& AName, const QByteArray& ABytes) {
    const QString path = FTemp.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
  }
  QTemporaryDir FTemp;
  std::unique_ptr<velRichEditor::TVelHtmlEditorSurface> FEditorOwner;
  velRichEditor::TVelHtmlEditorSurface& Editor() { return *FEditorOwner; }
  std::unique_ptr<TVelDocumentWorkspaceController> FWorkspace;
  std::shared_ptr<TWorkspaceFileDialog> FDialog;
};

// The part of the status line that follows the document name and the optional " *" for changes.
const QString kWorkspaceStatusTail = QStringLiteral("  \u00B7  HTML-Dokument  \u00B7  UTF-8");

TEST_F(DocumentWorkspace, StatusLineFollowsNewChangeOpenAndSave) {
  EXPECT_EQ(FWorkspace->StatusText(), QStringLiteral("Neues Dokument") + kWorkspaceStatusTail);
  // Loading straight into the surface bypasses the controller, so the document stays unnamed and
  // the later status still reads "Neues Dokument".
  Editor().LoadHtmlDocument(QStringLiteral("<html><body><p>Hallo</p></body></html>"));
  Editor().SelectAll();
  // Command 9 makes the selection bold; it is used here as a change that must set the modified
  // mark.
  FWorkspace->RibbonButtonClick(9);
  EXPECT_TRUE(FWorkspace->Modified());
  EXPECT_EQ(FWorkspace->StatusText(), QStringLiteral("Neues Dokument *") + kWorkspaceStatusTail);

  const QString brief = WriteWorkspaceFile(QStringLiteral("Brief.html"), "<html><body><p>Sehr geehrte Frau Berger</p></body></html>");
  ASSERT_TRUE(FWorkspace->OpenDocument(brief));
  Editor().grab();  // the plain text is the painted text
  // Opening a file must clear the mark left by the bold command as well as replace the name.
  EXPECT_FALSE(FWorkspace->Modified());
  EXPECT_EQ(FWorkspace->StatusText(), QStringLiteral("Brief.html") + kWorkspaceStatusTail);
  EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofPlainText).contains(QStringLiteral("Sehr geehrte Frau Berger")))
      << Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).toStdString();

  const QString copy = FTemp.filePath(QStringLiteral("Kopie.html"));
  ASSERT_TRUE(FWorkspace->SaveDocumentAs(copy));
  // Saving under another name makes that file the current document, so the status moves from
  // Brief.html to Kopie.html.
  EXPECT_EQ(FWorkspace->StatusText(), QStringLiteral("Kopie.html") + kWorkspaceStatusTail);
  EXPECT_TRUE(QFile::exists(copy));

  FWorkspace->NewDocument();
  EXPECT_EQ(FWorkspace->StatusText(), QStringLiteral("Neues Dokument") + kWorkspaceStatusTail);
  EXPECT_TRUE(FWorkspace->CurrentFileName().isEmpty());
}

TEST_F(DocumentWorkspace, FormatsByNameAndFailuresThatChangeNothing) {
  struct TCase {
    const char* Name;
    TVelEditorOutputFormat Format;
  };
  // The last extension decides, whatever its case: "Notiz.TXT" is plain text, but "a.txt.html" is
  // HTML. A name without an extension falls back to HTML.
  for (const TCase& c : {TCase{"Notiz.txt", TVelEditorOutputFormat::veofPlainText},
           TCase{"Notiz.TXT", TVelEditorOutputFormat::veofPlainText}, TCase{"Seite.htm", TVelEditorOutputFormat::veofDocumentHtml},
           TCase{"Ohne", TVelEditorOutputFormat::veofDocumentHtml}, TCase{"a.txt.html", TVelEditorOutputFormat::veofDocumentHtml}})
    EXPECT_EQ(TVelDocumentWorkspaceController::FormatForFile(QString::fromUtf8(c.Name)), c.Format) << c.Name;

  Editor().LoadHtmlDocument(QStringLiteral("<html><body><p>Zeile <b>fett</b></p></body></html>"));
  Editor().grab();  // the plain text is the painted text
  const QString text = FTemp.filePath(QStringLiteral("Notiz.TXT"));
  ASSERT_TRUE(FWorkspace->SaveDocumentAs(text));
  QFile saved(text);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // The upper-case extension must select plain text in the actual save too: the tags go, while the
  // words on both sides of the bold boundary stay joined as "Zeile fett".
  EXPECT_FALSE(bytes.contains("<b>")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains("Zeile fett")) << bytes.toStdString();

  // A missing name and a blank name change nothing.
  EXPECT_FALSE(FWorkspace->OpenDocument(FTemp.filePath(QStringLiteral("fehlt.html"))));
  EXPECT_FALSE(FWorkspace->SaveDocumentAs(QStringLiteral("   ")));
  // The earlier successful save set this name, and neither failure may replace or clear it.
  EXPECT_EQ(FWorkspace->CurrentFileName(), text);
  // Cancelled dialogs: nothing opened, saved or exported.
  EXPECT_FALSE(FWorkspace->OpenDocument());
  // Answer is still empty, so the PDF export (40) and the picture command (27) each ask for a file
  // and are then cancelled.
  FWorkspace->RibbonButtonClick(40);
  FWorkspace->RibbonButtonClick(27);
  // The calls that passed a path asked nothing, which leaves open, PDF and picture in that order.
  // ASSERT protects the indexing below.
  ASSERT_EQ(FDialog->Asked.size(), 3u);
  EXPECT_EQ(FDialog->Asked[0].Filter, QString::fromUtf8(TVelDocumentWorkspaceController::kOpenFilter));
  // The filter is converted to the form Qt dialogs expect, with entries separated by two
  // semicolons.
  EXPECT_EQ(velRichEditor::QtFileDialogFilter(FDialog->Asked[0].Filter),
      QStringLiteral("HTML-Dokument (*.html *.htm);;Textdatei (*.txt);;Alle Dateien (*.*)"));
  EXPECT_EQ(FDialog->Asked[1].Filter, QString::fromUtf8(TVelDocumentWorkspaceController::kPdfFilter));
  EXPECT_EQ(FDialog->Asked[1].DefaultExtension, QStringLiteral("pdf"));
  // The proposal takes the current name and replaces its extension, so Notiz.TXT becomes
  // Notiz.pdf.
  EXPECT_EQ(FDialog->Asked[1].FileName, QStringLiteral("Notiz.pdf"));
  EXPECT_EQ(FDialog->Asked[2].Filter, QString::fromUtf8(TVelDocumentWorkspaceController::kPictureFilter));
}

TEST_F(DocumentWorkspace, PdfNameAndExport) {
  // Without a current file name the proposal falls back to "Dokument".
  EXPECT_EQ(FWorkspace->ProposedPdfName(), QStringLiteral("Dokument.pdf"));
  const QString brief = WriteWorkspaceFile(QStringLiteral("Brief.html"), "<html><body><h1>Einladung</h1></body></html>");
  ASSERT_TRUE(FWorkspace->OpenDocument(brief));
  EXPECT_EQ(FWorkspace->ProposedPdfName(), QStringLiteral("Brief.pdf"));
  // The answer must be set before the command runs, since the export takes its target from the
  // dialog.
  FDialog->Answer = FTemp.filePath(QStringLiteral("Brief.pdf"));
  FWorkspace->RibbonButtonClick(40);
  // The "-" makes pdftotext write to standard output, so the check reads the text from the
  // finished PDF and not from the editor.
  const PrintingTest::TToolResult text = PrintingTest::RunPrintingTool(QStringLiteral("pdftotext"), {FDialog->Answer, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Einladung"))) << text.Output.toStdString();
  // The save dialog proposes the current name, or "Dokument.html" for a new document.
  FDialog->Answer.clear();
  FWorkspace->NewDocument();
  // A new document has no file name, so a plain save has to ask for one; the cleared Answer
  // cancels it and the save reports false.
  EXPECT_FALSE(FWorkspace->SaveDocument());
  EXPECT_EQ(FDialog->Asked.back().FileName, QStringLiteral("Dokument.html"));
  EXPECT_EQ(FDialog->Asked.back().DefaultExtension, QStringLiteral("html"));
}

TEST_F(DocumentWorkspace, LineHeightStepsStopAtTheEnds) {
  Editor().LoadHtmlDocument(QStringLiteral("<html><body><p>Absatz</p></body></html>"));
  Editor().SelectAll();
  // Index 0 is the lowest step, 0.5. Command 22 steps down, so here it must stay at 0 and not run
  // below the list.
  FWorkspace->SetLineSpacingIndex(0);
  FWorkspace->RibbonButtonClick(22);
  EXPECT_EQ(FWorkspace->LineSpacingIndex(), 0);
  EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).contains(QStringLiteral("line-height:0.5")))
      << Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).toStdString();
  // The same at the upper end: command 24 steps up, but index 10, which is 1.5, is the last.
  FWorkspace->SetLineSpacingIndex(10);
  FWorkspace->RibbonButtonClick(24);
  EXPECT_EQ(FWorkspace->LineSpacingIndex(), 10);
  EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).contains(QStringLiteral("line-height:1.5")));
  EXPECT_EQ(TVelDocumentWorkspaceController::LineSpacingItems()[5], QStringLiteral("Normal"));

  // The size "12" is 16 px.
  Editor().SelectAll();
  // The call takes an index into the list of sizes, not the size itself, so the entry is looked up
  // by its text. Sizes are in points: 12 * 96 / 72 = 16 px.
  FWorkspace->FontSizeChange(static_cast<int>(TVelDocumentWorkspaceController::FontSizeItems().indexOf(QStringLiteral("12"))));
  float size = 0;
  bool mixed = true;
  ASSERT_TRUE(Editor().QuerySelectionFontSize(size, mixed));
  EXPECT_FLOAT_EQ(size, 16.0f);
}

TEST_F(DocumentWorkspace, PicturesBecomeDataAddressesOfTheirType) {
  struct TCase {
    const char* Name;
    const char* Type;
  };
  // The content is no real image, so the media type can come only from the file name. 200 bytes
  // encode to 268 Base64 characters, long enough for a line break to appear if the encoder wrapped
  // its output.
  QByteArray bytes(200, 'x');
  for (const TCase& c : {TCase{"Logo.PNG", "image/png"}, TCase{"a.gif", "image/gif"}, TCase{"b.jpeg", "image/jpeg"},
           TCase{"c.bmp", "image/bmp"}, TCase{"d.WEBP", "image/webp"}}) {
    // Upper-case extensions must give the same types as lower-case ones.
    const QString uri = TVelDocumentWorkspaceController::ImageFileToDataUri(WriteWorkspaceFile(QString::fromUtf8(c.Name), bytes));
    EXPECT_TRUE(uri.startsWith(QStringLiteral("data:%1;base64,").arg(QString::fromUtf8(c.Type)))) << c.Name;
    // One line of Base64 (a broken one is refused by the editor) holding the file's bytes.
    const QString payload = uri.section(u',', 1);
    EXPECT_FALSE(payload.contains(u'\n'));
    EXPECT_EQ(QByteArray::fromBase64(payload.toLatin1()), bytes);
  }
  // An unreadable file raises an exception, so a caller cannot mistake the failure for an empty
  // picture.
  EXPECT_THROW(TVelDocumentWorkspaceController::ImageFileToDataUri(FTemp.filePath(QStringLiteral("fehlt.png"))),
      Velmora::Core::Exception);

  // Through the picture command: the alternative text is the name without folder and extension.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  const QString logo = FTemp.filePath(QStringLiteral("Logo.PNG"));
  // The format is passed explicitly, so the file holds real PNG data regardless of how its
  // extension is written.
  ASSERT_TRUE(image.save(logo, "PNG"));
  Editor().LoadHtmlDocument(QStringLiteral("<html><body><p>Bild:</p></body></html>"));
  FDialog->Answer = logo;
  // Offset 5 is just behind the five characters of "Bild:", which is where the picture goes.
  ASSERT_TRUE(SurfaceTests::PlaceCaret(Editor(), "Bild:", 5));
  FWorkspace->RibbonButtonClick(27);
  const QString html = Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml);
  EXPECT_TRUE(html.contains(QStringLiteral("data:image/png;base64,"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("alt=\"Logo\""))) << html.toStdString();
}

TEST_F(DocumentWorkspace, CommandsActOnTheSurface) {
  struct TCase {
    int Command;
    const char* Html;
    const char* Expected;
  };
  // Pairs each command number with a piece of HTML that the export must contain afterwards: 9
  // bold, 10 italic, 15 centred, 18 and 19 the two list kinds, 21 indent, 30 a rule and 26 a
  // table.
  for (const TCase& c : {TCase{9, "<p>Wort</p>", "font-weight:bold"}, TCase{10, "<p>Wort</p>", "font-style:italic"},
           TCase{15, "<p>Wort</p>", "text-align:center"}, TCase{18, "<p>Wort</p>", "<ul>"}, TCase{19, "<p>Wort</p>", "<ol>"},
           TCase{21, "<p>Wort</p>", "margin-left:24px"}, TCase{30, "<p>Wort</p>", "<hr"}, TCase{26, "<p>Wort</p>", "<table"}}) {
    SCOPED_TRACE(c.Command);
    // Reloading for each case keeps the markup of an earlier command from satisfying a later
    // check.
    Editor().LoadHtmlDocument(QStringLiteral("<html><body>") + QString::fromUtf8(c.Html) + QStringLiteral("</body></html>"));
    Editor().SelectAll();
    FWorkspace->RibbonButtonClick(c.Command);
    const QString html = Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml);
    EXPECT_TRUE(html.contains(QString::fromUtf8(c.Expected))) << html.toStdString();
  }
  // 20 undoes what 21 did.
  Editor().LoadHtmlDocument(QStringLiteral("<html><body><p>Wort</p></body></html>"));
  Editor().SelectAll();
  FWorkspace->RibbonButtonClick(21);
  // The indent is one 24 px step, so a single outdent must remove it completely.
  FWorkspace->RibbonButtonClick(20);
  EXPECT_FALSE(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).contains(QStringLiteral("margin-left:24px")));
  // Undo and redo.
  FWorkspace->RibbonButtonClick(3);
  EXPECT_TRUE(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).contains(QStringLiteral("margin-left:24px")));
  FWorkspace->RibbonButtonClick(4);
  EXPECT_FALSE(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml).contains(QStringLiteral("margin-left:24px")));
  // An unknown number does nothing.
  const QString before = Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml);
  FWorkspace->RibbonButtonClick(25);
  FWorkspace->RibbonButtonClick(99);
  // Comparing the whole export catches any change to the document, not just one particular style.
  EXPECT_EQ(Editor().ExportContent(TVelEditorOutputFormat::veofDocumentHtml), before);
}

}
