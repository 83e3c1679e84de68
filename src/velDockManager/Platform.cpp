/*
 * Supplies the services that docking code needs from its surroundings, such as pointer position,
 * timers, work areas, a tick count and tool windows, on top of Qt. Callers reach them through
 * DockPlatform(), which returns the object installed with SetDockPlatform or else a built-in one.
 * The installed pointer is a single process-wide variable with no lock and no ownership, so
 * whoever installs a platform must keep it alive until another is set.
 */
#include "velDockManager/ManagerBase.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace velDockManager {

namespace {

TvelDockPlatform* CurrentPlatform = nullptr;

class TQtDockTimer final : public TvelDockTimer {
public:
    explicit TQtDockTimer(std::function<void()> AOnTimeout) : FOnTimeout(std::move(AOnTimeout))
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (FOnTimeout)
                FOnTimeout();
        });
    }
    void Start(int AMilliseconds) override { FTimer.start(AMilliseconds); }
    void Stop() override { FTimer.stop(); }
    bool Active() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
    std::function<void()> FOnTimeout;
};

}

QPointF TvelDockPlatform::MouseScreenPos()
{
    return QCursor::pos();
}

void TvelDockPlatform::AttachFloatingWindow(QWidget* AWindow, QWidget* AOwner)
{
    if (!AWindow || !AOwner)
        return;
    // A tool window with a parent is transient for that parent's window: it stays above it
    // and goes with it when it is minimised.
    AWindow->setParent(AOwner->window(), AWindow->windowFlags() | Qt::Tool);
}

bool TvelDockPlatform::SupportsGhostWindow()
{
    return true;
}

std::vector<QRectF> TvelDockPlatform::WorkAreas()
{
    std::vector<QRectF> areas;
    // Without a GUI application there are no screens to ask. The list stays empty, and
    // ClampToWorkAreas then returns its rectangle unchanged.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return areas;
    // The primary screen goes first because ClampToWorkAreas centres a lost window on the front
    // entry.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas.push_back(screen->availableGeometry());
    return areas;
}

QRectF TvelDockPlatform::ClampToDisplays(const QRectF& ARect)
{
    return ClampToWorkAreas(ARect, WorkAreas());
}

QRectF ClampToWorkAreas(const QRectF& ARect, const std::vector<QRectF>& AWorkAreas)
{
    if (AWorkAreas.empty())
        return ARect;
    // Only the top 30 px decide: a window whose strip touches any area stays put, even if the rest
    // hangs off-screen.
    const QRectF caption(QPointF(ARect.left(), ARect.top()), QPointF(ARect.right(), ARect.top() + 30));
    for (const QRectF& area : AWorkAreas)
        if (area.intersects(caption))
            return ARect;
    const QRectF& first = AWorkAreas.front();
    const double width = std::min(ARect.width(), first.width());
    const double height = std::min(ARect.height(), first.height());
    // A 400 x 300 window lost at x 3000, with a first area of 1920 x 1040 at the origin, lands at
    // (760, 370).
    return QRectF(first.left() + (first.width() - width) / 2, first.top() + (first.height() - height) / 2,
        width, height);
}

uint32_t TvelDockPlatform::TickCount()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // The cast wraps to 0 after about 49.7 days, so compare ticks by unsigned subtraction.
    return static_cast<uint32_t>(clock.elapsed());
}

std::unique_ptr<TvelDockTimer> TvelDockPlatform::CreateTimer(std::function<void()> AOnTimeout)
{
    return std::make_unique<TQtDockTimer>(std::move(AOnTimeout));
}

TvelDockPlatform& DockPlatform()
{
    static TvelDockPlatform builtIn;
    return CurrentPlatform ? *CurrentPlatform : builtIn;
}

// Passing nullptr brings back the built-in platform. The result is null if nothing was installed
// before.
TvelDockPlatform* SetDockPlatform(TvelDockPlatform* APlatform)
{
    TvelDockPlatform* previous = CurrentPlatform;
    CurrentPlatform = APlatform;
    return previous;
}

}
