/*
 * Connects TvrDesignSurface to Qt in both directions. Qt's paint, mouse and key events are
 * translated into surface calls in widget coordinates, and the IvrSurfaceHost overrides turn the
 * surface's requests into repaints, sizes, cursors and an inline text editor. FEditor links the
 * two halves: while it is set, eventFilter() gives the editor's keys and loss of focus to the
 * surface, and CloseTextEditor() returns the typed text. The host pointer is set at construction
 * and taken back in the destructor.
 */
#include "velReport/Designer/SurfaceWidget.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include <cmath>

namespace velReport {

// Each modifier is tested by itself, so they combine: Ctrl+Shift gives vssCtrl | vssShift. Other
// Qt modifiers, such as the keypad flag, are dropped.
TvrShiftState VrSurfaceShiftFromQt(Qt::KeyboardModifiers AModifiers)
{
    TvrShiftState shift = 0;
    if (AModifiers & Qt::ShiftModifier)
        shift |= vssShift;
    if (AModifiers & Qt::ControlModifier)
        shift |= vssCtrl;
    if (AModifiers & Qt::AltModifier)
        shift |= vssAlt;
    if (AModifiers & Qt::MetaModifier)
        shift |= vssCommand;
    return shift;
}

TvrKeyInput VrSurfaceKeyFromQt(int AQtKey, Qt::KeyboardModifiers AModifiers, const QString& AText)
{
    TvrKeyInput key;
    key.Mods = VrSurfaceShiftFromQt(AModifiers);
    switch (AQtKey) {
    case Qt::Key_Left: key.Key = vkLeft; break;
    case Qt::Key_Up: key.Key = vkUp; break;
    case Qt::Key_Right: key.Key = vkRight; break;
    case Qt::Key_Down: key.Key = vkDown; break;
    case Qt::Key_Delete: key.Key = vkDelete; break;
    case Qt::Key_F2: key.Key = vkF2; break;
    case Qt::Key_Escape: key.Key = vkEscape; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key.Key = vkReturn; break;
    // Qt reports Shift+Tab as Key_Backtab; both become vkTab, and the Shift bit in Mods still
    // tells them apart.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: key.Key = vkTab; break;
    default:
        // Qt's codes for these keys equal their ASCII codes (Key_A is 65), so they pass through
        // without a table.
        if ((AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z) || (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9))
            key.Key = AQtKey;
        break;
    }
    // toUcs4() joins surrogate pairs, so a character above U+FFFF arrives whole and not as its
    // first half.
    const QList<uint> codes = AText.toUcs4();
    if (!codes.isEmpty())
        key.Ch = codes.front();
    return key;
}

TvrDesignSurfaceWidget::TvrDesignSurfaceWidget(QWidget* AParent)
    : QWidget(AParent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the surface would
    // not see the pointer hover.
    setMouseTracking(true);
    // Qt no longer clears the background before paintEvent(), so the surface has to fill the whole
    // rectangle it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(800, 1100);
    FSurface.SetHost(this);
}

TvrDesignSurfaceWidget::~TvrDesignSurfaceWidget()
{
    // Child widgets are destroyed by the QWidget destructor, when FSurface and FEditor are already
    // gone, so the filter must be off before that.
    if (FEditor)
        FEditor->removeEventFilter(this);
    FSurface.SetHost(nullptr);
}

void TvrDesignSurfaceWidget::paintEvent(QPaintEvent* AEvent)
{
    QPainter painter(this);
    const QRect area = AEvent->rect();
    // QRect::right() is the last pixel inside, not the edge: left 10 and width 20 give 29, and the
    // + 1 makes it 30.
    FSurface.Paint(painter, {double(area.left()), double(area.top()), double(area.right() + 1), double(area.bottom() + 1)}, 1.0,
        devicePixelRatioF());
}

void TvrDesignSurfaceWidget::mousePressEvent(QMouseEvent* AEvent)
{
    FSurface.MouseDown(AEvent->button() == Qt::LeftButton, VrSurfaceShiftFromQt(AEvent->modifiers()),
        {AEvent->position().x(), AEvent->position().y()});
    AEvent->accept();
}

void TvrDesignSurfaceWidget::mouseMoveEvent(QMouseEvent* AEvent)
{
    FSurface.MouseMove(VrSurfaceShiftFromQt(AEvent->modifiers()), {AEvent->position().x(), AEvent->position().y()});
    AEvent->accept();
}

void TvrDesignSurfaceWidget::mouseReleaseEvent(QMouseEvent* AEvent)
{
    FSurface.MouseUp(AEvent->button() == Qt::LeftButton, VrSurfaceShiftFromQt(AEvent->modifiers()),
        {AEvent->position().x(), AEvent->position().y()});
    AEvent->accept();
}

void TvrDesignSurfaceWidget::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // The press of a double click first runs as a press, as the second click of any gesture.
    mousePressEvent(AEvent);
    if (OnDblClick)
        OnDblClick();
}

void TvrDesignSurfaceWidget::keyPressEvent(QKeyEvent* AEvent)
{
    TvrKeyInput key = VrSurfaceKeyFromQt(AEvent->key(), AEvent->modifiers(), AEvent->text());
    // A key with neither a known code nor a character goes straight to QWidget. The others are
    // offered to the surface first and reach QWidget only if it leaves Handled unset.
    if (key.Key == 0 && key.Ch == 0) {
        QWidget::keyPressEvent(AEvent);
        return;
    }
    FSurface.KeyDown(key);
    if (key.Handled)
        AEvent->accept();
    else
        QWidget::keyPressEvent(AEvent);
}

bool TvrDesignSurfaceWidget::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched != FEditor.data())
        return QWidget::eventFilter(AWatched, AEvent);
    if (AEvent->type() == QEvent::KeyPress) {
        const auto* event = static_cast<QKeyEvent*>(AEvent);
        TvrKeyInput key = VrSurfaceKeyFromQt(event->key(), event->modifiers(), event->text());
        FSurface.EditorKeyDown(key);
        // True keeps the key from the QPlainTextEdit; false lets the editor type it as usual.
        return key.Handled;
    }
    if (AEvent->type() == QEvent::FocusOut) {
        // The editor's own context menu and a switch to another window leave it open.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            FSurface.EditorExit();
    }
    // Loss of focus is only observed, so the editor still does its own work for it.
    return false;
}

void TvrDesignSurfaceWidget::SurfaceRepaint() { update(); }

void TvrDesignSurfaceWidget::SurfaceResize(double AWidth, double AHeight)
{
    // Rounded up so that a fraction of a pixel is not cut off: 793.7 becomes 794.
    resize(static_cast<int>(std::ceil(AWidth)), static_cast<int>(std::ceil(AHeight)));
}

void TvrDesignSurfaceWidget::SurfaceCursor(TvrSurfaceCursor ACursor)
{
    switch (ACursor) {
    case scMove: setCursor(Qt::SizeAllCursor); break;
    case scSizeNS: setCursor(Qt::SizeVerCursor); break;
    case scSizeWE: setCursor(Qt::SizeHorCursor); break;
    // Qt's "F" diagonal runs from top left to bottom right, its "B" diagonal from top right to
    // bottom left.
    case scSizeNWSE: setCursor(Qt::SizeFDiagCursor); break;
    case scSizeNESW: setCursor(Qt::SizeBDiagCursor); break;
    case scDefault: unsetCursor(); break;
    }
}

void TvrDesignSurfaceWidget::OpenTextEditor(const TvrSurfaceRect& ARect, double AFontPixels, const std::string& AText)
{
    auto* editor = new QPlainTextEdit(this);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font = editor->font();
    font.setPixelSize(static_cast<int>(std::lround(AFontPixels)));
    editor->setFont(font);
    editor->setGeometry(static_cast<int>(std::floor(ARect.Left)), static_cast<int>(std::floor(ARect.Top)),
        static_cast<int>(std::ceil(ARect.Width())), static_cast<int>(std::ceil(ARect.Height())));
    editor->setPlainText(QString::fromStdString(AText));
    editor->selectAll();
    editor->installEventFilter(this);
    // Set before show() and setFocus(), because eventFilter() takes only events of the widget
    // FEditor names.
    FEditor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

std::string TvrDesignSurfaceWidget::CloseTextEditor()
{
    QPlainTextEdit* editor = FEditor.data();
    // Forgotten first, and the filter removed before hide(): hiding a focused editor takes its
    // focus, which would otherwise come back through eventFilter() as another EditorExit().
    FEditor.clear();
    if (editor == nullptr)
        return {};
    const std::string text = editor->toPlainText().toStdString();
    editor->removeEventFilter(this);
    editor->hide();
    // This often runs inside the editor's own key or focus handler.
    QMetaObject::invokeMethod(editor, &QObject::deleteLater, Qt::QueuedConnection);
    return text;
}

void TvrDesignSurfaceWidget::FocusSurface()
{
    if (focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

} // namespace velReport
