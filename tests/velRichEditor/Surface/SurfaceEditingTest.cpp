// The surface's edit pipeline through real key presses on the editing canvas (offscreen):
// each edit changes EditedHtml and raises OnChange once, plain typing patches the viewer
// without reloading it, and the selection cases of the pipeline.

#include "SurfaceTestSupport.h"

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "KernelTolerance.h"
#include "QtTestWait.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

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

// A structural command leaves the document's serialisation stale; it is written again
// while the event loop is idle, so the next command takes its undo step from the cache
// instead of writing the whole document out first, and undo still returns to each step.
TEST_F(SurfaceEditing, ACommandAfterACommandFindsTheDocumentWrittenOutWhileTheEventLoopWasIdle) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><p>Hello world</p><p>Second line</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*surface, "Hello", 5));
  QWidget* canvas = EditingCanvas(*surface);
  const velRichEditor::TVelHtmlDocumentModel& model = surface->DocumentModel();
  const QString loaded = surface->EditedHtml();

  QTest::keyClick(canvas, Qt::Key_Return);
  EXPECT_FALSE(model.EditingHtmlCurrent());
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the document written out after Enter",
      [&] { return model.EditingHtmlCurrent(); }));
  const QString afterEnter = surface->EditedHtml();
  const std::uint64_t serialisations = model.SerializationCount();
  QTest::keyClick(canvas, Qt::Key_Return);
  EXPECT_EQ(model.SerializationCount(), serialisations) << "the second Enter wrote the document out for its undo step";
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the document written out after the second Enter",
      [&] { return model.EditingHtmlCurrent(); }));
  // Typing in a text keeps the serialisation current itself: nothing is left to write.
  ASSERT_TRUE(PlaceCaret(*surface, "Second", 6));
  QTest::keyClicks(canvas, QStringLiteral("X"));
  EXPECT_TRUE(model.EditingHtmlCurrent());
  EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("SecondX line")));

  // Undo takes the letter, then the second Enter, then the first.
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(surface->EditedHtml(), afterEnter);
  QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(surface->EditedHtml(), loaded);
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceSelection : public SurfaceFixture {
protected:
  std::unique_ptr<velRichEditor::TVelHtmlEditorSurface> Surface = nullptr;
  int Changes = 0;

  void Load(const QString& AHtml) {
    Surface = MakeShownSurface();
    Surface->LoadHtmlDocument(AHtml);
    Changes = 0;
    Surface->SetOnChange([this](QObject*) { ++Changes; });
  }
  QString ShownText() const { return QString::fromStdString(Surface->GetDocumentText()); }
  // The text of every editable text node of the model, joined.
  std::string ModelText() const {
    std::string text;
    for (HtmlViewer::THtmlNode* node : Surface->DocumentModel().Document()->EditableTextNodes()) text += node->Text;
    return text;
  }
};

TEST_F(SurfaceSelection, APendingBoldStyleFormatsTheNextTypedLetterAndAClickElsewhereDiscardsIt) {
  Load(QStringLiteral("<html><body><p>alpha beta</p><p>gamma</p></body></html>"));
  QWidget* canvas = EditingCanvas(*Surface);
  ASSERT_TRUE(PlaceCaret(*Surface, "alpha", 5));
  const QString before = Surface->EditedHtml();
  // Ctrl+B at a caret only sets the pending style: no change, no event.
  QTest::keyClick(canvas, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_TRUE(Surface->PendingStyle().DefinedFormats.Contains(HtmlViewer::heifBold));
  bool any = false, all = false;
  EXPECT_TRUE(Surface->QuerySelectionInlineFormat(HtmlViewer::heifBold, any, all));
  EXPECT_TRUE(all);
  QTest::keyClicks(canvas, QStringLiteral("x"));
  EXPECT_EQ(Changes, 1);
  const QString bold = Surface->EditedHtml();
  EXPECT_TRUE(bold.contains(QStringLiteral("alpha<span style=\"font-weight:bold\">x</span> beta"))) << bold.toStdString();
  EXPECT_TRUE(HtmlViewer::IsEditorCharacterStyleEmpty(Surface->PendingStyle()));

  // Bold at a caret, then the caret moves: the letter typed there is plain.
  ASSERT_TRUE(PlaceCaret(*Surface, "gamma", 5));
  QTest::keyClick(canvas, Qt::Key_B, Qt::ControlModifier);
  ASSERT_TRUE(PlaceCaret(*Surface, "gamma", 0));
  EXPECT_TRUE(Surface->QuerySelectionInlineFormat(HtmlViewer::heifBold, any, all));
  EXPECT_FALSE(any);
  EXPECT_TRUE(HtmlViewer::IsEditorCharacterStyleEmpty(Surface->PendingStyle()));
  QTest::keyClicks(canvas, QStringLiteral("y"));
  EXPECT_TRUE(Surface->EditedHtml().contains(QStringLiteral("<p>ygamma</p>"))) << Surface->EditedHtml().toStdString();
}

TEST_F(SurfaceSelection, AMoveWithoutShiftAfterASelectionOrItsBoldCollapsesItAndShiftExtendsIt) {
  struct TKey {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
  };
  struct TMoveCase {
    const char* Name;
    int Caret;  // in "alpha beta"
    std::vector<TKey> Keys;
    const char* Text;  // of the model after a letter typed at the end
  };
  const TKey shiftHome{Qt::Key_Home, Qt::ShiftModifier};
  const TKey shiftEnd{Qt::Key_End, Qt::ShiftModifier};
  const TKey bold{Qt::Key_B, Qt::ControlModifier};
  const std::vector<TMoveCase> cases = {
      {"Shift+Home, bold, End", 10, {shiftHome, bold, {Qt::Key_End}}, "alpha betaZgamma delta"},
      {"Shift+Home, bold, End, Enter keeps the text", 10, {shiftHome, bold, {Qt::Key_End}, {Qt::Key_Return}},
          "alpha betaZgamma delta"},
      {"Shift+Home, bold, Home", 10, {shiftHome, bold, {Qt::Key_Home}}, "Zalpha betagamma delta"},
      {"Shift+Home, bold, Right", 10, {shiftHome, bold, {Qt::Key_Right}}, "alpha betaZgamma delta"},
      {"Shift+Home, bold, Left", 10, {shiftHome, bold, {Qt::Key_Left}}, "Zalpha betagamma delta"},
      {"Shift+End, End", 0, {shiftEnd, {Qt::Key_End}}, "alpha betaZgamma delta"},
      {"Shift+Home, Home", 10, {shiftHome, {Qt::Key_Home}}, "Zalpha betagamma delta"},
      {"Shift+End, bold, Ctrl+End", 0, {shiftEnd, bold, {Qt::Key_End, Qt::ControlModifier}}, "alpha betagamma deltaZ"},
      {"Shift+Home, Shift+End extends from the anchor", 5, {shiftHome, shiftEnd}, "alphaZgamma delta"},
      {"Shift+End, Shift+Left", 5, {shiftEnd, {Qt::Key_Left, Qt::ShiftModifier}}, "alphaZagamma delta"},
  };
  for (const TMoveCase& c : cases) {
    Load(QStringLiteral("<html><body><p>alpha beta</p><p>gamma delta</p></body></html>"));
    ASSERT_TRUE(PlaceCaret(*Surface, "alpha beta", c.Caret)) << c.Name;
    QWidget* canvas = EditingCanvas(*Surface);
    for (const TKey& key : c.Keys) QTest::keyClick(canvas, key.Key, key.Modifiers);
    QTest::keyClicks(canvas, QStringLiteral("Z"));
    EXPECT_EQ(ModelText(), c.Text) << c.Name << ": " << Surface->EditedHtml().toStdString();
  }
}

TEST_F(SurfaceSelection, SelectAllThenTypingOrDeleteReplacesEveryEditableTextNode) {
  struct TSelectAllCase {
    const char* Name;
    QString Html;
    bool Type;
  };
  const std::vector<TSelectAllCase> cases = {
      {"typing", QStringLiteral("<html><body>\n<p>one</p>\n<p>two <i>three</i></p>\n</body></html>"), true},
      {"delete", QStringLiteral("<html><body><p>one</p><table><tr><td>cell</td></tr></table><p>four</p></body></html>"),
          false},
      {"only spaces", QStringLiteral("<html><body><p>&nbsp; &nbsp;</p><p>\xC2\xA0</p></body></html>"), false},
  };
  for (const TSelectAllCase& test : cases) {
    Load(test.Html);
    Changes = 0;
    Surface->SelectAll();
    QWidget* canvas = EditingCanvas(*Surface);
    if (test.Type)
      QTest::keyClicks(canvas, QStringLiteral("Z"));
    else
      QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(Changes, 1) << test.Name;
    const std::string text = ModelText();
    EXPECT_EQ(QString::fromStdString(text).trimmed(), test.Type ? QStringLiteral("Z") : QString())
        << test.Name << ": " << Surface->EditedHtml().toStdString();
  }
}

// Typing over a selection replaces it and leaves the caret behind the typed text, also
// where the typed character is the one selected: the next key goes in behind it.
TEST_F(SurfaceSelection, TypingOverASelectionOfTheSameCharacterGoesOnBehindIt) {
  const struct {
    const char* Selected;
    int Start;
    int End;
    QString Typed;
    const char* Expected;
  } cases[] = {
      {"a.b", 1, 2, QStringLiteral(".!"), "a.!b"},
      {"a.b", 1, 2, QStringLiteral("x!"), "ax!b"},
      {"aab", 0, 2, QStringLiteral("aa!"), "aa!b"},
      {"abc", 0, 3, QStringLiteral("abc!"), "abc!"},
  };
  for (const auto& c : cases) {
    Load(QStringLiteral("<html><body><p>") + QString::fromUtf8(c.Selected) + QStringLiteral("</p></body></html>"));
    ASSERT_TRUE(SelectInNode(*Surface, c.Selected, c.Start, c.End)) << c.Selected;
    QTest::keyClicks(EditingCanvas(*Surface), c.Typed);
    EXPECT_EQ(QString::fromStdString(ModelText()).trimmed().toStdString(), c.Expected)
        << c.Selected << " " << c.Typed.toStdString();
  }
}

TEST_F(SurfaceSelection, AnotherSelectionChangeEndsTheSelectAllWidening) {
  Load(QStringLiteral("<html><body><p>one</p><p>two</p></body></html>"));
  Surface->SelectAll();
  ASSERT_TRUE(SelectInNode(*Surface, "two", 0, 2));
  QTest::keyClicks(EditingCanvas(*Surface), QStringLiteral("Z"));
  EXPECT_EQ(ModelText(), "oneZo");
}

TEST_F(SurfaceSelection, TextWithALineBreakReloadsTheViewerInsteadOfPatchingIt) {
  for (const QString& text : {QStringLiteral("a\nb"), QStringLiteral("a\u2028b"), QStringLiteral("a\u2029b")}) {
    Load(QStringLiteral("<html><body><p>first</p></body></html>"));
    ASSERT_TRUE(PlaceCaret(*Surface, "first", 5));
    const std::uint64_t loads = Surface->ViewportHtmlSerial();
    EXPECT_TRUE(Surface->ReplaceSelectionText(text));
    EXPECT_GT(Surface->ViewportHtmlSerial(), loads) << text.toStdString();
    EXPECT_EQ(Changes, 1);
    EXPECT_NE(ShownText().indexOf(QStringLiteral("firsta")), -1) << ShownText().toStdString();
  }
  // A single letter is patched in place.
  Load(QStringLiteral("<html><body><p>first</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "first", 5));
  const std::uint64_t loads = Surface->ViewportHtmlSerial();
  EXPECT_TRUE(Surface->ReplaceSelectionText(QStringLiteral("s")));
  EXPECT_EQ(Surface->ViewportHtmlSerial(), loads);
  EXPECT_NE(ShownText().indexOf(QStringLiteral("firsts")), -1);
}

TEST_F(SurfaceSelection, AnAcceptedEditWithoutANewRevisionRaisesNothingAndStillPlacesTheCaret) {
  Load(QStringLiteral("<html><body><table><tr><td>left</td><td>right</td></tr></table></body></html>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "left", 2));
  const std::uint64_t revision = Surface->DocumentModel().Revision();
  const QString before = Surface->EditedHtml();
  const std::uint64_t loads = Surface->ViewportHtmlSerial();
  bool accepted = false;
  Surface->DoEditCommand(HtmlViewer::heaTabForward, {}, {}, accepted);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(Surface->DocumentModel().Revision(), revision);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_EQ(Surface->ViewportHtmlSerial(), loads);
  velRichEditor::THtmlTextSourceRange caret;
  ASSERT_TRUE(Surface->TryGetSelectionSourceRange(caret));
  EXPECT_EQ(caret.StartNodeId, ModelTextNode(*Surface, "right")->NodeId);
}

TEST_F(SurfaceSelection, UndoWithAnEmptyHistoryIsNotConsumed) {
  Load(QStringLiteral("<html><body><p>text</p></body></html>"));
  ASSERT_TRUE(PlaceCaret(*Surface, "text", 1));
  const QString before = Surface->EditedHtml();
  EXPECT_FALSE(Surface->CanUndo());
  EXPECT_FALSE(Surface->Undo());
  EXPECT_FALSE(Surface->Redo());
  EXPECT_EQ(Surface->EditedHtml(), before);
  EXPECT_EQ(Changes, 0);
  // After an edit the same key is consumed and undoes it.
  ASSERT_TRUE(Surface->ReplaceSelectionText(QStringLiteral("X")));
  EXPECT_TRUE(Surface->Undo());
  EXPECT_FALSE(Surface->EditedHtml().contains(QStringLiteral("tXext")));
  EXPECT_EQ(Changes, 2);
}

TEST_F(SurfaceSelection, ACaretForAVanishedNodeLandsInTheLastTextNodeClampedToItsLength) {
  Load(QStringLiteral("<html><body><p>one</p><p>last</p></body></html>"));
  ASSERT_TRUE(Surface->SelectSourceRangeOrNearest({987654321, 50, 987654321, 50}));
  velRichEditor::THtmlTextSourceRange caret;
  ASSERT_TRUE(Surface->TryGetSelectionSourceRange(caret));
  const auto nodes = Surface->DocumentModel().Document()->EditableTextNodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(caret.StartNodeId, nodes.back()->NodeId);
  EXPECT_EQ(caret.EndNodeId, nodes.back()->NodeId);
  EXPECT_EQ(caret.StartTextOffset, HtmlViewer::Utf16Size(nodes.back()->Text));
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceCaretAfterLayout : public SurfaceFixture {};

// The viewer lays typed text out again later and cuts it into other tokens; the caret keeps
// its place behind the typed text instead of keeping a token index.
TEST_F(SurfaceCaretAfterLayout, TheCaretStaysBehindTypedTextWhenTheViewerRebuildsItsTokens) {
  auto surface = MakeShownSurface(640, 320);
  surface->LoadHtmlDocument(QStringLiteral(
      "<html><body><p>Hallo Max,</p><p>Freitag passt mir gut, ich bringe die Unterlagen mit.</p></body></html>"));
  HtmlViewer::THtmlNode* node = ModelTextNode(*surface, "Unterlagen");
  ASSERT_NE(node, nullptr);
  const int end = static_cast<int>(QString::fromStdString(node->Text).size());
  ASSERT_TRUE(surface->SetSelectionSourceRange({node->NodeId, end, node->NodeId, end}));
  QTest::keyClicks(EditingCanvas(*surface), QStringLiteral(" Bis"));
  velRichEditor::THtmlTextSourceRange caret;
  ASSERT_TRUE(surface->TryGetSelectionSourceRange(caret));
  ASSERT_EQ(caret.StartTextOffset, end + 4);
  HtmlViewer::TRectF typedCaret;
  ASSERT_TRUE(surface->Viewport()->TryGetCaretBounds(typedCaret));

  // A wider window lays the document out again (the line still fits at either width), and
  // the viewer collects its tokens anew from that layout.
  const std::uint64_t builds = surface->Viewport()->SelectionTokenBuildCount();
  surface->resize(surface->width() + 40, surface->height());
  ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the selection tokens to be built again", [&] {
    surface->Viewport()->EnsureSelectionTokens();
    return surface->Viewport()->SelectionTokenBuildCount() > builds;
  }));
  ASSERT_TRUE(surface->TryGetSelectionSourceRange(caret));
  EXPECT_EQ(caret.StartNodeId, node->NodeId);
  EXPECT_EQ(caret.StartTextOffset, end + 4);
  HtmlViewer::TRectF laidOutCaret;
  ASSERT_TRUE(surface->Viewport()->TryGetCaretBounds(laidOutCaret));
  EXPECT_NEAR(laidOutCaret.Left, typedCaret.Left, 1.0f);
  EXPECT_NEAR(laidOutCaret.Top, typedCaret.Top, 1.0f);
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceTypingStyle : public SurfaceFixture {};

// The model's text of every text node, with each run that is bold put between "**".
std::string BoldMarkedText(velRichEditor::TVelHtmlEditorSurface& ASurface) {
  std::string text;
  bool bold = false;
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes()) {
    bool nodeBold = false;
    for (HtmlViewer::THtmlNode* up = node->Parent; up != nullptr; up = up->Parent) {
      const std::string& tag = up->TagName;
      const std::string style = up->Attr("style");
      if (tag == "b" || tag == "strong" || style.find("font-weight:bold") != std::string::npos ||
          style.find("font-weight: bold") != std::string::npos) {
        nodeBold = true;
        break;
      }
      if (style.find("font-weight:normal") != std::string::npos || style.find("font-weight: normal") != std::string::npos)
        break;
    }
    if (node->Text.empty()) continue;
    if (nodeBold != bold) text += "**";
    bold = nodeBold;
    text += node->Text;
  }
  if (bold) text += "**";
  return text;
}

TEST_F(SurfaceTypingStyle, BoldSwitchedOnAndOffByKeysHoldsForTheFollowingCharactersSpacesIncluded) {
  struct TCase {
    const char* Name;
    std::vector<QString> Pieces;  // typed in turn with Ctrl+B between them
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"off before a space", {QStringLiteral("das ist "), QStringLiteral("wichtig"), QStringLiteral(" und normal.")},
          "das ist **wichtig** und normal."},
      {"off before a letter", {QStringLiteral("eins "), QStringLiteral("zwei"), QStringLiteral("drei")},
          "eins **zwei**drei"},
      {"spaces on both ends", {QStringLiteral("a"), QStringLiteral(" b"), QStringLiteral(" c")}, "a** b** c"},
  };
  for (const TCase& c : cases) {
    auto surface = MakeShownSurface();
    surface->NewDocument();
    QWidget* canvas = EditingCanvas(*surface);
    canvas->setFocus();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
    for (std::size_t i = 0; i < c.Pieces.size(); ++i) {
      if (i > 0) QTest::keyClick(canvas, Qt::Key_B, Qt::ControlModifier);
      QTest::keyClicks(canvas, c.Pieces[i]);
    }
    EXPECT_EQ(BoldMarkedText(*surface), c.Expected) << c.Name << ": " << surface->EditedHtml().toStdString();
  }
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceClickBelow : public SurfaceFixture {};

// A click into the empty part of the body under the last block puts the caret at the end
// of that block, in a new document and in one with text.
TEST_F(SurfaceClickBelow, AClickUnderTheLastBlockPutsTheCaretAtItsEnd) {
  struct TCase {
    const char* Name;
    QString Html;  // empty: a new document
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"new document", QString(), "Hallo"},
      {"two paragraphs", QStringLiteral("<html><body><p>eins</p><p>zwei</p></body></html>"), "einszweiHallo"},
  };
  for (const TCase& c : cases) {
    auto surface = MakeShownSurface(640, 420);
    if (c.Html.isEmpty())
      surface->NewDocument();
    else
      surface->LoadHtmlDocument(c.Html);
    QWidget* canvas = EditingCanvas(*surface);
    // First a click at the start of the first line (the editor has the focus then), then
    // one far under the text.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(300, canvas->height() - 40));
    QTest::keyClicks(canvas, QStringLiteral("Hallo"));
    std::string text;
    for (HtmlViewer::THtmlNode* node : surface->DocumentModel().Document()->EditableTextNodes()) text += node->Text;
    EXPECT_EQ(text, c.Expected) << c.Name << ": " << surface->EditedHtml().toStdString();
  }
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceFirstPaint : public SurfaceFixture {};

// A document loaded before the surface is shown is laid out at the surface's real width
// by the time it is first painted: the table's columns have their own widths then.
TEST_F(SurfaceFirstPaint, ADocumentLoadedBeforeShowingIsLaidOutAtTheRealWidthBeforeTheFirstPaint) {
  // The surface in a window's layout, as dialogs hold it: until the window is shown it has
  // a child's default size.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* surface = new velRichEditor::TVelHtmlEditorSurface(&window);
  layout->addWidget(surface);
  surface->LoadHtmlDocument(QStringLiteral(
      "<html><body><table style=\"border-collapse:collapse\"><tr><td style=\"width:120px\">eins</td>"
      "<td style=\"width:200px\">zwei</td><td style=\"width:80px\">drei</td></tr></table></body></html>"));
  ASSERT_TRUE(PlaceCaret(*surface, "eins", 1));
  window.resize(720, 440);
  QWidget* canvas = EditingCanvas(*surface);
  struct TPaintProbe : QObject {
    velRichEditor::TVelHtmlEditorSurface* Surface = nullptr;
    bool Painted = false;
    std::vector<float> Widths;
    bool eventFilter(QObject*, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::Paint && !Painted) {
        Painted = true;
        int32_t column = -1;
        Surface->Viewport()->TryGetSelectedTableColumnLayout(column, Widths);
      }
      return false;
    }
  } probe;
  probe.Surface = surface;
  canvas->installEventFilter(&probe);
  window.show();
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the first paint", [&] { return probe.Painted; }));
  canvas->removeEventFilter(&probe);
  ASSERT_EQ(probe.Widths.size(), 3u);
  EXPECT_NEAR(probe.Widths[0], 120, 12);
  EXPECT_NEAR(probe.Widths[1], 200, 12);
  EXPECT_NEAR(probe.Widths[2], 80, 12);
}

}  // namespace


namespace {

using namespace SurfaceTests;

// A reply: two paragraphs of its own, a long quote (longer than a quote the layout boxes
// on its own) and a greeting. AAfterEachQuoted follows each quoted paragraph.
QString LongQuotedReply(const QString& AAfterEachQuoted = {}) {
  QString html = QStringLiteral("<html><body><p>Hallo Max,</p><p>Zweiter Absatz oben mit <i>etwas</i> Text.</p>"
                                "<blockquote>\n");
  for (int i = 0; i < 48; ++i) {
    html += QStringLiteral("<p>Absatz %1 der alten Nachricht mit <b>fett</b> und einem <a href=\"https://example.test/%1\">"
                           "Verweis</a>, ")
                .arg(i);
    for (int k = 0; k < 8; ++k) html += QStringLiteral("dann noch etwas mehr Text bis zum Ende der Zeile, ");
    html += QStringLiteral("Ende.</p>\n") + AAfterEachQuoted;
  }
  return html + QStringLiteral("</blockquote><p>Gruss</p></body></html>");
}

// LongQuotedReply with a long comment after each quoted paragraph: counted, its text
// would lengthen the quote past the longest a box of its own takes.
QString CommentedQuotedReply() {
  return LongQuotedReply(QStringLiteral("<!-- ") + QString(600, QLatin1Char('k')) + QStringLiteral(" -->\n"));
}

// LongQuotedReply with a paragraph narrower than its one long word at the top.
QString NarrowWordReply() {
  QString html = LongQuotedReply();
  html.replace(QStringLiteral("<p>Hallo Max,</p>"),
      QStringLiteral("<p>Hallo Max,</p><p style=\"width:60px\">Donaudampfschifffahrtsgesellschaft</p>"));
  return html;
}

// LongQuotedReply with a table of two cells below its first paragraph.
QString TableReply() {
  QString html = LongQuotedReply();
  html.replace(QStringLiteral("<p>Hallo Max,</p>"),
      QStringLiteral("<p>Hallo Max,</p><table><tr><td>Erste Zelle der Tabelle</td><td>Zweite Zelle</td></tr></table>"));
  return html;
}

// LongQuotedReply with a shadow around one quoted paragraph in its lower half.
QString ShadowedParagraphReply() {
  QString html = LongQuotedReply();
  html.replace(QStringLiteral("<p>Absatz 20 "), QStringLiteral("<p style=\"box-shadow: 4px 4px 8px #808080\">Absatz 20 "));
  return html;
}

QString PastedBlocks() {
  QString html;
  for (int i = 0; html.size() < 10 * 1024; ++i)
    html += QStringLiteral("<p>Eingef\u00fcgter Absatz %1 mit <i>kursivem</i> Text und mehr W\u00f6rtern.</p>").arg(i);
  return html;
}

QString PastedLines() {
  QString text;
  for (int i = 0; text.size() < 10 * 1024; ++i) text += QStringLiteral("Zeile %1 aus der Zwischenablage mit Text\n").arg(i);
  return text;
}

// Puts the caret at the end of the paragraph whose text holds ANeedle.
bool PlaceCaretAtParagraphEnd(velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
  HtmlViewer::THtmlNode* node = ModelTextNode(ASurface, ANeedle);
  if (node == nullptr || node->Parent == nullptr) return false;
  HtmlViewer::THtmlNode* paragraph = node->Parent;
  HtmlViewer::THtmlNode* last = nullptr;
  for (HtmlViewer::THtmlNode* text : ASurface.DocumentModel().Document()->EditableTextNodes())
    for (HtmlViewer::THtmlNode* up = text->Parent; up; up = up->Parent)
      if (up == paragraph) last = text;
  if (last == nullptr) return false;
  const int end = static_cast<int>(QString::fromStdString(last->Text).size());
  return ASurface.SetSelectionSourceRange({last->NodeId, end, last->NodeId, end});
}

struct TShownBox {
  std::string Text;
  HtmlViewer::TRectF Rect;
};

// What the viewer shows: each item's box, then each selectable token's text and box.
std::vector<TShownBox> ShownBoxes(velRichEditor::TVelHtmlEditorSurface& ASurface) {
  HtmlViewer::THtmlViewerViewport& viewer = *ASurface.Viewport();
  std::vector<TShownBox> boxes;
  for (const HtmlViewer::THtmlPaintItem& item : viewer.FItems) boxes.push_back({"item", item.Rect});
  viewer.EnsureSelectionTokens();
  for (const HtmlViewer::THtmlSelectableTextToken& token : viewer.FSelectionTokens)
    boxes.push_back({token.Text, token.Rect});
  return boxes;
}

// The surface shows what a surface loaded with its editing HTML shows, each edge within a
// pixel.
void ExpectShowsItsHtml(velRichEditor::TVelHtmlEditorSurface& ASurface, const std::string& AWhat) {
  auto reloaded = MakeShownSurface();
  reloaded->LoadHtmlDocument(QString::fromUtf8(ASurface.DocumentModel().EditingHtml()));
  const std::vector<TShownBox> shown = ShownBoxes(ASurface);
  const std::vector<TShownBox> expected = ShownBoxes(*reloaded);
  ASSERT_EQ(shown.size(), expected.size()) << AWhat;
  int mismatches = 0;
  for (size_t i = 0; i < shown.size() && mismatches < 5; ++i) {
    const HtmlViewer::TRectF& a = shown[i].Rect;
    const HtmlViewer::TRectF& b = expected[i].Rect;
    const bool same = shown[i].Text == expected[i].Text && std::fabs(a.Left - b.Left) < 1 &&
                      std::fabs(a.Top - b.Top) < 1 && std::fabs(a.Right - b.Right) < 1 &&
                      std::fabs(a.Bottom - b.Bottom) < 1;
    if (same) continue;
    ++mismatches;
    ADD_FAILURE() << AWhat << " #" << i << " '" << shown[i].Text << "' " << a.Left << "," << a.Top << " - " << a.Right
                  << "," << a.Bottom << " against '" << expected[i].Text << "' " << b.Left << "," << b.Top << " - "
                  << b.Right << "," << b.Bottom;
  }
  EXPECT_NEAR(ASurface.Viewport()->Canvas()->height(), reloaded->Viewport()->Canvas()->height(), 1) << AWhat;
}

class SurfaceBlockEdits : public SurfaceFixture {};

TEST_F(SurfaceBlockEdits, BoldAndPasteLayOutOnlyTheChangedParagraphsAndShowWhatAReloadShowsAlsoAfterUndo) {
  struct TBlockEdit {
    const char* Name;
    std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Edit;
    const char* Expected;  // in the edited HTML
    bool InPlace;          // laid out without loading the viewer again
  };
  const auto select = [](velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view AFrom, int AFromOffset,
                          std::string_view ATo, int AToOffset) {
    HtmlViewer::THtmlNode* from = ModelTextNode(ASurface, AFrom);
    HtmlViewer::THtmlNode* to = ModelTextNode(ASurface, ATo);
    return from && to && ASurface.SetSelectionSourceRange({from->NodeId, AFromOffset, to->NodeId, AToOffset});
  };
  const std::vector<TBlockEdit> edits = {
      {"bold inside one quoted paragraph",
          [&](auto& ASurface) { return select(ASurface, "Absatz 7 ", 0, "Absatz 7 ", 6) && ASurface.SetSelectionBold(true); },
          "Absatz", true},
      {"bold across two quoted paragraphs",
          [&](auto& ASurface) {
            return select(ASurface, "Absatz 7 ", 3, "Absatz 8 ", 5) && ASurface.SetSelectionBold(true);
          },
          "atz 7", true},
      {"bold in a paragraph of the body",
          [&](auto& ASurface) {
            return select(ASurface, "Zweiter Absatz", 0, "Zweiter Absatz", 7) && ASurface.SetSelectionBold(true);
          },
          "Zweiter", true},
      {"a paste of 10 KB of paragraphs into a quoted paragraph",
          [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks()); },
          "Eingef\xC3\xBCgter Absatz 40", true},
      {"a paste of 10 KB of lines of text",
          [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 5 ", 4) && ASurface.ReplaceSelectionText(PastedLines()); },
          "Zeile 200 aus der Zwischenablage", false},
  };
  for (const TBlockEdit& edit : edits) {
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(LongQuotedReply());
    const QString before = surface->EditedHtml();
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    ASSERT_TRUE(edit.Edit(*surface)) << edit.Name;
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(edit.Expected))) << edit.Name;
    if (edit.InPlace) {
      EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << edit.Name;
    }
    ExpectShowsItsHtml(*surface, edit.Name);
    // The selection is where the edit left it: typing replaces it.
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Q"));
    EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("Q"))) << edit.Name;
    ExpectShowsItsHtml(*surface, std::string(edit.Name) + ", then a letter");
    // Undone (the letter, then the edit), the document is the one loaded.
    ASSERT_TRUE(surface->Undo()) << edit.Name;
    ASSERT_TRUE(surface->Undo()) << edit.Name;
    EXPECT_EQ(surface->EditedHtml(), before) << edit.Name;
    ExpectShowsItsHtml(*surface, std::string(edit.Name) + ", undone");
  }
}

// Enter, Shift+Enter and Backspace in a quoted paragraph, and bold in the quote's last
// one: only the paragraphs the edit changed (with a neighbour on each side for the quote's
// sake) are laid out again, the others are kept and moved, and the selectable tokens are
// patched rather than collected again over the whole reply. The quote was laid out whole
// (Enter) or the viewer loaded again (Backspace; bold in the last paragraph).
// Letters typed into a quoted paragraph keep the token spans of the text nodes: the caret
// placed after each letter finds its node's tokens from the kept span, not by a walk from
// the reply's first token (the spans went with every letter).
TEST_F(SurfaceBlockEdits, LettersTypedInsideTheQuoteKeepTheTokenSpansOfTheTextNodes) {
  struct TPlace {
    const char* Name;
    std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Place;
  };
  const std::vector<TPlace> places = {
      {"the first quoted paragraph", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 0 ", 20); }},
      {"a quoted paragraph halfway down", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 24 ", 20); }},
      {"the end of the last quoted paragraph",
          [](auto& ASurface) { return PlaceCaretAtParagraphEnd(ASurface, "Absatz 47 "); }},
  };
  for (const TPlace& place : places) {
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(LongQuotedReply());
    ASSERT_TRUE(place.Place(*surface)) << place.Name;
    HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
    std::vector<uint64_t> ids;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(ids)) << place.Name;
    ASSERT_TRUE(viewer.FLogicalTextNodeSpansValid) << place.Name;
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("abc"));
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << place.Name;
    EXPECT_TRUE(surface->EditedHtml().contains(QStringLiteral("abc"))) << place.Name;
    EXPECT_TRUE(viewer.FLogicalTextNodeSpansValid) << place.Name << ": the spans went, to be walked again";
    // The kept spans are those a walk of the tokens gives.
    const auto keptSpans = viewer.FLogicalTextNodeSpans;
    const auto keptIds = viewer.FLogicalTextNodeIds;
    viewer.FLogicalTextNodeIdsValid = false;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(ids)) << place.Name;
    EXPECT_EQ(keptIds, viewer.FLogicalTextNodeIds) << place.Name;
    ASSERT_EQ(keptSpans.size(), viewer.FLogicalTextNodeSpans.size()) << place.Name;
    for (size_t i = 0, differ = 0; i < keptSpans.size() && differ < 5; ++i) {
      if (keptSpans[i].First == viewer.FLogicalTextNodeSpans[i].First &&
          keptSpans[i].Last == viewer.FLogicalTextNodeSpans[i].Last)
        continue;
      ++differ;
      ADD_FAILURE() << place.Name << ": the kept span of node " << i << " " << keptSpans[i].First << "-"
                    << keptSpans[i].Last << " against " << viewer.FLogicalTextNodeSpans[i].First << "-"
                    << viewer.FLogicalTextNodeSpans[i].Last;
    }
    ExpectShowsItsHtml(*surface, place.Name);
  }
}

// A letter typed into a paragraph leaves the layout kernel as it was (the letter moved no
// box): an Enter in the same paragraph next lays out only the blocks it changed, as it
// does with no letter before it, instead of placing every block of the reply again, and so
// does an Enter above or below the quote after a letter typed into the quote; letters
// typed into two paragraphs in between leave the Enter to place them all. Each ends as a
// reload shows it.
TEST_F(SurfaceBlockEdits, EnterAfterALetterTypedInItsParagraphPlacesOnlyTheBlocksItChanged) {
  struct TCase {
    const char* Name;
    const char* Typed;    // the paragraph typed into, at its end (or TypedAt characters into its first text)
    const char* Between;  // then typed into this paragraph too (null: none)
    const char* Enter;    // Enter at this paragraph's end
    bool PlacesAll;
    int TypedAt = -1;
  };
  const TCase cases[] = {
      {"Enter at the end of the first paragraph", "Hallo Max", nullptr, "Hallo Max", false},
      {"Enter where a letter went, after a letter in another paragraph", "Hallo Max", "Zweiter Absatz", "Hallo Max",
          true},
      {"Enter below the quote after a letter above it", "Hallo Max", nullptr, "Gruss", false},
      {"Enter above the quote after a letter below it", "Gruss", nullptr, "Zweiter Absatz", false},
  };
  int round = 0;
  for (const TCase& c : cases) {
    auto surface = MakeShownSurface();
    // A reply of its own each time, laid out by this surface (a reply shown again takes
    // the scene cache's: EnterInAReplyShownAgainFromTheSceneCache... below).
    surface->LoadHtmlDocument(LongQuotedReply().replace(
        QStringLiteral("https://example.test/"), QStringLiteral("https://example.test/%1/").arg(++round)));
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    if (c.TypedAt < 0) {
      ASSERT_TRUE(PlaceCaretAtParagraphEnd(*surface, c.Typed)) << c.Name;
    } else {
      HtmlViewer::THtmlNode* typed = ModelTextNode(*surface, c.Typed);
      ASSERT_NE(typed, nullptr) << c.Name;
      ASSERT_TRUE(surface->SetSelectionSourceRange({typed->NodeId, c.TypedAt, typed->NodeId, c.TypedAt})) << c.Name;
    }
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("x"));
    if (c.Between) {
      ASSERT_TRUE(PlaceCaretAtParagraphEnd(*surface, c.Between)) << c.Name;
      QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("y"));
    }
    ASSERT_TRUE(PlaceCaretAtParagraphEnd(*surface, c.Enter)) << c.Name;
    const std::size_t blocks = surface->Viewport()->FBlocks.size();
    const std::uint64_t placed = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks;
    QTest::keyClick(EditingCanvas(*surface), Qt::Key_Return);
    const std::uint64_t placedNow = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks - placed;
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << c.Name;
    EXPECT_EQ(surface->Viewport()->FBlocks.size(), blocks + 1) << c.Name;
    if (c.PlacesAll)
      EXPECT_GE(placedNow, blocks) << c.Name;
    else
      EXPECT_LT(placedNow, blocks / 2) << c.Name << ": the Enter placed every block again";
    ExpectShowsItsHtml(*surface, c.Name);
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("z"));
    ExpectShowsItsHtml(*surface, std::string(c.Name) + ", then a letter");
  }
}

// A reply shown a second time (the same mail replied to twice, a draft opened again) takes
// the scene its first showing laid out, in a second surface or in the same one with a new
// document: its first Enter, and a letter with an Enter after it, then lay out only the
// blocks they change, as in the surface that laid the reply out, and end as a reload
// shows them.
TEST_F(SurfaceBlockEdits, EnterInAReplyShownAgainFromTheSceneCachePlacesOnlyTheBlocksItChanged) {
  struct TCase {
    const char* Name;
    bool SameSurface;
  };
  const TCase cases[] = {
      {"a second surface", false},
      {"the same surface with the reply loaded again", true},
  };
  int round = 0;
  for (const TCase& c : cases) {
    const QString html = LongQuotedReply().replace(
        QStringLiteral("https://example.test/"), QStringLiteral("https://example.test/again/%1/").arg(++round));
    auto first = MakeShownSurface();
    first->LoadHtmlDocument(html);
    auto second = c.SameSurface ? std::move(first) : MakeShownSurface();
    second->LoadHtmlDocument(html);
    ASSERT_TRUE(second->Viewport()->IsCurrentSceneCached()) << c.Name;
    for (const char* step : {"the first Enter", "an Enter after a letter"}) {
      ASSERT_TRUE(PlaceCaretAtParagraphEnd(*second, "Hallo Max")) << c.Name;
      if (std::string_view(step) != "the first Enter") QTest::keyClicks(EditingCanvas(*second), QStringLiteral("x"));
      const std::uint64_t loads = second->ViewportHtmlSerial();
      const std::size_t blocks = second->Viewport()->FBlocks.size();
      const std::uint64_t placed = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks;
      QTest::keyClick(EditingCanvas(*second), Qt::Key_Return);
      const std::uint64_t placedNow = HtmlViewer::LayoutKernelWorkCounters().PlacedBlocks - placed;
      EXPECT_EQ(second->ViewportHtmlSerial(), loads) << c.Name << ", " << step;
      EXPECT_EQ(second->Viewport()->FBlocks.size(), blocks + 1) << c.Name << ", " << step;
      EXPECT_LT(placedNow, blocks / 2) << c.Name << ", " << step << ": the Enter placed every block again";
      ExpectShowsItsHtml(*second, std::string(c.Name) + ", " + step);
    }
  }
}

// Enter splitting a paragraph of the body (above the quote, below it, and in a reply
// without a quote) lays out the two halves alone and patches the selectable tokens in place
// of the paragraph's, instead of dropping them all to be collected again over the whole reply.
TEST_F(SurfaceBlockEdits, EnterSplittingAParagraphOfTheBodyKeepsTheTokens) {
  struct TSplit {
    const char* Name;
    bool Quote;
    const char* Needle;
    int Offset;
    const char* Expected;  // in the edited HTML
  };
  const TSplit splits[] = {
      {"the first paragraph, above the quote", true, "Hallo Max", 5, "<p>Hallo</p>"},
      {"the second paragraph, above the quote", true, "Zweiter Absatz", 7, "<p>Zweiter</p>"},
      {"the paragraph below the quote", true, "Gruss", 2, "<p>Gr</p>"},
      {"the first paragraph without a quote", false, "Absatz 0 ", 10, "Absatz 0 d</p>"},
      {"a paragraph halfway down without a quote", false, "Absatz 24 ", 12, "Absatz 24 de</p>"},
      {"the last long paragraph without a quote", false, "Absatz 47 ", 12, "Absatz 47 de</p>"},
  };
  for (const TSplit& split : splits) {
    QString html = LongQuotedReply();
    if (!split.Quote) {
      html.remove(QStringLiteral("<blockquote>"));
      html.remove(QStringLiteral("</blockquote>"));
    }
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(html);
    ASSERT_TRUE(PlaceCaret(*surface, split.Needle, split.Offset)) << split.Name;
    HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
    viewer.EnsureSelectionTokens();
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    const QString before = surface->EditedHtml();
    const qsizetype paragraphs = before.count(QStringLiteral("</p>"));
    const auto builds = viewer.FSelectionTokenBuildCount;
    QTest::keyClick(EditingCanvas(*surface), Qt::Key_Return);
    EXPECT_EQ(viewer.FSelectionTokenBuildCount, builds) << split.Name << ": the tokens were collected again";
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(split.Expected))) << split.Name;
    EXPECT_EQ(surface->EditedHtml().count(QStringLiteral("</p>")), paragraphs + 1) << split.Name;
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << split.Name << ": the viewer loaded the reply again";
    ExpectShowsItsHtml(*surface, split.Name);
    // A second split two characters into the new paragraph, after a letter typed elsewhere.
    HtmlViewer::THtmlTextSourceRange caret;
    ASSERT_TRUE(surface->TryGetSelectionSourceRange(caret)) << split.Name;
    ASSERT_TRUE(PlaceCaret(*surface, "Absatz 3 ", 4)) << split.Name;
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("x"));
    caret.StartTextOffset += 2;
    caret.EndTextOffset = caret.StartTextOffset;
    ASSERT_TRUE(surface->SetSelectionSourceRange(caret)) << split.Name;
    const auto againBuilds = viewer.FSelectionTokenBuildCount;
    QTest::keyClick(EditingCanvas(*surface), Qt::Key_Return);
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << split.Name << ", again: the viewer loaded the reply again";
    EXPECT_EQ(viewer.FSelectionTokenBuildCount, againBuilds) << split.Name << ", again: the tokens were collected again";
    ExpectShowsItsHtml(*surface, std::string(split.Name) + ", split again");
  }
}

// Counts the canvas area its paints cover (the shown part) since the last Reset.
class TPaintedArea : public QObject {
public:
  explicit TPaintedArea(QWidget* ACanvas) : FCanvas(ACanvas) { FCanvas->installEventFilter(this); }
  ~TPaintedArea() override { FCanvas->removeEventFilter(this); }
  void Reset() { Area = 0; Paints = 0; }
  double Share() const {
    const QRect shown = FCanvas->visibleRegion().boundingRect();
    return shown.isEmpty() ? 0 : Area / (static_cast<double>(shown.width()) * shown.height());
  }
  double Area = 0;
  int Paints = 0;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AWatched == FCanvas && AEvent->type() == QEvent::Paint) {
      for (const QRect& rect : static_cast<QPaintEvent*>(AEvent)->region().intersected(FCanvas->visibleRegion()))
        Area += static_cast<double>(rect.width()) * rect.height();
      ++Paints;
    }
    return false;
  }

private:
  QWidget* FCanvas;
};

// A key repaints the rows it changed (the line typed into, the caret's), not the whole
// canvas; what the window shows afterwards (its backing store) is what a paint of the whole
// window shows, also after keys that move the blocks behind the edit. A character an input
// method commits (a dead key, ibus, fcitx) takes the same road, also after a composition that
// showed the dead key first: no key makes a pass over the whole text for the input method,
// which is given the caret's paragraph as the text around the input.
TEST_F(SurfaceBlockEdits, AKeyRepaintsTheRowsItChangedAndTheWindowShowsWhatAWholePaintShows) {
  struct TKey {
    const char* Name;
    Qt::Key Key;
    const char* Text;
    double MostShare;  // of the shown canvas repainted
    bool Committed = false;  // sent as an input method's commit string
    const char* Preedit = nullptr;  // shown as the input method's marked text before the commit
  };
  const TKey keys[] = {
      {"a typed letter", Qt::Key_X, "x", 0.25},
      {"Backspace", Qt::Key_Backspace, nullptr, 0.25},
      {"Enter", Qt::Key_Return, nullptr, 1.0},
      {"a letter in the new paragraph", Qt::Key_Y, "y", 0.25},
      {"Backspace joining the paragraphs again", Qt::Key_Backspace, nullptr, 1.0},
      {"a letter typed after the join", Qt::Key_Z, "z", 0.25},
      {"a letter committed by an input method", Qt::Key_unknown, "\u00e9", 0.25, true},
      {"two letters committed at once", Qt::Key_unknown, "\u00f1\u00ea", 0.25, true},
      {"a letter composed after its dead key showed", Qt::Key_unknown, "\u00e8", 0.25, true, "`"},
  };
  auto surface = MakeShownSurface(1024, 900);
  surface->LoadHtmlDocument(LongQuotedReply());
  QWidget* canvas = EditingCanvas(*surface);
  HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
  ASSERT_TRUE(PlaceCaret(*surface, "Zweiter Absatz", 8));
  TPaintedArea painted(canvas);
  // Settled: the load's and the caret's paints done.
  ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the reply's first paint", [&] { return painted.Paints > 0; }));
  QCoreApplication::processEvents();
  QScreen* screen = surface->window()->screen();
  const HtmlViewer::THtmlViewerCanvasInput& input = static_cast<HtmlViewer::THtmlViewerCanvas*>(canvas)->Input();
  for (const TKey& key : keys) {
    painted.Reset();
    const auto linearBuilds = input.LinearTextBuilds();
    if (key.Committed) {
      ASSERT_EQ(ModelTextNode(*surface, key.Text), nullptr) << key.Name;
      if (key.Preedit) {
        QInputMethodEvent marked(QString::fromUtf8(key.Preedit), {});
        QCoreApplication::sendEvent(canvas, &marked);
        ASSERT_TRUE(input.CompositionActive()) << key.Name;
      }
      QInputMethodEvent commit;
      commit.setCommitString(QString::fromUtf8(key.Text));
      QCoreApplication::sendEvent(canvas, &commit);
      EXPECT_NE(ModelTextNode(*surface, key.Text), nullptr) << key.Name << ": the text is not in the document";
    } else if (key.Text) {
      QTest::keyClicks(canvas, QString::fromLatin1(key.Text));
    } else {
      QTest::keyClick(canvas, key.Key);
    }
    // What an input method reads back after each key: the caret's paragraph around it.
    const QString around = canvas->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int caretAt = canvas->inputMethodQuery(Qt::ImCursorPosition).toInt();
    EXPECT_TRUE(around.contains(QStringLiteral("Absatz oben")) && !around.contains(QStringLiteral("alten Nachricht")))
        << key.Name << ": " << around.left(160).toStdString();
    EXPECT_TRUE(caretAt >= 0 && caretAt <= around.size()) << key.Name << ": " << caretAt;
    if (key.Text) {
      EXPECT_TRUE(around.left(caretAt).endsWith(QString::fromUtf8(key.Text))) << key.Name << ": " << around.left(160).toStdString();
    }
    EXPECT_EQ(input.LinearTextBuilds(), linearBuilds) << key.Name << ": the whole text was gathered";
    // The caret stays shown: a blink between the two pictures would tell them apart.
    viewer.CaretBlinkTimer()->stop();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the key's repaint", [&] { return painted.Paints > 0; })) << key.Name;
    QCoreApplication::processEvents();
    EXPECT_LE(painted.Share(), key.MostShare) << key.Name << ": repainted " << painted.Share() * 100 << "%";
    const QImage shown = screen->grabWindow(surface->window()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = surface->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), whole.size()) << key.Name;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differing, 0) << key.Name << ": the window shows another picture than a whole paint";
  }
}

// An input method that retypes what stands before the caret (ibus's "delete surrounding
// text", as Vietnamese and Thai input methods do) names the stretch relative to the caret in
// the surrounding text it was given; the stretch goes, the commit takes its place, and the
// caret stands after it.
TEST_F(SurfaceBlockEdits, AnInputMethodReplacesTheTextAroundTheCaret) {
  struct TReplacement {
    const char* Name;
    const char* Commit;
    int Start;
    int Length;
    const char* Expected;  // the paragraph's first text, with an "x" typed afterwards
  };
  const TReplacement cases[] = {
      {"three units before the caret deleted", "", -3, 3, "ZweitxAbsatz oben mit "},
      {"the word before the caret retyped", "Erster ", -8, 8, "Erster xAbsatz oben mit "},
      {"the word after the caret retyped", "Satz", 0, 6, "Zweiter Satzx oben mit "},
  };
  for (const TReplacement& c : cases) {
    auto surface = MakeShownSurface(1024, 900);
    surface->LoadHtmlDocument(LongQuotedReply());
    QWidget* canvas = EditingCanvas(*surface);
    ASSERT_TRUE(PlaceCaret(*surface, "Zweiter Absatz", 8)) << c.Name;
    QInputMethodEvent replace;
    replace.setCommitString(QString::fromUtf8(c.Commit), c.Start, c.Length);
    QCoreApplication::sendEvent(canvas, &replace);
    QTest::keyClicks(canvas, QStringLiteral("x"));
    const HtmlViewer::THtmlNode* text = ModelTextNode(*surface, " oben mit ");
    ASSERT_NE(text, nullptr) << c.Name;
    EXPECT_EQ(std::string(text->Text), c.Expected) << c.Name;
  }
}

TEST_F(SurfaceBlockEdits, EditsInsideTheQuoteLayOutOnlyTheParagraphsTheyChangeAndKeepTheTokens) {
  struct TQuoteEdit {
    const char* Name;
    std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Place;
    std::function<void(velRichEditor::TVelHtmlEditorSurface&)> Edit;
    int Paragraphs;        // more paragraphs than before
    const char* Expected;  // in the edited HTML
  };
  const auto key = [](Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    return [AKey, AModifiers](velRichEditor::TVelHtmlEditorSurface& ASurface) {
      QTest::keyClick(EditingCanvas(ASurface), AKey, AModifiers);
    };
  };
  const auto bold = [](velRichEditor::TVelHtmlEditorSurface& ASurface) { ASurface.SetSelectionBold(true); };
  const std::vector<TQuoteEdit> edits = {
      {"Enter in the first quoted paragraph", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 0 ", 10); },
          key(Qt::Key_Return), 1, "Absatz 0 d</p>"},
      {"Enter in a quoted paragraph halfway down", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 24 ", 12); },
          key(Qt::Key_Return), 1, "Absatz 24 de</p>"},
      {"Enter in the last quoted paragraph", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 47 ", 12); },
          key(Qt::Key_Return), 1, "Absatz 47 de</p>"},
      {"Enter at the end of a quoted paragraph",
          [](auto& ASurface) { return PlaceCaretAtParagraphEnd(ASurface, "Absatz 20 "); }, key(Qt::Key_Return), 1,
          ""},
      {"Enter at the end of the last quoted paragraph",
          [](auto& ASurface) { return PlaceCaretAtParagraphEnd(ASurface, "Absatz 47 "); }, key(Qt::Key_Return), 1,
          ""},
      {"Shift+Enter in a quoted paragraph", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 16 ", 12); },
          key(Qt::Key_Return, Qt::ShiftModifier), 0, "Absatz 16 de<br"},
      {"Backspace joining two quoted paragraphs", [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 30 ", 0); },
          key(Qt::Key_Backspace), -1, "Ende.Absatz 30 "},
      {"Backspace at the end of a quoted paragraph",
          [](auto& ASurface) { return PlaceCaretAtParagraphEnd(ASurface, "Absatz 31 "); }, key(Qt::Key_Backspace), 0,
          "Ende</p>"},
      {"Delete joining the last quoted paragraph's neighbour",
          [](auto& ASurface) { return PlaceCaretAtParagraphEnd(ASurface, "Absatz 46 "); }, key(Qt::Key_Delete), -1,
          "Ende.Absatz 47 "},
      {"bold in the last quoted paragraph", [](auto& ASurface) { return SelectInNode(ASurface, "Absatz 47 ", 0, 6); },
          bold, 0, "Absatz</span> 47"},
  };
  for (const TQuoteEdit& edit : edits) {
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(LongQuotedReply());
    ASSERT_TRUE(edit.Place(*surface)) << edit.Name;
    HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
    viewer.EnsureSelectionTokens();
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    const QString before = surface->EditedHtml();
    const qsizetype paragraphs = before.count(QStringLiteral("</p>"));
    viewer.FLastEditLaidOutBlocks = -1;
    edit.Edit(*surface);
    EXPECT_TRUE(surface->EditedHtml().contains(QString::fromUtf8(edit.Expected))) << edit.Name;
    EXPECT_EQ(surface->EditedHtml().count(QStringLiteral("</p>")), paragraphs + edit.Paragraphs) << edit.Name;
    EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << edit.Name << ": the viewer loaded the reply again";
    EXPECT_GE(viewer.FLastEditLaidOutBlocks, 1) << edit.Name;
    EXPECT_LE(viewer.FLastEditLaidOutBlocks, 5) << edit.Name << ": laid out more than the changed paragraphs";
    EXPECT_TRUE(viewer.FSelectionTokensValid) << edit.Name << ": the tokens went, to be collected again";
    ExpectShowsItsHtml(*surface, edit.Name);
    // The caret stands where the edit left it: a letter typed goes in there.
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Q"));
    EXPECT_EQ(surface->EditedHtml().count(QStringLiteral("Q")), 1) << edit.Name;
    ExpectShowsItsHtml(*surface, std::string(edit.Name) + ", then a letter");
    // Undone (the letter, then the edit), the document is the one loaded.
    ASSERT_TRUE(surface->Undo()) << edit.Name;
    ASSERT_TRUE(surface->Undo()) << edit.Name;
    EXPECT_EQ(surface->EditedHtml(), before) << edit.Name;
  }
}

}  // namespace

namespace {

using namespace SurfaceTests;

// The paint layers' fragments of a viewer, kind, parent and box each.
std::vector<std::tuple<int, int32_t, HtmlViewer::TRectF>> LayerFragments(HtmlViewer::THtmlViewerViewport& AViewer) {
  std::vector<std::tuple<int, int32_t, HtmlViewer::TRectF>> fragments;
  for (const HtmlViewer::THtmlLayoutFragment& fragment : AViewer.FLayoutFragments)
    fragments.emplace_back(static_cast<int>(fragment.Kind), fragment.ParentIndex, fragment.Bounds);
  return fragments;
}

// The fragment tree and the layout objects of a viewer: each node's links, object, kind
// and root mark, then each object's parent, item, root fragment, tree node and children.
std::vector<std::vector<int32_t>> SceneTreeLinks(const HtmlViewer::THtmlViewerViewport& AViewer) {
  std::vector<std::vector<int32_t>> links;
  for (const HtmlViewer::THtmlFragmentTreeNode& node : AViewer.FFragmentTreeNodes)
    links.push_back({node.ParentIndex, node.LayoutObjectIndex, node.FirstChildIndex, node.NextSiblingIndex,
                     static_cast<int32_t>(node.Kind), node.IsLayoutObjectRoot ? 1 : 0});
  for (const HtmlViewer::THtmlLayoutObject& object : AViewer.FLayoutObjects) {
    std::vector<int32_t> row = {object.ParentIndex, object.ItemIndex, object.RootFragmentIndex,
                                object.FragmentTreeNodeIndex};
    row.insert(row.end(), object.ChildObjectIndexes.begin(), object.ChildObjectIndexes.end());
    links.push_back(std::move(row));
  }
  return links;
}

// What the surface shows in its view scrolled to the top, to the middle and to the end.
std::vector<QImage> VisiblePictures(velRichEditor::TVelHtmlEditorSurface& ASurface) {
  QWidget* canvas = EditingCanvas(ASurface);
  const int view = ASurface.Viewport()->viewport()->height();
  std::vector<QImage> pictures;
  for (int top : {0, canvas->height() / 2, canvas->height() - view}) {
    QScrollBar* bar = ASurface.Viewport()->verticalScrollBar();
    bar->setValue(top);
    pictures.push_back(canvas->grab(QRect(0, bar->value(), canvas->width(), view)).toImage());
  }
  ASurface.Viewport()->verticalScrollBar()->setValue(0);
  return pictures;
}

// Where a click puts the caret: the text of the caret's node and the offset in it.
std::pair<std::string, int> CaretAfterClick(velRichEditor::TVelHtmlEditorSurface& ASurface, QPoint APoint) {
  QTest::mouseClick(EditingCanvas(ASurface), Qt::LeftButton, Qt::NoModifier, APoint);
  HtmlViewer::THtmlTextSourceRange range;
  if (!ASurface.TryGetSelectionSourceRange(range)) return {"(none)", -1};
  for (HtmlViewer::THtmlNode* node : ASurface.DocumentModel().Document()->EditableTextNodes())
    if (node->NodeId == range.EndNodeId) return {node->Text, range.EndTextOffset};
  return {"(no node)", range.EndTextOffset};
}

// After Enter, bold and a paste, the scene the edit patched paints what the whole paint-layer
// build of the same items paints (fragment by fragment and pixel by pixel), the boxes and the
// list of text nodes are those a reload and a walk of the tokens give, and a click hits the
// word it hits in a surface loaded with the edited HTML. Enter inside a quoted paragraph
// placed every later paragraph a line too low (the kernel's estimate of the split halves).
TEST_F(SurfaceBlockEdits, PatchedScenesPaintAndHitAsAWholeBuildAndAReload) {
  struct TEdit {
    const char* Name;
    std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Edit;
    QString Html = LongQuotedReply();
    // The items behind the edit moved, their tokens not yet: nothing has read them.
    bool MovesPending = false;
    // Loads the viewer again before its last edit (undo and redo do).
    bool Reloads = false;
    // Steps before the edit, which may lay the document out again.
    std::function<bool(velRichEditor::TVelHtmlEditorSurface&)> Before = nullptr;
  };
  const auto enterAt = [](velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle, int AOffset) {
    if (!PlaceCaret(ASurface, ANeedle, AOffset)) return false;
    QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
    return true;
  };
  // Types letters at the end of the text node holding ANeedle until its paragraph's item
  // grows by a line.
  const auto typeUntilAnotherLine = [](velRichEditor::TVelHtmlEditorSurface& ASurface, std::string_view ANeedle) {
    HtmlViewer::THtmlNode* node = ModelTextNode(ASurface, ANeedle);
    if (node == nullptr) return false;
    const uint64_t id = node->NodeId;
    const int end = static_cast<int>(QString::fromStdString(node->Text).size());
    if (!ASurface.SetSelectionSourceRange({id, end, id, end})) return false;
    const auto itemHeight = [&] {
      for (const HtmlViewer::THtmlPaintItem& item : ASurface.Viewport()->FItems)
        for (const HtmlViewer::THtmlTextLayoutToken& token : item.TextTokens)
          if (token.SourceNodeId == id) return item.Rect.Height();
      return 0.0f;
    };
    const float before = itemHeight();
    for (int i = 0; i < 200 && itemHeight() == before; ++i) QTest::keyClicks(EditingCanvas(ASurface), QStringLiteral("x"));
    return itemHeight() > before;
  };
  const std::vector<TEdit> edits = {
      {"Enter at the end of the first paragraph",
          [&](auto& ASurface) { return enterAt(ASurface, "Hallo Max,", 10); }, LongQuotedReply(), true},
      // Undo and redo load the viewer again; the Enter after them patches that scene.
      {"Enter at the end of the first paragraph, undone and redone, then Enter in a quoted paragraph",
          [&](auto& ASurface) {
            return enterAt(ASurface, "Hallo Max,", 10) && ASurface.Undo() && ASurface.Redo() &&
                   enterAt(ASurface, "Absatz 4 ", 6);
          },
          LongQuotedReply(), false, true},
      // The selection reads the moved tokens of the quote through the item behind the edit.
      {"Enter, then a selection from above the edit into a quoted paragraph",
          [&](auto& ASurface) {
            HtmlViewer::THtmlNode* from = nullptr;
            HtmlViewer::THtmlNode* to = nullptr;
            if (!enterAt(ASurface, "Hallo Max,", 10) || !(from = ModelTextNode(ASurface, "Zweiter Absatz")) ||
                !(to = ModelTextNode(ASurface, "Absatz 6 ")) ||
                !ASurface.SetSelectionSourceRange({from->NodeId, 0, to->NodeId, 8}))
              return false;
            const std::string selected = ASurface.Viewport()->GetSelectedText();
            return selected.rfind("Zweiter Absatz", 0) == 0 && selected.size() > 8 &&
                   selected.compare(selected.size() - 8, 8, "Absatz 6") == 0;
          }},
      // The quoted paragraph loses all lines but its first: the blocks behind move up.
      {"Enter inside a quoted paragraph", [&](auto& ASurface) { return enterAt(ASurface, "Absatz 4 ", 6); }},
      // The new block goes in halfway down the block and item lists, and behind the last.
      {"Enter inside a quoted paragraph halfway down the reply",
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 24 ", 6); }},
      {"Enter at the end of the reply's last paragraph", [&](auto& ASurface) { return enterAt(ASurface, "Gruss", 5); }},
      // A long run of edits, each changing the lists in place: the items behind each edit
      // moved by every edit before it.
      {"Enter at the top, halfway down and at the end, and bold, ten times over, then a paste",
          [&](auto& ASurface) {
            for (int i = 0; i < 10; ++i) {
              const std::string middle = "Absatz " + std::to_string(20 + i) + " ";
              const std::string bold = "Absatz " + std::to_string(35 + i) + " ";
              if (!enterAt(ASurface, "Hallo Max,", 10) || !enterAt(ASurface, middle, 6) ||
                  !enterAt(ASurface, "Gruss", 5) || !SelectInNode(ASurface, bold, 0, 6) ||
                  !ASurface.SetSelectionBold(true))
                return false;
            }
            return PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks());
          }},
      // The token list filled again: the new paragraph's token goes into a full chunk.
      {"Enter at the end of the first paragraph, the token list full",
          [&](auto& ASurface) {
            HtmlViewer::THtmlViewerViewport& viewer = *ASurface.Viewport();
            viewer.EnsureSelectionTokens();
            viewer.FSelectionTokens.shrink_to_fit();
            return enterAt(ASurface, "Hallo Max,", 10);
          }},
      // The first edit dropped the load's fragment list; the second writes into the first's.
      {"Enter in two quoted paragraphs, one after the other",
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 4 ", 6) && enterAt(ASurface, "Absatz 9 ", 3); }},
      {"bold inside a quoted paragraph",
          [](auto& ASurface) { return SelectInNode(ASurface, "Absatz 7 ", 0, 6) && ASurface.SetSelectionBold(true); }},
      {"a paste of 10 KB of paragraphs",
          [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks()); },
          LongQuotedReply(), true},
      // The Enter lays the pasted document out again and moves every other item by what its
      // kernel moved against the paste's: the pasted paragraphs stay only where the paste's
      // kernel put them where a reload's does.
      {"a paste of 10 KB of paragraphs, then Enter in a later quoted paragraph",
          [&](auto& ASurface) {
            return PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks()) &&
                   enterAt(ASurface, "Absatz 20 ", 6);
          }},
      // Behind the last quoted paragraph only the greeting, which the root places after
      // the quote's own box.
      {"Enter in the last quoted paragraph", [&](auto& ASurface) { return enterAt(ASurface, "Absatz 47 ", 6); }},
      // Each Enter moves the kernel the one before moved; past a run of them the kernel is
      // placed whole again, and moved again after that.
      {"twenty Enters at the top, one after the other",
          [&](auto& ASurface) {
            if (!enterAt(ASurface, "Hallo Max,", 10)) return false;
            for (int i = 1; i < 20; ++i) QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
            return true;
          }},
      // The tokens behind the edit keep shifts of the first Enter when the second comes.
      {"Enter twice at the top, a token at the end read in between",
          [&](auto& ASurface) {
            if (!enterAt(ASurface, "Hallo Max,", 10)) return false;
            HtmlViewer::THtmlViewerViewport& viewer = *ASurface.Viewport();
            viewer.EnsureSelectionTokens();
            if (viewer.FSelectionTokens.back().Text.empty()) return false;
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
            return true;
          }},
      // The canvas ends below the last paragraph by its margins, which no item shows: a paste
      // in the last paragraph grows it by what its end moved (Enter there: above).
      {"a paste into the last paragraph of the reply",
          [](auto& ASurface) { return PlaceCaret(ASurface, "Gruss", 2) && ASurface.PasteHtmlFragment(PastedBlocks()); }},
      // A long run of Enters, each building its scene over the last one's memory: at the
      // top, in the middle of a quoted paragraph, in the quote's last paragraphs and after
      // the greeting, with a word typed into a new paragraph at the top now and then.
      {"forty Enters at the top, in the middle and at the end of the quote, and at the end of the reply",
          [&](auto& ASurface) {
            // A paragraph split in the middle is split once: each round takes another one.
            for (int i = 0; i < 40; ++i) {
              const int round = i / 4;
              const std::string middle = "Absatz " + std::to_string(12 + round) + " ";
              const std::string quoteEnd = "Absatz " + std::to_string(47 - round) + " ";
              const bool entered = i % 4 == 0   ? enterAt(ASurface, "Hallo Max,", 10)
                                   : i % 4 == 1 ? enterAt(ASurface, middle, 6)
                                   : i % 4 == 2 ? enterAt(ASurface, quoteEnd, 6)
                                                : enterAt(ASurface, "Gruss", 5);
              if (!entered) return false;
              if (i % 8 == 4) QTest::keyClicks(EditingCanvas(ASurface), QStringLiteral("Wort"));
            }
            return ASurface.EditedHtml().contains(QStringLiteral("Wort"));
          }},
      // The new paragraph's tokens change with the word; the second Enter patches those.
      {"Enter at the end of the first paragraph, a word typed, Enter again",
          [&](auto& ASurface) {
            if (!enterAt(ASurface, "Hallo Max,", 10)) return false;
            QTest::keyClicks(EditingCanvas(ASurface), QStringLiteral("Wort"));
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
            return ASurface.EditedHtml().contains(QStringLiteral("Wort"));
          }},
      // Typing after Enter: the new paragraph's letters go through the typing road, which
      // keeps or patches the kernel that the Enter built; the bold builds on that kernel.
      {"Enter at the end of the first paragraph, a word typed, then bold in a later paragraph",
          [&](auto& ASurface) {
            if (!enterAt(ASurface, "Hallo Max,", 10)) return false;
            QTest::keyClicks(EditingCanvas(ASurface), QStringLiteral("Wort"));
            return ASurface.EditedHtml().contains(QStringLiteral("Wort")) &&
                   SelectInNode(ASurface, "Absatz 11 ", 0, 6) && ASurface.SetSelectionBold(true);
          }},
      {"Enter, then bold in a later paragraph",
          [&](auto& ASurface) {
            return enterAt(ASurface, "Absatz 4 ", 6) && SelectInNode(ASurface, "Absatz 11 ", 0, 6) &&
                   ASurface.SetSelectionBold(true);
          }},
      // Letters typed at a paragraph's end until it takes another line: the items behind it
      // move down by the line, the kernel and the canvas grow with them.
      {"letters typed at the end of the first paragraph until it takes another line",
          [&](auto& ASurface) { return typeUntilAnotherLine(ASurface, "Hallo Max,"); }},
      {"letters typed at the end of a quoted paragraph until it takes another line",
          [&](auto& ASurface) { return typeUntilAnotherLine(ASurface, "Ende."); }},
      // The table's cell takes a line more: the table and everything behind it move.
      {"Enter in a table cell", [&](auto& ASurface) { return enterAt(ASurface, "Erste Zelle", 6); }, TableReply()},
      // The second bold keeps the items where the first's layers left them, with their bounds.
      {"bold in two quoted paragraphs, one after the other",
          [](auto& ASurface) {
            return SelectInNode(ASurface, "Absatz 7 ", 0, 6) && ASurface.SetSelectionBold(true) &&
                   SelectInNode(ASurface, "Absatz 8 ", 0, 6) && ASurface.SetSelectionBold(true);
          }},
      // Typing changes the word's item in place: a word wider than its paragraph reaches
      // further out with each letter, in the same box with as many tokens, and the bold
      // after it must not keep the item's bounds from before the typing.
      {"letters typed into a word wider than its paragraph, then bold in a later paragraph",
          [](auto& ASurface) {
            if (!PlaceCaret(ASurface, "Donaudampf", 5)) return false;
            QTest::keyClicks(EditingCanvas(ASurface), QStringLiteral("wwwwwwwwwwwwwwwwwwww"));
            return ASurface.EditedHtml().contains(QStringLiteral("Donauwwww")) &&
                   SelectInNode(ASurface, "Absatz 7 ", 0, 6) && ASurface.SetSelectionBold(true);
          },
          NarrowWordReply()},
      // The paragraphs around the edit come along until the quote is as long as in the
      // document, counted without comments.
      {"bold in a quote with comments between its paragraphs",
          [](auto& ASurface) { return SelectInNode(ASurface, "Absatz 7 ", 0, 6) && ASurface.SetSelectionBold(true); },
          CommentedQuotedReply()},
      {"a paste into a quote with comments between its paragraphs",
          [](auto& ASurface) { return PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks()); },
          CommentedQuotedReply()},
      // The kernel an edit takes over must be the one of the blocks as they are after
      // undo and redo, which may lay the document out again first.
      {"Enter in a quoted paragraph after an Enter undone and redone",
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 9 ", 3); }, LongQuotedReply(), false, false,
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 4 ", 6) && ASurface.Undo() && ASurface.Redo(); }},
      {"Enter in a quoted paragraph after an Enter undone",
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 9 ", 3); }, LongQuotedReply(), false, false,
          [&](auto& ASurface) { return enterAt(ASurface, "Absatz 4 ", 6) && ASurface.Undo(); }},
      // Inside the quote the edited paragraphs are laid out with a neighbour on each side.
      {"Enter in the first quoted paragraph", [&](auto& ASurface) { return enterAt(ASurface, "Absatz 0 ", 10); }},
      {"Enter at the end of a quoted paragraph",
          [](auto& ASurface) {
            if (!PlaceCaretAtParagraphEnd(ASurface, "Absatz 20 ")) return false;
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
            return true;
          }},
      {"Enter at the end of the last quoted paragraph",
          [](auto& ASurface) {
            if (!PlaceCaretAtParagraphEnd(ASurface, "Absatz 47 ")) return false;
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return);
            return true;
          }},
      {"Shift+Enter in a quoted paragraph",
          [](auto& ASurface) {
            if (!PlaceCaret(ASurface, "Absatz 16 ", 10)) return false;
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Return, Qt::ShiftModifier);
            return true;
          }},
      {"Backspace joining two quoted paragraphs, twice",
          [](auto& ASurface) {
            for (const char* needle : {"Absatz 30 ", "Absatz 31 "}) {
              if (!PlaceCaret(ASurface, needle, 0)) return false;
              QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Backspace);
            }
            return ASurface.EditedHtml().contains(QStringLiteral("Ende.Absatz 31 "));
          }},
      {"Backspace at the end of a quoted paragraph",
          [](auto& ASurface) {
            if (!PlaceCaretAtParagraphEnd(ASurface, "Absatz 12 ")) return false;
            QTest::keyClick(EditingCanvas(ASurface), Qt::Key_Backspace);
            return true;
          }},
      {"bold in the last quoted paragraph",
          [](auto& ASurface) { return SelectInNode(ASurface, "Absatz 47 ", 0, 6) && ASurface.SetSelectionBold(true); }},
      // A moved item whose shadow reaches past its boxes: its bounds are more than their union.
      {"a paste above a quoted paragraph with a shadow",
          [](auto& ASurface) {
            const auto& items = ASurface.Viewport()->FItems;
            return std::any_of(items.begin(), items.end(), [](const auto& AItem) { return AItem.HasShadow; }) &&
                   PlaceCaret(ASurface, "Absatz 3 ", 2) && ASurface.PasteHtmlFragment(PastedBlocks());
          },
          ShadowedParagraphReply()},
  };
  for (const TEdit& edit : edits) {
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(edit.Html);
    if (edit.Before) {
      ASSERT_TRUE(edit.Before(*surface)) << edit.Name;
    }
    const std::uint64_t loads = surface->ViewportHtmlSerial();
    ASSERT_TRUE(edit.Edit(*surface)) << edit.Name;
    if (!edit.Reloads) {
      EXPECT_EQ(surface->ViewportHtmlSerial(), loads) << edit.Name << ": laid out again whole";
    }
    HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
    if (edit.MovesPending) {
      EXPECT_GT(viewer.FItems.back().TextTokens.PendingMoveCount(), 0u)
          << edit.Name << ": the tokens behind the edit were moved one by one";
    }
    EXPECT_TRUE(viewer.FLastLayoutUsedPartialUpdate) << edit.Name;
    // The bounds the edit handed the layers (moved with their items, or taken over) are
    // those of the items as they stand.
    ASSERT_EQ(viewer.FKeptItemVisualBounds.size(), viewer.FItems.size()) << edit.Name;
    for (size_t i = 0, differ = 0; i < viewer.FItems.size() && differ < 5; ++i) {
      const HtmlViewer::TRectF a = viewer.FKeptItemVisualBounds[i].Bounds;
      const HtmlViewer::TRectF b = HtmlViewer::ComputePaintItemVisualBounds(viewer.FItems[i]);
      if (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom) continue;
      ++differ;
      ADD_FAILURE() << edit.Name << ": the bounds of item " << i << " " << a.Left << "," << a.Top << " - " << a.Right
                    << "," << a.Bottom << " against " << b.Left << "," << b.Top << " - " << b.Right << "," << b.Bottom;
    }
    // Painting: the patched scene against the whole build of the same items.
    const auto patched = LayerFragments(viewer);
    const auto patchedLinks = SceneTreeLinks(viewer);
    const std::vector<QImage> patchedPictures = VisiblePictures(*surface);
    // The edit built the layers with or without the fragments of each word.
    HtmlViewer::BuildPaintLayers(viewer, true);
    auto whole = LayerFragments(viewer);
    if (whole.size() != patched.size()) {
      HtmlViewer::BuildPaintLayers(viewer, false);
      whole = LayerFragments(viewer);
    }
    ASSERT_EQ(patched.size(), whole.size()) << edit.Name;
    // The tree and objects the edit wrote over the last scene's are a whole build's.
    const auto wholeLinks = SceneTreeLinks(viewer);
    ASSERT_EQ(patchedLinks.size(), wholeLinks.size()) << edit.Name;
    for (size_t i = 0, differ = 0; i < wholeLinks.size() && differ < 5; ++i) {
      if (patchedLinks[i] == wholeLinks[i]) continue;
      ++differ;
      ADD_FAILURE() << edit.Name << ": fragment tree or object row " << i << " differs from a whole build's";
    }
    // The kernel built from the one before the edit is the kernel of the edited blocks: every
    // space and fragment with its links and paths exactly, its positions within a few float
    // ulps (the blocks behind the edit are the earlier kernel's moved by the edit's shift,
    // where a whole build adds the heights up again).
    const HtmlViewer::THtmlLayoutKernel wholeKernel =
        HtmlViewer::BuildLayoutKernel(viewer.FBlocks, viewer.FLayoutKernel.ViewportWidth);
    KernelTolerance::ExpectKernelAsWholeBuild(viewer.FLayoutKernel, wholeKernel, edit.Name);
    int mismatches = 0;
    for (size_t i = 0; i < patched.size() && mismatches < 5; ++i) {
      const auto& [kind, parent, a] = patched[i];
      const auto& [wholeKind, wholeParent, b] = whole[i];
      if (kind == wholeKind && parent == wholeParent && a.Left == b.Left && a.Top == b.Top && a.Right == b.Right &&
          a.Bottom == b.Bottom)
        continue;
      ++mismatches;
      ADD_FAILURE() << edit.Name << ": fragment " << i << " " << a.Left << "," << a.Top << " - " << a.Right << ","
                    << a.Bottom << " against " << b.Left << "," << b.Top << " - " << b.Right << "," << b.Bottom;
    }
    const std::vector<QImage> wholePictures = VisiblePictures(*surface);
    ASSERT_EQ(patchedPictures.size(), wholePictures.size()) << edit.Name;
    for (size_t i = 0; i < patchedPictures.size(); ++i)
      EXPECT_TRUE(patchedPictures[i] == wholePictures[i]) << edit.Name << ": the pictures differ in view " << i;
    ExpectShowsItsHtml(*surface, edit.Name);
    // The kept list of text nodes (patched with the tokens) is the one a walk of the tokens gives.
    std::vector<uint64_t> kept, walked;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(kept)) << edit.Name;
    // Typing marks the spans stale instead of patching them: only kept ones are compared.
    const bool spansKept = viewer.FLogicalTextNodeSpansValid;
    const auto keptSpans = viewer.FLogicalTextNodeSpans;
    const auto keptAll = viewer.FLogicalTextNodeIds;
    const auto keptShown = viewer.FLogicalTextNodeShown;
    viewer.FLogicalTextNodeIdsValid = false;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(walked)) << edit.Name;
    EXPECT_EQ(kept, walked) << edit.Name;
    EXPECT_EQ(keptAll, viewer.FLogicalTextNodeIds) << edit.Name;
    EXPECT_EQ(keptShown, viewer.FLogicalTextNodeShown) << edit.Name;
    if (spansKept) {
      ASSERT_EQ(keptSpans.size(), viewer.FLogicalTextNodeSpans.size()) << edit.Name;
    }
    for (size_t i = 0; spansKept && i < keptSpans.size(); ++i)
      EXPECT_TRUE(keptSpans[i].First == viewer.FLogicalTextNodeSpans[i].First &&
                  keptSpans[i].Last == viewer.FLogicalTextNodeSpans[i].Last)
          << edit.Name << ": the tokens of node " << i;
    // Hit testing: a click on every thirtieth word lands where it lands after a reload.
    auto reloaded = MakeShownSurface();
    reloaded->LoadHtmlDocument(QString::fromUtf8(surface->DocumentModel().EditingHtml()));
    // The kernel places each block where the kernel of the reload places it: a later edit
    // moves the items by what the kernel moved, so a kernel off the reload's moves them off.
    HtmlViewer::THtmlViewerViewport& reloadedViewer = *reloaded->Viewport();
    ASSERT_EQ(viewer.FBlocks.size(), reloadedViewer.FBlocks.size()) << edit.Name;
    for (int32_t i = 0, differ = 0; i < static_cast<int32_t>(viewer.FBlocks.size()) && differ < 5; ++i) {
      HtmlViewer::TRectF a, b, content;
      const bool placed = HtmlViewer::TryGetBlockFragmentBoxes(viewer.FLayoutKernel, i, a, content);
      if (placed == HtmlViewer::TryGetBlockFragmentBoxes(reloadedViewer.FLayoutKernel, i, b, content) &&
          std::fabs(a.Left - b.Left) < 0.5f && std::fabs(a.Top - b.Top) < 0.5f &&
          std::fabs(a.Right - b.Right) < 0.5f && std::fabs(a.Bottom - b.Bottom) < 0.5f)
        continue;
      ++differ;
      ADD_FAILURE() << edit.Name << ": the kernel box of block " << i << " " << a.Left << "," << a.Top << " - "
                    << a.Right << "," << a.Bottom << " against " << b.Left << "," << b.Top << " - " << b.Right << ","
                    << b.Bottom << " after a reload";
    }
    viewer.EnsureSelectionTokens();
    std::vector<QPoint> points;
    for (size_t i = 0; i < viewer.FSelectionTokens.size(); i += 30) {
      const HtmlViewer::THtmlSelectableTextToken& token = viewer.FSelectionTokens[i];
      if (token.IsEditorPlaceholder || token.Text.empty()) continue;
      points.emplace_back(static_cast<int>(token.Rect.Left + 2), static_cast<int>((token.Rect.Top + token.Rect.Bottom) / 2));
    }
    ASSERT_GT(points.size(), 20u) << edit.Name;
    for (const QPoint& point : points)
      EXPECT_EQ(CaretAfterClick(*surface, point), CaretAfterClick(*reloaded, point))
          << edit.Name << " at " << point.x() << "," << point.y();
  }
}

}  // namespace

namespace {

using namespace SurfaceTests;

class SurfaceSelectionPlacement : public SurfaceFixture {
protected:
  // Selects AWord inside the model text node that holds it, through the surface, and
  // expects the viewer to show that word selected and to give the same range back.
  static void ExpectWordSelected(TVelHtmlEditorSurface& ASurface, const std::string& AWord, const std::string& AWhat) {
    HtmlViewer::THtmlNode* node = ModelTextNode(ASurface, AWord);
    ASSERT_NE(node, nullptr) << AWhat << ": " << AWord;
    const QString text = QString::fromStdString(node->Text);
    const int start = static_cast<int>(text.indexOf(QString::fromStdString(AWord)));
    const int end = start + static_cast<int>(QString::fromStdString(AWord).size());
    const velRichEditor::THtmlTextSourceRange range{node->NodeId, start, node->NodeId, end};
    ASSERT_TRUE(ASurface.SetSelectionSourceRange(range)) << AWhat << ": " << AWord;
    EXPECT_EQ(ASurface.Viewport()->GetSelectedText(), AWord) << AWhat;
    velRichEditor::THtmlTextSourceRange back;
    ASSERT_TRUE(ASurface.TryGetSelectionSourceRange(back)) << AWhat << ": " << AWord;
    EXPECT_TRUE(back == range) << AWhat << ": " << AWord << " read back in node " << back.StartNodeId << " from "
                               << back.StartTextOffset << " to " << back.EndTextOffset << ", set in "
                               << range.StartNodeId << " from " << start << " to " << end;
  }

  // The box of the first token the viewer shows with ANeedle in its text.
  static bool TryGetTokenBox(TVelHtmlEditorSurface& ASurface, const std::string& ANeedle, HtmlViewer::TRectF& ABox) {
    HtmlViewer::THtmlViewerViewport& viewer = *ASurface.Viewport();
    viewer.EnsureSelectionTokens();
    for (const HtmlViewer::THtmlSelectableTextToken& token : viewer.FSelectionTokens)
      if (token.Text.find(ANeedle) != std::string::npos) {
        ABox = token.Rect;
        return true;
      }
    return false;
  }
};

// The quoted paragraphs of a reply stand one "\n" apart: the caret and the selection go
// to the paragraph asked for, near the top and far down the quote alike, and a typed
// letter appears where the caret was shown.
TEST_F(SurfaceSelectionPlacement, SelectionAndCaretLandInTheParagraphAskedForAcrossTheWhiteSpaceBetweenBlocks) {
  // The second reply has a blank of its own between two inline elements in each
  // paragraph: a node the viewer has a token for and does not count.
  QString spaced = LongQuotedReply();
  spaced.replace(QStringLiteral("<b>fett</b> und einem"), QStringLiteral("<b>fett</b> <i>und</i> einem"));
  for (const QString& html : {LongQuotedReply(), spaced})
  for (int paragraph : {0, 4, 20, 39, 40, 47}) {
    const std::string what = "Absatz " + std::to_string(paragraph) + (html == spaced ? " (spaced)" : "");
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(html);
    const std::string needle = "Absatz " + std::to_string(paragraph) + " ";
    ExpectWordSelected(*surface, needle, what);

    HtmlViewer::THtmlNode* node = ModelTextNode(*surface, needle);
    ASSERT_NE(node, nullptr) << what;
    ASSERT_TRUE(surface->SetSelectionSourceRange({node->NodeId, 7, node->NodeId, 7})) << what;
    HtmlViewer::TRectF caret;
    ASSERT_TRUE(surface->Viewport()->TryGetCaretBounds(caret)) << what;
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Q"));
    ASSERT_TRUE(surface->EditedHtml().contains(QString::fromStdString("Absatz Q" + std::to_string(paragraph)))) << what;
    // The letter stands on the caret's line, where the caret was, and the caret follows it.
    HtmlViewer::TRectF letter;
    ASSERT_TRUE(TryGetTokenBox(*surface, "Q", letter)) << what;
    EXPECT_NEAR(letter.Top, caret.Top, 2) << what;
    EXPECT_LE(letter.Left, caret.Left + 1) << what;
    EXPECT_GE(letter.Right, caret.Left + 1) << what;
    HtmlViewer::TRectF after;
    ASSERT_TRUE(surface->Viewport()->TryGetCaretBounds(after)) << what;
    EXPECT_NEAR(after.Top, caret.Top, 2) << what;
    EXPECT_GT(after.Left, caret.Left) << what;
    // The viewer's list of text nodes, patched with the typed letter, is the one a walk of
    // its tokens gives, blank nodes marked alike.
    HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
    std::vector<uint64_t> kept, walked;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(kept)) << what;
    const auto keptAll = viewer.FLogicalTextNodeIds;
    const auto keptShown = viewer.FLogicalTextNodeShown;
    viewer.FLogicalTextNodeIdsValid = false;
    ASSERT_TRUE(viewer.GetLogicalTextNodeIds(walked)) << what;
    EXPECT_EQ(kept, walked) << what;
    EXPECT_EQ(keptAll, viewer.FLogicalTextNodeIds) << what;
    EXPECT_EQ(keptShown, viewer.FLogicalTextNodeShown) << what;
    if (html == spaced) {
      EXPECT_NE(std::find(keptShown.begin(), keptShown.end(), 0), keptShown.end()) << what << ": no blank node kept";
    }
    ExpectWordSelected(*surface, "Absatz " + std::to_string(paragraph == 47 ? 46 : paragraph + 1) + " ", what);
  }
}

// Shapes of markup whose text nodes the viewer shows differently from how the model holds
// them: each word is selected where it stands.
TEST_F(SurfaceSelectionPlacement, EachWordIsSelectedWhereItStandsWhateverMarkupSurroundsIt) {
  struct TShape {
    const char* Name;
    const char* Body;
  };
  const TShape shapes[] = {
      {"white space between blocks", "<p>eins</p>\n<p>zwei</p>\n \n<div>\n<p>drei</p>\n</div>\n<p>vier</p>"},
      {"white space inside inline runs", "<p><b>eins</b> <i>zwei</i>  <span> </span> drei</p>\n<p>vier</p>"},
      {"comments", "<p>eins</p><!-- ein Kommentar -->\n<p>zwei<!-- x --> drei</p>\n<!-- y -->\n<p>vier</p>"},
      {"a comment opener inside an attribute value",
          "<blockquote>\n<p title=\"Notiz <!-- offen\">eins zwei</p>\n<p>drei</p>\n</blockquote>\n<p>vier</p>"},
      {"line breaks", "<p>eins<br>zwei<br>\n<br>drei</p>\n<p><br></p>\n<p>vier</p>"},
      {"empty elements", "<p>eins</p>\n<p><span></span></p>\n<div></div>\n<p><b></b>zwei drei</p>\n<p>vier</p>"},
      {"tables", "<table>\n<tr>\n<td>eins</td>\n<td>zwei</td>\n</tr>\n<tr><td> </td><td>drei</td></tr>\n</table>\n"
                 "<p>vier</p>"},
      {"lists", "<ul>\n<li>eins</li>\n<li>zwei</li>\n<li>\n<ul>\n<li>drei</li>\n</ul>\n</li>\n</ul>\n<ol>\n<li>vier</li>\n</ol>"},
      {"line breaks in the text of a paragraph", "<p>\neins\nzwei\n</p>\n<p>  drei <b>\nvier </b>\n</p>"},
      {"text the viewer does not lay out", "<div style=\"display:none\">versteckt</div>\n<p>eins <span style=\"display:none\">"
                                           "weg</span>zwei</p>\n<p hidden>fort</p>\n<p>drei</p><p>vier</p>"},
      {"text before a nested block", "<ul>\n<li>eins\n<ul>\n<li>zwei</li>\n</ul>\n</li>\n</ul>\n<div>drei\n<p>vier</p></div>"},
  };
  for (const TShape& shape : shapes) {
    auto surface = MakeShownSurface();
    surface->LoadHtmlDocument(QStringLiteral("<html><body>%1</body></html>").arg(QString::fromUtf8(shape.Body)));
    for (const char* word : {"eins", "zwei", "drei", "vier"}) ExpectWordSelected(*surface, word, shape.Name);
    // After a letter typed into the first word (the viewer patched, not loaded again) and
    // after its undo, the words are still where they stand.
    ASSERT_TRUE(PlaceCaret(*surface, "eins", static_cast<int>(ModelTextNode(*surface, "eins")->Text.find("eins")) + 4))
        << shape.Name;
    QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("X"));
    ASSERT_NE(ModelTextNode(*surface, "einsX"), nullptr) << shape.Name;
    for (const char* word : {"einsX", "zwei", "drei", "vier"})
      ExpectWordSelected(*surface, word, std::string(shape.Name) + ", typed");
    ASSERT_TRUE(surface->Undo()) << shape.Name;
    for (const char* word : {"eins", "zwei", "drei", "vier"})
      ExpectWordSelected(*surface, word, std::string(shape.Name) + ", undone");
  }
}

// A position in text the viewer does not show cannot be placed: the surface says so and
// shows no selection, instead of one in a node the viewer counts at that place.
TEST_F(SurfaceSelectionPlacement, APositionInTextTheViewerDoesNotShowReportsFailure) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><p>eins</p>\n<div style=\"display:none\">versteckt</div>\n"
                                           "<p>zwei</p></body></html>"));
  ExpectWordSelected(*surface, "zwei", "before");
  HtmlViewer::THtmlNode* hidden = ModelTextNode(*surface, "versteckt");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(surface->SetSelectionSourceRange({hidden->NodeId, 0, hidden->NodeId, 4}));
  EXPECT_EQ(surface->Viewport()->GetSelectedText(), "");
  HtmlViewer::TRectF caret;
  EXPECT_FALSE(surface->Viewport()->TryGetCaretBounds(caret));
}

// A caret put in the viewer (as a click puts it) after text the viewer does not show reads
// back in the model node it shows, and a typed letter goes there.
TEST_F(SurfaceSelectionPlacement, ACaretPutInTheViewerPastHiddenTextReadsBackInTheNodeItShows) {
  auto surface = MakeShownSurface();
  surface->LoadHtmlDocument(QStringLiteral("<html><body><div style=\"display:none\">versteckt</div>\n"
                                           "<p>eins</p>\n<p>zwei drei</p></body></html>"));
  HtmlViewer::THtmlViewerViewport& viewer = *surface->Viewport();
  viewer.EnsureSelectionTokens();
  std::uint64_t shownNode = 0;
  for (const HtmlViewer::THtmlSelectableTextToken& token : viewer.FSelectionTokens)
    if (token.Text.find("zwei") != std::string::npos) shownNode = token.SourceNodeId;
  ASSERT_NE(shownNode, 0u);
  ASSERT_TRUE(viewer.SetSelectionSourceRange({shownNode, 4, shownNode, 4}));
  velRichEditor::THtmlTextSourceRange back;
  ASSERT_TRUE(surface->TryGetSelectionSourceRange(back));
  HtmlViewer::THtmlNode* model = ModelTextNode(*surface, "zwei drei");
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(back == (velRichEditor::THtmlTextSourceRange{model->NodeId, 4, model->NodeId, 4}))
      << "read back in node " << back.StartNodeId << " at " << back.StartTextOffset;
  QTest::keyClicks(EditingCanvas(*surface), QStringLiteral("Q"));
  EXPECT_NE(ModelTextNode(*surface, "zweiQ drei"), nullptr) << surface->EditedHtml().toStdString();
  EXPECT_NE(ModelTextNode(*surface, "versteckt"), nullptr);
}

}  // namespace
