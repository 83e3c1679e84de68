#pragma once

// One calendar in a window of its own, detached from the main window's calendar board.
// The window holds a calendar frame without its navigation sidebar, reads the appointments
// of its calendar from the repository on the main thread (on bind, when the frame asks,
// when the window is activated, and every two minutes while it is visible), and asks the
// main window through OnReattach to take the calendar back when it closes; it frees itself
// afterwards.

#include "Domain/PimEntities.h"
#include "UI/Calendar/CalendarSurface.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace Velmora::Application {
class IAccountRepository;
class ICalendarRepository;
class IMailRepository;
}

namespace Velmora::UI {

class TVelCalendarFrame;

class TVelCalendarWindow : public QWidget {
public:
    static constexpr int DesignWidth = 1100;
    static constexpr int DesignHeight = 760;
    static constexpr int RefreshIntervalMs = 120000;

    explicit TVelCalendarWindow(QWidget* AParent = nullptr);
    ~TVelCalendarWindow() override;

    void Bind(const Domain::TMailCalendar& ACalendar, std::shared_ptr<Application::ICalendarRepository> ACalendarRepository,
        std::shared_ptr<Application::IAccountRepository> AAccountRepository,
        std::shared_ptr<Application::IMailRepository> AMailRepository);
    // Beside the pointer at AScreenPoint, on the display that holds it.
    void ShowAt(const QPoint& AScreenPoint);
    // The bounds ShowAt gives for a work area and a point.
    static QRect BoundsAt(const QRect& AWorkArea, const QPoint& APoint);

    // Reads the calendar's appointments of the frame's period; raises what the repository
    // raises (the frame keeps what it showed).
    void ReloadAppointments();
    // The refresh timer's tick.
    void RefreshTimerTimer();

    Core::TEntityId CalendarId() const { return FCalendar.Id; }
    const Domain::TMailCalendar& Calendar() const { return FCalendar; }
    TVelCalendarFrame* CalendarFrame() const { return FCalendarFrame; }
    QTimer* RefreshTimer() const { return FRefreshTimer; }
    bool Loading() const { return FLoading; }
    bool CalendarSnapshotReady() const { return FCalendarSnapshotReady; }

    std::function<void(QObject*)> OnOpenItem;
    TVelAppointmentMoveEvent OnAppointmentMove;
    std::function<void(TVelCalendarWindow*, const Domain::TMailCalendar&)> OnReattach;
    // An error of a load the window started itself (timer, activation, the frame's request);
    // without a handler it is dropped.
    std::function<void(const std::string&)> OnLoadError;

protected:
    void changeEvent(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void LoadReporting();

    TVelCalendarFrame* FCalendarFrame = nullptr;
    QTimer* FRefreshTimer = nullptr;
    Domain::TMailCalendar FCalendar;
    std::shared_ptr<Application::ICalendarRepository> FCalendarRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    bool FLoading = false;
    bool FCalendarSnapshotReady = false;
    bool FReattached = false;
};

}
