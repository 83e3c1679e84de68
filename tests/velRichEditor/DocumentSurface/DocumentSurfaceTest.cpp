// The document surface: its controller over a recording view (start state, design mode,
// title, the preview that stays visible, the button rules on caret moves) and the widget
// (captions in bold, buttons reached by Tab in the order they stand and run by Space and
// Enter, the PDF command through an injected file dialog, the filter translation).

#include "../Preview/PreviewTestSupport.h"
#include "../Printing/PrintingTestSupport.h"

#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/DocumentSurface/DocumentSurface.h"
#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include "QtWindowWait.h"

namespace {

using velRichEditor::TVelDocumentSurface;
using velRichEditor::TVelDocumentSurfaceController;
using velRichEditor::TVelSurfaceCommand;

// Stands in for the widget: it answers the controller's questions from plain fields and counts or
// keeps what the controller sends. Tests set Designer and InlineEditing to steer the controller,
// and read the other fields to see what it did.
class TRecordingSurfaceView : public velRichEditor::IVelDocumentSurfaceView {
public:
  bool Designer = true;
  bool InlineEditing = false;
  bool PreviewShown = false;
  bool DesignerShown = false;
  int PreviewRefreshes = 0;
  int DesignerRefreshes = 0;
  int Focuses = 0;
  int ButtonShows = 0;
  QString Title;
  bool PreviewIsInlineEditing() override { return InlineEditing; }
  void RefreshPreviewView() override { ++PreviewRefreshes; }
  void FocusPreview() override { ++Focuses; }
  bool HasDesigner() override { return Designer; }
  void RefreshDesignerView() override { ++DesignerRefreshes; }
  void ShowViews(bool APreview, bool ADesigner) override {
    PreviewShown = APreview;
    DesignerShown = ADesigner;
  }
  void ShowTitle(const QString& ATitle) override { Title = ATitle; }
  void ShowButtons() override { ++ButtonShows; }
};

class DocumentSurface : public ::testing::Test {
protected:
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
};

TEST_F(DocumentSurface, StartsOnThePreviewAndDesignTwiceReturnsToIt) {
  TVelDocumentSurfaceController surface;
  TRecordingSurfaceView view;
  // Attach alone brings the view up to date: the visible side and the title are checked below with
  // no further call.
  surface.Attach(&view, nullptr);
  EXPECT_TRUE(view.PreviewShown);
  EXPECT_FALSE(view.DesignerShown);
  EXPECT_EQ(view.Title, QStringLiteral("velRichEditor Surface"));
  EXPECT_TRUE(surface.ButtonState(velRichEditor::vscEditor).Bold);
  EXPECT_FALSE(surface.ButtonState(velRichEditor::vscDesign).Bold);

  surface.Execute(velRichEditor::vscDesign);
  EXPECT_FALSE(view.PreviewShown);
  EXPECT_TRUE(view.DesignerShown);
  EXPECT_EQ(view.DesignerRefreshes, 1);
  EXPECT_TRUE(surface.ButtonState(velRichEditor::vscDesign).Bold);
  // Only the difference counts here, because earlier steps may already have moved the focus.
  // Leaving design mode has to give the preview the focus exactly once.
  const int focuses = view.Focuses;
  surface.Execute(velRichEditor::vscDesign);
  EXPECT_TRUE(view.PreviewShown);
  EXPECT_FALSE(view.DesignerShown);
  EXPECT_EQ(view.Focuses, focuses + 1);
  EXPECT_FALSE(surface.ButtonState(velRichEditor::vscDesign).Bold);

  // The preview stays visible whatever is written.
  surface.SetPreviewVisible(false);
  EXPECT_TRUE(surface.PreviewVisible());
  EXPECT_TRUE(view.PreviewShown);
  EXPECT_TRUE(surface.ButtonState(velRichEditor::vscEditor).Bold);
}

TEST_F(DocumentSurface, TitleChangesReachTheViewAndTheSameTitleRefreshesNothing) {
  TVelDocumentSurfaceController surface;
  TRecordingSurfaceView view;
  surface.Attach(&view, nullptr);
  // This is the title the controller starts with, so setting it is no change. The count of 0 also
  // shows that Attach does not refresh the preview by itself.
  surface.SetDocumentTitle(QStringLiteral("velRichEditor Surface"));
  EXPECT_EQ(view.PreviewRefreshes, 0);
  surface.SetDocumentTitle(QStringLiteral("Angebot"));
  EXPECT_EQ(view.PreviewRefreshes, 1);
  EXPECT_EQ(view.Title, QStringLiteral("Angebot"));
  EXPECT_EQ(surface.Printing().Title(), QStringLiteral("Angebot"));
  // While the preview edits inline nothing is rebuilt under it.
  view.InlineEditing = true;
  // The count stays at 1, the refresh from the title change above, because the controller asks
  // PreviewIsInlineEditing before it rebuilds.
  surface.RefreshPreview();
  EXPECT_EQ(view.PreviewRefreshes, 1);
}

TEST_F(DocumentSurface, ButtonsFollowTheCaret) {
  TVelDocumentSurfaceController surface;
  TRecordingSurfaceView view;
  surface.Attach(&view, nullptr);
  surface.LoadMarkup(QStringLiteral("## Kapitel\n\nText\n\n| A | B |\n| --- | --- |\n| 1 | 2 |"));
  auto& editor = surface.Editor();
  // The offsets below are searched in this copy. They stay valid through the loop and for the
  // selection after it, since up to then only the caret moves and the markup is not edited.
  const QString text = editor.Text();
  struct TCase {
    QString At;
    bool Heading, Table;
  };
  for (const TCase& c : {TCase{QStringLiteral("Kapitel"), true, false}, TCase{QStringLiteral("Text"), false, false},
           TCase{QStringLiteral("| 1"), false, true}}) {
    SCOPED_TRACE(c.At.toStdString());
    // One character past the match puts the caret inside the element and not on its edge. For "|
    // 1" that is just behind the bar that opens the data row, so the caret is in a table cell.
    editor.SetSelection(static_cast<int>(text.indexOf(c.At)) + 1, 0);
    // The recording view reports no caret moves, so the test tells the controller itself before it
    // reads the button states.
    surface.PreviewSelectionChanged();
    EXPECT_EQ(surface.ButtonState(velRichEditor::vscHeading).Bold, c.Heading);
    EXPECT_EQ(surface.ButtonState(velRichEditor::vscTable).Bold, c.Table);
    for (TVelSurfaceCommand command : {velRichEditor::vscRow, velRichEditor::vscColumn, velRichEditor::vscPrevCell,
             velRichEditor::vscNextCell})
      EXPECT_EQ(surface.ButtonState(command).Enabled, c.Table) << int(command);
    // The cell buttons are commands and not states: inside the table they are enabled, yet
    // "previous cell" does not turn bold.
    EXPECT_FALSE(surface.ButtonState(velRichEditor::vscPrevCell).Bold);
  }
  // "Redo" is enabled after an undo and still not bold.
  editor.SetSelection(static_cast<int>(text.indexOf(QStringLiteral("Text"))), 4);
  surface.Execute(velRichEditor::vscBold);
  EXPECT_TRUE(surface.ButtonState(velRichEditor::vscBold).Bold);
  surface.Actions().Undo();
  // Undo goes straight to the actions here and not through Execute, so the states are updated by
  // hand before they are read.
  surface.UpdateButtons();
  EXPECT_TRUE(surface.ButtonState(velRichEditor::vscRedo).Enabled);
  EXPECT_FALSE(surface.ButtonState(velRichEditor::vscRedo).Bold);
  // Redo has to bring back the bold markup that the undo took away, which shows in the text as
  // "**Text**".
  surface.Execute(velRichEditor::vscRedo);
  EXPECT_TRUE(editor.Text().contains(QStringLiteral("**Text**"))) << editor.Text().toStdString();
}

TEST_F(DocumentSurface, DesignIsOffWithoutADesigner) {
  TVelDocumentSurfaceController surface;
  TRecordingSurfaceView view;
  // Must be set before Attach, so that the controller already finds no designer when it works out
  // its first button states.
  view.Designer = false;
  surface.Attach(&view, nullptr);
  EXPECT_FALSE(surface.ButtonState(velRichEditor::vscDesign).Enabled);
  // Running the command directly must have no effect either. The disabled button is not the only
  // thing that keeps design mode off.
  surface.Execute(velRichEditor::vscDesign);
  EXPECT_FALSE(surface.DesignMode());
}

TEST_F(DocumentSurface, FilterTranslation) {
  // The input is a list of caption and pattern pairs, all parted by bars. Qt wants the patterns in
  // brackets behind the caption, parted by blanks, with two semicolons between entries. A caption
  // that already ends in its patterns does not get them twice: "Bilder (*.png;*.jpg)|*.png;*.jpg"
  // becomes "Bilder (*.png *.jpg)".
  struct TCase {
    const char* Filter;
    const char* Qt;
  };
  for (const TCase& c : {TCase{"PDF (*.pdf)|*.pdf", "PDF (*.pdf)"},
           TCase{"HTML-Dokument|*.html;*.htm|Textdatei|*.txt", "HTML-Dokument (*.html *.htm);;Textdatei (*.txt)"},
           TCase{"Bilder (*.png;*.jpg)|*.png;*.jpg", "Bilder (*.png *.jpg)"}})
    EXPECT_EQ(velRichEditor::QtFileDialogFilter(QString::fromUtf8(c.Filter)), QString::fromUtf8(c.Qt)) << c.Filter;
}

// A file dialog that answers at once. An empty Answer plays the user's cancel: the call returns
// false and leaves the file name alone. Asked holds the latest request, and Calls counts opening
// and saving together because OpenFile passes on to SaveFile.
class TScriptedFileDialog : public velRichEditor::IVelFileDialog {
public:
  QString Answer;
  velRichEditor::TVelFileDialogRequest Asked;
  int Calls = 0;
  bool OpenFile(const velRichEditor::TVelFileDialogRequest& ARequest, QString& AFileName) override {
    return SaveFile(ARequest, AFileName);
  }
  bool SaveFile(const velRichEditor::TVelFileDialogRequest& ARequest, QString& AFileName) override {
    ++Calls;
    Asked = ARequest;
    if (Answer.isEmpty()) return false;
    AFileName = Answer;
    return true;
  }
};

TEST_F(DocumentSurface, WidgetShowsTheStatesAndTabReachesTheButtonsInOrder) {
  TVelDocumentSurface surface;
  surface.resize(1500, 900);
  surface.show();
  surface.activateWindow();
  // Qt reports keyboard focus only in the active window, so without this wait the focus checks
  // below would fail at random. The test stops here if the window does not become active.
  ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(&surface));
  surface.LoadMarkup(QStringLiteral("## Kapitel\n\nText"));
  EXPECT_TRUE(surface.Preview().isVisible());
  ASSERT_NE(surface.Designer(), nullptr);
  EXPECT_FALSE(surface.Designer()->isVisible());
  EXPECT_TRUE(surface.Button(velRichEditor::vscEditor).font().bold());
  EXPECT_FALSE(surface.Button(velRichEditor::vscRow).isEnabled());
  EXPECT_TRUE(surface.Button(velRichEditor::vscDesign).isEnabled());
  EXPECT_EQ(surface.Button(velRichEditor::vscRow).text(), QStringLiteral("Row +"));
  // The buttons stand in a row without touching.
  for (int index = 0; index + 1 < velRichEditor::kVelSurfaceCommandCount; ++index) {
    const QRect left = surface.Button(static_cast<TVelSurfaceCommand>(index)).geometry();
    const QRect right = surface.Button(static_cast<TVelSurfaceCommand>(index + 1)).geometry();
    EXPECT_LT(left.right(), right.left()) << index;
    EXPECT_EQ(left.top(), 6);
  }

  // The caret in the heading: "H2" in bold.
  surface.Controller().Editor().SetSelection(5, 0);
  surface.Controller().PreviewSelectionChanged();
  EXPECT_TRUE(surface.Button(velRichEditor::vscHeading).font().bold());

  // Tab walks the enabled buttons left to right, Shift+Tab back.
  QPushButton& bold = surface.Button(velRichEditor::vscBold);
  bold.setFocus();
  ASSERT_TRUE(bold.hasFocus());
  QTest::keyClick(&bold, Qt::Key_Tab);
  EXPECT_TRUE(surface.Button(velRichEditor::vscItalic).hasFocus());
  // Sent to whichever widget holds the focus, since the Tab before moved it away from the bold
  // button.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_TRUE(bold.hasFocus());

  // Space on a focused button runs it.
  QPushButton& quote = surface.Button(velRichEditor::vscQuote);
  quote.setFocus();
  // The caret is still in the heading. The loaded text holds no "> ", so finding it proves that
  // the command ran.
  QTest::keyClick(&quote, Qt::Key_Space);
  EXPECT_TRUE(surface.Controller().Editor().Text().contains(QStringLiteral("> "))) << surface.Controller().Editor().Text().toStdString();

  // "Design" shows the designer over the same text; again, the preview with the focus.
  QPushButton& design = surface.Button(velRichEditor::vscDesign);
  design.setFocus();
  QTest::keyClick(&design, Qt::Key_Space);
  EXPECT_TRUE(surface.Designer()->isVisible());
  EXPECT_FALSE(surface.Preview().isVisible());
  EXPECT_TRUE(design.font().bold());
  // Designer() is declared with a more general type, and FindTagged needs the concrete one. The
  // cast is unchecked and relies on the surface having built a TVelDocumentDesigner.
  auto* designer = static_cast<velRichEditor::TVelDocumentDesigner*>(surface.Designer());
  EXPECT_NE(designer->FindTagged(QStringLiteral("0|0|0")), nullptr);
  // Qt::Key_Enter is the key on the number pad; the main Return key has a code of its own.
  QTest::keyClick(&design, Qt::Key_Enter);
  EXPECT_FALSE(surface.Designer()->isVisible());
  EXPECT_TRUE(surface.Preview().isVisible());
  EXPECT_TRUE(surface.Preview().hasFocus());
  EXPECT_FALSE(design.font().bold());

  // "PDF" asks the injected dialog and writes the file it names; a cancel writes nothing.
  QTemporaryDir folder;
  // The test keeps its own share of the dialog, so it can read the request and change the answer
  // after handing it to the controller.
  auto dialog = std::make_shared<TScriptedFileDialog>();
  surface.Controller().SetFileDialog(dialog);
  QPushButton& pdf = surface.Button(velRichEditor::vscPdf);
  pdf.setFocus();
  // Answer is still empty, so this first press is the cancel. The request is recorded all the same
  // and shows the suggested name, extension and filter.
  QTest::keyClick(&pdf, Qt::Key_Space);
  EXPECT_EQ(dialog->Calls, 1);
  EXPECT_EQ(dialog->Asked.FileName, QStringLiteral("velRichEditor.pdf"));
  EXPECT_EQ(dialog->Asked.DefaultExtension, QStringLiteral("pdf"));
  EXPECT_EQ(dialog->Asked.Filter, QStringLiteral("PDF (*.pdf)|*.pdf"));
  dialog->Answer = folder.filePath(QStringLiteral("flaeche.pdf"));
  // The second press gets a path and writes the file. Both tools below must read it before the
  // test ends, because QTemporaryDir then deletes the folder.
  QTest::keyClick(&pdf, Qt::Key_Enter);
  EXPECT_EQ(dialog->Calls, 2);
  // The "-" makes pdftotext write to standard output, where the heading is looked for. pdfinfo
  // then has to show the document title, here the unchanged default.
  const PrintingTest::TToolResult text =
      PrintingTest::RunPrintingTool(QStringLiteral("pdftotext"), {dialog->Answer, QStringLiteral("-")});
  EXPECT_TRUE(text.Output.contains(QStringLiteral("Kapitel"))) << text.Output.toStdString();
  EXPECT_TRUE(PrintingTest::RunPrintingTool(QStringLiteral("pdfinfo"), {dialog->Answer})
                  .Output.contains(QStringLiteral("velRichEditor Surface")));
}

}
