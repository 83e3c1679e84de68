// Form controls in a viewer control offscreen: a mail with a form is shown by THtmlViewer,
// clicks and Qt key events on its canvas change the form state, submissions and invalid
// controls reach the host's events (and a cancelling script listener keeps them back),
// the text-field editing model, the painted geometry of the control kinds and of the
// validation bubble, and the select pop-up.

#include "RecordingCanvas.h"
#include "ViewerWidgetTestSupport.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/ItemPainting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;

namespace {

class ViewportFormControlsTest : public HtmlViewerTests::TViewerWidgetTest {
protected:
    void SetUp() override
    {
        HtmlViewerTests::TViewerWidgetTest::SetUp();
        if (IsSkipped())
            return;
        FViewer = std::make_unique<THtmlViewer>();
        FViewer->resize(600, 500);
        FViewer->SetOnFormSubmit(
            [this](QObject*, const THtmlViewerFormSubmission& ASubmission) { FSubmissions.push_back(ASubmission); });
        FViewer->SetOnFormInvalid([this](QObject*, const THtmlViewerFormControlSnapshot& AControl, bool& APrevent) {
            FInvalid.push_back(AControl.Name);
            APrevent = FPreventInvalid.count(AControl.Name) != 0;
        });
        FViewer->SetOnFormFileRequest([this](QObject*, const THtmlViewerFormControlSnapshot& AControl) {
            FFileRequests.push_back(AControl.Name);
        });
    }
    void TearDown() override
    {
        SetSelectTypeAheadClock(nullptr);
        FViewer.reset();
        HtmlViewerTests::TViewerWidgetTest::TearDown();
    }

    void Load(const std::string& AHtml)
    {
        THtmlViewerViewport& viewport = *FViewer->Viewport();
        FViewer->LoadPreparedHtml(AHtml, *BuildHtmlLayoutCached(AHtml, viewport.GetDocumentViewportWidth()));
    }
    THtmlViewerViewport& Viewport() { return *FViewer->Viewport(); }
    QWidget* Canvas() { return Viewport().Canvas(); }

    // The scene item of the control named AName.
    THtmlPaintItem Item(const std::string& AName)
    {
        for (const THtmlPaintItem& item : Viewport().FItems) {
            THtmlViewerFormControlSnapshot control;
            if (IsFormControlItem(item) && Viewport().FFormState->TryGetControl(item.SourceNodeId, control)
                && control.Name == AName)
                return item;
        }
        ADD_FAILURE() << "no control item " << AName;
        return {};
    }
    THtmlViewerFormControlSnapshot Control(const std::string& AName)
    {
        THtmlViewerFormControlSnapshot control;
        Viewport().FFormState->TryGetControl(Item(AName).SourceNodeId, control);
        return control;
    }
    static TPointF Centre(const THtmlPaintItem& AItem)
    {
        return { (AItem.Rect.Left + AItem.Rect.Right) / 2, (AItem.Rect.Top + AItem.Rect.Bottom) / 2 };
    }
    void Click(TPointF APoint, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        const QPointF point(APoint.X, APoint.Y);
        QMouseEvent press(
            QEvent::MouseButtonPress, point, Canvas()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton, AModifiers);
        QCoreApplication::sendEvent(Canvas(), &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, point, Canvas()->mapToGlobal(point), Qt::LeftButton, Qt::NoButton, AModifiers);
        QCoreApplication::sendEvent(Canvas(), &release);
    }
    void Click(const std::string& AName) { Click(Centre(Item(AName))); }
    // One key event on the canvas; true when the canvas took it.
    bool Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier, const QString& AText = {})
    {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers, AText);
        event.ignore();
        QCoreApplication::sendEvent(Canvas(), &event);
        return event.isAccepted();
    }
    void Type(const QString& AText)
    {
        for (const QChar c : AText)
            Key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : 0, Qt::NoModifier, QString(c));
    }
    void Paste(const QString& AText)
    {
        QGuiApplication::clipboard()->setText(AText);
        Key(Qt::Key_V, Qt::ControlModifier);
    }

    std::unique_ptr<THtmlViewer> FViewer;
    std::vector<THtmlViewerFormSubmission> FSubmissions;
    std::vector<std::string> FInvalid;
    std::set<std::string> FPreventInvalid;
    std::vector<std::string> FFileRequests;
};

const std::string SearchForm = "<body style='margin:0'><form action='https://example.test/s'>"
                               "<p><input name=q value='' style='width:200px'> "
                               "<input type=checkbox name=k> "
                               "<select name=c><option>red<option>green<option>blue</select> "
                               "<input type=file name=f> <input type=submit name=go value=Go></p></form></body>";

TEST_F(ViewportFormControlsTest, ClicksAndKeysOnTheCanvasFillTheFormAndASubmitReachesTheHostOnly)
{
    Load(SearchForm);
    // The hand over controls that act on a click, the text cursor over a field.
    const auto hover = [&](const std::string& AName) {
        const TPointF at = Centre(Item(AName));
        const QPointF point(at.X, at.Y);
        QMouseEvent move(QEvent::MouseMove, point, Canvas()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(Canvas(), &move);
        return Canvas()->cursor().shape();
    };
    EXPECT_EQ(hover("k"), Qt::PointingHandCursor);
    EXPECT_EQ(hover("q"), Qt::IBeamCursor);
    Click("q");
    EXPECT_EQ(Viewport().FActiveFormControlNodeId, Item("q").SourceNodeId);
    Type("ab");
    Key(Qt::Key_Space, Qt::NoModifier, " ");
    Type("c");
    EXPECT_EQ(Control("q").Value, "ab c");
    Click("k");
    EXPECT_TRUE(Control("k").Checked);
    // Space on the focused checkbox toggles it back.
    EXPECT_TRUE(Key(Qt::Key_Space, Qt::NoModifier, " "));
    EXPECT_FALSE(Control("k").Checked);
    Click("k");
    // The drop-down: Down on the closed select moves the choice.
    Click("c");
    EXPECT_TRUE(FViewer->IsFormSelectPopupOpen(Item("c").SourceNodeId));
    Key(Qt::Key_Escape);
    EXPECT_FALSE(FViewer->IsFormSelectPopupOpen(0));
    Key(Qt::Key_Down);
    EXPECT_EQ(Control("c").Value, "green");
    // A file control asks the host.
    Click("f");
    EXPECT_EQ(FFileRequests, std::vector<std::string>({ "f" }));
    ASSERT_TRUE(FSubmissions.empty());
    Click("go");
    ASSERT_EQ(FSubmissions.size(), 1u);
    EXPECT_EQ(FSubmissions[0].Action, "https://example.test/s");
    EXPECT_EQ(FSubmissions[0].Method, hfmGet);
    EXPECT_EQ(FSubmissions[0].QueryString, "q=ab+c&k=on&c=green&f=&go=Go");
    // Enter in the text field submits implicitly, as the form's first submit button.
    Click("q");
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_EQ(FSubmissions.size(), 2u);
    EXPECT_EQ(FSubmissions[1].QueryString, "q=ab+c&k=on&c=green&f=&go=Go");
}

TEST_F(ViewportFormControlsTest, InvalidControlsAreReportedToTheHostAndTheFirstUnpreventedGetsTheBubble)
{
    Load("<body style='margin:0'><form action=/x><p><input name=a required> <input name=b required> "
         "<button name=s>Send</button></p></form></body>");
    Click("s");
    EXPECT_TRUE(FSubmissions.empty());
    EXPECT_EQ(FInvalid, std::vector<std::string>({ "a", "b" }));
    THtmlViewerFormControlSnapshot reported;
    TRectF bubble;
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "a");
    EXPECT_EQ(Viewport().FActiveFormControlNodeId, reported.NodeId);
    EXPECT_NEAR(bubble.Top, Item("a").Rect.Bottom + 6, 0.01);
    EXPECT_NEAR(bubble.Height(), 48, 0.01);
    // The host keeps the first one quiet: the second is reported.
    FInvalid.clear();
    FPreventInvalid = { "a" };
    Click("s");
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "b");
    // A key for a control clears the bubble; filling both lets the form go.
    Click("a");
    EXPECT_FALSE(FViewer->TryGetFormValidationMessage(reported, bubble));
    Type("x");
    Click("b");
    Type("y");
    Click("s");
    ASSERT_EQ(FSubmissions.size(), 1u);
    EXPECT_EQ(FSubmissions[0].QueryString, "a=x&b=y&s=");
}

TEST_F(ViewportFormControlsTest, AReportedControlOutOfSightIsScrolledTo)
{
    FViewer->show();
    FViewer->resize(600, 200);
    Load("<body style='margin:0'><form action=/x><p><button name=s>Send</button></p><div style='height:900px'></div>"
         "<p><input name=far required></p></form></body>");
    QScrollBar* bar = Viewport().verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    Click("s");
    EXPECT_EQ(FInvalid, std::vector<std::string>({ "far" }));
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), static_cast<int>(Item("far").Rect.Top - 12)));
    EXPECT_GT(bar->value(), 0);
    // When every invalid control is kept quiet, nothing is reported and nothing scrolls.
    bar->setValue(0);
    FPreventInvalid = { "far" };
    Click("s");
    THtmlViewerFormControlSnapshot reported;
    TRectF bubble;
    EXPECT_FALSE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ViewportFormControlsTest, AScriptListenerThatCancelsSubmitOrInvalidIsHonoured)
{
    FViewer->SetEnableJavaScriptEngine(true);
    // Every load of the form state registers the page's listeners again.
    std::vector<std::string> dispatched;
    auto& runtime = Viewport().FFormState->ScriptEventRuntime();
    runtime.SetDispatchObserver(
        [&](const THtmlViewerDomEventResult& AResult) { dispatched.push_back(AResult.EventType); });
    Load("<body style='margin:0'><form action=/x><p><input id=a name=a required> <input id=b name=b required> "
         "<input type=submit name=s></p></form><script>"
         "document.addEventListener('submit', function (e) { e.preventDefault(); });"
         "const first = document.getElementById('a');"
         "first.addEventListener('invalid', (event) => { event.preventDefault(); });"
         "</script></body>");
    ASSERT_EQ(runtime.ListenerCount(), 2);
    Click("s");
    THtmlViewerFormControlSnapshot reported;
    TRectF bubble;
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "b");
    EXPECT_EQ(std::count(dispatched.begin(), dispatched.end(), "invalid"), 2);
    Click("a");
    Type("1");
    Click("b");
    Type("2");
    Click("s");
    EXPECT_EQ(std::count(dispatched.begin(), dispatched.end(), "submit"), 1);
    EXPECT_TRUE(FSubmissions.empty());
}

TEST_F(ViewportFormControlsTest, ListenerBodiesCancelTheSubmitAndSetTheValidityMessage)
{
    FViewer->SetEnableJavaScriptEngine(true);
    const std::string page = "<body style='margin:0'><form id=f action=/x><p><input id=n name=n> <input id=o name=o> "
                             "<input type=submit name=s></p></form><script>\n"
                             "const form = document.getElementById('f');\n"
                             "form.addEventListener('submit', (e) => { e.preventDefault(); });\n"
                             "const name = document.querySelector('#n');\n"
                             "name.addEventListener('input', function (e) {\n"
                             "  if (e.type === 'input') { e.target.setCustomValidity('Too short'); }\n"
                             "});\n"
                             "const other = document.getElementById('o');\n"
                             "other.addEventListener('ready', (e) => { e.target.setCustomValidity('Not ready'); });\n"
                             "other.addEventListener('input', (e) => { e.target.setCustomValidity(''); });\n"
                             "other.dispatchEvent(new Event('ready'));\n"
                             "</script></body>";
    Load(page);
    ASSERT_EQ(Viewport().FFormState->ScriptEventRuntime().ListenerCount(), 4);
    // The start-up dispatch's message is on its control right after loading.
    THtmlViewerFormControlSnapshot reported;
    ASSERT_TRUE(Viewport().FFormState->TryGetControl(Item("o").SourceNodeId, reported));
    EXPECT_EQ(reported.ValidationMessage, "Not ready");
    TRectF bubble;
    Click("s");
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "o");
    EXPECT_EQ(reported.ValidationMessage, "Not ready");
    // Typing clears it; the form is valid and the submit listener cancels the submit.
    Click("o");
    Type("x");
    Click("s");
    EXPECT_FALSE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_TRUE(FSubmissions.empty());

    Click("n");
    Type("ab");
    ASSERT_TRUE(Viewport().FFormState->TryGetControl(Item("n").SourceNodeId, reported));
    EXPECT_EQ(reported.ValidationMessage, "Too short");
    Click("s");
    EXPECT_TRUE(FSubmissions.empty());
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "n");
    EXPECT_EQ(reported.ValidationMessage, "Too short");

    // With the engine off, as for mail, the same page registers nothing and submits.
    FViewer->SetEnableJavaScriptEngine(false);
    Load(page);
    EXPECT_EQ(Viewport().FFormState->ScriptEventRuntime().ListenerCount(), 0);
    Click("s");
    EXPECT_EQ(FSubmissions.size(), 1u);
}

// Listeners that hand the event to helper functions of the page: the helpers' code runs
// in the listener, so typing shows the helper's message and the submit stays cancelled.
TEST_F(ViewportFormControlsTest, HelperCallsInListenersSetTheMessageAndCancelTheSubmit)
{
    FViewer->SetEnableJavaScriptEngine(true);
    const std::string page = "<body style='margin:0'><form id=f action=/x><p><input id=n name=n> "
                             "<input type=submit name=s></p></form><script>\n"
                             "function check(ev) { if (ev.type === 'input') { ev.target.setCustomValidity('Too short'); } }\n"
                             "function stop(ev) { ev.preventDefault(); }\n"
                             "document.getElementById('n').addEventListener('input', (e) => { check(e); });\n"
                             "document.getElementById('f').addEventListener('submit', (e) => { stop(e); });\n"
                             "</script></body>";
    Load(page);
    ASSERT_EQ(Viewport().FFormState->ScriptEventRuntime().ListenerCount(), 2);
    // Without a message the form is valid, and the helper cancels its submission.
    Click("s");
    EXPECT_TRUE(FSubmissions.empty());
    THtmlViewerFormControlSnapshot reported;
    TRectF bubble;
    EXPECT_FALSE(FViewer->TryGetFormValidationMessage(reported, bubble));
    Click("n");
    Type("ab");
    Click("s");
    ASSERT_TRUE(FViewer->TryGetFormValidationMessage(reported, bubble));
    EXPECT_EQ(reported.Name, "n");
    EXPECT_EQ(reported.ValidationMessage, "Too short");
    EXPECT_TRUE(FSubmissions.empty());
}

TEST_F(ViewportFormControlsTest, TextFieldEditingThroughKeyEvents)
{
    Load("<body style='margin:0'><form><p><input name=m maxlength=5 value=abcd> <input name=t value='one two'> "
         "<input type=password name=p value=secret> <input name=e value='' readonly></p></form></body>");
    QClipboard* clipboard = QGuiApplication::clipboard();
    THtmlViewerViewport& viewport = Viewport();
    // MaxLength 5 with four characters: one of three pasted characters fits ...
    Click("m");
    Key(Qt::Key_End);
    Paste("xyz");
    EXPECT_EQ(Control("m").Value, "abcdx");
    // ... and with two characters selected all three do.
    FViewer->SetFormControlValue(Item("m").SourceNodeId, "abcd");
    Key(Qt::Key_End);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Paste("xyz");
    EXPECT_EQ(Control("m").Value, "abxyz");
    // A character outside the BMP that would only half fit is left out whole.
    FViewer->SetFormControlValue(Item("m").SourceNodeId, "abcd");
    Key(Qt::Key_End);
    Paste(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(Control("m").Value, "abcd");
    EXPECT_EQ(viewport.FFieldCaret, 4);
    // CR LF between two letters becomes one space.
    Click("t");
    Key(Qt::Key_A, Qt::ControlModifier);
    Paste("a\r\nb");
    EXPECT_EQ(Control("t").Value, "a b");
    // Ctrl+Left steps by words.
    FViewer->SetFormControlValue(Item("t").SourceNodeId, "one two");
    Key(Qt::Key_End);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(viewport.FFieldCaret, 4);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(viewport.FFieldCaret, 0);
    // Left with a selection collapses it to its start.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Left);
    EXPECT_EQ(viewport.FFieldCaret, 0);
    EXPECT_EQ(viewport.FFieldAnchor, 0);
    // A pair typed in one event and one typed as two events; Right steps over a pair,
    // Backspace removes one whole.
    FViewer->SetFormControlValue(Item("t").SourceNodeId, "ab");
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    Key(0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
    const QString pair = QString::fromUtf8("\xF0\x9F\x8E\x89");
    Key(0, Qt::NoModifier, QString(pair.at(0)));
    Key(0, Qt::NoModifier, QString(pair.at(1)));
    EXPECT_EQ(Control("t").Value,
        "a\xF0\x9F\x98\x80\xF0\x9F\x8E\x89"
        "b");
    EXPECT_EQ(viewport.FFieldCaret, 5);
    Key(Qt::Key_Home);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(viewport.FFieldCaret, 3);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Control("t").Value,
        "a\xF0\x9F\x8E\x89"
        "b");
    EXPECT_EQ(viewport.FFieldCaret, 1);
    // Ctrl+C in a password field copies nothing and is still taken.
    clipboard->setText("before");
    Click("p");
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Key(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(clipboard->text().toStdString(), "before");
    // In a plain field it copies the selection.
    Click("t");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdString(),
        "a\xF0\x9F\x8E\x89"
        "b");
    // Typing into a read-only field changes nothing and is still handled.
    Click("e");
    EXPECT_TRUE(Key(Qt::Key_Z, Qt::NoModifier, "z"));
    EXPECT_EQ(Control("e").Value, "");
}

TEST_F(ViewportFormControlsTest, ComposedTextAndMouseSelectionInAField)
{
    Load("<body style='margin:0'><form><p><input name=t value='hello world' style='width:400px'> "
         "<textarea name=n></textarea></p></form></body>");
    Click("t");
    // Text committed by the input method goes into the field at its caret.
    QInputMethodEvent commit;
    commit.setCommitString("!");
    QCoreApplication::sendEvent(Canvas(), &commit);
    EXPECT_EQ(Control("t").Value, "hello world!");
    EXPECT_EQ(Viewport().FFieldScroll, 0);
    // A double click selects the word under the pointer.
    const THtmlPaintItem item = Item("t");
    const TRectF text = GetFormFieldTextRect(item);
    const float y = (text.Top + text.Bottom) / 2;
    const auto xAt = [&](const char* APrefix) { return text.Left + MeasureFormFieldText(item, APrefix); };
    const QPointF inHello(xAt("he"), y);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, inHello, Canvas()->mapToGlobal(inHello), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &doubleClick);
    EXPECT_EQ(GetFieldSelectedText(Viewport()), "hello");
    // A press and a drag select from the press to the pointer.
    const QPointF start(xAt("h"), y);
    QMouseEvent press(
        QEvent::MouseButtonPress, start, Canvas()->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &press);
    const QPointF end(xAt("hello w"), y);
    QMouseEvent move(QEvent::MouseMove, end, Canvas()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &move);
    QMouseEvent release(
        QEvent::MouseButtonRelease, end, Canvas()->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Canvas(), &release);
    EXPECT_EQ(GetFieldSelectedText(Viewport()), "ello w");
    EXPECT_FALSE(Viewport().FFieldDragging);
    // A textarea takes typed text, Enter and Backspace at the end of its value.
    Click("n");
    Type("ab");
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    Type("c");
    Key(Qt::Key_Backspace);
    Type("d");
    EXPECT_EQ(Control("n").Value, "ab\nd");
}

TEST_F(ViewportFormControlsTest, FormHandlersStayWithTheControlWhenViewportsAreExchanged)
{
    THtmlViewer other;
    THtmlViewerViewport* mine = FViewer->Viewport();
    FViewer->ExchangeViewportWith(&other);
    ASSERT_NE(FViewer->Viewport(), mine);
    EXPECT_TRUE(FViewer->Viewport()->FOnFormSubmit);
    EXPECT_TRUE(FViewer->Viewport()->FOnFormInvalid);
    EXPECT_TRUE(FViewer->Viewport()->FOnFormFileRequest);
    EXPECT_FALSE(other.Viewport()->FOnFormSubmit);
    FViewer->ExchangeViewportWith(&other);
}

TEST_F(ViewportFormControlsTest, TheCaretOfAFocusedFieldAndTheBubbleArePaintedOverTheScene)
{
    Load("<body style='margin:0'><form><p><input name=t placeholder='Your name' style='width:300px'> "
         "<input name=r required> <input type=submit name=s></p></form></body>");
    FViewer->show();
    QApplication::setActiveWindow(FViewer.get());
    Canvas()->setFocus();
    QCoreApplication::processEvents();
    if (!Canvas()->hasFocus())
        GTEST_SKIP() << "the offscreen platform gave the canvas no focus";
    Click("t");
    const THtmlPaintItem item = Item("t");
    const TRectF text = GetFormFieldTextRect(item);
    const auto caretX = [&] {
        TRecordingCanvas canvas;
        Viewport().FCaretVisible = true;
        PaintFormFieldCaret(Viewport(), canvas);
        const auto lines = canvas.Of("line");
        return lines.size() == 1 ? lines[0].Rect.Left : -1.0f;
    };
    // The placeholder does not move the caret.
    EXPECT_NEAR(caretX(), std::round(text.Left) + 0.5f, 0.01);
    Type("ab");
    EXPECT_NEAR(caretX(), std::round(text.Left + MeasureFormFieldText(item, "ab")) + 0.5f, 0.01);
    // With a selection no caret is drawn.
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(caretX(), -1.0f);
    // The bubble of the reported control: a dark rounded box with the message in white.
    Click("s");
    TRecordingCanvas canvas;
    PaintFormValidationBubble(Viewport(), canvas);
    const auto rects = canvas.Of("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Color, FormBubbleFillColor);
    EXPECT_NEAR(rects[0].Radius, 4, 0.01);
    ASSERT_FALSE(canvas.Of("text").empty());
    EXPECT_EQ(canvas.Of("text")[0].Color, 0xFFFFFFFFu);
    EXPECT_NEAR(canvas.Of("text")[0].FontSize, 12, 0.01);
}

TEST_F(ViewportFormControlsTest, WordAndCharacterStepsAndFieldLimits)
{
    const std::u16string text = u"ab \U0001F600c";
    EXPECT_EQ(StepFieldCaret(text, 3, true), 5);
    EXPECT_EQ(StepFieldCaret(text, 5, false), 3);
    EXPECT_EQ(FindFieldWordBoundary(u"one two", 7, false), 4);
    EXPECT_EQ(FindFieldWordBoundary(u"one two", 0, true), 3);
    EXPECT_TRUE(IsFieldWordChar(u'_'));
    EXPECT_TRUE(IsFieldWordChar(u'\u00E9'));
    EXPECT_FALSE(IsFieldWordChar(u'-'));
}

// ---------------------------------------------------------------------------------------
// Painting

TEST_F(ViewportFormControlsTest, ControlKindsPaintFromTheirState)
{
    Load("<body style='margin:0'><form><p><input type=checkbox name=sw switch checked style='width:20px;height:20px'> "
         "<input type=checkbox name=cb checked> <input type=radio name=r checked> "
         "<input name=d disabled value=off> <select name=s><option>one<option>two</select></p></form></body>");
    const auto paint = [&](const std::string& AName) {
        TRecordingCanvas canvas;
        PaintTextItem(Viewport(), canvas, Item(AName));
        return canvas;
    };
    // The switch: 1.7 times its height wide when narrower than 1.4 times it; the knob on
    // the right when on.
    const THtmlPaintItem sw = Item("sw");
    const TRecordingCanvas switchCanvas = paint("sw");
    const auto rects = switchCanvas.Of("rect");
    ASSERT_GE(rects.size(), 2u);
    EXPECT_NEAR(rects[0].Rect.Width(), sw.Rect.Height() * 1.7f, 0.01);
    EXPECT_EQ(rects[0].Color, FormSwitchOnColor);
    EXPECT_NEAR(rects[1].Rect.Right, rects[0].Rect.Right - 3, 0.01);
    // A checked checkbox draws its tick, a checked radio its dot.
    EXPECT_EQ(paint("cb").Of("line").size(), 2u);
    const auto radio = paint("r").Of("rect");
    ASSERT_EQ(radio.size(), 2u);
    EXPECT_EQ(radio[1].Color, FormAccentColor);
    // A disabled control is drawn at 0.45.
    const TRecordingCanvas disabled = paint("d");
    ASSERT_FALSE(disabled.Of("text").empty());
    EXPECT_NEAR(disabled.Of("text")[0].CanvasOpacity, 0.45, 0.001);
    EXPECT_NEAR(paint("cb").Of("rect")[0].CanvasOpacity, 1, 0.001);
    // A drop-down shows its value and its arrow, which turns while the pop-up is open.
    const auto texts = paint("s").Of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text, "one");
    EXPECT_EQ(texts[1].Text, "\u25BC");
    OpenSelectPopup(Viewport(), Item("s").SourceNodeId);
    EXPECT_EQ(paint("s").Of("text")[1].Text, "\u25B2");
    // A disabled control cannot be the first control.
    THtmlViewerFormControlSnapshot first;
    TPointF point;
    EXPECT_FALSE(FViewer->TryGetFirstFormControl(FormControlKinds({ hfckText }), first, point));
    EXPECT_TRUE(FViewer->TryGetFirstFormControl(FormControlKinds({ hfckRadio }), first, point));
    EXPECT_EQ(first.Name, "r");
}

TEST_F(ViewportFormControlsTest, TheBubbleIsSizedByItsMessageAndGoesAboveAControlAtTheBottom)
{
    Load("<body style='margin:0'><form><p><input name=a></p><div style='height:300px'></div>"
         "<p><input name=z></p></form></body>");
    const uint64_t a = Item("a").SourceNodeId;
    const uint64_t z = Item("z").SourceNodeId;
    TRectF rect;
    ASSERT_TRUE(TryGetFormValidationBubbleRect(Viewport(), a, "0123456789", rect));
    EXPECT_NEAR(rect.Width(), 140, 0.01);
    ASSERT_TRUE(TryGetFormValidationBubbleRect(Viewport(), a, std::string(200, 'x'), rect));
    EXPECT_NEAR(rect.Width(), 360, 0.01);
    EXPECT_NEAR(rect.Top, Item("a").Rect.Bottom + 6, 0.01);
    // Near the bottom of the canvas, with room above: above the control.
    ASSERT_TRUE(TryGetFormValidationBubbleRect(Viewport(), z, "Bitte ausfuellen", rect));
    EXPECT_NEAR(rect.Top, Item("z").Rect.Top - 54, 0.01);
    // A narrow viewer keeps the bubble inside its width.
    Viewport().resize(200, 500);
    ASSERT_TRUE(TryGetFormValidationBubbleRect(Viewport(), a, std::string(200, 'x'), rect));
    EXPECT_NEAR(rect.Width(), Viewport().GetDocumentViewportWidth() - 8, 0.01);
}

// ---------------------------------------------------------------------------------------
// Select pop-up

TEST_F(ViewportFormControlsTest, PopUpSizeKeysTypeAheadAndEscape)
{
    Load("<body style='margin:0'><form><p><select name=three><option>Apple<option "
         "selected>Banana<option>Cherry</select> "
         "<select name=grouped><optgroup label=Fruit><option>Fig</optgroup><option>Kiwi</select> "
         "<select name=many>"
        +
        [] {
            std::string options;
            for (int i = 0; i < 20; ++i)
                options += "<option>" + std::string(i % 2 ? "Beta " : "Alpha ") + std::to_string(i);
            return options;
        }()
        + "</select></p></form></body>");
    float width = 0;
    float height = 0;
    Click("three");
    ASSERT_TRUE(TryGetSelectPopupSize(Viewport(), width, height));
    EXPECT_NEAR(height, 77, 0.01);
    EXPECT_GE(width, 90);
    // Moving the highlight and leaving with Esc returns it to the chosen option.
    Key(Qt::Key_Down);
    EXPECT_EQ(Control("three").ActiveOptionIndex, 2);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(FViewer->IsFormSelectPopupOpen(0));
    EXPECT_EQ(Control("three").ActiveOptionIndex, 1);
    EXPECT_EQ(Control("three").Value, "Banana");
    // Enter picks the highlighted option.
    Click("three");
    Key(Qt::Key_Up);
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(Control("three").Value, "Apple");
    // A group header adds its row; a click on it picks nothing.
    Click("grouped");
    ASSERT_TRUE(TryGetSelectPopupSize(Viewport(), width, height));
    EXPECT_NEAR(height, 2 * 25 + 21 + 2, 0.01);
    EXPECT_FALSE(SelectPopupOptionAt(Viewport(), { 10, 10 }, width));
    EXPECT_TRUE(FViewer->IsFormSelectPopupOpen(0));
    EXPECT_TRUE(SelectPopupOptionAt(Viewport(), { 10, 1 + 21 + 25 + 5 }, width));
    EXPECT_EQ(Control("grouped").Value, "Kiwi");
    EXPECT_FALSE(FViewer->IsFormSelectPopupOpen(0));
    // Twenty options show eight rows; End scrolls to the last eight.
    Click("many");
    EXPECT_EQ(Viewport().FOpenSelectVisibleOptionCount, 8);
    Key(Qt::Key_End);
    EXPECT_EQ(Viewport().FOpenSelectTopOptionIndex, 12);
    Key(Qt::Key_Escape);
    // Type-ahead on the closed select: one letter again and again steps through the
    // options that start with it, two letters search both, a pause starts anew.
    int64_t now = 1000;
    SetSelectTypeAheadClock([&] { return now; });
    Click("three");
    Key(Qt::Key_Escape);
    FViewer->SelectFormControlOption(Item("many").SourceNodeId, 0, false, false, false);
    Click("many");
    Key(Qt::Key_Escape);
    Key(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(Control("many").Value, "Beta 1");
    now += 100;
    Key(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(Control("many").Value, "Beta 3");
    now += 1001;
    Key(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(Control("many").Value, "Alpha 4");
    now += 100;
    Key(Qt::Key_L, Qt::NoModifier, "l");
    EXPECT_EQ(Control("many").Value, "Alpha 4");
    // Nothing matches: nothing changes, the key is still taken.
    now += 2000;
    EXPECT_TRUE(Key(Qt::Key_Q, Qt::NoModifier, "q"));
    EXPECT_EQ(Control("many").Value, "Alpha 4");
}

TEST_F(ViewportFormControlsTest, ListBoxClicksAndTheShownPopUpWidget)
{
    FViewer->show();
    Load("<body style='margin:0'><form><p><select name=l multiple size=3><option>a<option>b<option>c</select> "
         "<select name=d><option>x<option>y</select></p></form></body>");
    // Rows of a list box: a click picks one, Ctrl adds another.
    const THtmlPaintItem list = Item("l");
    const float row = (list.Rect.Height() - 4) / 3;
    Click(TPointF { list.Rect.Left + 10, list.Rect.Top + 2 + row * 0.5f });
    Click(TPointF { list.Rect.Left + 10, list.Rect.Top + 2 + row * 2.5f }, Qt::ControlModifier);
    EXPECT_EQ(Control("l").Options[0].Selected, true);
    EXPECT_EQ(Control("l").Options[1].Selected, false);
    EXPECT_EQ(Control("l").Options[2].Selected, true);
    // On screen the drop-down's pop-up is shown below it at its size; its own closing (a
    // click outside) returns the viewer to closed.
    Click("d");
    QWidget* popup = Viewport().SelectPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->height(), 2 * 25 + 2);
    EXPECT_EQ(popup->width(), std::max(90, static_cast<int>(std::ceil(Item("d").Rect.Width()))));
    const QPoint below = Canvas()->mapToGlobal(QPoint(static_cast<int>(Item("d").Rect.Left),
        static_cast<int>(std::ceil(Item("d").Rect.Bottom))));
    EXPECT_EQ(popup->pos(), below);
    popup->hide();
    EXPECT_FALSE(FViewer->IsFormSelectPopupOpen(0));
    // Enter on the focused closed drop-down opens it again; a pick closes it.
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_TRUE(FViewer->IsFormSelectPopupOpen(0));
    EXPECT_TRUE(FViewer->ActivateOpenFormSelectOption(1));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(Control("d").Value, "y");
}

TEST_F(ViewportFormControlsTest, PopUpPaintsHeadersActiveAndSelectedRows)
{
    Load("<body style='margin:0'><form><p><select name=g><optgroup label=Fruit><option>Fig<option selected>Kiwi"
         "</optgroup><option disabled>Gone</select></p></form></body>");
    Click("g");
    Key(Qt::Key_Up);
    float width = 0;
    float height = 0;
    ASSERT_TRUE(TryGetSelectPopupSize(Viewport(), width, height));
    TRecordingCanvas canvas;
    PaintSelectPopup(Viewport(), canvas, width, height);
    const auto texts = canvas.Of("text");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].Text, "Fruit");
    EXPECT_EQ(texts[1].Text, "Fig");
    EXPECT_EQ(texts[1].Color, 0xFFFFFFFFu);
    EXPECT_NEAR(texts[1].Rect.Left, 1 + 8 + 12, 0.01);
    EXPECT_EQ(texts[3].Color, FormDisabledOptionColor);
    const auto rects = canvas.Of("rect");
    ASSERT_GE(rects.size(), 4u);
    EXPECT_EQ(rects[2].Color, FormAccentColor);
    EXPECT_EQ(rects[3].Color, 0xFFDCE9FAu);
}

}
