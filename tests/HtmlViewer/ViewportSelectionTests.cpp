// The viewport's selection, hover feedback, links, fragment scrolling, scene queries, the
// scene dump and the start-up trace, offscreen in a real viewport: synthetic Qt mouse and
// key events on the canvas, the in-process clipboard of the offscreen platform, laid-out
// documents measured with the fake text backend, and scene items built by hand where a
// rule of the token walk is checked on its own.

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneDump.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerLinks.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "TestDeadline.h"

using namespace HtmlViewer;

namespace {

// Fixture for tests that drive a real viewport and then read its fields directly. SetUp gives each
// test that is not skipped the fake text backend, emptied scene caches and a reset image store, so
// token rectangles don't depend on what ran before. The static helpers load a document, send input
// events straight to a widget and look up laid-out words; a test resizes the viewport, loads,
// finds tokens and then aims its events at their rectangles.
class ViewportSelectionTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Whether the application could be started is
    // checked per test in SetUp, because a process can hold just one Qt application object.
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, so the backend and the caches stay untouched and the
        // test body does not run. GoogleTest still calls TearDown after a skip.
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
    }
    // Takes the fake backend out again, so that its measurements do not leak into other suites of
    // the same process.
    void TearDown() override { SetTextBackend(nullptr); }

    static void Load(THtmlViewerViewport& AViewport, const std::string& AHtml)
    {
        // The layout is built for the viewport's present document width, so a test must call
        // resize before Load; otherwise its token rectangles belong to another width.
        AViewport.LoadPreparedHtml(AHtml, *BuildHtmlLayoutCached(AHtml, AViewport.GetDocumentViewportWidth()));
    }
    static void Mouse(QWidget* ATarget, QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton,
        Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        // AButton is the button that changed and AButtons are those held after the event, as Qt
        // defines them: a move passes NoButton for the first, a release leaves its own button out
        // of the second. sendEvent runs the handlers before it returns, so a test can check the
        // viewport's state on the next line, and the event may live on the stack.
        QMouseEvent event(AType, APoint, ATarget->mapToGlobal(APoint), AButton, AButtons, AModifiers);
        QCoreApplication::sendEvent(ATarget, &event);
    }
    // Press, move and release in the order a real mouse gives them. The move is sent even when
    // both points are equal; with distant points the same call acts as a drag.
    static void Click(QWidget* ATarget, QPointF APoint, QPointF ARelease)
    {
        Mouse(ATarget, QEvent::MouseButtonPress, APoint, Qt::LeftButton, Qt::LeftButton);
        Mouse(ATarget, QEvent::MouseMove, ARelease, Qt::NoButton, Qt::LeftButton);
        Mouse(ATarget, QEvent::MouseButtonRelease, ARelease, Qt::LeftButton, Qt::NoButton);
    }
    static bool Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText = {})
    {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers, AText);
        // A QKeyEvent starts out accepted. With the flag cleared, a true result means that a
        // handler took the key, on the target itself or on a parent the unaccepted event was
        // passed on to.
        event.setAccepted(false);
        QCoreApplication::sendEvent(ATarget, &event);
        return event.isAccepted();
    }
    // A point at half the rectangle's height and AFraction of its width from the left: for Left 10
    // and Right 50, a fraction of 0.2 gives x = 18.
    static QPointF Inside(const TRectF& ARect, float AFraction = 0.5f)
    {
        return { ARect.Left + ARect.Width() * AFraction, (ARect.Top + ARect.Bottom) / 2 };
    }
    // The first token whose text is ATextOf.
    static const THtmlSelectableTextToken* FindToken(THtmlViewerViewport& AViewport, const std::string& AText)
    {
        // Brings the token list up to date before it is searched. The returned pointer goes into
        // that list, so it holds until the list is rebuilt, for instance after another Load. The
        // text must match a whole token, and tokens here are single words: "Hello" is found,
        // "Hello world" is not.
        AViewport.EnsureSelectionTokens();
        for (const auto& token : AViewport.FSelectionTokens) {
            if (token.Text == AText)
                return &token;
        }
        return nullptr;
    }
};

// Builds a token by hand for scenes made without a layout. The source length is the byte count of
// the text, so "One" gets 3 and an empty text gets 0; the remaining members keep their defaults.
THtmlTextLayoutToken TextToken(const std::string& AText, TRectF ARect, uint64_t ANode)
{
    THtmlTextLayoutToken token;
    token.Text = AText;
    token.Rect = ARect;
    token.SourceNodeId = ANode;
    token.SourceTextLength = static_cast<int32_t>(AText.size());
    return token;
}

}

TEST_F(ViewportSelectionTest, DragAcrossParagraphsThenCtrlCCopiesCrLfText)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<html><body><p>Hello world</p><p>Second para</p></body></html>");
    const THtmlSelectableTextToken* first = FindToken(viewport, "Hello");
    const THtmlSelectableTextToken* last = FindToken(viewport, "para");
    ASSERT_TRUE(first && last);
    // A tenth of a pixel inside the outer edges of the first and the last word, so the nearest
    // text positions are before the "H" and after the final "a". A point further in could cut
    // letters off the expected text.
    const QPointF from { first->Rect.Left + 0.1, (first->Rect.Top + first->Rect.Bottom) / 2 };
    const QPointF to { last->Rect.Right - 0.1, (last->Rect.Top + last->Rect.Bottom) / 2 };
    THtmlViewerCanvas* canvas = viewport.Canvas();
    int changes = 0;
    viewport.FOnSelectionChanged = [&](QObject* ASender) {
        EXPECT_EQ(ASender, &viewport);
        ++changes;
    };
    Mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(viewport.FSelectionActive);
    Mouse(canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(viewport.FSelectionActive);
    // A lower bound, because the number of notifications for one drag is not fixed here: the press
    // and the move must at least report one each or make up two between them.
    EXPECT_GE(changes, 2);
    // Words of one paragraph are joined by a space, paragraphs by CR LF. The clipboard must
    // receive the same string below.
    EXPECT_EQ(viewport.GetSelectedText(), "Hello world\r\nSecond para");

    // Known text goes in first, so a copy that did nothing would be noticed.
    QGuiApplication::clipboard()->setText("before");
    // The event carries the control character a keyboard delivers with Ctrl+C, which is 3; Ctrl+A
    // below carries 1.
    EXPECT_TRUE(Key(canvas, Qt::Key_C, Qt::ControlModifier, QString(QChar(3))));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Hello world\r\nSecond para");

    // The selection is painted as the 40 % blue highlight over the text.
    const QImage frame = canvas->grab().toImage();
    // The picture is saved on request for a look by eye; the checks below read the frame in memory
    // either way.
    if (std::getenv("VELMORA_KEEP_SCREENSHOTS") != nullptr)
        frame.save(QString::fromStdString(::testing::TempDir() + "/selection-drag.png"));
    // One pixel in from the left and bottom edges of "Hello". On the white page a translucent blue
    // lowers red but leaves blue high, so red below 200 with blue above 200 tells the highlight
    // from both bare paper and dark glyphs.
    const QRgb highlighted = frame.pixel(static_cast<int>(first->Rect.Left + 1), static_cast<int>(first->Rect.Bottom - 1));
    EXPECT_LT(qRed(highlighted), 200);
    EXPECT_GT(qBlue(highlighted), 200);

    // Ctrl+A selects everything; a click on empty space far below still hits the last line.
    EXPECT_TRUE(Key(canvas, Qt::Key_A, Qt::ControlModifier, QString(QChar(1))));
    EXPECT_TRUE(viewport.IsEntireTextSelected());
    // Height 390 lies inside the 400 px viewport but below the two short paragraphs. Press and
    // release share one point, so the click also replaces the Ctrl+A range by a caret.
    Mouse(canvas, QEvent::MouseButtonPress, { 5, 390 }, Qt::LeftButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, { 5, 390 }, Qt::LeftButton, Qt::NoButton);
    const THtmlTextSelectionPoint caret = viewport.FSelection.Active;
    // The index is negative when there is no selection point, so it must be checked before the
    // cast to size_t.
    ASSERT_GE(caret.TokenIndex, 0);
    EXPECT_EQ(viewport.FSelectionTokens[static_cast<size_t>(caret.TokenIndex)].Rect.Top, last->Rect.Top);
    EXPECT_TRUE(IsTextSelectionCollapsed(viewport.FSelection));
}

TEST_F(ViewportSelectionTest, ClickOnImageSelectsItWholeAndCopyOfAnImageAlonePutsNothing)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<html><body><p>Vorher</p><img src=\"cid:logo\" width=\"80\" height=\"40\"><p>Nachher</p>"
                   "</body></html>");
    viewport.EnsureSelectionTokens();
    int image = -1;
    for (size_t i = 0; i < viewport.FSelectionTokens.size(); ++i) {
        if (viewport.FSelectionTokens[i].IsImage)
            image = static_cast<int>(i);
    }
    ASSERT_GE(image, 0);
    const TRectF rect = viewport.FSelectionTokens[static_cast<size_t>(image)].Rect;
    // The click lands at 70 % of the width, yet the anchor is expected at offset 0 and the active
    // end at offset 1. An image is one indivisible object whose offsets are just before (0) and
    // after (1), so the place of the click inside it doesn't matter.
    Click(viewport.Canvas(), Inside(rect, 0.7f), Inside(rect, 0.7f));
    EXPECT_EQ(viewport.FSelection.Anchor, (THtmlTextSelectionPoint { image, 0 }));
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { image, 1 }));
    EXPECT_FALSE(viewport.FSelectionActive);
    // A drag from the image changes nothing: no drag follows an image selection.
    viewport.ExtendSelectionTo({ 1, 1 });
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { image, 1 }));
    // An image alone has no text to copy. The clipboard must keep its former content instead of
    // being emptied.
    QGuiApplication::clipboard()->setText("unchanged");
    viewport.CopySelectionToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "unchanged");

    // In editable mode the selected image's handles and body give the resize and move
    // cursors; elsewhere the I-beam.
    viewport.FEditable = true;
    THtmlViewerCanvas* canvas = viewport.Canvas();
    // Points around the 80 by 40 image, which is still selected from the click above: top right
    // corner, top left corner, middle of the bottom edge, body, and well outside. The body point
    // is 24 px from the left edge and 20 px from the top, clear of the handles; the corner points
    // show that a handle reaches at least 2 px inwards.
    const struct {
        QPointF Point;
        Qt::CursorShape Shape;
    } hovers[] = {
        { { rect.Right - 1, rect.Top + 1 }, Qt::SizeBDiagCursor },
        { { rect.Left + 2, rect.Top + 2 }, Qt::SizeFDiagCursor },
        { { (rect.Left + rect.Right) / 2, rect.Bottom }, Qt::SizeVerCursor },
        { Inside(rect, 0.3f), Qt::SizeAllCursor },
        { { rect.Right + 40, rect.Bottom + 40 }, Qt::IBeamCursor },
    };
    for (const auto& hover : hovers) {
        viewport.UpdateHoverCursor({ static_cast<float>(hover.Point.x()), static_cast<float>(hover.Point.y()) });
        EXPECT_EQ(canvas->cursor().shape(), hover.Shape) << hover.Point.x() << "," << hover.Point.y();
    }
}

// A link's address is shown as it stands, never as markup: Qt takes a tool tip for rich
// text when it looks like a tag, so an address holding "<br>" could pose as another one,
// and one holding an image of "/dev/zero" made Qt read that file without end (the window
// froze on hovering the link).
TEST_F(ViewportSelectionTest, ALinksToolTipShowsItsAddressAsPlainText)
{
    // Three kinds of markup inside an address: an element that would load something, a line break
    // that would split the address in two, and plain formatting.
    const char* const addresses[] = {
        "https://x.test/a<img src=\"/dev/zero\">",
        "https://bank.example/<br>https://other.example/",
        "https://x.test/<b>fett</b>",
    };
    for (const char* address : addresses) {
        THtmlViewerViewport viewport;
        viewport.resize(624, 400);
        // The attribute is put in single quotes because the first address contains double quotes,
        // which would otherwise end it early.
        Load(viewport, std::string("<html><body><p><a href='") + address + "'>Linktext</a></p></body></html>");
        const THtmlSelectableTextToken* link = FindToken(viewport, "Linktext");
        ASSERT_TRUE(link) << address;
        std::string hovered;
        viewport.FOnLinkHover = [&](QObject*, const std::string& AHref) { hovered = AHref; };
        THtmlViewerCanvas* canvas = viewport.Canvas();
        // With no button held the move counts as hovering and not as dragging a selection; it sets
        // the tool tip and reports the link.
        Mouse(canvas, QEvent::MouseMove, Inside(link->Rect), Qt::NoButton, Qt::NoButton);
        // The checks below compare the tip with the address as the viewport reported it, not with
        // the literal, so any normalising of the href does not disturb them. That works only if
        // something was reported.
        ASSERT_FALSE(hovered.empty()) << address;
        const QString tip = canvas->toolTip();
        // Read without laying it out: a tip Qt would take as the address's own markup fails
        // here, before anything loads.
        ASSERT_EQ(tip.toStdString(), Qt::convertFromPlainText(QString::fromStdString(hovered), Qt::WhiteSpaceNoWrap).toStdString())
            << address;
        // The counterpart of the check above: rendered as rich text, the tip must give back the
        // reported address character for character, so "<br>" shows up as four characters and not
        // as a new line.
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText().toStdString(), hovered) << address;
    }
}

TEST_F(ViewportSelectionTest, HoverShowsHandAndTooltipAndReportsTheLinkThenEmpty)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<html><body><p><a href=\"https://example.com/x\">Linktext</a></p><p>Plain words here</p>"
                   "</body></html>");
    const THtmlSelectableTextToken* link = FindToken(viewport, "Linktext");
    const THtmlSelectableTextToken* plain = FindToken(viewport, "Plain");
    ASSERT_TRUE(link && plain);
    // Collects the reports in order, so that both a missing and a repeated one would show up in
    // the comparison below.
    std::vector<std::string> hovers;
    viewport.FOnLinkHover = [&](QObject* ASender, const std::string& AHref) {
        EXPECT_EQ(ASender, &viewport);
        hovers.push_back(AHref);
    };
    THtmlViewerCanvas* canvas = viewport.Canvas();
    Mouse(canvas, QEvent::MouseMove, Inside(link->Rect), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas->cursor().shape(), Qt::PointingHandCursor);
    // This address contains nothing that looks like a tag, so the tip is the bare string, unlike
    // the converted tips of the test before.
    EXPECT_EQ(canvas->toolTip().toStdString(), "https://example.com/x");
    // A second move within the same link. The expected list has the address once, so hover reports
    // come on a change of link and not on each mouse move; leaving for plain text then reports the
    // empty string.
    Mouse(canvas, QEvent::MouseMove, Inside(link->Rect, 0.2f), Qt::NoButton, Qt::NoButton);
    Mouse(canvas, QEvent::MouseMove, Inside(plain->Rect), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas->cursor().shape(), Qt::IBeamCursor);
    EXPECT_TRUE(canvas->toolTip().isEmpty());
    EXPECT_EQ(hovers, (std::vector<std::string> { "https://example.com/x", "" }));
    // Leaving the canvas with no hovered link resets the cursor and fires nothing.
    viewport.ClearHoveredLink();
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(hovers.size(), 2u);
}

TEST_F(ViewportSelectionTest, CaretIsShownAtOnceAfterAKeyAndBlinksOnTheTimer)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>Editable text</p></body></html>");
    viewport.show();
    // The caret depends on keyboard focus, and focus needs an active window. Where the platform
    // grants none, the test skips below, since its expectations could not hold.
    QApplication::setActiveWindow(&viewport);
    THtmlViewerCanvas* canvas = viewport.Canvas();
    canvas->setFocus();
    if (!canvas->hasFocus())
        GTEST_SKIP() << "the platform gives no focus offscreen";
    const THtmlSelectableTextToken* token = FindToken(viewport, "Editable");
    ASSERT_TRUE(token);
    // Press and release at one point leave a collapsed selection, which is what makes a caret; a
    // range has none.
    Click(canvas, Inside(token->Rect), Inside(token->Rect));
    ASSERT_TRUE(IsTextSelectionCollapsed(viewport.FSelection));
    QTimer* blink = viewport.CaretBlinkTimer();
    // The tick is called directly rather than waited for, and it toggles the caret from shown to
    // hidden. The key press below therefore has something to undo.
    viewport.CaretBlinkTimerTick();
    EXPECT_FALSE(viewport.FCaretVisible);
    // A key press restarts the blink: the caret shows now and the next toggle is a full
    // 530 ms interval away. The blink is let fall due first (no events run meanwhile, so it
    // does not fire): a restarted one is due again later, however long the press took.
    ASSERT_TRUE(Velmora::TestWait::WaitUntil("the caret's blink to fall due", [&] { return blink->remainingTime() == 0; }));
    // Shift alone types nothing and moves nothing, so what follows comes from the key press as
    // such and not from an edit.
    Key(canvas, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(viewport.FCaretVisible);
    EXPECT_TRUE(blink->isActive());
    EXPECT_EQ(blink->interval(), 530);
    EXPECT_GT(blink->remainingTime(), 0);
    // The frame must be taken while the caret is shown, that is before the next tick hides it
    // again.
    const QImage frame = canvas->grab().toImage();
    if (std::getenv("VELMORA_KEEP_SCREENSHOTS") != nullptr)
        frame.save(QString::fromStdString(::testing::TempDir() + "/selection-caret.png"));
    TRectF caret;
    ASSERT_TRUE(viewport.TryGetCaretBounds(caret));
    // The caret is 1.5 px of 0xFF1B1B1B, anti-aliased where it falls between pixels.
    const QRgb centre
        = frame.pixel(static_cast<int>((caret.Left + caret.Right) / 2), static_cast<int>((caret.Top + caret.Bottom) / 2));
    // 0x1B is 27, so the limit of 0x60 (96) leaves room for anti-aliasing. Equal red and blue mean
    // a grey, which rules out the blue of a selection highlight.
    EXPECT_LT(qRed(centre), 0x60);
    EXPECT_EQ(qRed(centre), qBlue(centre));
    viewport.CaretBlinkTimerTick();
    EXPECT_FALSE(viewport.FCaretVisible);
    // A range is no caret: a restart leaves the timer stopped, a tick stops it.
    viewport.SelectAll();
    EXPECT_TRUE(viewport.FCaretVisible);
    EXPECT_FALSE(blink->isActive());
    // SelectAll left the visible flag set although the timer is stopped, so this step shows that
    // losing focus clears the flag by itself.
    canvas->clearFocus();
    EXPECT_FALSE(viewport.FCaretVisible);
}

TEST_F(ViewportSelectionTest, SourceAndSelectionRangesRoundTrip)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<html><body><p>Alpha beta gamma</p><p>delta epsilon</p></body></html>");
    const THtmlSelectableTextToken* beta = FindToken(viewport, "beta");
    const THtmlSelectableTextToken* delta = FindToken(viewport, "delta");
    ASSERT_TRUE(beta && delta);
    // The drag runs from the start of "beta" in the first paragraph to the end of "delta" in the
    // second, so the two ends lie in different source nodes. That makes the comparison of the node
    // ids below meaningful.
    viewport.BeginSelectionAt({ beta->Rect.Left + 0.1f, beta->Rect.Top + 1 }, false);
    viewport.EndSelectionAt({ delta->Rect.Right - 0.1f, delta->Rect.Top + 1 });
    // A copy, since the live selection is cleared before it is restored. The trip goes from token
    // positions to node ids with offsets, back to token positions, and once more to the source
    // range; both forms must come out unchanged.
    const THtmlTextSelection selected = viewport.FSelection;
    THtmlTextSourceRange range;
    ASSERT_TRUE(viewport.TryGetSelectionSourceRange(range));
    // Id 0 stands for content without a source node, which could not be found again when
    // restoring.
    EXPECT_NE(range.StartNodeId, 0u);
    EXPECT_NE(range.StartNodeId, range.EndNodeId);
    viewport.ClearSelection();
    // The second argument is the number of tokens the indices must fit. A cleared selection is
    // invalid even for a list of one.
    EXPECT_FALSE(IsTextSelectionValid(viewport.FSelection, 1));
    EXPECT_TRUE(viewport.RestoreSelectionSourceRange(range));
    EXPECT_EQ(viewport.FSelection, selected);
    THtmlTextSourceRange again;
    ASSERT_TRUE(viewport.TryGetSelectionSourceRange(again));
    EXPECT_EQ(again, range);
    // A range of an unknown node selects nothing and says so.
    EXPECT_FALSE(viewport.SetSelectionSourceRange({ 999999, 0, 999999, 1 }));
    EXPECT_FALSE(IsTextSelectionValid(viewport.FSelection, static_cast<int32_t>(viewport.FSelectionTokens.size())));
}

TEST_F(ViewportSelectionTest, LogicalRangesFormatStatesAndCaretLinePosition)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<html><body><p>Alpha <b>bold</b> <span style=\"font-size:20px\">big</span></p><p>delta</p>"
                   "</body></html>");
    std::vector<uint64_t> ids;
    // Logical ranges name a text node by its place in this list rather than by its id. The
    // document yields at least three, and the last is the "delta" paragraph, so offset 3 there
    // ends the selection after "del".
    ASSERT_TRUE(viewport.GetLogicalTextNodeIds(ids));
    ASSERT_GE(ids.size(), 3u);
    const int32_t last = static_cast<int32_t>(ids.size()) - 1;
    // Negative offsets count as 0.
    ASSERT_TRUE(viewport.RestoreSelectionLogicalTextRange(0, -5, last, 3));
    EXPECT_EQ(viewport.GetSelectedText().substr(0, 5), "Alpha");
    EXPECT_EQ(viewport.GetSelectedText().substr(viewport.GetSelectedText().size() - 3), "del");
    int32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(viewport.TryGetSelectionLogicalTextRange(a, b, c, d));
    // The start comes back as 0 and not as the -5 that was passed in: the offset was clamped on
    // the way in, not just tolerated.
    EXPECT_EQ((std::vector<int32_t> { a, b, c, d }), (std::vector<int32_t> { 0, 0, last, 3 }));
    const THtmlTextSelection before = viewport.FSelection;
    // One past the last index is refused and the old selection stays. A source range with an
    // unknown node behaves differently: it leaves no valid selection, as the test before shows.
    EXPECT_FALSE(viewport.SetSelectionLogicalTextRange(0, 0, last + 1, 0));
    EXPECT_EQ(viewport.FSelection, before);

    bool any = false;
    bool all = false;
    // The range covers the bold word and plain words, so some of it has the format but not the
    // whole of it. With "bold" alone selected further down, both flags are true.
    ASSERT_TRUE(viewport.TryGetSelectionInlineFormatState(0, any, all));
    EXPECT_TRUE(any);
    EXPECT_FALSE(all);
    float size = 0;
    bool mixed = false;
    ASSERT_TRUE(viewport.TryGetSelectionFontSizeState(size, mixed));
    // "big" has its own size of 20 px and its neighbours don't, so no single size describes the
    // range.
    EXPECT_TRUE(mixed);
    const THtmlSelectableTextToken* bold = FindToken(viewport, "bold");
    ASSERT_TRUE(bold);
    viewport.BeginSelectionAt({ bold->Rect.Left + 0.1f, bold->Rect.Top + 1 }, false);
    viewport.EndSelectionAt({ bold->Rect.Right - 0.1f, bold->Rect.Top + 1 });
    ASSERT_TRUE(viewport.TryGetSelectionInlineFormatState(0, any, all));
    EXPECT_TRUE(any && all);
    ASSERT_TRUE(viewport.TryGetSelectionFontSizeState(size, mixed));
    EXPECT_FALSE(mixed);
    // A range has no caret; a caret has a line position from the line's start.
    float position = 1;
    EXPECT_FALSE(viewport.TryGetCaretLinePosition(position));
    // The variable started at 1, so the 0 shows that a failed call resets its output instead of
    // leaving it alone.
    EXPECT_EQ(position, 0);
    viewport.BeginSelectionAt({ bold->Rect.Left + 0.1f, bold->Rect.Top + 1 }, false);
    // Begin and end share one point, which leaves a caret in front of the "b".
    viewport.EndSelectionAt({ bold->Rect.Left + 0.1f, bold->Rect.Top + 1 });
    // The line position is asked for only where the token knows the width of its line. It is then
    // the distance from the line's origin to the caret, here the left edge of the word, to within
    // a pixel.
    if (bold->LineAvailableWidth > 0) {
        ASSERT_TRUE(viewport.TryGetCaretLinePosition(position));
        EXPECT_NEAR(position, bold->Rect.Left - bold->LineOriginX, 1.0f);
    }
    // A new document drops the cached ids with it.
    Load(viewport, "<html><body><p>one</p></body></html>");
    // The vector still holds the ids of the former document, at least three. A size of 1 shows
    // that the call replaces the contents and does not append.
    ASSERT_TRUE(viewport.GetLogicalTextNodeIds(ids));
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(ViewportSelectionTest, TokenWalkRules)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    THtmlPaintItem text;
    text.Kind = mpiText;
    text.Rect = { 0, 0, 200, 20 };
    // The text item ends up with six tokens, of which four survive the walk: two words and two
    // breaks. The image without a source node and the empty token are dropped.
    text.TextTokens = { TextToken("One", { 0, 0, 30, 20 }, 5), TextToken("Two", { 30, 0, 60, 20 }, 5) };
    THtmlTextLayoutToken lineBreak = TextToken("", { 60, 0, 60, 20 }, 5);
    lineBreak.IsStructuralBreak = true;
    THtmlTextLayoutToken rtlBreak = lineBreak;
    rtlBreak.TextDirection = mtdRtl;
    THtmlTextLayoutToken anonymousImage = TextToken("", { 70, 0, 90, 20 }, 0);
    anonymousImage.Kind = mlrImage;
    THtmlTextLayoutToken empty = TextToken("", { 90, 0, 100, 20 }, 5);
    text.TextTokens.push_back(lineBreak);
    text.TextTokens.push_back(rtlBreak);
    text.TextTokens.push_back(anonymousImage);
    text.TextTokens.push_back(empty);
    // Copied after the last token was added, so it differs from the visible item in this one flag,
    // and its missing tokens can be put down to that flag alone.
    THtmlPaintItem hidden = text;
    hidden.VisibilityHidden = true;
    THtmlPaintItem rule;
    rule.Kind = mpiRule;
    rule.SourceNodeId = 7;
    rule.Rect = { 0, 30, 200, 30 };
    // Like the image above, a rule without a source node yields no token.
    THtmlPaintItem anonymousRule = rule;
    anonymousRule.SourceNodeId = 0;
    // Text without laid-out tokens and without a source node. The walk still makes one token out
    // of the whole item, so missing source ids drop images and rules but not text.
    THtmlPaintItem plain;
    plain.Kind = mpiText;
    plain.Text = "Plain";
    plain.Rect = { 0, 40, 50, 60 };
    viewport.FItems = { text, hidden, rule, anonymousRule, plain };
    // The items are set behind the viewport's back, so the token list must be marked stale by
    // hand; otherwise EnsureSelectionTokens would keep the list it has.
    viewport.InvalidateSelectionTokens();
    viewport.EnsureSelectionTokens();
    const auto& tokens = viewport.FSelectionTokens;
    // Four from the text item, none from the hidden one, one for the rule with a source node, none
    // for the anonymous rule, and one for the plain text.
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_TRUE(tokens[0].StartsTextBlock);
    EXPECT_FALSE(tokens[1].StartsTextBlock);
    // Zero-width breaks become 8 px objects, to the right (or left, right to left).
    EXPECT_EQ(tokens[2].Rect, (TRectF { 60, 0, 68, 20 }));
    EXPECT_TRUE(tokens[2].IsLineBreak && tokens[2].IsObject);
    // The break came in with an empty text and length 0. As an object it counts 1, so a position
    // can lie before or after it.
    EXPECT_EQ(tokens[2].SourceTextLength, 1);
    EXPECT_EQ(tokens[3].Rect, (TRectF { 52, 0, 60, 20 }));
    // A zero-height rule is 8 px high around its line.
    EXPECT_EQ(tokens[4].Rect, (TRectF { 0, 26, 200, 34 }));
    EXPECT_TRUE(tokens[4].IsObject && !tokens[4].IsImage);
    EXPECT_EQ(tokens[5].Text, "Plain");
    EXPECT_TRUE(tokens[5].StartsTextBlock);
    EXPECT_EQ(tokens[5].SourceNodeId, 0u);
    // The second Ensure must not build again: the count stays at 1 until the list is invalidated.
    EXPECT_EQ(viewport.SelectionTokenBuildCount(), 1u);
    viewport.EnsureSelectionTokens();
    EXPECT_EQ(viewport.SelectionTokenBuildCount(), 1u);

    // Select all in editable mode skips the plain item (no source node); a rebuild with
    // fewer tokens clamps the points; an empty list empties them.
    viewport.FEditable = true;
    viewport.SelectAll();
    // Token 4 is the rule and 1 the position after it; token 5, the plain text, is left out.
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 4, 1 }));
    viewport.FSelection = { { 0, 1 }, { 5, 4 } };
    viewport.FItems = { text };
    viewport.InvalidateSelectionTokens();
    viewport.EnsureSelectionTokens();
    // Four tokens remain, so index 5 becomes 3. That token is a break of length 1, so offset 4
    // becomes 1 as well: the offset is clamped against the new token and not the old one.
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 3, 1 }));
    viewport.FItems = { plain };
    viewport.InvalidateSelectionTokens();
    viewport.SelectAll();
    // The list holds one token, but it has no source node, so in editable mode nothing can be
    // selected. Outside editable mode the same call takes it whole, up to offset 5, the length of
    // "Plain".
    EXPECT_EQ(viewport.FSelection.Anchor, NoTextSelectionPoint());
    viewport.FEditable = false;
    viewport.SelectAll();
    EXPECT_EQ(viewport.FSelection.Active, (THtmlTextSelectionPoint { 0, 5 }));
    viewport.FItems.clear();
    viewport.InvalidateSelectionTokens();
    viewport.EnsureSelectionTokens();
    EXPECT_EQ(viewport.FSelection.Anchor, NoTextSelectionPoint());
    EXPECT_EQ(viewport.FSelection.Active, NoTextSelectionPoint());
}

// ---------------------------------------------------------------------------------------
// Links, fragments, queries

TEST_F(ViewportSelectionTest, FragmentScrollingFindsIdsNamesAndTop)
{
    THtmlViewerViewport viewport;
    viewport.resize(424, 160);
    viewport.show();
    std::string html = "<html><body>";
    // The paragraphs before the targets push them below the top, and those after them leave room
    // to scroll, so that different targets give different bar positions.
    for (int i = 0; i < 30; ++i)
        html += "<p>Filler paragraph " + std::to_string(i) + "</p>";
    html += "<h2 id=\"a+b\">Plus</h2><p id=\" spaced \">Spaced</p><p id=\"intro\">Intro</p>"
            "<div name=\"divname\">Div</div><p><a name=\"anchor\"></a>Anchored</p>";
    for (int i = 0; i < 30; ++i)
        html += "<p>More " + std::to_string(i) + "</p>";
    html += "<a name=\"last\"></a></body></html>";
    Load(viewport, html);
    QScrollBar* bar = viewport.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // A leading "#" is optional, and a plus sign stays a plus sign instead of turning into a
    // space. The escaped form below decodes to the same id and must land on the same position.
    ASSERT_TRUE(viewport.ScrollToHtmlFragment("#a+b"));
    const int plus = bar->value();
    EXPECT_GT(plus, 0);
    bar->setValue(0);
    EXPECT_TRUE(viewport.ScrollToHtmlFragment("a%2Bb"));
    EXPECT_EQ(bar->value(), plus);
    struct TCase {
        const char* Fragment;
        bool Found;
    };
    // Ids match case-sensitively. Blanks around an id in the document are dropped but decoded
    // blanks in the fragment are not, so "spaced" is found and "%20spaced%20" is not. A name
    // counts on an anchor, not on a div. Just one "#" is removed, a malformed escape finds
    // nothing, and neither does the final anchor, which has no content at or after it to scroll
    // to.
    const TCase cases[] = {
        { "a%20b", false }, { "Intro", false }, { "intro", true }, { "spaced", true }, { "%20spaced%20", false },
        { "divname", false }, { "anchor", true }, { "%zz", false }, { "##a+b", false }, { "last", false },
    };
    for (const TCase& c : cases) {
        // Starts from a position that no target has, so a miss can be told from a jump to the top:
        // the bar must still read 7.
        bar->setValue(7);
        EXPECT_EQ(viewport.ScrollToHtmlFragment(c.Fragment), c.Found) << c.Fragment;
        if (!c.Found)
            EXPECT_EQ(bar->value(), 7) << c.Fragment;
        else
            EXPECT_GT(bar->value(), plus) << c.Fragment;
    }
    // No element has the id "top"; these spellings mean the start of the page in themselves,
    // whatever their case.
    for (const char* top : { "", "#", "top", "#TOP" }) {
        bar->setValue(50);
        EXPECT_TRUE(viewport.ScrollToHtmlFragment(top)) << top;
        EXPECT_EQ(bar->value(), 0) << top;
    }
}

TEST_F(ViewportSelectionTest, FragmentTargetsFoundThroughSourceIdMarkers)
{
    THtmlViewerViewport viewport;
    viewport.resize(424, 160);
    viewport.show();
    // Nothing is laid out here, so the canvas gets its height by hand. Without it the scroll bar
    // would have no range and the positions expected below would be cut short.
    viewport.Canvas()->resize(400, 2000);
    // Re-serialised HTML: the scene knows the nodes only by the ids the markers carry.
    viewport.FHtml = "<html><body><p id=\"text\"><!-- velmora-layout-text-source-id= 4242 -->hello</p>"
                     "<div id=\"element\" data-vel-layout-source-id=\"777\">box</div>"
                     "<p id=\"bad\"><!--velmora-layout-text-source-id=0x12-->x</p></body></html>";
    THtmlPaintItem text;
    text.Kind = mpiText;
    text.Rect = { 0, 500, 100, 520 };
    // The token starts at 900 and its item at 500. The bar is expected at 900, so a text target is
    // found by its token and not by the box around it.
    text.TextTokens = { TextToken("hello", { 0, 900, 40, 920 }, 4242) };
    THtmlPaintItem box;
    box.Kind = mpiContainer;
    // Matches the number in the div's attribute. For a container the item's own node id and top
    // edge decide, giving 1200.
    box.SourceNodeId = 777;
    box.Rect = { 0, 1200, 100, 1300 };
    viewport.FItems = { text, box };
    QScrollBar* bar = viewport.verticalScrollBar();
    ASSERT_GE(bar->maximum(), 1200);
    EXPECT_TRUE(viewport.ScrollToHtmlFragment("text"));
    EXPECT_EQ(bar->value(), 900);
    EXPECT_TRUE(viewport.ScrollToHtmlFragment("element"));
    EXPECT_EQ(bar->value(), 1200);
    // A marker that is no decimal id names nothing; the walk goes on to the end.
    EXPECT_FALSE(viewport.ScrollToHtmlFragment("bad"));
}

TEST_F(ViewportSelectionTest, ClickActivatesTheLinkBeforeTheClickEventAndADragActivatesNothing)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    // The first href has blanks around it, which must be gone in the reported address.
    Load(viewport, "<html><body><p><a href=\"  https://example.com/report.pdf \" download=\"Bericht.pdf\">Bericht</a>"
                   " und <a href=\"https://example.com/other\">Anderes</a> <a href=\"   \">Leer</a></p></body></html>");
    const THtmlSelectableTextToken* report = FindToken(viewport, "Bericht");
    const THtmlSelectableTextToken* other = FindToken(viewport, "Anderes");
    ASSERT_TRUE(report && other);
    std::vector<std::string> events;
    viewport.FOnLinkActivate = [&](QObject* ASender, const THtmlViewerLinkActivation& ALink) {
        EXPECT_EQ(ASender, &viewport);
        // Both callbacks write to one list, so comparing it also checks that activation comes
        // before the click event.
        events.push_back("activate " + ALink.Href + " " + (ALink.HasDownloadAttribute ? "download " : "")
            + ALink.SuggestedFileName);
    };
    viewport.FOnLinkClick = [&](QObject*, const std::string& AHref) { events.push_back("click " + AHref); };
    THtmlViewerCanvas* canvas = viewport.Canvas();
    const QPointF at = Inside(report->Rect);
    // The release is one pixel lower than the press; so small a movement still counts as a click.
    Click(canvas, at, at + QPointF(0, 1));
    EXPECT_EQ(events, (std::vector<std::string> { "activate https://example.com/report.pdf download Bericht.pdf",
                          "click https://example.com/report.pdf" }));
    events.clear();
    // Six pixels within the same link are a drag: text gets selected and the link stays quiet.
    Click(canvas, { report->Rect.Left + 1, at.y() }, { report->Rect.Left + 7, at.y() });
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(viewport.GetSelectedText().empty());
    // Press on one link and release on another: neither is activated.
    Click(canvas, at, Inside(other->Rect));
    EXPECT_TRUE(events.empty());

    THtmlViewerLinkActivation link;
    TPointF point;
    ASSERT_TRUE(viewport.TryGetFirstLinkActivation(link, point));
    EXPECT_EQ(link.Href, "https://example.com/report.pdf");
    // The point returned with the link is the middle of its text horizontally, a place where a
    // click would hit it.
    EXPECT_FLOAT_EQ(point.X, (report->Rect.Left + report->Rect.Right) / 2);
    Load(viewport, "<html><body><p>Keine Links</p></body></html>");
    EXPECT_FALSE(viewport.TryGetFirstLinkActivation(link, point));
    // The point still held the earlier link's position, so the zeros show that a failed search
    // resets it.
    EXPECT_EQ(point.X, 0);
    EXPECT_EQ(point.Y, 0);
}

TEST_F(ViewportSelectionTest, SceneQueriesStopBeyondFortyLevels)
{
    THtmlViewerViewport viewport;
    THtmlPaintItem item;
    item.Kind = mpiText;
    item.SourceNodeId = 3;
    item.Rect = { 0, 10, 50, 30 };
    item.Url = "https://example.com/";
    const std::vector<THtmlPaintItem> items { item };
    std::string href;
    uint64_t node = 0;
    TPointF point;
    float top = 0;
    // The limit itself is still searched, one level more is not. The offset is added to the item's
    // own place: the middle of 10 and 30 is 20, plus 5 gives 25.
    EXPECT_TRUE(TryGetFirstLinkInItems(viewport, items, { 0, 5 }, href, node, point, MaxSceneQueryDepth));
    EXPECT_EQ(point.Y, 25);
    EXPECT_FALSE(TryGetFirstLinkInItems(viewport, items, { 0, 5 }, href, node, point, MaxSceneQueryDepth + 1));
    EXPECT_TRUE(TryGetTopOfNodesInItems(viewport, { 3 }, items, { 0, 5 }, top, MaxSceneQueryDepth));
    // The item's top of 10 plus the offset of 5.
    EXPECT_EQ(top, 15);
    EXPECT_FALSE(TryGetTopOfNodesInItems(viewport, { 3 }, items, { 0, 5 }, top, MaxSceneQueryDepth + 1));
    // With no nodes to look for, nothing is found, even at the default depth.
    EXPECT_FALSE(TryGetTopOfNodesInItems(viewport, {}, items, { 0, 0 }, top));
    THtmlSceneProbes text;
    THtmlSceneProbes images;
    CollectSceneProbes(viewport, items, { 0, 0 }, text, images, MaxSceneQueryDepth + 1);
    EXPECT_TRUE(text.empty());
}

// ---------------------------------------------------------------------------------------
// Dump and trace

TEST_F(ViewportSelectionTest, DumpOfANewViewportAndOfALoadedOneListsTheMembersInOrder)
{
    // The exact member sequence of the dump. ordered_json keeps the order of insertion, so moving
    // a member in the dump fails this test as much as adding or removing one.
    const std::vector<std::string> order { "sceneVersion", "htmlLength", "blockCount", "availableWidth",
        "contentHeight", "documentBackgroundColor", "allowRemoteImages", "lifecyclePhase", "dirtyFlags",
        "preloadHintCount", "preloadsQueued", "preloadsCompleted", "paintLayerCount", "paintChunkCount",
        "layoutKernelConstraintSpaceCount", "layoutKernelFragmentCount", "layoutFragmentCount", "layoutObjectCount",
        "fragmentTreeNodeCount", "dirtyFragmentCount", "dirtyLayoutObjectCount", "dirtyPaintChunkCount",
        "dirtyContextCount", "dirtyPaintLayerCount", "clipNodeCount", "effectNodeCount", "itemCount",
        "transformNodeCount", "items", "layoutKernelConstraintSpaces", "layoutKernelFragments",
        "layoutKernelBlockToFragment", "layoutKernelRootFragmentIndex", "layoutKernelEstimatedContentHeight",
        "layoutFragments", "layoutObjects", "fragmentTreeNodes", "paintChunks", "clipNodes", "effectNodes",
        "transformNodes", "paintLayers", "dirtyFragments", "stackingContexts", "stackingContextCount",
        "textProbeCount", "imageProbeCount", "textProbes", "imageProbes" };
    ASSERT_EQ(order.size(), 49u);
    const auto keys = [](const nlohmann::ordered_json& ADump) {
        std::vector<std::string> result;
        for (auto it = ADump.begin(); it != ADump.end(); ++it)
            result.push_back(it.key());
        return result;
    };
    THtmlViewerViewport viewport;
    const nlohmann::ordered_json empty = BuildSceneDumpJson(viewport);
    // A viewport that never loaded anything must still write the full set of members, so a reader
    // of the dump needs no special case for it.
    EXPECT_EQ(keys(empty), order);
    EXPECT_EQ(empty["sceneVersion"], 14);
    EXPECT_EQ(empty["htmlLength"], 0);
    EXPECT_EQ(empty["contentHeight"], 40);
    EXPECT_EQ(empty["lifecyclePhase"], "idle");
    EXPECT_EQ(empty["dirtyFlags"], "none");
    EXPECT_EQ(empty["stackingContextCount"], 0);
    EXPECT_EQ(empty["documentBackgroundColor"], "#FFFFFFFF");

    viewport.resize(624, 400);
    Load(viewport, "<html><body><p>Hallo <a href=\"https://example.com/\">Welt</a></p>"
                   "<img src=\"cid:a\" alt=\"Logo\" width=\"40\" height=\"20\"></body></html>");
    const nlohmann::ordered_json loaded = BuildSceneDumpJson(viewport);
    EXPECT_EQ(keys(loaded), order);
    EXPECT_GT(loaded["itemCount"].get<int>(), 0);
    // The count is a member of its own and must agree with the length of the array it describes.
    EXPECT_EQ(loaded["items"].size(), loaded["itemCount"].get<size_t>());
    EXPECT_GE(loaded["textProbeCount"].get<int>(), 1);
    EXPECT_EQ(loaded["imageProbeCount"], 1);
    EXPECT_EQ(loaded["imageProbes"][0]["imageAlt"], "Logo");
}

TEST_F(ViewportSelectionTest, StartupTraceIsPrivateAndFollowsNoSymbolicLink)
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders; a leftover from an earlier process with the same id is removed next.
    const std::filesystem::path root = std::filesystem::temp_directory_path()
        / ("velmora-trace-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "runtime");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string at once, because the pointer from getenv may no longer hold after the
    // setenv below.
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    const std::filesystem::path log = root / "runtime" / BootstrapTraceFileName;
    // Binary mode keeps the CR LF line ends as they are in the file, so they can be compared.
    const auto read = [](const std::filesystem::path& APath) {
        std::ifstream in(APath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    // A variable of nothing but blanks counts as switched off: no file may appear.
    setenv(BootstrapTraceVariable, "   ", 1);
    WriteUnitBootstrapTrace("blank");
    EXPECT_FALSE(std::filesystem::exists(log));

    setenv(BootstrapTraceVariable, "1", 1);
    WriteUnitBootstrapTrace("initialization-start");
    // The second call must append. The first event is looked for anywhere in the file, the second
    // right at its end.
    WriteUnitBootstrapTrace("initialization-done");
    const std::string text = read(log);
    EXPECT_NE(text.find("  uHtmlViewer  initialization-start\r\n"), std::string::npos) << text;
    // 36 is the length of the expected ending: 2 blanks, 11 letters, 2 blanks, 19 characters of
    // the event and CR LF.
    EXPECT_EQ(text.substr(text.size() - 36), "  uHtmlViewer  initialization-done\r\n");
    ASSERT_GE(text.size(), 23u);
    // A line starts with a date and time of 23 characters; the dash after the four-digit year and
    // the point before the fraction of a second are sampled.
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[19], '.');
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another user's planted link is not written through.
    std::filesystem::remove(log);
    // The temporary stream closes at the end of the statement, so "keep" is in the file before the
    // link to it takes the trace's name.
    std::ofstream(root / "victim") << "keep";
    std::filesystem::create_symlink(root / "victim", log);
    WriteUnitBootstrapTrace("attack");
    EXPECT_EQ(read(root / "victim"), "keep");

    unsetenv(BootstrapTraceVariable);
    if (savedRuntime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    std::filesystem::remove_all(root);
}

TEST_F(ViewportSelectionTest, LayoutStartupTraceSharesTheViewersPrivateFile)
{
    // Worked out before TMPDIR is changed further down, since temp_directory_path reads that
    // variable.
    const std::filesystem::path root = std::filesystem::temp_directory_path()
        / ("velmora-layout-trace-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::create_directories(root / "shared");
    // Notes whether the variable existed as well as its value, so one that was set but empty can
    // be told from one that was not set.
    const auto saved = [](const char* AName) {
        const char* value = std::getenv(AName);
        return std::pair<bool, std::string>(value != nullptr, value ? value : "");
    };
    const auto savedRuntime = saved("XDG_RUNTIME_DIR");
    const auto savedTmp = saved("TMPDIR");
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    // A FIFO planted under the trace's name in the shared temporary folder: a writer that
    // opened it there would wait for a reader for ever.
    setenv("TMPDIR", (root / "shared").c_str(), 1);
    ASSERT_EQ(::mkfifo((root / "shared" / BootstrapTraceFileName).c_str(), 0666), 0);
    setenv(BootstrapTraceVariable, "1", 1);

    // Two different writers, one for the layout and one for the viewer, must end up in the same
    // file, one after the other, each under its own unit name.
    WriteBootstrapTrace("layout-event");
    WriteUnitBootstrapTrace("viewer-event");
    std::ifstream in(root / "runtime" / BootstrapTraceFileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    const size_t layoutLine = lines.find("  uHtmlViewerLayout  layout-event\r\n");
    EXPECT_NE(layoutLine, std::string::npos) << lines;
    EXPECT_GT(lines.find("  uHtmlViewer  viewer-event\r\n"), layoutLine) << lines;

    // A FIFO in the private folder is left alone too.
    std::filesystem::remove(root / "runtime" / BootstrapTraceFileName);
    ASSERT_EQ(::mkfifo((root / "runtime" / BootstrapTraceFileName).c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits until someone reads from it. That this call
    // returns at all is part of the check, besides the FIFO still being there.
    WriteBootstrapTrace("not-written");
    EXPECT_TRUE(std::filesystem::is_fifo(root / "runtime" / BootstrapTraceFileName));

    unsetenv(BootstrapTraceVariable);
    // The environment belongs to the whole process, so it is put back for the tests that follow; a
    // variable that did not exist before is removed rather than set to empty.
    for (const auto& [name, value] : {std::pair("XDG_RUNTIME_DIR", savedRuntime), std::pair("TMPDIR", savedTmp)}) {
        if (value.first)
            setenv(name, value.second.c_str(), 1);
        else
            unsetenv(name);
    }
    std::filesystem::remove_all(root);
}
