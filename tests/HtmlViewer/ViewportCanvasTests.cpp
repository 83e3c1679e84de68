// The viewer canvas inside a real viewport, offscreen, driven by synthetic Qt events:
// presses, drags and releases over links, Ctrl+A and Ctrl+C, input-method events and
// queries, a painted frame; the page background colour of a load; and the live viewers'
// answer to arriving images (a repaint, or one coalesced relayout 48 ms later).

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/LiveViewers.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "CanvasTestOperations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>
#include "TestDeadline.h"

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvasOperations;

namespace {

// Counts trace lines for the whole test binary. SetUp zeroes it, and tests zero it again right
// before the step they measure, so that builds made by a preceding Load do not count.
int SceneBuilds = 0;
void CountSceneBuilds(const std::string&, const std::string& AText)
{
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test: a line that mentions the words further on is not counted.
    if (AText.rfind("scene-cache ", 0) == 0)
        ++SceneBuilds;
}
bool LogOn() { return true; }

// Each test begins with the fake text back end, emptied caches and a zero count. The sink and the
// predicate are process-wide pointers, so TearDown has to take them out again.
class ViewportCanvasTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because Qt needs its application object before
    // any widget is constructed.
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        // The skip returns from SetUp at once and GoogleTest then leaves out the test body.
        // TearDown still runs, so it must cope with a set-up that never happened; it does, since
        // it only resets pointers.
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
        // Zeroed after the caches are emptied and before the sink is attached, so nothing done by
        // the set-up itself shows up in the count.
        SceneBuilds = 0;
        ComponentLogSink = &CountSceneBuilds;
        ComponentLogEnabledPredicate = &LogOn;
    }
    void TearDown() override
    {
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
        SetTextBackend(nullptr);
    }

    // Lays the HTML out at the viewport's current document width and hands text and layout over
    // together. A test that wants a certain width must therefore resize the viewport before it
    // calls this.
    static void Load(THtmlViewerViewport& AViewport, const std::string& AHtml)
    {
        AViewport.LoadPreparedHtml(AHtml, *BuildHtmlLayoutCached(AHtml, AViewport.GetDocumentViewportWidth()));
    }
    // AButton is the button that changed and AButtons the ones held after the event: a press
    // passes left and left, a move none and left, a release left and none. Delivery is
    // synchronous, so the effects can be asserted on the next line.
    static void Mouse(QWidget* ATarget, QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton,
        Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QMouseEvent event(AType, APoint, ATarget->mapToGlobal(APoint), AButton, AButtons, AModifiers);
        QCoreApplication::sendEvent(ATarget, &event);
    }
    static bool Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText = {})
    {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers, AText);
        // A new event starts out accepted. Clearing the flag first makes a true result mean that
        // some widget on the way from the target up through its parents really accepted the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(ATarget, &event);
        return event.isAccepted();
    }
    // Waits for queued work and timers (the tests' shared deadline); no assertion depends on
    // the time taken.
    template <typename TDone> static void ProcessUntil(TDone ADone)
    {
        // No event loop runs in these tests, so queued calls and timers advance only while this
        // pumps events, once every 5 ms until ADone holds.
        Velmora::TestWait::WaitUntil("the viewer's queued work and timers", ADone, [] {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
};

TEST_F(ViewportCanvasTest, MouseEventsSelectAndOpenLinksOnlyWithoutADrag)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    THtmlViewerCanvas* canvas = viewport.Canvas();
    ASSERT_NE(canvas, nullptr);
    // The two values sit on either side of the click limit. A release 5 px from the press still
    // opens the link, one at 6 px is a drag and does not; the selection is ended once in both
    // cases.
    for (const int drag : { 5, 6 }) {
        TRecordingCanvasOperations ops;
        ops.LinksByX[0] = "https://example.com/a";
        canvas->SetOperations(&ops);
        // The viewport outlives the loop pass while the recorder is new each time, so the flag
        // left true by the 5 px pass has to be reset before the 6 px pass.
        viewport.FSelectionActive = false;
        Mouse(canvas, QEvent::MouseButtonPress, { 10, 10 }, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(ops.Calls.back(), "BeginSelectionAt (10,10)");
        viewport.FSelectionActive = true;
        Mouse(canvas, QEvent::MouseMove, { 10, 10.0 + drag }, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(ops.Calls.back(), "ExtendSelectionTo (10," + std::to_string(10 + drag) + ")");
        Mouse(canvas, QEvent::MouseButtonRelease, { 10, 10.0 + drag }, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(ops.Count("ActivateLinkAt"), drag < 6 ? 1u : 0u) << drag;
        EXPECT_EQ(ops.Count("EndSelectionAt"), 1u);
        // Shift extends the selection.
        Mouse(canvas, QEvent::MouseButtonPress, { 40, 10 }, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(ops.Calls.back(), "BeginSelectionAt (40,10) extend");
        // The recorder dies at the end of this pass, before the canvas does, so the canvas must
        // let go of the pointer here. The other tests detach for the same reason: their recorder
        // is declared after the viewport and is destroyed first.
        canvas->SetOperations(nullptr);
    }
}

TEST_F(ViewportCanvasTest, CtrlAAndCtrlCAreConsumedInAReadOnlyViewer)
{
    THtmlViewerViewport viewport;
    TRecordingCanvasOperations ops;
    THtmlViewerCanvas* canvas = viewport.Canvas();
    canvas->SetOperations(&ops);
    // With Ctrl held the key event carries a control character as its text, 1 for A and 3 for C.
    // The exact call list below also proves that neither character is inserted as typing.
    EXPECT_TRUE(Key(canvas, Qt::Key_A, Qt::ControlModifier, QString(QChar(1))));
    EXPECT_TRUE(Key(canvas, Qt::Key_C, Qt::ControlModifier, QString(QChar(3))));
    EXPECT_EQ(ops.Calls, (std::vector<std::string> { "SelectAll", "CopySelectionToClipboard" }));
    // Caret keys and typing decline in a read-only viewer; the keys go on to the parent.
    ops.Calls.clear();
    Key(canvas, Qt::Key_Left, Qt::NoModifier);
    Key(canvas, Qt::Key_Q, Qt::NoModifier, "q");
    // Left is offered to a selected image first, as a step of -1,0, and moves on to the caret when
    // that declines. Q goes straight to text insertion.
    EXPECT_EQ(ops.Calls, (std::vector<std::string> { "NudgeSelectedImage -1,0", "MoveCaret 0", "InsertText q" }));
    canvas->SetOperations(nullptr);
}

TEST_F(ViewportCanvasTest, KeyAdapterMapsQtKeys)
{
    struct TCase {
        int QtKey;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
        uint16_t Key;
        char16_t Char;
        THtmlShiftState Shift;
    };
    // Return yields both a key code and character 13, while Ctrl+Shift+X yields no character
    // although its text is character 24. Backtab becomes the plain tab key with Shift kept, and a
    // key unknown to Qt still delivers its text under vkNone.
    const TCase cases[] = {
        { Qt::Key_Left, Qt::ShiftModifier, {}, vkLeft, 0, ssShift },
        { Qt::Key_PageDown, Qt::ControlModifier, {}, vkNext, 0, ssCtrl },
        { Qt::Key_Return, Qt::NoModifier, "\r", vkReturn, 13, 0 },
        { Qt::Key_Backtab, Qt::ShiftModifier, {}, vkTab, 0, ssShift },
        { Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(24)), vkX, 0, ssCtrl | ssShift },
        { Qt::Key_A, Qt::NoModifier, "a", vkA, u'a', 0 },
        { Qt::Key_unknown, Qt::AltModifier, QString::fromUtf8("é"), vkNone, u'é', ssAlt },
    };
    for (const TCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers, c.Text);
        const THtmlViewerKey key = ViewerKeyFromQt(event);
        EXPECT_EQ(key.Key, c.Key) << c.QtKey;
        EXPECT_EQ(key.Chars[0], c.Char) << c.QtKey;
        EXPECT_EQ(key.Shift, c.Shift) << c.QtKey;
    }
    // A character beyond the 16-bit range arrives as two UTF-16 units, and both must be kept in
    // order: the high surrogate in Chars[0], the low one in Chars[1].
    const QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
    const THtmlViewerKey key = ViewerKeyFromQt(emoji);
    EXPECT_EQ(key.Chars[0], 0xD83D);
    EXPECT_EQ(key.Chars[1], 0xDE00);
}

TEST_F(ViewportCanvasTest, InputMethodEventsComposeAndCommitOnce)
{
    THtmlViewerViewport viewport;
    TRecordingCanvasOperations ops;
    ops.Answers["InsertText"] = true;
    THtmlViewerCanvas* canvas = viewport.Canvas();
    canvas->SetOperations(&ops);
    THtmlSelectableTextToken token;
    token.Text = "Hallo";
    token.Rect = { 0, 0, 50, 20 };
    viewport.FSelectionTokens = { token };
    // Anchor and active end are equal, so this is a bare caret after the second character of the
    // only token.
    viewport.FSelection = { { 0, 2 }, { 0, 2 } };

    QInputMethodEvent preedit(QString::fromUtf8("にほ"), {});
    QCoreApplication::sendEvent(canvas, &preedit);
    EXPECT_TRUE(canvas->Input().CompositionActive());
    EXPECT_EQ(canvas->Input().CompositionText(), "にほ");
    EXPECT_TRUE(ops.Inserted.empty());

    // A commit string with an empty preedit ends the composition. Comparing the whole list of
    // insertions, not just the last entry, shows that the text went in exactly once.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("日本"));
    QCoreApplication::sendEvent(canvas, &commit);
    EXPECT_FALSE(canvas->Input().CompositionActive());
    EXPECT_EQ(ops.Inserted, std::vector<std::string> { "日本" });

    // Text committed without a composition is one insertion too.
    QInputMethodEvent direct;
    direct.setCommitString("ok");
    QCoreApplication::sendEvent(canvas, &direct);
    EXPECT_EQ(ops.Inserted.back(), "ok");

    // What the input method reads around the caret.
    EXPECT_EQ(canvas->inputMethodQuery(Qt::ImSurroundingText).toString(), "Hallo");
    EXPECT_EQ(canvas->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    const QRectF caret = canvas->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_FLOAT_EQ(caret.height(), 20);
    // The token spans 50 px for five characters, 10 px each, so the caret at offset 2 is centred
    // on x = 20. Its height is that of the token, 20.
    EXPECT_NEAR(caret.center().x(), 20, 0.01);

    // A reconversion selects a range of the linear text.
    QInputMethodEvent::Attribute selection(QInputMethodEvent::Selection, 1, 3);
    // The attribute holds a start and a length, not two ends: start 1 with length 3 puts the
    // anchor at offset 1 and the active end at 1 + 3 = 4.
    QInputMethodEvent select(QString(), { selection });
    QCoreApplication::sendEvent(canvas, &select);
    EXPECT_EQ(viewport.FSelection.Anchor, (THtmlTextSelectionPoint { 0, 1 }));
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 0, 4 }));
    canvas->SetOperations(nullptr);
}

TEST_F(ViewportCanvasTest, EmptyCompositionThenTypedCharactersInsertOnceAfterTheEvent)
{
    THtmlViewerViewport viewport;
    TRecordingCanvasOperations ops;
    ops.Answers["InsertText"] = true;
    THtmlViewerCanvas* canvas = viewport.Canvas();
    canvas->SetOperations(&ops);
    QInputMethodEvent start(QString("x"), {});
    QCoreApplication::sendEvent(canvas, &start);
    // An empty preedit without a commit string drops the composition, so the "x" must never reach
    // the insertions.
    QInputMethodEvent cancel(QString(), {});
    QCoreApplication::sendEvent(canvas, &cancel);
    // After the cancelled composition each key is accepted at once but its text is held back. The
    // three characters arrive as one insertion, "abc", only when queued work runs, which is why
    // the list is still empty right after the loop.
    for (const char* text : { "a", "b", "c" })
        EXPECT_TRUE(Key(canvas, Qt::Key_unknown, Qt::NoModifier, text));
    EXPECT_TRUE(ops.Inserted.empty());
    ProcessUntil([&] { return !ops.Inserted.empty(); });
    EXPECT_EQ(ops.Inserted, std::vector<std::string> { "abc" });
    canvas->SetOperations(nullptr);
}

TEST_F(ViewportCanvasTest, PaintFillsThePageColourOfTheLoadedMail)
{
    THtmlViewerViewport viewport;
    viewport.resize(424, 300);
    const std::string html = "<html><body bgcolor=\"#f4f0e8\"><table width=\"100\" height=\"40\" "
                             "style=\"background:#204080\"><tr><td>x</td></tr></table></body></html>";
    Load(viewport, html);
    // The colour is stored as ARGB with full opacity, so #f4f0e8 becomes 0xFFF4F0E8.
    EXPECT_EQ(viewport.FDocumentBackgroundColor, 0xFFF4F0E8u);
    TRecordingCanvasOperations ops;
    viewport.Canvas()->SetOperations(&ops);
    const QImage frame = viewport.Canvas()->grab().toImage();
    // A pixel 2 px in from the bottom right corner lies far outside the 100 x 40 table, so it
    // shows the page fill and not the table's own background.
    EXPECT_EQ(frame.pixel(frame.width() - 2, frame.height() - 2), 0xFFF4F0E8u);
    EXPECT_EQ(ops.Count("PaintLayers"), 1u);
    EXPECT_EQ(ops.Count("RecordLivePaint"), 1u);
    viewport.Canvas()->SetOperations(nullptr);

    // The loading text alone, word-wrapped inside the 16 px inset, still counted.
    viewport.FLoadingText = "HTML konnte nicht dargestellt werden.";
    viewport.Canvas()->SetOperations(&ops);
    ops.Calls.clear();
    viewport.Canvas()->grab();
    // The single entry means that the layers are not painted while a loading text is set, although
    // a document is still loaded.
    EXPECT_EQ(ops.Calls, std::vector<std::string> { "RecordLivePaint" });
    viewport.Canvas()->SetOperations(nullptr);
}

TEST_F(ViewportCanvasTest, FixedSizeImageRepaintsAndSizedImageRelayoutsOnceLater)
{
    const std::string fixed = "https://img.example/fixed.png";
    const std::string sized = "https://img.example/sized.png";
    THtmlViewerViewport viewer;
    viewer.resize(624, 400);
    // The viewer has to be visible: a hidden one only notes the pending relayout and does not
    // start its timer.
    viewer.show();
    viewer.FAllowRemoteImages = true;
    // A background at a fixed box size needs a repaint; an inline image lays its line out.
    Load(viewer, "<body style=\"margin:0\"><div style=\"width:100px;height:50px;background-image:url(" + fixed
            + ")\">box</div><p>a<img src=\"" + sized + "\"></p></body>");
    // The dependency level decides the reaction: 0 is no use of the image, 1 asks for a repaint, 2
    // for a new layout.
    ASSERT_EQ(GetViewportImageDependency(viewer, fixed), 1);
    ASSERT_EQ(GetViewportImageDependency(viewer, sized), 2);

    // Level 1: the layers repaint, nothing is laid out, the global generation stays.
    const int64_t generation = GetGlobalImageGeneration();
    // Load has already built a scene, so the count starts afresh for the refreshes below.
    SceneBuilds = 0;
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ fixed });
    EXPECT_EQ(SceneBuilds, 0);
    EXPECT_FALSE(viewer.ImageLayoutRefreshTimer()->isActive());
    EXPECT_EQ(GetGlobalImageGeneration(), generation);
    EXPECT_EQ(viewer.FDocumentDirtyFlags, 0);

    // Level 2, twice within the 48 ms: one relayout when the timer fires.
    const int32_t warm = viewer.FImageSceneWarmGeneration;
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ sized });
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ sized, fixed });
    EXPECT_TRUE(viewer.FPendingImageLayoutRefresh);
    EXPECT_TRUE(viewer.ImageLayoutRefreshTimer()->isActive());
    // Both calls raise the two generations by one each, yet they share one timer and end in a
    // single build. The second call names both images, and the one that needs layout decides.
    EXPECT_EQ(viewer.FImageSceneWarmGeneration, warm + 2);
    EXPECT_EQ(GetGlobalImageGeneration(), generation + 2);
    EXPECT_EQ(SceneBuilds, 0);
    // The tick warms the new scene on a worker; the relayout follows on the main thread.
    ProcessUntil([&] { return !viewer.FPendingImageLayoutRefresh; });
    EXPECT_FALSE(viewer.ImageLayoutRefreshTimer()->isActive());
    EXPECT_EQ(SceneBuilds, 1);
}

TEST_F(ViewportCanvasTest, SkeletonHiddenSuspendedAndRemoteOnlyInHtmlViewers)
{
    const std::string url = "https://img.example/late.png";
    // The URL only in the HTML text (not in a scene item) counts only with remote images.
    THtmlViewerViewport viewer;
    viewer.resize(424, 300);
    viewer.show();
    // The text is set directly, without Load, so no laid-out item refers to the URL and only the
    // search in the HTML can find it.
    viewer.FHtml = "<p><img src=\"" + url + "\"></p>";
    EXPECT_EQ(GetViewportImageDependency(viewer, url), 0);
    viewer.FAllowRemoteImages = true;
    EXPECT_EQ(GetViewportImageDependency(viewer, url), 2);
    // A blank URL depends on nothing, even with remote images allowed.
    EXPECT_EQ(GetViewportImageDependency(viewer, "  "), 0);

    // The skeleton is never refreshed.
    viewer.FShowDocumentSkeleton = true;
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ url });
    EXPECT_FALSE(viewer.FPendingImageLayoutRefresh);
    EXPECT_EQ(viewer.FDocumentDirtyFlags, 0);
    viewer.FShowDocumentSkeleton = false;

    // Suspended: flags and the pending relayout stay for the next lifecycle run.
    viewer.FSuspendAsyncRefresh = true;
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ url });
    EXPECT_TRUE(viewer.FPendingImageLayoutRefresh);
    EXPECT_FALSE(viewer.ImageLayoutRefreshTimer()->isActive());
    // A refresh that cannot run yet marks layout and both later stages, since a new layout makes
    // the pre-paint and paint results stale too.
    EXPECT_EQ(viewer.FDocumentDirtyFlags, DirtyFlagsOf({ hddfLayout, hddfPrePaint, hddfPaint }));

    // Hidden: the same.
    THtmlViewerViewport hidden;
    hidden.FHtml = viewer.FHtml;
    hidden.FAllowRemoteImages = true;
    // The call reaches every live viewer, so the suspended one above receives it again alongside
    // the hidden one.
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ url });
    EXPECT_TRUE(hidden.FPendingImageLayoutRefresh);
    EXPECT_FALSE(hidden.ImageLayoutRefreshTimer()->isActive());
}

TEST_F(ViewportCanvasTest, RebuildLiveViewersLaysEveryDocumentOutAgain)
{
    THtmlViewerViewport first;
    first.resize(424, 300);
    THtmlViewerViewport empty;
    Load(first, "<p>one</p>");
    const std::string key = first.FLastSceneKey;
    // The cache must already hold a scene for this document; only then does the build counted
    // below show that the rebuild did not simply reuse it.
    ASSERT_TRUE(HasDocumentScene(key));
    SceneBuilds = 0;
    THtmlViewerViewport::RebuildLiveViewers();
    EXPECT_EQ(SceneBuilds, 1); // the empty viewer is skipped
    EXPECT_EQ(first.FDocumentDirtyFlags, 0);
}

}

namespace {

TEST_F(ViewportCanvasTest, SelectPopupSurfaceFillsThePopupAndForwardsClicksAndPaint)
{
    THtmlViewerViewport viewport;
    TRecordingCanvasOperations ops;
    viewport.Canvas()->SetOperations(&ops);
    QWidget* popup = viewport.SelectPopup();
    auto* surface = popup->findChild<THtmlViewerSelectPopupSurface*>();
    ASSERT_NE(surface, nullptr);
    popup->resize(180, 77);
    popup->show(); // a hidden widget gets its resize event when shown
    EXPECT_EQ(surface->size(), QSize(180, 77));
    popup->hide();
    // Events sent directly reach the surface even though the popup is hidden again.
    Mouse(surface, QEvent::MouseButtonPress, { 12, 30 }, Qt::LeftButton, Qt::LeftButton);
    Mouse(surface, QEvent::MouseButtonPress, { 12, 50 }, Qt::RightButton, Qt::RightButton);
    surface->grab();
    // The right-button press leaves no entry: only the left one is forwarded, with its position in
    // surface coordinates, and the grab adds the paint call.
    EXPECT_EQ(ops.Calls, (std::vector<std::string> { "SelectPopupOptionAt (12,30)", "PaintSelectPopup" }));
    viewport.Canvas()->SetOperations(nullptr);
}

}
