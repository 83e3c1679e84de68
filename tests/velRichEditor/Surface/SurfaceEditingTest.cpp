// The surface's edit pipeline through real key presses on the editing canvas (offscreen):
// each edit changes EditedHtml and raises OnChange once, plain typing patches the viewer
// without reloading it, and the selection cases of the pipeline.

#include "SurfaceTestSupport.h"

#include "HtmlViewer/Viewport/ViewportEditing.h"

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelHtmlEditorSurface;

class SurfaceEditing : public SurfaceFixture {};

TEST_F(SurfaceEditing, TypingEnterBackspaceDeleteAndUndoEachChangeTheHtmlAndRaiseOneChange) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
  int changes = 0;
  surface->SetOnChange([&](QObject* ASender) {
    EXPECT_EQ(ASender, surface.get());
    ++changes;
  });
  ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
  QWidget* canvas = EditingCanvas(*surface);
  const std::uint64_t loads = surface->ViewportHtmlSerial();

  QString before = surface->EditedHtml();
  QTest::keyClicks(canvas, QStringLiteral("XY"));
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("HelloXY world"))) << surface->EditedHtml().toStdString();
  // Plain typing at a caret patches the shown layout: the viewer is not loaded again.
  EXPECT_EQ(surface->ViewportHtmlSerial(), loads);
  EXPECT_NE(QString::fromStdString(surface->GetDocumentText()).indexOf(QStringLiteral("HelloXY world")), -1);

  struct TKeyStep {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  };
  for (const TKeyStep& step : {TKeyStep{"Enter", Qt::Key_Return, Qt::NoModifier},
           TKeyStep{"Backspace", Qt::Key_Backspace, Qt::NoModifier},
           TKeyStep{"Delete", Qt::Key_Delete, Qt::NoModifier}, TKeyStep{"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier}}) {
    before = surface->EditedHtml();
    const int changesBefore = changes;
    QTest::keyClick(canvas, step.Key, step.Modifiers);
    EXPECT_EQ(changes, changesBefore + 1) << step.Name;
    EXPECT_NE(surface->EditedHtml(), before) << step.Name;
  }
}

}  // namespace
