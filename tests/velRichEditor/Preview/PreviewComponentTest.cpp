// The preview component: its state after creation, focus, the three timers (the caret
// blink and the remote-image poll never scroll back to the caret), the editor
// synchronisation in both directions, the property setters and the table drag on an
// injected clock. The view is never shown.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Preview/PreviewText.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelMemo;
using velRichEditor::TVelMemoKey;

// A memo buffer that reports each change of its text to a listener, as the memo widget
// reports its edits to the preview; setting a text puts the caret at its end.
class TPreviewNotifyingBuffer final : public velRichEditor::IVelMemoBuffer {
public:
  // Runs after each change of the text and may be left empty. A mere change of selection does not
  // call it.
  std::function<void()> Listener;
  bool IsReadOnly = false;
  QString Text() const override { return FText; }
  void SetText(const QString& AText) override {
    // Text, caret and selection are all updated before Changed() runs, because the listener may
    // call back into the preview, which then reads them from here.
    FText = AText;
    FSelStart = static_cast<int>(AText.size());
    FSelLength = 0;
    Changed();
  }
  // The range is used as given, without clamping. The caret ends up behind the inserted text:
  // inserting three characters at 6 leaves it at 9, with nothing selected.
  void Replace(int AStart, int ALength, const QString& AText) override {
    FText.replace(AStart, ALength, AText);
    FSelStart = AStart + static_cast<int>(AText.size());
    FSelLength = 0;
    Changed();
  }
  int SelStart() const override { return FSelStart; }
  int SelLength() const override { return FSelLength; }
  void SetSelection(int AStart, int ALength) override {
    // The start is clamped first and the length then to what remains, so the upper bound can't
    // become negative, which std::clamp does not allow. In a text of 6, a start of 4 with a length
    // of 5 becomes 4 and 2.
    FSelStart = std::clamp(AStart, 0, static_cast<int>(FText.size()));
    FSelLength = std::clamp(ALength, 0, static_cast<int>(FText.size()) - FSelStart);
  }
  bool ReadOnly() const override { return IsReadOnly; }

private:
  void Changed() {
    // The notification inherited from the buffer interface goes out before the listener is called,
    // so whoever depends on it has been told by the time the preview reacts.
    NotifyTextChanged();
    if (Listener) Listener();
  }
  QString FText;
  int FSelStart = 0;
  int FSelLength = 0;
};

class PreviewComponent : public ::testing::Test {
protected:
  // The previews of this fixture are local variables of the tests, so starting Qt here is early
  // enough: SetUp runs before the test body.
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
};

TEST_F(PreviewComponent, CreationState) {
  TVelDocumentPreview preview;
  EXPECT_EQ(preview.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(preview.BodyFontFamily(), QStringLiteral("Georgia"));
  EXPECT_FLOAT_EQ(preview.BodyFontSize(), 15);
  EXPECT_EQ(preview.DocumentTitle(), QStringLiteral("Dokumentvorschau"));
  EXPECT_EQ(preview.EmptyDocumentPrompt(), QStringLiteral("Schreiben Sie hier"));
  EXPECT_FALSE(preview.MailSurfaceMode());
  EXPECT_EQ(preview.Editor(), nullptr);
  EXPECT_EQ(preview.Document(), nullptr);
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_TRUE(preview.CaretVisible());
  EXPECT_FALSE(preview.SurfaceFocused());
  EXPECT_TRUE(preview.SurfaceText().isEmpty());
  EXPECT_EQ(preview.SuppressClickBlockIndex(), -1);
  EXPECT_EQ(preview.TableDragBlockIndex(), -1);
  EXPECT_EQ(preview.ViewportPosition(), QPointF(0, 0));
  EXPECT_EQ(preview.RemoteImageConsent(), velRichEditor::vricBlocked);
  struct TimerCase {
    // Held by reference because a QTimer cannot be copied. The table then checks that no timer
    // runs after creation and that the intervals are 530, 250 and 16 milliseconds.
    QTimer& Timer;
    int Interval;
  };
  const TimerCase timers[] = {
      {preview.CaretBlinkTimer(), 530}, {preview.RemoteImageTimer(), 250}, {preview.VirtualRefreshTimer(), 16}};
  for (const TimerCase& t : timers) {
    EXPECT_FALSE(t.Timer.isActive()) << t.Interval;
    EXPECT_EQ(t.Timer.interval(), t.Interval);
  }
  EXPECT_FALSE(preview.IsInlineEditing());
}

TEST_F(PreviewComponent, EnteringAndLeavingTheView) {
  TVelDocumentPreview preview;
  QFocusEvent in(QEvent::FocusIn);
  // The events are sent directly, since a view that is never shown gets no real keyboard focus.
  // Entering starts the blink and also schedules a deferred refresh; leaving stops the blink with
  // the caret flag on, as it was at creation.
  QCoreApplication::sendEvent(preview.viewport(), &in);
  QCoreApplication::sendEvent(&preview, &in);
  EXPECT_TRUE(preview.SurfaceFocused());
  EXPECT_TRUE(preview.CaretBlinkTimer().isActive());
  EXPECT_TRUE(preview.VirtualRefreshTimer().isActive());
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(&preview, &out);
  EXPECT_FALSE(preview.SurfaceFocused());
  EXPECT_FALSE(preview.SurfaceSelecting());
  EXPECT_FALSE(preview.CaretBlinkTimer().isActive());
  EXPECT_TRUE(preview.CaretVisible());
}

TEST_F(PreviewComponent, ActivationRespectsTheReadOnlyEditor) {
  TPreviewNotifyingBuffer buffer;
  TVelMemo memo(buffer);
  memo.AssignText(QStringLiteral("Hallo Welt"));
  // Set before the preview is bound, so that the preview takes over 3. The later move to 6 happens
  // in the memo alone and serves as a probe: as long as the surface still says 3, activation has
  // not read from the editor.
  memo.SetSelection(3, 0);
  buffer.IsReadOnly = true;
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  memo.SetSelection(6, 0);
  preview.ActivateEditing();
  EXPECT_FALSE(preview.SurfaceFocused());
  EXPECT_EQ(preview.SurfaceSelStart(), 3);
  auto* zone = new velRichEditor::TPreviewTextBlockHitZone(0, 0, 100, 20);
  // The scene takes ownership of the zone here, so the test does not delete it.
  preview.scene()->addItem(zone);
  preview.ActivateEditingAt(zone, 1, 1);
  EXPECT_EQ(preview.SurfaceSelStart(), 3);
  EXPECT_FALSE(preview.IsInlineEditing());

  buffer.IsReadOnly = false;
  // Now that the buffer is writable, the same call goes through: it takes focus, starts the blink
  // and fetches the editor's caret at 6.
  preview.ActivateEditing();
  EXPECT_TRUE(preview.SurfaceFocused());
  EXPECT_EQ(preview.SurfaceSelStart(), 6);
  EXPECT_TRUE(preview.CaretBlinkTimer().isActive());
  EXPECT_FALSE(preview.IsInlineEditing());

  // With no editor the view is not read-only and acts.
  TVelDocumentPreview unbound;
  unbound.ActivateEditing();
  EXPECT_TRUE(unbound.SurfaceFocused());
  auto* other = new velRichEditor::TPreviewTextBlockHitZone(0, 0, 100, 20);
  unbound.scene()->addItem(other);
  unbound.ActivateEditingAt(other, 1, 1);
  EXPECT_TRUE(unbound.VirtualRefreshTimer().isActive());
}

// A text block far below the first screen holding the caret, and the caret item.
struct PreviewCaretScene {
  velRichEditor::TPreviewTextBlockHitZone* Zone = nullptr;
  QGraphicsRectItem* Caret = nullptr;
};

// Needs the surface text to be in place, so it is called after SetEditor: the zone covers offsets
// 0 up to the length of that text, and any caret position falls into it. At y 2000 it lies far
// outside a view 400 high.
PreviewCaretScene BuildPreviewCaretScene(TVelDocumentPreview& APreview) {
  PreviewCaretScene scene;
  scene.Zone = new velRichEditor::TPreviewTextBlockHitZone(0, 0, 600, 40);
  scene.Zone->setPos(0, 2000);
  scene.Zone->DocumentStart = 0;
  scene.Zone->DocumentEnd = static_cast<int>(APreview.SurfaceText().size());
  // One line from y 10 to 30 and x 0 to 300 within the zone, holding the whole text.
  scene.Zone->LineTargets.push_back({30, scene.Zone->DocumentEnd, 0, 300, 0, 10});
  APreview.scene()->addItem(scene.Zone);
  scene.Caret = new QGraphicsRectItem(0, 0, 1, 18);
  APreview.scene()->addItem(scene.Caret);
  // The item belongs to the scene; the preview is told which one it is so that a blink can show or
  // hide it without a rebuild.
  APreview.SetCaretItem(scene.Caret);
  return scene;
}

TEST_F(PreviewComponent, CaretBlinkOnlyTogglesTheCaret) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Ein Absatz"));
  TVelDocumentPreview preview;
  preview.resize(500, 400);
  preview.SetEditor(&memo);
  const PreviewCaretScene scene = BuildPreviewCaretScene(preview);
  preview.DoEnter();
  ASSERT_TRUE(preview.CaretBlinkTimer().isActive());
  // Entering may have moved the view, so it is put back to the top before the ticks. From here on
  // an unchanged position and refresh count show that a tick touched nothing but the caret.
  preview.SetViewportPosition(QPointF(0, 0));
  const int refreshes = preview.RefreshCount();

  preview.CaretBlinkTimerTick();
  EXPECT_FALSE(preview.CaretVisible());
  EXPECT_FALSE(scene.Caret->isVisible());
  preview.CaretBlinkTimerTick();
  EXPECT_TRUE(scene.Caret->isVisible());
  // The user scrolled away from the caret: the blink does not bring the view back.
  EXPECT_EQ(preview.RefreshCount(), refreshes);
  EXPECT_EQ(preview.ViewportPosition(), QPointF(0, 0));

  // With a selection the caret shows and the blink stops, without a rebuild.
  preview.CaretBlinkTimerTick();
  // The tick just above left the caret hidden, so it has to be shown again by what follows.
  preview.SetSurfaceSelection(0, 3, false);
  // Started by hand so that the timer surely runs before the tick, and finding it stopped
  // afterwards means the tick stopped it.
  preview.CaretBlinkTimer().start();
  preview.CaretBlinkTimerTick();
  EXPECT_TRUE(preview.CaretVisible());
  EXPECT_TRUE(scene.Caret->isVisible());
  EXPECT_FALSE(preview.CaretBlinkTimer().isActive());
  EXPECT_EQ(preview.RefreshCount(), refreshes);
}

TEST_F(PreviewComponent, RemoteImagePollRebuildsWithoutScrollingToTheCaret) {
  bool pending = true;
  std::int64_t downloaded = 4;
  velRichEditor::TPreviewRemoteImageProbe probe;
  // Both callbacks capture the test's variables by reference, so changing pending or downloaded
  // later plays the progress of a download without any network.
  probe.HasPendingDownloads = [&] { return pending; };
  probe.DownloadedCount = [&] { return downloaded; };
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Bild folgt"));
  TVelDocumentPreview preview(probe);
  // The count found at creation becomes the known generation. Later polls compare with it, so the
  // 4 pictures already there cause no rebuild.
  EXPECT_EQ(preview.RemoteImageGeneration(), 4);
  preview.resize(500, 400);
  preview.SetEditor(&memo);
  BuildPreviewCaretScene(preview);
  preview.SetViewportPosition(QPointF(0, 0));
  const int refreshes = preview.RefreshCount();

  preview.RemoteImageTimer().start();
  preview.RemoteImageTimerTick();
  EXPECT_TRUE(preview.RemoteImageTimer().isActive());
  EXPECT_EQ(preview.RefreshCount(), refreshes);

  // Nothing is pending and the count is still 4: the poll ends and there is nothing new to draw,
  // so no rebuild follows.
  pending = false;
  preview.RemoteImageTimerTick();
  EXPECT_FALSE(preview.RemoteImageTimer().isActive());
  EXPECT_EQ(preview.RefreshCount(), refreshes);

  // 5 differs from the known 4, so the tick rebuilds once and remembers 5, leaving the view at the
  // top although the caret lies far below.
  downloaded = 5;
  preview.RemoteImageTimer().start();
  preview.RemoteImageTimerTick();
  EXPECT_EQ(preview.RefreshCount(), refreshes + 1);
  EXPECT_EQ(preview.RemoteImageGeneration(), 5);
  EXPECT_EQ(preview.ViewportPosition(), QPointF(0, 0));

  // An ordinary refresh still brings the caret into view.
  preview.RefreshPreview();
  EXPECT_GT(preview.ViewportPosition().y(), 1500);
}

TEST_F(PreviewComponent, LayoutWidthPagesAndBindings) {
  TVelDocumentPreview preview;
  preview.resize(500, 300);
  // In document mode the width stays 680 even though the view is just 500 wide. In mail mode it
  // follows the view: 500 - 22 = 478, while 200 - 22 = 178 is raised to the minimum of 280.
  EXPECT_DOUBLE_EQ(preview.ContentLayoutWidth(), 680);
  preview.SetMailSurfaceMode(true);
  EXPECT_DOUBLE_EQ(preview.ContentLayoutWidth(), 478);
  EXPECT_TRUE(preview.DocumentTitle().isEmpty());
  preview.resize(200, 300);
  EXPECT_DOUBLE_EQ(preview.ContentLayoutWidth(), 280);

  // Page 30 is added first and alone, so a search for page 3 that compared just the beginning of
  // the tag would wrongly find it.
  auto* frame30 = preview.scene()->addRect(0, 0, 10, 10);
  velRichEditor::SetPreviewItemTag(frame30, QStringLiteral("page|30"));
  EXPECT_EQ(preview.FindPageControl(3), nullptr);
  auto* holder = preview.scene()->addRect(0, 20, 10, 10);
  // Nested in another item and tagged in capitals: the search must reach children and ignore case.
  auto* frame3 = new QGraphicsRectItem(0, 0, 5, 5, holder);
  velRichEditor::SetPreviewItemTag(frame3, QStringLiteral("PAGE|3"));
  EXPECT_EQ(preview.FindPageControl(3), frame3);
  EXPECT_EQ(preview.FindPageControl(30), frame30);
  preview.SetPageCount(2);
  // Empties the scene along with the page count, so the frame pointers above must not be used
  // after this call.
  preview.ClearPages();
  EXPECT_EQ(preview.PageCount(), 0);
  EXPECT_TRUE(preview.scene()->items().isEmpty());
}

TEST_F(PreviewComponent, PropertySettersRefreshAsTheyShould) {
  TVelDocumentPreview preview;
  velRichEditor::TVelRichDocument document;
  document.LoadFromMarkupText(QStringLiteral("# Titel\r\nText"));
  preview.SetDocument(&document);
  EXPECT_EQ(preview.SurfaceText(), document.ToMarkupText());
  int refreshes = preview.RefreshCount();
  // The same document again is no change and causes no refresh.
  preview.SetDocument(&document);
  EXPECT_EQ(preview.RefreshCount(), refreshes);
  TVelMemo memo;
  preview.SetDocument(nullptr);
  refreshes = preview.RefreshCount();
  // Unlike the document, the editor is refreshed on both calls, even when it is the same one,
  // which gives the two additional refreshes.
  preview.SetEditor(&memo);
  preview.SetEditor(&memo);
  EXPECT_EQ(preview.RefreshCount(), refreshes + 2);
  refreshes = preview.RefreshCount();
  // Mail mode is already off, so setting it to false changes nothing and must not refresh.
  preview.SetMailSurfaceMode(false);
  EXPECT_EQ(preview.RefreshCount(), refreshes);
}

TEST_F(PreviewComponent, TheEditorIsMasterOutsideKeysAndTheSurfaceWhileAKeyIsApplied) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Anfang"));
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  // The insertion goes into the memo alone. The preview fetches it with the refresh that follows,
  // because no key is being applied at that moment.
  memo.ReplaceText(6, 0, QStringLiteral(" und mehr"));
  preview.RefreshPreview();
  EXPECT_EQ(preview.SurfaceText(), QStringLiteral("Anfang und mehr"));

  // A key applied on the surface: a change the editor received meanwhile is overwritten
  // by the surface's text, which is pushed as one undo step.
  preview.SetSurfaceKeyHandler([&memo](TVelDocumentPreview& APreview, TVelMemoKey& AKey) {
    // Refusing the key leaves it untouched for the caller, as the later case with x checks.
    if (AKey.KeyChar != u'!') return false;
    memo.AssignText(QStringLiteral("fremd"));
    APreview.ReplaceSurfaceRange(static_cast<int>(APreview.SurfaceText().size()), 0, QStringLiteral("!"), false);
    return true;
  });
  memo.ClearHistory();
  int selectionEvents = 0;
  preview.SetOnSelectionChanged([&](TVelDocumentPreview&) { ++selectionEvents; });
  TVelMemoKey key;
  key.KeyChar = u'!';
  ASSERT_TRUE(preview.HandleSurfaceInput(key));
  // A handled key is cleared, code and character, so that nothing is left for later handling to
  // act on. Text and caret both changed, yet the listener hears of it once.
  EXPECT_EQ(key.Key, 0);
  EXPECT_TRUE(key.KeyChar.isNull());
  EXPECT_EQ(memo.Text(), QStringLiteral("Anfang und mehr!"));
  EXPECT_EQ(selectionEvents, 1);
  EXPECT_FALSE(preview.SurfaceInputHandling());

  TVelMemoKey other;
  other.KeyChar = u'x';
  EXPECT_FALSE(preview.HandleSurfaceInput(other));
  EXPECT_EQ(other.KeyChar, u'x');

  // Counted just before the edit: replacing the 6 characters of "Anfang" must add exactly one undo
  // step, and undoing that step brings back the text with the exclamation mark.
  const int undoBefore = memo.UndoCount();
  preview.SetSurfaceSelection(0, 6, false);
  preview.ReplaceSurfaceRange(0, 6, QStringLiteral("Ende"), true);
  EXPECT_EQ(memo.Text(), QStringLiteral("Ende und mehr!"));
  EXPECT_EQ(memo.UndoCount(), undoBefore + 1);
  memo.UndoDocumentChange();
  EXPECT_EQ(memo.Text(), QStringLiteral("Anfang und mehr!"));
}

// The exception must reach the caller, and the marks set while a key or a refresh is in progress
// must be cleared on that way out too, or the preview would still count as busy.
TEST_F(PreviewComponent, GuardsAreResetWhenAnExceptionPasses) {
  TVelMemo memo;
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  preview.SetSurfaceKeyHandler([](TVelDocumentPreview&, TVelMemoKey&) -> bool { throw std::runtime_error("Taste"); });
  TVelMemoKey key;
  key.KeyChar = u'a';
  EXPECT_THROW(preview.HandleSurfaceInput(key), std::runtime_error);
  EXPECT_FALSE(preview.SurfaceInputHandling());

  preview.SetLayoutBuilder([](TVelDocumentPreview&, const velRichEditor::TVelRichDocument&) {
    throw std::runtime_error("Layout");
  });
  EXPECT_THROW(preview.RefreshPreview(), std::runtime_error);
  EXPECT_FALSE(preview.RefreshingPreview());
  // The display document is in use just during a refresh, so the pointer must be null again after
  // the failed one.
  EXPECT_EQ(preview.ActiveDisplayDocument(), nullptr);
  EXPECT_FALSE(preview.SyncingEditorState());
}

TEST_F(PreviewComponent, ChangeNotificationsDuringAPushDoNotPullBack) {
  TPreviewNotifyingBuffer buffer;
  TVelMemo memo(buffer);
  memo.AssignText(QStringLiteral("abcdef"));
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  int pulls = 0;
  // Installed after the binding, so that the notifications of the binding are not counted. The
  // counter counts notifications from the buffer, not how often the preview really takes over the
  // text.
  buffer.Listener = [&] {
    ++pulls;
    preview.EditorChanged();
  };
  // The selection is the probe. Writing into the buffer moves its caret and clears its selection,
  // so a preview that read back during its own push would lose the 2 and 3 set here.
  preview.SetSurfaceSelection(2, 3, false);
  preview.SetSurfaceText(QStringLiteral("abcdefgh"), false);
  EXPECT_EQ(pulls, 1);
  // The notification came while the preview pushed: the surface kept its selection and
  // gave it to the editor.
  EXPECT_EQ(preview.SurfaceSelStart(), 2);
  EXPECT_EQ(preview.SurfaceSelLength(), 3);
  EXPECT_EQ(memo.SelStart(), 2);
  EXPECT_EQ(memo.SelLength(), 3);
  // A change made in the editor itself is pulled.
  memo.AssignText(QStringLiteral("neu"));
  EXPECT_EQ(preview.SurfaceText(), QStringLiteral("neu"));
}

TEST_F(PreviewComponent, APushEndsTheLoadedHtmlDocument) {
  TVelMemo memo;
  // The memo holds an HTML document next to its plain text. The preview shows the text, and its
  // first edit drops the HTML, so the mail rendered afterwards is made from the edited text and
  // not from the loaded page.
  memo.LoadHtmlDocument(QStringLiteral("<html><body><p>Original</p></body></html>"), QStringLiteral("Original"));
  ASSERT_TRUE(memo.HasHtmlDocument());
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  EXPECT_EQ(preview.SurfaceText(), QStringLiteral("Original"));
  preview.ReplaceSurfaceRange(0, 0, QStringLiteral("Neu: "), true);
  EXPECT_FALSE(memo.HasHtmlDocument());
  EXPECT_TRUE(memo.RenderEmailHtmlDocument(QStringLiteral("Betreff")).contains(QStringLiteral("Neu: Original")));
}

// A table host holding one cell, as the block rendering builds it.
struct PreviewTableScene {
  QGraphicsRectItem* Host = nullptr;
  QGraphicsRectItem* Cell = nullptr;
};

// The host is tagged for block 1 because the memo's text has a paragraph as block 0 and the table
// after it. The cell is a child of the host, so a press on the cell can be traced up to the table.
PreviewTableScene BuildPreviewTableScene(TVelDocumentPreview& APreview) {
  PreviewTableScene scene;
  scene.Host = APreview.scene()->addRect(0, 0, 200, 80);
  velRichEditor::SetPreviewItemTag(scene.Host, QStringLiteral("16|1"));
  scene.Cell = new QGraphicsRectItem(0, 0, 100, 34, scene.Host);
  velRichEditor::SetPreviewItemTag(scene.Cell, QStringLiteral("3|1|0|0"));
  return scene;
}

TEST_F(PreviewComponent, TableDragOnTheInjectedClock) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Vorher\r\n| A | B |\r\n| 1 | 2 |"));
  TVelDocumentPreview preview;
  std::uint64_t now = 10000;
  // The lambda reads now by reference, so the test moves time forward by changing the variable and
  // never has to wait.
  preview.SetTickSource([&] { return now; });
  preview.SetEditor(&memo);
  preview.SetRenderContentWidth(680);
  PreviewTableScene table = BuildPreviewTableScene(preview);

  // Both start with values that are no valid result, so the checks show that the call filled them
  // in.
  int block = -1;
  QGraphicsItem* host = nullptr;
  ASSERT_TRUE(preview.FindTableHost(table.Cell, block, host));
  EXPECT_EQ(block, 1);
  EXPECT_EQ(host, table.Host);

  // Under 3 px: nothing committed, the click is not swallowed.
  preview.TableHostMouseDown(table.Cell, Qt::LeftButton, QPointF(50, 10));
  // The press alone makes the drag active. Whether it counts as a move is settled by the distance:
  // from 50 to 52 is 2, below the threshold, so the text stays as it was.
  EXPECT_TRUE(preview.TableDragActive());
  preview.TableHostMouseMove(Qt::LeftButton, QPointF(52, 10));
  preview.TableHostMouseUp();
  EXPECT_EQ(memo.Text(), QStringLiteral("Vorher\r\n| A | B |\r\n| 1 | 2 |"));
  EXPECT_FALSE(preview.ConsumeSuppressedClick(1));
  EXPECT_FALSE(preview.TableDragActive());
  EXPECT_EQ(preview.TableDragBlockIndex(), -1);

  // A right button does not start a drag.
  preview.TableHostMouseDown(table.Cell, Qt::RightButton, QPointF(50, 10));
  EXPECT_FALSE(preview.TableDragActive());

  table.Host->setX(0);
  preview.TableHostMouseDown(table.Cell, Qt::LeftButton, QPointF(50, 10));
  // From 50 to 90 is 40, and the host follows during the move. The offset reaches the memo's text
  // when the button is released, so it is checked in a document built anew from that text.
  preview.TableHostMouseMove(Qt::LeftButton, QPointF(90, 10));
  EXPECT_DOUBLE_EQ(table.Host->x(), 40);
  preview.TableHostMouseUp();
  std::unique_ptr<velRichEditor::TVelRichDocument> stored = memo.BuildDocument();
  ASSERT_GE(stored->Blocks().size(), 2u);
  EXPECT_EQ(stored->Blocks()[1]->OffsetX(), 40);
  // The click ending the drag is swallowed once, within 250 ms.
  now += 100;
  // Asking for another block answers false and does not use up the mark; the question for block 1
  // does, so asking a second time is false again.
  EXPECT_FALSE(preview.ConsumeSuppressedClick(0));
  EXPECT_TRUE(preview.ConsumeSuppressedClick(1));
  EXPECT_FALSE(preview.ConsumeSuppressedClick(1));

  // The second drag gets a host and cell of its own instead of relying on the items used before
  // the first one was stored.
  PreviewTableScene again = BuildPreviewTableScene(preview);
  preview.TableHostMouseDown(again.Cell, Qt::LeftButton, QPointF(50, 10));
  preview.TableHostMouseMove(Qt::LeftButton, QPointF(20, 10));
  preview.TableHostMouseUp();
  // One past the limit of 250. The distance of 30 would have been enough to swallow the click, so
  // it is the time alone that lets it through.
  now += 251;
  EXPECT_FALSE(preview.ConsumeSuppressedClick(1));
}

}  // namespace

namespace {

TEST_F(PreviewComponent, ColumnSeparatorsKeep60AndStoreScaledWidths) {
  TVelMemo memo;
  memo.AssignText(QStringLiteral("%%table cols=100,200,500\r\n| A | B | C |\r\n| 1 | 2 | 3 |"));
  TVelDocumentPreview preview;
  preview.SetEditor(&memo);
  preview.SetRenderContentWidth(600);
  ASSERT_EQ(memo.BuildDocument()->Blocks().front()->ColumnWidths(), (std::vector<int>{100, 200, 500}));

  // The stored widths add up to 800 and are scaled to 600, giving 75, 150 and 375. The first two
  // share 225 and keep at least 60 each, so a handle at 300 is brought back to 225 - 60 = 165, and
  // its y becomes the 7 passed in.
  QPointF handle(300, 55);
  EXPECT_EQ(preview.ColumnSeparatorTrack(0, 0, handle, 7), (std::vector<double>{165, 60, 375}));
  EXPECT_EQ(handle, QPointF(165, 7));
  // The second separator cannot go left of 75 + 60, so the middle column shrinks to 60 and the
  // last one takes the rest: 150 + 375 - 60 = 465.
  QPointF last(0, 0);
  EXPECT_EQ(preview.ColumnSeparatorTrack(0, 1, last, 0), (std::vector<double>{75, 60, 465}));
  // Separator 2 would stand behind the last column and has no neighbour on its right, and block 3
  // does not exist. Both give an empty list.
  QPointF none(0, 0);
  EXPECT_TRUE(preview.ColumnSeparatorTrack(0, 2, none, 0).empty());
  EXPECT_TRUE(preview.ColumnSeparatorTrack(3, 0, none, 0).empty());

  struct Case {
    double HandleX;
    std::vector<int> Stored;
  };
  // Widths are converted back by 800 / 600 before they are stored. A handle at 150 gives 150 and
  // 75 on screen, stored as 200 and 100. At 10 it is held at 60, so 60 and 165 become 80 and 220.
  // The third column keeps its 500.
  const Case cases[] = {{150, {200, 100, 500}}, {10, {80, 220, 500}}};
  for (const Case& c : cases) {
    // The text is reset for each case because the change before has rewritten the widths. The undo
    // count is read after the reset, so the reset itself is not counted.
    memo.AssignText(QStringLiteral("%%table cols=100,200,500\r\n| A | B | C |\r\n| 1 | 2 | 3 |"));
    preview.RefreshPreview();
    const int undo = memo.UndoCount();
    preview.ColumnSeparatorChange(0, 0, c.HandleX);
    EXPECT_EQ(memo.BuildDocument()->Blocks().front()->ColumnWidths(), c.Stored) << c.HandleX;
    EXPECT_EQ(memo.UndoCount(), undo + 1);
  }
}

TEST_F(PreviewComponent, AnUnhandledKeyReachesTheInheritedHandling) {
  TVelDocumentPreview preview;
  // Accepts a and refuses b. The OnKeyDown listener below must hear of the refused key and not of
  // the accepted one.
  preview.SetSurfaceKeyHandler([](TVelDocumentPreview&, TVelMemoKey& AKey) { return AKey.KeyChar == u'a'; });
  int unhandled = 0;
  preview.SetOnKeyDown([&](TVelMemoKey& AKey) {
    ++unhandled;
    EXPECT_EQ(AKey.KeyChar, u'b');
  });
  QKeyEvent handled(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(&preview, &handled);
  EXPECT_TRUE(handled.isAccepted());
  EXPECT_EQ(unhandled, 0);
  QKeyEvent passed(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  QCoreApplication::sendEvent(&preview, &passed);
  EXPECT_EQ(unhandled, 1);
}

}  // namespace

namespace {

TEST_F(PreviewComponent, MailSurfaceModeDefersRefreshesAndImagesStillDoNotScroll) {
  std::int64_t downloaded = 0;
  velRichEditor::TPreviewRemoteImageProbe probe;
  probe.HasPendingDownloads = [] { return false; };
  probe.DownloadedCount = [&] { return downloaded; };
  TVelMemo memo;
  memo.AssignText(QStringLiteral("Mail"));
  TVelDocumentPreview preview(probe);
  preview.resize(500, 400);
  preview.SetMailSurfaceMode(true);
  preview.SetEditor(&memo);
  BuildPreviewCaretScene(preview);
  preview.SetViewportPosition(QPointF(0, 0));
  // The calls above may have started the timer. Once it is stopped, finding it active later shows
  // that the poll started it.
  preview.VirtualRefreshTimer().stop();
  const int refreshes = preview.RefreshCount();

  downloaded = 1;
  preview.RemoteImageTimer().start();
  preview.RemoteImageTimerTick();
  EXPECT_EQ(preview.RefreshCount(), refreshes);
  EXPECT_TRUE(preview.VirtualRefreshTimer().isActive());
  // The tick is called directly, as no event loop runs in the test. It carries out the rebuild put
  // off by the poll and must still know that pictures caused it, or it would scroll to the caret.
  preview.VirtualRefreshTimerTick();
  EXPECT_FALSE(preview.VirtualRefreshTimer().isActive());
  EXPECT_EQ(preview.RefreshCount(), refreshes + 1);
  EXPECT_EQ(preview.ViewportPosition(), QPointF(0, 0));

  // A handled key in mail-surface mode restarts the deferred refresh instead of
  // rebuilding at once; that refresh brings the caret into view.
  preview.SetSurfaceKeyHandler([](TVelDocumentPreview&, TVelMemoKey&) { return true; });
  TVelMemoKey key;
  key.KeyChar = u'x';
  // The key uses the same timer as the pictures, but its refresh has to scroll. The reason for a
  // deferred refresh must therefore not carry over from the one before.
  ASSERT_TRUE(preview.HandleSurfaceInput(key));
  EXPECT_EQ(preview.RefreshCount(), refreshes + 1);
  EXPECT_TRUE(preview.VirtualRefreshTimer().isActive());
  preview.VirtualRefreshTimerTick();
  EXPECT_GT(preview.ViewportPosition().y(), 1500);
}

TEST_F(PreviewComponent, LabelsOfTheLayout) {
  TVelDocumentPreview preview;
  auto* label = preview.scene()->addText(QString());
  // The label starts out empty and gets its position, text, font and width from this one call. The
  // 40 is the y position, with x at 0, and italic is the one style asked for, so the font must not
  // be bold.
  preview.ConfigurePreviewLabel(label, 40, QStringLiteral("Bildunterschrift"), 12, velRichEditor::pfsItalic, 200);
  EXPECT_EQ(label->pos(), QPointF(0, 40));
  EXPECT_DOUBLE_EQ(label->textWidth(), 200);
  EXPECT_EQ(label->toPlainText(), QStringLiteral("Bildunterschrift"));
  EXPECT_TRUE(label->font().italic());
  EXPECT_FALSE(label->font().bold());
}

}  // namespace

namespace {

// The strips over a selected table carry the captions of the language tables (German
// without a lookup) and are left out where the host hides them: nothing can write markup
// into such a text.
TEST_F(PreviewComponent, TableStripsAreTranslatedAndLeftOutWhereTheHostHidesThem) {
  TVelMemo memo;
  const QString text = QStringLiteral("| A | B |\r\n| --- | --- |\r\n| 1 | 2 |\r\nDanach");
  memo.AssignText(text);
  memo.SetSelection(0, 0);
  TVelDocumentPreview preview;
  preview.resize(800, 600);
  // This test uses the real page layout instead of items built by hand, because the strips are
  // made by the layout itself.
  preview.UsePageLayout();
  preview.SetEditor(&memo);
  // The search finds the row with the numbers, and 2 more steps over the bar and the space to the
  // digit. With the caret inside a cell the table counts as selected and gets its strips.
  preview.SetSurfaceSelection(static_cast<int>(preview.SurfaceText().indexOf(QStringLiteral("| 1"))) + 2, 0, false);
  const auto captions = [&] {
    std::vector<QString> texts;
    for (QGraphicsItem* item : preview.scene()->items(Qt::AscendingOrder))
      if (auto* label = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
        const QString tag = velRichEditor::PreviewItemTag(item);
        // The bar is part of both prefixes, so a longer kind number that begins with the same
        // digits does not match.
        if (tag.startsWith(QLatin1String("8|")) || tag.startsWith(QLatin1String("10|"))) texts.push_back(label->text());
      }
    return texts;
  };
  preview.RefreshPreview(false);
  EXPECT_EQ(captions(), (std::vector<QString>{QStringLiteral("Links"), QStringLiteral("Zentriert"), QStringLiteral("Rechts"),
                            QStringLiteral("Zeile +"), QStringLiteral("Zeile -"), QStringLiteral("Spalte +"),
                            QStringLiteral("Spalte -")}));
  // The setting is followed by a refresh before the scene is read again. The memo's text is
  // compared at the end to show that neither drawing the strips nor leaving them out changes the
  // markup.
  preview.SetObjectCommandsShown(false);
  preview.RefreshPreview(false);
  EXPECT_TRUE(captions().empty());
  EXPECT_EQ(memo.Text(), text);
}

}  // namespace
