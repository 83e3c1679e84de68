// The surface's clipboard on the offscreen platform's in-process clipboard, through the
// desktop HTML clipboard layer: copies carry HTML with the text, pastes take HTML, a
// picture or plain text, and the paste keys.

#include "SurfaceTestSupport.h"

#include "UI/Clipboard/QtHtmlClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelHtmlEditorSurface;

// Load builds the surface anew, so one test can go through several documents without a caret or
// selection carried over. The clipboard belongs to the application and keeps its content across a
// Load, so a test that depends on what it holds fills or clears it first.
class SurfaceClipboard : public SurfaceFixture {
protected:
  // Takes the inner part of the body only, as the wrapper is added here. The surface from an
  // earlier call is destroyed by the assignment, so a canvas or viewport pointer taken before must
  // be fetched again.
  void Load(const QString& ABody, bool AEditable = true) {
    Surface = MakeShownSurface();
    Surface->SetHtmlClipboard(std::make_shared<Velmora::UI::TQtHtmlClipboard>());
    Surface->LoadHtmlDocument(QStringLiteral("<html><body>") + ABody + QStringLiteral("</body></html>"));
    Surface->SetEditable(AEditable);
  }
  // An empty AHtml leaves the HTML format off the clipboard altogether. AText is tested for null
  // instead, so an empty but non-null string still counts as text to offer.
  static void PutOnClipboard(const QString& AHtml, const QString& AText) {
    auto* data = new QMimeData;
    if (!AHtml.isEmpty()) data->setHtml(AHtml);
    if (!AText.isNull()) data->setText(AText);
    // The clipboard takes ownership of the data object, which is why nothing deletes it here.
    QGuiApplication::clipboard()->setMimeData(data);
  }
  std::unique_ptr<TVelHtmlEditorSurface> Surface;
};

TEST_F(SurfaceClipboard, CopyPutsTheSelectionAsHtmlWithItsTextAndSelectAllCopiesTheWholeDocument) {
  Load(QStringLiteral("<p>one <b>bold</b> two</p><p>cd</p>"));
  // Cleared first, so that a copy that does nothing cannot pass on what an earlier test left
  // behind.
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  ASSERT_TRUE(Surface->CanCopy());
  Surface->Viewport()->CopySelectionToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasHtml());
  EXPECT_TRUE(data->html().contains(QStringLiteral("<b>bold</b>"))) << data->html().toStdString();
  EXPECT_EQ(data->text(), QStringLiteral("bold"));

  Surface->SelectAll();
  Surface->Viewport()->CopySelectionToClipboard();
  // Fetched again because the second copy replaces the clipboard's data, and the pointer from the
  // first may no longer be valid.
  data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasHtml());
  // The inline bold run joins its neighbours without a break, while the paragraph boundary becomes
  // CR LF.
  EXPECT_EQ(data->text(), QStringLiteral("one bold two\r\ncd"));
  EXPECT_TRUE(data->html().contains(QStringLiteral("two")) && data->html().contains(QStringLiteral("cd")));
}

TEST_F(SurfaceClipboard, WithoutAnHtmlClipboardTheViewerCopiesAndAPasteTakesTheText) {
  // Built by hand instead of through Load, which would set the HTML clipboard this test has to do
  // without.
  Surface = MakeShownSurface();
  Surface->LoadHtmlDocument(QStringLiteral("<html><body><p>one <b>bold</b> two</p></body></html>"));
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  Surface->Viewport()->CopySelectionToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bold"));
  // Both formats carry the same word, so the absence of the italic tag afterwards shows that the
  // text was taken.
  PutOnClipboard(QStringLiteral("<i>slanted</i>"), QStringLiteral("slanted"));
  ASSERT_TRUE(PlaceCaret(*Surface, "one", 4));
  EXPECT_TRUE(Surface->CanPaste());
  ASSERT_TRUE(Surface->PasteFromClipboard());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("one slanted"))) << Surface->EditedHtml().toStdString();
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("<i>")));
}

TEST_F(SurfaceClipboard, CutCopiesThenDeletesAndTheCanQueriesFollowTheSelectionAndEditability) {
  Load(QStringLiteral("<p>one <b>bold</b> two</p>"));
  // A caret inside the word selects nothing, so copy is not offered and cut reports false.
  ASSERT_TRUE(PlaceCaret(*Surface, "bold", 1));
  EXPECT_FALSE(Surface->CanCopy());
  EXPECT_FALSE(Surface->CutToClipboard());
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  EXPECT_TRUE(Surface->CanCut());
  ASSERT_TRUE(Surface->CutToClipboard());
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("bold")));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->html().contains(QStringLiteral("bold")));
  EXPECT_TRUE(Surface->CanPaste());

  // The clipboard still holds what the cut above put there, so the refused paste comes from the
  // surface being read-only, not from an empty clipboard. Copying stays possible.
  Load(QStringLiteral("<p>one <b>bold</b> two</p>"), false);
  ASSERT_TRUE(SelectInNode(*Surface, "bold", 0, 4));
  EXPECT_TRUE(Surface->CanCopy());
  EXPECT_FALSE(Surface->CanCut());
  EXPECT_FALSE(Surface->CanPaste());
  EXPECT_FALSE(Surface->PasteFromClipboard());
  // The opposite case: the surface is editable and only the content is lacking.
  QGuiApplication::clipboard()->clear();
  Load(QStringLiteral("<p>x</p>"));
  EXPECT_FALSE(Surface->CanPaste());
}

TEST_F(SurfaceClipboard, PasteTakesHtmlFirstThenAPictureThenPlainText) {
  Load(QStringLiteral("<p>start end</p>"));
  // Offset 6 lies behind the five letters and the blank, so pasted content lands between the two
  // words.
  ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
  PutOnClipboard(QStringLiteral("<html><body><!--StartFragment--><i>slanted</i><!--EndFragment--></body></html>"),
      QStringLiteral("slanted"));
  ASSERT_TRUE(Surface->PasteFromClipboard());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<i>slanted</i>"))) << Surface->EditedHtml().toStdString();

  // A fragment with nothing in it is refused by the HTML paste: the text goes in instead.
  Load(QStringLiteral("<p>start end</p>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
  PutOnClipboard(QStringLiteral("<html><body><!--StartFragment--> <!--EndFragment--></body></html>"),
      QStringLiteral("typed"));
  ASSERT_TRUE(Surface->PasteFromClipboard());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("start typed"))) << Surface->EditedHtml().toStdString();

  Load(QStringLiteral("<p>start end</p>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  // The buffer writes the encoded picture straight into png, which gives the raw bytes for the
  // clipboard entry.
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  auto* data = new QMimeData;
  // Only the picture format is set, with neither HTML nor text beside it, so nothing else could
  // satisfy the paste.
  data->setData(QStringLiteral("image/png"), png);
  QGuiApplication::clipboard()->setMimeData(data);
  ASSERT_TRUE(Surface->PasteFromClipboard());
  const QString html = Surface->EditedHtml();
  // The picture is embedded in the document as base64 data, so it needs no file beside it.
  EXPECT_TRUE(html.contains(QStringLiteral("<img")) && html.contains(QStringLiteral("data:image/png;base64,")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("alt=\"Bild\""))) << html.toStdString();
}

TEST_F(SurfaceClipboard, PlainTextPasteDropsObjectReplacementCharacters) {
  struct TPlainCase {
    const char16_t* Clipboard;
    bool Expected;
    // Null means that the paste must leave the document as it was.
    const char* Inserted;
  };
  // Text made up only of replacement characters reports true yet inserts nothing, while empty text
  // reports false. In the mixed case the character between a and b is dropped, and "ab" goes in at
  // offset 6 directly before "end", giving "start abend".
  for (const TPlainCase& c : {TPlainCase{u"\uFFFC", true, nullptr}, TPlainCase{u"\uFFFC\uFFFC", true, nullptr},
           TPlainCase{u"a\uFFFCb", true, "start abend"}, TPlainCase{u"", false, nullptr}}) {
    Load(QStringLiteral("<p>start end</p>"));
    ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
    PutOnClipboard(QString(), QString::fromUtf16(c.Clipboard));
    // Taken after the caret is placed, so that only the paste can account for a difference.
    const QString before = Surface->EditedHtml();
    EXPECT_EQ(Surface->PastePlainTextFromClipboard(), c.Expected);
    if (c.Inserted)
      EXPECT_TRUE(Surface->EditedHtml().contains(QString::fromUtf8(c.Inserted))) << Surface->EditedHtml().toStdString();
    else
      EXPECT_EQ(Surface->EditedHtml(), before);
  }
  // An office picture: HTML with "?" as its text is no text to paste.
  Load(QStringLiteral("<p>start end</p>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
  // The question mark has blanks around it and is still recognised. The paste reports true
  // although the document stays the same, so the result alone does not tell whether text went in.
  PutOnClipboard(QStringLiteral("<img src=\"file:///x.png\">"), QStringLiteral(" ? "));
  const QString before = Surface->EditedHtml();
  EXPECT_TRUE(Surface->PastePlainTextFromClipboard());
  EXPECT_EQ(Surface->EditedHtml(), before);
}

TEST_F(SurfaceClipboard, CtrlVPastesHtmlCtrlShiftVPlainTextAndCtrlAltVIsLeftToTheViewer) {
  struct TKeyCase {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool ExpectHtml;
  };
  for (const TKeyCase& c : {TKeyCase{"Ctrl+V", Qt::ControlModifier, true},
           TKeyCase{"Ctrl+Shift+V", Qt::ControlModifier | Qt::ShiftModifier, false},
           // Not the surface's plain-text paste: the viewer's own Ctrl+V handling takes it.
           TKeyCase{"Ctrl+Alt+Shift+V", Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true}}) {
    Load(QStringLiteral("<p>start end</p>"));
    ASSERT_TRUE(PlaceCaret(*Surface, "start", 6));
    PutOnClipboard(QStringLiteral("<b>strong</b>"), QStringLiteral("strong"));
    // The canvas is asked for in each round because Load has just made a new surface.
    QTest::keyClick(EditingCanvas(*Surface), Qt::Key_V, c.Modifiers);
    const QString html = Surface->EditedHtml();
    // The word must arrive with every key combination; the bold tag in the next check then tells
    // an HTML paste from a plain one.
    EXPECT_TRUE(html.contains(QStringLiteral("strong"))) << c.Name << ": " << html.toStdString();
    EXPECT_EQ(html.contains(QStringLiteral("<b>strong</b>")), c.ExpectHtml) << c.Name << ": " << html.toStdString();
  }
}

}  // namespace
