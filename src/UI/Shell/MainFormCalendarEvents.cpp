// The calendar frames' events in the main window: an appointment dragged to a new time
// (in the main calendar frame and in a detached calendar window), a calendar torn off the
// calendar list into a window of its own, and such a window giving its calendar back.

#include "UI/Shell/MainForm.h"

#include "Infrastructure/Context/Context.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Shell/AppointmentMoves.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/ShellText.h"
#include "UI/Views/Theme.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <exception>
#include <memory>

namespace Velmora::UI {

void TVelmoraMainForm::BindCalendarEvents()
{
    auto* calendar = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    if (calendar == nullptr)
        return;
    if (!FAppointmentMoves)
        FAppointmentMoves = std::make_unique<TVelAppointmentMoves>(this, ProfileDatabaseFile());
    calendar->OnAppointmentMove
        = [this](QObject* ASender, const Domain::TAppointment& AAppointment, Core::TDateTime AStart, Core::TDateTime AEnd) {
              CalendarAppointmentMove(ASender, AAppointment, AStart, AEnd);
          };
    calendar->OnCalendarDetach = [this](QObject*, const Core::TEntityId& ACalendarId, QPointF AScreenPoint) {
        CalendarDetached(ACalendarId, AScreenPoint.toPoint());
    };
}

void TVelmoraMainForm::CalendarAppointmentMove(
    QObject* ASender, const Domain::TAppointment& AAppointment, Core::TDateTime AStart, Core::TDateTime AEnd)
{
    auto* main = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    auto* frame = dynamic_cast<TVelCalendarFrame*>(ASender);
    if (frame == nullptr)
        frame = main;
    if (frame == nullptr || !FAppointmentMoves || FShuttingDown)
        return;
    Domain::TAppointment moved = AAppointment;
    moved.StartUtc = AStart;
    moved.EndUtc = AEnd;
    QPointer<TVelCalendarFrame> frameGuard(frame);
    QPointer<TVelCalendarFrame> mainGuard(main);
    FAppointmentMoves->Move(moved, [this, frameGuard, mainGuard](const std::string& AErrorText) {
        // Stored or not, the views show what the store holds: a refused move snaps back.
        if (frameGuard)
            frameGuard->Refresh();
        if (mainGuard && mainGuard != frameGuard)
            mainGuard->Refresh();
        if (!AErrorText.empty() && FPrompts && !FShuttingDown)
            FPrompts->Error(ShellText("common.error", "Fehler").toStdString(), AErrorText);
    });
}

bool TVelmoraMainForm::AppointmentMoveRunning() const { return FAppointmentMoves && FAppointmentMoves->Running(); }

void TVelmoraMainForm::CalendarDetached(const Core::TEntityId& ACalendarId, const QPoint& AScreenPoint)
{
    auto* board = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    Domain::TMailCalendar calendar;
    if (FShuttingDown || board == nullptr || !board->TryGetCalendar(ACalendarId, calendar))
        return;
    // After the drag that asked for it has ended; a window destroyed meanwhile drops it.
    QMetaObject::invokeMethod(
        this,
        [this, ACalendarId, AScreenPoint] {
            try {
                ShowDetachedCalendar(ACalendarId, AScreenPoint);
            } catch (const std::exception& AError) {
                // An error escaping a queued step would end the program.
                if (FPrompts && !FShuttingDown)
                    FPrompts->Error(ShellText("common.error", "Fehler").toStdString(), AError.what());
            }
        },
        Qt::QueuedConnection);
}

void TVelmoraMainForm::ShowDetachedCalendar(const Core::TEntityId& ACalendarId, const QPoint& AScreenPoint)
{
    auto* board = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]);
    Domain::TMailCalendar calendar;
    if (FShuttingDown || FDestroying || board == nullptr || !FContext || !board->TryGetCalendar(ACalendarId, calendar))
        return;
    // A calendar already in a window of its own gets no second one: closing one of two would
    // put it back in the list while the other still shows it.
    for (const QPointer<TVelCalendarWindow>& open : FCalendarWindows)
        if (open && open->isVisible() && open->CalendarId() == calendar.Id) {
            open->raise();
            open->activateWindow();
            return;
        }
    // Never in the list and in a window at the same time: out of the list first.
    board->SetCalendarVisible(calendar.Id, false);
    auto* window = new TVelCalendarWindow(nullptr);
    try {
        window->OnLoadError = [this](const std::string& AText) { SetStatusText(QString::fromStdString(AText)); };
        // A double click opens the item, or a new one in the window's calendar.
        window->OnOpenItem = [this, calendarId = calendar.Id](QObject* ASender) { OpenAppointmentItem(ASender, calendarId); };
        window->OnAppointmentMove
            = [this](QObject* ASender, const Domain::TAppointment& AAppointment, Core::TDateTime AStart, Core::TDateTime AEnd) {
                  CalendarAppointmentMove(ASender, AAppointment, AStart, AEnd);
              };
        window->OnReattach = [this](TVelCalendarWindow*, const Domain::TMailCalendar& ACalendar) { CalendarReattach(ACalendar.Id); };
        if (FBindCalendarWindow)
            FBindCalendarWindow(*window, calendar);
        else
            window->Bind(calendar, FContext->FCalendarRepository, FContext->FAccountRepository, FContext->FMailRepository);
        if (FThemeController)
            FThemeController->ApplyCurrentPalette(window);
    } catch (...) {
        // The window goes without giving the calendar back itself.
        window->OnReattach = nullptr;
        delete window;
        board->SetCalendarVisible(calendar.Id, true);
        throw;
    }
    RegisterForm(window);
    window->ShowAt(AScreenPoint);
    FCalendarWindows.emplace_back(window);
}

void TVelmoraMainForm::CalendarReattach(const Core::TEntityId& ACalendarId)
{
    if (FShuttingDown || FDestroying)
        return;
    if (auto* board = dynamic_cast<TVelCalendarFrame*>(FFrames[vmmCalendar]))
        board->SetCalendarVisible(ACalendarId, true);
}

}
