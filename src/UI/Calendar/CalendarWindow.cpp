/*
 * Keeps a single calendar on show in its own top-level window and passes the frame's events on to
 * the owner's handlers. Bind must come first, since loads do nothing without a repository and a
 * calendar id. Activation, the timer and the frame's requests go through LoadReporting, which
 * turns exceptions into OnLoadError, whereas Bind calls ReloadAppointments directly and lets them
 * reach its caller. The first successful load after Bind sends calendar and appointments together;
 * later ones send appointments only.
 */
#include "UI/Calendar/CalendarWindow.h"

#include "Application/Contracts.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Velmora::UI {

TVelCalendarWindow::TVelCalendarWindow(QWidget* AParent)
    : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("VelCalendarWindow"));
    SetDesignClassName(this, "TVelCalendarWindow");
    // Qt deletes the window once a close is accepted, so it has to be created with new and
    // pointers to it end with the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kalender"));
    setMinimumSize(720, 480);
    resize(DesignWidth, DesignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FCalendarFrame = new TVelCalendarFrame(this);
    layout->addWidget(FCalendarFrame);
    FCalendarFrame->OnLoadRequest = [this](QObject*) { LoadReporting(); };
    // The handler is looked up when the event fires, so the owner may assign or replace it after
    // construction.
    FCalendarFrame->OnOpenItem = [this](QObject*) {
        if (OnOpenItem)
            OnOpenItem(FCalendarFrame);
    };
    FCalendarFrame->OnAppointmentMove = [this](QObject*, const Domain::TAppointment& AAppointment, Core::TDateTime AStart,
                                            Core::TDateTime AEnd) {
        if (OnAppointmentMove)
            OnAppointmentMove(FCalendarFrame, AAppointment, AStart, AEnd);
    };
    FRefreshTimer = new QTimer(this);
    FRefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    FRefreshTimer->setInterval(RefreshIntervalMs);
    connect(FRefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTimer(); });
    FRefreshTimer->start();
}

TVelCalendarWindow::~TVelCalendarWindow() = default;

void TVelCalendarWindow::Bind(const Domain::TMailCalendar& ACalendar,
    std::shared_ptr<Application::ICalendarRepository> ACalendarRepository,
    std::shared_ptr<Application::IAccountRepository> AAccountRepository, std::shared_ptr<Application::IMailRepository> AMailRepository)
{
    FCalendar = ACalendar;
    // Makes the next load hand the frame the new calendar as well, not just its appointments.
    FCalendarSnapshotReady = false;
    FCalendarRepository = std::move(ACalendarRepository);
    FAccountRepository = std::move(AAccountRepository);
    FMailRepository = std::move(AMailRepository);
    setWindowTitle(LocalizedQText("calendar.window.title", "Kalender") + QStringLiteral(" — ")
        + QString::fromStdString(FCalendar.DisplayName));
    // One calendar: the frame's sidebar with the calendar lists is not shown.
    FCalendarFrame->Bind(FCalendarRepository, FAccountRepository, FMailRepository, false, {});
    if (auto* sidebar = FCalendarFrame->findChild<QWidget*>(QStringLiteral("CalendarSidebar")))
        sidebar->hide();
    LocalizeForm(this);
    // Set again after LocalizeForm, so the title ends with the calendar's name whatever that call
    // does to the window's texts.
    setWindowTitle(LocalizedQText("calendar.window.title", "Kalender") + QStringLiteral(" — ")
        + QString::fromStdString(FCalendar.DisplayName));
    ReloadAppointments();
}

void TVelCalendarWindow::ReloadAppointments()
{
    // A request raised while a load is running is dropped, not queued. The timer already runs
    // before Bind, so the missing repository is an ordinary case here.
    if (FLoading || !FCalendarRepository || FCalendar.Id.empty())
        return;
    // Clears the flag on every way out, exceptions included; otherwise one failed read would block
    // all later loads.
    struct TLoadingFlag {
        bool& Flag;
        explicit TLoadingFlag(bool& AFlag)
            : Flag(AFlag)
        {
            Flag = true;
        }
        ~TLoadingFlag() { Flag = false; }
    } loading(FLoading);
    Core::TDateTime from, to;
    FCalendarFrame->GetQueryRange(from, to);
    std::vector<Domain::TAppointment> appointments = FCalendarRepository->GetAppointmentsForCalendar(FCalendar.Id, from, to);
    if (!FCalendarSnapshotReady) {
        FCalendarFrame->ApplyCalendarSnapshot({ FCalendar }, appointments);
        FCalendarFrame->SetCalendarVisible(FCalendar.Id, true);
        // Set only after both frame calls succeed, so a load that throws before this is repeated
        // as a full snapshot.
        FCalendarSnapshotReady = true;
    } else {
        FCalendarFrame->ApplyAppointments(appointments);
    }
}

void TVelCalendarWindow::LoadReporting()
{
    // An error escaping an event handler would end the program; it is reported instead.
    try {
        ReloadAppointments();
    } catch (const std::exception& AError) {
        if (OnLoadError)
            OnLoadError(AError.what());
    }
}

void TVelCalendarWindow::RefreshTimerTimer()
{
    if (isVisible())
        LoadReporting();
}

QRect TVelCalendarWindow::BoundsAt(const QRect& AWorkArea, const QPoint& APoint)
{
    // In a work area 1920 × 1040 at the origin, the point (1500, 500) gives 1100 × 760; left 1430
    // is pulled back to 820 and top 482 to 280, which keeps the window inside.
    const int width = std::min(DesignWidth, AWorkArea.width() - 24);
    const int height = std::min(DesignHeight, AWorkArea.height() - 24);
    const int left = std::clamp(static_cast<int>(std::lround(APoint.x() - 70.0)), AWorkArea.left(),
        std::max(AWorkArea.left(), AWorkArea.left() + AWorkArea.width() - width));
    const int top = std::clamp(static_cast<int>(std::lround(APoint.y() - 18.0)), AWorkArea.top(),
        std::max(AWorkArea.top(), AWorkArea.top() + AWorkArea.height() - height));
    return QRect(left, top, width, height);
}

void TVelCalendarWindow::ShowAt(const QPoint& AScreenPoint)
{
    // No screen is found for a point outside all displays; the primary one then serves, or a plain
    // design-sized area if there is none.
    QScreen* screen = QGuiApplication::screenAt(AScreenPoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect bounds = BoundsAt(screen ? screen->availableGeometry() : QRect(0, 0, DesignWidth, DesignHeight), AScreenPoint);
    resize(bounds.size());
    move(bounds.topLeft());
    ClampFormToDisplay(this);
    show();
    raise();
    activateWindow();
}

void TVelCalendarWindow::changeEvent(QEvent* AEvent)
{
    QWidget::changeEvent(AEvent);
    // The event arrives on losing activation too; only gaining it triggers a load.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow()) {
        RememberForegroundForm(this);
        LoadReporting();
    }
}

void TVelCalendarWindow::closeEvent(QCloseEvent* AEvent)
{
    FRefreshTimer->stop();
    if (!FReattached) {
        // Set before the handler runs, so a second close, even one made from within it, does not
        // hand the calendar back twice. The window is still used after the handler returns, so the
        // handler must not delete it.
        FReattached = true;
        if (OnReattach)
            OnReattach(this, FCalendar);
    }
    QWidget::closeEvent(AEvent);
}

}
