// The turn after a key on the editing canvas (offscreen): the repaint walks only what the
// key changed, what the edit leaves to write out later never holds back its repaint, and
// whatever reads the HTML at any moment (the send and save exports, the editing HTML an
// undo step is taken from, a file saved) finds every key already in it.

#include "SurfaceTestSupport.h"

#include "QtTestWait.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace SurfaceTests;

class SurfaceWriteOut : public SurfaceFixture {};
class SurfaceRepaint : public SurfaceFixture {};

// A long mail repainted after a key: the paragraphs the key did not touch keep the visual
// bounds they had, and only the edited one's tokens are walked again.
TEST_F(SurfaceRepaint, TheRepaintAfterAKeyWalksTheTokensOfTheEditedParagraphOnly) {
  QString html = QStringLiteral("<html><body><p>Hello world</p>");
  for (int i = 0; i < 200; ++i)
    html += QStringLiteral("<p>Paragraph %1 of the quoted mail with a few more words</p>").arg(i);
  html += QStringLiteral("</body></html>");
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(html);
  ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
  QWidget* canvas = EditingCanvas(*surface);
  // The window's part of the canvas, painted as the window paints it.
  const auto paint = [&] { canvas->grab(QRect(0, 0, canvas->width(), 420)); };
  paint();
  for (const QString& letter : {QStringLiteral("X"), QStringLiteral("Y")}) {
    QTest::keyClicks(canvas, letter);
    const std::uint64_t walks = surface->Viewport()->FPaintBoundsWalkCount;
    paint();
    EXPECT_LE(surface->Viewport()->FPaintBoundsWalkCount - walks, 1u) << letter.toStdString();
  }
  EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("HelloXY world")));
}

// Notes what the model's editing HTML was at each paint of the canvas.
class TPaintWatch : public QObject {
public:
  TPaintWatch(QWidget* ACanvas, const velRichEditor::TVelHtmlDocumentModel& AModel) : FCanvas(ACanvas), FModel(AModel) {
    FCanvas->installEventFilter(this);
  }
  ~TPaintWatch() override { FCanvas->removeEventFilter(this); }
  std::vector<bool> CurrentAtPaint;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched == FCanvas && AEvent->type() == QEvent::Paint) CurrentAtPaint.push_back(FModel.EditingHtmlCurrent());
    return false;
  }

private:
  QWidget* FCanvas;
  const velRichEditor::TVelHtmlDocumentModel& FModel;
};

// Backspace and Delete inside a text are shown by patching the laid-out text, as typing
// is: the document is neither parsed again nor loaded into the viewer anew, typing goes on
// in place behind them, and undo gives the text back.
TEST_F(SurfaceRepaint, BackspaceAndDeleteInsideATextPatchTheShownTextInPlace) {
  struct TCase {
    const char* Name;
    Qt::Key Key;
    const char* Deleted;
    const char* Typed;
  };
  for (const TCase& each : {TCase{"Backspace", Qt::Key_Backspace, "Hell world", "HellX world"},
           TCase{"Delete", Qt::Key_Delete, "Helloworld", "HelloXworld"}}) {
    SCOPED_TRACE(each.Name);
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
    ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
    QWidget* canvas = EditingCanvas(*surface);
    const QString loaded = surface->EditedHtml();
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    const std::uint64_t parses = surface->DocumentModel().ParseCount();

    QTest::keyClick(canvas, each.Key);
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(each.Deleted))) << surface->EditedHtml().toStdString();
    QTest::keyClicks(canvas, QStringLiteral("X"));
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(each.Typed))) << surface->EditedHtml().toStdString();
    EXPECT_NE(QString::fromStdString(surface->GetDocumentText()).indexOf(QString::fromUtf8(each.Typed)), -1)
        << surface->GetDocumentText();
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << "the viewer was loaded again";
    EXPECT_EQ(surface->DocumentModel().ParseCount(), parses) << "the document was parsed again";

    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(each.Deleted)));
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(surface->EditedHtml(), loaded);
  }
}

// Enter leaves the serialisation stale: the canvas shows the new paragraph first, and the
// write-out follows on a turn of its own.
TEST_F(SurfaceWriteOut, TheRepaintAfterACommandComesBeforeTheWriteOutItLeaves) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
  const velRichEditor::TVelHtmlDocumentModel& model = surface->DocumentModel();
  QWidget* canvas = EditingCanvas(*surface);
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the loaded document written out and painted",
      [&] { return model.EditingHtmlCurrent() && canvas->isVisible(); }));
  TPaintWatch watch(canvas, model);

  QTest::keyClick(canvas, Qt::Key_Return);
  ASSERT_FALSE(model.EditingHtmlCurrent());
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the repaint after Enter and the write-out",
      [&] { return !watch.CurrentAtPaint.empty() && model.EditingHtmlCurrent(); }));
  EXPECT_FALSE(watch.CurrentAtPaint.front()) << "the document was written out before the repaint";
}

// Each kind of key, then the HTML read at once, without an event-loop turn between.
TEST_F(SurfaceWriteOut, TheHtmlReadRightAfterAKeyHoldsIt) {
  struct TCase {
    const char* Name;
    std::function<void(velRichEditor::TVelHtmlEditorSurface&, QWidget*)> Keys;
    QString Expected;
  };
  const std::vector<TCase> cases = {
      {"a letter", [](auto&, QWidget* ACanvas) { QTest::keyClicks(ACanvas, QStringLiteral("X")); },
          QStringLiteral("HelloX world")},
      {"Enter", [](auto&, QWidget* ACanvas) { QTest::keyClick(ACanvas, Qt::Key_Return); },
          QStringLiteral("<p>Hello</p>")},
      {"Backspace", [](auto&, QWidget* ACanvas) { QTest::keyClick(ACanvas, Qt::Key_Backspace); },
          QStringLiteral("Hell world")},
      {"Ctrl+B over a word",
          [](velRichEditor::TVelHtmlEditorSurface& ASurface, QWidget* ACanvas) {
            ASSERT_TRUE(SelectInNode(ASurface, "Second", 0, 6));
            QTest::keyClick(ACanvas, Qt::Key_B, Qt::ControlModifier);
          },
          QStringLiteral("<span style=\"font-weight:bold\">Second</span>")},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
    ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
    QWidget* canvas = EditingCanvas(*surface);
    each.Keys(*surface, canvas);
    EXPECT_TRUE(surface->EditedHtml().contains(each.Expected)) << surface->EditedHtml().toStdString();
    EXPECT_TRUE(surface->ExportContent(velRichEditor::TVelEditorOutputFormat::veofEmailHtml).contains(each.Expected));
    const QByteArray& editing = surface->DocumentModel().EditingHtml();
    EXPECT_TRUE(QString::fromUtf8(editing).contains(each.Expected)) << editing.toStdString();
  }
}

// A burst of typing and commands, saved and exported for sending at once: every key is in
// both, and undo steps back through the burst from the same text.
TEST_F(SurfaceWriteOut, ABurstOfKeysSavedAtOnceHoldsEveryKey) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
  QWidget* canvas = EditingCanvas(*surface);
  QTest::keyClicks(canvas, QStringLiteral("AB"));
  QTest::keyClick(canvas, Qt::Key_Return);
  QTest::keyClicks(canvas, QStringLiteral("CD"));
  QTest::keyClick(canvas, Qt::Key_Return);
  QTest::keyClicks(canvas, QStringLiteral("EF"));
  QTest::keyClick(canvas, Qt::Key_Backspace);
  ASSERT_TRUE(SelectInNode(*surface, "Second", 0, 6));
  QTest::keyClick(canvas, Qt::Key_B, Qt::ControlModifier);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("draft.html"));
  surface->SaveToFile(file, velRichEditor::TVelEditorOutputFormat::veofEmailHtml);
  const QString sent = surface->ExportContent(velRichEditor::TVelEditorOutputFormat::veofEmailHtml);
  QFile saved(file);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QString stored = QString::fromUtf8(saved.readAll());
  for (const QString& text : {sent, stored}) {
    for (const QString& expected : {QStringLiteral("<p>HelloAB</p>"), QStringLiteral("<p>CD</p>"),
             QStringLiteral("<p>E world</p>"), QStringLiteral("<span style=\"font-weight:bold\">Second</span> line")})
      EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
  }
  // Undo takes the bold back from the same text, and redo gives that text again.
  const QByteArray before = surface->DocumentModel().EditingHtml();
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_FALSE(surface->EditedHtml().contains(QStringLiteral("font-weight:bold")));
  EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("<p>E world</p><p>Second line</p>")))
      << surface->EditedHtml().toStdString();
  QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(surface->DocumentModel().EditingHtml(), before);
}

}  // namespace
