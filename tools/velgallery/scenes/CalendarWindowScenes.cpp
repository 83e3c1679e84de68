// The detached calendar window: one calendar with a week of appointments, in German and
// in English.

#include "../GalleryScene.h"

#include "Application/Contracts.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <memory>

namespace {

using namespace Velmora;
using Core::TDateTime;

// Shows the detached calendar window over a small repository held in memory. The repository fills
// one calendar and its appointments when it is constructed, answers reads from these two fields
// and ignores writes. DetachedCalendarWindow fixes the clock and the time conversion, then binds
// the window to the repository and switches to the week view. Both scenes use that function; the
// English one only sets the language first.
TDateTime DetachedSceneAt(int ADay, int AHour = 0, int AMinute = 0) { return TDateTime::Encode(2024, 3, ADay, AHour, AMinute); }

// One calendar "Team Nord" and its week, in memory.
class TDetachedSceneRepository : public Application::ICalendarRepository {
public:
    TDetachedSceneRepository()
    {
        FCalendar.Id = "team";
        FCalendar.DisplayName = "Team Nord";
        FCalendar.Color = 0x2E8B57;
        // Each entry gives a start and a length in minutes instead of an end, so an end before the
        // start cannot slip in by a typing error in a date.
        struct TItem {
            const char* Subject;
            int Day, Hour, Minute, Minutes;
            const char* Location;
        };
        const TItem items[] = { { "Wochenplanung", 4, 8, 30, 60, "Besprechungsraum 2" },
            { "Baustellentermin Kühlhaus", 4, 10, 0, 150, "Hafenstraße 12" }, { "Jour fixe", 5, 9, 0, 30, "" },
            { "Lieferung Verdichter", 6, 9, 15, 60, "Halle 3" }, { "Abnahme Lüftung", 7, 14, 0, 120, "" },
            { "Teamfrühstück", 8, 8, 0, 45, "Küche" }, { "Inbetriebnahme", 8, 13, 0, 180, "Halle 3" } };
        int id = 0;
        for (const TItem& item : items) {
            Domain::TAppointment appointment;
            // The ids are counted up from "1" in list order, which keeps them unique; with seven
            // entries the last is "7".
            appointment.Id = std::to_string(++id);
            appointment.CalendarId = FCalendar.Id;
            appointment.Subject = item.Subject;
            appointment.Location = item.Location;
            appointment.StartUtc = DetachedSceneAt(item.Day, item.Hour, item.Minute);
            // For example 10:00 plus 150 minutes ends "Baustellentermin Kühlhaus" at 12:30.
            appointment.EndUtc = appointment.StartUtc.AddMinutes(item.Minutes);
            FAppointments.push_back(appointment);
        }
    }
    Domain::TMailCalendar FCalendar;
    std::vector<Domain::TAppointment> FAppointments;

    std::vector<Domain::TMailCalendar> GetCalendars() override { return { FCalendar }; }
    Core::TEntityId GetDefaultCalendarId() override { return FCalendar.Id; }
    Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId&) override { return FCalendar.Id; }
    // An empty id: the calendar belongs to no account.
    Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId&) override { return {}; }
    // Succeeds for any id, as there is only one calendar to give.
    bool TryGetCalendar(const Core::TEntityId&, Domain::TMailCalendar& ACalendar) override
    {
        ACalendar = FCalendar;
        return true;
    }
    // The requested range is ignored and the whole list returned, so a caller also receives
    // appointments outside the period it asked for.
    std::vector<Domain::TAppointment> GetAppointments(TDateTime, TDateTime) override { return FAppointments; }
    std::vector<Domain::TAppointment> GetAppointmentsForCalendar(const Core::TEntityId&, TDateTime, TDateTime) override
    {
        return FAppointments;
    }
    // Lookup of a single appointment always fails and leaves the output argument untouched, even
    // for ids that are in the list.
    bool TryGetAppointment(const Core::TEntityId&, Domain::TAppointment&) override { return false; }
    // From here on the methods do nothing, so the data stays as the constructor made it whatever
    // is done in the window.
    void SaveCalendar(const Domain::TMailCalendar&) override {}
    void SaveAppointment(const Domain::TAppointment&) override {}
    void SaveSynchronizedAppointment(const Domain::TAppointment&) override {}
    void ReconcileSynchronizedAppointments(const Core::TEntityId&, TDateTime, TDateTime, const std::vector<std::string>&) override {}
    void PurgeSharedCalendars(const Core::TEntityId&, const std::string&) override {}
    void DeleteAppointment(const Core::TEntityId&) override {}
    void DeleteSynchronizedAppointment(const Core::TEntityId&) override {}
    void DeleteSynchronizedCalendar(const Core::TEntityId&) override {}
    void QueueDeletionWhenMade(const Core::TEntityId&, const Core::TEntityId&, const std::string&, const std::string&) override {}
};

std::unique_ptr<QWidget> DetachedCalendarWindow(const GalleryScenes::TSceneOptions& AOptions)
{
    // Held by a shared pointer because the window outlives this function, while the local handle
    // ends with it.
    auto repository = std::make_shared<TDetachedSceneRepository>();
    auto window = std::make_unique<UI::TVelCalendarWindow>();
    // The returned unique_ptr owns the window. If closing also deleted it, it would be destroyed
    // twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(AOptions.Width > 0 ? AOptions.Width : 1100, AOptions.Height > 0 ? AOptions.Height : 760);
    // Clock and conversion are in place before Bind brings in the data. The conversion returns its
    // argument, so the times appear as written, in any time zone.
    window->CalendarFrame()->SetClock([] { return DetachedSceneAt(6, 10, 40); });
    window->CalendarFrame()->SetTimeConversion([](TDateTime A) { return A; }, [](TDateTime A) { return A; });
    window->Bind(repository->FCalendar, repository, nullptr, nullptr);
    window->CalendarFrame()->SwitchViewMode(UI::vcvmWeek);
    return window;
}

const GalleryScenes::Registration detached("calendarwindow.detached",
    "detached calendar window 1100 x 760: the calendar \"Team Nord\" with a week of appointments, no sidebar",
    [](const GalleryScenes::TSceneOptions& AOptions) { return DetachedCalendarWindow(AOptions); });

const GalleryScenes::Registration detachedEnglish("calendarwindow.detached-en", "the detached calendar window in English",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        // The language is set before the window is built, since no separate LocalizeForm call
        // follows for it.
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        return DetachedCalendarWindow(AOptions);
    });

}
