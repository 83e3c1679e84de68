// A long document laid out on a worker: the model takes it at once, the viewer takes the
// finished scene and its scene model later (no scene or model build of its own on the main
// thread; the model the one-pass load builds, to the fragment), a caret and keys
// given meanwhile land in order once it is shown, and a document that changed, a new
// width or the surface's end while the worker runs never see a stale result.

#include "SurfaceTestSupport.h"

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "QtTestWait.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace SurfaceTests;
using velRichEditor::TVelHtmlEditorSurface;

constexpr std::size_t kMinBytes = 2048;

// Paragraphs enough to pass kMinBytes, each naming its number and AWord.
QString LongBody(const QString& AWord, int AParagraphs = 40) {
  QString html = QStringLiteral("<html><body>");
  for (int i = 0; i < AParagraphs; ++i)
    html += QStringLiteral("<p>%1 %2 mit etwas Text, der eine Zeile fuellt und noch ein wenig weiter geht.</p>")
                .arg(AWord)
                .arg(i);
  return html + QStringLiteral("</body></html>");
}

class SurfaceBackgroundLayout : public SurfaceFixture {
protected:
  void SetUp() override {
    SurfaceFixture::SetUp();
    if (IsSkipped()) return;
    Surface = MakeShownSurface();
    Surface->SetBackgroundLayout(kMinBytes, QStringLiteral("Wird geladen"));
    HtmlViewer::SetViewportSceneBuildProbe([this](HtmlViewer::THtmlViewerViewport& AViewport) {
      if (&AViewport == Surface->Viewport()) ++MainThreadBuilds;
    });
  }
  void TearDown() override {
    HtmlViewer::SetViewportSceneBuildProbe({});
    Surface.reset();
  }
  bool WaitLaidOut() {
    return Velmora::TestWait::ProcessEventsUntil("the body laid out and its keys replayed",
        [&] { return !Surface->BackgroundLayoutRunning() && !Surface->HoldsKeys(); });
  }
  std::unique_ptr<TVelHtmlEditorSurface> Surface;
  int MainThreadBuilds = 0;
};

TEST_F(SurfaceBackgroundLayout, ALongDocumentIsInTheModelAtOnceAndTheViewerTakesTheSceneTheWorkerBuilt) {
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Absatz")));
  // The model has it now; the viewer shows the loading text and takes no edit.
  ASSERT_TRUE(Surface->BackgroundLayoutRunning());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("Absatz 39")));
  EXPECT_FALSE(Surface->Editable());
  EXPECT_EQ(Surface->Viewport()->FLoadingText, "Wird geladen");
  velRichEditor::THtmlTextSourceRange range;
  EXPECT_FALSE(Surface->TryGetSelectionSourceRange(range));
  EXPECT_FALSE(Surface->SetSelectionBold(true));
  const std::uint64_t tokenBuilds = Surface->Viewport()->SelectionTokenBuildCount();

  ASSERT_TRUE(WaitLaidOut());
  EXPECT_TRUE(Surface->Editable());
  EXPECT_TRUE(Surface->Viewport()->FLoadingText.empty());
  EXPECT_NE(Surface->Viewport()->GetDocumentText().find("Absatz 39"), std::string::npos);
  // The scene came from the worker through the scene cache, and its selection tokens too:
  // the caret needs no collection on the main thread.
  EXPECT_EQ(MainThreadBuilds, 0);
  ASSERT_TRUE(PlaceCaret(*Surface, "Absatz 5 ", 0));
  EXPECT_EQ(Surface->Viewport()->SelectionTokenBuildCount(), tokenBuilds);
  // They are the tokens the viewer collects itself from the same document.
  {
    const std::unique_ptr<TVelHtmlEditorSurface> direct = MakeShownSurface();
    direct->LoadHtmlDocument(LongBody(QStringLiteral("Absatz")));
    direct->Viewport()->EnsureSelectionTokens();
    const HtmlViewer::THtmlSelectableTextTokens& own = direct->Viewport()->FSelectionTokens;
    const HtmlViewer::THtmlSelectableTextTokens& taken = Surface->Viewport()->FSelectionTokens;
    ASSERT_EQ(taken.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(taken[i].Text, own[i].Text) << i;
      EXPECT_EQ(taken[i].SourceNodeId, own[i].SourceNodeId) << i;
      EXPECT_EQ(taken[i].SourceTextOffset, own[i].SourceTextOffset) << i;
      EXPECT_FLOAT_EQ(taken[i].Rect.Left, own[i].Rect.Left) << i;
      EXPECT_FLOAT_EQ(taken[i].Rect.Top, own[i].Rect.Top) << i;
    }
  }
  // And the document edits as one loaded at once.
  QTest::keyClicks(EditingCanvas(*Surface), QStringLiteral("Neu "));
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("Neu Absatz 5 "))) << Surface->EditedHtml().toStdString();

  // A short document stays on the direct road.
  Surface->LoadHtmlDocument(QStringLiteral("<p>kurz</p>"));
  EXPECT_FALSE(Surface->BackgroundLayoutRunning());
  EXPECT_NE(Surface->Viewport()->FHtml.Str().find("kurz"), std::string::npos);
}

// The scene the worker laid out is the viewer's own for its edits: the first Enter after the
// load lays out only the blocks it changes, as in a document laid out at once.
TEST_F(SurfaceBackgroundLayout, TheFirstEnterInADocumentTheWorkerLaidOutPlacesOnlyTheBlocksItChanged) {
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Zeile"), 60));
  ASSERT_TRUE(Surface->BackgroundLayoutRunning());
  ASSERT_TRUE(WaitLaidOut());
  ASSERT_EQ(MainThreadBuilds, 0);
  ASSERT_TRUE(PlaceCaret(*Surface, "Zeile 30 ", 5));
  const std::uint64_t loads = Surface->ViewportHtmlSerial();
  const std::size_t blocks = Surface->Viewport()->FBlocks.size();
  const std::uint64_t placed = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks;
  QTest::keyClick(EditingCanvas(*Surface), Qt::Key_Return);
  const std::uint64_t placedNow = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks - placed;
  EXPECT_EQ(Surface->ViewportHtmlSerial(), loads);
  EXPECT_EQ(Surface->Viewport()->FBlocks.size(), blocks + 1);
  EXPECT_LT(placedNow, blocks / 2) << "the Enter placed every block again";
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<p>Zeile</p>"))) << Surface->EditedHtml().toStdString();
}

// The scene model of a viewport as the dump writes it, one entry per array.
std::vector<std::pair<const char*, std::string>> SceneModelDump(const HtmlViewer::THtmlViewerViewport& AViewport) {
  std::string items;
  for (size_t i = 0; i < AViewport.FItems.size(); ++i)
    items += HtmlViewer::PaintItemToJson(static_cast<int32_t>(i), AViewport.FItems[i]).dump() + "\n";
  return {
      {"items", items},
      {"fragments", HtmlViewer::LayoutFragmentsToJson(AViewport.FLayoutFragments).dump()},
      {"objects", HtmlViewer::LayoutObjectsToJson(AViewport.FLayoutObjects).dump()},
      {"fragment tree", HtmlViewer::FragmentTreeNodesToJson(AViewport.FFragmentTreeNodes).dump()},
      {"chunks", HtmlViewer::PaintChunksToJson(AViewport.FPaintChunks).dump()},
      {"contexts", HtmlViewer::StackingContextsToJson(AViewport.FStackingContexts).dump()},
      {"clips", HtmlViewer::ClipPropertyNodesToJson(AViewport.FClipNodes).dump()},
      {"effects", HtmlViewer::EffectPropertyNodesToJson(AViewport.FEffectNodes).dump()},
      {"transforms", HtmlViewer::TransformPropertyNodesToJson(AViewport.FTransformNodes).dump()},
      {"layers", HtmlViewer::PaintLayersToJson(AViewport.FPaintLayers).dump()},
  };
}

TEST_F(SurfaceBackgroundLayout, TheSceneModelComesFromTheWorkerAndIsTheOnePassLoadsToTheFragment) {
  QString html = LongBody(QStringLiteral("Absatz"), 30);
  html.replace(QStringLiteral("</body>"),
      QStringLiteral("<blockquote><p>Zitat <b>fett</b> und <a href=\"https://example.test/\">Verweis</a></p>"
                     "<ul><li>Eins</li><li>Zwei</li></ul><table border=\"1\"><tr><td>Zelle</td><td>B</td></tr></table>"
                     "<div style=\"position:relative;opacity:0.5\">halb</div></blockquote></body>"));
  const std::uint64_t builds = Surface->Viewport()->FSceneModelBuildCount;
  Surface->LoadHtmlDocument(html);
  ASSERT_TRUE(WaitLaidOut());
  // Taken as the worker built it: no build of the viewer's own on the main thread.
  EXPECT_EQ(Surface->Viewport()->FSceneModelBuildCount, builds);
  EXPECT_EQ(Surface->Viewport()->FPreparedSceneModel, nullptr);

  const std::unique_ptr<TVelHtmlEditorSurface> direct = MakeShownSurface();
  direct->LoadHtmlDocument(html);
  ASSERT_GT(direct->Viewport()->FSceneModelBuildCount, 0u);
  const auto compare = [&](const char* AStep) {
    const auto taken = SceneModelDump(*Surface->Viewport());
    const auto own = SceneModelDump(*direct->Viewport());
    for (size_t i = 0; i < own.size(); ++i)
      EXPECT_TRUE(taken[i].second == own[i].second) << AStep << ": " << own[i].first;
    // And both show the same pixels (the caret, which blinks on a clock of its own, aside).
    const auto pixels = [](TVelHtmlEditorSurface& ASurface) {
      ASurface.Viewport()->StopCaretBlink();
      return ASurface.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_TRUE(pixels(*Surface) == pixels(*direct)) << AStep;
  };
  compare("loaded");
  // The first edits after the load (typing, a paragraph split) go alike in both.
  for (TVelHtmlEditorSurface* surface : {Surface.get(), direct.get()}) {
    ASSERT_TRUE(PlaceCaret(*surface, "Absatz 5 ", 0));
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Neu "));
    QTest::keyClick(EditingCanvas(*surface), Qt::Key_Return);
  }
  EXPECT_EQ(Surface->EditedHtml(), direct->EditedHtml());
  compare("edited");
}

TEST_F(SurfaceBackgroundLayout, KeysTypedWhileTheLayoutRunsLandInOrderAtTheCaretAskedForMeanwhile) {
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Absatz")));
  ASSERT_TRUE(Surface->BackgroundLayoutRunning());
  // The caret is kept for the shown document, the keys are held.
  ASSERT_TRUE(PlaceCaret(*Surface, "Absatz 3 ", 0));
  QWidget* canvas = EditingCanvas(*Surface);
  QTest::keyClicks(canvas, QStringLiteral("Hallo"));
  QTest::keyClick(canvas, Qt::Key_Return);
  QTest::keyClicks(canvas, QStringLiteral("Welt"));
  EXPECT_EQ(Surface->HeldKeyCount(), 20u);
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("Hallo")));

  ASSERT_TRUE(WaitLaidOut());
  const QString html = Surface->EditedHtml();
  const qsizetype hallo = html.indexOf(QStringLiteral("Hallo"));
  const qsizetype welt = html.indexOf(QStringLiteral("Welt"));
  ASSERT_GE(hallo, 0) << html.toStdString();
  ASSERT_GE(welt, 0) << html.toStdString();
  // "Hallo", a paragraph break, "Welt", then the paragraph the caret stood in.
  EXPECT_LT(html.indexOf(QStringLiteral("Absatz 2 ")), hallo);
  EXPECT_LT(hallo, welt);
  EXPECT_TRUE(html.contains(QStringLiteral("Welt</span>Absatz 3 ")) || html.contains(QStringLiteral("WeltAbsatz 3 ")))
      << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("HalloWelt")));
}

TEST_F(SurfaceBackgroundLayout, ANewDocumentOrWidthWhileTheWorkerRunsGetsItsOwnLayoutAndNeverTheOlderOne) {
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Erster")));
  ASSERT_TRUE(Surface->BackgroundLayoutRunning());
  // A second document replaces the first before its worker reports back.
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Zweiter")));
  // And the width changes before the second one's worker reports back.
  Surface->resize(480, 420);
  const float width = Surface->Viewport()->GetDocumentViewportWidth();
  ASSERT_TRUE(WaitLaidOut());
  const std::string text = Surface->Viewport()->GetDocumentText();
  EXPECT_NE(text.find("Zweiter 39"), std::string::npos);
  EXPECT_EQ(text.find("Erster"), std::string::npos);
  EXPECT_TRUE(Surface->Viewport()->FHtml.Str().find("Erster") == std::string::npos);
  // Laid out again on the worker at the new width: the canvas has it, the main thread
  // built no scene.
  EXPECT_EQ(Surface->Viewport()->Canvas()->width(), static_cast<int>(width));
  EXPECT_EQ(MainThreadBuilds, 0);

  // A clear while a worker runs leaves the surface empty.
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Dritter")));
  Surface->ClearDocument();
  EXPECT_FALSE(Surface->BackgroundLayoutRunning());
  Surface->LoadHtmlDocument(QStringLiteral("<p>kurz</p>"));
  EXPECT_NE(Surface->Viewport()->FHtml.Str().find("kurz"), std::string::npos);
}

TEST_F(SurfaceBackgroundLayout, ASurfaceFreedWhileItsWorkerRunsGoesQuietly) {
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Absatz")));
  ASSERT_TRUE(Surface->BackgroundLayoutRunning());
  QTest::keyClicks(EditingCanvas(*Surface), QStringLiteral("abc"));
  Surface.reset();
  // The worker's completion, queued or not, is dropped with the surface.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  SUCCEED();
}

// A reply with an empty block above its text (the quoted build leaves one for the caret),
// loaded directly and parsed on the worker: the keys typed behind the block's caret anchor
// are patched into the shown text, as in any other document; the viewer is never loaded
// again with the whole text.
TEST_F(SurfaceBackgroundLayout, KeysTypedBehindAnEmptyBlockArePatchedIntoTheShownText) {
  QString text = LongBody(QStringLiteral("Absatz"));
  text.replace(QStringLiteral("<body>"), QStringLiteral("<body><p>Hallo,</p><div></div><div>"));
  text.replace(QStringLiteral("</body>"), QStringLiteral("</div></body>"));
  struct TCase {
    const char* Name;
    bool Worker;
  };
  for (const TCase& c : {TCase{"direct", false}, TCase{"worker", true}}) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TVelHtmlEditorSurface> surface = MakeShownSurface();
    if (c.Worker) surface->SetBackgroundLayout(kMinBytes, QStringLiteral("Wird geladen"), kMinBytes);
    surface->LoadHtmlDocument(text);
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the body laid out",
        [&] { return !surface->BackgroundLayoutRunning() && !surface->HoldsKeys(); }));
    ASSERT_TRUE(surface->DocumentModel().Document()->Modified()) << "the empty block has no anchor";
    QWidget* canvas = EditingCanvas(*surface);
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    const std::uint64_t parses = surface->DocumentModel().ParseCount();
    for (const char* word : {"Absatz 20", "Absatz 39", "Hallo"}) {
      ASSERT_TRUE(PlaceCaret(*surface, word, 6)) << word;
      QTest::keyClicks(canvas, QStringLiteral("XY"));
    }
    const std::string shown = surface->Viewport()->GetDocumentText();
    for (const char* typed : {"AbsatzXY 20", "AbsatzXY 39", "Hallo,XY"}) {
      EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(typed))) << typed;
      EXPECT_NE(shown.find(typed), std::string::npos) << typed << " is not shown";
    }
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << "the viewer was loaded again";
    EXPECT_EQ(surface->DocumentModel().ParseCount(), parses);
  }
}

// A long text parsed on the worker as well: the main thread's turn that loads it parses
// nothing, the model answers the text as it came meanwhile, and takes the parse (with the
// caret asked for at its start and the keys held) once the loop ran.
TEST_F(SurfaceBackgroundLayout, ALongTextIsParsedOnTheWorkerAndTheModelTakesItOnceTheLoopRuns) {
  Surface->SetBackgroundLayout(kMinBytes, QStringLiteral("Wird geladen"), kMinBytes);
  velRichEditor::TVelHtmlDocumentModel& model = Surface->DocumentModel();
  const std::uint64_t parses = model.ParseCount();
  const std::uint64_t serializations = model.SerializationCount();
  const QString text = LongBody(QStringLiteral("Absatz"));
  Surface->LoadHtmlDocument(text);
  ASSERT_TRUE(Surface->ParsePending());
  EXPECT_EQ(model.ParseCount(), parses);
  EXPECT_EQ(model.SerializationCount(), serializations);
  EXPECT_FALSE(model.HasDocument());
  EXPECT_EQ(Surface->EditedHtml(), text);
  EXPECT_FALSE(Surface->Editable());
  EXPECT_EQ(Surface->Viewport()->FLoadingText, "Wird geladen");
  EXPECT_FALSE(Surface->SetSelectionBold(true));

  ASSERT_TRUE(WaitLaidOut());
  EXPECT_FALSE(Surface->ParsePending());
  EXPECT_GT(model.ParseCount(), parses);
  EXPECT_TRUE(Surface->Editable());
  EXPECT_EQ(MainThreadBuilds, 0);
  EXPECT_NE(Surface->Viewport()->GetDocumentText().find("Absatz 39"), std::string::npos);
  // The worker's parse and editing HTML are the ones the model makes of the same text itself.
  {
    const std::unique_ptr<TVelHtmlEditorSurface> direct = MakeShownSurface();
    direct->LoadHtmlDocument(text);
    EXPECT_EQ(model.EditingHtml(), direct->DocumentModel().EditingHtml());
  }

  // The caret asked for at the start while the parse runs, and the keys typed meanwhile.
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Zeile")));
  ASSERT_TRUE(Surface->ParsePending());
  EXPECT_TRUE(Surface->SelectDocumentStart());
  QTest::keyClicks(EditingCanvas(*Surface), QStringLiteral("Hallo "));
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("Hallo")));
  ASSERT_TRUE(WaitLaidOut());
  const QString html = Surface->EditedHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("Hallo Zeile 0 "))) << html.toStdString();
}

// What gives way to a parse under way: another text, a short one, a clear, a new width.
// The older parse is never taken, and a clear leaves nothing pending.
TEST_F(SurfaceBackgroundLayout, ALoadAClearOrANewWidthWhileTheParseRunsNeverTakesTheOlderParse) {
  Surface->SetBackgroundLayout(kMinBytes, QStringLiteral("Wird geladen"), kMinBytes);
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Erster")));
  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Zweiter")));
  ASSERT_TRUE(Surface->ParsePending());
  Surface->resize(480, 420);
  Surface->RefreshDocument();
  const float width = Surface->Viewport()->GetDocumentViewportWidth();
  ASSERT_TRUE(WaitLaidOut());
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("Zweiter 39")));
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("Erster")));
  EXPECT_EQ(Surface->Viewport()->GetDocumentText().find("Erster"), std::string::npos);
  EXPECT_EQ(Surface->Viewport()->Canvas()->width(), static_cast<int>(width));

  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Dritter")));
  ASSERT_TRUE(Surface->ParsePending());
  Surface->LoadHtmlDocument(QStringLiteral("<p>kurz</p>"));
  EXPECT_FALSE(Surface->ParsePending());
  EXPECT_EQ(Surface->EditedHtml(), QStringLiteral("<p>kurz</p>"));
  ASSERT_TRUE(WaitLaidOut());
  EXPECT_EQ(Surface->EditedHtml(), QStringLiteral("<p>kurz</p>"));

  Surface->LoadHtmlDocument(LongBody(QStringLiteral("Vierter")));
  ASSERT_TRUE(Surface->ParsePending());
  Surface->ClearDocument();
  EXPECT_FALSE(Surface->ParsePending());
  EXPECT_FALSE(Surface->BackgroundLayoutRunning());
  EXPECT_TRUE(Surface->EditedHtml().isEmpty());
  // A short text after it is there at once, whatever the stopped worker's end brings.
  Surface->LoadHtmlDocument(QStringLiteral("<p>danach</p>"));
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the stopped parse's end",
      [&] { QCoreApplication::sendPostedEvents(); return Surface->Viewport()->GetDocumentText().find("danach") != std::string::npos; }));
  EXPECT_EQ(Surface->EditedHtml(), QStringLiteral("<p>danach</p>"));
}

}  // namespace
