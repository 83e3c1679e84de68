#include "HtmlViewer/Viewport/ViewerCanvas.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QInputMethod>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace HtmlViewer {

namespace {

// What a key or a committed text changes is repainted, not the whole canvas (see
// BeginGatheredRepaint).
struct TGatheredRepaint {
    THtmlViewerViewport* Viewer;
    explicit TGatheredRepaint(THtmlViewerViewport* AViewer) : Viewer(AViewer)
    {
        if (Viewer)
            Viewer->BeginGatheredRepaint();
    }
    ~TGatheredRepaint()
    {
        if (Viewer)
            Viewer->EndGatheredRepaint();
    }
    TGatheredRepaint(const TGatheredRepaint&) = delete;
    TGatheredRepaint& operator=(const TGatheredRepaint&) = delete;
};

THtmlShiftState ShiftStateOf(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons)
{
    THtmlShiftState shift = 0;
    if (AModifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (AModifiers & Qt::AltModifier)
        shift |= ssAlt;
    // Command is Ctrl here; Qt's Meta (the Windows key) is not a shortcut modifier.
    if (AModifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (AButtons & Qt::LeftButton)
        shift |= ssLeft;
    if (AButtons & Qt::RightButton)
        shift |= ssRight;
    if (AButtons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

bool ButtonOf(Qt::MouseButton AButton, THtmlMouseButton& AResult)
{
    switch (AButton) {
    case Qt::LeftButton:
        AResult = hmbLeft;
        return true;
    case Qt::RightButton:
        AResult = hmbRight;
        return true;
    case Qt::MiddleButton:
        AResult = hmbMiddle;
        return true;
    default:
        return false;
    }
}

TPointF PointOf(const QMouseEvent& AEvent)
{
    const QPointF point = AEvent.position();
    return { static_cast<float>(point.x()), static_cast<float>(point.y()) };
}

QRectF ToQRect(const TRectF& ARect) { return QRectF(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()); }

}

THtmlViewerKey ViewerKeyFromQt(const QKeyEvent& AEvent)
{
    THtmlViewerKey key;
    key.Shift = ShiftStateOf(AEvent.modifiers(), Qt::NoButton);
    const int code = AEvent.key();
    switch (code) {
    case Qt::Key_Backspace: key.Key = vkBack; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key.Key = vkTab; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key.Key = vkReturn; break;
    case Qt::Key_Escape: key.Key = vkEscape; break;
    case Qt::Key_Space: key.Key = vkSpace; break;
    case Qt::Key_PageUp: key.Key = vkPrior; break;
    case Qt::Key_PageDown: key.Key = vkNext; break;
    case Qt::Key_End: key.Key = vkEnd; break;
    case Qt::Key_Home: key.Key = vkHome; break;
    case Qt::Key_Left: key.Key = vkLeft; break;
    case Qt::Key_Up: key.Key = vkUp; break;
    case Qt::Key_Right: key.Key = vkRight; break;
    case Qt::Key_Down: key.Key = vkDown; break;
    case Qt::Key_Delete: key.Key = vkDelete; break;
    default:
        // Letters and digits carry their ASCII upper-case code, as virtual keys do.
        if ((code >= Qt::Key_A && code <= Qt::Key_Z) || (code >= Qt::Key_0 && code <= Qt::Key_9))
            key.Key = static_cast<uint16_t>(code);
        break;
    }
    if (code == Qt::Key_Backtab)
        key.Shift |= ssShift;
    // The typed character; control characters (Ctrl+letter) count as none, except the
    // line break, which the Enter rule also accepts.
    const QString text = AEvent.text();
    if (!text.isEmpty()) {
        const char16_t first = text.at(0).unicode();
        if (first >= 32 || first == 13 || first == 10) {
            key.Chars[0] = first;
            if (text.size() > 1 && QChar::isHighSurrogate(first) && QChar::isLowSurrogate(text.at(1).unicode()))
                key.Chars[1] = text.at(1).unicode();
        }
    }
    return key;
}

// ---------------------------------------------------------------------------------------
// Canvas

THtmlViewerCanvas::THtmlViewerCanvas(THtmlViewerViewport* AViewport, QWidget* AParent)
    : QWidget(AParent)
    , FViewer(AViewport)
    , FDefaultOperations(std::make_unique<THtmlViewerCanvasOperations>(AViewport))
    , FInput(AViewport ? &ViewportState(*AViewport) : nullptr, FDefaultOperations.get(), this)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setMouseTracking(true);
    FCompositionFlushTimer.setSingleShot(true);
    FCompositionFlushTimer.setInterval(0);
    QObject::connect(&FCompositionFlushTimer, &QTimer::timeout, this, [this] { FInput.FlushPendingCompositionText(); });
}

// The flush timer is a member: a queued flush goes with the canvas.
THtmlViewerCanvas::~THtmlViewerCanvas() = default;

void THtmlViewerCanvas::SetOperations(THtmlViewerCanvasOperations* AOperations)
{
    FInput.SetOperations(AOperations ? AOperations : FDefaultOperations.get());
}

THtmlCanvasPaintFrame THtmlViewerCanvas::PaintFrame() const
{
    THtmlCanvasPaintFrame frame;
    frame.CanvasWidth = static_cast<float>(width());
    frame.CanvasHeight = static_cast<float>(height());
    if (FViewer) {
        frame.ViewportWidth = static_cast<float>(FViewer->viewport()->width());
        frame.ViewportHeight = static_cast<float>(FViewer->viewport()->height());
        frame.ScrollY = static_cast<float>(FViewer->verticalScrollBar()->value());
    } else {
        frame.ViewportWidth = frame.CanvasWidth;
        frame.ViewportHeight = frame.CanvasHeight;
    }
    return frame;
}

void THtmlViewerCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (!FViewer) {
        painter.fillRect(rect(), QColor::fromRgba(DefaultDocumentBackgroundColor));
        return;
    }
    const std::unique_ptr<IHtmlCanvas> canvas = CreatePainterCanvas(&painter);
    FInput.Paint(*canvas, PaintFrame());
}

void THtmlViewerCanvas::mousePressEvent(QMouseEvent* AEvent)
{
    THtmlMouseButton button;
    if (!ButtonOf(AEvent->button(), button)) {
        QWidget::mousePressEvent(AEvent);
        return;
    }
    FInput.MouseDown(button, ShiftStateOf(AEvent->modifiers(), AEvent->buttons()), PointOf(*AEvent));
    AEvent->accept();
}

void THtmlViewerCanvas::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    THtmlMouseButton button;
    if (!ButtonOf(AEvent->button(), button)) {
        QWidget::mouseDoubleClickEvent(AEvent);
        return;
    }
    FInput.MouseDown(button, ShiftStateOf(AEvent->modifiers(), AEvent->buttons()) | ssDouble, PointOf(*AEvent));
    AEvent->accept();
}

void THtmlViewerCanvas::mouseMoveEvent(QMouseEvent* AEvent)
{
    FInput.MouseMove(ShiftStateOf(AEvent->modifiers(), AEvent->buttons()), PointOf(*AEvent));
    AEvent->accept();
}

void THtmlViewerCanvas::mouseReleaseEvent(QMouseEvent* AEvent)
{
    THtmlMouseButton button;
    if (!ButtonOf(AEvent->button(), button)) {
        QWidget::mouseReleaseEvent(AEvent);
        return;
    }
    FInput.MouseUp(button, ShiftStateOf(AEvent->modifiers(), AEvent->buttons()), PointOf(*AEvent));
    AEvent->accept();
}

void THtmlViewerCanvas::keyPressEvent(QKeyEvent* AEvent)
{
    const THtmlViewerKey key = ViewerKeyFromQt(*AEvent);
    const TGatheredRepaint gather(FViewer);
    uint16_t code = key.Key;
    char16_t character = key.Chars[0];
    bool consumed = FInput.KeyDown(code, character, key.Shift);
    // A character outside the BMP arrives as one event: its low half follows the high one,
    // to the form control that took the high half, else as typed text.
    if (consumed && key.Chars[1] != 0) {
        uint16_t none = 0;
        char16_t low = key.Chars[1];
        if (!Operations().HandleFormControlKeyDown(none, low, key.Shift))
            FInput.InsertTypedChar(key.Chars[1]);
    }
    if (consumed) {
        AEvent->accept();
        return;
    }
    // Left to the framework: Tab moves the focus on, everything else goes to the parent.
    if (key.Key == vkTab && !(key.Shift & (ssCtrl | ssAlt)) && QWidget::focusNextPrevChild(!(key.Shift & ssShift))) {
        AEvent->accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

// Tab reaches keyPressEvent first, where the editing rules may take it.
bool THtmlViewerCanvas::focusNextPrevChild(bool) { return false; }

void THtmlViewerCanvas::focusInEvent(QFocusEvent* AEvent)
{
    QWidget::focusInEvent(AEvent);
    FInput.FocusReceived();
}

void THtmlViewerCanvas::focusOutEvent(QFocusEvent* AEvent)
{
    // The open select's pop-up takes the keys for the control that stays active.
    if (AEvent->reason() != Qt::PopupFocusReason)
        FInput.FocusLost();
    QWidget::focusOutEvent(AEvent);
}

void THtmlViewerCanvas::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    FInput.PointerLeft();
}

void THtmlViewerCanvas::inputMethodEvent(QInputMethodEvent* AEvent)
{
    // A composition's steps repaint what they change (the caret's rows while the marked
    // text changes, the edit's rows when it commits), as a key does.
    const TGatheredRepaint gather(FViewer);
    // A selection the input method asks for (reconversion) comes as an attribute.
    for (const QInputMethodEvent::Attribute& attribute : AEvent->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection)
            FInput.SelectTextRange(attribute.start, attribute.length);
    }
    const QString preedit = AEvent->preeditString();
    QString commit = AEvent->commitString();
    // Text the input method replaces around the caret goes with its commit, in one step.
    if (AEvent->replacementLength() > 0 && !FInput.CompositionActive()) {
        FInput.ReplaceAroundCaret(AEvent->replacementStart(), AEvent->replacementLength(), commit.toStdU16String());
        commit.clear();
        if (preedit.isEmpty()) {
            AEvent->accept();
            return;
        }
    }
    // Text committed without a composition (a dead key, an input method's single
    // character) is typed text: it takes a key's road, in one step, repainting what it
    // changed, with no pass over the whole text for the input method's copy.
    if (!commit.isEmpty() && preedit.isEmpty() && !FInput.CompositionActive()) {
        FInput.InsertCommittedText(commit.toStdU16String());
        AEvent->accept();
        return;
    }
    if (!preedit.isEmpty() && !FInput.CompositionActive())
        FInput.StartIMEInput();
    if (!commit.isEmpty()) {
        // Committed text is typed text: inside a composition it is gathered, outside it
        // is inserted (or gathered right after a composition that ended without text).
        for (const QChar unit : commit)
            FInput.InsertTypedChar(unit.unicode());
    }
    if (FInput.CompositionActive()) {
        if (preedit.isEmpty()) {
            FInput.EndIMEInput();
        } else {
            FInput.TextService().MarkedText = preedit.toStdU16String();
            FInput.IMEStateUpdated();
        }
    }
    AEvent->accept();
}

QVariant THtmlViewerCanvas::inputMethodQuery(Qt::InputMethodQuery AQuery) const
{
    auto& input = const_cast<THtmlViewerCanvasInput&>(FInput);
    if (!FViewer)
        return QWidget::inputMethodQuery(AQuery);
    switch (AQuery) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        const TRectF rect = input.GetSelectionRect();
        if (!(rect.Width() > 0) && !(rect.Height() > 0))
            return QRectF(0, 0, 1, input.GetSelectionPointSize().Height);
        return ToQRect(rect);
    }
    case Qt::ImSurroundingText:
        return QString::fromStdU16String(input.SurroundingText());
    case Qt::ImCursorPosition:
        return input.SurroundingPosition(FViewer->FSelection.Active);
    case Qt::ImAnchorPosition:
        return input.SurroundingPosition(FViewer->FSelection.Anchor);
    case Qt::ImCurrentSelection:
        return QString::fromStdString(input.GetSelection());
    default:
        return QWidget::inputMethodQuery(AQuery);
    }
}

bool THtmlViewerCanvas::HasFocus() const { return hasFocus(); }

void THtmlViewerCanvas::TakeFocus() { setFocus(Qt::MouseFocusReason); }

void THtmlViewerCanvas::QueueCompositionFlush() { FCompositionFlushTimer.start(); }

void THtmlViewerCanvas::CancelQueuedCompositionFlush() { FCompositionFlushTimer.stop(); }

void THtmlViewerCanvas::InputMethodStateChanged()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

// ---------------------------------------------------------------------------------------
// Select pop-up surface

THtmlViewerSelectPopupSurface::THtmlViewerSelectPopupSurface(THtmlViewerViewport* AViewport, QWidget* AParent)
    : QWidget(AParent)
    , FViewer(AViewport)
{
    // Focusable by click, but never reached with Tab.
    setFocusPolicy(Qt::ClickFocus);
    if (AParent) {
        setGeometry(AParent->rect());
        AParent->installEventFilter(this);
    }
}

bool THtmlViewerSelectPopupSurface::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == parentWidget() && AEvent->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(AWatched, AEvent);
}

THtmlViewerCanvasOperations* THtmlViewerSelectPopupSurface::Operations() const
{
    return FViewer && FViewer->Canvas() ? &FViewer->Canvas()->Operations() : nullptr;
}

void THtmlViewerSelectPopupSurface::keyPressEvent(QKeyEvent* AEvent)
{
    THtmlViewerCanvasOperations* operations = Operations();
    const THtmlViewerKey key = ViewerKeyFromQt(*AEvent);
    uint16_t code = key.Key;
    char16_t character = key.Chars[0];
    if (operations && operations->HandleFormControlKeyDown(code, character, key.Shift)) {
        if (key.Chars[1] != 0) {
            uint16_t none = 0;
            char16_t low = key.Chars[1];
            operations->HandleFormControlKeyDown(none, low, key.Shift);
        }
        AEvent->accept();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void THtmlViewerSelectPopupSurface::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() == Qt::LeftButton)
        if (THtmlViewerCanvasOperations* operations = Operations())
            operations->SelectPopupOptionAt(PointOf(*AEvent));
}

void THtmlViewerSelectPopupSurface::paintEvent(QPaintEvent*)
{
    THtmlViewerCanvasOperations* operations = Operations();
    if (!operations)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const std::unique_ptr<IHtmlCanvas> canvas = CreatePainterCanvas(&painter);
    operations->PaintSelectPopup(*canvas);
}

}
