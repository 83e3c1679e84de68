/*
 * Gives a frameless top-level widget the moving, edge sizing, maximising, restoring and system
 * menu that a window frame would supply. A drag request goes first to the X11 window manager
 * message, then to Qt's system move or resize, and last to a fallback that follows the pointer; in
 * each case one program-wide tracker records it. While a sizing drag is recorded, resizes of the
 * form are passed on to the layout clients below it. The normal bounds live in a child object of
 * the form, so they are saved before maximising and applied after showNormal.
 */
#include "velRibbon/Window/WindowSupport.h"

#include "velRibbon/Window/X11MoveResize.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QStyleHints>
#include <QtGui/QWindow>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// The smallest accepted size is 1 x 1. An empty rectangle or one of 0.5 x 300 fails, which keeps
// it from being stored or applied as normal bounds.
bool Usable(const QRectF& ARect)
{
    return ARect.width() >= 1 && ARect.height() >= 1;
}

bool IsBorderless(const QWidget* AForm)
{
    return (AForm->windowFlags() & Qt::FramelessWindowHint) != 0;
}

// Under X11 and Wayland the window manager maximises a window into the work area itself, and
// answers a while later. A geometry request sent before that answer races it: the window stays
// maximised on screen while the program reads it back as normal, so the next double click on
// the caption maximises again instead of restoring.
bool WindowManagerPlacesMaximizedWindows()
{
    const QString platform = QGuiApplication::platformName();
    // The prefix test also covers platform names such as wayland-egl.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// Returns the stored provider by reference so that SetSystemMenuTextProvider can replace it in
// place. The built-in one clamps the command, so -1 yields the text of 0 and 9 the text of 5
// instead of reading outside the table.
std::function<QString(int)>& SystemMenuTexts()
{
    static std::function<QString(int)> provider = [](int ACommand) {
        static const char* const texts[] = {"Wiederherstellen", "Verschieben", "Größe ändern", "Minimieren", "Maximieren",
                                            "Schließen"};
        return QString::fromUtf8(texts[std::clamp(ACommand, 0, 5)]);
    };
    return provider;
}

// The border or title-bar drag in progress. A drag the window manager took over runs on its
// own; one it refused is followed here until the button is released.
class TFormDrag : public QObject {
public:
    QPointer<QWidget> Form;
    TVelRibbonResizeEdge Edge = vreNone;
    bool OwnDrag = false;
    // Started by our own X11 request (StartX11WindowManagerDrag), which a release that reaches
    // the program withdraws.
    bool X11Request = false;
    // Pointer and geometry as they were when the drag began. Follow derives each new geometry from
    // these two, so rounding and clamping in one step do not carry over into the next.
    QPointF StartPointer;
    QRect StartGeometry;
    // Ends a sizing drag run by the window manager when no further resize arrives; each resize of
    // the form restarts it. Moves and drags followed here do not start it.
    QTimer Quiet;

    TFormDrag()
    {
        Quiet.setSingleShot(true);
        Quiet.setInterval(150);
        QObject::connect(&Quiet, &QTimer::timeout, this, [this] { Finish(); });
    }

    // Records a drag that has already been requested. AOwnDrag is true when nobody else took it,
    // so the pointer has to be followed here. The application-wide filter is needed because the
    // pointer may be over any widget of the program while the drag runs.
    void Begin(QWidget* AForm, TVelRibbonResizeEdge AEdge, const QPointF& APointer, bool AOwnDrag, bool AX11Request)
    {
        // Closes an earlier drag first, so that its form gets its last layout update before the
        // fields are overwritten.
        Finish();
        Form = AForm;
        Edge = AEdge;
        OwnDrag = AOwnDrag;
        X11Request = AX11Request;
        StartPointer = APointer;
        StartGeometry = AForm->geometry();
        qApp->installEventFilter(this);
        if (!AOwnDrag && AEdge != vreNone)
            Quiet.start();
    }

    // Ends the drag from whichever side notices it first: the timer, a pointer event or the next
    // Begin. With no form, no edge and no own drag there is nothing to end, so repeated calls do
    // nothing.
    void Finish()
    {
        if (!Form && Edge == vreNone && !OwnDrag)
            return;
        qApp->removeEventFilter(this);
        Quiet.stop();
        QPointer<QWidget> form = Form;
        const bool resized = Edge != vreNone;
        // The state is cleared before the layout update below, so clients that ask
        // IsFormEdgeResizing during it already get false and can lay out for the final size.
        Form = nullptr;
        Edge = vreNone;
        OwnDrag = false;
        X11Request = false;
        if (form && resized)
            UpdateOwnedRibbons(form);
    }

    // Moves or sizes the form for the pointer position, for drags that no window manager took.
    // Form must be alive here; eventFilter checks that before calling.
    void Follow(const QPointF& APointer)
    {
        const QPoint delta = (APointer - StartPointer).toPoint();
        if (Edge == vreNone) {
            Form->move(StartGeometry.topLeft() + delta);
            return;
        }
        QRect g = StartGeometry;
        // A widget without a minimum size reports 0 x 0; raising it to 1 x 1 keeps the rectangle
        // from collapsing or turning inside out.
        const QSize minimum = Form->minimumSize().expandedTo(QSize(1, 1));
        const Qt::Edges sides = ResizeEdgeSides(Edge);
        // The dragged side stops where the minimum is reached while the opposite side stays put.
        // QRect's right is left + width - 1, hence the ones: with left 100, width 300 (right 399)
        // and minimum 200, a delta of +150 gives min(250, 200) = 200, which leaves a width of 200.
        if (sides & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - minimum.width()));
        if (sides & Qt::RightEdge)
            g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width() - 1));
        if (sides & Qt::TopEdge)
            g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - minimum.height()));
        if (sides & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height() - 1));
        Form->setGeometry(g);
    }

    // Watches the events of the whole program during a drag. It returns false on every path, so
    // the widgets still receive what is observed here.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (!Form) {
            Finish();
            return false;
        }
        const QEvent::Type type = AEvent->type();
        // Ribbons are laid out again on each resize step, not just at the end. For a drag of the
        // window manager the resize is also the sign that it is still running, so the timer starts
        // afresh.
        if (AWatched == Form && type == QEvent::Resize && Edge != vreNone) {
            if (!OwnDrag)
                Quiet.start();
            UpdateOwnedRibbons(Form);
            return false;
        }
        const bool pointer = type == QEvent::MouseMove || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonPress;
        // Qt delivers a mouse event to the native window object as well as to the widget; looking
        // at widgets alone avoids handling the window's copy.
        if (!pointer || !AWatched->isWidgetType())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (!OwnDrag) {
            // A motion with the button still held was read before the window manager took the
            // pointer; one without it comes after the window manager has given the pointer
            // back: its loop is over. A release that reaches the program went up before the
            // window manager took the pointer, which would then drag with no button held.
            if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
                return false;
            if (type == QEvent::MouseButtonRelease && X11Request && Form->windowHandle())
                CancelX11WindowManagerDrag(Form->windowHandle());
            Finish();
            return false;
        }
        if (type == QEvent::MouseMove)
            Follow(mouse->globalPosition());
        else if (type == QEvent::MouseButtonRelease) {
            // The release may lie further on than the last motion, so its position is applied
            // before the drag ends.
            Follow(mouse->globalPosition());
            Finish();
        }
        return false;
    }
};

// A single tracker means one drag at a time for the whole program. It is created on first use, and
// as it is not deleted, its timer is not torn down after the application object at exit.
TFormDrag& Drag()
{
    static TFormDrag* drag = new TFormDrag;  // lives as long as the program
    return *drag;
}

}

Qt::CursorShape ResizeEdgeCursor(TVelRibbonResizeEdge AEdge)
{
    switch (AEdge) {
    case vreLeft:
    case vreRight:
        return Qt::SizeHorCursor;
    case vreTop:
    case vreBottom:
        return Qt::SizeVerCursor;
    case vreTopLeft:
    case vreBottomRight:
        return Qt::SizeFDiagCursor;
    case vreTopRight:
    case vreBottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

Qt::Edges ResizeEdgeSides(TVelRibbonResizeEdge AEdge)
{
    switch (AEdge) {
    case vreLeft:
        return Qt::LeftEdge;
    case vreTop:
        return Qt::TopEdge;
    case vreRight:
        return Qt::RightEdge;
    case vreBottom:
        return Qt::BottomEdge;
    case vreTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case vreTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case vreBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case vreBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// True for left, right and all four corners, the edges whose drag can change the width.
bool ResizeEdgeHasHorizontalPart(TVelRibbonResizeEdge AEdge)
{
    return AEdge != vreNone && AEdge != vreTop && AEdge != vreBottom;
}

QWidget* ParentFormOf(const QWidget* AControl)
{
    if (!AControl)
        return nullptr;
    QWidget* root = AControl->window();
    return root && root->isWindow() ? root : nullptr;
}

bool IsFormMaximized(const QWidget* AForm)
{
    return AForm && AForm->isMaximized();
}

// A maximised form is refused, since its size is that of the work area.
bool CanResizeBorderlessForm(const QWidget* AForm)
{
    return AForm && IsBorderless(AForm) && !IsFormMaximized(AForm);
}

// Unlike the resize test, this one lets a maximised form through and refuses a minimised one.
bool CanMoveBorderlessForm(const QWidget* AForm)
{
    return AForm && IsBorderless(AForm) && !AForm->isMinimized();
}

bool IsFormEdgeResizing(const QWidget* AForm)
{
    // Edge tells sizing from moving: a title-bar drag is recorded with vreNone and so gives false
    // here.
    return AForm && Drag().Form == AForm && Drag().Edge != vreNone;
}

bool IsFormResizingHorizontally(const QWidget* AForm)
{
    return IsFormEdgeResizing(AForm) && ResizeEdgeHasHorizontalPart(Drag().Edge);
}

// Width and height of the area in which a second click still counts, at least 2 each; a style
// distance of 0 gives 2 x 2, one of 5 gives 5 x 5.
QPoint GetDoubleClickArea()
{
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    return QPoint(std::max(2, distance), std::max(2, distance));
}

int GetDoubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// Does nothing unless the form is borderless, not minimised and already has a native window, which
// both system requests need.
void StartNativeFormMove(QWidget* AForm, const QPointF& AScreenPos)
{
    if (!CanMoveBorderlessForm(AForm) || !AForm->windowHandle())
        return;
    // A widget holding Qt's mouse grab would keep receiving the pointer events of the drag, so the
    // grab is given up before the request.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Our own request starts at the press; Qt's at the last pointer event it has read.
    const bool x11 = StartX11WindowManagerDrag(AForm->windowHandle(), {}, AScreenPos);
    // Qt's request is sent only if the X11 one was not, so the window manager does not get two. If
    // both fail, taken is false and the tracker moves the form itself.
    const bool taken = x11 || AForm->windowHandle()->startSystemMove();
    Drag().Begin(AForm, vreNone, AScreenPos, !taken, x11);
}

void StartNativeFormMove(QWidget* AForm)
{
    StartNativeFormMove(AForm, QCursor::pos());
}

// Same sequence as the move, with the edge translated to window sides. The edge must not be
// vreNone: an empty set of sides would ask the X11 window manager for a move.
void StartNativeFormResize(QWidget* AForm, TVelRibbonResizeEdge AEdge, const QPointF& AScreenPos)
{
    if (!CanResizeBorderlessForm(AForm) || AEdge == vreNone || !AForm->windowHandle())
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const bool x11 = StartX11WindowManagerDrag(AForm->windowHandle(), ResizeEdgeSides(AEdge), AScreenPos);
    const bool taken = x11 || AForm->windowHandle()->startSystemResize(ResizeEdgeSides(AEdge));
    Drag().Begin(AForm, AEdge, AScreenPos, !taken, x11);
}

void StartNativeFormResize(QWidget* AForm, TVelRibbonResizeEdge AEdge)
{
    StartNativeFormResize(AForm, AEdge, QCursor::pos());
}

// Switches the state and looks after the normal bounds around it. Going to maximised saves them
// first, because afterwards geometry() reports the maximised size; going back to normal reads them
// while the form is still maximised and applies them last.
void ApplyFormWindowState(QWidget* AForm, TVelFormWindowState AState)
{
    if (!AForm)
        return;
    bool pending = false;
    QRectF restore;
    if (AState == fwsMaximized && !IsFormMaximized(AForm))
        RememberNormalWindowBounds(AForm);
    else if (AState == fwsNormal && IsFormMaximized(AForm))
        pending = TryGetRestoreBounds(AForm, restore);
    if (AForm->windowHandle() && AForm->isVisible()) {
        switch (AState) {
        case fwsMinimized:
            AForm->showMinimized();
            return;
        case fwsMaximized:
            AForm->showMaximized();
            if (!WindowManagerPlacesMaximizedWindows())
                FitMaximizedFormToWorkArea(AForm);
            return;
        default:
            AForm->showNormal();
            break;
        }
    } else {
        // Without a visible native window just the state is set, to take effect when the form is
        // shown. The array follows the order of TVelFormWindowState, which indexes it, so a new or
        // reordered state has to change both.
        const Qt::WindowState states[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
        AForm->setWindowState(states[AState]);
    }
    // The minimised and maximised cases of a visible form have returned by now. Bounds are applied
    // after the state change, since a geometry set on a maximised form would not survive as its
    // normal size.
    if (AState == fwsNormal && pending)
        ApplyWindowBounds(AForm, restore);
}

// A minimised form is left alone.
void ToggleFormMaximized(QWidget* AForm)
{
    if (!AForm || AForm->isMinimized())
        return;
    ApplyFormWindowState(AForm, IsFormMaximized(AForm) ? fwsNormal : fwsMaximized);
}

void FitMaximizedFormToWorkArea(QWidget* AForm)
{
    if (!AForm || !IsBorderless(AForm) || !AForm->windowHandle())
        return;
    QScreen* screen = AForm->screen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // Through the native window: a widget geometry change would end the maximised state.
    if (work.width() > 0 && work.height() > 0 && AForm->frameGeometry() != work)
        AForm->windowHandle()->setGeometry(work);
}

// Opens the menu at the screen point and blocks in its event loop until a choice is made or it is
// dismissed. Texts are fetched on each opening, so a newly set provider shows up the next time.
void ShowFormSystemMenu(QWidget* AForm, const QPointF& AScreenPoint)
{
    if (!AForm || !AForm->windowHandle())
        return;
    AForm->activateWindow();
    QMenu menu(AForm);
    const auto& text = SystemMenuTexts();
    const bool maximized = IsFormMaximized(AForm);
    QAction* restore = menu.addAction(text(0));
    restore->setEnabled(maximized);
    QAction* move = menu.addAction(text(1));
    move->setEnabled(!maximized);
    QAction* size = menu.addAction(text(2));
    size->setEnabled(CanResizeBorderlessForm(AForm));
    QAction* minimize = menu.addAction(text(3));
    QAction* maximize = menu.addAction(text(4));
    maximize->setEnabled(!maximized);
    menu.addSeparator();
    QAction* close = menu.addAction(text(5));
    QAction* chosen = menu.exec(AScreenPoint.toPoint());
    QPointer<QWidget> form = AForm;
    // The command runs after the menu is gone, as a posted system command would.
    QTimer::singleShot(0, AForm, [form, chosen, restore, move, size, minimize, maximize, close] {
        (void)restore;
        if (!form)
            return;
        if (chosen == restore)
            ApplyFormWindowState(form, fwsNormal);
        else if (chosen == move)
            StartNativeFormMove(form);
        else if (chosen == size)
            StartNativeFormResize(form, vreBottomRight);
        else if (chosen == minimize)
            ApplyFormWindowState(form, fwsMinimized);
        else if (chosen == maximize)
            ApplyFormWindowState(form, fwsMaximized);
        else if (chosen == close)
            form->close();
    });
}

// Reaches all descendants of the form, not the form itself. The interface is not a QObject type,
// hence the dynamic_cast.
void UpdateOwnedRibbons(QWidget* AForm)
{
    if (!AForm)
        return;
    for (QObject* child : AForm->findChildren<QObject*>())
        if (auto* client = dynamic_cast<IVelRibbonLayoutClient*>(child))
            client->UpdateLayout();
}

void SetSystemMenuTextProvider(std::function<QString(int)> AProvider)
{
    // An empty function is ignored and the current provider stays, as calling an empty
    // std::function would throw.
    if (AProvider)
        SystemMenuTexts() = std::move(AProvider);
}

// Looks among the direct children, so the state of a nested object is not picked up. A new one is
// created only after the search fails, and its parent deletes it. The class has no Q_OBJECT macro,
// which rules out qobject_cast for telling it apart.
TVelRibbonWindowRestoreState* FindWindowRestoreState(QObject* AOwner, bool ACreate)
{
    if (!AOwner)
        return nullptr;
    for (QObject* child : AOwner->children())
        if (auto* state = dynamic_cast<TVelRibbonWindowRestoreState*>(child))
            return state;
    return ACreate ? new TVelRibbonWindowRestoreState(AOwner) : nullptr;
}

// Outside the normal state the geometry is not the one to return to, so the call leaves the
// earlier saved bounds as they are.
void RememberNormalWindowBounds(QWidget* AForm)
{
    if (!AForm || IsFormMaximized(AForm) || AForm->isMinimized() || AForm->isFullScreen())
        return;
    const QRectF bounds = AForm->geometry();
    if (!Usable(bounds))
        return;
    TVelRibbonWindowRestoreState* state = FindWindowRestoreState(AForm, true);
    state->Bounds = bounds;
    state->HasBounds = true;
}

// A form in its normal state answers with its current geometry and refreshes a saved state if one
// exists, without creating it. Otherwise the saved bounds are used. On false ARect is empty.
bool TryGetRestoreBounds(QWidget* AForm, QRectF& ARect)
{
    ARect = QRectF();
    if (!AForm)
        return false;
    const QRectF bounds = AForm->geometry();
    if (!IsFormMaximized(AForm) && !AForm->isMinimized() && !AForm->isFullScreen() && Usable(bounds)) {
        ARect = bounds;
        if (TVelRibbonWindowRestoreState* state = FindWindowRestoreState(AForm, false)) {
            state->Bounds = bounds;
            state->HasBounds = true;
        }
        return true;
    }
    if (TVelRibbonWindowRestoreState* state = FindWindowRestoreState(AForm, false); state && state->HasBounds && Usable(state->Bounds)) {
        ARect = state->Bounds;
        return true;
    }
    return false;
}

void ApplyWindowBounds(QWidget* AForm, const QRectF& ARect)
{
    if (!AForm || !Usable(ARect))
        return;
    AForm->setGeometry(static_cast<int>(std::lround(ARect.left())), static_cast<int>(std::lround(ARect.top())),
                       static_cast<int>(std::lround(ARect.width())), static_cast<int>(std::lround(ARect.height())));
    TVelRibbonWindowRestoreState* state = FindWindowRestoreState(AForm, true);
    // The geometry is read back because the widget's minimum and maximum size may have changed
    // what was asked for.
    state->Bounds = AForm->geometry();
    state->HasBounds = Usable(state->Bounds);
}

TVelRibbonResizeHandle::TVelRibbonResizeHandle(QWidget* AParent) : QWidget(AParent)
{
    // Motion has to arrive without a button held so that the cursor is corrected when the form
    // becomes maximised or normal under a resting pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TVelRibbonResizeHandle::SetResizeEdge(TVelRibbonResizeEdge AValue)
{
    if (AValue == FResizeEdge)
        return;
    FResizeEdge = AValue;
    setCursor(ResizeEdgeCursor(AValue));
}

// Decides both the cursor and whether a press starts a drag, so an override changes the two
// together.
bool TVelRibbonResizeHandle::CanResizeForm() const
{
    return CanResizeBorderlessForm(ParentFormOf(this));
}

void TVelRibbonResizeHandle::UpdateCursor()
{
    setCursor(CanResizeForm() ? ResizeEdgeCursor(FResizeEdge) : Qt::ArrowCursor);
}

void TVelRibbonResizeHandle::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton || FResizeEdge == vreNone || !CanResizeForm())
        return;
    QWidget* form = ParentFormOf(this);
    StartNativeFormResize(form, FResizeEdge, AEvent->globalPosition());
    // Runs after the drag has been recorded, so clients asking IsFormEdgeResizing here already see
    // it as running.
    UpdateOwnedRibbons(form);
}

void TVelRibbonResizeHandle::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    UpdateCursor();
}

void TVelRibbonResizeHandle::enterEvent(QEnterEvent* AEvent)
{
    QWidget::enterEvent(AEvent);
    UpdateCursor();
}

TVelRibbonSizeGripHandle::TVelRibbonSizeGripHandle(QWidget* AParent) : TVelRibbonResizeHandle(AParent)
{
    SetResizeEdge(vreBottomRight);
}

void TVelRibbonSizeGripHandle::SetGripColor(TAlphaColor AValue)
{
    if (AValue == FGripColor)
        return;
    FGripColor = AValue;
    update();
}

// Draws four parallel diagonals, each 4 further from the bottom right corner. At 21 x 21 the first
// runs from (12, 20) to (20, 12) and the last from (0, 20) to (20, 0); on a smaller grip the outer
// ones are cut off. The alpha of the grip colour is replaced by 0xF0.
void TVelRibbonSizeGripHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = QColor::fromRgba(FGripColor);
    color.setAlpha(0xF0);
    painter.setPen(QPen(color, 1.6));
    const double w = width();
    const double h = height();
    for (int i = 0; i < 4; ++i) {
        const double o = 4.0 * i;
        painter.drawLine(QPointF(w - 1 - 8 - o, h - 1), QPointF(w - 1, h - 1 - 8 - o));
    }
}

}
